// The result area's tools: width fitting, Quick Math, copying, grid search,
// the workbook for Excel, column save and zoom.
#include "results/ui/resultarea.h"
#include "results/ui/resultpages.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/shellutil.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/ui/frmuserhints.h"
#include "app/ui/screenplacement.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "dbaccess/gridsink.h"
#include "dbaccess/typeinfo.h"
#include "results/cutvalue.h"
#include "results/gridcopy.h"
#include "results/gridexport.h"
#include "results/gridsort.h"
#include "results/gridtools.h"
#include "results/resultcells.h"
#include "results/resultgridobject.h"
#include "results/ui/frmgridsaver.h"
#include "results/ui/frmgridsearch.h"
#include "results/ui/frmzoom.h"
#include "results/ui/gridcells.h"
#include "results/ui/virtualstringgrid.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>

namespace {
// Reads one cell for the copy, Quick Math and workbook code. A cell that cannot be read gives a
// null string instead of an exception, so one bad cell does not stop a whole copy.
QString gridCell(QTableView *grid, int column, int row)
{
    try {
        return GetGridCellText(grid, column, row, true);
    } catch (const std::exception &) {
        return QString();
    }
}

// The selection rectangle in grid coordinates (view rows and columns + 1).
TGridSelection selectionOf(QTableView *grid)
{
    // Grid coordinates run one ahead of the model's, because grid row 0 holds the header cells and
    // grid column 0 lies left of the model's first column. Model row 4, column 2 becomes top 5,
    // left 3. A grid without a selection model gives the untouched default rectangle.
    TGridSelection sel;
    if (!grid || !grid->selectionModel())
        return sel;
    const QItemSelection ranges = grid->selectionModel()->selection();
    if (ranges.isEmpty()) {
        // With nothing selected the current cell stands in for a selection, so the copy commands
        // still have one cell to work on.
        const QModelIndex current = grid->currentIndex();
        if (!current.isValid())
            return sel;
        sel.left = sel.right = current.column() + 1;
        sel.top = sel.bottom = current.row() + 1;
        return sel;
    }
    // Start values that a real range replaces at once; the loop then grows the box around all
    // ranges. Model rows 0 to 1 and 5 to 6 picked apart give top 1 and bottom 7, so the rows
    // between them count as selected too.
    sel.left = sel.top = INT_MAX;
    sel.right = sel.bottom = -1;
    for (const QItemSelectionRange &r : ranges) {
        sel.left = std::min(sel.left, r.left() + 1);
        sel.right = std::max(sel.right, r.right() + 1);
        sel.top = std::min(sel.top, r.top() + 1);
        sel.bottom = std::max(sel.bottom, r.bottom() + 1);
    }
    return sel;
}

// The model's column count is also the number of its last column in grid coordinates, since those
// start at 1 for the model's first column. Without a model it is 0.
int lastColumnOf(QTableView *grid)
{
    return grid && grid->model() ? grid->model()->columnCount() : 0;
}

// Says so when the selection holds values the fetch cut (they were copied
// only in part).
void tellCutCells(QTableView *grid, const TGridSelection &sel)
{
    // Cut values are asked of a TVirtualGridModel; with another model the cast gives null and
    // nothing is said.
    auto *model = grid ? qobject_cast<TVirtualGridModel *>(grid->model()) : nullptr;
    if (!model || sel.IsEmpty())
        return;
    const QString text = model->CutCellsText(sel.left, sel.top, sel.right, sel.bottom);
    if (!text.isEmpty())
        ShowInfo(QStringLiteral("Only the part that was fetched was copied.\n") + text);
}

// False means that nothing was copied and the user has been told already, so the callers skip
// their note about cut cells.
bool putOnClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        ShowError(QStringLiteral("Unable to place the data on the clipboard."));
        return false;
    }
    clipboard->setText(text);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Widths and Quick Math

