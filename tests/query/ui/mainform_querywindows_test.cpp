// The main window with real query windows inside: File > Exit asks every
// window as its own close does, captions name the program once, the frames
// show the program's icon, and the main window goes cleanly with windows open.
#include "query/ui/querywindow_support.h"

#include "app/ui/application.h"
#include "app/ui/dialogpopupcloser.h"
#include "app/datafolder.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "query/ui/querypages.h"
#include "uiwait.h"

#include <QAction>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

using namespace querytest;

namespace {
const QString kDiscardQuestion = QStringLiteral("Are you sure you want to close this query window without saving?");

int timesAsked(const BoxRecorder &boxes, const QString &text)
{
    int n = 0;
    for (const BoxRequest &r : boxes.Requests())
        n += r.text == text ? 1 : 0;
    return n;
}
} // namespace

class MainFormWithQueryWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = NewMainForm(db.ConnectionString());
        form->show();
        menu = TMainMenu::Of(form);
        ASSERT_TRUE(menu);
    }
    void TearDown() override
    {
        if (form) {
            for (TfrmWork *w : Windows())
                w->txtQuery->setModified(false);
            delete form.data();
        }
        CloseSettingsStore();
        SetProgramPathOverride(QString());
    }

    QList<TfrmWork *> Windows() const
    {
        QList<TfrmWork *> out;
        for (QMdiSubWindow *sub : form->MdiArea()->subWindowList()) {
            if (auto *w = qobject_cast<TfrmWork *>(sub->widget()))
                out << w;
        }
        return out;
    }

    // A new query window holding unsaved text.
    QPointer<TfrmWork> OpenModified(const QString &text)
    {
        menu->FileNew();
        auto *w = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
        EXPECT_TRUE(w && w->connected);
        w->txtQuery->setText(text);
        w->txtQuery->setModified(true);
        return w;
    }

    void Exit() { form->findChild<QAction *>(QStringLiteral("FileExitItem"))->trigger(); }

    BoxRecorder boxes;
    FreshSqliteDb db;
    StartupValuesGuard values;
    QPointer<TMainForm> form;
    TMainMenu *menu = nullptr;
};

