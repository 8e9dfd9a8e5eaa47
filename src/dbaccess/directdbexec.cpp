// Statements on the connection's main statement handle: execution, result
// description, fetching and value reading, cancel, and filling a grid.
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "app/textutil.h"
#include "app/startupsettings.h"
#include "app/windowmessage.h"
#include "dbaccess/gridsink.h"

#include <cstring>
#include <thread>
#include <vector>

using odbctext::FromWide;
using odbctext::Wide;

namespace {
// Wide values are read in chunks of this many bytes: 511 characters and a terminator.
constexpr SQLLEN kWideChunkBytes = 1024;
constexpr int kWideChunkChars = kWideChunkBytes / 2 - 1;
// Once a value has passed this many characters the rest is read in chunks of
// kWideLongChunkBytes: some drivers (SQLite's) convert the whole rest of the
// value at every read, so a multi-megabyte value read 511 characters at a
// time costs minutes.
constexpr qsizetype kWideLongValueChars = 32768;
constexpr SQLLEN kWideLongChunkBytes = 262144;
// Binary values are read in chunks of this many bytes.
constexpr SQLLEN kBinaryChunkBytes = 32768;
// Further reads of one value after the first, at most.
constexpr int kMaxFurtherReads = 100001;

// The text of one wide chunk: the indicator gives its length when the chunk
// is the value's last; otherwise the buffer is full up to its terminator.
QString WideChunk(const SQLWCHAR *buffer, SQLLEN indicator, SQLRETURN rc, SQLLEN bufferBytes = kWideChunkBytes)
{
    if (indicator == SQL_NULL_DATA)
        return QString();
    if (rc == SQL_SUCCESS && indicator >= 0 && indicator <= bufferBytes - 2)
        return QString(reinterpret_cast<const QChar *>(buffer), indicator / 2);
    return FromWide(buffer, bufferBytes / 2 - 1);
}

QString HexOf(const unsigned char *bytes, SQLLEN count)
{
    return count <= 0 ? QString() : BytesToHex(reinterpret_cast<const char *>(bytes), static_cast<int>(count));
}

SQLLEN BinaryChunkLength(SQLLEN indicator)
{
    return (indicator > kBinaryChunkBytes || indicator == SQL_NO_TOTAL) ? kBinaryChunkBytes : indicator;
}

void LogTooLong(int maxLength)
{
    DebugLog(QStringLiteral("Data is longer than %1. Breaking the loop.").arg(maxLength));
}

void LogEndlessRead()
{
    DebugLog(QStringLiteral("Narrowly escaped an infinite loop. SQLGetData did not return complete data even after "
                            "100000 iterations. Will break the loop"));
}
} // namespace

bool TDirectDB::ExecDirect(const QString &sql)
{
    const TOdbcLinkPtr link = Link();
    if (!connected || !link) {
        DebugLog(QStringLiteral("Database connection not established"));
        return false;
    }
    {
        QMutexLocker lock(&m_stateMutex);
        m_currentStatement = sql;
    }
    const SQLRETURN rc = ODBC_CALL(SQLExecDirectW, link->stmt, Wide(sql), odbctext::WideLength(sql));
    // SQL_NO_DATA: an UPDATE or DELETE that touched no row (ODBC 3), no failure.
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA)
        return true;
    DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, link->stmt, 0, true));
    return rc == SQL_SUCCESS_WITH_INFO;
}

