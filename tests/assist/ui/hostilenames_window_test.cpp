// Names that hold dots, a double quote and a blank, in a real query window on
// SQLite and PostgreSQL: the table browsed and edited in the catalog grid, the
// drill-downs between parent and child, the catalog tip's pick and a table
// dragged from the catalog tree into the editor all keep owner and name apart
// and write them as the connection quotes them.
#include "query/ui/querywindow_support.h"

#include "assist/ui/codeassist.h"
#include "assist/ui/frminsight.h"
#include "assist/ui/insightcontroller.h"

#include "app/tabrixconfig.h"
#include "browser/catalogtreemodel.h"
#include "browser/tabledrag.h"
#include "browser/ui/cataloggrid.h"
#include "browser/ui/frmdrilldown.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "results/resultgridobject.h"
#include "results/ui/frminsertupdate.h"
#include "ui/uiwait.h"

#include <QDrag>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

using namespace querytest;
using Kind = TCatalogNodeKind;

namespace {

// The bare name, as the catalog holds it. In SQL the inner quote is doubled and the whole is
// wrapped in quotes, giving "we""ird.na me".
const QString kParent = QStringLiteral("we\"ird.na me");
const QString kChild = QStringLiteral("ch\"ild");

// Runs each test once on SQLite and once on PostgreSQL. The helpers below supply the bare names,
// to compare with catalog data, and the quoted ones, to put into SQL; the two must not be mixed.
// SetUp builds a parent and a child table before the window opens, and the tests then drive that
// window while checking the stored data by statements of their own.
class HostileNamesWindow : public ::testing::TestWithParam<const char *>
{
protected:
    bool Pg() const { return QString::fromLatin1(GetParam()) == QLatin1String("postgres"); }
    // Empty on SQLite, where the tables are created without a schema. On PostgreSQL the schema's
    // own dot tests that owner and name are not split at the wrong place.
    QString Owner() const { return Pg() ? QStringLiteral("s.x") : QString(); }
    QString Prefix() const { return Pg() ? QStringLiteral("\"s.x\".") : QString(); }
    // The names as SQL writes them.
    QString Parent() const { return Prefix() + QStringLiteral("\"we\"\"ird.na me\""); }
    // On PostgreSQL this gives "s.x"."ch""ild", on SQLite just "ch""ild".
    QString Child() const { return Prefix() + QStringLiteral("\"ch\"\"ild\""); }
    // Column names: the SQLite driver reads a column name only after its last dot.
    QString Value() const { return Pg() ? QStringLiteral("na.me") : QStringLiteral("na me"); }
    // Used as the foreign key's name in the child table, so the drill-downs have to quote it as
    // well.
    QString Key() const { return Pg() ? QStringLiteral("p.id") : QStringLiteral("p id"); }

    // Tables are created and filled before the window connects. The parent comes first, because
    // the child refers to it.
    void SetUp() override
    {
        // Without a PostgreSQL server the requirement ends SetUp early, before the owner and the
        // window exist, so TearDown has to cope with null pointers.
        if (Pg()) {
            TABRIX_REQUIRE_POSTGRES();
            pg = std::make_unique<FreshPostgresDb>();
            ASSERT_TRUE(pg->Ok()) << pg->Error().toStdString();
            ASSERT_EQ(Exec("create schema \"s.x\""), "");
        }
        // Exec gives an empty text on success, so a failing statement shows its error along with
        // the SQL. Children 10 and 11 belong to parent 1 and child 12 to parent 2, which the
        // drill-down tests rely on.
        for (const QString &sql :
             {"create table " + Parent() + " (id integer primary key, \"" + Value() + "\" varchar(20))",
              "create table " + Child() + " (id integer primary key, \"" + Key() + "\" integer references " + Parent()
                  + "(id))",
              "insert into " + Parent() + " values (1, 'one'), (2, 'two')",
              "insert into " + Child() + " values (10, 1), (11, 1), (12, 2)"})
            ASSERT_EQ(Exec(sql), "") << sql.toStdString();
        owner = new QWidget;
        InstallCodeAssist(owner);
        TabrixConfiguration *config = TabrixConfiguration::Instance();
        // Remembered before it is changed, so that TearDown can put it back.
        drillDownWas = config->GetDrillDownEnabled();
        config->SetDrillDownEnabled(true);
        config->SetAutoTips(true);
        // A short delay in milliseconds, well within the 3000 the tip test waits for its popup.
        config->SetAutoTipDelay(150);
        TCommandLineOptions options;
        options.ConnectionString = pg ? pg->ConnectionString() : lite.ConnectionString();
        window = CreateQueryWindow(nullptr, options);
        ASSERT_TRUE(window && window->connected);
        window->resize(1000, 700);
        window->show();
        // The tests click at pixel positions, so the window must really be on screen before they
        // start.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->CatalogTab()->RefreshCatalog(true);
        window->SetTipsListStale();
    }
    void TearDown() override
    {
        if (window) {
            window->txtQuery->setModified(false);
            // Answers a question that may come up while the window is deleted, so that the
            // teardown does not stall on it.
            boxes.QueueAnswer(0);
            delete window.data();
        }
        TabrixConfiguration::Instance()->SetDrillDownEnabled(drillDownWas);
        delete owner.data();
    }

