// Browsing a table: the select list chosen once (long columns left out and
// named once), the row-limit clause, the filter seam, the close mark, the
// error display, and names that are meant to break SQL.
#include "browsersupport.h"
#include "browser/tablebrowser.h"

using browsertest::CatalogConnection;
using browsertest::ParameterPlugin;
using browsertest::TextGrid;

namespace {

// A filter with a fixed answer. It returns its text unchanged for whatever table it is asked about
// and notes the names in asked, so a test can check both what the browser does with the text and
// how it names the table.
class WhereText : public TBrowseFilterSource
{
public:
    explicit WhereText(QString text) : m_text(std::move(text)) {}
    QString GetWhereClause(const QString &tableName) override
    {
        asked << tableName;
        return m_text;
    }
    QStringList asked;

private:
    QString m_text;
};

// Gives each test a table of five rows with a key, a short text and a long binary column, on
// either driver. The plugin with the limit clause is only used by tests that hand it to their
// browser; with a null plugin the query ends without a limit.
class TableBrowserTest : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // Returning from the base SetUp does not stop this one, so a skipped or failed start is
        // caught here before any SQL runs.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The SQLite driver reports "blob" as short binary; "longvarbinary" is its long type.
        const QString create = QStringLiteral("create table pics (id integer primary key, title varchar(20), data %1)")
                                   .arg(IsPostgres() ? QStringLiteral("bytea") : QStringLiteral("longvarbinary"));
        ASSERT_EQ(Exec(create), QString());
        // arg(i) fills both places marked %1, so the first row is 1, 'p1' and the two-byte blob.
        for (int i = 1; i <= 5; ++i)
            ASSERT_EQ(Exec(QStringLiteral("insert into pics values (%1, 'p%1', %2)").arg(i).arg(BlobLiteral(QStringLiteral("0102")))), QString());
        ASSERT_TRUE(m_conn.Open(User(), Dsn(), Owner()));
        // The placeholder stands in the clause twice on purpose: only the first one is to be
        // replaced, and the expected query below still has the second in its comment.
        m_plugin.parameters.insert(QStringLiteral("BrowseLimitQuery"), QStringLiteral("LIMIT $$$ /* $$$ */"));
    }
    QString Owner() const { return IsPostgres() ? QStringLiteral("public") : QString(); }
    TDBTable *Table(const QString &name) { return m_conn.tables->Find(Owner(), name); }

    TestSettingsFile m_settings;
    CatalogConnection m_conn;
    ParameterPlugin m_plugin;
};

}  // namespace

TEST_P(TableBrowserTest, LongColumnsAreLeftOutOnceAndTheLimitClauseEndsTheQuery)
{
    // Starts before the browser exists, so the messages of the first browse are captured.
    DebugLogCapture log;
    TDBTable *pics = Table(QStringLiteral("pics"));
    ASSERT_NE(pics, nullptr);
    TTableBrowser browser(m_conn.db.get(), &m_plugin);
    TBrowseSettings settings;
    // This count takes the place of "$$$", giving LIMIT 3, so three of the five rows come back.
    settings.browseCount = 3;
    TextGrid grid;
    TBrowseOutcome first = browser.Browse(pics, nullptr, settings, &grid);
    ASSERT_TRUE(first.ran) << grid.Cell(1, 2).toStdString();
    const QString from = IsPostgres() ? QStringLiteral(" from \"public\".\"pics\"") : QStringLiteral(" from \"pics\"");
    EXPECT_EQ(first.query, QStringLiteral("select \"id\", \"title\"") + from + QStringLiteral(" LIMIT 3 /* $$$ */"));
    EXPECT_EQ(first.leftOut, QStringLiteral("data"));
    EXPECT_EQ(first.rows, 3);
    // Row 0 holds the captions, so three data rows make four.
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(first.NodeImage(), 49);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("SQL query for data browsing: ") + first.query));
    // A null filter is allowed; the browse runs unfiltered and says so in the log.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("The filter form is not initialized. No filtering will occur.")));
    EXPECT_TRUE(TTableBrowser::HintText(first.leftOut).contains(QStringLiteral("skipped:\r\ndata\r\n\r\nIf you wish")));

    // The list is kept: the next browse names no left-out column.
    TBrowseOutcome second = browser.Browse(pics, nullptr, settings, &grid);
    EXPECT_TRUE(second.ran);
    EXPECT_EQ(second.leftOut, QString());
    EXPECT_EQ(second.query, first.query);

    // Fetching long columns selects "*" for a table not browsed yet; a
    // clause without "$$$" is not used.
    m_plugin.parameters.insert(QStringLiteral("BrowseLimitQuery"), QStringLiteral("LIMIT 10"));
    // clear() makes the string null, which marks the table as not browsed yet. With the kept list
    // in place, the setting below would not lead to "*".
    pics->browseColumns.clear();
    settings.fetchBlobsWhileBrowsing = true;
    TBrowseOutcome all = browser.Browse(pics, nullptr, settings, &grid);
    EXPECT_EQ(all.query, QStringLiteral("select *") + from);
    EXPECT_EQ(all.leftOut, QString());
    // Grid column 0 lies before the data, so id, title and data make four columns.
    EXPECT_EQ(grid.ColumnCount(), 4);
}

