/*
 * Builds, loads, searches and saves small XML documents held as a DOM tree. Loading passes over
 * the file twice: CheckDocument streams through it and refuses what is malformed, too deep or
 * impossible to write back, then ParseInto builds the tree and keeps blank text as nodes. Searches
 * walk that tree without recursion. Saving turns the tree into one string through WriteNode,
 * encodes it and replaces the target through QSaveFile. The owner may delete the document before
 * the adapter goes, so the methods called later test the QPointer before they reach into it.
 */
#include "app/xmladapter.h"
#include "app/debuglog.h"
#include "app/textutil.h"
#include "app/xmldepth.h"

#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>
#include <QXmlStreamReader>

namespace {
// Characters that XML 1.0 cannot hold, not even as references.
bool FitsXml(const QString &value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value.at(i).unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            return false;
        if (u == 0xFFFE || u == 0xFFFF)
            return false;
        // A character above U+FFFF takes two units, high then low: D83D DE00 passes as one pair. A
        // high unit at the end of the text or before anything but a low one fails.
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 >= value.size() || !QChar::isLowSurrogate(value.at(i + 1).unicode()))
                return false;
            // Steps over the low half, which the next round would otherwise reject as a lone one.
            ++i;
        } else if (QChar::isLowSurrogate(u)) {
            return false;
        }
    }
    return true;
}

bool IsTextLike(const QDomNode &n) { return n.isText() || n.isCDATASection(); }

// Only the four XML white space characters count as blank; a no-break space is content. An empty
// text is blank too.
bool IsBlankText(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    return true;
}

// Quotes, line feeds and tabs are escaped only in attributes, where a quote would end the value
// and a reader would turn a raw line feed or tab into a space. In element text they stay readable.
QString Escaped(const QString &text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        // Escaping this one as well keeps "]]>" out of plain text, where XML forbids it.
        case '>': out += QLatin1String("&gt;"); break;
        case '\r': out += QLatin1String("&#13;"); break; // a reader would turn a raw CR LF into LF
        case '"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        case '\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case '\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default: out += c;
        }
    }
    return out;
}

// Leaves the tag open, because the caller decides between ">" for an element with children and
// "/>" for one without.
void WriteStartTag(const QDomElement &e, QString &out)
{
    out += QLatin1Char('<') + e.tagName();
    const QDomNamedNodeMap attributes = e.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        out += QLatin1Char(' ') + a.name() + QStringLiteral("=\"") + Escaped(a.value(), true) + QLatin1Char('"');
    }
}

// Writes a node that has no children of its own to write.
void WriteLeaf(const QDomNode &node, QString &out)
{
    switch (node.nodeType()) {
    case QDomNode::ElementNode:
        WriteStartTag(node.toElement(), out);
        out += QStringLiteral("/>");
        break;
    case QDomNode::TextNode: {
        const QString value = node.nodeValue();
        // Escaping would turn the indent CR LF tab into "&#13;", a line feed and a tab, and so put
        // a visible reference at the end of the line.
        out += IsBlankText(value) ? value : Escaped(value, false); // indents stay as they are
        break;
    }
    case QDomNode::CDATASectionNode:
        // Nothing can be escaped inside a section, so the value must not hold "]]>";
        // AddContentElement splits such values beforehand.
        out += QStringLiteral("<![CDATA[") + node.nodeValue() + QStringLiteral("]]>");
        break;
    case QDomNode::CommentNode:
        out += QStringLiteral("<!--") + node.nodeValue() + QStringLiteral("-->");
        break;
    case QDomNode::ProcessingInstructionNode: {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        if (pi.target() != QLatin1String("xml")) // the declaration is written separately
            out += QStringLiteral("<?") + pi.target() + QLatin1Char(' ') + pi.data() + QStringLiteral("?>");
        break;
    }
    default:
        break;
    }
}

