#include "results/ui/resultdisplay.h"
#include "app/ui/itempopup.h"

#include "results/ui/gridcells.h"
#include "results/ui/resultpages.h"
#include "results/cutvalue.h"
#include "results/resultcells.h"
#include "results/textresultformatter.h"
#include "results/ui/virtualstringgrid.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "dbaccess/boundcolumns.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbcerrors.h"

#include <QAction>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <QStyle>
#include <QIcon>
#include <QColor>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <climits>
#include <memory>

namespace {

const char *const TagProperty = "Tag";
const char *const ImageProperty = "ImageIndex";
constexpr int ImageResult = 28;
constexpr int ImageEditable = 26;
// The grid's row count grows in steps, not per row.
constexpr int RowStep = 5000;
// Pending window messages are handled at least this often while rows are
// fetched (milliseconds), so Stop is seen at once; the grid being filled
// repaints less often, since a repaint costs more than the rows fetched
// meanwhile.
constexpr qint64 PumpInterval = 25;
constexpr qint64 GridPaintInterval = 200;

TResultDisplay::InputBox &inputBox()
{
    static TResultDisplay::InputBox box;
    return box;
}

// Sets the live row count back to "no fill" when a fill ends, however it ends.
struct TLiveRowsEnd {
    explicit TLiveRowsEnd(std::atomic<int> &rows) : m_rows(rows) {}
    ~TLiveRowsEnd() { m_rows.store(-1, std::memory_order_relaxed); }
    std::atomic<int> &m_rows;
};

int tagOf(const QWidget *page)
{
    return page ? page->property(TagProperty).toInt() : 0;
}

QElapsedTimer &pumpClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

// One row of the current result set: 1 a row, 0 the end of the data, -1 the
// fetch failed (`diagnostics` gets the driver's error lines). The connection
// reports a failed fetch as no row; its error records are still on the
// statement handle, while the end of the data leaves none.
int fetchRow(TDirectDB *db, QString *diagnostics)
{
    if (db->Fetch())
        return 1;
    const QList<OdbcErrorRecord> records = odbcdiag::ReadRecords(SQL_HANDLE_STMT, db->StatementHandle());
    QStringList lines;
    bool failed = false;
    for (const OdbcErrorRecord &record : records) {
        lines << odbcdiag::ErrorLine(record);
        if (!record.sqlState.startsWith(QLatin1String("01")) && record.sqlState != QLatin1String("0000"))
            failed = true;
    }
    if (!failed)
        return 0;
    *diagnostics = lines.join(QLatin1Char('\n'));
    return -1;
}

// Fetches the next row: true when there is one. Otherwise `end` tells why
// the result ends: its end, a failed fetch (with `endText`), or a Stop, also
// one that broke a fetch off inside the driver or came just before it.
bool nextRow(TDirectDB *db, int rowsSoFar, TResultEnd *end, QString *endText)
{
    QString diagnostics;
    const int got = fetchRow(db, &diagnostics);
    if (got > 0)
        return true;
    if (db->cancelRequested) {
        *end = TResultEnd::Cancelled;
    } else if (got < 0) {
        *end = TResultEnd::FetchFailed;
        *endText = QStringLiteral("Fetch failed after %1 rows").arg(rowsSoFar)
                   + (diagnostics.isEmpty() ? QString() : QLatin1Char('\n') + diagnostics);
    }
    return false;
}

QString failedReadText(TDirectDB *db)
{
    return db->GetErrorListText(false);
}

// Adds one line at the end of a text control. Every line ends with a line
// feed, so an empty line is a line too, also as the first one.
void appendLine(QPlainTextEdit *edit, const QString &text)
{
    QScrollBar *bar = edit->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + QLatin1Char('\n'));
    if (atEnd)
        bar->setValue(bar->maximum());
}

// The decimal text of a row number, written into `digits` (no allocation).
QStringView RowNumberText(int number, char16_t (&digits)[16])
{
    int at = 16;
    unsigned value = unsigned(number);
    do {
        digits[--at] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0 && at > 0);
    return QStringView(digits + at, 16 - at);
}

bool isBinaryType(int sqlType)
{
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

} // namespace

TResultDisplay::TResultDisplay(IResultHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("ppmResultGrid"));
    m_actDisplaySql = m_menu->addAction(QStringLiteral("Display SQL"), this, &TResultDisplay::DisplaySQL1Click);
    m_actDisplaySql->setObjectName(QStringLiteral("DisplaySQL1"));
    m_actModifyCaption =
        m_menu->addAction(QStringLiteral("Modify tab's caption..."), this, &TResultDisplay::ModifyResultCaption1Click);
    m_actModifyCaption->setObjectName(QStringLiteral("ModifyResultCaption1"));
    m_actDisplayAllColumns =
        m_menu->addAction(QStringLiteral("Display all columns"), this, &TResultDisplay::Displayallcolumns1Click);
    m_actDisplayAllColumns->setObjectName(QStringLiteral("Displayallcolumns1"));
    connect(m_menu, &QMenu::aboutToShow, this, &TResultDisplay::ppmResultGridPopup);
}

