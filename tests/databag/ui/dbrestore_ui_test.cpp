// The offline restore wizard offscreen over real SQLite files: a damaged
// container is refused, the order grid moves rows and takes a typed target
// name (quotes and all), and the restore fills the query window's database.
#include "../databagsupport.h"

#include "boxes.h"
#include "catalog/dbtablecollection.h"
#include "databag/dbbackuprun.h"
#include "databag/ui/frmdbrestore.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "snapshot.h"
#include "testenv.h"
#include "uiwait.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace bagtest;
using uitest::Child;

namespace {
std::unique_ptr<TDirectDB> ConnectLite(const FreshSqliteDb &lite)
{
    return std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
}

QStringList Texts(const BoxRecorder &boxes)
{
    QStringList texts;
    for (const BoxRequest &r : boxes.Requests())
        texts << r.text;
    return texts;
}

QStringList Column(QTableWidget *grid, int column)
{
    QStringList texts;
    for (int i = 0; i < grid->rowCount(); ++i)
        texts << grid->item(i, column)->text();
    return texts;
}
} // namespace

TEST(RestoreWizard, RefusesADamagedFileAndRestoresUnderATypedName)
{
    FreshSqliteDb source;
    ASSERT_EQ(source.Exec("CREATE TABLE a (id INTEGER PRIMARY KEY, note VARCHAR(10))"), QString());
    ASSERT_EQ(source.Exec("CREATE TABLE b (id INTEGER PRIMARY KEY)"), QString());
    ASSERT_EQ(source.Exec("INSERT INTO a VALUES (1, 'x'), (2, NULL)"), QString());
    const QString folder = testenv::NewFolder();
    const QString container = folder + QStringLiteral("/good.obak");
    {
        auto db = ConnectLite(source);
        TDBBackupRun run(db.get(), nullptr);
        ASSERT_TRUE(run.Run(container, TDBBackupRun::kTables, TDBObjectListParser()));
    }
    QFile damaged(folder + QStringLiteral("/bad.obak"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(40, 'x'));
    damaged.close();

    FreshSqliteDb target;
    auto db = ConnectLite(target);
    TDBTableCollection tables;
    BoxRecorder boxes;
    TfrmDBRestore wizard;
    uitest::WhenVisible(QStringLiteral("frmDBRestore"), [&](QWidget *w) {
        auto *file = Child<QLineEdit>(w, "txtInputFileName");
        file->setText(folder + QStringLiteral("/bad.obak"));
        Child<QPushButton>(w, "btnOpen")->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(Texts(boxes).at(0).startsWith(QStringLiteral("Input file is corrupted")));
        EXPECT_FALSE(Child<QPushButton>(w, "btnRestore")->isEnabled());
        file->setText(container);
        Child<QPushButton>(w, "btnOpen")->click();
        auto *grid = Child<QTableWidget>(w, "grdOrder");
        EXPECT_EQ(Column(grid, 2), (QStringList{"a", "b"}));
        grid->setCurrentCell(0, 2);
        Child<QPushButton>(w, "btnDown")->click();
        EXPECT_EQ(Column(grid, 2), (QStringList{"b", "a"}));
        EXPECT_EQ(grid->currentRow(), 1);
        Child<QPushButton>(w, "btnUp")->click();
        EXPECT_EQ(Column(grid, 2), (QStringList{"a", "b"}));
        grid->item(0, 3)->setText(QStringLiteral("\"New \"\"Name\"\"\""));
        grid->item(1, 0)->setCheckState(Qt::Unchecked);
        SaveWidgetPng(w, QStringLiteral(TABRIX_TEST_BINARY_DIR "/screens/restore_wizard.png"));
        Child<QPushButton>(w, "btnRestore")->click();
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    wizard.Execute(TCatalogContext{db.get(), nullptr, nullptr, &tables});
    ASSERT_EQ(boxes.Count(), 2) << Texts(boxes).join("|").toStdString();
    EXPECT_TRUE(Texts(boxes).at(1).startsWith(QStringLiteral("Restore completed successfully")))
        << Texts(boxes).at(1).toStdString();
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT * FROM \"New \"\"Name\"\"\" ORDER BY 1"),
              Dump(source.ConnectionString(), "SELECT * FROM a ORDER BY 1"));
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT name FROM sqlite_master ORDER BY 1"),
              QStringList{"New \"Name\""});
}
