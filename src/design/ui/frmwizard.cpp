/*
 * Lets the user build a query by placing table boxes, linking them and filling three grids, and
 * returns the statement from Execute. TQueryBuilder holds the data; the widgets show it, and edits
 * go to it before text is generated. Changes ask for a rebuild through window message 3032, which
 * event() turns into RegenerateSql; 3030 repaints the relation lines and 3031 adds a table. A
 * drop-down for each grid floats over the current cell and must be left before a rebuild, so that
 * its choice is stored. TRelationArea hands painting and clicks to the window.
 */
#include "design/ui/frmwizard.h"

#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "app/ui/editorsettings.h"
#include "app/windowmessage.h"
#include "app/ui/wizardkeys.h"
#include "dbaccess/directdb.h"
#include "design/querybuilder.h"
#include "design/tablenamemessage.h"
#include "design/ui/frmjoinprop.h"
#include "design/ui/frmpicktables.h"
#include "design/ui/frmtable.h"

#include <QCheckBox>
#include <QFrame>
#include <QStyle>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cmath>

namespace {

// Names of the dynamic properties in which a drop-down carries the grid cell it stands over. The
// click and exit handlers read them to know where a choice belongs; -1 means no cell.
const char *const kCellColumn = "cellColumn";
const char *const kCellRow = "cellRow";

int CellColumn(const QComboBox *box) { return box->property(kCellColumn).toInt(); }
int CellRow(const QComboBox *box) { return box->property(kCellRow).toInt(); }

QComboBox *DropDown(const char *name, QTableWidget *grid)
{
    // A child of the viewport rather than of the grid, so the cell rectangles PlaceDropDown gets
    // from visualRect can be used as its position unchanged.
    auto *box = new QComboBox(grid->viewport());
    box->setObjectName(QLatin1String(name));
    box->setEditable(false);
    box->hide();
    box->setProperty(kCellColumn, -1);
    box->setProperty(kCellRow, -1);
    return box;
}

} // namespace

// ---- the table area ----------------------------------------------------------

TRelationArea::TRelationArea(TfrmWizard *wizard) : QMdiArea(wizard), m_wizard(wizard)
{
    setObjectName(QStringLiteral("scrTables"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackground(palette().window());
}

void TRelationArea::paintEvent(QPaintEvent *event)
{
    // The base class paints the background first; the relations are drawn over it, and the table
    // boxes, being child widgets, stay on top of the lines.
    QMdiArea::paintEvent(event);
    QPainter painter(viewport());
    m_wizard->PaintRelations(painter);
}

void TRelationArea::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // Selects the relation under the mouse before the normal handling. A double-click starts with
    // such a press, so the selection is already made when scrTablesDblClick looks for it.
    m_wizard->HitTestRelation(at.x(), at.y());
    QMdiArea::mousePressEvent(event);
}

void TRelationArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    QMdiArea::mouseDoubleClickEvent(event);
    m_wizard->scrTablesDblClick();
}

// ---- the window ----------------------------------------------------------------

