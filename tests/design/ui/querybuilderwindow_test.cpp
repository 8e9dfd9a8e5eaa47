// The query builder's windows on a real connection: the builder, its table
// boxes, the table picker and the Join Properties dialog, driven through
// their controls.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "snapshot.h"
#include "startupguard.h"
#include "uiwait.h"
#include "app/settingsstore.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "design/querybuilder.h"
#include "design/ui/frmjoinprop.h"
#include "design/ui/frmpicktables.h"
#include "design/ui/frmtable.h"
#include "design/ui/frmwizard.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup on QString, so it has to stand in
// the global namespace and not in the unnamed one below. The quotes let an empty string show as ""
// in a failure message. Quotes and line breaks inside the text are written as they are.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

using uitest::Child;

namespace {

// Spends at least `ms` milliseconds handling events instead of sleeping, so that painting and
// timers go on meanwhile. Each pass handles pending events for up to about 10 ms, and the clock is
// checked between passes, so the wait can run slightly over.
void Wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Customers and orders with their foreign key, and two tables without keys,
// on a fresh SQLite database.
class WizardWindow : public ::testing::Test
{
protected:
    // A failed ASSERT here ends SetUp and GoogleTest then skips the test body but still runs
    // TearDown, which copes with a `wizard` that was never created.
    void SetUp() override
    {
        // The order of creation is also the order in which the tests expect the picker to list the
        // tables: customers, orders, a, b. The reference from orders to customers is what yields
        // the relation in the first test, while a and b have none and need a drop to be joined.
        for (const char *sql : {"create table customers (id integer primary key, country varchar(20), \"sign up\" date)",
                                "create table orders (id integer primary key, customer_id integer references customers (id), "
                                "freight numeric(10,2))",
                                "create table a (id integer primary key, x integer)",
                                "create table b (id integer primary key, y integer)",
                                "insert into customers values (1, 'O''Brien', '2020-01-01')",
                                "insert into orders values (7, 1, 2.5)"})
            ASSERT_EQ(lite.Exec(QLatin1String(sql)), QString()) << sql;
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
        ASSERT_TRUE(db->getListOfTables3(4, QString(), &tables, QString(), QString()));
        // A system table in the catalog, which the picker leaves out.
        auto *system = new TDBTableHolder;
        system->Name = QStringLiteral("sqlite_sequence");
        system->Type = 3;
        tables.Add(new TDBTable(db.get(), system, true));
        wizard = std::make_unique<TfrmWizard>(nullptr, db.get());
    }
    void TearDown() override
    {
        // The window goes first, while the connection and the table collection it was given still
        // exist.
        wizard.reset();
    }

    // A builder shown without its modal loop, over the connection.
    void ShowPlain()
    {
        // Execute is handed the connection and the tables as arguments. Without it they have to be
        // set on the model by hand, before AddTable is called.
        wizard->Model().SetConnection(db.get());
        wizard->Model().SetTables(&tables);
        wizard->show();
        QApplication::processEvents();
    }
    QString EditorText() { return Child<QsciScintilla>(wizard.get(), "txtQuery")->text(); }

    // A drop of `source`'s current column onto the item `row` of `target`
    // (below the last item when `row` is -1), as the list's drop handler
    // receives it.
    static bool Drop(TfrmTable *source, TfrmTable *target, int row)
    {
        // Handles outstanding layout events first, because the item rectangles and the viewport
        // height read below decide where the drop lands.
        QApplication::processEvents();
        QMimeData data;
        // The payload is the address of the source list, written as a decimal number. It means
        // something only within this process and only while the source box lives.
        data.setData(TColumnList::MimeType(), QByteArray::number(reinterpret_cast<quintptr>(source->List())));
        auto *list = static_cast<TColumnList *>(target->List());
        // For -1 the point lies 2 pixels from the left and 2 above the bottom of the viewport.
        // That is free space only while the items do not fill the list, which holds for the
        // two-column tables used here. Otherwise the point is the centre of the item.
        const QPoint at = row < 0 ? QPoint(2, list->viewport()->height() - 2)
                                  : list->visualItemRect(list->item(row)).center();
        // The answer given while dragging and the result of the drop must agree for the same data
        // and point. The check does not stop the test, so the caller still gets the result of the
        // drop.
        const bool accepts = list->AcceptsDrag(&data, at);
        const bool dropped = list->HandleDrop(&data, at);
        EXPECT_EQ(accepts, dropped);
        return dropped;
    }

