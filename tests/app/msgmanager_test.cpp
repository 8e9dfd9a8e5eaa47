#include "app/msgmanager.h"
#include "app/runstatus.h"

#include <QStringList>
#include <gtest/gtest.h>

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
    EXPECT_EQ(m->GetErrorLog().count("\r\n"), 1);
    EXPECT_TRUE(m->GetErrorLog().contains("[ERROR] it broke"));
    EXPECT_EQ(m->GetErrorCount(), 2);

    m->Slots[0] = "Nightly";
    m->Slots[1] = "a.txt|||b.html";
    m->Clear();
    EXPECT_EQ(m->GetErrorCount(), 0);
    EXPECT_EQ(m->GetLog(), "");
    EXPECT_TRUE(m->IsCapturing());
    EXPECT_EQ(m->Slots[0], "Nightly");
    EXPECT_EQ(m->Slots[1], "a.txt|||b.html");
    m->SetCapturing(false);
}

TEST(StopFlag, OneProcessWideFlag)
{
    TRunStatus *s = GetStopRequestedFlag();
    EXPECT_EQ(s, GetStopRequestedFlag());
    EXPECT_FALSE(s->StopRequested);
    s->StopRequested = true;
    EXPECT_TRUE(GetStopRequestedFlag()->StopRequested);
    s->StopRequested = false;
}
