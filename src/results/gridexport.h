#pragma once
#include "results/gridcopy.h"

#include <QList>
#include <QPoint>
#include <QString>

// Writers of a whole grid into one file. Cells come through a reader in grid
// coordinates; rows 0 .. rowCount - 1 (row 0 the header row) and columns
// 0 .. columnCount - 1 are written. A data cell that `isNull` marks NULL is
// written as no value at all (its text is only what the grid shows for NULL),
// so it can be told from any text, the text "NULL" and the empty text
// included. Each returns false with a message in *error when the file cannot
// be created or written. Each writes beside the target and puts the file in
// place only when it is complete: a failure or a stop leaves an old file of
// that name as it was. `progress`, when given, hears the number of rows
// written after each row; when it answers false the writer stops and
// returns false with StoppedText() in *error.
using TRowProgress = std::function<bool(int rowsWritten)>;
QString StoppedText();

// CSV: every cell in double quotes (quotes inside doubled), a NULL an empty
// field without quotes, "," between cells, CR LF after each row. Tab: the
// texts as they stand, a NULL an empty field, TAB between cells, CR LF after
// each row. With `unicode` the file is UTF-16LE after the bytes FF FE;
// otherwise UTF-8.
bool WriteDelimitedFile(const QString &path, const TCellReader &cells, int rowCount, int columnCount, bool tab,
                        bool unicode, QString *error, const TNullReader &isNull = {},
                        const TRowProgress &progress = {});
// A Rich Text document ("{\rtf1") with one table row per grid row; a NULL is
// an empty cell.
bool WriteRtfFile(const QString &path, const TCellReader &cells, int rowCount, int columnCount, QString *error,
                  const TNullReader &isNull = {}, const TRowProgress &progress = {});
// An Office Open XML workbook with one sheet; rows past the sheet's last row
// (1,048,576) are left out. A NULL is an empty cell. `sqlTypes` holds the
// ODBC SQL type of each column (missing: text): a data cell of a numeric
// column is written as a number and one of a date, time or timestamp column
// as a date with a matching number format, so the sheet can compute with
// them. A value a sheet cannot hold as such (more than 15 significant digits,
// a year before 1900 or after 9999, a time zone, any other text) stays the
// text it is. An empty text is the formula ="" holding the empty text as its
// value (the library writes no empty text cell); a NULL no cell at all. A
// text longer than a cell holds (MaxXlsxCellChars) is cut there and its cell
// (column, row in grid coordinates) added to *cutCells.
bool WriteXlsxFile(const QString &path, const TCellReader &cells, int rowCount, int columnCount, QString *error,
                   const TNullReader &isNull = {}, const QList<int> &sqlTypes = {}, const TRowProgress &progress = {},
                   QList<QPoint> *cutCells = nullptr);
constexpr int MaxXlsxRows = 1048576;
constexpr int MaxXlsxCellChars = 32767;
// What the user is told about the cells cut to MaxXlsxCellChars: how many,
// and which (row, column name); empty for none.
QString XlsxCutCellsText(const QList<QPoint> &cutCells, const std::function<QString(int column)> &columnName);

// One file per non-empty, non-NULL cell of a column, in `folder`: prefix +
// key part + "." + extension, the key part being the key values of the row joined by
// "_" (or the row number without keys), made safe as one file name; a name
// met before gets "_2", "_3", ... Cells that decode to bytes (CellBytes) are
// written as bytes, others as UTF-8 text; each file beside its old self, put
// in place when whole.
struct TColumnSaveRequest {
    QString folder;
    QString prefix;
    QString extension; // letters and digits, a leading "." allowed
    int sqlType = 10000;
    int rowCount = 0;  // grid rows, header row included
    std::function<QString(int row)> value;
    std::function<bool(int row)> isNull;           // NULL cells are skipped like empty ones (empty: none)
    std::function<QStringList(int row)> keyValues; // empty: row numbers
    std::function<bool(int row)> isCut;             // the cell holds only the first part of its value
    // Asked once with the names of the files already in the folder: true
    // replaces them, false saves nothing (empty: they are replaced).
    std::function<bool(const QStringList &names)> replaceExisting;
};
struct TColumnSaveResult {
    int written = 0;
    QList<int> failedRows;
    QString error; // the first failure's text, or why nothing was written
    bool declined = false; // the files already there were kept: nothing was written
    // Rows whose files got only the first part of a value cut when it was
    // fetched, and the cell length of the first of them.
    QList<int> cutRows;
    qint64 cutChars = 0;
    // What the user is told about the cut rows (empty when none).
    QString CutText(int sqlType) const;
};
TColumnSaveResult SaveColumnToFolder(const TColumnSaveRequest &request);
