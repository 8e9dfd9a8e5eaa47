// The result grid tools of the query window, on real SQLite and PostgreSQL
// databases: sorting, fitting, copies, the record form view, drill-down,
// zoom, search, export and column save.
#include "results/ui/resultpages.h"
#include "xlsxsheet.h"
#include "query/ui/querywindow_support.h"

#include "app/datafolder.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "dbaccess/directdb.h"
#include "results/gridroles.h"
#include "results/resultcells.h"
#include "results/ui/frmgridsaver.h"
#include "results/ui/frmgridsearch.h"
#include "results/ui/frmzoom.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace querytest;

namespace {

// Encodes a small red picture with one blue pixel as PNG in memory. Tests store these bytes in a
// blob column and later compare saved files with them byte for byte.
QByteArray PngBytes()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setPixel(1, 1, qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A file that cannot be opened gives a marker text instead of an empty array, so a missing file is
// not mistaken for an empty one in a comparison.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The helpers count as the grid does: row 0 is the header, column 0 the row number, and data
// begins at (1, 1). The Qt model has neither, so grid cell (1, 1) is model index (0, 0).
class ResultGridTest : public QueryWindowTest
{
protected:
    // Looks the grid up on each call, so the result changes after a run or a drill-down. A test
    // that needs an earlier grid has to keep the pointer.
    TVirtualStringGrid *Grid() const { return window->ResultArea()->GetActiveVirtualGrid(); }

    QStringList Column(int column) const
    {
        QStringList texts;
        // Starts below the header and follows the shown order, so the texts reflect the current
        // sort; column 0 yields the row numbers.
        for (int r = 1; r < Grid()->GridRowCount(); ++r)
            texts << Grid()->GetCell(column, r);
        return texts;
    }

    // The window's catalog list filled from the connection, as the catalog browser does.
    void ListTables()
    {
        window->CatalogTab()->TableList.DeleteAll();
        // A failed ASSERT leaves only this helper; the test that called it goes on with the
        // failure recorded.
        ASSERT_TRUE(window->GetConnection()->getListOfTables3(4, QString(), &window->CatalogTab()->TableList, QString(), QString()));
    }

    // Takes inclusive corners in grid coordinates and lowers each by one for the model: Select(1,
    // 3, 2, 5) covers model rows 2 to 4 and columns 0 to 1.
    void Select(int left, int top, int right, int bottom)
    {
        QAbstractItemModel *model = Grid()->model();
        Grid()->selectionModel()->select(QItemSelection(model->index(top - 1, left - 1), model->index(bottom - 1, right - 1)),
                                         QItemSelectionModel::ClearAndSelect);
        // The current cell moves to the top left corner with NoUpdate; a selecting flag here would
        // change the block just selected.
        Grid()->selectionModel()->setCurrentIndex(model->index(top - 1, left - 1), QItemSelectionModel::NoUpdate);
    }

    void HeaderDoubleClick(int column)
    {
        QHeaderView *header = Grid()->horizontalHeader();
        // Aims at the middle of the section, clear of the edges where a header takes the mouse for
        // resizing.
        const int x = header->sectionViewportPosition(column - 1) + header->sectionSize(column - 1) / 2;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        WaitForSort(Grid());
    }

    // The header sort runs on a thread of its own: waits for its end.
    static void WaitForSort(TVirtualStringGrid *grid)
    {
        // On a timeout this returns to the test, which then continues with the rows as they are at
        // that moment.
        ASSERT_TRUE(WaitUntil([grid] { return !grid->GridModel()->IsSorting(); }));
    }

    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const BoxRequest &r : boxes.Requests())
            texts << r.text;
        return texts;
    }
};

