/*
 * Runs a schema comparison template with an engine that lives for one call, and registers this as
 * the SchemaDiff batch hook.
 */
#include "compare/batchschemadiff.h"
#include "compare/schemadiff.h"

#include "app/batchtasks.h"

bool RunSchemaDiffTemplate(const QString &templateFile, QString *error, bool *loaded)
{
    TDifferentiator engine;
    return engine.RunTemplate(templateFile, error, loaded);
}

void InstallBatchSchemaDiff()
{
    SetBatchHook(&TBatchHooks::SchemaDiff,
                 [](const QString &templateFile, QString *error) { return RunSchemaDiffTemplate(templateFile, error); });
}
