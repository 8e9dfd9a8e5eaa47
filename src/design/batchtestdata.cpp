#include "design/batchtestdata.h"
#include "design/gendata.h"

#include "app/batchtasks.h"

void InstallBatchTestData()
{
    SetBatchHook(&TBatchHooks::TestData, [](const QString &templateFile, QString *error) {
        QStringList errors;
        TGenData engine([&errors](const TGenDataEvent &event) {
            if (event.code == 5)
                errors << event.text;
        });
        if (engine.ReadTemplate(templateFile, true) == 0) {
            *error = errors.isEmpty() ? QStringLiteral("the template could not be read") : errors.first();
            return false;
        }
        errors.clear();
        engine.generateData();
        if (errors.isEmpty())
            return true;
        *error = errors.first();
        return false;
    });
}
