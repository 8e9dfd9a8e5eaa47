// The E/R diagram window on real connections: tables arriving by message
// 3031, the pop-up commands, zoom, copy, the file commands with their
// connection check, the mouse on the scroll area, the pictures it paints,
// the state dump of debug mode, the refusals while a query holds the
// connection, and DROP TABLE on PostgreSQL.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "debuglogcapture.h"
#include "snapshot.h"
#include "uiwait.h"
#include "app/settingsstore.h"
#include "app/ui/frmsqlscript.h"
#include "app/windowmessage.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "design/relationline.h"
#include "design/tablenamemessage.h"
#include "design/ui/frmerdiagram.h"
#include "design/ui/frmpicktables.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPageLayout>
#include <QPrinter>
#include <QTest>
#include <QTimer>


#include <Qsci/qsciscintilla.h>

#include <functional>

namespace {

void AddByMessage(TfrmERDiagram &window, const QString &owner, const QString &name)
{
    TTableNameMessage message{owner, name};
    SendWindowMessage(&window, 3031, 0, reinterpret_cast<qintptr>(&message));
}

// A mouse event on the scroll area at a point of the diagram.
void Mouse(TfrmERDiagram &w, QEvent::Type type, const QPoint &at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect visible = w.VisibleArea();
    const QPointF device((at.x() - visible.left()) * w.Scale(), (at.y() - visible.top()) * w.Scale());
    // A move carries the left button while a press of it is held, as the
    // window system reports it.
    static bool leftDown = false;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    if (type == QEvent::MouseButtonPress)
        leftDown = true;
    else if (type == QEvent::MouseButtonRelease)
        leftDown = false;
    const Qt::MouseButtons held = leftDown ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, device, w.scrMain->viewport()->mapToGlobal(device), button, held, modifiers);
    QApplication::sendEvent(w.scrMain->viewport(), &event);
}

void Click(TfrmERDiagram &w, const QPoint &at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseButtonPress, at, modifiers);
    Mouse(w, QEvent::MouseButtonRelease, at, modifiers);
}

QRect Bounds(const TTableRect *box)
{
    return QRect(QPoint(box->left, box->top), QPoint(box->right, box->bottom));
}

