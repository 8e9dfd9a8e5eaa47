#pragma once
#include <QList>
#include <QString>

// A grid of texts addressed by column and row, as the query builder's
// criteria, aggregation and group-by grids hold them. Cells outside the grid
// read as empty; writes outside it are ignored.
class TTextGrid
{
public:
    TTextGrid(int columns, int rows);

    int ColumnCount() const { return m_columns; }
    int RowCount() const { return m_rows; }
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString &text);
    // Adds one empty row at the bottom.
    void AddRow();
    // True when the cell's text is empty once blanks and control characters
    // around it are removed.
    bool IsEmptyCell(int column, int row) const;
    bool IsEmptyColumn(int column) const;

    static bool IsBlank(const QString &text);

private:
    int m_columns;
    int m_rows;
    QList<QString> m_cells; // row by row
};
