// Schema-diff templates (".qdt"): the XML form this program writes, and the
// older binary form, which is read and then saved again as XML.
#include "compare/schemadiff.h"

#include "compare/templaterecords.h"

namespace {
// The sum is 4 + 4 + 4 + 4 bytes. ReadBinaryRecords divides the bytes left by this, so with 40
// bytes left a count of 2 passes and 3 is refused. It must stay a true lower bound: a larger value
// would refuse good templates.
constexpr qint64 kMinObjectBytes = 16;  // two flags, an empty name and an option count
constexpr qint64 kMinOptionBytes = 8;   // a flag and an empty name

// Only the exact text "true" counts as set. A missing child gives a null element with empty text,
// so an absent flag reads as false.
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

    // The fields carry no names, only their position, so the order of the calls is the file format
    // and must not change. The && chain stops at the first field that fails. A flag takes exactly
    // 4 bytes and a string at least 4, the size of an empty one.
    bool Read(QIODevice &device)
    {
        auto text = [&](QString &value) { return ReadStringField(device, value) >= 4; };
        auto flag = [&](bool &value) { return ReadBoolField(device, value) == 4; };
        if (!(TDifferentiator::ReadTemplateSides(device, sides) && flag(s.caseSensitive) && text(s.cssFileName) && text(htmlFooter) && text(htmlHeader)
              && text(imageMatch) && text(imageUnMatch) && flag(s.matchSchema) && text(s.nickNameA) && text(s.nickNameB)
              && text(s.outputFileName) && text(s.schemaA) && text(s.schemaB) && flag(s.useBuiltInCSS) && flag(s.bothDb)))
            return false;
        // ReadBinary returns a byte count or -1, so any result from 0 up means the object was read
        // whole.
        return ReadBinaryRecords(device, kMinObjectBytes, objects,
                                 [&](TDBDiffPrimaryObjects &object) { return object.ReadBinary(device) >= 0; });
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
    // The depths follow from the nesting: WriteXmlRecords puts the list at 3 and each option at 4,
    // so the option's fields sit at 5 and the last indent, before its closing tag, is back at 4.
    xml.AddIndent(element, 5);
    xml.AddTextElement(element, QStringLiteral("isSelected"), TemplateFlagText(isSelected));
    xml.AddIndent(element, 5);
    xml.AddTextElement(element, QStringLiteral("optionName"), optionName);
    xml.AddIndent(element, 4);
}

// Returns the number of bytes used, or -1 when either field fails. A failure leaves the device
// partway through the record, so the caller has to give up the whole read.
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
    // ReadXmlRecords appends, so without this a second read into the same object would keep the
    // old options.
    detailOptions.clear();
    const QDomElement options = element.firstChildElement(QStringLiteral("detailedOptions"));
    // If the list element is missing, its first child is null too and the loop ends at once,
    // leaving no options.
    ReadXmlRecords(options.firstChildElement(QStringLiteral("detailedOption")), QStringLiteral("detailedOption"),
                   detailOptions);
}

void TDBDiffPrimaryObjects::WriteXml(TXMLAdapter &xml, QDomElement &element) const
{
    xml.AddIndent(element, 3);
    xml.AddTextElement(element, QStringLiteral("isSelected"), TemplateFlagText(isSelected));
    xml.AddIndent(element, 3);
    xml.AddTextElement(element, QStringLiteral("isCustom"), TemplateFlagText(isCustom));
    xml.AddIndent(element, 3);
    xml.AddTextElement(element, QStringLiteral("objName"), objName);
    // The final true writes the closing indent even for an empty option list, unlike the object
    // list in WriteTemplateXml.
    WriteXmlRecords(xml, element, QStringLiteral("detailedOptions"), QStringLiteral("detailedOption"), detailOptions,
                    3, true);
    xml.AddIndent(element, 2);
}

// Reads the object's own fields, then its counted options, and returns the bytes used by all of
// them. One bad option makes the whole object fail with -1, which in turn fails the template.
qint64 TDBDiffPrimaryObjects::ReadBinary(QIODevice &device)
{
    const qint64 start = device.pos();
    if (ReadBoolField(device, isSelected) != 4 || ReadBoolField(device, isCustom) != 4
        || ReadStringField(device, objName) < 4)
        return -1;
    detailOptions.clear();
    if (!ReadBinaryRecords(device, kMinOptionBytes, detailOptions,
                           [&](TDBDiffDetailOption &option) { return option.ReadBinary(device) >= 0; }))
        return -1;
    return device.pos() - start;
}

