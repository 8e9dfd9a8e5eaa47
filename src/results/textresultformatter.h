#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// One result column while a result set is written as text.
struct FieldHolder {
    int rightAlign = 0; // 1: values are right-aligned
    int width = 0;      // characters
    int sqlType = 0;    // ODBC SQL type code
    QString name;
    // False when the driver described the column without a size: its values
    // are then written whole instead of being cut to a width that says
    // nothing about them.
    bool cutValues = true;
};

// Where a value stands in a line of text.
struct TTextSpan {
    int start = 0;
    int length = 0;
    friend bool operator==(const TTextSpan &, const TTextSpan &) = default;
};

// Lays a result set out as fixed-width text: a line of column names, a line
// of dashes and one line per row. Every column is followed by one blank, so
// every line ends with a blank.
class TTextResultFormatter
{
public:
    // Longest value written per cell, and the widest column.
    static constexpr int MaxValueLength = 4096;

    explicit TTextResultFormatter(bool rightAlignNumbers);

    // Width: the display size, +2 for a numeric type, doubled for binary and
    // variable binary, at most 4096, at least the name's length, at least 4.
    void AddColumn(const QString &name, int sqlType, qint64 displaySize);
    const QList<FieldHolder> &Columns() const { return m_columns; }

    QString HeaderLine() const;
    QString DashLine() const;
    // Right-aligned values get blanks in front (a longer value stays whole
    // and pushes the following columns right); the others get blanks after
    // them and are cut to the width, except in a column described without a
    // size. Missing values count as empty.
    QString RowLine(const QStringList &values) const;
    // The same, and where in the line the values that `nulls` marks stand
    // (as much of each as the line shows), so that a display can draw NULL
    // apart from a text that reads the same.
    QString RowLine(const QStringList &values, const QList<bool> &nulls, QList<TTextSpan> *nullSpans) const;

    // Integer, decimal, numeric, small integer, real, float, tiny integer,
    // big integer and double.
    static bool IsNumericType(int sqlType);
    static int ColumnWidth(int sqlType, qint64 displaySize, int nameLength);
    // The text followed by `width` fill characters, cut to `width` characters.
    static QString PadToWidth(const QString &text, int width, QChar fill);

private:
    bool m_rightAlignNumbers;
    QList<FieldHolder> m_columns;
};
