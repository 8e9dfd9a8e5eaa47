/*
 * Runs a data comparison template with an engine that lives for one call, and registers this as
 * the DataDiff batch hook.
 */
#include "compare/batchdatadiff.h"
#include "compare/datadiff.h"

#include "app/batchtasks.h"

bool RunDataDiffTemplate(const QString &templateFile, QString *error, bool *loaded)
{
    TDataDifferentiator engine;
    return engine.RunTemplate(templateFile, error, loaded);
}

void InstallBatchDataDiff()
{
    SetBatchHook(&TBatchHooks::DataDiff,
                 [](const QString &templateFile, QString *error) { return RunDataDiffTemplate(templateFile, error); });
}
