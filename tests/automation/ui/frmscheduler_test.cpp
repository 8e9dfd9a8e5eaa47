// The scheduler window, the task editor, the e-mail dialog and the "Schedule"
// dialog driven through their controls, on a private crontab and private
// data and XDG folders.
#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "app/tabrixconfig.h"
#include "automation/schedtask.h"
#include "automation/scheduleroperations.h"
#include "automation/taskmanager.h"
#include "automation/ui/frmschededitor.h"
#include "automation/ui/frmschedemail.h"
#include "automation/ui/frmscheduler.h"
#include "automation/ui/frmschedule.h"
#include "automation/wintaskscheduler.h"
#include "boxes.h"
#include "fakecrontab.h"
#include "settingsfixture.h"
#include "testenv.h"
#include "ui/snapshot.h"
#include "uiwait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the scheduler window and the dialogs it opens, then compares what the window shows with
// what is on disk: the settings file, the task scripts, the work items and the crontab. The
// fixture builds a window on its own task list and a private crontab; tests add tasks, select rows
// and call the window's buttons or methods. Dialogs are answered by a callback that has to be
// registered before the call that opens them, and message boxes are counted by a recorder whose
// queued answers must be set before the box appears. The e-mail dialog is tested without the
// fixture.
QStringList Rows(QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// Builds the path of a snapshot: "ready" gives scheduler-ready.png in the tests' temporary root.
// The names have to differ between tests, or a later picture takes the place of an earlier one.
QString Png(const QString &name)
{
    return testenv::TempRoot() + QStringLiteral("/scheduler-") + name + QStringLiteral(".png");
}

// A window on a task list of its own, with the private crontab holding
// foreign lines; no scripts or work items left from an earlier test.
class SchedulerWindow : public SettingsFileTest
{
protected:
    // The base class goes first because the settings have to be in place before anything here is
    // built on them. The crontab and the emptied folders come before the window, so it cannot pick
    // up a script or work item of an earlier test, and the window comes last because it is handed
    // the manager.
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        cron = std::make_unique<FakeCrontab>();
        WriteBytes(cron->File(), kForeign);
        for (const QString &folder : {TWinTaskScheduler::JobsFolder(), ::GetScriptsFolder()}) {
            QDir dir(folder);
            for (const QString &f : dir.entryList(QDir::Files))
                dir.remove(f);
        }
        folder = ::GetScriptsFolder();
        manager = std::make_unique<TTaskManager>(testenv::NewFolder(QStringLiteral("list")) + QStringLiteral("/ScheduleTasks.conf"));
        window = std::make_unique<TfrmScheduler>();
        window->tmrMain->stop(); // the association check has its own test
        window->SetTaskManager(manager.get());
        window->SetConnectionValues(QStringLiteral("Sales"), QStringLiteral("sa"), QStringLiteral("pw"));
    }
    // The window goes while the settings fixture, the manager and the crontab it works with still
    // exist. Left to the destructor of the fixture, it would outlive the base class's TearDown.
    void TearDown() override
    {
        window.reset();
        SettingsFileTest::TearDown();
    }

    // Puts a task into the list, the settings file and the scripts folder, but makes no work item
    // and does not refresh the window. Callers therefore fill the list afterwards through Prepare,
    // and call CreateSchedule when the test needs a work item. The checks are EXPECTs because
    // ASSERT cannot be used in a function that returns a value. The pointer stays in use by the
    // manager, so a test must not delete it.
    TSchedTask *AddSaved(const QString &name)
    {
        auto *task = new TSchedTask;
        task->TaskName = name;
        task->DSN = QStringLiteral("Sales");
        task->InputFile = QStringLiteral("/data/") + task->GetSafeName() + QStringLiteral(".sql");
        task->AutoTerminate = true;
        manager->AddTask(task);
        QString error;
        EXPECT_TRUE(manager->SaveSettings(&error)) << error.toStdString();
        EXPECT_TRUE(SaveTaskScript(*task, folder, &error)) << error.toStdString();
        return task;
    }

    // Makes the named row current, which is what refreshes the details and the buttons. The name
    // has to match exactly one row. When it does not, the ASSERT returns from here only and the
    // caller goes on with the row that was current before.
    void Select(const QString &name)
    {
        const QList<QListWidgetItem *> found = window->lstTasks->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        window->lstTasks->setCurrentItem(found.first());
    }

    // Splits the details into lines that the tests address by position: 0 is the name, 3 the
    // status, 4 the last run, 5 the next run, 6 the time limit, 7 the comment and 8 the last
    // result. A new line in the middle shifts these numbers. Use value() where the line may be
    // missing, since it gives an empty string, and operator[] only after a check of the size.
    QStringList Details() const { return window->txtSchedule->toPlainText().split(QLatin1Char('\n')); }

    std::unique_ptr<FakeCrontab> cron;
    // Scripts folder as it was in SetUp, ending in a separator so that a file name can be appended
    // directly. It depends on the program's name, so a test that overrides the program path has to
    // read it again.
    QString folder;
    std::unique_ptr<TTaskManager> manager;
    // Declared after the manager, so that it is destroyed before it: the window is given only a
    // plain pointer to the manager.
    std::unique_ptr<TfrmScheduler> window;
};
} // namespace

