/*
 * Edits an entity/relationship diagram: paints it, turns mouse, key and menu actions into calls on
 * the model, and saves, opens, copies and prints it. The scroll area forwards its events to the
 * window, which converts between device pixels and diagram units of a thousandth of an inch and
 * repaints when the model reports a change. Changes are found by comparing the model's serialised
 * bytes with m_savedState, renewed after each successful open or save. Tables to add arrive as
 * messages in event(). New connections go through AdoptConnection, which keeps the old ones alive
 * for the boxes read on them.
 */
#include "design/ui/frmerdiagram.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/ui/printdialogs.h"
#include "app/ui/frmsqlscript.h"
#include "app/windowmessage.h"
#include "catalog/dbtable.h"
#include "dbaccess/connectionkey.h"
#include "dbaccess/directdb.h"
#include "design/tablenamemessage.h"
#include "design/ui/frmnewtable.h"
#include "design/ui/frmpicktables.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char kSection[] = "Tabrix_Configuration_Section";
const char kFilter[] = "Tabrix ER Diagram (*.qer)";

// Red sits in the lowest byte, the reverse of the usual RGB order: 0xFF8000 gives red 0, green 128
// and blue 255.
QColor FromColourRef(quint32 v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// Inverse of FromColourRef; the alpha value is dropped.
quint32 ToColourRef(const QColor &c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

QToolButton *Button(QWidget *parent, QLayout *layout, const char *name, const QString &hint, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setText(text);
    layout->addWidget(b);
    return b;
}

}  // namespace

TDiagramScrollArea::TDiagramScrollArea(TfrmERDiagram *window) : QAbstractScrollArea(window), m_window(window)
{
    setObjectName(QStringLiteral("scrMain"));
    // Without tracking, moves would arrive only while a button is down; the coordinates in the
    // status bar and the check for a lost release in MouseMove need the others too.
    viewport()->setMouseTracking(true);
    // The range is fixed and does not follow the size of the diagram. VisibleArea reads the value
    // as a percentage of the visible size, so a single step of 8 moves by 8 % of the view and 100
    // by a whole view.
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setRange(0, 10000);
        bar->setSingleStep(8);
    }
}

void TDiagramScrollArea::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    // The whole viewport is drawn again for each paint, whatever part the event asks for.
    p.drawImage(0, 0, m_window->Render());
}

void TDiagramScrollArea::mousePressEvent(QMouseEvent *event)
{
    // The button is not passed on, so a right press reaches the model in the same way as a left
    // one.
    m_window->MousePress(event->position().toPoint(), event->modifiers() & Qt::ShiftModifier);
}