    // Goes by the connection string and not through the window, so checks see what is stored in
    // the database rather than what the grid shows. Empty means success.
    QString Exec(const QString &sql) const
    {
        return odbctest::Exec(pg ? pg->ConnectionString() : lite.ConnectionString(), sql);
    }
    QString Scalar(const QString &sql) const
    {
        return odbctest::QueryScalar(pg ? pg->ConnectionString() : lite.ConnectionString(), sql);
    }

    // Compares the bare name and the owner separately, so a name split at its dot would not be
    // found. Gives null if the folder or the table is missing.
    TCatalogNode *TableNodeOf(const QString &name) const
    {
        TCatalogNode *tables = window->CatalogTab()->catalogModel->RootChild(Kind::TablesFolder);
        for (int i = 0; tables && i < tables->ChildCount(); ++i)
            if (tables->Child(i)->name == name && tables->Child(i)->owner.trimmed() == Owner())
                return tables->Child(i);
        return nullptr;
    }
    // Browses the table through its "Browse Data" node, as a click does.
    bool Browse(const QString &name)
    {
        window->pgcMain->setCurrentWidget(window->tbCatalog);
        TCatalogNode *table = TableNodeOf(name);
        if (!table)
            return false;
        // Expanded first, because the "Browse Data" node is looked up among the table's children.
        ExpandNode(window, table);
        TCatalogNode *browse = table->ChildByKind(Kind::BrowseData);
        if (!browse)
            return false;
        SelectNode(window, table);
        SelectNode(window, browse);
        QApplication::processEvents();
        // The header counts as row 0, so more than one row means that at least one record was
        // loaded.
        return !window->CatalogTab()->grdCatalog->isHidden() && window->CatalogTab()->grdCatalog->GridRowCount() > 1;
    }
    int Column(const QString &caption) const { return CatalogGridColumn(window, caption); }
    int Row(int column, const QString &text) const { return CatalogGridRow(window, column, text); }
    // Rows and columns of the grid count from 1 behind the header, those of the model from 0: grid
    // row 2, column 1 is model index (1, 0). Scrolling comes before the rectangle is read, since
    // that is relative to the visible part.
    QRect CellRect(int column, int row) const
    {
        TCatalogGrid *g = window->CatalogTab()->grdCatalog;
        const QModelIndex index = g->model()->index(row - 1, column - 1);
        g->scrollTo(index);
        g->setCurrentIndex(index);
        return g->visualRect(index);
    }
    // Null both when no drill-down window was made and when it is hidden, so tests can check for
    // either with one call.
    TfrmDrillDown *Drill() const
    {
        return window->CatalogTab()->frmDrillDown && window->CatalogTab()->frmDrillDown->isVisible() ? window->CatalogTab()->frmDrillDown.data() : nullptr;
    }
    // Starts at row 1 to leave out the header. The drill-down window must exist, so tests check
    // Drill() first.
    QStringList DrillColumn(int column) const
    {
        QStringList cells;
        TCatalogGrid *g = window->CatalogTab()->frmDrillDown->grdMain;
        for (int r = 1; r < g->GridRowCount(); ++r)
            cells << g->GetGridCellText(column, r);
        return cells;
    }
    // Comparing this list with an empty one makes a failure print the text of the unexpected box,
    // which a mere count would not.
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const BoxRequest &r : boxes.Requests())
            texts << r.text;
        return texts;
    }
    QsciScintilla *Editor() const { return window->txtQuery; }
    // Turns a text position into a point in the view. The two extra pixels move it off the line's
    // upper edge and into the line.
    QPoint EditorPointOf(int position) const
    {
        return {int(Editor()->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, long(position))),
                int(Editor()->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, long(position))) + 2};
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb lite;
    // Set only on PostgreSQL; Exec, Scalar and SetUp pick the connection by whether it is null.
    std::unique_ptr<FreshPostgresDb> pg;
    QPointer<QWidget> owner;
    QPointer<TfrmWork> window;
    // TearDown writes this value even if SetUp ended before reading the real setting, so true is
    // what remains then.
    bool drillDownWas = true;
};

} // namespace

