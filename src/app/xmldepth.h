#pragma once
#include <QString>

class QXmlStreamReader;

// The nesting of elements as a stream reader passes them, for the readers that
// refuse a document nested deeper than kMaxDepth (a tree that deep would cost
// every walk over it a call per level). Enter at each start tag, Leave at each
// end tag; once TooDeep the reader stops and refuses the document there, so
// that a deep file costs no more than its first kMaxDepth levels.
class TXmlDepth
{
public:
    static constexpr int kMaxDepth = 256;

    void Enter(const QXmlStreamReader &reader);
    void Leave() { --m_depth; }
    bool TooDeep() const { return m_depth > kMaxDepth; }
    // "elements are nested more than 256 levels deep (line L, column C); at
    // most 256 levels are read", where the limit was passed.
    QString ErrorText() const;

private:
    int m_depth = 0;
    qint64 m_line = 0;
    qint64 m_column = 0;
};
