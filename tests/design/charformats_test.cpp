// The stored character formats: a line's split, round trips of blanks, the
// written file (CR LF, UTF-8, an empty file for no formats, the old file kept
// when writing fails) and the wizard's Pre-Defined Formats entries.
#include "design/charformats.h"
#include "filesizelimit.h"
#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Returns the raw bytes, so CR LF and UTF-8 are compared as stored. A file that can't be opened
// gives "<missing>", which keeps a lost file apart from an empty one.
QByteArray ReadAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(CharFormats, LinesSplitAsWritten)
{
    // Two rows have no usable separator, and there the format is expected to start at position 25
    // with the description left empty. In "abc...zXYZ" the z stands at 25, which gives "zXYZ". An
    // x with 24 blanks fills positions 0 to 24, so the comma at 25 stays part of the format.
    struct Case {
        const char *what;
        QString line;
        QString description;
        QString format;
    } cases[] = {
        {"written", CharFormatLine(QStringLiteral("  Part No"), QStringLiteral(" P-#### ")), QStringLiteral("Part No"),
         QStringLiteral(" P-#### ")},
        {"no separator", QStringLiteral("abcdefghijklmnopqrstuvwxyzXYZ"), QString(), QStringLiteral("zXYZ")},
        {"short run", QStringLiteral("x") + QString(24, QLatin1Char(' ')) + QStringLiteral(",y"), QString(),
         QStringLiteral(",y")},
        {"comma in format", CharFormatLine(QStringLiteral("Pair"), QStringLiteral("#,#")), QStringLiteral("Pair"),
         QStringLiteral("#,#")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TCharFormat f = SplitCharFormatLine(c.line);
        EXPECT_EQ(f.description, c.description);
        EXPECT_EQ(f.format, c.format);
    }
}

TEST(CharFormats, TheFileHoldsOnlyWholePairs)
{
    const QString file = testenv::NewFolder(QStringLiteral("fmt")) + QStringLiteral("/sFormat.dat");
    QString error;
    // Of the four pairs two reach the file: one with a format of blanks and one with an empty
    // description are dropped without making the write fail.
    ASSERT_TRUE(WriteCharFormats(file,
                                 {{QStringLiteral(" Größe"), QStringLiteral(" ## ")},
                                  {QStringLiteral("no format"), QStringLiteral("  ")},
                                  {QString(), QStringLiteral("###")},
                                  {QStringLiteral("Code"), QStringLiteral("$$-##")}},
                                 &error))
        << error.toStdString();
    // The separator is 70 blanks and a comma. The blank before the description is stored too and
    // goes away on reading, while the blanks around a format survive both ways because they are
    // part of it.
    EXPECT_EQ(ReadAll(file), (QStringLiteral(" Größe") + QString(70, QLatin1Char(' ')) + QStringLiteral(", ## \r\n")
                              + QStringLiteral("Code") + QString(70, QLatin1Char(' ')) + QStringLiteral(",$$-##\r\n"))
                                 .toUtf8());
    const QStringList lines = ReadCharFormatLines(file);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(SplitCharFormatLine(lines.at(0)).description, QStringLiteral("Größe"));
    EXPECT_EQ(SplitCharFormatLine(lines.at(0)).format, QStringLiteral(" ## "));

    // The wizard's list: four built-in entries, then the file's.
    const QStringList entries = PredefinedFormatEntries(file);
    // Four built-in entries plus two from the file put "Code" at index 5.
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(FormatOfEntry(entries.at(0)), QStringLiteral("<<Custom>>"));
    EXPECT_EQ(DescriptionOfEntry(entries.at(1)), QStringLiteral("Social Security Number"));
    EXPECT_EQ(FormatOfEntry(entries.at(1)), QStringLiteral("###-##-####"));
    EXPECT_EQ(FormatOfEntry(entries.at(2)), QStringLiteral("(###) ###-####"));
    EXPECT_EQ(FormatOfEntry(entries.at(3)), QStringLiteral("#########"));
    EXPECT_EQ(FormatOfEntry(entries.at(5)), QStringLiteral("$$-##"));
    EXPECT_EQ(PredefinedFormatIndex(entries, QStringLiteral("(###) ###-####")), 2);
    EXPECT_EQ(PredefinedFormatIndex(entries, QStringLiteral("$$-##")), 5);
    // A format that isn't in the list gives 0, the index of "<<Custom>>", and not -1.
    EXPECT_EQ(PredefinedFormatIndex(entries, QStringLiteral("nothing like it")), 0);

    // A write that fails keeps the old file and says why.
    {
        // The one line would take 4 + 70 + 1 + 4 + 2 = 81 bytes, well over the 16 allowed.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(WriteCharFormats(file, {{QStringLiteral("Long"), QStringLiteral("####")}}, &error));
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not write ")));
    EXPECT_EQ(ReadCharFormatLines(file), lines);

    // No pair left: the file is emptied, not kept.
    ASSERT_TRUE(WriteCharFormats(file, {{QStringLiteral("x"), QString()}}, &error));
    // An empty result means that the file still exists, as ReadAll would give "<missing>"
    // otherwise.
    EXPECT_EQ(ReadAll(file), QByteArray());
    EXPECT_EQ(PredefinedFormatEntries(file).size(), 4);
}

} // namespace
