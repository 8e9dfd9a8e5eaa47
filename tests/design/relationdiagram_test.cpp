// The relationship diagram: boxes on their slots around a table, relation
// lines and their routing, zoom steps, selection, dragging, rubber band and
// the local-relation commands, on PostgreSQL tables.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/catalogrecords.h"
#include "design/relationdiagram.h"
#include "design/relationline.h"

#include <QFile>

namespace {

// Text of 10 units per character and 100 units high.
QSize Measure(const QString &text, bool)
{
    // The flag is ignored, so a text has one size whatever is passed. "customer  (PK/FK)" is 17
    // characters and so measures 170 by 100, which makes the box sizes below exact numbers.
    return QSize(static_cast<int>(text.size()) * 10, 100);
}

const int kW = 8000;
const int kH = 6000;

// Each test creates its tables through m_pg, then calls Open() to connect and list them, then
// Loaded() for the table to put in the centre. Orders() does the first two steps for the common
// schema.
class DiagramTest : public ::testing::Test
{
protected:
    // A fatal failure in here keeps GoogleTest from running the test body, so the bodies can use
    // m_pg without checking it.
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        m_pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
    }
    // Reads the table list once, so tables created afterwards are unknown until it is called
    // again. Another call replaces both the connection and the collection; fetch table pointers
    // after the last call.
    void Open()
    {
        m_db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), m_pg->Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
        m_tables = std::make_unique<TDBTableCollection>();
        ASSERT_TRUE(m_db->getListOfTables3(4, QString(), m_tables.get(), QStringLiteral("public"), QString()));
    }
    // Gives null for a name that is not in the list, which callers check before laying out. Only
    // the schema public is listed by Open(), hence the fixed prefix.
    TDBTable *Loaded(const QString &name)
    {
        TDBTable *t = m_tables->FindByQualifiedName(QStringLiteral("public.") + name);
        if (t)
            t->LoadDetails(nullptr, false);
        return t;
    }
    // Builds a schema with three foreign keys: orders points to customers and shops, and lines
    // points to orders. With orders in the centre that makes two parents and one child.
    void Orders()
    {
        // Referenced tables come first, because PostgreSQL refuses a foreign key to a table that
        // does not exist yet.
        for (const char *sql : {"create table customers (id integer primary key)", "create table shops (id integer primary key)",
                                "create table orders (id integer primary key, customer integer references customers (id), "
                                "shop integer references shops (id), note varchar(10))",
                                "create table lines (id integer primary key, ord integer references orders (id))"})
            ASSERT_EQ(m_pg->Exec(QLatin1String(sql)), QString()) << sql;
        Open();
    }

    TestSettingsFile m_settings;
    // Members are destroyed in reverse order: the collection goes first, then the connection, and
    // only then the database they were using.
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<TDirectDB> m_db;
    std::unique_ptr<TDBTableCollection> m_tables;
};

}  // namespace

TEST(DiagramMath, ZoomStepsAndSlots)
{
    TRelationDiagram d;
    for (int i = 0; i < 3; ++i)
        d.ZoomIn();
    // Zooming in from 1 adds an eighth per step: 1 + 3 * 0.125 = 1.375. The status text shows the
    // number of steps, not this factor.
    EXPECT_FLOAT_EQ(d.zoom, 1.375f);
    EXPECT_EQ(d.ZoomStatus(), QStringLiteral("Zoom factor 3"));
    TRelationDiagram out;
    // Below 1 each step out multiplies by 0.875 instead of subtracting: 0.875 * 0.875 = 0.765625,
    // and once more gives 0.669921875.
    const float expected[] = {0.875f, 0.765625f, 0.669921875f};
    for (float e : expected) {
        out.ZoomOut();
        EXPECT_FLOAT_EQ(out.zoom, e);
    }
    EXPECT_EQ(out.ZoomStatus(), QStringLiteral("Zoom factor -3"));
    EXPECT_FLOAT_EQ(ZoomedIn(ZoomedOut(1.0f)), 1.0f);

    // Slot 0 is the middle of the area. The others are fixed fractions of it: slot 2 lies at an
    // eighth of the width and a third of the height, 800 / 8 = 100 and 600 / 3 = 200.
    EXPECT_EQ(TRelationDiagram::ParentSlot(0, 800, 600), QPoint(400, 300));
    EXPECT_EQ(TRelationDiagram::ParentSlot(1, 800, 600), QPoint(400, 100));
    EXPECT_EQ(TRelationDiagram::ParentSlot(2, 800, 600), QPoint(100, 200));
    EXPECT_EQ(TRelationDiagram::ParentSlot(9, 800, 600), QPoint(700, 300));
    EXPECT_EQ(TRelationDiagram::ChildSlot(1, 800, 600), QPoint(400, 500));
    // Sizes that do not divide evenly pin the rounding: 803 * 7 / 8 is 702 after truncation,
    // whereas 803 / 8 * 7 in integers would give 700.
    EXPECT_EQ(TRelationDiagram::ChildSlot(3, 803, 601), QPoint(702, 400));
    EXPECT_TRUE(PointStrictlyInRect(0, 0, 10, 10, 5, 5));
    // Points on the border count as outside: here x equals the right edge, and in the next check y
    // equals the top edge.
    EXPECT_FALSE(PointStrictlyInRect(0, 0, 10, 10, 10, 5));
    EXPECT_FALSE(PointStrictlyInRect(0, 0, 10, 10, 5, 0));
}

