#include "automation/taskscriptrun.h"
#include "app/msgmanager.h"
#include "app/programstart.h"
#include "automation/localfunctionrunner.h"
#include "query/scriptfile.h"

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

void InstallTaskScripts()
{
    SetUnattendedTaskRun([](const QString &file) { return RunTaskScriptFile(file); });
}
