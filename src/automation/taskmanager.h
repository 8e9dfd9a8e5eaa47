#pragma once
#include <QList>
#include <QString>

#include <memory>

class TSchedTask;

// The process-wide list of scheduled tasks, loaded once from
// "ScheduleTasks.conf" in the data folder. Owns its tasks.
class TTaskManager
{
public:
    static TTaskManager *GetInstance();
    // A manager on an explicit settings file (tests); loads it.
    explicit TTaskManager(const QString &settingsFile);
    ~TTaskManager();

    void AddTask(TSchedTask *task);
    bool RemoveTask(TSchedTask *task);
    int GetCount() const { return int(m_tasks.size()); }
    TSchedTask *GetTask(int index) const { return m_tasks.at(index).get(); }
    // Exact, case-sensitive match.
    TSchedTask *FindTask(const QString &name) const;
    // The task whose script file name equals `task`'s, other than `task`.
    TSchedTask *FindSameScript(const TSchedTask *task) const;

    void LoadSettings();
    // Replaces the file whole (a temporary file renamed over it): a failed
    // write keeps the old file and gives false with *error set.
    bool SaveSettings(QString *error = nullptr) const;
    QString GetSettingsFileName() const { return m_settingsFile; }

private:
    QString m_settingsFile;
    QList<std::shared_ptr<TSchedTask>> m_tasks;
};
