#include "transfer/ui/importreport.h"

#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "app/ui/frmsql.h"

void ShowImportReport(QWidget *owner, qint64 rows, qint64 elapsedMs, bool stopped, const QString &lastError)
{
    TMessageManager *log = TMessageManager::GetInstance();
    if (rows < 0) {
        ShowError(lastError);
        return;
    }
    const QString stoppedText = stopped ? QStringLiteral("The import was stopped. ") : QString();
    if (log->GetErrorCount() == 0) {
        ShowInfo(QStringLiteral("Successfully imported %1 record(s) in ").arg(rows) + FormatElapsedMs(elapsedMs)
                 + (stopped ? QStringLiteral(". The import was stopped.") : QString()));
        return;
    }
    if (AskYesNo(QStringLiteral("Imported %1 record(s) in ").arg(rows) + FormatElapsedMs(elapsedMs)
                 + QStringLiteral(". ") + stoppedText
                 + QStringLiteral("Data was imported with some errors. Would you like to see the export log?"))) {
        TfrmSQL viewer(owner);
        viewer.setObjectName(QStringLiteral("frmErrorLog"));
        viewer.setWindowTitle(QStringLiteral("Error Log"));
        viewer.EditText(log->GetErrorLog(), false);
    }
}