// The values separate numeric order from text order: as text, "10" and "100" come before "9". The
// two large ones differ by one just above 2^53, where a double can no longer tell them apart. The
// empty value stays last in both directions.
TEST_F(ResultGridTest, HeaderDoubleClicksSortUpDownUpWithHiddenColumnsAndRowNumbers)
{
    db.Exec("create table t(n varchar(20), label varchar(20), secret varchar(20))");
    db.Exec("insert into t values ('10','ten','s10'),('9','nine','s9'),('','none','s-'),('100','hundred','s100'),"
            "('9007199254740993','big','sbig'),('9007199254740992','big-1','sbig-1')");
    ASSERT_TRUE(Run("select n, label, secret from t"));
    ASSERT_NE(Grid(), nullptr);
    // With label hidden, the columns behind it move up: grid column 2 and header section 1 now
    // mean secret.
    Grid()->HideColumn(2); // label
    window->show();
    // The double clicks are real mouse events on the header's viewport, so the window is shown and
    // exposed before the first one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    HeaderDoubleClick(1);
    EXPECT_EQ(Column(1), (QStringList{"9", "10", "100", "9007199254740992", "9007199254740993", ""}));
    // The row numbers travel with their rows: "9" was inserted second and now stands first, so
    // column 0 begins with 2.
    EXPECT_EQ(Column(0), (QStringList{"2", "1", "4", "6", "5", "3"}));
    // Header section 0 is grid column 1. The sort state is 1 for ascending, 2 for descending and 0
    // for a column without a mark.
    EXPECT_EQ(Grid()->model()->headerData(0, Qt::Horizontal, GridRoles::SortStateRole).toInt(), 1);
    HeaderDoubleClick(1);
    EXPECT_EQ(Column(1), (QStringList{"9007199254740993", "9007199254740992", "100", "10", "9", ""}));
    EXPECT_EQ(Grid()->model()->headerData(0, Qt::Horizontal, GridRoles::SortStateRole).toInt(), 2);
    // Another column: the first loses its mark, the new one sorts ascending as text.
    HeaderDoubleClick(2);
    EXPECT_EQ(Grid()->model()->headerData(0, Qt::Horizontal, GridRoles::SortStateRole).toInt(), 0);
    EXPECT_EQ(Grid()->model()->headerData(1, Qt::Horizontal, GridRoles::SortStateRole).toInt(), 1);
    // These are the values of secret in text order, where "s100" comes before "s9".
    EXPECT_EQ(Column(2), (QStringList{"s-", "s10", "s100", "s9", "sbig", "sbig-1"}));
    Grid()->ShowAllColumns();
    // Column 2 is label again, and its values have followed the sort made while it was hidden:
    // "s-" belongs to "none", "s10" to "ten".
    EXPECT_EQ(Column(2), (QStringList{"none", "ten", "hundred", "nine", "big", "big-1"}));
    HeaderDoubleClick(1);
    // Column 1 was last sorted descending, but after the sort by another column it starts over
    // with ascending.
    EXPECT_EQ(Column(1).first(), QStringLiteral("9"));
}

TEST_F(ResultGridTest, ColumnsAreFittedAtTheEndOfARunAndByTheCorner)
{
    db.Exec("create table w(a varchar(300), bb int)");
    db.Exec(QStringLiteral("insert into w values ('%1', 1), ('abc', 22)").arg(QString(250, 'x')));
    ASSERT_TRUE(Run("select a, bb from w"));
    const QFontMetrics metrics(QFont(GlobalResultsetFontName, GlobalResultsetFontSize));
    // The expected widths follow the configuration, so the test holds with column hiding on or off
    // and with either cell size limit.
    const int pad = TabrixConfiguration::Instance()->GetColumnHidingEnabled() ? 30 : 20;
    const int longest = TabrixConfiguration::Instance()->GetMaxCellSizeForGrid() < 250 ? 35 : 100;
    // The 250-character value does not set the width by its full length: room is made for 35 or
    // 100 letters plus the padding.
    EXPECT_EQ(Grid()->ColumnWidth(1), metrics.horizontalAdvance(QString(longest, 'a')) + pad);
    // The name bb and its values are two characters long, yet the column gets room for four, the
    // same figure as its displayLength.
    EXPECT_EQ(Grid()->ColumnWidth(2), metrics.horizontalAdvance(QString(4, 'a')) + pad);
    EXPECT_EQ(Grid()->GridModel()->HeaderObject(2)->displayLength, 4);
    Grid()->SetColumnWidth(2, 300);
    // A double click at column 0, row 0 is the grid's corner; it fits the columns again and so
    // undoes the width of 300 set by hand.
    window->ResultArea()->ResultGridDblClick(Grid(), 0, 0);
    EXPECT_EQ(Grid()->ColumnWidth(2), metrics.horizontalAdvance(QString(4, 'a')) + pad);
}

TEST_F(ResultGridTest, CopiesAsLinesAndAsLiterals)
{
    db.Exec("create table c(name varchar(20), qty int)");
    QStringList values;
    for (int i = 1; i <= 60; ++i)
        values << QStringLiteral("('n%1', %1)").arg(i);
    db.Exec("insert into c values ('O''Brien', 7), " + values.join(','));
    ASSERT_TRUE(Run("select name, qty from c"));
    // Row 1 is O'Brien and row 2 is n1, so rows 3 to 5 hold n2 to n4. The copy puts the column
    // names on top and ends without a line break.
    Select(1, 3, 2, 5);
    window->ResultArea()->Copytoclipboard3Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("name\tqty\r\nn2\t2\r\nn3\t3\r\nn4\t4"));
    // The 52 selected rows must come out as 52 lines in all, one fewer than rows plus a heading
    // line as in the small copy above.
    Select(2, 1, 2, 52);
    window->ResultArea()->Copytoclipboard3Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().split("\r\n").size(), 52);
    Select(1, 1, 2, 2);
    window->ResultArea()->Copycommaseparatedvalues1Click();
    // As literals, text is quoted with inner quotes doubled and numbers stay bare. There is no
    // heading line, and each row, the last included, ends with a line break.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("'O''Brien', 7\r\n'n1', 1\r\n"));
}

