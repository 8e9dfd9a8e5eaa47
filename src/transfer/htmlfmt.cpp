/*
 * Packs an HTML export template into the bytes of its file and unpacks it again. One table of
 * field places drives packing, unpacking and comparison, while the password, the row count and the
 * statement are handled on their own. readFromFile loads the record and its statement and passes
 * them to FromBytes; writeToFile has ToBytes build everything before it touches the disk. Failures
 * return false or an empty array and leave their reason in m_lastError.
 */
#include "transfer/htmlfmt.h"

#include "app/debuglog.h"
#include "app/scramble.h"
#include "dbaccess/connstring.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace {

// The member pointer lets one loop reach the fields of whichever template it is applied to; `name`
// serves only the error about a value that is too long.
struct TFieldPlace {
    QString THTMLFmt::*member;
    const char *name;
    int offset;
    int width;
};

// Every text field but the password, which is scrambled on its way in and out.
const TFieldPlace kFields[] = {
    {&THTMLFmt::headerFile, "header file", 0, 512},
    {&THTMLFmt::footerFile, "footer file", 512, 512},
    {&THTMLFmt::headerCellTemplate, "header cell markup", 1024, 512},
    {&THTMLFmt::evenRowTemplate, "even row markup", 1536, 512},
    {&THTMLFmt::oddRowTemplate, "odd row markup", 2048, 512},
    {&THTMLFmt::evenColumnTemplate, "even column markup", 2560, 512},
    {&THTMLFmt::oddColumnTemplate, "odd column markup", 3072, 512},
    {&THTMLFmt::targetFolder, "target folder", 3584, 512},
    {&THTMLFmt::firstPageImage, "first page image", 4096, 256},
    {&THTMLFmt::previousPageImage, "previous page image", 4352, 256},
    {&THTMLFmt::nextPageImage, "next page image", 4608, 256},
    {&THTMLFmt::lastPageImage, "last page image", 4864, 256},
    {&THTMLFmt::filePrefix, "file prefix", 5120, 32},
    {&THTMLFmt::userId, "user name", 5152, 64},
    {&THTMLFmt::dataSource, "data source", 5280, 64},
};
// Fills the gap the table leaves between userId (5152 + 64 = 5216) and dataSource (5280).
constexpr int kPasswordOffset = 5216;
constexpr int kPasswordWidth = 64;
constexpr int kRowsOffset = 6304;
constexpr int kSqlLengthOffset = 6308;

// The search for the zero byte stops at `width`, so a full field does not run into its neighbour:
// "page" in the 32-byte file prefix gives length 4, 32 bytes without a zero give 32. The caller
// must have checked that the record is whole.
QString FieldText(const QByteArray &record, int offset, int width)
{
    const char *start = record.constData() + offset;
    const void *nul = std::memchr(start, 0, size_t(width));
    const int length = nul ? int(static_cast<const char *>(nul) - start) : width;
    return QString::fromUtf8(start, length);
}

// Measures UTF-8 bytes, not characters: 20 letters "é" take 40 bytes and do not fit the 32 of the
// file prefix. No ending zero is written, so the record must be zero-filled beforehand.
bool PutField(QByteArray *record, const char *name, int offset, int width, const QString &value, QString *error)
{
    const QByteArray bytes = value.toUtf8();
    if (bytes.size() > width) {
        *error = QStringLiteral("The %1 is too long for an HTML export template: %2 bytes, at most %3.")
                     .arg(QLatin1String(name))
                     .arg(bytes.size())
                     .arg(width);
        return false;
    }
    std::memcpy(record->data() + offset, bytes.constData(), size_t(bytes.size()));
    return true;
}

qint32 IntAt(const QByteArray &record, int offset)
{
    quint32 value = 0;
    // Goes from the highest byte down, so the bytes 2C 01 00 00 give 0x12C = 300. The cast to
    // uchar keeps bytes of 0x80 and up from being sign-extended over the others.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uchar>(record.at(offset + i));
    return static_cast<qint32>(value);
}

void PutInt(QByteArray *record, int offset, qint32 value)
{
    qToLittleEndian<qint32>(value, record->data() + offset);
}

const QString kCutText = QStringLiteral("Unexpected number of bytes read from the file. Inside THTMLFmt::readFromFile");
} // namespace

// An empty result can only mean failure, since a good one holds at least the 6312 bytes of the
// record. The password is taken out of a copy of the data source, so the object's own field keeps
// it.
QByteArray THTMLFmt::ToBytes()
{
    QByteArray record(kRecordSize, '\0');
    QString error;
    for (const TFieldPlace &f : kFields) {
        QString value = this->*(f.member);
        if (f.member == &THTMLFmt::dataSource && value.contains(QLatin1Char('='))) {
            // Only a password is taken out: a connection text without one is
            // written back as it was read.
            const QString without = ConnectionStringWithoutPassword(value);
            if (ParseConnectionString(without).size() != ParseConnectionString(value).size())
                value = without;
        }
        if (!PutField(&record, f.name, f.offset, f.width, value, &error)) {
            m_lastError = error;
            return {};
        }
    }
    if (!password.isEmpty()) {
        // The 64 bytes must hold the scrambled form with its padding, so the longest password that
        // fits is shorter than the field.
        if (!PutField(&record, "password", kPasswordOffset, kPasswordWidth, ScrambleText(password, 8), &error)) {
            m_lastError = error;
            return {};
        }
        const int markerLength = int(std::strlen(kScrambledPasswordMarker));
        // Copied without its ending zero, as FromBytes compares just these bytes. Without a
        // password the marker stays unwritten too.
        std::memcpy(record.data() + kReservedOffset, kScrambledPasswordMarker, size_t(markerLength));
    }
    const QByteArray sql = sqlText.toUtf8();
    PutInt(&record, kRowsOffset, rowsPerPage);
    PutInt(&record, kSqlLengthOffset, qint32(sql.size()));
    return record + sql;
}