TResultDisplay::~TResultDisplay()
{
    delete m_menu;
}

void TResultDisplay::SetInputBox(InputBox box)
{
    inputBox() = std::move(box);
}

int TResultDisplay::GetResultDisplayMode() const
{
    const int own = m_host->OwnDisplayChoice();
    if (own >= 1 && own <= 3)
        return own - 1;
    return GlobalResultDisplayMode;
}

// ---------------------------------------------------------------------------
// Result tabs

TVirtualStringGrid *TResultDisplay::AddResultTab(const QString &caption, TNewlyAddedResultControls &controls)
{
    QTabWidget *pages = m_host->ResultPageControl();
    const int number = pages->count(); // the Messages tab is already there
    auto sheet = std::make_unique<QWidget>();
    sheet->setObjectName(QStringLiteral("tbResult%1").arg(number));
    sheet->setProperty(TagProperty, number);
    sheet->setProperty(ImageProperty, ImageResult);
    auto *layout = new QVBoxLayout(sheet.get());
    layout->setContentsMargins(0, 0, 0, 0);

    auto *grid = new TVirtualStringGrid(sheet.get()); // may throw: the sheet goes with it
    grid->setObjectName(QStringLiteral("grdResult"));
    grid->SetTag(number);
    grid->setFont(QFont(GlobalResultsetFontName, GlobalResultsetFontSize));
    grid->SetRowCount(10);
    grid->hide();
    layout->addWidget(grid);

    const QString text = caption.isEmpty() ? QStringLiteral("Resultset # ") + IntToText(number) : caption;
    QWidget *page = sheet.release();
    const int at = std::max(pages->count() - 1, 0);
    if (auto *bar = dynamic_cast<TResultTabBar *>(pages->tabBar()))
        bar->ExpectInsertAt(at);
    pages->insertTab(at, page, text);

    controls = TNewlyAddedResultControls();
    if (GetResultDisplayMode() == 2) {
        m_host->BuildRecordNavigator(page, controls);
    } else {
        grid->setSelectionBehavior(GlobalSelectRowInGrid ? QAbstractItemView::SelectRows
                                                         : QAbstractItemView::SelectItems);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint &at) {
                    SelectItemUnderMouse(grid, at);
                    m_menu->popup(grid->viewport()->mapToGlobal(at));
                });
        m_host->PrepareResultGrid(grid);
        grid->show();
    }
    controls.grid = grid;
    return grid;
}

void TResultDisplay::MarkEditable(QWidget *sheet, bool editable)
{
    if (!editable || !sheet)
        return;
    sheet->setProperty(ImageProperty, ImageEditable);
    QTabWidget *pages = m_host->ResultPageControl();
    // The newest result tab sits just before the Messages tab: no scan for it.
    int index = pages->count() - 2;
    if (index < 0 || pages->widget(index) != sheet)
        index = pages->indexOf(sheet);
    if (index >= 0 && GetResultDisplayMode() != 2 && !TabrixConfiguration::Instance()->GetHideResultsTip())
        pages->setTabToolTip(index, QStringLiteral("Result set is editable. Double click a row to modify data"));
}

void TResultDisplay::ShowFirstResultTab()
{
    QTabWidget *pages = m_host->ResultPageControl();
    if (pages->count() < 2)
        return;
    // Usually the first result is current already: no scan of the tabs then.
    if (tagOf(pages->currentWidget()) == 1)
        return;
    for (int i = 0; i < pages->count(); ++i)
        if (tagOf(pages->widget(i)) == 1) {
            pages->setCurrentIndex(i);
            return;
        }
}

namespace {
const char *const UnseenMark = "tabrixUnseenMessages";

// The Messages tab: the page of `pages` that holds the messages text.
int messagesTabIndex(QTabWidget *pages, QWidget *messages)
{
    for (int i = 0; pages && messages && i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(messages))
            return i;
    return -1;
}

void unmarkMessages(QTabWidget *pages, int index)
{
    if (index < 0 || !pages->property(UnseenMark).toBool())
        return;
    pages->setProperty(UnseenMark, false);
    pages->tabBar()->setTabTextColor(index, QColor());
    pages->setTabIcon(index, QIcon());
}
} // namespace

