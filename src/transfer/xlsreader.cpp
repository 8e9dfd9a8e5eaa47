#include "transfer/xlsreader.h"
#include "transfer/excelole.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {
constexpr int kMaxRows = 65536;  // the rows of a BIFF8 worksheet
constexpr int kMaxColumns = 256; // and its columns

quint16 U16(QByteArrayView b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

quint32 U32(QByteArrayView b, qsizetype at)
{
    return quint32(U16(b, at)) | quint32(U16(b, at + 2)) << 16;
}

double F64(QByteArrayView b, qsizetype at)
{
    double value = 0;
    std::memcpy(&value, b.data() + at, sizeof value);
    return value;
}

// A BIFF8 unicode string at `at` of `data` with `count` characters: the
// option byte (bit 0: two bytes a character), then the characters; cut
// where the data ends.
QString BiffChars(QByteArrayView data, qsizetype at, int count, qsizetype *end = nullptr)
{
    if (at >= data.size())
        return {};
    const bool wide = uchar(data[at]) & 1;
    ++at;
    const qsizetype bytes = std::min<qsizetype>(qsizetype(count) * (wide ? 2 : 1), data.size() - at);
    if (end)
        *end = at + bytes;
    if (wide)
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(data.data() + at), bytes / 2);
    return QString::fromLatin1(data.data() + at, bytes);
}

// The number of an RK value: a 30-bit integer or the high bits of a double,
// either of them perhaps a hundred times too large.
double RkValue(quint32 rk)
{
    double value = 0;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 1 ? value / 100 : value;
}

QString CellErrorText(uchar code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERROR!");
    }
}

// The records of a workbook stream one after another: kind and length, 4
// bytes, then the data.
class TRecords
{
public:
    TRecords(const QByteArray &book, qsizetype at) : m_book(book), m_at(at) {}
    bool Next(quint16 *kind, QByteArrayView *data)
    {
        if (m_at < 0 || m_at + 4 > m_book.size())
            return false;
        *kind = U16(m_book, m_at);
        const quint16 length = U16(m_book, m_at + 2);
        if (m_at + 4 + length > m_book.size())
            return false;
        *data = QByteArrayView(m_book).sliced(m_at + 4, length);
        m_at += 4 + length;
        return true;
    }
    // Where the next record begins.
    qsizetype At() const { return m_at; }
    // The kind of the next record, 0 at the end.
    quint16 Peek() const { return m_at >= 0 && m_at + 4 <= m_book.size() ? U16(m_book, m_at) : 0; }

private:
    const QByteArray &m_book;
    qsizetype m_at;
};

// The shared strings, which run on from their record into CONTINUE records:
// a text cut at a record's end goes on after an option byte of its own. A
// two-byte character split by a record's end is read across it: its low
// byte ends the one record, its high byte follows the next one's option byte.
class TStringTable
{
public:
    explicit TStringTable(std::vector<QByteArrayView> parts) : m_parts(std::move(parts)) {}

    // True at the end of the table's records.
    bool AtEnd()
    {
        while (m_part < m_parts.size() && m_at == m_parts[m_part].size()) {
            ++m_part;
            m_at = 0;
        }
        return m_part == m_parts.size();
    }
    // The record the next string begins in (0 the SST, 1 the first CONTINUE).
    size_t Part() const { return m_part; }

