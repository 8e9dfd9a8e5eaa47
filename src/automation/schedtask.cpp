/*
 * Converts a scheduled task to a script of function calls and back, and keeps its mail fields in a
 * section of an ini text. WriteScript checks the values, then emits the calls in running order:
 * login and work, status mail, termination. ReadScript parses such a file and lets each call it
 * knows fill the fields that call carries, so the two must agree on function names, argument order
 * and argument counts. SaveScriptFile puts the text on disk. The task name is not taken back from
 * the script; ReadSettings derives it from the section name.
 */
#include "automation/schedtask.h"

#include "app/debuglog.h"
#include "app/scramble.h"
#include "app/settingsstore.h"
#include "automation/functionparser.h"
#include "automation/initext.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>

namespace {
const char *const kCrLf = "\r\n";

// A row of the table below. WriteScript picks the row by task type minus one and ReadScript
// searches the rows to get the type back, so their order must follow the type numbers.
struct TTypeCall {
    const char *function;
    const char *comment;
};
// Types 1 to 5: one call with the template file.
const TTypeCall kTemplateCalls[] = {
    {"qzsFunc_ExportData", "-- Execute export routine"},
    {"qzsFunc_HtmlExport", "-- Execute export routine"},
    {"qzsFunc_SchemaDiff", "-- Generate schema diff report"},
    {"qzsFunc_DataDiff", "-- Generate data diff report"},
    {"qzsFunc_ImportText", "-- Execute export routine"},
};
} // namespace

// Tests ASCII code ranges, not Unicode letter classes, so accented letters are dropped as well:
// "Año 1" gives "Ao1". Different names can end in the same result, which CheckTaskForSave has to
// catch.
QString TSchedTask::GetSafeName() const
{
    QString safe;
    for (QChar c : TaskName) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            safe += c;
    }
    return safe;
}

QString TSchedTask::GetScriptFileName() const
{
    return GetSafeName() + QStringLiteral(".qxf");
}

QString TSchedTask::CheckValues() const
{
    if (GetSafeName().isEmpty())
        return QStringLiteral("The task name must hold at least one letter or digit.");
    // The rows hold references to the members, so the table is valid just for this call and copies
    // no text. The first field that breaks a rule is the one reported.
    const struct {
        const char *field;
        const QString &value;
    } fields[] = {
        {"Task name", TaskName},          {"Input file", InputFile},
        {"Output file", OutputFile},      {"Data source", DSN},
        {"User ID", UserID},              {"Password", Password},
        {"E-mail recipient", EmailRecipient}, {"Sender name", EmailSenderName},
        {"Sender address", EmailSenderAddress},
    };
    for (const auto &f : fields) {
        if (f.value.contains(QLatin1Char('"')))
            return QStringLiteral("%1 may not hold a double quote (\").").arg(QLatin1String(f.field));
        // The task name also goes into a "-- " comment line of the script, where a line break
        // would carry the rest of the name out of the comment.
        if (f.value.contains(QLatin1Char('\n')) || f.value.contains(QLatin1Char('\r')))
            return QStringLiteral("%1 may not hold a line break.").arg(QLatin1String(f.field));
    }
    return QString();
}

