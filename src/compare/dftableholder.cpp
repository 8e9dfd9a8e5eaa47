/*
 * Moves table pairs and their columns between memory and template records, and answers which
 * columns a comparison uses. A pair handles its own values first and then its column list through
 * the shared record helpers, which call back into the column type for each record. XML is both
 * read and written, the binary form is read. The column queries walk one list in one order, so
 * selected names, quoted names and key flags line up by position.
 */
#include "compare/dftableholder.h"

#include "app/binfield.h"
#include "app/xmladapter.h"
#include "compare/templaterecords.h"
#include "dbaccess/directdb.h"

#include <QIODevice>

namespace {
constexpr qint64 kMinFieldRecordBytes = 12; // two flags and an empty text

bool ReadFlag(QIODevice &device, bool &value)
{
    return ReadBoolField(device, value) == 4;
}

bool ReadText(QIODevice &device, QString &value)
{
    return ReadStringField(device, value) >= 4;
}

bool IsTrue(const QString &text)
{
    // The match is exact: "True", "1" and an empty text all count as false, so an empty isSelected
    // also replaces the default of true.
    return text == QLatin1String("true");
}

} // namespace

void TDFTableField::ReadXml(const QDomElement &element)
{
    isPk = IsTrue(TXMLAdapter::GetChildText(element, QStringLiteral("isPk"), 1));
    isSelected = IsTrue(TXMLAdapter::GetChildText(element, QStringLiteral("isSelected"), 1));
    fieldName = TXMLAdapter::GetChildText(element, QStringLiteral("fieldName"), 1);
}

void TDFTableField::WriteXml(TXMLAdapter &xml, const QDomElement &parent) const
{
    xml.AddIndent(parent, 5);
    xml.AddTextElement(parent, QStringLiteral("isPk"), TemplateFlagText(isPk));
    xml.AddIndent(parent, 5);
    xml.AddTextElement(parent, QStringLiteral("isSelected"), TemplateFlagText(isSelected));
    xml.AddIndent(parent, 5);
    xml.AddTextElement(parent, QStringLiteral("fieldName"), fieldName);
    xml.AddIndent(parent, 4);
}

bool TDFTableField::ReadBinary(QIODevice &device)
{
    // Both flags come before the name in the file, and the first short field ends the read.
    return ReadFlag(device, isPk) && ReadFlag(device, isSelected) && ReadText(device, fieldName);
}

QStringList TDFTableHolder::SelectedFieldNames() const
{
    QStringList names;
    for (const TDFTableField &f : fields) {
        if (f.isSelected)
            names << f.fieldName;
    }
    return names;
}

QString TDFTableHolder::GetSelectedFieldList(const TDirectDB *connection) const
{
    QStringList quoted;
    // Without a connection the names are joined unquoted.
    for (const QString &name : SelectedFieldNames())
        quoted << (connection ? connection->QuoteIdentifier(name) : name);
    return quoted.join(QStringLiteral(", "));
}

// A key column that is not selected does not count, which is what makes KeyFlags fall back to
// using every selected column.
int TDFTableHolder::CountSelectedKeyFields() const
{
    int n = 0;
    for (const TDFTableField &f : fields)
        n += f.isSelected && f.isPk ? 1 : 0;
    return n;
}

int TDFTableHolder::CountSelectedFields() const
{
    int n = 0;
    for (const TDFTableField &f : fields)
        n += f.isSelected ? 1 : 0;
    return n;
}

QList<bool> TDFTableHolder::KeyFlags() const
{
    // With id (key) and name selected the flags are true, false. With id deselected no selected
    // key is left, so name alone gives a single true.
    const bool anyKey = CountSelectedKeyFields() > 0;
    QList<bool> flags;
    for (const TDFTableField &f : fields) {
        if (f.isSelected)
            flags << (anyKey ? f.isPk : true);
    }
    return flags;
}

void TDFTableHolder::ReadXml(const QDomElement &element)
{
    selected = IsTrue(TXMLAdapter::GetChildText(element, QStringLiteral("selected"), 2));
    fullTableName = TXMLAdapter::GetChildText(element, QStringLiteral("fullTableName"), 2);
    fullTableNameB = TXMLAdapter::GetChildText(element, QStringLiteral("fullTableNameB"), 2);
    // An empty B name means that both sides use the same table name.
    if (fullTableNameB.isEmpty())
        fullTableNameB = fullTableName;
    ReadXmlRecords(TXMLAdapter::FindChildElement(element, QStringLiteral("field"), 3), QStringLiteral("field"), fields);
}

void TDFTableHolder::WriteXml(TXMLAdapter &xml, const QDomElement &parent) const
{
    xml.AddIndent(parent, 3);
    xml.AddTextElement(parent, QStringLiteral("selected"), TemplateFlagText(selected));
    xml.AddIndent(parent, 3);
    xml.AddTextElement(parent, QStringLiteral("fullTableName"), fullTableName);
    xml.AddIndent(parent, 3);
    xml.AddTextElement(parent, QStringLiteral("fullTableNameB"), fullTableNameB);
    WriteXmlRecords(xml, parent, QStringLiteral("fields"), QStringLiteral("field"), fields, 3, true);
    xml.AddIndent(parent, 2);
}

bool TDFTableHolder::ReadBinary(QIODevice &device)
{
    if (!ReadFlag(device, selected) || !ReadText(device, fullTableName)
        || !ReadBinaryRecords(device, kMinFieldRecordBytes, fields,
                              [&](TDFTableField &f) { return f.ReadBinary(device); }))
        return false;
    // The binary record holds one table name, so side B takes side A's.
    fullTableNameB = fullTableName;
    return true;
}
