/*
 * Drives query windows from the outside, once through the main window's menu and once through the
 * start-up file. The first test opens windows with FileNew, follows one run through the menu
 * entries and buttons, then closes a window in three ways: by itself, by its frame and with the
 * main window. The fixture below swaps the task script runner for one that only collects the text,
 * so its tests can tell whether a script was shown, asked about or run. Program path, services and
 * the file to open are global state, set before a window is created and reset afterwards.
 */
#include "query/ui/querywindow_support.h"

#include "query/querywindowservices.h"

#include "app/datafolder.h"
#include "app/globals.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

using namespace querytest;

TEST(QueryWindowInMainWindow, MenuOpensAConnectedWindowAndFollowsTheRun)
{
    BoxRecorder boxes;
    FreshSqliteDb db;
    StartupValuesGuard values;
    SetProgramPathOverride(testenv::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tabrix"));
    SetXdgMimeProgram(QString());
    InstallQueryWindow();
    auto form = std::make_unique<TMainForm>(QStringList{"tabrix", "-c" + db.ConnectionString()});
    for (QTimer *t : form->findChildren<QTimer *>())
        t->stop(); // the start-up tick is this test's to give

    TMainMenu *menu = TMainMenu::Of(form.get());
    ASSERT_TRUE(menu);
    menu->FileNew();
    auto *window = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->connected);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(": Query - Untitled 1")))
        << window->windowTitle().toStdString();
    EXPECT_EQ(form->MdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(form->MdiArea()->subWindowList().first()->isMaximized()); // "ChildMax" is "1" by default

    QAction *execute = form->findChild<QAction *>(QStringLiteral("QueryExecuteItem"));
    QAction *cancel = form->findChild<QAction *>(QStringLiteral("QueryCancelItem"));
    ASSERT_TRUE(execute && cancel);
    window->txtQuery->setText(QStringLiteral("create table t(a int)\nGO\ninsert into t values (1)"));
    execute->trigger();
    // No events are handled between the trigger and these checks, so the running state must be set
    // before trigger() returns. The menu entries and the window's own buttons have to agree on it.
    EXPECT_TRUE(window->IsRunning());
    EXPECT_FALSE(execute->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(window->btnRunQuery->isEnabled());
    EXPECT_TRUE(window->btnStopQuery->isEnabled());
    ASSERT_TRUE(WaitUntil([window] { return !window->IsRunning(); }));
    EXPECT_TRUE(execute->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    // Counts the rows through the connection string, not through the window: "1" shows that both
    // statements ran and the insert ran once.
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select count(*) from t"), QStringLiteral("1"));

    // Closing the query window takes its sub-window with it.
    window->txtQuery->setModified(false);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(WaitUntil([&form] { return form->MdiArea()->subWindowList().isEmpty(); }, 5000));

    // Closing the frame closes the query window inside.
    menu->FileNew();
    ASSERT_EQ(form->MdiArea()->subWindowList().size(), 1);
    // A QPointer, because closing the frame should delete the query window; a plain pointer could
    // not show that.
    QPointer<TfrmWork> framed = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
    ASSERT_TRUE(framed);
    framed->txtQuery->setModified(false);
    EXPECT_TRUE(form->MdiArea()->subWindowList().first()->close());
    // Both parts are needed: an empty list alone would also hold if the query window had only been
    // taken out of its frame and lived on.
    EXPECT_TRUE(WaitUntil([&] { return framed.isNull() && form->MdiArea()->subWindowList().isEmpty(); }, 5000));

    // The program ends with a window open: it goes with the main window.
    menu->FileNew();
    window = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
    ASSERT_TRUE(window);
    window->txtQuery->setModified(false);
    // The main window is destroyed while the settings store and the program path are still in
    // place; only then are those undone.
    form.reset();
    CloseSettingsStore();
    SetProgramPathOverride(QString());
}

namespace {
// Opens windows with a task script as the file to open. SetUp writes the script and installs the
// collecting runner, Open() creates a window on it, and the tests compare `ran` and the recorded
// boxes.
class TaskScriptOpening : public ::testing::Test
{
protected:
    void SetUp() override
    {
        script = testenv::NewFolder(QStringLiteral("task")) + QStringLiteral("/nightly.QXF");
        // The file object is local, so it is closed and its text written out when SetUp returns,
        // before Open() needs it.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Connect(\"x\")\n");
        // The runner captures this fixture but sits in global services, so TearDown must take it
        // out before the fixture goes.
        QueryWindowServices().runTaskScript = [this](TfrmWork *, const QString &text, bool *) {
            ran << text;
            return QString();
        };
    }
    void TearDown() override
    {
        QueryWindowServices().runTaskScript = nullptr;
        FileToOpen.clear();
        SetUnattended(false);
        // The windows have no parent and belong to the fixture. They are deleted here, while the
        // database and the box recorder still exist.
        for (TfrmWork *w : windows) {
            w->txtQuery->setModified(false);
            delete w;
        }
    }
    TfrmWork *Open()
    {
        // The global is set just for the creation of this window; clearing it right after keeps
        // later windows from opening the script again.
        FileToOpen = script;
        TCommandLineOptions options;
        options.ConnectionString = db.ConnectionString();
        TfrmWork *w = CreateQueryWindow(nullptr, options);
        FileToOpen.clear();
        windows << w;
        return w;
    }
    // Looks through all boxes recorded so far, so once it is true it stays true for the rest of
    // the test.
    bool Asked() const
    {
        for (const BoxRequest &r : boxes.Requests())
            if (r.text.contains(QStringLiteral("is a task script")))
                return true;
        return false;
    }

    BoxRecorder boxes;
    FreshSqliteDb db;
    QString script;
    QStringList ran;
    QList<TfrmWork *> windows;
};
} // namespace

TEST_F(TaskScriptOpening, APersonIsShownTheScriptAndAskedFirst)
{
    // The answer is queued before Open(), because the question comes up while the window is being
    // created.
    boxes.QueueAnswer(1); // No
    TfrmWork *w = Open();
    EXPECT_TRUE(Asked());
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(w->txtQuery->text(), QStringLiteral("Connect(\"x\")\n"));
    EXPECT_EQ(w->GetScriptFileName(), script);

    boxes.QueueAnswer(0); // Yes
    Open();
    // `ran` gathers over both windows, so a single entry also shows that the refused opening ran
    // nothing.
    EXPECT_EQ(ran, (QStringList{"Connect(\"x\")\n"}));
}

TEST_F(TaskScriptOpening, AnUnattendedStartRunsItWithoutAsking)
{
    SetUnattended(true);
    Open();
    EXPECT_FALSE(Asked());
    EXPECT_EQ(ran.size(), 1);
}
