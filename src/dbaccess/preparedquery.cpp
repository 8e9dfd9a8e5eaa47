/*
 * Prepares a statement on a connection, binds its parameters and runs it, for one row or for an
 * array of rows. Prepare makes a TQueryParam per marker; the binding methods then give the driver
 * addresses that it reads when the statement runs, so buffers and indicators must stay in place
 * until then. Execute sends large files piece by piece through PutFileData when the driver asks
 * for them. Execute frees the buffers whatever the outcome, so values have to be bound again
 * before the next run.
 */
#include "dbaccess/preparedquery.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"
#include "app/debuglog.h"
#include "app/tabrixconfig.h"
#include "dbaccess/queryparam.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {
// Files are sent at execution in pieces of this many bytes.
constexpr qint64 kPutDataChunk = 1024;

// At least one byte is allocated, so an empty value still has an address to bind. The zero fill
// also supplies the terminator of texts copied in without one.
char *NewBuffer(qint64 bytes)
{
    char *buffer = new char[static_cast<size_t>(qMax<qint64>(bytes, 1))];
    std::memset(buffer, 0, static_cast<size_t>(qMax<qint64>(bytes, 1)));
    return buffer;
}

// Characters after the first "."; 0 when there is none.
SQLSMALLINT DigitsAfterPoint(const QString &text)
{
    // "12.345" has its point at 2 and a size of 6, which gives 3.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : static_cast<SQLSMALLINT>(text.size() - point - 1);
}
} // namespace

TPreparedQuery::TPreparedQuery(TDirectDB *connection)
    : connection(connection)
{
    // The methods use the connection without testing it for null and rely on this check. The
    // connection is not owned, and it must outlive this object while parameters are bound, because
    // the destructor resets them through it.
    if (!connection || !connection->connected)
        throw std::runtime_error("No active connection to the database found.");
}

TPreparedQuery::~TPreparedQuery()
{
    // The driver must not keep pointers into what is freed here.
    if (m_bound && connection->connected)
        connection->ResetParams();
    // The buffers are reached through the parameter objects and so are freed before them.
    FreeParamBuffers();
    qDeleteAll(params);
    params.clear();
}

bool TPreparedQuery::Report(SQLRETURN rc)
{
    // Must run before another call on the statement handle, since that call would discard the
    // diagnostics. The result is false in every case, so that callers can return it directly.
    lastError = connection->ReportErrors(rc, SQL_HANDLE_STMT, connection->StatementHandle(), 0, true);
    DebugLog(lastError);
    return false;
}

TQueryParam *TPreparedQuery::Param(int number)
{
    // Numbers start at 1, as in ODBC, while the list starts at 0.
    if (number < 1 || number > params.size()) {
        lastError = QStringLiteral("Parameter number %1 is out of range (the statement has %2 parameters)")
                        .arg(number)
                        .arg(params.size());
        DebugLog(lastError);
        return nullptr;
    }
    return params.at(number - 1);
}

void TPreparedQuery::FreeParamBuffer(TQueryParam *param)
{
    // The cast matches the char array made by NewBuffer. Setting the pointer to null makes a
    // second call harmless, so a buffer may be freed after execution and again by the destructor.
    delete[] static_cast<char *>(param->value);
    param->value = nullptr;
}

void TPreparedQuery::FreeParamBuffers()
{
    for (TQueryParam *param : params)
        FreeParamBuffer(param);
}

bool TPreparedQuery::Prepare(const QString &text, int paramCount, bool preparedFlag)
{
    // The text is kept because Execute and ExecuteArray hand it to the connection again.
    sql = text;
    m_types.clear();
    // ODBC refuses to prepare on a statement whose cursor is still open.
    connection->CloseCursor();
    const SQLHSTMT stmt = connection->StatementHandle();
    SQLRETURN rc = ODBC_CALL(SQLPrepareW, stmt, odbctext::Wide(sql), odbctext::WideLength(sql));
    if (!SQL_SUCCEEDED(rc))
        return Report(rc);
    int count = paramCount;
    // A count of -1 lets the driver count the markers; any other number is taken as given.
    if (count == -1) {
        SQLSMALLINT markers = 0;
        rc = ODBC_CALL(SQLNumParams, stmt, &markers);
        if (!SQL_SUCCEEDED(rc))
            return Report(rc);
        count = markers;
    }
    // The old parameters are dropped only after the driver has accepted the new text, so a failed
    // call leaves them as they were.
    FreeParamBuffers();
    qDeleteAll(params);
    params.clear();
    // The list holds pointers, so a parameter's indicator keeps its address even when the list
    // itself is moved.
    for (int i = 0; i < count; ++i)
        params.append(new TQueryParam);
    prepared = preparedFlag;
    if (!prepared)
        connection->CloseCursor();
    return true;
}