TfrmWizard::TfrmWizard(QWidget *owner, TDirectDB *connection)
    : QDialog(owner), m_connection(connection), m_model(std::make_unique<TQueryBuilder>(connection))
{
    AskBeforeDiscarding(this); // a stray Esc or close button asks before the work is lost
    setObjectName(QStringLiteral("frmWizard"));
    setWindowTitle(QStringLiteral("SQL Wizard"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(572, 463);
    // Needs the model, which the initializer list has already created: the grids take their size
    // and titles from it.
    BuildForm();
}

TfrmWizard::~TfrmWizard()
{
    // The boxes go before the model whose records they show.
    m_boxes.clear();
    // As a child widget the area would otherwise be deleted by the base class destructor, which
    // runs after the members, m_model among them, are gone. Clearing m_boxes first leaves no
    // pointers to frames that are deleted with the area.
    delete scrTables;
    scrTables = nullptr;
}

// Creates the controls, fills the grids from the model and connects the signals last, so that
// filling them does not set off the handlers.
void TfrmWizard::BuildForm()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *panel3 = new QWidget(this);
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setFixedHeight(31);
    auto *tools = new QHBoxLayout(panel3);
    tools->setContentsMargins(4, 2, 4, 2);
    btnClose = new QToolButton(panel3);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setToolTip(QStringLiteral("Close and paste query"));
    btnClose->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    btnClose->setAutoRaise(true);
    btnAddTable = new QToolButton(panel3);
    btnAddTable->setObjectName(QStringLiteral("btnAddTable"));
    btnAddTable->setToolTip(QStringLiteral("Add Tables"));
    btnAddTable->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    btnAddTable->setAutoRaise(true);
    chkEnableSQL92 = new QCheckBox(QStringLiteral("Enable SQL 92 Syntax"), panel3);
    chkEnableSQL92->setObjectName(QStringLiteral("chkEnableSQL92"));
    chkEnableSQL92->setLayoutDirection(Qt::RightToLeft);
    chkShowNative = new QCheckBox(QStringLiteral("Show native SQL"), panel3);
    chkShowNative->setObjectName(QStringLiteral("chkShowNative"));
    chkShowNative->setLayoutDirection(Qt::RightToLeft);
    chkShowNative->setChecked(true);
    tools->addWidget(btnClose);
    tools->addWidget(btnAddTable);
    tools->addStretch();
    tools->addWidget(chkEnableSQL92);
    tools->addWidget(chkShowNative);
    layout->addWidget(panel3);

    auto *splFirst = new QSplitter(Qt::Vertical, this);
    splFirst->setObjectName(QStringLiteral("splFirst"));
    auto *pnlTables = new QFrame(splFirst);
    pnlTables->setObjectName(QStringLiteral("pnlTables"));
    pnlTables->setFrameShape(QFrame::Panel);
    pnlTables->setFrameShadow(QFrame::Sunken);
    auto *tablesLayout = new QVBoxLayout(pnlTables);
    tablesLayout->setContentsMargins(1, 1, 1, 1);
    scrTables = new TRelationArea(this);
    tablesLayout->addWidget(scrTables);
    splFirst->addWidget(pnlTables);

    auto *splSecond = new QSplitter(Qt::Vertical, splFirst);
    splSecond->setObjectName(QStringLiteral("splSecond"));
    auto *pnlCriteria = new QWidget(splSecond);
    pnlCriteria->setObjectName(QStringLiteral("pnlCriteria"));
    auto *criteriaLayout = new QVBoxLayout(pnlCriteria);
    criteriaLayout->setContentsMargins(0, 0, 0, 0);
    pgMain = new QTabWidget(pnlCriteria);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    criteriaLayout->addWidget(pgMain);
    // Makes one tab with a grid inside and returns the grid. Both headers are hidden because the
    // model's own cells supply the titles, in column 0.
    const auto page = [this](const char *name, const char *caption, const char *gridName) {
        auto *tab = new QWidget(pgMain);
        tab->setObjectName(QLatin1String(name));
        auto *tabLayout = new QVBoxLayout(tab);
        tabLayout->setContentsMargins(0, 0, 0, 0);
        auto *grid = new QTableWidget(tab);
        grid->setObjectName(QLatin1String(gridName));
        grid->horizontalHeader()->hide();
        grid->verticalHeader()->hide();
        grid->verticalHeader()->setDefaultSectionSize(18);
        grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
        tabLayout->addWidget(grid);
        pgMain->addTab(tab, QLatin1String(caption));
        return grid;
    };
    grdCriteria = page("tbCriteria", "Criteria", "grdCriteria");
    grdAggregate = page("tbAggregate", "Aggregation", "grdAggregate");
    grdGroupBy = page("tbGroupBy", "Group By", "grdGroupBy");
    // Criteria values are typed straight into the cells, so this grid allows editing. The other
    // two take their content from drop-downs alone and refuse typing.
    grdCriteria->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grdAggregate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdGroupBy->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmbCriteria = DropDown("cmbCriteria", grdCriteria);
    cmbAggregate = DropDown("cmbAggregate", grdAggregate);
    cmbGroupBy = DropDown("cmbGroupBy", grdGroupBy);
    splSecond->addWidget(pnlCriteria);

    auto *pnlQuery = new QWidget(splSecond);
    pnlQuery->setObjectName(QStringLiteral("pnlQuery"));
    auto *queryLayout = new QVBoxLayout(pnlQuery);
    queryLayout->setContentsMargins(0, 0, 0, 0);
    txtQuery = new QsciScintilla(pnlQuery);
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    ApplyEditorSettings(txtQuery);
    txtQuery->setFont(QFont(QStringLiteral("Courier New"), 10));
    txtQuery->setEolMode(QsciScintilla::EolWindows);
    queryLayout->addWidget(txtQuery);
    splSecond->addWidget(pnlQuery);
    splFirst->setSizes({155, 300});
    splSecond->setSizes({122, 155});
    layout->addWidget(splFirst, 1);

    tmrMain = new QTimer(this);
    tmrMain->setObjectName(QStringLiteral("tmrMain"));
    // Fires once, 350 ms after Execute starts it, so the table picker opens when the dialog is
    // already running its event loop.
    tmrMain->setSingleShot(true);
    tmrMain->setInterval(350);

    // FormCreate: the grids with their titles, the Criteria page first.
    InitGrid(grdCriteria, m_model->Criteria, 85, 145);
    InitGrid(grdAggregate, m_model->Aggregates, 85, 145);
    InitGrid(grdGroupBy, m_model->GroupBy, 85, 185);
    pgMain->setCurrentIndex(0);
    chkEnableSQL92->setChecked(GlobalEnableSQL92);

    connect(btnClose, &QToolButton::clicked, this, [this] { accept(); });
    connect(btnAddTable, &QToolButton::clicked, this, [this] { btnAddTableClick(); });
    connect(tmrMain, &QTimer::timeout, this, [this] { btnAddTableClick(); });
    // Listens for clicked rather than toggled, so setting the box from code does not write the
    // setting again.
    connect(chkEnableSQL92, &QCheckBox::clicked, this, [this] { chkEnableSQL92Click(); });
    connect(grdCriteria, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { grdCriteriaSelectCell(row, column); });
    connect(grdAggregate, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { grdAggregateSelectCell(row, column); });
    connect(grdGroupBy, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { grdGroupBySelectCell(row, column); });
    // The activated signal comes from a choice by the user, not from setCurrentIndex or a refill,
    // so placing a drop-down over a cell does not count as choosing a value.
    connect(cmbCriteria, qOverload<int>(&QComboBox::activated), this, [this] { cmbCriteriaClick(); });
    connect(cmbAggregate, qOverload<int>(&QComboBox::activated), this, [this] { cmbAggregateClick(); });
    connect(cmbGroupBy, qOverload<int>(&QComboBox::activated), this, [this] { cmbGroupByClick(); });
    connect(grdCriteria, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        const int column = item->column();
        const int row = item->row();
        // Leaves out the title column and texts the model already has, so that a cell set to its
        // old value causes no rebuild.
        if (column < 1 || m_model->Criteria.Cell(column, row) == item->text())
            return;
        m_model->Criteria.SetCell(column, row, item->text());
        // A value typed under a field and an operator rebuilds the statement.
        if (row >= 2 && !m_model->Criteria.Cell(column, 0).isEmpty() && !m_model->Criteria.Cell(column, 1).isEmpty())
            SendWindowMessage(this, 3032);
    });
    grdCriteria->installEventFilter(this);
    for (QTableWidget *grid : {grdCriteria, grdAggregate, grdGroupBy}) {
        QComboBox *box = grid == grdCriteria ? cmbCriteria : grid == grdAggregate ? cmbAggregate : cmbGroupBy;
        // Scrolling closes the drop-down of that grid, and LeaveDropDown stores its choice first.
        // The box is captured by value, so each grid closes its own.
        const auto scrolled = [this, box] { LeaveDropDown(box); };
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    }
}

