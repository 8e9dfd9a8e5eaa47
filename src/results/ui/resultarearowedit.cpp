// Row editing from the result area: a data row of a single-table result
// grid (double click) and the record form view's Save. The editors and the
// statements live in roweditops.h; this file finds the table and the rows
// and keeps the grids in step.
#include "results/ui/resultarea.h"

#include "app/msgbox.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "results/ui/roweditops.h"
#include "results/ui/virtualstringgrid.h"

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

void TResultArea::SetUpRowEditing()
{
    UpdateResultRow = [this](TVirtualStringGrid *grid, int column, int row) { EditResultGridRow(grid, column, row); };
    SaveFormRecord = [this](TVirtualStringGrid *grid, const QMap<int, QString> &values, int row) {
        return SaveFormViewRecord(grid, values, row);
    };
}

// ---- result grids and the form view ---------------------------------------------------------

void TResultArea::EditResultGridRow(TVirtualStringGrid *grid, int column, int row)
{
    Q_UNUSED(column);
    if (!grid || row < 1 || row >= grid->GridRowCount() || grid->GridModel()->IsFilling() || GridSortHolds(grid))
        return;
    if (EditConnectionHeld(m_host->IsRunning(), m_host->Connection()))
        return;
    const QString statement = grid->GetCell(0, 0);
    // The table is looked up in the window's catalog lists; fetch them first
    // when nothing is loaded yet.
    if (m_host->CatalogTables()->Count() == 0 && m_host->Connection() && m_host->Connection()->connected)
        m_host->LoadCatalogLists();
    TDBTable *table = FindQueryTable(statement);
    if (!table) {
        ShowError(kNoTableText);
        return;
    }
    TAllColumnsShown shown(grid);
    ::UpdateResultRow(grid, row, table->holder, m_host->Connection(), m_host->Plugin(), m_host->Window(), 1);
}

bool TResultArea::SaveFormViewRecord(TVirtualStringGrid *grid, const QMap<int, QString> &values, int row)
{
    if (!grid || row < 1 || row >= grid->GridRowCount() || GridSortHolds(grid))
        return false;
    if (EditConnectionHeld(m_host->IsRunning(), m_host->Connection()))
        return false;
    if (m_host->CatalogTables()->Count() == 0 && m_host->Connection() && m_host->Connection()->connected)
        m_host->LoadCatalogLists();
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
    ::SaveFormRecord(grid, row, texts, table->holder, m_host->Connection(), m_host->Plugin(), true, &ok, 1);
    return ok;
}

