/*
 * Shows a stand-alone report: one tab for each result grid, then the Messages page. The first show
 * queues LoadReport, which reads the header through TExeGen and takes one of two paths: without a
 * connection string the stored rows are shown; with one each stored block is still read, and fresh
 * rows replace it where its query succeeds. Menu commands work on ActiveGrid(), while clicks
 * arrive through TViewerGridRelay. Grid coordinates count the row-number column and the header row
 * as 0, so they are one higher than the view's own indexes, and cell (0, 0) carries the statement.
 */
#include "viewer/ui/frmtabrixvue.h"

#include "app/msgbox.h"
#include "app/startupsettings.h"
#include "app/textutil.h"
#include "app/ui/frmstatusmessage.h"
#include "app/ui/screenplacement.h"
#include "dbaccess/connstring.h"
#include "dbaccess/directdb.h"
#include "dbaccess/ui/frmlogin.h"
#include "query/ui/frmparam.h"
#include "results/exegen.h"
#include "results/gridcopy.h"
#include "results/resultcells.h"
#include "results/resultgridobject.h"
#include "results/ui/frmgridprintwizard.h"
#include "results/ui/frmgridsearch.h"
#include "results/ui/frmzoom.h"
#include "results/ui/gridcellpainter.h"
#include "results/ui/gridmouserelay.h"
#include "results/ui/gridprintjob.h"
#include "results/ui/printdialogs.h"
#include "results/ui/virtualstringgrid.h"
#include "viewer/exeheader.h"
#include "viewer/reportgrids.h"
#include "viewer/ui/frmreporterabout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// Hands a grid's clicks to the window in grid coordinates.
class TViewerGridRelay : public TGridMouseRelay
{
public:
    // Each handler passes Grid() along, so one window can serve the clicks of all its tabs.
    TViewerGridRelay(TfrmTabrixvue *window, TVirtualStringGrid *grid) : TGridMouseRelay(grid), m_window(window) {}

protected:
    void GridDblClick(int column, int row) override { m_window->GridDblClick(Grid(), column, row); }
    void GridMouseUp(int column, int row, const QPoint &posInCell, const QPoint &) override
    {
        m_window->GridMouseUp(Grid(), column, row, posInCell);
    }
    void GridHeaderMouseUp(int column, const QPoint &posInSection) override
    {
        m_window->GridHeaderMouseUp(Grid(), column, posInSection);
    }

private:
    TfrmTabrixvue *m_window;
};

// The text a grid shows for a cell: the column name alone in the header row.
QString DisplayText(TVirtualStringGrid *grid, int column, int row)
{
    // Positions outside the grid give an empty text, so callers may pass a column or row without
    // testing it first.
    if (!grid || column < 0 || row < 0 || column >= grid->GridColumnCount() || row >= grid->GridRowCount())
        return QString();
    const QString text = grid->GetCell(column, row);
    return row == 0 ? ColumnNameOfHeaderCell(text) : text;
}

// Whole keys are compared in any letter case. ConnectForRefresh uses this to see whether the
// stored string carries a password and to leave such keys out when it builds a new one.
bool IsPasswordKey(const QString &key)
{
    return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0
        || key.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0;
}

// The keys that a user name from the login dialog replaces.
bool IsUserKey(const QString &key)
{
    return key.compare(QLatin1String("UID"), Qt::CaseInsensitive) == 0
        || key.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0
        || key.compare(QLatin1String("USERNAME"), Qt::CaseInsensitive) == 0;
}

// A value as a connection string writes it: braced when it holds ";", "{"
// or "}" or blanks at its ends ("}" doubled inside).
QString ConnValue(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}'))
        && value.trimmed() == value)
        return value;
    QString inner = value;
    inner.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + inner + QLatin1Char('}');
}

} // namespace

TfrmTabrixvue::TfrmTabrixvue(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent)
    , m_arguments(arguments)
{
    setObjectName(QStringLiteral("frmTabrixvue"));
    setWindowTitle(QStringLiteral("Zevoded Aziro Zuruziza"));
    resize(598, 609);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    pgcActiveAnswer = new QTabWidget(this);
    pgcActiveAnswer->setObjectName(QStringLiteral("pgcActiveAnswer"));
    tbMessages = new QWidget(pgcActiveAnswer);
    tbMessages->setObjectName(QStringLiteral("tbMessages"));
    // Tag 0 marks the Messages page. Result pages have tags from 1 up, and ActiveGrid() and
    // ClearResultTabs() tell the two kinds apart by this value.
    tbMessages->setProperty("Tag", 0);
    auto *layout = new QVBoxLayout(tbMessages);
    layout->setContentsMargins(0, 0, 0, 0);
    txtMessages = new QPlainTextEdit(tbMessages);
    txtMessages->setObjectName(QStringLiteral("txtMessages"));
    txtMessages->setReadOnly(true);
    txtMessages->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(txtMessages);
    pgcActiveAnswer->addTab(tbMessages, QStringLiteral("Messages"));
    setCentralWidget(pgcActiveAnswer);

    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    setStatusBar(stbMain);

    // Has to run before the Debug entry is shown or hidden below, since it creates mnuDebug.
    BuildMenus();

    devMode = reportgrids::IsDevMode(arguments);
    mnuDebug->setVisible(reportgrids::HasDebugSwitch(arguments));
    // The viewer keeps no settings: it opens centred, within the screen.
    PlaceOnScreen(this, true);
}

