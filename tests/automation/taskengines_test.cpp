// The template and DataBag calls of a task script, each run by its engine
// against a real SQLite file and PostgreSQL database: what the engine
// writes, what the message log counts, and the output-files slot.
#include "app/datafolder.h"
#include "app/msgmanager.h"
#include "automation/localfunctionrunner.h"
#include "automation/taskscriptrun.h"
#include "catalog/dbtable.h"
#include "catalog/plugincollection.h"
#include "compare/datadiff.h"
#include "compare/dftableholder.h"
#include "compare/gendiff.h"
#include "compare/schemadiff.h"
#include "databag/databag.h"
#include "databag/databagexportrun.h"
#include "dbaccess/dbtestsupport.h"
#include "dbaccess/directdb.h"
#include "transfer/expfmt.h"
#include "transfer/htmlfmt.h"
#include "transfer/targetcalls.h"
#include "transfer/textimport.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Copies of what the message manager holds at the end of a run. Since they are copies, a test can
// keep the results of several runs side by side although the manager is cleared in between.
struct TRun {
    int errors = 0;
    QString log;
    QString files; // the output-files slot after the run
};

// Runs one script through a fresh runner and returns what it left in the message manager. The
// manager is a single shared object, so it is cleared on both sides of the run and capturing is on
// only while the script executes. Messages of one run therefore do not enter the counts of the
// next.
TRun RunTask(const QString &script)
{
    TMessageManager *messages = TMessageManager::GetInstance();
    messages->Clear();
    // The slot is emptied by its own call, so a script that writes no file yields an empty `files`
    // and not the list of an earlier run.
    messages->SetSlot(1, QString());
    messages->SetCapturing(true);
    TRun run;
    {
        // The inner block destroys the runner before capturing is switched off, so anything it
        // reports while being torn down still belongs to this run.
        TLocalFunctionRunner runner(nullptr);
        runner.RunTaskScript(script);
    }
    messages->SetCapturing(false);
    run.errors = messages->GetErrorCount();
    run.log = messages->GetLog();
    run.files = messages->Slot(1);
    // This has to stay below the three reads above, which take their values from the manager's
    // live state.
    messages->Clear();
    return run;
}

// Gives an empty array both for an empty file and for one that cannot be opened, so callers may
// read a log that does not exist yet. The file is opened without text translation, which keeps
// \r\n visible to byte comparisons.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content of the file and writes the bytes as they are, without newline
// translation. A failed ASSERT leaves only this helper; the calling test continues after it.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test of this fixture runs once per driver and starts with the two-row table src. Tests save
// a template through the engine's own classes, call it by path from a script, then compare files,
// table contents and message counts.
class TaskEngines : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it is checked again
        // here before any statement is sent to a database that may not be there.
        if (IsSkipped())
            return;
        settings = std::make_unique<TestSettingsFile>();
        folder = testenv::NewFolder(QStringLiteral("engines"));
        TGenericDifferentiator::SetAssetFolder(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/resources/report"));
        // The plugin collection is shared by the whole process, so the lookup keeps the second and
        // later tests from loading the plugins again.
        if (!GetPluginCollection()->FindByAlias(QStringLiteral("PostgreSQL")))
            GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
        // Exec returns the error text, and an empty string means success. Comparing with QString()
        // makes a failure print the database's message.
        ASSERT_EQ(Exec(QStringLiteral("create table src (id integer primary key, name varchar(40))")), QString());
        // The rows carry the two things that engines can spoil: an apostrophe (the doubled quote
        // stores O'Brien) and letters outside ASCII.
        ASSERT_EQ(Exec(QStringLiteral("insert into src values (1, 'O''Brien'), (2, 'Grüße')")), QString());
    }

    QString Table(const QString &name) const { return IsPostgres() ? QStringLiteral("public.") + name : name; }
    QString Plugin() const { return IsPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"); }
    // The call ends with a line break, so a test can append the next call directly to the returned
    // text.
    QString Login() const
    {
        return QStringLiteral("qzsFunc_AutoLogin(\"%1\", \"%2\", \"\")\r\n").arg(Dsn(), User());
    }

    // Writes the rows of src into the DataBag file `bag` over `db`.
    void WriteSourceBag(TDirectDB *db, const QString &bag)
    {
        // The ASSERTs return from this helper only, so tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a bag that was not written.
        TDBTable table(db);
        table.OpenByQualifiedName(nullptr, Table(QStringLiteral("src")), true);
        ASSERT_TRUE(table.IsFound());
        TDataBag writer;
        ASSERT_TRUE(writer.WriteFromTable(db, nullptr, &table, bag, -1)) << writer.GetLastError().toStdString();
    }

    // Held as a member so that it lives until the fixture of the current test is destroyed, which
    // covers each script run in between.
    std::unique_ptr<TestSettingsFile> settings;
    QString folder;
};

