/*
 * Turns the wizard's choices into an export template, saves it or runs it, and handles a window
 * that is closed while a transfer is under way. Finish first saves the template if it is to be
 * kept, then runs it: the run puts a shared state object into the window, starts a worker task on
 * it and keeps processing events until the worker sets its done flag. Stop and Close therefore
 * arrive nested inside that waiting loop; they can only request a stop or leave a note to close,
 * and the loop acts on the result once it has ended.
 */
#include "transfer/ui/frmexport.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/safefile.h"
#include "app/textutil.h"
#include "app/ui/editorsettings.h"
#include "app/ui/frmsql.h"
#include "dbaccess/directdb.h"
#include "dbaccess/mthreads.h"
#include "dbaccess/namequoting.h"
#include "transfer/textfileexport.h"
#include "transfer/xferdata.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include <atomic>

// What the worker and the wizard share while a transfer runs.
struct TExportRunState {
    // The one member that carries a message from the wizard to the worker: the wizard requests the
    // stop, the engine holds the matching token.
    std::stop_source stop;
    // Guards the plain fields below. The worker writes them first and sets this last, so the
    // wizard may read them only after it has seen true here.
    std::atomic<bool> done{false};
    TExpFmt fmt{QString(), '0'};
    bool ok = false;
    bool stopped = false;
    qint64 arrived = 0;
    qint64 valuesNotFitting = 0; // a text file: values cut to the fixed width
    bool fileInPlace = false;    // a text file: it holds every row
};

namespace {
// Runs one template with the transfer engine; its texts go to the wizard
// queued, as copies.
class TExportTask : public ManualThreadTask
{
public:
    // The task holds its own share of the state, so the state lives as long as either side uses
    // it. The window is a bare pointer and has to outlive the run.
    TExportTask(std::shared_ptr<TExportRunState> state, TfrmExport *window)
        : state(std::move(state)), window(window)
    {
    }
    // Runs on the worker thread and returns only when the engine has finished, failed or stopped.
    // No widget may be touched from here; texts reach the labels through the queued call alone.
    void Execute() override
    {
        TfrmExport *w = window;
        TXFerData engine([w](int kind, const QString &text) {
            // The queued call runs later, when the engine's own text may be gone, so the lambda
            // takes a copy along instead of the reference.
            const QString copy = text;
            QMetaObject::invokeMethod(w, [w, kind, copy] { w->OnExportProgress(kind, copy); }, Qt::QueuedConnection);
        });
        engine.SetStopToken(state->stop.get_token());
        // The engine works directly on the template inside the shared state, so that template must
        // not be changed by the wizard until done is set.
        state->ok = engine.Run(&state->fmt);
        state->arrived = engine.Counts().arrived;
        state->stopped = engine.Stopped();
        state->valuesNotFitting = engine.ValuesNotFitting();
        state->fileInPlace = engine.FileInPlace();
        // Has to stay behind all the assignments above: the waiting loop reads the results as soon
        // as this turns true.
        state->done = true;
    }

private:
    std::shared_ptr<TExportRunState> state;
    TfrmExport *window;
};
} // namespace

// ---- summary, templates and the run -------------------------------------------------------

