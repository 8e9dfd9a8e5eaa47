// Row-value markers of plug-in extension queries, and the extension displays
// run on PostgreSQL through the shipped plug-in and nodes of the test's own.
#include "browsersupport.h"
#include "browser/datatokens.h"
#include "browser/extensionrunner.h"
#include "catalog/extendednode.h"
#include "catalog/plugincollection.h"

using browsertest::TextGrid;

// Each case runs one query through ReplaceDataTokens. A marker is ::DATA:: and three more
// characters, which give a column counted from 1. Inside quotes the value goes in as text with
// that kind of quote doubled, outside quotes it has to be a number, and a column past the end of
// the row gives an empty text.
TEST(DataTokens, OnePassQuotedOrNumericValues)
{
    // The capture has to stand before the loop, since the message looked for further down is
    // logged by the 'abc' case.
    DebugLogCapture log;
    TBindTarget plain;
    TBindTarget backslash;
    // With this flag a backslash in the query hides the quote after it, and a backslash in a value
    // has to be doubled as well.
    backslash.backslashEscapes = true;
    struct Case {
        const char *sql;
        QStringList row;
        bool ok;
        const char *expected;
    } cases[] = {
        {"select x from t where a = '::DATA::001'", {"O'Brien"}, true, "select x from t where a = 'O''Brien'"},
        // An inserted value that holds a marker is not scanned again.
        {"select '::DATA::001', '::DATA::002'", {"::DATA::002", "b"}, true, "select '::DATA::002', 'b'"},
        {"select ::DATA::002 + 1", {"a", " 41 "}, true, "select 41 + 1"},
        {"select ::DATA::001", {"1; drop table t"}, false, ""},
        {"select ::DATA::001", {"abc"}, false, ""},
        // Three characters that are no number count as column 1.
        {"select '::DATA::xyz'", {"first", "second"}, true, "select 'first'"},
        {"select 'it''s ::DATA::001'", {"a'b"}, true, "select 'it''s a''b'"},
        {"select \"::DATA::001\"", {"c\"d"}, true, "select \"c\"\"d\""},
        {"select '::DATA::003'", {"a"}, true, "select ''"},
        {"no markers", {}, true, "no markers"},
    };
    // The result is compared for refused queries too: it must stay empty, so that no half-replaced
    // query is left for a caller to run.
    for (const Case &c : cases) {
        QString result;
        EXPECT_EQ(ReplaceDataTokens(QString::fromUtf8(c.sql), c.row, plain, &result), c.ok) << c.sql;
        EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.sql;
    }
    EXPECT_TRUE(log.Text().contains(QStringLiteral("The value 'abc' is no number, which the query needs in place of ::DATA::001")));
    // Without the C++ escapes the query is select 'x\'::DATA::001'. The \' does not end the
    // literal here, so the marker still counts as quoted. The value a\'b then goes in as a\\''b,
    // its backslash and its quote each doubled.
    QString result;
    ASSERT_TRUE(ReplaceDataTokens(QStringLiteral("select 'x\\'::DATA::001'"), {QStringLiteral("a\\'b")}, backslash, &result));
    EXPECT_EQ(result, QStringLiteral("select 'x\\'a\\\\''b'"));
}

namespace {

class PostgresExtensions : public ::testing::Test
{
protected:
    // The schema and sequences must exist before processExtensions runs on the connection, because
    // the nodes the tests look up are built there.
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        m_pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
        // The start values tell the two sequences apart, 5 for the plain name and 9 for the one
        // named like a marker. The empty table t is there to show that no statement hidden in a
        // name has run.
        for (const char *sql : {"create schema \"a'b\"", "create sequence \"a'b\".seq start 5",
                                "create sequence \"a'b\".\"::DATA::001\" start 9", "create table t (v integer)"})
            ASSERT_EQ(m_pg->Exec(QLatin1String(sql)), QString()) << sql;
        m_plugins = std::make_unique<TDBPluginCollection>(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
        m_db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), m_pg->Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
        m_plugin = m_plugins->FindByDBMSName(m_db->GetDBMSName());
        ASSERT_NE(m_plugin, nullptr);
        m_plugin->ClearExtendedNodes();
        m_plugin->processExtensions(m_db.get(), QStringLiteral("%"), QString());
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, and then no plug-in has been found yet.
        if (m_plugin)
            m_plugin->ClearExtendedNodes();
    }
    // Gives the first node with exactly this name, or null, so callers assert on the result before
    // they use it.
    TExtendedNode *Named(const QString &name)
    {
        for (TExtendedNode *node : m_plugin->GetExtendedNodes()) {
            if (node->name == name)
                return node;
        }
        return nullptr;
    }

    TestSettingsFile m_settings;
    // Members are destroyed from the last to the first, so the connection m_db goes before the
    // database it is open on.
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<TDBPluginCollection> m_plugins;
    std::unique_ptr<TDirectDB> m_db;
    TDBPlugin *m_plugin = nullptr;
};

}  // namespace