// Long columns are left out, but never a key column, and never the text of
// a driver that sizes no text (SQLite's reports every text column as long):
// the rows stay editable.
TEST_P(TableBrowserTest, KeyColumnsAndUnsizedTextAreNeverLeftOut)
{
    const QString binary = IsPostgres() ? QStringLiteral("bytea") : QStringLiteral("longvarbinary");
    ASSERT_EQ(Exec(QStringLiteral("create table ck (a int, b text, val text, opt int, pic %1, primary key (a, b))")
                       .arg(binary)),
              QString());
    ASSERT_EQ(Exec(QStringLiteral("insert into ck (a, b, val, opt) values (1, 'x', 'long text', 5)")), QString());
    // ck was created after the connection had read its catalog, so it cannot be found until the
    // catalog is read again.
    ASSERT_TRUE(m_conn.Reload(Owner()));
    TDBTable *ck = Table(QStringLiteral("ck"));
    ASSERT_NE(ck, nullptr);
    TTableBrowser browser(m_conn.db.get(), nullptr);
    TextGrid grid;
    const TBrowseOutcome outcome = browser.Browse(ck, nullptr, TBrowseSettings(), &grid);
    ASSERT_TRUE(outcome.ran) << grid.Cell(1, 2).toStdString();
    const QString from = IsPostgres() ? QStringLiteral(" from \"public\".\"ck\"") : QStringLiteral(" from \"ck\"");
    if (IsPostgres()) {
        // The key column is fetched whatever type the driver gives text; the
        // long binary column is left out.
        EXPECT_TRUE(outcome.query.startsWith(QStringLiteral("select \"a\", \"b\", "))) << outcome.query.toStdString();
        // Only the end of the list is compared here, which leaves room for other long columns,
        // such as val, to be named before pic.
        EXPECT_TRUE(outcome.leftOut.endsWith(QStringLiteral("pic"))) << outcome.leftOut.toStdString();
    } else {
        EXPECT_EQ(outcome.query, QStringLiteral("select \"a\", \"b\", \"val\", \"opt\"") + from);
        EXPECT_EQ(outcome.leftOut, QStringLiteral("pic"));
    }
    // Grid column 2 is the second field, b, and row 1 the first data row, so this shows that the
    // key's value really was fetched.
    EXPECT_EQ(grid.Cell(2, 1), QStringLiteral("x"));
}

