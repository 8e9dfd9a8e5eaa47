// The backup container: members round trip with their start/end chain, the
// stored texts, damaged containers refused whole, member names kept as data
// (never paths), and failed writes that leave an older container in place.
#include "databag/filetar.h"
#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {
// This wording is expected for a wrong end mark, a broken start/end chain, a text field without
// its zero, and a count of 0 behind data.
const QString kNotExpected = QStringLiteral("Input file is not in expected format.");
// This wording is expected when the file is too small to hold a directory at all: an empty file,
// or one with nothing but the 8 bytes of count and mark.
const QString kTooShort = QStringLiteral("Unable to seek to the desired position. Input file is not in expected format");

// The bytes depend only on position and seed, so a member can be rebuilt for comparison and two
// seeds give different bytes at the same offset. Pattern(30, 9) starts with 63, then 94, and the
// values wrap at 256.
QByteArray Pattern(qint64 size, int seed)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + seed * 7) & 0xFF);
    return bytes;
}

// It returns void because the ASSERT macros need that. A failed assertion leaves only this helper,
// and the calling test goes on. The QFile destructor flushes and closes, so the bytes are on disk
// when the call returns.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The marker text keeps a file that can't be opened apart from an empty one, which matters because
// some members have no bytes.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The byte order is fixed as little-endian whatever the host uses: 100 becomes 64 00 00 00 in hex,
// and -1 becomes four FF bytes.
QByteArray Int32(qint32 value)
{
    char b[4];
    qToLittleEndian<qint32>(value, b);
    return QByteArray(b, 4);
}

// A container of the given members written through TFileTar.
QString MakeContainer(const QTemporaryDir &dir, const QList<QByteArray> &members, const QString &name = "c.obak")
{
    // AddFile only queues a member, and Write reads the files, so the input files must still exist
    // when Write runs. The failures are EXPECTs because a function that returns a value can't use
    // ASSERT.
    TFileTar tar(dir.filePath(name));
    for (int i = 0; i < members.size(); ++i) {
        const QString member = dir.filePath(QStringLiteral("in%1.bin").arg(i));
        WriteFile(member, members[i]);
        EXPECT_TRUE(tar.AddFile(member, i % 2 ? 'V' : 'T', QStringLiteral("member %1").arg(i)));
    }
    EXPECT_TRUE(tar.Write()) << tar.GetErrorText().toStdString();
    return dir.filePath(name);
}

// A container built byte by byte from records and member bytes.
QByteArray RawContainer(const QByteArray &data, const QList<TTarFileRecord> &records, qint32 mark = 100)
{
    // The layout is member bytes, then one record per member, then the count and the mark, 4 bytes
    // each. Nothing is checked here, so a caller can combine offsets, data and mark that
    // contradict each other.
    QByteArray out = data;
    for (const TTarFileRecord &r : records)
        out += TFileTar::EncodeRecord(r);
    out += Int32(qint32(records.size()));
    out += Int32(mark);
    return out;
}

// The end is exclusive: start 0 and end 10 cover bytes 0 to 9, and equal values describe an empty
// member. The kind and the added date are not set here.
TTarFileRecord Record(const QString &name, qint32 start, qint32 end)
{
    TTarFileRecord r;
    r.fileName = name;
    r.description = QStringLiteral("d");
    r.start = start;
    r.end = end;
    return r;
}

// An empty result means the directory was read, so a refusal is recognised by its error text. The
// record count is handed out after a failure too, which lets callers check that nothing stayed
// listed. Each call overwrites the same raw.obak.
QString Refusal(const QTemporaryDir &dir, const QByteArray &bytes, int *records)
{
    const QString path = dir.filePath(QStringLiteral("raw.obak"));
    WriteFile(path, bytes);
    TFileTar tar(path);
    const bool ok = tar.ReadDirectory();
    *records = tar.GetRecordCount();
    return ok ? QString() : tar.GetErrorText();
}
} // namespace