void TfrmWizard::InitGrid(QTableWidget *grid, const TTextGrid &cells, int firstWidth, int otherWidth)
{
    // Mind the order of arguments: TTextGrid takes column then row, QTableWidget row then column.
    // The number of columns is set here once; ShowGrid later adjusts the rows only.
    grid->setColumnCount(cells.ColumnCount());
    grid->setRowCount(cells.RowCount());
    grid->setColumnWidth(0, firstWidth);
    for (int c = 1; c < cells.ColumnCount(); ++c)
        grid->setColumnWidth(c, otherWidth);
    ShowGrid(grid, cells);
}

void TfrmWizard::ShowGrid(QTableWidget *grid, const TTextGrid &cells)
{
    // Without the blocker, each text set here would come back through itemChanged as if the user
    // had typed it, and could start another rebuild.
    const QSignalBlocker blocker(grid);
    if (grid->rowCount() != cells.RowCount())
        grid->setRowCount(cells.RowCount());
    for (int r = 0; r < cells.RowCount(); ++r) {
        for (int c = 0; c < cells.ColumnCount(); ++c) {
            QTableWidgetItem *item = grid->item(r, c);
            // Items are created on first use and kept, so their flags and background are set once,
            // and rows added later get theirs on the next call.
            if (!item) {
                item = new QTableWidgetItem;
                if (c == 0) {
                    // The title column stays fixed.
                    item->setFlags(Qt::ItemIsEnabled);
                    item->setBackground(palette().button());
                }
                grid->setItem(r, c, item);
            }
            // Touches only the cells that differ, so showing an unchanged grid again costs little.
            if (item->text() != cells.Cell(c, r))
                item->setText(cells.Cell(c, r));
        }
    }
}

