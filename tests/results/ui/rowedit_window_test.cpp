// Row editing through the query window on real SQLite and PostgreSQL
// databases: a double click on a result row opens the update editor on that
// row, the form view's Save, the catalog grid's browsed rows, NULL keys, and
// the edits the window refuses.
#include "results/ui/resultpages.h"
#include "query/ui/querywindow_support.h"

#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "browser/catalogtreemodel.h"
#include "browser/ui/cataloggrid.h"
#include "dbaccess/directdb.h"
#include "results/resultcells.h"
#include "app/ui/frmuserhints.h"
#include "results/ui/frminsertupdate.h"
#include "results/ui/frmselectpk.h"
#include "results/ui/resultarea.h"
#include "results/ui/virtualstringgrid.h"
#include "testenv.h"
#include "ui/snapshot.h"
#include "ui/uiwait.h"
#include "ui/userkeys.h"

#include <QDialog>
#include <QScreen>
#include <QFile>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTest>

#include <Qsci/qsciscintilla.h>

using namespace querytest;
using Kind = TCatalogNodeKind;

namespace {

// What a test does inside the update or insert editor.
using EditorStep = std::function<void(TfrmInsertUpdate *)>;

// Sets the new value of the editor row named `column`.
void SetNewValue(TfrmInsertUpdate *editor, const QString &column, const QString &value)
{
    for (int r = 0; r < editor->grdMain->rowCount(); ++r) {
        if (editor->grdMain->item(r, 1) && editor->grdMain->item(r, 1)->text() == column) {
            const int valueColumn = editor->GetValueColumn();
            editor->grdMain->setCurrentCell(r, valueColumn);
            editor->grdMain->item(r, valueColumn)->setText(value);
            return;
        }
    }
    ADD_FAILURE() << "no editor row " << column.toStdString();
}

QString OldValue(TfrmInsertUpdate *editor, const QString &column)
{
    for (int r = 0; r < editor->grdMain->rowCount(); ++r)
        if (editor->grdMain->item(r, 1) && editor->grdMain->item(r, 1)->text() == column)
            return editor->grdMain->item(r, 2)->text();
    return QStringLiteral("<no row>");
}

// The pane after Execute.
QString RunEditor(TfrmInsertUpdate *editor)
{
    editor->btnRun->click();
    return editor->txtMain->text();
}

class RowEditWindow : public ::testing::TestWithParam<const char *>
{
protected:
    bool Pg() const { return QString::fromLatin1(GetParam()) == QLatin1String("postgres"); }

    void SetUp() override
    {
        if (Pg()) {
            TABRIX_REQUIRE_POSTGRES();
            pg = std::make_unique<FreshPostgresDb>();
            ASSERT_TRUE(pg->Ok()) << pg->Error().toStdString();
        }
        const QString blob = Pg() ? QStringLiteral("bytea") : QStringLiteral("blob");
        ASSERT_EQ(Exec("create table \"my table\" (\"id a\" integer, \"Line No\" integer, name varchar(40), note text, "
                       "born date, pic " + blob + ", primary key (\"id a\", \"Line No\"))"),
                  "");
        ASSERT_EQ(Exec("insert into \"my table\" (\"id a\", \"Line No\", name, note, born) values "
                       "(1, 1, 'Ann', 'a', '2020-01-02'), (1, 2, 'Bob', 'b', null), (2, 1, 'O''Brien', null, null)"),
                  "");
        ASSERT_EQ(Exec("create table \"no key\" (a integer, b varchar(10))"), "");
        ASSERT_EQ(Exec("insert into \"no key\" values (1, 'x'), (1, 'x'), (2, 'y'), (null, 'z')"), "");
        TCommandLineOptions options;
        options.ConnectionString = ConnectionString();
        window = CreateQueryWindow(nullptr, options);
        ASSERT_TRUE(window && window->connected);
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        if (window) {
            window->txtQuery->setModified(false);
            boxes.QueueAnswer(0);
            delete window.data();
        }
    }

    QString ConnectionString() const { return pg ? pg->ConnectionString() : lite.ConnectionString(); }
    QString Exec(const QString &sql) const { return odbctest::Exec(ConnectionString(), sql); }
    QString Scalar(const QString &sql) const { return odbctest::QueryScalar(ConnectionString(), sql); }
    // Every row of "my table" in key order, for "nothing changed" checks.
    QString MyTable() const
    {
        const QString concat = Pg() ? QStringLiteral("string_agg(coalesce(name, '-'), ',' order by \"id a\", \"Line No\")")
                                    : QStringLiteral("group_concat(coalesce(name, '-'))");
        return Scalar("select " + concat + " from (select * from \"my table\" order by \"id a\", \"Line No\") t");
    }

    bool Run(const QString &script)
    {
        window->txtQuery->setText(script);
        window->btnRunQuery->click();
        return WaitUntil([this] { return !window->IsRunning(); });
    }
    TVirtualStringGrid *Grid() const { return window->ResultArea()->GetActiveVirtualGrid(); }

