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
constexpr qint64 kMinPairRecordBytes = 12; // a flag, an empty name and a field count

QString FlagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Everything a binary template holds, read completely before any of it is used.
struct BinaryTemplate {
    TDataDifferentiator::TTemplateSides sides;
    TDataDifferentiator::TSharedTemplateSettings s;
    QString outputTableName;
    QList<TDFTableHolder> pairs;

    bool Read(QIODevice &device)
    {
        auto text = [&](QString &value) { return ReadStringField(device, value) >= 4; };
        auto flag = [&](bool &value) { return ReadBoolField(device, value) == 4; };
        if (!(TDataDifferentiator::ReadTemplateSides(device, sides) && flag(s.bothDb) && flag(s.caseSensitive) && text(s.cssFileName) && flag(s.matchSchema)
              && text(s.nickNameA) && text(s.nickNameB) && text(s.outputFileName) && text(outputTableName)
              && text(s.schemaA) && text(s.schemaB) && flag(s.useBuiltInCSS)))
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
    TTemplateSides sides;
    if (!ReadTemplateSides(xml, &sides))
        return 0;
    ReadTemplateSettings(xml);
    outputTableName = xml.GetElementText(QStringLiteral("outputTableName"), 2);
    for (QDomElement pairElement = xml.FindElement(QStringLiteral("selectedTable"), 3); !pairElement.isNull();
         pairElement = pairElement.nextSiblingElement(QStringLiteral("selectedTable"))) {
        TDFTableHolder pair;
        pair.ReadXml(pairElement);
        m_pairs << pair;
    }
    return ConnectSides(sides, error) ? 2 : 1;
}

bool TDataDifferentiator::ApplyBinaryTemplate(const QString &fileName, QString *error)
{
    // Read whole first: a template cut short or holding impossible counts
    // changes nothing.
    QByteArray bytes;
    if (!ReadTemplateBytes(fileName, QStringLiteral("Unable to open file ") + fileName + QStringLiteral(" for reading"),
                           &bytes, error))
        return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    BinaryTemplate t;
    // Every byte belongs to the template: one of the other kind reads
    // differently and leaves bytes over (or runs short).
    if (!t.Read(buffer) || !buffer.atEnd())
        return TemplateCorrupted(fileName, error);
    ApplyTemplateSettings(t.s);
    outputTableName = t.outputTableName;
    generateReportInMultipleFiles = true;
    m_pairs << t.pairs;
    return ConnectAndKeepAsXml(t.sides, fileName, error,
                               [this](const QString &file, QString *e) { return WriteTemplateXml(file, e); });
}

bool TDataDifferentiator::LoadTemplate(const QString &fileName, QString *error)
{
    return LoadTemplateFile(
        fileName, {QStringLiteral("TabrixDataDiff"), QStringLiteral("data-diff")}, error, [&](QString *err) { return ReadTemplateXml(fileName, err); },
        [&](QString *err) { return ApplyBinaryTemplate(fileName, err); });
}

bool TDataDifferentiator::WriteTemplateXml(const QString &fileName, QString *error)
{
    TXMLAdapter xml(nullptr);
    QDomElement root = xml.CreateRoot(QStringLiteral("TabrixDataDiff"), QStringLiteral("utf-8"));
    auto add = [&](const char *name, const QString &value) {
        xml.AddIndent(root, 1);
        return xml.AddTextElement(root, QString::fromLatin1(name), value);
    };
    WriteTemplateSides(xml, root, m_pluginNameA, m_pluginNameB);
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
    return SaveTemplateDocument(xml, fileName, error);
}

bool TDataDifferentiator::SaveTemplate(const QString &fileName, QString *error)
{
    return WriteTemplateXml(fileName, error);
}
