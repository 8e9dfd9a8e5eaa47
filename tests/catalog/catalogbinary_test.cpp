// The tagged table record of diagram files and the column record of
// DataBags: exact bytes, round trips, and damaged records refused whole.
#include "catalogfilessupport.h"
#include "catalog/fileformaterror.h"

#include <QBuffer>

namespace {
// Lets the expected bytes be grouped by field with blanks. Numbers are 32 bits wide with the
// lowest byte first, so 999 is written E7030000 and -9 is F7FFFFFF.
QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A table named T owned by O, nothing else set, lists absent.
std::unique_ptr<TDBTable> TableTO()
{
    auto table = std::make_unique<TDBTable>(nullptr);
    table->holder->Name = QStringLiteral("T");
    table->holder->Owner = QStringLiteral("O");
    table->holder->Incomplete = false;
    return table;
}

// Returns the bytes really written. The method's own count goes to `count`, so that a test can
// compare the two.
QByteArray WriteTable(const TDBTable &table, int *count = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const int written = table.writeDBTable(buffer);
    if (count)
        *count = written;
    return buffer.data();
}

// Reads `bytes` into `table`; the error text when it is refused.
QString ReadTable(TDBTable &table, const QByteArray &bytes, int *count = nullptr)
{
    // The data must be set before the buffer is opened, because QBuffer ignores setData while it
    // is open.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // A refused record arrives as an exception. It is turned into text here so that tests can
    // compare it; `count` then keeps its old value.
    try {
        const int read = table.readDBTable(buffer);
        if (count)
            *count = read;
    } catch (const TFileFormatError &error) {
        return QString::fromLatin1(error.what());
    }
    // The empty text stands for success, which is why callers compare with QString().
    return QString();
}

// The same text is expected for all kinds of damage. Details such as the tag that was found go to
// the debug log instead.
const QString kFormatError = QStringLiteral(
    "ERROR: File is not in the expected format. Read FAILED. Run Tabrix in debug mode to get further information.");

// A holder with one entry in every list, to see that a refused read keeps it.
void FillHolder(TDBTableHolder *h)
{
    // Meant for a holder whose lists are not set yet, since the pointers are simply overwritten.
    h->Name = QStringLiteral("kept");
    h->Remarks = QStringLiteral("remarks");
    h->DependentTableLines = QStringLiteral("a = c::x\r\n");
    h->TypeName = QStringLiteral("TABLE");
    h->fields = new QList<TDBFields *>{new TDBFields};
    h->fields->at(0)->Name = QStringLiteral("f1");
    h->indexes = new QList<TDBIndex *>{new TDBIndex};
    h->indexes->at(0)->Name = QStringLiteral("i1");
    h->pkFields = new QList<TPKField *>{new TPKField};
    h->pkFields->at(0)->fieldName = QStringLiteral("f1");
    // Left empty on purpose: a refused read must keep a present but empty list as it is, and not
    // turn it into an absent one.
    h->fkFields = new QList<TFKField *>;
    h->triggers = new QList<TTrigger *>{new TTrigger{QStringLiteral("t"), QStringLiteral("I"), QString()}};
}

// Counterpart of FillHolder. The null and size checks are ASSERTs because the lines after them
// dereference the lists; an ASSERT leaves just this function, so the calling test goes on with its
// next case.
void ExpectKept(const TDBTableHolder *h)
{
    EXPECT_EQ(h->Name, QStringLiteral("kept"));
    EXPECT_EQ(h->Remarks, QStringLiteral("remarks"));
    ASSERT_NE(h->fields, nullptr);
    ASSERT_EQ(h->fields->size(), 1);
    EXPECT_EQ(h->fields->at(0)->Name, QStringLiteral("f1"));
    ASSERT_NE(h->indexes, nullptr);
    EXPECT_EQ(h->indexes->size(), 1);
    ASSERT_NE(h->pkFields, nullptr);
    EXPECT_EQ(h->pkFields->size(), 1);
    ASSERT_NE(h->fkFields, nullptr);
    EXPECT_TRUE(h->fkFields->isEmpty());
    ASSERT_NE(h->triggers, nullptr);
    EXPECT_EQ(h->triggers->size(), 1);
}

// The values differ from the empty defaults, so a field lost on the way shows up. SQL type, C type
// and scale are negative to check that the sign survives, and the flags are all true.
TDBFields SampleField()
{
    TDBFields f;
    f.Name = QStringLiteral("col");
    f.TypeName = QStringLiteral("nvarchar");
    f.fSize = 40;
    f.SQLType = -9;
    f.CType = -8;
    f.cbPrecision = 40;
    f.ibScale = -3;
    f.nullable = true;
    f.isLongData = true;
    f.cbFetched = 7;
    f.defaultValue = QStringLiteral("'d'");
    f.oridinalPos = 4;
    f.autoInc = true;
    f.onlyInModel = true;
    return f;
}
} // namespace

