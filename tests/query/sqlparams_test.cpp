// Parameter markers: finding them, the data-type list, the guess while
// typing, and putting the values in with their quotes.
#include "query/sqlparams.h"

#include "app/sqltext.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

namespace {
const QString kPad(68, QLatin1Char(' '));
const QString kChar = QStringLiteral("Character") + kPad + QStringLiteral("'");
const QString kNum = QStringLiteral("Numeric") + kPad;
const QString kDate = QStringLiteral("Date time") + kPad + QStringLiteral("'");

struct Answers {
    QList<bool> replies; // taken in order; Yes when none is left
    QStringList asked;
    QStringList refused;
    TParamQuestions Questions()
    {
        TParamQuestions q;
        q.ask = [this](const QString &question) {
            asked << question;
            return replies.isEmpty() ? true : replies.takeFirst();
        };
        q.refuse = [this](const QString &message) { refused << message; };
        return q;
    }
};

// A list that found the markers of `text` and has the given values and
// data-type entries.
TSQLParamList Found(const QString &text, const QList<QPair<QString, QPair<QString, int>>> &values)
{
    TSQLParamList list;
    list.FindParameters(StripSqlComments(text), QStringLiteral("::"));
    for (const auto &v : values) {
        TSQLParam *p = list.Find(v.first);
        EXPECT_NE(p, nullptr) << v.first.toStdString();
        if (p) {
            p->value = v.second.first;
            p->typeIndex = v.second.second;
        }
    }
    return list;
}

const QStringList kEntries = {kChar, kNum, kDate};
} // namespace

TEST(QueryParams, MarkersAndNames)
{
    struct Case {
        const char *text;
        QStringList names;
        int count;
    };
    const Case cases[] = {
        {"select 1", {}, 0},
        {"where a = ::a and b = ::ab", {"a", "ab"}, 2},
        // One parameter used twice: listed once, counted twice.
        {"where x = ::id or y = ::id", {"id"}, 2},
        // Names are case-sensitive.
        {"where x = ::Id or y = ::id", {"Id", "id"}, 2},
        // A comma ends a name: list items stay apart.
        {"where x in (::a, ::b)", {"a", "b"}, 2},
        // Hyphen, point, slash, digits, underscore and grave accent are name characters.
        {"x = ::from.date-1/2_`z", {"from.date-1/2_`z"}, 1},
        // A prefix without a name character after it: the empty name.
        {"x = :: and y = ::", {""}, 2},
        // Characters beyond ASCII end a name.
        {"x = ::caf\xc3\xa9", {"caf"}, 1},
        // A prefix right after a name is a cast, also after a marker's name.
        {"x = ::a::b", {"a"}, 1},
    };
    for (const Case &c : cases) {
        TSQLParamList list;
        EXPECT_EQ(list.FindParameters(QString::fromUtf8(c.text), QStringLiteral("::")), c.count) << c.text;
        EXPECT_EQ(list.UsedNames(), c.names) << c.text;
    }

    // Another prefix, and an empty one that turns parameters off.
    TSQLParamList list;
    EXPECT_EQ(list.FindParameters(QStringLiteral("x = @a and y = ::b"), QStringLiteral("@")), 1);
    EXPECT_EQ(list.UsedNames(), QStringList{QStringLiteral("a")});
    TSQLParamList none;
    EXPECT_EQ(none.FindParameters(QStringLiteral("x = ::a"), QString()), 0);
    EXPECT_TRUE(none.Params().isEmpty());
}

