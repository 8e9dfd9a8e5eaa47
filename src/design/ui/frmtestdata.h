#pragma once
#include "design/gendata.h"
#include "design/tdfieldinfo.h"

#include <QDialog>
#include <QList>
#include <QThread>

#include <atomic>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class TDirectDB;

// Runs one test-data engine's generateData on a thread of its own; the
// window owns it and joins it.
class TGenDataThread : public QThread
{
public:
    explicit TGenDataThread(TGenData *engine) : m_engine(engine) {}

protected:
    void run() override { m_engine->generateData(); }

private:
    TGenData *m_engine;
};

// The test-data wizard over one table of a connection: the proposed rule of
// each column (a double click leaves a column out), the run's options, and
// the run with its progress, Cancel and final count. The connection's data
// source, user, password and catalog are lent to the engine, which opens a
// connection of its own.
class TfrmTestData : public QDialog
{
public:
    TfrmTestData(QWidget *parent, TDirectDB *connection, const QString &owner, const QString &name);
    ~TfrmTestData() override;

    // Called on the window's thread for every event of the run.
    void OnGenerationProgress(const TGenDataEvent &event);
    bool IsRunning() const { return m_running; }
    QList<TTDFieldInfo> &Rules() { return m_rules; }
    TDGOptions &Options() { return m_options; }
    TGenData *Engine() const { return m_engine.get(); }
    // Starts a run from memory (no template file is written).
    void Generate();
    // Saves the rules, options and this connection's data as a template.
    bool SaveTemplate(const QString &fileName);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void FillList();
    void ShowRule(int row);
    void KeepRule(int row);
    void ShowPage(int page);
    bool LeaveOptions();
    void UpdateButtons();
    QString ListText(const TTDFieldInfo &rule) const;

    QList<TTDFieldInfo> m_rules;
    TDGOptions m_options;
    std::unique_ptr<TGenData> m_engine;
    std::unique_ptr<TGenDataThread> m_thread;
    std::atomic<bool> m_dying{false};
    bool m_running = false;
    bool m_closeAfterRun = false;
    int m_shownRow = -1;
    QLabel *lblTitle;
    QStackedWidget *pgcMain;
    QListWidget *lstMain;
    QButtonGroup *grpKind;
    QLabel *lblAnotherTable;
    QLineEdit *txtNullPercent;
    QLineEdit *txtRecords;
    QCheckBox *chkTransaction;
    QLabel *lblSummary;
    QProgressBar *pbMain;
    QPushButton *btnBack;
    QPushButton *btnNext;
    QPushButton *btnGenerate;
    QPushButton *btnSaveOnly;
    QPushButton *btnCancel;
    QPushButton *btnClose;
    QStatusBar *stbMain;
    QLabel *stbPanels[3];
};
