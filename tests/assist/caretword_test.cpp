// The word before the caret that names a code template.
#include "assist/caretword.h"

#include <gtest/gtest.h>

// Dots, dollar signs, underscores and percent signs count as word characters, while a blank or an
// opening parenthesis ends the word. A caret of 99 in "abc" is taken as the end of the text.
TEST(CaretWord, TakesTheWordCharactersBeforeTheCaret)
{
    struct Case {
        const char *text;
        int caret;
        const char *word;
    };
    const Case cases[] = {
        {"select today", 12, "today"}, {"select t.today", 14, "t.today"}, {"x = $UID%", 9, "$UID%"},
        {"select today ", 13, ""},     {"select tod", 10, "tod"},         {"a(b_1", 5, "b_1"},
        {"", 0, ""},                   {"abc", 99, "abc"},                {"abc", 1, "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetWordBeforeCaret(QString::fromUtf8(c.text), c.caret), QString::fromUtf8(c.word)) << c.text;
}
