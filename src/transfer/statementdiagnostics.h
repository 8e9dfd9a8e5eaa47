#pragma once
#include <QString>

#include <sql.h>

class TDirectDB;

// The diagnostics of a statement, one line each; never a box.
QString StatementDiagnostics(SQLHSTMT stmt);

// Keeps a connection from raising boxes while an export runs on it (it may
// run on a worker thread, where no box may be shown).
class TQuietConnectionHold
{
public:
    explicit TQuietConnectionHold(TDirectDB *db);
    ~TQuietConnectionHold();
    TQuietConnectionHold(const TQuietConnectionHold &) = delete;
    TQuietConnectionHold &operator=(const TQuietConnectionHold &) = delete;

private:
    TDirectDB *m_db;
    bool m_was;
};
