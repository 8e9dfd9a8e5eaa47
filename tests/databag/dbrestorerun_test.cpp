// The offline restore run over real SQLite files: a backup restored into an
// empty database gives every row back (parents before children), hostile
// names stay names, damaged members and crafted names are refused and
// reported, scripts count only when each statement ran and are retried until
// what they need exists, and existing tables are dropped first when asked.
#include "databagsupport.h"

#include "app/msgmanager.h"
#include "catalog/plugincollection.h"
#include "databag/dbbackuprun.h"
#include "databag/dbrestorerun.h"
#include "databag/filetar.h"
#include "odbcfixture.h"
#include "messagelogcapture.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace bagtest;

namespace {
// The connection does not own the fixture. Each caller has to keep the database object alive for
// as long as it uses the returned connection.
std::unique_ptr<TDirectDB> ConnectLite(const FreshSqliteDb &lite)
{
    return std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
}

using Log = MessageLog;

// Backs up the objects of `kinds` of a PostgreSQL database into `container`.
QString BackupOf(const FreshPostgresDb &source, const QString &container, int kinds, TDBPlugin *plugin = nullptr)
{
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), source.ConnectionString(), true, false);
    TDBBackupRun run(&db, plugin);
    // The function returns a value, so the ASSERT_ macros, which need a void function, cannot be
    // used. A failed backup is recorded and the path is still returned; a caller that must stop
    // has to look at HasFailure.
    EXPECT_TRUE(run.Run(container, kinds, TDBObjectListParser()));
    return container;
}

// These are the plain names as the catalog holds them. They have to pass through Quoted before
// they go into SQL, above all the last one, which contains a double quote and a whole statement.
const char *const kTables[] = {"grandchild", "child", "parent", "my table", "x\"; drop table t; --"};

// SQLite accepts a REFERENCES clause that names a table which does not exist yet, so this order of
// creation works. The rows go in afterwards with parents first, so their keys hold at each step.
void MakeSource(const FreshSqliteDb &lite)
{
    // Children are made first, so the catalog lists them before their parents.
    ASSERT_EQ(lite.Exec("CREATE TABLE grandchild (id INTEGER PRIMARY KEY, cid INTEGER REFERENCES child(id), "
                        "note VARCHAR(20))"),
              QString());
    ASSERT_EQ(lite.Exec("CREATE TABLE child (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES parent(id), "
                        "data BLOB, day DATE)"),
              QString());
    ASSERT_EQ(lite.Exec("CREATE TABLE parent (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(40))"), QString());
    ASSERT_EQ(lite.Exec("CREATE TABLE \"my table\" (a INTEGER, b VARCHAR(10), v VARCHAR(40), PRIMARY KEY (a, b))"),
              QString());
    // The doubled quote stands for one quote in the name. Pasted into SQL without that doubling,
    // the name would end early and "drop table t" would run as a statement of its own.
    ASSERT_EQ(lite.Exec("CREATE TABLE \"x\"\"; drop table t; --\" (id INTEGER PRIMARY KEY)"), QString());
    ASSERT_EQ(lite.Exec("INSERT INTO parent VALUES (1, 'O''Brien'), (2, NULL), (3, 'Grüße 数据')"), QString());
    // The blob starts with a zero byte, which would cut it short if it were handled as a C string,
    // and the date is a leap day. The second row has NULL in both columns.
    ASSERT_EQ(lite.Exec("INSERT INTO child VALUES (10, 1, X'00FF10', '2024-02-29'), (11, 3, NULL, NULL)"), QString());
    ASSERT_EQ(lite.Exec("INSERT INTO grandchild VALUES (100, 10, 'a \"q\"'), (101, 11, NULL)"), QString());
    ASSERT_EQ(lite.Exec("INSERT INTO \"my table\" VALUES (1, 'a', 'x'), (1, 'b', NULL), (2, 'a', '')"), QString());
    ASSERT_EQ(lite.Exec("INSERT INTO \"x\"\"; drop table t; --\" VALUES (7)"), QString());
}

// The container has a fixed name, so a folder takes one backup. The connection is closed on
// return, before a test goes on with the file.
QString Backup(const FreshSqliteDb &lite, const QString &folder)
{
    auto db = ConnectLite(lite);
    const QString container = folder + QStringLiteral("/b.obak");
    TDBBackupRun run(db.get(), nullptr);
    EXPECT_TRUE(run.Run(container, TDBBackupRun::kTables, TDBObjectListParser()));
    return container;
}

// Makes an SQL identifier: inner double quotes are doubled and the result is wrapped in quotes.
// The name x"; drop table t; -- becomes "x""; drop table t; --" and stays a single identifier.
QString Quoted(const char *name)
{
    return QLatin1Char('"') + QString::fromUtf8(name).replace(QStringLiteral("\""), QStringLiteral("\"\""))
           + QLatin1Char('"');
}

// A container of script members (kind, member name, text).
QString ScriptContainer(const QString &folder, const QList<std::tuple<char, QString, QByteArray>> &members)
{
    TFileTar tar(folder + QStringLiteral("/s.obak"));
    // Each text goes through a working file named by its index, since AddFile takes a path. Member
    // names may hold line breaks here, so they are not used as names on disk.
    for (int i = 0; i < members.size(); ++i) {
        const QString file = folder + QStringLiteral("/in%1").arg(i);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(std::get<2>(members[i]));
        f.close();
        // The description stays empty, so these members carry no foreign-key text from which an
        // order could be derived.
        EXPECT_TRUE(tar.AddFile(file, std::get<0>(members[i]), QString(), std::get<1>(members[i])));
    }
    EXPECT_TRUE(tar.Write());
    // The working files go after Write, so they are still there whether their bytes are read when
    // added or when the container is written. Afterwards the folder holds just the container.
    for (int i = 0; i < members.size(); ++i)
        QFile::remove(folder + QStringLiteral("/in%1").arg(i));
    return folder + QStringLiteral("/s.obak");
}
} // namespace

TEST(RestoreRun, EveryRowComesBackIntoAnEmptyDatabaseParentsFirst)
{
    FreshSqliteDb source;
    MakeSource(source);
    // The recursive query counts from 1, and its last step turns 99999 into 100000, so big gets
    // 100,000 rows without a long script. It gives the load far more rows than the small tables
    // do.
    ASSERT_EQ(source.Exec("CREATE TABLE big (id INTEGER PRIMARY KEY, v VARCHAR(20)); WITH RECURSIVE n(i) AS "
                          "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                          "INSERT INTO big SELECT i, printf('row %d', i) FROM n"),
              QString());
    QTemporaryDir dir;
    const QString container = Backup(source, dir.path());
    // Made from the bag's columns, and (same DBMS) by the stored CREATE script.
    for (const bool sameDbms : {false, true}) {
        SCOPED_TRACE(sameDbms ? "stored script" : "from the columns");
        // Each pass gets its own empty target, so the second cannot pass on tables that the first
        // one made.
        FreshSqliteDb target;
        // This table is not in the backup. It is what the hostile table name would drop if it were
        // ever run as SQL, and its one row is checked at the end of the pass.
        ASSERT_EQ(target.Exec("CREATE TABLE t (id INTEGER)"), QString());
        ASSERT_EQ(target.Exec("INSERT INTO t VALUES (1)"), QString());
        auto db = ConnectLite(target);
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open()) << run.GetErrorText().toStdString();
        QStringList order;
        // The order is read before Run, so it shows what Open worked out from the stored foreign
        // keys. The source was made with grandchild first, and catalog order alone would fail the
        // two checks below.
        for (const TRestoreOrderRow &row : run.Rows())
            order << row.name;
        EXPECT_LT(order.indexOf("parent"), order.indexOf("child"));
        EXPECT_LT(order.indexOf("child"), order.indexOf("grandchild"));
        TRestoreOptions options;
        options.sameDbms = sameDbms;
        // The stored script of "my table" holds its key of two columns inside
        // CREATE TABLE (SQLite cannot add one later): the key comes back.
        const bool ok = run.Run(db.get(), options);
        EXPECT_TRUE(ok) << log.Text().toStdString();
        EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
        if (sameDbms) {
            EXPECT_EQ(Dump(target.ConnectionString(),
                           "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('my table') "
                           "WHERE pk > 0 ORDER BY pk)"),
                      QStringList{"a,b"});
        }
        for (const char *table : kTables) {
            const QString sql = QStringLiteral("SELECT * FROM ") + Quoted(table) + QStringLiteral(" ORDER BY 1, 2");
            EXPECT_EQ(Dump(target.ConnectionString(), sql), Dump(source.ConnectionString(), sql)) << table;
        }
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT * FROM big ORDER BY 1"),
                  Dump(source.ConnectionString(), "SELECT * FROM big ORDER BY 1"));
        // The row of t is still there, so the hostile name was handled as a name throughout the
        // restore.
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT * FROM t"), QStringList{"1"});
        // Run writes its outcome back into the same rows that Open filled. A row that was passed
        // over would keep its blank status and fail here, even if Run had returned true.
        for (const TRestoreOrderRow &row : run.Rows())
            EXPECT_EQ(row.status, 'S') << row.name.toStdString();
        // Only the container is left in its folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("b.obak")});
    }
}

