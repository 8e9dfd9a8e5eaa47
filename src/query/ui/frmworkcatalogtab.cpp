// The query window's side of its Catalog tab: the host the tab reaches the
// window through, and the tab's creation.
#include "query/ui/frmwork.h"

#include "app/msgbox.h"
#include "app/ui/iquerywindow.h"
#include "browser/catalogtabhost.h"
#include "browser/ui/catalogtab.h"
#include "browser/ui/cataloggrid.h"
#include "results/ui/resultarea.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"
#include "query/querytools.h"
#include "query/scriptfile.h"
#include "query/ui/querypages.h"
#include "query/querywindowservices.h"

#include <QApplication>
#include <QColor>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>
#include <Qsci/qsciscintilla.h>

namespace {

// Connects the catalog tab to one query window by turning each call the tab makes into a call on
// that window or on its pages and result area. Optional tools are looked up in shared service
// tables at the moment of the call, so one that is not registered is either reported to the user
// or quietly passed over. Connection state is read afresh from the window each time and never
// stored here. The window creates the host together with the tab, wires up table export, and later
// also cleans up after its search window.
class TWindowCatalogHost : public ICatalogTabHost
{
public:
    explicit TWindowCatalogHost(TfrmWork *window) : m_window(window) {}

    // The pointer is borrowed and is null without a connection. Connect and Disconnect both reset
    // the window's connection, so a caller must ask again after either instead of keeping it.
    TDirectDB *CatalogConnection() const override { return m_window->connection.get(); }
    TDBPlugin *CatalogPlugin() const override { return m_window->plugin; }
    bool IsConnected() const override { return m_window->connected; }
    bool ConnectWindow() override
    {
        // Connect sets the flag only when it succeeds and leaves it as it was on failure. Storing
        // the result here clears a flag left over from an earlier connection.
        m_window->connected = m_window->Connect(false);
        return m_window->connected;
    }
    bool IsRunning() const override { return m_window->IsRunning(); }
    // The leading colons reach the free function; without them the name would mean this method
    // itself.
    QString ConnectionKey() const override { return ::ConnectionKey(m_window->connection.get()); }
    // Finds the query window whose catalog tab has the given drag id and hands out its connection.
    // The output pointer is written only when a window is found, so the caller must check the
    // result first.
    bool FindDragSource(const QString &sourceId, TDirectDB **connection) const override
    {
        TfrmWork *source = nullptr;
        // Looking through every widget, not just top-level ones, also finds query windows embedded
        // in another window. The tab is tested for null before its id is read, and this host's own
        // window takes part in the search too.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *work = qobject_cast<TfrmWork *>(w);
                work && work->CatalogTab() && work->CatalogTab()->TableDragSourceId() == sourceId)
                source = work;
        if (source)
            *connection = source->GetConnection();
        return source != nullptr;
    }

    void SetStatusPanelText(int panel, const QString &text) override { m_window->SetStatusPanelText(panel, text); }
    void ShowStatusMessage(const QString &text) override { m_window->ShowStatusMessage(text); }
    void UpdateCacheMark() override { m_window->UpdateCacheMark(); }
    void SetTipsListStale() override { m_window->SetTipsListStale(); }
    void SetCatalogRefreshRunning(bool running) override { m_window->SetCatalogRefreshRunning(running); }
    QWidget *StopControl() const override { return m_window->btnStopQuery; }
    void EditColumnDataLookup(const QString &table, const QString &column) override
    {
        m_window->EditColumnDataLookup(table, column);
    }

    bool IsIntegratedLayout() const override { return m_window->integratedLayout; }
    bool IsCatalogTabShown() const override { return m_window->pgcMain->currentWidget() == m_window->tbCatalog; }
    bool IsQueryTabShown() const override { return m_window->pgcMain->currentWidget() == m_window->tbQuery; }
    // Qt reports a widget as visible only if all its parents are, so this is false while the
    // holder sits on a tab page that is not shown.
    bool IsIntegratedTreeVisible() const override { return m_window->pnlIntegratedHolder->isVisible(); }
    void ShowCatalogTab() override { m_window->pgcMain->setCurrentWidget(m_window->tbCatalog); }
    void InsertIntoEditor(const QString &text) override
    {
        // Replaces the editor's selection, or inserts at the caret when nothing is selected; the
        // Query tab is then shown so the user sees the result.
        m_window->txtQuery->replaceSelectedText(text);
        m_window->ShowQueryTab();
    }
    QString FormatStatement(const QString &text) override
    {
        // The formatter comes with the editor assistance; without it the text goes in as written.
        const auto &format = QueryWindowServices().formatSql;
        return format ? format(text, QStringLiteral("\r\n")) : text;
    }
    void RunCatalogText(const QString &text) override
    {
        // These run settings belong to the window and may hold values from an earlier run, so they
        // are set before RunQueries starts.
        m_window->showRowCounts = true;
        m_window->displayOverride = 0;
        m_window->noHistoryRun = false;
        m_window->RunQueries(text);
        // The tab switch is needed only when results appear inside the Query tab; otherwise the
        // current tab is left to the run.
        if (m_window->resultsInQueryTab)
            m_window->pgcMain->setCurrentWidget(m_window->tbQuery);
    }

