// The value generators of the test-data engine: seeded draws and the random
// pool, NULL chances, masks, unique and keyed strings, numbers fitted to
// their columns, random and sequential dates.
#include "design/gendata.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Holds an engine with an empty sink and no rule list, so the generators are called directly and
// messages go nowhere. Tests set the seed, the pool and the sequences they need themselves before
// drawing values.
class GeneratorTest : public ::testing::Test
{
protected:
    GeneratorTest() : engine(TGenDataSink()) {}
    TGenData engine;
};

TEST_F(GeneratorTest, SeededDrawsAndPool)
{
    // The exact numbers pin down the generator; another algorithm would give different test data
    // for the same seed.
    engine.SeedDraws(1);
    EXPECT_EQ(engine.Draw(), 346);
    EXPECT_EQ(engine.Draw(), 130);
    EXPECT_EQ(engine.Draw(), 10982);

    // The seed set here is used by each filling of the pool, which is why the second call below
    // needs no new seed.
    engine.SetSeed(1);
    engine.fillRandomPool();
    const QByteArray pool = engine.Pool();
    EXPECT_TRUE(pool.startsWith("ciOgW>jd")) << pool.left(8).constData();
    for (const char c : pool)
        ASSERT_TRUE(c >= '1' && c <= 'z');
    // The same seed gives the same pool.
    engine.fillRandomPool();
    EXPECT_EQ(engine.Pool(), pool);
}

TEST_F(GeneratorTest, NullChances)
{
    engine.SeedDraws(7);
    // The ranges for 30 and 1 percent are centred on 3100 and 210 hits in 10000, so the chance
    // lies about one percent above the number asked for. That fits 99 percent hitting each time,
    // while 0 must not hit at all.
    const struct {
        int percent;
        int low;
        int high;
    } cases[] = {{0, 0, 0}, {100, 10000, 10000}, {99, 10000, 10000}, {30, 2800, 3400}, {1, 100, 320}};
    for (const auto &c : cases) {
        int hits = 0;
        for (int i = 0; i < 10000; ++i)
            hits += engine.chance(c.percent) ? 1 : 0;
        EXPECT_GE(hits, c.low) << c.percent;
        EXPECT_LE(hits, c.high) << c.percent;
    }
}

TEST_F(GeneratorTest, MasksAndRandomStrings)
{
    engine.SetSeed(3);
    // Random strings are cut from the pool, so it has to be filled first.
    engine.fillRandomPool();
    // '#' gives a digit, '$' a capital, '^' a small letter, and '%', '@' and '~' mix these; a
    // backslash makes the next character literal. '*' fills up with characters from '1' to 'z':
    // for "AB*" and size 10 it adds exactly 8 when the full length is asked for, otherwise 1 to 7.
    // A mask longer than the size is cut, so "####" with size 2 gives two digits.
    const struct {
        const char *mask;
        int size;
        bool full;
        const char *pattern;
    } cases[] = {
        {"(###) ###-####", 20, false, "^\\(\\d{3}\\) \\d{3}-\\d{4}$"},
        {"\\#@", 10, false, "^#[A-Z0-9]$"},
        {"$^%@~", 10, false, "^[A-Z][a-z][a-z0-9][A-Z0-9][A-Za-z0-9]$"},
        {"AB*", 10, true, "^AB[1-9:;<=>?@A-Z\\[\\\\\\]^_`a-z]{8}$"},
        {"AB*", 10, false, "^AB[1-9:;<=>?@A-Z\\[\\\\\\]^_`a-z]{1,7}$"},
        {"####", 2, false, "^\\d{2}$"},
        {"no mask", 20, false, "^no mask$"},
    };
    for (const auto &c : cases) {
        const QRegularExpression re(QLatin1String(c.pattern));
        for (int i = 0; i < 50; ++i) {
            const QString v =
                engine.generateFormattedString(QLatin1String(c.mask), 0, c.size, false, false, c.full, false, QString());
            ASSERT_TRUE(re.match(v).hasMatch()) << c.mask << " gave " << v.toStdString();
        }
    }
    for (int i = 0; i < 200; ++i) {
        const QString s = engine.randomString(2000, true);
        // A string is capped at 1023 characters however much is asked for, and it is one unbroken
        // piece of the pool.
        ASSERT_EQ(s.size(), 1023);
        ASSERT_TRUE(engine.Pool().contains(s.toLatin1()));
        const QString t = engine.randomString(40, false);
        // Without the full length the result stays below the limit of 40, but a limit of 1 still
        // gives one character.
        ASSERT_GE(t.size(), 2);
        ASSERT_LE(t.size(), 39);
        ASSERT_EQ(engine.randomString(1, false).size(), 1);
    }
}

