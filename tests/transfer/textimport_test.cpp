// The text import: the line reader over encodings, line ends and its length
// limit, the delimited splitter's quoting, and whole runs into SQLite and
// PostgreSQL tables with good and bad lines mixed.
#include "transfer/numbertext.h"
#include "transfer/textfilereader.h"
#include "transfer/textimport.h"

#include "app/msgmanager.h"
#include "app/startupsettings.h"
#include "dbaccess/connectionkey.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "messagelogcapture.h"
#include "testenv.h"

#include <QFile>
#include <cmath>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {
// Puts the bytes on disk unchanged, so a test controls encoding and line ends exactly. On failure
// it returns an empty path rather than asserting, and the caller's own expectations then have to
// show it. The QFile closes when the function returns, so the data is flushed before a reader
// opens the path.
QString WriteFile(const QByteArray &bytes)
{
    static int made = 0;
    const QString path = testenv::NewFolder() + QStringLiteral("/in%1.txt").arg(++made);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Reads until the reader answers anything but Line. The end of the file and a failure both end the
// loop, and only TooLong fills error, so a caller that cares must pass error and look at it. Lines
// read before the failure are still returned. When ends is given, it grows in step with the
// result: entry i is the line end of line i.
QStringList ReadAllLines(const QString &path, QString *error = nullptr, QStringList *ends = nullptr)
{
    TTextFileReader reader(path);
    QStringList lines;
    QString line;
    qint64 count = 0;
    for (;;) {
        const auto r = reader.ReadLine(line, count);
        if (r == TTextFileReader::TooLong && error)
            *error = reader.ErrorText();
        if (r != TTextFileReader::Line)
            break;
        lines << line;
        if (ends)
            *ends << reader.LineEnd();
    }
    return lines;
}

} // namespace

