// The E/R diagram model on real databases: adding tables as boxes with
// their relations and orphans, hand-drawn relations, removing boxes, and
// the ".qer" file written, read back and refused when damaged.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "debuglogcapture.h"
#include "filesizelimit.h"
#include "catalog/dbtable.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "design/erdiagram.h"
#include "design/relationline.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

// Runs TERDiagram over a live TDirectDB, once on SQLite and once on PostgreSQL. SetUp creates
// tables tied by foreign keys and opens m_db on them; a test then makes its own diagram on that
// connection, adds boxes by table name and drives it through mouse presses, hover points, drawing,
// Save and Open. Positions are in diagram units, and kVisible is the area handed to AddTable. The
// last test needs neither fixture nor database and compares the bytes of an empty diagram.
const QRect kVisible(0, 0, 7000, 4500);

// The size is in diagram units because the painter is scaled: 140 * 0.096 comes to about 13 pixels
// on the image.
QFont TestFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(140);
    return f;
}

// The picture is thrown away, so the image is not cleared first; what counts is the state DrawAll
// leaves in the diagram. The hand relation test sets d.hover and draws before it clicks a column.
void Draw(TERDiagram &d)
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter p(&image);
    // At this scale 800 x 600 pixels cover about 8333 x 6250 units, so the 7000 x 4500 of kVisible
    // fits.
    p.scale(0.096, 0.096);
    d.DrawAll(p, TestFont());
}

// The name becomes the suffix of the generated tests, so it may hold only letters, digits and
// underscores.
struct Backend {
    const char *name;
    bool postgres;
};

// A test fills either m_pg or m_lite, and m_db connects to that one. m_owner is the schema Add
// passes on: "sales dept" on PostgreSQL, empty on SQLite.
class ErDiagramTest : public ::testing::TestWithParam<Backend>
{
protected:
    // A failed ASSERT here ends SetUp, and googletest then leaves out the test body, so the tests
    // use m_db without checking it.
    void SetUp() override
    {
        if (GetParam().postgres) {
            TABRIX_REQUIRE_POSTGRES();
            m_pg = std::make_unique<FreshPostgresDb>();
            ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
            m_owner = QStringLiteral("sales dept");
            // Parents come before the tables that reference them, because PostgreSQL refuses a
            // foreign key to a table that does not exist yet. Exec returns an empty string on
            // success. The doubled quote in the last name stands for one quote.
            for (const char *sql :
                 {"create schema \"sales dept\"", "create schema \"s.x\"",
                  "create table \"sales dept\".customers (id integer primary key)",
                  "create table \"sales dept\".orders (id integer primary key, customer_id integer references \"sales dept\".customers (id))",
                  "create table \"sales dept\".order_lines (order_id integer references \"sales dept\".orders (id), line_no integer, "
                  "primary key (order_id, line_no))",
                  "create table \"sales dept\".\"my table\" (\"my col\" integer primary key)",
                  "create table \"s.x\".\"we\"\"ird.na me\" (id integer primary key, cust integer references \"sales dept\".customers (id))"})
                ASSERT_EQ(m_pg->Exec(QLatin1String(sql)), QString()) << sql;
            m_db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), m_pg->Dsn(), true, false);
        } else {
            m_lite = std::make_unique<FreshSqliteDb>();
            for (const char *sql :
                 {"create table customers (id integer primary key)",
                  "create table orders (id integer primary key, customer_id integer references customers (id))",
                  "create table order_lines (order_id integer references orders (id), line_no integer, primary key (order_id, line_no))",
                  "create table \"my table\" (\"my col\" integer primary key)"})
                ASSERT_EQ(m_lite->Exec(QLatin1String(sql)), QString()) << sql;
            m_db = std::make_unique<TDirectDB>(nullptr, QString(), QString(), m_lite->Dsn(), true, false);
        }
        ASSERT_TRUE(m_db->connected);
    }
    TTableRect *Add(TERDiagram &d, const char *name) { return d.AddTable(m_owner, QLatin1String(name), kVisible); }
    // order_lines, orders, customers added in that order.
    void AddThree(TERDiagram &d)
    {
        // Each child goes in before its parent, so the relations come about through the orphan
        // list. ASSERT returns from this helper only: after a failure the calling test still goes
        // on.
        ASSERT_TRUE(Add(d, "order_lines"));
        ASSERT_TRUE(Add(d, "orders"));
        ASSERT_TRUE(Add(d, "customers"));
        ASSERT_EQ(d.Relations().size(), 2);
    }
    QString TempFile(const char *name) { return testenv::NewFolder(QStringLiteral("qer")) + QLatin1Char('/') + QLatin1String(name); }

    // Members are destroyed in reverse order, so m_db goes before the database object it is
    // connected to. Keep it below m_pg and m_lite.
    TestSettingsFile m_settings;
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<FreshSqliteDb> m_lite;
    std::unique_ptr<TDirectDB> m_db;
    QString m_owner;
};