void TPreparedQuery::ValueBindSize(qint16 sqlType, const QString &value, double driverOdbcVersion,
                                   const TSQLTypeInfo *type, SQLULEN *columnSize, SQLSMALLINT *digits)
{
    ValueBindSize(sqlType, value.size(), DigitsAfterPoint(value), driverOdbcVersion, type, columnSize, digits);
}

void TPreparedQuery::ValueBindSize(qint16 sqlType, qint64 length, SQLSMALLINT pointDigits, double driverOdbcVersion,
                                   const TSQLTypeInfo *type, SQLULEN *columnSize, SQLSMALLINT *digits)
{
    *columnSize = static_cast<SQLULEN>(length + 1);
    *digits = 0;
    // For drivers below ODBC 3.0 the general size, length + 1 with no digits, is used for every
    // type.
    if (driverOdbcVersion < 3.0)
        return;
    // A type without a record counts as one of fractions in milliseconds.
    const int scale = type ? type->maximumScale : 3;
    switch (sqlType) {
    // The column size stays at length + 1 here: "12.345" is bound with size 7 and 3 digits.
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        *digits = pointDigits;
        break;
    // Ten characters, as in yyyy-mm-dd, whatever the length of the text.
    case SQL_DATE:
    case SQL_TYPE_DATE:
        *columnSize = 10;
        break;
    // Eight characters for hh:mm:ss, plus the point and the fraction: a scale of 2 gives 11
    // characters and 2 digits. From a scale of 3 on it stays at 12 and 3.
    case SQL_TIME:
    case SQL_TYPE_TIME:
        *columnSize = scale < 3 ? (scale == 0 ? 8 : 9 + scale) : 12;
        *digits = static_cast<SQLSMALLINT>(scale < 3 ? scale : 3);
        break;
    // The same with the date in front: a scale of 0 gives 19, 2 gives 22, and 6 is cut to 23
    // characters with 3 digits.
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        *columnSize = scale < 3 ? (scale == 0 ? 19 : 20 + scale) : 23;
        *digits = static_cast<SQLSMALLINT>(scale < 3 ? scale : 3);
        break;
    default:
        break;
    }
}

const TSQLTypeInfo *TPreparedQuery::TypeFor(qint16 sqlType)
{
    // A type is looked up once per prepared statement. A null result is remembered as well, so a
    // type without a record is not searched for again.
    for (const auto &[type, info] : m_types)
        if (type == sqlType)
            return info;
    const TSQLTypeInfo *info = connection->FindType(sqlType, QStringLiteral("Invalid"));
    m_types.append({sqlType, info});
    return info;
}

bool TPreparedQuery::BindValue(int number, const QString &value, qint16 sqlType)
{
    TQueryParam *param = Param(number);
    if (!param)
        return false;
    // The old buffer goes first; the binding below replaces the address the driver had for this
    // parameter.
    FreeParamBuffer(param);
    // Bound as UTF-16 text, so every character reaches the driver as it is.
    const qint64 length = value.size();
    // Counted without the terminator, which gets its own room in the buffer: "abc" has 3
    // characters and 6 bytes in a buffer of 8.
    const qint64 bytes = length * static_cast<qint64>(sizeof(SQLWCHAR));
    param->size = static_cast<qint32>(bytes);
    param->value = NewBuffer(bytes + static_cast<qint64>(sizeof(SQLWCHAR)));

    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    ValueBindSize(sqlType, value, connection->driverOdbcVersion, TypeFor(sqlType), &columnSize, &digits);
    param->sqlType = sqlType;
    param->decimalDigits = digits;
    // The call stores the addresses of the buffer and the indicator and reads neither yet, so both
    // may be filled in afterwards, before the statement runs.
    const SQLRETURN rc = ODBC_CALL(SQLBindParameter, connection->StatementHandle(),
                                   static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType,
                                   columnSize, digits, param->value, static_cast<SQLLEN>(bytes),
                                   reinterpret_cast<SQLLEN *>(&param->lengthOrIndicator));
    if (!SQL_SUCCEEDED(rc))
        return Report(rc);
    m_bound = true;
    // Copies the terminator along with the text; utf16() guarantees that one is there.
    std::memcpy(param->value, value.utf16(), static_cast<size_t>(bytes + sizeof(SQLWCHAR)));
    // The indicator counts bytes, not characters, even for wide text.
    param->lengthOrIndicator = bytes;
    return true;
}

