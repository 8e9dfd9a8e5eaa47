/*
 * Turns catalog collections into plain node descriptions for the catalog tree, without touching
 * the tree itself. TableNode builds the entry for one table or view, and both table list functions
 * go through it, so its child layout applies to ordinary, system and extended tables alike. The
 * plugin and triggers flags only decide which optional children appear. NodeCategory works the
 * other way, deriving a number from where an existing node stands below the first-level folders.
 */
#include "browser/catalogfill.h"

#include "catalog/dbtablecollection.h"
#include "catalog/systemschema.h"
#include "dbaccess/typeinfo.h"

#include <algorithm>

namespace CatalogFill {

// The list order is the order of the folders. NodeCategory switches on these kinds, so a folder
// added here falls into its default category 6 until it gets a case there.
QList<TCatalogNodeSpec> FirstLevelFolders()
{
    return {
        {QStringLiteral("Tables"), TCatalogNodeKind::TablesFolder, kIconTables, {}, {}, {}},
        {QStringLiteral("System Tables"), TCatalogNodeKind::SystemTablesFolder, kIconTables, {}, {}, {}},
        {QStringLiteral("Views"), TCatalogNodeKind::ViewsFolder, kIconViews, {}, {}, {}},
        {QStringLiteral("Procedures"), TCatalogNodeKind::ProceduresFolder, kIconProcedures, {}, {}, {}},
        {QStringLiteral("Supported Data Types"), TCatalogNodeKind::DataTypesFolder, kIconDataTypes, {}, {}, {}},
    };
}

namespace {
// Owner and name stay empty here; TableNode fills them in for all children at once.
TCatalogNodeSpec Leaf(const char *text, TCatalogNodeKind kind, int icon)
{
    return {QString::fromLatin1(text), kind, icon, {}, {}, {}};
}
} // namespace

// A view gets two children, or three with the plugin. Anything else gets four, and a Table with
// triggers five. The plugin flag changes nothing for tables.
TCatalogNodeSpec TableNode(const TDBTable &table, TCatalogNodeKind kind, bool triggers, bool plugin)
{
    const TDBTableHolder *h = table.GetHolder();
    TCatalogNodeSpec spec{QualifyName(h->Owner, h->Name), kind,
                          kind == TCatalogNodeKind::View ? int(kIconView) : int(kIconTable), h->Owner, h->Name, {}};
    spec.children.append(Leaf("Fields", TCatalogNodeKind::Fields, kIconFields));
    if (kind == TCatalogNodeKind::View) {
        spec.children.append(Leaf("Browse Data", TCatalogNodeKind::BrowseData, kIconBrowse));
        if (plugin)
            spec.children.append(Leaf("View DDL", TCatalogNodeKind::ViewDDL, kIconScript));
    } else {
        spec.children.append(Leaf("Indices", TCatalogNodeKind::Indices, kIconIndices));
        // The flag alone is not enough: TableFolderNodes passes it for system tables too, and this
        // test on the kind keeps the Triggers child away from them.
        if (kind == TCatalogNodeKind::Table && triggers)
            spec.children.append(Leaf("Triggers", TCatalogNodeKind::Triggers, kIconTriggers));
        spec.children.append(Leaf("Browse Data", TCatalogNodeKind::BrowseData, kIconBrowse));
        spec.children.append(Leaf("Manage Relationship", TCatalogNodeKind::ManageRelationship, kIconRelationship));
    }
    // Owner and name stay on the children too, so that lookups below the
    // table never split a text at a dot.
    for (TCatalogNodeSpec &c : spec.children) {
        c.owner = h->Owner;
        c.name = h->Name;
    }
    return spec;
}

TableNodes TableFolderNodes(const TDBTableCollection &list, bool triggers, bool plugin,
                            const std::function<void(int)> &progress)
{
    TableNodes nodes;
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        // Reports only for lists above 500 entries. Entry 300 of 600 gives 50, and the last one
        // gives 99, so 100 is never reported. The 64-bit product keeps i * 100 from overflowing on
        // huge lists.
        if (count > 500 && progress)
            progress(static_cast<int>(static_cast<qint64>(i) * 100 / count));
        const TDBTable *t = list.Get(i);
        switch (t->GetHolder()->Type) {
        case 0:
            nodes.tables.append(TableNode(*t, TCatalogNodeKind::Table, triggers, plugin));
            break;
        case 1:
            nodes.views.append(TableNode(*t, TCatalogNodeKind::View, triggers, plugin));
            break;
        case 3:
            nodes.systemTables.append(TableNode(*t, TCatalogNodeKind::SystemTable, triggers, plugin));
            break;
        // Entries of any other Type get no node here; ExtendedTableNodes selects by TypeName
        // instead.
        default:
            break;
        }
    }
    return nodes;
}

