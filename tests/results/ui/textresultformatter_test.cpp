#include "results/ui/resultdisplay.h"
#include "results/textresultformatter.h"

#include <gtest/gtest.h>

TEST(TextResultFormatter, ColumnWidths)
{
    struct Case {
        int sqlType;
        qint64 displaySize;
        int nameLength;
        int width;
    };
    const Case cases[] = {
        {4, 10, 2, 12},        // integer: +2
        {-3, 16, 3, 32},       // variable binary: doubled
        {-2, 4, 1, 8},         // binary: doubled
        {-4, 16, 3, 16},       // long variable binary: not doubled
        {1, 3, 4, 4},          // at least the name
        {12, 1, 1, 4},         // at least 4
        {12, 100000, 3, 4096}, // at most 4096
        {3, 4095, 1, 4096},    // decimal 4095 + 2, capped
        {-3, 3000, 2, 4096},   // doubled, capped
        {8, 15, 20, 20},       // double: 17, name longer
        {12, -1, 5, 5},        // a driver that reports no size
    };
    for (const Case &c : cases)
        EXPECT_EQ(TTextResultFormatter::ColumnWidth(c.sqlType, c.displaySize, c.nameLength), c.width)
            << c.sqlType << " " << c.displaySize;
    for (int type : {4, 3, 2, 5, 7, 6, -6, -5, 8})
        EXPECT_TRUE(TTextResultFormatter::IsNumericType(type)) << type;
    for (int type : {1, 12, -1, -8, -9, -10, 91, 93, -2, -7, 0})
        EXPECT_FALSE(TTextResultFormatter::IsNumericType(type)) << type;
}

TEST(TextResultFormatter, LinesWithRightAlignedNumbers)
{
    TTextResultFormatter f(true);
    f.AddColumn(QStringLiteral("id"), 4, 10);     // 12 wide, right-aligned
    f.AddColumn(QStringLiteral("bin"), -3, 16);   // 32 wide
    f.AddColumn(QStringLiteral("code"), 1, 3);    // 4 wide, cut to 4
    ASSERT_EQ(f.Columns().size(), 3);
    EXPECT_EQ(f.Columns()[0].rightAlign, 1);
    EXPECT_EQ(f.Columns()[1].rightAlign, 0);
    EXPECT_EQ(f.Columns()[2].width, 4);

    EXPECT_EQ(f.HeaderLine(), "id" + QString(11, ' ') + "bin" + QString(30, ' ') + "code ");
    EXPECT_EQ(f.DashLine(), QString(12, '-') + ' ' + QString(32, '-') + ' ' + QString(4, '-') + ' ');
    EXPECT_EQ(f.RowLine({QStringLiteral("42"), QStringLiteral("01ABFF"), QStringLiteral("abcdef")}),
              QString(10, ' ') + "42 01ABFF" + QString(27, ' ') + "abcd ");
    // A right-aligned value longer than its width is written whole and pushes
    // the following columns right.
    EXPECT_EQ(f.RowLine({QStringLiteral("12345678901234"), QString(), QStringLiteral("x")}),
              "12345678901234 " + QString(33, ' ') + "x    ");
    // Missing values count as empty; every line ends with a blank.
    EXPECT_EQ(f.RowLine({}), QString(12, ' ') + ' ' + QString(32, ' ') + ' ' + QString(4, ' ') + ' ');
}

// A driver that describes a column without a size (PostgreSQL's bytea): the
// width says nothing about the values, so they are not cut.
TEST(TextResultFormatter, ColumnsWithoutASizeKeepTheirValuesWhole)
{
    TTextResultFormatter f(true);
    f.AddColumn(QStringLiteral("data"), -4, 0);
    f.AddColumn(QStringLiteral("c"), 12, 2);
    EXPECT_EQ(f.Columns()[0].width, 4);
    EXPECT_FALSE(f.Columns()[0].cutValues);
    EXPECT_EQ(f.RowLine({QStringLiteral("01abff"), QStringLiteral("xyz")}), QStringLiteral("01abff xyz  "));
    EXPECT_EQ(f.RowLine({QStringLiteral("01"), QStringLiteral("x")}), QStringLiteral("01   x    "));
}

