/*
 * Tests the window that registers the delivered ODBC drivers, and the questions the main window
 * asks about them, each in a DriverWorld with a driver list file of its own. BoxRecorder takes the
 * place of the message boxes: answers are queued in the order the questions will come, 0 for Yes
 * and 1 for No, and the texts are checked afterwards. The main window test is one sequence on a
 * single form, where the setting "ODBCDriversRegistered" and the wrong driver path left by one
 * block are the start of the next.
 */
#include "dbaccess/ui/frmdriverinstaller.h"
#include "../driverinstaller_support.h"
#include "app/settingsstore.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "boxes.h"
#include "ui/snapshot.h"
#include "ui/uiwait.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using drivertest::ReadAll;

namespace {
// Adds an empty settings store to the driver world, because the main window keeps there whether
// the drivers count as registered. The store is opened after the base set-up and closed before the
// base tear-down, so it does not outlive the world around it.
class DriverWindow : public drivertest::DriverWorld
{
protected:
    void SetUp() override
    {
        DriverWorld::SetUp();
        OpenSettingsStoreAt(testenv::NewFolder(QStringLiteral("settings")) + QStringLiteral("/Tabrix.conf"), QString());
    }
    void TearDown() override
    {
        CloseSettingsStore();
        DriverWorld::TearDown();
    }
};

// The window keeps the state of a driver under Qt::UserRole + 2. An item without that value reads
// as false, so it shows as "needed".
QString mark(const QListWidgetItem *item)
{
    return item->data(Qt::UserRole + 2).toBool() ? QStringLiteral("registered") : QStringLiteral("needed");
}

// Keeps the order of the boxes, so one comparison checks their number, sequence and wording.
QStringList texts(const BoxRecorder &boxes)
{
    QStringList all;
    for (const BoxRequest &r : boxes.Requests())
        all << r.text;
    return all;
}
} // namespace

