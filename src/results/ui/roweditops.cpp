/*
 * Updates, inserts and deletes single table rows through dialogs or a record form, and copies
 * updated values back into the grid they came from. Row 0 of a grid holds the column names, so
 * data rows start at 1, and the grid columns before firstColumn are left out. Work on a row starts
 * only with a connection that is open and idle; changing or deleting an existing row also needs
 * key fields in the table holder. Cells are read through one replaceable reader shared by all
 * callers.
 */
#include "results/ui/roweditops.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "dbaccess/gridsink.h"
#include "results/gridsort.h"
#include "results/resultcells.h"
#include "results/rowedit.h"
#include "results/ui/frminsertupdate.h"
#include "results/ui/frmselectpk.h"
#include "results/ui/gridcells.h"
#include "results/ui/virtualstringgrid.h"

#include <QTableWidget>

namespace {
// The reader is built on the first call, so one can be installed at any point of start-up. It is
// returned by reference so that SetEditCellReader can replace it in place.
TEditCellReader &Reader()
{
    static TEditCellReader reader;
    return reader;
}

// A grid that is both a sink and a table widget is counted by its sink. A null or unknown grid
// gives 0, so loops over its columns do nothing.
int GridColumnCount(QWidget *grid)
{
    if (auto *sink = dynamic_cast<TGridSink *>(grid))
        return sink->ColumnCount();
    if (auto *table = qobject_cast<QTableWidget *>(grid))
        return table->columnCount();
    return 0;
}

// True means stop: the user has already been told why, so callers return without a message of
// their own.
bool Refused(TDirectDB *connection)
{
    if (!connection || !connection->connected) {
        ShowError(QStringLiteral("No active connection to the database found."));
        return true;
    }
    if (connection->IsBusy()) {
        DebugLog(TDirectDB::BusyText());
        ShowError(TDirectDB::BusyText());
        return true;
    }
    return false;
}

// Entry i of the list stands for grid column firstColumn + i, and the write-back relies on that.
// With 4 grid columns and firstColumn 1, the list has 3 entries, for columns 1 to 3.
QList<TUpdateColumn> ColumnsOfRow(QWidget *grid, int row, int firstColumn)
{
    QList<TUpdateColumn> list;
    const int columns = GridColumnCount(grid);
    for (int c = firstColumn; c < columns; ++c) {
        TUpdateColumn column;
        column.name = GetGridCellText(grid, c, 0, true);
        const TEditCell cell = ReadEditCell(grid, c, row);
        // The grid's text for a NULL may be a word such as "NULL", so it is dropped here and
        // oldIsNull alone tells a NULL from an empty string.
        column.oldValue = cell.isNull ? QString() : cell.text;
        column.oldIsNull = cell.isNull;
        column.oldIsCut = cell.isCut;
        list.append(column);
    }
    return list;
}

// Writes the old values, so a new value shows in the grid only once it has been moved into
// oldValue.
void WriteBack(QWidget *grid, int row, int firstColumn, const QList<TUpdateColumn> &list)
{
    for (int i = 0; i < list.size(); ++i)
        WriteEditCell(grid, firstColumn + i, row, list.at(i).oldValue, list.at(i).oldIsNull);
}

// One box per unshown message of the connection when the error is the
// connection's; else the error itself.
void ShowRunError(TDirectDB *db, const QString &error)
{
    bool any = false;
    if (db && error == db->GetErrorListText(true)) {
        for (const OdbcErrorRecord &record : db->GetErrorList()) {
            if (!record.shown) {
                ShowError(record.message);
                any = true;
            }
        }
    }
    // Also reached when the connection's messages were all shown before, so a failure never passes
    // without a box.
    if (!any)
        ShowError(error);
}

bool EditRow(QWidget *grid, int row, TDBTableHolder *holder, TDirectDB *connection, TDBPlugin *plugin,
             QWidget *parent, int firstColumn)
{
    if (!grid || !holder || row < 1 || Refused(connection))
        return false;
    if (!EnsureEditKey(holder, connection, plugin, parent))
        return false;
    QList<TUpdateColumn> list = ColumnsOfRow(grid, row, firstColumn);
    TfrmOnlyUpdate editor(parent);
    // Set before Execute so that the grid can be refreshed while the editor is still running. The
    // callback holds list by reference; list is declared before editor and so outlives it.
    editor.rowWritten = [&] { WriteBack(grid, row, firstColumn, list); };
    const bool shown = editor.Execute(connection, plugin, holder, &list);
    WriteBack(grid, row, firstColumn, list);
    return shown;
}
} // namespace

// Passing an empty reader brings back the built-in reading in ReadEditCell.
void SetEditCellReader(TEditCellReader reader)
{
    Reader() = std::move(reader);
}