// The pixels of `image` inside the diagram rectangle `area` that have `colour`.
int CountPixels(const TfrmERDiagram &w, const QImage &image, const QRect &area, const std::function<bool(QColor)> &test)
{
    const QRect visible = w.VisibleArea();
    const QRect pixels(QPoint(static_cast<int>((area.left() - visible.left()) * w.Scale()),
                              static_cast<int>((area.top() - visible.top()) * w.Scale())),
                       QPoint(static_cast<int>((area.right() - visible.left()) * w.Scale()),
                              static_cast<int>((area.bottom() - visible.top()) * w.Scale())));
    int n = 0;
    for (int y = qMax(0, pixels.top()); y <= qMin(image.height() - 1, pixels.bottom()); ++y)
        for (int x = qMax(0, pixels.left()); x <= qMin(image.width() - 1, pixels.right()); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

bool Red(QColor c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

bool Dark(QColor c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

// The first column line of a box, in diagram units.
QRect FirstLine(const TTableRect *box)
{
    return QRect(QPoint(box->left + 25, box->top + 25), QPoint(box->right - 25, box->top + 25 + box->lineHeight));
}

// A relation drawn by hand with the mouse, from the first column of
// `master` to the first column of `detail`; each pointer move is painted
// before the click, as on the screen.
void HandRelation(TfrmERDiagram &w, TTableRect *master, TTableRect *detail)
{
    w.btnAddRelation->click();
    for (TTableRect *box : {master, detail}) {
        Mouse(w, QEvent::MouseMove, FirstLine(box).center());
        w.Render();
        Click(w, FirstLine(box).center());
    }
}

class ErWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *sql :
             {"create table customers (id integer primary key)",
              "create table orders (id integer primary key, customer_id integer references customers (id))",
              "create table order_lines (order_id integer references orders (id), line_no integer, primary key (order_id, line_no))",
              "create table \"my table\" (\"my col\" integer primary key, note varchar(20))"})
            ASSERT_EQ(lite.Exec(QLatin1String(sql)), QString()) << sql;
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
    }
    std::unique_ptr<TfrmERDiagram> Window(TDirectDB *connection)
    {
        auto w = std::make_unique<TfrmERDiagram>(nullptr, nullptr, connection);
        w->tmrMain->stop();  // no picker in tests
        w->resize(900, 700);
        w->show();
        return w;
    }
    QString File(const char *name) { return testenv::NewFolder(QStringLiteral("qerw")) + QLatin1Char('/') + QLatin1String(name); }

    TestSettingsFile settings;
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
};

TEST_F(ErWindowTest, MessagesCommandsZoomAndCopy)
{
    auto w = Window(db.get());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Entity/Relationship diagram - Untitled"));
    for (const char *name : {"order_lines", "orders", "customers"})
        AddByMessage(*w, QString(), QLatin1String(name));
    ASSERT_EQ(w->model.Boxes().size(), 3);
    EXPECT_EQ(QPoint(w->model.Boxes()[0]->left, w->model.Boxes()[0]->top), QPoint(225, 225));
    EXPECT_EQ(w->model.Relations().size(), 2);
    AddByMessage(*w, QString(), QStringLiteral("orders"));
    EXPECT_EQ(w->model.Boxes().size(), 3);

    for (bool in : {true, true, false, false})
        (in ? w->btnZoomIn : w->btnZoomOut)->click();
    EXPECT_EQ(w->StatusText(1), QStringLiteral("Zoom factor 0"));
    EXPECT_FLOAT_EQ(w->model.zoom, 1.0f);

    // Select All, then Send To Back / Bring To Front act on the first entry.
    w->SelectAll1->trigger();
    EXPECT_EQ(w->model.Selection().size(), 3);
    TTableRect *first = w->model.Boxes()[0];
    w->BringToFront1->trigger();
    EXPECT_EQ(w->model.Boxes().last(), first);
    w->SendToBack1->trigger();
    EXPECT_EQ(w->model.Boxes().first(), first);

    // The CREATE TABLE script: three tables, two empty lines apart.
    QString shown, caption;
    QTimer::singleShot(200, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *script = qobject_cast<TfrmSQLScript *>(top); script && script->isVisible()) {
                shown = script->txtMain->text();
                caption = script->windowTitle();
                script->reject();
            }
        }
    });
    w->GenerateCREATETABLEStatement1->trigger();
    EXPECT_EQ(caption, QStringLiteral("CREATE TABLE statement"));
    EXPECT_EQ(shown.count(QStringLiteral("\n\n\nCREATE TABLE")), 2) << shown.toStdString();

    // Delete asks: No keeps the tables, Yes takes them out of the model.
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(1);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &release);
        EXPECT_EQ(w->model.Boxes().size(), 3);
        boxes.QueueAnswer(0);
        QApplication::sendEvent(w.get(), &release);
        EXPECT_EQ(w->model.Boxes().size(), 0);
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("This will delete the selected table from the model")));
    }

    // An empty diagram copies as 10 x 10 pixels.
    w->btnCopy->click();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(10, 10));
}

TEST_F(ErWindowTest, FilesReopenWithoutLoginAndAnotherSourceAsksFirst)
{
    auto w = Window(db.get());
    for (const char *name : {"orders", "customers"})
        AddByMessage(*w, QString(), QLatin1String(name));
    w->mnuShowDataTypes->setChecked(true);
    w->btnZoomIn->click();
    const QString path = File("two.qer");
    ASSERT_TRUE(w->SaveAs(path));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Entity/Relationship diagram - ") + path);
    EXPECT_EQ(w->StatusText(2),
              QStringLiteral("File successfully saved. Total bytes written: %1").arg(QFileInfo(path).size()));

    int prompts = 0;
    TDirectDB::SetLoginPrompt([&prompts](QObject *, QString *, QString *, QString *, TConnOptions *) {
        ++prompts;
        return false;
    });
    auto again = Window(db.get());
    ASSERT_TRUE(again->OpenFile(path));
    EXPECT_EQ(prompts, 0);
    ASSERT_EQ(again->model.Boxes().size(), 2);
    EXPECT_EQ(again->model.Relations().size(), 1);
    EXPECT_TRUE(again->mnuShowDataTypes->isChecked());
    EXPECT_EQ(again->StatusText(1), QStringLiteral("Zoom factor 1"));

    // A window without a connection: the login starts from the file's data
    // source; Cancel leaves the window as it was.
    auto none = Window(nullptr);
    {
        BoxRecorder boxes;
        EXPECT_FALSE(none->OpenFile(path));
    }
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(ReadSetting(QStringLiteral("DSN"), QString(), QStringLiteral("Tabrix_Configuration_Section")), lite.Dsn());
    EXPECT_EQ(none->Connection(), nullptr);
    EXPECT_TRUE(none->model.Boxes().isEmpty());
    EXPECT_EQ(none->windowTitle(), QStringLiteral("Entity/Relationship diagram - Untitled"));
    TDirectDB::SetLoginPrompt({});

    // A connection-string connection: its password never reaches the file.
    TDirectDB byString(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                       QStringLiteral("DSN=%1;PWD=s3cretword;").arg(lite.Dsn()), true, false);
    ASSERT_TRUE(byString.connected);
    auto s = Window(&byString);
    AddByMessage(*s, QString(), QStringLiteral("customers"));
    const QString secretPath = File("string.qer");
    ASSERT_TRUE(s->SaveAs(secretPath));
    QFile f(secretPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("s3cretword"));
    EXPECT_TRUE(bytes.contains(lite.Dsn().toUtf8()));
}

