/*
 * Checks how a script is cut into statements at a terminator such as GO, once from text in memory
 * and once from a file read piece by piece. Memory cases go through splitAll, which splits first
 * and then fetches the statements by index; file cases go through readAll, which reads until the
 * end marker comes back. The two ways differ: memory mode keeps line ends as they are and ignores
 * terminators in comments, while file mode gives every line a CR LF end and does split inside
 * comments. The last tests cover the layer that drops statements without any SQL in them and trims
 * the rest.
 */
#include "query/runstatements.h"
#include "query/scriptbreaker.h"

#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// One memory case: the arguments of Split and the exact pieces expected, line breaks included.
// Only the terminator itself is cut out, so the pieces joined with the terminators give the script
// back.
struct SplitCase {
    const char *name;
    QString script;
    QString terminator;
    bool ownLine;
    bool caseSensitive;
    QStringList statements;
};

QStringList splitAll(const SplitCase &c)
{
    TScriptBreaker breaker;
    const int n = breaker.Split(c.script, c.terminator, c.ownLine, c.caseSensitive);
    QStringList out;
    // GetStatement is handed the script again, so it must be the same text that was split; the
    // breaker's positions would point at the wrong characters of another one.
    for (int i = 0; i < n; ++i)
        out << breaker.GetStatement(c.script, i);
    EXPECT_EQ(breaker.GetStatement(c.script, n), QString()) << c.name << ": index equal to the count";
    return out;
}

QString go() { return QStringLiteral("GO"); }

} // namespace