TEST_F(GeneratorTest, UniqueStringSequences)
{
    // The start is the last value used, so the first result is the one after it. E001 plus 999
    // steps passes E999 and wraps to E000. For "@@", step 1 is 09, steps 2 to 27 are 1A to 1Z and
    // step 28 is 2A. Literal characters are never counted up, and '*' adds nothing to a unique
    // value.
    const struct {
        const char *mask;
        const char *start;
        QStringList expected; // the first values, then the value at `at`
        int at;
        const char *atValue;
    } cases[] = {
        {"E###", "E001", {"E002", "E003", "E004"}, 999, "E000"},
        {"@@", "08", {"09", "1A", "1B"}, 28, "2A"},
        {"\\$$", "$A", {"$B", "$C"}, 26, "$A"},
        {"ab-##*", "ab-98", {"ab-99", "ab-00"}, 3, "ab-01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        // Each case starts from its own value at index 0, the second argument of the calls below.
        engine.ResetSequences({QLatin1String(c.start)});
        QStringList got;
        for (int i = 1; i <= c.at; ++i) {
            const QString v =
                engine.generateFormattedString(QLatin1String(c.mask), 0, 10, true, false, false, false, QString());
            if (i <= c.expected.size())
                got << v;
            if (i == c.at) {
                EXPECT_EQ(v, QLatin1String(c.atValue));
            }
        }
        EXPECT_EQ(got, c.expected);
    }
    // "@@" runs 09, 1A ... 1Z, 2A.
    engine.ResetSequences({QStringLiteral("1Y")});
    EXPECT_EQ(engine.generateFormattedString(QStringLiteral("@@"), 0, 2, true, false, false, false, QString()), "1Z");
    EXPECT_EQ(engine.generateFormattedString(QStringLiteral("@@"), 0, 2, true, false, false, false, QString()), "2A");
    // Without a starting value the first value comes from the mask.
    engine.SeedDraws(5);
    engine.ResetSequences({QString()});
    const QString first = engine.generateFormattedString(QStringLiteral("K###"), 0, 4, true, false, false, false, QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^K\\d{3}$")).match(first).hasMatch()) << first.toStdString();
}

TEST_F(GeneratorTest, NumericKeys)
{
    // One starting value per column index; each column counts on by itself.
    engine.ResetSequences({QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("x")});
    EXPECT_EQ(engine.generateFormattedString(QString(), 0, 6, true, true, false, true, QStringLiteral("0")), "000002");
    EXPECT_EQ(engine.generateFormattedString(QString(), 0, 6, true, true, false, true, QStringLiteral("0")), "000003");
    // The padding text is repeated until the width is reached: 6 becomes 7, and four characters of
    // "ab" fill it up to five.
    EXPECT_EQ(engine.generateFormattedString(QString(), 1, 5, true, true, false, true, QStringLiteral("ab")), "abab7");
    // A seed that is no number counts as 1.
    EXPECT_EQ(engine.generateFormattedString(QString(), 2, 5, true, false, false, true, QString()), "2");
}

TEST_F(GeneratorTest, NumbersFitTheirColumns)
{
    // Digits that do not fit are cut from the end, with no rounding: 1234.56789 with scale 2 gives
    // 1234.56. Whole types have their own upper bound, so 128 becomes 12 for a tiny integer and
    // 40000 becomes 4000 for a small one. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so a detour through one would change it. A minus sign does not count towards the
    // precision.
    const struct {
        const char *text;
        int precision;
        int scale;
        bool decimals;
        int sqlType;
        const char *expected;
    } cases[] = {
        {"123456", 3, 0, false, SQL_NUMERIC, "123"},
        {"200", 3, 0, false, SQL_NUMERIC, "200"},
        {"200", 3, 0, false, SQL_TINYINT, "20"},
        {"127", 3, 0, false, SQL_TINYINT, "127"},
        {"128", 3, 0, false, SQL_TINYINT, "12"},
        {"32767", 5, 0, false, SQL_SMALLINT, "32767"},
        {"40000", 5, 0, false, SQL_SMALLINT, "4000"},
        {"1234.56789", 10, 2, true, SQL_DECIMAL, "1234.56"},
        {"1234.5", 10, 2, true, SQL_DECIMAL, "1234.5"},
        {"1234.56789", 10, 2, false, SQL_DECIMAL, "1234"},
        {"123456.7", 5, 2, true, SQL_NUMERIC, "123.45"},
        {"16777217", 10, 0, false, SQL_INTEGER, "16777217"},
        {"9007199254740993", 19, 0, false, SQL_BIGINT, "9007199254740993"},
        {"-123456", 3, 0, false, SQL_NUMERIC, "-123"},
        {"7", 0, 0, false, SQL_DOUBLE, "7"},
        {"7.125", 15, 0, true, SQL_DOUBLE, "7.125"},
        {"7.125", 15, 0, false, SQL_DOUBLE, "7"},
    };
    for (const auto &c : cases) {
        bool ok = false;
        EXPECT_EQ(TGenData::fitNumber(QLatin1String(c.text), c.precision, c.scale, c.decimals, c.sqlType, &ok),
                  QLatin1String(c.expected))
            << c.text << " p" << c.precision << " s" << c.scale << " t" << c.sqlType;
        EXPECT_TRUE(ok);
    }
    // Starts as true so that only the call itself can turn it to false.
    bool ok = true;
    TGenData::fitNumber(QStringLiteral("abc"), 5, 0, false, SQL_NUMERIC, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(GeneratorTest, NumberSequencesAndRanges)
{
    // Sequence start 1 and increment 5: the state starts at 0.
    engine.ResetSequences({QStringLiteral("0"), QStringLiteral("16777215")});
    QStringList got;
    for (int i = 0; i < 3; ++i)
        got << engine.randomNumber(0, 0, 0, false, true, 5);
    EXPECT_EQ(got, (QStringList{"5", "10", "15"}));
    // Past 2^24 every value stays distinct.
    QSet<QString> seen;
    // The values run across 2^24 = 16777216, from where a float can no longer tell neighbours
    // apart; a merged pair would make the set smaller than 2000.
    for (int k = 0; k < 2000; ++k)
        seen.insert(TGenData::fitNumber(engine.randomNumber(0, 0, 1, false, true, 1), 10, 0, false, SQL_INTEGER));
    EXPECT_EQ(seen.size(), 2000);
    EXPECT_TRUE(seen.contains(QStringLiteral("16777216")));
    EXPECT_TRUE(seen.contains(QStringLiteral("16777217")));

    engine.SeedDraws(11);
    for (int i = 0; i < 500; ++i) {
        // The bounds are passed the wrong way round on purpose: the smaller one is still included
        // and the larger one excluded.
        const qint64 v = engine.randomNumber(100, 10, 0, false, false, 1).toLongLong();
        ASSERT_GE(v, 10);
        ASSERT_LT(v, 100);
        const double d = engine.randomNumber(-5, 5, 0, true, false, 1).toDouble();
        ASSERT_GE(d, -5.0);
        ASSERT_LT(d, 5.0);
    }
    // Equal bounds give the bound itself, without decimals even though they are allowed.
    EXPECT_EQ(engine.randomNumber(42, 42, 0, true, false, 1), "42");
}

TEST_F(GeneratorTest, Dates)
{
    SQL_TIMESTAMP_STRUCT ts{};
    // A range shorter than a day (one hour of 6 May: the engine passes the
    // dates of its bounds) gives its start.
    engine.randomDate(&ts, 3, QDate(2020, 5, 6), QDate(2020, 5, 6), false);
    EXPECT_EQ(QDate(ts.year, ts.month, ts.day), QDate(2020, 5, 6));
    // The parts are unsigned, so a sum of zero means that each of them is zero.
    EXPECT_EQ(ts.hour + ts.minute + ts.second, 0);
    engine.SeedDraws(9);
    for (int i = 0; i < 300; ++i) {
        engine.randomDate(&ts, 0, QDate(2020, 1, 1), QDate(2020, 3, 1), true);
        const QDate d(ts.year, ts.month, ts.day);
        ASSERT_GE(d, QDate(2020, 1, 1));
        ASSERT_LT(d, QDate(2020, 3, 1));
        ASSERT_EQ(ts.second, 0); // scale 0: whole minutes
        ASSERT_LT(ts.hour, 24);
        // Without valid bounds the dates run from 18250 days, 50 years of 365 days, before today
        // to 730 days after it.
        engine.randomDate(&ts, 3, QDate(), QDate(), true);
        const QDate dd(ts.year, ts.month, ts.day);
        ASSERT_GE(dd, QDate::currentDate().addDays(-18250));
        ASSERT_LT(dd, QDate::currentDate().addDays(730));
    }

    // The state of a date sequence is a text of year, month, day and the parts of the time, each
    // followed by a comma.
    engine.ResetSequences({QStringLiteral("2005,3,1,0,0,0,0,"), QStringLiteral("2005,3,1,10,0,0,0,"), QString()});
    QStringList withTime;
    for (int i = 0; i < 5; ++i) {
        // Four records a day are 24 / 4 = 6 hours apart. Unlike the string sequences, the first
        // call returns the starting value itself.
        engine.sequentialDate(&ts, 0, 4, true);
        withTime << QStringLiteral("%1 %2:%3").arg(ts.day).arg(ts.hour).arg(ts.minute);
    }
    EXPECT_EQ(withTime, (QStringList{"1 0:0", "1 6:0", "1 12:0", "1 18:0", "2 0:0"}));
    QStringList days;
    for (int i = 0; i < 3; ++i) {
        // Without a time the hour 10 of the start is dropped and each call moves on one whole day,
        // whatever the records per day.
        engine.sequentialDate(&ts, 1, 4, false);
        days << QStringLiteral("%1 %2").arg(ts.day).arg(ts.hour);
    }
    EXPECT_EQ(days, (QStringList{"1 0", "2 0", "3 0"}));
    // An empty starting value begins the sequence on 1 January 1990.
    engine.sequentialDate(&ts, 2, 1, true);
    EXPECT_EQ(QDate(ts.year, ts.month, ts.day), QDate(1990, 1, 1));
}

} // namespace
