// The statement templates of a table: golden texts on both drivers, key
// conditions, parameter markers, quoting of hostile names (each statement,
// run with values in place of its markers, touches only its own table).
#include "browsersupport.h"
#include "app/startupsettings.h"
#include "browser/statementgen.h"

using browsertest::CatalogConnection;
using browsertest::ExpectGolden;

namespace {

// Each test gets a fresh database with two tables: one with a blank in its name and a key over two
// columns, one without a key. They are created before m_conn opens, so the catalog it reads
// already holds them and no test has to reload it.
class StatementGenTest : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it is checked
        // again here; otherwise the set-up would go on without a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The two-column key makes the templates join two conditions, and notes stays outside the
        // key, so it turns up among the values but not in the WHERE clause.
        for (const char *sql : {
                 "create table \"my table\" (a integer not null, \"b c\" varchar(20) not null, notes text, "
                 "primary key (a, \"b c\"))",
                 "create table nokey (x integer, y varchar(10))",
             })
            ASSERT_EQ(Exec(QLatin1String(sql)), QString()) << sql;
        ASSERT_TRUE(m_conn.Open(User(), Dsn(), Owner()));
    }
    QString Owner() const { return IsPostgres() ? QStringLiteral("public") : QString(); }
    // Makes the key for catalog lookups, not SQL: "public.my table" on Postgres and "my table" on
    // SQLite, in both cases without quotes.
    QString Qualified(const QString &name) const { return IsPostgres() ? QStringLiteral("public.") + name : name; }
    // Keeps the golden files of the two drivers apart, as in pg_select.sql and sqlite_select.sql.
    QString Prefix() const { return IsPostgres() ? QStringLiteral("pg_") : QStringLiteral("sqlite_"); }
    TDBTable *Table(const QString &name) { return m_conn.Table(Qualified(name)); }

    // Declared before the connection, so the test's own settings are in place when it is built and
    // outlast it: members are destroyed in reverse order.
    TestSettingsFile m_settings;
    CatalogConnection m_conn;
};

// Pairs a statement kind with the word that names its golden file and labels its failures in the
// loops below.
struct KindName {
    TStatementKind kind;
    const char *name;
};
const KindName kKinds[] = {
    {TStatementKind::Select, "select"},    {TStatementKind::CreateView, "createview"},
    {TStatementKind::Insert, "insert"},    {TStatementKind::Update, "update"},
    {TStatementKind::Delete, "delete"},    {TStatementKind::DropTable, "droptable"},
    {TStatementKind::DropView, "dropview"},
};

}  // namespace

TEST_P(StatementGenTest, TemplatesOfMyTableMatchTheGoldens)
{
    TDBTable *table = Table(QStringLiteral("my table"));
    ASSERT_NE(table, nullptr);
    // Set up before the generator, so that the zero count at the end covers every statement made
    // in this test.
    BoxRecorder boxes;
    TStatementGenerator gen(m_conn.db.get(), nullptr, QStringLiteral("::"));
    for (const KindName &k : kKinds) {
        const QString text = gen.Generate(k.kind, table);
        EXPECT_TRUE(gen.Error().isEmpty()) << gen.Error().toStdString();
        ExpectGolden(text, Prefix() + QLatin1String(k.name) + QStringLiteral(".sql"));
    }
    // Besides the golden text, this spells out how a key condition is written: the column keeps
    // its real name in quotes, "b c", while its marker becomes ::b_c. The two blanks before AND
    // and the one at the end are part of the text.
    const QString select = gen.Generate(TStatementKind::Select, table);
    const QString from = IsPostgres() ? QStringLiteral("\"public\".\"my table\"") : QStringLiteral("\"my table\"");
    EXPECT_TRUE(select.endsWith(QStringLiteral("FROM ") + from + QStringLiteral(" WHERE a = ::a  AND \"b c\" = ::b_c ")))
        << select.toStdString();
    EXPECT_TRUE(gen.Generate(TStatementKind::CreateView, table).startsWith(QStringLiteral("CREATE VIEW \"ViewName\"\r\nAS\r\nSELECT ")));
    EXPECT_FALSE(TStatementGenerator::PassesFormatter(TStatementKind::DropTable));
    EXPECT_FALSE(TStatementGenerator::PassesFormatter(TStatementKind::DropView));
    EXPECT_TRUE(TStatementGenerator::PassesFormatter(TStatementKind::Update));
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_P(StatementGenTest, InsertAndCreateViewRunOnceTheirMarkersHaveValues)
{
    TDBTable *table = Table(QStringLiteral("my table"));
    ASSERT_NE(table, nullptr);
    TStatementGenerator gen(m_conn.db.get(), nullptr, QStringLiteral("::"));
    // Puts values in place of the markers. The colons are part of each search text, so the column
    // names themselves stay as they are. INSERT and view get the same values, 1 and 'x', which is
    // why the view's key conditions find the inserted row and the count below is 1.
    auto fill = [](QString text) {
        text.replace(QStringLiteral("::notes"), QStringLiteral("'n'"));
        text.replace(QStringLiteral("::b_c"), QStringLiteral("'x'"));
        text.replace(QStringLiteral("::a"), QStringLiteral("1"));
        return text;
    };
    const QString insert = fill(gen.Generate(TStatementKind::Insert, table));
    ASSERT_EQ(Exec(insert), QString()) << insert.toStdString();
    // The view keeps its placeholder name: it is a name the connection quotes.
    const QString view = fill(gen.Generate(TStatementKind::CreateView, table));
    ASSERT_EQ(Exec(view), QString()) << view.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from \"ViewName\"")), QStringLiteral("1"));
    ASSERT_EQ(Exec(QStringLiteral("drop view \"ViewName\"")), QString());
}

