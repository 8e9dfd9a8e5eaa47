/*
 * Compares the rows of a table on connection A with those of a table on connection B and collects
 * one result per row that differs or is not found. CompareTable looks both tables up in the
 * catalog, then tries CompareByMerge, which reads both sides once in key order. If that order
 * cannot be relied on, it starts again with CompareByLookup, which sends one prepared query per
 * row. Both fill values through ReadRow and judge matching rows with CompareRow. Rows are driven
 * by side A, so a row that exists on side B alone gives no result.
 */
#include "compare/datadiff.h"

#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "catalog/dbtable.h"
#include "catalog/plugincollection.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/preparedquery.h"
#include "dbaccess/sqltypeclass.h"
#include "dbaccess/typeinfo.h"
#include "query/connectionkey.h"
#include "results/gridsort.h"

#include <QTimeZone>

#include <sql.h>
#include <sqlext.h>

// One selected column of an open read. Position i means the same column in the read list, the
// lookup list and a row's values; the driver's number for it is i + 1.
struct TDataDifferentiator::Column {
    QString name;
    qint16 sqlType = 0;
    quint8 cls = kTypeClassCharacter;
    bool isKey = false;
};

// A table as the catalog spells it, filled by ResolveTable.
struct TDataDifferentiator::SideTable {
    QString owner;
    QString name;
    QString quoted; // owner and name, each in the connection's quotes
};

namespace {
// Limits what a result detail shows; the comparison itself works on the longer text that was read.
constexpr int kShownValueLength = 255;
// Display text only. Comparisons use the isNull flag, so a real text with these characters is not
// taken for NULL.
const QString kNullShown = QStringLiteral("$$NULL$$");

// Falls back to the default when the stored text is no whole number: "32k" gives def.
int SettingInt(const char *key, int def)
{
    bool ok = false;
    const int v = TabrixConfiguration::Instance()->ReadValue(QString::fromLatin1(key), QString::number(def)).toInt(&ok);
    return ok ? v : def;
}

// Characters at or below the blank removed from both ends.
QStringView TrimBlanks(QStringView text)
{
    // Returns a view into the caller's text, which must outlive it. A tab, "12" and a line break
    // give "12"; a text of blanks gives an empty view.
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].unicode() <= 32)
        ++start;
    while (end > start && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

// Code-point order of two texts (UTF-16 order puts U+E000..U+FFFF after the
// surrogates, code-point order before them).
int CompareCodePoints(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        ushort x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // Lifts surrogates above the other units. U+1F600 starts with D83D, which is below E000 as
        // it stands but ranks as 1D83D, and so sorts after U+E000 as its code point demands.
        auto rank = [](ushort u) -> quint32 { return u >= 0xD800 && u <= 0xDFFF ? u + 0x10000u : u; };
        return rank(x) < rank(y) ? -1 : 1;
    }
    // When one text begins with the other, the shorter comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Lets bit columns match across drivers that deliver "1" and drivers that deliver "true". A text
// that is neither one of the words nor a number counts as false.
bool TruthValue(const QString &text)
{
    const QStringView t = TrimBlanks(text);
    if (t.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    const TDecimalKey key = DecimalKeyOfText(t);
    return key.number && key.sign != 0;
}

// Writes the part of the value that the column type has. Both the ODBC 3 and the older ODBC 2 type
// codes are tested, since a driver may report either.
QString DateTimeText(const QDateTime &value, qint16 sqlType)
{
    if (sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE)
        return value.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME)
        return value.time().toString(QStringLiteral("HH:mm:ss"));
    // Milliseconds appear when they are not zero: 12:30:05.250, but 12:30:05.
    const QString ms = value.time().msec() ? QStringLiteral(".zzz") : QString();
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss") + ms);
}

// The value as shown in the report (before the 255-character cut).
QString ShownValue(const TDFValue &v, qint16 sqlType, quint8 cls)
{
    if (v.isNull)
        return kNullShown;
    // ReadDateTime stores the text as a full timestamp; formatting again by column type shows a
    // date column without its 00:00:00.
    if (cls == kTypeClassDateTime && v.dateTime.isValid())
        return DateTimeText(v.dateTime, sqlType);
    return v.text;
}

// Reads a date or time on the statement: false when the driver failed.
bool ReadDateTime(SQLHSTMT stmt, int column, TDFValue *value)
{
    // Date, time and timestamp columns are all fetched as a timestamp, so the driver does the
    // conversion and the rest of the code handles one form.
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, SQLUSMALLINT(column), SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator);
    if (!SQL_SUCCEEDED(rc))
        return false;
    value->isNull = indicator == SQL_NULL_DATA;
    if (!value->isNull) {
        // The fraction is in nanoseconds: 250000000 becomes 250 ms, and anything finer is dropped.
        // UTC on both sides keeps a time that local clock changes would skip valid, and makes
        // differences plain subtraction.
        value->dateTime = QDateTime(QDate(ts.year, ts.month, ts.day),
                                    QTime(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000)), Qt::UTC);
        value->text = DateTimeText(value->dateTime, SQL_TYPE_TIMESTAMP);
    }
    return true;
}