    // A real double click on a data cell of the active result grid (grid coordinates).
    void DoubleClickResult(int column, int row)
    {
        TVirtualStringGrid *grid = Grid();
        ASSERT_NE(grid, nullptr);
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, column - 1));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The same on the catalog grid.
    void DoubleClickCatalog(int column, int row)
    {
        TCatalogGrid *grid = window->CatalogTab()->grdCatalog;
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, column - 1));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Runs `step` in the next editor that shows.
    void InEditor(EditorStep step)
    {
        uitest::WhenVisible("frmInsertUpdate", [step](QWidget *w) {
            auto *editor = static_cast<TfrmInsertUpdate *>(w);
            step(editor);
            editor->btnClose->click();
        });
    }
    // Selects the table's browse node (the catalog grid shows) and fills the
    // grid with `select` as a browse does.
    void Browse(const QString &table, const QString &select)
    {
        window->CatalogTab()->RefreshCatalog(true);
        TCatalogNode *tables = window->CatalogTab()->catalogModel->RootChild(Kind::TablesFolder);
        ASSERT_TRUE(tables);
        TCatalogNode *node = nullptr;
        for (int i = 0; i < tables->ChildCount(); ++i)
            if (tables->Child(i)->name == table)
                node = tables->Child(i);
        ASSERT_TRUE(node) << table.toStdString();
        ExpandNode(window, node);
        TCatalogNode *browse = node->ChildByKind(Kind::BrowseData);
        ASSERT_TRUE(browse);
        SelectNode(window, browse);
        window->pgcMain->setCurrentWidget(window->tbCatalog);
        ASSERT_FALSE(window->CatalogTab()->grdCatalog->isHidden());
        ASSERT_GE(window->GetConnection()->RunQueryIntoGrid(select, window->CatalogTab()->grdCatalog, 1000, 16777216), 0);
        QApplication::processEvents();
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const BoxRequest &r : boxes.Requests())
            texts << r.text;
        return texts;
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb lite;
    std::unique_ptr<FreshPostgresDb> pg;
    QPointer<TfrmWork> window;
};

const QString kNotEditable = QStringLiteral(
    "This result set is NOT editable. Following rules apply in order to edit a result set.\r\n* Query must come from "
    "only one table\r\n* Primary key of the table must be in the SELECT clause\r\n* No function calls are used in the "
    "SELECT statement");

namespace {
// A window's picture for a look: written beside the test's files, and copied
// into TABRIX_KEEP_PNG_DIR when that is set.
void KeepPng(QWidget *widget, const QString &name)
{
    const QString png = testenv::NewFolder(QStringLiteral("png")) + QLatin1Char('/') + name;
    EXPECT_TRUE(SaveWidgetPng(widget, png)) << name.toStdString();
    if (qEnvironmentVariableIsSet("TABRIX_KEEP_PNG_DIR"))
        QFile::copy(png, qEnvironmentVariable("TABRIX_KEEP_PNG_DIR") + QLatin1Char('/') + name);
}
} // namespace

TEST_P(RowEditWindow, DoubleClickUpdatesExactlyTheClickedRowAndFindsItAgain)
{
    ASSERT_TRUE(Run("select * from \"my table\" order by \"id a\", \"Line No\""));
    // Hidden columns still count: the key stays known with "id a" hidden.
    Grid()->HideColumn(1);
    QString oldName, oldKey, firstPane, secondPane;
    InEditor([&](TfrmInsertUpdate *editor) {
        oldName = OldValue(editor, "name");
        oldKey = OldValue(editor, "id a");
        SetNewValue(editor, "name", "Bobby");
        SetNewValue(editor, "born", "2024-02-29");
        firstPane = RunEditor(editor);
        // The old values now hold the new ones: Execute finds the row again.
        editor->ShowGeneratedSql();
        secondPane = RunEditor(editor);
    });
    DoubleClickResult(2, 2); // name of Bob's row (column 1 hidden)
    EXPECT_EQ(oldName, "Bob");
    EXPECT_EQ(oldKey, "1");
    EXPECT_EQ(firstPane, "--  Successfully updated a record");
    EXPECT_EQ(secondPane, "--  Successfully updated a record");
    EXPECT_EQ(MyTable(), "Ann,Bobby,O'Brien");
    // A typed date is stored as that date.
    EXPECT_EQ(Scalar(Pg() ? "select to_char(born, 'YYYY-MM-DD') from \"my table\" where name = 'Bobby'"
                          : "select typeof(born) || ' ' || born from \"my table\" where name = 'Bobby'"),
              Pg() ? "2024-02-29" : "text 2024-02-29");
    EXPECT_EQ(Scalar("select count(*) from \"my table\" where born is null"), "1");
    // The grid row shows the new values; the hidden column stays hidden.
    EXPECT_EQ(Grid()->GetHiddenColumnFlags().left(3), "NYN");
    Grid()->ShowAllColumns();
    EXPECT_EQ(Grid()->GetCell(3, 2), "Bobby");
    EXPECT_EQ(Grid()->GetCell(5, 2), "2024-02-29");

    // A changed key is found by its old value; a quote in a value round-trips.
    InEditor([&](TfrmInsertUpdate *editor) {
        SetNewValue(editor, "Line No", "5");
        SetNewValue(editor, "name", "O'Neil");
        firstPane = RunEditor(editor);
    });
    DoubleClickResult(3, 2);
    EXPECT_EQ(firstPane, "--  Successfully updated a record");
    EXPECT_EQ(Scalar("select name from \"my table\" where \"id a\" = 1 and \"Line No\" = 5"), "O'Neil");
    EXPECT_EQ(Scalar("select count(*) from \"my table\" where \"Line No\" = 2"), "0");
    EXPECT_EQ(Grid()->GetCell(2, 2), "5");
    EXPECT_EQ(BoxTexts(), QStringList());
}

