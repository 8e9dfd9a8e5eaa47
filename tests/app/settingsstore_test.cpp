/*
 * Checks the settings store, the section names made from data source names, and the choice of the
 * data folder. Each fixture test gets its own folder with paths for a settings file and a fallback
 * file, and the store is open on them only while the test runs. Lookups go from the settings file
 * to the fallback to the caller's default, while writes replace the settings file alone. The read
 * and write counters are compared with an earlier reading, so only the difference matters.
 * Threads, batches and failing writes are then used to show that no key is lost and no
 * half-written file is left in place.
 */
#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

// An ASSERT leaves only this helper, not the calling test, and needs a function that returns void.
void writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// A missing file reads as empty text, so callers that care about the difference check for
// existence themselves.
QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = testenv::NewFolder(QStringLiteral("settings"));
        file = dir + QStringLiteral("/Tabrix.conf");
        fallback = dir + QStringLiteral("/Morva/Tabrix.conf");
        // Neither file exists yet; tests write the ones they need, also after the store is open.
        OpenSettingsStoreAt(file, fallback);
    }
    void TearDown() override { CloseSettingsStore(); }

    QString dir, file, fallback;
};

} // namespace

TEST_F(SettingsStore, ReadsFileThenFallbackThenDefault)
{
    writeText(file, "[Tabrix_Configuration_Section]\n"
                    "InFile=file value\n"
                    "EmptyInFile=\n"
                    "flag=yes\n"
                    "[Other]\n"
                    "OnlyOther=x\n");
    // InFile stands in both files to show that the settings file wins.
    writeText(fallback, "[General]\nEmptyInFile=from fallback\nOnlyFallback=fb\nInFile=hidden\n");

    struct Case { const char *key; const char *section; const char *expected; } cases[] = {
        {"InFile", kMainSection, "file value"},
        {"infile", "tabrix_configuration_section", "file value"}, // names compare without case
        {"EmptyInFile", kMainSection, "from fallback"},           // empty counts as missing
        {"OnlyFallback", kMainSection, "fb"},
        {"OnlyFallback", "Other", "fb"},                          // the fallback has no sections
        {"OnlyOther", "Other", "x"},
        {"OnlyOther", kMainSection, "def"},
        {"Missing", kMainSection, "def"},
        {"flag", kMainSection, "yes"},                            // values come back unchanged
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadSetting(c.key, "def", c.section), QString::fromLatin1(c.expected)) << c.key << " in " << c.section;

    // An empty fallback value with an empty file value gives the default.
    writeText(fallback, "[General]\nEmptyInFile=\n");
    EXPECT_EQ(ReadSetting("EmptyInFile", "def"), "def");
}