namespace {
// Fits each column to the texts of its first 100 rows (a header cell counts
// by its column name), with room for the header's marks: `apply` gets the
// column, its width in pixels and its length in characters.
template <typename Cell, typename Apply>
void fitColumns(int columns, int rows, Cell &&cell, Apply &&apply)
{
    const QFontMetrics metrics(QFont(GlobalResultsetFontName, GlobalResultsetFontSize));
    const int pad = TabrixConfiguration::Instance()->GetColumnHidingEnabled() ? 30 : 20;
    const int maxCell = TabrixConfiguration::Instance()->GetMaxCellSizeForGrid();
    // The header row counts towards the 100, so at most 99 data rows are read. A wider value
    // further down does not widen its column, but a long result costs no more than a short one.
    rows = std::min(100, rows);
    for (int c = 0; c < columns; ++c) {
        QStringList texts;
        for (int r = 0; r < rows; ++r) {
            // In a result grid the corner cell holds the statement text; counted here, a long
            // query would stretch column 0.
            if (c == 0 && r == 0)
                continue;
            const QString text = cell(c, r);
            texts << (r == 0 ? ColumnNameOfHeaderCell(text) : text);
        }
        const int length = FitColumnLength(texts, maxCell);
        // With a length of 12, an "a" that is 7 pixels wide and column hiding off, the width is 12
        // * 7 + 20 = 104 pixels.
        apply(c, metrics.horizontalAdvance(QString(length, QLatin1Char('a'))) + pad, length);
    }
}
} // namespace

void TResultArea::FitColumnWidths(TVirtualStringGrid *grid)
{
    if (!grid)
        return;
    fitColumns(grid->GridColumnCount(), grid->GridRowCount(), [grid](int c, int r) { return grid->GetCell(c, r); },
               [grid](int c, int width, int length) {
                   // The length in characters is kept on the header object beside the pixel width;
                   // a column without such an object just gets the width.
                   if (TResultGridObject *object = grid->GridModel()->HeaderObject(c))
                       object->displayLength = length;
                   grid->SetColumnWidth(c, width);
               });
}

// Does the same fit for a grid reached through two interfaces: the texts come from `cells` and the
// widths go to `widths`. Column numbers pass straight from one to the other, so both must stand
// for the same grid.
void TResultArea::FitCatalogGridColumns(const TGridCellAccess *cells, TGridSink *widths)
{
    if (!cells || !widths)
        return;
    fitColumns(cells->GridColumnCount(), cells->GridRowCount(),
               [cells](int c, int r) { return cells->GetGridCellText(c, r); },
               [widths](int c, int width, int) { widths->SetColumnWidth(c, width); });
}

void TResultArea::ShowQuickMath(QTableView *grid, const QPoint &globalPos)
{
    if (!grid || !TabrixConfiguration::Instance()->GetQuickMathEnabled())
        return;
    const TGridSelection sel = selectionOf(grid);
    // Quick Math needs exactly one column and at least two rows; other selections leave without a
    // word. Rows 3 to 7 of column 2 pass, as left equals right and 3 is below 7.
    if (sel.IsEmpty() || sel.left != sel.right || sel.top >= sel.bottom)
        return;
    QStringList values;
    for (int row = sel.top; row <= sel.bottom; ++row)
        values << gridCell(grid, sel.left, row);
    const auto math = ComputeQuickMath(values);
    // ComputeQuickMath may give no result, and the hint window is a global that may be null; in
    // both cases nothing pops up.
    if (!math || !frmUserHints)
        return;
    frmUserHints->SetHintText(QuickMathText(*math));
    frmUserHints->HighlightWord(QStringLiteral("Quick Math"), true, true, Qt::blue, 0);
    for (const char *word : {"Sum:", "Min:", "Max:", "Avg:"})
        frmUserHints->HighlightWord(QString::fromLatin1(word), true, false, Qt::black, 0);
    frmUserHints->move(globalPos.x() - 100, globalPos.y() - 200);
    frmUserHints->ShowFor(5500);
}

void TResultArea::Resizecolumnstofittext1Click()
{
    FitColumnWidths(GetActiveVirtualGrid());
}

// ---------------------------------------------------------------------------
// Copying