TEST_F(ResultGridTest, FormViewShowsEditsAndProtectsRecords)
{
    // Set before the run, since the result page made by that run is the one searched for form
    // controls.
    GlobalResultDisplayMode = 2;
    // The column sizes lie on both sides of the steps at which a field changes its width or its
    // kind. The table name with a space needs quoting in each statement.
    db.Exec("create table \"my table\"(k1 int, k2 int, s9 varchar(9), s10 varchar(10), s29 varchar(29), "
            "s30 varchar(30), s99 varchar(99), s100 varchar(100), m254 varchar(254), m255 varchar(255), "
            "big text, primary key (k1, k2))");
    db.Exec(QStringLiteral("insert into \"my table\" values (1, 1, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '%1'),"
                           "(1, 2, 'a2', 'b2', '', '', '', '', '', '', 'short'), (2, 1, 'a3', '', '', '', '', '', '', '', '')")
                .arg(QString(40000, 'z')));
    ASSERT_TRUE(Run("select * from \"my table\" order by k1, k2"));
    QScrollArea *scroll = window->activeResultPages->currentWidget()->findChild<QScrollArea *>("sbxForm");
    ASSERT_NE(scroll, nullptr);
    // Captures scroll by reference, so once scroll is set to a new page below, the same lambda
    // finds the fields of that page. Field numbers are grid columns, counted from 1.
    const auto field = [&](int n) { return scroll->widget()->findChild<QWidget *>(QStringLiteral("txtField%1").arg(n)); };
    // The width changes at sizes 10, 30 and 100, and once more between 30 and 99; sizes of 100 and
    // above share 400.
    const int widths[] = {100, 150, 150, 200, 300, 400, 400, 400}; // sizes 9, 10, 29, 30, 99, 100, 254, 255
    // Fields 1 and 2 are the key columns, so the first sized column, s9, is field 3. ADD_FAILURE
    // lets the loop go on and report the other widths too.
    for (int i = 0; i < 8; ++i)
        if (field(i + 3)->width() != widths[i])
            ADD_FAILURE() << "field " << i + 3 << " is " << field(i + 3)->width() << " wide";
    // Size 254 still gets a one-line editor, while 255 gets a memo 75 high with the next field
    // directly below it.
    EXPECT_NE(qobject_cast<QLineEdit *>(field(9)), nullptr);
    auto *memo = qobject_cast<QPlainTextEdit *>(field(10));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->height(), 75);
    EXPECT_EQ(field(11)->y() - memo->y(), 75);

    // The first record; the 40,000-character value is cut and cannot be edited.
    auto *s9 = qobject_cast<QLineEdit *>(field(3));
    EXPECT_EQ(s9->text(), QStringLiteral("a"));
    auto *big = qobject_cast<QPlainTextEdit *>(field(11));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->toPlainText().size(), 32768);
    // Were the shortened text editable, a save could replace the 40,000 stored characters with the
    // 32,768 shown. Other fields of the same record stay editable.
    EXPECT_TRUE(big->isReadOnly());
    EXPECT_FALSE(s9->isReadOnly());

    QWidget *nav = window->activeResultPages->currentWidget()->findChild<QWidget *>("pnlNavigator");
    QLineEdit *number = nav->findChild<QLineEdit *>("txtRecordNumber");
    auto *count = nav->findChild<QLabel *>("lblRecordCount");
    EXPECT_EQ(count->text(), QStringLiteral("of 3"));
    nav->findChild<QToolButton *>("btnNext")->click();
    EXPECT_EQ(s9->text(), QStringLiteral("a2"));
    EXPECT_EQ(number->text(), QStringLiteral("2"));
    nav->findChild<QToolButton *>("btnPrevious")->click();
    // Back on record 1, the two buttons that lead towards the start are disabled.
    EXPECT_FALSE(nav->findChild<QToolButton *>("btnFirst")->isEnabled());
    EXPECT_FALSE(nav->findChild<QToolButton *>("btnPrevious")->isEnabled());
    nav->findChild<QToolButton *>("btnLast")->click();
    EXPECT_EQ(s9->text(), QStringLiteral("a3"));
    // A page kept and shown again builds its fields from the grid.
    window->QueryPages()->StoreQueryPage(0);
    window->QueryPages()->RestoreQueryPage(0);
    {
        // Searches the restored page for its controls instead of using the earlier pointers, which
        // belong to the page before it was stored. The last record was shown then; the restored
        // form begins at the first.
        QScrollArea *again = window->activeResultPages->widget(0)->findChild<QScrollArea *>("sbxForm");
        ASSERT_NE(again, nullptr);
        auto *restored = again->widget()->findChild<QLineEdit *>("txtField3");
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->text(), QStringLiteral("a"));
        EXPECT_EQ(restored->width(), 100);
    }
    ASSERT_TRUE(Run("select * from \"my table\" order by k1, k2"));
    // The new run made a new page, so scroll, nav, number and s9 have to be fetched again before
    // use. Setting scroll first matters, because field() searches through it.
    scroll = window->activeResultPages->currentWidget()->findChild<QScrollArea *>("sbxForm");
    nav = window->activeResultPages->currentWidget()->findChild<QWidget *>("pnlNavigator");
    number = nav->findChild<QLineEdit *>("txtRecordNumber");
    s9 = qobject_cast<QLineEdit *>(field(3));
    nav->findChild<QToolButton *>("btnLast")->click();
    EXPECT_EQ(s9->text(), QStringLiteral("a3"));
    EXPECT_FALSE(nav->findChild<QToolButton *>("btnNext")->isEnabled());
    // With three records, 0, -3 and 4 are out of range and "two" is no number; in each case the
    // form stays on the last record.
    for (const char *typed : {"0", "-3", "4", "two"}) {
        number->setText(QString::fromLatin1(typed));
        QTest::keyClick(number, Qt::Key_Return);
        EXPECT_EQ(s9->text(), QStringLiteral("a3")) << typed;
    }
    number->setText("1");
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(s9->text(), QStringLiteral("a"));
    // Only the move buttons (and Alt+arrows) set their enabled states; a typed
    // move leaves them as they were.
    EXPECT_FALSE(nav->findChild<QToolButton *>("btnNext")->isEnabled());
    EXPECT_FALSE(nav->findChild<QToolButton *>("btnLast")->isEnabled());
    EXPECT_TRUE(nav->findChild<QToolButton *>("btnFirst")->isEnabled());

    // Typing marks the field and shows Save; Escape restores the record.
    auto *save = nav->findChild<QPushButton *>("btnSaveRecord");
    QTest::keyClicks(s9, "xy");
    // isVisibleTo asks whether the button would show if nav did, so the check does not depend on
    // the window being on screen.
    EXPECT_TRUE(save->isVisibleTo(nav));
    QTest::keyClick(s9, Qt::Key_Escape);
    EXPECT_EQ(s9->text(), QStringLiteral("a"));
    EXPECT_FALSE(save->isVisibleTo(nav));

    // Save hands the fields of the shown row to the row editor.
    QMap<int, QString> saved;
    int savedRow = 0;
    // Takes the place of the real save and reports success, which makes the Save button go away.
    // It writes to saved and savedRow by reference, so both must outlive the save.
    window->ResultArea()->SaveFormRecord = [&](TVirtualStringGrid *, const QMap<int, QString> &values, int row) {
        saved = values;
        savedRow = row;
        return true;
    };
    // Puts the cursor behind the "a", so that typing Q gives "aQ".
    s9->end(false);
    QTest::keyClicks(s9, "Q");
    save->click();
    EXPECT_EQ(savedRow, 1);
    // The map is keyed by grid column: 3 is s9. The row is a grid row as well, so the first record
    // is 1.
    EXPECT_EQ(saved.value(3), QStringLiteral("aQ"));
    EXPECT_FALSE(save->isVisibleTo(nav));

    // A join is not editable: its fields are read-only and typing shows nothing.
    ASSERT_TRUE(Run("select a.k1, b.s9 from \"my table\" a join \"my table\" b on a.k1 = b.k1"));
    scroll = window->activeResultPages->currentWidget()->findChild<QScrollArea *>("sbxForm");
    auto *joined = scroll->widget()->findChild<QLineEdit *>("txtField2");
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(joined->isReadOnly());
    QTest::keyClicks(joined, "x");
    EXPECT_FALSE(window->activeResultPages->currentWidget()->findChild<QPushButton *>("btnSaveRecord")->isVisibleTo(
        window->activeResultPages->currentWidget()));
}

