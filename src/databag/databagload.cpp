/*
 * Loads the rows of an open bag into a database table over ODBC, and builds the create and insert
 * statements for such a target. LoadIntoTable finds the table, sets the session time zone and
 * gives a query to InsertRows, which sends rows as parameter arrays staged by StageRow, as
 * statements of several value lists, or singly, the last two bound by BindRow. All of them read
 * the bag in sequence from m_readPos, so a way that gives up has to seek back before another takes
 * over. Where the connection commits by itself, rows go in batches, and a failed statement rolls
 * its batch back for a replay.
 */
#include "databag/databag.h"
#include "databag/databag_p.h"
#include "databag/databagnames.h"
#include "databag/paramarray.h"
#include "databag/sessiontimezone.h"

#include "app/binfield.h"
#include "dbaccess/columntypemap.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/runstatus.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "catalog/dbtable.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"
#include "dbaccess/preparedquery.h"
#include "dbaccess/sqltypeclass.h"
#include "dbaccess/targetcolumnnames.h"

#include <QStringDecoder>
#include <QUtf8StringView>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>
#include <limits>

#include <sql.h>
#include <sqlext.h>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// The text inside "{d '...'}", "{t '...'}" or "{ts '...'}"; the value itself otherwise.
QString UnwrapEscape(const QString &value)
{
    // For "{t '10:20:30'}", 14 characters long, the opening takes 4 and the end 2, so mid(4, 8)
    // leaves 10:20:30.
    if (!value.startsWith(QLatin1Char('{')) || !value.endsWith(QStringLiteral("'}")))
        return value;
    for (const char *open : {"{d '", "{t '", "{ts '"}) {
        const QLatin1String o(open);
        if (value.startsWith(o))
            return value.mid(o.size(), value.size() - o.size() - 2);
    }
    return value;
}

// Empty text passes, so an empty binary value is bound as zero bytes and not as null. An odd
// number of digits passes too; the caller cuts the last one off first.
bool IsHexText(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// The connection's autocommit mode (true when it cannot be read).
bool AutoCommitOn(TDirectDB *db)
{
    // Set beforehand, so that the upper half of the variable is defined even when a driver writes
    // only 32 bits of it.
    SQLULEN mode = SQL_AUTOCOMMIT_ON;
    const SQLRETURN rc = SQLGetConnectAttr(db->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT, &mode, SQL_IS_UINTEGER, nullptr);
    return !SQL_SUCCEEDED(rc) || mode == SQL_AUTOCOMMIT_ON;
}

// ODBC takes this attribute as a number in the pointer argument, hence the cast. On false,
// InsertRows does without batches.
bool SetAutoCommit(TDirectDB *db, bool on)
{
    const SQLRETURN rc = SQLSetConnectAttr(db->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                           SQL_IS_UINTEGER);
    return SQL_SUCCEEDED(rc);
}

// Of the three log helpers here this one raises the error count itself; LogWarning and LogInfo
// leave it as it is.
void LogError(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->IncrementErrorCount();
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("ERROR"));
}

void LogWarning(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("WARNING"));
}

void LogInfo(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("INFO"));
}
} // namespace

QString BuildParameterizedInsert(TDirectDB *db, TDBTable *table, int count)
{
    if (!table || !table->holder->fields)
        return QString();
    const QList<TDBFields *> &fields = *table->holder->fields;
    // A negative count means all fields, and others are held between 1 and the number of fields:
    // with 5 fields, -1 gives 5, 0 gives 1 and 9 gives 5.
    qsizetype n = count < 0 ? fields.size() : std::min<qsizetype>(std::max(count, 1), fields.size());
    QStringList names;
    QStringList markers;
    // The names come in the order of the target's columns. InsertRows relies on it: column c of
    // the bag goes into column c of the table by position, whatever the two are called.
    for (qsizetype i = 0; i < n; ++i) {
        names.append(QuotePart(db, fields.at(i)->Name));
        markers.append(QStringLiteral("?"));
    }
    return QStringLiteral("insert into ") + QuotedQualified(db, table->GetOwner(), table->GetName())
           + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')') + kCrLf
           + QStringLiteral("values(") + markers.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Without a connection the rules keep the defaults of TTargetNameRules.
TTargetNameRules TTargetNameRules::Of(const TDirectDB *db)
{
    TTargetNameRules rules;
    if (db) {
        rules.identifierCase = db->identifierCase;
        rules.quoted = !db->identifierQuote.trimmed().isEmpty();
        rules.maxColumnNameLength = db->maxColumnNameLength;
        rules.maxTableNameLength = db->maxTableNameLength;
    }
    return rules;
}

// A setting that is blank, no number or below 1 falls back to `byDefault`, so callers can divide
// by the result as long as their default is at least 1.
int TDataBag::RowsPerStatement(int byDefault)
{
    bool ok = false;
    const int n = ReadSetting(QStringLiteral("DataBagRowsPerInsert"), QString()).trimmed().toInt(&ok);
    return ok && n >= 1 ? n : byDefault;
}

