/*
 * Drives a query window's tool launchers, text commands, layout switches and printing, and checks
 * what they hand on or show. The launchers find their tools in the shared table
 * QueryToolServices(), so a test fills entries with lambdas that append to a string list, calls a
 * launcher and compares the list. Message boxes go to a recorder, and an answer has to be queued
 * before the call that asks the question. The tests on the fixture use its window and database,
 * while the launcher and prompt tests at the end create and delete their own windows.
 */
#include "results/ui/resultpages.h"
#include "query/ui/querywindow_support.h"

#include "query/querytools.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "uiwait.h"

#include "app/startupsettings.h"
#include "dbaccess/directdb.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace querytest;

namespace {

// Installs recording tool entries for one test and removes them after.
class ToolsGuard
{
public:
    // Replacing the whole table at both ends matters because the entries are lambdas that hold
    // references to variables of one test. An entry left behind would write into a list that no
    // longer exists.
    ToolsGuard() { QueryToolServices() = TQueryToolServices(); }
    ~ToolsGuard() { QueryToolServices() = TQueryToolServices(); }
};

// The guard is a member of the derived class, so the table is emptied before the base-class
// destructor runs.
class QueryToolsTest : public QueryWindowTest
{
protected:
    ToolsGuard tools;
    QStringList calls;
    // Gives the text of the newest message box, or an empty string when there was none, so a
    // comparison fails cleanly instead of reading from an empty list.
    QString Last() const { return boxes.Requests().isEmpty() ? QString() : boxes.Requests().last().text; }
};

// The text of a PDF file, through pdftotext (poppler-utils); "" when it is no PDF.
QString PdfText(const QString &path)
{
    QFile file(path);
    // The five-byte signature check comes before pdftotext is started. A missing file, a shorter
    // one or one of another format therefore gives "" without a reported failure here.
    if (!file.open(QIODevice::ReadOnly) || !file.read(5).startsWith("%PDF-"))
        return QString();
    QProcess process;
    // The last argument "-" sends the text to standard output instead of a file. The UTF-8 option
    // has to match the fromUtf8 call below, or letters such as those in "Grüße" would not compare
    // equal.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without pdftotext ends up in this branch. The failure is non-fatal, and the caller goes on
    // with an empty text.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Installs recording entries for every launcher that connects first; each
// call adds the tool's name and what it was handed.
void RecordConnectingTools(QStringList &calls)
{
    // A reference is needed here: assigning through a copy would leave the shared table unchanged.
    // The lambdas keep a reference to the caller's list, which must live as long as the entries
    // can be called.
    TQueryToolServices &t = QueryToolServices();
    t.erDiagram = [&calls](TfrmWork *) { calls << QStringLiteral("erDiagram"); };
    t.dataScriptingWizard = [&calls](TfrmWork *, const QString &sql, const QString &table) {
        // The '|' stays even when no table is named, so "dataScripting:select 1|" and
        // "dataScripting:select 1|t" can be told apart.
        calls << QStringLiteral("dataScripting:") + sql + QLatin1Char('|') + table;
    };
    t.htmlPublisher = [&calls](TfrmWork *, const QString &text) { calls << QStringLiteral("html:") + text; };
    t.exportWizard = [&calls](TfrmWork *, const QString &text) { calls << QStringLiteral("export:") + text; };
    t.scheduler = [&calls](TfrmWork *) { calls << QStringLiteral("scheduler"); };
    t.scripter = [&calls](TfrmWork *) { calls << QStringLiteral("scripter"); };
    // Records the mode and whether a context with a connection came along, for example
    // "search:1:connection". Returning nullptr means that no search window is created.
    t.databaseSearch = [&calls](TfrmWork *, const TCatalogContext *c, int mode) -> QWidget * {
        calls << QStringLiteral("search:%1:%2").arg(mode).arg(c && c->connection ? "connection" : "none");
        return nullptr;
    };
    t.queryWizard = [&calls](TfrmWork *, bool fresh) {
        // The flag is formatted as a number, so a call with true is recorded as "queryWizard:1".
        calls << QStringLiteral("queryWizard:%1").arg(fresh);
        return QString();
    };
}

// Makes nine calls that reach only eight entries, because ShowInsertScriptExport and
// ShowDataScriptingWizard both end in dataScriptingWizard. OnPostgres compares the recorded list
// in exactly this order, so a call added or moved here changes its expected list too.
void LaunchConnectingTools(TfrmWork *w)
{
    w->ShowERDiagram();
    w->ShowInsertScriptExport();
    w->ShowDataScriptingWizard(QStringLiteral("select 1"), QStringLiteral("t"));
    w->ShowHTMLPublisher();
    w->ShowExportWizard();
    w->ShowScheduler();
    w->ShowScripter();
    w->ShowDatabaseSearch();
    w->ShowQueryWizard(true);
}

// A printer that writes a PDF file into a fresh folder.
struct PdfPrinter
{
    // Format and file name are set before the printer is handed to a print method, since they
    // cannot be changed once painting has begun. The path is kept so that PdfText can read the
    // result back.
    explicit PdfPrinter(const QString &name)
        : path(testenv::NewFolder(QStringLiteral("print")) + QLatin1Char('/') + name)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
    }
    QString path;
    QPrinter printer{QPrinter::HighResolution};
};

} // namespace

