// Loading a connection's catalog into the window's lists and the tree nodes
// made of them, on PostgreSQL and SQLite.
#include "browsertestsupport.h"
#include "browser/catalogfill.h"
#include "browser/catalogloader.h"
#include "app/tabrixconfig.h"

namespace {

// Keeps the order of the nodes, so comparing the result with a list also checks the sorting.
QStringList Texts(const QList<TCatalogNodeSpec> &nodes)
{
    QStringList texts;
    for (const TCatalogNodeSpec &n : nodes)
        texts << n.text;
    return texts;
}

// Gives an empty list both for indexes that were never loaded (null) and for a loaded list without
// entries; a test that must tell them apart checks the pointer. Sorting makes the result
// independent of the driver's order.
QStringList IndexNames(const TDBTableHolder *h)
{
    QStringList names;
    if (h->indexes)
        for (const TDBIndex *i : *h->indexes)
            names << i->Name;
    names.sort();
    return names;
}

// Connects to a fresh PostgreSQL database holding the kBrowserPgSchema objects. The loaders are
// short-lived, and what they load stays in the three collections and the table holders, so one
// Loader() call can find what an earlier one listed.
class PostgresCatalog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(m_pg.Ok()) << m_pg.Error().toStdString();
        // The statements have to run in array order: orders refers to customers, and the views
        // select from tables created before them.
        for (const char *sql : kBrowserPgSchema)
            ASSERT_EQ(m_pg.Exec(QLatin1String(sql)), QString()) << sql;
        m_db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                                           m_pg.ConnectionString(), true, false);
        ASSERT_TRUE(m_db->connected);
    }
    TCatalogLoader Loader(TDBPlugin *plugin = nullptr)
    {
        return TCatalogLoader(m_db.get(), plugin, m_tables, m_extended, m_procs);
    }
    // Fills m_tables in two passes. The first passes true and starts the list anew, which is why a
    // second ListAll with another filter shows no tables of the first. The second passes false, so
    // the system tables join the tables and views already there. The assertion leaves only this
    // helper; the calling test goes on after a failure.
    void ListAll(TCatalogLoader loader, const QString &owner = {}, const QString &filter = {})
    {
        ASSERT_TRUE(loader.LoadTableList(m_tables, kGroupTablesAndViews, {}, true, owner, filter));
        loader.LoadTableList(m_tables, kGroupSystemTables, {}, false, owner, filter);
    }

    // Members are destroyed in reverse order: the collections go first, then the connection, and
    // the database object it is connected to after that.
    TestSettingsFile m_settings;
    FreshPostgresDb m_pg;
    std::unique_ptr<TDirectDB> m_db;
    TDBTableCollection m_tables;
    TDBTableCollection m_extended;
    TDBProcCollection m_procs;
};

} // namespace

TEST_F(PostgresCatalog, FoldersListOwnersTablesViewsAndTheOtherTypes)
{
    ListAll(Loader());
    const CatalogFill::TableNodes nodes = CatalogFill::TableFolderNodes(m_tables, false, false, {});
    QStringList tables = Texts(nodes.tables);
    // Leaves out tables of schemas the test did not create, so that the exact comparison below
    // depends only on its own schema.
    tables.removeIf([](const QString &t) { return !t.startsWith(QLatin1String("public.")) && !t.startsWith(QLatin1String("sales dept.")); });
    EXPECT_EQ(tables, (QStringList{"public.customers", "public.orders", "sales dept.customers"}));
    QStringList views = Texts(nodes.views);
    EXPECT_TRUE(views.contains(QStringLiteral("public.v")));
    EXPECT_FALSE(views.contains(QStringLiteral("public.mv")));

    // The owner and name of a node come from the model: a schema with a blank
    // inside finds its own table.
    const TCatalogNodeSpec *sales = nullptr;
    // The pointer refers to an element of nodes.tables, so nodes must stay alive and unchanged
    // while sales is used.
    for (const TCatalogNodeSpec &n : nodes.tables)
        if (n.text == QLatin1String("sales dept.customers"))
            sales = &n;
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->owner, QStringLiteral("sales dept"));
    EXPECT_EQ(sales->name, QStringLiteral("customers"));
    EXPECT_TRUE(Loader().FindTable(sales->owner, sales->name));

    // The materialized view is another table type; listed by its own type.
    const QStringList *types = m_db->GetOtherTableTypes();
    ASSERT_TRUE(types);
    ASSERT_TRUE(types->contains(QStringLiteral("MATVIEW"))) << types->join(',').toStdString();
    // The named type goes into its own collection, m_extended, so the ordinary list in m_tables
    // stays as it was.
    ASSERT_TRUE(Loader().LoadTableList(m_extended, kGroupNamedType, QStringLiteral("MATVIEW"), false, {}, {}));
    EXPECT_EQ(Texts(CatalogFill::ExtendedTableNodes(m_extended, QStringLiteral("MATVIEW"), false)),
              QStringList{"public.mv"});
}

