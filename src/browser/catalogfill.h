#pragma once
#include "browser/catalogtreemodel.h"

#include <QList>
#include <QString>
#include <functional>

class TDBTable;
class TDBTableCollection;
class TDBProcCollection;
struct TSQLTypeInfo;

// The nodes the catalog tree gets for what the catalog lists hold.
namespace CatalogFill {

// Icons (indexes into the window's image list).
enum Icon : int {
    kIconRoot = 0,
    kIconDetail = 2,
    kIconTables = 3,
    kIconDataTypes = 4,
    kIconTable = 5,
    kIconView = 6,
    kIconProcedure = 7,
    kIconDataType = 12,
    kIconBrowseFiltered = 13,
    kIconViews = 14,
    kIconProcedures = 15,
    kIconTrigger = 15,
    kIconScript = 16,
    kIconTriggerInsert = 19,
    kIconTriggerUpdate = 20,
    kIconTriggerDelete = 21,
    kIconExtension = 22,
    kIconIndices = 32,
    kIconBrowse = 49,
    kIconExtendedType = 51,
    kIconFields = 55,
    kIconItem = 56,
    kIconRelationship = 57,
    kIconTriggers = 59,
};

// The first-level folders of a new tree, in order.
QList<TCatalogNodeSpec> FirstLevelFolders();

// A table, system-table, view or extended-table node with its fixed children.
// `triggers`: a plug-in supporting triggers is in use (tables under "Tables"
// only); `plugin`: a plug-in is in use ("View DDL").
TCatalogNodeSpec TableNode(const TDBTable &table, TCatalogNodeKind kind, bool triggers, bool plugin);

struct TableNodes {
    QList<TCatalogNodeSpec> tables;
    QList<TCatalogNodeSpec> systemTables;
    QList<TCatalogNodeSpec> views;
};
// The nodes of the three folders, in list order. With more than 500 tables,
// `progress` gets the percentage done before each table (index * 100 / count).
TableNodes TableFolderNodes(const TDBTableCollection &list, bool triggers, bool plugin,
                            const std::function<void(int percent)> &progress);
// The nodes of an extended type folder: the tables of that type name.
QList<TCatalogNodeSpec> ExtendedTableNodes(const TDBTableCollection &list, const QString &typeName, bool plugin);
QList<TCatalogNodeSpec> ProcedureNodes(const TDBProcCollection &list, bool plugin);
QList<TCatalogNodeSpec> DataTypeNodes(const QList<TSQLTypeInfo> &types);
// The icon of a trigger by the first letter of its type text.
int TriggerIcon(const QString &typeText);

// Node category as the catalog pop-up menu reads it: 0 root and first-level
// nodes, 1 under "Tables", 2 "Views", 3 "System Tables", 4 "Procedures",
// 5 "Supported Data Types", 6 any other first-level node, 7 an index node.
int NodeCategory(TCatalogNode *node);

} // namespace CatalogFill
