// The Catalog tab's details: the detail lists, data type, table, column,
// index, procedure and trigger details, what a selected node shows, the
// catalog grid's double click and the choice of detail view.
#include "browser/ui/catalogtab.h"
#include "browser/catalogtabhost.h"
#include "browser/ui/catalogtab_p.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/tabrixconfig.h"
#include "browser/catalogfill.h"
#include "browser/catalogtreemodel.h"
#include "browser/objectdetails.h"
#include "browser/ui/cataloggrid.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"
#include "dbaccess/typeinfo.h"

#include <QTreeWidget>

#include <Qsci/qsciscintilla.h>

using Kind = TCatalogNodeKind;

// ---- details ----------------------------------------------------------------------------------

void TCatalogTab::ShowDetailList(const TDetailList &list)
{
    // Clearing removes the rows but not the columns, so the column count, captions and widths are
    // all set again from the new list.
    lstCatalog->clear();
    lstCatalog->setColumnCount(static_cast<int>(list.columns.size()));
    QStringList captions;
    for (const auto &c : list.columns)
        captions.append(c.first);
    lstCatalog->setHeaderLabels(captions);
    for (int i = 0; i < list.columns.size(); ++i)
        lstCatalog->setColumnWidth(i, list.columns.at(i).second);
    // The items are built without a parent and handed over in one call, after which the tree owns
    // them.
    QList<QTreeWidgetItem *> items;
    const QIcon icon = IconFor(CatalogFill::kIconDetail);
    for (const QStringList &row : list.rows) {
        auto *item = new QTreeWidgetItem(row);
        item->setIcon(0, icon);
        items.append(item);
    }
    lstCatalog->addTopLevelItems(items);
    // Each column is at least as wide as given, and wide enough for its
    // caption and every value in it.
    for (int i = 0; i < list.columns.size(); ++i) {
        // Fitting to the contents can also shrink a column. With a given width of 200, contents of
        // 120 are put back to 200, while contents of 260 keep their 260.
        lstCatalog->resizeColumnToContents(i);
        if (lstCatalog->columnWidth(i) < list.columns.at(i).second)
            lstCatalog->setColumnWidth(i, list.columns.at(i).second);
    }
}

void TCatalogTab::ShowDriverInformation()
{
    ShowDetailList(ObjectDetails::DriverInformation(Connection(), Plugin()));
}

// Recognises the driver information by the text of the first cell, as no flag records which list
// is showing. An empty list has no first item and gives false.
bool TCatalogTab::IsDriverInfoShown() const
{
    const QTreeWidgetItem *first = lstCatalog->topLevelItem(0);
    return first && first->text(0) == ObjectDetails::DriverInfoFirstCaption();
}

void TCatalogTab::ShowDataTypeDetails(const QString &typeName)
{
    if (!Connection())
        return;
    // The name must match exactly, including case, and the first match wins.
    for (const TSQLTypeInfo &t : Connection()->TypeInfoList()) {
        if (t.typeName == typeName) {
            ShowDetailList(ObjectDetails::DataTypeDetails(t));
            return;
        }
    }
    ShowInfo(QStringLiteral("Data type not found"));
}

void TCatalogTab::ShowTableInformation(TDBTable *table)
{
    if (!table) {
        ShowInfo(QStringLiteral("Table not found. Please refresh the catalog."));
        return;
    }
    ShowDetailList(ObjectDetails::TableInformation(*table->GetHolder()));
}

void TCatalogTab::PopulateColumnDetails(TDBTable *table, const QString &column)
{
    // Without a table only the log is written, and the list keeps what it showed before.
    if (!table) {
        DebugLog(QStringLiteral("Could not find the table in the list of tables. Inside PopulateColumnDetails"));
        return;
    }
    const TDBFields *field = TDirectDB::GetFieldFromList(table->GetHolder(), column);
    ShowDetailList(ObjectDetails::ColumnDetails(table->GetQualifiedName(), column, field));
}

void TCatalogTab::ShowIndexDetails(TDBTable *table, const QString &indexName)
{
    if (!table)
        return;
    const TDBIndex *index = TDirectDB::GetIndexFromList(table->GetHolder(), indexName);
    // An index name that the table's holder does not have leaves the list unchanged.
    if (!index) {
        DebugLog(QStringLiteral("GetIndexFromList returned a NULL. "));
        return;
    }
    ShowDetailList(ObjectDetails::IndexDetails(*index));
}

// Does nothing until the procedure's fields are there, which is why OnCatalogNodeSelected loads
// the columns first.
void TCatalogTab::ShowProcedureParameters(TDBProcs *proc)
{
    if (proc && proc->fields)
        ShowDetailList(ObjectDetails::ProcedureParameters(*proc));
}

