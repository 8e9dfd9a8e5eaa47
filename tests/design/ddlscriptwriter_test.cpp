// The DDL script of catalog objects on SQLite with the SQLite plug-in: the
// object list, the script against a golden file, and the failures that
// must not pass for success.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "filesizelimit.h"
#include "startupguard.h"
#include "catalog/plugintestsupport.h"
#include "app/startupsettings.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "catalog/plugincollection.h"
#include "design/ddlscriptwriter.h"

#include <QFile>
#include <QRegularExpression>

#include <ostream>

// Checks TDDLScriptWriter from the object list to the finished file on SQLite, PostgreSQL and
// MariaDB. A test connects, fills the table or procedure collection, sets the global terminator
// and builds a writer on pointers to these. ListObjects then turns the collections into sorted
// items, and Write puts their script into a file. The outcome keeps two questions apart: whether a
// file was written, and whether the script in it is complete. PrintTo lets GoogleTest show a
// QString as text in its messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {
const QString kPlugins = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins");
// The expected script lies in the source tree, where the golden test can also write it anew.
const QString kGolden = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/design/golden/ddl_sqlite.sql");

// The text keeps its CR LF, which the tests count and compare. A file that can't be read gives a
// text that no script equals, so it can't pass for an empty one.
QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
}

// The script with its dates and times replaced by "<time>".
QString Masked(QString text)
{
    // The label is captured and put back, and the rest of the line becomes "<time>". The match
    // stops before CR or LF, so the line ends still take part in the comparison.
    static const QRegularExpression stamp(QStringLiteral("(-- Timestamp: |Script Date: )[^\\r\\n]*"));
    return text.replace(stamp, QStringLiteral("\\1<time>"));
}

// The writers in the tests hold pointers to db, tables and procedures, so these are members and
// outlive them. Nothing fills procedures, which makes it the empty case.
class DDLScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The statements are read as UTF-8 because one table name has letters outside ASCII.
        // Tables come first, as the index, the view and the trigger refer to them.
        for (const char *sql : {
                 "create table customers (id integer primary key, name varchar(40))",
                 "create table orders (id integer primary key, customer_id integer references customers (id), "
                 "total numeric(10,2))",
                 "create table \"Grüße\" (id integer primary key, wort varchar(20))",
                 "create index ix_wort on \"Grüße\" (wort)",
                 "create view v_orders as select id, total from orders",
                 "create trigger trg_orders after insert on orders begin update orders set total = 0 where "
                 "total is null and id = new.id; end",
             })
            ASSERT_EQ(lite.Exec(QString::fromUtf8(sql)), QString()) << sql;
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
        // The collection receives views as well as tables; the writer tells them apart by kind.
        ASSERT_TRUE(db->getListOfTables3(4, QString(), &tables, QString(), QString()));
        plugin = plugins.FindByDBMSName(db->GetDBMSName());
        ASSERT_TRUE(plugin);
        folder = testenv::NewFolder(QStringLiteral("ddl"));
        // The terminator is a global that the expected scripts depend on, so it is set for each
        // test and not left to what ran before.
        GlobalQueryTerminator = QStringLiteral("GO");
    }

    QList<TScriptItem> All(TDDLScriptWriter &writer) { return writer.ListObjects(true, true, true); }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb lite;
    // Declared after lite, so the connection is destroyed before the database it uses.
    std::unique_ptr<TDirectDB> db;
    TDBTableCollection tables;
    TDBProcCollection procedures;
    TDBPluginCollection plugins{kPlugins};
    TDBPlugin *plugin = nullptr;
    QString folder;
};
} // namespace

TEST_F(DDLScript, ListSortsKindsTogetherWithoutLetterCase)
{
    TDDLScriptWriter writer(db.get(), plugin, &tables, &procedures);
    QStringList captions;
    QString kinds;
    // In a plain comparison of character codes "Grüße" would come first, since capital letters
    // sort before small ones. Its place after "customers" shows that letter case is ignored.
    for (const TScriptItem &item : writer.ListObjects(true, true, false)) {
        captions << item.caption;
        kinds += QLatin1Char(item.object.kind);
        // The index in an item is the position in tables, not in the sorted list. Using the list
        // position to look up a table would give the wrong object.
        EXPECT_EQ(tables.Get(item.object.index)->GetQualifiedName(), item.caption);
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("customers"), QString::fromUtf8("Grüße"), QStringLiteral("orders"),
                                     QStringLiteral("v_orders")}));
    EXPECT_EQ(kinds, QStringLiteral("TTTV"));
    // The three flags choose tables, views and procedures in this order.
    EXPECT_EQ(writer.ListObjects(false, true, false).size(), 1);
    EXPECT_TRUE(writer.ListObjects(false, false, true).isEmpty());
}