TEST_P(TaskEngines, ExportDataWritesTheFileAndFillsTheOutputSlot)
{
    const QString out = folder + QStringLiteral("/names.csv");
    const QString good = folder + QStringLiteral("/good.qet");
    {
        TExpFmt fmt(good, '1');
        fmt.SetTextExport(User(), QString(), Dsn(), out, QStringLiteral(","), QString(), false, true,
                          QStringLiteral("select id, name from src order by id"), 1);
        // The template must be on disk before the script runs, because the script receives nothing
        // but its path. User, data source and statement all travel inside the file.
        ASSERT_TRUE(fmt.Save());
    }
    const TRun run = RunTask(QStringLiteral("qzsFunc_ExportData(\"%1\")").arg(good));
    EXPECT_EQ(run.errors, 0) << run.log.toStdString();
    // Compared byte by byte: a header line, rows in id order, \r\n after each line including the
    // last, and the apostrophe left as it is.
    EXPECT_EQ(ReadBytes(out), QByteArray("id,name\r\n1,O'Brien\r\n2,Grüße\r\n"));
    EXPECT_EQ(run.files, out);

    // A statement that fails is one counted error.
    const QString bad = folder + QStringLiteral("/bad.qet");
    {
        TExpFmt fmt(bad, '1');
        fmt.SetTextExport(User(), QString(), Dsn(), folder + QStringLiteral("/no.csv"), QStringLiteral(","), QString(),
                          false, true, QStringLiteral("select nosuch from src"), 1);
        ASSERT_TRUE(fmt.Save());
    }
    const TRun failed = RunTask(QStringLiteral("qzsFunc_ExportData(\"%1\")").arg(bad));
    // Exactly one: the failure must neither go uncounted nor be counted a second time on its way
    // up through the engine and the script call.
    EXPECT_EQ(failed.errors, 1) << failed.log.toStdString();
    EXPECT_TRUE(failed.log.contains(QStringLiteral("[ERROR] qzsFunc_ExportData failed: "))) << failed.log.toStdString();
}

