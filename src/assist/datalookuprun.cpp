/*
 * Runs one lookup query at a time on a worker thread and collects the first column as text. Start
 * takes the connection's link and a busy hold, Work fills the result, and Wait or Cancel joins the
 * thread and gives both back. The result has no lock: it belongs to the worker until the join. The
 * statement handle is shared under a mutex and the two flags are atomic.
 */
#include "assist/datalookuprun.h"

#include <chrono>

#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"

#include <QMetaObject>

#include <sql.h>
#include <sqlext.h>

// The worker uses this object, and destroying a std::thread that is still joinable ends the
// program, so it must be joined first.
TDataLookupRun::~TDataLookupRun()
{
    Cancel();
}

bool TDataLookupRun::Start(TDirectDB *db, const QString &query, int limit, QObject *context,
                           std::function<void()> finished)
{
    // Must precede the busy test: an earlier run still holds its connection, and its thread has to
    // be joined before m_thread is assigned again.
    Cancel();
    if (!db || !db->connected || db->RefuseWhenBusy())
        return false;
    TOdbcLinkPtr link = db->Link();
    if (!link || link->dbc == SQL_NULL_HDBC)
        return false;
    m_result = TDataLookupResult();
    m_done = false;
    m_cancel = false;
    m_hold = std::make_unique<TConnectionBusyHold>(db);
    m_link = link;
    QPointer<QObject> target = context;
    // The thread's own copy of `link` keeps the ODBC handles' owner alive while it works.
    m_thread = std::thread([this, link, query, limit, target, finished = std::move(finished)]() mutable {
        Work(link, query, limit);
        // Set before the callback is posted, so `finished` already sees IsRunning() as false.
        m_done = true;
        if (target && finished)
            QMetaObject::invokeMethod(target, [finished] { finished(); }, Qt::QueuedConnection);
    });
    return true;
}

void TDataLookupRun::Work(std::shared_ptr<void> linkPtr, QString query, int limit)
{
    auto *link = static_cast<TOdbcLink *>(linkPtr.get());
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, link->dbc, &stmt)))
        return;
    {
        std::lock_guard<std::mutex> lock(m_stmtMutex);
        m_stmt = stmt;
    }
    // Drivers may ignore this attribute, so the fetch loop counts too. With a limit of 0 or less
    // that loop reads no row.
    if (limit > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(SQLULEN(limit)), 0);
    // A cancel that came before execution skips the query; neither branch below then runs.
    SQLRETURN rc = m_cancel ? SQLRETURN(SQL_ERROR)
                            : SQLExecDirectW(stmt, odbctext::Wide(query), odbctext::WideLength(query));
    if (SQL_SUCCEEDED(rc) && !m_cancel) {
        m_result.executed = true;
        SQLSMALLINT columns = 0;
        m_result.columnCount = SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)) ? columns : -1;
        if (columns > 0) {
            SQLWCHAR name[256];
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeColW(stmt, 1, name, 256, &nameLength, &type, &size, &digits, &nullable);
            m_result.sqlType = type;
            while (!m_cancel && m_result.values.size() < limit && SQL_SUCCEEDED(SQLFetch(stmt))) {
                SQLWCHAR buffer[1025];
                SQLLEN indicator = 0;
                // The buffer takes 1024 characters and the terminator. A longer value is cut and
                // still counts as success; a NULL or failed read adds an empty entry, so the row
                // is kept.
                const SQLRETURN got = SQLGetData(stmt, 1, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
                QString value;
                if (SQL_SUCCEEDED(got) && indicator != SQL_NULL_DATA)
                    value = odbctext::FromWide(buffer, 1024);
                m_result.values.append(value.trimmed());
            }
        }
    } else if (!m_cancel) {
        SQLWCHAR state[6];
        SQLWCHAR message[1024];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // Must come before SQLCloseCursor, since the next call on the handle discards its
        // diagnostics.
        if (SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 1024, &length)))
            m_result.error = odbctext::FromWide(message, 1023);
        if (m_result.error.isEmpty())
            m_result.error = QStringLiteral("The lookup query failed");
    }
    SQLCloseCursor(stmt);
    {
        // Withdrawn before the handle is freed, so Cancel cannot use a dead one.
        std::lock_guard<std::mutex> lock(m_stmtMutex);
        m_stmt = nullptr;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void TDataLookupRun::Release()
{
    // The join comes first: the connection stays held until the worker is done with it.
    if (m_thread.joinable())
        m_thread.join();
    m_hold.reset();
    m_link.reset();
}

TDataLookupResult TDataLookupRun::Wait()
{
    Release();
    TDataLookupResult result = std::move(m_result);
    // Moving leaves the flags and numbers behind; the reset makes a second Wait return a blank
    // result.
    m_result = TDataLookupResult();
    return result;
}

void TDataLookupRun::Cancel()
{
    if (!m_thread.joinable())
        return;
    m_cancel = true;
    // A cancel that reaches the driver before the statement has reached the
    // server is lost, and the query would then run to its end while this
    // thread waits: it is sent again until the worker has finished.
    while (!m_done.load()) {
        {
            // Held during the call, so the worker cannot free the statement meanwhile.
            std::lock_guard<std::mutex> lock(m_stmtMutex);
            if (m_stmt)
                static_cast<TOdbcLink *>(m_link.get())->CancelCall(static_cast<SQLHSTMT>(m_stmt));
        }
        // Waits up to 10 × 10 ms before cancelling again, but leaves early once the worker is
        // done.
        for (int i = 0; i < 10 && !m_done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Release();
    m_result = TDataLookupResult();
    m_result.cancelled = true;
}
