#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <vector>

#include <sql.h>
#include <sqlext.h>

class TDirectDB;
class TGridSink;
class TQueryParam;
struct TSQLTypeInfo;

// One parameterised statement run many times on a connection's main
// statement: Prepare once, then per row one Bind... per parameter marker and
// Execute. Values are bound as text with a column size and decimal digits
// fitting their SQL type, as NULL, as bytes, or from a file; a file larger
// than the setting "MaxBufferSizeForLongData" is sent in pieces while the
// statement executes. Every value buffer is released after each execution.
// Failures return false with their text in GetLastError. The connection must
// outlive the object and run nothing else on its main statement meanwhile.
class TPreparedQuery
{
public:
    // Throws std::runtime_error("No active connection to the database found.")
    // when the connection is not connected.
    explicit TPreparedQuery(TDirectDB *connection);
    ~TPreparedQuery();
    TPreparedQuery(const TPreparedQuery &) = delete;
    TPreparedQuery &operator=(const TPreparedQuery &) = delete;

    // Prepares `sql` on the main statement (discarding any pending result).
    // A count of -1 asks the driver how many markers the statement has.
    // With `prepared` false each Execute runs the text directly.
    bool Prepare(const QString &sql, int paramCount, bool prepared);
    // Parameter numbers run from 1 to the number of markers.
    bool BindValue(int number, const QString &value, qint16 sqlType);
    bool BindNull(int number, qint16 sqlType);
    // Bytes as long binary data, or as long text data passed unconverted.
    bool BindBinary(int number, const char *bytes, qint64 length);
    bool BindBinaryAsLongText(int number, const char *bytes, qint64 length);
    // A file's content, as long binary (`binary`) or long text data. Throws
    // std::runtime_error("Input file <name> not found") when the file
    // disappears between the existence test and the size query.
    bool BindFileContent(int number, const QString &fileName, bool binary);
    // Runs the statement once with the current bindings; sends file contents
    // when the driver asks for them. False when the statement or any piece of
    // its data failed; a statement whose data could not be sent whole is
    // cancelled, so no row with partial data remains.
    bool Execute();
    QString GetLastError() const { return lastError; }
    // Runs `sql` with `value` bound as `sqlType` to its one marker and writes
    // the rows into `grid` (TDirectDB::FillGridFromResult, `caption` making
    // the header cells); the number of rows written. -1, with the text in
    // GetLastError and the statement closed, when it did not run.
    qint64 RunBoundIntoGrid(const QString &sql, const QString &value, qint16 sqlType, TGridSink *grid,
                            qint64 maxRows, int maxValueLength,
                            const std::function<QString(const QString &name, int sqlType, SQLULEN size)> &caption = {});

    int ParamCount() const { return static_cast<int>(params.size()); }

    // ---- parameter arrays ------------------------------------------------
    // Whether the driver runs a statement once for each of several rows of
    // parameter values (one round trip for many rows); asked once per object.
    bool TakesArrays();
    // Binds column `number` to `rows` values laid out one after another,
    // `elementBytes` apart, with one length or SQL_NULL_DATA per row in
    // `indicators`. The caller owns the buffers; they must stay until
    // ExecuteArray returns.
    bool BindArray(int number, SQLSMALLINT cType, qint16 sqlType, SQLULEN columnSize, SQLSMALLINT digits,
                   void *values, SQLLEN elementBytes, SQLLEN *indicators);
    // Runs the prepared statement for the first `rows` rows of the bound
    // arrays. True only when the driver ran every row and none failed;
    // afterwards the statement takes single rows again.
    bool ExecuteArray(SQLULEN rows);


    // Column size and decimal digits with which BindValue binds `value` as
    // `sqlType`: the text's length + 1 and 0, except on drivers of ODBC 3.0
    // or later for decimals and floating-point numbers (the digits after the
    // point), dates (10) and times and timestamps (by the maximum scale of
    // `type`, the data source's record of the type, if any).
    static void ValueBindSize(qint16 sqlType, const QString &value, double driverOdbcVersion,
                              const TSQLTypeInfo *type, SQLULEN *columnSize, SQLSMALLINT *digits);
    // The same for a value of `length` characters with `pointDigits`
    // characters after its first ".".
    static void ValueBindSize(qint16 sqlType, qint64 length, SQLSMALLINT pointDigits, double driverOdbcVersion,
                              const TSQLTypeInfo *type, SQLULEN *columnSize, SQLSMALLINT *digits);

private:
    TQueryParam *Param(int number);
    bool BindBytes(int number, const char *bytes, qint64 length, qint16 sqlType);
    bool Report(SQLRETURN rc);
    bool PutFileData(int number);
    void FreeParamBuffer(TQueryParam *param);
    void FreeParamBuffers();
    // The connection's type for `sqlType`, looked up once per statement.
    const TSQLTypeInfo *TypeFor(qint16 sqlType);

    TDirectDB *connection; // not owned
    QString sql;
    QString lastError;
    QList<TQueryParam *> params; // owned, with the value buffers they hold
    bool prepared = false;
    bool m_bound = false; // parameters are bound on the main statement since the last reset
    int m_takesArrays = -1; // -1 not asked yet, 0 no, 1 yes
    std::vector<SQLUSMALLINT> m_rowStatus; // one status per row of an array execution
    QList<QPair<qint16, const TSQLTypeInfo *>> m_types; // TypeFor's answers since Prepare
};
