#include "compare/batchschemadiff.h"
#include "compare/schemadiff.h"

#include "app/batchtasks.h"

void InstallBatchSchemaDiff()
{
    SetBatchHook(&TBatchHooks::SchemaDiff, [](const QString &templateFile, QString *error) {
        TDifferentiator engine;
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