bool TfrmExport::ShowSummary()
{
    // Fills the summary page from the current choices and doubles as the last check of the
    // text-file entries. False means a message was shown and the previous summary text still
    // stands, so the caller should not move on.
    btnModifyQuery->setVisible(false);
    lblProgress1->clear();
    lblProgress2->clear();
    QStringList lines{QStringLiteral("------------Summary Information------------")};
    if (btnExistingTemplate->isChecked()) {
        lines = ExistingTemplateSummary(cmbTemplate->currentText().trimmed());
    } else if (ExportOption() == 1) {
        lines << QStringLiteral("Export to: Text File");
        if (txtFileName->text().trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("Please provide the file name"));
            return false;
        }
        const QString file = ExportFilePath(txtFileLocation->text(), txtFileName->text());
        // The text export writes text: a workbook's name would hide that.
        if (TTextFileExport::IsWorkbookName(file)) {
            ShowInfo(QStringLiteral("The export writes a text file (the fields joined by the separator), not a "
                                    "workbook: a file named ")
                     + QFileInfo(file).fileName()
                     + QStringLiteral(" would not open as one. Please give it a name such as .csv or .txt."));
            return false;
        }
        lines << QStringLiteral("File Name: ") + file;
        if (cmbFieldSeparator->currentText().trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("Please select the value for field separtor"));
            return false;
        }
        lines << QStringLiteral("Field Separator: ") + cmbFieldSeparator->currentText().trimmed();
        lines << QStringLiteral("Note:");
        lines << (chkIncludeFieldTitles->isChecked() ? QStringLiteral("First line will contain column headings.")
                                                     : QStringLiteral("First line will not contain column headings."));
        lines << (chkFixedLength->isChecked() ? QStringLiteral("All columns size will be set to its field size.")
                                              : QStringLiteral("All columns will be trimed to fit the data."));
    } else {
        // Indexed by the export option. Options 0 and 1 have empty entries only to keep the
        // positions right: option 3, for example, picks the new table in the current database. A
        // new option needs its text at the same position.
        static const char *targets[] = {"", "", "Export to: Existing table in current database.",
                                        "Export to: New table in current database.",
                                        "Export to: Existing table in another database.",
                                        "Export to: New table in another database."};
        TExportTableName table;
        // Without a selected row the name stays empty and the summary is still shown; it is
        // BuildTemplate that refuses a missing table.
        SelectedTable(&table);
        lines << QLatin1String(targets[ExportOption()]) << QStringLiteral("Target table name: ") + table.Display()
              << QStringLiteral("SQL query for insert:") << QString() << insertSql << QString()
              << QStringLiteral("You can change the SQL string if necessary by clicking the button below.");
        btnModifyQuery->setVisible(true);
    }
    txtSummary->setPlainText(lines.join(QLatin1Char('\n')));
    return true;
}

// Writes the wizard's choices into `fmt`, keeping only the file name it came with. With
// `forSaving` the logins pass through StoredLoginFor; without it they go in as they were entered,
// which a run needs in order to connect. False means that no target table is selected, and `fmt`
// is then unchanged.
bool TfrmExport::BuildTemplate(TExpFmt *fmt, bool forSaving)
{
    const TStoredLogin src = forSaving ? StoredLoginFor(sourceUser, sourcePassword, sourceDsn)
                                       : TStoredLogin{sourceUser, sourcePassword, sourceDsn};
    // The format object is built anew with its type: '1' for a text file, '0' for a table.
    // RunTemplate later reads that type to choose the wording and the way the run is reported.
    if (ExportOption() == 1) {
        *fmt = TExpFmt(fmt->GetFileName(), '1');
        fmt->SetTextExport(src.user, src.password, src.dataSource,
                           ExportFilePath(txtFileLocation->text(), txtFileName->text()),
                           cmbFieldSeparator->currentText().trimmed(), txtEnclosure->text(),
                           chkFixedLength->isChecked(), chkIncludeFieldTitles->isChecked(), sourceQuery,
                           chkReplaceNulls->isChecked() ? 1 : 0);
        return true;
    }
    TExportTableName table;
    if (!SelectedTable(&table))
        return false;
    // The login of the connection the table was chosen on.
    const QString tUser = secondDb ? secondDb->User() : secondUser;
    const QString tPassword = secondDb ? secondDb->Password() : secondPassword;
    const QString tDsn = secondDb ? secondDb->DataSource() : secondDsn;
    const TStoredLogin tgt =
        forSaving ? StoredLoginFor(tUser, tPassword, tDsn) : TStoredLogin{tUser, tPassword, tDsn};
    *fmt = TExpFmt(fmt->GetFileName(), '0');
    // Each connection's recorded database is the one it connected to.
    const QString owner = TemplateOutputOwner(table.owner, source->databaseName, source->GetDatabaseName());
    const QString target =
        secondDb ? TemplateTargetStatement(insertSql, secondDb->databaseName, secondDb->GetDatabaseName()) : insertSql;
    fmt->SetOdbcExport(src.user, src.password, src.dataSource, tgt.user, tgt.password, tgt.dataSource, table.name,
                       owner, sourceQuery, target);
    // The field order comes from the mapping, not from the grid, so moves made with Up and Down
    // are already in it.
    fmt->SetTargetFields(mapping.TargetFields());
    return true;
}

