/*
 * Shows a procedure's parameters for editing, runs the call in the background and displays what it
 * returned. Open builds the call and the task that executes it; the grid rows match the call's
 * entries by index, and edits go straight into those entries. Execute binds the query text and
 * values, marks the window as running and starts the task, whose end arrives as message 3037.
 * OnCallFinished then reads the results or reports the errors. While m_running is set the call
 * must stay alive, so closing is postponed until that message has been handled.
 */
#include "design/ui/frmspwizard.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "app/windowmessage.h"
#include "catalog/dbtablecollection.h"
#include "catalog/procedurecall.h"
#include "catalog/serveroutput.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/mthreads.h"
#include "design/spthreadtwo.h"
#include "results/resultcells.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace {
// Gives the text for the Type column. A code outside 1 to 5 is shown as "Unknown" and, by
// IsEditable, cannot be edited.
QString KindText(qint16 colType)
{
    switch (colType) {
    case 1:
        return QStringLiteral("Input");
    case 2:
        return QStringLiteral("Input/Output");
    case 3:
        return QStringLiteral("Result Column");
    case 4:
        return QStringLiteral("Output");
    case 5:
        return QStringLiteral("Return Value");
    default:
        return QStringLiteral("Unknown");
    }
}

// Just input (1) and input/output (2) take a value from the user; the other kinds are shown
// read-only.
bool IsEditable(qint16 colType) { return colType == 1 || colType == 2; }

// A NULL is shown as the result grids show it, and told apart from a text
// by its look.
void MarkNull(QTableWidgetItem *item)
{
    QFont font = item->font();
    font.setItalic(true);
    item->setFont(font);
    item->setForeground(Qt::gray);
    item->setData(Qt::UserRole, true);
}

// The rows of a result as the Result grid shows them: the header row, then
// one row per fetched row; a call without rows gives one empty cell.
void FillResultGrid(QTableWidget *grid, const TProcedureResult &result)
{
    // Removes the cells of the previous result, so none of them shows through when the new one is
    // smaller.
    grid->clear();
    if (result.rows.isEmpty()) {
        grid->setColumnCount(1);
        grid->setRowCount(1);
        return;
    }
    grid->setColumnCount(int(result.headers.size()));
    // The column names take grid row 0, as the result grid's own header is hidden. Three fetched
    // rows need four grid rows, and fetched row r lands in row r + 1.
    grid->setRowCount(int(result.rows.size()) + 1);
    // A column is as wide as its values' display size says, and never
    // narrower than its header.
    const QFontMetrics metrics(grid->font());
    const int padding = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 8;
    for (int c = 0; c < result.headers.size(); ++c) {
        grid->setItem(0, c, new QTableWidgetItem(result.headers.at(c)));
        // A column without a given width starts from 80. With a width of 40 and a header needing
        // 62 including padding, the column becomes 62 wide.
        grid->setColumnWidth(c, qMax(result.widths.value(c, 80), metrics.horizontalAdvance(result.headers.at(c)) + padding));
    }
    for (int r = 0; r < result.rows.size(); ++r) {
        const QStringList &row = result.rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            // Missing null information counts as not null, so the cell then shows its text.
            const bool isNull = result.nulls.value(r).value(c, false);
            auto *item = new QTableWidgetItem(isNull ? GridNullText() : row.at(c));
            if (isNull)
                MarkNull(item);
            grid->setItem(r + 1, c, item);
        }
    }
}
} // namespace

TfrmSPWizard::TfrmSPWizard(QWidget *owner) : QDialog(owner)
{
    BuildForm();
}

