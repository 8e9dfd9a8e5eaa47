/*
 * Holds the scheduled tasks in memory and moves them to and from an ini text. Loading makes one
 * task per section and lets it read its own values; saving has the tasks write themselves into a
 * fresh text that replaces the file. Adding and removing change only the list until SaveSettings
 * is called.
 */
#include "automation/taskmanager.h"

#include "app/datafolder.h"
#include "automation/initext.h"
#include "automation/schedtask.h"

#include <QFile>
#include <QSaveFile>

TTaskManager *TTaskManager::GetInstance()
{
    static TTaskManager *instance = new TTaskManager(GetDataFolder() + QStringLiteral("ScheduleTasks.conf"));
    return instance;
}

TTaskManager::TTaskManager(const QString &settingsFile)
    : m_settingsFile(settingsFile)
{
    LoadSettings();
}

TTaskManager::~TTaskManager() = default;

void TTaskManager::AddTask(TSchedTask *task)
{
    // The list takes ownership, so the pointer must come from new and be added once; a second
    // shared_ptr on it would delete it twice.
    m_tasks.append(std::shared_ptr<TSchedTask>(task));
}

bool TTaskManager::RemoveTask(TSchedTask *task)
{
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks[i].get() == task) {
            m_tasks.removeAt(i);
            return true;
        }
    }
    return false;
}

TSchedTask *TTaskManager::FindTask(const QString &name) const
{
    for (const auto &t : m_tasks)
        if (t->TaskName == name)
            return t.get();
    return nullptr;
}

TSchedTask *TTaskManager::FindSameScript(const TSchedTask *task) const
{
    for (const auto &t : m_tasks)
        if (t.get() != task && t->GetScriptFileName() == task->GetScriptFileName())
            return t.get();
    return nullptr;
}

void TTaskManager::LoadSettings()
{
    // Emptied before the open, so an unreadable file leaves no tasks; pointers handed out earlier
    // end here.
    m_tasks.clear();
    QFile file(m_settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    TIniText ini;
    ini.Parse(QString::fromUtf8(file.readAll()));
    for (const QString &section : ini.Sections()) {
        auto *task = new TSchedTask;
        task->ReadSettings(ini, section);
        AddTask(task);
    }
}

bool TTaskManager::SaveSettings(QString *error) const
{
    TIniText ini;
    for (const auto &t : m_tasks)
        t->WriteSettings(ini);
    QSaveFile file(m_settingsFile);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.write(ini.Text().toUtf8());
        // commit also fails when the write before it failed, so one check covers both.
        ok = file.commit();
    }
    if (!ok && error)
        *error = QStringLiteral("Cannot save %1: %2").arg(m_settingsFile, file.errorString());
    return ok;
}
