// The task editor and its e-mail dialog driven through their controls.
#include "app/tabrixconfig.h"
#include "automation/schedtask.h"
#include "automation/taskmanager.h"
#include "automation/ui/frmschededitor.h"
#include "automation/ui/frmschedemail.h"
#include "boxes.h"
#include "settingsfixture.h"
#include "testenv.h"
#include "ui/snapshot.h"
#include "uiwait.h"
#include "userkeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {
class SchedEditor : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        TabrixConfiguration::Instance()->SetSmtpHost(QString());
        TabrixConfiguration::Instance()->SetSmtpRecipient(QString());
    }

    // A task loaded from the list: script type, connection equal to the current one.
    static TSchedTask Loaded()
    {
        TSchedTask t;
        t.TaskName = QStringLiteral("Nightly");
        t.InputFile = QStringLiteral("/data/load.sql");
        t.OutputFile = QStringLiteral("/data/out.txt");
        t.DSN = t.CurrentDSN = QStringLiteral("Sales");
        t.UserID = t.CurrentUserID = QStringLiteral("sa");
        t.Password = t.CurrentPassword = QStringLiteral("pw");
        return t;
    }

    // Runs the editor on `task`, `drive` acting on it once it shows.
    bool Run(TSchedTask *task, std::function<void(TfrmSchedEditor *)> drive, const TTaskManager *list = nullptr)
    {
        TfrmSchedEditor editor;
        editor.SetTaskList(list);
        uitest::WhenVisible(QStringLiteral("frmSchedEditor"),
                            [drive](QWidget *w) { drive(static_cast<TfrmSchedEditor *>(w)); });
        return editor.Execute(task);
    }

    // Answers the e-mail dialog once it shows: fills the three texts and
    // presses OK, or Cancel when `texts` is empty.
    static void AnswerMail(const QStringList &texts)
    {
        uitest::WhenVisible(QStringLiteral("frmSchedEmail"), [texts](QWidget *w) {
            auto *mail = static_cast<TfrmSchedEmail *>(w);
            if (texts.isEmpty()) {
                mail->btnCancel->click();
                return;
            }
            mail->txtEmailRecipient->setText(texts.value(0));
            mail->txtEmailSenderName->setText(texts.value(1));
            mail->txtEmailSenderAddress->setText(texts.value(2));
            mail->btnOk->click();
        });
    }
};
} // namespace