QString TSchedTask::WriteScript(QString *error) const
{
    // Checked before any text is built. A finished script has at least its header lines, so an
    // empty result can stand for failure alone.
    const QString problem = CheckValues();
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return QString();
    }
    const QString crlf = QLatin1String(kCrLf);
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    QString text = QStringLiteral("-- Script created on ") + locale.toString(now.date(), QLocale::ShortFormat)
        + QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat) + crlf;
    text += QStringLiteral("-- Task name: ") + TaskName + crlf + crlf;

    // Appends one block to `text`: the comment line, the call, and a blank line after it.
    auto group = [&](const char *comment, const char *function, const QStringList &args) {
        text += QLatin1String(comment) + crlf + BuildFunctionCall(QLatin1String(function), args) + crlf + crlf;
    };
    if (TaskType == RunSqlScript) {
        // The 8 must match the one ReadScript passes to UnscrambleText, or the password would not
        // come back.
        group("-- Following script will establish connection to the database", "qzsFunc_AutoLoginEnc",
              {DSN, UserID, ScrambleText(Password, 8)});
        group("-- Following function will run the scripts", "qzsFunc_RunScript", {InputFile, OutputFile});
    } else if (TaskType >= DataExport && TaskType <= TextImport) {
        // The range test above keeps the index within 0 to 4: DataExport (1) takes row 0,
        // TextImport (5) row 4.
        const TTypeCall &call = kTemplateCalls[TaskType - 1];
        group(call.comment, call.function, {InputFile});
    }
    if (EmailOption != 0) {
        // With the output file "out.txt" this becomes "out.txt|||$FILE_ATTACHMENTS";
        // SendStatusMail fills in the marker and splits at "|||". The text stays empty when
        // nothing is to be attached, and ReadScript recovers AttachOutput from just that.
        QString attachment;
        if (AttachOutput)
            attachment = OutputFile.isEmpty() ? QStringLiteral("$FILE_ATTACHMENTS")
                                              : OutputFile + QStringLiteral("|||$FILE_ATTACHMENTS");
        // Two arguments, or five when the task has its own recipient. Without one the sender name
        // and address are left out of the script too.
        QStringList args{QString::number(EmailOption), attachment};
        if (!EmailRecipient.isEmpty())
            args << EmailRecipient << EmailSenderName << EmailSenderAddress;
        group("-- Send status email", "qzsFunc_SendStatusEmail", args);
    }
    // Comes last so that the mail call stands before the call that ends the program.
    if (AutoTerminate)
        text += QStringLiteral("-- Finally terminate Tabrix") + crlf + BuildFunctionCall(QStringLiteral("qzsFunc_AutoTerminate"));
    return text;
}