// Unlike above, 0 is accepted: it turns batches off in InsertRows, which tests for more than 0.
// Text such as "abc" or -5 gives 10000.
int TDataBag::CommitEvery()
{
    bool ok = false;
    const int n = ReadSetting(QStringLiteral("DataBagCommitRows"), QStringLiteral("10000")).trimmed().toInt(&ok);
    return ok && n >= 0 ? n : 10000;
}

// ---- loading ---------------------------------------------------------------

namespace {
TTargetColumnRules ColumnRules(const TTargetNameRules &rules)
{
    // Filled by position, so the order here must follow the members of TTargetColumnRules.
    return {rules.identifierCase, rules.quoted, rules.maxColumnNameLength};
}

QStringList NamesOf(const QList<TDBFields *> &fields)
{
    QStringList names;
    for (const TDBFields *field : fields)
        names.append(field->Name);
    return names;
}
} // namespace

QString TDataBag::MakeTargetColumnName(const TTargetNameRules &rules, const QString &name, int position,
                                       const QList<TDBFields *> &fields)
{
    // The new name is judged in its place among the other columns, the same way CreateTargetTable
    // passes the whole list. A position outside the list has no neighbours to consider, so the
    // name is then taken alone.
    QStringList names = NamesOf(fields);
    if (position < 0 || position >= names.size())
        return TargetColumnNames({name}, ColumnRules(rules)).constFirst();
    names[position] = name;
    return TargetColumnNames(names, ColumnRules(rules)).at(position);
}

QString TDataBag::CreateTargetTable(TDirectDB *target, const QString &tableName, QString *notice)
{
    return CreateTargetTable(target, TTargetNameRules::Of(target), tableName, notice);
}

// Only builds the text; nothing is executed. Without a target the names stay unquoted and each
// column gets the type Not_supported.
QString TDataBag::CreateTargetTable(TDirectDB *target, const TTargetNameRules &rules, const QString &tableName,
                                    QString *notice)
{
    if (notice)
        notice->clear();
    TTableName name = ParseTableNameText(tableName, target && target->hasSchemaTerm);
    const int t = rules.maxTableNameLength;
    // Only the table part is measured, not the owner, and a limit of 0 means none. With a limit of
    // 30, a name of 34 characters keeps its first 30; trimming first keeps leading blanks from
    // using up that length.
    if (t > 0 && name.name.trimmed().size() > t) {
        name.name = name.name.trimmed().left(t);
        if (notice)
            *notice = QStringLiteral("Length for the table name you specified was greater than what is allowed. "
                                     "The name has been truncated to: ")
                      + name.name;
    }
    const QString quotedName = QuotedQualified(target, name.owner, name.name);
    QString text = QStringLiteral("create table ") + quotedName + QStringLiteral(" (") + kCrLf;
    const TTargetTypes types = target ? TTargetTypes::Of(*target) : TTargetTypes();
    QStringList changed;
    // All columns are named in one call, giving a list parallel to m_fields; `changed` collects
    // what the notice below has to tell.
    const QStringList columnNames = TargetColumnNames(NamesOf(m_fields), ColumnRules(rules), &changed);
    for (int i = 0; i < m_fields.size(); ++i) {
        const TDBFields &field = *m_fields.at(i);
        const TMappedColumnType type = target ? MapColumnType(types, field, m_dbmsName)
                                              : TMappedColumnType{QStringLiteral("Not_supported"), QString()};
        text += QStringLiteral("    ")
                + MappedColumnLine(QuotePart(target, columnNames.at(i)), type,
                                   i + 1 < m_fields.size() ? QStringLiteral(", ") : QString())
                + kCrLf;
    }
    // Added after a line break, so that a notice about a truncated table name is kept.
    if (notice && !changed.isEmpty()) {
        if (!notice->isEmpty())
            *notice += kCrLf;
        *notice += TargetColumnNamesNotice(changed, rules.maxColumnNameLength);
    }
    return text + QLatin1Char(')');
}

