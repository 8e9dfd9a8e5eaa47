// CREATE TABLE statements over driver profiles and INSERT scripts on the
// SQLite3 and PostgreSQL drivers: scripts that, run through the program's own
// statement splitter (with or without comment stripping), reload the same
// rows byte for byte; the line-break policies; failures and stops; the
// scripting template file.
#include "transfer/createtablegen.h"
#include "transfer/exporttoscript.h"
#include "transfer/statusholder.h"

#include "app/sqltext.h"
#include "app/startupsettings.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/dbtestsupport.h"

#include <QDir>
#include "testenv.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Builds one column description as the generator expects to get it. The object is allocated here
// and the caller must free it; the tests do so by putting it straight into a Columns list.
// Precision and scale stay 0 where a case doesn't need them.
TDBFields *Column(const char *name, qint16 type, qint32 display, qint32 precision = 0, qint16 scale = 0)
{
    auto *f = new TDBFields;
    f->Name = QLatin1String(name);
    f->SQLType = type;
    f->fSize = display;
    f->cbPrecision = precision;
    f->ibScale = scale;
    return f;
}

// Makes one entry of a driver's type list. The params text decides what follows the type name in
// the expected statements: "precision,scale" leads to DECIMAL(12, 4), "length" to CHAR(10), and an
// empty text to a bare BIGINT.
TSQLTypeInfo Type(const char *name, qint16 sqlType, qint32 size, const char *params, qint16 autoUnique = 0)
{
    TSQLTypeInfo t;
    t.typeName = QLatin1String(name);
    t.sqlType = sqlType;
    t.columnSize = size;
    t.createParams = QLatin1String(params);
    t.autoUnique = autoUnique;
    return t;
}

// Owns the column descriptions of one case and deletes them at the end of the scope. A copy would
// delete the same pointers twice, so the case functions take it by reference.
struct Columns {
    QList<TDBFields *> list;
    ~Columns() { qDeleteAll(list); }
};

// Restores the query terminator settings a test changes.
struct TerminatorGuard {
    // The member initialisers copy the globals at the moment the guard is built, so it has to be
    // declared before the first change. The destructor then puts them back even when an ASSERT
    // leaves the test early.
    QString term = GlobalQueryTerminator;
    bool byLine = GlobalTermOnNewLine;
    bool caseSensitive = GlobalTermIsCaseSensitive;
    ~TerminatorGuard()
    {
        GlobalQueryTerminator = term;
        GlobalTermOnNewLine = byLine;
        GlobalTermIsCaseSensitive = caseSensitive;
    }
};

// Collects the script in memory, one list entry per line handed to the callback. The outcome goes
// through the pointer because the return value is taken by the lines; callers must look at
// result.ok, since a failed run still returns the lines written so far.
QStringList Generate(TExportToScript &gen, TDirectDB *db, TScriptResult *result, TStatusHolder *status = nullptr)
{
    QStringList lines;
    *result = gen.Generate(db, [&](const QString &line) { lines << line; return true; }, status);
    return lines;
}

// Runs a script as the program does: cut at the terminator, comments
// stripped when asked; the statements that fail come back.
QStringList RunScript(const QString &connectionString, const QString &script, bool byLine, bool strip)
{
    QStringList failures;
    TStatementCutter cutter(script, byLine, false, false);
    QString statement;
    while (cutter.NextNonBlank(&statement)) {
        const QString text = strip ? StripSqlComments(statement) : statement;
        // A piece holding nothing but comments, such as the closing total line of a script, has no
        // statement to run and is passed over. The check uses its own comment-free copy, so with
        // strip off the text that is run still has its comments.
        if (RemoveSqlComments(text).trimmed().isEmpty())
            continue;
        // A failing statement doesn't end the run, so one pass reports each failure. Both texts
        // are cut because a single INSERT here can carry a value of more than 100,000 characters.
        if (const QString error = odbctest::Exec(connectionString, text); !error.isEmpty())
            failures << error.left(300) + QStringLiteral(" IN ") + text.left(200);
    }
    return failures;
}
} // namespace

