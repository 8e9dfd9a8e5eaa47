/*
 * Opens, keeps and closes one ODBC connection per TDirectDB object, on an environment handle that
 * the whole process shares. The constructors store the login, reset the per-connection state and
 * run Connect, which may ask through an installed prompt, builds a reference-counted TOdbcLink,
 * publishes it under the state mutex and then allocates the statement, applies the options and
 * reads the driver's information. Reconnect repeats that path after dropping the old link, whose
 * handles are freed by the last holder, possibly on another thread. The remaining calls are short
 * questions or settings sent to the current connection handle, and busy holds count the runs that
 * other calls must stay clear of.
 */
#include "dbaccess/directdb.h"
#include "dbaccess/connstring.h"
#include "dbaccess/odbctext.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

using odbctext::FromWide;
using odbctext::Wide;

namespace {
// Limits of the texts a connection keeps (a connection string is kept whole).
// The driver's completed connection string is read into a buffer this long.
constexpr int kCompletedConnStringChars = 4096;

// Guards the handle and the version together, since AllocateEnvironment sets both while
// connections on other threads may be reading them.
QMutex gEnvironmentMutex;
SQLHENV gEnvironment = SQL_NULL_HENV;
int gOdbcVersion = 2;

// Kept apart from the environment's mutex and held just long enough to copy or replace the prompt,
// never while the prompt runs.
QMutex gPromptMutex;
TDirectDB::LoginPrompt gLoginPrompt;

// Both texts must be "-1" for the data source to be read as a connection string; user "-1" with
// any other password is an ordinary login.
bool IsConnectionStringMode(const QString &user, const QString &password)
{
    return user == QLatin1String("-1") && password == QLatin1String("-1");
}

// False as well when no application object exists, so a program without one neither prompts nor
// touches the cursor.
bool OnUiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

// Frees the statements before their connection. With disconnectFirst false the connection handle
// is first freed without a disconnect, and only when the Driver Manager refuses does the
// disconnect follow with a second attempt. A link whose connect failed has driverConnected false
// and skips every SQLDisconnect.
TOdbcLink::~TOdbcLink()
{
    if (stmt != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (cancelStmt != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, cancelStmt);
    if (dbc == SQL_NULL_HDBC)
        return;
    if (driverConnected && disconnectFirst)
        SQLDisconnect(dbc); // any failure is of no interest: the handle goes regardless
    if (!SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_DBC, dbc)) && driverConnected) {
        // The Driver Manager frees no handle that is still connected.
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

// The name must begin at the start of the text or right after a slash or backslash, so
// "/usr/lib/libsqlite3odbc.so" matches and "mysqlite3odbc.so" does not. The digits are optional
// and case is ignored.
bool TOdbcLink::IsSqliteDriver(const QString &driverFileName)
{
    // sqlite3odbc.dll, libsqlite3odbc.so, libsqliteodbc.so
    static const QRegularExpression sqliteDriver(QStringLiteral("(^|[/\\\\])(lib)?sqlite[0-9]*odbc"),
                                                 QRegularExpression::CaseInsensitiveOption);
    return sqliteDriver.match(driverFileName).hasMatch();
}

bool TOdbcLink::RunsArraysAsText(const QString &driverFileName)
{
    // psqlodbcw.so, psqlodbca.so, psqlodbc35w.dll
    static const QRegularExpression postgresDriver(QStringLiteral("(^|[/\\\\])psqlodbc"),
                                                   QRegularExpression::CaseInsensitiveOption);
    return postgresDriver.match(driverFileName).hasMatch();
}

bool TOdbcLink::IsMariaDbDriver(const QString &driverFileName)
{
    // libmaodbc.so, maodbc.dll, libmyodbc8w.so
    static const QRegularExpression mariaDbDriver(QStringLiteral("(^|[/\\\\])(lib)?(maodbc|myodbc)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    return mariaDbDriver.match(driverFileName).hasMatch();
}

bool TOdbcLink::CancelClosesTheCursor(const QString &driverFileName)
{
    // The SQLite driver's SQLCancel interrupts the database and then frees the
    // statement's result, while the thread inside SQLFetch or SQLExecute is
    // still writing it.
    return IsSqliteDriver(driverFileName);
}

// Works without a lock, because cancelStmt is set during Connect and then stays as it is for the
// life of the link. A caller that wants the reason of a failed cancel must read the diagnostics
// from `answered`, which may differ from `running`.
SQLRETURN TOdbcLink::CancelCall(SQLHSTMT running, SQLHSTMT *answered) const
{
    const SQLHSTMT target = cancelStmt != SQL_NULL_HSTMT ? cancelStmt : running;
    if (answered)
        *answered = target;
    return ODBC_CALL(SQLCancel, target);
}

// ---- environment ------------------------------------------------------------

int TDirectDB::OdbcVersionFromSetting(const QString &text)
{
    return ToIntDef(text, 2) == 3 ? 3 : 2;
}

// The mutex is held from the test to the assignment, so two first connections on different threads
// cannot each allocate an environment. The version setting is read just this once; a changed
// setting takes effect in the next process.
bool TDirectDB::AllocateEnvironment()
{
    QMutexLocker lock(&gEnvironmentMutex);
    if (gEnvironment != SQL_NULL_HENV)
        return true;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(ODBC_CALL(SQLAllocHandle, SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        // Released before the message is shown: the mutex is not recursive, and anything asking
        // for the environment while the box is open would otherwise wait on it.
        lock.unlock();
        ShowInfo(QStringLiteral("Most probable cause for this error is an older version of ODBC manager. "
                                "Tabrix requires version 3.x for ODBC manager"));
        return false;
    }
    gEnvironment = env;
    gOdbcVersion = OdbcVersionFromSetting(ReadSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("2")));
    // ODBC wants the version declared before a connection handle is allocated on the environment.
    // The attribute is an integer passed in the pointer argument itself, hence the casts.
    const SQLRETURN rc = ODBC_CALL(SQLSetEnvAttr, env, SQL_ATTR_ODBC_VERSION,
                                   reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(gOdbcVersion == 3 ? SQL_OV_ODBC3
                                                                                                     : SQL_OV_ODBC2)),
                                   SQL_IS_INTEGER);
    return rc == SQL_SUCCESS;
}

SQLHENV TDirectDB::EnvironmentHandle()
{
    QMutexLocker lock(&gEnvironmentMutex);
    return gEnvironment;
}

int TDirectDB::OdbcVersion()
{
    QMutexLocker lock(&gEnvironmentMutex);
    return gOdbcVersion;
}

// Replaces the prompt for all connections of the process. An empty function turns prompting off,
// and a Connect that has already copied the old prompt finishes with it.
void TDirectDB::SetLoginPrompt(LoginPrompt prompt)
{
    QMutexLocker lock(&gPromptMutex);
    gLoginPrompt = std::move(prompt);
}

// ---- construction -------------------------------------------------------------

TDirectDB::TDirectDB(QObject *owner, bool quiet)
{
    Construct(owner, QString(), QString(), QString(), quiet);
    Connect(true);
}

// Connect runs before the caller can reach `options`, so a first connection uses the default
// options unless the prompt changes them. Options set afterwards count from the next Reconnect,
// which keeps them.
TDirectDB::TDirectDB(QObject *owner, const QString &user, const QString &password, const QString &dataSource,
                     bool quiet, bool prompt)
{
    Construct(owner, user, password, dataSource, quiet);
    Connect(prompt);
}

TDirectDB::TDirectDB(const QString &user, const QString &password, const QString &dataSource,
                     const QString &logPath)
{
    Construct(nullptr, user, password, dataSource, true);
    // Opened before Connect, so that the text of a refused connection already reaches this log
    // through WriteLog.
    if (!logPath.trimmed().isEmpty())
        OpenLogFile(logPath);
    Connect(true);
}

void TDirectDB::Construct(QObject *owner, const QString &user, const QString &password, const QString &dataSource,
                          bool quietConnection)
{
    m_owner = owner;
    quiet = quietConnection;
    // The login reaches the driver manager whole: a name it cannot take is
    // refused with its own message, never cut to another name.
    m_user = user;
    m_password = password;
    m_dataSource = dataSource;
    InitState();
}

TDirectDB::~TDirectDB()
{
    // Drops only this object's reference to the link; a thread that still holds Link() keeps the
    // handles alive beyond this point.
    ReleaseResources(true);
}

// The login texts are copied out under the mutex because Connect may replace them, after a prompt
// or with the driver's completed connection string, while another thread asks.
QString TDirectDB::DataSource() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_dataSource;
}

QString TDirectDB::User() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_user;
}

QString TDirectDB::Password() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_password;
}