    // Members are destroyed in reverse order, so this order matters: the wizard goes before the
    // tables and the connection, and the connection before the SQLite database it is open on.
    StartupValuesGuard values;
    TestSettingsFile settings;
    BoxRecorder boxes;
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
    TDBTableCollection tables;
    std::unique_ptr<TfrmWizard> wizard;
};

} // namespace

// Execute does not return until the builder closes, so all the user's steps are set up beforehand
// as a callback. The path is: Execute, the picker, two tables added, a column ticked, picker
// closed, builder closed, and the statement comes back as the return value.
TEST_F(WizardWindow, NewBuilderPicksTablesDrawsTheKeyAndPastesOnClose)
{
    GlobalEnableSQL92 = true;
    auto *timer = wizard->findChild<QTimer *>(QStringLiteral("tmrMain"));
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 350);
    EXPECT_TRUE(timer->isSingleShot());
    QStringList listed;
    bool addAllHidden = false;
    // Starts at -1 so that the time check after Execute also fails if the picker never appeared.
    qint64 pickerAfter = -1;
    QElapsedTimer clock;
    const QString png = testenv::NewFolder(QStringLiteral("wizard")) + QStringLiteral("/builder.png");
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        pickerAfter = clock.elapsed();
        auto *picker = static_cast<TfrmPickTables *>(w);
        listed = picker->ListedNames();
        addAllHidden = Child<QPushButton>(w, "btnAddAll")->isHidden();
        auto *list = Child<QListWidget>(w, "lstMain");
        // Adds one table per click. The order of the clicks becomes the order of the boxes, which
        // is why customers is box 0 and orders is box 1 in the checks below.
        for (const char *name : {"customers", "orders"}) {
            const auto found = list->findItems(QLatin1String(name), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << name;
            list->setCurrentItem(found.first());
            Child<QPushButton>(w, "btnAdd")->click();
        }
        // Gives the builder behind the picker time to lay out and paint the new boxes and the line
        // between them before its picture is taken.
        Wait(50);
        EXPECT_TRUE(SaveWidgetPng(wizard.get(), png));
        // Item 1 is the country column, item 0 being id. Without a ticked column the editor would
        // hold no statement and there would be nothing to paste.
        wizard->Boxes().first()->List()->item(1)->setCheckState(Qt::Checked);
        Child<QPushButton>(w, "btnClose")->click();
        // Queued instead of clicked directly, so that this callback can return and the picker can
        // finish closing before the builder is closed in a later pass of the event loop. With the
        // wizard as context object, the call is dropped if the wizard is destroyed first.
        QTimer::singleShot(0, wizard.get(), [this] { Child<QToolButton>(wizard.get(), "btnClose")->click(); });
    });
    clock.start();
    const QString pasted = wizard->Execute(db.get(), &tables);

    // The clock starts just before Execute, and the bound lies 10 ms under the timer's 350 ms to
    // leave room for timer inaccuracy. It shows that the picker waits for the timer and does not
    // open at once.
    EXPECT_GE(pickerAfter, 340);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("SQL Wizard"));
    EXPECT_EQ(listed, QStringList({QStringLiteral("customers"), QStringLiteral("orders"), QStringLiteral("a"),
                                   QStringLiteral("b")}));
    EXPECT_TRUE(addAllHidden);
    ASSERT_EQ(wizard->Boxes().size(), 2);
    EXPECT_EQ(wizard->Boxes().at(0)->windowTitle(), QStringLiteral("customers (customers)"));
    EXPECT_EQ(wizard->Boxes().at(1)->windowTitle(), QStringLiteral("orders (orders)"));
    EXPECT_EQ(wizard->Boxes().at(0)->geometry().topLeft(), QPoint(25, 25));
    // QRect::right() is left + width - 1, so the 1 leads to the first free pixel and 20 is the
    // gap. A first box 100 wide at 25 has its right side at 124, which puts the second box at 145.
    EXPECT_EQ(wizard->Boxes().at(1)->geometry().left(),
              wizard->Boxes().at(0)->geometry().right() + 1 + 20);
    // The key's line runs between the facing sides of the two boxes.
    ASSERT_EQ(wizard->Model().Relations().size(), 1);
    const TRelation *key = wizard->Model().Relations().first();
    EXPECT_EQ(key->LeftField, QStringLiteral("id"));
    EXPECT_EQ(key->RightField, QStringLiteral("customer_id"));
    const QRect left = wizard->Boxes().at(0)->geometry();
    const QRect right = wizard->Boxes().at(1)->geometry();
    // Both ends stand 2 pixels clear of their boxes, so the line spans 16 of the 20 pixels in the
    // gap. With a box 100 wide at 25 it runs from 127 to 143.
    EXPECT_EQ(key->LeftPoint.x(), left.left() + left.width() + 2);
    EXPECT_EQ(key->RightPoint.x(), right.left() - 2);
    // The end of the line has to lie beside the box's body, below the title bar and above the
    // bottom edge.
    EXPECT_GT(key->LeftPoint.y(), left.top() + wizard->Boxes().at(0)->TitleHeight());
    EXPECT_LT(key->LeftPoint.y(), left.bottom());
    // The picture shows the line in the gap between the boxes.
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    const QWidget *area = wizard->findChild<QWidget *>(QStringLiteral("scrTables"));
    ASSERT_TRUE(area);
    // The relation's points are in viewport coordinates but the picture shows the whole window, so
    // the middle of the line is mapped to the window first.
    const QPoint middle = static_cast<const QAbstractScrollArea *>(area)->viewport()->mapTo(
        wizard.get(), (key->LeftPoint + key->RightPoint) / 2);
    // On a high-density screen the picture has more pixels than the window has units. At a scale
    // of 2, a point at x = 300 is looked up at pixel 600.
    const double scale = double(image.width()) / wizard->width();
    bool dark = false;
    // Looks at up to 49 points around the middle and stops at the first dark one, so that rounding
    // and the thickness of the line do not matter. Points outside the picture are passed over.
    for (int dx = -3; dx <= 3 && !dark; ++dx) {
        for (int dy = -3; dy <= 3 && !dark; ++dy) {
            const QPoint p(int((middle.x() + dx) * scale), int((middle.y() + dy) * scale));
            dark = image.valid(p) && qGray(image.pixel(p)) < 100;
        }
    }
    EXPECT_TRUE(dark) << "no line drawn at " << middle.x() << "," << middle.y() << " in " << png.toStdString();
    // The statement was pasted as the editor showed it.
    EXPECT_EQ(pasted, QStringLiteral("select customers.country\r\nfrom (customers customers INNER JOIN orders orders "
                                     "ON customers.id = orders.customer_id) \r\n\r\n"));
}

