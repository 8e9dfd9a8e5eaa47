/* The baseline of the batch fetch benchmark: the least a C program does to
 * fetch a result through ODBC and write it as a fixed-width text table.
 * Columns are bound as text (SQLBindCol), rows fetched one by one (SQLFetch)
 * and each value padded to its column's display size, as the batch run's
 * text table does.
 *
 *   fixedwidth <data source> <query> <output file>
 */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define VALUE_BYTES 512

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s <data source> <query> <output file>\n", argv[0]);
        return 2;
    }
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)argv[1], SQL_NTS, (SQLCHAR *)"", SQL_NTS, (SQLCHAR *)"", SQL_NTS))) {
        fprintf(stderr, "cannot connect to %s\n", argv[1]);
        return 1;
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)argv[2], SQL_NTS))) {
        fprintf(stderr, "the query failed\n");
        return 1;
    }
    FILE *out = fopen(argv[3], "wb");
    if (!out)
        return 1;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    char (*values)[VALUE_BYTES] = calloc(columns, VALUE_BYTES);
    SQLLEN *indicators = calloc(columns, sizeof(SQLLEN));
    int *widths = calloc(columns, sizeof(int));
    for (int c = 0; c < columns; ++c) {
        char name[50];
        SQLSMALLINT length = 0;
        SQLLEN display = 0;
        SQLColAttribute(stmt, c + 1, SQL_DESC_NAME, name, sizeof name, &length, NULL);
        SQLColAttribute(stmt, c + 1, SQL_DESC_DISPLAY_SIZE, NULL, 0, NULL, &display);
        if (display > 512)
            display = 512;
        if ((SQLLEN)strlen(name) > display)
            display = (SQLLEN)strlen(name);
        widths[c] = (int)display;
        fprintf(out, "%-*.*s ", widths[c], widths[c], name);
        SQLBindCol(stmt, c + 1, SQL_C_CHAR, values[c], VALUE_BYTES, &indicators[c]);
    }
    fputs("\r\n", out);
    for (int c = 0; c < columns; ++c) {
        for (int i = 0; i < widths[c]; ++i)
            fputc('-', out);
        fputc(' ', out);
    }
    fputs("\r\n", out);
    long rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        for (int c = 0; c < columns; ++c) {
            const char *value = indicators[c] == SQL_NULL_DATA || !values[c][0] ? "NULL" : values[c];
            fprintf(out, "%-*.*s ", widths[c], widths[c], value);
        }
        fputs("\r\n", out);
        ++rows;
    }
    fprintf(out, " \r\n%ld Row(s) affected \r\n \r\n", rows);
    fclose(out);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
