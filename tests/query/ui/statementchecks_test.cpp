// Check Syntax, Explain through the plug-in's plan queries, the catalog
// text's Run Selected Query, and the named-query call dropped on the editor.
#include "query/ui/querywindow_support.h"

#include "app/debuglog.h"
#include "app/ui/namedquerypanel.h"
#include "catalog/dbplugin.h"
#include "results/ui/resultarea.h"
#include "results/ui/virtualstringgrid.h"
#include "testenv.h"
#include "ui/uiwait.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <memory>

using namespace querytest;

namespace {
// Compared with the box text by plain equality, as are the next two constants, so a changed word
// or blank in the program's message fails these tests.
const QString kNotAvailable = QStringLiteral("Tabrix Plugin is not available to run this feature. You can only run SQL "
                                             "EXPLAIN on databases for which a plugin is available");
const QString kNotSupported = QStringLiteral("SQL EXPLAIN is not supported for this database");
const QString kCreateQuestion = QStringLiteral(
    "One or more tables are required on the back-end database for EXPLAIN feature to work. Tabrix can create these "
    "tables for you. You will need CREATE TABLE permission on the database. Would you like to continue?");

// The text output's lines of a Check Syntax of `select 1 as a, 'x' as b`,
// checked block by block.
void expectTwoColumnBlocks(const QStringList &lines)
{
    // Two blocks of 9 lines and the total line make 19. The assertion leaves only this helper, not
    // the calling test, and it guards the fixed indexes used below.
    ASSERT_EQ(lines.size(), 19) << lines.join(QLatin1Char('\n')).toStdString();
    const QString dashes(48, QLatin1Char('-'));
    const char *names[] = {"a", "b"};
    for (int block = 0; block < 2; ++block) {
        const QStringList b = lines.mid(block * 9, 9);
        EXPECT_EQ(b[0], QStringLiteral("Field Number:    ") + QString::number(block + 1));
        EXPECT_EQ(b[1], QStringLiteral("Field Name:      ") + QString::fromLatin1(names[block]));
        // Type name, size and type number are checked by label only, because the same helper
        // serves SQLite and PostgreSQL and their drivers may describe the columns differently. The
        // BLOB line accepts either answer for the same reason.
        EXPECT_TRUE(b[2].startsWith(QStringLiteral("Type Name:       ")));
        EXPECT_TRUE(b[3].startsWith(QStringLiteral("Field Size:      ")));
        EXPECT_TRUE(b[4].startsWith(QStringLiteral("SQL Type Number: ")));
        EXPECT_EQ(b[5], QStringLiteral("Auto Increment:  NO"));
        EXPECT_TRUE(b[6] == QStringLiteral("Is it BLOB:      NO") || b[6] == QStringLiteral("Is it BLOB:      YES"));
        EXPECT_EQ(b[7], dashes);
        EXPECT_TRUE(b[8].isEmpty());
    }
    EXPECT_EQ(lines.last(), QStringLiteral("Total number of fields:  2"));
}

// Empty parts are kept by the split, so the blank line that ends a block counts as a line. A
// trailing line break would add an empty last entry and shift the total away from last().
QStringList outputLines(TfrmWork *w) { return w->activeTextResult->toPlainText().split(QLatin1Char('\n')); }

// A plug-in from the shipped SQLite one with the explain section replaced.
QString writePlugin(const QString &explainSection)
{
    // An unreadable source file, a missing marker or an unwritable target gives an empty path.
    // Callers assert that the path is not empty before they load the plug-in.
    QFile shipped(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins/qsx_sqlite.xml"));
    if (!shipped.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(shipped.readAll());
    const int from = text.indexOf(QStringLiteral("<explain supported"));
    const int to = text.indexOf(QStringLiteral("</explainQuerySelect>"));
    if (from < 0 || to < 0)
        return QString();
    // indexOf gives the start of the closing tag, so its length is added to take the tag out as
    // well. Without that, a stray closing tag would follow the new section.
    text.replace(from, to + int(strlen("</explainQuerySelect>")) - from, explainSection);
    const QString path = testenv::NewFolder(QStringLiteral("plugin")) + QStringLiteral("/qsx_test.xml");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    // The file is flushed and closed when `out` goes out of scope on return, so the caller finds
    // it complete.
    out.write(text.toUtf8());
    return path;
}

// Adds to the query window fixture the counting of boxes by text, a database lookup apart from the
// window, and the wait for a run to end.
class StatementChecks : public QueryWindowTest
{
protected:
    void TearDown() override
    {
        // Tests point the window at a TDBPlugin that is local to the test body and already
        // destroyed here. The pointer is cleared first so that the base class does not take down a
        // window holding a dangling plug-in.
        if (window)
            window->plugin = nullptr;
        QueryWindowTest::TearDown();
    }
    // Counts exact matches since the test began, so a later step expects the earlier boxes to be
    // included.
    int Asked(const QString &text) const
    {
        int n = 0;
        for (const BoxRequest &r : boxes.Requests())
            n += r.text == text ? 1 : 0;
        return n;
    }
    // Works from the connection string and not from the window's connection, so it shows what
    // really reached the database. A failed query comes back as text that starts with ERROR, which
    // one test uses to prove that a table is missing.
    QString Scalar(const QString &sql) const { return odbctest::QueryScalar(db.ConnectionString(), sql); }
    // Returns false when the window is still running at the end of the wait. Tests that need a
    // finished run assert the result.
    bool WaitForRun() { return WaitUntil([this] { return !window->IsRunning(); }); }
};
} // namespace

TEST_F(StatementChecks, CheckSyntaxListsTheResultColumnsWithoutRunning)
{
    db.Exec(QStringLiteral("create table t (x integer)"));
    window->txtQuery->setText(QStringLiteral("select 1 as a, 'x' as b"));
    window->CheckSyntax();
    expectTwoColumnBlocks(outputLines(window));
    // Qt reports a child of a hidden window as not visible, so visibility is demanded only while
    // the window itself is shown.
    EXPECT_TRUE(window->activeTextResult->isVisible() || !window->isVisible());
    // A check leaves no history entry, which sets it apart from a run.
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 0);

    // Only the selection is checked; a statement is prepared, never run.
    window->txtQuery->setText(QStringLiteral("insert into t values (5)\nselect x from t"));
    window->txtQuery->setSelection(1, 0, 1, 15);
    window->CheckSyntax();
    QStringList lines = outputLines(window);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("Total number of fields:  1"));
    // Still no rows, so the insert next to the selection was not executed.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t")), QStringLiteral("0"));

