#pragma once
#include "catalog/dbtablecollection.h"

#include <QString>

class TDBPlugin;
class TDirectDB;

// Table-type groups of a table listing.
enum TableTypeGroup : int {
    kGroupTables = 0,
    kGroupViews = 1,
    kGroupTablesAndSystem = 2,
    kGroupSystemTables = 3,
    kGroupTablesAndViews = 4,
    kGroupNamedType = 6,
};

// Fetches a connection's catalog into a window's catalog lists: the listings,
// and each table's columns, indexes and keys at most once until the lists are
// emptied. Applies the plug-in's catalog parameters. Every fetch first asks
// the connection whether a run holds it and makes no driver call then.
class TCatalogLoader
{
public:
    TCatalogLoader(TDirectDB *connection, TDBPlugin *plugin, TDBTableCollection &tables,
                   TDBTableCollection &extendedTables, TDBProcCollection &procedures);

    TDirectDB *Connection() const { return m_db; }
    TDBPlugin *Plugin() const { return m_plugin; }

    // A yes/no plug-in parameter: "yes" in any letter case; `withoutPlugin`
    // when no plug-in is in use.
    bool PluginFlag(const QString &name, bool withoutPlugin) const;
    QString PluginText(const QString &name) const;

    // Fills `collection` with one listing (owner blank: all owners; the name
    // filter gets "%" appended). Empties both table lists first when asked.
    bool LoadTableList(TDBTableCollection &collection, int group, const QString &typeName, bool emptyFirst,
                       const QString &owner, const QString &filter);
    void ClearTableCollections();

    // The table of that owner and name, first in the table list, then in the
    // extended list; null when neither has it.
    TDBTable *FindTable(const QString &owner, const QString &name) const;

    // Each returns true when it asked the driver (false when it was loaded
    // already, the connection is busy or the table is null).
    bool LoadTableColumns(TDBTable *table, bool onlyIfNotLoaded);
    // Indexes when the driver can list them; "SQLStatistics function is not
    // supported" in the debug log otherwise.
    bool FillIndexInformation(TDBTableHolder *holder, bool onlyIfNotLoaded);
    bool LoadIndexes(TDBTableHolder *holder, bool onlyIfNotLoaded);
    // Indexes, keys and relationships; no relationships while drill-down is off.
    bool LoadTableKeys(TDBTableHolder *holder, bool onlyIfNotLoaded, bool drillDownEnabled);
    bool LoadProcedureList(const QString &owner);
    bool LoadProcedureColumns(TDBProcs *proc, bool onlyIfNotLoaded);

    // The busy refusal of the connection (true: make no call).
    bool Busy() const;

private:
    TDirectDB *m_db;
    TDBPlugin *m_plugin;
    TDBTableCollection &m_tables;
    TDBTableCollection &m_extended;
    TDBProcCollection &m_procs;
};
