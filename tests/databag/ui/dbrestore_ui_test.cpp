// The offline restore wizard offscreen over real SQLite files: a damaged
// container is refused, the order grid moves rows and takes a typed target
// name (quotes and all), and the restore fills the query window's database.
#include "../databagsupport.h"

#include "boxes.h"
#include "catalog/dbtablecollection.h"
#include "catalog/plugincollection.h"
#include "databag/dbbackuprun.h"
#include "databag/ui/frmdbrestore.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "snapshot.h"
#include "testenv.h"
#include "uiwait.h"

#include <Qsci/qsciscintilla.h>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace bagtest;
using uitest::Child;

namespace {
// Takes the offline restore wizard from its first click to the objects it leaves in a target
// database. The tests make a container with TDBBackupRun, connect to an empty target, hand their
// clicks to WhenVisible and then call Execute, which shows the window and lets them run. Column,
// Included and RowOf read the order grid, where column 0 holds the check box, 1 the kind, 2 the
// source name and 3 the target name. BoxRecorder keeps the messages, and Dump reads the databases
// once the wizard has closed.
std::unique_ptr<TDirectDB> ConnectLite(const FreshSqliteDb &lite)
{
    return std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
}

// Keeps the order of Requests(), which matters because the tests pick single messages by index.
QStringList Texts(const BoxRecorder &boxes)
{
    QStringList texts;
    for (const BoxRequest &r : boxes.Requests())
        texts << r.text;
    return texts;
}

// Needs an item in each cell of the column: item() returns null for an empty cell, and text() is
// called on it directly.
QStringList Column(QTableWidget *grid, int column)
{
    QStringList texts;
    for (int i = 0; i < grid->rowCount(); ++i)
        texts << grid->item(i, column)->text();
    return texts;
}
} // namespace