TEST(CatalogBinary, SmallestTableRecordIsExactly90Bytes)
{
    auto table = TableTO();
    int written = 0;
    const QByteArray bytes = WriteTable(*table, &written);
    // Two one-letter texts take 4 bytes of tag, 4 of length and 1 of text, 18 together. Seven more
    // entries of tag and zero value take 56, which makes 74, and four list counts of 4 bytes bring
    // it to 90. The offsets used to damage records in a later test rest on this layout.
    EXPECT_EQ(written, 90);
    EXPECT_EQ(bytes, Hex("2C010000 01000000 54 2D010000 01000000 4F"
                         "2E010000 00000000 2F010000 00000000 30010000 00000000 31010000 00000000"
                         "32010000 00000000 33010000 00000000 34010000 00000000"
                         "00000000 00000000 00000000 00000000"));

    // Reads the same bytes into a new table. The count returned must again be 90, so nothing is
    // left over.
    TDBTable back(nullptr);
    int read = 0;
    ASSERT_EQ(ReadTable(back, bytes, &read), QString());
    EXPECT_EQ(read, 90);
    EXPECT_EQ(back.holder->Name, QStringLiteral("T"));
    EXPECT_EQ(back.holder->Owner, QStringLiteral("O"));
    EXPECT_FALSE(back.holder->Incomplete);
    // Absent lists come back present and empty; triggers stay absent.
    for (const void *list : {(const void *)back.holder->fields, (const void *)back.holder->indexes,
                             (const void *)back.holder->pkFields, (const void *)back.holder->fkFields})
        EXPECT_NE(list, nullptr);
    EXPECT_TRUE(back.holder->fields->isEmpty());
    EXPECT_EQ(back.holder->triggers, nullptr);
}

