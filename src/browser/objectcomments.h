#pragma once
#include <QString>

class TDBPlugin;
class TDirectDB;

// The comments that users attach to catalog objects, for one data source:
// local ones in files of the data folder (UTF-8, one file per object, its
// name one safe file-name component), shared ones in the database's comment
// table "TABRIXCM", always written with bound values.
class UserComments
{
public:
    explicit UserComments(const QString &dataSourceName);

    // 0 no comment table, 1 a usable one, 2 one that is unusable; `owner`
    // and `name` (and `qualifiedName`) are set only when one is found.
    int FindCommentTable(TDirectDB *db, QString *qualifiedName, QString *owner = nullptr, QString *name = nullptr);
    static QString BuildCreateTableScript(TDirectDB *db);

    QString GetCommentFolder() const;
    QString GetLocalFileName(const QString &object, const QString &part) const;
    QString ReadLocal(const QString &object, const QString &part) const;
    // A blank comment removes the file; false when the file could not be
    // written or removed.
    bool WriteLocal(const QString &object, const QString &part, const QString &comment) const;

    // -1 the query failed, 0 no row, 1 found (the last row's comment).
    int ReadRemote(const QString &object, const QString &part, const QString &kind, const QString &owner,
                   const QString &table, TDirectDB *db, QString *comment) const;
    // Writes the row (an UPDATE that finds no row inserts one); false with
    // the connection's error text in `error` when the write failed.
    bool WriteRemote(const QString &object, const QString &part, const QString &comment, const QString &owner,
                     const QString &table, const QString &kind, const QString &userName, bool insert, TDirectDB *db,
                     QString *error) const;

private:
    QString m_dataSource;
};

// What the comments panel of a query window shows and saves: the keys of the
// shown object, the state of the remote comment table, and the save and
// create steps. Windows hold one and forward their memos' texts to it.
class TObjectComments
{
public:
    TObjectComments(TDirectDB *db, TDBPlugin *plugin, const QString &dataSourceName);

    static QString UnreadableMessage()
    {
        return QStringLiteral("Cannot save remote comment. Tabrix was not able to read the existing comments from the "
                              "table. Run Tabrix in debug mode for details.");
    }
    static QString NoTableMessage()
    {
        return QStringLiteral("Cannot save remote comment. The database has no usable comment table (TABRIXCM); the "
                              "comment is kept in the box.");
    }
    static QString FirstRowText()
    {
        return QStringLiteral("This table is used by Tabrix to store comments for other database objects.");
    }

    // Looks for the comment table (after a catalog refresh); the state.
    int RefreshTableState();
    int TableState() const { return m_tableState; }
    bool Connected() const;
    QString TableName() const { return m_tableQualified; }

    // Sets the shown object and reads both comments; an empty object clears
    // the keys and both texts. Refuses (texts empty, state -1) on a busy
    // connection.
    void Load(const QString &object, const QString &part, const QString &kind, QString *local, QString *remote);
    QString Object() const { return m_object; }
    QString Part() const { return m_part; }
    QString Kind() const { return m_kind; }
    int RemoteRowCount() const { return m_remoteRows; }

    // Saves a memo that was modified; true when the text was stored (the
    // caller then clears the memo's modified flag). The keys are kept, so
    // later edits of the same object are saved too. A failure shows an
    // error box and keeps everything.
    bool SaveLocal(const QString &text);
    bool SaveRemote(const QString &text);

    // The comment table's script: the plug-in's, else the built one.
    QString CreateTableScript();
    // Runs the confirmed script statement by statement, looks for the table
    // again and writes its first row. False (error box) when a statement failed.
    bool CreateRemoteTable(const QString &script);

private:
    TDirectDB *m_db;
    TDBPlugin *m_plugin;
    UserComments m_store;
    QString m_object;
    QString m_part;
    QString m_kind;
    int m_remoteRows = -1;
    int m_tableState = 0;
    QString m_tableQualified;
    QString m_tableOwner;
    QString m_tableName;
};
