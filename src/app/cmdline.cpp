#include "cmdline.h"

void ParseDebugAndFile(const QStringList &arguments, bool *debugMode, QString *fileToOpen)
{
    *debugMode = false;
    fileToOpen->clear();
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg.compare(QLatin1String("-G"), Qt::CaseInsensitive) == 0) {
            *debugMode = true;
        } else if (i > 0) {
            *fileToOpen = arg;
            // On Linux a leading "/" begins a path, so only "-" marks a switch.
            if (arg.startsWith(QLatin1Char('-')))
                fileToOpen->clear();
        }
    }
}

bool ParseCommandLine(const QStringList &arguments, TCommandLineOptions *options)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg.size() < 2 || arg.at(0) != QLatin1Char('-'))
            continue;
        const QChar letter = arg.at(1).toLower();
        const QString value = arg.mid(2);
        switch (letter.unicode()) {
        case 'd': options->DataSource = value; break;
        case 'u': options->User = value; break;
        case 'p': options->Password = value; break;
        case 'q': options->QueryFile = value; break;
        case 'o': options->OutputFile = value; break;
        case 'x': options->ExportTemplate = value; break;
        case 'h': options->HtmlTemplate = value; break;
        case 'k': options->SchemaDiffTemplate = value; break;
        case 'l': options->DataDiffTemplate = value; break;
        case 't': options->TestDataTemplate = value; break;
        case 'c': options->ConnectionString = value; break;
        case 'n': options->PluginAlias = value; break;
        case 'a': options->CloseWhenDone = true; break;
        case 'e': options->StopOnError = true; break;
        case '?': options->ShowUsage = true; break;
        default: break;
        }
    }
    if (options->Password.isEmpty())
        options->Password = qEnvironmentVariable("TABRIX_PASSWORD");
    return !options->CloseWhenDone;
}
