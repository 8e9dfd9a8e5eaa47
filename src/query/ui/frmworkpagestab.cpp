// The query window's side of its query pages: the pages' host, their
// creation, the window's commands on the editor's pop-up, and the window's
// calls that the pages answer (new page, open, save, cycle, file name).
#include "query/ui/frmwork.h"
#include "results/ui/resultpages.h"
#include "query/ui/querypages.h"
#include "query/querywindowservices.h"

#include "app/debuglog.h"
#include "app/ui/imainframe.h"
#include "app/windowmessage.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"
#include "results/ui/resultdisplay.h"

#include <QTabWidget>
#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QPlainTextEdit>

#include <Qsci/qsciscintilla.h>

namespace {

// The query pages' host: the window's own members.
class TfrmWorkPagesHost : public IQueryPagesHost
{
public:
    explicit TfrmWorkPagesHost(TfrmWork *window) : m_window(window) {}
    QWidget *Window() override { return m_window; }
    bool IsRunning() const override { return m_window->IsRunning(); }
    TDirectDB *Connection() const override { return m_window->GetConnection(); }
    void UpdateCaption() override { m_window->UpdateCaption(QString()); }
    void ShowQueryTab() override { m_window->ShowQueryTab(); }
    bool ResultsInQueryTab() const override { return m_window->resultsInQueryTab; }
    void CloseWindow() override { m_window->close(); }
    // Stores the results on the page in one of two forms. Display mode 1 keeps the text result and
    // has no captions; the other modes keep the grids, with the message text in outputLines.
    void KeepPageResults(TQuerySet *page) override
    {
        if (m_window->GetResultDisplayMode() == 1) {
            page->outputLines = m_window->activeTextResult->toPlainText().split(QLatin1Char('\n'));
            page->activeResultTab = m_window->activeResultPages->currentIndex();
            page->resultCaptions.clear();
        } else {
            page->storedGrids =
                m_window->ResultDisplay()->KeepResultGrids(page->resultCaptions, page->activeResultTab);
            page->outputLines = m_window->activeMessages->toPlainText().split(QLatin1Char('\n'));
            // The tabs are cleared last, once the grids and the messages have been taken over by
            // the page.
            m_window->ResultDisplay()->ClearResultTabs();
        }
    }
    // Joins the lines with the same character that KeepPageResults split them at, so the text
    // comes back unchanged. An empty text is kept as one empty line and becomes empty again.
    void RestorePageResults(TQuerySet *page) override
    {
        m_window->ResultDisplay()->RestoreResultTabs(page->storedGrids, page->resultCaptions, page->activeResultTab,
                                                     page->outputLines.join(QLatin1Char('\n')));
    }
    void ClearTextResult() override { m_window->activeTextResult->clear(); }
    // Sets the state of the commands each time the pop-up opens, so they follow the present
    // connection and plugin.
    void EditorPopupOpening() override
    {
        TQueryPages *pages = m_window->QueryPages();
        TDirectDB *db = m_window->GetConnection();
        // Commit and Rollback need an open connection with autoCommit off. The null test comes
        // first because there may be no connection object.
        const bool manualCommit = db && db->connected && !db->options.autoCommit;
        pages->pmCommit->setEnabled(manualCommit);
        pages->pmRollback->setEnabled(manualCommit);
        // Without a plugin, Explain is disabled.
        pages->Explain1->setEnabled(m_window->plugin && m_window->plugin->SupportsExplain());
        m_window->CheckSyntax1->setVisible(GlobalDebugMode);
    }
    void ConvertToCode(const QString &text) override
    {
        // The converter is an optional service: when none is set, the command does nothing.
        if (const auto &convert = QueryWindowServices().convertToCode)
            convert(m_window, text);
    }
    void NamedQueriesChanged() override
    {
        // A window without a main form has nobody to tell, so the message is not sent.
        if (m_window->mainForm)
            SendWindowMessage(m_window->mainForm->FrameWidget(), 3048);
    }
    void FileOpenedOrSaved(const QString &fileName) override
    {
        if (m_window->mainForm)
            m_window->mainForm->AddRecentFile(fileName);
    }

private:
    TfrmWork *m_window;
};

} // namespace

// Has to run before the calls further down, which use m_queryPages without a null check. The
// editor and the other widgets passed in must exist by then.
void TfrmWork::CreateQueryPages()
{
    // The host is handed over as a unique_ptr, so the window keeps no pointer to it. The host in
    // turn holds only a plain pointer to the window, which has to outlive it.
    m_queryPages = new TQueryPages(std::make_unique<TfrmWorkPagesHost>(this),
                                   {txtQuery, cmbQueries, btnSave, btnClearQueries});
    TQueryPages *pages = m_queryPages;
    connect(pages->Run1, &QAction::triggered, this, &TfrmWork::btnRunQueryClick);
    connect(pages->ShowTableTip1, &QAction::triggered, this, &TfrmWork::ShowTableTip);
    connect(pages->ShowHistory1, &QAction::triggered, this, &TfrmWork::ShowCommandHistory);
    // The lambda drops the checked flag that triggered carries, so ExplainQuery runs with its
    // default arguments.
    connect(pages->Explain1, &QAction::triggered, this, [this] { ExplainQuery(); });
    connect(pages->pmCommit, &QAction::triggered, this, &TfrmWork::pmCommitClick);
    connect(pages->pmRollback, &QAction::triggered, this, &TfrmWork::pmRollbackClick);
    connect(pages->GenerateInsertScripts1, &QAction::triggered, this, &TfrmWork::ShowInsertScriptExport);
    connect(pages->PublishToHTML1, &QAction::triggered, this, &TfrmWork::ShowHTMLPublisher);
    SetUpStatementChecks();
}

// ---- IQueryWindow -------------------------------------------------------------------------

void TfrmWork::AddQueryPage()
{
    m_queryPages->AddQueryPage();
}

void TfrmWork::OpenScriptDialog()
{
    m_queryPages->OpenScriptDialog();
}

void TfrmWork::SaveWorkbook()
{
    m_queryPages->SaveWorkbookFile();
}

void TfrmWork::SaveWorkbookAs()
{
    m_queryPages->SaveWorkbookFileAs();
}

void TfrmWork::CycleQueryPage(bool forward)
{
    m_queryPages->CycleQueryPage(forward);
}

QString TfrmWork::GetScriptFileName() const
{
    return m_queryPages->scriptFileName;
}

void TfrmWork::SetScriptFileName(const QString &fileName)
{
    // The name is taken only while the query tab is current; on the other tabs the call has no
    // effect.
    if (pgcMain->currentWidget() == tbQuery)
        m_queryPages->SetScriptFileName(fileName);
}

void TfrmWork::SaveAsNamedQuery()
{
    m_queryPages->SaveAsNamedQuery();
}

