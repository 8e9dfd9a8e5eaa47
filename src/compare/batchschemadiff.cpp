#include "compare/batchschemadiff.h"
#include "compare/schemadiff.h"

#include "app/batchtasks.h"

bool RunSchemaDiffTemplate(const QString &templateFile, QString *error, bool *loaded)
{
    TDifferentiator engine;
    QString reason;
    const bool read = engine.LoadTemplate(templateFile, &reason);
    if (loaded)
        *loaded = read;
    if (!read) {
        *error = reason;
        return false;
    }
    if (engine.RunReport())
        return true;
    *error = engine.LastError();
    return false;
}

void InstallBatchSchemaDiff()
{
    SetBatchHook(&TBatchHooks::SchemaDiff,
                 [](const QString &templateFile, QString *error) { return RunSchemaDiffTemplate(templateFile, error); });
}