TEST(DiagramMath, ConnectionSlotsSpreadFromTheMiddle)
{
    TTableRect box(nullptr, 0, 0);
    box.SetBounds(0, 0, 800, 400);
    QList<int> xs;
    for (int i = 0; i < 8; ++i) {
        // Distinct relation addresses are all the slots look at.
        auto *fake = reinterpret_cast<TRelationLineCollection *>(0x1000 + i * 16);
        // The other end lies far above the box, so the points are handed out along its top side.
        xs << box.AssignConnectionPoint(fake, QPoint(400, -1000)).x();
    }
    // The 800 wide side offers seven points 100 apart, taken alternately left and right of the
    // middle. The eighth relation finds them all in use and gets the middle again.
    EXPECT_EQ(xs, (QList<int>{400, 300, 500, 200, 600, 100, 700, 400}));
    // Assigning again releases the relation's old slot first.
    auto *again = reinterpret_cast<TRelationLineCollection *>(0x1000);
    EXPECT_EQ(box.AssignConnectionPoint(again, QPoint(400, -1000)).x(), 400);
    TTableRect::Side side;
    EXPECT_EQ(box.NearestSideMidpoint(QPoint(-500, 200), &side), QPoint(0, 200));
    EXPECT_EQ(side, TTableRect::Left);
}

TEST_F(DiagramTest, OrdersHasTwoParentsAndOneChild)
{
    Orders();
    TDBTable *orders = Loaded(QStringLiteral("orders"));
    ASSERT_NE(orders, nullptr);
    TRelationDiagram d;
    d.Layout(m_db.get(), orders, m_tables.get(), nullptr, kW, kH, Measure);
    ASSERT_EQ(d.Boxes().size(), 4);
    EXPECT_EQ(d.Relations().size(), 3);
    EXPECT_EQ(d.TotalText(), QStringLiteral("Total relations: 3"));
    // Box 0 is the table passed to Layout; the related tables follow it in the list.
    EXPECT_EQ(d.Boxes()[0]->GetCenter(), TRelationDiagram::ParentSlot(0, kW, kH));
    // Keys only: id (PK), customer and shop (FK); note is not listed.
    const QList<TBoxLine> lines = d.Boxes()[0]->Lines(d.options);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].text, QStringLiteral("id  (PK)"));
    EXPECT_TRUE(lines[0].key);
    EXPECT_EQ(lines[1].text, QStringLiteral("customer  (FK)"));
    EXPECT_FALSE(lines[1].key);
    // Box size: widest line measured with the longest mark, plus the margins.
    EXPECT_EQ(d.Boxes()[0]->right - d.Boxes()[0]->left, QStringLiteral("customer  (PK/FK)").size() * 10 + 50);
    // Each of the three lines takes 125, its 100 of text and 25 more, and the box adds 25 once:
    // 400 in all.
    EXPECT_EQ(d.Boxes()[0]->bottom - d.Boxes()[0]->top, 25 + 3 * 125);
    for (TRelationLineCollection *r : d.Relations()) {
        EXPECT_FALSE(r->IsLocal());
        // Route() returns the number of segments, so a relation is drawn either as one straight
        // line or as three pieces.
        const int n = r->Route();
        EXPECT_TRUE(n == 1 || n == 3);
    }
    // Parents above the centre, the child below.
    QStringList above, below;
    for (TTableRect *box : d.Boxes().mid(1))
        (box->GetCenter().y() < d.Boxes()[0]->GetCenter().y() ? above : below) << box->Title();
    // Sorted so that the check does not depend on which parent got which slot.
    above.sort();
    EXPECT_EQ(above, (QStringList{QStringLiteral("customers"), QStringLiteral("shops")}));
    EXPECT_EQ(below, QStringList{QStringLiteral("lines")});

    // Double click: the centre changes nothing, a parent re-centres.
    EXPECT_EQ(d.RecentreTarget(d.Boxes()[0]->GetCenter()), nullptr);
    TDBTable *target = d.RecentreTarget(d.Boxes()[1]->GetCenter());
    ASSERT_NE(target, nullptr);
    // RecentreTarget only names the table; the caller has to run Layout itself. Both customers and
    // shops are referenced by orders alone, so one relation remains whichever was hit.
    d.Layout(m_db.get(), target, m_tables.get(), nullptr, kW, kH, Measure);
    EXPECT_EQ(d.Boxes()[0]->GetTable(), target);
    EXPECT_EQ(d.Relations().size(), 1);
}