TfrmTabrixvue::~TfrmTabrixvue() = default;

// Builds the menu bar and the grids' popup menu. Both use the same slots for copying, searching
// and printing, so a change to one slot reaches both menus.
void TfrmTabrixvue::BuildMenus()
{
    // Creates an action, connects it to a slot of this window and gives it its object name; a
    // shortcut is set only when one is passed. Exit1 is made without it, because its slot belongs
    // to QWidget and does not fit the pointer type.
    const auto add = [this](QMenu *menu, const QString &caption, const char *name, void (TfrmTabrixvue::*slot)(),
                            const QKeySequence &keys = QKeySequence()) {
        QAction *action = menu->addAction(caption, this, slot);
        action->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty())
            action->setShortcut(keys);
        return action;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    Print1 = add(file, QStringLiteral("&Print ..."), "Print1", &TfrmTabrixvue::Print1Click, QKeySequence(QStringLiteral("Ctrl+P")));
    PrintSetup1 = add(file, QStringLiteral("Print &Setup ..."), "PrintSetup1", &TfrmTabrixvue::PrintSetup1Click);
    file->addSeparator();
    Exit1 = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Exit1->setShortcut(QKeySequence(QStringLiteral("Ctrl+F4")));
    mnuDebug = add(file, QStringLiteral("Debug"), "mnuDebug", &TfrmTabrixvue::mnuDebugClick);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    Copy1 = add(edit, QStringLiteral("&Copy"), "Copy1", &TfrmTabrixvue::Copy1Click, QKeySequence(QStringLiteral("Ctrl+C")));
    QMenu *extended = edit->addMenu(QStringLiteral("E&xtended Copy"));
    extended->setObjectName(QStringLiteral("ExtendedCopy2"));
    Copyentirerow2 = add(extended, QStringLiteral("Copy entire row"), "Copyentirerow2", &TfrmTabrixvue::CopyEntireRow);
    Copyentirecolumn2 =
        add(extended, QStringLiteral("Copy entire column"), "Copyentirecolumn2", &TfrmTabrixvue::CopyEntireColumn);
    Copyentiregrid2 = add(extended, QStringLiteral("Copy entire grid"), "Copyentiregrid2", &TfrmTabrixvue::CopyEntireGrid);
    edit->addSeparator();
    Search2 = add(edit, QStringLiteral("Search ..."), "Search2", &TfrmTabrixvue::Search2Click);
    edit->addSeparator();
    Refresh1 = add(edit, QStringLiteral("Refresh Data"), "Refresh1", &TfrmTabrixvue::Refresh1Click, QKeySequence(Qt::Key_F5));
    About1 = menuBar()->addAction(QStringLiteral("About!"), this, &TfrmTabrixvue::About1Click);
    About1->setObjectName(QStringLiteral("About1"));

    ppmResultsGrid = new QMenu(this);
    ppmResultsGrid->setObjectName(QStringLiteral("ppmResultsGrid"));
    Resizecolumnstofittext1 = add(ppmResultsGrid, QStringLiteral("Resize columns to fit text"), "Resizecolumnstofittext1",
                                  &TfrmTabrixvue::Resizecolumnstofittext1Click);
    Search1 = add(ppmResultsGrid, QStringLiteral("Search ..."), "Search1", &TfrmTabrixvue::Search2Click);
    DisplaySQL1 = add(ppmResultsGrid, QStringLiteral("Display SQL ..."), "DisplaySQL1", &TfrmTabrixvue::DisplaySQL1Click);
    Displayallcolumns1 = add(ppmResultsGrid, QStringLiteral("Display all columns"), "Displayallcolumns1",
                             &TfrmTabrixvue::Displayallcolumns1Click);
    ppmResultsGrid->addSeparator();
    Copytoclipboard1 = add(ppmResultsGrid, QStringLiteral("Copy to clipboard"), "Copytoclipboard1", &TfrmTabrixvue::Copy1Click);
    QMenu *popupExtended = ppmResultsGrid->addMenu(QStringLiteral("Extended Copy"));
    popupExtended->setObjectName(QStringLiteral("ExtendedCopy1"));
    Copyentirerow1 = add(popupExtended, QStringLiteral("Copy entire row"), "Copyentirerow1", &TfrmTabrixvue::CopyEntireRow);
    Copyentirecolumn1 =
        add(popupExtended, QStringLiteral("Copy entire column"), "Copyentirecolumn1", &TfrmTabrixvue::CopyEntireColumn);
    Copyentiregrid1 = add(popupExtended, QStringLiteral("Copy entire grid"), "Copyentiregrid1", &TfrmTabrixvue::CopyEntireGrid);
    Zoom1 = add(ppmResultsGrid, QStringLiteral("Zoom ..."), "Zoom1", &TfrmTabrixvue::Zoom1Click);
    ppmResultsGrid->addSeparator();
    Print2 = add(ppmResultsGrid, QStringLiteral("Print ..."), "Print2", &TfrmTabrixvue::Print1Click);
    // The popup is shared by all grids, so the state of its entries is worked out anew each time
    // it opens.
    connect(ppmResultsGrid, &QMenu::aboutToShow, this, &TfrmTabrixvue::ppmResultsGridPopup);
}