void TDiagramScrollArea::mouseMoveEvent(QMouseEvent *event)
{
    m_window->MouseMove(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void TDiagramScrollArea::mouseReleaseEvent(QMouseEvent *event)
{
    m_window->MouseRelease(event->position().toPoint());
}

// The distances are not needed, as Render works out the position from the scroll bars each time.
void TDiagramScrollArea::scrollContentsBy(int, int)
{
    viewport()->update();
}

TfrmERDiagram::TfrmERDiagram(QWidget *owner, TDBPlugin *plugin, TDirectDB *connection)
    : QDialog(owner), model(connection, plugin)
{
    setObjectName(QStringLiteral("frmERDiagram"));
    resize(682, 442);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    btnExit = Button(this, top, "btnExit", QStringLiteral("Close window"), QStringLiteral("Close"));
    btnSave = Button(this, top, "btnSave", QStringLiteral("Save diagram to file"), QStringLiteral("Save"));
    btnOpen = Button(this, top, "btnOpen", QStringLiteral("Open a diagram from file"), QStringLiteral("Open"));
    btnPrint = Button(this, top, "btnPrint", QStringLiteral("Print"), QStringLiteral("Print"));
    btnCopy = Button(this, top, "btnCopy", QStringLiteral("Copy image to clipboard"), QStringLiteral("Copy"));
    top->addStretch();
    layout->addLayout(top);
    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    btnArrow = Button(this, left, "btnArrow", QStringLiteral("Select and move tables"), QStringLiteral("Select"));
    btnAddTable = Button(this, left, "btnAddTable", QStringLiteral("Add table"), QStringLiteral("Table"));
    btnAddRelation = Button(this, left, "btnAddRelation", QStringLiteral("Add relation"), QStringLiteral("Relation"));
    btnZoomIn = Button(this, left, "btnZoomIn", QStringLiteral("Zoom in"), QStringLiteral("+"));
    btnZoomOut = Button(this, left, "btnZoomOut", QStringLiteral("Zoom out"), QStringLiteral("-"));
    pnlBackColor = Button(this, left, "pnlBackColor", QStringLiteral("Change background color"), QString());
    left->addStretch();
    btnArrow->setCheckable(true);
    btnAddRelation->setCheckable(true);
    // Auto-exclusive buttons under one parent act as a group, so checking one of these two modes
    // releases the other; the remaining buttons are not part of it.
    btnArrow->setAutoExclusive(true);
    btnAddRelation->setAutoExclusive(true);
    btnArrow->setChecked(true);
    middle->addLayout(left);
    scrMain = new TDiagramScrollArea(this);
    middle->addWidget(scrMain, 1);
    layout->addLayout(middle, 1);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbMain"));
    for (int i = 0; i < 3; ++i) {
        stbPanels[i] = new QLabel(status);
        stbPanels[i]->setObjectName(QStringLiteral("stbPanel%1").arg(i + 1));
        stbPanels[i]->setMinimumWidth(i < 2 ? 125 : 50);
        status->addWidget(stbPanels[i], i == 2 ? 1 : 0);
    }
    layout->addWidget(status);
    pnlBackColor->setStyleSheet(QStringLiteral("background: %1").arg(FromColourRef(model.background).name()));

    ppmMain = new QMenu(this);
    ppmMain->setObjectName(QStringLiteral("ppmMain"));
    // Creates the action, stores it in the member behind slot and connects it. The menu order is
    // the order of these calls.
    auto add = [this](QAction **slot, const char *name, const QString &text, auto handler) {
        *slot = ppmMain->addAction(text);
        (*slot)->setObjectName(QLatin1String(name));
        connect(*slot, &QAction::triggered, this, handler);
    };
    add(&SendToBack1, "SendToBack1", QStringLiteral("Send To Back"), [this] { model.SendToBack(); scrMain->viewport()->update(); });
    add(&BringToFront1, "BringToFront1", QStringLiteral("Bring To Front"), [this] { model.BringToFront(); scrMain->viewport()->update(); });
    add(&Delete1, "Delete1", QStringLiteral("Delete Table From Model"), [this] { DeleteSelected(true); });
    add(&SelectAll1, "SelectAll1", QStringLiteral("Select All"), [this] { model.SelectAll(); scrMain->viewport()->update(); });
    ppmMain->addSeparator();
    add(&CreateNewTable1, "CreateNewTable1", QStringLiteral("Create New Table..."), [this] { CreateNewTable(); });
    add(&GenerateCREATETABLEStatement1, "GenerateCREATETABLEStatement1", QStringLiteral("Generate CREATE TABLE Statement..."),
        [this] { GenerateCreateTableScript(); });
    add(&DROPTableFromDatabase1, "DROPTableFromDatabase1", QStringLiteral("DROP Table From Database"), [this] { DropSelectedTables(); });
    ppmMain->addSeparator();
    QMenu *options = ppmMain->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("Options1"));
    // flag points into model, which is a member of this window, so the pointer stays valid as long
    // as the action can fire.
    auto option = [this, options](QAction **slot, const char *name, const QString &text, bool *flag) {
        *slot = options->addAction(text);
        (*slot)->setObjectName(QLatin1String(name));
        (*slot)->setCheckable(true);
        (*slot)->setChecked(*flag);
        // toggled, unlike triggered, also fires when code calls setChecked, so the model's flag
        // and the check mark stay equal when OpenFile sets the marks.
        connect(*slot, &QAction::toggled, this, [this, flag](bool on) {
            *flag = on;
            scrMain->viewport()->update();
        });
    };
    option(&mnuShowPKFK, "mnuShowPKFK", QStringLiteral("Show PK/FK"), &model.showKeyMarks);
    option(&mnuShowDataTypes, "mnuShowDataTypes", QStringLiteral("Show Data Types"), &model.showDataTypes);
    option(&mnuShowFieldNamesforRelationships, "mnuShowFieldNamesforRelationships",
           QStringLiteral("Show Field Names for Relationships"), &model.showFieldNames);
    add(&ppmDumpStateToLog, "ppmDumpStateToLog", QStringLiteral("Dump state to log file"),
        [this] { DebugLog(model.DumpState()); });
    // The debug switch is read each time the menu opens, so a change during the life of the window
    // takes effect.
    connect(ppmMain, &QMenu::aboutToShow, this, [this] { ppmDumpStateToLog->setVisible(GlobalDebugMode); });
    scrMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(scrMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { ppmMain->popup(scrMain->mapToGlobal(p)); });

    connect(btnExit, &QToolButton::clicked, this, &QDialog::accept);
    connect(btnSave, &QToolButton::clicked, this, [this] { SaveToFile(); });
    connect(btnOpen, &QToolButton::clicked, this, [this] { OpenFromFile(); });
    connect(btnCopy, &QToolButton::clicked, this, [this] { CopyToClipboard(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { Print(); });
    connect(btnZoomIn, &QToolButton::clicked, this, [this] { Zoom(true); });
    connect(btnZoomOut, &QToolButton::clicked, this, [this] { Zoom(false); });
    connect(btnAddTable, &QToolButton::clicked, this, [this] { AddTableClick(); });
    connect(btnAddRelation, &QToolButton::clicked, this, [this] { SetAddRelation(true); });
    connect(btnArrow, &QToolButton::clicked, this, [this] { SetAddRelation(false); });
    connect(pnlBackColor, &QToolButton::clicked, this, [this] {
        QColorDialog dlgColor(FromColourRef(model.background), this);
        dlgColor.setObjectName(QStringLiteral("dlgColor"));
        if (dlgColor.exec() != QDialog::Accepted)
            return;
        model.background = ToColourRef(dlgColor.selectedColor());
        pnlBackColor->setStyleSheet(QStringLiteral("background: %1").arg(dlgColor.selectedColor().name()));
        scrMain->viewport()->update();
    });

    tmrMain = new QTimer(this);
    tmrMain->setObjectName(QStringLiteral("tmrMain"));
    tmrMain->setSingleShot(true);
    tmrMain->setInterval(500);
    // A coarse timer may fire up to 5 % early; the picker opens no sooner
    // than half a second after the window.
    tmrMain->setTimerType(Qt::PreciseTimer);
    // A window opened without a connection starts with an empty diagram and no message.
    connect(tmrMain, &QTimer::timeout, this, [this] {
        if (model.connection)
            ShowPicker();
    });
    tmrMain->start();
    // Boxes are measured in bold, as drawing measures them.
    QFont measuring = DiagramFont();
    measuring.setBold(true);
    model.measure = FontMeasure(measuring);
    SetCaption();
    // Taken last, so that nothing the constructor put into the model counts as a change by the
    // user.
    m_savedState = State();
}

// Writes the model to memory. Anything that Write leaves out can change without IsModified
// noticing it.
QByteArray TfrmERDiagram::State() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    model.Write(buffer);
    return bytes;
}

bool TfrmERDiagram::IsModified() const
{
    // Compares content rather than keeping a flag, so an edit that is taken back to the same bytes
    // needs no question on closing.
    return State() != m_savedState;
}

// accept, reject, Esc and the close button all come through done, so the question is asked on each
// way out. Returning without the base call keeps the window open.
void TfrmERDiagram::done(int result)
{
    if (IsModified()) {
        BoxRequest box;
        box.kind = BoxKind::Confirmation;
        box.text = QStringLiteral("The diagram has changed. Would you like to save it before closing?");
        box.buttons = {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")};
        // Both numbers are positions in the button list: Esc means Cancel, and the unattended
        // answer is No, which closes without saving.
        box.escapeButton = 2;
        box.unattendedButton = 1;
        const int answer = ShowBox(box);
        // A negative answer counts as Cancel, so the diagram is not lost when no button was
        // chosen.
        if (answer == 2 || answer < 0)
            return;
        // If the save fails or its file dialog is cancelled, the window stays open with the
        // changes.
        if (answer == 0 && !SaveToFile())
            return;
    }
    QDialog::done(result);
}

TfrmERDiagram::~TfrmERDiagram()
{
    // Only connections taken over by AdoptConnection are deleted here; the one passed to the
    // constructor still belongs to its creator.
    if (m_ownsConnection)
        m_retired.append(model.connection);
    model.connection = nullptr;
    // The boxes go before the connections they were read on.
    model.SelectAll();
    // This works on the selection, which is why SelectAll has to come before it.
    model.DeleteSelectedTables();
    qDeleteAll(m_retired);
}

// Takes ownership of db. The connection owned until now is put aside rather than deleted, as boxes
// in the diagram may have been read on it; after three adoptions m_retired holds the first two.
void TfrmERDiagram::AdoptConnection(TDirectDB *db)
{
    if (m_ownsConnection)
        m_retired.append(model.connection);
    model.connection = db;
    m_ownsConnection = true;
}

void TfrmERDiagram::SetCaption()
{
    setWindowTitle(QStringLiteral("Entity/Relationship diagram - ") + (fileName.isEmpty() ? QStringLiteral("Untitled") : fileName));
}

// Panel 0 shows the pointer position, 1 the zoom and 2 prompts and results. The index is not
// checked and must be 0 to 2.
void TfrmERDiagram::SetStatus(int panel, const QString &text)
{
    stbPanels[panel]->setText(text);
}

QString TfrmERDiagram::StatusText(int panel) const
{
    return stbPanels[panel]->text();
}

// Pixels for one diagram unit: 96 dpi at zoom 1 gives 96 / 1000 = 0.096, and at zoom 1.5 it is
// 0.144. Other methods divide by this, so dpi * zoom must not fall below 1, where the cast would
// give 0.
double TfrmERDiagram::Scale() const
{
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return static_cast<int>(dpi * model.zoom) / 1000.0;
}

QFont TfrmERDiagram::DiagramFont() const
{
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // The size comes out in diagram units, not in screen pixels: at 96 dpi points is 104, and 104
    // * 96 / 72 gives 138 thousandths of an inch, about 10 points. The painter's scale then brings
    // it down to some 13 pixels at zoom 1.
    const int points = static_cast<int>(1000.0 / dpi * 10);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(qMax(1, points * dpi / 72));
    return font;
}

QRect TfrmERDiagram::VisibleArea() const
{
    const QSize size = scrMain->viewport()->size();
    const int w = static_cast<int>(size.width() / Scale());
    const int h = static_cast<int>(size.height() / Scale());
    // The offset is a percentage of the visible width: with about 10000 units in view, a value of
    // 50 starts at 5000. As w depends on the zoom, zooming with a scrolled view also moves its
    // corner.
    const int x = scrMain->horizontalScrollBar()->value() * w / 100;
    const int y = scrMain->verticalScrollBar()->value() * h / 100;
    return QRect(x, y, w, h);
}

QPoint TfrmERDiagram::ToDiagram(const QPoint &device) const
{
    // At a scale of 0.096 a point 96 pixels from the left lies about 1000 units right of the
    // visible edge. Render uses the same two values, so a click lands on what was painted under
    // it.
    return QPoint(static_cast<int>(device.x() / Scale()), static_cast<int>(device.y() / Scale())) + VisibleArea().topLeft();
}

QImage TfrmERDiagram::Render() const
{
    const QSize size = scrMain->viewport()->size();
    // QPainter cannot work on an empty image, so a viewport without size gets a single pixel.
    QImage image(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_RGB32);
    image.fill(FromColourRef(model.background));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRect visible = VisibleArea();
    p.scale(Scale(), Scale());
    // Comes after scale, so the shift is counted in diagram units like the visible area itself.
    p.translate(-visible.topLeft());
    // DrawAll is not const because drawing also measures the boxes and updates the extent, while
    // painting leaves this window as it is.
    auto &m = const_cast<TERDiagram &>(model);
    m.DrawAll(p, DiagramFont());
    if (model.BandActive()) {
        p.setBrush(Qt::NoBrush);
        // A pen of width 0 stays one pixel wide at each zoom; any other width would be scaled with
        // the drawing.
        p.setPen(QPen(Qt::black, 0, Qt::DotLine));
        // A band dragged up or to the left has a negative size, which normalized turns round.
        p.drawRect(model.Band().normalized());
    }
    return image;
}

QImage TfrmERDiagram::DiagramImage()
{
    {
        // Measure first, so that the extent covers every box.
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter p(&scratch);
        model.DrawAll(p, DiagramFont());
    }
    // The copy follows the current zoom, with 10 pixels to spare: an extent of 5000 at a scale of
    // 0.096 gives a width of about 490.
    const int w = static_cast<int>(model.extent.x() * Scale()) + 10;
    const int h = static_cast<int>(model.extent.y() * Scale()) + 10;
    QImage image(w, h, QImage::Format_RGB32);
    // The copy gets a white ground instead of the background colour chosen for the window.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(Scale(), Scale());
    model.DrawAll(p, DiagramFont());
    return image;
}

void TfrmERDiagram::CopyToClipboard()
{
    QApplication::clipboard()->setImage(DiagramImage());
}

void TfrmERDiagram::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!PrintDialogs::AskPrinter(printer, this))
        return;
    PrintOn(printer);
}

// Spreads the diagram over as many pages as the zoom needs and returns their number, or 0 when the
// printer cannot be started.
int TfrmERDiagram::PrintOn(QPrinter &printer)
{
    {
        // Measure first, so that the extent covers every box.
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter p(&scratch);
        model.DrawAll(p, DiagramFont());
    }
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    // Thousandths of an inch: the printable page, and the zoomed drawing.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int dpi = printer.resolution();
    const int pageW = static_cast<int>(page.width() * 1000 / dpi);
    const int pageH = static_cast<int>(page.height() * 1000 / dpi);
    // The 1 added before the cast rounds up and gives an empty diagram one page: a drawing 16000
    // wide on a page of 7500 gives 3.13, so 3 pages across.
    const int across = static_cast<int>(model.extent.x() * model.zoom / pageW + 1);
    const int down = static_cast<int>(model.extent.y() * model.zoom / pageH + 1);
    // Printer pixels for one diagram unit: 600 dpi at zoom 1 gives 0.6.
    const double scale = dpi * model.zoom / 1000.0;
    int pages = 0;
    for (int j = 0; j < down; ++j) {
        for (int k = 0; k < across; ++k) {
            // The painter starts on the first page, so a new one is needed only before the later
            // ones; otherwise an empty sheet would come first.
            if (pages++ > 0)
                printer.newPage();
            // Each page starts again from the untouched transform; without save and restore the
            // scales and shifts would add up.
            p.save();
            p.scale(scale, scale);
            // The shift is in unzoomed units, hence the division: with a page of 7500 at zoom 2,
            // the second page across begins at 3750. The whole model is drawn each time, and the
            // page cuts off the rest.
            p.translate(-k * pageW / model.zoom, -j * pageH / model.zoom);
            model.DrawAll(p, DiagramFont());
            p.restore();
        }
    }
    p.end();
    return pages;
}

void TfrmERDiagram::Zoom(bool in)
{
    model.Zoom(in);
    SetStatus(1, model.ZoomStatus());
    scrMain->viewport()->update();
}

// Tells the user as well as the caller, so callers simply return when it is true. Having no
// connection counts as not busy and must be tested separately.
bool TfrmERDiagram::Busy()
{
    if (model.connection && model.connection->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        return true;
    }
    return false;
}

void TfrmERDiagram::ShowPicker()
{
    // Returns silently without a connection; AddTableClick gives its own message before it gets
    // here.
    if (!model.connection || Busy())
        return;
    TfrmPickTables picker(this);
    picker.FillTables(model.connection, this, true);
}

void TfrmERDiagram::AddTableClick()
{
    if (!model.connection) {
        ShowError(QStringLiteral("You are not connected to a database. Cannot add a table"));
        return;
    }
    // A connection that exists but has dropped is replaced by a new login. If that fails, the old
    // one stays in place and nothing is added.
    if (!model.connection->connected) {
        auto *db = new TDirectDB(this, false);
        if (!db->connected) {
            delete db;
            return;
        }
        AdoptConnection(db);
    }
    ShowPicker();
}

// place counts from 1, and a count of 0 means a single table, which leaves the status text alone.
// For the third of five the panel reads "Adding table 3 of 5", and the closing text appears when
// place reaches count.
void TfrmERDiagram::AddTableByName(const QString &owner, const QString &name, int place, int count)
{
    if (Busy())
        return;
    // Tables sent together count up in the status bar, which is painted
    // before each table loads.
    if (count > 0) {
        SetStatus(2, QStringLiteral("Adding table %1 of %2: %3").arg(place).arg(count).arg(QualifyName(owner, name)));
        // repaint draws at once; update would wait for the event loop, which does not run while
        // the table loads.
        stbPanels[2]->repaint();
    }
    SetBusyCursor(true);
    if (model.AddTable(owner, name, VisibleArea()))
        scrMain->viewport()->update();
    SetBusyCursor(false);
    if (count > 0 && place >= count)
        SetStatus(2, QStringLiteral("%1 tables added").arg(count));
}

bool TfrmERDiagram::event(QEvent *event)
{
    if (WindowMessageEvent::MessageOf(event) == 3031) {
        // LParam carries the address of the message, so the data must stay alive until this
        // handler returns. It is only read here and not freed.
        const auto *message = reinterpret_cast<const TTableNameMessage *>(static_cast<WindowMessageEvent *>(event)->LParam());
        if (message)
            AddTableByName(message->Owner, message->Name, message->Place, message->Count);
        return true;
    }
    // This message carries no data for the window and only asks for a repaint.
    if (WindowMessageEvent::MessageOf(event) == 2024) {
        scrMain->viewport()->update();
        return true;
    }
    return QDialog::event(event);
}

void TfrmERDiagram::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete)
        DeleteSelected(true);
    else
        QDialog::keyReleaseEvent(event);
}

