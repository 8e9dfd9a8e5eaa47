/*
 * Runs the driver installer against private ODBC files and a private Drivers folder, then checks
 * the files, the recorded message boxes and real connections through the entries written. The
 * fixture redirects ODBCSYSINI and the program path before each test. A test then fills the
 * Drivers folder, loads the list into an installer and registers, removes or repairs drivers by
 * their index in the loaded entries, so LoadDriverList has to come before those calls. Answers to
 * questions are queued before the call that asks them. Around all tests, a global environment
 * compares the machine's own ODBC files.
 */
#include "dbaccess/driverinstaller.h"
#include "dbaccess/dsnstore.h"
#include "dbaccess/odbcinstfile.h"
#include "boxes.h"
#include "driverinstaller_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

using drivertest::DriverWorld;
using drivertest::ReadAll;
using drivertest::WriteAll;

namespace {
// Proves, once all tests of the process are done, that none of them changed
// the machine's own ODBC configuration.
class MachineFilesUnchanged : public ::testing::Environment
{
public:
    // The fingerprint takes the home folder from the account's password entry, not from HOME, so
    // it covers the account's real files even when HOME points elsewhere. A missing file has a
    // fixed text hashed in its place, so creating or deleting one shows up too.
    void SetUp() override { m_before = drivertest::MachineFingerprint(); }
    void TearDown() override { EXPECT_EQ(m_before, drivertest::MachineFingerprint()); }

private:
    QByteArray m_before;
};
// Static initialisation registers the environment before RUN_ALL_TESTS starts. GoogleTest owns the
// object from then on and deletes it, so it must not be deleted here.
const auto *const gMachineCheck = ::testing::AddGlobalTestEnvironment(new MachineFilesUnchanged);

// Returns the texts in the order the boxes were shown. Comparing the whole list makes an
// unexpected extra box fail a test as well as a wrong text.
QStringList texts(const BoxRecorder &boxes)
{
    QStringList all;
    for (const BoxRequest &r : boxes.Requests())
        all << r.text;
    return all;
}

// Connects through `connectionString` and runs "select 1"; "" when it worked.
QString selectOne(const QString &connectionString)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version has to be set before a connection handle is allocated; the Driver Manager
    // refuses the allocation otherwise.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const QByteArray cs = connectionString.toUtf8();
    QString error;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.constData(), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        SQLCHAR state[6] = {}, msg[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        // Only the first diagnostic record is read. The buffers start zeroed, so the message is a
        // valid empty string if there is no record.
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, msg, sizeof msg, &len);
        error = QStringLiteral("connect: ") + QString::fromUtf8(reinterpret_cast<char *>(msg));
    } else {
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        SQLINTEGER value = 0;
        SQLLEN ind = 0;
        // The steps run in this order and stop at the first failure. The value starts at 0, so a
        // fetch that leaves it untouched cannot pass for the expected 1.
        if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR *)"select 1", SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(st))
            || !SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SLONG, &value, 0, &ind)) || value != 1)
            error = QStringLiteral("select 1 failed");
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
    }
    // Handles are freed from the inside out: statement, connection, environment. A connection
    // handle can only be freed once disconnected, which the successful branch has done; after a
    // failed connect there is nothing to disconnect.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return error;
}

// The same in a program started now: the Driver Manager of this process may
// still answer from what it read of the files before they were written.
QString selectOneInAnotherProcess(const QString &connectionString)
{
    // The option -k passes the text to SQLDriverConnect instead of taking it as a data source
    // name, and -b runs without prompts. The child inherits the environment, so the ODBCSYSINI set
    // by the test applies to it.
    QProcess isql;
    isql.start(QStringLiteral("isql"), {connectionString, QStringLiteral("-k"), QStringLiteral("-b")});
    if (!isql.waitForStarted(20000))
        return QStringLiteral("isql did not start");
    isql.write("select 1\n");
    // The end of its input makes isql finish after the one query; without it the wait below would
    // run into its time limit.
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    const QString out = QString::fromLocal8Bit(isql.readAllStandardOutput() + isql.readAllStandardError());
    return isql.exitCode() == 0 && out.contains(QLatin1Char('1')) ? QString() : out;
}

