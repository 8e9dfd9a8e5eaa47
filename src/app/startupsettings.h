#pragma once
#include <QString>

// Values read once at start-up from the general section of the settings and
// read directly by the whole program. Written only on the user-interface
// thread (start-up, options dialog, menu commands).
extern bool GlobalParseComments;
extern int GlobalBrowseCount;
extern int GlobalResultSetCount;
extern QString GlobalQueryTerminator;
extern QString GlobalParamChar;
extern int GlobalMaxErrorsInExport;
extern int GlobalExportBatchRows;  // rows per multi-row INSERT of an export
extern int GlobalExportCommitRows; // rows per transaction of an export
extern int GlobalScreenPaintRate;
extern bool GlobalScreenPaintEnabled;
extern bool GlobalReconnectOnQueryCancel;
extern bool GlobalSelectRowInGrid;
extern bool GlobalShowWarnings;
extern bool GlobalWriteSQLInResult;
extern bool GlobalEnableSQL92;
extern bool GlobalRightAlignNums;
extern bool GlobalTermOnNewLine;
extern bool GlobalTermIsCaseSensitive;
extern int GlobalResultDisplayMode; // 0 grid, 1 text, 2 form
extern QString GlobalResultsetFontName;
extern int GlobalResultsetFontSize;
extern bool GlobalResultsetFontBold;

// The main window's stored placement.
struct WindowPlacement {
    bool maximized = false;
    int height = 0; // 0: keep the designed size
    int width = 0;
    int left = 0;   // 0: keep the default position
    int top = 0;
};

// Reads every start-up key in its order and sets the values above. Returns the
// stored placement, with edges beyond the desktop (`desktopWidth`,
// `desktopHeight`) replaced by 50.
WindowPlacement LoadStartupValues(int desktopWidth, int desktopHeight);

// Stores the main window's placement: only the flag when it is maximized.
void SaveWindowPlacement(const WindowPlacement &placement);

// Setting text helpers, shared by every reader of flag and number keys.
// A "Yes"/"No" (or "1"/"0", "true"/"false") flag is on only for its exact on-text.
bool SettingIsOn(const QString &key, const QString &def, const QString &onText,
                 const QString &section = QStringLiteral("Tabrix_Configuration_Section"));
// Decimal text; anything that is not a whole number gives `def`.
int SettingInt(const QString &key, int def,
               const QString &section = QStringLiteral("Tabrix_Configuration_Section"));
// Whole-number text to int, or `def`.
int ToIntDef(const QString &text, int def);
