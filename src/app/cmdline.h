#pragma once
#include <QString>
#include <QStringList>

// The values given on the command line (the main window's option record),
// copied by every new query window. Texts start empty, flags false.
struct TCommandLineOptions {
    QString Dsn;                // -d ODBC data source name
    QString Password;           // -p, else the environment variable TABRIX_PASSWORD
    QString User;               // -u
    QString QueryFile;          // -q SQL script of the script run
    QString OutputFile;         // -o log file of the script run's connection
    QString ExportTemplate;     // -x
    QString HtmlTemplate;       // -h
    QString SchemaDiffTemplate; // -k
    QString DataDiffTemplate;   // -l
    QString TestDataTemplate;   // -t
    QString ConnectionString;   // -c driver connection string of the first query window
    QString PluginAlias;        // -n database plug-in alias of the first query window
    bool CloseWhenDone = false;    // -a end the program after the batch tasks
    bool StopOnFirstError = false; // -e the script run stops at the first failing statement
    bool ShowUsage = false;        // -?
};

// The environment variable that may carry the password instead of "-p", so
// that it does not show in the process list.
inline constexpr const char *kPasswordEnvironmentVariable = "TABRIX_PASSWORD";

// First pass over the arguments (index 0 is the program): the debug switch and
// the file to open, which is the last argument unless a switch follows it
// (only the debug switch may follow it).
void ParseDebugAndFile(const QStringList &arguments, bool *debugMode, QString *fileToOpen);

// Second pass: fills the option record from "-<letter><value>" arguments (the
// letter in either case, the value glued to it, untrimmed; a later switch
// replaces an earlier one). Returns whether the first query window is to be
// opened at start, that is, not CloseWhenDone.
bool ParseCommandLine(const QStringList &arguments, TCommandLineOptions *options);

// The text of the usage box ("-?"), lines separated by line feeds: every
// switch the program reads.
QString UsageText();
