/*
 * Checks the settings kept for each data source and the scrambling that hides stored passwords. A
 * configuration object made with true as its second argument has its values in the file once its
 * scope ends, which is why the writers sit in inner braces; a fresh object made with false then
 * reads them back. The scramble tests need no file and work on bytes and strings directly.
 */
#include "app/dsnconfig.h"
#include "app/scramble.h"
#include "app/settingsstore.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>

using DsnConfig = SettingsFileTest;

TEST_F(DsnConfig, UnknownDataSourceHasDefaults)
{
    TTabrixDSNConfig c("Never Seen", false);
    EXPECT_TRUE(c.GetAutoCommit());
    EXPECT_FALSE(c.GetServerSideCursor());
    EXPECT_FALSE(c.GetRememberPassword());
    EXPECT_TRUE(c.GetCachingEnabled());
    EXPECT_TRUE(c.GetLoadCatalogAtStartup());
    EXPECT_EQ(c.GetUserID(), "");
    EXPECT_EQ(c.GetPassword(), "");
    EXPECT_EQ(c.GetPluginName(), "");
}

TEST_F(DsnConfig, PasswordOnlyWithRememberAndNeverInClear)
{
    {
        TTabrixDSNConfig c("Sales", true);
        c.SetUserID("scott");
        c.SetPassword("tiger-123");
        c.SetRememberPassword(false);
    }
    EXPECT_EQ(TTabrixDSNConfig("Sales", false).GetPassword(), "");
    // The key is still written, but with nothing after the equals sign.
    EXPECT_TRUE(FileText().contains("Password=\n"));
    {
        TTabrixDSNConfig c("Sales", true);
        c.SetPassword("tiger-123");
        c.SetRememberPassword(true);
        c.SetAutoCommit(false);
    }
    EXPECT_FALSE(FileText().contains("tiger-123"));
    TTabrixDSNConfig loaded("Sales", false);
    EXPECT_EQ(loaded.GetPassword(), "tiger-123");
    // Only the first object set the user, so the second one loaded it and kept it when saving.
    EXPECT_EQ(loaded.GetUserID(), "scott");
    EXPECT_FALSE(loaded.GetAutoCommit());
}

TEST_F(DsnConfig, ExactFlagsNoSaveWithoutSaveModeAndSafeSections)
{
    WriteSetting("AutoCommit", "yes", "Lower");
    // A stored value that is not recognised reads as false, not as the default, which is true for
    // this flag.
    EXPECT_FALSE(TTabrixDSNConfig("Lower", false).GetAutoCommit());

    {
        TTabrixDSNConfig c("Untouched", false);
        c.SetUserID("nobody");
    }
    EXPECT_FALSE(FileText().contains("Untouched"));

    // A data source named like the general section cannot overwrite it.
    WriteSetting("UserID", "general-user");
    {
        TTabrixDSNConfig c("Tabrix_Configuration_Section", true);
        c.SetUserID("hijack");
    }
    EXPECT_EQ(ReadSetting("UserID", ""), "general-user");
    EXPECT_EQ(TTabrixDSNConfig("Tabrix_Configuration_Section", false).GetUserID(), "hijack");
    {
        TTabrixDSNConfig c("odd]\nname=", true);
        c.SetUserID("u2");
    }
    EXPECT_EQ(TTabrixDSNConfig("odd]\nname=", false).GetUserID(), "u2");
    // The bracket in the odd name would upset this balance if it reached the file unencoded.
    EXPECT_EQ(FileText().count('['), FileText().count(']'));
}

TEST(Scramble, PairTableRoundTripsAndPads)
{
    // Every byte but zero, which ends the text.
    const QByteArray all = [] {
        QByteArray b;
        for (int c = 1; c < 256; ++c)
            b.append(char(c));
        return b;
    }();
    // The table is its own inverse: one function both scrambles and restores.
    EXPECT_EQ(ApplyPairScramble(ApplyPairScramble(all)), all);
    const QByteArray scrambled = ApplyPairScramble(all);
    EXPECT_EQ(scrambled.size(), all.size());
    // The table never produces characters that would need quoting.
    for (char c : QByteArray("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
        const char s = ApplyPairScramble(QByteArray(1, c)).at(0);
        EXPECT_NE(s, '"');
        EXPECT_NE(s, ' ');
        EXPECT_NE(s, '\\');
    }
    // The explicit length 5 keeps the bytes after the zero in the input; they are still ignored.
    EXPECT_EQ(ApplyPairScramble(QByteArray("ab\0cd", 5)), ApplyPairScramble(QByteArray("ab")));

    // Eight filler characters on each side of an empty text: 8 + 0 + 8 = 16.
    EXPECT_EQ(ScrambleText("", 8).size(), 16);
    EXPECT_EQ(UnscrambleText(ScrambleText("", 8), 8), "");
    // Ten characters cannot hold two fillers of eight, so the result is empty.
    EXPECT_EQ(UnscrambleText("0123456789", 8), "");
    const QString a = ScrambleText("p\"w d", 8);
    const QString b = ScrambleText("p\"w d", 8);
    // The table gives equal output for equal input, so the difference comes from the filler, which
    // changes between calls.
    EXPECT_NE(a, b);
    EXPECT_EQ(UnscrambleText(a, 8), "p\"w d");
    EXPECT_EQ(UnscrambleText(b, 8), "p\"w d");
    for (QChar c : a.left(8) + a.right(8))
        EXPECT_NE(c, QLatin1Char('"'));
    EXPECT_EQ(ApplyPairScramble(QStringLiteral("é€")), QStringLiteral("é€")); // outside the table
}