// An orphan is a foreign key whose parent table has no box yet. order_lines leaves one, adding
// orders turns it into the first relation, and adding customers makes the second and brings the
// orphan count to 0.
TEST_P(ErDiagramTest, AddedTablesTakeFreePlacesAndLinkThroughOrphans)
{
    TERDiagram d(m_db.get(), nullptr);
    TTableRect *lines = Add(d, "order_lines");
    ASSERT_TRUE(lines);
    EXPECT_EQ(QPoint(lines->left, lines->top), QPoint(225, 225));
    EXPECT_FALSE(lines->GetTable()->holder->fields->isEmpty());
    // The child before its parent: it waits for orders.
    EXPECT_EQ(d.Orphans().GetCount(), 1);
    EXPECT_TRUE(d.Relations().isEmpty());

    TTableRect *orders = Add(d, "orders");
    ASSERT_TRUE(orders);
    EXPECT_EQ(orders->top, 225);
    EXPECT_GT(orders->left, lines->right);
    ASSERT_EQ(d.Relations().size(), 1);
    EXPECT_EQ(d.Relations()[0]->GetParentRect(), orders);
    EXPECT_EQ(d.Relations()[0]->GetChildRect(), lines);
    EXPECT_FALSE(d.Relations()[0]->IsLocal());

    TTableRect *customers = Add(d, "customers");
    ASSERT_TRUE(customers);
    ASSERT_EQ(d.Relations().size(), 2);
    EXPECT_EQ(d.Relations()[1]->GetParentRect(), customers);
    EXPECT_EQ(d.Orphans().GetCount(), 0);

    // A repeated add adds nothing.
    EXPECT_EQ(Add(d, "orders"), nullptr);
    EXPECT_EQ(d.Boxes().size(), 3);
    EXPECT_EQ(d.Relations().size(), 2);

    // The state dump of the selection.
    EXPECT_EQ(d.DumpState(), QStringLiteral("--------------   E/R DIAGRAM STATE DUMP STARTED ---------------\r\n"));
    // With nothing selected the dump held only its heading. A press and release on the middle of a
    // box selects it, and the dump then describes that table.
    d.MouseDown(orders->GetCenter(), false);
    d.MouseUp(orders->GetCenter());
    const QString dump = d.DumpState();
    EXPECT_TRUE(dump.contains(QStringLiteral("Table name: ") + orders->GetTable()->GetQualifiedName() + QStringLiteral("\r\n")));
    // orders counts on both sides: as child of customers and as parent of order_lines.
    EXPECT_TRUE(dump.contains(QStringLiteral("There are 2 relationships in this table")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\tcustomer_id references customers(id) exists in model and database ")))
        << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("There are 0 tables in orphan list")));

    if (GetParam().postgres) {
        // Owner and name compared apart: a dot inside either is no separator.
        TTableRect *weird = d.AddTable(QStringLiteral("s.x"), QStringLiteral("we\"ird.na me"), kVisible);
        ASSERT_TRUE(weird);
        EXPECT_EQ(weird->GetTable()->GetOwner(), QStringLiteral("s.x"));
        EXPECT_EQ(d.FindTable(QStringLiteral("s.x"), QStringLiteral("we\"ird.na me")), weird);
        // The foreign key leads into another schema, but the box of its parent is already there,
        // so the relation is made at once and 2 becomes 3.
        EXPECT_EQ(d.Relations().size(), 3);
        EXPECT_EQ(d.Relations().last()->GetParentRect(), customers);
    }
}