TEST(RestoreRun, ExistingTablesAreDroppedFirstAndAnEditedTargetNameIsUsed)
{
    FreshSqliteDb source;
    MakeSource(source);
    QTemporaryDir dir;
    const QString container = Backup(source, dir.path());
    FreshSqliteDb target;
    // The old tables differ in shape from the backup: parent has an extra column and child lacks
    // two. Loading into them as they stand could not give the source's rows, so success needs a
    // real drop and a new CREATE.
    ASSERT_EQ(target.Exec("CREATE TABLE parent (id INTEGER PRIMARY KEY, name VARCHAR(40), extra INTEGER)"), QString());
    ASSERT_EQ(target.Exec("INSERT INTO parent VALUES (9, 'old', 1)"), QString());
    ASSERT_EQ(target.Exec("CREATE TABLE child (id INTEGER)"), QString());
    auto db = ConnectLite(target);
    Log log;
    TDBRestoreRun run(container);
    ASSERT_TRUE(run.Open());
    // Rows gives access to the run's own list, so the edit has to come after Open, which fills it,
    // and before Run, which reads it. The name still identifies the member; targetName says where
    // it goes.
    for (TRestoreOrderRow &row : run.Rows())
        if (row.name == QStringLiteral("my table"))
            row.targetName = QStringLiteral("renamed table");
    TRestoreOptions options;
    options.dropExisting = true;
    EXPECT_TRUE(run.Run(db.get(), options)) << log.Text().toStdString();
    EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
    for (const char *table : {"parent", "child", "grandchild"}) {
        const QString sql = QStringLiteral("SELECT * FROM ") + Quoted(table) + QStringLiteral(" ORDER BY 1");
        EXPECT_EQ(Dump(target.ConnectionString(), sql), Dump(source.ConnectionString(), sql)) << table;
    }
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT * FROM \"renamed table\" ORDER BY 1, 2"),
              Dump(source.ConnectionString(), "SELECT * FROM \"my table\" ORDER BY 1, 2"));
    // The rows were found under the new name. This makes sure that the table was not also made
    // under its stored name.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT count(*) FROM sqlite_master WHERE name = 'my table'"),
              QStringList{"0"});
}

// A damaged member and a crafted name are refused and reported; with
// "Drop existing tables" they stop the run before anything is dropped,
// without it the other objects are restored.
TEST(RestoreRun, DamagedMembersAndCraftedNamesAreRefusedAndReported)
{
    QTemporaryDir dir;
    // Four members with four outcomes: a bag that cannot be opened, a name with a GO line and a
    // DROP inside, a view that can be made, and a view whose name the target already uses.
    const QString container = ScriptContainer(
        dir.path(), {{'T', QStringLiteral("temp_t_broken.dbg"), QByteArray("not a bag")},
                     {'V', QStringLiteral("temp_v_a\nGO\nDROP TABLE keep.sql"), QByteArray("CREATE VIEW v1 AS SELECT 1")},
                     {'V', QStringLiteral("temp_v_fine.sql"), QByteArray("CREATE VIEW fine AS SELECT 2")},
                     {'V', QStringLiteral("temp_v_old.sql"), QByteArray("CREATE VIEW old AS SELECT 3")}});
    // The container is not changed by a run, so it serves both passes. The target is made anew,
    // since the second pass changes it.
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "with drops" : "without drops");
        FreshSqliteDb target;
        // The view old returns the text 'old' here and 3 in the backup, so a query on it tells
        // which of the two is in place.
        ASSERT_EQ(target.Exec("CREATE TABLE keep (id INTEGER); CREATE VIEW old AS SELECT 'old'"), QString());
        auto db = ConnectLite(target);
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        TRestoreOptions options;
        options.dropExisting = drop;
        EXPECT_FALSE(run.Run(db.get(), options));
        // Two errors come from the refused members. Without drops the third is the view old,
        // because SQLite refuses a second object of that name.
        EXPECT_EQ(log.Errors(), 3) << log.Text().toStdString();
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Unable to restore broken. Unable to open "))) << log.Text().toStdString();
        EXPECT_TRUE(log.Text().contains(QStringLiteral("holds a control character or a line break")));
        EXPECT_EQ(log.Text().contains(QStringLiteral("Nothing was dropped or restored")), drop);
        // The view fine is the difference between the passes. With drops the refusals hold back
        // even sound members, while without drops it is made. The table keep survives both, so the
        // DROP in the crafted name did not run.
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT name FROM sqlite_master ORDER BY name"),
                  drop ? (QStringList{"keep", "old"}) : (QStringList{"fine", "keep", "old"}));
        // The old view answers in both passes: with drops because the run stopped before dropping,
        // without them because the new CREATE was refused.
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT * FROM old"), QStringList{"old"});
    }
}

TEST(RestoreRun, ScriptsCountOnlyWhenEveryStatementRanAndAreRetried)
{
    QTemporaryDir dir;
    // The V members hold statements for indexes and tables rather than views. The run sends a
    // script's text as it is, which lets the test build a dependency that SQLite checks at once.
    const QString container = ScriptContainer(
        dir.path(),
        {{'T', QStringLiteral("temp_t_none.dbg"), QByteArray()},
         // SQLite checks a view's tables only when it is used, an index's at
         // once: the index on b_t fails until b_t exists.
         {'V', QStringLiteral("temp_v_a_v.sql"), QByteArray("CREATE INDEX a_i ON b_t(n)\r\nGO\r\n")},
         {'V', QStringLiteral("temp_v_b_v.sql"), QByteArray("CREATE TABLE b_t (n INTEGER)\nGO\n")},
         {'V', QStringLiteral("temp_v_broken.sql"), QByteArray("CREATE INDEX broken_i ON nowhere(n)\nGO\n")},
         {'P', QStringLiteral("temp_p_two.sql"),
          QByteArray("CREATE TABLE made (id INTEGER)\ngo\nINSERT INTO missing VALUES (1)\nGO\nCREATE TABLE last (id "
                     "INTEGER)\nGO\n")},
         {'R', QStringLiteral("temp_r_made.sql"),
          QByteArray("CREATE TRIGGER made_t AFTER INSERT ON made BEGIN SELECT 1; END\nGO\n")}});
    FreshSqliteDb target;
    auto db = ConnectLite(target);
    Log log;
    TDBRestoreRun run(container);
    ASSERT_TRUE(run.Open());
    // The T member is an empty file and not a readable bag. Leaving it out keeps it from adding an
    // error of its own, so the count below covers the scripts.
    for (TRestoreOrderRow &row : run.Rows())
        row.include = row.kind != 'T';
    EXPECT_FALSE(run.Run(db.get(), TRestoreOptions()));
    QMap<QString, char> status;
    for (const TRestoreOrderRow &row : run.Rows())
        status[row.name] = row.status;
    EXPECT_EQ(status["a_v"], 'S'); // in the retry, once b_v exists
    EXPECT_EQ(status["b_v"], 'S');
    EXPECT_EQ(status["broken"], 'F');
    EXPECT_EQ(status["two"], 'F'); // its middle statement failed, though the last ran
    EXPECT_EQ(status["made"], 'S');
    // The two errors are broken and two. The first failure of a_v is not among them, because its
    // retry succeeded; an error is reported when the retries no longer help.
    EXPECT_EQ(log.Errors(), 2) << log.Text().toStdString();
    // The script broken fails in each round, since nothing makes the table nowhere. It must still
    // be reported once and not once per round.
    EXPECT_EQ(log.Text().count(QStringLiteral("Unable to restore broken.")), 1);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Statement: INSERT INTO missing VALUES (1)")));
    // The tables made and last both exist although the script two failed. A failing statement
    // neither undoes the ones before it nor stops the ones after it, and the trigger could be made
    // on the table left behind.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT name FROM sqlite_master ORDER BY name"),
              (QStringList{"a_i", "b_t", "last", "made", "made_t"}));
}