// Keeps the model's mode, the checked button, the cursor and the prompt in step, so the mode
// should be changed through here. setChecked does not emit clicked, so the button handlers do not
// call back.
void TfrmERDiagram::SetAddRelation(bool on)
{
    model.SetAddRelationMode(on);
    (on ? btnAddRelation : btnArrow)->setChecked(true);
    scrMain->viewport()->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    SetStatus(2, on ? QStringLiteral("Select a table. This will be the master table in the relationship") : QString());
}

void TfrmERDiagram::MousePress(const QPoint &device, bool shift)
{
    const QPoint p = ToDiagram(device);
    // In relation mode each press is a step of the relation and does not reach the normal
    // selection.
    if (model.AddRelationMode()) {
        QString info;
        const QString status = model.AddRelationStep(p, &info);
        if (!info.isEmpty())
            ShowInfo(info);
        // The step may have ended the mode by itself; the window then has to follow with its
        // button and cursor. While the mode lasts, the returned text is the next prompt.
        if (!model.AddRelationMode())
            SetAddRelation(false);
        else
            SetStatus(2, status);
        scrMain->viewport()->update();
        return;
    }
    if (model.MouseDown(p, shift))
        scrMain->viewport()->update();
}

void TfrmERDiagram::MouseMove(const QPoint &device, bool held)
{
    const QPoint p = ToDiagram(device);
    // A press whose release went elsewhere (a pop-up menu takes it) ends
    // here: a pointer moved with no button down drags nothing.
    if (!held && model.Pressed())
        model.MouseUp(p);
    // The position is shown in diagram units, so it does not depend on the zoom or the scrolling.
    SetStatus(0, QStringLiteral("X = %1, Y = %2").arg(p.x()).arg(p.y()));
    if (model.MouseMove(p))
        scrMain->viewport()->update();
}