    // A statement without result columns: the box, and no lines.
    window->activeTextResult->setPlainText(QStringLiteral("kept"));
    window->txtQuery->setText(QStringLiteral("insert into t values (6)"));
    window->CheckSyntax();
    // Makes sure that there is a last request to read on the next line.
    ASSERT_GE(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("Could not get the result columns. ")));
    // The marker text put there beforehand survives, so a failed check does not clear the output
    // either.
    EXPECT_EQ(window->activeTextResult->toPlainText(), QStringLiteral("kept"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t")), QStringLiteral("0"));

    // A text the driver cannot prepare (or describe) writes nothing either;
    // the window goes on working.
    window->txtQuery->setText(QStringLiteral("selec from nowhere"));
    window->CheckSyntax();
    EXPECT_EQ(window->activeTextResult->toPlainText(), QStringLiteral("kept"));
    window->txtQuery->setText(QStringLiteral("select 1 as a, 'x' as b"));
    window->CheckSyntax();
    expectTwoColumnBlocks(outputLines(window));
}

TEST_F(StatementChecks, CheckSyntaxEntryShowsOnlyInDebugMode)
{
    // The flag is global to the program and has to be put back for later tests. The loop uses only
    // EXPECT checks, since a failing ASSERT would return before the restore.
    const bool was = GlobalDebugMode;
    for (const bool debug : {false, true}) {
        GlobalDebugMode = debug;
        window->QueryPages()->ppmQueryPopup();
        EXPECT_EQ(window->CheckSyntax1->isVisible(), debug);
        // The entry stays in the menu in both modes; only its visibility changes.
        EXPECT_TRUE(window->QueryPages()->ppmQuery->actions().contains(window->CheckSyntax1));
    }
    GlobalDebugMode = was;
}

// Has no fixture, so the test builds the recorder, the database and the window itself and must
// also take the window down.
TEST(StatementChecksOnPostgres, CheckSyntaxListsTheResultColumns)
{
    TABRIX_REQUIRE_POSTGRES();
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    TCommandLineOptions options;
    options.ConnectionString = pg.ConnectionString();
    QPointer<TfrmWork> w = CreateQueryWindow(nullptr, options);
    ASSERT_TRUE(w && w->connected);
    w->txtQuery->setText(QStringLiteral("select 1 as a, 'x' as b"));
    w->CheckSyntax();
    expectTwoColumnBlocks(outputLines(w));
    // The connection is free for a real run afterwards.
    w->txtQuery->setText(QStringLiteral("select 42 as answer"));
    w->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([&] { return !w->IsRunning(); }));
    // One entry for the real run; the check before it added none.
    EXPECT_EQ(w->HistoryTab()->historian.Count(), 1);
    w->txtQuery->setModified(false);
    // Deleted by hand so that the window and its connection are gone before `pg`, a local, is
    // destroyed at the end of the test.
    delete w.data();
}

