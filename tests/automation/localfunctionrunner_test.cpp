// The task-script runner: which calls run, what each counts and logs.
#include "app/msgmanager.h"
#include "automation/localfunctionrunner.h"
#include "automation/taskmailer.h"
#include "dbaccess/dbtestsupport.h"
#include "dbaccess/directdb.h"
#include "testenv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
// Runs a script with the message log capturing; returns the runner's log.
struct TRun {
    // Counts errors reported to the message manager. A script that cannot be parsed is not among
    // them; it shows in runFailures.
    int errors = 0;
    QString log;
    QString rest;
    // The runner only notes that the script asked to terminate, which is why a test can run such a
    // script and carry on.
    bool terminated = false;
    int runFailures = 0;
};

// The message manager is one shared object, so it is cleared first; otherwise counts and lines of
// an earlier script would be added to this one. Without a connection argument the runner starts
// unconnected, and a script then has to log in by itself.
TRun RunScript(const QString &script, TDirectDB *connection = nullptr)
{
    TMessageManager *messages = TMessageManager::GetInstance();
    messages->Clear();
    messages->SetCapturing(true);
    TLocalFunctionRunner runner(nullptr, connection);
    TRun run;
    run.rest = runner.RunTaskScript(script);
    messages->SetCapturing(false);
    // Count and log can still be read after capturing is switched off, and they stay in the
    // manager until the next Clear.
    run.errors = messages->GetErrorCount();
    run.log = messages->GetLog();
    run.terminated = runner.TerminateRequested();
    run.runFailures = runner.RunFailures();
    return run;
}

// Opened without the Text flag, so CR LF in the file reaches the comparison as it was written.
QString ReadAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}
} // namespace