// The window is closed through close() and not through btnClose, the button that pastes. Execute
// then has to return an empty string, while the changed check box still takes effect.
TEST_F(WizardWindow, TitleBarCloseGivesNoTextAndTheBoxSavesTheSetting)
{
    uitest::WhenVisible(QStringLiteral("frmWizard"), [&](QWidget *w) {
        auto *sql92 = Child<QCheckBox>(w, "chkEnableSQL92");
        EXPECT_TRUE(sql92->isChecked());
        sql92->click();
        w->close();
    });
    GlobalEnableSQL92 = true;
    // The fixture built its wizard before the flag was set. A new one is built so that its check
    // box starts from the value given here, which the callback relies on: one click must turn the
    // setting off.
    wizard.reset(new TfrmWizard(nullptr, db.get()));
    EXPECT_EQ(wizard->Execute(db.get(), &tables), QString());
    EXPECT_FALSE(GlobalEnableSQL92);
    // The click must reach the settings file as well as the global variable. The default passed is
    // empty, so a setting that was never written cannot pass for "No".
    EXPECT_EQ(ReadSetting(QStringLiteral("EnableSQL92"), QString(), QStringLiteral("Tabrix_Configuration_Section")),
              QStringLiteral("No"));
    EXPECT_TRUE(wizard->Boxes().isEmpty());
}