TEST_F(ErWindowTest, WideDiagramPrintsOnePageATile)
{
    auto w = Window(db.get());
    AddByMessage(*w, QString(), QStringLiteral("customers"));
    AddByMessage(*w, QString(), QStringLiteral("orders"));
    // The second box far to the right and down: three pages across, two down.
    TTableRect *far = w->model.Boxes()[1];
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0.5, 0.5, 0.5, 0.5),
                                      QPageLayout::Inch));
    const QString pdf = File("tiles.pdf");
    printer.setOutputFileName(pdf);
    // 7.5 x 10 printable inches: a right edge of 20 inches needs 3 pages, a bottom of 12 needs 2.
    far->MoveTo(19000, 11000);
    EXPECT_EQ(w->PrintOn(printer), 6);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

TEST_F(ErWindowTest, MouseSelectsDragsBandsAndPicksLines)
{
    auto w = Window(db.get());
    for (const char *name : {"order_lines", "orders", "customers"})
        AddByMessage(*w, QString(), QLatin1String(name));
    ASSERT_EQ(w->model.Boxes().size(), 3);
    TTableRect *a = w->model.Boxes()[0], *b = w->model.Boxes()[1], *c = w->model.Boxes()[2];
    a->MoveTo(1000, 1000);
    b->MoveTo(4000, 1000);
    c->MoveTo(4000, 4000);
    w->Render();  // sizes and routes, as the first paint does

    // The pointer position in the first panel.
    Mouse(*w, QEvent::MouseMove, QPoint(2500, 3500));
    EXPECT_EQ(w->StatusText(0), QStringLiteral("X = 2500, Y = 3500"));

    // Shift-click adds a second box; a press on a selected box keeps both,
    // and a drag moves both by the same distance, also a second time.
    Click(*w, a->GetCenter());
    Click(*w, b->GetCenter(), Qt::ShiftModifier);
    ASSERT_EQ(w->model.Selection().size(), 2);
    const QRect aBefore = Bounds(a), bBefore = Bounds(b);
    QPoint moved;
    for (int drag = 1; drag <= 2; ++drag) {
        const QPoint from = a->GetCenter();
        Mouse(*w, QEvent::MouseButtonPress, from);
        Mouse(*w, QEvent::MouseMove, from + QPoint(1000, 500));
        Mouse(*w, QEvent::MouseButtonRelease, from + QPoint(1000, 500));
        ASSERT_EQ(w->model.Selection().size(), 2);
        moved = Bounds(a).topLeft() - aBefore.topLeft();
        EXPECT_EQ(Bounds(a), aBefore.translated(moved));
        EXPECT_EQ(Bounds(b), bBefore.translated(moved));
        // Pixels round to about 10 units each way.
        EXPECT_NEAR(moved.x(), 1000 * drag, 25);
        EXPECT_NEAR(moved.y(), 500 * drag, 25);
    }

    // A press on empty space empties the selection; a band that cuts a box
    // leaves it out, one that encloses it takes it. The band is painted
    // while it is drawn.
    auto band = [&](const QPoint &from, const QPoint &to) {
        Mouse(*w, QEvent::MouseButtonPress, from);
        EXPECT_TRUE(w->model.Selection().isEmpty());
        EXPECT_TRUE(w->model.BandActive());
        Mouse(*w, QEvent::MouseMove, to);
        // The band follows the pointer, to the rounding of a pixel.
        const QRect drawn = w->model.Band().normalized(), meant = QRect(from, to).normalized();
        EXPECT_NEAR(drawn.left(), meant.left(), 11);
        EXPECT_NEAR(drawn.bottom(), meant.bottom(), 11);
        Mouse(*w, QEvent::MouseButtonRelease, to);
        EXPECT_FALSE(w->model.BandActive());
    };
    band(QPoint(c->left - 300, c->top - 300), QPoint(c->right - 100, c->bottom + 300));
    EXPECT_TRUE(w->model.Selection().isEmpty());
    band(QPoint(c->right + 300, c->bottom + 300), QPoint(c->left - 300, c->top - 300));
    ASSERT_EQ(w->model.Selection().size(), 1);
    EXPECT_EQ(w->model.Selection()[0].box, c);

    // A press on a line selects its relation and no box.
    w->Render();
    const TRelationLineCollection *r = w->model.Relations()[0];
    const TRelationLine &seg = r->Segment(0);
    const QPoint onLine = (seg.StartPoint + seg.EndPoint) / 2;
    ASSERT_EQ(w->model.TableAt(onLine), nullptr);
    Click(*w, onLine);
    EXPECT_EQ(w->model.SelectedRelation(), r);
    EXPECT_TRUE(w->model.Selection().isEmpty());
}