TEST(TextFileReader, EncodingsAndLineEndsGiveTheSameLines)
{
    // One text mixes both line ends, has an empty line in the middle and ends without a line feed.
    // It therefore gives four lines, the third empty and the last closed by the end of the file.
    const QString text = QStringLiteral("id,name\r\n1,Grüße 数据\n\n2,last");
    const QStringList expected{QStringLiteral("id,name"), QStringLiteral("1,Grüße 数据"), QString(),
                               QStringLiteral("2,last")};
    // Encodes the text in UTF-16 with or without a byte order mark. Without one, the reader has
    // only the bytes themselves to tell the encoding by.
    const auto utf16 = [&](QStringConverter::Encoding e, bool mark) {
        QStringEncoder enc(e, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        // encode() returns a lazy result that refers to the encoder, so it is turned into a
        // QByteArray here while enc still exists.
        return QByteArray(enc.encode(text));
    };
    // The Latin-1 row relies on its accented bytes not being valid UTF-8. In the row for a split
    // line end, 65535 x's fill all but one byte of a 64 KiB read, so the carriage return is the
    // last byte of the first read and the line feed the first byte of the second.
    const struct {
        const char *name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"UTF-8", text.toUtf8(), expected},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), expected},
        {"UTF-16 LE with its mark", utf16(QStringConverter::Utf16LE, true), expected},
        {"UTF-16 BE with its mark", utf16(QStringConverter::Utf16BE, true), expected},
        {"UTF-16 LE without a mark", utf16(QStringConverter::Utf16LE, false), expected},
        {"Latin-1", QStringLiteral("a,Grüße\r\nb,é").toLatin1(), {QStringLiteral("a,Grüße"), QStringLiteral("b,é")}},
        {"a final line feed adds no line", QByteArray("a\nb\n"), {"a", "b"}},
        {"a lone carriage return stays", QByteArray("a\rb\r\n"), {"a\rb"}},
        {"an empty file", QByteArray(), {}},
        // Lines across the reader's 64 KiB reads, a line end split by one.
        {"a line end across two reads", QByteArray(65535, 'x') + "\r\ny\r\n",
         {QString(65535, QLatin1Char('x')), QStringLiteral("y")}},
        {"a line over two reads", "a\n" + QByteArray(70000, 'x') + "\nb",
         {QStringLiteral("a"), QString(70000, QLatin1Char('x')), QStringLiteral("b")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadAllLines(WriteFile(c.bytes)), c.lines) << c.name;
    // Each line's own end is told apart, whatever the encoding.
    const QStringList ends{QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\n"), QString()};
    // Only the cases built from the shared text have the line ends listed above, and comparing
    // their lines with expected picks them out. The last entry is empty because no line end
    // follows "2,last".
    for (const auto &c : cases) {
        if (c.lines != expected)
            continue;
        QStringList found;
        ReadAllLines(WriteFile(c.bytes), nullptr, &found);
        EXPECT_EQ(found, ends) << c.name;
    }
}

TEST(TextFileReader, ALineOfMoreThanTheLimitEndsTheReadingWithAnError)
{
    // The limit counts the content without its line feed: exactly limit bytes plus "\n" still pass
    // and reading goes on to "next", while one byte more is refused.
    const qint64 limit = TTextFileReader::MaxLineBytes;
    QString error;
    const QStringList atLimit = ReadAllLines(WriteFile(QByteArray(limit, 'x') + "\nnext\n"), &error);
    ASSERT_EQ(atLimit.size(), 2);
    EXPECT_EQ(atLimit.at(0).size(), limit);
    EXPECT_EQ(atLimit.at(1), QStringLiteral("next"));
    EXPECT_TRUE(error.isEmpty());

    // The line before the long one is kept, but "next" is not reached: the reading ends at the
    // failure instead of skipping to the following line. The error string is still empty here from
    // the first half, so a text in it can only come from this call.
    const QStringList over = ReadAllLines(WriteFile("first\n" + QByteArray(limit + 1, 'x') + "\nnext\n"), &error);
    EXPECT_EQ(over, QStringList{QStringLiteral("first")});
    EXPECT_FALSE(error.isEmpty());

    // A NUL past the first bytes (where it would make the file UTF-16).
    TTextFileReader nul(WriteFile(QByteArray(299, 'h') + "\n" + QByteArray("a\0b\nc\n", 6)));
    QString line;
    // ReadLine sets this to the bytes taken by that one line, its line end included, and not to a
    // running total. The second line is a, NUL, b and a line feed, hence 4 below, although 300
    // bytes came before it. The NUL flag is likewise set afresh by each call, as the third read
    // shows.
    qint64 count = 0;
    bool hasNul = false;
    ASSERT_EQ(nul.ReadLine(line, count, &hasNul), TTextFileReader::Line);
    EXPECT_FALSE(hasNul);
    ASSERT_EQ(nul.ReadLine(line, count, &hasNul), TTextFileReader::Line);
    EXPECT_TRUE(hasNul);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(nul.ReadLine(line, count, &hasNul), TTextFileReader::Line);
    EXPECT_FALSE(hasNul);
    EXPECT_EQ(line, QStringLiteral("c"));

    TTextFileReader skip(WriteFile("1\n2\n"));
    // The result is the number of bytes passed over: "1\n" is 2. Asking for more lines than are
    // left gives -1, as here where 5 are wanted and one remains.
    EXPECT_EQ(skip.SkipLines(1), 2);
    EXPECT_EQ(skip.SkipLines(5), -1);
    EXPECT_EQ(TTextFileReader(QStringLiteral("/nonexistent/x.csv")).IsOpen(), false);
}

// A quote opens a quoted value only at the start of a field; elsewhere it is plain text, so ab"c
// stays as it is. Text after a closing quote is appended to the value, which turns "ab"cd into
// abcd. An empty text is one empty value, not none, and a trailing delimiter adds one more empty
// value.
TEST(DelimitedSplitter, QuotingFollowsTheUsualCsvRules)
{
    const struct {
        const char *name;
        QString delimiter;
        QString text;
        bool complete;
        QStringList values;
    } cases[] = {
        {"plain", ",", "a,b,c", true, {"a", "b", "c"}},
        {"empty and trailing", ",", "a,,", true, {"a", "", ""}},
        {"empty line", ",", "", true, {""}},
        {"quoted comma", ",", "1,,\"x, y\"", true, {"1", "", "x, y"}},
        {"doubled qualifier", ",", "\"say \"\"hi\"\"\",2", true, {"say \"hi\"", "2"}},
        {"quote inside a value is ordinary", ",", "ab\"c,d", true, {"ab\"c", "d"}},
        {"line break kept", ",", "1,\"two\nlines\"", true, {"1", "two\nlines"}},
        {"unclosed", ",", "1,\"open", false, {"1", "open"}},
        {"tab", "\t", "a\t\"b\tc\"\td", true, {"a", "b\tc", "d"}},
        {"two-character delimiter", "||", "a||b|c||", true, {"a", "b|c", ""}},
        {"text after the closing quote", ",", "\"ab\"cd,e", true, {"abcd", "e"}},
        {"empty quoted", ",", "\"\",x", true, {"", "x"}},
        {"a delimiter beyond ASCII", "¦", "ä¦\"b¦c\"¦", true, {"ä", "b¦c", ""}},
    };
    for (const auto &c : cases) {
        TDelimitedSplitter splitter(c.delimiter, QStringLiteral("\""));
        QStringList values;
        // A false result means the text ended inside quotes. The values are filled even then, with
        // the open one last, so the caller can add the next line and split again.
        EXPECT_EQ(splitter.Split(c.text, values), c.complete) << c.name;
        EXPECT_EQ(values, c.values) << c.name;
    }
}

TEST(NumberText, ReadsTheTextsQtReadsInTheCLocaleAlike)
{
    // The quick path must neither take a text QString::toDouble refuses nor
    // read one it takes differently.
    const char *texts[] = {"0", "-0", "1.5", "+5", "007", ".5", "5.", "-1.25e-3", "1E10", "12345678901234567890",
                           "0.1", "1e400", "1e-400", "inf", "-inf", "nan", "1,000", "1.000,5", "0x10", "1e", "e5",
                           "--1", "1-", " 2 ", "\t3", "abc", "", ".", "+", "1 000", "1..2", "١٢"};
    for (const char *utf8 : texts) {
        const QString text = QString::fromUtf8(utf8);
        bool ok = false, expectedOk = false;
        const double value = CLocaleToDouble(text, &ok);
        const double expected = QStringView(text).toDouble(&expectedOk);
        EXPECT_EQ(ok, expectedOk) << utf8;
        // NaN is unequal to itself, so for "nan" only the two ok flags are compared. A refused
        // text is not compared by value either.
        if (ok && expectedOk && !std::isnan(expected)) {
            EXPECT_EQ(value, expected) << utf8;
        }
    }
    double value = 0;
    // The length is passed separately and all of it must belong to the number: five characters of
    // "2.5e1" give 25, while the sixth character x makes the whole text fail. Zero length is
    // refused too.
    EXPECT_TRUE(ParseNumberText("2.5e1", 5, &value));
    EXPECT_EQ(value, 25.0);
    EXPECT_FALSE(ParseNumberText("2.5e1x", 6, &value));
    EXPECT_FALSE(ParseNumberText("", 0, &value));
}

// ---- runs --------------------------------------------------------------------

namespace {
// The names with a space and mixed case work only if the importer quotes them. The two-column key
// lets a test make a row fail in the database itself, and varchar(10) and numeric(10,2) give
// values that are too long or of the wrong kind. The column order is the field order of the files
// below.
const char *kMyTable = "create table \"my table\" (\"id a\" integer, \"Line No\" integer, name varchar(10), "
                       "amount numeric(10,2), born date, note text, primary key (\"id a\", \"Line No\"))";

// Runs a delimited import of `content` into "my table"; the rows inserted.
qint64 RunCsv(TDirectDB *db, const QByteArray &content, TTextImporter &request, int fieldCount = 6)
{
    // Fills in everything but the skipped lines, the progress callback and the error limit, which
    // stay as the caller has them. Row numbers start at 1, so firstRowToImport = 2 leaves out the
    // heading. The request keeps a plain pointer to db, which must outlive the run.
    request.sourceFileName = WriteFile(content);
    request.delimiter = QStringLiteral(",");
    request.textQualifier = QStringLiteral("\"");
    request.isDelimited = true;
    request.fieldCount = fieldCount;
    request.firstRowToImport = 2;
    request.targetTableName = QStringLiteral("my table");
    request.connection = db;
    return ImportTextFile(request);
}

void CheckMixedRun(TDirectDB *db, const std::function<QString(const QString &)> &query)
{
    const QString longNote(10000, QLatin1Char('n'));
    const QByteArray content = QByteArray("id a,Line No,name,amount,born,note\n")
                               + "1,1,Grüße 数据,1.5,2024-01-05,first 😀 ü\n"     // line 2
                               + "1,2,abcdefghijkl,2,2024-01-06,cut\n"            // 3: name cut
                               + "1,3,x,abc,2024-01-07,bad number\n"              // 4: fails
                               + "1,4,x,3,2024-02-30,bad date\n"                  // 5: fails
                               + "1,1,x,4,2024-01-08,duplicate\n"                 // 6: fails
                               + "1,5,x, ,2024-01-09,\"empty amount\"\n"          // 7: NULL amount
                               + "1,6,x,5\n"                                      // 8: ragged
                               + "1,7,x,6,2024-01-10," + longNote.toUtf8() + "\n" // 9
                               + "1,8,\"a,\"\"b\"\"\",7,2024-01-11,\"two\nlines\"\n"
                               // 11: a quoted CR LF arrives as it is, the record's own CR LF does not
                               + "1,9,x,8,2024-01-12,\"three\r\nlines\r\n\r\nhere\"\r\n";
    MessageLog log;
    TTextImporter request;
    EXPECT_EQ(RunCsv(db, content, request), 6) << log.Text().toStdString();
    EXPECT_EQ(request.lastError, QString());
    const QString text = log.Text();
    for (const char *line : {"Line 3, column 3", "Line 4, column 4", "Line 5, column 5", "Line 6.", "Line 8 holds 4"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    EXPECT_EQ(log.Errors(), 5);
    EXPECT_EQ(query("select count(*) from \"my table\""), QStringLiteral("6"));
    EXPECT_EQ(query("select name from \"my table\" where \"Line No\" = 1"), QStringLiteral("Grüße 数据"));
    // SQLite does not enforce the length of a varchar, so the cut to ten characters has to happen
    // before the row reaches the database.
    EXPECT_EQ(query("select name from \"my table\" where \"Line No\" = 2"), QStringLiteral("abcdefghij"));
    EXPECT_EQ(query("select count(*) from \"my table\" where amount is null"), QStringLiteral("1"));
    EXPECT_EQ(query("select length(note) from \"my table\" where \"Line No\" = 7"), QStringLiteral("10000"));
    EXPECT_EQ(query("select name || note from \"my table\" where \"Line No\" = 8"), QStringLiteral("a,\"b\"two\nlines"));
    EXPECT_EQ(query("select note from \"my table\" where \"Line No\" = 9"), QStringLiteral("three\r\nlines\r\n\r\nhere"));
    EXPECT_EQ(query("select born from \"my table\" where \"Line No\" = 1"), QStringLiteral("2024-01-05"));
    EXPECT_EQ(query("select note from \"my table\" where \"Line No\" = 1"), QStringLiteral("first 😀 ü"));
}
} // namespace

TEST(TextImportRun, MixedLinesIntoSqlite)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec(kMyTable), QString());
    // Declared after the fixture, so it is destroyed first: the connection object is gone before
    // the fixture of its database is.
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    // The checks query by connection string instead of through db, so they do not depend on the
    // importer's own connection.
    CheckMixedRun(&db, [&](const QString &sql) { return odbctest::QueryScalar(lite.ConnectionString(), sql); });
}

TEST(TextImportRun, MixedLinesIntoPostgres)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(pg.Exec(kMyTable), QString());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), pg.ConnectionString(), true, false);
    ASSERT_TRUE(db.connected);
    CheckMixedRun(&db, [&](const QString &sql) { return odbctest::QueryScalar(pg.ConnectionString(), sql); });
}

