#pragma once
#include "catalog/browsefilterdialog.h"
#include "dbaccess/catalogrecords.h"

#include <QString>
#include <QStringList>

#include <memory>

class QDomElement;
class QIODevice;
class TXMLAdapter;
class TDBPlugin;
class TDirectDB;

// The owner, "." and the name when the owner is not blank (the owner kept
// untrimmed); else the name alone.
QString QualifyName(const QString &owner, const QString &name);

// The source of a stored procedure from the plug-in, asked for under its
// qualified name without a trailing ";1"; empty without a plug-in.
QString GetProcedureText(const TDBProcs &proc, TDBPlugin *plugin, TDirectDB *db);

// One table or view of a connection's catalog: its holder of catalog data,
// filled on demand through the connection and the connection's plug-in.
class TDBTable
{
public:
    // A new holder of its own; not known to exist until opened.
    explicit TDBTable(TDirectDB *connection);
    // Around a listed holder; owns it (and its lists) only when `ownsHolder`.
    TDBTable(TDirectDB *connection, TDBTableHolder *holder, bool ownsHolder);
    ~TDBTable();
    TDBTable(const TDBTable &) = delete;
    TDBTable &operator=(const TDBTable &) = delete;

    TDirectDB *connection;
    TDBTableHolder *holder;
    qint64 recordCount = -1;  // -1 not counted yet
    bool ownsHolder;
    bool found;
    QString diffReport;
    QString browseColumns;
    // The browse-data filter shown for this table; none until first used.
    std::unique_ptr<TBrowseFilterDialog> filterDialog;

    TDBTableHolder *GetHolder() const { return holder; }
    QString GetName() const { return holder->Name; }
    QString GetOwner() const { return holder->Owner; }
    QString GetQualifiedName() const { return QualifyName(holder->Owner, holder->Name); }
    bool IsFound() const { return found; }

    // The first column whose name equals `name` without letter case; loads
    // the details first when the columns are absent and `load` is set.
    TDBFields *FindField(const QString &name, bool load);
    TTrigger *FindTrigger(const QString &name, const QString &typeLetter) const;
    bool IsForeignKeyColumn(const QString &name) const;
    bool IsPrimaryKeyColumn(const QString &name, bool caseSensitive) const;
    // Owner before the first dot, name after it, when the driver has a schema
    // term; else no owner and the whole text.
    void SplitQualifiedName(const QString &text, QString *owner, QString *name) const;
    // Frees the five lists with their entries; they read as absent after.
    void ClearHolderLists();

    // "owner.parent::key" of the child column's relationship; "" when none.
    QString GetForeignKeyTarget(const QString &childColumn) const;
    // "child::column" of every relationship on the key column, CR LF joined.
    QString GetDependentColumns(const QString &keyColumn) const;

    // Finds the table (tables and views) when not yet known to exist, and
    // loads its details when `load` is set.
    void Open(TDBPlugin *plugin, const QString &owner, const QString &name, bool load);
    void OpenByQualifiedName(TDBPlugin *plugin, const QString &qualifiedName, bool load);
    // Keys (once per holder), then columns and indexes that are absent (all
    // again with `reload`). False when a part could not be read; that part
    // is left absent, so the next load asks again.
    bool LoadDetails(TDBPlugin *plugin, bool reload);
    // The triggers through the plug-in's trigger query (on the main statement).
    bool LoadTriggers(TDBPlugin *plugin, bool force);
    // The number of records: cached, the plug-in's count or "select count(*)";
    // -2 when it cannot be had (the cached count is then kept).
    qint64 GetRecordCount(TDirectDB *db, TDBPlugin *plugin, bool recount, bool exact);
    int HasAutoIncrementColumn() const;
    void MarkPrimaryKeyIndexes();
    bool ExistsInDatabase() const;
    TDBIndex *FindIndex(const QString &name) const;

