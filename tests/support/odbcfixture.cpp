/*
 * Builds throwaway databases for tests through plain ODBC calls. Each statement goes through run,
 * which opens its own environment and connection and closes them again, so no session state passes
 * from one call to the next. The server fixtures create a database over an administrative
 * connection, then register a data source for it; their destructors undo both, but only when
 * construction reached its end. Names combine the process id with a shared counter, which keeps
 * parallel test processes and successive fixtures apart.
 */
#include "odbcfixture.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
#include <unistd.h>

namespace {
// Shared by the three fixture classes, so a number is not reused within a process: in process 4321
// the second fixture made gets a name such as TabrixTestPg4321_2.
std::atomic<int> gCounter{0};

// Joins the diagnostic records of a handle, which ODBC numbers from 1, until a call returns
// something other than SQL_SUCCESS. It must run before the handle is freed or used for another
// call, since either discards the records. The state buffer holds five characters and a
// terminator.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QString out;
    SQLCHAR state[6];
    SQLCHAR text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len) == SQL_SUCCESS; ++i)
        out += QStringLiteral("[%1] %2 ").arg(QString::fromLatin1(reinterpret_cast<char *>(state), 5),
                                               QString::fromUtf8(reinterpret_cast<char *>(text)));
    return out.trimmed();
}

// Connects, runs `sql`, and hands the statement to `fetch` when given.
QString run(const QString &connectionString, const QString &sql, QString *scalar)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    QString error;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version must be declared before a connection handle can be allocated from this
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // A named copy, because the call takes a non-const pointer that must stay valid while it runs.
    QByteArray cs = connectionString.toUtf8();
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(cs.data()), SQL_NTS, nullptr, 0,
                                    nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        error = QStringLiteral("connect failed: ") + diagnostics(SQL_HANDLE_DBC, dbc);
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        QByteArray text = sql.toUtf8();
        rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS);
        // ODBC 3 returns SQL_NO_DATA for an UPDATE or DELETE that matched no rows; that counts as
        // success here.
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            error = diagnostics(SQL_HANDLE_STMT, stmt);
            // Callers read an empty string as success, so a failure without diagnostic records
            // still needs some text.
            if (error.isEmpty())
                error = QStringLiteral("statement failed");
        } else if (scalar) {
            // No row and a NULL value both leave the scalar empty, so a caller cannot tell them
            // from an empty text.
            scalar->clear();
            if (SQL_SUCCEEDED(SQLFetch(stmt))) {
                char buf[4096];
                SQLLEN ind = 0;
                // The buffer keeps at most 4095 bytes and a terminator; a longer value arrives
                // cut, with a status that still counts as success.
                if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, buf, sizeof buf, &ind)) && ind != SQL_NULL_DATA)
                    *scalar = QString::fromUtf8(buf);
            }
        }
        // Handles are released from child to parent: statement, session, connection, environment.
        // After a failed connect there is no statement or session, so only the last two are freed.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return error;
}

QString pgAdminConnectionString()
{
    // Connects to the postgres database because a session cannot drop the database it is itself
    // connected to.
    return QStringLiteral("Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=%1;Username=%2;Database=postgres;")
        .arg(qEnvironmentVariable("TABRIX_PG_PORT"), qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")));
}
} // namespace

namespace odbctest {

QString Exec(const QString &connectionString, const QString &sql)
{
    return run(connectionString, sql, nullptr);
}

QString QueryScalar(const QString &connectionString, const QString &sql)
{
    QString value;
    const QString error = run(connectionString, sql, &value);
    return error.isEmpty() ? value : QStringLiteral("ERROR: ") + error;
}

bool WriteUserDsn(const QString &name, const QString &driver, const QStringList &keyValues)
{
    // The mode is process-wide: it confines the writes below to the user's file, and must be set
    // back to both before returning so that later lookups see system data sources too.
    SQLSetConfigMode(ODBC_USER_DSN);
    const QByteArray n = name.toUtf8();
    const QByteArray d = driver.toUtf8();
    // Replaces an existing section of that name, so it has to come before the keys are written.
    bool ok = SQLWriteDSNToIni(n.constData(), d.constData());
    for (const QString &kv : keyValues) {
        // Splits at the first equals sign, so a value may hold more of them:
        // "Database=/tmp/a=b.db" gives the key Database and the value "/tmp/a=b.db".
        const int eq = kv.indexOf(QLatin1Char('='));
        const QByteArray key = kv.left(eq).toUtf8();
        const QByteArray value = kv.mid(eq + 1).toUtf8();
        // After one failure the remaining keys are not written.
        ok = ok && SQLWritePrivateProfileString(n.constData(), key.constData(), value.constData(), "odbc.ini");
    }
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return ok;
}

void RemoveUserDsn(const QString &name)
{
    SQLSetConfigMode(ODBC_USER_DSN);
    SQLRemoveDSNFromIni(name.toUtf8().constData());
    SQLSetConfigMode(ODBC_BOTH_DSN);
}

} // namespace odbctest