void TfrmTabrixvue::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event again when the window is hidden and shown once more; the report must
    // be loaded only the first time.
    if (m_shown)
        return;
    m_shown = true;
    // From the event loop: a parameter dialog cancelled during the load
    // closes the window, which ends the program only once its loop runs.
    QTimer::singleShot(0, this, [this] {
        SetBusyCursor(true);
        LoadReport();
        SetBusyCursor(false);
    });
}

void TfrmTabrixvue::SetStatusText(const QString &text)
{
    stbMain->showMessage(text);
}

// ---------------------------------------------------------------------------
// Loading

void TfrmTabrixvue::LoadReport()
{
    // The reader lives for this one load and keeps its place in the file between the grid blocks.
    // A refresh starts with a new reader at the header.
    TExeGen reader;
    TExeHeader header;
    const QString file = reportgrids::ReportFile(m_arguments);
    if (!reader.ReadReportHeader(file, header)) {
        ShowError(QStringLiteral("Unable to read data from input file. ") + reader.GetErrorText());
    } else {
        setWindowTitle(header.title);
        txtMessages->appendPlainText(QStringLiteral("Report title: ") + header.title);
        txtMessages->appendPlainText(QStringLiteral("Creation date: ") + header.creationDate);
        txtMessages->appendPlainText(QStringLiteral("Total grid count: ") + QString::number(header.gridCount));
        txtMessages->appendPlainText(QStringLiteral("Remarks:"));
        txtMessages->appendPlainText(QStringLiteral("--------"));
        QString remarks = header.remarks;
        // The text box breaks lines at "\n". One final line break is dropped as well, because
        // appendPlainText starts a new paragraph by itself.
        remarks.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (remarks.endsWith(QLatin1Char('\n')))
            remarks.chop(1);
        txtMessages->appendPlainText(remarks);
        txtMessages->setFont(QFont(header.fontName, header.fontSize));
        // An empty connection string means that the report has only its stored rows. Otherwise the
        // database is asked first and the stored rows serve as the fallback.
        if (header.connectionString.isEmpty())
            ShowStoredGrids(header, reader);
        else
            RefreshGridsFromDatabase(header, reader);
    }
    // Result pages are inserted before Messages, so index 0 is the first grid, or Messages when no
    // grid could be shown.
    if (pgcActiveAnswer->count() > 0)
        pgcActiveAnswer->setCurrentIndex(0);
}

// Writes the statement under a heading, after a blank line. Only the stored path uses it; the
// refresh path writes its own lines, since there the statement may come from the parameter dialog.
void TfrmTabrixvue::AddQueryLines(int grid, const QString &statement)
{
    txtMessages->appendPlainText(QString());
    txtMessages->appendPlainText(QStringLiteral("SQL Query for grid %1:").arg(grid));
    txtMessages->appendPlainText(QStringLiteral("-----------------------"));
    txtMessages->appendPlainText(TrimControl(statement));
}

// Fills one tab for each block, in file order. The grid has to exist before its block is read,
// because ReadGridBlock writes into the grid's store and only then yields the caption.
void TfrmTabrixvue::ShowStoredGrids(const TExeHeader &header, TExeGen &reader)
{
    for (int n = 1; n <= header.gridCount; ++n) {
        TVirtualStringGrid *grid = AddResultTab(QStringLiteral("Result Set %1").arg(n));
        grid->setFont(QFont(header.fontName, header.fontSize));
        gridFontName = header.fontName;
        gridFontSize = header.fontSize;
        QString caption;
        if (!reader.ReadGridBlock(grid->GridModel(), caption)) {
            // The grids before stay; this one and those behind it are lost.
            delete grid->parentWidget();
            ShowError(QStringLiteral("Unable to read data from input file. ") + reader.GetErrorText());
            return;
        }
        pgcActiveAnswer->setTabText(pgcActiveAnswer->indexOf(grid->parentWidget()), caption);
        // Added only after a successful read. AddResultTab numbers its page from the length of
        // this list, so the order here decides the tags.
        gridList << grid;
        // The header row shows the column names as it is; the stored cells
        // stay as saved (print and search clean them when they need to).
        CreateHeaderCellObjects(grid);
        AutoSizeColumns(grid);
        if (header.includeQuery)
            AddQueryLines(n, reportgrids::CornerStatement(grid->GridModel()));
    }
}

