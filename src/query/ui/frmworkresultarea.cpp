// The query window's result area: the host the area works through, its
// creation, and the window's calls that reach it (the result display's
// calls and Escape during a grid sort).
#include "query/ui/frmwork.h"
#include "browser/ui/catalogtab.h"

#include "app/shellutil.h"
#include "dbaccess/directdb.h"
#include "query/querytools.h"
#include "results/ui/resultarea.h"
#include "results/ui/virtualstringgrid.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QToolButton>

namespace {

// What the result area asks of the query window.
class TfrmWorkResultAreaHost : public IResultAreaHost
{
public:
    explicit TfrmWorkResultAreaHost(TfrmWork *window) : m_window(window) {}

    QWidget *Window() override { return m_window; }
    TResultDisplay *Display() override { return m_window->ResultDisplay(); }
    QTabWidget *ResultPages() override { return m_window->ResultPageControl(); }
    QPlainTextEdit *MessagesText() override { return m_window->MessagesText(); }
    bool IsIntegratedLayout() const override { return m_window->IsIntegratedLayout(); }

    TDirectDB *Connection() override { return m_window->GetConnection(); }
    TDBPlugin *Plugin() override { return m_window->plugin; }
    bool IsRunning() const override { return m_window->IsRunning(); }
    int ResultDisplayMode() const override { return m_window->GetResultDisplayMode(); }
    QList<QWidget *> RunControls() override
    {
        return {m_window->btnRunQuery, m_window->cmbQueries, m_window->btnNew};
    }
    QWidget *StopControl() override { return m_window->btnStopQuery; }
    void SetMainMenuRunning(bool running) override { m_window->SetMainMenuRunning(running); }

    QString StatusPanelText(int panel) const override { return m_window->StatusPanelText(panel); }
    void SetStatusPanelText(int panel, const QString &text) override { m_window->SetStatusPanelText(panel, text); }
    void ShowStatusMessage(const QString &text) override { m_window->ShowStatusMessage(text); }

    TDBTableCollection *CatalogTables() override { return &m_window->CatalogTab()->TableList; }
    void LoadCatalogLists() override { m_window->CatalogTab()->RefreshCatalog(true); }
    bool CatalogTabShown() const override { return m_window->CurrentTab() == IQueryWindow::Tab::Catalog; }
    bool ShowCatalogDrillDown(const QString &query, const QString &value, int sqlType, const QString &title) override
    {
        return m_window->CatalogTab()->ShowCatalogDrillDownResult(query, value, sqlType, title);
    }

    QPrinter &Printer() override { return m_window->CurrentPrinter(); }
    bool PrintWithTool(QTableView *grid, bool showDialog, const QString &title) override
    {
        const auto &tool = QueryToolServices().printResultGrid;
        if (!tool)
            return false;
        tool(m_window, grid, showDialog, title);
        return true;
    }

private:
    TfrmWork *m_window;
};

} // namespace

void TfrmWork::CreateResultArea()
{
    m_resultArea = new TResultArea(std::make_unique<TfrmWorkResultAreaHost>(this));
    m_resultArea->openFileHook = [](const QString &path) { return OpenLocalFile(path); };
    m_resultArea->AddPrintCommands();
    m_resultArea->SetUpResultGridTools();
    m_resultArea->SetUpRowEditing();
}

// ---- the result display's calls ---------------------------------------------------------------

void TfrmWork::PrepareResultGrid(TVirtualStringGrid *grid)
{
    m_resultArea->PrepareResultGrid(grid);
}

bool TfrmWork::IsSingleTableSelect(const QString &statement)
{
    return m_resultArea->IsSingleTableSelect(statement);
}

void TfrmWork::FitColumnWidths(TVirtualStringGrid *grid)
{
    m_resultArea->FitColumnWidths(grid);
}

void TfrmWork::BuildRecordNavigator(QWidget *sheet, TNewlyAddedResultControls &controls)
{
    m_resultArea->BuildRecordNavigator(sheet, controls);
}

void TfrmWork::CreateFormControls(TVirtualStringGrid *grid, const QList<TResultColumn> &columns, bool editable)
{
    m_resultArea->CreateFormControls(grid, columns, editable);
}

void TfrmWork::ShowFormRecord(TVirtualStringGrid *grid, int row)
{
    m_resultArea->ShowFormRecord(grid, row);
}

void TfrmWork::ShowRecordPosition(TVirtualStringGrid *grid, int count, int record)
{
    m_resultArea->ShowRecordPosition(grid, count, record);
}

// Escape stops a running grid sort.
void TfrmWork::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_resultArea && m_resultArea->SortingGrid()) {
        m_resultArea->StopGridSort();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
