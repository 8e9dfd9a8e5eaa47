/*
 * Answers questions about ODBC types and identifiers from data passed in, without calling a
 * driver. Type searches run over a data source's list of type records; when a wanted type is not
 * listed, TypeNameForSQLTypeIn moves step by step to a substitute through NextFallbackSQLType,
 * which remembers some of the types already reached so that the walk ends. The identifier
 * functions decide whether a name needs quotes and put them on, using a keyword set built once.
 */
#include "dbaccess/typeinfo.h"
#include "app/sqltext.h"

#include <QSet>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace {
// Reserved keywords of the ODBC SQL grammar, as the ODBC headers' keyword
// text lists them ("ROWSSCHEMA" is one entry there).
const char *const kReservedWords[] = {
    "ABSOLUTE", "ACTION", "ADA", "ADD", "ALL", "ALLOCATE", "ALTER", "AND",
    "ANY", "ARE", "AS", "ASC", "ASSERTION", "AT", "AUTHORIZATION", "AVG",
    "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH", "BY", "CASCADE", "CASCADED",
    "CASE", "CAST", "CATALOG", "CHAR", "CHAR_LENGTH", "CHARACTER", "CHARACTER_LENGTH", "CHECK",
    "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT", "CONNECTION",
    "CONSTRAINT", "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS",
    "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY",
    "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE",
    "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE",
    "DROP", "ELSE", "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC",
    "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FIRST", "FLOAT",
    "FOR", "FOREIGN", "FORTRAN", "FOUND", "FROM", "FULL", "GET", "GLOBAL",
    "GO", "GOTO", "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE",
    "IN", "INCLUDE", "INDEX", "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE",
    "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISOLATION",
    "JOIN", "KEY", "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL", "LIKE",
    "LOCAL", "LOWER", "MATCH", "MAX", "MIN", "MINUTE", "MODULE", "MONTH",
    "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT", "NO", "NONE", "NOT",
    "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN",
    "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL",
    "PASCAL", "PLI", "POSITION", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIOR",
    "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL", "REFERENCES", "RELATIVE", "RESTRICT",
    "REVOKE", "RIGHT", "ROLLBACK", "ROWSSCHEMA", "SCROLL", "SECOND", "SECTION", "SELECT",
    "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE", "SQL",
    "SQLCA", "SQLCODE", "SQLERROR", "SQLSTATE", "SQLWARNING", "SUBSTRING", "SUM", "SYSTEM_USER",
    "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO",
    "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION", "UNIQUE",
    "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES",
    "VARCHAR", "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH", "WORK",
    "WRITE", "YEAR", "ZONE",
};

const QSet<QString> &ReservedWords()
{
    // Built on first use and then shared; initialisation of a local static is thread-safe. Entries
    // must be in upper case, because the lookup converts the name to upper case first.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word : kReservedWords)
            set.insert(QLatin1String(word));
        return set;
    }();
    return words;
}

// Passes over the type list, each after one step of the fall-back chain.
constexpr int kTypeNamePasses = 32;

// Bits of the tried set.
enum : quint8 {
    kTriedChar = 1,
    kTriedVarchar = 2,
    kTriedLongVarchar = 4,
    kTriedFloat = 8,
    kTriedDouble = 16,
};

// Only the types at which the fall-back chain could turn back on itself have a bit; the others
// lead strictly onward and give 0.
quint8 TriedBit(qint16 sqlType)
{
    switch (sqlType) {
    case SQL_CHAR: return kTriedChar;
    case SQL_VARCHAR: return kTriedVarchar;
    case SQL_LONGVARCHAR: return kTriedLongVarchar;
    case SQL_FLOAT: return kTriedFloat;
    case SQL_DOUBLE: return kTriedDouble;
    default: return 0;
    }
}

// The ODBC 2 code of a date or time type given in either code.
qint16 Odbc2DateTimeCode(qint16 sqlType)
{
    switch (sqlType) {
    case SQL_TYPE_DATE: return SQL_DATE;
    case SQL_TYPE_TIME: return SQL_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
    default: return sqlType;
    }
}

bool IsAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}
} // namespace

// Searches for the words anywhere in the text, ignoring case, so "precision,scale" sets two flags
// and an empty text sets none.
quint16 CreateParamFlags(const QString &createParams)
{
    const QString lower = createParams.toLower();
    quint16 flags = 0;
    if (lower.contains(QLatin1String("length")))
        flags |= kCreateParamLength;
    if (lower.contains(QLatin1String("precision")))
        flags |= kCreateParamPrecision;
    if (lower.contains(QLatin1String("scale")))
        flags |= kCreateParamScale;
    return flags;
}

