#pragma once
// The worksheet reader. It keeps the name and the operations of an Excel
// automation wrapper, which the import wizards and task scripts call, but no
// spreadsheet program runs on Linux: the class reads .xlsx and .xls files
// itself, as described below.
#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TXlsReader;
class TZipReader;

// The workbook reader of the worksheet import. It keeps the operations of
// an automation wrapper (open a workbook, list its worksheets, read cells
// and rows, close) and reads the files itself: .xlsx workbooks (a zip of
// XML parts) are read as a forward stream of rows, so that a sheet of any
// length needs the memory of one row (and of the workbook's shared texts);
// Excel 97-2003 workbooks (.xls) through TXlsReader.
// Rows and columns are 1-based.
//
// Cell texts: numbers in the C locale with up to 15 significant digits;
// cells formatted as dates "yyyy-mm-dd", or "yyyy-mm-dd hh:mm:ss" with a
// time of day ("hh:mm:ss" for a time-only format under one day); booleans
// "TRUE" / "FALSE"; formulas their last computed value; error cells their
// error text ("#DIV/0!"); empty cells the empty text.
class TExcelOLE
{
public:
    // The most shared strings a workbook may hold.
    static constexpr int kMaxSharedStrings = 8 << 20;

    TExcelOLE();
    ~TExcelOLE();
    TExcelOLE(const TExcelOLE &) = delete;
    TExcelOLE &operator=(const TExcelOLE &) = delete;

    // Ready to read; there is no application to start.
    bool Open(bool visible);
    // Opens the workbook; false with the reason in GetLastError.
    bool OpenWorkbook(bool visible, const QString &fileName);
    // Closes the workbook; `name` is for messages.
    bool CloseWorkbook(const QString &name);
    // The worksheet's position (0-based), -1 with an error when the workbook
    // has no such sheet.
    int GetWorksheet(const QString &sheetName);
    // The text of one cell; the empty text on failure (with GetLastError).
    QString GetCell(const QString &sheetName, int row, int column);
    // Columns 1 to `count` of the row into `values`; true when any is not
    // empty. `failed` tells a read failure (the sheet missing or damaged).
    bool ReadRow(const QString &sheetName, QStringList &values, int row, int count, bool *failed = nullptr);
    // The non-empty cells of the row from column 1 until `emptyLimit` empty
    // cells were met.
    int CountFilledCells(const QString &sheetName, int row, int emptyLimit);
    // The worksheet names in workbook order, appended to `names` when given;
    // their count.
    int GetWorksheetNames(QStringList *names);
    // True when no row from `row` on holds a cell (or the sheet cannot be
    // read): the end of the sheet's data.
    bool IsPastLastRow(const QString &sheetName, int row);
    // The number of the first row from `row` on that the sheet holds (a row
    // of an .xlsx sheet's data, a row with a cell in an .xls one), 0 when none
    // follows, -1 when the sheet cannot be read (GetLastError says why).
    int NextRow(const QString &sheetName, int row);
    // Reads the worksheet through to its end; "" when every row can be read,
    // else why not (a damaged or cut sheet).
    QString CheckWorksheet(const QString &sheetName);
    // Does nothing: there is no application to quit.
    void Quit() {}

    QString GetStartError() const;
    // The cells of a sheet read so far that hold a formula without a stored
    // value (read as empty): (column, row), in row order.
    QList<QPoint> FormulaCellsWithoutValue(const QString &sheetName) const;
    QString GetLastError() const { return m_lastError; }
    bool IsValid() const { return m_valid; }
    bool Date1904() const { return m_date1904; }

private:
    struct TSheet {
        QString name;
        QString part;
    };
    struct TCursor;

    bool LoadWorkbook();
    bool LoadSharedStrings(const QString &part);
    bool LoadStyles(const QString &part);
    // Moves the sheet's cursor onto `row`; false on a read failure.
    bool SeekRow(int sheet, int row);
    QString CellText(int row, int column) const;
    QString SharedString(size_t index) const;

    QString m_fileName;
    QString m_lastError;
    bool m_valid = false;
    bool m_date1904 = false;
    // sheet << 40 | row << 16 | column of each formula cell without a value.
    QSet<quint64> m_formulasWithoutValue;
    std::unique_ptr<TZipReader> m_zip;
    std::unique_ptr<TXlsReader> m_xls; // an Excel 97-2003 workbook instead
    std::vector<TSheet> m_sheets;
    // The shared strings one after another, and where each ends.
    QString m_sharedStrings;
    std::vector<quint32> m_sharedStringEnds;
    std::vector<quint8> m_styleKinds; // per cell style: 0 plain, 1 date, 2 time only
    std::unique_ptr<TCursor> m_cursor;
};

// The date and time an Excel serial number stands for, as
// "yyyy-mm-dd[ hh:mm:ss]" ("hh:mm:ss" alone when `timeOnly` and the serial is
// below 1); empty when the serial is out of range.
QString ExcelSerialToText(double serial, bool date1904, bool timeOnly = false);

// What number format `id` shows: 1 a date (maybe with a time), 2 a time
// only, 0 anything else; `custom` holds the workbook's own format codes.
quint8 ExcelFormatKind(int id, const QHash<int, QString> &custom);
