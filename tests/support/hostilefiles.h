// Builders of the files a workbook reader is handed: compound files around a
// BIFF8 workbook stream (.xls) and zip archives (.xlsx) with stored or
// deflated members whose directory may declare other sizes than they hold.
// Used by the tests and the hostile-file benchmark, so that every damaged
// file is made where it is used.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <zlib.h>

#include <vector>

namespace hostile {

inline void PutLe16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

inline void PutLe32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

inline void SetLe32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

inline quint32 ReadLe32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// One BIFF record: kind, length, data.
inline QByteArray Record(quint16 kind, const QByteArray &data = QByteArray())
{
    QByteArray r;
    PutLe16(r, kind);
    PutLe16(r, quint16(data.size()));
    return r + data;
}

// A BIFF8 text as the records hold it: the option byte (0 one byte a
// character, 1 two) and the characters, after a count of `countBytes`.
inline QByteArray Text(const QString &text, int countBytes = 2, bool wide = false)
{
    QByteArray b;
    if (countBytes == 2)
        PutLe16(b, quint16(text.size()));
    else
        b.append(char(text.size()));
    b.append(char(wide ? 1 : 0));
    if (wide)
        b.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    else
        b.append(text.toLatin1());
    return b;
}

// Record data of a cell: row, column, format, then `rest`.
inline QByteArray Cell(quint16 row, quint16 column, const QByteArray &rest, quint16 xf = 0)
{
    QByteArray b;
    PutLe16(b, row);
    PutLe16(b, column);
    PutLe16(b, xf);
    return b + rest;
}

// A workbook stream of one worksheet `name` made of `cells` (records), the
// shared-string records `sst` (SST and CONTINUE) and more global records.
inline QByteArray WorkbookStream(const QString &name, const QByteArray &cells, const QByteArray &sst = QByteArray(),
                                 const QByteArray &globals = QByteArray(), quint16 version = 0x0600)
{
    const auto bof = [&](quint16 kind) {
        QByteArray b;
        PutLe16(b, version);
        PutLe16(b, kind);
        PutLe32(b, 0);
        PutLe32(b, 0);
        PutLe32(b, 6);
        return Record(0x0809, b);
    };
    QByteArray sheetRecord;
    PutLe32(sheetRecord, 0); // set below
    sheetRecord.append(char(0));
    sheetRecord.append(char(0));
    sheetRecord += Text(name, 1);
    QByteArray head = bof(0x0005) + globals + Record(0x0085, sheetRecord) + sst + Record(0x000A);
    SetLe32(head, bof(0x0005).size() + globals.size() + 4, quint32(head.size()));
    return head + bof(0x0010) + cells + Record(0x000A);
}

// Makes sector `sector` of a compound file (which must hold it) its first
// DIFAT sector, listing the FAT's first sector 127 times and then linking
// to itself.
inline void SelfLinkedDifat(QByteArray &file, quint32 sector)
{
    SetLe32(file, 0x44, sector);
    const qsizetype at = qsizetype(sector + 1) * 512;
    for (int i = 0; i < 127; ++i)
        SetLe32(file, at + 4 * i, 0);
    SetLe32(file, at + 508, sector);
}

// A compound file of 512-byte sectors holding `stream` as its "Workbook":
// the FAT first, then the DIFAT sectors that list the FAT sectors past the
// header's 109 (for a stream of over 6 MB), then the directory, then the
// stream, which is padded to 4,096 bytes so that it lies in sectors of its
// own. `firstStream` tells where the stream begins, `fatSectors` how many
// FAT sectors lead.
inline QByteArray CompoundFile(QByteArray stream, quint32 *firstStream = nullptr, quint32 *fatSectors = nullptr)
{
    constexpr quint32 End = 0xFFFFFFFE, Free = 0xFFFFFFFF, FatSect = 0xFFFFFFFD, DifSect = 0xFFFFFFFC;
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const quint32 sectors = quint32((stream.size() + 511) / 512);
    quint32 fats = 1, difats = 0;
    for (;;) {
        difats = fats > 109 ? (fats - 109 + 126) / 127 : 0;
        if (fats * 128 >= fats + difats + 1 + sectors)
            break;
        ++fats;
    }
    const quint32 dir = fats + difats, first = dir + 1;
    QByteArray head("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    head.append(QByteArray(16, '\0'));
    for (quint16 v : {quint16(0x3E), quint16(3), quint16(0xFFFE), quint16(9), quint16(6)})
        PutLe16(head, v);
    head.append(QByteArray(6, '\0'));
    for (quint32 v : {quint32(0), fats, dir, quint32(0), quint32(4096), End, quint32(0), difats ? fats : End, difats})
        PutLe32(head, v);
    for (quint32 i = 0; i < 109; ++i)
        PutLe32(head, i < fats ? i : Free);
    QByteArray fat;
    for (quint32 i = 0; i < fats * 128; ++i) {
        quint32 v = Free;
        if (i < fats)
            v = FatSect;
        else if (i < fats + difats)
            v = DifSect;
        else if (i == dir)
            v = End;
        else if (i >= first && i < first + sectors)
            v = i + 1 < first + sectors ? i + 1 : End;
        PutLe32(fat, v);
    }
    // Each DIFAT sector: 127 FAT sectors, then the next DIFAT sector.
    for (quint32 d = 0; d < difats; ++d) {
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 n = 109 + d * 127 + k;
            PutLe32(fat, n < fats ? n : Free);
        }
        PutLe32(fat, d + 1 < difats ? fats + d + 1 : End);
    }
    const auto entry = [](const QString &name, char type, quint32 child, quint32 start, quint32 size) {
        QByteArray e(reinterpret_cast<const char *>(name.utf16()), name.size() * 2);
        const quint16 nameBytes = name.isEmpty() ? 0 : quint16(name.size() * 2 + 2);
        e = e.leftJustified(64, '\0');
        PutLe16(e, nameBytes);
        e.append(type);
        e.append(char(1));
        PutLe32(e, Free);
        PutLe32(e, Free);
        PutLe32(e, child);
        e.append(QByteArray(36, '\0'));
        PutLe32(e, start);
        PutLe32(e, size);
        PutLe32(e, 0);
        return e;
    };
    QByteArray directory = entry(QStringLiteral("Root Entry"), 5, 1, End, 0)
                           + entry(QStringLiteral("Workbook"), 2, Free, first, quint32(stream.size()))
                           + entry(QString(), 0, Free, 0, 0) + entry(QString(), 0, Free, 0, 0);
    if (firstStream)
        *firstStream = first;
    if (fatSectors)
        *fatSectors = fats;
    return head + fat + directory + stream.leftJustified(qsizetype(sectors) * 512, '\0');
}

// One member of a zip archive; the directory may declare other sizes than
// the member has (-1: its own).
struct ZipMember {
    QString name;
    QByteArray data;
    bool deflate = false;
    qint64 declaredSize = -1;
    qint64 declaredPacked = -1;
};

inline QByteArray Deflate(const QByteArray &data)
{
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// A zip archive of the members, written as any zip tool does.
inline QByteArray Zip(const std::vector<ZipMember> &members)
{
    QByteArray out, dir;
    for (const ZipMember &m : members) {
        const QByteArray n = m.name.toUtf8();
        const QByteArray packed = m.deflate ? Deflate(m.data) : m.data;
        const quint32 crc = crc32(0, reinterpret_cast<const Bytef *>(m.data.constData()), uInt(m.data.size()));
        const quint32 size = quint32(m.declaredSize >= 0 ? m.declaredSize : m.data.size());
        const quint32 packedSize = quint32(m.declaredPacked >= 0 ? m.declaredPacked : packed.size());
        const quint16 method = m.deflate ? 8 : 0;
        const quint32 offset = quint32(out.size());
        PutLe32(out, 0x04034b50);
        for (quint16 v : {quint16(20), quint16(0), method, quint16(0), quint16(0)})
            PutLe16(out, v);
        for (quint32 v : {crc, packedSize, size})
            PutLe32(out, v);
        PutLe16(out, quint16(n.size()));
        PutLe16(out, 0);
        out += n + packed;
        PutLe32(dir, 0x02014b50);
        for (quint16 v : {quint16(20), quint16(20), quint16(0), method, quint16(0), quint16(0)})
            PutLe16(dir, v);
        for (quint32 v : {crc, packedSize, size})
            PutLe32(dir, v);
        for (quint16 v : {quint16(n.size()), quint16(0), quint16(0), quint16(0), quint16(0)})
            PutLe16(dir, v);
        PutLe32(dir, 0);
        PutLe32(dir, offset);
        dir += n;
    }
    const quint32 dirOffset = quint32(out.size());
    out += dir;
    PutLe32(out, 0x06054b50);
    for (quint16 v : {quint16(0), quint16(0), quint16(members.size()), quint16(members.size())})
        PutLe16(out, v);
    PutLe32(out, quint32(dir.size()));
    PutLe32(out, dirOffset);
    PutLe16(out, 0);
    return out;
}

// The parts of a workbook of one worksheet "Hand" whose XML is `sheet`,
// with the shared strings `strings` when given; `deflate` packs them all.
inline std::vector<ZipMember> WorkbookMembers(const QByteArray &sheet, const QByteArray &strings = QByteArray(),
                                              bool deflate = false)
{
    const QByteArray ns = R"( xmlns="http://schemas.openxmlformats.org/package/2006/relationships")";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::vector<ZipMember> m{
        {QStringLiteral("_rels/.rels"),
         "<Relationships" + ns + "><Relationship Id=\"rId1\" Type=\"" + rel
             + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" + rel
             + R"("><sheets><sheet name="Hand" sheetId="1" r:id="rId7"/></sheets></workbook>)"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships" + ns + "><Relationship Id=\"rId7\" Type=\"" + rel
             + "worksheet\" Target=\"worksheets/s1.xml\"/>"
             + (strings.isEmpty() ? QByteArray()
                                  : "<Relationship Id=\"rId9\" Type=\"" + rel + "sharedStrings\" Target=\"strings.xml\"/>")
             + "</Relationships>"},
        {QStringLiteral("xl/worksheets/s1.xml"), sheet},
    };
    if (!strings.isEmpty())
        m.push_back({QStringLiteral("xl/strings.xml"), strings});
    for (ZipMember &member : m)
        member.deflate = deflate;
    return m;
}

