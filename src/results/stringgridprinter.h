#pragma once
#include "results/gridcellsource.h"
#include "results/pagecanvas.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <functional>

// Prints a grid in one of three layouts. One object per print job: made,
// Print once, dropped. All lengths are thousandths of an inch.
class TStringGridPrinter
{
public:
    enum Format { Tabular = 1, OneRecordPerPage = 2, BestFit = 3 };
    enum class Outcome { Printed, NothingToPrint, Cancelled, Failed };
    // Told the record count and the records printed so far; false stops the job.
    using Progress = std::function<bool(int total, int done)>;

    // Print widths: each column's screen width, cut to `maxColumnWidth`.
    TStringGridPrinter(IGridCellSource &grid, int maxColumnWidth);

    // True, with a line in the debug log, when the grid has no rows or no
    // columns: nothing is printed then.
    static bool LogIfEmpty(const IGridCellSource &grid);
    static int PixelsToThousandths(int pixels, int pixelsPerInch);

    Outcome Print(IPageCanvas &canvas, const QString &fontName, int fontSize, bool alternateColor,
                  const QString &title, const QString &sqlText, int format, const Progress &progress = {});

    // The rows below the header that hold any text (trailing empty rows are
    // left out); 1 when none does.
    int CountRecords();
    int ColumnPrintWidth(int column) const { return m_widths.value(column); }

    static constexpr int Margin = 500;

private:
    QString GetCellText(int column, int row) { return m_grid.CellText(column, row); }
    int GetRowHeight(int row);
    void DrawFilledText(int left, int top, int right, int bottom, const QString &text, quint32 color);
    void DrawHeaderCell(int left, int top, int right, int bottom, const QString &text);
    void PrintHeading();
    void PrintTabular();
    // Narrows the columns so that all of them fit across the printable width
    // when they do at their least width (two thirds of their own, never below
    // the heading's width): a column then wraps its texts a little more
    // instead of going to a page of its own. Grids wider than that keep their
    // widths and print in column bands.
    void FitColumnsToPage(int printable);
    int PrintTabularPage(int firstColumn, int firstRecord, int onlyUpTo, int *lastColumn);
    void PrintBestFit();
    void PrintOneRecordPerPage();
    void DrawPageNumber(int n);
    void DrawBandPageNumber();
    void NotifyProgress(int total, int done, int step);
    bool NewPage();
    bool Stopped() const { return m_cancelled || !m_canvas->IsOk(); }
    TPrintFont ChosenFont(int extraPoints = 0, bool bold = false, bool underline = false) const;
    int Right() const { return m_pageWidth - m_rightMargin; }
    int Bottom() const { return m_pageHeight - m_bottomMargin; }

    IGridCellSource &m_grid;
    IPageCanvas *m_canvas = nullptr;
    QList<int> m_widths;
    int m_topMargin = Margin;
    int m_bottomMargin = Margin;
    int m_leftMargin = Margin;
    int m_rightMargin = Margin;
    int m_columnBand = 1;
    int m_rowBand = 1;
    int m_pageHeight = 0;
    int m_pageWidth = 0;
    int m_recordCount = 0;
    int m_maxColumnWidth;
    int m_contentTop = Margin;
    QString m_sqlText;
    QString m_title;
    QString m_fontName;
    int m_fontSize = 8;
    bool m_alternate = true;
    Progress m_progress;
    bool m_cancelled = false;
    QHash<int, int> m_rowHeights; // of the current row band
};

// The maximum column width typed in inches: a positive decimal number in
// the user's locale ("." accepted as well). False for anything else.
bool ParseMaxColumnWidth(const QString &text, double *inches, const QLocale &locale = QLocale());
// Inches to thousandths, fractions dropped (kept within a sane range).
int InchesToThousandths(double inches);
