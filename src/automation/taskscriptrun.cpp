#include "automation/taskscriptrun.h"
#include "app/msgmanager.h"
#include "app/programstart.h"
#include "automation/localfunctionrunner.h"
#include "automation/wintaskscheduler.h"
#include "query/scriptfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cstdio>

int RunTaskScriptFile(const QString &scriptFile)
{
    QString script;
    QString error;
    if (!TScriptFile::Read(scriptFile, &script, nullptr, &error)) {
        std::fprintf(stderr, "Tabrix: %s\n", qPrintable(error));
        return 1;
    }
    TMessageManager *messages = TMessageManager::GetInstance();
    messages->Clear();
    messages->SetCapturing(true);
    TLocalFunctionRunner runner(nullptr);
    runner.RunTaskScript(script);
    messages->SetCapturing(false);
    // Whoever started the run (a cron line, a shell) sees what went wrong.
    const QString errorLog = messages->GetErrorLog();
    if (!errorLog.isEmpty())
        std::fputs(errorLog.toLocal8Bit().constData(), stderr);
    for (const QString &text : runner.RunFailureTexts())
        std::fprintf(stderr, "Tabrix: %s\n", qPrintable(text));
    const qint64 total = qint64(messages->GetErrorCount()) + runner.RunFailures();
    return int(std::min<qint64>(255, total));
}

int RunScheduledScriptFile(const QString &scriptFile)
{
    // A script with a work item of its own (same file, same folder) holds the
    // item's lock while it runs, so the scheduler window shows it running,
    // and records when it ran and how it ended.
    const QFileInfo info(scriptFile);
    const QString safe = info.completeBaseName();
    TWinTaskScheduler scheduler;
    QString itemName;
    QStringList names;
    scheduler.EnumWorkItems(&names);
    for (const QString &listed : names) {
        const QString name = listed.chopped(4);
        TTaskParams params;
        QString stored;
        if (TWinTaskScheduler::SafeName(name) == safe && scheduler.ReadWorkItem(name, &params, &stored) && stored == name
            && params.application == info.fileName()
            && QFileInfo(params.workingDirectory).canonicalFilePath() == info.absoluteDir().canonicalPath())
            itemName = name;
    }
    if (itemName.isEmpty())
        return RunTaskScriptFile(scriptFile);
    QLockFile lock(TWinTaskScheduler::LockFileName(itemName));
    lock.setStaleLockTime(0);
    const bool locked = lock.tryLock(0);
    const int code = RunTaskScriptFile(scriptFile);
    scheduler.RecordRun(itemName, QDateTime::currentDateTime(), code);
    if (locked)
        lock.unlock();
    return code;
}

void InstallTaskScripts()
{
    SetUnattendedTaskRun([](const QString &file) { return RunScheduledScriptFile(file); });
    InstallExportTargetCalls();
    InstallDataBagExportScripts();
}
