#pragma once
#include <QString>

#include <functional>

class TDirectDB;

// Runs the statements of `script` one after the other on the connection's
// main statement, split at lines that hold only the query terminator
// (compared without regard to case); blank statements are skipped. Each
// failure is written to the debug log with its statement and handed to
// `onFailure` (may be empty) with the connection's error list; with
// `stopOnFailure` the statements after the first failure are not sent.
// Returns the number of statements that failed.
int RunScriptStatements(TDirectDB *connection, const QString &script, bool stopOnFailure, bool stripTags,
                        const std::function<void(const QString &errors)> &onFailure);

// The custom query runner's run: SQL comments blanked out, statements run
// until the first failure. Returns the text that replaces the script:
// "-- Script ran successfully", or "-- Error: " and the error list.
QString RunCustomScript(TDirectDB *connection, const QString &script);
