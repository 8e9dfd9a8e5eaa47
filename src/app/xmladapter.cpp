#include "xmladapter.h"
#include "debuglog.h"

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
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 >= value.size() || !QChar::isLowSurrogate(value.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(u)) {
            return false;
        }
    }
    return true;
}

bool IsTextLike(const QDomNode &n) { return n.isText() || n.isCDATASection(); }

bool IsBlankText(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    return true;
}

QString Escaped(const QString &text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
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

// Writes the nodes exactly as they stand: the layout is the one the writer
// built with indent nodes, nothing is added.
void WriteNode(const QDomNode &node, QString &out)
{
    switch (node.nodeType()) {
    case QDomNode::ElementNode: {
        const QDomElement e = node.toElement();
        out += QLatin1Char('<') + e.tagName();
        const QDomNamedNodeMap attributes = e.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr a = attributes.item(i).toAttr();
            out += QLatin1Char(' ') + a.name() + QStringLiteral("=\"") + Escaped(a.value(), true) + QLatin1Char('"');
        }
        if (!e.hasChildNodes()) {
            out += QStringLiteral("/>");
            break;
        }
        out += QLatin1Char('>');
        for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling())
            WriteNode(c, out);
        out += QStringLiteral("</") + e.tagName() + QLatin1Char('>');
        break;
    }
    case QDomNode::TextNode: {
        const QString value = node.nodeValue();
        out += IsBlankText(value) ? value : Escaped(value, false); // indents stay as they are
        break;
    }
    case QDomNode::CDATASectionNode:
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

// Reads the file into the document keeping every node, the blank text between
// elements included, so a file read and saved again keeps its layout.
bool ParseInto(QIODevice &device, TXMLDocument &document, QString &error)
{
    QDomDocument &dom = document.dom;
    dom = QDomDocument();
    QXmlStreamReader reader(&device);
    QDomNode current; // null: the document level
    auto append = [&](const QDomNode &node) {
        if (current.isNull() || current.isDocument())
            dom.appendChild(node);
        else
            current.appendChild(node);
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentEncoding().isEmpty())
                document.encoding = reader.documentEncoding().toString();
            break;
        case QXmlStreamReader::StartElement: {
            QDomElement e = dom.createElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : reader.attributes())
                e.setAttribute(a.qualifiedName().toString(), a.value().toString());
            append(e);
            current = e;
            break;
        }
        case QXmlStreamReader::EndElement:
            current = current.parentNode();
            break;
        case QXmlStreamReader::Characters:
            if (current.isElement()) {
                const QString text = reader.text().toString();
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

TXMLAdapter::TXMLAdapter(QObject *owner)
    : m_document(new TXMLDocument(owner)), m_ownerGiven(owner != nullptr), m_active(true)
{
}

TXMLAdapter::TXMLAdapter(QObject *owner, const QString &fileName)
    : m_document(new TXMLDocument(owner)), m_ownerGiven(owner != nullptr)
{
    m_document->fileName = fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorText = file.errorString();
        if (m_errorText.isEmpty())
            m_errorText = QStringLiteral("Unable to open ") + fileName;
        return;
    }
    if (!ParseInto(file, *m_document, m_errorText)) {
        m_document->dom.clear();
        return;
    }
    m_active = true;
}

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
    QDomText indent = m_document->dom.createTextNode(QStringLiteral("\r\n") + QString(qMax(0, depth), QLatin1Char('\t')));
    QDomNode(parent).appendChild(indent);
    return indent;
}

QDomElement TXMLAdapter::FindChildElement(const QDomNode &node, const QString &name, int depth)
{
    if (node.isNull() || depth <= 0)
        return QDomElement();
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        if (child.nodeName() == name)
            return child.toElement();
        const QDomElement below = FindChildElement(child, name, depth - 1);
        if (!below.isNull())
            return below;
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
    const QDomElement element = FindChildElement(node, name, depth);
    QDomNode child = element.firstChild();
    while (!child.isNull() && !IsTextLike(child))
        child = child.nextSibling();
    QString text;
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
    return text.isEmpty() ? def : text;
}

bool TXMLAdapter::SaveToFile(const QString &fileName)
{
    if (!m_document) {
        m_errorText = QStringLiteral("No document");
        return false;
    }
    QString encoding = m_document->encoding.isEmpty() ? QStringLiteral("utf-8") : m_document->encoding;
    QStringEncoder encoder(encoding.toLatin1().constData());
    if (!encoder.isValid()) {
        encoding = QStringLiteral("utf-8");
        encoder = QStringEncoder(QStringEncoder::Utf8);
    }
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"") + encoding + QStringLiteral("\"?>\r\n");
    for (QDomNode n = m_document->dom.firstChild(); !n.isNull(); n = n.nextSibling())
        WriteNode(n, text);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        m_errorText = QStringLiteral("The document holds characters that ") + encoding
                      + QStringLiteral(" cannot encode");
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_errorText = file.errorString();
        file.cancelWriting();
        return false;
    }
    m_document->fileName = fileName;
    return true;
}
