#pragma once
#include "catalog/dbtablecollection.h"
#include "catalog/extendednode.h"
#include "results/resultsetrow.h"
#include "browser/ui/frmdrilldown.h"

#include <QDateTime>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ICatalogTabHost;
class QAction;
class QComboBox;
class QDrag;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPoint;
class QTableView;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QWidget;
class QsciScintilla;
class TCatalogGrid;
class TCatalogTreeModel;
class TCommentsPanel;
class TDBPlugin;
class TDirectDB;
class TObjectComments;
class TRelationDiagramView;
class TfrmDrillDown;
struct TCatPrint;
struct TCatalogNode;
struct TDetailList;
struct TTableExportRequest;

// The Catalog tab of a query window. It owns the catalog tree (model and
// view), the owner, filter and database controls on the tab's tool bar, the
// details (list and comments, catalog grid, text, relationship diagram), the
// catalog lists of the connection (tables, other table types, procedures)
// with their loading and cache, the plug-in's extension nodes and their rows,
// the tree's and grid's pop-ups with their commands, the Admin Tasks button,
// table drags, the catalog grid's drill-down window and the catalog's print
// commands. What it needs from the window comes through its host.
class TCatalogTab : public QObject
{
    Q_OBJECT
public:
    // Builds the tab's controls: the tree into `treeHolder` (the window places
    // it), the filters and the Admin Tasks button on `toolBar`, the details
    // into `details`; dialogs and pop-ups belong to `window`.
    TCatalogTab(std::unique_ptr<ICatalogTabHost> host, QWidget *window, QWidget *toolBar, QWidget *details,
                QWidget *treeHolder);
    ~TCatalogTab() override;
    TCatalogTab(const TCatalogTab &) = delete;
    TCatalogTab &operator=(const TCatalogTab &) = delete;
    ICatalogTabHost *Host() const { return m_host.get(); }

    // ---- details -----------------------------------------------------------
    TCatalogGrid *grdCatalog = nullptr;
    QWidget *pnlListNComment = nullptr;
    QsciScintilla *txtCatalog = nullptr;
    QWidget *pnlRelations = nullptr;
    // The catalog tree, placed by the window into the holder of the layout in use.
    QTreeView *trvCatalog = nullptr;
    // Shows one detail view: 1 the catalog grid, 2 the list and comments, 3 the text, 4 the diagram.
    void ShowCatalogDetailView(int kind);
    // A catalog grid's columns fitted (the tab's grid when null).
    void FitCatalogGridColumns(TCatalogGrid *grid = nullptr);

    // ---- the catalog state -------------------------------------------------------
    bool catalogPending = true;
    bool catalogChanged = false;
    bool catalogCaching = false;
    bool catalogFromCache = false;
    bool catalogCacheOld = false;
    QDateTime catalogSavedOn;
    // The catalog lists of the connection: tables, views and system tables in
    // fetch order; the tables of the other table types with a folder in the
    // tree; the procedures. The catalog browser fills them, the editor
    // assistance, drill-down, row editing and printing read them.
    TDBTableCollection TableList;
    TDBTableCollection ExtendedTableList;
    TDBProcCollection ProcedureList;

    // ---- catalog browser ----------------------------------------------------
    QTreeWidget *lstCatalog = nullptr;
    QComboBox *cmbUsers = nullptr;
    QComboBox *cmbCatalog = nullptr;
    QLineEdit *txtFilter = nullptr;
    QLabel *lblDatabaseName = nullptr;
    TCatalogTreeModel *catalogModel = nullptr;
    int catalogNodeKind = 19;
    TDBTable *selectedTable = nullptr;
    void RefreshCatalog() { RefreshCatalog(false); }
    // Rebuilds the catalog lists and the tree; the folders that were expanded
    // and the selected node come back where they still exist.
    void RefreshCatalog(bool force);
    // "Expand View": the node with every node below it expanded, each
    // expansion loading what expanding it by hand loads. Escape or the
    // window's Stop ends it; the window stays usable meanwhile.
    void ExpandView(TCatalogNode *node);
    bool IsExpandingView() const { return expandingView; }
    void StopExpandView() { stopExpandView = true; }
    // "Collapse View": the node and every node below it collapsed.
    void CollapseView(TCatalogNode *node);
    // The last text "Find..." searched for, in lower case.
    QString LastFindText() const { return lastFindText; }
    void ResetCatalogTree();
    void ClearTableCollections();
    void cmbUsersClick();
    // Lookups. First-level folders are found among the root's children by
    // kind; a node's owner and name come from the node, never from its text.
    TCatalogNode *GetTablesNode() const;
    TCatalogNode *GetTableNodeOf(TCatalogNode *node) const;
    QString SelectedNodeName() const;
    TDBTable *SelectedTable() const { return selectedTable; }
    // The table a node (or its level-2 ancestor) stands for, from either list.
    TDBTable *TableOfNode(TCatalogNode *node) const;

