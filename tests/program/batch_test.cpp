// The command-line batch run: the real program started headless on a fresh
// database, judged by its exit code, its output file and its messages.
#include "boxes.h"
#include "dbaccess/dbtestsupport.h"
#include "app/batchtasks.h"
#include "app/msgmanager.h"
#include "catalog/dbtablecollection.h"
#include "catalog/plugincollection.h"
#include "design/ddlscriptwriter.h"
#include "design/gendata.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <stdexcept>

namespace {
// An exitCode of -1 means that the program did not finish in time or did not start, and -2 that it
// ended abnormally. Neither can be mistaken for a code the program returned itself, as those lie
// between 0 and 255.
struct ProgramRun {
    int exitCode = -1;
    QString errors; // standard error
    QString output; // standard output
};

// The text goes out as UTF-8 with no line-end translation, so the CR LF and LF in a test's script
// reach the program exactly as written. An existing file of that name is replaced. The file is
// closed on return, so the program can be started on the path at once. The folder must already
// exist.
QString WriteFile(const QString &folder, const QString &name, const QString &text)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
}

// The program on the offscreen platform, or with no display at all.
ProgramRun RunTabrix(const QStringList &args, const QProcessEnvironment &extra = QProcessEnvironment(),
                     bool noDisplay = false)
{
    // The order of these steps matters: the inherited environment comes first, then the platform
    // setting or its removal, and the caller's own values last, so that a test can override any of
    // them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (noDisplay) {
        // All three variables have to go. With the platform name removed alone, Qt could still
        // find a display of the machine the tests run on, and the case of no display would not be
        // tested.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
    }
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    QProcess p;
    p.setProcessEnvironment(env);
    // The arguments are handed over as a list without a shell, so blanks, semicolons and quotes in
    // paths or connection strings need no escaping.
    p.start(QStringLiteral(TABRIX_TEST_BINARY_DIR) + QStringLiteral("/bin/tabrix"), args);
    ProgramRun run;
    // The limit is two minutes. After the kill a second wait lets the process end before the
    // QProcess object is destroyed. The run then keeps its exit code of -1, which no test expects,
    // so a hang shows as a failure with "timed out" as its text.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        run.errors = QStringLiteral("timed out");
        return run;
    }
    // After a crash exitCode() holds no meaningful value, so the exit status is looked at first
    // and a crash becomes -2.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    run.output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return run;
}

// The program's own lines on standard error (a platform plug-in may add its own).
QStringList TabrixLines(const QString &errors)
{
    // The tests count these lines to make sure that a failure is told once. Lines without the
    // prefix are dropped, since their number depends on the machine and not on the program.
    return errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^Tabrix: ")));
}

// There are four batches, each closed by GO: the table, its two rows, a select that must fail, and
// a select that must still run after it. The NULL in the second row is there to check how an empty
// value is printed.
const char *const kThreeStatements = "create table t3(id integer, name varchar(10))\r\nGO\r\n"
                                     "insert into t3 values (1, 'one'), (2, NULL)\r\nGO\r\n"
                                     "select * from missing_table\r\nGO\r\n"
                                     "select id, name from t3 order by id\r\nGO\r\n";
} // namespace

// The fixture adds a folder of its own to the driver fixture, and its tests run once per driver.
// Scripts and output go into that folder, so tests do not see each other's files.
class BatchDb : public DriverTest
{
protected:
    void SetUp() override
    {
        // The base set-up must be called by hand, as this override replaces it; without the call
        // the driver fixture would not be prepared.
        DriverTest::SetUp();
        m_folder = testenv::NewFolder(QStringLiteral("batch"));
    }
    QString Folder() const { return m_folder; }
    // This is just a path: the file does not exist until the program writes it. Several runs in
    // one test share it, and the program adds to what is there.
    QString Out() const { return m_folder + QStringLiteral("/out.log"); }

private:
    QString m_folder;
};