// A double-click on a New Value cell edits it: what is typed then is the new
// value, and Execute updates the row with it.
TEST_P(RowEditWindow, ADoubleClickOnANewValueEditsItAndTheTypedValueIsUpdated)
{
    ASSERT_TRUE(Run("select * from \"my table\" order by \"id a\", \"Line No\""));
    QString pane, sql;
    bool ignored = true;
    InEditor([&](TfrmInsertUpdate *editor) {
        QTableWidget *grid = editor->grdMain;
        int row = -1;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 1) && grid->item(r, 1)->text() == QLatin1String("name"))
                row = r;
        ASSERT_GE(row, 0);
        const QRect cell = grid->visualRect(grid->model()->index(row, editor->GetValueColumn()));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
        uitest::Type(QStringLiteral("Vienna"));
        uitest::Key(Qt::Key_Return);
        ignored = grid->item(row, 0)->text().toInt() & 1;
        sql = editor->txtMain->text();
        pane = RunEditor(editor);
    });
    DoubleClickResult(3, 2);
    EXPECT_FALSE(ignored);
    EXPECT_TRUE(sql.contains(QStringLiteral("Vienna"))) << sql.toStdString();
    EXPECT_EQ(pane, "--  Successfully updated a record");
    EXPECT_EQ(MyTable(), "Ann,Vienna,O'Brien");
}

TEST_P(RowEditWindow, RecordUpdateColumnsFitTheirTextAndExecuteShowsTheNewValuesAtOnce)
{
    const QString longNote = QStringLiteral("a note far longer than the share of the grid its column gets at first");
    ASSERT_EQ(Exec("update \"my table\" set note = '" + longNote + "' where \"Line No\" = 2"), "");
    ASSERT_TRUE(Run("select * from \"my table\" order by \"id a\", \"Line No\""));
    QStringList narrow;
    int limit = 0;
    QString pane, gridName, gridNote;
    InEditor([&](TfrmInsertUpdate *editor) {
        QTableWidget *grid = editor->grdMain;
        limit = grid->viewport()->width();
        for (int c = 1; c < grid->columnCount(); ++c) {
            int wanted = grid->horizontalHeader()->sectionSizeHint(c);
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->item(r, c))
                    wanted = std::max(wanted, grid->fontMetrics().horizontalAdvance(grid->item(r, c)->text()));
            if (grid->columnWidth(c) < std::min(wanted, limit))
                narrow << grid->horizontalHeaderItem(c)->text();
        }
        SetNewValue(editor, "name", "Bobby");
        SetNewValue(editor, "note", "$$NULL");
        KeepPng(editor, QStringLiteral("record-update-%1.png").arg(QLatin1String(Pg() ? "pg" : "sqlite")));
        pane = RunEditor(editor);
        // Read while the editor is still open.
        gridName = Grid()->GetCell(3, 2);
        gridNote = Grid()->GetCell(4, 2);
    });
    DoubleClickResult(3, 2);
    EXPECT_GT(limit, 300); // the grid's laid-out width, not its size before showing
    EXPECT_EQ(narrow, QStringList());
    EXPECT_EQ(pane, "--  Successfully updated a record");
    EXPECT_EQ(gridName, "Bobby");
    EXPECT_EQ(gridNote, GridNullText());
    EXPECT_EQ(Grid()->GetCell(3, 2), "Bobby");
    EXPECT_EQ(BoxTexts(), QStringList());
}

TEST_P(RowEditWindow, RefusedEditsLeaveEveryRowUnchanged)
{
    const QString before = MyTable();
    // Without the key columns the row cannot be told apart.
    ASSERT_TRUE(Run("select name from \"my table\""));
    DoubleClickResult(1, 1);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(BoxTexts().last().startsWith("No primary key defined on the table.")) << BoxTexts().last().toStdString();

    // A join is no single-table result: the editor never opens.
    ASSERT_TRUE(Run("select t.name, k.b from \"my table\" t inner join \"no key\" k on k.a = t.\"id a\""));
    DoubleClickResult(1, 1);
    EXPECT_EQ(BoxTexts().last(), kNotEditable);
    ASSERT_TRUE(Run("select t.name from \"my table\" t, \"no key\" k where k.a = t.\"id a\""));
    DoubleClickResult(1, 1);
    EXPECT_EQ(BoxTexts().last(), kNotEditable);
    EXPECT_EQ(boxes.Count(), 3);
    EXPECT_EQ(MyTable(), before);

    // A row deleted behind the window is not found: nothing changes.
    ASSERT_TRUE(Run("select * from \"my table\" order by \"id a\", \"Line No\""));
    ASSERT_EQ(Exec("delete from \"my table\" where \"id a\" = 1 and \"Line No\" = 2"), "");
    QString pane;
    InEditor([&](TfrmInsertUpdate *editor) {
        SetNewValue(editor, "name", "Ghost");
        pane = RunEditor(editor);
    });
    DoubleClickResult(3, 2);
    EXPECT_TRUE((pane + BoxTexts().join('\n')).contains("No row matches; it may have been changed or deleted"))
        << pane.toStdString();
    EXPECT_EQ(MyTable(), "Ann,O'Brien");
    EXPECT_EQ(Grid()->GetCell(3, 2), "Bob"); // the grid keeps what it showed
}

