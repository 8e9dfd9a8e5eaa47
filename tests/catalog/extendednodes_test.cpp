// Plug-in extended catalog nodes: building both levels from the plug-in file,
// binding their queries, and putting a chosen row's value into a
// second-level query.
#include "catalog/dbplugin.h"
#include "catalog/extendednode.h"
#include "catalog/plugincollection.h"

#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "plugintestsupport.h"

#include <gtest/gtest.h>

namespace {
// The macro has to expand to a string literal, because it is joined to the folder name at compile
// time.
const QString kPlugins = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins");

// Runs one query and returns the values of a single column, counted from one. A failing query is
// recorded against the test with its SQL, but the test goes on with whatever rows were gathered,
// so callers compare the whole list.
QStringList Collect(TDBPlugin *plugin, TDirectDB *db, const QString &sql, int column = 1)
{
    QStringList rows;
    EXPECT_TRUE(plugin->RunQueryForColumn(db, sql, &rows, column, false)) << sql.toStdString();
    return rows;
}

// Keeps the order of the nodes, so a comparison with a list of names also checks their sequence
// and their number.
QStringList Names(const QList<TExtendedNode *> &nodes)
{
    QStringList names;
    for (const TExtendedNode *node : nodes)
        names << node->name;
    return names;
}
} // namespace

TEST(ExtendedNodes, PostgresSchemasAndSequencesWithTheirSettings)
{
    TABRIX_REQUIRE_POSTGRES();
    BoxRecorder boxes;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // The apostrophe and the space in the first sequence name test the quoting further down, and
    // its start value 7 is what the settings query has to bring back at the end.
    for (const char *sql : {"create schema s1", "create schema s2", "create sequence s1.\"it's seq\" start 7",
                            "create sequence s2.other"})
        ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
    TDBPluginCollection plugins(kPlugins);
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), pg.ConnectionString(), true, false);
    ASSERT_TRUE(db.connected);
    TDBPlugin *plugin = plugins.FindByDBMSName(db.GetDBMSName());
    ASSERT_TRUE(plugin);
    // processExtensions leaves a list alone once it is built, so the list is emptied here to make
    // sure the next call does the building.
    plugin->ClearExtendedNodes();

    plugin->processExtensions(&db, QStringLiteral("%"), QString());
    const QList<TExtendedNode *> &nodes = plugin->GetExtendedNodes();
    // This has to be an ASSERT: the lines below index nodes 0 and 1 and would read past the end of
    // a shorter list.
    ASSERT_EQ(Names(nodes), (QStringList{QStringLiteral("Schemas"), QStringLiteral("Sequences")}));
    EXPECT_EQ(nodes[0]->displayType, 1);
    EXPECT_FALSE(nodes[0]->hasChildren);
    EXPECT_EQ(nodes[1]->displayType, 0);
    EXPECT_TRUE(nodes[1]->hasChildren);
    EXPECT_TRUE(nodes[1]->useInDBDiff);
    for (const TExtendedNode *node : nodes) {
        EXPECT_EQ(node->level, 1);
        EXPECT_EQ(node->queryKind, TExtendedNode::PlainQuery);
        EXPECT_EQ(node->parent, nullptr);
        EXPECT_TRUE(node->children.isEmpty());
    }
    // The schema was bound as "%", which lets every user schema through. That pg_catalog is still
    // absent shows that the pattern alone does not decide what is listed.
    const QStringList schemas = Collect(plugin, &db, nodes[0]->sql);
    EXPECT_TRUE(schemas.contains(QStringLiteral("s1")) && schemas.contains(QStringLiteral("s2"))) << schemas.join(',').toStdString();
    EXPECT_FALSE(schemas.contains(QStringLiteral("pg_catalog")));
    EXPECT_EQ(Collect(plugin, &db, nodes[1]->sql), (QStringList{QStringLiteral("s1.it's seq"), QStringLiteral("s2.other")}));

    // Bound once: another schema changes nothing until the list is cleared.
    const QString bound = nodes[0]->sql;
    plugin->processExtensions(&db, QStringLiteral("s1"), QString());
    ASSERT_EQ(plugin->GetExtendedNodes().size(), 2);
    EXPECT_EQ(plugin->GetExtendedNodes()[0]->sql, bound);
    plugin->ClearExtendedNodes();
    EXPECT_TRUE(plugin->GetExtendedNodes().isEmpty());
    // The same call that had no effect before the clearing now binds "s1", and both queries narrow
    // to it: one schema and one sequence remain.
    plugin->processExtensions(&db, QStringLiteral("s1"), QString());
    ASSERT_EQ(plugin->GetExtendedNodes().size(), 2);
    EXPECT_EQ(Collect(plugin, &db, plugin->GetExtendedNodes()[0]->sql), QStringList{QStringLiteral("s1")});
    EXPECT_EQ(Collect(plugin, &db, plugin->GetExtendedNodes()[1]->sql), QStringList{QStringLiteral("s1.it's seq")});

    // The second level: one node whose query waits for the chosen row's value.
    TExtendedNode *sequences = plugin->GetExtendedNodes()[1];
    plugin->ProcessChildExtensions(&db, sequences);
    plugin->ProcessChildExtensions(&db, sequences); // built once
    plugin->ProcessChildExtensions(&db, nullptr);   // logged, nothing else
    // Two calls with the same node still leave one child, so opening a node again must not append
    // a duplicate.
    ASSERT_EQ(sequences->children.size(), 1);
    const TExtendedNode *settings = sequences->children[0];
    EXPECT_EQ(settings->name, QStringLiteral("Sequence Settings"));
    EXPECT_EQ(settings->parent, sequences);
    EXPECT_EQ(settings->level, 2);
    EXPECT_EQ(settings->displayType, 2);
    EXPECT_EQ(settings->element, nullptr);
    // The parent value is not known when the child is built, so binding leaves a marker made of
    // "::DATA::" and the parameter's three-digit tag. The quotes around it are already in place,
    // which is why the value must be escaped when it is filled in.
    EXPECT_TRUE(settings->sql.contains(QStringLiteral("'::DATA::001'"))) << settings->sql.toStdString();
    // The tag passed here must match the digits in the marker. The bind target comes from the open
    // connection and governs the escaping: s1.it's seq becomes 's1.it''s seq'.
    const QString filled = TDBPlugin::FillDataMarker(settings->sql, QStringLiteral("001"), QStringLiteral("s1.it's seq"),
                                                     TBindTarget::Of(&db));
    EXPECT_TRUE(filled.contains(QStringLiteral("'s1.it''s seq'"))) << filled.toStdString();
    // Running the filled query proves more than comparing its text: the server has to resolve the
    // escaped name to the sequence created with start 7.
    EXPECT_EQ(Collect(plugin, &db, filled, 2), QStringList{QStringLiteral("7")});
    EXPECT_EQ(boxes.Count(), 0);
    plugin->ClearExtendedNodes();
}