// There are two wordings: some functions report just the wrong count, others add how many
// parameters they expect. The expected lines include the closing CR LF, so a row with the short
// form fails if the longer sentence is added to it.
TEST(TaskRunner, ArgumentCountsInBothMessageForms)
{
    struct Case {
        const char *call;
        const char *line; // nullptr: no error
    };
    // qzsFunc_SendStatusEmail is refused with three and with four arguments. The task writer uses
    // two or five, the five being option, attachments, recipient, sender name and sender address.
    const Case cases[] = {
        {"qzsFunc_AutoLogin(\"a\", \"b\")", "[ERROR] Invalid parameter count for qzsFunc_AutoLogin\r\n"},
        {"qzsFunc_AutoTerminate(\"x\")", "[ERROR] Invalid parameter count for qzsFunc_AutoTerminate\r\n"},
        {"qzsFunc_RunScript(\"a\")", "[ERROR] Invalid parameter count for qzsFunc_RunScript\r\n"},
        {"qzsFunc_SendStatusEmail(\"1\", \"\", \"c\")", "[ERROR] Invalid parameter count for qzsFunc_SendStatusEmail\r\n"},
        {"qzsFunc_SendStatusEmail(\"1\", \"\", \"c\", \"d\")",
         "[ERROR] Invalid parameter count for qzsFunc_SendStatusEmail\r\n"},
        {"qzsFunc_SwitchDatabase(\"a\", \"b\")",
         "[ERROR] Invalid parameter count for qzsFunc_SwitchDatabase. Exactly 1 parameters were expected.\r\n"},
        {"qzsFunc_ExportDataBag(\"a\")",
         "[ERROR] Invalid parameter count for qzsFunc_ExportDataBag. Exactly 5 parameters were expected.\r\n"},
        {"qzsFunc_OfflineBackup()",
         "[ERROR] Invalid parameter count for qzsFunc_OfflineBackup. Exactly 6 parameters were expected.\r\n"},
        // Option 0 never mails: two arguments are right, nothing happens.
        {"qzsFunc_SendStatusEmail(\"0\", \"\")", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        const TRun run = RunScript(QString::fromUtf8(c.call));
        if (c.line) {
            // Exactly one error: a wrong count ends the call, so no second complaint, for instance
            // about the lack of a connection, may follow.
            EXPECT_EQ(run.errors, 1);
            // Only the end of the log is compared, which leaves open what a line has in front of
            // the [ERROR] mark.
            EXPECT_TRUE(run.log.endsWith(QString::fromUtf8(c.line))) << run.log.toStdString();
        } else {
            EXPECT_EQ(run.errors, 0) << run.log.toStdString();
        }
    }
}

// A scheduled task runs with nobody watching, so a call that had no effect must leave an error in
// the count and not pass in silence. The rows cover absent template files, no connection, a
// function that makes no backup, and unknown names.
TEST(TaskRunner, CallsThatDoNothingAreCountedErrors)
{
    const QString folder = testenv::NewFolder(QStringLiteral("runner"));
    // The folder is new, so nothing can exist under this name.
    const QString missing = folder + QStringLiteral("/missing.qet");
    struct Case {
        QString call;
        QString part;
    };
    // The last row spells a real function in the wrong case. The parser finds it, since its search
    // ignores case, but the runner compares names exactly and reports it as unknown.
    const Case cases[] = {
        {QStringLiteral("qzsFunc_ExportData(\"%1\")").arg(missing), QStringLiteral("Tabrix export template file not found")},
        {QStringLiteral("qzsFunc_HtmlExport(\"%1\")").arg(missing), QStringLiteral("Tabrix HTML export template file not found")},
        {QStringLiteral("qzsFunc_ImportText(\"%1\")").arg(missing), QStringLiteral("Tabrix text import template file not found")},
        {QStringLiteral("qzsFunc_SchemaDiff(\"%1\")").arg(missing), QStringLiteral("DBDiff template file not found")},
        {QStringLiteral("qzsFunc_DataDiff(\"%1\")").arg(missing), QStringLiteral("DBDiff template file not found")},
        {QStringLiteral("qzsFunc_ExportDataBag(\"%1\", \"d\", \"u\", \"p\", \"t\")").arg(missing),
         QStringLiteral("Unable to read DataBag file ") + missing},
        {QStringLiteral("qzsFunc_RunScript(\"%1\", \"\")").arg(missing), QStringLiteral("qzsFunc_RunScript did not run: there is no connection to a database.")},
        {QStringLiteral("qzsFunc_SwitchDatabase(\"main\")"), QStringLiteral("Unable to switch database.")},
        {QStringLiteral("qzsFunc_OfflineBackup(\"1\", \"2\", \"3\", \"4\", \"5\", \"6\")"), QStringLiteral("qzsFunc_OfflineBackup made no backup")},
        {QStringLiteral("qzsFunc_NoSuchTask()"), QStringLiteral("qzsFunc_NoSuchTask is not a task function")},
        {QStringLiteral("QZSFUNC_AutoTerminate()"), QStringLiteral("QZSFUNC_AutoTerminate is not a task function")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        const TRun run = RunScript(c.call);
        EXPECT_EQ(run.errors, 1) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains(QStringLiteral("[ERROR] ") + c.part)) << run.log.toStdString();
        // Matters most for QZSFUNC_AutoTerminate, which must not stop the script just because it
        // resembles the real name.
        EXPECT_FALSE(run.terminated);
    }
    // An inline call in a task script is passed over; a blank switch is no error.
    for (const char *call : {"qzsFunc_RunNQ(\"x\")", "qzsFunc_SwitchDatabase(\"  \")"}) {
        const TRun run = RunScript(QString::fromUtf8(call));
        EXPECT_EQ(run.errors, 0) << call << run.log.toStdString();
    }
}

TEST(TaskRunner, TaskNames)
{
    struct Case {
        const char *script;
        const char *name;
    };
    // The mark may be indented but must match in case, the name ends before the line end, and with
    // several marks the last one wins. A script without a mark gets "No name".
    const Case cases[] = {
        {"qzsFunc_AutoTerminate()", "No name"},
        // The blank after the colon is no part of the name (the task editor writes one).
        {"  -- Task name: nightly  \r\nx", "nightly"},
        {"-- Task name:first\n-- Task name:second\n", "second"},
        {"-- task name: lower\n", "No name"},
        {"-- Task name:a\r\nb\r\n", "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLocalFunctionRunner::TaskNameOf(QString::fromUtf8(c.script)), QString::fromUtf8(c.name)) << c.script;
    // 600 characters go in and 500 come back: longer names are cut, not refused.
    EXPECT_EQ(TLocalFunctionRunner::TaskNameOf(QStringLiteral("-- Task name:") + QString(600, QLatin1Char('n'))).size(),
              500);
    // Running a script also puts its task name into slot 0 of the message manager. The blank
    // database switch serves as a call that needs no connection and counts no error.
    RunScript(QStringLiteral("-- Task name: weekly\r\nqzsFunc_SwitchDatabase(\"\")"));
    EXPECT_EQ(TMessageManager::GetInstance()->Slot(0), QStringLiteral("weekly"));
}

TEST(TaskRunner, ParseFailureRunsNothingAndTerminateStopsTheScript)
{
    const QString folder = testenv::NewFolder(QStringLiteral("runner"));
    const QString out = folder + QStringLiteral("/out.txt");
    // The first call would write the output file; the script cannot be parsed.
    TRun run = RunScript(QStringLiteral("qzsFunc_RunScript(\"x.sql\", \"%1\")\r\nqzsFunc_AutoLogin(\"a").arg(out));
    // The first call is complete and would have run if calls were carried out as they are found.
    // No output file means that the whole script is parsed before anything runs.
    EXPECT_FALSE(QFile::exists(out));
    // The parse failure is counted by the runner itself and not as a message error, so a caller
    // that looks only at the error count would take this script for a success.
    EXPECT_EQ(run.errors, 0);
    EXPECT_EQ(run.runFailures, 1);
    EXPECT_TRUE(run.log.contains(QStringLiteral("Missing closing parenthesis"))) << run.log.toStdString();

    // The order is the point: the call after qzsFunc_AutoTerminate must not run, and stopping this
    // way is no error.
    run = RunScript(QStringLiteral("qzsFunc_AutoTerminate()\r\nqzsFunc_RunScript(\"x.sql\", \"%1\")").arg(out));
    EXPECT_TRUE(run.terminated);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(run.errors, 0);

    // The same call alone does write the file, even without a connection, which gives the two
    // checks for its absence their meaning. It has to come last because it creates the file.
    run = RunScript(QStringLiteral("qzsFunc_RunScript(\"x.sql\", \"%1\")").arg(out));
    EXPECT_EQ(ReadAll(out), QStringLiteral("No connection exist for the database. Cannot run query\r\n"));
}

TEST(TaskRunner, CommentsBlankOnlyOutsideQuotes)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"select 'a--b' -- c", "select 'a--b'     "},
        {"select 1 /* x\r\ny */ + 2", "select 1     \r\n     + 2"},
        {"select \"a/*b\" /*c*/", "select \"a/*b\"      "},
        {"select 'it''s -- here'", "select 'it''s -- here'"},
        {"-- all\r\nselect 1", "      \r\nselect 1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlankCommentsOutsideQuotes(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TaskMailer, RecipientsAndHostSettings)
{
    // The comma inside the quoted display name does not separate recipients, and of the first
    // entry only the address in angle brackets is kept.
    EXPECT_EQ(TTaskMailer::RecipientAddresses(QStringLiteral("\"Doe, J\" <a@x.test>, b@x.test")),
              QStringList({QStringLiteral("a@x.test"), QStringLiteral("b@x.test")}));
    // An empty entry ends the list: the address after the two commas is not returned.
    EXPECT_EQ(TTaskMailer::RecipientAddresses(QStringLiteral("a@x.test,,b@x.test")),
              QStringList({QStringLiteral("a@x.test")}));
    // Line breaks are removed before the text is split, so the second line cannot become a mail
    // header of its own. It stays attached to the first address as one odd entry.
    EXPECT_EQ(TTaskMailer::RecipientAddresses(QStringLiteral("a@x.test\r\nBcc: c@x.test")),
              QStringList({QStringLiteral("a@x.testBcc: c@x.test")}));
    struct Case {
        const char *setting;
        const char *host;
        int port;
    };
    // Port 25 is used when the port is absent, empty or not a number. Blanks around host and port
    // are dropped.
    const Case cases[] = {
        {"mail.x.test", "mail.x.test", 25}, {"mail.x.test:2525", "mail.x.test", 2525},
        {" mail.x.test : 465 ", "mail.x.test", 465}, {"mail.x.test:", "mail.x.test", 25},
        {"mail.x.test:abc", "mail.x.test", 25}, {"", "", 25},
    };
    for (const Case &c : cases) {
        QString host;
        // Set to a value that no row expects, so the default of 25 has to come from SplitHost.
        int port = 0;
        TTaskMailer::SplitHost(QString::fromUtf8(c.setting), &host, &port);
        EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.setting;
        EXPECT_EQ(port, c.port) << c.setting;
    }
    // Only the line break is taken out. What followed it stays in the same header value and can no
    // longer start a new header.
    EXPECT_EQ(TTaskMailer::HeaderValue(QStringLiteral("Task\r\nBcc: x@y")), QStringLiteral("TaskBcc: x@y"));
}

// ---- on real databases ----------------------------------------------------------

class TaskRunnerDb : public DriverTest
{
};

// Four statements separated by GO lines, of which the third fails. The test follows that failure
// into the error count, the log and the output file, and checks that the fourth statement still
// ran.
TEST_P(TaskRunnerDb, RunScriptCountsFailuresAndGoesOn)
{
    const QString folder = testenv::NewFolder(QStringLiteral("runner"));
    const QString script = folder + QStringLiteral("/s.sql");
    const QString out = folder + QStringLiteral("/out.txt");
    {
        // The inner block closes the file, and so flushes it, before the runner reads it.
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // The value 'a--b' is there on purpose: if comments were blanked without regard to quotes,
        // the statement would lose its closing quote and fail.
        f.write("create table r1(id integer, name varchar(20))\r\nGO\r\n"
                "insert into r1 values (1, 'a--b')\r\nGO\r\n"
                "select * from no_such_table\r\nGO\r\n"
                "insert into r1 values (2, 'two')\r\nGO\r\n");
    }
    // All four values go in with a single arg call, so a percent sign in a path or DSN is not
    // taken for another placeholder.
    const QString call = QStringLiteral("-- Task name: db\r\nqzsFunc_AutoLogin(\"%1\", \"%2\", \"\")\r\n"
                                        "qzsFunc_RunScript(\"%3\", \"%4\")\r\n")
                             .arg(Dsn(), User(), script, out);
    // No connection is passed; qzsFunc_AutoLogin in the script opens the one that
    // qzsFunc_RunScript then uses.
    const TRun run = RunScript(call);
    EXPECT_EQ(run.errors, 1) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("[INFO] Connected to database")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("[ERROR] Unable to run SQL query: \r\nselect * from no_such_table")))
        << run.log.toStdString();
    // Two rows mean that the inserts on both sides of the failed statement took effect.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from r1")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("select name from r1 where id = 1")), QStringLiteral("a--b"));
    EXPECT_TRUE(ReadAll(out).contains(QStringLiteral("no_such_table")));
}

TEST_P(TaskRunnerDb, SwitchDatabase)
{
    auto db = Open();
    ASSERT_TRUE(db->connected);
    const QString current = db->GetCurrentCatalog();
    struct Case {
        QString name;
        int errors;
        QString line;
    };
    // The blank name comes first and applies to every driver. The remaining rows depend on whether
    // the database has catalogs at all.
    QList<Case> cases = {{QStringLiteral(" "), 0, QStringLiteral("[INFO] Asked to switch catalog, but the new value is blank.")}};
    if (!db->hasCatalogTerm) {
        cases.append({QStringLiteral("other"), 0, QStringLiteral("[INFO] Asked to switch catalog, but it is not supported.")});
    } else {
        // The current name in upper case counts as the same database, so nothing is switched and
        // no error is counted.
        cases.append({current.toUpper(), 0,
                      QStringLiteral("[INFO] Asked to switch catalog, but it is already set to the desired value.")});
        // Only a real attempt that fails is an error. The other rows leave an [INFO] line and a
        // count of 0.
        cases.append({QStringLiteral("no_such_db_x"), 1, QStringLiteral("[ERROR] Unable to switch database. ")});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The opened connection is passed in, so these scripts need no login. The rows share it.
        const TRun run = RunScript(QStringLiteral("qzsFunc_SwitchDatabase(\"%1\")").arg(c.name), db.get());
        EXPECT_EQ(run.errors, c.errors) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains(c.line)) << run.log.toStdString();
    }
}

// Runs the TaskRunnerDb tests once for SQLite and once for PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Drivers, TaskRunnerDb, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres), DriverName);
