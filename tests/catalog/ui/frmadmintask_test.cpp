// The "Administrative Tasks" window with the shipped plug-ins' tasks, over
// real SQLite and PostgreSQL connections.
#include "catalog/ui/frmadmintask.h"

#include "app/startupsettings.h"
#include "boxes.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "catalog/plugincollection.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"
#include "ui/snapshot.h"
#include "ui/uiwait.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace {
// The source directory macro must expand to a string literal, because it is joined to "/plugins"
// at compile time.
const QString kPlugins = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins");

// The holder carries the table's raw pointer along with its names, so the table must outlive the
// window that uses the holder.
TPluginHolder HolderOf(TDBTable *table)
{
    return {table->GetOwner(), table->GetName(), table->GetQualifiedName(), table};
}

// Runs the task window, with `drive` acting on it once it shows.
void RunTask(TDirectDB *db, TDBPlugin *plugin, const TPluginHolder &holder, const QString &task,
             std::function<void(TfrmAdminTask *)> drive)
{
    TfrmAdminTask window;
    bool shown = false;
    // The callback is registered before Execute because it has to act while Execute is running the
    // window. It captures locals by reference, which works only as long as this function has not
    // returned.
    uitest::WhenVisible(QStringLiteral("frmAdminTask"), [&](QWidget *w) {
        shown = true;
        auto *form = static_cast<TfrmAdminTask *>(w);
        drive(form);
        // Closing lets Execute return. A failed ASSERT inside drive leaves only that lambda, so
        // this click still happens and the test does not hang.
        form->btnClose->click();
    });
    window.Execute(db, plugin, holder, task);
    // Without this check a window that never appeared would pass unnoticed, since the expectations
    // inside drive would not run at all.
    EXPECT_TRUE(shown) << task.toStdString();
}

// Sets the state instead of toggling it, so ticking twice is harmless. The text must match
// exactly, including case; a text that is not in the list changes nothing.
void Tick(QListWidget *list, const QString &text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text)
            list->item(i)->setCheckState(Qt::Checked);
    }
}
} // namespace

TEST(AdminTaskWindow, SqliteCreateNewIndex)
{
    BoxRecorder boxes;
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec(QStringLiteral("create table \"my table\"(a int, b text)")), QString());
    TDBPluginCollection plugins(kPlugins);
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    // The plug-in is chosen by the DBMS name the live connection reports, not by a file name.
    TDBPlugin *plugin = plugins.FindByDBMSName(db.GetDBMSName());
    ASSERT_TRUE(plugin);
    TDBTable table(&db);
    table.Open(plugin, QString(), QStringLiteral("my table"), true);
    ASSERT_TRUE(table.IsFound());

    // Results are copied out of the lambda because most of the comparisons come after the window
    // has closed.
    QString opening, built, outcome;
    bool focusOnName = false;
    int height = 0;
    RunTask(&db, plugin, HolderOf(&table), QStringLiteral("Create New Index"), [&](TfrmAdminTask *form) {
        opening = form->txtQuery->text();
        height = form->height();
        // ParamControl takes the parameter's position in the task, not its order on screen. The
        // cast gives null if the control is of another kind, which the assertion below catches.
        auto *name = qobject_cast<QLineEdit *>(form->ParamControl(2));
        auto *columns = qobject_cast<QListWidget *>(form->ParamControl(4));
        auto *unique = qobject_cast<QCheckBox *>(form->ParamControl(1));
        ASSERT_TRUE(name && columns && unique);
        EXPECT_EQ(columns->count(), 2);
        // Nothing typed: the mandatory box, the focus on the name, nothing runs.
        form->btnExecute->click();
        focusOnName = QApplication::focusWidget() == name;
        // A statement that runs without error replaces the text with an outcome line, so unchanged
        // text shows that nothing was executed.
        EXPECT_EQ(form->txtQuery->text(), opening);
        QTest::keyClicks(name, QStringLiteral("ix ab"));
        Tick(columns, QStringLiteral("a"));
        Tick(columns, QStringLiteral("b"));
        unique->click();
        // The SQL follows the controls as they change, before any execution: the typed name is
        // quoted because of its blank, the ticked columns a and b become ("a", "b"), and the check
        // box adds UNIQUE.
        built = form->txtQuery->text();
        EXPECT_TRUE(SaveWidgetPng(form, testenv::TempRoot() + QStringLiteral("/admintask-createindex.png")));
        form->btnExecute->click();
        outcome = form->txtQuery->text();
    });
    // With no values yet, the name leaves two blanks in a row and the column list is an empty pair
    // of parentheses.
    EXPECT_EQ(opening, QStringLiteral("CREATE INDEX  ON \"my table\" ()"));
    EXPECT_EQ(height, 500);
    // Makes sure there is a first entry to read. The exact count is checked further down and shows
    // that the second, successful execution raised no box.
    ASSERT_GE(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests()[0].text,
              QStringLiteral("Index Name is a mandatory field. A value must be provided before executing query"));
    EXPECT_TRUE(focusOnName);
    EXPECT_EQ(built, QStringLiteral("CREATE UNIQUE INDEX \"ix ab\" ON \"my table\" (\"a\", \"b\")"));
    EXPECT_EQ(outcome, QStringLiteral("-- Query ran successfully"));
    EXPECT_EQ(boxes.Count(), 1);
    // The check uses a connection of its own, so it proves the index really reached the database
    // and is not just visible to the window's session.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(),
                                    QStringLiteral("select count(*) from sqlite_master where type = 'index' and name = 'ix ab'")),
              QStringLiteral("1"));

    // A task without parameters shows its SQL at once and runs it.
    QString vacuum, vacuumOutcome;
    RunTask(&db, plugin, HolderOf(&table), QStringLiteral("Vacuum"), [&](TfrmAdminTask *form) {
        vacuum = form->txtQuery->text();
        form->btnExecute->click();
        vacuumOutcome = form->txtQuery->text();
    });
    EXPECT_EQ(vacuum, QStringLiteral("VACUUM"));
    EXPECT_EQ(vacuumOutcome, QStringLiteral("-- Query ran successfully"));

    // No such task, no plug-in: nothing shows.
    TfrmAdminTask none;
    // Task names are matched with case: this one differs from the existing task only in its small
    // letters. RunTask is not used here because it expects a window to show.
    none.Execute(&db, plugin, HolderOf(&table), QStringLiteral("create new index"));
    none.Execute(&db, nullptr, HolderOf(&table), QStringLiteral("Create New Index"));
    EXPECT_FALSE(none.isVisible());
}