TEST_F(ResultGridTest, DrillDownFollowsKeysAndBindsTheValue)
{
    db.Exec("create table customers(id varchar(20) primary key, name varchar(30))");
    db.Exec("create table orders(id int primary key, customer_id varchar(20) references customers(id), "
            "placed date)");
    db.Exec("create table order_lines(id int primary key, order_id int references orders(id))");
    // The key with a quote in it shows whether a value is passed on intact. SQLite does not
    // enforce foreign keys unless told to, so order 5 can carry an empty customer id that matches
    // no customer.
    db.Exec("insert into customers values ('O''Brien', 'Pat'), ('Smith', 'Jo')");
    db.Exec("insert into orders values (1, 'O''Brien', '2024-02-29'), (2, 'Smith', '2024-03-01'), (3, 'O''Brien', null),"
            "(4, null, null), (5, '', null)");
    db.Exec("insert into order_lines values (10, 1), (11, 1), (12, 2)");
    // The table list is filled before the run, so it is in place by the time the marks are asked
    // for.
    ListTables();
    ASSERT_TRUE(Run("select id, customer_id, placed from orders order by id"));
    TVirtualGridModel *model = Grid()->GridModel();
    // customer_id leads to its parent (blue mark); id to the order lines (red mark).
    EXPECT_TRUE(model->headerData(1, Qt::Horizontal, GridRoles::HasDrillDownRole).toBool());
    // Zero child keys together with a drill-down mark means that the column leads to a parent
    // only; id below has one child key, from order_lines.
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, GridRoles::ChildKeyCountRole).toInt(), 0);
    EXPECT_TRUE(model->headerData(0, Qt::Horizontal, GridRoles::HasDrillDownRole).toBool());
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, GridRoles::ChildKeyCountRole).toInt(), 1);
    EXPECT_FALSE(model->headerData(2, Qt::Horizontal, GridRoles::HasDrillDownRole).toBool());

    const int tabs = window->activeResultPages->count();
    TVirtualStringGrid *orders = Grid();
    // NULL is told apart from the empty text, and leads nowhere.
    EXPECT_TRUE(model->IsNull(2, 4));
    EXPECT_FALSE(model->IsNull(2, 5));
    EXPECT_FALSE(model->IsNull(2, 1));
    // The last argument picks the direction: -1 follows the column to its parent, 0 goes to the
    // first child table. For a NULL no tab is added.
    window->ResultArea()->DrillDown(orders, 2, 4, -1);
    EXPECT_EQ(window->activeResultPages->count(), tabs);
    // A sort carries the marks with their rows.
    window->ResultArea()->ResultGridDblClick(orders, 1, 0); // id ascending
    WaitForSort(orders);
    // Descending order puts order 5 in row 1 and order 4 in row 2, so the NULL mark has to move
    // from row 4 to row 2.
    window->ResultArea()->ResultGridDblClick(orders, 1, 0); // id descending: 5, 4, 3, 2, 1
    WaitForSort(orders);
    ASSERT_EQ(orders->GetCell(1, 1), QStringLiteral("5"));
    EXPECT_TRUE(model->IsNull(2, 2));
    EXPECT_FALSE(model->IsNull(2, 1));
    // A third double click turns the descending order back to ascending, which the row numbers in
    // the drill-downs below rely on.
    window->ResultArea()->ResultGridDblClick(orders, 1, 0); // back in id order
    WaitForSort(orders);
    ASSERT_EQ(orders->GetCell(1, 1), QStringLiteral("1"));
    EXPECT_TRUE(model->IsNull(2, 4));
    window->ResultArea()->DrillDown(orders, 2, 1, -1); // O'Brien
    ASSERT_EQ(window->activeResultPages->count(), tabs + 1);
    EXPECT_EQ(Grid()->GetCell(1, 1), QStringLiteral("O'Brien"));
    // GridRowCount includes the header, so 2 means one record.
    EXPECT_EQ(Grid()->GridRowCount(), 2);
    // The corner cell carries the statement with the value written out as a literal, its quote
    // doubled.
    EXPECT_TRUE(Grid()->GetCell(0, 0).contains(QStringLiteral("= 'O''Brien'")));
    // The parent's tab can be drilled again: customers.id leads to orders.
    EXPECT_TRUE(Grid()->model()->headerData(0, Qt::Horizontal, GridRoles::HasDrillDownRole).toBool());
    window->ResultArea()->DrillDown(Grid(), 1, 1, 0);
    // O'Brien has orders 1 and 3: two records and the header.
    EXPECT_EQ(Grid()->GridRowCount(), 3);
    EXPECT_EQ(Grid()->GetCell(1, 1), QStringLiteral("1"));

    window->ResultArea()->DrillDown(orders, 1, 1, 0); // order 1's lines
    EXPECT_EQ(Grid()->GridRowCount(), 3);

    // Joins, commas and unions get no marks.
    for (const char *sql : {"select o.id from orders o join customers c on o.customer_id = c.id",
                            "select orders.id from orders, customers", "select id from orders union select 5"}) {
        // Each statement selects the same id of orders that was marked above, so the missing mark
        // comes from the form of the statement and not from the column.
        ASSERT_TRUE(Run(QString::fromLatin1(sql)));
        EXPECT_FALSE(Grid()->model()->headerData(0, Qt::Horizontal, GridRoles::HasDrillDownRole).toBool()) << sql;
    }
}

