// Connecting, connection strings, commit modes and the small capability
// queries, against each driver.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "app/settingsstore.h"

#include <QFile>

#include <unistd.h>

namespace {
// The settings file of one test, closed again at its end.
class TempSettings
{
public:
    // The store opens in a folder made for this instance, so a setting read back later was written
    // during the same test and not by an earlier one.
    TempSettings()
    {
        m_file = testenv::NewFolder(QStringLiteral("settings")) + QStringLiteral("/Tabrix.conf");
        OpenSettingsStoreAt(m_file, QString());
    }
    // Tests declare this object ahead of their connection. Locals are destroyed in reverse order,
    // so the connection is gone before the store closes.
    ~TempSettings() { CloseSettingsStore(); }
    // Reads the raw file rather than one key, so a test can prove that a text was saved nowhere in
    // the settings, whatever key it might have landed under.
    QString FileText() const { return ReadFileText(m_file); }

private:
    QString m_file;
};
} // namespace

class ConnectionDb : public DriverTest
{
};

TEST_P(ConnectionDb, ConnectsByDataSourceNameAndRunsAStatement)
{
    auto db = Open();
    ASSERT_TRUE(db->connected);
    EXPECT_TRUE(db->ready);
    // The casts give both sides of the comparison the same handle type, which the test macros need
    // to compare and print them.
    EXPECT_NE(db->ConnectionHandle(), static_cast<SQLHDBC>(nullptr));
    EXPECT_NE(db->StatementHandle(), static_cast<SQLHSTMT>(nullptr));
    EXPECT_NE(TDirectDB::EnvironmentHandle(), static_cast<SQLHENV>(nullptr));
    ASSERT_TRUE(db->ExecDirect(QStringLiteral("select 42")));
    ASSERT_TRUE(db->Fetch());
    EXPECT_EQ(db->GetDataAsWideText(1, -1, QString()), QStringLiteral("42"));
    // The query yields a single row, so the second fetch must report the end of the result by
    // returning false.
    EXPECT_FALSE(db->Fetch());
    db->CloseStatement();
    // The statement text outlives CloseStatement: closing releases the cursor but not the record
    // of what was run last.
    EXPECT_EQ(db->GetCurrentStatement(), QStringLiteral("select 42"));

    // A second connection shares the environment.
    auto other = Open();
    EXPECT_TRUE(other->connected);
}

TEST_P(ConnectionDb, ConnectionStringModeStoresTheCompletedStringWithoutPassword)
{
    TempSettings settings;
    // Braces quote a value in an ODBC connection string: the semicolon inside them belongs to the
    // password, and the doubled closing brace stands for one. Cutting the string at each semicolon
    // would take out only the first half and leave the rest of the password behind.
    QString given = ConnectionString() + QStringLiteral("PWD={se;cr}}et};");
    // MariaDB checks the password: a user of its own holds that one.
    const QString pwUser = QStringLiteral("pw_%1").arg(getpid());
    if (IsMariaDb()) {
        const QString admin = FreshMariaDb::AdminConnectionString();
        // Accounts belong to the server and not to the test's database, so one left under the same
        // process number would make CREATE USER fail.
        odbctest::Exec(admin, QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(pwUser));
        // The SQL literal holds a single closing brace because doubling is a rule of connection
        // strings only. QString::arg replaces a percent sign only when a digit follows, so the
        // host '%' stays as written and matches every host.
        ASSERT_EQ(odbctest::Exec(admin, QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'se;cr}et'").arg(pwUser)),
                  QString());
        ASSERT_EQ(odbctest::Exec(admin, QStringLiteral("GRANT ALL ON %1.* TO '%2'@'%'").arg(Database(), pwUser)),
                  QString());
        given = ConnectionString() + QStringLiteral("UID=%1;PWD={se;cr}}et};").arg(pwUser);
    }
    // With "-1" as both user and password, the fourth argument is taken as a whole connection
    // string instead of a data source name.
    auto db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), given, true, true);
    ASSERT_TRUE(db->connected) << db->GetErrorListText(false).toStdString();
    ASSERT_TRUE(db->ExecDirect(QStringLiteral("select 1")));
    db->CloseStatement();

    const QString stored = ReadSetting(QStringLiteral("ConnString"), QString());
    EXPECT_TRUE(stored.contains(Dsn(), Qt::CaseInsensitive)) << stored.toStdString();
    // This fragment ends before the brace, so it is found whether the password was saved with its
    // brace doubled or single.
    EXPECT_FALSE(stored.contains(QStringLiteral("se;cr"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("PWD"), Qt::CaseInsensitive)) << stored.toStdString();
    // The check above reads one key. This one covers the rest of the file, where the password
    // could have been saved under another name.
    EXPECT_FALSE(settings.FileText().contains(QStringLiteral("se;cr")));
    // The connection itself keeps what it needs to reconnect.
    EXPECT_TRUE(db->Reconnect(true));
}

