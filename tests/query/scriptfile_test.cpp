/*
 * Checks reading and saving of script files: which encoding is recognised from the bytes, whether
 * the same bytes come back on saving, and what is left on disk when a write fails. The helpers
 * read and write raw bytes with QFile, so the expected content never passes through the code under
 * test. Failed calls must also name the file in their error text.
 */
#include "query/scriptfile.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Builds the bytes by hand from the 16-bit units and adds no mark; callers put one in front where
// a case needs it. Ω (U+03A9) becomes 03 A9 in big-endian and A9 03 in little-endian order.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (bigEndian) {
            out.append(char(u >> 8));
            out.append(char(u & 0xFF));
        } else {
            out.append(char(u & 0xFF));
            out.append(char(u >> 8));
        }
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// calling test. The file is closed on return, so its bytes can be read back at once.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Greek and Chinese letters do not fit in Latin-1, so only a Unicode form can hold this text. The
// CR LF must survive both ways unchanged.
const QString kMixed = QStringLiteral("select 'Grüße Ωμέγα 数据'\r\nfrom t");

} // namespace

// Each form read back and saved: the text, the form found and the bytes
// written (big-endian and mark-less UTF-16 come back little-endian with a mark).
TEST(ScriptFile, EncodingTable)
{
    const QString latinText = QStringLiteral("select 'Grüße' from t");
    // Also the bytes expected after saving in all four UTF-16 cases, whatever byte order or mark
    // they came with.
    const QByteArray le = QByteArray("\xFF\xFE", 2) + utf16(kMixed, false);
    // In the Latin-1 case ü is the single byte FC, which is not valid UTF-8, so the file cannot be
    // taken for that. Plain ASCII is valid UTF-8 and is reported as such.
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
        TScriptEncoding encoding;
        QByteArray saved;
    } cases[] = {
        {"UTF-16 LE with mark", le, kMixed, TScriptEncoding::Utf16, le},
        {"UTF-16 BE with mark", QByteArray("\xFE\xFF", 2) + utf16(kMixed, true), kMixed, TScriptEncoding::Utf16, le},
        {"UTF-16 LE without mark", utf16(kMixed, false), kMixed, TScriptEncoding::Utf16, le},
        {"UTF-16 BE without mark", utf16(kMixed, true), kMixed, TScriptEncoding::Utf16, le},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + kMixed.toUtf8(), kMixed, TScriptEncoding::Utf8Bom,
         QByteArray("\xEF\xBB\xBF") + kMixed.toUtf8()},
        {"UTF-8 without mark", kMixed.toUtf8(), kMixed, TScriptEncoding::Utf8, kMixed.toUtf8()},
        {"Latin-1", latinText.toLatin1(), latinText, TScriptEncoding::Latin1, latinText.toLatin1()},
        {"plain ASCII", QByteArray("select 1\r\n"), QStringLiteral("select 1\r\n"), TScriptEncoding::Utf8,
         QByteArray("select 1\r\n")},
        {"empty file", QByteArray(), QString(), TScriptEncoding::Utf8, QByteArray()},
    };
    const QString dir = testenv::NewFolder(QStringLiteral("enc"));
    for (const auto &c : cases) {
        const QString path = dir + QStringLiteral("/s.sql");
        writeAll(path, c.bytes);
        QString text;
        TScriptEncoding encoding = TScriptEncoding::Latin1;
        QString error;
        ASSERT_TRUE(TScriptFile::Read(path, &text, &encoding, &error)) << c.name << error.toStdString();
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(int(encoding), int(c.encoding)) << c.name;
        // Saves with the encoding that Read found, not the one in the table, so this covers the
        // way from opening to saving as a whole.
        ASSERT_TRUE(TScriptFile::Write(path, text, encoding, &error)) << c.name;
        EXPECT_EQ(readAll(path), c.saved) << c.name;
    }
}

// Every byte of an 8-bit file comes back as it was.
TEST(ScriptFile, Latin1BytesRoundTrip)
{
    QByteArray bytes;
    // Byte 80 follows 7F here without a lead byte, which makes the whole run invalid as UTF-8 and
    // leaves Latin-1.
    for (int b = 1; b < 256; ++b)
        bytes.append(char(b));
    TScriptEncoding encoding;
    const QString text = TScriptFile::Decode(bytes, &encoding);
    EXPECT_EQ(int(encoding), int(TScriptEncoding::Latin1));
    EXPECT_TRUE(TScriptFile::CanEncode(text, encoding));
    EXPECT_EQ(TScriptFile::Encode(text, encoding), bytes);
    EXPECT_FALSE(TScriptFile::CanEncode(text + QStringLiteral("Ω"), TScriptEncoding::Latin1));
    EXPECT_TRUE(TScriptFile::CanEncode(QStringLiteral("Ω"), TScriptEncoding::Utf16));
}

TEST(ScriptFile, ReadsOnlyRegularFiles)
{
    const QString dir = testenv::NewFolder(QStringLiteral("reg"));
    QString text;
    QString error;
    // The encoding pointer may be null when the caller does not need it.
    EXPECT_FALSE(TScriptFile::Read(dir, &text, nullptr, &error));
    EXPECT_TRUE(error.contains(dir)) << error.toStdString();
    EXPECT_FALSE(TScriptFile::Read(dir + QStringLiteral("/missing.sql"), &text, nullptr, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.sql")));
    // This device never reaches an end, so reading it to the end would not return; it has to be
    // refused by its kind.
    if (QFileInfo::exists(QStringLiteral("/dev/zero"))) {
        EXPECT_FALSE(TScriptFile::Read(QStringLiteral("/dev/zero"), &text, nullptr, &error));
    }
}

// A failed write names the file and keeps the old content. The file size limit
// stops the write halfway whoever runs the test (root included).
TEST(ScriptFile, FailedWriteKeepsOldFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("keep"));
    const QString path = dir + QStringLiteral("/keep.sql");
    writeAll(path, "old text");

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the test may raise the soft one
    // again without special rights.
    small.rlim_cur = 4;
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error instead, so this must come before the limit is set.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = TScriptFile::Write(path, QStringLiteral("new text, longer than the limit"),
                                            TScriptEncoding::Utf8, &error);
    // The limit holds for the whole process, so it is lifted before any check can report or write
    // something, and before later tests create files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("old text"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("keep.sql")}); // no temporary file left
}

// A folder below a plain file can never be created, so the write fails for anyone.
TEST(ScriptFile, WriteIntoImpossibleFolderNamesTheFile)
{
    const QString dir = testenv::NewFolder(QStringLiteral("blocked"));
    writeAll(dir + QStringLiteral("/file"), "");
    const QString path = dir + QStringLiteral("/file/sub/x.sql");
    QString error;
    EXPECT_FALSE(TScriptFile::Write(path, QStringLiteral("select 1"), TScriptEncoding::Utf8, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // The plain file in the way must still be there and still be empty.
    EXPECT_EQ(readAll(dir + QStringLiteral("/file")), QByteArray());
}

TEST(ScriptFile, SqlExtension)
{
    // The extension is added, not exchanged, and an existing one counts in any case, so "a.SQL"
    // stays as it is.
    EXPECT_EQ(TScriptFile::WithSqlExtension(QStringLiteral("report.txt")), QStringLiteral("report.txt.sql"));
    EXPECT_EQ(TScriptFile::WithSqlExtension(QStringLiteral("a.SQL")), QStringLiteral("a.SQL"));
    EXPECT_EQ(TScriptFile::WithSqlExtension(QStringLiteral("a")), QStringLiteral("a.sql"));
}