TEST(CreateTableGen, DriverProfiles)
{
    // The one entry with code 4 is SERIAL, marked auto-unique. Columns of code 4 are expected to
    // come out as BIGINT, so a plain integer must never become a self-numbering column. Codes 2, 7
    // and 93 have no entry either, and the cases expect DECIMAL, FLOAT and DATETIME for them.
    const QList<TSQLTypeInfo> common = {
        Type("VARCHAR", 12, 255, "max length"), Type("CHAR", 1, 255, "length"),
        Type("DECIMAL", 3, 38, "precision,scale"), Type("SERIAL", 4, 10, "", 1), Type("BIGINT", -5, 19, ""),
        Type("DATETIME", 11, 23, ""), Type("FLOAT", 6, 15, "precision")};
    struct Case {
        const char *name;
        // In these initialisers the first number limits the table name and the second the column
        // names, with 0 for no limit. The third sets the handling of case: with 2 the column names
        // are expected in lower case, while the table name Orders stays as given.
        TDriverFacts facts;
        QString table;
        std::function<void(Columns &)> columns;
        QString expected;
    } cases[] = {
        {"names cut to 8 and told apart", {0, 8, 1, {QStringLiteral("\""), false, {}}, common, true, {}},
         QStringLiteral("cust"),
         [](Columns &c) {
             // Cut to 8 characters both names would be CUSTOMER, so the second gives up its last
             // letter for a digit and becomes CUSTOME1, still 8 long. The display size 300 is
             // above the type's 255 and is held to VARCHAR(255).
             c.list << Column("CUSTOMER_ID", 4, 11) << Column("CUSTOMER_NAME", 12, 300);
         },
         QStringLiteral("create table \"cust\" (\r\n\t\"CUSTOMER\"               BIGINT, \r\n"
                        "\t\"CUSTOME1\"               VARCHAR(255)\r\n)")},
        {"no limits, lower case, no quote", {0, 0, 2, {QStringLiteral(" "), false, {}}, common, true, {}},
         QStringLiteral("Orders"),
         [](Columns &c) {
             // The length in brackets comes from precision 12 and scale 4, not from the display
             // size 14. Types normally start 25 characters into the line, quotes counted; the
             // 29-character name runs past that point and is followed by a single space.
             c.list << Column("A_Column_Name_Of_Thirty_Chars", 2, 14, 12, 4) << Column("Short", 1, 10);
         },
         QStringLiteral("create table Orders (\r\n\ta_column_name_of_thirty_chars DECIMAL(12, 4), \r\n"
                        "\tshort                    CHAR(10)\r\n)")},
        {"mixed case kept, quotes doubled, owner quoted apart",
         {0, 0, 4, {QStringLiteral("\""), true, {}}, common, true, {}},
         QStringLiteral("sales.order \"x\""),
         [](Columns &c) { c.list << Column("Say \"hi\"", 7, 24) << Column("a.b", 93, 26); },
         QStringLiteral("create table \"sales\".\"order \"\"x\"\"\" (\r\n\t\"Say \"\"hi\"\"\"             FLOAT, \r\n"
                        "\t\"a.b\"                    DATETIME\r\n)")},
        {"unknown type", {0, 0, 3, {QStringLiteral("\""), false, {}}, {Type("INTEGER", 4, 10, "")}, true, {}},
         QStringLiteral("t"), [](Columns &c) { c.list << Column("g", -11, 36); },
         QStringLiteral("create table \"t\" (\r\n\t\"g\"                      Not_supported\r\n)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so that columns of one case can't leak into the statement of
        // the next and are freed at the end of each turn.
        Columns columns;
        c.columns(columns);
        TCreateTableGen gen(c.facts);
        EXPECT_EQ(gen.BuildCreateTable(c.table, columns.list), c.expected);
    }
    // A table name past the limit is cut, and the cut is told.
    TCreateTableGen gen({10, 0, 3, {QStringLiteral("\""), false, {}}, common, true, {}});
    Columns one;
    one.list << Column("x", 4, 10);
    EXPECT_EQ(gen.BuildCreateTable(QStringLiteral("a_long_table_name"), one.list),
              QStringLiteral("create table \"a_long_tab\" (\r\n\t\"x\"                      BIGINT\r\n)"));
    // The notice is set while the statement is built, so it is read after BuildCreateTable. Only
    // its end is compared, which leaves the wording before it free to change.
    EXPECT_TRUE(gen.Notice().endsWith(QStringLiteral("The name has been truncated to: a_long_tab")));
}

// Gives each test a connected database of the driver under test, next to the helpers of DriverTest
// such as Exec and Scalar that set up and check the data.
class InsertScripts : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // A fatal failure or a skip in the base SetUp merely returns from that function. Without
        // this check the code would go on to open a database that may not be there.
        if (HasFatalFailure() || IsSkipped())
            return;
        m_db = Open();
        ASSERT_TRUE(m_db->connected);
    }
    std::unique_ptr<TDirectDB> m_db;
};

