/*
 * Covers the free functions for text, hex, colours and files, mostly through tables of inputs and
 * exact results. The file tests work in new folders and check the disk as well as the return
 * value, because a failed write has to leave the previous contents whole. Copy failures are
 * checked through the debug log, which a scope object redirects to a private file for the length
 * of one test.
 */
#include "app/debuglog.h"
#include "app/textutil.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {
std::string S(const QString &s) { return s.toStdString(); }

QByteArray ReadAll(const QString &path)
{
    // The marker keeps a file that cannot be opened apart from one that is empty, which would
    // otherwise both read as no bytes.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Debug mode with a log of this test's own; restored afterwards.
class DebugLogScope
{
public:
    // The old mode is captured in the initialiser list, before the body switches debugging on;
    // read later, it would be true each time.
    DebugLogScope() : m_path(testenv::NewFolder() + QStringLiteral("/debug.log")), m_wasOn(GlobalDebugMode)
    {
        GlobalDebugMode = true;
        GlobalDebugLogHandle = OpenDebugLog(m_path);
    }
    ~DebugLogScope()
    {
        CloseDebugLog();
        GlobalDebugMode = m_wasOn;
    }
    // Opens the file a second time by its path while the log is still in use, so it returns only
    // what has already reached the file.
    QString Text() const { return QString::fromUtf8(ReadAll(m_path)); }

private:
    QString m_path;
    bool m_wasOn;
};
} // namespace

TEST(HexTexts, BytesToHexAndBack)
{
    // The leading zero shows that the count and not a terminator ends the input. The two high
    // bytes are negative where char is signed and must still give two digits each.
    const char bytes[] = {0, char(171), char(255)};
    EXPECT_EQ(S(BytesToHex(bytes, 3)), "00ABFF");
    EXPECT_EQ(S(BytesToHex(bytes, 0)), "");
    EXPECT_EQ(S(BytesToHex(bytes, -1)), "");
    EXPECT_EQ(S(BytesToHex(QByteArray("\x01\x7f", 2))), "017F");

    // Capacity counts bytes, not digits. Running out of room is no error: "00ABFF" with capacity 2
    // writes 00 and AB, leaves the rest alone and still returns true.
    struct Case {
        const char *hex;
        int capacity;
        bool ok;
        const char *filled; // hex of the buffer afterwards, 4 bytes preset to EE
    } cases[] = {
        {"00ABFF", 2, true, "00abeeee"},
        {"00abff", 4, true, "00abffee"},
        {"0G", 2, false, "eeeeeeee"},
        {"AB0G", 2, false, "abeeeeee"},   // bytes before the bad pair stay written
        {"ABC", 2, true, "abeeeeee"},     // a last single digit is ignored
        {"ABCD", 0, true, "eeeeeeee"},
        {"ABCD", -3, true, "eeeeeeee"},
        {"", 2, true, "eeeeeeee"},
    };
    for (const Case &c : cases) {
        char buf[4];
        // The EE preset makes untouched bytes visible; with zeros, a written 00 could not be told
        // from no write.
        memset(buf, char(0xEE), sizeof buf);
        EXPECT_EQ(HexToBytes(QString::fromLatin1(c.hex), buf, c.capacity), c.ok) << c.hex;
        EXPECT_EQ(QByteArray(buf, 4).toHex().toStdString(), c.filled) << c.hex;
    }
}

TEST(TextHelpers, UrlEncodeAndCharacterFilters)
{
    EXPECT_EQ(S(UrlEncode(QStringLiteral("a b&c"))), "a+b%26c");
    // Characters above 127 are written as the hex of their UTF-16 code, not as UTF-8 bytes: U+00E9
    // becomes %E9, where UTF-8 would give %C3%A9.
    EXPECT_EQ(S(UrlEncode(QStringLiteral("\u00e9\u4e2d"))), "%E9%4E2D");
    EXPECT_EQ(S(UrlEncode(QStringLiteral("A-z.0_*~/\n"))), "A-z.0_*%7E%2F%0A");
    EXPECT_EQ(S(KeepAlphanumerics(QStringLiteral("a-b_c \u00e91"))), "abc1");
    // The result is cut at 250 characters, so 300 go in and 250 come out.
    EXPECT_EQ(KeepAlphanumerics(QString(300, QLatin1Char('x'))).size(), 250);
    EXPECT_EQ(S(KeepAlnumAndChars(QStringLiteral("my table-1.x!"), QStringLiteral("_-"))), "mytable-1x");
}

