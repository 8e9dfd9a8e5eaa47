#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TDBPlugin;
class TDirectDB;
class TDBProcs;
struct TDBFields;
struct TDBIndex;
struct TDBTableHolder;
struct TSQLTypeInfo;

// The content of one information list of the Catalog tab: captioned columns
// with their widths, and rows of texts (the first text is the row caption).
struct TDetailList {
    QList<QPair<QString, int>> columns;
    QList<QStringList> rows;

    void Add(const QString &caption, const QString &value) { rows.append({caption, value}); }
    // The value of the first row with that caption; empty when none.
    QString Value(const QString &caption) const;
};

// Builders of the information lists, from what the catalog lists hold.
namespace ObjectDetails {

// The caption of the first row of the driver list.
inline QString DriverInfoFirstCaption()
{
    return QStringLiteral("Supported ODBC version.");
}
TDetailList DriverInformation(TDirectDB *connection, TDBPlugin *plugin);
TDetailList DataTypeDetails(const TSQLTypeInfo &type);
QString SearchableText(int searchable);
TDetailList TableInformation(const TDBTableHolder &holder);
// `field` null: only the table and column names.
TDetailList ColumnDetails(const QString &qualifiedTable, const QString &column, const TDBFields *field);
TDetailList IndexDetails(const TDBIndex &index);
TDetailList ProcedureParameters(const TDBProcs &proc);
QString ParameterKindText(int colType);

} // namespace ObjectDetails
