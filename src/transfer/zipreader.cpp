/*
 * Lists the members of a zip archive and hands out their unpacked bytes as a forward-only stream.
 * Open finds the end record at the file's tail and walks the central directory into m_entries;
 * OpenEntry looks a member up there, refuses what cannot be read, and returns a device that has
 * passed Start. That device has its own file handle and its own copy of the entry, so it shares no
 * state with the reader. readData inflates piece by piece, checking size and ratio as it goes and
 * the check sum at the end.
 */
#include "transfer/zipreader.h"

#include <QtEndian>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
// The pointer may have any alignment, but the caller must have made sure that the bytes are there.
quint16 U16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 U32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// One member's bytes, inflated as they are read.
class TZipEntryDevice : public QIODevice
{
public:
    TZipEntryDevice(const QString &fileName, const TZipReader::TEntry &entry) : m_entry(entry), m_file(fileName)
    {
        // Null allocator fields make zlib use its own, and avail_in at 0 makes the first readData
        // load input.
        std::memset(&m_zs, 0, sizeof m_zs);
    }

    ~TZipEntryDevice() override
    {
        // Only a stream that inflateInit2 set up may be ended.
        if (m_inflating)
            inflateEnd(&m_zs);
    }

    // Finds the member's data after its local header.
    bool Start()
    {
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_entry.headerOffset)) {
            setErrorString(QStringLiteral("The archive could not be read."));
            return false;
        }
        const QByteArray header = m_file.read(30);
        if (header.size() != 30 || U32(header.constData()) != 0x04034b50) {
            setErrorString(QStringLiteral("The member %1 has no valid local header.").arg(m_entry.name));
            return false;
        }
        // The lengths come from the local header because its extra field may differ from the
        // directory's. With the header at 1000, a name of 8 and an extra field of 28 bytes, the
        // data begins at 1000 + 30 + 36 = 1066.
        const qint64 skip = qint64(U16(header.constData() + 26)) + U16(header.constData() + 28);
        if (!m_file.seek(m_entry.headerOffset + 30 + skip)) {
            setErrorString(QStringLiteral("The member %1 is cut short.").arg(m_entry.name));
            return false;
        }
        m_packedLeft = m_entry.packedSize;
        if (m_entry.method == 8) {
            // Negative window bits mean raw deflate: zip members carry no zlib header or trailer,
            // so the check sum has to be compared in readData.
            if (inflateInit2(&m_zs, -MAX_WBITS) != Z_OK) {
                setErrorString(QStringLiteral("The decompressor could not be started."));
                return false;
            }
            m_inflating = true;
        }
        m_crc = crc32(0L, Z_NULL, 0);
        return open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }

