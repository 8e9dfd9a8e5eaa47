/*
 * Lets a test compare what a database holds with what a bag file stores, without trusting the bag
 * class to check itself. WriteBag produces a file from a table, ReadAll loads its bytes, and
 * ParseRaw splits them into fields that Listing prints or a test edits. Serialize turns the fields
 * back into bytes for WriteAll. Dump goes to the database through its own ODBC handles, so its
 * rows don't depend on the TDirectDB connection. The helpers share no state; they hand each other
 * only strings, bytes and field lists.
 */
#pragma once
// What the DataBag tests share: rows read back through raw ODBC, the raw
// fields of a bag file, and a bag written from a table of a connection.
#include "catalog/dbtable.h"
#include "databag/databag.h"
#include "dbaccess/directdb.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace bagtest {

// Every row of `sql` as one text: numbers as doubles (15 digits), dates as
// timestamps, binary as an MD5 and its length, text whole, NULL "<NULL>".
inline QStringList Dump(const QString &connectionString, const QString &sql)
{
    QStringList rows;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version has to be set on the environment before a connection handle can be
    // allocated from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const std::u16string cs = connectionString.toStdU16String();
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, (SQLWCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT))) {
        // A failure comes back as a row of its own, so it can't be mistaken for a query that found
        // no rows.
        rows << QStringLiteral("ERROR: connect");
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        const std::u16string q = sql.toStdU16String();
        if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, (SQLWCHAR *)q.c_str(), SQL_NTS))) {
            rows << QStringLiteral("ERROR: query");
        } else {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {
                QStringList values;
                for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                    SQLLEN len = 0;
                    SQLSMALLINT type = 0, digits = 0, nullable = 0, nameLength = 0;
                    SQLULEN size = 0;
                    SQLWCHAR name[128];
                    SQLDescribeColW(stmt, c, name, 128, &nameLength, &type, &size, &digits, &nullable);
                    // The codes from SQL_NUMERIC to SQL_DOUBLE are contiguous and cover decimal,
                    // integer, smallint, float and real; bigint and tinyint have negative codes
                    // outside that range and need naming.
                    if ((type >= SQL_NUMERIC && type <= SQL_DOUBLE) || type == SQL_BIGINT || type == SQL_TINYINT) {
                        double d = 0;
                        SQLGetData(stmt, c, SQL_C_DOUBLE, &d, 0, &len);
                        // Seventeen significant digits tell any two different doubles apart, so
                        // 0.1 reads 0.10000000000000001. The indicator must be checked first,
                        // since d stays 0 for a NULL.
                        values << (len == SQL_NULL_DATA ? QStringLiteral("<NULL>") : QString::number(d, 'g', 17));
                    } else if (type == SQL_TYPE_DATE || type == SQL_TYPE_TIMESTAMP || type == SQL_DATE
                               || type == SQL_TIMESTAMP) {
                        SQL_TIMESTAMP_STRUCT ts{};
                        SQLGetData(stmt, c, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &len);
                        // Parts are not zero-padded and fractions of a second are dropped: 5 March
                        // 2024 07:08:09.5 reads "2024-3-5 7:8:9". A pure date shows a time of
                        // 0:0:0.
                        values << (len == SQL_NULL_DATA ? QStringLiteral("<NULL>")
                                                        : QStringLiteral("%1-%2-%3 %4:%5:%6")
                                                              .arg(ts.year)
                                                              .arg(ts.month)
                                                              .arg(ts.day)
                                                              .arg(ts.hour)
                                                              .arg(ts.minute)
                                                              .arg(ts.second));
                    } else {
                        const bool binary = type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
                        QByteArray all;
                        char piece[8192];
                        bool isNull = false;
                        // Long values arrive in pieces: each SQLGetData call on the same column
                        // continues where the last one stopped. SQL_SUCCESS marks the final piece,
                        // while SQL_SUCCESS_WITH_INFO signals truncation and keeps the loop going.
                        for (;;) {
                            const SQLRETURN rc = SQLGetData(stmt, c, binary ? SQL_C_BINARY : SQL_C_WCHAR, piece,
                                                            sizeof piece, &len);
                            if (!SQL_SUCCEEDED(rc))
                                break;
                            if (len == SQL_NULL_DATA) {
                                isNull = true;
                                break;
                            }
                            // Wide text always ends in a two-byte terminator inside the buffer,
                            // which must not land in the middle of the joined value. Binary data
                            // has none and may fill the whole buffer.
                            const SQLLEN room = binary ? SQLLEN(sizeof piece) : SQLLEN(sizeof piece) - 2;
                            // The indicator reports the bytes left before this call, not the bytes
                            // delivered, so it is capped at the room. A binary value of 10000
                            // bytes gives 8192 and then 1808; text of the same size gives 8190 and
                            // then 1810.
                            all.append(piece, int(len == SQL_NO_TOTAL || len > room ? room : len));
                            if (rc == SQL_SUCCESS)
                                break;
                        }
                        if (isNull)
                            values << QStringLiteral("<NULL>");
                        else if (binary)
                            values << QString::fromLatin1(QCryptographicHash::hash(all, QCryptographicHash::Md5).toHex())
                                          + QLatin1Char('/') + QString::number(all.size());
                        else
                            values << QString::fromUtf16(reinterpret_cast<const char16_t *>(all.constData()),
                                                         all.size() / 2);
                    }
                }
                rows << values.join(QStringLiteral(" | "));
            }
        }
        // Handles are released from the inside out: statement, connection, environment. A
        // connection must be disconnected before its handle can be freed.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

