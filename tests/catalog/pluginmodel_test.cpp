// The catalog model with the shipped plug-ins: the plug-in's settings and
// queries decide what a table's details hold.
#include "catalogsupport.h"
#include "catalog/dbtable.h"
#include "catalog/plugincollection.h"

#include "boxes.h"

#include <gtest/gtest.h>

namespace {
const QString kPlugins = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins");

// Gives an empty list when the holder has no index list, so callers need no null check of their
// own.
QStringList IndexNames(const TDBTableHolder *holder)
{
    QStringList names;
    if (holder->indexes) {
        for (const TDBIndex *index : *holder->indexes)
            names << index->Name;
    }
    return names;
}
} // namespace

TEST(PluginModel, SqlitePluginLoadsRelationshipsTriggersAndHidesAutoindexes)
{
    BoxRecorder boxes;
    TestSettingsFile settings;
    FreshSqliteDb fresh;
    // The unique column makes SQLite create an index of its own, while an integer primary key
    // needs none. The reference from child to parent supplies the relationship that is read from
    // both ends below.
    for (const char *sql :
         {"create table parent (a integer primary key, code text unique)",
          "create table child (id integer primary key, pa integer references parent (a))",
          "create index child_pa on child (pa)",
          "create trigger trg_child after insert on child begin update child set pa = pa where id = new.id; end"})
        ASSERT_EQ(fresh.Exec(QString::fromUtf8(sql)), QString()) << sql;
    TDBPluginCollection plugins(kPlugins);
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), fresh.ConnectionString(), true, false);
    ASSERT_TRUE(db.connected);

    for (const QString &alias : {QStringLiteral("SQLite"), QStringLiteral("Generic ODBC")}) {
        SCOPED_TRACE(alias.toStdString());
        TDBPlugin *plugin = plugins.FindByAlias(alias);
        ASSERT_NE(plugin, nullptr);
        // A new collection for each plug-in keeps details loaded in the first pass from satisfying
        // the checks of the second.
        TDBTableCollection tables;
        ASSERT_TRUE(db.getListOfTables3(4, QString(), &tables, QString(), QString()));
        TDBTable *parent = tables.FindByQualifiedName(QStringLiteral("parent"));
        TDBTable *child = tables.FindByQualifiedName(QStringLiteral("child"));
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(child, nullptr);
        // Details are not there until they are loaded with a plug-in, so this has to come before
        // the holder is read.
        ASSERT_TRUE(parent->LoadDetails(plugin, false));
        ASSERT_TRUE(child->LoadDetails(plugin, false));
        // Both plug-ins ask for the relationships.
        EXPECT_EQ(parent->GetHolder()->DependentTables, QStringLiteral("child.pa"));
        // The same link is written differently at each end: the parent names the referring table
        // and column, while the child gives its own column with the target in brackets.
        EXPECT_EQ(child->GetHolder()->ForeignKeys, QStringLiteral("pa (parent.a)"));
        if (alias == QLatin1String("SQLite")) {
            // The unique column's automatic index is hidden by the plug-in's prefix.
            for (const QString &name : IndexNames(parent->GetHolder()))
                EXPECT_FALSE(name.startsWith(QLatin1String("sqlite_autoindex"))) << name.toStdString();
            // An index the user created stays visible, which shows that the prefix hides the
            // automatic ones and not the whole list.
            EXPECT_TRUE(IndexNames(child->GetHolder()).contains(QStringLiteral("child_pa")));
            // Triggers have a load call of their own. The list pointer and its size are asserted
            // before first() is used, which is not allowed on an empty list.
            ASSERT_TRUE(child->LoadTriggers(plugin, true));
            ASSERT_NE(child->GetHolder()->triggers, nullptr);
            ASSERT_EQ(child->GetHolder()->triggers->size(), 1);
            EXPECT_EQ(child->GetHolder()->triggers->first()->Name, QStringLiteral("trg_child"));
        }
    }
    EXPECT_EQ(boxes.Count(), 0);
}
