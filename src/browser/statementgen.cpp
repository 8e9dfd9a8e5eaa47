/*
 * Writes SQL statement templates for one catalog table, plus its CREATE TABLE script. Generate
 * picks the kind of statement, then runs a chain of steps: load the details, quote the table name,
 * build the column or SET list, build the key conditions. The steps return false on failure and
 * leave the reason in m_error, so the chain stops at the first failure and the caller gets an
 * empty text. Loading has to come first, because the list builders read the fields and keys that
 * the table's holder keeps. The public calls that produce a statement or script clear m_error at
 * their start, so an old reason does not survive into a new call.
 */
#include "browser/statementgen.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "dbaccess/sqltypeclass.h"
#include "dbaccess/typeinfo.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kNoFields = QStringLiteral("Unable to fetch the field names for the given table. Cannot continue.");

// A character that may stand in a parameter name.
bool IsMarkerNameChar(QChar c)
{
    // The ranges are ASCII on purpose of the result: a letter such as "é" is refused here, while
    // QChar::isLetter would accept it.
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
           || u == '.' || u == '/' || u == '`';
}

// Only writes to the debug log. The callers keep the column in the statement even when its type is
// unknown to the driver.
void LogMissingType(const TDBFields &field, const QString &table)
{
    DebugLog(QStringLiteral("Field '") + field.Name + QStringLiteral("' in table '") + table
             + QStringLiteral("' is of type '") + field.TypeName
             + QStringLiteral("'. However, the SQLGetTypeInfo method did not return information about this type, "
                              "indicating a problem in the ODBC driver."));
}

}  // namespace

QString ParameterMarker(const QString &paramChar, const QString &column)
{
    // Replacement is one for one on a copy, so the name keeps its length and the caller's column
    // name stays intact for quoting. With ":" in front, "a(b)" becomes ":a_b_".
    QString name = column;
    for (QChar &c : name) {
        if (!IsMarkerNameChar(c))
            c = QLatin1Char('_');
    }
    return paramChar + name;
}

TStatementGenerator::TStatementGenerator(TDirectDB *db, TDBPlugin *plugin, const QString &paramChar)
    : m_db(db), m_plugin(plugin), m_paramChar(paramChar)
{
}

// The result is false in every case, so a caller can record the reason and fail in one return
// statement.
bool TStatementGenerator::Refuse(const QString &message)
{
    m_error = message;
    return false;
}

bool TStatementGenerator::LoadFor(TDBTable *table, bool withPlugin)
{
    // Without the plug-in, fields that are already loaded are enough, and the connection is not
    // asked whether it is busy. With withPlugin set, the details are loaded again even when fields
    // exist.
    if (!withPlugin && table->holder->fields)
        return true;
    // This test stands before LoadDetails so that a busy connection is refused before any loading
    // starts. A null m_db skips the test.
    if (m_db && m_db->RefuseWhenBusy())
        return Refuse(TDirectDB::BusyText());
    table->LoadDetails(withPlugin ? m_plugin : nullptr, false);
    return true;
}

bool TStatementGenerator::QualifiedName(TDBTable *table, QString *out)
{
    return QuoteTableName(m_db, table->GetOwner(), table->GetName(), true, out, &m_error);
}

bool TStatementGenerator::KeyConditions(TDBTable *table, QString *out)
{
    out->clear();
    // A table without a key succeeds with an empty text. The callers take that as the sign to
    // leave out WHERE, so their statement then names no particular row.
    if (!table->holder->pkFields)
        return true;
    bool first = true;
    // With "::" as the marker prefix and names shown unquoted, the keys ID and LINE give "ID =
    // ::ID  AND LINE = ::LINE ". The space after a marker ends its name, since a space cannot
    // belong to one.
    for (const TPKField *key : *table->holder->pkFields) {
        QString column;
        if (!QuoteNamePart(m_db, key->fieldName, true, &column, &m_error))
            return false;
        if (!first)
            *out += QStringLiteral(" AND ");
        first = false;
        *out += column + QStringLiteral(" = ") + ParameterMarker(m_paramChar, key->fieldName) + QLatin1Char(' ');
    }
    return true;
}