void TCatalogTab::ShowViewDDL(const QString &owner, const QString &viewName)
{
    if (!Plugin()) {
        txtCatalog->setText(QStringLiteral("-- Plug-in not available. Cannot retrieve the DDL script"));
        return;
    }
    // With a schema term, owner and name go to the plug-in separately; otherwise the owner is left
    // empty and is made part of the name by QualifyName. While the connection is busy the editor
    // keeps its present text.
    if (!CatalogConnectionBusy())
        txtCatalog->setText(Connection()->hasSchemaTerm
                                ? Plugin()->GetViewText(owner, viewName, Connection())
                                : Plugin()->GetViewText(QString(), QualifyName(owner, viewName), Connection()));
}

// Splits owner and name the same way as ShowViewDDL, but writes no message when there is no
// plug-in.
void TCatalogTab::ShowProcedureScript(const QString &owner, const QString &procedureName)
{
    if (Plugin() && !CatalogConnectionBusy())
        txtCatalog->setText(
            Connection()->hasSchemaTerm
                ? Plugin()->GetProcedureText(owner, procedureName, Connection())
                : Plugin()->GetProcedureText(QString(), QualifyName(owner, procedureName), Connection()));
}

void TCatalogTab::fetchTriggerDDL(TDBTable *table, const QString &trigger)
{
    if (!table || !table->GetHolder()->triggers) {
        DebugLog(QStringLiteral("ERROR: Inside TfrmWork::fetchTriggerDDL. The dbTable object is NULL. Could not find "
                                "table in the TableList"));
        return;
    }
    // The script comes from the trigger list already held for the table, so nothing is asked of
    // the database here. An unknown name leaves the editor as it was.
    for (const TTrigger *t : *table->GetHolder()->triggers) {
        if (t->Name == trigger) {
            txtCatalog->setText(t->text);
            return;
        }
    }
}

// Works in a fixed order: choose and show one of the four views, fill it according to the node's
// kind, then fall back to the driver information if the detail list got nothing to show.
void TCatalogTab::OnCatalogNodeSelected(TCatalogNode *node)
{
    if (!node)
        return;
    SetBusyCursor(true);
    // Comes before the switch because the table, column, index and trigger cases work on
    // selectedTable.
    SetSelectedTableFromNode(node);
    const Kind kind = node->kind;
    // The numbers are those ShowCatalogDetailView takes: 1 is the grid, 2 the detail list, 3 the
    // script text and 4 the relationship diagram. Kinds not named below use the list.
    int view = 2;
    if (kind == Kind::BrowseData)
        view = 1;
    else if (kind == Kind::ViewDDL || kind == Kind::ProcedureScript || kind == Kind::Trigger)
        view = 3;
    else if (kind == Kind::ManageRelationship)
        view = 4;
    ShowCatalogDetailView(view);
    if (view == 2)
        lstCatalog->setToolTip(QStringLiteral("Details for ") + node->text);

    // A busy connection stops the loading steps below, but details already in memory are still
    // shown.
    const bool busy = CatalogConnectionBusy();
    bool shown = true;
    switch (kind) {
    case Kind::Root:
        catalogNodeKind = 0;
        ShowDriverInformation();
        break;
    case Kind::Table:
    case Kind::SystemTable:
    case Kind::View:
    case Kind::ExtendedTable:
        if (kind == Kind::Table)
            catalogNodeKind = 5;
        else if (kind == Kind::SystemTable)
            catalogNodeKind = 6;
        else if (kind == Kind::View)
            catalogNodeKind = 7;
        // Indexes and keys are loaded into the holder first, because ShowTableInformation then
        // reads that same holder. The plug-in flags govern parent and dependent keys separately.
        if (selectedTable && !busy) {
            LoadIndexes(selectedTable->GetHolder(), true);
            const bool parents = LoaderOf(this).PluginFlag(QStringLiteral("FetchParentRelationship"), true);
            const bool children = LoaderOf(this).PluginFlag(QStringLiteral("FetchDependentRelationship"), true);
            Connection()->FillKeyInformation(selectedTable->GetHolder(), parents, children);
        }
        ShowTableInformation(selectedTable);
        break;
    case Kind::Procedure: {
        catalogNodeKind = 8;
        TDBProcs *proc = ProcedureList.Find(node->owner, node->name);
        if (!busy)
            LoaderOf(this).LoadProcedureColumns(proc, true);
        ShowProcedureParameters(proc);
        break;
    }
    case Kind::DataType:
        catalogNodeKind = 16;
        ShowDataTypeDetails(node->name);
        break;
    case Kind::ExtensionNode:
        catalogNodeKind = 12;
        shown = ShowExtendedNode(node);
        break;
    case Kind::ExtensionRow:
        catalogNodeKind = 12;
        shown = AddExtendedDetail(node);
        break;
    case Kind::ExtendedTypeFolder:
        catalogNodeKind = 12;
        shown = false;
        break;
    case Kind::ViewDDL:
        catalogNodeKind = 18;
        // The script node stands below its view, so owner and name come from the parent.
        ShowViewDDL(node->parent->owner, node->parent->name);
        break;
    case Kind::ProcedureScript:
        catalogNodeKind = 18;
        ShowProcedureScript(node->parent->owner, node->parent->name);
        break;
    case Kind::Fields:
    case Kind::Indices:
    case Kind::Triggers:
    case Kind::BrowseData:
    case Kind::ManageRelationship:
        catalogNodeKind = 18;
        // Fields, Indices and Triggers use view 2 and have no details of their own, so this gives
        // false and leads to the driver information. BrowseData (1) and ManageRelationship (4)
        // give true.
        shown = view != 2;
        break;
    case Kind::Column:
        catalogNodeKind = 10;
        PopulateColumnDetails(selectedTable, node->text);
        break;
    case Kind::Index:
        // An index under an extended table is not looked up in selectedTable; it counts as having
        // nothing to show.
        if (node->AncestorAt(2) && node->AncestorAt(2)->kind == Kind::ExtendedTable) {
            shown = false;
            break;
        }
        catalogNodeKind = 11;
        ShowIndexDetails(selectedTable, node->text);
        break;
    case Kind::Trigger:
        catalogNodeKind = 17;
        fetchTriggerDDL(selectedTable, node->text);
        break;
    default:
        shown = false;
        break;
    }
    // Skips the refill when the driver information is already there. Going from a column to
    // Fields, for example, sets catalogNodeKind to 18 above and then to 0 here.
    if (!shown && view == 2 && !IsDriverInfoShown()) {
        ShowDriverInformation();
        catalogNodeKind = 0;
    }
    if (kind == Kind::BrowseData && !busy)
        BrowseDataNodeSelected(node);
    if (kind == Kind::ManageRelationship && !busy)
        ShowRelationDiagram(selectedTable);
    LoadNodeComments(node);
    SetBusyCursor(false);
    // ShowCatalogDetailView set this flag earlier in the same call. The tab is brought up only
    // after its contents are filled, and the flag is cleared so that it acts once.
    if (showCatalogDetailsTab) {
        m_host->ShowCatalogTab();
        showCatalogDetailsTab = false;
    }
}

