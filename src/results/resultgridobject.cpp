#include "results/resultgridobject.h"

#include "app/debuglog.h"
#include "app/sqltext.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "dbaccess/sqltypeclass.h"
#include "dbaccess/typeinfo.h"

std::unique_ptr<TResultGridObject> TResultGridObject::ForColumn(const QString &columnName, int sqlType, TDBTable *table)
{
    auto object = std::make_unique<TResultGridObject>();
    object->columnName = columnName;
    object->columnSqlType = sqlType;
    if (table) {
        if (TDBFields *field = table->FindField(columnName, false)) {
            object->childKeys = table->GetDependentColumns(field->Name);
            object->parentKey = table->GetForeignKeyTarget(field->Name);
            object->columnName = field->Name;
            object->columnTypeName = field->TypeName;
            object->columnSqlType = field->SQLType;
            object->hasTargets = !object->childKeys.isEmpty() || !object->parentKey.isEmpty();
        }
    }
    return object;
}

namespace {
QStringList keyLines(const QString &keys)
{
    if (keys.isEmpty())
        return {};
    return keys.split(QStringLiteral("\r\n"));
}

QString quoteQualified(const QString &name, TDirectDB *connection)
{
    if (!connection)
        return name;
    QStringList parts = name.split(QLatin1Char('.'));
    for (QString &part : parts)
        part = connection->QuoteIdentifier(part);
    return parts.join(QLatin1Char('.'));
}
} // namespace

QString TResultGridObject::TableOfKey(const QString &key)
{
    const qsizetype at = key.indexOf(QStringLiteral("::"));
    return at < 0 ? QString() : key.left(at);
}

QString TResultGridObject::ColumnOfKey(const QString &key)
{
    const qsizetype at = key.indexOf(QStringLiteral("::"));
    return at < 0 ? QString() : key.mid(at + 2);
}

int TResultGridObject::GetChildCount() const
{
    return int(keyLines(childKeys).size());
}

QString TResultGridObject::GetChildTable(int n) const
{
    const QStringList lines = keyLines(childKeys);
    return n < 0 || n >= lines.size() ? QString() : TableOfKey(lines.at(n));
}

QString TResultGridObject::GetChildColumn(int n) const
{
    const QStringList lines = keyLines(childKeys);
    return n < 0 || n >= lines.size() ? QString() : ColumnOfKey(lines.at(n));
}

QString TResultGridObject::TargetKey(int target) const
{
    if (target == -1)
        return parentKey;
    const QStringList lines = keyLines(childKeys);
    return target < 0 || target >= lines.size() ? QString() : lines.at(target);
}

QString TResultGridObject::BuildQuery(int target, const QString &valueText, TDirectDB *connection) const
{
    const QString key = TargetKey(target);
    const QString table = TableOfKey(key);
    const QString column = ColumnOfKey(key);
    if (table.isEmpty() || column.isEmpty())
        return QString();
    return QStringLiteral("select * \r\nfrom ") + quoteQualified(table, connection) + QStringLiteral(" \r\nwhere ")
           + quoteQualified(column, connection) + QStringLiteral(" = ") + valueText;
}

QString TResultGridObject::BuildDrillDownQuery(int target, TDirectDB *connection) const
{
    return BuildQuery(target, QStringLiteral("?"), connection);
}

QString TResultGridObject::BuildDrillDownQuery(int target, const QString &value, TDirectDB *connection) const
{
    QString literal;
    if (GetSQLTypeClass(qint16(columnSqlType)) == 2) {
        literal = TextToOdbcEscape(value);
    } else {
        QString prefix, suffix;
        const TSQLTypeInfo *type = connection ? connection->FindType(qint16(columnSqlType), columnTypeName) : nullptr;
        if (type) {
            prefix = type->literalPrefix;
            suffix = type->literalSuffix;
        } else {
            DebugLog(QStringLiteral("The datatype specified by field: '") + columnName + QStringLiteral("' should be ")
                     + columnTypeName
                     + QStringLiteral(", however this type is not returned by SQLTypeInfo function. This could be a "
                                      "bug in the ODBC driver."));
        }
        QString body = value;
        if (!suffix.isEmpty())
            body.replace(suffix, suffix + suffix);
        literal = prefix + body + suffix;
    }
    return BuildQuery(target, literal, connection);
}
