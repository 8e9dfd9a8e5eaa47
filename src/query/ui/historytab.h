#pragma once
#include "query/historian.h"
#include "query/ui/historymodel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;
class QWidget;
class QsciScintilla;
class TfrmCmdHistory;

// What the History tab needs from the query window it sits in.
class IHistoryTabHost
{
public:
    virtual ~IHistoryTabHost() = default;
    // The query window: parent of the tab's pop-ups, dialogs and the command
    // list window, and the receiver of the run-again message (3033).
    virtual QWidget *Window() = 0;
    // Whether the window has a connection, and the connection's name for its
    // history and log files (empty without one).
    virtual bool HasConnection() const = 0;
    virtual QString ConnectionName() const = 0;
    // Puts a statement into the query editor at the caret (over the
    // selection) and shows the Query tab.
    virtual void PutIntoEditor(const QString &text) = 0;
    // The window's Copy on the focused control.
    virtual void CopyFocusedToClipboard() = 0;
    // The status bar's outcome of the run (panel 4), for the log's footer.
    virtual QString RunOutcomeText() const = 0;
};

// The History tab of a query window: it owns the history of the window's
// statements (the historian and the grid's model), the history grid and its
// text view, the tool-bar's Run/Configure/filter controls, the tab's pop-ups,
// the command list and its window, the history file and the result log of
// a run.
class THistoryTab : public QObject
{
    Q_OBJECT
public:
    // Builds the tab's controls into `page` (the History tab page) and
    // `toolBar` (its tool-bar panel) and sizes the ring from the settings.
    THistoryTab(std::unique_ptr<IHistoryTabHost> host, QWidget *page, QWidget *toolBar);
    ~THistoryTab() override;

    QTableView *grdHistory = nullptr;
    QsciScintilla *txtHistory = nullptr;
    QToolButton *btnRunHistory = nullptr;
    QToolButton *btnHistoryConfig = nullptr;
    QLineEdit *txtHistorySearch = nullptr;
    QToolButton *btnHistorySearch = nullptr;
    QMenu *ppmHistoryPopup = nullptr;
    QAction *RunQuery1 = nullptr;
    QAction *Copytoclipboard4 = nullptr;
    QAction *ClearFilter1 = nullptr;
    QAction *ClearHistory1 = nullptr;
    QMenu *ppmHistory = nullptr;
    QAction *Persisthistoricdata1 = nullptr;
    QAction *Modifyhistoriccount1 = nullptr;
    THistorian historian;
    QStringList commandList;                        // newest first
    TfrmCmdHistory *commandHistoryWindow = nullptr; // created on first use
    THistoryModel *HistoryModel() const { return m_historyModel; }

    void SizeHistoryColumns();
    void UpdateHistoryRowCount();
    void ShowHistoryEntryText();
    void ApplyHistoryFilter();
    void ClearHistoryFilter();
    void btnRunHistoryClick();
    void ClearHistory1Click();
    void Persisthistoricdata1Click();
    void Modifyhistoriccount1Click();
    // The answer of "Modify historic count": false (and "Invalid number
    // specified") for text that is no number of 1 or more.
    bool ApplyHistoricCount(const QString &answer);
    // The connection's name for its history and log files.
    QString HistoryConnectionName() const;

    // A statement of a run: an entry with its text, the time since the run
    // started, its rows and kind (a THistoryKind).
    void AddHistoryItem(const QString &statement, qint64 durationMs, qint64 rows, int kind);
    // A run's whole text joins the command list (at most "MaxHistory").
    void AddToCommandHistory(const QString &text);
    // The command list's window on the list as it is now; nothing when empty.
    void ShowCommandHistory();
    // The text message 3033 runs again: source 1 a history grid row (1 the
    // top), 0 a command-list item (0 the newest). False when a grid row
    // holds no entry.
    bool TextToRunAgain(int index, int source, QString *text) const;

    // After a connect: the history becomes the file's entries.
    void LoadHistory();
    // The end of a run: the background save and the log's footer.
    void EndRunHistoryAndLog();
    void LogStatementOutcome(const QString &statement);
    void WriteQueryLog(const QString &text);

private:
    void BuildControls(QWidget *page, QWidget *toolBar);

    std::unique_ptr<IHistoryTabHost> m_host;
    // The grid's model (a child of the grid); it reads the historian, so it
    // is let go of before the historian goes.
    QPointer<THistoryModel> m_historyModel;
    QString m_logName; // the log this run opened, empty when none
};
