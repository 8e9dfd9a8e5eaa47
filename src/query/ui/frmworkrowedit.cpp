// Row editing of the query window: a data row of a single-table result grid
// (double click), the record form view's Save and the catalog grid's browsed
// rows. The editors and the statements live in results/ui/roweditops.h; this
// file finds the table and the rows and keeps the grids in step.
#include "query/ui/frmwork.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "browser/ui/cataloggrid.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "results/ui/roweditops.h"
#include "results/ui/virtualstringgrid.h"
#include "browser/ui/catalogtab.h"

namespace {

// Shows every column of a result grid while it lives, so hidden key columns
// take part in an edit, and hides again those that were hidden.
class TAllColumnsShown
{
public:
    explicit TAllColumnsShown(TVirtualStringGrid *grid) : m_grid(grid), m_flags(grid->GetHiddenColumnFlags())
    {
        if (m_flags.contains(QLatin1Char('Y')))
            m_grid->ShowAllColumns();
        else
            m_flags.clear();
    }
    ~TAllColumnsShown()
    {
        // Descending, so the columns still to hide keep their places.
        for (int c = int(m_flags.size()) - 1; c >= 1; --c)
            if (m_flags.at(c) == QLatin1Char('Y') && c < m_grid->GridColumnCount())
                m_grid->HideColumn(c);
    }
    TAllColumnsShown(const TAllColumnsShown &) = delete;
    TAllColumnsShown &operator=(const TAllColumnsShown &) = delete;

private:
    TVirtualStringGrid *m_grid;
    QString m_flags;
};

const QString kNoTableText = QStringLiteral("Could not find table specified in the query. Cannot update data");

} // namespace

void TfrmWork::SetUpRowEditing()
{
    UpdateResultRow = [this](TVirtualStringGrid *grid, int column, int row) { EditResultGridRow(grid, column, row); };
    SaveFormRecord = [this](TVirtualStringGrid *grid, const QMap<int, QString> &values, int row) {
        return SaveFormViewRecord(grid, values, row);
    };
}

// ---- result grids and the form view ---------------------------------------------------------

namespace {
// True (after telling the user) while a run or a fill holds the connection.
bool ConnectionHeld(TfrmWork *window, TDirectDB *db)
{
    if (window->IsRunning() || (db && db->IsBusy())) {
        DebugLog(TDirectDB::BusyText());
        ShowError(TDirectDB::BusyText());
        return true;
    }
    return false;
}
} // namespace

void TfrmWork::EditResultGridRow(TVirtualStringGrid *grid, int column, int row)
{
    Q_UNUSED(column);
    if (!grid || row < 1 || row >= grid->GridRowCount() || grid->GridModel()->IsFilling() || GridSortHolds(grid))
        return;
    if (ConnectionHeld(this, connection.get()))
        return;
    const QString statement = grid->GetCell(0, 0);
    // The table is looked up in the window's catalog lists; fetch them first
    // when nothing is loaded yet.
    if (CatalogTab()->TableList.Count() == 0 && connection && connection->connected)
        CatalogTab()->RefreshCatalog(true);
    TDBTable *table = FindQueryTable(statement);
    if (!table) {
        ShowError(kNoTableText);
        return;
    }
    TAllColumnsShown shown(grid);
    ::UpdateResultRow(grid, row, table->holder, connection.get(), plugin, this, 1);
}

bool TfrmWork::SaveFormViewRecord(TVirtualStringGrid *grid, const QMap<int, QString> &values, int row)
{
    if (!grid || row < 1 || row >= grid->GridRowCount() || GridSortHolds(grid))
        return false;
    if (ConnectionHeld(this, connection.get()))
        return false;
    if (CatalogTab()->TableList.Count() == 0 && connection && connection->connected)
        CatalogTab()->RefreshCatalog(true);
    TDBTable *table = FindQueryTable(grid->GetCell(0, 0));
    if (!table) {
        ShowError(kNoTableText);
        return false;
    }
    // The fields are keyed by visible column; the edit sees every column.
    QMap<int, QString> byStoreColumn;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        if (it.key() >= 1 && it.key() < grid->GridColumnCount())
            byStoreColumn.insert(grid->DataColumnOf(it.key()), it.value());
    TAllColumnsShown shown(grid);
    QStringList texts;
    for (int c = 1; c < grid->GridColumnCount(); ++c) {
        // A null text means "no field": left alone. An emptied field is sent.
        const auto it = byStoreColumn.constFind(c);
        texts << (it == byStoreColumn.constEnd() ? QString() : it->isNull() ? QStringLiteral("") : *it);
    }
    bool ok = false;
    ::SaveFormRecord(grid, row, texts, table->holder, connection.get(), plugin, true, &ok, 1);
    return ok;
}