TEST(RestoreRun, StatementsAndParentsAreReadFromTheirTexts)
{
    // A terminator ends a statement when GO stands alone on its line, in any case and with either
    // line ending, or when ";" closes a line. So "GOTO x" stays inside its statement, "b\nc;"
    // gives "b\nc", text after the last terminator still counts, and blank statements are dropped.
    struct Case
    {
        const char *script;
        const char *terminator;
        QStringList statements;
    } cases[] = {
        {"a\nGO\nb\r\ngo\r\n", "GO", {"a", "b"}},
        {"select 'category'\nGOTO x\nGO", "GO", {"select 'category'\nGOTO x"}},
        {"a;\nb\nc;\n", ";", {"a", "b\nc"}},
        {"only", "GO", {"only"}},
        {"\n\nGO\nGO\n", "GO", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TDBRestoreRun::SplitStatements(QString::fromUtf8(c.script), QString::fromUtf8(c.terminator)),
                  c.statements)
            << c.script;
    // Parents come in the order of their first mention and once each: p2 refers to parent again
    // and adds nothing. The column names on both sides of the pair are not part of the result.
    EXPECT_EQ(TDBRestoreRun::ParentsOf(QStringLiteral("pid (parent.id), cid (child.id), p2 (parent.x)")),
              (QStringList{"parent", "child"}));
    // The backup stores 20 spaces for a table without foreign keys, so this text must give an
    // empty list and not one parent with a blank name.
    EXPECT_EQ(TDBRestoreRun::ParentsOf(QString(20, QLatin1Char(' '))), QStringList());
}

TEST(RestoreRun, APostgresSchemaComesBackIntoASecondDatabase)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok());
    // The second row of parent has NULL in each column but its key, so NULL is tried for text,
    // bytea, numeric and timestamp at once. Both rows of child need their parent to be loaded
    // first.
    ASSERT_EQ(source.Exec("CREATE TABLE parent (id serial PRIMARY KEY, name text, data bytea, amount numeric(12,3), "
                          "stamp timestamp); CREATE TABLE child (id int PRIMARY KEY, pid int REFERENCES parent(id)); "
                          "INSERT INTO parent (name, data, amount, stamp) VALUES ('O''Brien', '\\x00ff', 12.5, "
                          "'2024-02-29 13:45:10'), (NULL, NULL, NULL, NULL); INSERT INTO child VALUES (1, 1), (2, 2)"),
              QString());
    QTemporaryDir dir;
    const QString container = BackupOf(source, dir.filePath(QStringLiteral("pg.obak")), TDBBackupRun::kTables);
    // BackupOf records a failure without ending the test. Stopping here keeps a broken backup from
    // showing up as a string of restore errors.
    ASSERT_FALSE(HasFailure());
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
    Log log;
    TDBRestoreRun run(container);
    ASSERT_TRUE(run.Open()) << run.GetErrorText().toStdString();
    // No option is set and no plug-in is given, so this covers what a restore can do with the
    // stored data and the connection alone.
    EXPECT_TRUE(run.Run(&db, TRestoreOptions())) << log.Text().toStdString();
    for (const char *sql : {"SELECT * FROM parent ORDER BY 1", "SELECT * FROM child ORDER BY 1"})
        EXPECT_EQ(Dump(target.ConnectionString(), QString::fromUtf8(sql)), Dump(source.ConnectionString(), QString::fromUtf8(sql)))
            << sql;
}

namespace {
// The plug-in collection is shared by the whole process, so the folder is loaded just when the
// alias is not found yet. The second lookup may still give null, which is why the tests check the
// result first. The collection owns the plug-in.
TDBPlugin *PostgresPlugin()
{
    if (!GetPluginCollection()->FindByAlias(QStringLiteral("PostgreSQL")))
        GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
    return GetPluginCollection()->FindByAlias(QStringLiteral("PostgreSQL"));
}

// The statements run one by one in this order. The trigger stands before the rows of parent, so
// touched is add_one(0) = 1 in the source too. The view a_v reads from b_v, so an order by name
// would make them the wrong way round. The fourth table's real name holds an apostrophe and two
// double quotes.
const char *const kPgSchema[] = {
    "CREATE TABLE parent (id serial PRIMARY KEY, name text, data bytea, amount numeric(12,3), stamp timestamp, "
    "touched int)",
    "CREATE TABLE child (id int PRIMARY KEY, pid int REFERENCES parent(id))",
    "CREATE TABLE ident (id int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, v text)",
    "CREATE TABLE \"we'ird \"\"t\"\"\" (id serial PRIMARY KEY, v text)",
    "INSERT INTO \"we'ird \"\"t\"\"\" (v) VALUES ('a'), ('b')",
    "CREATE FUNCTION add_one(n int) RETURNS int LANGUAGE sql AS $$ SELECT n + 1 $$",
    "CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.touched := add_one(0); RETURN NEW; "
    "END; $$",
    "CREATE TRIGGER parent_touch BEFORE INSERT ON parent FOR EACH ROW EXECUTE FUNCTION touch()",
    "CREATE VIEW b_v AS SELECT id, name FROM parent",
    "CREATE VIEW a_v AS SELECT id FROM b_v",
    "INSERT INTO parent (name, data, amount, stamp) VALUES ('O''Brien', '\\x00ff', 12.5, '2024-02-29 13:45:10'), "
    "(NULL, NULL, NULL, NULL), ('Grüße 数据', '', -0.001, '1999-12-31 23:59:59')",
    "INSERT INTO child VALUES (1, 1), (2, 3)",
    "INSERT INTO ident (v) VALUES ('a'), ('b'), ('c')",
};

// Scripts for views, routines and triggers come from the database's plug-in, so it is passed here,
// unlike in the backups that hold tables alone.
QString BackupPostgres(const FreshPostgresDb &source, const QString &container)
{
    return BackupOf(source, container,
                    TDBBackupRun::kTables | TDBBackupRun::kViews | TDBBackupRun::kProcedures | TDBBackupRun::kTriggers,
                    PostgresPlugin());
}
} // namespace

// A PostgreSQL schema with serial and identity keys, functions, a trigger
// and a view on a view comes back whole into a second database; the keys'
// sequences continue after the restored rows.
TEST(RestoreRun, APostgresSchemaWithViewsFunctionsAndTriggersComesBackWhole)
{
    TABRIX_REQUIRE_POSTGRES();
    ASSERT_NE(PostgresPlugin(), nullptr);
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok());
    // Stops at the first statement that fails and names it, since the later ones build on it.
    for (const char *sql : kPgSchema)
        ASSERT_EQ(source.Exec(QString::fromUtf8(sql)), QString()) << sql;
    QTemporaryDir dir;
    const QString container = BackupPostgres(source, dir.filePath(QStringLiteral("pg.obak")));

    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
    Log log;
    TDBRestoreRun run(container);
    ASSERT_TRUE(run.Open()) << run.GetErrorText().toStdString();
    // Reads the details of the source from the container. The DBMS name it finds is compared with
    // that of the live target, and a match is what makes sameDbms a fitting choice below.
    ASSERT_TRUE(run.ReadSource()) << run.GetErrorText().toStdString();
    EXPECT_EQ(run.GetSourceDBMS(), db.GetDBMSName());
    QStringList order;
    // Kind and name of each row in run order, such as "V:" followed by the view's name. It is
    // built for the failure message, where a wrong order explains most errors.
    for (const TRestoreOrderRow &row : run.Rows())
        order << QString(QChar::fromLatin1(row.kind)) + QLatin1Char(':') + row.name;
    TRestoreOptions options;
    options.plugin = PostgresPlugin();
    options.sameDbms = true;
    EXPECT_TRUE(run.Run(&db, options)) << log.Text().toStdString() << order.join(" ").toStdString();
    for (const TRestoreOrderRow &row : run.Rows())
        EXPECT_EQ(row.status, 'S') << row.name.toStdString() << " " << row.error.toStdString();
    // The view a_v also exercises b_v beneath it, and add_one(41) shows that the function can be
    // called and not just that it is listed.
    for (const char *sql : {"SELECT * FROM parent ORDER BY 1", "SELECT * FROM child ORDER BY 1",
                            "SELECT * FROM ident ORDER BY 1", "SELECT * FROM a_v ORDER BY 1",
                            "SELECT add_one(41)"})
        EXPECT_EQ(Dump(target.ConnectionString(), QString::fromUtf8(sql)),
                  Dump(source.ConnectionString(), QString::fromUtf8(sql)))
            << sql;
    // A row without its key gets a fresh one past the restored rows, and the
    // restored trigger fills its column.
    EXPECT_EQ(target.Exec("INSERT INTO parent (name) VALUES ('new'); INSERT INTO ident (v) VALUES ('d'); "
                          "INSERT INTO \"we'ird \"\"t\"\"\" (v) VALUES ('c')"),
              QString());
    // The source gave keys 1 and 2 to 'a' and 'b', so the next is 3. Rows loaded with their own
    // keys do not move a sequence, so without a reset after the load this insert would try 1 and
    // collide.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT id FROM \"we'ird \"\"t\"\"\" WHERE v = 'c'"), QStringList{"3"});
    // Three rows were restored, so the new key is 4. The 1 in touched comes from the trigger
    // calling add_one(0), which proves that both were restored and are connected.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT id, touched FROM parent WHERE name = 'new'"),
              QStringList{"4 | 1"});
    // The identity column has a sequence of its own, apart from the serial keys: three restored
    // rows, then 4.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT id FROM ident WHERE v = 'd'"), QStringList{"4"});
}