TEST_P(RowEditWindow, KeylessDuplicatesAreRefusedAndANullKeyIsFoundByIsNull)
{
    ASSERT_TRUE(Run("select * from \"no key\" order by b"));
    // No key: nothing chosen means every column, after a question.
    uitest::WhenVisible("frmSelectPK", [](QWidget *w) { static_cast<TfrmSelectPK *>(w)->btnOk->click(); });
    boxes.QueueAnswer(0);
    QString pane;
    InEditor([&](TfrmInsertUpdate *editor) {
        SetNewValue(editor, "b", "w");
        pane = RunEditor(editor);
    });
    DoubleClickResult(2, 1);
    EXPECT_TRUE((pane + BoxTexts().join('\n')).contains("2 rows match; nothing was changed")) << pane.toStdString();
    EXPECT_EQ(Scalar("select count(*) from \"no key\" where b = 'x'"), "2");
    EXPECT_EQ(Scalar("select count(*) from \"no key\" where b = 'w'"), "0");

    // The row with a NULL in it: NULL, not the empty text, in the condition.
    InEditor([&](TfrmInsertUpdate *editor) {
        SetNewValue(editor, "b", "zz");
        pane = RunEditor(editor);
    });
    DoubleClickResult(2, 4);
    EXPECT_EQ(pane, "--  Successfully updated a record");
    EXPECT_EQ(Scalar("select b from \"no key\" where a is null"), "zz");
    EXPECT_EQ(Grid()->GetCell(2, 4), "zz");
    EXPECT_TRUE(Grid()->GridModel()->IsNull(1, 4)); // still NULL after the write-back
    // The other distinct row is editable too.
    InEditor([&](TfrmInsertUpdate *editor) {
        SetNewValue(editor, "b", "yy");
        pane = RunEditor(editor);
    });
    DoubleClickResult(1, 3);
    EXPECT_EQ(pane, "--  Successfully updated a record");
    EXPECT_EQ(Scalar("select a from \"no key\" where b = 'yy'"), "2");
    EXPECT_EQ(Scalar("select count(*) from \"no key\""), "4");
}

TEST_P(RowEditWindow, FormViewSavesOnlyTheChangedFieldOfARowWithALongNote)
{
    const QString longNote(40000, QLatin1Char('n'));
    ASSERT_EQ(Exec("update \"my table\" set note = '" + longNote + "' where \"Line No\" = 1 and \"id a\" = 1"), "");
    GlobalResultDisplayMode = 2;
    ASSERT_TRUE(Run("select \"id a\", \"Line No\", name, note from \"my table\" order by \"id a\", \"Line No\""));
    QWidget *page = window->activeResultPages->currentWidget();
    QScrollArea *scroll = page->findChild<QScrollArea *>("sbxForm");
    ASSERT_NE(scroll, nullptr);
    auto *name = scroll->widget()->findChild<QLineEdit *>("txtField3");
    auto *note = scroll->widget()->findChild<QWidget *>("txtField4");
    ASSERT_TRUE(name && note);
    EXPECT_TRUE(note->property("cut").toBool()); // cut for showing, so read-only
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Anna");
    auto *save = page->findChild<QPushButton *>("btnSaveRecord");
    ASSERT_NE(save, nullptr);
    save->click();
    EXPECT_EQ(BoxTexts(), QStringList());
    EXPECT_EQ(Scalar("select name from \"my table\" where \"id a\" = 1 and \"Line No\" = 1"), "Anna");
    EXPECT_EQ(Scalar("select length(note) from \"my table\" where \"id a\" = 1 and \"Line No\" = 1"), "40000");
    EXPECT_EQ(Grid()->GetCell(3, 1), "Anna");
    EXPECT_EQ(Grid()->GetCell(4, 1).size(), 40000);
    EXPECT_EQ(MyTable(), "Anna,Bob,O'Brien");
}