bool TDirectDB::ExecuteAndNotify(const QString &sql, QObject *window, bool direct, int *status, bool stripComments)
{
    // The cancel flag is cleared when a run starts, not here: a Stop that
    // lands between the run's check of the flag and this execution must still
    // stop the run at its next check.
    {
        QMutexLocker lock(&m_stateMutex);
        m_currentStatement = sql;
    }
    const QString text = stripComments ? StripSqlComments(sql) : sql;
    DebugLog(QStringLiteral("Executing: ") + text);

    int result = 2;
    const TOdbcLinkPtr link = Link(); // held until the driver returns, whatever a reconnect does
    SQLRETURN rc = SQL_ERROR;
    if (link && connected) {
        statementState = 0;
        rc = direct ? ODBC_CALL(SQLExecDirectW, link->stmt, Wide(text), odbctext::WideLength(text)) : ODBC_CALL(SQLExecute, link->stmt);
        // A reconnect while the driver ran the statement reset the state for
        // the new connection: this statement's end must not overwrite it, or
        // the next statement's fetch would take the old cancel for its own.
        int running = 0;
        statementState.compare_exchange_strong(running, 1);
    }

    if (!link || !connected) {
        PublishErrors({{QStringLiteral("08003"), QStringLiteral("Database connection not established"), 0, false}}, 0,
                      true);
        DebugLog(QStringLiteral("Database connection not established"));
    } else if (IsStale(link)) {
        // The connection was replaced while the driver ran the statement (cancel
        // with reconnect): whatever the driver answered, the statement failed.
        QList<OdbcErrorRecord> records = odbcdiag::ReadRecords(SQL_HANDLE_STMT, link->stmt);
        if (records.isEmpty())
            records.append({QStringLiteral("HY008"),
                            QStringLiteral("Operation canceled: the connection was reset while the statement ran"), 0,
                            false});
        DebugLog(PublishErrors(records, 0, true, false));
        ODBC_CALL(SQLFreeStmt, link->stmt, SQL_CLOSE);
    } else if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) {
        // SQL_NO_DATA: an UPDATE or DELETE that touched no row (ODBC 3), no failure.
        result = 0;
    } else if (rc == SQL_NEED_DATA) {
        result = 3;
    } else if (rc == SQL_SUCCESS_WITH_INFO) {
        const QString info = ReportWarnings(rc, SQL_HANDLE_STMT, link->stmt, 0);
        DebugLog(QStringLiteral("Database returned SUCCESS_WITH_INFO for the following query.\r\n\r\n") + text);
        DebugLog(info);
        result = 1;
    } else {
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, link->stmt, 0, true));
        ODBC_CALL(SQLFreeStmt, link->stmt, SQL_CLOSE);
    }

    if (status)
        *status = result;
    // From this post on the connection belongs to the window.
    if (window) {
        if (result == 3)
            PostWindowMessage(window, 3043, 1, 0);
        else
            PostWindowMessage(window, 3037, result, 0);
    }
    return result != 2;
}

bool TDirectDB::Prepare(const QString &sql, SQLHSTMT handle)
{
    const TOdbcLinkPtr link = Link();
    if (handle == SQL_NULL_HSTMT)
        handle = link ? link->stmt : SQL_NULL_HSTMT;
    const SQLRETURN rc = ODBC_CALL(SQLPrepareW, handle, Wide(sql), odbctext::WideLength(sql));
    if (SQL_SUCCEEDED(rc))
        return true;
    DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, handle, 0, true));
    return false;
}

void TDirectDB::ResetParams()
{
    const SQLHSTMT stmt = StatementHandle();
    const SQLRETURN rc = ODBC_CALL(SQLFreeStmt, stmt, SQL_RESET_PARAMS);
    if (rc == SQL_SUCCESS_WITH_INFO)
        ReportWarnings(rc, SQL_HANDLE_STMT, stmt, 0);
    else if (rc == SQL_ERROR)
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
}

SQLRETURN TDirectDB::CloseCursor()
{
    return SQLFreeStmt(StatementHandle(), SQL_CLOSE);
}

void TDirectDB::CloseStatement()
{
    CloseCursor();
    statementState = -1;
}

