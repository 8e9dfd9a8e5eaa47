/*
 * Keeps a grid of texts in one flat list, row after row, and answers whether cells or columns are
 * blank. Cell and SetCell check the bounds, and the blank tests go through Cell, so a place
 * outside the grid counts as blank.
 */
#include "design/textgrid.h"

TTextGrid::TTextGrid(int columns, int rows)
    : m_columns(columns), m_rows(rows)
{
    m_cells.resize(qsizetype(columns) * rows);
}

QString TTextGrid::Cell(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        return QString();
    // With 3 columns, column 2 of row 1 is at 1 * 3 + 2 = 5.
    return m_cells.at(qsizetype(row) * m_columns + column);
}

void TTextGrid::SetCell(int column, int row, const QString &text)
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        return;
    m_cells[qsizetype(row) * m_columns + column] = text;
}

void TTextGrid::AddRow()
{
    ++m_rows;
    // Growing at the end moves no existing cell, because an index depends on the column count and
    // not on the row count.
    m_cells.resize(qsizetype(m_columns) * m_rows);
}

bool TTextGrid::IsBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace() && c.unicode() >= 0x20 && c.unicode() != 0x7f)
            return false;
    }
    return true;
}

bool TTextGrid::IsEmptyCell(int column, int row) const { return IsBlank(Cell(column, row)); }

bool TTextGrid::IsEmptyColumn(int column) const
{
    // A grid without rows reports its columns as empty.
    for (int row = 0; row < m_rows; ++row) {
        if (!IsEmptyCell(column, row))
            return false;
    }
    return true;
}