// True also when there is nothing to save: an existing template is already on disk, and a run-only
// export keeps none. Otherwise false stops Finish before any transfer starts.
bool TfrmExport::SaveTemplate()
{
    if (btnExistingTemplate->isChecked() || btnRunOnly->isChecked())
        return true;
    if (txtSaveTemplate->text().trimmed().isEmpty()) {
        ShowError(QStringLiteral("Please specify the template file name"));
        return false;
    }
    TExpFmt fmt(txtSaveTemplate->text().trimmed(), '0');
    // The order matters: a template that could not be built is never saved.
    if (!BuildTemplate(&fmt, true) || !fmt.Save()) {
        DebugLog(QStringLiteral("Unable to write export file template. Cannot continue with export."));
        return false;
    }
    return true;
}

void TfrmExport::btnFinishClick()
{
    // The waiting loop of a run processes events, so this slot could be entered again; a second
    // run would replace the shared state of the first.
    if (running)
        return;
    const QString name = txtSaveTemplate->text().trimmed();
    // Done before saving so that the file gets the name shown. "orders" becomes "orders.qet",
    // while "ORDERS.QET" stays, as the comparison is made in lower case.
    if (!name.isEmpty() && !name.toLower().endsWith(QLatin1String(".qet"))) {
        txtSaveTemplate->setText(name + QStringLiteral(".qet"));
        DebugLog(QStringLiteral("Export file template did not end with .qet. File name modified to ")
                 + txtSaveTemplate->text());
    }
    btnModifyQuery->setVisible(false);
    if (!SaveTemplate())
        return;
    // An existing template is run whichever of the save buttons is checked, because there is
    // nothing new to save.
    if (btnSaveOnly->isChecked() && !btnExistingTemplate->isChecked()) {
        ShowInfo(QStringLiteral("Template file successfully saved."));
        accept();
        return;
    }
    RunTemplate();
}

