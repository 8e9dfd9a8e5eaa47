// The driver setup program as delivered: copied with its own Drivers folder
// into a private folder, it starts, shows its one window and changes nothing
// until the user acts.
#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {
// Every file below `folder` with a hash of its bytes.
QStringList fingerprint(const QString &folder)
{
    // Each entry pairs a full path with a SHA-1 of the content, so an added, removed, renamed or
    // rewritten file makes two lists differ. Hidden files count too, since .odbc.ini would be one;
    // an empty folder leaves no entry.
    QStringList all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        all << path + QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
    }
    // The iterator promises no order, so without the sort two equal folders could give unequal
    // lists.
    all.sort();
    return all;
}
} // namespace

TEST(SetupProgram, StartsOnItsOwnDriversAndChangesNoFile)
{
    const QString bin = QStringLiteral(TABRIX_TEST_BINARY_DIR "/bin");
    ASSERT_TRUE(QFile::exists(bin + QStringLiteral("/Drivers/DriverList.dat")));
    ASSERT_TRUE(QFile::exists(bin + QStringLiteral("/orvanest")));

    const QString root = testenv::NewFolder(QStringLiteral("setup"));
    const QString program = root + QStringLiteral("/prog");
    QDir().mkpath(program + QStringLiteral("/Drivers"));
    ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/orvanest"), program + QStringLiteral("/orvanest")));
    // The owner may read and run the copy but not write to it.
    QFile(program + QStringLiteral("/orvanest")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (const QString &name : QDir(bin + QStringLiteral("/Drivers")).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/Drivers/") + name, program + QStringLiteral("/Drivers/") + name));
    const QString sys = root + QStringLiteral("/sys");
    QDir().mkpath(sys);
    QFile::copy(QStringLiteral(TABRIX_TEST_BINARY_DIR "/odbc/odbcinst.ini"), sys + QStringLiteral("/odbcinst.ini"));
    QDir().mkpath(root + QStringLiteral("/home"));

    // Taken after the last setup step and before the start, so whatever differs later came from
    // the run.
    const QStringList before = fingerprint(root);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The ODBC settings and the home folder all lie below root, where the second fingerprint would
    // show a write to them.
    env.insert(QStringLiteral("ODBCSYSINI"), sys);
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("ODBCINI"), root + QStringLiteral("/home/.odbc.ini"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program + QStringLiteral("/orvanest"), {});
    ASSERT_TRUE(p.waitForStarted(20000));
    // Past the window's one-shot path check (a second after it shows).
    EXPECT_FALSE(p.waitForFinished(3000)) << p.readAllStandardError().constData();
    EXPECT_EQ(p.state(), QProcess::Running);
    const qint64 pid = p.processId();
    // processId() gives 0 once the process is gone, and kill with 0 would signal the test's own
    // process group.
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGTERM);
    // The files are compared only after the exit, so a write during shutdown counts as well.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(fingerprint(root), before);
}
