// Task scripts run by the real program started with "-a <file>.qxf": the
// exit code counts what failed, the output files hold the results.
#include "app/datafolder.h"
#include "app/scramble.h"
#include "app/settingsstore.h"
#include "automation/schedtask.h"
#include "automation/scheduleroperations.h"
#include "automation/wintaskscheduler.h"
#include "dbaccess/dbtestsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {
struct TaskRun {
    int exitCode = -1;
    QString errors;
};

QString WriteText(const QString &path, const QString &text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
}

QString ReadText(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

TaskRun RunTask(const QStringList &args, const QString &dataHome = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!dataHome.isEmpty())
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TABRIX_TEST_BINARY_DIR) + QStringLiteral("/bin/tabrix"), args);
    TaskRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        run.errors = QStringLiteral("timed out");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

const QString kPassword = QStringLiteral("Pw-5ecret-71");
} // namespace

class TaskScriptDb : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        m_folder = testenv::NewFolder(QStringLiteral("task"));
    }
    QString Path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }
    QString Login() const
    {
        return QStringLiteral("qzsFunc_AutoLoginEnc(\"%1\", \"%2\", \"%3\")\r\n")
            .arg(Dsn(), User(), ScrambleText(kPassword));
    }
    QString Script(const QString &name, const QString &text) const { return WriteText(Path(name), text); }
    TaskRun Task(const QString &text, const QStringList &extra = {}, const QString &dataHome = QString()) const
    {
        return RunTask(QStringList{QStringLiteral("-a")} + extra + QStringList{WriteText(Path("t.qxf"), text)},
                       dataHome);
    }
    bool TableExists(const QString &name) const
    {
        const QString sql = IsPostgres()
                                ? QStringLiteral("select count(*) from information_schema.tables where table_name = '%1'")
                                : QStringLiteral("select count(*) from sqlite_master where name = '%1'");
        return Scalar(sql.arg(name)) == QLatin1String("1");
    }

private:
    QString m_folder;
};

TEST_P(TaskScriptDb, RunScriptWritesResultsAndExitsWithZero)
{
    const QString sql = Script("three.sql", "create table k1(id integer, name varchar(10))\r\nGO\r\n"
                                            "insert into k1 values (1, 'one')\r\nGO\r\n"
                                            "select id, name from k1\r\nGO\r\n");
    const QString data = testenv::NewFolder(QStringLiteral("data"));
    // No task name: the debug log tells how many lines the script has, not what they hold.
    const TaskRun run = Task(Login()
                                 + QStringLiteral("qzsFunc_RunScript(\"%1\", \"%2\")\r\n").arg(sql, Path("out.txt")),
                             {QStringLiteral("-G")}, data);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString out = ReadText(Path("out.txt"));
    const QStringList lines = out.split(QStringLiteral("\r\n"));
    const int header = int(lines.indexOf(QRegularExpression(QStringLiteral("^id +name +$"))));
    ASSERT_GE(header, 0) << out.toStdString();
    EXPECT_TRUE(lines[header + 1].startsWith(QStringLiteral("---")));
    EXPECT_TRUE(lines[header + 2].startsWith(QStringLiteral("1 ")));
    EXPECT_TRUE(out.contains(QStringLiteral("1 Row(s) affected "))) << out.toStdString();
    // The debug log of the run holds neither the password nor its scrambled form.
    const QString debug = ReadText(data + QStringLiteral("/tabrix/debug.log"));
    EXPECT_TRUE(debug.contains(QStringLiteral("About to run:"))) << debug.toStdString();
    EXPECT_TRUE(debug.contains(QStringLiteral("Could not find task name in the script. Lines are: 2")))
        << debug.toStdString();
    EXPECT_FALSE(debug.contains(kPassword));
    EXPECT_FALSE(debug.contains(ScrambleText(kPassword).mid(8, 6)));
}

TEST_P(TaskScriptDb, FailuresCountInTheExitCode)
{
    const QString bad = Script("bad.sql", "create table k2(id integer)\r\nGO\r\nselect * from missing_k\r\nGO\r\n"
                                          "insert into k2 values (7)\r\nGO\r\n");
    TaskRun run = Task(Login() + QStringLiteral("qzsFunc_RunScript(\"%1\", \"\")").arg(bad));
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("[ERROR] Unable to run SQL query: "))) << run.errors.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from k2")), QStringLiteral("1"));

    // Before the login there is no connection: the output file says so, the run fails.
    run = Task(QStringLiteral("qzsFunc_RunScript(\"%1\", \"%2\")\r\n").arg(bad, Path("early.txt")) + Login());
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_EQ(ReadText(Path("early.txt")), QStringLiteral("No connection exist for the database. Cannot run query\r\n"));

    // A wrong argument count and an unknown task: two counted errors.
    run = Task(QStringLiteral("qzsFunc_SwitchDatabase(\"a\", \"b\")\r\nqzsFunc_Nothing()\r\n"));
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(
        QStringLiteral("Invalid parameter count for qzsFunc_SwitchDatabase. Exactly 1 parameters were expected.")));
}

