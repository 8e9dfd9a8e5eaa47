/*
 * Checks the database fixtures that other tests build on: each creates a database, fills it
 * through Exec and reads it back over its connection string.
 */
#include "odbcfixture.h"
#include "testenv.h"

#include <gtest/gtest.h>

// The harness itself: fresh databases that really answer through unixODBC.
TEST(OdbcHarness, FreshSqliteDatabaseAnswersThroughItsDsn)
{
    FreshSqliteDb db;
    ASSERT_EQ(db.Exec("create table t(a integer)"), "");
    ASSERT_EQ(db.Exec("insert into t values (41),(1)"), "");
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select sum(a) from t"), "42");

    FreshSqliteDb other; // a second database starts empty
    // The table exists only in the first database, so the query fails, and QueryScalar returns the
    // failure as text.
    EXPECT_TRUE(odbctest::QueryScalar(other.ConnectionString(), "select count(*) from t").startsWith("ERROR:"));
}

TEST(OdbcHarness, FreshPostgresDatabaseAnswersThroughItsDsn)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb db;
    ASSERT_TRUE(db.Ok()) << db.Error().toStdString();
    ASSERT_EQ(db.Exec("create table t(a integer, b varchar(20))"), "");
    ASSERT_EQ(db.Exec("insert into t values (1, 'x'), (2, 'y')"), "");
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select count(*) from t"), "2");
    // Proves that the connection reached the new database and not another one on the server.
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select current_database()"), db.Database());
}