TEST_F(QueryToolsTest, EditorTextTerminatorQuestionAndMissingTool)
{
    // Without its entry a launcher only says the feature is missing.
    window->ShowHTMLPublisher();
    EXPECT_EQ(Last(), FeatureNotAvailableText());
    EXPECT_FALSE(window->ExporttoHTML1->isEnabled());

    QueryToolServices().htmlPublisher = [this](TfrmWork *, const QString &text) { calls << text; };
    QueryToolServices().exportWizard = [this](TfrmWork *, const QString &text) { calls << text; };
    // The action was disabled while its entry was empty. Its state is brought up to date here,
    // after the table has been filled.
    window->UpdateToolEntries();
    EXPECT_TRUE(window->ExporttoHTML1->isEnabled());

    // A selection of blanks is handed on as it is.
    window->txtQuery->setText(QStringLiteral("select 1   from t"));
    // Columns 8 to 11 of the first line are the three blanks after "select 1", which has eight
    // characters. The result "   " shows that the selection is neither trimmed nor replaced by the
    // full text.
    window->txtQuery->setSelection(0, 8, 0, 11);
    window->ShowExportWizard();
    EXPECT_EQ(calls, QStringList{QStringLiteral("   ")});

    // "GO" inside CATEGORY asks; No ends the launcher.
    calls.clear();
    // The letters GO stand in the middle of CATE-GO-RY, so a plain substring is enough to bring up
    // the question.
    GlobalQueryTerminator = QStringLiteral("GO");
    window->txtQuery->setText(QStringLiteral("select * from CATEGORY"));
    // Answers are button positions: 1 is No here, and 0 further down is Yes. The answer is queued
    // first because the launcher asks before it returns.
    boxes.QueueAnswer(1);
    window->ShowHTMLPublisher();
    EXPECT_TRUE(Last().startsWith(QStringLiteral("A 'GO' is included in your SQL statement.")));
    EXPECT_TRUE(calls.isEmpty());
    // After Yes the statement is handed on unchanged, with the terminator letters still in it.
    boxes.QueueAnswer(0);
    window->ShowHTMLPublisher();
    EXPECT_EQ(calls, QStringList{QStringLiteral("select * from CATEGORY")});
}