void TfrmWizard::WriteCell(QTableWidget *grid, TTextGrid &cells, int column, int row, const QString &text)
{
    // Stores the text in the model and then in the widget with its signals blocked. As itemChanged
    // stays silent, a caller that wants the statement rebuilt must send message 3032 itself.
    cells.SetCell(column, row, text);
    const QSignalBlocker blocker(grid);
    if (QTableWidgetItem *item = grid->item(row, column))
        item->setText(text);
}

QString TfrmWizard::Execute(TDirectDB *connection, TDBTableCollection *tables)
{
    // Can be called again on the same window: connection and tables are replaced each time, before
    // the dialog runs, while boxes and grids keep their content.
    m_connection = connection;
    m_tables = tables;
    m_model->SetConnection(connection);
    m_model->SetTables(tables);
    if (!m_started) {
        // The picker opens by itself only for a new builder.
        m_started = true;
        tmrMain->start();
    }
    const int result = exec();
    // The dialog may close before the 350 ms are over; a timer left running would open the picker
    // with the wizard gone.
    tmrMain->stop();
    // Returns the editor's text, including changes made there by hand, or an empty string if the
    // dialog was not accepted.
    return result == QDialog::Accepted ? txtQuery->text() : QString();
}

void TfrmWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormActivate: the first value of the first criterion.
    grdCriteria->setCurrentCell(2, 1);
}

bool TfrmWizard::event(QEvent *event)
{
    // Messages arrive as events with a number, and other events fall through to the base class.
    // 3030 repaints the relations, 3031 adds the table named in its parameter and 3032 rebuilds
    // the statement.
    switch (WindowMessageEvent::MessageOf(event)) {
    case 3030:
        scrTables->viewport()->update();
        return true;
    case 3031: {
        // The parameter carries a pointer to the sender's names, which must still be valid when
        // the event is handled. A null pointer adds no table, but the busy cursor is taken away
        // all the same.
        const auto *message =
            reinterpret_cast<const TTableNameMessage *>(static_cast<WindowMessageEvent *>(event)->LParam());
        if (message)
            AddTable(message->Owner, message->Name);
        SetBusyCursor(false);
        return true;
    }
    case 3032:
        RegenerateSql();
        return true;
    default:
        return QDialog::event(event);
    }
}