// Names: a colon typed becomes "_"; a loaded task's name is read-only; a name
// of blanks is refused, leading blanks are kept; a name giving another task's
// script file, or a value holding a double quote, is refused naming it.
TEST_F(SchedEditor, NamesAndValuesRefusedOrKept)
{
    BoxRecorder boxes;
    TSchedTask loaded = Loaded();
    EXPECT_TRUE(Run(&loaded, [](TfrmSchedEditor *e) {
        EXPECT_TRUE(e->txtTaskName->isReadOnly());
        EXPECT_EQ(e->txtTaskName->text(), QStringLiteral("Nightly"));
        EXPECT_TRUE(e->btnUpdateConnectionParams->isHidden());
        EXPECT_FALSE(e->pnlTwo->isHidden());
        EXPECT_TRUE(e->pnlOne->isHidden());
        EXPECT_EQ(e->lblTwo1->text(), QStringLiteral("Script file name. This file should contain SQL scripts you wish to run."));
        EXPECT_TRUE(SaveWidgetPng(e, testenv::TempRoot() + QStringLiteral("/schededitor-loaded.png")));
        e->btnOk->click();
    }));
    EXPECT_EQ(boxes.Count(), 0);

    TTaskManager list(testenv::NewFolder(QStringLiteral("list")) + QStringLiteral("/ScheduleTasks.conf"));
    auto *existing = new TSchedTask;
    existing->TaskName = QStringLiteral("A 1");
    list.AddTask(existing);

    struct Case {
        const char *typed;  // into the name
        const char *output; // output file
        const char *refusal; // start of the error; empty: accepted
    } cases[] = {
        {"   ", "", "Task name is a mandatory field. You cannot leave it blank"},
        {"A-1", "", "The task name \"A-1\" gives the same script file (A1.qxf) as the task \"A 1\""},
        {"A 1", "", "A task named \"A 1\" exists already."},
        {"!!", "", "The task name must hold at least one letter or digit."},
        {"Out", "/tmp/\"x\".txt", "Output file may not hold a double quote"},
        {"  Lead", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        TSchedTask task;
        task.IsNew = true;
        task.DSN = task.CurrentDSN = QStringLiteral("Sales");
        const int before = boxes.Count();
        const bool ok = Run(
            &task,
            [&](TfrmSchedEditor *e) {
                QTest::keyClicks(e->txtTaskName, QString::fromUtf8(c.typed));
                e->txtTwo2->setText(QString::fromUtf8(c.output));
                e->btnOk->click();
                if (e->isVisible())
                    e->btnCancel->click();
            },
            &list);
        if (*c.refusal) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(boxes.Count(), before + 1);
            EXPECT_TRUE(boxes.Requests().last().text.startsWith(QString::fromUtf8(c.refusal)))
                << boxes.Requests().last().text.toStdString();
            EXPECT_TRUE(task.TaskName.isEmpty()) << "a refused editor leaves the task alone";
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(boxes.Count(), before);
            EXPECT_EQ(task.TaskName, QStringLiteral("  Lead"));
        }
    }

    TSchedTask typed;
    typed.IsNew = true;
    EXPECT_TRUE(Run(&typed, [](TfrmSchedEditor *e) {
        QTest::keyClicks(e->txtTaskName, QStringLiteral("a:b/c"));
        EXPECT_EQ(e->txtTaskName->text(), QStringLiteral("a_b_c"));
        e->btnOk->click();
    }));
    EXPECT_EQ(typed.TaskName, QStringLiteral("a_b_c"));
}

// Recipients: an empty one opens with Inherit checked and no dialog;
// unchecking opens the e-mail dialog at once; its OK writes into the task even
// when the editor is cancelled; Inherit checked again empties the texts on OK.
// The OK mail check applies to every mail option, with the task's or the
// global recipients.
TEST_F(SchedEditor, MailRecipientsAndTheOkCheck)
{
    BoxRecorder boxes;
    TSchedTask task = Loaded();
    EXPECT_FALSE(Run(&task, [](TfrmSchedEditor *e) {
        EXPECT_TRUE(e->chkInheritEmailSettings->isChecked());
        AnswerMail({QStringLiteral("ops@x.test"), QStringLiteral("Ops"), QStringLiteral("tabrix@x.test")});
        e->chkInheritEmailSettings->click();
        EXPECT_FALSE(e->chkInheritEmailSettings->isChecked());
        e->btnCancel->click();
    }));
    EXPECT_EQ(task.EmailRecipient, QStringLiteral("ops@x.test"));
    EXPECT_EQ(task.EmailSenderName, QStringLiteral("Ops"));
    EXPECT_EQ(task.EmailSenderAddress, QStringLiteral("tabrix@x.test"));

    EXPECT_TRUE(Run(&task, [](TfrmSchedEditor *e) {
        EXPECT_FALSE(e->chkInheritEmailSettings->isChecked());
        e->chkInheritEmailSettings->click();
        e->btnOk->click();
    }));
    EXPECT_TRUE(task.EmailRecipient.isEmpty());
    EXPECT_TRUE(task.EmailSenderName.isEmpty());
    EXPECT_TRUE(task.EmailSenderAddress.isEmpty());
    EXPECT_EQ(boxes.Count(), 0);

    // Mail on failure, own recipient, no mail server: refused, then the
    // e-mail dialog; with a server the same values pass.
    task.EmailRecipient = QStringLiteral("ops@x.test");
    const QString refusal = QStringLiteral("You have configured this task to send email notification. However, you have \n"
                                           "not specified where to send these emails. You will now be redirected to email\n"
                                           "configuration screen.");
    EXPECT_FALSE(Run(&task, [](TfrmSchedEditor *e) {
        e->cmbEmailStatus->setCurrentIndex(2);
        AnswerMail({});
        e->btnOk->click();
        EXPECT_TRUE(e->isVisible());
        e->btnCancel->click();
    }));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().last().text, refusal);
    EXPECT_EQ(task.EmailOption, 0);

    TabrixConfiguration::Instance()->SetSmtpHost(QStringLiteral("smtp.x.test"));
    EXPECT_TRUE(Run(&task, [](TfrmSchedEditor *e) {
        e->cmbEmailStatus->setCurrentIndex(2);
        e->btnOk->click();
    }));
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(task.EmailOption, 2);

    // Inheriting with no global recipients is refused too (the options
    // dialog opens on its "Advanced Options" page).
    task.EmailRecipient.clear();
    EXPECT_FALSE(Run(&task, [](TfrmSchedEditor *e) {
        uitest::WhenVisible(QStringLiteral("frmConfig"), [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        e->btnOk->click();
        e->btnCancel->click();
    }));
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests().last().text, refusal);
}