void TfrmERDiagram::MouseRelease(const QPoint &device)
{
    if (model.MouseUp(ToDiagram(device)))
        scrMain->viewport()->update();
}

// Selected tables come first, and a selected relation is considered only when there are none.
// confirm governs just the question about tables; deleting a relation asks in either case.
void TfrmERDiagram::DeleteSelected(bool confirm)
{
    if (!model.Selection().isEmpty()) {
        if (confirm
            && !AskYesNo(QStringLiteral("This will delete the selected table from the model. It will not delete it from the "
                                        "database. Are you sure?")))
            return;
        model.DeleteSelectedTables();
    } else if (model.SelectedRelation()) {
        if (!AskYesNo(QStringLiteral("This will delete the selected relationship from the model. Are you sure?")))
            return;
        model.DeleteSelectedRelation();
    }
    scrMain->viewport()->update();
}

void TfrmERDiagram::DropSelectedTables()
{
    if (!model.connection || Busy())
        return;
    if (!AskYesNo(QStringLiteral("WARNING: This will permanently delete the selected table(s) from the database. You "
                                 "cannot UNDO this operation. Are you sure?")))
        return;
    QStringList errors;
    // Some tables may be dropped while others fail, so the errors are shown one by one and the
    // number of successes after them.
    const int dropped = model.DropSelectedTables(&errors);
    for (const QString &e : errors)
        ShowError(e);
    if (dropped > 0)
        ShowInfo(QString::number(dropped) + QStringLiteral(" table(s) successfully deleted"));
    scrMain->viewport()->update();
}

