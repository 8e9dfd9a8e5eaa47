// The catalog tree's model: folders known by kind, lookups and categories.
#include "browser/catalogfill.h"
#include "browser/catalogtreemodel.h"
#include "catalog/dbtablecollection.h"
#include "browsertestsupport.h"
#include "dbaccess/directdb.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Kind = TCatalogNodeKind;

// Describes a table node with two child folders, each carrying the table's owner and name. Without
// an owner the text is the bare name, which lets the tests create tables that read like folders.
TCatalogNodeSpec TableSpec(const QString &owner, const QString &name)
{
    return {owner.isEmpty() ? name : owner + QLatin1Char('.') + name, Kind::Table, 5, owner, name,
            {{QStringLiteral("Fields"), Kind::Fields, 55, owner, name, {}},
             {QStringLiteral("Indices"), Kind::Indices, 32, owner, name, {}}}};
}
} // namespace

TEST(CatalogTreeModel, FoldersAreKnownByKindNotByText)
{
    TCatalogTreeModel model;
    // The folders have to exist before RootChild can find one by kind.
    model.AddNodes(model.Root(), CatalogFill::FirstLevelFolders());
    TCatalogNode *tables = model.RootChild(Kind::TablesFolder);
    ASSERT_TRUE(tables);
    // A table named "Tables" and one named "Matview" are tables, not folders.
    model.AddNodes(tables, {TableSpec({}, QStringLiteral("Tables")), TableSpec({}, QStringLiteral("Matview"))});
    EXPECT_EQ(model.RootChild(Kind::TablesFolder), tables);
    TCatalogNode *named = tables->Child(0);
    EXPECT_EQ(named->kind, Kind::Table);
    // Levels count from the root: root 0, folder 1, table 2, "Indices" 3, index 4. AncestorAt
    // below takes the same numbers.
    EXPECT_EQ(named->Level(), 2);
    EXPECT_EQ(CatalogFill::NodeCategory(named), 1);
    EXPECT_EQ(CatalogFill::NodeCategory(tables), 0);
    TCatalogNode *index = model.AddNode(named->ChildByKind(Kind::Indices), {QStringLiteral("ix"), Kind::Index, 56, {}, {}, {}});
    EXPECT_EQ(index->Level(), 4);
    EXPECT_EQ(CatalogFill::NodeCategory(index), 7);
    EXPECT_EQ(index->AncestorAt(2), named);
    EXPECT_EQ(index->AncestorAt(1), tables);

    // Extended type folders go before "Supported Data Types".
    TCatalogNode *types = model.RootChild(Kind::DataTypesFolder);
    // The row of "Supported Data Types" is read before the insertion; the new folder takes that
    // row and pushes the old one down by one.
    TCatalogNode *mat = model.AddNode(model.Root(), {QStringLiteral("Matview"), Kind::ExtendedTypeFolder, 51, {}, {}, {}},
                                      types->Row());
    // The placeholder is a child of the new folder, so it doesn't show up in the list of the
    // root's children read below.
    model.AddPlaceholder(mat);
    QStringList order;
    for (int i = 0; i < model.Root()->ChildCount(); ++i)
        order << model.Root()->Child(i)->text;
    EXPECT_EQ(order, (QStringList{"Tables", "System Tables", "Views", "Procedures", "Matview", "Supported Data Types"}));
    EXPECT_TRUE(mat->HasPlaceholder());
    // Text search walks the tree in order: the table "Matview" comes first.
    EXPECT_EQ(model.FindByText(QStringLiteral("Matview")), tables->Child(1));
    EXPECT_EQ(CatalogFill::NodeCategory(tables->Child(1)), 1);
}