namespace {
// Works like the PostgreSQL lookup, but searches by the name of the DBMS instead of the alias. It
// can return null when the folder gives no match.
TDBPlugin *MariaDbPlugin()
{
    if (!GetPluginCollection()->FindByDBMSName(QStringLiteral("MariaDB")))
        GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
    return GetPluginCollection()->FindByDBMSName(QStringLiteral("MariaDB"));
}

// The keys of parent run 1, 2 and then an explicit 7, so the next automatic key is 8 and not the
// row count plus one. The second row of child points to 7 and is the one a cascade should remove.
// The times carry three and six decimals, so rounding to seconds would show.
const char *const kMySchema[] = {
    "CREATE TABLE parent (id int AUTO_INCREMENT PRIMARY KEY, name varchar(40) NOT NULL DEFAULT 'it''s', data blob, "
    "amount decimal(12,3), stamp timestamp(3) NULL, dt6 datetime(6), ratio double, tier enum('bronze','silver','gold'), "
    "touched int)",
    "CREATE TABLE child (id int PRIMARY KEY, pid int, CONSTRAINT fk_child_parent FOREIGN KEY (pid) REFERENCES "
    "parent (id) ON DELETE CASCADE)",
    "CREATE TABLE big (id bigint unsigned AUTO_INCREMENT PRIMARY KEY, v varchar(10))",
    "CREATE FUNCTION add_one(n int) RETURNS int DETERMINISTIC RETURN n + 1",
    "CREATE PROCEDURE bump(IN k int) UPDATE big SET v = concat(v, '+') WHERE id = k",
    "CREATE TRIGGER parent_touch BEFORE INSERT ON parent FOR EACH ROW SET NEW.touched = add_one(0)",
    "CREATE VIEW b_v AS SELECT id, name FROM parent",
    "CREATE VIEW a_v AS SELECT id FROM b_v",
    "INSERT INTO parent (name, data, amount, stamp, dt6, ratio, tier) VALUES ('O''Brien', x'00ff', 12.5, "
    "'2024-02-29 13:45:10.123', '2024-02-29 13:45:10.123456', 0.142857142, 'silver'), "
    "('Grüße 数据', '', -0.001, NULL, '1999-12-31 23:59:59.000001', 1e300, 'gold')",
    "INSERT INTO parent (id, name) VALUES (7, 'seven')",
    "INSERT INTO child VALUES (1, 1), (2, 7)",
    "INSERT INTO big (v) VALUES ('a'), ('b')",
};
} // namespace

// A MariaDB database with exact types (timestamp(3), datetime(6), double,
// enum), auto-increment keys, a named foreign key with its action, a
// function, a procedure, a trigger and a view on a view comes back whole into
// a fresh database of the same server, reading from there.
TEST(RestoreRun, AMariaDbDatabaseComesBackWholeIntoAFreshOne)
{
    TABRIX_REQUIRE_MARIADB();
    ASSERT_NE(MariaDbPlugin(), nullptr);
    FreshMariaDb source;
    ASSERT_TRUE(source.Ok()) << source.Error().toStdString();
    for (const char *sql : kMySchema)
        ASSERT_EQ(source.Exec(QString::fromUtf8(sql)), QString()) << sql;
    QTemporaryDir dir;
    const QString container = dir.filePath(QStringLiteral("my.obak"));
    {
        // The block ends the source connection and its log before the restore starts, so nothing
        // below can lean on the open source connection.
        TDirectDB db(nullptr, QString(), QString(), source.Dsn(), true, false);
        ASSERT_TRUE(db.connected);
        Log log;
        TDBBackupRun backup(&db, MariaDbPlugin());
        EXPECT_TRUE(backup.Run(container,
                               TDBBackupRun::kTables | TDBBackupRun::kViews | TDBBackupRun::kProcedures
                                   | TDBBackupRun::kTriggers,
                               TDBObjectListParser()))
            << log.Text().toStdString();
        EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
    }

    FreshMariaDb target;
    ASSERT_TRUE(target.Ok());
    TDirectDB db(nullptr, QString(), QString(), target.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    Log log;
    TDBRestoreRun run(container);
    ASSERT_TRUE(run.Open()) << run.GetErrorText().toStdString();
    ASSERT_TRUE(run.ReadSource()) << run.GetErrorText().toStdString();
    QStringList order;
    for (const TRestoreOrderRow &row : run.Rows())
        order << QString(QChar::fromLatin1(row.kind)) + QLatin1Char(':') + row.name;
    // Each object once: 3 tables, 2 views, 2 routines, 1 trigger.
    EXPECT_EQ(order.size(), 8) << order.join(" ").toStdString();
    TRestoreOptions options;
    options.plugin = MariaDbPlugin();
    options.sameDbms = true;
    EXPECT_TRUE(run.Run(&db, options)) << log.Text().toStdString() << order.join(" ").toStdString();
    for (const TRestoreOrderRow &row : run.Rows())
        EXPECT_EQ(row.status, 'S') << row.name.toStdString() << " " << row.error.toStdString();

    // The two databases have different names, and information_schema has to be filtered by name.
    // Each query holds $db, which is replaced by the name of the database it runs on. The text is
    // copied first, because replace changes it in place.
    const auto exact = [](const FreshMariaDb &my, const QString &sql) {
        return Dump(my.ConnectionString(), QString(sql).replace(QStringLiteral("$db"), my.Database()));
    };
    // concat_ws joins the columns on the server, so numbers and times are compared in the server's
    // own text form and not in one that a driver has converted. It skips NULL values, which is why
    // the column default is wrapped in coalesce.
    for (const QString &sql :
         {QStringLiteral("SELECT concat_ws('|', id, name, hex(data), amount, stamp, dt6, ratio, tier, touched) "
                         "FROM parent ORDER BY id"),
          QStringLiteral("SELECT * FROM child ORDER BY 1"), QStringLiteral("SELECT * FROM big ORDER BY 1"),
          QStringLiteral("SELECT * FROM a_v ORDER BY 1"), QStringLiteral("SELECT add_one(41)"),
          // The column types, keys and defaults as the server keeps them.
          QStringLiteral("SELECT concat_ws('|', table_name, column_name, column_type, is_nullable, "
                         "coalesce(column_default, '-'), extra, column_key) FROM information_schema.columns "
                         "WHERE table_schema = '$db' ORDER BY table_name, ordinal_position"),
          QStringLiteral("SELECT concat_ws('|', constraint_name, table_name, referenced_table_name, update_rule, "
                         "delete_rule) FROM information_schema.referential_constraints WHERE constraint_schema = '$db'"),
          QStringLiteral("SELECT concat_ws('|', routine_name, routine_type) FROM information_schema.routines "
                         "WHERE routine_schema = '$db' ORDER BY 1"),
          QStringLiteral("SELECT concat_ws('|', trigger_name, event_object_table) FROM information_schema.triggers "
                         "WHERE trigger_schema = '$db'")})
        EXPECT_EQ(exact(target, sql), exact(source, sql)) << sql.toStdString();
    // The views read from the restored tables, not from the source's.
    EXPECT_EQ(Dump(target.ConnectionString(),
                   QStringLiteral("SELECT count(*) FROM information_schema.views WHERE table_schema = '%1' "
                                  "AND view_definition LIKE '%%2%'")
                       .arg(target.Database(), source.Database())),
              QStringList{QStringLiteral("0")});
    // The keys continue after the restored rows; the trigger and the cascade work.
    EXPECT_EQ(target.Exec(QStringLiteral("INSERT INTO parent (name) VALUES ('new')")), QString());
    // The highest restored key is 7, so the counter continues at 8. The name is not in the backup,
    // so the query finds just the new row, with touched set to 1 by the trigger.
    EXPECT_EQ(Dump(target.ConnectionString(), QStringLiteral("SELECT id, touched FROM parent WHERE name = 'new'")),
              QStringList{QStringLiteral("8 | 1")});
    // Row 2 of child refers to this parent. With the ON DELETE CASCADE of the source it goes too,
    // leaving one row; without that action the server would refuse the delete.
    EXPECT_EQ(target.Exec(QStringLiteral("DELETE FROM parent WHERE id = 7")), QString());
    EXPECT_EQ(Dump(target.ConnectionString(), QStringLiteral("SELECT count(*) FROM child")),
              QStringList{QStringLiteral("1")});
}

// Into a database that holds some of the objects already: the drops repeat
// until nothing more goes (views before their tables, absent objects not
// reported), scripts split at ";"; with "abort on error" nothing is started
// after the first failing object; Stop during a load lets it finish and
// starts nothing after it; a run with nothing chosen succeeds.
TEST(RestoreRun, DropsAbortStopAndAnEmptyRunOnPostgres)
{
    TABRIX_REQUIRE_POSTGRES();
    ASSERT_NE(PostgresPlugin(), nullptr);
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok());
    for (const char *sql : kPgSchema)
        ASSERT_EQ(source.Exec(QString::fromUtf8(sql)), QString()) << sql;
    QTemporaryDir dir;
    const QString container = BackupPostgres(source, dir.filePath(QStringLiteral("pg.obak")));
    // Shared by the blocks below. The one that needs other settings changes a copy, so the order
    // of the blocks does not matter for the options.
    TRestoreOptions options;
    options.plugin = PostgresPlugin();
    options.sameDbms = true;
    options.dropExisting = true;
    options.terminator = QStringLiteral(";");

    {
        // The target holds parent (with other rows), the view b_v on it and
        // nothing else: all are dropped and made again.
        FreshPostgresDb target;
        ASSERT_TRUE(target.Ok());
        // Each object differs from the backup in a visible way: parent has other columns and a row
        // 99, and add_one adds 100 instead of 1. PostgreSQL refuses to drop parent while b_v reads
        // from it, so the order of the drops counts.
        ASSERT_EQ(target.Exec("CREATE TABLE parent (id int, other text); INSERT INTO parent VALUES (99, 'x'); "
                              "CREATE VIEW b_v AS SELECT other FROM parent; "
                              "CREATE FUNCTION add_one(n int) RETURNS int LANGUAGE sql AS $$ SELECT n + 100 $$"),
                  QString());
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        // Triggers are left out, while the trigger function still comes as a procedure. The run
        // has to cope with a choice that covers just a part of the container.
        for (TRestoreOrderRow &row : run.Rows())
            row.include = row.kind == 'T' || row.kind == 'V' || row.kind == 'P';
        EXPECT_TRUE(run.Run(&db, options)) << log.Text().toStdString();
        EXPECT_EQ(log.Errors(), 0);
        // The procedure that was there is dropped and made again.
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT add_one(41)::text"), QStringList{"42"});
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT * FROM b_v ORDER BY 1"),
                  Dump(source.ConnectionString(), "SELECT * FROM b_v ORDER BY 1"));
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT count(*) FROM parent WHERE id = 99"), QStringList{"0"});
    }
    {
        // child cannot be made (a table of that name with other columns
        // stays, its rows do not fit): abort leaves every later object alone.
        FreshPostgresDb target;
        ASSERT_TRUE(target.Ok());
        ASSERT_EQ(target.Exec("CREATE TABLE child (x date NOT NULL)"), QString());
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        // A copy with the drops turned off, so the unfitting child table stays in the way and the
        // load into it has to fail.
        TRestoreOptions abort = options;
        abort.dropExisting = false;
        abort.abortOnError = true;
        EXPECT_FALSE(run.Run(&db, abort));
        // Lists the rows that were started, since a blank status means that the run did not reach
        // the object. Each entry reads like "public.child=F".
        QStringList ran;
        for (const TRestoreOrderRow &row : run.Rows())
            if (row.status != ' ')
                ran << row.name + QLatin1Char('=') + QChar::fromLatin1(row.status);
        // Tables come parents first; child is the first that fails.
        const int failed = int(ran.indexOf(QStringLiteral("public.child=F")));
        ASSERT_GE(failed, 0) << ran.join(' ').toStdString();
        // The failed table has to be the last entry. Anything after it would be an object that was
        // started in spite of "abort on error".
        EXPECT_EQ(failed, ran.size() - 1) << ran.join(' ').toStdString();
        // Views come after the tables, so after an abort at a table none may exist.
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT count(*) FROM pg_views WHERE schemaname = 'public'"),
                  QStringList{"0"});
    }
    {
        // Stop asked during the first load: that table is complete, nothing
        // after it runs, and the run does not report success.
        FreshPostgresDb target;
        ASSERT_TRUE(target.Ok());
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        QString first;
        // The first callback gets the name of each object as it starts, and the first name is
        // kept. The second reports progress within a load and asks for the stop from inside it, so
        // the request arrives while rows are being written.
        EXPECT_FALSE(run.Run(
            &db, options, [&](const QString &object) { if (first.isEmpty()) first = object; },
            [&](int, int) { run.Stop(); }));
        QStringList ran;
        for (const TRestoreOrderRow &row : run.Rows())
            if (row.status != ' ')
                ran << row.name;
        EXPECT_EQ(ran, QStringList{first});
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Processing stopped upon user's request.")));
        // Takes the schema off, so "public.x" becomes "x". For a name without a dot indexOf gives
        // -1, so the cut starts at 0 and the whole name stays.
        const QString table = first.mid(first.indexOf(QLatin1Char('.')) + 1);
        // Equal rows on both sides show that the stop did not cut the load short: the request is
        // acted on between objects and not in the middle of one.
        EXPECT_EQ(Dump(target.ConnectionString(), QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table)),
                  Dump(source.ConnectionString(), QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table)));
    }
    {
        FreshPostgresDb target;
        ASSERT_TRUE(target.Ok());
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        for (TRestoreOrderRow &row : run.Rows())
            row.include = false;
        // The options still ask for drops, but with no row included there is nothing to drop or
        // restore. That counts as success, not as an error.
        EXPECT_TRUE(run.Run(&db, options));
        EXPECT_EQ(log.Errors(), 0);
    }
}