TEST_P(RowEditWindow, LeavingAFormRecordWithTypedChangesAsksFirst)
{
    GlobalResultDisplayMode = 2;
    ASSERT_TRUE(Run("select \"id a\", \"Line No\", name from \"my table\" order by \"id a\", \"Line No\""));
    QWidget *page = window->activeResultPages->currentWidget();
    QScrollArea *scroll = page->findChild<QScrollArea *>("sbxForm");
    ASSERT_NE(scroll, nullptr);
    auto *name = scroll->widget()->findChild<QLineEdit *>("txtField3");
    auto *save = page->findChild<QPushButton *>("btnSaveRecord");
    auto *next = page->findChild<QToolButton *>("btnNext");
    auto *number = page->findChild<QLineEdit *>("txtRecordNumber");
    ASSERT_TRUE(name && save && next && number);
    const auto type = [&](const char *text) {
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, text);
        ASSERT_FALSE(save->isHidden());
    };
    const QString first = name->text();

    // Cancel: no move, the typed text and the Save button stay.
    type("Typed");
    boxes.QueueAnswer(2);
    next->click();
    ASSERT_EQ(boxes.Requests().size(), 1);
    EXPECT_TRUE(boxes.Requests()[0].text.contains(QStringLiteral("Record 1 has changes that are not saved")));
    EXPECT_EQ(number->text(), "1");
    EXPECT_EQ(name->text(), "Typed");
    EXPECT_FALSE(save->isHidden());
    KeepPng(window, QStringLiteral("form-view-%1.png").arg(QLatin1String(Pg() ? "pg" : "sqlite")));

    // No: the changes go, the move happens, the table is untouched.
    boxes.QueueAnswer(1);
    next->click();
    EXPECT_EQ(number->text(), "2");
    EXPECT_TRUE(save->isHidden());
    EXPECT_EQ(Grid()->GetCell(3, 1), first);
    EXPECT_EQ(MyTable(), "Ann,Bob,O'Brien");

    // Yes: the record is saved, then the move happens.
    type("Bobby");
    boxes.QueueAnswer(0);
    number->setText("1");
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(number->text(), "1");
    EXPECT_EQ(Grid()->GetCell(3, 2), "Bobby");
    EXPECT_EQ(MyTable(), "Ann,Bobby,O'Brien");

    // Without typed changes a move asks nothing.
    const int asked = int(boxes.Requests().size());
    next->click();
    EXPECT_EQ(int(boxes.Requests().size()), asked);
}

// Browse Data as a user reaches it: a click on the table's "Browse Data"
// node. Key columns and unsized text (SQLite's) are fetched, so a row can be
// edited; the notice about the columns left out shows whole near the grid
// and goes after its time or at a click, and never covers a modal dialog.
TEST_P(RowEditWindow, BrowseDataKeepsKeysAndTheSkippedColumnsNoticeGoes)
{
    ASSERT_EQ(Exec(QStringLiteral("create table ck (a int, b text, val text, opt int, pic %1, primary key (a, b))")
                       .arg(Pg() ? QStringLiteral("bytea") : QStringLiteral("longvarbinary"))),
              "");
    ASSERT_EQ(Exec("insert into ck (a, b, val, opt) values (3, 'k', 'v', 1)"), "");
    if (!frmUserHints)
        frmUserHints = new TfrmUserHints(window);
    window->CatalogTab()->RefreshCatalog(true);
    TCatalogNode *tables = window->CatalogTab()->catalogModel->RootChild(Kind::TablesFolder);
    ASSERT_TRUE(tables);
    TCatalogNode *node = nullptr;
    for (int i = 0; i < tables->ChildCount(); ++i)
        if (tables->Child(i)->name == QLatin1String("ck"))
            node = tables->Child(i);
    ASSERT_TRUE(node);
    ExpandNode(window, node);
    TCatalogNode *browse = node->ChildByKind(Kind::BrowseData);
    ASSERT_TRUE(browse);
    SelectNode(window, browse);
    QApplication::processEvents();
    TCatalogGrid *grid = window->CatalogTab()->grdCatalog;
    QStringList captions;
    for (int c = 1; c < grid->GridColumnCount(); ++c)
        captions << grid->GetGridCellText(c, 0);
    if (Pg())
        EXPECT_EQ(captions.mid(0, 2), QStringList({"a", "b"})); // the key, whatever type the driver gives text
    else
        EXPECT_EQ(captions, QStringList({"a", "b", "val", "opt"}));

    // The notice: whole, near the grid, for 5.5 s.
    ASSERT_TRUE(frmUserHints->isVisible());
    const QString hint = frmUserHints->txtMain->toPlainText();
    EXPECT_TRUE(hint.contains(QStringLiteral("pic\n\nIf you wish"))) << hint.toStdString();
    EXPECT_FALSE(hint.contains(QStringLiteral(", b,"))) << hint.toStdString();
    const QSize text = frmUserHints->txtMain->document()->size().toSize();
    EXPECT_GE(frmUserHints->txtMain->viewport()->width() + 1, text.width());
    EXPECT_GE(frmUserHints->txtMain->viewport()->height() + 1, text.height());
    EXPECT_TRUE(frmUserHints->tmrMain->isActive());
    EXPECT_EQ(frmUserHints->tmrMain->interval(), 5500);
    // Over the grid's lower right, whole on the screen.
    EXPECT_TRUE(QRect(grid->mapToGlobal(QPoint(0, 0)), grid->size()).intersects(frmUserHints->geometry()));
    EXPECT_TRUE(frmUserHints->screen()->availableGeometry().contains(frmUserHints->geometry()));
    // A click anywhere takes it away.
    uitest::Click(window->txtQuery->viewport());
    EXPECT_FALSE(frmUserHints->isVisible());
    // A modal dialog opening takes it away too.
    frmUserHints->ShowFor(5500);
    ASSERT_TRUE(frmUserHints->isVisible());
    QDialog modal(window);
    modal.setModal(true);
    modal.show();
    QApplication::processEvents();
    EXPECT_FALSE(frmUserHints->isVisible());
    modal.hide();

    // The key column b is in the grid: a double-click edits the row.
    QString oldKey;
    InEditor([&](TfrmInsertUpdate *editor) { oldKey = OldValue(editor, "b"); });
    DoubleClickCatalog(1, 1);
    EXPECT_EQ(oldKey, "k");
    EXPECT_EQ(BoxTexts(), QStringList());
}