bool TfrmWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdCriteria && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int row = grdCriteria->currentRow();
        // Typing in the last value row adds another one.
        if (!key->text().isEmpty() && row >= 2 && row == grdCriteria->rowCount() - 1) {
            m_model->AddCriteriaRow();
            ShowGrid(grdCriteria, m_model->Criteria);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- boxes and relations -----------------------------------------------------

TfrmTable *TfrmWizard::AddTable(const QString &owner, const QString &name)
{
    // The first box goes to 25, 25 and each later one to the right of the last with a gap of 20:
    // after a box at 25 with a width of 150, the next starts at 195. It keeps the last box's top,
    // except that 0 becomes 25.
    int left = 25;
    int top = 25;
    if (!m_boxes.isEmpty()) {
        const QRect last = m_boxes.last()->geometry();
        left = last.left() + last.width() + 20;
        top = last.top() == 0 ? 25 : last.top();
    }
    // The model creates the record first, since the frame needs it for its title, its columns and
    // its relation points.
    TQueryTableBox *box = m_model->AddTable(owner, name);
    auto *frame = new TfrmTable(this, box);
    scrTables->addSubWindow(frame);
    frame->setWindowTitle(box->TableName + QStringLiteral(" (") + box->Alias + QLatin1Char(')'));
    frame->LoadColumns();
    frame->move(left, top);
    frame->show();
    m_boxes.append(frame);
    // Comes after the frame is filled, moved and shown, because the end points of the lines depend
    // on where the boxes are.
    UpdateAllRelationPoints();
    RegenerateSql();
    return frame;
}

void TfrmWizard::UpdateAllRelationPoints()
{
    for (TfrmTable *box : m_boxes) {
        // Closed boxes are skipped: CloseBox tells the model only and leaves the frame in m_boxes.
        if (!box->Box()->Closed)
            box->UpdateRelationPoints();
    }
}

TRelation *TfrmWizard::AddRelation(const QPoint &leftPoint, const QPoint &rightPoint, const QString &leftField,
                                   const QString &rightField, TQueryTableBox *leftBox, TQueryTableBox *rightBox)
{
    // The model keeps the relation in its list; the pointer is returned for the caller's use. The
    // rebuild adds the new join to the statement.
    TRelation *relation = m_model->AddRelation(leftPoint, rightPoint, leftField, rightField, leftBox, rightBox);
    SendWindowMessage(this, 3032);
    return relation;
}

void TfrmWizard::CloseBox(TfrmTable *box) { m_model->CloseBox(box->Box()); }

void TfrmWizard::RegenerateSql()
{
    // A choice still open in a drop-down goes into its cell first; building
    // compacts the grids, and the widgets then show what the model holds.
    LeaveDropDown(cmbCriteria);
    LeaveDropDown(cmbAggregate);
    LeaveDropDown(cmbGroupBy);
    const QString text = m_model->GenerateText(chkShowNative->isChecked());
    ShowGrid(grdCriteria, m_model->Criteria);
    ShowGrid(grdAggregate, m_model->Aggregates);
    ShowGrid(grdGroupBy, m_model->GroupBy);
    // Replaces the whole editor content, so changes made by hand in the statement last until the
    // next rebuild.
    txtQuery->setText(text);
}

void TfrmWizard::PaintRelations(QPainter &painter)
{
    // Clears the viewport before drawing, so lines from before a box was moved or a relation ended
    // do not remain.
    painter.fillRect(QRect(QPoint(0, 0), scrTables->viewport()->size()), palette().window());
    for (const TRelation *relation : m_model->Relations()) {
        if (relation->IsLive())
            DrawRelation(painter, relation);
    }
}

// Draws a small square at each end and a line of three parts between them, with "1" at the left
// point and "M" at the right point. The pen is two wide for the selected relation and one for the
// others.
void TfrmWizard::DrawRelation(QPainter &painter, const TRelation *relation)
{
    const QPoint a = relation->LeftPoint;
    const QPoint b = relation->RightPoint;
    painter.save();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawRect(QRect(a.x() - 2, a.y() - 2, 4, 4));
    painter.drawRect(QRect(b.x() - 2, b.y() - 2, 4, 4));
    painter.restore();
    painter.save();
    QPen pen(palette().windowText().color());
    pen.setWidth(relation->Selected ? 2 : 1);
    painter.setPen(pen);
    // The line leaves each end level for 10 pixels, towards the other end. From (100, 50) to (300,
    // 90) it runs through (110, 50) and (290, 90); with the ends swapped the step is -10 and the
    // bends still lie between them.
    const int step = a.x() < b.x() ? 10 : -10;
    painter.drawText(QPoint(a.x() + step, a.y() + 4 + painter.fontMetrics().ascent() / 2), QStringLiteral("1"));
    painter.drawText(QPoint(b.x() - step, b.y() + 4 + painter.fontMetrics().ascent() / 2), QStringLiteral("M"));
    const QPoint points[] = {a, QPoint(a.x() + step, a.y()), QPoint(b.x() - step, b.y()), b};
    painter.drawPolyline(points, 4);
    painter.restore();
}

void TfrmWizard::HitTestRelation(int x, int y)
{
    const QList<TRelation *> relations = m_model->Relations();
    // Clears the old selection first, so at most one relation is selected afterwards and a click
    // on empty ground selects none.
    for (TRelation *relation : relations)
        relation->Selected = false;
    // Goes backwards through the list because later relations are painted over earlier ones: where
    // lines cross, the one on top is picked.
    for (auto it = relations.crbegin(); it != relations.crend(); ++it) {
        TRelation *relation = *it;
        if (!relation->IsLive())
            continue;
        const QPoint a = relation->LeftPoint;
        const QPoint b = relation->RightPoint;
        // The formula below measures to an endless line, so points beyond the two ends are ruled
        // out here. Ends with the same x leave no room between them, and such a relation is not
        // picked.
        if (!(x > std::min(a.x(), b.x()) && x < std::max(a.x(), b.x())))
            continue;
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length <= 0)
            continue;
        // Distance from the point to the straight line between the ends, ignoring the level
        // pieces. For (100, 50) to (300, 90), a click at (200, 72) gives 400 / 204, about 2, and
        // hits; one at (200, 75) gives 1000 / 204, about 4.9, and misses.
        const double distance = std::abs(dy * (x - a.x()) - dx * (y - a.y())) / length;
        if (distance < 4) {
            relation->Selected = true;
            break;
        }
    }
    // Repaints after a miss as well, so that a relation that lost its selection goes back to the
    // thin line.
    scrTables->viewport()->update();
}

