/*
 * Checks the text handling behind running SQL scripts: blanking or deleting comments, cutting a
 * script into statements at the query terminator, and turning dates and texts into ODBC escapes or
 * quoted literals. The in/out cutters return the first statement and leave the remainder in their
 * argument, while TStatementCutter walks the same script by position and is checked against them.
 * Cutting depends on the global GlobalQueryTerminator and reading dates on the default QLocale, so
 * tests set these through scope objects that put the old value back. Many expected results record
 * exact behaviour, such as quotes being ignored, that callers see as blanks, line ends and
 * leftover text.
 */
#include "app/sqltext.h"
#include "app/startupsettings.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
// Sets the query terminator for one test and restores it afterwards.
class TerminatorScope
{
public:
    // The old value is saved in the initializer, before the body overwrites the global. Scopes
    // that follow or nest in each other therefore restore correctly.
    explicit TerminatorScope(const QString &term) : m_old(GlobalQueryTerminator) { GlobalQueryTerminator = term; }
    ~TerminatorScope() { GlobalQueryTerminator = m_old; }

private:
    QString m_old;
};

// Sets the default locale for one block. QLocale() without arguments returns the current default,
// which is how the old one is saved.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale &locale) : m_old(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

std::string S(const QString &s) { return s.toStdString(); }
} // namespace

TEST(SqlComments, StripKeepsEveryPositionAndLine)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"a/*x*/b", "a     b\r\n"},
        {"a --c", "a    \r\n"},
        {"a/b", "a/b\r\n"},
        {"a\nb", "a\r\nb\r\n"},                          // LF lines come back with CR LF
        {"x '--' y\r\nz", "x '     \r\nz\r\n"},          // no quote handling: rest of line blanked
        {"s '/*' t\r\nu */v", "s '     \r\n    v\r\n"}, // block from inside a literal to "*/"
        {"a/*\r\n\tb*/c", "a  \r\n\t   c\r\n"},          // line breaks and tabs inside a block stay
        {"-- /* \r\nx */y", "      \r\n    y\r\n"},     // block comments go first
        {"a/*b*\r\n/c", "a    \r\n  \r\n"},              // "*" and "/" split by a line break do not close
        {"a/*/*b*/*/c", "a       */c\r\n"},              // comments do not nest
        {"a//b", "a//b\r\n"},                             // "//" means nothing
        {"a/*unclosed\r\nmore", "a          \r\n    \r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(S(StripSqlComments(QString::fromLatin1(c.in))), c.out) << c.in;
}

TEST(SqlComments, CrLfTextKeepsLengthAndColumns)
{
    // The length can be equal only because each line here, the last one included, already ends in
    // CR LF. LF text would grow by one character per line.
    const QString sql = QStringLiteral("select a, /* one */ b -- two\r\nfrom t /* three\r\n four */ where x = 1\r\n");
    const QString out = StripSqlComments(sql);
    ASSERT_EQ(out.size(), sql.size());
    for (qsizetype i = 0; i < sql.size(); ++i) {
        // A blank may stand for removed text, but any other character must be the original one at
        // the same index.
        if (out.at(i) != QLatin1Char(' ')) {
            EXPECT_EQ(out.at(i), sql.at(i)) << i;
        }
    }
    EXPECT_EQ(S(out), "select a,           b       \r\nfrom t         \r\n         where x = 1\r\n");
}

TEST(SqlComments, BlankLineCommentsWithOtherMarker)
{
    // A lone CR and a lone LF both end a line and come back as CR LF.
    EXPECT_EQ(S(BlankLineComments(QStringLiteral("a // b\rc//\nd"), QStringLiteral("//"))), "a     \r\nc  \r\nd\r\n");
    // An empty marker matches nothing instead of blanking whole lines, and a line end already
    // present isn't added twice.
    EXPECT_EQ(S(BlankLineComments(QStringLiteral("a\r\n"), QString())), "a\r\n");
}

