#pragma once
#include <QList>
#include <QString>

class TDBPlugin;
class TDBProcCollection;
class TDBTable;
class TDirectDB;

// The class of a catalog tree node for its pop-up menu: 0 a node of level 0
// or 1, 7 an index (level 4 under "Indices"), else by the caption of the
// parent of the node's level-2 ancestor: "Tables" 1, "Views" 2,
// "System Tables" 3, "Procedures" 4, "Supported Data Types" 5, other 6.
int CatalogNodeClass(int level, const QString &parentCaption, const QString &level2ParentCaption);

// Which items of the catalog tree's pop-up are offered.
struct TTreePopupState {
    bool newTable = false;            // also "Generate Test Data...", "Generate CREATE TABLE Statement...",
    bool generateTestDataEnabled = false;  // "Generate INSERT INTO Statements...", "Create DataBag ..."
    bool generateCode = false;
    bool dropTable = false;
    bool dropView = false;
    bool rebuildIndex = false;
    bool runProcedure = false;
};
// `indexQueries`: the plug-in supports both its drop-index and its
// create-index query; `level2UnderTables`: the node is of level 2 under "Tables".
TTreePopupState TreePopupState(int nodeClass, bool hasPlugin, bool indexQueries, bool level2UnderTables);
// "Rebuild Index..." stays enabled only for an index of the table that is not
// its primary-key index (keys fetched again); false on a busy connection.
bool RebuildIndexEnabled(TDBTable *table, TDirectDB *db, TDBPlugin *plugin, const QString &indexName);
// The script handed to the query runner: header, drop script, a line with
// the query terminator, create script.
QString RebuildIndexScript(TDBPlugin *plugin, TDirectDB *db, TDBTable *table, const QString &indexName);

// One item of the "Additional Tasks" submenu.
struct TAdditionalTaskItem {
    bool separator = false;
    QString caption;   // "&" doubled, so the menu shows the name as it is
    QString taskName;  // the plug-in's task name, kept as the item's data
};
QList<TAdditionalTaskItem> AdditionalTaskItems(TDBPlugin *plugin);

// Owner and name of the procedure captioned `caption` as the model holds
// them; false when the model has no such procedure.
bool ProcedureOwnerAndName(const TDBProcCollection &procs, const QString &caption, QString *owner, QString *name);
