#pragma once
#include <QString>
#include <QStringList>

// The values given on the command line, copied by every new query window.
struct TCommandLineOptions {
    QString DataSource;     // -d
    QString User;           // -u
    QString Password;       // -p (or the environment variable TABRIX_PASSWORD)
    QString QueryFile;      // -q
    QString OutputFile;     // -o
    QString ExportTemplate; // -x
    QString HtmlTemplate;   // -h
    QString SchemaDiffTemplate; // -k
    QString DataDiffTemplate;   // -l
    QString TestDataTemplate;   // -t
    QString ConnectionString;   // -c
    QString PluginAlias;        // -n
    bool CloseWhenDone = false; // -a
    bool StopOnError = false;   // -e
    bool ShowUsage = false;     // -?
};

// First pass over the arguments (index 0 is the program): the debug switch and
// the file to open, which is the last argument unless a switch follows it
// (only the debug switch may follow it).
void ParseDebugAndFile(const QStringList &arguments, bool *debugMode, QString *fileToOpen);

// Second pass: fills the option record. Returns whether the first query
// window is to be opened at start.
bool ParseCommandLine(const QStringList &arguments, TCommandLineOptions *options);
