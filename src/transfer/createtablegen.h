#pragma once
#include "dbaccess/targetcolumnnames.h"
#include "dbaccess/typeinfo.h"

#include <QList>
#include <QString>

class TDirectDB;
struct TDBFields;

// What a data source says about names and types, as the CREATE TABLE
// generator needs it; read from a connection or made by hand.
struct TDriverFacts {
    quint16 maxTableNameLength = 0;  // 0: no limit
    quint16 maxColumnNameLength = 0; // 0: no limit
    quint16 identifierCase = 0;      // 1 upper, 2 lower, 3 sensitive, 4 mixed
    TIdentifierQuoting quoting;      // quote " " or "": names stay bare
    QList<TSQLTypeInfo> types;       // the driver's type list, in its order
    bool exactNumerics = true;       // see TTargetTypes
    QString dbmsName;                // of the data source (whose columns the table copies)

    static TDriverFacts Of(const TDirectDB &connection);
};

// Writes the CREATE TABLE statement of a new table whose columns are the
// result columns of a query, in the dialect of one data source: type names
// from its type list, names within its length limits, in its identifier case
// and quotes.
class TCreateTableGen
{
public:
    explicit TCreateTableGen(TDriverFacts facts) : m_facts(std::move(facts)) {}

    // The statement, lines ended by CR LF, the last line ")" without one.
    // Columns: name, SQL type, display size (fSize), column size
    // (cbPrecision), decimal digits (ibScale).
    QString BuildCreateTable(const QString &tableName, const QList<TDBFields *> &columns);
    // Set by BuildCreateTable when the table name or a column name was cut to
    // the driver's limit.
    QString Notice() const { return m_notice; }

    QString NormalizeColumnName(const QString &name, int position, const QList<TDBFields *> &columns) const;
    QString GetTypeName(qint16 sqlType, quint16 *createParamFlags, qint32 *columnSize) const;

private:
    TTargetColumnRules ColumnRules() const;

    TDriverFacts m_facts;
    QString m_notice;
};
