#pragma once

class TDirectDB;

// A statement that failed has lost its connection when one of its error
// records says so (SQLSTATE "08S01", communication link failure) or when the
// driver reports the connection dead (SQL_ATTR_CONNECTION_DEAD): a server
// that ends the session on purpose (PostgreSQL's "terminating connection due
// to administrator command", SQLSTATE 57P01) gives no 08S01, yet nothing
// more can run on that connection.
bool HasLostConnection(TDirectDB *connection);
