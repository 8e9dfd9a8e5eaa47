/*
 * Joins a statement handle's ODBC error records into one text, a line per record, and can silence
 * a connection for a scope.
 */
#include "transfer/statementdiagnostics.h"

#include "dbaccess/directdb.h"
#include "dbaccess/odbcerrors.h"

#include <QStringList>

QString StatementDiagnostics(SQLHSTMT stmt)
{
    QStringList lines;
    for (const OdbcErrorRecord &record : odbcdiag::ReadRecords(SQL_HANDLE_STMT, stmt))
        lines << odbcdiag::ErrorLine(record);
    return lines.join(QLatin1Char('\n'));
}

// exchange() returns the former value, so nested holds restore it in turn.
TQuietConnectionHold::TQuietConnectionHold(TDirectDB *db) : m_db(db), m_was(db->quiet.exchange(true)) {}

TQuietConnectionHold::~TQuietConnectionHold() { m_db->quiet = m_was; }
