// The query window's result area and result display: the hosts they work
// through, their creation, and Escape during a grid sort.
#include "query/ui/frmwork.h"
#include "browser/ui/catalogtab.h"

#include "app/shellutil.h"
#include "dbaccess/directdb.h"
#include "query/querytools.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "query/ui/historytab.h"
#include "results/ui/virtualstringgrid.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QToolButton>

namespace {

// What the result area asks of the query window.
class TfrmWorkResultAreaHost : public IResultAreaHost
{
public:
    // The window pointer is borrowed. The accessors read the window's members at the time of the
    // call and keep no copies, so the area sees whichever result controls are active at that
    // moment.
    explicit TfrmWorkResultAreaHost(TfrmWork *window) : m_window(window) {}

    QWidget *Window() override { return m_window; }
    TResultDisplay *Display() override { return m_window->ResultDisplay(); }
    TResultPages *ResultPages() override { return m_window->activeResultPages; }
    QPlainTextEdit *MessagesText() override { return m_window->activeMessages; }
    bool IsIntegratedLayout() const override { return m_window->integratedLayout; }

    TDirectDB *Connection() override { return m_window->GetConnection(); }
    TDBPlugin *Plugin() override { return m_window->plugin; }
    bool IsRunning() const override { return m_window->IsRunning(); }
    int ResultDisplayMode() const override { return m_window->GetResultDisplayMode(); }
    // The same three widgets that SetRunningState disables for a run and FinishQueryRun enables
    // again; StopControl is their counterpart, enabled while they are disabled.
    QList<QWidget *> RunControls() override
    {
        return {m_window->btnRunQuery, m_window->cmbQueries, m_window->btnNew};
    }
    QWidget *StopControl() override { return m_window->btnStopQuery; }
    void SetMainMenuRunning(bool running) override { m_window->SetMainMenuRunning(running); }

    QString StatusPanelText(int panel) const override { return m_window->StatusPanelText(panel); }
    void SetStatusPanelText(int panel, const QString &text) override { m_window->SetStatusPanelText(panel, text); }
    void ShowStatusMessage(const QString &text) override { m_window->ShowStatusMessage(text); }

    // Points into the catalog tab's own list, so the caller must not delete it or keep it longer
    // than the tab lives.
    TDBTableCollection *CatalogTables() override { return &m_window->CatalogTab()->TableList; }
    void LoadCatalogLists() override { m_window->CatalogTab()->RefreshCatalog(true); }
    bool CatalogTabShown() const override { return m_window->CurrentTab() == IQueryWindow::Tab::Catalog; }
    bool ShowCatalogDrillDown(const QString &query, const QString &value, int sqlType, const QString &title) override
    {
        return m_window->CatalogTab()->ShowCatalogDrillDownResult(query, value, sqlType, title);
    }

    QPrinter &Printer() override { return m_window->CurrentPrinter(); }

private:
    TfrmWork *m_window;
};

} // namespace

// Builds the area and hangs the window's commands on it. AddSaveToExecutable calls ResultMenu on
// the result display without a null check, so the display must be available before this runs.
void TfrmWork::CreateResultArea()
{
    // Ownership of the host passes to the area through the unique_ptr, while the host keeps a
    // plain pointer back to this window.
    m_resultArea = new TResultArea(std::make_unique<TfrmWorkResultAreaHost>(this));
    m_resultArea->openFileHook = [](const QString &path) { return OpenLocalFile(path); };
    m_resultArea->AddPrintCommands();
    AddSaveToExecutable();
    m_resultArea->SetUpResultGridTools();
    m_resultArea->SetUpRowEditing();
}

// ---- the result display's host ----------------------------------------------------------------

namespace {

// What the result display asks of the query window: the result controls of
// the layout in use, the connection, the run's statements, and the result
// area's grid handlers and form view. The display is a child of this host,
// so the host outlives it.
class TfrmWorkResultDisplayHost : public QObject, public IResultHost
{
public:
    // The window is also the QObject parent, so Qt deletes this host with the window; the host of
    // the result area is held by a unique_ptr instead.
    explicit TfrmWorkResultDisplayHost(TfrmWork *window) : QObject(window), m_window(window) {}

    TResultPages *ResultPageControl() override { return m_window->activeResultPages; }
    QPlainTextEdit *AnswerText() override { return m_window->activeTextResult; }
    QPlainTextEdit *MessagesText() override { return m_window->activeMessages; }
    TDirectDB *ResultConnection() override { return m_window->GetConnection(); }
    // ExecuteQueries sets this value back to 0 before it starts a run, so a choice made for one
    // run does not carry over to the next one started that way.
    int OwnDisplayChoice() const override { return m_window->displayOverride; }
    QString PluginParameter(const QString &name, bool *hasPlugin) const override
    {
        return m_window->PluginParameter(name, hasPlugin);
    }
    // The list is empty when the run kept no typed statements, so test its size before using the
    // statement index on it.
    QStringList RunStatementsAsTyped() const override { return m_window->RunStatementsAsTyped(); }
    // Counts from 0; ReportLostConnection adds 1 before it shows the number to the user.
    int CurrentStatementIndex() const override { return m_window->Runner()->CurrentStatement(); }
    bool RowCountLinesWanted() const override { return m_window->showRowCounts; }
    void WriteQueryLog(const QString &text) override { m_window->HistoryTab()->WriteQueryLog(text); }
    bool IsIntegratedLayout() const override { return m_window->integratedLayout; }
    bool IsQueryPageActive() const override { return m_window->pgcMain->currentWidget() == m_window->tbQuery; }

    bool IsSingleTableSelect(const QString &statement) override { return Area()->IsSingleTableSelect(statement); }
    void PrepareResultGrid(TVirtualStringGrid *grid) override { Area()->PrepareResultGrid(grid); }
    void FitColumnWidths(TVirtualStringGrid *grid) override { Area()->FitColumnWidths(grid); }
    void BuildRecordNavigator(QWidget *sheet, TNewlyAddedResultControls &controls) override
    {
        Area()->BuildRecordNavigator(sheet, controls);
    }
    void CreateFormControls(TVirtualStringGrid *grid, const QList<TResultColumn> &columns, bool editable) override
    {
        Area()->CreateFormControls(grid, columns, editable);
    }
    void ShowFormRecord(TVirtualStringGrid *grid, int row) override { Area()->ShowFormRecord(grid, row); }
    void ShowRecordPosition(TVirtualStringGrid *grid, int count, int record) override
    {
        Area()->ShowRecordPosition(grid, count, record);
    }

private:
    // Looked up at each call and not stored in the constructor, so this host can be created before
    // the result area. The grid and form calls above use the result unchecked, so the area must
    // exist by the time the display makes them.
    TResultArea *Area() const { return m_window->ResultArea(); }
    TfrmWork *m_window;
};

} // namespace

void TfrmWork::CreateResultDisplay()
{
    // Passed twice because it plays two roles for the display: the IResultHost it asks for things
    // and the QObject that owns it.
    auto *host = new TfrmWorkResultDisplayHost(this);
    m_resultDisplay = new TResultDisplay(host, host);
}

// Escape stops a running grid sort.
void TfrmWork::keyPressEvent(QKeyEvent *e)
{
    // The area is tested for null first because a key may arrive while there is none. Accepting
    // the event keeps this Escape from travelling on to a parent widget; without a running sort,
    // Escape takes the normal path below.
    if (e->key() == Qt::Key_Escape && m_resultArea && m_resultArea->SortingGrid()) {
        m_resultArea->StopGridSort();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