// Writes the nodes exactly as they stand: the layout is the one the writer
// built with indent nodes, nothing is added. The walk keeps no stack of its
// own beyond the tree's parent links, so any depth is written.
void WriteNode(const QDomNode &top, QString &out)
{
    QDomNode node = top;
    while (true) {
        // An element without children goes to WriteLeaf and comes out as "<a/>", so only elements
        // that were opened here get an end tag below.
        const bool descend = node.isElement() && node.hasChildNodes();
        if (descend) {
            WriteStartTag(node.toElement(), out);
            out += QLatin1Char('>');
            node = node.firstChild();
            continue;
        }
        WriteLeaf(node, out);
        // Close every element whose last child this was, then go on with the
        // next sibling.
        while (node != top && node.nextSibling().isNull()) {
            // Climbing to the parent and closing it belong together. For <a><b/></a> the walk
            // writes "<a>", then "<b/>", finds no sibling, climbs to a and writes "</a>".
            node = node.parentNode();
            out += QStringLiteral("</") + node.toElement().tagName() + QLatin1Char('>');
        }
        // Reached for a childless `top` at once, otherwise after its end tag. The test must come
        // before the step to the sibling, since the siblings of `top` are the caller's to write.
        if (node == top)
            return;
        node = node.nextSibling();
    }
}

// XML 1.0 (fifth edition) name characters.
bool IsNameStartChar(char32_t c)
{
    // The gaps in the ranges matter: 0xD7 and 0xF7, the multiplication and division signs, lie
    // between the letters and are no name characters.
    return c == U':' || (c >= U'A' && c <= U'Z') || c == U'_' || (c >= U'a' && c <= U'z')
           || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
           || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
           || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
           || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsXmlName(const QString &name)
{
    // Whole code points are needed, because the ranges reach 0xEFFFF and a surrogate half would
    // match none of them. "a-b" passes; "-a" fails on its first character, and an empty name fails
    // too.
    const QList<uint> chars = name.toUcs4();
    if (chars.isEmpty() || !IsNameStartChar(chars.first()))
        return false;
    for (uint c : chars)
        if (!IsNameChar(c))
            return false;
    return true;
}

// A name for a message: characters that do not print are shown by code.
QString Printable(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.isPrint())
            out += c;
        else
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString Where(const QXmlStreamReader &reader)
{
    return QStringLiteral(" (line ") + QString::number(reader.lineNumber()) + QStringLiteral(", column ")
           + QString::number(reader.columnNumber()) + QLatin1Char(')');
}

// The checks made before a document is built: well-formed, nested at most
// kMaxDepth levels, and every processing instruction one that can be written
// back. One pass of the stream reader, no tree; it stops where the document
// passes the depth limit.
bool CheckDocument(QIODevice &device, const QString &fileName, QString &error)
{
    QXmlStreamReader reader(&device);
    TXmlDepth depth;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Enter comes before the test, so the start tag that opens level 257 is itself the one
            // refused, and its position goes into the message.
            depth.Enter(reader);
            if (depth.TooDeep()) {
                error = fileName + QStringLiteral(": ") + depth.ErrorText();
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            depth.Leave();
            break;
        case QXmlStreamReader::ProcessingInstruction: {
            const QString target = reader.processingInstructionTarget().toString();
            const QString data = reader.processingInstructionData().toString();
            if (!IsXmlName(target)) {
                error = fileName + QStringLiteral(": the processing instruction name \"") + Printable(target)
                        + QStringLiteral("\" is not a valid XML name") + Where(reader);
                return false;
            }
            // WriteLeaf puts the data between "<?" and "?>" unescaped, so a "?>" inside would end
            // the instruction early on the next load.
            if (!FitsXml(data) || data.contains(QLatin1String("?>"))) {
                error = fileName + QStringLiteral(": the processing instruction \"") + Printable(target)
                        + QStringLiteral("\" holds characters that XML cannot carry") + Where(reader);
                return false;
            }
            break;
        }
        default:
            break;
        }
    }
    // atEnd() turns true after an error as well as at the end of the document, so only this test
    // tells a malformed file from a complete one.
    if (reader.hasError()) {
        error = reader.errorString() + Where(reader);
        return false;
    }
    return true;
}

