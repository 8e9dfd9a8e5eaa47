// Data-diff templates (".ddt"): the XML form this program writes, and the
// older binary form, which is read and then saved again as XML.
#include "compare/datadiff.h"

#include "app/binfield.h"
#include "app/debuglog.h"
#include "app/scramble.h"
#include "app/xmladapter.h"
#include "dbaccess/directdb.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kInvalidEntry = QStringLiteral("___InvalidEntry___");
constexpr qint64 kMinPairRecordBytes = 12; // a flag, an empty name and a field count

QString FlagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Everything a binary template holds, read completely before any of it is used.
struct BinaryTemplate {
    QString dsnA, uidA, pwdA, pluginA, dsnB, uidB, pwdB, pluginB;
    bool bothDb = false, caseSensitive = false, matchSchema = false, useBuiltInCSS = false;
    QString cssFileName, nickNameA, nickNameB, outputFileName, outputTableName, schemaA, schemaB;
    QList<TDFTableHolder> pairs;

    bool Read(QIODevice &device)
    {
        auto text = [&](QString &value) { return ReadStringField(device, value) >= 4; };
        auto flag = [&](bool &value) { return ReadBoolField(device, value) == 4; };
        if (!(text(dsnA) && text(uidA) && text(pwdA) && text(pluginA) && text(dsnB) && text(uidB) && text(pwdB)
              && text(pluginB) && flag(bothDb) && flag(caseSensitive) && text(cssFileName) && flag(matchSchema)
              && text(nickNameA) && text(nickNameB) && text(outputFileName) && text(outputTableName)
              && text(schemaA) && text(schemaB) && flag(useBuiltInCSS)))
            return false;
        qint32 count = 0;
        if (ReadIntField(device, count) != 4 || count < 0
            || qint64(count) > (device.size() - device.pos()) / kMinPairRecordBytes)
            return false;
        for (qint32 i = 0; i < count; ++i) {
            TDFTableHolder pair;
            if (!pair.ReadBinary(device))
                return false;
            pairs << pair;
        }
        return true;
    }
};
} // namespace

int TDataDifferentiator::ReadTemplateXml(const QString &fileName, QString *error)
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
    bothDb = flag("bothDb");
    caseSensitive = flag("caseSensitive");
    cssFileName = text("cssFileName");
    matchSchema = flag("matchSchema");
    nickNameA = text("nickNameA");
    nickNameB = text("nickNameB");
    outputFileName = text("outputFileName");
    outputTableName = text("outputTableName");
    schemaA = text("schemaA");
    schemaB = text("schemaB");
    useBuiltInCSS = flag("useBuiltInCSS");
    const QString multiple = text("generateReportInMultipleFiles");
    generateReportInMultipleFiles = multiple.isEmpty() || multiple == QLatin1String("true");
    for (QDomElement pairElement = xml.FindElement(QStringLiteral("selectedTable"), 3); !pairElement.isNull();
         pairElement = pairElement.nextSiblingElement(QStringLiteral("selectedTable"))) {
        TDFTableHolder pair;
        pair.ReadXml(pairElement);
        m_pairs << pair;
    }
    return Connect(dsnA, dsnB, uidA, uidB, pwdA, pwdB, pluginA, pluginB, error) ? 2 : 1;
}

bool TDataDifferentiator::ApplyBinaryTemplate(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Unable to open file ") + fileName + QStringLiteral(" for reading");
        Log(*error);
        return false;
    }
    // Read whole first: a template cut short or holding impossible counts
    // changes nothing.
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
    bothDb = t.bothDb;
    caseSensitive = t.caseSensitive;
    cssFileName = t.cssFileName;
    matchSchema = t.matchSchema;
    nickNameA = t.nickNameA;
    nickNameB = t.nickNameB;
    outputFileName = t.outputFileName;
    outputTableName = t.outputTableName;
    schemaA = t.schemaA;
    schemaB = t.schemaB;
    useBuiltInCSS = t.useBuiltInCSS;
    generateReportInMultipleFiles = true;
    m_pairs << t.pairs;
    const bool connected = Connect(t.dsnA, t.dsnB, t.uidA, t.uidB, t.pwdA, t.pwdB, t.pluginA, t.pluginB, error);
    // The template is kept in the current form from now on; its passwords
    // are no longer stored in plain text.
    QString saveError;
    if (!WriteTemplateXml(fileName, &saveError))
        Log(QStringLiteral("The template ") + fileName + QStringLiteral(" could not be saved as XML: ") + saveError);
    return connected;
}

bool TDataDifferentiator::LoadTemplate(const QString &fileName, QString *error)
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

bool TDataDifferentiator::WriteTemplateXml(const QString &fileName, QString *error)
{
    TXMLAdapter xml(nullptr);
    QDomElement root = xml.CreateRoot(QStringLiteral("TabrixDataDiff"), QStringLiteral("utf-8"));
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
    add("pluginA", a ? a->options.pluginAlias : m_pluginNameA);
    add("dsnB", b ? b->DataSource() : QString());
    add("uidB", b ? b->User() : QString());
    addPassword("pwdB", b ? b->Password() : QString());
    add("pluginB", b ? b->options.pluginAlias : m_pluginNameB);
    add("bothDb", FlagText(bothDb));
    add("caseSensitive", FlagText(caseSensitive));
    add("cssFileName", cssFileName);
    add("matchSchema", FlagText(matchSchema));
    add("nickNameA", nickNameA);
    add("nickNameB", nickNameB);
    xml.AddIndent(root, 1);
    xml.AddCDataElement(root, QStringLiteral("outputFileName"), outputFileName);
    add("outputTableName", outputTableName);
    add("schemaA", schemaA);
    add("schemaB", schemaB);
    add("useBuiltInCSS", FlagText(useBuiltInCSS));
    add("generateReportInMultipleFiles", FlagText(generateReportInMultipleFiles));
    xml.AddIndent(root, 1);
    QDomElement tables = xml.Document().createElement(QStringLiteral("selectedTables"));
    root.appendChild(tables);
    for (const TDFTableHolder &pair : m_pairs) {
        xml.AddIndent(tables, 2);
        QDomElement e = xml.Document().createElement(QStringLiteral("selectedTable"));
        tables.appendChild(e);
        pair.WriteXml(xml, e);
    }
    xml.AddIndent(tables, 1);
    xml.AddIndent(root, 0);
    if (xml.SaveToFile(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return true;
    const QString message = QStringLiteral("Error: ") + xml.GetErrorText();
    Log(message);
    if (error)
        *error = message;
    return false;
}

bool TDataDifferentiator::SaveTemplate(const QString &fileName, QString *error)
{
    return WriteTemplateXml(fileName, error);
}
