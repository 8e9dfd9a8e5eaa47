// The query window's side of a run: preparing the text, starting the run,
// showing each statement's outcome and the diagnostics, and ending the run.
#include "query/ui/frmwork.h"
#include "results/ui/resultpages.h"
#include "query/ui/historytab.h"
#include "query/ui/querypages.h"
#include "query/windowinsight.h"
#include "query/outcometext.h"
#include "query/querywindowservices.h"

#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/ui/imainframe.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "catalog/dbplugin.h"
#include "catalog/serveroutput.h"
#include "dbaccess/directdb.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

namespace {
} // namespace

bool TfrmWork::IsRunning() const
{
    // SetRunningState sets the flag and FinishQueryRun clears it; the guards of this window rely
    // on it, so it has to change in those two places together with the controls.
    return m_running;
}

void TfrmWork::btnRunQueryClick()
{
    ExecuteQueries();
}

void TfrmWork::btnStopQueryClick()
{
    // The button serves two jobs. A running sort is stopped first and the method returns, so
    // stopping a sort sends no cancel request to the runner.
    if (ResultArea()->SortingGrid()) {
        ResultArea()->StopGridSort();
        return;
    }
    CancelRun();
}

void TfrmWork::ExecuteWithDisplayMode(int mode)
{
    // The mode is stored in a global and is not put back here, so it stays in force after this
    // run.
    GlobalResultDisplayMode = mode;
    ExecuteQueries();
}

void TfrmWork::ExecuteQueries()
{
    // RunQueries makes the same test, but it has to come here too: otherwise a second click could
    // open a connection or reset the flags below while a run is using them.
    if (IsRunning() || ResultArea()->SortingGrid())
        return;
    if (!connected) {
        if (!Connect(false))
            return;
        connected = true;
    }
    // Defaults for a run started by the user. RunQueries leaves these three alone, so a caller
    // that goes to it directly keeps the values it has set.
    showRowCounts = true;
    displayOverride = 0;
    noHistoryRun = false;
    RunQueries(QString());
}

QString TfrmWork::TextFromEditor(bool *fromEditor) const
{
    *fromEditor = true;
    const QString selected = txtQuery->selectedText();
    // A selection wins over the whole text, so selecting one of five statements runs just that
    // one.
    return selected.isEmpty() ? txtQuery->text() : selected;
}

void TfrmWork::RunQueries(const QString &given)
{
    // A run replaces the result tabs: none starts while a grid is sorted.
    if (IsRunning() || ResultArea()->SortingGrid())
        return;
    if (insight)
        insight->BeforeRun();
    pnlTips->setVisible(false);
    bool fromEditor = false;
    QString text = given;
    // A given text is used as it is and fromEditor stays false, which keeps it out of the command
    // history below; an empty one means "take it from the editor".
    if (text.isEmpty())
        text = TextFromEditor(&fromEditor);
    if (const auto &replace = QueryWindowServices().replaceVariables)
        text = replace(this, text);
    // Tested after the replacement, since replacing variables can leave nothing but blanks.
    // Returning here keeps the results of the previous run on screen.
    if (TrimW(text).isEmpty())
        return;

    activeTextResult->clear();
    ClearResultTabs();
    activeTextResult->setMaximumBlockCount(0); // no limit on the lines of the text result
    m_queryPages->CaptionRunPage(text, fromEditor);
    if (!connection)
        return;
    // Placed between the two rewriting steps: the history gets the text with its variables
    // replaced, but before inline functions are expanded and parameters are asked for.
    if (fromEditor)
        m_historyTab->AddToCommandHistory(text);

    if (const auto &expand = QueryWindowServices().expandInlineFunctions) {
        QString expanded;
        QString error;
        if (!expand(this, text, &expanded, &error)) {
            // Nothing runs: the unexpanded calls are no SQL, and a half-expanded
            // text would run with error texts in place of values.
            AppendOutputLine(QStringLiteral("Error: ") + error);
            return;
        }
        text = expanded;
    }

    QString typed;
    if (const auto &ask = QueryWindowServices().askParameters) {
        // The service may change the text that runs and fill in the typed version, which the
        // runner receives beside it. A false return drops the run before any control has been
        // disabled, so nothing has to be undone.
        if (!ask(this, &text, &typed))
            return;
    }

    runStartTime = QDateTime::currentDateTime();
    // This mark, not the start time above, is what FinishQueryRun measures the execution time
    // from.
    runStartMark = MonotonicMs();
    if (!resultsInQueryTab)
        pgcMain->setCurrentWidget(tbResult);
    activeTextResult->setFont(QFont(GlobalResultsetFontName, GlobalResultsetFontSize));
    // Mode 1 shows the text result and hides the tabs; the other modes do the reverse, so one of
    // the two is shown at a time.
    const int mode = GetResultDisplayMode();
    activeResultPages->setVisible(mode != 1);
    activeTextResult->setVisible(mode == 1);
    // Must come before the start: FinishQueryRun returns at once when no run is marked, so the
    // handler below could not enable the controls again.
    SetRunningState();
    try {
        StartQueryThread(text, typed);
    } catch (const std::exception &e) {
        // Whatever failed before the run took over, the window leaves its
        // running state.
        FinishQueryRun();
        RunFailed(QString::fromLocal8Bit(e.what()));
    }
}