TEST_P(StatementGenTest, ATableWithoutKeyHasNoWhereAndTheMarkerPrefixChangesOnlyMarkers)
{
    TDBTable *nokey = Table(QStringLiteral("nokey"));
    TDBTable *mine = Table(QStringLiteral("my table"));
    ASSERT_NE(nokey, nullptr);
    ASSERT_NE(mine, nullptr);
    // Both generators work on the same connection and table objects and differ only in the marker
    // prefix.
    TStatementGenerator longMarkers(m_conn.db.get(), nullptr, QStringLiteral("::"));
    TStatementGenerator shortMarkers(m_conn.db.get(), nullptr, QStringLiteral(":"));
    for (const KindName &k : kKinds) {
        SCOPED_TRACE(k.name);
        const QString plain = longMarkers.Generate(k.kind, nokey);
        EXPECT_FALSE(plain.isEmpty());
        // Without key columns there is nothing to build a condition from. This holds for UPDATE
        // and DELETE as well, so their templates for such a table address all of its rows.
        EXPECT_FALSE(plain.contains(QStringLiteral("WHERE")));
        QString expected = longMarkers.Generate(k.kind, mine);
        // Turns "a = ::a" into "a = :a". The comparison then shows that the prefix changes nothing
        // else in the statement.
        expected.replace(QStringLiteral("::"), QStringLiteral(":"));
        EXPECT_EQ(shortMarkers.Generate(k.kind, mine), expected);
    }
    // The whole text is compared here: one assignment to a line, the second lined up under the
    // first, and no WHERE after the last one.
    EXPECT_EQ(longMarkers.Generate(TStatementKind::Update, nokey),
              QStringLiteral("UPDATE %1\r\nSET x = ::x ,\r\n    y = ::y ").arg(IsPostgres() ? QStringLiteral("\"public\".nokey") : QStringLiteral("nokey")));
}

TEST_P(StatementGenTest, CreateTableScriptIsTheTablesOwnScript)
{
    TStatementGenerator gen(m_conn.db.get(), nullptr, QStringLiteral("::"));
    QString script, caption;
    ASSERT_TRUE(gen.CreateTableScript(*m_conn.tables, Qualified(QStringLiteral("my table")), &script, &caption));
    EXPECT_EQ(caption, QStringLiteral("CREATE TABLE statement for my table"));
    TDBTable *table = Table(QStringLiteral("my table"));
    EXPECT_EQ(script, table->GetCreateTableScript(m_conn.db.get(), nullptr, false));
    EXPECT_TRUE(script.contains(QStringLiteral("CREATE TABLE")));
    // An unknown table returns false but leaves the error empty, so a caller has to look at
    // Error() to tell "not found" from a failed load.
    EXPECT_FALSE(gen.CreateTableScript(*m_conn.tables, QStringLiteral("no such table"), &script, &caption));
    EXPECT_TRUE(gen.Error().isEmpty());
}