    void ShowZoomWindow(const QString &value, int sqlType) override { m_window->ResultArea()->ShowZoomWindow(value, sqlType); }
    void ShowQuickMath(QTableView *grid, const QPoint &globalPos) override { m_window->ResultArea()->ShowQuickMath(grid, globalPos); }
    void FitCatalogGridColumns(TCatalogGrid *grid) override { m_window->ResultArea()->FitCatalogGridColumns(grid, grid); }
    TDBTable *DrillDownTable(const QString &statement, TDBTable *known) override
    {
        return m_window->ResultArea()->DrillDownTable(statement, known);
    }
    bool DrillDownTo(const TResultGridObject *object, const QString &value, bool isNull, int target) override
    {
        return m_window->ResultArea()->DrillDownTo(object, value, isNull, target);
    }
    void OfferDrillDown(const TResultGridObject &object, const QPoint &globalPos,
                        const std::function<void(int target)> &run) override
    {
        m_window->ResultArea()->OfferDrillDown(object, globalPos, run);
    }
    void SaveCatalogText(const QString &text) override
    {
        const QString chosen = m_window->QueryPages()->RunFileDialog(m_window->QueryPages()->dlgSaveFile);
        // An empty name means no file was chosen, so nothing is written and no message appears.
        if (chosen.isEmpty())
            return;
        QString error;
        if (!TScriptFile::Write(chosen, text, TScriptEncoding::Utf8, &error))
            ShowError(error);
    }
    QPrinter &CurrentPrinter() override { return m_window->CurrentPrinter(); }

    // A tool counts as available when its entry in the service table is filled. A new Tool value
    // needs its own case here, or it falls through to the final false.
    bool ToolAvailable(Tool tool) const override
    {
        const TQueryToolServices &tools = QueryToolServices();
        switch (tool) {
        case Tool::NewTableDesigner:
            return bool(tools.newTableDesigner);
        case Tool::TestDataWizard:
            return bool(tools.testDataWizard);
        case Tool::DataBagCreator:
            return bool(tools.dataBagCreator);
        case Tool::DataScriptingWizard:
            return bool(tools.dataScriptingWizard);
        case Tool::MultiInsert:
            return bool(tools.multiInsert);
        case Tool::TextImportWizard:
            return bool(tools.textImportWizard);
        case Tool::ProcedureWizard:
            return bool(tools.procedureWizard);
        case Tool::DropTargets:
            return bool(tools.showDropTarget);
        case Tool::ERDiagram:
            return bool(tools.erDiagram);
        }
        return false;
    }
    void ShowNewTableDesigner() override { m_window->ShowNewTableDesigner(); }
    void ShowERDiagram() override { m_window->ShowERDiagram(); }
    void ShowTestDataWizard() override { m_window->ShowTestDataWizard(); }
    void ShowTextImportWizard(const QString &file) override { m_window->ShowTextImportWizard(file); }
    void ShowExcelImporter(const QString &file) override { m_window->ShowExcelImporter(file); }
    void ShowDataBagExport(const QString &file) override { m_window->ShowDataBagExport(file); }
    void ShowDataBagCreator(TDBTable *table, const QString &folder) override
    {
        m_window->ShowDataBagCreator(table, folder);
    }
    void ShowDataScriptingWizard(const QString &sql, const QString &table) override
    {
        m_window->ShowDataScriptingWizard(sql, table);
    }
    void ShowMultipleTableInserts() override
    {
        const auto &tool = QueryToolServices().multiInsert;
        if (tool)
            ShowErrorOnException([&] { tool(m_window); });
        else
            ShowInfo(FeatureNotAvailableText());
    }
    void ShowProcedureWizard(const QString &owner, const QString &name) override
    {
        const auto &wizard = QueryToolServices().procedureWizard;
        if (!wizard) {
            ShowInfo(FeatureNotAvailableText());
            return;
        }
        // The context is taken only once the wizard is known to exist, and is a local copy that
        // the call below refers to.
        const TCatalogContext context = m_window->CatalogContext(true);
        ShowErrorOnException([&] { wizard(m_window, owner, name, context); });
    }
    void ShowDropTarget(const QPoint &at, const QColor &color, const QString &hint, int kind) override
    {
        // Without the service nothing is shown and no message appears, unlike the wizards above.
        if (const auto &show = QueryToolServices().showDropTarget)
            show(m_window, at, color, hint, kind);
    }
    // The global constant has the same name as this method, so the leading colons are required.
    QSize DropTargetSize() const override { return ::DropTargetSize; }
    void HideDropTargets() override
    {
        if (const auto &hide = QueryToolServices().hideDropTargets)
            hide();
    }

private:
    // Not owned and never checked for null, so the window must outlive this host.
    TfrmWork *m_window;
};

} // namespace

void TfrmWork::CreateCatalogTab()
{
    // The tab takes ownership of the host, while the host keeps only a plain pointer back to this
    // window.
    m_catalogTab = new TCatalogTab(std::make_unique<TWindowCatalogHost>(this), this, pnlCatalog, pnlCatalogDetails,
                                   pnlClassicHolder);
    // A table dropped from another window goes to the export wizard.
    m_catalogTab->tableExport = [this](const TTableExportRequest &request) {
        // The tool is looked up at each drop, so one registered after the tab was created is still
        // found.
        const auto &tool = QueryToolServices().tableExport;
        if (tool)
            tool(this, request);
        else
            ShowInfo(FeatureNotAvailableText());
    };
    PlaceCatalogTree(false, integratedLayout);
}

void TfrmWork::RefreshCatalog()
{
    m_catalogTab->RefreshCatalog(false);
}

void TfrmWork::OnChildDialogDone(qintptr wParam, qintptr lParam)
{
    Q_UNUSED(lParam);
    if (wParam != 1)
        return;
    // Posted once the window is hidden: it is freed when control is back in
    // the event loop, never inside its own search loop. It owns its object
    // lists and no longer reads the context.
    if (searchWindow)
        searchWindow->deleteLater();
    // Cleared at once because the deletion happens later: a second message arriving in between
    // finds no window to delete.
    searchWindow = nullptr;
    searchContext.reset();
}
