/*
 * Pins down how LoadStartupValues turns the text of the main settings section into process-wide
 * globals and a returned window placement. The tests write keys through the fixture, load, and
 * only then read the globals, since these hold whatever the latest load left there. Exact
 * spellings matter: a value that is present but not recognised can end up different from a missing
 * key.
 */
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>

using StartupValues = SettingsFileTest;

TEST_F(StartupValues, DefaultsWithoutAnyKey)
{
    const WindowPlacement p = LoadStartupValues(1920, 1080);
    EXPECT_FALSE(GlobalParseComments);
    EXPECT_EQ(GlobalBrowseCount, 100);
    EXPECT_EQ(GlobalResultSetCount, -1);
    EXPECT_EQ(GlobalQueryTerminator, "GO");
    EXPECT_EQ(GlobalParamChar, "::");
    EXPECT_EQ(GlobalMaxErrorsInExport, 100);
    EXPECT_EQ(GlobalScreenPaintRate, 50);
    EXPECT_TRUE(GlobalScreenPaintEnabled);
    EXPECT_FALSE(GlobalReconnectOnQueryCancel);
    // A missing key leaves this off, although any stored text other than "0" turns it on, so
    // absence needs a case of its own in the loader.
    EXPECT_FALSE(GlobalSelectRowInGrid);
    EXPECT_TRUE(GlobalShowWarnings);
    EXPECT_FALSE(GlobalWriteSQLInResult);
    EXPECT_TRUE(GlobalEnableSQL92);
    EXPECT_FALSE(GlobalRightAlignNums);
    EXPECT_TRUE(GlobalTermOnNewLine);
    EXPECT_FALSE(GlobalTermIsCaseSensitive);
    EXPECT_EQ(GlobalResultDisplayMode, 0);
    EXPECT_EQ(GlobalResultsetFontName, "Courier New");
    EXPECT_EQ(GlobalResultsetFontSize, 8);
    EXPECT_FALSE(GlobalResultsetFontBold);
    EXPECT_FALSE(p.maximized);
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.height, 0);
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.top, 0);
}

TEST_F(StartupValues, EveryFlagFormIsExact)
{
    // Flags come in three forms here: on only for "Yes", on only for "1", and on unless "0".
    // Numbers must parse as a whole, so "12pt" gives the default 8 and not 12.
    WriteMainSection("ParseComments=Yes\nShowWarnings=yes\nWriteSQLInResult=YES\nEnableSQL92=No\n"
          "ReconnectOnQueryCancel=Yes\nResultsetFontBold=Yes\n"
          "RightAlignNums=1\nTermOnNewLine=0\nTermIsCaseSensitive=true\n"
          "selectRowInGrid=no\n"
          "BrowseCount=250\nResultSetCount=abc\nMaxErrorsInExport=7\nScreenPaintRate=0\nResultsetFontSize=12pt\n"
          "QueryTerminator=;\nParamChar=@@\nResultsetFontName=Liberation Mono\nResultInGrid=2\n");
    LoadStartupValues(1920, 1080);
    EXPECT_TRUE(GlobalParseComments);
    EXPECT_FALSE(GlobalShowWarnings);      // "yes" in lower case is off
    EXPECT_FALSE(GlobalWriteSQLInResult);  // "YES" is off
    EXPECT_FALSE(GlobalEnableSQL92);
    EXPECT_TRUE(GlobalReconnectOnQueryCancel);
    EXPECT_TRUE(GlobalResultsetFontBold);
    EXPECT_TRUE(GlobalRightAlignNums);
    EXPECT_FALSE(GlobalTermOnNewLine);
    EXPECT_FALSE(GlobalTermIsCaseSensitive); // only "1" is on
    EXPECT_TRUE(GlobalSelectRowInGrid);      // on unless exactly "0"
    EXPECT_EQ(GlobalBrowseCount, 250);
    EXPECT_EQ(GlobalResultSetCount, -1);     // not a number: default
    EXPECT_EQ(GlobalMaxErrorsInExport, 7);
    // The enabled flag follows the rate: it is true with the default of 50 and false with 0.
    EXPECT_EQ(GlobalScreenPaintRate, 0);
    EXPECT_FALSE(GlobalScreenPaintEnabled);
    EXPECT_EQ(GlobalResultsetFontSize, 8);
    EXPECT_EQ(GlobalQueryTerminator, ";");
    EXPECT_EQ(GlobalParamChar, "@@");
    EXPECT_EQ(GlobalResultsetFontName, "Liberation Mono");
    EXPECT_EQ(GlobalResultDisplayMode, 2);

    // Only "1" and "2" have modes of their own; other text falls to mode 1. A missing key gives 0,
    // the same as "1".
    struct { const char *stored; int mode; } modes[] = {{"1", 0}, {"2", 2}, {"0", 1}, {"grid", 1}};
    for (const auto &m : modes) {
        WriteMainSection(QStringLiteral("ResultInGrid=%1\n").arg(m.stored));
        LoadStartupValues(1920, 1080);
        EXPECT_EQ(GlobalResultDisplayMode, m.mode) << m.stored;
    }
    WriteMainSection("selectRowInGrid=0\n");
    LoadStartupValues(1920, 1080);
    EXPECT_FALSE(GlobalSelectRowInGrid);
}

TEST_F(StartupValues, PlacementKeys)
{
    // The sizes are stored next to the flag so that a height of 0 proves they were skipped, not
    // absent.
    WriteMainSection("LastMax=1\nLastHeight=500\nLastWidth=600\n");
    WindowPlacement p = LoadStartupValues(1920, 1080);
    EXPECT_TRUE(p.maximized);
    EXPECT_EQ(p.height, 0); // size keys are not read when maximised

    WriteMainSection("LastMax=0\nLastHeight=500\nLastWidth=600\nLastLeft=5000\nLastTop=-20\n");
    p = LoadStartupValues(1920, 1080);
    EXPECT_FALSE(p.maximized);
    EXPECT_EQ(p.height, 500);
    EXPECT_EQ(p.width, 600);
    // 5000 exceeds the width of 1920 passed in, so the position is replaced by 50 and not clamped
    // to the edge.
    EXPECT_EQ(p.left, 50);  // beyond the desktop
    EXPECT_EQ(p.top, -20);  // negative values stay
}