// An installed reader takes over for every kind of grid; the code after it is only the fallback.
TEditCell ReadEditCell(QWidget *grid, int column, int row)
{
    if (Reader())
        return Reader()(grid, column, row);
    TEditCell cell;
    cell.text = GetGridCellText(grid, column, row);
    cell.isNull = IsGridCellNull(grid, column, row);
    // The cut mark is read from the items of plain table widgets only; for other grids isCut keeps
    // its default.
    if (auto *table = qobject_cast<QTableWidget *>(grid); table && !dynamic_cast<TGridCellAccess *>(grid)) {
        if (const QTableWidgetItem *item = table->item(row, column))
            cell.isCut = item->data(RowEditRoles::CellIsCutRole).toBool();
    }
    return cell;
}

void WriteEditCell(QWidget *grid, int column, int row, const QString &text, bool isNull)
{
    auto *virtualGrid = qobject_cast<TVirtualStringGrid *>(grid);
    // A result grid shows NULL as its fill did; the other grids show it blank.
    SetGridCellText(grid, column, row, isNull ? (virtualGrid ? GridNullText() : QString()) : text);
    if (virtualGrid) {
        TVirtualGridModel *model = virtualGrid->GridModel();
        // The grid's column order need not be the store's, so the column is translated first.
        model->Store()->SetNull(model->DataColumnOf(column), row, isNull);
        // A store shows a later row's cells once the row's record is written:
        // an edited cell is read as written from now on.
        model->Store()->Flush();
    } else if (auto *access = dynamic_cast<TGridCellAccess *>(grid)) {
        access->SetGridCellNull(column, row, isNull);
    } else if (auto *table = qobject_cast<QTableWidget *>(grid)) {
        if (QTableWidgetItem *item = table->item(row, column)) {
            item->setData(RowEditRoles::CellIsNullRole, isNull);
            item->setData(RowEditRoles::CellIsCutRole, false);
        }
    }
}

// Unlike Refused, this lets a null connection pass: it asks only whether something is running.
bool EditConnectionHeld(bool running, TDirectDB *connection)
{
    if (running || (connection && connection->IsBusy())) {
        DebugLog(TDirectDB::BusyText());
        ShowError(TDirectDB::BusyText());
        return true;
    }
    return false;
}

// Tries the key fields already known, then the table's loaded details, and last asks the user to
// choose.
bool EnsureEditKey(TDBTableHolder *holder, TDirectDB *connection, TDBPlugin *plugin, QWidget *parent)
{
    if (!holder) {
        ShowInfo(QStringLiteral("No table is selected"));
        return false;
    }
    if (Refused(connection))
        return false;
    // Missing fields also cause a load, even when the key is known, because key fields are looked
    // up by their position among the fields.
    if (!holder->pkFields || holder->pkFields->isEmpty() || !holder->fields) {
        TDBTable table(connection, holder, false);
        table.LoadDetails(plugin, false);
    }
    if (holder->pkFields && !holder->pkFields->isEmpty())
        return true;
    TfrmSelectPK chooser(parent);
    return chooser.Execute(holder);
}

// Differs from UpdateBrowseRow only in telling the user about a missing table; there a null holder
// just gives false.
bool UpdateResultRow(QWidget *grid, int row, TDBTableHolder *holder, TDirectDB *connection, TDBPlugin *plugin,
                     QWidget *parent, int firstColumn)
{
    if (!holder) {
        ShowError(QStringLiteral("Could not find table specified in the query. Cannot update data"));
        return false;
    }
    return EditRow(grid, row, holder, connection, plugin, parent, firstColumn);
}

bool UpdateBrowseRow(QWidget *grid, int row, TDBTableHolder *holder, TDirectDB *connection, TDBPlugin *plugin,
                     QWidget *parent, int firstColumn)
{
    return EditRow(grid, row, holder, connection, plugin, parent, firstColumn);
}

// No key is asked for, since no existing row has to be found again.
bool InsertBrowseRow(TDBTableHolder *holder, TDirectDB *connection, TDBPlugin *plugin, QWidget *parent)
{
    if (!holder || Refused(connection))
        return false;
    TfrmOnlyInsert editor(parent);
    return editor.Execute(connection, plugin, holder, nullptr);
}