bool TResultArea::CopySelectionToClipboard(QTableView *grid)
{
    const TGridSelection sel = selectionOf(grid);
    if (!grid || sel.IsEmpty())
        return false;
    SetBusyCursor(true);
    // The difference is one less than the number of rows, so the status note starts at 502
    // selected rows: 502 - 1 = 501.
    const bool status = sel.bottom - sel.top > 500;
    if (status)
        m_host->ShowStatusMessage(QStringLiteral("Copying data to clipboard. Please wait..."));
    const QString text =
        BuildTabSeparatedCopy([grid](int c, int r) { return gridCell(grid, c, r); }, sel, lastColumnOf(grid));
    const bool ok = putOnClipboard(text);
    if (status)
        m_host->ShowStatusMessage(QString());
    SetBusyCursor(false);
    if (ok)
        tellCutCells(grid, sel);
    return ok;
}

// Copies the selection with literal marks: each column gets the prefix and suffix that the
// connection lists for its SQL type, and the type is read from the column's header cell. Returns
// true once the text is on the clipboard.
bool TResultArea::CopySelectionAsCsv(QTableView *grid)
{
    const TGridSelection sel = selectionOf(grid);
    if (!grid || sel.IsEmpty())
        return false;
    QList<TLiteralQuotes> quotes;
    TDirectDB *db = m_host->Connection();
    for (int c = sel.left; c <= sel.right; ++c) {
        // One entry is added for each selected column, known type or not, so that entry 0 belongs
        // to sel.left, entry 1 to the next column and so on. Without a live connection or a
        // matching type the marks keep their defaults.
        TLiteralQuotes q;
        if (db && db->connected) {
            QString header;
            try {
                header = GetGridCellText(grid, c, 0);
            } catch (const std::exception &) {
            }
            if (const TSQLTypeInfo *type = db->FindType(qint16(SqlTypeOfHeaderCell(header)), QStringLiteral("Invalid value"))) {
                q.prefix = type->literalPrefix;
                q.suffix = type->literalSuffix;
            }
        }
        quotes << q;
    }
    // gridCell gives text alone, so a second callback tells which cells are NULL.
    const bool ok = putOnClipboard(BuildLiteralCopy([grid](int c, int r) { return gridCell(grid, c, r); }, sel, quotes,
                                                    [grid](int c, int r) { return IsGridCellNull(grid, c, r); }));
    if (ok)
        tellCutCells(grid, sel);
    return ok;
}

// A Tag above 0 marks a result page, as TResultDisplay::AddResultTab numbers them from 1. On other
// pages the messages text copies its own selection. A result page without a table view copies
// nothing.
void TResultArea::CopyActiveResult()
{
    QWidget *page = m_host->ResultPages()->currentWidget();
    if (page && page->property("Tag").toInt() > 0) {
        if (auto *grid = page->findChild<QTableView *>())
            CopySelectionToClipboard(grid);
    } else if (m_host->MessagesText()) {
        m_host->MessagesText()->copy();
    }
}

void TResultArea::CopyActiveResultAsCsv()
{
    QWidget *page = m_host->ResultPages()->currentWidget();
    if (page && page->property("Tag").toInt() > 0) {
        if (auto *grid = page->findChild<QTableView *>())
            CopySelectionAsCsv(grid);
    } else if (m_host->MessagesText()) {
        m_host->MessagesText()->copy();
    }
}

// Replaces the selection with the whole row of the current cell. It returns false and leaves the
// selection as it was when there is no current cell or the display mode is not 0. clearSelection()
// keeps the current cell, so the row can still be read from it afterwards.
bool TResultArea::SelectEntireRow()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid || !grid->currentIndex().isValid() || m_host->ResultDisplayMode() != 0)
        return false;
    grid->clearSelection();
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(grid->currentIndex().row(), 0),
                       grid->model()->index(grid->currentIndex().row(), grid->model()->columnCount() - 1)),
        QItemSelectionModel::Select);
    return true;
}

