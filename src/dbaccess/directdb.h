#pragma once
#include "connoptions.h"
#include "odbcerrors.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

class TGridSink;

// One ODBC connection handle and its main statement. The connection and every
// caller that is inside a driver call on them hold a reference; the handles
// are released by whoever lets go last, so a reconnect from another thread
// (cancel with reconnect) never frees handles that a statement still uses.
class TOdbcLink
{
public:
    explicit TOdbcLink(SQLHDBC dbc) : dbc(dbc) {}
    ~TOdbcLink();
    TOdbcLink(const TOdbcLink &) = delete;
    TOdbcLink &operator=(const TOdbcLink &) = delete;

    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool driverConnected = false;             // SQLConnect/SQLDriverConnect succeeded
    std::atomic<bool> disconnectFirst{true};  // SQLDisconnect before the handle is freed
};
using TOdbcLinkPtr = std::shared_ptr<TOdbcLink>;

// The program's only road to a database: one connection to an ODBC data
// source with its main statement, on the environment that all connections of
// the process share. Constructing connects; a refused connection leaves
// `connected` false and throws nothing. Failures are return values, reported
// through ReportErrors / ReportWarnings.
class TDirectDB
{
public:
    // No user: Connect always asks through the login prompt. No log file.
    TDirectDB(QObject *owner, bool quiet);
    // Connects with the given texts; the prompt is used only when `prompt` is
    // true and `user` is empty. User and password both "-1": `dataSource` is a
    // complete connection string.
    TDirectDB(QObject *owner, const QString &user, const QString &password, const QString &dataSource, bool quiet,
              bool prompt);
    // Unattended runs (command line, task scripts): no owner, quiet, and the
    // per-connection log file at `logPath` when it is not blank.
    TDirectDB(const QString &user, const QString &password, const QString &dataSource, const QString &logPath);
    ~TDirectDB();
    TDirectDB(const TDirectDB &) = delete;
    TDirectDB &operator=(const TDirectDB &) = delete;

    // ---- state -----------------------------------------------------------
    TConnOptions options;
    QString driverDescription;        // copy of options.driverDescription once connected
    std::atomic<bool> quiet{false};   // diagnostics stay in the error list instead of boxes
    std::atomic<bool> ready{false};   // the first Connect ran to completion
    std::atomic<bool> connected{false};
    std::atomic<bool> cancelRequested{false};
    std::atomic<int> statementState{-1}; // -1 idle, 0 executing, 1 executed
    int moreResultsSupport = 0;       // 0 not asked, 1 no SQLMoreResults, 2 supported

    // The environment shared by all connections, allocated once.
    static bool AllocateEnvironment();
    static SQLHENV EnvironmentHandle();
    // The ODBC version declared to the Driver Manager (setting "DesiredOdbcVer").
    static int OdbcVersion();
    // "3" gives 3; every other text gives 2.
    static int OdbcVersionFromSetting(const QString &text);

    // The login dialog, installed by the program's windows. Given the data
    // source, user, password and options to start from, it returns false when
    // the user cancelled and otherwise writes back what was chosen.
    using LoginPrompt = std::function<bool(QObject *owner, QString *dataSource, QString *user, QString *password,
                                           TConnOptions *options)>;
    static void SetLoginPrompt(LoginPrompt prompt);

    QString DataSource() const;       // the name, or the whole connection string (password included)
    QString User() const;
    QString Password() const;
    QObject *Owner() const { return m_owner; }
    void SetOwner(QObject *owner) { m_owner = owner; }
    // The current handles (null when not connected). A caller that stays inside
    // the driver while a reconnect may happen holds Link() instead.
    TOdbcLinkPtr Link() const;
    SQLHDBC ConnectionHandle() const;
    SQLHSTMT StatementHandle() const;

    // ---- connection ------------------------------------------------------
    bool Connect(bool prompt);
    void InitState();
    void ReleaseResources(bool disconnectFirst);
    void Disconnect(bool disconnectFirst);
    bool Reconnect(bool disconnectFirst);
    bool IsFunctionSupported(SQLUSMALLINT function);
    bool EndTransaction(bool commit);
    bool ApplyAutoCommitOption();
    bool DisableAutoCommit();
    QString SetCurrentCatalog(const QString &name);
    bool NeedsLongDataLength();
    bool CanGetDataInAnyOrder();
    bool SupportsLeftOuterJoin() const;
    bool SupportsRightOuterJoin() const;
    QString GetTraceFile();
    QString GetCurrentStatement() const;