// Tries the stored connection string first and asks the user once if that fails. The object
// returned may be unconnected, so the caller has to test its connected member. A string with a
// password key is not tried again.
std::unique_ptr<TDirectDB> TfrmTabrixvue::ConnectForRefresh(const QString &stored)
{
    auto db = std::make_unique<TDirectDB>(this, QStringLiteral("-1"), QStringLiteral("-1"), stored, true, false);
    if (db->connected)
        return db;
    const QList<TConnStringAttribute> attributes = ParseConnectionString(stored);
    QString dsn;
    for (const TConnStringAttribute &attribute : attributes) {
        if (IsPasswordKey(attribute.key))
            return db; // a stored password that fails: no second try
        // The data source name is kept to fill in the login dialog.
        if (attribute.key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
            dsn = attribute.value;
    }
    // No password travels in a report: the user gives one once.
    if (frmStatusMessage)
        frmStatusMessage->hide();
    TfrmLogin login(this);
    QStringList dataSources;
    TDirectDB::GetDataSourceList(&dataSources);
    QString dataSource = dsn;
    QString user;
    QString password;
    TConnOptions options;
    // A cancelled dialog returns the first, unconnected object, and the caller then shows the
    // stored rows.
    if (!login.Execute(dataSources, &dataSource, &user, &password, &options))
        return db;
    QString completed;
    if (user == QLatin1String("-1")) {
        completed = dataSource; // a whole connection string typed in the dialog
    } else {
        QStringList parts;
        // Rebuilds the string around the new login: the stored user and password keys are dropped,
        // the data source takes the dialog's value and the rest is copied. "DSN=Sales;UID=bob"
        // with user "ann" and password "x;y" becomes "DSN=Sales;UID=ann;PWD={x;y}".
        for (const TConnStringAttribute &attribute : attributes) {
            if (IsPasswordKey(attribute.key) || IsUserKey(attribute.key))
                continue;
            if (attribute.key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0 && !dataSource.isEmpty())
                parts << QStringLiteral("DSN=") + ConnValue(dataSource);
            else
                parts << attribute.text;
        }
        if (!user.isEmpty())
            parts << QStringLiteral("UID=") + ConnValue(user);
        if (!password.isEmpty())
            parts << QStringLiteral("PWD=") + ConnValue(password);
        completed = parts.join(QLatin1Char(';'));
    }
    if (frmStatusMessage)
        frmStatusMessage->show();
    return std::make_unique<TDirectDB>(this, QStringLiteral("-1"), QStringLiteral("-1"), completed, true, false);
}

// Walks through the stored blocks as ShowStoredGrids does, but runs each statement again when
// there is a connection. Every block is read in either case: it supplies the caption and the
// statement, and its rows stay on show if the query fails.
void TfrmTabrixvue::RefreshGridsFromDatabase(const TExeHeader &header, TExeGen &reader)
{
    TfrmStatusMessage *status = frmStatusMessage;
    // Does nothing without a status window. Pending events are processed so that the text is
    // painted before the connection or a query blocks the event loop.
    const auto showStatus = [status](const QString &text) {
        if (!status)
            return;
        status->pnlMain->setText(text);
        status->show();
        ProcessPendingMessages();
    };
    showStatus(QStringLiteral("Establishing connection to the database..."));
    SetBusyCursor(true);
    // Kept for the Debug command, which shows it with masked passwords. It is the stored string,
    // not one completed in the login dialog.
    connectionString = header.connectionString;
    std::unique_ptr<TDirectDB> db = ConnectForRefresh(header.connectionString);
    const bool connected = db && db->connected;
    int refreshed = 0;
    if (connected) {
        showStatus(QStringLiteral("Refreshing data. Please wait..."));
    } else {
        if (status)
            status->hide();
        ShowError(QStringLiteral("Cannot connect to the database. Will display records from local cache."));
    }
    // Each way out of this function from here on has to call this, or the status window and the
    // busy cursor would stay.
    const auto finish = [&] {
        if (status)
            status->hide();
        SetBusyCursor(false);
    };
    for (int n = 1; n <= header.gridCount; ++n) {
        TVirtualStringGrid *grid = AddResultTab(QStringLiteral("Result Set %1").arg(n));
        grid->setFont(QFont(header.fontName, header.fontSize));
        gridFontName = header.fontName;
        gridFontSize = header.fontSize;
        QString caption;
        if (!reader.ReadGridBlock(grid->GridModel(), caption)) {
            // As in ShowStoredGrids, the grids already read stay. The next block cannot be found
            // without this one, so the loop ends here.
            delete grid->parentWidget();
            finish();
            ShowError(QStringLiteral("Unable to read data from input file. ") + reader.GetErrorText());
            return;
        }
        pgcActiveAnswer->setTabText(pgcActiveAnswer->indexOf(grid->parentWidget()), caption);
        gridList << grid;
        txtMessages->appendPlainText(QString());
        // The corner statement is the default. A stored query text takes its place below, once the
        // parameter dialog has worked on it.
        QString statement = reportgrids::CornerStatement(grid->GridModel());
        const QString typed = grid->GetQueryText();
        if (!typed.isEmpty()) {
            TfrmParam params(this);
            QString text = typed;
            int count = 0;
            // The dialog changes text in place. When it returns false the whole load is given up
            // and the window closes, not just this grid.
            if (!params.Execute(&text, &count, db ? db->TypeInfoList() : QList<TSQLTypeInfo>(), GlobalParamChar)) {
                finish();
                close();
                return;
            }
            statement = TrimControl(text);
        }
        if (header.includeQuery) {
            txtMessages->appendPlainText(QStringLiteral("SQL Query for grid %1:").arg(n));
            txtMessages->appendPlainText(QStringLiteral("-----------------------"));
            txtMessages->appendPlainText(statement);
        }
        if (connected) {
            // The fresh rows go into a store of their own: a statement that
            // fails leaves the stored rows as they were.
            TVirtualStringGrid fresh;
            // A negative result means failure; 0 is a success with no rows, so the stored rows are
            // then replaced as well.
            const qint64 rows = db->RunQueryIntoGrid(statement, &fresh, INT_MAX, INT_MAX);
            if (rows < 0) {
                txtMessages->appendPlainText(QString());
                txtMessages->appendPlainText(QStringLiteral("Error. Could not fetch fresh data"));
                txtMessages->appendPlainText(QString());
            } else {
                grid->TakeDataFrom(&fresh);
                // The fresh data has to carry its statement in the corner again, because Display
                // SQL and printing read it from there. The test keeps the write off a grid without
                // any cell.
                if (grid->GridRowCount() > 0 && grid->GridColumnCount() > 0)
                    grid->SetCell(0, 0, statement);
                ++refreshed;
                txtMessages->appendPlainText(QString());
                txtMessages->appendPlainText(QStringLiteral("%1 row(s) affected").arg(rows));
                txtMessages->appendPlainText(QString());
            }
        }
        // Runs for stored and fresh rows alike, and after the exchange, so that the header objects
        // and widths fit the columns now in the grid.
        CreateHeaderCellObjects(grid);
        AutoSizeColumns(grid);
    }
    finish();
    // Counts only the grids whose query succeeded; with 3 grids and one failed query the text says
    // 2.
    if (connected && refreshed > 0)
        SetStatusText(QStringLiteral("Successfully fetched data for %1 grid(s)").arg(refreshed));
}

// Creates an empty grid on a page of its own in front of Messages. The page owns the grid and the
// tab widget owns the page, so deleting the page frees both. The caller adds the grid to gridList
// once it is filled.
TVirtualStringGrid *TfrmTabrixvue::AddResultTab(const QString &caption)
{
    auto *sheet = new QWidget(pgcActiveAnswer);
    // One more than the grids already kept, so the first page gets 1 and no result page gets the 0
    // of Messages.
    const int tag = int(gridList.size()) + 1;
    sheet->setObjectName(QStringLiteral("tbResult%1").arg(tag));
    sheet->setProperty("Tag", tag);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new TVirtualStringGrid(sheet);
    grid->setObjectName(QStringLiteral("grdResult%1").arg(tag));
    grid->SetTag(tag);
    TGridCellPainter::Apply(grid);
    if (auto *header = qobject_cast<TGridHeaderView *>(grid->horizontalHeader()))
        header->SetCloseBoxesShown(true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates and the menu needs screen coordinates.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint &pos) { ppmResultsGrid->popup(grid->viewport()->mapToGlobal(pos)); });
    (new TViewerGridRelay(this, grid))->WatchGrid(true);
    layout->addWidget(grid);
    pgcActiveAnswer->insertTab(pgcActiveAnswer->indexOf(tbMessages), sheet, caption);
    return grid;
}