namespace {
// A value longer than this (bytes in the bag) goes in a row of its own.
constexpr qint32 kArrayValueBytes = 65536;

int HexDigit(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Appends `n` bytes of bag text as UTF-16: UTF-8, or Latin-1 when they are
// no valid UTF-8 (as DecodeText reads them).
void AppendUtf16(std::vector<char16_t> &out, const char *p, qint32 n)
{
    const size_t at = out.size();
    out.resize(at + size_t(n)); // never more UTF-16 units than UTF-8 bytes
    char16_t *dst = out.data() + at;
    qint32 i = 0;
    // Plain ASCII needs no decoder: the leading run is widened in place, and a value that is all
    // ASCII ends here with the size already right.
    while (i < n && uchar(p[i]) < 0x80) {
        dst[i] = char16_t(uchar(p[i]));
        ++i;
    }
    if (i == n)
        return;
    if (QUtf8StringView(p, n).isValidUtf8()) {
        // Decodes from the start of the value again, over the ASCII run. ConvertInitialBom keeps a
        // leading byte order mark as a character, where the decoder would otherwise drop it.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QChar *begin = reinterpret_cast<QChar *>(dst);
        QChar *end = decoder.appendToBuffer(begin, QByteArrayView(p, n));
        // Gives back the units that were not used: the bytes 41 C3 A9 reserve three units but
        // decode to two.
        out.resize(at + size_t(end - begin));
        return;
    }
    // Latin-1 has one unit for each byte, so the reserved size is exact and the loop only goes on
    // from the end of the ASCII run.
    for (; i < n; ++i)
        dst[i] = char16_t(uchar(p[i]));
}

// 1 for a text of plus infinity, -1 for minus infinity, 2 for NaN, 0 else.
int NonFinite(QByteArrayView v)
{
    // The longest word, "+infinity", has 9 characters, which is why callers ask only for values of
    // at most 9. A longer word added here would need that bound raised too.
    auto is = [&](const char *word) { return v.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0; };
    if (is("inf") || is("+inf") || is("infinity") || is("+infinity"))
        return 1;
    if (is("-inf") || is("-infinity"))
        return -1;
    if (is("nan") || is("+nan") || is("-nan"))
        return 2;
    return 0;
}

// The text inside a date/time escape, as bytes; the value itself otherwise.
void UnwrapEscapeBytes(const char **p, qint32 *n)
{
    const QByteArrayView v(*p, *n);
    if (!v.startsWith('{') || !v.endsWith("'}"))
        return;
    for (const char *open : {"{d '", "{t '", "{ts '"}) {
        const qsizetype o = qsizetype(strlen(open));
        // The length test matters for "{t '}": its 5 bytes match both the opening and the end
        // because they share the quote, and without the test the length would become -1.
        if (v.startsWith(QByteArrayView(open, o)) && *n >= o + 2) {
            *p += o;
            *n -= qint32(o + 2);
            return;
        }
    }
}
} // namespace

// Appends one entry to every column for the row, so that entry i of all columns belongs to the
// same row. False means only that the bag could not be read; a value that is no hexadecimal text
// becomes null, and a long one is reported through `tooLong`.
bool TDataBag::StageRow(std::vector<TParamArrayColumn> &columns, qint64 row, bool *tooLong)
{
    *tooLong = false;
    std::vector<int> badHex; // columns whose value is no hexadecimal text
    for (int c = 0; c < m_fieldCount; ++c) {
        TParamArrayColumn &col = columns[size_t(c)];
        const char *p = nullptr;
        qint32 n = 0;
        bool isNull = false;
        if (!NextValueBytes(&p, &n, &isNull)) {
            m_lastError = QStringLiteral("Unable to read row %1, column %2 of the DataBag").arg(row).arg(c + 1);
            // Only the columns before c have an entry for this row yet; dropping those brings all
            // columns back to equal length.
            for (int k = 0; k < c; ++k)
                columns[size_t(k)].DropLast();
            return false;
        }
        // The loop goes on to the row's end and stores nulls from here on, so that every column
        // has an entry which the caller can remove with DropLast before it seeks back.
        if (n > kArrayValueBytes)
            *tooLong = true;
        if (!isNull && m_realsBySqlite && c < m_floatTarget.size() && m_floatTarget[c] && n <= 9) {
            switch (NonFinite(QByteArrayView(p, n))) {
            case 1:
                // 9e999 is beyond the range of a double, so SQLite reads it as infinity; it has no
                // literal for the word itself.
                p = "9e999";
                n = 5;
                break;
            case -1:
                p = "-9e999";
                n = 6;
                break;
            case 2:
                // SQLite turns NaN into NULL by itself; doing it here allows the values to be
                // counted for the warning that LoadIntoTable gives.
                isNull = true;
                if (row > m_nanLoggedThrough)
                    ++m_nanAsNull;
                break;
            default:
                break;
            }
        }
        // Taken before anything is appended, so it is the offset of this value in the column's
        // shared buffer, in bytes for binary columns and in UTF-16 units for text.
        col.start.push_back(qint64(col.binary ? col.bytes.size() : col.text.size()));
        if (*tooLong || isNull) {
            col.length.push_back(SQL_NULL_DATA);
            continue;
        }
        if (col.binary) {
            // An odd last digit is dropped, as in BindRow: 7 digits give 6, which make 3 bytes.
            const qint32 digits = n - n % 2;
            const size_t at = col.bytes.size();
            col.bytes.resize(at + size_t(digits / 2));
            bool hex = true;
            for (qint32 i = 0; i < digits && hex; i += 2) {
                const int hi = HexDigit(uchar(p[i]));
                const int lo = HexDigit(uchar(p[i + 1]));
                hex = hi >= 0 && lo >= 0;
                col.bytes[at + size_t(i / 2)] = char(hi << 4 | lo);
            }
            if (!hex) {
                badHex.push_back(c + 1);
                // Takes back the bytes reserved for the value, so that a null occupies no room in
                // the buffer.
                col.bytes.resize(at);
                col.length.push_back(SQL_NULL_DATA);
                continue;
            }
            col.length.push_back(digits / 2);
            col.widest = std::max<qint64>(col.widest, digits / 2);
            continue;
        }
        if (col.unwrapDates)
            UnwrapEscapeBytes(&p, &n);
        const size_t at = col.text.size();
        AppendUtf16(col.text, p, n);
        // Lengths and widths of text count UTF-16 units, not bytes of the bag: a two-byte UTF-8
        // letter counts as 1.
        const qint64 units = qint64(col.text.size() - at);
        col.length.push_back(SQLLEN(units));
        col.widest = std::max(col.widest, units);
        if (col.countDigits) {
            // Counts everything behind the point: "12.345" has 6 bytes with the point at index 2,
            // which gives 3. The column keeps the largest count of its rows.
            const void *point = memchr(p, '.', size_t(n));
            if (point)
                col.pointDigits = std::max<SQLSMALLINT>(
                    col.pointDigits, SQLSMALLINT(n - (static_cast<const char *>(point) - p) - 1));
        }
    }
    // A row that goes alone logs its messages when it is bound; a row staged
    // again (a group replayed) does not log them twice.
    if (*tooLong)
        return true;
    // Raised only after all columns are through, so that two NaN values of one row both count.
    m_nanLoggedThrough = std::max(m_nanLoggedThrough, row);
    if (row > m_loggedThrough)
        for (const int c : badHex)
            LogError(QStringLiteral("Unable to convert string data to bytes. Row number = %1, Column = %2. "
                                    "Will set the value to null")
                         .arg(row)
                         .arg(c));
    m_loggedThrough = std::max(m_loggedThrough, row);
    return true;
}

// False means that the bag could not be read and the load must end; a value that could not be
// bound sets `bindFailed` and costs only the row. `base` counts the parameters of the rows before
// this one in the statement: with 4 columns the third row has base 8 and fills parameters 9 to 12.
// InsertRows has checked that bag and table have equally many columns, on which the index into the
// target's fields rests.
bool TDataBag::BindRow(TPreparedQuery *query, TDBTable *table, qint64 row, int base, QStringList *tempFiles,
                       bool *bindFailed)
{
    *bindFailed = false;
    // A row bound again (a replayed batch) does not log its messages twice.
    const bool log = row > m_loggedThrough;
    m_loggedThrough = std::max(m_loggedThrough, row);
    const QList<TDBFields *> &targetFields = *table->holder->fields;
    const qint64 maxBuffer = TabrixConfiguration::Instance()->GetMaxBufferSizeForLongData();
    for (int c = 1; c <= m_fieldCount; ++c) {
        bool ok = false;
        bool isNull = false;
        QString value = ReadNextValue(&ok, &isNull);
        if (!ok) {
            m_lastError = QStringLiteral("Unable to read row %1, column %2 of the DataBag").arg(row).arg(c);
            return false;
        }
        if (*bindFailed)
            continue; // the row's values are still read to keep the file in step
        const qint16 type = targetFields.at(c - 1)->SQLType;
        bool bound = true;
        if (!isNull && m_realsBySqlite && IsFloatType(type) && value.size() <= 9) {
            const int kind = NonFinite(QByteArrayView(value.toLatin1()));
            if (kind == 1 || kind == -1)
                value = kind == 1 ? QStringLiteral("9e999") : QStringLiteral("-9e999");
            if (kind == 2) {
                isNull = true;
                if (row > m_nanLoggedThrough)
                    ++m_nanAsNull;
            }
        }
        m_nanLoggedThrough = std::max(m_nanLoggedThrough, row);
        if (isNull) {
            bound = query->BindNull(base + c, type);
        } else if (IsBinaryType(type)) {
            // Cut before the test and the conversion, so that both see whole bytes.
            if (value.size() % 2)
                value.chop(1);
            if (!IsHexText(value)) {
                if (log)
                    LogError(QStringLiteral("Unable to convert string data to bytes. Row number = %1, Column = %2. "
                                            "Will set the value to null")
                                 .arg(row)
                                 .arg(c));
                bound = query->BindNull(base + c, type);
            } else {
                const QByteArray data = QByteArray::fromHex(value.toLatin1());
                if (data.size() > maxBuffer) {
                    const QString file = MakeTempFileName();
                    QFile f(file);
                    if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush()) {
                        f.close();
                        // The file is read when the statement runs, so it is only noted here;
                        // InsertRows deletes it after Execute.
                        tempFiles->append(file);
                        bound = query->BindFileContent(base + c, file, true);
                    } else {
                        bound = false;
                    }
                } else {
                    bound = query->BindBinary(base + c, data.constData(), data.size());
                }
            }
        } else {
            // The type in the bag decides, not that of the target: a date that goes into a
            // character column loses its escape as well. InsertRows sets unwrapDates for arrays by
            // the same test.
            if (c - 1 < m_fields.size() && GetSQLTypeClass(m_fields.at(c - 1)->SQLType) == kTypeClassDateTime)
                value = UnwrapEscape(value);
            // The limit is compared with the number of UTF-16 units, while the file then holds
            // UTF-8.
            if (value.size() > maxBuffer) {
                const QString file = MakeTempFileName();
                QFile f(file);
                const QByteArray data = value.toUtf8();
                if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush()) {
                    f.close();
                    tempFiles->append(file);
                    bound = query->BindFileContent(base + c, file, false);
                } else {
                    bound = false;
                }
            } else {
                bound = query->BindValue(base + c, value, type);
            }
        }
        if (!bound) {
            if (log)
                LogError(QStringLiteral("Unable to bind row %1, column %2: ").arg(row).arg(c) + query->GetLastError());
            *bindFailed = true;
        }
    }
    return true;
}

