/*
 * Runs the row editing calls and the browse filter on a fresh SQLite database, without the query
 * window. Fixture tables are filled into a plain grid through the connection, and the grid row,
 * the table's holder and the connection are then passed to the update, insert, delete or save
 * call. Where a form is to open, a callback is registered first, which fills it in and closes it;
 * message boxes are recorded and take queued answers. Results are then read back from the database
 * through the connection string, and from the grid.
 */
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

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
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
    // With no row number column, grid column 0 is the first selected field, so for "my table"
    // columns 0 to 3 are id a, Line No, name and note.
    bool HasRowNumberColumn() const override { return false; }
    void ClearData() override { grid->setRowCount(0), grid->setColumnCount(0); }
    void SetColumnCount(int count) override { grid->setColumnCount(count); }
    int ColumnCount() const override { return grid->columnCount(); }
    // The header row counts too: two rows of data make 3, and data row n of the result is grid row
    // n.
    qint64 RowCount() const override { return grid->rowCount(); }
    void SetRowCount(qint64 count) override { grid->setRowCount(static_cast<int>(count)); }
    void SetCell(int column, qint64 row, const QString &text) override
    {
        // The grid takes ownership of the new item and deletes the one it replaces, so a repeated
        // fill leaks nothing.
        grid->setItem(static_cast<int>(row), column, new QTableWidgetItem(text));
    }
    // Widths are dropped, since the tests read this grid's texts and not its layout.
    void SetColumnWidth(int, int) override {}
    // Not owned; the grid has to outlive the sink.
    QTableWidget *grid;
};

// Gives each test its own database with a table that has a two-column key and one that has no key
// and holds a duplicate row.
class RowEditUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The names with spaces work only when quoted in generated SQL, and the two-part key shows
        // whether a condition names both columns.
        ASSERT_EQ(lite.Exec("create table \"my table\" (\"id a\" integer, \"Line No\" integer, name varchar(40), "
                            "note text, primary key (\"id a\", \"Line No\"))"),
                  "");
        ASSERT_EQ(lite.Exec("insert into \"my table\" values (1, 1, 'Ann', 'a'), (1, 2, 'Bob', 'b')"), "");
        ASSERT_EQ(lite.Exec("create table \"no key\" (a integer, b varchar(10))"), "");
        // The two (1, 'x') rows are equal in every column, so no condition can tell them apart;
        // (2, 'y') is unique.
        ASSERT_EQ(lite.Exec("insert into \"no key\" values (1, 'x'), (1, 'x'), (2, 'y')"), "");
        db = std::make_unique<TDirectDB>(nullptr, "-1", "-1", lite.ConnectionString(), true, false);
        ASSERT_TRUE(db->connected);
    }
    // Puts a result into the shared grid. A failed assertion here ends only this helper, so the
    // calling test still goes on.
    void Fill(const QString &sql)
    {
        TableSink sink(&grid);
        ASSERT_GE(db->RunQueryIntoGrid(sql, &sink, 1000, -1), 0);
    }
    // The caller must keep the returned table alive while it passes the table's holder on.
    std::unique_ptr<TDBTable> Table(const QString &name)
    {
        auto t = std::make_unique<TDBTable>(db.get());
        t->Open(nullptr, QString(), name, true);
        return t;
    }
    // Members are destroyed in reverse order, so the connection closes before the database it is
    // connected to goes.
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
    QTableWidget grid;
    BoxRecorder boxes;
};