TEST_F(DiagramTest, TwelveParentsShareTheLastSlot)
{
    QString columns;
    for (int i = 1; i <= 12; ++i) {
        // The number is padded to two digits, giving p01 to p12, so sorting by name and by number
        // agree.
        ASSERT_EQ(m_pg->Exec(QStringLiteral("create table p%1 (id integer primary key)").arg(i, 2, 10, QLatin1Char('0'))), QString());
        columns += QStringLiteral(", r%1 integer references p%1 (id)").arg(i, 2, 10, QLatin1Char('0'));
    }
    ASSERT_EQ(m_pg->Exec(QStringLiteral("create table hub (id integer primary key") + columns + QStringLiteral(")")), QString());
    Open();
    TDBTable *hub = Loaded(QStringLiteral("hub"));
    ASSERT_NE(hub, nullptr);
    DebugLogCapture log;
    TRelationDiagram d;
    d.Layout(m_db.get(), hub, m_tables.get(), nullptr, kW, kH, Measure);
    ASSERT_EQ(d.Boxes().size(), 13);
    EXPECT_EQ(d.Relations().size(), 12);
    // Parents 1 to 9 get a slot of their own; 10, 11 and 12 are stacked on slot 9, yet each keeps
    // its box and its relation.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(d.Boxes()[i]->GetCenter(), TRelationDiagram::ParentSlot(qMin(i, 9), kW, kH)) << i;
    // The logged total stops at the nine slots, although twelve parents were placed.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Total parents for public.hub = 9, total children = 0")));
}

TEST_F(DiagramTest, SelectionDragsAndRubberBands)
{
    Orders();
    TDBTable *orders = Loaded(QStringLiteral("orders"));
    TRelationDiagram d;
    d.Layout(m_db.get(), orders, m_tables.get(), nullptr, kW, kH, Measure);
    ASSERT_EQ(d.Boxes().size(), 4);
    TTableRect *a = d.Boxes()[1];
    TTableRect *b = d.Boxes()[2];
    // Corners are noted before the drag, since the boxes themselves are moved by it.
    const QPoint a0(a->left, a->top), b0(b->left, b->top);
    d.MouseDown(a->GetCenter(), false);
    d.MouseUp(a->GetCenter());
    // With true the press adds to the selection instead of replacing it, and the same press starts
    // the drag.
    d.MouseDown(b->GetCenter(), true);
    ASSERT_EQ(d.Selection().size(), 2);
    d.MouseMove(b->GetCenter() + QPoint(300, -200));
    // The centre is read after the move, so the button is released where the pointer already is
    // and the boxes shift no further.
    d.MouseUp(b->GetCenter());
    EXPECT_EQ(QPoint(a->left, a->top), a0 + QPoint(300, -200));
    EXPECT_EQ(QPoint(b->left, b->top), b0 + QPoint(300, -200));

    // A click on empty ground empties the selection and starts a band; the
    // band selects the same boxes drawn either way.
    const QPoint empty(1, 1);
    QList<QList<const TTableRect *>> picked;
    for (bool reversed : {false, true}) {
        // The second pass starts with the four boxes of the first still selected, so the press
        // also has to clear a full selection.
        d.MouseDown(reversed ? QPoint(kW - 1, kH - 1) : empty, false);
        EXPECT_TRUE(d.Selection().isEmpty());
        EXPECT_TRUE(d.RubberBandActive());
        const QPoint end = reversed ? empty : QPoint(kW - 1, kH - 1);
        d.MouseMove(end);
        d.MouseUp(end);
        QList<const TTableRect *> boxes;
        for (const TSelectedTable &s : d.Selection())
            boxes << s.box;
        picked << boxes;
    }
    EXPECT_EQ(picked[0].size(), 4);
    // List comparison includes the order, so both directions must pick the boxes in the same
    // sequence.
    EXPECT_EQ(picked[0], picked[1]);

    // A rebuild drops the selection with the old boxes: dragging after it
    // touches nothing freed.
    d.Layout(m_db.get(), orders, m_tables.get(), nullptr, kW, kH, Measure);
    EXPECT_TRUE(d.Selection().isEmpty());
    EXPECT_EQ(d.SelectedRelation(), nullptr);
    // This move comes without a new press, so a drag left over from the old boxes would show up
    // here.
    d.MouseMove(QPoint(50, 50));
    d.MouseUp(QPoint(50, 50));
}