// Checks single entries byte by byte first, then a full record with something in each list. What
// comes back at its default was not stored.
TEST(CatalogBinary, EntriesKeepTheirTagsSizesAndNegativeValues)
{
    auto table = TableTO();
    TDBFields field = SampleField();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Ten values with 8 bytes each for tag and number or text length make 80; the texts "col" and
    // "nvarchar" add 3 and 8.
    EXPECT_EQ(TDBTable::writeTDBFields(buffer, field), 80 + 3 + 8);
    const QByteArray entry = buffer.data();
    // Skips tag, length and text of the name (11 bytes), the same for the type name (16), tag and
    // value of the size (8) and the tag of the SQL type (4), so the value starts at byte 39.
    EXPECT_EQ(entry.mid(4 + 4 + 3 + 4 + 4 + 8 + 4 + 4 + 4, 4), Hex("F7FFFFFF")); // SQL type -9

    TPKField pk{.fieldName = QStringLiteral("a"), .pkName = QStringLiteral("pk"), .sequence = 2, .fieldNumInTable = 5};
    QBuffer pkBuffer;
    pkBuffer.open(QIODevice::WriteOnly);
    // Four parts of 8 bytes, plus one letter for the field name and two for the key name.
    EXPECT_EQ(TDBTable::writeTPKField(pkBuffer, pk), 32 + 1 + 2);
    // The key name and the sequence carry the same tag, so they are told apart by their place in
    // the entry. Existing files depend on these exact bytes.
    EXPECT_EQ(pkBuffer.data(), Hex("EA010000 01000000 61 EB010000 02000000 706B EB010000 02000000 EC010000 05000000"));

    // Round trip of every list through the record.
    table->holder->fields = new QList<TDBFields *>{new TDBFields(field)};
    // IsPk is set to 2 so that the 0 expected after reading proves that the record does not hold
    // it.
    table->holder->indexes = new QList<TDBIndex *>{
        new TDBIndex{.Name = QStringLiteral("ix"), .ColNames = QStringLiteral("col, b"), .Unique = true,
                     .Ascending = true, .Pages = 9, .IsPk = 2}};
    table->holder->pkFields = new QList<TPKField *>{new TPKField(pk)};
    table->holder->fkFields = new QList<TFKField *>{new TFKField{QStringLiteral("o"), QStringLiteral("p"),
                                                                 QStringLiteral("a"), QStringLiteral("col"), true}};
    table->holder->triggers = new QList<TTrigger *>{new TTrigger{QStringLiteral("t"), QStringLiteral("I"), {}}};
    table->holder->Type = -1;
    int written = 0;
    const QByteArray bytes = WriteTable(*table, &written);
    EXPECT_EQ(written, bytes.size());
    TDBTable back(nullptr);
    int read = 0;
    ASSERT_EQ(ReadTable(back, bytes, &read), QString());
    // Reader and writer must agree on the length; a value skipped on one side would shift whatever
    // follows.
    EXPECT_EQ(read, written);
    const TDBTableHolder *h = back.holder;
    EXPECT_EQ(h->Type, -1);
    const TDBFields *f = h->fields->at(0);
    EXPECT_EQ(f->Name, field.Name);
    EXPECT_EQ(f->TypeName, field.TypeName);
    EXPECT_EQ(f->fSize, 40);
    EXPECT_EQ(f->SQLType, -9);
    EXPECT_EQ(f->CType, -8);
    EXPECT_EQ(f->ibScale, -3);
    EXPECT_TRUE(f->nullable);
    EXPECT_TRUE(f->isLongData);
    EXPECT_EQ(f->cbFetched, 7);
    // Not stored in this record: default value, ordinal position, flags.
    EXPECT_EQ(f->defaultValue, QString());
    EXPECT_EQ(f->oridinalPos, 0);
    EXPECT_FALSE(f->autoInc);
    const TDBIndex *ix = h->indexes->at(0);
    EXPECT_EQ(ix->ColNames, QStringLiteral("col, b"));
    EXPECT_TRUE(ix->Unique && ix->Ascending);
    EXPECT_EQ(ix->Pages, 9);
    EXPECT_EQ(ix->IsPk, 0);
    EXPECT_EQ(h->pkFields->at(0)->sequence, 2);
    EXPECT_EQ(h->pkFields->at(0)->fieldNumInTable, 5);
    EXPECT_EQ(h->fkFields->at(0)->tableOwner, QStringLiteral("o"));
    EXPECT_EQ(h->fkFields->at(0)->fkFieldName, QStringLiteral("col"));
    // Was true when written; the record has no place for it, and the trigger list is lost in the
    // same way.
    EXPECT_FALSE(h->fkFields->at(0)->onlyInModel);
    EXPECT_EQ(h->triggers, nullptr);

    // Tags after the first are not tested: zeroed ones still read.
    QByteArray zeroed = bytes;
    // The offsets count from 1, hence the "- 1" below. The name entry fills bytes 0 to 8, so the
    // owner's tag starts at byte 9 and the remarks' tag at byte 18.
    for (int offset : {9 + 1, 9 + 1 + 4 + 4 + 1}) // the owner's tag and the remarks' tag
        zeroed.replace(offset - 1, 4, QByteArray(4, '\0'));
    TDBTable again(nullptr);
    EXPECT_EQ(ReadTable(again, zeroed), QString());
    EXPECT_EQ(again.holder->Owner, QStringLiteral("O"));
}