// The blocks share one database and table, so each has to leave the table as the next one needs
// it. The results differ by kind: -1 is a run refused before it starts, while 0 or more is the
// number of rows inserted, even when the run was cut short and lastError is set.
TEST(TextImportRun, RefusalsLimitsAndProgress)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec(kMyTable), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    const auto count = [&] { return odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"my table\""); };
    {
        MessageLog log;
        TTextImporter request;
        request.sourceFileName = QStringLiteral("/nonexistent/in.csv");
        request.connection = &db;
        request.targetTableName = QStringLiteral("my table");
        request.fieldCount = 6;
        EXPECT_EQ(ImportTextFile(request), -1);
        EXPECT_EQ(log.Errors(), 1);
    }
    {
        MessageLog log;
        TTextImporter request;
        // The extra field is refused before the first row is inserted, so the table stays empty.
        EXPECT_EQ(RunCsv(&db, "h\n1,1,a,1,2024-01-01,n,7\n", request, 7), -1) << "7 fields on 6 columns";
        EXPECT_TRUE(request.lastError.contains(QLatin1String("7 fields"))) << request.lastError.toStdString();
        EXPECT_EQ(count(), QStringLiteral("0"));
    }
    {
        TTextImporter request;
        EXPECT_EQ(RunCsv(&db, "", request), 0) << "empty file";
    }
    {
        MessageLog log;
        MaxErrors limit(3);
        QByteArray content = "h\n";
        for (int i = 1; i <= 6; ++i)
            content += QByteArray("1,") + QByteArray::number(i) + ",x,bad,2024-01-01,n\n";
        content += "1,99,x,1,2024-01-01,n\n";
        TTextImporter request;
        EXPECT_EQ(RunCsv(&db, content, request), 0);
        EXPECT_EQ(log.Errors(), 5) << "four failed lines and the closing error";
        EXPECT_FALSE(request.lastError.isEmpty());
        EXPECT_FALSE(log.Text().contains(QLatin1String("Line 6,")));
    }
    {
        MessageLog log;
        QByteArray content = "h\n1,1,x,1,2024-01-01,n\n" + QByteArray(TTextFileReader::MaxLineBytes + 1, 'x')
                             + "\n1,2,x,1,2024-01-01,n\n";
        TTextImporter request;
        EXPECT_EQ(RunCsv(&db, content, request), 1);
        EXPECT_TRUE(request.lastError.contains(QLatin1String("Line 3"))) << request.lastError.toStdString();
        // The next block inserts the key (1, 1) again, which would fail as a duplicate if this row
        // stayed.
        lite.Exec("delete from \"my table\"");
    }
    {
        // A quote that never closes: the record grows a line at a time (each
        // looked at once) until it passes the line limit, which ends the run
        // there as a long line does; what follows is not read as records.
        MessageLog log;
        QByteArray content = "h\n1,1,x,1,2024-01-01,n\n1,2,x,1,2024-01-01,\"";
        const QByteArray line(999, 'q');
        while (content.size() < TTextFileReader::MaxLineBytes + 4096)
            content += line + '\n';
        content += "\"\n1,3,x,1,2024-01-01,n\n";
        TTextImporter request;
        EXPECT_EQ(RunCsv(&db, content, request), 1);
        EXPECT_EQ(request.lastError,
                  QStringLiteral("Line 3 holds more than 1048575 bytes; the import stopped there after 1 rows."));
        EXPECT_TRUE(log.Text().contains(QLatin1String("Line 3: a quoted value is not closed."))) << log.Text().toStdString();
        EXPECT_EQ(log.Errors(), 2) << log.Text().toStdString();
        lite.Exec("delete from \"my table\"");
    }
    {
        // Skip 2 lines, first row 2: the file's fourth line is the first imported.
        QByteArray content = "junk\njunk\nheader\n";
        for (int i = 1; i <= 250; ++i)
            content += QByteArray("2,") + QByteArray::number(i) + ",x,1,2024-01-01,n\n";
        TTextImporter request;
        // The first row is counted after the skipped lines: 2 lines of junk go, then row 1 is the
        // heading and row 2, the file's fourth line, is the first imported.
        request.linesToSkip = 2;
        QList<int> codes;
        QList<qint64> rows;
        request.sourceFileName = WriteFile(content);
        request.delimiter = QStringLiteral(",");
        request.isDelimited = true;
        request.fieldCount = 6;
        request.firstRowToImport = 2;
        request.targetTableName = QStringLiteral("my table");
        request.connection = &db;
        // The callback first gets negative codes for the stages before the rows, -2 with the
        // number of skipped lines and then -1. Codes from 0 up come with the rows done so far,
        // ending with 100 and all 250.
        EXPECT_EQ(ImportTextFile(request, [&](int code, qint64 n) {
                      codes << code;
                      rows << n;
                  }),
                  250);
        // An assertion and not an expectation, because the at() calls below need these entries to
        // exist.
        ASSERT_GE(codes.size(), 3);
        EXPECT_EQ(codes.at(0), -2);
        EXPECT_EQ(rows.at(0), 2);
        EXPECT_EQ(codes.at(1), -1);
        EXPECT_EQ(codes.last(), 100);
        EXPECT_EQ(rows.last(), 250);
        EXPECT_EQ(count(), QStringLiteral("250"));
    }
    {
        // Stop from the progress sink: the rows reported are the rows kept.
        lite.Exec("delete from \"my table\"");
        QByteArray content = "h\n";
        for (int i = 1; i <= 500; ++i)
            content += QByteArray("3,") + QByteArray::number(i) + ",x,1,2024-01-01,n\n";
        TTextImporter request;
        qint64 reported = -1;
        request.sourceFileName = WriteFile(content);
        request.delimiter = QStringLiteral(",");
        request.isDelimited = true;
        request.fieldCount = 6;
        request.firstRowToImport = 2;
        request.targetTableName = QStringLiteral("my table");
        request.connection = &db;
        const qint64 n = ImportTextFile(request, [&](int code, qint64 rows) {
            // Only the first report of 200 rows or more is remembered, and the flag is set from
            // inside the callback while the import runs. If the importer inserted further rows
            // after that report, or dropped some it had reported, n or the table's count would
            // differ from it. Without such a report, reported stays -1 and the check fails.
            if (code >= 0 && rows >= 200 && reported < 0) {
                reported = rows;
                request.stopRequested = true;
            }
        });
        EXPECT_EQ(n, reported);
        EXPECT_EQ(count(), QString::number(reported));
    }
}