TEST_F(WizardWindow, ColumnsDroppedOnAnotherBoxMakeARelation)
{
    GlobalEnableSQL92 = true;
    ShowPlain();
    TfrmTable *a = wizard->AddTable(QString(), QStringLiteral("a"));
    TfrmTable *b = wizard->AddTable(QString(), QStringLiteral("b"));
    ASSERT_EQ(a->List()->count(), 2);
    a->List()->setCurrentRow(0); // a.id
    // On its own box, and between items: nothing.
    EXPECT_FALSE(Drop(a, a, 1));
    EXPECT_FALSE(Drop(a, b, -1));
    EXPECT_TRUE(wizard->Model().Relations().isEmpty());
    EXPECT_TRUE(Drop(a, b, 1)); // onto b.y
    ASSERT_EQ(wizard->Model().Relations().size(), 1);
    const TRelation *r = wizard->Model().Relations().first();
    EXPECT_EQ(r->LeftTable, a->Box());
    EXPECT_EQ(r->RightTable, b->Box());
    EXPECT_EQ(r->LeftField, QStringLiteral("id"));
    EXPECT_EQ(r->RightField, QStringLiteral("y"));
    // 1 is the join type of a fresh relation and appears as INNER JOIN in the statement below.
    // Choosing the left option in the Join Properties dialog stores 2.
    EXPECT_EQ(r->JoinType, 1);
    // Nothing ticked: no statement.
    EXPECT_EQ(EditorText(), QString());

    // Ticking a column rebuilds the statement.
    a->List()->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(EditorText().startsWith(QStringLiteral("select a.x\r\nfrom (a a INNER JOIN b b ON a.id = b.y) ")))
        << EditorText().toStdString();
    // Ticked before box a is closed, so that a column remains selected afterwards. With a.x alone,
    // closing a would leave nothing to select and no FROM clause to check.
    b->List()->item(1)->setCheckState(Qt::Checked);

    // Closing a box deletes its relations; the other box stays alone in FROM.
    a->close();
    // Closing only marks the box and its relation. Both pointers stay readable and Boxes() still
    // counts the closed box, so code that needs the open ones must look at Closed or use
    // OpenBoxCount().
    EXPECT_TRUE(a->Box()->Closed);
    EXPECT_TRUE(r->Deleted);
    EXPECT_EQ(wizard->Boxes().size(), 2);
    EXPECT_EQ(EditorText(), QStringLiteral("select b.y\r\nfrom b b\r\n\r\n"));
}