namespace {
// A PostgreSQL schema whose values a careless copy changes: booleans,
// timestamps, numeric(20,6) beyond a double's digits, text with quotes and
// NULLs, and a foreign key.
const char *const kPgValues[] = {
    "CREATE TABLE orders (id serial PRIMARY KEY, flag boolean, stamp timestamp, amount numeric(20,6), note text)",
    "CREATE TABLE order_line (id int PRIMARY KEY, oid int REFERENCES orders(id), qty bigint)",
    "INSERT INTO orders (flag, stamp, amount, note) VALUES (true, '2024-02-29 13:45:10.123456', "
    "-12345678901234.123456, 'O''Brien \"q\"'), (false, '1999-12-31 23:59:59', 197.000197, ''), "
    "(NULL, NULL, NULL, NULL)",
    "INSERT INTO order_line VALUES (1, 1, 9223372036854775807), (2, 3, -1)",
};

// Fills the source and backs it up without a plug-in. The first amount has 20 digits, more than a
// double can hold, and the first qty is the largest 64-bit signed integer, so a copy that goes
// through a double changes both.
QString BackupPgValues(const FreshPostgresDb &source, const QString &container)
{
    for (const char *sql : kPgValues)
        EXPECT_EQ(source.Exec(QString::fromUtf8(sql)), QString()) << sql;
    return BackupOf(source, container, TDBBackupRun::kTables);
}
} // namespace

// A backup of another DBMS restored into SQLite twice, the second time with
// the existing tables dropped: the tables are made under their bare names,
// dropped under the same names, and hold their rows once.
TEST(RestoreRun, APostgresBackupRestoresIntoSqliteTwiceWithDrops)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok());
    QTemporaryDir dir;
    const QString container = BackupPgValues(source, dir.filePath(QStringLiteral("pg.obak")));
    // One target serves both passes. The second pass has to find the tables of the first, or its
    // drops would have nothing to do.
    FreshSqliteDb target;
    auto db = ConnectLite(target);
    // The order matters: the first pass fills the empty database and the second replaces what is
    // there.
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped first" : "into an empty database");
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open()) << run.GetErrorText().toStdString();
        TRestoreOptions options;
        options.dropExisting = drop;
        EXPECT_TRUE(run.Run(db.get(), options)) << log.Text().toStdString();
        EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
        // The backup's names carry the PostgreSQL schema, as in "public.orders", while the target
        // name is "orders". The drop has to use the same shortened name, or the second pass would
        // miss the tables of the first.
        for (const TRestoreOrderRow &row : run.Rows())
            EXPECT_EQ(row.targetName, row.name.mid(row.name.indexOf(QLatin1Char('.')) + 1));
    }
    // The full list of tables is compared, so a copy made under a name with the schema still in it
    // would show up as an extra entry.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (QStringList{"order_line", "orders"}));
    // Three rows after two restores: the second run replaced the rows and did not add to them. A
    // second load into the old table would have met the existing keys.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT count(*) FROM orders"), QStringList{"3"});
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT count(*) FROM order_line"), QStringList{"2"});
    // Every digit and every fraction of a second, as the source has them.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT CAST(amount AS TEXT), CAST(stamp AS TEXT), note FROM orders "
                                              "ORDER BY id"),
              Dump(source.ConnectionString(), "SELECT amount::text, stamp::text, note FROM orders ORDER BY id"));
    // Both sides are turned into text by their own database, so the largest 64-bit value is
    // compared digit by digit.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT CAST(qty AS TEXT) FROM order_line ORDER BY id"),
              Dump(source.ConnectionString(), "SELECT qty::text FROM order_line ORDER BY id"));
}