// Runs the generated CREATE TABLE for real instead of comparing its text, since the type names
// differ between the drivers. The target name contains spaces, so the statement works only if the
// name is quoted.
TEST_P(InsertScripts, CreateTableStatementsRun)
{
    const QString types = IsPostgres()
                              ? QStringLiteral("a integer, b varchar(30), c numeric(10,3), d date, e timestamp(6), "
                                               "f float8, g bytea, h text, i boolean")
                              : QStringLiteral("a integer, b varchar(30), c numeric(10,3), d date, e timestamp, "
                                               "f real, g blob, h text");
    ASSERT_EQ(Exec(QStringLiteral("create table src (%1)").arg(types)), QString());
    TExportToScript gen;
    gen.SetSourceSql(QStringLiteral("select * from src"));
    gen.SetTargetTable(QStringLiteral("made by script"));
    gen.SetCreateTable(true);
    gen.SetTerminator(QStringLiteral("GO"));
    TScriptResult result;
    const QStringList lines = Generate(gen, m_db.get(), &result);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const qsizetype at = lines.indexOf(QStringLiteral("-- Statement to create the target table"));
    ASSERT_GE(at, 0);
    // The search starts at the marker, so a terminator printed earlier in the script isn't taken
    // for the end of this statement. The lines strictly between the two are the statement, without
    // the GO, which the database wouldn't understand.
    const qsizetype end = lines.indexOf(QStringLiteral("GO"), at);
    const QString statement = lines.mid(at + 1, end - at - 1).join(QStringLiteral("\r\n"));
    // Checked apart from running the statement because SQLite accepts almost any word as a column
    // type and would create the table with Not_supported in it.
    EXPECT_FALSE(statement.contains(QStringLiteral("Not_supported"))) << statement.toStdString();
    ASSERT_TRUE(m_db->ExecDirect(statement)) << statement.toStdString();
    m_db->CloseCursor();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from \"made by script\"")), QStringLiteral("0"));
    // The new table's columns are of the source's types: a boolean stays a
    // boolean, a timestamp keeps no time zone, a numeric its digits.
    if (IsPostgres()) {
        // Lists the types in column order, numeric ones with their digits, as in numeric(10,3).
        // The coalesce is needed because joining a NULL precision would make the whole entry NULL
        // and string_agg would drop the column unseen. Double precision is left out, yet a copy of
        // f with some other type would still show up as an extra entry.
        const QString typesOf = QStringLiteral(
            "select string_agg(data_type || coalesce('(' || numeric_precision || ',' || numeric_scale || ')', ''), "
            "', ' order by ordinal_position) from information_schema.columns where table_name = '%1' and "
            "data_type <> 'double precision'");
        EXPECT_EQ(Scalar(typesOf.arg(QStringLiteral("made by script"))), Scalar(typesOf.arg(QStringLiteral("src"))));
    }
}