// Reads the file into the document keeping every node, the blank text between
// elements included, so a file read and saved again keeps its layout.
bool ParseInto(QIODevice &device, TXMLDocument &document, QString &error)
{
    QDomDocument &dom = document.dom;
    // Starts from an empty tree, so nothing the document held before is mixed with the new nodes.
    dom = QDomDocument();
    QXmlStreamReader reader(&device);
    QDomNode current; // null: the document level
    // Adds below the open element, or to the document itself before the root opens and after it
    // closes, which is where comments and instructions outside the root go.
    auto append = [&](const QDomNode &node) {
        if (current.isNull() || current.isDocument())
            dom.appendChild(node);
        else
            current.appendChild(node);
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // Without an encoding in the declaration, the document keeps its default "utf-8" for a
            // later save.
            if (!reader.documentEncoding().isEmpty())
                document.encoding = reader.documentEncoding().toString();
            break;
        case QXmlStreamReader::StartElement: {
            QDomElement e = dom.createElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : reader.attributes())
                e.setAttribute(a.qualifiedName().toString(), a.value().toString());
            append(e);
            // The new element takes the nodes that follow. It must be appended first, since append
            // uses `current` as the parent.
            current = e;
            break;
        }
        case QXmlStreamReader::EndElement:
            // Goes back up one level; after the root's end tag `current` is the document, which
            // append also accepts.
            current = current.parentNode();
            break;
        case QXmlStreamReader::Characters:
            // Text outside the root is dropped, because a document node can hold no text children.
            if (current.isElement()) {
                const QString text = reader.text().toString();
                // The kind of node is kept, so a section is saved as a section again and not as
                // escaped text.
                if (reader.isCDATA())
                    append(dom.createCDATASection(text));
                else
                    append(dom.createTextNode(text));
            }
            break;
        case QXmlStreamReader::Comment:
            append(dom.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            append(dom.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                                reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        error = reader.errorString() + QStringLiteral(" (line ") + QString::number(reader.lineNumber())
                + QStringLiteral(", column ") + QString::number(reader.columnNumber()) + QLatin1Char(')');
        return false;
    }
    if (dom.documentElement().isNull()) {
        error = QStringLiteral("The file holds no XML document");
        return false;
    }
    return true;
}
} // namespace

// Active from the start, since there is no file whose loading could fail.
TXMLAdapter::TXMLAdapter(QObject *owner)
    : m_document(new TXMLDocument(owner)), m_ownerGiven(owner != nullptr), m_active(true)
{
}

// m_active keeps its initial false through each early return and turns true only after both passes
// have succeeded.
TXMLAdapter::TXMLAdapter(QObject *owner, const QString &fileName)
    : m_document(new TXMLDocument(owner)), m_ownerGiven(owner != nullptr)
{
    // Set before the file is opened, so FileName gives the path even when loading fails.
    m_document->fileName = fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorText = file.errorString();
        if (m_errorText.isEmpty())
            m_errorText = QStringLiteral("Unable to open ") + fileName;
        return;
    }
    // The check must come first, as it stops a too deep document before any tree is built. It
    // leaves the device at the end of what it read, so the file is rewound before the second pass.
    if (!CheckDocument(file, fileName, m_errorText) || !file.seek(0)
        || !ParseInto(file, *m_document, m_errorText)) {
        // A failed seek sets no text of its own, so the reason is taken from the file.
        if (m_errorText.isEmpty())
            m_errorText = file.errorString();
        // ParseInto may have stopped halfway; an inactive adapter must not offer part of a
        // document.
        m_document->dom.clear();
        return;
    }
    m_active = true;
}

// If the owner has already deleted the document, the QPointer is null and the delete does nothing.
// Otherwise deleting the document also takes it off the owner's list of children, so it is not
// deleted twice.
TXMLAdapter::~TXMLAdapter()
{
    // With or without an owner, the document goes with its adapter.
    delete m_document.data();
}

QString TXMLAdapter::FileName() const { return m_document ? m_document->fileName : QString(); }

QDomDocument TXMLAdapter::Document() const { return m_document ? m_document->dom : QDomDocument(); }

