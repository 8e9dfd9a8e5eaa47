#include "dbaccess/columntypemap.h"

#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/sqltypeclass.h"

#include <sql.h>
#include <sqlext.h>

TTargetTypes TTargetTypes::Of(const TDirectDB &target)
{
    TTargetTypes types;
    types.types = target.TypeInfoList();
    // SQLite gives a declared numeric column numeric affinity, which stores
    // a number of more than 15 digits as floating point.
    types.exactNumerics = !TOdbcLink::IsSqliteDriver(target.driverName);
    // Reading a driver fact leaves the connection as it was.
    types.dbmsName = const_cast<TDirectDB &>(target).GetDBMSName();
    return types;
}

namespace {
bool IsExactNumber(qint16 type)
{
    return type == SQL_NUMERIC || type == SQL_DECIMAL;
}

bool IsInteger(qint16 type)
{
    return type == SQL_TINYINT || type == SQL_SMALLINT || type == SQL_INTEGER || type == SQL_BIGINT;
}

bool IsFloating(qint16 type)
{
    return type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE;
}

bool IsCharacter(qint16 type)
{
    return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR || type == SQL_WCHAR
           || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
}

bool IsWide(qint16 type)
{
    return type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
}

bool IsBinary(qint16 type)
{
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// The first type of the list for `sqlType` that a column can be made with;
// one without a time zone comes before one with.
const TSQLTypeInfo *FirstOf(const QList<TSQLTypeInfo> &list, qint16 sqlType)
{
    const TSQLTypeInfo *zoned = nullptr;
    for (const TSQLTypeInfo &info : list) {
        if (!IsSameSQLType(info.sqlType, sqlType) || info.autoUnique == 1)
            continue;
        const QString name = info.typeName.toLower();
        if (name.endsWith(QLatin1String("tz")) || name.contains(QLatin1String("zone"))
            || name.contains(QLatin1String("offset"))) {
            if (!zoned)
                zoned = &info;
            continue;
        }
        return &info;
    }
    return zoned;
}

// Kinds of data that a type of the same name may stand for: a boolean read
// as text is still the same boolean.
bool SameKind(qint16 listed, qint16 source)
{
    const quint8 a = GetSQLTypeClass(listed);
    const quint8 b = GetSQLTypeClass(source);
    if (a == b)
        return true;
    const auto loose = [](quint8 c) { return c == kTypeClassCharacter || c == kTypeClassBit; };
    return loose(a) && loose(b);
}

QString WithSize(const QList<TSQLTypeInfo> &list, const TSQLTypeInfo &type, qint16 sourceType, qint32 size,
                 qint16 scale)
{
    const quint16 flags = CreateParamFlags(type.createParams);
    if (GetSQLTypeClass(type.sqlType) == kTypeClassDateTime) {
        // The one parameter of a time type is its fractional digits.
        if ((flags & (kCreateParamPrecision | kCreateParamScale)) && scale > 0
            && GetSQLTypeClass(sourceType) == kTypeClassDateTime)
            return type.typeName + QStringLiteral("(%1)").arg(scale);
        return type.typeName;
    }
    // A floating-point type's precision counts binary digits, of which a
    // source's decimal size says nothing: without it the type is its widest.
    if (IsFloating(type.sqlType))
        return type.typeName;
    if (flags & kCreateParamLength) {
        if (type.columnSize > 0 && size > type.columnSize && (IsCharacter(sourceType) || IsBinary(sourceType))) {
            // Longer than the type holds: the long type keeps the values.
            const qint16 longType = IsBinary(sourceType) ? qint16(SQL_LONGVARBINARY)
                                    : IsWide(sourceType) ? qint16(SQL_WLONGVARCHAR)
                                                         : qint16(SQL_LONGVARCHAR);
            for (const qint16 wanted : {longType, qint16(SQL_LONGVARCHAR)}) {
                const TSQLTypeInfo *longer = FirstOf(list, wanted);
                if (longer && longer != &type && !(CreateParamFlags(longer->createParams) & kCreateParamLength))
                    return longer->typeName;
            }
        }
        qint32 n = size;
        if (type.columnSize > 0 && (n <= 0 || n > type.columnSize))
            n = type.columnSize;
        return n > 0 ? type.typeName + QStringLiteral("(%1)").arg(n) : type.typeName;
    }
    if (flags & kCreateParamScale)
        return size > 0 ? type.typeName + QStringLiteral("(%1, %2)").arg(size).arg(qMax<qint16>(scale, 0))
                        : type.typeName;
    if (flags & kCreateParamPrecision)
        return size > 0 ? type.typeName + QStringLiteral("(%1)").arg(size) : type.typeName;
    return type.typeName;
}

// An exact number as text: every digit, a sign and a point.
TMappedColumnType AsText(const TTargetTypes &target, const TDBFields &source, qint32 size, const QString &why)
{
    const qint32 length = size > 0 ? size + 2 : 100;
    for (const qint16 wanted : {qint16(SQL_VARCHAR), qint16(SQL_WVARCHAR), qint16(SQL_LONGVARCHAR),
                                qint16(SQL_WLONGVARCHAR)}) {
        if (const TSQLTypeInfo *text = FirstOf(target.types, wanted)) {
            const QString type = WithSize(target.types, *text, SQL_VARCHAR, length, 0);
            return {type, source.Name + QStringLiteral(": ") + source.TypeName + QStringLiteral(" values are kept as ")
                              + type + QStringLiteral(" text, every digit as it was (") + why + QLatin1Char(')')};
        }
    }
    return {QStringLiteral("Not_supported"), QString()};
}
} // namespace

TMappedColumnType MapColumnType(const TTargetTypes &target, const TDBFields &source, const QString &sourceDbms)
{
    const qint16 sqlType = source.SQLType;
    const qint32 size = source.cbPrecision > 0 ? source.cbPrecision : source.fSize;
    const qint16 scale = source.ibScale;
    const bool exact = IsExactNumber(sqlType) || IsInteger(sqlType);
    const TSQLTypeInfo *named = FindTypeByNameIn(target.types, source.TypeName);
    if (named && (named->autoUnique == 1 || !SameKind(named->sqlType, sqlType)))
        named = nullptr;

    // The same DBMS has the column's own type, listed or not (psqlODBC lists
    // timestamptz only, not timestamp).
    const QString lower = source.TypeName.trimmed().toLower();
    if (!sourceDbms.isEmpty() && sourceDbms.compare(target.dbmsName, Qt::CaseInsensitive) == 0 && !lower.isEmpty()
        && !lower.contains(QLatin1String("serial")) && !lower.contains(QLatin1String("identity"))
        && !(named && named->autoUnique == 1)) {
        if (lower.contains(QLatin1Char('(')))
            return {source.TypeName, QString()};
        if (named)
            return {WithSize(target.types, *named, sqlType, size, scale), QString()};
        if (FindTypeByNameIn(target.types, source.TypeName))
            return {source.TypeName, QString()}; // a numbering type of that name
        TSQLTypeInfo own;
        if (const TSQLTypeInfo *kind = FirstOf(target.types, sqlType))
            own = *kind;
        own.typeName = source.TypeName;
        own.sqlType = sqlType;
        own.columnSize = 0;
        return {WithSize(target.types, own, sqlType, size, scale), QString()};
    }

    if (IsExactNumber(sqlType)) {
        if (!target.exactNumerics)
            return AsText(target, source, size, QStringLiteral("this database keeps numeric values as floating point"));
        const TSQLTypeInfo *type = named && IsExactNumber(named->sqlType) ? named : FirstOf(target.types, SQL_NUMERIC);
        if (!type)
            type = FirstOf(target.types, SQL_DECIMAL);
        if (!type)
            return AsText(target, source, size, QStringLiteral("this database has no numeric type"));
        return {WithSize(target.types, *type, sqlType, size, scale), QString()};
    }
    if (named && !(exact && IsFloating(named->sqlType)))
        return {WithSize(target.types, *named, sqlType, size, scale), QString()};

    qint16 wanted = sqlType;
    TFallbackTried tried;
    for (int pass = 0; pass < 32; ++pass) {
        if (exact && (IsFloating(wanted) || (IsExactNumber(wanted) && !target.exactNumerics)))
            break;
        if (const TSQLTypeInfo *type = FirstOf(target.types, wanted)) {
            TSQLTypeInfo chosen = *type;
            // psqlODBC lists only the zoned "timestamptz" for timestamps; the
            // plain type, which keeps a time as it is, has the name without
            // "tz".
            const QString name = chosen.typeName.toLower();
            if (GetSQLTypeClass(chosen.sqlType) == kTypeClassDateTime && name.endsWith(QLatin1String("tz"))
                && !source.TypeName.toLower().endsWith(QLatin1String("tz"))
                && !source.TypeName.contains(QLatin1String("zone"), Qt::CaseInsensitive))
                chosen.typeName.chop(2);
            // An integer that reaches numeric keeps no decimals.
            return {WithSize(target.types, chosen, sqlType, size, IsExactNumber(wanted) ? qint16(0) : scale),
                    QString()};
        }
        if (!NextFallbackSQLType(&wanted, &tried))
            break;
    }
    if (exact)
        return AsText(target, source, size, QStringLiteral("this database has no integer type of that size"));
    return {QStringLiteral("Not_supported"), QString()};
}

QString MappedColumnLine(const QString &name, const TMappedColumnType &type, const QString &separator)
{
    QString line = name + QLatin1Char(' ') + type.text + separator;
    if (!type.note.isEmpty())
        line += QStringLiteral(" -- ") + QString(type.note).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}