// Returns the number of rows that went in, or -1 when the load could not begin. A result of 0 or
// more can still come with m_lastError set, after too many failed rows or an unreadable bag, so
// callers have to look at both.
qint64 TDataBag::InsertRows(const TDataBagProgress &progress, TDirectDB *target, TDBTable *table,
                            TPreparedQuery *query)
{
    m_rowsInserted = 0;
    m_rowsFailed = 0;
    if (!table || !table->holder->fields) {
        m_lastError = QStringLiteral("Unable to fetch column information from the target table");
        return -1;
    }
    const int targetColumns = int(table->holder->fields->size());
    // Columns are matched by position alone, so a different count would leave parameters without a
    // value or values without a column.
    if (targetColumns != m_fieldCount) {
        m_lastError = QStringLiteral("The target table %1 has %2 columns, the DataBag %3. Cannot continue")
                          .arg(table->GetQualifiedName())
                          .arg(targetColumns)
                          .arg(m_fieldCount);
        return -1;
    }
    const QString sql = BuildParameterizedInsert(target, table, -1);
    // Prepared for one row before anything is read, so a statement the server refuses ends the
    // load with no row touched. preparedRows below starts at 1 for this reason.
    if (!query->Prepare(sql, m_fieldCount, true)) {
        m_lastError = query->GetLastError();
        return -1;
    }
    m_loggedThrough = 0;
    // Statements of several rows ("values(...), (...)") where the driver
    // takes them; rows of one each otherwise, and for replays.
    qint64 preparedRows = 1;
    auto prepareRows = [&](qint64 rows) {
        if (preparedRows == rows)
            return true;
        // Forgotten before the attempt, so that after a failed Prepare the next call prepares
        // again and does not take the old statement for a usable one.
        preparedRows = 0;
        if (!query->Prepare(MultiRowInsert(sql, rows), int(rows) * m_fieldCount, true))
            return false;
        preparedRows = rows;
        return true;
    };
    int groupFailures = 0;
    if (progress)
        progress(0, 0);
    if (!RewindToData()) {
        m_lastError = QStringLiteral("The DataBag is not open");
        return -1;
    }
    const qint64 total = m_rowCount;
    const QString qualified = table->GetQualifiedName();
    // Rows go in batches of one transaction each while the connection
    // commits by itself; a failing row rolls its batch back and the batch is
    // replayed row by row, so no good row is lost to it.
    const int every = CommitEvery();
    const bool wasAutoCommit = AutoCommitOn(target);
    // Autocommit is switched off last, only when batches are wanted and it was on. If the caller
    // already runs a transaction, `batched` is false and nothing here commits or rolls back on its
    // behalf.
    const bool batched = every > 0 && wasAutoCommit && SetAutoCommit(target, false);
    // Several rows at once: one array of parameters for the prepared
    // statement where the driver takes arrays, else one statement of several
    // value lists.
    // Each array element is one statement of several value lists, which
    // saves the server a round of work per row.
    const bool arrays = batched && query->TakesArrays();
    qint64 groupRows = RowsPerMultiRowInsert(RowsPerStatement(50), m_fieldCount);
    qint64 perStatement = groupRows;
    // Rounded down to whole statements: with 50 rows per statement, a kParamArrayRows of 1020
    // would give 20 elements and 1000 rows. At least one statement is kept.
    if (arrays)
        groupRows = perStatement * std::max<qint64>(1, kParamArrayRows / perStatement);
    bool arraysOn = arrays;
    std::vector<TParamArrayColumn> columns(arrays ? size_t(m_fieldCount) : 0);
    for (int c = 0; c < int(columns.size()); ++c) {
        TParamArrayColumn &col = columns[size_t(c)];
        const qint16 type = table->holder->fields->at(c)->SQLType;
        // Whether a value is sent as bytes follows the target's type, while the date escape below
        // follows the type in the bag.
        col.binary = IsBinaryType(type);
        col.sqlType = col.binary ? qint16(SQL_LONGVARBINARY) : type;
        col.unwrapDates = GetSQLTypeClass(m_fields.at(c)->SQLType) == kTypeClassDateTime;
        col.countDigits = type == SQL_DECIMAL || IsFloatType(type);
    }
    m_realsBySqlite = IsSqlite(target->GetDBMSName());
    m_floatTarget.clear();
    for (const TDBFields *field : *table->holder->fields)
        m_floatTarget.append(IsFloatType(field->SQLType));
    m_nanAsNull = 0;
    m_nanLoggedThrough = 0;
    qint64 aloneRow = -1;      // a row holding a value too long for an array
    qint64 judgeAt = -1;       // the last row replayed after a failed array
    qint64 failedBefore = 0;   // failed rows before that replay
    // Row number and file position of the batch's start belong together; nextBatch moves both, and
    // rollBack returns to both.
    qint64 batchStartRow = 0;
    qint64 batchStartPos = m_readPos;
    qint64 batchInserted = 0;
    qint64 singleFrom = 0;   // rows from this one ...
    qint64 singleUntil = -1; // ... to this one are replayed one by one
    qint64 started = 0;
    bool limitPassed = false;
    bool readFailed = false;
    QStringList tempFiles;
    auto dropTemps = [&] {
        for (const QString &f : tempFiles)
            QFile::remove(f);
        tempFiles.clear();
    };
    auto commit = [&] { return target->EndTransaction(true); };
    // The open batch is rolled back; its rows are read again from its start.
    auto rollBack = [&] {
        // If a batch began after row 10000 and 300 rows are in, the rollback takes the count of
        // inserted rows down by 300, sets `started` to 10000 and makes row 10001 the next to be
        // read.
        target->EndTransaction(false);
        m_rowsInserted -= batchInserted;
        started = batchStartRow;
        SeekRow(batchStartPos);
        batchInserted = 0;
    };
    // A committed batch: the next one starts at `row`.
    auto nextBatch = [&](qint64 row) {
        batchStartRow = row;
        batchStartPos = m_readPos;
        batchInserted = 0;
    };
    // `rows` more rows went in by one statement: the batch is committed once
    // it is full (or, with `orAtEnd`, once the last row went in); a failed
    // commit replays the batch row by row.
    auto inserted = [&](qint64 rows, bool orAtEnd) {
        started += rows;
        m_rowsInserted += rows;
        batchInserted += rows;
        // With orAtEnd the last batch is committed inside the loop, where a failed commit can
        // still be replayed. Without it, the commit after the loop takes what is left.
        if (started - batchStartRow < every && !(orAtEnd && started == total))
            return;
        if (!commit()) {
            singleFrom = 0;
            // Has to be noted before rollBack, which sets `started` back to the start of the
            // batch.
            singleUntil = started;
            rollBack();
            return;
        }
        nextBatch(started);
    };
    // Binds the staged rows from `base` on to a statement of `rows` rows
    // and runs it for `elements` of them: parameter (s, c) holds column c of
    // rows base + e * rows + s.
    auto runArray = [&](qint64 base, qint64 rows, qint64 elements) {
        return RunParamArray(query, target, columns, base, rows, elements);
    };

    while (started < total) {
        // Asked before each group or row, not within one. A stop leaves m_lastError empty, and the
        // rows already sent are committed after the loop.
        if (GetStopRequestedFlag()->StopRequested) {
            LogInfo(QStringLiteral("Processing stopped upon user's request."));
            break;
        }
        const qint64 first = started + 1;
        // `started` counts finished rows, so `first` is the next one, counted from 1. Arrays are
        // passed over for rows under replay and for a row that has to go alone.
        if (arraysOn && (first < singleFrom || first > singleUntil) && first != aloneRow) {
            // Rows before a failed array are sent as arrays again; its own
            // rows go one by one.
            qint64 room = std::min<qint64>({groupRows, total - started, every - (started - batchStartRow)});
            // Stops the array just before the rows to be replayed: with first at 1 and singleFrom
            // at 501, at most 500 rows are staged. The bound above likewise keeps an array inside
            // its batch.
            if (first < singleFrom)
                room = std::min(room, singleFrom - first);
            for (TParamArrayColumn &col : columns)
                col.Clear();
            qint64 staged = 0;
            bool readOk = true;
            while (staged < room) {
                // Kept so that a row which turns out not to fit can be read again.
                const qint64 rowPos = m_readPos;
                bool tooLong = false;
                if (!StageRow(columns, first + staged, &tooLong)) {
                    readOk = false;
                    break;
                }
                qint64 width = 0;
                bool otherLength = false;
                for (const TParamArrayColumn &col : columns) {
                    // Summed after the row is staged, so it already reflects any column the row
                    // made wider. Each element takes the full width, hence the product with the
                    // number of rows: 2000 bytes by 500 rows need 1000000.
                    width += col.ElementBytes();
                    // A driver may take the first row's length of a binary
                    // value for all rows: one array holds one length.
                    const SQLLEN length = col.length.back();
                    if (col.binary && length != SQL_NULL_DATA && col.sharedLength >= 0 && length != col.sharedLength)
                        otherLength = true;
                }
                // The size limit spares the first row, since otherwise a row wider than the limit
                // could not enter any array.
                if (tooLong || otherLength || (staged > 0 && width * (staged + 1) > kParamArrayGroupBytes)) {
                    // The refused row is taken out of all columns and the bag set back to it, so
                    // it opens the next array. If it was the first, it is marked to go alone;
                    // without that the loop would stage the same row forever.
                    for (TParamArrayColumn &col : columns)
                        col.DropLast();
                    SeekRow(rowPos);
                    if (staged == 0)
                        aloneRow = first;
                    break;
                }
                // Noted only once the row is accepted, so a refused row does not fix the length
                // for the array.
                for (TParamArrayColumn &col : columns)
                    if (col.binary && col.length.back() != SQL_NULL_DATA)
                        col.sharedLength = col.length.back();
                ++staged;
                const qint64 r = first + staged - 1;
                if (progress && r % 100 == 0)
                    progress(int(r), total > 0 ? int(r * 100 / total) : 0);
            }
            if (!readOk) {
                readFailed = true;
                break;
            }
            if (staged == 0)
                continue; // the row goes alone
            // Whole statements of `perStatement` rows, then the rest with
            // the statement of one row.
            if (perStatement > 1 && staged >= perStatement && !prepareRows(perStatement))
                perStatement = 1; // no statements of several value lists: arrays of single rows
            // With 120 staged rows and 50 per statement, two elements carry rows 0 to 99, and the
            // other 20 go from base 100 with the one-row statement.
            const qint64 full = staged / perStatement;
            bool done = full == 0 || (prepareRows(perStatement) && runArray(0, perStatement, full));
            if (done && staged % perStatement)
                done = prepareRows(1) && runArray(full * perStatement, 1, staged % perStatement);
            if (!done) {
                // The batch is rolled back and its rows replayed one by one;
                // when none of them fails, the driver is the cause, and after
                // three such arrays rows go alone from then on.
                DebugLog(QStringLiteral("An array of %1 rows failed: ").arg(staged) + query->GetLastError());
                // Only the failed array's rows are marked; the earlier rows of the batch, which
                // the rollback undoes too, are sent as arrays again. judgeAt and failedBefore let
                // the last replayed row tell whether any row was at fault.
                singleFrom = first;
                singleUntil = first + staged - 1;
                judgeAt = singleUntil;
                failedBefore = m_rowsFailed;
                rollBack();
                continue;
            }
            inserted(staged, true);
            continue;
        }
        // Statements of several value lists bound row by row serve drivers without arrays, and
        // only inside a batch, because a failure has to be undone. They stay within the batch and
        // begin after the last row under replay.
        const qint64 group = !arrays && batched && first > singleUntil && groupRows > 1
                                 ? std::min<qint64>({groupRows, total - started, every - (started - batchStartRow)})
                                 : 1;
        if (group > 1 && prepareRows(group)) {
            const qint64 groupPos = m_readPos;
            bool anyBindFailed = false;
            bool readOk = true;
            for (qint64 i = 0; i < group && readOk; ++i) {
                const qint64 r = first + i;
                if (progress && r % 100 == 0)
                    progress(int(r), total > 0 ? int(r * 100 / total) : 0);
                bool failedBind = false;
                readOk = BindRow(query, table, r, int(i) * m_fieldCount, &tempFiles, &failedBind);
                anyBindFailed = anyBindFailed || failedBind;
            }
            if (!readOk) {
                readFailed = true;
                dropTemps();
                break;
            }
            // Not run when any value failed to bind. The temporary files may go only after this
            // call, which reads them.
            const bool done = !anyBindFailed && query->Execute();
            dropTemps();
            if (!done) {
                // These rows go one at a time; after a failed statement the
                // batch is rolled back and replayed from its start.
                singleFrom = 0;
                singleUntil = first + group - 1;
                if (!anyBindFailed) {
                    if (++groupFailures >= 3)
                        groupRows = 1; // the driver does not take them: single rows from here
                    rollBack();
                } else {
                    // Nothing was sent, so the transaction and the rows already in it stay; only
                    // the bag is set back to the group's first row. `started` has not moved yet.
                    SeekRow(groupPos);
                }
                continue;
            }
            inserted(group, false);
            continue;
        }
        if (group > 1)
            groupRows = 1; // several rows in one statement are refused: single rows from here
        if (!prepareRows(1)) {
            m_lastError = query->GetLastError();
            readFailed = true;
            break;
        }
        const qint64 row = started + 1;
        // Advanced before the row is tried, so a failed row is passed over; where it must be tried
        // again, rollBack sets the number back.
        started = row;
        if (progress && row % 100 == 0)
            progress(int(row), total > 0 ? int(row * 100 / total) : 0);
        const bool single = batched && row >= singleFrom && row <= singleUntil;
        bool bindFailed = false;
        if (!BindRow(query, table, row, 0, &tempFiles, &bindFailed)) {
            readFailed = true;
            dropTemps();
            break;
        }
        bool done = !bindFailed && query->Execute();
        dropTemps();
        // A row that failed to bind did not reach the server, so it needs no rollback and is
        // counted as failed at once. A row under replay is past this step, which keeps the replay
        // from repeating endlessly.
        if (!done && batched && !single && !bindFailed) {
            // Replay this batch: the rows before this one as before (they
            // went in), this one alone.
            singleFrom = arraysOn ? row : 0;
            singleUntil = row;
            rollBack();
            continue;
        }
        // Each replayed row is a transaction of its own, so the rollback for a bad one does not
        // take the good ones before it along. A failed commit counts as a failed row.
        if (single) {
            if (done)
                done = commit();
            else
                target->EndTransaction(false);
        }
        if (done) {
            ++m_rowsInserted;
            ++batchInserted;
        } else {
            ++m_rowsFailed;
            if (!bindFailed)
                LogError(QStringLiteral("Unable to insert data. Row number = ") + QString::number(row)
                         + QStringLiteral(", table ") + qualified + QStringLiteral(". Error: ")
                         + query->GetLastError());
            // The limit itself is still allowed: with a limit of 10, the eleventh failed row ends
            // the load.
            if (m_rowsFailed > GlobalMaxErrorsInExport) {
                limitPassed = true;
                break;
            }
        }
        // The count is raised only when the last replayed row is reached with no new failure, so
        // bad rows in the data do not speak against arrays.
        if (row == judgeAt && m_rowsFailed == failedBefore && ++groupFailures >= 3)
            arraysOn = false; // arrays fail where single rows do not: single rows from here
        if (batched && (single || row - batchStartRow >= every)) {
            // A replayed row was committed or rolled back above; only a full batch still needs its
            // commit here.
            if (!single && !commit()) {
                singleFrom = 0;
                singleUntil = row;
                rollBack();
                continue;
            }
            nextBatch(row);
        }
    }
    // Reached after a stop, the error limit or an unreadable bag as well, so the rows of the open
    // batch are kept in those cases too.
    if (batched) {
        if (!commit()) {
            target->EndTransaction(false);
            m_rowsInserted -= batchInserted;
        }
        // Comes after the transaction has ended, because ODBC commits an open one when autocommit
        // is switched on.
        SetAutoCommit(target, true);
    }
    // Logged before the next statement replaces the text with the count of rows.
    if (readFailed)
        LogError(m_lastError);
    if (limitPassed || readFailed)
        m_lastError = QStringLiteral("%1 of %2 rows inserted").arg(m_rowsInserted).arg(total);
    return m_rowsInserted;
}

