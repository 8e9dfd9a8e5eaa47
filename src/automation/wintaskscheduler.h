#pragma once
// The task scheduler binding. On Linux no scheduler service takes work items,
// so this class keeps the scheduler's operations (create, enumerate, read,
// run now, edit, delete, with work-item status codes) and carries them out on
// the user's crontab: one tagged line per trigger starts the program on the
// task's script. It keeps its name because the scheduler window and the task
// scripts speak to it as to the scheduler.
#include <QDateTime>
#include <QString>
#include <QStringList>

// Status codes of a work item.
inline constexpr quint32 kTaskReady = 0x00041300;
inline constexpr quint32 kTaskRunning = 0x00041301;
inline constexpr quint32 kTaskNotScheduled = 0x00041305;

// The properties of one work item.
struct TTaskParams {
    QString account;
    QString password;
    QString application;
    QString comment;
    QString creator;
    QString parameters;
    QString workingDirectory;
    quint32 exitCode = 0xFFFFFFFF;
    quint32 maxRunTime = 0xFFFFFFFF; // milliseconds; 0xFFFFFFFF: no limit
    QDateTime mostRecentRunTime;      // invalid: never ran
    QDateTime nextRunTime;            // invalid: none
    quint32 status = 0;
    QStringList triggers; // cron expressions
    bool enabled = true;
};

// The schedule of the program's tasks on the user's crontab. A work item is a
// file "<safe name>.job" (0600) in "ScheduledJobs/" of the data folder (0700)
// holding the task's name, what to run, its triggers and last run. Every
// trigger of an enabled item is one crontab line tagged with the item's safe
// name and a hash of its scripts folder; the crontab is read with
// "crontab -l" and written whole with "crontab -" under a lock, and lines that
// are not ours stay byte for byte. The command is the setting
// "CrontabCommand" (default "crontab"). Each failing operation leaves its
// message in the object (GetMessage).
class TWinTaskScheduler
{
public:
    void Initialize();
    // False when an item of the name exists or its file cannot be written.
    bool CreateWorkItem(const QString &name);
    // Sets application, parameters, working directory and comment (those not
    // empty), then puts the item's lines into the crontab.
    bool SetWorkItemInfo(const QString &name, const TTaskParams &params);
    // `listedName` is the name followed by ".job".
    bool GetWorkItemInfo(const QString &listedName, TTaskParams *params);
    // Replaces the triggers, the enabled flag and the maximum run time, and
    // rewrites the item's crontab lines.
    bool SetSchedule(const QString &name, const QStringList &triggers, bool enabled, quint32 maxRunTime);
    void EnumWorkItems(QStringList *names);
    bool WorkItemExists(const QString &listedName);
    // Removes the item's crontab lines, then its file.
    bool DeleteWorkItem(const QString &name);
    // The item's stored properties without its status (no crontab read);
    // `storedName` receives the name it was made with.
    bool ReadWorkItem(const QString &name, TTaskParams *params, QString *storedName) { return LoadItem(name, params, storedName); }
    // Records a finished run (time and exit code) in the item's file.
    bool RecordRun(const QString &name, const QDateTime &when, int exitCode);
    QString GetStatusText(quint32 status);

    QString GetMessage() const { return m_message; }

    static QString JobsFolder();
    static QString SafeName(const QString &name);
    // The item's lock: held while a run of its script goes on.
    static QString LockFileName(const QString &name);
    // The log a task's runs append their output to (its crontab line's).
    static QString TaskLogFile(const QString &name);
    // The crontab line of one trigger; empty with *error when a path cannot
    // stand on a crontab line.
    static QString CrontabLine(const QString &trigger, const QString &name, const TTaskParams &params, QString *error);

    // The crontab as text; false when it cannot be read ("no crontab" is an
    // empty one).
    bool ReadCrontab(QString *text);
    bool WriteCrontab(const QString &text);

private:
    bool Fail(const QString &message);
    bool LoadItem(const QString &name, TTaskParams *params, QString *taskName = nullptr);
    bool SaveItem(const QString &name, const TTaskParams &params);
    bool Commit(const QString &name, const TTaskParams &old, const TTaskParams &params);
    bool ItemLines(const QString &name, const TTaskParams &params, QStringList *lines);
    // Drops the lines ending in one of `tags`, appends `lines`; `previous`
    // receives the crontab as it was. With `replacement` the crontab is
    // written as that text instead.
    bool RewriteCrontab(const QStringList &tags, const QStringList &lines, QString *previous,
                        const QString *replacement = nullptr);
    QString m_message;
};
