// The shipped plug-ins against real servers: every query of the matching
// file runs and answers what the catalog holds.
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"

#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "plugintestsupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
const QString kPlugins = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins");

QStringList Collect(TDBPlugin *plugin, TDirectDB *db, const QString &sql, int column = 1, bool *ok = nullptr)
{
    QStringList rows;
    const bool ran = plugin->RunQueryForColumn(db, sql, &rows, column, false);
    if (ok)
        *ok = ran;
    return rows;
}
} // namespace

TEST(ShippedPlugins, SqliteQueries)
{
    BoxRecorder boxes;
    FreshSqliteDb fresh;
    for (const char *sql :
         {"create table \"my table\"(a int, b text, c text, primary key(a, b))",
          "create table child(id integer primary key, a int, b text, foreign key(a, b) references \"my table\"(a, b))",
          "create index child_a on child(a, b)", "create view v_child as select id, a from child where id > 0",
          "create trigger trg_child after insert on child begin update child set a = a where id = new.id; end",
          "insert into \"my table\" values (1, 'x', 'y')", "insert into \"my table\" values (2, 'x', 'y')",
          "create table \"it's\"(k text unique)"})
        ASSERT_EQ(fresh.Exec(QString::fromUtf8(sql)), QString()) << sql;
    TDBPluginCollection plugins(kPlugins);
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), fresh.ConnectionString(), true, false);
    ASSERT_TRUE(db.connected);
    TDBPlugin *plugin = plugins.FindByDBMSName(db.GetDBMSName());
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->GetAlias(), QStringLiteral("SQLite"));

    for (const QString &schema : {QString(), QStringLiteral("main")}) {
        // The view's text re-creates it.
        int viewColumn = 1;
        QString viewPost;
        const QString view = schema.isEmpty() ? plugin->GetViewText(QStringLiteral("v_child"), &db)
                                              : Collect(plugin, &db, plugin->GetViewQuery(schema, QStringLiteral("v_child"), &db,
                                                                                       &viewColumn, &viewPost)).value(0);
        EXPECT_TRUE(view.startsWith(QStringLiteral("create view v_child"), Qt::CaseInsensitive)) << view.toStdString();
        QString post;
        const QString triggers = plugin->GetTriggerQuery(schema, QStringLiteral("child"), &db, &post);
        EXPECT_EQ(Collect(plugin, &db, triggers, 1), QStringList{QStringLiteral("trg_child")});
        EXPECT_TRUE(Collect(plugin, &db, triggers, 3).value(0).startsWith(QStringLiteral("create trigger trg_child"), Qt::CaseInsensitive));
        EXPECT_EQ(Collect(plugin, &db, plugin->GetRecordCountQuery(schema, QStringLiteral("my table"), &db, &post)),
                  QStringList{QStringLiteral("2")});
        EXPECT_EQ(Collect(plugin, &db, plugin->GetRecordCountQuery(schema, QStringLiteral("it's"), &db, &post)),
                  QStringList{QStringLiteral("0")});
        int column = 0;
        EXPECT_TRUE(Collect(plugin, &db, plugin->GetCreateTableQuery(schema, QStringLiteral("my table"), &db, &column, &post))
                        .value(0)
                        .startsWith(QStringLiteral("CREATE TABLE \"my table\"")));
        EXPECT_EQ(plugin->GetCreateIndexQuery(schema, QStringLiteral("child"), QStringLiteral("child_a"), &db, true, &post),
                  QStringLiteral("CREATE INDEX child_a on child(a, b);\r\n"));
        EXPECT_EQ(Collect(plugin, &db, plugin->GetIndexDetailsQuery(schema, QStringLiteral("child"), QStringLiteral("child_a"), &db, &post)),
                  (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_EQ(Collect(plugin, &db, plugin->GetSearchQuery(&db, QStringLiteral("WT_TABLE"), QStringLiteral("my%"), schema)),
                  QStringList{QStringLiteral("my table")});
        EXPECT_EQ(Collect(plugin, &db, plugin->GetSearchQuery(&db, QStringLiteral("WT_VIEW"), QStringLiteral("%"), schema)),
                  QStringList{QStringLiteral("v_child")});
        EXPECT_EQ(Collect(plugin, &db, plugin->GetSearchQuery(&db, QStringLiteral("WT_INDEX"), QStringLiteral("child%"), schema)),
                  QStringList{QStringLiteral("child.child_a")});
        EXPECT_EQ(Collect(plugin, &db, plugin->GetSearchQuery(&db, QStringLiteral("WT_TRIGGER"), QStringLiteral("trg%"), schema)),
                  QStringList{QStringLiteral("child.trg_child")});
        bool ok = false;
        EXPECT_TRUE(Collect(plugin, &db, plugin->GetSearchQuery(&db, QStringLiteral("WT_PROCEDURE"), QStringLiteral("%"), schema), 1, &ok).isEmpty());
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(plugin->GetParameter(QStringLiteral("HideIndexStartingWith")), QStringLiteral("sqlite_autoindex"));
    EXPECT_EQ(plugin->GetParameter(QStringLiteral("FetchParentRelationship")), QStringLiteral("yes"));
    // The comment table is created by the plug-in's statement.
    ASSERT_TRUE(db.ExecDirect(plugin->GetUserCommentQuery(&db)));
    db.CloseStatement();
    EXPECT_EQ(odbctest::QueryScalar(fresh.ConnectionString(), "select count(*) from TABRIXCM"), QStringLiteral("0"));
    // EXPLAIN as a grid.
    int kind = 0;
    ASSERT_TRUE(plugin->SupportsExplain());
    const QString explain = plugin->GetExplainSelectQuery(QStringLiteral("select * from child"), &kind);
    EXPECT_EQ(kind, 1);
    bool ok = false;
    EXPECT_FALSE(Collect(plugin, &db, explain, 1, &ok).isEmpty());
    EXPECT_TRUE(ok);
    // A failing statement does not stop the next; the run reports it.
    const QStringList rows = Collect(plugin, &db, QStringLiteral("select nosuch from nowhere\nGO\nselect 5"), 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(rows, QStringList{QStringLiteral("5")});
    EXPECT_EQ(boxes.Count(), 0);
}