// Both size checks come before the first assignment, so cut input leaves the fields untouched.
bool THTMLFmt::FromBytes(const QByteArray &bytes)
{
    if (bytes.size() < kRecordSize) {
        m_lastError = kCutText;
        return false;
    }
    const qint32 sqlLength = IntAt(bytes, kSqlLengthOffset);
    // Subtracting avoids the overflow that adding a huge stored length to kRecordSize could cause.
    // With 6400 bytes in all, a length up to 88 passes; bytes after the statement are ignored.
    if (sqlLength < 0 || sqlLength > bytes.size() - kRecordSize) {
        m_lastError = kCutText;
        return false;
    }
    for (const TFieldPlace &f : kFields)
        this->*(f.member) = FieldText(bytes, f.offset, f.width);
    const QString stored = FieldText(bytes, kPasswordOffset, kPasswordWidth);
    const QByteArray marker(kScrambledPasswordMarker);
    const bool scrambled = bytes.mid(kReservedOffset, marker.size()) == marker;
    password = scrambled && !stored.isEmpty() ? UnscrambleText(stored, 8) : stored;
    rowsPerPage = IntAt(bytes, kRowsOffset);
    sqlText = QString::fromUtf8(bytes.constData() + kRecordSize, sqlLength);
    return true;
}

bool THTMLFmt::readFromFile()
{
    m_lastError.clear();
    const QString name = fileName.trimmed();
    if (name.isEmpty() || !QFileInfo(name).isFile()) {
        m_lastError = QStringLiteral(
            "Either the HTML template file name is empty or the file does not exist. Cannot read");
        DebugLog(m_lastError);
        return false;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("Could not open the HTML template file ") + name + QStringLiteral(": ")
                      + file.errorString();
        DebugLog(m_lastError);
        return false;
    }
    // The record tells how much statement text follows; nothing past it is read.
    QByteArray bytes = file.read(kRecordSize);
    if (bytes.size() == kRecordSize) {
        const qint32 sqlLength = IntAt(bytes, kSqlLengthOffset);
        // A length beyond the file's end reads nothing more, so a damaged value cannot ask for a
        // huge buffer; FromBytes then refuses it against the bytes at hand.
        if (sqlLength > 0 && sqlLength <= file.size() - kRecordSize)
            bytes += file.read(sqlLength);
    }
    // Checked ahead of FromBytes so that a device error is reported as such and not as a cut file.
    if (file.error() != QFileDevice::NoError) {
        m_lastError = QStringLiteral("Could not read the HTML template file ") + name + QStringLiteral(": ")
                      + file.errorString();
        DebugLog(m_lastError);
        return false;
    }
    if (!FromBytes(bytes)) {
        DebugLog(m_lastError);
        return false;
    }
    return true;
}

bool THTMLFmt::writeToFile()
{
    m_lastError.clear();
    if (fileName.trimmed().isEmpty()) {
        m_lastError = QStringLiteral("File name for HTML Export template is empty. Cannot save.");
        DebugLog(m_lastError);
        return false;
    }
    const QByteArray bytes = ToBytes();
    if (bytes.isEmpty()) {
        DebugLog(m_lastError);
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("Could not create the HTML template file ") + fileName + QStringLiteral(": ")
                      + file.errorString();
        DebugLog(m_lastError);
        return false;
    }
    // A password is readable by the owner alone from the first byte on.
    if (!password.isEmpty())
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Only commit() replaces the target. After a short write it is skipped and QSaveFile drops its
    // temporary file, leaving an existing template as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        m_lastError = QStringLiteral("Could not write the HTML template file ") + fileName + QStringLiteral(": ")
                      + file.errorString();
        DebugLog(m_lastError);
        return false;
    }
    return true;
}

// Leaves out fileName and the last error, so templates from two files can be equal.
bool THTMLFmt::SameContent(const THTMLFmt &o) const
{
    for (const TFieldPlace &f : kFields)
        if (this->*(f.member) != o.*(f.member))
            return false;
    return password == o.password && rowsPerPage == o.rowsPerPage && sqlText == o.sqlText;
}

// Leaves body, div, center and table open for the rows; DefaultHTMLFooterLines closes them in
// reverse, so the two must change together.
QStringList DefaultHTMLHeaderLines()
{
    return {QStringLiteral("<html>"),
            QStringLiteral("<head>"),
            QStringLiteral("<meta charset=\"utf-8\">"),
            QStringLiteral("<title>SQL query result</title>"),
            QStringLiteral("</head>"),
            QStringLiteral("<body bgcolor=\"#FFFFFF\">"),
            QStringLiteral("<div align=\"center\"><center>"),
            QStringLiteral("<table border=\"0\" cellpadding=\"2\"> "),
            QStringLiteral("<!-- Note, this file must always end with the beginning of table tag -->")};
}

QStringList DefaultHTMLFooterLines()
{
    return {QStringLiteral("<!-- This file must always start </table> tag. -->"),
            QStringLiteral("</table></center></div></body></html>")};
}
