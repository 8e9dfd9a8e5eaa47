#pragma once
#include <QString>
#include <QtGlobal>
#include <sql.h>
#include <sqlext.h>
#include <vector>

class TDirectDB;
class TPreparedQuery;

// Rows in one array of parameters.
inline constexpr qint64 kParamArrayRows = 1000;
// Bytes the laid-out arrays of one group of rows may take together.
inline constexpr qint64 kParamArrayGroupBytes = 32 << 20;

// One column of a group of rows for an array of parameters: the values
// gathered one after another, then laid out at one width for the driver.
struct TParamArrayColumn {
    bool binary = false;       // values sent as bytes
    bool unwrapDates = false;  // the source holds "{d '...'}" escapes
    bool countDigits = false;  // the decimal digits after the point matter
    bool narrow = false;       // texts kept and sent as UTF-8 (SQL_C_CHAR)
    qint16 sqlType = 0;
    std::vector<char16_t> text; // texts as UTF-16
    std::vector<char> bytes;    // binary values, or narrow texts
    std::vector<qint64> start;  // per row: offset in text or bytes
    std::vector<SQLLEN> length; // per row: UTF-16 units or bytes, or SQL_NULL_DATA
    qint64 widest = 0;
    qint64 sharedLength = -1;   // binary: the one length of the group's values
    SQLSMALLINT pointDigits = 0;
    std::vector<char> laid;     // rows x element bytes, as bound
    std::vector<SQLLEN> indicators;

    void Clear();
    // Forgets the last row (one that did not fit).
    void DropLast();
    qint64 ElementBytes() const
    {
        return binary ? std::max<qint64>(widest, 1)
                      : (widest + 1) * qint64(narrow ? sizeof(char) : sizeof(char16_t));
    }
    // Whether the values are held in `bytes` (binary or narrow).
    bool InBytes() const { return binary || narrow; }
    // Adds a row's text value (a text column), or NULL.
    void AddText(const QString &value);
    void AddNull();
    // The text value of row `row` as staged (not for binary columns).
    bool IsNull(qint64 row) const { return length[size_t(row)] == SQL_NULL_DATA; }
    QString TextAt(qint64 row) const;
    // Rows staged.
    qint64 Rows() const { return qint64(length.size()); }
};

// The INSERT `sql` ("insert into ... values(?, ...)") with its value list
// repeated for `rows` rows, which saves the server a round of work per row.
QString MultiRowInsert(const QString &sql, qint64 rows);
// Rows per such statement: `wanted`, fewer where the parameters of
// `fieldCount` columns would pass 999.
qint64 RowsPerMultiRowInsert(qint64 wanted, int fieldCount);

// Binds the staged rows of `columns` from `base` on to `query`, prepared
// for a statement of `rows` rows of columns.size() parameters each, and runs
// it for `elements` of them: parameter (s, c) holds column c of row
// base + e * rows + s. True only when every element ran
// (TPreparedQuery::ExecuteArray).
bool RunParamArray(TPreparedQuery *query, TDirectDB *db, std::vector<TParamArrayColumn> &columns, qint64 base,
                   qint64 rows, qint64 elements);
