/*
 * Reads the program's arguments in two independent passes and supplies the usage text. One pass
 * looks for the debug switch and a file to open; the other fills the options of a batch run from
 * switches whose value is attached to the letter. Each pass ignores what it does not know, so both
 * can be given the same argument list, and neither reports an error.
 */
#include "app/cmdline.h"

// The last argument other than -G decides: "a.sql -G" opens a.sql, but "a.sql -x" opens nothing,
// because the later switch clears the name again.
void ParseDebugAndFile(const QStringList &arguments, bool *debugMode, QString *fileToOpen)
{
    *debugMode = false;
    fileToOpen->clear();
    // Starts at 0, unlike ParseCommandLine, so -G is recognised in first place too; a file name is
    // taken only from index 1 on, which leaves out the program's own path.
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

// Returns true when the program should stay open, that is, when -a is absent. Options from an
// earlier call are discarded first.
bool ParseCommandLine(const QStringList &arguments, TCommandLineOptions *options)
{
    *options = TCommandLineOptions();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // The size test comes first because a lone "-" has no letter to look at.
        if (arg.size() < 2 || arg.at(0) != QLatin1Char('-'))
            continue;
        // Only this one letter selects the option, in either case. Everything after it is the
        // value: "-qMy.sql" sets QueryFile to "My.sql", whereas "-q My.sql" leaves it empty and
        // skips the second argument. When a switch is repeated, the last one wins.
        const QChar letter = arg.at(1).toLower();
        const QString value = arg.mid(2);
        switch (letter.unicode()) {
        case 'd': options->Dsn = value; break;
        case 'u': options->User = value; break;
        case 'p': options->Password = value; break;
        case 'a': options->CloseWhenDone = true; break;
        case 'o': options->OutputFile = value; break;
        case 'x': options->ExportTemplate = value; break;
        case 'k': options->SchemaDiffTemplate = value; break;
        case 'l': options->DataDiffTemplate = value; break;
        case 't': options->TestDataTemplate = value; break;
        case 'h': options->HtmlTemplate = value; break;
        case 'q': options->QueryFile = value; break;
        case 'c': options->ConnectionString = value; break;
        case 'n': options->PluginAlias = value; break;
        case '?': options->ShowUsage = true; break;
        case 'e': options->StopOnFirstError = true; break;
        default: break;
        }
    }
    // Applied after the loop, so a password on the command line takes precedence wherever it
    // stands. A bare -p counts as not given.
    if (options->Password.isEmpty())
        options->Password = qEnvironmentVariable(kPasswordEnvironmentVariable);
    return !options->CloseWhenDone;
}

// The lines are joined with LF and the last one has none, so a caller that prints the text adds
// its own line end. A switch added to ParseCommandLine needs its line here as well.
QString UsageText()
{
    const QStringList lines = {
        QStringLiteral("Usage: Tabrix <fileName> | <Option:Value>"),
        QStringLiteral("Options: "),
        QStringLiteral("\t[-G debug mode]"),
        QStringLiteral("\t[-d ODBC DSN Name]"),
        QStringLiteral("\t[-u User name]"),
        QStringLiteral("\t[-p User password]"),
        QStringLiteral("\t[-c ODBC connection string]"),
        QStringLiteral("\t[-n Database plug-in alias]"),
        QStringLiteral("\t[-q File name that hold SQL query script]"),
        QStringLiteral("\t[-e Stop the query script at its first failing statement]"),
        QStringLiteral("\t[-a Auto close after task completion]"),
        QStringLiteral("\t[-o Output file name]"),
        QStringLiteral("\t[-x Export template file (Must exist)]"),
        QStringLiteral("\t[-h HTML export template file (Must exist)]"),
        QStringLiteral("\t[-k Schema comparison template file (Must exist)]"),
        QStringLiteral("\t[-l Data comparison template file (Must exist)]"),
        QStringLiteral("\t[-t Test data template file (Must exist)]"),
        QStringLiteral("\t[-? Show this text]"),
        QString(),
        QStringLiteral("Example:"),
        QStringLiteral("Tabrix \"-dMy DSN Name\" -uAdmin -ppassword -qMyQuery.sql -oMyQuery.log -a"),
        QString(),
        QStringLiteral("Important:"),
        QStringLiteral("There should not be any <space> between the option and its value and if a value contains a "
                       "space, it must be enclosed in quotes."),
        QStringLiteral("A password given with -p can be seen by other users in the process list: set the environment "
                       "variable TABRIX_PASSWORD instead (used when -p is not given)."),
    };
    return lines.join(QLatin1Char('\n'));
}