    bool Read(QString *text)
    {
        quint16 count = 0;
        uchar flags = 0;
        if (!Bytes(&count, 2) || !Bytes(&flags, 1))
            return false;
        quint16 runs = 0;
        quint32 extra = 0;
        if ((flags & 0x08) && !Bytes(&runs, 2))
            return false;
        if ((flags & 0x04) && !Bytes(&extra, 4))
            return false;
        bool wide = flags & 1;
        text->clear();
        int left = qFromLittleEndian(count);
        while (left > 0) {
            if (m_at == m_parts[m_part].size() && !NextPart(&wide))
                return false;
            const QByteArrayView part = m_parts[m_part];
            const int take = int(std::min<qsizetype>(left, (part.size() - m_at) / (wide ? 2 : 1)));
            if (take == 0) {
                // Half a character at the end of the record.
                const uchar low = uchar(part[m_at++]);
                if (!NextPart(&wide) || m_at == m_parts[m_part].size())
                    return false;
                const uchar high = uchar(m_parts[m_part][m_at++]);
                *text += QChar(char16_t(low | high << 8));
                --left;
                continue;
            }
            *text += wide ? QString::fromUtf16(reinterpret_cast<const char16_t *>(part.data() + m_at), take)
                          : QString::fromLatin1(part.data() + m_at, take);
            m_at += qsizetype(take) * (wide ? 2 : 1);
            left -= take;
        }
        // Formatting runs and phonetic data follow the characters.
        return Skip(qint64(qFromLittleEndian(runs)) * 4 + qFromLittleEndian(extra));
    }

private:
    // On to the next record, past its option byte, which tells the width of
    // the characters that follow.
    bool NextPart(bool *wide)
    {
        do {
            if (++m_part >= m_parts.size())
                return false;
        } while (m_parts[m_part].isEmpty());
        *wide = uchar(m_parts[m_part][0]) & 1;
        m_at = 1;
        return true;
    }
    template <typename T>
    bool Bytes(T *value, int n)
    {
        char bytes[4] = {};
        for (int i = 0; i < n; ++i) {
            if (AtEnd())
                return false;
            bytes[i] = m_parts[m_part][m_at++];
        }
        std::memcpy(value, bytes, sizeof(T));
        return true;
    }
    bool Skip(qint64 n)
    {
        while (n > 0) {
            if (m_part == m_parts.size())
                return false;
            const qint64 step = std::min<qint64>(n, m_parts[m_part].size() - m_at);
            m_at += step;
            n -= step;
            if (m_at == m_parts[m_part].size() && n > 0) {
                ++m_part;
                m_at = 0;
            }
        }
        return true;
    }

    std::vector<QByteArrayView> m_parts;
    size_t m_part = 0;
    qsizetype m_at = 0;
};
} // namespace

QByteArray TXlsReader::WorkbookStream(const QByteArray &file, QString *error)
{
    constexpr quint32 End = 0xFFFFFFFE;
    const auto fail = [&](const char *why) {
        *error = QString::fromLatin1(why);
        return QByteArray();
    };
    if (file.size() < 512 || !file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return fail("it is no compound file");
    const int shift = U16(file, 0x1E), miniShift = U16(file, 0x20);
    if (shift < 7 || shift > 16 || miniShift < 2 || miniShift >= shift)
        return fail("its sector size is not one a compound file has");
    const qsizetype sector = qsizetype(1) << shift;
    const quint32 sectors = quint32((file.size() - 512 + sector - 1) / sector);
    const auto at = [&](quint32 n) { return qsizetype(n + 1) << shift; };
    // The FAT: its sectors are listed in the header, then in DIFAT sectors.
    // No list goes round: a sector seen before ends it, and the FAT is never
    // longer than the file has sectors.
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109; ++i)
        if (const quint32 n = U32(file, 0x4C + 4 * i); n < sectors)
            fatSectors.push_back(n);
    std::vector<bool> seen(sectors, false);
    for (quint32 d = U32(file, 0x44); d < sectors && !seen[d]; d = U32(file, at(d) + sector - 4)) {
        seen[d] = true;
        if (at(d) + sector > file.size())
            return fail("its sector list is cut short");
        for (qsizetype i = 0; i + 4 < sector; i += 4)
            if (const quint32 n = U32(file, at(d) + i); n < sectors)
                fatSectors.push_back(n);
    }
    std::vector<quint32> fat;
    for (quint32 f : fatSectors) {
        if (fat.size() >= sectors)
            break;
        if (at(f) + sector > file.size())
            return fail("its sector table is cut short");
        for (qsizetype i = 0; i < sector; i += 4)
            fat.push_back(U32(file, at(f) + i));
    }
    // The bytes of the chain from `first` through `next`, `size` of them (all
    // when negative); a chain that comes back to a sector ends there.
    const auto chain = [&](quint32 first, qint64 size, const std::vector<quint32> &next, qsizetype unit,
                           const std::function<qsizetype(quint32)> &offset, const QByteArray &from) {
        QByteArray out;
        std::vector<bool> visited(next.size(), false);
        for (quint32 n = first; n != End; n = next[n]) {
            if (n >= next.size() || visited[n] || offset(n) < 0 || offset(n) + unit > from.size())
                break;
            visited[n] = true;
            out.append(from.constData() + offset(n), unit);
            if (size >= 0 && out.size() >= size)
                break;
        }
        if (size >= 0) {
            if (out.size() < size)
                return QByteArray();
            out.truncate(qsizetype(size));
        }
        return out;
    };
    const QByteArray directory = chain(U32(file, 0x30), -1, fat, sector, at, file);
    quint32 rootStart = End, bookStart = End;
    qint64 rootSize = 0, bookSize = -1;
    for (qsizetype e = 0; e + 128 <= directory.size(); e += 128) {
        const int nameBytes = std::min<int>(U16(directory, e + 64), 64);
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(directory.constData() + e),
                                                std::max(0, nameBytes / 2 - 1));
        const uchar type = uchar(directory[e + 66]);
        if (type == 5) {
            rootStart = U32(directory, e + 116);
            rootSize = U32(directory, e + 120);
        } else if (type == 2 && bookSize < 0
                   && (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0
                       || name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)) {
            bookStart = U32(directory, e + 116);
            bookSize = U32(directory, e + 120);
        }
    }
    if (bookSize < 0)
        return fail("it holds no workbook stream");
    QByteArray book;
    if (bookSize >= qint64(U32(file, 0x38))) {
        book = chain(bookStart, bookSize, fat, sector, at, file);
    } else {
        // A small stream lives in the mini stream, in sectors of its own.
        const QByteArray mini = chain(rootStart, rootSize, fat, sector, at, file);
        const QByteArray miniFatBytes = chain(U32(file, 0x3C), -1, fat, sector, at, file);
        std::vector<quint32> miniFat;
        for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
            miniFat.push_back(U32(miniFatBytes, i));
        const qsizetype miniSector = qsizetype(1) << miniShift;
        book = chain(bookStart, bookSize, miniFat, miniSector, [&](quint32 n) { return qsizetype(n) * miniSector; },
                     mini);
    }
    if (book.isEmpty())
        return fail("its workbook stream is cut short");
    return book;
}

