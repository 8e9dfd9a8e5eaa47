#pragma once
#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QtGlobal>

class QIODevice;

// The typed binary fields of the ER diagram file, the catalog records inside
// it and the query history file: one value at a time on an open device owned
// and positioned by the caller. All little-endian, no padding, no markers:
//   32-bit integer / unsigned  4 bytes
//   flag                       a 32-bit integer, 1 or 0; non-zero reads true
//   double                     8 bytes, IEEE 754 binary64
//   date-time                  a double: days since 30 December 1899, the
//                              fraction being the time of day
//   text                       a 32-bit length n, then n bytes of UTF-8
//   point                      x, then y (two integers)
//   rectangle                  left, top, right, bottom (four integers)
//
// Every function returns the bytes it moved (summed over its transfers); a
// failed transfer gives -1, a read at the end of the device a smaller count
// with the value 0. A text whose length is below 0, above 200,000,000 or
// beyond the bytes left is refused before anything is allocated: it reads as
// empty with the result -1, the position right after the length. A stored
// zero byte ends the text while all n bytes are consumed.

struct TFileRect {
    qint32 left = 0;
    qint32 top = 0;
    qint32 right = 0;
    qint32 bottom = 0;
    friend bool operator==(const TFileRect &, const TFileRect &) = default;
};

int ReadInt32FromFile(QIODevice &device, qint32 &value);
int ReadUInt32FromFile(QIODevice &device, quint32 &value);
int ReadBoolFromFile(QIODevice &device, bool &value);
int ReadDoubleFromFile(QIODevice &device, double &value);
int ReadDateTimeFromFile(QIODevice &device, QDateTime &value);
int ReadStringFromFile(QIODevice &device, QString &value);
int ReadPointFromFile(QIODevice &device, QPoint &value);
int ReadRectFromFile(QIODevice &device, TFileRect &value);

int WriteInt32ToFile(QIODevice &device, qint32 value);
int WriteUInt32ToFile(QIODevice &device, quint32 value);
int WriteBoolToFile(QIODevice &device, bool value);
int WriteDoubleToFile(QIODevice &device, double value);
int WriteDateTimeToFile(QIODevice &device, const QDateTime &value);
int WriteStringToFile(QIODevice &device, const QString &value);
int WritePointToFile(QIODevice &device, qint32 x, qint32 y);
int WriteRectToFile(QIODevice &device, qint32 left, qint32 top, qint32 right, qint32 bottom);