void TfrmWork::StartQueryThread(const QString &text, const QString &typedText)
{
    if (insight)
        insight->BeforeRun();
    // The results are fetched where the statements run: on the statement
    // worker in a threaded run, while this thread shows the rows.
    m_resultDisplay->SetConnectionCalls(
        [this](const std::function<void()> &job, const std::function<void()> &tick) {
            return m_runner->RunOnConnection(job, tick);
        });
    TRunOptions options;
    options.split = TSplitSettings::FromStartupValues();
    options.multiThreadingType = TabrixConfiguration::Instance()->GetMultiThreadingType();
    // Comments are stripped when the setting asks for it or when the plug-in answers "no". With
    // the setting off and no plug-in they stay in the statement.
    options.stripComments = GlobalParseComments
                            || (plugin && plugin->GetParameter(QStringLiteral("SupportsCommentsNatively"))
                                              == QLatin1String("no"));
    // The lambda captures its own copy of the service function, so the rewrite does not depend on
    // the local reference, which ends with this block.
    if (const auto &templates = QueryWindowServices().applyCodeTemplates)
        options.rewrite = [this, templates](const QString &statement) { return templates(this, statement); };
    m_runner->Start(text, typedText, options);
}

// Puts the window into its running state. FinishQueryRun undoes these steps one by one, so a
// control added here needs its counterpart there.
void TfrmWork::SetRunningState()
{
    m_running = true;
    m_runMessagesUnseen = false;
    btnRunQuery->setEnabled(false);
    cmbQueries->setEnabled(false);
    pgcMain->setTabEnabled(pgcMain->indexOf(tbCatalog), false);
    btnNew->setEnabled(false);
    btnStopQuery->setEnabled(true);
    SetMainMenuRunning(true);
    tmrWorld->start();
    // BeginAnswerUpdate is matched by EndAnswerUpdate in FinishQueryRun under the same condition.
    if (GlobalScreenPaintRate > 0) {
        m_resultDisplay->ResetOutputLineCounter();
        m_resultDisplay->BeginAnswerUpdate();
    }
}

void TfrmWork::SetMainMenuRunning(bool running)
{
    // Either action may be missing from the main window, hence the separate null tests; the two
    // are kept opposite to each other.
    if (QAction *execute = MainFormAction("QueryExecuteItem"))
        execute->setEnabled(!running);
    if (QAction *cancel = MainFormAction("QueryCancelItem"))
        cancel->setEnabled(running);
}