// A marker stands where a value starts; the same characters right after a
// value (a number, a quoted text, a name, a bracket) are a cast and stay.
TEST(QueryParams, CastsAreNoMarkers)
{
    struct Case {
        const char *text;
        QStringList names;
    };
    const Case cases[] = {
        // Casts: after a number, a quoted text, a quoted name, a name, a bracket.
        {"SELECT 3.14159::float8, 'x'::text", {}},
        {"select 1::int, 1e3::numeric, x_1::text", {}},
        {"select \"Col\"::text, `c`::text, ''::text, 'it''s'::text", {}},
        {"select now()::date, arr[1]::int, (a + b)::numeric, '{1}'::int[]", {}},
        {"select caf\xc3\xa9::text from t", {}},
        // Markers: after "=", "(", ",", blanks, the line start, an operator.
        {"where a = ::a", {"a"}},
        {"where a=::b", {"b"}},
        {"where a in (::c,::d)", {"c", "d"}},
        {"::e", {"e"}},
        {"select 1\n::f", {"f"}},
        {"select 1\r\n::g", {"g"}},
        {"where a = -::h", {"h"}},
        // Inside a quoted text the marker after the opening quote is asked for.
        {"where a like '::i%'", {"i"}},
        // Cast and marker side by side.
        {"where a = ::j::int and b = '1'::int", {"j"}},
        {"where a = ::k and b = c::text", {"k"}},
        // A quote inside a comment neither opens nor closes a quoted text.
        {"where a = 1 -- it's\nand b = '::l'", {"l"}},
    };
    for (const Case &c : cases) {
        TSQLParamList list;
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(list.FindParameters(StripSqlComments(text), QStringLiteral("::")), c.names.size()) << c.text;
        EXPECT_EQ(list.UsedNames(), c.names) << c.text;
    }

    // Putting the values in leaves every cast as it was.
    Answers answers;
    const QString script = QStringLiteral("select 3.5::float8, 'x'::text where a = ::a::int and b = (::a) -- c::a");
    TSQLParamList list = Found(script, {{"a", {"7", 1}}});
    QString text = script;
    ASSERT_TRUE(list.ApplyValues(&text, QStringLiteral("::"), kEntries, answers.Questions()));
    EXPECT_EQ(text, QStringLiteral("select 3.5::float8, 'x'::text where a = 7::int and b = (7) -- c::a"));
    // A quote in a comment does not turn the quote after it into a closing one.
    const QString commented = QStringLiteral("-- don't\nselect '::a'");
    TSQLParamList second = Found(commented, {{"a", {"7", 1}}});
    text = commented;
    ASSERT_TRUE(second.ApplyValues(&text, QStringLiteral("::"), kEntries, answers.Questions()));
    EXPECT_EQ(text, QStringLiteral("-- don't\nselect '7'"));
}