TEST_P(BatchDb, ScriptWithOneFailingStatementExitsWithOne)
{
    const QString script = WriteFile(Folder(), QStringLiteral("three.sql"), QString::fromLatin1(kThreeStatements));
    const ProgramRun run = RunTabrix({"-d" + Dsn(), "-u" + User(), "-q" + script, "-o" + Out(), "-a"});
    // Four batches ran and one failed, so the exit code is 1: it counts failures.
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const QString out = ReadFileText(Out());
    const QStringList lines = out.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(out.contains(QStringLiteral("\r\nSQL Error State:"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("missing_table")));
    // The last table: names fitted to the display sizes, the rule, NULL, the count.
    const int header = static_cast<int>(lines.lastIndexOf(QRegularExpression(QStringLiteral("^id +name +$"))));
    ASSERT_GE(header, 0) << out.toStdString();
    EXPECT_TRUE(lines[header + 1].startsWith(QStringLiteral("---")));
    // The column is varchar(10), so its rule is ten dashes and one blank as separator. The NULL in
    // the second row fills the same width: four letters and seven blanks make eleven characters.
    EXPECT_TRUE(lines[header + 1].endsWith(QStringLiteral(" ---------- ")));
    EXPECT_TRUE(lines[header + 2].startsWith(QStringLiteral("1 ")));
    EXPECT_TRUE(lines[header + 3].contains(QStringLiteral(" NULL       ")));
    EXPECT_EQ(lines[header + 4], QStringLiteral(" "));
    EXPECT_EQ(lines[header + 5], QStringLiteral("2 Row(s) affected "));
    // The table is asked directly, past the program's output, to show that the insert reached the
    // database even though a later statement failed.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t3")), QStringLiteral("2"));
}

TEST_P(BatchDb, StopOnFirstErrorEndsTheScript)
{
    const QString script =
        WriteFile(Folder(), QStringLiteral("stop.sql"),
                  QStringLiteral("select 1 as first\r\nGO\r\nselect * from missing_table\r\nGO\r\nselect 3 as third\r\n"));
    // The same kind of script as in the test above, with -e added. The first select prints its
    // table, the second fails, and the third must not run, so there is one row count and no column
    // named third.
    const ProgramRun run = RunTabrix({"-d" + Dsn(), "-u" + User(), "-q" + script, "-o" + Out(), "-a", "-e"});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const QString out = ReadFileText(Out());
    EXPECT_TRUE(out.startsWith(QStringLiteral("first"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Row(s) affected")), 1);
    EXPECT_FALSE(out.contains(QStringLiteral("third")));
}

TEST_P(BatchDb, PasswordNeverReachesTheLogs)
{
    const QString data = testenv::NewFolder(QStringLiteral("data"));
    QProcessEnvironment env;
    // The program writes its debug log below this folder, so the test reads a log that holds
    // nothing but its own two runs. A log in the user's real data folder stays untouched.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // The two runs take the password by different ways, first from the environment and then from
    // -p. Both values contain "Secret", so one search covers both.
    env.insert(QStringLiteral("TABRIX_PASSWORD"), QStringLiteral("env-Secret-42"));
    const QString script = WriteFile(Folder(), QStringLiteral("p.sql"), QStringLiteral("select 1 as x\r\n"));
    ProgramRun run = RunTabrix({"-G", "-d" + Dsn(), "-u" + User(), "-q" + script, "-o" + Out(), "-a"}, env);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    run = RunTabrix({"-G", "-d" + Dsn(), "-u" + User(), "-parg-Secret-17", "-q" + script, "-o" + Out(), "-a"}, env);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString debug = ReadFileText(data + QStringLiteral("/tabrix/debug.log"));
    // This must hold before the searches below mean anything: if the log had not been written, its
    // text would be empty and could not contain a password.
    EXPECT_TRUE(debug.contains(QStringLiteral("NEW DEBUG STARTED")));
    for (const QString &text : QStringList{debug, ReadFileText(Out()), run.errors}) {
        EXPECT_FALSE(text.contains(QStringLiteral("Secret"))) << text.toStdString();
        // The command line as a whole must not be logged either, as it carries the password in the
        // second run. The data source switch with its value serves as the sign of it.
        EXPECT_FALSE(text.contains(QStringLiteral("-d") + Dsn())) << text.toStdString();
    }
}

TEST_P(BatchDb, UnderOdbc3AnUpdateOfNoRowsIsNoFailure)
{
    // Under ODBC 3 the driver answers such an update with SQL_NO_DATA.
    const QString data = testenv::NewFolder(QStringLiteral("data"));
    // WriteFile creates no folders, so the one for the settings file has to be made first.
    QDir().mkpath(data + QStringLiteral("/tabrix"));
    WriteFile(data + QStringLiteral("/tabrix"), QStringLiteral("Tabrix.conf"),
              QStringLiteral("[Tabrix_Configuration_Section]\nDesiredOdbcVer=3\n"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // Exec returns the error text, and an empty string means success. The table stays empty, so
    // both statements of the script touch no rows.
    ASSERT_EQ(Exec(QStringLiteral("create table u(a integer)")), QString());
    const QString script = WriteFile(Folder(), QStringLiteral("u.sql"),
                                     QStringLiteral("update u set a = 1 where a = 99\r\nGO\r\ndelete from u\r\n"));
    const ProgramRun run = RunTabrix({"-d" + Dsn(), "-u" + User(), "-q" + script, "-o" + Out(), "-a"}, env);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // One such message is expected for the update and one for the delete. The exit code alone
    // would not show that both were taken as successes without data.
    EXPECT_EQ(ReadFileText(Out()).count(QStringLiteral("This command did not return data, and it did not return any rows")),
              2)
        << ReadFileText(Out()).toStdString();
}

TEST_P(BatchDb, DataSourceWithoutUserRunsTheScript)
{
    // The data source's own settings supply what the command line leaves out.
    const QString script = WriteFile(Folder(), QStringLiteral("nouser.sql"),
                                     QStringLiteral("create table nouser(a integer)\nGO\ninsert into nouser values (7)\n"
                                                    "GO\nselect a from nouser\n"));
    // No -u is given. The script also uses bare LF line ends, so GO has to be recognised without a
    // CR before the line break.
    const ProgramRun run = RunTabrix({"-d" + Dsn(), "-q" + script, "-o" + Out(), "-a"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("Tabrix:"))) << run.errors.toStdString();
    EXPECT_TRUE(ReadFileText(Out()).contains(QStringLiteral("1 Row(s) affected"))) << ReadFileText(Out()).toStdString();
    // The insert and the select are separate batches; the value read back here confirms that the
    // row was stored and not just printed.
    EXPECT_EQ(Scalar(QStringLiteral("select a from nouser")), QStringLiteral("7"));
}

TEST_P(BatchDb, ConnectionStringRunsTheScript)
{
    const QString script =
        WriteFile(Folder(), QStringLiteral("conn.sql"), QStringLiteral("create table viaconn(a integer)\r\n"));
    // The connection string takes the place of both -d and -u.
    const ProgramRun run = RunTabrix({"-c" + ConnectionString(), "-q" + script, "-o" + Out(), "-a"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(ReadFileText(Out()).contains(QStringLiteral("did not return any rows"))) << ReadFileText(Out()).toStdString();
    // A count of 0 is the success here: the query would fail if the table had not been created.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from viaconn")), QStringLiteral("0"));
}

TEST_P(BatchDb, UnwritableOutputFileIsAFailureAndTheRunGoesOn)
{
    const QString script =
        WriteFile(Folder(), QStringLiteral("w.sql"), QStringLiteral("create table stillmade(a integer)\r\n"));
    // The folder is missing, so the file cannot even be opened. The test after this one covers the
    // other case, a file that opens but takes no data, which has a message of its own.
    const QString out = Folder() + QStringLiteral("/no-such-folder/out.log");
    const ProgramRun run = RunTabrix({"-d" + Dsn(), "-u" + User(), "-q" + script, "-o" + out, "-a"});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const QStringList lines = TabrixLines(run.errors);
    ASSERT_EQ(lines.size(), 1) << run.errors.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Output file ") + out + QStringLiteral(" cannot be written")))
        << lines[0].toStdString();
    EXPECT_FALSE(QFile::exists(out));
    // The script's table exists although nothing could be logged, so the output failure did not
    // hold back the statements.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from stillmade")), QStringLiteral("0"));
}

TEST_P(BatchDb, OutputThatCannotBeWrittenIsOneFailureOnStandardError)
{
    // Every write to /dev/full fails (no space left on the device), however
    // many lines the run gives it.
    const QString script =
        WriteFile(Folder(), QStringLiteral("full.sql"),
                  QStringLiteral("create table stillrun(a integer)\r\nGO\r\nselect 1 as one\r\nGO\r\nselect 2 as two\r\n"));
    const QString full = QStringLiteral("/dev/full");
    ProgramRun run = RunTabrix({"-d" + Dsn(), "-u" + User(), "-q" + script, "-o" + full, "-a"});
    // Three batches give several lines of output, each of which fails to be written, yet the exit
    // code rises by one for the file as a whole.
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    QStringList lines = TabrixLines(run.errors);
    ASSERT_EQ(lines.size(), 1) << run.errors.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Tabrix: Output file /dev/full could not be written: ")))
        << lines[0].toStdString();
    // The statements still ran.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from stillrun")), QStringLiteral("0"));

    // Failed statements count beside it.
    const QString failing = WriteFile(Folder(), QStringLiteral("failing.sql"),
                                      QStringLiteral("select * from missing_table\r\nGO\r\nselect 1\r\n"));
    run = RunTabrix({"-d" + Dsn(), "-u" + User(), "-q" + failing, "-o" + full, "-a"});
    // One failure is the statement on the missing table, the other is the output file. Standard
    // error still has a single line, since the statement's error is meant for the output file and
    // the run does not repeat it.
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    EXPECT_EQ(TabrixLines(run.errors).size(), 1) << run.errors.toStdString();

    // A missing query file is written to the output file: that write fails too.
    run = RunTabrix({"-d" + Dsn(), "-u" + User(), "-q" + Folder() + QStringLiteral("/none.sql"), "-o" + full, "-a"});
    // Again two failures: the query file that is not there, and the output file that cannot take
    // the message about it. Here both are told on standard error, the write failure second.
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    lines = TabrixLines(run.errors);
    ASSERT_EQ(lines.size(), 2) << run.errors.toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Output file /dev/full could not be written"))) << lines[1].toStdString();
}

namespace {
// The ampersand must be replaced first. In the other order "<" would become "&lt;" and then
// "&amp;lt;", and the program would read back the wrong text.
QString XmlText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"));
}
} // namespace

TEST_P(BatchDb, ExportTemplatesRunWithTheExportSwitch)
{
    ASSERT_EQ(Exec(QStringLiteral("create table src (id integer, name varchar(10))")), QString());
    ASSERT_EQ(Exec(QStringLiteral("insert into src values (1, 'one'), (2, NULL)")), QString());
    ASSERT_EQ(Exec(QStringLiteral("create table dst (id integer, name varchar(10))")), QString());
    const QString textFile = Folder() + QStringLiteral("/rows.csv");
    // This fragment describes the source connection and is put into both kinds of template below.
    // Its own placeholders are filled here, so it can be inserted as finished text.
    const QString source = QStringLiteral("\t<suid>%1</suid>\n\t<spwd/>\n\t<sdsn>%2</sdsn>\n")
                               .arg(XmlText(User()), XmlText(Dsn()));
    // Both values are passed in one call of arg, which fills the placeholders in a single pass. A
    // percent sign and digit inside a path or a data source name are therefore not taken for
    // another placeholder.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TabrixExportTemplate>\n"
                                        "\t<exportType>text</exportType>\n\t<fileName>%1</fileName>\n"
                                        "\t<separator>,</separator>\n%2\t<encloseByString/>\n"
                                        "\t<fixedLen>false</fixedLen>\n\t<incTitle>true</incTitle>\n"
                                        "\t<writeNULLs>true</writeNULLs>\n"
                                        "\t<sourceSQL><![CDATA[select id, name from src order by id]]></sourceSQL>\n"
                                        "</TabrixExportTemplate>\n")
                             .arg(XmlText(textFile), source);
    // The table name appears twice in the template, as the target and inside the insert statement,
    // so %4 is filled in both places. The lambda lets the good and the missing table share one
    // text, and the table name is the sole difference between them.
    const auto table = [&](const QString &name) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TabrixExportTemplate>\n"
                              "\t<exportType>odbc</exportType>\n\t<numTargetFields>2</numTargetFields>\n%1"
                              "\t<tuid>%2</tuid>\n\t<tpwd/>\n\t<tdsn>%3</tdsn>\n\t<oTable>%4</oTable>\n\t<oOwner/>\n"
                              "\t<sourceSQL><![CDATA[select id, name from src order by id]]></sourceSQL>\n"
                              "\t<targetSQL><![CDATA[insert into %4 (id, name) values (?, ?)]]></targetSQL>\n"
                              "\t<targetFields>\n\t\t<field>\n\t\t\t<fieldName>id</fieldName>\n"
                              "\t\t\t<transfer>1</transfer>\n\t\t</field>\n\t\t<field>\n"
                              "\t\t\t<fieldName>name</fieldName>\n\t\t\t<transfer>1</transfer>\n\t\t</field>\n"
                              "\t</targetFields>\n</TabrixExportTemplate>\n")
            .arg(source, XmlText(User()), XmlText(Dsn()), name);
    };
    struct Case {
        const char *name;
        QString templateText;
        int exitCode;
    } cases[] = {
        {"a text file", text, 0},
        {"a table", table(QStringLiteral("dst")), 0},
        {"a table that does not exist", table(QStringLiteral("no_such_table")), 1},
        {"no template at all", QStringLiteral("this is not a template"), 1},
    };
    // The cases run in order and share the template's file name, so each one overwrites the
    // template of the case before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = WriteFile(Folder(), QStringLiteral("export.qet"), c.templateText);
        const QString out = Folder() + QStringLiteral("/summary.txt");
        // The program adds to an existing output file. Without the removal the second case's
        // summary would follow the first one's, and the pattern, anchored at both ends, would not
        // match.
        QFile::remove(out);
        const ProgramRun run = RunTabrix({"-x" + file, "-o" + out, "-a"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
        const QString lines = TabrixLines(run.errors).join(QLatin1Char('\n'));
        // The output file gets the line the wizard shows at the end, or the failure.
        const QString summary = ReadFileText(out);
        if (c.exitCode == 0) {
            EXPECT_TRUE(lines.isEmpty()) << lines.toStdString();
            // The duration differs from run to run, so only its form is checked, while the count
            // of 2 and the line end must be exact.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Successfully exported 2 in \\d+:\\d+\\.\\d+ minutes\\.\r\n$"))
                            .match(summary)
                            .hasMatch())
                << summary.toStdString();
        } else {
            EXPECT_TRUE(summary.contains(QStringLiteral("Export with the template ") + file + QStringLiteral(" failed: ")))
                << summary.toStdString();
            EXPECT_TRUE(lines.contains(QStringLiteral("Export with the template ") + file + QStringLiteral(" failed: ")))
                << lines.toStdString();
        }
    }
    // The file was written by the first case and is read after the loop, so it also shows that the
    // later cases left it alone. The title line comes from incTitle and the word NULL from
    // writeNULLs.
    EXPECT_EQ(ReadFileText(textFile), QStringLiteral("id,name\r\n1,one\r\n2,NULL\r\n"));
    // One of the table cases succeeded, so the two source rows were copied once. The next line
    // checks that the missing name arrived as a real NULL and not as the text "NULL".
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dst")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dst where name is null")), QStringLiteral("1"));
}

namespace {
// The DDL statements of the bundled sample (the rows left out).
QStringList SampleDdl()
{
    // If the sample cannot be opened the result is an empty list, which the caller's check for at
    // least ten statements turns into a failure.
    QFile f(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/sample/sample.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList statements;
    QString current;
    bool inTrigger = false;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Reading ends at the first line that begins a row insert, so object definitions placed
        // after the rows in the sample would not be returned.
        if (line.startsWith(QLatin1String("INSERT")) || line.startsWith(QLatin1String("WITH")))
            break;
        if (line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("PRAGMA")) || line.trimmed().isEmpty())
            continue;
        current += line + QLatin1Char('\n');
        // A trigger's body has lines ending in a semicolon that do not end the statement. Once
        // CREATE TRIGGER is seen, the statement goes on until a line that is just "END;". Outside
        // a trigger, a semicolon at the end of a line is enough.
        inTrigger = inTrigger || line.startsWith(QLatin1String("CREATE TRIGGER"));
        if (line.trimmed().endsWith(QLatin1Char(';')) && (!inTrigger || line.trimmed() == QLatin1String("END;"))) {
            statements << current.trimmed();
            current.clear();
            inTrigger = false;
        }
    }
    return statements;
}

// The user's objects of a database, one line each, sorted: names, columns,
// keys, index, view, function and trigger definitions.
QString CatalogSnapshot(bool postgres, const QString &connectionString)
{
    // The script's lines end in CR LF; SQLite keeps a statement's text as it came.
    if (!postgres)
        return odbctest::QueryScalar(
                   connectionString,
                   QStringLiteral("select group_concat(type || ' ' || name || ' ' || tbl_name || ' ' || "
                                  "replace(coalesce(sql, ''), char(13), ''), char(10)) "
                                  "from (select * from sqlite_master order by type, name)"));
    // The helper returns one value, so all lines are joined into one text. The first word of a
    // line tells its kind. Internal triggers are left out because PostgreSQL makes them itself for
    // foreign keys, under names with object numbers that differ from one database to the next.
    return odbctest::QueryScalar(
        connectionString,
        QStringLiteral(
            "select string_agg(x, E'\\n' order by x) from ("
            "select 'rel ' || c.relkind || ' ' || c.relname from pg_class c where c.relnamespace = 'public'::regnamespace "
            "union all select 'col ' || table_name || '.' || column_name || ' ' || data_type || ' ' "
            "|| coalesce(column_default, '') || ' ' || is_nullable from information_schema.columns "
            "where table_schema = 'public' "
            "union all select 'con ' || conrelid::regclass::text || ' ' || pg_get_constraintdef(oid) from pg_constraint "
            "where connamespace = 'public'::regnamespace "
            "union all select 'idx ' || indexdef from pg_indexes where schemaname = 'public' "
            "union all select 'view ' || viewname || ' ' || definition from pg_views where schemaname = 'public' "
            "union all select 'fn ' || pg_get_functiondef(oid) from pg_proc where pronamespace = 'public'::regnamespace "
            "union all select 'trg ' || pg_get_triggerdef(oid) from pg_trigger where not tgisinternal) s(x)"));
}
} // namespace

