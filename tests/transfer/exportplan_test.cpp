// What the export wizard works out without a window: new table names and
// statements shaped by the target driver's facts (real SQLite and PostgreSQL
// connections, their fields changed to stand in for other drivers), the
// mapping of result columns onto target columns, the INSERT statement, the
// template's owner and target statement, stored logins and the list of
// recently used templates.
#include "transfer/exportplan.h"

#include "app/dsnconfig.h"
#include "app/settingsstore.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One size goes into both cbPrecision and fSize, so a test column gives the same answer whichever
// of the two is read. Size 0 and a null type name are for checks that look at neither.
TDBFields Column(const QString &name, qint16 sqlType, qint32 size = 0, const QString &typeName = QString())
{
    TDBFields f;
    f.Name = name;
    f.SQLType = sqlType;
    f.cbPrecision = size;
    f.fSize = size;
    f.TypeName = typeName;
    return f;
}

// The driver facts a test changes, put back as the connection read them.
struct DriverFacts {
    bool schema;
    // A limit of 0 means no limit, here and for maxColumn: cases with 0 expect whole names, while
    // 5 turns "abcdefgh" into "abcde".
    quint16 maxTable;
    quint16 maxColumn;
    // 0 leaves letters as typed; SQL_IC_UPPER and SQL_IC_LOWER fold the owner, table and column
    // names alike.
    quint16 identifierCase;
    // A single blank is how ODBC reports a driver without identifier quotes.
    QString quote;
    QString user;
};

// Writes over the fields of a live connection. Each call sets all six facts, so a case can't
// inherit a limit or letter case rule from the one before. The initialisers in the tests are
// positional: swapping two of the neighbouring numbers would still compile.
void Apply(TDirectDB &db, const DriverFacts &f)
{
    db.hasSchemaTerm = f.schema;
    db.maxTableNameLength = f.maxTable;
    db.maxColumnNameLength = f.maxColumn;
    db.identifierCase = f.identifierCase;
    db.identifierQuote = f.quote;
    db.userName = f.user;
}

} // namespace