TEST_P(InsertScripts, ScriptsReloadTheSameRows)
{
    const bool pg = IsPostgres();
    const QString columns =
        pg ? QStringLiteral("id integer, t text, b bytea, n numeric(14,4), d date, ts timestamp(6), bo boolean, "
                            "u uuid, f float8")
           : QStringLiteral("id integer, t text, b blob, n numeric, d date, ts timestamp, f real");
    // Source and target get the same definition, so the EXCEPT queries below compare like with
    // like.
    for (const QString &table : {QStringLiteral("src"), QStringLiteral("dst")})
        ASSERT_EQ(Exec(QStringLiteral("create table %1 (%2)").arg(table, columns)), QString());

    QString breaks;
    // Gives 5000 line breaks in one value, cycling through CR LF, LF and CR. The letter before
    // each break keeps a lone CR from meeting a following LF and turning into a CR LF pair.
    for (int i = 0; i < 5000; ++i)
        breaks += i % 3 == 0 ? QStringLiteral("l\r\n") : i % 3 == 1 ? QStringLiteral("m\n") : QStringLiteral("r\r");
    // Each text holds something that could be mistaken for script syntax or lost on the way:
    // quotes, terminators on a line of their own, comment marks, ODBC escape braces, backslashes.
    // The empty string must not come back as NULL, and the END after 100,000 letters shows whether
    // a long value was cut.
    const QStringList texts = {
        QStringLiteral("O'Brien"),
        QString(1500, QLatin1Char('\'')),
        QStringLiteral("one\r\ntwo"),
        QStringLiteral("one\ntwo"),
        QStringLiteral("one\rtwo -- not a comment"),
        breaks,
        QStringLiteral("go"),
        QStringLiteral("x\r\nGO\r\ny\ngo\n;\n"),
        QStringLiteral("/* not a comment */ -- nor this ---"),
        QStringLiteral("--NULL--"),
        QString(),
        QStringLiteral("Grüße 数据 😀"),
        QStringLiteral("back\\slash\\"),
        QString(100000, QLatin1Char('z')) + QStringLiteral("END"),
        QStringLiteral("; ;; a;b {fn CHAR(65)} {d '2020-01-01'}"),
    };
    // Hex digits without the space, chosen by id % 2: even ids get the four bytes, which begin
    // with a zero byte, and odd ids get the empty blob, which like the empty text must stay
    // distinct from NULL.
    const QStringList blobs = {QStringLiteral("0027 5CFF").remove(QLatin1Char(' ')), QString()};
    // The values of the other columns, as literals of the test's own.
    const QString row = pg ? QStringLiteral("%1, %2, %3, 1234567890.1234, '2024-02-29', '2024-02-29 23:59:58.123456', "
                                            "%4, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 0.1::float8 + 0.2::float8")
                           : QStringLiteral("%1, %2, %3, 12345.678, '2024-02-29', '2024-02-29 23:59:58.123', %4");
    // Doubles the quotes, so O'Brien becomes 'O''Brien'. Written independently of the generator,
    // so a mistake in its quoting can't hide by being made on both sides. The text is taken by
    // value because replace changes it in place.
    auto quoted = [](QString t) { return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''); };
    int id = 0;
    for (const QString &t : texts) {
        ++id;
        const QString blob = blobs.at(id % 2);
        const QString last = pg ? (id % 2 ? QStringLiteral("true") : QStringLiteral("false"))
                                : QStringLiteral("1.23456789012345");
        // The first arg fills %1 with the id; the second call fills the remaining three markers in
        // one pass, so a percent sign and digit inside a text would not be taken for a marker.
        ASSERT_EQ(Exec(QStringLiteral("insert into src values (") + row.arg(id).arg(quoted(t), BlobLiteral(blob), last)
                       + QLatin1Char(')')),
                  QString())
            << id;
    }
    // NULL in every column.
    ASSERT_EQ(Exec(QStringLiteral("insert into src (id) values (99)")), QString());

    // EXCEPT treats two NULLs as equal, which the all-NULL row needs. It finds rows of the first
    // table that the second lacks, so it is asked in both directions, and since it ignores
    // duplicates the row count is checked as well.
    const QString except = QStringLiteral("select count(*) from (select * from %1 except select * from %2) x");
    struct Case {
        int policy;
        const char *terminator;
        bool byLine;
        // Tells RunScript whether to strip comments from each statement before running it; the
        // generator isn't told.
        bool strip;
    } cases[] = {
        {0, "GO", true, false}, {0, "GO", false, true}, {0, ";", false, true}, {0, ";", true, false},
        // Breaks kept as they are survive only a run that leaves the text as it
        // is: the comment stripper and the cutter by lines write every line
        // end as CR LF.
        {1, "GO", false, false}, {1, ";", false, false},
    };
    TerminatorGuard guard;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "policy " << c.policy << " terminator " << c.terminator << " by line "
                                        << c.byLine << " strip " << c.strip);
        // Empties the target, as rows left by the previous case would hide ones that this script
        // fails to insert.
        ASSERT_EQ(Exec(QStringLiteral("delete from dst")), QString());
        // No SetTerminator is called in this test, so the script's terminator is left to these
        // globals. They have to be set before the generator is built and the script is cut.
        GlobalQueryTerminator = QLatin1String(c.terminator);
        GlobalTermOnNewLine = c.byLine;
        GlobalTermIsCaseSensitive = false;
        TExportToScript gen;
        gen.SetSourceSql(QStringLiteral("select * from src order by id"));
        gen.SetTargetTable(QStringLiteral("dst"));
        gen.SetNewLinePolicy(c.policy);
        TScriptResult result;
        const QStringList lines = Generate(gen, m_db.get(), &result);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        // Fifteen texts and the row of NULLs make 16.
        EXPECT_EQ(result.rows, texts.size() + 1);
        EXPECT_EQ(lines.last(), QStringLiteral("-- Total records processed: %1").arg(texts.size() + 1));
        const QStringList failures = RunScript(ConnectionString(), lines.join(QStringLiteral("\r\n")), c.byLine, c.strip);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).left(3000).toStdString();
        EXPECT_EQ(Scalar(except.arg(QStringLiteral("src"), QStringLiteral("dst"))), QStringLiteral("0"));
        EXPECT_EQ(Scalar(except.arg(QStringLiteral("dst"), QStringLiteral("src"))), QStringLiteral("0"));
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dst")), QString::number(texts.size() + 1));
    }
}

