/*
 * Holds the start-up steps that need no window and strings them together into a complete
 * unattended run. That run opens the settings store before anything reads a setting, handles the
 * debug switch, does the batch tasks, then the task script if one was given, and adds up the
 * failures into the exit code. The script runner is a callback that has to be installed before the
 * run starts.
 */
#include "app/programstart.h"
#include "app/batchtasks.h"
#include "app/cmdline.h"
#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/globals.h"
#include "app/msgbox.h"
#include "app/msgmanager.h"
#include "app/settingsstore.h"
#include "app/shellutil.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <limits>

bool StartDebugMode(const QStringList &arguments, QString *fileToOpen)
{
    bool debug = false;
    ParseDebugAndFile(arguments, &debug, fileToOpen);
    GlobalDebugMode = debug;
    if (GlobalDebugMode) {
        GlobalDebugLogHandle = OpenDebugLog(GetDataFolder() + QStringLiteral("debug.log"));
        // A log that fails to open skips only the banner; the program still counts as being in
        // debug mode.
        if (GlobalDebugLogHandle > 0) {
            const QString rule(60, QLatin1Char('-'));
            DebugLog(rule);
            DebugLog(QStringLiteral("|                  NEW DEBUG STARTED                        |"));
            DebugLog(rule);
        }
    }
    return GlobalDebugMode;
}

bool TakeSqlExtensionWhenFree()
{
    const QString registered = GetAssociatedProgram(QStringLiteral("sql"));
    const QString self = GetProgramFolder() + GetProgramFileName();
    // Three cases: no owner, so the extension is taken and there is nothing to ask; an owner whose
    // path contains "tabrix" in any case, so false; another owner, where the setting decides.
    if (registered.isEmpty()) {
        AssociateExtension(QStringLiteral("sql"), self);
        return false;
    }
    return !registered.contains(QLatin1String("tabrix"), Qt::CaseInsensitive)
        && ReadSetting(QStringLiteral("AskAssoc"), QStringLiteral("Yes")) == QLatin1String("Yes");
}

void FinishProgramStart()
{
    QDir(GetDataFolder()).mkpath(QStringLiteral("cache"));
    TMessageManager::GetInstance()->SetCapturing(false);
    TabrixConfiguration::Instance();
}

namespace {
TUnattendedTaskRun &unattendedTaskRun()
{
    // A function-local static is built on first use, so the runner can be installed from another
    // file's static initialiser whatever the order.
    static TUnattendedTaskRun run;
    return run;
}
} // namespace

void SetUnattendedTaskRun(TUnattendedTaskRun run)
{
    unattendedTaskRun() = std::move(run);
}

bool IsTaskScriptFile(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".qxf"), Qt::CaseInsensitive)
        || fileName.endsWith(QLatin1String(".tabrixscript"), Qt::CaseInsensitive);
}

int RunUnattendedProgram(const QStringList &arguments)
{
    // Comes first so that a box raised by any later step is logged instead of waiting for a
    // person.
    SetUnattended(true);
    GlobalDebugMode = false;
    GlobalStartupTipPending = true;
    // Until the store is open, ReadSetting returns just the defaults passed to it.
    OpenSettingsStore();
    // No screen: the stored placement is kept as it is (no edge is moved in).
    const WindowPlacement placement = LoadStartupValues(std::numeric_limits<int>::max() / 2,
                                                        std::numeric_limits<int>::max() / 2);
    FileToOpen.clear();
    StartDebugMode(arguments, &FileToOpen);
    TakeSqlExtensionWhenFree(); // nobody can answer the question of another owner
    TCommandLineOptions options;
    ParseCommandLine(arguments, &options);
    FinishProgramStart();

    const TBatchOutcome outcome = RunBatchTasks(options);
    int code = BatchExitCode(outcome);
    if (IsTaskScriptFile(FileToOpen)) {
        // The task script runs after the batch tasks; its counted errors and
        // its own failures join theirs in the exit code.
        int failures = 1;
        if (unattendedTaskRun())
            failures = unattendedTaskRun()(FileToOpen);
        else
            std::fprintf(stderr, "Tabrix: %s was not run: task scripts are not available in this build.\n",
                         qPrintable(FileToOpen));
        // An exit status keeps only eight bits, so a sum of 256 would look like success; 250 and
        // 10 give 255 here.
        code = std::min(255, code + failures);
    }
    // A run that failed ends without the close handling, as a window's run does.
    CloseDebugLog();
    // Only a run with code 0 writes its placement and error limit back to the settings.
    if (code == 0) {
        SaveWindowPlacement(placement);
        WriteSetting(QStringLiteral("MaxErrorsInExport"), QString::number(GlobalMaxErrorsInExport));
    }
    return code;
}
