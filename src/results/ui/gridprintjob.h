#pragma once
#include "results/catalogreport.h"
#include "results/gridcellsource.h"
#include "results/stringgridprinter.h"

#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QTableView;
class QTreeWidget;
class QWidget;
class TVirtualStringGrid;

// A result grid as the grid printer reads it (hidden columns left out).
class TVirtualGridCellSource : public IGridCellSource
{
public:
    explicit TVirtualGridCellSource(TVirtualStringGrid *grid) : m_grid(grid) {}
    int ColumnCount() const override;
    int RowCount() const override;
    QString CellText(int column, int row) override;
    int ColumnWidthPixels(int column) const override;
    int PixelsPerInch() const override;

private:
    TVirtualStringGrid *m_grid;
};

// Any table view (the catalog grid): row 0 the column captions, column 0
// the row numbers ("Rec. #" above them).
class TTableViewCellSource : public IGridCellSource
{
public:
    explicit TTableViewCellSource(QTableView *view) : m_view(view) {}
    int ColumnCount() const override;
    int RowCount() const override;
    QString CellText(int column, int row) override;
    int ColumnWidthPixels(int column) const override;
    int PixelsPerInch() const override;

private:
    QTableView *m_view;
};

// A report-style list as a grid of two columns: the captions of the list's
// first two columns as the header (when it has more than one), then each
// item's caption and its other texts one per line.
std::unique_ptr<TStringTableSource> ListViewCellSource(QTreeWidget *list);

namespace GridPrinting {
// Told of progress of a long job; false stops it. When not given, a
// progress window ("Printing record N of M", Cancel stops) is shown.
using Progress = TStringGridPrinter::Progress;

// Prints on `printer` without asking: the document, progress, and an error
// box naming the target and the reason when the printer fails (a partial
// PDF is removed).
TStringGridPrinter::Outcome PrintOn(QPrinter &printer, QWidget *parent, IGridCellSource &grid, int maxColumnWidth,
                                    const QString &fontName, int fontSize, bool alternate, const QString &title,
                                    const QString &sqlText, int format, const Progress &progress = {});

// The grid print command: options dialog filled from the settings, the
// settings stored on OK, the print dialog when `askPrinter`, then printing.
void PrintGrid(QWidget *parent, IGridCellSource &grid, const QString &sqlText, bool askPrinter, QPrinter &printer);

// "Print ..." of a details list: print dialog, then the list as a table.
void PrintListView(QWidget *parent, QTreeWidget *list, const QString &title, QPrinter &printer);

// A document on `printer` without a print dialog (unless no printer is
// installed): `draw` lays it out on the canvas and returns false, with
// *error set, when it has to stop. Failures get an error box naming the
// target and the reason and leave no partial PDF. True when printed.
bool PrintDocument(QWidget *parent, QPrinter &printer,
                   const std::function<bool(IPageCanvas &canvas, QString *error)> &draw);
} // namespace GridPrinting