void TDirectDB::Cancel()
{
    cancelRequested = true;
    if (GlobalReconnectOnQueryCancel) {
        DebugLog(QStringLiteral("Reconnecting to the database instead of cancelling the query."));
        // The running statement keeps the old handles until it returns; it is
        // asked to stop so that it ends with an error, and the old connection is
        // released by whichever side lets go of it last.
        const TOdbcLinkPtr old = Link();
        if (old && statementState == 0)
            old->CancelCall(old->stmt);
        Reconnect(true);
        return;
    }
    // A fetch inside the driver (state 2) is cancelled like an execution;
    // state 3 keeps the fetch from touching the handle until SQLCancel is back.
    int fetching = 2;
    const bool inFetch = statementState.compare_exchange_strong(fetching, 3);
    if (!inFetch && statementState != 0) {
        DebugLog(QStringLiteral("Query cancelled while fetching data. No need to send SQLCancel"));
        return;
    }
    DebugLog(QStringLiteral("Sending SQLCancel to the server, which should terminate the query"));
    const TOdbcLinkPtr link = Link();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    const SQLRETURN rc = link ? link->CancelCall(link->stmt, &stmt) : SQLRETURN(SQL_INVALID_HANDLE);
    if (inFetch) {
        // The records are read before the fetch may go on; they are shown
        // after, since showing them may wait for the thread of the fetch.
        const QList<OdbcErrorRecord> records =
            rc == SQL_SUCCESS ? QList<OdbcErrorRecord>() : odbcdiag::ReadRecords(SQL_HANDLE_STMT, stmt);
        statementState = 2;
        if (rc == SQL_SUCCESS)
            DebugLog(QStringLiteral("SQLCancel returned successfully"));
        else
            DebugLog(PublishErrors(records, 0, true));
        return;
    }
    if (rc == SQL_SUCCESS)
        DebugLog(QStringLiteral("SQLCancel returned successfully"));
    else
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
}

qint16 TDirectDB::GetResultColumnCount()
{
    const SQLHSTMT stmt = StatementHandle();
    SQLSMALLINT count = 0;
    const SQLRETURN rc = ODBC_CALL(SQLNumResultCols, stmt, &count);
    if (rc == SQL_SUCCESS)
        return count;
    DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
    return rc == SQL_SUCCESS_WITH_INFO ? count : -1;
}

void TDirectDB::GetColumnHeader(int column, SQLLEN *displaySize, QString *name)
{
    const SQLHSTMT stmt = StatementHandle();
    SQLWCHAR buffer[128] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = ODBC_CALL(SQLColAttributeW, stmt, static_cast<SQLUSMALLINT>(column), SQL_DESC_NAME, buffer,
                                   sizeof buffer - sizeof(SQLWCHAR), &length, nullptr);
    if (rc == SQL_ERROR) {
        DebugLog(QStringLiteral("SQLColAttribute returned an error while getting field header"));
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        *name = QStringLiteral("Error");
    } else {
        *name = FromWide(buffer, 127);
    }
    SQLLEN size = 0;
    ODBC_CALL(SQLColAttributeW, stmt, static_cast<SQLUSMALLINT>(column), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr,
              &size);
    *displaySize = size;
}

