#pragma once
#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TVirtualStringGrid;

// "Grid Save As": writes the whole grid (visible columns, "Row #" over the
// row numbers, plain column names) as CSV, tab-delimited text, an Excel
// workbook or Rich Text. Default names lie in the folder "Export" of the
// data folder.
class TfrmGridSaver : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGridSaver(QWidget *parent = nullptr);

    // Shows the dialog modally for the grid; the dialog's result.
    int Execute(TVirtualStringGrid *grid);
    // The default name of the selected format in txtTargetFileName.
    void SetDefaultFileName();
    // Writes the file; false (with an error box) when it could not.
    bool RunExport();
    void SetGrid(TVirtualStringGrid *grid) { m_grid = grid; }

    // The SQL types of the grid's columns, when its header cells show plain
    // names meanwhile; else they are read from the grid.
    QList<int> columnTypes;
    // Opens the target's folder after a successful export (tests replace it).
    std::function<bool(const QString &path)> openFolder;

    QRadioButton *rdbCSV = nullptr;
    QRadioButton *rdbTab = nullptr;
    QRadioButton *rdbExcel = nullptr;
    QRadioButton *rdbRTF = nullptr;
    QCheckBox *chkUnicode = nullptr;
    QLineEdit *txtTargetFileName = nullptr;
    // While a file is written: its progress, and the Cancel button reads
    // "Stop" and stops the export.
    QProgressBar *prgExport = nullptr;
    QLabel *lblProgress = nullptr;
    QPushButton *btnCancel = nullptr;

    // A stop asked for (Stop, Escape or closing the dialog while writing).
    void reject() override;

private:
    void rdbCSVClick();
    void btnBrowseClick();
    void btnOkClick();
    // After each written row: shows the progress now and then and lets the
    // window answer; false once a stop was asked for.
    bool ExportProgress(int rowsWritten, int rowCount);
    // The format, file and OK, off while a file is written.
    void SetChoicesEnabled(bool enabled);

    TVirtualStringGrid *m_grid = nullptr;
    bool m_exporting = false;
    // The name the file dialog asked about replacing.
    QString m_confirmedPath;
    bool m_stopAsked = false;
    qint64 m_lastProgressMs = 0;
};

// "Save entire column": the folder, file-name prefix and extension for
// saving each cell of a column to a file of its own.
class TfrmSaveEntireColumn : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSaveEntireColumn(QWidget *parent = nullptr);

    QString Folder() const { return m_folder; }
    void SetFolder(const QString &folder);
    QString Prefix() const;
    QString Extension() const;
    bool UseKeys() const;
    // The Save button: checks the entries and closes with OK.
    void btnSaveClick();

    QLabel *lblTargetFolder = nullptr;
    QLineEdit *txtFileNameSuffix = nullptr;
    QLineEdit *txtFileExtension = nullptr;
    QCheckBox *chkUsePk = nullptr;

private:
    QString m_folder;
};