bool TDirectDB::UsesConnectionString() const
{
    QMutexLocker lock(&m_stateMutex);
    return IsConnectionStringMode(m_user, m_password);
}

TOdbcLinkPtr TDirectDB::Link() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_link;
}

// The reference taken here ends on return, so the raw handle stays valid only as long as the
// object or some other holder keeps the link.
SQLHDBC TDirectDB::ConnectionHandle() const
{
    const TOdbcLinkPtr link = Link();
    return link ? link->dbc : SQL_NULL_HDBC;
}

SQLHSTMT TDirectDB::StatementHandle() const
{
    const TOdbcLinkPtr link = Link();
    return link ? link->stmt : SQL_NULL_HSTMT;
}

// Compares identity, not handle values. As the caller's own reference keeps the old link in
// memory, a new link can never appear at the same address and pass for it. After a Disconnect
// without a new connect, a held link is stale too.
bool TDirectDB::IsStale(const TOdbcLinkPtr &link) const
{
    QMutexLocker lock(&m_stateMutex);
    return link != m_link;
}

void TDirectDB::SetCursorBusy(bool busy)
{
    // The cursor belongs to the user-interface thread; a reconnect on the
    // cancel task's thread leaves it alone.
    if (OnUiThread())
        SetBusyCursor(busy);
}