// Right-click on the empty canvas, Select All from the pop-up (which takes
// the button's release), then a pointer move with no button down: nothing
// moves, and a left drag afterwards still moves the boxes.
TEST_F(ErWindowTest, AMoveAfterAPopUpCommandDragsNothing)
{
    auto w = Window(db.get());
    for (const char *name : {"order_lines", "orders", "customers"})
        AddByMessage(*w, QString(), QLatin1String(name));
    w->Render();
    QList<QRect> before;
    for (const TTableRect *box : w->model.Boxes())
        before << Bounds(box);
    QPoint empty(10, 10);
    for (const TTableRect *box : w->model.Boxes())
        empty = QPoint(qMax(empty.x(), box->right + 300), qMax(empty.y(), box->bottom + 300));
    const QRect visible = w->VisibleArea();
    const auto device = [&](const QPoint &at) {
        return QPoint(int((at.x() - visible.left()) * w->Scale()), int((at.y() - visible.top()) * w->Scale()));
    };
    QTest::mousePress(w->scrMain->viewport(), Qt::RightButton, {}, device(empty));
    w->SelectAll1->trigger(); // the menu's command; the release went to the menu
    ASSERT_EQ(w->model.Selection().size(), 3);
    QTest::mouseMove(w->scrMain->viewport(), device(empty) - QPoint(200, 150));
    QApplication::processEvents();
    QList<QRect> after;
    for (const TTableRect *box : w->model.Boxes())
        after << Bounds(box);
    EXPECT_EQ(after, before);

    TTableRect *first = w->model.Boxes()[0];
    const QPoint from = first->GetCenter();
    Mouse(*w, QEvent::MouseButtonPress, from);
    Mouse(*w, QEvent::MouseMove, from + QPoint(1000, 500));
    Mouse(*w, QEvent::MouseButtonRelease, from + QPoint(1000, 500));
    EXPECT_NEAR(Bounds(first).left() - before[0].left(), 1000, 25);
}

