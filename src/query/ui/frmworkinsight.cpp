// The query window's side of the catalog tips: the tips object made by the
// editor assistance, and the calls the catalog and the editor pop-up use.
#include "query/ui/frmwork.h"
#include "query/windowinsight.h"

#include "browser/catalogtreemodel.h"
#include "catalog/dbtable.h"

#include <QTreeView>
#include <QTreeWidget>

void TfrmWork::AttachInsight()
{
    insight = CreateWindowInsight(this);
    if (trvCatalog)
        connect(trvCatalog, &QTreeView::doubleClicked, this, [this] { EditColumnDataLookup(); });
    if (lstCatalog)
        connect(lstCatalog, &QTreeWidget::itemDoubleClicked, this, [this] { EditColumnDataLookup(); });
}

void TfrmWork::ShowTableTip()
{
    if (insight)
        insight->ShowTableTip();
}

void TfrmWork::SetTipsListStale()
{
    if (insight)
        insight->SetTablesListStale(true);
}

void TfrmWork::SetCatalogRefreshRunning(bool running)
{
    if (insight)
        insight->SetCatalogRefreshRunning(running);
}

void TfrmWork::EditColumnDataLookup(const QString &table, const QString &column)
{
    if (insight)
        insight->EditColumnDataLookup(table, column);
}

void TfrmWork::EditColumnDataLookup()
{
    // A column node sits under its table's "Fields" node; the table is taken
    // from the node's owner and name, never from a re-split caption.
    TCatalogNode *node = SelectedCatalogNode();
    if (!node || node->kind != TCatalogNodeKind::Column || !node->parent
        || node->parent->kind != TCatalogNodeKind::Fields)
        return;
    const TDBTable *table = TableOfNode(node);
    if (!table)
        return;
    EditColumnDataLookup(table->GetQualifiedName(), node->text);
}