TEST(ExportPlan, NewTableAndColumnNamesFollowTheDriverFacts)
{
    FreshSqliteDb sqlite;
    TDirectDB db(nullptr, QString(), QString(), sqlite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    // The first two names share their first eight letters, so a limit of 8 makes them clash. The
    // third is short and in lower case, so it shows case folding but is never cut.
    const QList<TDBFields> columns{Column(QStringLiteral("CUSTOMER_ID"), SQL_INTEGER),
                                   Column(QStringLiteral("CUSTOMER_NAME"), SQL_VARCHAR, 40),
                                   Column(QStringLiteral("note"), SQL_VARCHAR, 10)};
    const struct {
        const char *what;
        DriverFacts facts;
        const char *typed;
        // Tells AdjustNewTableName whether a schema named after the user exists. Only then does
        // the user name fill in for an owner that was not typed.
        bool userSchema;
        const char *owner;
        const char *name;
        bool truncated;
        // With a limit of 8, "CUSTOMER_ID" becomes "CUSTOMER". "CUSTOMER_NAME" would be cut to the
        // same text, so its last letter gives way to a number: "CUSTOME1", still 8 long.
        QStringList columnNames;
    } cases[] = {
        {"column names cut to 8, a clash numbered", {false, 0, 8, 0, "\"", ""}, "tab", false, "", "tab", false,
         {"CUSTOMER", "CUSTOME1", "note"}},
        {"no limits leave the names whole", {false, 0, 0, 0, "\"", ""}, "tab", false, "", "tab", false,
         {"CUSTOMER_ID", "CUSTOMER_NAME", "note"}},
        {"upper case and the user as owner", {true, 0, 0, SQL_IC_UPPER, "\"", "SCOTT"}, "tab", true, "SCOTT", "TAB",
         false, {"CUSTOMER_ID", "CUSTOMER_NAME", "NOTE"}},
        {"a typed owner stays, only its case changes", {true, 0, 0, SQL_IC_UPPER, "\"", "SCOTT"}, "owner.tab", true,
         "OWNER", "TAB", false, {"CUSTOMER_ID", "CUSTOMER_NAME", "NOTE"}},
        {"lower case", {true, 0, 0, SQL_IC_LOWER, "\"", "SCOTT"}, "Tab", true, "scott", "tab", false,
         {"customer_id", "customer_name", "note"}},
        {"no schema of the user's name: no owner", {true, 0, 0, 0, "\"", "postgres"}, "tab", false, "", "tab",
         false, {"CUSTOMER_ID", "CUSTOMER_NAME", "note"}},
        {"table name cut", {false, 5, 0, 0, "\"", ""}, "abcdefgh", false, "", "abcde", true,
         {"CUSTOMER_ID", "CUSTOMER_NAME", "note"}},
        {"a quoted name keeps its dot", {false, 0, 0, 0, "\"", ""}, "\"a.b\"", false, "", "a.b", false,
         {"CUSTOMER_ID", "CUSTOMER_NAME", "note"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Apply(db, c.facts);
        TExportTableName typed;
        // The text is split at a dot outside the quotes: "owner.tab" gives an owner and a name,
        // while a quoted "a.b" is one name. The quote comes from the facts just applied, so Apply
        // has to run first.
        ASSERT_TRUE(ParseTypedTableName(QString::fromUtf8(c.typed), db.identifierQuote, &typed));
        bool truncated = false;
        const TExportTableName made = AdjustNewTableName(&db, typed, c.userSchema, &truncated);
        EXPECT_EQ(made.owner, QString::fromUtf8(c.owner));
        EXPECT_EQ(made.name, QString::fromUtf8(c.name));
        // This flag is about the table name alone. In the first case two column names are cut and
        // it still has to be false.
        EXPECT_EQ(truncated, c.truncated);
        // The names that were cut are told, as "name → cut name".
        QStringList cut;
        EXPECT_EQ(NewColumnNames(&db, columns, &cut), c.columnNames);
        // Folding keeps a name's length, so a shorter name is one that was cut. The upper and
        // lower case rows therefore expect an empty list.
        QStringList expectedCut;
        for (int i = 0; i < columns.size(); ++i)
            if (c.columnNames.at(i).size() < columns.at(i).Name.size())
                expectedCut << columns.at(i).Name + QStringLiteral(" \u2192 ") + c.columnNames.at(i);
        EXPECT_EQ(cut, expectedCut);
    }
    // Repeats the first case with the expected texts written out, as the loop above builds its
    // expectation from the returned names. The entries follow the order of the columns.
    Apply(db, {false, 0, 8, 0, "\"", ""});
    QStringList cut;
    NewColumnNames(&db, columns, &cut);
    EXPECT_EQ(cut, (QStringList{QStringLiteral("CUSTOMER_ID \u2192 CUSTOMER"), QStringLiteral("CUSTOMER_NAME \u2192 CUSTOME1")}));
    Apply(db, {true, 0, 0, SQL_IC_UPPER, "\"", "SCOTT"});
    bool truncated = false;
    // No owner was typed and the user's schema exists, so "SCOTT" is filled in. Display joins the
    // two parts with a dot and adds no quotes.
    EXPECT_EQ(AdjustNewTableName(&db, {QString(), QStringLiteral("tab")}, true, &truncated).Display(),
              QStringLiteral("SCOTT.TAB"));
}

// The type names int4, varchar and bytea are PostgreSQL's, so this test needs that server. A quote
// inside a name has to be doubled: s"1 becomes "s""1".
TEST(ExportPlan, CreateTableStatementQuotesOwnerAndNameApart)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    TDirectDB db(nullptr, QString(), QString(), pg.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    const QList<TDBFields> columns{Column(QStringLiteral("id"), SQL_INTEGER),
                                   Column(QStringLiteral("my name"), SQL_VARCHAR, 30),
                                   Column(QStringLiteral("pic"), SQL_LONGVARBINARY, 1000000)};
    // Receives the opening line of the statement, the text that ChangedCreateTableName later
    // compares an edited statement with.
    QString first;
    const QString sql =
        BuildCreateTableStatement(&db, {QStringLiteral("s\"1"), QStringLiteral("my table")}, columns, &first);
    EXPECT_EQ(first, QStringLiteral("create table \"s\"\"1\".\"my table\" ("));
    EXPECT_TRUE(sql.startsWith(first + QStringLiteral("\r\n"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("    \"id\" int4, \r\n"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("    \"my name\" varchar(30), \r\n"))) << sql.toStdString();
    // The column was given a size of 1000000, yet bytea takes no length; only the varchar column
    // above gets one. The last column has no comma after it.
    EXPECT_TRUE(sql.contains(QStringLiteral("    \"pic\" bytea\r\n)"))) << sql.toStdString();
    // The statement runs as it stands.
    ASSERT_EQ(pg.Exec(QStringLiteral("create schema \"s\"\"1\"")), QString());
    // Exec gives back an empty text on success, so a failure shows its message in the test output.
    EXPECT_EQ(pg.Exec(sql), QString());
    // Reading the count back by the quoted names proves that the table landed in that schema under
    // that exact name. A new table holds 0 rows.
    EXPECT_EQ(odbctest::QueryScalar(pg.ConnectionString(), QStringLiteral("select count(*) from \"s\"\"1\".\"my table\"")),
              QStringLiteral("0"));

    // A driver without quotes: names stand as they are.
    db.identifierQuote = QStringLiteral(" ");
    // The same variable is passed again for the opening line, so the check below sees the text of
    // this second call.
    const QString plain = BuildCreateTableStatement(&db, {QString(), QStringLiteral("t")},
                                                    {Column(QStringLiteral("a"), SQL_INTEGER)}, &first);
    EXPECT_EQ(first, QStringLiteral("create table t ("));
    EXPECT_TRUE(plain.contains(QStringLiteral("    a int4\r\n)"))) << plain.toStdString();
    // The INSERT follows the same quoting rule as CREATE TABLE and has one parameter mark for the
    // single column.
    EXPECT_EQ(BuildInsertStatement(&db, {QString(), QStringLiteral("t")}, {QStringLiteral("a")}),
              QStringLiteral("insert into t (a) values(?)"));
}

// An empty result means there is no new name to take over. It covers both an untouched opening
// line and a text that no longer creates a table.
TEST(ExportPlan, ChangedCreateTableNameCases)
{
    const QString first = QStringLiteral("create table \"my table\" (");
    const struct {
        const char *what;
        const char *statement;
        // The name comes back as it stands in the statement, with its owner and quotes, so s1."x
        // y" is not taken apart here.
        const char *name;
    } cases[] = {
        {"unchanged", "create table \"my table\" (\r\n    a int\r\n)", ""},
        {"renamed", "create table other (\r\n    a int\r\n)", "other"},
        {"renamed, other letter case", "CREATE TABLE s1.\"x y\" (a int)", "s1.\"x y\""},
        {"no create table left", "select 1", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChangedCreateTableName(QString::fromUtf8(c.statement), first), QString::fromUtf8(c.name));
    }
}

// Result and target columns are paired by row position. Moves and toggles add up on the same
// object, so the checks on it depend on their order.
TEST(ExportPlan, MappingRowsFlagsMovesAndTemplateFields)
{
    const QList<TDBFields> source{Column(QStringLiteral("a"), SQL_INTEGER, 10, QStringLiteral("INTEGER")),
                                  Column(QStringLiteral("b"), SQL_VARCHAR, 20, QStringLiteral("VARCHAR"))};
    // More target columns than result columns.
    TExportMapping more;
    more.SetSource(source);
    more.SetTarget({Column(QStringLiteral("x"), SQL_INTEGER, 10, QStringLiteral("int4")),
                    Column(QStringLiteral("y"), SQL_VARCHAR, 20, QStringLiteral("varchar")),
                    Column(QStringLiteral("z"), SQL_INTEGER, 10, QStringLiteral("int4"))});
    // The row count is that of the longer side: two result columns and three target columns make
    // 3.
    EXPECT_EQ(more.RowCount(), 3);
    EXPECT_EQ(more.Flag(0), QStringLiteral("Y"));
    EXPECT_EQ(more.Flag(2), QStringLiteral("N"));
    EXPECT_TRUE(more.Silver(2));
    // Column 0 shows the result column and column 1 the target. Type names appear in lower case,
    // and a length is shown for varchar but not for int4.
    EXPECT_EQ(more.CellText(1, 0), QStringLiteral("b - varchar(20)"));
    EXPECT_EQ(more.CellText(0, 1), QStringLiteral("x - int4"));
    // z moves up onto a row with a result column: every flag set anew.
    EXPECT_EQ(more.MoveUp(2), 1);
    EXPECT_EQ(more.Flag(1), QStringLiteral("Y"));
    // The targets now stand as x, z, y. Only the first two have a result column beside them, so y
    // drops out of the INSERT.
    EXPECT_EQ(more.InsertColumns(), (QStringList{"x", "z"}));
    // A move returns the row where the column ends up. At the top or bottom edge it stays put and
    // its own row comes back.
    EXPECT_EQ(more.MoveUp(0), 0);
    EXPECT_EQ(more.MoveDown(2), 2);
    EXPECT_TRUE(more.Toggle(0));
    EXPECT_TRUE(more.StruckOut(0));
    EXPECT_FALSE(more.Toggle(2)); // no result column
    EXPECT_EQ(more.InsertColumns(), (QStringList{"z"}));
    // There is one entry for each of the two result columns, in their order. The switched-off x
    // keeps its name with transfer 0, and y, which has no result column, gets no entry.
    const QList<TTargetField> fields = more.TargetFields();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields.at(0).fieldName, QStringLiteral("x"));
    EXPECT_EQ(fields.at(0).transfer, 0);
    EXPECT_EQ(fields.at(1).fieldName, QStringLiteral("z"));
    EXPECT_EQ(fields.at(1).transfer, 1);

    // Fewer target columns: the extra result column has no name and is not transferred.
    TExportMapping fewer;
    fewer.SetSource(source);
    fewer.SetTarget({Column(QStringLiteral("x"), SQL_INTEGER)});
    // The flag is empty, neither "Y" nor "N", where a result column has no target. Such a row
    // can't be toggled on.
    EXPECT_EQ(fewer.Flag(1), QString());
    EXPECT_FALSE(fewer.StruckOut(1));
    EXPECT_FALSE(fewer.Silver(1));
    EXPECT_FALSE(fewer.Toggle(1));
    const QList<TTargetField> few = fewer.TargetFields();
    // The unmatched result column still gets an entry, so positions in the list keep matching
    // those of the result columns.
    ASSERT_EQ(few.size(), 2);
    EXPECT_EQ(few.at(1).fieldName, QString());
    EXPECT_EQ(few.at(1).transfer, 0);
    EXPECT_EQ(fewer.InsertColumns(), QStringList{"x"});
}

// Gives the index of the first ordinary column that follows a long one, or -1 if there is none.
// The order matters because some ODBC drivers want long data handled after the other columns. Two
// long columns in a row are fine.
TEST(ExportPlan, LongColumnsOrder)
{
    EXPECT_EQ(FirstColumnAfterLongData({Column("a", SQL_INTEGER), Column("b", SQL_LONGVARCHAR)}), -1);
    EXPECT_EQ(FirstColumnAfterLongData({Column("a", SQL_LONGVARCHAR), Column("b", SQL_LONGVARBINARY)}), -1);
    EXPECT_EQ(FirstColumnAfterLongData({Column("a", SQL_LONGVARCHAR), Column("b", SQL_INTEGER)}), 1);
}

// The last two arguments are compared: if both name the same database, owner and statement pass
// unchanged. Otherwise the owner gets the other name and a plus sign in front, and the statement
// gets a switching call ahead of it.
TEST(ExportPlan, OwnerAndTargetStatementOfASwitchedDatabase)
{
    const QString insert = QStringLiteral("insert into t (a) values(?)");
    EXPECT_EQ(TemplateOutputOwner(QStringLiteral("dbo"), QStringLiteral("main"), QStringLiteral("main")),
              QStringLiteral("dbo"));
    EXPECT_EQ(TemplateOutputOwner(QStringLiteral("dbo"), QStringLiteral("main"), QStringLiteral("other")),
              QStringLiteral("other+dbo"));
    EXPECT_EQ(TemplateTargetStatement(insert, QStringLiteral("main"), QStringLiteral("main")), insert);
    EXPECT_EQ(TemplateTargetStatement(insert, QStringLiteral("main"), QStringLiteral("sales")),
              QStringLiteral("-- Change the target database to sales\r\nqzsFunc_SwitchDatabase(\"sales\")\r\n\r\n")
                  + insert);
}

TEST(ExportPlan, ExportFilePathJoinsWithOneSlash)
{
    EXPECT_EQ(ExportFilePath(QStringLiteral("/out"), QStringLiteral("a.txt")), QStringLiteral("/out/a.txt"));
    EXPECT_EQ(ExportFilePath(QStringLiteral("/out/"), QStringLiteral("a.txt")), QStringLiteral("/out/a.txt"));
    // A folder of blanks counts as none, so the file name stands alone and no slash is put before
    // it.
    EXPECT_EQ(ExportFilePath(QStringLiteral("  "), QStringLiteral("a.txt")), QStringLiteral("a.txt"));
}

class ExportPlanSettings : public SettingsFileTest
{
};

TEST_F(ExportPlanSettings, StoredLoginsKeepAPasswordOnlyWhereTheLoginRemembersIt)
{
    {
        // The inner scope destroys this object before StoredLoginFor runs, so the check rests on
        // what was stored and not on an object still alive.
        TTabrixDSNConfig remembers(QStringLiteral("Keeps"), true);
        remembers.SetRememberPassword(true);
    }
    EXPECT_EQ(StoredLoginFor("u", "secret", "Keeps").password, QStringLiteral("secret"));
    // Nothing was set up for this name, so dropping the password is also what happens by default.
    EXPECT_EQ(StoredLoginFor("u", "secret", "Forgets").password, QString());
    // Here the data source is a whole connection string. Its password is taken out, the other
    // parts stay, and the user argument comes back as given instead of being replaced by the UID.
    const TStoredLogin cs = StoredLoginFor("-1", "-1", "DRIVER=x;UID=u;PWD=secret;DATABASE=d");
    EXPECT_FALSE(cs.dataSource.contains(QStringLiteral("secret"))) << cs.dataSource.toStdString();
    EXPECT_TRUE(cs.dataSource.contains(QStringLiteral("DATABASE=d")));
    EXPECT_EQ(cs.user, QStringLiteral("-1"));
}

TEST_F(ExportPlanSettings, ElevenTemplatesKeepTheFirstTen)
{
    QStringList entries;
    for (int i = 0; i < 11; ++i) {
        const QString chosen = QStringLiteral("/t/t%1.qet").arg(i);
        // Saving takes the earlier list as an argument, so it is loaded anew each time. Round i
        // hands over i entries; in the last round the list already holds 10 and /t/t10.qet finds
        // no place.
        const TTemplateHistory before = LoadTemplateHistory();
        SaveTemplateHistory(before.entries, chosen);
    }
    const TTemplateHistory after = LoadTemplateHistory();
    ASSERT_EQ(after.entries.size(), 10);
    EXPECT_EQ(after.entries.first(), QStringLiteral("/t/t0.qet"));
    EXPECT_EQ(after.entries.last(), QStringLiteral("/t/t9.qet"));
    // The last choice is kept apart from the list, so it is remembered even when the list is full.
    EXPECT_EQ(after.last, QStringLiteral("/t/t10.qet"));
    // The stored keys count from 0, which puts the tenth entry under 9.
    EXPECT_EQ(ReadSetting(QStringLiteral("MRFormat9"), QString()), QStringLiteral("/t/t9.qet"));
}

TEST(ExportPlan, ContentsLinesMaskPasswords)
{
    TExpFmt fmt(QString(), '0');
    fmt.SetOdbcExport("su", "abc", "sdsn", "tu", "", "tdsn", "tab", "own", "select 1", "insert");
    const QStringList lines = TemplateContentsLines(fmt);
    // An assertion that ends the test, since the calls of at() below need these indexes to exist.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines.at(1), QStringLiteral("Source PWD: ***"));
    // An empty password shows no stars, so the reader can tell it from one that is set.
    EXPECT_EQ(lines.at(4), QStringLiteral("Target PWD: "));
    EXPECT_EQ(lines.at(6), QStringLiteral("Output Table: tab"));
    EXPECT_EQ(lines.at(8), QStringLiteral(" "));
    EXPECT_EQ(lines.at(10), QStringLiteral("select 1"));
}