void TResultDisplay::MarkUnseenMessages()
{
    QTabWidget *pages = m_host->ResultPageControl();
    QPlainTextEdit *messages = m_host->MessagesText();
    const int index = messagesTabIndex(pages, messages);
    if (index < 0 || pages->currentIndex() == index || pages->property(UnseenMark).toBool())
        return;
    pages->setProperty(UnseenMark, true);
    pages->tabBar()->setTabTextColor(index, Qt::red);
    pages->setTabIcon(index, pages->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    // Seen once the tab is shown; each page control is watched once.
    if (!pages->property("tabrixUnseenWatch").toBool()) {
        pages->setProperty("tabrixUnseenWatch", true);
        QPointer<QPlainTextEdit> text(messages);
        connect(pages, &QTabWidget::currentChanged, pages, [pages, text](int current) {
            const int at = messagesTabIndex(pages, text);
            if (current == at)
                unmarkMessages(pages, at);
        });
    }
}

void TResultDisplay::ClearResultTabs()
{
    m_host->MessagesText()->clear();
    QTabWidget *pages = m_host->ResultPageControl();
    unmarkMessages(pages, messagesTabIndex(pages, m_host->MessagesText()));
    // A shown page control lays out all its tabs again on every removal:
    // hidden meanwhile, thousands of tabs go in linear time and it lays out
    // once when shown again.
    const bool shown = pages->isVisible();
    if (shown)
        pages->hide();
    for (int i = pages->count() - 1; i >= 0; --i) {
        QWidget *page = pages->widget(i);
        if (tagOf(page) > 0) {
            pages->removeTab(i);
            delete page; // its grid and the grid's store files go with it
        }
    }
    if (shown)
        pages->show();
}

QList<TVirtualStringGrid *> TResultDisplay::ResultGrids() const
{
    QList<TVirtualStringGrid *> grids;
    QTabWidget *pages = m_host->ResultPageControl();
    for (int i = 0; i < pages->count(); ++i)
        if (tagOf(pages->widget(i)) > 0)
            if (auto *grid = pages->widget(i)->findChild<TVirtualStringGrid *>())
                grids << grid;
    return grids;
}

QWidget *TResultDisplay::ActiveResultTab() const
{
    QWidget *page = m_host->ResultPageControl()->currentWidget();
    return tagOf(page) > 0 ? page : nullptr;
}

QTableView *TResultDisplay::GetActiveResultGrid() const
{
    if (QTableView *catalog = m_host->ActiveCatalogGrid())
        return catalog;
    QWidget *page = m_host->ResultPageControl()->currentWidget();
    if (!page)
        return nullptr;
    for (QTableView *view : page->findChildren<QTableView *>())
        if (qobject_cast<TVirtualStringGrid *>(view) || qobject_cast<QTableWidget *>(view))
            return view;
    return nullptr;
}

void TResultDisplay::FocusResultGrid()
{
    if (!m_host->IsIntegratedLayout() || !m_host->IsQueryPageActive())
        return;
    if (QTableView *grid = GetActiveResultGrid())
        grid->setFocus();
}

// ---------------------------------------------------------------------------
// Texts

QString TResultDisplay::GetScriptDirective(const QString &key, const QString &script)
{
    if (key.isEmpty() || !script.contains(key))
        return QString();
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = TrimW(raw);
        if (line.size() > key.size() + 3 && line.startsWith(QLatin1String("--")) && line.contains(key))
            return line.mid(line.indexOf(key) + key.size());
    }
    return QString();
}

QString TResultDisplay::StatementCellText(const QString &statement)
{
    QString text = TrimW(StripSqlComments(statement));
    if (EndsWithW(text, QStringLiteral(";")))
        text.chop(1);
    return text;
}

int TResultDisplay::ColumnPixelWidth(int displaySize, int nameLength)
{
    int characters = std::min(displaySize, 512);
    characters = std::max(characters, nameLength);
    characters = std::clamp(characters, 5, 35);
    return 10 * characters;
}

// ---------------------------------------------------------------------------
// Output lines

void TResultDisplay::AppendOutputLine(const QString &text)
{
    if (GetResultDisplayMode() == 1) {
        appendLine(m_host->AnswerText(), text);
        ++m_outputLineCounter;
        if (GlobalScreenPaintRate > 0 && m_outputLineCounter % GlobalScreenPaintRate == 0 && m_answerBatchOpen) {
            EndAnswerUpdate();
            BeginAnswerUpdate();
        }
        return;
    }
    appendLine(m_host->MessagesText(), text);
}

void TResultDisplay::OnAppendOutputMessage(const char *text)
{
    AppendOutputLine(QString::fromLocal8Bit(text ? text : ""));
}

void TResultDisplay::BeginAnswerUpdate()
{
    if (m_answerBatchOpen)
        return;
    m_answerBatchOpen = true;
    m_host->AnswerText()->setUpdatesEnabled(false);
}