// A compound file whose workbook holds one custom number format 164, a
// date format `formatChars` characters long (the date, then blanks), used by
// every number cell: sheet "Dates" of `rows` rows of 256 cells in MULRK
// records, each the day 45000.
inline QByteArray LongFormatXls(int formatChars, int rows)
{
    QByteArray format;
    PutLe16(format, 164);
    QByteArray globals =
        Record(0x041E, format + Text(QStringLiteral("yyyy-mm-dd") + QString(formatChars - 10, QLatin1Char(' '))));
    QByteArray xf;
    PutLe16(xf, 0);
    PutLe16(xf, 164);
    xf.append(QByteArray(16, '\0'));
    globals += Record(0x00E0, xf);
    QByteArray cells;
    for (int r = 0; r < rows; ++r) {
        QByteArray m;
        PutLe16(m, quint16(r));
        PutLe16(m, 0);
        for (int c = 0; c < 256; ++c) {
            PutLe16(m, 0);
            PutLe32(m, 45000u << 2 | 2);
        }
        PutLe16(m, 255);
        cells += Record(0x00BD, m);
    }
    return CompoundFile(WorkbookStream(QStringLiteral("Dates"), cells, QByteArray(), globals));
}

// The parts of a workbook (sheet "Hand", stored) whose styles hold one
// number format 164, a date format `formatChars` characters long, and
// `styles` cell formats that use it; cell A1 of the sheet is the day 45000
// in the last of them.
inline std::vector<ZipMember> LongFormatXlsx(int formatChars, int styles)
{
    QByteArray xml = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                     R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd)"
                     + QByteArray(formatChars - 10, ' ') + R"("/></numFmts><cellXfs count=")"
                     + QByteArray::number(styles) + "\">";
    xml += QByteArray("<xf numFmtId=\"164\"/>").repeated(styles) + "</cellXfs></styleSheet>";
    std::vector<ZipMember> m = WorkbookMembers(
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" s=")" + QByteArray::number(styles - 1) + R"("><v>45000</v></c></row></sheetData></worksheet>)");
    m.push_back({QStringLiteral("xl/styles.xml"), xml});
    return m;
}

} // namespace hostile
