#pragma once
#include <QDialog>
#include <QHash>

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TDirectDB;
class TSchedTask;
class TTaskManager;
class TfrmWork;

// "Tabrix Task Scheduler": lists the scheduled tasks, shows the selected
// task's work item, adds, edits and deletes tasks, creates, edits and deletes
// their schedules, runs a task at once and shows its script. The task list is
// the process-wide one unless a test gives its own.
class TfrmScheduler : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmScheduler(QWidget *owner = nullptr);

    // Keeps the connection (its data source, user and password become a new
    // task's connection), fills the list and shows the window modally.
    int Execute(TDirectDB *connection, TfrmWork *window);
    // What Execute does before showing the window.
    void Prepare(TDirectDB *connection, TfrmWork *window);
    void SetTaskManager(TTaskManager *manager) { m_manager = manager; }
    // The connection values in place of a connection (tests).
    void SetConnectionValues(const QString &dsn, const QString &user, const QString &password);

    void FillTaskList();
    void ShowScheduleDetails();
    QString GetScriptsFolder();

    // The pop-up menu's commands.
    void RunNow();
    void DeleteTask();
    void ViewScript();
    // The ".qxf" association check the timer makes once.
    void tmrMainTimer();

    QLabel *Label1 = nullptr;
    QListWidget *lstTasks = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnModify = nullptr;
    QPushButton *btnSchedule = nullptr;
    QPushButton *btnDeleteSchedule = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *txtSchedule = nullptr;
    // What Run Now started and how it ended.
    QLabel *lblRunStatus = nullptr;
    QPushButton *btnShowVideo = nullptr;
    QPushButton *btnClose = nullptr;
    QTimer *tmrMain = nullptr;
    QMenu *ppmMain = nullptr;

private:
    TTaskManager *Manager() const;
    // The task of the selected row; null for row 0 or no row.
    TSchedTask *SelectedTask(bool *isTaskRow = nullptr) const;
    void AddTask();
    void ModifyTask();
    void CreateSchedule(const TSchedTask &task);
    void btnScheduleClick();
    void DeleteSchedule();
    void btnShowVideoClick();
    void lstTasksDblClick();

    TTaskManager *m_manager = nullptr;
    TfrmWork *m_window = nullptr;
    QString m_dsn;
    QString m_user;
    QString m_password;
    // Why a task's script could not be read, by task name.
    QHash<QString, QString> m_scriptErrors;
    bool m_selectionChanged = false;
};

// The web page of the scheduler's tutorial: the setting "TutorialWebHost"
// followed by its path; empty while the setting is empty.
QString SchedulerTutorialAddress();

// Makes Tools > "Scheduler ..." of the query window open the scheduler.
void InstallScheduler();