namespace {
// Many rows, so that they go to the driver in several arrays of a batch
// each: rows failing on the server inside an array fail alone, counted and
// named by their lines; the error limit ends the run at the failure past it,
// with the rows before it kept and none after it.
void CheckFailuresInsideArrays(TDirectDB *db, const std::function<QString(const QString &)> &query,
                               const std::function<void(const char *)> &exec)
{
    // Builds a heading and count rows. The lists hold file line numbers, one more than the row
    // number. The amount is always the row number plus 0.25, even for a duplicate, so later
    // queries can tell whether values stayed with their own row.
    const auto rowsOf = [](int count, const QList<int> &duplicatesAt) {
        QByteArray content = "h\n";
        for (int i = 1; i <= count; ++i) {
            // Line i + 1 holds row i; a duplicate repeats row 1's key.
            const int key = duplicatesAt.contains(i + 1) ? 1 : i;
            // Notes in turn: text beyond ASCII, an empty text, NULL (they
            // must come back alike when a failed batch is sent again).
            const QByteArray note = i % 3 == 0 ? QByteArray("Grüße 数据") : QByteArray(i % 3 == 1 ? "\"\"" : "");
            content += QByteArray("4,") + QByteArray::number(key) + ",x," + QByteArray::number(i) + ".25,2024-01-01,"
                       + note + "\n";
        }
        return content;
    };
    {
        MessageLog log;
        TTextImporter request;
        // 1,501 is in the middle of the second batch, 2,001 the first row of
        // the third, 2,501 its last row.
        EXPECT_EQ(RunCsv(db, rowsOf(2500, {1501, 2001, 2501}), request), 2497) << log.Text().toStdString();
        EXPECT_EQ(request.lastError, QString());
        EXPECT_EQ(log.Errors(), 3) << log.Text().toStdString();
        for (const char *line : {"Line 1501.", "Line 2001.", "Line 2501."})
            EXPECT_TRUE(log.Text().contains(QLatin1String(line))) << line << "\n" << log.Text().toStdString();
        EXPECT_EQ(query("select count(*) from \"my table\""), QStringLiteral("2497"));
        EXPECT_EQ(query("select count(*) from \"my table\" where \"Line No\" in (1499, 1501, 2000, 2002, 2499)"),
                  QStringLiteral("4"));
        EXPECT_EQ(query("select sum(amount) from \"my table\" where \"Line No\" between 1499 and 1502"),
                  QStringLiteral("4502.75")); // 1499.25 + 1501.25 + 1502.25 (1500's line failed)
        // Rows 1500, 2000 and 2500 failed: of the rest, 832 hold the text,
        // 833 an empty text and 832 NULL.
        EXPECT_EQ(query(QStringLiteral("select count(*) from \"my table\" where note = 'Grüße 数据'")),
                  QStringLiteral("832"));
        // Of 2500 rows, 833 have a number divisible by 3, 834 leave 1 and 833 leave 2. The failed
        // rows 1500, 2500 and 2000 take one from each group, leaving 832, 833 and 832. An empty
        // quoted value must stay an empty text and an unquoted one NULL.
        EXPECT_EQ(query("select count(*) from \"my table\" where note = ''"), QStringLiteral("833"));
        EXPECT_EQ(query("select count(*) from \"my table\" where note is null"), QStringLiteral("832"));
        exec("delete from \"my table\"");
    }
    {
        MessageLog log;
        MaxErrors limit(1);
        TTextImporter request;
        // A bad number (failing before the array) and then a duplicate inside
        // one: the second failure ends the run; rows up to it are kept.
        QByteArray content = rowsOf(1500, {701});
        content.replace("4,300,x,300.25", "4,300,x,abc");
        EXPECT_EQ(RunCsv(db, content, request), 698) << log.Text().toStdString();
        EXPECT_FALSE(request.lastError.isEmpty());
        EXPECT_TRUE(log.Text().contains(QLatin1String("Line 301, column 4"))) << log.Text().toStdString();
        EXPECT_TRUE(log.Text().contains(QLatin1String("Line 701."))) << log.Text().toStdString();
        EXPECT_EQ(query("select count(*) from \"my table\""), QStringLiteral("698"));
        EXPECT_EQ(query("select max(\"Line No\") from \"my table\""), QStringLiteral("699"));
        exec("delete from \"my table\"");
    }
    {
        // Without a key nothing fails, so no replay hides rows sent twice or
        // not at all: every line arrives once.
        exec("drop table \"my table\"");
        exec("create table \"my table\" (\"id a\" integer, \"Line No\" integer, name varchar(10), "
             "amount numeric(10,2), born date, note text)");
        MessageLog log;
        TTextImporter request;
        EXPECT_EQ(RunCsv(db, rowsOf(2500, {}), request), 2500) << log.Text().toStdString();
        EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
        EXPECT_EQ(query("select count(*) from \"my table\""), QStringLiteral("2500"));
        // The total alone would also be 2500 if one row were sent twice and another lost; the
        // distinct count rules that out, and the amounts show that the columns of a row stayed
        // together.
        EXPECT_EQ(query("select count(distinct \"Line No\") from \"my table\""), QStringLiteral("2500"));
        EXPECT_EQ(query("select count(*) from \"my table\" where amount = \"Line No\" + 0.25"), QStringLiteral("2500"));
        exec("drop table \"my table\"");
        // Puts back the table with its key, as the caller created it.
        exec(kMyTable);
    }
}
} // namespace