TEST_F(DiagramTest, LocalRelationsAreSavedRedAndDeletedAfterYes)
{
    Orders();
    // ord_id has no foreign key, so the database reports no relation for it and the fourth one can
    // only be the local one.
    ASSERT_EQ(m_pg->Exec(QStringLiteral("create table notes (id integer primary key, ord_id integer)")), QString());
    // Orders() listed the tables before notes existed; the list has to be read again for Loaded()
    // to find it.
    Open();
    TDBTable *orders = Loaded(QStringLiteral("orders"));
    TDBTable *notes = Loaded(QStringLiteral("notes"));
    ASSERT_TRUE(orders && notes);
    // Records the message boxes and answers them from a queue, which lets the delete command run
    // without a user.
    BoxRecorder boxes;
    TRelationDiagram d;
    d.Layout(m_db.get(), orders, m_tables.get(), nullptr, kW, kH, Measure);
    const QString source = m_db->GetDataSourceDisplayName(0);
    // The parent table and column come first, then the child's; the check on GetChildRect() below
    // relies on this order.
    TNewRelationDataHolder answer{orders, QStringLiteral("id"), notes, QStringLiteral("ord_id"), true};
    ASSERT_TRUE(d.AddLocalRelation(m_tables.get(), answer, source, m_db.get(), nullptr, kW, kH, Measure));
    EXPECT_EQ(d.Relations().size(), 4);
    const QString file = TDBTableCollection::LocalRelationshipPath(source);
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(file.endsWith(QStringLiteral(".lre")));
    TRelationLineCollection *local = nullptr;
    for (TRelationLineCollection *r : d.Relations()) {
        if (r->IsLocal())
            local = r;
    }
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetChildRect()->GetTable(), notes);

    // Select the remote relation to the child "lines" by clicking its line
    // near the child's end, away from every other line.
    TRelationLineCollection *remote = nullptr;
    for (TRelationLineCollection *r : d.Relations()) {
        if (!r->IsLocal() && r->GetChildRect()->Title() == QLatin1String("lines"))
            remote = r;
    }
    ASSERT_NE(remote, nullptr);
    const int n = remote->Route();
    const TRelationLine &seg = remote->Segment(n - 1);
    // A quarter of the way back from the child's end: from an end at y 400 and a start at y 800,
    // the click lands at y 500.
    const QPoint onRemote = seg.EndPoint + (seg.StartPoint - seg.EndPoint) / 4;
    d.MouseDown(onRemote, false);
    d.MouseUp(onRemote);
    ASSERT_EQ(d.SelectedRelation(), remote);
    // A relation that comes from a foreign key is refused with a message, and false tells the
    // caller that nothing changed.
    EXPECT_FALSE(d.DeleteSelectedRelation(m_tables.get(), source, m_db.get(), nullptr, kW, kH, Measure));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("This is a remote relationship")));
    EXPECT_EQ(d.Relations().size(), 4);

    // The local one: No keeps it, Yes deletes it from the model and the file.
    local->Route();
    const QPoint onLocal((local->Segment(0).StartPoint + local->Segment(0).EndPoint) / 2);
    d.MouseDown(onLocal, false);
    d.MouseUp(onLocal);
    ASSERT_EQ(d.SelectedRelation(), local);
    // Answers are button positions: 1 is No and 0 is Yes. Each has to be queued before the call
    // that asks.
    boxes.QueueAnswer(1);
    EXPECT_FALSE(d.DeleteSelectedRelation(m_tables.get(), source, m_db.get(), nullptr, kW, kH, Measure));
    EXPECT_EQ(d.Relations().size(), 4);
    boxes.QueueAnswer(0);
    EXPECT_TRUE(d.DeleteSelectedRelation(m_tables.get(), source, m_db.get(), nullptr, kW, kH, Measure));
    EXPECT_EQ(d.Relations().size(), 3);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("This will delete the selected relationship")));
}
