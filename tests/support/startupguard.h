#pragma once
#include "app/startupsettings.h"

#include <QString>

// Puts every start-up value back as it was when the guard was made, so a test
// may change any of them freely.
class StartupValuesGuard
{
public:
    StartupValuesGuard();
    ~StartupValuesGuard();
    StartupValuesGuard(const StartupValuesGuard &) = delete;
    StartupValuesGuard &operator=(const StartupValuesGuard &) = delete;

private:
    bool m_parseComments;
    int m_browseCount;
    int m_resultSetCount;
    QString m_queryTerminator;
    QString m_paramChar;
    int m_maxErrorsInExport;
    int m_screenPaintRate;
    bool m_screenPaintEnabled;
    bool m_reconnectOnQueryCancel;
    bool m_selectRowInGrid;
    bool m_showWarnings;
    bool m_writeSqlInResult;
    bool m_enableSql92;
    bool m_rightAlignNums;
    bool m_termOnNewLine;
    bool m_termIsCaseSensitive;
    int m_resultDisplayMode;
    QString m_fontName;
    int m_fontSize;
    bool m_fontBold;
};