TEST_P(InsertScripts, FailuresStopsAndTheTotal)
{
    ASSERT_EQ(Exec(QStringLiteral("create table t (id integer, v varchar(20))")), QString());
    // Both %1 markers take the same number, giving rows such as (7, 'v7').
    for (int i = 1; i <= 30; ++i)
        ASSERT_EQ(Exec(QStringLiteral("insert into t values (%1, 'v%1')").arg(i)), QString());
    {
        TExportToScript gen;
        gen.SetSourceSql(QStringLiteral("select * from no_such_table"));
        TScriptResult result;
        const QStringList lines = Generate(gen, m_db.get(), &result);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(lines.contains(QStringLiteral(
            "-- Unable to fetch results. Run the query manually to see the exact error message(s)")));
        // The heading is written even when the query can't run, so a failed script still says
        // where it came from.
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("-- Script generated by Tabrix on ")));
        EXPECT_EQ(lines.at(1), QStringLiteral("-- "));
    }
    {
        TExportToScript gen;
        // Matches no row, as ids start at 1, so the table keeps its 30 rows for the stop test
        // below. What is tested is a statement that runs but has no result set: that counts as a
        // failure too.
        gen.SetSourceSql(QStringLiteral("delete from t where id = 0"));
        TScriptResult result;
        const QStringList lines = Generate(gen, m_db.get(), &result);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(lines.last(), QStringLiteral("-- The query did not return any data"));
    }
    if (IsPostgres()) {
        // A division by zero in the middle of the result.
        TExportToScript gen;
        // The driver fetches in blocks of 1,000: the failure comes with a later block.
        gen.SetSourceSql(QStringLiteral("select i, 1 / (2500 - i) as q from generate_series(1, 5000) as g(i)"));
        gen.SetTargetTable(QStringLiteral("x"));
        TScriptResult result;
        const QStringList lines = Generate(gen, m_db.get(), &result);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        // Row 2500 divides by zero. Rows before the failing block must have been written, hence at
        // least 1000, and fewer than 2500 can exist. The exact number depends on the block size,
        // so only the range is checked.
        EXPECT_GE(result.rows, 1000);
        EXPECT_LT(result.rows, 2500);
        EXPECT_TRUE(result.error.contains(QStringLiteral("division by zero"))) << result.error.toStdString();
        // Each row's INSERT opens on a line of its own, so counting those lines shows that the
        // reported number matches what was really written.
        EXPECT_EQ(lines.filter(QStringLiteral("INSERT INTO ")).size(), result.rows);
        EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("-- Fetch failed after %1 rows").arg(result.rows));
    }
    {
        // A stop during the run ends after the current row with the total so far.
        TExportToScript gen;
        gen.SetSourceSql(QStringLiteral("select * from t order by id"));
        gen.SetTargetTable(QStringLiteral("t"));
        TStatusHolder holder;
        QStringList status;
        // The label is set once for each record, so the seventh text belongs to record 7. The stop
        // is asked for while that record is in hand; it must still be written, and the eighth must
        // not.
        holder.SetStatusLabel([&](const QString &text) {
            status << text;
            if (status.size() == 7)
                holder.SetStopRequested(true);
        });
        TScriptResult result;
        const QStringList lines = Generate(gen, m_db.get(), &result, &holder);
        EXPECT_FALSE(result.ok);
        // A stop also leaves ok false, so this flag is what tells it from a failure.
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.rows, 7);
        EXPECT_EQ(status.last(), QStringLiteral("Processing record number 7"));
        EXPECT_EQ(lines.last(), QStringLiteral("-- Total records processed: 7"));
        EXPECT_EQ(lines.filter(QStringLiteral("INSERT INTO ")).size(), 7);
    }
}