TEST_P(TableBrowserTest, TheFilterSeamAndTheCloseMarkShapeLaterBrowses)
{
    TDBTable *pics = Table(QStringLiteral("pics"));
    ASSERT_NE(pics, nullptr);
    TTableBrowser browser(m_conn.db.get(), nullptr);
    TBrowseSettings settings;
    TextGrid grid;
    // The two leading blanks matter: the browser puts one blank of its own before the filter text
    // and does not trim it, so the query ends with three blanks and the clause.
    WhereText where(QStringLiteral("  WHERE id > 3"));
    TBrowseOutcome filtered = browser.Browse(pics, &where, settings, &grid);
    ASSERT_TRUE(filtered.ran);
    EXPECT_TRUE(filtered.filtered);
    EXPECT_EQ(filtered.NodeImage(), 13);
    EXPECT_TRUE(filtered.query.endsWith(QStringLiteral("   WHERE id > 3")));
    // Of the ids 1 to 5 only 4 and 5 pass the filter.
    EXPECT_EQ(filtered.rows, 2);
    // The filter is asked once per browse and gets the bare table name, without the owner.
    EXPECT_EQ(where.asked, QStringList{QStringLiteral("pics")});

    // A text that does not begin with WHERE is dropped, not appended. The browse still runs,
    // returns all five rows and does not count as filtered.
    WhereText notWhere(QStringLiteral("id > 3"));
    TBrowseOutcome ignored = browser.Browse(pics, &notWhere, settings, &grid);
    EXPECT_FALSE(ignored.filtered);
    EXPECT_EQ(ignored.rows, 5);

    // The close mark: strictly inside (right - 13, right - 4) x (top + 3, top + 13).
    const QRect cell(100, 0, 80, 20);
    EXPECT_TRUE(TTableBrowser::InCloseMark(cell, QPoint(170, 8)));
    EXPECT_FALSE(TTableBrowser::InCloseMark(cell, QPoint(167, 8)));
    EXPECT_FALSE(TTableBrowser::InCloseMark(cell, QPoint(176, 8)));
    EXPECT_FALSE(TTableBrowser::InCloseMark(cell, QPoint(170, 13)));

    QString error;
    // The column number refers to the grid as last filled: column 1 is id, the first after the
    // leading column. Removing it from the kept list leaves only "title", as data was left out
    // from the start.
    ASSERT_TRUE(browser.CloseColumn(pics, grid.Header(), 1, &error)) << error.toStdString();
    EXPECT_EQ(pics->browseColumns, QStringLiteral("\"title\""));
    TBrowseOutcome closed = browser.Browse(pics, nullptr, settings, &grid);
    ASSERT_TRUE(closed.ran);
    EXPECT_EQ(grid.ColumnCount(), 2);
    EXPECT_EQ(grid.Cell(1, 0), QStringLiteral("title"));
    // The shortened list lives in the table object, so it holds for every later browse until it is
    // cleared.
    EXPECT_EQ(browser.Browse(pics, nullptr, settings, &grid).query, closed.query);

    // Closing the last column keeps the empty list: later browses do not
    // work the full list out again.
    ASSERT_TRUE(browser.CloseColumn(pics, grid.Header(), 1, &error)) << error.toStdString();
    EXPECT_TRUE(pics->browseColumns.isEmpty());
    // Null means that no list has been worked out, empty means that all columns were closed. Code
    // that tests only isEmpty() would mix up the two and bring the closed columns back.
    EXPECT_FALSE(pics->browseColumns.isNull());
    QString query, leftOut;
    bool withFilter = false;
    // Only the text matters here, so the query is built without being run. The two blanks after
    // "select" show the empty list.
    ASSERT_TRUE(browser.BuildQuery(pics, nullptr, settings, &query, &withFilter, &leftOut, &error));
    EXPECT_TRUE(query.startsWith(QStringLiteral("select  from "))) << query.toStdString();
    EXPECT_EQ(leftOut, QString());
}

