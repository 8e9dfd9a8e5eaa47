// The relationship diagram panel on its own window: layout around a
// PostgreSQL table, the picture and its copy, the tool buttons, the mouse,
// and the "New Local Relationship" dialog.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "snapshot.h"
#include "uiwait.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "design/relationline.h"
#include "design/ui/frmnewrelationship.h"
#include "design/ui/relationdiagramview.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

// Each test starts from a fresh PostgreSQL database with five tables, read into m_tables through
// m_db. The tests then hand that same collection and connection to the diagram panel or to the
// dialog. m_orders points into m_tables and is the only table whose details SetUp loads itself.
// Members are destroyed in reverse order, so the table list goes before the connection, and the
// connection before the database object.
class DiagramView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        m_pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
        // The references decide the counts tested below: orders points to customers and to shops,
        // and lines points to orders, which makes three relations. notes has no foreign key and so
        // stays out of the diagram. PostgreSQL folds unquoted names to lower case, so ID and
        // Customer are stored as id and customer.
        for (const char *sql : {"create table customers (id integer primary key, name varchar(20))",
                                "create table shops (id integer primary key)",
                                "create table orders (id integer primary key, customer integer references customers (id), "
                                "shop integer references shops (id))",
                                "create table lines (id integer primary key, ord integer references orders (id))",
                                "create table notes (ID integer primary key, Customer integer)"})
            ASSERT_EQ(m_pg->Exec(QLatin1String(sql)), QString()) << sql;
        m_db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), m_pg->Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
        ASSERT_TRUE(m_db->getListOfTables3(4, QString(), &m_tables, QStringLiteral("public"), QString()));
        m_orders = m_tables.FindByQualifiedName(QStringLiteral("public.orders"));
        ASSERT_NE(m_orders, nullptr);
        // Only orders gets its details here. The dialog test relies on notes still being without
        // fields when it starts.
        m_orders->LoadDetails(nullptr, false);
    }
    QToolButton *Button(QWidget *w, const char *name) { return w->findChild<QToolButton *>(QLatin1String(name)); }

    TestSettingsFile m_settings;
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<TDirectDB> m_db;
    TDBTableCollection m_tables;
    TDBTable *m_orders = nullptr;
};

}  // namespace

TEST_F(DiagramView, DrawsZoomsCopiesAndFollowsTheMouse)
{
    TRelationDiagramView view;
    view.resize(900, 700);
    view.show();
    view.SetContext(m_db.get(), nullptr, &m_tables);
    view.LayoutFor(m_orders);
    TRelationDiagram &d = view.Diagram();
    // Four boxes are orders itself, its parents customers and shops, and its child lines. A fifth
    // would mean that the unrelated notes was drawn.
    ASSERT_EQ(d.Boxes().size(), 4);
    EXPECT_EQ(d.Relations().size(), 3);
    EXPECT_EQ(d.TotalText(), QStringLiteral("Total relations: 3"));
    EXPECT_TRUE(SaveWidgetPng(&view, testenv::NewFolder(QStringLiteral("diagram")) + QStringLiteral("/orders.png")));

    const QImage picture = view.Canvas()->Render();
    ASSERT_FALSE(picture.isNull());
    // Boxes are white on the green background.
    const QPoint centre = d.Boxes()[0]->GetCenter();
    // Boxes are kept in logical units, so a pixel position is the logical one times zoom divided
    // by units per pixel. With zoom 1 and 2 units per pixel, for example, x = 200 falls on pixel
    // 100.
    const double scale = d.zoom / view.Canvas()->UnitsPerPixel();
    // The sample lies two pixels above the lower edge of the first box, close to its middle
    // column, so it falls inside the box and not on its border.
    EXPECT_EQ(picture.pixelColor(static_cast<int>(centre.x() * scale) + 1, static_cast<int>(d.Boxes()[0]->bottom * scale) - 2),
              QColor(Qt::white));
    // The top right corner must be free of boxes for this to hold; a layout change that fills it
    // breaks the check, not the drawing.
    EXPECT_EQ(picture.pixelColor(picture.width() - 2, 2), view.Canvas()->background);

    // Emptied first, so that an image left on the clipboard by something else cannot pass for the
    // copy.
    QApplication::clipboard()->clear();
    QTest::mouseClick(Button(&view, "btnCopyRelationDiagram"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->image().size(), view.Canvas()->size());

    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(Button(&view, "btnZoomIn"), Qt::LeftButton);
    // Three clicks add 0.375 to the starting zoom of 1.0, which is 0.125 for a click. Three clicks
    // on the other button must lead back to exactly that start.
    EXPECT_FLOAT_EQ(d.zoom, 1.375f);
    EXPECT_EQ(view.StatusText(), QStringLiteral("Zoom factor 3"));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(Button(&view, "btnZoomOut"), Qt::LeftButton);
    EXPECT_FLOAT_EQ(d.zoom, 1.0f);

    // Select a box, rebuild, then drag: the rebuild emptied the selection.
    QWidget *canvas = view.Canvas();
    // Zoom and units are read at each call, not when the lambda is made, so the same helper stays
    // right after the zoom changes.
    const auto device = [&](const QPoint &logical) {
        const double s = d.zoom / view.Canvas()->UnitsPerPixel();
        return QPoint(static_cast<int>(logical.x() * s), static_cast<int>(logical.y() * s));
    };
    // Press and release at one point make a plain click: the box is selected without being moved.
    QTest::mousePress(canvas, Qt::LeftButton, {}, device(d.Boxes()[1]->GetCenter()));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, device(d.Boxes()[1]->GetCenter()));
    ASSERT_EQ(d.Selection().size(), 1);
    view.Redraw();
    EXPECT_TRUE(d.Selection().isEmpty());
    // Nothing is checked after this drag. It passes when the canvas handles a move with the button
    // down and no selected box, without touching boxes that the rebuild replaced.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(canvas, QPoint(60, 60));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(60, 60));

    // A double click on a parent re-centres the diagram on it.
    TDBTable *parent = d.Boxes()[1]->GetTable();
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, device(d.Boxes()[1]->GetCenter()));
    EXPECT_EQ(d.CentreTable(), parent);
    EXPECT_EQ(d.Boxes()[0]->GetTable(), parent);
}