TEST_F(ErWindowTest, HoverPaintsTheColumnRedAndClicksDrawAHandRelation)
{
    auto w = Window(db.get());
    AddByMessage(*w, QString(), QStringLiteral("customers"));
    AddByMessage(*w, QString(), QStringLiteral("my table"));
    ASSERT_EQ(w->model.Boxes().size(), 2);
    TTableRect *customers = w->model.Boxes()[0], *mine = w->model.Boxes()[1];
    customers->MoveTo(1000, 1000);
    mine->MoveTo(4000, 1000);
    const QImage plain = w->Render();
    EXPECT_EQ(CountPixels(*w, plain, FirstLine(customers), Red), 0);

    // In add-relation mode the column under the pointer is painted red and
    // becomes the box's hot field; the selection mode paints none.
    w->btnAddRelation->click();
    EXPECT_TRUE(w->model.AddRelationMode());
    Mouse(*w, QEvent::MouseMove, FirstLine(customers).center());
    const QImage hovered = w->Render();
    EXPECT_GT(CountPixels(*w, hovered, FirstLine(customers), Red), 10);
    EXPECT_EQ(customers->GetHotField(), QStringLiteral("id"));
    const QString folder = testenv::NewFolder(QStringLiteral("erpng"));
    ASSERT_TRUE(hovered.save(folder + QStringLiteral("/hover.png")));
    const QImage png(folder + QStringLiteral("/hover.png"));
    EXPECT_GT(CountPixels(*w, png, FirstLine(customers), Red), 10);
    w->btnArrow->click();
    EXPECT_FALSE(w->model.AddRelationMode());
    EXPECT_EQ(CountPixels(*w, w->Render(), FirstLine(customers), Red), 0);

    // Two clicks on columns: a red relation kept only here, then the
    // selection mode again.
    HandRelation(*w, customers, mine);
    ASSERT_EQ(w->model.Relations().size(), 1);
    EXPECT_TRUE(w->model.Relations()[0]->IsLocal());
    EXPECT_FALSE(w->model.AddRelationMode());
    EXPECT_TRUE(w->btnArrow->isChecked());
    const TRelationLine &seg = w->model.Relations()[0]->Segment(0);
    const QImage drawn = w->Render();
    const QRect around = QRect(seg.StartPoint, seg.EndPoint).normalized().adjusted(-20, -20, 20, 20);
    EXPECT_GT(CountPixels(*w, drawn, around, Red), 5);

    // Saved and opened again, the relation is still one of the diagram
    // alone, drawn red; the status bar says what was read.
    const QString path = File("hand.qer");
    ASSERT_TRUE(w->SaveAs(path));
    auto again = Window(db.get());
    ASSERT_TRUE(again->OpenFile(path));
    EXPECT_EQ(again->StatusText(2), QStringLiteral("Total bytes read: %1").arg(QFileInfo(path).size()));
    ASSERT_EQ(again->model.Relations().size(), 1);
    EXPECT_TRUE(again->model.Relations()[0]->IsLocal());
    const TRelationLine &back = again->model.Relations()[0]->Segment(0);
    const QRect aroundBack = QRect(back.StartPoint, back.EndPoint).normalized().adjusted(-20, -20, 20, 20);
    EXPECT_GT(CountPixels(*again, again->Render(), aroundBack, Red), 5);
}

// Closing a diagram that changed since it was opened or saved asks first:
// Cancel keeps the window, Yes saves, No closes without saving; an unchanged
// diagram closes without a question.
TEST_F(ErWindowTest, ClosingAChangedDiagramAsksToSaveIt)
{
    const QString question = QStringLiteral("The diagram has changed. Would you like to save it before closing?");
    {
        BoxRecorder boxes;
        auto w = Window(db.get());
        w->btnExit->click();
        EXPECT_EQ(boxes.Count(), 0);
        EXPECT_FALSE(w->isVisible());
    }
    auto w = Window(db.get());
    AddByMessage(*w, QString(), QStringLiteral("customers"));
    ASSERT_TRUE(w->IsModified());
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(2);
        w->btnExit->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests()[0].text, question);
        EXPECT_TRUE(w->isVisible());
    }
    // Yes with a file name already chosen saves there and closes.
    const QString path = File("closing.qer");
    ASSERT_TRUE(w->SaveAs(path));
    EXPECT_FALSE(w->IsModified());
    w->model.Boxes()[0]->MoveTo(3000, 3000);
    ASSERT_TRUE(w->IsModified());
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(0);
        w->btnExit->click();
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_FALSE(w->isVisible());
    }
    auto back = Window(db.get());
    ASSERT_TRUE(back->OpenFile(path));
    EXPECT_FALSE(back->IsModified());
    ASSERT_EQ(back->model.Boxes().size(), 1);
    EXPECT_EQ(back->model.Boxes()[0]->left, 3000);
    // No closes and leaves the file as it was.
    back->model.Boxes()[0]->MoveTo(100, 100);
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(1);
        back->btnExit->click();
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_FALSE(back->isVisible());
    }
    auto third = Window(db.get());
    ASSERT_TRUE(third->OpenFile(path));
    EXPECT_EQ(third->model.Boxes()[0]->left, 3000);
}

