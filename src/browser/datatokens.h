#pragma once
#include <QString>
#include <QStringList>

struct TBindTarget;

// Puts the values of a result row in place of the row-value markers of a
// plug-in query ("::DATA::" and a three-digit, 1-based column number; three
// characters that are no number count as column 1). One pass from left to
// right: an inserted value is never searched for markers again. Inside a
// quoted literal the value is escaped for that quote; outside one the value
// must be a number. False, with the reason in the debug log and `result`
// empty, when a value cannot be put in safely: the query is then not run.
bool ReplaceDataTokens(const QString &text, const QStringList &row, const TBindTarget &target, QString *result);