// Select All and typing replaces the selection: every tool that takes the
// query in the editor gets what was typed, as Execute does; a selection made
// with the keyboard afterwards is handed on alone.
TEST_F(QueryToolsTest, ToolsTakeTheTextTypedOverASelection)
{
    RecordConnectingTools(calls);
    QueryWindowServices().formatSql = [this](const QString &text, const QString &) {
        calls << QStringLiteral("format:") + text;
        return text.toUpper();
    };
    window->UpdateToolEntries();
    window->show();
    window->txtQuery->setFocus();
    window->txtQuery->setText(QStringLiteral("select old from t"));
    // Real key events are used because the case under test is typing over a selection, which
    // setText would bypass.
    QTest::keyClick(window->txtQuery, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(window->txtQuery->hasSelectedText());
    QTest::keyClicks(window->txtQuery, QStringLiteral("select 2 from t"));
    ASSERT_EQ(window->txtQuery->text(), QStringLiteral("select 2 from t"));

    window->ShowExportWizard();
    window->ShowHTMLPublisher();
    window->ShowInsertScriptExport();
    // The empty part after '|' is the table name: the insert script export passes the editor's
    // text but names no table.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("export:select 2 from t"), QStringLiteral("html:select 2 from t"),
                                  QStringLiteral("dataScripting:select 2 from t|")}));
    calls.clear();
    window->QueryPages()->ppmFormatSQLClick();
    EXPECT_EQ(calls, QStringList{QStringLiteral("format:select 2 from t")});
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("SELECT 2 FROM T"));

    // Shift+Home from the end selects the line typed after it.
    calls.clear();
    // The new text goes on a second line below the formatted one. If the selection were ignored,
    // the export would also receive "SELECT 2 FROM T".
    window->txtQuery->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClick(window->txtQuery, Qt::Key_Return);
    QTest::keyClicks(window->txtQuery, QStringLiteral("select 3"));
    QTest::keyClick(window->txtQuery, Qt::Key_Home, Qt::ShiftModifier);
    window->ShowExportWizard();
    EXPECT_EQ(calls, QStringList{QStringLiteral("export:select 3")});
    // This entry belongs to QueryWindowServices, which ToolsGuard does not reset. It captures the
    // fixture, so it is cleared by hand before the fixture goes away.
    QueryWindowServices().formatSql = {};
}

TEST_F(QueryToolsTest, ImportHolderDataBagDropAndSearch)
{
    ASSERT_EQ(db.Exec("create table t1(a int)"), QString());
    // The wizard gets its holder by reference, so the fields are copied into this object and can
    // be checked after the launcher has returned.
    TTextImporter seen;
    QueryToolServices().textImportWizard = [&](TfrmWork *, TTextImporter &h) {
        seen.targetTableName = h.targetTableName;
        seen.newTable = h.newTable;
        seen.sourceFileName = h.sourceFileName;
        seen.connection = h.connection;
    };
    // A file name made only of blanks counts as none, and with no table selected the import aims
    // at a new table.
    window->ShowTextImportWizard(QStringLiteral("  "));
    EXPECT_TRUE(seen.newTable);
    EXPECT_TRUE(seen.targetTableName.isEmpty());
    EXPECT_TRUE(seen.sourceFileName.isEmpty());
    EXPECT_EQ(seen.connection, window->GetConnection());
    // The table selected in the catalog tree.
    window->pgcMain->setCurrentWidget(window->tbCatalog);
    window->CatalogTab()->RefreshCatalog(true);
    // The refreshed tree is not taken to be complete when RefreshCatalog returns, so the test
    // handles messages until the node for t1 exists, for at most 30 seconds.
    ASSERT_TRUE(WaitUntil([&] { return TableNode(window, QStringLiteral("t1")) != nullptr; }, 30000));
    SelectNode(window, TableNode(window, QStringLiteral("t1")));
    ASSERT_TRUE(window->CatalogTab()->SelectedTable());
    const QString t1 = window->CatalogTab()->SelectedTable()->GetQualifiedName();
    window->ShowTextImportWizard(QStringLiteral("/tmp/a.csv"));
    EXPECT_FALSE(seen.newTable);
    EXPECT_EQ(seen.targetTableName, t1);
    EXPECT_EQ(seen.sourceFileName, QStringLiteral("/tmp/a.csv"));

    // 3044: 1 the DataBags folder, 2 the desktop, other values the default; no table: an error.
    QStringList folders;
    QueryToolServices().dataBagCreator = [&](TfrmWork *, TDBTable *, const QString &folder) { folders << folder; };
    // The target is passed in both message parameters. The three messages must produce three calls
    // in the same order, so folders[0] belongs to 1, folders[1] to 2 and folders[2] to 3.
    for (int target : {1, 2, 3})
        SendWindowMessage(window, 3044, target, target);
    ASSERT_EQ(folders.size(), 3);
    EXPECT_TRUE(folders[0].endsWith(QStringLiteral("DataBags/")));
    EXPECT_TRUE(folders[1].endsWith(QLatin1Char('/')));
    EXPECT_TRUE(folders[2].isEmpty());
    // Selecting the root leaves no selected table, which is what sends the next 3044 message to
    // the error box instead of the creator.
    SelectNode(window, window->CatalogTab()->catalogModel->Root());
    ASSERT_FALSE(window->CatalogTab()->SelectedTable());
    SendWindowMessage(window, 3044, 1, 1);
    EXPECT_EQ(Last(), QStringLiteral("Please select the desired table before creating a data bag"));
    EXPECT_EQ(folders.size(), 3); // the creator is not started without a table

    // The old search window is gone before its context is replaced.
    QList<QPointer<QWidget>> windows;
    QList<const TCatalogContext *> contexts;
    QueryToolServices().databaseSearch = [&](TfrmWork *, const TCatalogContext *c, int mode) -> QWidget * {
        EXPECT_EQ(mode, 1);
        // On the first call the list is empty. On the second it holds the first search window,
        // whose QPointer must already be null, so that window was destroyed before the entry was
        // called again.
        for (const auto &w : windows)
            EXPECT_TRUE(w.isNull());
        contexts << c;
        // The widget has no parent and the test does not delete it. The query window has to
        // destroy it for the check above to hold.
        auto *w = new QWidget;
        windows << w;
        return w;
    };
    window->ShowDatabaseSearch();
    window->ShowDatabaseSearch();
    EXPECT_EQ(contexts.size(), 2);
    EXPECT_EQ(window->searchContext->connection, window->GetConnection());
}

