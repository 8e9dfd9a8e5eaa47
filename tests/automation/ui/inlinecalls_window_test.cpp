// Inline script-function calls in the query window: the values go into the
// statement as data, and a call that fails stops the run before it starts.
#include "query/ui/querywindow_support.h"

#include "automation/ui/taskscriptwindows.h"
#include "query/namedquery.h"

#include <QDir>
#include <QPlainTextEdit>

using namespace querytest;

namespace {
// Adds two tables and a scratch folder to the query window fixture. The tests read people, write
// what a call produced into hits, and then check hits through the connection string instead of the
// window.
class InlineCallsWindow : public QueryWindowTest
{
protected:
    void SetUp() override
    {
        InstallTaskScriptWindows();
        // Named queries are kept in a folder outside the test database, so a fresh database does
        // not clear them. They are removed before and after each test, lest one left behind
        // satisfy a lookup that should fail.
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
        QueryWindowTest::SetUp();
        db.Exec(QStringLiteral("create table people(id integer, name varchar(40))"));
        // SQL doubles the quotes, so row 3 really holds x') or ('1'='1 as its name.
        db.Exec(QStringLiteral("insert into people values (1, 'O''Brien'), (2, 'Smith'), "
                               "(3, 'x'') or (''1''=''1'), (4, 'Jones')"));
        db.Exec(QStringLiteral("create table hits(id integer, note varchar(200))"));
        m_folder = testenv::NewFolder(QStringLiteral("inline"));
    }
    void TearDown() override
    {
        QueryWindowTest::TearDown();
        QDir(TNamedQueryManager::GetFolder()).removeRecursively();
    }
    QString Output() const
    {
        // Joins both panes, so a check need not know in which of them a message appears.
        return window->activeTextResult->toPlainText() + window->activeMessages->toPlainText();
    }
    QString m_folder;
};
} // namespace

TEST_F(InlineCallsWindow, NamedQueryValuesAreLiterals)
{
    // The named query yields O'Brien and the text that tries to widen the condition.
    ASSERT_TRUE(TNamedQueryManager::Save(
        QStringLiteral("names"), QStringLiteral("select name from people where id in (1, 3) order by id"),
        window->GetConnection()));
    ASSERT_TRUE(Run(QStringLiteral(
        "insert into hits (id) select id from people where name in (qzsFunc_RunNQ(\"names\"))")));
    // Pasted in unquoted form, the name of row 3 would close the list and add a condition that is
    // true for every row, giving all four ids. As literals the two names match just their own
    // rows, 1 and 3.
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select group_concat(id) from hits")),
              QStringLiteral("1,3"))
        << Output().toStdString();

    // A named query that does not exist: the error shows and nothing runs.
    ASSERT_TRUE(Run(QStringLiteral("insert into hits (id) values (99) -- qzsFunc_RunNQ(\"nosuch\")")));
    EXPECT_TRUE(Output().contains(QStringLiteral("Error: qzsFunc_RunNQ unable to open named query."))) << Output().toStdString();
    // The call stood behind "--", yet it was still evaluated and its failure held back the insert.
    // An SQL comment does not switch a call off.
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select count(*) from hits where id = 99")),
              QStringLiteral("0"));
}

TEST_F(InlineCallsWindow, TextFromFileGoesIntoTheStatement)
{
    const QString file = m_folder + QStringLiteral("/text.txt");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        // The literal is split before "e" because a hex escape takes in every hex digit that
        // follows. The mixed line ends are deliberate: CRLF after the first line, LF after the
        // others.
        f.write("Gr\xc3\xbc\xc3\x9f" "e \"q\"\tend\r\nsecond\nthird\n");
    }
    // A line is returned without its line end. "-1" gives the whole file with the inner line ends
    // as they are, but without the last one. Zero, a word and a number past the third line all
    // give empty text, not an error.
    const struct {
        const char *line;
        QString stored;
    } cases[] = {
        {"1", QStringLiteral("Grüße \"q\"\tend")},
        {"2", QStringLiteral("second")},
        {"-1", QStringLiteral("Grüße \"q\"\tend\r\nsecond\nthird")},
        {"0", QString()},
        {"x", QString()},
        {"7", QString()},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ++id;
        // The second arg() fills both remaining places in one pass, so a percent sign in the path
        // is not taken for a placeholder.
        ASSERT_TRUE(Run(QStringLiteral("insert into hits values (%1, 'qzsFunc_ReadTextFromFile(\"%2\", \"%3\")')")
                            .arg(id)
                            .arg(file, QString::fromUtf8(c.line))));
        EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(),
                                        QStringLiteral("select note from hits where id = %1").arg(id)),
                  c.stored)
            << Output().toStdString();
    }
    // A file holding a call: the call is stored as text, not run.
    const QString outer = m_folder + QStringLiteral("/outer.txt");
    {
        QFile f(outer);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("qzsFunc_ReadTextFromFile(\"%1\", \"1\")").arg(file).toUtf8());
    }
    ASSERT_TRUE(Run(QStringLiteral("insert into hits values (50, 'qzsFunc_ReadTextFromFile(\"%1\", \"1\")')").arg(outer)));
    EXPECT_TRUE(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select note from hits where id = 50"))
                    .startsWith(QStringLiteral("qzsFunc_ReadTextFromFile(")));
}
