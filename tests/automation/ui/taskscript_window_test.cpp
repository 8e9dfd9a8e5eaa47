// A task script opened through File > Open of the main window: the window
// asks before it runs the calls, and qzsFunc_AutoTerminate ends the program
// through its normal close, which asks about unsaved text and sets the exit
// code from the counted errors.
#include "query/ui/querywindow_support.h"

#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "automation/ui/taskscriptwindows.h"
#include "dbaccess/directdb.h"
#include "query/ui/querywindowfactory.h"
#include "testenv.h"
#include "uiwait.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

using namespace querytest;

namespace {
// Shows a real main form on a fresh SQLite database and drives it through its menu and file
// dialog. Questions are answered from the queue in boxes, so answers must be queued before the
// action that raises them.
class TaskScriptWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the form exists, so whatever is found through the program path lands in a new
        // folder.
        SetProgramPathOverride(testenv::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tabrix"));
        InstallQueryWindow();
        InstallTaskScriptWindows();
        folder = testenv::NewFolder(QStringLiteral("qxf"));
        form = new TMainForm(QStringList{"tabrix", "-c" + db.ConnectionString()});
        // Stopped so that no periodic work of the form fires in the middle of a test.
        for (QTimer *t : form->findChildren<QTimer *>())
            t->stop();
        form->resize(1000, 700);
        form->show();
        menu = TMainMenu::Of(form);
        ASSERT_TRUE(menu);
        // A task script's login never asks: a blank user is the data source's default.
        TDirectDB::SetLoginPrompt([this](QObject *, QString *, QString *, QString *, TConnOptions *) {
            // Counted and refused, so a login that asks shows up in loginPrompts instead of
            // blocking the test.
            ++loginPrompts;
            return false;
        });
    }
    void TearDown() override
    {
        // The prompt captures this, so it must go before the fixture does.
        TDirectDB::SetLoginPrompt({});
        if (form) {
            // Unmodified editors can be closed without the question about unsaved text, for which
            // no answer is queued here.
            for (QMdiSubWindow *sub : form->MdiArea()->subWindowList())
                if (auto *w = qobject_cast<TfrmWork *>(sub->widget()))
                    w->txtQuery->setModified(false);
            delete form.data();
        }
        // Closed while the path override still holds, so the next test starts with a store of its
        // own.
        CloseSettingsStore();
        SetProgramPathOverride(QString());
    }

    // The file is closed when f leaves scope, so the text is fully on disk once the caller has the
    // path. Without the Text flag the \r\n ends are written as given.
    QString Write(const QString &name, const QString &text)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    // File > Open on `path`.
    void Open(const QString &path)
    {
        // Armed before the trigger, because the menu action may not return until the dialog is
        // closed.
        uitest::WhenVisible(QStringLiteral("dlgOpenFile"), [path](QWidget *dlg) {
            auto *fd = static_cast<QFileDialog *>(dlg);
            fd->setDirectory(QFileInfo(path).absolutePath());
            auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(QFileInfo(path).fileName());
            // done() is protected in QFileDialog but public in QDialog, hence the cast; being
            // virtual, it still reaches the file dialog's own version. Calling it directly passes
            // by the checks in accept().
            static_cast<QDialog *>(fd)->done(QDialog::Accepted);
        });
        form->MenuAction(QStringLiteral("FileOpenItem"))->trigger();
    }
    // Writes a script with one insert and a task that logs in with blank user and password, then
    // runs the script with `out` as its output file. There is no qzsFunc_AutoTerminate, so the
    // window must stay open.
    QString RunScriptTask(const QString &out)
    {
        const QString script = Write(QStringLiteral("s.sql"), QStringLiteral("insert into hits values (1)\r\nGO\r\n"));
        return Write(QStringLiteral("run.qxf"),
                     QStringLiteral("-- Task name: fill\r\nqzsFunc_AutoLogin(\"%1\", \"\", \"\")\r\n"
                                    "qzsFunc_RunScript(\"%2\", \"%3\")\r\n")
                         .arg(db.Dsn(), script, out));
    }

    BoxRecorder boxes;
    FreshSqliteDb db;
    QPointer<TMainForm> form;
    TMainMenu *menu = nullptr;
    QString folder;
    int loginPrompts = 0;
};
} // namespace

TEST_F(TaskScriptWindow, OpeningATaskScriptAsksAndYesRunsIt)
{
    // Exec returns the error text, so empty means the table was made.
    ASSERT_EQ(db.Exec(QStringLiteral("create table hits (id integer)")), QString());
    const QString out = folder + QStringLiteral("/out.txt");
    const QString task = RunScriptTask(out);

    boxes.QueueAnswer(1); // No
    Open(task);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().first().text.contains(QStringLiteral("run.qxf is a task script")));
    // After No neither the output file nor a row may exist, which shows that not even the first
    // calls ran.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select count(*) from hits")), "0");

    boxes.QueueAnswer(0); // Yes
    Open(task);
    // The count adds up over both opens: one question each, and no further box from the run
    // itself.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select count(*) from hits")), "1");
    EXPECT_TRUE(form->isVisible()) << "no qzsFunc_AutoTerminate: the program goes on";
    EXPECT_EQ(loginPrompts, 0);
}

TEST_F(TaskScriptWindow, TerminateBesideUnsavedTextAsksAndNoKeepsBoth)
{
    menu->FileNew();
    ASSERT_EQ(form->MdiArea()->subWindowList().size(), 1);
    auto *edited = qobject_cast<TfrmWork *>(form->MdiArea()->subWindowList().first()->widget());
    ASSERT_TRUE(edited);
    edited->txtQuery->setText(QStringLiteral("select 'unsaved'"));
    // The question on closing depends on this flag, so it is set outright and not left to setText.
    edited->txtQuery->setModified(true);

    const QString task = Write(QStringLiteral("end.qxf"), QStringLiteral("-- Task name: end\r\nqzsFunc_AutoTerminate()\r\n"));
    boxes.QueueAnswer(0); // run it
    boxes.QueueAnswer(1); // close without saving? No
    Open(task);
    // The close may start only after Open has returned, so the second question is waited for.
    ASSERT_TRUE(WaitUntil([&] { return boxes.Count() >= 2; }));
    // Lets a close that went on in spite of No take effect before the checks.
    QApplication::processEvents();
    EXPECT_EQ(boxes.Requests().at(1).text,
              QStringLiteral("Are you sure you want to close this query window without saving?"));
    EXPECT_TRUE(form->isVisible());
    // The edited window and the one opened for the task script.
    EXPECT_EQ(form->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(edited->txtQuery->text(), QStringLiteral("select 'unsaved'"));
}

TEST_F(TaskScriptWindow, TerminateAfterCountedErrorsClosesWithTheirNumber)
{
    // The first two calls each count one error, so the exit code is 1 + 1 = 2. The call behind
    // qzsFunc_AutoTerminate must not add to it.
    const QString task = Write(QStringLiteral("fail.qxf"),
                               QStringLiteral("-- Task name: fail\r\nqzsFunc_SwitchDatabase(\"x\")\r\n"
                                              "qzsFunc_NoSuchTask()\r\nqzsFunc_AutoTerminate()\r\n"
                                              "qzsFunc_RunScript(\"a\")\r\n"));
    boxes.QueueAnswer(0);
    Open(task);
    // The exit code is read only once the window is hidden, as the close comes through the event
    // loop.
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    EXPECT_EQ(form->ExitCode(), 2) << "two counted errors; the call after qzsFunc_AutoTerminate did not run";
}