// Gives each data column a new object for its sort state, which GridDblClick reads and changes.
// Column 0 holds the row numbers and gets none.
void TfrmTabrixvue::CreateHeaderCellObjects(TVirtualStringGrid *grid)
{
    if (!grid)
        return;
    for (int c = 1; c < grid->GridColumnCount(); ++c)
        grid->GridModel()->SetHeaderObject(c, std::make_unique<TResultGridObject>());
}

void TfrmTabrixvue::CleanHeaderCells(TVirtualStringGrid *grid)
{
    if (grid)
        reportgrids::CleanHeaderCells(grid->GridModel());
}

// Sets each column to the wider of its text and its header name. ColumnLetters gives the text
// width in letters, measured here as that many "a" in the grid's font plus 20 pixels.
void TfrmTabrixvue::AutoSizeColumns(TVirtualStringGrid *grid)
{
    if (!grid)
        return;
    const QFontMetrics metrics(grid->font());
    const QFontMetrics headerMetrics(grid->horizontalHeader()->font());
    for (int c = 1; c < grid->GridColumnCount(); ++c) {
        const int letters = reportgrids::ColumnLetters(grid->GridModel(), c);
        // The header's name stays clear of its sort mark (12 pixels) and its
        // close box (18 pixels at the right edge).
        const int nameWidth = headerMetrics.horizontalAdvance(DisplayText(grid, c, 0)) + 12 + 18;
        // Grid column c is column c - 1 in the view. A name 70 pixels wide needs 100 with its 12 +
        // 18; if the letters come to 85, the column is 100 wide.
        grid->setColumnWidth(c - 1, std::max(metrics.horizontalAdvance(QString(letters, QLatin1Char('a'))) + 20, nameWidth));
    }
}

