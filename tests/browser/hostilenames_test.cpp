// Tables whose names are meant to break SQL: every generated statement, run
// with values in place of its markers, touches its own table only, and the
// table "t" beside them survives.
#include "browsersupport.h"
#include "browser/statementgen.h"
#include "app/startupsettings.h"

using browsertest::CatalogConnection;

namespace {

// Hostile table names and the owner they live under.
struct Hostile {
    // Empty on SQLite, where the tables are named without an owner.
    QString owner;
    QString name;
};

class HostileNamesTest : public DriverTest
{
protected:
    // Doubling the inner quotes keeps the whole name one identifier: x"; drop table t; -- becomes
    // "x""; drop table t; --", and the drop stays part of the name.
    QString Quoted(const QString &part) const
    {
        QString inner = part;
        inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + inner + QLatin1Char('"');
    }
    // Owner and name are quoted apart. Quoted as one, sales.dept and a.b would make a single name
    // with two dots in it.
    QString Full(const Hostile &h) const { return h.owner.isEmpty() ? Quoted(h.name) : Quoted(h.owner) + QLatin1Char('.') + Quoted(h.name); }

    QList<Hostile> Tables() const
    {
        const QString owner = IsPostgres() ? QStringLiteral("public") : QString();
        QList<Hostile> list{{owner, QStringLiteral("x\"; drop table t; --")},
                            {owner, QStringLiteral("a.b")},
                            {owner, QStringLiteral("sel ect")}};
        // This table has the same name as the one in public and differs by owner alone. A
        // statement that lost the owner, or split it at its dot, would miss its table or hit the
        // other one.
        if (IsPostgres())
            list.append({QStringLiteral("sales.dept"), QStringLiteral("a.b")});
        return list;
    }

    // The statement with the test's values in place of its markers.
    static QString Fill(QString text)
    {
        // The marker for the column c"d is written c_d, since the quote cannot stand in a marker.
        // Replacement is plain text search, so it fits statements in which these strings occur as
        // markers and nowhere else.
        text.replace(QStringLiteral("::c_d"), QStringLiteral("'changed'"));
        text.replace(QStringLiteral("::id"), QStringLiteral("1"));
        return text;
    }

    // Callers also use this to see whether a table exists: for a failed query the text starts with
    // ERROR instead of being a number.
    QString Count(const Hostile &h) { return Scalar(QStringLiteral("select count(*) from ") + Full(h)); }

    TestSettingsFile m_settings;
};

}  // namespace