// A drop that fails (another table's key refers to the table) is counted
// and reported; with "abort on error" nothing is restored after it, and a
// table whose CREATE fails is a failed table.
TEST(RestoreRun, AFailedDropOrCreateIsCountedAndReported)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok());
    QTemporaryDir dir;
    const QString container = BackupPgValues(source, dir.filePath(QStringLiteral("pg.obak")));
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok());
    // The table keeper is not in the backup, so the run has no reason to drop it. Its foreign key
    // makes PostgreSQL refuse to drop orders, whatever order the run tries.
    ASSERT_EQ(target.Exec("CREATE TABLE orders (id int PRIMARY KEY); INSERT INTO orders VALUES (1); "
                          "CREATE TABLE keeper (oid int REFERENCES orders(id))"),
              QString());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
    {
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        TRestoreOptions options;
        options.sameDbms = true;
        options.dropExisting = true;
        options.abortOnError = true;
        EXPECT_FALSE(run.Run(&db, options));
        EXPECT_TRUE(log.Text().contains(QStringLiteral("ERROR: Could not drop all existing objects from the database.")))
            << log.Text().toStdString();
        // A blank status on each row means that no object was started, including order_line, which
        // had nothing in its way.
        for (const TRestoreOrderRow &row : run.Rows())
            EXPECT_EQ(row.status, ' ') << row.name.toStdString();
        // The table orders still has its own single row, so the failed drop left the target's data
        // in place.
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT count(*) FROM orders"), QStringList{"1"});
    }
    {
        // A script that makes no table fails its table and the run.
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        // The name and the script are set on each row, but just order_line is included, so they
        // take effect for that table alone. The script ends at the open bracket, which the server
        // rejects as a syntax error.
        for (TRestoreOrderRow &row : run.Rows()) {
            row.include = row.name == QStringLiteral("public.order_line");
            row.targetName = QStringLiteral("public.other_line");
            row.createScript = QStringLiteral("create table public.other_line (");
        }
        TRestoreOptions options;
        // This makes the run use the stored script, and with it the broken text set above. With
        // tables made from the bag's columns that text would not be tried.
        options.sameDbms = true;
        EXPECT_FALSE(run.Run(&db, options));
        // One error for the table: the failed CREATE is reported, and no second error follows from
        // loading rows into a table that is not there.
        EXPECT_EQ(log.Errors(), 1) << log.Text().toStdString();
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Unable to create target table."))) << log.Text().toStdString();
    }
}

// A backup of PostgreSQL restored into a fresh PostgreSQL database, with and
// without the plug-in: booleans, timestamps and numeric(20,6) come back
// value for value, and the stored script names no size for a type that
// takes none.
TEST(RestoreRun, APostgresBackupWithBooleansTimesAndNumericsComesBackExactly)
{
    TABRIX_REQUIRE_POSTGRES();
    ASSERT_NE(PostgresPlugin(), nullptr);
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok());
    QTemporaryDir dir;
    const QString container = BackupPgValues(source, dir.filePath(QStringLiteral("pg.obak")));
    // The casts to text happen on the server, so a driver that shows booleans or fractions of a
    // second in its own way cannot hide or feign a difference.
    const char *const compare[] = {
        "SELECT id, flag::text, stamp::text, amount::text, note FROM orders ORDER BY 1",
        "SELECT id, oid, qty::text FROM order_line ORDER BY 1",
    };
    // The cast gives both entries of the list the same type, which the loop needs to deduce it; a
    // bare nullptr would not compile beside a plug-in pointer.
    for (TDBPlugin *plugin : {static_cast<TDBPlugin *>(nullptr), PostgresPlugin()}) {
        SCOPED_TRACE(plugin ? "with the plug-in" : "without a plug-in");
        FreshPostgresDb target;
        ASSERT_TRUE(target.Ok());
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        // ScriptOf works on a run that is open but not started, so the scripts are looked at
        // before a server sees them. An opening bracket right after the type name, as in
        // "bool(1)", would be a size that PostgreSQL rejects.
        for (int i = 0; i < run.Rows().size(); ++i) {
            QString error;
            const QString script = run.ScriptOf(i, &error);
            EXPECT_FALSE(script.contains(QStringLiteral("bool(")) || script.contains(QStringLiteral("boolean(")))
                << script.toStdString();
        }
        TRestoreOptions options;
        options.plugin = plugin;
        options.sameDbms = true;
        EXPECT_TRUE(run.Run(&db, options)) << log.Text().toStdString();
        EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
        for (const char *sql : compare)
            EXPECT_EQ(Dump(target.ConnectionString(), QString::fromUtf8(sql)),
                      Dump(source.ConnectionString(), QString::fromUtf8(sql)))
                << sql;
        // The types are read from the target's own catalog in column order. Equal text values
        // alone would not show that flag had become a text column, for example.
        EXPECT_EQ(Dump(target.ConnectionString(), "SELECT data_type FROM information_schema.columns WHERE "
                                                  "table_name = 'orders' ORDER BY ordinal_position"),
                  (QStringList{"integer", "boolean", "timestamp without time zone", "numeric", "text"}));
    }
}

namespace {
// One target database of either driver.
struct Target
{
    // Exactly one of the two pointers is set here and neither changes later. The other methods
    // choose their branch by testing one of them and use the other without a further check.
    explicit Target(bool postgres)
    {
        if (postgres)
            pg = std::make_unique<FreshPostgresDb>();
        else
            lite = std::make_unique<FreshSqliteDb>();
    }
    // A SQLite target counts as ready as soon as it exists. The test of lite comes first, so pg is
    // not touched when it is null.
    bool Ok() const { return lite || pg->Ok(); }
    QString Cs() const { return pg ? pg->ConnectionString() : lite->ConnectionString(); }
    QString Exec(const char *sql) const { return pg ? pg->Exec(QString::fromUtf8(sql)) : lite->Exec(QString::fromUtf8(sql)); }
    // The caller owns the connection and has to let it go before this target, which owns the
    // database behind it.
    std::unique_ptr<TDirectDB> Connect() const
    {
        return pg ? std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), Cs(), true, false)
                  : ConnectLite(*lite);
    }
    std::unique_ptr<FreshSqliteDb> lite;
    std::unique_ptr<FreshPostgresDb> pg;
};

// False stands for SQLite and is in the list in any case; true stands for PostgreSQL and is added
// when a server can be reached. Tests that loop over this list still check SQLite on a machine
// without a server.
QList<bool> Drivers()
{
    QList<bool> drivers{false};
    if (FreshPostgresDb::Available())
        drivers << true;
    return drivers;
}