// Prepares the template, starts the worker and returns only when the transfer has ended. An
// unreadable template or a refused overwrite returns before any state of the window has changed.
void TfrmExport::RunTemplate()
{
    auto state = std::make_shared<TExportRunState>();
    QString where;
    if (btnExistingTemplate->isChecked()) {
        const QString file = cmbTemplate->currentText().trimmed();
        // Only logs; the failed read below is what ends the attempt and tells the user.
        if (!QFileInfo(file).isFile())
            DebugLog(QStringLiteral("Template file ") + file
                     + QStringLiteral(" does not exist. Will terminate export routine."));
        state->fmt = TExpFmt(file, '0');
        if (!state->fmt.ReadFromFile()) {
            const QString reason = state->fmt.ReadError();
            DebugLog(QStringLiteral("Unable to read format file: ") + file + QStringLiteral(" - ") + reason);
            ShowError(QStringLiteral("The export template ") + file + QStringLiteral(" cannot be read: ") + reason
                      + QStringLiteral("\nNothing was exported."));
            return;
        }
    } else {
        // A text file named here replaces an old one only when the user says so.
        if (ExportOption() == 1 && !ConfirmReplaceFile(ExportFilePath(txtFileLocation->text(), txtFileName->text())))
            return;
        // The run's own template keeps the logins whole: it stays in memory,
        // and the private copy below is removed after the run.
        if (!BuildTemplate(&state->fmt, false)) {
            RunFinished(false, 0, QString());
            return;
        }
        if (btnRunOnly->isChecked()) {
            // A template that is not kept: a private file (owner only, unique
            // name) that lives until the run has ended.
            runCopy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tabrix-export-XXXXXX.qet"));
            // Opening creates the file and gives it its name, closing leaves it on disk for the
            // template to be written into. The file disappears when `runCopy` is reset, so the
            // reset has to wait for the end of the run.
            if (runCopy->open()) {
                runCopy->close();
                TExpFmt written(runCopy->fileName(), '0');
                BuildTemplate(&written, false);
                TExpFmt again(runCopy->fileName(), '0');
                // The run uses the template as read back from the file. If writing or reading
                // fails, the one built in memory stays in use and the export goes on.
                if (written.WriteToFile() && again.ReadFromFile())
                    state->fmt = again;
            }
        }
    }
    if (state->fmt.exportType == '1')
        where = state->fmt.GetOutputFileName();
    else {
        // Used for messages only: owner "sales" and table "orders" give "sales.orders", and
        // without an owner the table name stands alone.
        const QString owner = state->fmt.GetOutputOwner();
        where = owner.isEmpty() ? state->fmt.GetOutputTable() : owner + QLatin1Char('.') + state->fmt.GetOutputTable();
    }
    // Set before `running`, because the Stop button uses the shared state without a check as soon
    // as `running` is true.
    runState = state;
    running = true;
    SetBusyCursor(true);
    btnFinish->setEnabled(false);
    btnBack->setEnabled(false);
    btnCancel->setText(QStringLiteral("&Stop"));
    lblProgress1->setText(QStringLiteral("Exporting to ") + where);
    auto *task = new TExportTask(state, this);
    new ManualThread(task);
    // Waits without blocking the window; the worker's texts arrive queued.
    while (!state->done) {
        // Returns early when no events are pending, so the short sleep below keeps the loop from
        // spinning. Clicks on Stop, Close and Escape are handled inside this call.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!state->done)
            QThread::msleep(5);
    }
    // One more round after done: progress texts posted just before the end are still in the queue
    // and should appear before the final message.
    QApplication::processEvents();
    delete task;
    runCopy.reset();
    running = false;
    SetBusyCursor(false);
    // A failed text export needs its own wording, since its file is either complete or not put in
    // place. If the user has asked to close, RunFinished takes over, as only it acts on that wish.
    if (state->fmt.exportType == '1' && !state->ok && !closeAfterRun)
        FinishedTextFile(*state, where);
    else
        RunFinished(state->ok, state->arrived, where, state->stopped);
}

void TfrmExport::FinishedTextFile(const TExportRunState &state, const QString &file)
{
    running = false;
    btnFinish->setEnabled(true);
    btnBack->setEnabled(true);
    btnCancel->setText(QStringLiteral("&Close"));
    const QString log = QDir(GetDataFolder()).filePath(QStringLiteral("ExportLog.err"));
    // Comes before the check for a stop: a file that is in place holds every row, so the message
    // speaks of cut values and not of missing rows.
    if (state.fileInPlace) {
        // Every row is in the file; some values were cut to their column's width.
        lblProgress2->setText(QStringLiteral("Records exported: ") + QString::number(state.arrived));
        ShowInfo(QStringLiteral("%1 rows were written to %2, but %3 value(s) did not fit the fixed-width layout and "
                                "were cut or hold a line break. Each is named with its row and column in %4.")
                     .arg(state.arrived)
                     .arg(file)
                     .arg(state.valuesNotFitting)
                     .arg(log));
        return;
    }
    const QString kept = FileKeptText(file);
    if (state.stopped)
        ShowInfo(QStringLiteral("The export was stopped by the user after %1 rows; ").arg(state.arrived) + kept
                 + QLatin1Char('.'));
    else
        ShowInfo(QStringLiteral("An error occurred in export; ") + kept + QStringLiteral(". Please refer to ") + log
                 + QStringLiteral(" for details."));
}