// The column twin of SelectEntireRow. The selection runs from model row 0, which is grid row 1, to
// the last row, so the header cell is not in it.
bool TResultArea::SelectEntireColumn()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid || !grid->currentIndex().isValid() || m_host->ResultDisplayMode() != 0)
        return false;
    grid->clearSelection();
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(0, grid->currentIndex().column()),
                       grid->model()->index(grid->model()->rowCount() - 1, grid->currentIndex().column())),
        QItemSelectionModel::Select);
    return true;
}

void TResultArea::Copytoclipboard3Click()
{
    CopyActiveResult();
}

// The copy waits for the selection to succeed; otherwise an older selection would be copied in
// place of the row.
void TResultArea::Copyentirerow1Click()
{
    if (SelectEntireRow())
        CopyActiveResult();
}

void TResultArea::Copyentirecolumn1Click()
{
    if (SelectEntireColumn())
        CopyActiveResult();
}

void TResultArea::Copyentiregrid1Click()
{
    if (TVirtualStringGrid *grid = GetActiveVirtualGrid()) {
        grid->selectAll();
        CopyActiveResult();
    }
}

void TResultArea::Copycommaseparatedvalues1Click()
{
    CopyActiveResultAsCsv();
}

// ---------------------------------------------------------------------------
// Search, Excel, export and column save

void TResultArea::SearchResultGrid()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    // In mode 2 the records show in a form and AddResultTab leaves the grid hidden, so there are
    // no visible cells to search.
    if (!grid || m_host->ResultDisplayMode() == 2)
        return;
    TfrmGridSearch::Instance()->ShowForGrid(grid);
}

void TResultArea::OpeninMSExcel1Click()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid)
        return;
    // A private folder per workbook, so no other user can read or swap the file.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tabrix-xlsx-XXXXXX"));
    // Another program reads the workbook after this method has returned. With automatic removal
    // on, the folder would be deleted as soon as `folder` goes out of scope.
    folder.setAutoRemove(false);
    if (!folder.isValid()) {
        ShowError(QStringLiteral("Unable to create a folder for the workbook: ") + folder.errorString());
        return;
    }
    const QString path = folder.filePath(QStringLiteral("Data.xlsx"));
    DebugLog(QStringLiteral("Data is ready for MS Excel"));
    QString error;
    SetBusyCursor(true);
    // The corner cell holds the statement text, so the sheet gets "Row #" there instead. NULLs and
    // column types are passed beside the texts, which alone do not carry them.
    const bool ok = WriteXlsxFile(
        path, [grid](int c, int r) { return r == 0 && c == 0 ? QStringLiteral("Row #") : gridCell(grid, c, r); },
        grid->GridRowCount(), grid->GridColumnCount(), &error,
        [grid](int c, int r) { return grid->GridModel()->IsNull(c, r); }, grid->ColumnSqlTypes());
    SetBusyCursor(false);
    if (!ok) {
        ShowError(error);
        return;
    }
    // The hook says itself when nothing opens the workbook.
    if (openFileHook(path))
        DebugLog(QStringLiteral("Data transfer complete"));
}

void TResultArea::SaveEntireColumn1Click()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid || !grid->currentIndex().isValid())
        return;
    TfrmSaveEntireColumn dialog(m_host->Window()->window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The view's column is counted from 0 and the grid's data columns from 1, hence the + 1.
    SaveColumnToFiles(grid, grid->currentIndex().column() + 1, dialog.Folder(), dialog.Extension(), dialog.Prefix(),
                      dialog.UseKeys());
}

