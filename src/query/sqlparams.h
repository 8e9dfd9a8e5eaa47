#pragma once
#include "dbaccess/typeinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One parameter of a script: a marker is the parameter prefix ("::" by
// default) followed by the name.
struct TSQLParam {
    QString name;       // as written, letter case kept
    QString value;      // last value typed; empty at first
    int typeIndex = -1; // entry of the data-type list; -1 while none is chosen
    bool used = false;  // the current script holds the parameter
};

// What the OK step asks of its caller: a yes/no question, and a refusal
// that only tells.
struct TParamQuestions {
    std::function<bool(const QString &question)> ask;
    std::function<void(const QString &message)> refuse;
};

// The parameters of a query window, kept from one run to the next, and the
// rules of finding markers, offering data types and putting values in. No
// widgets: the "Query Parameter" dialog shows and edits this list.
class TSQLParamList
{
public:
    // Characters that make up a name: , - . / 0-9 A-Z _ ` a-z, less the comma
    // (which separates list items, as in "in (::a, ::b)").
    static bool IsNameChar(QChar c);

    // Clears the used flag of every record.
    void ClearUsed();
    // Counts the markers of `prefix` in `text` (whose comments the caller has
    // blanked) and marks their parameters used, appending a record for each
    // new name. An empty prefix finds nothing.
    int FindParameters(const QString &text, const QString &prefix);

    const QList<TSQLParam> &Params() const { return m_params; }
    QList<TSQLParam> &Params() { return m_params; }
    TSQLParam *Find(const QString &name);
    // The used names in list order.
    QStringList UsedNames() const;
    // By name in descending order (a name comes before every shorter name that
    // it begins with).
    void SortDescending();

    // The OK step: checks every used parameter and puts the values into
    // `text`, each marker replaced by quote + value + quote. A parameter
    // without a value or without a data type is asked about; a value that
    // is not a number for a numeric data type is refused. Returns false
    // (text unchanged) when a question was answered No or a value refused.
    bool ApplyValues(QString *text, const QString &prefix, const QStringList &dataTypes,
                     const TParamQuestions &questions);

private:
    QList<TSQLParam> m_params;
};

// The entries of the data-type list built from a type list: "Character",
// "Numeric" and "Date time" once each for their families, every other
// searchable type by its name; then 68 blanks and the literal prefix.
QStringList ParamDataTypeEntries(const QList<TSQLTypeInfo> &types);
// The quote of an entry: its last 8 characters, trimmed.
QString ParamQuoteOfEntry(const QString &entry);
// The entry is of the "Numeric" family.
bool IsNumericParamEntry(const QString &entry);
// The data-type entry to offer for a value being typed, from `current` on:
// a short text that reads as a whole number offers the first entry beginning
// with "Num", other short text the first beginning with "Char"; seven or more
// characters that read as a date and time in the user's locale offer the
// first beginning with "Date", else the rule for short text. Stays `current`
// when no entry begins so.
int GuessParamDataType(const QStringList &entries, const QString &text, int current);
// True for a decimal number: optional sign, digits with an optional decimal
// point, an optional exponent; blanks around it allowed.
bool IsParamNumber(const QString &value);
// `value` between `quote` on both sides; apostrophes and double quotes that
// the quote uses are doubled inside the value.
QString QuoteParamValue(const QString &value, const QString &quote);
