/*
 * Moves the column rules and run options of a test-data template to and from a device, and words a
 * rule's data source for display. The stored values are told apart by position alone, so each
 * reader must take its fields in exactly the order its writer puts them. Reading goes through
 * FieldReader into a copy of the object, and the copy replaces the object only after every value
 * has arrived whole. A failed read therefore leaves the object as it was, although the device has
 * moved on.
 */
#include "design/tdfieldinfo.h"

#include "app/binfield.h"
#include "dbaccess/sqltypeclass.h"

#include <QIODevice>

namespace {

// Reads fields one after another and remembers whether every one arrived
// whole: a file that ends inside a record, or a refused text, spoils it.
class FieldReader
{
public:
    explicit FieldReader(QIODevice &device) : m_device(device) {}
    // The value is assigned even after a short read. That does no harm because both callers drop
    // their copy when Ok() is false.
    void Int(qint32 &value)
    {
        qint32 v = 0;
        Count(ReadIntField(m_device, v), 4);
        value = v;
    }
    void Flag(bool &value)
    {
        bool v = false;
        Count(ReadBoolField(m_device, v), 4);
        value = v;
    }
    // A text has no fixed size to hand to Count, so the test is a lower bound: any result under 4
    // bytes counts as a failure, and exactly 4 is accepted.
    void Text(QString &value)
    {
        QString v;
        const int n = ReadStringField(m_device, v);
        if (n < 4) {
            m_ok = false;
            return;
        }
        m_total += n;
        value = v;
    }
    bool Ok() const { return m_ok; }
    int Total() const { return m_ok ? m_total : -1; }

private:
    // A failure sticks: nothing sets m_ok back to true. The callers can thus read all their fields
    // in a row and test Ok() once at the end.
    void Count(int n, int expected)
    {
        if (n != expected)
            m_ok = false;
        else
            m_total += n;
    }
    QIODevice &m_device;
    bool m_ok = true;
    int m_total = 0;
};

} // namespace

// Ten flags, six integers and sixteen texts go out. The reader wants 4 bytes for each flag or
// integer and at least 4 for each text, so a rule it accepts takes 128 bytes or more. A field
// added, dropped or moved here needs the same change in ReadFromFile, and templates already saved
// would no longer line up.
int TTDFieldInfo::WriteToFile(QIODevice &d) const
{
    int n = 0;
    n += WriteBoolField(d, allowDecimals);
    n += WriteBoolField(d, bitOn);
    n += WriteStringField(d, cacheCount);
    n += WriteStringField(d, cachePercent);
    n += WriteStringField(d, fieldName);
    n += WriteIntField(d, sizeLimit);
    n += WriteIntField(d, sqlType);
    n += WriteStringField(d, typeName);
    n += WriteStringField(d, increment);
    n += WriteStringField(d, inputField);
    n += WriteStringField(d, inputFile);
    n += WriteBoolField(d, sequentialRead);
    n += WriteBoolField(d, includeTime);
    n += WriteBoolField(d, ignored);
    n += WriteBoolField(d, autoNumber);
    n += WriteBoolField(d, foreignKey);
    n += WriteBoolField(d, unique);
    n += WriteStringField(d, start);
    n += WriteBoolField(d, maxLength);
    n += WriteStringField(d, recordsPerDay);
    n += WriteStringField(d, padding);
    n += WriteIntField(d, nullPercent);
    n += WriteBoolField(d, numericKey);
    // The kind is one byte in memory but is stored as a full integer, which is why the reader
    // takes it through a separate qint32.
    n += WriteIntField(d, dataKind);
    n += WriteStringField(d, seqStart);
    n += WriteStringField(d, format);
    n += WriteStringField(d, inputTable);
    n += WriteStringField(d, inputOwner);
    n += WriteStringField(d, tokenNumber);
    n += WriteStringField(d, end);
    n += WriteIntField(d, precision);
    n += WriteIntField(d, scale);
    return n;
}

