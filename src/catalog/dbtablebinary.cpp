// The tagged table record of diagram files: every value behind a 32-bit tag,
// the four lists as a count and their entries.
#include "catalog/dbtable.h"
#include "catalog/fileformaterror.h"
#include "app/debuglog.h"
#include "app/typedfile.h"

#include <QIODevice>

#include <memory>

namespace {
// The tags are the stored format: a changed number makes files already written unreadable where
// the tag is tested, which is the first tag of a record or entry. The later tags are skipped by
// position, so there the order of the values matters more than the number.
enum : qint32 {
    kTagTableName = 300,
    kTagOwner = 301,
    kTagRemarks = 302,
    kTagPrimaryKeys = 303,
    kTagForeignKeys = 304,
    kTagDependentTables = 305,
    kTagIncomplete = 306,
    kTagPrintIt = 307,
    kTagType = 308,
    kTagFieldName = 401,
    kTagIndexName = 450,
    kTagPkFieldName = 490,
    kTagPkName = 491,
    kTagPkSequence = 491, // stored files carry 491 twice
    kTagPkFieldNum = 492,
    kTagFkOwner = 475,
};

// The fewest bytes an entry of each list takes (tags, lengths and numbers),
// to refuse a count that the rest of the file cannot hold.
constexpr qint64 kMinFieldEntry = 80;
// Five tags and five values at no less than 4 bytes each: 10 * 4 = 40. The columns above have ten
// pairs (80), the two key lists below four pairs (32). A new value in an entry raises its minimum
// by 8.
constexpr qint64 kMinIndexEntry = 40;
constexpr qint64 kMinPkEntry = 32;
constexpr qint64 kMinFkEntry = 32;

// Logs before throwing, as the exception itself carries no detail. It never returns, so callers
// need no path for a bad value after it.
[[noreturn]] void Fail(const QString &logLine)
{
    DebugLog(logLine);
    throw TFileFormatError();
}

// Reads values and adds up their bytes; anything but a whole value fails.
class TRecordReader
{
public:
    // Holds the device by reference and starts its own count at zero. The entry readers make a
    // reader of their own on the same device, so their bytes reach the record's total only through
    // Add().
    explicit TRecordReader(QIODevice &device) : m_device(device) {}

    qint32 Int()
    {
        qint32 value = 0;
        Check(ReadInt32FromFile(m_device, value), true);
        return value;
    }
    bool Flag()
    {
        bool value = false;
        Check(ReadBoolFromFile(m_device, value), true);
        return value;
    }
    QString Text()
    {
        QString value;
        Check(ReadStringFromFile(m_device, value), false);
        return value;
    }
    // A tag or value whose content is not tested.
    void Skip() { Int(); }
    // The first tag of a record or entry.
    void Expect(qint32 tag, const char *logText)
    {
        // Only this tag is compared. It shows that the read position is at the start of a record
        // or entry; when a wrong length earlier has shifted it, the number found goes to the log.
        const qint32 found = Int();
        if (found != tag)
            Fail(QString::fromLatin1(logText) + QString::number(found) + QStringLiteral(". Cannot continue"));
    }
    qint32 Count(qint64 minEntry)
    {
        // The product is computed in 64 bits because minEntry is qint64, so a huge count cannot
        // wrap round. With minEntry 80, a count of 3 needs at least 240 bytes left, and 200 would
        // fail. Zero passes and gives an empty list.
        const qint32 count = Int();
        if (count < 0 || count * minEntry > m_device.bytesAvailable())
            Fail(QStringLiteral("ERROR: Inside TDBTable::readDBTable, a list count of ") + QString::number(count)
                 + QStringLiteral(" does not fit in the rest of the file. Cannot continue"));
        return count;
    }
    void Add(int bytes) { m_total += bytes; }
    int Total() const { return m_total; }

private:
    void Check(int got, bool fixed)
    {
        // A number or flag must take exactly 4 bytes. A text takes 4 for its length and then its
        // content, so 4 alone is an empty text and anything less means that even the length was
        // missing.
        if (got < 4 || (fixed && got != 4))
            Fail(QStringLiteral("ERROR: Inside TDBTable::readDBTable, the record is cut short or holds a text length "
                                "that cannot be read. Cannot continue"));
        m_total += got;
    }

