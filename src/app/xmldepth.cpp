/*
 * Tracks how deep a stream reader stands and words the refusal once the limit is passed.
 */
#include "app/xmldepth.h"

#include <QXmlStreamReader>

void TXmlDepth::Enter(const QXmlStreamReader &reader)
{
    if (++m_depth == kMaxDepth + 1 && m_line == 0) {
        m_line = reader.lineNumber();
        m_column = reader.columnNumber();
    }
}

QString TXmlDepth::ErrorText() const
{
    return QStringLiteral("elements are nested more than ") + QString::number(kMaxDepth)
           + QStringLiteral(" levels deep (line ") + QString::number(m_line) + QStringLiteral(", column ")
           + QString::number(m_column) + QStringLiteral("); at most ") + QString::number(kMaxDepth)
           + QStringLiteral(" levels are read");
}