TEST_P(TaskScriptDb, TerminateEndsTheRunAndParseFailureRunsNothing)
{
    const QString first = Script("first.sql", "create table k3(id integer)\r\n");
    const QString second = Script("second.sql", "create table k4(id integer)\r\n");
    TaskRun run = Task(Login() + QStringLiteral("qzsFunc_RunScript(\"%1\", \"\")\r\nqzsFunc_AutoTerminate()\r\n"
                                                "qzsFunc_RunScript(\"%2\", \"\")\r\n")
                                     .arg(first, second));
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from k3")), QStringLiteral("0"));
    EXPECT_FALSE(TableExists(QStringLiteral("k4")));

    run = Task(Login() + QStringLiteral("qzsFunc_RunScript(\"%1\", \"\")\r\nqzsFunc_RunScript(\"%2\"").arg(second, first));
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("Missing closing parenthesis"))) << run.errors.toStdString();
    EXPECT_FALSE(TableExists(QStringLiteral("k4")));

    run = RunTask({QStringLiteral("-a"), Path("none.qxf")});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
}

// A task script with a work item: the run records its time and exit code in
// the item, which the scheduler window shows as last run and result.
TEST_P(TaskScriptDb, ScheduledTaskRecordsItsRun)
{
    // This process sees the program's data folder and a crontab command that
    // keeps nothing (the machine's crontab is never touched).
    SetProgramPathOverride(QStringLiteral(TABRIX_TEST_BINARY_DIR) + QStringLiteral("/bin/tabrix"));
    OpenSettingsStoreAt(Path("Tabrix.conf"), QString());
    WriteSetting(QStringLiteral("CrontabCommand"), QStringLiteral("sh -c \"cat >/dev/null\" crontab"));
    const QString scripts = testenv::NewFolder(QStringLiteral("scripts")) + QLatin1Char('/');

    TSchedTask task;
    task.TaskName = IsPostgres() ? QStringLiteral("Load #pg") : QStringLiteral("Load #lite");
    task.DSN = Dsn();
    task.UserID = User();
    task.Password = kPassword;
    task.InputFile = Script("k5.sql", "create table k5(id integer)\r\nGO\r\ninsert into k5 values (5)\r\nGO\r\n"
                                      "select id from k5\r\nGO\r\n");
    task.OutputFile = Path("k5.txt");
    task.AutoTerminate = true;
    QString error;
    ASSERT_TRUE(TSchedTask::SaveScriptFile(scripts + task.GetScriptFileName(), task.WriteScript(&error), &error))
        << error.toStdString();

    TWinTaskScheduler scheduler;
    scheduler.DeleteWorkItem(task.TaskName);
    ASSERT_TRUE(scheduler.CreateWorkItem(task.TaskName)) << scheduler.GetMessage().toStdString();
    TTaskParams params;
    params.application = task.GetScriptFileName();
    params.parameters = task.GetSafeName();
    params.workingDirectory = scripts;
    params.comment = QStringLiteral("Scheduled task for ") + task.TaskName;
    ASSERT_TRUE(scheduler.SetWorkItemInfo(task.TaskName, params)) << scheduler.GetMessage().toStdString();

    TaskRun run = RunTask({QStringLiteral("-a"), scripts + task.GetScriptFileName()});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(ReadText(task.OutputFile).contains(QStringLiteral("1 Row(s) affected")));
    QString stored;
    ASSERT_TRUE(scheduler.ReadWorkItem(task.TaskName, &params, &stored));
    EXPECT_EQ(params.exitCode, 0u);
    EXPECT_TRUE(params.mostRecentRunTime.isValid());
    EXPECT_LE(params.mostRecentRunTime.secsTo(QDateTime::currentDateTime()), 120);

    // A failing statement: exit code 1, recorded.
    Script("k5.sql", "select * from missing_k5\r\nGO\r\n");
    run = RunTask({QStringLiteral("-a"), scripts + task.GetScriptFileName()});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    ASSERT_TRUE(scheduler.ReadWorkItem(task.TaskName, &params, &stored));
    EXPECT_EQ(params.exitCode, 1u);

    EXPECT_TRUE(scheduler.DeleteWorkItem(task.TaskName)) << scheduler.GetMessage().toStdString();
    CloseSettingsStore();
    SetProgramPathOverride(QString());
}