// A database-to-database template's target statement runs its calls
// through the task-script runner that start-up installs: a database switch
// in front runs on the target connection; any other call, or a switch the
// target refuses, stops the export before any row and runs nothing.
TEST_P(TaskEngines, ExportDataRunsTheTargetStatementsCallsThroughTheRunner)
{
    InstallTaskScripts();
    struct Uninstall {
        // The runner is process-wide state. Resetting it in a destructor also covers the early
        // returns of the ASSERT macros, so later tests do not inherit it.
        ~Uninstall() { SetTargetCallRunner({}); }
    } uninstall;
    ASSERT_EQ(Exec(QStringLiteral("create table dst (id integer, name varchar(40))")), QString());
    // The name of the database the target connection is already on, so the switch in the first
    // case succeeds without moving away from dst. For SQLite that name is main.
    const QString here = IsPostgres() ? Scalar(QStringLiteral("select current_database()")) : QStringLiteral("main");
    const QString script = folder + QStringLiteral("/side.sql");
    // If this script ever ran, it would leave the table side_effect behind, and the last check in
    // the loop looks for that table.
    WriteBytes(script, "create table side_effect (id integer)\r\n");
    const QString insert = QStringLiteral("insert into dst (id, name) values (?, ?)");
    struct Case {
        const char *name;
        QString targetSql;
        bool sqliteOnly; // a switch SQLite cannot refuse (it has no databases to switch to)
        bool postgresOnly;
        // Decides two expectations at once: true means 0 errors and 2 rows in dst, false means 1
        // error and 0 rows.
        bool rows;
        QString logText;
    };
    const Case cases[] = {
        {"a switch to the target's database in front",
         QStringLiteral("-- Change the target database\r\nqzsFunc_SwitchDatabase(\"%1\")\r\n\r\n").arg(here) + insert, false,
         false, true, QStringLiteral("Asked to switch catalog")},
        {"another task-script call", QStringLiteral("qzsFunc_RunScript(\"%1\", \"\")\r\n").arg(script) + insert, false,
         false, false, QStringLiteral("The target statement calls qzsFunc_RunScript, which an export does not run")},
        {"an inline call in the statement",
         QStringLiteral("insert into dst (id, name) values (?, qzsFunc_RunNQ(\"names\"))"), false, false, false,
         QStringLiteral("The target statement calls qzsFunc_RunNQ")},
        {"a switch the target refuses", QStringLiteral("qzsFunc_SwitchDatabase(\"nosuchdb\")\r\n") + insert, false, true,
         false, QStringLiteral("Could not switch current database to 'nosuchdb'")},
    };
    for (const Case &c : cases) {
        if ((c.postgresOnly && !IsPostgres()) || (c.sqliteOnly && IsPostgres()))
            continue;
        SCOPED_TRACE(c.name);
        // The cases share dst. Without this, the 2 rows of the first case would still be there
        // when the later ones expect 0.
        ASSERT_EQ(Exec(QStringLiteral("delete from dst")), QString());
        const QString qet = folder + QStringLiteral("/transfer.qet");
        // Drops the template of the previous case, so that this case cannot run with leftovers of
        // it.
        QFile::remove(qet);
        {
            TExpFmt fmt(qet, '0');
            fmt.SetOdbcExport(User(), QString(), Dsn(), User(), QString(), Dsn(), QStringLiteral("dst"), QString(),
                              QStringLiteral("select id, name from src order by id"), c.targetSql);
            // The names follow the column order of the source select and of the two placeholders
            // in the insert.
            fmt.SetTargetFields({{QStringLiteral("id"), 1}, {QStringLiteral("name"), 1}});
            ASSERT_TRUE(fmt.Save());
        }
        // The export log carries over from one run to the next, so its text is taken before the
        // run and cut off afterwards. If 120 characters were there, mid(120) leaves just the new
        // lines; if the file did not exist, the size is 0 and the whole log counts as new.
        const QString before = QString::fromUtf8(ReadBytes(GetDataFolder() + QStringLiteral("ExportLog.err")));
        const TRun run = RunTask(QStringLiteral("qzsFunc_ExportData(\"%1\")").arg(qet));
        const QString exportLog = QString::fromUtf8(ReadBytes(GetDataFolder() + QStringLiteral("ExportLog.err"))).mid(before.size());
        EXPECT_EQ(run.errors, c.rows ? 0 : 1) << run.log.toStdString();
        // Depending on the case the text may arrive in the message log or in the export log, so
        // either one is accepted.
        EXPECT_TRUE(run.log.contains(c.logText) || exportLog.contains(c.logText))
            << run.log.toStdString() << exportLog.toStdString();
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dst")), c.rows ? QStringLiteral("2") : QStringLiteral("0"));
        // Here an error is the expected outcome: selecting from side_effect can only succeed if
        // the script created it.
        EXPECT_NE(Exec(QStringLiteral("select count(*) from side_effect")), QString()) << "the script ran";
    }
}