void TDirectDB::DescribeColumn(int column, SQLULEN *size, QString *name, SQLSMALLINT *sqlType)
{
    const SQLHSTMT stmt = StatementHandle();
    const auto col = static_cast<SQLUSMALLINT>(column);
    SQLWCHAR buffer[128] = {};
    SQLSMALLINT nameLength = 0, dataType = 0, digits = 0, nullable = 0;
    SQLULEN columnSize = 0;
    SQLRETURN rc = ODBC_CALL(SQLDescribeColW, stmt, col, buffer, 128, &nameLength, &dataType, &columnSize, &digits,
                             &nullable);
    if (SQL_SUCCEEDED(rc)) {
        *sqlType = dataType;
        *name = FromWide(buffer, 127);
        *size = columnSize;
        return;
    }
    auto failed = [&](SQLRETURN r, const char *message) {
        if (r == SQL_ERROR)
            DebugLog(QLatin1String(message) + QString::number(column)
                     + ReportErrors(r, SQL_HANDLE_STMT, stmt, 0, true));
    };
    std::memset(buffer, 0, sizeof buffer);
    rc = ODBC_CALL(SQLColAttributeW, stmt, col, SQL_DESC_NAME, buffer, sizeof buffer - sizeof(SQLWCHAR), &nameLength,
                   nullptr);
    failed(rc, "Unable to get information about column number: ");
    SQLLEN numeric = 0;
    rc = ODBC_CALL(SQLColAttributeW, stmt, col, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &numeric);
    failed(rc, "Unable to get information about column size: ");
    *size = numeric > 0 ? static_cast<SQLULEN>(numeric) : 0;
    numeric = 0;
    rc = ODBC_CALL(SQLColAttributeW, stmt, col, SQL_DESC_TYPE, nullptr, 0, nullptr, &numeric);
    failed(rc, "Unable to get information about column data type: ");
    if (numeric == 0) {
        rc = ODBC_CALL(SQLColAttributeW, stmt, col, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &numeric);
        failed(rc, "Unable to get information about column number: ");
    }
    *sqlType = static_cast<SQLSMALLINT>(numeric);
    *name = FromWide(buffer, 127);
}

bool TDirectDB::Fetch()
{
    const SQLHSTMT stmt = StatementHandle();
    // A fetch of an executed statement may run the statement itself (a
    // streaming driver, a server-side cursor): while it is inside the driver
    // a cancel may send SQLCancel (state 2). The cancel marks its SQLCancel
    // with state 3; the fetch touches the handle again only after it is done.
    int state = 1;
    const bool cancellable = statementState.compare_exchange_strong(state, 2);
    // A cancel that came after the caller's last look at the flag but before
    // the state above saw no fetch to cancel: this fetch must not start.
    const bool skip = cancellable && cancelRequested;
    const SQLRETURN rc = skip ? SQLRETURN(SQL_NO_DATA) : ODBC_CALL(SQLFetch, stmt);
    if (cancellable) {
        for (;;) {
            state = 2;
            if (statementState.compare_exchange_strong(state, 1) || state != 3)
                break;
            std::this_thread::yield();
        }
        // A cancel sent while this fetch was inside the driver may have closed
        // the cursor under it (PostgreSQL's driver closes one whose data are
        // already on the client): the row it brought can no longer be read, so
        // the result ends before it.
        if (!skip && cancelRequested && SQL_SUCCEEDED(rc))
            return false;
    }
    if (SQL_SUCCEEDED(rc))
        return true;
    if (rc != SQL_NO_DATA)
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
    return false;
}

QString TDirectDB::GetDataAsWideText(int column, int maxLength, const QString &nullText, bool *ok)
{
    QString value;
    const bool good = ReadWideText(column, maxLength, nullText, &value);
    if (ok)
        *ok = good;
    return good ? value : QString();
}