TEST_F(DriverWindow, RegisterAndUnregisterFromTheList)
{
    DeliverSqlite();
    BoxRecorder boxes;
    TfrmDriverInstaller window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tabrix ODBC Installer"));
    ASSERT_EQ(window.lstDrivers->count(), 1);
    // The same item is read after each click, so the window has to update its rows in place; a
    // refilled list would leave this pointer dangling.
    QListWidgetItem *item = window.lstDrivers->item(0);
    EXPECT_EQ(item->text(), QStringLiteral("Tabrix SQLite3"));
    // A driver that still needs registering starts checked, so Install works on it without a
    // further click.
    EXPECT_EQ(item->checkState(), Qt::Checked);
    EXPECT_EQ(mark(item), QStringLiteral("needed"));
    EXPECT_EQ(window.lblTarget->text(), QStringLiteral("Drivers are registered in ") + SysIni());
    window.show();
    EXPECT_TRUE(SaveWidgetPng(&window, testenv::TempRoot() + QStringLiteral("/driverinstaller-need.png")));

    window.btnInstall->click();
    // Comparing the whole list shows that installing asks nothing beforehand.
    EXPECT_EQ(texts(boxes), QStringList{QStringLiteral("1 driver(s) successfully installed")});
    EXPECT_EQ(mark(item), QStringLiteral("registered"));
    EXPECT_EQ(item->checkState(), Qt::Checked); // the marks stay as the user left them
    EXPECT_TRUE(SaveWidgetPng(&window, testenv::TempRoot() + QStringLiteral("/driverinstaller-registered.png")));

    // Unregister asks first; No changes nothing.
    boxes.QueueAnswer(1);
    window.btnRemove->click();
    EXPECT_EQ(mark(item), QStringLiteral("registered"));
    boxes.QueueAnswer(0);
    window.btnRemove->click();
    // mid(1) leaves out the message of the install. What remains is a question for each of the two
    // clicks and one result, so the No brought no result box.
    EXPECT_EQ(texts(boxes).mid(1),
              QStringList({QStringLiteral("This will remove all the selected drivers and their associated DNS. Do you "
                                          "want to continue?"),
                           QStringLiteral("This will remove all the selected drivers and their associated DNS. Do you "
                                          "want to continue?"),
                           QStringLiteral("1 driver(s) successfully removed")}));
    EXPECT_EQ(mark(item), QStringLiteral("needed"));

    // A window opened on a registered driver starts with it unchecked.
    window.btnInstall->click();
    TfrmDriverInstaller second;
    // The first window kept its check mark after installing, while a new one works out its marks
    // from what is registered.
    EXPECT_EQ(second.lstDrivers->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(mark(second.lstDrivers->item(0)), QStringLiteral("registered"));
}

TEST_F(DriverWindow, TheSetupProgramChecksPathsOnceAfterShowing)
{
    DeliverSqlite();
    TOdbcInstFile sys(SysIni());
    ASSERT_TRUE(sys.Load());
    QString error;
    // Registers the driver under a path outside DriversDir(), which gives the check exactly one
    // entry to report.
    ASSERT_TRUE(sys.SetValues(QStringLiteral("Tabrix SQLite3"),
                              {{QStringLiteral("Driver"), QStringLiteral("/opt/old/libsqlite3odbc.so")}}, &error));
    // The check belongs to the setup program, which is told by its name, so the name is set before
    // the window is made.
    SetProgram(QStringLiteral("orvanest"));
    BoxRecorder boxes;
    boxes.QueueAnswer(0);
    TfrmDriverInstaller window;
    EXPECT_EQ(boxes.Count(), 0); // nothing before it is shown
    window.show();
    ASSERT_TRUE(window.tmrMain->isActive());
    // Restarting with an interval of 0 lets the check run in the next round of events instead of
    // after the real delay.
    window.tmrMain->setInterval(0);
    window.tmrMain->start();
    // Ends as soon as the question and the result have come. Fifty rounds of at most 20 ms each
    // keep a check that does not run from hanging the test.
    for (int i = 0; i < 50 && boxes.Count() < 2; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("1 ODBC driver DLL(s) are referring")));
    EXPECT_EQ(boxes.Requests()[1].text, QStringLiteral("Driver location has been updated"));
    // `sys` still holds the old path it set itself; the window wrote the new one to the file, so
    // it has to be loaded again.
    ASSERT_TRUE(sys.Load());
    EXPECT_EQ(sys.Value(QStringLiteral("Tabrix SQLite3"), QStringLiteral("Driver")),
              DriversDir() + QStringLiteral("libsqlite3odbc.so"));
    // Shown again: no second check.
    window.hide();
    window.show();
    EXPECT_FALSE(window.tmrMain->isActive());
}