TEST_F(QueryToolsTest, HeaderCellsShowNamesDuringTheToolAndComeBack)
{
    ASSERT_TRUE(Run(QStringLiteral("create table h(ID int)\nGO\ninsert into h values (4)\nGO\nselect ID from h")));
    auto *grid = qobject_cast<TVirtualStringGrid *>(window->ResultDisplay()->GetActiveResultGrid());
    ASSERT_TRUE(grid) << "tab " << window->activeResultPages->currentIndex() << " of " << window->activeResultPages->count()
                      << "; messages: " << window->activeMessages->toPlainText().toStdString();
    // A header cell can carry more than the column name. While the dialog is open the cell must
    // read just "ID", and afterwards the full text must be back.
    grid->SetCell(1, 0, QStringLiteral("ID===4^^^10"));
    // The export dialog: a target below a plain file cannot be written; the
    // dialog says so and stays, and is cancelled.
    const QString blocker = testenv::NewFolder(QStringLiteral("export")) + QStringLiteral("/file");
    {
        // The inner block closes the file before the export runs. A plain file in the place of a
        // folder makes any path below it impossible to create.
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString during;
    // The handler is registered before the export starts, because ExportResultGrid runs the dialog
    // and its result is checked as soon as the call returns.
    uitest::WhenVisible(QStringLiteral("frmGridSaver"), [&](QWidget *dialog) {
        during = grid->GetCell(1, 0);
        uitest::Child<QLineEdit>(dialog, "txtTargetFileName")->setText(blocker + QStringLiteral("/rows.csv"));
        uitest::Child<QPushButton>(dialog, "btnOk")->click();
        EXPECT_TRUE(dialog->isVisible());
        uitest::Child<QPushButton>(dialog, "btnCancel")->click();
    });
    const int before = boxes.Count();
    window->ResultArea()->ExportResultGrid();
    EXPECT_EQ(during, QStringLiteral("ID"));
    EXPECT_EQ(grid->GetCell(1, 0), QStringLiteral("ID===4^^^10")); // restored also when it fails
    // Exactly one box may appear, the one for the failed write. The next check rules out that it
    // was the missing-feature message.
    EXPECT_EQ(boxes.Count(), before + 1);
    EXPECT_NE(Last(), FeatureNotAvailableText());
}

TEST_F(QueryToolsTest, ClipboardAndTextCommands)
{
    window->txtQuery->setText(QStringLiteral("select 1\nfrom t"));
    // GetCaretLine at the very start gives nothing.
    window->txtQuery->setCursorPosition(0, 0);
    // Starting from -1 proves that the call really stores a column, as the expected value 0 could
    // otherwise be a mere default.
    int column = -1;
    EXPECT_EQ(window->GetCaretLine(&column), QString());
    EXPECT_EQ(column, 0);
    // Line and column count from zero, so (1, 2) lies in the second line, "from t", after its
    // second character.
    window->txtQuery->setCursorPosition(1, 2);
    EXPECT_EQ(window->GetCaretLine(&column), QStringLiteral("from t"));
    EXPECT_EQ(column, 2);

    // Indent from the History tab still indents the editor.
    window->ShowTab(IQueryWindow::Tab::History);
    window->txtQuery->selectAll(true);
    window->IndentBlock(false);
    EXPECT_TRUE(window->txtQuery->text().startsWith(QLatin1Char(' ')) || window->txtQuery->text().startsWith(QLatin1Char('\t')));

    // Replace outside the Query tab.
    window->ShowTab(IQueryWindow::Tab::Catalog);
    window->ShowReplaceDialog();
    EXPECT_EQ(Last(), QStringLiteral("You can only replace text in SQL Query"));
    // Cut with the catalog grid showing does nothing.
    window->CatalogTab()->ShowCatalogDetailView(1);
    const QString before = window->txtQuery->text();
    // A known text is put on the clipboard first, so a cut that copied anything would show up as a
    // changed clipboard.
    QApplication::clipboard()->setText(QStringLiteral("keep"));
    window->CutFromFocused();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep"));

    // Grid cells copy tab-separated; Paste on grid results does nothing.
    window->ShowTab(IQueryWindow::Tab::Query);
    ASSERT_TRUE(Run(QStringLiteral("select 1 as a, 2 as b")));
    QTableView *grid = window->ResultDisplay()->GetActiveResultGrid();
    ASSERT_TRUE(grid);
    window->window()->activateWindow();
    grid->setFocus();
    grid->selectAll();
    // The flag is set directly, so copy and paste act on the inline results and not on the editor.
    // Both commands below depend on it.
    window->focusInInlineResults = true;
    window->CopyFocusedToClipboard();
    // The two cells of the row must be joined by a tab. Searching for "1\t2" leaves room for other
    // text around it.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("1\t2"))) << QApplication::clipboard()->text().toStdString();
    const QString text = window->txtQuery->text();
    window->PasteIntoFocused();
    EXPECT_EQ(window->txtQuery->text(), text);
    Q_UNUSED(before);
}

TEST_F(QueryToolsTest, LayoutTabImagesCaretAndCacheMark)
{
    window->SetResultsInQueryWindow(true);
    // The picture of tab 1 depends on where results are shown: 25 while they are inside the Query
    // tab, 15 while they have a tab of their own.
    EXPECT_EQ(window->TabImageIndex(1), 25);
    EXPECT_EQ(window->TabImageIndex(2), 33);
    window->SetResultsInQueryWindow(false);
    EXPECT_EQ(window->TabImageIndex(1), 15);
    window->SetResultsInQueryWindow(true);

    window->txtQuery->setText(QStringLiteral("a\nb\nselect"));
    window->txtQuery->setCursorPosition(2, 4);
    window->focusInInlineResults = false;
    window->ShowCaretPosition();
    EXPECT_EQ(window->StatusPanelText(0), QStringLiteral("Line 3, Pos 4"));

    window->CatalogTab()->catalogFromCache = true;
    window->CatalogTab()->catalogChanged = true;
    window->CatalogTab()->catalogCacheOld = true;
    // 2.9 days are 250560 seconds. The box further down must say "2 days", which shows that the
    // age is cut to whole days and not rounded up to 3.
    window->CatalogTab()->catalogSavedOn = QDateTime::currentDateTime().addSecs(-int(2.9 * 86400));
    window->UpdateCacheMark();
    EXPECT_TRUE(window->StatusPanelText(3).contains(QStringLiteral("CACHED*")));
    EXPECT_TRUE(window->StatusPanelText(3).contains(QStringLiteral("red")));
    auto *panel3 = window->stbMain->findChild<QLabel *>(QStringLiteral("stbMainPanel3"));
    ASSERT_TRUE(panel3);
    const QRect r = panel3->geometry();
    // The panel's hit area starts one pixel right of its left edge: left() + 1 shows the hint in
    // panel 4, and left() itself clears it again.
    window->stbMainMouseMove(r.left() + 1);
    EXPECT_TRUE(window->StatusPanelText(4).startsWith(QStringLiteral("Catalog was saved on ")));
    window->stbMainMouseMove(r.left());
    EXPECT_TRUE(window->StatusPanelText(4).isEmpty());
    window->stbMainMouseUp(r.left() + 1);
    EXPECT_TRUE(Last().contains(QStringLiteral("saved about 2 days ago")));

    // Offscreen pictures of both layouts.
    const QString dir = testenv::NewFolder(QStringLiteral("png"));
    window->resize(900, 600);
    for (bool integrated : {true, false}) {
        window->SetIntegratedView(integrated, false);
        // isVisibleTo tells whether the panel would be visible if the window were, so the check
        // does not depend on the window being on screen.
        EXPECT_EQ(window->pnlIntegratedHolder->isVisibleTo(window), integrated);
        EXPECT_TRUE(window->grab().save(dir + (integrated ? QStringLiteral("/integrated.png") : QStringLiteral("/classic.png"))));
    }
    // Results inside the Query tab, then on their own tab.
    ASSERT_TRUE(Run(QStringLiteral("select 1 as shown")));
    window->SetResultsInQueryWindow(true);
    EXPECT_TRUE(window->pnlInline->isVisibleTo(window));
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/results_inline.png")));
    window->SetResultsInQueryWindow(false);
    EXPECT_FALSE(window->pnlInline->isVisibleTo(window));
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/results_tab.png")));
}

// The editor and the text results print their own text.
TEST_F(QueryToolsTest, EditorAndTextResultsPrintTheirText)
{
    window->ShowTab(IQueryWindow::Tab::Query);
    window->focusInInlineResults = false;
    // The umlaut and the sharp s check that non-ASCII letters survive printing, and printed_table
    // on the second line checks that more than the first line is printed.
    window->txtQuery->setText(QStringLiteral("select 'Gr\u00FC\u00DFe' as greeting\nfrom printed_table"));
    PdfPrinter editor(QStringLiteral("editor.pdf"));
    window->PrintCurrentView(editor.printer);
    const QString editorText = PdfText(editor.path);
    EXPECT_TRUE(editorText.contains(QStringLiteral("Gr\u00FC\u00DFe"))) << editorText.toStdString();
    EXPECT_TRUE(editorText.contains(QStringLiteral("printed_table"))) << editorText.toStdString();

    // The mode is set before the run because it decides where the rows go. The checks after the
    // run confirm that mode 1 filled the text result.
    GlobalResultDisplayMode = 1;
    ASSERT_TRUE(Run(QStringLiteral("select 'text result row' as shown_column")));
    ASSERT_EQ(window->GetResultDisplayMode(), 1);
    ASSERT_TRUE(window->activeTextResult->toPlainText().contains(QStringLiteral("text result row")));
    PdfPrinter result(QStringLiteral("result.pdf"));
    window->PrintTextResult(result.printer, QStringLiteral("Query Result"));
    const QString resultText = PdfText(result.path);
    EXPECT_TRUE(resultText.contains(QStringLiteral("text result row"))) << resultText.toStdString();
    EXPECT_TRUE(resultText.contains(QStringLiteral("shown_column"))) << resultText.toStdString();
    EXPECT_FALSE(resultText.contains(QStringLiteral("printed_table")));

    // With the inline text results focused, printing the view prints them, not the editor.
    window->txtQuery->setText(QStringLiteral("select 'only in the editor'"));
    window->SetResultsInQueryWindow(true);
    window->focusInInlineResults = true;
    PdfPrinter inlineView(QStringLiteral("inline.pdf"));
    window->PrintCurrentView(inlineView.printer);
    const QString inlineText = PdfText(inlineView.path);
    EXPECT_TRUE(inlineText.contains(QStringLiteral("text result row"))) << inlineText.toStdString();
    EXPECT_FALSE(inlineText.contains(QStringLiteral("only in the editor")));
}

// A launcher that connects first does nothing more when the connect fails.
TEST(QueryToolLaunchers, AFailedConnectCallsNoTool)
{
    ToolsGuard guard;
    BoxRecorder boxes;
    StartupValuesGuard values;
    int prompts = 0;
    // Returning false from the prompt stands for Cancel. The counter shows that a connect was
    // attempted, so an empty call list cannot simply mean that the launchers did nothing.
    TDirectDB::SetLoginPrompt([&prompts](QObject *, QString *, QString *, QString *, TConnOptions *) {
        ++prompts;
        return false; // Cancel
    });
    TCommandLineOptions options;
    options.Dsn = QStringLiteral("NoSuchDataSource");
    options.User = QStringLiteral("someone");
    // Creation still returns a window when the connect fails, only an unconnected one. The
    // QPointer becomes null if the window is destroyed elsewhere, and deleting null has no effect.
    QPointer<TfrmWork> window = CreateQueryWindow(nullptr, options);
    ASSERT_TRUE(window);
    ASSERT_FALSE(window->connected);
    // A window without a connection shows the classic layout.
    EXPECT_FALSE(window->integratedLayout);
    EXPECT_FALSE(window->pnlClassicHolder->isHidden()); // on the Catalog tab
    EXPECT_FALSE(window->pnlIntegratedHolder->isVisibleTo(window));
    QStringList calls;
    RecordConnectingTools(calls);
    window->txtQuery->setText(QStringLiteral("select 1"));
    LaunchConnectingTools(window);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(',')).toStdString();
    EXPECT_GT(prompts, 0); // the connect was tried (and cancelled)
    EXPECT_FALSE(window->connected);
    EXPECT_EQ(window->GetDriverOfDsn(), QString()); // not connected: no driver
    // The prompt holds a reference to the local counter, so it is removed before the test returns.
    TDirectDB::SetLoginPrompt({});
    window->txtQuery->setModified(false);
    delete window.data();
}

