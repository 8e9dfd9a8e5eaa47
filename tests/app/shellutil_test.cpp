/*
 * Checks how addresses, files and folders are handed to the desktop, what the user is told when
 * that fails, and the helpers for version texts, folders and file associations. The tests replace
 * the outside world: an opener function or a failing launcher takes the hand-off, and a
 * BoxRecorder collects the message boxes that would have appeared. The clipboard, the URL opener
 * and the mimeapps.list file are shared by the whole process, so tests preset or restore what they
 * depend on. The association tests write real files, below the test folder named by the XDG
 * variables.
 */
#include "app/debuglog.h"
#include "app/shellutil.h"
#include "boxes.h"
#include "testenv.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace {
// Comparing std::string instead of QString lets a failed check print readable text.
std::string S(const QString &s) { return s.toStdString(); }

// A file that can't be opened gives the same empty text as an empty file, so a missing file shows
// up as a failed contains() check in the caller.
QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The tests' own opener, removed again at the end.
class OpenerScope
{
public:
    explicit OpenerScope(bool succeed)
    {
        // The lambda keeps a pointer to this object, so the scope must stay where it was built and
        // must outlive each OpenUrl call made under it.
        SetUrlOpener([this, succeed](const QUrl &url) {
            opened << url;
            return succeed;
        });
    }
    // An empty UrlOpener takes the lambda out before `opened` is gone. The hand-off test below
    // sets no opener, and its address reaches the launcher.
    ~OpenerScope() { SetUrlOpener(UrlOpener()); }
    QList<QUrl> opened;
};
} // namespace

