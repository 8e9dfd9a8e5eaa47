#include "query/logfilemanager.h"

#include "debuglogcapture.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Appends, shares one file between two openers (the last Close closes),
// and survives a "restart" (a closed file opened again).
TEST(LogFileManager, OpenWriteCloseShared)
{
    DebugLogCapture log;
    const QString folder = testenv::NewFolder(QStringLiteral("logs")) + QStringLiteral("/logs/");
    TLogFileManager::SetFolder(folder);
    TLogFileManager::SetExtension(QStringLiteral("log"));
    TLogFileManager *m = TLogFileManager::GetInstance();
    const QString name = QStringLiteral("shared");

    EXPECT_FALSE(m->Write(name, QStringLiteral("lost")));
    EXPECT_FALSE(m->Close(name));
    EXPECT_TRUE(log.Text().contains(
        QStringLiteral("Logging file was never opened. Cannot close an already closed file.")));

    ASSERT_TRUE(m->Open(name)); // one level of folder made
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("shared.log")));
    ASSERT_TRUE(m->Open(name)); // the second window
    EXPECT_TRUE(m->Write(name, QStringLiteral("a\r\n")));
    EXPECT_TRUE(m->Close(name)); // the first window's end of run
    EXPECT_TRUE(m->IsOpen(name));
    EXPECT_TRUE(m->Write(name, QStringLiteral("b\r\n"))); // the other window still logs
    EXPECT_TRUE(m->Close(name));
    EXPECT_FALSE(m->IsOpen(name));
    EXPECT_EQ(readFile(folder + QStringLiteral("shared.log")), QByteArray("a\r\nb\r\n"));

    ASSERT_TRUE(m->Open(name));
    EXPECT_TRUE(m->Write(name, QStringLiteral("c")));
    EXPECT_TRUE(m->Close(name));
    EXPECT_EQ(readFile(folder + QStringLiteral("shared.log")), QByteArray("a\r\nb\r\nc"));

    // Names are exact: another letter case is another file.
    EXPECT_FALSE(m->IsOpen(QStringLiteral("SHARED")));
}

// Path-like names stay in the log folder; a folder whose parent is missing
// is not made.
TEST(LogFileManager, NamesAndFolders)
{
    DebugLogCapture log;
    const QString folder = testenv::NewFolder(QStringLiteral("logs2")) + QStringLiteral("/logs/");
    TLogFileManager::SetFolder(folder);
    TLogFileManager *m = TLogFileManager::GetInstance();
    for (const QString &name : {QStringLiteral("/tmp/a.db"), QStringLiteral("../../up"), QStringLiteral("..")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(m->Open(name));
        EXPECT_TRUE(m->Close(name));
        EXPECT_EQ(QFileInfo(TLogFileManager::PathOf(name)).absolutePath() + QLatin1Char('/'), folder);
    }

    const QString deep = testenv::NewFolder(QStringLiteral("logs3")) + QStringLiteral("/missing/logs/");
    TLogFileManager::SetFolder(deep);
    EXPECT_FALSE(m->Open(QStringLiteral("x")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Unable to create ") + deep + QStringLiteral(" for logging purposes")));
    EXPECT_FALSE(QFileInfo::exists(deep));
}