// Replaces the type with its next substitute and marks that substitute as tried. The starting type
// is not marked, so it can come up once more: DOUBLE leads to FLOAT, DOUBLE, CHAR, VARCHAR and
// LONGVARCHAR, and then the chain stops. On false, both the type and the tried set are unchanged.
// Pass the same set to every step of one chain, and an empty one to a new chain.
bool NextFallbackSQLType(qint16 *sqlType, TFallbackTried *tried)
{
    const auto wasTried = [tried](quint8 bit) { return (tried->bits & bit) != 0; };
    qint16 next;
    // Folding the date and time codes first lets one set of cases serve both ODBC generations; the
    // substitute is then given in the ODBC 2 code.
    switch (Odbc2DateTimeCode(*sqlType)) {
    case SQL_BIT: next = SQL_TINYINT; break;
    case SQL_TINYINT: next = SQL_SMALLINT; break;
    case SQL_SMALLINT: next = SQL_INTEGER; break;
    case SQL_INTEGER: next = SQL_BIGINT; break;
    case SQL_BIGINT: next = SQL_NUMERIC; break;
    case SQL_NUMERIC: next = SQL_DECIMAL; break;
    case SQL_DECIMAL: next = SQL_REAL; break;
    case SQL_REAL: next = SQL_FLOAT; break;
    // FLOAT and DOUBLE each name the other as substitute; the tried bit breaks that circle and
    // sends the chain on to text.
    case SQL_FLOAT: next = wasTried(kTriedDouble) ? SQL_CHAR : SQL_DOUBLE; break;
    case SQL_DOUBLE: next = wasTried(kTriedFloat) ? SQL_CHAR : SQL_FLOAT; break;
    case SQL_DATE:
    case SQL_TIME: next = SQL_TIMESTAMP; break;
    case SQL_TIMESTAMP: next = SQL_CHAR; break;
    case SQL_BINARY: next = SQL_VARBINARY; break;
    case SQL_VARBINARY: next = SQL_LONGVARBINARY; break;
    case SQL_LONGVARBINARY: next = SQL_CHAR; break;
    case SQL_CHAR:
        if (wasTried(kTriedVarchar))
            return false;
        next = SQL_VARCHAR;
        break;
    case SQL_VARCHAR:
        if (wasTried(kTriedLongVarchar))
            return false;
        // CHAR is offered before LONGVARCHAR, so a chain that came through CHAR goes on to the
        // long type, while one that started at VARCHAR looks at CHAR first.
        next = wasTried(kTriedChar) ? SQL_LONGVARCHAR : SQL_CHAR;
        break;
    case SQL_LONGVARCHAR:
        if (wasTried(kTriedChar))
            return false;
        next = SQL_CHAR;
        break;
    // A data source without wide character types stores the same texts in
    // its plain character types.
    case SQL_WCHAR: next = SQL_CHAR; break;
    case SQL_WVARCHAR: next = SQL_VARCHAR; break;
    case SQL_WLONGVARCHAR: next = SQL_LONGVARCHAR; break;
    default: return false;
    }
    tried->bits |= TriedBit(next);
    *sqlType = next;
    return true;
}

// Treats the ODBC 2 and ODBC 3 codes of a date or time type as equal, for example 9 and 91,
// whichever of them the driver lists.
bool IsSameSQLType(qint16 listedType, qint16 wantedType)
{
    return listedType == wantedType || Odbc2DateTimeCode(listedType) == Odbc2DateTimeCode(wantedType);
}

// The first record with the name wins, ignoring case. The pointer refers into the list and is
// valid only while the list is neither changed nor destroyed.
const TSQLTypeInfo *FindTypeByNameIn(const QList<TSQLTypeInfo> &list, const QString &typeName)
{
    const QString wanted = typeName.toLower();
    for (const TSQLTypeInfo &info : list) {
        if (info.typeName.toLower() == wanted)
            return &info;
    }
    return nullptr;
}

// Looks for a record matching both type and name, then one matching the type, then one matching
// the name. The type code must be equal here; the two date generations are not folded together.
// The result points into the list, so it must not outlive it, and is null when nothing matches.
const TSQLTypeInfo *FindTypeIn(const QList<TSQLTypeInfo> &list, qint16 sqlType, const QString &typeName)
{
    const QString wanted = typeName.toLower();
    const TSQLTypeInfo *byName = nullptr;
    const TSQLTypeInfo *byType = nullptr;
    for (const TSQLTypeInfo &info : list) {
        const bool nameMatches = info.typeName.toLower() == wanted;
        if (nameMatches)
            byName = &info;
        if (info.sqlType == sqlType) {
            if (nameMatches)
                return &info;
            // Overwritten at each match, so without an exact match the last record of the type is
            // the one returned.
            byType = &info;
        }
    }
    return byType ? byType : byName;
}

