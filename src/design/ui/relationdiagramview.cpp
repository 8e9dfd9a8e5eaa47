/*
 * Draws a table relationship diagram on a widget and turns mouse, button and menu input into calls
 * on one shared diagram object. The canvas converts between pixels and logical units, while the
 * panel around it holds the diagram, the catalog pointers and the latest status text. A
 * double-click travels back to the panel as a signal, which lays the diagram out again around
 * another table. The context must be set before a layout is requested, because layouts and
 * relation edits pass those pointers on.
 */
#include "design/ui/relationdiagramview.h"

#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "design/relationline.h"
#include "design/ui/frmnewrelationship.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The size is in logical units, since the painter's scale shrinks it later. At 96 dpi there are
// about 10.42 units per pixel, so 10 points give 139 units, drawn about 13.3 pixels high at zoom
// 1. The lower bound of 1 keeps the size valid for setPixelSize.
QFont DiagramFont(double unitsPerPixel, int points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(qMax(1, static_cast<int>(std::lround(points * unitsPerPixel * 4.0 / 3.0))));
    font.setBold(bold);
    return font;
}

}  // namespace

TRelationCanvas::TRelationCanvas(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scrMain"));
    // Without tracking, moves would arrive only while a button is held, and the position text
    // would not follow a free pointer.
    setMouseTracking(true);
    setMinimumSize(300, 300);
}

double TRelationCanvas::UnitsPerPixel() const
{
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return 1000.0 / dpi;
}

// Pixels per logical unit, about 0.096 at 96 dpi and zoom 1. ToLogical and LogicalSize divide by
// it, so the zoom must never be zero.
double TRelationCanvas::Scale() const
{
    const float zoom = diagram ? diagram->zoom : 1.0f;
    return zoom / UnitsPerPixel();
}

QSize TRelationCanvas::LogicalSize() const
{
    return QSize(static_cast<int>(width() / Scale()), static_cast<int>(height() / Scale()));
}

// Inverts the painter's scale and drops the fraction: at 96 dpi and zoom 1, pixel 100 becomes
// 1041, and at zoom 2 it becomes 520.
QPoint TRelationCanvas::ToLogical(const QPoint &device) const
{
    return QPoint(static_cast<int>(device.x() / Scale()), static_cast<int>(device.y() / Scale()));
}

// Zoom is left out on purpose: text is measured in the same logical units and 10-point size that
// Paint uses for the boxes. The fonts are captured by value, so the function does not depend on
// the canvas after it is returned.
TTextMeasure TRelationCanvas::Measure() const
{
    const QFont normal = DiagramFont(UnitsPerPixel(), 10, false);
    const QFont bold = DiagramFont(UnitsPerPixel(), 10, true);
    return [normal, bold](const QString &text, bool isBold) {
        const QFontMetrics metrics(isBold ? bold : normal);
        return QSize(metrics.horizontalAdvance(text), metrics.height());
    };
}

QImage TRelationCanvas::Render() const
{
    QImage image(size(), QImage::Format_RGB32);
    // A new QImage has uninitialized pixels, and Paint draws no background of its own.
    image.fill(background);
    QPainter p(&image);
    Paint(p);
    return image;
}

void TRelationCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Filled before Paint scales the painter, because rect() is in pixels. It also clears the
    // canvas when there is no centre table and Paint returns at once.
    p.fillRect(rect(), background);
    Paint(p);
}

