#pragma once
// Reading the rows of a catalog function's result on a statement of its own:
// texts of any length (read in pieces) and integers, NULL as "" or 0.
// Columns are read in ascending order, as every driver allows.
#include "dbaccess/odbcerrors.h"
#include "dbaccess/odbctext.h"

#include <QString>

#include <sql.h>
#include <sqlext.h>

class TCatalogRow
{
public:
    explicit TCatalogRow(SQLHSTMT stmt) : m_stmt(stmt) {}

    // False once a read failed (the value then reads as "" or 0).
    bool Ok() const { return m_ok; }

    QString Text(SQLUSMALLINT column, bool *isNull = nullptr)
    {
        QString value;
        SQLWCHAR buffer[512];
        for (int piece = 0; piece < 100000; ++piece) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = ODBC_CALL(SQLGetData, m_stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc)) {
                m_ok = false;
                break;
            }
            if (indicator == SQL_NULL_DATA) {
                if (isNull)
                    *isNull = true;
                return QString();
            }
            value += odbctext::FromWide(buffer, qsizetype(sizeof buffer / sizeof buffer[0]) - 1);
            if (rc == SQL_SUCCESS)
                break;
        }
        if (isNull)
            *isNull = false;
        return value;
    }

    qint32 Int(SQLUSMALLINT column, bool *isNull = nullptr)
    {
        SQLINTEGER value = 0;
        SQLLEN indicator = 0;
        const SQLRETURN rc = ODBC_CALL(SQLGetData, m_stmt, column, SQL_C_SLONG, &value, sizeof value, &indicator);
        if (!SQL_SUCCEEDED(rc))
            m_ok = false;
        const bool null = !SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA;
        if (isNull)
            *isNull = null;
        return null ? 0 : static_cast<qint32>(value);
    }

private:
    SQLHSTMT m_stmt;
    bool m_ok = true;
};