TEST_P(RowEditWindow, CatalogGridDoubleClickUpdatesTheRowOrInsertsOnAnEmptyTable)
{
    Browse("my table", "select * from \"my table\" order by \"id a\", \"Line No\"");
    window->CatalogTab()->grdCatalog->SortByHeader(3); // by name, descending after ascending: rows move, marks follow
    window->CatalogTab()->grdCatalog->SortByHeader(3);
    ASSERT_EQ(window->CatalogTab()->grdCatalog->GetGridCellText(3, 1), "O'Brien");
    EXPECT_TRUE(window->CatalogTab()->grdCatalog->IsGridCellNull(4, 1));   // O'Brien's note
    EXPECT_FALSE(window->CatalogTab()->grdCatalog->IsGridCellNull(4, 3));  // Ann's
    QString pane, oldName;
    InEditor([&](TfrmInsertUpdate *editor) {
        oldName = OldValue(editor, "name");
        SetNewValue(editor, "note", "now set");
        pane = RunEditor(editor);
    });
    DoubleClickCatalog(3, 1);
    EXPECT_EQ(oldName, "O'Brien");
    EXPECT_EQ(pane, "--  Successfully updated a record");
    EXPECT_EQ(Scalar("select note from \"my table\" where \"id a\" = 2"), "now set");
    EXPECT_EQ(Scalar("select count(*) from \"my table\" where note = 'now set'"), "1");
    EXPECT_EQ(window->CatalogTab()->grdCatalog->GetGridCellText(4, 1), "now set");
    EXPECT_FALSE(window->CatalogTab()->grdCatalog->IsGridCellNull(4, 1));

    // An empty row (the browse of an empty table) opens the insert editor.
    ASSERT_EQ(Exec("create table empty1 (id integer primary key, label varchar(10))"), "");
    Browse("empty1", "select * from empty1");
    window->CatalogTab()->grdCatalog->SetRowCount(2); // one empty row as a browse shows it
    InEditor([&](TfrmInsertUpdate *editor) {
        EXPECT_NE(qobject_cast<TfrmOnlyInsert *>(editor), nullptr);
        SetNewValue(editor, "id", "7");
        SetNewValue(editor, "label", "seven");
        pane = RunEditor(editor);
    });
    DoubleClickCatalog(1, 1);
    EXPECT_EQ(pane, "--  Successfully inserted a new record");
    EXPECT_EQ(Scalar("select label from empty1 where id = 7"), "seven");

    // The grid hidden (no browse shown): the key question is refused.
    window->CatalogTab()->ShowCatalogDetailView(2);
    EXPECT_FALSE(window->CatalogTab()->EnsureEditKey());
    EXPECT_EQ(BoxTexts().last(), "You must browse the data before editing its rows");
}

TEST_P(RowEditWindow, EditsAreRefusedWhileARunOrFillHoldsTheConnection)
{
    Browse("my table", "select * from \"my table\" order by \"id a\", \"Line No\"");
    ASSERT_TRUE(Run("select * from \"my table\" order by \"id a\", \"Line No\""));
    QPointer<TVirtualStringGrid> result = Grid();
    const QString before = MyTable();
    // Every way into an edit answers with the busy box, and nothing runs.
    auto expectRefusals = [&](bool withResultGrid) {
        const int shown = boxes.Count();
        window->CatalogTab()->grdCatalogDblClick(1);
        EXPECT_EQ(boxes.Count(), shown + 1);
        EXPECT_EQ(BoxTexts().last(), TDirectDB::BusyText());
        window->CatalogTab()->grdCatalog->setCurrentCell(0, 0);
        window->CatalogTab()->UpdateBrowseRow();
        window->CatalogTab()->InsertBrowseRow();
        EXPECT_EQ(boxes.Count(), shown + 3);
        if (withResultGrid) {
            ASSERT_TRUE(result);
            window->ResultArea()->ResultGridDblClick(result, 3, 1);
            EXPECT_EQ(BoxTexts().last(), TDirectDB::BusyText());
            QMap<int, QString> fields{{3, QStringLiteral("Changed")}};
            EXPECT_FALSE(window->ResultArea()->SaveFormRecord(result, fields, 1));
            EXPECT_EQ(boxes.Count(), shown + 5);
        }
        EXPECT_EQ(BoxTexts().mid(shown).filter(TDirectDB::BusyText()).size(), boxes.Count() - shown);
    };
    {
        // A fill of another grid holds the connection.
        TConnectionBusyHold hold(window->GetConnection());
        expectRefusals(true);
    }
    if (Pg()) {
        // A run of the window holds it.
        window->txtQuery->setText("select pg_sleep(3)");
        window->btnRunQuery->click();
        ASSERT_TRUE(WaitUntil([this] { return window->IsRunning(); }, 5000));
        expectRefusals(result != nullptr);
        EXPECT_TRUE(window->IsRunning());
        ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 30000));
    }
    EXPECT_EQ(MyTable(), before);
    EXPECT_EQ(Scalar("select name from \"my table\" where \"id a\" = 1 and \"Line No\" = 1"), "Ann");
}