// The DDL script of every object (tables, views, procedures, indexes and
// triggers ticked) runs into a fresh database and gives the same catalog:
// a child table listed before its parent, a view before the view it reads,
// a function and a trigger, names with blanks and quotes.
TEST_P(BatchDb, GeneratedDdlScriptRebuildsTheDatabase)
{
    QStringList ddl;
    if (IsPostgres()) {
        // The names are chosen so that sorting by name gives the wrong order: "order lines" comes
        // before orders, which it refers to, and a_top before v_sales, which it reads. Blanks, a
        // doubled quote in a column name and a quote in a default test the quoting.
        ddl = QStringList{
            "create table customers (id integer primary key, name varchar(40) not null)",
            "create table orders (id integer primary key, customer_id integer references customers (id), "
            "total numeric(10,2) default 0, made timestamp default now(), note varchar(20) default 'it''s')",
            "create table \"order lines\" (order_id integer references orders (id), \"line \"\"no\"\"\" integer, "
            "qty integer not null default 1, primary key (order_id, \"line \"\"no\"\"\"))",
            "create index \"ix orders total\" on orders (total)",
            "create unique index ix_lines_qty on \"order lines\" (order_id, qty)",
            "create view v_sales as select o.id, o.total, c.name from orders o join customers c on c.id = o.customer_id",
            "create view a_top as select id, name from v_sales where total > 10",
            "create function a_total(p integer) returns numeric language sql as $$ select total from orders where id = p $$",
            "create function f_touch() returns trigger language plpgsql as "
            "$$ begin new.total := coalesce(new.total, 0); return new; end $$",
            "create trigger \"trg touch\" before insert on orders for each row execute function f_touch()",
        };
    } else {
        ddl = SampleDdl();
        ASSERT_GE(ddl.size(), 10);
        // This view sorts before customer_sales, which it reads, so a script written simply by
        // name would fail on SQLite as well.
        ddl << QStringLiteral("create view a_best as select name, revenue from customer_sales where revenue > 100");
    }
    for (const QString &sql : ddl)
        ASSERT_EQ(Exec(sql), QString()) << sql.toStdString();

    const auto db = Open();
    ASSERT_TRUE(db->connected);
    TDBTableCollection tables;
    TDBProcCollection procedures;
    ASSERT_TRUE(db->getListOfTables3(4, QString(), &tables, QString(), QString()));
    // SQLite has no stored procedures to list, so the collection stays empty there and the writer
    // gets it in that state.
    if (IsPostgres()) {
        ASSERT_TRUE(db->getListOfProcs(&procedures, QString()));
    }
    TDBPluginCollection plugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
    TDBPlugin *plugin = plugins.FindByDBMSName(db->GetDBMSName());
    ASSERT_TRUE(plugin);
    TDDLScriptWriter writer(db.get(), plugin, &tables, &procedures);
    // Both switches are set before the objects are listed and written. Indexes and triggers become
    // part of the script, not entries in the list of objects.
    writer.scriptIndexes = true;
    writer.scriptTriggers = true;
    const QList<TScriptItem> items = writer.ListObjects(true, true, true);
    QStringList captions;
    for (const TScriptItem &item : items)
        captions << item.caption;
    // The system schemas' objects are not offered.
    EXPECT_EQ(captions.filter(QRegularExpression(QStringLiteral("^(pg_catalog|information_schema)\\."))), QStringList());
    // For PostgreSQL the seven are three tables, two views and two functions. The two indexes and
    // the trigger are not counted as objects of their own.
    EXPECT_EQ(items.size(), IsPostgres() ? 7 : 7) << captions.join(QLatin1Char(',')).toStdString();
    const QString script = Folder() + QStringLiteral("/ddl.sql");
    const TScriptOutcome outcome = writer.Write(script, items);
    ASSERT_TRUE(outcome.complete()) << outcome.failureReason.toStdString();

    // Both pointers live outside the branches so that the target database exists until the last
    // comparison. Being pointers, they also let the test create just the kind of database it
    // needs.
    std::unique_ptr<FreshSqliteDb> lite;
    std::unique_ptr<FreshPostgresDb> pg;
    QString dsn, target;
    if (IsPostgres()) {
        pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(pg->Ok());
        dsn = pg->Dsn();
        target = pg->ConnectionString();
    } else {
        lite = std::make_unique<FreshSqliteDb>();
        dsn = lite->Dsn();
        target = lite->ConnectionString();
    }
    // The script is run by the real program and not by the test's own connection, so its GO lines
    // and line ends are read just as a user's script would be.
    const ProgramRun run = RunTabrix({"-d" + dsn, "-u" + User(), "-q" + script, "-o" + Out(), "-a"});
    EXPECT_EQ(run.exitCode, 0) << ReadFileText(Out()).toStdString() << ReadFileText(script).toStdString();
    const QString before = CatalogSnapshot(IsPostgres(), ConnectionString());
    // If the catalog query failed on both sides, two empty texts would compare as equal; this
    // check rules that out.
    EXPECT_FALSE(before.isEmpty());
    EXPECT_EQ(CatalogSnapshot(IsPostgres(), target).toStdString(), before.toStdString());
}

