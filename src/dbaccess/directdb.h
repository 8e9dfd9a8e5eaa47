#pragma once
#include "dbaccess/catalogrecords.h"
#include "dbaccess/connoptions.h"
#include "dbaccess/odbcerrors.h"
#include "dbaccess/typeinfo.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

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

    // Asks the driver, from another thread, to stop the call running on
    // `running` (a statement of this connection). Where the driver's cancel
    // also closes the cursor it is given (the SQLite driver), that cannot run
    // beside the call: the spare statement is cancelled instead, which stops
    // whatever the connection is doing. `answered` receives the handle that
    // holds the cancel's diagnostics.
    SQLRETURN CancelCall(SQLHSTMT running, SQLHSTMT *answered = nullptr) const;
    // True for drivers whose cancel closes the cursor of the statement it is
    // given, by the file name of the driver (SQL_DRIVER_NAME).
    static bool CancelClosesTheCursor(const QString &driverFileName);
    // True for the SQLite ODBC driver, by its file name (SQL_DRIVER_NAME).
    static bool IsSqliteDriver(const QString &driverFileName);
    // True for drivers that run an array of parameters as statements written
    // out as text (psqlODBC), by the file name of the driver: running the
    // prepared statement once per element costs their server less.
    static bool RunsArraysAsText(const QString &driverFileName);
    // True for MariaDB Connector/ODBC (and MySQL's), by its file name
    // (SQL_DRIVER_NAME): its catalogs are the server's databases.
    static bool IsMariaDbDriver(const QString &driverFileName);

    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLHSTMT cancelStmt = SQL_NULL_HSTMT;     // spare statement of CancelCall, when the driver needs one
    bool driverConnected = false;             // SQLConnect/SQLDriverConnect succeeded
    std::atomic<bool> disconnectFirst{true};  // SQLDisconnect before the handle is freed
    // A call on this connection reported that the connection is gone.
    std::atomic<bool> lost{false};
};
using TOdbcLinkPtr = std::shared_ptr<TOdbcLink>;