bool TDirectDB::ReadWideText(int column, int maxLength, const QString &nullText, QString *out)
{
    const SQLHSTMT stmt = StatementHandle();
    const auto col = static_cast<SQLUSMALLINT>(column);
    SQLWCHAR buffer[kWideChunkBytes / 2];
    SQLLEN indicator = 0;
    bool good = true;
    bool cut = false;
    QString &value = *out;
    value.resize(0); // keeps its capacity: a fill reads every value of a column into one string

    // Drivers terminate what they write; the guards keep a misbehaving one
    // from leaving the chunk unterminated (clearing the whole buffer per value
    // costs measurably on large results).
    buffer[0] = 0;
    buffer[kWideChunkBytes / 2 - 1] = 0;
    const SQLRETURN rc = ODBC_CALL(SQLGetData, stmt, col, SQL_C_WCHAR, buffer, kWideChunkBytes, &indicator);
    if (rc == SQL_SUCCESS) {
        if (indicator >= 0 && indicator <= kWideChunkBytes - 2) {
            value.append(reinterpret_cast<const QChar *>(buffer), indicator / 2);
            if (value.isNull())
                value = QString(QLatin1String("")); // an empty value is not NULL
        } else
            value = WideChunk(buffer, indicator, rc);
    } else if (rc == SQL_SUCCESS_WITH_INFO) {
        value = WideChunk(buffer, indicator, rc);
        ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, false);
        if (LastSqlState() == QLatin1String("01004")) {
            std::vector<SQLWCHAR> longChunk;
            for (int further = 1;; ++further) {
                const bool longRead = value.size() >= kWideLongValueChars;
                if (longRead && longChunk.empty())
                    longChunk.resize(size_t(kWideLongChunkBytes / 2));
                SQLWCHAR *const into = longRead ? longChunk.data() : buffer;
                const SQLLEN intoBytes = longRead ? kWideLongChunkBytes : kWideChunkBytes;
                if (longRead) {
                    longChunk.front() = 0;
                    longChunk.back() = 0;
                } else {
                    std::memset(buffer, 0, sizeof buffer);
                }
                const SQLRETURN next = ODBC_CALL(SQLGetData, stmt, col, SQL_C_WCHAR, into, intoBytes, &indicator);
                if (next == SQL_ERROR) {
                    // The rest of the value cannot be read: a failure, not a shorter value.
                    good = false;
                    DebugLog(ReportErrors(next, SQL_HANDLE_STMT, stmt, 0, true));
                } else if (next != SQL_NO_DATA) {
                    value += WideChunk(into, indicator, next, intoBytes);
                }
                const bool goOn = next == SQL_SUCCESS_WITH_INFO
                    || (next != SQL_SUCCESS && next != SQL_ERROR && next != SQL_NO_DATA
                        && (indicator == SQL_NO_TOTAL || indicator >= 0));
                if (!goOn)
                    break;
                if (maxLength >= 0 && value.size() >= maxLength) {
                    LogTooLong(maxLength);
                    cut = true;
                    break;
                }
                if (further >= kMaxFurtherReads) {
                    LogEndlessRead();
                    cut = true;
                    break;
                }
            }
        }
    } else if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
        good = false;
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
    }

    lastValueNull = good && indicator == SQL_NULL_DATA;
    lastValueCut = false;
    if (!good) {
        value.resize(0);
        return false;
    }
    if (indicator == SQL_NULL_DATA && !nullText.isEmpty()) {
        value = nullText;
    } else if (maxLength >= 0 && maxLength < value.size()) {
        value.truncate(maxLength);
        cut = true;
    }
    lastValueCut = cut && !lastValueNull;
    return true;
}

QString TDirectDB::GetDataAsBytes(int column, int maxLength, const QString &nullText, bool *ok)
{
    const SQLHSTMT stmt = StatementHandle();
    const auto col = static_cast<SQLUSMALLINT>(column);
    std::vector<unsigned char> buffer(kBinaryChunkBytes, 0);
    SQLLEN indicator = 0;
    bool good = true;
    bool cut = false;
    QString value;

    const SQLRETURN rc = ODBC_CALL(SQLGetData, stmt, col, SQL_C_BINARY, buffer.data(), kBinaryChunkBytes, &indicator);
    if (rc == SQL_SUCCESS_WITH_INFO) {
        value = HexOf(buffer.data(), BinaryChunkLength(indicator));
        ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, false);
        if (LastSqlState() == QLatin1String("01004")) {
            for (int further = 1;; ++further) {
                std::fill(buffer.begin(), buffer.end(), 0);
                const SQLRETURN next = ODBC_CALL(SQLGetData, stmt, col, SQL_C_BINARY, buffer.data(),
                                                 kBinaryChunkBytes, &indicator);
                if (next == SQL_ERROR) {
                    good = false;
                    DebugLog(ReportErrors(next, SQL_HANDLE_STMT, stmt, 0, true));
                } else if (next != SQL_NO_DATA) {
                    value += HexOf(buffer.data(), BinaryChunkLength(indicator));
                }
                if (next == SQL_SUCCESS || next == SQL_ERROR || next == SQL_NO_DATA
                    || (indicator < 0 && indicator != SQL_NO_TOTAL))
                    break;
                if (maxLength >= 0 && value.size() >= maxLength) {
                    LogTooLong(maxLength);
                    cut = true;
                    break;
                }
                if (further > kMaxFurtherReads - 1) {
                    LogEndlessRead();
                    cut = true;
                    break;
                }
            }
        }
    } else if (rc == SQL_SUCCESS) {
        value = HexOf(buffer.data(), BinaryChunkLength(indicator));
    } else if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
        good = false;
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
    }

    if (ok)
        *ok = good;
    lastValueNull = good && indicator == SQL_NULL_DATA;
    lastValueCut = false;
    if (!good)
        return QString();
    if (indicator == SQL_NULL_DATA)
        return nullText;
    if (maxLength >= 0 && maxLength < value.size()) {
        value.truncate(maxLength);
        cut = true;
    }
    lastValueCut = cut;
    return value;
}