void TResultDisplay::EndAnswerUpdate()
{
    if (!m_answerBatchOpen)
        return;
    m_answerBatchOpen = false;
    QPlainTextEdit *answer = m_host->AnswerText();
    answer->setUpdatesEnabled(true);
    if (answer->isVisible())
        answer->viewport()->repaint();
}

// ---------------------------------------------------------------------------
// Filling

void TResultDisplay::PumpIfDue(bool force, TVirtualStringGrid *filling)
{
    // The clock is read every few rows only.
    if (!force && (++m_pumpCalls & 15) != 0)
        return;
    const qint64 now = pumpClock().elapsed();
    if (!force && now - m_lastPump < PumpInterval)
        return;
    // The grid being filled keeps its updates locked between repaints.
    QPointer<TVirtualStringGrid> grid = filling;
    const bool paint = grid && (force || now - m_lastGridPaint >= GridPaintInterval);
    if (paint) {
        grid->GridModel()->SyncViewRows();
        grid->UnlockUpdates();
    }
    ProcessPendingMessages();
    if (paint) {
        m_lastGridPaint = pumpClock().elapsed();
        if (grid)
            grid->LockUpdates();
    }
    m_lastPump = pumpClock().elapsed();
}

bool TResultDisplay::FinishEnd(TResultEnd end, const QString &endText)
{
    switch (end) {
    case TResultEnd::Cancelled:
    case TResultEnd::Limited:
        FinishStopped(end == TResultEnd::Cancelled);
        return false;
    case TResultEnd::FetchFailed:
    case TResultEnd::StoreFull:
        FinishFailed(end, endText);
        return false;
    case TResultEnd::Complete:
        break;
    }
    return true;
}

void TResultDisplay::FinishStopped(bool cancelled)
{
    m_lastEnd = cancelled ? TResultEnd::Cancelled : TResultEnd::Limited;
    AppendOutputLine(cancelled ? QStringLiteral("Result truncated due to user cancellation")
                               : QStringLiteral("Number of records limited by a user specified threshold. There may "
                                                "be more records returned, which are not displayed in the result"));
    DebugLog(QStringLiteral("User has decided to terminate query prematurely"));
}

void TResultDisplay::FinishFailed(TResultEnd end, const QString &text)
{
    m_lastEnd = end;
    AppendOutputLine(QString());
    for (const QString &line : text.split(QLatin1Char('\n')))
        AppendOutputLine(line);
    AppendOutputLine(QString());
    DebugLog(QStringLiteral("ERROR: ") + text);
    m_host->ResultSetFailed(text);
}

bool TResultDisplay::OnConnection(const std::function<void()> &job, const std::function<void()> &tick)
{
    if (m_connectionCalls)
        return m_connectionCalls(job, tick);
    job();
    return false;
}

bool TResultDisplay::FetchOnThisThread() const
{
    return QThread::currentThread() == thread();
}

// The hand-over of what a fetch on another thread produces besides the
// stored rows: output lines and query-log texts, in order, taken by this
// thread at its ticks. The fetch waits while too many are pending, so memory
// stays flat however fast it runs.
class TResultDisplay::FetchOutput
{
public:
    enum Kind { Line, Log };

    void Push(Kind kind, QString text)
    {
        std::unique_lock lock(m_mutex);
        m_roomLeft.wait(lock, [this] { return m_items.size() < MaxPending || m_abandoned; });
        if (m_abandoned)
            return;
        m_items.emplace_back(kind, std::move(text));
    }
    std::deque<std::pair<Kind, QString>> TakeAll()
    {
        std::deque<std::pair<Kind, QString>> taken;
        {
            std::lock_guard lock(m_mutex);
            taken.swap(m_items);
        }
        m_roomLeft.notify_all();
        return taken;
    }
    // Nobody takes lines any more: the fetch stops waiting for room.
    void Abandon()
    {
        {
            std::lock_guard lock(m_mutex);
            m_abandoned = true;
        }
        m_roomLeft.notify_all();
    }

private:
    static constexpr size_t MaxPending = 20000;
    std::mutex m_mutex;
    std::condition_variable m_roomLeft;
    std::deque<std::pair<Kind, QString>> m_items;
    bool m_abandoned = false;
};

void TResultDisplay::DrainFetchOutput(FetchOutput &output)
{
    for (auto &[kind, text] : output.TakeAll()) {
        if (kind == FetchOutput::Line)
            AppendOutputLine(text);
        else
            m_host->WriteQueryLog(text);
    }
}

