/*
 * Turns driver, plug-in and catalog records into captioned rows of text for display. A builder
 * sets the column captions and widths first, then appends its rows, so the order of the calls is
 * the order on screen. Numeric codes and flags pass through small helpers that turn them into
 * words, while plain numbers become decimal text. The finished list is returned by value, and
 * TDetailList::Value can look a row up in it by its caption.
 */
#include "browser/objectdetails.h"

#include "catalog/dbplugin.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/typeinfo.h"

QString TDetailList::Value(const QString &caption) const
{
    // The search runs from the top, so of two rows with one caption the earlier wins. Rows can
    // also be appended without Add, hence the isEmpty test before first(), which needs an element.
    // value(1) gives an empty string for a row holding only a caption, where at(1) would be out of
    // range.
    for (const QStringList &row : rows)
        if (!row.isEmpty() && row.first() == caption)
            return row.value(1);
    return {};
}

namespace ObjectDetails {

namespace {
QString YesNo(bool on)
{
    return on ? QStringLiteral("Yes") : QStringLiteral("No");
}
} // namespace

TDetailList DriverInformation(TDirectDB *db, TDBPlugin *plugin)
{
    TDetailList list;
    list.columns = {{QStringLiteral("Variable"), 170}, {QStringLiteral("Value"), 350}};
    // A null and a disconnected db are treated alike: the captions still appear, with empty
    // values, so the list has the same rows in both states.
    const bool live = db && db->connected;
    list.Add(DriverInfoFirstCaption(), live ? db->driverOdbcVersionText : QString());
    QString statements;
    // A limit of 0 reads "Unlimited" and a limit of 8 reads "8". Without a live connection the
    // text stays empty, so that a missing answer is not shown as "Unlimited".
    if (live)
        statements = db->maxConcurrentActivities == 0 ? QStringLiteral("Unlimited")
                                                      : QString::number(db->maxConcurrentActivities);
    list.Add(QStringLiteral("Max statements per connection"), statements);
    list.Add(QStringLiteral("DBMS Name."), live ? db->GetDBMSName() : QString());
    list.Add(QStringLiteral("DBMS Version."), live ? db->dbmsVersion : QString());
    list.Add(QStringLiteral("Database Name."), live ? db->GetDatabaseName() : QString());
    list.Add(QStringLiteral("Driver Name."), live ? db->driverName : QString());
    list.Add(QStringLiteral("Driver version."), live ? db->driverVersion : QString());
    // This row does not depend on the connection. An alias Demo with the file demo.dll gives "Demo
    // (demo.dll)".
    list.Add(QStringLiteral("Tabrix plugin."),
             plugin ? plugin->GetAlias() + QStringLiteral(" (") + plugin->GetFileName() + QLatin1Char(')')
                    : QStringLiteral("None"));
    return list;
}

// The codes are those of the SEARCHABLE column of SQLGetTypeInfo. Full searchability is 3 there
// and has no case of its own: it falls to the default, as does every other value outside 0 to 2.
QString SearchableText(int searchable)
{
    switch (searchable) {
    case 0:
        return QStringLiteral("Cannot be use in WHERE clause");
    case 1:
        return QStringLiteral("Yes, but only with LIKE predicate");
    case 2:
        return QStringLiteral("Yes, but not with LIKE predicate");
    default:
        return QStringLiteral("Yes, can be used in the WHERE clause");
    }
}

TDetailList DataTypeDetails(const TSQLTypeInfo &t)
{
    TDetailList list;
    list.columns = {{QStringLiteral("Parameter"), 130}, {QStringLiteral("Value"), 220}};
    list.Add(QStringLiteral("Type name"), t.typeName);
    list.Add(QStringLiteral("Type size"), QString::number(t.columnSize));
    // This flag and the next are numbers compared with 0, so a 2 reads "Yes" just as a 1 does.
    list.Add(QStringLiteral("Auto increment"), YesNo(t.autoUnique != 0));
    list.Add(QStringLiteral("Nullable"), YesNo(t.nullable != 0));
    list.Add(QStringLiteral("SQL Integer"), QString::number(t.sqlType));
    list.Add(QStringLiteral("Prefix"), t.literalPrefix);
    list.Add(QStringLiteral("Suffix"), t.literalSuffix);
    list.Add(QStringLiteral("Min scale"), QString::number(t.minimumScale));
    list.Add(QStringLiteral("Max scale"), QString::number(t.maximumScale));
    list.Add(QStringLiteral("Create param"), t.createParams);
    list.Add(QStringLiteral("Searchable"), SearchableText(t.searchable));
    return list;
}

TDetailList TableInformation(const TDBTableHolder &h)
{
    TDetailList list;
    list.columns = {{QStringLiteral("Variable"), 130}, {QStringLiteral("Value"), 350}};
    list.Add(QStringLiteral("Table Name"), h.Name);
    list.Add(QStringLiteral("Remarks"), h.Remarks);
    list.Add(QStringLiteral("Primary Key"), h.PrimaryKeys);
    list.Add(QStringLiteral("Foreign Key(s)"), h.ForeignKeys);
    list.Add(QStringLiteral("Dependent Table(s)"), h.DependentTables);
    return list;
}

TDetailList ColumnDetails(const QString &qualifiedTable, const QString &column, const TDBFields *f)
{
    TDetailList list;
    list.columns = {{QStringLiteral("Variable"), 130}, {QStringLiteral("Value"), 350}};
    list.Add(QStringLiteral("Table Name"), qualifiedTable);
    list.Add(QStringLiteral("Column Name"), column);
    // The rows below read through f, so this test must stay ahead of them, and after the two
    // names, which need no record.
    if (!f)
        return list;
    list.Add(QStringLiteral("Data Type"), f->TypeName);
    list.Add(QStringLiteral("Size"), QString::number(f->fSize));
    list.Add(QStringLiteral("Scale"), QString::number(f->ibScale));
    // The catalog record keeps nullability as a flag: allowed or not.
    list.Add(QStringLiteral("Null Allowed"), f->nullable ? QStringLiteral("Yes") : QStringLiteral("No"));
    list.Add(QStringLiteral("Default"), f->defaultValue);
    list.Add(QStringLiteral("Ordinal Position"), QString::number(f->oridinalPos));
    list.Add(QStringLiteral("Auto Increment"), YesNo(f->autoInc));
    return list;
}

TDetailList IndexDetails(const TDBIndex &index)
{
    TDetailList list;
    list.columns = {{QStringLiteral("Variable"), 130}, {QStringLiteral("Value"), 350}};
    list.Add(QStringLiteral("Table Name"), index.Name);
    list.Add(QStringLiteral("Columns"), index.ColNames);
    list.Add(QStringLiteral("Unique"), YesNo(index.Unique));
    // The record stores the opposite flag, so the words are swapped: Ascending true gives "No".
    list.Add(QStringLiteral("Descending"), index.Ascending ? QStringLiteral("No") : QStringLiteral("Yes"));
    list.Add(QStringLiteral("Pages"), QString::number(index.Pages));
    return list;
}

// The codes are those of COLUMN_TYPE in SQLProcedureColumns, where the result column (3) stands
// between input/output (2) and output (4). A 0 or a code above 5 gives "Unknown".
QString ParameterKindText(int colType)
{
    switch (colType) {
    case 1:
        return QStringLiteral("Input");
    case 2:
        return QStringLiteral("Input/Output");
    case 3:
        return QStringLiteral("Result Column");
    case 4:
        return QStringLiteral("Output");
    case 5:
        return QStringLiteral("Return Value");
    default:
        return QStringLiteral("Unknown");
    }
}

TDetailList ProcedureParameters(const TDBProcs &proc)
{
    TDetailList list;
    list.columns = {{QStringLiteral("Parameter Name"), 130},
                    {QStringLiteral("Type"), 110},
                    {QStringLiteral("Data Type"), 80},
                    {QStringLiteral("Size"), 60},
                    {QStringLiteral("Null Values"), 60}};
    // With no parameter list the result keeps its five column headings and has no rows.
    if (!proc.fields)
        return list;
    for (const TDBProcFields *p : *proc.fields) {
        // An entry may carry the not-supported text in place of a parameter name. Its other
        // members are then not shown, and four empty texts keep the row as wide as the headings.
        if (p->Name == NotSupportedText()) {
            list.rows.append({p->Name, QString(), QString(), QString(), QString()});
            continue;
        }
        // Nullability has three outcomes here: 0 is "Not Allowed", 1 is "Allowed", and anything
        // else, such as 2, is "Unknown".
        const QString nulls = p->nullable == 0   ? QStringLiteral("Not Allowed")
                              : p->nullable == 1 ? QStringLiteral("Allowed")
                                                 : QStringLiteral("Unknown");
        list.rows.append({p->Name, ParameterKindText(p->ColType), p->TypeName, QString::number(p->fSize), nulls});
    }
    return list;
}

} // namespace ObjectDetails
