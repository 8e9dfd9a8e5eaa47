#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TDirectDB;
class TConnectionBusyHold;

// What a lookup query gave: the first column's values as text (trimmed, NULL
// as empty), at most the limit, in query order.
struct TDataLookupResult {
    bool executed = false;    // the query ran
    bool cancelled = false;   // stopped by Cancel
    int columnCount = -1;     // -1 when it could not be read
    qint16 sqlType = 0;       // of the first column
    QStringList values;
    QString error;            // the driver's text when the query failed
};

// Runs one lookup query on a worker thread, on a statement of its own on the
// connection, with SQL_ATTR_MAX_ROWS at the limit. While it runs it holds the
// connection (catalog reads refuse meanwhile); Cancel stops the driver
// (through the connection's cancel) and waits, so a query run can take the connection over.
class TDataLookupRun
{
public:
    TDataLookupRun() = default;
    ~TDataLookupRun();
    TDataLookupRun(const TDataLookupRun &) = delete;
    TDataLookupRun &operator=(const TDataLookupRun &) = delete;

    // Starts the query; false (nothing started) when the connection is not
    // connected or busy. `finished` is called on `context`'s thread once the
    // worker is done (not after Cancel).
    bool Start(TDirectDB *db, const QString &query, int limit, QObject *context = nullptr,
               std::function<void()> finished = {});
    bool IsRunning() const { return m_thread.joinable() && !m_done.load(); }
    bool IsActive() const { return m_thread.joinable(); }
    // Waits for the worker and gives its result.
    TDataLookupResult Wait();
    // Stops a running query and waits for the worker; its result is dropped.
    void Cancel();

private:
    void Work(std::shared_ptr<void> link, QString query, int limit);
    void Release();

    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_cancel{false};
    std::mutex m_stmtMutex;
    void *m_stmt = nullptr; // SQLHSTMT while the worker has one
    std::shared_ptr<void> m_link; // the connection's TOdbcLink while a query runs
    std::unique_ptr<TConnectionBusyHold> m_hold;
    TDataLookupResult m_result;
};