// One window goes through three refused files and then a good one, so the boxes add up: three
// refusals and one completion message make the four expected at the end.
TEST(RestoreWizard, RefusesADamagedFileAndRestoresUnderATypedName)
{
    FreshSqliteDb source;
    ASSERT_EQ(source.Exec("CREATE TABLE a (id INTEGER PRIMARY KEY, note VARCHAR(10))"), QString());
    ASSERT_EQ(source.Exec("CREATE TABLE b (id INTEGER PRIMARY KEY)"), QString());
    ASSERT_EQ(source.Exec("INSERT INTO a VALUES (1, 'x'), (2, NULL)"), QString());
    const QString folder = testenv::NewFolder();
    const QString container = folder + QStringLiteral("/good.obak");
    {
        // The inner block ends the run and its connection to the source before the restore begins.
        auto db = ConnectLite(source);
        TDBBackupRun run(db.get(), nullptr);
        // The empty object list sets no limit: both a and b go into the container, as the grid
        // shows later.
        ASSERT_TRUE(run.Run(container, TDBBackupRun::kTables, TDBObjectListParser()));
    }
    QFile damaged(folder + QStringLiteral("/bad.obak"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file exists and can be read but holds nothing except 40 equal bytes, so it gets past the
    // "not found" check and has to fail on its content.
    damaged.write(QByteArray(40, 'x'));
    damaged.close();

    FreshSqliteDb target;
    auto db = ConnectLite(target);
    TDBTableCollection tables;
    BoxRecorder boxes;
    TfrmDBRestore wizard;
    uitest::WhenVisible(QStringLiteral("frmDBRestore"), [&](QWidget *w) {
        auto *file = Child<QLineEdit>(w, "txtInputFileName");
        // No file, a file that is not there, a file that is no backup.
        for (const QString &name : {QStringLiteral("  "), folder + QStringLiteral("/none.obak"),
                                    folder + QStringLiteral("/bad.obak")}) {
            file->setText(name);
            Child<QPushButton>(w, "btnOpen")->click();
            // Restore has to stay disabled after each refusal, so that a run cannot start without
            // a valid container.
            EXPECT_FALSE(Child<QPushButton>(w, "btnRestore")->isEnabled());
        }
        // One message for each name, in loop order. The first name is two blanks, which counts as
        // no file at all.
        EXPECT_EQ(Texts(boxes),
                  (QStringList{"No input file provided. Select a backup file that you wish to restore before proceeding",
                               folder + QStringLiteral("/none.obak not found. Please select a valid backup file."),
                               "The selected file is not a valid backup file."}));
        // The label tells the result of the last attempt, bad.obak, and is read before the good
        // container is opened.
        EXPECT_EQ(Child<QLabel>(w, "lblSourceRdbms")->text(), QStringLiteral("Input file is corrupted"));
        file->setText(container);
        Child<QPushButton>(w, "btnOpen")->click();
        auto *grid = Child<QTableWidget>(w, "grdOrder");
        EXPECT_EQ(Column(grid, 2), (QStringList{"a", "b"}));
        // Picking is the first choice; "all objects" takes every object of
        // a chosen kind and locks the picks.
        auto *all = Child<QRadioButton>(w, "rdbAllObjects");
        auto *pick = Child<QRadioButton>(w, "rdbSelectiveObjects");
        EXPECT_TRUE(pick->isChecked());
        EXPECT_EQ(all->text(), QStringLiteral("Restore all objects in the database"));
        EXPECT_EQ(pick->text(), QStringLiteral("Let me pick the object I want to restore"));
        // Unchecked first so that the loop below proves something: "all objects" has to check this
        // row again, not merely leave it checked.
        grid->item(0, 0)->setCheckState(Qt::Unchecked);
        all->click();
        for (int i = 0; i < grid->rowCount(); ++i) {
            EXPECT_EQ(grid->item(i, 0)->checkState(), Qt::Checked);
            EXPECT_FALSE(grid->item(i, 0)->flags() & Qt::ItemIsUserCheckable);
        }
        pick->click();
        // Going back to picking unlocks the check boxes that "all objects" had locked.
        EXPECT_TRUE(grid->item(0, 0)->flags() & Qt::ItemIsUserCheckable);
        grid->setCurrentCell(0, 2);
        Child<QPushButton>(w, "btnDown")->click();
        EXPECT_EQ(Column(grid, 2), (QStringList{"b", "a"}));
        // The current cell moves along with its row: a now stands in row 1, so btnUp acts on it at
        // once and brings it back to row 0.
        EXPECT_EQ(grid->currentRow(), 1);
        Child<QPushButton>(w, "btnUp")->click();
        EXPECT_EQ(Column(grid, 2), (QStringList{"a", "b"}));
        // The table's design is shown (and not taken as an edit); a name
        // typed into the grid then makes the table.
        QCoreApplication::processEvents();
        EXPECT_FALSE(Child<QPlainTextEdit>(w, "txtTargetTableScript")->toPlainText().isEmpty());
        // Without the C++ escapes the text is "New ""Name""". The outer quotes delimit an SQL
        // identifier and each doubled quote inside stands for one, so the table is called New
        // "Name".
        grid->item(0, 3)->setText(QStringLiteral("\"New \"\"Name\"\"\""));
        // Row 1 is b. With its check removed it must not reach the target, which the sqlite_master
        // query at the end confirms.
        grid->item(1, 0)->setCheckState(Qt::Unchecked);
        SaveWidgetPng(w, QStringLiteral(TABRIX_TEST_BINARY_DIR "/screens/restore_wizard.png"));
        Child<QPushButton>(w, "btnRestore")->click();
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    wizard.Execute(TCatalogContext{db.get(), nullptr, nullptr, &tables});
    ASSERT_EQ(boxes.Count(), 4) << Texts(boxes).join("|").toStdString();
    EXPECT_TRUE(Texts(boxes).at(3).startsWith(QStringLiteral("Restore completed successfully")))
        << Texts(boxes).at(3).toStdString();
    // ORDER BY fixes the row order on both sides, so the two dumps can be compared directly; row 2
    // also shows that a NULL note survives.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT * FROM \"New \"\"Name\"\"\" ORDER BY 1"),
              Dump(source.ConnectionString(), "SELECT * FROM a ORDER BY 1"));
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT name FROM sqlite_master ORDER BY 1"),
              QStringList{"New \"Name\""});
}

namespace {
// Loads the plugin folder only when the alias is not known yet, so later calls use the collection
// already in memory. The result is still null if the folder has no such plugin, which is why tests
// check it before going on.
TDBPlugin *Plugin(const char *alias)
{
    if (!GetPluginCollection()->FindByAlias(QString::fromLatin1(alias)))
        GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
    return GetPluginCollection()->FindByAlias(QString::fromLatin1(alias));
}

// Gives the source names of the checked rows in grid order. A name can come twice, since a table's
// trigger script is listed under the name of the table.
QStringList Included(QTableWidget *grid)
{
    QStringList names;
    for (int i = 0; i < grid->rowCount(); ++i)
        if (grid->item(i, 0)->checkState() == Qt::Checked)
            names << grid->item(i, 2)->text();
    return names;
}

// Returns the first row with this source name, or -1 if there is none. Where a table and its
// triggers share a name, the row that stands higher wins.
int RowOf(QTableWidget *grid, const QString &name)
{
    for (int i = 0; i < grid->rowCount(); ++i)
        if (grid->item(i, 2)->text() == name)
            return i;
    return -1;
}

// A SQLite backup of a table with a trigger and a view on it.
QString LiteBackup(const QString &folder)
{
    // The source database and its connection end with this function; callers work from the
    // container path alone.
    FreshSqliteDb source;
    // EXPECT is used because a fatal gtest assertion needs a function that returns void, and this
    // one returns the path.
    EXPECT_EQ(source.Exec("CREATE TABLE a (id INTEGER PRIMARY KEY, note VARCHAR(10))"), QString());
    EXPECT_EQ(source.Exec("INSERT INTO a VALUES (1, 'x'), (2, NULL)"), QString());
    EXPECT_EQ(source.Exec("CREATE VIEW v AS SELECT note FROM a"), QString());
    // The trigger body only selects a constant, so it cannot alter the rows should it fire while
    // they are loaded.
    EXPECT_EQ(source.Exec("CREATE TRIGGER a_t AFTER INSERT ON a BEGIN SELECT 1; END"), QString());
    const QString container = folder + QStringLiteral("/lite.obak");
    auto db = ConnectLite(source);
    TDBBackupRun run(db.get(), Plugin("SQLite"));
    EXPECT_TRUE(run.Run(container, TDBBackupRun::kTables | TDBBackupRun::kViews | TDBBackupRun::kTriggers,
                        TDBObjectListParser()));
    return container;
}
} // namespace

// Same DBMS: the kind boxes choose the rows ("Restore Triggers" the trigger
// scripts), View Script shows a member's script, and a script without a
// selection is refused with its message.
TEST(RestoreWizard, KindBoxesAndViewScriptForABackupOfTheSameDbms)
{
    ASSERT_NE(Plugin("SQLite"), nullptr);
    const QString folder = testenv::NewFolder();
    const QString container = LiteBackup(folder);
    FreshSqliteDb target;
    auto db = ConnectLite(target);
    TDBTableCollection tables;
    BoxRecorder boxes;
    TfrmDBRestore wizard;
    // Filled inside the script window's callback and compared after Execute, when that window is
    // gone.
    QString shownScript, shownCaption;
    uitest::WhenVisible(QStringLiteral("frmDBRestore"), [&](QWidget *w) {
        auto *grid = Child<QTableWidget>(w, "grdOrder");
        // Clicked before a file has been opened, to get the message for a missing file.
        Child<QPushButton>(w, "btnViewScript")->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(Texts(boxes).at(0), QStringLiteral("Selected file is NULL. Cannot continue"));
        // Return in the file name opens it (not the file dialog).
        Child<QLineEdit>(w, "txtInputFileName")->setText(container);
        QTest::keyClick(Child<QLineEdit>(w, "txtInputFileName"), Qt::Key_Return);
        EXPECT_EQ(Child<QLabel>(w, "lblSourceRdbms")->text(), QStringLiteral("SQLite"));
        EXPECT_EQ(Child<QLabel>(w, "lblTargetRdbms")->text(), QStringLiteral("SQLite"));
        // Three members: table a, view v and the trigger script of a.
        EXPECT_EQ(Child<QLabel>(w, "lblObjectCount")->text(), QStringLiteral("3"));
        EXPECT_FALSE(Child<QLabel>(w, "lblWarning")->isVisible());
        EXPECT_FALSE(Child<QLabel>(w, "lblCreatedOn")->text().isEmpty());
        EXPECT_EQ(Column(grid, 1), (QStringList{"Table", "View", "Triggers"}));
        // The trigger script carries its table's name, so a appears twice, first as the table and
        // then as its triggers.
        EXPECT_EQ(Included(grid), (QStringList{"a", "v", "a"}));
        EXPECT_FALSE(Child<QPlainTextEdit>(w, "txtTargetTableScript")->isEnabled());
        auto *triggers = Child<QCheckBox>(w, "chkTriggers");
        ASSERT_TRUE(triggers->isEnabled());
        triggers->click();
        EXPECT_EQ(Included(grid), (QStringList{"a", "v"}));
        Child<QCheckBox>(w, "chkViews")->click();
        EXPECT_EQ(Included(grid), (QStringList{"a"}));
        // These two clicks check both kinds again, so the restore further down covers all three
        // rows.
        triggers->click();
        Child<QCheckBox>(w, "chkViews")->click();
        // Takes away the current cell, so that View Script has nothing to show and must refuse.
        grid->setCurrentCell(-1, -1);
        Child<QPushButton>(w, "btnViewScript")->click();
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_EQ(Texts(boxes).at(1),
                  QStringLiteral("You must select an object from the list before viewing its script"));
        // Set up before the click that opens the script window. It closes that window by a queued
        // reject, after which the wizard's own callback can go on.
        uitest::WhenVisible(QStringLiteral("frmSQLScript"), [&](QWidget *script) {
            shownCaption = script->windowTitle();
            shownScript = Child<QsciScintilla>(script, "txtMain")->text();
            QMetaObject::invokeMethod(script, "reject", Qt::QueuedConnection);
        });
        // Row 1 is the view v, whose name and CREATE VIEW text are looked for after the wizard has
        // closed.
        grid->setCurrentCell(1, 2);
        Child<QPushButton>(w, "btnViewScript")->click();
        Child<QPushButton>(w, "btnRestore")->click();
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    wizard.Execute(TCatalogContext{db.get(), Plugin("SQLite"), nullptr, &tables});
    EXPECT_TRUE(shownCaption.contains(QStringLiteral("Script for v"))) << shownCaption.toStdString();
    EXPECT_TRUE(shownScript.contains(QStringLiteral("CREATE VIEW v"), Qt::CaseInsensitive)) << shownScript.toStdString();
    // Three boxes: no file, no selection, and the finished restore.
    ASSERT_EQ(boxes.Count(), 3) << Texts(boxes).join("|").toStdString();
    EXPECT_EQ(Texts(boxes).at(2), QStringLiteral("Restore completed successfully"));
    // The trigger shows up here under its own name, a_t, although the grid listed it under a.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT type, name FROM sqlite_master ORDER BY 2"),
              (QStringList{"table | a", "trigger | a_t", "view | v"}));
    // Reading through the view shows that it works on the restored table. SQLite sorts NULL first,
    // so <NULL> comes before x.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT * FROM v ORDER BY 1"), (QStringList{"<NULL>", "x"}));
}

// Another DBMS: the warning shows, only tables can be chosen, and a table's
// CREATE script can be edited: the target name is read from its first line
// ("error" when the "(" comes at once, empty when only blanks stand
// before it); the edited script and name make and fill the table.
TEST(RestoreWizard, ABackupOfAnotherDbmsRestoresTablesUnderTheEditedDesign)
{
    TABRIX_REQUIRE_POSTGRES();
    ASSERT_NE(Plugin("SQLite"), nullptr);
    const QString folder = testenv::NewFolder();
    const QString container = LiteBackup(folder);
    FreshSqliteDb source; // for the expected rows
    // LiteBackup's own database ended with that call, so the same table and rows are made again to
    // compare with.
    ASSERT_EQ(source.Exec("CREATE TABLE a (id INTEGER PRIMARY KEY, note VARCHAR(10))"), QString());
    ASSERT_EQ(source.Exec("INSERT INTO a VALUES (1, 'x'), (2, NULL)"), QString());
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
    TDBTableCollection tables;
    BoxRecorder boxes;
    TfrmDBRestore wizard;
    QStringList names;
    uitest::WhenVisible(QStringLiteral("frmDBRestore"), [&](QWidget *w) {
        auto *grid = Child<QTableWidget>(w, "grdOrder");
        Child<QLineEdit>(w, "txtInputFileName")->setText(container);
        Child<QPushButton>(w, "btnOpen")->click();
        EXPECT_TRUE(Child<QLabel>(w, "lblWarning")->isVisible());
        // The kinds that cannot be restored here must be unchecked as well as disabled; a box left
        // checked could not be cleared by the user.
        for (const char *name : {"chkViews", "chkStoredProcs", "chkTriggers"}) {
            EXPECT_FALSE(Child<QCheckBox>(w, name)->isEnabled()) << name;
            EXPECT_FALSE(Child<QCheckBox>(w, name)->isChecked()) << name;
        }
        // a stands here once, unlike in a restore to the same DBMS: its row as a table is included
        // and its triggers are not.
        EXPECT_EQ(Included(grid), QStringList{"a"});
        grid->setCurrentCell(RowOf(grid, QStringLiteral("a")), 2);
        auto *script = Child<QPlainTextEdit>(w, "txtTargetTableScript");
        auto *name = Child<QLineEdit>(w, "txtTargetTableName");
        ASSERT_TRUE(script->isEnabled());
        const QString generated = script->toPlainText();
        EXPECT_TRUE(generated.contains(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive)) << generated.toStdString();
        // Keeps what follows the first "(", that is the columns and the closing part, so that each
        // new head ending in "(" makes a whole script again. For "CREATE TABLE a (id int)" the
        // body is "id int)".
        const QString body = generated.mid(generated.indexOf(QLatin1Char('(')) + 1);
        for (const QString &first : {QStringLiteral("create table NewName ("), QStringLiteral("create table ("),
                                     QStringLiteral("create table    (")}) {
            // Pending events are handled after each change and before the name field is read, so
            // that the field has had the chance to follow the script.
            script->setPlainText(first + body);
            QCoreApplication::processEvents();
            names << name->text();
        }
        // The last blank-only head left the name empty, so a proper head is set again; restored_a
        // is the name the run has to use.
        script->setPlainText(QStringLiteral("create table restored_a (") + body);
        QCoreApplication::processEvents();
        SaveWidgetPng(w, QStringLiteral(TABRIX_TEST_BINARY_DIR "/screens/restore_wizard_other_dbms.png"));
        Child<QPushButton>(w, "btnRestore")->click();
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    wizard.Execute(TCatalogContext{&db, Plugin("PostgreSQL"), nullptr, &tables});
    // The entries follow the loop: a normal name, then "(" right after the single blank, then
    // several blanks before it.
    EXPECT_EQ(names, (QStringList{"NewName", "error", ""}));
    ASSERT_EQ(boxes.Count(), 1) << Texts(boxes).join("|").toStdString();
    EXPECT_EQ(Texts(boxes).at(0), QStringLiteral("Restore completed successfully"));
    // The rows went from SQLite to PostgreSQL and must still read the same, the NULL note
    // included.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT * FROM restored_a ORDER BY 1"),
              Dump(source.ConnectionString(), "SELECT * FROM a ORDER BY 1"));
    // The edited name replaces the original one, so no table a may have been made beside
    // restored_a.
    EXPECT_EQ(Dump(target.ConnectionString(),
                   "SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tablename = 'a'"),
              QStringList{"0"});
}

// The Restore button turns into Stop while the run goes: a click asks the
// run to end, the table being loaded is finished, the next one is not
// started, and the end is reported as a run with errors.
TEST(RestoreWizard, StopEndsTheRunAfterTheTableBeingLoaded)
{
    FreshSqliteDb source;
    // The recursion starts at 1 and adds rows while i < 50000; the row 49999 still yields 50000
    // and then it stops, which gives exactly 50000 rows. A load of this size leaves time for the
    // poll timer to fire while it is going on.
    ASSERT_EQ(source.Exec("CREATE TABLE a_big (id INTEGER PRIMARY KEY, v VARCHAR(20)); WITH RECURSIVE n(i) AS "
                          "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                          "INSERT INTO a_big SELECT i, printf('row %d', i) FROM n"),
              QString());
    // This is the table that must not be started once Stop has been clicked.
    ASSERT_EQ(source.Exec("CREATE TABLE b_small (id INTEGER PRIMARY KEY)"), QString());
    const QString folder = testenv::NewFolder();
    const QString container = folder + QStringLiteral("/stop.obak");
    {
        auto db = ConnectLite(source);
        TDBBackupRun run(db.get(), nullptr);
        ASSERT_TRUE(run.Run(container, TDBBackupRun::kTables, TDBObjectListParser()));
    }
    FreshSqliteDb target;
    auto db = ConnectLite(target);
    TDBTableCollection tables;
    BoxRecorder boxes;
    // Queued before the wizard opens, because the question about the log comes up while the
    // restore click is still being handled.
    boxes.QueueAnswer(1); // no log
    TfrmDBRestore wizard;
    QString captionWhileRunning, statusAfterStop;
    uitest::WhenVisible(QStringLiteral("frmDBRestore"), [&](QWidget *w) {
        Child<QLineEdit>(w, "txtInputFileName")->setText(container);
        Child<QPushButton>(w, "btnOpen")->click();
        auto *restore = Child<QPushButton>(w, "btnRestore");
        // Stop is clicked once the status tells that the first table is
        // being restored.
        auto *poll = new QTimer(w);
        // The timer can fire during the run only if the restore lets events through. restore, w
        // and poll are copied because they belong to the outer callback, while the captured
        // strings belong to the test and outlive the window.
        QObject::connect(poll, &QTimer::timeout, w, [&, restore, w, poll] {
            if (!Child<QLabel>(w, "lblStatus")->text().startsWith(QStringLiteral("Restoring a_big")))
                return;
            // Stopped before the click so that no later tick presses the button a second time.
            poll->stop();
            captionWhileRunning = restore->text();
            // The same button now acts as Stop. The status is read straight after the click,
            // before the run can put another text there.
            restore->click();
            statusAfterStop = Child<QLabel>(w, "lblStatus")->text();
        });
        // Started before the restore click, since that click returns only when the run has ended.
        poll->start(5);
        restore->click();
        // By now the run is over, so the button has to carry its first caption again and Close has
        // to be usable.
        EXPECT_EQ(restore->text(), QStringLiteral("&Restore"));
        EXPECT_TRUE(Child<QPushButton>(w, "btnClose")->isEnabled());
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    wizard.Execute(TCatalogContext{db.get(), nullptr, nullptr, &tables});
    EXPECT_EQ(captionWhileRunning, QStringLiteral("&Stop"));
    EXPECT_EQ(statusAfterStop, QStringLiteral("Request received to abort processing. Please wait..."));
    ASSERT_EQ(boxes.Count(), 1) << Texts(boxes).join("|").toStdString();
    EXPECT_EQ(Texts(boxes).at(0),
              QStringLiteral("Data restore completed with errors. Would you like to see the export log?"));
    // All 50000 rows are there although Stop came during the load: the request takes effect
    // between tables, not inside one.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT count(*) FROM a_big"), QStringList{"50000"});
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT name FROM sqlite_master WHERE type = 'table'"),
              QStringList{"a_big"});
}

// A backup of the same DBMS: each table's script can be confirmed or
// edited too. The editor shows the script stored in the DataBag; the edited
// script makes the table.
TEST(RestoreWizard, TheStoredScriptOfTheSameDbmsCanBeEdited)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok());
    ASSERT_EQ(source.Exec("CREATE TABLE flags (id int PRIMARY KEY, flag boolean, note text); "
                          "INSERT INTO flags VALUES (1, true, 'a'), (2, NULL, NULL)"),
              QString());
    const QString folder = testenv::NewFolder();
    const QString container = folder + QStringLiteral("/pg.obak");
    {
        // This connection to the source ends with the block; the db declared further down is a
        // separate one, to the target.
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), source.ConnectionString(), true, false);
        TDBBackupRun run(&db, nullptr);
        ASSERT_TRUE(run.Run(container, TDBBackupRun::kTables, TDBObjectListParser()));
    }
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
    TDBTableCollection tables;
    BoxRecorder boxes;
    TfrmDBRestore wizard;
    QString stored;
    uitest::WhenVisible(QStringLiteral("frmDBRestore"), [&](QWidget *w) {
        auto *grid = Child<QTableWidget>(w, "grdOrder");
        Child<QLineEdit>(w, "txtInputFileName")->setText(container);
        Child<QPushButton>(w, "btnOpen")->click();
        EXPECT_FALSE(Child<QLabel>(w, "lblWarning")->isVisible());
        // The target name carries the schema, public, although the table was created without
        // naming one.
        EXPECT_EQ(Column(grid, 3), QStringList{"public.flags"});
        grid->setCurrentCell(0, 2);
        auto *script = Child<QPlainTextEdit>(w, "txtTargetTableScript");
        ASSERT_TRUE(script->isEnabled());
        stored = script->toPlainText();
        // QString::replace changes the string it is called on, so it works on a copy; stored has
        // to keep the first text for the check after Execute. Only the type of note changes, from
        // text to varchar(20).
        script->setPlainText(QString(stored).replace(QStringLiteral(" text"), QStringLiteral(" varchar(20)")));
        QCoreApplication::processEvents();
        Child<QPushButton>(w, "btnRestore")->click();
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    wizard.Execute(TCatalogContext{&db, nullptr, nullptr, &tables});
    EXPECT_TRUE(stored.startsWith(QStringLiteral("CREATE TABLE \"public\".\"flags\""))) << stored.toStdString();
    ASSERT_EQ(boxes.Count(), 1) << Texts(boxes).join("|").toStdString();
    EXPECT_EQ(Texts(boxes).at(0), QStringLiteral("Restore completed successfully"));
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT id, flag::text, note FROM flags ORDER BY 1"),
              Dump(source.ConnectionString(), "SELECT id, flag::text, note FROM flags ORDER BY 1"));
    // The third type proves that the edited script made the table: the stored one would have given
    // text instead of character varying.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT data_type FROM information_schema.columns WHERE "
                                              "table_name = 'flags' ORDER BY ordinal_position"),
              (QStringList{"integer", "boolean", "character varying"}));
}

// Before anything runs, the summary names the database the restore writes
// into (the query window's own connection: data source, database, DBMS),
// says that a backup of another kind of database brings its tables without
// keys and indexes, and that existing objects are dropped when that box is
// checked; on both drivers.
TEST(RestoreWizard, TheSummaryNamesTheTargetAndWhatAnotherKindDoesNotCarry)
{
    ASSERT_NE(Plugin("SQLite"), nullptr);
    const QString folder = testenv::NewFolder();
    const QString container = LiteBackup(folder);
    // false stands for a SQLite target and is always run; true, for PostgreSQL, is added when a
    // server is available, so the loop goes round once or twice.
    QList<bool> drivers{false};
    if (FreshPostgresDb::Available())
        drivers << true;
    for (const bool postgres : drivers) {
        SCOPED_TRACE(postgres ? "PostgreSQL target" : "SQLite target");
        // Both databases are declared before db, so the connection is destroyed first, then the
        // database it points to.
        std::unique_ptr<FreshSqliteDb> lite;
        std::unique_ptr<FreshPostgresDb> pg;
        std::unique_ptr<TDirectDB> db;
        QString dsn, database;
        if (postgres) {
            pg = std::make_unique<FreshPostgresDb>();
            ASSERT_TRUE(pg->Ok());
            db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), pg->ConnectionString(),
                                             true, false);
            dsn = pg->Dsn();
            database = pg->Database();
        } else {
            lite = std::make_unique<FreshSqliteDb>();
            db = ConnectLite(*lite);
            // database stays empty in this branch; it is read only for a PostgreSQL target.
            dsn = lite->Dsn();
        }
        TDBTableCollection tables;
        BoxRecorder boxes;
        TfrmDBRestore wizard;
        QStringList summaries;
        uitest::WhenVisible(QStringLiteral("frmDBRestore"), [&](QWidget *w) {
            // The label is read three times: before a file is opened, after opening it, and after
            // the drop box is checked. The checks below refer to these as summaries 0, 1 and 2.
            auto *summary = Child<QLabel>(w, "lblSummary");
            summaries << summary->text();
            Child<QLineEdit>(w, "txtInputFileName")->setText(container);
            QTest::mouseClick(Child<QPushButton>(w, "btnOpen"), Qt::LeftButton);
            summaries << summary->text();
            auto *drop = Child<QCheckBox>(w, "chkDropExistingTable");
            // Clicks near the left edge at half height, where the box itself is. The default is
            // the middle of the widget, which in a wide check box can miss the part that reacts.
            QTest::mouseClick(drop, Qt::LeftButton, {}, QPoint(4, drop->height() / 2));
            summaries << summary->text();
            SaveWidgetPng(w, QStringLiteral(TABRIX_TEST_BINARY_DIR "/screens/restore_wizard_summary.png"));
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        wizard.Execute(TCatalogContext{db.get(), Plugin(postgres ? "PostgreSQL" : "SQLite"), nullptr, &tables});
        // Stops here if the callback did not get through all its steps, since the entries are read
        // by index below.
        ASSERT_EQ(summaries.size(), 3);
        const QString dbms = db->GetDBMSName();
        for (const QString &text : summaries) {
            EXPECT_TRUE(text.startsWith(QStringLiteral("Target database: data source \"") + dsn + QLatin1Char('"')))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("(") + dbms + QStringLiteral("): the query window's own connection")))
                << text.toStdString();
            if (postgres) {
                EXPECT_TRUE(text.contains(QStringLiteral(", database \"") + database + QLatin1Char('"')))
                    << text.toStdString();
            }
        }
        const QString otherKind = QStringLiteral("each table is made from the DataBag's columns alone. Primary and "
                                                 "foreign keys, indexes, NOT NULL, defaults and auto-increment are not "
                                                 "carried over");
        // Before a file is opened the kind of the source is not known, so this warning must be
        // absent even for a PostgreSQL target.
        EXPECT_FALSE(summaries[0].contains(otherKind));
        // The container comes from SQLite, so the warning is due exactly when the target is
        // PostgreSQL; comparing with the flag checks both its presence and its absence.
        EXPECT_EQ(summaries[1].contains(otherKind), postgres) << summaries[1].toStdString();
        EXPECT_EQ(summaries[2].contains(otherKind), postgres) << summaries[2].toStdString();
        const QString drops = QStringLiteral("Objects of the same names in the target database are dropped and made again.");
        // The drop notice must be missing while the box is unchecked and appear after the click.
        EXPECT_FALSE(summaries[1].contains(drops));
        EXPECT_TRUE(summaries[2].contains(drops)) << summaries[2].toStdString();
        // The window was closed without a restore, so no message may have come up.
        EXPECT_EQ(boxes.Count(), 0) << Texts(boxes).join("|").toStdString();
    }
}
