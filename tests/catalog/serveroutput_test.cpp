// Server output: reading the output buffer through the line-reading
// procedure, against a stand-in package on PostgreSQL.
#include "catalogsupport.h"
#include "catalog/serveroutput.h"

namespace {
// A stand-in for the server package: lines wait in a table; get_line hands
// out the oldest with status 0, or an empty line with status 1.
const char *const kStandIn[] = {
    "create schema dbms_output",
    "create table dbms_output.buffer (id serial primary key, line varchar(255))",
    "create function dbms_output.enable(size integer) returns void language sql as $$ select $$",
    "create function dbms_output.get_line(out line varchar, out status numeric) language plpgsql as $$ "
    "declare r record; begin "
    "select * into r from dbms_output.buffer order by id limit 1; "
    "if not found then line := ''; status := 1; return; end if; "
    "delete from dbms_output.buffer where id = r.id; line := r.line; status := 0; end $$",
};

QString Lines(int from, int to)
{
    QString text;
    for (int i = from; i <= to; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    return text;
}
} // namespace

TEST(ServerOutput, ReadsTheBufferOfAStandInPackage)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    for (const char *sql : kStandIn)
        ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")), QString(), pg.Dsn(),
                 true, false);
    ASSERT_TRUE(db.connected);

    // Empty buffer: one call, status 1, nothing collected.
    int status = 99;
    EXPECT_EQ(ReadServerOutputLine(&db, nullptr, &status), QString());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(GetServerOutput(&db, nullptr), QString());

    ASSERT_TRUE(db.ExecDirect(QStringLiteral("insert into dbms_output.buffer (line) values ('first'), ('it''s two')")));
    db.CloseStatement();
    EXPECT_EQ(GetServerOutput(&db, nullptr), QStringLiteral("first\r\nit's two\r\n"));

    // 600 lines waiting: 512 are read, with a note that the reading stopped;
    // 88 stay for the next reading.
    ASSERT_TRUE(db.ExecDirect(QStringLiteral(
        "insert into dbms_output.buffer (line) select 'line ' || g from generate_series(1, 600) g order by g")));
    db.CloseStatement();
    EXPECT_EQ(GetServerOutput(&db, nullptr), Lines(1, 512) + ServerOutputCutNote());
    EXPECT_TRUE(ServerOutputCutNote().startsWith(QLatin1String("(The reading stopped after 512 lines")));
    EXPECT_EQ(GetServerOutput(&db, nullptr), Lines(513, 600));
}

TEST(ServerOutput, WithoutThePackageNothingIsRead)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")), QString(), pg.Dsn(),
                 true, false);
    ASSERT_TRUE(db.connected);
    int status = 0;
    EXPECT_EQ(ReadServerOutputLine(&db, nullptr, &status), QString());
    EXPECT_EQ(status, -2);
    EXPECT_EQ(GetServerOutput(&db, nullptr), QString());
    // The connection still serves the next statement.
    EXPECT_TRUE(db.ExecDirect(QStringLiteral("select 1")));
    db.CloseStatement();
    // Not an Oracle server: enabling sends nothing.
    const QString before = db.GetCurrentStatement();
    EnableServerOutput(&db, nullptr);
    EXPECT_EQ(db.GetCurrentStatement(), before);
}

TEST(ServerOutput, OracleTypeServersByName)
{
    const struct {
        const char *name;
        bool oracle;
    } cases[] = {{"Oracle", true}, {"ORACLE", true}, {"Oracle Database 19c", true}, {"myoRaClE", true},
                 {"PostgreSQL", false}, {"SQLite", false}, {"", false}, {"Orac le", false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsOracleTypeServer(QLatin1String(c.name)), c.oracle) << c.name;
}

TEST(ServerOutput, SilentCallWithoutProcedure)
{
    EXPECT_FALSE(RunProcedureSilently(nullptr, nullptr));
}