QDomElement TXMLAdapter::CreateRoot(const QString &rootName, const QString &encoding)
{
    if (!m_document)
        return QDomElement();
    // Takes effect only in SaveToFile; the tree itself holds Unicode text whatever the encoding.
    m_document->encoding = encoding;
    QDomElement root = m_document->dom.createElement(rootName);
    m_document->dom.appendChild(root);
    return root;
}

QDomElement TXMLAdapter::AddContentElement(const QDomNode &parent, const QString &name, const QString &value,
                                           bool cdata)
{
    if (!m_document || parent.isNull())
        return QDomElement();
    QDomDocument &dom = m_document->dom;
    QDomElement element = dom.createElement(name);
    // The copy is only another handle to the same node, made because appendChild cannot be called
    // on a const one. The element is attached before the value is looked at, so it is in the tree
    // even when the value is empty or refused.
    QDomNode(parent).appendChild(element);
    if (value.isEmpty())
        return element;
    if (!FitsXml(value)) {
        DebugLog(QStringLiteral("Unable to save a ") + name + QStringLiteral(". Value = ") + value);
        return element;
    }
    if (!cdata) {
        element.appendChild(dom.createTextNode(value));
        return element;
    }
    // "]]>" would end the section early: it is split between two sections.
    qsizetype from = 0;
    while (true) {
        const qsizetype at = value.indexOf(QLatin1String("]]>"), from);
        if (at < 0) {
            element.appendChild(dom.createCDATASection(value.mid(from)));
            break;
        }
        // Cuts after the two brackets: "a]]>b" becomes the sections "a]]" and ">b", neither of
        // which holds the full end mark. The search goes on from the ">", so further marks are
        // split in the same way.
        element.appendChild(dom.createCDATASection(value.mid(from, at + 2 - from)));
        from = at + 2;
    }
    return element;
}

QDomElement TXMLAdapter::AddTextElement(const QDomNode &parent, const QString &name, const QString &value)
{
    return AddContentElement(parent, name, value, false);
}

QDomElement TXMLAdapter::AddCDataElement(const QDomNode &parent, const QString &name, const QString &value)
{
    return AddContentElement(parent, name, value, true);
}

QDomNode TXMLAdapter::AddIndent(const QDomNode &parent, int depth)
{
    if (!m_document || parent.isNull())
        return QDomNode();
    // Depth 2 gives CR LF and two tabs; a negative depth counts as 0 and gives the line break
    // alone.
    QDomText indent = m_document->dom.createTextNode(QStringLiteral("\r\n") + QString(qMax(0, depth), QLatin1Char('\t')));
    QDomNode(parent).appendChild(indent);
    return indent;
}

QDomElement TXMLAdapter::FindChildElement(const QDomNode &node, const QString &name, int depth)
{
    if (node.isNull() || depth <= 0)
        return QDomElement();
    // Depth first in document order without recursion: `level` is the depth
    // below `node` of the element being looked at.
    QDomNode child = node.firstChild();
    int level = 1;
    while (!child.isNull()) {
        if (child.isElement()) {
            if (child.nodeName() == name)
                return child.toElement();
            // Goes down only while the limit allows: with depth 1 just the direct children are
            // compared. `level` must change with every step down or up, or the walk would lose
            // track of where `node` lies.
            if (level < depth && child.hasChildNodes()) {
                child = child.firstChild();
                ++level;
                continue;
            }
        }
        // The next node in document order that is not below `child`.
        while (child.nextSibling().isNull()) {
            // Level 1 without a next sibling means that everything below `node` has been seen.
            // Climbing further would leave the subtree that was asked for.
            if (level == 1)
                return QDomElement();
            child = child.parentNode();
            --level;
        }
        child = child.nextSibling();
    }
    return QDomElement();
}

QDomElement TXMLAdapter::FindElement(const QString &name, int depth) const
{
    if (!m_document)
        return QDomElement();
    return FindChildElement(m_document->dom.documentElement(), name, depth);
}

