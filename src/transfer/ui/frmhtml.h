#pragma once
#include "transfer/htmlfmt.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QWidget;
class TDirectDB;

// The "Web Publishing Wizard": builds a new HTML export template page by page
// or picks an existing one, saves it when asked and publishes it. The pages
// are written on a worker thread while the window shows their progress; a
// failed run shows its reason and leaves the wizard open.
class TfrmHTML : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmHTML(QWidget *parent = nullptr);

    // Prepares the window for the SQL text and the connection and shows it
    // modally; returns when it closes.
    void Execute(const QString &sql, TDirectDB *connection);
    // The same preparation without showing (tests show it themselves).
    void Prepare(const QString &sql, TDirectDB *connection);

    void Next();
    void Back();
    void Finish();

    QStackedWidget *pgcMain = nullptr;
    QWidget *tbOpening = nullptr, *tbTemplate = nullptr, *tbTableProp = nullptr, *tbImages = nullptr,
            *tbTargetLoc = nullptr, *tbSaveTemplate = nullptr, *tbSummary = nullptr;
    QPushButton *btnNewTemplate = nullptr, *btnExistingTemplate = nullptr, *btnBrowseTemplateFile = nullptr;
    QLineEdit *txtTemplateFileName = nullptr;
    QLineEdit *txtHeader = nullptr, *txtFooter = nullptr, *txtRecPerPage = nullptr;
    QPushButton *btnHeaderBrowse = nullptr, *btnFooterBrowse = nullptr;
    QCheckBox *chkPages = nullptr, *chkLinkImages = nullptr, *chkAltProp = nullptr;
    QTabWidget *tabProps = nullptr;
    QLineEdit *txtHeaderProp = nullptr, *txtEvenRows = nullptr, *txtOddRows = nullptr, *txtEvenCols = nullptr,
              *txtOddCols = nullptr;
    QLabel *lblEvenRows = nullptr, *lblOddRows = nullptr, *lblEvenCols = nullptr, *lblOddCols = nullptr;
    QLineEdit *txtMoveFirst = nullptr, *txtMovePrevious = nullptr, *txtMoveNext = nullptr, *txtMoveLast = nullptr;
    QLineEdit *txtTargetLoc = nullptr, *txtFName = nullptr;
    QPushButton *btnBrowseTargetLoc = nullptr;
    QPushButton *btnRunOnly = nullptr, *btnRunAndSave = nullptr, *btnSaveOnly = nullptr, *btnSaveTmplateBrows = nullptr;
    QLineEdit *txtSaveTemplate = nullptr;
    QLabel *lblSaveTemplate = nullptr;
    QPlainTextEdit *txtSummary = nullptr;
    QPushButton *btnViewSQL = nullptr;
    QLabel *lblProgress1 = nullptr, *lblProgress2 = nullptr;
    QPushButton *btnClose = nullptr, *btnBack = nullptr, *btnNext = nullptr, *btnFinish = nullptr;

    THTMLFmt Template() const { return m_format; }
    QString SqlText() const { return m_sql; }
    // The reason of the last failed run ("" after a good one).
    QString LastFailure() const { return m_lastFailure; }

private:
    void BuildPages();
    void Show(QWidget *page);
    void UpdateOptionVisibility();
    void CreateDefaultIncludeFiles();
    void FormToTemplate();
    void TemplateToForm();
    void BuildSummary();
    bool CheckTableProperties();
    bool Publish();

    QString m_sql;
    TDirectDB *m_connection = nullptr;
    QString m_user, m_password, m_dataSource;
    THTMLFmt m_format;
    QString m_lastFailure;
    bool m_running = false;
};
