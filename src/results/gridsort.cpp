/*
 * Sorts the data rows of a grid by one column and compares numbers written as decimal text without
 * rounding them. SortGridRows copies the rows out, builds one key per row, sorts row indices by
 * those keys and writes the cell texts back by position. Numeric cells pass through
 * DecimalKeyOfText, whose sign, digits and exponent CompareDecimalKeys can order directly.
 * CompareSortTexts builds its keys and compares them with the same helpers, so its answers agree
 * with the sorted order.
 */
#include "results/gridsort.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// One row's sort key, computed once per row.
struct RowKey {
    // While this is true, number and text stay unset and CompareKeys decides from the flag alone.
    bool blank = true;
    TDecimalKey number;
    QString text;
};

RowKey MakeKey(const QString &text, bool numeric)
{
    RowKey key;
    key.blank = IsBlankSortText(text);
    if (key.blank)
        return key;
    if (numeric)
        key.number = DecimalKeyOfText(text);
    else
        key.text = text;
    return key;
}

int CompareKeys(const RowKey &a, const RowKey &b, bool numeric, bool ascending)
{
    // Blanks are settled before the direction is applied below, which keeps them last in a
    // descending sort too.
    if (a.blank)
        return b.blank ? 0 : 1;
    if (b.blank)
        return -1;
    int c = numeric ? CompareDecimalKeys(a.number, b.number) : QString::localeAwareCompare(a.text, b.text);
    // Reduced to -1, 0 or 1, so the negation for descending order cannot overflow.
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

// Example: "-012.50" gives sign -1, digits "125" and exponent 2, that is -0.125 * 10^2. Each
// return before key.number is set hands back the default key, which compares as zero.
TDecimalKey DecimalKeyOfText(QStringView text, QChar separator)
{
    TDecimalKey key;
    qsizetype i = 0;
    qsizetype end = text.size();
    while (i < end && text[i].unicode() <= ' ')
        ++i;
    while (end > i && text[end - 1].unicode() <= ' ')
        --end;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Leading zeros are skipped as they come; the digits are copied once.
    const qsizetype digitsStart = i;
    qsizetype pointAt = -1;  // index in the text of the decimal point
    qsizetype firstNonZero = -1, lastNonZero = -1;
    qsizetype digitCount = 0;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            ++digitCount;
            if (c != u'0') {
                if (firstNonZero < 0)
                    firstNonZero = i;
                lastNonZero = i;
            }
        } else if ((c == u'.' || c == separator) && pointAt < 0) {
            // A second point falls through to the break and then counts as a trailing character,
            // so "1.2.3" is no number.
            pointAt = i;
        } else {
            break;
        }
    }
    if (digitCount == 0)
        return key;  // no number: counts as 0
    const qsizetype mantissaEnd = i;
    qint64 exponent10 = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool expNegative = false;
        if (j < end && (text[j] == u'+' || text[j] == u'-')) {
            expNegative = text[j] == u'-';
            ++j;
        }
        const qsizetype expStart = j;
        qint64 value = 0;
        // Once value reaches 1000000000 further digits are passed over but not added, so it stays
        // below 10^10 and cannot overflow. The loop must still run past them, or the check for
        // trailing characters would reject the text.
        for (; j < end && text[j] >= u'0' && text[j] <= u'9'; ++j)
            if (value < 1000000000)
                value = value * 10 + (text[j].unicode() - '0');
        if (j == expStart)
            return key;  // an exponent marker without digits: no number
        exponent10 = expNegative ? -value : value;
        i = j;
    }
    if (i != end)
        return key;  // trailing characters: no number
    // Set before the return for zero, since sign 0 alone does not tell a zero from a text that is
    // no number.
    key.number = true;
    // The sign stays 0 even after a minus, so "-0" and "0.00" compare equal.
    if (firstNonZero < 0)
        return key;  // zero
    // Without a written point, it stands right after the last digit.
    if (pointAt < 0)
        pointAt = mantissaEnd;
    // Digits before the point, counted from the first significant one.
    const qsizetype pointPos = qsizetype(std::count_if(text.begin() + digitsStart, text.begin() + pointAt,
                                                       [](QChar c) { return c >= u'0' && c <= u'9'; }));
    // Zeros ahead of the first significant digit; subtracting them makes the exponent fit
    // 0.d1d2d3. Example: "0.0012" has pointPos 1 and lead 3, so the exponent is -2 and the value
    // 0.12 * 10^-2.
    const qsizetype lead = qsizetype(std::count_if(text.begin() + digitsStart, text.begin() + firstNonZero,
                                                   [](QChar c) { return c >= u'0' && c <= u'9'; }));
    key.digits.reserve(lastNonZero - firstNonZero + 1);
    for (qsizetype k = firstNonZero; k <= lastNonZero; ++k)
        if (text[k] >= u'0' && text[k] <= u'9')
            key.digits.append(text[k]);
    key.sign = negative ? -1 : 1;
    key.exponent = pointPos - lead + exponent10;
    return key;
}

int CompareDecimalKeys(const TDecimalKey &a, const TDecimalKey &b)
{
    if (a.sign != b.sign)
        return a.sign < b.sign ? -1 : 1;
    if (a.sign == 0)
        return 0;
    int magnitude;
    // The first digit is never zero, so the larger exponent means the larger magnitude whatever
    // the digits are.
    if (a.exponent != b.exponent)
        magnitude = a.exponent < b.exponent ? -1 : 1;
    else {
        const int c = QString::compare(a.digits, b.digits);  // digits only: ordinal order is numeric order
        magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return a.sign > 0 ? magnitude : -magnitude;
}

int CompareNumericTexts(QStringView a, QStringView b)
{
    return CompareDecimalKeys(DecimalKeyOfText(a), DecimalKeyOfText(b));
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
    // Walks up from the bottom and stops at the first row with text; row 0 is never examined.
    for (int row = rows - 1; row >= 1 && extent == 0; --row)
        for (int col = 0; col < columns; ++col)
            if (!IsBlankSortText(grid.GetGridCellText(col, row))) {
                extent = row + 1;
                break;
            }
    // An extent of 2 is the header and one data row, which leaves nothing to reorder.
    if (extent <= 2)
        return;

    std::vector<GridDataHolder> holders;
    std::vector<RowKey> keys;
    holders.reserve(size_t(extent - 1));
    keys.reserve(size_t(extent - 1));
    // Every row is copied before any is written, because writing back overwrites rows that are
    // still needed as sources.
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
    // Holder 0 is grid row 1, so an order of 2, 0, 1 puts the texts of grid row 3 into row 1.
    for (size_t i = 0; i < order.size(); ++i) {
        const GridDataHolder &holder = holders[size_t(order[i])];
        for (int col = 0; col < columns; ++col)
            grid.SetGridCellText(col, int(i) + 1, holder.cells.at(col));
    }
}
