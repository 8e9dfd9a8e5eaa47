/*
 * Checks the message log, its error count and text slots, and the flag that asks a run to stop.
 * Log and flag are single objects shared by the whole process, so tests first put the log into a
 * known state and afterwards switch capturing off or lower the flag again. The log is exercised
 * from one thread, then from several at once, and finally against the wall clock.
 */
#include "app/msgmanager.h"
#include "app/runstatus.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(MessageLog, CaptureLevelsCountAndSlots)
{
    TMessageManager *m = TMessageManager::GetInstance();
    EXPECT_EQ(m, TMessageManager::GetInstance());
    m->SetCapturing(false);
    m->Clear();

    m->AddMessage("dropped", "ERROR");
    EXPECT_EQ(m->IncrementErrorCount(), 1); // counts while not capturing
    EXPECT_EQ(m->GetLog(), "");
    EXPECT_EQ(m->GetErrorLog(), "");

    m->SetCapturing(true);
    m->AddMessage("step one", "INFO");
    m->AddMessage("lower case", "error");
    m->IncrementErrorCount();
    m->AddMessage("it broke", "ERROR");
    const QStringList lines = m->GetLog().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" [INFO] step one"));
    EXPECT_TRUE(lines[1].endsWith(" [error] lower case"));
    EXPECT_TRUE(m->GetLog().endsWith("\r\n"));
    // Levels are compared with their letter case: the "error" line is in the full log only,
    // "ERROR" is in both.
    EXPECT_EQ(m->GetErrorLog().count("\r\n"), 1);
    EXPECT_TRUE(m->GetErrorLog().contains("[ERROR] it broke"));
    // Two calls of IncrementErrorCount, one of them before capturing began; adding an ERROR
    // message does not raise the count by itself.
    EXPECT_EQ(m->GetErrorCount(), 2);

    m->SetSlot(0, "Nightly");
    m->SetSlot(1, "a.txt|||b.html");
    // Clear empties both texts and the count, but leaves the capture switch and the slots alone.
    m->Clear();
    EXPECT_EQ(m->GetErrorCount(), 0);
    EXPECT_EQ(m->GetLog(), "");
    EXPECT_TRUE(m->IsCapturing());
    EXPECT_EQ(m->Slot(0), "Nightly");
    EXPECT_EQ(m->Slot(1), "a.txt|||b.html");
    m->SetCapturing(false);
}

TEST(MessageManager, ThreadsLogAndSetSlotsWithoutLosingALine)
{
    TMessageManager *m = TMessageManager::GetInstance();
    m->Clear();
    m->SetCapturing(true);
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([m, t] {
            for (int i = 0; i < kLines; ++i) {
                m->AddMessage(QStringLiteral("thread %1 line %2").arg(t).arg(i), QStringLiteral("ERROR"));
                m->IncrementErrorCount();
                // All threads write the same slot, so which value stays is open and only its
                // prefix is checked below.
                m->SetSlot(1, QStringLiteral("file-%1").arg(t));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // 4 threads with 500 lines each must give 2000 line ends; an unguarded append would lose or
    // tear some.
    EXPECT_EQ(m->GetLog().count(QStringLiteral("\r\n")), kThreads * kLines);
    EXPECT_EQ(m->GetErrorLog().count(QStringLiteral("\r\n")), kThreads * kLines);
    EXPECT_EQ(m->GetErrorCount(), kThreads * kLines);
    EXPECT_TRUE(m->Slot(1).startsWith(QStringLiteral("file-")));
    EXPECT_EQ(m->Slot(-1), QString());
    // SlotCount is the first index past the end; reading outside the range gives an empty string.
    EXPECT_EQ(m->Slot(TMessageManager::SlotCount), QString());
    m->Clear();
    m->SetCapturing(false);
}

TEST(StopFlag, OneProcessWideFlag)
{
    TRunStatus *s = GetStopRequestedFlag();
    EXPECT_EQ(s, GetStopRequestedFlag());
    EXPECT_FALSE(s->StopRequested);
    s->StopRequested = true;
    EXPECT_TRUE(GetStopRequestedFlag()->StopRequested);
    // The flag outlives this test, and a raised one would be seen by whatever runs next.
    s->StopRequested = false;
}

// Each line carries the local date and time of its own second, also when
// the lines before it came within the same second.
TEST(MessageManager, EveryLineHasTheStampOfItsSecond)
{
    TMessageManager *m = TMessageManager::GetInstance();
    m->Clear();
    m->SetCapturing(true);
    // Builds the expected stamp independently: short date, then long time, with the time left out
    // at exactly midnight.
    const auto stamp = [] {
        const QDateTime now = QDateTime::currentDateTime();
        const QLocale locale;
        QString text = locale.toString(now.date(), QLocale::ShortFormat);
        if (now.time() != QTime(0, 0))
            text += QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
        return text;
    };
    QStringList expected[3];
    for (int i = 0; i < 3; ++i) {
        // More than a second, so the third line must get a new stamp; one reused from the second
        // line would show.
        if (i == 2)
            QThread::msleep(1100);
        // The second may turn while the message is added, so the stamp from just before or just
        // after it is accepted.
        expected[i] << stamp();
        m->AddMessage(QStringLiteral("line %1").arg(i), QStringLiteral("INFO"));
        expected[i] << stamp();
    }
    const QStringList lines = m->GetLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString lineStamp = lines[i].left(lines[i].indexOf(QStringLiteral(" [INFO] ")));
        EXPECT_TRUE(expected[i].contains(lineStamp)) << lines[i].toStdString() << " / " << expected[i].join(" or ").toStdString();
    }
    m->Clear();
    m->SetCapturing(false);
}