void TfrmWizard::scrTablesDblClick()
{
    for (TRelation *relation : m_model->Relations()) {
        // Handles the first selected live relation and returns; with none selected, a double-click
        // does nothing.
        if (!relation->Selected || !relation->IsLive())
            continue;
        TfrmJoinProp dialog(this);
        // Without a connection neither kind of outer join is offered.
        const bool left = m_connection && m_connection->SupportsLeftOuterJoin();
        const bool right = m_connection && m_connection->SupportsRightOuterJoin();
        dialog.Execute(relation, left, right, GlobalEnableSQL92, m_model->OpenBoxCount());
        // Sent whatever the dialog's outcome: the statement is rebuilt for a changed join, and the
        // lines are painted again.
        SendWindowMessage(this, 3032);
        SendWindowMessage(this, 3030);
        return;
    }
}

void TfrmWizard::btnAddTableClick()
{
    // A click on the button may come before the opening timer fires; stopping it keeps the picker
    // from opening a second time.
    tmrMain->stop();
    // Created on first use as a child of the wizard and used again afterwards, so it is destroyed
    // along with the window.
    if (!m_picker)
        m_picker = new TfrmPickTables(this);
    m_picker->Execute(m_tables, this, false);
}

void TfrmWizard::chkEnableSQL92Click()
{
    // The choice is global and is written to the settings, so later wizard windows start with it.
    // The statement on show is not rebuilt here.
    GlobalEnableSQL92 = chkEnableSQL92->isChecked();
    WriteSetting(QStringLiteral("EnableSQL92"), GlobalEnableSQL92 ? QStringLiteral("Yes") : QStringLiteral("No"),
                 QStringLiteral("Tabrix_Configuration_Section"));
}