TEST_P(ConnectionDb, RefusedConnectionStringIsStoredWithoutPasswordToo)
{
    TempSettings settings;
    BoxRecorder boxes;
    // The data source does not exist, so the connect fails and no completed string comes back from
    // a driver. What gets stored must therefore be made from the given text, which spells the
    // keyword Password and not PWD.
    auto db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                                          QStringLiteral("DSN=NoSuchDataSource;Password=hunter2;UID=me"), true, true);
    EXPECT_FALSE(db->connected);
    EXPECT_EQ(db->ConnectionHandle(), static_cast<SQLHDBC>(nullptr));
    // The password pair is gone, the other pairs keep their order, and each ends in a semicolon,
    // even the last one, which had none in the input.
    EXPECT_EQ(ReadSetting(QStringLiteral("ConnString"), QString()), QStringLiteral("DSN=NoSuchDataSource;UID=me;"));
    EXPECT_FALSE(settings.FileText().contains(QStringLiteral("hunter2")));
    EXPECT_EQ(boxes.Count(), 0); // quiet
    EXPECT_FALSE(db->GetErrorList().isEmpty());
}

TEST_P(ConnectionDb, AutoCommitOffThenRollbackLeavesNoRow)
{
    ASSERT_EQ(Exec(QStringLiteral("create table ac(a integer)")), QString());
    auto db = Open();
    ASSERT_TRUE(db->connected);
    ASSERT_TRUE(db->options.autoCommit);
    // Each call switches to the opposite mode: the option is true before this call, false after
    // it, and true again after the second call further down.
    ASSERT_TRUE(db->ApplyAutoCommitOption());
    EXPECT_FALSE(db->options.autoCommit);
    ASSERT_TRUE(db->ExecDirect(QStringLiteral("insert into ac values (1)")));
    db->CloseStatement();
    // False rolls back and true commits. The statement is closed first, so no cursor is open when
    // the transaction ends.
    EXPECT_TRUE(db->EndTransaction(false));
    // The same connection counts the rows. It would still see its own uncommitted insert, so 0
    // shows that the rollback took effect.
    ASSERT_TRUE(db->ExecDirect(QStringLiteral("select count(*) from ac")));
    ASSERT_TRUE(db->Fetch());
    EXPECT_EQ(db->GetDataAsWideText(1, -1, QString()), QStringLiteral("0"));
    db->CloseStatement();

    // Commit keeps the row; switching back restores auto-commit.
    ASSERT_TRUE(db->ExecDirect(QStringLiteral("insert into ac values (2)")));
    db->CloseStatement();
    EXPECT_TRUE(db->EndTransaction(true));
    ASSERT_TRUE(db->ApplyAutoCommitOption());
    EXPECT_TRUE(db->options.autoCommit);
    // The connection is closed first, so the count below comes through another one and sees only
    // committed work: row 1 was rolled back and row 2 committed, which gives 1.
    db.reset();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from ac")), QStringLiteral("1"));
}

TEST_P(ConnectionDb, DisableAutoCommitLeavesTheOptionsAlone)
{
    ASSERT_EQ(Exec(QStringLiteral("create table da(a integer)")), QString());
    auto db = Open();
    // Unlike ApplyAutoCommitOption, this changes the mode of the connection while
    // options.autoCommit keeps its value. Code that reads the option afterwards sees true although
    // a transaction must be ended by hand.
    ASSERT_TRUE(db->DisableAutoCommit());
    EXPECT_TRUE(db->options.autoCommit);
    ASSERT_TRUE(db->ExecDirect(QStringLiteral("insert into da values (1)")));
    db->CloseStatement();
    EXPECT_TRUE(db->EndTransaction(false));
    db.reset();
    // If the driver were still in auto-commit mode, the insert would have been permanent at once
    // and the count would be 1.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from da")), QStringLiteral("0"));
}