// A double click on a cell of row 2 opens the record editor, where one value is changed and run.
// The outcome is read from the database, not from the grid.
TEST_P(HostileNamesWindow, TheBrowseGridEditUpdatesTheRowOfTheDottedTable)
{
    ASSERT_TRUE(Browse(kParent));
    const int name = Column(Value());
    ASSERT_GT(name, 0);
    const int row = Row(name, QStringLiteral("two"));
    ASSERT_GT(row, 0);
    QString pane;
    // The column name is copied into the handler, because Value() returns a temporary. The pane's
    // text goes out by reference, as the editor is closed by the time it is checked.
    uitest::WhenVisible("frmInsertUpdate", [&pane, column = Value()](QWidget *w) {
        auto *editor = static_cast<TfrmInsertUpdate *>(w);
        for (int r = 0; r < editor->grdMain->rowCount(); ++r) {
            if (editor->grdMain->item(r, 1) && editor->grdMain->item(r, 1)->text() == column) {
                editor->grdMain->setCurrentCell(r, editor->GetValueColumn());
                editor->grdMain->item(r, editor->GetValueColumn())->setText(QStringLiteral("changed"));
            }
        }
        editor->btnRun->click();
        // Read after the run and before the close, the only moment when the result message can be
        // seen.
        pane = editor->txtMain->text();
        editor->btnClose->click();
    });
    QTest::mouseDClick(window->CatalogTab()->grdCatalog->viewport(), Qt::LeftButton, {}, CellRect(name, row).center());
    EXPECT_EQ(pane, "--  Successfully updated a record");
    EXPECT_EQ(Scalar("select \"" + Value() + "\" from " + Parent() + " where id = 2"), "changed");
    // The neighbouring row must keep its value, which shows that the update was limited to the
    // edited record.
    EXPECT_EQ(Scalar("select \"" + Value() + "\" from " + Parent() + " where id = 1"), "one");
    EXPECT_EQ(BoxTexts(), QStringList());
}

TEST_P(HostileNamesWindow, DrillDownsLeadBetweenParentAndChild)
{
    ASSERT_TRUE(Browse(kParent));
    const int id = Column(QStringLiteral("id"));
    ASSERT_GT(id, 0);
    const TResultGridObject *object = window->CatalogTab()->grdCatalog->HeaderObject(id);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->GetChildCount(), 1);
    const TDrillTarget target = object->Target(0);
    // Owner, table and column must arrive as three bare names. Were they joined and split again at
    // dots, "s.x" or "p.id" would break apart.
    EXPECT_EQ(target.owner, Owner());
    EXPECT_EQ(target.table, kChild);
    EXPECT_EQ(target.column, Key());
    // The plus box of parent 1: its two children, in the drill-down window.
    const int one = Row(id, QStringLiteral("1"));
    ASSERT_GT(one, 0);
    // Five pixels in from the corner lies on the plus box; the cell's centre would miss it.
    QTest::mouseClick(window->CatalogTab()->grdCatalog->viewport(), Qt::LeftButton, {}, CellRect(id, one).topLeft() + QPoint(5, 5));
    ASSERT_TRUE(Drill()) << BoxTexts().join(" | ").toStdString();
    EXPECT_EQ(BoxTexts(), QStringList());
    QStringList children = DrillColumn(1);
    // Sorted because the order of the rows is not part of what is tested.
    children.sort();
    EXPECT_EQ(children, (QStringList{"10", "11"}));
    // The title shows the quoted form, unlike the target's bare names above.
    EXPECT_TRUE(Drill()->windowTitle().contains(Child())) << Drill()->windowTitle().toStdString();
    // Hidden so that the next Drill() check cannot be satisfied by this first window.
    Drill()->hide();

    // From the child's key back to its parent row.
    ASSERT_TRUE(Browse(kChild));
    const int key = Column(Key());
    ASSERT_GT(key, 0);
    ASSERT_TRUE(window->CatalogTab()->grdCatalog->HeaderObject(key));
    EXPECT_TRUE(window->CatalogTab()->grdCatalog->HeaderObject(key)->HasParentKey());
    // Child 12 refers to parent 2, so its drill-down must show the single row 2, "two".
    const int row = Row(Column(QStringLiteral("id")), QStringLiteral("12"));
    ASSERT_GT(row, 0);
    QTest::mouseClick(window->CatalogTab()->grdCatalog->viewport(), Qt::LeftButton, {}, CellRect(key, row).topLeft() + QPoint(5, 5));
    ASSERT_TRUE(Drill()) << BoxTexts().join(" | ").toStdString();
    EXPECT_EQ(DrillColumn(1), QStringList{"2"});
    EXPECT_EQ(DrillColumn(2), QStringList{"two"});
    EXPECT_EQ(BoxTexts(), QStringList());
}