protected:
    // Both the end and a failure return -1, but only a failure sets the error string. A bad check
    // sum shows at the last piece, when earlier ones have already been handed out.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_failed)
            return -1;
        if (m_done || maxSize <= 0)
            return m_done ? -1 : 0;
        qint64 produced = 0;
        if (m_entry.method == 0) {
            // Bounded by m_packedLeft, or the read would run on into whatever follows the member.
            const qint64 n = m_file.read(data, std::min<qint64>(maxSize, m_packedLeft));
            if (n <= 0)
                return Fail(QStringLiteral("The member %1 is cut short.").arg(m_entry.name));
            m_packedLeft -= n;
            produced = n;
        } else {
            // Room for one byte more than the member declares, to see it overrun.
            const uInt room = uInt(std::min<qint64>({maxSize, 1 << 22, qint64(m_entry.size) - m_total + 1}));
            // The room is at least 1, as earlier calls kept m_total within the declared size. With
            // 10 bytes declared and all 10 delivered, a room of 1 lets the inflater either report
            // its end or produce the 11th byte that fails the size check below.
            m_zs.next_out = reinterpret_cast<Bytef *>(data);
            m_zs.avail_out = room;
            // Runs until some output appears, since inflate may take in input without yielding a
            // byte; a short read is enough for the caller.
            while (m_zs.avail_out == room) {
                // Refilled only once used up: next_in points into m_in, and resizing earlier could
                // move bytes still waiting.
                if (m_zs.avail_in == 0 && m_packedLeft > 0) {
                    m_in.resize(int(std::min<qint64>(65536, m_packedLeft)));
                    const qint64 n = m_file.read(m_in.data(), m_in.size());
                    if (n <= 0)
                        return Fail(QStringLiteral("The member %1 is cut short.").arg(m_entry.name));
                    m_packedLeft -= n;
                    m_zs.next_in = reinterpret_cast<Bytef *>(m_in.data());
                    m_zs.avail_in = uInt(n);
                }
                const int rc = inflate(&m_zs, Z_NO_FLUSH);
                if (rc == Z_STREAM_END) {
                    m_streamEnd = true;
                    break;
                }
                // No input is left and inflate cannot go on. Z_BUF_ERROR in other cases is
                // harmless and the loop tries again.
                if (rc == Z_BUF_ERROR && m_zs.avail_in == 0 && m_packedLeft == 0)
                    return Fail(QStringLiteral("The member %1 is cut short.").arg(m_entry.name));
                if (rc != Z_OK && rc != Z_BUF_ERROR)
                    return Fail(QStringLiteral("The member %1 is damaged (%2).")
                                    .arg(m_entry.name, QString::fromLatin1(m_zs.msg ? m_zs.msg : "inflate")));
            }
            produced = qint64(reinterpret_cast<char *>(m_zs.next_out) - data);
        }
        // The directory's packed size may be forged: what the inflater has
        // really taken in bounds what it may give out.
        if (m_entry.method == 8 && m_total + produced > TZipReader::kRatioFreeBytes
            && m_total + produced > qint64(m_zs.total_in) * TZipReader::kMaxRatio)
            return Fail(QStringLiteral("The member %1 unpacks to more than %2 times its packed size (%3 bytes from "
                                       "the first %4); a member packed that tightly is not read.")
                            .arg(m_entry.name)
                            .arg(TZipReader::kMaxRatio)
                            .arg(m_total + produced)
                            .arg(qint64(m_zs.total_in)));
        if (m_total + produced > qint64(m_entry.size))
            return Fail(QStringLiteral("The member %1 unpacks to more than the %2 bytes it declares.")
                            .arg(m_entry.name)
                            .arg(m_entry.size));
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), uInt(produced));
        m_total += produced;
        // A stored member ends with its packed bytes, a deflated one at its own end mark, whatever
        // packed bytes remain.
        const bool end = m_entry.method == 0 ? m_packedLeft == 0 : m_streamEnd;
        if (end) {
            m_done = true;
            if (m_total != m_entry.size || m_crc != m_entry.crc)
                return Fail(QStringLiteral("The member %1 is damaged (its check sum does not match).").arg(m_entry.name));
        }
        if (produced == 0 && !end)
            return Fail(QStringLiteral("The member %1 is cut short.").arg(m_entry.name));
        return produced;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Makes the failure final, as readData tests m_failed first, and returns the -1 that readData
    // passes on.
    qint64 Fail(const QString &text)
    {
        m_failed = true;
        setErrorString(text);
        return -1;
    }

    TZipReader::TEntry m_entry;
    QFile m_file;
    z_stream m_zs;
    bool m_inflating = false;
    bool m_streamEnd = false;
    bool m_done = false;
    bool m_failed = false;
    // Packed bytes not yet read from the file.
    qint64 m_packedLeft = 0;
    // Unpacked bytes accepted by the earlier calls.
    qint64 m_total = 0;
    uLong m_crc = 0;
    QByteArray m_in;
};
} // namespace

