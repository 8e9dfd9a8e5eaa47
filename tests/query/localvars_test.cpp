// SQL variables: the nine names, their order, letter case, the table names,
// and the values a real connection gives.
#include "query/connectionkey.h"
#include "query/localvars.h"

#include "app/startupsettings.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>

namespace {
// Plain values for the tests that need no connection. The texts differ, so an expected string
// shows which field went in, and a test can overwrite single fields of its own copy.
TLocalVariableValues SampleValues()
{
    TLocalVariableValues v;
    v.databaseName = QStringLiteral("sales");
    v.userName = QStringLiteral("ann");
    // The time is already an ODBC escape, so it goes into a condition as it is, with no quotes
    // added around it.
    v.currentTime = QStringLiteral("{ts '2024-05-06 07:08:09'}");
    v.dsnName = QStringLiteral("SalesDsn");
    v.queryTerminator = QStringLiteral("GO");
    v.majorVersion = 10;
    v.minorVersion = 50;
    return v;
}
} // namespace

TEST(LocalVariables, EveryConnectionVariableIsReplaced)
{
    // The whole output is compared, so a change to the text around a variable fails as well.
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"use %TabrixVar_CurrentDBName%", "use sales"},
        {"select '%TabrixVar_CurrentUserName%'", "select 'ann'"},
        {"where t > %TabrixVar_CurrentTime%", "where t > {ts '2024-05-06 07:08:09'}"},
        {"-- %TabrixVar_CurrentDSNName%", "-- SalesDsn"},
        {"x %TabrixVar_QueryTerminator% y", "x GO y"},
        {"%TabrixVar_DBMS_MAJOR_VER%.%TabrixVar_DBMS_MINOR_VER%", "10.50"},
        // Every occurrence, not only the first.
        {"%TabrixVar_CurrentDBName%/%TabrixVar_CurrentDBName%", "sales/sales"},
        // No percent sign: unchanged.
        {"select 1 from t", "select 1 from t"},
        // Other letter case is not a variable.
        {"%tabrixvar_currentdbname% %TABRIXVAR_CURRENTDBNAME%", "%tabrixvar_currentdbname% %TABRIXVAR_CURRENTDBNAME%"},
        {"%TabrixVar_CurrentDBname%", "%TabrixVar_CurrentDBname%"},
        // Table variables are left to ReplaceTableVars.
        {"%TabrixVar_TableName%", "%TabrixVar_TableName%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLocalVariables::ReplaceValues(SampleValues(), QString::fromLatin1(c.text)),
                  QString::fromLatin1(c.expected))
            << c.text;
}

TEST(LocalVariables, VariablesAreTakenInTheirOrder)
{
    // A value that holds a later variable's name is replaced again; one that
    // holds an earlier one stays as it is.
    TLocalVariableValues v = SampleValues();
    // The database name has its turn before the user name: the text becomes
    // "[%TabrixVar_CurrentUserName%]", then "[<%TabrixVar_CurrentDBName%>]". The inner name stays
    // because its turn is over.
    v.databaseName = QStringLiteral("[%TabrixVar_CurrentUserName%]");
    v.userName = QStringLiteral("<%TabrixVar_CurrentDBName%>");
    EXPECT_EQ(TLocalVariables::ReplaceValues(v, QStringLiteral("%TabrixVar_CurrentDBName%")),
              QStringLiteral("[<%TabrixVar_CurrentDBName%>]"));

    v = SampleValues();
    v.dsnName = QStringLiteral("%TabrixVar_DBMS_MINOR_VER%");     // later: replaced
    v.queryTerminator = QStringLiteral("%TabrixVar_CurrentTime%"); // earlier: stays
    // The data source name turns into the minor version's variable, which is still to come and
    // gives 50. The terminator turns into the time's variable, whose turn has passed.
    EXPECT_EQ(TLocalVariables::ReplaceValues(v, QStringLiteral("%TabrixVar_CurrentDSNName% %TabrixVar_QueryTerminator%")),
              QStringLiteral("50 %TabrixVar_CurrentTime%"));

    // A value that holds its own name stops after the pass limit with the name left.
    v = SampleValues();
    // Each pass puts one more "x" before the same name, so without a limit the replacing would not
    // end.
    v.databaseName = QStringLiteral("x%TabrixVar_CurrentDBName%");
    const QString out = TLocalVariables::ReplaceValues(v, QStringLiteral("%TabrixVar_CurrentDBName%"));
    EXPECT_TRUE(out.endsWith(QStringLiteral("%TabrixVar_CurrentDBName%")));
    // One "x" is left per pass, so the count shows the limit. The range of 1000 to 1001 leaves
    // open whether the limit is tested before or after the last replacement.
    EXPECT_GE(out.count(QLatin1Char('x')), 1000);
    EXPECT_LE(out.count(QLatin1Char('x')), 1001);
}

