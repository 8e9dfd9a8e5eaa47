#pragma once
// The offline backup run: each chosen table becomes a DataBag member, each
// view and stored procedure a script member, each table's triggers one
// script member; the members are written into a private folder beside the
// container and merged into one container file, then removed.
#include "databag/databag.h"

#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class TDBPlugin;
class TDirectDB;

// The objects picked by the user, as (kind letter, name) pairs. Names are
// compared exactly (letter case included); a name may hold ":" and ",".
class TDBObjectListParser
{
public:
    TDBObjectListParser() = default;
    // Entries kind letter + ":" + name separated by commas; the name is all
    // after the first ":" (so it may hold colons, but not commas: callers
    // with such names use Add).
    explicit TDBObjectListParser(const QString &text);
    void Add(QChar kind, const QString &name) { m_pairs.append({kind, name}); }
    bool Contains(const QString &name, QChar kind) const;
    bool IsEmpty() const { return m_pairs.isEmpty(); }

private:
    QList<QPair<QChar, QString>> m_pairs;
};

// One member a run produced.
struct TDBObjectNameHolder
{
    QString name;        // the qualified name
    char kind = 'T';
    QString description; // the table's foreign-key text for "T"
    QString filePath;    // the member file in the private folder
    QString memberName;  // the name stored in the container
};

// Progress of a run: kind 'T' (tables and views), 'P' (procedures) or 'C'
// (merging), the 1-based position and the count.
using TBackupProgress = std::function<void(char kind, int current, int total, const QString &object)>;

class TDBBackupRun
{
public:
    enum Flag { kTables = 1, kViews = 2, kProcedures = 4, kTriggers = 8 };

    // `db`/`plugin`: the run's own connection; procedures are read through
    // `procDb`/`procPlugin` (the query window's), or `db` when null.
    TDBBackupRun(TDirectDB *db, TDBPlugin *plugin, TDirectDB *procDb = nullptr, TDBPlugin *procPlugin = nullptr);

    // True when the container was written. Failures of single objects are
    // counted errors in the message log (level "ERROR") and the run goes on;
    // a stopped run, a run without a connection and a failed container write
    // write no container and leave no members behind.
    bool Run(const QString &containerPath, int flags, const TDBObjectListParser &picked,
             const TBackupProgress &progress = {}, const TDataBagProgress &rowProgress = {});
    // From any thread: ends the run before its next object; a DataBag being
    // written stops after its current row.
    void Stop();
    bool WasStopped() const { return m_stop.load(); }
    const QList<TDBObjectNameHolder> &Members() const { return m_members; }

    // The foreign-key text cut at an entry boundary to fit a container text.
    static QString CutForeignKeyText(const QString &text);

private:
    void CountedError(const QString &text);

    TDirectDB *m_db;
    TDBPlugin *m_plugin;
    TDirectDB *m_procDb;
    TDBPlugin *m_procPlugin;
    std::atomic<bool> m_stop{false};
    std::atomic<TDataBag *> m_bag{nullptr};
    QList<TDBObjectNameHolder> m_members;
};