FreshSqliteDb::FreshSqliteDb()
{
    const int n = ++gCounter;
    m_dsn = QStringLiteral("TabrixTestSqlite%1_%2").arg(getpid()).arg(n);
    m_file = testenv::NewFolder(QStringLiteral("sqlite")) + QStringLiteral("/test.db");
    // Only the path is registered; SQLite creates the file itself when a connection first uses it.
    odbctest::WriteUserDsn(m_dsn, QStringLiteral("SQLite3"),
                           {QStringLiteral("Database=") + m_file, QStringLiteral("StepAPI=1"),
                            QStringLiteral("Timeout=5000")});
}

FreshSqliteDb::~FreshSqliteDb()
{
    odbctest::RemoveUserDsn(m_dsn);
    QFile::remove(m_file);
}

QString FreshSqliteDb::ConnectionString() const
{
    return QStringLiteral("DSN=%1;").arg(m_dsn);
}

bool FreshPostgresDb::Available()
{
    // A variable that is set but empty counts as no server.
    return !qEnvironmentVariable("TABRIX_PG_PORT").isEmpty();
}

FreshPostgresDb::FreshPostgresDb()
{
    if (!Available()) {
        m_error = QStringLiteral("no test PostgreSQL server");
        return;
    }
    const int n = ++gCounter;
    m_database = QStringLiteral("tabrix_t%1_%2").arg(getpid()).arg(n);
    m_dsn = QStringLiteral("TabrixTestPg%1_%2").arg(getpid()).arg(n);
    // The name holds this process's id: a database of that name is a leftover
    // of an ended process that had the same id (a killed test never dropped it).
    odbctest::Exec(pgAdminConnectionString(), QStringLiteral("DROP DATABASE IF EXISTS ") + m_database
                                                  + QStringLiteral(" WITH (FORCE)"));
    // Exec returns an empty string on success, so m_error doubles as the status.
    m_error = odbctest::Exec(pgAdminConnectionString(), QStringLiteral("CREATE DATABASE ") + m_database);
    if (!m_error.isEmpty())
        return;
    odbctest::WriteUserDsn(m_dsn, QStringLiteral("PostgreSQL Unicode"),
                           {QStringLiteral("Servername=127.0.0.1"),
                            QStringLiteral("Port=") + qEnvironmentVariable("TABRIX_PG_PORT"),
                            QStringLiteral("Username=") + qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")),
                            QStringLiteral("Database=") + m_database, QStringLiteral("UseDeclareFetch=1"),
                            QStringLiteral("Fetch=1000")});
    // Set last: an early return above leaves it false, and the destructor then touches neither
    // data source nor database.
    m_ok = true;
}

FreshPostgresDb::~FreshPostgresDb()
{
    if (!m_ok)
        return;
    odbctest::RemoveUserDsn(m_dsn);
    // FORCE ends sessions still connected to the database, which would otherwise make the drop
    // fail.
    odbctest::Exec(pgAdminConnectionString(), QStringLiteral("DROP DATABASE IF EXISTS ") + m_database + QStringLiteral(" WITH (FORCE)"));
}

QString FreshPostgresDb::ConnectionString() const
{
    return QStringLiteral("DSN=%1;").arg(m_dsn);
}

bool FreshMariaDb::Available()
{
    return !qEnvironmentVariable("TABRIX_MY_PORT").isEmpty();
}

QString FreshMariaDb::AdminConnectionString()
{
    return QStringLiteral("Driver={MariaDB Unicode};Server=127.0.0.1;Port=%1;User=%2;")
        .arg(qEnvironmentVariable("TABRIX_MY_PORT"), qEnvironmentVariable("TABRIX_MY_USER", QStringLiteral("tabrix")));
}

FreshMariaDb::FreshMariaDb()
{
    if (!Available()) {
        m_error = QStringLiteral("no test MariaDB server");
        return;
    }
    const int n = ++gCounter;
    m_database = QStringLiteral("tabrix_t%1_%2").arg(getpid()).arg(n);
    m_dsn = QStringLiteral("TabrixTestMy%1_%2").arg(getpid()).arg(n);
    // The name holds this process's id: a database of that name is a leftover
    // of an ended process that had the same id (a killed test never dropped it).
    odbctest::Exec(AdminConnectionString(), QStringLiteral("DROP DATABASE IF EXISTS ") + m_database);
    // With utf8mb4 the tables can store four-byte characters such as emoji.
    m_error = odbctest::Exec(AdminConnectionString(), QStringLiteral("CREATE DATABASE ") + m_database
                                                          + QStringLiteral(" CHARACTER SET utf8mb4"));
    if (!m_error.isEmpty())
        return;
    odbctest::WriteUserDsn(m_dsn, QStringLiteral("MariaDB Unicode"),
                           {QStringLiteral("SERVER=127.0.0.1"),
                            QStringLiteral("PORT=") + qEnvironmentVariable("TABRIX_MY_PORT"),
                            QStringLiteral("USER=") + qEnvironmentVariable("TABRIX_MY_USER", QStringLiteral("tabrix")),
                            QStringLiteral("DATABASE=") + m_database, QStringLiteral("CHARSET=utf8mb4")});
    m_ok = true;
}

FreshMariaDb::~FreshMariaDb()
{
    if (!m_ok)
        return;
    odbctest::RemoveUserDsn(m_dsn);
    odbctest::Exec(AdminConnectionString(), QStringLiteral("DROP DATABASE IF EXISTS ") + m_database);
}

QString FreshMariaDb::ConnectionString() const
{
    return QStringLiteral("DSN=%1;").arg(m_dsn);
}
