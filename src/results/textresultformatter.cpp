/*
 * Turns a result set into fixed-width text lines. AddColumn settles each column's width and
 * alignment once, and HeaderLine, DashLine and RowLine then walk the same column list, so columns
 * must be added before any line is asked for. No row data is kept: the caller passes one row's
 * values at a time.
 */
#include "results/textresultformatter.h"

#include "app/datetimeutil.h"

#include <algorithm>

TTextResultFormatter::TTextResultFormatter(bool rightAlignNumbers)
    : m_rightAlignNumbers(rightAlignNumbers)
{
}

bool TTextResultFormatter::IsNumericType(int sqlType)
{
    switch (sqlType) {
    case 4:  // integer
    case 3:  // decimal
    case 2:  // numeric
    case 5:  // small integer
    case 7:  // real
    case 6:  // float
    case -6: // tiny integer
    case -5: // big integer
    case 8:  // double
        return true;
    default:
        return false;
    }
}

int TTextResultFormatter::ColumnWidth(int sqlType, qint64 displaySize, int nameLength)
{
    // A negative size counts as 0. The 4096 cap comes before the name's length, so a longer name
    // still widens the column. A decimal of size 10 named "id" gets 12; a binary of size 3000 goes
    // to 6000, then 4096.
    qint64 width = std::max<qint64>(displaySize, 0);
    if (IsNumericType(sqlType))
        width += 2;
    if (sqlType == -2 || sqlType == -3)
        width *= 2;
    width = std::min<qint64>(width, MaxValueLength);
    width = std::max<qint64>(width, nameLength);
    width = std::max<qint64>(width, 4);
    return int(width);
}

QString TTextResultFormatter::PadToWidth(const QString &text, int width, QChar fill)
{
    // left() returns the whole text for a negative width, hence the early exit.
    if (width <= 0)
        return QString();
    return (text + QString(width, fill)).left(width);
}

void TTextResultFormatter::AddColumn(const QString &name, int sqlType, qint64 displaySize)
{
    FieldHolder field;
    field.rightAlign = m_rightAlignNumbers && IsNumericType(sqlType) ? 1 : 0;
    field.width = ColumnWidth(sqlType, displaySize, int(name.size()));
    field.sqlType = sqlType;
    field.name = name;
    // Without a size the width comes only from the name or the minimum of 4.
    field.cutValues = displaySize > 0;
    m_columns.append(field);
}

QString TTextResultFormatter::HeaderLine() const
{
    QString line;
    for (const FieldHolder &field : m_columns)
        line += PadToWidth(field.name, field.width, QLatin1Char(' ')) + QLatin1Char(' ');
    return line;
}

QString TTextResultFormatter::DashLine() const
{
    QString line;
    for (const FieldHolder &field : m_columns)
        line += QString(field.width, QLatin1Char('-')) + QLatin1Char(' ');
    return line;
}

QString TTextResultFormatter::RowLine(const QStringList &values) const
{
    return RowLine(values, {}, nullptr);
}

// Spans are appended to nullSpans, which is not cleared here.
QString TTextResultFormatter::RowLine(const QStringList &values, const QList<bool> &nulls,
                                      QList<TTextSpan> *nullSpans) const
{
    QString line;
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const FieldHolder &field = m_columns[i];
        const QString value = i < values.size() ? values[i] : QString();
        const qsizetype cellStart = line.size();
        if (field.rightAlign)
            line += PadLeftW(value, field.width, QLatin1Char(' '));
        else if (!field.cutValues && value.size() > field.width)
            line += value;
        else
            line += FitToWidthW(value, field.width, QLatin1Char(' '));
        if (nullSpans && i < nulls.size() && nulls[i]) {
            const qsizetype cell = line.size() - cellStart;
            // A cut value shows fewer characters than it has. Right-aligned "NULL" in a cell 6
            // wide starting at 10 gives start 12, length 4.
            const qsizetype shown = std::min(value.size(), cell);
            // Right-aligned values end at the cell's end, the others start at its start.
            const qsizetype start = field.rightAlign ? line.size() - shown : cellStart;
            if (shown > 0)
                nullSpans->append(TTextSpan{int(start), int(shown)});
        }
        line += QLatin1Char(' ');
    }
    return line;
}