// Gathers the row's values, makes sure of a key, checks the key's types, then builds, confirms and
// runs the statement. The grid is left as it is; true tells the caller that the statement ran.
bool DeleteBrowseRow(QWidget *grid, int row, TDBTableHolder *holder, TDirectDB *connection, QWidget *parent,
                     int firstColumn)
{
    if (!grid || !holder || row < 1 || Refused(connection))
        return false;
    const int columns = GridColumnCount(grid);
    bool anyValue = false;
    QList<TKeyValue> values;
    for (int c = firstColumn; c < columns; ++c) {
        const TEditCell cell = ReadEditCell(grid, c, row);
        // A NULL counts as a value, so a row of NULLs can be deleted, while a row of nothing but
        // empty texts is taken as blank. This is settled before the key is looked for, so a blank
        // row never opens the key chooser.
        anyValue = anyValue || !cell.text.isEmpty() || cell.isNull;
        values.append({GetGridCellText(grid, c, 0, true), cell.text, cell.isNull, cell.isCut});
    }
    if (!anyValue)
        return false;
    if (!EnsureEditKey(holder, connection, nullptr, parent))
        return false;
    TDBTable table(connection, holder, false);
    if (holder->pkFields) {
        for (TPKField *pk : *holder->pkFields) {
            // A negative number means the key field's place is not known yet. After the lookup it
            // must lie within the list: with 5 fields, 0 to 4.
            if (pk->fieldNumInTable < 0)
                pk->ResolveFieldNumInTable(holder->fields);
            if (pk->fieldNumInTable < 0 || !holder->fields || pk->fieldNumInTable >= holder->fields->size())
                continue;
            const TDBFields *field = holder->fields->at(pk->fieldNumInTable);
            if (!FindColumnType(connection, field)) {
                ShowError(QStringLiteral("Invalid datatype returned from ODBC driver or the datatype not found. "
                                         "Cannot proceed with the delete operation"));
                DebugLog(QStringLiteral("The datatype specified by field: '") + field->Name
                         + QStringLiteral("' should be ") + field->TypeName
                         + QStringLiteral(", however this type is not returned by SQLTypeInfo function. This could "
                                          "be a bug in the ODBC driver."));
                return false;
            }
        }
    }
    const TRowStatement statement = BuildDeleteStatement(connection, &table, values);
    if (!statement.refusal.isEmpty()) {
        ShowError(statement.refusal);
        return false;
    }
    if (!AskYesNo(QStringLiteral("This will run the following query, which will permanently delete a record. Are you "
                                 "sure?\n\n")
                  + statement.displaySql))
        return false;
    QString outcome, error;
    if (!RunRowStatement(connection, statement, &outcome, &error)) {
        ShowRunError(connection, error);
        return false;
    }
    if (!outcome.isEmpty())
        ShowInfo(outcome.mid(2).trimmed());
    return true;
}

// Returns the statement's text, or an empty string when it stops before one is made. With run
// false nothing is executed and ok stays false, so a false ok means failure only when run was
// true.
QString SaveFormRecord(QWidget *grid, int row, const QStringList &formTexts, TDBTableHolder *holder,
                       TDirectDB *connection, TDBPlugin *plugin, bool run, bool *ok, int firstColumn)
{
    if (ok)
        *ok = false;
    if (!holder) {
        ShowError(QStringLiteral("Could not find table specified in the query. Cannot update data"));
        return QString();
    }
    if (!grid || row < 1 || Refused(connection) || !EnsureEditKey(holder, connection, plugin, nullptr))
        return QString();
    QList<TUpdateColumn> list = ColumnsOfRow(grid, row, firstColumn);
    for (int i = 0; i < list.size() && i < formTexts.size(); ++i) {
        // Null and empty differ here: a null text means an untouched field, while an empty one is
        // a value the user cleared. Clearing "abc" therefore counts as a change.
        const QString &text = formTexts.at(i);
        // A field the user left alone is not sent, so a value the form could
        // not show whole is never written back cut.
        if (text.isNull())
            continue;
        // The store's mark says what is NULL: a NULL stays NULL while its
        // field still shows the grid's text for it (blank or "NULL").
        const bool changed = list.at(i).oldIsNull
                                 ? !text.isEmpty() && text != ReadEditCell(grid, firstColumn + i, row).text
                                 : text != list.at(i).oldValue;
        // Leaving newValue unset is what marks a column as unchanged. For a NULL shown as "NULL",
        // the texts "" and "NULL" set nothing, while "5" becomes the new value.
        if (changed)
            list[i].newValue = text;
    }
    TDBTable table(connection, holder, false);
    table.LoadDetails(plugin, false);
    TRowEditModel model(TRowEditModel::Update, connection, &table);
    QString error;
    if (!model.FillRows(&list, &error)) {
        ShowError(error);
        return QString();
    }
    // Taken before the run, so the caller gets the same text for a preview, a success and a failed
    // run.
    const QString text = model.DisplaySql();
    if (!run)
        return text;
    QString outcome;
    if (!RunRowStatement(connection, model.BuildStatement(), &outcome, &error)) {
        DebugLog(QStringLiteral("Unable to run the following query: ") + text);
        DebugLog(error);
        ShowRunError(connection, error);
        return text;
    }
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).newValue) {
            // The text $$NULL, in exactly this case, stands for a NULL: the cell is marked NULL
            // instead of showing those characters.
            const bool toNull = *list.at(i).newValue == QLatin1String("$$NULL");
            WriteEditCell(grid, firstColumn + i, row, toNull ? QString() : *list.at(i).newValue, toNull);
        }
    }
    if (ok)
        *ok = true;
    return text;
}
