// The schema comparison on real databases: two PostgreSQL databases whose
// schema "sales" differs in known ways, compared one way and both ways with
// the PostgreSQL plug-in; a SQLite file against PostgreSQL; options,
// progress, failures, stops and templates.
#include "compare/schemadiff.h"

#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Used both as the plug-in name given to Connect and as the alias looked up in the plug-in
// collection.
const QString kPg = QStringLiteral("PostgreSQL");

// The statements run in order: the function precedes its trigger and orders precedes the table
// that references it. The serial column of customers also creates the sequence customers_id_seq,
// which the report lists beside seq_a.
const char *const kSideA[] = {
    "create schema sales",
    "create table sales.orders (id integer primary key, customer varchar(40) not null, "
    "amount numeric(10,2) not null default 0, note text)",
    "create unique index ix_cust on sales.orders (customer)",
    "create function sales.trg_f() returns trigger language plpgsql as $$begin return new; end$$",
    "create trigger trg_orders before insert on sales.orders for each row execute function sales.trg_f()",
    "create table sales.order_lines (order_id integer references sales.orders (id), line_no integer, qty integer, "
    "primary key (order_id, line_no))",
    "create table sales.customers (id serial primary key, name varchar(50))",
    "create table sales.\"my table\" (\"my col\" integer)",
    "create view sales.v_big as select id, customer from sales.orders",
    "create function sales.add_tax(amount numeric, rate numeric) returns numeric language sql as "
    "'select amount * (1 + rate)'",
    "create sequence sales.seq_a",
};

// Against side A: customer is wider, amount is nullable with another default, note is gone and
// extra is new, ix_cust is not unique, and orders has no trigger. order_lines lacks the foreign
// key and has a bigint qty. The view selects one more column and rate is INOUT. customers and
// seq_a are missing and only_b is added. "my table" is the same on both sides, so it is the
// control for a full match.
const char *const kSideB[] = {
    "create schema sales",
    "create table sales.orders (id integer primary key, customer varchar(60) not null, "
    "amount numeric(10,2) default 1, extra integer)",
    "create index ix_cust on sales.orders (customer)",
    "create function sales.trg_f() returns trigger language plpgsql as $$begin return new; end$$",
    "create table sales.order_lines (order_id integer, line_no integer, qty bigint, "
    "primary key (order_id, line_no))",
    "create table sales.\"my table\" (\"my col\" integer)",
    "create view sales.v_big as select id, customer, amount from sales.orders",
    "create function sales.add_tax(amount numeric, inout rate numeric) language sql as 'select rate'",
    "create table sales.only_b (x integer)",
};

// An unreadable file yields a marker with its path instead of an empty string, so a failed
// comparison shows which page was absent.
QString ReadPage(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing ") + file + QLatin1Char('>');
    return QString::fromUtf8(f.readAll());
}

