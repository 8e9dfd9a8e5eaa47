#pragma once
// A PostgreSQL session's time zone set to UTC for one run and put back
// after it, so that timestamps with time zone are read and written as the
// same instants whatever the session's zone (a local time in the hour a
// daylight-saving change repeats names two instants).
#include <QString>

class TDirectDB;

class TSessionTimeZone
{
public:
    // Sets `db`'s session to UTC when `toUtc`; does nothing otherwise.
    TSessionTimeZone(TDirectDB *db, bool toUtc);
    ~TSessionTimeZone();
    TSessionTimeZone(const TSessionTimeZone &) = delete;
    TSessionTimeZone &operator=(const TSessionTimeZone &) = delete;

    bool Ok() const { return m_error.isEmpty(); }
    QString Error() const { return m_error; }

private:
    TDirectDB *m_db = nullptr;
    QString m_previous; // the zone to put back; empty when nothing was changed
    QString m_error;
};

// Whether `db` is connected to PostgreSQL.
bool IsPostgresConnection(TDirectDB *db);
// Sets `db`'s session to UTC for good (a connection of one run); empty, or
// the driver's error.
QString SetSessionTimeZoneToUtc(TDirectDB *db);
// Whether a column type name is PostgreSQL's timestamp with time zone.
bool IsTimeZoneTimestampType(const QString &typeName);
