#pragma once
#include "compare/ui/diffwizard.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QTableWidget;
class TDifferentiator;

// The schema-diff wizard "Database Diff": a new or saved template, the two
// data sources, the objects and options to compare, the HTML options, a
// summary, then run, save or both. The comparison runs on a worker thread
// while the window stays live, so Stop works and the progress bar moves.
class TfrmDBDiff : public TDiffWizard
{
    Q_OBJECT
public:
    explicit TfrmDBDiff(QWidget *owner);
    ~TfrmDBDiff() override;

    TDifferentiator *Engine() const;

    // Progress of the comparison: kind 1 a status line; kind 2 "percent:text".
    void OnProgressMessage(int kind, const QString &text) override;

    void GoNext() override;
    void GoBack() override;
    void Finish();

private:
    QWidget *BuildOptionsPage();
    QWidget *BuildHtmlPage();
    void ShowPage(QWidget *page);
    void ConnectionsChanged() override;
    void RunEnded(bool stopped) override;
    void ShowDetailOptions();
    void SaveOptions();
    void BuildSummary();

    QWidget *tbSelectOptions = nullptr, *tbHTMLOptions = nullptr;
    QListWidget *chkPrimaryObj = nullptr, *chkDetailOptions = nullptr;
    QCheckBox *chkCaseSensitive = nullptr, *chkMatchSchema = nullptr, *chkBothDb = nullptr,
              *chkGenerateReportInMultipleFiles = nullptr, *chkHideMatchingEntries = nullptr;
    QLineEdit *txtReportFileName = nullptr;
    QRadioButton *rdbBuiltInCSS = nullptr, *rdbCustomCSS = nullptr;
    QLineEdit *txtCSSFileName = nullptr;
    QPushButton *btnBrowse3 = nullptr;
    QTableWidget *grdExtAttr = nullptr;
    QProgressBar *pbProgress = nullptr;
    int m_lastBelowFull = 0; // the bar's last value short of 100
};

// Gives the main window's "Schema Diff ..." command and the command line's
// schema-diff switch (in a run with windows) the wizard.
void InstallSchemaDiffWizard(QWidget *mainWindow);
