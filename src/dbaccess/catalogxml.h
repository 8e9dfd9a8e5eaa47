#pragma once
// The value forms of the catalog cache's "table" and "procedure" elements:
// every value a child element holding its text, indentation text nodes
// between elements for one element per line.
#include <QDomElement>
#include <QString>

#include <functional>

class TXMLAdapter;

namespace catalogxml {
// Writers: an indent of `depth` tabs under `parent`, then the value element.
void AddText(TXMLAdapter &xml, const QDomElement &parent, int depth, const QString &name, const QString &value);
void AddInt(TXMLAdapter &xml, const QDomElement &parent, int depth, const QString &name, qint64 value);
void AddFlag(TXMLAdapter &xml, const QDomElement &parent, int depth, const QString &name, bool value);

// Readers (the first element of that name at most `depth` levels down): the
// text, "" when missing; the integer, 0 unless the text is a signed decimal
// 32-bit integer; the flag, true only for "true" exactly.
QString Text(const QDomElement &node, const QString &name, int depth = 2);
qint32 Int(const QDomElement &node, const QString &name, int depth = 2);
bool Flag(const QDomElement &node, const QString &name, int depth = 2);

// True when the node has a child other than blank text (the indentation).
bool HasContent(const QDomNode &node);
// Calls `entry` for each child element of `container` named `name` exactly.
void ForEachEntry(const QDomElement &container, const QString &name, const std::function<void(const QDomElement &)> &entry);
} // namespace catalogxml
