#pragma once
#include "catalog/procedurecall.h"

#include <QString>

class TDBPlugin;
class TDBProcs;
class TDirectDB;

// Calls a stored procedure once, without a window (TProcedureCall): input
// values from the records' value texts ("$$NULL" for NULL), every output
// value copied back into the records' value texts ("" for NULL) and, when
// `result` is given, the first result set into it. False only when no
// procedure is given; a call that fails (or a connection busy with a run)
// leaves the output values empty.
bool RunProcedureSilently(TDirectDB *connection, TDBProcs *procedure, TProcedureResult *result = nullptr);

// True when the DBMS name names an Oracle-type server ("oracle" in any case).
bool IsOracleTypeServer(const QString &dbmsName);

// Switches the server's output buffer on for a new connection of an
// Oracle-type server ("{call DBMS_OUTPUT.ENABLE(2000)}"); other servers are
// left untouched. A failure is not reported.
void EnableServerOutput(TDirectDB *connection, TDBPlugin *plugin);

// One line of the server's output buffer (DBMS_OUTPUT.GET_LINE). `status`
// gets the server's status (0 a line, 1 no more lines), -2 when the call gave
// no number (it failed, or the server lacks the types to describe it).
QString ReadServerOutputLine(TDirectDB *connection, TDBPlugin *plugin, int *status);

// Every line waiting in the buffer, at most 512, each followed by CR LF;
// empty when the buffer is empty or cannot be read. When the 512th line was
// not the last, the text ends with ServerOutputCutNote().
QString GetServerOutput(TDirectDB *connection, TDBPlugin *plugin);
// The line that says the reading stopped before the server was done.
QString ServerOutputCutNote();