// With an owner like "sales.dept" the text "sales.dept.t0" can't be split reliably at a dot, so
// owner and name have to come from their roles.
TEST(CatalogTreeModel, ItemsAnswerOwnerNameAndKindAndFoldersFillInOneInsertion)
{
    TCatalogTreeModel model;
    model.AddNodes(model.Root(), CatalogFill::FirstLevelFolders());
    TCatalogNode *tables = model.RootChild(Kind::TablesFolder);
    int inserts = 0;
    // Connected after the first-level folders were added, so only the insertion of the tables is
    // counted.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QList<TCatalogNodeSpec> specs;
    for (int i = 0; i < 1000; ++i)
        specs << TableSpec(QStringLiteral("sales.dept"), QStringLiteral("t%1").arg(i));
    model.AddNodes(tables, specs);
    // One signal covers all 1000 tables and the two child folders of each; views then update once
    // instead of once per node.
    EXPECT_EQ(inserts, 1);
    // The index refers to the first table, so it may be used only until ClearChildren removes that
    // table.
    const QModelIndex first = model.index(0, 0, model.IndexOf(tables));
    EXPECT_EQ(first.data().toString(), QStringLiteral("sales.dept.t0"));
    EXPECT_EQ(first.data(TCatalogTreeModel::OwnerRole).toString(), QStringLiteral("sales.dept"));
    EXPECT_EQ(first.data(TCatalogTreeModel::NameRole).toString(), QStringLiteral("t0"));
    EXPECT_EQ(first.data(TCatalogTreeModel::KindRole).toInt(), static_cast<int>(Kind::Table));
    EXPECT_EQ(model.rowCount(first), 2);
    EXPECT_EQ(model.parent(first), model.IndexOf(tables));
    model.ClearChildren(tables);
    EXPECT_EQ(model.rowCount(model.IndexOf(tables)), 0);
}