TEST(BackupContainer, MembersRoundTripWithAnUnbrokenStartEndChain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Empty members stand at both ends, where start equals end. The chain runs 0-0, 0-1, 1-1025,
    // 1025-2050, 2050-202050 and 202050-202050.
    const QList<QByteArray> members = {Pattern(0, 1), Pattern(1, 2), Pattern(1024, 3), Pattern(1025, 4),
                                       Pattern(200000, 5), Pattern(0, 6)};
    const QString path = MakeContainer(dir, members);
    const qint64 dataSize = 0 + 1 + 1024 + 1025 + 200000 + 0;
    // Nothing but the members, one fixed-size record for each and the 8 closing bytes may be in
    // the file, so padding between members would show up here.
    EXPECT_EQ(QFileInfo(path).size(), dataSize + members.size() * TFileTar::kRecordSize + 8);

    TFileTar tar(path);
    ASSERT_TRUE(tar.ReadDirectory()) << tar.GetErrorText().toStdString();
    ASSERT_EQ(tar.GetRecordCount(), members.size());
    QTemporaryDir out;
    qint32 expectedStart = 0;
    for (int i = 0; i < members.size(); ++i) {
        const TTarFileRecord &r = *tar.GetRecords()[size_t(i)];
        SCOPED_TRACE(i);
        // Each member must begin exactly where the one before it ended, and the first at 0.
        EXPECT_EQ(r.start, expectedStart);
        EXPECT_EQ(r.Size(), members[i].size());
        EXPECT_EQ(r.fileName, QStringLiteral("in%1.bin").arg(i));
        EXPECT_EQ(r.description, QStringLiteral("member %1").arg(i));
        EXPECT_EQ(r.kind, i % 2 ? 'V' : 'T');
        EXPECT_GT(r.added, 40000.0); // a date after 2009
        expectedStart = r.end;
        // Extraction goes to a second temporary folder, so the input files in the first one can't
        // be mistaken for the result.
        const QString extracted = tar.ExtractFile(out.path(), i);
        ASSERT_FALSE(extracted.isEmpty()) << tar.GetErrorText().toStdString();
        EXPECT_EQ(ReadFile(extracted), members[i]);
    }
    // The end of the last member is also the offset where the directory begins.
    EXPECT_EQ(expectedStart, dataSize);
}

TEST(BackupContainer, StoredTextsAreCutWithinTheirFieldAndReadBack)
{
    QTemporaryDir dir;
    const QString member = dir.filePath(QStringLiteral("m.bin"));
    WriteFile(member, "x");
    struct Case
    {
        // The first two texts go in, and the two with Back are what a fresh reader must return. An
        // empty description comes back as 20 spaces. The last case uses three-byte characters: 85
        // of them fill the 255 bytes exactly.
        QString name;
        QString description;
        QString nameBack;
        QString descriptionBack;
    } cases[] = {
        {QString(300, 'n'), QString(300, 'd'), QString(255, 'n'), QString(255, 'd')},
        {QStringLiteral("empty"), QString(), QStringLiteral("empty"), QString(20, ' ')},
        // Two-byte characters: 127 of them fit in 255 bytes, never half of one.
        {QString(300, QChar(0xE9)), QStringLiteral("Grüße 数据"), QString(127, QChar(0xE9)), QStringLiteral("Grüße 数据")},
        {QString(100, QChar(0x6570)), QString(), QString(85, QChar(0x6570)), QString(20, ' ')},
    };
    // The same one-byte file is queued four times, because the last argument of AddFile replaces
    // the stored name and only the texts differ.
    TFileTar tar(dir.filePath(QStringLiteral("t.obak")));
    for (const Case &c : cases)
        ASSERT_TRUE(tar.AddFile(member, 'P', c.description, c.name));
    ASSERT_TRUE(tar.Write()) << tar.GetErrorText().toStdString();
    TFileTar back(dir.filePath(QStringLiteral("t.obak")));
    ASSERT_TRUE(back.ReadDirectory()) << back.GetErrorText().toStdString();
    ASSERT_EQ(back.GetRecordCount(), int(std::size(cases)));
    for (int i = 0; i < back.GetRecordCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.GetRecords()[size_t(i)]->fileName, cases[i].nameBack);
        EXPECT_EQ(back.GetRecords()[size_t(i)]->description, cases[i].descriptionBack);
        // The limit counts UTF-8 bytes, not characters: 127 two-byte characters take 254, and one
        // more would need 256.
        EXPECT_LE(back.GetRecords()[size_t(i)]->fileName.toUtf8().size(), 255);
    }

    // Texts of an older writer (not UTF-8) read as Latin-1.
    QByteArray record = TFileTar::EncodeRecord(Record(QString(), 0, 1));
    // The name field starts at kTextField, behind the description. Six bytes replace six, so the
    // record keeps its length, and the last of them is the closing zero. The literal is split
    // before the e because \xdf would otherwise take it in as another hex digit.
    record.replace(TFileTar::kTextField, 6, QByteArray("Gr\xfc\xdf" "e\0", 6));
    const QString path = dir.filePath(QStringLiteral("latin.obak"));
    WriteFile(path, "x" + record + Int32(1) + Int32(100));
    TFileTar latin(path);
    ASSERT_TRUE(latin.ReadDirectory()) << latin.GetErrorText().toStdString();
    EXPECT_EQ(latin.GetRecords()[0]->fileName, QStringLiteral("Grüße"));
}