    // ---- plug-in extension nodes of the catalog tree (catalogtabextensions.cpp) ----
    // The window's own extensions (taken from the plug-in, bound to this
    // window's schema) and the rows of every node they produced; the tree
    // nodes only refer to rows. Rows are destroyed before the extensions.
    std::vector<std::unique_ptr<TExtendedNode>> extensionDefinitions;
    std::vector<std::unique_ptr<TResultSetRow>> extensionRows;
    // The row a node carries (extension nodes and the rows below them).
    TResultSetRow *ExtensionRowOf(const TCatalogNode *node) const;
    bool LoadTableColumns(TDBTable *table, bool onlyIfNotLoaded = true);
    bool LoadTableColumns(const QString &owner, const QString &name, bool onlyIfNotLoaded = true);
    bool LoadTableKeys(TDBTable *table, bool onlyIfNotLoaded = true);
    bool LoadTableKeys(TDBTableHolder *holder, bool onlyIfNotLoaded = true);
    bool IsDriverInfoShown() const;
    bool SaveCatalogCache();
    // Connect, disconnect and close.
    void CatalogConnected();
    void CatalogDisconnecting(bool manualCommit);
    void SaveCatalogCacheAtClose();
    void grdCatalogDblClick(int gridRow);

    // ---- catalog actions: pop-ups, generators, browsing, comments ----------------
    QMenu *mnuAdditionalTasks = nullptr; // "Additional Tasks" of the tree pop-up
    TCommentsPanel *pnlComments = nullptr;
    QAction *CatalogAction(const QString &objectName) const;
    void ppmMainPopup();
    void ppmAdditionalTasksPopup();
    void GenerateStatement(int kind); // a TStatementKind
    // The browse grid's header close mark: the column leaves the table's browse list.
    void CloseBrowseColumn(int gridColumn);
    void ShowSkippedColumnsHint(const QString &leftOut);
    void ApplyBrowseFilter();

    // ---- relationship diagram ------------------------------------------------
    // The diagram panel inside pnlRelations (made on first use).
    TRelationDiagramView *relationDiagram = nullptr;
    void RunProcedureWizard();
    // Saves the shown object's changed comments and lets go of the connection's comments.
    void SaveNodeComments();
    // Tables dragged between windows' catalog trees and files dropped from the shell.
    QString TableDragSourceId() const;
    bool StartTableDrag(); // from the selected tree node; false when the rules refuse
    void DropOnWindow(const QMimeData *mime);
    qint64 lastCatalogSelectionMs = 0;

    // ---- catalog tasks: the Admin Tasks button, DataBag drop targets during a
    // table drag, the pop-ups' small commands (catalogtabtasks.cpp) ------------------
    QToolButton *btnTasks = nullptr;
    QMenu *mnuAdminAdditionalTasks = nullptr; // "Additional Tasks" of ppmAdminTask
    QAction *Zoom3 = nullptr;                 // "Zoom ..." of the object list
    // A table drag from the tree is under way; the drop targets are up.
    bool tableDragging = false;
    bool dropTargetsShown = false;
    QAction *AdminTaskAction(const QString &objectName) const;
    void ppmAdminTaskPopup();
    void CreateDataBag1Click();
    // Drop targets while a table from this tree is dragged (Catalog tab only).
    void ShowDataBagDropTargets();
    void trvCatalogEndDrag();

    // ---- the catalog text's pop-up --------------------------------------------------
    QAction *RunSelectedQuery1 = nullptr;