// Where each NULL stands in its line: at the start of a left-aligned cell,
// at the end of a right-aligned one, as much as the cell shows; a value not
// marked NULL has no span, whatever it reads.
TEST(TextResultFormatter, NullSpansFollowTheAlignment)
{
    TTextResultFormatter f(true);
    f.AddColumn(QStringLiteral("id"), 4, 10);  // 12 wide, right-aligned
    f.AddColumn(QStringLiteral("name"), 12, 6); // 6 wide
    f.AddColumn(QStringLiteral("c"), 1, 2);     // 4 wide: "NULL" just fits
    f.AddColumn(QStringLiteral("w"), 12, 0);    // no size: never cut
    const QString null = QStringLiteral("NULL");
    struct Case {
        QStringList values;
        QList<bool> nulls;
        QList<TTextSpan> spans;
    };
    const Case cases[] = {
        {{null, null, null, null}, {true, true, true, true}, {{8, 4}, {13, 4}, {20, 4}, {25, 4}}},
        {{null, null, null, null}, {false, false, false, false}, {}},         // the text 'NULL'
        {{QStringLiteral("7"), null, QString(), null}, {false, true, false, true}, {{13, 4}, {25, 4}}},
        {{null, QStringLiteral("abcdefgh"), null, QStringLiteral("x")}, {true, false, true, false}, {{8, 4}, {20, 4}}},
        {{null}, {true}, {{8, 4}}}, // missing values count as empty, not NULL
    };
    for (const Case &c : cases) {
        QList<TTextSpan> spans;
        const QString line = f.RowLine(c.values, c.nulls, &spans);
        EXPECT_EQ(line, f.RowLine(c.values)) << c.values.join(',').toStdString();
        ASSERT_EQ(spans.size(), c.spans.size()) << c.values.join(',').toStdString();
        for (qsizetype i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i], c.spans[i]) << i << ": " << line.toStdString();
            EXPECT_EQ(line.mid(spans[i].start, spans[i].length), null) << i;
        }
    }
}

TEST(TextResultFormatter, NumbersStayLeftWithoutRightAlign)
{
    TTextResultFormatter f(false);
    f.AddColumn(QStringLiteral("n"), 4, 3); // still 5 wide
    EXPECT_EQ(f.Columns()[0].rightAlign, 0);
    EXPECT_EQ(f.RowLine({QStringLiteral("7")}), QStringLiteral("7     "));
    EXPECT_EQ(f.RowLine({QStringLiteral("1234567")}), QStringLiteral("12345 "));
    EXPECT_EQ(TTextResultFormatter::PadToWidth(QStringLiteral("abc"), 5, '.'), QStringLiteral("abc.."));
    EXPECT_EQ(TTextResultFormatter::PadToWidth(QStringLiteral("abcdef"), 3, '.'), QStringLiteral("abc"));
    EXPECT_EQ(TTextResultFormatter::PadToWidth(QStringLiteral("abc"), 0, '.'), QString());
}

TEST(ResultDisplayTexts, ScriptDirectives)
{
    struct Case {
        QString script;
        QString value;
    };
    const QString key = QStringLiteral("qz_TabTitle");
    const Case cases[] = {
        {QStringLiteral("-- qz_TabTitle Sales\nselect * from sales"), QStringLiteral(" Sales")},
        {QStringLiteral("select 1\r\n  -- qz_TabTitle  Two words  \r\n"), QStringLiteral("  Two words")},
        {QStringLiteral("--qz_TabTitle"), QString()},           // only the key: no value
        {QStringLiteral("-- qz_TabTitle"), QString()},          // key + 3 characters is not enough
        {QStringLiteral("--  qz_TabTitle"), QStringLiteral("")}, // long enough, empty value
        {QStringLiteral("select 'qz_TabTitle x'"), QString()},  // not a comment line
        {QStringLiteral("select 1"), QString()},
        {QStringLiteral("-- QZ_TABTITLE x"), QString()},        // letter case counts
        {QStringLiteral("-- other\n-- qz_TabTitle First\n-- qz_TabTitle Second"), QStringLiteral(" First")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TResultDisplay::GetScriptDirective(key, c.script), c.value) << c.script.toStdString();
}

TEST(ResultDisplayTexts, StatementCellAndColumnWidths)
{
    EXPECT_EQ(TResultDisplay::StatementCellText(QStringLiteral("  select 1; ")), QStringLiteral("select 1"));
    EXPECT_EQ(TResultDisplay::StatementCellText(QStringLiteral("-- title\nselect a /* x */ from t;")),
              QStringLiteral("select a         from t"));
    EXPECT_EQ(TResultDisplay::StatementCellText(QStringLiteral("select ';'")), QStringLiteral("select ';'"));

    EXPECT_EQ(TResultDisplay::ColumnPixelWidth(10, 40), 350);     // 40-character name
    EXPECT_EQ(TResultDisplay::ColumnPixelWidth(2, 1), 50);        // at least 5 characters
    EXPECT_EQ(TResultDisplay::ColumnPixelWidth(100000, 4), 350);  // at most 35
    EXPECT_EQ(TResultDisplay::ColumnPixelWidth(12, 4), 120);
}
