#pragma once
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QWidget;
class TDifferentiator;
class TDirectDB;

// The schema-diff wizard "Database Diff": a new or saved template, the two
// data sources, the objects and options to compare, the HTML options, a
// summary, then run, save or both. The comparison runs on a worker thread
// while the window stays live, so Stop works and the progress bar moves.
class TfrmDBDiff : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDBDiff(QWidget *owner);
    ~TfrmDBDiff() override;

    // Puts the template name in place; unless `prepareOnly`, opens the first
    // page ("Existing" chosen when a name is given) and runs modally.
    int ShowWithTemplate(const QString &templateFile, bool prepareOnly);
    TDifferentiator *Engine() const { return m_engine.get(); }

    // Progress of the comparison: kind 1 a status line; kind 2 "percent:text".
    void OnProgressMessage(int kind, const QString &text);

    void GoNext();
    void GoBack();
    void Finish();
    // While the comparison runs, closing the window asks it to stop instead.
    void reject() override;

private:
    QWidget *BuildTemplatePage();
    QWidget *BuildConnectPage();
    QWidget *BuildOptionsPage();
    QWidget *BuildHtmlPage();
    QWidget *BuildSummaryPage();
    QWidget *BuildRunPage();
    void ShowPage(QWidget *page);
    void ToggleConnection(bool sideA);
    void ShowConnected(TDirectDB *connection, bool sideA);
    void UpdatePlugins();
    void ShowDetailOptions();
    void SaveOptions();
    void BuildSummary();
    void RunWork(const std::function<void()> &work);

    std::unique_ptr<TDifferentiator> m_engine;
    bool m_working = false;

    QStackedWidget *pgMain = nullptr;
    QWidget *tbTemplate = nullptr, *tbConnectParam = nullptr, *tbSelectOptions = nullptr, *tbHTMLOptions = nullptr,
            *tbSummary = nullptr, *tbRunSave = nullptr;
    QPushButton *btnShowVideo = nullptr, *btnCancel = nullptr, *btnBack = nullptr, *btnNext = nullptr,
                *btnFinish = nullptr;
    QToolButton *btnNewTemplate = nullptr, *btnExistingTemplate = nullptr;
    QLineEdit *txtTemplateFileName = nullptr;
    QPushButton *btnBrowseTemplate = nullptr;
    QLineEdit *txtNickNameA = nullptr, *txtNickNameB = nullptr;
    QLabel *lblStatusA = nullptr, *lblStatusB = nullptr;
    QPushButton *btnConnA = nullptr, *btnConnB = nullptr;
    QComboBox *cmbUsersA = nullptr, *cmbUsersB = nullptr;
    QListWidget *chkPrimaryObj = nullptr, *chkDetailOptions = nullptr;
    QCheckBox *chkCaseSensitive = nullptr, *chkMatchSchema = nullptr, *chkBothDb = nullptr,
              *chkGenerateReportInMultipleFiles = nullptr, *chkHideMatchingEntries = nullptr;
    QLineEdit *txtReportFileName = nullptr;
    QRadioButton *rdbBuiltInCSS = nullptr, *rdbCustomCSS = nullptr;
    QLineEdit *txtCSSFileName = nullptr;
    QPushButton *btnBrowse3 = nullptr;
    QTableWidget *grdExtAttr = nullptr;
    QPlainTextEdit *txtSummary = nullptr;
    QToolButton *btnRunOnly = nullptr, *btnRunAndSave = nullptr, *btnSaveOnly = nullptr;
    QLabel *lblTemplate = nullptr;
    QLineEdit *txtSaveTemplate = nullptr;
    QPushButton *btnBrowse2 = nullptr;
    QLabel *lblProgress = nullptr;
    QProgressBar *pbProgress = nullptr;
    QCheckBox *chkAutoClose = nullptr;
};

// Gives the main window's "Schema Diff ..." command and the command line's
// schema-diff switch (in a run with windows) the wizard.
void InstallSchemaDiffWizard(QWidget *mainWindow);
