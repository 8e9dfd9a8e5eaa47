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
const QString kInvalidEntry = QStringLiteral("___InvalidEntry___");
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
    QString dsnA, uidA, pwdA, pluginA, dsnB, uidB, pwdB, pluginB;
    bool caseSensitive = false, matchSchema = false, useBuiltInCSS = false, bothDb = false;
    QString cssFileName, htmlFooter, htmlHeader, imageMatch, imageUnMatch, nickNameA, nickNameB, outputFileName,
        schemaA, schemaB;
    QList<TDBDiffPrimaryObjects> objects;

    bool Read(QIODevice &device)
    {
        auto text = [&](QString &value) { return ReadStringField(device, value) >= 4; };
        auto flag = [&](bool &value) { return ReadBoolField(device, value) == 4; };
        if (!(text(dsnA) && text(uidA) && text(pwdA) && text(pluginA) && text(dsnB) && text(uidB) && text(pwdB)
              && text(pluginB) && flag(caseSensitive) && text(cssFileName) && text(htmlFooter) && text(htmlHeader)
              && text(imageMatch) && text(imageUnMatch) && flag(matchSchema) && text(nickNameA) && text(nickNameB)
              && text(outputFileName) && text(schemaA) && text(schemaB) && flag(useBuiltInCSS) && flag(bothDb)))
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
    if (!xml.IsActive())
        return 0;
    const QString dsnA = xml.GetValueOr(QStringLiteral("dsnA"), 2, kInvalidEntry);
    if (dsnA == kInvalidEntry)
        return 0;
    auto text = [&](const char *name) { return xml.GetElementText(QString::fromLatin1(name), 2); };
    auto flag = [&](const char *name) { return text(name) == QLatin1String("true"); };
    auto password = [&](const char *name) {
        const QString value = text(name);
        return xml.GetElementAttribute(QString::fromLatin1(name), 2, QStringLiteral("encrypted")) == QLatin1String("true")
                   ? UnscrambleText(value, 8)
                   : value;
    };
    const QString uidA = text("uidA"), pwdA = password("pwdA"), pluginA = text("pluginA");
    const QString dsnB = text("dsnB"), pwdB = password("pwdB"), uidB = text("uidB"), pluginB = text("pluginB");
    caseSensitive = flag("caseSensitive");
    cssFileName = text("cssFileName");
    htmlFooter = text("htmlFooter");
    htmlHeader = text("htmlHeader");
    imageMatch = text("imageMatch");
    imageUnMatch = text("imageUnMatch");
    matchSchema = flag("matchSchema");
    nickNameA = text("nickNameA");
    nickNameB = text("nickNameB");
    outputFileName = text("outputFileName");
    schemaA = text("schemaA");
    schemaB = text("schemaB");
    useBuiltInCSS = flag("useBuiltInCSS");
    bothDb = flag("bothDb");
    const QString multiple = text("generateReportInMultipleFiles");
    generateReportInMultipleFiles = multiple.isEmpty() || multiple == QLatin1String("true");
    hideMatchingEntries = flag("hideMatchingEntries");
    // The template's choices replace those held before.
    m_primary.clear();
    for (QDomElement e = xml.FindElement(QStringLiteral("primaryObject"), 3); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("primaryObject"))) {
        TDBDiffPrimaryObjects object;
        object.ReadXml(e);
        m_primary << object;
    }
    return Connect(dsnA, dsnB, uidA, uidB, pwdA, pwdB, pluginA, pluginB, error) ? 2 : 1;
}

bool TDifferentiator::ApplyBinaryTemplate(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Unable to read file ") + fileName;
        Log(*error);
        return false;
    }
    // Read whole first: a template cut short or holding impossible counts
    // changes nothing and is not rewritten.
    QBuffer buffer;
    buffer.setData(file.readAll());
    file.close();
    buffer.open(QIODevice::ReadOnly);
    BinaryTemplate t;
    if (!t.Read(buffer)) {
        *error = QStringLiteral("The input template file (") + fileName
                 + QStringLiteral(") does not seem to be in the expected format. It is corrupted");
        Log(*error);
        return false;
    }
    caseSensitive = t.caseSensitive;
    cssFileName = t.cssFileName;
    htmlFooter = t.htmlFooter;
    htmlHeader = t.htmlHeader;
    imageMatch = t.imageMatch;
    imageUnMatch = t.imageUnMatch;
    matchSchema = t.matchSchema;
    nickNameA = t.nickNameA;
    nickNameB = t.nickNameB;
    outputFileName = t.outputFileName;
    schemaA = t.schemaA;
    schemaB = t.schemaB;
    useBuiltInCSS = t.useBuiltInCSS;
    bothDb = t.bothDb;
    generateReportInMultipleFiles = false;
    hideMatchingEntries = false;
    m_primary = t.objects;
    const bool connected = Connect(t.dsnA, t.dsnB, t.uidA, t.uidB, t.pwdA, t.pwdB, t.pluginA, t.pluginB, error);
    // Kept in the current form from now on, passwords no longer in plain text.
    QString saveError;
    if (!WriteTemplateXml(fileName, &saveError))
        Log(QStringLiteral("The template ") + fileName + QStringLiteral(" could not be saved as XML: ") + saveError);
    return connected;
}

bool TDifferentiator::LoadTemplate(const QString &fileName, QString *error)
{
    QString local;
    QString *err = error ? error : &local;
    err->clear();
    const int xml = ReadTemplateXml(fileName, err);
    if (xml == 2)
        return true;
    if (xml == 1)
        return false;
    Log(QStringLiteral("Template does not seem to be in XML format. Will try to read it in binary mode"));
    return ApplyBinaryTemplate(fileName, err);
}

bool TDifferentiator::WriteTemplateXml(const QString &fileName, QString *error)
{
    TXMLAdapter xml(nullptr);
    QDomElement root = xml.CreateRoot(QStringLiteral("TabrixSchemaDiff"), QStringLiteral("utf-8"));
    auto add = [&](const char *name, const QString &value) {
        xml.AddIndent(root, 1);
        return xml.AddTextElement(root, QString::fromLatin1(name), value);
    };
    auto addPassword = [&](const char *name, const QString &value) {
        QDomElement e = add(name, ScrambleText(value, 8));
        TXMLAdapter::SetAttribute(e, QStringLiteral("encrypted"), QStringLiteral("true"));
    };
    TDirectDB *a = ConnectionA();
    TDirectDB *b = ConnectionB();
    add("dsnA", a ? a->DataSource() : QString());
    add("uidA", a ? a->User() : QString());
    addPassword("pwdA", a ? a->Password() : QString());
    add("pluginA", a ? a->options.pluginAlias : QString());
    add("dsnB", b ? b->DataSource() : QString());
    add("uidB", b ? b->User() : QString());
    addPassword("pwdB", b ? b->Password() : QString());
    add("pluginB", b ? b->options.pluginAlias : QString());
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
    if (xml.SaveToFile(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    const QString message = QStringLiteral("Error: ") + xml.GetErrorText();
    Log(message);
    if (error)
        *error = message;
    return false;
}

bool TDifferentiator::SaveTemplate(const QString &fileName, QString *error)
{
    return WriteTemplateXml(fileName, error);
}
