// Binding the transfer's columns: the C type and buffer of each column, the
// parameters of the INSERT, and preparing a batch of rows as one multi-row
// INSERT or as parameter arrays.
#include "transfer/xferdata.h"
#include "transfer/numbertext.h"
#include "transfer/xferdata_p.h"

#include "app/debuglog.h"
#include "app/startupsettings.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"

#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>

SQLSMALLINT TXFerData::TransferCType(SQLSMALLINT sqlType)
{
    const bool odbc3 = TDirectDB::OdbcVersion() >= 3;
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return SQL_C_WCHAR;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_BIGINT:
        return SQL_C_CHAR;
    case SQL_INTEGER: return SQL_C_LONG;
    case SQL_SMALLINT: return SQL_C_SHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_DATE:
    case SQL_TYPE_DATE: return odbc3 ? SQL_C_TYPE_DATE : SQL_C_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return SQL_C_WCHAR; // the time structure holds no fraction of a second: as text
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return odbc3 ? SQL_C_TYPE_TIMESTAMP : SQL_C_TIMESTAMP;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_TINYINT;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    default: return SQL_C_WCHAR; // GUID, intervals and the rest as text
    }
}

bool TXFerData::IsDateTimeType(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_DATE:
    case SQL_TYPE_DATE:
    case SQL_TIME:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return true;
    default: return false;
    }
}

bool TXFerData::IsLongType(SQLSMALLINT sqlType)
{
    return sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY || sqlType == SQL_WLONGVARCHAR;
}

SQLLEN TXFerData::BufferBytes(SQLSMALLINT cType, const TDBFields &column, SQLLEN octetLength)
{
    const SQLLEN size = std::max<SQLLEN>({SQLLEN(column.cbPrecision), SQLLEN(column.fSize), 0});
    switch (cType) {
    case SQL_C_LONG: return sizeof(SQLINTEGER);
    case SQL_C_SHORT: return sizeof(SQLSMALLINT);
    case SQL_C_DOUBLE: return sizeof(SQLDOUBLE);
    case SQL_C_FLOAT: return sizeof(SQLREAL);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_BIT:
    case SQL_C_TINYINT: return 1;
    case SQL_C_CHAR: // numbers as text: digits, sign, point, exponent, terminator
        return std::clamp<SQLLEN>(size + 8, 64, kMaxBoundBytes);
    case SQL_C_BINARY: return std::clamp<SQLLEN>(std::max(size, octetLength), 16, kMaxBoundBytes);
    default: {
        // Wide text: a character may take two UTF-16 units; the terminator.
        const SQLLEN units = 2 * std::max(size, octetLength / SQLLEN(sizeof(SQLWCHAR))) + 1;
        return std::clamp<SQLLEN>(units * SQLLEN(sizeof(SQLWCHAR)), 64, kMaxBoundBytes);
    }
    }
}