    QIODevice &m_device;
    int m_total = 0;
};

// Frees the lists of a holder that was being read when a read fails.
struct TListGuard {
    TDBTableHolder &holder;
    bool armed = true;
    // Runs while the exception from Fail() unwinds, so a half-read record leaves no lists behind.
    // After a full read it must be disarmed, since by then the table's holder points to the same
    // lists.
    ~TListGuard()
    {
        if (armed)
            DeleteHolderLists(holder);
    }
};

// Reads the count and then that many entries in stored order. Reserving by the count is acceptable
// because Count() has already held it against the bytes left.
template <typename T, typename ReadEntry>
void ReadList(QIODevice &device, TRecordReader &reader, QList<T *> *list, qint64 minEntry, ReadEntry readEntry)
{
    const qint32 count = reader.Count(minEntry);
    list->reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        // The entry belongs to the unique_ptr until it is in the list. If readEntry throws, the
        // unfinished entry is freed here and the finished ones by the caller's TListGuard.
        auto entry = std::make_unique<T>();
        reader.Add(readEntry(device, entry.get()));
        list->append(entry.release());
    }
}

// An absent list is written as a count of 0, the same as an empty one. The difference is lost in
// the file: readDBTable gives back an empty list for both.
template <typename T, typename WriteEntry>
int WriteList(QIODevice &device, const QList<T *> *list, WriteEntry writeEntry)
{
    int total = WriteInt32ToFile(device, list ? qint32(list->size()) : 0);
    if (list) {
        for (const T *entry : *list)
            total += writeEntry(device, *entry);
    }
    return total;
}
} // namespace

// The order here is the format, and readDBTable must take the values in the same order. The lists
// follow the last tagged value without a tag of their own, just a count each. With empty texts and
// no entries the record takes 88 bytes: nine tag and value pairs of 8, then four counts of 4.
int TDBTable::writeDBTable(QIODevice &device) const
{
    int total = 0;
    const auto text = [&](qint32 tag, const QString &value) {
        total += WriteInt32ToFile(device, tag);
        total += WriteStringToFile(device, value);
    };
    text(kTagTableName, holder->Name);
    text(kTagOwner, holder->Owner);
    text(kTagRemarks, holder->Remarks);
    text(kTagPrimaryKeys, holder->PrimaryKeys);
    text(kTagForeignKeys, holder->ForeignKeys);
    text(kTagDependentTables, holder->DependentTables);
    total += WriteInt32ToFile(device, kTagIncomplete);
    total += WriteBoolToFile(device, holder->Incomplete);
    total += WriteInt32ToFile(device, kTagPrintIt);
    total += WriteBoolToFile(device, holder->PrintIt);
    total += WriteInt32ToFile(device, kTagType);
    total += WriteInt32ToFile(device, holder->Type);
    total += WriteList(device, holder->fields, &TDBTable::writeTDBFields);
    total += WriteList(device, holder->indexes, &TDBTable::writeTDBIndex);
    total += WriteList(device, holder->pkFields, &TDBTable::writeTPKField);
    total += WriteList(device, holder->fkFields, &TDBTable::writeTFKField);
    return total;
}