void TRelationCanvas::Paint(QPainter &p) const
{
    if (!diagram || !diagram->CentreTable())
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(Scale(), Scale());
    const double upp = UnitsPerPixel();
    const QFont boxFont = DiagramFont(upp, 10, false);
    // One screen pixel expressed in logical units, 10 at 96 dpi, so the legend lines thicken with
    // the zoom.
    const int penWidth = static_cast<int>(std::lround(upp));
    const TDiagramDrawOptions &options = diagram->options;

    // Shadows, then relations, then the boxes: the painting every diagram shares.
    for (TTableRect *box : diagram->Boxes())
        box->Draw(p, options, true, false, boxFont);
    for (TRelationLineCollection *relation : diagram->Relations())
        relation->Draw(p, options.showRelationFieldNames, relation == diagram->SelectedRelation(), boxFont);
    for (TTableRect *box : diagram->Boxes())
        box->Draw(p, options, false, diagram->IsSelected(box), boxFont);
    p.setBrush(Qt::NoBrush);

    // The legend.
    p.setFont(DiagramFont(upp, 10, true));
    p.setPen(Qt::black);
    // drawText takes the baseline, so adding the ascent puts the top of the text at y = 20.
    p.drawText(QPoint(50, 20 + p.fontMetrics().ascent()), QStringLiteral("Legend"));
    p.fillRect(QRect(QPoint(50, 200), QPoint(1900, 550)), Qt::white);
    const QFont legend = DiagramFont(upp, 8, false);
    p.setFont(legend);
    p.drawText(QPoint(100, 220 + p.fontMetrics().ascent()), QStringLiteral("Remote relations: "));
    p.setPen(QPen(Qt::black, penWidth, Qt::DashLine));
    p.drawLine(1000, 300, 1800, 300);
    // Text takes the pen's colour, so black is restored after each sample line.
    p.setPen(Qt::black);
    p.drawText(QPoint(100, 350 + p.fontMetrics().ascent()), QStringLiteral("Local relations:  "));
    p.setPen(QPen(Qt::red, penWidth, Qt::DashLine));
    p.drawLine(1000, 430, 1800, 430);
    p.setPen(Qt::black);
    p.drawText(QPoint(50, 600 + p.fontMetrics().ascent()), diagram->TotalText());
}

void TRelationCanvas::mousePressEvent(QMouseEvent *event)
{
    if (!diagram || event->button() != Qt::LeftButton)
        return;
    diagram->MouseDown(ToLogical(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    update();
}

void TRelationCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!diagram)
        return;
    const QPoint p = ToLogical(event->position().toPoint());
    // A true result means the picture changed and needs repainting; otherwise the pointer position
    // is reported in logical units.
    if (diagram->MouseMove(p))
        update();
    else
        emit statusText(QStringLiteral("X = %1, Y = %2").arg(p.x()).arg(p.y()));
}

void TRelationCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (diagram && diagram->MouseUp(ToLogical(event->position().toPoint())))
        update();
}

// Qt delivers an ordinary press and release before this event, so the diagram has already handled
// the first click.
void TRelationCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!diagram || event->button() != Qt::LeftButton)
        return;
    if (TDBTable *table = diagram->RecentreTarget(ToLogical(event->position().toPoint())))
        emit recentreRequested(table);
}

TRelationDiagramView::TRelationDiagramView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlRelations"));
    auto *tools = new QHBoxLayout;
    const auto button = [&](const char *name, const QString &hint, const QString &text) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setText(text);
        tools->addWidget(b);
        return b;
    };
    QToolButton *arrow = button("btnArrow", QStringLiteral("Table selector"), QStringLiteral("Select"));
    arrow->setCheckable(true);
    arrow->setChecked(true);
    connect(button("btnAddTable", QStringLiteral("Add relationship"), QStringLiteral("Add")), &QToolButton::clicked, this,
            &TRelationDiagramView::AddRelation);
    connect(button("btnZoomIn", QStringLiteral("Zoom in"), QStringLiteral("+")), &QToolButton::clicked, this,
            &TRelationDiagramView::ZoomIn);
    connect(button("btnZoomOut", QStringLiteral("Zoom out"), QStringLiteral("-")), &QToolButton::clicked, this,
            &TRelationDiagramView::ZoomOut);
    connect(button("btnCopyRelationDiagram", QStringLiteral("Copy image to clipboard"), QStringLiteral("Copy")),
            &QToolButton::clicked, this, &TRelationDiagramView::CopyToClipboard);
    QToolButton *colour = button("pnlBackColor", QStringLiteral("Change background color"), QStringLiteral("Color"));
    tools->addStretch();

    m_canvas = new TRelationCanvas(this);
    // The canvas borrows the panel's diagram, so mouse input and the panel's commands act on the
    // same object.
    m_canvas->diagram = &m_diagram;
    connect(colour, &QToolButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(m_canvas->background, this);
        if (chosen.isValid()) {
            m_canvas->background = chosen;
            m_canvas->update();
        }
    });
    connect(m_canvas, &TRelationCanvas::recentreRequested, this, &TRelationDiagramView::LayoutFor);
    connect(m_canvas, &TRelationCanvas::statusText, this, &TRelationDiagramView::SetStatus);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("ppm4Relations"));
    m_menu->addAction(QStringLiteral("Create new relation..."), this, &TRelationDiagramView::AddRelation);
    m_menu->addAction(QStringLiteral("Redraw"), this, &TRelationDiagramView::Redraw);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Delete relation..."), this, &TRelationDiagramView::DeleteRelation);
    // This policy makes Qt emit the signal connected below instead of calling the canvas's context
    // menu handler.
    m_canvas->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_canvas, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_canvas->mapToGlobal(at)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(m_canvas, 1);

    askNewRelation = [this](TDBTableCollection *tables, TDirectDB *db, TNewRelationDataHolder *holder) {
        TfrmNewRelationship dialog(this);
        return dialog.Execute(tables, db, holder);
    };
}