// Opening, Add Task through the editor, the work item made at once, a daily
// trigger through the "Schedule" dialog, Delete Schedule, and Delete Task
// after the work item was removed outside; the foreign crontab lines stay.
TEST_F(SchedulerWindow, AddScheduleAndDeleteATask)
{
    BoxRecorder boxes;
    window->Prepare(nullptr, nullptr);
    window->show();
    ASSERT_EQ(Rows(window->lstTasks), QStringList{QStringLiteral("<Add New Task>")});
    EXPECT_TRUE(window->lstTasks->item(0)->font().bold());
    EXPECT_TRUE(window->lstTasks->selectedItems().isEmpty());
    EXPECT_TRUE(window->btnAdd->isEnabled());
    EXPECT_FALSE(window->btnModify->isEnabled());
    EXPECT_FALSE(window->btnSchedule->isEnabled());
    EXPECT_FALSE(window->btnDeleteSchedule->isEnabled());
    EXPECT_TRUE(window->btnShowVideo->isHidden()) << "no tutorial host is set";
    EXPECT_TRUE(SaveWidgetPng(window.get(), Png(QStringLiteral("opened"))));

    // Called directly, without a button, to reach the case of no selected row. The box it raises
    // is the first one, and the counts below build on it.
    window->RunNow();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("No task is selected"));
    window->DeleteTask(); // nothing selected: nothing asked
    EXPECT_EQ(boxes.Count(), 1);

    // Registered before the click on Add, because the editor opens and closes inside that click;
    // the lines after the click already see the finished task.
    uitest::WhenVisible(QStringLiteral("frmSchedEditor"), [](QWidget *w) {
        auto *editor = static_cast<TfrmSchedEditor *>(w);
        EXPECT_FALSE(editor->txtTaskName->isReadOnly());
        EXPECT_EQ(editor->lblDSN->text(), QStringLiteral("Sales"));
        EXPECT_EQ(editor->lblUID->text(), QStringLiteral("sa"));
        EXPECT_TRUE(editor->btnUpdateConnectionParams->isHidden());
        // One typed name ends in several spellings: "Ops:load" is listed as "Ops_load", which also
        // names the settings section and the work item Ops_load.job, while the script file is
        // Opsload.qxf. Real key events are sent so that the colon goes through the edit's own
        // handling of typing.
        QTest::keyClicks(editor->txtTaskName, QStringLiteral("Ops:load"));
        editor->txtTwo1->setText(QStringLiteral("/data/load.sql"));
        editor->btnOk->click();
    });
    window->btnAdd->click();
    // Still the one box from before: the editor accepted the values and the window reported no
    // failure.
    EXPECT_EQ(boxes.Count(), 1) << boxes.Requests().last().text.toStdString();
    ASSERT_EQ(Rows(window->lstTasks), (QStringList{QStringLiteral("<Add New Task>"), QStringLiteral("Ops_load")}));
    EXPECT_TRUE(window->lstTasks->selectedItems().isEmpty());
    ASSERT_EQ(manager->GetCount(), 1);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("Opsload.qxf")));
    EXPECT_NE(ReadBytes(manager->GetSettingsFileName()).indexOf("[Ops_load]"), -1);
    TWinTaskScheduler scheduler;
    // WorkItemExists is asked with the ".job" ending, whereas SetSchedule and DeleteWorkItem are
    // given the bare task name.
    EXPECT_TRUE(scheduler.WorkItemExists(QStringLiteral("Ops_load.job"))) << "Add Task makes the work item at once";

    Select(QStringLiteral("Ops_load"));
    // Going back to the first row proves that the buttons are switched off again, and not merely
    // off from the start.
    Select(QStringLiteral("<Add New Task>"));
    EXPECT_FALSE(window->btnModify->isEnabled());
    EXPECT_FALSE(window->btnSchedule->isEnabled());
    EXPECT_FALSE(window->btnDeleteSchedule->isEnabled());
    Select(QStringLiteral("Ops_load"));
    // The caption follows the existence of the work item, not of a trigger: the item has no
    // trigger yet, so the status below reads "Not Scheduled" while the button already says Modify.
    EXPECT_EQ(window->btnSchedule->text(), QStringLiteral("Modify &Schedule"));
    EXPECT_TRUE(window->btnSchedule->isEnabled());
    EXPECT_TRUE(window->btnDeleteSchedule->isEnabled());
    EXPECT_TRUE(window->btnModify->isEnabled());
    QStringList details = Details();
    ASSERT_GE(details.size(), 8) << window->txtSchedule->toPlainText().toStdString();
    EXPECT_EQ(details[0], QStringLiteral("Task name      : Ops_load"));
    EXPECT_EQ(details[3], QStringLiteral("Status         : Not Scheduled"));
    EXPECT_EQ(details[4], QStringLiteral("Last ran at    : Never"));
    EXPECT_EQ(details[6], QStringLiteral("Max run time   : -1 (ms)"));
    EXPECT_EQ(details[7], QStringLiteral("Comments       : Scheduled task for Ops_load"));
    EXPECT_TRUE(SaveWidgetPng(window.get(), Png(QStringLiteral("not-scheduled"))));

    // A daily trigger at 04:00, a cron expression refused, a limit of 90 minutes.
    uitest::WhenVisible(QStringLiteral("frmSchedule"), [&boxes](QWidget *w) {
        auto *dialog = static_cast<TfrmSchedule *>(w);
        EXPECT_EQ(dialog->lstTriggers->count(), 0);
        EXPECT_TRUE(dialog->chkEnabled->isChecked());
        EXPECT_FALSE(dialog->chkMaxRunTime->isChecked());
        dialog->cmbKind->setCurrentIndex(4);
        // Minutes run from 0 to 59, so 61 makes the expression invalid. It must cost one box and
        // add nothing to the trigger list.
        dialog->txtCron->setText(QStringLiteral("61 * * * *"));
        const int before = boxes.Count();
        dialog->btnAddTrigger->click();
        EXPECT_EQ(boxes.Count(), before + 1) << "an invalid expression is refused";
        EXPECT_EQ(dialog->lstTriggers->count(), 0);
        dialog->txtCron->setText(QStringLiteral("*/15 * * * *"));
        // The preview follows the text as it is set, before Add is pressed: one line for the
        // expression and five for the coming runs.
        EXPECT_EQ(dialog->lblNextRuns->text().split(QLatin1Char('\n')).size(), 6) << "the expression and five runs";
        dialog->cmbKind->setCurrentIndex(0);
        dialog->tmeAt->setTime(QTime(4, 0));
        dialog->btnAddTrigger->click();
        // Only the kind chosen at the time of the press counts. 04:00 becomes minute 0, hour 4 on
        // every day, and the expression still standing in the cron edit is not added.
        EXPECT_EQ(dialog->Triggers(), QStringList{QStringLiteral("0 4 * * *")});
        dialog->chkMaxRunTime->setChecked(true);
        // The limit shows up in two units further down: 90 minutes are 90 * 60 * 1000 = 5400000 ms
        // in the details and 90 * 60 = 5400 seconds for the timeout command in the crontab.
        dialog->spnMaxRunTime->setValue(90);
        EXPECT_TRUE(SaveWidgetPng(dialog, Png(QStringLiteral("schedule-dialog"))));
        dialog->btnOk->click();
    });
    window->btnSchedule->click();
    details = Details();
    ASSERT_GE(details.size(), 8);
    EXPECT_EQ(details[3], QStringLiteral("Status         : Ready"));
    EXPECT_TRUE(details[5].startsWith(QLatin1String("Next run at    : "))) << details[5].toStdString();
    EXPECT_EQ(details[6], QStringLiteral("Max run time   : 5400000 (ms)"));
    QByteArray tab = ReadBytes(cron->File());
    // The foreign lines have to stay unchanged at the top, with the task's own line somewhere
    // after them.
    EXPECT_TRUE(tab.startsWith(kForeign));
    EXPECT_NE(tab.indexOf("0 4 * * * cd '"), -1) << tab.toStdString();
    EXPECT_NE(tab.indexOf("timeout 5400"), -1) << tab.toStdString();
    EXPECT_TRUE(SaveWidgetPng(window.get(), Png(QStringLiteral("ready"))));

    window->btnDeleteSchedule->click();
    EXPECT_EQ(window->txtSchedule->toPlainText(),
              QStringLiteral("No schedule has been assigned to this profile. Click the Add Schedule button to assign "
                             "a schedule."));
    EXPECT_EQ(window->btnSchedule->text(), QStringLiteral("Add &Schedule"));
    EXPECT_FALSE(window->btnDeleteSchedule->isEnabled());
    // With the only schedule gone the crontab must be byte for byte what SetUp wrote. Both sides
    // are turned into std::string so that a failure prints readable text.
    EXPECT_EQ(ReadBytes(cron->File()).toStdString(), kForeign.toStdString());

    // Add Schedule makes the item before the dialog opens; Cancel keeps it
    // without triggers.
    uitest::WhenVisible(QStringLiteral("frmSchedule"), [](QWidget *w) { static_cast<TfrmSchedule *>(w)->btnCancel->click(); });
    window->btnSchedule->click();
    EXPECT_TRUE(scheduler.WorkItemExists(QStringLiteral("Ops_load.job")));
    EXPECT_EQ(Details().value(3), QStringLiteral("Status         : Not Scheduled"));

    // The work item removed outside: Delete Task still removes script and section.
    ASSERT_TRUE(scheduler.DeleteWorkItem(QStringLiteral("Ops_load")));
    boxes.QueueAnswer(0); // Yes
    const int before = boxes.Count();
    window->DeleteTask();
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("This will permanently delete this task. Do you wish to continue?"));
    EXPECT_EQ(manager->GetCount(), 0);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Opsload.qxf")));
    // The list held this one task, so without its section nothing is left in the settings file.
    EXPECT_EQ(ReadBytes(manager->GetSettingsFileName()), QByteArray());
    EXPECT_EQ(Rows(window->lstTasks), QStringList{QStringLiteral("<Add New Task>")});
    EXPECT_EQ(ReadBytes(cron->File()).toStdString(), kForeign.toStdString());
}