// Waits by processing events, because m_running is cleared when message 3037 is delivered to
// event(); blocking the thread would keep that message from arriving.
TfrmSPWizard::~TfrmSPWizard()
{
    // The buffers and the task are the driver's until the call has ended.
    while (m_running)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Builds the widgets and connections once. The parameter grid has no rows until Open supplies a
// call.
void TfrmSPWizard::BuildForm()
{
    setObjectName(QStringLiteral("frmSPWizard"));
    setWindowTitle(QStringLiteral("Stored Procedure Wizard"));
    resize(640, 520);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("Procedure Name:"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    bold.setUnderline(true);
    caption->setFont(bold);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblProcName"));
    top->addWidget(caption);
    top->addWidget(lblName, 1);
    layout->addLayout(top);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    grdMain = new QTableWidget(splitter);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    grdMain->setColumnCount(3);
    grdMain->setHorizontalHeaderLabels(
        {QStringLiteral("Parameter name"), QStringLiteral("Type"), QStringLiteral("Value")});
    grdMain->verticalHeader()->hide();
    grdMain->setSelectionMode(QAbstractItemView::SingleSelection);
    grdMain->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grdMain->setContextMenuPolicy(Qt::CustomContextMenu);
    // Routes the viewport's resize events through eventFilter, which shares the new width among
    // the columns.
    grdMain->viewport()->installEventFilter(this);
    connect(grdMain, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Changes made by FillGrid itself must not be written back, as they would clear the
        // returned marks. Otherwise just the Value column counts, and the row must have an entry.
        if (m_filling || !m_call || item->column() != 2 || item->row() >= m_call->Entries().size())
            return;
        SPGridContent &entry = m_call->Entries()[item->row()];
        entry.value = item->text();
        // A typed value is no longer one the call returned, so it loses the mark and the red
        // colour that goes with it.
        entry.returned = false;
        item->setForeground(palette().text());
    });

    ppmGrid = new QMenu(this);
    ppmGrid->setObjectName(QStringLiteral("ppmGrid"));
    QAction *copyName = ppmGrid->addAction(QStringLiteral("Copy Name to Clipboard"), this,
                                           &TfrmSPWizard::CopyNametoClipboard1Click);
    copyName->setObjectName(QStringLiteral("CopyNametoClipboard1"));
    QAction *copyValue = ppmGrid->addAction(QStringLiteral("Copy Value To Clipboard"), this,
                                            &TfrmSPWizard::CopyToClipboard1Click);
    copyValue->setObjectName(QStringLiteral("CopyToClipboard1"));
    ppmGrid->addSeparator();
    QAction *zoom = ppmGrid->addAction(QStringLiteral("Zoom ..."), this, &TfrmSPWizard::Zoom1Click);
    zoom->setObjectName(QStringLiteral("Zoom1"));
    connect(grdMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ppmGrid->popup(grdMain->viewport()->mapToGlobal(at)); });

    pgcMain = new QTabWidget(splitter);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    txtQuery = new QsciScintilla(pgcMain);
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    ApplyEditorSettings(txtQuery);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(13);
    txtQuery->setFont(courier);
    pgcMain->addTab(txtQuery, QStringLiteral("Query"));
    grdResult = new QTableWidget(pgcMain);
    grdResult->setObjectName(QStringLiteral("grdResult"));
    grdResult->horizontalHeader()->hide();
    grdResult->verticalHeader()->hide();
    grdResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A single empty cell, the same look that FillResultGrid gives a call without rows.
    grdResult->setColumnCount(1);
    grdResult->setRowCount(1);
    pgcMain->addTab(grdResult, QStringLiteral("Result"));
    layout->addWidget(splitter, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnExecute = new QPushButton(QStringLiteral("&Execute"), this);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    // Enter does not trigger Execute or Close as an automatic default button, so finishing a value
    // with Enter does not run the procedure.
    btnExecute->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnExecute);
    layout->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &TfrmSPWizard::reject);
    connect(btnExecute, &QPushButton::clicked, this, &TfrmSPWizard::btnExecuteClick);

    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->setSizeGripEnabled(false);
    layout->addWidget(stbMain);
}

// Prepares the window for one procedure without showing it. The task receives a plain pointer to
// the call, so the call is created first and has to outlive it. The stored values are copied in
// before FillGrid, or the grid would not show them.
void TfrmSPWizard::Open(TDirectDB *connection, TDBPlugin *plugin, TDBProcs *procedure)
{
    m_connection = connection;
    m_plugin = plugin;
    lblName->setText(procedure->Name);
    m_call = std::make_unique<TProcedureCall>(connection, procedure, plugin);
    m_task = std::make_unique<SPThreadTwo>(this, connection, m_call.get());
    // The in-place editor starts from the values the records kept.
    const QList<TDBProcFields *> fields = procedure->fields ? *procedure->fields : QList<TDBProcFields *>();
    // Entries and fields are paired by position and the loop stops at the shorter list; entries
    // beyond it keep the value they were built with.
    for (int i = 0; i < m_call->Entries().size() && i < fields.size(); ++i)
        m_call->Entries()[i].value = fields.at(i)->value;
    FillGrid();
    pgcMain->setCurrentIndex(0);
    // The user may edit this text; Execute passes the editor's content, not the original call
    // text, to PrepareAndBind.
    txtQuery->setText(m_call->CallText());
}

// Looks the procedure up and runs the window modally. When it is not found, or there is no
// collection, a message appears and the window is not opened.
void TfrmSPWizard::doModal(const QString &owner, const QString &name, TDirectDB *connection, TDBPlugin *plugin,
                           TDBProcCollection *procedures)
{
    lblName->setText(name);
    TDBProcs *procedure = procedures ? procedures->Find(owner, name) : nullptr;
    if (!procedure) {
        DebugLog(QStringLiteral("ERROR: Inside TfrmSPWizard::doModal(). Procedure not found in the proc list"));
        ShowInfo(QStringLiteral("Procedure name is not found"));
        return;
    }
    Open(connection, plugin, procedure);
    exec();
    // The task goes first because it holds a pointer to the call. The call has ended by now, since
    // reject keeps the modal loop going while it runs.
    m_task.reset();
    m_call.reset();
}