    // ---- row editing of the catalog grid's browsed rows ---------------------------------
    // Key columns known for the browsed table (asks for them when it has none).
    bool EnsureEditKey();
    // The insert editor for the browsed table; the update editor for the
    // catalog grid's current row, which shows the values afterwards.
    void InsertBrowseRow();
    void UpdateBrowseRow();

    // ---- drill-down and Quick Math from the catalog grid ----------------------------------
    // A left-button release on a data cell of the catalog grid (grid
    // coordinates; `posInCell` from the cell's top-left corner): the zoom
    // mark, the drill-down mark, then Quick Math for the selection.
    void CatalogGridMouseUp(int column, int row, const QPoint &posInCell, const QPoint &globalPos);
    // A drill-down's rows shown from the Catalog tab: the statement with its
    // one parameter run into the drill-down window, placed beside the catalog
    // grid's current cell. Nothing happens without a header object for the
    // current column. True when the statement ran.
    bool ShowCatalogDrillDownResult(const QString &query, const QString &value, int sqlType, const QString &title);
    QPointer<TfrmDrillDown> frmDrillDown;

    // ---- printing -----------------------------------------------------------------------
    // Catalog grid pop-up "Print Data ..." on the catalog grid given (grdCatalog).
    void PrintCatalogData(QTableView *catalogGrid);
    void Print1Click(QTreeWidget *list);
    // The catalog report: the wizard's choices, then the report on the printer.
    void PrintCatalogReport();
    // "Print Data ..." on the catalog grid's pop-up and "Print ..." on the
    // details list's; the pop-ups are made here when the tab has none.
    QAction *PrintData1 = nullptr;
    QAction *Print1 = nullptr;
    // The data-lookup definition of the column node selected in the tree
    // (tree and list double-click); nothing for any other node.
    void EditColumnDataLookup();
    // The window's connection and its plug-in.
    TDirectDB *Connection() const;
    TDBPlugin *Plugin() const;

    // ---- hooks ------------------------------------------------------------------------
    // The export wizard for a table dropped from another window; unset: not available.
    std::function<void(const TTableExportRequest &)> tableExport;
    // The window that shows a generated script (caption, script) and the
    // custom-query runner that runs one; the real windows unless a test
    // replaces them.
    std::function<void(const QString &, const QString &)> showScriptWindow;
    std::function<void(const QString &, const QString &)> showScriptRunner;
    // Runs a table drag to its end (QDrag::exec unless a test replaces it).
    std::function<void(QDrag *)> runTableDrag;

private:
    // ---- the catalog state -------------------------------------------------------
    bool showCatalogDetailsTab = false;