TEST_F(WizardWindow, JoinPropertiesFollowTheSettingAndTheOpenBoxes)
{
    ShowPlain();
    TfrmTable *a = wizard->AddTable(QString(), QStringLiteral("a"));
    TfrmTable *b = wizard->AddTable(QString(), QStringLiteral("b"));
    a->List()->setCurrentRow(0);
    ASSERT_TRUE(Drop(a, b, 0));
    TRelation *r = wizard->Model().Relations().first();
    // Worked out once and used for every click below, including those after a third table is
    // added. This relies on a and b staying where they are.
    const QPoint middle = (r->LeftPoint + r->RightPoint) / 2;

    // A click beside the line selects nothing, and a double-click there opens nothing.
    QWidget *area = static_cast<QAbstractScrollArea *>(wizard->findChild<QWidget *>(QStringLiteral("scrTables")))->viewport();
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, middle + QPoint(0, 30));
    EXPECT_FALSE(r->Selected);
    int dialogs = 0;
    QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, middle + QPoint(0, 30));
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(r->Selected);

    // Each case breaks just one condition for outer joins: first the setting is off with two open
    // boxes, then it is on with three. The third box stays open after the loop.
    struct Case {
        bool sql92;
        bool third;
        const char *status;
    } cases[] = {
        {false, false, "Enable SQL92 in Edit->Option to use LEFT, RIGHT JOIN"},
        {true, true, "Only two tables are allowed for LEFT, RIGHT JOIN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        GlobalEnableSQL92 = c.sql92;
        if (c.third)
            wizard->AddTable(QString(), QStringLiteral("customers"));
        QString status;
        // The starting values are the opposite of what is expected, so the checks below fail if
        // the dialog never opens and the callback never runs.
        bool leftEnabled = true;
        bool rightEnabled = true;
        QString leftField;
        bool stillOpen = false;
        // Registered before the double-click, because the dialog is handled while that call is
        // still running. What the dialog shows is copied into local variables here and checked
        // once it is closed.
        uitest::WhenVisible(QStringLiteral("frmJoinProp"), [&](QWidget *w) {
            ++dialogs;
            status = Child<QStatusBar>(w, "stbMain")->currentMessage();
            leftEnabled = Child<QRadioButton>(w, "rdbLeft")->isEnabled();
            rightEnabled = Child<QRadioButton>(w, "rdbRight")->isEnabled();
            leftField = Child<QLabel>(w, "lblLeftField")->text();
            // Delete, answered No: the dialog stays and the relation lives.
            boxes.QueueAnswer(1);
            // The confirmation is asked during this click, so its answer has to be queued already.
            Child<QPushButton>(w, "btnDelete")->click();
            stillOpen = w->isVisible();
            Child<QPushButton>(w, "btnCancel")->click();
        });
        QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, middle);
        EXPECT_EQ(status, QString::fromUtf8(c.status));
        EXPECT_FALSE(leftEnabled);
        EXPECT_FALSE(rightEnabled);
        EXPECT_EQ(leftField, QStringLiteral("a(id)"));
        EXPECT_TRUE(stillOpen);
        EXPECT_FALSE(r->Deleted);
        EXPECT_EQ(boxes.Requests().last().text,
                  QStringLiteral("This will remove the relationship between a and b. Are you sure?"));
    }
    EXPECT_EQ(dialogs, 2);

    // With two open boxes and the setting on, Ok stores the choice.
    GlobalEnableSQL92 = true;
    // Box 2 is the customers table from the second case. Closing it brings OpenBoxCount() down
    // from 3 to 2, the number at which LEFT and RIGHT joins are allowed.
    wizard->Boxes().at(2)->close();
    // The dialog is never run: Prepare fills the controls, and the click on Ok writes to the
    // relation without a modal loop.
    TfrmJoinProp dialog(wizard.get());
    dialog.Prepare(r, true, true, true, wizard->Model().OpenBoxCount());
    EXPECT_TRUE(Child<QStatusBar>(&dialog, "stbMain")->currentMessage().isEmpty());
    EXPECT_EQ(Child<QLabel>(&dialog, "lblLeft")->text(),
              QStringLiteral("Include ALL rows from 'a' and only those rows from 'b' where the joined fields are equal."));
    EXPECT_EQ(Child<QLabel>(&dialog, "lblRight")->text(),
              QStringLiteral("Include ALL rows from b and only those rows from a where the joined fields are equal"));
    Child<QRadioButton>(&dialog, "rdbLeft")->setChecked(true);
    Child<QPushButton>(&dialog, "btnOk")->click();
    EXPECT_EQ(r->JoinType, 2);
}