TEST_F(DDLScript, ScriptMatchesTheGoldenFile)
{
    TDDLScriptWriter writer(db.get(), plugin, &tables, &procedures);
    // Indexes and triggers are options of the writer and must be set before Write.
    writer.scriptIndexes = true;
    writer.scriptTriggers = true;
    const QString path = folder + QStringLiteral("/all.sql");
    QList<int> progress;
    // The callback gets the number of finished objects, and its return value of true lets the run
    // go on.
    const TScriptOutcome outcome = writer.Write(path, All(writer), [&](int done, int, const QString &) {
        progress << done;
        return true;
    });
    ASSERT_TRUE(outcome.complete()) << outcome.failedObject.toStdString() << outcome.failureReason.toStdString()
                                    << outcome.writeError.toStdString();
    // Each of the four objects reports twice, before and after its work: the first gives 0 and 1,
    // the second 1 and 2, the last 3 and 4. A bar fed by this never runs backwards and ends at the
    // total.
    EXPECT_EQ(progress, (QList<int>{0, 1, 1, 2, 2, 3, 3, 4}));
    const QString text = ReadText(path);
    // With this variable set the run stores its own output as the expected text, so the comparison
    // below passes by itself. The changed golden file then has to be read by a person before it is
    // kept.
    if (qEnvironmentVariableIsSet("TABRIX_WRITE_GOLDEN")) {
        // The file object must go out of scope at the closing brace, or the text could still be in
        // its buffer when kGolden is read below.
        QFile golden(kGolden);
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(Masked(text).toUtf8());
    }
    // The golden file was masked when it was stored, so the new text alone needs masking.
    EXPECT_EQ(Masked(text), ReadText(kGolden));
    EXPECT_EQ(text.count(QStringLiteral("--Object: Table Trigger: orders")), 1);
}

TEST_F(DDLScript, WithoutAPluginViewsAreCountedButNotWritten)
{
    TDDLScriptWriter writer(db.get(), nullptr, &tables, &procedures);
    const QString path = folder + QStringLiteral("/views.sql");
    // Leaving out a view for want of a plug-in is no failure: the outcome is still complete.
    ASSERT_TRUE(writer.Write(path, writer.ListObjects(false, true, false)).complete());
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("-- Total Objects:    1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("-- Total Views:      1\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("--Object: View")));
    // Eight line ends are the whole file, which proves that nothing follows the header with its
    // totals.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 8);
}

TEST_F(DDLScript, FailuresAreNotPassedOffAsSuccess)
{
    const QString old = folder + QStringLiteral("/old.sql");
    {
        // The block closes the file, so "old script" is on disk before a writer touches the same
        // path.
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old script");
    }
    TDDLScriptWriter writer(db.get(), plugin, &tables, &procedures);

    // A disk that takes nothing more: the old file stays as it was.
    {
        // The script is far longer than 16 bytes, so writing must break off. The limit ends with
        // the block, as the later write to the same file has to succeed.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.Active());
        const TScriptOutcome outcome = writer.Write(old, All(writer));
        EXPECT_FALSE(outcome.written);
        EXPECT_FALSE(outcome.writeError.isEmpty());
    }
    EXPECT_EQ(ReadText(old), QStringLiteral("old script"));
    // A folder that cannot be made.
    const TScriptOutcome nowhere = writer.Write(old + QStringLiteral("/sub/x.sql"), All(writer));
    // The path leads through old.sql, which is a plain file, so no folder can be created below it.
    EXPECT_FALSE(nowhere.written);
    EXPECT_FALSE(nowhere.writeError.isEmpty());

    // A view query that fails: the script stops there and says so.
    const QString pluginFolder = testenv::NewFolder(QStringLiteral("plugin"));
    QString xml = plugintest::MinimalPlugin(QStringLiteral("Broken"), QStringLiteral("Broken"));
    // The view query of a working plug-in is exchanged for one on a table that doesn't exist. If
    // the searched text were not found, the replacement would do nothing, and the check for
    // "no_such_table" further down would fail.
    xml.replace(QStringLiteral("<viewDDL supported=\"yes\">") + plugintest::Query(QStringLiteral("select 1")),
                QStringLiteral("<viewDDL supported=\"yes\">")
                    + plugintest::Query(QStringLiteral("select sql from no_such_table")));
    TDBPlugin broken(plugintest::WriteFile(pluginFolder, QStringLiteral("qsx_broken.xml"), xml));
    TDDLScriptWriter failing(db.get(), &broken, &tables, &procedures);
    // The list is customers, Grüße, orders, v_orders. The view comes last, so the tables are
    // already in the script when its query fails.
    const TScriptOutcome outcome = failing.Write(old, failing.ListObjects(true, true, false));
    // A failure while collecting the script still leaves a file, unlike a failure of the disk. It
    // replaces the old one with the part made so far, so written alone does not mean success;
    // complete() has to be asked.
    EXPECT_TRUE(outcome.written);
    EXPECT_FALSE(outcome.complete());
    EXPECT_EQ(outcome.failedObject, QStringLiteral("v_orders"));
    EXPECT_TRUE(outcome.failureReason.contains(QStringLiteral("no_such_table"))) << outcome.failureReason.toStdString();
    EXPECT_TRUE(ReadText(old).contains(QStringLiteral("--Object: Table: orders")));
}