// Joins the driver's messages into one line, so they fit inside the parentheses of a Fail text.
QString DriverError(TDirectDB *db)
{
    QString text = db->GetErrorListText(true).trimmed();
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return text;
}
} // namespace

// Names the status of a result record: CompareRow sets 1 for differing values, and both ways of
// comparing set 2 when the key has no row on the other side.
QString ResultStatusText(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("Match");
    case 1:
        return QStringLiteral("Partial Match");
    case 2:
        return QStringLiteral("No found");
    default:
        return QStringLiteral("Error");
    }
}

TDataDifferentiator::TDataDifferentiator() = default;

TDataDifferentiator::~TDataDifferentiator() = default;

// An empty name clears that side's plug-in. The names are kept next to the plug-ins because
// ConnectSides may correct them later.
void TDataDifferentiator::SetPluginNames(const QString &a, const QString &b)
{
    m_pluginNameA = a;
    m_pluginNameB = b;
    SetPluginA(a.isEmpty() ? nullptr : GetPluginCollection()->FindByAlias(a));
    SetPluginB(b.isEmpty() ? nullptr : GetPluginCollection()->FindByAlias(b));
}

bool TDataDifferentiator::Connect(const QString &dsnA, const QString &dsnB, const QString &uidA, const QString &uidB,
                                  const QString &pwdA, const QString &pwdB, const QString &pluginA,
                                  const QString &pluginB, QString *error)
{
    // The order is that of TTemplateSides: source, user, password and plug-in of side A, then the
    // same for B. All are texts, so the compiler would not notice two that changed places.
    return ConnectSides({dsnA, uidA, pwdA, pluginA, dsnB, uidB, pwdB, pluginB}, error);
}

bool TDataDifferentiator::ConnectSides(const TTemplateSides &sides, QString *error)
{
    // Set before the sides are opened. A side that does not connect keeps the name asked for here.
    SetPluginNames(sides.pluginA, sides.pluginB);
    const bool open = OpenSides(sides, error);
    // A plug-in put in the template's place is the one kept from now on.
    if (ConnectionA() && ConnectionA()->connected)
        m_pluginNameA = ConnectionA()->options.pluginAlias;
    if (ConnectionB() && ConnectionB()->connected)
        m_pluginNameB = ConnectionB()->options.pluginAlias;
    return open;
}

bool TDataDifferentiator::ResolveTable(TDirectDB *connection, const QString &qualifiedName, SideTable *table,
                                       QString *error)
{
    // The owner and the name come from the catalog: each way of reading the
    // text as owner and name is asked for, the whole text as a name last.
    QList<QPair<QString, QString>> candidates;
    // A dot may belong to the owner or to the name, so each one is tried as the divider: "a.b.c"
    // gives a with b.c, then a.b with c, and at last the whole text without an owner.
    if (connection->hasSchemaTerm) {
        for (qsizetype dot = qualifiedName.indexOf(QLatin1Char('.')); dot >= 0;
             dot = qualifiedName.indexOf(QLatin1Char('.'), dot + 1))
            candidates.append({qualifiedName.left(dot), qualifiedName.mid(dot + 1)});
    }
    candidates.append({QString(), qualifiedName});
    for (const auto &[owner, name] : candidates) {
        // A text that ends in a dot gives an empty name, which is not worth a query.
        if (name.isEmpty())
            continue;
        TDBTableHolder holder;
        // The catalog's answer counts when it has exactly the name asked for, letter case
        // included, and the owner if one was given. Without an owner, the table found is taken
        // whoever owns it. The first match ends the search.
        if (connection->FillTableInformation(4, &holder, name, owner) && holder.Name == name
            && (owner.isEmpty() || holder.Owner == owner)) {
            table->owner = holder.Owner;
            table->name = holder.Name;
            // A blank owner is left out together with its dot, so the text stays a valid table
            // name.
            table->quoted = (holder.Owner.trimmed().isEmpty()
                                 ? QString()
                                 : connection->QuoteIdentifier(holder.Owner) + QLatin1Char('.'))
                            + connection->QuoteIdentifier(holder.Name);
            return true;
        }
    }
    *error = QStringLiteral("Table ") + qualifiedName + QStringLiteral(" was not found in ") + ConnectionKey(connection);
    return false;
}