// An entry as another installation left it: a library in another folder.
void writeForeignEntry(const QString &file, const QString &name, const QString &folder)
{
    TOdbcInstFile f(file);
    ASSERT_TRUE(f.Load());
    QString error;
    // The folder need not exist, because the tests look only at the path text. The usage count of
    // 1 is checked again after the repair, to show that repairing leaves it alone.
    ASSERT_TRUE(f.SetValues(name,
                            {{QStringLiteral("Driver"), folder + QStringLiteral("/libsqlite3odbc.so")},
                             {QStringLiteral("Setup"), folder + QStringLiteral("/libsqlite3odbc.so")},
                             {QStringLiteral("UsageCount"), QStringLiteral("1")}},
                            &error))
        << qPrintable(error);
}

// Data sources built here are written and listed but not connected to, so the Database path is not
// opened.
TDsnEntry dsn(const QString &name, DsnScope scope, const QString &driver)
{
    TDsnEntry e;
    e.name = name;
    e.scope = scope;
    e.driver = driver;
    e.keywords = {{QStringLiteral("Database"), QStringLiteral("/tmp/x.db")}};
    return e;
}
} // namespace

TEST(DriverList, LinesAndFields)
{
    // "\r\n" counts as one line break. A break at the end adds no further line, but an empty line
    // before a break is kept: "a\n\nb" gives three lines and "\n" alone gives one empty line.
    const struct {
        QByteArray text;
        QStringList lines;
    } splits[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const auto &c : splits)
        EXPECT_EQ(SplitDriverListText(c.text), c.lines) << c.text.constData();

    // Only commas separate fields, and empty fields are passed over: ",,y,c.so,d.so,e.so" gives
    // the name y, the driver c.so and the setup d.so, and e.so is ignored. Blanks and semicolons
    // stay part of a field, and the name gets the prefix "Tabrix ".
    const struct {
        const char *line, *name, *driver, *setup;
    } lines[] = {
        {"Sample,a.so,b.so", "Tabrix Sample", "a.so", "b.so"},
        {"x,,a.so,b.so", "Tabrix x", "a.so", "b.so"},
        {",,y,c.so,d.so,e.so", "Tabrix y", "c.so", "d.so"},
        {"Name only", "Tabrix Name only", "", ""},
        {"", "Tabrix ", "", ""},
        {" sp , a b.so ,c;d.so", "Tabrix  sp ", " a b.so ", "c;d.so"},
    };
    for (const auto &c : lines) {
        const TDriverDLLInfo info = ParseDriverListLine(QString::fromUtf8(c.line));
        EXPECT_EQ(info.GetName(), QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(info.GetDriverDll(), QString::fromUtf8(c.driver)) << c.line;
        EXPECT_EQ(info.GetSetupDll(), QString::fromUtf8(c.setup)) << c.line;
        // Parsing a line does not look at the registration; the mark is set later, when the list
        // is loaded.
        EXPECT_FALSE(info.IsRegistered());
    }
}

TEST_F(DriverWorld, MissingListAndMissingFilesAreToldAndSkipped)
{
    {
        BoxRecorder boxes;
        TDriverInstaller installer;
        installer.LoadDriverList();
        EXPECT_TRUE(installer.Entries().empty());
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests()[0].text, DriversDir() + QStringLiteral("DriverList.dat not found. This file is "
                                                                          "necessary for the driver installer to "
                                                                          "figure out the driver names"));
    }
    // The empty second line still becomes an entry, named just "Tabrix ", hence the two blanks in
    // its expected message. The third line has its driver but not its setup file, and one missing
    // file is enough to reject it.
    DeliverSqlite("Only a name\n\nSQLite3,libsqlite3odbc.so,missing.so\r\n");
    BoxRecorder boxes;
    TDriverInstaller installer;
    installer.LoadDriverList();
    // Rejected entries stay in the list, so that an index keeps matching its line. Each gives one
    // box, even when both file names are absent; the path shown is then the bare Drivers folder.
    ASSERT_EQ(installer.Entries().size(), 3u);
    EXPECT_EQ(texts(boxes),
              QStringList({DriversDir() + QStringLiteral(" not found. This file is required for driver registration. "
                                                         "Registration for Tabrix Only a name ignored"),
                           DriversDir() + QStringLiteral(" not found. This file is required for driver registration. "
                                                         "Registration for Tabrix  ignored"),
                           DriversDir() + QStringLiteral("missing.so not found. This file is required for driver "
                                                         "registration. Registration for Tabrix SQLite3 ignored")}));
    for (const TDriverDLLInfo &e : installer.Entries())
        EXPECT_FALSE(e.FilesPresent());
    // Register skips them without a further word.
    const QByteArray before = ReadAll(SysIni());
    EXPECT_EQ(installer.InstallDrivers({0, 1, 2}), 0);
    EXPECT_EQ(boxes.Count(), 3);
    // The file is compared byte by byte, so even a rewrite with the same meaning would be noticed.
    EXPECT_EQ(ReadAll(SysIni()), before);
}

