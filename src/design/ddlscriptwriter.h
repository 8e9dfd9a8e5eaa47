#pragma once
#include "design/scriptlistobject.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class TDBPlugin;
class TDBProcCollection;
class TDBTableCollection;
class TDirectDB;

// One item of the scripting wizard's object list.
struct TScriptItem {
    QString caption;
    TScriptListObject object;
};

// The counts a script's header gives.
struct TScriptCounts {
    int total = 0;
    int tables = 0;
    int views = 0;
    int procedures = 0;
};

// What writing a script came to.
struct TScriptOutcome {
    bool written = false;   // the file holds the new script
    QString writeError;     // why the file could not be written (it is then unchanged)
    QString failedObject;   // the object whose DDL could not be read (the script stops before it)
    QString failureReason;
    bool complete() const { return written && failedObject.isEmpty(); }
};

// The DDL script of catalog objects, written without any window: the
// list of objects to offer, the header and one block per object.
class TDDLScriptWriter
{
public:
    TDDLScriptWriter(TDirectDB *connection, TDBPlugin *plugin, TDBTableCollection *tables,
                     TDBProcCollection *procedures);

    // The objects of the catalog: tables and views by their qualified name,
    // procedures by owner and name (the bare name for a blank owner),
    // sorted by caption without regard to letter case. Objects of the
    // plug-in's system schemas, and its system tables, are left out.
    QList<TScriptItem> ListObjects(bool tables, bool views, bool procedures) const;

    static TScriptCounts Count(const QList<TScriptItem> &items);
    // The eight header lines, each ended by CR LF.
    static QString Header(const TScriptCounts &counts, const QDateTime &now);

    // One object's block; false, with `error` set, when its DDL cannot be
    // read. Views and procedures give nothing without a plug-in. A table's
    // trigger blocks go to `triggers` (with the table's block when null).
    // Foreign keys to the tables named in `leaveOut` (lower-cased
    // "owner.name") are left out of a table's block.
    bool Block(const TScriptListObject &object, QString *block, QString *error, QString *triggers = nullptr,
               const QStringList &leaveOut = QStringList());

    // Writes the header and the blocks of `items` to `path` in UTF-8 and
    // replaces the file only when the whole text is on disk. The blocks are
    // written in an order that runs: the schemas they go into (where the
    // plug-in says how to create one); each object after what it uses (the
    // plug-in's record of uses, tables before procedures whose bodies are
    // checked and foreign keys; without such a record: tables, views after
    // the views their text names, procedures); foreign keys whose parent
    // comes later (a cycle) by ALTER TABLE after all; then the triggers.
    // `progress` (optional) is
    // told before each object and after it, with the number done; it
    // returns false to stop.
    TScriptOutcome Write(const QString &path, const QList<TScriptItem> &items,
                         const std::function<bool(int done, int total, const QString &caption)> &progress = {});

    bool scriptIndexes = true;
    bool scriptTriggers = false;

private:
    bool IsSystemObject(const QString &owner) const;

    TDirectDB *m_connection;
    TDBPlugin *m_plugin;
    TDBTableCollection *m_tables;
    TDBProcCollection *m_procedures;
};