TEST(BackupContainer, DamagedContainersAreRefusedWhole)
{
    QTemporaryDir dir;
    const QByteArray data = Pattern(30, 9);
    // The three records cover the 30 data bytes without a gap, with an empty member in the middle.
    const QList<TTarFileRecord> good = {Record("a", 0, 10), Record("b", 10, 10), Record("c", 10, 30)};
    int records = -1;
    // The undamaged container must be accepted first; otherwise the refusals below could come from
    // the helpers and not from the damage.
    ASSERT_EQ(Refusal(dir, RawContainer(data, good), &records), QString());
    ASSERT_EQ(records, 3);

    TTarFileRecord unterminatedName = Record("a", 0, 10);
    TTarFileRecord unterminatedDescription = Record("a", 0, 10);
    QByteArray noZeroName = TFileTar::EncodeRecord(unterminatedName);
    // The whole name field is overwritten with x, so it holds no zero to end the text. The
    // description field at offset 0 gets the same treatment below.
    noZeroName.replace(TFileTar::kTextField, TFileTar::kTextField, QByteArray(TFileTar::kTextField, 'x'));
    QByteArray noZeroDescription = TFileTar::EncodeRecord(unterminatedDescription);
    noZeroDescription.replace(0, TFileTar::kTextField, QByteArray(TFileTar::kTextField, 'x'));
    // With this tail the chain is 0-10 and 10-30 and both count and mark are right, which leaves
    // the missing zero as the only defect.
    const QByteArray tail2 = TFileTar::EncodeRecord(Record("b", 10, 30)) + Int32(2) + Int32(100);

    // Each entry breaks one rule and names the exact message. In "end before start" the starts
    // still match the previous ends (10, then 5), so only comparing a record's own start and end
    // finds it. The last two ends, 29 and 31, miss the directory at offset 30 by one byte on
    // either side.
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"empty container", Int32(0) + Int32(100), kTooShort},
        {"empty file", QByteArray(), kTooShort},
        {"mark 99", RawContainer(data, good, 99), kNotExpected},
        {"count 10,000,001", data + Int32(10000001) + Int32(100),
         QStringLiteral("Unable to seek to the desired position. Input file is not in expected. Total Records: 10000001")},
        {"negative count", data + Int32(-1) + Int32(100),
         QStringLiteral("Unable to seek to the desired position. Input file is not in expected. Total Records: -1")},
        {"directory larger than the file", RawContainer(data, good).mid(0, 30 + 536) + Int32(3) + Int32(100),
         QStringLiteral("Unable to seek to the desired position. Input file is not in expected. Total Records: 3")},
        {"count 0 behind data", data + Int32(0) + Int32(100), kNotExpected},
        {"first start not 0", RawContainer(data, {Record("a", 1, 10), Record("b", 10, 30)}), kNotExpected},
        {"overlap", RawContainer(data, {Record("a", 0, 12), Record("b", 10, 30)}), kNotExpected},
        {"gap", RawContainer(data, {Record("a", 0, 8), Record("b", 10, 30)}), kNotExpected},
        {"end before start", RawContainer(data, {Record("a", 0, 10), Record("b", 10, 5), Record("c", 5, 30)}),
         kNotExpected},
        {"last end short of the directory", RawContainer(data, {Record("a", 0, 10), Record("b", 10, 29)}),
         kNotExpected},
        {"last end past the directory", RawContainer(data, {Record("a", 0, 10), Record("b", 10, 31)}), kNotExpected},
        {"unterminated name", data + noZeroName + tail2, kNotExpected},
        {"unterminated description", data + noZeroDescription + tail2, kNotExpected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Refusal(dir, c.bytes, &records), c.error);
        // Records that were fine before the damaged one must not stay listed either.
        EXPECT_EQ(records, 0);
    }

    // Every cut of a good container is refused, and nothing is listed.
    const QByteArray whole = RawContainer(data, good);
    // The loop stops one byte short of the full size, since the complete container is valid. After
    // a cut, the last 8 bytes are other bytes of the file: with 4 removed, the count 3 stands
    // where the mark belongs.
    for (int cut = 0; cut < whole.size(); ++cut) {
        const QString error = Refusal(dir, whole.left(cut), &records);
        ASSERT_FALSE(error.isEmpty()) << "cut at " << cut;
        ASSERT_EQ(records, 0) << "cut at " << cut;
    }
    TFileTar missing(dir.filePath(QStringLiteral("none.obak")));
    EXPECT_FALSE(missing.ReadDirectory());
    EXPECT_EQ(missing.GetErrorText(), QStringLiteral("File ") + dir.filePath("none.obak") + QStringLiteral(" was not found."));
}