// Removes the result pages and empties the message text, while the Messages page itself stays.
void TfrmTabrixvue::ClearResultTabs()
{
    txtMessages->clear();
    // Goes from the last page to the first, so that removing one does not shift those still to be
    // visited.
    for (int i = pgcActiveAnswer->count() - 1; i >= 0; --i) {
        QWidget *page = pgcActiveAnswer->widget(i);
        if (page->property("Tag").toInt() > 0) {
            pgcActiveAnswer->removeTab(i);
            delete page;
        }
    }
    // The pages took their grids with them, so these pointers must not be used any more. The empty
    // list also lets the tags start at 1 again.
    gridList.clear();
}

// The old tabs have to go first: LoadReport only adds pages, and a second load would put the same
// grids beside the first ones.
void TfrmTabrixvue::Refresh1Click()
{
    SetBusyCursor(true);
    ClearResultTabs();
    LoadReport();
    SetBusyCursor(false);
}

void TfrmTabrixvue::mnuDebugClick()
{
    BoxRequest box;
    box.kind = BoxKind::Plain;
    // The text is empty after the heading when the report has no connection string.
    box.text = QStringLiteral("Connection string:\r\n\r\n") + reportgrids::MaskedConnectionString(connectionString);
    box.buttons = {QStringLiteral("OK")};
    ShowBox(box);
}

void TfrmTabrixvue::About1Click()
{
    TfrmReporterAbout about(this);
    about.exec();
}

// ---------------------------------------------------------------------------
// Grids and commands

TVirtualStringGrid *TfrmTabrixvue::ActiveGrid() const
{
    QWidget *page = pgcActiveAnswer->currentWidget();
    // Messages is a page without a grid; the commands take a null result as nothing to work on.
    if (!page || page->property("Tag").toInt() <= 0)
        return nullptr;
    return page->findChild<TVirtualStringGrid *>();
}

bool TfrmTabrixvue::IsNumericColumn(TVirtualStringGrid *grid, int column)
{
    return grid && reportgrids::IsNumericColumn(grid->GridModel(), column);
}

// Three cases by position: the corner fits all column widths, a data cell shows its name and value
// in a box, and a header cell sorts the rows by its column.
void TfrmTabrixvue::GridDblClick(TVirtualStringGrid *grid, int column, int row)
{
    if (!grid)
        return;
    if (column == 0 && row == 0) {
        SetBusyCursor(true);
        AutoSizeColumns(grid);
        SetBusyCursor(false);
        return;
    }
    if (row >= 1) {
        ShowInfo(DisplayText(grid, column, 0) + QStringLiteral(" = ") + DisplayText(grid, column, row));
        return;
    }
    if (column < 1 || column >= grid->GridColumnCount())
        return;
    SetBusyCursor(true);
    TVirtualGridModel *model = grid->GridModel();
    TResultGridObject *clicked = model->HeaderObject(column);
    // Visits the objects of all data columns, so that only the clicked one keeps a sort mark. Its
    // state goes 0, 1, 2, 1, 2 and so on, where 2 means descending.
    for (int c = 1; c < grid->GridColumnCount(); ++c) {
        TResultGridObject *object = model->HeaderObject(c);
        if (!object)
            continue;
        if (object == clicked) {
            if (object->sortState == 0) {
                object->sortState = 1;
                // The kind is worked out at the first sort and then kept. The test looks at no
                // more than the first 99 data rows, and sorting changes which rows those are.
                if (object->sortKind == -1)
                    object->sortKind = IsNumericColumn(grid, column) ? 1 : 0;
            } else if (object->sortState == 1) {
                object->sortState = 2;
            } else {
                object->sortState = 1;
            }
        } else if (object->sortState > 0) {
            object->sortState = 0;
        }
    }
    // A column without a header object is sorted as text in ascending order.
    const bool numeric = clicked && clicked->sortKind == 1;
    const bool ascending = !clicked || clicked->sortState != 2;
    model->SortRows(column, numeric, ascending);
    model->HeaderObjectsChanged();
    SetBusyCursor(false);
}