TEST(AdminTaskWindow, ExclusiveParametersBoxOnLeaving)
{
    BoxRecorder boxes;
    FreshSqliteDb lite;
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    const QString folder = testenv::NewFolder(QStringLiteral("excl"));
    const QString path = folder + QStringLiteral("/qsx_excl.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Positions 1 and 2 share the group "g", which makes them exclusive. Position 2 appears twice;
    // the second definition, "Other", is outside the group. The test types into the grouped one,
    // as the box text below shows by naming it with its empty value.
    file.write(R"(<?xml version="1.0"?>
<TabrixDatabaseType dbName="X" dbAlias="X" version="1"><adminTasks>
<task name="Pick" title="Pick one" templateType="custom"><sqlString>select ?, ?</sqlString><paramList>
<param position="1" control="editbox" grouped="g" label="First" bounds="10,10,100,21"/>
<param position="2" control="editbox" grouped="g" value="" bounds="10,40,100,21"/>
<param position="2" control="editbox" bounds="10,70,100,21" label="Other"/>
</paramList></task></adminTasks></TabrixDatabaseType>)");
    // Closing flushes the buffered text to disk before the plug-in reads the file by its path.
    file.close();
    TDBPlugin plugin(path);
    int height = 0;
    // An empty holder is enough, as this task's SQL has only its two parameter markers and refers
    // to no table.
    RunTask(&db, &plugin, TPluginHolder(), QStringLiteral("Pick"), [&](TfrmAdminTask *form) {
        height = form->height();
        auto *first = qobject_cast<QLineEdit *>(form->ParamControl(1));
        auto *second = qobject_cast<QLineEdit *>(form->ParamControl(2));
        ASSERT_TRUE(first && second);
        // The check runs when a field loses the focus, so the first field must really have it
        // before the focus moves on.
        first->setFocus();
        QTest::keyClicks(first, QStringLiteral("1"));
        second->setFocus(); // leaving the first: the second is still empty
        EXPECT_EQ(boxes.Count(), 0);
        QTest::keyClicks(second, QStringLiteral("2"));
        first->setFocus(); // leaving the second: both filled
        // The box only warns: both values stay in their fields and both reach the SQL. It came up
        // once, on leaving the second field, not while typing.
        EXPECT_EQ(form->txtQuery->text(), QStringLiteral("select 1, 2"));
        EXPECT_EQ(boxes.Count(), 1);
    });

    EXPECT_EQ(height, 391);
    ASSERT_EQ(boxes.Count(), 1);
    // The second has no label: its value names it (empty here).
    EXPECT_EQ(boxes.Requests()[0].text,
              QStringLiteral("Fields  and First are mutually exclusive. You cannot specify values for both of them"));
}

TEST(AdminTaskWindow, PostgresReindexAndFailures)
{
    TABRIX_REQUIRE_POSTGRES();
    BoxRecorder boxes;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // Tables of the same name in other schemas: their indexes are not offered.
    for (const char *sql : {"create schema s1", "create table s1.\"my table\"(a int, b text)",
                            "create index ix_a on s1.\"my table\"(a)", "create index \"ix b\" on s1.\"my table\"(b)",
                            "create schema s2", "create table s2.\"my table\"(a int primary key)",
                            "create index ix_s2 on s2.\"my table\"(a)",
                            "create table public.\"my table\"(a int primary key)"})
        ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
    TDBPluginCollection plugins(kPlugins);
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), pg.ConnectionString(), true, false);
    ASSERT_TRUE(db.connected);
    TDBPlugin *plugin = plugins.FindByDBMSName(db.GetDBMSName());
    ASSERT_TRUE(plugin);
    TDBTable table(&db);
    // Opening the s1 table fixes which schema counts; public and s2 have a table of the same name.
    table.Open(plugin, QStringLiteral("s1"), QStringLiteral("my table"), true);
    ASSERT_TRUE(table.IsFound());

    QStringList items;
    QString built, outcome;
    RunTask(&db, plugin, HolderOf(&table), QStringLiteral("Reindex"), [&](TfrmAdminTask *form) {
        auto *list = qobject_cast<QListWidget *>(form->ParamControl(2));
        ASSERT_TRUE(list);
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        // Item views take mouse events on their viewport, so the click goes there, at the middle
        // of the second row. The count is checked first because item(1) is null in a shorter list.
        if (list->count() > 1)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        built = form->txtQuery->text();
        form->btnExecute->click();
        outcome = form->txtQuery->text();
    });
    // ix_a was created first yet is listed second, so the order is not that of creation. ix_s2 and
    // the primary key indexes of the other schemas are absent.
    EXPECT_EQ(items, (QStringList{QStringLiteral("ix b"), QStringLiteral("ix_a")}));
    // The chosen index, ix_a in row 1, is qualified with the table's schema, since an index of
    // that name could exist in another one.
    EXPECT_EQ(built, QStringLiteral("REINDEX INDEX \"s1\".\"ix_a\""));
    EXPECT_EQ(outcome, QStringLiteral("-- Query ran successfully"));
    EXPECT_EQ(boxes.Count(), 0);

    // A failing statement: its box, the next still runs, the pane keeps the SQL.
    QString opening, failed;
    // The terminator stands on a line of its own between the two statements and splits the script;
    // the first one fails because its table does not exist.
    const QString script = QStringLiteral("select * from nothere\n%1\ncreate table s1.after_failure(a int)").arg(GlobalQueryTerminator);
    RunTask(&db, plugin, HolderOf(&table), QStringLiteral("Update Statistics"), [&](TfrmAdminTask *form) {
        opening = form->txtQuery->text();
        // Execute runs whatever text is in the editor, so the script replaces the SQL the task had
        // prepared.
        form->txtQuery->setText(script);
        form->btnExecute->click();
        failed = form->txtQuery->text();
    });
    EXPECT_EQ(opening, QStringLiteral("ANALYZE \"s1\".\"my table\""));
    EXPECT_EQ(failed, script);
    // One box for two statements: only the failing one reports, and the second adds none.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests()[0].text.contains(QStringLiteral("nothere"))) << boxes.Requests()[0].text.toStdString();
    // The table is seen from a separate connection, so the second statement both ran and was
    // committed despite the failure before it.
    EXPECT_EQ(odbctest::QueryScalar(pg.ConnectionString(), QStringLiteral("select count(*) from pg_tables where tablename = 'after_failure'")),
              QStringLiteral("1"));
}