TEST_P(TableBrowserTest, AFailingBrowseShowsTheErrorDisplayAndRefusalsTouchNothing)
{
    TDBTable *pics = Table(QStringLiteral("pics"));
    ASSERT_NE(pics, nullptr);
    // The table goes away behind the catalog's back: the TDBTable object remains, so the browse
    // gets as far as the server and fails there.
    ASSERT_EQ(Exec(QStringLiteral("drop table pics")), QString());
    BoxRecorder boxes;
    TTableBrowser browser(m_conn.db.get(), nullptr);
    TextGrid grid;
    TBrowseOutcome failed = browser.Browse(pics, nullptr, TBrowseSettings(), &grid);
    EXPECT_FALSE(failed.ran);
    EXPECT_EQ(grid.ColumnCount(), 2);
    // Row 0 is the caption, row 1 the fixed sentence and row 2 the error text, which differs by
    // driver and is only checked for being there.
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Cell(1, 0), QStringLiteral("Error Message"));
    EXPECT_EQ(grid.Cell(1, 1), QStringLiteral("Browse data generated in an error."));
    EXPECT_FALSE(grid.Cell(1, 2).isEmpty());

    browser.Browse(nullptr, nullptr, TBrowseSettings(), &grid);
    // An assert, because last() on an empty list of boxes is not allowed.
    ASSERT_GE(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("No table is selected"));
    EXPECT_EQ(boxes.Requests().last().kind, BoxKind::Plain);

    {
        TConnectionBusyHold hold(m_conn.db.get());
        // A new grid, since the one above already shows the error display. Its zero columns prove
        // that a refused browse writes nothing, not even an error.
        TextGrid untouched;
        TBrowseOutcome busy = browser.Browse(pics, nullptr, TBrowseSettings(), &untouched);
        EXPECT_FALSE(busy.ran);
        EXPECT_EQ(untouched.ColumnCount(), 0);
        EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("The connection is busy running a query"));
    }
}

TEST_P(TableBrowserTest, HostileNamesBrowseTheirOwnRows)
{
    QList<QPair<QString, QString>> names{{Owner(), QStringLiteral("x\"; drop table t; --")},
                                         {Owner(), QStringLiteral("a.b")},
                                         {Owner(), QStringLiteral("sel ect")}};
    // Owner and name both hold a dot here, so the pair is only found if the two parts are kept and
    // quoted apart.
    if (IsPostgres()) {
        ASSERT_EQ(Exec(QStringLiteral("create schema \"sales.dept\"")), QString());
        names.append({QStringLiteral("sales.dept"), QStringLiteral("a.b")});
    }
    // The bystander: the first name would drop this table if its quote character ended the
    // identifier early.
    ASSERT_EQ(Exec(QStringLiteral("create table t (v integer)")), QString());
    // Quotes a name by the SQL rule, independently of the browser: a quote inside is doubled, and
    // an empty owner adds neither a part nor a dot.
    const auto full = [](const QPair<QString, QString> &n) {
        QString owner = n.first, name = n.second;
        owner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return (owner.isEmpty() ? QString() : QLatin1Char('"') + owner + QStringLiteral("\".")) + QLatin1Char('"') + name + QLatin1Char('"');
    };
    int i = 0;
    for (const auto &n : names) {
        ASSERT_EQ(Exec(QStringLiteral("create table ") + full(n) + QStringLiteral(" (\"c\"\"d\" varchar(20))")), QString());
        // Each table gets a text of its own, row1, row2 and so on, so reading the wrong table
        // would be noticed.
        ASSERT_EQ(Exec(QStringLiteral("insert into ") + full(n) + QStringLiteral(" values ('row%1')").arg(++i)), QString());
    }
    // Counting starts again, so the second loop must go through the names in the same order as the
    // first.
    i = 0;
    for (const auto &n : names) {
        SCOPED_TRACE(n.second.toStdString());
        // Opened anew for each name, because the catalog is read for one owner and the last name
        // may have another.
        CatalogConnection conn;
        ASSERT_TRUE(conn.Open(User(), Dsn(), n.first));
        TDBTable *table = conn.tables->Find(n.first, n.second);
        ASSERT_NE(table, nullptr);
        TTableBrowser browser(conn.db.get(), nullptr);
        TextGrid grid;
        TBrowseOutcome outcome = browser.Browse(table, nullptr, TBrowseSettings(), &grid);
        ASSERT_TRUE(outcome.ran) << outcome.query.toStdString() << grid.Cell(1, 2).toStdString();
        EXPECT_EQ(grid.Cell(1, 0), QStringLiteral("c\"d"));
        EXPECT_EQ(grid.Cell(1, 1), QStringLiteral("row%1").arg(++i));
        // This query only answers "0" if t still exists and nothing was written to it.
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableBrowserTest, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);
