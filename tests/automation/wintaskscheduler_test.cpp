// Work items on a private crontab, reached through a crontab command of the
// test's own; and the cron expressions that give the next run.
#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "automation/cronexpression.h"
#include "automation/scheduletrigger.h"
#include "automation/scheduleroperations.h"
#include "automation/schedtask.h"
#include "automation/taskmanager.h"
#include "automation/wintaskscheduler.h"
#include "fakecrontab.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>

namespace {

// Work items on a private crontab (FakeCrontab).
class CrontabTest : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        // The crontab command is looked up in the settings, so the base has to set up the settings
        // file first.
        fake = std::make_unique<FakeCrontab>();
        dir = fake->Dir();
        crontab = fake->File();
        // The slash at the end matters: file names are appended to this path directly.
        scripts = testenv::NewFolder(QStringLiteral("scripts")) + QLatin1Char('/');
        // Items left by an earlier test would make CreateWorkItem refuse the same name and would
        // show up in EnumWorkItems.
        for (const QString &f : QDir(TWinTaskScheduler::JobsFolder()).entryList({QStringLiteral("*.job")}, QDir::Files))
            QFile::remove(TWinTaskScheduler::JobsFolder() + f);
    }

    // Make stores these values in the item, and the first test builds its expected crontab line
    // from them, so both sides must use this one function. File and parameter use the safe name,
    // while the comment keeps the name as typed.
    TTaskParams Params(const QString &name, const QString &folder) const
    {
        TTaskParams p;
        p.application = TWinTaskScheduler::SafeName(name) + QStringLiteral(".qxf");
        p.parameters = TWinTaskScheduler::SafeName(name);
        p.workingDirectory = folder;
        p.comment = QStringLiteral("Scheduled task for ") + name;
        return p;
    }

    // Creates the item and sets what it runs.
    void Make(TWinTaskScheduler &s, const QString &name, const QString &folder)
    {
        ASSERT_TRUE(s.CreateWorkItem(name)) << s.GetMessage().toStdString();
        ASSERT_TRUE(s.SetWorkItemInfo(name, Params(name, folder))) << s.GetMessage().toStdString();
    }

    std::unique_ptr<FakeCrontab> fake;
    QString dir, crontab, scripts;
};
} // namespace