void TfrmTabrixvue::GridMouseUp(TVirtualStringGrid *grid, int column, int row, const QPoint &posInCell)
{
    if (!grid || row < 1)
        return;
    const QString text = DisplayText(grid, column, row);
    // Only a text above the long-cell limit reacts, and only in the 15 by 15 pixels at the cell's
    // top left, x and y from 1 to 15. A click elsewhere in the cell opens nothing.
    if (text.size() > reportgrids::LongCellLength && posInCell.x() > 0 && posInCell.x() < 16 && posInCell.y() > 0
        && posInCell.y() < 16)
        ShowZoom(text);
}

void TfrmTabrixvue::GridHeaderMouseUp(TVirtualStringGrid *grid, int column, const QPoint &posInSection)
{
    if (!grid || column < 1)
        return;
    const int width = grid->columnWidth(column - 1);
    const int x = posInSection.x(), y = posInSection.y();
    // The area of the close box, measured from the right edge: in a column 100 pixels wide it
    // takes x from 88 to 95 and y from 4 to 12. Column 0 was turned away above and cannot be
    // hidden this way.
    if (x > width - 13 && x < width - 4 && y > 3 && y < 13) {
        grid->HideColumn(column);
        AutoSizeColumns(grid);
    }
}

void TfrmTabrixvue::ShowZoom(const QString &text)
{
    auto *zoom = new TfrmZoom(this);
    zoom->setWindowFlag(Qt::Window);
    // The window is shown without waiting for it, so it has to delete itself when closed.
    zoom->setAttribute(Qt::WA_DeleteOnClose);
    zoom->ShowText(text, 10000);
    PlaceNearFocus(zoom); // beside the cell it shows, whole on the screen
    zoom->show();
}

// Copies the rectangle around all selected cells. Selecting (1, 1) and (3, 4) alone therefore
// copies columns 1 to 3 of rows 1 to 4, including the cells between them.
void TfrmTabrixvue::CopySelection(TVirtualStringGrid *grid)
{
    if (!grid || !grid->selectionModel())
        return;
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    TGridSelection sel;
    // Start values that the first index replaces in every direction. The list is not empty here,
    // so none of them survives the loop.
    sel.left = INT_MAX;
    sel.top = INT_MAX;
    sel.right = -1;
    sel.bottom = -1;
    for (const QModelIndex &index : selected) {
        // The view's indexes start at the first data cell; adding 1 turns them into grid
        // coordinates.
        sel.left = std::min(sel.left, index.column() + 1);
        sel.right = std::max(sel.right, index.column() + 1);
        sel.top = std::min(sel.top, index.row() + 1);
        sel.bottom = std::max(sel.bottom, index.row() + 1);
    }
    SetBusyCursor(true);
    // True from 502 rows on, as the difference is one less than the number of rows. The status
    // text is painted before the long copy begins and cleared after it.
    const bool announce = sel.bottom - sel.top > 500;
    if (announce) {
        SetStatusText(QStringLiteral("Copying data to clipboard. Please wait..."));
        ProcessPendingMessages();
    }
    const QString text = BuildTabSeparatedCopy(
        [grid](int column, int row) { return DisplayText(grid, column, row); }, sel, grid->GridColumnCount() - 1);
    QApplication::clipboard()->setText(text);
    if (announce)
        SetStatusText(QString());
    SetBusyCursor(false);
}

void TfrmTabrixvue::CopyCurrentLine(bool row)
{
    TVirtualStringGrid *grid = ActiveGrid();
    if (!grid || !grid->currentIndex().isValid())
        return;
    // Clearing the selection leaves the current index in place, so it can still name the row or
    // column below. Without this step cells selected before could widen the copied rectangle.
    grid->clearSelection();
    if (row)
        grid->selectRow(grid->currentIndex().row());
    else
        grid->selectColumn(grid->currentIndex().column());
    CopySelection(grid);
}

void TfrmTabrixvue::CopyEntireRow()
{
    CopyCurrentLine(true);
}

void TfrmTabrixvue::CopyEntireColumn()
{
    CopyCurrentLine(false);
}

void TfrmTabrixvue::CopyEntireGrid()
{
    TVirtualStringGrid *grid = ActiveGrid();
    if (!grid)
        return;
    grid->selectAll();
    CopySelection(grid);
}

