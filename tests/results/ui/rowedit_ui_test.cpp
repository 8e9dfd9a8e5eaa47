#include "results/ui/frmbdfilter.h"
#include "results/ui/frminsertupdate.h"
#include "results/ui/frmselectpk.h"
#include "results/ui/roweditops.h"

#include "boxes.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "dbaccess/gridsink.h"
#include "odbcfixture.h"
#include "testenv.h"
#include "ui/snapshot.h"
#include "ui/uiwait.h"

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace {

// A string grid filled by the connection: header names in row 0.
class TableSink : public TGridSink
{
public:
    explicit TableSink(QTableWidget *t) : grid(t) {}
    bool HasRowNumberColumn() const override { return false; }
    void ClearData() override { grid->setRowCount(0), grid->setColumnCount(0); }
    void SetColumnCount(int count) override { grid->setColumnCount(count); }
    int ColumnCount() const override { return grid->columnCount(); }
    qint64 RowCount() const override { return grid->rowCount(); }
    void SetRowCount(qint64 count) override { grid->setRowCount(static_cast<int>(count)); }
    void SetCell(int column, qint64 row, const QString &text) override
    {
        grid->setItem(static_cast<int>(row), column, new QTableWidgetItem(text));
    }
    void SetColumnWidth(int, int) override {}
    QTableWidget *grid;
};

class RowEditUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(lite.Exec("create table \"my table\" (\"id a\" integer, \"Line No\" integer, name varchar(40), "
                            "note text, primary key (\"id a\", \"Line No\"))"),
                  "");
        ASSERT_EQ(lite.Exec("insert into \"my table\" values (1, 1, 'Ann', 'a'), (1, 2, 'Bob', 'b')"), "");
        ASSERT_EQ(lite.Exec("create table \"no key\" (a integer, b varchar(10))"), "");
        ASSERT_EQ(lite.Exec("insert into \"no key\" values (1, 'x'), (1, 'x'), (2, 'y')"), "");
        db = std::make_unique<TDirectDB>(nullptr, "-1", "-1", lite.ConnectionString(), true, false);
        ASSERT_TRUE(db->connected);
    }
    void Fill(const QString &sql)
    {
        TableSink sink(&grid);
        ASSERT_GE(db->RunQueryIntoGrid(sql, &sink, 1000, -1), 0);
    }
    std::unique_ptr<TDBTable> Table(const QString &name)
    {
        auto t = std::make_unique<TDBTable>(db.get());
        t->Open(nullptr, QString(), name, true);
        return t;
    }
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
    QTableWidget grid;
    BoxRecorder boxes;
};

TEST_F(RowEditUi, EditorUpdatesTheClickedRowShowsItAndFindsItAgain)
{
    Fill("select * from \"my table\" order by \"Line No\"");
    auto table = Table("my table");
    QString firstPane, secondPane;
    uitest::WhenVisible("frmInsertUpdate", [&](QWidget *w) {
        auto *editor = static_cast<TfrmInsertUpdate *>(w);
        EXPECT_EQ(editor->grdMain->item(2, 2)->text(), "Bob");
        editor->grdMain->setCurrentCell(2, 3);
        editor->grdMain->item(2, 3)->setText("Bobby");
        EXPECT_TRUE(editor->txtMain->text().contains("name = 'Bobby'"));
        EXPECT_TRUE(SaveWidgetPng(editor, testenv::NewFolder("rowedit") + "/editor.png"));
        editor->btnRun->click();
        firstPane = editor->txtMain->text();
        EXPECT_EQ(editor->grdMain->item(2, 2)->text(), "Bobby"); // old value follows the row
        editor->ShowGeneratedSql();
        editor->btnRun->click();
        secondPane = editor->txtMain->text();
        editor->btnClose->click();
    });
    EXPECT_TRUE(UpdateResultRow(&grid, 2, table->holder, db.get(), nullptr, nullptr, 0));
    EXPECT_EQ(firstPane, "--  Successfully updated a record");
    EXPECT_EQ(secondPane, "--  Successfully updated a record");
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select name from \"my table\" where \"Line No\" = 2"),
              "Bobby");
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select name from \"my table\" where \"Line No\" = 1"),
              "Ann");
    EXPECT_EQ(grid.item(2, 2)->text(), "Bobby");
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(RowEditUi, BrowseDeleteAsksWithBothConditionsAndNoKeepsTheRow)
{
    Fill("select * from \"my table\" order by \"Line No\"");
    auto table = Table("my table");
    boxes.QueueAnswer(1); // No
    EXPECT_FALSE(DeleteBrowseRow(&grid, 1, table->holder, db.get(), nullptr));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.contains("\"id a\" = 1 and\n\t\"Line No\" = 1"))
        << boxes.Requests().at(0).text.toStdString();
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"my table\""), "2");
    boxes.QueueAnswer(0); // Yes
    EXPECT_TRUE(DeleteBrowseRow(&grid, 1, table->holder, db.get(), nullptr));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"my table\""), "1");
}

TEST_F(RowEditUi, ChoosingNoKeyUsesEveryColumnAndDuplicatesAreRefused)
{
    Fill("select * from \"no key\" order by a");
    auto table = Table("no key");
    uitest::WhenVisible("frmSelectPK", [](QWidget *w) {
        static_cast<TfrmSelectPK *>(w)->btnOk->click();
    });
    boxes.QueueAnswer(0); // every column
    ASSERT_TRUE(EnsureEditKey(table->holder, db.get(), nullptr, nullptr));
    ASSERT_TRUE(table->holder->pkFields);
    EXPECT_EQ(table->holder->pkFields->size(), 2);
    boxes.QueueAnswer(0); // Yes to the delete
    EXPECT_FALSE(DeleteBrowseRow(&grid, 1, table->holder, db.get(), nullptr));
    EXPECT_EQ(boxes.Requests().last().text, "2 rows match; nothing was changed");
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"no key\""), "3");
    boxes.QueueAnswer(0);
    EXPECT_TRUE(DeleteBrowseRow(&grid, 3, table->holder, db.get(), nullptr));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"no key\""), "2");
}

TEST_F(RowEditUi, FilterCancelRestoresGridAndPane)
{
    auto table = Table("my table");
    TfrmBDFilter *filter = TfrmBDFilter::ForTable(table.get(), db.get());
    uitest::WhenVisible("frmBDFilter", [](QWidget *w) {
        auto *f = static_cast<TfrmBDFilter *>(w);
        f->grdMain->setItem(0, 1, new QTableWidgetItem("name"));
        f->grdMain->setItem(1, 1, new QTableWidgetItem("Starts with"));
        f->grdMain->setItem(2, 1, new QTableWidgetItem("A"));
        f->btnOk->click();
    });
    EXPECT_EQ(TfrmBDFilter::ApplyFilter(table.get(), db.get()), "where (name like 'A%')");
    EXPECT_EQ(filter->grdMain->rowCount(), 4); // one more OR row offered
    uitest::WhenVisible("frmBDFilter", [](QWidget *w) {
        auto *f = static_cast<TfrmBDFilter *>(w);
        f->grdMain->item(2, 1)->setText("B");
        f->btnCancel->click();
    });
    bool accepted = true;
    EXPECT_EQ(TfrmBDFilter::ApplyFilter(table.get(), db.get(), &accepted), "where (name like 'A%')");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(filter->grdMain->item(2, 1)->text(), "A");
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(),
                                    "select count(*) from \"my table\" " + filter->txtMain->text()),
              "1");
}

} // namespace