TEST(DDLScriptPostgres, ProcedureBlocksShowTheBareName)
{
    TABRIX_REQUIRE_POSTGRES();
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // The 7 in the body is a mark to look for in the script, to show that the text of the function
    // arrives there and not just its heading.
    ASSERT_EQ(pg.Exec(QStringLiteral("create function f_total() returns integer language sql as $$ select 7 $$")),
              QString());
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")), QString(), pg.Dsn(),
                 true, false);
    ASSERT_TRUE(db.connected);
    TDBPluginCollection plugins(kPlugins);
    TDBPlugin *plugin = plugins.FindByDBMSName(db.GetDBMSName());
    ASSERT_TRUE(plugin);
    // The tables stay empty: the writer needs the pointer, but this test lists procedures alone.
    TDBTableCollection tables;
    TDBProcCollection procedures;
    ASSERT_TRUE(db.getListOfProcs(&procedures, QStringLiteral("public")));
    GlobalQueryTerminator = QStringLiteral("GO");
    TDDLScriptWriter writer(&db, plugin, &tables, &procedures);
    const QList<TScriptItem> items = writer.ListObjects(false, false, true);
    ASSERT_EQ(items.size(), 1);
    // The caption in the list carries the schema, while the heading in the script must do without
    // it.
    EXPECT_EQ(items.first().caption, QStringLiteral("public.f_total"));
    const QString path = testenv::NewFolder(QStringLiteral("pgddl")) + QStringLiteral("/p.sql");
    ASSERT_TRUE(writer.Write(path, items).complete());
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("--Object: Procedure: f_total - Script Date: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("select 7"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-- Total Procedures: 1\r\n")));
}

