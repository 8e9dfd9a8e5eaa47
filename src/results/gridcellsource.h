#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The cells a grid printer reads: row 0 is the header row (column names),
// rows 1 .. are the records; column 0 holds the record numbers of a result
// grid. Result grids, the catalog grid and lists turned into grids each
// give the printer one of these.
class IGridCellSource
{
public:
    virtual ~IGridCellSource() = default;
    virtual int ColumnCount() const = 0;
    virtual int RowCount() const = 0;
    virtual QString CellText(int column, int row) = 0;
    // The column's width on screen and the screen's pixels per inch.
    virtual int ColumnWidthPixels(int column) const = 0;
    virtual int PixelsPerInch() const { return 96; }
};

// A grid of texts held in memory.
class TStringTableSource : public IGridCellSource
{
public:
    TStringTableSource(int columns, int rows);

    void SetCell(int column, int row, const QString &text);
    void SetColumnWidth(int column, int pixels);
    void SetPixelsPerInch(int ppi) { m_ppi = ppi; }

    int ColumnCount() const override { return m_columns; }
    int RowCount() const override { return m_rows; }
    QString CellText(int column, int row) override;
    int ColumnWidthPixels(int column) const override;
    int PixelsPerInch() const override { return m_ppi; }

private:
    int m_columns;
    int m_rows;
    int m_ppi = 96;
    QList<QString> m_cells;
    QList<int> m_widths;
};
