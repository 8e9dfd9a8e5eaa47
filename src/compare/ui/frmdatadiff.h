#pragma once
#include "compare/ui/diffwizard.h"

#include <QStringList>

#include <atomic>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class TDataDifferentiator;
struct TDFTableHolder;

// The data-diff wizard: a new or saved template, the two data sources, the
// tables of equal design on both sides, their key and compared columns,
// the report options, a summary, then run, save or both. Long work (the
// table fetch and the comparison) runs on a worker thread while the window
// stays live, so its Stop buttons work.
class TfrmDataDiff : public TDiffWizard
{
    Q_OBJECT
public:
    explicit TfrmDataDiff(QWidget *owner);
    ~TfrmDataDiff() override;

    TDataDifferentiator *Engine() const;

    // Progress of the comparison: kind 1 the status line, 2 the detail line.
    void OnProgressMessage(int kind, const QString &text) override;

    void GoNext() override;
    void GoBack() override;
    void RunAndSave();

private:
    QWidget *BuildFilterPage();
    QWidget *BuildSelectPage();
    QWidget *BuildHtmlPage();
    void ConnectionsChanged() override;
    void StopRequested() override { m_fetchStop = true; }
    void FetchCommonTables(bool views);
    TDFTableHolder *FindOrAddTablePair(const QString &name);
    void OpenTable();
    void EnsureFields(TDFTableHolder *pair);
    void ShowFieldStatus();
    void ToggleField(bool key);
    void SetAllChecks(bool invert);
    bool ValidateTableSelection();
    void BuildSummary();

    QStringList m_namesB;         // side B's name of each entry of lstTables
    TDFTableHolder *m_current = nullptr;
    bool m_fetching = false;
    std::atomic<bool> m_fetchStop{false};
    bool m_existingTemplate = false;

    QWidget *tbObjectFilter = nullptr, *tbSelectOptions = nullptr, *tbHTMLOptions = nullptr;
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
    QLabel *lblProgressDetails = nullptr;
};

// Gives the main window's "Data Diff ..." command and the command line's
// data-diff switch (in a run with windows) the wizard.
void InstallDataDiffWizard(QWidget *mainWindow);
