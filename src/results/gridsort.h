#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

// Sorting the data rows of a grid by one column. One routine serves every
// kind of grid through TGridCellAccess; numbers compare exactly (ODBC hands
// them over as locale-free text, "." before the fraction) and the sort is
// stable, so rows that compare equal keep their order.

// One data row while a sort runs.
struct GridDataHolder {
    QStringList cells;  // every column of the row, row-number column included
    int sortColumn = -1;
};

// The cells of a grid in grid coordinates: row 0 is the header row.
class TGridCellAccess
{
public:
    virtual ~TGridCellAccess() = default;
    virtual int GridRowCount() const = 0;
    virtual int GridColumnCount() const = 0;
    virtual QString GetGridCellText(int column, int row) const = 0;
    virtual void SetGridCellText(int column, int row, const QString &text) = 0;
    // Whether a cell holds NULL (not the empty text); grids that cannot tell
    // answer false.
    virtual bool IsGridCellNull(int column, int row) const
    {
        Q_UNUSED(column);
        Q_UNUSED(row);
        return false;
    }
    virtual void SetGridCellNull(int column, int row, bool isNull)
    {
        Q_UNUSED(column);
        Q_UNUSED(row);
        Q_UNUSED(isNull);
    }
};

// Sorts rows 1 .. the last row holding any text by `column`; trailing empty
// rows stay where they are. Empty cells sort last in both directions.
void SortGridRows(TGridCellAccess &grid, int column, bool numeric, bool ascending);

// Below zero when `a` sorts before `b`, zero when they compare equal.
// Numeric: exact decimal comparison, a text that is no number counts as 0.
// Text: the user locale's case-sensitive comparison.
int CompareSortTexts(const QString &a, const QString &b, bool numeric, bool ascending);

// Exact comparison of two numbers written as decimal text ("-12.50",
// "1.5E+10", "000123"); a text that is no number counts as 0.
int CompareNumericTexts(QStringView a, QStringView b);

// A decimal number read exactly: value = sign * 0.d1d2d3... * 10^exponent,
// with the significant digits kept as text, so no precision is lost however
// long the number is. Zero and a text that is no number have sign 0.
struct TDecimalKey {
    bool number = false; // the text is a number (zero included)
    int sign = 0;        // -1, 0 or 1
    QString digits;      // significant digits, no leading or trailing zeros
    qint64 exponent = 0;
};
// Reads a number: characters at or below the blank around it are ignored,
// then an optional sign, digits with at most one decimal point and at least
// one digit, and optionally an exponent ("e" or "E", a sign, digits). The
// point is "."; `separator` is accepted as well (a locale's decimal separator).
TDecimalKey DecimalKeyOfText(QStringView text, QChar separator = u'.');
// <0, 0, >0 as a is below, equal to or above b.
int CompareDecimalKeys(const TDecimalKey &a, const TDecimalKey &b);

// The text is empty once characters at or below the blank are removed from
// both ends.
bool IsBlankSortText(QStringView text);