TEST(SqlComments, RemoveDeletesText)
{
    struct Case {
        const char *in;
        const char *out;
    } block[] = {
        {"a/*/b", "ab"},  // "/*/" is a complete comment
        {"a/*/b*/c", "ab*/c"},
        {"x/*/y/*/z", "xyz"},
        {"p/**/q", "pq"},
        {"a/*x*/b/*y*/c", "abc"},
        {"a/*x", "a"},    // unclosed: the rest goes
        {"a/*/", "a"},
        {"no comment", "no comment"},
    };
    for (const Case &c : block)
        EXPECT_EQ(S(RemoveBlockComments(QString::fromLatin1(c.in))), c.out) << c.in;

    // A line that is all comment stays as an empty line, so the number of lines is kept. In the
    // next check two blanks remain, one from each side of the deleted block comment.
    EXPECT_EQ(S(CutLinesAtMarker(QStringLiteral("a -- b\nc\r\n--d"), QStringLiteral("--"))), "a \r\nc\r\n\r\n");
    EXPECT_EQ(S(RemoveSqlComments(QStringLiteral("select 1 /* x */ -- y\nfrom t"))), "select 1  \r\nfrom t\r\n");
}

TEST(CutFirstStatement, TerminatorCountsOnlyAsAWholeWord)
{
    TerminatorScope go(QStringLiteral("GO"));
    // Letters, "_" and "@" next to the terminator make it part of a longer word: "category",
    // "go_on" and "@go" don't cut. In "declare @go int go select 2" the first match is passed over
    // and the second cuts. At a cut both sides are trimmed; without one the whole script is
    // returned untrimmed and the rest is empty.
    struct Case {
        const char *script;
        bool caseSensitive;
        const char *statement;
        const char *rest;
    } cases[] = {
        {"select category from t\r\ngo\r\nselect 2", false, "select category from t", "select 2"},
        {"select 1 GOTO x", false, "select 1 GOTO x", ""},
        {"declare @go int go select 2", false, "declare @go int", "select 2"},
        {"select 1 go_on", false, "select 1 go_on", ""},
        {"select 1\ngo", false, "select 1", ""},
        {"go select 1", false, "", "select 1"},
        {"select 1 go select 2", true, "select 1 go select 2", ""}, // lower case does not match "GO"
        {"select 1 GO select 2", true, "select 1", "select 2"},
        {"select 'a;go' go", false, "select 'a;", "' go"},        // quotes are not looked at
        {"  select 1  ", false, "  select 1  ", ""},              // no terminator: untrimmed
    };
    for (const Case &c : cases) {
        QString script = QString::fromLatin1(c.script);
        EXPECT_EQ(S(CutFirstStatement(script, c.caseSensitive)), c.statement) << c.script;
        EXPECT_EQ(S(script), c.rest) << c.script;
        // The first call has used up its argument, so the wide form needs a fresh copy. For these
        // scripts both forms must agree.
        QString wide = QString::fromLatin1(c.script);
        EXPECT_EQ(S(CutFirstStatementW(wide, c.caseSensitive)), c.statement) << c.script;
        EXPECT_EQ(S(wide), c.rest) << c.script;
    }
    QString empty;
    EXPECT_EQ(S(CutFirstStatement(empty, false)), "");
}

// In "1;select" the terminator touches word characters on both sides and still cuts. The word rule
// applies to terminators like GO. A terminator at the very end leaves an empty rest, not one more
// statement.
TEST(CutFirstStatement, SymbolTerminatorNeedsNoWordBoundary)
{
    TerminatorScope semi(QStringLiteral(";"));
    QString script = QStringLiteral("select 1;select 2;");
    EXPECT_EQ(S(CutFirstStatement(script, false)), "select 1");
    EXPECT_EQ(S(script), "select 2;");
    EXPECT_EQ(S(CutFirstStatement(script, false)), "select 2");
    EXPECT_EQ(S(script), "");
}