TEST_P(HostileNamesWindow, AFailedDrillDownShowsItsErrorAndNoEmptyWindow)
{
    ASSERT_TRUE(Browse(kParent));
    const int id = Column(QStringLiteral("id"));
    const int one = Row(id, QStringLiteral("1"));
    ASSERT_GT(one, 0);
    // The child goes after the browse: the drill-down's statement fails.
    ASSERT_EQ(Exec("drop table " + Child()), "");
    QTest::mouseClick(window->CatalogTab()->grdCatalog->viewport(), Qt::LeftButton, {}, CellRect(id, one).topLeft() + QPoint(5, 5));
    EXPECT_FALSE(Drill());
    // Exactly one box: the error must be reported, but not twice.
    ASSERT_EQ(boxes.Count(), 1);
}

TEST_P(HostileNamesWindow, TheTipsPickWritesTheQuotedName)
{
    // The typed keys open the tip, so the editor needs the focus first. It also receives the keys
    // that later move through the popup.
    Editor()->setFocus();
    QTest::keyClicks(Editor(), QStringLiteral("select * from "));
    TfrmInsight *popup = window->findChild<TInsightController *>()->Popup();
    ASSERT_TRUE(WaitUntil([popup] { return popup->isVisible(); }, 3000));
    // The list shows bare names with a dot between owner and table; quotes are added only when the
    // name is written into the editor.
    const QString shown = Pg() ? QStringLiteral("s.x.") + kParent : kParent;
    int index = -1;
    for (int i = 0; i < popup->lstTables->count(); ++i)
        if (popup->lstTables->item(i)->text() == shown)
            index = i;
    ASSERT_GE(index, 0);
    // The first Down key selects entry 0, so reaching entry i takes i + 1 presses.
    for (int i = 0; i <= index; ++i)
        QTest::keyClick(Editor(), Qt::Key_Down);
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(Editor()->text(), "select * from " + Parent());
    // The written name finds its table again: the query runs.
    Editor()->append(QStringLiteral(" where id = 1"));
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    EXPECT_EQ(BoxTexts(), QStringList());
}

TEST_P(HostileNamesWindow, ATableDraggedIntoTheEditorIsQuotedAndStandsApart)
{
    TCatalogNode *node = TableNodeOf(kParent);
    ASSERT_TRUE(node);
    SelectNode(window, node);
    std::unique_ptr<QMimeData> carried;
    // Stands in for the real drag, which would wait for a mouse. The formats are copied because
    // the drag owns its data and may be gone by the time of the drop.
    window->CatalogTab()->runTableDrag = [&carried](QDrag *drag) {
        carried = std::make_unique<QMimeData>();
        for (const QString &format : drag->mimeData()->formats())
            carried->setData(format, drag->mimeData()->data(format));
    };
    ASSERT_TRUE(window->CatalogTab()->StartTableDrag());
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->text(), Parent());

    // Dropped right after "from": a blank keeps it apart from the word.
    const auto dropAt = [&](int position) {
        const QPoint at = EditorPointOf(position);
        // The enter event goes before the drop, as in a real drag, and must be accepted for the
        // drop to make sense.
        QDragEnterEvent enter(at, Qt::CopyAction, carried.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Editor()->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, carried.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Editor()->viewport(), &drop);
    };
    Editor()->setText(QStringLiteral("select * from"));
    // The end of the text: only a blank in front is needed, none behind.
    dropAt(Editor()->length());
    EXPECT_EQ(Editor()->text(), "select * from " + Parent());

    // Dropped between two words: blanks on both sides.
    Editor()->setText(QStringLiteral("select * fromwhere"));
    // Position 13 is right behind "select * from", just before "where".
    dropAt(13);
    EXPECT_EQ(Editor()->text(), "select * from " + Parent() + " where");
    // One undo takes the drop back.
    Editor()->undo();
    // The name and both blanks must go together, so they have to form a single undo step.
    EXPECT_EQ(Editor()->text(), "select * fromwhere");
    EXPECT_EQ(BoxTexts(), QStringList());
}

// The engine's name becomes the suffix of each test's name, so a failure shows at once which
// database it concerns.
INSTANTIATE_TEST_SUITE_P(Engines, HostileNamesWindow, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
