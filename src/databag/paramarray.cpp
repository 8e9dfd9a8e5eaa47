/*
 * Gathers column values row by row into one growing buffer per column, then lays them out at a
 * fixed width and sends them to the driver as arrays of parameters. AddText and AddNull append one
 * offset and one length per row and track the widest value, which later sets the element size.
 * RunParamArray reads the same row number from every column, so all columns must hold the same
 * rows by then. A statement may itself insert several rows (MultiRowInsert), and RunParamArray
 * spreads the staged rows over those value lists and over the array elements.
 */
#include "databag/paramarray.h"
#include "dbaccess/directdb.h"
#include "dbaccess/preparedquery.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstring>

// Empties the staged rows but keeps the settings (binary, narrow, countDigits, sqlType), so the
// same column can be filled with the next group.
void TParamArrayColumn::Clear()
{
    text.clear();
    bytes.clear();
    start.clear();
    length.clear();
    widest = 0;
    sharedLength = -1;
    pointDigits = 0;
}

// The last row's offset is where the buffer ended before it was added, so cutting there removes
// exactly its value; for a NULL nothing is cut. widest and pointDigits are not lowered: they
// remain upper bounds, which may only make the elements wider than needed.
void TParamArrayColumn::DropLast()
{
    if (start.empty())
        return;
    if (InBytes())
        bytes.resize(size_t(start.back()));
    else
        text.resize(size_t(start.back()));
    start.pop_back();
    length.pop_back();
}

void TParamArrayColumn::AddText(const QString &value)
{
    if (narrow) {
        // UTF-8 straight into the buffer: ASCII byte by byte, the rest by
        // the encoder (at most three bytes per UTF-16 unit).
        const size_t at = bytes.size();
        start.push_back(qint64(at));
        const char16_t *from = reinterpret_cast<const char16_t *>(value.utf16());
        qsizetype ascii = 0;
        while (ascii < value.size() && from[ascii] < 0x80)
            ++ascii;
        // Room for the worst case, trimmed once the real length is known. "aé" has one ASCII unit
        // and one other: 1 + 3 = 4 bytes are reserved, 3 are written, and the buffer is cut back
        // to those 3.
        bytes.resize(at + size_t(ascii + (value.size() - ascii) * 3));
        char *to = bytes.data() + at;
        for (qsizetype i = 0; i < ascii; ++i)
            *to++ = char(from[i]);
        // Encodes everything from the first non-ASCII unit to the end, including any ASCII after
        // it.
        if (ascii < value.size())
            to = QStringEncoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless)
                     .appendToBuffer(to, QStringView(value).mid(ascii));
        const qint64 n = qint64(to - (bytes.data() + at));
        bytes.resize(at + size_t(n));
        length.push_back(SQLLEN(n));
        widest = std::max<qint64>(widest, n);
    } else {
        start.push_back(qint64(text.size()));
        const char16_t *from = reinterpret_cast<const char16_t *>(value.utf16());
        text.insert(text.end(), from, from + value.size());
        length.push_back(SQLLEN(value.size()));
        widest = std::max<qint64>(widest, value.size());
    }
    if (countDigits) {
        // Digits after the point: "12.345" has size 6 and its point at 2, giving 3. A value
        // without a point leaves the maximum as it is.
        const qsizetype point = value.indexOf(QLatin1Char('.'));
        if (point >= 0)
            pointDigits = std::max<SQLSMALLINT>(pointDigits, SQLSMALLINT(value.size() - point - 1));
    }
}

void TParamArrayColumn::AddNull()
{
    // A NULL adds no data but still records an offset, so start and length stay in step and
    // DropLast works on it too.
    start.push_back(qint64(InBytes() ? bytes.size() : text.size()));
    length.push_back(SQL_NULL_DATA);
}

QString TParamArrayColumn::TextAt(qint64 row) const
{
    const SQLLEN n = length[size_t(row)];
    // SQL_NULL_DATA is negative, so NULL and an empty text both end here; callers that must tell
    // them apart ask IsNull.
    if (n <= 0)
        return QStringLiteral(""); // empty, not null
    const qint64 at = start[size_t(row)];
    if (narrow)
        return QString::fromUtf8(bytes.data() + at, qsizetype(n));
    return QString(reinterpret_cast<const QChar *>(text.data() + at), qsizetype(n));
}

