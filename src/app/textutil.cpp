#include "textutil.h"

namespace {
bool IsWideBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}
bool IsControlOrBlank(QChar c) { return c.unicode() <= 32; }

template <typename Pred>
QString TrimBy(const QString &text, Pred isSpace, bool left)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    if (left)
        while (start < end && isSpace(text.at(start)))
            ++start;
    while (end > start && isSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}
} // namespace

QString TrimRightW(const QString &text) { return TrimBy(text, IsWideBlank, false); }
QString TrimW(const QString &text) { return TrimBy(text, IsWideBlank, true); }
QString TrimControl(const QString &text) { return TrimBy(text, IsControlOrBlank, true); }