// Reads the columns from side A. Each starts out selected, and the primary key columns become the
// key by which rows are matched.
bool TDataDifferentiator::FillTableFields(TDFTableHolder &pair)
{
    TDirectDB *db = ConnectionA();
    if (!db || !db->connected)
        return false;
    SideTable side;
    QString error;
    if (!ResolveTable(db, pair.fullTableName, &side, &error)) {
        Fail(error);
        return false;
    }
    TDBTable table(db);
    table.Open(PluginA(), side.owner, side.name, true);
    const TDBTableHolder *holder = table.GetHolder();
    if (!table.IsFound() || !holder->fields) {
        Fail(QStringLiteral("The columns of ") + pair.fullTableName + QStringLiteral(" could not be read"));
        return false;
    }
    // Cleared once the columns have been read, so a failure above leaves the earlier selection as
    // it was.
    pair.fields.clear();
    for (const TDBFields *f : *holder->fields) {
        TDFTableField field;
        field.fieldName = f->Name;
        field.isPk = table.IsPrimaryKeyColumn(f->Name, true);
        field.isSelected = true;
        pair.fields << field;
    }
    return true;
}

// Starts the select for one side and describes its columns. On success the statement stays open
// and the caller must close it; on failure it is closed here.
bool TDataDifferentiator::OpenRead(TDirectDB *db, const TDFTableHolder &pair, const SideTable &table, bool ordered,
                                   QList<Column> *columns)
{
    // The flags and the names both follow the selected fields, so one index serves for both.
    const QList<bool> keys = pair.KeyFlags();
    const QStringList names = pair.SelectedFieldNames();
    QString sql = QStringLiteral("select ") + pair.GetSelectedFieldList(db) + QStringLiteral("\r\nfrom ") + table.quoted;
    if (ordered) {
        // CompareByMerge needs both sides sorted by the same key columns in the same sequence; the
        // lookup can do without sorting.
        QStringList order;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (keys.value(i))
                order << db->QuoteIdentifier(names.at(i));
        }
        sql += QStringLiteral("\r\norder by ") + order.join(QStringLiteral(", "));
    }
    if (!db->ExecDirect(sql)) {
        // The error text is fetched before the statement is closed, because a later ODBC call on a
        // handle discards its messages.
        Fail(QStringLiteral("Could not execute query to compareData. Query = ") + sql + QStringLiteral(" (")
             + DriverError(db) + QLatin1Char(')'));
        db->CloseStatement();
        return false;
    }
    const int count = db->GetResultColumnCount();
    // Columns are matched by position, so another count would pair values with the wrong names.
    if (count != names.size()) {
        Fail(QStringLiteral("Could not execute query to compareData. Query = ") + sql);
        db->CloseStatement();
        return false;
    }
    columns->clear();
    for (int c = 1; c <= count; ++c) {
        Column col;
        SQLULEN size = 0;
        SQLSMALLINT type = 0;
        QString described;
        db->DescribeColumn(c, &size, &described, &type);
        // The name comes from the selection rather than from the driver, which may spell it
        // differently; the type comes from the driver, since it decides how values are read and
        // compared.
        col.name = names.at(c - 1);
        col.sqlType = type;
        col.cls = GetSQLTypeClass(type);
        col.isKey = keys.value(c - 1);
        columns->append(col);
    }
    return true;
}