TEST_P(TaskEngines, HtmlExportWritesPagesAndNamesThemInTheOutputSlot)
{
    const QString pages = folder + QStringLiteral("/pages");
    // The target folder is created up front, so the test does not depend on the engine making it.
    ASSERT_TRUE(QDir().mkpath(pages));
    const QString file = folder + QStringLiteral("/t.het");
    THTMLFmt t(file);
    t.userId = User();
    t.dataSource = Dsn();
    t.targetFolder = pages;
    t.filePrefix = QStringLiteral("names");
    t.headerCellTemplate = QStringLiteral("<th>::DATA</th>");
    // Even and odd rows, and likewise columns, share one template, so the expected markup does not
    // depend on a cell's position.
    t.evenRowTemplate = t.oddRowTemplate = QStringLiteral("<tr>::DATA</tr>");
    t.evenColumnTemplate = t.oddColumnTemplate = QStringLiteral("<td>::DATA</td>");
    t.sqlText = QStringLiteral("select id, name from src order by id");
    ASSERT_TRUE(t.writeToFile()) << t.LastError().toStdString();

    const TRun run = RunTask(QStringLiteral("qzsFunc_HtmlExport(\"%1\")").arg(file));
    EXPECT_EQ(run.errors, 0) << run.log.toStdString();
    // The slot holds the page paths joined by "|||". Skipping empty parts drops the blank entry
    // that a leading or trailing separator would give. The ASSERT below is needed because the loop
    // would check nothing on an empty list.
    const QStringList written = run.files.split(QStringLiteral("|||"), Qt::SkipEmptyParts);
    ASSERT_FALSE(written.isEmpty()) << run.log.toStdString();
    // The pages are joined before searching, so it does not matter on which page a row ends up.
    QString all;
    for (const QString &page : written) {
        EXPECT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
        all += QString::fromUtf8(ReadBytes(page));
    }
    EXPECT_TRUE(all.contains(QStringLiteral("Grüße"))) << all.toStdString();
    // Both the escaped and the plain apostrophe are valid HTML text, so the test accepts either.
    EXPECT_TRUE(all.contains(QStringLiteral("O&#39;Brien")) || all.contains(QStringLiteral("O'Brien")));

    // A statement that fails: counted once, named.
    t.sqlText = QStringLiteral("select nosuch from src");
    // Saves to the same path again; only the statement differs from the run that succeeded.
    ASSERT_TRUE(t.writeToFile());
    const TRun failed = RunTask(QStringLiteral("qzsFunc_HtmlExport(\"%1\")").arg(file));
    EXPECT_EQ(failed.errors, 1) << failed.log.toStdString();
}

TEST_P(TaskEngines, ImportTextLoadsTheTemplatesFileAndCountsBadLines)
{
    ASSERT_EQ(Exec(QStringLiteral("create table dst (id integer, name varchar(40))")), QString());
    const QString source = folder + QStringLiteral("/in.txt");
    // The second record has the delimiter inside quotes. Split without regard to the qualifier it
    // would give three fields (8, "x and y") where the template declares two, so the check on 'x,
    // y' below proves that the qualifier is honoured.
    WriteBytes(source, QByteArray("id,name\n7,O'Brien\n8,\"x, y\"\n"));
    auto db = Open();
    ASSERT_TRUE(db->connected);
    TTextImporter request;
    request.sourceFileName = source;
    request.delimiter = QStringLiteral(",");
    request.textQualifier = QStringLiteral("\"");
    request.isDelimited = true;
    request.fieldCount = 2;
    // Row 1 is the header line id,name. Starting at row 2 leaves two records, which is the count
    // expected after the run.
    request.firstRowToImport = 2;
    request.targetTableName = QStringLiteral("dst");
    // A raw pointer: `db` keeps ownership and must outlive both WriteTemplate calls that use this
    // request.
    request.connection = db.get();
    const QString file = folder + QStringLiteral("/t.qte");
    ASSERT_TRUE(WriteTemplate(request, file)) << request.lastError.toStdString();

    const TRun run = RunTask(QStringLiteral("qzsFunc_ImportText(\"%1\")").arg(file));
    EXPECT_EQ(run.errors, 0) << run.log.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dst")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("select name from dst where id = 8")), QStringLiteral("x, y"));

    // A template naming a table that is not there: counted once.
    request.targetTableName = QStringLiteral("no_such_table");
    // The same request and file are reused with only the table name changed, so the failure can be
    // put down to the missing table.
    ASSERT_TRUE(WriteTemplate(request, file));
    const TRun failed = RunTask(QStringLiteral("qzsFunc_ImportText(\"%1\")").arg(file));
    EXPECT_EQ(failed.errors, 1) << failed.log.toStdString();
}