bool TResultDisplay::FillResultGrid(int columnCount, int &rows)
{
    rows = 0;
    m_lastEnd = TResultEnd::Complete;
    TDirectDB *db = m_host->ResultConnection();
    const bool formMode = GetResultDisplayMode() == 2;
    const bool logging = TabrixConfiguration::Instance()->GetLogQueriesAndResults();
    columnCount = std::max(columnCount, 0);

    // Binary columns: shown as text instead of hexadecimal only when the
    // plug-in says so, up to its size limit.
    bool hasPlugin = false;
    const QString binaryAsTextSetting = m_host->PluginParameter(QStringLiteral("DisplayVarBinaryAsText"), &hasPlugin);
    bool binaryAsText = false;
    int binaryLimit = -1;
    if (hasPlugin) {
        bool ok = false;
        binaryLimit = m_host->PluginParameter(QStringLiteral("MinLengthVarBinary"), nullptr).trimmed().toInt(&ok);
        if (ok)
            binaryAsText = binaryAsTextSetting == QLatin1String("yes");
        else
            binaryLimit = -1;
    }

    const QString statement = db->GetCurrentStatement();
    TNewlyAddedResultControls controls;
    QPointer<TVirtualStringGrid> grid =
        AddResultTab(GetScriptDirective(QStringLiteral("qz_TabTitle"), statement), controls);
    QWidget *sheet = grid->parentWidget();
    grid->SetColumnCount(columnCount + 1);
    grid->SetColumnWidth(0, 50);
    const QString statementCell = StatementCellText(statement);
    grid->SetCell(0, 0, MakeStatementCell(statementCell));

    const QStringList typed = m_host->RunStatementsAsTyped();
    const int current = m_host->CurrentStatementIndex();
    if (current >= 0 && current < typed.size())
        grid->SetQueryText(typed.at(current));

    const bool editable = m_host->IsSingleTableSelect(MakeStatementCell(statementCell));
    MarkEditable(sheet, editable);

    QList<TResultColumn> columns;
    OnConnection([&] {
        for (int i = 1; i <= columnCount; ++i) {
            SQLULEN size = 0;
            TResultColumn column;
            SQLSMALLINT type = 0;
            db->DescribeColumn(i, &size, &column.name, &type);
            column.sqlType = type;
            column.displaySize = int(std::min<SQLULEN>(size, SQLULEN(MaxHeaderDisplaySize)));
            columns << column;
        }
    });
    if (!grid)
        return FinishGone(rows, 0);
    for (int i = 1; i <= columnCount; ++i) {
        const TResultColumn &column = columns.at(i - 1);
        grid->SetColumnWidth(i, ColumnPixelWidth(column.displaySize, int(column.name.size())));
        grid->SetCell(i, 0, MakeHeaderCell(column.name, column.sqlType, column.displaySize));
        if (logging)
            m_host->WriteQueryLog(column.name + QLatin1Char('\t'));
    }
    if (formMode)
        m_host->CreateFormControls(grid, columns, editable);
    if (logging)
        m_host->WriteQueryLog(QStringLiteral("\r\n"));

    grid->SetRowCount(RowStep);
    ShowFirstResultTab();
    const QString nullText = GridNullText();
    std::vector<bool> asBytes(size_t(columnCount) + 1, false);
    for (int j = 1; j <= columnCount; ++j) {
        const TResultColumn &column = columns.at(j - 1);
        asBytes[size_t(j)] = (!binaryAsText || column.displaySize > binaryLimit) && isBinaryType(column.sqlType);
    }
    grid->GridModel()->SetViewRowsDeferred(true);
    grid->LockUpdates();
    // The new tab shows at once unless the window was pumped moments ago: a
    // pump for every tab of a long script would lay out the tab bar and the
    // page stack, whose cost grows with the number of tabs, once per tab.
    PumpIfDue(pumpClock().elapsed() - m_lastPump >= PumpInterval, grid);
    if (!grid)
        return FinishGone(rows, 0);

    // The fetch writes whole rows straight into the grid's store and then
    // publishes their count; this thread shows the rows below that count.
    // The store stays alive for the fetch whatever happens to the grid.
    const std::shared_ptr<TTabularData> store = grid->GridModel()->SharedStore();
    const int limit = GlobalResultSetCount;
    std::atomic<int> committed{0};
    int shownRows = 0;
    bool formShown = false;
    const auto showStored = [&](bool paint) {
        const int count = committed.load(std::memory_order_acquire);
        if (!grid || count == shownRows)
            return;
        shownRows = count;
        TVirtualGridModel *model = grid->GridModel();
        while (grid->GridRowCount() <= count)
            grid->SetRowCount(grid->GridRowCount() + RowStep);
        model->RowsStored(count);
        if (formMode) {
            if (!formShown) {
                formShown = true;
                m_host->ShowFormRecord(grid, 1);
            }
            if (paint)
                m_host->ShowRecordPosition(grid, count, 1);
        }
    };
    qint64 lastPaint = 0;
    const auto tick = [&] {
        // The log lines leave at every tick: the fetch waits while too many
        // are pending, so draining them only with the repaints would hold it up.
        DrainFetchOutput(*m_fetchOutput);
        // Rows and repaints at most every GridPaintInterval, as a fill on this
        // thread shows them.
        const qint64 now = pumpClock().elapsed();
        if (now - lastPaint < GridPaintInterval || !grid)
            return;
        lastPaint = now;
        showStored(true);
        if (grid) {
            grid->GridModel()->SyncViewRows();
            grid->UnlockUpdates();
            grid->repaint();
            grid->LockUpdates();
        }
    };

    FetchOutput output;
    m_fetchOutput = &output;
    m_liveRows.store(0, std::memory_order_relaxed);
    const TLiveRowsEnd liveRowsEnd(m_liveRows);
    TResultEnd end = TResultEnd::Complete;
    QString endText;
    int fetchedRows = 0;
    const auto fetch = [&] {
        const bool here = FetchOnThisThread();
        const auto log = [&](QString text) {
            if (here)
                m_host->WriteQueryLog(text);
            else
                output.Push(FetchOutput::Log, std::move(text));
        };
        std::vector<QString> values(size_t(columnCount) + 1);
        std::vector<QStringView> cells(size_t(columnCount) + 1);
        std::vector<int> nullColumns; // NULL cells of the row, marked in the store beside its text
        std::vector<int> cutColumns;  // cells holding only the first part of a longer value
        const int valueLimit = GridValueLimit();
        char16_t digits[16];
        // Short text columns arrive in buffers bound to the statement; the
        // others are read value by value.
        TBoundColumns bound(db);
        {
            std::vector<TBoundColumns::Column> described;
            for (int j = 1; j <= columnCount; ++j) {
                const TResultColumn &column = columns.at(j - 1);
                described.push_back({column.sqlType, column.displaySize, asBytes[size_t(j)]});
            }
            bound.Bind(described);
        }
        int i = 0;
        for (;;) {
            if (!nextRow(db, i, &end, &endText))
                break;
            if (here) {
                showStored(false);
                PumpIfDue(false, grid);
                if (!grid) { // the window went away while messages were handled
                    end = TResultEnd::Complete;
                    fetchedRows = -1 - i;
                    return;
                }
            }
            if (db->cancelRequested || (limit != -1 && i >= limit)) {
                end = db->cancelRequested ? TResultEnd::Cancelled : TResultEnd::Limited;
                break;
            }
            const int row = i + 1;
            cells[0] = RowNumberText(row, digits);
            nullColumns.clear();
            cutColumns.clear();
            for (int j = 1; j <= columnCount; ++j) {
                bool ok = true;
                bool isNull = false;
                bool isCut = false;
                if (bound.IsBound(j)) {
                    ok = bound.Read(j, valueLimit, nullText, &cells[size_t(j)], &isNull, &values[size_t(j)], &isCut);
                } else {
                    if (asBytes[size_t(j)])
                        values[size_t(j)] = db->GetDataAsBytes(j, valueLimit, QString(), &ok);
                    else
                        ok = db->ReadWideText(j, valueLimit, nullText, &values[size_t(j)]);
                    cells[size_t(j)] = values[size_t(j)];
                    isNull = ok && db->LastValueWasNull();
                    isCut = ok && db->LastValueWasCut();
                }
                if (!ok) {
                    end = TResultEnd::FetchFailed;
                    endText = QStringLiteral("Fetch failed after %1 rows").arg(i) + QLatin1Char('\n')
                              + QStringLiteral("Column %1 of row %2 could not be read").arg(j).arg(row)
                              + QLatin1Char('\n') + failedReadText(db);
                    fetchedRows = i;
                    return;
                }
                if (isNull)
                    nullColumns.push_back(j);
                if (isCut)
                    cutColumns.push_back(j);
            }
            if (!store->SetRow(row, cells.data(), columnCount + 1) || store->IsFull()) {
                end = TResultEnd::StoreFull;
                endText = QStringLiteral("Result truncated after %1 rows: ").arg(i) + store->FullReason();
                break;
            }
            for (int j : nullColumns)
                store->SetNull(j, row, true);
            for (int j : cutColumns)
                store->SetCut(j, row, true);
            committed.store(row, std::memory_order_release);
            m_liveRows.store(row, std::memory_order_relaxed);
            if (here && formMode && grid) {
                showStored(false); // the first record is shown once it is stored
                if (i % 100 == 0)
                    m_host->ShowRecordPosition(grid, i, 1);
            }
            if (logging) {
                QString rowLog;
                for (int j = 1; j <= columnCount; ++j) {
                    rowLog += cells[size_t(j)];
                    rowLog += QLatin1Char('\t');
                }
                log(rowLog + QStringLiteral("\r\n"));
            }
            ++i;
        }
        fetchedRows = i;
    };
    OnConnection(fetch, tick);
    // The writer is done: the store keeps no handle open (and no block
    // buffer) until its tab is read.
    store->CloseFiles();
    output.Abandon();
    m_fetchOutput = nullptr;
    DrainFetchOutput(output);
    if (fetchedRows < 0)
        return FinishGone(rows, -1 - fetchedRows);
    showStored(false);

    const int i = fetchedRows;
    if (grid) {
        grid->SetRowCount(i + 1);
        grid->GridModel()->SetViewRowsDeferred(false);
        grid->UnlockUpdates();
    }
    rows = i;
    if (!FinishEnd(end, endText))
        return false;
    if (formMode && grid)
        m_host->ShowRecordPosition(grid, i, 1);
    AppendOutputLine(QString());
    AppendOutputLine(IntToText(i) + QStringLiteral(" Row(s) affected"));
    AppendOutputLine(QString());
    OnConnection([db] { db->ReportWarnings(SQL_SUCCESS_WITH_INFO, SQL_HANDLE_STMT, db->StatementHandle(), 0); });
    return true;
}