TEST_F(MainFormWithQueryWindows, ExitAsksEveryWindowAndNoKeepsThemAll)
{
    QPointer<TfrmWork> first = OpenModified(QStringLiteral("select 1"));
    QPointer<TfrmWork> second = OpenModified(QStringLiteral("select 2"));

    // Yes for the first, No for the second: asked twice, and the program
    // stays open with both windows and their text.
    boxes.QueueAnswer(0);
    boxes.QueueAnswer(1);
    Exit();
    EXPECT_EQ(timesAsked(boxes, kDiscardQuestion), 2);
    QApplication::processEvents();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(form->MdiArea()->subWindowList().size(), 2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(first->txtQuery->text(), QStringLiteral("select 1"));
    EXPECT_TRUE(first->txtQuery->isModified());

    // No for the first: the exit stops there; nothing closes.
    boxes.QueueAnswer(1);
    Exit();
    EXPECT_EQ(timesAsked(boxes, kDiscardQuestion), 3);
    QApplication::processEvents();
    EXPECT_TRUE(first && second);
    EXPECT_TRUE(form->isVisible());

    // The answers of a refused exit are not kept: closing one window asks again.
    boxes.QueueAnswer(1);
    EXPECT_FALSE(first->close());
    EXPECT_EQ(timesAsked(boxes, kDiscardQuestion), 4);

    // Yes for both: asked once each, every window closes and the program with them.
    boxes.QueueAnswer(0);
    boxes.QueueAnswer(0);
    Exit();
    EXPECT_EQ(timesAsked(boxes, kDiscardQuestion), 6);
    EXPECT_TRUE(WaitUntil([&] { return first.isNull() && second.isNull(); }, 5000));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormWithQueryWindows, ExitAsksOnlyForWindowsWithUnsavedText)
{
    QPointer<TfrmWork> saved = OpenModified(QStringLiteral("select 1"));
    saved->txtQuery->setModified(false);
    QPointer<TfrmWork> unsaved = OpenModified(QStringLiteral("select 2"));
    boxes.QueueAnswer(1);
    Exit();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(timesAsked(boxes, kDiscardQuestion), 1);
    QApplication::processEvents();
    EXPECT_TRUE(saved && unsaved); // the unmodified window is kept too
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormWithQueryWindows, CaptionsNameTheProgramOnceAndFramesShowItsIcon)
{
    menu->FileNew();
    QPointer<TfrmWork> w = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
    ASSERT_TRUE(w);
    QMdiSubWindow *sub = form->MdiArea()->subWindowList().first();
    ASSERT_TRUE(sub->isMaximized()); // "ChildMax" is "1" by default
    const QString child = w->windowTitle();
    EXPECT_TRUE(child.endsWith(QStringLiteral(": Query - Untitled 1"))) << child.toStdString();
    EXPECT_FALSE(child.contains(QStringLiteral("Tabrix - ")));
    // The frame puts the child's caption in brackets after the program's name;
    // no second program name follows it.
    const QString title = form->windowTitle();
    EXPECT_TRUE(title.startsWith(QStringLiteral("Tabrix"))) << title.toStdString();
    EXPECT_EQ(title.count(QStringLiteral("Tabrix")), 1 + child.count(QStringLiteral("Tabrix"))) << title.toStdString();
    EXPECT_FALSE(title.endsWith(QStringLiteral("Tabrix")));

    // The program's icon, not the toolkit's, on the frame and the window.
    const QImage icon = ProgramIcon().pixmap(16).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(sub->windowIcon().pixmap(16).toImage(), icon);
    EXPECT_EQ(w->windowIcon().pixmap(16).toImage(), icon);
    EXPECT_EQ(form->windowIcon().pixmap(16).toImage(), icon);
}

TEST_F(MainFormWithQueryWindows, DestroyingTheMainWindowWithQueryWindowsOpenIsClean)
{
    QPointer<TfrmWork> first = OpenModified(QStringLiteral("select 1"));
    QPointer<TfrmWork> second = OpenModified(QStringLiteral("select 2"));
    second->txtQuery->setFocus(); // focus moves while the windows go
    QApplication::processEvents();
    ASSERT_TRUE(second->connection);
    // The program ends with the windows open (the loop is over): they go with
    // the main window, without questions, while it is still whole.
    const int asked = boxes.Count();
    delete form.data();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(boxes.Count(), asked);
    EXPECT_TRUE(MainForm.isNull());
    // Focus changes after the main window is gone reach nothing of it.
    QWidget other;
    other.show();
    other.setFocus();
    QApplication::processEvents();
}

// File > Open: the opened page's editor takes the keys typed next, from the
// start of the text, and the file heads Recent Files at once; saving under
// another name puts that name on top.
TEST_F(MainFormWithQueryWindows, OpenedFileTakesTheKeysAndHeadsRecentFiles)
{
    const QString folder = testenv::NewFolder(QStringLiteral("open"));
    OpenSettingsStoreAt(folder + QStringLiteral("/Tabrix.conf"), QString());
    const QString file = folder + QStringLiteral("/first.sql");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("select 1");
    }
    QAction *recent = form->findChild<QAction *>(QStringLiteral("RecentFiles1"));
    ASSERT_TRUE(recent);
    menu->LoadRecentFiles();
    EXPECT_FALSE(recent->isEnabled());

    QApplication::setActiveWindow(form);
    uitest::WhenVisible(QStringLiteral("dlgOpenFile"), [&](QWidget *dlg) {
        auto *fd = static_cast<QFileDialog *>(dlg);
        fd->setDirectory(folder);
        fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("first.sql"));
        static_cast<QDialog *>(fd)->done(QDialog::Accepted);
    });
    form->findChild<QAction *>(QStringLiteral("FileOpenItem"))->trigger();
    QApplication::processEvents();
    auto *w = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
    ASSERT_TRUE(w);
    ASSERT_EQ(w->txtQuery->text(), QStringLiteral("select 1"));
    // The main window is active again once the dialog has gone.
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w->txtQuery; }, 3000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("select 2 "));
    EXPECT_EQ(w->txtQuery->text(), QStringLiteral("select 2 select 1"));

    EXPECT_TRUE(recent->isEnabled());
    EXPECT_EQ(menu->RecentFileAt(1), file);

    const QString other = folder + QStringLiteral("/second.sql");
    w->QueryPages()->scriptFileName = other;
    ASSERT_TRUE(w->QueryPages()->SaveScript());
    EXPECT_EQ(menu->RecentFileAt(1), other);
    EXPECT_EQ(menu->RecentFileAt(2), file);
    EXPECT_EQ(ReadSetting(QStringLiteral("RecentFile1"), QString()), other);
}

// Open with the file name typed and Enter pressed while the name's completion
// list shows: the list goes with the dialog, and every key typed next lands in
// the opened page's editor (the first one went into the closed dialog's name).
TEST_F(MainFormWithQueryWindows, KeysAfterATypedFileNameAllReachTheEditor)
{
    const QString folder = testenv::NewFolder(QStringLiteral("typedopen"));
    const QString file = folder + QStringLiteral("/first.sql");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("select 1");
    }
    InstallDialogPopupCloser();
    menu->FileNew();
    auto *w = dynamic_cast<TfrmWork *>(menu->ActiveQueryWindow());
    ASSERT_TRUE(w);
    QApplication::setActiveWindow(form);

    bool listShown = false;
    uitest::WhenVisible(QStringLiteral("dlgOpenFile"), [&](QWidget *dlg) {
        auto *fd = static_cast<QFileDialog *>(dlg);
        fd->setDirectory(folder);
        auto *name = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QApplication::setActiveWindow(fd);
        name->setFocus();
        for (QChar c : QStringLiteral("first.sql"))
            QTest::keyClick(fd->windowHandle(), c.toLatin1());
        listShown = WaitUntil([&] { return name->completer() && name->completer()->popup()->isVisible(); }, 5000);
        QTest::keyClick(fd->windowHandle(), Qt::Key_Return);
    });
    form->findChild<QAction *>(QStringLiteral("OpenFileinExistingConnection1"))->trigger();
    ASSERT_TRUE(listShown) << "the file name's completion list never showed";
    ASSERT_EQ(w->txtQuery->text(), QStringLiteral("select 1"));

    QApplication::setActiveWindow(form);
    WaitUntil([&] { return QApplication::focusWidget() == w->txtQuery; }, 3000);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (QChar c : QStringLiteral("select 2 "))
        QTest::keyClick(form->windowHandle(), c.toLatin1());
    EXPECT_EQ(w->txtQuery->text(), QStringLiteral("select 2 select 1"));
}