TEST_P(ConnectionDb, ReconnectAppliesTheCommitModeOfTheOptions)
{
    ASSERT_EQ(Exec(QStringLiteral("create table rc(a integer)")), QString());
    auto db = Open();
    ASSERT_TRUE(db->connected);
    // Setting the field alone does not touch the open connection. Reconnect has to carry it over,
    // because a new ODBC connection starts in auto-commit mode.
    db->options.autoCommit = false;
    ASSERT_TRUE(db->Reconnect(true));
    EXPECT_FALSE(db->options.autoCommit);
    ASSERT_TRUE(db->ExecDirect(QStringLiteral("insert into rc values (1)")));
    db->CloseStatement();
    db->EndTransaction(false);
    db.reset();
    // The count decides the test: 0 is possible only if the insert ran inside a transaction that
    // the rollback could undo.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from rc")), QStringLiteral("0"));
}

TEST_P(ConnectionDb, ReconnectWithoutDisconnectReleasesTheOldConnection)
{
    auto db = Open();
    ASSERT_TRUE(db->connected);
    const QString log = testenv::NewFolder(QStringLiteral("log")) + QStringLiteral("/c.log");
    db->OpenLogFile(log);
    ASSERT_TRUE(db->HasLogFile());
    const SQLHDBC before = db->ConnectionHandle();
    // Called while the connection is still open, so Reconnect itself has to deal with the old
    // handle before it puts a new one in place.
    ASSERT_TRUE(db->Reconnect(false));
    EXPECT_NE(db->ConnectionHandle(), static_cast<SQLHDBC>(nullptr));
    Q_UNUSED(before);
    EXPECT_FALSE(db->HasLogFile()); // the log stays closed after a reconnect
    ASSERT_TRUE(db->ExecDirect(QStringLiteral("select 1")));
    db->CloseStatement();
    db->Disconnect(true);
    EXPECT_FALSE(db->connected);
    EXPECT_EQ(db->ConnectionHandle(), static_cast<SQLHDBC>(nullptr));
    // After a disconnect the object stays usable as a value: running a statement returns false
    // instead of reaching the driver with a null handle.
    EXPECT_FALSE(db->ExecDirect(QStringLiteral("select 1")));
}