TEST_F(WizardWindow, GridsAndTheirDropDowns)
{
    GlobalEnableSQL92 = true;
    ShowPlain();
    wizard->AddTable(QString(), QStringLiteral("customers"));
    auto *grid = Child<QTableWidget>(wizard.get(), "grdCriteria");
    auto *combo = Child<QComboBox>(wizard.get(), "cmbCriteria");
    EXPECT_EQ(grid->columnCount(), 25);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Field Name"));

    // Typing in rows 0 and 1 adds nothing; in the last row one row titled OR.
    // (Far to the right, where the typed letters are cleared again.)
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // sendEvent delivers the key at once and does not take ownership, so the same event on the
    // stack can be sent twice and the row count read straight after.
    grid->setCurrentCell(1, 20);
    QApplication::sendEvent(grid, &key);
    EXPECT_EQ(grid->rowCount(), 3);
    // Row 2 is the last of the three rows, so typing here makes the grid grow to four. The model
    // has to grow along with it.
    grid->setCurrentCell(2, 20);
    QApplication::sendEvent(grid, &key);
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(3, 0)->text(), QStringLiteral("          OR"));
    EXPECT_EQ(wizard->Model().Criteria.RowCount(), 4);
    // Leaving the cell ends an edit still open in column 20. If the editor were still open while
    // the loop clears the items, its letter could be written back afterwards.
    grid->setCurrentCell(3, 3);
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->item(r, 20)->setText(QString());
    EXPECT_TRUE(wizard->Model().Criteria.IsEmptyColumn(20));

    wizard->Boxes().first()->List()->item(0)->setCheckState(Qt::Checked);
    // The field first: written, but the statement waits for the operator.
    grid->setCurrentCell(0, 1);
    // One combo box serves both upper rows of the criteria grid: it offers fields in row 0 and
    // operators in row 1. For the fields a blank entry comes first, then customers.id at 1 and
    // customers.country at 2.
    ASSERT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->itemText(0), QStringLiteral(" "));
    EXPECT_EQ(combo->findText(QStringLiteral("customers.country")), 2);
    const QString before = EditorText();
    combo->setCurrentIndex(combo->findText(QStringLiteral("customers.country")));
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex. The signal is
    // therefore sent by hand here and for the other drop-downs.
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(EditorText(), before);
    grid->setCurrentCell(1, 1); // leaving writes the field
    // The model takes the column first and then the row, the reverse of QTableWidget::item.
    // Cell(1, 0) is the same place as grid->item(0, 1).
    EXPECT_EQ(wizard->Model().Criteria.Cell(1, 0), QStringLiteral("customers.country"));
    ASSERT_TRUE(combo->isVisible());
    ASSERT_GE(combo->findText(QStringLiteral("Equals")), 0);
    combo->setCurrentIndex(combo->findText(QStringLiteral("Equals")));
    emit combo->activated(combo->currentIndex());
    // No value yet: no condition.
    EXPECT_FALSE(EditorText().contains(QStringLiteral("where"))) << EditorText().toStdString();
    EXPECT_TRUE(EditorText().startsWith(QStringLiteral("select customers.id\r\n"))) << EditorText().toStdString();
    // A value typed under them rebuilds the statement, quotes doubled.
    grid->setCurrentCell(2, 1);
    // Row 2 takes free text, so the drop-down must be gone there.
    EXPECT_FALSE(combo->isVisible());
    // Setting the item's text makes the grid report a change just as finished typing does. The
    // statement is rebuilt before the next line reads it.
    grid->item(2, 1)->setText(QStringLiteral("O'Brien"));
    EXPECT_TRUE(EditorText().contains(QStringLiteral("where (customers.country = 'O''Brien')")))
        << EditorText().toStdString();

    // A criterion typed in column 3 while column 2 is empty stays there,
    // through its operator and its value.
    grid->setCurrentCell(0, 3);
    ASSERT_TRUE(combo->isVisible());
    combo->setCurrentIndex(combo->findText(QStringLiteral("customers.id")));
    emit combo->activated(combo->currentIndex());
    grid->setCurrentCell(1, 3);
    ASSERT_TRUE(combo->isVisible());
    combo->setCurrentIndex(combo->findText(QStringLiteral("Greater than")));
    emit combo->activated(combo->currentIndex());
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("customers.id"));
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("Greater than"));
    EXPECT_TRUE(wizard->Model().Criteria.IsEmptyColumn(2));
    grid->setCurrentCell(2, 3);
    grid->item(2, 3)->setText(QStringLiteral("5"));
    EXPECT_EQ(grid->item(2, 3)->text(), QStringLiteral("5"));
    // The empty column 2 must not end the search for criteria, or the condition from column 3
    // would be lost. The two columns are joined with "and". The value for the varchar column is
    // quoted, while the 5 for the integer column stands bare.
    EXPECT_TRUE(EditorText().contains(QStringLiteral("where (customers.country = 'O''Brien')\n\tand (customers.id > 5)")))
        << EditorText().toStdString();

    // Aggregation: leaving with an empty field clears the function.
    auto *aggregates = Child<QTableWidget>(wizard.get(), "grdAggregate");
    auto *function = Child<QComboBox>(wizard.get(), "cmbAggregate");
    // The tab has to be in front first: a widget on a hidden page is never visible in Qt, so the
    // check on the drop-down would fail. The same holds for the Group By page below.
    Child<QTabWidget>(wizard.get(), "pgMain")->setCurrentIndex(1);
    aggregates->setCurrentCell(1, 1);
    ASSERT_TRUE(function->isVisible());
    EXPECT_EQ(function->count(), 5);
    function->setCurrentIndex(function->findText(QStringLiteral("COUNT")));
    emit function->activated(function->currentIndex());
    EXPECT_EQ(aggregates->item(1, 1)->text(), QStringLiteral("COUNT"));
    aggregates->setCurrentCell(1, 2);
    EXPECT_EQ(aggregates->item(1, 1)->text(), QString());

    // Group by offers the ticked fields only.
    wizard->Boxes().first()->List()->item(0)->setCheckState(Qt::Unchecked);
    wizard->Boxes().first()->List()->item(1)->setCheckState(Qt::Checked);
    auto *groupBy = Child<QTableWidget>(wizard.get(), "grdGroupBy");
    auto *fields = Child<QComboBox>(wizard.get(), "cmbGroupBy");
    Child<QTabWidget>(wizard.get(), "pgMain")->setCurrentIndex(2);
    EXPECT_EQ(groupBy->rowCount(), 20);
    EXPECT_EQ(groupBy->columnCount(), 2);
    groupBy->setCurrentCell(0, 1);
    ASSERT_TRUE(fields->isVisible());
    // The ticks were just swapped from id to country, so a single entry shows that the list
    // follows the current ticks. The field customers.id is still used as a criterion, but that
    // does not bring it in.
    EXPECT_EQ(fields->count(), 1);
    fields->setCurrentIndex(0);
    emit fields->activated(0);
    EXPECT_TRUE(EditorText().endsWith(QStringLiteral("Group By customers.country\r\n"))) << EditorText().toStdString();
    // Scrolling a grid hides its drop-down.
    groupBy->setCurrentCell(1, 1);
    ASSERT_TRUE(fields->isVisible());
    // This needs a grid whose 20 rows do not all fit in view. If they did, the maximum would be 0
    // and nothing would scroll.
    groupBy->verticalScrollBar()->setValue(groupBy->verticalScrollBar()->maximum());
    EXPECT_FALSE(fields->isVisible());
}