// Rows of the Sequences node are handed on as the values for its child's query, the way a click in
// the tree would pass them. The names hold a quote and a marker, so a value that was pasted in raw
// or scanned twice would break the child query.
TEST_F(PostgresExtensions, TreeRowsFeedTheChildGridWhateverTheyHold)
{
    BoxRecorder boxes;
    TExtendedNode *sequences = Named(QStringLiteral("Sequences"));
    ASSERT_NE(sequences, nullptr);
    TExtensionRunner runner(m_db.get(), m_plugin);
    QList<QStringList> rows;
    ASSERT_TRUE(runner.TreeRows(sequences, QStringList{QStringLiteral("Sequences")}, &rows));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(0), QStringLiteral("a'b.::DATA::001"));
    EXPECT_EQ(rows[1].value(0), QStringLiteral("a'b.seq"));

    // The children are filled in by this call, so it has to come before children is read.
    m_plugin->ProcessChildExtensions(m_db.get(), sequences);
    ASSERT_EQ(sequences->children.size(), 1);
    const TExtendedNode *settings = sequences->children.first();
    // In the order of the rows checked above: the sequence named like a marker comes first and
    // starts at 9.
    const QStringList starts{QStringLiteral("9"), QStringLiteral("5")};
    for (int i = 0; i < rows.size(); ++i) {
        TextGrid grid;
        ASSERT_TRUE(runner.GridView(settings, rows[i], &grid)) << rows[i].value(0).toStdString();
        ASSERT_GE(grid.RowCount(), 2);
        // Cell takes the column first, then the row. Data begins at row 1, which is why at least
        // two rows are needed.
        EXPECT_EQ(grid.Cell(2, 1), starts[i]);
    }
    EXPECT_EQ(odbctest::QueryScalar(m_pg->ConnectionString(), QStringLiteral("select count(*) from t")), QStringLiteral("0"));
    EXPECT_EQ(boxes.Count(), 0);
}

// A grid display shows at most 50,000 rows, and says so when the result
// holds more; a result of exactly that many is shown whole without a word.
TEST_F(PostgresExtensions, AGridDisplayOfMoreRowsThanItShowsSaysSo)
{
    TExtensionRunner runner(m_db.get(), m_plugin);
    for (const int rows : {50000, 50001}) {
        SCOPED_TRACE(rows);
        BoxRecorder boxes;
        TExtendedNode node;
        node.sql = QStringLiteral("select g from generate_series(1, %1) g order by g").arg(rows);
        TextGrid grid;
        ASSERT_TRUE(runner.GridView(&node, {}, &grid));
        // Both passes give the same grid: 50,000 data rows and row 0 above them. The result of
        // 50,001 rows loses its last one, and the box is the one visible difference.
        EXPECT_EQ(grid.RowCount(), 50001);
        EXPECT_EQ(grid.Cell(1, 50000), QStringLiteral("50000"));
        ASSERT_EQ(boxes.Count(), rows > 50000 ? 1 : 0);
        if (rows > 50000) {
            EXPECT_EQ(boxes.Requests().first().text, TExtensionRunner::GridCutText());
        }
    }
}

TEST_F(PostgresExtensions, ListAndTextDisplays)
{
    BoxRecorder boxes;
    TExtensionRunner runner(m_db.get(), m_plugin);
    TExtendedNode *schemas = Named(QStringLiteral("Schemas"));
    ASSERT_NE(schemas, nullptr);
    QStringList labels, values;
    ASSERT_TRUE(runner.ListView(schemas, QStringList{QStringLiteral("Schemas")}, &labels, &values));
    EXPECT_EQ(labels, QStringList{QStringLiteral("nspname")});
    EXPECT_EQ(values, QStringList{QStringLiteral("a'b")});

    TExtendedNode empty;
    empty.sql = QStringLiteral("select 1 as one, 2 as two where false");
    // A result without rows still counts as success, but it must clear the labels left from the
    // call before.
    ASSERT_TRUE(runner.ListView(&empty, {}, &labels, &values));
    EXPECT_TRUE(labels.isEmpty());

    TExtendedNode text;
    text.displayType = 3;
    // Marker 002 takes the second value, 4, so all three rows pass n < 4. Their first column is
    // joined in order with nothing between, and the null adds nothing: 'ab' and 'cd' give abcd.
    text.sql = QStringLiteral("select x from (values ('ab', 1), ('cd', 2), (null, 3)) v(x, n) where n < ::DATA::002 order by n");
    QString shown;
    ASSERT_TRUE(runner.TextView(&text, {QStringLiteral("ignored"), QStringLiteral("4")}, &shown));
    EXPECT_EQ(shown, QStringLiteral("abcd"));
    EXPECT_EQ(boxes.Count(), 0);

    // Text is taken from the first column alone. A second column is left out with a warning, not
    // treated as a failure.
    text.sql = QStringLiteral("select 'a', 'b'");
    ASSERT_TRUE(runner.TextView(&text, {}, &shown));
    EXPECT_EQ(shown, QStringLiteral("a"));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().first().text, TExtensionRunner::SeveralColumnsWarning());

    // A bare marker with text runs nothing; a failing query and a busy
    // connection show nothing.
    text.sql = QStringLiteral("select ::DATA::001");
    EXPECT_FALSE(runner.TextView(&text, {QStringLiteral("1 union select 2")}, &shown));
    text.sql = QStringLiteral("select * from no_such_table");
    EXPECT_FALSE(runner.TextView(&text, {}, &shown));
    {
        // The hold ends with this block, so the connection is busy for this one call.
        TConnectionBusyHold hold(m_db.get());
        EXPECT_FALSE(runner.ListView(schemas, {}, &labels, &values));
    }
    DebugLogCapture log;
    // A null node is refused with a log entry and must not be dereferenced.
    EXPECT_FALSE(runner.ListView(nullptr, {}, &labels, &values));
    EXPECT_TRUE(log.Text().contains(TExtensionRunner::MissingExtensionLog()));
    // Without a node the caption is made from the type name itself, each word with one capital.
    EXPECT_EQ(TExtensionRunner::ExtendedTypeCaption(nullptr, QStringLiteral("FOREIGN TABLE")), QStringLiteral("Foreign Table"));
}
