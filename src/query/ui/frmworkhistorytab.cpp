// The query window's side of its History tab: the tab's host, the tab's
// creation and the window's calls that reach the history (a statement's
// entry, running a remembered text again, the command list).
#include "query/ui/frmwork.h"
#include "query/ui/historytab.h"

#include "app/datetimeutil.h"
#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "app/windowmessage.h"
#include "dbaccess/directdb.h"


#include <QTabWidget>
#include <Qsci/qsciscintilla.h>

namespace {

// The History tab's host: the window's own members.
class TfrmWorkHistoryHost : public IHistoryTabHost
{
public:
    explicit TfrmWorkHistoryHost(TfrmWork *window) : m_window(window) {}
    QWidget *Window() override { return m_window; }
    bool HasConnection() const override { return m_window->GetConnection() != nullptr; }
    QString ConnectionName() const override
    {
        TDirectDB *db = m_window->GetConnection();
        return db ? db->GetDataSourceDisplayName(0) : QString();
    }
    // Over the selection; else on a line of its own at the caret, so that it
    // never runs into the text around it.
    void PutIntoEditor(const QString &text) override
    {
        QsciScintilla *editor = m_window->txtQuery;
        if (EditorHasSelection(editor)) {
            editor->replaceSelectedText(text);
        } else {
            int line = 0, index = 0;
            editor->getCursorPosition(&line, &index);
            const QString whole = editor->text(line);
            QString lineText = whole;
            while (lineText.endsWith(QLatin1Char('\n')) || lineText.endsWith(QLatin1Char('\r')))
                lineText.chop(1);
            const QString before = lineText.left(index);
            const QString after = lineText.mid(index);
            const QString lineEnd = editor->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                                    : editor->eolMode() == QsciScintilla::EolMac ? QStringLiteral("\r")
                                                                                 : QStringLiteral("\n");
            QString piece = text;
            if (!before.trimmed().isEmpty())
                piece.prepend(lineEnd);
            if (!after.trimmed().isEmpty())
                piece.append(lineEnd);
            editor->insert(piece);
            // The caret after the statement put in.
            const int at = int(editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS))
                           + int(piece.toUtf8().size());
            editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, at);
        }
        m_window->ShowQueryTab();
    }
    void CopyFocusedToClipboard() override { m_window->CopyFocusedToClipboard(); }
    QString RunOutcomeText() const override { return m_window->StatusPanelText(4); }

private:
    TfrmWork *m_window;
};

} // namespace

void TfrmWork::CreateHistoryTab()
{
    m_historyTab = new THistoryTab(std::make_unique<TfrmWorkHistoryHost>(this), tbHistory, pnlHistory);
}

void TfrmWork::AddHistoryItem(qint64 rows, int kind)
{
    if (noHistoryRun)
        return;
    // From the start of the whole run to the end of this statement, on the
    // steady clock (midnight and clock changes do not bend it).
    m_historyTab->AddHistoryItem(connection ? connection->GetCurrentStatement() : QString(),
                                 ElapsedMsSince(runStartMark), rows, kind);
}

void TfrmWork::OnRunFromHistory(int index, int source)
{
    if (IsRunning())
        return;
    QString text;
    if (!m_historyTab->TextToRunAgain(index, source, &text))
        return;
    if (source == 1) {
        pgcMain->setCurrentWidget(resultsInQueryTab ? tbQuery : tbResult);
        ProcessPendingMessages();
    }
    if (!connected) {
        if (!Connect(false))
            return;
    }
    displayOverride = 0;
    noHistoryRun = true;
    showRowCounts = true;
    RunQueries(text);
}

void TfrmWork::ShowCommandHistory()
{
    m_historyTab->ShowCommandHistory();
}

void TfrmWork::RerunLastQuery()
{
    if (m_historyTab->historian.Count() >= 1)
        SendWindowMessage(this, 3033, 1, 1);
}

void TfrmWork::LogStatementOutcome(const QString &statement)
{
    m_historyTab->LogStatementOutcome(statement);
}