TEST_F(WizardWindow, PickerEntryPoints)
{
    // Execute lists the catalog; FillTables and PickOneTable the connection.
    TfrmPickTables picker;
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        auto *list = Child<QListWidget>(w, "lstMain");
        list->setCurrentItem(list->findItems(QStringLiteral("orders"), Qt::MatchExactly).first());
        Child<QPushButton>(w, "btnClose")->click();
    });
    // Filled with a value beforehand so that the empty result below proves PickOneTable wrote to
    // it. SQLite tables come back without an owner.
    QString owner = QStringLiteral("x");
    QString name;
    EXPECT_EQ(picker.PickOneTable(db.get(), &owner, &name), QStringLiteral("orders"));
    EXPECT_EQ(owner, QString());
    EXPECT_EQ(name, QStringLiteral("orders"));
    EXPECT_TRUE(Child<QPushButton>(&picker, "btnAdd")->isHidden());

    TfrmPickTables empty;
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        // Closing with nothing selected has to give an empty string. The call below also shows
        // that the pointers for owner and name may be left out.
        Child<QListWidget>(w, "lstMain")->clearSelection();
        Child<QPushButton>(w, "btnClose")->click();
    });
    EXPECT_EQ(empty.PickOneTable(db.get()), QString());

    // "Add All" sends every table, owner and name apart, by message 3031.
    ShowPlain();
    // The builder is the picker's parent and, in FillTables below, also the receiver of the
    // tables. It must have its connection by now, hence ShowPlain before this.
    TfrmPickTables all(wizard.get());
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        EXPECT_FALSE(Child<QPushButton>(w, "btnAddAll")->isHidden());
        Child<QPushButton>(w, "btnAddAll")->click();
        Child<QPushButton>(w, "btnClose")->click();
    });
    all.FillTables(db.get(), wizard.get(), true);
    QStringList added;
    // Read after FillTables has returned, so the messages have been handled. The boxes must stand
    // in the order of the picker's list.
    for (TfrmTable *box : wizard->Boxes())
        added << box->Box()->TableName;
    EXPECT_EQ(added, QStringList({QStringLiteral("customers"), QStringLiteral("orders"), QStringLiteral("a"),
                                  QStringLiteral("b")}));
}

