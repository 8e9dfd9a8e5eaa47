/*
 * Reads export templates from XML or from fixed-size binary records and writes them back as XML.
 * ReadFromFile tries ReadXml first and turns to ReadBinary only when the file does not start like
 * XML; a binary read that succeeds is followed by Save, so the file on disk changes form. Both
 * readers fill the same members: exportType decides whether textInfo or expParam holds the
 * connection and options, while sourceSQL serves both kinds. The database kind also needs
 * targetFields to be set, by a read or by SetTargetFields, before WriteToFile will write it.
 * ReadFromFile and ReadFromFile3x leave the reason for a failure in readError.
 */
#include "transfer/expfmt.h"

#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/scramble.h"
#include "app/xmladapter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

namespace {

const QString kRoot = QStringLiteral("TabrixExportTemplate");
// Serves as the fallback value for exportType in ReadXml, so that a document without that element
// can be told from one that holds some other type.
const QString kInvalidEntry = QStringLiteral("___InvalidEntry___");
const QString kShortRead = QStringLiteral("Unexpected number of bytes read from the file. Inside TExpFmt::ReadFromFile");
// ReadPassword and WriteToFile hand the same length to the scrambling functions. The two sides
// have to agree, or passwords in saved templates would not read back.
constexpr int kPadLength = 8;
// Values are elements of the root or of its children.
constexpr int kValueDepth = 2;

// Sizes of the binary records (after the type byte).
constexpr qint64 kTextRecordNew = 1480;
// The three flag bytes start at 516 in this layout and at 1476 in the longer one, so each record
// size leaves one byte after them that is not read.
constexpr qint64 kTextRecordOld = 520;
constexpr qint64 kOdbcRecordNew = 2572;
// The size is the end of the last field: oOwner starts at 524 and is 128 wide, which gives 652. In
// the longer layout it starts at 2444, which gives 2572.
constexpr qint64 kOdbcRecordOld = 652;
// A field name of 128 bytes followed by a 16-bit transfer flag.
constexpr qint64 kFieldRecord = 130;
constexpr int kFieldNameWidth = 128;

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The binary form stores its numbers in little-endian order, so the conversion gives the same
// result on any host. There is no range check here: the caller must already hold at least offset +
// 4 bytes.
qint32 Int32At(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// A fixed-width text field: the characters up to the first zero byte or the
// end of the field. UTF-8 when the bytes are valid UTF-8, else the 8-bit
// characters one for one, so no byte of an older file is lost.
QString TextAt(const QByteArray &bytes, qsizetype offset, qsizetype width)
{
    QByteArray field = bytes.mid(offset, width);
    // Whatever follows the first zero byte is leftover buffer content. It has to go before
    // decoding, since stray bytes there could make a valid name fail the UTF-8 test.
    const qsizetype zero = field.indexOf('\0');
    if (zero >= 0)
        field.truncate(zero);
    // Stateless decoding reports a sequence cut off at the end of the field as an error instead of
    // waiting for more input. The bytes C3 A9 decode as one accented letter; a lone E9 is an error
    // and is taken as the same letter through Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(field);
    return utf8.hasError() ? QString::fromLatin1(field) : text;
}

// Decodes like TextAt but keeps the whole array, zero bytes included, because the length of a
// statement is stated in the record and not marked by a terminator.
QString BytesToText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Expects a buffer of the full record size for the chosen layout, which ReadBinary ensures through
// ReadExactly; the fixed offsets are not checked again. The fields read here have the same offsets
// in both layouts, and only the flags move.
TBinaryTextRecord ParseTextRecord(const QByteArray &bytes, bool newer)
{
    TBinaryTextRecord r;
    r.sourceSQLLength = Int32At(bytes, 0);
    r.fileName = TextAt(bytes, 4, 256);
    r.separator = TextAt(bytes, 260, 64);
    r.suid = TextAt(bytes, 324, 64);
    r.spwd = TextAt(bytes, 388, 64);
    r.sdsn = TextAt(bytes, 452, 64);
    const qsizetype flags = newer ? 1476 : 516;
    // Flags are stored as characters, so the digit '1' means true, and a zero byte or any other
    // character means false.
    r.fixedLen = bytes.at(flags) == '1';
    r.incTitle = bytes.at(flags + 1) == '1';
    r.writeNULLs = bytes.at(flags + 2) == '1';
    return r;
}

// The three counts and the source login sit at the same offsets in both layouts. From sdsn on the
// offsets differ, because the two data source names are 1024 bytes wide in the longer layout and
// 64 in the shorter one: tuid follows at 140 + 1024 = 1164 or at 140 + 64 = 204.
TBinaryOdbcRecord ParseOdbcRecord(const QByteArray &bytes, bool newer)
{
    TBinaryOdbcRecord r;
    r.sourceSQLLength = Int32At(bytes, 0);
    r.targetSQLLength = Int32At(bytes, 4);
    r.numTargetFields = Int32At(bytes, 8);
    r.suid = TextAt(bytes, 12, 64);
    r.spwd = TextAt(bytes, 76, 64);
    if (newer) {
        r.sdsn = TextAt(bytes, 140, 1024);
        r.tuid = TextAt(bytes, 1164, 64);
        r.tpwd = TextAt(bytes, 1228, 64);
        r.tdsn = TextAt(bytes, 1292, 1024);
        r.oTable = TextAt(bytes, 2316, 128);
        r.oOwner = TextAt(bytes, 2444, 128);
    } else {
        r.sdsn = TextAt(bytes, 140, 64);
        r.tuid = TextAt(bytes, 204, 64);
        r.tpwd = TextAt(bytes, 268, 64);
        r.tdsn = TextAt(bytes, 332, 64);
        r.oTable = TextAt(bytes, 396, 128);
        r.oOwner = TextAt(bytes, 524, 128);
    }
    return r;
}

// Reads exactly `count` bytes, refusing a count that is negative or larger
// than what is left of the file before anything is allocated.
bool ReadExactly(QFile &file, qint64 count, QByteArray &out)
{
    // The counts come from the file itself, so they may be any 32-bit number. With 50 bytes left,
    // a count of 51 or of -1 is refused, while 0 succeeds and gives an empty array.
    if (count < 0 || count > file.size() - file.pos())
        return false;
    out = file.read(count);
    return out.size() == count;
}

// The text of a password element: unscrambled when it says encrypted="true";
// older templates hold the password plain.
QString ReadPassword(const TXMLAdapter &xml, const QString &name)
{
    const QString value = xml.GetElementText(name, kValueDepth);
    // The comparison is exact: an absent attribute, or any text other than lowercase "true", makes
    // the value count as plain.
    if (xml.GetElementAttribute(name, kValueDepth, QStringLiteral("encrypted")) == QLatin1String("true"))
        return UnscrambleText(value, kPadLength);
    return value;
}

// Recognises the line breaks and indents that WriteToFile puts between elements, so that ReadXml
// does not count them as children of the field list.
bool IsBlankText(const QDomNode &node)
{
    return node.isText() && node.nodeValue().trimmed().isEmpty();
}

} // namespace

// Sets every option of a text export, so nothing from an earlier template remains. The separator
// tokens make a tab, a blank or an absent separator visible in the XML, where bare whitespace
// would be easy to lose.
void TXMLTextInfo::SetFromRecord(const TBinaryTextRecord &record)
{
    fileName = record.fileName;
    if (record.separator == QLatin1String("\t"))
        separator = QStringLiteral("{TAB}");
    else if (record.separator == QLatin1String(" "))
        separator = QStringLiteral("{SPACE}");
    else if (record.separator.isEmpty())
        separator = QStringLiteral("{NONE}");
    else
        separator = record.separator;
    suid = record.suid;
    spwd = record.spwd;
    sdsn = record.sdsn;
    encloseByString.clear();
    fixedLen = record.fixedLen;
    incTitle = record.incTitle;
    writeNULLs = record.writeNULLs;
}

// The two statement lengths are not copied: they only guide ReadBinary through the file, and the
// statements themselves are kept in TExpFmt.
void TXMLExpParam::SetFromRecord(const TBinaryOdbcRecord &record)
{
    numTargetFields = record.numTargetFields;
    suid = record.suid;
    spwd = record.spwd;
    sdsn = record.sdsn;
    tuid = record.tuid;
    tpwd = record.tpwd;
    tdsn = record.tdsn;
    oTable = record.oTable;
    oOwner = record.oOwner;
}

TExpFmt::TExpFmt(const QString &fileName, char type) : exportType(type), templateFileName(fileName) {}

// A name made only of blanks counts as no name. The trimming is for this test alone; the file is
// opened under the name as given.
bool TExpFmt::FileNamed() const { return !templateFileName.trimmed().isEmpty(); }

// Clears the error of an earlier read first, then stops at the first check that fails. The file
// opened in the third condition stays in scope for the size test after it and closes when the
// chain ends. Since the result is taken from readError, every new check must set a text that is
// not empty.
bool TExpFmt::FileReadable()
{
    readError.clear();
    if (!FileNamed())
        readError = QStringLiteral("no template file was named");
    else if (!QFileInfo(templateFileName).isFile())
        readError = QStringLiteral("the file does not exist");
    else if (QFile file(templateFileName); !file.open(QIODevice::ReadOnly))
        readError = file.errorString();
    else if (file.size() == 0)
        readError = QStringLiteral("the file is empty");
    return readError.isEmpty();
}

// Returns true once the template is in memory, whatever becomes of the rewrite as XML. After a
// failed XML attempt the first bytes decide whether a binary read makes sense at all; without that
// test a damaged XML file would have its first character taken as an export type.
bool TExpFmt::ReadFromFile()
{
    if (!FileReadable())
        return false;
    if (ReadXml())
        return true;
    // A file that starts as XML is an XML template, however it ends: the
    // binary layouts start with the export type.
    QFile file(templateFileName);
    // Only the first 64 bytes are looked at, and leading whitespace is skipped before the test for
    // "<".
    const bool xml = file.open(QIODevice::ReadOnly) && file.read(64).trimmed().startsWith('<');
    if (xml) {
        // ReadXml reports only success or failure, so the document is parsed again here to tell a
        // syntax error from well-formed XML that is no template.
        TXMLAdapter parsed(nullptr, templateFileName);
        readError = parsed.IsActive() ? QStringLiteral("the XML file holds no export template (no exportType)")
                                      : QStringLiteral("it is not complete, well-formed XML (")
                                            + parsed.GetErrorText() + QLatin1Char(')');
        return false;
    }
    DebugLog(QStringLiteral("Template does not seem to be in XML format. Will try to read it in binary mode"));
    if (!ReadBinary(false))
        return false;
    // Every template read here ends up in the XML form; the read stands even
    // when the rewrite fails (the old file is then kept as it was).
    Save();
    return true;
}

// Forces the shorter record sizes whatever the length of the file. The file keeps its binary form
// until a caller saves it.
bool TExpFmt::ReadFromFile3x()
{
    if (!FileReadable())
        return false;
    return ReadBinary(true);
}

// Reads in file order: the type byte, one fixed record, the source SQL and, for a database
// transfer, the target SQL and the field records. The lengths of the variable parts come from the
// fixed record, so it must be parsed before they are read. A failure may leave exportType or a
// statement already replaced, so the object should not be used as a template after false.
bool TExpFmt::ReadBinary(bool olderLayoutsOnly)
{
    QFile file(templateFileName);
    auto shortRead = [&] {
        DebugLog(kShortRead);
        readError = QStringLiteral("the file ends before the template does (it is cut short or no template)");
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return shortRead();
    QByteArray bytes;
    if (!ReadExactly(file, 1, bytes))
        return shortRead();
    exportType = bytes.at(0);
    const qint64 afterType = file.size() - 1;

    if (exportType == '1') {
        // The layout is chosen by size alone. With 1000 bytes after the type byte the 1480-byte
        // record cannot fit, so the 520-byte one is read.
        const bool newer = !olderLayoutsOnly && afterType >= kTextRecordNew;
        if (!ReadExactly(file, newer ? kTextRecordNew : kTextRecordOld, bytes))
            return shortRead();
        const TBinaryTextRecord record = ParseTextRecord(bytes, newer);
        if (!ReadExactly(file, record.sourceSQLLength, bytes))
            return shortRead();
        sourceSQL = BytesToText(bytes);
        textInfo.SetFromRecord(record);
        return true;
    }

    const bool newer = !olderLayoutsOnly && afterType >= kOdbcRecordNew;
    if (!ReadExactly(file, newer ? kOdbcRecordNew : kOdbcRecordOld, bytes))
        return shortRead();
    const TBinaryOdbcRecord record = ParseOdbcRecord(bytes, newer);
    if (!ReadExactly(file, record.sourceSQLLength, bytes))
        return shortRead();
    sourceSQL = BytesToText(bytes);
    if (!ReadExactly(file, record.targetSQLLength, bytes))
        return shortRead();
    // The buffer is reused for each part, so every statement has to be decoded before the next
    // ReadExactly overwrites it.
    targetSQL = BytesToText(bytes);
    // The records must all be there: a count past the end of the file is
    // refused before any list is built.
    if (record.numTargetFields < 0 || qint64(record.numTargetFields) * kFieldRecord > file.size() - file.pos())
        return shortRead();
    // Collected in a local list and moved into targetFields only after the last record has been
    // read, so a failure on the way leaves the previous list in place.
    QList<TTargetField> fields;
    fields.reserve(record.numTargetFields);
    for (qint32 i = 0; i < record.numTargetFields; ++i) {
        if (!ReadExactly(file, kFieldRecord, bytes))
            return shortRead();
        TTargetField field;
        field.fieldName = TextAt(bytes, 0, kFieldNameWidth);
        field.transfer = qFromLittleEndian<qint16>(bytes.constData() + kFieldNameWidth);
        fields.append(field);
    }
    targetFields = std::move(fields);
    expParam.SetFromRecord(record);
    return true;
}

// Returns false before any member is changed when the document does not parse or has no
// exportType. Past that point it always succeeds, and readError is not touched here.
bool TExpFmt::ReadXml()
{
    TXMLAdapter xml(nullptr, templateFileName);
    if (!xml.IsActive())
        return false;
    const QString type = xml.GetValueOr(QStringLiteral("exportType"), kValueDepth, kInvalidEntry);
    if (type == kInvalidEntry)
        return false;
    auto value = [&](const char *name) { return xml.GetElementText(QString::fromLatin1(name), kValueDepth); };
    auto flag = [&](const char *name) { return value(name) == QLatin1String("true"); };

    // Only "text" selects the text form; any other type is read as a database transfer.
    if (type == QLatin1String("text")) {
        textInfo.fileName = value("fileName");
        textInfo.separator = value("separator");
        textInfo.suid = value("suid");
        textInfo.spwd = ReadPassword(xml, QStringLiteral("spwd"));
        textInfo.sdsn = value("sdsn");
        textInfo.encloseByString = value("encloseByString");
        textInfo.fixedLen = flag("fixedLen");
        textInfo.incTitle = flag("incTitle");
        textInfo.writeNULLs = flag("writeNULLs");
        sourceSQL = value("sourceSQL");
        // The type is replaced by the one the file states, so the value given to the constructor
        // does not matter after a successful read.
        exportType = '1';
        return true;
    }

    bool ok = false;
    const qint32 stated = value("numTargetFields").toInt(&ok);
    // The stated count only serves the comparison below; the length of the list comes from the
    // elements found. A count that is missing or not a number becomes 0.
    expParam.numTargetFields = ok ? stated : 0;
    expParam.suid = value("suid");
    expParam.spwd = ReadPassword(xml, QStringLiteral("spwd"));
    expParam.sdsn = value("sdsn");
    expParam.tuid = value("tuid");
    expParam.tpwd = ReadPassword(xml, QStringLiteral("tpwd"));
    expParam.tdsn = value("tdsn");
    expParam.oTable = value("oTable");
    expParam.oOwner = value("oOwner");
    sourceSQL = value("sourceSQL");
    targetSQL = value("targetSQL");
    exportType = '0';

    // A template without a field list reads as one with an empty list.
    QList<TTargetField> fields;
    // When the element is missing, the null element has no first child. The loop is then skipped,
    // and targetFields still receives an empty list, which WriteToFile accepts.
    const QDomElement list = xml.FindElement(QStringLiteral("targetFields"), 3);
    int children = 0;
    for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (IsBlankText(node))
            continue; // the layout between elements
        // Counted before the type of the node is checked, so a comment or an unknown element
        // inside the list raises the count and can cause the mismatch message, though it adds no
        // field.
        ++children;
        if (!node.isElement() || node.nodeName() != QLatin1String("field"))
            continue;
        TTargetField field;
        field.fieldName = TXMLAdapter::GetChildText(node, QStringLiteral("fieldName"), 2);
        const qint16 transfer = TXMLAdapter::GetChildText(node, QStringLiteral("transfer"), 2).toShort(&ok);
        // A transfer value that is missing or does not fit 16 bits reads as 0, so the column is
        // not transferred.
        field.transfer = ok ? transfer : 0;
        fields.append(field);
    }
    if (!list.isNull() && children != expParam.numTargetFields)
        DebugLog(QStringLiteral("Total number of targetFields does not match with the numTargetFields variable"));
    targetFields = std::move(fields);
    return true;
}

bool TExpFmt::Save()
{
    if (!FileNamed()) {
        DebugLog(QStringLiteral("Export template file name is empty. Cannot save the template"));
        return false;
    }
    return WriteToFile();
}

// Builds the whole document in memory and touches the file only at the end. Elements are appended
// in the order of the calls, and each indent is a text node of its own, so it must be added just
// before the element or closing tag it belongs to.
bool TExpFmt::WriteToFile()
{
    TXMLAdapter xml(nullptr);
    const QDomElement root = xml.CreateRoot(kRoot, QStringLiteral("utf-8"));
    const bool text = exportType == '1';
    // An unset list is refused, but an empty one is valid and is written as a count of 0. A text
    // export needs no list.
    if (!text && !targetFields) {
        expParam.numTargetFields = 0;
        DebugLog(QStringLiteral("targetFields List is NULL. Inside TExpFmt::WriteToFile function"));
        return false;
    }
    auto add = [&](const char *name, const QString &v) {
        xml.AddIndent(root, 1);
        return xml.AddTextElement(root, QString::fromLatin1(name), v);
    };
    auto addFlag = [&](const char *name, bool v) { add(name, v ? QStringLiteral("true") : QStringLiteral("false")); };
    // Statements go into CDATA sections, where characters such as "<" and "&" stand as typed.
    auto addSQL = [&](const char *name, const QString &v) {
        xml.AddIndent(root, 1);
        xml.AddCDataElement(root, QString::fromLatin1(name), v);
    };
    // The attribute is what makes ReadPassword unscramble the text, so the two must be written
    // together.
    auto addPassword = [&](const char *name, const QString &v) {
        TXMLAdapter::SetAttribute(add(name, ScrambleText(v, kPadLength)), QStringLiteral("encrypted"),
                                  QStringLiteral("true"));
    };

    if (text) {
        add("exportType", QStringLiteral("text"));
        add("fileName", textInfo.fileName);
        add("separator", textInfo.separator);
        add("suid", textInfo.suid);
        addPassword("spwd", textInfo.spwd);
        add("sdsn", textInfo.sdsn);
        add("encloseByString", textInfo.encloseByString);
        addFlag("fixedLen", textInfo.fixedLen);
        addFlag("incTitle", textInfo.incTitle);
        addFlag("writeNULLs", textInfo.writeNULLs);
        addSQL("sourceSQL", sourceSQL);
    } else {
        // Taken from the list and not from the count an earlier read stored, so the number written
        // agrees with the fields that follow.
        expParam.numTargetFields = qint32(targetFields->size());
        add("exportType", QStringLiteral("odbc"));
        add("numTargetFields", QString::number(expParam.numTargetFields));
        add("suid", expParam.suid);
        addPassword("spwd", expParam.spwd);
        add("sdsn", expParam.sdsn);
        add("tuid", expParam.tuid);
        addPassword("tpwd", expParam.tpwd);
        add("tdsn", expParam.tdsn);
        add("oTable", expParam.oTable);
        add("oOwner", expParam.oOwner);
        addSQL("sourceSQL", sourceSQL);
        addSQL("targetSQL", targetSQL);
        // Qt's DOM elements are handles to shared nodes, so fields added through this copy appear
        // in the document.
        const QDomElement list = add("targetFields", QString());
        for (const TTargetField &f : *targetFields) {
            xml.AddIndent(list, 2);
            const QDomElement field = xml.AddTextElement(list, QStringLiteral("field"), QString());
            xml.AddIndent(field, 3);
            xml.AddTextElement(field, QStringLiteral("fieldName"), f.fieldName);
            xml.AddIndent(field, 3);
            xml.AddTextElement(field, QStringLiteral("transfer"), QString::number(f.transfer));
            xml.AddIndent(field, 2);
        }
        xml.AddIndent(list, 1);
    }
    xml.AddIndent(root, 0);

    // The file holds passwords: readable by its owner only, written beside
    // the old one and put in its place only when complete.
    if (!xml.SaveToFile(templateFileName, kOwnerOnly)) {
        const QString error = xml.GetErrorText();
        // The user sees this message even when the write was only the conversion after a binary
        // read, where ReadFromFile still returns true.
        ShowError(QStringLiteral("Error: ") + error);
        DebugLog(QStringLiteral("Unable to save XML data to template file ") + templateFileName
                 + QStringLiteral(". Error: ") + error);
        return false;
    }
    return true;
}

// Leaves exportType as it is, so the object must have been created or read as a text export for
// these values to be written. Only a writeNULLs of exactly 1 turns that option on.
void TExpFmt::SetTextExport(const QString &suid, const QString &spwd, const QString &sdsn, const QString &fileName,
                            const QString &separator, const QString &encloseByString, bool fixedLen, bool incTitle,
                            const QString &sql, int writeNULLs)
{
    textInfo.suid = suid;
    textInfo.spwd = spwd;
    textInfo.sdsn = sdsn;
    textInfo.fileName = fileName;
    textInfo.separator = separator;
    textInfo.encloseByString = encloseByString;
    textInfo.fixedLen = fixedLen;
    textInfo.incTitle = incTitle;
    textInfo.writeNULLs = writeNULLs == 1;
    sourceSQL = sql;
}

// Sets neither exportType nor targetFields. A caller that goes on to save must also call
// SetTargetFields, since WriteToFile refuses a database template without a list.
void TExpFmt::SetOdbcExport(const QString &suid, const QString &spwd, const QString &sdsn, const QString &tuid,
                            const QString &tpwd, const QString &tdsn, const QString &oTable, const QString &oOwner,
                            const QString &source, const QString &target)
{
    expParam.suid = suid;
    expParam.spwd = spwd;
    expParam.sdsn = sdsn;
    expParam.tuid = tuid;
    expParam.tpwd = tpwd;
    expParam.tdsn = tdsn;
    expParam.oTable = oTable;
    expParam.oOwner = oOwner;
    sourceSQL = source;
    targetSQL = target;
}

void TExpFmt::SetTargetFields(QList<TTargetField> fields) { targetFields = std::move(fields); }

// The source login comes from the options that match exportType, but the target side is read from
// expParam in both cases. Passwords are returned plain, so whoever displays them has to mask them.
TExpConnectionInfo TExpFmt::GetConnectionInfo() const
{
    TExpConnectionInfo info;
    const bool text = exportType == '1';
    info.sourceUser = text ? textInfo.suid : expParam.suid;
    info.sourcePassword = text ? textInfo.spwd : expParam.spwd;
    info.sourceDsn = text ? textInfo.sdsn : expParam.sdsn;
    info.targetUser = expParam.tuid;
    info.targetPassword = expParam.tpwd;
    info.targetDsn = expParam.tdsn;
    info.outputTable = expParam.oTable;
    info.outputOwner = expParam.oOwner;
    info.sourceSQL = sourceSQL;
    info.targetSQL = targetSQL;
    return info;
}

// Splits at the first "+": "sales+dbo" gives "sales". GetOutputOwner splits at the same place, so
// "a+b+c" gives "a" here and "b+c" there.
QString TExpFmt::GetOutputDatabase() const
{
    const qsizetype plus = expParam.oOwner.indexOf(QLatin1Char('+'));
    return plus < 0 ? QString() : expParam.oOwner.left(plus);
}

QString TExpFmt::GetOutputOwner() const
{
    const qsizetype plus = expParam.oOwner.indexOf(QLatin1Char('+'));
    return plus < 0 ? expParam.oOwner : expParam.oOwner.mid(plus + 1);
}

QString TExpFmt::GetOutputFileName() const { return ExpandDateTimePlaceholders(textInfo.fileName); }
