#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

// One diagnostic record of a connection's error list.
struct OdbcErrorRecord {
    QString sqlState;     // five characters; "0000" for warnings
    QString message;      // as the driver gives it, bracketed tags included; at most 511 characters
    qint32 nativeError = 0;
    bool shown = false;   // the record was shown in a message box
};

// Every diagnostic of the program is read here and nowhere else.
namespace odbcdiag {

// The longest message kept of one record, in characters.
inline constexpr int kMaxMessageLength = 511;
// The longest text shown in one message box.
inline constexpr int kMaxPageLength = 2047;

// All records of a handle through SQLGetDiagRecW, record 1 on, until the
// driver answers SQL_NO_DATA, SQL_ERROR or SQL_INVALID_HANDLE. States are cut
// to five characters, messages to kMaxMessageLength.
QList<OdbcErrorRecord> ReadRecords(SQLSMALLINT handleType, SQLHANDLE handle);

// The message texts of a handle through SQLGetDiagFieldW(SQL_DIAG_MESSAGE_TEXT).
// A record that succeeds with an empty text ends the reading and sets
// *emptyTextSeen (the driver would otherwise be asked forever).
QStringList ReadMessages(SQLSMALLINT handleType, SQLHANDLE handle, bool *emptyTextSeen);

// True for a SQLSTATE that says an open connection is gone: 08S01
// communication link failure, 08003 connection does not exist, 08006
// connection failure, 08007 connection lost during a transaction's end, and
// the server's own end of the session (57P01 administrator command, 57P02
// crash shutdown). The states of a connect that was refused (08001, 08004)
// are not among them: no connection was there to lose.
bool IsConnectionLossState(const QString &sqlState);
// True when one of the records has such a state.
bool HasConnectionLossState(const QList<OdbcErrorRecord> &records);

// "SQL Error State:<state>, Native Error Code: <code>, ODBC Error: <message>".
QString ErrorLine(const OdbcErrorRecord &record);
// A native code as the server numbers it: signed decimal (MariaDB's 1064, PostgreSQL's 7).
QString NativeCodeText(qint32 code);

// The lines joined by line feeds into pages of at most kMaxPageLength
// characters; a page is closed when the next line would bring it to 2048.
// A single longer line stands on a page of its own.
QStringList SplitIntoPages(const QStringList &lines);

// Name of an ODBC return code, for log lines.
QString ReturnCodeName(SQLRETURN rc);

// Passes a driver call's return code through and notes calls that failed
// outright in the debug log (debug mode only), naming the function.
SQLRETURN Trace(const char *function, SQLRETURN rc);

// An observer of every traced call (benchmarks and tests count catalog calls
// with it); null for none. Called on the thread that made the call.
using TraceObserver = void (*)(const char *function, SQLRETURN rc);
void SetTraceObserver(TraceObserver observer);

} // namespace odbcdiag

// Every ODBC call of the connection goes through this, so failures can be
// traced by function name in one place.
#define ODBC_CALL(function, ...) odbcdiag::Trace(#function, function(__VA_ARGS__))