    // ---- scripts of the table (lines end in CR LF) --------------------------
    // CREATE TABLE with its key and, when "CreateIndexInDDL" is "1", the
    // index scripts; the plug-in's create-table text replaces the own one.
    QString GetCreateTableScript(TDirectDB *db, TDBPlugin *plugin, bool header);
    // The same statements for copying into any SQL tool: no terminator
    // lines, each statement ended by ";" and followed by an empty line.
    QString GetCreateTableStatements(TDirectDB *db, TDBPlugin *plugin);
    // One column line of CREATE TABLE; "ERROR" (after a box and a log line)
    // when the driver lists no such type.
    QString GetColumnDefinition(const TDBFields &field) const;
    // ALTER TABLE ... ADD PRIMARY KEY for a key of two or more columns, else "".
    QString GetAddPrimaryKeyScript() const;
    // One CREATE INDEX script per index that is not the primary key; with
    // `onlyIndex`, that index's alone.
    QString GetCreateIndexScript(TDirectDB *db, TDBPlugin *plugin, bool header, const QString &onlyIndex = QString());
    QString GetDropTableScript(bool header) const;
    // The column list of an INSERT template; the value templates, the
    // columns left out and the number taken through the out arguments.
    QString GetInsertLists(QString *skipped, QString *values, int *count, bool includeAuto, bool includeLong);
    // The SET list of an UPDATE template, one "name = value" item per
    // counted column.
    QString GetUpdateSetList(int *count, bool markers, bool includeAuto, bool includeLong, bool includeKey);

    // ---- the tagged table record (diagram files) --------------------------
    // Each returns the bytes moved. The readers raise TFileFormatError when
    // the bytes are not a whole record; readDBTable then leaves the holder as
    // it was (the record is read into a new holder, taken over on success).
    int writeDBTable(QIODevice &device) const;
    int readDBTable(QIODevice &device);
    static int writeTDBFields(QIODevice &device, const TDBFields &field);
    static int writeTDBIndex(QIODevice &device, const TDBIndex &index);
    static int writeTPKField(QIODevice &device, const TPKField &field);
    static int writeTFKField(QIODevice &device, const TFKField &field);
    static int readTDBFields(QIODevice &device, TDBFields *field);
    static int readTDBIndex(QIODevice &device, TDBIndex *index);
    static int readTPKField(QIODevice &device, TPKField *field);
    static int readTFKField(QIODevice &device, TFKField *field);

    // ---- the catalog cache's "table" element -----------------------------
    // WriteXml appends the element under `parent`; ReadXml fills the holder
    // from it (a list whose container is missing or holds nothing but
    // indentation stays absent; triggers are not stored). Always true.
    bool WriteXml(TXMLAdapter &xml, const QDomElement &parent) const;
    bool ReadXml(TXMLAdapter &xml, const QDomElement &element);
    static bool WriteFieldXml(TXMLAdapter &xml, const QDomElement &container, const TDBFields &field);
    static bool WriteIndexXml(TXMLAdapter &xml, const QDomElement &container, const TDBIndex &index);
    static bool WritePrimaryKeyXml(TXMLAdapter &xml, const QDomElement &container, const TPKField &field);
    static bool WriteForeignKeyXml(TXMLAdapter &xml, const QDomElement &container, const TFKField &field);
    static bool ReadFieldXml(TXMLAdapter &xml, const QDomElement &entry, TDBFields *field);
    static bool ReadIndexXml(TXMLAdapter &xml, const QDomElement &entry, TDBIndex *index);
    static bool ReadPrimaryKeyXml(TXMLAdapter &xml, const QDomElement &entry, TPKField *field);
    static bool ReadForeignKeyXml(TXMLAdapter &xml, const QDomElement &entry, TFKField *field);

private:
    // The qualified name with owner and name quoted apart where needed.
    QString QuotedQualifiedName() const;
    // The "FOREIGN KEY (...) REFERENCES ..." lines of relationships of two
    // or more columns (of every relationship where ForeignKeysGoIntoTable),
    // with the constraint's name and actions.
    QStringList CompositeForeignKeyLines() const;
    // The primary key's columns, quoted, in parentheses.
    QString PrimaryKeyColumnList() const;
    // Whether a key of several columns is written inside CREATE TABLE
    // instead of by ALTER TABLE (a target that cannot add one later).
    bool KeyGoesIntoCreateTable() const;
    // Whether every foreign key, of one column too, is a table constraint
    // (a target that ignores REFERENCES on a column).
    bool ForeignKeysGoIntoTable() const;
    bool IsInCompositeForeignKey(const QString &column) const;
    bool IsColumnTaken(const TDBFields &field, bool includeAuto, bool includeLong) const;
    qint64 RunRecordCount(TDirectDB *db, const QString &query, bool *ran);
};