bool TDataBag::LoadIntoTable(const TDataBagProgress &progress, TDirectDB *target, const QString &tableName,
                             bool ownsConnection)
{
    // Takes over the connection before the first return, so that every way out deletes it. Being
    // declared first, it is destroyed last, after the table that uses the connection.
    std::unique_ptr<TDirectDB> owned(ownsConnection ? target : nullptr);
    m_lastError.clear();
    if (!target || !target->connected)
        return Fail(QStringLiteral("Unable to connect to target database. ")
                    + (target ? target->GetErrorListText(true) : QString()));
    if (!m_file.isOpen())
        return Fail(QStringLiteral("The DataBag is not open"));
    m_rowsDone = -2;
    if (progress)
        progress(-2, 0);
    TDBTable table(target);
    const TTableName name = ParseTableNameText(tableName, target->hasSchemaTerm);
    table.Open(nullptr, name.owner, name.name, true);
    if (!table.IsFound())
        return Fail(QStringLiteral("Table ") + tableName + QStringLiteral(" not found in the target database. Cannot continue"));
    qint64 n = -1;
    {
        // Timestamps with time zone that the bag holds in UTC go in as UTC.
        TSessionTimeZone zone(target, m_utc.contains(true) && IsPostgres(target->GetDBMSName()));
        if (!zone.Ok())
            return Fail(QStringLiteral("Unable to write timestamps with time zone in UTC: ") + zone.Error());
        TConnectionBusyHold hold(target);
        TPreparedQuery query(target);
        // The end of this block destroys the query, then the busy hold, then the time zone object,
        // all while the connection still exists.
        n = InsertRows(progress, target, &table, &query);
    }
    if (n < 0)
        return Fail(m_lastError);
    // The rows counted while they went are reported every hundred rows:
    // the last report is the count that loaded.
    if (progress)
        progress(int(std::min<qint64>(n, INT_MAX)), 100);
    if (m_nanAsNull > 0)
        LogWarning(QString::number(m_nanAsNull)
                   + QStringLiteral(" NaN value(s) were stored as NULL: the target database holds no NaN in a "
                                    "floating-point column."));
    const QString qualified = table.GetQualifiedName();
    // Fewer rows than the bag holds is not a failure in itself: after a stop, or with failed rows
    // within the limit, this is logged and the load still returns true.
    if (n == m_rowCount)
        LogInfo(QStringLiteral("Successfully inserted ") + QString::number(n) + QStringLiteral(" rows in ") + qualified);
    else
        LogInfo(QStringLiteral("Total rows in DataBag were ") + QString::number(m_rowCount) + QStringLiteral(", but only ")
                + QString::number(n) + QStringLiteral(" were transferred to ") + qualified);
    if (!m_lastError.isEmpty())
        return false; // the error limit ended the load, or the bag could not be read
    return true;
}

bool TDataBag::LoadIntoDataSource(const TDataBagProgress &progress, const QString &dataSource, const QString &user,
                                  const QString &password, const QString &tableName)
{
    auto *db = new TDirectDB(user, password, dataSource, GetDataFolder() + QStringLiteral("DataBagExport.log"));
    // Passed on without a test, since LoadIntoTable owns the connection from here and reports a
    // failed login with its error text.
    return LoadIntoTable(progress, db, tableName, true);
}