TEST_F(DriverWindow, TheMainWindowOffersRegistrationOnItsFirstTick)
{
    DeliverSqlite();
    InstallDriverInstallerWindow();
    TOdbcInstFile sys(SysIni());
    ASSERT_TRUE(sys.Load());
    QString error;
    ASSERT_TRUE(sys.SetValues(QStringLiteral("Tabrix SQLite3"),
                              {{QStringLiteral("Driver"), QStringLiteral("/opt/old/libsqlite3odbc.so")}}, &error));
    auto *form = new TMainForm(QStringList{QStringLiteral("tabrix")});
    // A tick in between would make the offer on its own and use up the answers queued for the
    // calls below.
    for (QTimer *t : form->findChildren<QTimer *>())
        t->stop();

    {
        // The wrong path, then the offer: both answered No.
        BoxRecorder boxes;
        // The first answer goes to the question about the wrong path, the second to the offer. No
        // to the first leaves the path wrong, so that question comes back in the blocks that
        // follow.
        boxes.QueueAnswer(1);
        boxes.QueueAnswer(1);
        form->OfferDriverRegistration();
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("1 ODBC driver DLL(s) are referring")));
        EXPECT_TRUE(boxes.Requests()[1].text.startsWith(QStringLiteral("Your copy of Tabrix came with ODBC drivers.")));
        EXPECT_EQ(ReadSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("No")), QStringLiteral("No"));
    }
    {
        // After No the offer comes again at the next start, as the README says.
        BoxRecorder boxes;
        boxes.QueueAnswer(1);
        boxes.QueueAnswer(1);
        form->OfferDriverRegistration();
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_TRUE(boxes.Requests()[1].text.startsWith(QStringLiteral("Your copy of Tabrix came with ODBC drivers.")));
        QFile readme(QStringLiteral(TABRIX_TEST_SOURCE_DIR) + QStringLiteral("/README.md"));
        ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
        // simplified() turns line breaks into single spaces, so a sentence wrapped in the README
        // still matches. Changing how often the offer comes means changing these sentences too.
        const QString text = QString::fromUtf8(readme.readAll()).simplified();
        EXPECT_FALSE(text.contains(QStringLiteral("skipped once answered")));
        EXPECT_TRUE(text.contains(QStringLiteral("The offer is made at every start until it is answered Yes")));
        EXPECT_TRUE(text.contains(QStringLiteral("after No it comes again at the next start")));
    }
    {
        // Yes to the offer opens the window modally; closing it counts as registered.
        BoxRecorder boxes;
        boxes.QueueAnswer(1);
        boxes.QueueAnswer(0);
        bool seen = false;
        // Set up before the call, because the modal window keeps OfferDriverRegistration from
        // returning until it is closed.
        uitest::WhenVisible(QStringLiteral("frmDriverInstaller"), [&seen](QWidget *w) {
            seen = true;
            static_cast<TfrmDriverInstaller *>(w)->btnClose->click();
        });
        form->OfferDriverRegistration();
        EXPECT_TRUE(seen);
        // Nothing was installed in the window, so it is having opened it that counts, not a
        // registered driver.
        EXPECT_EQ(ReadSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("No")), QStringLiteral("Yes"));
    }
    {
        // Registered: only the path question remains.
        BoxRecorder boxes;
        // One answer is enough: the setting now leaves out the offer, but not the path question.
        boxes.QueueAnswer(1);
        form->OfferDriverRegistration();
        EXPECT_EQ(boxes.Count(), 1);
    }
    {
        // "SkipOdbcRegistration.dat" counts as registered.
        WriteSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("No"));
        // The setting was put back to "No", so the marker file alone has to stop the offer. It is
        // empty, so its presence counts and not its content.
        drivertest::WriteAll(programDir + QStringLiteral("/SkipOdbcRegistration.dat"), "");
        BoxRecorder boxes;
        boxes.QueueAnswer(1);
        form->OfferDriverRegistration();
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_EQ(ReadSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("No")), QStringLiteral("Yes"));
    }
    {
        // Help > "Register ODBC Drivers ...": enabled, modal, writes the setting.
        WriteSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("No"));
        QAction *entry = MainMenuEntry(form, QStringLiteral("mnuRegisterODBCDrivers"));
        ASSERT_NE(entry, nullptr);
        // Checked after this call, because a change of the active form is where the entry could be
        // turned off.
        form->ActiveFormChanged();
        EXPECT_TRUE(entry->isEnabled());
        bool modal = false;
        uitest::WhenVisible(QStringLiteral("frmDriverInstaller"), [&modal](QWidget *w) {
            // Has to be read while the window is open, as it is closed in the next step.
            modal = w->isModal();
            static_cast<TfrmDriverInstaller *>(w)->btnClose->click();
        });
        entry->trigger();
        EXPECT_TRUE(modal);
        EXPECT_EQ(ReadSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("No")), QStringLiteral("Yes"));
    }
    // Deleted here, while the settings store that TearDown closes is still open.
    delete form;
}