// Finds a type name for creating a column, taking the first suitable record. If only TIMESTAMP
// (93) is listed and DATE (91) is wanted, the first pass finds nothing, the chain moves to 11, and
// the second pass accepts 93 as the same type. When the chain runs out, the flags are 0 and the
// column size keeps the caller's value, so initialise it beforehand.
QString TypeNameForSQLTypeIn(const QList<TSQLTypeInfo> &list, qint16 sqlType, quint16 *createParamFlags,
                             qint32 *columnSize)
{
    if (createParamFlags)
        *createParamFlags = 0;
    TFallbackTried tried;
    bool chainGoesOn = true;
    // The limit is a backstop. The longest chain, from BIT through the numeric types to
    // LONGVARCHAR, needs 13 passes.
    for (int pass = 0; pass < kTypeNamePasses && chainGoesOn; ++pass) {
        for (const TSQLTypeInfo &info : list) {
            // Identity variants (auto-unique) are no type to create a column with.
            if (IsSameSQLType(info.sqlType, sqlType) && info.autoUnique == 0) {
                if (createParamFlags)
                    *createParamFlags = CreateParamFlags(info.createParams);
                if (columnSize)
                    *columnSize = info.columnSize;
                return info.typeName;
            }
        }
        chainGoesOn = NextFallbackSQLType(&sqlType, &tried);
    }
    return QStringLiteral("Not_supported");
}

// Chooses the C type in which a value is exchanged. Exact decimals and BIGINT travel as text,
// which keeps digits that a double would round away. Types not listed get SQL_C_DEFAULT, which
// leaves the choice to the driver.
qint16 GetCTypeForSQLType(qint16 sqlType)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_BIGINT:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return SQL_C_CHAR;
    case SQL_INTEGER: return SQL_C_LONG;
    case SQL_SMALLINT: return SQL_C_SHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_DATE:
    case SQL_TYPE_DATE: return SQL_C_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME: return SQL_C_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return SQL_C_TIMESTAMP;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_TINYINT;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    default: return SQL_C_DEFAULT;
    }
}

bool IsSQL92ReservedWord(const QString &name)
{
    return ReservedWords().contains(name.toUpper());
}

int SQL92ReservedWordCount()
{
    return static_cast<int>(sizeof kReservedWords / sizeof kReservedWords[0]);
}

QString QuoteIdentifierWith(const TIdentifierQuoting &quoting, const QString &name)
{
    const QString &q = quoting.quote;
    // ODBC drivers report a blank when they have no identifier quote, so blank and empty both mean
    // that the name stays as it is.
    if (q.trimmed().isEmpty())
        return name;
    QString doubled = q;
    doubled += q;
    const auto quoted = [&](const QString &part) {
        QString inner = part;
        // A quote inside the name is doubled so that it does not end the identifier early: with
        // the quote ", a"b becomes "a""b".
        inner.replace(q, doubled);
        return q + inner + q;
    };
    if (!name.contains(QLatin1Char('.')))
        return quoted(name);
    // A dot splits the name only if the data source has schemas or the name contains its catalog
    // separator: owner.item then becomes "owner"."item". Otherwise the dot belongs to the name and
    // the whole is quoted as one.
    if (quoting.hasSchemaTerm
        || (!quoting.catalogSeparator.isEmpty() && name.contains(quoting.catalogSeparator)))
        return quoted(GetOwnerPrefix(name)) + QLatin1Char('.') + quoted(StripOwnerPrefix(name));
    return quoted(name);
}

// Reserved words need quotes, as does any character other than ASCII letters, digits, dots and
// inner underscores. So my_col passes, while _col, col_ and a name with a blank or an accented
// letter do not. An empty name gives false, because the loop never runs.
bool IdentifierNeedsQuotes(const QString &name)
{
    if (IsSQL92ReservedWord(name))
        return true;
    const qsizetype last = name.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QChar c = name.at(i);
        if (IsAsciiLetterOrDigit(c) || c == QLatin1Char('.'))
            continue;
        if (c == QLatin1Char('_') && i != 0 && i != last)
            continue;
        return true;
    }
    return false;
}