// A hand relation takes two AddRelationStep calls while the mode is on: the first fixes the
// master, the second names the detail and makes the relation. Making it also ends the mode, so
// handRelation switches the mode on again each time.
TEST_P(ErDiagramTest, HandRelationsAreRedLocalAndLeaveNothingWhenRefused)
{
    TERDiagram d(m_db.get(), nullptr);
    TTableRect *customers = Add(d, "customers");
    TTableRect *mine = Add(d, "my table");
    ASSERT_TRUE(customers && mine);
    Draw(d);
    QString info;

    // A click on a box before the pointer was over a column makes nothing.
    d.SetAddRelationMode(true);
    const QString ask = d.AddRelationStep(customers->GetCenter(), &info);
    EXPECT_TRUE(ask.contains(QStringLiteral("Point at a column")));
    EXPECT_EQ(d.Master(), nullptr);

    // Beside every box: the information box, the mode stays.
    d.AddRelationStep(QPoint(-5000, -5000), &info);
    EXPECT_EQ(info, QStringLiteral("Please select the master table for a master detail relationship"));
    EXPECT_TRUE(d.AddRelationMode());

    // Aims 30 units in from the left edge and half a line below an offset of 25 from the top; a
    // lineHeight of 100 would give top + 75. The draw with hover set has to come before the click,
    // and the same point is returned so that both agree.
    auto pointAtFirstColumn = [&](TTableRect *box) {
        d.hover = QPoint(box->left + 30, box->top + 25 + box->lineHeight / 2);
        Draw(d);
        return d.hover;
    };
    // Counted before the first hand relation, while fkBefore is counted after it. The master's key
    // list must therefore come through both attempts unchanged, the detail's only through the
    // refused one.
    const int pkBefore = static_cast<int>(customers->GetTable()->holder->pkFields->size());
    auto handRelation = [&] {
        d.SetAddRelationMode(true);
        d.AddRelationStep(pointAtFirstColumn(customers), &info);
        EXPECT_EQ(d.Master(), customers);
        d.AddRelationStep(pointAtFirstColumn(mine), &info);
    };
    handRelation();
    ASSERT_EQ(d.Relations().size(), 1);
    EXPECT_TRUE(d.Relations()[0]->IsLocal());
    EXPECT_FALSE(d.AddRelationMode());

    // The same relation again: refused, no new entries.
    const qsizetype fkBefore = mine->GetTable()->holder->fkFields->size();
    handRelation();
    EXPECT_EQ(d.Relations().size(), 1);
    EXPECT_EQ(mine->GetTable()->holder->fkFields->size(), fkBefore);
    EXPECT_EQ(customers->GetTable()->holder->pkFields->size(), pkBefore);

    // The hand relation is drawn red.
    d.SetAddRelationMode(false);
    QImage image(800, 600, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and a stray red one would satisfy the search below.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.scale(0.096, 0.096);
        d.DrawAll(p, TestFont());
    }
    bool red = false;
    // One pixel of exactly (255, 0, 0) is enough and ends both loops; a blended shade does not
    // count.
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_TRUE(red);
}

