#include "app/batchtasks.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "app/textutil.h"
#include "app/startupsettings.h"
#include "app/msgmanager.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace {

// What became of the output file ("-o") in this run: a failed write, flush or
// close of it is one failure of the run however many lines it cost.
struct OutputFileState {
    bool failed = false; // a failure was seen (and is reported once)
    QString reason;      // a failure still to be reported; "" when none
};

OutputFileState &outputState()
{
    static OutputFileState state;
    return state;
}

void NoteOutputFailure(const QString &reason)
{
    OutputFileState &state = outputState();
    if (state.failed)
        return;
    state.failed = true;
    state.reason = reason.isEmpty() ? QStringLiteral("not every byte was written") : reason;
}

// Writes `bytes` to the open file and closes it; false (with the failure
// noted) when a write, the flush or the close failed.
bool WriteAndClose(QFile &file, const QByteArray &bytes)
{
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    QString reason = file.errorString();
    file.close();
    if (written && file.error() == QFileDevice::NoError)
        return true;
    if (written)
        reason = file.errorString();
    NoteOutputFailure(reason);
    return false;
}

void AppendToOutputFile(const QString &outputFile, const QString &line)
{
    if (outputFile.trimmed().isEmpty())
        return;
    QFile file(outputFile);
    if (!file.open(AppendOpenMode(outputFile))) {
        NoteOutputFailure(file.errorString());
        return;
    }
    WriteAndClose(file, line.toUtf8() + "\r\n");
}

// A line for whoever follows the run: the debug log, the output file ("-o")
// and, when no one watches, the standard error stream.
void Report(const TCommandLineOptions &options, const QString &text, bool toOutputFile = true, bool toDebugLog = true,
            bool toErrorStream = true)
{
    if (toDebugLog)
        DebugLog(text);
    if (toOutputFile)
        AppendToOutputFile(options.OutputFile, text);
    if (toErrorStream && IsUnattended())
        std::fprintf(stderr, "Tabrix: %s\n", text.toLocal8Bit().constData());
}

// One failure of the run: counted, and its text where someone will find it.
void Fail(const TCommandLineOptions &options, TBatchOutcome *outcome, const QString &text, bool toOutputFile = true,
          bool toDebugLog = true)
{
    ++outcome->Failures;
    outcome->FailureTexts.append(text);
    Report(options, text, toOutputFile, toDebugLog);
}

// Whether the output file can be written (created when it does not exist);
// the reason in *error when not. No output file: nothing to write.
bool OutputFileWritable(const QString &outputFile, QString *error)
{
    if (outputFile.trimmed().isEmpty())
        return true;
    QFile file(outputFile.trimmed());
    if (file.open(AppendOpenMode(file.fileName())))
        return true;
    *error = file.errorString();
    // Reported as such: the later lines that cannot reach it add nothing.
    outputState().failed = true;
    return false;
}

// No login dialog while the script run connects: it connects with what the
// command line gave, and a data source without a user takes its own settings.
class NoOneAsked
{
public:
    NoOneAsked() : m_was(IsUnattended()) { SetUnattended(true); }
    ~NoOneAsked() { SetUnattended(m_was); }
    NoOneAsked(const NoOneAsked &) = delete;
    NoOneAsked &operator=(const NoOneAsked &) = delete;

private:
    bool m_was;
};

} // namespace

qsizetype FirstLineNotUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype line = 1;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == '\n')
                ++line;
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in
        // (no overlong forms, no surrogates, nothing above U+10FFFF).
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return line;
        }
        if (i + length > n || p[i + 1] < low || p[i + 1] > high)
            return line;
        for (int k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return line;
        }
        i += length;
    }
    return 0;
}

QByteArray LinesWithCrLf(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    const char *data = bytes.constData();
    qsizetype bareLineFeeds = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            ++bareLineFeeds;
    }
    if (n == 0 || (bareLineFeeds == 0 && data[n - 1] == '\n'))
        return bytes; // already in that form: shared, not copied
    QByteArray out;
    out.reserve(n + bareLineFeeds + 2);
    qsizetype start = 0;
    while (start < n) {
        const qsizetype lineFeed = bytes.indexOf('\n', start);
        qsizetype end = lineFeed < 0 ? n : lineFeed;
        // The CR of a CR LF, and a CR that ends the file, belong to no line.
        if (end > start && data[end - 1] == '\r')
            --end;
        out.append(data + start, end - start);
        out.append("\r\n", 2);
        start = lineFeed < 0 ? n : lineFeed + 1;
    }
    return out;
}