TEST_F(StatementChecks, ExplainNeedsAPluginThatSupportsIt)
{
    window->txtQuery->setText(QStringLiteral("select 1"));
    window->plugin = nullptr;
    window->ExplainQuery();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().last().text, kNotAvailable);

    const QString path = writePlugin(QStringLiteral("<explain supported=\"false\"/>"));
    ASSERT_FALSE(path.isEmpty());
    TDBPlugin without(path);
    window->plugin = &without;
    // Called directly, Explain answers with a box. The pop-up below disables the entry instead, so
    // both ways in are covered.
    window->ExplainQuery();
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests().last().text, kNotSupported);
    window->QueryPages()->ppmQueryPopup();
    EXPECT_FALSE(window->QueryPages()->Explain1->isEnabled());
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 0);
}

TEST_F(StatementChecks, ExplainShowsTheSqlitePlanInAGridWithoutHistory)
{
    db.Exec(QStringLiteral("create table orders (id integer primary key, customer text)"));
    TDBPlugin sqlite(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins/qsx_sqlite.xml"));
    window->plugin = &sqlite;
    // The pop-up handler sets the enabled state of the entry, and trigger() does nothing on a
    // disabled action, so it has to run before the trigger below.
    window->QueryPages()->ppmQueryPopup();
    EXPECT_TRUE(window->QueryPages()->Explain1->isEnabled());
    window->txtQuery->setText(QStringLiteral("select * from orders where id = 3"));
    window->QueryPages()->Explain1->trigger();
    ASSERT_TRUE(WaitForRun());
    EXPECT_EQ(boxes.Count(), 0);
    TVirtualStringGrid *grid = window->ResultArea()->GetActiveVirtualGrid();
    ASSERT_TRUE(grid);
    ASSERT_GE(grid->model()->rowCount(), 1);
    // Joins the whole first row, so the test does not depend on which column of the plan names the
    // table.
    QString cells;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        cells += grid->model()->index(0, c).data().toString() + QLatin1Char(' ');
    EXPECT_TRUE(cells.contains(QStringLiteral("orders"), Qt::CaseInsensitive)) << cells.toStdString();
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 0);
    // Explain works from the statement without rewriting the editor's text.
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("select * from orders where id = 3"));
}

