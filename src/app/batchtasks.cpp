#include "batchtasks.h"
#include "debuglog.h"
#include "msgbox.h"
#include "sqltext.h"
#include "startupsettings.h"
#include "automation/msgmanager.h"
#include "dbaccess/directdb.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QTextStream>

#include <cstdio>
#include <exception>

namespace {

void AppendToOutputFile(const QString &outputFile, const QString &line)
{
    if (outputFile.trimmed().isEmpty())
        return;
    QFile file(outputFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + "\r\n");
}

// One failure of the run: counted, and its text where someone will find it.
void Fail(const TCommandLineOptions &options, TBatchOutcome *outcome, const QString &text, bool toOutputFile = true,
          bool toDebugLog = true)
{
    ++outcome->Failures;
    outcome->FailureTexts.append(text);
    if (toDebugLog)
        DebugLog(text);
    if (toOutputFile)
        AppendToOutputFile(options.OutputFile, text);
    if (IsUnattended())
        std::fprintf(stderr, "Tabrix: %s\n", text.toLocal8Bit().constData());
}

void RunScript(const TCommandLineOptions &options, TBatchOutcome *outcome)
{
    outcome->ScriptRan = true;
    const QString &queryFile = options.QueryFile;
    if (!QFileInfo(queryFile).isFile()) {
        const QString line = QStringLiteral("Query file ") + queryFile + QStringLiteral(" was not found");
        if (!options.OutputFile.isEmpty()) {
            QFile out(options.OutputFile);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(line.toUtf8() + "\r\n");
        }
        DebugLog(line + QLatin1Char('.'));
        Fail(options, outcome, line, false, false);
        return;
    }
    QFile file(queryFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(options, outcome,
             QStringLiteral("Query file ") + queryFile + QStringLiteral(" could not be read: ") + file.errorString());
        return;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!stream.atEnd())
        lines.append(stream.readLine());
    QString script;
    for (const QString &line : lines)
        script += line + QStringLiteral("\r\n");
    if (GlobalParseComments)
        script = StripSqlComments(script);

    TDirectDB connection(options.User, options.Password, options.Dsn, options.OutputFile);
    int ran = 0;
    QString results;
    const int succeeded = connection.RunScriptToLog(script, &ran, &results, options.StopOnFirstError);
    outcome->StatementsRun = ran;
    outcome->FailedStatements = ran - succeeded;
    outcome->Failures += ran - succeeded;
}

// One template task: a missing file, a task this build cannot run, a failed
// task and an exception each count as a failure.
void RunTemplate(const TCommandLineOptions &options, TBatchOutcome *outcome, const QString &templateFile,
                 const TBatchTemplateTask &task, const QString &missingText, const QString &feature)
{
    if (templateFile.isEmpty())
        return;
    if (!QFileInfo(templateFile).isFile()) {
        DebugLog(missingText);
        Fail(options, outcome, missingText + QStringLiteral(": ") + templateFile, true, false);
        return;
    }
    if (!task) {
        Fail(options, outcome,
             feature + QStringLiteral(" is not built into this version of Tabrix; the template ") + templateFile
                 + QStringLiteral(" was not run"));
        return;
    }
    QString error;
    bool ok = false;
    try {
        ok = task(templateFile, &error);
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("unknown exception");
    }
    if (!ok)
        Fail(options, outcome,
             feature + QStringLiteral(" with the template ") + templateFile + QStringLiteral(" failed")
                 + (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
}

} // namespace

TBatchHooks DefaultBatchHooks()
{
    // Each engine puts its hook here as it comes into the program.
    return TBatchHooks();
}

TBatchOutcome RunBatchTasks(const TCommandLineOptions &options, const TBatchHooks &hooks)
{
    TBatchOutcome outcome;

    if (!options.Dsn.isEmpty() && !options.User.isEmpty() && !options.QueryFile.isEmpty()) {
        try {
            RunScript(options, &outcome);
        } catch (const std::exception &e) {
            Fail(options, &outcome,
                 QStringLiteral("Query file ") + options.QueryFile + QStringLiteral(" could not be run: ")
                     + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            Fail(options, &outcome,
                 QStringLiteral("Query file ") + options.QueryFile
                     + QStringLiteral(" could not be run: unknown exception"));
        }
    }

    if (!options.ExportTemplate.isEmpty()) {
        // The export writes its messages to the message log while it runs.
        TMessageManager *messages = TMessageManager::GetInstance();
        const bool exists = QFileInfo(options.ExportTemplate).isFile();
        if (exists) {
            messages->Clear();
            messages->SetCapturing(true);
        }
        RunTemplate(options, &outcome, options.ExportTemplate, hooks.Export,
                    QStringLiteral("Tabrix export template file not found"), QStringLiteral("Export"));
        if (exists)
            messages->SetCapturing(false);
    }
    RunTemplate(options, &outcome, options.HtmlTemplate, hooks.HtmlExport,
                QStringLiteral("HTML export template file not found"), QStringLiteral("HTML export"));
    RunTemplate(options, &outcome, options.SchemaDiffTemplate, hooks.SchemaDiff,
                QStringLiteral("DBDiff template file not found"), QStringLiteral("Schema comparison"));
    RunTemplate(options, &outcome, options.DataDiffTemplate, hooks.DataDiff,
                QStringLiteral("DBDiff template file not found"), QStringLiteral("Data comparison"));
    RunTemplate(options, &outcome, options.TestDataTemplate, hooks.TestData,
                QStringLiteral("Test data template file not found"), QStringLiteral("Test data generation"));

    if (options.ShowUsage)
        ShowInfo(UsageText());
    return outcome;
}

int BatchExitCode(const TBatchOutcome &outcome)
{
    return qBound(0, outcome.Failures, 255);
}