TEST(QueryParams, RecordsStayFromOneScriptToTheNext)
{
    TSQLParamList list;
    list.FindParameters(QStringLiteral("x = ::a and y = ::b"), QStringLiteral("::"));
    list.Find(QStringLiteral("a"))->value = QStringLiteral("7");
    list.ClearUsed();
    EXPECT_EQ(list.FindParameters(QStringLiteral("z = ::c or w = ::a"), QStringLiteral("::")), 2);
    EXPECT_EQ(list.UsedNames(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(list.Params().size(), 3);
    EXPECT_EQ(list.Find(QStringLiteral("a"))->value, QStringLiteral("7"));
    EXPECT_FALSE(list.Find(QStringLiteral("b"))->used);
}

TEST(QueryParams, EachMarkerGetsItsOwnValue)
{
    Answers answers;
    const QString script = QStringLiteral("select * from t where a = ::a and b = ::ab");
    TSQLParamList list = Found(script, {{"a", {"1", 1}}, {"ab", {"2", 1}}});
    QString text = script;
    ASSERT_TRUE(list.ApplyValues(&text, QStringLiteral("::"), kEntries, answers.Questions()));
    EXPECT_EQ(text, QStringLiteral("select * from t where a = 1 and b = 2"));
    EXPECT_TRUE(answers.asked.isEmpty());
    // The list is sorted by name, longest first among names that begin alike.
    EXPECT_EQ(list.Params().at(0).name, QStringLiteral("ab"));
}

TEST(QueryParams, ValuesAndQuotes)
{
    struct Case {
        const char *script;
        const char *value;
        int type;
        const char *expected;
    };
    const Case cases[] = {
        {"x = ::p", "42", 1, "x = 42"},
        {"x = ::p", "42", 0, "x = '42'"},
        {"x = ::p", "-1.5e3", 1, "x = -1.5e3"},
        // Quotes inside a quoted value are doubled.
        {"x = ::p", "O'Brien", 0, "x = 'O''Brien'"},
        {"x = ::p", "'; drop table t; --", 0, "x = '''; drop table t; --'"},
        {"x = ::p", "2024-01-02", 2, "x = '2024-01-02'"},
        // The value goes in untrimmed; both places of a marker used twice.
        {"x = ::p or y = ::p", " a ", 0, "x = ' a ' or y = ' a '"},
        // A value holding a marker is not searched again.
        {"x = ::p and y = ::q", "::q", 0, "x = '::q' and y = 'Q'"},
        // Markers inside comments of a used name are replaced too.
        {"x = ::p -- was ::p", "v", 0, "x = 'v' -- was 'v'"},
        // A marker of a name seen only in comments is left alone.
        {"x = ::p /* ::zz */", "v", 0, "x = 'v' /* ::zz */"},
    };
    for (const Case &c : cases) {
        Answers answers;
        const QString script = QString::fromLatin1(c.script);
        TSQLParamList list = Found(script, {{"p", {QString::fromLatin1(c.value), c.type}}});
        if (TSQLParam *q = list.Find(QStringLiteral("q"))) {
            q->value = QStringLiteral("Q");
            q->typeIndex = 0;
        }
        QString text = script;
        EXPECT_TRUE(list.ApplyValues(&text, QStringLiteral("::"), kEntries, answers.Questions())) << c.script;
        EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.script << " / " << c.value;
        EXPECT_TRUE(answers.refused.isEmpty());
    }
}

TEST(QueryParams, ANonNumberForANumericParameterIsRefused)
{
    for (const char *value : {"1; delete from t", "abc", "1,5", "0x10", "1 2"}) {
        Answers answers;
        const QString script = QStringLiteral("delete from t where id = ::id");
        TSQLParamList list = Found(script, {{"id", {QString::fromLatin1(value), 1}}});
        QString text = script;
        EXPECT_FALSE(list.ApplyValues(&text, QStringLiteral("::"), kEntries, answers.Questions())) << value;
        EXPECT_EQ(text, script);
        ASSERT_EQ(answers.refused.size(), 1) << value;
        EXPECT_EQ(answers.refused.at(0), QStringLiteral("The value of parameter: 'id' is not a number. Enter a "
                                                        "number or choose another data type family."));
    }
    for (const char *value : {"1", " -2 ", "+3.25", ".5", "6.", "1E-3"})
        EXPECT_TRUE(IsParamNumber(QString::fromLatin1(value))) << value;
    for (const char *value : {"", " ", "-", "1e", "e5", "1..2", "١"})
        EXPECT_FALSE(IsParamNumber(QString::fromUtf8(value))) << value;
}

TEST(QueryParams, MissingValueOrTypeIsAsked)
{
    const QString script = QStringLiteral("x = ::a and y = ::b");
    // No value for a: No keeps everything as it was.
    {
        Answers answers;
        answers.replies = {false};
        TSQLParamList list = Found(script, {{"a", {"", 0}}, {"b", {"2", 1}}});
        QString text = script;
        EXPECT_FALSE(list.ApplyValues(&text, QStringLiteral("::"), kEntries, answers.Questions()));
        EXPECT_EQ(text, script);
        EXPECT_EQ(answers.asked,
                  QStringList{QStringLiteral("You did not specify a value for parameter: 'a'. Do you wish to continue?")});
    }
    // No data type for b: Yes quotes with the apostrophe.
    {
        Answers answers;
        TSQLParamList list = Found(script, {{"a", {" ", 0}}, {"b", {"it's", -1}}});
        QString text = script;
        EXPECT_TRUE(list.ApplyValues(&text, QStringLiteral("::"), kEntries, answers.Questions()));
        EXPECT_EQ(text, QStringLiteral("x = ' ' and y = 'it''s'"));
        EXPECT_EQ(answers.asked,
                  (QStringList{QStringLiteral("You did not specify the data type for parameter: 'b'. Do you wish to "
                                              "continue?"),
                               QStringLiteral("You did not specify a value for parameter: 'a'. Do you wish to "
                                              "continue?")}));
    }
    // A type index beyond the list (another connection's types) counts as none.
    {
        Answers answers;
        answers.replies = {false};
        TSQLParamList list = Found(QStringLiteral("x = ::a"), {{"a", {"1", 9}}});
        QString text = QStringLiteral("x = ::a");
        EXPECT_FALSE(list.ApplyValues(&text, QStringLiteral("::"), kEntries, answers.Questions()));
        EXPECT_EQ(answers.asked.size(), 1);
    }
}

TEST(QueryParams, TheEmptyNameReplacesTheBarePrefix)
{
    Answers answers;
    const QString script = QStringLiteral("x = :: and y = ::b");
    TSQLParamList list = Found(script, {{"", {"e", 0}}, {"b", {"5", 1}}});
    QString text = script;
    ASSERT_TRUE(list.ApplyValues(&text, QStringLiteral("::"), kEntries, answers.Questions()));
    EXPECT_EQ(text, QStringLiteral("x = 'e' and y = 5"));
}

TEST(QueryParams, DataTypeEntriesFromTheTypeList)
{
    auto type = [](const char *name, qint16 sqlType, const char *prefix, qint16 searchable = 3) {
        TSQLTypeInfo t;
        t.typeName = QString::fromLatin1(name);
        t.sqlType = sqlType;
        t.literalPrefix = QString::fromLatin1(prefix);
        t.searchable = searchable;
        return t;
    };
    const QList<TSQLTypeInfo> types = {
        type("char", SQL_CHAR, "'"),        type("varchar", SQL_VARCHAR, "'"), type("int", SQL_INTEGER, ""),
        type("bigint", SQL_BIGINT, ""),     type("bytea", SQL_LONGVARBINARY, "0x"),
        type("date", SQL_TYPE_DATE, "'"),   type("timestamp", SQL_TIMESTAMP, "'"),
        type("uuid", -11, "'"),             type("uuid", -11, "'"),
        type("blob", SQL_VARBINARY, "", 0), type("wtext", SQL_WVARCHAR, "N'"),
    };
    const QStringList entries = ParamDataTypeEntries(types);
    EXPECT_EQ(entries, (QStringList{kChar, kNum, QStringLiteral("bytea") + kPad + QStringLiteral("0x"), kDate,
                                    QStringLiteral("uuid") + kPad + QStringLiteral("'"),
                                    QStringLiteral("uuid") + kPad + QStringLiteral("'"),
                                    QStringLiteral("Character") + kPad + QStringLiteral("N'")}));
    EXPECT_EQ(ParamQuoteOfEntry(kChar), QStringLiteral("'"));
    EXPECT_EQ(ParamQuoteOfEntry(kNum), QString());
    EXPECT_EQ(ParamQuoteOfEntry(entries.last()), QStringLiteral("N'"));
    EXPECT_TRUE(IsNumericParamEntry(kNum));
    EXPECT_FALSE(IsNumericParamEntry(QStringLiteral("numeric") + kPad));
    EXPECT_TRUE(ParamDataTypeEntries({}).isEmpty());
    // A quote of several characters stands on both sides; its apostrophe is doubled inside.
    EXPECT_EQ(QuoteParamValue(QStringLiteral("a'b"), QStringLiteral("N'")), QStringLiteral("N'a''bN'"));
    EXPECT_EQ(QuoteParamValue(QStringLiteral("a\"b"), QStringLiteral("\"")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(QuoteParamValue(QStringLiteral("a'b"), QString()), QStringLiteral("a'b"));
}

TEST(QueryParams, GuessWhileTyping)
{
    const QStringList entries = {QStringLiteral("bytea") + kPad, kChar, kNum, kDate};
    // A user whose short dates are numeric: a date of 10 characters.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString date = QStringLiteral("12/31/2023");
    ASSERT_TRUE(ReadRegionalDateTime(date).isValid()) << date.toStdString();
    struct Case {
        QString text;
        int expected;
    };
    const Case cases[] = {
        {QStringLiteral("123"), 2},    {QStringLiteral("-5"), 2},    {QStringLiteral("12a"), 1},
        {QStringLiteral("007"), 1},    {QStringLiteral("1.5"), 1},   {QStringLiteral("1234567"), 2},
        {QStringLiteral("abcdefg"), 1}, {date, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GuessParamDataType(entries, c.text, -1), c.expected) << c.text.toStdString();
    // No entry begins with the word: the selection stays.
    EXPECT_EQ(GuessParamDataType({kChar}, QStringLiteral("12"), 0), 0);
    EXPECT_EQ(GuessParamDataType({}, QStringLiteral("12"), -1), -1);
    QLocale::setDefault(saved);
}
