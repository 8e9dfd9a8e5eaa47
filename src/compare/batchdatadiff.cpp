#include "compare/batchdatadiff.h"
#include "compare/datadiff.h"

#include "app/batchtasks.h"

bool RunDataDiffTemplate(const QString &templateFile, QString *error, bool *loaded)
{
    TDataDifferentiator engine;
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

void InstallBatchDataDiff()
{
    SetBatchHook(&TBatchHooks::DataDiff,
                 [](const QString &templateFile, QString *error) { return RunDataDiffTemplate(templateFile, error); });
}