TEST_F(PostgresCatalog, OwnerAndNameFiltersNarrowTheListing)
{
    ListAll(Loader(), QStringLiteral("sales dept"));
    EXPECT_EQ(Texts(CatalogFill::TableFolderNodes(m_tables, false, false, {}).tables),
              QStringList{"sales dept.customers"});
    // The name filter is a part of the name, not the whole: "cu" keeps customers and drops orders.
    // The result also no longer holds "sales dept.customers" from the listing before, so the new
    // list replaced the old one.
    ListAll(Loader(), QStringLiteral("public"), QStringLiteral("cu"));
    EXPECT_EQ(Texts(CatalogFill::TableFolderNodes(m_tables, false, false, {}).tables),
              QStringList{"public.customers"});
}

// The load functions return true when they loaded something and false when there was nothing to
// do. With true as the last argument of the column and index loads, details already present in the
// holder are kept and the driver is not called again.
TEST_F(PostgresCatalog, DetailsLoadOnceAndProceduresOnRequest)
{
    ListAll(Loader(), QStringLiteral("public"));
    TDBTable *orders = Loader().FindTable(QStringLiteral("public"), QStringLiteral("orders"));
    ASSERT_TRUE(orders);
    // Starts counting at zero after the listing, so only the detail loads below are counted.
    CallCounter calls;
    EXPECT_TRUE(Loader().LoadTableColumns(orders, true));
    EXPECT_TRUE(Loader().FillIndexInformation(orders->GetHolder(), true));
    // Taken after both first loads; the repeated calls must leave this total unchanged.
    const int first = calls.AllCalls();
    EXPECT_GT(first, 0);
    EXPECT_EQ(FieldNames(orders->GetHolder()), QStringLiteral("id, customer, amount"));
    EXPECT_FALSE(Loader().LoadTableColumns(orders, true));
    EXPECT_FALSE(Loader().FillIndexInformation(orders->GetHolder(), true));
    EXPECT_EQ(calls.AllCalls(), first) << "a second load asked the driver";

    // Keys with relationships, and none of them while drill-down is off.
    TDBTable *customers = Loader().FindTable(QStringLiteral("public"), QStringLiteral("customers"));
    ASSERT_TRUE(customers);
    CallCounter::Reset();
    // The last argument turns relationships off. Since orders refers to customers, an empty
    // DependentTables shows that they were really skipped, not that there were none.
    Loader().LoadTableKeys(customers->GetHolder(), true, false);
    EXPECT_EQ(CallCounter::Count("SQLForeignKeysW"), 0);
    EXPECT_TRUE(customers->GetHolder()->DependentTables.isEmpty());
    CallCounter::Reset();
    // The other direction with relationships on: orders holds the foreign key, so the referenced
    // table has to appear in its ForeignKeys.
    Loader().LoadTableKeys(orders->GetHolder(), true, true);
    EXPECT_GT(CallCounter::Count("SQLForeignKeysW"), 0);
    EXPECT_TRUE(orders->GetHolder()->ForeignKeys.contains(QStringLiteral("customers")))
        << orders->GetHolder()->ForeignKeys.toStdString();

    EXPECT_TRUE(Loader().LoadProcedureList(QStringLiteral("public")));
    EXPECT_EQ(Texts(CatalogFill::ProcedureNodes(m_procs, false)), QStringList{"public.f"});
    TDBProcs *f = m_procs.Find(QStringLiteral("public"), QStringLiteral("f"));
    ASSERT_TRUE(f);
    EXPECT_TRUE(Loader().LoadProcedureColumns(f, true));
    EXPECT_FALSE(Loader().LoadProcedureColumns(f, true));
    ASSERT_TRUE(f->fields);
    QStringList kinds;
    // Name and parameter kind are joined so that one comparison checks both. The function is
    // declared with "a int, out b text", so the input parameter reads "a=1" and the output
    // parameter "b=4".
    for (const TDBProcFields *p : *f->fields)
        kinds << p->Name + QLatin1Char('=') + QString::number(p->ColType);
    EXPECT_TRUE(kinds.contains(QStringLiteral("a=1"))) << kinds.join(' ').toStdString();
    EXPECT_TRUE(kinds.contains(QStringLiteral("b=4"))) << kinds.join(' ').toStdString();
}

