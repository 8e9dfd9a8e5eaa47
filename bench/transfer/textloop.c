/* The baseline of the text-export benchmark: the least a C program does to
 * write a query's rows as a text file of separated values. Every value is
 * read as wide text with SQLGetData (in pieces when long), turned into UTF-8
 * and written with "," between values, "NULL" for NULL and CR LF after each
 * row; the first line holds the column names.
 *
 *   textloop <data source> <query> <output file>
 */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PIECE_UNITS 4096

/* Appends `units` UTF-16 code units to `out` as UTF-8; returns the new end. */
static char *utf8(char *out, const SQLWCHAR *text, size_t units)
{
    for (size_t i = 0; i < units; ++i) {
        unsigned long c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            *out++ = (char)c;
        } else if (c < 0x800) {
            *out++ = (char)(0xC0 | (c >> 6));
            *out++ = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = (char)(0xE0 | (c >> 12));
            *out++ = (char)(0x80 | ((c >> 6) & 0x3F));
            *out++ = (char)(0x80 | (c & 0x3F));
        } else {
            *out++ = (char)(0xF0 | (c >> 18));
            *out++ = (char)(0x80 | ((c >> 12) & 0x3F));
            *out++ = (char)(0x80 | ((c >> 6) & 0x3F));
            *out++ = (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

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
    SQLWCHAR piece[PIECE_UNITS];
    char *bytes = malloc(PIECE_UNITS * 4);
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLSMALLINT length = 0;
        SQLColAttributeW(stmt, c, SQL_DESC_NAME, piece, sizeof piece, &length, NULL);
        fwrite(bytes, 1, (size_t)(utf8(bytes, piece, (size_t)length / sizeof(SQLWCHAR)) - bytes), out);
        fputs(c < columns ? "," : "\r\n", out);
    }
    long rows = 0;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            for (;;) {
                SQLLEN indicator = 0;
                rc = SQLGetData(stmt, c, SQL_C_WCHAR, piece, sizeof piece, &indicator);
                if (rc == SQL_NO_DATA)
                    break;
                if (!SQL_SUCCEEDED(rc)) {
                    fprintf(stderr, "reading a value failed\n");
                    return 1;
                }
                if (indicator == SQL_NULL_DATA) {
                    fputs("NULL", out);
                    break;
                }
                const size_t room = PIECE_UNITS - 1;
                const int more = indicator == SQL_NO_TOTAL || (size_t)indicator / sizeof(SQLWCHAR) > room;
                const size_t units = more ? room : (size_t)indicator / sizeof(SQLWCHAR);
                fwrite(bytes, 1, (size_t)(utf8(bytes, piece, units) - bytes), out);
                if (!more)
                    break;
            }
            fputs(c < columns ? "," : "\r\n", out);
        }
        ++rows;
    }
    if (rc != SQL_NO_DATA) {
        fprintf(stderr, "fetch failed\n");
        return 1;
    }
    if (fclose(out) != 0)
        return 1;
    fprintf(stderr, "%ld rows\n", rows);
    return 0;
}
