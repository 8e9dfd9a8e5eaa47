#include "directdb.h"

// What the connection needs to know about its driver right after connecting.
void TDirectDB::ReadDriverInfo()
{
    SQLUINTEGER outerJoins = 0;
    if (SQL_SUCCEEDED(ODBC_CALL(SQLGetInfoW, ConnectionHandle(), SQL_OJ_CAPABILITIES, &outerJoins, sizeof outerJoins,
                                nullptr)))
        m_outerJoinCapabilities = outerJoins;
}