// In the editor each field is a row: column 0 holds flags, column 2 the old value and column 3 the
// new one. Row 2 is name, the third field.
TEST_F(RowEditUi, EditorUpdatesTheClickedRowShowsItAndFindsItAgain)
{
    Fill("select * from \"my table\" order by \"Line No\"");
    auto table = Table("my table");
    QString firstPane, secondPane;
    // Registered before UpdateResultRow, because the editor opens inside that call and must be
    // filled in and closed there.
    uitest::WhenVisible("frmInsertUpdate", [&](QWidget *w) {
        auto *editor = static_cast<TfrmInsertUpdate *>(w);
        EXPECT_EQ(editor->grdMain->item(2, 2)->text(), "Bob");
        editor->grdMain->setCurrentCell(2, 3);
        editor->grdMain->item(2, 3)->setText("Bobby");
        EXPECT_TRUE(editor->txtMain->text().contains("name = 'Bobby'"));
        EXPECT_TRUE(SaveWidgetPng(editor, testenv::NewFolder("rowedit") + "/editor.png"));
        // The current cell is drawn yellow; key names bold and underlined.
        const QImage shot = editor->grdMain->viewport()->grab().toImage();
        const QRect cell = editor->grdMain->visualRect(editor->grdMain->model()->index(2, 3));
        // The pixel sits in the cell's lower left corner, to meet the background rather than the
        // text.
        EXPECT_EQ(shot.pixelColor(cell.left() + 1, cell.bottom() - 2), QColor(Qt::yellow));
        // The flags are a number kept as text, so the key bit is masked out: set for id a, clear
        // for name.
        EXPECT_EQ(editor->grdMain->item(0, 0)->text().toInt() & kRowKey, kRowKey);
        EXPECT_EQ(editor->grdMain->item(2, 0)->text().toInt() & kRowKey, 0);
        editor->btnRun->click();
        firstPane = editor->txtMain->text();
        EXPECT_EQ(editor->grdMain->item(2, 2)->text(), "Bobby"); // old value follows the row
        // The first run left its message in the pane, so the statement has to be brought back
        // before it can run again.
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
    // Ann shares id a = 1 with Bob, so her unchanged name shows that Line No was part of the
    // condition.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select name from \"my table\" where \"Line No\" = 1"),
              "Ann");
    EXPECT_EQ(grid.item(2, 2)->text(), "Bobby");
    EXPECT_EQ(boxes.Count(), 0);
}

// The same row is tried twice: No returns false and leaves 2 rows, Yes returns true and leaves 1.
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

// OK with no column chosen leads to a question, and answering it with 0 makes both columns, a and
// b, the key.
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
    // Row 1 is (1, 'x'), and its condition a = 1 and b = 'x' fits two rows. The delete is refused
    // even though the question was answered with Yes, and all 3 rows stay.
    EXPECT_FALSE(DeleteBrowseRow(&grid, 1, table->holder, db.get(), nullptr));
    EXPECT_EQ(boxes.Requests().last().text, "2 rows match; nothing was changed");
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"no key\""), "3");
    boxes.QueueAnswer(0);
    // Row 3 is (2, 'y') because the result is ordered by a; just one row matches, so the delete
    // goes through.
    EXPECT_TRUE(DeleteBrowseRow(&grid, 3, table->holder, db.get(), nullptr));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"no key\""), "2");
}

// In the filter grid each condition is read downwards: row 0 the column, row 1 the operator, row 2
// the value. Here name, Starts with and A become name like 'A%'.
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
    // Starts as true, so the false seen below must have been written by the cancelled call.
    bool accepted = true;
    EXPECT_EQ(TfrmBDFilter::ApplyFilter(table.get(), db.get(), &accepted), "where (name like 'A%')");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(filter->grdMain->item(2, 1)->text(), "A");
    // Appending the pane's text to a query shows that it is a usable clause again after the
    // cancel; only Ann matches.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(),
                                    "select count(*) from \"my table\" " + filter->txtMain->text()),
              "1");
}