// Reads into a local holder and touches the table's own one only after the last list. A throw
// anywhere before that leaves the table as it was, though the device has moved on.
int TDBTable::readDBTable(QIODevice &device)
{
    TRecordReader reader(device);
    reader.Expect(kTagTableName, "ERROR: Inside TDBTable::readDBTable, expected field is table name, but found ");

    TDBTableHolder read;
    TListGuard guard{read};
    // Expect() has already consumed the tag of the name, so the text comes next. From here each
    // Skip() steps over one tag and the call after it takes that tag's value.
    read.Name = reader.Text();
    reader.Skip();
    read.Owner = reader.Text();
    reader.Skip();
    read.Remarks = reader.Text();
    reader.Skip();
    read.PrimaryKeys = reader.Text();
    reader.Skip();
    read.ForeignKeys = reader.Text();
    reader.Skip();
    read.DependentTables = reader.Text();
    reader.Skip();
    read.Incomplete = reader.Flag();
    reader.Skip();
    read.PrintIt = reader.Flag();
    reader.Skip();
    // Stored as 32 bits and narrowed back to the holder's 8-bit type.
    read.Type = qint8(reader.Int());

    // All four lists exist before the first is filled, so an empty one reads as present rather
    // than absent, and the guard can reach whatever was filled when a read fails.
    read.fields = new QList<TDBFields *>;
    read.indexes = new QList<TDBIndex *>;
    read.pkFields = new QList<TPKField *>;
    read.fkFields = new QList<TFKField *>;
    ReadList(device, reader, read.fields, kMinFieldEntry, &TDBTable::readTDBFields);
    ReadList(device, reader, read.indexes, kMinIndexEntry, &TDBTable::readTDBIndex);
    ReadList(device, reader, read.pkFields, kMinPkEntry, &TDBTable::readTPKField);
    ReadList(device, reader, read.fkFields, kMinFkEntry, &TDBTable::readTFKField);

    // The whole record is there: it replaces the holder's content.
    ClearHolderLists();
    // These two have no place in the record. They are carried over from the old holder, as the
    // assignment below would otherwise replace them with those of the new one.
    read.DependentTableLines = holder->DependentTableLines;
    read.TypeName = holder->TypeName;
    *holder = read;
    // The table's holder now has the list pointers. Left armed, the guard would free them at the
    // closing brace and the table would keep dangling lists.
    guard.armed = false;
    return reader.Total();
}

// Ten tag and value pairs; readTDBFields takes them in this order. A pair added or moved here must
// be added or moved there too, and kMinFieldEntry follows the number of pairs.
int TDBTable::writeTDBFields(QIODevice &device, const TDBFields &field)
{
    int total = 0;
    total += WriteInt32ToFile(device, kTagFieldName);
    total += WriteStringToFile(device, field.Name);
    total += WriteInt32ToFile(device, 402);
    total += WriteStringToFile(device, field.TypeName);
    total += WriteInt32ToFile(device, 403);
    total += WriteInt32ToFile(device, field.fSize);
    total += WriteInt32ToFile(device, 404);
    total += WriteInt32ToFile(device, field.SQLType);
    total += WriteInt32ToFile(device, 405);
    total += WriteInt32ToFile(device, field.CType);
    total += WriteInt32ToFile(device, 406);
    total += WriteInt32ToFile(device, field.cbPrecision);
    total += WriteInt32ToFile(device, 407);
    total += WriteInt32ToFile(device, field.ibScale);
    // The tags go from 407 to 409. The reader goes by position and not by number, so a pair put in
    // between would shift all values after it in existing files.
    total += WriteInt32ToFile(device, 409);
    total += WriteBoolToFile(device, field.nullable);
    total += WriteInt32ToFile(device, 410);
    total += WriteBoolToFile(device, field.isLongData);
    total += WriteInt32ToFile(device, 411);
    total += WriteInt32ToFile(device, field.cbFetched);
    return total;
}

int TDBTable::readTDBFields(QIODevice &device, TDBFields *field)
{
    TRecordReader reader(device);
    reader.Expect(kTagFieldName, "ERROR: Inside TDBTable::readTDBFields, expected field is FIELD_NAME, but found ");
    // Starting from a copy keeps the members that the record does not store, and assigning it back
    // only at the end leaves *field unchanged when a value is cut short.
    TDBFields read = *field;
    read.Name = reader.Text();
    reader.Skip();
    read.TypeName = reader.Text();
    reader.Skip();
    read.fSize = reader.Int();
    reader.Skip();
    // The types and the scale are written as 32 bits, so a whole value is read first and then
    // narrowed to the 16 bits of the member.
    read.SQLType = qint16(reader.Int());
    reader.Skip();
    read.CType = qint16(reader.Int());
    reader.Skip();
    read.cbPrecision = reader.Int();
    reader.Skip();
    read.ibScale = qint16(reader.Int());
    reader.Skip();
    read.nullable = reader.Flag();
    reader.Skip();
    read.isLongData = reader.Flag();
    reader.Skip();
    read.cbFetched = reader.Int();
    *field = read;
    return reader.Total();
}