// ---- connection ---------------------------------------------------------------

void TDirectDB::InitState()
{
    {
        QMutexLocker lock(&m_stateMutex);
        m_errorList.clear();
    }
    // Zero makes the support for SQLMoreResults count as not asked, since a new connection may go
    // through another driver.
    moreResultsSupport = 0;
    statementState = -1;
    m_typeInfoList.clear();
    m_otherTableTypes.reset();
    // A failure is not returned from here: the handle stays null, and Connect finds that and
    // reports it.
    if (EnvironmentHandle() == SQL_NULL_HENV)
        AllocateEnvironment();
}

// Returns true only after the link, its statement and the driver information are in place. A
// refusal of the cursor or commit settings is reported but does not fail the connect.
bool TDirectDB::Connect(bool prompt)
{
    QString dataSource = DataSource();
    QString user = User();
    QString password = Password();

    if (prompt && user.isEmpty()) {
        LoginPrompt loginPrompt;
        {
            QMutexLocker lock(&gPromptMutex);
            // Copied so that the dialog runs without the mutex; it may stay open for long, and
            // SetLoginPrompt must not wait for it.
            loginPrompt = gLoginPrompt;
        }
        // No one to ask (an unattended run, a reconnect on a worker thread, or no
        // dialog in this program): connect with what was given.
        if (loginPrompt && !IsUnattended() && OnUiThread()) {
            if (!loginPrompt(m_owner, &dataSource, &user, &password, &options))
                return false;
            QMutexLocker lock(&m_stateMutex);
            // Stored for later connects: Reconnect also calls Connect(true), and a user name that
            // is no longer empty keeps it from asking again.
            m_user = user;
            m_password = password;
            m_dataSource = dataSource;
            dataSource = m_dataSource;
            user = m_user;
            password = m_password;
        }
    }

    const SQLHENV env = EnvironmentHandle();
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (env == SQL_NULL_HENV || !SQL_SUCCEEDED(ODBC_CALL(SQLAllocHandle, SQL_HANDLE_DBC, env, &dbc))) {
        DebugLog(QStringLiteral("SQLAllocHandle returned an error. Message is: "));
        const QString text = ReportErrors(SQL_ERROR, SQL_HANDLE_ENV, env, 0, true);
        DebugLog(text);
        WriteLog(text);
        return false;
    }
    // From here the link owns the handle, so every return below releases it through the reference
    // count instead of an explicit free.
    auto link = std::make_shared<TOdbcLink>(dbc);

    SetCursorBusy(true);
    SQLRETURN rc;
    if (IsConnectionStringMode(user, password)) {
        std::vector<SQLWCHAR> completed(kCompletedConnStringChars + 1, 0);
        SQLSMALLINT completedLength = 0;
        // The buffer length counts characters including the terminator, hence 4096 + 1. The
        // completed length reported excludes it and tells the full size even when the text was
        // cut: 5000 means a cut text, and the given string is kept. NOPROMPT keeps the driver from
        // opening a dialog of its own.
        rc = ODBC_CALL(SQLDriverConnectW, dbc, nullptr, Wide(dataSource), odbctext::WideShortLength(dataSource), completed.data(),
                       kCompletedConnStringChars + 1, &completedLength, SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(rc)) {
            QString full = FromWide(completed.data(), kCompletedConnStringChars);
            // A completed string that did not fit is of no use: keep the given one.
            if (completedLength > kCompletedConnStringChars || full.isEmpty())
                full = dataSource;
            // So is one naming neither a data source nor a driver (the SQLite
            // driver answers "DSN=;Database=..."): it could not connect again.
            bool reopens = false;
            // One usable attribute is enough. "DSN=;Database=a.db" has a blank DSN and no driver,
            // so it is rejected, while "Driver=SQLite3;Database=a.db" is kept. Keys are compared
            // in upper case because their case carries no meaning.
            for (const TConnStringAttribute &a : ParseConnectionString(full)) {
                const QString key = a.key.toUpper();
                if ((key == QLatin1String("DSN") || key == QLatin1String("DRIVER") || key == QLatin1String("FILEDSN"))
                    && !a.value.trimmed().isEmpty())
                    reopens = true;
            }
            if (!reopens)
                full = dataSource;
            // The stored form never holds the password.
            WriteSetting(QStringLiteral("ConnString"), ConnectionStringWithoutPassword(full));
            // The completed string replaces the given one, so a Reconnect starts from the
            // attributes that the driver filled in.
            QMutexLocker lock(&m_stateMutex);
            m_dataSource = full;
        } else {
            WriteSetting(QStringLiteral("ConnString"), ConnectionStringWithoutPassword(dataSource));
        }
    } else {
        // A user or password left empty goes as none, so that the data
        // source's own settings apply: some drivers (MariaDB's) take an empty
        // text as given and log in as the process's account.
        const bool hasUser = !user.isEmpty();
        const bool hasPassword = !password.isEmpty();
        rc = ODBC_CALL(SQLConnectW, dbc, Wide(dataSource), odbctext::WideShortLength(dataSource),
                       hasUser ? Wide(user) : nullptr, hasUser ? odbctext::WideShortLength(user) : SQLSMALLINT(0),
                       hasPassword ? Wide(password) : nullptr,
                       hasPassword ? odbctext::WideShortLength(password) : SQLSMALLINT(0));
    }

    if (!SQL_SUCCEEDED(rc)) {
        // The normal cursor comes back before the report, which may open a box and wait for the
        // user.
        SetCursorBusy(false);
        DebugLog(QStringLiteral("SQLConnect returned an error. Message is: "));
        // The driver's messages hang on the connection handle, so they must be read before
        // link.reset() frees it.
        const QString text = ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true);
        DebugLog(text);
        WriteLog(text);
        link.reset(); // frees the connection handle
        connected = false;
        return false;
    }
    // Tells the link's destructor that this handle needs a disconnect before it can be freed.
    link->driverConnected = true;
    {
        // The link becomes visible to other threads only now, once the driver has accepted the
        // login.
        QMutexLocker lock(&m_stateMutex);
        m_link = link;
    }
    connected = true;
    reportWarnings = true; // every connect reports warnings again
    driverDescription = options.driverDescription;

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(rc)) {
        SetCursorBusy(false);
        DebugLog(QStringLiteral("SQLAllocHandle return an error. Message is: "));
        const QString text = ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true);
        DebugLog(text);
        WriteLog(text);
        return false;
    }
    link->stmt = stmt;

    if (options.serverSideCursor) {
        rc = ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_DYNAMIC),
                       SQL_IS_UINTEGER);
        // SQL_SUCCESS_WITH_INFO, which a driver returns when it substitutes another cursor type,
        // passes here without a report; the row array size below does report it.
        if (!SQL_SUCCEEDED(rc)) {
            SetCursorBusy(false);
            DebugLog(QStringLiteral("SQLSetStmtAttr return an error while setting SQL_ATTR_CURSOR_TYPE. Message is: "));
            const QString text = ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true);
            DebugLog(text);
            WriteLog(text);
        }
        rc = ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10),
                       SQL_IS_UINTEGER);
        if (rc != SQL_SUCCESS) {
            if (rc == SQL_SUCCESS_WITH_INFO) {
                DebugLog(QStringLiteral("Info returned by SQLSetStmtAttr while setting SQL_ATTR_ROW_ARRAY_SIZE: "));
            } else {
                SetCursorBusy(false);
                DebugLog(QStringLiteral(
                    "SQLSetStmtAttr return an error while setting SQL_ATTR_ROW_ARRAY_SIZE. Message is: "));
            }
            const QString text = ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true);
            DebugLog(text);
            WriteLog(text);
        }
    }

    // A new ODBC connection starts in auto-commit, so only the off state has to be sent.
    if (!options.autoCommit) {
        rc = ODBC_CALL(SQLSetConnectAttr, dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                       SQL_IS_UINTEGER);
        if (rc != SQL_SUCCESS) {
            if (rc == SQL_SUCCESS_WITH_INFO) {
                DebugLog(QStringLiteral("Info returned by SQLSetStmtAttr while setting SQL_ATTR_AUTOCOMMIT: "));
            } else {
                SetCursorBusy(false);
                DebugLog(QStringLiteral("SQLSetStmtAttr return an error while setting SQL_ATTR_AUTOCOMMIT. Message is: "));
                // Brings the option back in line with the connection, since ApplyAutoCommitOption
                // derives its next mode from it.
                options.autoCommit = true; // the connection stays in auto-commit
            }
            const QString text = ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true);
            DebugLog(text);
            WriteLog(text);
        }
    }

    ReadDriverInfo();
    QString driverFile;
    if (ReadInfoText(SQL_DRIVER_NAME, 255, &driverFile) && TOdbcLink::CancelClosesTheCursor(driverFile)) {
        // Made now: while a call runs on the connection the Driver Manager
        // may hold it, so a statement could not be allocated for the cancel.
        SQLHSTMT spare = SQL_NULL_HSTMT;
        if (SQL_SUCCEEDED(ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &spare)))
            link->cancelStmt = spare;
    }

    // ReleaseResources leaves this flag set, so it tells that a connect once completed;
    // `connected` tells whether one is open now.
    ready = true;
    SetCursorBusy(false);
    return true;
}