TEST(ExtendedNodes, SqliteAttachedDatabases)
{
    BoxRecorder boxes;
    FreshSqliteDb lite;
    TDBPluginCollection plugins(kPlugins);
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TDBPlugin *plugin = plugins.FindByDBMSName(db.GetDBMSName());
    ASSERT_TRUE(plugin);
    plugin->processExtensions(&db, QStringLiteral("%"), QString());
    ASSERT_EQ(Names(plugin->GetExtendedNodes()), QStringList{QStringLiteral("Attached Databases")});
    EXPECT_EQ(plugin->GetExtendedNodes()[0]->displayType, 2);
    // SQLite calls the database file opened first "main". Nothing was attached, so it is the only
    // row, and its name stands in the second column.
    EXPECT_EQ(Collect(plugin, &db, plugin->GetExtendedNodes()[0]->sql, 2), QStringList{QStringLiteral("main")});
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(ExtendedNodes, NodeCasesFromAPluginFile)
{
    using namespace plugintest;
    // The two queries differ only in what they bind: the schema is known when the first level is
    // built, whereas the parent value has to wait for a chosen row.
    const QString q = Query(QStringLiteral("select ?"), {QStringLiteral("Tabrix_SCHEMA")});
    const QString nested = Query(QStringLiteral("select ?"), {QStringLiteral("Tabrix_PARENTVALUE")});
    // Grid holds a query of its own and two nested extensions, Proc is a procedure call, and Odd
    // has a level and a display type that are not recognised. The first query goes in at both %1
    // places, the waiting one at %2.
    const QString extra = QStringLiteral(
        "<extendedNodes>"
        "<extension name=\"Grid\" level=\"2\" displayType=\"Tabrix_GridView\" hasChildren=\"yes\" useInDBDiff=\"no\">%1"
        "<extension name=\"First\" level=\"2\" displayType=\"Tabrix_TextView\" hasChildren=\"no\" useInDBDiff=\"no\">"
        "<query><sqlString queryType=\"storedProc\"><![CDATA[select ?]]></sqlString><paramList>"
        "<param position=\"1\" datatype=\"varchar\" value=\"Tabrix_PARENTVALUE\" tag=\"12\"/></paramList></query></extension>"
        "<extension name=\"Second\" level=\"2\" displayType=\"Tabrix_TextView\" hasChildren=\"no\" useInDBDiff=\"no\">%2</extension>"
        "</extension>"
        "<extension name=\"Proc\" level=\"1\" displayType=\"Tabrix_TextView\" hasChildren=\"no\" useInDBDiff=\"no\">"
        "<query><sqlString queryType=\"storedProc\"><![CDATA[{call p(?)}]]></sqlString><paramList>"
        "<param position=\"1\" datatype=\"varchar\" value=\"Tabrix_SCHEMA\" tag=\"1\"/></paramList></query></extension>"
        "<extension name=\"Odd\" level=\"x\" displayType=\"Tabrix_PieView\" hasChildren=\"no\" useInDBDiff=\"no\">%1</extension>"
        "</extendedNodes>")
                              .arg(q, nested);
    const QString folder = testenv::NewFolder(QStringLiteral("ext"));
    BoxRecorder boxes;
    FreshSqliteDb lite;
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TDBPlugin plugin(WriteFile(folder, QStringLiteral("qsx_ext.xml"), MinimalPlugin(QStringLiteral("Ext"), QStringLiteral("Ext"), extra)));
    plugin.processExtensions(&db, QStringLiteral("main"), QString());
    const QList<TExtendedNode *> &nodes = plugin.GetExtendedNodes();
    // The table below is matched to the nodes by position, so the names and their order are
    // settled first.
    ASSERT_EQ(Names(nodes), (QStringList{QStringLiteral("Grid"), QStringLiteral("Proc"), QStringLiteral("Odd")}));
    const struct {
        int level, display, kind;
        const char *sql;
    } expected[] = {
        {2, 2, TExtendedNode::PlainQuery, "select 'main'"},     // level carried, still first level
        {1, 3, TExtendedNode::StoredProcCall, "{call p('main')}"},
        {0, 4, TExtendedNode::PlainQuery, "select 'main'"},     // unknown names
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(nodes[i]->name.toStdString());
        EXPECT_EQ(nodes[i]->level, expected[i].level);
        EXPECT_EQ(nodes[i]->displayType, expected[i].display);
        EXPECT_EQ(nodes[i]->queryKind, expected[i].kind);
        EXPECT_EQ(nodes[i]->sql, QLatin1String(expected[i].sql));
    }
    // Only the first nested extension becomes the second level, a plain query.
    plugin.ProcessChildExtensions(&db, nodes[0]);
    ASSERT_EQ(Names(nodes[0]->children), QStringList{QStringLiteral("First")});
    EXPECT_EQ(nodes[0]->children[0]->queryKind, TExtendedNode::PlainQuery);
    // Tag 12 is padded to 012, and the varchar type supplies the quotes around the marker.
    EXPECT_EQ(nodes[0]->children[0]->sql, QStringLiteral("select '::DATA::012'"));
    // Without a nested extension nothing is added.
    plugin.ProcessChildExtensions(&db, nodes[1]);
    EXPECT_TRUE(nodes[1]->children.isEmpty());

    // Filling a marker: quoted literals get the value escaped, bare places only numbers.
    const TBindTarget target;
    // A bare marker has no quotes to contain the value, so 42 goes in but "1; drop table t" is
    // refused, and the refusal shows as an empty string. SQL without the marker comes back
    // unchanged.
    const struct {
        const char *sql, *value, *result;
    } fills[] = {
        {"select '::DATA::012'", "it's", "select 'it''s'"},
        {"select \"::DATA::012\"", "a\"b", "select \"a\"\"b\""},
        {"select ::DATA::012", "42", "select 42"},
        {"select ::DATA::012", "1; drop table t", ""},
        {"select 1", "x", "select 1"},
    };
    for (const auto &f : fills)
        EXPECT_EQ(TDBPlugin::FillDataMarker(QLatin1String(f.sql), QStringLiteral("012"), QLatin1String(f.value), target),
                  QLatin1String(f.result))
            << f.sql;
    // With backslash escapes on, a\'b becomes a\\''b. Were only the quote doubled, the backslash
    // would escape the first quote and the second would end the literal early.
    TBindTarget mysql;
    mysql.backslashEscapes = true;
    EXPECT_EQ(TDBPlugin::FillDataMarker(QStringLiteral("select '::DATA::001'"), QStringLiteral("001"),
                                        QStringLiteral("a\\'b"), mysql),
              QStringLiteral("select 'a\\\\''b'"));

    // No extendedNodes element: no nodes.
    TDBPlugin bare(WriteFile(folder, QStringLiteral("qsx_bare.xml"), MinimalPlugin(QStringLiteral("Bare"), QStringLiteral("Bare"))));
    bare.processExtensions(&db, QStringLiteral("%"), QString());
    EXPECT_TRUE(bare.GetExtendedNodes().isEmpty());
    // Unknown levels and display types, the refused value and the missing element are all handled
    // without asking the user anything.
    EXPECT_EQ(boxes.Count(), 0);
}
