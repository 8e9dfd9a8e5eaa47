// Stored procedures: the listing, parameters, the suffix rule and look-ups.
#include "catalogsupport.h"
#include "boxes.h"

// Checks how TDirectDB lists procedures into a TDBProcCollection, fills their parameter records,
// finds them by qualified name and strips the number suffix. The PostgreSQL test is one path over
// a single connection and collection, so its later steps build on records filled earlier and the
// order of the blocks matters. The SQLite test covers a database without procedures, and the
// suffix rule needs no connection.
TEST(Procedures, PostgresListAndParameters)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // add_one exists in both schemas, so a look-up that ignored the owner could return the wrong
    // one.
    for (const char *sql : {
             "create schema alpha", "create schema beta",
             "create function alpha.add_one(x integer, inout y integer, out z text) language sql as "
             "$$ select y + x, 'z' $$",
             "create procedure alpha.do_it(p1 integer, p2 varchar) language sql as $$ select 1 $$",
             "create function beta.add_one(x integer) returns integer language sql as $$ select x + 1 $$",
         })
        ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")), QString(), pg.Dsn(),
                 true, false);
    ASSERT_TRUE(db.connected);

    TDBProcCollection procs;
    ASSERT_TRUE(db.getListOfProcs(&procs, QStringLiteral("alpha")));
    ASSERT_EQ(procs.Count(), 2);
    TDBProcs *add = procs.Find(QStringLiteral("alpha"), QStringLiteral("add_one"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->PrintIt);
    EXPECT_NE(procs.Find(QStringLiteral("alpha"), QStringLiteral("do_it")), nullptr);
    ASSERT_TRUE(db.FillProcedureDetail(add));
    ASSERT_NE(add->fields, nullptr);
    QList<int> kinds;
    for (const TDBProcFields *f : *add->fields)
        kinds << f->ColType;
    // The kinds are ODBC's parameter types in declared order: 1 for the input x, 2 for the
    // input/output y and 4 for the output z.
    EXPECT_EQ(kinds, (QList<int>{1, 2, 4}));

    // Lists into the same collection. `add` is used again further down, so its record must survive
    // this second listing.
    ASSERT_TRUE(db.getListOfProcs(&procs, QStringLiteral("beta")));
    TDBProcs *beta = db.GetProcFromList(&procs, QStringLiteral("beta.add_one"));
    ASSERT_NE(beta, nullptr);
    ASSERT_TRUE(db.FillProcedureDetail(beta));
    ASSERT_TRUE(db.FillProcedureDetail(beta)); // one set, not two
    kinds.clear();
    for (const TDBProcFields *f : *beta->fields)
        kinds << f->ColType;
    // 5 is the return value, which comes ahead of the input.
    EXPECT_EQ(kinds, (QList<int>{5, 1}));
    EXPECT_EQ(procs.FindByQualifiedName(QStringLiteral("beta.add_one")), beta);

    // Must exist before the failing look-up, which reports through a message box as well as
    // returning null.
    BoxRecorder boxes;
    EXPECT_EQ(db.GetProcFromList(&procs, QStringLiteral("gamma.x")), nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("Procedure not found"));

    // Withheld functions: no listing, and the placeholder parameter.
    db.withheldFunctions = {SQL_API_SQLPROCEDURES, SQL_API_SQLPROCEDURECOLUMNS};
    TDBProcCollection none;
    EXPECT_FALSE(db.getListOfProcs(&none, QString()));
    EXPECT_EQ(none.Count(), 0);
    // The three records from before are replaced, not added to.
    ASSERT_TRUE(db.FillProcedureDetail(add));
    ASSERT_EQ(add->fields->size(), 1);
    EXPECT_EQ(add->fields->at(0)->Name, NotSupportedText());
    EXPECT_EQ(add->fields->at(0)->ColType, 0);

    // Refused while a run holds the connection.
    db.withheldFunctions.clear();
    // The withheld functions are released first, so only the hold can cause the refusal. The two
    // records filled earlier stay as they were.
    const TConnectionBusyHold hold(&db);
    EXPECT_FALSE(db.FillProcedureDetail(beta));
    EXPECT_EQ(beta->fields->size(), 2);
}

TEST(Procedures, SqliteListsNone)
{
    FreshSqliteDb lite;
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TDBProcCollection procs;
    // The result is left unchecked; only the empty collection counts.
    db.getListOfProcs(&procs, QString());
    EXPECT_EQ(procs.Count(), 0);
}

TEST(Procedures, SuffixRule)
{
    // Only ";1" and ";0" are cut, and only when `fix` is set. ";2" stays, "1" without a semicolon
    // is a plain name, and ";1" alone leaves nothing.
    const struct {
        const char *name;
        bool fix;
        const char *result;
    } cases[] = {{"p;1", true, "p"},   {"p;0", true, "p"},     {"p;2", true, "p;2"}, {"p;1", false, "p;1"},
                 {";1", true, ""},     {"1", true, "1"},       {"", true, ""},       {"p", true, "p"}};
    for (const auto &c : cases)
        EXPECT_EQ(TDirectDB::StripProcedureSuffix(QLatin1String(c.name), c.fix), QLatin1String(c.result)) << c.name;
}