QString TXMLAdapter::GetChildText(const QDomNode &node, const QString &name, int depth)
{
    // When nothing is found the handle is null, its first child is null too, and both loops are
    // passed over, which gives the empty text.
    const QDomElement element = FindChildElement(node, name, depth);
    QDomNode child = element.firstChild();
    while (!child.isNull() && !IsTextLike(child))
        child = child.nextSibling();
    QString text;
    // Joining neighbours puts a split section together again: "a]]" and ">b" read as "a]]>b". The
    // first node of another kind ends the value, so text after a comment is not included.
    for (; !child.isNull() && IsTextLike(child); child = child.nextSibling())
        text += child.nodeValue();
    return text;
}

QString TXMLAdapter::GetElementText(const QString &name, int depth) const
{
    if (!m_document)
        return QString();
    return GetChildText(m_document->dom.documentElement(), name, depth);
}

QString TXMLAdapter::GetValueOr(const QString &name, int depth, const QString &def) const
{
    const QString text = GetElementText(name, depth);
    // An element that is present but empty also gives `def`; the two cases cannot be told apart
    // here.
    return text.isEmpty() ? def : text;
}

bool TXMLAdapter::SaveToFile(const QString &fileName, QFileDevice::Permissions permissions)
{
    if (!m_document) {
        m_errorText = QStringLiteral("No document");
        return false;
    }
    QString encoding = m_document->encoding.isEmpty() ? QStringLiteral("utf-8") : m_document->encoding;
    QStringEncoder encoder(encoding.toLatin1().constData());
    // For an encoding name the encoder does not know, the declaration and the bytes change to
    // utf-8 together, so the file still states what it holds. The document's own encoding field is
    // left as it was.
    if (!encoder.isValid()) {
        encoding = QStringLiteral("utf-8");
        encoder = QStringEncoder(QStringEncoder::Utf8);
    }
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"") + encoding + QStringLiteral("\"?>\r\n");
    // Covers comments and instructions beside the root as well. WriteLeaf skips an instruction
    // named "xml", so the declaration above is not written twice.
    for (QDomNode n = m_document->dom.firstChild(); !n.isNull(); n = n.nextSibling())
        WriteNode(n, text);
    const QByteArray bytes = encoder.encode(text);
    // A character outside the chosen encoding fails the save here, before the target is touched.
    if (encoder.hasError()) {
        m_errorText = QStringLiteral("The document holds characters that ") + encoding
                      + QStringLiteral(" cannot encode");
        return false;
    }
    // The steps below run in this order and stop at the first failure, so commit is reached only
    // after the permissions are set and all the bytes are written.
    QSaveFile file(fileName);
    // A buffered write that a full disk or a size limit cuts short is not
    // reported by write() or commit(): the size is checked before the old file
    // is replaced.
    if (!file.open(QIODevice::WriteOnly) || (permissions && !file.setPermissions(permissions))
        || !WriteAllToSaveFile(file, bytes.constData(), bytes.size()) || !file.commit()) {
        // A short write may leave no error in the file object, so that case gets a message of its
        // own.
        m_errorText = file.error() == QFileDevice::NoError ? QStringLiteral("Not all the data could be written.")
                                                           : file.errorString();
        file.cancelWriting();
        return false;
    }
    // Only a completed save changes the name; after a failure FileName still gives the earlier
    // path.
    m_document->fileName = fileName;
    return true;
}

// The element is passed by value, but the copy refers to the same node, so the change reaches the
// tree.
void TXMLAdapter::SetAttribute(QDomElement element, const QString &attribute, const QString &value)
{
    if (!element.isNull())
        element.setAttribute(attribute, value);
}

QString TXMLAdapter::GetElementAttribute(const QString &name, int depth, const QString &attribute, bool *found) const
{
    const QDomElement element = FindElement(name, depth);
    // Asks for presence, not content: an attribute set to "" gives true in *found, while a missing
    // one gives false with the same empty result.
    const bool has = !element.isNull() && element.hasAttribute(attribute);
    if (found)
        *found = has;
    return has ? element.attribute(attribute) : QString();
}
