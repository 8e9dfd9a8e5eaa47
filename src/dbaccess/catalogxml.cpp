/*
 * Moves a procedure record and its list of fields to and from an XML element tree. The namespace
 * helpers write one value per child element and parse it back; WriteXml and ReadXml handle the
 * procedure itself and pass each entry of its list to WriteFieldXml and ReadFieldXml. Element
 * names are the only link between the two directions, so a name changed on one side alone reads
 * back as an empty text, 0 or false, without an error.
 */
#include "dbaccess/catalogxml.h"
#include "dbaccess/catalogrecords.h"
#include "app/xmladapter.h"

namespace catalogxml {

void AddText(TXMLAdapter &xml, const QDomElement &parent, int depth, const QString &name, const QString &value)
{
    xml.AddIndent(parent, depth);
    xml.AddTextElement(parent, name, value);
}

void AddInt(TXMLAdapter &xml, const QDomElement &parent, int depth, const QString &name, qint64 value)
{
    AddText(xml, parent, depth, name, QString::number(value));
}

void AddFlag(TXMLAdapter &xml, const QDomElement &parent, int depth, const QString &name, bool value)
{
    AddText(xml, parent, depth, name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QString Text(const QDomElement &node, const QString &name, int depth)
{
    return TXMLAdapter::GetChildText(node, name, depth);
}

qint32 Int(const QDomElement &node, const QString &name, int depth)
{
    bool ok = false;
    // toInt also reports failure on overflow, so "2147483648" reads as 0 and not as a wrapped
    // negative number.
    const qint32 value = Text(node, name, depth).toInt(&ok, 10);
    return ok ? value : 0;
}

bool Flag(const QDomElement &node, const QString &name, int depth)
{
    return Text(node, name, depth) == QLatin1String("true");
}

bool HasContent(const QDomNode &node)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        // Qt counts a CDATA section as text too, hence its own test: even a blank one is content,
        // as is an element or an XML comment.
        if (!child.isText() || child.isCDATASection() || !child.nodeValue().trimmed().isEmpty())
            return true;
    }
    return false;
}

void ForEachEntry(const QDomElement &container, const QString &name, const std::function<void(const QDomElement &)> &entry)
{
    // The next sibling is fetched after the callback returns, so a callback that takes its element
    // out of the container would end the walk early.
    for (QDomNode child = container.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement() && child.nodeName() == name)
            entry(child.toElement());
    }
}

} // namespace catalogxml

bool TDBProcs::WriteFieldXml(TXMLAdapter &xml, const QDomElement &container, const TDBProcFields &field)
{
    using namespace catalogxml;
    xml.AddIndent(container, 4);
    const QDomElement entry = xml.AddTextElement(container, QStringLiteral("field"), QString());
    AddText(xml, entry, 5, QStringLiteral("Name"), field.Name);
    AddText(xml, entry, 5, QStringLiteral("TypeName"), field.TypeName);
    AddInt(xml, entry, 5, QStringLiteral("fSize"), field.fSize);
    AddInt(xml, entry, 5, QStringLiteral("ColType"), field.ColType);
    AddInt(xml, entry, 5, QStringLiteral("SQLType"), field.SQLType);
    AddInt(xml, entry, 5, QStringLiteral("ibScale"), field.ibScale);
    // Only zero or nonzero survives: a value of 2 is written as "true" and comes back as 1.
    AddFlag(xml, entry, 5, QStringLiteral("nullable"), field.nullable != 0);
    // This last indent is one level shallower, which puts the closing tag on a line of its own
    // under the opening one.
    xml.AddIndent(entry, 4);
    return true;
}

bool TDBProcs::ReadFieldXml(TXMLAdapter &, const QDomElement &entry, TDBProcFields *field)
{
    using namespace catalogxml;
    field->Name = Text(entry, QStringLiteral("Name"));
    field->TypeName = Text(entry, QStringLiteral("TypeName"));
    field->fSize = Int(entry, QStringLiteral("fSize"));
    field->ColType = qint16(Int(entry, QStringLiteral("ColType")));
    field->SQLType = qint16(Int(entry, QStringLiteral("SQLType")));
    field->ibScale = qint16(Int(entry, QStringLiteral("ibScale")));
    field->nullable = Flag(entry, QStringLiteral("nullable")) ? 1 : 0;
    return true;
}

bool TDBProcs::WriteXml(TXMLAdapter &xml, const QDomElement &parent) const
{
    using namespace catalogxml;
    xml.AddIndent(parent, 2);
    const QDomElement proc = xml.AddTextElement(parent, QStringLiteral("procedure"), QString());
    AddText(xml, proc, 3, QStringLiteral("Name"), Name);
    AddText(xml, proc, 3, QStringLiteral("Owner"), Owner);
    AddFlag(xml, proc, 3, QStringLiteral("PrintIt"), PrintIt);
    xml.AddIndent(proc, 2);
    xml.AddIndent(proc, 2);
    const QDomElement container = xml.AddTextElement(proc, QStringLiteral("fields"), QString());
    // A null list and an empty one both leave nothing but indentation in the container, and
    // ReadXml turns either into no list.
    if (fields) {
        for (const TDBProcFields *field : *fields)
            WriteFieldXml(xml, container, *field);
    }
    xml.AddIndent(container, 2);
    return true;
}

// Missing or malformed children do not make the reading fail; they give default values, and the
// result is true on both ways out.
bool TDBProcs::ReadXml(TXMLAdapter &xml, const QDomElement &element)
{
    using namespace catalogxml;
    // A field's own Name lies three levels down (fields, field, Name), beyond the default depth of
    // 2, so it cannot stand in for a missing procedure name.
    Name = Text(element, QStringLiteral("Name"));
    Owner = Text(element, QStringLiteral("Owner"));
    PrintIt = Flag(element, QStringLiteral("PrintIt"));
    // Done ahead of the early return, so that a record read a second time does not keep the fields
    // of its first reading.
    DeleteList(fields);
    const QDomElement container = TXMLAdapter::FindChildElement(element, QStringLiteral("fields"), 3);
    if (container.isNull() || !HasContent(container))
        return true;
    fields = new QList<TDBProcFields *>;
    // Entries keep their document order, and one without any known child is still appended, with
    // empty texts and zeros.
    ForEachEntry(container, QStringLiteral("field"), [&](const QDomElement &entry) {
        auto *field = new TDBProcFields;
        ReadFieldXml(xml, entry, field);
        fields->append(field);
    });
    return true;
}