// The cells of the grid captioned `caption` in `html`, one string per row:
// the first cell's text, then one letter per cell: M match, X mismatch,
// N not applicable, S skipped.
QStringList Grid(const QString &html, const QString &caption)
{
    // The caption is the cell of the bar written above a table, so the grid itself is the next
    // <table after it. The caption must be given exactly as it stands in the page, including any
    // escaping.
    const qsizetype at = html.indexOf(QStringLiteral(">") + caption + QStringLiteral("</td>"));
    if (at < 0)
        return {QStringLiteral("<no grid ") + caption + QLatin1Char('>')};
    const qsizetype start = html.indexOf(QStringLiteral("<table "), at);
    const qsizetype end = html.indexOf(QStringLiteral("</table>"), start);
    const QString table = html.mid(start, end - start);
    // The lazy match ends a row at its own </tr>; a greedy one would run on to the last row. The
    // dot has to match line breaks because a row may span lines. Header cells stand outside <tr>,
    // so they give no row.
    static const QRegularExpression rowRe(QStringLiteral("<tr>(.*?)</tr>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRe(QStringLiteral("<td[^>]*>(.*?)</td>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tagRe(QStringLiteral("<[^>]*>"));
    QStringList rows;
    for (auto row = rowRe.globalMatch(table); row.hasNext();) {
        const QString rowText = row.next().captured(1);
        QString out;
        int c = 0;
        for (auto cell = cellRe.globalMatch(rowText); cell.hasNext(); ++c) {
            const QString text = cell.next().captured(1);
            if (c == 0) {
                // The name cell may hold a link or other markup, which is stripped to leave the
                // text that the tests compare.
                out = QString(text).remove(tagRe);
                continue;
            }
            out += QLatin1Char(' ');
            // The whole cell is compared, so a cell with other content becomes "?" rather than
            // passing for one of the four results. The trigger grid has such a cell.
            if (text == QStringLiteral("<center>Matches</center>"))
                out += QLatin1Char('M');
            else if (text == QStringLiteral("<center>Does not match</center>"))
                out += QLatin1Char('X');
            else if (text == QStringLiteral("<center>N/A</center>"))
                out += QLatin1Char('N');
            else if (text == QStringLiteral("<center>Skipped</center>"))
                out += QLatin1Char('S');
            else
                out += QLatin1Char('?');
        }
        rows << out;
    }
    return rows;
}

// One line for a whole grid lets a test state its expected result as a single string and shows all
// rows when it fails.
QString Join(const QStringList &rows)
{
    return rows.join(QStringLiteral(" | "));
}

// Compares a report page with tests/compare/golden/<name>, the generation
// time masked; TABRIX_WRITE_GOLDEN=1 writes the file.
void ExpectGolden(QString page, const QString &name)
{
    // The mask keeps the label through group 1 and replaces what follows up to the next tag, so
    // two runs at different times give equal pages. The page is taken by value because it is
    // changed here.
    static const QRegularExpression when(QStringLiteral("(Report generated on:</b> )[^<]*"));
    page.replace(when, QStringLiteral("\\1<DATE>"));
    const QString path = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/compare/golden/") + name;
    // After writing, the comparison below still runs against the new file, so a file that could
    // not be written shows up as a failure.
    if (qEnvironmentVariableIntValue("TABRIX_WRITE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(page.toUtf8());
    }
    EXPECT_EQ(page.toStdString(), ReadPage(path).toStdString()) << name.toStdString();
}

// Comparing as std::string makes a failure print readable text. As a macro it reports the line of
// the calling test.
#define EXPECT_QS(actual, expected) EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())

// Gives each test its own report folder, the asset folder and the loaded plug-ins, and builds
// connected engines that share the same nicknames and output name. The tests then change single
// fields or options before they run a report.
class SchemaDiffTest : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        folder = testenv::NewFolder(QStringLiteral("sdiff"));
        TGenericDifferentiator::SetAssetFolder(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/resources/report"));
        // Plug-ins are loaded just when PostgreSQL is not in the collection yet, so a later test
        // in the same process does not load them again.
        if (!GetPluginCollection()->FindByAlias(kPg))
            GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
    }

    // Runs the half-open range [begin, end) in order. Exec returns an empty string on success, and
    // the first error ends the function with the failing statement in the message.
    static void Create(const FreshPostgresDb &db, const char *const *begin, const char *const *end)
    {
        for (auto it = begin; it != end; ++it)
            ASSERT_EQ(db.Exec(QString::fromUtf8(*it)), QString()) << *it;
    }

    // Connects first, because the default objects are taken from side A's plug-in, which exists
    // only after Connect. An empty plug-in name means the side is read through Generic ODBC. The
    // check is an EXPECT since a fatal assertion cannot be used in a function that returns a
    // value.
    std::unique_ptr<TDifferentiator> Engine(const QString &dsnA, const QString &dsnB, const QString &pluginA,
                                            const QString &pluginB)
    {
        auto engine = std::make_unique<TDifferentiator>();
        QString error;
        EXPECT_TRUE(engine->Connect(dsnA, dsnB, QString(), QString(), QString(), QString(), pluginA, pluginB, &error))
            << error.toStdString();
        engine->PrimaryObjects() = TDifferentiator::DefaultPrimaryObjects(engine->PluginA());
        engine->nickNameA = QStringLiteral("Shop A");
        // The angle brackets make unescaped output visible: pages must show Shop &lt;B&gt;, while
        // progress texts keep the raw name.
        engine->nickNameB = QStringLiteral("Shop <B>");
        engine->outputFileName = folder + QStringLiteral("/DbDiffReport.htm");
        return engine;
    }

    // An empty option switches the object as a whole, otherwise the detail option of that name. A
    // name that matches nothing changes nothing, so the spelling must equal the engine's own.
    static void SetOption(TDifferentiator &engine, const QString &object, const QString &option, bool on)
    {
        for (TDBDiffPrimaryObjects &o : engine.PrimaryObjects()) {
            if (o.objName != object)
                continue;
            if (option.isEmpty())
                o.isSelected = on;
            for (TDBDiffDetailOption &d : o.detailOptions)
                if (d.optionName == option)
                    d.isSelected = on;
        }
    }

    QString folder;
};

} // namespace

// Runs in three stages on one engine: a one-way report on the known differences, a fetch of
// procedures for all owners, and a report both ways. The stages build on each other, since the
// first one also creates the missing table in B and so changes what the last one finds.
TEST_F(SchemaDiffTest, TwoPostgresDatabasesOneWayThenBothWays)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb a, b;
    ASSERT_TRUE(a.Ok() && b.Ok()) << a.Error().toStdString() << b.Error().toStdString();
    Create(a, std::begin(kSideA), std::end(kSideA));
    Create(b, std::begin(kSideB), std::end(kSideB));
    auto engine = Engine(a.Dsn(), b.Dsn(), kPg, kPg);
    ASSERT_TRUE(engine->PluginA() && engine->PluginB());
    // Restricting both sides to sales keeps objects of other schemas out of the grids, so the
    // expected rows are complete lists.
    engine->schemaA = engine->schemaB = QStringLiteral("sales");
    engine->generateReportInMultipleFiles = false;

    ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
    const QString page = ReadPage(engine->outputFileName);
    EXPECT_TRUE(page.contains(QStringLiteral("charset=utf-8")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>Comparing Shop A with Shop &lt;B&gt;</h1>")));
    ExpectGolden(page, QStringLiteral("schemadiff_sales.htm"));

    // The cells stand for existence, fields, indexes and triggers. customers is missing in B, so
    // its other checks are not applicable. only_b does not appear, because a one-way report goes
    // through A's tables.
    EXPECT_QS(Join(Grid(page, QStringLiteral("Tables summary"))),
              QStringLiteral("sales.customers X N N N | sales.my table M M N M | sales.order_lines M X M M | "
                             "sales.orders M X X X"));
    TDBTable *orders = engine->TablesA().FindByQualifiedName(QStringLiteral("sales.orders"));
    ASSERT_NE(orders, nullptr);
    // The cells are existence, type, size, nullability, default and foreign key. customer differs
    // in size (40 against 60), amount in nullability and default (0 against 1). note is missing in
    // B, so nothing else about it can be compared. B's extra is absent from this grid, as A is the
    // pivot.
    EXPECT_QS(Join(Grid(orders->diffReport, QStringLiteral("Field comparison"))),
              QStringLiteral("id M M M M M N | customer M M X M M N | amount M M M X X N | note X N N N N N"));
    // The first row belongs to the primary key's index and is cut off. In the rest, the index is
    // found and its name agrees, but it is unique in A alone.
    EXPECT_QS(Join(Grid(orders->diffReport, QStringLiteral("Indexes Comparison"))).section(QStringLiteral(" | "), 1),
              QStringLiteral("ix_cust M X M"));
    // B has the trigger function but no trigger on orders, so the trigger counts as missing. The
    // cells between its name and the last two are not checked here.
    EXPECT_TRUE(Join(Grid(orders->diffReport, QStringLiteral("Trigger comparison"))).startsWith(QStringLiteral("trg_orders")));
    EXPECT_TRUE(Join(Grid(orders->diffReport, QStringLiteral("Trigger comparison"))).endsWith(QStringLiteral("X N")));
    TDBTable *lines = engine->TablesA().FindByQualifiedName(QStringLiteral("sales.order_lines"));
    ASSERT_NE(lines, nullptr);
    // The X at the end of order_id is the foreign key that B's table lacks. For qty, bigint
    // against integer changes both type and size.
    EXPECT_QS(Join(Grid(lines->diffReport, QStringLiteral("Field comparison"))),
              QStringLiteral("order_id M M M M M X | line_no M M M M M N | qty M X X M M N"));
    EXPECT_QS(Join(Grid(page, QStringLiteral("View Summary"))), QStringLiteral("sales.v_big M M X"));
    const TDBTable *view = engine->ViewsA().Get(0);
    EXPECT_TRUE(view->diffReport.contains(QStringLiteral("<p><h3>View Script in Shop A</h3></p><pre>")));
    EXPECT_TRUE(view->diffReport.contains(QStringLiteral("<p><h3>View Script in Shop &lt;B&gt;</h3></p><pre>")));
    // A's view selects id and customer, so a second hit would mean that B's script had been
    // printed under both headings.
    EXPECT_EQ(view->diffReport.count(QStringLiteral("<span class=\"tident\">amount</span>")), 1)
        << "only B's source selects amount";
    // The INOUT parameter differs in kind; A's function also returns a value that B's does not.
    EXPECT_QS(Join(Grid(page, QStringLiteral("Procedure summary"))), QStringLiteral("trg_f M M M | add_tax M X X"));
    // Index 1 follows the order of the summary above, where trg_f comes first.
    const TDBProcs *addTax = engine->ProcsA().Get(1);
    // The first row has an empty name: it is the return value of A's function, which B's does not
    // have. amount agrees, and rate is found but differs in kind.
    EXPECT_QS(Join(Grid(addTax->diffReport, QStringLiteral("Field comparison"))),
              QStringLiteral(" X N | amount M M | rate M X"));
    EXPECT_TRUE(addTax->diffReport.contains(QStringLiteral("<p><h3>Procedure Script in Shop &lt;B&gt;</h3></p><pre>")));
    EXPECT_TRUE(addTax->diffReport.contains(QStringLiteral("<span class=\"tident\">INOUT</span>")));
    // B has neither sequence. customers_id_seq was never created by name; it comes with the serial
    // column.
    EXPECT_QS(Join(Grid(page, QStringLiteral("Comparision of Sequences"))), QStringLiteral("sales.customers_id_seq X | sales.seq_a X"))
        << "each side's sequences come from its own database";

    // The missing table carries a CREATE TABLE, escaped, that runs on B.
    TDBTable *customers = engine->TablesA().FindByQualifiedName(QStringLiteral("sales.customers"));
    ASSERT_NE(customers, nullptr);
    // The script stands in the page between <pre> and </pre>, with line breaks on both sides, so
    // the captured text is the escaped statement without its frame.
    static const QRegularExpression createRe(QStringLiteral("Suggested CREATE TABLE statement\n<pre>(.*)\n</pre>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const auto create = createRe.match(customers->diffReport);
    ASSERT_TRUE(create.hasMatch()) << customers->diffReport.toStdString();
    QString script = create.captured(1);
    // The entities are turned back into characters so that the script can run. The ampersand comes
    // last: done first, "&amp;lt;" would become "&lt;" and then "<", although the script held the
    // text "&lt;".
    script.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    script.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    script.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // The statements alone, for psql and any other tool: no terminator lines.
    EXPECT_FALSE(script.contains(QRegularExpression(QStringLiteral("(^|\\n)GO\\r?(\\n|$)")))) << script.toStdString();
    EXPECT_TRUE(script.trimmed().endsWith(QLatin1Char(';'))) << script.toStdString();
    int statements = 0;
    // This really creates sales.customers in B. The table therefore matches in the second report,
    // and B then has five tables where A has four.
    EXPECT_GT(engine->ConnectionB()->RunScriptToLog(script, &statements, nullptr, true), 0) << script.toStdString();

    // Every owner: the procedures are listed without the system schemas'.
    engine->schemaA = engine->schemaB = QString();
    ASSERT_TRUE(engine->FetchProcedures()) << engine->LastError().toStdString();
    QStringList owners;
    for (TDBProcCollection *procs : {&engine->ProcsA(), &engine->ProcsB()})
        for (int i = 0; i < procs->Count(); ++i)
            owners << procs->Get(i)->Owner;
    owners.removeDuplicates();
    EXPECT_EQ(owners, QStringList{QStringLiteral("sales")});
    // The schema is put back, or the second report would cover every owner and the expected rows
    // and percentages would not hold.
    engine->schemaA = engine->schemaB = QStringLiteral("sales");

    // Second report, both ways, hiding what matches.
    engine->bothDb = true;
    engine->hideMatchingEntries = true;
    engine->generateReportInMultipleFiles = true;
    QStringList progress;
    // Kind 2 carries texts of the form "percent:message", and other kinds are ignored. The list is
    // captured by reference, so it has to outlive the run.
    engine->SetProgressSink([&](int kind, const QString &text) {
        if (kind == 2)
            progress << text;
    });
    // The address is kept to prove that the exchange for the second pass is undone; callers rely
    // on side A being the same connection before and after.
    TDirectDB *connA = engine->ConnectionA();
    ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
    EXPECT_EQ(engine->ConnectionA(), connA) << "the sides are exchanged back";
    EXPECT_EQ(engine->nickNameA, QStringLiteral("Shop A"));
    const QString frame = ReadPage(engine->outputFileName);
    EXPECT_TRUE(frame.contains(QStringLiteral("<frame src=\"ADbDiffReport.htm\""))) << frame.toStdString();
    const QString first = ReadPage(folder + QStringLiteral("/ADbDiffReport.htm"));
    const QString second = ReadPage(folder + QStringLiteral("/BDbDiffReport.htm"));
    const QString tables1 = Join(Grid(first, QStringLiteral("Tables summary")));
    // customers is hidden because the script above created it in B and it now agrees; "my table"
    // agreed from the start.
    EXPECT_FALSE(tables1.contains(QStringLiteral("customers"))) << tables1.toStdString();
    EXPECT_FALSE(tables1.contains(QStringLiteral("my table"))) << tables1.toStdString();
    EXPECT_TRUE(tables1.contains(QStringLiteral("sales.orders M X X X"))) << tables1.toStdString();
    // The page name joins the report's name and the table's name with dots turned into
    // underscores. The final letter names the side compared against, so _b belongs to the first
    // pass and _a to the second. A hidden table gets no page.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ln_DbDiffReport_htmsales_customers_b.htm")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/ln_DbDiffReport_htmsales_orders_b.htm")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/ln_DbDiffReport_htmsales_orders_a.htm")));
    const QString tables2 = Join(Grid(second, QStringLiteral("Tables summary")));
    // Only the second pass can find this table, since it goes through B's tables and looks for
    // them in A.
    EXPECT_TRUE(tables2.contains(QStringLiteral("sales.only_b X N N N"))) << tables2.toStdString();
    EXPECT_TRUE(ReadPage(folder + QStringLiteral("/ln_DbDiffReport_htmsales_orders_a.htm"))
                    .contains(QStringLiteral("extra")))
        << "B's extra column is reported by the second pivot";
    // Weighted steps, halved, the second pivot from 50: table 1 of 4, then table 1 of 5.
    EXPECT_TRUE(progress.contains(QStringLiteral("12:Fetching info for sales.customers")));
    EXPECT_TRUE(progress.contains(QStringLiteral("50:Finished comparing Shop A with Shop <B>")));
    EXPECT_TRUE(progress.contains(QStringLiteral("61:Fetching info for sales.customers")))
        << progress.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(progress.first(), QStringLiteral("2:Finished fetching tables"));
    EXPECT_EQ(progress.last(), QStringLiteral("100:Finished comparing Shop <B> with Shop A"));
}

// One engine is reused for the whole test, so each block sets or restores what it needs before the
// next run. The failures come last because killing the connection leaves side B unusable.
TEST_F(SchemaDiffTest, OptionsNamesAndFailures)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb lite;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // The two names differ just in case, which lets the caseSensitive flag decide whether they
    // pair.
    ASSERT_EQ(lite.Exec(QStringLiteral("create table ORDERS (id integer primary key, customer varchar(40))")),
              QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("create table orders (id integer primary key, customer varchar(40))")),
              QString());
    // The owner alpha is a second schema beside public. No schema is set on the engine, so the
    // tables of both are read.
    ASSERT_EQ(pg.Exec(QStringLiteral("create schema alpha; create table alpha.t (x integer)")), QString());
    ASSERT_EQ(lite.Exec(QStringLiteral("create table t (x integer)")), QString());

    auto engine = Engine(lite.Dsn(), pg.Dsn(), QStringLiteral("SQLite"), kPg);
    engine->generateReportInMultipleFiles = false;
    // Without flags both tables pair. With caseSensitive, ORDERS no longer finds orders, while t
    // is spelled alike on both sides. With matchSchema nothing pairs, since SQLite's tables have
    // no owner and PostgreSQL's do.
    struct Case {
        bool caseSensitive, matchSchema;
        const char *tables;
    } cases[] = {
        // The two drivers give an integer different sizes, and SQLite's key column is nullable.
        {false, false, "ORDERS M X N N | t M X N N"},
        {true, false, "ORDERS X N N N | t M X N N"},
        {false, true, "ORDERS X N N N | t X N N N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tables);
        engine->caseSensitive = c.caseSensitive;
        engine->matchSchema = c.matchSchema;
        // Each run rebuilds the tables and the page from the current flags, so the cases do not
        // depend on the order in which they run.
        ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
        const QString page = ReadPage(engine->outputFileName);
        EXPECT_QS(Join(Grid(page, QStringLiteral("Tables summary"))), QString::fromLatin1(c.tables));
        EXPECT_TRUE(page.contains(QStringLiteral("Comparision skipped as the two databases are of different type")));
    }

    // Options: data types skipped, procedures skipped, no tables at all.
    engine->caseSensitive = false;
    engine->matchSchema = false;
    // This one option governs two cells, type and size, which become S in the grid below.
    // Nullability is still compared, and id keeps its X there.
    SetOption(*engine, QStringLiteral("Tables"), QStringLiteral("Field data types"), false);
    // The empty option name switches off stored procedures as a whole, not a single check of
    // theirs.
    SetOption(*engine, QStringLiteral("Stored Procedures"), QString(), false);
    ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
    TDBTable *orders = engine->TablesA().FindByQualifiedName(QStringLiteral("ORDERS"));
    ASSERT_NE(orders, nullptr);
    EXPECT_QS(Join(Grid(orders->diffReport, QStringLiteral("Field comparison"))),
              QStringLiteral("id M S S X M N | customer M S S M M N"));
    QString page = ReadPage(engine->outputFileName);
    // The line breaks and the following heading are part of the search text, so the sentence is
    // proven to stand in the procedure section, directly before the extensions.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "\r\nComparision skipped on user request\r\n<br><h2>Database specific extensions</h2>\r\n")))
        << page.toStdString();
    SetOption(*engine, QStringLiteral("Tables"), QString(), false);
    ASSERT_TRUE(engine->RunReport());
    page = ReadPage(engine->outputFileName);
    EXPECT_TRUE(page.contains(QStringLiteral("Number of tables in Shop A</td><td class=\"underline\"> <b>0</b>")));
    // An empty result means that the grid is there and has no rows; an absent grid would give the
    // "<no grid" marker instead.
    EXPECT_QS(Join(Grid(page, QStringLiteral("Tables summary"))), QString());

    // Failures: an unwritable report folder; B's connection killed.
    SetOption(*engine, QStringLiteral("Tables"), QString(), true);
    // The databases are still reachable here, so the failure can only come from saving the page.
    engine->outputFileName = folder + QStringLiteral("/no such folder/r.htm");
    EXPECT_FALSE(engine->RunReport());
    EXPECT_TRUE(engine->LastError().contains(QStringLiteral("could not be saved"))) << engine->LastError().toStdString();
    // The path is valid again, so that the next failure is due to the lost connection and not to
    // the folder.
    engine->outputFileName = folder + QStringLiteral("/r.htm");
    // Ends the sessions on the test database other than the one that runs this query, which
    // includes the engine's connection to side B. The fixture's own session stays usable.
    ASSERT_EQ(pg.Exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = '")
                      + pg.Database() + QStringLiteral("' and pid <> pg_backend_pid()")),
              QString());
    EXPECT_FALSE(engine->RunReport());
    EXPECT_TRUE(engine->LastError().contains(QStringLiteral("could not be"))) << engine->LastError().toStdString();
    // If a lost connection were taken for an empty list of tables, A's tables would be reported as
    // missing in B. The run has to fail instead.
    EXPECT_FALSE(ReadPage(engine->outputFileName).contains(QStringLiteral("This table does not exist")))
        << "a failed read is no missing table";
}

// A stop during a run writes no page: the last report (frameset and both
// pivots) keeps its bytes, and no temporary page is left; the next run
// that completes replaces them all.
TEST_F(SchemaDiffTest, StopDuringPairingKeepsTheLastReport)
{
    FreshSqliteDb a, b;
    for (const FreshSqliteDb *db : {&a, &b})
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(db->Exec(QStringLiteral("create table t%1 (x integer)").arg(i)), QString());
    auto engine = Engine(a.Dsn(), b.Dsn(), QString(), QString());
    engine->bothDb = true;
    // These are the three files of a report both ways: the frameset under the plain name and one
    // page per pass. They are filled with known text, which makes an overwritten page easy to tell
    // from a kept one.
    const QStringList pages = {engine->outputFileName, folder + QStringLiteral("/ADbDiffReport.htm"),
                               folder + QStringLiteral("/BDbDiffReport.htm")};
    for (const QString &page : pages) {
        QFile old(page);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("last good report");
    }
    engine->SetProgressSink([&](int kind, const QString &text) {
        // The stop is requested from inside the progress callback, while RunReport is still
        // working on the second table of the first pass.
        if (kind == 2 && text.contains(QStringLiteral("Fetching info for t1")))
            engine->RequestStop();
    });
    // A stopped run returns true: it is not an error, and callers cannot tell from the result
    // alone that no page was written.
    ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
    for (const QString &page : pages)
        EXPECT_EQ(ReadPage(page), QStringLiteral("last good report")) << page.toStdString();
    // Hidden files are listed as well, so a temporary page with a leading dot would not be missed.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(engine->nickNameA, QStringLiteral("Shop A"));

    // Without the sink nothing stops the second run. That it completes also shows that the earlier
    // request does not carry over to a new run.
    engine->SetProgressSink({});
    ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
    EXPECT_TRUE(ReadPage(pages.at(1)).contains(QStringLiteral("Tables summary")));
    EXPECT_TRUE(ReadPage(pages.at(0)).contains(QStringLiteral("<frameset")));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
}

// A side read through Generic ODBC (no plug-in) cannot have its triggers,
// view and procedure DDL or extensions compared: the report says which
// checks were not made, and for which side.
TEST_F(SchemaDiffTest, ReportNamesTheChecksAPluginlessSideCouldNotMake)
{
    FreshSqliteDb a, b;
    for (const FreshSqliteDb *db : {&a, &b})
        ASSERT_EQ(db->Exec(QStringLiteral("create table t (x integer)")), QString());
    const QString sqlite = QStringLiteral("SQLite");
    const QString generic = QStringLiteral("Generic ODBC");
    // The sentences depend on both the side and its plug-in. Suggested CREATE TABLE statements are
    // named when side A has no plug-in, but not when B has none, because they are written from A's
    // tables.
    struct Case {
        QString pluginA, pluginB;
        QStringList sentences;
    } cases[] = {
        {sqlite, QString(),
         {QStringLiteral("Shop &lt;B&gt; is read through Generic ODBC (no plug-in for its database type): triggers, "
                         "the DDL of views, the scripts of stored procedures and database specific extensions could "
                         "not be compared.")}},
        // "Generic ODBC" named for a SQLite side gives way to the SQLite plug-in.
        {QString(), generic,
         {QStringLiteral("Shop A is read through Generic ODBC (no plug-in for its database type): triggers, the DDL of "
                         "views, the scripts of stored procedures, the suggested CREATE TABLE statements and database "
                         "specific extensions could not be compared."),
          QStringLiteral("Shop &lt;B&gt; is read through the plug-in SQLite: the scripts of stored procedures could "
                         "not be compared.")}},
        // A plug-in names what it cannot read (SQLite has no stored procedures).
        {sqlite, sqlite,
         {QStringLiteral("Shop A is read through the plug-in SQLite: the scripts of stored procedures could not be "
                         "compared."),
          QStringLiteral("Shop &lt;B&gt; is read through the plug-in SQLite: the scripts of stored procedures could "
                         "not be compared.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.pluginA + "/" + c.pluginB).toStdString());
        // The plug-ins are chosen in Connect, so each pair needs an engine of its own; the two
        // databases stay the same.
        auto engine = Engine(a.Dsn(), b.Dsn(), c.pluginA, c.pluginB);
        engine->generateReportInMultipleFiles = false;
        ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
        const QString page = ReadPage(engine->outputFileName);
        // The heading is tied to the sentences: a case without any would require a page that does
        // not mention unmade checks.
        EXPECT_EQ(page.contains(QStringLiteral("Checks not made")), !c.sentences.isEmpty());
        for (const QString &sentence : c.sentences)
            EXPECT_TRUE(page.contains(sentence)) << page.toStdString();
    }
}

// A template naming a plug-in of another database type ("Generic ODBC" for
// PostgreSQL would list every function of pg_catalog) runs with the plug-in
// for the database's type; the report and the run log say so. A fitting
// plug-in stays as named.
TEST_F(SchemaDiffTest, ATemplatesPluginOfAnotherDatabaseTypeIsReplaced)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb a, b;
    ASSERT_TRUE(a.Ok() && b.Ok()) << a.Error().toStdString() << b.Error().toStdString();
    for (const FreshPostgresDb *db : {&a, &b})
        ASSERT_EQ(db->Exec(QStringLiteral("create function twice(x int) returns int language sql as 'select 2 * x'")),
                  QString());
    const QString file = folder + QStringLiteral("/generic.qdt");
    {
        // Both plug-ins fit their databases, so no note is expected. The scope ends the engine and
        // its connections before the template is edited.
        auto engine = Engine(a.Dsn(), b.Dsn(), kPg, kPg);
        EXPECT_TRUE(engine->PluginNotes().isEmpty());
        ASSERT_TRUE(engine->SaveTemplate(file, nullptr));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(f.readAll());
    f.close();
    // Checked before the replacement, because a replace that finds nothing would leave the
    // template unchanged and the test would then prove nothing.
    ASSERT_TRUE(xml.contains(QStringLiteral("<pluginA>PostgreSQL</pluginA>"))) << xml.toStdString();
    xml.replace(QStringLiteral("<pluginA>PostgreSQL</pluginA>"), QStringLiteral("<pluginA>Generic ODBC</pluginA>"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml.toUtf8());
    f.close();

    TDifferentiator loaded;
    QString error;
    // Loading also connects both sides, so the plug-ins and connections can be read without a call
    // to Connect.
    ASSERT_TRUE(loaded.LoadTemplate(file, &error)) << error.toStdString();
    ASSERT_TRUE(loaded.PluginA() && loaded.PluginB());
    EXPECT_EQ(loaded.PluginA()->GetAlias(), kPg);
    // The connection's own options have to follow the replacement too, or the connection would
    // still carry the name from the template.
    EXPECT_EQ(loaded.ConnectionA()->options.pluginAlias, kPg);
    // One note, for side A. Side B's entry still names PostgreSQL and is kept without remark.
    ASSERT_EQ(loaded.PluginNotes().size(), 1);
    const QString note = loaded.PluginNotes().first();
    EXPECT_TRUE(note.startsWith(QStringLiteral("The template names the plug-in \"Generic ODBC\" for ")))
        << note.toStdString();
    EXPECT_TRUE(note.endsWith(QStringLiteral(": the plug-in \"PostgreSQL\" for that database type is used in its "
                                             "place.")))
        << note.toStdString();
    loaded.outputFileName = folder + QStringLiteral("/generic.htm");
    loaded.generateReportInMultipleFiles = false;
    ASSERT_TRUE(loaded.RunReport()) << loaded.LastError().toStdString();
    // The log holds the note as plain text, while the page below carries it with its quotes
    // escaped.
    EXPECT_TRUE(loaded.RunLog().contains(note));
    const QString page = ReadPage(loaded.outputFileName);
    EXPECT_TRUE(page.contains(QStringLiteral("<b>Plug-in:</b> The template names the plug-in &quot;Generic ODBC&quot;")))
        << page.toStdString();
    // The database's own function alone, none of pg_catalog's.
    EXPECT_FALSE(page.contains(QStringLiteral("pg_catalog")));
    EXPECT_TRUE(page.contains(QStringLiteral("twice")));
}

TEST_F(SchemaDiffTest, TemplatesRoundTripDefaultsAndBinaryForm)
{
    FreshSqliteDb a, b;
    auto engine = Engine(a.Dsn(), b.Dsn(), QStringLiteral("SQLite"), QStringLiteral("SQLite"));
    // The values set here differ from the defaults, so that finding them after loading proves they
    // came from the file and not from a fresh engine.
    engine->imageMatch = QStringLiteral("check.gif");
    engine->hideMatchingEntries = true;
    SetOption(*engine, QStringLiteral("Views"), QStringLiteral("Field names"), false);
    const QString file = folder + QStringLiteral("/t.qdt");
    ASSERT_TRUE(engine->SaveTemplate(file, nullptr));
    // The mask covers read, write and execute for owner, current user, group and others. What
    // remains must be read and write for the owner alone, because the template also stores the
    // passwords. Qt reports the owner and the current user as separate bits.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    TDifferentiator loaded;
    // The list is filled before loading, so that objects added to it instead of replacing it would
    // show as more than four.
    loaded.PrimaryObjects() = TDifferentiator::DefaultPrimaryObjects(nullptr);
    QString error;
    ASSERT_TRUE(loaded.LoadTemplate(file, &error)) << error.toStdString();
    EXPECT_EQ(loaded.PrimaryObjects().size(), 4) << "the template's objects replace those held";
    EXPECT_FALSE(loaded.IsOptionSelected(QStringLiteral("Views"), QStringLiteral("Field names")));
    EXPECT_TRUE(loaded.IsOptionSelected(QStringLiteral("Tables"), QStringLiteral("Triggers")));
    EXPECT_TRUE(loaded.hideMatchingEntries);
    EXPECT_EQ(loaded.imageMatch, QStringLiteral("check.gif"));
    EXPECT_EQ(loaded.nickNameB, QStringLiteral("Shop <B>"));
    const QString first = ReadPage(file);
    const QString copy = folder + QStringLiteral("/u.qdt");
    ASSERT_TRUE(loaded.SaveTemplate(copy, nullptr));
    // The contents of the two password elements are masked, so the comparison holds for the rest
    // of the file whatever their encrypted text is.
    static const QRegularExpression pwd(QStringLiteral("<pwd(A|B) encrypted=\"true\">[^<]*</pwd"));
    // Saving what was loaded must give the same text again, so a field that is written but not
    // read back, or the reverse, shows up here. The copies are needed because replace changes its
    // string in place.
    EXPECT_EQ(QString(ReadPage(copy)).replace(pwd, QStringLiteral("PWD")),
              QString(first).replace(pwd, QStringLiteral("PWD")));
    // Fixes the line ends and the indentation of nested elements, not just the element names.
    EXPECT_TRUE(first.contains(QStringLiteral("\r\n\t\t\t\t<detailedOption>\r\n\t\t\t\t\t<isSelected>")))
        << first.toStdString();

    // Missing flags take their defaults; an empty object list stays empty.
    QFile::remove(copy);
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both names are filled in by one call of arg, so a percent sign followed by a digit
        // inside the first cannot be taken for the second placeholder.
        f.write(QStringLiteral("<?xml version=\"1.0\"?><TabrixSchemaDiff><dsnA>%1</dsnA><dsnB>%2</dsnB><primaryObjects/>"
                               "</TabrixSchemaDiff>")
                    .arg(a.Dsn(), b.Dsn())
                    .toUtf8());
    }
    TDifferentiator defaults;
    // The file was closed at the end of the block above, so its text is on disk before it is read.
    ASSERT_TRUE(defaults.LoadTemplate(copy, &error)) << error.toStdString();
    EXPECT_TRUE(defaults.generateReportInMultipleFiles);
    EXPECT_FALSE(defaults.hideMatchingEntries);
    EXPECT_FALSE(defaults.bothDb);
    EXPECT_TRUE(defaults.PrimaryObjects().isEmpty());

    // Binary form: read, connected, rewritten as XML; a cut file refused and kept.
    QByteArray bytes;
    // A string is its length in bytes as a 4-byte integer in the machine's order, followed by the
    // UTF-8 text without a terminator. "NA" thus takes six bytes, and an empty string just the
    // four of its length.
    auto text = [&](const QString &s) {
        const QByteArray u = s.toUtf8();
        const qint32 n = qint32(u.size());
        bytes.append(reinterpret_cast<const char *>(&n), 4).append(u);
    };
    auto num = [&](qint32 n) { bytes.append(reinterpret_cast<const char *>(&n), 4); };
    // The format has no field names, so the order of these calls is the format itself. The comma
    // operator keeps the calls in the order written.
    text(a.Dsn()), text(QString()), text(QStringLiteral("secret")), text(QStringLiteral("SQLite"));
    text(b.Dsn()), text(QString()), text(QString()), text(QStringLiteral("SQLite"));
    num(1), text(QStringLiteral("DBDiff.css")), text(QString()), text(QString()), text(QString()), text(QString());
    num(0), text(QStringLiteral("NA")), text(QStringLiteral("NB")), text(folder + QStringLiteral("/b.htm"));
    text(QString()), text(QString()), num(0), num(1);
    // The tail is the list of objects: one object, Tables, with one detail option, Field names.
    // Each list is preceded by its count.
    num(1), num(1), num(0), text(QStringLiteral("Tables")), num(1), num(1), text(QStringLiteral("Field names"));
    const QString bin = folder + QStringLiteral("/old.qdt");
    const QString cut = folder + QStringLiteral("/cut.qdt");
    // Dropping three bytes cuts into the last string: its length says 11 for "Field names", but 8
    // bytes are left. The loader has to notice this at the very end, after reading all else.
    for (const auto &[name, data] : {std::pair{bin, bytes}, std::pair{cut, bytes.left(bytes.size() - 3)}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    TDifferentiator old;
    // Loading the binary form also replaces the file with the XML form, so the checks below read
    // the same path again.
    ASSERT_TRUE(old.LoadTemplate(bin, &error)) << error.toStdString();
    EXPECT_TRUE(old.caseSensitive && old.bothDb);
    EXPECT_FALSE(old.generateReportInMultipleFiles);
    EXPECT_EQ(old.nickNameB, QStringLiteral("NB"));
    ASSERT_EQ(old.PrimaryObjects().size(), 1);
    EXPECT_TRUE(old.IsOptionSelected(QStringLiteral("Tables"), QStringLiteral("Field names")));
    const QString rewritten = ReadPage(bin);
    EXPECT_TRUE(rewritten.contains(QStringLiteral("<TabrixSchemaDiff>")));
    // The password stood in plain text in the binary file and must not do so in the rewritten one.
    EXPECT_FALSE(rewritten.contains(QStringLiteral("secret")));
    EXPECT_EQ(QFileInfo(bin).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    TDifferentiator broken;
    // The load must fail before the file is rewritten, otherwise a half-read template would
    // replace the damaged original.
    EXPECT_FALSE(broken.LoadTemplate(cut, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("It is corrupted"))) << error.toStdString();
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes.left(bytes.size() - 3)) << "a corrupt file is left as it was";
}

// The comparisons' own rules on two PostgreSQL databases: index candidates,
// a missing index before a matching one, foreign keys on one side only,
// triggers beyond the first in B, and owners paired or not by matchSchema.
TEST_F(SchemaDiffTest, IndexForeignKeyTriggerAndOwnerRules)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb a, b;
    ASSERT_TRUE(a.Ok() && b.Ok()) << a.Error().toStdString() << b.Error().toStdString();
    // These objects are equal on both sides and are created first, because the foreign keys of c
    // refer to p and q and the later trigger t2 needs trg_f and e.
    const char *const common[] = {
        "create table p (id integer primary key)",
        "create table q (id integer primary key)",
        "create function trg_f() returns trigger language plpgsql as $$begin return new; end$$",
        "create table e (x integer)",
        "create trigger t1 before insert on e for each row execute function trg_f()",
    };
    Create(a, std::begin(common), std::end(common));
    Create(b, std::begin(common), std::end(common));
    // d and d2 each have one index that B lacks and one that it has, created in opposite order and
    // with only d_miss unique, so that the missing index can come first in at least one listing.
    const char *const onlyA[] = {
        "create table c (a integer, b integer, pid integer references p (id), qid integer references q (id))",
        "create unique index ix1 on c (a, b)",
        "create table d (x integer, y integer)",
        "create unique index d_miss on d (x)",
        "create index d_ok on d (y)",
        "create table d2 (x integer, y integer)",
        "create index d2_ok on d2 (y)",
        "create index d2_miss on d2 (x)",
        "create schema beta",
        "create table beta.t (x integer)",
    };
    // c has two indexes on the same columns: ix1 shares A's name but is not unique, ix2 is unique
    // but has another name. The foreign key of pid is left out, the one of qid is kept.
    const char *const onlyB[] = {
        "create table c (a integer, b integer, pid integer, qid integer references q (id))",
        "create index ix1 on c (a, b)",
        "create unique index ix2 on c (a, b)",
        "create table d (x integer, y integer)",
        "create index d_ok on d (y)",
        "create table d2 (x integer, y integer)",
        "create index d2_ok on d2 (y)",
        "create trigger t2 before update on e for each row execute function trg_f()",
        "create schema alpha",
        "create table alpha.t (x integer)",
    };
    Create(a, std::begin(onlyA), std::end(onlyA));
    Create(b, std::begin(onlyB), std::end(onlyB));

    auto engine = Engine(a.Dsn(), b.Dsn(), kPg, kPg);
    engine->generateReportInMultipleFiles = false;
    // Both sides are limited to public, which leaves beta.t and alpha.t for the last part of the
    // test.
    engine->schemaA = engine->schemaB = QStringLiteral("public");
    ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
    const QString page = ReadPage(engine->outputFileName);
    const QString tables = Join(Grid(page, QStringLiteral("Tables summary")));

    // The foreign key of pid exists only in A while B's table has another one.
    EXPECT_TRUE(tables.contains(QStringLiteral("public.c M X X M"))) << tables.toStdString();
    TDBTable *c = engine->TablesA().FindByQualifiedName(QStringLiteral("public.c"));
    ASSERT_NE(c, nullptr);
    // The last cell is the foreign key: N where neither side has one, X for pid where only A has
    // it, and M for qid, which refers to q on both sides.
    EXPECT_QS(Join(Grid(c->diffReport, QStringLiteral("Field comparison"))),
              QStringLiteral("a M M M M M N | b M M M M M N | pid M M M M M X | qid M M M M M M"));
    // Both of B's indexes on (a, b) are candidates; neither equals A's in
    // uniqueness and name at once, the last one seen fills the row, and one of
    // them differs in uniqueness, so the index counts as a mismatch.
    const QString indexes = Join(Grid(c->diffReport, QStringLiteral("Indexes Comparison")));
    // Which of B's two indexes is seen last is not fixed, so both outcomes are accepted: the name
    // agrees and uniqueness does not, or the reverse. The summary has an X in either case.
    EXPECT_TRUE(indexes.endsWith(QStringLiteral("ix1 M X M")) || indexes.endsWith(QStringLiteral("ix1 M M X")))
        << indexes.toStdString();

    // An index missing in B makes the table's result a mismatch whether a
    // fully matching index comes before or after it.
    QStringList orders;
    for (const char *name : {"d", "d2"}) {
        const QString table = QString::fromLatin1(name);
        // The index cell must not depend on the order of the indexes: a later full match may not
        // cover an earlier missing one, nor may a missing one be lost when it comes last.
        EXPECT_TRUE(tables.contains(QStringLiteral("public.%1 M M X M").arg(table))) << tables.toStdString();
        TDBTable *d = engine->TablesA().FindByQualifiedName(QStringLiteral("public.") + table);
        ASSERT_NE(d, nullptr);
        const QString rows = Join(Grid(d->diffReport, QStringLiteral("Indexes Comparison")));
        orders << rows;
        // For a missing index, uniqueness and name are not applicable; the other index matches in
        // all three cells.
        EXPECT_TRUE(rows.contains(table + QStringLiteral("_miss X N N"))) << rows.toStdString();
        EXPECT_TRUE(rows.contains(table + QStringLiteral("_ok M M M"))) << rows.toStdString();
    }
    // Proves that the order in question really occurred. Without it, both tables could list the
    // matching index first and the checks above would pass without testing the rule.
    EXPECT_TRUE(orders[0].startsWith(QStringLiteral("d_miss")) || orders[1].startsWith(QStringLiteral("d2_miss")))
        << "one of the tables lists the missing index first: " << orders.join(QStringLiteral(" / ")).toStdString();

    // A's trigger is found though B has a further one; a table without
    // indexes has no index grid and no triggers says so and matches.
    EXPECT_TRUE(tables.contains(QStringLiteral("public.e M M N M"))) << tables.toStdString();
    TDBTable *e = engine->TablesA().FindByQualifiedName(QStringLiteral("public.e"));
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->diffReport.contains(QStringLiteral("Indexes Comparison")));
    const QString triggers = Join(Grid(e->diffReport, QStringLiteral("Trigger comparison")));
    // The question mark is a cell whose text is none of the four results that Grid knows; the two
    // after it are matches.
    EXPECT_TRUE(triggers.endsWith(QStringLiteral("t1 ? M M"))) << triggers.toStdString();
    TDBTable *p = engine->TablesA().FindByQualifiedName(QStringLiteral("public.p"));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->diffReport.contains(QStringLiteral("There are no triggers on this table")));

    // Owners: A's beta.t pairs with B's only table alpha.t unless owners must match.
    engine->schemaA = QStringLiteral("beta");
    engine->schemaB = QStringLiteral("alpha");
    // The same engine runs twice. Without matchSchema the tables pair and agree, with N for the
    // absent indexes; with it, beta and alpha differ and A's table counts as missing in B.
    for (const auto &[matchSchema, expected] : {std::pair{false, "beta.t M M N M"}, std::pair{true, "beta.t X N N N"}}) {
        engine->matchSchema = matchSchema;
        ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
        EXPECT_QS(Join(Grid(ReadPage(engine->outputFileName), QStringLiteral("Tables summary"))),
                  QString::fromLatin1(expected));
    }
}
