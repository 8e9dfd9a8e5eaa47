#pragma once
#include <QString>
#include <gtest/gtest.h>

// Raw ODBC, independent of the program's own connection class, so that test
// set-up and checks never depend on the code under test.
namespace odbctest {
// Runs `sql` on a driver connection string; returns "" or the error text.
QString Exec(const QString &connectionString, const QString &sql);
// First column of the first row as text, or an error text starting "ERROR:".
QString QueryScalar(const QString &connectionString, const QString &sql);
// Adds (or replaces) a user data source in the process's odbc.ini.
bool WriteUserDsn(const QString &name, const QString &driver, const QStringList &keyValues);
void RemoveUserDsn(const QString &name);
} // namespace odbctest

// A fresh SQLite database file behind a user data source of the SQLite3 driver.
class FreshSqliteDb
{
public:
    FreshSqliteDb();
    ~FreshSqliteDb();
    QString Dsn() const { return m_dsn; }
    QString File() const { return m_file; }
    QString ConnectionString() const; // "DSN=...;"
    QString Exec(const QString &sql) const { return odbctest::Exec(ConnectionString(), sql); }

private:
    QString m_dsn;
    QString m_file;
};

// A fresh database on the throwaway PostgreSQL server that the test command
// started, behind a user data source of the psqlODBC Unicode driver. Tests
// call TABRIX_REQUIRE_POSTGRES() first: without the server the test is
// skipped, except where databases are required (CI), where it fails.
class FreshPostgresDb
{
public:
    FreshPostgresDb();
    ~FreshPostgresDb();
    static bool Available();
    bool Ok() const { return m_ok; }
    QString Error() const { return m_error; }
    QString Dsn() const { return m_dsn; }
    QString Database() const { return m_database; }
    QString ConnectionString() const; // "DSN=...;"
    QString Exec(const QString &sql) const { return odbctest::Exec(ConnectionString(), sql); }

private:
    bool m_ok = false;
    QString m_error;
    QString m_dsn;
    QString m_database;
};

#define TABRIX_REQUIRE_POSTGRES()                                                              \
    do {                                                                                       \
        if (!FreshPostgresDb::Available()) {                                                   \
            if (testenv::DatabasesRequired())                                                  \
                FAIL() << "the test PostgreSQL server is not running (TABRIX_PG_PORT unset)";  \
            GTEST_SKIP() << "no test PostgreSQL server (run the README's test command)";       \
        }                                                                                      \
    } while (0)

// A fresh database on the throwaway MariaDB server that the test command
// started, behind a user data source of MariaDB Connector/ODBC. Tests call
// TABRIX_REQUIRE_MARIADB() first: without the server the test is skipped,
// except where MariaDB is required (CI), where it fails.
class FreshMariaDb
{
public:
    FreshMariaDb();
    ~FreshMariaDb();
    static bool Available();
    // A connection string of the server's administrative user, without a database.
    static QString AdminConnectionString();
    bool Ok() const { return m_ok; }
    QString Error() const { return m_error; }
    QString Dsn() const { return m_dsn; }
    QString Database() const { return m_database; }
    QString ConnectionString() const; // "DSN=...;"
    QString Exec(const QString &sql) const { return odbctest::Exec(ConnectionString(), sql); }

private:
    bool m_ok = false;
    QString m_error;
    QString m_dsn;
    QString m_database;
};

#define TABRIX_REQUIRE_MARIADB()                                                               \
    do {                                                                                       \
        if (!FreshMariaDb::Available()) {                                                      \
            if (testenv::MariaDbRequired())                                                    \
                FAIL() << "the test MariaDB server is not running (TABRIX_MY_PORT unset)";     \
            GTEST_SKIP() << "no test MariaDB server (run the README's test command)";          \
        }                                                                                      \
    } while (0)