// The tests of this suite that stand below this line run for both drivers too, because GoogleTest
// combines tests and values when the test program starts, not at this point of the file.
INSTANTIATE_TEST_SUITE_P(Drivers, BatchDb, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres), DriverName);

// The test-data switch runs a template in the real program; a template that
// cannot run is one failure with its reason.
TEST_P(BatchDb, TestDataTemplatesRunWithTheTestDataSwitch)
{
    ASSERT_EQ(Exec(QStringLiteral("create table filled (n integer, word varchar(8))")), QString());
    // The column is unique and has no format; the check on max(n) below relies on its values then
    // running from 1 up to the number of records.
    TTDFieldInfo n;
    n.fieldName = QStringLiteral("n");
    n.dataKind = 2;
    n.unique = true;
    n.nullPercent = 0;
    TTDFieldInfo word;
    word.fieldName = QStringLiteral("word");
    word.dataKind = 2;
    word.format = QStringLiteral("w-####");
    word.nullPercent = 0;
    QList<TTDFieldInfo> rules{n, word};
    TDGOptions options;
    options.tableName = QStringLiteral("filled");
    options.numberOfRecords = QStringLiteral("30");
    options.useTransaction = true;
    const QString file = Folder() + QStringLiteral("/fill.tdt");
    const QString bad = Folder() + QStringLiteral("/bad.tdt");
    {
        // The writer gets the addresses of the rules and the options, so a change made to options
        // after this line shows in the next template written. That is how one writer produces both
        // files. The inner block ends the writer's life before the rules are altered.
        TGenData writer({}, &rules, &options, Dsn(), User(), QString(), QString());
        ASSERT_GT(writer.WriteTemplate(file), 0);
        options.tableName = QStringLiteral("nonesuch");
        ASSERT_GT(writer.WriteTemplate(bad), 0);
    }
    const ProgramRun run = RunTabrix({"-t" + file, "-a"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // All thirty rows must carry the fixed start of the format. Together with the highest n of 30
    // this shows that the run made exactly the wanted rows in sequence.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from filled where word like 'w-%'")), QStringLiteral("30"));
    EXPECT_EQ(Scalar(QStringLiteral("select max(n) from filled")), QStringLiteral("30"));

    const ProgramRun failed = RunTabrix({"-t" + bad, "-a"});
    EXPECT_EQ(failed.exitCode, 1) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.contains(QStringLiteral("The table nonesuch does not exist"))) << failed.errors.toStdString();

    // A damaged data kind (7) in the second rule: refused before any row,
    // with the rule, its column and the byte named.
    const QString other = Folder() + QStringLiteral("/other.tdt");
    {
        // The table name is put back, so this template repeats the first one except for the second
        // rule's data kind, 3 in place of 2. Comparing the two files then reveals where that byte
        // lies.
        options.tableName = QStringLiteral("filled");
        rules[1].dataKind = 3;
        TGenData writer({}, &rules, &options, Dsn(), User(), QString(), QString());
        ASSERT_GT(writer.WriteTemplate(other), 0);
    }
    QFile one(file), two(other);
    ASSERT_TRUE(one.open(QIODevice::ReadOnly));
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    QByteArray damaged = one.readAll();
    const QByteArray differs = two.readAll();
    // The files are compared position by position, which makes sense only if they are equally
    // long.
    ASSERT_EQ(damaged.size(), differs.size());
    qsizetype at = -1; // the last byte that differs is the kind's (the password's padding is random)
    for (qsizetype i = 0; i < damaged.size(); ++i)
        if (damaged.at(i) != differs.at(i))
            at = i;
    ASSERT_GT(at, 0);
    // The value 7 lies outside the kinds 0 to 4 that the message below names. The rest of the file
    // stays as the program wrote it, so the refusal can have no other cause.
    damaged[at] = 7;
    const QString kind7 = Folder() + QStringLiteral("/kind7.tdt");
    QFile out(kind7);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(damaged);
    // Closing writes out what is still buffered; the program started below must find the whole
    // file.
    out.close();
    // The table is emptied of the first run's thirty rows, so that the count of 0 at the end can
    // show that no new row was inserted.
    ASSERT_EQ(Exec(QStringLiteral("delete from filled")), QString());
    const ProgramRun refused = RunTabrix({"-t" + kind7, "-a"});
    EXPECT_EQ(refused.exitCode, 1) << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("Rule 2: the data kind 7 of the column word (at byte %1) is none "
                                                       "of the kinds 0 to 4.")
                                            .arg(at)))
        << refused.errors.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from filled")), QStringLiteral("0"));
}

