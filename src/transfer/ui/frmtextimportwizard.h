#pragma once
#include <QDialog>

#include "query/querytools.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// Imports a delimited text file into an existing table of the window's
// catalog: the file, its delimiter and qualifier, the lines to skip and
// whether the first line names the fields, a preview of its first lines, the
// target table. The run goes on a worker thread; Stop ends it after its
// current line.
class TfrmTextImportWizard : public QDialog
{
    Q_OBJECT
public:
    TfrmTextImportWizard(QWidget *parent, TTextImporter &request);

    // The delimiter the settings give ("\t" for Tab, " " for Space).
    QString Delimiter() const;
    // Runs the import with the settings shown; the rows inserted (-1 when it
    // could not start).
    qint64 RunImport();

    QLineEdit *edtFileName = nullptr;
    QComboBox *cmbDelimiter = nullptr;
    QComboBox *cmbQualifier = nullptr;
    QCheckBox *chkFirstRowHasNames = nullptr;
    QSpinBox *spnLinesToSkip = nullptr;
    QPlainTextEdit *memPreview = nullptr;
    QComboBox *cmbTargetTable = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnClose = nullptr;
    QLabel *lblProgress = nullptr;

private:
    void ShowPreview();
    void ShowProgress(int code, qint64 rows);

    TTextImporter &m_request;
    bool m_running = false;
};