TEST_P(TaskEngines, SchemaDiffAndDataDiffWriteTheirReports)
{
    // Schema: the database against itself.
    const QString schemaReport = folder + QStringLiteral("/schema/DbDiffReport.htm");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/schema")));
    const QString schemaTemplate = folder + QStringLiteral("/s.qdt");
    {
        TDifferentiator engine;
        QString error;
        ASSERT_TRUE(engine.Connect(Dsn(), Dsn(), User(), User(), QString(), QString(), Plugin(), Plugin(), &error))
            << error.toStdString();
        // Has to follow Connect, since the default object list is derived from the plugin that the
        // connection set up for side A.
        engine.PrimaryObjects() = TDifferentiator::DefaultPrimaryObjects(engine.PluginA());
        engine.outputFileName = schemaReport;
        // PostgreSQL's own schema holds thousands of functions, each read on both sides.
        if (IsPostgres())
            engine.schemaA = engine.schemaB = QStringLiteral("public");
        ASSERT_TRUE(engine.SaveTemplate(schemaTemplate, &error)) << error.toStdString();
    }
    // Data: the table against itself.
    const QString dataReport = folder + QStringLiteral("/data/DataDiffReport.htm");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/data")));
    const QString dataTemplate = folder + QStringLiteral("/d.ddt");
    {
        TDataDifferentiator engine;
        QString error;
        ASSERT_TRUE(engine.Connect(Dsn(), Dsn(), User(), User(), QString(), QString(), QString(), QString(), &error))
            << error.toStdString();
        engine.outputFileName = dataReport;
        TDFTableHolder pair;
        pair.selected = true;
        pair.fullTableName = Table(QStringLiteral("src"));
        pair.fullTableNameB = Table(QStringLiteral("src"));
        // The pair gets its fields while still local, before it goes into the engine's list and
        // from there into the saved template.
        ASSERT_TRUE(engine.FillTableFields(pair)) << engine.LastError().toStdString();
        engine.GetTablePairs() << pair;
        ASSERT_TRUE(engine.SaveTemplate(dataTemplate, &error)) << error.toStdString();
    }
    // Both calls sit in one script, so this run also shows that the two engines work one after the
    // other under a single runner.
    const TRun run = RunTask(QStringLiteral("qzsFunc_SchemaDiff(\"%1\")\r\nqzsFunc_DataDiff(\"%2\")")
                             .arg(schemaTemplate, dataTemplate));
    EXPECT_EQ(run.errors, 0) << run.log.toStdString();
    // Comparing a database with itself still has to produce a report that mentions the table.
    EXPECT_TRUE(ReadBytes(schemaReport).contains("src")) << schemaReport.toStdString();
    EXPECT_TRUE(QFileInfo(dataReport).size() > 0) << dataReport.toStdString();

    // A file that is no template: each call one counted error.
    const QString garbage = folder + QStringLiteral("/garbage.qdt");
    WriteBytes(garbage, QByteArray("not a template\n"));
    // arg() replaces both occurrences of %1, so each call gets the same garbage file. Two errors
    // also mean that the second call still runs after the first has failed.
    const TRun failed =
        RunTask(QStringLiteral("qzsFunc_SchemaDiff(\"%1\")\r\nqzsFunc_DataDiff(\"%1\")").arg(garbage));
    EXPECT_EQ(failed.errors, 2) << failed.log.toStdString();
    EXPECT_EQ(failed.log.count(QStringLiteral("Failed to read template file.")), 2) << failed.log.toStdString();

    // Each call given the other's template: refused by name, and neither
    // report is written over.
    const QByteArray schemaBytes = ReadBytes(schemaReport), dataBytes = ReadBytes(dataReport);
    const TRun crossed = RunTask(QStringLiteral("qzsFunc_SchemaDiff(\"%1\")\r\nqzsFunc_DataDiff(\"%2\")")
                                     .arg(dataTemplate, schemaTemplate));
    EXPECT_EQ(crossed.errors, 2) << crossed.log.toStdString();
    EXPECT_TRUE(crossed.log.contains(dataTemplate + QStringLiteral(" is not a schema-diff template")))
        << crossed.log.toStdString();
    EXPECT_TRUE(crossed.log.contains(schemaTemplate + QStringLiteral(" is not a data-diff template")))
        << crossed.log.toStdString();
    EXPECT_EQ(ReadBytes(schemaReport), schemaBytes);
    EXPECT_EQ(ReadBytes(dataReport), dataBytes);
}

