// Files written beside their target and put in place only when whole: the
// old file stays through a failure or a stop, a new one gets the usual
// permissions, a link's file is replaced, and a typed name is asked about.
#include "app/safefile.h"
#include "app/textutil.h"
#include "boxes.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The files of a folder other than `keep`: what a run left behind.
QStringList Leftovers(const QString &folder, const QStringList &keep)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &k : keep)
        names.removeAll(k);
    return names;
}
} // namespace

TEST(SafeFile, TheOldFileStaysUntilTheNewOneIsCommitted)
{
    const QString dir = testenv::NewFolder(QStringLiteral("safe"));
    const QString path = dir + QStringLiteral("/keep.csv");
    ASSERT_TRUE(Write(path, "old rows\r\n"));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

    // Discarded (a stop), and dropped without a commit (a failure): the old file as it was.
    for (const bool explicitDiscard : {true, false}) {
        {
            TSafeFile file(path);
            ASSERT_TRUE(file.Open());
            EXPECT_TRUE(QFileInfo(file.TempPath()).absolutePath() == QFileInfo(path).absolutePath());
            file.File().write("half");
            file.File().flush();
            EXPECT_EQ(ReadAll(path), QByteArray("old rows\r\n"));
            if (explicitDiscard)
                file.Discard();
        }
        EXPECT_EQ(ReadAll(path), QByteArray("old rows\r\n"));
        EXPECT_EQ(Leftovers(dir, {"keep.csv"}), QStringList());
    }

    // Committed: the new bytes, the old file's permissions, no temporary file.
    TSafeFile file(path);
    ASSERT_TRUE(file.Open());
    file.File().write("new rows\r\n");
    QString error;
    ASSERT_TRUE(file.Commit(&error)) << error.toStdString();
    EXPECT_EQ(ReadAll(path), QByteArray("new rows\r\n"));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0640));
    EXPECT_EQ(Leftovers(dir, {"keep.csv"}), QStringList());

    // A writer that needs a path (a workbook library, a printer) writes the
    // temporary path itself.
    TSafeFile byPath(path);
    ASSERT_TRUE(byPath.Create());
    ASSERT_TRUE(Write(byPath.TempPath(), "by path"));
    EXPECT_EQ(ReadAll(path), QByteArray("new rows\r\n"));
    ASSERT_TRUE(byPath.Commit());
    EXPECT_EQ(ReadAll(path), QByteArray("by path"));
}

TEST(SafeFile, NewFilesLinksAndFoldersThatCannotBeWritten)
{
    const QString dir = testenv::NewFolder(QStringLiteral("safe2"));
    // A new file: the permissions any new file gets (not the temporary file's owner-only ones).
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteFileSafely(dir + QStringLiteral("/new.txt"), "x"));
    ::umask(mask);
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(dir + QStringLiteral("/new.txt")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0644));

    // A link: the file it names is replaced, the link stays a link.
    ASSERT_TRUE(Write(dir + QStringLiteral("/real.txt"), "old"));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/real.txt"), dir + QStringLiteral("/link.txt")));
    ASSERT_TRUE(WriteFileSafely(dir + QStringLiteral("/link.txt"), "new"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/link.txt")).isSymLink());
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/real.txt")), QByteArray("new"));

    // A copy whose source is missing leaves the target as it was.
    QString error;
    EXPECT_FALSE(CopyFileLogged(dir + QStringLiteral("/none.css"), dir + QStringLiteral("/real.txt")));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/real.txt")), QByteArray("new"));

    // A missing folder, and a folder in the name's place: false with a reason, nothing made.
    EXPECT_FALSE(WriteFileSafely(dir + QStringLiteral("/missing/a.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    QDir(dir).mkdir(QStringLiteral("sub"));
    EXPECT_FALSE(WriteFileSafely(dir + QStringLiteral("/sub"), "x", &error));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/sub")).isDir());
    EXPECT_EQ(Leftovers(dir, {"new.txt", "real.txt", "link.txt"}), QStringList());

    EXPECT_EQ(FileKeptText(dir + QStringLiteral("/real.txt")), dir + QStringLiteral("/real.txt was left as it was"));
    EXPECT_EQ(FileKeptText(dir + QStringLiteral("/none.txt")), QStringLiteral("nothing was written to ") + dir
                                                                   + QStringLiteral("/none.txt"));
}

TEST(SafeFile, AnExistingTypedNameIsAskedAbout)
{
    const QString dir = testenv::NewFolder(QStringLiteral("safe3"));
    const QString path = dir + QStringLiteral("/keep.csv");
    BoxRecorder boxes;
    EXPECT_TRUE(ConfirmReplaceFile(path)); // no such file: nothing asked
    EXPECT_EQ(boxes.Count(), 0);
    ASSERT_TRUE(Write(path, "old"));
    boxes.QueueAnswer(1); // No
    EXPECT_FALSE(ConfirmReplaceFile(path));
    boxes.QueueAnswer(0); // Yes
    EXPECT_TRUE(ConfirmReplaceFile(path));
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests().at(0).text, path + QStringLiteral(" already exists.\nDo you want to replace it?"));
    EXPECT_EQ(boxes.Requests().at(0).kind, BoxKind::Confirmation);
}