// Each table starts with row 2, which no statement may touch. The generated INSERT adds row 1,
// SELECT, UPDATE and the view work on it, and DELETE takes it away, so the count goes from 1 to 2
// and back to 1. The order matters, as each step uses what the one before left.
TEST_P(HostileNamesTest, EveryStatementTouchesOnlyItsTable)
{
    if (IsPostgres()) {
        ASSERT_EQ(Exec(QStringLiteral("create schema \"sales.dept\"")), QString());
    }
    ASSERT_EQ(Exec(QStringLiteral("create table t (v integer)")), QString());
    // The value 7 is read again after each table's statements and after each DROP. It would be
    // lost if the drop inside the first hostile name ever ran.
    ASSERT_EQ(Exec(QStringLiteral("insert into t values (7)")), QString());
    const QList<Hostile> hostile = Tables();
    for (const Hostile &h : hostile) {
        ASSERT_EQ(Exec(QStringLiteral("create table ") + Full(h) + QStringLiteral(" (id integer not null primary key, \"c\"\"d\" varchar(20))")),
                  QString());
        // A generated statement that lacked its condition on the key would change or delete this
        // row as well.
        ASSERT_EQ(Exec(QStringLiteral("insert into ") + Full(h) + QStringLiteral(" values (2, 'other')")), QString());
    }
    BoxRecorder boxes;
    int view = 0;
    for (const Hostile &h : hostile) {
        SCOPED_TRACE((h.owner + QStringLiteral(" / ") + h.name).toStdString());
        CatalogConnection conn;
        // The catalog is opened anew for each table with that table's owner, because on PostgreSQL
        // the list spans two schemas.
        ASSERT_TRUE(conn.Open(User(), Dsn(), h.owner));
        TDBTable *table = conn.tables->Find(h.owner, h.name);
        ASSERT_NE(table, nullptr);
        // The last argument is the marker prefix, and Fill looks for the same two colons.
        TStatementGenerator gen(conn.db.get(), nullptr, QStringLiteral("::"));

        // INSERT: a marker for each column; with values in their place it runs.
        QString insert = gen.Generate(TStatementKind::Insert, table);
        ASSERT_TRUE(gen.Error().isEmpty()) << gen.Error().toStdString();
        EXPECT_TRUE(insert.endsWith(QStringLiteral("\r\nvalues (::id, ::c_d)\r\n"))) << insert.toStdString();
        // Set before Fill runs, which would otherwise put 'changed' here. The row has to start as
        // 'first' for the UPDATE below to prove anything.
        insert.replace(QStringLiteral("::c_d"), QStringLiteral("'first'"));
        ASSERT_EQ(Exec(Fill(insert)), QString()) << insert.toStdString();
        EXPECT_EQ(Count(h), QStringLiteral("2"));

        const QString select = Fill(gen.Generate(TStatementKind::Select, table));
        // The first cell of the result is the id, so 1 shows that the row with the filled-in key
        // was found.
        EXPECT_EQ(Scalar(select), QStringLiteral("1")) << select.toStdString();

        const QString update = Fill(gen.Generate(TStatementKind::Update, table));
        ASSERT_EQ(Exec(update), QString()) << update.toStdString();
        EXPECT_EQ(Scalar(QStringLiteral("select \"c\"\"d\" from ") + Full(h) + QStringLiteral(" where id = 1")),
                  QStringLiteral("changed"));
        // Row 2 keeping its text shows that the UPDATE was held to the key.
        EXPECT_EQ(Scalar(QStringLiteral("select \"c\"\"d\" from ") + Full(h) + QStringLiteral(" where id = 2")),
                  QStringLiteral("other"));

        QString createView = gen.Generate(TStatementKind::CreateView, table);
        // The placeholder name runs as it is; the test names each view apart.
        createView.replace(QStringLiteral("\"ViewName\""), QStringLiteral("v%1").arg(++view));
        ASSERT_EQ(Exec(Fill(createView)), QString()) << createView.toStdString();
        // The table holds two rows at this point, so a count of 1 shows that the view kept the
        // condition on the key.
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from v%1").arg(view)), QStringLiteral("1"));
        // PostgreSQL refuses to drop a table while a view depends on it, so a view left here would
        // make the DROP statements at the end fail.
        ASSERT_EQ(Exec(QStringLiteral("drop view v%1").arg(view)), QString());

        const QString del = Fill(gen.Generate(TStatementKind::Delete, table));
        ASSERT_EQ(Exec(del), QString()) << del.toStdString();
        EXPECT_EQ(Count(h), QStringLiteral("1"));

        // Every other hostile table is as it was.
        for (const Hostile &other : hostile) {
            if (other.owner != h.owner || other.name != h.name) {
                // A table that was dropped by a statement meant for its neighbour would answer
                // with an error here.
                EXPECT_FALSE(Count(other).startsWith(QStringLiteral("ERROR"))) << other.name.toStdString();
            }
        }
        EXPECT_EQ(Scalar(QStringLiteral("select v from t")), QStringLiteral("7"));
    }
    // Last the DROP statements, one table at a time.
    for (const Hostile &h : hostile) {
        CatalogConnection conn;
        ASSERT_TRUE(conn.Open(User(), Dsn(), h.owner));
        TDBTable *table = conn.tables->Find(h.owner, h.name);
        ASSERT_NE(table, nullptr);
        TStatementGenerator gen(conn.db.get(), nullptr, QStringLiteral("::"));
        const QString drop = gen.Generate(TStatementKind::DropTable, table);
        ASSERT_EQ(Exec(drop), QString()) << drop.toStdString();
        // An error is the expected answer now: it shows that the DROP reached this very table and
        // not one with a similar name.
        EXPECT_TRUE(Count(h).startsWith(QStringLiteral("ERROR"))) << drop.toStdString();
        EXPECT_EQ(Scalar(QStringLiteral("select v from t")), QStringLiteral("7"));
    }
    EXPECT_EQ(boxes.Count(), 0);
}