// Tables a, b and c of a SQLite source (big: 20,000 rows) backed up into
// `folder`/b.obak.
QString BackupAbc(const QString &folder)
{
    // The source database ends with this function, so the tests that follow work from the
    // container alone.
    FreshSqliteDb source;
    EXPECT_EQ(source.Exec("CREATE TABLE a (id INTEGER PRIMARY KEY, v VARCHAR(20))"), QString());
    // The ids run from 1 to 20000, so their sum is 20000 * 20001 / 2 = 200010000. The tests
    // compare against this number to show that big is complete.
    EXPECT_EQ(source.Exec("CREATE TABLE big (id INTEGER PRIMARY KEY, v VARCHAR(20)); WITH RECURSIVE n(i) AS "
                          "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                          "INSERT INTO big SELECT i, printf('row %d', i) FROM n"),
              QString());
    EXPECT_EQ(source.Exec("CREATE TABLE c (id INTEGER PRIMARY KEY, v VARCHAR(20))"), QString());
    EXPECT_EQ(source.Exec("INSERT INTO a VALUES (1, 'one'), (2, 'two')"), QString());
    EXPECT_EQ(source.Exec("INSERT INTO c VALUES (5, 'five')"), QString());
    return Backup(source, folder);
}

// The container again, with the member named `member` cut to half its bytes.
QString CutMember(const QString &container, const QString &member, const QString &folder)
{
    TFileTar in(container);
    EXPECT_TRUE(in.ReadDirectory());
    const QString cut = folder + QStringLiteral("/cut.obak");
    TFileTar out(cut);
    // Each member is taken out and added again in the same order with its kind, description and
    // name. Just the chosen one is shortened, so the new container has a valid directory around
    // one damaged member.
    for (int i = 0; i < in.GetRecordCount(); ++i) {
        const TTarFileRecord &record = *in.GetRecords()[size_t(i)];
        const QString file = in.ExtractFile(folder, i);
        if (record.fileName == member) {
            QFile f(file);
            // Cuts the extracted file and not the container. The directory is written from the
            // shortened file, so the damage lies inside the bag and comes to light when the bag is
            // read.
            EXPECT_TRUE(f.resize(record.Size() / 2));
        }
        EXPECT_TRUE(out.AddFile(file, record.kind, record.description, record.fileName));
    }
    EXPECT_TRUE(out.Write());
    // The extracted files are named by index, not by member name, so ExtractedName gives the paths
    // to remove. They go after Write, which may still need them.
    for (int i = 0; i < in.GetRecordCount(); ++i)
        QFile::remove(folder + QLatin1Char('/') + TFileTar::ExtractedName(i));
    return cut;
}

// The target's tables as they stand: a, big (count and sums) and c.
QStringList State(const Target &target)
{
    // Gives three entries in a fixed order: a, big and c. Rows are joined with ";" as in "1 |
    // one;2 | two". A missing table gives the text "ERROR: query", so absence can be compared like
    // any other state.
    QStringList state;
    for (const char *sql : {"SELECT id, v FROM a ORDER BY 1", "SELECT count(*), sum(id) FROM big",
                            "SELECT id, v FROM c ORDER BY 1"})
        state << Dump(target.Cs(), QString::fromUtf8(sql)).join(QLatin1Char(';'));
    return state;
}

// Fills the target from the container, then gives a and big a row the
// backup does not hold: a drop that happened shows as that row gone.
void Prepare(const Target &target, const QString &container, const QStringList &tables)
{
    auto db = target.Connect();
    Log log;
    TDBRestoreRun run(container);
    ASSERT_TRUE(run.Open());
    // Leaves tables out on purpose: the tests pass a and big, so c is missing from the target and
    // stands for an object that the run did not have to drop.
    for (TRestoreOrderRow &row : run.Rows())
        row.include = tables.contains(row.name);
    ASSERT_TRUE(run.Run(db.get(), TRestoreOptions())) << log.Text().toStdString();
    // The keys 99 and 99999 lie outside the backup's ranges of 1 to 2 and 1 to 20000, so the
    // inserts cannot collide. Both tables have to be among those restored above.
    ASSERT_EQ(target.Exec("INSERT INTO a VALUES (99, 'target only')"), QString());
    ASSERT_EQ(target.Exec("INSERT INTO big VALUES (99999, 'target only')"), QString());
}
} // namespace

// With "Drop existing tables", nothing is dropped before every member is
// read and the pre-transfer script ran: a member cut short (with and
// without "abort on error") or a failing pre-transfer script stops the run
// with the target as it was, and says why.
TEST(RestoreRun, ADropRunStopsBeforeAnyDropWhenAMemberOrThePreScriptFails)
{
    QTemporaryDir dir;
    const QString container = BackupAbc(dir.path());
    // The damage is in big, while a comes through unharmed. A run that checked its members one at
    // a time as it went would already have dropped or restored something before it noticed.
    const QString cut = CutMember(container, QStringLiteral("temp_t_big.dbg"), dir.path());
    // An empty preScript stands for no script. The text in says is the part of the log that tells
    // the user what happened to the target, and it differs between a damaged member and a failing
    // script.
    struct Case
    {
        const char *name;
        QString container;
        bool abort;
        const char *preScript;
        const char *says;
    } cases[] = {
        {"a member cut short", cut, false, "", "Nothing was dropped or restored"},
        {"a member cut short, abort on error", cut, true, "", "Nothing was dropped or restored"},
        {"a failing pre-transfer script", container, false, "SELECT * FROM nowhere_at_all",
         "The restore stopped before anything was dropped or restored."},
    };
    for (const bool postgres : Drivers()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (postgres ? " into PostgreSQL" : " into SQLite"));
            Target target(postgres);
            ASSERT_TRUE(target.Ok());
            // The target is filled from the sound container in each case, even when the run under
            // test reads the cut one.
            Prepare(target, container, {"a", "big"});
            const QStringList before = State(target);
            auto db = target.Connect();
            Log log;
            TDBRestoreRun run(c.container);
            ASSERT_TRUE(run.Open());
            TRestoreOptions options;
            options.dropExisting = true;
            options.abortOnError = c.abort;
            // Selecting from a table that does not exist fails in both databases and changes
            // nothing, so a difference in the state below can come from the run alone.
            options.preScript = QString::fromUtf8(c.preScript);
            EXPECT_FALSE(run.Run(db.get(), options));
            EXPECT_TRUE(log.Text().contains(QString::fromUtf8(c.says))) << log.Text().toStdString();
            // The extra rows 99 and 99999 are part of this state, so even a table that was dropped
            // and then fully restored would be noticed.
            EXPECT_EQ(State(target), before);
            // Checks for "not restored" instead of a blank status, since a row may carry a mark
            // other than success when its member was refused.
            for (const TRestoreOrderRow &row : run.Rows())
                EXPECT_NE(row.status, 'S') << row.name.toStdString();
        }
    }
}

// What the run dropped comes back whole whatever else happens after the
// drops: a Stop during the first load, an abort on a table the target did
// not hold. A dropped table whose CREATE fails rolls the drops back (both
// drivers take DDL in a transaction) and the log names it.
TEST(RestoreRun, WhatTheRunDroppedComesBackWhateverStopsOrFails)
{
    QTemporaryDir dir;
    const QString container = BackupAbc(dir.path());
    for (const bool postgres : Drivers()) {
        SCOPED_TRACE(postgres ? "PostgreSQL" : "SQLite");
        {
            SCOPED_TRACE("stop during the first load");
            Target target(postgres);
            ASSERT_TRUE(target.Ok());
            Prepare(target, container, {"a", "big"});
            auto db = target.Connect();
            Log log;
            TDBRestoreRun run(container);
            ASSERT_TRUE(run.Open());
            TRestoreOptions options;
            options.dropExisting = true;
            // Stop is called on each progress report, the first of which comes while the first
            // table loads. The run still has to load the second table that it dropped before it
            // may end.
            EXPECT_FALSE(run.Run(db.get(), options, {}, [&](int, int) { run.Stop(); }));
            EXPECT_TRUE(log.Text().contains(QStringLiteral("Processing stopped upon user's request.")));
            // a and big were dropped: both hold the backup's rows again; c,
            // which was not there, is not started.
            EXPECT_EQ(State(target), (QStringList{"1 | one;2 | two", "20000 | 200010000", "ERROR: query"}));
        }
        {
            SCOPED_TRACE("abort on a table the target did not hold");
            Target target(postgres);
            ASSERT_TRUE(target.Ok());
            Prepare(target, container, {"a", "big"});
            auto db = target.Connect();
            Log log;
            TDBRestoreRun run(container);
            ASSERT_TRUE(run.Open());
            // c first, with a script that makes no table.
            for (int i = 0; i < run.Rows().size(); ++i)
                if (run.Rows()[i].name == QStringLiteral("c")) {
                    // The unfinished statement fails in both databases. Moving the row to the
                    // front makes it the first failure, at a point where a and big are already
                    // dropped but not yet made again.
                    run.Rows()[i].createScript = QStringLiteral("create table c (");
                    // Moving row i to the front shifts just the rows before it, so the loop goes
                    // on at i + 1 without skipping one. The reference to the row is taken anew by
                    // index, since the list has changed.
                    run.Rows().move(i, 0);
                }
            TRestoreOptions options;
            options.dropExisting = true;
            options.abortOnError = true;
            EXPECT_FALSE(run.Run(db.get(), options));
            EXPECT_TRUE(log.Text().contains(QStringLiteral("Unable to create target table."))) << log.Text().toStdString();
            // The abort at c comes first, yet a and big hold the backup's rows. What the run has
            // dropped is put back before "abort on error" takes effect.
            EXPECT_EQ(State(target), (QStringList{"1 | one;2 | two", "20000 | 200010000", "ERROR: query"}));
        }
        {
            SCOPED_TRACE("a dropped table that cannot be made again");
            Target target(postgres);
            ASSERT_TRUE(target.Ok());
            Prepare(target, container, {"a", "big"});
            // Includes the rows that just the target has. They can survive solely if the drop
            // itself is undone, since the backup could not bring them back.
            const QStringList before = State(target);
            auto db = target.Connect();
            Log log;
            TDBRestoreRun run(container);
            ASSERT_TRUE(run.Open());
            // Here the broken script belongs to a table that the run drops, unlike c in the block
            // above. Restoring cannot make up for that drop, so it has to be rolled back.
            for (TRestoreOrderRow &row : run.Rows())
                if (row.name == QStringLiteral("big"))
                    row.createScript = QStringLiteral("create table big (");
            TRestoreOptions options;
            options.dropExisting = true;
            EXPECT_FALSE(run.Run(db.get(), options));
            EXPECT_TRUE(log.Text().contains(QStringLiteral("These objects could not be made again after their drop: "
                                                           "big. Nothing was dropped or restored")))
                << log.Text().toStdString();
            // The table a could have been restored, but it is back in its old state as well. The
            // drops and what followed them are undone together and not table by table.
            EXPECT_EQ(State(target), before);
        }
    }
}