bool TPreparedQuery::BindNull(int number, qint16 sqlType)
{
    TQueryParam *param = Param(number);
    if (!param)
        return false;
    FreeParamBuffer(param);
    param->size = 0;
    param->sqlType = sqlType;
    param->decimalDigits = 0;
    // There is no value to measure, so the size is fixed by the driver's version. The indicator
    // set below is what makes the parameter null.
    const SQLULEN columnSize = connection->driverOdbcVersion >= 3.0 ? 10 : 0;
    const SQLRETURN rc = ODBC_CALL(SQLBindParameter, connection->StatementHandle(),
                                   static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, SQL_C_CHAR, sqlType,
                                   columnSize, 0, nullptr, 0,
                                   reinterpret_cast<SQLLEN *>(&param->lengthOrIndicator));
    if (!SQL_SUCCEEDED(rc))
        return Report(rc);
    m_bound = true;
    param->lengthOrIndicator = SQL_NULL_DATA;
    return true;
}

// Copies the bytes, so the caller may release its own as soon as this returns. The length serves
// as column size, buffer size and indicator alike.
bool TPreparedQuery::BindBytes(int number, const char *bytes, qint64 length, qint16 sqlType)
{
    TQueryParam *param = Param(number);
    if (!param)
        return false;
    FreeParamBuffer(param);
    param->size = static_cast<qint32>(length);
    param->sqlType = sqlType;
    param->decimalDigits = 0;
    param->value = NewBuffer(length);
    const SQLRETURN rc = ODBC_CALL(SQLBindParameter, connection->StatementHandle(),
                                   static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, SQL_C_BINARY, sqlType,
                                   static_cast<SQLULEN>(length), 0, param->value, static_cast<SQLLEN>(length),
                                   reinterpret_cast<SQLLEN *>(&param->lengthOrIndicator));
    if (!SQL_SUCCEEDED(rc))
        return Report(rc);
    m_bound = true;
    // With a length of 0 the source pointer may be null and must not reach memcpy. The value is
    // then empty, not null, because the indicator is 0.
    if (length > 0)
        std::memcpy(param->value, bytes, static_cast<size_t>(length));
    param->lengthOrIndicator = length;
    return true;
}

bool TPreparedQuery::BindBinary(int number, const char *bytes, qint64 length)
{
    return BindBytes(number, bytes, length, SQL_LONGVARBINARY);
}

bool TPreparedQuery::BindBinaryAsLongText(int number, const char *bytes, qint64 length)
{
    // Only the SQL type differs from BindBinary; the C type stays binary, so the driver is told to
    // take the bytes as they are.
    return BindBytes(number, bytes, length, SQL_LONGVARCHAR);
}

bool TPreparedQuery::BindFileContent(int number, const QString &fileName, bool binary)
{
    if (!QFileInfo(fileName).isFile()) {
        DebugLog(QStringLiteral("File not found. ") + fileName);
        return false;
    }
    const QFileInfo info(fileName); // asked anew: the file may have gone meanwhile
    if (!info.exists())
        throw std::runtime_error(("Input file " + fileName + " not found").toStdString());
    const qint64 size = info.size();

    // A file up to the configured limit is read and bound as one value. A larger one, or one that
    // could not be read whole, is left to be sent at execution.
    if (size <= TabrixConfiguration::Instance()->GetMaxBufferSizeForLongData()) {
        QFile file(fileName);
        QByteArray content;
        bool whole = false;
        if (file.open(QIODevice::ReadOnly)) {
            content = file.read(size);
            // A file that shrank since its size was taken gives fewer bytes and falls through to
            // the second way.
            whole = content.size() == size;
            file.close();
        }
        if (whole)
            return binary ? BindBinary(number, content.constData(), size)
                          : BindBinaryAsLongText(number, content.constData(), size);
        DebugLog(QStringLiteral(
            "Could not read the entire content of the file in memory buffer. Will use SQLPutData instead."));
    }

    // Data at execution: the driver asks for the parameter by the number
    // bound as its value pointer, and PutFileData sends the file.
    TQueryParam *param = Param(number);
    if (!param)
        return false;
    FreeParamBuffer(param);
    // The buffer holds the file's name, not its content; PutFileData reads it back from there. The
    // extra byte stays zero and ends the text.
    const QByteArray name = fileName.toUtf8();
    param->size = 0;
    param->sqlType = binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR;
    param->decimalDigits = 0;
    param->value = NewBuffer(name.size() + 1);
    std::memcpy(param->value, name.constData(), static_cast<size_t>(name.size()));
    const SQLRETURN rc = ODBC_CALL(
        SQLBindParameter, connection->StatementHandle(), static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT,
        binary ? SQL_C_BINARY : SQL_C_CHAR, binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR, 0, 0,
        reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(number)), 0,
        reinterpret_cast<SQLLEN *>(&param->lengthOrIndicator));
    if (!SQL_SUCCEEDED(rc))
        return Report(rc);
    m_bound = true;
    // The macro turns the size into a negative mark that tells the driver to ask for the data:
    // 5000 becomes -5100.
    param->lengthOrIndicator = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(size));
    return true;
}