// The driver of the window's data source comes from the test's own odbc.ini;
// only an exact name counts, and a connection string names no data source.
TEST(QueryToolLaunchers, DriverOfTheDataSource)
{
    BoxRecorder boxes;
    StartupValuesGuard values;
    FreshSqliteDb db;
    // A longer name sorted first must not be taken for the window's.
    const QString longer = db.Dsn() + QStringLiteral("Longer");
    // The entry has a different driver on purpose. A lookup by prefix could match it and return
    // "PostgreSQL Unicode" where the check below expects "SQLite3".
    ASSERT_TRUE(odbctest::WriteUserDsn(longer, QStringLiteral("PostgreSQL Unicode"), {QStringLiteral("Database=x")}));
    TCommandLineOptions options;
    options.Dsn = db.Dsn();
    QPointer<TfrmWork> window = CreateQueryWindow(nullptr, options);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->connected);
    EXPECT_EQ(window->GetDriverOfDsn(), QStringLiteral("SQLite3"));
    window->txtQuery->setModified(false);
    delete window.data();

    // Fresh options drop the data source name, so the second window knows only its connection
    // string. It is connected like the first, yet its driver must be empty.
    options = TCommandLineOptions();
    options.ConnectionString = db.ConnectionString();
    window = CreateQueryWindow(nullptr, options);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->connected);
    EXPECT_EQ(window->GetDriverOfDsn(), QString());
    window->txtQuery->setModified(false);
    delete window.data();
    // Takes the extra entry out again so that later tests do not find it.
    odbctest::RemoveUserDsn(longer);
}