TEST_P(InsertScripts, LineBreakPoliciesTwoAndThree)
{
    ASSERT_EQ(Exec(QStringLiteral("create table t (id integer, v varchar(40))")), QString());
    // The breaks are made by the database from character codes, and that function is char in
    // SQLite but chr in PostgreSQL. The replacement is applied to this INSERT alone; in the CREATE
    // TABLE above it would also hit varchar(.
    ASSERT_EQ(Exec(QStringLiteral("insert into t values (1, 'two' || char(13) || char(10) || 'lines'), "
                                  "(2, 'plain'), (3, NULL), (4, 'lone' || char(13) || 'cr' || char(10) || 'lf')")
                       .replace(QStringLiteral("char("), IsPostgres() ? QStringLiteral("chr(") : QStringLiteral("char("))),
              QString());
    struct Case {
        int policy;
        // Policy 2 leaves out rows whose values contain a break, though their terminator and blank
        // line remain. Policy 3 writes such rows as comments: CR LF, a lone CR and a lone LF each
        // start a new line that needs its own "-- ", or the rest of the value would run as SQL.
        // The total is 4 either way.
        QStringList expected;
    } cases[] = {
        {2,
         {"-- ", "GO", "", "INSERT INTO \"t\"(\"id\", \"v\")", "VALUES (2, 'plain')", "GO", "",
          "INSERT INTO \"t\"(\"id\", \"v\")", "VALUES (3, null)", "GO", "", "GO", "",
          "-- Total records processed: 4"}},
        {3,
         {"-- ", "-- INSERT INTO \"t\"(\"id\", \"v\")", "-- VALUES (1, 'two", "-- lines')", "GO", "",
          "INSERT INTO \"t\"(\"id\", \"v\")", "VALUES (2, 'plain')", "GO", "",
          "INSERT INTO \"t\"(\"id\", \"v\")", "VALUES (3, null)", "GO", "",
          "-- INSERT INTO \"t\"(\"id\", \"v\")", "-- VALUES (4, 'lone", "-- cr", "-- lf')", "GO", "",
          "-- Total records processed: 4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.policy);
        TExportToScript gen;
        gen.SetSourceSql(QStringLiteral("select id, v from t order by id"));
        gen.SetTargetTable(QStringLiteral("t"));
        gen.SetNewLinePolicy(c.policy);
        gen.SetTerminator(QStringLiteral("GO"));
        TScriptResult result;
        const QStringList lines = Generate(gen, m_db.get(), &result);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.rows, 4);
        // Skips the first line, which isn't the same from run to run.
        EXPECT_EQ(lines.mid(1), c.expected) << lines.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(ScriptTemplateFile, ReadWrittenAndRefused)
{
    const QString folder = testenv::NewFolder(QStringLiteral("sct"));
    TExportToScript gen;
    // The umlaut and the sharp s take two bytes each in UTF-8, so this text has 21 characters but
    // 23 bytes. That shows whether the stored length counts bytes.
    gen.SetSourceSql(QStringLiteral("select * from \"Grüße\""));
    gen.SetTargetTable(QStringLiteral("sales.orders"));
    gen.SetNewLinePolicy(3);
    gen.SetPrintTerminator(false);
    const QString file = folder + QStringLiteral("/t.sct");
    ASSERT_TRUE(gen.SaveTemplate(file)) << gen.LastError().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    const QByteArray sql = QStringLiteral("select * from \"Grüße\"").toUtf8();
    QByteArray expected;
    // Copies the four bytes of the number as they lie in memory, so the expected file follows the
    // byte order of the machine.
    auto le = [](qint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    // The layout is length and text of the query, length and text of the table name, then the
    // line-break policy and the terminator flag, four bytes for each number. Here that makes 4 +
    // 23 + 4 + 12 + 4 + 4 = 51 bytes.
    expected += le(sql.size()) + sql + le(12) + "sales.orders" + le(3) + le(0);
    EXPECT_EQ(bytes, expected);

    TExportToScript back;
    ASSERT_TRUE(back.LoadTemplate(file));
    EXPECT_EQ(back.GetSourceSql(), gen.GetSourceSql());
    EXPECT_EQ(back.GetTargetTable(), QStringLiteral("sales.orders"));
    EXPECT_EQ(back.GetNewLinePolicy(), 3);
    EXPECT_FALSE(back.GetPrintTerminator());

    struct Bad {
        const char *name;
        // The first case keeps 33 of the 51 bytes: the whole query, the length 12 and just two
        // letters of the table name. The policy cases are complete files whose value lies one step
        // outside the accepted range on either side.
        QByteArray bytes;
        const char *reason;
    } bad[] = {
        {"cut in the table name", expected.left(sql.size() + 10), "is damaged"},
        {"length past the end", le(1000) + "abc", "is damaged"},
        {"policy 4", le(1) + "x" + le(1) + "y" + le(4) + le(1), "unknown line-break handling 4"},
        {"policy -1", le(1) + "x" + le(1) + "y" + le(-1) + le(1), "unknown line-break handling -1"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        QFile w(folder + QStringLiteral("/bad.sct"));
        ASSERT_TRUE(w.open(QIODevice::WriteOnly));
        w.write(b.bytes);
        // Closing flushes the bytes to disk before LoadTemplate opens the file by name.
        w.close();
        TExportToScript t;
        // Set beforehand to show that a refused file leaves the query as it was, even where the
        // file's own query could be read before the fault was met.
        t.SetSourceSql(QStringLiteral("kept"));
        EXPECT_FALSE(t.LoadTemplate(w.fileName()));
        EXPECT_TRUE(t.LastError().contains(QLatin1String(b.reason))) << t.LastError().toStdString();
        EXPECT_EQ(t.GetSourceSql(), QStringLiteral("kept"));
    }
    TExportToScript missing;
    EXPECT_FALSE(missing.LoadTemplate(folder + QStringLiteral("/none.sct")));
    EXPECT_EQ(missing.LastError(), folder + QStringLiteral("/none.sct not found"));
}

// Runs each TEST_P above once per driver, with DriverName supplying the suffix of the test names.
// The plain TEST cases need no database and run once.
INSTANTIATE_TEST_SUITE_P(Drivers, InsertScripts, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);
