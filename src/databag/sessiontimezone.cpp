/*
 * Switches a PostgreSQL session to UTC and back by sending SHOW and SET statements, each on its
 * own statement handle of the connection. The scoped object reads the current zone first, then
 * sets UTC, and remembers the connection only when both worked; its destructor restores the zone
 * only in that case. The connection must therefore outlive the object. The free functions cover
 * the one-way switch and the checks on server and column type.
 */
#include "databag/sessiontimezone.h"

#include "app/debuglog.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"

#include <sql.h>
#include <sqlext.h>

namespace {
// Runs `sql` on a statement of its own; the first column of its first row
// in `value` when asked. Empty, or the driver's error.
QString Run(TDirectDB *db, const QString &sql, QString *value = nullptr)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db->ConnectionHandle(), &stmt)))
        return QStringLiteral("no statement handle");
    QString error;
    SQLRETURN rc = SQLExecDirectW(stmt, odbctext::Wide(sql), odbctext::WideLength(sql));
    if (SQL_SUCCEEDED(rc) && value) {
        // A result without a row yields SQL_NO_DATA, which counts as a failure below.
        rc = SQLFetch(stmt);
        SQLWCHAR text[256] = {};
        SQLLEN indicator = 0;
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 1, SQL_C_WCHAR, text, sizeof text, &indicator);
        // NULL and empty results leave the caller's value untouched. The indicator gives the full
        // length in bytes even when the text was cut, so it is capped at the buffer less its
        // terminator.
        if (SQL_SUCCEEDED(rc) && indicator > 0)
            *value = QString::fromUtf16(reinterpret_cast<const char16_t *>(text),
                                        qsizetype(std::min<SQLLEN>(indicator, sizeof text - 2) / 2));
    }
    // The driver's messages hang on the statement handle, so they are read before it is freed.
    if (!SQL_SUCCEEDED(rc))
        error = db->ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, false).trimmed();
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    // A failure without any driver text returns the statement itself, because an empty result
    // means success.
    return error.isEmpty() && !SQL_SUCCEEDED(rc) ? sql : error;
}

QString Literal(const QString &text)
{
    // Quotes inside are doubled, so a'b becomes 'a''b'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}
} // namespace

TSessionTimeZone::TSessionTimeZone(TDirectDB *db, bool toUtc)
{
    // Nothing to do counts as success: the error stays empty and Ok() is true.
    if (!db || !toUtc)
        return;
    QString previous;
    m_error = Run(db, QStringLiteral("SHOW TimeZone"), &previous);
    // A zone that cannot be read could not be put back, so the session is left unchanged.
    if (m_error.isEmpty() && previous.isEmpty())
        m_error = QStringLiteral("the session's time zone cannot be read");
    if (!m_error.isEmpty())
        return;
    m_error = Run(db, QStringLiteral("SET TIME ZONE 'UTC'"));
    if (!m_error.isEmpty())
        return;
    // Set only after the switch worked; the destructor takes these two as the sign that there is
    // something to restore.
    m_db = db;
    m_previous = previous;
}

TSessionTimeZone::~TSessionTimeZone()
{
    if (!m_db || m_previous.isEmpty())
        return;
    const QString error = Run(m_db, QStringLiteral("SET TIME ZONE ") + Literal(m_previous));
    // A destructor has no result to return, so a failure goes to the debug log.
    if (!error.isEmpty())
        DebugLog(QStringLiteral("Unable to put the session's time zone back to ") + m_previous + QStringLiteral(": ")
                 + error);
}

bool IsPostgresConnection(TDirectDB *db)
{
    return db && db->connected && db->GetDBMSName().contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
}

QString SetSessionTimeZoneToUtc(TDirectDB *db)
{
    // The previous zone is not kept, so nothing puts it back.
    return Run(db, QStringLiteral("SET TIME ZONE 'UTC'"));
}

bool IsTimeZoneTimestampType(const QString &typeName)
{
    const QString type = typeName.trimmed();
    return type.compare(QLatin1String("timestamptz"), Qt::CaseInsensitive) == 0
           || type.contains(QLatin1String("with time zone"), Qt::CaseInsensitive);
}