// The insert editor has no old values, so the new value is in column 2. Rows 0 to 2 are id, title
// and pic.
TEST_F(RowEditUi, InsertEditorLoadsABinaryFileAndSkipsTheAutoNumber)
{
    ASSERT_EQ(lite.Exec("create table pics (id integer primary key autoincrement, title varchar(20), pic blob)"), "");
    auto table = Table("pics");
    // A generated PNG.
    const QString file = testenv::NewFolder("rowedit-png") + "/pic.png";
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QString pane, autoCell;
    uitest::WhenVisible("frmInsertUpdate", [&](QWidget *w) {
        auto *editor = static_cast<TfrmInsertUpdate *>(w);
        autoCell = editor->grdMain->item(0, 2)->text();
        // Stands in for the file dialog and yields the path only when a binary file is asked for.
        editor->chooseFile = [&](bool binary) { return binary ? file : QString(); };
        editor->grdMain->item(1, 2)->setText("O'Brien");
        // The pic row is made current before the load action is checked and triggered.
        editor->grdMain->setCurrentCell(2, 2);
        EXPECT_TRUE(editor->actLoadBinary->isEnabled());
        editor->actLoadBinary->trigger();
        // The statement carries the file's path inside a function call, not its bytes, and the
        // quote in O'Brien is doubled.
        EXPECT_TRUE(editor->txtMain->text().contains("'O''Brien', qzsFunc_ReadFromBinaryFile(\"" + file + "\")"))
            << editor->txtMain->text().toStdString();
        editor->btnRun->click();
        pane = editor->txtMain->text();
        editor->btnClose->click();
    });
    EXPECT_TRUE(InsertBrowseRow(table->holder, db.get(), nullptr, nullptr));
    EXPECT_EQ(autoCell, "Auto Number");
    EXPECT_EQ(pane, "--  Successfully inserted a new record");
    // SQLite's hex() gives upper case digits, so the file's bytes are turned into the same form to
    // compare them whole.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select hex(pic) from pics where title = 'O''Brien'"),
              QString::fromLatin1(bytes.toHex().toUpper()));
}

// No callback waits for an editor here, as each call must end with a message box before one opens.
TEST_F(RowEditUi, RefusedEditsShowNoWindow)
{
    // A result without the key columns.
    Fill("select name from \"my table\"");
    auto table = Table("my table");
    EXPECT_FALSE(UpdateResultRow(&grid, 1, table->holder, db.get(), nullptr, nullptr, 0));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.startsWith("No primary key defined on the table."))
        << boxes.Requests().at(0).text.toStdString();
    // Half of the key: the row cannot be told apart either.
    Fill("select \"id a\", name from \"my table\"");
    EXPECT_FALSE(UpdateResultRow(&grid, 1, table->holder, db.get(), nullptr, nullptr, 0));
    EXPECT_TRUE(boxes.Requests().last().text.startsWith("The key column Line No is not in the result"))
        << boxes.Requests().last().text.toStdString();
    // No table found for the statement.
    EXPECT_FALSE(UpdateResultRow(&grid, 1, nullptr, db.get(), nullptr, nullptr, 0));
    EXPECT_EQ(boxes.Requests().last().text, "Could not find table specified in the query. Cannot update data");
    // The connection held by a run.
    Fill("select * from \"my table\"");
    {
        // Holds the connection only to the end of this block, so the insert further down is
        // refused for its data type and not for a busy connection.
        TConnectionBusyHold hold(db.get());
        EXPECT_FALSE(UpdateResultRow(&grid, 1, table->holder, db.get(), nullptr, nullptr, 0));
        EXPECT_EQ(boxes.Requests().last().text, TDirectDB::BusyText());
        EXPECT_FALSE(DeleteBrowseRow(&grid, 1, table->holder, db.get(), nullptr));
        EXPECT_EQ(boxes.Requests().last().text, TDirectDB::BusyText());
    }
    // A type the driver does not list.
    (*table->holder->fields)[2]->SQLType = 1234;
    (*table->holder->fields)[2]->TypeName = "weird";
    const int before = boxes.Count();
    EXPECT_FALSE(InsertBrowseRow(table->holder, db.get(), nullptr, nullptr));
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Requests().last().text, "Invalid datatype returned from ODBC driver or the datatype not found");
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select group_concat(name) from \"my table\""),
              "Ann,Bob");
}

