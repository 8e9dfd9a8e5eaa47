#pragma once
#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>

class QWidget;
class TDBPlugin;
class TDirectDB;
struct TDBTableHolder;

// Edits of table rows shown in a grid (a result grid, the catalog's browse
// grid). Grid coordinates as GetGridCellText has them: row 0 the header row,
// data columns from `firstColumn`.

// Item-data roles of a string-grid cell that the editing reads.
namespace RowEditRoles {
enum : int {
    CellIsNullRole = Qt::UserRole + 80, // bool: the cell shows a NULL
    CellIsCutRole,                      // bool: the cell holds only the start of its value
};
}

// One cell as the editing needs it.
struct TEditCell {
    QString text;
    bool isNull = false;
    bool isCut = false;
};
using TEditCellReader = std::function<TEditCell(QWidget *grid, int column, int row)>;
// Replaces how cells are read (the grids' own NULL and cut marks); an empty
// reader restores the default, which reads the roles above of a string grid.
void SetEditCellReader(TEditCellReader reader);
TEditCell ReadEditCell(QWidget *grid, int column, int row);
// Writes a value back into a grid cell with its NULL mark.
void WriteEditCell(QWidget *grid, int column, int row, const QString &text, bool isNull);

// True (after telling the user) while a run (`running`) or a fill holds the
// connection: no edit starts then.
bool EditConnectionHeld(bool running, TDirectDB *connection);
// Makes sure the table's key columns are known: loads them, else asks the
// user to choose (TfrmSelectPK). False when none could be had.
bool EnsureEditKey(TDBTableHolder *holder, TDirectDB *connection, TDBPlugin *plugin, QWidget *parent);
// The update editor for one row; the new values are written back into the
// grid after a successful update. False when the edit was refused.
bool UpdateResultRow(QWidget *grid, int row, TDBTableHolder *holder, TDirectDB *connection, TDBPlugin *plugin,
                     QWidget *parent, int firstColumn = 1);
bool UpdateBrowseRow(QWidget *grid, int row, TDBTableHolder *holder, TDirectDB *connection, TDBPlugin *plugin,
                     QWidget *parent, int firstColumn = 0);
// The insert editor for the table.
bool InsertBrowseRow(TDBTableHolder *holder, TDirectDB *connection, TDBPlugin *plugin, QWidget *parent);
// Deletes the row after a confirmation that shows the statement; true when
// the row was deleted.
bool DeleteBrowseRow(QWidget *grid, int row, TDBTableHolder *holder, TDirectDB *connection, QWidget *parent,
                     int firstColumn = 0);
// The record form's save: `formTexts` holds the form's text for each grid
// column from `firstColumn` on, a null text for a field the user did not
// change (never sent); only values that differ from the grid's are sent, and
// a NULL cell (by its mark) is changed only by a text other than the one the
// grid shows for it. Returns the statement (empty when nothing could be built); `ok` says
// whether it ran (with `run`) and changed the row, whose cells then show the
// new values.
QString SaveFormRecord(QWidget *grid, int row, const QStringList &formTexts, TDBTableHolder *holder,
                       TDirectDB *connection, TDBPlugin *plugin, bool run, bool *ok = nullptr, int firstColumn = 1);