// Holds a connection for a query run or a grid fill: while any hold lives,
// the catalog reads and the other calls made outside a run refuse to touch
// the connection. Holds nest and may be taken on any thread.
class TConnectionBusyHold
{
public:
    explicit TConnectionBusyHold(TDirectDB *db);
    ~TConnectionBusyHold();
    TConnectionBusyHold(const TConnectionBusyHold &) = delete;
    TConnectionBusyHold &operator=(const TConnectionBusyHold &) = delete;

private:
    std::shared_ptr<std::atomic<int>> m_count; // outlives the connection when need be
};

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
    // ODBC warnings (information messages) are reported; every connect sets it,
    // a database plug-in may turn it off for its connection.
    std::atomic<bool> reportWarnings{true};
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
    // The driver's SQL_GETDATA_EXTENSIONS without the bits in
    // withheldGetDataExtensions.
    SQLUINTEGER GetDataExtensions();
    // SQLGetData on columns in any order (SQL_GD_ANY_ORDER).
    bool CanGetDataInAnyOrder();
    // SQLGetData on a column before the last bound one (SQL_GD_ANY_COLUMN).
    bool CanGetDataInAnyColumn();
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
    // The same value read into `value`, whose memory is reused; false when it
    // cannot be read (`value` then empty).
    bool ReadWideText(int column, int maxLength, const QString &nullText, QString *value);
    // Whether the value read last by ReadWideText or GetDataAsBytes was NULL.
    bool LastValueWasNull() const { return lastValueNull; }
    // Whether that value was longer than `maxLength` (or than the reads of one
    // value allow) and only its first part was returned.
    bool LastValueWasCut() const { return lastValueCut; }
    QString GetDataAsBytes(int column, int maxLength, const QString &nullText, bool *ok = nullptr);
    bool GetDataAsDateTime(int column, QDateTime *value);
    bool MoreResults(int *status);
    qint64 GetRowCount(QObject *window = nullptr);
    // Runs `query` and writes its rows into `grid` (header in row 0). Returns the
    // rows written, -1 when the query could not run. `complete` (optional) is
    // false when a fetch or a value read failed and the grid holds only the rows before.
    qint64 RunQueryIntoGrid(const QString &query, TGridSink *grid, qint64 maxRows, int maxValueLength,
                            bool *complete = nullptr);
    // Writes the open result of the main statement (a statement run by the
    // caller, a prepared one with bound parameters say) into `grid` as
    // RunQueryIntoGrid does, then closes the statement. `caption` (optional)
    // makes each header cell from the column's name, SQL type and size.
    qint64 FillGridFromResult(TGridSink *grid, qint64 maxRows, int maxValueLength, bool *complete = nullptr,
                              const std::function<QString(const QString &name, int sqlType, SQLULEN size)> &caption = {});

    // ---- diagnostics and the connection log ------------------------------
    // mode 2 shows the box even on a quiet connection; 0 and 1 only when not quiet.
    QString ReportErrors(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, int mode, bool notify);
    QString ReportWarnings(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, int mode);
    // Puts gathered records into the error list, shows them page by page (a
    // box holds at most 2047 characters) and notifies the owner, as
    // ReportErrors does after reading the driver's records. Returns the text of
    // all records, one line each, joined by line feeds.
    // Records that say the connection is gone mark the current connection
    // lost, unless `ofCurrentLink` is false (records of a connection that was
    // already replaced).
    QString PublishErrors(const QList<OdbcErrorRecord> &records, int mode, bool notify, bool ofCurrentLink = true);
    // True when a call on the current connection reported that the server
    // connection is gone (a connection-loss SQLSTATE); a reconnect makes a
    // new connection that is not. False without a connection.
    bool LinkLost() const;
    QList<OdbcErrorRecord> GetErrorList() const;
    QString GetErrorListText(bool stripTags) const;
    QString LastSqlState() const;
    qint32 LastNativeError() const;

    void OpenLogFile(const QString &path);
    void SetLogFile(const QString &path) { OpenLogFile(path); }
    // Closes the log file. Returns the first failure of a write, flush or
    // close of it since it was opened ("" when every byte reached the file).
    QString CloseLogFile();
    // That first failure while the file is open.
    QString LogFileError() const;
    bool HasLogFile() const;
    void WriteLog(const QString &text);
    bool ExecuteToLog(const QString &sql);
    // Runs every statement of `script` into the log; returns the number that
    // succeeded, `statementCount` the number run, and appends "1" or "0" per
    // statement to `resultText`.
    int RunScriptToLog(const QString &script, int *statementCount, QString *resultText, bool stopOnFirstFailure);

    // ---- driver and type information -------------------------------------
    // Read by ReadDriverInfo on every connect; empty, false or 0 before.
    bool hasSchemaTerm = false;        // the driver names a schema (owner) term
    bool hasCatalogTerm = false;       // the driver names a catalog term
    quint16 maxTableNameLength = 0;
    quint16 maxColumnNameLength = 0;
    quint16 maxConcurrentActivities = 0;
    quint16 identifierCase = 0;
    QString identifierQuote;           // a blank when the driver does not quote
    QString userName;
    QString dbmsVersion;
    QString driverName;
    QString driverVersion;
    QString catalogSeparator;          // empty without a catalog term
    QString databaseName;
    QString driverOdbcVersionText;     // "Unknown" when the driver's text is no number
    double driverOdbcVersion = 0;      // 0 when the driver's text is no number

    // The driver information and then the type list; called by Connect.
    void ReadDriverInfo();
    // Appends the data source's type rows to the type list.
    void LoadTypeInfo();
    // The type list in the driver's order (valid until the next connect).
    const QList<TSQLTypeInfo> &TypeInfoList() const { return m_typeInfoList; }
    // The first type whose name equals `typeName` without letter case; null when none.
    const TSQLTypeInfo *FindTypeByName(const QString &typeName) const;
    // A type with both the SQL type and the name (without letter case); else
    // the last with the SQL type; else the last with the name; else null.
    const TSQLTypeInfo *FindType(qint16 sqlType, const QString &typeName) const;
    // The name of the first plain (not auto-unique) type of `sqlType`, or of
    // the first type along its fall-back chain, with its create-parameter
    // flags and column size; "Not_supported" when none is found.
    QString GetTypeNameForSQLType(qint16 sqlType, quint16 *createParamFlags, qint32 *columnSize) const;
    static bool NextFallbackSQLType(qint16 *sqlType, TFallbackTried *tried)
    {
        return ::NextFallbackSQLType(sqlType, tried);
    }
    static qint16 GetCTypeForSQLType(qint16 sqlType) { return ::GetCTypeForSQLType(sqlType); }
    // Asked of the driver on each call; empty when it refuses.
    QString GetDBMSName();
    QString GetDatabaseName();
    QString GetCurrentCatalog();
    int GetDBMSMajorVersion() const;
    int GetDBMSMinorVersion() const;
    // The data source's name for titles; mode 1 makes it usable as a file name.
    QString GetDataSourceDisplayName(int mode) const;
    // The driver's translation of `sql`; `sql` itself when the driver fails.
    QString GetNativeSql(const QString &sql);
    // The identifier in the driver's quotes (quote characters inside doubled).
    QString QuoteIdentifier(const QString &name) const;
    // QuoteIdentifier when the name is a reserved word or holds a character
    // that needs quotes; otherwise the name unchanged.
    QString QuoteIfNeeded(const QString &name) const;
    // True when the connection was opened with a whole connection string.
    bool UsesConnectionString() const;

    // ---- catalog object lists ------------------------------------------------
    // Filter codes: 0 tables, 1 views, 2 tables and system tables, 3 system
    // tables, 4 tables and views, 6 the given type name (getListOfTables3);
    // any other code lists every type. A blank owner lists all owners; an
    // empty name pattern lists all names. Each operation uses a statement of
    // its own and sends 3028 ("Retrieving info for: " and the name, lParam a
    // UTF-8 text) to the owner window per object. False when the catalog
    // could not be read; the objects read before a failure stay in the list.
    bool GetTableNames(int filter, QStringList *list, const QString &owner, const QString &pattern);
    // Appends one new holder per object (the caller owns them); Type 0 for
    // tables and synonyms, else 1.
    bool getListOfTable2(int filter, QList<TDBTableHolder *> *list, const QString &owner, const QString &pattern);
    // Hands one new holder per object, with Type 0, 1, 3 or 6 and its
    // TypeName, to `collection` (the catalog model's table collection).
    bool getListOfTables3(int filter, const QString &typeName, TTableHolderSink *collection, const QString &owner,
                          const QString &pattern);
    // Looks one object up by its exact name (no wildcards); true when the
    // data source has it. Codes 0, 1 and 3 store the code as the holder's
    // Type, codes 2 and 4 the row's own kind.
    bool FillTableInformation(int filter, TDBTableHolder *holder, const QString &name, const QString &owner);
    bool GetCatalogList(QStringList *list);
    bool GetSchemaList(QStringList *list);
    // Table types other than TABLE, SYNONYM, VIEW and SYSTEM TABLE, asked once
    // per connection; the list belongs to the connection.
    const QStringList *GetOtherTableTypes();
    // "name|-|description" per ODBC data source.
    static bool GetDataSourceList(QStringList *list);
    // The table-type argument of SQLTables for a filter code.
    static QString TableTypeFilterText(int filter, const QString &typeName = QString());
    // The type code of an object listed with `tableType`; `fullRule` false
    // gives 0 for tables and synonyms and 1 for everything else.
    static int TableTypeCode(const QString &tableType, bool fullRule);

    // ---- keys, indexes, columns and procedures ---------------------------
    // Every read below returns false when the catalog could not be read
    // whole; what was read before a failure stays.
    // The primary key and, on request, the relationships of a holder whose
    // Incomplete is set; clears Incomplete once the keys were read.
    bool FillKeyInformation(TDBTableHolder *holder, bool fetchParents, bool fetchChildren);
    // The columns of the first unique index of the holder's indexes, added to
    // its key list; empty when there is none.
    QString UseUniqueIndexAsPrimaryKey(TDBTableHolder *holder);
    bool FillParentRelationships(SQLHSTMT stmt, TDBTableHolder *holder, const QString &owner, const QString &name);
    bool FillChildRelationships(SQLHSTMT stmt, TDBTableHolder *holder, const QString &owner, const QString &name);
    // The foreign keys of a table (owner-qualified when the driver has a
    // schema term) as new entries of the caller's list.
    bool GetForeignKeys(const QString &name, QList<TFKField *> *list);
    // The indexes into the holder's index list (made present), leaving out
    // those whose name starts with one of the comma-separated prefixes.
    bool FillIndexInformation(TDBTableHolder *holder, const QString &hidePrefixes);
    static TDBIndex *GetIndexFromList(const TDBTableHolder *holder, const QString &name);
    static bool IsNameInList(const QList<TDBIndex *> *list, const QString &name);

    // The columns of a table (owner-qualified when the driver has a schema
    // term) from SQLColumns, appended to the caller's list.
    bool getColumnInfo(const QString &name, QList<TDBFields *> *list);
    bool GetColumnNames(const QString &name, QStringList *list);
    bool GetColumnTypeInfo(const QString &name, const QString &column, TSQLTypeInfo *info);
    // The holder's columns (list made present): the description of an empty
    // select of the quoted table on a statement of its own, with the
    // catalog's default values, sizes and nullability laid over it; the
    // catalog alone by setting or when the description fails.
    bool FillColumnInformation(TDBTableHolder *holder);
    // One new entry per column of the result on `stmt` (the main statement
    // when null).
    bool DescribeResultColumns(QList<TDBFields *> *list, SQLHSTMT stmt = SQL_NULL_HSTMT);
    // The columns of the main statement's current result.
    bool DescribeCurrentResult(QList<TDBFields *> *list);
    static TDBFields *GetFieldFromList(const TDBTableHolder *holder, const QString &name, int *index = nullptr);

    // Appends one new procedure per procedure of the data source (of one
    // owner when the owner is not blank).
    bool getListOfProcs(TProcList *collection, const QString &owner);
    // Replaces the procedure's parameter list with its parameters.
    bool FillProcedureDetail(TDBProcs *proc);
    // The name without a trailing ";1" or ";0" while FixProcNames is on.
    static QString StripProcedureSuffix(const QString &name);
    static QString StripProcedureSuffix(const QString &name, bool fixProcNames);
    // The procedure of that owner-qualified name; "Procedure not found" otherwise.
    TDBProcs *GetProcFromList(const TProcList *collection, const QString &name);

    // The driver's search-pattern escape ("\" on the Debian drivers); read
    // once per connection.
    QString SearchPatternEscape();
    // `text` with "_", "%" and the escape itself escaped for a search-pattern argument.
    QString EscapeSearchPattern(const QString &text);
    // The catalog argument of the catalog calls: where the driver's catalogs
    // are the server's databases (MariaDB) and a missing catalog lists them
    // all, the connection's current database; else empty (no argument).
    QString CatalogScope();

    // ---- the busy guard ----------------------------------------------------
    // True while a query run or a grid fill holds the connection.
    bool IsBusy() const { return m_busyHolds->load() > 0; }
    // True, with "The connection is busy running a query" in the debug log,
    // when the connection is busy: the caller then makes no ODBC call.
    bool RefuseWhenBusy() const;
    static QString BusyText() { return QStringLiteral("The connection is busy running a query"); }

    // Functions that IsFunctionSupported reports missing whatever the driver
    // says (tests stand in for a driver without them).
    QSet<SQLUSMALLINT> withheldFunctions;
    // SQL_GETDATA_EXTENSIONS bits that GetDataExtensions reports missing
    // whatever the driver says (tests stand in for a more limited driver).
    SQLUINTEGER withheldGetDataExtensions = 0;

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
    void ResetDriverInfo();
    bool ReadInfoText(SQLUSMALLINT infoType, int maxChars, QString *value);
    SQLHSTMT AllocCatalogStatement(bool cursorOff);
    // SQLColumns of one table (plain names; `column` empty for all), at most
    // `maxRows` rows when above 0.
    bool ReadColumns(const QString &owner, const QString &table, const QString &column, QList<TDBFields *> *list,
                     int maxRows);
    void FreeCatalogStatement(SQLHSTMT stmt);
    struct TableRow;
    struct ListOutcome;
    // Fetches the next row of a catalog listing, logging an error or a warning
    // with what was being read.
    SQLRETURN FetchCatalogRow(SQLHSTMT stmt, const char *what);
    // Lists the catalog (or schema) column of the special SQLTables call,
    // handing each non-blank value to `add`.
    bool ListTablesColumnValues(bool catalogs, const QString &failureText,
                                const std::function<void(const QString &)> &add);
    bool ListTables(int filter, const QString &typeName, const QString &owner, const QString &pattern,
                    const char *failureText, const std::function<void(const TableRow &)> &store,
                    ListOutcome *outcome = nullptr);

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
    QString m_logError; // the first failed write, flush or close of m_logFile
    quint32 m_outerJoinCapabilities = 0;   // SQL_OJ_* bits read with the driver information
    QList<TSQLTypeInfo> m_typeInfoList;
    std::unique_ptr<QStringList> m_otherTableTypes; // asked once per connection
    QString m_searchEscape;
    bool m_searchEscapeRead = false;
    bool lastValueNull = false;
    bool lastValueCut = false;
    std::shared_ptr<std::atomic<int>> m_busyHolds = std::make_shared<std::atomic<int>>(0);
    friend class TConnectionBusyHold;
};

// The parts of a date-time in an ODBC timestamp; the fraction is in nanoseconds.
void DateTimeToOdbcTimestamp(const QDateTime &value, SQL_TIMESTAMP_STRUCT *timestamp);