TEST_F(SettingsStore, WriteHidesFallbackAndCreatesFileAndSections)
{
    writeText(fallback, "[General]\nKey=from fallback\n");
    EXPECT_EQ(ReadSetting("Key", "def"), "from fallback");
    // Reading alone does not create the settings file.
    EXPECT_FALSE(QFileInfo::exists(file));

    WriteSetting("Key", "mine");
    EXPECT_EQ(ReadSetting("Key", "def"), "mine");
    WriteSetting("KEY", "again"); // same key in other letter case: replaced, not added
    WriteSetting("UserID", "scott", "My DSN");
    EXPECT_EQ(ReadSetting("key", "def"), "again");
    EXPECT_EQ(ReadSetting("userid", "def", "my dsn"), "scott");
    const QString text = readText(file);
    EXPECT_EQ(text.count("Key=", Qt::CaseInsensitive), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("[My DSN]\nUserID=scott"));
    EXPECT_EQ(readText(fallback), "[General]\nKey=from fallback\n"); // the fallback is never written

    // Owner-only: the file may hold scrambled passwords.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(SettingsStore, LongValuesComeBackWholeAndLineBreaksCannotInjectKeys)
{
    // Longer than any bound a reader once had: stored and read back whole.
    for (const int length : {2047, 2048, 3000, 70000}) {
        // 2047 and 2048 sit on both sides of a 2 KB bound, where a reader that is off by one would
        // drop the closing mark.
        const QString longValue = QString(length - 1, QLatin1Char('v')) + QLatin1Char('!');
        WriteSetting("Long", longValue);
        EXPECT_EQ(ReadSetting("Long", ""), longValue) << length;
        EXPECT_TRUE(readText(file).contains(longValue));
    }

    // Each line break, a CR LF pair included, becomes one space, so the value stays on its own
    // line and cannot start a key or a section.
    WriteSetting("Note", "first\nInjected=1\r\n[Evil]");
    EXPECT_EQ(ReadSetting("Injected", "none"), "none");
    EXPECT_EQ(ReadSetting("Note", ""), "first Injected=1 [Evil]");
    // Values are adjusted, but names are refused: "=" would end the key early, and "]" or a line
    // break would end the section header.
    EXPECT_FALSE(TryWriteSetting("bad=key", "x"));
    EXPECT_FALSE(TryWriteSetting("key", "x", "bad]section"));
    EXPECT_FALSE(TryWriteSetting("key", "x", "line\nbreak"));
}

TEST_F(SettingsStore, ReadOnlyFileIsLeftAloneAndClosedStoreGivesDefaults)
{
    WriteSetting("Key", "old");
    // Replacing a file by renaming needs write permission on the folder only, so the store has to
    // respect the file's own read-only mode.
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    WriteSetting("Key", "new"); // returns normally
    // Same write as above, but this form reports the failure that WriteSetting keeps to itself.
    EXPECT_FALSE(TryWriteSetting("Key", "new"));
    EXPECT_EQ(ReadSetting("Key", "def"), "old");
    // Writable again, so that the write below is stopped by the closed store and not by the file
    // mode.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    CloseSettingsStore();
    EXPECT_EQ(ReadSetting("Key", "def"), "def");
    WriteSetting("Other", "x");
    EXPECT_FALSE(readText(file).contains("Other"));
}

TEST_F(SettingsStore, EightThreadsWritingAtOnceLoseNothing)
{
    // Every write carries the whole file forward, so two writers working from the same old text
    // would erase each other's keys. Eight threads with 25 keys each make 200, with even threads
    // in the main section and odd ones in "Odd".
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                WriteSetting(QStringLiteral("T%1_K%2").arg(t).arg(i), QStringLiteral("v%1_%2").arg(t).arg(i),
                             t % 2 ? QStringLiteral("Odd") : QString::fromLatin1(kMainSection));
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(ReadSetting(QStringLiteral("T%1_K%2").arg(t).arg(i), "lost",
                                  t % 2 ? QStringLiteral("Odd") : QString::fromLatin1(kMainSection)),
                      QStringLiteral("v%1_%2").arg(t).arg(i));
    const QString text = readText(file);
    // Several threads may find the section missing at the same time; it must still be added once.
    EXPECT_EQ(text.count("[Odd]"), 1);
    EXPECT_EQ(text.count("[Tabrix_Configuration_Section]"), 1);
    EXPECT_FALSE(QFileInfo::exists(file + ".lock"));
}

namespace {
// Dates a file back, as a file written a while ago would be.
void age(const QString &path, int seconds)
{
    // ReadWrite keeps the contents, where WriteOnly would empty the file; setFileTime needs the
    // file open.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}
} // namespace

TEST_F(SettingsStore, TheFileIsReadOnceUntilItChanges)
{
    writeText(file, "[Tabrix_Configuration_Section]\nA=1\nB=2\n[Other]\nC=3\n");
    writeText(fallback, "[General]\nF=fb\n");
    // A file changed only a moment ago is read again on later lookups, which would spoil the count
    // below, so both files are made a minute old.
    age(file, 60);
    age(fallback, 60);
    const int before = SettingsFileReads();
    // 400 lookups in all, including a key found in neither file, which has to consult both each
    // time.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(ReadSetting(QStringLiteral("a"), QStringLiteral("d")), QStringLiteral("1"));
        ASSERT_EQ(ReadSetting(QStringLiteral("C"), QStringLiteral("d"), QStringLiteral("OTHER")), QStringLiteral("3"));
        ASSERT_EQ(ReadSetting(QStringLiteral("F"), QStringLiteral("d")), QStringLiteral("fb"));
        ASSERT_EQ(ReadSetting(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    }
    EXPECT_EQ(SettingsFileReads() - before, 2); // the settings file and the fallback file, once each

    // The program's own write is seen at once without reading the file again.
    WriteSetting(QStringLiteral("A"), QStringLiteral("10"));
    EXPECT_EQ(ReadSetting(QStringLiteral("A"), QString()), QStringLiteral("10"));
    // A neighbouring key is still known after the write, so the remembered contents were updated
    // and not dropped.
    EXPECT_EQ(ReadSetting(QStringLiteral("B"), QString()), QStringLiteral("2"));
    EXPECT_EQ(SettingsFileReads() - before, 2);

    // Another writer: a new size, then the same size with another time.
    writeText(file, "[Tabrix_Configuration_Section]\nA=100\n");
    EXPECT_EQ(ReadSetting(QStringLiteral("A"), QString()), QStringLiteral("100"));
    writeText(file, "[Tabrix_Configuration_Section]\nA=200\n");
    // This time is earlier than that of the file it replaces, so any difference has to count as a
    // change, not just a newer time.
    age(file, 30);
    EXPECT_EQ(ReadSetting(QStringLiteral("A"), QString()), QStringLiteral("200"));
    // Rewritten at once with the same size: a stamp this fresh is not trusted.
    writeText(file, "[Tabrix_Configuration_Section]\nA=300\n");
    EXPECT_EQ(ReadSetting(QStringLiteral("A"), QString()), QStringLiteral("300"));
    writeText(file, "[Tabrix_Configuration_Section]\nA=400\n");
    EXPECT_EQ(ReadSetting(QStringLiteral("A"), QString()), QStringLiteral("400"));

    // A file that goes away reads as empty; one that comes back is read.
    QFile::remove(file);
    // The remembered value must not outlive the file.
    EXPECT_EQ(ReadSetting(QStringLiteral("A"), QStringLiteral("d")), QStringLiteral("d"));
    writeText(file, "[Tabrix_Configuration_Section]\nA=back\n");
    EXPECT_EQ(ReadSetting(QStringLiteral("A"), QStringLiteral("d")), QStringLiteral("back"));

    // Another store path is another file.
    const QString second = dir + QStringLiteral("/second.conf");
    writeText(second, "[Tabrix_Configuration_Section]\nA=second\n");
    // Opening another path must also drop what was remembered from the first file.
    OpenSettingsStoreAt(second, QString());
    EXPECT_EQ(ReadSetting(QStringLiteral("A"), QString()), QStringLiteral("second"));
}

TEST_F(SettingsStore, AWriteChangesOneLineAndKeepsTheRest)
{
    // Each row is the file before and after writing K=V to section S. A new key goes after the
    // last non-blank line of its section, and a missing final line end is supplied. A replaced
    // line takes the new spelling of the key and a plain line feed, while other lines keep their
    // CR LF. A new section is set off by one blank line, with no second one if it is already
    // there. The commented-out key is skipped and only the first match is replaced. With two
    // sections of one name the first is used, even when the key stands in the second.
    struct Case {
        const char *before;
        const char *after;
    } cases[] = {
        {"", "[S]\nK=V\n"},
        {"[S]", "[S]\nK=V\n"},
        {"[S]\nA=1\n\n[T]\nB=2", "[S]\nA=1\nK=V\n\n[T]\nB=2\n"},
        {"[S]\r\nk = old\r\nA=1\r\n", "[S]\r\nK=V\nA=1\r\n"},
        {"[T]\nB=2\n", "[T]\nB=2\n\n[S]\nK=V\n"},
        {"[T]\nB=2\n\n", "[T]\nB=2\n\n[S]\nK=V\n"},
        {"[s]\n;K=x\nK=old\nK=older\n", "[s]\n;K=x\nK=V\nK=older\n"},
        {"[S]\nA=1\n[S]\nK=2\n", "[S]\nA=1\nK=V\n[S]\nK=2\n"},
        {"[S]\nK=V\n", "[S]\nK=V\n"},
    };
    for (const Case &c : cases) {
        writeText(file, QString::fromLatin1(c.before));
        // The empty row stands for a file that does not exist, so the empty file just made is
        // removed.
        if (!*c.before)
            QFile::remove(file);
        EXPECT_TRUE(TryWriteSetting(QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("S"))) << c.before;
        EXPECT_EQ(readText(file).toStdString(), c.after) << c.before;
        // Reading has to take the first match as well: with K=V followed by K=older, a reader that
        // took the last would not see the write.
        EXPECT_EQ(ReadSetting(QStringLiteral("k"), QString(), QStringLiteral("s")), QStringLiteral("V")) << c.before;
    }
}

TEST_F(SettingsStore, ABatchIsOneReplacementHoldingEveryKey)
{
    // K3 is already there, so the batch has to replace one key as well as add others.
    writeText(file, "[Tabrix_Configuration_Section]\nKept=yes\nK3=old\n");
    const QString before = readText(file);
    const int writes = SettingsFileWrites();
    {
        TSettingsBatch batch;
        for (int i = 0; i < 48; ++i)
            ASSERT_TRUE(TryWriteSetting(QStringLiteral("K%1").arg(i), QStringLiteral("v%1").arg(i)));
        WriteSetting(QStringLiteral("UserID"), QStringLiteral("scott"), QStringLiteral("My DSN"));
        {
            TSettingsBatch inner; // only the outermost batch writes
            WriteSetting(QStringLiteral("Inner"), QStringLiteral("\"quoted\" "));
            // An inner Commit reports success although nothing is written yet, as the unchanged
            // counter below shows.
            EXPECT_TRUE(inner.Commit());
        }
        // Nothing has reached the file yet; this thread reads what it will hold.
        EXPECT_EQ(readText(file), before);
        EXPECT_EQ(SettingsFileWrites(), writes);
        EXPECT_EQ(ReadSetting(QStringLiteral("k3"), QString()), QStringLiteral("v3"));
        // A pending value reads the way it would from the file: without the outer quotes and the
        // trailing blank.
        EXPECT_EQ(ReadSetting(QStringLiteral("Inner"), QString()), QStringLiteral("quoted"));
        EXPECT_EQ(ReadSetting(QStringLiteral("Kept"), QString()), QStringLiteral("yes"));
        QString error;
        EXPECT_TRUE(batch.Commit(&error)) << error.toStdString();
    }
    // 50 settings went out in one replacement: 48 numbered keys, UserID and Inner. The batch
    // object has ended by now, so its end did not write again after Commit.
    EXPECT_EQ(SettingsFileWrites() - writes, 1);
    const QString text = readText(file);
    for (int i = 0; i < 48; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("\nK%1=v%1\n").arg(i))) << i;
    EXPECT_TRUE(text.contains("[My DSN]\nUserID=scott\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nKept=yes\n"));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_FALSE(QFileInfo::exists(file + ".lock"));

    // A batch that ends without Commit writes too; an empty one writes nothing.
    {
        TSettingsBatch batch;
        WriteSetting(QStringLiteral("Late"), QStringLiteral("1"));
    }
    { TSettingsBatch nothing; }
    // One more than before: the batch holding Late wrote when it ended, the empty one did not.
    EXPECT_EQ(SettingsFileWrites() - writes, 2);
    EXPECT_EQ(ReadSetting(QStringLiteral("Late"), QString()), QStringLiteral("1"));
}

namespace {
// Files beside the settings file other than itself.
QStringList strayFiles(const QString &dir)
{
    // Hidden files are listed too, so a temporary file whose name starts with a dot would be
    // noticed.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("Tabrix.conf"));
    return names;
}

// While it lives, this process cannot make a file larger than `bytes`: a
// write beyond that fails (EFBIG) as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Going over the limit raises SIGXFSZ, which by default ends the process; when it is
        // ignored, the write call fails instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_old;
        // Only the soft limit is lowered. An ordinary process could not raise a lowered hard limit
        // again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so the low limit is never in force together with the old
        // signal handler.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};
} // namespace

TEST_F(SettingsStore, AnInterruptedReplacementLeavesTheOldFileWhole)
{
    // The header and 100 lines come to 1511 bytes (31 + 10 x 13 + 90 x 15), far above the 256
    // allowed below, so no complete replacement fits.
    QString body = QStringLiteral("[Tabrix_Configuration_Section]\n");
    for (int i = 0; i < 100; ++i)
        body += QStringLiteral("Old%1=value %1\n").arg(i);
    writeText(file, body);
    // writeText leaves the mode to the umask; owner-only is set here so that the check after the
    // failed write has a known start.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A write killed half-way leaves its temporary file behind: it is no part
    // of the settings and is never read.
    writeText(dir + "/Tabrix.conf.Ab12Cd", "[Tabrix_Configuration_Section]\nOld0=torn");
    EXPECT_EQ(ReadSetting(QStringLiteral("Old0"), QString()), QStringLiteral("value 0"));

    const int writes = SettingsFileWrites();
    {
        // The new text cannot be written whole.
        FileSizeLimit limit(256);
        // Declared after the limit and so destroyed before it: whatever the batch does as it ends
        // still happens under the limit.
        TSettingsBatch batch;
        for (int i = 0; i < 48; ++i)
            WriteSetting(QStringLiteral("New%1").arg(i), QStringLiteral("v%1").arg(i));
        QString error;
        EXPECT_FALSE(batch.Commit(&error));
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        // A single write after the failed batch meets the same limit and must report it too.
        EXPECT_FALSE(TryWriteSetting(QStringLiteral("Single"), QStringLiteral("x")));
    }
    EXPECT_EQ(SettingsFileWrites(), writes);
    EXPECT_EQ(readText(file), body);
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // The keys of the failed batch are forgotten in memory as well; reads match the file again.
    EXPECT_EQ(ReadSetting(QStringLiteral("New0"), QStringLiteral("none")), QStringLiteral("none"));
    // The failed write took its own temporary file away again.
    EXPECT_EQ(strayFiles(dir), QStringList{QStringLiteral("Tabrix.conf.Ab12Cd")});

    // With room again the same batch goes through whole.
    {
        TSettingsBatch batch;
        for (int i = 0; i < 48; ++i)
            WriteSetting(QStringLiteral("New%1").arg(i), QStringLiteral("v%1").arg(i));
        EXPECT_TRUE(batch.Commit());
    }
    const QString text = readText(file);
    // New keys are appended to the section, so the old text is still there unchanged as the
    // beginning of the file.
    EXPECT_TRUE(text.startsWith(body)) << text.toStdString();
    for (int i = 0; i < 48; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("\nNew%1=v%1\n").arg(i))) << i;
}

TEST(DataSourceSections, UnsafeNamesAreEncodedAndCannotHijack)
{
    // Blanks and hyphens inside a name are kept, but a leading blank is not. The general section's
    // name is listed in two spellings because section lookups ignore letter case.
    struct Case { QString name; bool unchanged; } cases[] = {
        {"Tabrix Sample", true},
        {"PostgreSQL-35W", true},
        {"a]b", false},
        {"a=b", false},
        {"line\nbreak", false},
        {"Tabrix_Configuration_Section", false},
        {"tabrix_configuration_section", false},
        {" padded", false},
        {"dsn:x", false},
        {"50%", false},
    };
    QSet<QString> seen;
    for (const Case &c : cases) {
        const QString section = DataSourceSectionName(c.name);
        // Checked both ways: plain names must come back as they are, and the others must really
        // change.
        EXPECT_EQ(section == c.name, c.unchanged) << c.name.toStdString();
        EXPECT_FALSE(section.contains(']') || section.contains('\n') || section.contains('='));
        EXPECT_NE(section.compare(kMainSection, Qt::CaseInsensitive), 0);
        // Distinct names stay distinct (letter case aside, as for every section).
        EXPECT_FALSE(seen.contains(section)) << "collision for " << c.name.toStdString();
        seen.insert(section);
    }
}

TEST(DataFolder, PortableMarkerPerUserFolderAndConfigFilePath)
{
    const QString programDir = testenv::NewFolder(QStringLiteral("prog"));
    const QString dataHome = testenv::NewFolder(QStringLiteral("xdg"));
    // Points the per-user data folder at a temporary one, so that the folders made below stay out
    // of the real one.
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());

    SetProgramPathOverride(programDir + QStringLiteral("/My.Tool.bin"));
    // The folder is named after the program file up to its first dot: My.Tool.bin gives My.
    EXPECT_EQ(GetDataFolder(), dataHome + QStringLiteral("/My/"));
    // Asking for the folder also creates it.
    EXPECT_TRUE(QFileInfo(dataHome + QStringLiteral("/My")).isDir());

    SetProgramPathOverride(programDir + QStringLiteral("/tabrix"));
    EXPECT_EQ(GetDataFolder(), dataHome + QStringLiteral("/tabrix/"));

    writeText(programDir + QStringLiteral("/LocalConfig.txt"), QString()); // empty marker counts
    // The marker is looked for on each call: the program path is the same as before, yet the
    // answer changes from the per-user folder to the program's own.
    EXPECT_EQ(GetDataFolder(), programDir + QStringLiteral("/"));
    OpenSettingsStore();
    EXPECT_EQ(SettingsFilePath(), programDir + QStringLiteral("/Tabrix.conf"));
    // Without the marker, the next opening goes back to the per-user folder.
    QFile::remove(programDir + QStringLiteral("/LocalConfig.txt"));

    // "ConfigFilePath" in the fallback file: blanks only are ignored; otherwise used as read.
    const QString fallback = DefaultFallbackStorePath();
    writeText(fallback, "[General]\nConfigFilePath=   \n");
    OpenSettingsStore();
    EXPECT_EQ(SettingsFilePath(), dataHome + QStringLiteral("/tabrix/Tabrix.conf"));
    writeText(fallback, "[General]\nConfigFilePath= /elsewhere/t.conf\n");
    // The setting takes effect when the store is opened, so it is opened again after each change
    // of the fallback file.
    OpenSettingsStore();
    // The leading blank is kept: the path is tested for being blank, but not trimmed.
    EXPECT_EQ(SettingsFilePath(), " /elsewhere/t.conf");

    // The fallback file, the open store and the program path would all carry over into later
    // tests.
    QFile::remove(fallback);
    CloseSettingsStore();
    SetProgramPathOverride(QString());
}