TEST(TextHelpers, GetNthWord)
{
    // Words count from 0, from either end, and runs of blanks or line breaks do not produce empty
    // words. With adjust set, the character at the starting end can shift the result by one: in
    // "select a from " the last word is "from", but the trailing blank moves the answer to "a". An
    // index past the words gives an empty text.
    struct Case {
        const char *text;
        int n;
        bool fromEnd;
        bool adjust;
        const char *word;
    } cases[] = {
        {"select a from tbl", 0, true, true, "from"},     // ends in a letter: the word before the last
        {"select a from t1", 0, true, true, "from"},      // a digit
        {"select count(", 0, true, true, "select"},       // a bracket
        {"select a from ", 0, true, true, "a"},           // a blank
        {"select x from sch.", 0, true, true, "sch."},    // a dot: the last word itself
        {"select x from sch.", 0, true, false, "sch."},
        {"a\r\nb  c", 1, false, false, "b"},
        {"a\r\nb  c", 0, false, true, "b"},               // starts with a letter: one further
        {"  a b", 5, false, false, ""},
        {"a b", 5, true, false, ""},
        {"", 0, true, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(S(GetNthWord(QString::fromLatin1(c.text), c.n, c.fromEnd, c.adjust)), c.word) << c.text;
}

TEST(TextHelpers, CaseAndReplacement)
{
    EXPECT_EQ(S(CapitalizeWords(QStringLiteral("hELLO wORLD\tx"))), "Hello World\tX");
    EXPECT_EQ(CapitalizeWords(QStringLiteral("ab\u00e9cD")), QStringLiteral("Ab\u00e9Cd")); // new word after a code above 127
    EXPECT_EQ(S(CapitalizeWords(QString())), "");
    EXPECT_EQ(S(ReplaceChar(QStringLiteral("a\nb\n"), QLatin1Char('\n'), QLatin1Char(' '))), "a b ");
    EXPECT_EQ(S(ReplaceFirstW(QStringLiteral("x.y.z"), QStringLiteral("."), QStringLiteral("::"))), "x::y.z");
    EXPECT_EQ(S(ReplaceFirstW(QStringLiteral("xyz"), QStringLiteral("q"), QStringLiteral("w"))), "xyz");
    // The replacement is searched again, so replacing "a" with "aa" would never finish without the
    // limit. Each of the 1000 rounds adds one character to the first, which makes 1001.
    EXPECT_EQ(ReplaceAllW(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("aa"), 1000).size(), 1001);
    EXPECT_EQ(S(ReplaceAllW(QStringLiteral("a,b,c"), QStringLiteral(","), QStringLiteral(";"), 1000)), "a;b;c");
    // An empty search text leaves the input unchanged.
    EXPECT_EQ(S(ReplaceAllW(QStringLiteral("a,b,c"), QString(), QStringLiteral(";"), 1000)), "a,b,c");
    // The whole text comes back in lower case, not just the match; only the replacement keeps its
    // own case.
    EXPECT_EQ(S(ReplaceFirstIgnoreCase(QStringLiteral("SELECT X FROM T"), QStringLiteral("From"), QStringLiteral("IN"))),
              "select x IN t");
    // Removal repeats until nothing matches: taking "ab" out of "aabb" leaves another "ab", which
    // goes too.
    EXPECT_EQ(S(RemoveSubstring(QStringLiteral("aabb"), QStringLiteral("ab"))), "");
    EXPECT_EQ(S(RemoveSubstring(QStringLiteral("xaby"), QString())), "xaby");
    EXPECT_EQ(S(ExtractTrailingIndexText(QStringLiteral(" abc "))), "abc");
    EXPECT_EQ(S(ExtractTrailingIndexText(QStringLiteral("name_index  0000000012"))), "0000000012");
}

TEST(TextHelpers, TrimAndFields)
{
    // TrimW stops at control codes such as 01, while TrimControl below strips them together with
    // the blanks.
    EXPECT_EQ(TrimW(QString::fromUtf16(u" \t\r\n\x01 x \x02\n")), QString::fromUtf16(u"\x01 x \x02"));
    EXPECT_EQ(TrimRightW(QStringLiteral("  x \t")), QStringLiteral("  x"));
    EXPECT_EQ(TrimControl(QString::fromUtf16(u"\x01 x \x1f")), QStringLiteral("x"));
    EXPECT_TRUE(EndsWithW(QStringLiteral("file.SQL"), QStringLiteral(".SQL")));
    EXPECT_FALSE(EndsWithW(QStringLiteral("file.SQL"), QStringLiteral(".sql")));
    // An empty ending does not count as a match, unlike in QString::endsWith.
    EXPECT_FALSE(EndsWithW(QStringLiteral("x"), QString()));
    EXPECT_FALSE(EndsWithW(QString(), QStringLiteral("x")));
    EXPECT_FALSE(EndsWithW(QStringLiteral("x"), QStringLiteral("xx")));

    const QString text = QStringLiteral("a,b,,c");
    // Fields count from 1. Field 3 is really empty, while 0 and 5 are out of range, yet all three
    // return the same empty text, so a caller cannot tell them apart.
    const char *expected[] = {"", "a", "b", "", "c", ""};
    for (int n = 0; n <= 5; ++n)
        EXPECT_EQ(S(GetDelimitedField(text, QStringLiteral(","), n)), expected[n]) << n;
    EXPECT_EQ(S(GetDelimitedField(QStringLiteral("x|||y|||z"), QStringLiteral("|||"), 3)), "z");
    // With an empty delimiter the whole text is field 1.
    EXPECT_EQ(S(GetDelimitedField(QStringLiteral("x"), QString(), 1)), "x");
}

TEST(TextHelpers, ColourNames)
{
    // Red sits in the lowest byte and blue in the highest of the three, so Navy is 0x800000. Names
    // are case-sensitive, and an unknown one gives 0, the same number as black.
    EXPECT_EQ(ColorNameToColor(QStringLiteral("Red")), 0x0000FFu);
    EXPECT_EQ(ColorNameToColor(QStringLiteral("Navy")), 0x800000u);
    EXPECT_EQ(ColorNameToColor(QStringLiteral("Silver")), 0xC0C0C0u);
    EXPECT_EQ(ColorNameToColor(QStringLiteral("red")), 0u);
    EXPECT_EQ(ColorNameToColor(QStringLiteral("Teal")), 0x808000u);
    EXPECT_EQ(ColorNameToQColor(QStringLiteral("Olive")), QColor(128, 128, 0));
}

TEST(FileHelpers, WriteBufferReplacesAtOnceAndReportsFailure)
{
    const QString dir = testenv::NewFolder();
    const QString path = dir + QStringLiteral("/out.bin");
    EXPECT_TRUE(WriteBufferToFile(QByteArray("old contents"), path));
    EXPECT_TRUE(WriteBufferToFile("new", 3, path));
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    EXPECT_TRUE(WriteBufferToFile(QByteArray(), path));
    // An empty buffer still leaves a file behind; a missing one would read as the marker text.
    EXPECT_EQ(ReadAll(path), QByteArray());
    // Hidden files are listed too, so that a leftover with a leading dot would be counted.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left

    QString error;
    EXPECT_FALSE(WriteBufferToFile(QByteArray("x"), dir + QStringLiteral("/no/such/folder/f"), &error));
    EXPECT_FALSE(error.isEmpty());

    // A path that names a folder cannot be replaced by a file.
    EXPECT_FALSE(WriteBufferToFile(QByteArray("x"), dir));
    EXPECT_TRUE(QFileInfo(dir).isDir());

    // A folder that cannot be written keeps the old file whole.
    const QString locked = testenv::NewFolder();
    const QString keep = locked + QStringLiteral("/keep.txt");
    ASSERT_TRUE(WriteBufferToFile(QByteArray("precious"), keep));
    // Without write permission on the folder no new file can be created next to the target. The
    // old file keeps its own permissions, so the expected failure comes from the folder alone.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // A root user passes permission checks regardless of the mode bits, so the failure cannot be
    // provoked there.
    if (QFileInfo(locked).isWritable()) {
        GTEST_LOG_(INFO) << "running with rights that ignore folder permissions";
    } else {
        EXPECT_FALSE(WriteBufferToFile(QByteArray("lost?"), keep));
        EXPECT_EQ(ReadAll(keep), QByteArray("precious"));
    }
    // Write permission comes back so that the folder's contents can be deleted again.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(FileHelpers, SizesNamesAndTemporaryFiles)
{
    const QString dir = testenv::NewFolder();
    EXPECT_EQ(FileSizeOf(dir + QStringLiteral("/missing.txt")), -1);
    EXPECT_EQ(FileSizeOf(dir), -1); // a folder is no file
    ASSERT_TRUE(WriteBufferToFile(QByteArray(10, 'x'), dir + QStringLiteral("/b.log")));
    ASSERT_TRUE(WriteBufferToFile(QByteArray(7, 'x'), dir + QStringLiteral("/a.log")));
    EXPECT_EQ(FileSizeOf(dir + QStringLiteral("/b.log")), 10);
    // Both logs match the pattern. The answer 7 belongs to a.log, which was created last but sorts
    // first.
    EXPECT_EQ(FileSizeOf(dir + QStringLiteral("/*.log")), 7);
    EXPECT_EQ(FileSizeOf(dir + QStringLiteral("/?.txt")), -1);
    {
        // Sizes beyond 32 bits come out whole (a sparse file takes no room).
        QFile big(dir + QStringLiteral("/big.dat"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(5LL * 1024 * 1024 * 1024));
    }
    // 5 GiB cut to 32 bits would come out as 1 GiB, so a narrow type anywhere on the way shows up
    // here.
    EXPECT_EQ(FileSizeOf(dir + QStringLiteral("/big.dat")), 5LL * 1024 * 1024 * 1024);

    const QString t1 = MakeTempFileName();
    const QString t2 = MakeTempFileName();
    EXPECT_NE(t1, t2);
    EXPECT_TRUE(QFileInfo(t1).fileName().startsWith(QLatin1String("qzs")));
    EXPECT_TRUE(t1.endsWith(QLatin1String(".tmp")));
    // The file already exists, with no contents, when its name is returned, so the caller has to
    // remove it even if it is never used.
    EXPECT_EQ(FileSizeOf(t1), 0);
    QFile::remove(t1);
    QFile::remove(t2);

    EXPECT_EQ(S(ForceFileExtension(QStringLiteral("Query.SQL"), QStringLiteral("sql"))), "Query.SQL");
    EXPECT_EQ(S(ForceFileExtension(QStringLiteral("Query"), QStringLiteral("sql"))), "Query.sql");
    // The extension counts only with its dot, so a name that merely ends in the same letters still
    // gets one.
    EXPECT_EQ(S(ForceFileExtension(QStringLiteral("Querysql"), QStringLiteral("sql"))), "Querysql.sql");
    // The folder part keeps its final slash, so folder and name joined give the path back.
    EXPECT_EQ(S(ExtractFolderPart(QStringLiteral("/home/u/x.sql"))), "/home/u/");
    EXPECT_EQ(S(ExtractFolderPart(QStringLiteral("x.sql"))), "");
    EXPECT_EQ(S(ExtractNamePart(QStringLiteral("/home/u/x.sql"))), "x.sql");
    EXPECT_EQ(S(ExtractNamePart(QStringLiteral("x.sql"))), "x.sql");
}

TEST(FileHelpers, CopyFileLogged)
{
    // Has to be in place before the first copy, as the messages checked below are read from its
    // file.
    DebugLogScope log;
    const QString dir = testenv::NewFolder();
    const QString source = dir + QStringLiteral("/src.txt");
    ASSERT_TRUE(WriteBufferToFile(QByteArray("payload"), source));

    EXPECT_TRUE(CopyFileLogged(source, dir + QStringLiteral("/copy.txt")));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/copy.txt")), QByteArray("payload"));

    const QString missing = dir + QStringLiteral("/nothing.txt");
    EXPECT_FALSE(CopyFileLogged(missing, dir + QStringLiteral("/x.txt")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Error: Wanted to copy file ") + missing + QStringLiteral(" to ")
                                    + dir + QStringLiteral("/x.txt, but source file not found")));

    const QString badTarget = dir + QStringLiteral("/no/such/dir/y.txt");
    EXPECT_FALSE(CopyFileLogged(source, badTarget));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Error: Unable to copy file: ") + source + QStringLiteral(" to ")
                                    + badTarget + QStringLiteral(". ")));
    // The source is closed again: it can be removed and replaced.
    EXPECT_TRUE(QFile::remove(source));
}

// A write cut short (here by the file size limit, which stops root too)
// fails and leaves the old file whole, with no temporary file behind.
TEST(TextUtil, WriteCutShortKeepsTheOldFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("cutshort"));
    const QString path = dir + QStringLiteral("/data.txt");
    ASSERT_TRUE(WriteBufferToFile(QByteArray("old text"), path));

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, which allows an unprivileged
    // process to raise the soft one again.
    small.rlim_cur = 4;
    // Crossing the limit raises SIGXFSZ, which ends the process by default. Once ignored, the
    // write returns an error that the function can report.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    // The result is kept and checked later, because the limit covers the whole process and would
    // also hit test output sent to a file.
    const bool written = WriteBufferToFile(QByteArray("new text, longer than the limit"), path, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(path), QByteArray("old text"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("data.txt")});
}