// The search of "Find...": lower-case substring match over the start node's
// subtree, the start node first, never outside it, never a placeholder.
TEST(CatalogTreeModel, FindSearchesTheSubtreeInLowerCase)
{
    TCatalogTreeModel model;
    model.AddNodes(model.Root(), CatalogFill::FirstLevelFolders());
    // Gives the root a caption of its own, so the search can show that the start node is checked
    // too.
    model.SetText(model.Root(), QStringLiteral("PgData"));
    TCatalogNode *tables = model.RootChild(Kind::TablesFolder);
    TCatalogNode *views = model.RootChild(Kind::ViewsFolder);
    model.AddNodes(tables, {TableSpec(QStringLiteral("public"), QStringLiteral("T2500")),
                            TableSpec(QStringLiteral("public"), QStringLiteral("orders")),
                            TableSpec(QStringLiteral("sales"), QStringLiteral("t2500_archive"))});
    model.AddNodes(views, {TableSpec(QStringLiteral("public"), QStringLiteral("v_t2500"))});
    TCatalogNode *t2500 = tables->Child(0);
    TCatalogNode *orders = tables->Child(1);
    TCatalogNode *archive = tables->Child(2);
    TCatalogNode *ordersFields = orders->ChildByKind(Kind::Fields);
    // Sits two levels below orders and mixes upper and lower case, so finding it takes both the
    // descent and the case-insensitive comparison.
    TCatalogNode *customer = model.AddNode(ordersFields, {QStringLiteral("Customer_Id"), Kind::Column, 56, {}, {}, {}});
    TCatalogNode *procs = model.RootChild(Kind::ProceduresFolder);
    model.AddPlaceholder(procs);

    const struct {
        const char *what;
        TCatalogNode *start;
        const char *text;
        // A null start searches from the root. The walk visits a node before its children and
        // returns the first match, so "t2500" gives the table and not t2500_archive or v_t2500,
        // which come later. Both the caption and the searched text are lowered, as the "T2500"
        // case shows. An empty text would be part of every caption, so it is expected to find
        // nothing.
        TCatalogNode *found;
    } cases[] = {
        {"whole tree, part of a caption", nullptr, "t2500", t2500},
        {"upper case in the caption, lower in the text", nullptr, "T2500", t2500},
        {"the start node itself matches and is kept", t2500, "t25", t2500},
        {"the next match below a non-matching start", orders, "cust", customer},
        {"a folder searches its own children only", views, "t2500", views->Child(0)},
        {"nothing after the start's subtree is looked at", orders, "archive", nullptr},
        {"a later sibling's subtree is not the start's", t2500, "orders", nullptr},
        {"from the root everything fetched is searched", model.Root(), "archive", archive},
        {"the root's own caption", nullptr, "pgdata", model.Root()},
        {"placeholders are no nodes", procs, "temporary", nullptr},
        {"nothing matches", nullptr, "zzz", nullptr},
        {"an empty text finds nothing", nullptr, "", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(model.FindInSubtree(c.start, QLatin1String(c.text)), c.found) << c.what;
}

// The way to a node survives the tree being filled again.
TEST(CatalogTreeModel, PathsFindTheSameNodeAfterARefill)
{
    TCatalogTreeModel model;
    model.AddNodes(model.Root(), CatalogFill::FirstLevelFolders());
    TCatalogNode *tables = model.RootChild(Kind::TablesFolder);
    model.AddNodes(tables, {TableSpec({}, QStringLiteral("Fields")), TableSpec({}, QStringLiteral("b"))});
    // Both paths are taken before the tree is cleared and hold no dependence on the old nodes,
    // which no longer exist when the paths are used.
    const auto fieldsOfB = TCatalogTreeModel::PathOf(tables->Child(1)->ChildByKind(Kind::Fields));
    const auto tableNamedFields = TCatalogTreeModel::PathOf(tables->Child(0));
    EXPECT_TRUE(TCatalogTreeModel::PathOf(model.Root()).isEmpty());
    // The root has an empty path, and an empty path leads back to it.
    EXPECT_EQ(model.NodeAt({}), model.Root());

    // Removes only the children, so the tables pointer itself stays valid for the refill.
    model.ClearChildren(tables);
    // A path whose nodes are gone gives null, not the nearest ancestor that is left.
    EXPECT_EQ(model.NodeAt(fieldsOfB), nullptr);
    // The table named "Fields" moves from row 0 to row 2, so a path made of row numbers would lead
    // to table "a" instead.
    model.AddNodes(tables, {TableSpec({}, QStringLiteral("a")), TableSpec({}, QStringLiteral("b")),
                            TableSpec({}, QStringLiteral("Fields"))});
    EXPECT_EQ(model.NodeAt(fieldsOfB), tables->Child(1)->ChildByKind(Kind::Fields));
    // Kinds tell a table named "Fields" from a "Fields" folder.
    EXPECT_EQ(model.NodeAt(tableNamedFields), tables->Child(2));
}

// The Procedures folder lists the user's procedures by qualified name, and
// those of PostgreSQL's own schemas after them, also by name.
TEST(CatalogTreeModel, ProceduresStandByQualifiedNameTheSystemsLast)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // The functions are created in another order than the one expected, so the listing has to sort
    // them. "Zeta" names no schema and goes to public by default.
    for (const char *sql : {"create schema zeta", "create function zeta.first() returns integer language sql as $$ select 1 $$",
                            "create function public.mult() returns integer language sql as $$ select 2 $$",
                            "create function public.add_and_mult() returns integer language sql as $$ select 3 $$",
                            "create function \"Zeta\"() returns integer language sql as $$ select 4 $$"})
        ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")), QString(), pg.Dsn(), true,
                 false);
    ASSERT_TRUE(db.connected);
    TDBProcCollection procs;
    // An empty owner lists the procedures of all schemas, which brings in the system's own.
    ASSERT_TRUE(db.getListOfProcs(&procs, QString()));
    ASSERT_GT(procs.Count(), 100); // the system's functions too
    QStringList names;
    for (const TCatalogNodeSpec &spec : CatalogFill::ProcedureNodes(procs, false))
        names << spec.text;
    // Equal counts show that no procedure was left out while sorting or grouping.
    ASSERT_EQ(names.size(), procs.Count());
    // The order ignores case: compared by character codes, "public.Zeta" would stand before
    // "public.add_and_mult". The first four entries are the functions created above, so the
    // system's begin at position 4.
    EXPECT_EQ(names.mid(0, 4), (QStringList{QStringLiteral("public.add_and_mult"), QStringLiteral("public.mult"),
                                            QStringLiteral("public.Zeta"), QStringLiteral("zeta.first")}));
    EXPECT_TRUE(names.at(4).startsWith(QLatin1String("information_schema.")) || names.at(4).startsWith(QLatin1String("pg_catalog.")))
        << names.at(4).toStdString();
    QStringList system = names.mid(4);
    QStringList sorted = system;
    // The sort must be stable. Overloaded functions share a name and others may differ only in
    // case, and these compare as equal; a plain sort could swap them and make a correctly ordered
    // list look wrong.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(system, sorted);
}
