/*
 * Moves integers, flags and counted texts between a QIODevice and memory, at the device's current
 * position. All of them rest on the 4-byte little-endian pair ReadLe32 and WriteLe32: flags go
 * through the integer functions, and strings add UTF-8 conversion around the counted-bytes
 * functions. A stored length is checked before its body is read. Fields must be read in the order
 * they were written, because nothing on the device tells one from another.
 */
#include "app/binfield.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace {
// Bodies are read in pieces, so memory grows only with bytes that really come.
constexpr qint64 kReadChunk = 1 << 20;

// Returns the device's own count, so a caller must compare with 4. With 3 bytes left the result is
// 3, those bytes are consumed and `value` is 0, never a partial number.
int ReadLe32(QIODevice &device, quint32 &value)
{
    uchar raw[4] = {};
    const qint64 got = device.read(reinterpret_cast<char *>(raw), 4);
    value = got == 4 ? qFromLittleEndian<quint32>(raw) : 0;
    return int(got);
}

int WriteLe32(QIODevice &device, quint32 value)
{
    uchar raw[4];
    qToLittleEndian(value, raw);
    return int(device.write(reinterpret_cast<const char *>(raw), 4));
}

// Bytes that can still be read, or -1 when the device cannot tell.
qint64 BytesLeft(QIODevice &device)
{
    // A sequential device has no total size to compare a length with. Elsewhere the lower bound of
    // 0 keeps a position past the end from looking like "cannot tell".
    if (device.isSequential())
        return -1;
    return std::max<qint64>(0, device.size() - device.pos());
}

bool ReadExactly(QIODevice &device, QByteArray &out, qint64 n)
{
    out.clear();
    while (out.size() < n) {
        // For n = 2,500,000 the pieces are 1,048,576, 1,048,576 and 402,848 bytes.
        const qint64 want = std::min(kReadChunk, n - qint64(out.size()));
        const qsizetype at = out.size();
        out.resize(at + want);
        const qint64 got = device.read(out.data() + at, want);
        // Zero bytes count as failure too; otherwise the loop would never end on a truncated
        // device.
        if (got <= 0) {
            out.clear();
            return false;
        }
        // A read may deliver less than asked; trimming to what came lets the next pass continue
        // right behind it.
        out.resize(at + got);
    }
    return true;
}

// Keeps a failure visible: plainly adding 4 and -1 would give 3, which looks like a short
// transfer.
int SumCounts(int a, int b) { return a < 0 || b < 0 ? -1 : a + b; }

// Whether a stored length can be read: within the limit and within the bytes
// left on the device.
bool LengthAcceptable(QIODevice &device, qint32 n)
{
    if (n < 0 || n > kMaxCountedTextLength)
        return false;
    // An unknown remainder passes here; ReadExactly then finds out whether the body is complete.
    const qint64 left = BytesLeft(device);
    return left < 0 || n <= left;
}
} // namespace

int WriteIntField(QIODevice &device, qint32 value) { return WriteLe32(device, quint32(value)); }

int ReadIntField(QIODevice &device, qint32 &value)
{
    quint32 raw = 0;
    const int got = ReadLe32(device, raw);
    value = qint32(raw);
    return got;
}

int WriteBoolField(QIODevice &device, bool value) { return WriteIntField(device, value ? 1 : 0); }

int ReadBoolField(QIODevice &device, bool &value)
{
    qint32 raw = 0;
    const int got = ReadIntField(device, raw);
    value = raw != 0;
    return got;
}

int WriteCountedBytes(QIODevice &device, const QByteArray &bytes)
{
    if (bytes.size() > kMaxCountedTextLength)
        return -1; // no reader would accept it
    const int head = WriteIntField(device, qint32(bytes.size()));
    if (head < 0 || bytes.isEmpty())
        return head;
    return SumCounts(head, int(device.write(bytes)));
}

int ReadCountedBytes(QIODevice &device, QByteArray &bytes)
{
    bytes.clear();
    qint32 n = 0;
    const int head = ReadIntField(device, n);
    if (head < 4)
        return head; // end of the device: an empty text
    if (!LengthAcceptable(device, n))
        return -1;
    if (!ReadExactly(device, bytes, n))
        return -1; // cut short: an error, never the bytes that happened to come
    return head + n;
}

int WriteStringField(QIODevice &device, const QString &value)
{
    return WriteCountedBytes(device, value.toUtf8());
}

int ReadStringField(QIODevice &device, QString &value)
{
    QByteArray bytes;
    const int got = ReadCountedBytes(device, bytes);
    if (got < 0) {
        value = QString::fromLatin1(kRefusedTextValue);
        return -1;
    }
    // With 5 stored bytes "ab", zero, "cd" the value is "ab" and the result 9.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    value = QString::fromUtf8(bytes);
    return got;
}

int WriteCharBufferField(QIODevice &device, const char *buffer)
{
    // A null buffer is written as an empty text, a length of 0 without a body.
    return WriteCountedBytes(device, QByteArray(buffer ? buffer : ""));
}

int ReadCharBufferField(QIODevice &device, char *buffer, int capacity)
{
    // Done before anything can fail, so the early returns leave an empty string whenever there is
    // room for one.
    if (buffer && capacity > 0)
        buffer[0] = '\0';
    qint32 n = 0;
    const int head = ReadIntField(device, n);
    if (head < 4)
        return head;
    if (!LengthAcceptable(device, n))
        return -1;
    // One byte is kept for the closing zero: a capacity of 10 takes at most n = 9.
    if (!buffer || qint64(n) + 1 > capacity) {
        device.skip(n); // keep the next field in step
        return -1;
    }
    // Covers n + 1 bytes, so the terminator is already in place when the read overwrites the first
    // n.
    std::fill(buffer, buffer + n + 1, '\0');
    const qint64 got = device.read(buffer, n);
    if (got != n) {
        buffer[0] = '\0';
        return -1;
    }
    return head + n;
}