namespace {
// Five tables (a composite key and a foreign key on it), views on views, a
// trigger function and its trigger, and a plain function.
const char *const kPgShop[] = {
    "CREATE TABLE customer (id serial PRIMARY KEY, name text)",
    "CREATE TABLE product (id int PRIMARY KEY, title text, price numeric(10,2))",
    "CREATE TABLE orders (id int PRIMARY KEY, cid int REFERENCES customer(id))",
    "CREATE TABLE line (oid int REFERENCES orders(id), no int, pid int REFERENCES product(id), qty int, "
    "total numeric(12,2), PRIMARY KEY (oid, no))",
    "CREATE TABLE line_note (oid int, no int, note text, FOREIGN KEY (oid, no) REFERENCES line)",
    "CREATE FUNCTION price_of(p int) RETURNS numeric LANGUAGE sql AS $$ SELECT price FROM product WHERE id = p $$",
    "CREATE FUNCTION trg_line_total() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.total := NEW.qty * "
    "price_of(NEW.pid); RETURN NEW; END $$",
    "CREATE TRIGGER line_total BEFORE INSERT OR UPDATE ON line FOR EACH ROW EXECUTE FUNCTION trg_line_total()",
    "CREATE VIEW line_v AS SELECT l.oid, l.no, p.title, l.total FROM line l JOIN product p ON p.id = l.pid",
    "CREATE VIEW big_line_v AS SELECT * FROM line_v WHERE total > 10",
    "INSERT INTO customer (name) VALUES ('Ann'), ('Bo')",
    "INSERT INTO product VALUES (1, 'pen', 1.50), (2, 'book', 12.25)",
    "INSERT INTO orders VALUES (10, 1), (11, 2)",
    "INSERT INTO line (oid, no, pid, qty) VALUES (10, 1, 1, 3), (10, 2, 2, 1), (11, 1, 2, 4)",
    "INSERT INTO line_note VALUES (10, 2, 'gift')",
};
const char *const kPgShopCompare[] = {
    "SELECT * FROM customer ORDER BY 1", "SELECT * FROM product ORDER BY 1", "SELECT * FROM orders ORDER BY 1",
    "SELECT * FROM line ORDER BY 1, 2",  "SELECT * FROM line_note ORDER BY 1", "SELECT * FROM big_line_v ORDER BY 1, 2",
    "SELECT tgname FROM pg_trigger WHERE NOT tgisinternal",
    "SELECT conname, contype FROM pg_constraint WHERE connamespace = 'public'::regnamespace ORDER BY 1",
};
} // namespace

// A PostgreSQL database restored into a second one, then twice more with
// "Drop existing tables" (without and with "abort on error"): the drops go
// in an order the database takes (views before what they read, tables with
// their triggers before the trigger function) and everything comes back.
TEST(RestoreRun, APostgresRestoreWithDropsUntanglesTriggersViewsAndKeys)
{
    TABRIX_REQUIRE_POSTGRES();
    ASSERT_NE(PostgresPlugin(), nullptr);
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok());
    for (const char *sql : kPgShop)
        ASSERT_EQ(source.Exec(QString::fromUtf8(sql)), QString()) << sql;
    QTemporaryDir dir;
    const QString container = BackupPostgres(source, dir.filePath(QStringLiteral("shop.obak")));
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), target.ConnectionString(), true, false);
    // The first run fills the empty database. The other two start from what the run before them
    // left, so they meet the full set of tables, views, functions and the trigger and have to drop
    // it.
    const struct
    {
        bool drop;
        bool abort;
    } runs[] = {{false, false}, {true, false}, {true, true}};
    for (const auto &r : runs) {
        SCOPED_TRACE(std::string(r.drop ? "with drops" : "into an empty database") + (r.abort ? ", abort on error" : ""));
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        TRestoreOptions options;
        options.plugin = PostgresPlugin();
        options.sameDbms = true;
        options.dropExisting = r.drop;
        options.abortOnError = r.abort;
        EXPECT_TRUE(run.Run(&db, options)) << log.Text().toStdString();
        // A drop that had to wait for another object must not leave an error in the log once it
        // has succeeded.
        EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
        for (const char *sql : kPgShopCompare)
            EXPECT_EQ(Dump(target.ConnectionString(), QString::fromUtf8(sql)),
                      Dump(source.ConnectionString(), QString::fromUtf8(sql)))
                << sql;
    }
    // The trigger works on the restored tables.
    EXPECT_EQ(target.Exec("INSERT INTO line (oid, no, pid, qty) VALUES (11, 2, 1, 2)"), QString());
    // Two pens at 1.50 make 3. The row was inserted without a total, so the value comes from the
    // restored trigger, which calls the restored price_of on the restored product table.
    EXPECT_EQ(Dump(target.ConnectionString(), "SELECT total FROM line WHERE oid = 11 AND no = 2"), QStringList{"3"});
}

// The same on SQLite: tables with a composite key, a view on a view and a
// trigger, restored twice with drops, without and with "abort on error".
TEST(RestoreRun, ASqliteRestoreWithDropsTwiceKeepsViewsTriggersAndKeys)
{
    FreshSqliteDb source;
    // The trigger is made before the rows, so their totals are worked out on insert: 3 * 1.5 =
    // 4.5, 1 * 12.25 = 12.25 and 4 * 12.25 = 49. It updates the table after the insert because a
    // SQLite trigger cannot assign to NEW.
    for (const char *sql : {"CREATE TABLE product (id INTEGER PRIMARY KEY, price NUMERIC(10,2))",
                            "CREATE TABLE line (oid INTEGER, no INTEGER, pid INTEGER REFERENCES product(id), qty "
                            "INTEGER, total NUMERIC(12,2), PRIMARY KEY (oid, no))",
                            "CREATE VIEW line_v AS SELECT * FROM line",
                            "CREATE VIEW big_line_v AS SELECT * FROM line_v WHERE total > 10",
                            "CREATE TRIGGER line_total AFTER INSERT ON line BEGIN UPDATE line SET total = NEW.qty * "
                            "(SELECT price FROM product WHERE id = NEW.pid) WHERE oid = NEW.oid AND no = NEW.no; END",
                            "INSERT INTO product VALUES (1, 1.5), (2, 12.25)",
                            "INSERT INTO line (oid, no, pid, qty) VALUES (10, 1, 1, 3), (10, 2, 2, 1), (11, 1, 2, 4)"})
        ASSERT_EQ(source.Exec(QString::fromUtf8(sql)), QString()) << sql;
    QTemporaryDir dir;
    const QString container = dir.filePath(QStringLiteral("lite.obak"));
    {
        auto db = ConnectLite(source);
        if (!GetPluginCollection()->FindByAlias(QStringLiteral("SQLite")))
            GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
        // The plug-in is used for the backup, which needs it for views and triggers. The restores
        // below set none and work from the stored scripts.
        TDBBackupRun run(db.get(), GetPluginCollection()->FindByAlias(QStringLiteral("SQLite")));
        ASSERT_TRUE(run.Run(container, TDBBackupRun::kTables | TDBBackupRun::kViews | TDBBackupRun::kTriggers,
                            TDBObjectListParser()));
    }
    FreshSqliteDb target;
    auto db = ConnectLite(target);
    // The target is kept through the three passes. The first has drops turned on with nothing
    // there to drop, which must not count as an error; the next two replace the result of the pass
    // before.
    for (const bool abort : {false, false, true}) {
        Log log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open());
        TRestoreOptions options;
        options.sameDbms = true;
        options.dropExisting = true;
        options.abortOnError = abort;
        EXPECT_TRUE(run.Run(db.get(), options)) << log.Text().toStdString();
        EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
        // The last query compares the CREATE texts that SQLite keeps, so keys, views and the
        // trigger have to come back word for word and not just in effect. An object left over from
        // an earlier pass would appear as an extra row.
        for (const char *sql : {"SELECT * FROM product ORDER BY 1", "SELECT * FROM line ORDER BY 1, 2",
                                "SELECT * FROM big_line_v ORDER BY 1, 2",
                                "SELECT type, name, sql FROM sqlite_master ORDER BY 2"})
            EXPECT_EQ(Dump(target.ConnectionString(), QString::fromUtf8(sql)),
                      Dump(source.ConnectionString(), QString::fromUtf8(sql)))
                << sql;
    }
}