bool TDirectDB::GetDataAsDateTime(int column, QDateTime *value)
{
    const SQLHSTMT stmt = StatementHandle();
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN indicator = 0;
    const SQLRETURN rc = ODBC_CALL(SQLGetData, stmt, static_cast<SQLUSMALLINT>(column), SQL_C_TIMESTAMP, &ts,
                                   sizeof ts, &indicator);
    if (SQL_SUCCEEDED(rc)) {
        if (indicator == SQL_NULL_DATA || indicator == SQL_NO_TOTAL) {
            *value = DayZero();
            return false;
        }
        *value = QDateTime(QDate(ts.year, ts.month, ts.day),
                           QTime(ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000000)));
        return true;
    }
    if (rc == SQL_ERROR) {
        const QString text = ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true);
        DebugLog(text);
        ShowInfo(text);
    }
    return false;
}

bool TDirectDB::MoreResults(int *status)
{
    if (moreResultsSupport == 0) {
        if (IsFunctionSupported(SQL_API_SQLMORERESULTS)) {
            moreResultsSupport = 2;
        } else {
            DebugLog(QStringLiteral("INFO: SQLMoreResults function is not supported by the driver."));
            moreResultsSupport = 1;
        }
    }
    if (moreResultsSupport != 2) {
        *status = 0;
        return false;
    }
    const SQLHSTMT stmt = StatementHandle();
    const SQLRETURN rc = ODBC_CALL(SQLMoreResults, stmt);
    switch (rc) {
    case SQL_SUCCESS:
        *status = 0;
        return true;
    case SQL_SUCCESS_WITH_INFO:
        *status = 1;
        ReportWarnings(rc, SQL_HANDLE_STMT, stmt, 0);
        return true;
    case SQL_ERROR:
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        *status = 2;
        return false;
    default:
        return false;
    }
}

qint64 TDirectDB::GetRowCount(QObject *)
{
    const SQLHSTMT stmt = StatementHandle();
    SQLLEN count = -2;
    const SQLRETURN rc = ODBC_CALL(SQLRowCount, stmt, &count);
    if (rc == SQL_SUCCESS)
        return count;
    ReportWarnings(rc, SQL_HANDLE_STMT, stmt, 0);
    return rc == SQL_SUCCESS_WITH_INFO ? count : -2;
}