TEST_F(DriverWorld, RegisterWritesAWorkingEntryAndUnregisterRemovesItWhole)
{
    DeliverSqlite();
    BoxRecorder boxes;
    TDriverInstaller installer;
    installer.LoadDriverList();
    ASSERT_EQ(installer.Entries().size(), 1u);
    EXPECT_TRUE(installer.Entries()[0].FilesPresent());
    EXPECT_FALSE(installer.Entries()[0].IsRegistered());
    // The system file is the target because the fixture made its private copy writable.
    EXPECT_EQ(TDriverInstaller::TargetFile(), SysIni());

    EXPECT_EQ(installer.InstallDrivers({0}), 1);
    EXPECT_EQ(texts(boxes), QStringList{QStringLiteral("1 driver(s) successfully installed")});
    EXPECT_TRUE(installer.Entries()[0].IsRegistered());
    TOdbcInstFile sys(SysIni());
    ASSERT_TRUE(sys.Load());
    EXPECT_EQ(sys.Value(QStringLiteral("Tabrix SQLite3"), QStringLiteral("Driver")),
              DriversDir() + QStringLiteral("libsqlite3odbc.so"));
    EXPECT_EQ(sys.Value(QStringLiteral("Tabrix SQLite3"), QStringLiteral("Setup")),
              DriversDir() + QStringLiteral("libsqlite3odbc.so"));
    // CPTimeout is not in the driver list; the installer adds it by itself.
    EXPECT_EQ(sys.Value(QStringLiteral("Tabrix SQLite3"), QStringLiteral("CPTimeout")), QStringLiteral("60"));
    EXPECT_EQ(selectOne(QStringLiteral("Driver=Tabrix SQLite3;Database=") + root + QStringLiteral("/x.db")), QString());

    // A second registration (usage count 2), and data sources of both scopes naming it.
    EXPECT_TRUE(installer.InstallDriver(installer.Entries()[0]));
    QString error;
    ASSERT_TRUE(TOdbcDsnStore::Write(dsn(QStringLiteral("Uses it"), DsnScope::User, QStringLiteral("Tabrix SQLite3")),
                                     QString(), DsnScope::User, &error))
        << qPrintable(error);
    ASSERT_TRUE(TOdbcDsnStore::Write(dsn(QStringLiteral("Sys uses it"), DsnScope::System,
                                         QStringLiteral("Tabrix SQLite3")),
                                     QString(), DsnScope::System, &error))
        << qPrintable(error);
    // This data source names a different driver, SQLite3 without the prefix, and must survive the
    // removal below.
    ASSERT_TRUE(TOdbcDsnStore::Write(dsn(QStringLiteral("Other"), DsnScope::User, QStringLiteral("SQLite3")), QString(),
                                     DsnScope::User, &error))
        << qPrintable(error);

    BoxRecorder removal;
    // One removal is enough although the driver was registered twice: the section goes whole,
    // along with the user and system data sources that name this driver.
    EXPECT_EQ(installer.RemoveDrivers({0}), 1);
    EXPECT_EQ(texts(removal), QStringList{QStringLiteral("1 driver(s) successfully removed")});
    EXPECT_FALSE(installer.Entries()[0].IsRegistered());
    // The object holds what it read earlier, so it has to load again to see the removal.
    ASSERT_TRUE(sys.Load());
    EXPECT_FALSE(sys.HasSection(QStringLiteral("Tabrix SQLite3")));
    EXPECT_EQ(TOdbcDsnStore::DataSourceNames(DsnScope::User), QStringList{QStringLiteral("Other")});
    EXPECT_FALSE(TOdbcDsnStore::DataSourceNames(DsnScope::System).contains(QStringLiteral("Sys uses it")));

    // Not registered any more: the error, no count, the mark stays off.
    BoxRecorder again;
    // The entry stays in the installer's list after its removal, so index 0 is still valid and a
    // second attempt ends in an error box instead of a count.
    EXPECT_EQ(installer.RemoveDrivers({0}), 0);
    EXPECT_EQ(texts(again),
              QStringList{QStringLiteral("Tabrix SQLite3 is not registered in function SQLRemoveDriver")});
    EXPECT_EQ(again.Requests()[0].kind, BoxKind::Error);
    EXPECT_FALSE(installer.Entries()[0].IsRegistered());
}