TEST(PickTablesOwners, ASecondFillShowsTheFirstListAgain)
{
    TABRIX_REQUIRE_POSTGRES();
    TestSettingsFile settings;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // The names are chosen to break naive splitting. A doubled quote inside a quoted identifier
    // stands for one, so the table is we"ird.na me in schema s.x. Cutting "s.x.we"ird.na me" at
    // its first dot would give the owner s, and cutting at its last would give the name "na me".
    for (const char *sql : {"create schema \"s.x\"", "create table \"s.x\".\"we\"\"ird.na me\" (id integer)",
                            "create table public.one (id integer)"})
        ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), pg.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    // The owner to start with is stored per data source, under "U_" and its display name. It has
    // to be written before the first fill, since the picker reads it only once.
    WriteSetting(QStringLiteral("U_") + db.GetDataSourceDisplayName(0), QStringLiteral("s.x"),
                 QStringLiteral("Tabrix_Configuration_Section"));
    TfrmPickTables picker;
    QStringList first;
    QString ownerShown;
    QString pickedOwner;
    QString pickedName;
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        first = static_cast<TfrmPickTables *>(w)->ListedNames();
        ownerShown = Child<QComboBox>(w, "cmbUsers")->currentText();
        auto *list = Child<QListWidget>(w, "lstMain");
        list->setCurrentRow(0);
        Child<QPushButton>(w, "btnClose")->click();
    });
    EXPECT_EQ(picker.PickOneTable(&db, &pickedOwner, &pickedName), QStringLiteral("s.x.we\"ird.na me"));
    EXPECT_EQ(first, QStringList({QStringLiteral("s.x.we\"ird.na me")}));
    EXPECT_EQ(ownerShown, QStringLiteral("s.x"));
    // Owner and name come apart, never split at a dot.
    EXPECT_EQ(pickedOwner, QStringLiteral("s.x"));
    EXPECT_EQ(pickedName, QStringLiteral("we\"ird.na me"));
    EXPECT_EQ(picker.OwnerSettingReads(), 1);

    // Another table and another owner setting: the second fill shows the first list.
    ASSERT_EQ(pg.Exec(QStringLiteral("create table \"s.x\".two (id integer)")), QString());
    // With the stored owner now empty, a picker that read the setting again would no longer show
    // s.x, and one that queried the tables again would also list "two".
    WriteSetting(QStringLiteral("U_") + db.GetDataSourceDisplayName(0), QString(),
                 QStringLiteral("Tabrix_Configuration_Section"));
    QStringList second;
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        second = static_cast<TfrmPickTables *>(w)->ListedNames();
        ownerShown = Child<QComboBox>(w, "cmbUsers")->currentText();
        Child<QPushButton>(w, "btnClose")->click();
    });
    picker.FillTables(&db, nullptr, false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(ownerShown, QStringLiteral("s.x"));
    EXPECT_EQ(picker.OwnerSettingReads(), 1);

    // Choosing "<All Users>" lists every owner's tables.
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        auto *users = Child<QComboBox>(w, "cmbUsers");
        // Entry 0 stands for all owners. Choosing it, unlike filling again, does fetch a new list:
        // "s.x.two", created after the first fill, turns up along with public.one.
        users->setCurrentIndex(0);
        emit users->activated(0);
        second = static_cast<TfrmPickTables *>(w)->ListedNames();
        Child<QPushButton>(w, "btnClose")->click();
    });
    picker.FillTables(&db, nullptr, false);
    EXPECT_TRUE(second.contains(QStringLiteral("public.one"))) << second.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("s.x.two")));
}