bool TXlsReader::Open(const QString &fileName)
{
    const auto refuse = [&](const QString &why) {
        m_error = QStringLiteral("The file %1 is not a readable Excel 97-2003 workbook (%2).").arg(fileName, why);
        m_names.clear();
        m_starts.clear();
        return false;
    };
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(f.errorString());
    QString why;
    m_book = WorkbookStream(f.readAll(), &why);
    if (m_book.isEmpty())
        return refuse(why);
    TRecords records(m_book, 0);
    quint16 kind = 0;
    QByteArrayView data;
    if (!records.Next(&kind, &data) || kind != 0x0809 || data.size() < 4)
        return refuse(QStringLiteral("its workbook stream does not begin as one does"));
    if (U16(data, 0) != 0x0600)
        return refuse(QStringLiteral("it is saved in a format older than Excel 97, which is not read"));
    std::vector<QByteArrayView> strings;
    std::vector<qsizetype> stringRecords; // where each of them begins in the stream
    quint32 stringCount = 0;              // the strings the table declares
    std::vector<int> xfFormats; // the number format of each cell format
    while (records.Next(&kind, &data) && kind != 0x000A) {
        switch (kind) {
        case 0x002F: // FILEPASS
            m_error = QStringLiteral("The workbook %1 is protected by a password.").arg(fileName);
            m_names.clear();
            m_starts.clear();
            return false;
        case 0x0022: // DATEMODE
            m_date1904 = data.size() >= 2 && U16(data, 0) == 1;
            break;
        case 0x041E: // FORMAT
            if (data.size() >= 5)
                m_formats.insert(U16(data, 0), BiffChars(data, 4, U16(data, 2)));
            break;
        case 0x00E0: // XF
            if (data.size() >= 4)
                xfFormats.push_back(U16(data, 2));
            break;
        case 0x0085: // BOUNDSHEET: worksheets only (no chart or macro sheets)
            if (data.size() >= 8 && uchar(data[5]) == 0) {
                m_names << BiffChars(data, 7, uchar(data[6]));
                m_starts.push_back(qsizetype(U32(data, 0)));
            }
            break;
        case 0x00FC: // SST, going on in CONTINUE records
            if (data.size() >= 8 && strings.empty()) {
                stringCount = U32(data, 4);
                stringRecords.push_back(records.At() - data.size() - 4);
                strings.push_back(data.sliced(8));
                while (records.Peek() == 0x003C) {
                    stringRecords.push_back(records.At());
                    if (!records.Next(&kind, &data))
                        break;
                    strings.push_back(data);
                }
            }
            break;
        default:
            break;
        }
    }
    if (kind != 0x000A)
        return refuse(QStringLiteral("its workbook globals are cut short"));
    // What each number format shows is learnt once: a format code may be
    // tens of thousands of characters long, and every number cell asks.
    QHash<int, quint8> kinds;
    m_xfKinds.reserve(xfFormats.size());
    for (int id : xfFormats) {
        auto it = kinds.constFind(id);
        if (it == kinds.cend())
            it = kinds.insert(id, ExcelFormatKind(id, m_formats));
        m_xfKinds.push_back(it.value());
    }
    // Every text cell names its string by number: a table that cannot be
    // read whole would shift or empty them, so the workbook is refused.
    if (!strings.empty()) {
        TStringTable table(std::move(strings));
        QString text;
        while (m_strings.size() < stringCount) {
            if (table.AtEnd())
                return refuse(QStringLiteral("its shared-string table holds %1 of the %2 strings it declares")
                                  .arg(m_strings.size())
                                  .arg(stringCount));
            const size_t part = table.Part();
            if (!table.Read(&text))
                return refuse(QStringLiteral("shared string %1 of %2, in the %3 at byte %4 of the workbook "
                                             "stream, is cut short")
                                  .arg(m_strings.size() + 1)
                                  .arg(stringCount)
                                  .arg(part == 0 ? QStringLiteral("SST record") : QStringLiteral("CONTINUE record"))
                                  .arg(stringRecords[part]));
            m_strings.push_back(text);
        }
    }
    return true;
}