TEST(BackupContainer, MemberNamesAreDataAndNeverPathsWhenExtracted)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("x"));
    const QString absolute = dir.filePath(QStringLiteral("abs.txt"));
    // This file has the same name as a member but lies one level above the extraction folder, so
    // its content shows whether a member was written there.
    const QString beside = dir.filePath(QStringLiteral("temp_t_a.dbg"));
    WriteFile(beside, "the user's own file");
    QDir(dir.path()).mkpath(QStringLiteral("private"));
    const QString folder = dir.filePath(QStringLiteral("private"));

    const QByteArray data = "abcdefghij";
    // The names are a parent path, an absolute path, the name of an existing file and a text with
    // line breaks. Their members are abc, def, gh and ij.
    const QByteArray bytes = RawContainer(data, {Record("../x", 0, 3), Record(absolute, 3, 6),
                                                 Record("temp_t_a.dbg", 6, 8), Record("a\nGO\nb", 8, 10)});
    const QString path = dir.filePath(QStringLiteral("c.obak"));
    WriteFile(path, bytes);
    TFileTar tar(path);
    ASSERT_TRUE(tar.ReadDirectory()) << tar.GetErrorText().toStdString();
    // Reading must keep the names unchanged; they are neither cleaned nor refused.
    EXPECT_EQ(tar.GetRecords()[0]->fileName, QStringLiteral("../x"));
    EXPECT_EQ(tar.GetRecords()[3]->fileName, QStringLiteral("a\nGO\nb"));
    for (int i = 0; i < tar.GetRecordCount(); ++i) {
        const QString target = tar.ExtractFile(folder, i);
        SCOPED_TRACE(i);
        ASSERT_FALSE(target.isEmpty());
        EXPECT_EQ(QFileInfo(target).absolutePath(), QFileInfo(folder).absoluteFilePath());
        // The first two members are 3 bytes long and the others 2, which is what the added
        // comparison yields.
        EXPECT_EQ(ReadFile(target), data.mid(tar.GetRecords()[size_t(i)]->start, 2 + (i < 2)));
    }
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(absolute));
    EXPECT_EQ(ReadFile(beside), QByteArray("the user's own file"));
    // Four files for four members means that no two shared a target and nothing extra was left
    // behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);

    // A second extraction copies afresh: a changed file of the right size does
    // not stand for the member.
    const QString first = folder + QLatin1Char('/') + TFileTar::ExtractedName(0);
    // The replacement has the 3 bytes of member 0, so a check of the size alone would take it for
    // the member.
    WriteFile(first, "zzz");
    EXPECT_EQ(tar.ExtractFile(folder, 0), first);
    EXPECT_EQ(ReadFile(first), QByteArray("abc"));
}