// The real scheduler: busybox crond on a private spool directory (the
// crontab command writes there, never the machine's crontab) runs an
// every-minute task; the run records its result in the work item and its
// messages in the task's log.
TEST_P(TaskScriptDb, CronDaemonRunsAnEveryMinuteTask)
{
    if (IsPostgres())
        GTEST_SKIP() << "one data source shows the cron daemon's runs";
    const QString busybox = QStandardPaths::findExecutable(QStringLiteral("busybox"));
    if (busybox.isEmpty())
        GTEST_SKIP() << "no cron daemon: busybox (Debian package busybox-static) is not installed";
    if (::geteuid() != 0)
        GTEST_SKIP() << "busybox crond runs the crontabs of a private spool directory only as root";

    const QString spool = testenv::NewFolder(QStringLiteral("spool"));
    SetProgramPathOverride(QStringLiteral(TABRIX_TEST_BINARY_DIR) + QStringLiteral("/bin/tabrix"));
    OpenSettingsStoreAt(Path("Tabrix.conf"), QString());
    WriteSetting(QStringLiteral("CrontabCommand"), busybox + QStringLiteral(" crontab -c ") + spool); // no blanks in either
    const QString scripts = testenv::NewFolder(QStringLiteral("scripts")) + QLatin1Char('/');

    TSchedTask task;
    task.TaskName = QStringLiteral("Every minute");
    task.DSN = Dsn();
    task.UserID = User();
    task.Password = kPassword;
    task.InputFile = Script("k6.sql", "create table k6(id integer)\r\nGO\r\ninsert into k6 values (6)\r\nGO\r\n"
                                      "select id from k6\r\nGO\r\n");
    task.OutputFile = Path("k6.txt");
    task.AutoTerminate = true;
    QString error;
    ASSERT_TRUE(SaveTaskScript(task, scripts, &error)) << error.toStdString();
    ASSERT_TRUE(CreateSchedule(task, scripts, &error)) << error.toStdString();
    TWinTaskScheduler scheduler;
    ASSERT_TRUE(scheduler.SetSchedule(task.TaskName, {QStringLiteral("* * * * *")}, true, 0xFFFFFFFF))
        << scheduler.GetMessage().toStdString();

    // The daemon, started once the crontab holds the line: it reads the line
    // at start, so the first run comes at the next minute's turn. It lives as
    // long as the test, whatever fails.
    struct Daemon {
        QProcess process;
        ~Daemon()
        {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    } crond;
    crond.process.start(busybox, {QStringLiteral("crond"), QStringLiteral("-f"), QStringLiteral("-c"), spool,
                                  QStringLiteral("-L"), Path("crond.log")});
    ASSERT_TRUE(crond.process.waitForStarted(10000)) << crond.process.errorString().toStdString();

    // Waits for a run recorded after `after` (a run starts at a minute's
    // turn; the daemon reads a changed crontab within a minute).
    auto waitForRun = [&](const QDateTime &after, TTaskParams *params) {
        QString stored;
        for (int i = 0; i < 260; ++i) {
            if (scheduler.ReadWorkItem(task.TaskName, params, &stored) && params->mostRecentRunTime.isValid()
                && (!after.isValid() || params->mostRecentRunTime > after))
                return true;
            QThread::msleep(500);
        }
        return false;
    };
    TTaskParams params;
    ASSERT_TRUE(waitForRun(QDateTime(), &params)) << "no run within 130 s; daemon log: "
                                                  << ReadText(Path("crond.log")).toStdString();
    EXPECT_EQ(params.exitCode, 0u);
    EXPECT_TRUE(ReadText(task.OutputFile).contains(QStringLiteral("1 Row(s) affected")));
    // The run records its result just before it lets go of the item's lock.
    TTaskParams shown;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(scheduler.GetWorkItemInfo(task.TaskName + QStringLiteral(".job"), &shown));
        if (shown.status != kTaskRunning)
            break;
        QThread::msleep(200);
    }
    EXPECT_TRUE(ScheduleDetailsText(task.TaskName, shown).contains(QStringLiteral("Last ran at    : ")));
    EXPECT_EQ(scheduler.GetStatusText(shown.status), QStringLiteral("Ready"));

    // A failing statement: exit code 1, and the message in the task's log.
    // The task's own crontab line runs it, as the daemon would at the next
    // minute's turn (waiting for that turn proves nothing more).
    Script("k6.sql", "select * from missing_k6\r\nGO\r\n");
    const QDateTime first = params.mostRecentRunTime;
    QProcess list;
    list.start(busybox, {QStringLiteral("crontab"), QStringLiteral("-c"), spool, QStringLiteral("-l")});
    ASSERT_TRUE(list.waitForFinished(10000));
    QString command;
    for (const QString &line : QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() > 5 && !line.trimmed().startsWith(QLatin1Char('#')))
            command = line.trimmed().section(QLatin1Char(' '), 5, -1, QString::SectionSkipEmpty);
    }
    ASSERT_FALSE(command.isEmpty()) << "no crontab line";
    QProcess line;
    line.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(line.waitForFinished(120000));
    ASSERT_TRUE(waitForRun(first, &params)) << "the crontab line recorded no run";
    EXPECT_EQ(params.exitCode, 1u);
    const QString log = ReadText(GetDataFolder() + QStringLiteral("logs/task-") + task.GetSafeName() + QStringLiteral(".log"));
    EXPECT_TRUE(log.contains(QStringLiteral("missing_k6"))) << log.toStdString();

    EXPECT_TRUE(scheduler.DeleteWorkItem(task.TaskName)) << scheduler.GetMessage().toStdString();
    CloseSettingsStore();
    SetProgramPathOverride(QString());
}

INSTANTIATE_TEST_SUITE_P(Drivers, TaskScriptDb, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres), DriverName);