// ---- the catalog grid -------------------------------------------------------------------------

void TCatalogTab::grdCatalogDblClick(int gridRow)
{
    // Grid rows count from 1 here while the widget counts from 0, so grid row 3 is widget row 2.
    // With a row count of 4, rows 1 to 3 are accepted.
    if (gridRow < 1 || gridRow >= grdCatalog->GridRowCount())
        return;
    // The clicked row becomes current before any editing starts. The column is kept, or becomes 0
    // when there is no current one (-1).
    if (grdCatalog->currentRow() != gridRow - 1)
        grdCatalog->setCurrentCell(gridRow - 1, qMax(0, grdCatalog->currentColumn()));
    // An empty row (a table without rows shows one) inserts; any other edits.
    bool empty = true;
    // A NULL cell counts as content, so a row holding nothing but NULLs is edited, not taken for
    // the empty row. The loop ends at the first cell with content.
    for (int c = 1; c < grdCatalog->GridColumnCount() && empty; ++c)
        empty = grdCatalog->GetGridCellText(c, gridRow).isEmpty() && !grdCatalog->IsGridCellNull(c, gridRow);
    if (empty)
        InsertBrowseRow();
    else if (EnsureEditKey())
        UpdateBrowseRow();
}

// ---- the detail views -------------------------------------------------------------------------

void TCatalogTab::ShowCatalogDetailView(int kind)
{
    // Set afresh on every call: true only for a view other than the list, with the integrated view
    // on and the Catalog tab not yet showing. OnCatalogNodeSelected acts on it at its end.
    showCatalogDetailsTab = kind != 2 && TabrixConfiguration::Instance()->GetIntegratedView()
                            && !m_host->IsCatalogTabShown();
    // Each widget answers to one number, so for 1 to 4 exactly one of them is visible.
    grdCatalog->setVisible(kind == 1);
    pnlListNComment->setVisible(kind == 2);
    txtCatalog->setVisible(kind == 3);
    pnlRelations->setVisible(kind == 4);
}

void TCatalogTab::FitCatalogGridColumns(TCatalogGrid *grid)
{
    // A null grid stands for the tab's own grdCatalog.
    m_host->FitCatalogGridColumns(grid ? grid : grdCatalog);
}