int TXFerData::BindIOColumn()
{
    const QList<TTargetField> &fields = *fmt->targetFields;
    // The SQLite driver hands its text over as narrow text unchanged (its
    // stored UTF-8, whatever the locale), which costs it far less than wide
    // text: text is fetched narrow from it, and a value that is not plain
    // ASCII is read again as wide text.
    const bool narrowSource = TOdbcLink::IsSqliteDriver(sourceConnection->driverName);
    // It keeps floating-point values as the text SQLite gives for them: that
    // text goes unchanged to a floating-point or decimal column of a target
    // that parses decimal text exactly (not the SQLite driver, which stores
    // binary values); the round trip through a double costs both drivers a
    // conversion.
    const bool sqliteTarget = TOdbcLink::IsSqliteDriver(target->driverName);
    const bool numberTarget = !sqliteTarget;
    rebindBinary = false;
    int param = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields.at(i).transfer != 1)
            continue;
        ++param;
        const TDBFields &in = *sourceColumns.at(i);
        const TDBFields &out = *alignedTargets.at(size_t(i));
        auto entry = std::make_unique<TBindEntry>();
        entry->sourceColumn = int(i + 1);
        entry->param = param;
        entry->cType = TransferCType(in.SQLType);
        // SQLite keeps dates and timestamps as the text they were given,
        // and its driver's structures turn text they do not parse into NULL
        // and cut fractions to milliseconds, read or written: from or into
        // SQLite they travel as the source's text.
        if ((narrowSource || sqliteTarget) && IsDateTimeType(in.SQLType))
            entry->cType = SQL_C_WCHAR;
        entry->isLong = IsLongType(in.SQLType);
        SQLRETURN rc = SQL_SUCCESS;
        if (!entry->isLong) {
            entry->narrowFetch = narrowSource && entry->cType == SQL_C_WCHAR;
            entry->numberText = narrowSource && numberTarget && entry->cType == SQL_C_DOUBLE
                                && (out.SQLType == SQL_DOUBLE || out.SQLType == SQL_FLOAT || out.SQLType == SQL_REAL
                                    || out.SQLType == SQL_NUMERIC || out.SQLType == SQL_DECIMAL);
            entry->buffer.assign(size_t(entry->numberText
                                            ? kNumberTextBytes
                                            : BufferBytes(entry->cType, in, sourceOctetLengths.at(size_t(i)))),
                                 0);
            entry->token = entry->buffer.data();
            rc = SQLBindCol(sourceStmt, SQLUSMALLINT(i + 1),
                            entry->narrowFetch || entry->numberText ? SQL_C_CHAR : entry->cType, entry->buffer.data(),
                            SQLLEN(entry->buffer.size()), &entry->sourceIndicator);
            if (!SQL_SUCCEEDED(rc)) {
                DebugLog(QStringLiteral("SQLBindCol failed in BindIOColumn function. Message was:"));
                Fail(QStringLiteral("SQLBindCol failed in BindIOColumn. ") + SourceErrors(rc));
                return 0;
            }
        } else {
            // Long values are read after the fetch and sent at execution;
            // the parameter number is the token that names them.
            entry->token = reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(param));
            entry->paramIndicator = SQL_DATA_AT_EXEC;
        }
        const SQLULEN columnSize = SQLULEN(std::max<qint32>(out.cbPrecision, 1));
        entry->targetType = out.SQLType;
        entry->targetSize = columnSize;
        entry->targetScale = out.ibScale;
        rc = SQLBindParameter(targetStmt, SQLUSMALLINT(param), SQL_PARAM_INPUT, entry->cType, out.SQLType,
                              columnSize, out.ibScale, entry->token, SQLLEN(entry->buffer.size()),
                              &entry->paramIndicator);
        if (!SQL_SUCCEEDED(rc)) {
            DebugLog(QStringLiteral("SQLBindParameter failed in BindIOColumn function. Message was:"));
            Fail(QStringLiteral("SQLBindParameter failed in BindIOColumn. ") + TargetErrors(rc));
            return 0;
        }
        rebindBinary = rebindBinary || (sqliteTarget && !entry->isLong && entry->cType == SQL_C_BINARY);
        bindBuffers.push_back(std::move(entry));
    }
    return param;
}

void TXFerData::RebindBinaryParams()
{
    if (!rebindBinary)
        return;
    for (const auto &entry : bindBuffers) {
        if (!entry->isLong && entry->cType == SQL_C_BINARY)
            SQLBindParameter(targetStmt, SQLUSMALLINT(entry->param), SQL_PARAM_INPUT, entry->cType, entry->targetType,
                             entry->targetSize, entry->targetScale, entry->token, SQLLEN(entry->buffer.size()),
                             &entry->paramIndicator);
    }
}