// Shared by the destructor and Reconnect. The type lists go as well, so pointers taken from them
// do not survive this call.
void TDirectDB::ReleaseResources(bool disconnectFirst)
{
    {
        QMutexLocker lock(&m_stateMutex);
        m_errorList.clear();
    }
    CloseLogFile();
    if (connected)
        Disconnect(disconnectFirst);
    connected = false;
    m_typeInfoList.clear();
    m_otherTableTypes.reset();
}

// The link is taken out under the mutex but let go at the end of the function, after the mutex is
// released: its destructor may wait in SQLDisconnect, and other threads must still be able to ask
// for the state. A second call finds an empty link and does nothing.
void TDirectDB::Disconnect(bool disconnectFirst)
{
    TOdbcLinkPtr link;
    {
        QMutexLocker lock(&m_stateMutex);
        link.swap(m_link);
    }
    // Set before this reference goes, because the destructor that reads it may run on whichever
    // thread lets go last.
    if (link)
        link->disconnectFirst = disconnectFirst;
    connected = false;
    // `link` goes here unless a statement on another thread still holds it;
    // then that thread releases the handles when its driver call returns.
}

bool TDirectDB::Reconnect(bool disconnectFirst)
{
    ReleaseResources(disconnectFirst);
    InitState();
    return Connect(true);
}

