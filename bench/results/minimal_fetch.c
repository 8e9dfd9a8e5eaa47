/* The baseline of the result fetch benchmark: the least a C program does to
 * fetch a result through ODBC and read every value as wide text, the way the
 * result grid reads them. Rows are fetched one by one (SQLFetch); each value
 * is read with SQLGetData as SQL_C_WCHAR into one buffer ("getdata"), or the
 * columns are bound as SQL_C_WCHAR buffers once (SQLBindCol, "bound").
 *
 *   results_minimal_fetch <connection string> <query> [getdata|bound]
 *
 * Prints "rows <n> seconds <execute-to-last-fetch> checksum <n>".
 */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define VALUE_UNITS 1024
#define MAX_COLUMNS 64

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <connection string> <query> [getdata|bound]\n", argv[0]);
        return 2;
    }
    const int bound = argc > 3 && strcmp(argv[3], "bound") == 0;
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR *)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT))) {
        fprintf(stderr, "cannot connect\n");
        return 1;
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const double start = now();
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)argv[2], SQL_NTS))) {
        fprintf(stderr, "the query failed\n");
        return 1;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    if (columns > MAX_COLUMNS)
        columns = MAX_COLUMNS;
    static SQLWCHAR values[MAX_COLUMNS][VALUE_UNITS];
    static SQLLEN indicators[MAX_COLUMNS];
    if (bound)
        for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)columns; ++c)
            SQLBindCol(stmt, c, SQL_C_WCHAR, values[c - 1], sizeof values[0], &indicators[c - 1]);

    long rows = 0;
    unsigned long checksum = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        for (SQLUSMALLINT c = 1; c <= (SQLUSMALLINT)columns; ++c) {
            if (!bound)
                SQLGetData(stmt, c, SQL_C_WCHAR, values[c - 1], sizeof values[0], &indicators[c - 1]);
            if (indicators[c - 1] > 0)
                checksum += (unsigned long)indicators[c - 1];
        }
        ++rows;
    }
    const double seconds = now() - start;
    if (rc != SQL_NO_DATA) {
        fprintf(stderr, "fetch failed after %ld rows\n", rows);
        return 1;
    }
    printf("rows %ld seconds %.3f checksum %lu\n", rows, seconds, checksum);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
