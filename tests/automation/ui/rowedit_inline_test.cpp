// Inline calls in the row editor of a query window, on real SQLite and
// PostgreSQL databases: a cell that reads a text file stores the text, a
// named query's values go into an edited statement as literals, a missing
// file runs nothing, and a database value that reads like a call and is
// copied stays text.
#include "query/ui/querywindow_support.h"

#include "automation/ui/taskscriptwindows.h"
#include "query/namedquery.h"
#include "results/ui/frminsertupdate.h"
#include "results/ui/resultarea.h"
#include "results/ui/virtualstringgrid.h"
#include "testenv.h"
#include "ui/uiwait.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <Qsci/qsciscintilla.h>

using namespace querytest;

namespace {

using EditorStep = std::function<void(TfrmInsertUpdate *)>;

// Column 1 of the editor's grid holds the field names. A missing name is recorded as a failure and
// gives -1, which must not be used as a row.
int EditorRow(TfrmInsertUpdate *editor, const QString &column)
{
    for (int r = 0; r < editor->grdMain->rowCount(); ++r)
        if (editor->grdMain->item(r, 1) && editor->grdMain->item(r, 1)->text() == column)
            return r;
    ADD_FAILURE() << "no editor row " << column.toStdString();
    return -1;
}

void SetNewValue(TfrmInsertUpdate *editor, const QString &column, const QString &value)
{
    const int r = EditorRow(editor, column);
    if (r < 0)
        return;
    // The cell is made current before its text changes, as it would be for a user typing into it.
    // An unknown column has already been reported by the lookup, so the function just returns.
    editor->grdMain->setCurrentCell(r, editor->GetValueColumn());
    editor->grdMain->item(r, editor->GetValueColumn())->setText(value);
}

// Runs each test once per driver named at the end of the file. The SQLite database is created in
// both cases, but pg, when set, is the one that every helper and the window connect to.
class RowEditInline : public ::testing::TestWithParam<const char *>
{
protected:
    bool Pg() const { return QString::fromLatin1(GetParam()) == QLatin1String("postgres"); }

    void SetUp() override
    {
        if (Pg()) {
            TABRIX_REQUIRE_POSTGRES();
            // This has to come before the first Exec, since ConnectionString() chooses the
            // database by whether pg is set.
            pg = std::make_unique<FreshPostgresDb>();
            ASSERT_TRUE(pg->Ok()) << pg->Error().toStdString();
        }
        InstallTaskScriptWindows();
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
        folder = testenv::NewFolder(QStringLiteral("rowinline"));
        ASSERT_EQ(Exec("create table \"my table\" (id integer primary key, name varchar(400), note text)"), "");
        // Row 3 holds x') or ('1'='1, which would widen a condition if pasted raw. Row 4's name
        // reads exactly like a call on the file written below, so folder must be set before this
        // statement is built.
        ASSERT_EQ(Exec("insert into \"my table\" values (1, 'O''Brien', 'a'), (2, 'Smith', 'b'), "
                       "(3, 'x'') or (''1''=''1', 'c'), (4, 'qzsFunc_ReadTextFromFile(\"" + File() + "\", \"-1\")', 'd')"),
                  "");
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The single quotes matter here: the text ends up in an SQL statement and must come back
        // unchanged.
        f.write("Gr\xc3\xbc\xc3\x9f" "e 'q' \"d\"\tend\r\nsecond\n");
        f.close();
        TCommandLineOptions options;
        options.ConnectionString = ConnectionString();
        window = CreateQueryWindow(nullptr, options);
        ASSERT_TRUE(window && window->connected);
        window->resize(1000, 700);
        window->show();
        // EditRow clicks at a cell's position on screen, so the window has to be laid out and
        // visible before a test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        // The window is null when SetUp stopped early. Clearing the modified flag and queueing an
        // answer keep the deletion from waiting on a box.
        if (window) {
            window->txtQuery->setModified(false);
            boxes.QueueAnswer(0);
            delete window.data();
        }
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
    }

    QString File() const { return folder + QStringLiteral("/note.txt"); }
    QString ConnectionString() const { return pg ? pg->ConnectionString() : lite.ConnectionString(); }
    QString Exec(const QString &sql) const { return odbctest::Exec(ConnectionString(), sql); }
    QString Scalar(const QString &sql) const { return odbctest::QueryScalar(ConnectionString(), sql); }