// Sets "Display nulls explicitly" for the life of the guard.
class ExplicitNullsGuard
{
public:
    explicit ExplicitNullsGuard(bool on) : m_was(TabrixConfiguration::Instance()->GetDisplayExplicitNulls())
    {
        TabrixConfiguration::Instance()->SetDisplayExplicitNulls(on);
    }
    ~ExplicitNullsGuard() { TabrixConfiguration::Instance()->SetDisplayExplicitNulls(m_was); }
    ExplicitNullsGuard(const ExplicitNullsGuard &) = delete;
    ExplicitNullsGuard &operator=(const ExplicitNullsGuard &) = delete;

private:
    bool m_was;
};

// The form view field of a column, by its grid column number.
QWidget *FormField(TfrmWork *window, int column)
{
    QWidget *page = window->activeResultPages->currentWidget();
    QScrollArea *scroll = page ? page->findChild<QScrollArea *>("sbxForm") : nullptr;
    return scroll ? scroll->widget()->findChild<QWidget *>(QStringLiteral("txtField%1").arg(column)) : nullptr;
}

// Types over the whole text of a form field, as a user does.
void TypeIntoField(QWidget *field, const QString &text)
{
    field->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        memo->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
}

// The form view shows NULL as the grid does, in grey italics, and never as
// the empty text or the text 'NULL', with "Display nulls explicitly" on or
// off. Typing into a NULL field ends the mark.
TEST_P(RowEditWindow, TheFormViewTellsNullFromEmptyAndFromTheTextNull)
{
    const auto placeholder = [](QWidget *field) {
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            return edit->placeholderText();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
            return memo->placeholderText();
        return QStringLiteral("<no field>");
    };
    const auto text = [](QWidget *field) {
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            return edit->text();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
            return memo->toPlainText();
        return QStringLiteral("<no field>");
    };
    for (const bool explicitNulls : {true, false}) {
        SCOPED_TRACE(explicitNulls ? "explicit nulls on" : "explicit nulls off");
        ExplicitNullsGuard nulls(explicitNulls);
        GlobalResultDisplayMode = 2;
        ASSERT_TRUE(Run("select note as n, '' as e, 'NULL' as t from \"my table\" where \"id a\" = 2"));
        QWidget *isNull = FormField(window, 1), *empty = FormField(window, 2), *nullText = FormField(window, 3);
        ASSERT_TRUE(isNull && empty && nullText);
        // The grid's own view of the row: the first cell is NULL.
        ASSERT_TRUE(Grid()->GridModel()->IsNull(1, 1));
        EXPECT_EQ(text(isNull), QString());
        EXPECT_EQ(placeholder(isNull), QStringLiteral("NULL"));
        EXPECT_TRUE(isNull->font().italic());
        EXPECT_EQ(isNull->palette().color(QPalette::PlaceholderText), QColor(128, 128, 128));
        for (QWidget *field : {empty, nullText}) {
            EXPECT_EQ(placeholder(field), QString());
            EXPECT_FALSE(field->font().italic());
        }
        EXPECT_EQ(text(nullText), QStringLiteral("NULL"));
        EXPECT_EQ(text(empty), QString());
        uitest::Click(isNull);
        uitest::Type(QStringLiteral("x"));
        EXPECT_FALSE(isNull->font().italic());
        EXPECT_EQ(placeholder(isNull), QString());
        GlobalResultDisplayMode = 0;
    }
}

