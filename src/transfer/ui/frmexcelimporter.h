#pragma once
#include <QDialog>

#include "query/querytools.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QsciScintilla;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class TExcelOLE;

// "Excel Import Wizard": one worksheet of a workbook into a new or existing
// table. Pages: the workbook; the worksheet, the row holding the column
// names and the rows to import over a preview; the target table (a proposed
// CREATE TABLE for a new one); the last step, whose Finish runs the import
// on a worker thread (Stop ends it after its current row).
class TfrmExcelImporter : public QDialog
{
    Q_OBJECT
public:
    TfrmExcelImporter(QWidget *parent, TTextImporter &request);
    ~TfrmExcelImporter() override;

    const TTextImporter &Request() const { return m_request; }
    // The rows inserted by the last run (-1 before one).
    qint64 RowsImported() const { return m_rows; }

    QStackedWidget *pgcMain = nullptr;
    QWidget *tbSelectWorkbook = nullptr;
    QWidget *tbImportOptions = nullptr;
    QWidget *tbTargetTable = nullptr;
    QWidget *tbFinish = nullptr;
    QLineEdit *txtFileName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QComboBox *cmbWorksheets = nullptr;
    QLineEdit *txtColumnsNamesRow = nullptr;
    QLineEdit *txtNumRows = nullptr;
    QTableWidget *grdSample = nullptr;
    QRadioButton *rdbExistingTable = nullptr;
    QComboBox *cmbExistingTables = nullptr;
    QRadioButton *rdbNewTable = nullptr;
    QLineEdit *txtNewTableName = nullptr;
    QsciScintilla *txtSQLScript = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnFinish = nullptr;

protected:
    void done(int result) override;

private:
    void Next();
    void Back();
    void Finish();
    void RefreshPreview();
    void BuildTargetColumns();
    void ShowTargetControls();
    void CloseExcel();
    int NamesRow() const;

    TTextImporter &m_request;
    std::unique_ptr<TExcelOLE> m_excel;
    int m_fieldCount = 0;
    QString m_checkedSheet; // the worksheet read through for damage
    QString m_sheetDamage;  // why it cannot be read whole ("" when it can)
    bool m_running = false;
    QString m_createdTable; // the new table this wizard made ("" when none)
    qint64 m_rows = -1;
};