// Tables added together are placed where neither their titles nor their
// shadows touch another box, and the status bar counts them as they come.
TEST_F(ErWindowTest, AddedTablesNeverOverlapAndAddAllCountsInTheStatusBar)
{
    // Tall and short tables in turn: a short one must not land with its
    // title on the last rows of a tall one above it.
    for (int t = 0; t < 24; ++t) {
        QString sql = QStringLiteral("create table t%1 (id integer primary key").arg(t, 3, 10, QLatin1Char('0'));
        for (int c = 0; c < (t % 3 == 0 ? 14 : 1); ++c)
            sql += QStringLiteral(", col%1 integer").arg(c);
        ASSERT_EQ(lite.Exec(sql + QLatin1Char(')')), QString()) << sql.toStdString();
    }
    auto w = Window(db.get());
    w->resize(700, 500);
    QStringList shown;
    for (int t = 0; t < 24; ++t) {
        TTableNameMessage message{QString(), QStringLiteral("t%1").arg(t, 3, 10, QLatin1Char('0')), t + 1, 24};
        SendWindowMessage(w.get(), 3031, 0, reinterpret_cast<qintptr>(&message));
        if (t == 0)
            shown << w->StatusText(2);
    }
    EXPECT_EQ(shown.value(0), QStringLiteral("Adding table 1 of 24: t000"));
    EXPECT_EQ(w->StatusText(2), QStringLiteral("24 tables added"));
    ASSERT_EQ(w->model.Boxes().size(), 24);
    w->Render(); // sized as drawn
    const QList<TTableRect *> &boxes = w->model.Boxes();
    for (int i = 0; i < boxes.size(); ++i) {
        for (int j = i + 1; j < boxes.size(); ++j) {
            // The title line stands above the outline.
            const QRect a(QPoint(boxes[i]->left, boxes[i]->top - 25 - boxes[i]->lineHeight), QPoint(boxes[i]->right, boxes[i]->bottom));
            const QRect b(QPoint(boxes[j]->left, boxes[j]->top - 25 - boxes[j]->lineHeight), QPoint(boxes[j]->right, boxes[j]->bottom));
            EXPECT_FALSE(a.intersects(b)) << boxes[i]->GetTable()->GetName().toStdString() << " and "
                                          << boxes[j]->GetTable()->GetName().toStdString();
        }
    }
}

TEST_F(ErWindowTest, DataTypesWidenTheBoxesInThePicture)
{
    auto w = Window(db.get());
    AddByMessage(*w, QString(), QStringLiteral("my table"));
    ASSERT_EQ(w->model.Boxes().size(), 1);
    TTableRect *box = w->model.Boxes()[0];
    box->MoveTo(1000, 1000);
    w->Render();
    const QRect narrow = Bounds(box);

    w->mnuShowDataTypes->setChecked(true);
    const QImage typed = w->Render();
    const QRect wide = Bounds(box);
    EXPECT_EQ(wide.topLeft(), narrow.topLeft());
    EXPECT_EQ(wide.height(), narrow.height());
    EXPECT_GT(wide.width(), narrow.width() + 300);  // ":  integer", ":  varchar(20)"
    const QString path = testenv::NewFolder(QStringLiteral("erpng")) + QStringLiteral("/types.png");
    ASSERT_TRUE(typed.save(path));
    const QImage png(path);
    ASSERT_EQ(png.size(), w->scrMain->viewport()->size());
    // The type texts stand where the narrow box ended: dark text on the white box.
    const QRect typeColumn(QPoint(narrow.right() - 25, wide.top() + 25), QPoint(wide.right() - 25, wide.bottom() - 25));
    EXPECT_GT(CountPixels(*w, png, typeColumn, Dark), 20);
    w->mnuShowDataTypes->setChecked(false);
    w->Render();
    EXPECT_EQ(Bounds(box), narrow);
    EXPECT_TRUE(SaveWidgetPng(w.get(), testenv::NewFolder(QStringLiteral("erpng")) + QStringLiteral("/window.png")));
}

TEST_F(ErWindowTest, DebugModeDumpsTheSelectionAsTheGoldenText)
{
    auto w = Window(db.get());
    // Outside debug mode the pop-up has no dump entry.
    emit w->ppmMain->aboutToShow();
    EXPECT_FALSE(w->ppmDumpStateToLog->isVisible());

    DebugLogCapture log;
    for (const char *name : {"order_lines", "orders", "my table"})
        AddByMessage(*w, QString(), QLatin1String(name));
    ASSERT_EQ(w->model.Boxes().size(), 3);
    TTableRect *mine = w->model.Boxes()[2], *orders = w->model.Boxes()[1];
    mine->MoveTo(1000, 3000);
    orders->MoveTo(4000, 3000);
    w->Render();
    HandRelation(*w, mine, orders);
    ASSERT_EQ(w->model.Relations().size(), 2);
    w->SelectAll1->trigger();
    emit w->ppmMain->aboutToShow();
    ASSERT_TRUE(w->ppmDumpStateToLog->isVisible());
    w->ppmDumpStateToLog->trigger();

    const QString text = log.Text();
    const qsizetype start = text.indexOf(QStringLiteral("--------------   E/R DIAGRAM STATE DUMP STARTED"));
    ASSERT_GE(start, 0) << text.toStdString();
    const QString dump = text.mid(start);
    // Every line of the dump ends in CR LF; the golden file keeps LF alone.
    EXPECT_EQ(dump.count(QStringLiteral("\r\n")), dump.count(QLatin1Char('\n')));
    const QString plain = QString(dump).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString golden = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/design/golden/er_dump_sqlite.txt");
    if (qEnvironmentVariableIsSet("TABRIX_WRITE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(plain.toUtf8());
    }
    QFile in(golden);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain, QString::fromUtf8(in.readAll()));
}

