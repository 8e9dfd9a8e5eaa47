#pragma once
#include <QString>

class TIniText;

// One scheduled task: what it runs, the connection of an SQL-script task, its
// status mail, and whether the program ends after the run. The task's script
// (a ".qxf" file of script-function calls) carries everything but the name and
// the three mail texts of a two-argument mail call, which live in the task
// list file.
class TSchedTask
{
public:
    // Task types (what the script runs).
    enum { RunSqlScript = 0, DataExport = 1, HtmlExport = 2, SchemaDiff = 3, DataDiff = 4, TextImport = 5 };

    QString TaskName;
    int TaskType = 0;
    QString InputFile;
    QString OutputFile;
    QString DSN;
    QString UserID;
    QString Password; // plain in memory; scrambled in the script
    QString CurrentDSN;
    QString CurrentUserID;
    QString CurrentPassword;
    bool AutoTerminate = false;
    bool IsNew = false;
    int EmailOption = 0; // 0 never, 1 on success, 2 on failure, 3 always
    bool AttachOutput = false;
    QString EmailRecipient;
    QString EmailSenderName;
    QString EmailSenderAddress;

    // The name with everything but ASCII letters and digits removed.
    QString GetSafeName() const;
    // Safe name + ".qxf"; the caller puts the scripts folder in front.
    QString GetScriptFileName() const;

    // Why the task cannot be saved as it is, naming the field; empty when it
    // can. A value holding a double quote would shift the script's calls, and
    // a name without letters or digits has no file name of its own.
    QString CheckValues() const;

    // The whole task script, lines ending in CR LF except the last. Empty,
    // with *error set, when a value cannot be written (see CheckValues).
    QString WriteScript(QString *error = nullptr) const;

    // Reads a task script into the properties. False when the file is missing
    // or unreadable, holds no call, cannot be parsed, or a call has the wrong
    // number of arguments (properties taken before stay set); *error then
    // holds the reason. The name is never taken from the script.
    bool ReadScript(const QString &fileName, QString *error = nullptr);

    // Writes `text` to `fileName` (UTF-8, every line ending in CR LF,
    // permissions 0600), replacing the old file only when the whole new one
    // was written.
    static bool SaveScriptFile(const QString &fileName, const QString &text, QString *error = nullptr);

    // The five mail keys of a section of the task list file.
    void ReadSettings(const TIniText &ini, const QString &section);
    void WriteSettings(TIniText &ini) const;
};

// The section of a task in the task list file: the name itself, or, when it
// could not stand as a section (brackets, line breaks, blanks at the ends...),
// "dsn:" and its percent-encoded text, as data-source sections are written.
QString TaskSectionName(const QString &taskName);
QString TaskNameFromSection(const QString &section);
