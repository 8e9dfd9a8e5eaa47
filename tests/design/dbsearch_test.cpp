// The database search on PostgreSQL: the kinds offered, the plug-in's
// queries, and the own search with its word, case and pattern rules, the
// stop flag, the owner and a busy connection.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "startupguard.h"
#include "catalog/catalogsupport.h"
#include "catalog/plugincollection.h"
#include "design/dbsearch.h"

#include <ostream>

// Runs TDBSearch against real databases that are built afresh, mostly PostgreSQL and at the end
// SQLite. A test creates its objects through the database helper, opens a TDirectDB on the same
// database and puts a TDBSearch over it, with a plug-in or with null for the search's own way. A
// request goes through Run into a result of string lists, one list per kind, and entries of these
// lists go back into EntryCaption and ObjectScript. The form of an entry depends on who found it,
// so the expected strings differ between the two ways. PrintTo lets GoogleTest show a QString as
// text, and it stands outside the unnamed namespace so that lookup by argument type finds it.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {
// The path comes from the build, so the tests use the plug-in files of the source tree whatever
// the working directory is.
const QString kPlugins = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins");

// The member order matters: db is declared after pg and so is destroyed before it, which ends the
// connection while the database object still lives.
class DBSearchTest : public ::testing::Test
{
protected:
    // A fatal failure in here keeps the test body from running, so the tests use db without
    // checking it.
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        // The order is needed: the index, the view and the trigger refer to orders, and the
        // trigger also to trg_fn. The column "order" and the schema with a blank must be quoted,
        // and later tests rely on both names.
        for (const char *sql : {
                 "create schema \"sales dept\"",
                 "create table orders (id integer primary key, \"order\" varchar(20), ship_date date)",
                 "create table orders_archive (id integer primary key, order_id integer)",
                 "create table \"sales dept\".quotas (id integer primary key)",
                 "create index ix_ship on orders (ship_date)",
                 "create view v_orders as select id from orders",
                 "create function f_total() returns integer language sql as $$ select count(*)::integer from orders $$",
                 "create function trg_fn() returns trigger language plpgsql as $$ begin return new; end $$",
                 "create trigger trg_orders before insert on orders for each row execute function trg_fn()",
             })
            ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
        db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")),
                                         QString(), pg.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
    }

    // The defaults are the widest match within one owner: parts of words, any letter case, schema
    // public. An empty owner asks for every owner.
    static TDBSearchRequest Request(const QString &text, QList<TSearchKind> kinds, bool partial = true,
                                    bool matchCase = false, const QString &owner = QStringLiteral("public"))
    {
        TDBSearchRequest request;
        request.text = text;
        request.kinds = kinds;
        request.partialWords = partial;
        request.matchCase = matchCase;
        request.owner = owner;
        return request;
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    std::unique_ptr<TDirectDB> db;
};
} // namespace

TEST_F(DBSearchTest, KindsOfferedAndThePluginsQueries)
{
    // Without a plug-in two kinds can be searched; the plug-in raises that to five.
    EXPECT_EQ(TDBSearch(db.get(), nullptr).OfferedKinds().size(), 2);
    TDBPluginCollection plugins(kPlugins);
    TDBPlugin *plugin = plugins.FindByDBMSName(db->GetDBMSName());
    ASSERT_TRUE(plugin);
    TDBSearch search(db.get(), plugin);
    EXPECT_EQ(search.OfferedKinds().size(), 5);
    TDBSearchResult result;
    QString error;
    ASSERT_TRUE(search.Run(Request(QStringLiteral("orders"), search.OfferedKinds()), &result, &error)) << error.toStdString();
    // The lists are joined and checked for a part of the text, so neither the order nor further
    // hits matter here.
    EXPECT_TRUE(result.tables.join(QLatin1Char(',')).contains(QStringLiteral("orders")))
        << result.tables.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(result.views.join(QLatin1Char(',')).contains(QStringLiteral("v_orders")))
        << result.views.join(QLatin1Char(',')).toStdString();
}

