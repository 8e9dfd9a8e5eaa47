/* The floor that the driver sets for one long statement: reads a query file,
 * runs it whole with SQLExecDirectW as the batch run does, and fetches the
 * first value. "onestatement <DSN> <query file>"; prints the value. */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <DSN> <query file>\n", argv[0]);
        return 2;
    }
    FILE *f = fopen(argv[2], "rb");
    if (!f)
        return 1;
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *bytes = malloc((size_t)n);
    if (!bytes || fread(bytes, 1, (size_t)n, f) != (size_t)n)
        return 1;
    fclose(f);
    /* The query files of the benchmark are ASCII. */
    SQLWCHAR *sql = malloc(((size_t)n + 1) * sizeof(SQLWCHAR));
    for (long i = 0; i < n; i++)
        sql[i] = bytes[i];
    sql[n] = 0;
    free(bytes);

    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)argv[1], SQL_NTS, NULL, 0, NULL, 0)))
        return 1;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, sql, (SQLINTEGER)n)))
        return 1;
    char value[64] = {0};
    SQLLEN indicator = 0;
    SQLFetch(stmt);
    SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    printf("%s\n", value);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