// Restores the buttons, then takes the first case that fits. Success closes the dialog as accepted
// even if a stop was requested too late to matter; a pending close comes next and suppresses the
// messages; after a stop or an error the window stays open for another try.
void TfrmExport::RunFinished(bool ok, qint64 arrived, const QString &where, bool stopped)
{
    running = false;
    btnFinish->setEnabled(true);
    btnBack->setEnabled(true);
    btnCancel->setText(QStringLiteral("&Close"));
    if (ok) {
        accept();
        return;
    }
    if (closeAfterRun) {
        reject();
        return;
    }
    if (stopped) {
        ShowInfo(QStringLiteral("The export was stopped by the user. ") + QString::number(arrived)
                 + QStringLiteral(" rows were written to ") + where + QStringLiteral(" before it stopped."));
        return;
    }
    ShowInfo(QStringLiteral("An error occurred in export. Please refer to ") + GetDataFolder()
             + QStringLiteral("ExportLog.err file for details.\n") + QString::number(arrived)
             + QStringLiteral(" rows were written to ") + where + QStringLiteral(" before the export ended."));
}

// Runs on the window's thread, since the worker posts it there. Kind 1 only replaces the label;
// kind 2 also opens a message. Other kinds are ignored.
void TfrmExport::OnExportProgress(int kind, const QString &text)
{
    if (kind == 1) {
        lblProgress2->setText(text);
    } else if (kind == 2) {
        lblProgress2->setText(text);
        ShowInfo(text);
    }
}

// True means that no transfer is working any more, also when none was running. A call during a run
// sits on top of RunTemplate's loop, so `running` is still true on return and the closing must be
// left to that loop.
bool TfrmExport::StopAndWait(bool ask)
{
    if (!running || !runState)
        return true;
    if (ask && !AskYesNo(QStringLiteral("The export is still running. Stop it?")))
        return false;
    runState->stop.request_stop();
    QElapsedTimer clock;
    clock.start();
    // Looks at done, not at `running`, which cannot change while RunTemplate is held up below this
    // call. If the transfer ended while the question was open, the loop is skipped and the close
    // goes ahead.
    while (!runState->done && clock.elapsed() < stopWaitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    if (runState->done)
        return true;
    // The transfer waits on the database (a lock, a slow statement): it is
    // told to stop and ends after its current statement, not now.
    ShowInfo(QStringLiteral("The export still runs: it was asked to stop and ends once the database has answered "
                            "its current statement. The window stays open until it has stopped."));
    return false;
}

void TfrmExport::btnCancelClick()
{
    if (running) {
        // Stop neither asks nor waits: the request is left for the engine to notice, and the
        // window stays open to report how far the export came.
        runState->stop.request_stop();
        return;
    }
    reject();
}

void TfrmExport::reject()
{
    if (running) {
        // The dialog cannot close here, as RunTemplate is still on the stack and uses the window.
        // The flag makes RunFinished call this method again once `running` is false. If the wait
        // was refused or timed out, the flag stays as it is and the run goes on.
        if (StopAndWait(true))
            closeAfterRun = true;
        return;
    }
    if (!createdTables.isEmpty() && isVisible()) {
        const bool one = createdTables.size() == 1;
        ShowInfo((one ? QStringLiteral("The table ") : QStringLiteral("The tables "))
                 + createdTables.join(QStringLiteral(", ")) + QStringLiteral(", which this wizard created, ")
                 + (one ? QStringLiteral("stays") : QStringLiteral("stay")) + QStringLiteral(" in the database."));
        // Emptied so that a second call does not announce the same tables again.
        createdTables.clear();
    }
    QDialog::reject();
}

void TfrmExport::closeEvent(QCloseEvent *event)
{
    if (running) {
        // The window has to survive the run, because the worker posts its texts to it. Outside a
        // run the base class handles the event and calls reject(), so the notice about created
        // tables appears on this way out too.
        event->ignore();
        if (StopAndWait(true))
            closeAfterRun = true;
        return;
    }
    QDialog::closeEvent(event);
}