TEST_F(CrontabTest, ItemsComeAndGoAndForeignLinesStayByteForByte)
{
    WriteBytes(crontab, kForeign);
    TWinTaskScheduler s;
    s.Initialize();
    Make(s, QStringLiteral("Nightly"), scripts);
    EXPECT_EQ(ReadBytes(crontab).toStdString(), kForeign.toStdString()) << "an item without triggers has no line";
    // Names are unique: a second create fails and leaves the first item as it is.
    EXPECT_FALSE(s.CreateWorkItem(QStringLiteral("Nightly")));
    EXPECT_NE(s.GetMessage().indexOf(QLatin1String("exists already")), -1);

    TTaskParams info;
    // Lookups take the item name with .job at its end; creating, scheduling and deleting take the
    // bare task name.
    ASSERT_TRUE(s.GetWorkItemInfo(QStringLiteral("Nightly.job"), &info));
    EXPECT_EQ(s.GetStatusText(info.status), QStringLiteral("Not Scheduled"));
    EXPECT_EQ(info.comment, QStringLiteral("Scheduled task for Nightly"));
    // 0xFFFFFFFF stands for no time limit; with it the crontab line carries no timeout, as checked
    // further down.
    EXPECT_EQ(info.maxRunTime, 0xFFFFFFFFu);
    // An invalid date means the item has not run yet.
    EXPECT_FALSE(info.mostRecentRunTime.isValid());
    EXPECT_FALSE(info.creator.isEmpty());

    ASSERT_TRUE(s.SetSchedule(QStringLiteral("Nightly"), {QStringLiteral("0 2 * * *")}, true, 60000))
        << s.GetMessage().toStdString();
    QString error;
    TTaskParams params = Params(QStringLiteral("Nightly"), scripts);
    // The limit is kept in milliseconds but passed to timeout in seconds: 60000 becomes "timeout
    // 60". It must be set here as well, or the expected line would differ from the written one.
    params.maxRunTime = 60000;
    const QString line = TWinTaskScheduler::CrontabLine(QStringLiteral("0 2 * * *"), QStringLiteral("Nightly"), params, &error);
    // Compares the whole file: the foreign bytes unchanged, then the new line with its line end.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(crontab)), QString::fromUtf8(kForeign) + line + QLatin1Char('\n'));
    // The line first changes into the working folder, then starts the program with -a and the
    // script path, and appends all output to the task's log. The comment at its end carries the
    // task name, which marks the line as belonging to this task.
    EXPECT_TRUE(line.startsWith(QStringLiteral("0 2 * * * cd '") + scripts + QStringLiteral("' && HOME=")));
    EXPECT_NE(line.indexOf(QStringLiteral("exec timeout 60 '")), -1);
    EXPECT_NE(line.indexOf(QStringLiteral(" -a '") + scripts + QStringLiteral("Nightly.qxf' >>'")), -1);
    EXPECT_TRUE(line.contains(QStringLiteral("logs/task-Nightly.log' 2>&1 # tabrix-task:Nightly:")));

    ASSERT_TRUE(s.GetWorkItemInfo(QStringLiteral("Nightly.job"), &info));
    EXPECT_EQ(s.GetStatusText(info.status), QStringLiteral("Ready"));
    // Only the time is compared, since the date is today or tomorrow depending on when the test
    // runs.
    EXPECT_EQ(info.nextRunTime.time(), QTime(2, 0));
    // Item names are case-sensitive.
    EXPECT_FALSE(s.GetWorkItemInfo(QStringLiteral("nightly.job"), &info));
    EXPECT_TRUE(s.WorkItemExists(QStringLiteral("Nightly.job")));
    EXPECT_FALSE(s.WorkItemExists(QStringLiteral("nightly.job")));

    // A second task; editing one leaves the other's line where it was.
    Make(s, QStringLiteral("Weekly report"), scripts);
    ASSERT_TRUE(s.SetSchedule(QStringLiteral("Weekly report"), {QStringLiteral("0 6 * * 1"), QStringLiteral("*/30 * * * *")}, true, 0xFFFFFFFF));
    // Nightly's line stood at index 3. Setting its schedule again removes that line and appends
    // the new one, so the two lines of the weekly report move up to 3 and 4 and Nightly comes to
    // 5.
    ASSERT_TRUE(s.SetSchedule(QStringLiteral("Nightly"), {QStringLiteral("15 3 * * *")}, true, 0xFFFFFFFF));
    QStringList lines = QString::fromUtf8(ReadBytes(crontab)).split(QLatin1Char('\n'));
    // Three foreign lines, three of ours, and the empty piece behind the last line end.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[3].startsWith(QLatin1String("0 6 * * 1 ")));
    EXPECT_TRUE(lines[4].startsWith(QLatin1String("*/30 * * * * ")));
    EXPECT_TRUE(lines[5].startsWith(QLatin1String("15 3 * * * ")));
    // The new schedule came without a time limit, so the timeout of the old line is gone too.
    EXPECT_FALSE(lines[5].contains(QLatin1String("timeout")));
    QStringList names;
    s.EnumWorkItems(&names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Nightly.job"), QStringLiteral("Weekly report.job")}));

    // Disabled: no line, not scheduled.
    ASSERT_TRUE(s.SetSchedule(QStringLiteral("Nightly"), {QStringLiteral("15 3 * * *")}, false, 0xFFFFFFFF));
    // The item itself outlives being disabled; only its crontab line goes.
    ASSERT_TRUE(s.GetWorkItemInfo(QStringLiteral("Nightly.job"), &info));
    EXPECT_EQ(s.GetStatusText(info.status), QStringLiteral("Not Scheduled"));
    EXPECT_FALSE(QString::fromUtf8(ReadBytes(crontab)).contains(QLatin1String("tabrix-task:Nightly:")));

    // A line in the crontab that is not ours any more: Unknown.
    ASSERT_TRUE(s.SetSchedule(QStringLiteral("Nightly"), {QStringLiteral("15 3 * * *")}, true, 0xFFFFFFFF));
    // Changes the minute from 15 to 16 behind the scheduler's back, so the line no longer agrees
    // with the stored trigger.
    WriteBytes(crontab, ReadBytes(crontab).replace("15 3 * * *", "16 3 * * *"));
    ASSERT_TRUE(s.GetWorkItemInfo(QStringLiteral("Nightly.job"), &info));
    EXPECT_EQ(s.GetStatusText(info.status), QStringLiteral("Unknown"));

    {
        // A run holds the item's lock.
        QLockFile running(TWinTaskScheduler::LockFileName(QStringLiteral("Nightly")));
        // The crontab line is still the altered one here, so Running takes precedence over
        // Unknown. The lock is released at the end of the block.
        ASSERT_TRUE(running.tryLock(0));
        ASSERT_TRUE(s.GetWorkItemInfo(QStringLiteral("Nightly.job"), &info));
        EXPECT_EQ(s.GetStatusText(info.status), QStringLiteral("Running"));
    }

    // Stores the start time and exit code of a run, which later lookups return.
    ASSERT_TRUE(s.RecordRun(QStringLiteral("Nightly"), QDateTime(QDate(2026, 12, 1), QTime(3, 15)), 1));
    ASSERT_TRUE(s.GetWorkItemInfo(QStringLiteral("Nightly.job"), &info));
    EXPECT_EQ(info.exitCode, 1u);
    EXPECT_EQ(info.mostRecentRunTime, QDateTime(QDate(2026, 12, 1), QTime(3, 15)));

    // Nightly's line still reads 16 instead of 15, yet it is removed, so a line is not found by
    // its time fields.
    ASSERT_TRUE(s.DeleteWorkItem(QStringLiteral("Nightly"))) << s.GetMessage().toStdString();
    ASSERT_TRUE(s.DeleteWorkItem(QStringLiteral("Weekly report"))) << s.GetMessage().toStdString();
    EXPECT_EQ(ReadBytes(crontab).toStdString(), kForeign.toStdString());
    EXPECT_FALSE(s.WorkItemExists(QStringLiteral("Nightly.job")));
    EXPECT_FALSE(s.DeleteWorkItem(QStringLiteral("Nightly")));
    // In Qt's permission flags 0x0070 is the group and 0x0007 everyone else, so only the owner may
    // enter the folder.
    EXPECT_EQ(int(QFile::permissions(TWinTaskScheduler::JobsFolder()) & 0x0077), 0);
}

TEST_F(CrontabTest, RefusedPathsUnreadableCrontabAndMissingCommandWriteNothing)
{
    TWinTaskScheduler s;
    // No crontab yet: an empty one, written with our line only.
    const QString quoted = testenv::NewFolder(QStringLiteral("o'brien")) + QLatin1Char('/');
    Make(s, QStringLiteral("Quote"), quoted);
    ASSERT_TRUE(s.SetSchedule(QStringLiteral("Quote"), {QStringLiteral("0 1 * * *")}, true, 0xFFFFFFFF)) << s.GetMessage().toStdString();
    const QByteArray written = ReadBytes(crontab);
    // Inside single quotes the shell cannot escape an apostrophe, so the quote is closed, an
    // escaped one added and the quote opened again: o'brien becomes 'o'\''brien'.
    EXPECT_TRUE(written.contains("cd '" + quoted.toUtf8().replace("'", "'\\''") + "' && "));
    EXPECT_TRUE(written.endsWith("\n"));
    // An empty crontab gains just this one line, with no header or blank line.
    EXPECT_EQ(written.count('\n'), 1);

    // From here the file holds foreign lines only, and each case below must leave exactly these
    // bytes.
    WriteBytes(crontab, kForeign);
    // arrange sets up the obstacle, act must return false, and message is a part of the text
    // GetMessage() then gives.
    struct Case {
        const char *what;
        std::function<void()> arrange;
        std::function<bool()> act;
        const char *message;
    };
    // cron turns an unescaped % in a command into a line end, so such a path would cut the command
    // short.
    const QString percent = testenv::NewFolder(QStringLiteral("50%")) + QLatin1Char('/');
    // The cases share the scheduler and the files, so their order counts: the last one first
    // removes the .broken file that made the crontab unreadable in the case before it. Only then
    // does the missing command become the error that is reported.
    const Case cases[] = {
        {"a folder holding %", [] {},
         [&] {
             return s.SetWorkItemInfo(QStringLiteral("Quote"), Params(QStringLiteral("Quote"), percent))
                 && s.SetSchedule(QStringLiteral("Quote"), {QStringLiteral("0 1 * * *")}, true, 0xFFFFFFFF);
         },
         "cannot stand on a crontab line"},
        {"an invalid expression", [] {},
         [&] { return s.SetSchedule(QStringLiteral("Quote"), {QStringLiteral("0 25 * * *")}, true, 0xFFFFFFFF); },
         "Invalid hour field"},
        {"an unreadable crontab", [&] { WriteBytes(crontab + QStringLiteral(".broken"), ""); },
         [&] { return s.SetSchedule(QStringLiteral("Quote"), {QStringLiteral("0 4 * * *")}, true, 0xFFFFFFFF); },
         "The crontab cannot be read: cannot open the spool"},
        {"no crontab command", [&] { QFile::remove(crontab + QStringLiteral(".broken")); WriteSetting(QStringLiteral("CrontabCommand"), dir + QStringLiteral("/none")); },
         [&] { return s.DeleteWorkItem(QStringLiteral("Quote")); }, "cannot be started"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_FALSE(c.act());
        EXPECT_NE(s.GetMessage().indexOf(QLatin1String(c.message)), -1) << s.GetMessage().toStdString();
        EXPECT_EQ(ReadBytes(crontab).toStdString(), kForeign.toStdString());
    }
    // The refused schedule left the item as it was.
    TTaskParams info;
    ASSERT_TRUE(s.GetWorkItemInfo(QStringLiteral("Quote.job"), &info));
    // Neither 0 25 nor 0 4 was kept: a trigger is not stored when its crontab line could not be
    // written.
    EXPECT_EQ(info.triggers, QStringList{QStringLiteral("0 1 * * *")});
    // The failed delete left the item in place, so it can be tried again.
    EXPECT_TRUE(s.WorkItemExists(QStringLiteral("Quote.job")));
}

TEST(CronExpression, NextRunTable)
{
    // The table holds local times around a change of the clocks, so the zone is fixed.
    qputenv("TZ", "Europe/Berlin");
    // The C library takes over a changed TZ for local time only after this call.
    tzset();
    // next must lie strictly after `after`: 59 23 31 12 asked at that very minute gives the same
    // minute a year later.
    struct Case {
        const char *expression;
        QDateTime after;
        QDateTime next;
    };
    auto at = [](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); };
    // With both day of month and weekday given, either one is enough: 0 0 13 * 5 hits Friday the
    // 11th and then Sunday the 13th. Months without the day are passed over, so the 31st goes from
    // January to March. On 28 March 2027 the clocks jump from 2:00 to 3:00, so 2:30 does not exist
    // and the next run is on the 29th. Weekdays 0 and 7 both mean Sunday.
    const Case cases[] = {
        {"*/15 * * * *", at(2026, 12, 17, 10, 7), at(2026, 12, 17, 10, 15)},
        {"*/15 * * * *", at(2026, 12, 17, 10, 45), at(2026, 12, 17, 11, 0)},
        {"0 2 * * 1-5", at(2026, 12, 18, 3, 0), at(2026, 12, 21, 2, 0)},
        {"30 1 31 * *", at(2027, 1, 31, 2, 0), at(2027, 3, 31, 1, 30)},
        {"0 0 13 * 5", at(2026, 12, 10, 12, 0), at(2026, 12, 11, 0, 0)},
        {"0 0 13 * 5", at(2026, 12, 12, 0, 0), at(2026, 12, 13, 0, 0)},
        {"0 0 1 1 *", at(2026, 12, 31, 23, 59), at(2027, 1, 1, 0, 0)},
        {"59 23 31 12 *", at(2026, 12, 31, 23, 59), at(2027, 12, 31, 23, 59)},
        {"30 2 * * *", at(2027, 3, 27, 3, 0), at(2027, 3, 29, 2, 30)},
        {"0 9 * * 0,7", at(2026, 12, 17, 0, 0), at(2026, 12, 20, 9, 0)},
        {"0 0 29 2 *", at(2026, 3, 1, 0, 0), at(2028, 2, 29, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        TCronExpression cron;
        ASSERT_TRUE(cron.Parse(QLatin1String(c.expression)));
        // Compared as text, so a failure prints readable times.
        EXPECT_EQ(cron.NextRun(c.after).toString(Qt::ISODate).toStdString(), c.next.toString(Qt::ISODate).toStdString());
    }
    // In turn: minute above 59, too few fields, a range running backwards, a step of zero, a
    // letter, day 0, month 13 and an empty list entry.
    for (const char *bad : {"61 * * * *", "* * *", "5-1 * * * *", "*/0 * * * *", "a * * * *", "* * 0 * *", "* * * 13 *", "1,,2 * * * *"}) {
        QString error;
        EXPECT_FALSE(TCronExpression().Parse(QLatin1String(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ScheduleTrigger, BuildersAndNextRuns)
{
    struct Case {
        const char *what;
        QString made;
        const char *expression;
    };
    QString error;
    const Case cases[] = {
        {"daily", DailyTrigger(QTime(2, 5)), "5 2 * * *"},
        {"weekly, sorted and unique", WeeklyTrigger({5, 1, 1, 0}, QTime(23, 59), &error), "59 23 * * 0,1,5"},
        {"monthly", MonthlyTrigger(31, QTime(1, 30), &error), "30 1 31 * *"},
        {"every minute", EveryMinutesTrigger(1, &error), "* * * * *"},
        {"every 15 minutes", EveryMinutesTrigger(15, &error), "*/15 * * * *"},
        {"every 6 hours", EveryMinutesTrigger(360, &error), "0 */6 * * *"},
        {"every day", EveryMinutesTrigger(1440, &error), "0 0 * * *"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.made.toStdString(), c.expression);
        // What the builders make must also pass the parser that the scheduler relies on.
        EXPECT_TRUE(TCronExpression().Parse(c.made));
    }
    struct Refused {
        const char *what;
        std::function<QString(QString *)> make;
    };
    const Refused refused[] = {
        {"no weekday", [](QString *e) { return WeeklyTrigger({}, QTime(1, 0), e); }},
        {"weekday 7", [](QString *e) { return WeeklyTrigger({7}, QTime(1, 0), e); }},
        {"day 0", [](QString *e) { return MonthlyTrigger(0, QTime(1, 0), e); }},
        {"day 32", [](QString *e) { return MonthlyTrigger(32, QTime(1, 0), e); }},
        {"0 minutes", [](QString *e) { return EveryMinutesTrigger(0, e); }},
        {"90 minutes", [](QString *e) { return EveryMinutesTrigger(90, e); }},
        {"5 hours", [](QString *e) { return EveryMinutesTrigger(300, e); }},
    };
    for (const Refused &r : refused) {
        QString why;
        EXPECT_TRUE(r.make(&why).isEmpty()) << r.what;
        EXPECT_FALSE(why.isEmpty()) << r.what;
    }
    // Without a count NextRuns gives five. From 17 December these are the 31st of December,
    // January, March, May and July, as the months between have no 31st.
    const QList<QDateTime> runs = NextRuns(QStringLiteral("30 1 31 * *"), QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
    ASSERT_EQ(runs.size(), 5);
    const int months[] = {12, 1, 3, 5, 7};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(runs[i].date().month(), months[i]);
    // A bad expression gives an empty list and a reason. The count is spelled out only to reach
    // the error parameter.
    EXPECT_TRUE(NextRuns(QStringLiteral("bad"), QDateTime::currentDateTime(), 5, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// The scheduler window's operations on a task: add, details, schedule,
// delete with the work item already gone, run now.
TEST_F(CrontabTest, TaskOperationsFromAddToDelete)
{
    WriteBytes(crontab, kForeign);
    QString error;
    // The folder is created on request and its path ends in a slash, so file names can be
    // appended.
    const QString folder = GetScriptsFolder(&error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(folder, GetDataFolder() + QStringLiteral("ScheduledScripts/"));
    EXPECT_TRUE(QDir(folder).exists());

    TTaskManager manager(testenv::NewFolder(QStringLiteral("list")) + QStringLiteral("/ScheduleTasks.conf"));
    // Handed over to the manager by AddTask, so the test does not delete it.
    auto *task = new TSchedTask;
    // The colon and blank check that a name unfit for a plain file name still works for script,
    // item and display.
    task->TaskName = QStringLiteral("Ops: load");
    task->DSN = QStringLiteral("Sales");
    task->InputFile = QStringLiteral("/data/load.sql");
    task->AutoTerminate = true;
    manager.AddTask(task);
    ASSERT_TRUE(manager.SaveSettings(&error));
    ASSERT_TRUE(SaveTaskScript(*task, folder, &error)) << error.toStdString();
    ASSERT_TRUE(CreateSchedule(*task, folder, &error)) << error.toStdString();
    // A second schedule for the same task is refused with the scheduler's own message.
    EXPECT_FALSE(CreateSchedule(*task, folder, &error));
    EXPECT_NE(error.indexOf(QLatin1String("exists already")), -1);

    TWinTaskScheduler s;
    TTaskParams params;
    ASSERT_TRUE(s.GetWorkItemInfo(QStringLiteral("Ops: load.job"), &params));
    QStringList details = ScheduleDetailsText(task->TaskName, params).split(QLatin1Char('\n'));
    // The checks below go by position, so the number of lines is asserted first.
    ASSERT_EQ(details.size(), 8);
    EXPECT_EQ(details[0], QStringLiteral("Task name      : Ops: load"));
    EXPECT_EQ(details[3], QStringLiteral("Status         : Not Scheduled"));
    EXPECT_EQ(details[4], QStringLiteral("Last ran at    : Never"));
    EXPECT_EQ(details[5], QStringLiteral("Next ran at    : Not specified"));
    // 0xFFFFFFFF, no limit, is shown as a signed 32-bit number, hence -1.
    EXPECT_EQ(details[6], QStringLiteral("Max run time   : -1 (ms)"));
    EXPECT_EQ(details[7], QStringLiteral("Comments       : Scheduled task for Ops: load"));

    ASSERT_TRUE(s.SetSchedule(task->TaskName, {DailyTrigger(QTime(4, 0))}, true, 0xFFFFFFFF));
    ASSERT_TRUE(s.GetWorkItemInfo(QStringLiteral("Ops: load.job"), &params));
    details = ScheduleDetailsText(task->TaskName, params).split(QLatin1Char('\n'));
    EXPECT_EQ(details[3], QStringLiteral("Status         : Ready"));
    // Only the label is compared, because the date depends on the day of the test.
    EXPECT_TRUE(details[5].startsWith(QLatin1String("Next run at    : "))) << details[5].toStdString();

    // The work item removed outside: the task still goes, script and section too.
    ASSERT_TRUE(s.DeleteWorkItem(task->TaskName));
    // Taken before the delete, after which the task must not be used any more.
    const QString script = folder + task->GetScriptFileName();
    EXPECT_TRUE(QFile::exists(script));
    // A work item that is already gone does not count as an error here.
    EXPECT_TRUE(DeleteTaskEverywhere(&manager, task, folder, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_EQ(manager.GetCount(), 0);
    // The only task was removed, so its section leaves nothing behind in the file.
    EXPECT_EQ(ReadBytes(manager.GetSettingsFileName()), QByteArray());
    EXPECT_EQ(ReadBytes(crontab).toStdString(), kForeign.toStdString());

    // Run Now starts this program on the script, whatever owns ".qxf".
    const QString bin = testenv::NewFolder(QStringLiteral("bin"));
    const QString out = bin + QStringLiteral("/args.txt");
    // A small shell script takes the program's place and writes its arguments to args.txt.
    WriteBytes(bin + QStringLiteral("/tabrix"), QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(out).toUtf8());
    // Without the execute permission the script could not be started.
    QFile::setPermissions(bin + QStringLiteral("/tabrix"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SetProgramPathOverride(bin + QStringLiteral("/tabrix"));
    QObject context;
    // -2 means not finished yet; the callback replaces it with the real exit code.
    int exitCode = -2;
    const bool started =
        RunTaskNow(bin + QStringLiteral("/Opsload.qxf"), &error, QString(), &context, [&exitCode](int code) { exitCode = code; });
    // Reset before the assertion, which would leave the test and keep the override for later
    // tests.
    SetProgramPathOverride(QString());
    ASSERT_TRUE(started) << error.toStdString();
    // The run ends and its process object goes with it.
    for (int i = 0; i < 200 && exitCode == -2; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    // processEvents does not carry out deleteLater() by itself, so the deferred deletes are sent
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(exitCode, 0);
    // echo joins the arguments with a blank and adds a line end, so the program got exactly -a and
    // the script path.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(out)), QStringLiteral("-a ") + bin + QStringLiteral("/Opsload.qxf\n"));
}
