/*
 * Packs several files into one container file and takes them out again. The container holds the
 * members' bytes back to back, then a directory of fixed-size records, then an 8-byte trailer with
 * the record count and a format mark. To write, AddFile is called for each member and Write then
 * copies the files and fills in their offsets. To read, ReadDirectory checks the trailer and
 * directory and fills the record list, which ExtractFile uses to copy a member out by index.
 * Failures return false or an empty path and leave their text in m_error.
 */
#include "databag/filetar.h"

#include "app/datetimeutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUtf8StringView>
#include <QtEndian>

#include <cstring>

namespace {
constexpr qint64 kBlock = 64 * 1024;
const QString kNotExpected = QStringLiteral("Input file is not in expected format.");

// Text that is not valid UTF-8 is taken as Latin-1, where every byte maps to a character, so
// decoding a stored name cannot fail. A lone byte E9 followed by ASCII, for instance, is invalid
// UTF-8 and becomes "é".
QString TextOf(const QByteArray &bytes)
{
    if (QUtf8StringView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

// Numbers are stored little-endian whatever the host's byte order, so a container can move between
// machines.
void PutInt32(char *at, qint32 value) { qToLittleEndian<qint32>(value, at); }
qint32 GetInt32(const char *at) { return qFromLittleEndian<qint32>(at); }
} // namespace

TFileTar::TFileTar(const QString &containerPath) : m_path(containerPath) {}

TFileTar::~TFileTar() = default;

// Shortens text to at most maxBytes of UTF-8 without splitting a character. With maxBytes 5,
// "abcdé" is 6 bytes (C3 at index 4, A9 at 5); the cut starts at 5, sees the continuation byte A9,
// steps to 4 and returns "abcd".
QByteArray TFileTar::CutUtf8(const QString &text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    int cut = maxBytes;
    // Step back over continuation bytes so the cut falls before a lead byte.
    while (cut > 0 && (uchar(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

QByteArray TFileTar::EncodeRecord(const TTarFileRecord &record)
{
    // The zero fill matters: it supplies the NUL after each text that DecodeRecord looks for, and
    // gives the unused bytes a fixed value.
    QByteArray out(kRecordSize, '\0');
    const QByteArray description = CutUtf8(record.description, kMaxTextBytes);
    const QByteArray name = CutUtf8(record.fileName, kMaxTextBytes);
    std::memcpy(out.data(), description.constData(), size_t(description.size()));
    std::memcpy(out.data() + kTextField, name.constData(), size_t(name.size()));
    PutInt32(out.data() + 512, record.start);
    PutInt32(out.data() + 516, record.end);
    quint64 bits = 0;
    static_assert(sizeof(bits) == sizeof(record.added));
    // The time stamp goes through an integer of the same size so that its bit pattern can be put
    // in little-endian order; DecodeRecord reverses both steps.
    std::memcpy(&bits, &record.added, sizeof(bits));
    qToLittleEndian<quint64>(bits, out.data() + 520);
    out[528] = record.kind;
    return out;
}

// The caller must pass a full record of kRecordSize bytes. The length of each text comes from its
// NUL, so a field without one inside its own kTextField bytes makes the record invalid instead of
// letting the text run into the next field.
bool TFileTar::DecodeRecord(const char *bytes, TTarFileRecord *record)
{
    const char *descEnd = static_cast<const char *>(std::memchr(bytes, 0, kTextField));
    const char *nameEnd = static_cast<const char *>(std::memchr(bytes + kTextField, 0, kTextField));
    if (!descEnd || !nameEnd)
        return false;
    record->description = TextOf(QByteArray(bytes, int(descEnd - bytes)));
    record->fileName = TextOf(QByteArray(bytes + kTextField, int(nameEnd - (bytes + kTextField))));
    record->start = GetInt32(bytes + 512);
    record->end = GetInt32(bytes + 516);
    const quint64 bits = qFromLittleEndian<quint64>(bytes + 520);
    std::memcpy(&record->added, &bits, sizeof(bits));
    record->kind = bytes[528];
    return true;
}

// Only notes the member; its content is not read until Write, so the file must still be there
// then. The start and end offsets are also set by Write.
bool TFileTar::AddFile(const QString &memberPath, char kind, const QString &description, const QString &memberName)
{
    const QFileInfo info(memberPath);
    if (!info.exists() || !info.isFile()) {
        m_error = QStringLiteral("Input file ") + memberPath + QStringLiteral(" is not found.");
        return false;
    }
    auto record = std::make_unique<TTarFileRecord>();
    const QString name = memberName.isEmpty() ? info.fileName() : memberName;
    // Cutting here as well as in EncodeRecord keeps the record in memory equal to what is later
    // read back from the container.
    record->fileName = QString::fromUtf8(CutUtf8(name, kMaxTextBytes));
    record->description = description.isEmpty() ? QString(20, QLatin1Char(' '))
                                                : QString::fromUtf8(CutUtf8(description, kMaxTextBytes));
    record->kind = kind;
    record->added = DateTimeToDays(QDateTime::currentDateTime());
    m_memberPaths.append(memberPath);
    m_records.push_back(std::move(record));
    return true;
}

bool TFileTar::Write()
{
    // The whole size is known before a byte is written: a container past the
    // 32-bit offsets is refused up front.
    qint64 total = 8 + qint64(m_records.size()) * kRecordSize;
    for (const QString &member : m_memberPaths)
        total += QFileInfo(member).size();
    if (total > kMaxContainerSize) {
        m_error = QStringLiteral("The backup would be ") + QString::number(total)
                  + QStringLiteral(" bytes long; a backup file holds at most ") + QString::number(kMaxContainerSize)
                  + QStringLiteral(" bytes.");
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing container at this path as it was.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Unable to create ") + m_path + QStringLiteral(": ") + out.errorString();
        return false;
    }
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qint64 position = 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        TTarFileRecord &record = *m_records[i];
        // m_memberPaths and m_records run in parallel: AddFile appends to both, so index i means
        // the same member in each.
        const QString &memberPath = m_memberPaths.at(int(i));
        QFile member(memberPath);
        if (!member.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("Unable to read ") + memberPath + QStringLiteral(": ") + member.errorString();
            out.cancelWriting();
            return false;
        }
        // Offsets count from the start of the container, and each member begins where the last one
        // ended. An empty member gets equal start and end. ReadDirectory insists on this gapless
        // layout.
        record.start = qint32(position);
        for (;;) {
            const qint64 got = member.read(buffer.data(), kBlock);
            if (got < 0) {
                m_error = QStringLiteral("Unable to read ") + memberPath + QStringLiteral(": ") + member.errorString();
                out.cancelWriting();
                return false;
            }
            if (got == 0)
                break;
            // The sizes summed above can be outdated by now, so the limit is checked again before
            // each block, with room kept for the directory and trailer. This also keeps position
            // within what the qint32 offsets can hold.
            if (position + got > kMaxContainerSize - 8 - qint64(m_records.size()) * kRecordSize) {
                m_error = memberPath + QStringLiteral(" grew while it was written; a backup file holds at most ")
                          + QString::number(kMaxContainerSize) + QStringLiteral(" bytes.");
                out.cancelWriting();
                return false;
            }
            if (out.write(buffer.constData(), got) != got) {
                m_error = QStringLiteral("Unable to write ") + m_path + QStringLiteral(": ") + out.errorString();
                out.cancelWriting();
                return false;
            }
            position += got;
        }
        record.end = qint32(position);
    }
    // The directory can only follow the data, because the offsets are known once every member has
    // been copied.
    QByteArray tail;
    tail.reserve(int(m_records.size()) * kRecordSize + 8);
    for (const auto &record : m_records)
        tail += EncodeRecord(*record);
    char trailer[8];
    PutInt32(trailer, qint32(m_records.size()));
    PutInt32(trailer + 4, kFormatMark);
    tail.append(trailer, 8);
    if (out.write(tail) != tail.size() || !out.commit()) {
        m_error = QStringLiteral("Unable to write ") + m_path + QStringLiteral(": ") + out.errorString();
        out.cancelWriting();
        return false;
    }
    // The records stay, now with their offsets; the source paths are no longer needed.
    m_memberPaths.clear();
    return true;
}

bool TFileTar::ReadDirectory()
{
    // The old list goes first and the new one is stored only after every check has passed, so a
    // failed read leaves no records behind.
    m_records.clear();
    if (!QFileInfo::exists(m_path)) {
        m_error = QStringLiteral("File ") + m_path + QStringLiteral(" was not found.");
        return false;
    }
    QFile in(m_path);
    if (!in.open(QIODevice::ReadOnly)) {
        m_error = in.errorString();
        return false;
    }
    const qint64 length = in.size();
    if (length < 16) {
        m_error = QStringLiteral("Unable to seek to the desired position. Input file is not in expected format");
        return false;
    }
    char trailer[8];
    if (!in.seek(length - 8) || in.read(trailer, 8) != 8) {
        m_error = in.errorString();
        return false;
    }
    const qint32 count = GetInt32(trailer);
    if (GetInt32(trailer + 4) != kFormatMark) {
        m_error = kNotExpected;
        return false;
    }
    // The count comes from the file, so it is bounded before it sizes the reserve and the loop.
    // The product is computed in 64 bits so it cannot overflow, and the length test keeps the
    // directory offset below from going negative.
    if (count < 0 || count > kMaxRecords || qint64(count) * kRecordSize + 8 > length) {
        m_error = QStringLiteral("Unable to seek to the desired position. Input file is not in expected. Total Records: ")
                  + QString::number(count);
        return false;
    }
    const qint64 directory = length - 8 - qint64(count) * kRecordSize;
    if (!in.seek(directory)) {
        m_error = in.errorString();
        return false;
    }
    std::vector<std::unique_ptr<TTarFileRecord>> records;
    records.reserve(size_t(count));
    char bytes[kRecordSize];
    qint64 previousEnd = 0;
    for (qint32 i = 0; i < count; ++i) {
        const qint64 got = in.read(bytes, kRecordSize);
        if (got != kRecordSize) {
            m_error += QStringLiteral("Unexpected number of bytes read from source file. Expected = ")
                       + QString::number(kRecordSize) + QStringLiteral(", Actual = ") + QString::number(got)
                       + QLatin1Char('\n');
            return false;
        }
        auto record = std::make_unique<TTarFileRecord>();
        // Members must follow each other without gap or overlap. With members of 100 and 50 bytes
        // the records read 0 to 100 and 100 to 150, and the directory must then begin at 150,
        // which is checked after the loop.
        if (!DecodeRecord(bytes, record.get()) || record->start != previousEnd || record->end < record->start) {
            m_error = kNotExpected;
            return false;
        }
        previousEnd = record->end;
        records.push_back(std::move(record));
    }
    if (previousEnd != directory) {
        m_error = kNotExpected;
        return false;
    }
    m_records = std::move(records);
    return true;
}

// The name on disk comes from the index alone, such as "member_3", so separators or duplicates in
// the stored names do not affect where a member is written.
QString TFileTar::ExtractedName(int index)
{
    return QStringLiteral("member_") + QString::number(index);
}

// Needs a filled record list. Errors are appended to m_error, one per line, so the text of earlier
// failures is kept.
QString TFileTar::ExtractFile(const QString &folder, int index)
{
    if (index < 0 || index >= GetRecordCount()) {
        m_error += QStringLiteral("No member ") + QString::number(index) + QLatin1Char('\n');
        return QString();
    }
    const TTarFileRecord &record = *m_records[size_t(index)];
    const QString target = QDir(folder).filePath(ExtractedName(index));
    QFile in(m_path);
    if (!in.open(QIODevice::ReadOnly)) {
        m_error += QStringLiteral("Unable to open ") + m_path + QLatin1Char('\n');
        return QString();
    }
    if (!in.seek(record.start)) {
        m_error += QStringLiteral("Unable to seek to desired position, which is ") + QString::number(record.start)
                   + QLatin1Char('\n');
        return QString();
    }
    // Anything left at this path is removed first, so the member goes into a new file.
    QFile::remove(target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error += QStringLiteral("Unable to create target file ") + target + QLatin1Char('\n');
        return QString();
    }
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qint64 left = record.Size();
    while (left > 0) {
        // Copies in blocks of at most 64 KiB: a member of 150000 bytes takes reads of 65536, 65536
        // and 18928. A short read means the container ends before the record says, and counts as a
        // failure.
        const qint64 want = qMin(left, kBlock);
        const qint64 got = in.read(buffer.data(), want);
        if (got != want || out.write(buffer.constData(), got) != got) {
            m_error += QStringLiteral("Unable to copy ") + record.fileName + QStringLiteral(" to ") + target
                       + QLatin1Char('\n');
            out.close();
            // A partial file is deleted, so a caller never finds a truncated member under the
            // expected name.
            QFile::remove(target);
            return QString();
        }
        left -= got;
    }
    // Writes are buffered, so an error such as a full disk may show up only here; without this
    // check the path of an incomplete file could be returned.
    if (!out.flush()) {
        m_error += QStringLiteral("Unable to copy ") + record.fileName + QStringLiteral(" to ") + target
                   + QLatin1Char('\n');
        out.close();
        QFile::remove(target);
        return QString();
    }
    out.close();
    return target;
}
