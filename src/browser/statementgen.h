#pragma once
#include "dbaccess/namequoting.h"

#include <QString>

class TDBPlugin;
class TDBTable;
class TDBTableCollection;
class TDirectDB;

// ---- identifiers ----------------------------------------------------------
// Names are quoted part by part through dbaccess/namequoting.h.
// `paramChar` followed by the column name, every character that a parameter
// name cannot hold turned into "_" ("b c" gives "::b_c").
QString ParameterMarker(const QString &paramChar, const QString &column);

// ---- statement templates --------------------------------------------------
enum class TStatementKind { Select, CreateView, Insert, Update, Delete, DropTable, DropView };

// Writes the statement templates of a table for the query editor: values the
// user supplies stand as parameter markers. The text of
// Generate is what the SQL formatter receives (the DROP statements are
// inserted as they are, see PassesFormatter).
class TStatementGenerator
{
public:
    TStatementGenerator(TDirectDB *db, TDBPlugin *plugin, const QString &paramChar);

    static QString NoTableMessage() { return QStringLiteral("You must select a table or view to generate SELECT statement"); }
    // "CREATE VIEW", the placeholder name ViewName in the connection's
    // identifier quotes, then "AS" on a line of its own.
    QString CreateViewPrefix() const;
    static bool PassesFormatter(TStatementKind kind)
    {
        return kind != TStatementKind::DropTable && kind != TStatementKind::DropView;
    }

    // The statement's text; empty with Error() set when it cannot be written
    // (busy connection, a name the driver cannot quote).
    QString Generate(TStatementKind kind, TDBTable *table);
    // SELECT with `prefix` in front (empty, or CreateViewPrefix()).
    QString SelectStatement(TDBTable *table, const QString &prefix);
    QString Error() const { return m_error; }

    // The CREATE TABLE script of the holder captioned `caption` in `tables`
    // (the plug-in's script when it has one) and the window caption to show
    // it under; false, with nothing shown, when there is no such holder or the
    // connection is busy (Error() then says so).
    bool CreateTableScript(const TDBTableCollection &tables, const QString &caption, QString *script,
                           QString *windowCaption);

private:
    bool Refuse(const QString &message);
    bool LoadFor(TDBTable *table, bool withPlugin);
    bool QualifiedName(TDBTable *table, QString *out);
    // "key = marker " per key column joined by " AND "; empty without a key.
    bool KeyConditions(TDBTable *table, QString *out);
    // Column list (and value templates) of the columns taken.
    bool ColumnLists(TDBTable *table, bool includeAuto, bool includeLong, QString *columns, QString *values);
    bool SetList(TDBTable *table, QString *out);
    bool IsTaken(const TDBTable *table, int index, bool includeAuto, bool includeLong) const;

    TDirectDB *m_db;
    TDBPlugin *m_plugin;
    QString m_paramChar;
    QString m_error;
};
