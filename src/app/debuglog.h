#pragma once
#include <QString>
#include <atomic>

// Debug mode: switched on by "-G" on the command line. Only then does
// DebugLog write, one line per call, to "debug.log" in the data folder.
extern std::atomic<bool> GlobalDebugMode;
// File descriptor of the open debug log; 0 or less when none.
extern std::atomic<int> GlobalDebugLogHandle;

// Appends "<date time>; <message>\r\n" with one write call and returns the
// message, so callers can log and show in one expression.
QString DebugLog(const QString &message);

// Opens (appending) or creates `path` as the debug log and returns the handle,
// or -1 when it can be neither opened nor created.
int OpenDebugLog(const QString &path);
void CloseDebugLog();

// The local date and time as the debug log and message log write it:
// short date, a blank, long time.
QString LogDateTimeText();