// Reads the current row from left to right, as many drivers demand of SQLGetData. On failure the
// values are incomplete and must not be used.
bool TDataDifferentiator::ReadRow(TDirectDB *db, const QList<Column> &columns, QList<TDFValue> *values)
{
    const int maxLength = m_maxFieldSize;
    values->resize(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i) {
        TDFValue &v = (*values)[i];
        // The list is reused from row to row; without the reset, a flag or date of the previous
        // row would remain.
        v = TDFValue();
        const int column = int(i + 1);
        bool ok = true;
        switch (columns.at(i).cls) {
        case kTypeClassDateTime:
            ok = ReadDateTime(db->StatementHandle(), column, &v);
            break;
        case kTypeClassBinary:
            // Binary data arrives as hex digits, two for each byte, hence the doubled limit.
            // CompareByLookup turns them back into bytes for a key.
            v.text = db->GetDataAsBytes(column, maxLength * 2, QString(), &ok);
            v.isNull = db->LastValueWasNull();
            v.cut = db->LastValueWasCut();
            break;
        default:
            ok = db->ReadWideText(column, maxLength, QString(), &v.text);
            // Both flags describe the value read last, so they are taken over before the next
            // column is read.
            v.isNull = db->LastValueWasNull();
            v.cut = db->LastValueWasCut();
            break;
        }
        if (!ok) {
            Fail(QStringLiteral("The value of column ") + columns.at(i).name + QStringLiteral(" could not be read (")
                 + DriverError(db) + QLatin1Char(')'));
            return false;
        }
    }
    return true;
}

// Adds a detail for each column that differs and sets status 1; when all agree, the result stays
// untouched. The kind of comparison is chosen if either side has the type class, so a number
// column can be compared with a text column.
void TDataDifferentiator::CompareRow(const QList<Column> &readCols, const QList<TDFValue> &readRow,
                                     const QList<Column> &lookCols, const QList<TDFValue> &lookRow,
                                     TDFResultRecord *result) const
{
    const qint64 tolerance = m_msVariance;
    for (qsizetype i = 0; i < readCols.size() && i < lookCols.size(); ++i) {
        const TDFValue &a = readRow.at(i);
        const TDFValue &b = lookRow.at(i);
        const quint8 s = readCols.at(i).cls, l = lookCols.at(i).cls;
        bool equal;
        if (a.isNull || b.isNull) {
            // NULL equals NULL and nothing else, not even an empty text.
            equal = a.isNull && b.isNull;
        } else if ((l == kTypeClassDateTime || s == kTypeClassDateTime) && a.dateTime.isValid()
                   && b.dateTime.isValid()) {
            const qint64 diff = qAbs(a.dateTime.msecsTo(b.dateTime));
            // The tolerance itself is excluded: with 10, a difference of 9 ms is equal and one of
            // 10 ms is not. With 0 the times must be the same.
            equal = diff == 0 || diff < tolerance;
        } else if (l == kTypeClassBit || s == kTypeClassBit) {
            equal = TruthValue(a.text) == TruthValue(b.text);
        } else if (l == kTypeClassNumeric || s == kTypeClassNumeric) {
            const TDecimalKey x = DecimalKeyOfText(a.text), y = DecimalKeyOfText(b.text);
            // Numbers are compared by value; if one text is no number, both are compared as
            // trimmed text.
            equal = x.number && y.number ? CompareDecimalKeys(x, y) == 0 : TrimBlanks(a.text) == TrimBlanks(b.text);
        } else {
            // Trimming keeps the padding of fixed-length columns from counting as a difference:
            // "ab" equals "ab" with blanks after it.
            equal = TrimBlanks(a.text) == TrimBlanks(b.text);
        }
        if (equal)
            continue;
        result->status = 1;
        TDFDetailResultRecord detail;
        detail.column = int(i + 1);
        detail.name = readCols.at(i).name;
        detail.valueRead = ShownValue(a, readCols.at(i).sqlType, s);
        detail.valueLookup = ShownValue(b, lookCols.at(i).sqlType, l);
        // Both texts are shortened separately, and cut is set when at least one of them was
        // longer.
        for (QString *value : {&detail.valueRead, &detail.valueLookup}) {
            if (value->size() > kShownValueLength) {
                value->truncate(kShownValueLength);
                detail.cut = true;
            }
        }
        result->details << detail;
    }
}

// Servers disagree on whether NULL sorts first or last, so CompareByMerge gives up when it meets a
// NULL in a key.
bool TDataDifferentiator::KeyHasNull(const QList<Column> &cols, const QList<TDFValue> &row) const
{
    for (qsizetype i = 0; i < cols.size(); ++i) {
        if (cols.at(i).isKey && row.at(i).isNull)
            return true;
    }
    return false;
}