TEST_P(StatementGenTest, ABusyConnectionRefusesEveryLoad)
{
    TDBTable *table = Table(QStringLiteral("my table"));
    ASSERT_NE(table, nullptr);
    // Nothing in this test has loaded the table's details yet, so the four kinds below have to ask
    // the connection for them.
    TStatementGenerator gen(m_conn.db.get(), nullptr, QStringLiteral("::"));
    {
        // The connection counts as busy until the end of this block. The refusal is an empty text
        // plus an error message, not a partly written statement.
        TConnectionBusyHold hold(m_conn.db.get());
        for (TStatementKind kind : {TStatementKind::Select, TStatementKind::Insert, TStatementKind::Update,
                                    TStatementKind::Delete}) {
            EXPECT_EQ(gen.Generate(kind, table), QString());
            EXPECT_EQ(gen.Error(), QStringLiteral("The connection is busy running a query"));
        }
        QString script, caption;
        EXPECT_FALSE(gen.CreateTableScript(*m_conn.tables, Qualified(QStringLiteral("my table")), &script, &caption));
        EXPECT_EQ(gen.Error(), QStringLiteral("The connection is busy running a query"));
        // Nothing to load: the DROP statements are still written.
        EXPECT_FALSE(gen.Generate(TStatementKind::DropTable, table).isEmpty());
    }
    // The same generator works again once the hold is gone; an earlier refusal does not stick.
    EXPECT_FALSE(gen.Generate(TStatementKind::Insert, table).isEmpty());
}

TEST_P(StatementGenTest, ADriverWithoutQuotesRefusesNamesThatNeedThem)
{
    TDBTable *mine = Table(QStringLiteral("my table"));
    TDBTable *nokey = Table(QStringLiteral("nokey"));
    ASSERT_TRUE(mine && nokey);
    // Both tables are loaded while the connection still has its own quote character, so the
    // refusals below come from writing the names and not from reading the catalog.
    mine->LoadDetails(nullptr, false);
    nokey->LoadDetails(nullptr, false);
    // A single blank is how ODBC drivers report that they have no identifier quotes.
    m_conn.db->identifierQuote = QStringLiteral(" ");
    TStatementGenerator gen(m_conn.db.get(), nullptr, QStringLiteral("::"));
    for (const KindName &k : kKinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(gen.Generate(k.kind, mine), QString());
        // Which of the two names is refused first may differ by kind: a DROP holds only the table
        // name, other statements hold column names too. Either one is accepted.
        EXPECT_TRUE(gen.Error().contains(QStringLiteral("'my table'")) || gen.Error().contains(QStringLiteral("'b c'")))
            << gen.Error().toStdString();
    }
    // Plain names need no quotes ("public", a reserved word, does).
    const QString drop = gen.Generate(TStatementKind::DropTable, nokey);
    if (IsPostgres()) {
        EXPECT_EQ(drop, QString());
    } else {
        EXPECT_EQ(drop, QStringLiteral("DROP TABLE nokey"));
    }
}

// Runs each TEST_P above once for every driver, with the driver's name in the test name.
INSTANTIATE_TEST_SUITE_P(Drivers, StatementGenTest, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);

TEST(StatementGenNames, PartsAreQuotedApartAndMarkersHoldOnlyNameCharacters)
{
    // A null connection offers no quote character, so only names that need no quotes can pass.
    TDirectDB *none = nullptr;
    QString out, error;
    EXPECT_TRUE(QuoteNamePart(none, QStringLiteral("plain_name"), true, &out, &error));
    EXPECT_EQ(out, QStringLiteral("plain_name"));
    // Without a quote character a name that needs quotes is refused.
    for (const char *name : {"a.b", "sel ect", "c\"d", "select", "_x"}) {
        // Cleared for each name, so that a message left over from the name before cannot satisfy
        // the check.
        error.clear();
        EXPECT_FALSE(QuoteNamePart(none, QString::fromUtf8(name), true, &out, &error)) << name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(name))) << name;
    }
    // Letters, '-', '.' and '_' are kept, and each other character becomes one underscore. In "x';
    // --" the quote, the semicolon and the blank give three underscores and the dashes stay:
    // "x___--". The count goes by characters, not by UTF-8 bytes, so the two non-ASCII letters of
    // "Größe" give two underscores.
    struct Case {
        const char *column;
        const char *marker;
    } cases[] = {
        {"b c", "::b_c"}, {"c\"d", "::c_d"}, {"x'; --", "::x___--"}, {"a.b", "::a.b"}, {"Größe", "::Gr__e"}, {"id", "::id"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParameterMarker(QStringLiteral("::"), QString::fromUtf8(c.column)), QString::fromUtf8(c.marker)) << c.column;
}
