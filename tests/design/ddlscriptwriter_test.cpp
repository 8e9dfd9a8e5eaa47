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

inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {
const QString kPlugins = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins");
const QString kGolden = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/design/golden/ddl_sqlite.sql");

QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
}

// The script with its dates and times replaced by "<time>".
QString Masked(QString text)
{
    static const QRegularExpression stamp(QStringLiteral("(-- Timestamp: |Script Date: )[^\\r\\n]*"));
    return text.replace(stamp, QStringLiteral("\\1<time>"));
}

class DDLScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        ASSERT_TRUE(db->getListOfTables3(4, QString(), &tables, QString(), QString()));
        plugin = plugins.FindByDBMSName(db->GetDBMSName());
        ASSERT_TRUE(plugin);
        folder = testenv::NewFolder(QStringLiteral("ddl"));
        GlobalQueryTerminator = QStringLiteral("GO");
    }

    QList<TScriptItem> All(TDDLScriptWriter &writer) { return writer.ListObjects(true, true, true); }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb lite;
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
    for (const TScriptItem &item : writer.ListObjects(true, true, false)) {
        captions << item.caption;
        kinds += QLatin1Char(item.object.kind);
        EXPECT_EQ(tables.Get(item.object.index)->GetQualifiedName(), item.caption);
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("customers"), QString::fromUtf8("Grüße"), QStringLiteral("orders"),
                                     QStringLiteral("v_orders")}));
    EXPECT_EQ(kinds, QStringLiteral("TTTV"));
    EXPECT_EQ(writer.ListObjects(false, true, false).size(), 1);
    EXPECT_TRUE(writer.ListObjects(false, false, true).isEmpty());
}

TEST_F(DDLScript, ScriptMatchesTheGoldenFile)
{
    TDDLScriptWriter writer(db.get(), plugin, &tables, &procedures);
    writer.scriptIndexes = true;
    writer.scriptTriggers = true;
    const QString path = folder + QStringLiteral("/all.sql");
    QList<int> progress;
    const TScriptOutcome outcome = writer.Write(path, All(writer), [&](int done, int, const QString &) {
        progress << done;
        return true;
    });
    ASSERT_TRUE(outcome.complete()) << outcome.failedObject.toStdString() << outcome.failureReason.toStdString()
                                    << outcome.writeError.toStdString();
    EXPECT_EQ(progress, (QList<int>{0, 1, 1, 2, 2, 3, 3, 4}));
    const QString text = ReadText(path);
    if (qEnvironmentVariableIsSet("TABRIX_WRITE_GOLDEN")) {
        QFile golden(kGolden);
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(Masked(text).toUtf8());
    }
    EXPECT_EQ(Masked(text), ReadText(kGolden));
    EXPECT_EQ(text.count(QStringLiteral("--Object: Table Trigger: orders")), 1);
}

TEST_F(DDLScript, WithoutAPluginViewsAreCountedButNotWritten)
{
    TDDLScriptWriter writer(db.get(), nullptr, &tables, &procedures);
    const QString path = folder + QStringLiteral("/views.sql");
    ASSERT_TRUE(writer.Write(path, writer.ListObjects(false, true, false)).complete());
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("-- Total Objects:    1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("-- Total Views:      1\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("--Object: View")));
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 8);
}

TEST_F(DDLScript, FailuresAreNotPassedOffAsSuccess)
{
    const QString old = folder + QStringLiteral("/old.sql");
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old script");
    }
    TDDLScriptWriter writer(db.get(), plugin, &tables, &procedures);

    // A disk that takes nothing more: the old file stays as it was.
    {
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.Active());
        const TScriptOutcome outcome = writer.Write(old, All(writer));
        EXPECT_FALSE(outcome.written);
        EXPECT_FALSE(outcome.writeError.isEmpty());
    }
    EXPECT_EQ(ReadText(old), QStringLiteral("old script"));
    // A folder that cannot be made.
    const TScriptOutcome nowhere = writer.Write(old + QStringLiteral("/sub/x.sql"), All(writer));
    EXPECT_FALSE(nowhere.written);
    EXPECT_FALSE(nowhere.writeError.isEmpty());

    // A view query that fails: the script stops there and says so.
    const QString pluginFolder = testenv::NewFolder(QStringLiteral("plugin"));
    QString xml = plugintest::MinimalPlugin(QStringLiteral("Broken"), QStringLiteral("Broken"));
    xml.replace(QStringLiteral("<viewDDL supported=\"yes\">") + plugintest::Query(QStringLiteral("select 1")),
                QStringLiteral("<viewDDL supported=\"yes\">")
                    + plugintest::Query(QStringLiteral("select sql from no_such_table")));
    TDBPlugin broken(plugintest::WriteFile(pluginFolder, QStringLiteral("qsx_broken.xml"), xml));
    TDDLScriptWriter failing(db.get(), &broken, &tables, &procedures);
    const TScriptOutcome outcome = failing.Write(old, failing.ListObjects(true, true, false));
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
    ASSERT_EQ(pg.Exec(QStringLiteral("create function f_total() returns integer language sql as $$ select 7 $$")),
              QString());
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")), QString(), pg.Dsn(),
                 true, false);
    ASSERT_TRUE(db.connected);
    TDBPluginCollection plugins(kPlugins);
    TDBPlugin *plugin = plugins.FindByDBMSName(db.GetDBMSName());
    ASSERT_TRUE(plugin);
    TDBTableCollection tables;
    TDBProcCollection procedures;
    ASSERT_TRUE(db.getListOfProcs(&procedures, QStringLiteral("public")));
    GlobalQueryTerminator = QStringLiteral("GO");
    TDDLScriptWriter writer(&db, plugin, &tables, &procedures);
    const QList<TScriptItem> items = writer.ListObjects(false, false, true);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().caption, QStringLiteral("public.f_total"));
    const QString path = testenv::NewFolder(QStringLiteral("pgddl")) + QStringLiteral("/p.sql");
    ASSERT_TRUE(writer.Write(path, items).complete());
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("--Object: Procedure: f_total - Script Date: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("select 7"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-- Total Procedures: 1\r\n")));
}
