/*
 * Finds the word that ends at the caret: in "select tab.co" with the caret at 13, "tab.co".
 */
#include "assist/caretword.h"

namespace {
bool isWordChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_'
           || u == '$' || u == '%';
}
} // namespace

QString GetWordBeforeCaret(const QString &text, int caret)
{
    // A caret past the end counts as the end.
    if (caret > text.size())
        caret = int(text.size());
    int start = caret;
    while (start > 0 && isWordChar(text.at(start - 1)))
        --start;
    return text.mid(start, caret - start);
}
