// The catalog pop-up's choices, "Rebuild Index..." and "Additional Tasks"
// from a PostgreSQL plug-in, and procedure names from the model.
#include "browsersupport.h"
#include "app/startupsettings.h"
#include "browser/catalogtasks.h"
#include "catalog/plugincollection.h"

#include <QFile>

// The first table maps a node's place in the tree to a class number, and the calls below pass such
// a number to TreePopupState to see which commands the menu offers.
TEST(CatalogTasks, NodeClassesAndThePopupTable)
{
    struct Case {
        int level;
        const char *parent;
        const char *level2Parent;
        // Levels 0 and 1 give class 0. From level 2 on the folder decides, and a deeper node such
        // as "Fields" under a table keeps the table's class 1. An entry at level 4 below "Indices"
        // has a class of its own, 7.
        int expected;
    } cases[] = {
        {0, "", "", 0},       {1, "x", "", 0},
        {2, "Tables", "Tables", 1}, {3, "Fields", "Tables", 1},
        {2, "Views", "Views", 2},   {2, "System Tables", "System Tables", 3},
        {2, "Procedures", "Procedures", 4}, {2, "Supported Data Types", "Supported Data Types", 5},
        {2, "Sequences", "Sequences", 6},   {4, "Indices", "Tables", 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CatalogNodeClass(c.level, QLatin1String(c.parent), QLatin1String(c.level2Parent)), c.expected) << c.parent;

    const TTreePopupState view = TreePopupState(2, true, true, false);
    EXPECT_TRUE(view.generateCode);
    EXPECT_TRUE(view.dropView);
    EXPECT_FALSE(view.dropTable);
    // For class 3, system tables, none of the three commands appears although both flags are set.
    const TTreePopupState system = TreePopupState(3, true, true, false);
    EXPECT_FALSE(system.generateCode || system.dropTable || system.dropView);
    // Both middle flags are false here, so the table commands don't depend on them; they matter
    // for the index class below.
    const TTreePopupState table = TreePopupState(1, false, false, true);
    EXPECT_TRUE(table.newTable && table.dropTable && table.generateCode && table.generateTestDataEnabled);
    EXPECT_FALSE(table.dropView || table.rebuildIndex || table.runProcedure);
    // Rebuilding needs both flags, and clearing either one removes the command.
    EXPECT_TRUE(TreePopupState(7, true, true, false).rebuildIndex);
    EXPECT_FALSE(TreePopupState(7, false, true, false).rebuildIndex);
    EXPECT_FALSE(TreePopupState(7, true, false, false).rebuildIndex);
    EXPECT_TRUE(TreePopupState(4, false, false, false).runProcedure);
}

namespace {

// Sets up a fresh database with one table, an ordinary index and a function, plus a plug-in
// collection read from a folder of its own. m_plugin is a plain pointer obtained from m_plugins
// and must not be used after that collection is gone. The connection is declared after the
// database and so is closed before it is destroyed.
class PostgresTasks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        m_pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
        for (const char *sql : {"create table items (id integer primary key, name varchar(20))",
                                "create index ix_name on items (name)",
                                "create function add_one(x integer) returns integer as 'select x + 1' language sql"})
            ASSERT_EQ(m_pg->Exec(QLatin1String(sql)), QString()) << sql;
        // The shipped plug-in, with a task name that holds "&".
        const QString folder = testenv::NewFolder(QStringLiteral("taskplugins"));
        QFile in(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins/qsx_postgresql.xml"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        // In the XML the ampersand has to be written as an entity, so the name read back is
        // "Vacuum & Analyze". If the plug-in's text had no such task, nothing would be replaced
        // and the caption check would fail.
        text.replace("task name=\"Vacuum\"", "task name=\"Vacuum &amp; Analyze\"");
        QFile out(folder + QStringLiteral("/qsx_postgresql.xml"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        // The file must be complete on disk before the collection reads the folder in the next
        // statement.
        out.close();
        m_plugins = std::make_unique<TDBPluginCollection>(folder);
        // Open also lists the tables, so the items table had to be created before this call.
        ASSERT_TRUE(m_conn.Open(qEnvironmentVariable("TABRIX_PG_USER"), m_pg->Dsn(), QStringLiteral("public")));
        // The plug-in is chosen by the name the connected database reports, not by its file name.
        m_plugin = m_plugins->FindByDBMSName(m_conn.db->GetDBMSName());
        ASSERT_NE(m_plugin, nullptr);
    }

    TestSettingsFile m_settings;
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<TDBPluginCollection> m_plugins;
    browsertest::CatalogConnection m_conn;
    TDBPlugin *m_plugin = nullptr;
};

}  // namespace

TEST_F(PostgresTasks, RebuildIndexIsOfferedForOrdinaryIndexesOnly)
{
    TDBTable *items = m_conn.Table(QStringLiteral("public.items"));
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(m_plugin->SupportsCreateIndex() && m_plugin->SupportsDropIndex());
    EXPECT_TRUE(RebuildIndexEnabled(items, m_conn.db.get(), m_plugin, QStringLiteral("ix_name")));
    // PostgreSQL creates items_pkey for the primary key, so it is no ordinary index and can't be
    // rebuilt this way. An unknown name is refused as well.
    EXPECT_FALSE(RebuildIndexEnabled(items, m_conn.db.get(), m_plugin, QStringLiteral("items_pkey")));
    EXPECT_FALSE(RebuildIndexEnabled(items, m_conn.db.get(), m_plugin, QStringLiteral("no_such_index")));

    const QString saved = GlobalQueryTerminator;
    // The terminator is global. It is put back right after the script is built, before the first
    // assertion, because a failed ASSERT leaves the test at once and would keep "GO" for the tests
    // that follow.
    GlobalQueryTerminator = QStringLiteral("GO");
    const QString script = RebuildIndexScript(m_plugin, m_conn.db.get(), items, QStringLiteral("ix_name"));
    GlobalQueryTerminator = saved;
    ASSERT_TRUE(script.startsWith(QStringLiteral("-- You are about to run the following queries. You \r\n-- may change "
                                                 "the script if necessary and click the \r\n-- Execute button\r\n\r\n")));
    const qsizetype drop = script.indexOf(QStringLiteral("DROP INDEX"));
    const qsizetype go = script.indexOf(QStringLiteral("\r\nGO\r\n"));
    const qsizetype create = script.indexOf(QStringLiteral("CREATE INDEX ix_name"));
    // A text that is not found has position -1, so this chain fails for a missing part as well as
    // for a wrong order. The index must be dropped before it is created again, with the terminator
    // between the two statements.
    EXPECT_TRUE(drop > 0 && go > drop && create > go) << script.toStdString();
}

TEST_F(PostgresTasks, AdditionalTasksKeepSeparatorsAndNames)
{
    const QList<TAdditionalTaskItem> items = AdditionalTaskItems(m_plugin);
    QStringList captions, names;
    for (const TAdditionalTaskItem &item : items) {
        captions << item.caption;
        if (!item.separator)
            names << item.taskName;
    }
    // The caption doubles the ampersand because Qt menus take a single one as a shortcut mark. The
    // task name keeps one, as in the plug-in.
    EXPECT_TRUE(captions.contains(QStringLiteral("Vacuum && Analyze"))) << captions.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Vacuum & Analyze")));
    // "Reindex" asks for a separator before it.
    const qsizetype reindex = captions.indexOf(QStringLiteral("Reindex"));
    // Position 0 would leave no item before "Reindex" to look at, and -1 would mean it is missing.
    ASSERT_GT(reindex, 0);
    EXPECT_EQ(captions.at(reindex - 1), QStringLiteral("-"));
    EXPECT_TRUE(AdditionalTaskItems(nullptr).isEmpty());

    TDBProcCollection procs;
    ASSERT_TRUE(m_conn.db->getListOfProcs(&procs, QStringLiteral("public")));
    QString owner, name;
    // Owner and name are taken from the listed procedures, so a well-formed name that isn't in the
    // list, like "public.nothing", is refused.
    ASSERT_TRUE(ProcedureOwnerAndName(procs, QStringLiteral("public.add_one"), &owner, &name));
    EXPECT_EQ(owner, QStringLiteral("public"));
    EXPECT_EQ(name, QStringLiteral("add_one"));
    EXPECT_FALSE(ProcedureOwnerAndName(procs, QStringLiteral("public.nothing"), &owner, &name));
}
