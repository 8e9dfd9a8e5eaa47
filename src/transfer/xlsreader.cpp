#include "transfer/xlsreader.h"
#include "transfer/excelole.h"

#include <QFile>
#include <QHash>
#include <freexl.h>

#include <cstring>
#include <functional>

namespace {
QString NumberText(double value)
{
    return QString::number(value, 'g', 15);
}

quint16 U16(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

quint32 U32(const QByteArray &b, qsizetype at)
{
    return quint32(U16(b, at)) | quint32(U16(b, at + 2)) << 16;
}

// The "Workbook" (or older "Book") stream of a compound file; empty when
// the file is no compound file this reads.
QByteArray WorkbookStream(const QByteArray &file)
{
    constexpr quint32 End = 0xFFFFFFFE;
    if (file.size() < 512 || !file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return {};
    const int shift = U16(file, 0x1E), miniShift = U16(file, 0x20);
    if (shift < 7 || shift > 16 || miniShift < 2 || miniShift >= shift)
        return {};
    const qsizetype sector = qsizetype(1) << shift;
    const quint32 sectors = quint32((file.size() - 512 + sector - 1) / sector);
    const auto at = [&](quint32 n) { return qsizetype(n + 1) << shift; };
    // The FAT: its sectors are listed in the header, then in DIFAT sectors.
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109; ++i)
        if (const quint32 n = U32(file, 0x4C + 4 * i); n < sectors)
            fatSectors.push_back(n);
    for (quint32 d = U32(file, 0x44), guard = 0; d < sectors && guard < sectors; ++guard) {
        if (at(d) + sector > file.size())
            return {};
        for (qsizetype i = 0; i + 4 < sector; i += 4)
            if (const quint32 n = U32(file, at(d) + i); n < sectors)
                fatSectors.push_back(n);
        d = U32(file, at(d) + sector - 4);
    }
    std::vector<quint32> fat;
    for (quint32 f : fatSectors) {
        if (at(f) + sector > file.size())
            return {};
        for (qsizetype i = 0; i < sector; i += 4)
            fat.push_back(U32(file, at(f) + i));
    }
    // The bytes of the chain from `first` through `next`, `size` of them.
    const auto chain = [&](quint32 first, qint64 size, const std::vector<quint32> &next, qsizetype unit,
                           const std::function<qsizetype(quint32)> &offset, const QByteArray &from) {
        QByteArray out;
        for (quint32 n = first, guard = 0; n != End && guard <= next.size(); ++guard) {
            if (n >= next.size() || offset(n) < 0 || offset(n) + unit > from.size())
                return QByteArray();
            out.append(from.constData() + offset(n), unit);
            if (size >= 0 && out.size() >= size)
                break;
            n = next[n];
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
        return {};
    if (bookSize >= qint64(U32(file, 0x38)))
        return chain(bookStart, bookSize, fat, sector, at, file);
    // A small stream lives in the mini stream, in sectors of its own.
    const QByteArray mini = chain(rootStart, rootSize, fat, sector, at, file);
    const QByteArray miniFatBytes = chain(U32(file, 0x3C), -1, fat, sector, at, file);
    std::vector<quint32> miniFat;
    for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
        miniFat.push_back(U32(miniFatBytes, i));
    const qsizetype miniSector = qsizetype(1) << miniShift;
    return chain(bookStart, bookSize, miniFat, miniSector, [&](quint32 n) { return qsizetype(n) * miniSector; },
                 mini);
}

// A BIFF8 unicode string at `at` of `data` with `count` characters: the
// option byte (bit 0: two bytes a character), then the characters.
QString BiffChars(const QByteArray &data, qsizetype at, int count, qsizetype *end = nullptr)
{
    if (at >= data.size())
        return {};
    const bool wide = uchar(data[at]) & 1;
    ++at;
    const qsizetype bytes = std::min<qsizetype>(qsizetype(count) * (wide ? 2 : 1), data.size() - at);
    if (end)
        *end = at + bytes;
    if (wide)
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData() + at), bytes / 2);
    return QString::fromLatin1(data.constData() + at, bytes);
}

// The text libfreexl reads for a cell of the selected sheet (1-based).
QString FreexlText(const void *handle, int row, int column)
{
    FreeXL_CellValue value;
    if (freexl_get_cell_value(handle, (unsigned int)(row - 1), (unsigned short)(column - 1), &value) != FREEXL_OK)
        return {};
    switch (value.type) {
    case FREEXL_CELL_INT:
        return QString::number(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return NumberText(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
    default:
        return {};
    }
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
} // namespace

void TXlsReader::ReadBooleansAndFormulas(const QString &fileName)
{
    m_ownCells.assign(size_t(m_names.size()), {});
    m_ownRows.assign(size_t(m_names.size()), 0);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray book = WorkbookStream(f.readAll());
    // Records: kind and length, 4 bytes, then the data.
    const auto record = [&](qsizetype at, quint16 *kind, QByteArray *data) {
        if (at + 4 > book.size())
            return qsizetype(-1);
        *kind = U16(book, at);
        const quint16 length = U16(book, at + 2);
        if (at + 4 + length > book.size())
            return qsizetype(-1);
        *data = book.mid(at + 4, length);
        return at + 4 + length;
    };
    quint16 kind = 0;
    QByteArray data;
    qsizetype pos = record(0, &kind, &data);
    if (pos < 0 || kind != 0x0809 || data.size() < 2 || U16(data, 0) != 0x0600)
        return; // BIFF8 only
    QHash<int, QString> formats;
    std::vector<int> xfFormats;
    QHash<QString, qsizetype> sheetStarts;
    while (pos >= 0 && kind != 0x000A) {
        pos = record(pos, &kind, &data);
        if (pos < 0)
            return;
        if (kind == 0x041E && data.size() >= 5)
            formats.insert(U16(data, 0), BiffChars(data, 4, U16(data, 2)));
        else if (kind == 0x00E0 && data.size() >= 4)
            xfFormats.push_back(U16(data, 2));
        else if (kind == 0x0085 && data.size() >= 8)
            sheetStarts.insert(BiffChars(data, 7, uchar(data[6])), qsizetype(U32(data, 0)));
    }
    const auto numberText = [&](double value, quint16 xf) {
        const quint8 shows = xf < xfFormats.size() ? ExcelFormatKind(xfFormats[xf], formats) : 0;
        const QString date = shows ? ExcelSerialToText(value, m_date1904, shows == 2) : QString();
        return date.isEmpty() ? NumberText(value) : date;
    };
    for (qsizetype sheet = 0; sheet < m_names.size(); ++sheet) {
        auto &cells = m_ownCells[size_t(sheet)];
        const auto start = sheetStarts.constFind(m_names.at(sheet));
        if (start == sheetStarts.cend())
            continue;
        qsizetype at = record(start.value(), &kind, &data);
        if (at < 0 || kind != 0x0809)
            continue;
        int depth = 1; // charts inside a sheet have a BOF and EOF of their own
        quint32 stringCell = 0;
        bool wantString = false; // a formula's text result comes next
        bool continued = false;  // the text goes on in CONTINUE records
        QString text;
        while (depth > 0 && (at = record(at, &kind, &data)) >= 0) {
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
                cells[stringCell] = text;
                continue;
            }
            continued = false;
            if (kind == 0x0205 && data.size() >= 8) {
                const quint32 key = quint32(U16(data, 0)) << 16 | U16(data, 2);
                cells[key] = data[7]   ? CellErrorText(uchar(data[6]))
                             : data[6] ? QStringLiteral("TRUE")
                                       : QStringLiteral("FALSE");
            } else if (kind == 0x0006 && data.size() >= 14) {
                wantString = false;
                const quint32 key = quint32(U16(data, 0)) << 16 | U16(data, 2);
                if (U16(data, 12) != 0xFFFF) {
                    double value = 0;
                    memcpy(&value, data.constData() + 6, sizeof value);
                    cells[key] = numberText(value, U16(data, 4));
                } else if (data[6] == 0) {
                    stringCell = key;
                    wantString = true;
                    cells[key] = QString();
                } else if (data[6] == 1) {
                    cells[key] = data[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (data[6] == 2) {
                    cells[key] = CellErrorText(uchar(data[8]));
                } else {
                    cells[key] = QString();
                }
            } else if (kind == 0x0207 && data.size() >= 3 && wantString) {
                const int count = U16(data, 0);
                text = BiffChars(data, 2, count);
                cells[stringCell] = text;
                wantString = false;
                continued = text.size() < count;
            }
        }
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            if (!it.value().isEmpty())
                m_ownRows[size_t(sheet)] = std::max(m_ownRows[size_t(sheet)], int(it.key() >> 16) + 1);
    }
}

TXlsReader::~TXlsReader()
{
    if (m_handle)
        freexl_close(m_handle);
}

bool TXlsReader::Open(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const void *handle = nullptr;
    const int rc = freexl_open(path.constData(), &handle);
    if (rc != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        m_error = QStringLiteral("The file %1 is not a readable Excel 97-2003 workbook (error %2).").arg(fileName).arg(rc);
        return false;
    }
    m_handle = handle;
    unsigned int info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        m_error = QStringLiteral("The workbook %1 is protected by a password.").arg(fileName);
        return false;
    }
    m_date1904 = freexl_get_info(m_handle, FREEXL_BIFF_DATEMODE, &info) == FREEXL_OK && info == FREEXL_BIFF_DATEMODE_1904;
    unsigned int count = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        m_error = QStringLiteral("The workbook %1 lists no worksheets.").arg(fileName);
        return false;
    }
    for (unsigned int i = 0; i < count && i < 65536; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(m_handle, (unsigned short)i, &name) != FREEXL_OK || !name) {
            m_error = QStringLiteral("The workbook %1 is damaged: worksheet %2 has no name.").arg(fileName).arg(i + 1);
            return false;
        }
        m_names << QString::fromUtf8(name);
    }
    ReadBooleansAndFormulas(fileName);
    return true;
}

bool TXlsReader::Select(int sheet)
{
    if (!m_handle || sheet < 0 || sheet >= m_names.size()) {
        m_error = QStringLiteral("No such worksheet.");
        return false;
    }
    if (m_selected == sheet)
        return true;
    m_selected = -1;
    if (freexl_select_active_worksheet(m_handle, (unsigned short)sheet) != FREEXL_OK
        || freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns) != FREEXL_OK) {
        m_error = QStringLiteral("The worksheet \"%1\" is damaged.").arg(m_names.at(sheet));
        return false;
    }
    m_selected = sheet;
    return true;
}

int TXlsReader::RowCount(int sheet)
{
    if (!Select(sheet))
        return -1;
    return std::max(int(m_rows), m_ownRows[size_t(sheet)]);
}

bool TXlsReader::ReadRow(int sheet, int row, int columns, std::vector<QString> &cells)
{
    cells.clear();
    if (!Select(sheet))
        return false;
    if (row < 1 || row > RowCount(sheet))
        return true;
    const QHash<quint32, QString> &own = m_ownCells[size_t(sheet)];
    for (int column = 1; column <= std::min(columns, 256); ++column) {
        QString text;
        const auto mine = own.constFind(quint32(row - 1) << 16 | quint32(column - 1));
        if (mine != own.cend())
            text = mine.value(); // booleans, errors and formula results
        else if ((unsigned int)row <= m_rows && column <= m_columns)
            text = FreexlText(m_handle, row, column);
        if (text.isEmpty())
            continue;
        if (cells.size() < size_t(column))
            cells.resize(size_t(column));
        cells[size_t(column) - 1] = text;
    }
    return true;
}