    // ---- catalog browser ----------------------------------------------------
    QStringList ExtendedTableTypes;
    bool refreshInProgress = false;
    bool tipsListStale = true;
    bool catalogSwitchWorks = true;
    bool cacheMayBeRead = false;
    QString lastFindText;
    bool expandingView = false;
    bool stopExpandView = false;
    // A refresh asked for during "Expand View" runs when the expansion ends (0 none, 1 normal, 2 forced).
    int refreshAfterExpand = 0;
    // The expanded nodes and the selection before a refresh, restored after it.
    struct TTreeViewState {
        QList<QList<QPair<int, QString>>> expanded; // kinds and captions from below the root, parents first
        QList<QPair<int, QString>> selected;
        bool hasSelection = false;
    };
    TTreeViewState SaveTreeViewState() const;
    void RestoreTreeViewState(const TTreeViewState &state);
    // Expands the nodes `next` gives one after another (it is asked again
    // after each expansion, null ends), with progress in the status bar and
    // Stop; a refresh asked for meanwhile runs at the end.
    void RunTreeExpansion(const std::function<TCatalogNode *()> &next);
    void BuildCatalogBrowser(QWidget *treeHolder);
    void FillTableNodes();
    void FillProcedureNodes();
    void FillDataTypeNodes();
    void AddExtensionNodes();
    void RemoveExtensionNodes();
    void LoadProcedures();
    // Loads the procedures once, as expanding their folder does, for the
    // tools that list them before the folder was ever opened.
    void EnsureProceduresLoaded();
    void LoadExtendedTables(TCatalogNode *folder);
    void FillExtendedTableNodes(TCatalogNode *folder);
    void FillUsersAndCatalogs();
    void cmbCatalogClick();
    TCatalogNode *GetSystemTablesNode() const;
    TCatalogNode *GetViewsNode() const;
    TCatalogNode *GetProceduresNode() const;
    TCatalogNode *GetDataTypesNode() const;
    TCatalogNode *FindNodeByText(const QString &text) const;
    TCatalogNode *GetTableFieldNode(TCatalogNode *tableNode) const;
    TCatalogNode *GetTableIndexNode(TCatalogNode *tableNode) const;
    TCatalogNode *GetViewFieldNode(TCatalogNode *viewNode) const;
    TCatalogNode *GetTriggerNode(TCatalogNode *tableNode) const;
    TCatalogNode *GetBrowseDataNode(TCatalogNode *tableNode) const;
    bool IsExtendedTypeNode(TCatalogNode *node) const;
    QString GetRealTableTypeName(const QString &caption) const;
    QString GetExtendedTypeCaption(const QString &typeName) const;
    int GetNodeCategory(TCatalogNode *node) const;
    // The selection of the tree and what it stands for.
    TCatalogNode *SelectedCatalogNode() const;
    QString SelectedNodeOwner() const;
    int SelectedNodeKind() const; // a TCatalogNodeKind
    // The table of the selected node's table node, when the connection is
    // free to read it (the busy box otherwise); null without one.
    TDBTable *SelectedNodeTableToUse(TCatalogNode **tableNode);
    void SetSelectedTableFromNode(TCatalogNode *node);
    void SelectCatalogNode(TCatalogNode *node);
    void OnCatalogNodeExpanding(TCatalogNode *node);
    void ExpandTableNode(TCatalogNode *node);
    void OnCatalogNodeSelected(TCatalogNode *node);

    // ---- plug-in extension nodes of the catalog tree (catalogtabextensions.cpp) ----
    // Forgets rows and extensions; the nodes referring to them must be gone.
    void ClearExtensionData();
    TResultSetRow *AddExtensionRow(const QStringList &values, TExtendedNode *origin);
    // The extension that produced the node's row; null (logged when the row
    // names none) otherwise.
    TExtendedNode *ExtensionOfNode(const TCatalogNode *node) const;
    // A first-level extension node was selected. These three say whether the
    // details show the node (a list, grid or text), or stay as they were
    // because its query failed or was refused; false when the details show
    // nothing of it (a tree display, no display, no extension).
    bool ShowExtendedNode(TCatalogNode *node);
    // A node an extension added was selected: its first child extension shows.
    bool AddExtendedDetail(TCatalogNode *node);
    bool ShowExtendedDisplay(TExtendedNode *extension, TCatalogNode *node);
    void ShowExtendedListView(TExtendedNode *extension, TResultSetRow *row);
    void ShowExtendedGridView(TExtendedNode *extension, TResultSetRow *row);
    void ShowExtendedTextView(TExtendedNode *extension, TResultSetRow *row);
    // False when the query failed; a node that has children gets none.
    bool AddExtendedTreeNodes(TCatalogNode *node, TExtendedNode *extension);
    // Loading (each detail at most once per refresh).
    bool LoadTableList(TDBTableCollection &collection, int group, const QString &typeName, bool emptyFirst);
    QString CatalogListingOwner() const;
    bool LoadIndexes(TDBTableHolder *holder, bool onlyIfNotLoaded = true);
    void LoadProcedureList();
    void PopulateFieldNamesInTreeView(TCatalogNode *fieldsNode, TDBTable *table);
    void PopulateIndexNames(TCatalogNode *indicesNode, TDBTable *table);
    void PopulateTriggerNames(TCatalogNode *tableNode, TDBTable *table);
    // Details.
    void ShowDetailList(const TDetailList &list);
    void ShowDriverInformation();
    void ShowDataTypeDetails(const QString &typeName);
    void ShowTableInformation(TDBTable *table);
    void PopulateColumnDetails(TDBTable *table, const QString &column);
    void ShowIndexDetails(TDBTable *table, const QString &index);
    void ShowProcedureParameters(TDBProcs *proc);
    void ShowViewDDL(const QString &owner, const QString &viewName);
    void ShowProcedureScript(const QString &owner, const QString &procedureName);
    void fetchTriggerDDL(TDBTable *table, const QString &trigger);
    // The catalog cache.
    QString GetCatalogCacheFileName() const;
    bool CatalogCacheExists() const;
    bool LoadCatalogCache(QString *error);
    // The connection is held by a run: only what is loaded is used.
    bool CatalogConnectionBusy();