TEST_F(DriverWorld, AlreadyRegisteredIsMarkedAndAForeignFolderIsAskedAbout)
{
    DeliverSqlite();
    // The entry has to be in the file before LoadDriverList, which is what sets the registered
    // mark. The mark goes by the name alone: the foreign folder does not prevent it.
    writeForeignEntry(SysIni(), QStringLiteral("Tabrix SQLite3"), QStringLiteral("/opt/elsewhere"));
    TDriverInstaller installer;
    installer.LoadDriverList();
    ASSERT_EQ(installer.Entries().size(), 1u);
    EXPECT_TRUE(installer.Entries()[0].IsRegistered());

    const QByteArray before = ReadAll(SysIni());
    {
        BoxRecorder boxes;
        // An answer is the position of the button: 0 is Yes and 1 is No.
        boxes.QueueAnswer(1); // No
        EXPECT_EQ(installer.InstallDrivers({0}), 0);
        // The folder in the question is the one from the registered Driver path, ending in its
        // slash. After No there is no further box, not even one reporting zero drivers.
        EXPECT_EQ(texts(boxes), QStringList{QStringLiteral("The driver for Tabrix SQLite3 already exist in "
                                                           "/opt/elsewhere/. Do you wish to install a new one this "
                                                           "file")});
        EXPECT_EQ(ReadAll(SysIni()), before);
    }
    BoxRecorder boxes;
    boxes.QueueAnswer(0); // Yes
    EXPECT_EQ(installer.InstallDrivers({0}), 1);
    TOdbcInstFile sys(SysIni());
    ASSERT_TRUE(sys.Load());
    EXPECT_EQ(sys.Value(QStringLiteral("Tabrix SQLite3"), QStringLiteral("Driver")),
              DriversDir() + QStringLiteral("libsqlite3odbc.so"));
    EXPECT_EQ(selectOne(QStringLiteral("Driver=Tabrix SQLite3;Database=") + root + QStringLiteral("/y.db")), QString());
}

