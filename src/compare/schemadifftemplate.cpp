// Schema-diff templates (".qdt"): the XML form this program writes, and the
// older binary form, which is read and then saved again as XML.
#include "compare/schemadiff.h"

#include "app/binfield.h"
#include "app/scramble.h"
#include "app/xmladapter.h"
#include "dbaccess/directdb.h"

#include <QBuffer>
#include <QDomElement>
#include <QFile>

namespace {
constexpr qint64 kMinObjectBytes = 16;  // two flags, an empty name and an option count
constexpr qint64 kMinOptionBytes = 8;   // a flag and an empty name

QString FlagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool FlagOf(const QDomElement &parent, const char *name)
{
    return parent.firstChildElement(QString::fromLatin1(name)).text() == QLatin1String("true");
}

// Everything a binary template holds, read completely before any of it is used.
struct BinaryTemplate {
    TDifferentiator::TTemplateSides sides;
    TDifferentiator::TSharedTemplateSettings s;
    QString htmlFooter, htmlHeader, imageMatch, imageUnMatch;
    QList<TDBDiffPrimaryObjects> objects;

    bool Read(QIODevice &device)
    {
        auto text = [&](QString &value) { return ReadStringField(device, value) >= 4; };
        auto flag = [&](bool &value) { return ReadBoolField(device, value) == 4; };
        if (!(TDifferentiator::ReadTemplateSides(device, sides) && flag(s.caseSensitive) && text(s.cssFileName) && text(htmlFooter) && text(htmlHeader)
              && text(imageMatch) && text(imageUnMatch) && flag(s.matchSchema) && text(s.nickNameA) && text(s.nickNameB)
              && text(s.outputFileName) && text(s.schemaA) && text(s.schemaB) && flag(s.useBuiltInCSS) && flag(s.bothDb)))
            return false;
        qint32 count = 0;
        if (ReadIntField(device, count) != 4 || count < 0
            || qint64(count) > (device.size() - device.pos()) / kMinObjectBytes)
            return false;
        for (qint32 i = 0; i < count; ++i) {
            TDBDiffPrimaryObjects object;
            if (object.ReadBinary(device) < 0)
                return false;
            objects << object;
        }
        return true;
    }
};
} // namespace

// ---- options -----------------------------------------------------------------

void TDBDiffDetailOption::ReadXml(const QDomElement &element)
{
    isSelected = FlagOf(element, "isSelected");
    optionName = element.firstChildElement(QStringLiteral("optionName")).text();
}

void TDBDiffDetailOption::WriteXml(TXMLAdapter &xml, QDomElement &element) const
{
    xml.AddIndent(element, 5);
    xml.AddTextElement(element, QStringLiteral("isSelected"), FlagText(isSelected));
    xml.AddIndent(element, 5);
    xml.AddTextElement(element, QStringLiteral("optionName"), optionName);
    xml.AddIndent(element, 4);
}

qint64 TDBDiffDetailOption::ReadBinary(QIODevice &device)
{
    const qint64 start = device.pos();
    if (ReadBoolField(device, isSelected) != 4 || ReadStringField(device, optionName) < 4)
        return -1;
    return device.pos() - start;
}

void TDBDiffPrimaryObjects::ReadXml(const QDomElement &element)
{
    isSelected = FlagOf(element, "isSelected");
    isCustom = FlagOf(element, "isCustom");
    objName = element.firstChildElement(QStringLiteral("objName")).text();
    detailOptions.clear();
    const QDomElement options = element.firstChildElement(QStringLiteral("detailedOptions"));
    for (QDomElement e = options.firstChildElement(QStringLiteral("detailedOption")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("detailedOption"))) {
        TDBDiffDetailOption option;
        option.ReadXml(e);
        detailOptions << option;
    }
}

void TDBDiffPrimaryObjects::WriteXml(TXMLAdapter &xml, QDomElement &element) const
{
    xml.AddIndent(element, 3);
    xml.AddTextElement(element, QStringLiteral("isSelected"), FlagText(isSelected));
    xml.AddIndent(element, 3);
    xml.AddTextElement(element, QStringLiteral("isCustom"), FlagText(isCustom));
    xml.AddIndent(element, 3);
    xml.AddTextElement(element, QStringLiteral("objName"), objName);
    xml.AddIndent(element, 3);
    QDomElement options = xml.Document().createElement(QStringLiteral("detailedOptions"));
    element.appendChild(options);
    for (const TDBDiffDetailOption &option : detailOptions) {
        xml.AddIndent(options, 4);
        QDomElement e = xml.Document().createElement(QStringLiteral("detailedOption"));
        options.appendChild(e);
        option.WriteXml(xml, e);
    }
    xml.AddIndent(options, 3);
    xml.AddIndent(element, 2);
}