// On the Messages page, where there is no grid, the whole message text is copied.
void TfrmTabrixvue::Copy1Click()
{
    if (TVirtualStringGrid *grid = ActiveGrid())
        CopySelection(grid);
    else
        QApplication::clipboard()->setText(txtMessages->toPlainText());
}

// Created at first use and then kept, so the choices made in Print Setup still hold when a grid is
// printed.
QPrinter &TfrmTabrixvue::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

// Prints with a changed header row: the corner reads "Rec. #" and the names are cut to the column
// name. The corner is put back afterwards, while the shortened names stay in the grid.
void TfrmTabrixvue::Print1Click()
{
    TVirtualStringGrid *grid = ActiveGrid();
    if (!grid || grid->GridRowCount() < 1 || grid->GridColumnCount() < 1)
        return;
    // Has to be read before the next line overwrites it. CleanHeaderCells also cuts column 0 at
    // "===", so the statement is kept here whole and not taken from the grid later.
    const QString corner = grid->GetCell(0, 0);
    grid->SetCell(0, 0, QStringLiteral("Rec. #"));
    CleanHeaderCells(grid);
    ShowErrorOnException([&] { PrintGrid(grid, TrimControl(corner)); });
    grid->SetCell(0, 0, corner);
}

// Leaves without printing when either the options dialog or the printer dialog is cancelled. The
// busy cursor is set only after both, so it never covers a dialog waiting for input.
void TfrmTabrixvue::PrintGrid(TVirtualStringGrid *grid, const QString &statement)
{
    TfrmGridPrintWizard dialog(this);
    dialog.SetChosenFont(QStringLiteral("Arial"), 8);
    dialog.txtMaxWidth->setText(QStringLiteral("4.0"));
    dialog.chkAltText->setChecked(true);
    dialog.chkPrintSQL->setChecked(true);
    dialog.chkPrintSQL->setEnabled(!statement.isEmpty());
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!PrintDialogs::AskPrinter(Printer(), this))
        return;
    SetBusyCursor(true);
    TVirtualGridCellSource source(grid);
    // An empty text prints no statement, which is also the result when the grid has none and the
    // box is disabled.
    const QString sql = dialog.chkPrintSQL->isChecked() ? statement : QString();
    // The progress window (with Cancel) of every grid print.
    const auto outcome =
        GridPrinting::PrintOn(Printer(), this, source, 4000, dialog.ChosenFontName(), dialog.ChosenFontSize(),
                              dialog.chkAltText->isChecked(), dialog.GetTitle(), sql, dialog.GetPrintFormat());
    SetBusyCursor(false);
    // Any other outcome clears the status line, which removes the text of an earlier cancelled
    // print.
    SetStatusText(outcome == TStringGridPrinter::Outcome::Cancelled
                      ? QStringLiteral("Printing was cancelled: nothing was printed")
                      : QString());
}

void TfrmTabrixvue::PrintSetup1Click()
{
    QPageSetupDialog dialog(&Printer(), this);
    dialog.exec();
}

void TfrmTabrixvue::Search2Click()
{
    TVirtualStringGrid *grid = ActiveGrid();
    if (!grid)
        return;
    CleanHeaderCells(grid);
    TfrmGridSearch::Instance()->ShowForGrid(grid);
}

void TfrmTabrixvue::Zoom1Click()
{
    TVirtualStringGrid *grid = ActiveGrid();
    if (!grid || !grid->currentIndex().isValid())
        return;
    // The current index counts from the first data cell, hence the + 1 in both directions.
    ShowZoom(DisplayText(grid, grid->currentIndex().column() + 1, grid->currentIndex().row() + 1));
}

void TfrmTabrixvue::ppmResultsGridPopup()
{
    TVirtualStringGrid *grid = ActiveGrid();
    // The entry is disabled on the Messages page and for a grid with no hidden columns.
    Displayallcolumns1->setEnabled(grid && grid->CountHiddenColumns(-1) > 0);
}

void TfrmTabrixvue::Displayallcolumns1Click()
{
    TVirtualStringGrid *grid = ActiveGrid();
    if (!grid)
        return;
    grid->ShowAllColumns();
    // Columns that come back need a width as well, so all of them are measured again.
    AutoSizeColumns(grid);
}

void TfrmTabrixvue::DisplaySQL1Click()
{
    TVirtualStringGrid *grid = ActiveGrid();
    if (!grid)
        return;
    const QString statement = reportgrids::CornerStatement(grid->GridModel());
    ShowInfo(statement.isEmpty() ? QStringLiteral("SQL Query was not stored with this executible file") : statement);
}

void TfrmTabrixvue::Resizecolumnstofittext1Click()
{
    // ActiveGrid() may give null here; AutoSizeColumns tests for that itself.
    AutoSizeColumns(ActiveGrid());
}
