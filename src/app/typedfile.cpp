/*
 * Moves single typed values between an open device and variables in a fixed little-endian layout.
 * Integers and counted texts go through the helpers of binfield.h, doubles are converted here, and
 * the other types are built on these: a date-time on a double, a point or rectangle on integers.
 * Each call starts where the last one left the device, so a record must be read in exactly the
 * order it was written.
 */
#include "app/typedfile.h"
#include "app/binfield.h"
#include "app/datetimeutil.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {
// Adds byte counts, but one failed transfer makes the whole result -1: {4, 4} gives 8, {4, -1}
// gives -1. A short count is no failure, so {4, 0} gives 4.
int Sum(std::initializer_list<int> counts)
{
    int total = 0;
    for (int c : counts) {
        if (c < 0)
            return -1;
        total += c;
    }
    return total;
}
} // namespace

int ReadInt32FromFile(QIODevice &device, qint32 &value) { return ReadIntField(device, value); }

int ReadUInt32FromFile(QIODevice &device, quint32 &value)
{
    qint32 raw = 0;
    const int got = ReadIntField(device, raw);
    // The cast keeps the 32 bits: a stored FF FF FF FF arrives as -1 and becomes 4294967295.
    value = quint32(raw);
    return got;
}

int ReadBoolFromFile(QIODevice &device, bool &value) { return ReadBoolField(device, value); }

int ReadDoubleFromFile(QIODevice &device, double &value)
{
    uchar raw[8] = {};
    const qint64 got = device.read(reinterpret_cast<char *>(raw), 8);
    // Fewer than 8 bytes give 0.0 instead of a number made from half a value; the caller learns of
    // it only from the returned count.
    const quint64 bits = got == 8 ? qFromLittleEndian<quint64>(raw) : 0;
    std::memcpy(&value, &bits, sizeof value);
    return int(got);
}

int ReadDateTimeFromFile(QIODevice &device, QDateTime &value)
{
    double days = 0;
    const int got = ReadDoubleFromFile(device, days);
    // After a failed or short read, days is 0, so value is still assigned; check the result before
    // using it.
    value = DaysToDateTime(days);
    return got;
}

int ReadStringFromFile(QIODevice &device, QString &value)
{
    QByteArray bytes;
    const int got = ReadCountedBytes(device, bytes);
    // The cut comes after the whole text was read, so the device position and the result still
    // cover the bytes behind the zero: "ab", zero, "cd" yields "ab".
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    value = QString::fromUtf8(bytes);
    return got;
}

int ReadPointFromFile(QIODevice &device, QPoint &value)
{
    qint32 x = 0;
    qint32 y = 0;
    const int a = ReadInt32FromFile(device, x);
    const int b = ReadInt32FromFile(device, y);
    value = QPoint(x, y);
    return Sum({a, b});
}

// Fills the caller's fields one after another in file order; only a result of 16 means that all
// four sides were read.
int ReadRectFromFile(QIODevice &device, TFileRect &value)
{
    const int a = ReadInt32FromFile(device, value.left);
    const int b = ReadInt32FromFile(device, value.top);
    const int c = ReadInt32FromFile(device, value.right);
    const int d = ReadInt32FromFile(device, value.bottom);
    return Sum({a, b, c, d});
}

int WriteInt32ToFile(QIODevice &device, qint32 value) { return WriteIntField(device, value); }

int WriteUInt32ToFile(QIODevice &device, quint32 value) { return WriteIntField(device, qint32(value)); }

int WriteBoolToFile(QIODevice &device, bool value) { return WriteInt32ToFile(device, value ? 1 : 0); }

int WriteDoubleToFile(QIODevice &device, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    uchar raw[8];
    // Swaps the bytes where the machine is big-endian, so the stored form does not depend on the
    // platform.
    qToLittleEndian(bits, raw);
    return int(device.write(reinterpret_cast<const char *>(raw), 8));
}

int WriteDateTimeToFile(QIODevice &device, const QDateTime &value)
{
    return WriteDoubleToFile(device, DateTimeToDays(value));
}

int WriteStringToFile(QIODevice &device, const QString &value) { return WriteCountedBytes(device, value.toUtf8()); }

int WritePointToFile(QIODevice &device, qint32 x, qint32 y)
{
    const int a = WriteInt32ToFile(device, x);
    const int b = WriteInt32ToFile(device, y);
    return Sum({a, b});
}

int WriteRectToFile(QIODevice &device, qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    const int a = WriteInt32ToFile(device, left);
    const int b = WriteInt32ToFile(device, top);
    const int c = WriteInt32ToFile(device, right);
    const int d = WriteInt32ToFile(device, bottom);
    return Sum({a, b, c, d});
}
