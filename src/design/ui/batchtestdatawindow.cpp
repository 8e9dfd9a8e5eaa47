#include "design/ui/batchtestdatawindow.h"
#include "design/batchtestdata.h"

#include "app/batchtasks.h"
#include "app/msgbox.h"
#include "app/ui/frmstatusmessage.h"

#include <QLabel>

void InstallBatchTestDataWindow()
{
    SetBatchHook(&TBatchHooks::TestData, [](const QString &templateFile, QString *error) {
        TfrmStatusMessage *banner = frmStatusMessage.data();
        if (IsUnattended() || !banner)
            return RunTestDataTemplate(templateFile, error);
        const bool wasVisible = banner->isVisible();
        const QString oldText = banner->pnlMain->text();
        banner->pnlMain->setText(QStringLiteral("Generating test data..."));
        banner->show();
        const bool ok = RunTestDataTemplate(templateFile, error, true, [](qint64 count) {
            if (TfrmStatusMessage *shown = frmStatusMessage.data())
                shown->pnlMain->setText(QStringLiteral("Inserted %1 records").arg(count));
        });
        if (TfrmStatusMessage *shown = frmStatusMessage.data()) {
            shown->pnlMain->setText(oldText);
            shown->setVisible(wasVisible);
        }
        return ok;
    });
}