// Runs the procedure without opening this window. The result is true whenever the call succeeded,
// even without rows; in that case, or on failure, the given grid keeps its old content.
bool TfrmSPWizard::runSilently(TDirectDB *connection, TDBProcs *procedure, QTableWidget *grid)
{
    TProcedureResult result;
    if (!RunProcedureSilently(connection, procedure, &result))
        return false;
    if (grid && !result.rows.isEmpty())
        FillResultGrid(grid, result);
    return true;
}

// Redraws the parameter rows from the entries, with row r showing entry r, which CurrentEntry and
// the edit handler rely on. Returned values appear in red and a returned NULL as the grids' null
// text; that text goes into the cell and not into the entry.
void TfrmSPWizard::FillGrid()
{
    // Set for the whole fill, because setting items makes the table report changes that the
    // itemChanged handler would take for typing.
    m_filling = true;
    const QList<SPGridContent> &entries = m_call->Entries();
    grdMain->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r) {
        const SPGridContent &entry = entries.at(r);
        auto *name = new QTableWidgetItem(entry.name + QStringLiteral("  (") + entry.typeName + QLatin1Char(')'));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto *kind = new QTableWidgetItem(KindText(entry.colType));
        kind->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool returnedNull = entry.returned && entry.isNull;
        auto *value = new QTableWidgetItem(returnedNull ? GridNullText() : entry.value);
        value->setFlags(IsEditable(entry.colType) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                                  : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (returnedNull)
            MarkNull(value);
        else if (entry.returned)
            value->setForeground(Qt::red);
        grdMain->setItem(r, 0, name);
        grdMain->setItem(r, 1, kind);
        grdMain->setItem(r, 2, value);
    }
    m_filling = false;
    LayoutParameterGrid();
}

// Splits the visible width 30/15/55 and takes one and a half scroll bar widths off the last
// column. At 600 pixels with a 16 pixel scroll bar that gives 180, 90 and 330 - 24 = 306. The
// Value column keeps at least 40 in a very narrow window.
void TfrmSPWizard::LayoutParameterGrid()
{
    const int width = grdMain->viewport()->width();
    const int scroll = grdMain->verticalScrollBar()->sizeHint().width() * 15 / 10;
    grdMain->setColumnWidth(0, width * 30 / 100);
    grdMain->setColumnWidth(1, width * 15 / 100);
    grdMain->setColumnWidth(2, qMax(40, width * 55 / 100 - scroll));
}

void TfrmSPWizard::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutParameterGrid();
}

bool TfrmSPWizard::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's columns share its visible width: laid out again whenever
    // that width is known or changes (the dialog's own size arrives first).
    if (watched == grdMain->viewport() && event->type() == QEvent::Resize)
        LayoutParameterGrid();
    // The base class result is passed on, so the viewport still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

// Marks the start and end of a call. The calls must come in pairs, since Qt stacks override
// cursors. Close stays enabled here so that a request to close can be noted while the call runs.
void TfrmSPWizard::SetRunning(bool running)
{
    m_running = running;
    btnExecute->setEnabled(!running);
    grdMain->setEnabled(!running);
    if (running) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        stbMain->showMessage(QStringLiteral("Sending request. Please wait..."));
    } else {
        QApplication::restoreOverrideCursor();
        stbMain->clearMessage();
    }
}

// Checks that a call can start, binds the values, then hands over to the task and returns at once;
// the outcome comes later through OnCallFinished.
void TfrmSPWizard::btnExecuteClick()
{
    if (m_running || !m_call)
        return;
    if (m_connection && m_connection->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        // The grid takes the focus back from an open cell editor, which commits its text into the
        // entry through itemChanged. This has to happen before PrepareAndBind reads the entries.
        return;
    }
    // A value being typed counts.
    if (QWidget *editor = grdMain->focusWidget(); editor && editor != grdMain)
        grdMain->setFocus();
    QString error;
    QStringList warnings;
    // A failed bind stops here, with a message if there is an error text. Warnings, in contrast,
    // are shown and the call goes ahead.
    if (!m_call->PrepareAndBind(txtQuery->text(), &error, &warnings)) {
        if (!error.isEmpty())
            ShowError(error);
        stbMain->clearMessage();
        return;
    }
    for (const QString &warning : warnings)
        ShowError(warning);
    // Shows the entries as PrepareAndBind left them, before the grid is disabled for the run.
    FillGrid();
    // The running flag is set before the task starts, because OnCallFinished ignores a completion
    // that arrives while it is not set.
    SetRunning(true);
    m_task->Start();
}

