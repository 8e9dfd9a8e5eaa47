// The offline backup wizard offscreen over a real SQLite file: the kind
// boxes, pick mode with Select All and Toggle Selection, a run that writes
// the container, a run that cannot and says so, and no kind chosen.
#include "../databagsupport.h"

#include "boxes.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "databag/filetar.h"
#include "databag/ui/frmdbbackup.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "snapshot.h"
#include "testenv.h"
#include "uiwait.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using uitest::Child;

namespace {
// Runs the offline backup wizard over a small SQLite database and checks both the container it
// writes and the messages it shows. Lite supplies the database, the connection and the table
// collection that reach the wizard through TCatalogContext. Each test hands its clicks to
// WhenVisible before it calls Execute, since Execute is what shows the window. Answers for message
// boxes are queued ahead of the click that raises them, and the files are looked at once Execute
// has returned.
struct Lite
{
    // Declared before db so that it is destroyed after it: the connection goes first, then the
    // database under it.
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
    TDBTableCollection tables;
    Lite()
    {
        // EXPECT is used because a fatal gtest assertion cannot stand in a constructor.
        EXPECT_EQ(lite.Exec("CREATE TABLE parent (id INTEGER PRIMARY KEY, name VARCHAR(20))"), QString());
        EXPECT_EQ(lite.Exec("CREATE TABLE \"my table\" (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES parent(id))"),
                  QString());
        EXPECT_EQ(lite.Exec("INSERT INTO parent VALUES (1, 'a'), (2, 'b')"), QString());
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        db->getListOfTables3(4, QString(), &tables, QString(), QString());
    }
};

QStringList Texts(const BoxRecorder &boxes)
{
    QStringList texts;
    for (const BoxRequest &r : boxes.Requests())
        texts << r.text;
    return texts;
}

// Names come in row order, so a comparison with a list checks the order as well as the picks.
QStringList Checked(QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names << list->item(i)->text();
    return names;
}
} // namespace

TEST(BackupWizard, PickModeBacksUpTheCheckedTablesOnly)
{
    Lite lite;
    ASSERT_TRUE(lite.db->connected);
    const QString container = testenv::NewFolder() + QStringLiteral("/picked.obak");
    BoxRecorder boxes;
    TfrmDBBackup wizard;
    uitest::WhenVisible(QStringLiteral("frmDBBackup"), [&](QWidget *w) {
        auto *list = Child<QListWidget>(w, "lstObjects");
        ASSERT_EQ(list->count(), 2);
        EXPECT_FALSE(list->isEnabled());
        Child<QRadioButton>(w, "rdbSelectiveObjects")->click();
        EXPECT_TRUE(list->isEnabled());
        auto *selectAll = w->findChild<QAction *>(QStringLiteral("SelectAll1"));
        auto *toggle = w->findChild<QAction *>(QStringLiteral("ToggleSelection1"));
        selectAll->trigger();
        EXPECT_EQ(Checked(list), (QStringList{"parent", "my table"}));
        // Turns each row round: both were checked, so none is left, and the next line makes row 1,
        // "my table", the only pick.
        toggle->trigger();
        EXPECT_EQ(Checked(list), QStringList());
        list->item(1)->setCheckState(Qt::Checked);
        // No kind: refused, nothing runs.
        for (const char *name : {"chkTables", "chkViews", "chkStoredProcs", "chkTriggers"})
            Child<QCheckBox>(w, name)->setChecked(false);
        // The refusal leaves the window open, so the same callback can correct the choice and
        // click again.
        Child<QPushButton>(w, "btnBackup")->click();
        EXPECT_EQ(Texts(boxes), QStringList{"You must select at least one object type before proceeding"});
        Child<QCheckBox>(w, "chkTables")->setChecked(true);
        Child<QLineEdit>(w, "txtOutputFileName")->setText(container);
        SaveWidgetPng(w, QStringLiteral(TABRIX_TEST_BINARY_DIR "/screens/backup_wizard.png"));
        boxes.QueueAnswer(1); // do not open the file manager
        Child<QPushButton>(w, "btnBackup")->click();
    });
    EXPECT_TRUE(wizard.Execute(TCatalogContext{lite.db.get(), nullptr, nullptr, &lite.tables}));
    // One box for the refusal and one for the finished run; the second ends in a varying time, so
    // its beginning alone is compared.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_TRUE(Texts(boxes).at(1).startsWith(QStringLiteral("Back up completed successfully in ")))
        << Texts(boxes).at(1).toStdString();
    TFileTar tar(container);
    ASSERT_TRUE(tar.ReadDirectory()) << tar.GetErrorText().toStdString();
    // The picked table refers to parent by a foreign key, yet parent is not pulled in: one record,
    // for the pick alone.
    ASSERT_EQ(tar.GetRecordCount(), 1);
    EXPECT_EQ(tar.GetRecords()[0]->fileName, QStringLiteral("temp_t_my table.dbg"));
    // The folder was new, so a working file left behind by the run, even a hidden one, would show
    // up in this listing.
    EXPECT_EQ(QDir(QFileInfo(container).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("picked.obak")});
}

TEST(BackupWizard, ARunThatCannotWriteTheContainerReportsItsErrors)
{
    Lite lite;
    const QString folder = testenv::NewFolder();
    // A folder cannot be opened for writing as a file, so the run fails here whatever rights the
    // user has.
    QDir(folder).mkdir(QStringLiteral("taken.obak")); // the path is a folder
    BoxRecorder boxes;
    TfrmDBBackup wizard;
    uitest::WhenVisible(QStringLiteral("frmDBBackup"), [&](QWidget *w) {
        Child<QLineEdit>(w, "txtOutputFileName")->setText(folder + QStringLiteral("/taken.obak"));
        boxes.QueueAnswer(1); // do not show the log
        Child<QPushButton>(w, "btnBackup")->click();
    });
    wizard.Execute(TCatalogContext{lite.db.get(), nullptr, nullptr, &lite.tables});
    EXPECT_EQ(Texts(boxes),
              QStringList{"Data back up completed with 1 error(s). Would you like to see the export log?"});
    // The failed run must not have replaced the folder with a file.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/taken.obak")).isDir());
}
