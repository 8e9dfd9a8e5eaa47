/*
 * Keeps the one expander shared by the whole process and tests texts for the calls it replaces;
 * while none is installed, both tests answer false.
 */
#include "results/inlinetextcalls.h"

#include <QRegularExpression>

namespace {
// The local static is built on first use, so it is ready even during another file's static
// initialisation.
TInlineTextExpander &Expander()
{
    static TInlineTextExpander expander;
    return expander;
}
} // namespace

void SetInlineTextExpander(TInlineTextExpander expander)
{
    Expander() = std::move(expander);
}

const TInlineTextExpander &InlineTextExpander()
{
    return Expander();
}

bool WantsInlineExpansion(const QString &text)
{
    return Expander()
           && (text.contains(QStringLiteral("qzsFunc_ReadTextFromFile"))
               || text.contains(QStringLiteral("qzsFunc_RunNQ")));
}

bool IsInlineTextCell(const QString &value)
{
    if (!Expander())
        return false;
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*qzsFunc_ReadTextFromFile\\s*\\(\\s*\"[^\"]*\"\\s*,\\s*\"[^\"]*\"\\s*\\)\\s*$"));
    return pattern.match(value).hasMatch();
}