TEST(CutFirstStatement, TrimmingDiffersBetweenTheTwoForms)
{
    TerminatorScope go(QStringLiteral("GO"));
    // The plain form trims control characters along with blanks, so \x01, \x02, \x03 and \x1f go.
    // The wide form drops the blanks beside GO but stops at the control characters.
    const QString text = QString::fromUtf16(u"\x01 select 1 \x02 GO \x03select 2\x1f");
    QString narrow = text;
    EXPECT_EQ(S(CutFirstStatement(narrow, false)), "select 1");
    EXPECT_EQ(S(narrow), "select 2");
    QString wide = text;
    EXPECT_EQ(CutFirstStatementW(wide, false), QString::fromUtf16(u"\x01 select 1 \x02"));
    EXPECT_EQ(wide, QString::fromUtf16(u"\x03select 2\x1f"));
}

TEST(CutFirstStatementByLine, WalksTerminatorLines)
{
    TerminatorScope go(QStringLiteral("GO"));
    QString script = QStringLiteral("GO\r\nselect 1\r\n  go \r\nselect 2");
    // A terminator line at the front is skipped, and the one that ends the statement stays at the
    // front of the rest for the next call to skip. The rest also comes back with CR LF line ends.
    EXPECT_EQ(S(CutFirstStatementByLine(script, false)), "select 1\r\n");
    EXPECT_EQ(S(script), "  go \r\nselect 2\r\n");
    EXPECT_EQ(S(CutFirstStatementByLine(script, false)), "select 2\r\n");
    EXPECT_EQ(S(script), "");

    QString twoTerms = QStringLiteral("go\ngo\nselect 3\n");
    // One leading terminator line is skipped per call, so the second "go" ends an empty statement
    // at once. An empty result doesn't mean that the script is finished; the rest has to be empty
    // too.
    EXPECT_EQ(S(CutFirstStatementByLine(twoTerms, false)), "");
    EXPECT_EQ(S(twoTerms), "go\r\nselect 3\r\n");

    QString caseSensitive = QStringLiteral("select 1\ngo\nselect 2\nGO\nselect 3");
    EXPECT_EQ(S(CutFirstStatementByLine(caseSensitive, true)), "select 1\r\ngo\r\nselect 2\r\n");
    EXPECT_EQ(S(caseSensitive), "GO\r\nselect 3\r\n");

    // A terminator counts here only when it is alone on its line. "from t go" is ordinary text,
    // even though the other cutters would cut there.
    QString inWords = QStringLiteral("select category\rfrom t go\rselect 2");
    EXPECT_EQ(S(CutFirstStatementByLine(inWords, false)), "select category\r\nfrom t go\r\nselect 2\r\n");
    EXPECT_EQ(S(inWords), "");

    QString empty;
    EXPECT_EQ(S(CutFirstStatementByLine(empty, false)), "");
}

TEST(CutFirstStatementByLine, WideFormTrimsOnlyBlanksTabsAndLineEnds)
{
    TerminatorScope go(QStringLiteral("GO"));
    // A control character around the terminator is trimmed by the plain form only.
    QString narrow = QString::fromUtf16(u"select 1\n\x01go\x02\nselect 2");
    EXPECT_EQ(S(CutFirstStatementByLine(narrow, false)), "select 1\r\n");
    QString wide = QString::fromUtf16(u"select 1\n\x01go\x02\nselect 2");
    // Makes sure that each \x escape in the literal became one character: 8 + 1 + 4 + 1 + 8 = 22.
    EXPECT_EQ(wide.size(), 22);
    EXPECT_EQ(CutFirstStatementByLineW(wide, false), QString::fromUtf16(u"select 1\r\n\x01go\x02\r\nselect 2\r\n"));
    EXPECT_EQ(S(wide), "");
    // Tabs and blanks around the terminator are trimmed for the comparison only; the rest still
    // holds the line as "\t Go \t".
    QString tabs = QStringLiteral("select \u00e9\n\t Go \t\nselect 2");
    EXPECT_EQ(CutFirstStatementByLineW(tabs, false), QStringLiteral("select \u00e9\r\n"));
    EXPECT_EQ(S(tabs), "\t Go \t\r\nselect 2\r\n");
}