QString MultiRowInsert(const QString &sql, qint64 rows)
{
    QString text = sql;
    // "values(" has 7 characters, so + 6 lands on its bracket and keeps it. For 3 rows "insert
    // into t values(?, ?)" becomes "insert into t values(?, ?), (?, ?), (?, ?)". The statement
    // must contain "values(" in lower case and end with that list.
    const QString one = sql.mid(sql.lastIndexOf(QStringLiteral("values(")) + 6);
    for (qint64 i = 1; i < rows; ++i)
        text += QStringLiteral(", ") + one;
    return text;
}

qint64 RowsPerMultiRowInsert(qint64 wanted, int fieldCount)
{
    // With 10 columns 999 / 10 allows 99 rows. Above 999 columns the division gives 0, which is
    // raised to one row.
    return std::min<qint64>(wanted, std::max(1, 999 / std::max(1, fieldCount)));
}

bool RunParamArray(TPreparedQuery *query, TDirectDB *db, std::vector<TParamArrayColumn> &columns, qint64 base,
                   qint64 rows, qint64 elements)
{
    const int fieldCount = int(columns.size());
    for (int c = 0; c < fieldCount; ++c) {
        TParamArrayColumn &col = columns[size_t(c)];
        const qint64 element = col.ElementBytes();
        // The element size comes from the widest staged value, so each value fits along with its
        // terminator: widest 5 gives 6 bytes for narrow text and 12 for UTF-16.
        col.laid.resize(size_t(rows * elements * element));
        col.indicators.resize(size_t(rows * elements));
        for (qint64 slot = 0; slot < rows; ++slot)
            for (qint64 e = 0; e < elements; ++e) {
                // Staged rows run across the statement's value lists first, while the bound array
                // keeps one parameter's elements together. With rows = 2, elements = 3 and base =
                // 0, slot 0 takes staged rows 0, 2, 4 and slot 1 takes rows 1, 3, 5, stored at
                // positions 3, 4, 5.
                const size_t r = size_t(base + e * rows + slot);
                const size_t at = size_t(slot * elements + e);
                const SQLLEN length = col.length[r];
                char *to = col.laid.data() + qint64(at) * element;
                if (length == SQL_NULL_DATA) {
                    // Only the indicator marks a NULL; its element bytes are left unset.
                    col.indicators[at] = SQL_NULL_DATA;
                } else if (col.binary) {
                    if (length > 0)
                        memcpy(to, col.bytes.data() + col.start[r], size_t(length));
                    col.indicators[at] = length;
                } else if (col.narrow) {
                    if (length > 0)
                        memcpy(to, col.bytes.data() + col.start[r], size_t(length));
                    to[length] = 0;
                    col.indicators[at] = length;
                } else {
                    // Lengths of UTF-16 texts are staged in units, but the indicator counts bytes:
                    // 3 units give 6.
                    const size_t bytes = size_t(length) * sizeof(char16_t);
                    if (bytes > 0) // an empty text may have no buffer at all
                        memcpy(to, col.text.data() + col.start[r], bytes);
                    to[bytes] = 0;
                    to[bytes + 1] = 0;
                    col.indicators[at] = SQLLEN(bytes);
                }
            }
        // A column holding only NULLs or empty values has widest 0 and starts from size 1.
        SQLULEN size = SQLULEN(std::max<qint64>(col.widest, 1));
        SQLSMALLINT digits = 0;
        if (!col.binary)
            TPreparedQuery::ValueBindSize(col.sqlType, col.widest, col.pointDigits, db->driverOdbcVersion,
                                          db->FindType(col.sqlType, QStringLiteral("Invalid")), &size, &digits);
        // Parameter numbers start at 1 and run through all columns of a slot before the next: with
        // 3 columns, slot 1 and column 2 is parameter 6. The addresses point into laid and
        // indicators, so neither may be resized before ExecuteArray.
        for (qint64 slot = 0; slot < rows; ++slot)
            if (!query->BindArray(int(slot * fieldCount + c + 1),
                                  col.binary ? SQL_C_BINARY : (col.narrow ? SQL_C_CHAR : SQL_C_WCHAR),
                                  col.sqlType, size, digits, col.laid.data() + slot * elements * element,
                                  SQLLEN(element), col.indicators.data() + slot * elements))
                return false;
    }
    return query->ExecuteArray(SQLULEN(elements));
}