// Each template that cannot run, or whose run fails, is one failure with its
// reason on standard error; a run failing mid-way inside a transaction is
// rolled back and leaves the table as it was. The password stored in the
// templates shows nowhere.
TEST_P(BatchDb, TestDataFailuresExitWithOneAndTheirReason)
{
    const QString password = QStringLiteral("tdt-pw-8813");
    ASSERT_EQ(Exec(QStringLiteral("create table keyed (n integer, word varchar(8))")), QString());
    // The unique index and the row with n = 12 set the trap: the generated numbers start at 1, so
    // rows 1 to 11 go in and row 12 breaks the index.
    ASSERT_EQ(Exec(QStringLiteral("create unique index keyed_n on keyed (n)")), QString());
    ASSERT_EQ(Exec(QStringLiteral("insert into keyed values (12, 'old')")), QString());
    ASSERT_EQ(Exec(QStringLiteral("create table gone (n integer)")), QString());
    TTDFieldInfo n;
    n.fieldName = QStringLiteral("n");
    n.dataKind = 2;
    n.unique = true;
    n.nullPercent = 0;
    TTDFieldInfo word;
    word.fieldName = QStringLiteral("word");
    word.dataKind = 2;
    word.format = QStringLiteral("w-####");
    word.nullPercent = 0;
    QList<TTDFieldInfo> rules{n, word};
    TDGOptions options;
    // The options are shared by the writers below through their address. The table name is
    // therefore set just before each template is written, and must not be changed between the two
    // steps.
    options.numberOfRecords = QStringLiteral("30");
    options.useTransaction = true;
    const QString good = Folder() + QStringLiteral("/good.tdt");
    const QString clash = Folder() + QStringLiteral("/clash.tdt");
    const QString dropped = Folder() + QStringLiteral("/dropped.tdt");
    {
        ASSERT_EQ(Exec(QStringLiteral("create table fresh (n integer, word varchar(8))")), QString());
        TGenData writer({}, &rules, &options, Dsn(), User(), password, QString());
        options.tableName = QStringLiteral("fresh");
        ASSERT_GT(writer.WriteTemplate(good), 0);
        // Row 12 of the sequence meets the row already there.
        options.tableName = QStringLiteral("keyed");
        ASSERT_GT(writer.WriteTemplate(clash), 0);
        // The table gone has a single column, so its template gets a rule list with just that one.
        // The list must stay alive as long as the writer that points to it.
        QList<TTDFieldInfo> one{n};
        TGenData goneWriter({}, &one, &options, Dsn(), User(), password, QString());
        options.tableName = QStringLiteral("gone");
        ASSERT_GT(goneWriter.WriteTemplate(dropped), 0);
    }
    // The table is dropped after its template was written, so that the template itself is well
    // formed and the run fails on the missing table alone.
    ASSERT_EQ(Exec(QStringLiteral("drop table gone")), QString());
    QString noise;
    // The text is the same in every run. Since 37 and 90 share no factor, it steps through all 90
    // characters from "!" to "z" before repeating: "!", "F", "k", "6" and so on. All are ASCII, so
    // the file is 300 bytes long.
    for (int i = 0; i < 300; ++i)
        noise += QChar(u'!' + (i * 37) % 90);
    const QString garbage = WriteFile(Folder(), QStringLiteral("garbage.tdt"), noise);
    const QString missing = Folder() + QStringLiteral("/missing.tdt");

    // The good template runs first, to show that the failures below come from their own causes and
    // not from the rules or the stored password.
    const ProgramRun ok = RunTabrix({"-t" + good, "-a"});
    EXPECT_EQ(ok.exitCode, 0) << ok.errors.toStdString();
    EXPECT_TRUE(TabrixLines(ok.errors).isEmpty()) << ok.errors.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from fresh")), QStringLiteral("30"));
    EXPECT_FALSE((ok.errors + ok.output).contains(password));

    struct Case {
        QString file;
        QString reason; // part of the program's line on standard error
    };
    const Case cases[] = {
        {missing, QStringLiteral("Test data template file not found: ") + missing},
        {garbage, QStringLiteral("Test data generation with the template ") + garbage + QStringLiteral(" failed: ")},
        {dropped, QStringLiteral("The table gone does not exist")},
        {clash, QStringLiteral("Test data generation with the template ") + clash
                    + QStringLiteral(" failed: Row 12 could not be inserted: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const ProgramRun run = RunTabrix({"-t" + c.file, "-a"});
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        // The failure's one line (a box no one answered has a line of its own).
        QStringList lines = TabrixLines(run.errors);
        // The message about an unanswered box depends on how the failure was shown. It is taken
        // out so that the count below sees just the failure's own line.
        lines.removeIf([](const QString &line) { return line.contains(QStringLiteral(" box (no one to answer")); });
        ASSERT_EQ(lines.size(), 1) << run.errors.toStdString();
        EXPECT_TRUE(lines[0].contains(c.reason)) << lines[0].toStdString();
        // A reason follows the colon.
        EXPECT_FALSE(lines[0].trimmed().endsWith(QLatin1Char(':'))) << lines[0].toStdString();
        // Both streams are joined and searched after each failure, as an error text that quotes
        // the connection would be the likeliest place for the password to appear.
        EXPECT_FALSE((run.errors + run.output).contains(password));
    }
    // The failed run was rolled back: the table holds only its own row.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from keyed")), QStringLiteral("1"));
    // The eleven rows inserted before the clash are gone again because the template asked for a
    // transaction. The old word shows that the row left is the original one and not a generated
    // row with the same n.
    EXPECT_EQ(Scalar(QStringLiteral("select word from keyed")), QStringLiteral("old"));
}

TEST(Batch, MissingQueryFileIsWrittenToTheOutputAndFails)
{
    FreshSqliteDb db;
    const QString folder = testenv::NewFolder(QStringLiteral("batch"));
    // The output file is given content beforehand, so that the test can tell adding from
    // overwriting.
    const QString out = WriteFile(folder, QStringLiteral("out.log"), QStringLiteral("old content\r\n"));
    const QString missing = folder + QStringLiteral("/nothing-here.sql");
    const ProgramRun run = RunTabrix({"-d" + db.Dsn(), "-uuser", "-q" + missing, "-o" + out, "-a"});
    EXPECT_EQ(run.exitCode, 1);
    // Added to the output file as every line of a run is: what it held stays.
    EXPECT_EQ(ReadFileText(out),
              QStringLiteral("old content\r\nQuery file ") + missing + QStringLiteral(" was not found\r\n"));
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Query file ") + missing + QStringLiteral(" was not found")));
}

TEST(Batch, QueryFileWithNothingToConnectToIsOneLineOnStandardError)
{
    const QString folder = testenv::NewFolder(QStringLiteral("batch"));
    const QString script = WriteFile(folder, QStringLiteral("s.sql"), QStringLiteral("select 1\r\n"));
    // There is neither -d nor -c, and no -o. Standard error is then the one place where the reason
    // can appear, and it must name the switch that was missing.
    const ProgramRun run = RunTabrix({"-q" + script, "-a"});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = TabrixLines(run.errors);
    ASSERT_EQ(lines.size(), 1) << run.errors.toStdString();
    EXPECT_TRUE(lines[0].contains(script + QStringLiteral(" was not run"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("(-d)"))) << lines[0].toStdString();
}

TEST(Batch, BytesThatAreNotUtf8AreNamedOnceAndTheRunGoesOn)
{
    FreshSqliteDb db;
    const QString folder = testenv::NewFolder(QStringLiteral("batch"));
    const QString script = folder + QStringLiteral("/latin1.sql");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("create table enc(a varchar(10))\nGO\ninsert into enc values ('caf\xe9')\nGO\n"
                "insert into enc values ('\xff\xfe')\nGO\nselect count(*) as n from enc\n");
    }
    const QString out = folder + QStringLiteral("/out.log");
    const ProgramRun run = RunTabrix({"-d" + db.Dsn(), "-q" + script, "-o" + out, "-a"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString log = ReadFileText(out);
    EXPECT_EQ(log.count(QStringLiteral("not UTF-8")), 1) << log.toStdString();
    EXPECT_TRUE(log.startsWith(QStringLiteral("Query file ") + script + QStringLiteral(": line 3 holds bytes")))
        << log.toStdString();
    // Both inserts were run in spite of the bad bytes, so the table has two rows.
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select count(*) from enc")),
              QStringLiteral("2"));
}

TEST(Batch, ExitCodeIsCappedAt255)
{
    FreshSqliteDb db;
    const QString folder = testenv::NewFolder(QStringLiteral("batch"));
    QString text;
    // The number is chosen with care: an exit status keeps eight bits, so 256 failures passed on
    // unchanged would arrive as 0 and look like success. The cap turns them into 255.
    for (int i = 0; i < 256; ++i)
        text += QStringLiteral("select * from missing_%1\r\nGO\r\n").arg(i);
    const QString script = WriteFile(folder, QStringLiteral("bad.sql"), text);
    const QString out = folder + QStringLiteral("/out.log");
    const ProgramRun run = RunTabrix({"-d" + db.Dsn(), "-uuser", "-q" + script, "-o" + out, "-a"});
    EXPECT_EQ(run.exitCode, 255) << run.errors.toStdString();
    // The cap applies to the exit code alone; all 256 statements were still tried and logged.
    EXPECT_EQ(ReadFileText(out).count(QStringLiteral("SQL Error State:")), 256);
}

TEST(Batch, UnreachableDataSourceFailsEveryStatement)
{
    const QString folder = testenv::NewFolder(QStringLiteral("batch"));
    const QString script = WriteFile(folder, QStringLiteral("s.sql"), QStringLiteral("select 1\r\nGO\r\nselect 2\r\n"));
    const QString out = folder + QStringLiteral("/out.log");
    const ProgramRun run = RunTabrix({"-dNoSuchDataSource", "-uuser", "-q" + script, "-o" + out, "-a"});
    // Both statements count as failed for want of a connection, which makes 2. The failed
    // connection itself is not added as a third.
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    const QString log = ReadFileText(out);
    EXPECT_TRUE(log.contains(QStringLiteral("SQL Error State:"))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Database connection not established")), 2);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Could not connect to data source NoSuchDataSource: ")))
        << run.errors.toStdString();

    // A connection string that reaches nothing says so too, without the string itself.
    const ProgramRun viaString =
        RunTabrix({"-cDSN=NoSuchDataSource;PWD=hidden-7", "-q" + script, "-o" + out, "-a"});
    EXPECT_EQ(viaString.exitCode, 2) << viaString.errors.toStdString();
    EXPECT_TRUE(viaString.errors.contains(QStringLiteral("Could not connect to the connection string")))
        << viaString.errors.toStdString();
    EXPECT_FALSE(viaString.errors.contains(QStringLiteral("hidden-7")));
}

TEST(Batch, TemplatesThatCannotRunAreFailures)
{
    const QString folder = testenv::NewFolder(QStringLiteral("batch"));
    // The file exists and is XML, but not a schema-diff template, so the second failure differs
    // from the first, where the file is not there at all.
    const QString existing = WriteFile(folder, QStringLiteral("schema.qdt"), QStringLiteral("<template/>"));
    const QString out = folder + QStringLiteral("/out.log");
    const ProgramRun run = RunTabrix({"-x" + folder + QStringLiteral("/missing.qet"), "-k" + existing, "-o" + out, "-a"});
    // One failure per template: the first does not stop the second from being tried.
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Tabrix export template file not found"))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(existing + QStringLiteral(" is not a schema-diff template"))) << run.errors.toStdString();
    const QString log = ReadFileText(out);
    EXPECT_TRUE(log.contains(QStringLiteral("missing.qet")));
    EXPECT_TRUE(log.contains(existing));
}

TEST(Batch, UsageGoesToTheLogsWhenNoOneWatches)
{
    const ProgramRun run = RunTabrix({"-?", "-a"});
    // Asking for the usage is no failure, so the exit code is 0 even though the text goes to
    // standard error here.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Usage: Tabrix <fileName> | <Option:Value>"))) << run.errors.toStdString();
}

TEST(Batch, UsageWithoutADisplayGoesToStandardOutput)
{
    // The third argument takes away the display, and -a is left out on purpose: the program has to
    // notice by itself that it cannot show a box. Standard error must stay empty, so that the text
    // can be piped.
    const ProgramRun run = RunTabrix({"-?"}, QProcessEnvironment(), true);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.output, UsageText() + QLatin1Char('\n'));
    EXPECT_EQ(run.errors, QString());
}