qint64 TDBDiffPrimaryObjects::ReadBinary(QIODevice &device)
{
    const qint64 start = device.pos();
    qint32 count = 0;
    if (ReadBoolField(device, isSelected) != 4 || ReadBoolField(device, isCustom) != 4
        || ReadStringField(device, objName) < 4 || ReadIntField(device, count) != 4 || count < 0
        || qint64(count) > (device.size() - device.pos()) / kMinOptionBytes)
        return -1;
    detailOptions.clear();
    for (qint32 i = 0; i < count; ++i) {
        TDBDiffDetailOption option;
        if (option.ReadBinary(device) < 0)
            return -1;
        detailOptions << option;
    }
    return device.pos() - start;
}

// ---- templates -----------------------------------------------------------------

int TDifferentiator::ReadTemplateXml(const QString &fileName, QString *error)
{
    TXMLAdapter xml(nullptr, fileName);
    TTemplateSides sides;
    if (!ReadTemplateSides(xml, &sides))
        return 0;
    auto text = [&](const char *name) { return xml.GetElementText(QString::fromLatin1(name), 2); };
    ReadTemplateSettings(xml);
    htmlFooter = text("htmlFooter");
    htmlHeader = text("htmlHeader");
    imageMatch = text("imageMatch");
    imageUnMatch = text("imageUnMatch");
    hideMatchingEntries = text("hideMatchingEntries") == QLatin1String("true");
    // The template's choices replace those held before.
    m_primary.clear();
    for (QDomElement e = xml.FindElement(QStringLiteral("primaryObject"), 3); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("primaryObject"))) {
        TDBDiffPrimaryObjects object;
        object.ReadXml(e);
        m_primary << object;
    }
    return ConnectSides(sides, error) ? 2 : 1;
}

bool TDifferentiator::ApplyBinaryTemplate(const QString &fileName, QString *error)
{
    // Read whole first: a template cut short or holding impossible counts
    // changes nothing and is not rewritten.
    QByteArray bytes;
    if (!ReadTemplateBytes(fileName, QStringLiteral("Unable to read file ") + fileName, &bytes, error))
        return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    BinaryTemplate t;
    // Every byte belongs to the template: one of the other kind reads
    // differently and leaves bytes over (or runs short).
    if (!t.Read(buffer) || !buffer.atEnd())
        return TemplateCorrupted(fileName, error);
    ApplyTemplateSettings(t.s);
    htmlFooter = t.htmlFooter;
    htmlHeader = t.htmlHeader;
    imageMatch = t.imageMatch;
    imageUnMatch = t.imageUnMatch;
    generateReportInMultipleFiles = false;
    hideMatchingEntries = false;
    m_primary = t.objects;
    return ConnectAndKeepAsXml(t.sides, fileName, error,
                               [this](const QString &file, QString *e) { return WriteTemplateXml(file, e); });
}

bool TDifferentiator::LoadTemplate(const QString &fileName, QString *error)
{
    return LoadTemplateFile(
        fileName, {QStringLiteral("TabrixSchemaDiff"), QStringLiteral("schema-diff")}, error, [&](QString *err) { return ReadTemplateXml(fileName, err); },
        [&](QString *err) { return ApplyBinaryTemplate(fileName, err); });
}

bool TDifferentiator::WriteTemplateXml(const QString &fileName, QString *error)
{
    TXMLAdapter xml(nullptr);
    QDomElement root = xml.CreateRoot(QStringLiteral("TabrixSchemaDiff"), QStringLiteral("utf-8"));
    auto add = [&](const char *name, const QString &value) {
        xml.AddIndent(root, 1);
        return xml.AddTextElement(root, QString::fromLatin1(name), value);
    };
    WriteTemplateSides(xml, root, QString(), QString());
    add("caseSensitive", FlagText(caseSensitive));
    add("cssFileName", cssFileName);
    add("htmlFooter", htmlFooter);
    add("htmlHeader", htmlHeader);
    add("imageMatch", imageMatch);
    add("imageUnMatch", imageUnMatch);
    add("matchSchema", FlagText(matchSchema));
    add("nickNameA", nickNameA);
    add("nickNameB", nickNameB);
    add("outputFileName", outputFileName);
    add("schemaA", schemaA);
    add("schemaB", schemaB);
    add("useBuiltInCSS", FlagText(useBuiltInCSS));
    add("bothDb", FlagText(bothDb));
    add("generateReportInMultipleFiles", FlagText(generateReportInMultipleFiles));
    add("hideMatchingEntries", FlagText(hideMatchingEntries));
    xml.AddIndent(root, 1);
    QDomElement objects = xml.Document().createElement(QStringLiteral("primaryObjects"));
    root.appendChild(objects);
    for (const TDBDiffPrimaryObjects &object : m_primary) {
        xml.AddIndent(objects, 2);
        QDomElement e = xml.Document().createElement(QStringLiteral("primaryObject"));
        objects.appendChild(e);
        object.WriteXml(xml, e);
    }
    if (!m_primary.isEmpty())
        xml.AddIndent(objects, 1);
    xml.AddIndent(root, 0);
    return SaveTemplateDocument(xml, fileName, error);
}

bool TDifferentiator::SaveTemplate(const QString &fileName, QString *error)
{
    return WriteTemplateXml(fileName, error);
}