bool TStatementGenerator::IsTaken(const TDBTable *table, int index, bool includeAuto, bool includeLong) const
{
    // There is no check here: the caller must have made sure that the field list exists and that
    // index lies inside it.
    const TDBFields &field = *table->holder->fields->at(index);
    // Either source is enough to call a column auto-increment: the flag in its own record, or what
    // the connection knows about its type.
    if (!includeAuto && (field.autoInc || IsAutoIncrementType(m_db, field.SQLType, field.TypeName)))
        return false;
    // In ODBC, -1 is the long text type and -4 the long binary type.
    if (!includeLong && (field.SQLType == -1 || field.SQLType == -4))
        return false;
    return true;
}

bool TStatementGenerator::ColumnLists(TDBTable *table, bool includeAuto, bool includeLong, QString *columns,
                                      QString *values)
{
    columns->clear();
    if (values)
        values->clear();
    if (!table->holder->fields || table->holder->fields->isEmpty()) {
        ShowInfo(kNoFields);
        return true;
    }
    // Counts the columns taken, not those seen, because the comma depends on it. If the first
    // field is skipped and A and B follow, the list is "A, B"; a test on i would put a comma in
    // front.
    int taken = 0;
    for (int i = 0; i < table->holder->fields->size(); ++i) {
        if (!IsTaken(table, i, includeAuto, includeLong))
            continue;
        const TDBFields &field = *table->holder->fields->at(i);
        QString name;
        if (!QuoteNamePart(m_db, field.Name, true, &name, &m_error))
            return false;
        if (taken > 0) {
            *columns += QStringLiteral(", ");
            // SelectStatement passes null here, as it needs no values. When both lists are wanted
            // they grow in the same pass, so the nth marker belongs to the nth column.
            if (values)
                *values += QStringLiteral(", ");
        }
        *columns += name;
        if (!m_db || !m_db->FindType(field.SQLType, field.TypeName))
            LogMissingType(field, table->GetName());
        // Each value is a parameter marker: an empty literal ("" for a number,
        // '' for a date) would not run, the marker lets the parameter dialog
        // ask for the value and bind it with the column's type.
        if (values)
            *values += ParameterMarker(m_paramChar, field.Name);
        ++taken;
    }
    return true;
}

bool TStatementGenerator::SetList(TDBTable *table, QString *out)
{
    out->clear();
    if (!table->holder->fields || table->holder->fields->isEmpty()) {
        ShowInfo(kNoFields);
        return true;
    }
    QString text;
    for (int i = 0; i < table->holder->fields->size(); ++i) {
        const TDBFields &field = *table->holder->fields->at(i);
        // Key columns are left out because KeyConditions places them in WHERE. Auto-increment and
        // long columns are left out as well.
        if (!IsTaken(table, i, false, false) || table->IsPrimaryKeyColumn(field.Name, true))
            continue;
        QString name;
        if (!QuoteNamePart(m_db, field.Name, true, &name, &m_error))
            return false;
        if (!m_db || !m_db->FindType(field.SQLType, field.TypeName))
            LogMissingType(field, table->GetName());
        text += name + QStringLiteral(" = ") + ParameterMarker(m_paramChar, field.Name) + QStringLiteral(" ,") + kCrLf
                + QStringLiteral("    ");
    }
    // Each assignment ends in " ,", a line break and four spaces. Trimming first makes the last
    // comma the final character, so the chop can remove it: A and B end as "A = ::A ,", a new
    // line, then "B = ::B ". With no assignments the text is empty and nothing is chopped.
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    *out = text;
    return true;
}