// ---- drop-downs over the grids -------------------------------------------------

void TfrmWizard::PlaceDropDown(QTableWidget *grid, QComboBox *box, int row, int column)
{
    // The rectangle is measured now, so the list must be filled first: FillFieldList may widen the
    // column.
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    box->setGeometry(cell.left() + 2, cell.top(), cell.width(), std::max(cell.height(), box->sizeHint().height()));
    // Ties the box to its cell; the handlers write to this cell even after the grid's current cell
    // has moved on.
    box->setProperty(kCellColumn, column);
    box->setProperty(kCellRow, row);
    const QString current = grid->item(row, column) ? grid->item(row, column)->text() : QString();
    // An empty cell, or a text that is not in the list, shows no selection. cmbCriteriaExit takes
    // that as no choice and leaves the cell alone.
    box->setCurrentIndex(current.isEmpty() ? -1 : box->findText(current));
    box->show();
    box->raise();
}

void TfrmWizard::FillFieldList(QComboBox *box, QTableWidget *grid, int column)
{
    box->clear();
    const QFontMetrics metrics(grid->font());
    for (const QString &item : m_model->FieldList()) {
        box->addItem(item);
        const int width = metrics.horizontalAdvance(item);
        // Widens the column for a long name but does not shrink it. In a column of 145, a name of
        // 150 pixels makes it 170, and a following one of 160 then fits. The extra 20 leaves room
        // beside the text.
        if (width > grid->columnWidth(column))
            grid->setColumnWidth(column, width + 20);
    }
}

void TfrmWizard::LeaveDropDown(QComboBox *box)
{
    // A hidden box has nothing to store, which makes repeated calls harmless, such as those from
    // RegenerateSql for all three boxes.
    if (!box->isVisible())
        return;
    // The exit handlers need the cell stored in the box, so they run before it is reset to -1.
    // cmbGroupBy has none, because its click handler has already written the choice.
    if (box == cmbCriteria)
        cmbCriteriaExit();
    else if (box == cmbAggregate)
        cmbAggregateExit();
    box->hide();
    box->setProperty(kCellColumn, -1);
    box->setProperty(kCellRow, -1);
}

void TfrmWizard::grdCriteriaSelectCell(int row, int column)
{
    // Stores the choice made for the previous cell before the same box is refilled for the new
    // one.
    LeaveDropDown(cmbCriteria);
    // Row 0 takes a field and row 1 an operator from a list; from row 2 on, values are typed, and
    // column 0 holds titles.
    if (column < 1 || row > 1 || row < 0)
        return;
    if (row == 0) {
        FillFieldList(cmbCriteria, grdCriteria, column);
    } else {
        cmbCriteria->clear();
        // The operators are asked for by column, so the model can fit them to that column's
        // criterion; the list is built afresh on each visit.
        cmbCriteria->addItems(m_model->FillOperatorList(column));
    }
    PlaceDropDown(grdCriteria, cmbCriteria, row, column);
}