bool TPreparedQuery::Execute()
{
    int status = 2;
    if (!connection->ExecuteAndNotify(sql, nullptr, !prepared, &status, false)) {
        lastError = connection->GetErrorListText(true);
        FreeParamBuffers();
        return false;
    }
    // Status 3 means the driver is waiting for data. With any other status the statement has run,
    // so the buffers can go and the parameters are unbound.
    if (status != 3) {
        FreeParamBuffers();
        connection->ResetParams();
        m_bound = false;
        return true;
    }

    const SQLHSTMT stmt = connection->StatementHandle();
    bool result = true;
    SQLPOINTER token = nullptr;
    // Names the first parameter that needs data. Each later call ends the value just sent and
    // names the next one; after the last, it runs the statement and returns its result.
    SQLRETURN rc = ODBC_CALL(SQLParamData, stmt, &token);
    while (rc == SQL_NEED_DATA) {
        // The token is the parameter number that BindFileContent bound in place of an address.
        if (!PutFileData(static_cast<int>(reinterpret_cast<intptr_t>(token)))) {
            result = false;
            break;
        }
        rc = ODBC_CALL(SQLParamData, stmt, &token);
    }
    // SQL_NO_DATA is no failure here: an update or delete that matched no row answers with it.
    if (!result) {
        // The row must not be stored with part of its data.
        ODBC_CALL(SQLCancel, stmt);
    } else if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA) {
        // The statement's own outcome once all its data was sent.
        Report(rc);
        result = false;
    }
    if (!result)
        connection->CloseCursor();
    // Not earlier, since the loop above takes the file names from these buffers.
    FreeParamBuffers();
    connection->ResetParams();
    m_bound = false;
    return result;
}

bool TPreparedQuery::TakesArrays()
{
    // Below zero the driver has not been asked yet; 0 and 1 are remembered answers, so the test
    // runs once per object.
    if (m_takesArrays >= 0)
        return m_takesArrays == 1;
    // Set to no beforehand, so that a failure in any of the calls below leaves that answer.
    m_takesArrays = 0;
    const SQLHSTMT stmt = connection->StatementHandle();
    // A driver that cannot run arrays answers with an error or changes the
    // size back (01S02); it then keeps single rows.
    SQLRETURN rc = ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(2)),
                             0);
    if (SQL_SUCCEEDED(rc)) {
        SQLULEN size = 0;
        rc = ODBC_CALL(SQLGetStmtAttr, stmt, SQL_ATTR_PARAMSET_SIZE, &size, 0, nullptr);
        if (SQL_SUCCEEDED(rc) && size == 2)
            m_takesArrays = 1;
    }
    // Back to single rows whatever the answer, or the next Execute would read a second row behind
    // each bound value.
    ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    DebugLog(m_takesArrays ? QStringLiteral("The driver takes arrays of parameters.")
                           : QStringLiteral("The driver takes no arrays of parameters."));
    return m_takesArrays == 1;
}

// The values and indicators stay the caller's and must live until ExecuteArray returns; nothing is
// copied, and the parameter's own buffer stays null. For text and binary types elementBytes is the
// step from row to row: with 20 bytes, the third row is read at offset 40. The indicators hold one
// entry per row.
bool TPreparedQuery::BindArray(int number, SQLSMALLINT cType, qint16 sqlType, SQLULEN columnSize, SQLSMALLINT digits,
                               void *values, SQLLEN elementBytes, SQLLEN *indicators)
{
    TQueryParam *param = Param(number);
    if (!param)
        return false;
    FreeParamBuffer(param);
    param->size = 0;
    param->sqlType = sqlType;
    param->decimalDigits = digits;
    const SQLRETURN rc = ODBC_CALL(SQLBindParameter, connection->StatementHandle(),
                                   static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, cType, sqlType, columnSize,
                                   digits, values, elementBytes, indicators);
    if (!SQL_SUCCEEDED(rc))
        return Report(rc);
    m_bound = true;
    return true;
}