// Walking a script with a position gives, statement by statement, what the
// in/out cutters give on the rest they leave behind.
TEST(StatementCutter, WalksTheSameStatementsAsTheInOutCutters)
{
    // The scripts mix line ends, repeated terminators, empty statements, control characters and
    // terminators inside words or quotes, the places where two implementations would most easily
    // drift apart.
    const char *const scripts[] = {
        "",
        "select 1",
        "  select 1  ",
        "GO\r\nselect 1\r\n  go \r\nselect 2",
        "go\ngo\nselect 3\n",
        "select 1\ngo\nselect 2\nGO\nselect 3",
        "select category\rfrom t go\rselect 2",
        "select 1 GO select 2 go\r\n\r\ngo  select 3 GO",
        "GOGO go GO\tgo\r\n",
        "declare @go int go select 2;select 3; ;",
        "a\r\n\r\n \r\nGO\r\n\r\nb\n\rGO\r\r\nc\r\n",
        "\x01 select 1 \x02 GO \x03select 2\x1f\r\n\x01go\x02\r\nx",
        "select 'a;go' go\r\n;\r\n  ;  \r\nlast",
    };
    // "GO" and "go" differ only in the case-sensitive runs. The empty terminator checks that both
    // ways also agree, and come to an end, when there is nothing to cut at.
    const char *const terminators[] = {"GO", "go", ";", ""};
    using InOut = QString (*)(QString &, bool);
    // The two flags must describe the function beside them, as they build the cutter that is
    // compared with it.
    struct Form {
        InOut cut;
        bool byLine;
        bool wide;
    } forms[] = {{CutFirstStatement, false, false},
                 {CutFirstStatementW, false, true},
                 {CutFirstStatementByLine, true, false},
                 {CutFirstStatementByLineW, true, true}};
    for (const char *term : terminators) {
        TerminatorScope scope(QString::fromLatin1(term));
        for (const char *text : scripts) {
            for (const Form &form : forms) {
                for (const bool caseSensitive : {false, true}) {
                    const QString script = QString::fromLatin1(text);
                    TStatementCutter cutter(script, form.byLine, form.wide, caseSensitive);
                    QString rest = script;
                    // The limit keeps a cutter that makes no progress from hanging the test; the
                    // AtEnd check after the loop then reports it.
                    for (int step = 0; step < 40; ++step) {
                        const QString expected = form.cut(rest, caseSensitive);
                        const QString statement = cutter.Next();
                        const std::string where = std::string("terminator '") + term + "' script '" + text
                                                  + "' by line " + (form.byLine ? "1" : "0") + " wide "
                                                  + (form.wide ? "1" : "0") + " case " + (caseSensitive ? "1" : "0")
                                                  + " step " + std::to_string(step);
                        // Asserts, because after the first difference the two walks are at
                        // different places and later steps would say nothing.
                        ASSERT_EQ(S(statement), S(expected)) << where;
                        ASSERT_EQ(S(cutter.Rest()), S(rest)) << where;
                        ASSERT_EQ(cutter.AtEnd(), rest.isEmpty()) << where;
                        // Both must be empty, since an empty statement can come in mid-script.
                        // "select 1" takes two steps: the first returns the text and the second
                        // shows that asking again at the end gives an empty statement.
                        if (statement.isEmpty() && rest.isEmpty())
                            break;
                    }
                    EXPECT_TRUE(cutter.AtEnd()) << text;
                }
            }
        }
    }
}

// A statement that is the whole script is handed out without a copy.
TEST(StatementCutter, AWholeScriptStatementIsNotCopied)
{
    TerminatorScope go(QStringLiteral("GO"));
    // The text already has CR LF everywhere, including at its end, so the by-line form needs no
    // new line ends. With LF lines it would have to build another string.
    const QString joined = QStringLiteral("select 1\r\nfrom t\r\n");
    TStatementCutter byLine(joined, true, false, false);
    // Equal data pointers show that both strings share one buffer, which QString does until one of
    // them is changed.
    EXPECT_EQ(byLine.Next().constData(), joined.constData());
    const QString plain = QStringLiteral("select 1");
    TStatementCutter atTerminator(plain, false, false, false);
    EXPECT_EQ(atTerminator.Next().constData(), plain.constData());
}

