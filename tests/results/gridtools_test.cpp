#include "results/gridcopy.h"
#include "results/gridexport.h"
#include "results/gridtools.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A small grid: row 0 the names, column 0 the row numbers.
struct Table {
    QList<QStringList> rows;
    TCellReader Reader() const
    {
        return [this](int c, int r) { return rows.at(r).at(c); };
    }
};

Table Sample(int dataRows)
{
    Table t;
    t.rows << QStringList{"Row #", "A", "B", "C"};
    for (int r = 1; r <= dataRows; ++r)
        t.rows << QStringList{QString::number(r), QStringLiteral("a%1").arg(r), QStringLiteral("b%1").arg(r),
                              QStringLiteral("c%1").arg(r)};
    return t;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(GridCopy, TabSeparatedLinesWithHeaderOnlyForWholeRows)
{
    const Table t = Sample(60);
    EXPECT_EQ(BuildTabSeparatedCopy(t.Reader(), {1, 3, 3, 5}, 3),
              QStringLiteral("A\tB\tC\r\na3\tb3\tc3\r\na4\tb4\tc4\r\na5\tb5\tc5"));
    EXPECT_EQ(BuildTabSeparatedCopy(t.Reader(), {2, 3, 3, 4}, 3), QStringLiteral("b3\tc3\r\nb4\tc4"));
    EXPECT_EQ(BuildTabSeparatedCopy(t.Reader(), {2, 3, 1, 4}, 3), QString());
    // 51 and 52 rows are built alike.
    for (int bottom : {51, 52}) {
        const QString text = BuildTabSeparatedCopy(t.Reader(), {2, 1, 2, bottom}, 3);
        EXPECT_EQ(text.count(QStringLiteral("\r\n")), bottom - 1);
        EXPECT_TRUE(text.endsWith(QStringLiteral("b%1").arg(bottom)));
    }
}

TEST(GridCopy, LiteralsOfTheColumnTypes)
{
    Table t;
    t.rows << QStringList{"", "NAME", "N"} << QStringList{"1", " O'Brien ", "5"} << QStringList{"2", "Smith", "-1.5"}
           << QStringList{"3", "", "7"};
    const QList<TLiteralQuotes> quotes = {{"'", "'"}, {"", ""}};
    EXPECT_EQ(BuildLiteralCopy(t.Reader(), {1, 1, 2, 2}, quotes),
              QStringLiteral("'O''Brien', 5\r\n'Smith', -1.5\r\n"));
    EXPECT_EQ(BuildLiteralCopy(t.Reader(), {1, 1, 1, 3}, quotes), QStringLiteral("'O''Brien', 'Smith', ''"));
    EXPECT_EQ(BuildLiteralCopy(t.Reader(), {2, 1, 2, 3}, {{}}), QStringLiteral("5, -1.5, 7"));
}

TEST(GridTools, QuickMathNeedsTwoNumbersInOneColumn)
{
    const auto math = ComputeQuickMath({"1", "2"});
    ASSERT_TRUE(math.has_value());
    EXPECT_DOUBLE_EQ(math->sum, 3);
    EXPECT_DOUBLE_EQ(math->min, 1);
    EXPECT_DOUBLE_EQ(math->max, 2);
    EXPECT_DOUBLE_EQ(math->avg, 1.5);
    EXPECT_EQ(QuickMathText(*math), QStringLiteral("Quick Math                       \r\n\r\nSum: 3\r\nMin: 1\r\n"
                                                   "Max: 2\r\nAvg: 1.5\r\n"));
    const auto withSentinel = ComputeQuickMath({"-12344321", "1"});
    ASSERT_TRUE(withSentinel.has_value());
    EXPECT_DOUBLE_EQ(withSentinel->min, -12344321);
    EXPECT_FALSE(ComputeQuickMath({"1"}).has_value());
    EXPECT_FALSE(ComputeQuickMath({"1", ""}).has_value());
    EXPECT_FALSE(ComputeQuickMath({"1", "abc"}).has_value());
}

TEST(GridTools, FitLengthsAndFileNameParts)
{
    EXPECT_EQ(FitColumnLength({"ab", "abc"}, 100), 4);
    EXPECT_EQ(FitColumnLength({QString(250, 'x')}, 1000), 100);
    EXPECT_EQ(FitColumnLength({QString(250, 'x'), "abc"}, 200), 35);
    EXPECT_EQ(FitColumnLength({"   padded text   "}, 200), 11);

    EXPECT_EQ(SafeFileNamePart(QStringLiteral("../x")), QStringLiteral(".._x"));
    EXPECT_EQ(SafeFileNamePart(QStringLiteral("..")), QStringLiteral("_"));
    EXPECT_EQ(SafeFileNamePart(QStringLiteral("a\\b\nc")), QStringLiteral("a_b_c"));
    EXPECT_EQ(SafeExtension(QStringLiteral(".txt")), QStringLiteral("txt"));
    EXPECT_EQ(SafeExtension(QStringLiteral("sh;rm")), QString());

    QByteArray bytes;
    EXPECT_TRUE(CellBytes(QStringLiteral("0A0B"), -2, &bytes));
    EXPECT_EQ(bytes, QByteArray("\x0a\x0b", 2));
    EXPECT_FALSE(CellBytes(QStringLiteral("123456789012345678901234567890"), 12, &bytes)); // a varchar of digits
    EXPECT_TRUE(CellBytes(QStringLiteral("123456789012345678901234567890"), 10000, &bytes)); // unknown: by shape
    EXPECT_FALSE(CellBytes(QStringLiteral("0A0"), -3, &bytes));
}

TEST(GridExport, DelimitedFilesQuoteAndEncodeAsAsked)
{
    Table t;
    t.rows << QStringList{"Row #", "A", "B"} << QStringList{"1", "say \"hi\"", "x\ty"} << QStringList{"2", "Ω", ""};
    const QString dir = testenv::NewFolder(QStringLiteral("export"));
    QString error;
    ASSERT_TRUE(WriteDelimitedFile(dir + "/d.csv", t.Reader(), 3, 3, false, false, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(dir + "/d.csv"),
              QByteArray("\"Row #\",\"A\",\"B\"\r\n\"1\",\"say \"\"hi\"\"\",\"x\ty\"\r\n\"2\",\"\xCE\xA9\",\"\"\r\n"));
    ASSERT_TRUE(WriteDelimitedFile(dir + "/d.txt", t.Reader(), 3, 3, true, false, &error));
    EXPECT_EQ(ReadAll(dir + "/d.txt"), QByteArray("Row #\tA\tB\r\n1\tsay \"hi\"\tx\ty\r\n2\t\xCE\xA9\t\r\n"));
    ASSERT_TRUE(WriteDelimitedFile(dir + "/u.csv", t.Reader(), 1, 2, false, true, &error));
    EXPECT_EQ(ReadAll(dir + "/u.csv"), QByteArray("\xFF\xFE\"\0R\0o\0w\0 \0#\0\"\0,\0\"\0A\0\"\0\r\0\n\0", 28));

    EXPECT_FALSE(WriteDelimitedFile(dir + "/missing/d.csv", t.Reader(), 3, 3, false, false, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to create output file for export. Message = ")));

    ASSERT_TRUE(WriteRtfFile(dir + "/d.rtf", t.Reader(), 3, 3, &error));
    const QByteArray rtf = ReadAll(dir + "/d.rtf");
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("\\u937?"));
    EXPECT_EQ(rtf.count("\\row"), 3);
}

TEST(GridExport, WorkbookCarriesEveryRow)
{
    const int rows = 40001;
    const TCellReader cells = [](int c, int r) {
        return r == 0 ? QStringLiteral("H%1").arg(c) : QStringLiteral("v%1_%2").arg(r).arg(c);
    };
    const QString dir = testenv::NewFolder(QStringLiteral("xlsx"));
    QString error;
    ASSERT_TRUE(WriteXlsxFile(dir + "/Data.xlsx", cells, rows, 3, &error)) << error.toStdString();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), dir + "/Data.xlsx", QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QByteArray sheet = unzip.readAllStandardOutput();
    EXPECT_TRUE(sheet.contains("<row r=\"40001\""));
    EXPECT_TRUE(sheet.contains("v40000_2"));
    EXPECT_FALSE(sheet.contains("<row r=\"40002\""));
}

TEST(ColumnSave, NamesFilesByKeysOrRowNumbersInsideTheFolder)
{
    const QString dir = testenv::NewFolder(QStringLiteral("column"));
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const QStringList values = {"", "first", "", QString::fromLatin1(png.toHex().toUpper()), "dup", "dup2", "up"};
    const QList<QStringList> keys = {{}, {"3", "7"}, {"x"}, {"4", "1"}, {"5", "5"}, {"5", "5"}, {"../x"}};
    TColumnSaveRequest request;
    request.folder = dir;
    request.prefix = QStringLiteral("Data");
    request.extension = QStringLiteral(".txt");
    request.sqlType = -4;
    request.rowCount = int(values.size());
    request.value = [&](int row) { return values.at(row); };
    request.keyValues = [&](int row) { return keys.at(row); };
    TColumnSaveResult result = SaveColumnToFolder(request);
    // Texts that are no hexadecimal of a binary column cannot be decoded:
    // they are written as their text.
    EXPECT_EQ(result.written, 5) << result.error.toStdString();
    EXPECT_EQ(ReadAll(dir + "/Data3_7.txt"), QByteArray("first"));
    EXPECT_EQ(ReadAll(dir + "/Data4_1.txt"), png);
    EXPECT_EQ(ReadAll(dir + "/Data5_5.txt"), QByteArray("dup"));
    EXPECT_EQ(ReadAll(dir + "/Data5_5_2.txt"), QByteArray("dup2"));
    EXPECT_EQ(ReadAll(dir + "/Data.._x.txt"), QByteArray("up"));
    EXPECT_FALSE(QFile::exists(dir + "/../x.txt"));

    request.keyValues = nullptr;
    request.prefix = QStringLiteral("R");
    result = SaveColumnToFolder(request);
    EXPECT_EQ(result.written, 5);
    EXPECT_EQ(ReadAll(dir + "/R1.txt"), QByteArray("first"));
    EXPECT_EQ(ReadAll(dir + "/R6.txt"), QByteArray("up"));

    // A folder that cannot be written: every row is listed.
    const QString locked = testenv::NewFolder(QStringLiteral("locked"));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    request.folder = locked;
    result = SaveColumnToFolder(request);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) {
        EXPECT_EQ(result.failedRows, (QList<int>{1, 3, 4, 5, 6}));
        EXPECT_FALSE(result.error.isEmpty());
    }
    request.extension = QStringLiteral("t/x");
    EXPECT_EQ(SaveColumnToFolder(request).written, 0);
}

} // namespace