TEST_F(StatementChecks, ExplainCreatesThePrerequisiteTablesOnceAsked)
{
    // Only qz_plan is listed as required, while the script makes two tables separated by GO;
    // finding qz_plan_note later proves that the script ran past its first statement. The insert
    // puts the explained statement in place of the marker, so `select 1` is stored as the row 7,
    // 'select 1'.
    const QString path = writePlugin(QStringLiteral(
        "<explain supported=\"true\"/>"
        "<prereqTables4Explain><table>qz_plan</table></prereqTables4Explain>"
        "<prereqDDL4Explain><![CDATA[create table qz_plan (id integer, detail varchar(200))\nGO\n"
        "create table qz_plan_note (x integer)\nGO\n]]></prereqDDL4Explain>"
        "<explainQueryDelete><![CDATA[delete from qz_plan]]></explainQueryDelete>"
        "<explainQueryInsert><![CDATA[insert into qz_plan select 7, '$TABRIX_QUERY_STRING']]></explainQueryInsert>"
        "<explainQuerySelect displayType=\"text\"><![CDATA[select id, detail from qz_plan]]></explainQuerySelect>"));
    ASSERT_FALSE(path.isEmpty());
    TDBPlugin plugin(path);
    window->plugin = &plugin;

    // No: nothing is created and the plan insert fails quietly.
    boxes.QueueAnswer(1);
    window->txtQuery->setText(QStringLiteral("select 1"));
    window->ExplainQuery();
    WaitForRun();
    EXPECT_EQ(Asked(kCreateQuestion), 1);
    // A refusal is not remembered as ready, so the next Explain asks again.
    EXPECT_FALSE(window->explainTablesReady);
    EXPECT_TRUE(Scalar(QStringLiteral("select count(*) from qz_plan")).startsWith(QStringLiteral("ERROR")));

    // Yes: both tables made; the plan shows as text and stays out of the history.
    boxes.QueueAnswer(0);
    window->ExplainQuery();
    ASSERT_TRUE(WaitForRun());
    // The count includes the refused question: one from the first Explain and one from this.
    EXPECT_EQ(Asked(kCreateQuestion), 2);
    EXPECT_TRUE(window->explainTablesReady);
    // A count of 0 means that the table exists and is empty; a missing table would give the ERROR
    // text.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from qz_plan_note")), QStringLiteral("0"));
    EXPECT_TRUE(window->activeTextResult->toPlainText().contains(QStringLiteral("select 1")))
        << window->activeTextResult->toPlainText().toStdString();
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 0);

    // Again: not asked, the old plan row deleted before the new one goes in.
    window->txtQuery->setText(QStringLiteral("select 2"));
    window->ExplainQuery();
    ASSERT_TRUE(WaitForRun());
    EXPECT_EQ(Asked(kCreateQuestion), 2);
    // Without the delete, the rows for `select 1` and `select 2` would both be there and the count
    // would be 2.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from qz_plan")), QStringLiteral("1"));
    EXPECT_TRUE(window->activeTextResult->toPlainText().contains(QStringLiteral("select 2")));
}

TEST_F(StatementChecks, ExplainReportsAFailingPrerequisiteStatement)
{
    // The misspelled `tabel` makes the creating statement fail after the user has agreed to it.
    const QString path = writePlugin(QStringLiteral(
        "<explain supported=\"true\"/>"
        "<prereqTables4Explain><table>qz_plan</table></prereqTables4Explain>"
        "<prereqDDL4Explain><![CDATA[create tabel qz_plan (id integer)]]></prereqDDL4Explain>"
        "<explainQuerySelect displayType=\"grid\"><![CDATA[select 1 as p]]></explainQuerySelect>"));
    ASSERT_FALSE(path.isEmpty());
    TDBPlugin plugin(path);
    window->plugin = &plugin;
    boxes.QueueAnswer(0);
    window->txtQuery->setText(QStringLiteral("select 1"));
    window->ExplainQuery();
    WaitForRun();
    // Adds 1 for a box that has the fixed opening and ends with the failing statement. The text is
    // trimmed first, so line breaks after the statement do not matter.
    int reported = 0;
    for (const BoxRequest &r : boxes.Requests())
        reported += r.text.startsWith(QStringLiteral("Unable to create necessary table for EXPLAIN. Query is: \r\n\r\n"))
                    && r.text.trimmed().endsWith(QStringLiteral("create tabel qz_plan (id integer)"));
    EXPECT_EQ(reported, 1);
    // Agreeing is not enough: the flag stays false when the creation fails, which is why the
    // question comes a second time below.
    EXPECT_FALSE(window->explainTablesReady);
    // The next Explain tests the tables again.
    boxes.QueueAnswer(1);
    window->ExplainQuery();
    WaitForRun();
    EXPECT_EQ(Asked(kCreateQuestion), 2);
}

TEST_F(StatementChecks, RunSelectedQueryRunsTheCatalogText)
{
    // The number picks a branch in the loop: -1 leaves no selection, 2 selects the blank between
    // columns 6 and 7, and 18 selects columns 0 to 16, which is `select 13 as sel`.
    struct Case {
        const char *catalogText;
        int selectionEndColumn; // -1: no selection; else a selection on line 0 up to this column
        const char *expectedColumn;
    } cases[] = {
        {"select 11 as whole", -1, "whole"},
        {"select 12 as part  ", 2, "part"},   // a blank selection runs the whole text
        {"select 13 as sel, 14 as more", 18, "sel"}, // "select 13 as sel" only
    };
    int runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.catalogText);
        window->CatalogTab()->txtCatalog->setText(QString::fromLatin1(c.catalogText));
        if (c.selectionEndColumn == 2)
            window->CatalogTab()->txtCatalog->setSelection(0, 6, 0, 7); // a single blank
        else if (c.selectionEndColumn > 0)
            window->CatalogTab()->txtCatalog->setSelection(0, 0, 0, 16);
        window->CatalogTab()->RunSelectedQuery1->trigger();
        ASSERT_TRUE(WaitForRun());
        ++runs;
        TVirtualStringGrid *grid = window->ResultArea()->GetActiveVirtualGrid();
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QString::fromLatin1(c.expectedColumn));
        // Tells the selection from the whole text in the last case, where running everything would
        // give the two columns sel and more.
        EXPECT_EQ(grid->model()->columnCount(), 1);
        // The run starts on the catalog text but must bring the Query page to the front.
        EXPECT_EQ(window->pgcMain->currentWidget(), window->tbQuery);
        // Unlike Explain and Check Syntax, these runs do enter the history, one entry for a run.
        EXPECT_EQ(window->HistoryTab()->historian.Count(), runs);
    }
    // Not from the editor: the command list stays empty.
    EXPECT_TRUE(window->findChildren<QAction *>(QStringLiteral("RunSelectedQuery1")).size() == 1);
}