TEST(SqlNames, OwnerPrefixAndMessageTags)
{
    // The name is split at its first dot, so "a.b.c" gives "a" and "b.c". Without a dot the prefix
    // is empty and the name stays whole.
    EXPECT_EQ(S(GetOwnerPrefix(QStringLiteral("table"))), "");
    EXPECT_EQ(S(StripOwnerPrefix(QStringLiteral("table"))), "table");
    EXPECT_EQ(S(GetOwnerPrefix(QStringLiteral("a.b.c"))), "a");
    EXPECT_EQ(S(StripOwnerPrefix(QStringLiteral("a.b.c"))), "b.c");

    // Outer blanks go, but the one after the last tag stays, as in " text". The text is left alone
    // when it starts with an empty tag, when a tag holds another bracket or isn't closed, and when
    // nothing but tags would be removed, as with "[a][b]".
    struct Case {
        const char *in;
        const char *out;
    } tags[] = {
        {"[unixODBC][Driver] text", " text"},
        {"  [x]text  ", "text"},
        {"no tags", "no tags"},
        {"[][x] text", "[][x] text"},
        {"[a][b]", "[a][b]"},
        {"[a[b]] c", "[a[b]] c"},
        {"[a]]c", "]c"},
        {"[a", "[a"},
        {"", ""},
    };
    for (const Case &c : tags)
        EXPECT_EQ(S(StripOdbcMessagePrefix(QString::fromLatin1(c.in))), c.out) << c.in;

    // Pairs that are already doubled are doubled again, so the function must be applied exactly
    // once to a value.
    EXPECT_EQ(S(DoubleSingleQuotes(QStringLiteral("O'Brien''s"))), "O''Brien''''s");
}

// Mode 1 asks for the date and mode 2 for the time; 7 acts like the plain call, which lets the
// value decide. A value at midnight becomes a date even in mode 2. Milliseconds are cut off, not
// rounded: 05.678 s gives 05. Years below 1000 are not padded.
TEST(OdbcEscape, DateTimeValuesByMode)
{
    const QDateTime midnight(QDate(2005, 1, 2), QTime(0, 0));
    const QDateTime withTime(QDate(2005, 1, 2), QTime(3, 4, 5, 678));
    const QDateTime onlyMs(QDate(987, 11, 9), QTime(0, 0, 0, 500));
    EXPECT_EQ(S(DateTimeToOdbcEscape(midnight)), "{d '2005-01-02'}");
    EXPECT_EQ(S(DateTimeToOdbcEscape(withTime)), "{ts '2005-01-02 03:04:05'}");
    EXPECT_EQ(S(DateTimeToOdbcEscapeEx(withTime, 1)), "{d '2005-01-02'}");
    EXPECT_EQ(S(DateTimeToOdbcEscapeEx(withTime, 2)), "{t '03:04:05'}");
    EXPECT_EQ(S(DateTimeToOdbcEscapeEx(midnight, 2)), "{d '2005-01-02'}");
    EXPECT_EQ(S(DateTimeToOdbcEscapeEx(withTime, 7)), "{ts '2005-01-02 03:04:05'}");
    EXPECT_EQ(S(DateTimeToOdbcEscapeEx(onlyMs, 2)), "{d '987-11-09'}"); // milliseconds are no time of day
    EXPECT_EQ(S(DateTimeToIsoText(withTime)), "2005-01-02 03:04:05");
    EXPECT_EQ(S(DateTimeToIsoText(midnight)), "2005-01-02");
}