TEST_P(TaskEngines, ExportDataBagLoadsOverTheLoginOrItsOwnConnection)
{
    ASSERT_EQ(Exec(QStringLiteral("create table dst (id integer, name varchar(40))")), QString());
    const QString bag = folder + QStringLiteral("/src.dbag");
    {
        auto db = Open();
        ASSERT_TRUE(db->connected);
        ASSERT_NO_FATAL_FAILURE(WriteSourceBag(db.get(), bag));
    }
    // Over the script's login (the data source arguments are not used).
    const TRun run = RunTask(Login() + QStringLiteral("qzsFunc_ExportDataBag(\"%1\", \"nowhere\", \"\", \"\", \"dst\")").arg(bag));
    EXPECT_EQ(run.errors, 0) << run.log.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dst")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("select name from dst where id = 2")), QStringLiteral("Grüße"));

    // Without a login it connects to the data source itself.
    const TRun own = RunTask(QStringLiteral("qzsFunc_ExportDataBag(\"%1\", \"%2\", \"%3\", \"\", \"dst\")").arg(bag, Dsn(), User()));
    EXPECT_EQ(own.errors, 0) << own.log.toStdString();
    // dst is not emptied between the runs, so the second load adds to the first: 2 + 2 = 4.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dst")), QStringLiteral("4"));

    // A table that is not there, a file that is no DataBag: counted.
    const TRun noTable = RunTask(Login() + QStringLiteral("qzsFunc_ExportDataBag(\"%1\", \"\", \"\", \"\", \"no_such\")").arg(bag));
    EXPECT_EQ(noTable.errors, 1) << noTable.log.toStdString();
    EXPECT_TRUE(noTable.log.contains(QStringLiteral("[ERROR] Unable to export data from DataBag. ")));
    const QString garbage = folder + QStringLiteral("/garbage.dbag");
    WriteBytes(garbage, QByteArray("no bag"));
    const TRun notBag = RunTask(Login() + QStringLiteral("qzsFunc_ExportDataBag(\"%1\", \"\", \"\", \"\", \"dst\")").arg(garbage));
    EXPECT_EQ(notBag.errors, 1) << notBag.log.toStdString();
    EXPECT_TRUE(notBag.log.contains(QStringLiteral("[ERROR] Unable to read DataBag file ") + garbage));
    // Still 4 after both failures, so neither of them added rows to dst or removed any.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dst")), QStringLiteral("4"));
}

