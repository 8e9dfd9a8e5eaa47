/* The baseline of the transfer benchmark: the least a C program does to copy
 * bench_table's rows from one data source into another through ODBC. Rows
 * are fetched one by one into bound columns (integers and the timestamp in
 * their own C types, the rest as text) and inserted through a prepared
 * 100-row VALUES list, all in one transaction.
 *
 *   insertprobe <source data source> <target data source>
 *
 * The target table t(a, b, c, d, e, f) exists and is empty.
 */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define BATCH 100
#define COLUMNS 6
#define TEXT_BYTES 64

struct Row {
    SQLINTEGER a, d;
    char b[TEXT_BYTES], c[TEXT_BYTES], f[TEXT_BYTES];
    SQL_TIMESTAMP_STRUCT e;
    SQLLEN ia, ib, ic, id, ie, iff;
};

static void fail(const char *what, SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6], message[512];
    SQLINTEGER native;
    SQLSMALLINT length;
    fprintf(stderr, "%s failed\n", what);
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length)); ++i)
        fprintf(stderr, "  %s %s\n", state, message);
    exit(1);
}

static SQLHDBC connect(SQLHENV env, const char *dsn)
{
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)dsn, SQL_NTS, (SQLCHAR *)"", SQL_NTS, (SQLCHAR *)"", SQL_NTS)))
        fail("connect", SQL_HANDLE_DBC, dbc);
    return dbc;
}

/* Prepares a `rows`-row VALUES list bound to rows[0..rows). */
static SQLHSTMT prepare(SQLHDBC dbc, struct Row *rows, int count)
{
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    char *sql = malloc(64 + (size_t)count * 32);
    strcpy(sql, "insert into t (a, b, c, d, e, f) values ");
    for (int r = 0; r < count; ++r)
        strcat(sql, r ? ", (?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?)");
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR *)sql, SQL_NTS)))
        fail("prepare", SQL_HANDLE_STMT, stmt);
    free(sql);
    for (int r = 0; r < count; ++r) {
        struct Row *w = &rows[r];
        SQLUSMALLINT p = (SQLUSMALLINT)(r * COLUMNS + 1);
        SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &w->a, 0, &w->ia);
        SQLBindParameter(stmt, p + 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 12, 0, w->b, TEXT_BYTES, &w->ib);
        SQLBindParameter(stmt, p + 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 10, 2, w->c, TEXT_BYTES, &w->ic);
        SQLBindParameter(stmt, p + 3, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &w->d, 0, &w->id);
        SQLBindParameter(stmt, p + 4, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &w->e, 0, &w->ie);
        SQLBindParameter(stmt, p + 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 24, 0, w->f, TEXT_BYTES, &w->iff);
    }
    return stmt;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <source data source> <target data source>\n", argv[0]);
        return 2;
    }
    SQLHENV env;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLHDBC source = connect(env, argv[1]), target = connect(env, argv[2]);
    SQLSetConnectAttr(target, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);

    struct Row row, *rows = calloc(BATCH, sizeof(struct Row));
    SQLHSTMT in;
    SQLAllocHandle(SQL_HANDLE_STMT, source, &in);
    if (!SQL_SUCCEEDED(SQLExecDirect(in, (SQLCHAR *)"select a, b, c, d, e, f from t", SQL_NTS)))
        fail("select", SQL_HANDLE_STMT, in);
    SQLBindCol(in, 1, SQL_C_LONG, &row.a, 0, &row.ia);
    SQLBindCol(in, 2, SQL_C_CHAR, row.b, TEXT_BYTES, &row.ib);
    SQLBindCol(in, 3, SQL_C_CHAR, row.c, TEXT_BYTES, &row.ic);
    SQLBindCol(in, 4, SQL_C_LONG, &row.d, 0, &row.id);
    SQLBindCol(in, 5, SQL_C_TYPE_TIMESTAMP, &row.e, 0, &row.ie);
    SQLBindCol(in, 6, SQL_C_CHAR, row.f, TEXT_BYTES, &row.iff);

    SQLHSTMT out = prepare(target, rows, BATCH);
    int stored = 0;
    long total = 0;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(in))) {
        rows[stored++] = row;
        if (stored == BATCH) {
            if (!SQL_SUCCEEDED(SQLExecute(out)))
                fail("insert", SQL_HANDLE_STMT, out);
            total += stored;
            stored = 0;
        }
    }
    if (rc != SQL_NO_DATA)
        fail("fetch", SQL_HANDLE_STMT, in);
    if (stored > 0) {
        SQLHSTMT tail = prepare(target, rows, stored);
        if (!SQL_SUCCEEDED(SQLExecute(tail)))
            fail("insert", SQL_HANDLE_STMT, tail);
        total += stored;
    }
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, target, SQL_COMMIT)))
        fail("commit", SQL_HANDLE_DBC, target);
    fprintf(stderr, "%ld rows\n", total);
    return 0;
}