    // ---- statements and results -----------------------------------------
    bool ExecDirect(const QString &sql);
    // One statement of a query run; `status` gets 0 success, 1 with information,
    // 2 error, 3 needs data, and `window` (when given) the matching message.
    bool ExecuteAndNotify(const QString &sql, QObject *window, bool direct, int *status, bool stripComments);
    bool Prepare(const QString &sql, SQLHSTMT handle = SQL_NULL_HSTMT);
    void ResetParams();
    SQLRETURN CloseCursor();
    void CloseStatement();
    void ClearCancelFlag() { cancelRequested = false; }
    void Cancel();
    qint16 GetResultColumnCount();
    void GetColumnHeader(int column, SQLLEN *displaySize, QString *name);
    void DescribeColumn(int column, SQLULEN *size, QString *name, SQLSMALLINT *sqlType);
    bool Fetch();
    // A value of the current row. A failed read returns the empty text with
    // *ok false (a failure is never passed off as data). `maxLength` below 0
    // cuts nothing; NULL gives `nullText` (GetDataAsWideText: when it is not empty).
    QString GetDataAsWideText(int column, int maxLength, const QString &nullText, bool *ok = nullptr);
    QString GetDataAsBytes(int column, int maxLength, const QString &nullText, bool *ok = nullptr);
    bool GetDataAsDateTime(int column, QDateTime *value);
    bool MoreResults(int *status);
    qint64 GetRowCount(QObject *window = nullptr);
    // Runs `query` and writes its rows into `grid` (header in row 0). Returns the
    // rows written, -1 when the query could not run. `complete` (optional) is
    // false when a fetch or a value read failed and the grid holds only the rows before.
    qint64 RunQueryIntoGrid(const QString &query, TGridSink *grid, qint64 maxRows, int maxValueLength,
                            bool *complete = nullptr);

    // ---- diagnostics and the connection log ------------------------------
    // mode 2 shows the box even on a quiet connection; 0 and 1 only when not quiet.
    QString ReportErrors(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, int mode, bool notify);
    QString ReportWarnings(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, int mode);
    // Puts gathered records into the error list, shows them page by page (a
    // box holds at most 2047 characters) and notifies the owner, as
    // ReportErrors does after reading the driver's records. Returns the text of
    // all records, one line each, joined by line feeds.
    QString PublishErrors(const QList<OdbcErrorRecord> &records, int mode, bool notify);
    QList<OdbcErrorRecord> GetErrorList() const;
    QString GetErrorListText(bool stripTags) const;
    QString LastSqlState() const;
    qint32 LastNativeError() const;

    void OpenLogFile(const QString &path);
    void SetLogFile(const QString &path) { OpenLogFile(path); }
    void CloseLogFile();
    bool HasLogFile() const;
    void WriteLog(const QString &text);
    bool ExecuteToLog(const QString &sql);
    // Runs every statement of `script` into the log; returns the number that
    // succeeded, `statementCount` the number run, and appends "1" or "0" per
    // statement to `resultText`.
    int RunScriptToLog(const QString &script, int *statementCount, QString *resultText, bool stopOnFirstFailure);

    // Filled in with the driver's capabilities after connecting.
    void ReadDriverInfo();

private:
    void Construct(QObject *owner, const QString &user, const QString &password, const QString &dataSource,
                   bool quiet);
    bool ShowsBoxes(int mode) const { return mode == 2 || !quiet; }
    bool WriteLogBytes(const QByteArray &bytes);
    QString ReportGatheredLines(const QStringList &lines, bool anyRecord, int mode, const QString &caption);
    void Notify(int message);
    void SetCursorBusy(bool busy);
    bool IsStale(const TOdbcLinkPtr &link) const;
    QString ReadWideChunked(SQLHSTMT stmt, int column, int maxLength, SQLLEN *lastIndicator, bool *ok);

    QPointer<QObject> m_owner;
    QString m_dataSource;
    QString m_user;
    QString m_password;
    QString m_currentStatement;
    mutable QMutex m_stateMutex;            // the fields below
    TOdbcLinkPtr m_link;
    QString m_lastSqlState;
    qint32 m_lastNativeError = 0;
    QList<OdbcErrorRecord> m_errorList;
    mutable QMutex m_logMutex;
    std::unique_ptr<QFile> m_logFile;
    quint32 m_outerJoinCapabilities = 0;   // SQL_OJ_* bits read with the driver information
};

// The parts of a date-time in an ODBC timestamp; the fraction is in nanoseconds.
void DateTimeToOdbcTimestamp(const QDateTime &value, SQL_TIMESTAMP_STRUCT *timestamp);
