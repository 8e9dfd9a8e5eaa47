// The report viewer as a program: the stub the build writes beside tabrix,
// and a report started as a process of its own.
#include "reportkit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace {
const QString kBin = QStringLiteral(TABRIX_TEST_BINARY_DIR) + QStringLiteral("/bin");

// Whether bytes from `from` on hold a boundary run, scanned independently of
// the program's own scanner.
bool HoldsBoundaryRun(const QByteArray &bytes, qint64 from)
{
    int count = 0;
    for (qint64 i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        count = c == '=' ? count + 1 : (c == '+' && count > 0 ? count + 1 : 0);
        if (count >= 255)
            return true;
    }
    return false;
}
} // namespace

// The stub is the viewer, long enough and without a boundary run behind the
// scan start.
TEST(ViewerProgram, StubBesideTabrix)
{
    const QByteArray stub = reportkit::ReadAll(kBin + QStringLiteral("/Vellomar.dat"));
    EXPECT_GE(stub.size(), 1500000);
    EXPECT_FALSE(HoldsBoundaryRun(stub, 1500000));
    EXPECT_TRUE(stub.startsWith("\x7f" "ELF"));
    EXPECT_FALSE(HoldsBoundaryRun(reportkit::ReadAll(kBin + QStringLiteral("/tabrixvue")), 1500000));
}

// A report written with the real stub runs as a program: offscreen, with a
// private temporary folder, it restores its grids' store files there, equal
// byte for byte to the saved ones.
TEST(ViewerProgram, ReportRunsAndRestoresItsStores)
{
    reportkit::StubFolderGuard stub(kBin);
    auto grid = reportkit::MakeGrid({QStringLiteral("id"), QStringLiteral("amount"), QStringLiteral("city"),
                                     QStringLiteral("notes")},
                                    100000, QStringLiteral("select * from \"my table\""), [](int c, int r) {
                                        switch (c) {
                                        case 1: return QString::number(r);
                                        case 2: return r % 7 == 0 ? QString() : QStringLiteral("%1.25").arg(r);
                                        case 3: return QStringLiteral("Z\u00FCrich \u03A9mega");
                                        default: return r % 1000 == 0 ? QString(2000, QLatin1Char('n')) : QString();
                                        }
                                    });
    const QString report = testenv::NewFolder(QStringLiteral("report")) + QStringLiteral("/SavedQry");
    TExeGen writer;
    writer.AddGrid(grid.get(), QStringLiteral("Result 1"));
    ASSERT_TRUE(writer.WriteExecutable(QString(), QStringLiteral("Big"), {}, report, QStringLiteral("Arial"), 8, true))
        << writer.GetErrorText().toStdString();
    const QByteArray data = reportkit::ReadAll(grid->GetDataFileName());
    const QByteArray index = reportkit::ReadAll(grid->GetIndexFileName());

    const QString tmp = testenv::NewFolder(QStringLiteral("tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(report, {});
    ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();

    // The store files of its one grid appear in its store folder.
    const auto restored = [&] {
        for (const QString &folder : QDir(tmp).entryList({QStringLiteral("tabrix-store-*")}, QDir::Dirs)) {
            const QDir dir(tmp + QLatin1Char('/') + folder);
            const QStringList dataFiles = dir.entryList({QStringLiteral("qzd*")}, QDir::Files);
            const QStringList indexFiles = dir.entryList({QStringLiteral("qzi*")}, QDir::Files);
            if (dataFiles.size() == 1 && indexFiles.size() == 1
                && reportkit::ReadAll(dir.filePath(indexFiles.first())) == index
                && reportkit::ReadAll(dir.filePath(dataFiles.first())) == data)
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    bool same = false;
    while (!(same = restored()) && clock.elapsed() < 60000 && process.state() == QProcess::Running)
        QThread::msleep(50);
    EXPECT_TRUE(same);
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}
