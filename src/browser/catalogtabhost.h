#pragma once
#include <QSize>
#include <QString>

#include <functional>

class QColor;
class QPoint;
class QPrinter;
class QTableView;
class QWidget;
class TCatalogGrid;
class TDBPlugin;
class TDBTable;
class TDirectDB;
class TResultGridObject;

// What the Catalog tab asks of the window that holds it: the connection and
// its run, the status bar, the tips, the layout, the editor, the result
// grids' tools and the tool windows. The window implements it; the tab owns
// its host object and never outlives the window.
class ICatalogTabHost
{
public:
    virtual ~ICatalogTabHost() = default;

    // ---- the connection ----------------------------------------------------
    virtual TDirectDB *CatalogConnection() const = 0;
    virtual TDBPlugin *CatalogPlugin() const = 0;
    virtual bool IsConnected() const = 0;
    // Connects the window (its login); true when connected afterwards.
    virtual bool ConnectWindow() = 0;
    // A statement run holds the connection.
    virtual bool IsRunning() const = 0;
    // The connection's key of its stored comments and settings.
    virtual QString ConnectionKey() const = 0;
    // The window whose catalog tree started a table drag (`sourceId`) and its
    // connection; false when that window is closed.
    virtual bool FindDragSource(const QString &sourceId, TDirectDB **connection) const = 0;

    // ---- status bar and tips -----------------------------------------------
    virtual void SetStatusPanelText(int panel, const QString &text) = 0;
    virtual void ShowStatusMessage(const QString &text) = 0;
    // The cache mark of the status bar follows the tab's cache state.
    virtual void UpdateCacheMark() = 0;
    virtual void SetTipsListStale() = 0;
    virtual void SetCatalogRefreshRunning(bool running) = 0;
    // The window's Stop button (stops a long tree expansion too); null when none.
    virtual QWidget *StopControl() const = 0;
    // The data-lookup definition of a column (owner-qualified table).
    virtual void EditColumnDataLookup(const QString &table, const QString &column) = 0;

    // ---- layout and the window's tabs -------------------------------------------
    virtual bool IsIntegratedLayout() const = 0;
    virtual bool IsCatalogTabShown() const = 0;
    virtual bool IsQueryTabShown() const = 0;
    // The tree shows in the integrated layout's holder beside the editor.
    virtual bool IsIntegratedTreeVisible() const = 0;
    virtual void ShowCatalogTab() = 0;
    // Replaces the editor's selection with `text` and shows the query page.
    virtual void InsertIntoEditor(const QString &text) = 0;
    // The editor assistance's formatting of a generated statement; the text
    // as it is without one.
    virtual QString FormatStatement(const QString &text) = 0;
    // Runs `text` as the editor's run would and shows its results.
    virtual void RunCatalogText(const QString &text) = 0;
    // `text` (the catalog text) saved to a script file the user picks.
    virtual void SaveCatalogText(const QString &text) = 0;

    // ---- the result grids' tools -------------------------------------------------
    virtual void ShowZoomWindow(const QString &value, int sqlType) = 0;
    virtual void ShowQuickMath(QTableView *grid, const QPoint &globalPos) = 0;
    virtual void FitCatalogGridColumns(TCatalogGrid *grid) = 0;
    virtual TDBTable *DrillDownTable(const QString &statement, TDBTable *known) = 0;
    virtual bool DrillDownTo(const TResultGridObject *object, const QString &value, bool isNull, int target) = 0;
    virtual void OfferDrillDown(const TResultGridObject &object, const QPoint &globalPos,
                                const std::function<void(int target)> &run) = 0;
    // The printer chosen by Print Setup.
    virtual QPrinter &CurrentPrinter() = 0;

    // ---- tool windows -------------------------------------------------------------
    enum class Tool {
        NewTableDesigner,
        TestDataWizard,
        DataBagCreator,
        DataScriptingWizard,
        MultiInsert,
        TextImportWizard,
        ProcedureWizard,
        DropTargets,
        ERDiagram
    };
    virtual bool ToolAvailable(Tool tool) const = 0;
    virtual void ShowNewTableDesigner() = 0;
    virtual void ShowTestDataWizard() = 0;
    virtual void ShowTextImportWizard(const QString &file) = 0;
    virtual void ShowExcelImporter(const QString &file) = 0;
    virtual void ShowDataBagExport(const QString &file) = 0;
    virtual void ShowDataBagCreator(TDBTable *table, const QString &folder) = 0;
    virtual void ShowDataScriptingWizard(const QString &sql, const QString &table) = 0;
    // The E/R diagram window on the window's connection.
    virtual void ShowERDiagram() = 0;
    // "Generate INSERT INTO Statements" for several tables.
    virtual void ShowMultipleTableInserts() = 0;
    // The procedure wizard on a procedure of the catalog's lists.
    virtual void ShowProcedureWizard(const QString &owner, const QString &name) = 0;
    // The DataBag drop targets of a table drag (`kind` 1 default folder, 2 desktop).
    virtual void ShowDropTarget(const QPoint &at, const QColor &color, const QString &hint, int kind) = 0;
    virtual void HideDropTargets() = 0;
    // The size of one drop target.
    virtual QSize DropTargetSize() const = 0;
};