// The dialog is first driven alone, from an incomplete choice to a full answer. That answer is
// then fed to the panel through its hook, so the second half depends on the holder filled in the
// first.
TEST_F(DiagramView, TheNewRelationshipDialogPreselectsAndRefusesGaps)
{
    // Must exist before OK is clicked: it takes the message box, so the click returns and the text
    // can be read.
    BoxRecorder boxes;
    TfrmNewRelationship dialog;
    TDBTable *customers = m_tables.FindByQualifiedName(QStringLiteral("public.customers"));
    ASSERT_NE(customers, nullptr);
    dialog.Prepare(&m_tables, m_db.get(), customers);
    auto *thisFields = dialog.findChild<QComboBox *>(QStringLiteral("cmbThisFields"));
    auto *secTables = dialog.findChild<QComboBox *>(QStringLiteral("cmbSecTables"));
    auto *secFields = dialog.findChild<QComboBox *>(QStringLiteral("cmbSecFields"));
    ASSERT_TRUE(thisFields && secTables && secFields);
    // The item data carries the bare column name, while the visible text adds the type, so lookups
    // below go by findData and not by the caption.
    EXPECT_EQ(thisFields->currentData().toString(), QStringLiteral("id"));
    EXPECT_EQ(thisFields->itemText(0), QStringLiteral("id    (int4)"));

    TNewRelationDataHolder holder;
    holder.table = customers;
    // Without a chosen field on the other side there is no answer. The same gap makes OK show a
    // message.
    EXPECT_FALSE(dialog.Answer(&holder));
    dialog.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().first().text, QStringLiteral("Please select a field from the list"));

    // Every item shows its picture: tables, columns, key columns.
    const auto picture = [](QComboBox *box, int row) { return box->itemData(row, Qt::UserRole + 1).toInt(); };
    for (QComboBox *box : {thisFields, secTables})
        for (int row = 0; row < box->count(); ++row)
            EXPECT_FALSE(box->itemIcon(row).isNull()) << box->objectName().toStdString() << row;
    EXPECT_EQ(picture(thisFields, thisFields->findData(QStringLiteral("id"))), 2);
    EXPECT_EQ(picture(thisFields, thisFields->findData(QStringLiteral("name"))), 1);
    EXPECT_EQ(picture(secTables, 0), 0);
    // Row 0 is the key column and row 1 a plain one. Comparing the drawn images shows that the two
    // numbers really lead to different icons.
    EXPECT_NE(thisFields->itemIcon(0).pixmap(16).toImage(), thisFields->itemIcon(1).pixmap(16).toImage());

    TDBTable *notes = m_tables.FindByQualifiedName(QStringLiteral("public.notes"));
    ASSERT_NE(notes, nullptr);
    // Confirms the starting point: the columns and keys checked below can only come from the
    // dialog loading them when the table is picked.
    EXPECT_EQ(notes->holder->fields, nullptr);
    // Changing the index fires the combo's signal at once, so the field list is already filled on
    // the next line.
    secTables->setCurrentIndex(secTables->findText(QStringLiteral("public.notes")));
    // Same name in another letter case is preselected.
    EXPECT_EQ(secFields->currentData().toString(), QStringLiteral("id"));
    // The secondary table's keys are read with its columns: its key column
    // shows the key picture.
    EXPECT_EQ(picture(secFields, secFields->findData(QStringLiteral("id"))), 2);
    EXPECT_EQ(picture(secFields, secFields->findData(QStringLiteral("customer"))), 1);
    EXPECT_FALSE(secFields->itemIcon(0).isNull());
    secFields->setCurrentIndex(secFields->findData(QStringLiteral("customer")));
    ASSERT_TRUE(dialog.Answer(&holder));
    EXPECT_EQ(holder.column, QStringLiteral("id"));
    EXPECT_EQ(holder.otherTable->GetName(), QStringLiteral("notes"));
    EXPECT_EQ(holder.otherColumn, QStringLiteral("customer"));
    // No radio button was touched, so this is the direction the dialog offers by default.
    EXPECT_TRUE(holder.tableIsParent);

    // Through the panel: the answer becomes a red local relation.
    TRelationDiagramView view;
    view.resize(900, 700);
    view.SetContext(m_db.get(), nullptr, &m_tables);
    view.LayoutFor(customers);
    // customers already has its relation with orders, so the test compares with the count before
    // and not with a fixed number.
    const int before = static_cast<int>(view.Diagram().Relations().size());
    int changed = 0;
    view.catalogChanged = [&] { ++changed; };
    // The hook takes the dialog's place: it copies the finished answer into the panel's holder,
    // and true means the user accepted. No modal window opens, so the click below returns by
    // itself.
    view.askNewRelation = [&](TDBTableCollection *, TDirectDB *, TNewRelationDataHolder *h) {
        *h = holder;
        return true;
    };
    QTest::mouseClick(view.findChild<QToolButton *>(QStringLiteral("btnAddTable")), Qt::LeftButton);
    EXPECT_EQ(view.Diagram().Relations().size(), before + 1);
    EXPECT_TRUE(view.Diagram().Relations().last()->IsLocal());
    EXPECT_EQ(changed, 1);
}

