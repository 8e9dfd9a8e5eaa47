#include "compare/batchdatadiff.h"
#include "compare/datadiff.h"

#include "app/batchtasks.h"

void InstallBatchDataDiff()
{
    SetBatchHook(&TBatchHooks::DataDiff, [](const QString &templateFile, QString *error) {
        TDataDifferentiator engine;
        QString reason;
        if (!engine.LoadTemplate(templateFile, &reason)) {
            *error = reason;
            return false;
        }
        if (engine.RunReport())
            return true;
        *error = engine.LastError();
        return false;
    });
}