int TTDFieldInfo::ReadFromFile(QIODevice &d, QString *refusal)
{
    // Starting from the present rule, not a blank one, keeps paramNumber, which is not in the
    // record.
    TTDFieldInfo r = *this;
    FieldReader f(d);
    // The kind stays wide until its range is checked. Narrowed first, a stored 260 would become 4
    // and pass for kDataKindTable.
    qint32 kind = 0;
    f.Flag(r.allowDecimals);
    f.Flag(r.bitOn);
    f.Text(r.cacheCount);
    f.Text(r.cachePercent);
    f.Text(r.fieldName);
    f.Int(r.sizeLimit);
    f.Int(r.sqlType);
    f.Text(r.typeName);
    f.Text(r.increment);
    f.Text(r.inputField);
    f.Text(r.inputFile);
    f.Flag(r.sequentialRead);
    f.Flag(r.includeTime);
    f.Flag(r.ignored);
    f.Flag(r.autoNumber);
    f.Flag(r.foreignKey);
    f.Flag(r.unique);
    f.Text(r.start);
    f.Flag(r.maxLength);
    f.Text(r.recordsPerDay);
    f.Text(r.padding);
    f.Int(r.nullPercent);
    f.Flag(r.numericKey);
    // The offset has to be noted before the kind is read, since the refusal text below names the
    // byte where the value starts.
    const qint64 kindAt = d.pos();
    f.Int(kind);
    f.Text(r.seqStart);
    f.Text(r.format);
    f.Text(r.inputTable);
    f.Text(r.inputOwner);
    f.Text(r.tokenNumber);
    f.Text(r.end);
    f.Int(r.precision);
    f.Int(r.scale);
    // This comes before the range check because a kind from a broken record means nothing. It
    // leaves `refusal` untouched, so a caller can tell a short record from an unknown kind.
    if (!f.Ok())
        return -1;
    // A kind the generator does not know would fill the column with NULLs.
    if (kind < kDataKindNull || kind > kDataKindTable) {
        if (refusal)
            *refusal = QStringLiteral("the data kind %1 of the column %2 (at byte %3) is none of the kinds 0 to 4")
                           .arg(QString::number(kind), r.fieldName, QString::number(kindAt));
        return -1;
    }
    r.dataKind = static_cast<qint8>(kind);
    // The class is not stored, so it is worked out again from the SQL type just read; otherwise
    // the copy would keep the class of the rule's earlier type.
    r.typeClass = GetSQLTypeClass(static_cast<qint16>(r.sqlType));
    *this = r;
    return f.Total();
}

int TDGOptions::WriteToFile(QIODevice &d) const
{
    int n = 0;
    n += WriteBoolField(d, autoCommit);
    n += WriteBoolField(d, autoRollback);
    n += WriteStringField(d, interimInterval);
    n += WriteStringField(d, interimQuery);
    n += WriteBoolField(d, runInterimQuery);
    n += WriteStringField(d, tableName);
    n += WriteStringField(d, numberOfRecords);
    n += WriteBoolField(d, useTransaction);
    return n;
}

int TDGOptions::ReadFromFile(QIODevice &d)
{
    // Same scheme as for a rule: all eight values land in a copy, and one bad value discards them
    // together.
    TDGOptions o = *this;
    FieldReader f(d);
    f.Flag(o.autoCommit);
    f.Flag(o.autoRollback);
    f.Text(o.interimInterval);
    f.Text(o.interimQuery);
    f.Flag(o.runInterimQuery);
    f.Text(o.tableName);
    f.Text(o.numberOfRecords);
    f.Flag(o.useTransaction);
    if (!f.Ok())
        return -1;
    *this = o;
    return f.Total();
}

QString GetDataKindText(const TTDFieldInfo &rule)
{
    // dataKind is a plain qint8, so it can hold a number outside the enum; the default branch
    // answers for those. For a table source, ORDERS with field ID gives "Input from ORDERS(ID)",
    // without the owner.
    switch (rule.dataKind) {
    case kDataKindNull: return QStringLiteral("Always NULL");
    case kDataKindRandom: return QStringLiteral("Random data");
    case kDataKindFormatted: return QStringLiteral("Formatted data");
    case kDataKindTextFile: return QStringLiteral("Input from a text file");
    case kDataKindTable:
        return QStringLiteral("Input from ") + rule.inputTable + QLatin1Char('(') + rule.inputField + QLatin1Char(')');
    default: return QStringLiteral("Error, invalid type");
    }
}

QString GetSourceTableName(const TTDFieldInfo &rule)
{
    // Trimming serves the test only. An owner of blanks counts as none, while any other owner is
    // joined exactly as it stands and without quotes: HR and EMP give HR.EMP.
    if (rule.inputOwner.trimmed().isEmpty())
        return rule.inputTable;
    return rule.inputOwner + QLatin1Char('.') + rule.inputTable;
}