qint64 TDirectDB::RunQueryIntoGrid(const QString &query, TGridSink *grid, qint64 maxRows, int maxValueLength,
                                   bool *complete)
{
    if (complete)
        *complete = true;
    const SQLHSTMT stmt = StatementHandle();
    bool maxRowsSet = false;
    if (maxRows > 0) {
        const SQLRETURN rc = ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_MAX_ROWS,
                                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(maxRows)), SQL_IS_UINTEGER);
        if (!SQL_SUCCEEDED(rc)) {
            DebugLog(QStringLiteral("SQLSetStmtAttr return an error while setting SQL_ATTR_MAX_ROWS. Message is: "));
            const QString text = ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true);
            DebugLog(text);
            WriteLog(text);
        } else {
            maxRowsSet = true;
        }
    }
    auto resetMaxRows = [&] {
        if (maxRowsSet)
            ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(0), SQL_IS_UINTEGER);
    };

    if (!ExecDirect(query)) {
        CloseStatement();
        resetMaxRows();
        if (complete)
            *complete = false;
        return -1;
    }
    const qint64 rows = FillGridFromResult(grid, maxRows, maxValueLength, complete);
    resetMaxRows();
    return rows;
}

qint64 TDirectDB::FillGridFromResult(TGridSink *grid, qint64 maxRows, int maxValueLength, bool *complete,
                                     const std::function<QString(const QString &, int, SQLULEN)> &caption)
{
    if (complete)
        *complete = true;
    const SQLHSTMT stmt = StatementHandle();
    const int columns = qMax<int>(0, GetResultColumnCount());
    const bool rowNumbers = grid->HasRowNumberColumn();
    const int offset = rowNumbers ? 0 : -1; // result column c sits in grid column c + offset
    grid->ClearData();
    grid->SetColumnCount(columns + (rowNumbers ? 1 : 0));
    grid->SetRowCount(1);
    if (rowNumbers)
        grid->SetColumnWidth(0, 8);

    std::vector<bool> binary(columns + 1, false);
    for (int c = 1; c <= columns; ++c) {
        SQLULEN size = 0;
        QString name;
        SQLSMALLINT type = 0;
        DescribeColumn(c, &size, &name, &type);
        binary[c] = type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
        const qint64 chars = qMax<qint64>(name.size(), static_cast<qint64>(qMin<SQLULEN>(size, 1000)));
        const qint64 width = qBound<qint64>(qint64(5), chars, qint64(35));
        grid->SetColumnWidth(c + offset, static_cast<int>(width * 10));
        grid->SetCell(c + offset, 0, caption ? caption(name, type, size) : name);
        grid->SetColumnSqlType(c + offset, type);
    }

    const bool onWindow = grid->OnWindow();
    if (onWindow)
        grid->LockUpdates();
    qint64 rows = 0;
    for (qint64 k = 1; k <= maxRows; ++k) {
        const SQLRETURN fetched = ODBC_CALL(SQLFetch, stmt);
        if (!SQL_SUCCEEDED(fetched)) {
            if (fetched != SQL_NO_DATA) {
                // A failed fetch is not the end of the data.
                DebugLog(ReportErrors(fetched, SQL_HANDLE_STMT, stmt, 0, true));
                if (complete)
                    *complete = false;
            }
            break;
        }
        grid->SetRowCount(k + 1);
        if (grid->RowCount() < k + 1) {
            DebugLog(QStringLiteral("WARNING: Unable to increment row count in grid control"));
            break;
        }
        if (k % 500 == 0 && onWindow) {
            grid->UnlockUpdates();
            ProcessPendingMessages();
            grid->LockUpdates();
        }
        if (rowNumbers)
            grid->SetCell(0, k, QString::number(k));
        bool rowRead = true;
        for (int c = 1; c <= columns && rowRead; ++c) {
            const QString value = binary[c] ? GetDataAsBytes(c, maxValueLength, QString(), &rowRead)
                                            : GetDataAsWideText(c, maxValueLength, QString(), &rowRead);
            grid->SetCell(c + offset, k, value);
            if (rowRead && lastValueNull)
                grid->SetCellNull(c + offset, k);
            if (rowRead && lastValueCut)
                grid->SetCellCut(c + offset, k);
        }
        rows = k;
        if (!rowRead) {
            if (complete)
                *complete = false;
            break;
        }
    }
    ProcessPendingMessages();
    if (onWindow)
        grid->UnlockUpdates();
    CloseStatement();
    return rows;
}