void TfrmWizard::grdAggregateSelectCell(int row, int column)
{
    LeaveDropDown(cmbAggregate);
    // As in the criteria grid, column 0 is left out and two rows have lists, but here row 1
    // chooses an aggregate function from a fixed set.
    if (column < 1 || row > 1 || row < 0)
        return;
    if (row == 0) {
        FillFieldList(cmbAggregate, grdAggregate, column);
    } else {
        cmbAggregate->clear();
        cmbAggregate->addItems(TQueryBuilder::FunctionNames());
    }
    PlaceDropDown(grdAggregate, cmbAggregate, row, column);
}

void TfrmWizard::grdGroupBySelectCell(int row, int column)
{
    LeaveDropDown(cmbGroupBy);
    // The fields to group by stand in column 1, one to a row, so every row of that column offers
    // the list.
    if (column != 1 || row < 0)
        return;
    cmbGroupBy->clear();
    // Read anew each time, since the user may have ticked or unticked fields in the table boxes
    // since the last visit.
    cmbGroupBy->addItems(m_model->CheckedFieldList());
    PlaceDropDown(grdGroupBy, cmbGroupBy, row, column);
}

void TfrmWizard::cmbCriteriaClick()
{
    const int column = CellColumn(cmbCriteria);
    const int row = CellRow(cmbCriteria);
    const TTextGrid &cells = m_model->Criteria;
    // The field and its operator both chosen: the statement is rebuilt now;
    // otherwise the choice is written when the drop-down is left.
    if ((row == 0 && !cells.Cell(column, 1).isEmpty()) || (row == 1 && !cells.Cell(column, 0).isEmpty())) {
        // Written before the message, so the rebuild sees the choice. RegenerateSql then leaves
        // the drop-down, which matters because building may compact the grid and move the cell it
        // stood over.
        WriteCell(grdCriteria, m_model->Criteria, column, row, cmbCriteria->currentText());
        SendWindowMessage(this, 3032);
    }
}

void TfrmWizard::cmbCriteriaExit()
{
    const int column = CellColumn(cmbCriteria);
    const int row = CellRow(cmbCriteria);
    // With no cell or no selection the model keeps its value, so passing through a cell does not
    // empty it.
    if (column < 1 || cmbCriteria->currentIndex() < 0)
        return;
    WriteCell(grdCriteria, m_model->Criteria, column, row, cmbCriteria->currentText());
}

void TfrmWizard::cmbAggregateClick()
{
    const int column = CellColumn(cmbAggregate);
    const int row = CellRow(cmbAggregate);
    if (column < 1)
        return;
    // Unlike a criterion, the choice is stored at once, even while its partner cell is empty; the
    // rebuild waits until both field and function are there.
    WriteCell(grdAggregate, m_model->Aggregates, column, row, cmbAggregate->currentText());
    const TTextGrid &cells = m_model->Aggregates;
    if ((row == 0 && !cells.Cell(column, 1).isEmpty()) || (row == 1 && !cells.Cell(column, 0).isEmpty()))
        SendWindowMessage(this, 3032);
}

void TfrmWizard::cmbAggregateExit()
{
    const int column = CellColumn(cmbAggregate);
    // The click has already stored the choice, so leaving only tidies up: a function without a
    // field is emptied. Someone who picks the function first and then moves on without a field
    // finds it gone.
    if (column >= 1 && m_model->Aggregates.IsEmptyCell(column, 0))
        WriteCell(grdAggregate, m_model->Aggregates, column, 1, QString());
}

void TfrmWizard::cmbGroupByClick()
{
    const int column = CellColumn(cmbGroupBy);
    const int row = CellRow(cmbGroupBy);
    if (column != 1)
        return;
    // A group field needs no partner cell, so each choice is stored and the statement rebuilt
    // straight away.
    WriteCell(grdGroupBy, m_model->GroupBy, column, row, cmbGroupBy->currentText());
    SendWindowMessage(this, 3032);
}