QString TXlsReader::NumberText(double value, quint16 xf) const
{
    const quint8 shows = xf < m_xfKinds.size() ? m_xfKinds[xf] : 0;
    const QString date = shows ? ExcelSerialToText(value, m_date1904, shows == 2) : QString();
    return date.isEmpty() ? QString::number(value, 'g', 15) : date;
}

bool TXlsReader::Select(int sheet)
{
    if (sheet < 0 || sheet >= m_names.size()) {
        m_error = QStringLiteral("No such worksheet.");
        return false;
    }
    if (m_selected == sheet)
        return true;
    m_selected = -1;
    m_cells.clear();
    m_rows = 0;
    TRecords records(m_book, m_starts[size_t(sheet)]);
    quint16 kind = 0;
    QByteArrayView data;
    if (!records.Next(&kind, &data) || kind != 0x0809) {
        m_error = QStringLiteral("The worksheet \"%1\" is damaged.").arg(m_names.at(sheet));
        return false;
    }
    const auto put = [&](quint32 row, quint32 column, const QString &text) {
        if (row >= quint32(kMaxRows) || column >= quint32(kMaxColumns) || text.isEmpty())
            return;
        if (m_cells.size() <= row)
            m_cells.resize(row + 1);
        std::vector<QString> &cells = m_cells[row];
        if (cells.size() <= column)
            cells.resize(column + 1);
        cells[column] = text;
    };
    int depth = 1; // charts inside a sheet have a BOF and EOF of their own
    quint32 stringRow = 0, stringColumn = 0;
    bool wantString = false; // a formula's text result comes next
    bool continued = false;  // the text goes on in CONTINUE records
    QString text;
    while (depth > 0 && records.Next(&kind, &data)) {
        if (kind == 0x0809) {
            ++depth;
            continue;
        }
        if (kind == 0x000A) {
            --depth;
            continue;
        }
        if (depth != 1)
            continue;
        if (continued && kind == 0x003C) {
            // The rest of a text result: an option byte, then characters.
            text += BiffChars(data, 0, int(data.size()));
            put(stringRow, stringColumn, text);
            continue;
        }
        continued = false;
        if (data.size() < 6 && kind != 0x0207)
            continue;
        const quint32 row = data.size() >= 4 ? U16(data, 0) : 0;
        const quint32 column = data.size() >= 4 ? U16(data, 2) : 0;
        switch (kind) {
        case 0x0200: // DIMENSION
            if (data.size() >= 8)
                m_rows = int(std::min<quint32>(U32(data, 4), kMaxRows));
            break;
        case 0x0203: // NUMBER
            if (data.size() >= 14)
                put(row, column, NumberText(F64(data, 6), U16(data, 4)));
            break;
        case 0x027E: // RK
            if (data.size() >= 10)
                put(row, column, NumberText(RkValue(U32(data, 6)), U16(data, 4)));
            break;
        case 0x00BD: // MULRK: columns from the first, six bytes each
            for (qsizetype at = 4, c = column; at + 6 <= data.size() - 2; at += 6, ++c)
                put(row, quint32(c), NumberText(RkValue(U32(data, at + 2)), U16(data, at)));
            break;
        case 0x00FD: // LABELSST
            if (data.size() >= 10) {
                const quint32 index = U32(data, 6);
                if (index < m_strings.size())
                    put(row, column, m_strings[index]);
            }
            break;
        case 0x0204: // LABEL
        case 0x00D6: // RSTRING
            if (data.size() >= 9)
                put(row, column, BiffChars(data, 8, U16(data, 6)));
            break;
        case 0x0205: // BOOLERR
            if (data.size() >= 8)
                put(row, column,
                    data[7]   ? CellErrorText(uchar(data[6]))
                    : data[6] ? QStringLiteral("TRUE")
                              : QStringLiteral("FALSE"));
            break;
        case 0x0006: // FORMULA: its last result
            wantString = false;
            if (data.size() < 14)
                break;
            if (U16(data, 12) != 0xFFFF) {
                put(row, column, NumberText(F64(data, 6), U16(data, 4)));
            } else if (data[6] == 0) {
                stringRow = row;
                stringColumn = column;
                wantString = true;
            } else if (data[6] == 1) {
                put(row, column, data[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else if (data[6] == 2) {
                put(row, column, CellErrorText(uchar(data[8])));
            }
            break;
        case 0x0207: // STRING: the text result of the formula before it
            if (data.size() >= 3 && wantString) {
                const int count = U16(data, 0);
                text = BiffChars(data, 2, count);
                put(stringRow, stringColumn, text);
                wantString = false;
                continued = text.size() < count;
            }
            break;
        default:
            break;
        }
    }
    if (depth > 0) {
        // The sheet's end record never came: the stream ends, or a record
        // runs past it, before the sheet is whole.
        m_error = QStringLiteral("The worksheet \"%1\" is cut short: its records run past the end of the workbook "
                                 "stream at byte %2, before the end of the sheet.")
                      .arg(m_names.at(sheet))
                      .arg(records.At());
        m_cells.clear();
        m_rows = 0;
        return false;
    }
    // The size the sheet declares, or down to its last text when that is further.
    m_rows = std::max(m_rows, int(m_cells.size()));
    m_selected = sheet;
    return true;
}

int TXlsReader::RowCount(int sheet)
{
    return Select(sheet) ? m_rows : -1;
}

int TXlsReader::NextRow(int sheet, int row)
{
    if (!Select(sheet))
        return -1;
    for (size_t r = size_t(std::max(row, 1)); r <= m_cells.size(); ++r)
        if (!m_cells[r - 1].empty())
            return int(r);
    return 0;
}

bool TXlsReader::ReadRow(int sheet, int row, int columns, std::vector<QString> &cells)
{
    cells.clear();
    if (!Select(sheet))
        return false;
    if (row < 1 || size_t(row) > m_cells.size())
        return true;
    const std::vector<QString> &have = m_cells[size_t(row) - 1];
    const size_t last = std::min<size_t>(have.size(), size_t(std::clamp(columns, 0, kMaxColumns)));
    for (size_t column = 0; column < last; ++column) {
        if (have[column].isEmpty())
            continue;
        if (cells.size() <= column)
            cells.resize(column + 1);
        cells[column] = have[column];
    }
    return true;
}