// The whole test runs once for each driver, with three hostile tables on SQLite and four on
// PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Drivers, HostileNamesTest, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);

namespace {

// A parent whose owner and name hold dots, a quote and a blank, its serial
// key (PostgreSQL), and a child referring to it.
class HostileDdlTest : public DriverTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, then the terminator is changed to the GO that Statements cuts
        // at.
        DriverTest::SetUp();
        GlobalQueryTerminator = QStringLiteral("GO");
    }
    // The terminator is a global and outlives the test, so it has to be put back or later tests in
    // the same process would get GO.
    void TearDown() override { GlobalQueryTerminator = m_terminator; }

    // The bare owner is for catalog lookups, while Prefix is the same owner quoted for SQL. The
    // two have to be changed together.
    QString Owner() const { return IsPostgres() ? QStringLiteral("s.x") : QString(); }
    QString Prefix() const { return IsPostgres() ? QStringLiteral("\"s.x\".") : QString(); }
    QString Parent() const { return Prefix() + QStringLiteral("\"we\"\"ird.na me\""); }
    QString Child() const { return Prefix() + QStringLiteral("\"ch\"\"ild\""); }
    // The SQLite driver reads a column name only after its last dot.
    QString Value() const { return IsPostgres() ? QStringLiteral("na.me") : QStringLiteral("na me"); }
    // With a dot, SQLite would read this name as id, the same as the child's own key column.
    QString Key() const { return IsPostgres() ? QStringLiteral("p.id") : QStringLiteral("p id"); }

    // A failed assertion in here leaves this method alone, not the test that called it, so the
    // caller has to ask HasFatalFailure afterwards.
    void CreateTables()
    {
        if (IsPostgres()) {
            ASSERT_EQ(Exec(QStringLiteral("create schema \"s.x\"")), QString());
        }
        // Both kinds of key number themselves when an insert leaves them out, which the test
        // relies on when it expects id 1.
        const QString key = IsPostgres() ? QStringLiteral("serial primary key") : QStringLiteral("integer primary key");
        ASSERT_EQ(Exec(QStringLiteral("create table ") + Parent() + QStringLiteral(" (id ") + key
                       + QStringLiteral(", \"") + Value() + QStringLiteral("\" varchar(20) default 'x')")),
                  QString());
        ASSERT_EQ(Exec(QStringLiteral("create table ") + Child() + QStringLiteral(" (id integer primary key, \"") + Key()
                       + QStringLiteral("\" integer references ") + Parent() + QStringLiteral("(id))")),
                  QString());
    }

    // The statements of a script, cut at its terminator lines.
    static QStringList Statements(const QString &script)
    {
        // Lines are gathered until one that holds nothing but GO, and empty statements are
        // dropped. For example A, GO, B, C gives the two statements A and B with C, the line ends
        // inside turned into plain newlines.
        QStringList out;
        QString current;
        for (const QString &line : script.split(QStringLiteral("\r\n"))) {
            if (line.trimmed() == QLatin1String("GO")) {
                if (!current.trimmed().isEmpty())
                    out << current.trimmed();
                current.clear();
            } else {
                current += line + QLatin1Char('\n');
            }
        }
        // The last statement needs no terminator after it.
        if (!current.trimmed().isEmpty())
            out << current.trimmed();
        return out;
    }

    // Read when the fixture is constructed, which is before SetUp overwrites the global.
    QString m_terminator = GlobalQueryTerminator;
    TestSettingsFile m_settings;
};

} // namespace