TEST_F(PostgresCatalog, PluginParametersHideOrSkipIndexes)
{
    ASSERT_EQ(m_pg.Exec(QStringLiteral("create table public.ix (a int, b int, c int)")), QString());
    // The quotes keep SYS_C001 in upper case, because PostgreSQL folds unquoted names to lower
    // case.
    for (const char *sql : {"create index \"SYS_C001\" on public.ix (a)", "create index tmp_x on public.ix (b)",
                            "create index keep_me on public.ix (c)"})
        ASSERT_EQ(m_pg.Exec(QLatin1String(sql)), QString()) << sql;
    ListAll(Loader(), QStringLiteral("public"), QStringLiteral("ix"));
    TDBTable *ix = Loader().FindTable(QStringLiteral("public"), QStringLiteral("ix"));
    ASSERT_TRUE(ix);

    TestPlugin hiding;
    // The value is a comma-separated list of prefixes compared without regard to case: "SYS_"
    // hides SYS_C001, "TMP" hides tmp_x, and keep_me matches neither.
    hiding.parameters.insert(QStringLiteral("HideIndexStartingWith"), QStringLiteral("SYS_,TMP"));
    Loader(&hiding).LoadIndexes(ix->GetHolder(), false);
    EXPECT_EQ(IndexNames(ix->GetHolder()), QStringList{"keep_me"});

    TestPlugin ignoring;
    ignoring.parameters.insert(QStringLiteral("IgnoreTableIndexes"), QStringLiteral("YES"));
    CallCounter calls;
    // With false as the second argument the indexes are loaded again although the holder already
    // has keep_me from above. The parameter then leaves an empty list, not a null pointer, without
    // asking the driver.
    Loader(&ignoring).LoadIndexes(ix->GetHolder(), false);
    EXPECT_EQ(CallCounter::Count("SQLStatisticsW"), 0);
    ASSERT_TRUE(ix->GetHolder()->indexes);
    EXPECT_TRUE(ix->GetHolder()->indexes->isEmpty());
}

// While the connection is held busy, each load returns false without a driver call. The columns of
// orders were not loaded before, so false can't mean "already there" here, and the field list
// stays null, which leaves them open for a later load.
TEST_F(PostgresCatalog, ABusyConnectionIsNeverAsked)
{
    ListAll(Loader(), QStringLiteral("public"));
    TDBTable *orders = Loader().FindTable(QStringLiteral("public"), QStringLiteral("orders"));
    ASSERT_TRUE(orders);
    CallCounter calls;
    {
        // The hold lasts until the end of this block, so the checks after it run with the
        // connection released.
        TConnectionBusyHold hold(m_db.get());
        EXPECT_FALSE(Loader().LoadTableColumns(orders, true));
        EXPECT_FALSE(Loader().LoadIndexes(orders->GetHolder(), true));
        EXPECT_FALSE(Loader().LoadTableKeys(orders->GetHolder(), true, true));
        EXPECT_FALSE(Loader().LoadProcedureList({}));
    }
    EXPECT_EQ(calls.AllCalls(), 0);
    EXPECT_EQ(orders->GetHolder()->fields, nullptr);
}