// The address is compared in its encoded form: "%20" must arrive as "%20", neither decoded to a
// blank nor encoded again to "%2520". Success shows no box.
TEST(Shell, OpenUrlHandsTheAddressToTheOpener)
{
    OpenerScope opener(true);
    BoxRecorder boxes;
    OpenUrl(QStringLiteral("https://example.org/download?v=1&x=a%20b"));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(S(opener.opened.first().toString(QUrl::FullyEncoded)), "https://example.org/download?v=1&x=a%20b");
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(Shell, OpenUrlFailureCopiesTheAddressAndSaysSo)
{
    OpenerScope opener(false);
    BoxRecorder boxes;
    const QString address = QStringLiteral("https://example.org/help");
    // A known other text goes in first, so the later check proves that this call filled the
    // clipboard and not an earlier test.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    OpenUrl(address);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    ASSERT_EQ(boxes.Count(), 1);
    const BoxRequest box = boxes.Requests().first();
    EXPECT_EQ(box.kind, BoxKind::Error);
    // The closing sentence is the same text that GetShellErrorText(31) gives, and the lines are
    // parted by CR LF.
    EXPECT_EQ(S(box.text),
              "Unable to open an external URL in your browser\r\nhttps://example.org/help\r\n\r\nThe URL has been "
              "copied to your clipboard. We recommend you manually open your browser and paste the URL in the "
              "address bar.\r\n\r\nError Message: There is no application associated with the given file name "
              "extension.");
}

// Turns the event loop until `done` holds or 20 s have passed.
static bool WaitFor(const std::function<bool()> &done)
{
    // The limit leaves ample room for the slowest launcher used here, which fails after 4 s. The
    // short sleep keeps the loop from spinning, since processEvents returns at once when nothing
    // is pending.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    // Asked once more, so a condition that came true during the last pass still counts even though
    // the time is up.
    return done();
}

// On a desktop where nothing opens files, folders or addresses, every hand-off
// says so: a file and a folder in a box that names the path (which goes to
// the clipboard) with the launcher's reason, an address as OpenUrl always
// did. The launcher is the test's own (it fails as xdg-open without a
// handler does), the first time at once and the second time after 4 s: the
// call returns before the launcher has ended, and its failure is told
// whenever it comes.
TEST(Shell, HandOffThatNothingTakesSaysSoAndNamesTheTarget)
{
    for (const int failAfterMs : {0, 4000}) {
        SCOPED_TRACE(failAfterMs);
        testenv::DesktopWithoutHandlers desktop(failAfterMs);
        const QString folder = testenv::NewFolder(QStringLiteral("handoff"));
        // The blank in "report 1.htm" checks that the path reaches the launcher as one argument;
        // split in two, it could not come back whole in the reason text.
        const QString file = folder + QStringLiteral("/report 1.htm");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
        f.close();
        struct Case {
            QString path;
            const char *kind;
        } cases[] = {{file, "file"}, {folder, "folder"}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.kind);
            BoxRecorder boxes;
            QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
            // The launcher leaves a marker named after its target when it ends, for example
            // "report 1.htm.ended". The file and the folder have different names, so one case
            // can't see the marker of the other.
            const QString ended = desktop.LauncherFolder() + QLatin1Char('/') + QFileInfo(c.path).fileName()
                                  + QStringLiteral(".ended");
            // True means that the launcher was started, not that the target was opened. The
            // failure comes later through the event loop.
            EXPECT_TRUE(OpenLocalFile(c.path));
            // With a delay of 0 the launcher may already have ended at this point, so its absence
            // can be checked only in the 4 s round.
            if (failAfterMs > 0) {
                // Handed over, not waited for: the launcher still runs.
                EXPECT_FALSE(QFileInfo::exists(ended));
                EXPECT_EQ(boxes.Count(), 0);
            }
            // The box can appear only while events are processed, so the test has to turn the loop
            // here. An assert is used because first() below needs a recorded box.
            ASSERT_TRUE(WaitFor([&] { return boxes.Count() > 0; }));
            EXPECT_TRUE(QFileInfo::exists(ended));
            ASSERT_EQ(boxes.Count(), 1);
            const BoxRequest box = boxes.Requests().first();
            EXPECT_EQ(box.kind, BoxKind::Error);
            const QString head = QStringLiteral("No application on this desktop could open the ") + QLatin1String(c.kind)
                                 + QStringLiteral("\r\n") + c.path + QStringLiteral("\r\n\r\nIts path has been copied");
            EXPECT_TRUE(box.text.startsWith(head)) << S(box.text);
            EXPECT_TRUE(box.text.endsWith(QStringLiteral("Reason: xdg-open: no method available for opening '") + c.path
                                          + QLatin1Char('\'')))
                << S(box.text);
            // The reason shown at the end of the box must also stay readable afterwards through
            // LastLaunchError, word for word.
            EXPECT_EQ(LastLaunchError(), QStringLiteral("xdg-open: no method available for opening '") + c.path
                                             + QLatin1Char('\''));
            EXPECT_EQ(QGuiApplication::clipboard()->text(), c.path);
        }
        // A fresh recorder, so that the boxes of the file and folder cases don't count. The
        // clipboard still holds the folder's path from the last case, which makes the final check
        // meaningful.
        BoxRecorder boxes;
        OpenUrl(QStringLiteral("https://example.org/help"));
        ASSERT_TRUE(WaitFor([&] { return boxes.Count() > 0; }));
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Requests().first().text.startsWith(
            QStringLiteral("Unable to open an external URL in your browser\r\nhttps://example.org/help\r\n")));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/help"));
    }
}

TEST(Shell, ErrorTextsAndFolders)
{
    // Codes 2, 31 and 32 have texts of their own, while their neighbours 1 and 33 fall back to the
    // general one.
    EXPECT_EQ(S(GetShellErrorText(2)), "The specified file was not found.");
    EXPECT_EQ(S(GetShellErrorText(31)), "There is no application associated with the given file name extension.");
    EXPECT_EQ(S(GetShellErrorText(32)), "The specified dynamic-link library (DLL) was not found.");
    EXPECT_EQ(S(GetShellErrorText(1)), "Unknown error occurred");
    EXPECT_EQ(S(GetShellErrorText(33)), "Unknown error occurred");

    const QString home = QDir::homePath();
    const QString docs = GetSpecialFolderPath(QStandardPaths::DocumentsLocation);
    EXPECT_TRUE(docs.startsWith(home)) << S(docs);
    const QString appData = GetSpecialFolderPath(QStandardPaths::GenericDataLocation);
    // The generic data folder has to follow XDG_DATA_HOME, because the association tests look for
    // their written files under that variable.
    EXPECT_EQ(appData, qEnvironmentVariable("XDG_DATA_HOME"));

    const QString os = GetOSDescription();
    EXPECT_TRUE(os.contains(QSysInfo::kernelVersion()));
    EXPECT_TRUE(os.endsWith(QLatin1Char('\n')));
}