TEST(BackupContainer, AFailedWriteNamesTheCauseAndKeepsTheOlderContainer)
{
    QTemporaryDir dir;
    // Every block below aims at this path, and its bytes are compared after each failed Write.
    const QString path = MakeContainer(dir, {Pattern(100, 1)}, QStringLiteral("old.obak"));
    const QByteArray older = ReadFile(path);
    ASSERT_FALSE(older.isEmpty());

    {
        TFileTar tar(path);
        // A missing input is refused when it is queued, before any Write.
        EXPECT_FALSE(tar.AddFile(dir.filePath("missing.dbg"), 'T', QString()));
        EXPECT_EQ(tar.GetErrorText(), QStringLiteral("Input file ") + dir.filePath("missing.dbg") + QStringLiteral(" is not found."));
    }
    {
        // A member that went away after it was queued.
        const QString member = dir.filePath(QStringLiteral("gone.dbg"));
        WriteFile(member, Pattern(50, 2));
        TFileTar tar(path);
        ASSERT_TRUE(tar.AddFile(member, 'T', QString()));
        QFile::remove(member);
        EXPECT_FALSE(tar.Write());
        // Only the start of the message is fixed here; the text after the path is left open.
        EXPECT_TRUE(tar.GetErrorText().startsWith(QStringLiteral("Unable to read ") + member))
            << tar.GetErrorText().toStdString();
        EXPECT_EQ(ReadFile(path), older);
    }
    {
        // A full disk while the container is written.
        const QString member = dir.filePath(QStringLiteral("big.dbg"));
        WriteFile(member, Pattern(300000, 3));
        TFileTar tar(path);
        ASSERT_TRUE(tar.AddFile(member, 'T', QString()));
        // The result is kept outside the inner block so that the limit ends before the checks run
        // and covers nothing but Write.
        bool ok = true;
        {
            FileSizeLimit limit(100000);
            // If the limit were not in force, Write could succeed and the test would say nothing
            // about a full disk.
            ASSERT_TRUE(limit.Active());
            ok = tar.Write();
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(tar.GetErrorText().startsWith(QStringLiteral("Unable to write ") + path))
            << tar.GetErrorText().toStdString();
        EXPECT_EQ(ReadFile(path), older);
    }
    {
        // Past the 32-bit offsets: refused before a byte is written (the
        // member is a sparse file, so it costs no disk).
        const QString member = dir.filePath(QStringLiteral("huge.dbg"));
        QFile f(member);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // With one record and the 8 closing bytes added, the container would be kMaxContainerSize
        // + 1 = 2147483648 bytes, one more than a signed 32-bit offset can hold.
        ASSERT_TRUE(f.resize(TFileTar::kMaxContainerSize - 8 - TFileTar::kRecordSize + 1));
        f.close();
        TFileTar tar(path);
        ASSERT_TRUE(tar.AddFile(member, 'T', QString()));
        EXPECT_FALSE(tar.Write());
        EXPECT_EQ(tar.GetErrorText(), QStringLiteral("The backup would be 2147483648 bytes long; a backup file holds "
                                                     "at most 2147483647 bytes."));
        EXPECT_EQ(ReadFile(path), older);
        QFile::remove(member);
    }
    // The wildcard would also catch a leftover whose name starts with that of the container, so
    // failed writes must clean up after themselves.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("old.obak*")}, QDir::Files),
              QStringList{QStringLiteral("old.obak")});
}
