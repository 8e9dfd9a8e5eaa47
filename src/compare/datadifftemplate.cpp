// Data-diff templates (".ddt"): the XML form this program writes, and the
// older binary form, which is read and then saved again as XML.
#include "compare/datadiff.h"

#include "compare/templaterecords.h"

namespace {
// Each of the three parts takes four bytes. ReadBinaryRecords gets this minimum so that a pair
// count can be held against the bytes that are left.
constexpr qint64 kMinPairRecordBytes = 12; // a flag, an empty name and a field count

// Everything a binary template holds, read completely before any of it is used.
struct BinaryTemplate {
    TDataDifferentiator::TTemplateSides sides;
    TDataDifferentiator::TSharedTemplateSettings s;
    QString outputTableName;
    QList<TDFTableHolder> pairs;

    // The order of these calls is the file's layout, so no two fields may change places. The chain
    // stops at the first field that is cut short, and what was read until then stays in this
    // struct.
    bool Read(QIODevice &device)
    {
        // An empty text still takes four bytes, so a result of 4 is a whole field and anything
        // lower is a failed read.
        auto text = [&](QString &value) { return ReadStringField(device, value) >= 4; };
        auto flag = [&](bool &value) { return ReadBoolField(device, value) == 4; };
        if (!(TDataDifferentiator::ReadTemplateSides(device, sides) && flag(s.bothDb) && flag(s.caseSensitive) && text(s.cssFileName) && flag(s.matchSchema)
              && text(s.nickNameA) && text(s.nickNameB) && text(s.outputFileName) && text(outputTableName)
              && text(s.schemaA) && text(s.schemaB) && flag(s.useBuiltInCSS)))
            return false;
        return ReadBinaryRecords(device, kMinPairRecordBytes, pairs,
                                 [&](TDFTableHolder &pair) { return pair.ReadBinary(device); });
    }
};
} // namespace

// Passes on ReadTemplateXmlFile's code: 0 sends LoadTemplate on to the binary reader, while 1 and
// 2 end the load. The lambda runs after the shared settings are read and before the sides are
// connected.
int TDataDifferentiator::ReadTemplateXml(const QString &fileName, QString *error)
{
    return ReadTemplateXmlFile(fileName, error, [this](TXMLAdapter &xml) {
        outputTableName = xml.GetElementText(QStringLiteral("outputTableName"), 2);
        ReadXmlRecords(xml.FindElement(QStringLiteral("selectedTable"), 3), QStringLiteral("selectedTable"), m_pairs);
    });
}

bool TDataDifferentiator::ApplyBinaryTemplate(const QString &fileName, QString *error)
{
    // Read whole first: a template cut short or holding impossible counts
    // changes nothing.
    BinaryTemplate t;
    if (!ReadBinaryTemplate(fileName, QStringLiteral("Unable to open file ") + fileName + QStringLiteral(" for reading"),
                            error, [&t](QIODevice &device) { return t.Read(device); }))
        return false;
    ApplyTemplateSettings(t.s);
    outputTableName = t.outputTableName;
    // The binary form has no field for this, so it gets the value that the XML reader uses when
    // the element is empty.
    generateReportInMultipleFiles = true;
    m_pairs << t.pairs;
    // Writes over the file that was just read, so once that save succeeds the next load takes the
    // XML path.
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
    // The element names have to match those that ReadTemplateSettings and ReadTemplateXml look up,
    // or a saved value is not found again.
    auto add = [&](const char *name, const QString &value) { return AddTemplateElement(xml, root, name, value); };
    WriteTemplateSides(xml, root, m_pluginNameA, m_pluginNameB);
    add("bothDb", TemplateFlagText(bothDb));
    add("caseSensitive", TemplateFlagText(caseSensitive));
    add("cssFileName", cssFileName);
    add("matchSchema", TemplateFlagText(matchSchema));
    add("nickNameA", nickNameA);
    add("nickNameB", nickNameB);
    // AddTemplateElement indents for itself but writes plain text elements, so this CDATA element
    // needs its own indent.
    xml.AddIndent(root, 1);
    xml.AddCDataElement(root, QStringLiteral("outputFileName"), outputFileName);
    add("outputTableName", outputTableName);
    add("schemaA", schemaA);
    add("schemaB", schemaB);
    add("useBuiltInCSS", TemplateFlagText(useBuiltInCSS));
    add("generateReportInMultipleFiles", TemplateFlagText(generateReportInMultipleFiles));
    WriteXmlRecords(xml, root, QStringLiteral("selectedTables"), QStringLiteral("selectedTable"), m_pairs, 1, true);
    xml.AddIndent(root, 0);
    return SaveTemplateDocument(xml, fileName, error);
}

bool TDataDifferentiator::SaveTemplate(const QString &fileName, QString *error)
{
    return WriteTemplateXml(fileName, error);
}
