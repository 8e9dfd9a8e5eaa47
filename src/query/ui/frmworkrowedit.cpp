// Row editing of the catalog grid's browsed rows. The editors and the
// statements live in results/ui/roweditops.h.
#include "query/ui/frmwork.h"

#include "app/msgbox.h"
#include "browser/ui/cataloggrid.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "results/ui/roweditops.h"

namespace {
// True (after telling the user) while a run or a fill holds the connection.
bool ConnectionHeld(TfrmWork *window, TDirectDB *db)
{
    return EditConnectionHeld(window->IsRunning(), db);
}
} // namespace

// ---- the catalog grid's browsed rows --------------------------------------------------------

TDBTable *TfrmWork::BrowsedTable() const
{
    return TableOfNode(SelectedCatalogNode());
}

bool TfrmWork::EnsureEditKey()
{
    if (!grdCatalog || grdCatalog->isHidden()) {
        ShowInfo(QStringLiteral("You must browse the data before editing its rows"));
        return false;
    }
    TDBTable *table = BrowsedTable();
    if (!table) {
        ShowInfo(QStringLiteral("No table is selected"));
        return false;
    }
    if (ConnectionHeld(this, connection.get()))
        return false;
    return ::EnsureEditKey(table->holder, connection.get(), plugin, this);
}

void TfrmWork::InsertBrowseRow()
{
    TDBTable *table = BrowsedTable();
    if (!table || ConnectionHeld(this, connection.get()))
        return;
    if (::InsertBrowseRow(table->holder, connection.get(), plugin, this))
        BrowseTableAgain(GetTableNodeOf(SelectedCatalogNode()));
}

void TfrmWork::UpdateBrowseRow()
{
    TDBTable *table = BrowsedTable();
    const int row = grdCatalog ? grdCatalog->currentRow() + 1 : 0;
    if (!table || row < 1 || ConnectionHeld(this, connection.get()))
        return;
    ::UpdateBrowseRow(grdCatalog, row, table->holder, connection.get(), plugin, this, 1);
}