TEST(ScriptBreakerMemory, TableOfScripts)
{
    // A script with n terminators that count gives n + 1 statements, blank ones included:
    // "GO\nGO\n" gives "", "\n" and "\n". The line break before GO stays with the statement it
    // ends, and the one after GO begins the next.
    const QList<SplitCase> cases = {
        {"own line: text after the terminator starts behind it", "select 1\nGO\nselect 2", go(), true, false,
         {"select 1\n", "\nselect 2"}},
        {"own line: no split inside category", "select * from category\ngo\n", go(), true, false,
         {"select * from category\n", "\n"}},
        {"own line off: still no split inside category (whole word)", "select * from category\ngo\n", go(), false,
         false, {"select * from category\n", "\n"}},
        {"own line off: no split inside GOTO or @go", "select 1 GOTO x, @go\nGO", go(), false, false,
         {"select 1 GOTO x, @go\n", ""}},
        {"nothing after the terminator: an empty last statement", "select 1\nGO", go(), true, false,
         {"select 1\n", ""}},
        {"only terminators: all blank", "GO\nGO\n", go(), true, false, {"", "\n", "\n"}},
        {"case-sensitive: go is no GO", "select 1\ngo\nselect 2", go(), true, true, {"select 1\ngo\nselect 2"}},
        {"case-sensitive: GO splits", "select 1\nGO\nselect 2", go(), true, true, {"select 1\n", "\nselect 2"}},
        {"case-insensitive: Go splits", "select 1\nGo\nselect 2", go(), true, false, {"select 1\n", "\nselect 2"}},
        {"block comment never ends a statement", "select 1\n/*\nGO\n*/\nselect 2", go(), true, false,
         {"select 1\n/*\nGO\n*/\nselect 2"}},
        {"line comment never ends a statement", "select 1 -- GO\nselect 2", go(), false, false,
         {"select 1 -- GO\nselect 2"}},
        {"a /* inside a line comment opens no block", "-- a /* b\nselect 1\nGO\nselect 2", go(), true, false,
         {"-- a /* b\nselect 1\n", "\nselect 2"}},
        {"own line on: terminator inside a line does not count", "select 1 GO select 2", go(), true, false,
         {"select 1 GO select 2"}},
        {"own line off: terminator inside a line splits", "select 1 GO select 2", go(), false, false,
         {"select 1 ", " select 2"}},
        {"own line: blanks and tabs around the terminator", "select 1\n  \tGo \t\nselect 2", go(), true, false,
         {"select 1\n  \t", " \t\nselect 2"}},
        {"CR LF line ends", "select 1\r\nGO\r\nselect 2", go(), true, false, {"select 1\r\n", "\r\nselect 2"}},
        {"quoted text gets no special treatment", "select 'GO'", go(), false, false, {"select '", "'"}},
        {"a non-word terminator needs no word boundary", "select 1;select 2;", QStringLiteral(";"), false, false,
         {"select 1", "select 2", ""}},
        {"an empty terminator never occurs", "select 1\nGO\nselect 2", QString(), true, false,
         {"select 1\nGO\nselect 2"}},
        {"wide characters keep their positions", QStringLiteral("select 'äöü€'\nGO\nselect '\u4e2d'"), go(), true,
         false, {QStringLiteral("select 'äöü€'\n"), QStringLiteral("\nselect '\u4e2d'")}},
        {"an empty script is one empty statement", QString(), go(), true, false, {""}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(splitAll(c), c.statements) << c.name;
}

TEST(ScriptBreakerMemory, PositionsAreOneBasedAndSplitReplacesThem)
{
    TScriptBreaker breaker;
    // Counted from 1, "ab\n" fills places 1 to 3, GO 4 and 5, and "\ncd" 6 to 8. This is an ASSERT
    // because at(1) below needs a second entry.
    ASSERT_EQ(breaker.Split(QStringLiteral("ab\nGO\ncd"), go(), true, false), 2);
    EXPECT_EQ(breaker.Positions().at(0).start, 1);
    EXPECT_EQ(breaker.Positions().at(0).length, 3);
    EXPECT_EQ(breaker.Positions().at(1).start, 6);
    EXPECT_EQ(breaker.Positions().at(1).length, 3);
    // The same breaker is used again: the count has to be 1, not 3, so the two old positions are
    // gone.
    EXPECT_EQ(breaker.Split(QStringLiteral("x"), go(), true, false), 1);
    EXPECT_EQ(breaker.Count(), 1);
    EXPECT_EQ(breaker.GetStatement(QStringLiteral("x"), -1), QString());
}

TEST(ScriptBreakerMemory, IsAloneOnLine)
{
    // The arguments are the text, the length of the terminator and its place counted from 1: here
    // "x", a line break and a blank come first, so GO starts at 4. Blanks and tabs beside it are
    // allowed, any other text on its line is not.
    EXPECT_TRUE(TScriptBreaker::IsAloneOnLine(QStringLiteral("x\n GO \ny"), 2, 4));
    EXPECT_TRUE(TScriptBreaker::IsAloneOnLine(QStringLiteral("GO"), 2, 1)); // start and end of the text
    EXPECT_TRUE(TScriptBreaker::IsAloneOnLine(QStringLiteral("\tGO\r\n"), 2, 2));
    EXPECT_FALSE(TScriptBreaker::IsAloneOnLine(QStringLiteral("x GO"), 2, 3));
    EXPECT_FALSE(TScriptBreaker::IsAloneOnLine(QStringLiteral("GO x\n"), 2, 1));
}

TEST(ScriptBreakerMemory, BlankCommentsKeepsEveryPosition)
{
    const QString script = QStringLiteral("a -- b\nc /* d\ne */ f\r\n--g");
    // Comment characters become blanks one for one and line breaks stay, even inside a block
    // comment. A place found in the blanked text is therefore the same place in the script.
    const QString blanked = BlankCommentsInPlace(script);
    EXPECT_EQ(blanked.size(), script.size());
    EXPECT_EQ(blanked, QStringLiteral("a     \nc     \n     f\r\n   "));
}

namespace {
// The counter gives each file its own name within the run. The file is flushed and closed when f
// goes out of scope, so the caller can open the path at once.
QString writeFile(const QByteArray &bytes)
{
    static int n = 0;
    const QString path = testenv::NewFolder(QStringLiteral("split")) + QStringLiteral("/script%1.sql").arg(++n);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

struct FileCase {
    const char *name;
    QByteArray file;
    bool ownLine;
    bool caseSensitive;
    QStringList statements; // before the end marker
};

QStringList readAll(const FileCase &c)
{
    TScriptBreaker breaker;
    EXPECT_TRUE(breaker.OpenFile(writeFile(c.file))) << c.name;
    QStringList out;
    // The limit ends the loop if the end marker never comes; the case then fails on its statements
    // instead of hanging.
    for (int guard = 0; guard < 100; ++guard) {
        // The end is recognised by its text alone, so no case may hold a statement equal to the
        // marker.
        const QString s = breaker.ReadNextStatement(go(), c.ownLine, c.caseSensitive, QStringLiteral("<END>"));
        if (s == QLatin1String("<END>"))
            break;
        out << s;
    }
    // At the end the position must equal the size in bytes, so a byte-order mark and the
    // terminator lines count as read although they are in no statement.
    EXPECT_EQ(breaker.FilePosition(), c.file.size()) << c.name;
    return out;
}
} // namespace

TEST(ScriptBreakerFile, TableOfFiles)
{
    // Unlike in memory, nothing after the last terminator means no further statement: "select
    // 1\nGO\n" gives one. With own line off, the rest of a line is kept for the next call, so "a
    // GO b GO c\n" takes three reads: "a ", " b " and " c\r\n".
    const QList<FileCase> cases = {
        {"own line: the terminator line belongs to no statement", "select 1\nGO\nselect 2\n", true, false,
         {"select 1\r\n", "select 2\r\n"}},
        {"CR LF file", "select 1\r\nGO\r\nselect 2\r\n", true, false, {"select 1\r\n", "select 2\r\n"}},
        {"own line off: text after the terminator starts the next statement", "select 1 GO select 2\nselect 3\nGO\n",
         false, false, {"select 1 ", " select 2\r\nselect 3\r\n"}},
        {"own line off: several terminators on one line", "a GO b GO c\n", false, false, {"a ", " b ", " c\r\n"}},
        {"own line off: no split inside category", "select * from category\nGO\n", false, false,
         {"select * from category\r\n"}},
        {"case-sensitive: a go line is text", "select 1\ngo\nselect 2\n", true, true,
         {"select 1\r\ngo\r\nselect 2\r\n"}},
        {"not case-sensitive: a go line ends it", "select 1\n go \nselect 2\n", true, false,
         {"select 1\r\n", "select 2\r\n"}},
        {"comments are not blanked in file mode", "select 1\n/*\nGO\n*/\nselect 2\n", true, false,
         {"select 1\r\n/*\r\n", "*/\r\nselect 2\r\n"}},
        {"a byte-order mark is not text", "\xEF\xBB\xBFselect 1\nGO\n", true, false, {"select 1\r\n"}},
        {"an empty file gives the end marker at once", "", true, false, {}},
    };
    for (const FileCase &c : cases)
        EXPECT_EQ(readAll(c), c.statements) << c.name;
}

TEST(ScriptBreakerFile, MissingFileAndReopening)
{
    TScriptBreaker breaker;
    EXPECT_FALSE(breaker.OpenFile(testenv::NewFolder() + QStringLiteral("/none.sql")));
    // After a failed open a read gives the end marker, as at the end of a file.
    EXPECT_EQ(breaker.ReadNextStatement(go(), true, false, QStringLiteral("<END>")), QStringLiteral("<END>"));
    ASSERT_TRUE(breaker.OpenFile(writeFile("a GO b\n")));
    EXPECT_EQ(breaker.ReadNextStatement(go(), false, false, QStringLiteral("<END>")), QStringLiteral("a "));
    // A file opened again starts afresh: no text of the previous one is left over.
    ASSERT_TRUE(breaker.OpenFile(writeFile("c\n")));
    EXPECT_EQ(breaker.ReadNextStatement(go(), false, false, QStringLiteral("<END>")), QStringLiteral("c\r\n"));
}

TEST(RunStatements, BlankAndCommentOnlyStatementsAreDropped)
{
    TSplitSettings s;
    struct Case {
        const char *name;
        QString script;
        QStringList statements;
        // Counts the pieces before the blank ones are dropped, so it can exceed the number of
        // statements: "\n\nGO\n" splits into 2 and keeps none.
        int splitCount;
    };
    const QList<Case> cases = {
        {"blank middle statement", "select 1\nGO\n   \t\nGO\nselect 2", {"select 1", "select 2"}, 3},
        {"line comment only", "select 1\nGO\n-- nothing here\nGO\n\tselect 2 \r\n", {"select 1", "select 2"}, 3},
        {"block comment only", "select 1\nGO\n/* a\n b */\nGO\nselect 2", {"select 1", "select 2"}, 3},
        {"comments inside a statement stay", "-- head\nselect 1 /* x */\nGO\n", {"-- head\nselect 1 /* x */"}, 2},
        {"only blanks", "\n\nGO\n", {}, 2},
    };
    for (const Case &c : cases) {
        const TRunStatements run = CollectRunStatements(c.script, s);
        EXPECT_EQ(run.statements, c.statements) << c.name;
        EXPECT_EQ(run.splitCount, c.splitCount) << c.name;
    }
}

TEST(RunStatements, RewriteRunsBeforeTrimmingAndTheWorkerLimit)
{
    TSplitSettings s;
    // The pieces are "a\n" and "\nb", and the callback turns them into "  xa\n" and "  xb\n".
    // Trimming has to come after it, or the blanks it adds would stay in the result.
    const TRunStatements run = CollectRunStatements(QStringLiteral("a\nGO\nb"), s, [](const QString &t) {
        return QStringLiteral("  x") + t.trimmed() + QStringLiteral("\n");
    });
    EXPECT_EQ(run.statements, (QStringList{"xa", "xb"}));

    // Either argument can decide: with 1 as the second, the answer changes between 30 and 31; with
    // 0 as the second, a first argument of 1 is already enough.
    EXPECT_FALSE(RunsOnUiThread(30, 1));
    EXPECT_TRUE(RunsOnUiThread(31, 1));
    EXPECT_TRUE(RunsOnUiThread(1, 0));
    EXPECT_FALSE(RunsOnUiThread(1, 2));
    EXPECT_TRUE(IsBlankOrCommentOnly(QStringLiteral(" -- x\n/* y */\t")));
    // The line comment ends at the line break, so the 1 after it is real text.
    EXPECT_FALSE(IsBlankOrCommentOnly(QStringLiteral("-- x\n1")));
}