// Fields are set call by call: a later call of the same kind overwrites an earlier one, calls with
// other names are passed over, and a field that no call carries keeps the value it had before.
bool TSchedTask::ReadScript(const QString &fileName, QString *error)
{
    auto fail = [&](const QString &message) {
        DebugLog(message);
        if (error)
            *error = message;
        return false;
    };
    QFile file(fileName);
    if (!file.exists())
        return fail(QStringLiteral("Script file not found. Cannot load scheduled task. ") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read the task script %1: %2").arg(fileName, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    // Line ends are first reduced to LF; replacing LF directly would turn an existing CR LF into
    // CR CR LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String(kCrLf));

    TFunctionParser parser;
    QString rest;
    const int count = parser.ParseScript(text, &rest);
    if (count < 0)
        return fail(QStringLiteral("Cannot read the task script %1: %2").arg(fileName, parser.GetErrorText()));
    if (count == 0)
        return fail(QStringLiteral("The task script %1 holds no call.").arg(fileName));

    for (int i = 0; i < count; ++i) {
        const TFunctionHolder &call = parser.GetFunction(i);
        const QStringList &a = call.arguments;
        const qsizetype n = a.size();
        auto wrong = [&](const char *message) { return fail(call.name + QLatin1String(message)); };
        // Reverses the lookup of WriteScript: qzsFunc_SchemaDiff is found in row 2 and gives type
        // 3. It stays -1 for the other calls.
        int templateType = -1;
        for (int t = 0; t < 5; ++t)
            if (call.name == QLatin1String(kTemplateCalls[t].function))
                templateType = t + 1;
        if (templateType > 0) {
            if (n != 1)
                return wrong(" expects 1 parameter, which is missing");
            TaskType = templateType;
            InputFile = a[0];
            // The template calls carry no output file, so one left from an earlier state of the
            // object must go.
            OutputFile.clear();
        } else if (call.name == QLatin1String("qzsFunc_RunScript")) {
            if (n != 2)
                return wrong(" expects 2 parameters, which are missing");
            TaskType = RunSqlScript;
            InputFile = a[0];
            OutputFile = a[1];
        } else if (call.name == QLatin1String("qzsFunc_SendStatusEmail")) {
            if (n != 2 && n != 5)
                return wrong(" expects 2 parameter, which are is missing");
            bool ok = false;
            // An option that is not a number counts as 0, which means no mail.
            const int option = a[0].toInt(&ok);
            EmailOption = ok ? option : 0;
            AttachOutput = !a[1].isEmpty();
            // The two-argument form leaves the three mail texts alone, so values set before by
            // ReadSettings survive.
            if (n == 5) {
                EmailRecipient = a[2];
                EmailSenderName = a[3];
                EmailSenderAddress = a[4];
            }
        } else if (call.name == QLatin1String("qzsFunc_AutoLogin") || call.name == QLatin1String("qzsFunc_AutoLoginEnc")) {
            if (n != 3)
                return wrong(" expects 3 parameter, which are missing");
            DSN = a[0];
            UserID = a[1];
            // WriteScript produces the scrambled form; a script with the plain qzsFunc_AutoLogin
            // is accepted too, its password taken as it stands.
            Password = call.name == QLatin1String("qzsFunc_AutoLogin") ? a[2] : UnscrambleText(a[2], 8);
        } else if (call.name == QLatin1String("qzsFunc_AutoTerminate")) {
            if (n != 0)
                return wrong(" expects 0 parameter but parameters were found");
            AutoTerminate = true;
        }
    }
    return true;
}

bool TSchedTask::SaveScriptFile(const QString &fileName, const QString &text, QString *error)
{
    QString body = text;
    // Mixed line ends are brought to LF, then rejoined with CR LF. One more CR LF closes the last
    // line, which WriteScript may leave open.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = body.split(QLatin1Char('\n'));
    body = lines.join(QLatin1String(kCrLf)) + QLatin1String(kCrLf);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write the task script %1: %2").arg(fileName, file.errorString());
        return false;
    }
    // Set before the content goes in, because the script can hold the login data of the task.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(body.toUtf8());
    // QSaveFile remembers a failed write, so this one check covers the write above as well. On
    // failure the previous file stays in place.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write the task script %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

QString TaskSectionName(const QString &taskName)
{
    return DataSourceSectionName(taskName);
}

QString TaskNameFromSection(const QString &section)
{
    // Skips the four characters of the prefix and decodes the rest: "dsn:A%5B1" gives "A[1".
    if (section.startsWith(QLatin1String("dsn:"), Qt::CaseInsensitive))
        return QUrl::fromPercentEncoding(section.mid(4).toLatin1());
    return section;
}

// Assigns all the mail fields unconditionally, so a call after ReadScript replaces what the
// script's mail call gave. Text that is no number turns EmailOption into 0 and AttachOutput into
// false.
void TSchedTask::ReadSettings(const TIniText &ini, const QString &section)
{
    TaskName = TaskNameFromSection(section);
    bool ok = false;
    int option = ini.Read(section, QStringLiteral("EmailOption")).trimmed().toInt(&ok);
    EmailOption = ok ? option : 0;
    AttachOutput = ini.Read(section, QStringLiteral("AttachOutput")).trimmed().toInt() != 0;
    EmailRecipient = ini.Read(section, QStringLiteral("EmailRecipient"));
    EmailSenderName = ini.Read(section, QStringLiteral("EmailSenderName"));
    EmailSenderAddress = ini.Read(section, QStringLiteral("EmailSenderAddress"));
}

void TSchedTask::WriteSettings(TIniText &ini) const
{
    // The section follows the current name. After a rename the values go to a new section, and the
    // old one is not removed here.
    const QString section = TaskSectionName(TaskName);
    ini.Write(section, QStringLiteral("EmailOption"), QString::number(EmailOption));
    ini.Write(section, QStringLiteral("AttachOutput"), AttachOutput ? QStringLiteral("1") : QStringLiteral("0"));
    ini.Write(section, QStringLiteral("EmailRecipient"), EmailRecipient);
    ini.Write(section, QStringLiteral("EmailSenderName"), EmailSenderName);
    ini.Write(section, QStringLiteral("EmailSenderAddress"), EmailSenderAddress);
}