TEST(OdbcEscape, TextReadInTheRegionalFormat)
{
    LocaleScope us(QLocale(QLocale::English, QLocale::UnitedStates));
    // Text that the regional format can read is rebuilt from its value, so "3:04:05 PM" becomes
    // 15:04:05. Text that it can't read but that has an ISO shape is put into the escape as it
    // stands: "10:20" gets no seconds and ".125" is kept. The remainder becomes a quoted literal,
    // and the mode has no part in that.
    struct Case {
        const char *text;
        int mode;
        const char *out;
    } cases[] = {
        {"1/2/2005", 0, "{d '2005-01-02'}"},
        {"1/2/2005 3:04:05 PM", 0, "{ts '2005-01-02 15:04:05'}"},
        {"12/31/1999 23:59:59", 0, "{ts '1999-12-31 23:59:59'}"},
        {"1/2/2005 3:04:05 PM", 2, "{t '15:04:05'}"},
        {"1/2/2005 3:04:05 PM", 1, "{d '2005-01-02'}"},
        {"10:20:30", 0, "{ts '1899-12-30 10:20:30'}"},       // a time alone is dated day zero
        {"12:00 AM", 0, "{d '1899-12-30'}"},
        {"2005-01-02", 0, "{d '2005-01-02'}"},               // unreadable, ISO date shape
        {"10:20:30.125", 0, "{t '10:20:30.125'}"},           // unreadable, time with fraction
        {"2005-01-02 10:20:30.5", 0, "{ts '2005-01-02 10:20:30.5'}"},
        {"2005-01-02 10:20", 0, "{ts '2005-01-02 10:20'}"},
        {"9/4/1565", 0, "'9/4/1565'"},                       // the "not a date" value
        {"2/30/2005", 0, "'2/30/2005'"},                     // no such day
        {"25:00:00", 0, "'25:00:00'"},                       // eight characters, unreadable
        {"hello", 0, "'hello'"},
        {"", 0, "''"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(S(TextToOdbcEscapeEx(QString::fromLatin1(c.text), c.mode)), c.out) << c.text;
    // Unlike the ISO case without seconds above, this text was read as a value, so the seconds are
    // filled in as ":00".
    EXPECT_EQ(S(TextToOdbcEscape(QStringLiteral("1/2/2005 10:00"))), "{ts '2005-01-02 10:00:00'}");
}

TEST(OdbcEscape, OutsideTextCanNeverLeaveTheLiteral)
{
    LocaleScope us(QLocale(QLocale::English, QLocale::UnitedStates));
    // The first three begin like a date or a time, so the shape test must cover the text up to its
    // last character. The lone line break after "1999-12-31" catches a pattern whose end mark also
    // matches in front of a final line break.
    const char *hostile[] = {
        "2005-01-02'}; drop table t; --",
        "2005-01-02 x'); delete from t; --",
        "10:20:30.1'} or 1=1 --",
        "1999-12-31\n",
        "O'Brien",
    };
    for (const char *text : hostile) {
        const QString out = TextToOdbcEscape(QString::fromLatin1(text));
        // An escape would start with "{", so a leading quote shows that none of these texts was
        // taken for a date. The assert also makes cutting off one character at each end valid.
        ASSERT_TRUE(out.startsWith(QLatin1Char('\'')) && out.endsWith(QLatin1Char('\''))) << S(out);
        // Inside the outer quotes every apostrophe is doubled.
        const QString inner = out.mid(1, out.size() - 2);
        EXPECT_EQ(inner, DoubleSingleQuotes(QString::fromLatin1(text))) << text;
    }
}

// Each block ends its LocaleScope before the next begins, so the formats don't mix.
TEST(OdbcEscape, OtherRegionalFormats)
{
    {
        LocaleScope de(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(S(TextToOdbcEscape(QStringLiteral("02.01.2005"))), "{d '2005-01-02'}");
        EXPECT_EQ(S(TextToOdbcEscape(QStringLiteral("02.01.2005 14:30"))), "{ts '2005-01-02 14:30:00'}");
        // A US date is neither readable in the German format nor of ISO shape, so it becomes a
        // plain literal.
        EXPECT_EQ(S(TextToOdbcEscape(QStringLiteral("1/2/2005"))), "'1/2/2005'");
    }
    {
        // Here the ISO form is the regional format itself, so the text is read as a value and must
        // give the same escape as the fallback by shape.
        LocaleScope se(QLocale(QLocale::Swedish, QLocale::Sweden));
        EXPECT_EQ(S(TextToOdbcEscape(QStringLiteral("2005-01-02"))), "{d '2005-01-02'}");
    }
    {
        // The day comes first: "02/01/2005" is 2 January here, while the US format would read it
        // as 1 February.
        LocaleScope uk(QLocale(QLocale::English, QLocale::UnitedKingdom));
        EXPECT_EQ(S(TextToOdbcEscape(QStringLiteral("02/01/2005"))), "{d '2005-01-02'}");
    }
}