TEST_P(ErDiagramTest, ShiftClickDragBandAndLinePress)
{
    TERDiagram d(m_db.get(), nullptr);
    AddThree(d);
    Draw(d);
    TTableRect *a = d.Boxes()[0];
    TTableRect *b = d.Boxes()[1];
    // Copied as values because the boxes move below. The two-point constructor keeps right and
    // bottom as given, so comparing the rectangles compares all four edges.
    const QRect aBefore(QPoint(a->left, a->top), QPoint(a->right, a->bottom));
    const QRect bBefore(QPoint(b->left, b->top), QPoint(b->right, b->bottom));

    // Shift-click adds; a plain press on a selected box keeps both; a drag
    // moves both by the same distance, also a second time.
    d.MouseDown(a->GetCenter(), false);
    d.MouseUp(a->GetCenter());
    d.MouseDown(b->GetCenter(), true);
    d.MouseUp(b->GetCenter());
    ASSERT_EQ(d.Selection().size(), 2);
    for (int drag = 1; drag <= 2; ++drag) {
        // Read anew in each pass, since the box has moved. The expected place is worked out from
        // the original one, so the second pass expects (200, 600) in total.
        const QPoint from = a->GetCenter();
        d.MouseDown(from, false);
        d.MouseMove(from + QPoint(100, 300));
        // The release repeats the last move point and must not add the distance again.
        d.MouseUp(from + QPoint(100, 300));
        EXPECT_EQ(d.Selection().size(), 2);
        EXPECT_EQ(QRect(QPoint(a->left, a->top), QPoint(a->right, a->bottom)), aBefore.translated(100 * drag, 300 * drag));
        EXPECT_EQ(QRect(QPoint(b->left, b->top), QPoint(b->right, b->bottom)), bBefore.translated(100 * drag, 300 * drag));
    }

    // A press on empty space empties the selection and starts a band: one
    // that cuts a box leaves it out, one that encloses it takes it.
    auto band = [&](const QPoint &from, const QPoint &to) {
        d.MouseDown(from, false);
        EXPECT_TRUE(d.BandActive());
        d.MouseMove(to);
        d.MouseUp(to);
        EXPECT_FALSE(d.BandActive());
    };
    TTableRect *c = d.Boxes()[2];
    // Ends 10 units short of the right edge, so the box is only cut. The empty selection also
    // shows that the press dropped the two boxes left selected by the drags.
    band(QPoint(c->left - 10, c->top - 10), QPoint(c->right - 10, c->bottom + 10));
    EXPECT_TRUE(d.Selection().isEmpty());
    band(QPoint(c->left - 10, c->top - 10), QPoint(c->right + 10, c->bottom + 10));
    ASSERT_EQ(d.Selection().size(), 1);
    EXPECT_EQ(d.Selection()[0].box, c);

    // A press on a line selects the relation and no box.
    Draw(d);
    const TRelationLineCollection *r = d.Relations()[0];
    const TRelationLine &seg = r->Segment(0);
    const QPoint onLine = (seg.StartPoint + seg.EndPoint) / 2;
    // If the middle of the segment lay on a box, the press would go to that box and the line would
    // not be tested.
    ASSERT_EQ(d.TableAt(onLine), nullptr);
    d.MouseDown(onLine, false);
    d.MouseUp(onLine);
    EXPECT_EQ(d.SelectedRelation(), r);
    EXPECT_TRUE(d.Selection().isEmpty());
}

// orders is parent to one box and child of another, so removing it takes both relations. Only the
// key from order_lines is left waiting; the one to customers leaves with orders itself.
TEST_P(ErDiagramTest, RemovedParentComesBackWithItsDatabaseRelationOnly)
{
    TERDiagram d(m_db.get(), nullptr);
    AddThree(d);
    TTableRect *orders = d.FindTable(m_owner, QStringLiteral("orders"));
    // Do not use orders after this call: its box has left the diagram.
    d.DeleteATable(orders);
    EXPECT_EQ(d.Boxes().size(), 2);
    EXPECT_TRUE(d.Relations().isEmpty());
    EXPECT_EQ(d.Orphans().GetCount(), 1);  // order_lines waits for orders
    ASSERT_TRUE(Add(d, "orders"));
    EXPECT_EQ(d.Relations().size(), 2);
    for (const TRelationLineCollection *r : d.Relations())
        EXPECT_FALSE(r->IsLocal());
}

