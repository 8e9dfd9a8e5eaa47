#pragma once
#include "design/gendata.h"
#include "design/tdfieldinfo.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTimer;
class QsciScintilla;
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

// The test-data wizard over one table of a connection, in four pages: a new
// rule set or an existing template; the rule of each column (a double click
// leaves a column out); the run's options; the summary with the choice to
// run, run and save, or save the template, and the run with its progress,
// Cancel and final count. The engine always works on this connection's data
// source, user, password and catalog; a template gives rules and options.
class TfrmTestData : public QDialog
{
public:
    enum Page { kFirstPage = 0, kFormatPage = 1, kOptionPage = 2, kFinalPage = 3 };

    TfrmTestData(QWidget *parent, TDirectDB *connection, const QString &owner, const QString &name);
    ~TfrmTestData() override;

    // Called on the window's thread for every event of the run (counts
    // from the generating thread only by ShowPendingCount).
    void OnGenerationProgress(const TGenDataEvent &event);
    bool IsRunning() const { return m_running; }
    QList<TTDFieldInfo> &Rules() { return m_rules; }
    TDGOptions &Options() { return m_options; }
    TGenData *Engine() const { return m_engine.get(); }
    int CurrentField() const { return m_currentField; }
    // "&Next" (forward) and "&Back".
    void MovePage(bool forward);
    // "&Generate": runs from memory, runs and saves, or only saves, as the
    // Final page's choice says.
    void Generate();
    // Shows a column's rule on the Format page / takes it back (false: a
    // check failed and the user stays on the field).
    void ShowFormat(int field);
    bool SaveFormat(int field);
    // The summary of the Final page.
    QString SummaryText() const;
    // Whether numbers of an SQL type may carry a fraction ("Allow decimal
    // values" is offered and proposed).
    static bool allowsDecimals(int sqlType);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    QWidget *BuildFirstPage();
    QWidget *BuildFormatPage();
    QWidget *BuildOptionPage();
    QWidget *BuildFinalPage();
    void FillList();
    void RefreshItem(int row);
    void ShowPage(int page);
    void ShowOptions();
    void SaveOptions();
    bool LeaveFirstPage();
    // The engine over this window's rules, options and connection data.
    void MakeEngine();
    bool CheckRecordCount();
    void FillPredefinedFormats();
    void SelectPredefinedFormat(const QString &format);
    void UpdateSources(int field);
    void UpdateEnabling();
    void StartRun();
    // Shows the newest count the run left, if any.
    void ShowPendingCount();
    // Lets the status panel take the lines its text needs at the window's width.
    void FitStatusPanel();
    bool WriteTemplateTo(const QString &fileName);

    TDirectDB *m_connection;
    QString m_owner;
    QString m_name;
    QList<TTDFieldInfo> m_rules;
    QList<bool> m_autoIncrement; // per column, as the catalog reported it
    TDGOptions m_options;
    std::unique_ptr<TGenData> m_engine;
    std::unique_ptr<TGenDataThread> m_thread;
    std::atomic<bool> m_dying{false};
    std::atomic<qint64> m_pendingCount{-1}; // the newest count not yet shown
    QTimer *m_countTimer = nullptr;
    bool m_running = false;
    bool m_closeAfterRun = false;
    bool m_selecting = false;
    int m_currentField = -1;
    qint64 m_startMark = 0;
    QStringList m_predefined;
    // The input table shown in txtTableName, owner and name apart.
    QString m_shownInputOwner;
    QString m_shownInputTable;
    QString m_shownInputText;

    QLabel *lblTitle;
    QListWidget *lstMain;
    QLabel *imgMain;
    QStackedWidget *pgcMain;
    QPushButton *btnClose;
    QPushButton *btnBack;
    QPushButton *btnNext;
    QPushButton *btnGenerate;
    QStatusBar *stbMain;
    QLabel *stbPanels[3];
    // first page
    QRadioButton *rdbNew;
    QRadioButton *rdbExisting;
    QLineEdit *txtTemplateFileName;
    QPushButton *btnBrowseTemplate;
    // Format page
    QGroupBox *grpDataFormat;
    QButtonGroup *grpKind;
    QLineEdit *txtPercentNull;
    QStackedWidget *pgcDetail;
    QRadioButton *rdbIntFormatRange;
    QRadioButton *rdbIntSequencial;
    QLineEdit *txtIntStart;
    QLineEdit *txtIntEnd;
    QLineEdit *txtIntSeqStart;
    QCheckBox *chkIntAllowDecimals;
    QComboBox *cmbPredefined;
    QPushButton *btnNewFormat;
    QLineEdit *txtStringFormat;
    QCheckBox *chkMaxLength;
    QCheckBox *chkStringMustBeUnique;
    QLineEdit *txtStartingValue;
    QLineEdit *txtDateStart;
    QLineEdit *txtDateEnd;
    QCheckBox *chkGenerateTime;
    QRadioButton *rdbBitOn;
    QRadioButton *rdbBitOff;
    QLineEdit *txtPKIntSeed;
    QLineEdit *txtPKIntInc;
    QCheckBox *chkAutoNumber;
    QRadioButton *rdbPKCharNumeric;
    QLineEdit *txtPKCharSeed;
    QCheckBox *chkPKCharPadding;
    QLineEdit *txtPKCharPadding;
    QRadioButton *rdbPKCharFormatted;
    QLineEdit *txtPKCharFormat;
    QCheckBox *chkPKCharFormatStart;
    QLineEdit *txtPKCharFormatStart;
    QCheckBox *chkPKCharMaxLen;
    QLineEdit *txtPKDateSeed;
    QCheckBox *chkPKDateIncTime;
    QLineEdit *txtPKDateNumRecPerDay;
    QLabel *lblPKDateNumRecPerDay;
    QLineEdit *txtTextFileName;
    QLineEdit *txtFileTokenNum;
    QRadioButton *rdbSequencialRead;
    QRadioButton *rdbRandomRead;
    QLineEdit *txtFileNumCache;
    QLineEdit *txtFilePercentCache;
    QLabel *lblAnotherTable;
    QLineEdit *txtTableName;
    QLineEdit *txtFieldName;
    QLineEdit *txtTableNumCache;
    QLineEdit *txtTablePercentCache;
    // Options page
    QLineEdit *txtNumRecs;
    QCheckBox *chkTransaction;
    QCheckBox *chkAutoCommit;
    QCheckBox *chkAutoRollback;
    QCheckBox *chkRunIntermQuery;
    QLineEdit *txtIntermRecNumber;
    QsciScintilla *txtQuery;
    // Final page
    QRadioButton *rdbRunOnly;
    QRadioButton *rdbRunSave;
    QRadioButton *rdbSaveOnly;
    QLineEdit *txtSaveTemplate;
    QPushButton *btnBrowseSave;
    QLabel *lblSummary;
    QPlainTextEdit *txtSummary;
    QLabel *lblProgress;
    QProgressBar *pgbStatus;
    QPushButton *btnCancel;
};