void TfrmWork::FinishQueryRun()
{
    // Makes a second call harmless: the history is closed and the timing shown once per run.
    if (!IsRunning())
        return;
    // Cleared ahead of the rest, so that whatever is called from here on sees the window as idle.
    m_running = false;
    btnRunQuery->setEnabled(true);
    cmbQueries->setEnabled(true);
    pgcMain->setTabEnabled(pgcMain->indexOf(tbCatalog), true);
    btnNew->setEnabled(true);
    btnStopQuery->setEnabled(false);
    SetMainMenuRunning(false);

    SetStatusPanelText(4, ExecutionTimeText(ElapsedMsSince(runStartMark)));
    // Messages written while a result tab was shown stay marked until seen.
    if (m_runMessagesUnseen && GetResultDisplayMode() != 1)
        m_resultDisplay->MarkUnseenMessages();
    m_historyTab->EndRunHistoryAndLog();
    SetBusyCursor(false);
    SetStatusPanelText(2, QString());
    tmrWorld->stop();
    cmbQueries->update();
    if (GlobalScreenPaintRate > 0)
        m_resultDisplay->EndAnswerUpdate();
    // Mode 0 is the one whose grids get their handlers and column widths here, after the history
    // is closed and the cursor is reset.
    if (GetResultDisplayMode() == 0) {
        AttachResultGridHandlers(); // header objects need the connection, free again now
        for (TVirtualStringGrid *grid : m_resultDisplay->ResultGrids())
            m_resultArea->FitColumnWidths(grid);
    }
    // A cancelled run skips this step, so no further request for output goes to the server after a
    // cancel.
    if (connection && !connection->cancelRequested) {
        // Lines that stored code left in an Oracle-type server's output buffer.
        if (plugin && !plugin->IsGenericOdbc() && IsOracleTypeServer(connection->GetDBMSName()))
            ShowServerOutput(GetServerOutput(connection.get(), plugin));
    }
    if (m_closeAfterRun) {
        // Closing was asked for while the run went on on this thread.
        m_closeAfterRun = false;
        // A zero timer closes the window from the event loop, after this method and its callers
        // have returned; closing here could pull the window away under them. With the window as
        // context, the call is dropped if it is destroyed first.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TfrmWork::FreeStatementLists()
{
    m_runner->FreeStatementLists();
}

void TfrmWork::CancelRun()
{
    if (!connection)
        return;
    // The busy cursor and the message outlast this method, which merely asks for the cancel;
    // CancelFinished resets both.
    SetBusyCursor(true);
    ShowStatusMessage(QStringLiteral("Cancel request sent. Waiting for server response..."));
    m_runner->CancelRun();
}

void TfrmWork::RunFailed(const QString &text)
{
    AppendOutputLine(QString());
    // The output gets an empty line and then one call per line of the text, while the message box
    // shows the text in one piece.
    for (const QString &line : text.split(QLatin1Char('\n')))
        AppendOutputLine(line);
    ShowError(text);
}

void TfrmWork::CancelFinished()
{
    ShowStatusMessage(QString());
    SetBusyCursor(false);
}

void TfrmWork::ReportLostConnection()
{
    // The statement that found the connection lost, and those after it,
    // which the run skipped.
    const QStringList &statements = m_runner->Statements();
    const int lost = m_runner->CurrentStatement();
    // Without a valid current statement there is nothing to name, and the report from before is
    // left as it is.
    if (lost < 0 || lost >= statements.size())
        return;
    auto shortText = [](const QString &statement) {
        QString line = statement.simplified();
        // 80 characters or fewer are kept whole; a longer text becomes 77 characters plus three
        // dots, again 80. Line breaks were already folded into single spaces.
        if (line.size() > 80)
            line = line.left(77) + QStringLiteral("...");
        return line;
    };
    const int n = int(statements.size());
    QStringList lines;
    // The statement text is filled in last, so a "%1" inside the SQL is not taken for a place
    // marker. The index counts from 0: index 1 of 4 reads "statement 2 of 4".
    lines << QStringLiteral("The connection to the database was lost while running statement %1 of %2: %3")
                 .arg(lost + 1)
                 .arg(n)
                 .arg(shortText(statements.at(lost)));
    if (lost + 1 < n) {
        // With four statements, a loss at index 1 gives "Statements 3 to 4", and a loss at index 2
        // leaves one, so it reads "Statement 4".
        lines << (lost + 2 == n ? QStringLiteral("Statement %1 did not run:").arg(n)
                                : QStringLiteral("Statements %1 to %2 did not run:").arg(lost + 2).arg(n));
        for (int i = lost + 1; i < n; ++i)
            lines << QStringLiteral("  %1: %2").arg(i + 1).arg(shortText(statements.at(i)));
    } else {
        lines << QStringLiteral("It was the last statement of the script.");
    }
    for (const QString &line : std::as_const(lines))
        AppendOutputLine(line);
    m_lostConnectionReport = lines.join(QStringLiteral("\r\n"));
}

void TfrmWork::ConnectionLost()
{
    // Written before the setting is read, so the user gets the report even when no reconnect
    // follows.
    ReportLostConnection();
    if (ReadSetting(QStringLiteral("AutoReconnect"), QStringLiteral("Yes")) != QLatin1String("Yes"))
        return;
    // The task number is set before the timer starts, so it is in place when the timeout comes
    // half a second later.
    generalTask = 1;
    tmrGeneralTask->start(500);
    ShowStatusMessage(QStringLiteral("Reconnecting to the database, please wait..."));
}

int TfrmWork::GetResultDisplayMode() const
{
    return m_resultDisplay->GetResultDisplayMode();
}

QStringList TfrmWork::RunStatementsAsTyped() const
{
    return m_runner->HasTypedStatements() ? m_runner->TypedStatements() : QStringList();
}

void TfrmWork::ClearResultTabs()
{
    m_resultDisplay->ClearResultTabs();
}

void TfrmWork::ShowServerOutput(const QString &output)
{
    if (output.isEmpty())
        return;
    // In text mode the output joins the answer as one block; otherwise it goes line by line to the
    // messages box, if there is one.
    if (GetResultDisplayMode() == 1) {
        AppendOutputLine(QStringLiteral("\r\nDBMS OUTPUT\r\n-----------\r\n") + output + QStringLiteral("\r\n"));
        return;
    }
    if (QPlainTextEdit *messages = activeMessages) {
        for (const QString &line : {QString(), QStringLiteral("DBMS OUTPUT"), QStringLiteral("-----------"), output})
            messages->appendPlainText(line);
    }
}

void TfrmWork::AppendOutputLine(const QString &text)
{
    m_resultDisplay->AppendOutputLine(text);
}

// ---- one statement's outcome ------------------------------------------------------------

void TfrmWork::DisplayResult(bool history, int status, int depth)
{
    // Every call on the connection goes where the run's calls belong (the
    // statement worker in a threaded run): any of them may wait for the driver.
    TDirectDB *db = connection.get();
    int columns = 0;
    // A count of 0 means that this result has no rows to show, which leads to the row count branch
    // below.
    m_runner->RunOnConnection([db, &columns] { columns = db->GetResultColumnCount(); });
    qint64 rows = -2;
    int kind = HistoryResultSet;
    if (columns != 0) {
        int shown = 0;
        const bool whole = GetResultDisplayMode() == 1 ? m_resultDisplay->WriteResultText(columns, shown, depth)
                                                       : m_resultDisplay->FillResultGrid(columns, shown);
        if (!whole) {
            // Stopped by cancel or the row limit, or the result could not be
            // read whole: no further result, no history entry.
            if (history && m_resultDisplay->LastResultEnd() == TResultEnd::FetchFailed)
                AddHistoryItem(-1, HistoryError);
            return;
        }
        rows = shown;
    } else {
        qint64 count = -1;
        m_runner->RunOnConnection([db, &count] { count = db->GetRowCount(nullptr); });
        const TRowCountOutcome outcome = RowCountOutcome(count, status, connection->GetCurrentStatement());
        kind = outcome.kind;
        // Rows and kind come from the same outcome, so the history entry agrees with the message
        // shown.
        rows = outcome.rows;
        if (GetResultDisplayMode() == 1 && GlobalWriteSQLInResult)
            AppendOutputLine(QStringLiteral("Displaying result for:\n---------------------\n")
                             + connection->GetCurrentStatement() + QStringLiteral("\n"));
        if (showRowCounts && !outcome.message.isEmpty())
            AppendOutputLine(outcome.message);
    }
    int nextStatus = 0;
    bool more = false;
    m_runner->RunOnConnection([db, &more, &nextStatus] { more = db->MoreResults(&nextStatus); });
    // Handles the next result by recursion, one level deeper and with history off. A statement
    // with three results thus gets at most one entry, written after the nested calls return and
    // carrying the first result's rows and kind.
    if (more)
        DisplayResult(false, nextStatus, depth + 1);
    if (history)
        AddHistoryItem(rows, kind);
}

void TfrmWork::OnDiagnostics()
{
    // The diagnostics may say the connection is gone: the light follows.
    UpdateCommitModeLight();
    if (!connection || !connected)
        return;
    for (const OdbcErrorRecord &record : connection->GetErrorList()) {
        if (SkipDiagnostic(record, connection->cancelRequested))
            continue;
        AppendOutputLine(DiagnosticLine(record));
        if (GetResultDisplayMode() != 1) {
            // Marks the messages now and remembers it, because FinishQueryRun marks them once more
            // when the run ends.
            m_runMessagesUnseen = true;
            m_resultDisplay->MarkUnseenMessages();
        }
    }
}

void TfrmWork::OnInfoMessages()
{
    if (!connection || !connected)
        return;
    for (const OdbcErrorRecord &record : connection->GetErrorList()) {
        // A record already shown is skipped, and after a cancel request none of the messages are
        // written. Unlike OnDiagnostics, this does not mark the messages as unseen.
        if (record.shown || connection->cancelRequested)
            continue;
        AppendOutputLine(InfoMessageLine(record));
    }
}
