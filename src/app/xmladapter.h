#pragma once
#include "app/xmldepth.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFileDevice>
#include <QObject>
#include <QPointer>
#include <QString>

// A document held for one adapter; parented to the adapter's owner (normally
// the hidden holder window) so no document outlives the program.
class TXMLDocument : public QObject
{
    Q_OBJECT
public:
    explicit TXMLDocument(QObject *owner) : QObject(owner) {}
    QDomDocument dom;
    QString fileName;
    QString encoding = QStringLiteral("utf-8");
};

// The one way the program writes and reads its own small XML files: every
// value is an element of its own holding one text or one CDATA section; the
// writer adds CR LF and tabs before elements so the file has one element per
// line. Nodes are QDomNode/QDomElement handles; a null handle means none.
class TXMLAdapter
{
public:
    // Loading refuses a document whose elements nest deeper than this; the
    // program's own files nest a few levels.
    static constexpr int kMaxDepth = TXmlDepth::kMaxDepth;

    // An empty, active document.
    explicit TXMLAdapter(QObject *owner);
    // Loads and parses `fileName`. A missing, unreadable or malformed file, one
    // nested deeper than kMaxDepth and one holding a processing instruction
    // that could not be written back (its name no XML name) leave the adapter
    // inactive with the reason in GetErrorText; nothing is thrown.
    TXMLAdapter(QObject *owner, const QString &fileName);
    ~TXMLAdapter();
    TXMLAdapter(const TXMLAdapter &) = delete;
    TXMLAdapter &operator=(const TXMLAdapter &) = delete;

    bool IsActive() const { return m_active; }
    QString GetErrorText() const { return m_errorText; }
    QString FileName() const;
    QDomDocument Document() const;

    // Sets the document's encoding (named in the declaration and used for the
    // bytes) and adds the root element.
    QDomElement CreateRoot(const QString &rootName, const QString &encoding);
    // Appends an element `name` to `parent` with one text child holding
    // `value` (none for an empty value). A value holding characters that XML
    // cannot carry (control characters other than tab, CR and LF) is not
    // written: the debug log gets "Unable to save a <name>. Value = <value>"
    // and the element stays empty.
    QDomElement AddTextElement(const QDomNode &parent, const QString &name, const QString &value);
    // The same with a CDATA section ("]]>" inside the value is split over two
    // sections, which read back as one value).
    QDomElement AddCDataElement(const QDomNode &parent, const QString &name, const QString &value);
    // Appends CR LF and `depth` tabs as a text node; null without a document.
    QDomNode AddIndent(const QDomNode &parent, int depth);

    // The first element named `name` (exact case) below `node`, depth first in
    // document order, at most `depth` levels down; the node itself is not
    // compared. Null when none, when `node` is null or `depth` is 0 or below.
    static QDomElement FindChildElement(const QDomNode &node, const QString &name, int depth);
    QDomElement FindElement(const QString &name, int depth) const;
    // The text of the found element's first text or CDATA child (with the text
    // and CDATA children right after it); empty when there is none.
    static QString GetChildText(const QDomNode &node, const QString &name, int depth);
    QString GetElementText(const QString &name, int depth) const;
    QString GetValueOr(const QString &name, int depth, const QString &def) const;
    // An attribute of an element: set on `element` (nothing for a null one),
    // and read from the first element `name` found as FindElement finds it
    // ("" when the element or the attribute is missing; *found tells which).
    static void SetAttribute(QDomElement element, const QString &attribute, const QString &value);
    QString GetElementAttribute(const QString &name, int depth, const QString &attribute, bool *found = nullptr) const;

    // Writes the document: the declaration with the encoding, then the nodes
    // as added (no layout of its own). The text goes to a temporary file
    // beside the target that replaces it only when the whole text was
    // written, so a failed save keeps the old file. `permissions`, when given,
    // are set on the temporary file before any byte is written (a file that
    // holds passwords is never readable by others, not even for a moment).
    // False with GetErrorText on failure.
    bool SaveToFile(const QString &fileName, QFileDevice::Permissions permissions = {});

private:
    QDomElement AddContentElement(const QDomNode &parent, const QString &name, const QString &value, bool cdata);

    QPointer<TXMLDocument> m_document;
    bool m_ownerGiven = false;
    bool m_active = false;
    QString m_errorText;
};
