// The result display's filling: rows fetched into a result grid or written
// as text, with the window kept responsive and Stop seen while rows arrive.
#include "results/ui/resultdisplay.h"
#include "app/ui/itempopup.h"

#include "results/ui/gridcells.h"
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
#include <QLocale>
#include <QPoint>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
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
#include <utility>
#include <climits>
#include <memory>

namespace {

// The grid's row count grows in steps, not per row.
constexpr int RowStep = 5000;
// Pending window messages are handled at least this often while rows are
// fetched (milliseconds), so Stop is seen at once; the grid being filled
// repaints less often, since a repaint costs more than the rows fetched
// meanwhile.
constexpr qint64 PumpInterval = 25;
constexpr qint64 GridPaintInterval = 200;

// Sets the live row count back to "no fill" when a fill ends, however it ends.
struct TLiveRowsEnd {
    explicit TLiveRowsEnd(std::atomic<int> &rows) : m_rows(rows) {}
    ~TLiveRowsEnd() { m_rows.store(-1, std::memory_order_relaxed); }
    std::atomic<int> &m_rows;
};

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

    struct Item {
        Kind kind = Line;
        QString text;
        QList<TTextSpan> nullSpans; // where the line's NULLs stand
    };

    void Push(Kind kind, QString text, QList<TTextSpan> nullSpans = {})
    {
        std::unique_lock lock(m_mutex);
        m_roomLeft.wait(lock, [this] { return m_items.size() < MaxPending || m_abandoned; });
        if (m_abandoned)
            return;
        m_items.push_back(Item{kind, std::move(text), std::move(nullSpans)});
    }
    std::deque<Item> TakeAll()
    {
        std::deque<Item> taken;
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
    std::deque<Item> m_items;
    bool m_abandoned = false;
};

void TResultDisplay::DrainFetchOutput(FetchOutput &output)
{
    for (const FetchOutput::Item &item : output.TakeAll()) {
        if (item.kind == FetchOutput::Line)
            AppendOutputLine(item.text, item.nullSpans);
        else
            m_host->WriteQueryLog(item.text);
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
        // A fetch on another thread hands its row lines over in batches: a
        // hand-over and a write for each row cost more than making the line.
        // On this thread each line is written as its row is stored.
        QString pendingLog;
        const auto flushLog = [&] {
            if (!pendingLog.isEmpty())
                log(std::exchange(pendingLog, QString()));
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
                    flushLog();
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
                    flushLog();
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
                for (int j = 1; j <= columnCount; ++j) {
                    pendingLog += cells[size_t(j)];
                    pendingLog += QLatin1Char('\t');
                }
                pendingLog += QLatin1String("\r\n");
                if (here || pendingLog.size() >= 32768)
                    flushLog();
            }
            ++i;
        }
        flushLog();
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
namespace {
// The line under a text result that names the values cut when fetched: the
// grid's words, the cells (row, column name) and the size kept.
QString TextResultCutLine(const QList<QPoint> &cells, const TTextResultFormatter &formatter)
{
    QStringList places;
    for (qsizetype k = 0; k < cells.size() && k < 10; ++k) {
        const QPoint &cell = cells.at(k);
        places << QStringLiteral("row %1, column %2").arg(cell.y()).arg(formatter.Columns().value(cell.x() - 1).name);
    }
    if (cells.size() > 10)
        places << QStringLiteral("and %1 more").arg(cells.size() - 10);
    return QStringLiteral("Long data, cut when fetched at %1 characters: ")
               .arg(QLocale(QLocale::English).toString(TTextResultFormatter::MaxValueLength))
           + places.join(QStringLiteral("; "));
}
} // namespace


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
    QList<QPoint> cutCells; // (column, row) of the values cut when fetched
    m_liveRows.store(0, std::memory_order_relaxed);
    const TLiveRowsEnd liveRowsEnd(m_liveRows);
    const auto fetch = [&] {
        const bool here = FetchOnThisThread();
        const auto emitLine = [&](FetchOutput::Kind kind, QString text, QList<TTextSpan> nullSpans = {}) {
            if (!here)
                output.Push(kind, std::move(text), std::move(nullSpans));
            else if (kind == FetchOutput::Line)
                AppendOutputLine(text, nullSpans);
            else
                m_host->WriteQueryLog(text);
        };
        QStringList values;
        values.reserve(columnCount);
        QList<bool> nulls;
        nulls.reserve(columnCount);
        QList<TTextSpan> nullSpans;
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
            nulls.clear();
            for (int j = 1; j <= columnCount; ++j) {
                bool ok = true;
                values << db->GetDataAsWideText(j, TTextResultFormatter::MaxValueLength, QStringLiteral("NULL"), &ok);
                nulls << db->LastValueWasNull();
                if (ok && db->LastValueWasCut())
                    cutCells << QPoint(j, i + 1);
                if (!ok) {
                    end = TResultEnd::FetchFailed;
                    endText = QStringLiteral("Fetch failed after %1 rows").arg(i) + QLatin1Char('\n')
                              + QStringLiteral("Column %1 of row %2 could not be read").arg(j).arg(i + 1)
                              + QLatin1Char('\n') + failedReadText(db);
                    fetchedRows = i;
                    return;
                }
            }
            nullSpans.clear();
            const QString line = formatter.RowLine(values, nulls, &nullSpans);
            if (logging)
                emitLine(FetchOutput::Log, line + QStringLiteral("\r\n"));
            emitLine(FetchOutput::Line, line, nullSpans);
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
    // Values longer than the text result keeps are named as the grid marks them.
    if (!cutCells.isEmpty()) {
        AppendOutputLine(QString());
        AppendOutputLine(TextResultCutLine(cutCells, formatter));
    }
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