// Row order, View Script saving its edits, an unreadable script shown and
// not replaced without asking, a crontab command that is missing, Run Now.
TEST_F(SchedulerWindow, RowsScriptsAndFailuresShown)
{
    BoxRecorder boxes;
    // Added out of order on purpose: the rows must come out sorted below "<Add New Task>", not in
    // the order of adding.
    AddSaved(QStringLiteral("zeta"));
    AddSaved(QStringLiteral("!first"));
    TSchedTask *alpha = AddSaved(QStringLiteral("Alpha"));
    window->Prepare(nullptr, nullptr);
    window->show();
    EXPECT_EQ(Rows(window->lstTasks), (QStringList{QStringLiteral("<Add New Task>"), QStringLiteral("!first"),
                                                   QStringLiteral("Alpha"), QStringLiteral("zeta")}));
    EXPECT_EQ(boxes.Count(), 0);

    // View Script: Save writes the edited text back to the task's script.
    Select(QStringLiteral("Alpha"));
    const QString script = folder + QStringLiteral("Alpha.qxf");
    // The script window is handled by object names and a setText invoked by name, so the test
    // needs neither its class nor that of its text control.
    uitest::WhenVisible(QStringLiteral("frmSQLScript"), [](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Script for 'Alpha'"));
        auto *text = w->findChild<QWidget *>(QStringLiteral("txtMain"));
        ASSERT_NE(text, nullptr);
        QMetaObject::invokeMethod(text, "setText", Q_ARG(QString, QStringLiteral("-- edited\r\nqzsFunc_AutoTerminate()")));
        uitest::Child<QPushButton>(w, "btnSave")->click();
        uitest::Child<QPushButton>(w, "btnClose")->click();
    });
    window->ViewScript();
    // Compared as bytes: the CR LF inside the text has to survive and no line end may be added
    // after the last line.
    EXPECT_EQ(ReadBytes(script), QByteArray("-- edited\r\nqzsFunc_AutoTerminate()"));
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("File successfully saved"));

    // An unreadable script: the details say why, and Modify asks first.
    WriteBytes(folder + QStringLiteral("zeta.qxf"), "qzsFunc_RunScript(\"only one\")\r\n");
    // The file was changed on disk only; filling the list again and selecting the row makes the
    // window look at the new content.
    window->FillTaskList();
    Select(QStringLiteral("zeta"));
    EXPECT_TRUE(window->txtSchedule->toPlainText().contains(QLatin1String("Script         : "))) << window->txtSchedule->toPlainText().toStdString();
    boxes.QueueAnswer(1); // No
    const int asked = boxes.Count();
    // No callback waits for the editor here. After the answer No it must not open, and the
    // unreadable file must keep its bytes.
    window->btnModify->click();
    ASSERT_EQ(boxes.Count(), asked + 1);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("The task script ") + folder + QStringLiteral("zeta.qxf could not be read")));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("zeta.qxf")), QByteArray("qzsFunc_RunScript(\"only one\")\r\n"));

    // A schedule, then no crontab command: the details and Delete Schedule say so.
    QString error;
    ASSERT_TRUE(CreateSchedule(*alpha, folder, &error)) << error.toStdString();
    TWinTaskScheduler scheduler;
    // The work item made just above now gets a trigger for 02:00 from Monday to Friday. This has
    // to happen while the crontab command still works, as the next line points it at a program
    // that does not exist.
    ASSERT_TRUE(scheduler.SetSchedule(QStringLiteral("Alpha"), {QStringLiteral("0 2 * * 1-5")}, true, 0xFFFFFFFF));
    WriteSetting(QStringLiteral("CrontabCommand"), cron->Dir() + QStringLiteral("/none"));
    Select(QStringLiteral("!first"));
    Select(QStringLiteral("Alpha"));
    const QString shown = window->txtSchedule->toPlainText();
    // Without a readable crontab the window cannot tell whether the task is scheduled, so it says
    // "Unknown" instead of "Not Scheduled".
    EXPECT_TRUE(shown.contains(QLatin1String("Status         : Unknown"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String("Crontab        : "))) << shown.toStdString();
    const int beforeDelete = boxes.Count();
    window->btnDeleteSchedule->click();
    ASSERT_EQ(boxes.Count(), beforeDelete + 1);
    EXPECT_EQ(boxes.Requests().last().kind, BoxKind::Error);
    // A failed deletion must leave the work item in place, so that it can be tried again once the
    // command works.
    EXPECT_TRUE(scheduler.WorkItemExists(QStringLiteral("Alpha.job")));
    // The working command is put back because the deletion at the end of the test needs it.
    WriteSetting(QStringLiteral("CrontabCommand"), cron->Command());

    // Run Now starts this program on the script, whatever owns ".qxf".
    const QString bin = testenv::NewFolder(QStringLiteral("bin"));
    const QString out = bin + QStringLiteral("/args.txt");
    WriteBytes(bin + QStringLiteral("/tabrix"), QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(out).toUtf8());
    QFile::setPermissions(bin + QStringLiteral("/tabrix"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SetProgramPathOverride(bin + QStringLiteral("/tabrix"));
    const QString started = ::GetScriptsFolder() + QStringLiteral("Alpha.qxf"); // the data folder follows the program's name
    window->RunNow();
    // The override is needed only while the run is being started and is dropped before the first
    // ASSERT that follows, so an early return cannot leave it set.
    SetProgramPathOverride(QString());
    // The run ends (and its process object goes with it) before the test does.
    auto *status = window->findChild<QLabel *>(QStringLiteral("lblRunStatus"));
    ASSERT_NE(status, nullptr);
    // Waits at most 200 * 50 ms = 10 seconds. qWait keeps the event loop going, without which the
    // window would not learn that the process has ended.
    for (int i = 0; i < 200 && !status->text().contains(QStringLiteral(" finished at ")); ++i)
        QTest::qWait(50);
    EXPECT_TRUE(status->text().contains(QStringLiteral(" finished at "))) << status->text().toStdString();
    // The echo in the script ends its line, hence the newline after "-a" and the script path.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(out)).toStdString(), (QStringLiteral("-a ") + started + QLatin1Char('\n')).toStdString());
    ASSERT_TRUE(scheduler.DeleteWorkItem(QStringLiteral("Alpha")));
}

// Run Now runs the task as its crontab line does: the real program on the
// task's script with "-a", its output appended to the task's log. The
// window says that the task started, and when it has ended it says how and
// shows the run in the details ("Last ran at", "Last result").
TEST_F(SchedulerWindow, RunNowRunsTheTaskAndShowsWhenItRan)
{
    // The program and this test share the data folder (it follows the name).
    SetProgramPathOverride(QStringLiteral(TABRIX_TEST_BINARY_DIR "/bin/tabrix"));
    // Clears the override on every way out of the test, including a failing ASSERT.
    struct Restore {
        ~Restore() { SetProgramPathOverride(QString()); }
    } restore;
    // SetUp read the folder under another program name. Without this line AddSaved would write the
    // script where the program now in force does not look.
    folder = ::GetScriptsFolder();
    BoxRecorder boxes;
    TSchedTask *task = AddSaved(QStringLiteral("Nightly run"));
    QString error;
    ASSERT_TRUE(CreateSchedule(*task, folder, &error)) << error.toStdString();
    const QString log = TWinTaskScheduler::TaskLogFile(task->TaskName);
    // Runs append to the log, so an old one could satisfy the check of its text at the end without
    // this run having written anything.
    QFile::remove(log);
    window->Prepare(nullptr, nullptr);
    window->show();
    Select(task->TaskName);
    EXPECT_EQ(Details().value(4), QStringLiteral("Last ran at    : Never"));

    window->RunNow();
    EXPECT_EQ(boxes.Count(), 0) << boxes.Requests().value(0).text.toStdString();
    auto *status = window->findChild<QLabel *>(QStringLiteral("lblRunStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("The task 'Nightly run' started at "))) << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith(log));
    QElapsedTimer clock;
    clock.start();
    // The status changes from "started at" to "ended at", so the loop leaves as soon as the word
    // "started" is gone, or after 60 seconds. In the second case the match below fails and prints
    // the text.
    while (status->text().contains(QStringLiteral("started")) && clock.elapsed() < 60000)
        QTest::qWait(50);
    // The task's data source does not exist here: the run fails, and says so.
    static const QRegularExpression ended(
        QStringLiteral("^The task 'Nightly run' ended at .* with exit code (\\d+): see its log (.*)$"));
    // The first capture is the exit code and the second the log path. The code is compared again
    // with the "Last result" line, so the status and the details must agree on the same run.
    const QRegularExpressionMatch match = ended.match(status->text());
    ASSERT_TRUE(match.hasMatch()) << status->text().toStdString();
    EXPECT_NE(match.captured(1), QStringLiteral("0"));
    EXPECT_EQ(match.captured(2), log);
    const QStringList details = Details();
    EXPECT_TRUE(details.value(4).startsWith(QStringLiteral("Last ran at    : "))) << details.join('|').toStdString();
    EXPECT_NE(details.value(4), QStringLiteral("Last ran at    : Never"));
    EXPECT_EQ(details.value(8), QStringLiteral("Last result    : ") + match.captured(1)) << details.join('|').toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(log)).contains(QStringLiteral("Unable to establish connection to database")))
        << ReadBytes(log).toStdString();
    // All nine lines in view: the details box has room for them.
    QApplication::processEvents();
    // A scroll bar with maximum 0 has nothing to scroll. The events are processed first because
    // the range is only right once the new text has been laid out.
    EXPECT_EQ(window->txtSchedule->verticalScrollBar()->maximum(), 0) << details.size();
    EXPECT_TRUE(SaveWidgetPng(window.get(), Png(QStringLiteral("runnow"))));
    TWinTaskScheduler scheduler;
    // Done while the program override is still in force, as it was when the item was made; the
    // guard clears it only after this.
    scheduler.DeleteWorkItem(task->TaskName);
}

// The e-mail dialog's three edits hold two addresses side by side in the
// font in use, and the dialog is as large as they need.
TEST(SchedEmailDialog, EditsHoldTwoAddresses)
{
    TfrmSchedEmail dialog;
    dialog.show();
    // Widths are not settled until the shown dialog has been laid out, so the events run before
    // anything is measured.
    QApplication::processEvents();
    for (QLineEdit *edit : {dialog.txtEmailRecipient, dialog.txtEmailSenderName, dialog.txtEmailSenderAddress}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        const QString two = QStringLiteral("first.person@example.com, second.person@example.org");
        // Measured with the edit's own font metrics, so the check holds for whatever font the
        // platform picks and not for a fixed number of pixels.
        EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(two)) << edit->width();
        EXPECT_TRUE(dialog.rect().contains(edit->geometry()));
    }
    EXPECT_GE(dialog.width(), dialog.sizeHint().width());
    EXPECT_GE(dialog.height(), dialog.sizeHint().height());
    EXPECT_TRUE(SaveWidgetPng(&dialog, Png(QStringLiteral("email"))));
}

// The ".qxf" association: registered without asking when no program has it;
// asked about when another program has it.
TEST_F(SchedulerWindow, QxfAssociationIsCheckedOnce)
{
    BoxRecorder boxes;
    SetXdgMimeProgram(QString());
    const QString bin = testenv::NewFolder(QStringLiteral("assoc"));
    const QString ours = bin + QStringLiteral("/tabrix");
    const QString other = bin + QStringLiteral("/otherapp");
    for (const QString &p : {ours, other}) {
        WriteBytes(p, "#!/bin/sh\n");
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    SetProgramPathOverride(ours);
    // SetUp stopped the timer, so its handler is called directly; every call below makes the check
    // once more.
    window->tmrMainTimer();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(GetAssociatedProgram(QStringLiteral("qxf")), ours);
    EXPECT_FALSE(window->tmrMain->isActive());

    // Hands the extension to the other program, so the next two calls meet a foreign owner: No
    // must leave it there and Yes must bring it back.
    AssociateExtension(QStringLiteral("qxf"), other);
    ASSERT_EQ(GetAssociatedProgram(QStringLiteral("qxf")), other);
    boxes.QueueAnswer(1); // No
    window->tmrMainTimer();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().last().text,
              QStringLiteral("File extension qxf is associated with another program. (") + other
                  + QStringLiteral("). Would you like to change that to Tabrix? You will not be able to run scheduled "
                                   "tasks unless this setting is changed"));
    EXPECT_EQ(GetAssociatedProgram(QStringLiteral("qxf")), other);
    boxes.QueueAnswer(0); // Yes
    window->tmrMainTimer();
    EXPECT_EQ(GetAssociatedProgram(QStringLiteral("qxf")), ours);
    SetProgramPathOverride(QString());

    // Set before the second window is built, because the button is checked without any further
    // call on that window. The address joins the host, with its closing slash, to the page's path.
    WriteSetting(QStringLiteral("TutorialWebHost"), QStringLiteral("https://help.example.org/"));
    EXPECT_EQ(SchedulerTutorialAddress(), QStringLiteral("https://help.example.org/QuintavelleWebApp/MovieTaskScheduler.jsp"));
    TfrmScheduler withHost;
    withHost.tmrMain->stop();
    // The window is not shown here, so isVisible() would be false whatever the button's state;
    // isHidden() tells whether the button itself was hidden.
    EXPECT_FALSE(withHost.btnShowVideo->isHidden());
}
