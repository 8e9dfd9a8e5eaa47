#include "results/gridsort.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// A decimal number as sign, significant digits and the power of ten of the
// first digit: value = sign * 0.d1d2d3... * 10^exponent. Zero has no digits.
struct DecimalKey {
    int sign = 0;           // -1, 0 or 1
    QString digits;         // no leading or trailing zeros
    qint64 exponent = 0;
};

DecimalKey ParseDecimal(QStringView text)
{
    DecimalKey key;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].unicode() <= ' ')
        ++i;
    qsizetype end = n;
    while (end > i && text[end - 1].unicode() <= ' ')
        --end;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    QString digits;
    qint64 pointPos = -1;  // digits before the decimal point
    bool anyDigit = false;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits.append(c);
            anyDigit = true;
        } else if (c == u'.' && pointPos < 0) {
            pointPos = digits.size();
        } else {
            break;
        }
    }
    if (!anyDigit)
        return DecimalKey();  // no number: counts as 0
    qint64 exponent10 = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool expNegative = false;
        if (j < end && (text[j] == u'+' || text[j] == u'-')) {
            expNegative = text[j] == u'-';
            ++j;
        }
        qint64 value = 0;
        bool expDigits = false;
        for (; j < end && text[j] >= u'0' && text[j] <= u'9'; ++j) {
            expDigits = true;
            if (value < 1000000000)
                value = value * 10 + (text[j].unicode() - '0');
        }
        if (expDigits) {
            exponent10 = expNegative ? -value : value;
            i = j;
        }
    }
    if (i != end)
        return DecimalKey();  // trailing characters: no number
    if (pointPos < 0)
        pointPos = digits.size();
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == u'0')
        ++lead;
    if (lead == digits.size())
        return DecimalKey();  // zero
    qsizetype trail = digits.size();
    while (trail > lead && digits[trail - 1] == u'0')
        --trail;
    key.sign = negative ? -1 : 1;
    key.digits = digits.mid(lead, trail - lead);
    key.exponent = pointPos - lead + exponent10;
    return key;
}

int CompareMagnitude(const DecimalKey &a, const DecimalKey &b)
{
    if (a.exponent != b.exponent)
        return a.exponent < b.exponent ? -1 : 1;
    const int c = QString::compare(a.digits, b.digits);  // digits only: ordinal order is numeric order
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareDecimal(const DecimalKey &a, const DecimalKey &b)
{
    if (a.sign != b.sign)
        return a.sign < b.sign ? -1 : 1;
    if (a.sign == 0)
        return 0;
    const int magnitude = CompareMagnitude(a, b);
    return a.sign > 0 ? magnitude : -magnitude;
}

// One row's sort key, computed once per row.
struct RowKey {
    bool blank = true;
    DecimalKey number;
    QString text;
};

RowKey MakeKey(const QString &text, bool numeric)
{
    RowKey key;
    key.blank = IsBlankSortText(text);
    if (key.blank)
        return key;
    if (numeric)
        key.number = ParseDecimal(text);
    else
        key.text = text;
    return key;
}

int CompareKeys(const RowKey &a, const RowKey &b, bool numeric, bool ascending)
{
    if (a.blank)
        return b.blank ? 0 : 1;
    if (b.blank)
        return -1;
    int c = numeric ? CompareDecimal(a.number, b.number) : QString::localeAwareCompare(a.text, b.text);
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return ascending ? c : -c;
}

} // namespace

bool IsBlankSortText(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() > ' ')
            return false;
    return true;
}

int CompareNumericTexts(QStringView a, QStringView b)
{
    return CompareDecimal(ParseDecimal(a), ParseDecimal(b));
}

int CompareSortTexts(const QString &a, const QString &b, bool numeric, bool ascending)
{
    return CompareKeys(MakeKey(a, numeric), MakeKey(b, numeric), numeric, ascending);
}

void SortGridRows(TGridCellAccess &grid, int column, bool numeric, bool ascending)
{
    const int columns = grid.GridColumnCount();
    const int rows = grid.GridRowCount();
    if (column < 0 || column >= columns)
        return;
    // The extent: rows below the last one holding any text are left alone.
    int extent = 0;
    for (int row = rows - 1; row >= 1 && extent == 0; --row)
        for (int col = 0; col < columns; ++col)
            if (!IsBlankSortText(grid.GetGridCellText(col, row))) {
                extent = row + 1;
                break;
            }
    if (extent <= 2)
        return;

    std::vector<GridDataHolder> holders;
    std::vector<RowKey> keys;
    holders.reserve(size_t(extent - 1));
    keys.reserve(size_t(extent - 1));
    for (int row = 1; row < extent; ++row) {
        GridDataHolder holder;
        holder.sortColumn = column;
        holder.cells.reserve(columns);
        for (int col = 0; col < columns; ++col)
            holder.cells.append(grid.GetGridCellText(col, row));
        keys.push_back(MakeKey(holder.cells.at(column), numeric));
        holders.push_back(std::move(holder));
    }
    std::vector<int> order(holders.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int l, int r) {
        return CompareKeys(keys[size_t(l)], keys[size_t(r)], numeric, ascending) < 0;
    });
    for (size_t i = 0; i < order.size(); ++i) {
        const GridDataHolder &holder = holders[size_t(order[i])];
        for (int col = 0; col < columns; ++col)
            grid.SetGridCellText(col, int(i) + 1, holder.cells.at(col));
    }
}