// The DataBag export wizard's plan runs as its task script through the
// runner that start-up installs, on the wizard's connection and on a worker
// as the wizard runs it: the pre script (read as RunScript reads files, so
// 'a--b' stays data), the switch, the load with its progress, the post
// script. A failing statement of a script is one counted error of its own.
TEST_P(TaskEngines, TheDataBagWizardsPlanRunsThroughTheRunner)
{
    InstallTaskScripts();
    struct Uninstall {
        // Clears the process-wide runner on each way out of the test, including a failed ASSERT.
        ~Uninstall() { SetDataBagScriptRunner({}); }
    } uninstall;
    ASSERT_EQ(Exec(QStringLiteral("create table bagdst (id integer, name varchar(40))")), QString());
    const QString bag = folder + QStringLiteral("/plan.dbag");
    auto db = Open();
    ASSERT_TRUE(db->connected);
    ASSERT_NO_FATAL_FAILURE(WriteSourceBag(db.get(), bag));
    struct Case {
        const char *name;
        QString pre;
        QString post;
        // One for each failing statement in the two scripts together. The load itself is expected
        // to succeed in each case.
        int errors;
        QString marks; // the rows of marks afterwards
    };
    // The order matters: the first case creates the table marks, and the second relies on it. In
    // the second, the insert into nosuch fails (1) but the delete after GO still runs and removes
    // 'a--b' and 'rows 2'; the post script then inserts 'after' and fails on nosuch (2). In the
    // first, 'rows 2' can only come out if the post script runs after the load.
    const Case cases[] = {
        {"scripts before and after", QStringLiteral("create table marks (t varchar(20))\r\nGO\r\ninsert into marks values ('a--b')"),
         QStringLiteral("insert into marks select 'rows ' || count(*) from bagdst"), 0, QStringLiteral("a--b|rows 2")},
        {"a failing statement in each script", QStringLiteral("insert into nosuch values (1)\r\nGO\r\ndelete from marks"),
         QStringLiteral("insert into marks values ('after')\r\nGO\r\nselect nosuch from marks"), 2, QStringLiteral("after")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The load adds to the table, so it is emptied for each case to keep the expected count at
        // 2.
        ASSERT_EQ(Exec(QStringLiteral("delete from bagdst")), QString());
        TDataBagExportPlan plan;
        plan.bagPath = bag;
        plan.tableName = QStringLiteral("bagdst");
        plan.dataSource = Dsn();
        plan.user = User();
        plan.catalog = db->GetCurrentCatalog();
        plan.preScript = c.pre;
        plan.postScript = c.post;
        QString error;
        // Takes the plan by pointer and has to run before the worker starts. RemoveScriptFiles is
        // its counterpart and must wait until the worker has been joined, as the script files are
        // in use until then.
        ASSERT_TRUE(WriteScriptFiles(&plan, &error)) << error.toStdString();
        TMessageManager *messages = TMessageManager::GetInstance();
        messages->Clear();
        messages->SetCapturing(true);
        // Atomic because the progress callback counts inside the export, away from the test's
        // thread. `loaded` can be a plain bool, since it is read only after join(), which makes
        // the worker's write visible.
        std::atomic<int> progressCalls{0};
        bool loaded = false;
        // The lambda captures by reference, so plan, connection and counters must stay alive and
        // untouched by this thread until the join below.
        std::thread worker([&] {
            loaded = RunDataBagExport(plan, db.get(), [&](int, int) { ++progressCalls; });
        });
        worker.join();
        messages->SetCapturing(false);
        RemoveScriptFiles(&plan);
        const QString log = messages->GetLog();
        // Expected to be true in the second case as well: failing script statements raise the
        // error count but do not turn the load into a failure.
        EXPECT_TRUE(loaded) << log.toStdString();
        EXPECT_EQ(messages->GetErrorCount(), c.errors) << log.toStdString();
        EXPECT_GT(progressCalls.load(), 0);
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from bagdst")), QStringLiteral("2"));
        QStringList marks;
        // Probes the possible values in a fixed order, so the joined text does not depend on the
        // order in which the database returns rows. A value counts only if it is there exactly
        // once; in the first case this gives "a--b|rows 2".
        for (const QString &row : {QStringLiteral("a--b"), QStringLiteral("rows 2"), QStringLiteral("after")}) {
            if (Scalar(QStringLiteral("select count(*) from marks where t = '%1'").arg(row)) == QLatin1String("1"))
                marks << row;
        }
        EXPECT_EQ(marks.join(QLatin1Char('|')), c.marks) << log.toStdString();
        // The runner's own lines: a switch to the current database, the scripts as RunScript runs them.
        if (!plan.catalog.trimmed().isEmpty()) {
            EXPECT_TRUE(log.contains(QStringLiteral("Asked to switch catalog"))) << log.toStdString();
        }
        // Together with the error count above, this shows that the counted errors are the failing
        // script statements and nothing else.
        EXPECT_EQ(log.count(QStringLiteral("[ERROR] Unable to run SQL query: ")), c.errors);
        // The log and count were needed up to here; clearing them now leaves nothing behind for
        // the next case or test.
        messages->Clear();
    }
}

// Makes two instances of each TEST_P above, one per driver, with DriverName supplying the suffix
// of the test name.
INSTANTIATE_TEST_SUITE_P(Drivers, TaskEngines, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres), DriverName);

} // namespace