TEST_P(ErDiagramTest, FileRoundTripKeepsTheDiagramAndDamageChangesNothing)
{
    TERDiagram d(m_db.get(), nullptr);
    AddThree(d);
    // Unlike the default 0xE0E0C0, so a background lost on the way shows. The single Zoom(true)
    // below likewise has to come back as step 1 and factor 1.125.
    d.background = 0x123456;
    d.showDataTypes = true;
    d.Zoom(true);
    Draw(d);
    const QString path = TempFile("three.qer");
    qint64 written = 0;
    QString error;
    ASSERT_TRUE(d.Save(path, &written, &error)) << error.toStdString();
    EXPECT_EQ(written, QFileInfo(path).size());

    int checks = 0;
    // Open hands over the data source stored in the file and goes on only if the answer is true.
    // The counter shows that it asks once.
    auto sameConnection = [&](const QString &dsn, const QString &) {
        ++checks;
        EXPECT_EQ(dsn, m_db->DataSource());
        return true;
    };
    TERDiagram back(m_db.get(), nullptr);
    qint64 read = 0;
    QStringList skipped;
    ASSERT_TRUE(back.Open(path, sameConnection, &read, &error, &skipped)) << error.toStdString();
    EXPECT_EQ(read, written);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(skipped.isEmpty());
    ASSERT_EQ(back.Boxes().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Boxes()[i]->GetTable()->GetQualifiedName(), d.Boxes()[i]->GetTable()->GetQualifiedName());
        EXPECT_EQ(QRect(QPoint(back.Boxes()[i]->left, back.Boxes()[i]->top), QPoint(back.Boxes()[i]->right, back.Boxes()[i]->bottom)),
                  QRect(QPoint(d.Boxes()[i]->left, d.Boxes()[i]->top), QPoint(d.Boxes()[i]->right, d.Boxes()[i]->bottom)));
    }
    EXPECT_EQ(back.Relations().size(), 2);
    EXPECT_EQ(back.background, 0x123456u);
    EXPECT_TRUE(back.showDataTypes);
    EXPECT_EQ(back.zoomStep, 1);
    EXPECT_FLOAT_EQ(back.zoom, 1.125f);

    // A cancelled connection check, a wrong first table tag and a cut file
    // leave the diagram as it was.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // The tag is a 32-bit integer stored low byte first, hence c8 00 00 00. It cannot be at 0,
    // where the version stands. Changing c8 to c7 below is enough to make 199.
    const int tableTag = bytes.indexOf(QByteArray::fromHex("c8000000"));  // 200
    ASSERT_GT(tableTag, 0);
    QByteArray tag199 = bytes;
    tag199[tableTag] = char(199);
    // The file begins with its version as an 8-byte double. b.data() detaches the copy, so bytes
    // stays intact for the other cases.
    auto withVersion = [&bytes](double v) {
        QByteArray b = bytes;
        memcpy(b.data(), &v, 8);
        return b;
    };
    struct Case {
        const char *name;
        QByteArray content;
        bool cancel;
        const char *log;
        // "tag 199" and "cut" rely on this default. Messages are compared by their beginning, and
        // not at all for the cancelled case.
        const char *message = "ERROR: File is not in the expected format";
    } cases[] = {
        {"cancelled", bytes, true, nullptr},
        {"version 3.8", withVersion(3.8), false, nullptr,
         "The file version of this .QER file is incompatible with this version of Tabrix."},
        {"version 3.6", withVersion(3.6), false, nullptr, "This file is either corrupted or is was created with the BETA version"},
        {"tag 199", tag199, false, "ERROR: Expected field is TABLE_RECT_COORD but read 199"},
        // Bytes of another kind of file: no version a diagram file has.
        {"not a diagram", QByteArray("PK\x03\x04 this is a zip file, or anything else").repeated(4), false, nullptr,
         "The file damaged.qer is not an E/R diagram file."},
        {"huge version", withVersion(1e300), false, nullptr, "The file damaged.qer is not an E/R diagram file."},
        {"cut", bytes.left(bytes.size() - 30), false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DebugLogCapture log;
        const QString damaged = TempFile("damaged.qer");
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        TERDiagram target(m_db.get(), nullptr);
        // This table is not in the saved file, so even a partial load would show in the boxes; the
        // selection is there to be lost as well.
        ASSERT_TRUE(Add(target, "my table"));
        target.SelectAll();
        EXPECT_FALSE(target.Open(damaged, [&](const QString &, const QString &) { return !c.cancel; }, &read, &error, &skipped));
        ASSERT_EQ(target.Boxes().size(), 1);
        EXPECT_EQ(target.Boxes()[0]->GetTable()->GetName(), QStringLiteral("my table"));
        EXPECT_EQ(target.Selection().size(), 1);
        // The saved file carries 0x123456, so the default here shows that settings from the
        // refused file were not applied.
        EXPECT_EQ(target.background, 0xE0E0C0u);
        if (c.log) {
            EXPECT_TRUE(log.Text().contains(QLatin1String(c.log))) << log.Text().toStdString();
        }
        if (!c.cancel) {
            EXPECT_TRUE(error.startsWith(QLatin1String(c.message))) << error.toStdString();
        }
    }
}