TEST_F(StatementChecks, SaveToFileWritesTheCatalogTextWhole)
{
    const QString folder = testenv::NewFolder(QStringLiteral("catalogtext"));
    // The umlauts and the line break show up a wrong encoding or a changed line end, since the
    // file is read back as raw bytes and decoded as UTF-8.
    const QString text = QStringLiteral("CREATE VIEW v AS\nSELECT 'Gr\u00FC\u00DFe' AS word");
    window->CatalogTab()->txtCatalog->setText(text);
    window->CatalogTab()->txtCatalog->setSelection(0, 0, 0, 6); // a selection does not cut the file
    // Set up before the trigger, because the dialog is answered while trigger() is still under
    // way; the file is read right after it returns.
    uitest::WhenVisible(QStringLiteral("dlgSaveFile"), [&](QWidget *dlg) {
        auto *fd = static_cast<QFileDialog *>(dlg);
        fd->setDirectory(folder);
        // fileNameEdit is the name of the edit inside Qt's own file dialog, so this step needs
        // that dialog and not the platform's native one.
        fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("view.sql"));
        // QFileDialog declares done() as protected, so it is called through QDialog, where it is
        // public; being virtual, it still runs the file dialog's version.
        static_cast<QDialog *>(fd)->done(QDialog::Accepted);
    });
    auto *save = window->findChild<QAction *>(QStringLiteral("SaveToFile1"));
    ASSERT_NE(save, nullptr);
    save->trigger();
    QFile file(folder + QStringLiteral("/view.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), text);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(StatementChecks, NamedQueryDropInsertsTheScriptCall)
{
    window->txtQuery->setText(QStringLiteral("select x"));
    // Column 6 is right after `select`. The call brings a blank on both sides, so with the blank
    // already before x the result has two there. The .nsql ending is dropped from the name.
    window->txtQuery->setCursorPosition(0, 6);
    window->InsertNamedQueryCall(QStringLiteral("sales.nsql"));
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("select qzsFunc_RunNQ(\"sales\")  x"));

    // A selection is replaced.
    window->txtQuery->setText(QStringLiteral("a b c"));
    // Selects `b`. The blanks around it stay and those of the call are added, hence two on either
    // side.
    window->txtQuery->setSelection(0, 2, 0, 3);
    window->InsertNamedQueryCall(QStringLiteral("q1.nsql"));
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("a  qzsFunc_RunNQ(\"q1\")  c"));

    // Dropped from the panel's list: the drag format reaches the editor.
    window->txtQuery->setText(QString());
    TNamedQueryList list;
    list.addItem(QStringLiteral("sales.nsql"));
    // The model's mimeData() hands a new object to its caller, so the test has to free it.
    std::unique_ptr<QMimeData> dragged(list.model()->mimeData({list.model()->index(0, 0)}));
    ASSERT_TRUE(dragged);
    ASSERT_TRUE(dragged->hasFormat(QString::fromLatin1(kNamedQueryMimeType)));
    QMimeData mime;
    // Both events below only point to this object, so it must outlive them.
    mime.setData(QString::fromLatin1(kNamedQueryMimeType), dragged->data(QString::fromLatin1(kNamedQueryMimeType)));
    QWidget *viewport = window->txtQuery->viewport();
    // Sent to the viewport, the widget that receives drags in a scroll area. The enter event comes
    // first, as in a real drag, and must be accepted.
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral(" qzsFunc_RunNQ(\"sales\") "));
}
