#pragma once
#include "app/functioncall.h"
#include <QList>
#include <QString>
#include <QStringList>
#include "results/filecalls.h"

#include <functional>

// One parsed script-function call: its name as written up to the "(" and
// its double-quoted arguments in order.
struct TFunctionHolder {
    QString name;
    QStringList arguments;
};

// What an inline expansion may reach beyond the text: the named-query run
// of qzsFunc_RunNQ (name -> value, or false with the error).
struct TInlineContext {
    std::function<bool(const QString &name, QString *value, QString *error)> runNamedQuery;
    // A qzsFunc_ReadTextFromFile that cannot give its text (no file, an
    // unreadable one, no such line) is a counted error instead of an empty
    // text: for callers that store the value.
    bool strictTextFiles = false;
};

// Finds script-function calls ("qzsFunc_" + name + "(" + double-quoted
// arguments + ")") in a text. A call ends at the first ")" outside double
// quotes; the arguments are the texts between pairs of quotes, in which a
// doubled quote stands for one.
class TFunctionParser
{
public:
    // Parses every call of a task script, however many (the cost grows with
    // the length of the script); `rest` receives the script with the calls
    // blanked out (every other character keeps its position). Returns the
    // number of calls, or -1 with the error text set.
    int ParseScript(const QString &script, QString *rest);

    // Replaces every inline call of `sql` by its value, left to right. A value
    // is data: it is never searched for calls again. True when no error was
    // counted; a text that cannot be parsed gives `expanded` "Error".
    bool ExpandInlineFunctions(const QString &sql, QString *expanded, const TInlineContext &context = {});

    const TFunctionHolder &GetFunction(int index) const { return m_calls.at(index); }
    // The file-reading calls (qzsFunc_ReadFromBinaryFile and
    // qzsFunc_ReadFromTextFile) of the last expansion, in the order of their
    // "?" markers.
    const QList<TFileCall> &FileCalls() const { return m_fileCalls; }
    int GetCount() const { return int(m_calls.size()); }
    QString GetErrorText() const { return m_errorText; }
    int GetErrorCount() const { return m_errorCount; }

    // The position of the ")" that ends the call starting at `start`, -1 when none.
    static qsizetype FindClosingParenthesis(const QString &text, qsizetype start);

private:
    // Calls are looked for up to the text's first NUL.
    static qsizetype SearchedLength(const QString &text);
    // Finds the next call at or after `from` within the first `searched`
    // characters: 1 found (start, end past ")"), 0 none, -1 failure (error
    // text set).
    int FindNextCall(const QString &text, qsizetype searched, qsizetype from, qsizetype *start, qsizetype *end);
    const TFunctionHolder &ParseCall(const QString &callText);
    QString EvaluateInlineFunction(const TFunctionHolder &call, const TInlineContext &context);
    void Count(const QString &line);
    QString ReadTextFromFile(const TFunctionHolder &call, bool strict);
    QString ReadFromFile(const TFunctionHolder &call);
    QString RunNamedQuery(const TFunctionHolder &call, const TInlineContext &context);

    int m_errorCount = 0;
    QList<TFunctionHolder> m_calls;
    QList<TFileCall> m_fileCalls;
    QString m_errorText;
};

// True when the text holds the prefix "qzsFunc_" exactly as written.
bool ContainsFunctionPrefix(const QString &text);