// Saves the values of one grid column through SaveColumnToFolder and returns its count of what was
// written. Columns outside 1 to GridColumnCount() - 1 give 0 without a message.
int TResultArea::SaveColumnToFiles(TVirtualStringGrid *grid, int column, const QString &folder, const QString &extension,
                                const QString &prefix, bool useKeys)
{
    if (!grid || column < 1 || column >= grid->GridColumnCount())
        return 0;
    m_host->ShowStatusMessage(QStringLiteral("Saving data to files"));
    QList<int> keyColumns;
    if (useKeys) {
        if (TDBTable *table = FindQueryTable(grid->GetCell(0, 0))) {
            // The table's details are not loaded while the connection is busy; the key test below
            // then works with what the table already holds.
            if (!m_host->Connection() || !m_host->Connection()->IsBusy())
                table->LoadDetails(m_host->Plugin(), false);
            // Key columns are gathered from left to right, nine at most. If none is found,
            // request.keyValues stays unset.
            for (int c = 1; c < grid->GridColumnCount() && keyColumns.size() < 9; ++c)
                if (table->IsPrimaryKeyColumn(ColumnNameOfHeaderCell(grid->GetCell(c, 0)), false))
                    keyColumns << c;
        }
    }
    TColumnSaveRequest request;
    request.folder = folder;
    request.prefix = prefix;
    request.extension = extension;
    request.sqlType = SqlTypeOfHeaderCell(grid->GetCell(column, 0));
    request.rowCount = grid->GridRowCount();
    // These callbacks read the grid through a plain pointer, so it has to stay alive until
    // SaveColumnToFolder returns.
    request.value = [grid, column](int row) { return grid->GetCell(column, row); };
    request.isNull = [grid, column](int row) { return grid->GridModel()->IsNull(column, row); };
    request.isCut = [grid, column](int row) { return grid->GridModel()->IsCut(column, row); };
    if (!keyColumns.isEmpty())
        request.keyValues = [grid, keyColumns](int row) {
            QStringList values;
            for (int c : keyColumns)
                values << grid->GetCell(c, row).trimmed();
            return values;
        };
    // The folder was picked, the names are made here: the user is asked once
    // before files already there are replaced.
    request.replaceExisting = [folder](const QStringList &names) {
        // The question lists ten names at most: with 13 files it shows ten of them and "... and 3
        // more".
        QStringList shown = names.mid(0, 10);
        if (names.size() > 10)
            shown << QStringLiteral("... and %1 more").arg(names.size() - 10);
        // arg() with two texts fills %2 and %3 in one pass, so a folder name that contains "%3" is
        // not itself replaced by the file list.
        return AskYesNo(QStringLiteral("%1 of the files to save already exist in %2:\n%3\nDo you want to replace them?")
                            .arg(names.size())
                            .arg(folder, shown.join(QLatin1Char('\n'))));
    };
    SetBusyCursor(true);
    const TColumnSaveResult result = SaveColumnToFolder(request);
    SetBusyCursor(false);
    m_host->ShowStatusMessage(QString());
    // Declining is the user's own choice, so it is told as information and not as an error.
    if (result.declined) {
        ShowInfo(result.error);
    } else if (!result.error.isEmpty()) {
        QStringList rows;
        for (int row : result.failedRows)
            rows << QString::number(row);
        ShowError(result.error
                  + (rows.isEmpty() ? QString() : QStringLiteral("\r\nRows not saved: ") + rows.join(QStringLiteral(", "))));
    }
    // Stands apart from the error branches, because values cut by the fetch are worth telling even
    // when all files were written.
    if (!result.cutRows.isEmpty())
        ShowInfo(result.CutText(request.sqlType));
    return result.written;
}

// ---------------------------------------------------------------------------
// Zoom

void TResultArea::Zoom2Click()
{
    TVirtualStringGrid *grid = GetActiveVirtualGrid();
    if (!grid || !grid->currentIndex().isValid())
        return;
    const int column = grid->currentIndex().column() + 1;
    const int row = grid->currentIndex().row() + 1;
    ShowZoomWindow(grid->GetCell(column, row), SqlTypeOfHeaderCell(grid->GetCell(column, 0)),
                   grid->GridModel()->IsCut(column, row));
}

// Opens a window that stays up after this method returns. It lives on the heap and deletes itself
// on closing, so callers get no pointer to keep. It is placed before show(), while the focus is
// still on the cell.
void TResultArea::ShowZoomWindow(const QString &value, int sqlType, bool cut)
{
    auto *zoom = new TfrmZoom(m_host->Window()->window());
    zoom->setAttribute(Qt::WA_DeleteOnClose);
    zoom->opener = openFileHook;
    zoom->ShowText(value, sqlType, cut);
    PlaceNearFocus(zoom); // beside the cell it shows, whole on the screen
    zoom->show();
}

