/*
 * Copies the start-up globals into members on construction and writes them back on destruction. A
 * setting added to the globals needs a member, an initializer and an assignment here, or a test's
 * change to it carries over into later tests of the same process.
 */
#include "startupguard.h"

// Make the guard before changing a setting, since it records whatever is current: with
// GlobalBrowseCount at 50, a test may set 3 and 50 returns at the end.
StartupValuesGuard::StartupValuesGuard()
    : m_parseComments(GlobalParseComments)
    , m_browseCount(GlobalBrowseCount)
    , m_resultSetCount(GlobalResultSetCount)
    , m_queryTerminator(GlobalQueryTerminator)
    , m_paramChar(GlobalParamChar)
    , m_maxErrorsInExport(GlobalMaxErrorsInExport)
    , m_screenPaintRate(GlobalScreenPaintRate)
    , m_screenPaintEnabled(GlobalScreenPaintEnabled)
    , m_reconnectOnQueryCancel(GlobalReconnectOnQueryCancel)
    , m_selectRowInGrid(GlobalSelectRowInGrid)
    , m_showWarnings(GlobalShowWarnings)
    , m_writeSqlInResult(GlobalWriteSQLInResult)
    , m_enableSql92(GlobalEnableSQL92)
    , m_rightAlignNums(GlobalRightAlignNums)
    , m_termOnNewLine(GlobalTermOnNewLine)
    , m_termIsCaseSensitive(GlobalTermIsCaseSensitive)
    , m_resultDisplayMode(GlobalResultDisplayMode)
    , m_fontName(GlobalResultsetFontName)
    , m_fontSize(GlobalResultsetFontSize)
    , m_fontBold(GlobalResultsetFontBold)
{
}

// A local guard also restores when a failed assertion returns early. Nested guards unwind in
// reverse, so the outermost one's values remain.
StartupValuesGuard::~StartupValuesGuard()
{
    GlobalParseComments = m_parseComments;
    GlobalBrowseCount = m_browseCount;
    GlobalResultSetCount = m_resultSetCount;
    GlobalQueryTerminator = m_queryTerminator;
    GlobalParamChar = m_paramChar;
    GlobalMaxErrorsInExport = m_maxErrorsInExport;
    GlobalScreenPaintRate = m_screenPaintRate;
    GlobalScreenPaintEnabled = m_screenPaintEnabled;
    GlobalReconnectOnQueryCancel = m_reconnectOnQueryCancel;
    GlobalSelectRowInGrid = m_selectRowInGrid;
    GlobalShowWarnings = m_showWarnings;
    GlobalWriteSQLInResult = m_writeSqlInResult;
    GlobalEnableSQL92 = m_enableSql92;
    GlobalRightAlignNums = m_rightAlignNums;
    GlobalTermOnNewLine = m_termOnNewLine;
    GlobalTermIsCaseSensitive = m_termIsCaseSensitive;
    GlobalResultDisplayMode = m_resultDisplayMode;
    GlobalResultsetFontName = m_fontName;
    GlobalResultsetFontSize = m_fontSize;
    GlobalResultsetFontBold = m_fontBold;
}
