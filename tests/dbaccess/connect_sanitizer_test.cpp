// Connecting hands short wide texts (data source, user, password, connection
// string, statement) to the driver manager. Under the sanitizer build
// (scripts/sanitize.sh) a read past any of them is reported and the report
// ends the process, failing this test; in the ordinary build it is one more
// connect of each kind.
#include "dbaccess/dbtestsupport.h"

class ConnectClean : public DriverTest
{
};

TEST_P(ConnectClean, ConnectShowsNoSanitizerReport)
{
    // By data source name with a user and a password of one character each.
    {
        auto db = std::make_unique<TDirectDB>(nullptr, User(), QStringLiteral("p"), Dsn(), true, false);
        ASSERT_TRUE(db->connected) << db->GetErrorListText(false).toStdString();
        ASSERT_TRUE(db->ExecDirect(QStringLiteral("select 1")));
        ASSERT_TRUE(db->Fetch());
        db->CloseStatement();
    }
    // By a short user with an empty password.
    {
        auto db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("u"), QString(), Dsn(), true, false);
        if (!IsPostgres()) {
            EXPECT_TRUE(db->connected) << db->GetErrorListText(false).toStdString();
        }
    }
    // By connection string.
    {
        auto db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                                              ConnectionString(), true, true);
        ASSERT_TRUE(db->connected) << db->GetErrorListText(false).toStdString();
        ASSERT_TRUE(db->Prepare(QStringLiteral("select 2")));
        db->CloseStatement();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConnectClean, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);
