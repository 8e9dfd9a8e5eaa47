// Reading a plug-in definition file into the document tree: one pass of the
// XML stream reader. Text content has its references replaced, is trimmed and
// has its runs of white space packed into one blank; adjacent text and
// references form one text part; CDATA stays as written.
#include "catalog/domdocument.h"

#include "app/debuglog.h"
#include "app/xmldepth.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {
bool IsXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Trimmed, each run of white space one blank.
QString PackWhiteSpace(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool pendingBlank = false;
    for (QChar c : text) {
        if (IsXmlSpace(c)) {
            pendingBlank = !result.isEmpty();
            continue;
        }
        if (pendingBlank)
            result += QLatin1Char(' ');
        pendingBlank = false;
        result += c;
    }
    return result;
}

// The name of the end tag that closes the element whose start tag ends at
// `offset`: the first end tag after it that no start tag in between opened.
QString ClosingTagName(const QString &text, qint64 offset)
{
    int depth = 0;
    qsizetype pos = offset;
    while ((pos = text.indexOf(QLatin1Char('<'), pos)) >= 0) {
        const QStringView rest = QStringView(text).mid(pos);
        if (rest.startsWith(QLatin1String("<!--"))) {
            pos = text.indexOf(QLatin1String("-->"), pos);
        } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
            pos = text.indexOf(QLatin1String("]]>"), pos);
        } else if (rest.startsWith(QLatin1String("<?"))) {
            pos = text.indexOf(QLatin1String("?>"), pos);
        } else {
            const qsizetype close = text.indexOf(QLatin1Char('>'), pos);
            if (close < 0)
                return QString();
            if (rest.startsWith(QLatin1String("</"))) {
                if (depth == 0) {
                    qsizetype end = pos + 2;
                    while (end < close && !IsXmlSpace(text.at(end)))
                        ++end;
                    return text.mid(pos + 2, end - pos - 2);
                }
                --depth;
            } else if (text.at(close - 1) != QLatin1Char('/')) {
                ++depth;
            }
            pos = close;
        }
        if (pos < 0)
            return QString();
        ++pos;
    }
    return QString();
}

QString ParsingError(const QString &path, const QString &detail)
{
    return QStringLiteral("XML Parsing error in ") + path + QStringLiteral(". ") + detail
           + QStringLiteral(" This file will not be loaded as plugin");
}

// A file nested deeper than the tree is built for is refused where it
// passes the limit; the rest is not read.
[[noreturn]] void RefuseTooDeep(const TXmlDepth &depth, const QString &path)
{
    QString detail = depth.ErrorText();
    detail[0] = detail.at(0).toUpper();
    throw TDOMLoadError(ParsingError(path, detail + QLatin1Char('.')));
}
} // namespace

void TDOMDocument::LoadFromFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw TDOMLoadError(QStringLiteral("File ") + path + QStringLiteral(" not found"));
    // A file that exists but cannot be read is an empty document: the
    // plug-in check then reports it as a file without its top element.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        DebugLog(QStringLiteral("Unable to read ") + path + QStringLiteral(": ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        DebugLog(QStringLiteral("Unable to read ") + path + QStringLiteral(": ") + file.errorString());
        return;
    }

    QXmlStreamReader reader(bytes);
    QList<TDOMElement *> open;
    QString pendingText;
    auto parent = [&]() -> TDOMNode * { return open.isEmpty() ? static_cast<TDOMNode *>(this) : open.last(); };
    auto flushText = [&]() {
        const QString packed = PackWhiteSpace(pendingText);
        pendingText.clear();
        if (!packed.isEmpty() && !open.isEmpty())
            open.last()->appendChild(createTextNode(packed));
    };

    QList<qint64> openEnds; // where the start tag of each open element ends
    TXmlDepth depth;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Characters && !reader.isCDATA()) {
            pendingText += reader.text();
            continue;
        }
        if (token == QXmlStreamReader::EntityReference) {
            // A reference the reader could not resolve stands for its name.
            pendingText += reader.text().isEmpty() ? reader.name().toString() : reader.text().toString();
            continue;
        }
        if (token == QXmlStreamReader::Invalid)
            break;
        flushText();
        switch (token) {
        case QXmlStreamReader::StartDocument: {
            // The reader starts every document, with or without a
            // declaration; only a written one is kept.
            if (reader.documentVersion().isEmpty())
                break;
            QString text = QStringLiteral("<?xml version=\"") + reader.documentVersion().toString() + QStringLiteral("\"");
            const QString encoding = reader.documentEncoding().toString();
            if (!encoding.trimmed().isEmpty())
                text += QStringLiteral(" encoding=\"") + encoding + QStringLiteral("\"");
            if (reader.isStandaloneDocument())
                text += QStringLiteral(" standalone=\"yes\"");
            declaration = text + QStringLiteral(" ?>");
            break;
        }
        case QXmlStreamReader::Comment:
            parent()->appendChild(createComment(QStringLiteral("<!--") + reader.text().toString() + QStringLiteral("-->")));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            DebugLog(QStringLiteral("Processing instruction <?") + reader.processingInstructionTarget().toString()
                     + QStringLiteral("?> in ") + path + QStringLiteral(" ignored"));
            break;
        case QXmlStreamReader::StartElement: {
            depth.Enter(reader);
            if (depth.TooDeep())
                RefuseTooDeep(depth, path);
            TDOMElement *element = createElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                TDOMAttr *attribute = createAttribute(a.qualifiedName().toString());
                attribute->SetNodeValue(a.value().toString());
                element->setAttributeNode(attribute);
            }
            parent()->appendChild(element);
            open.append(element);
            openEnds.append(reader.characterOffset());
            break;
        }
        case QXmlStreamReader::EndElement:
            depth.Leave();
            if (!open.isEmpty()) {
                open.removeLast();
                openEnds.removeLast();
            }
            break;
        case QXmlStreamReader::Characters: // CDATA
            if (!open.isEmpty())
                open.last()->appendChild(createCDATASection(reader.text().toString()));
            break;
        default:
            break;
        }
    }
    if (!reader.hasError())
        return;

    const QString where = QStringLiteral(" (line %1, column %2)").arg(reader.lineNumber()).arg(reader.columnNumber());
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !open.isEmpty()) {
        throw TDOMLoadError(ParsingError(path, QStringLiteral("The file ends before the element <")
                                                   + open.last()->nodeName + QStringLiteral("> is closed.")));
    }
    if (!open.isEmpty()) {
        const QString found = ClosingTagName(QString::fromUtf8(bytes), openEnds.last());
        if (!found.isEmpty() && found != open.last()->nodeName
            && reader.errorString().contains(QStringLiteral("mismatch"), Qt::CaseInsensitive)) {
            throw TDOMLoadError(ParsingError(path, QStringLiteral("Invalid end tag. Expected a </")
                                                       + open.last()->nodeName + QStringLiteral(">, but found a </")
                                                       + found + QStringLiteral(">.")));
        }
    }
    throw TDOMLoadError(ParsingError(path, reader.errorString() + where + QStringLiteral(".")));
}