// ODBC drivers without quoted identifiers report a blank as the quote character. Trimming turns it
// into nothing, and the name then stands bare, as it does without a connection.
QString TStatementGenerator::CreateViewPrefix() const
{
    // The view's name is a placeholder in the connection's identifier quotes,
    // so the statement runs as it stands once the user has named the view.
    const QString quote = m_db ? m_db->identifierQuote.trimmed() : QString();
    return QStringLiteral("CREATE VIEW ") + quote + QStringLiteral("ViewName") + quote + QStringLiteral("\r\nAS\r\n");
}

QString TStatementGenerator::SelectStatement(TDBTable *table, const QString &prefix)
{
    m_error.clear();
    QString name, columns, keys;
    // A SELECT takes auto-increment and long columns too, hence the two true arguments, unlike
    // INSERT.
    if (!LoadFor(table, false) || !QualifiedName(table, &name) || !ColumnLists(table, true, true, &columns, nullptr)
        || !KeyConditions(table, &keys))
        return QString();
    QString text = prefix + QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + name;
    if (!keys.isEmpty())
        text += QStringLiteral(" WHERE ") + keys;
    return text;
}

QString TStatementGenerator::Generate(TStatementKind kind, TDBTable *table)
{
    // Cleared before the null test, so a call without a table returns an empty text with an empty
    // Error().
    m_error.clear();
    if (!table)
        return QString();
    QString name, columns, values, keys, set;
    switch (kind) {
    case TStatementKind::Select:
        return SelectStatement(table, QString());
    case TStatementKind::CreateView:
        return SelectStatement(table, CreateViewPrefix());
    // Dropping needs only the name, so no details are loaded and LoadFor's busy test is not made.
    case TStatementKind::DropTable:
    case TStatementKind::DropView:
        if (!QualifiedName(table, &name))
            return QString();
        return (kind == TStatementKind::DropTable ? QStringLiteral("DROP TABLE ") : QStringLiteral("DROP VIEW ")) + name;
    case TStatementKind::Insert:
        // Columns A and B of T, shown unquoted, give "INSERT INTO T(A, B)" and, on the next line,
        // "values (::A, ::B)".
        if (!LoadFor(table, true) || !QualifiedName(table, &name) || !ColumnLists(table, false, false, &columns, &values))
            return QString();
        return QStringLiteral("INSERT INTO ") + name + QLatin1Char('(') + columns + QLatin1Char(')') + kCrLf
               + QStringLiteral("values (") + values + QLatin1Char(')') + kCrLf;
    case TStatementKind::Update: {
        if (!LoadFor(table, true) || !QualifiedName(table, &name) || !SetList(table, &set) || !KeyConditions(table, &keys))
            return QString();
        QString text = QStringLiteral("UPDATE ") + name + kCrLf + QStringLiteral("SET ") + set;
        if (!keys.isEmpty())
            text += kCrLf + QStringLiteral("WHERE ") + keys;
        return text;
    }
    case TStatementKind::Delete: {
        if (!LoadFor(table, true) || !QualifiedName(table, &name) || !KeyConditions(table, &keys))
            return QString();
        QString text = QStringLiteral("DELETE FROM ") + name;
        if (!keys.isEmpty())
            text += kCrLf + QStringLiteral("WHERE ") + keys;
        return text;
    }
    }
    return QString();
}

bool TStatementGenerator::CreateTableScript(const TDBTableCollection &tables, const QString &caption, QString *script,
                                            QString *windowCaption)
{
    m_error.clear();
    // An unknown caption fails with an empty Error(), which tells it apart from a busy connection.
    // Neither failure touches the two output strings.
    TDBTableHolder *holder = tables.FindHolder(caption);
    if (!holder)
        return false;
    if (m_db && m_db->RefuseWhenBusy())
        return Refuse(TDirectDB::BusyText());
    TDBTable table(m_db, holder, false);
    // The cursor calls form a pair around the slow step; a return placed between them would leave
    // the busy cursor on.
    SetBusyCursor(true);
    *script = table.GetCreateTableScript(m_db, m_plugin, false);
    SetBusyCursor(false);
    *windowCaption = QStringLiteral("CREATE TABLE statement for ") + holder->Name;
    return true;
}
