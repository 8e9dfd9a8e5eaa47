/*
 * Holds the steps import wizards share around the import itself: building the title and button
 * row, making the target table, listing existing tables, running the import and reporting on it.
 * The run and its report are linked by the message log singleton, which is emptied before the
 * import and read afterwards to choose the closing box. The table functions share a string owned
 * by the caller that remembers which table the wizard made, so creating it and the notice on
 * Cancel agree.
 */
#include "transfer/ui/importreport.h"

#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "app/ui/frmsql.h"
#include "databag/ui/databagrun.h"
#include "query/querytools.h"
#include "transfer/importguess.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <Qsci/qsciscintilla.h>

void ShowImportReport(QWidget *owner, qint64 rows, qint64 elapsedMs, bool stopped, const QString &lastError)
{
    TMessageManager *log = TMessageManager::GetInstance();
    // A negative count is settled before the log is looked at, so a run that never started shows
    // only its own error.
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
        viewer.txtMain->setLineWrapMode(QPlainTextEdit::WidgetWidth); // long lines whole, wrapped
        viewer.EditText(log->GetErrorLog(), false);
    }
}

qint64 RunImportAndReport(QWidget *owner, TTextImporter &request, const std::function<qint64()> &import,
                          const std::function<void(qint64 rows)> &ended)
{
    TMessageManager *log = TMessageManager::GetInstance();
    log->SetCapturing(true);
    // The report decides by the error count, so errors left from an earlier run must be gone
    // before this one starts.
    log->Clear();
    QElapsedTimer timer;
    timer.start();
    qint64 rows = -1;
    // The lambda writes to the local row count by reference, so the job has to end before this
    // function goes on. The count stays -1 unless the import sets it.
    RunDataBagJob([&] {
        rows = import();
        return rows >= 0;
    });
    // Progress still queued would otherwise come after the end and stay.
    QCoreApplication::sendPostedEvents();
    if (ended)
        ended(rows);
    ShowImportReport(owner, rows, timer.elapsed(), request.stopRequested, request.lastError);
    // Capturing ends only after the report, which reads the error count and text from the log.
    log->SetCapturing(false);
    return rows;
}

QLabel *NewImportWizardTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setWordWrap(true);
    QFont f = title->font();
    f.setBold(true);
    // Scales with the inherited font: 10 points become 14.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    title->setFont(f);
    return title;
}

QHBoxLayout *NewImportWizardButtons(QWidget *owner, QPushButton **cancel, QPushButton **back, QPushButton **next,
                                    QPushButton **finish)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Ties each caller's pointer to its caption and object name; the order here is the order from
    // left to right.
    const struct {
        QPushButton **button;
        const char *text, *name;
    } buttons[] = {{cancel, "&Cancel", "btnCancel"}, {back, "&Back", "btnBack"}, {next, "&Next", "btnNext"},
                   {finish, "&Finish", "btnFinish"}};
    for (const auto &b : buttons) {
        *b.button = new QPushButton(QString::fromLatin1(b.text), owner);
        (*b.button)->setObjectName(QString::fromLatin1(b.name));
        row->addWidget(*b.button);
    }
    (*next)->setDefault(true);
    return row;
}

bool CreateImportWizardTable(TTextImporter &request, QsciScintilla *sql, QLineEdit *name, QString *created)
{
    if (!request.connection)
        return false;
    // Only an unchanged name skips the statement; after an edit it runs again for the new name.
    if (!created->isEmpty() && name->text().trimmed() == *created)
        return true;
    QString qualified, error, notice;
    if (!CreateImportTable(request.connection, request.plugin, sql->text(), name->text().trimmed(), &qualified, &error,
                           &notice)) {
        ShowError(error);
        return false;
    }
    // Without a qualified name the call still succeeds: the notice is shown and the typed name is
    // remembered instead.
    if (!qualified.isEmpty())
        name->setText(qualified);
    else
        ShowError(notice);
    *created = name->text().trimmed();
    return true;
}

void SayCreatedTableStays(QString *created)
{
    if (created->isEmpty())
        return;
    ShowInfo(QStringLiteral("The table ") + *created
             + QStringLiteral(", which this wizard created, stays in the database."));
    created->clear();
}

void RefillImportTargetTables(QComboBox *list, const TTextImporter &request)
{
    // Clearing the list loses the selection, so its text is kept first and looked up again after
    // filling.
    const QString current = list->currentText();
    list->clear();
    list->addItems(ImportTargetTables(request.connection, request.catalogTables));
    if (const int at = list->findText(current); at >= 0)
        list->setCurrentIndex(at);
}