// The type name has to match exactly, including case. Nodes keep the order of the list and never
// get a Triggers child.
QList<TCatalogNodeSpec> ExtendedTableNodes(const TDBTableCollection &list, const QString &typeName, bool plugin)
{
    QList<TCatalogNodeSpec> nodes;
    for (int i = 0; i < list.Count(); ++i) {
        const TDBTable *t = list.Get(i);
        if (t->GetHolder()->TypeName == typeName)
            nodes.append(TableNode(*t, TCatalogNodeKind::ExtendedTable, false, plugin));
    }
    return nodes;
}

QList<TCatalogNodeSpec> ProcedureNodes(const TDBProcCollection &list, bool plugin)
{
    // By qualified name, the user's before those of the system's schemas
    // (as system tables stand apart from tables), so that type-ahead finds one.
    QList<const TDBProcs *> sorted;
    // Only pointers are sorted, so the collection keeps its own order and must outlive this call.
    for (int i = 0; i < list.Count(); ++i)
        sorted.append(list.Get(i));
    std::stable_sort(sorted.begin(), sorted.end(), [](const TDBProcs *a, const TDBProcs *b) {
        const bool systemA = IsSystemSchema(a->Owner), systemB = IsSystemSchema(b->Owner);
        // When exactly one of the two is a system procedure, a goes first if b is that one. Names
        // are compared only within the same group, and those equal apart from case keep their list
        // order.
        if (systemA != systemB)
            return systemB;
        return a->GetQualifiedName().compare(b->GetQualifiedName(), Qt::CaseInsensitive) < 0;
    });
    QList<TCatalogNodeSpec> nodes;
    for (const TDBProcs *p : sorted) {
        TCatalogNodeSpec spec{p->GetQualifiedName(), TCatalogNodeKind::Procedure, kIconProcedure, p->Owner, p->Name, {}};
        if (plugin)
            spec.children.append({QStringLiteral("Procedure Script"), TCatalogNodeKind::ProcedureScript, kIconScript,
                                  p->Owner, p->Name, {}});
        nodes.append(spec);
    }
    return nodes;
}

// The type name serves as both text and name; the owner stays empty.
QList<TCatalogNodeSpec> DataTypeNodes(const QList<TSQLTypeInfo> &types)
{
    QList<TCatalogNodeSpec> nodes;
    for (const TSQLTypeInfo &t : types)
        nodes.append({t.typeName, TCatalogNodeKind::DataType, kIconDataType, {}, t.typeName, {}});
    return nodes;
}

// Only the first letter decides, and case matters: "UPDATE, DELETE" gets the update icon, while
// "update" falls through to the general one.
int TriggerIcon(const QString &typeText)
{
    if (typeText.startsWith(QLatin1Char('I')))
        return kIconTriggerInsert;
    if (typeText.startsWith(QLatin1Char('U')))
        return kIconTriggerUpdate;
    if (typeText.startsWith(QLatin1Char('D')))
        return kIconTriggerDelete;
    return kIconTrigger;
}

// Null, the root and the first-level folders give 0. Deeper nodes take the number of their folder
// at level 1, so a field at level 4 below a table in Tables gives 1.
int NodeCategory(TCatalogNode *node)
{
    if (!node)
        return 0;
    const int level = node->Level();
    // This has to come before the folder switch, which would otherwise report an index as part of
    // its table's folder, for example 1 instead of 7.
    if (level == 4 && node->parent && node->parent->kind == TCatalogNodeKind::Indices)
        return 7;
    if (level <= 1)
        return 0;
    // The level is at least 2 here, so an ancestor at level 1 exists and can be dereferenced.
    switch (node->AncestorAt(1)->kind) {
    case TCatalogNodeKind::TablesFolder:
        return 1;
    case TCatalogNodeKind::ViewsFolder:
        return 2;
    case TCatalogNodeKind::SystemTablesFolder:
        return 3;
    case TCatalogNodeKind::ProceduresFolder:
        return 4;
    case TCatalogNodeKind::DataTypesFolder:
        return 5;
    default:
        return 6;
    }
}

} // namespace CatalogFill