// Key order as the merge follows it; 2 when the two keys cannot be placed
// (a value that is no number, no date or NULL).
int TDataDifferentiator::CompareKeys(const QList<Column> &cols, const QList<TDFValue> &a,
                                     const QList<TDFValue> &b) const
{
    // The first key column that differs decides: (1, b) against (1, c) gives -1. The value 2 is no
    // "greater", so callers must test for it apart from 1.
    for (qsizetype i = 0; i < cols.size(); ++i) {
        if (!cols.at(i).isKey)
            continue;
        const TDFValue &x = a.at(i), &y = b.at(i);
        if (x.isNull || y.isNull)
            return 2;
        int c = 0;
        switch (cols.at(i).cls) {
        case kTypeClassNumeric: {
            const TDecimalKey kx = DecimalKeyOfText(x.text), ky = DecimalKeyOfText(y.text);
            if (!kx.number || !ky.number)
                return 2;
            c = CompareDecimalKeys(kx, ky);
            break;
        }
        case kTypeClassDateTime:
            if (!x.dateTime.isValid() || !y.dateTime.isValid())
                return 2;
            c = x.dateTime < y.dateTime ? -1 : (y.dateTime < x.dateTime ? 1 : 0);
            break;
        case kTypeClassCharacter:
            // With the end of a text missing, two long keys could look equal though they are not.
            if (x.cut || y.cut)
                return 2;
            c = CompareCodePoints(x.text, y.text);
            break;
        // Bit, binary and other classes have no order that two servers are sure to share.
        default:
            return 2;
        }
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// Writes the key of a row as a condition, such as ID = 7 and CODE = 'A1'. With a lookup
// connection, names and literals are written in its style; without one, names stay unquoted.
QString TDataDifferentiator::KeyText(const QList<Column> &cols, const QList<TDFValue> &row, TDirectDB *lookup) const
{
    QStringList parts;
    for (qsizetype i = 0; i < cols.size(); ++i) {
        const Column &col = cols.at(i);
        if (!col.isKey)
            continue;
        const QString name = lookup ? lookup->QuoteIdentifier(col.name) : col.name;
        const TDFValue &v = row.at(i);
        if (v.isNull) {
            parts << name + QStringLiteral(" is null");
            continue;
        }
        if (col.cls == kTypeClassDateTime && v.dateTime.isValid()) {
            // The ODBC timestamp escape is understood whatever date format the server uses.
            parts << name + QStringLiteral(" = {ts '") + DateTimeText(v.dateTime, SQL_TYPE_TIMESTAMP) + QStringLiteral("'}");
            continue;
        }
        QString prefix, suffix;
        // The server's type list says how a literal is enclosed. Without an entry, character and
        // other values get single quotes and the rest, such as numbers, none.
        const TSQLTypeInfo *type = lookup ? lookup->FindType(col.sqlType, QStringLiteral("Unknown Name")) : nullptr;
        if (type) {
            prefix = type->literalPrefix;
            suffix = type->literalSuffix;
        } else if (col.cls == kTypeClassCharacter || col.cls == kTypeClassOther) {
            prefix = suffix = QStringLiteral("'");
        }
        parts << name + QStringLiteral(" = ") + prefix + EscapeQuotes(v.text) + suffix;
    }
    return parts.join(QStringLiteral(" and "));
}

// Reports at each full hundred. CompareTable adds the remainder: 250 rows give 100, 200 and then
// 250.
void TDataDifferentiator::RowProcessed(qint64 rows)
{
    if (rows % 100 == 0)
        ReportDetail(QStringLiteral("Records processed so far: ") + QString::number(rows));
}

bool TDataDifferentiator::CompareTable(const TDFTableHolder &pair, qint64 *rows, bool secondPivot)
{
    *rows = 0;
    // Results belong to one table pair; those of the previous call are gone from here on.
    m_results.clear();
    m_lastMerged = false;
    TDirectDB *read = ConnectionA();
    TDirectDB *look = ConnectionB();
    // With secondPivot the names change places but the connections do not, so connection A must
    // then be the one that holds table B.
    const QString readName = secondPivot ? pair.TableNameB() : pair.fullTableName;
    const QString lookName = secondPivot ? pair.fullTableName : pair.TableNameB();
    // Both settings are read anew for each table and then used by ReadRow and CompareRow. A
    // negative tolerance becomes 0.
    m_maxFieldSize = SettingInt("MaxFieldSizeForDataDiff", 32000);
    m_msVariance = qMax(0, SettingInt("MilliSecVarianceInDataDiff", 0));
    m_lookTableShown = lookName;
    // A stop counts as a normal end, so the result is true, with no rows.
    if (StopRequested()) {
        Log(QStringLiteral("Terminating DB Diff routine as per user's request"));
        return true;
    }
    if (!read || !read->connected || !look || !look->connected) {
        Fail(QStringLiteral("Both databases must be connected to compare ") + pair.fullTableName);
        return false;
    }
    if (pair.CountSelectedFields() == 0) {
        Fail(QStringLiteral("No column of ") + pair.fullTableName + QStringLiteral(" is selected for comparison"));
        return false;
    }
    SideTable readTable, lookTable;
    QString error;
    if (!ResolveTable(read, readName, &readTable, &error) || !ResolveTable(look, lookName, &lookTable, &error)) {
        Fail(error);
        return false;
    }
    m_lookTableShown = lookTable.quoted;
    ReportStatus(QStringLiteral("Processing records from: ") + pair.fullTableName + QStringLiteral(" in ") + nickNameA);
    ReportDetail(QStringLiteral("Records processed so far: 0"));
    if (!m_forceLookup) {
        // Separates "this order cannot be merged", which is worth a second attempt, from a real
        // failure, which is returned at once.
        bool broken = false;
        const bool ok = CompareByMerge(pair, readTable, lookTable, rows, &broken);
        if (!broken) {
            m_lastMerged = ok;
            if (*rows % 100 != 0)
                ReportDetail(QStringLiteral("Records processed so far: ") + QString::number(*rows));
            if (ok)
                Log(QStringLiteral("Total number of messages that did not match are: ")
                    + QString::number(m_results.size()));
            return ok;
        }
        Log(QStringLiteral("The rows of ") + pair.fullTableName
            + QStringLiteral(" do not arrive in an order both sides share; comparing them row by row"));
        // The lookup begins again at the first row, so results and count of the broken merge are
        // dropped; otherwise rows would be reported twice.
        m_results.clear();
        *rows = 0;
        ReportDetail(QStringLiteral("Records processed so far: 0"));
    }
    const bool ok = CompareByLookup(pair, readTable, lookTable, rows);
    if (*rows % 100 != 0)
        ReportDetail(QStringLiteral("Records processed so far: ") + QString::number(*rows));
    if (ok)
        Log(QStringLiteral("Total number of messages that did not match are: ") + QString::number(m_results.size()));
    return ok;
}

// Walks both sides in step, each row read once. With keys 1, 3 on A and 1, 2, 3 on B: 1 matches, 2
// is skipped, 3 matches. With 1, 2 on A and 2 on B, the 1 is not found while B waits at 2.
bool TDataDifferentiator::CompareByMerge(const TDFTableHolder &pair, const SideTable &readTable,
                                         const SideTable &lookTable, qint64 *rows, bool *orderBroken)
{
    *orderBroken = false;
    TDirectDB *read = ConnectionA();
    TDirectDB *look = ConnectionB();
    QList<Column> readCols, lookCols;
    if (!OpenRead(read, pair, readTable, true, &readCols))
        return false;
    if (!OpenRead(look, pair, lookTable, true, &lookCols)) {
        // OpenRead has closed its own statement on B; the one on A is still open and is closed
        // here.
        read->CloseStatement();
        return false;
    }
    auto closeBoth = [&] {
        read->CloseStatement();
        look->CloseStatement();
    };
    // Only keys whose order both sides and this engine agree on are merged.
    for (qsizetype i = 0; i < readCols.size(); ++i) {
        if (!readCols.at(i).isKey)
            continue;
        const quint8 s = readCols.at(i).cls, l = lookCols.at(i).cls;
        // A number and a text column holding the same keys sort differently (2 before 10, but "10"
        // before "2"), so the classes must be the same and have an order CompareKeys knows.
        if (s != l || (s != kTypeClassNumeric && s != kTypeClassDateTime && s != kTypeClassCharacter)) {
            closeBoth();
            *orderBroken = true;
            return false;
        }
    }
    QList<TDFValue> a, b, prevA, prevB;
    bool haveB = false;
    auto fetchB = [&]() -> int { // 1 row, 0 end, -1 failure, -2 order broken
        if (!look->Fetch()) {
            haveB = false;
            return 0;
        }
        if (!ReadRow(look, lookCols, &b))
            return -1;
        // Keys must rise strictly. A server that sorts a before B breaks this, because code-point
        // order has B (66) before a (97). Two rows with the same key break it as well.
        if (KeyHasNull(lookCols, b) || (!prevB.isEmpty() && CompareKeys(lookCols, prevB, b) != -1))
            return -2;
        prevB = b;
        haveB = true;
        return 1;
    };
    int state = fetchB();
    // State 0 means B has ended, and the loop goes on, so the remaining rows of A are still
    // reported as not found.
    while (state >= 0) {
        if (StopRequested()) {
            Log(QStringLiteral("Terminating DB Diff routine upon user's request"));
            break;
        }
        if (!read->Fetch())
            break;
        if (!ReadRow(read, readCols, &a)) {
            state = -1;
            break;
        }
        // The same test for side A; a wrong order here would make the walk skip rows of B that are
        // still needed.
        if (KeyHasNull(readCols, a) || (!prevA.isEmpty() && CompareKeys(readCols, prevA, a) != -1)) {
            state = -2;
            break;
        }
        prevA = a;
        ++*rows;
        // Stays 1 when B has no row left, which leads to "not found" below.
        int c = 1;
        // Rows of B with a smaller key have no partner on A and are passed over. A result of 2
        // also ends this loop and is handled after it.
        while (haveB && (c = CompareKeys(readCols, b, a)) < 0) {
            state = fetchB();
            if (state < 0)
                break;
        }
        if (state < 0)
            break;
        if (c == 2) {
            state = -2;
            break;
        }
        TDFResultRecord result;
        result.keyText = KeyText(readCols, a, look);
        if (haveB && c == 0) {
            CompareRow(readCols, a, lookCols, b, &result);
            // B may move on because the next key of A must be greater. A failure here ends the
            // outer loop after this row's result is stored.
            state = fetchB();
        } else {
            result.status = 2;
        }
        if (result.status != 0)
            m_results << result;
        RowProcessed(*rows);
    }
    closeBoth();
    if (state == -2) {
        *orderBroken = true;
        return false;
    }
    // Stopping on request leaves the state at 0 or 1, so the call succeeds and the results so far
    // are kept.
    return state != -1;
}

bool TDataDifferentiator::CompareByLookup(const TDFTableHolder &pair, const SideTable &readTable,
                                          const SideTable &lookTable, qint64 *rows)
{
    TDirectDB *read = ConnectionA();
    TDirectDB *look = ConnectionB();
    const QStringList names = pair.SelectedFieldNames();
    const QString selectB =
        QStringLiteral("select ") + pair.GetSelectedFieldList(look) + QStringLiteral("\r\nfrom ") + lookTable.quoted;
    // The lookup side's column types, from a query that returns no row.
    QList<Column> lookCols;
    {
        // The condition is true for no row, but the server still describes the columns. Their
        // types are needed to bind the keys below.
        if (!look->ExecDirect(selectB + QStringLiteral("\r\nwhere 1 = 0"))) {
            Fail(QStringLiteral("Could not execute query to compareData. Query = ") + selectB + QStringLiteral(" (")
                 + DriverError(look) + QLatin1Char(')'));
            look->CloseStatement();
            return false;
        }
        const QList<bool> keys = pair.KeyFlags();
        for (int c = 1; c <= names.size(); ++c) {
            Column col;
            SQLULEN size = 0;
            SQLSMALLINT type = 0;
            QString described;
            look->DescribeColumn(c, &size, &described, &type);
            col.name = names.at(c - 1);
            col.sqlType = type;
            col.cls = GetSQLTypeClass(type);
            col.isKey = keys.value(c - 1);
            lookCols << col;
        }
        look->CloseStatement();
    }
    QList<Column> readCols;
    // Read without sorting, since each row is looked up on its own.
    if (!OpenRead(read, pair, readTable, false, &readCols))
        return false;

    TPreparedQuery query(look);
    QList<bool> preparedNulls; // the NULL pattern of the key the statement was prepared for
    bool prepared = false;
    QString lookupText;
    QList<TDFValue> a, b;
    bool ok = true;
    while (true) {
        if (StopRequested()) {
            Log(QStringLiteral("Terminating DB Diff routine upon user's request"));
            break;
        }
        if (!read->Fetch())
            break;
        if (!ReadRow(read, readCols, &a)) {
            ok = false;
            break;
        }
        ++*rows;
        QList<bool> nulls;
        // One flag per selected column, true for a key column whose value is NULL in this row.
        for (qsizetype i = 0; i < readCols.size(); ++i)
            nulls << (readCols.at(i).isKey && a.at(i).isNull);
        // In SQL "= ?" does not match NULL, so the query text depends on which keys are NULL. For
        // keys A and B with B NULL it becomes A = ? and B IS NULL, with one marker. While the
        // pattern stays the same, the prepared statement is used again.
        if (!prepared || nulls != preparedNulls) {
            QStringList conditions;
            int markers = 0;
            for (qsizetype i = 0; i < readCols.size(); ++i) {
                if (!readCols.at(i).isKey)
                    continue;
                const QString name = look->QuoteIdentifier(names.at(i));
                if (nulls.at(i)) {
                    conditions << name + QStringLiteral(" IS NULL");
                } else {
                    conditions << name + QStringLiteral(" = ?");
                    ++markers;
                }
            }
            lookupText = selectB + QStringLiteral("\r\nwhere ") + conditions.join(QStringLiteral(" and "));
            if (!query.Prepare(lookupText, markers, true)) {
                Fail(QStringLiteral("Could not prepare the lookup query. Query = ") + lookupText + QStringLiteral(" (")
                     + query.GetLastError() + QLatin1Char(')'));
                ok = false;
                break;
            }
            prepared = true;
            preparedNulls = nulls;
        }
        // Markers are numbered from 1 over the keys that are not NULL, not by column. With keys in
        // columns 1, 3 and 4 and a NULL in 3, column 4 gets marker 2.
        int number = 0;
        bool bound = true;
        for (qsizetype i = 0; i < readCols.size() && bound; ++i) {
            if (!readCols.at(i).isKey || nulls.at(i))
                continue;
            ++number;
            // Values are bound for the type of the lookup column, which may differ from that of
            // the column they were read from.
            const Column &lc = lookCols.at(i);
            const TDFValue &v = a.at(i);
            if (lc.cls == kTypeClassBinary) {
                const QByteArray bytes = QByteArray::fromHex(v.text.toLatin1());
                bound = query.BindBinary(number, bytes.constData(), bytes.size());
            } else if (lc.cls == kTypeClassDateTime && v.dateTime.isValid()) {
                // Formatted for the target type, so a date column gets the day without a time.
                bound = query.BindValue(number, DateTimeText(v.dateTime, lc.sqlType), lc.sqlType);
            } else if (lc.cls == kTypeClassCharacter || lc.cls == kTypeClassOther) {
                // Bound as wide text, so characters outside the server's code page are kept.
                bound = query.BindValue(number, v.text, SQL_WVARCHAR);
            } else {
                bound = query.BindValue(number, v.text, lc.sqlType);
            }
        }
        // Built before the query runs because the failure message names the key too.
        const QString keyText = KeyText(readCols, a, look);
        if (!bound || !query.Execute()) {
            Fail(QStringLiteral("Could not execute query to compareData. Query = ") + lookupText
                 + QStringLiteral(" (key: ") + keyText + QStringLiteral("; ") + query.GetLastError()
                 + QLatin1Char(')'));
            look->CloseCursor();
            ok = false;
            break;
        }
        TDFResultRecord result;
        result.keyText = keyText;
        // One row is fetched; further rows with the same key are not looked at.
        if (look->Fetch()) {
            if (!ReadRow(look, lookCols, &b)) {
                look->CloseCursor();
                ok = false;
                break;
            }
            CompareRow(readCols, a, lookCols, b, &result);
        } else {
            result.status = 2;
        }
        // The cursor must be closed before the prepared statement can be executed for the next
        // key.
        look->CloseCursor();
        if (result.status != 0)
            m_results << result;
        RowProcessed(*rows);
    }
    // Each way out of the loop passes here, so both connections are free for the next table. A
    // stop leaves ok true and keeps the results so far.
    read->CloseStatement();
    look->CloseStatement();
    return ok;
}
