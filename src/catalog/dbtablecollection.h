#pragma once
#include "catalog/dbtable.h"
#include "dbaccess/catalogrecords.h"

#include <QHash>
#include <QList>
#include <QString>

// A relationship line: parent, "::", key column, " = ", child, "::", child
// column; without a parent only the key column stands left.
QString FormatRelationshipLine(const QString &parent, const QString &keyColumn, const QString &child,
                               const QString &childColumn);
// The parts of such a line; false (outputs unset) without " = ".
bool ParseRelationshipLine(const QString &line, QString *parent, QString *keyColumn, QString *child,
                           QString *childColumn);

// A connection's tables and views in listing order; owns them. Look-ups by
// qualified name and by name go through indexes built as tables are added
// (the first table of a name wins).
class TDBTableCollection : public TTableHolderSink
{
public:
    TDBTableCollection() = default;
    ~TDBTableCollection() override;
    TDBTableCollection(const TDBTableCollection &) = delete;
    TDBTableCollection &operator=(const TDBTableCollection &) = delete;

    virtual void DeleteAll();
    int Add(TDBTable *table);
    // Throws std::out_of_range outside 0 .. Count() - 1.
    TDBTable *Get(int index) const;
    int Count() const { return static_cast<int>(m_tables.size()); }

    TDBTable *FindByQualifiedName(const QString &text) const;
    TDBTable *Find(const QString &owner, const QString &name) const;
    TDBTable *FindByName(const QString &name, bool caseSensitive) const;
    TDBTableHolder *FindHolder(const QString &text) const;
    // A table named as typed in the editor: quotes removed, letter case
    // ignored; with `split` the text before the first dot is the owner, and
    // a table of that owner is preferred.
    TDBTable *FindForEditorWord(const QString &word, bool split, const QString &quote) const;

    // Records a relationship between two tables of the model (nothing when it
    // is there already).
    void AddRelationship(TDBTable *parent, TDBTable *child, const QString &keyColumn, const QString &childColumn,
                         bool onlyInModel);
    // Removes that relationship (this parent, key column and child column);
    // throws std::runtime_error when the child has no foreign-key list.
    void DeleteRelationship(TDBTable *parent, TDBTable *child, const QString &keyColumn, const QString &childColumn);

    // The local relationship file of `name` (a data source's display name) in
    // the folder "cache": read, and written whole (UTF-8, CR LF, through a
    // temporary file). SaveLocalRelationships returns false with `error` set
    // when the file could not be written.
    void LoadLocalRelationships(const QString &name);
    bool SaveLocalRelationships(const QString &name, QString *error = nullptr) const;
    static QString LocalRelationshipPath(const QString &name);

    // The table listing's hand-over: a table of `connection` around the holder.
    void AddListedHolder(TDirectDB *connection, TDBTableHolder *holder) override;

private:
    QList<TDBTable *> m_tables;
    QHash<QString, int> m_byQualifiedName;     // first table of each qualified name
    QHash<QString, QList<int>> m_byLowerName;  // lower-cased name -> tables in order
};

// A connection's stored procedures in listing order; owns them.
class TDBProcCollection : public TProcList
{
public:
    TDBProcCollection() = default;
    ~TDBProcCollection() override;
    TDBProcCollection(const TDBProcCollection &) = delete;
    TDBProcCollection &operator=(const TDBProcCollection &) = delete;

    virtual void DeleteAll();
    int Add(TDBProcs *proc);
    TDBProcs *Get(int index) const;
    int Count() const { return static_cast<int>(m_procs.size()); }
    TDBProcs *Find(const QString &owner, const QString &name) const;
    TDBProcs *FindByQualifiedName(const QString &text) const;
    // Frees and drops the procedures of the plug-in's system schemas
    // (nothing without a plug-in).
    void RemoveSystemProcedures(TDBPlugin *plugin);

    void AddListedProc(TDBProcs *proc) override { Add(proc); }
    int ProcCount() const override { return Count(); }
    TDBProcs *ProcAt(int index) const override { return Get(index); }

private:
    QList<TDBProcs *> m_procs;
};