// Receives the end of the call as a window message whose WParam carries the status. Returning true
// tells Qt that the event was handled.
bool TfrmSPWizard::event(QEvent *event)
{
    if (WindowMessageEvent::MessageOf(event) == 3037) {
        OnCallFinished(int(static_cast<WindowMessageEvent *>(event)->WParam()));
        return true;
    }
    return QDialog::event(event);
}

// Ends the run. Statuses 0 and 1 count as success and their results are read; any other status
// discards the call and reports the errors.
void TfrmSPWizard::OnCallFinished(int status)
{
    if (!m_running)
        return;
    // Runs first because it clears the status bar; done later, it would wipe the notes shown
    // below.
    SetRunning(false);
    if (status == 0 || status == 1) {
        TProcedureResult result;
        QStringList notes;
        m_call->ReadResults(&result, &notes);
        ShowResults(result);
        if (!notes.isEmpty())
            stbMain->showMessage(notes.join(QLatin1Char(' ')));
    } else {
        // The error text is fetched before the call is discarded. If ShownErrors says the errors
        // were already displayed, no second box appears; if there is no text at all, a general
        // message is shown instead.
        const QString text = ShownErrors(m_connection) ? QString() : m_connection->GetErrorListText(true);
        m_call->Discard();
        if (!text.isEmpty())
            ShowError(text);
        else if (!ShownErrors(m_connection))
            ShowError(QStringLiteral("The procedure call failed."));
    }
    // Carries out a close requested during the call, now that the results have been read or
    // discarded.
    if (m_closePending) {
        m_closePending = false;
        QDialog::reject();
    }
}

// Fills both grids: the fetched rows go to the Result tab, which is brought to the front, and
// output values go to the parameter grid. ReadResults must have run before, as FillGrid shows what
// the entries hold.
void TfrmSPWizard::ShowResults(const TProcedureResult &result)
{
    FillResultGrid(grdResult, result);
    FillGrid();
    pgcMain->setCurrentIndex(1);
}

// The Close button, Esc and closeEvent all lead here. During a call the request is just
// remembered, and repeating it changes nothing; OnCallFinished closes the window afterwards.
void TfrmSPWizard::reject()
{
    if (m_running) {
        // The driver still writes into the buffers: the window goes when the call has ended.
        m_closePending = true;
        btnClose->setEnabled(false);
        stbMain->showMessage(QStringLiteral("Waiting for the procedure call to end..."));
        return;
    }
    QDialog::reject();
}

// The event is refused during a call, but reject still records the wish to close, so the user need
// not ask again.
void TfrmSPWizard::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

// Index of the entry under the grid's current row, or -1 when there is no call, no current row or
// no entry for it. Callers must test for a negative value before using it.
int TfrmSPWizard::CurrentEntry() const
{
    const int row = grdMain->currentRow();
    return m_call && row >= 0 && row < m_call->Entries().size() ? row : -1;
}

// Copies the bare parameter name, without the type that the cell shows in brackets after it.
void TfrmSPWizard::CopyNametoClipboard1Click()
{
    const int row = CurrentEntry();
    if (row < 0) {
        ShowError(QStringLiteral("No content available to copy"));
        return;
    }
    QApplication::clipboard()->setText(m_call->Entries().at(row).name);
}

// Copies the entry's value and not the cell's text, so the null text displayed for a returned NULL
// is not what gets copied.
void TfrmSPWizard::CopyToClipboard1Click()
{
    const int row = CurrentEntry();
    if (row < 0) {
        ShowError(QStringLiteral("No content available to copy"));
        return;
    }
    QApplication::clipboard()->setText(m_call->Entries().at(row).value);
}

// Shows the entry's value in a read-only window with room for long or multi-line text. The dialog
// lives on the stack and owns its widgets, so they all go when exec returns and the method ends.
void TfrmSPWizard::Zoom1Click()
{
    const int row = CurrentEntry();
    if (row < 0) {
        ShowError(QStringLiteral("No content available to zoom"));
        return;
    }
    QDialog zoom(this);
    zoom.setObjectName(QStringLiteral("frmZoom"));
    zoom.setWindowTitle(m_call->Entries().at(row).name);
    auto *layout = new QVBoxLayout(&zoom);
    auto *text = new QPlainTextEdit(m_call->Entries().at(row).value, &zoom);
    text->setReadOnly(true);
    layout->addWidget(text);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close, &zoom);
    // The Close button has the reject role, so the box reports it as rejected; without this
    // connection it would not close the window.
    connect(box, &QDialogButtonBox::rejected, &zoom, &QDialog::reject);
    layout->addWidget(box);
    zoom.resize(480, 320);
    zoom.exec();
}