TEST_F(DBSearchTest, OwnSearchWordsCaseAndPatterns)
{
    // The null plug-in makes the search use its own matching, which looks at column names as well
    // as at object names.
    TDBSearch search(db.get(), nullptr);
    const struct {
        const char *text;
        QList<TSearchKind> kinds;
        bool partial;
        bool matchCase;
        QStringList tables;
        QStringList indexes;
    } cases[] = {
        {"ORDER", {TSearchKind::Tables}, false, false, {"public.orders"}, {}},
        {"ORDER", {TSearchKind::Tables}, true, false, {"public.orders", "public.orders_archive"}, {}},
        {"ORDER", {TSearchKind::Tables}, true, true, {}, {}},
        {"ship_date", {TSearchKind::Indexes}, true, false, {}, {"public.orders"}},
    };
    // "ORDER" as a whole word finds orders through its column "order", not through the table's
    // name. orders_archive has just order_id, where the underscore continues the word, so it
    // appears once partial words are allowed. With letter case observed the capitals match
    // nothing. "ship_date" finds the index by its column, and the entry names the table, not
    // ix_ship.
    for (const auto &c : cases) {
        TDBSearchResult result;
        QString error;
        ASSERT_TRUE(search.Run(Request(QLatin1String(c.text), c.kinds, c.partial, c.matchCase), &result, &error))
            << error.toStdString();
        EXPECT_EQ(result.tables, c.tables) << c.text << c.partial << c.matchCase;
        EXPECT_EQ(result.indexes, c.indexes) << c.text;
    }

    TDBSearchResult result;
    QString error;
    // The text is taken as a pattern, so a lone open parenthesis can't be compiled and Run fails.
    EXPECT_FALSE(search.Run(Request(QStringLiteral("("), {TSearchKind::Tables}), &result, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Invalid search pattern: "))) << error.toStdString();
    // The message must be longer than its prefix, which means that a reason follows.
    EXPECT_GT(error.size(), QStringLiteral("Invalid search pattern: ").size());

    // Another owner reads the lists again.
    ASSERT_TRUE(search.Run(Request(QStringLiteral("id"), {TSearchKind::Tables}, true, false,
                                   QStringLiteral("sales dept")),
                           &result, &error));
    // The table quotas is found by its column id. The same search object has read public before,
    // so lists kept from that owner would give the wrong tables. The schema appears without its
    // quotes.
    EXPECT_EQ(result.tables, QStringList{QStringLiteral("sales dept.quotas")});

    // Busy with a query run: nothing is read.
    const TConnectionBusyHold hold(db.get());
    // The hold lasts to the end of the test, so nothing that needs the connection can follow it
    // here.
    EXPECT_FALSE(search.Run(Request(QStringLiteral("id"), {TSearchKind::Tables}), &result, &error));
    EXPECT_EQ(error, TDirectDB::BusyText());
}

TEST_F(DBSearchTest, StopKeepsWhatWasFoundAndNothingLater)
{
    TDBSearch search(db.get(), nullptr);
    int pumps = 0;
    // Run calls pump while it works, and this is how a stop can arrive in the middle. The second
    // call stops it: one table is in the result by then, although orders_archive has an id column
    // too, and the indexes are not reached. Run still returns true, so a caller must ask Stopped
    // to tell a partial result from a full one.
    search.pump = [&] {
        if (++pumps == 2)
            search.Stop();
    };
    TDBSearchResult result;
    QString error;
    ASSERT_TRUE(search.Run(Request(QStringLiteral("id"), {TSearchKind::Tables, TSearchKind::Indexes}), &result, &error));
    EXPECT_EQ(result.tables.size(), 1);
    EXPECT_TRUE(result.indexes.isEmpty());
    EXPECT_TRUE(search.Stopped());

    // The arguments are the current kind counted from 1, the number of kinds, the steps done and
    // the steps in this kind. Halfway through the first of two kinds is 25; a third of the second
    // is (1 + 1/3) / 2, cut down to 66.
    EXPECT_EQ(TDBSearch::Progress(1, 2, 0, 4), 0);
    EXPECT_EQ(TDBSearch::Progress(1, 2, 2, 4), 25);
    EXPECT_EQ(TDBSearch::Progress(2, 2, 1, 3), 66);
}

TEST_F(DBSearchTest, TriggersOfAPluginWithoutSearchEntries)
{
    TestPlugin plugin;
    // The row holds the trigger's name, a letter for its event and its text. It has no column for
    // the table, so the table in the caption is supplied by the search, and "I" is shown as
    // "Insert".
    plugin.triggerQuery = QStringLiteral(
        "select tgname::text, 'I', 'create trigger ' || tgname || ' on orders' from pg_trigger "
        "where tgname = 'trg_orders'");
    TDBSearch search(db.get(), &plugin);
    TDBSearchResult result;
    QString error;
    ASSERT_TRUE(search.Run(Request(QStringLiteral("trg_orders"), {TSearchKind::Triggers}), &result, &error))
        << error.toStdString();
    ASSERT_FALSE(result.triggers.isEmpty());
    const QString entry = result.triggers.first();
    EXPECT_EQ(search.EntryCaption(TSearchKind::Triggers, entry), QStringLiteral("public.orders - Insert"));
    EXPECT_EQ(search.ObjectScript(TSearchKind::Triggers, entry), QStringLiteral("create trigger trg_orders on orders"));
    // A script can be asked for an object that was not in the last result, here a table after a
    // search for triggers.
    EXPECT_TRUE(search.ObjectScript(TSearchKind::Tables, QStringLiteral("public.orders")).contains(QStringLiteral("ship_date")));
}

TEST_F(DBSearchTest, DefinitionsAreSearchedBesideTheNamesAndEachResultShowsItsText)
{
    // No object name holds "flamingo": it stands in a column name, in a default value and in the
    // text of a view. The table plain has it nowhere and must stay out.
    for (const char *sql : {
             "create table birds (id integer primary key, flamingo_note varchar(20))",
             "create table paints (id integer primary key, colour varchar(30) default 'flamingo pink')",
             "create table plain (id integer primary key)",
             "create view v_birds as select flamingo_note from birds",
         })
        ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
    TDBPluginCollection plugins(kPlugins);
    TDBPlugin *plugin = plugins.FindByDBMSName(db->GetDBMSName());
    ASSERT_TRUE(plugin);
    TDBSearch search(db.get(), plugin);
    TDBSearchResult result;
    QString error;
    // The plug-in's queries find no name with the word: the definitions do.
    ASSERT_TRUE(search.Run(Request(QStringLiteral("flamingo"), {TSearchKind::Tables, TSearchKind::Views}, true, false,
                                   QString()),
                           &result, &error))
        << error.toStdString();
    // The comparison is exact, so a hit reported twice or in another order fails as well.
    EXPECT_EQ(result.tables, QStringList({QStringLiteral("public.birds"), QStringLiteral("public.paints")}));
    EXPECT_EQ(result.views, QStringList{QStringLiteral("public.v_birds")});

    // Results the plug-in names: an index by its own name, a trigger as
    // table and name, found once although its text holds the name too.
    ASSERT_TRUE(search.Run(Request(QStringLiteral("ix_ship"), {TSearchKind::Indexes}), &result, &error));
    ASSERT_TRUE(result.indexes.contains(QStringLiteral("public.ix_ship"))) << result.indexes.join(QLatin1Char(',')).toStdString();
    const QString index = search.ObjectScript(TSearchKind::Indexes, QStringLiteral("public.ix_ship"));
    EXPECT_TRUE(index.startsWith(QStringLiteral("CREATE INDEX ix_ship ON public.orders"))) << index.toStdString();
    ASSERT_TRUE(search.Run(Request(QStringLiteral("trg_orders"), {TSearchKind::Triggers}), &result, &error));
    EXPECT_EQ(result.triggers, QStringList{QStringLiteral("public.orders.trg_orders")});
    EXPECT_TRUE(search.ObjectScript(TSearchKind::Triggers, result.triggers.first())
                    .startsWith(QStringLiteral("CREATE TRIGGER trg_orders BEFORE INSERT ON public.orders")));
    // An unknown name gives an empty script, not an error text that could be shown as one.
    EXPECT_EQ(search.ObjectScript(TSearchKind::Indexes, QStringLiteral("public.no_such_index")), QString());

    // Every owner: the procedures of the system schemas are not searched.
    ASSERT_TRUE(search.Run(Request(QStringLiteral("total"), {TSearchKind::Procedures}, true, false, QString()), &result,
                           &error));
    EXPECT_EQ(result.procedures, QStringList{QStringLiteral("public.f_total")});
    // PostgreSQL has thousands of functions in its system schemas, and the fixture adds two. A
    // count below 10 shows that the system ones were not even loaded.
    EXPECT_LT(search.Procedures().Count(), 10);
}

// SQLite entries carry no owner: a table is "orders" and an index "orders.ix_total". Nothing but
// column names, the view's text and the trigger's body leads to the table, the view and the
// trigger, as none of their names holds "total".
TEST(DBSearchSqlite, TheSampleShapesAreFoundByTheirDefinitions)
{
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb lite;
    for (const char *sql : {
             "create table orders (id integer primary key, total numeric(12,2))",
             "create table other (id integer primary key)",
             "create index ix_total on orders (total)",
             "create view v_sum as select sum(total) as s from orders",
             "create trigger trg_orders after insert on orders begin update orders set total = 0 where id = new.id; end",
         })
        ASSERT_EQ(lite.Exec(QLatin1String(sql)), QString()) << sql;
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TDBPluginCollection plugins(kPlugins);
    TDBPlugin *plugin = plugins.FindByDBMSName(db.GetDBMSName());
    ASSERT_TRUE(plugin);
    TDBSearch search(&db, plugin);
    TDBSearchResult result;
    QString error;
    // The fields not set here keep the request's own defaults, so this run covers them too.
    TDBSearchRequest request;
    request.text = QStringLiteral("total");
    request.kinds = {TSearchKind::Tables, TSearchKind::Indexes, TSearchKind::Views, TSearchKind::Triggers};
    ASSERT_TRUE(search.Run(request, &result, &error)) << error.toStdString();
    EXPECT_EQ(result.tables, QStringList{QStringLiteral("orders")});
    EXPECT_EQ(result.views, QStringList{QStringLiteral("v_sum")});
    ASSERT_TRUE(result.indexes.contains(QStringLiteral("orders.ix_total"))) << result.indexes.join(QLatin1Char(',')).toStdString();
    // The statement was typed in small letters, but SQLite stores the opening keywords in
    // capitals, hence the "CREATE INDEX" expected here and the "CREATE TRIGGER" below.
    EXPECT_TRUE(search.ObjectScript(TSearchKind::Indexes, QStringLiteral("orders.ix_total"))
                    .startsWith(QStringLiteral("CREATE INDEX ix_total")));
    ASSERT_EQ(result.triggers.size(), 1) << result.triggers.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(search.ObjectScript(TSearchKind::Triggers, result.triggers.first())
                    .startsWith(QStringLiteral("CREATE TRIGGER trg_orders")));
}