// On MariaDB with its plug-in: each table, view and routine of the database
// is listed and scripted once (none of another database), with its exact
// types, keys and triggers, and the script builds the same objects in a fresh
// database.
TEST(DDLScriptMariaDb, EveryObjectOnceAndTheScriptRebuildsTheDatabase)
{
    TABRIX_REQUIRE_MARIADB();
    StartupValuesGuard values;
    BoxRecorder boxes;
    // The source holds the objects to script, the target first serves as a foreign database and
    // later receives the script.
    FreshMariaDb source;
    ASSERT_TRUE(source.Ok()) << source.Error().toStdString();
    FreshMariaDb target;
    ASSERT_TRUE(target.Ok()) << target.Error().toStdString();
    // A table of the same name in the other database must stay out of the list.
    ASSERT_EQ(target.Exec(QStringLiteral("create table orders (other int)")), QString());
    // The columns use what a shortened type name would lose: enum values, unsigned, fractions of
    // seconds, precision and scale. The foreign key has different rules for delete and update, so
    // mixing them up would show. The routines and the trigger are single statements.
    for (const char *sql : {
             "create table customers (id int auto_increment primary key, name varchar(40) not null, "
             "tier enum('bronze','silver','gold') default 'bronze', since timestamp(3) null, ratio double)",
             "create table orders (id bigint unsigned auto_increment primary key, customer_id int, "
             "placed datetime(6), total decimal(10,2), constraint fk_orders_customer foreign key (customer_id) "
             "references customers (id) on delete cascade on update set null)",
             "create index ix_placed on orders (placed)",
             "create view v_orders as select id, total from orders",
             "create function f_twice(n int) returns int deterministic return n * 2",
             "create procedure p_clear() delete from orders where total is null",
             "create trigger trg_orders before insert on orders for each row set new.total = coalesce(new.total, 0)",
         })
        ASSERT_EQ(source.Exec(QString::fromUtf8(sql)), QString()) << sql;
    TDirectDB db(nullptr, QString(), QString(), source.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TDBPluginCollection plugins(kPlugins);
    TDBPlugin *plugin = plugins.FindByDBMSName(db.GetDBMSName());
    ASSERT_TRUE(plugin) << db.GetDBMSName().toStdString();
    TDBTableCollection tables;
    // No database is named in the call, so a list that reached beyond the connected one would
    // bring a second "orders" from the target.
    ASSERT_TRUE(db.getListOfTables3(4, QString(), &tables, QString(), QString()));
    TDBProcCollection procedures;
    ASSERT_TRUE(db.getListOfProcs(&procedures, QString()));
    GlobalQueryTerminator = QStringLiteral("GO");
    TDDLScriptWriter writer(&db, plugin, &tables, &procedures);
    writer.scriptIndexes = true;
    writer.scriptTriggers = true;
    const QList<TScriptItem> items = writer.ListObjects(true, true, true);
    QStringList captions;
    for (const TScriptItem &item : items)
        captions << item.caption;
    // Tables, routines and the view are sorted into one list by name, not grouped by kind.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("customers"), QStringLiteral("f_twice"), QStringLiteral("orders"),
                                     QStringLiteral("p_clear"), QStringLiteral("v_orders")}));
    const QString path = testenv::NewFolder(QStringLiteral("myddl")) + QStringLiteral("/all.sql");
    const TScriptOutcome outcome = writer.Write(path, items);
    ASSERT_TRUE(outcome.complete()) << outcome.failedObject.toStdString() << outcome.failureReason.toStdString();
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("-- Total Tables:     2\r\n"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("CREATE TABLE `orders`")), 1) << text.toStdString();
    // This heading has a blank after the dashes, unlike the SQLite one. MariaDB takes two dashes
    // as a comment only when a blank or control character follows, and the script is run below.
    EXPECT_EQ(text.count(QStringLiteral("-- Object: Table Trigger: ")), 1) << text.toStdString();

    // The script, statement by statement at its "GO" lines, into the fresh database.
    ASSERT_EQ(target.Exec(QStringLiteral("drop table orders")), QString());
    // Lines gather here until a "GO" line, which is a mark between statements and no SQL, so it is
    // not sent to the server. Text after the last "GO" would not be run.
    QString current;
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        if (line.trimmed() != QLatin1String("GO")) {
            current += line + QLatin1Char('\n');
            continue;
        }
        // Two "GO" lines with nothing but blanks between them would give an empty statement, which
        // the server rejects.
        if (!current.trimmed().isEmpty()) {
            ASSERT_EQ(target.Exec(current).toStdString(), "") << current.toStdString();
        }
        current.clear();
    }
    // Puts the name of the given database in place of "$db" and runs the query over the
    // administrator's connection. The same query thus gives texts for source and target that can
    // be compared directly.
    const auto catalog = [](const FreshMariaDb &my, const QString &sql) {
        return odbctest::QueryScalar(FreshMariaDb::AdminConnectionString(),
                                     QString(sql).replace(QStringLiteral("$db"), my.Database()));
    };
    // Each query folds many catalog rows into one string. concat_ws leaves out null values, so a
    // missing default is written as "-" to keep its place visible. The sort orders inside
    // group_concat matter, since the two databases may return their rows differently.
    for (const QString &sql :
         {QStringLiteral("select group_concat(concat_ws('|', table_name, column_name, column_type, is_nullable, "
                         "coalesce(column_default, '-'), extra) order by table_name, ordinal_position separator ';') "
                         "from information_schema.columns where table_schema = '$db'"),
          QStringLiteral("select group_concat(concat_ws('|', constraint_name, referenced_table_name, update_rule, "
                         "delete_rule)) from information_schema.referential_constraints where constraint_schema = '$db'"),
          QStringLiteral("select group_concat(distinct index_name order by index_name) from information_schema.statistics "
                         "where table_schema = '$db'"),
          QStringLiteral("select group_concat(routine_name order by routine_name) from information_schema.routines "
                         "where routine_schema = '$db'"),
          QStringLiteral("select group_concat(trigger_name) from information_schema.triggers where trigger_schema = '$db'")})
        EXPECT_EQ(catalog(target, sql), catalog(source, sql)) << sql.toStdString();
    // The row gives a name and nothing else, so it goes in only if the automatic id and the
    // defaults were rebuilt.
    EXPECT_EQ(target.Exec(QStringLiteral("insert into customers (name) values ('a'); ")), QString());
    EXPECT_EQ(odbctest::QueryScalar(target.ConnectionString(), QStringLiteral("select f_twice(21)")), QStringLiteral("42"));
    // Errors must come back through return values: a message box during the whole run would be
    // counted here.
    EXPECT_EQ(boxes.Count(), 0);
}