TEST_F(DriverWorld, WithoutRightsToTheSystemFileTheUserFileIsWritten)
{
    DeliverSqlite();
    // A folder below a plain file cannot be made, whoever runs the test.
    WriteAll(root + QStringLiteral("/plain"), "x");
    setenv("ODBCSYSINI", qPrintable(root + QStringLiteral("/plain/sys")), 1);
    // Comments, blanks around "=", and mixed line endings are there on purpose: the installer must
    // leave what it did not write exactly as it was.
    const QByteArray userBefore = "; mine\n[My Driver]\nDriver = /opt/my/lib.so\n\n[Other]\nDriver=/x.so\r\n";
    WriteAll(TOdbcInstFile::UserPath(), userBefore);
    EXPECT_FALSE(TDriverInstaller::SystemScope());
    EXPECT_EQ(TDriverInstaller::TargetFile(), QDir::homePath() + QStringLiteral("/.odbcinst.ini"));

    BoxRecorder boxes;
    TDriverInstaller installer;
    installer.LoadDriverList();
    EXPECT_EQ(installer.InstallDrivers({0}), 1);
    EXPECT_TRUE(installer.Entries()[0].IsRegistered());
    const QByteArray after = ReadAll(TOdbcInstFile::UserPath());
    // The new section is appended after the existing text, which has to be unchanged up to its
    // last byte.
    EXPECT_TRUE(after.startsWith(userBefore)) << after.constData();
    EXPECT_TRUE(after.contains("[Tabrix SQLite3]\nDriver=" + DriversDir().toUtf8() + "libsqlite3odbc.so\n"))
        << after.constData();
    EXPECT_TRUE(after.contains("CPTimeout=60"));
    // unixODBC reads ~/.odbcinst.ini only beside a system file it can open:
    // a user who may read the system file but not write it connects.
    setenv("ODBCSYSINI", qPrintable(sysDir), 1);
    // The system file in this folder has no such entry in this test, so a working connection
    // proves that the user file was read.
    EXPECT_EQ(selectOneInAnotherProcess(QStringLiteral("Driver=Tabrix SQLite3;Database=") + root + QStringLiteral("/u.db")),
              QString());
    // The unwritable folder is set again, so that the removal goes to the user file as the
    // registration did.
    setenv("ODBCSYSINI", qPrintable(root + QStringLiteral("/plain/sys")), 1);

    EXPECT_EQ(installer.RemoveDrivers({0}), 1);
    // Registering and then removing gives back the original bytes, with no blank line or empty
    // section left behind.
    EXPECT_EQ(ReadAll(TOdbcInstFile::UserPath()), userBefore);
}