TEST_F(ErWindowTest, BusyConnectionRefusesTheDatabaseCommands)
{
    auto w = Window(db.get());
    AddByMessage(*w, QString(), QStringLiteral("customers"));
    w->SelectAll1->trigger();
    QObject guard;
    bool pickerShown = false;
    // Should the picker open anyway, it is closed again so that the test ends.
    QTimer::singleShot(3000, &guard, [&] {
        if (QWidget *picker = uitest::FindVisibleWindow(QStringLiteral("frmPickTables"))) {
            pickerShown = true;
            static_cast<QDialog *>(picker)->reject();
        }
    });
    {
        const TConnectionBusyHold hold(db.get());
        BoxRecorder boxes;
        AddByMessage(*w, QString(), QStringLiteral("orders"));
        w->btnAddTable->click();
        w->DROPTableFromDatabase1->trigger();
        w->GenerateCREATETABLEStatement1->trigger();
        const QList<BoxRequest> asked = boxes.Requests();
        ASSERT_EQ(asked.size(), 4);
        for (const BoxRequest &r : asked) {
            EXPECT_EQ(r.kind, BoxKind::Error);
            EXPECT_EQ(r.text, TDirectDB::BusyText());
        }
    }
    EXPECT_FALSE(pickerShown);
    ASSERT_EQ(w->model.Boxes().size(), 1);
    EXPECT_EQ(w->model.Selection().size(), 1);
    EXPECT_EQ(lite.Exec(QStringLiteral("select count(*) from customers")), QString());
}

TEST_F(ErWindowTest, AnotherUserIsAskedAboutBeforeTheLogin)
{
    TDirectDB someone(nullptr, QStringLiteral("someone"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(someone.connected);
    const QString path = File("someone.qer");
    {
        auto w = Window(&someone);
        AddByMessage(*w, QString(), QStringLiteral("customers"));
        ASSERT_TRUE(w->SaveAs(path));
    }
    int prompts = 0;
    TDirectDB::SetLoginPrompt([&prompts](QObject *, QString *, QString *, QString *, TConnOptions *) {
        ++prompts;
        return false;
    });
    const QString question = QStringLiteral("The user id used to create this ER Diagram previously was someone, which is not "
                                            "same as the current user. Would you like to re-establish your database "
                                            "connection using appropriate user?");
    // No: the diagram opens on the window's own connection, without a login.
    {
        auto w = Window(db.get());
        BoxRecorder boxes;
        boxes.QueueAnswer(1);
        ASSERT_TRUE(w->OpenFile(path));
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests()[0].text, question);
        EXPECT_EQ(prompts, 0);
        EXPECT_EQ(w->Connection(), db.get());
        EXPECT_EQ(w->model.Boxes().size(), 1);
    }
    // Yes: the login for that user; Cancel leaves the window as it was.
    {
        auto w = Window(db.get());
        BoxRecorder boxes;
        boxes.QueueAnswer(0);
        EXPECT_FALSE(w->OpenFile(path));
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(ReadSetting(QStringLiteral("User"), QString(), QStringLiteral("Tabrix_Configuration_Section")),
                  QStringLiteral("someone"));
        EXPECT_EQ(w->Connection(), db.get());
        EXPECT_TRUE(w->model.Boxes().isEmpty());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Entity/Relationship diagram - Untitled"));
    }
    TDirectDB::SetLoginPrompt({});
}

TEST_F(ErWindowTest, AddTableOnAClosedConnectionLogsInFirst)
{
    TDirectDB closed(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(closed.connected);
    closed.Disconnect(true);
    ASSERT_FALSE(closed.connected);
    auto w = Window(&closed);
    bool accept = false;
    int prompts = 0;
    const QString dsn = lite.Dsn();
    TDirectDB::SetLoginPrompt([&](QObject *, QString *dataSource, QString *, QString *, TConnOptions *) {
        ++prompts;
        *dataSource = dsn;
        return accept;
    });
    // Cancelled: the window keeps its connection and shows no picker.
    QObject guard;
    bool pickerShown = false;
    QTimer::singleShot(3000, &guard, [&] {
        if (QWidget *picker = uitest::FindVisibleWindow(QStringLiteral("frmPickTables"))) {
            pickerShown = true;
            static_cast<QDialog *>(picker)->reject();
        }
    });
    w->btnAddTable->click();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(w->Connection(), &closed);
    EXPECT_FALSE(pickerShown);

    // Logged in: the window works on its own new connection and the picker
    // lists the tables; what it adds is read on that connection.
    accept = true;
    QStringList listed;
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *picker) {
        listed = static_cast<TfrmPickTables *>(picker)->ListedNames();
        uitest::Child<QPushButton>(picker, "btnAddAll")->click();
        uitest::Child<QPushButton>(picker, "btnClose")->click();
    });
    w->btnAddTable->click();
    EXPECT_EQ(prompts, 2);
    ASSERT_NE(w->Connection(), &closed);
    ASSERT_TRUE(w->Connection() && w->Connection()->connected);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("customers"), QStringLiteral("my table"), QStringLiteral("order_lines"),
                                   QStringLiteral("orders")}));
    EXPECT_EQ(w->model.Boxes().size(), 4);
    EXPECT_EQ(w->model.Relations().size(), 2);
    TDirectDB::SetLoginPrompt({});
}