bool TPreparedQuery::ExecuteArray(SQLULEN rows)
{
    const SQLHSTMT stmt = connection->StatementHandle();
    // Starting as unused tells rows the driver gave no status apart from rows it reported on.
    m_rowStatus.assign(static_cast<size_t>(std::max<SQLULEN>(rows, 1)), SQL_PARAM_UNUSED);
    SQLULEN processed = 0;
    bool result = false;
    SQLRETURN rc = ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    // Success with information is not enough, because the driver may have changed the size to one
    // it supports and would then run fewer rows than were bound.
    if (rc == SQL_SUCCESS) {
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_PARAM_STATUS_PTR, m_rowStatus.data(), 0);
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        int status = 2;
        result = connection->ExecuteAndNotify(sql, nullptr, !prepared, &status, false) && status != 3;
        if (status == 3)
            ODBC_CALL(SQLCancel, stmt); // no value of an array is sent at execution
        if (!result)
            lastError = connection->GetErrorListText(true);
        // Every row must have run, none with an error; a driver that ends at
        // the first failing row leaves the later rows unprocessed. A plain
        // success says every row ran (some drivers fill no row status then);
        // a success with information may hide failed rows, so each row must
        // then say it ran.
        if (result && processed != rows) {
            lastError = QStringLiteral("The driver ran %1 of %2 rows").arg(processed).arg(rows);
            result = false;
        }
        // Stops at the first row that did not run. A row still marked unused passes when the
        // status is 0, a plain success, and fails otherwise.
        for (SQLULEN i = 0; result && i < rows; ++i) {
            const SQLUSMALLINT s = m_rowStatus[i];
            const bool ran = s == SQL_PARAM_SUCCESS || s == SQL_PARAM_SUCCESS_WITH_INFO
                             || (status == 0 && s != SQL_PARAM_ERROR);
            if (!ran) {
                lastError = QStringLiteral("Row %1 of %2 failed").arg(i + 1).arg(rows);
                result = false;
            }
        }
        if (!result)
            connection->CloseCursor();
        // The driver must forget both addresses: `processed` ends with this call, and the status
        // array may move when it is next resized.
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    } else {
        Report(rc);
    }
    // Done after failures too, since a later Execute on this statement expects one row.
    ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    connection->ResetParams();
    m_bound = false;
    return result;
}

bool TPreparedQuery::PutFileData(int number)
{
    TQueryParam *param = Param(number);
    // Without a buffer there is no file name to open, and the caller then cancels the statement.
    if (!param || !param->value)
        return false;
    const QString fileName = QString::fromUtf8(static_cast<const char *>(param->value));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        lastError = QStringLiteral("Unable to open file for runtime parameter. ") + fileName;
        DebugLog(lastError);
        return false;
    }
    const SQLHSTMT stmt = connection->StatementHandle();
    bool result = true;
    for (;;) {
        char buffer[kPutDataChunk] = {};
        const qint64 read = file.read(buffer, kPutDataChunk);
        // Reading 0 bytes is the regular end of a file whose size is a multiple of the piece: 2048
        // bytes give two full pieces, then 0, and the result stays true.
        if (read <= 0) {
            DebugLog(QStringLiteral("Could not read the entire file for runtime parameter. File name = ") + fileName);
            if (read < 0) {
                // A read error, not the end of the file: the value would be cut short.
                lastError = QStringLiteral("Could not read the entire file for runtime parameter. File name = ")
                            + fileName;
                result = false;
            }
            break;
        }
        const SQLRETURN rc = ODBC_CALL(SQLPutData, stmt, buffer, static_cast<SQLLEN>(read));
        if (rc == SQL_ERROR) {
            Report(rc);
            result = false;
            break;
        }
        // A warning is recorded, but the sending goes on.
        if (rc == SQL_SUCCESS_WITH_INFO) {
            lastError = connection->ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true);
            DebugLog(lastError);
        }
        // A full piece may have more behind it, while a shorter one is taken as the last: 2500
        // bytes go as 1024, 1024 and 452.
        if (read == kPutDataChunk)
            continue;
        if (SQL_SUCCEEDED(rc))
            break;
    }
    file.close();
    return result;
}

qint64 TPreparedQuery::RunBoundIntoGrid(const QString &sql, const QString &value, qint16 sqlType, TGridSink *grid,
                                        qint64 maxRows, int maxValueLength,
                                        const std::function<QString(const QString &, int, SQLULEN)> &caption)
{
    // The steps run in order and the first failure skips the rest. The statement is then closed
    // and -1 returned. Execute has already released the bound value when the rows are read below.
    if (!Prepare(sql, 1, true) || !BindValue(1, value, sqlType) || !Execute()) {
        connection->CloseStatement();
        return -1;
    }
    return connection->FillGridFromResult(grid, maxRows, maxValueLength, nullptr, caption);
}