TEST_P(ErDiagramTest, SaveFailureKeepsTheOldFileAndNamesPathAndReason)
{
    TERDiagram d(m_db.get(), nullptr);
    // An empty diagram takes exactly 100 bytes, as the last test shows, and would fit the limit of
    // 100 set below. The tables push the file beyond it.
    ASSERT_TRUE(Add(d, "customers"));
    ASSERT_TRUE(Add(d, "orders"));
    const QString folder = testenv::NewFolder(QStringLiteral("full"));
    struct Case {
        const char *name;
        QString path;
        bool fullDisk;
    } cases[] = {
        {"full disk", folder + QStringLiteral("/old.qer"), true},
        {"no such folder", folder + QStringLiteral("/missing/old.qer"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile old(c.path);
        if (c.fullDisk) {
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old content");
            old.close();
        }
        // No save could report -7, so finding it again shows that written is left alone on
        // failure.
        qint64 written = -7;
        QString error;
        bool saved;
        {
            // Only Save runs under the limit; the checks come after the block. The second case has
            // no limit and fails on the missing folder alone.
            FileSizeLimit limit(c.fullDisk ? 100 : RLIM_INFINITY);
            ASSERT_TRUE(limit.Active());
            saved = d.Save(c.path, &written, &error);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(written, -7);
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
        if (c.fullDisk) {
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            // The old file must be whole, so Save may not truncate or overwrite the target before
            // the new content is completely written.
            EXPECT_EQ(old.readAll(), QByteArray("old content"));
            old.close();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ErDiagramTest,
                         ::testing::Values(Backend{"Sqlite", false}, Backend{"Postgres", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ErDiagramFileTest, EmptyDiagramIsWrittenByteExact)
{
    TERDiagram d;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    const int n = d.Write(buffer);
    EXPECT_EQ(n, bytes.size());
    QByteArray expected;
    QBuffer e(&expected);
    e.open(QIODevice::WriteOnly);
    const double version = 3.7;
    e.write(reinterpret_cast<const char *>(&version), 8);
    // Numbers are copied in the machine's own byte order, a 4-byte tag first and its value after
    // it.
    auto i32 = [&](qint32 v) { e.write(reinterpret_cast<const char *>(&v), 4); };
    i32(100); i32(0xE0E0C0);
    i32(101); i32(0);
    i32(102); i32(0);
    i32(103); i32(1);
    i32(104); i32(0);
    i32(105); i32(0);
    i32(106); i32(0);
    // This tag is followed by an 8-byte double without padding, unlike the 4-byte values before
    // it.
    i32(107);
    const double one = 1.0;
    e.write(reinterpret_cast<const char *>(&one), 8);
    // The last two tags carry two integers each, which brings the total to 8 + 7 * 8 + 12 + 2 * 12
    // = 100 bytes.
    i32(108); i32(120); i32(0);
    i32(109); i32(550); i32(0);
    EXPECT_EQ(bytes.toHex(), expected.toHex());
}

}  // namespace