TEST_F(ResultGridTest, ZoomSavesPicturesAsBytesAndRefusesUnwritableTargets)
{
    const QByteArray png = PngBytes();
    db.Exec("create table pics(id int, pic blob, code varchar(40))");
    // The code of thirty sevens is text that could also be read as hexadecimal, which would give
    // 15 bytes of 0x77.
    db.Exec(QStringLiteral("insert into pics values (1, X'%1', '%2')").arg(QString::fromLatin1(png.toHex()), QString(30, '7')));
    ASSERT_TRUE(Run("select pic, code from pics"));
    const QString dir = testenv::NewFolder("zoom");
    TfrmZoom zoom;
    // The value comes from row 1 and its type from the header cell of the same column; the zoom
    // window needs both to choose between picture and text.
    zoom.ShowText(Grid()->GetCell(1, 1), SqlTypeOfHeaderCell(Grid()->GetCell(1, 0)));
    zoom.pgcMain->setCurrentIndex(1);
    EXPECT_FALSE(zoom.imgMain->isHidden());
    ASSERT_TRUE(zoom.SaveToFile(dir + "/pic.png"));
    // The file must equal the stored bytes, so the picture may be neither encoded anew nor written
    // as hexadecimal text.
    EXPECT_EQ(ReadAll(dir + "/pic.png"), png);
    zoom.ShowText(Grid()->GetCell(2, 1), SqlTypeOfHeaderCell(Grid()->GetCell(2, 0)));
    ASSERT_TRUE(zoom.SaveToFile(dir + "/code.txt"));
    EXPECT_EQ(ReadAll(dir + "/code.txt"), QByteArray(30, '7'));
    // The folder does not exist: the save returns false and shows one message box.
    EXPECT_FALSE(zoom.SaveToFile(dir + "/missing/x.txt"));
    EXPECT_EQ(boxes.Count(), 1);

    QString launched;
    // Stands in for the desktop's opener and keeps the path, so no program is started.
    zoom.opener = [&](const QString &path) {
        launched = path;
        return true;
    };
    EXPECT_FALSE(zoom.Launch()); // nothing selected
    zoom.lstCustom->setCurrentRow(0); // <<Custom>>
    zoom.txtCustom->setText("../sh");
    // A custom extension with path characters is refused; the plain "dat" below is accepted and
    // becomes the ending of the launched file.
    EXPECT_FALSE(zoom.Launch());
    zoom.txtCustom->setText("dat");
    ASSERT_TRUE(zoom.Launch());
    EXPECT_TRUE(launched.endsWith(".dat"));
    // Checks the folder that holds the launched file: neither the group nor others may read it.
    EXPECT_EQ(QFileInfo(QFileInfo(launched).absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(ResultGridTest, SearchWindowWalksUpAndDownAndKeepsHeaders)
{
    db.Exec("create table s(a varchar(10), b varchar(10))");
    db.Exec("insert into s values ('x', 'ABC'), ('abc', 'y'), ('z', 'abcd'), ('q', 'r')");
    ASSERT_TRUE(Run("select a, b from s"));
    const QString header = Grid()->GetCell(1, 0);
    window->ResultArea()->SearchResultGrid();
    TfrmGridSearch *search = TfrmGridSearch::Instance();
    // Compared with the copy taken before the search window opened: opening it must leave the
    // header cell unchanged.
    EXPECT_EQ(Grid()->GetCell(1, 0), header);
    ASSERT_EQ(search->lstMain->count(), 2);
    EXPECT_EQ(search->lstMain->item(1)->text(), QStringLiteral("b"));
    search->cmbSearch->setCurrentText("abc");
    // Without a checked column there is nothing to search, so the button reports that nothing more
    // was found.
    search->btnFindClick(); // nothing checked
    EXPECT_EQ(BoxTexts().value(0), QStringLiteral("No more occurrences found"));
    search->chkSearchAllCols->setChecked(true);
    // Without a current cell the search starts at the top. It goes row by row, ignoring case:
    // "ABC" in row 0, column 1, then "abc" in row 1, column 0.
    Grid()->setCurrentIndex(QModelIndex());
    ASSERT_TRUE(search->FindNextInGrid());
    EXPECT_EQ(Grid()->currentIndex().row(), 0);
    EXPECT_EQ(Grid()->currentIndex().column(), 1);
    ASSERT_TRUE(search->FindNextInGrid());
    EXPECT_EQ(Grid()->currentIndex().row(), 1);
    EXPECT_EQ(Grid()->currentIndex().column(), 0);
    search->chkExactMatch->setChecked(true);
    EXPECT_FALSE(search->FindNextInGrid()); // "abcd" is no exact match
    search->chkExactMatch->setChecked(false);
    search->chkCaseSensitive->setChecked(true);
    search->rdbUp->setChecked(true);
    // Starts from the last row and walks up with case observed: "abcd" in row 2, then "abc" in row
    // 1.
    Grid()->setCurrentIndex(Grid()->model()->index(3, 0));
    ASSERT_TRUE(search->FindNextInGrid());
    EXPECT_EQ(Grid()->currentIndex().row(), 2);
    ASSERT_TRUE(search->FindNextInGrid());
    EXPECT_EQ(Grid()->currentIndex().row(), 1);
    EXPECT_FALSE(search->FindNextInGrid()); // "ABC" differs in case; the header is not searched
    search->rdbDown->setChecked(true);
    search->chkCaseSensitive->setChecked(false);
    for (int i = 0; i < 22; ++i) {
        search->cmbSearch->setCurrentText(QStringLiteral("t%1").arg(i));
        search->cmbSearchEnter();
    }
    // After 22 different texts the history holds 20, with the latest on top.
    EXPECT_EQ(search->cmbSearch->count(), 20);
    EXPECT_EQ(search->cmbSearch->itemText(0), QStringLiteral("t21"));
    search->hide();
}

TEST_F(ResultGridTest, ExcelExportAndColumnSave)
{
    db.Exec("create table k(a int, b int, doc blob, note varchar(10), primary key (a, b))");
    const QByteArray png = PngBytes();
    db.Exec(QStringLiteral("insert into k values (3, 7, X'%1', 'n1'), (4, 1, X'00', 'n\"2')").arg(QString::fromLatin1(png.toHex())));
    ListTables();
    ASSERT_TRUE(Run("select a, b, doc, note from k order by a"));

    QString opened;
    // Receives the path of the finished workbook, so no spreadsheet program is opened.
    window->ResultArea()->openFileHook = [&](const QString &path) {
        opened = path;
        return true;
    };
    window->ResultArea()->OpeninMSExcel1Click();
    ASSERT_TRUE(opened.endsWith(".xlsx"));
    const QByteArray strings = xlsxtest::SheetXml(opened);
    EXPECT_TRUE(strings.contains("Row #"));
    // XML allows a quote in element text both bare and as an entity, so either spelling is
    // accepted.
    EXPECT_TRUE(strings.contains("n&quot;2") || strings.contains("n\"2"));
    // Removes the whole folder around the workbook, not just the file, so the export must lie in a
    // folder of its own.
    QDir(QFileInfo(opened).absolutePath()).removeRecursively();

    // Export: hidden columns stay out, the default lies in the data folder.
    Grid()->HideColumn(3);
    TfrmGridSaver saver;
    saver.SetGrid(Grid());
    saver.SetDefaultFileName();
    EXPECT_TRUE(saver.txtTargetFileName->text().startsWith(QDir(GetDataFolder()).filePath("Export")));
    const QString dir = testenv::NewFolder("export");
    saver.txtTargetFileName->setText(dir + "/Data.csv");
    ASSERT_TRUE(saver.RunExport());
    EXPECT_TRUE(ReadAll(dir + "/Data.csv").startsWith("\"Row #\",\"a\",\"b\",\"note\"\r\n\"1\",\"3\",\"7\",\"n1\"\r\n"));
    // Uses click and not setChecked, so that handlers of the clicked signal run too.
    saver.rdbExcel->click();
    EXPECT_FALSE(saver.chkUnicode->isEnabled());
    saver.txtTargetFileName->clear();
    EXPECT_FALSE(saver.RunExport());
    // The export says what it wrote where.
    EXPECT_EQ(BoxTexts(), (QStringList{"2 rows written to " + dir + "/Data.csv", "Please provide a name for the target file"}));
    // Brings doc back as column 3 and note as column 4, the numbers used in the calls below.
    Grid()->ShowAllColumns();

    const QString files = testenv::NewFolder("columns");
    // Returns the number of files. Their names join the prefix with the key values of the row: a =
    // 3 and b = 7 give Data3_7.
    EXPECT_EQ(window->ResultArea()->SaveColumnToFiles(Grid(), 3, files, ".png", "Data", true), 2);
    EXPECT_EQ(ReadAll(files + "/Data3_7.png"), png);
    // The blob X'00' is one zero byte and must give a file of length one, not an empty file.
    EXPECT_EQ(ReadAll(files + "/Data4_1.png"), QByteArray(1, '\0'));
    // With false as the last argument the files are numbered by row, so the second record is R2.
    // The extension works without its dot as well.
    EXPECT_EQ(window->ResultArea()->SaveColumnToFiles(Grid(), 4, files, "txt", "R", false), 2);
    EXPECT_EQ(ReadAll(files + "/R2.txt"), QByteArray("n\"2"));
    // Still the two boxes from the export: saving the columns showed none.
    EXPECT_EQ(boxes.Count(), 2);
}

// Gives each test a window connected to its own PostgreSQL database. The members are built before
// SetUp runs, so SetUp only checks the database and then creates the window on it.
class ResultGridPgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp omits the test body, but TearDown still runs; hence its check for a
        // window.
        if (!FreshPostgresDb::Available())
            GTEST_SKIP() << "no PostgreSQL server";
        ASSERT_TRUE(db.Ok()) << db.Error().toStdString();
        TCommandLineOptions options;
        options.ConnectionString = db.ConnectionString();
        window = CreateQueryWindow(nullptr, options);
        ASSERT_TRUE(window && window->connected);
    }
    void TearDown() override
    {
        if (window) {
            window->txtQuery->setModified(false);
            boxes.QueueAnswer(0);
            // The QPointer does not own the window. It is deleted here, before the members go, so
            // that its connection is closed while db still exists.
            delete window.data();
        }
    }
    // True means that the run has ended in time, not that the statement succeeded.
    bool Run(const QString &script)
    {
        window->txtQuery->setText(script);
        window->btnRunQuery->click();
        return WaitUntil([this] { return !window->IsRunning(); });
    }
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb db;
    QPointer<TfrmWork> window;
};

TEST_F(ResultGridPgTest, LiteralCopyDrillDownByDateAndBusyRefusal)
{
    db.Exec("create table customers(id varchar(20) primary key, since date unique)");
    // The column due refers to a unique date column and not to the primary key, so the drill-down
    // has to compare a date value.
    db.Exec("create table orders(id int primary key, customer_id varchar(20) references customers(id), "
            "due date references customers(since), picture bytea)");
    db.Exec("insert into customers values ('O''Brien', '2024-02-29'), ('Smith', '2023-01-01')");
    db.Exec("insert into orders values (1, 'O''Brien', '2024-02-29', '\\x0102'), (2, 'Smith', '2023-01-01', null)");
    window->CatalogTab()->TableList.DeleteAll();
    ASSERT_TRUE(window->GetConnection()->getListOfTables3(4, QString(), &window->CatalogTab()->TableList, QString(), QString()));
    ASSERT_TRUE(Run("select customer_id, id, due from orders order by id"));
    TVirtualStringGrid *grid = window->ResultArea()->GetActiveVirtualGrid();
    ASSERT_NE(grid, nullptr);
    // These are model indexes, counted from 0 without header and row number: the first two rows of
    // customer_id and id.
    grid->selectionModel()->select(QItemSelection(grid->model()->index(0, 0), grid->model()->index(1, 1)),
                                   QItemSelectionModel::ClearAndSelect);
    window->ResultArea()->Copycommaseparatedvalues1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("'O''Brien', 1\r\n'Smith', 2\r\n"));

    const int tabs = window->activeResultPages->count();
    window->ResultArea()->DrillDown(grid, 1, 1, -1);
    ASSERT_EQ(window->activeResultPages->count(), tabs + 1);
    EXPECT_EQ(window->ResultArea()->GetActiveVirtualGrid()->GetCell(1, 1), QStringLiteral("O'Brien"));
    // Row 2 holds 2023-01-01, the since date of Smith. The kept grid is used, since the active one
    // is now the tab of the first drill-down.
    window->ResultArea()->DrillDown(grid, 3, 2, -1); // a date key
    ASSERT_EQ(window->activeResultPages->count(), tabs + 2);
    EXPECT_EQ(window->ResultArea()->GetActiveVirtualGrid()->GetCell(1, 1), QStringLiteral("Smith"));

    // A fill that pumps events holds the connection: drill-down refuses.
    {
        // The hold lasts until the end of this block; the run below needs the connection free
        // again.
        TConnectionBusyHold hold(window->GetConnection());
        const int before = boxes.Count();
        window->ResultArea()->DrillDown(grid, 1, 1, -1);
        ASSERT_EQ(boxes.Count(), before + 1);
        EXPECT_EQ(boxes.Requests().last().text, TDirectDB::BusyText());
    }
    // So does a running statement (the old result tabs are gone by then).
    window->txtQuery->setText("select pg_sleep(3)");
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return window->IsRunning(); }, 5000));
    const int before = boxes.Count();
    // Counted after the start of the run, because that start already removes the earlier result
    // tabs.
    const int during = window->activeResultPages->count();
    // Called directly, as the grid to drill from went away with its tab. It gets the statement
    // with a placeholder, the value for it, and the same statement with the value written out.
    EXPECT_FALSE(window->ResultArea()->ShowDrillDownResult("select * from customers where id = ?", "Smith", 12,
                                             "select * from customers where id = 'Smith'"));
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Requests().last().text, TDirectDB::BusyText());
    EXPECT_EQ(window->activeResultPages->count(), during);
    // Lets the sleep end before TearDown deletes the window.
    WaitUntil([this] { return !window->IsRunning(); });
}

} // namespace
