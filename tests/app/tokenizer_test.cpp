/*
 * Checks the string tokenizer and the small keyed table of pointers. A tokenizer splits its text
 * according to delimiter, quote and two flags, and then offers the tokens by index or through a
 * forward walk. The table accepts each key once and hands back the pointer stored under it.
 */
#include "app/hashtable.h"
#include "app/tokenizer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
std::vector<std::string> Tokens(const TStringTokenizer &t)
{
    std::vector<std::string> out;
    // Reads by index, which leaves the position of the forward walk alone; the test of NextToken
    // relies on that.
    for (int i = 0; i < t.Count(); ++i)
        out.push_back(t.Item(i).toStdString());
    return out;
}
using V = std::vector<std::string>;
} // namespace

TEST(Tokenizer, Splitting)
{
    // Skipping empties drops them at the front and in the middle, but the last token stays even
    // when empty: "a,b," gives "a", "b" and "". A delimiter matches only as a whole, so "a|||b||"
    // keeps its last two bars. A failed partial match has to be tried again one character on: in
    // "aab" the delimiter "ab" starts at the second "a".
    struct Case {
        const char *text;
        const char *delimiter;
        char quote;
        bool keepQuotes;
        bool skipEmpty;
        V tokens;
    } cases[] = {
        {"a,,b", ",", 0, false, false, {"a", "", "b"}},
        {"a,,b", ",", 0, false, true, {"a", "b"}},
        {"a,b,", ",", 0, false, true, {"a", "b", ""}},
        {",a", ",", 0, false, true, {"a"}},
        {",a", ",", 0, false, false, {"", "a"}},
        {"", ",", 0, false, true, {""}},
        {"", "", 0, false, false, {""}},
        {"a,b", "", 0, false, true, {"a,b"}},
        {"x,'y,z',w", ",", '\'', false, false, {"x", "y,z", "w"}},
        {"x,'y,z',w", ",", '\'', true, false, {"x", "'y,z'", "w"}},
        {"a|||b||", "|||", 0, false, true, {"a", "b||"}},
        {"aab", "ab", 0, false, true, {"a", ""}},
        {"1.0.37", ".", 0, false, true, {"1", "0", "37"}},
        {"l1\r\nl2\r\n", "\r\n", 0, false, true, {"l1", "l2", ""}},
        {"a,'',b", ",,", '\'', false, false, {"a", "b"}}, // a delimiter only dropped quotes interrupt
        {"a','b", ",", '\'', false, false, {"a,b"}},       // unclosed quote runs to the end
    };
    for (const Case &c : cases) {
        // A null QChar stands for no quote character.
        const QChar quote = c.quote ? QChar(QLatin1Char(c.quote)) : QChar();
        TStringTokenizer t(QString::fromLatin1(c.text), QString::fromLatin1(c.delimiter), quote, c.keepQuotes,
                           c.skipEmpty);
        EXPECT_EQ(Tokens(t), c.tokens) << c.text << " | " << c.delimiter;
    }
}

TEST(Tokenizer, ConstructorsAndAccess)
{
    TStringTokenizer words(QStringLiteral("  select   a  from t "));
    // The single-argument form splits at blanks and skips empties, yet the trailing blank still
    // leaves an empty last token.
    EXPECT_EQ(Tokens(words), (V{"select", "a", "from", "t", ""}));
    TStringTokenizer list(QStringLiteral("a;;b"), QStringLiteral(";"));
    EXPECT_EQ(Tokens(list), (V{"a", "b"}));
    TStringTokenizer keep(QStringLiteral("a;;b"), QStringLiteral(";"), false);
    EXPECT_EQ(Tokens(keep), (V{"a", "", "b"}));
    // All 7 characters are passed in, but the text ends at the zero character, so "c d" yields no
    // tokens.
    TStringTokenizer nul(QString::fromUtf16(u"a b\0c d", 7));
    EXPECT_EQ(Tokens(nul), (V{"a", "b"}));

    // An index equal to the count gives an empty text, while a negative one throws. ItemOr returns
    // its default in both cases.
    EXPECT_EQ(list.Item(2).toStdString(), "");
    EXPECT_THROW(list.Item(-1), std::out_of_range);
    EXPECT_EQ(list.ItemOr(-1, QStringLiteral("d")).toStdString(), "d");
    EXPECT_EQ(list.ItemOr(2, QStringLiteral("d")).toStdString(), "d");
    EXPECT_EQ(list.ItemOr(1, QStringLiteral("d")).toStdString(), "b");

    V seen;
    while (keep.HasMoreTokens())
        seen.push_back(keep.NextToken().toStdString());
    EXPECT_EQ(seen, (V{"a", "", "b"}));
    EXPECT_THROW(keep.NextToken(), std::out_of_range);
}

TEST(Hashtable, UniqueKeysInOrder)
{
    THashtable table;
    int p = 1, q = 2, r = 3;
    // Put returns the number of entries after the insertion.
    EXPECT_EQ(table.Put(QStringLiteral("a"), &p), 1);
    EXPECT_EQ(table.Put(QStringLiteral("b"), &q), 2);
    EXPECT_EQ(table.Put(QStringLiteral("Tabrix_SCHEMA"), &r), 3);
    try {
        table.Put(QStringLiteral("a"), &q);
        FAIL() << "a duplicate key was accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Key value already exist in the hashtable");
    }
    // The rejected Put changed nothing: the count is still 3 and "a" still leads to its first
    // pointer.
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Get(QStringLiteral("a")), &p);
    EXPECT_EQ(table.Get(QStringLiteral("A")), nullptr);
    EXPECT_EQ(table.Get(QStringLiteral("Tabrix_SCHEMA")), &r);
    EXPECT_EQ(table.Get(QStringLiteral("missing")), nullptr);
    // A null pointer may be stored, but Get then answers as it does for a missing key; only the
    // returned count of 4 shows that the entry exists.
    EXPECT_EQ(table.Put(QStringLiteral(""), nullptr), 4);
    EXPECT_EQ(table.Get(QStringLiteral("")), nullptr);
}
