#pragma once
#include <QDialog>

#include <atomic>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class TDirectDB;
class TScriptBatchRun;

// "Script Execution Wizard": runs a list of SQL script files on the
// connection of the query window that opened it, with a run log.
class TfrmScripter : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmScripter(QWidget *owner = nullptr);
    ~TfrmScripter() override;

    // Takes the connection (not owned), resets the labels and shows the
    // window modally.
    int Execute(TDirectDB *connection);
    void SetConnection(TDirectDB *connection) { m_connection = connection; }
    // Appends files as a drop does: ".sql" and ".qwb" at once, others after a
    // question; missing files are passed over.
    void AddDroppedFiles(const QStringList &files);
    void ResetStatus();

    QListWidget *lstFiles = nullptr;
    QPushButton *btnAddFiles = nullptr;
    QPushButton *btnExecute = nullptr;
    QPushButton *btnClose = nullptr;
    QLabel *lblTotalFiles = nullptr;
    QLabel *lblExecuting = nullptr;
    QLabel *lblSuccessCount = nullptr;
    QLabel *lblErrorCount = nullptr;
    QProgressBar *pgrCurrentFile = nullptr;
    QProgressBar *pgrAllFiles = nullptr;

    // The log of the last run ("" before one).
    QString LastLogPath() const { return m_lastLog; }

    bool Running() const { return m_running; }
    // Escape and the title bar's close wait while a run is going.
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void btnAddFilesClick();
    void btnExecuteClick();
    void RunAll();
    void ShowFileCount();

    TDirectDB *m_connection = nullptr;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    QString m_lastLog;
};

// Gives the query window's "Scripting Wizard..." its window.
void InstallScripter();
