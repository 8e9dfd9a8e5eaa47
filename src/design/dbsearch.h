#pragma once
#include "catalog/dbtablecollection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QRegularExpression;

class TDBPlugin;
class TDirectDB;

// The five kinds of objects a database search looks at.
enum class TSearchKind { Tables, Indexes, Views, Triggers, Procedures };

// The names a search found, one list per kind. Trigger entries of the own
// search are the table's qualified name, 51 blanks and the trigger's
// position in the table's trigger list; entries of a plug-in's query are the
// texts of its first column.
struct TDBSearchResult {
    QStringList tables;
    QStringList indexes;
    QStringList views;
    QStringList procedures;
    QStringList triggers;
    QStringList &Of(TSearchKind kind);
    void Clear();
};

struct TDBSearchRequest {
    QString text;
    QString owner; // empty: every owner
    bool matchCase = false;
    bool partialWords = true;
    QList<TSearchKind> kinds; // in the order Tables, Indexes, Views, Triggers, Procedures
};

// Finds objects of a connection whose names or definitions hold a text,
// without any window: through the plug-in's search query of a kind (which
// matches names) and by matching each object's DDL or source against a
// regular expression. It reads its own object lists (for the owner of the search;
// again when the owner changes). Long loops call `pump` after each object;
// `Stop` (from inside the pump, say) ends the search at the next object.
class TDBSearch
{
public:
    TDBSearch(TDirectDB *connection, TDBPlugin *plugin);

    // The kinds offered: tables and indexes; views, triggers and procedures
    // as far as a plug-in other than "Generic ODBC" supports them.
    QList<TSearchKind> OfferedKinds() const;
    static QString KindCaption(TSearchKind kind);

    // False, with `error` set, when the search could not run: an empty
    // text, an invalid pattern ("Invalid search pattern: " and the reason)
    // or a connection busy with a query run (then what was found so far
    // stays in `result`).
    bool Run(const TDBSearchRequest &request, TDBSearchResult *result, QString *error);
    void Stop() { m_stop = true; }
    bool Stopped() const { return m_stop; }

    // Each ticked kind owns an equal share of the bar.
    static int Progress(int step, int kinds, int done, int objects);

    // The tree caption of a result entry ("public.orders - Insert" for an own
    // trigger entry; plug-in entries as they are).
    QString EntryCaption(TSearchKind kind, const QString &entry) const;
    // The DDL or source text of a result entry (an own entry or a plug-in's
    // name); empty when the object is not found or has none.
    QString ObjectScript(TSearchKind kind, const QString &entry);

    TDBTableCollection &Tables() { return m_tables; }
    TDBProcCollection &Procedures() { return m_procedures; }

    std::function<void(const QString &)> onStatus;
    std::function<void(int)> onProgress;
    std::function<void()> pump;

private:
    // The plug-in's form ("table.trigger") of an own trigger entry; "" for others.
    QString PluginTriggerEntry(TSearchKind kind, const QString &entry) const;
    // The table of an index or trigger named in a plug-in's result; null when none.
    TDBTable *TableOfNamedObject(const QString &entry, QString *objectName);
    bool RunPluginSearch(TSearchKind kind, const TDBSearchRequest &request, QStringList *found);
    void OwnSearch(TSearchKind kind, const QRegularExpression &pattern, int step, int kinds, QStringList *found);
    void Status(const QString &text);
    bool Busy(QString *error) const;

    TDirectDB *m_connection;
    TDBPlugin *m_plugin;
    TDBTableCollection m_tables;
    TDBProcCollection m_procedures;
    bool m_tablesLoaded = false;
    bool m_proceduresLoaded = false;
    QString m_tablesOwner;
    QString m_proceduresOwner;
    bool m_stop = false;
    QString m_busyError;
};
