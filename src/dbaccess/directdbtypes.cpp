// Look-ups in the connection's type list and the quoting of identifiers.
#include "dbaccess/directdb.h"

const TSQLTypeInfo *TDirectDB::FindTypeByName(const QString &typeName) const
{
    return FindTypeByNameIn(m_typeInfoList, typeName);
}

const TSQLTypeInfo *TDirectDB::FindType(qint16 sqlType, const QString &typeName) const
{
    return FindTypeIn(m_typeInfoList, sqlType, typeName);
}

QString TDirectDB::GetTypeNameForSQLType(qint16 sqlType, quint16 *createParamFlags, qint32 *columnSize) const
{
    return TypeNameForSQLTypeIn(m_typeInfoList, sqlType, createParamFlags, columnSize);
}

QString TDirectDB::QuoteIdentifier(const QString &name) const
{
    // The braces fill the quoting rules by position, so these three members must keep this order.
    return QuoteIdentifierWith({identifierQuote, hasSchemaTerm, catalogSeparator}, name);
}

QString TDirectDB::QuoteIfNeeded(const QString &name) const
{
    // A name that needs no quotes is returned unchanged. QuoteIdentifier itself makes no such
    // test, so call it directly when the name must go through quoting in any case.
    return IdentifierNeedsQuotes(name) ? QuoteIdentifier(name) : name;
}
