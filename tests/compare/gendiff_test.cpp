// The pieces both comparison reports are made of: pivot file names, quote
// escaping, HTML tables from grids, the two-frame page, the page head and
// highlighted SQL.
#include "compare/gendiff.h"
#include "compare/datadiff.h"

#include <gtest/gtest.h>

namespace {
// The cast turns Qt's size type into int, so the result compares with plain literals in EXPECT_EQ
// without a signedness or width mismatch.
int Count(const QString &text, const QString &part)
{
    return int(text.count(part));
}
} // namespace

// Kind 2 puts an A and kind 3 a B in front of the last path component; another kind, 5 here,
// returns the name unchanged. The rows with a dot in the folder and a space in the name show that
// the last slash alone decides the place: "/a.b/c d.htm" becomes "/a.b/Bc d.htm". An empty name
// stays empty and gets no letter.
TEST(GenericDifferentiator, PivotFileNames)
{
    struct Case {
        const char *name;
        int kind;
        const char *expected;
    } cases[] = {
        {"/r/Diff.htm", 2, "/r/ADiff.htm"},
        {"/r/Diff.htm", 3, "/r/BDiff.htm"},
        {"/r/Diff.htm", 5, "/r/Diff.htm"},
        {"r.htm", 2, "Ar.htm"},
        {"r.htm", 3, "Br.htm"},
        {"", 2, ""},
        {"/a.b/c d.htm", 3, "/a.b/Bc d.htm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TGenericDifferentiator::GetPivotFileName(QString::fromUtf8(c.name), c.kind),
                  QString::fromUtf8(c.expected));
    }
}

// The two escapes serve different targets: a quote inside an SQL literal is doubled, while HTML
// text turns the five characters < > & " ' into entities. A null string comes back equal to a null
// string.
TEST(GenericDifferentiator, EscapingQuotesAndHtml)
{
    EXPECT_EQ(TGenericDifferentiator::EscapeQuotes(QStringLiteral("O'Brien's")), QStringLiteral("O''Brien''s"));
    EXPECT_EQ(TGenericDifferentiator::EscapeQuotes(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(TGenericDifferentiator::EscapeQuotes(QString()), QString());
    EXPECT_EQ(TGenericDifferentiator::HtmlText(QStringLiteral("<b>&\"'")),
              QStringLiteral("&lt;b&gt;&amp;&quot;&#39;"));
}

// Empty data rows are left out and do not advance the odd/even alternation;
// a caption adds a bar above the table; header cells stand alone.
TEST(GenericDifferentiator, TablesFromGrids)
{
    // Traced by row: "1" is odd, the empty row is skipped, "2" is even and the row holding just
    // "y" is odd again. One filled cell is enough to keep a row.
    const TReportGrid grid = {
        {"A", "B"}, {"1", "x"}, {"", ""}, {"2", ""}, {"", "y"},
    };
    QStringList lines;
    TGenericDifferentiator::WriteHtmlTable(lines, grid, QStringLiteral(" summary "), QStringLiteral("width=\"100%\""),
                                           QStringLiteral("Cap"));
    const QString page = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("<table class=\"fadingBar\" width=\"100%\"><tr><td class=\"fadingBar\">Cap"
                                            "</td></tr></table>"));
    EXPECT_EQ(lines.at(1), QStringLiteral("<table class=\"summary\" width=\"100%\">"));
    EXPECT_EQ(lines.at(2), QStringLiteral("\t"));
    EXPECT_EQ(lines.at(3), QStringLiteral("<th>A</th>"));
    EXPECT_EQ(Count(page, QStringLiteral("<tr>")), 3 + 1); // three data rows and the caption bar
    // indexOf gives -1 for a missing cell, so the chain in the check below proves that the three
    // cells exist as well as their order.
    const qsizetype odd1 = page.indexOf(QStringLiteral("<td class=\"odd\">1</td>"));
    const qsizetype even = page.indexOf(QStringLiteral("<td class=\"even\">2</td>"));
    const qsizetype odd2 = page.indexOf(QStringLiteral("<td class=\"odd\">y</td>"));
    EXPECT_TRUE(odd1 > 0 && even > odd1 && odd2 > even) << page.toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("</table>"));

    // Only empty rows: the table frame and the header, no row, no caption bar.
    lines.clear();
    // The header's empty second cell yields no <th>, and empty arguments leave just their
    // separating blanks in the table tag.
    TGenericDifferentiator::WriteHtmlTable(lines, TReportGrid{{"A", ""}, {"", ""}}, QString(), QString(), QString());
    EXPECT_EQ(lines, (QStringList{"<table  >", "\t", "<th>A</th>", "</table>"}));
}

TEST(GenericDifferentiator, FramesetNamesBothPivotPagesBare)
{
    QStringList lines;
    // The frames refer to the pages by bare name, so the folder is dropped and the rest is
    // percent-encoded. The percent sign is encoded too, or a browser would read it as the start of
    // an escape.
    TGenericDifferentiator::WriteFrameset(lines, QStringLiteral("/r/ADiff.htm"), QStringLiteral("/r/B d%.htm"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.at(0), QStringLiteral("<!-- frames -->"));
    EXPECT_EQ(lines.at(1), QStringLiteral("<frameset  cols=\"50%,50%\">"));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("<frame src=\"ADiff.htm\" marginwidth=\"10\"")));
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("<frame src=\"B%20d%25.htm\"")));
    EXPECT_EQ(lines.at(4), QStringLiteral("</frameset>"));
}

TEST(GenericDifferentiator, PageHeadDeclaresUtf8AndItsStyle)
{
    TDataDifferentiator engine; // the page head is the shared one
    QStringList lines;
    engine.WriteHtmlHead(lines);
    QString page = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(page.contains(QStringLiteral("charset=utf-8")));
    EXPECT_TRUE(page.contains(QStringLiteral("<style type=\"text/css\">"))) << "no style sheet: the built-in block";
    EXPECT_TRUE(page.endsWith(QStringLiteral("\t<body>")));

    // A style sheet name replaces the built-in block with a link, and its quotes are escaped
    // because it stands inside an attribute.
    engine.cssFileName = QStringLiteral("my \"own\".css");
    lines.clear();
    engine.WriteHtmlHead(lines);
    page = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(page.contains(QStringLiteral("<LINK href=\"my &quot;own&quot;.css\" rel=\"stylesheet\"")));
    EXPECT_FALSE(page.contains(QStringLiteral("<style")));

    // The style sheet name is still set here, so this shows that the flag takes precedence over
    // it.
    engine.useBuiltInCSS = true;
    lines.clear();
    engine.WriteHtmlHead(lines);
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("<style type=\"text/css\">")));
}

// The input hides markup in a string and a comment. The literal's own </pre> must come out
// escaped, which leaves the closing tag as the one match. The comment token ends before the line
// break, so its span holds "-- a < b" without the next line.
TEST(GenericDifferentiator, SqlToHtmlEscapesEveryToken)
{
    const QString html =
        TGenericDifferentiator::SqlToHtml(QStringLiteral("select '</pre><b>' from t -- a < b\nwhere x = 1"));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<pre>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</pre>")));
    EXPECT_EQ(Count(html, QStringLiteral("</pre>")), 1) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"tresword\">select</span>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"tstring\">&#39;&lt;/pre&gt;&lt;b&gt;&#39;</span>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"tcomment\">-- a &lt; b</span>"))) << html.toStdString();
}