    bool Run(const QString &script)
    {
        window->txtQuery->setText(script);
        window->btnRunQuery->click();
        // The click returns before the script is done, so this waits for the run to end. The
        // result tells that it ended, not that the statement succeeded.
        return WaitUntil([this] { return !window->IsRunning(); });
    }
    // Double-clicks the name cell of result row `row` and runs `step` in the editor.
    void EditRow(int row, const EditorStep &step)
    {
        // The step must be registered before the double click that opens the editor. Callers read
        // what the step captured as soon as EditRow returns, and the editor is closed after the
        // step, so its contents have to be fetched inside it.
        uitest::WhenVisible("frmInsertUpdate", [step](QWidget *w) {
            auto *editor = static_cast<TfrmInsertUpdate *>(w);
            step(editor);
            editor->btnClose->click();
        });
        TVirtualStringGrid *grid = window->ResultArea()->GetActiveVirtualGrid();
        ASSERT_NE(grid, nullptr);
        // Rows are counted from 1 here and from 0 in the model, so row 4 becomes index 3. That
        // matches the record's id only because the tests order their query by id.
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb lite;
    std::unique_ptr<FreshPostgresDb> pg;
    // Guarded pointer: it does not own the window, which TearDown deletes, and it turns null once
    // the window is gone.
    QPointer<TfrmWork> window;
    QString folder;
};

} // namespace

TEST_P(RowEditInline, ACellReadingATextFileStoresTheText)
{
    ASSERT_TRUE(Run("select * from \"my table\" order by id"));
    QString pane;
    EditRow(1, [&](TfrmInsertUpdate *editor) {
        // One update with two calls on the same file: "-1" fetches the whole text for note, "2"
        // only its second line for name.
        SetNewValue(editor, "note", "qzsFunc_ReadTextFromFile(\"" + File() + "\", \"-1\")");
        SetNewValue(editor, "name", "qzsFunc_ReadTextFromFile(\"" + File() + "\", \"2\")");
        editor->btnRun->click();
        pane = editor->txtMain->text();
    });
    EXPECT_EQ(pane, "--  Successfully updated a record");
    EXPECT_EQ(Scalar("select note from \"my table\" where id = 1"), QStringLiteral("Grüße 'q' \"d\"\tend\r\nsecond"));
    EXPECT_EQ(Scalar("select name from \"my table\" where id = 1"), "second");

    // A file that is not there: nothing is stored, the editor says why.
    EditRow(2, [&](TfrmInsertUpdate *editor) {
        SetNewValue(editor, "note", "qzsFunc_ReadTextFromFile(\"" + folder + "/missing.txt\", \"-1\")");
        boxes.QueueAnswer(0);
        editor->btnRun->click();
    });
    EXPECT_EQ(Scalar("select note from \"my table\" where id = 2"), "b");
    bool named = false;
    // The recorder covers the whole test, so each request is searched instead of relying on the
    // position of the error box.
    for (const BoxRequest &r : boxes.Requests())
        named = named || r.text.contains(QStringLiteral("missing.txt"));
    EXPECT_TRUE(named);
}

TEST_P(RowEditInline, ACopiedDatabaseValueThatReadsLikeACallStaysText)
{
    ASSERT_TRUE(Run("select * from \"my table\" order by id"));
    const QString call = Scalar("select name from \"my table\" where id = 4");
    ASSERT_TRUE(call.startsWith(QStringLiteral("qzsFunc_ReadTextFromFile(")));
    QString pane;
    EditRow(4, [&](TfrmInsertUpdate *editor) {
        const int r = EditorRow(editor, "name");
        editor->grdMain->setCurrentCell(r, editor->GetValueColumn());
        // Origin decides, not content: the same kind of text typed into a cell, as in the test
        // above, is evaluated. The value must therefore arrive through the copy function, as
        // setting the cell's text would test something else.
        editor->CopyExistingValue();
        SetNewValue(editor, "note", "changed");
        editor->btnRun->click();
        pane = editor->txtMain->text();
    });
    EXPECT_EQ(pane, "--  Successfully updated a record");
    EXPECT_EQ(Scalar("select name from \"my table\" where id = 4"), call);
    EXPECT_EQ(Scalar("select note from \"my table\" where id = 4"), "changed");
}

TEST_P(RowEditInline, ANamedQueryInAnEditedStatementGivesLiterals)
{
    ASSERT_TRUE(TNamedQueryManager::Save(QStringLiteral("names"),
                                         QStringLiteral("select name from \"my table\" where id in (1, 3)"),
                                         window->GetConnection()));
    ASSERT_TRUE(Run("select * from \"my table\" order by id"));
    EditRow(2, [&](TfrmInsertUpdate *editor) {
        // The statement is put into the editor's text pane directly, so the grid plays no part in
        // this update.
        editor->txtMain->setText(
            QStringLiteral("update \"my table\" set note = 'hit' where name in (qzsFunc_RunNQ(\"names\"))"));
        editor->btnRun->click();
    });
    // Two checks are needed. A widened condition would mark all four rows and fail the first; the
    // second makes sure that the two marked rows are the ones the named query yields.
    EXPECT_EQ(Scalar("select count(*) from \"my table\" where note = 'hit'"), "2");
    EXPECT_EQ(Scalar("select count(*) from \"my table\" where note = 'hit' and id in (1, 3)"), "2");

    // A named query that is not there: nothing runs.
    EditRow(2, [&](TfrmInsertUpdate *editor) {
        editor->txtMain->setText(
            QStringLiteral("update \"my table\" set note = 'none' where id = 2 or name in (qzsFunc_RunNQ(\"nosuch\"))"));
        boxes.QueueAnswer(0);
        editor->btnRun->click();
    });
    // The condition also names row 2 directly, so the statement would have changed a row even if
    // the failed call had counted as an empty list. Zero shows that it was not run.
    EXPECT_EQ(Scalar("select count(*) from \"my table\" where note = 'none'"), "0");
}

// Pg() compares against "postgres" by text, so a renamed value here would quietly run the tests on
// SQLite instead.
INSTANTIATE_TEST_SUITE_P(Drivers, RowEditInline, ::testing::Values("sqlite", "postgres"));