// Each damaged record is read into a filled holder. It must give the format error and leave the
// holder as it was, so a reader may not hand over values before the whole record has proved good.
TEST(CatalogBinary, DamagedRecordIsRefusedAndTheHolderKept)
{
    auto table = TableTO();
    table->holder->fields = new QList<TDBFields *>{new TDBFields(SampleField())};
    const QByteArray withColumn = WriteTable(*table);
    const QByteArray plain = WriteTable(*TableTO());

    // An empty logText means that the debug log is not checked for that case.
    struct Case {
        QString what;
        QByteArray bytes;
        QString logText;
    };
    QList<Case> cases;
    // Tries all 90 shorter lengths, from no bytes at all to one byte missing. The full length is
    // left out because it is valid.
    for (int cut = 0; cut < plain.size(); ++cut)
        cases.append({QStringLiteral("T/O cut at %1").arg(cut), plain.left(cut), QString()});
    // 90 - 12 is 78, where the column entry begins: the three list counts after the column count
    // have moved behind it. Adding 4 makes the first cut fall right after the entry's tag, and
    // steps of 3 then go through the rest.
    for (int cut = 90 - 12 + 4; cut < withColumn.size(); cut += 3)
        cases.append({QStringLiteral("column cut at %1").arg(cut), withColumn.left(cut), QString()});
    QByteArray wrongFirst = plain;
    wrongFirst.replace(0, 4, Hex("E7030000"));
    cases.append({QStringLiteral("first tag 999"), wrongFirst,
                  QStringLiteral("ERROR: Inside TDBTable::readDBTable, expected field is table name, but found 999. "
                                 "Cannot continue")});
    QByteArray wrongField = withColumn;
    // Byte 78 holds the tag that opens the column entry. This one is checked like the first tag of
    // the record, and the log names the value found.
    wrongField.replace(78, 4, Hex("00000000"));
    cases.append({QStringLiteral("column tag 0"), wrongField,
                  QStringLiteral("ERROR: Inside TDBTable::readTDBFields, expected field is FIELD_NAME, but found 0. "
                                 "Cannot continue")});
    QByteArray huge = plain;
    // Byte 74 is the column count, right after the 74 bytes of texts and single values. A count
    // that the remaining bytes cannot fill has to end in the format error.
    huge.replace(74, 4, Hex("00943577")); // 2,000,000,000 columns
    cases.append({QStringLiteral("count 2,000,000,000"), huge, QString()});
    QByteArray negative = plain;
    // The third of the four list counts, at 74 + 2 * 4. A negative count is refused and not taken
    // for an empty list.
    negative.replace(82, 4, Hex("FFFFFFFF"));
    cases.append({QStringLiteral("count -1"), negative, QString()});
    QByteArray longText = plain;
    // Bytes 4 to 7 are the length of the table name; this is the largest positive 32-bit number.
    longText.replace(4, 4, Hex("FFFFFF7F"));
    cases.append({QStringLiteral("text length beyond the file"), longText, QString()});

    for (const Case &c : cases) {
        // Adds the name of the case to failure messages, including those raised inside ExpectKept.
        SCOPED_TRACE(c.what.toStdString());
        DebugLogCapture debug;
        TDBTable target(nullptr);
        FillHolder(target.holder);
        EXPECT_EQ(ReadTable(target, c.bytes), kFormatError);
        ExpectKept(target.holder);
        if (!c.logText.isEmpty()) {
            EXPECT_TRUE(debug.Text().contains(c.logText)) << debug.Text().toStdString();
        }
    }
}

