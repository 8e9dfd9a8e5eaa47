#pragma once
#include <QDialog>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QWidget;
class TDataDifferentiator;
class TDirectDB;
struct TDFTableHolder;

// The data-diff wizard: a new or saved template, the two data sources, the
// tables of equal design on both sides, their key and compared columns,
// the report options, a summary, then run, save or both. Long work (the
// table fetch and the comparison) runs on a worker thread while the window
// stays live, so its Stop buttons work.
class TfrmDataDiff : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDataDiff(QWidget *owner);
    ~TfrmDataDiff() override;

    // Puts the template name in place; unless `prepareOnly`, opens the first
    // page ("Existing" chosen when a name is given) and runs modally.
    int ShowWithTemplate(const QString &templateFile, bool prepareOnly);
    TDataDifferentiator *Engine() const { return m_engine.get(); }

    // Progress of the comparison: kind 1 the status line, 2 the detail line.
    void OnProgressMessage(int kind, const QString &text);

    void GoNext();
    void GoBack();
    void RunAndSave();
    // While work runs, closing the window asks it to stop instead.
    void reject() override;

private:
    QWidget *BuildTemplatePage();
    QWidget *BuildConnectPage();
    QWidget *BuildFilterPage();
    QWidget *BuildSelectPage();
    QWidget *BuildHtmlPage();
    QWidget *BuildSummaryPage();
    QWidget *BuildRunPage();
    void ShowPage(QWidget *page);
    QWidget *CurrentPage() const;
    void ToggleConnection(bool sideA);
    void ShowConnected(TDirectDB *connection, QLabel *status, QPushButton *button, QComboBox *owners);
    void FetchCommonTables(bool views);
    TDFTableHolder *FindOrAddTablePair(const QString &name);
    void OpenTable();
    void EnsureFields(TDFTableHolder *pair);
    void ShowFieldStatus();
    void ToggleField(bool key);
    void SetAllChecks(bool invert);
    bool ValidateTableSelection();
    void BuildSummary();
    void UpdateRunButtons();
    // Runs `work` on a worker thread; the window stays live meanwhile.
    void RunWork(const std::function<void()> &work);
    void SetBusy(bool busy);

    std::unique_ptr<TDataDifferentiator> m_engine;
    QStringList m_namesB;         // side B's name of each entry of lstTables
    TDFTableHolder *m_current = nullptr;
    bool m_fetching = false;
    std::atomic<bool> m_fetchStop{false};
    bool m_existingTemplate = false;
    bool m_working = false;

    QStackedWidget *pgMain = nullptr;
    QWidget *tbTemplate = nullptr, *tbConnectParam = nullptr, *tbObjectFilter = nullptr, *tbSelectOptions = nullptr,
            *tbHTMLOptions = nullptr, *tbSummary = nullptr, *tbRunSave = nullptr;
    QPushButton *btnShowVideo = nullptr, *btnCancel = nullptr, *btnBack = nullptr, *btnNext = nullptr,
                *btnFinish = nullptr;
    QToolButton *btnNewTemplate = nullptr, *btnExistingTemplate = nullptr;
    QLineEdit *txtTemplateFileName = nullptr;
    QPushButton *btnBrowseTemplate = nullptr;
    QLineEdit *txtNickNameA = nullptr, *txtNickNameB = nullptr;
    QLabel *lblStatusA = nullptr, *lblStatusB = nullptr;
    QPushButton *btnConnA = nullptr, *btnConnB = nullptr;
    QComboBox *cmbUsersA = nullptr, *cmbUsersB = nullptr;
    QCheckBox *chkFetchTables = nullptr, *chkFetchViews = nullptr, *chkIgnoreOwner = nullptr;
    QLineEdit *txtObjectNameFilter = nullptr;
    QListWidget *lstTables = nullptr, *lstFields = nullptr;
    QPushButton *btnTogglePk = nullptr, *btnToggleField = nullptr;
    QLabel *lblFieldStatus = nullptr;
    QCheckBox *chkBothDb = nullptr;
    QWidget *pnlFetchTableStatus = nullptr;
    QPushButton *btnFetchTableStop = nullptr;
    QLineEdit *txtOutputFileName = nullptr, *txtOutputTableName = nullptr, *txtCSSFileName = nullptr;
    QCheckBox *chkGenerateMulitpleFiles = nullptr, *chkOutputHtml = nullptr, *chkOutputTable = nullptr;
    QRadioButton *rdbBuiltInCSS = nullptr, *rdbCustomCSS = nullptr;
    QPlainTextEdit *txtSummary = nullptr;
    QToolButton *btnRunOnly = nullptr, *btnRunAndSave = nullptr, *btnSaveOnly = nullptr;
    QLineEdit *txtSaveTemplate = nullptr;
    QPushButton *btnBrowse2 = nullptr;
    QLabel *lblProgress = nullptr, *lblProgressDetails = nullptr;
    QCheckBox *chkAutoClose = nullptr;
};

// Gives the main window's "Data Diff ..." command and the command line's
// data-diff switch (in a run with windows) the wizard.
void InstallDataDiffWizard(QWidget *mainWindow);
