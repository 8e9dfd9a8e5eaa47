#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// Excel 97-2003 workbooks (.xls, BIFF8 in a compound file): the worksheet
// names and the cell texts of one row at a time, 1-based. The workbook
// stream is read when the workbook is opened; the cells of a sheet when it is
// first asked for (such a sheet holds at most 65,536 rows of 256 columns).
// Every read is bounded by the file: chains of sectors stop at a sector seen
// before, counts never reach past the records that hold them.
class TXlsReader
{
public:
    // Opens the workbook; false with the reason in ErrorText.
    bool Open(const QString &fileName);
    QStringList SheetNames() const { return m_names; }
    bool Date1904() const { return m_date1904; }
    // The rows of sheet `sheet` (0-based) up to the last one with a cell; -1
    // when the sheet cannot be read.
    int RowCount(int sheet);
    // The first row from `row` on that holds a cell, 0 when none does; -1
    // when the sheet cannot be read.
    int NextRow(int sheet, int row);
    // The texts of columns 1 to `columns` of `row` into `cells` (resized to
    // the last non-empty one): numbers in the C locale with up to 15
    // significant digits, dates "yyyy-mm-dd[ hh:mm:ss]", times "hh:mm:ss",
    // booleans "TRUE"/"FALSE", errors as Excel shows them ("#DIV/0!"), and
    // the last result of a formula.
    bool ReadRow(int sheet, int row, int columns, std::vector<QString> &cells);
    QString ErrorText() const { return m_error; }

    // The "Workbook" (or older "Book") stream of a compound file; empty, with
    // `error` set, when the file is no compound file this reads.
    static QByteArray WorkbookStream(const QByteArray &file, QString *error);

private:
    bool Select(int sheet);
    QString NumberText(double value, quint16 xf) const;

    QByteArray m_book; // the workbook stream
    QStringList m_names;
    std::vector<qsizetype> m_starts; // where each sheet's records begin in m_book
    std::vector<QString> m_strings;  // the shared strings
    QHash<int, QString> m_formats;   // number formats by id
    std::vector<quint8> m_xfKinds;   // what each cell format shows (ExcelFormatKind)
    bool m_date1904 = false;
    int m_selected = -1;
    int m_rows = 0;
    std::vector<std::vector<QString>> m_cells; // the selected sheet's rows
    QString m_error;
};
