#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// Excel 97-2003 workbooks (.xls) through libfreexl: the sheet names and the
// cell texts of one row at a time, 1-based. The library reads the whole
// workbook when it is opened (such a workbook holds at most 65,536 rows).
class TXlsReader
{
public:
    TXlsReader() = default;
    ~TXlsReader();
    TXlsReader(const TXlsReader &) = delete;
    TXlsReader &operator=(const TXlsReader &) = delete;

    // Opens the workbook; false with the reason in ErrorText.
    bool Open(const QString &fileName);
    QStringList SheetNames() const { return m_names; }
    bool Date1904() const { return m_date1904; }
    // The rows of sheet `sheet` (0-based) up to the last one with a cell; -1
    // when the sheet cannot be read.
    int RowCount(int sheet);
    // The texts of columns 1 to `columns` of `row` into `cells` (resized to
    // the last non-empty one): numbers in the C locale with up to 15
    // significant digits, dates "yyyy-mm-dd[ hh:mm:ss]", times "hh:mm:ss".
    bool ReadRow(int sheet, int row, int columns, std::vector<QString> &cells);
    QString ErrorText() const { return m_error; }

private:
    bool Select(int sheet);
    // libfreexl reads booleans as the numbers 1 and 0, errors as 1 and
    // formulas not at all: those cells are read from the workbook stream.
    void ReadBooleansAndFormulas(const QString &fileName);

    const void *m_handle = nullptr;
    QStringList m_names;
    bool m_date1904 = false;
    int m_selected = -1;
    unsigned int m_rows = 0;
    unsigned short m_columns = 0;
    QString m_error;
    // Per sheet: the texts of boolean, error and formula cells by
    // row << 16 | column, both from 0.
    std::vector<QHash<quint32, QString>> m_ownCells;
    std::vector<int> m_ownRows; // per sheet: the last row holding such a cell
};
