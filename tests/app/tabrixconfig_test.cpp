/*
 * Exercises the typed settings object that CreateFromStore builds on top of the settings file:
 * defaults, overrides, write-through setters and the protected password. Setters change the file
 * at once, which the tests confirm by searching its raw text. Getters differ in where they look:
 * some read the store again on each call, others answer from a value kept in the object.
 */
#include "app/settingsstore.h"
#include "app/tabrixconfig.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using Config = SettingsFileTest;

TEST_F(Config, DefaultsWithNoSettings)
{
    const TabrixConfiguration c = TabrixConfiguration::CreateFromStore();
    EXPECT_TRUE(c.GetAutoTips());
    EXPECT_EQ(c.GetAutoTipDelay(), 700);
    EXPECT_EQ(c.GetDataLookupEnabled(), 1);
    EXPECT_EQ(c.GetMaxRecordCountForDataLookup(), -1);
    EXPECT_EQ(c.GetMaxRecordsForDataLookup(), 100);
    EXPECT_EQ(c.GetMaxCharSizeForDataLookup(), 100);
    EXPECT_EQ(c.GetMaxCellSizeForGrid(), 1024);
    EXPECT_EQ(c.GetMaxBufferSizeForLongData(), 16777216);
    EXPECT_EQ(c.GetMultiThreadingType(), 1);
    EXPECT_TRUE(c.GetIntegratedView());
    EXPECT_TRUE(c.GetIgnoreSysTables());
    EXPECT_TRUE(c.GetTreatUniqueIndexAsPK());
    EXPECT_EQ(c.GetGPFontName(), "Arial");
    EXPECT_EQ(c.GetGPFontSize(), 8);
    EXPECT_TRUE(c.GetGPAlternateColor());
    EXPECT_TRUE(c.GetGPPrintSQL());
    EXPECT_DOUBLE_EQ(c.GetGPMaxColWidth(), 4.0);
    EXPECT_EQ(c.GetCacheExpirationDays(), 15);
    EXPECT_EQ(c.GetEmailSubjectSuccess(), "Task '$TASK_NAME' ran successfully");
    EXPECT_EQ(c.GetEmailSubjectFailure(), "Task '$TASK_NAME' failed to execute");
    EXPECT_TRUE(c.GetFixProcNames());
    EXPECT_FALSE(c.GetDisplayExplicitNulls());
    EXPECT_TRUE(c.GetQuickMathEnabled());
    EXPECT_FALSE(c.GetLogQueriesAndResults());
    EXPECT_EQ(c.GetSmtpHost(), "");
    EXPECT_EQ(c.GetSmtpPassword(), "");
}

TEST_F(Config, OverridesExactFlagsAndCaching)
{
    WriteMainSection("HideDataLookup=true\nDataLookupEnabled=2\nAutoTips=TRUE\nHideAutoIntellitips=false\n"
          "AutoTipDelay=900\nMaxRecordsForDataLookup=10\n");
    TabrixConfiguration c = TabrixConfiguration::CreateFromStore();
    // HideDataLookup=true wins over the stored 2, and only in the value returned.
    EXPECT_EQ(c.GetDataLookupEnabled(), 0);
    EXPECT_TRUE(FileText().contains("DataLookupEnabled=2")); // override leaves the store alone
    // The default is true, so unrecognised text counts as off and does not fall back to the
    // default.
    EXPECT_FALSE(c.GetAutoTips());                            // "TRUE" is not "true"

    c.SetAutoTipDelay(1500);
    EXPECT_EQ(c.GetAutoTipDelay(), 1500);
    EXPECT_TRUE(FileText().contains("AutoTipDelay=1500"));

    // Changed behind the object's back: re-read getters see it, cached ones do not.
    QString text = FileText();
    // Both keys are edited in the file directly, bypassing the setters. Afterwards the record
    // limit reads 20 from the file, while the delay stays 1500 although the file says 5.
    text.replace("MaxRecordsForDataLookup=10", "MaxRecordsForDataLookup=20");
    text.replace("AutoTipDelay=1500", "AutoTipDelay=5");
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    f.close();
    EXPECT_EQ(c.GetMaxRecordsForDataLookup(), 20);
    EXPECT_EQ(c.GetAutoTipDelay(), 1500);

    c.SetGPMaxColWidth(2.5f);
    // The number is written with the decimal separator of the current locale, for example "2,5"
    // where a comma is used, so the expected text is built the same way. 2.5 is exact in binary,
    // which lets the float survive the comparison as a double.
    EXPECT_TRUE(FileText().contains("GPMaxColWidth=" + QLocale().toString(2.5)));
    EXPECT_DOUBLE_EQ(c.GetGPMaxColWidth(), 2.5);
    c.SetIntegratedView(false);
    EXPECT_TRUE(FileText().contains("IntegratedView=false"));
}

TEST_F(Config, SmtpPasswordIsStoredProtected)
{
    WriteMainSection("SmtpPassword=plain-old\n");
    TabrixConfiguration c = TabrixConfiguration::CreateFromStore();
    EXPECT_EQ(c.GetSmtpPassword(), "plain-old"); // clear text of an older file is accepted

    c.SetSmtpPassword("s3cret-pw");
    EXPECT_EQ(c.GetSmtpPassword(), "s3cret-pw");
    EXPECT_FALSE(FileText().contains("s3cret-pw"));
    // Setting a new password must also remove the clear text that was stored before.
    EXPECT_FALSE(FileText().contains("plain-old"));
    // A second object has to get the password from the store, which shows that the protected form
    // can be turned back into the original.
    const TabrixConfiguration again = TabrixConfiguration::CreateFromStore();
    EXPECT_EQ(again.GetSmtpPassword(), "s3cret-pw");
}