int TXFerData::BatchRowCount(const QString &insertText) const
{
    // Only the plain form "INSERT INTO t (columns) VALUES (?, ..., ?)" is
    // repeated as a VALUES list; anything else goes row by row.
    static const QRegularExpression plain(
        QStringLiteral("^INSERT\\s+INTO\\s+[^()]+\\([^()?]*\\)\\s*VALUES\\s*\\(\\s*\\?(\\s*,\\s*\\?)*\\s*\\)\\s*;?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (GlobalExportBatchRows <= 1 || target == sourceConnection.get() || bindBuffers.empty()
        || !plain.match(insertText).hasMatch() || insertText.count(QLatin1Char('?')) != qsizetype(bindBuffers.size()))
        return 0;
    const std::optional<size_t> rowBytes = BoundRowBytes();
    if (!rowBytes)
        return 0;
    const int params = int(bindBuffers.size());
    qint64 k = std::min<qint64>(GlobalExportBatchRows, kMaxBatchParams / params);
    k = std::min<qint64>(k, qint64(kMaxBatchBytes / std::max<size_t>(*rowBytes, 1)));
    return k > 1 ? int(k) : 0;
}

SQLRETURN TXFerData::BindValue(SQLHSTMT stmt, SQLUSMALLINT number, const TBindEntry &entry, bool narrow, char *data,
                               SQLLEN *indicator)
{
    return SQLBindParameter(stmt, number, SQL_PARAM_INPUT, narrow ? SQLSMALLINT(SQL_C_CHAR) : entry.cType,
                            entry.targetType, entry.targetSize, entry.targetScale, data, SQLLEN(entry.buffer.size()),
                            indicator);
}

SQLLEN TXFerData::WidenInPlace(char *data, SQLLEN bytes)
{
    // From the end, so that no character is overwritten before it is read.
    for (SQLLEN i = bytes; i-- > 0;) {
        const SQLWCHAR unit = static_cast<unsigned char>(data[i]);
        std::memcpy(data + i * SQLLEN(sizeof(SQLWCHAR)), &unit, sizeof unit);
    }
    const SQLWCHAR terminator = 0;
    std::memcpy(data + bytes * SQLLEN(sizeof(SQLWCHAR)), &terminator, sizeof terminator);
    return bytes * SQLLEN(sizeof(SQLWCHAR));
}

SQLLEN TXFerData::ToBoundType(const TBindEntry &entry, char *data, SQLLEN bytes)
{
    if (!entry.numberText)
        return WidenInPlace(data, bytes);
    double value = 0;
    ParseNumberText(data, bytes, &value); // checked when the row was read
    std::memcpy(data, &value, sizeof value);
    return SQLLEN(sizeof value);
}

bool TXFerData::PrepareBatch(const QString &insertText, int rows, SQLHSTMT stmt, char *data, SQLLEN *indicators,
                             const char *narrow)
{
    const qsizetype values = insertText.lastIndexOf(QRegularExpression(QStringLiteral("VALUES"),
                                                                       QRegularExpression::CaseInsensitiveOption));
    QString row = QStringLiteral("(");
    for (size_t p = 0; p < bindBuffers.size(); ++p)
        row += p ? QStringLiteral(", ?") : QStringLiteral("?");
    row += QLatin1Char(')');
    QString text = insertText.left(values) + QStringLiteral("VALUES ");
    for (int r = 0; r < rows; ++r)
        text += (r ? QStringLiteral(", ") : QString()) + row;
    if (!target->Prepare(text, stmt))
        return false;
    size_t rowBytes = 0;
    for (const auto &entry : bindBuffers)
        rowBytes += entry->buffer.size();
    const size_t params = bindBuffers.size();
    for (int r = 0; r < rows; ++r) {
        for (size_t p = 0; p < params; ++p) {
            const size_t slot = size_t(r) * params + p;
            const SQLRETURN rc = BindValue(stmt, SQLUSMALLINT(slot + 1), *bindBuffers[p], narrow && narrow[slot],
                                           data + size_t(r) * rowBytes + bindBuffers[p]->rowOffset, indicators + slot);
            if (!SQL_SUCCEEDED(rc))
                return false;
        }
    }
    return true;
}

std::optional<size_t> TXFerData::BoundRowBytes() const
{
    size_t rowBytes = 0;
    for (const auto &entry : bindBuffers) {
        if (entry->isLong)
            return std::nullopt;
        rowBytes += entry->buffer.size();
    }
    return rowBytes;
}

int TXFerData::ArrayRowCount(const QString &insertText) const
{
    // Any other INSERT goes as one statement with parameter arrays.
    static const QRegularExpression insert(QStringLiteral("^INSERT\\s"), QRegularExpression::CaseInsensitiveOption);
    if (GlobalExportBatchRows <= 1 || target == sourceConnection.get() || bindBuffers.empty() || rebindBinary
        || !insert.match(insertText).hasMatch())
        return 0;
    const std::optional<size_t> rowBytes = BoundRowBytes();
    if (!rowBytes)
        return 0;
    const qint64 k = std::min<qint64>(GlobalExportBatchRows, qint64(kMaxBatchBytes / std::max<size_t>(*rowBytes, 1)));
    return k > 1 ? int(k) : 0;
}

bool TXFerData::PrepareArrays(const QString &insertText, int rows, SQLHSTMT stmt,
                              std::vector<std::vector<char>> &columns, std::vector<SQLLEN> &indicators,
                              SQLULEN *processed, SQLUSMALLINT *status)
{
    if (!target->Prepare(insertText, stmt))
        return false;
    // The statement must take exactly the transferred values, and the driver
    // must accept arrays of the asked size (some cap or refuse them).
    SQLSMALLINT markers = -1;
    const size_t params = bindBuffers.size();
    if (!SQL_SUCCEEDED(SQLNumParams(stmt, &markers)) || markers != SQLSMALLINT(params))
        return false;
    SQLULEN granted = 0;
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                                      reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_PARAM_BIND_BY_COLUMN)), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(rows)), 0))
        || !SQL_SUCCEEDED(SQLGetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, &granted, 0, nullptr))
        || granted != SQLULEN(rows) || !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, processed, 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status, 0)))
        return false;
    columns.assign(params, {});
    indicators.assign(params * size_t(rows), 0);
    for (size_t p = 0; p < params; ++p) {
        const TBindEntry &e = *bindBuffers[p];
        // Arrays of a fixed-size type are packed (a number kept as text
        // travels here as a double).
        const size_t element = e.numberText ? sizeof(SQLDOUBLE) : e.buffer.size();
        columns[p].assign(size_t(rows) * element, 0);
        if (!SQL_SUCCEEDED(SQLBindParameter(stmt, SQLUSMALLINT(p + 1), SQL_PARAM_INPUT, e.cType, e.targetType,
                                            e.targetSize, e.targetScale, columns[p].data(), SQLLEN(element),
                                            indicators.data() + p * size_t(rows))))
            return false;
    }
    return true;
}