void TfrmERDiagram::GenerateCreateTableScript()
{
    if (model.Selection().isEmpty()) {
        ShowInfo(QStringLiteral("Please select one or more tables for which you want to generate the script."));
        return;
    }
    if (Busy())
        return;
    TfrmSQLScript script(this);
    script.EditScript(QStringLiteral("CREATE TABLE statement"), model.CreateTableScript());
}

void TfrmERDiagram::CreateNewTable()
{
    // "0" for both values means that the stored data source and user stay as they are. A cancelled
    // login ends the action before the designer opens.
    if (!model.connection && !Reconnect(QStringLiteral("0"), QStringLiteral("0")))
        return;
    TfrmNewTable designer(this);
    if (designer.Execute(model.connection, model.plugin, this))
        tablesCreated = true;
}

// Stores the given data source and user, then logs in and adopts the new connection. The values
// are not passed to TDirectDB, so they have to be written before it is created, and they remain
// stored even when the login is cancelled.
bool TfrmERDiagram::Reconnect(const QString &dataSource, const QString &user)
{
    if (dataSource != QLatin1String("0"))
        WriteSetting(QStringLiteral("DSN"), dataSource, QLatin1String(kSection));
    if (user != QLatin1String("0"))
        WriteSetting(QStringLiteral("User"), user, QLatin1String(kSection));
    auto *db = new TDirectDB(this, true);
    if (!db->connected) {
        // A cancelled login keeps the connection the window had.
        delete db;
        return false;
    }
    AdoptConnection(db);
    return true;
}