// The scripts are taken from the live tables, the tables are dropped, and the scripts must then
// build them again well enough to take rows and, on PostgreSQL, to enforce the key.
TEST_P(HostileDdlTest, CreateTableScriptsQuoteOwnerAndNameApartAndRunAgain)
{
    CreateTables();
    if (HasFatalFailure())
        return;
    BoxRecorder boxes;
    // Kept outside the block, because the catalog connection is gone by the time the tables are
    // dropped and the scripts run.
    QString parentScript, childScript;
    {
        CatalogConnection conn;
        ASSERT_TRUE(conn.Open(User(), Dsn(), Owner()));
        TDBTable *parent = conn.tables->Find(Owner(), QStringLiteral("we\"ird.na me"));
        TDBTable *child = conn.tables->Find(Owner(), QStringLiteral("ch\"ild"));
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(child, nullptr);
        parentScript = parent->GetCreateTableScript(conn.db.get(), nullptr, false);
        childScript = child->GetCreateTableScript(conn.db.get(), nullptr, false);
        EXPECT_EQ(parent->GetDropTableScript(false), QStringLiteral("DROP TABLE ") + Parent());
    }
    EXPECT_TRUE(parentScript.startsWith(QStringLiteral("CREATE TABLE ") + Parent() + QStringLiteral(" (\r\n")))
        << parentScript.toStdString();
    EXPECT_TRUE(parentScript.contains(QStringLiteral("\t\"") + Value() + QStringLiteral("\" ")))
        << parentScript.toStdString();
    EXPECT_TRUE(childScript.contains(QStringLiteral("\t\"") + Key() + QStringLiteral("\" "))) << childScript.toStdString();
    EXPECT_TRUE(childScript.contains(QStringLiteral(" REFERENCES ") + Parent() + QStringLiteral("(id)")))
        << childScript.toStdString();
    if (IsPostgres()) {
        // The serial key keeps its type; its sequence default is the type's own.
        EXPECT_TRUE(parentScript.contains(QStringLiteral("\t\"id\"                 serial NOT NULL PRIMARY KEY,\r\n")))
            << parentScript.toStdString();
        // A default naming the old sequence could not run again, since that sequence is dropped
        // along with its table.
        EXPECT_FALSE(parentScript.contains(QStringLiteral("nextval")));
    }

    // Both tables (and the serial's sequence with them) are gone; the scripts
    // make them again.
    ASSERT_EQ(Exec(QStringLiteral("drop table ") + Child()), QString());
    // The parent goes second, as the child's foreign key still refers to it until then. The
    // scripts run the other way round for the same reason.
    ASSERT_EQ(Exec(QStringLiteral("drop table ") + Parent()), QString());
    for (const QString &script : {parentScript, childScript})
        for (const QString &statement : Statements(script))
            ASSERT_EQ(Exec(statement), QString()) << statement.toStdString();
    ASSERT_EQ(Exec(QStringLiteral("insert into ") + Parent() + QStringLiteral(" (\"") + Value()
                   + QStringLiteral("\") values ('a')")),
              QString());
    // The insert gave no id, so the key numbered itself from 1 in the new table. Joined with the
    // text a, that makes 1a.
    EXPECT_EQ(Scalar(QStringLiteral("select id || \"") + Value() + QStringLiteral("\" from ") + Parent()),
              QStringLiteral("1a"));
    ASSERT_EQ(Exec(QStringLiteral("insert into ") + Child() + QStringLiteral(" values (1, 1)")), QString());
    // SQLite does not enforce foreign keys unless a connection turns them on, so the refusal is
    // checked on PostgreSQL alone.
    if (IsPostgres()) {
        // The key came back: a child of a missing parent is refused.
        EXPECT_NE(Exec(QStringLiteral("insert into ") + Child() + QStringLiteral(" values (2, 99)")), QString());
    }
    EXPECT_EQ(boxes.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, HostileDdlTest, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);