// A failed Open leaves no entries behind. The file is closed again on return, and each member's
// device opens it anew.
bool TZipReader::Open(const QString &fileName)
{
    m_fileName = fileName;
    m_entries.clear();
    m_error.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("The file %1 could not be opened: %2").arg(fileName, file.errorString());
        return false;
    }
    const qint64 size = file.size();
    // The end record sits in the last 22 bytes plus a comment of up to 64 KiB.
    const qint64 tail = std::min<qint64>(size, 22 + 65535);
    file.seek(size - tail);
    const QByteArray end = file.read(tail);
    qsizetype at = -1;
    // Searched backwards, so the last signature wins. Starting 22 bytes before the end keeps the
    // whole record inside the buffer; a file shorter than that never enters the loop.
    for (qsizetype i = end.size() - 22; i >= 0; --i)
        if (U32(end.constData() + i) == 0x06054b50) {
            at = i;
            break;
        }
    if (at < 0) {
        m_error = QStringLiteral("It is not a zip archive, or it is cut short.");
        return false;
    }
    const char *e = end.constData() + at;
    const quint16 count = U16(e + 10);
    const quint32 dirSize = U32(e + 12);
    const quint32 dirOffset = U32(e + 16);
    // A field of all ones says that the real value is in a zip64 record.
    if (count == 0xffff || dirOffset == 0xffffffffu) {
        m_error = QStringLiteral("It is too large to be read (zip64).");
        return false;
    }
    // Summed in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass.
    if (qint64(dirOffset) + dirSize > size || !file.seek(dirOffset)) {
        m_error = QStringLiteral("Its directory is damaged.");
        return false;
    }
    const QByteArray dir = file.read(dirSize);
    qsizetype p = 0;
    for (quint16 i = 0; i < count; ++i) {
        if (p + 46 > dir.size() || U32(dir.constData() + p) != 0x02014b50) {
            m_error = QStringLiteral("Its directory is damaged.");
            m_entries.clear();
            return false;
        }
        const char *c = dir.constData() + p;
        TEntry entry;
        entry.flags = U16(c + 8);
        entry.method = U16(c + 10);
        entry.crc = U32(c + 16);
        entry.packedSize = U32(c + 20);
        entry.size = U32(c + 24);
        const quint16 nameLength = U16(c + 28);
        const quint16 extraLength = U16(c + 30);
        const quint16 commentLength = U16(c + 32);
        entry.headerOffset = U32(c + 42);
        // Only the name is read, so only it is checked here. An extra field or comment that is too
        // long pushes p past the end, where the next round's check stops.
        if (p + 46 + nameLength > dir.size()) {
            m_error = QStringLiteral("Its directory is damaged.");
            m_entries.clear();
            return false;
        }
        const QByteArray name(c + 46, nameLength);
        // Bit 11 of the flags marks a UTF-8 name.
        entry.name = (entry.flags & 0x800) ? QString::fromUtf8(name) : QString::fromLatin1(name);
        // Find does not convert its argument, so callers must ask with forward slashes.
        entry.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        m_entries.push_back(entry);
        p += 46 + nameLength + extraLength + commentLength;
    }
    return true;
}

// Ignores case, and the first of several equal names in directory order wins. The pointer goes
// into m_entries and must not be kept across another Open.
const TZipReader::TEntry *TZipReader::Find(const QString &name) const
{
    for (const TEntry &entry : m_entries)
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

std::unique_ptr<QIODevice> TZipReader::OpenEntry(const QString &name)
{
    const TEntry *entry = Find(name);
    if (!entry) {
        m_error = QStringLiteral("The archive %1 holds no member %2.").arg(m_fileName, name);
        return nullptr;
    }
    // Bit 0 marks an encrypted member.
    if (entry->flags & 1) {
        m_error = QStringLiteral("The member %1 is encrypted.").arg(name);
        return nullptr;
    }
    if (entry->method != 0 && entry->method != 8) {
        m_error = QStringLiteral("The member %1 is compressed in a way that cannot be read (method %2).")
                      .arg(name)
                      .arg(entry->method);
        return nullptr;
    }
    if (entry->size == 0xffffffffu || entry->packedSize == 0xffffffffu) {
        m_error = QStringLiteral("The member %1 is too large to be read (zip64).").arg(name);
        return nullptr;
    }
    // Refuses by the declared sizes before anything is unpacked; readData repeats the test with
    // the real counts. Members up to kRatioFreeBytes pass at any ratio.
    if (qint64(entry->size) > kRatioFreeBytes && qint64(entry->size) > qint64(entry->packedSize) * kMaxRatio) {
        m_error = QStringLiteral("The member %1 unpacks to %2 bytes from %3, more than %4 times its packed size; "
                                 "a member packed that tightly is not read.")
                      .arg(name)
                      .arg(entry->size)
                      .arg(entry->packedSize)
                      .arg(kMaxRatio);
        return nullptr;
    }
    auto device = std::make_unique<TZipEntryDevice>(m_fileName, *entry);
    if (!device->Start()) {
        // The message is copied out before the device is destroyed on return.
        m_error = device->errorString();
        return nullptr;
    }
    return device;
}
