#include "transfer/xlsreader.h"

#include <QFile>
#include <freexl.h>

namespace {
QString NumberText(double value)
{
    return QString::number(value, 'g', 15);
}
} // namespace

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
    return int(m_rows);
}

bool TXlsReader::ReadRow(int sheet, int row, int columns, std::vector<QString> &cells)
{
    cells.clear();
    if (!Select(sheet))
        return false;
    if (row < 1 || (unsigned int)row > m_rows)
        return true;
    const int last = std::min<int>(columns, m_columns);
    for (int column = 1; column <= last; ++column) {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(m_handle, (unsigned int)(row - 1), (unsigned short)(column - 1), &value) != FREEXL_OK)
            continue;
        QString text;
        switch (value.type) {
        case FREEXL_CELL_INT:
            text = QString::number(value.value.int_value);
            break;
        case FREEXL_CELL_DOUBLE:
            text = NumberText(value.value.double_value);
            break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            text = value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
            break;
        default:
            break;
        }
        if (text.isEmpty())
            continue;
        if (cells.size() < size_t(column))
            cells.resize(size_t(column));
        cells[size_t(column) - 1] = text;
    }
    return true;
}