// The column's own record has a different layout from the column entry of a table: it keeps
// default value, ordinal position and the flags, but not the C type.
TEST(CatalogBinary, ColumnRecord)
{
    TDBFields field = SampleField();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The three texts "col", "nvarchar" and "'d'" add 3, 8 and 3 bytes to a fixed part of 75.
    EXPECT_EQ(field.WriteBinary(buffer), 75 + 3 + 8 + 3);
    const QByteArray bytes = buffer.data();
    // The auto-increment flag is the first character of a text, "1" in front of "futureUse", so
    // its length is 10. The length 27 is given because the bytes contain zeros, and the literal is
    // split so that "\0" followed by "1" is not read as one octal escape.
    EXPECT_TRUE(bytes.contains(QByteArray("\x0a\0\0\0" "1futureUse" "\x09\0\0\0" "futureUse", 27)));

    TDBFields back;
    // A value different from the sample's -8, to show that reading leaves the C type alone.
    back.CType = 5;
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    EXPECT_EQ(back.ReadBinary(in), bytes.size());
    EXPECT_EQ(back.Name, field.Name);
    EXPECT_EQ(back.TypeName, field.TypeName);
    EXPECT_EQ(back.defaultValue, field.defaultValue);
    EXPECT_TRUE(back.autoInc);
    EXPECT_EQ(back.fSize, 40);
    EXPECT_EQ(back.SQLType, -9);
    EXPECT_EQ(back.cbPrecision, 40);
    EXPECT_EQ(back.ibScale, -3);
    EXPECT_EQ(back.cbFetched, 7);
    EXPECT_EQ(back.oridinalPos, 4);
    EXPECT_TRUE(back.nullable && back.isLongData && back.onlyInModel);
    EXPECT_EQ(back.CType, 5); // not stored

    // The auto-increment text: empty or beginning with "0" reads false.
    for (const QString &text : {QString(), QStringLiteral("0futureUse"), QStringLiteral("0")}) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // A column with autoInc not set writes "0futureUse"; that text is then swapped for the one
        // under test.
        TDBFields plain;
        plain.Name = QStringLiteral("x");
        plain.WriteBinary(out);
        QByteArray record = out.data();
        // Length and text together, 4 + 10 bytes, so the search cannot hit the plain "futureUse"
        // text that follows.
        const QByteArray old = QByteArray("\x0a\0\0\0" "0futureUse", 14);
        QByteArray replacement(4, '\0');
        // Setting the lowest byte is enough for these lengths: 0, 10 and 1.
        replacement[0] = char(text.size());
        replacement += text.toUtf8();
        record.replace(record.indexOf(old), old.size(), replacement);
        QBuffer in2;
        in2.setData(record);
        in2.open(QIODevice::ReadOnly);
        TDBFields read;
        // Starts as true, so that the false expected below must come from reading.
        read.autoInc = true;
        // Reading to the exact end shows that the values after the changed text are still found,
        // whatever its length.
        EXPECT_EQ(read.ReadBinary(in2), record.size()) << text.toStdString();
        EXPECT_FALSE(read.autoInc) << text.toStdString();
    }

    // Cut anywhere or with a refused length: -1, the column unchanged.
    QByteArray refused = bytes;
    // Overwrites the length of the first text with -1.
    refused.replace(0, 4, Hex("FFFFFFFF"));
    QList<QByteArray> damaged{refused};
    // Cuts at 0, 5, 10 and so on up to 85 of 89 bytes, so an empty record is among them.
    for (int cut = 0; cut < bytes.size(); cut += 5)
        damaged.append(bytes.left(cut));
    for (const QByteArray &record : damaged) {
        QBuffer in3;
        in3.setData(record);
        in3.open(QIODevice::ReadOnly);
        TDBFields kept;
        kept.Name = QStringLiteral("kept");
        // Unlike the table record, a bad column record is reported by the return value and not by
        // an exception.
        EXPECT_EQ(kept.ReadBinary(in3), -1) << record.size();
        EXPECT_EQ(kept.Name, QStringLiteral("kept"));
        // In the longer cuts the type name is complete, yet it must not appear in the column:
        // values are taken over together or not at all.
        EXPECT_EQ(kept.TypeName, QString());
    }
}