TEST(TextImportRun, FailingRowsInsideArraysSqlite)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec(kMyTable), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    // The exec callback expects an empty error text from each statement, so a failed clean-up
    // shows where it happens and not as a wrong count later.
    CheckFailuresInsideArrays(
        &db, [&](const QString &sql) { return odbctest::QueryScalar(lite.ConnectionString(), sql); },
        [&](const char *sql) { EXPECT_EQ(lite.Exec(sql), QString()); });
}

TEST(TextImportRun, FailingRowsInsideArraysPostgres)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(pg.Exec(kMyTable), QString());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), pg.ConnectionString(), true, false);
    ASSERT_TRUE(db.connected);
    CheckFailuresInsideArrays(
        &db, [&](const QString &sql) { return odbctest::QueryScalar(pg.ConnectionString(), sql); },
        [&](const char *sql) { EXPECT_EQ(pg.Exec(sql), QString()); });
}

// ---- templates -----------------------------------------------------------------

TEST(TextImportTemplate, WrittenTemplatesReadBackAndRun)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec(kMyTable), QString());
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    const QString folder = testenv::NewFolder();
    TTextImporter request;
    // The second row ends with a tab and nothing after it, so it still has six fields and its note
    // becomes NULL, which is checked further down.
    request.sourceFileName = WriteFile("h\n4\t1\tx\t1.25\t2024-03-01\tGrüße 数据\n4\t2\ty\t2\t2024-03-02\t\n");
    request.delimiter = QStringLiteral("\t");
    request.textQualifier = QStringLiteral("\"");
    request.isDelimited = true;
    request.fieldCount = 6;
    request.firstRowToImport = 2;
    request.targetTableName = QStringLiteral("my table");
    request.connection = &db;
    const QString path = folder + QStringLiteral("/report.qte");
    ASSERT_TRUE(WriteTemplate(request, path)) << request.lastError.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // The whole file is compared, including order, the literal tab as delimiter, CR LF line ends
    // and no line end after the last tag. Passing both values to one arg() call replaces them in a
    // single pass, so a percent sign in the first cannot be taken for a placeholder.
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TextImportTemplate>\n"
                                            "\t<sourceFileName>%1</sourceFileName>\n\t<delimiter>\t</delimiter>\n"
                                            "\t<textQualifier>\"</textQualifier>\n\t<isDelimited>yes</isDelimited>\n"
                                            "\t<fieldStartPos/>\n\t<fieldName/>\n\t<fieldCount>6</fieldCount>\n"
                                            "\t<linesToSkip>0</linesToSkip>\n\t<firstRowToImport>2</firstRowToImport>\n"
                                            "\t<targetTableName>my table</targetTableName>\n\t<targetDBName/>\n"
                                            "\t<uid>tester</uid>\n\t<dsn>%2</dsn>\n\t<pwd/>\n</TextImportTemplate>")
                                 .arg(request.sourceFileName, lite.Dsn())
                                 .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    // Masks out the other bits: neither the group nor others may read the file, which holds the
    // user name and connection data.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    TTextImporter back;
    ASSERT_TRUE(ReadTemplate(back, path, false, nullptr));
    EXPECT_EQ(back.delimiter, QStringLiteral("\t"));
    EXPECT_EQ(back.sourceFileName, request.sourceFileName);
    EXPECT_TRUE(back.isDelimited);
    EXPECT_EQ(back.fieldCount, 6);
    EXPECT_EQ(back.firstRowToImport, 2);
    EXPECT_EQ(back.targetTableName, QStringLiteral("my table"));
    // Reading a template only fills in the settings here and opens no connection.
    EXPECT_EQ(back.connection, nullptr);

    TTextImporter run;
    // With no connection given, the import connects by the template's own dsn. The request's
    // pointer is null again afterwards, so it does not refer to a connection made only for the
    // run.
    EXPECT_EQ(ImportWithTemplate(run, nullptr, path), 2) << run.lastError.toStdString();
    EXPECT_EQ(run.connection, nullptr);
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select note from \"my table\" where \"Line No\" = 1"),
              QStringLiteral("Grüße 数据"));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"my table\" where note is null"),
              QStringLiteral("1"));

    // Refusals: no dsn, an empty one, a data source that does not connect.
    const auto variant = [&](const QString &from, const QString &to) {
        const QString name = folder + QStringLiteral("/v%1.qte").arg(qHash(to));
        QFile out(name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QString(written).replace(from, to).toUtf8());
        return name;
    };
    const QString dsnElement = QStringLiteral("<dsn>%1</dsn>").arg(lite.Dsn());
    // The element is removed, left empty or filled with blanks, and all three must be refused as a
    // wrong format, before any attempt to connect.
    for (const QString &broken : {QString(), QStringLiteral("<dsn></dsn>"), QStringLiteral("<dsn>  </dsn>")}) {
        MessageLog log;
        TTextImporter r;
        EXPECT_FALSE(ReadTemplate(r, variant(dsnElement, broken), false, nullptr)) << broken.toStdString();
        EXPECT_TRUE(r.lastError.contains(QLatin1String("is not in an expected export template format")));
    }
    MessageLog log;
    TTextImporter failing;
    // This template is well formed, so it is read and fails only at connecting. The result is then
    // 0 and not -1, so a caller has to look at lastError to tell this from a run without rows.
    EXPECT_EQ(ImportWithTemplate(failing, nullptr, variant(dsnElement, QStringLiteral("<dsn>NoSuchSource</dsn>"))), 0);
    EXPECT_TRUE(failing.lastError.startsWith(QLatin1String("Unable to establish connection"))) << failing.lastError.toStdString();
    EXPECT_EQ(failing.connection, nullptr);
}