TEST_F(DiagramView, TheNewRelationshipDialogShowsItsCaptionsWhole)
{
    TfrmNewRelationship dialog;
    TDBTable *customers = m_tables.FindByQualifiedName(QStringLiteral("public.customers"));
    ASSERT_NE(customers, nullptr);
    dialog.Prepare(&m_tables, m_db.get(), customers);
    dialog.show();
    // Widths mean something only after the window is on screen and its layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Squeezed as far as the window lets itself be: every caption keeps the
    // width its text needs.
    for (const QSize size : {QSize(1, 1), QSize(900, 500)}) {
        dialog.resize(size);
        // Lets the layout move the children to the new size before they are measured.
        QApplication::processEvents();
        int seen = 0;
        for (QRadioButton *radio : dialog.findChildren<QRadioButton *>()) {
            EXPECT_GE(radio->width(), radio->sizeHint().width()) << radio->text().toStdString();
            ++seen;
        }
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            // A wrapped label has no single line to fit, and an empty one needs no width; neither
            // counts as seen.
            if (label->wordWrap() || label->text().isEmpty())
                continue;
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
            ++seen;
        }
        // Keeps the loops from passing on nothing: radio buttons and one-line labels together must
        // come to at least six.
        EXPECT_GE(seen, 6);
        for (const char *name : {"lblParent", "lblChild"}) {
            auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
            ASSERT_NE(label, nullptr);
            // The wrapped explanations get the height their lines need.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
        }
    }
}
