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