// Query files as the batch run reads them.
TEST(BatchTasks, LinesOfAQueryFile)
{
    // The rule behind the cases: each line ends in CR LF afterwards, whether it ended in LF, in CR
    // LF or in nothing. Just one CR directly before the LF belongs to the line end, so "a\r\r\n"
    // keeps its first CR. Empty input stays empty.
    struct Case {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\rb\r\n"},     // a lone CR stays inside its line; one at the end is dropped
        {"\n\n", "\r\n\r\n"},
        {"a\r\r\n", "a\r\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinesWithCrLf(c.in), c.out) << c.in.toStdString();
    const QByteArray ready("x\r\ny\r\n");
    // These are compared as pointers, not as texts, so the check fails if the bytes were copied.
    // It works because a QByteArray shares its data with its copies until one of them is changed;
    // the constant keeps the test itself from causing such a change.
    EXPECT_EQ(LinesWithCrLf(ready).constData(), ready.constData()); // nothing to change: not copied
}

TEST(BatchTasks, FirstLineThatIsNotUtf8)
{
    // The result is a line number counted from 1, and 0 means that all bytes are valid. The
    // invalid cases follow the UTF-8 rules: c0 af is "/" in two bytes instead of one, ed a0 80
    // would be U+D800 and f4 90 80 80 would be U+110000.
    struct Case {
        QByteArray bytes;
        qsizetype line;
    } cases[] = {
        {"", 0},
        {"plain\nascii\n", 0},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n", 0}, // two, three and four bytes
        {"a\nb\nc\xe9\n", 3},                                // Latin-1
        {"\xc0\xaf", 1},                                      // overlong
        {"\xed\xa0\x80", 1},                                 // surrogate
        {"\xf4\x90\x80\x80", 1},                            // above U+10FFFF
        {"ok\n\xe2\x82", 2},                                 // cut short at the end
        {"\x80\n\xff", 1},                                   // only the first line is named
    };
    for (const Case &c : cases)
        EXPECT_EQ(FirstLineNotUtf8(c.bytes), c.line) << c.bytes.toStdString();
}

// The tasks in process, with engines of the test's own.
TEST(BatchTasks, TemplateTasksRunInTheirOrderAndCountFailures)
{
    // The template files just have to exist. Their content is never parsed here, because the hooks
    // below stand in for the engines that would read it.
    const QString folder = testenv::NewFolder(QStringLiteral("tasks"));
    TCommandLineOptions options;
    options.ExportTemplate = WriteFile(folder, QStringLiteral("e.qet"), QStringLiteral("x"));
    options.HtmlTemplate = WriteFile(folder, QStringLiteral("h.het"), QStringLiteral("x"));
    options.SchemaDiffTemplate = WriteFile(folder, QStringLiteral("s.qdt"), QStringLiteral("x"));
    options.DataDiffTemplate = WriteFile(folder, QStringLiteral("d.ddt"), QStringLiteral("x"));
    options.TestDataTemplate = WriteFile(folder, QStringLiteral("t.tdt"), QStringLiteral("x"));
    options.OutputFile = folder + QStringLiteral("/out.log");
    QStringList order;
    TBatchHooks hooks;
    hooks.Export = [&](const QString &file, QString *) {
        order << QStringLiteral("export");
        // Message boxes are captured while a task runs, so that none can wait for an answer. The
        // check after the run makes sure that the capture has ended, even though one of the tasks
        // threw.
        EXPECT_TRUE(TMessageManager::GetInstance()->IsCapturing());
        return file == options.ExportTemplate;
    };
    hooks.HtmlExport = [&](const QString &, QString *error) {
        order << QStringLiteral("html");
        *error = QStringLiteral("no connection");
        return false;
    };
    // The return type has to be written out: the body only throws, so the compiler would deduce
    // void, which does not fit a hook that returns bool.
    hooks.SchemaDiff = [&](const QString &, QString *) -> bool {
        order << QStringLiteral("schema");
        throw std::runtime_error("wizard exploded");
    };
    hooks.DataDiff = [&](const QString &, QString *) {
        order << QStringLiteral("data");
        return true;
    };
    hooks.TestData = [&](const QString &, QString *) {
        order << QStringLiteral("test");
        return true;
    };
    const TBatchOutcome outcome = RunBatchTasks(options, hooks);
    // The exception of the third task did not keep the last two from running. The order is fixed
    // by RunBatchTasks.
    EXPECT_EQ(order, QStringList({"export", "html", "schema", "data", "test"}));
    EXPECT_FALSE(TMessageManager::GetInstance()->IsCapturing());
    EXPECT_FALSE(outcome.ScriptRan);
    // The html task returned false with a reason, and the schema task threw. Both ways count as
    // one failure each, and the exception's text serves as the reason.
    EXPECT_EQ(outcome.Failures, 2);
    ASSERT_EQ(outcome.FailureTexts.size(), 2);
    EXPECT_TRUE(outcome.FailureTexts[0].contains(QStringLiteral("no connection")));
    EXPECT_TRUE(outcome.FailureTexts[1].contains(QStringLiteral("wizard exploded")));
    const QString log = ReadFileText(options.OutputFile);
    EXPECT_TRUE(log.contains(QStringLiteral("wizard exploded")));
    EXPECT_EQ(BatchExitCode(outcome), 2);

    TBatchOutcome many;
    // The cap is also tested directly: 300 becomes 255, while a fresh outcome without failures
    // gives 0.
    many.Failures = 300;
    EXPECT_EQ(BatchExitCode(many), 255);
    EXPECT_EQ(BatchExitCode(TBatchOutcome()), 0);
}

TEST(BatchTasks, UsageIsShownInAnInformationBox)
{
    // The recorder must exist before the tasks run, or the box would not be caught. Empty hooks
    // are enough, as no template is set.
    BoxRecorder boxes;
    TCommandLineOptions options;
    options.ShowUsage = true;
    const TBatchOutcome outcome = RunBatchTasks(options, TBatchHooks());
    EXPECT_EQ(outcome.Failures, 0);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests()[0].kind, BoxKind::Information);
    EXPECT_EQ(boxes.Requests()[0].text, UsageText());
}

namespace {
// An HTML export template's bytes, laid out field by field: the record of
// 6312 bytes (texts UTF-8, zero-padded) and the statement.
QByteArray HtmlTemplateBytes(const QString &folder, const QString &dsn, const QString &user, const QString &header,
                             int rowsPerPage, const QString &sql)
{
    QByteArray record(6312, '\0');
    // The text replaces as many bytes as it brings, so the record keeps its length and later
    // fields stay in place. The text has to end before the next field: a folder at 3584, for
    // example, has 1568 bytes until the user at 5152.
    auto put = [&](int offset, const QString &text) {
        const QByteArray b = text.toUtf8();
        record.replace(offset, b.size(), b);
    };
    put(0, header);
    put(1536, QStringLiteral("<tr>::DATA</tr>"));
    put(2048, QStringLiteral("<tr>::DATA</tr>"));
    put(2560, QStringLiteral("<td>::DATA</td>"));
    put(3072, QStringLiteral("<td>::DATA</td>"));
    put(3584, folder);
    put(5152, user);
    put(5280, dsn);
    const QByteArray statement = sql.toUtf8();
    // Numbers are written lowest byte first, whatever the machine's own order. A value of 300
    // becomes 2c 01 00 00.
    auto putInt = [&](int offset, qint32 v) {
        for (int i = 0; i < 4; ++i)
            record[offset + i] = char((quint32(v) >> (8 * i)) & 0xFF);
    };
    putInt(6304, rowsPerPage);
    // The two numbers fill the last eight bytes, 6304 to 6311, and the statement follows at 6312.
    // Its length is counted in bytes after the conversion to UTF-8, not in characters.
    putInt(6308, qint32(statement.size()));
    return record + statement;
}
} // namespace

// tabrix -h publishes a template's pages; a failure is exit code 1 with its
// reason on standard error and in the output file.
TEST(Batch, HtmlTemplatesArePublishedOrTheirFailureTold)
{
    FreshSqliteDb db;
    ASSERT_EQ(db.Exec(QStringLiteral("create table t (id integer, v text)")), QString());
    ASSERT_EQ(db.Exec(QStringLiteral("insert into t values (1, '<b>bold</b>'), (2, 'two')")), QString());
    const QString folder = testenv::NewFolder(QStringLiteral("htmlbatch"));
    struct Case {
        const char *name;
        QString header;
        int rowsPerPage;
        QString sql;
        int exitCode;
        QString reason;
    } cases[] = {
        {"published", QString(), 1, QStringLiteral("select id, v from t order by id"), 0, QString()},
        {"failing statement", QString(), 1, QStringLiteral("select * from missing"), 1,
         QStringLiteral("The query could not be run")},
        {"missing header", folder + QStringLiteral("/none.inc"), 1, QStringLiteral("select 1"), 1,
         QStringLiteral("Could not find HTML header file")},
        {"rows per page 0", QString(), 0, QStringLiteral("select 1"), 1,
         QStringLiteral("The number of records per page must be above 0")},
    };
    // The pages folder is made anew for each case, so that an empty folder after a failure means
    // that this case wrote nothing. The output file is removed because the program would add to
    // it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = folder + QStringLiteral("/out.log");
        QFile::remove(out);
        const QString pages = testenv::NewFolder(QStringLiteral("htmlpages"));
        QFile f(folder + QStringLiteral("/t.het"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(HtmlTemplateBytes(pages, db.Dsn(), QStringLiteral("tester"), c.header, c.rowsPerPage, c.sql));
        // Without the close the record might still be in the buffer, and the program would find a
        // template that is too short.
        f.close();
        const ProgramRun run = RunTabrix({"-h" + f.fileName(), "-o" + out, "-a"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
        if (c.exitCode == 0) {
            // Two rows at one row per page make two pages; the last page has a name of its own
            // instead of a number. Files are listed by name, so the order is certain.
            EXPECT_EQ(QDir(pages).entryList(QDir::Files), QStringList({"p1.htm", "pLast.htm"}));
            // The value holds markup, which must appear in the page as text and not act as HTML.
            EXPECT_TRUE(ReadFileText(pages + QStringLiteral("/p1.htm")).contains(QStringLiteral("<td>&lt;b&gt;bold&lt;/b&gt;</td>")));
            EXPECT_TRUE(TabrixLines(run.errors).isEmpty()) << run.errors.toStdString();
            // The output file gets the summary line, as an export template's run writes one.
            const QString summary = ReadFileText(out);
            // The folder's path is escaped because a dot or a plus sign in it would otherwise act
            // as part of the pattern.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Successfully exported 2 in \\d+:\\d+\\.\\d+ minutes\\. "
                                                          "2 page\\(s\\) written to ")
                                           + QRegularExpression::escape(pages) + QStringLiteral("/\r\n$"))
                            .match(summary)
                            .hasMatch())
                << summary.toStdString();
        } else {
            // The same line, with the template's path and the reason, is expected in both places,
            // so it is built once.
            const QString line = QStringLiteral("HTML export with the template ") + f.fileName()
                                 + QStringLiteral(" failed: ") + c.reason;
            EXPECT_TRUE(run.errors.contains(line)) << run.errors.toStdString();
            EXPECT_TRUE(ReadFileText(out).contains(line)) << ReadFileText(out).toStdString();
            EXPECT_TRUE(QDir(pages).entryList(QDir::Files).isEmpty());
        }
    }
    // A file that is not a template.
    const QString cut = WriteFile(folder, QStringLiteral("cut.het"), QStringLiteral("short"));
    const ProgramRun run = RunTabrix({"-h" + cut, "-a"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Unexpected number of bytes read from the file"))) << run.errors.toStdString();
}

namespace {
// A data-diff template of one pair, t on A against t on B, written as XML.
QString DataDiffTemplate(const QString &folder, const QString &dsnA, const QString &dsnB, const QString &table,
                         const QString &report)
{
    // The file name is made of the second data source and the table, so templates for different
    // pairs can lie side by side in one folder. The stored password is fixed, and the tests look
    // for it in the program's messages.
    return WriteFile(folder, dsnB + table + QStringLiteral(".ddt"),
                     QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TabrixDataDiff><dsnA>%1</dsnA>"
                                    "<pwdA>Secret-42</pwdA><dsnB>%2</dsnB><nickNameA>A</nickNameA><nickNameB>B"
                                    "</nickNameB><outputFileName><![CDATA[%3]]></outputFileName>"
                                    "<generateReportInMultipleFiles>false</generateReportInMultipleFiles>"
                                    "<selectedTables><selectedTable><selected>true</selected><fullTableName>%4"
                                    "</fullTableName><fields><field><isPk>true</isPk><isSelected>true</isSelected>"
                                    "<fieldName>id</fieldName></field><field><isPk>false</isPk><isSelected>true"
                                    "</isSelected><fieldName>v</fieldName></field></fields></selectedTable>"
                                    "</selectedTables></TabrixDataDiff>\r\n")
                         .arg(dsnA, dsnB, report, table));
}
} // namespace

// "-l" with "-a": the report is written without a window; a missing file,
// a source that cannot be reached and a pair that cannot be compared each
// end the run with a non-zero exit code and the reason on standard error
// and in the output file.
TEST(Batch, DataDiffTemplateRunsHeadlessWithATruthfulExitCode)
{
    FreshSqliteDb a, b;
    for (const FreshSqliteDb *db : {&a, &b})
        ASSERT_EQ(db->Exec(QStringLiteral("create table t (id integer primary key, v varchar(10))")), QString());
    // The row with id 2 is missing in the second database, and this one difference is the count
    // the report must show below.
    ASSERT_EQ(a.Exec(QStringLiteral("insert into t values (1, 'x'), (2, 'y')")), QString());
    ASSERT_EQ(b.Exec(QStringLiteral("insert into t values (1, 'x')")), QString());
    const QString folder = testenv::NewFolder(QStringLiteral("ddiff"));
    const QString report = folder + QStringLiteral("/r.htm");

    // The last argument takes away the display as well, so a report that needed a window could not
    // be written.
    ProgramRun run = RunTabrix({"-l" + DataDiffTemplate(folder, a.Dsn(), b.Dsn(), "t", report), "-a"}, {}, true);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString page = ReadFileText(report);
    EXPECT_TRUE(page.contains(QStringLiteral("Number of records not found at all: </td><td>1"))) << page.toStdString();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/DBDiff.css")));

    // The templates are written while this table is built, before the first run of the loop. The
    // table gone was created in neither database, so the comparison itself has to fail there,
    // after both connections succeeded.
    struct Case {
        const char *name;
        QString templateFile;
        QString reason;
    } cases[] = {
        {"missing template", folder + QStringLiteral("/none.ddt"), QStringLiteral("DBDiff template file not found")},
        {"unreachable source", DataDiffTemplate(folder, a.Dsn(), "nowhere_dsn", "t", report),
         QStringLiteral("Connection to nowhere_dsn failed.")},
        {"table missing on one side", DataDiffTemplate(folder, a.Dsn(), b.Dsn(), "gone", report),
         QStringLiteral("Error occurred while comparing data for gone")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = folder + QStringLiteral("/out.log");
        QFile::remove(out);
        run = RunTabrix({"-l" + c.templateFile, "-o" + out, "-a"}, {}, true);
        // The exact number is left open here; what matters is that the run does not report
        // success.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(c.reason)) << run.errors.toStdString();
        EXPECT_TRUE(ReadFileText(out).contains(c.reason)) << ReadFileText(out).toStdString();
        // The template holds this password, and a message about a failed connection must not quote
        // it.
        EXPECT_FALSE(run.errors.contains(QStringLiteral("Secret-42")));
    }
}

namespace {
QString SchemaDiffTemplate(const QString &folder, const QString &dsnA, const QString &dsnB, const QString &report)
{
    // Only the second data source goes into the name, so a second template for the same source in
    // the same folder replaces the first. A run must therefore be over before such a template is
    // written.
    return WriteFile(folder, dsnB + QStringLiteral(".qdt"),
                     QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TabrixSchemaDiff><dsnA>%1</dsnA>"
                                    "<pwdA>Secret-42</pwdA><dsnB>%2</dsnB><nickNameA>A</nickNameA><nickNameB>B"
                                    "</nickNameB><outputFileName>%3</outputFileName><bothDb>true</bothDb>"
                                    "<generateReportInMultipleFiles>false</generateReportInMultipleFiles>"
                                    "<primaryObjects><primaryObject><isSelected>true</isSelected><objName>Tables"
                                    "</objName><detailedOptions><detailedOption><isSelected>true</isSelected>"
                                    "<optionName>Field names</optionName></detailedOption></detailedOptions>"
                                    "</primaryObject></primaryObjects></TabrixSchemaDiff>\r\n")
                         .arg(dsnA, dsnB, report));
}
} // namespace

// "-k" with "-a": the schema report is written both ways without a window;
// a missing file, a source that cannot be reached and a report that cannot
// be saved end the run with a non-zero exit code and the reason.
TEST(Batch, SchemaDiffTemplateRunsHeadlessWithATruthfulExitCode)
{
    FreshSqliteDb a, b;
    // Each database has one table the other lacks, so each side's report has something to tell.
    ASSERT_EQ(a.Exec(QStringLiteral("create table t (id integer primary key, v varchar(10))")), QString());
    ASSERT_EQ(b.Exec(QStringLiteral("create table u (id integer)")), QString());
    const QString folder = testenv::NewFolder(QStringLiteral("sdiff"));
    const QString report = folder + QStringLiteral("/s.htm");

    ProgramRun run = RunTabrix({"-k" + SchemaDiffTemplate(folder, a.Dsn(), b.Dsn(), report), "-a"}, {}, true);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The program puts the nicknames A and B before the report's file name, giving As.htm and
    // Bs.htm. The file with the plain name holds the frame set.
    EXPECT_TRUE(ReadFileText(folder + QStringLiteral("/As.htm")).contains(QStringLiteral("This table does not exist in B.")));
    EXPECT_TRUE(ReadFileText(folder + QStringLiteral("/Bs.htm")).contains(QStringLiteral("This table does not exist in A.")));
    EXPECT_TRUE(ReadFileText(report).contains(QStringLiteral("<frameset")));

    // The third template uses the same second data source as the successful run and so overwrites
    // its file, which is no longer needed by then. Its databases can be reached; just the folder
    // for the report is missing.
    struct Case {
        const char *name;
        QString templateFile;
        QString reason;
    } cases[] = {
        {"missing template", folder + QStringLiteral("/none.qdt"), QStringLiteral("DBDiff template file not found")},
        {"unreachable source", SchemaDiffTemplate(folder, a.Dsn(), "nowhere_dsn", report),
         QStringLiteral("Connection to nowhere_dsn failed.")},
        {"report folder missing", SchemaDiffTemplate(folder, a.Dsn(), b.Dsn(), folder + QStringLiteral("/no/s.htm")),
         QStringLiteral("could not be saved")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = folder + QStringLiteral("/out.log");
        QFile::remove(out);
        run = RunTabrix({"-k" + c.templateFile, "-o" + out, "-a"}, {}, true);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(c.reason)) << run.errors.toStdString();
        EXPECT_TRUE(ReadFileText(out).contains(c.reason)) << ReadFileText(out).toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("Secret-42")));
    }
}

