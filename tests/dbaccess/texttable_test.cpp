/*
 * Checks that text is padded with blanks or cut to a column width, and that the QString and UTF-8
 * functions append the same bytes.
 */
#include "dbaccess/texttable.h"

#include <gtest/gtest.h>

// Values are fitted to the column width in characters, also when they are
// not plain ASCII and the bytes written are more than the characters.
TEST(TextTable, ValuesAreFittedToTheirWidthInCharacters)
{
    // A width of zero or less gives no text. "Grüße" at width 3 gives "Grü", which is 4 bytes;
    // cutting at 3 bytes would split the ü.
    const struct {
        QString text;
        int width;
        const char *expected;
    } cases[] = {
        {QStringLiteral("abc"), 5, "abc  "},
        {QStringLiteral("abcdef"), 4, "abcd"},
        {QStringLiteral("abc"), 3, "abc"},
        {QString(), 2, "  "},
        {QStringLiteral("abc"), 0, ""},
        {QStringLiteral("abc"), -3, ""},
        {QStringLiteral("Grüße"), 7, "Grüße  "},
        {QStringLiteral("Grüße"), 3, "Grü"},
        {QStringLiteral("日本語テキスト"), 4, "日本語テ"},
    };
    for (const auto &c : cases) {
        std::string wide;
        texttable::AppendFitted(wide, c.text, c.width);
        EXPECT_EQ(wide, c.expected) << c.text.toStdString() << " / " << c.width;
        std::string narrow;
        const QByteArray utf8 = c.text.toUtf8();
        texttable::AppendFittedUtf8(narrow, utf8.constData(), utf8.size(), c.width);
        EXPECT_EQ(narrow, c.expected) << c.text.toStdString() << " / " << c.width << " (UTF-8)";
    }
}

TEST(TextTable, AppendsAfterWhatIsThere)
{
    std::string line = "x ";
    texttable::AppendFitted(line, QStringLiteral("ab"), 3);
    line.push_back(' ');
    // 4 is the length of the text in bytes, 6 the width; what the line already holds does not
    // count towards it.
    texttable::AppendFittedUtf8(line, "NULL", 4, 6);
    EXPECT_EQ(line, "x ab  NULL  ");
}