// The same round trip with a table loaded from PostgreSQL, followed by the type texts that are
// built with the help of the driver.
TEST_F(PostgresCatalogFiles, ChildRoundTripsAndTypeTexts)
{
    TDBTable *child = Table("alpha.child");
    ASSERT_NE(child, nullptr);
    // Details have to be loaded before writing, since the comparisons below go through the
    // columns, indexes and keys.
    ASSERT_TRUE(child->LoadDetails(nullptr, false));
    const TDBTableHolder *h = child->holder;
    int written = 0;
    const QByteArray bytes = WriteTable(*child, &written);
    TDBTable back(nullptr);
    int read = 0;
    ASSERT_EQ(ReadTable(back, bytes, &read), QString());
    EXPECT_EQ(read, written);
    const TDBTableHolder *b = back.holder;
    EXPECT_EQ(b->Name, h->Name);
    EXPECT_EQ(b->Owner, h->Owner);
    EXPECT_EQ(b->Remarks, h->Remarks);
    EXPECT_EQ(b->PrimaryKeys, h->PrimaryKeys);
    EXPECT_EQ(b->ForeignKeys, h->ForeignKeys);
    EXPECT_EQ(b->DependentTables, h->DependentTables);
    EXPECT_EQ(b->Incomplete, h->Incomplete);
    EXPECT_EQ(b->PrintIt, h->PrintIt);
    EXPECT_EQ(b->Type, h->Type);
    // Sizes are asserted first because the loop runs over the original list and uses the same
    // index in the one read back.
    ASSERT_EQ(b->fields->size(), h->fields->size());
    for (qsizetype i = 0; i < h->fields->size(); ++i) {
        const TDBFields *x = h->fields->at(i), *y = b->fields->at(i);
        // Compares the ten values that a column entry stores. Default value, ordinal position and
        // auto-increment are not in it and would differ.
        EXPECT_EQ(std::tie(x->Name, x->TypeName, x->fSize, x->SQLType, x->CType, x->cbPrecision, x->ibScale,
                           x->nullable, x->isLongData, x->cbFetched),
                  std::tie(y->Name, y->TypeName, y->fSize, y->SQLType, y->CType, y->cbPrecision, y->ibScale,
                           y->nullable, y->isLongData, y->cbFetched));
    }
    ASSERT_EQ(b->indexes->size(), h->indexes->size());
    for (qsizetype i = 0; i < h->indexes->size(); ++i) {
        const TDBIndex *x = h->indexes->at(i), *y = b->indexes->at(i);
        // IsPk is left out because the record does not keep it.
        EXPECT_EQ(std::tie(x->Name, x->ColNames, x->Unique, x->Ascending, x->Pages),
                  std::tie(y->Name, y->ColNames, y->Unique, y->Ascending, y->Pages));
    }
    ASSERT_EQ(b->pkFields->size(), h->pkFields->size());
    for (qsizetype i = 0; i < h->pkFields->size(); ++i) {
        const TPKField *x = h->pkFields->at(i), *y = b->pkFields->at(i);
        EXPECT_EQ(std::tie(x->fieldName, x->pkName, x->sequence, x->fieldNumInTable),
                  std::tie(y->fieldName, y->pkName, y->sequence, y->fieldNumInTable));
    }
    ASSERT_EQ(b->fkFields->size(), 2);
    for (qsizetype i = 0; i < h->fkFields->size(); ++i) {
        const TFKField *x = h->fkFields->at(i), *y = b->fkFields->at(i);
        EXPECT_EQ(std::tie(x->tableOwner, x->tableName, x->fieldName, x->fkFieldName),
                  std::tie(y->tableOwner, y->tableName, y->fieldName, y->fkFieldName));
    }

    // Type texts from the driver's create parameters.
    const TDBFields *amount = FieldNamed(h, QStringLiteral("amount"));
    ASSERT_NE(amount, nullptr);
    // Two create parameters are joined with a comma and a blank: precision 10 and scale 2 give
    // "(10, 2)".
    EXPECT_EQ(amount->GetTypeText(m_db.get()), QStringLiteral("numeric(10, 2)"));
    // Works on a copy, so setting the size to 50 does not change the loaded table.
    TDBFields name = *FieldNamed(h, QStringLiteral("pb"));
    name.fSize = 50;
    EXPECT_EQ(name.GetTypeText(m_db.get()), QStringLiteral("varchar(50)"));
    // A type without create parameters is written without parentheses.
    EXPECT_EQ(FieldNamed(h, QStringLiteral("pa"))->GetTypeText(m_db.get()), QStringLiteral("int4"));
    DebugLogCapture debug;
    // A type name that the driver does not list gives the text "ERROR" and a log message naming
    // the field, so callers have to look at the returned text to notice it.
    TDBFields odd;
    odd.Name = QStringLiteral("odd");
    odd.TypeName = QStringLiteral("nosuchtype");
    odd.SQLType = 1234;
    EXPECT_EQ(odd.GetTypeText(m_db.get()), QStringLiteral("ERROR"));
    EXPECT_TRUE(debug.Text().contains(QStringLiteral(
        "The datatype specified by field: 'odd' should be nosuchtype, however this type is not returned by "
        "SQLTypeInfo function. This could be a bug in the ODBC driver.")));
}