void TRelationDiagramView::SetContext(TDirectDB *db, TDBPlugin *plugin, TDBTableCollection *tables)
{
    m_db = db;
    m_plugin = plugin;
    m_tables = tables;
}

// The area depends on the current zoom: halving the zoom doubles the logical width and height
// available to the layout.
void TRelationDiagramView::LayoutFor(TDBTable *table)
{
    const QSize area = m_canvas->LogicalSize();
    m_diagram.Layout(m_db, table, m_tables, m_plugin, area.width(), area.height(), m_canvas->Measure());
    m_canvas->update();
}

// Lays out again instead of just repainting, so a resize or zoom since the last layout is taken
// into account.
void TRelationDiagramView::Redraw()
{
    LayoutFor(m_diagram.CentreTable());
}

void TRelationDiagramView::SetStatus(const QString &text)
{
    m_status = text;
}

// Only the scale changes and no new layout is made. The status is read after the step so that it
// reports the new zoom.
void TRelationDiagramView::ZoomIn()
{
    m_diagram.ZoomIn();
    SetStatus(m_diagram.ZoomStatus());
    m_canvas->update();
}

void TRelationDiagramView::ZoomOut()
{
    m_diagram.ZoomOut();
    SetStatus(m_diagram.ZoomStatus());
    m_canvas->update();
}

void TRelationDiagramView::CopyToClipboard()
{
    QApplication::clipboard()->setImage(m_canvas->Render());
}

void TRelationDiagramView::AddRelation()
{
    // Calling an empty std::function would throw, so a missing question ends the command here.
    if (!m_diagram.CentreTable() || !askNewRelation)
        return;
    TNewRelationDataHolder holder;
    holder.table = m_diagram.CentreTable();
    if (!askNewRelation(m_tables, m_db, &holder))
        return;
    // Measured after the question is answered, so a resize in the meantime counts.
    const QSize area = m_canvas->LogicalSize();
    const QString source = m_db ? m_db->GetDataSourceDisplayName(0) : QString();
    // The callback runs only if the diagram reports a change, so a refused addition does not
    // trigger a catalog write.
    if (m_diagram.AddLocalRelation(m_tables, holder, source, m_db, m_plugin, area.width(), area.height(), m_canvas->Measure())
        && catalogChanged)
        catalogChanged();
    m_canvas->update();
}

void TRelationDiagramView::DeleteRelation()
{
    const QSize area = m_canvas->LogicalSize();
    const QString source = m_db ? m_db->GetDataSourceDisplayName(0) : QString();
    if (m_diagram.DeleteSelectedRelation(m_tables, source, m_db, m_plugin, area.width(), area.height(), m_canvas->Measure())
        && catalogChanged)
        catalogChanged();
    m_canvas->update();
}