TEST(LocalVariables, EmptyValuesReplaceByNothing)
{
    // A holder as constructed has empty texts and versions of 0. An empty text leaves nothing
    // between the brackets, but a version is still written, as "0".
    TLocalVariableValues v;
    EXPECT_EQ(TLocalVariables::ReplaceValues(v, QStringLiteral("use [%TabrixVar_CurrentDBName%] v%TabrixVar_DBMS_MAJOR_VER%")),
              QStringLiteral("use [] v0"));
}

TEST(LocalVariables, TableVariables)
{
    // The caller gives only the full name; the short one is what follows the point, here "orders".
    EXPECT_EQ(TLocalVariables::ReplaceTableNames(QStringLiteral("%TabrixVar_FullTableName% %TabrixVar_TableName%"),
                                                 QStringLiteral("owner.orders")),
              QStringLiteral("owner.orders orders"));
    // Without a point there is no owner to cut off, so both variables give the same name.
    EXPECT_EQ(TLocalVariables::ReplaceTableNames(QStringLiteral("%TabrixVar_FullTableName% %TabrixVar_TableName%"),
                                                 QStringLiteral("orders")),
              QStringLiteral("orders orders"));
    // The cut is at the first point, not the last: "a.b.c" loses "a." and keeps "b.c".
    EXPECT_EQ(TLocalVariables::ReplaceTableNames(QStringLiteral("%TabrixVar_TableName%"), QStringLiteral("a.b.c")),
              QStringLiteral("b.c"));
}

TEST(LocalVariables, WithoutConnectionTheTextStays)
{
    const QString text = QStringLiteral("select '%TabrixVar_CurrentDBName%'");
    // A null connection gives the text back with the variable still in it, not with an empty value
    // in its place.
    EXPECT_EQ(TLocalVariables::GetInstance()->Replace(nullptr, nullptr, text), text);
    EXPECT_EQ(TLocalVariables::GetInstance(), TLocalVariables::GetInstance());
}

