#pragma once
#include <QString>

class TDirectDB;

// The name under which a connection is remembered and shown: the data source
// name, or, for a connection opened from a connection string, that string
// without its PWD and PASSWORD attributes. Settings sections, folder and file
// names, captions and the DSN variable of a script use this key, never the
// string the driver was given.
QString ConnectionKey(const QString &dataSource, bool connectionString);
// The key of an open (or failed) connection; empty for none.
QString ConnectionKey(const TDirectDB *connection);

// The user a connection was opened with: the given user id, or, for a
// connection string, the user name the driver reports for the session.
QString ConnectionUser(const TDirectDB *connection);