// Type 0 to type 1 on OK: the output file goes, the template file is taken
// from the template edit (which starts with the script file); the connection
// labels follow the type; Update Connection shows for a differing user ID
// and takes all three current values.
TEST_F(SchedEditor, TypeSwitchAndUpdateConnection)
{
    BoxRecorder boxes;
    TSchedTask task = Loaded();
    EXPECT_TRUE(Run(&task, [](TfrmSchedEditor *e) {
        EXPECT_EQ(e->txtOne1->text(), QStringLiteral("/data/load.sql"));
        e->cmbTasks->setCurrentIndex(1);
        EXPECT_FALSE(e->pnlOne->isHidden());
        EXPECT_TRUE(e->pnlTwo->isHidden());
        EXPECT_EQ(e->lblOne1->text(), QStringLiteral("Export template file name:"));
        EXPECT_EQ(e->lblDSN->text(), QStringLiteral("Will be read from the template file"));
        e->txtOne1->setText(QStringLiteral("/data/load.qet"));
        e->btnOk->click();
    }));
    EXPECT_EQ(task.TaskType, 1);
    EXPECT_EQ(task.InputFile, QStringLiteral("/data/load.qet"));
    EXPECT_TRUE(task.OutputFile.isEmpty());

    TSchedTask other = Loaded();
    other.CurrentUserID = QStringLiteral("reporter");
    other.CurrentPassword = QStringLiteral("pw");
    boxes.QueueAnswer(0); // Yes
    EXPECT_TRUE(Run(&other, [](TfrmSchedEditor *e) {
        EXPECT_FALSE(e->btnUpdateConnectionParams->isHidden()) << "a differing user ID alone";
        e->btnUpdateConnectionParams->click();
        EXPECT_EQ(e->lblUID->text(), QStringLiteral("reporter"));
        e->btnOk->click();
    }));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("The connection parameters (DSN, User id and password)")));
    EXPECT_EQ(other.UserID, QStringLiteral("reporter"));
    EXPECT_EQ(other.DSN, QStringLiteral("Sales"));

    TSchedTask declined = Loaded();
    declined.CurrentDSN = QStringLiteral("Stock");
    boxes.QueueAnswer(1); // No
    EXPECT_TRUE(Run(&declined, [](TfrmSchedEditor *e) {
        e->btnUpdateConnectionParams->click();
        EXPECT_EQ(e->lblDSN->text(), QStringLiteral("Sales"));
        e->btnOk->click();
    }));
    EXPECT_EQ(declined.DSN, QStringLiteral("Sales"));
}

// A task being written is kept from a stray Esc or close button: driven with
// keys and clicks where the focus is.
TEST(SchedEditorKeys, EscAndTheCloseButtonAskOnceSomethingWasEntered)
{
    BoxRecorder boxes;
    uitest::ExpectAsksBeforeDiscarding([] { return new TfrmSchedEditor; }, uitest::TypeIntoFirstTextBox, boxes);
}
