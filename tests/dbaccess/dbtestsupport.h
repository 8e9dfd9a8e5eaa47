#pragma once
// Shared pieces of the database-access tests: the drivers every database
// test runs against, a debug log captured into a file, and a window that
// records the messages it is sent.
#include "debuglogcapture.h"
#include "odbcfixture.h"
#include "testenv.h"
#include "app/debuglog.h"
#include "app/settingsstore.h"
#include "app/windowmessage.h"
#include "dbaccess/directdb.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QPair>
#include <gtest/gtest.h>

#include <memory>

enum class TestDriver { Sqlite, Postgres, MariaDb };

inline std::string DriverName(const ::testing::TestParamInfo<TestDriver> &info)
{
    switch (info.param) {
    case TestDriver::Sqlite:
        return "Sqlite";
    case TestDriver::Postgres:
        return "Postgres";
    case TestDriver::MariaDb:
        return "MariaDb";
    }
    return "Unknown";
}

// Every driver of the test matrix: INSTANTIATE_TEST_SUITE_P(Drivers, X, AllTestDrivers(), DriverName).
inline auto AllTestDrivers()
{
    return ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres, TestDriver::MariaDb);
}

// A fresh database of the test's driver, and connections to it.
class DriverTest : public ::testing::TestWithParam<TestDriver>
{
protected:
    void SetUp() override
    {
        if (GetParam() == TestDriver::Postgres) {
            TABRIX_REQUIRE_POSTGRES();
            m_pg = std::make_unique<FreshPostgresDb>();
            ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
            m_dsn = m_pg->Dsn();
            m_connectionString = m_pg->ConnectionString();
            m_user = qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres"));
        } else if (GetParam() == TestDriver::MariaDb) {
            TABRIX_REQUIRE_MARIADB();
            m_my = std::make_unique<FreshMariaDb>();
            ASSERT_TRUE(m_my->Ok()) << m_my->Error().toStdString();
            m_dsn = m_my->Dsn();
            m_connectionString = m_my->ConnectionString();
            m_user = qEnvironmentVariable("TABRIX_MY_USER", QStringLiteral("tabrix"));
        } else {
            m_lite = std::make_unique<FreshSqliteDb>();
            m_dsn = m_lite->Dsn();
            m_connectionString = m_lite->ConnectionString();
            m_user = QStringLiteral("tester");
        }
    }

    bool IsPostgres() const { return GetParam() == TestDriver::Postgres; }
    bool IsMariaDb() const { return GetParam() == TestDriver::MariaDb; }
    bool IsSqlite() const { return GetParam() == TestDriver::Sqlite; }
    QString Dsn() const { return m_dsn; }
    // The server's database of the test (empty on SQLite).
    QString Database() const { return m_pg ? m_pg->Database() : m_my ? m_my->Database() : QString(); }
    QString User() const { return m_user; }
    QString ConnectionString() const { return m_connectionString; }
    // Raw ODBC, independent of the connection class.
    QString Exec(const QString &sql) const { return odbctest::Exec(m_connectionString, sql); }
    QString Scalar(const QString &sql) const { return odbctest::QueryScalar(m_connectionString, sql); }

    std::unique_ptr<TDirectDB> Open(bool quiet = true, QObject *owner = nullptr) const
    {
        return std::make_unique<TDirectDB>(owner, m_user, QString(), m_dsn, quiet, false);
    }

    QString BlobType() const
    {
        return IsPostgres() ? QStringLiteral("bytea") : IsMariaDb() ? QStringLiteral("longblob") : QStringLiteral("blob");
    }
    QString BlobLiteral(const QString &hex) const
    {
        return IsPostgres() ? QStringLiteral("decode('%1', 'hex')").arg(hex) : QStringLiteral("x'%1'").arg(hex);
    }

private:
    std::unique_ptr<FreshSqliteDb> m_lite;
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<FreshMariaDb> m_my;
    QString m_dsn;
    QString m_user;
    QString m_connectionString;
};

// A window stand-in that records the window messages it receives.
class MessageRecorder : public QObject
{
public:
    QList<QPair<int, qintptr>> Messages; // message number and wParam
    bool event(QEvent *e) override
    {
        if (const int message = WindowMessageEvent::MessageOf(e)) {
            Messages.append({message, static_cast<WindowMessageEvent *>(e)->WParam()});
            return true;
        }
        return QObject::event(e);
    }
    int Count(int message) const
    {
        int n = 0;
        for (const auto &m : Messages)
            n += m.first == message ? 1 : 0;
        return n;
    }
};

inline QString ReadFileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A settings file of the test's own, open for the life of the object.
class TestSettingsFile
{
public:
    TestSettingsFile()
    {
        m_file = testenv::NewFolder(QStringLiteral("settings")) + QStringLiteral("/Tabrix.conf");
        OpenSettingsStoreAt(m_file, QString());
    }
    ~TestSettingsFile() { CloseSettingsStore(); }
    QString FileText() const { return ReadFileText(m_file); }

private:
    QString m_file;
};
