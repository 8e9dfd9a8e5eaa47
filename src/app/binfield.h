#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

// The binary field encoding of the program's files: fields written back to
// back on an open device at its current position, without tags or padding.
//   integer       4 bytes, signed, little-endian
//   flag          an integer, 1 or 0 when written, any non-zero reads as true
//   counted text  an integer n, then n bytes of UTF-8 (no terminator)
//   buffer text   the same layout, n = characters before the buffer's zero
//
// Every operation returns the bytes it moved: 4 for an integer or flag, 4 + n
// for a text. A failed transfer gives -1. A read at the end of the device
// returns the smaller count (an integer or flag then reads as 0).
//
// A counted text is refused when its length is below 0, above 200,000,000 or
// beyond the bytes left on the device: it reads as "___ERROR___" with the
// result -1, nothing is allocated for it and the position stays right after
// the length. A stored zero byte ends the text, but all n bytes are consumed.

inline constexpr qint32 kMaxCountedTextLength = 200000000;
inline constexpr const char *kRefusedTextValue = "___ERROR___";

int WriteIntField(QIODevice &device, qint32 value);
int ReadIntField(QIODevice &device, qint32 &value);
int WriteBoolField(QIODevice &device, bool value);
int ReadBoolField(QIODevice &device, bool &value);
int WriteStringField(QIODevice &device, const QString &value);
int ReadStringField(QIODevice &device, QString &value);
// A zero-terminated buffer written as a counted text.
int WriteCharBufferField(QIODevice &device, const char *buffer);
// Reads a counted text into `buffer` (of `capacity` bytes) and ends it with a
// zero. A text that does not fit (n + 1 > capacity) is refused like a bad
// length: the buffer is left empty, its body is skipped so that the next field
// follows, and the result is -1.
int ReadCharBufferField(QIODevice &device, char *buffer, int capacity);

// The raw counted bytes behind ReadStringField, shared with the other binary
// family: reads the length and the body with the checks above. Returns the
// bytes read, or -1 when the length is refused or the body is cut short (then
// `bytes` is empty).
int ReadCountedBytes(QIODevice &device, QByteArray &bytes);
int WriteCountedBytes(QIODevice &device, const QByteArray &bytes);