// `function` must name a single function. The special ids that ask for all functions at once make
// SQLGetFunctions write a whole array, and there is room for one value here. A failed question
// counts as unsupported.
bool TDirectDB::IsFunctionSupported(SQLUSMALLINT function)
{
    if (withheldFunctions.contains(function))
        return false;
    const SQLHDBC dbc = ConnectionHandle();
    SQLUSMALLINT supported = SQL_FALSE;
    const SQLRETURN rc = ODBC_CALL(SQLGetFunctions, dbc, function, &supported);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    return supported == SQL_TRUE;
}

// Works on the connection, so it ends the work of all its statements, not just the main one.
bool TDirectDB::EndTransaction(bool commit)
{
    const SQLHDBC dbc = ConnectionHandle();
    const SQLRETURN rc = ODBC_CALL(SQLEndTran, SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    return true;
}

// Switches to the opposite of options.autoCommit, so the caller must not change the option first:
// with true stored, OFF is sent and false is stored. The option changes only after the driver
// agrees and so keeps matching the connection after a failure. Switching on commits an open
// transaction, as ODBC prescribes.
bool TDirectDB::ApplyAutoCommitOption()
{
    const SQLHDBC dbc = ConnectionHandle();
    const bool newMode = !options.autoCommit;
    const SQLRETURN rc = ODBC_CALL(
        SQLSetConnectAttr, dbc, SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(newMode ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
        SQL_IS_UINTEGER);
    if (!SQL_SUCCEEDED(rc)) {
        SetCursorBusy(false);
        DebugLog(QStringLiteral("SQLSetStmtAttr return an error while setting SQL_ATTR_AUTOCOMMIT. Message is: "));
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    if (rc == SQL_SUCCESS_WITH_INFO) {
        DebugLog(QStringLiteral("Info returned by SQLSetStmtAttr while setting SQL_ATTR_AUTOCOMMIT: "));
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
    }
    options.autoCommit = newMode;
    return true;
}

// Reads the records directly instead of through ReportErrors, and leaves options.autoCommit as it
// was. Success with information still counts as success.
bool TDirectDB::DisableAutoCommit()
{
    const SQLHDBC dbc = ConnectionHandle();
    const SQLRETURN rc = ODBC_CALL(SQLSetConnectAttr, dbc, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    if (rc == SQL_SUCCESS)
        return true;
    // Only the debug log hears of it: the driver's text, no box, no list.
    QStringList lines;
    for (const OdbcErrorRecord &record : odbcdiag::ReadRecords(SQL_HANDLE_DBC, dbc))
        lines.append(odbcdiag::ErrorLine(record));
    if (rc == SQL_SUCCESS_WITH_INFO) {
        DebugLog(QStringLiteral("Info returned by SQLSetStmtAttr while setting SQL_ATTR_AUTOCOMMIT: ")
                 + lines.join(QLatin1Char('\n')));
        return true;
    }
    DebugLog(QStringLiteral("SQLSetStmtAttr return an error while setting SQL_ATTR_AUTOCOMMIT. Message is: ")
             + lines.join(QLatin1Char('\n')));
    return false;
}

// An empty result means success; otherwise the driver's messages come back for the caller to show.
QString TDirectDB::SetCurrentCatalog(const QString &name)
{
    const SQLHDBC dbc = ConnectionHandle();
    // The length of a wide text goes in characters: the driver manager reads
    // that many of them while it converts the name for the driver.
    const SQLRETURN rc =
        ODBC_CALL(SQLSetConnectAttrW, dbc, SQL_ATTR_CURRENT_CATALOG, Wide(name), odbctext::WideLength(name));
    if (SQL_SUCCEEDED(rc))
        return QString();
    const QString text = ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true);
    DebugLog(text + QStringLiteral(" Unable to set the current catalog name in the database."));
    return text;
}

bool TDirectDB::NeedsLongDataLength()
{
    const SQLHDBC dbc = ConnectionHandle();
    SQLWCHAR answer[5] = {};
    SQLSMALLINT length = 0;
    // Unlike the connect calls, SQLGetInfoW takes the buffer size in bytes, so sizeof is right
    // here. The answer is "Y" or "N", and its first character decides.
    const SQLRETURN rc = ODBC_CALL(SQLGetInfoW, dbc, SQL_NEED_LONG_DATA_LEN, answer, sizeof answer, &length);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    return answer[0] == u'Y';
}

// A refusal counts as no extensions. The withheld bits are removed last: a driver mask of 3 (any
// column 1, any order 2) with 2 withheld gives 1, so CanGetDataInAnyColumn is true and
// CanGetDataInAnyOrder false.
SQLUINTEGER TDirectDB::GetDataExtensions()
{
    SQLUINTEGER mask = 0;
    if (!SQL_SUCCEEDED(ODBC_CALL(SQLGetInfoW, ConnectionHandle(), SQL_GETDATA_EXTENSIONS, &mask, sizeof mask,
                                 nullptr)))
        mask = 0;
    return mask & ~withheldGetDataExtensions;
}

bool TDirectDB::CanGetDataInAnyOrder()
{
    return (GetDataExtensions() & SQL_GD_ANY_ORDER) != 0;
}

bool TDirectDB::CanGetDataInAnyColumn()
{
    return (GetDataExtensions() & SQL_GD_ANY_COLUMN) != 0;
}

// Answers from the bits read with the driver information, without a driver call; before the first
// connect they are 0 and the answer is false.
bool TDirectDB::SupportsLeftOuterJoin() const
{
    return (m_outerJoinCapabilities & SQL_OJ_LEFT) != 0;
}

bool TDirectDB::SupportsRightOuterJoin() const
{
    return (m_outerJoinCapabilities & SQL_OJ_RIGHT) != 0;
}

// Returns "-1" when tracing is off or either question fails, so callers must test for that text
// before using the result as a path.
QString TDirectDB::GetTraceFile()
{
    const SQLHDBC dbc = ConnectionHandle();
    // Starts at zero because the driver writes a 32-bit value, while SQLULEN is wider on 64-bit
    // systems.
    SQLULEN tracing = SQL_OPT_TRACE_OFF;
    if (!SQL_SUCCEEDED(ODBC_CALL(SQLGetConnectAttrW, dbc, SQL_ATTR_TRACE, &tracing, SQL_IS_UINTEGER, nullptr))
        || tracing != SQL_OPT_TRACE_ON)
        return QStringLiteral("-1");
    SQLWCHAR name[256] = {};
    SQLINTEGER length = 0;
    // One character is held back from the size in bytes, so the last element of the zeroed buffer
    // remains a terminator whatever is written.
    if (!SQL_SUCCEEDED(ODBC_CALL(SQLGetConnectAttrW, dbc, SQL_ATTR_TRACEFILE, name, sizeof name - sizeof(SQLWCHAR),
                                 &length)))
        return QStringLiteral("-1");
    return FromWide(name, 255);
}

QString TDirectDB::GetCurrentStatement() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_currentStatement;
}

// Takes the date and time as they stand in `value`, with no time zone conversion. The value must
// be valid: the parts of an invalid QTime are -1 and would wrap in the unsigned fields.
void DateTimeToOdbcTimestamp(const QDateTime &value, SQL_TIMESTAMP_STRUCT *timestamp)
{
    const QDate date = value.date();
    const QTime time = value.time();
    timestamp->year = static_cast<SQLSMALLINT>(date.year());
    timestamp->month = static_cast<SQLUSMALLINT>(date.month());
    timestamp->day = static_cast<SQLUSMALLINT>(date.day());
    timestamp->hour = static_cast<SQLUSMALLINT>(time.hour());
    timestamp->minute = static_cast<SQLUSMALLINT>(time.minute());
    timestamp->second = static_cast<SQLUSMALLINT>(time.second());
    // Milliseconds to nanoseconds: 250 ms gives 250000000, and the largest value, 999000000, still
    // fits in 32 bits.
    timestamp->fraction = static_cast<SQLUINTEGER>(time.msec()) * 1000000u;
}

// Shares ownership of the counter rather than keeping `db`, so the destructor can count down after
// the connection object is gone. A null `db` holds nothing. With two holds the count is 2, and
// releasing one leaves the connection busy.
TConnectionBusyHold::TConnectionBusyHold(TDirectDB *db)
{
    if (db) {
        m_count = db->m_busyHolds;
        ++*m_count;
    }
}

TConnectionBusyHold::~TConnectionBusyHold()
{
    if (m_count)
        --*m_count;
}

// Only looks at the count and takes no hold, so the answer describes the moment of the call. True
// means that the caller must give up its ODBC call.
bool TDirectDB::RefuseWhenBusy() const
{
    if (!IsBusy())
        return false;
    DebugLog(BusyText());
    return true;
}