bool TResultDisplay::FinishGone(int &rows, int shown)
{
    rows = shown;
    m_lastEnd = TResultEnd::Cancelled;
    return false;
}

bool TResultDisplay::WriteResultText(int columnCount, int &rows, int depth)
{
    rows = 0;
    m_lastEnd = TResultEnd::Complete;
    TDirectDB *db = m_host->ResultConnection();
    const bool logging = TabrixConfiguration::Instance()->GetLogQueriesAndResults();
    columnCount = std::max(columnCount, 0);

    if (GlobalWriteSQLInResult && depth == 1)
        AppendOutputLine(QStringLiteral("Displaying result for:\n") + QString(21, QLatin1Char('-')) + QLatin1Char('\n')
                         + db->GetCurrentStatement() + QLatin1Char('\n'));

    TTextResultFormatter formatter(GlobalRightAlignNums);
    OnConnection([&] {
        for (int i = 1; i <= columnCount; ++i) {
            SQLULEN size = 0;
            QString name;
            SQLSMALLINT type = 0;
            db->DescribeColumn(i, &size, &name, &type);
            formatter.AddColumn(name, type, qint64(std::min<SQLULEN>(size, SQLULEN(INT_MAX))));
        }
    });
    const QString header = formatter.HeaderLine();
    if (logging)
        m_host->WriteQueryLog(header + QStringLiteral("\r\n"));
    AppendOutputLine(header);
    AppendOutputLine(formatter.DashLine());
    PumpIfDue(true);

    const int limit = GlobalResultSetCount;
    FetchOutput output;
    m_fetchOutput = &output;
    const auto tick = [&] { DrainFetchOutput(*m_fetchOutput); };
    TResultEnd end = TResultEnd::Complete;
    QString endText;
    int fetchedRows = 0;
    m_liveRows.store(0, std::memory_order_relaxed);
    const TLiveRowsEnd liveRowsEnd(m_liveRows);
    const auto fetch = [&] {
        const bool here = FetchOnThisThread();
        const auto emitLine = [&](FetchOutput::Kind kind, QString text) {
            if (!here)
                output.Push(kind, std::move(text));
            else if (kind == FetchOutput::Line)
                AppendOutputLine(text);
            else
                m_host->WriteQueryLog(text);
        };
        QStringList values;
        values.reserve(columnCount);
        int i = 0;
        for (;;) {
            if (!nextRow(db, i, &end, &endText))
                break;
            if (here)
                PumpIfDue();
            if (db->cancelRequested || (limit != -1 && i >= limit)) {
                end = db->cancelRequested ? TResultEnd::Cancelled : TResultEnd::Limited;
                break;
            }
            values.clear();
            for (int j = 1; j <= columnCount; ++j) {
                bool ok = true;
                values << db->GetDataAsWideText(j, TTextResultFormatter::MaxValueLength, QStringLiteral("NULL"), &ok);
                if (!ok) {
                    end = TResultEnd::FetchFailed;
                    endText = QStringLiteral("Fetch failed after %1 rows").arg(i) + QLatin1Char('\n')
                              + QStringLiteral("Column %1 of row %2 could not be read").arg(j).arg(i + 1)
                              + QLatin1Char('\n') + failedReadText(db);
                    fetchedRows = i;
                    return;
                }
            }
            const QString line = formatter.RowLine(values);
            if (logging)
                emitLine(FetchOutput::Log, line + QStringLiteral("\r\n"));
            emitLine(FetchOutput::Line, line);
            ++i;
            m_liveRows.store(i, std::memory_order_relaxed);
        }
        fetchedRows = i;
    };
    OnConnection(fetch, tick);
    output.Abandon();
    m_fetchOutput = nullptr;
    DrainFetchOutput(output);

    const int i = fetchedRows;
    rows = i;
    if (!FinishEnd(end, endText))
        return false;
    AppendOutputLine(QString());
    if (m_host->RowCountLinesWanted()) {
        AppendOutputLine(IntToText(i) + QStringLiteral(" Row(s) affected"));
        AppendOutputLine(QString());
    }
    OnConnection([db] { db->ReportWarnings(SQL_SUCCESS_WITH_INFO, SQL_HANDLE_STMT, db->StatementHandle(), 0); });
    return true;
}