TEST_P(RowEditWindow, AnUnchangedNullStaysNullOnEveryEditPath)
{
    // O'Brien's row (2, 1) holds NULL in note and born. Each path changes
    // only the name; the NULLs must stay NULL, with NULL shown as "NULL" and
    // as the blank.
    enum Path { Form, ResultDialog, CatalogDialog };
    struct Case {
        Path path;
        bool explicitNulls;
        const char *name;
    };
    const Case cases[] = {
        {Form, true, "Form on"},          {Form, false, "Form off"},
        {ResultDialog, true, "Dialog on"}, {ResultDialog, false, "Dialog off"},
        {CatalogDialog, true, "Catalog on"},
    };
    const QString select = "select * from \"my table\" order by \"id a\", \"Line No\"";
    const QString obrien = " from \"my table\" where \"id a\" = 2 and \"Line No\" = 1";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExplicitNullsGuard nulls(c.explicitNulls);
        const QString shownNull = c.explicitNulls ? QStringLiteral("NULL") : QString();
        QString pane;
        switch (c.path) {
        case Form: {
            GlobalResultDisplayMode = 2;
            ASSERT_TRUE(Run(select));
            QWidget *page = window->activeResultPages->currentWidget();
            page->findChild<QToolButton *>("btnLast")->click();
            ASSERT_NE(FormField(window, 4), nullptr); // a text column may show as a memo
            auto *born = qobject_cast<QLineEdit *>(FormField(window, 5));
            ASSERT_NE(born, nullptr);
            // NULL is a grey "NULL" mark, no text of the field.
            EXPECT_EQ(born->text(), QString());
            EXPECT_EQ(born->placeholderText(), QStringLiteral("NULL"));
            TypeIntoField(FormField(window, 3), c.name);
            page->findChild<QPushButton *>("btnSaveRecord")->click();
            break;
        }
        case ResultDialog:
            GlobalResultDisplayMode = 0;
            ASSERT_TRUE(Run(select));
            InEditor([&](TfrmInsertUpdate *editor) {
                SetNewValue(editor, "name", c.name);
                pane = RunEditor(editor);
            });
            DoubleClickResult(3, 3);
            EXPECT_EQ(pane, "--  Successfully updated a record");
            break;
        case CatalogDialog:
            Browse("my table", select);
            InEditor([&](TfrmInsertUpdate *editor) {
                SetNewValue(editor, "name", c.name);
                pane = RunEditor(editor);
            });
            DoubleClickCatalog(3, 3);
            EXPECT_EQ(pane, "--  Successfully updated a record");
            break;
        }
        EXPECT_EQ(BoxTexts(), QStringList());
        EXPECT_EQ(Scalar("select name" + obrien), c.name);
        EXPECT_EQ(Scalar("select count(*)" + obrien + " and note is null and born is null"), "1");
        EXPECT_EQ(Scalar("select count(*) from \"my table\" where note = 'NULL' or note = ''"), "0");
        // The grid still marks and shows the NULLs.
        if (c.path == CatalogDialog) {
            EXPECT_TRUE(window->CatalogTab()->grdCatalog->IsGridCellNull(4, 3));
            EXPECT_EQ(window->CatalogTab()->grdCatalog->GetGridCellText(3, 3), c.name);
        } else {
            EXPECT_TRUE(Grid()->GridModel()->IsNull(4, 3));
            EXPECT_TRUE(Grid()->GridModel()->IsNull(5, 3));
            EXPECT_EQ(Grid()->GetCell(5, 3), shownNull);
            EXPECT_EQ(Grid()->GetCell(3, 3), c.name);
        }
    }

    // What the user types is sent as typed: the text "NULL" into a column
    // that holds a value is that text; typing over a NULL field sets the
    // value; typing the NULL's own text back leaves it NULL.
    ExplicitNullsGuard nulls(true);
    GlobalResultDisplayMode = 2;
    ASSERT_TRUE(Run(select));
    QWidget *page = window->activeResultPages->currentWidget();
    TypeIntoField(FormField(window, 4), "NULL"); // Ann's note 'a'
    page->findChild<QPushButton *>("btnSaveRecord")->click();
    EXPECT_EQ(Scalar("select note from \"my table\" where name = 'Ann'"), "NULL");
    EXPECT_EQ(Scalar("select count(*) from \"my table\" where name = 'Ann' and note is null"), "0");
    EXPECT_FALSE(Grid()->GridModel()->IsNull(4, 1));
    page->findChild<QToolButton *>("btnLast")->click();
    TypeIntoField(FormField(window, 4), "set now");
    TypeIntoField(FormField(window, 5), "NULL");
    page->findChild<QPushButton *>("btnSaveRecord")->click();
    EXPECT_EQ(BoxTexts(), QStringList());
    EXPECT_EQ(Scalar("select note" + obrien), "set now");
    EXPECT_EQ(Scalar("select count(*)" + obrien + " and born is null"), "1");
    EXPECT_FALSE(Grid()->GridModel()->IsNull(4, 3));
    EXPECT_TRUE(Grid()->GridModel()->IsNull(5, 3));
}

TEST_P(RowEditWindow, ManualCommitRollbackUndoesAnAcceptedEdit)
{
    boxes.QueueAnswer(0); // Yes, auto-commit off
    window->ToggleAutoCommit();
    ASSERT_FALSE(window->GetConnection()->options.autoCommit);
    ASSERT_TRUE(Run("select * from \"my table\" order by \"id a\", \"Line No\""));
    QString pane;
    InEditor([&](TfrmInsertUpdate *editor) {
        SetNewValue(editor, "name", "Bobby");
        pane = RunEditor(editor);
    });
    DoubleClickResult(3, 2);
    EXPECT_TRUE(pane.contains("1 row(s) changed; not committed yet")) << pane.toStdString();
    EXPECT_EQ(Grid()->GetCell(3, 2), "Bobby");
    // The window's own transaction sees the change.
    ASSERT_TRUE(Run("select name from \"my table\" where \"Line No\" = 2"));
    EXPECT_EQ(Grid()->GetCell(1, 1), "Bobby");
    boxes.QueueAnswer(0); // Yes, roll back
    window->pmRollbackClick();
    ASSERT_TRUE(Run("select name from \"my table\" where \"Line No\" = 2"));
    EXPECT_EQ(Grid()->GetCell(1, 1), "Bob");
    EXPECT_EQ(MyTable(), "Ann,Bob,O'Brien");
}

INSTANTIATE_TEST_SUITE_P(Engines, RowEditWindow, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