    // ---- catalog actions: pop-ups, generators, browsing, comments ----------------
    QMenu *ppmMain = nullptr;            // the catalog tree's pop-up
    QMenu *ppmAdditionalTasks = nullptr; // the catalog grid's pop-up
    std::shared_ptr<TObjectComments> objectComments;
    bool commentTableLooked = false;
    void BuildCatalogActions();
    void GenerateSelectStatement(const QString &prefix);
    void ShowCreateTableScript();
    bool BrowseTableData(const QString &name);
    void BrowseDataNodeSelected(TCatalogNode *node);
    void ClearBrowseFilter();
    // Browses the table of the node again and marks its "Browse Data" node
    // filtered (13) or not (49).
    void BrowseTableAgain(TCatalogNode *tableNode);

    // ---- relationship diagram ------------------------------------------------
    // Shows the diagram centred on the table of a "Manage Relationship" node.
    void ShowRelationDiagram(TDBTable *table);
    void BrowseRowOperation(int operation); // 0 update, 1 insert, 2 delete
    void RebuildIndex(const QString &indexName);
    void BuildAdditionalTasksMenu();
    void RunAdminTask(const QString &taskName);
    void FindCatalogNode();
    void LoadNodeComments(TCatalogNode *node);
    void RefreshCommentTableState();

    // ---- catalog tasks: the Admin Tasks button, DataBag drop targets during a
    // table drag, the pop-ups' small commands (catalogtabtasks.cpp) ------------------
    QMenu *ppmAdminTask = nullptr;
    // Makes the button, the Admin Tasks pop-up and the pop-ups' further items (once, at creation).
    void BuildCatalogTasks();
    void btnTasksClick();
    void CreateNewIndex1Click();
    void UpdateStatistics1Click();
    // The plug-in's custom tasks into `menu`: the one builder of both "Additional Tasks" menus.
    void FillAdditionalTasksMenu(QMenu *menu);
    // The tree pop-up's items of this area as it opens: `tableNode` a node of
    // class 1, `level2UnderTables` a table node itself.
    void ppmMainTasksPopup(bool tableNode, bool level2UnderTables);
    void Zoom3Click();
    void ShowInsertScriptsOfTable();

    // ---- the catalog text's pop-up --------------------------------------------------
    QMenu *ppmCatalogText = nullptr;
    QAction *Copy2 = nullptr;
    QAction *SelectAll2 = nullptr;
    QAction *SaveToFile1 = nullptr;
    void BuildCatalogTextPopup();
    void RunSelectedQuery1Click();

    // ---- row editing of the catalog grid's browsed rows ---------------------------------
    // The catalog table the catalog grid browses (the selected tree node's table).
    TDBTable *BrowsedTable() const;

    // ---- drill-down and Quick Math from the catalog grid ----------------------------------
    // Header objects of the catalog grid's columns: drill-down targets from
    // `table`, or from the one table of `statement` when `table` is null.
    void CreateCatalogGridHeaderObjects(const QString &statement, TDBTable *table);
    // The floating drill-down window of the Catalog tab: made at its first
    // use, kept and reused until the window closes (it is a child of it).
    TfrmDrillDown *DrillDownWindow();

    // ---- printing -----------------------------------------------------------------------
    // Details list pop-up "Print ...": every item, titled with the list's hint.
    void PrintListView(QTreeWidget *list, const QString &title);
    bool RunCatalogPrintWizard(TCatPrint &choices);
    void AddCatalogPrintCommands();


    std::unique_ptr<ICatalogTabHost> m_host;
    QWidget *m_window = nullptr;
    QWidget *m_toolBar = nullptr;
    QWidget *m_details = nullptr;
};