// ---------------------------------------------------------------------------
// Keeping and restoring a query page's results

QList<TVirtualStringGrid *> TResultDisplay::KeepResultGrids(QStringList &captions, int &activeIndex)
{
    QList<TVirtualStringGrid *> kept;
    captions.clear();
    QTabWidget *pages = m_host->ResultPageControl();
    activeIndex = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        if (tagOf(page) <= 0)
            continue;
        auto *grid = page->findChild<TVirtualStringGrid *>();
        if (!grid)
            continue;
        grid->ShowAllColumns();
        auto *copy = new TVirtualStringGrid(nullptr);
        copy->TakeDataFrom(grid);
        copy->SetQueryText(grid->GetQueryText());
        kept << copy;
        captions << pages->tabText(i);
    }
    return kept;
}

void TResultDisplay::RestoreResultTabs(const QList<TVirtualStringGrid *> &kept, const QStringList &captions,
                                       int activeIndex, const QString &outputLines)
{
    const int mode = GetResultDisplayMode();
    if (mode == 1) {
        m_host->AnswerText()->setPlainText(outputLines);
    } else {
        ClearResultTabs();
        for (qsizetype k = 0; k < kept.size(); ++k) {
            TNewlyAddedResultControls controls;
            TVirtualStringGrid *grid = AddResultTab(k < captions.size() ? captions.at(k) : QString(), controls);
            grid->TakeDataFrom(kept.at(k));
            grid->SetQueryText(kept.at(k)->GetQueryText());
            if (mode == 2) {
                m_host->ShowFormRecord(grid, 1);
                m_host->ShowRecordPosition(grid, grid->GridRowCount() - 1, 1);
            } else {
                m_host->FitColumnWidths(grid);
                const QString cell = grid->GridRowCount() > 0 && grid->GridColumnCount() > 0 ? grid->GetCell(0, 0)
                                                                                               : QString();
                MarkEditable(grid->parentWidget(), m_host->IsSingleTableSelect(cell));
            }
        }
        if (mode == 0)
            for (TVirtualStringGrid *grid : ResultGrids())
                m_host->PrepareResultGrid(grid);
        m_host->MessagesText()->setPlainText(outputLines);
    }
    QTabWidget *pages = m_host->ResultPageControl();
    if (activeIndex >= 0 && activeIndex < pages->count())
        pages->setCurrentIndex(activeIndex);
}

