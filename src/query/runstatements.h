#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// How a run's script is cut: the terminator and its two switches.
struct TSplitSettings {
    QString terminator = QStringLiteral("GO");
    bool ownLine = true;
    bool caseSensitive = false;

    // The start-up values "QueryTerminator", "TermOnNewLine", "TermIsCaseSensitive".
    static TSplitSettings FromStartupValues();
};

// A run's statement list: trimmed statements in script order, blank and
// comment-only ones dropped, and the number of pieces the split gave
// (the dropped ones included), which decides where the run goes.
struct TRunStatements {
    QStringList statements;
    int splitCount = 0;
};

// Scripts cut into more pieces than this run on the user-interface thread.
inline constexpr int kMaxWorkerStatements = 30;

// Splits `script` and keeps each piece, rewritten by `rewrite` when one is
// given (the plug-in's code templates) and trimmed of blanks, tabs, CR and
// LF at both ends, unless nothing but comments and white space is left.
TRunStatements CollectRunStatements(const QString &script, const TSplitSettings &settings,
                                    const std::function<QString(const QString &)> &rewrite = {});

// True when the text holds nothing but comments, blanks, tabs and line breaks.
bool IsBlankOrCommentOnly(const QString &statement);

// Whether a run of that many split pieces goes to the user-interface thread.
// `multiThreadingType` is the setting "MultiThreadingType" (0 switches the
// worker off).
bool RunsOnUiThread(int splitCount, int multiThreadingType);