TEST(TextImportTemplate, ATemplateOfAConnectionStringConnectsAgain)
{
    // The SQLite driver completes "Driver=...;Database=..." as "DSN=;Database=...":
    // the template must keep a string that opens the database again.
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec(kMyTable), QString());
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                 QStringLiteral("Driver=SQLite3;Database=") + lite.File() + QStringLiteral(";"), true, false);
    ASSERT_TRUE(db.connected) << db.GetErrorListText(true).toStdString();
    // The key must still begin with the driver given by the caller, not with the empty DSN of the
    // completed string, since the template has to connect by it later.
    EXPECT_TRUE(ConnectionKey(&db).startsWith(QStringLiteral("Driver=SQLite3;"))) << ConnectionKey(&db).toStdString();
    TTextImporter request;
    request.connection = &db;
    request.sourceFileName = WriteFile("id a,Line No,name,amount,born,note\n1,1,a,1,2024-01-01,n\n1,2,b,2,,\n");
    request.delimiter = QStringLiteral(",");
    request.textQualifier = QStringLiteral("\"");
    request.isDelimited = true;
    request.fieldCount = 6;
    request.firstRowToImport = 2;
    request.targetTableName = QStringLiteral("my table");
    const QString qte = testenv::NewFolder() + QStringLiteral("/cs.qte");
    ASSERT_TRUE(WriteTemplate(request, qte));
    MessageLog log;
    TTextImporter again;
    // The second request knows nothing but the template, so the two rows prove that the stored
    // string opens the same database file. The empty date and note in the second line arrive as a
    // full row, not as an error.
    EXPECT_EQ(ImportWithTemplate(again, nullptr, qte), 2) << log.Text().toStdString();
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "select count(*) from \"my table\""), QStringLiteral("2"));
}
