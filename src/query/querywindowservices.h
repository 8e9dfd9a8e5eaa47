#pragma once
#include <QString>

#include <functional>

class TDirectDB;
class TfrmWork;

// What the query window asks of parts of the program that are built on top
// of it (SQL variables and parameters, script functions, catalog browser,
// editor assistance, DataBags, history). Each part installs its entries
// when the program starts; an entry that is not installed is done without,
// as the comment of each entry says.
struct TQueryWindowServices {
    // SQL variables replaced in a run's text. Without it the text runs as typed.
    std::function<QString(TfrmWork *window, const QString &text)> replaceVariables;
    // Inline script-function calls expanded; false (with the parser's error
    // text) when the parser counted an error. Without it nothing is expanded.
    std::function<bool(TfrmWork *window, const QString &text, QString *expanded, QString *error)> expandInlineFunctions;
    // Parameter markers filled: false when the user cancelled (nothing runs);
    // `typed` receives the text as typed when it had parameters, else stays
    // empty. Without it the text runs as typed.
    std::function<bool(TfrmWork *window, QString *text, QString *typed)> askParameters;
    // The plug-in's code templates applied to one statement.
    std::function<QString(TfrmWork *window, const QString &statement)> applyCodeTemplates;
    // A task script run in the window; returns the runner's text.
    // `terminate` is set when the script ends the program: the main window's
    // close is then on its way, and the window starts nothing more.
    std::function<QString(TfrmWork *window, const QString &script, bool *terminate)> runTaskScript;
    // Window messages of the insight pop-up (3038, 3039, 3041), of the
    // catalog browser (3042, 3046), of the history (3033) and of the DataBag
    // drop target (3044): the message number and its parameters.
    std::function<qintptr(TfrmWork *window, int message, qintptr wParam, qintptr lParam)> windowMessage;
    // Editor assistance: the SQL formatter (text, line end -> the formatted
    // text); the SQL-to-code wizard over a text; Apply Code Template at the
    // editor's caret. Without them the commands are not available.
    std::function<QString(const QString &text, const QString &eol)> formatSql;
    std::function<void(TfrmWork *window, const QString &text)> convertToCode;
    std::function<void(TfrmWork *window)> applyCodeTemplate;
};

// The process-wide entries (empty until a part installs them).
TQueryWindowServices &QueryWindowServices();