namespace {

// The query file's text: its lines, each followed by CR LF. Read whole and
// converted once, so a file costs a small multiple of its size whatever the
// length of its lines. UTF-8 unless a byte-order mark says otherwise; the
// first line with bytes that are not UTF-8 goes to *badLine (0: none).
QString ReadQueryFile(QFile &file, qsizetype *badLine)
{
    *badLine = 0;
    QByteArray bytes = file.readAll();
    file.close();
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    if (marked && *marked != QStringConverter::Utf8) {
        // UTF-16 or UTF-32 with its byte-order mark.
        QStringDecoder decoder(*marked);
        const QString text = decoder.decode(bytes);
        bytes = text.toUtf8();
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    *badLine = FirstLineNotUtf8(bytes);
    bytes = LinesWithCrLf(bytes);
    QString script = QString::fromUtf8(bytes);
    bytes.clear();
    bytes.squeeze();
    return script;
}

// Where the script run connects: the data source with its user (or with
// none: the data source's own settings apply), else the connection string.
TBatchConnector &batchConnector()
{
    static TBatchConnector connector;
    return connector;
}

std::unique_ptr<IBatchConnection> ConnectForScript(const TCommandLineOptions &options, const QString &outputFile,
                                            QString *target)
{
    NoOneAsked quiet;
    if (!options.Dsn.isEmpty() && (!options.User.isEmpty() || options.ConnectionString.isEmpty())) {
        *target = QStringLiteral("data source ") + options.Dsn;
        return batchConnector()(options.User, options.Password, options.Dsn, outputFile);
    }
    *target = QStringLiteral("the connection string");
    return batchConnector()(QStringLiteral("-1"), QStringLiteral("-1"), options.ConnectionString, outputFile);
}

void RunScript(const TCommandLineOptions &options, TBatchOutcome *outcome)
{
    outcome->ScriptRan = true;
    const QString &queryFile = options.QueryFile;
    QString outputError;
    const bool outputWritable = OutputFileWritable(options.OutputFile, &outputError);
    if (!outputWritable) {
        // The run goes on; only its log cannot be kept.
        Fail(options, outcome,
             QStringLiteral("Output file ") + options.OutputFile + QStringLiteral(" cannot be written: ") + outputError,
             false);
    }
    if (!QFileInfo(queryFile).isFile()) {
        const QString line = QStringLiteral("Query file ") + queryFile + QStringLiteral(" was not found");
        if (!options.OutputFile.isEmpty()) {
            // Added to the output file as the statements' lines are: what it held stays.
            QFile out(options.OutputFile);
            if (out.open(AppendOpenMode(options.OutputFile)))
                WriteAndClose(out, line.toUtf8() + "\r\n");
            else
                NoteOutputFailure(out.errorString());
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
    qsizetype badLine = 0;
    QString script = ReadQueryFile(file, &badLine);
    if (GlobalParseComments)
        script = StripSqlComments(script);

    QString target;
    if (!batchConnector()) {
        Fail(options, outcome, QStringLiteral("Query file ") + queryFile
                                   + QStringLiteral(" was not run: this program has no database connection"));
        return;
    }
    const std::unique_ptr<IBatchConnection> connection =
        ConnectForScript(options, outputWritable ? options.OutputFile : QString(), &target);
    if (!connection) {
        Fail(options, outcome, QStringLiteral("Could not connect to ") + target);
        return;
    }
    if (badLine > 0) {
        const QString line = QStringLiteral("Query file ") + queryFile + QStringLiteral(": line ")
                             + QString::number(badLine)
                             + QStringLiteral(" holds bytes that are not UTF-8; they were read as U+FFFD");
        connection->WriteLog(line);
        Report(options, line, false);
    }
    const bool connected = connection->Connected();
    if (!connected) {
        QString reason = connection->ErrorText().trimmed();
        reason.replace(QLatin1String("\r\n"), QLatin1String(" "));
        Report(options,
               QStringLiteral("Could not connect to ") + target
                   + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason),
               false);
    }
    int ran = 0;
    QString results;
    const int succeeded = connection->RunScriptToLog(script, &ran, &results, options.StopOnFirstError);
    const QString logError = connection->CloseLog();
    if (!logError.isEmpty())
        NoteOutputFailure(logError);
    outcome->StatementsRun = ran;
    outcome->FailedStatements = ran - succeeded;
    outcome->Failures += ran - succeeded;
    // A connection that failed is a failure even when the script held no statement.
    if (!connected && ran == 0)
        ++outcome->Failures;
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
    else if (!error.isEmpty())
        Report(options, error, true, true, false); // the summary: no failure, nothing on the error stream
}

} // namespace

namespace {
TBatchHooks &installedHooks()
{
    static TBatchHooks hooks;
    return hooks;
}
} // namespace

TBatchHooks DefaultBatchHooks()
{
    // Each engine installs its hook at start-up (SetBatchHook).
    return installedHooks();
}

void SetBatchHook(TBatchTemplateTask TBatchHooks::*which, TBatchTemplateTask task)
{
    installedHooks().*which = std::move(task);
}

void SetBatchConnector(TBatchConnector connector)
{
    batchConnector() = std::move(connector);
}

TBatchOutcome RunBatchTasks(const TCommandLineOptions &options, const TBatchHooks &hooks)
{
    TBatchOutcome outcome;
    outputState() = OutputFileState();

    const bool canConnect = !options.Dsn.isEmpty() || !options.ConnectionString.isEmpty();
    if (!options.QueryFile.isEmpty() && !canConnect && options.CloseWhenDone) {
        Fail(options, &outcome,
             QStringLiteral("Query file ") + options.QueryFile
                 + QStringLiteral(" was not run: give a data source (-d) or a connection string (-c)"));
    } else if (!options.QueryFile.isEmpty() && canConnect) {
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
    // Lines that did not reach the output file: one failure, never written to it.
    const QString outputError = std::exchange(outputState().reason, QString());
    if (!outputError.isEmpty())
        Fail(options, &outcome,
             QStringLiteral("Output file ") + options.OutputFile + QStringLiteral(" could not be written: ") + outputError,
             false);
    return outcome;
}

int BatchExitCode(const TBatchOutcome &outcome)
{
    return qBound(0, outcome.Failures, 255);
}