// Checks both sides of the limit: 500 tables report no progress, 501 do. The values run from 0 to
// 99, which fits a percentage taken before each table is added: for the last one, 500 * 100 / 501
// is 99.
TEST(CatalogFill, ProgressRunsAbove500TablesOnly)
{
    for (const int count : {500, 501}) {
        TDBTableCollection list;
        for (int i = 0; i < count; ++i) {
            auto *h = new TDBTableHolder;
            h->Name = QStringLiteral("t%1").arg(i);
            list.Add(new TDBTable(nullptr, h, true));
        }
        QList<int> seen;
        const auto nodes = CatalogFill::TableFolderNodes(list, false, false, [&](int p) {
            // Drops only consecutive repeats, so a value that went back and came again would make
            // the list longer than 100.
            if (seen.isEmpty() || seen.last() != p)
                seen << p;
        });
        EXPECT_EQ(nodes.tables.size(), count);
        if (count == 500) {
            EXPECT_TRUE(seen.isEmpty());
        } else {
            ASSERT_EQ(seen.size(), 100);
            EXPECT_EQ(seen.first(), 0);
            EXPECT_EQ(seen.last(), 99);
        }
    }
}

// The numeric type picks the folder, not the type name: the synonym has type 0 and lands among the
// tables. The materialized view has type 6, which goes to none of the three folders, but
// ExtendedTableNodes finds it in the same list by its type name.
TEST(CatalogFill, TypesGoToTheirFoldersAndBlankOwnersAreLeftOut)
{
    TDBTableCollection list;
    const struct {
        const char *owner, *name;
        int type;
        const char *typeName;
    } rows[] = {{"s", "t", 0, "TABLE"},      {"   ", "syn", 0, "SYNONYM"}, {"s", "v", 1, "VIEW"},
                {"s", "sys", 3, "SYSTEM TABLE"}, {"s", "mv", 6, "MATVIEW"}};
    for (const auto &r : rows) {
        auto *h = new TDBTableHolder;
        h->Owner = QLatin1String(r.owner);
        h->Name = QLatin1String(r.name);
        h->Type = static_cast<qint8>(r.type);
        h->TypeName = QLatin1String(r.typeName);
        list.Add(new TDBTable(nullptr, h, true));
    }
    const auto nodes = CatalogFill::TableFolderNodes(list, true, true, {});
    // An owner of blanks only counts as no owner, so the node reads "syn" without a leading dot.
    EXPECT_EQ(Texts(nodes.tables), (QStringList{"s.t", "syn"}));
    EXPECT_EQ(Texts(nodes.views), QStringList{"s.v"});
    EXPECT_EQ(Texts(nodes.systemTables), QStringList{"s.sys"});
    EXPECT_EQ(Texts(CatalogFill::ExtendedTableNodes(list, QStringLiteral("MATVIEW"), false)), QStringList{"s.mv"});
    // Tables get "Triggers" with a plug-in supporting them; system tables never.
    EXPECT_EQ(Texts(nodes.tables.first().children),
              (QStringList{"Fields", "Indices", "Triggers", "Browse Data", "Manage Relationship"}));
    EXPECT_EQ(Texts(nodes.systemTables.first().children),
              (QStringList{"Fields", "Indices", "Browse Data", "Manage Relationship"}));
    EXPECT_EQ(Texts(nodes.views.first().children), (QStringList{"Fields", "Browse Data", "View DDL"}));
    EXPECT_EQ(CatalogFill::TriggerIcon(QStringLiteral("INSERT")), 19);
    EXPECT_EQ(CatalogFill::TriggerIcon(QStringLiteral("UPDATE")), 20);
    EXPECT_EQ(CatalogFill::TriggerIcon(QStringLiteral("DELETE")), 21);
    // An event other than the three known ones gets a general icon of its own.
    EXPECT_EQ(CatalogFill::TriggerIcon(QStringLiteral("other")), 15);
}