bool TfrmERDiagram::SaveToFile()
{
    // A diagram that already has a file is written there without asking. The false returned after
    // a cancelled dialog is what keeps done from closing the window.
    QString path = fileName;
    if (path.isEmpty()) {
        QFileDialog dlgSave(this, QString(), QString(), QLatin1String(kFilter));
        dlgSave.setObjectName(QStringLiteral("dlgSave"));
        dlgSave.setOption(QFileDialog::DontUseNativeDialog);
        dlgSave.setAcceptMode(QFileDialog::AcceptSave);
        dlgSave.setDefaultSuffix(QStringLiteral("qer"));
        if (dlgSave.exec() != QDialog::Accepted || dlgSave.selectedFiles().isEmpty())
            return false;
        path = dlgSave.selectedFiles().first();
    }
    return SaveAs(path);
}

bool TfrmERDiagram::SaveAs(const QString &path)
{
    qint64 bytes = 0;
    QString error;
    if (!model.Save(path, &bytes, &error)) {
        ShowError(error);
        return false;
    }
    // The name, the caption and the snapshot change only after a successful write, so a failed one
    // leaves the diagram marked as changed and tied to its old file.
    fileName = path;
    SetCaption();
    SetStatus(2, QStringLiteral("File successfully saved. Total bytes written: %1").arg(bytes));
    m_savedState = State();
    return true;
}