// The launchers hand a PostgreSQL window's text, connection and table on.
TEST(QueryToolLaunchers, OnPostgres)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(pg.Exec(QStringLiteral("create table public.items(a int)")), QString());
    ToolsGuard guard;
    BoxRecorder boxes;
    StartupValuesGuard values;
    TCommandLineOptions options;
    options.Dsn = pg.Dsn();
    QPointer<TfrmWork> window = CreateQueryWindow(nullptr, options);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->connected);
    EXPECT_EQ(window->GetDriverOfDsn(), QStringLiteral("PostgreSQL Unicode"));

    QStringList calls;
    RecordConnectingTools(calls);
    window->txtQuery->setText(QStringLiteral("select 1 from pg_class"));
    // Columns 0 to 8 cover just "select 1", so the text tools must receive that and not the rest,
    // " from pg_class".
    window->txtQuery->setSelection(0, 0, 0, 8);
    LaunchConnectingTools(window);
    // The second item comes from the insert script export, which names no table, and the third
    // from the wizard call with "t".
    EXPECT_EQ(calls, (QStringList{QStringLiteral("erDiagram"), QStringLiteral("dataScripting:select 1|"),
                                  QStringLiteral("dataScripting:select 1|t"), QStringLiteral("html:select 1"),
                                  QStringLiteral("export:select 1"), QStringLiteral("scheduler"),
                                  QStringLiteral("scripter"), QStringLiteral("search:1:connection"),
                                  QStringLiteral("queryWizard:1")}));
    EXPECT_EQ(window->searchContext->connection, window->GetConnection());

    // The import holder: the selected table, else a new table; the database
    // stays the one connected to, so no target database is named.
    window->pgcMain->setCurrentWidget(window->tbCatalog);
    ASSERT_TRUE(WaitUntil([&] { return TableNode(window, QStringLiteral("public.items")) != nullptr; }, 30000));
    SelectNode(window, TableNode(window, QStringLiteral("public.items")));
    TTextImporter seen;
    QueryToolServices().excelImporter = [&](TfrmWork *, TTextImporter &h) {
        seen.targetTableName = h.targetTableName;
        seen.newTable = h.newTable;
        seen.connection = h.connection;
        seen.targetDBName = h.targetDBName;
        seen.sourceFileName = h.sourceFileName;
    };
    window->ShowExcelImporter(QStringLiteral("/tmp/book.xlsx"));
    EXPECT_EQ(seen.targetTableName, QStringLiteral("public.items"));
    EXPECT_FALSE(seen.newTable);
    EXPECT_EQ(seen.connection, window->GetConnection());
    EXPECT_TRUE(seen.targetDBName.isEmpty()) << seen.targetDBName.toStdString();
    EXPECT_EQ(seen.sourceFileName, QStringLiteral("/tmp/book.xlsx"));
    // With the root selected there is no table to import into, so the same launcher must switch to
    // a new table with an empty name.
    SelectNode(window, window->CatalogTab()->catalogModel->Root());
    window->ShowExcelImporter(QString());
    EXPECT_TRUE(seen.newTable);
    EXPECT_TRUE(seen.targetTableName.isEmpty());

    window->txtQuery->setModified(false);
    delete window.data();
}

// Only the first window runs the start-up prompts.
TEST(QueryWindowPrompts, OnlyTheFirstTickRunsThem)
{
    BoxRecorder boxes;
    StartupValuesGuard values;
    FreshSqliteDb db;
    int runs = 0;
    TfrmWork::SetStartupPrompts([&](QWidget *) { ++runs; });
    TCommandLineOptions options;
    options.ConnectionString = db.ConnectionString();
    QPointer<TfrmWork> window = CreateQueryWindow(nullptr, options);
    ASSERT_TRUE(window);
    EXPECT_TRUE(WaitUntil([&] { return runs > 0; }, 5000));
    // The condition is never true, so this simply handles messages for 1200 ms. A second run of
    // the prompts in that time would raise the count above 1.
    WaitUntil([] { return false; }, 1200);
    EXPECT_EQ(runs, 1);
    // The callback refers to the local counter and is set for the whole class, so it must be
    // cleared before the counter goes out of scope.
    TfrmWork::SetStartupPrompts({});
    delete window.data();
}