// Five pairs, matched by position in readTDBIndex. ColNames is one text and not a list, so the
// number of columns does not change the layout.
int TDBTable::writeTDBIndex(QIODevice &device, const TDBIndex &index)
{
    int total = 0;
    total += WriteInt32ToFile(device, kTagIndexName);
    total += WriteStringToFile(device, index.Name);
    total += WriteInt32ToFile(device, 451);
    total += WriteStringToFile(device, index.ColNames);
    total += WriteInt32ToFile(device, 452);
    total += WriteBoolToFile(device, index.Unique);
    total += WriteInt32ToFile(device, 453);
    total += WriteBoolToFile(device, index.Ascending);
    total += WriteInt32ToFile(device, 454);
    total += WriteInt32ToFile(device, index.Pages);
    return total;
}

int TDBTable::readTDBIndex(QIODevice &device, TDBIndex *index)
{
    TRecordReader reader(device);
    reader.Expect(kTagIndexName, "ERROR: Inside TDBTable::readTDBIndex, expected field is index name, but found ");
    TDBIndex read = *index;
    read.Name = reader.Text();
    reader.Skip();
    read.ColNames = reader.Text();
    reader.Skip();
    read.Unique = reader.Flag();
    reader.Skip();
    read.Ascending = reader.Flag();
    reader.Skip();
    read.Pages = reader.Int();
    *index = read;
    return reader.Total();
}

int TDBTable::writeTPKField(QIODevice &device, const TPKField &field)
{
    int total = 0;
    total += WriteInt32ToFile(device, kTagPkFieldName);
    total += WriteStringToFile(device, field.fieldName);
    total += WriteInt32ToFile(device, kTagPkName);
    total += WriteStringToFile(device, field.pkName);
    // The second pair tagged 491. Giving it a number of its own would gain nothing on reading,
    // where both are skipped, and would make new files differ from stored ones.
    total += WriteInt32ToFile(device, kTagPkSequence);
    total += WriteInt32ToFile(device, field.sequence);
    total += WriteInt32ToFile(device, kTagPkFieldNum);
    total += WriteInt32ToFile(device, field.fieldNumInTable);
    return total;
}

int TDBTable::readTPKField(QIODevice &device, TPKField *field)
{
    TRecordReader reader(device);
    reader.Expect(kTagPkFieldName, "ERROR: Inside TDBTable::readTPKField, expected field is PKFieldName, but found ");
    TPKField read = *field;
    read.fieldName = reader.Text();
    reader.Skip();
    read.pkName = reader.Text();
    reader.Skip();
    read.sequence = reader.Int();
    reader.Skip();
    read.fieldNumInTable = reader.Int();
    *field = read;
    return reader.Total();
}

// The owner, table and fieldName are the parent's side, fkFieldName is the column in the table
// being written. The onlyInModel mark is not stored.
int TDBTable::writeTFKField(QIODevice &device, const TFKField &field)
{
    int total = 0;
    total += WriteInt32ToFile(device, kTagFkOwner);
    total += WriteStringToFile(device, field.tableOwner);
    total += WriteInt32ToFile(device, 476);
    total += WriteStringToFile(device, field.tableName);
    total += WriteInt32ToFile(device, 477);
    total += WriteStringToFile(device, field.fieldName);
    total += WriteInt32ToFile(device, 478);
    total += WriteStringToFile(device, field.fkFieldName);
    return total;
}

int TDBTable::readTFKField(QIODevice &device, TFKField *field)
{
    TRecordReader reader(device);
    reader.Expect(kTagFkOwner,
                  "ERROR: Inside TDBTable::readTFKField, expected field is table owner name, but found ");
    // As with the other entries, onlyInModel is not in the record and so keeps the value that the
    // new entry was created with.
    TFKField read = *field;
    read.tableOwner = reader.Text();
    reader.Skip();
    read.tableName = reader.Text();
    reader.Skip();
    read.fieldName = reader.Text();
    reader.Skip();
    read.fkFieldName = reader.Text();
    *field = read;
    return reader.Total();
}