// ---- templates -----------------------------------------------------------------

int TDifferentiator::ReadTemplateXml(const QString &fileName, QString *error)
{
    return ReadTemplateXmlFile(fileName, error, [this](TXMLAdapter &xml) {
        auto text = [&](const char *name) { return xml.GetElementText(QString::fromLatin1(name), 2); };
        htmlFooter = text("htmlFooter");
        htmlHeader = text("htmlHeader");
        imageMatch = text("imageMatch");
        imageUnMatch = text("imageUnMatch");
        hideMatchingEntries = text("hideMatchingEntries") == QLatin1String("true");
        // The template's choices replace those held before.
        m_primary.clear();
        ReadXmlRecords(xml.FindElement(QStringLiteral("primaryObject"), 3), QStringLiteral("primaryObject"), m_primary);
    });
}

bool TDifferentiator::ApplyBinaryTemplate(const QString &fileName, QString *error)
{
    // Read whole first: a template cut short or holding impossible counts
    // changes nothing and is not rewritten.
    BinaryTemplate t;
    // The reader fills only the local t, so returning here leaves every member as it was.
    if (!ReadBinaryTemplate(fileName, QStringLiteral("Unable to read file ") + fileName, error,
                            [&t](QIODevice &device) { return t.Read(device); }))
        return false;
    ApplyTemplateSettings(t.s);
    htmlFooter = t.htmlFooter;
    htmlHeader = t.htmlHeader;
    imageMatch = t.imageMatch;
    imageUnMatch = t.imageUnMatch;
    // The binary form holds neither of these two settings. They are set to false so that values
    // from a template loaded earlier don't carry over.
    generateReportInMultipleFiles = false;
    hideMatchingEntries = false;
    m_primary = t.objects;
    // This comes last because the callback, WriteTemplateXml, writes the current members: anything
    // assigned after it would be absent from the saved XML.
    return ConnectAndKeepAsXml(t.sides, fileName, error,
                               [this](const QString &file, QString *e) { return WriteTemplateXml(file, e); });
}

bool TDifferentiator::LoadTemplate(const QString &fileName, QString *error)
{
    // The first name is the root element that WriteTemplateXml creates, so the two have to change
    // together. Both readers are passed as callbacks, and LoadTemplateFile decides which to call.
    return LoadTemplateFile(
        fileName, {QStringLiteral("TabrixSchemaDiff"), QStringLiteral("schema-diff")}, error, [&](QString *err) { return ReadTemplateXml(fileName, err); },
        [&](QString *err) { return ApplyBinaryTemplate(fileName, err); });
}

// Builds the whole document in memory from the current members and hands it to
// SaveTemplateDocument at the end. Element names here must match those the XML reader looks up.
bool TDifferentiator::WriteTemplateXml(const QString &fileName, QString *error)
{
    TXMLAdapter xml(nullptr);
    QDomElement root = xml.CreateRoot(QStringLiteral("TabrixSchemaDiff"), QStringLiteral("utf-8"));
    auto add = [&](const char *name, const QString &value) { return AddTemplateElement(xml, root, name, value); };
    WriteTemplateSides(xml, root, QString(), QString());
    add("caseSensitive", TemplateFlagText(caseSensitive));
    add("cssFileName", cssFileName);
    add("htmlFooter", htmlFooter);
    add("htmlHeader", htmlHeader);
    add("imageMatch", imageMatch);
    add("imageUnMatch", imageUnMatch);
    add("matchSchema", TemplateFlagText(matchSchema));
    add("nickNameA", nickNameA);
    add("nickNameB", nickNameB);
    add("outputFileName", outputFileName);
    add("schemaA", schemaA);
    add("schemaB", schemaB);
    add("useBuiltInCSS", TemplateFlagText(useBuiltInCSS));
    add("bothDb", TemplateFlagText(bothDb));
    add("generateReportInMultipleFiles", TemplateFlagText(generateReportInMultipleFiles));
    add("hideMatchingEntries", TemplateFlagText(hideMatchingEntries));
    // With false, an empty object list gets no indent inside it and so stays an element without
    // content.
    WriteXmlRecords(xml, root, QStringLiteral("primaryObjects"), QStringLiteral("primaryObject"), m_primary, 1, false);
    // Indent 0 puts the root's closing tag at the margin, so it has to follow the last child.
    xml.AddIndent(root, 0);
    return SaveTemplateDocument(xml, fileName, error);
}

bool TDifferentiator::SaveTemplate(const QString &fileName, QString *error)
{
    return WriteTemplateXml(fileName, error);
}
