/*
 * Maintains the search text histories and drives Replace All, reaching the editor only through the
 * callbacks in TReplaceAllSteps.
 */
#include "app/findreplace.h"

void AddToHistory(QStringList &history, const QString &text, int limit)
{
    // A text already present keeps its place and its spelling; it is not moved to the top.
    if (!history.contains(text, Qt::CaseInsensitive))
        history.prepend(text);
    if (limit > 0) {
        while (history.size() > limit)
            history.removeLast();
    }
}

int RunReplaceAll(const TReplaceAllSteps &steps, bool prompt, int passLimit)
{
    int count = 0;
    for (int pass = 0; pass < passLimit; ++pass) {
        bool replaced = false;
        const bool found = steps.replaceOne(&replaced);
        // Counted before `found` is tested, because the last pass replaces and then finds nothing.
        // With two occurrences and none selected at the start, three passes make 0, 1 and 1
        // replacements, so the result is 2.
        if (replaced)
            ++count;
        if (!found)
            return count;
        if (prompt && steps.confirm && !steps.confirm()) {
            if (steps.skip)
                steps.skip();
        }
    }
    return -1;
}

QString ReplaceAllReport(int count, const QString &findText, const QString &replaceText)
{
    if (count < 0)
        return QStringLiteral("Replace All was stopped: replacing '") + findText + QStringLiteral("' with '")
               + replaceText
               + QStringLiteral("' kept finding new occurrences. The changes it made can be taken back with one Undo.");
    return QString::number(count) + QStringLiteral(" occurrences of ") + findText + QStringLiteral(" were replaced by ")
           + replaceText;
}
