#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

// The bytes a stand-alone report appends behind a copy of the viewer program.
// Everything is written with the binary field encoding (app/binfield.h):
//
//   boundary       counted text: 255 bytes "=+=+...=" (128 "=", 127 "+")
//   grid count     integer
//   title, remarks, creation date, font name, connection string,
//   parameter prefix                                    counted texts
//   font size      integer
//   include query  integer, 1 or 0
//   then per grid: caption, hidden-column flags ("Y"/"N" per store column and
//   one final "N"), statement as typed (counted texts), column count C,
//   row count R (header row included), the data file (size, then its bytes),
//   the index file (size, then its bytes; R * C * 8 bytes).
//
// The viewer finds the header by scanning its own file from ScanStart for a
// run of BoundaryLength bytes of "=" and "+" that begins with "="; the viewer
// program itself must therefore be at least ScanStart bytes long and hold no
// such run from there on.
namespace reportlayout {

constexpr qint64 ScanStart = 1500000;
constexpr int BoundaryLength = 255;
constexpr int BlockSize = 4096;
// The least bytes one grid block takes: three empty texts, two integers and
// two empty embedded files.
constexpr qint64 MinGridBlockSize = 28;
// Sizes travel as 32-bit signed integers.
constexpr qint64 MaxEmbeddedSize = 0x7fffffff;

// The 255 boundary bytes, built here so that no copy of them sits in a
// program that might carry this code.
QByteArray Boundary();

// Scans bytes for a boundary run. Feed it the bytes in order; Feed returns
// the index within `bytes` just after the byte that completed the run, or -1.
class TBoundaryScanner
{
public:
    qsizetype Feed(const char *bytes, qsizetype size);
    void Reset() { m_count = 0; }

private:
    int m_count = 0;
};

// Scans `device` from ScanStart to its end in blocks of BlockSize. Returns the
// offset of the first byte after the first boundary run, or -1 with `error`
// set ("Could not find data boundary in the input file." when there is none).
qint64 FindBoundary(QIODevice &device, QString *error);

} // namespace reportlayout