// If the shortened note were sent back with the changed name, the rest of the stored text would be
// lost.
TEST_F(RowEditUi, FormSaveSendsOnlyTheChangedFieldOfARowWithALongNote)
{
    const QString longNote(40000, QLatin1Char('n'));
    ASSERT_EQ(lite.Exec("update \"my table\" set note = '" + longNote + "' where \"Line No\" = 1"), "");
    TableSink sink(&grid);
    // Fetched with 32768 where Fill passes -1, so the note of 40000 characters does not arrive
    // whole.
    ASSERT_GE(db->RunQueryIntoGrid("select * from \"my table\" order by \"Line No\"", &sink, 1000, 32768), 0);
    // TableSink makes plain items without this mark, so the test sets it by hand.
    grid.item(1, 3)->setData(RowEditRoles::CellIsCutRole, true);
    auto table = Table("my table");
    // The form shows what the grid holds: the note cut.
    QStringList form{"1", "1", "Anna", grid.item(1, 3)->text()};
    bool ok = false;
    // The form's values are in column order. Only the third, Anna for Ann, differs from the grid,
    // so the statement must leave note out.
    const QString sql = SaveFormRecord(&grid, 1, form, table->holder, db.get(), nullptr, true, &ok, 0);
    EXPECT_TRUE(ok) << sql.toStdString();
    EXPECT_FALSE(sql.contains("note")) << sql.toStdString();
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select length(note) from \"my table\" where \"Line No\" = 1"),
              "40000");
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select name from \"my table\" where \"Line No\" = 1"),
              "Anna");
    EXPECT_EQ(grid.item(1, 2)->text(), "Anna");
}

// One filter object serves two tables in turn, and conditions made for one must not reach the
// other.
TEST_F(RowEditUi, FilterResetsForAnotherTableAndClearAll)
{
    auto table = Table("my table");
    auto other = Table("no key");
    TfrmBDFilter filter(nullptr, db.get());
    uitest::WhenVisible("frmBDFilter", [](QWidget *w) {
        auto *f = static_cast<TfrmBDFilter *>(w);
        f->grdMain->setItem(0, 1, new QTableWidgetItem("Line No"));
        f->grdMain->setItem(1, 1, new QTableWidgetItem("Greater than"));
        f->grdMain->setItem(2, 1, new QTableWidgetItem("1"));
        f->btnOk->click();
    });
    ASSERT_TRUE(filter.Execute(table->holder));
    // The column name is quoted for its space, while the value stays bare because Line No is an
    // integer.
    EXPECT_EQ(filter.GetWhereClause("my table"), "where (\"Line No\" > 1)");
    uitest::WhenVisible("frmBDFilter", [](QWidget *w) {
        auto *f = static_cast<TfrmBDFilter *>(w);
        EXPECT_EQ(f->grdMain->item(0, 1), nullptr); // reset for the other table
        f->Button1->click();
        f->btnOk->click();
    });
    ASSERT_TRUE(filter.Execute(other->holder));
    EXPECT_EQ(filter.GetWhereClause("no key"), "");
    EXPECT_EQ(filter.GetWhereClause("my table"), ""); // another table's clause: reset
    EXPECT_EQ(filter.grdMain->rowCount(), 3);
    // The names come from "no key", the table last executed, with a blank entry first.
    EXPECT_EQ(filter.FieldNameList(), (QStringList{" ", "a", "b"}));

    // Operators by the column's type: an unknown column is offered all eight;
    // a column the driver cannot search gets none and a message.
    filter.grdMain->setItem(0, 1, new QTableWidgetItem("nope"));
    EXPECT_EQ(filter.FillOperatorList(1).size(), 8);
    const TSQLTypeInfo *unsearchable = nullptr;
    for (const TSQLTypeInfo &type : db->TypeInfoList()) {
        if (type.searchable == 0)
            unsearchable = &type;
    }
    // Depends on the driver: when it lists no type with searchable 0, this part is skipped.
    if (unsearchable) {
        (*other->holder->fields)[1]->SQLType = unsearchable->sqlType;
        (*other->holder->fields)[1]->TypeName = unsearchable->typeName;
        // Column b is the field whose type was just replaced, so the operators are now looked up
        // for the unsearchable type.
        filter.grdMain->item(0, 1)->setText("b");
        const int before = boxes.Count();
        EXPECT_TRUE(filter.FillOperatorList(1).isEmpty());
        ASSERT_EQ(boxes.Count(), before + 1);
        EXPECT_EQ(boxes.Requests().last().text, "This column cannot appear in the WHERE clause.");
    }
}

} // namespace
