#pragma once
#include "transfer/exporttoscript.h"
#include "transfer/statusholder.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;
class QsciScintilla;
class TDirectDB;

// The "Data Scripting Wizard": the target table and the scripting options
// (or a scripting template), then the INSERT script of a statement's rows in
// an editor, from where it is saved or copied. The script is made on a worker
// thread; its lines reach the editor in batches and Stop ends it after the
// current row.
class TfrmExportToScriptDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExportToScriptDlg(QWidget *parent = nullptr);

    // Puts the text and the table into the wizard's generator and shows it
    // modally.
    void Execute(TDirectDB *connection, const QString &sql, const QString &table);
    void Prepare(TDirectDB *connection, const QString &sql, const QString &table);

    void Next();
    void Back();
    void Finish();
    // Saves the editor's text to the file as it stands (UTF-8); false with a box on failure.
    bool SaveTo(const QString &fileName);

    const TExportToScript &Generator() const { return m_generator; }
    TScriptResult LastResult() const { return m_result; }

    QStackedWidget *pgcMain = nullptr;
    QWidget *tbPickTemplate = nullptr, *tbOptions = nullptr, *tbResults = nullptr;
    QPushButton *btnNewTemplate = nullptr, *btnExistingTemplate = nullptr, *btnBrowseTemplate = nullptr;
    QLineEdit *txtTemplateFileName = nullptr;
    QLineEdit *txtTableName = nullptr;
    QRadioButton *rdbNLReplaceCRLF = nullptr, *rdbNLAsIs = nullptr, *rdbNLIgnore = nullptr, *rdbNLComment = nullptr;
    QCheckBox *chkGenCreateTable = nullptr, *chkQueryTerminator = nullptr, *chkSaveTemplate = nullptr;
    QLineEdit *txtTemplateFileName2 = nullptr;
    QLabel *lblTemplateFileName2 = nullptr;
    QsciScintilla *txtResults = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnStop = nullptr, *btnSave = nullptr;
    QPushButton *btnCancel = nullptr, *btnBack = nullptr, *btnNext = nullptr, *btnFinish = nullptr;

private:
    void Build();
    void FillOptions();

    TDirectDB *m_connection = nullptr;
    TExportToScript m_generator;
    TStatusHolder *m_holder = nullptr; // the running run's, else none
    TScriptResult m_result;
    bool m_templateLoaded = false;
};