// A template of the other kind, or of no kind, is refused by either switch:
// one line on standard error, exit code 1, and every report the template
// names keeps its bytes (the other engine would write an empty report of
// its own kind over it).
TEST(Batch, TemplateOfTheWrongKindIsRefusedAndTouchesNoReport)
{
    // Files are compared as raw bytes, so that a changed line end would show too. The substitute
    // text tells a deleted file from one that was emptied.
    auto ReadFileBytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    // Both databases can be reached, so a refusal cannot be put down to a failed connection.
    FreshSqliteDb a, b;
    const QString folder = testenv::NewFolder(QStringLiteral("wrongkind"));
    const QString dataReport = folder + QStringLiteral("/d.htm");
    const QString schemaReport = folder + QStringLiteral("/s.htm");
    const QByteArray oldPage("<html>the last good report</html>");
    // The list includes the two files with the nicknames in front, since a schema-diff run writes
    // those beside the main report.
    const QStringList reports = {dataReport, schemaReport, folder + QStringLiteral("/As.htm"),
                                 folder + QStringLiteral("/Bs.htm")};
    for (const QString &r : reports)
        WriteFile(folder, QFileInfo(r).fileName(), QString::fromLatin1(oldPage));
    const QString dataTemplate = DataDiffTemplate(folder, a.Dsn(), b.Dsn(), "t", dataReport);
    const QString schemaTemplate = SchemaDiffTemplate(folder, a.Dsn(), b.Dsn(), schemaReport);
    const QString otherXml = WriteFile(folder, QStringLiteral("other.ddt"),
                                       QStringLiteral("<?xml version=\"1.0\"?><TabrixExport><dsnA>%1</dsnA>"
                                                      "<outputFileName>%2</outputFileName></TabrixExport>")
                                           .arg(a.Dsn(), dataReport));
    const QString text = WriteFile(folder, QStringLiteral("notes.qdt"), QStringLiteral("just some notes"));
    // Both switches get the other kind's template and the same foreign XML file. When the kind is
    // known the message names it; for foreign XML it does not, and text that is no XML has a
    // message of its own.
    struct Case {
        const char *sw;
        QString templateFile;
        QString line;
    } cases[] = {
        {"-l", schemaTemplate, schemaTemplate + QStringLiteral(" is not a data-diff template (it is a schema-diff template)")},
        {"-k", dataTemplate, dataTemplate + QStringLiteral(" is not a schema-diff template (it is a data-diff template)")},
        {"-l", otherXml, otherXml + QStringLiteral(" is not a data-diff template")},
        {"-k", otherXml, otherXml + QStringLiteral(" is not a schema-diff template")},
        {"-k", text, QStringLiteral("The input template file (") + text + QStringLiteral(") does not seem to be in the expected format")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sw) + " " + c.templateFile.toStdString());
        // The template is read before the run and compared afterwards, as the program must not
        // write to it either.
        const QByteArray templateBytes = ReadFileBytes(c.templateFile);
        const ProgramRun run = RunTabrix({QString::fromLatin1(c.sw) + c.templateFile, "-a"}, {}, true);
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_EQ(TabrixLines(run.errors).size(), 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.line)) << run.errors.toStdString();
        // The reports are checked after each case, not once at the end, so a failure points to the
        // switch and template that caused it.
        for (const QString &r : reports)
            EXPECT_EQ(ReadFileBytes(r), oldPage) << r.toStdString();
        EXPECT_EQ(ReadFileBytes(c.templateFile), templateBytes);
    }
}