TEST(Shell, VersionTexts)
{
    // Each part fills one byte, the first part the highest: "5.0.37" gives 05 00 25 00, as 37 is
    // 0x25. A part above 255 keeps its low byte, so 300 (0x12C) becomes 0x2C. "0x10" is read as
    // hexadecimal 16 and "010" as octal 8. Reading stops at the first part that is no number, so
    // "1.x.3" keeps just the 1, and a fifth part is ignored.
    struct Case {
        const char *text;
        quint32 packed;
    } cases[] = {
        {"2.1.0.5", 0x02010005u}, {"5.0.37", 0x05002500u}, {"1, 2, 3, 4", 0x01020304u}, {"v1.2", 0u},
        {"300.1", 0x2C010000u},   {"0x10.010.9", 0x10080900u}, {"1.2.3.4.5", 0x01020304u}, {"", 0u},
        {"7", 0x07000000u},       {"1.x.3", 0x01000000u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PackVersionText(QString::fromLatin1(c.text)), c.packed) << c.text;

    EXPECT_EQ(S(ProgramVersionText()), TABRIX_VERSION);
    const QString self = QCoreApplication::applicationFilePath();
    QString value;
    // Starts at a value that no case expects, so a call that leaves it alone is noticed.
    quint32 packed = 99;
    EXPECT_EQ(GetVersionInfoString(self, QStringLiteral("FileVersion"), &value, 256, &packed),
              int(strlen(TABRIX_VERSION)));
    EXPECT_EQ(S(value), TABRIX_VERSION);
    EXPECT_EQ(packed, PackVersionText(QStringLiteral(TABRIX_VERSION)));
    QString small;
    // A size of 4 leaves room for three characters, the fourth place being kept for a terminator.
    // The result is still the full length, which lets a caller see that the text was cut. The
    // packed version may be left out with nullptr.
    EXPECT_EQ(GetVersionInfoString(self, QStringLiteral("FileVersion"), &small, 4, nullptr),
              int(strlen(TABRIX_VERSION)));
    EXPECT_EQ(small, QStringLiteral(TABRIX_VERSION).left(3));

    QString untouched = QStringLiteral("keep");
    packed = 99;
    // An unknown name returns 0 and leaves the text as it was, but the packed version is set to 0.
    // Callers must go by the result, not by the text.
    EXPECT_EQ(GetVersionInfoString(self, QStringLiteral("CompanyName"), &untouched, 256, &packed), 0);
    EXPECT_EQ(S(untouched), "keep");
    EXPECT_EQ(packed, 0u);
    EXPECT_EQ(GetVersionInfoString(QStringLiteral("/bin/sh"), QStringLiteral("FileVersion"), &untouched, 256, nullptr), 0);
    // Null output pointers together with size 0 are accepted.
    EXPECT_EQ(GetVersionInfoString(QStringLiteral("/no/such/file"), QStringLiteral("FileVersion"), nullptr, 0, nullptr), 0);
}

TEST(FileAssociations, AssociateAndReadBack)
{
    SetXdgMimeProgram(QString()); // read and write mimeapps.list directly
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An assert, not an expectation: the test has to stop before its first write if the folders
    // are not the temporary ones.
    ASSERT_TRUE(data.startsWith(testenv::TempRoot())) << "tests must not touch the real user's files";
    ASSERT_TRUE(config.startsWith(testenv::TempRoot()));

    EXPECT_EQ(S(GetAssociatedProgram(QStringLiteral("qxf"))), "");
    EXPECT_EQ(S(GetAssociatedProgram(QString())), "");

    // Blanks, quotes, "%", "$" and a backslash all have a special meaning in the command line of a
    // desktop entry. The path must be escaped when written and come back unchanged.
    const QString program = testenv::NewFolder() + QStringLiteral("/my tools/tabrix \"50%\" $HOME\\x");
    // The extension may be given with or without its dot, and MimeTypeForExtension below also
    // takes it in capitals.
    AssociateExtension(QStringLiteral(".qxf"), program);
    EXPECT_EQ(GetAssociatedProgram(QStringLiteral("qxf")), program);
    EXPECT_EQ(GetAssociatedProgram(QStringLiteral(".qxf")), program);

    AssociateExtension(QStringLiteral("sql"), program);
    EXPECT_EQ(GetAssociatedProgram(QStringLiteral("sql")), program);
    EXPECT_EQ(S(MimeTypeForExtension(QStringLiteral(".sql"))), "application/sql"); // not redefined
    EXPECT_EQ(S(MimeTypeForExtension(QStringLiteral("QXF"))), "application/x-tabrix-qxf");

    // Our own type got a MIME package; the desktop entry lists both types.
    const QString package = ReadText(data + QStringLiteral("/mime/packages/tabrix-qxf.xml"));
    EXPECT_TRUE(package.contains(QLatin1String("<glob pattern=\"*.qxf\"/>"))) << S(package);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/mime/packages/tabrix-sql.xml")));
    const QStringList entries = QDir(data + QStringLiteral("/applications")).entryList({QStringLiteral("*.desktop")});
    // Two extensions for one program must share a single desktop entry, whose MimeType line grows
    // in the order of the calls.
    ASSERT_EQ(entries.size(), 1);
    const QString entry = ReadText(data + QStringLiteral("/applications/") + entries.first());
    EXPECT_TRUE(entry.contains(QLatin1String("MimeType=application/x-tabrix-qxf;application/sql;"))) << S(entry);
    const QString mimeapps = ReadText(config + QStringLiteral("/mimeapps.list"));
    EXPECT_TRUE(mimeapps.contains(QLatin1String("[Default Applications]"))) << S(mimeapps);
    EXPECT_TRUE(mimeapps.contains(QStringLiteral("application/sql=") + entries.first() + QLatin1Char(';')));

    // Another program takes the extension over; the first keeps the other one.
    const QString other = QStringLiteral("/opt/other/tabrix");
    AssociateExtension(QStringLiteral("qxf"), other);
    EXPECT_EQ(S(GetAssociatedProgram(QStringLiteral("qxf"))), "/opt/other/tabrix");
    EXPECT_EQ(GetAssociatedProgram(QStringLiteral("sql")), program);

    // Nothing is written for an extension that could not stand in a file name.
    AssociateExtension(QStringLiteral("../evil"), program);
    AssociateExtension(QString(), program);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/mime/packages/tabrix-../evil.xml")));
    EXPECT_EQ(S(GetAssociatedProgram(QStringLiteral("../evil"))), "");
}

TEST(FileAssociations, DefaultWhoseEntryIsMissingGivesNothing)
{
    SetXdgMimeProgram(QString());
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Run alone, this test may find no config folder yet, and opening a file for writing doesn't
    // create one.
    QDir().mkpath(config);
    QFile list(config + QStringLiteral("/mimeapps.list"));
    QString existing;
    if (list.open(QIODevice::ReadOnly)) {
        existing = QString::fromUtf8(list.readAll());
        list.close();
    }
    // Opening for writing empties the file, so the earlier associations were read first and are
    // written back in front of the new group.
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write((existing + QStringLiteral("\n[Default Applications]\napplication/x-tabrix-qdt=gone.desktop;\n")).toUtf8());
    list.close();
    // The list names gone.desktop for the type, but with no such entry there is no program to
    // report. The result is empty, not the entry's name.
    EXPECT_EQ(S(GetAssociatedProgram(QStringLiteral("qdt"))), "");
}