bool TfrmERDiagram::OpenFromFile()
{
    QFileDialog dlgOpen(this, QString(), QString(), QLatin1String(kFilter));
    dlgOpen.setObjectName(QStringLiteral("dlgOpen"));
    dlgOpen.setOption(QFileDialog::DontUseNativeDialog);
    dlgOpen.setFileMode(QFileDialog::ExistingFile);
    dlgOpen.setDefaultSuffix(QStringLiteral("qer"));
    if (dlgOpen.exec() != QDialog::Accepted || dlgOpen.selectedFiles().isEmpty())
        return false;
    return OpenFile(dlgOpen.selectedFiles().first());
}

bool TfrmERDiagram::OpenFile(const QString &path)
{
    // Decides for model.Open whether loading may go on. The same source and user keep the
    // connection; the same source with another user asks, and No keeps it as well. A different
    // source, or no connection, leads straight to a login, whose failure stops the loading.
    auto check = [this](const QString &dataSource, const QString &user) {
        if (model.connection && ConnectionKey(model.connection) == dataSource) {
            if (ConnectionUser(model.connection) == user)
                return true;
            if (!AskYesNo(QStringLiteral("The user id used to create this ER Diagram previously was ") + user
                          + QStringLiteral(", which is not same as the current user. Would you like to re-establish your "
                                           "database connection using appropriate user?")))
                return true;
        }
        return Reconnect(dataSource, user);
    };
    qint64 bytes = 0;
    QString error;
    QStringList skipped;
    if (!model.Open(path, check, &bytes, &error, &skipped)) {
        // An empty error means there is nothing to tell, so the failure passes without a box.
        if (!error.isEmpty())
            ShowInfo(error);
        return false;
    }
    fileName = path;
    SetCaption();
    // The flags were loaded behind the menu's back, so the marks are brought into line; toggled
    // then writes the same values into the model again.
    mnuShowPKFK->setChecked(model.showKeyMarks);
    mnuShowDataTypes->setChecked(model.showDataTypes);
    mnuShowFieldNamesforRelationships->setChecked(model.showFieldNames);
    pnlBackColor->setStyleSheet(QStringLiteral("background: %1").arg(FromColourRef(model.background).name()));
    SetStatus(1, model.ZoomStatus());
    // This clears panel 2, so it has to come before the byte count is shown there.
    SetAddRelation(false);
    SetStatus(2, QStringLiteral("Total bytes read: %1").arg(bytes));
    m_savedState = State();
    if (!skipped.isEmpty())
        ShowInfo(QStringLiteral("These relations were left out, as their tables' keys no longer link them:\n")
                 + skipped.join(QLatin1Char('\n')));
    scrMain->viewport()->update();
    return true;
}
