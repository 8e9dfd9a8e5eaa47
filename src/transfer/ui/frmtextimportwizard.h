#pragma once
#include <QDialog>

#include "query/querytools.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QsciScintilla;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

// "Text Import Wizard": a delimited or fixed-width text file into a new or
// existing table. Pages: the file (or a saved ".qte" template); the format,
// guessed from a sample of the file, with the lines to skip; the delimiter
// and qualifier, or the fixed-width field layout; the target table; the
// proposed CREATE TABLE for a new one; the template to save. Finish saves
// the template and runs the import on a worker thread (Stop ends it after
// its current line), then reports.
class TfrmTextImportWizard : public QDialog
{
    Q_OBJECT
public:
    TfrmTextImportWizard(QWidget *parent, TTextImporter &request);

    // The delimiter the radio buttons give ("\t" for Tab, " " for Space).
    QString Delimiter() const;
    // The sample lines read (after the lines to skip).
    QStringList Sample() const { return m_sample; }
    // The rows inserted by the last run (-1 before one or when it could not
    // start).
    qint64 RowsImported() const { return m_rows; }
    const TTextImporter &Request() const { return m_request; }

    QStackedWidget *pgcMain = nullptr;
    QWidget *tbInputFile = nullptr;
    QWidget *tbChoseType = nullptr;
    QWidget *tbSelectDelimiter = nullptr;
    QWidget *tbFixedFields = nullptr;
    QWidget *tbTargetTable = nullptr;
    QWidget *tbCreateTableStatement = nullptr;
    QWidget *tbExportTemplate = nullptr;
    QLabel *lblHeader = nullptr;
    QPushButton *btnNewTemplate = nullptr;
    QPushButton *btnExistingTemplate = nullptr;
    QLineEdit *txtInputFile = nullptr;
    QLineEdit *txtExistingTemplate = nullptr;
    QLabel *lblSuggestedType = nullptr;
    QRadioButton *rdbDelimited = nullptr;
    QRadioButton *rdbFixedWidth = nullptr;
    QLineEdit *txtLinesToSkip = nullptr;
    QRadioButton *rdbTab = nullptr;
    QRadioButton *rdbSemicolon = nullptr;
    QRadioButton *rdbComma = nullptr;
    QRadioButton *rdbSpace = nullptr;
    QRadioButton *rdbPipe = nullptr;
    QRadioButton *rdbOther = nullptr;
    QLineEdit *txtOther = nullptr;
    QCheckBox *chkFirstRowFieldName = nullptr;
    QComboBox *cmbTextQualifier = nullptr;
    QTableWidget *grdFixedLength = nullptr;
    QPushButton *btnAddField = nullptr;
    QPushButton *btnRemoveField = nullptr;
    QRadioButton *rdbNewTable = nullptr;
    QLineEdit *txtNewTableName = nullptr;
    QRadioButton *rdbExistingTable = nullptr;
    QComboBox *cmbExistingTables = nullptr;
    QsciScintilla *txtSQLScript = nullptr;
    QLineEdit *txtExportTemplateFileName = nullptr;
    QCheckBox *chkSaveOnly = nullptr;
    QTableWidget *grdSample = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *pgbStatus = nullptr;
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
    bool RunSteps();
    void GoToFormatPage();
    void ReadSample();
    void GuessFormat();
    void ShowRawPreview();
    void ShowDelimitedPreview();
    void ShowFixedPreview();
    void NewLayout(int fields);
    void AddField();
    void RemoveField();
    void RecomputeLengths();
    bool LayoutHasErrors() const;
    void PrepareTargetPage();
    void BuildTargetColumns();
    void ShowTemplateSettings();
    void ShowProgress(int code, qint64 rows);
    void ShowTargetControls();

    TTextImporter &m_request;
    bool m_fromTemplate = false;
    QStringList m_sample;
    QStringList m_sampleEnds; // the line end of each sample line
    int m_firstLineLength = 0;
    int m_fieldCount = 0;
    int m_lastPercent = -1;
    QString m_estimateText;
    bool m_running = false;
    QString m_createdTable; // the new table this wizard made ("" when none)
    bool m_recomputing = false;
    qint64 m_rows = -1;
    QStringList m_names;              // the preview's field names
    QList<QStringList> m_previewRows; // the preview's data rows
};