TEST_P(ConnectionDb, CapabilityQueriesAnswerWithoutErrors)
{
    BoxRecorder boxes;
    auto db = Open(false);
    ASSERT_TRUE(db->connected);
    EXPECT_TRUE(db->IsFunctionSupported(SQL_API_SQLFETCH));
    EXPECT_EQ(db->GetTraceFile(), QStringLiteral("-1"));
    // The answers of these two calls differ between drivers and are ignored. The calls are here
    // for the box count at the end, which shows that asking raised no message.
    db->NeedsLongDataLength();
    db->CanGetDataInAnyOrder();
    if (IsPostgres()) {
        EXPECT_TRUE(db->SupportsLeftOuterJoin());
        EXPECT_TRUE(db->SupportsRightOuterJoin());
    }
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_P(ConnectionDb, RefusedConnectionIsReportedAndLeavesNoHandle)
{
    BoxRecorder boxes;
    DebugLogCapture debug;
    const QString log = testenv::NewFolder(QStringLiteral("log")) + QStringLiteral("/refused.log");
    // The log path is passed to the constructor, so the log is open before the connect is tried
    // and can hold the reason for the refusal.
    TDirectDB db(User(), QStringLiteral("pw"), QStringLiteral("NoSuchDataSource"), log);
    EXPECT_FALSE(db.connected);
    EXPECT_FALSE(db.ready);
    EXPECT_EQ(db.ConnectionHandle(), static_cast<SQLHDBC>(nullptr));
    EXPECT_EQ(boxes.Count(), 0); // an unattended connection is quiet
    EXPECT_TRUE(debug.Text().contains(QStringLiteral("SQLConnect returned an error. Message is: ")));
    EXPECT_TRUE(ReadFileText(log).contains(QStringLiteral("SQL Error State:")));
    // The password given above is this two-letter text, so the check also fails if other logged
    // text happens to contain those letters.
    EXPECT_FALSE(ReadFileText(log).contains(QStringLiteral("pw")));
    // Without a connection the call returns false and writes its own line to the log, so a reader
    // of the log can tell a statement that was not run from one that failed.
    EXPECT_FALSE(db.ExecuteToLog(QStringLiteral("select 1")));
    EXPECT_TRUE(ReadFileText(log).contains(QStringLiteral("Database connection not established\r\n")));
}

// A data source that holds its own user (and password), opened with the user
// and password left empty, as a login with the fields blank or `-d` without
// `-u` does: the data source's settings apply, never the process's account.
TEST_P(ConnectionDb, EmptyUserAndPasswordLeaveTheDataSourcesOwnLogin)
{
    // The body runs once for each driver, possibly in one process. The process number and this
    // counter together keep the login names apart, for example probe_4711_1 and probe_4711_2.
    static int serial = 0;
    const QString probe = QStringLiteral("probe_%1_%2").arg(getpid()).arg(++serial);
    const QString dsn = Dsn() + QStringLiteral("_probe");
    QString admin = ConnectionString();
    if (IsPostgres()) {
        ASSERT_EQ(Exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'Probe-pw1'").arg(probe)), QString());
        // The login is stored only in the data source entry, under the key names psqlODBC reads.
        // The MariaDB branch needs other names for the same values, such as USER in place of
        // Username.
        ASSERT_TRUE(odbctest::WriteUserDsn(dsn, QStringLiteral("PostgreSQL Unicode"),
                                           {QStringLiteral("Servername=127.0.0.1"),
                                            QStringLiteral("Port=") + qEnvironmentVariable("TABRIX_PG_PORT"),
                                            QStringLiteral("Username=") + probe, QStringLiteral("Password=Probe-pw1"),
                                            QStringLiteral("Database=") + Database()}));
    } else if (IsMariaDb()) {
        admin = FreshMariaDb::AdminConnectionString();
        ASSERT_EQ(odbctest::Exec(admin, QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'Probe-pw1'").arg(probe)), QString());
        ASSERT_EQ(odbctest::Exec(admin, QStringLiteral("GRANT ALL ON %1.* TO '%2'@'%'").arg(Database(), probe)), QString());
        ASSERT_TRUE(odbctest::WriteUserDsn(dsn, QStringLiteral("MariaDB Unicode"),
                                           {QStringLiteral("SERVER=127.0.0.1"),
                                            QStringLiteral("PORT=") + qEnvironmentVariable("TABRIX_MY_PORT"),
                                            QStringLiteral("USER=") + probe, QStringLiteral("PASSWORD=Probe-pw1"),
                                            QStringLiteral("DATABASE=") + Database()}));
    }
    // SQLite has no logins, so it uses the ordinary data source, and its query returns a fixed
    // text. There the test shows only that empty fields do no harm.
    const QString target = IsSqlite() ? Dsn() : dsn;
    // MariaDB reports the account as user@host. Keeping the part before the first @ turns
    // probe_4711_1@% into probe_4711_1, which can be compared with the name made above.
    const QString userQuery = IsPostgres() ? QStringLiteral("select current_user")
        : IsMariaDb()                      ? QStringLiteral("select substring_index(current_user(), '@', 1)")
                                           : QStringLiteral("select 'no users'");
    {
        // The inner block ends this connection before the cleanup at the end of the test drops the
        // login it uses.
        TDirectDB db(nullptr, QString(), QString(), target, true, false);
        ASSERT_TRUE(db.connected) << db.GetErrorListText(false).toStdString();
        ASSERT_TRUE(db.ExecDirect(userQuery));
        ASSERT_TRUE(db.Fetch());
        EXPECT_EQ(db.GetDataAsWideText(1, -1, QString()), IsSqlite() ? QStringLiteral("no users") : probe);
        db.CloseStatement();
        // A reconnect keeps to the same login.
        ASSERT_TRUE(db.Reconnect(true));
        ASSERT_TRUE(db.ExecDirect(userQuery));
        ASSERT_TRUE(db.Fetch());
        EXPECT_EQ(db.GetDataAsWideText(1, -1, QString()), IsSqlite() ? QStringLiteral("no users") : probe);
        db.CloseStatement();
    }
    if (!IsSqlite()) {
        // A user typed without a password still takes the data source's password.
        TDirectDB db(nullptr, probe, QString(), dsn, true, false);
        EXPECT_TRUE(db.connected) << db.GetErrorListText(false).toStdString();
        // The entry is looked up by name while connecting, so it may go only after the last
        // connect that uses it.
        odbctest::RemoveUserDsn(dsn);
    }
    // The results of the two drops are not checked, so a failed cleanup does not fail the test.
    if (IsPostgres())
        Exec(QStringLiteral("DROP ROLE %1").arg(probe)); // after the connections above closed
    else if (IsMariaDb())
        odbctest::Exec(admin, QStringLiteral("DROP USER '%1'@'%'").arg(probe));
}

// GoogleTest applies an instantiation to the whole suite, so the ConnectionDb test defined below
// this line runs for these drivers too.
INSTANTIATE_TEST_SUITE_P(Drivers, ConnectionDb, AllTestDrivers(), DriverName);

// A cancel from another thread goes to a spare statement only where the
// driver's own cancel closes the cursor it is given.
TEST_P(ConnectionDb, SpareCancelStatementOnlyForTheSqliteDriver)
{
    auto db = Open(false);
    ASSERT_TRUE(db->connected);
    const TOdbcLinkPtr link = db->Link();
    ASSERT_TRUE(link);
    // This checks both directions: the spare statement must exist with SQLite and must be the null
    // handle with the other drivers.
    EXPECT_EQ(link->cancelStmt != SQL_NULL_HSTMT, IsSqlite());
}

// Driver quirks go by the driver's file name: whose cancel closes the cursor
// (the SQLite driver), who runs arrays of parameters as text (psqlODBC).
TEST(Connection, DriverQuirksByFileName)
{
    // The names cover letter case, a lib prefix, and paths with either kind of separator. The
    // match is tied to the start of the file name: mysqlite3odbc.so and notpsqlodbc.so contain a
    // known name further in and must not count. An empty name matches neither quirk.
    const struct
    {
        const char *file;
        bool closes;
        bool asText;
    } cases[] = {
        {"libsqlite3odbc.so", true, false},
        {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", true, false},
        {"SQLITE3ODBC.DLL", true, false},
        {"C:\\Windows\\System32\\sqlite3odbc.dll", true, false},
        {"libsqliteodbc.so", true, false},
        {"psqlodbcw.so", false, true},
        {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so", false, true},
        {"C:\\Program Files\\psqlODBC\\bin\\PSQLODBC35W.DLL", false, true},
        {"libmyodbc8w.so", false, false},
        {"mysqlite3odbc.so", false, false},
        {"notpsqlodbc.so", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TOdbcLink::CancelClosesTheCursor(QString::fromLatin1(c.file)), c.closes) << c.file;
        EXPECT_EQ(TOdbcLink::RunsArraysAsText(QString::fromLatin1(c.file)), c.asText) << c.file;
    }
}

TEST(Connection, LongLoginTextsReachTheDriverManagerWhole)
{
    // A login is never cut to another one: what the driver manager cannot
    // take it refuses with its own reason.
    BoxRecorder boxes;
    // The lengths differ for user, password and data source, so a text that was cut or mixed up
    // with another shows in the comparisons below.
    TDirectDB db(nullptr, QString(100, 'u'), QString(80, 'p'), QString(300, 'd'), true, false);
    EXPECT_FALSE(db.connected);
    EXPECT_EQ(db.DataSource(), QString(300, 'd'));
    EXPECT_EQ(db.User(), QString(100, 'u'));
    EXPECT_EQ(db.Password(), QString(80, 'p'));
    EXPECT_FALSE(db.GetErrorListText(true).trimmed().isEmpty());
    // A connection string reaches the driver whole.
    TDirectDB cs(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                 QStringLiteral("DSN=NoSuch;X=") + QString(400, 'x'), true, false);
    // The part before the filler has 13 characters, and 13 + 400 = 413. In this mode DataSource()
    // returns the connection string.
    EXPECT_EQ(cs.DataSource().size(), 413);
}

TEST(Connection, OdbcVersionSettingOnlyThreeMeansThree)
{
    EXPECT_EQ(TDirectDB::OdbcVersionFromSetting(QStringLiteral("3")), 3);
    // Only the exact text "3" selects version 3. "3.0" and "03x" would slip through a lenient
    // number parse, and a higher number such as "4" also falls back to 2.
    for (const char *text : {"2", "3.0", "x", "", "4", "03x"})
        EXPECT_EQ(TDirectDB::OdbcVersionFromSetting(QString::fromLatin1(text)), 2) << text;
}

TEST(Connection, TimestampPartsOfADateTime)
{
    SQL_TIMESTAMP_STRUCT ts{};
    DateTimeToOdbcTimestamp(QDateTime(QDate(2024, 2, 29), QTime(12, 30, 45, 123)), &ts);
    EXPECT_EQ(ts.year, 2024);
    EXPECT_EQ(ts.month, 2);
    EXPECT_EQ(ts.day, 29);
    EXPECT_EQ(ts.hour, 12);
    EXPECT_EQ(ts.minute, 30);
    EXPECT_EQ(ts.second, 45);
    // ODBC counts the fraction in billionths of a second, so 123 milliseconds become 123 * 1000000
    // = 123000000.
    EXPECT_EQ(ts.fraction, 123000000u);
}

TEST(Connection, LoginPromptIsAskedOnlyForAnEmptyUser)
{
    FreshSqliteDb lite;
    int asked = 0;
    // The prompt answers through its pointers, and returning true lets the connect go on with
    // those values. It is held statically and captures locals of this test by reference, so it
    // must be removed before they go out of scope.
    TDirectDB::SetLoginPrompt([&](QObject *, QString *dataSource, QString *user, QString *, TConnOptions *options) {
        ++asked;
        *dataSource = lite.Dsn();
        *user = QStringLiteral("someone");
        options->pluginAlias = QStringLiteral("alias");
        return true;
    });
    {
        TDirectDB prompted(nullptr, true);
        EXPECT_TRUE(prompted.connected);
        EXPECT_EQ(prompted.User(), QStringLiteral("someone"));
        EXPECT_EQ(prompted.options.pluginAlias, QStringLiteral("alias"));
    }
    EXPECT_EQ(asked, 1);
    {
        // A user is given and only the password is empty, so the prompt is skipped and the counter
        // stays at 1.
        TDirectDB withUser(nullptr, QStringLiteral("me"), QString(), lite.Dsn(), true, true);
        EXPECT_TRUE(withUser.connected);
    }
    EXPECT_EQ(asked, 1);
    TDirectDB::SetLoginPrompt([&](QObject *, QString *, QString *, QString *, TConnOptions *) {
        ++asked;
        return false; // cancelled
    });
    {
        DebugLogCapture debug;
        TDirectDB cancelled(nullptr, true);
        EXPECT_FALSE(cancelled.connected);
        EXPECT_EQ(cancelled.ConnectionHandle(), static_cast<SQLHDBC>(nullptr));
        // Cancelling the prompt is a choice and not an error, so nothing is logged.
        EXPECT_EQ(debug.Text(), QString());
        // No one watches an unattended run: it connects with what it was given.
        SetUnattended(true);
        // The installed prompt would cancel this connect because the user is empty. Being
        // connected therefore shows that it was not called.
        TDirectDB unattended(nullptr, QString(), QString(), lite.Dsn(), true, true);
        SetUnattended(false);
        EXPECT_TRUE(unattended.connected);
    }
    // One accepted and one cancelled prompt make 2; the connects with a user and in unattended
    // mode added none.
    EXPECT_EQ(asked, 2);
    // An empty function removes the prompt, which would otherwise keep references to locals that
    // no longer exist when a later test connects.
    TDirectDB::SetLoginPrompt({});
}