// One field of a bag file as stored: a counted text or an integer, with
// the byte offset where it starts.
struct RawField {
    // Tells which member counts: bytes for a text, value for an integer. After ParseRaw a text's
    // value still holds its stored length, but Serialize and Listing ignore it.
    bool text = false;
    qint64 offset = 0;
    QByteArray bytes;
    qint32 value = 0;
};

// The fields of a well-formed bag in file order (header, columns, rows).
inline QList<RawField> ParseRaw(const QByteArray &file, int *dataIndex = nullptr)
{
    QList<RawField> fields;
    qint64 pos = 0;
    // Reads four bytes, lowest first, whatever the host's byte order: 10 27 00 00 gives 10000.
    // There is no bounds check, so the file must really be well formed.
    auto int32 = [&] {
        RawField f;
        f.offset = pos;
        const auto *p = reinterpret_cast<const uchar *>(file.constData() + pos);
        f.value = qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
        pos += 4;
        fields.append(f);
        return f.value;
    };
    // A text is a length followed by that many bytes. int32 has already appended a field for the
    // length, and that same field is turned into the text, so each text takes one entry.
    auto text = [&] {
        const qint64 start = pos;
        const qint32 n = int32();
        fields.last().text = true;
        fields.last().offset = start;
        fields.last().bytes = file.mid(pos, n);
        pos += n;
    };
    for (int i = 0; i < 6; ++i)
        text();
    const qint32 columns = int32();
    for (qint32 c = 0; c < columns; ++c) {
        for (int i = 0; i < 5; ++i)
            text();
        for (int i = 0; i < 9; ++i)
            int32();
    }
    const qint32 rows = int32();
    // Index of the first cell value. The header takes 6 texts and a column count, each column 14
    // fields, and the row count one more, so two columns give 6 + 1 + 28 + 1 = 36. With no rows it
    // equals the size of the list.
    if (dataIndex)
        *dataIndex = int(fields.size());
    // Widened to 64 bits before multiplying, as rows times columns could overflow 32.
    for (qint64 v = 0; v < qint64(rows) * columns; ++v)
        text();
    return fields;
}

// Inverse of ParseRaw. Length prefixes are recomputed from bytes and offsets are ignored, so a
// test can replace a text's bytes without adjusting anything else. Counts held in integer fields
// are written as they stand.
inline QByteArray Serialize(const QList<RawField> &fields)
{
    QByteArray out;
    // The unsigned copy makes the shifts well defined for negative values: -1 is written as ff ff
    // ff ff.
    auto put = [&](qint32 v) {
        const quint32 u = quint32(v);
        const char b[4] = {char(u & 0xff), char(u >> 8 & 0xff), char(u >> 16 & 0xff), char(u >> 24 & 0xff)};
        out.append(b, 4);
    };
    for (const RawField &f : fields) {
        if (f.text) {
            put(qint32(f.bytes.size()));
            out.append(f.bytes);
        } else {
            put(f.value);
        }
    }
    return out;
}

// A readable listing of the fields: "S <length> <text>" or "I <value>", the
// texts with CR, LF and bytes outside ASCII escaped.
inline QString Listing(const QList<RawField> &fields)
{
    QStringList lines;
    for (const RawField &f : fields) {
        if (!f.text) {
            lines << QStringLiteral("I %1").arg(f.value);
            continue;
        }
        QString shown;
        for (const char ch : f.bytes) {
            const uchar u = uchar(ch);
            // The backslash is escaped too, so a literal one can't be confused with the start of
            // an escape.
            if (u >= 0x20 && u < 0x7f && u != '\\')
                shown += QLatin1Char(ch);
            else
                shown += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        }
        // The length counts the raw bytes, not the escaped characters: the bytes 41 0a give "S 2
        // A\x0a". The text is substituted last, so a "%1" inside it stays untouched.
        lines << QStringLiteral("S %1 %2").arg(f.bytes.size()).arg(shown);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A file that cannot be opened gives the same empty array as an empty file.
inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces existing content, and reports a short write as failure.
inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Writes the bag of `table` (qualified name) from `db`; the bag's last error
// on failure ("" on success).
inline QString WriteBag(TDirectDB *db, const QString &table, const QString &path, qint64 limit = -1,
                        const TDataBagProgress &progress = {}, TDataBag *into = nullptr)
{
    // The table is looked up before the bag is asked to write, so an unknown name returns without
    // reaching the path.
    TDBTable t(db);
    t.OpenByQualifiedName(nullptr, table, true);
    if (!t.IsFound())
        return QStringLiteral("table not found: ") + table;
    // The local bag serves callers that only want the file; passing `into` keeps the bag usable
    // after the return. The "failed: " prefix keeps a failure distinct from success even if the
    // bag's error text is empty.
    TDataBag own;
    TDataBag &bag = into ? *into : own;
    return bag.WriteFromTable(db, nullptr, &t, path, limit, progress) ? QString()
                                                                      : QStringLiteral("failed: ") + bag.GetLastError();
}

} // namespace bagtest