TEST(LocalVariables, ValuesComeFromTheConnection)
{
    FreshSqliteDb lite;
    // There is no parent object here, so the unique_ptr alone owns the connection and ends it with
    // the test.
    auto db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db->connected);
    // The terminator is global to the program, so it is saved here and must be put back for the
    // tests that run later.
    const QString saved = GlobalQueryTerminator;
    GlobalQueryTerminator = QStringLiteral("END");

    // The version read at connect, split at its points.
    db->dbmsVersion = QStringLiteral("10.50.1600");
    // One call fills all nine variables, and the split hands them back in this order. That holds
    // as long as no value contains a "|" itself.
    const QString text = QStringLiteral("%TabrixVar_CurrentDBName%|%TabrixVar_CurrentUserName%|%TabrixVar_CurrentTime%|"
                                        "%TabrixVar_CurrentDSNName%|%TabrixVar_QueryTerminator%|"
                                        "%TabrixVar_DBMS_MAJOR_VER%|%TabrixVar_DBMS_MINOR_VER%|"
                                        "%TabrixVar_FullTableName%|%TabrixVar_TableName%");
    // ReplaceTableVars fills the connection's variables as well as the two table names, so one
    // call covers both kinds.
    const QStringList parts = TLocalVariables::GetInstance()
                                  ->ReplaceTableVars(db.get(), nullptr, text, QStringLiteral("main.orders"))
                                  .split(QLatin1Char('|'));
    // Put back before the next ASSERT, which leaves the test at once when it fails and would skip
    // a later restore.
    GlobalQueryTerminator = saved;
    // This must be an ASSERT: the lines below index up to parts[8], which is out of range in a
    // shorter list.
    ASSERT_EQ(parts.size(), 9);
    EXPECT_EQ(parts[0], db->GetDatabaseName());
    EXPECT_EQ(parts[1], QStringLiteral("tester"));
    // The value changes with every run, so only its form is checked: a ts or d escape with a full
    // date, the time of day being optional.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{(ts|d) '\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?'\\}$"))
                    .match(parts[2])
                    .hasMatch())
        << parts[2].toStdString();
    EXPECT_EQ(parts[3], lite.Dsn());
    EXPECT_EQ(parts[4], QStringLiteral("END"));
    // "10.50.1600" gives 10 and 50; the third part is not used.
    EXPECT_EQ(parts[5], QStringLiteral("10"));
    EXPECT_EQ(parts[6], QStringLiteral("50"));
    EXPECT_EQ(parts[7], QStringLiteral("main.orders"));
    EXPECT_EQ(parts[8], QStringLiteral("orders"));

    // A version without a point is not split at all: "9" gives 0 for both numbers, not 9 for the
    // major one.
    db->dbmsVersion = QStringLiteral("9");
    EXPECT_EQ(TLocalVariables::GetInstance()->Replace(db.get(), nullptr,
                                                      QStringLiteral("%TabrixVar_DBMS_MAJOR_VER%.%TabrixVar_DBMS_MINOR_VER%")),
              QStringLiteral("0.0"));
}

TEST(LocalVariables, ConnectionStringKeyHoldsNoPassword)
{
    FreshSqliteDb lite;
    // The password is given under both keywords. The first is in braces, so the ";" inside belongs
    // to the value and does not end it.
    const QString given = lite.ConnectionString() + QStringLiteral("PWD={s3cr;et};Password=other;");
    auto db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), given, true, true);
    ASSERT_TRUE(db->connected) << db->GetErrorListText(false).toStdString();
    const QString key = ConnectionKey(db.get());
    EXPECT_FALSE(key.contains(QStringLiteral("s3cr"))) << key.toStdString();
    EXPECT_FALSE(key.contains(QStringLiteral("other"))) << key.toStdString();
    // The key must still tell one data source from another, so the database part has to stay when
    // the passwords go.
    EXPECT_TRUE(key.contains(lite.Dsn())) << key.toStdString();
    const QString replaced = TLocalVariables::GetInstance()->Replace(
        db.get(), nullptr, QStringLiteral("%TabrixVar_CurrentDSNName%/%TabrixVar_CurrentUserName%"));
    // The data source variable gives the same key, so a script that writes it out does not show
    // the password either.
    EXPECT_EQ(replaced, key + QStringLiteral("/") + db->userName);
    // The user is the session's, never the "-1" marker of a connection string
    // (the key itself may hold "-1" inside the database file's path).
    EXPECT_FALSE(replaced.endsWith(QStringLiteral("/-1"))) << replaced.toStdString();

    // A data source name is its own key.
    EXPECT_EQ(ConnectionKey(QStringLiteral("Sales;PWD=x"), false), QStringLiteral("Sales;PWD=x"));
    // With true the text is read as keyword pairs. The lower case "pwd=x" is dropped, the others
    // keep their order, and each ends in ";", so "Server=h" gains one.
    EXPECT_EQ(ConnectionKey(QStringLiteral("DSN=Sales;UID=a;pwd=x;Server=h"), true), QStringLiteral("DSN=Sales;UID=a;Server=h;"));
    // A null connection has an empty key.
    EXPECT_EQ(ConnectionKey(nullptr), QString());
}