// ---------------------------------------------------------------------------
// Pop-up menu commands

void TResultDisplay::DisplaySQL1Click()
{
    QTableView *grid = GetActiveResultGrid();
    if (!grid)
        return;
    QString text;
    if (auto *virtualGrid = qobject_cast<TVirtualStringGrid *>(grid))
        text = virtualGrid->GetQueryText();
    if (text.isEmpty()) {
        try {
            text = GetGridCellText(grid, 0, 0);
        } catch (const std::exception &) {
            text.clear();
        }
    }
    ShowInfo(TrimW(text));
}

void TResultDisplay::ModifyResultCaption1Click()
{
    QWidget *page = ActiveResultTab();
    if (!page)
        return;
    QTabWidget *pages = m_host->ResultPageControl();
    const int index = pages->indexOf(page);
    QString caption = pages->tabText(index);
    bool accepted = false;
    if (inputBox()) {
        accepted = inputBox()(QStringLiteral("Result tab caption"), QStringLiteral("Enter a new caption for this results tab"),
                              caption);
    } else {
        caption = QInputDialog::getText(pages, QStringLiteral("Result tab caption"),
                                        QStringLiteral("Enter a new caption for this results tab"), QLineEdit::Normal,
                                        caption, &accepted);
    }
    if (accepted)
        pages->setTabText(index, caption);
}

void TResultDisplay::Displayallcolumns1Click()
{
    auto *grid = qobject_cast<TVirtualStringGrid *>(GetActiveResultGrid());
    if (!grid)
        return;
    grid->ShowAllColumns();
    m_host->FitColumnWidths(grid);
}

void TResultDisplay::ppmResultGridPopup()
{
    auto *grid = qobject_cast<TVirtualStringGrid *>(GetActiveResultGrid());
    m_actDisplayAllColumns->setEnabled(grid && grid->CountHiddenColumns(-1) > 0);
}