TEST_F(DriverWorld, WrongPathsAreRepairedInTheSetupProgramOnly)
{
    // Four names share one library, so the files of every entry are present and only the
    // registered paths decide what counts as wrong.
    DeliverSqlite("One,libsqlite3odbc.so,libsqlite3odbc.so\nTwo,libsqlite3odbc.so,libsqlite3odbc.so\n"
                  "Three,libsqlite3odbc.so,libsqlite3odbc.so\nRight,libsqlite3odbc.so,libsqlite3odbc.so\n");
    for (const char *n : {"Tabrix One", "Tabrix Two", "Tabrix Three"})
        writeForeignEntry(SysIni(), QString::fromLatin1(n), QStringLiteral("/opt/old/Drivers"));
    // Loaded after the three foreign entries were written, so its content includes them when the
    // fourth is added.
    TOdbcInstFile sys(SysIni());
    ASSERT_TRUE(sys.Load());
    QString error;
    // This entry has the right Driver path and no Setup key, and it must not be counted: three are
    // wrong below, not four.
    ASSERT_TRUE(sys.SetValues(QStringLiteral("Tabrix Right"),
                              {{QStringLiteral("Driver"), DriversDir() + QStringLiteral("libsqlite3odbc.so")}}, &error));
    ASSERT_TRUE(TOdbcDsnStore::Write(dsn(QStringLiteral("Kept"), DsnScope::User, QStringLiteral("Tabrix Two")), QString(),
                                     DsnScope::User, &error))
        << qPrintable(error);

    {
        // The main program's name: the window's own check does nothing.
        BoxRecorder boxes;
        TDriverInstaller installer;
        installer.LoadDriverList();
        installer.RunSetupProgramCheck();
        EXPECT_EQ(boxes.Count(), 0);
        // With false the call only counts and repairs nothing: the next block still finds all
        // three. Unlike RunSetupProgramCheck, it works under any program name.
        EXPECT_EQ(installer.VerifyDriverLocations(false), 3);
    }
    // From here on the program's file name is the one the check recognises, so the same calls now
    // ask the question.
    SetProgram(QStringLiteral("orvanest"));
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(1); // No: nothing changes
        const QByteArray before = ReadAll(SysIni());
        TDriverInstaller installer;
        installer.LoadDriverList();
        installer.RunSetupProgramCheck();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Requests()[0].text.startsWith(
            QStringLiteral("3 ODBC driver DLL(s) are referring to an incorrect path. Would you like Tabrix to fix "
                           "this problem?\r\n\r\nIMPORTANT:")));
        EXPECT_EQ(ReadAll(SysIni()), before);
    }
    BoxRecorder boxes;
    boxes.QueueAnswer(0); // Yes
    TDriverInstaller installer;
    installer.LoadDriverList();
    installer.RunSetupProgramCheck();
    // Box 0 is the question and box 1 the result. If the second box is missing, value(1) gives an
    // empty string and the check fails without an index out of range.
    EXPECT_EQ(texts(boxes).value(1), QStringLiteral("Driver location has been updated"));
    ASSERT_TRUE(sys.Load());
    for (const char *n : {"Tabrix One", "Tabrix Two", "Tabrix Three"}) {
        EXPECT_EQ(sys.Value(QString::fromLatin1(n), QStringLiteral("Driver")),
                  DriversDir() + QStringLiteral("libsqlite3odbc.so"));
        EXPECT_EQ(sys.Value(QString::fromLatin1(n), QStringLiteral("Setup")),
                  DriversDir() + QStringLiteral("libsqlite3odbc.so"));
        // A repair is not another registration, so the usage count stays at 1.
        EXPECT_EQ(sys.Value(QString::fromLatin1(n), QStringLiteral("UsageCount")), QStringLiteral("1"));
    }
    EXPECT_EQ(installer.VerifyDriverLocations(false), 0);
    // The repair keeps the data sources that use the drivers.
    EXPECT_TRUE(TOdbcDsnStore::DataSourceNames(DsnScope::User).contains(QStringLiteral("Kept")));
}

TEST_F(DriverWorld, APathWithASemicolonStaysWhole)
{
    // SetUp has already set the program path with the old folder, so SetProgram must be called
    // again after the change. DriversDir() is worked out anew on each call, so DeliverSqlite fills
    // the new folder.
    programDir = root + QStringLiteral("/my;programs/bin");
    QDir().mkpath(programDir + QStringLiteral("/Drivers"));
    SetProgram(QStringLiteral("tabrix"));
    DeliverSqlite();
    BoxRecorder boxes;
    TDriverInstaller installer;
    installer.LoadDriverList();
    EXPECT_EQ(installer.InstallDrivers({0}), 1) << qPrintable(texts(boxes).join('\n'));
    TOdbcInstFile sys(SysIni());
    ASSERT_TRUE(sys.Load());
    EXPECT_EQ(sys.Value(QStringLiteral("Tabrix SQLite3"), QStringLiteral("Driver")),
              DriversDir() + QStringLiteral("libsqlite3odbc.so"));
    // Zero means that the registered path still matches the Drivers folder. A path cut off at the
    // semicolon would be counted as wrong here.
    EXPECT_EQ(installer.VerifyDriverLocations(false), 0);
}
