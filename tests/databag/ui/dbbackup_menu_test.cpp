// Tools > Offline Backup in a connected window: "Backup ..." and "Restore ..."
// are enabled once installed and open their wizards.
#include "../../query/ui/querywindow_support.h"

#include "../databagsupport.h"
#include "app/ui/mainmenu.h"
#include "databag/ui/dbbackuptools.h"
#include "query/querytools.h"
#include "uiwait.h"

#include <QMenuBar>
#include <gtest/gtest.h>

using namespace querytest;

// Puts a main form on a fresh SQLite database, installs the backup tools and triggers each Offline
// Backup entry, expecting it to be enabled and to bring up its own window. The tool services are
// copied before the install and put back at the end, so that later tests in the process find them
// as they were.
TEST(BackupMainMenu, BackupAndRestoreAreEnabledAndOpenTheirWizards)
{
    BoxRecorder boxes;
    FreshSqliteDb db;
    StartupValuesGuard values;
    const TQueryToolServices saved = QueryToolServices();
    ASSERT_EQ(db.Exec("create table t (id integer)"), QString());
    QPointer<TMainForm> form = NewMainForm(db.ConnectionString());
    InstallDBBackup();
    form->show();
    TMainMenu *menu = TMainMenu::Of(form);
    ASSERT_TRUE(menu);
    menu->FileNew();
    ApplyUnavailableMenuEntries(form);
    auto entry = [&](const char *name) { return form->menuBar()->findChild<QAction *>(QLatin1String(name)); };
    ASSERT_TRUE(entry("Backup1") && entry("Restore1"));
    for (const auto &[action, window] : {std::pair{"Backup1", "frmDBBackup"}, std::pair{"Restore1", "frmDBRestore"}}) {
        EXPECT_TRUE(entry(action)->isEnabled()) << action;
        bool shown = false;
        // Set up before the trigger because shown is read right after it. The reject is queued, so
        // it runs once this callback has returned.
        uitest::WhenVisible(QLatin1String(window), [&](QWidget *w) {
            shown = true;
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        entry(action)->trigger();
        EXPECT_TRUE(shown) << window;
    }
    for (auto *w : form->findChildren<TfrmWork *>())
        w->txtQuery->setModified(false);
    delete form.data();
    QueryToolServices() = saved;
}