TEST(ErWindowPgTest, DropReportsEachFailureAndCountsTheRest)
{
    TABRIX_REQUIRE_POSTGRES();
    TestSettingsFile settings;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    for (const char *sql :
         {"create schema \"sales dept\"", "create schema \"s.x\"", "create table \"sales dept\".customers (id integer primary key)",
          "create table \"sales dept\".orders (id integer primary key, customer_id integer references \"sales dept\".customers (id))",
          "create table \"sales dept\".\"my table\" (\"my col\" integer primary key)",
          "create table \"s.x\".\"we\"\"ird.na me\" (id integer primary key)"})
        ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), pg.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TfrmERDiagram w(nullptr, nullptr, &db);
    w.tmrMain->stop();
    w.resize(900, 700);
    w.show();
    AddByMessage(w, QStringLiteral("sales dept"), QStringLiteral("customers"));
    AddByMessage(w, QStringLiteral("sales dept"), QStringLiteral("my table"));
    AddByMessage(w, QStringLiteral("s.x"), QStringLiteral("we\"ird.na me"));
    ASSERT_EQ(w.model.Boxes().size(), 3);
    {
        BoxRecorder boxes;
        w.model.MouseDown(w.model.Boxes()[0]->GetCenter(), false);  // customers alone
        w.model.MouseUp(w.model.Boxes()[0]->GetCenter());
        w.model.MouseDown(w.model.Boxes()[1]->GetCenter(), true);   // and "my table"
        w.model.MouseUp(w.model.Boxes()[1]->GetCenter());
        ASSERT_EQ(w.model.Selection().size(), 2);
        boxes.QueueAnswer(0);
        w.DROPTableFromDatabase1->trigger();
        const QList<BoxRequest> asked = boxes.Requests();
        ASSERT_GE(asked.size(), 3);
        EXPECT_TRUE(asked.first().text.startsWith(QStringLiteral("WARNING: This will permanently delete")));
        EXPECT_EQ(asked.last().text, QStringLiteral("1 table(s) successfully deleted"));
        EXPECT_EQ(asked[1].kind, BoxKind::Error);
    }
    ASSERT_EQ(w.model.Boxes().size(), 2);
    EXPECT_EQ(w.model.Boxes()[0]->GetTable()->GetName(), QStringLiteral("customers"));
    EXPECT_TRUE(w.model.Selection().isEmpty());

    // The odd name dropped alone, quoted part by part.
    {
        BoxRecorder boxes;
        w.model.MouseDown(w.model.Boxes()[1]->GetCenter(), false);
        w.model.MouseUp(w.model.Boxes()[1]->GetCenter());
        boxes.QueueAnswer(0);
        w.DROPTableFromDatabase1->trigger();
        EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("1 table(s) successfully deleted"));
    }
    EXPECT_EQ(w.model.Boxes().size(), 1);
    EXPECT_EQ(pg.Exec(QStringLiteral("select 1 from \"s.x\".\"we\"\"ird.na me\"")).isEmpty(), false);
}

}  // namespace
