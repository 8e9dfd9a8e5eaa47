#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// The rules of the find and replace window that need no editor: the text
// histories and the Replace All loop.

// Puts `text` at the top of `history` unless it is there already (letter case
// ignored); then, when `limit` is above 0, keeps only the first `limit` texts.
void AddToHistory(QStringList &history, const QString &text, int limit = 0);

inline constexpr int kFindHistoryLimit = 20;
inline constexpr int kReplaceAllPassLimit = 10001;

// The steps of one Replace All over an editor.
struct TReplaceAllSteps {
    // One pass: replace the occurrence found last (when one is selected),
    // then find the next. `replaced` tells whether a replacement was made;
    // the result tells whether another occurrence was found.
    std::function<bool(bool *replaced)> replaceOne;
    // Asked after each pass that found an occurrence, when prompting: true
    // to replace it in the next pass.
    std::function<bool()> confirm;
    // Declines the occurrence found last: it must not be replaced.
    std::function<void()> skip;
};

// Runs passes until one finds nothing and returns the number of replacements;
// -1 when kReplaceAllPassLimit passes in a row all found an occurrence (a
// replacement that keeps producing new occurrences, or a match of no length).
int RunReplaceAll(const TReplaceAllSteps &steps, bool prompt, int passLimit = kReplaceAllPassLimit);

// The text of the box after Replace All.
QString ReplaceAllReport(int count, const QString &findText, const QString &replaceText);
