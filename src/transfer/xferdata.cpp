#include "transfer/xferdata.h"
#include "transfer/numbertext.h"
#include "transfer/targetcalls.h"
#include "transfer/textfileexport.h"

#include "app/datafolder.h"
#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/sqltext.h"
#include "app/startupsettings.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbcerrors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Bound buffers never grow past this; a longer value is read again whole.
constexpr SQLLEN kMaxBoundBytes = 16384;

// A multi-row INSERT holds at most this many parameters, and the stored
// rows of one batch and of one open transaction at most these many bytes.
constexpr int kMaxBatchParams = 32000;
constexpr size_t kMaxBatchBytes = size_t(4) << 20;
constexpr size_t kMaxOpenBytes = size_t(16) << 20;

// The blocks of rows read ahead take at most this many bytes together.
constexpr size_t kMaxAheadBytes = size_t(8) << 20;

// The buffer of a floating-point value fetched as text.
constexpr SQLLEN kNumberTextBytes = 64;

// Sets the connection's current catalog and checks that the driver really
// moved there: some drivers accept the attribute and stay where they are.
bool SwitchCatalog(TDirectDB *db, const QString &name)
{
    if (!db->SetCurrentCatalog(name).isEmpty())
        return false;
    const QString now = db->GetCurrentCatalog();
    if (!now.isEmpty() && now.compare(name, Qt::CaseInsensitive) != 0) {
        DebugLog(QStringLiteral("The driver kept the current catalog '") + now + QStringLiteral("' after a switch to '")
                 + name + QStringLiteral("'."));
        return false;
    }
    return true;
}

QString Quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

TXFerData::TXFerData(TXFerProgressSink progress) : progress(std::move(progress)) {}

TXFerData::~TXFerData()
{
    ReleaseConnections();
}

QString TXFerData::LogFilePath()
{
    return QDir(GetDataFolder()).filePath(QStringLiteral("ExportLog.err"));
}

QString TXFerData::ElapsedText(qint64 milliseconds)
{
    // Both branches of a run close with the same form of duration.
    return TTextFileExport::ElapsedText(milliseconds);
}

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
    case SQL_TYPE_TIME: return odbc3 ? SQL_C_TYPE_TIME : SQL_C_TIME;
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

void TXFerData::Progress(int kind, const QString &text)
{
    if (progress)
        progress(kind, text);
}

void TXFerData::Fail(const QString &text)
{
    lastError = text;
    LogLine(text);
}

void TXFerData::LogLine(const QString &text)
{
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("INFO"));
    if (!logFile.isOpen())
        return;
    const QByteArray line = (LogDateTimeText() + QStringLiteral("; ") + text + QStringLiteral("\r\n")).toUtf8();
    if (logFile.write(line) != line.size() || !logFile.flush())
        DebugLog(QStringLiteral("Error writing error log for the export."));
}

bool TXFerData::Run(TExpFmt *template_)
{
    fmt = template_;
    counts = {};
    stopped = false;
    lastError.clear();
    const QString path = LogFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    DebugLog(QStringLiteral("Starting export routine. Log file name is ") + path);
    DebugLog(QFileInfo::exists(path)
                 ? QStringLiteral("Opening ExportLog.err file for logging")
                 : QStringLiteral("Creating ExportLog.err file for logging. This file was missing earlier."));
    // The log may name data sources and values: owner-only, created so.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0 || !logFile.open(fd, QIODevice::WriteOnly | QIODevice::Append,
                                                             QFileDevice::AutoCloseHandle)) {
        DebugLog(QStringLiteral("Error log file handle is invalid. This happens when the application is not able "
                                "to open or create the output log file. Error: ")
                 + QString::fromLocal8Bit(strerror(errno)));
        if (fd >= 0 && !logFile.isOpen())
            ::close(fd);
    }
    LogLine(QStringLiteral("New data transfer started"));
    bool ok = false;
    if (!fmt)
        Fail(QStringLiteral("No export template was given."));
    else if (fmt->exportType == '1')
        ok = ExportToTextFile();
    else
        ok = TransferRows();
    LogLine(QStringLiteral("Transfer complete."));
    logFile.close();
    return ok;
}

bool TXFerData::ExportToTextFile()
{
    if (!ConnectSourceAndTarget()) {
        ReleaseConnections();
        return false;
    }
    QString lastLine;
    TTextFileExport text(
        *fmt, sourceConnection.get(),
        [this, &lastLine](const QString &line) {
            lastLine = line;
            LogLine(line);
        },
        [this](int kind, const QString &line) { Progress(kind, line); },
        [this] { return stopToken.stop_requested(); });
    const TTextExportResult result = text.Run();
    counts.read = result.rowsWritten;
    counts.arrived = result.rowsWritten;
    stopped = result.stopped;
    ReleaseConnections();
    if (!result.ok)
        lastError = lastLine.isEmpty() ? QStringLiteral("The text-file export failed") : lastLine;
    return result.ok;
}

QString TXFerData::SourceErrors(SQLRETURN rc)
{
    return sourceConnection->ReportErrors(rc, SQL_HANDLE_STMT, sourceStmt, 0, false);
}

QString TXFerData::TargetErrors(SQLRETURN rc)
{
    return target->ReportErrors(rc, SQL_HANDLE_STMT, targetStmt, 0, false);
}

void TXFerData::ReleaseConnections()
{
    EndReadAhead(); // the reader uses the source statement and the bound buffers
    if (targetStmt != SQL_NULL_HSTMT) {
        SQLFreeStmt(targetStmt, SQL_RESET_PARAMS);
        if (ownTargetStmt)
            SQLFreeHandle(SQL_HANDLE_STMT, targetStmt);
    }
    if (sourceStmt != SQL_NULL_HSTMT) {
        SQLFreeStmt(sourceStmt, SQL_CLOSE);
        SQLFreeStmt(sourceStmt, SQL_UNBIND);
        if (blockRows > 1) {
            SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
            SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        }
    }
    blockRows = 1;
    blockFetched = blockRow = 0;
    blockStatus.clear();
    targetStmt = sourceStmt = SQL_NULL_HSTMT;
    ownTargetStmt = false;
    target = nullptr;
    targetConnection.reset();
    sourceConnection.reset();
    qDeleteAll(sourceColumns);
    sourceColumns.clear();
    sourceOctetLengths.clear();
    if (targetTable) {
        DeleteHolderLists(*targetTable);
        delete targetTable;
        targetTable = nullptr;
    }
    bindBuffers.clear();
    alignedTargets.clear();
}

bool TXFerData::ConnectSourceAndTarget()
{
    ReleaseConnections();
    const TExpConnectionInfo info = fmt->GetConnectionInfo();
    sourceConnection = std::make_unique<TDirectDB>(nullptr, info.sourceUser, info.sourcePassword, info.sourceDsn,
                                                   true, false);
    if (!sourceConnection->connected) {
        Fail(QStringLiteral("Could not establish connection to source database."));
        return false;
    }
    sourceConnection->withheldGetDataExtensions = withheldGetDataExtensions;
    const bool textFile = fmt->exportType == '1';
    if (!textFile) {
        targetConnection = std::make_unique<TDirectDB>(nullptr, info.targetUser, info.targetPassword,
                                                       info.targetDsn, true, false);
        if (!targetConnection->connected) {
            Fail(QStringLiteral("Could not establish connection to target database."));
            return false;
        }
        target = targetConnection.get();
        // A SQLite file read by an open cursor is locked against every other
        // connection: rows into the same file go over the source's connection.
        const QString sourceFile = QFileInfo(sourceConnection->databaseName).canonicalFilePath();
        if (TOdbcLink::IsSqliteDriver(sourceConnection->driverName)
            && TOdbcLink::IsSqliteDriver(targetConnection->driverName) && !sourceFile.isEmpty()
            && sourceFile == QFileInfo(targetConnection->databaseName).canonicalFilePath()) {
            DebugLog(QStringLiteral("Source and target are the same SQLite file; one connection serves both."));
            targetConnection.reset();
            target = sourceConnection.get();
        }
    }
    const QString database = fmt->GetOutputDatabase().trimmed();
    if (!database.isEmpty()) {
        // The output database is the one that holds the output table.
        TDirectDB *holder = textFile ? sourceConnection.get() : target;
        if (!SwitchCatalog(holder, database)) {
            Fail(QStringLiteral("Could not switch current database to '") + database
                 + QStringLiteral("'. Won't be able to execute the export routine"));
            return false;
        }
    }
    return true;
}

bool TXFerData::CheckLongDataAtEnd()
{
    // Only transferred columns are read; without SQL_GD_ANY_COLUMN the
    // unbound (long) ones must all come after the bound ones.
    bool longSeen = false;
    const QList<TTargetField> &fields = *fmt->targetFields;
    for (qsizetype i = 0; i < fields.size() && i < sourceColumns.size(); ++i) {
        if (fields.at(i).transfer != 1)
            continue;
        const bool isLong = IsLongType(sourceColumns.at(i)->SQLType);
        if (longSeen && !isLong)
            return false;
        longSeen = longSeen || isLong;
    }
    return true;
}

bool TXFerData::RunTargetPreamble(QString *insertText)
{
    // Templates carry task-script calls in front of the INSERT: the
    // task-script runner runs them on the target connection (only the
    // database switch is allowed there). Without it, as in a run of this
    // library alone, the switch is read here.
    if (const TTargetCallRunner runner = GetTargetCallRunner()) {
        QString statement;
        QString error;
        if (!runner(target, fmt->GetTargetSQL(), &statement, &error)) {
            Fail(error);
            return false;
        }
        return AcceptTargetStatement(statement, insertText);
    }
    static const QRegularExpression call(QStringLiteral("^\\s*(qzsFunc_\\w+)\\s*\\(([^)]*)\\)\\s*;?"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression argument(QStringLiteral("^\\s*\"([^\"]*)\"\\s*$"));
    QString text = fmt->GetTargetSQL();
    for (;;) {
        const QRegularExpressionMatch m = call.match(text);
        if (!m.hasMatch())
            break;
        const QString name = m.captured(1);
        if (name.compare(QStringLiteral("qzsFunc_SwitchDatabase"), Qt::CaseInsensitive) != 0) {
            Fail(QStringLiteral("The target statement calls ") + name
                 + QStringLiteral(", which an export does not run. Only qzsFunc_SwitchDatabase is allowed."));
            return false;
        }
        const QRegularExpressionMatch arg = argument.match(m.captured(2));
        const QString database = arg.hasMatch() ? arg.captured(1) : QString();
        if (!arg.hasMatch() || !SwitchCatalog(target, database)) {
            Fail(QStringLiteral("Could not switch current database to '") + database
                 + QStringLiteral("'. Won't be able to execute the export routine"));
            return false;
        }
        text = text.mid(m.capturedLength());
    }
    return AcceptTargetStatement(text, insertText);
}

bool TXFerData::AcceptTargetStatement(const QString &statement, QString *insertText)
{
    const QString text = StripSqlComments(statement).trimmed();
    if (text.contains(QStringLiteral("qzsFunc_"), Qt::CaseInsensitive)) {
        Fail(QStringLiteral("The target statement holds a task-script call, which an export does not run. Only "
                            "qzsFunc_SwitchDatabase is allowed, in front of the statement."));
        return false;
    }
    *insertText = text;
    return true;
}

bool TXFerData::AlignTargetFields()
{
    // Entry i names its target column; an entry without a name takes the
    // output table's column at position i.
    const QList<TDBFields *> &columns = *targetTable->fields;
    const QList<TTargetField> &fields = *fmt->targetFields;
    alignedTargets.assign(size_t(fields.size()), nullptr);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields.at(i).transfer != 1)
            continue;
        const QString &name = fields.at(i).fieldName;
        if (name.isEmpty()) {
            if (i >= columns.size()) {
                Fail(QStringLiteral("The output table has no column at position %1 for result column %1.").arg(i + 1));
                return false;
            }
            alignedTargets[size_t(i)] = columns.at(i);
            continue;
        }
        TDBFields *column = TDirectDB::GetFieldFromList(targetTable, name);
        if (!column) {
            Fail(QStringLiteral("The output table ") + Quoted(fmt->GetOutputTable())
                 + QStringLiteral(" has no column named ") + Quoted(name) + QStringLiteral("."));
            return false;
        }
        alignedTargets[size_t(i)] = column;
    }
    return true;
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
    const bool numberTarget = !TOdbcLink::IsSqliteDriver(target->driverName);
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
        bindBuffers.push_back(std::move(entry));
    }
    return param;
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
    size_t rowBytes = 0;
    for (const auto &entry : bindBuffers) {
        if (entry->isLong)
            return 0;
        rowBytes += entry->buffer.size();
    }
    const int params = int(bindBuffers.size());
    qint64 k = std::min<qint64>(GlobalExportBatchRows, kMaxBatchParams / params);
    k = std::min<qint64>(k, qint64(kMaxBatchBytes / std::max<size_t>(rowBytes, 1)));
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

int TXFerData::ArrayRowCount(const QString &insertText) const
{
    // Any other INSERT goes as one statement with parameter arrays.
    static const QRegularExpression insert(QStringLiteral("^INSERT\\s"), QRegularExpression::CaseInsensitiveOption);
    if (GlobalExportBatchRows <= 1 || target == sourceConnection.get() || bindBuffers.empty()
        || !insert.match(insertText).hasMatch())
        return 0;
    size_t rowBytes = 0;
    for (const auto &entry : bindBuffers) {
        if (entry->isLong)
            return 0;
        rowBytes += entry->buffer.size();
    }
    const qint64 k = std::min<qint64>(GlobalExportBatchRows, qint64(kMaxBatchBytes / std::max<size_t>(rowBytes, 1)));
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

void TXFerData::SetUpBlockFetch()
{
    blockRows = 1;
    blockFetched = blockRow = 0;
    blockStatus.clear();
    if (GlobalExportBatchRows <= 1 || bindBuffers.empty())
        return;
    size_t rowBytes = 0;
    bool mayBeCut = false;
    for (const auto &entry : bindBuffers) {
        if (entry->isLong) // read after each fetch with SQLGetData
            return;
        if (entry->narrowFetch || entry->numberText) {
            DebugLog(QStringLiteral("Text fetched as narrow text is checked, and maybe read again, row by row; rows "
                                    "are fetched one at a time."));
            return;
        }
        rowBytes += entry->buffer.size();
        mayBeCut = mayBeCut || entry->cType == SQL_C_WCHAR || entry->cType == SQL_C_CHAR || entry->cType == SQL_C_BINARY;
    }
    // A value past its buffer is read again with SQLGetData; inside a
    // rowset that needs a driver that positions on a row of it.
    if (mayBeCut && !(sourceConnection->GetDataExtensions() & SQL_GD_BLOCK)) {
        DebugLog(QStringLiteral("The source driver reads values of a rowset only row by row; rows are fetched one "
                                "at a time."));
        return;
    }
    const SQLULEN rows = SQLULEN(std::clamp<qint64>(
        std::min<qint64>(GlobalExportBatchRows, qint64(kMaxBatchBytes / std::max<size_t>(rowBytes, 1))), 1, 10000));
    if (rows <= 1)
        return;
    auto rowByRow = [this] {
        SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        for (const auto &entry : bindBuffers) {
            SQLBindCol(sourceStmt, SQLUSMALLINT(entry->sourceColumn), entry->cType, entry->buffer.data(),
                       SQLLEN(entry->buffer.size()), &entry->sourceIndicator);
            entry->blockData = {};
            entry->blockIndicators = {};
        }
        blockStatus.clear();
        DebugLog(QStringLiteral("The source driver refused block fetches; rows are fetched one at a time."));
    };
    SQLULEN granted = 0;
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROW_BIND_TYPE,
                                      reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0))
        || !SQL_SUCCEEDED(SQLGetStmtAttr(sourceStmt, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) || granted <= 1
        || granted > rows) {
        rowByRow();
        return;
    }
    blockStatus.assign(granted, SQL_ROW_NOROW);
    bool bound = SQL_SUCCEEDED(SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROWS_FETCHED_PTR, &blockFetched, 0))
                 && SQL_SUCCEEDED(SQLSetStmtAttr(sourceStmt, SQL_ATTR_ROW_STATUS_PTR, blockStatus.data(), 0));
    for (const auto &entry : bindBuffers) {
        if (!bound)
            break;
        entry->blockData.assign(granted * entry->buffer.size(), 0);
        entry->blockIndicators.assign(granted, 0);
        bound = SQL_SUCCEEDED(SQLBindCol(sourceStmt, SQLUSMALLINT(entry->sourceColumn), entry->cType,
                                         entry->blockData.data(), SQLLEN(entry->buffer.size()),
                                         entry->blockIndicators.data()));
    }
    if (!bound) {
        rowByRow();
        return;
    }
    blockRows = granted;
    DebugLog(QStringLiteral("Rows are fetched %1 at a time.").arg(granted));
}

SQLRETURN TXFerData::FetchRow()
{
    if (blockRows <= 1)
        return SQLFetch(sourceStmt);
    SQLRETURN rc = SQL_SUCCESS;
    if (blockRow + 1 < blockFetched) {
        ++blockRow;
    } else {
        blockFetched = blockRow = 0;
        rc = SQLFetch(sourceStmt);
        if (!SQL_SUCCEEDED(rc))
            return rc;
        if (blockFetched == 0)
            return SQL_NO_DATA;
    }
    for (const auto &entry : bindBuffers) {
        const size_t bytes = entry->buffer.size();
        std::memcpy(entry->buffer.data(), entry->blockData.data() + blockRow * bytes, bytes);
        entry->sourceIndicator = entry->blockIndicators[blockRow];
    }
    if (blockStatus[blockRow] == SQL_ROW_ERROR)
        return SQL_ERROR;
    return rc;
}

bool TXFerData::BoundRowFits() const
{
    for (const auto &entry : bindBuffers) {
        const SQLLEN got = entry->sourceIndicator;
        const SQLLEN room = SQLLEN(entry->buffer.size())
                            - (entry->cType == SQL_C_CHAR    ? 1
                               : entry->cType == SQL_C_WCHAR ? SQLLEN(sizeof(SQLWCHAR))
                                                             : 0);
        if (!(got == SQL_NULL_DATA || (got >= 0 && got <= room)))
            return false;
    }
    return true;
}

bool TXFerData::RowStaysAhead() const
{
    for (const auto &entry : bindBuffers) {
        const TBindEntry &e = *entry;
        const SQLLEN got = e.sourceIndicator;
        if (got == SQL_NULL_DATA)
            continue;
        if (e.isLong || e.sendWhole)
            return false;
        const SQLLEN size = SQLLEN(e.buffer.size());
        if (e.numberText) { // a number that is not plain text is read again there
            double value = 0;
            if (got > 0 && got < size && ParseNumberText(e.buffer.data(), got, &value))
                continue;
            return false;
        }
        if (e.narrowFetch) { // kept narrow, or read again as wide text that surely fits
            if (got >= 0 && 2 * got + SQLLEN(sizeof(SQLWCHAR)) <= size)
                continue;
            return false;
        }
        const SQLLEN room = size
                            - (e.cType == SQL_C_CHAR    ? 1
                               : e.cType == SQL_C_WCHAR ? SQLLEN(sizeof(SQLWCHAR))
                                                        : 0);
        if (got < 0 || got > room)
            return false;
    }
    return true;
}

void TXFerData::StoreBoundRow(char *data, SQLLEN *indicators, char *narrow) const
{
    for (size_t p = 0; p < bindBuffers.size(); ++p) {
        const TBindEntry &e = *bindBuffers[p];
        std::memcpy(data + e.rowOffset, e.buffer.data(), e.buffer.size());
        indicators[p] = e.sourceIndicator;
        narrow[p] = e.narrow;
    }
}

void TXFerData::ReadAhead()
{
    TXFerReadAhead &ahead = *readAhead;
    const size_t params = bindBuffers.size();
    TXFerReadAhead::Block *block = ahead.Fill();
    while (block) {
        if (ahead.Attention() && !ahead.Pause())
            return;
        const SQLRETURN rc = FetchRow();
        // The row as fetched is kept until it is stored: a row this thread
        // does not store goes to the engine's thread as it was fetched.
        if (SQL_SUCCEEDED(rc)) {
            for (size_t p = 0; p < params; ++p) {
                const TBindEntry &e = *bindBuffers[p];
                std::memcpy(block->heldData.data() + e.rowOffset, e.buffer.data(), e.buffer.size());
                block->heldIndicators[p] = e.sourceIndicator;
            }
        }
        if (rc == SQL_SUCCESS && RowStaysAhead() && PrepareRowText(true) && BoundRowFits()) {
            const size_t r = block->rows++;
            StoreBoundRow(block->data.data() + r * storedRowBytes, block->indicators.data() + r * params,
                          block->narrow.data() + r * params);
            if (block->rows == ahead.BlockRows()) {
                ahead.Hand(block);
                block = ahead.Fill();
            }
            continue;
        }
        // Anything else goes to the engine's thread as fetched, and this
        // thread waits until it has been dealt with.
        block->stopped = true;
        block->rc = rc;
        ahead.Hand(block);
        if (!ahead.Park())
            return;
        block = ahead.Fill();
    }
}

int TXFerData::TakeAheadRow(SQLRETURN *fetched, const char **data, const SQLLEN **indicators, const char **narrow)
{
    const size_t params = bindBuffers.size();
    for (;;) {
        if (aheadBlock && aheadNext < aheadBlock->rows) {
            const size_t r = aheadNext++;
            *data = aheadBlock->data.data() + r * storedRowBytes;
            *indicators = aheadBlock->indicators.data() + r * params;
            *narrow = aheadBlock->narrow.data() + r * params;
            return kAheadRow;
        }
        if (aheadBlock && aheadBlock->stopped && !aheadFetchSeen) {
            // The reader waits: the row it stopped at goes back into the
            // bound buffers as it was fetched.
            aheadFetchSeen = true;
            if (SQL_SUCCEEDED(aheadBlock->rc)) {
                for (size_t p = 0; p < params; ++p) {
                    TBindEntry &e = *bindBuffers[p];
                    std::memcpy(e.buffer.data(), aheadBlock->heldData.data() + e.rowOffset, e.buffer.size());
                    e.sourceIndicator = aheadBlock->heldIndicators[p];
                    e.narrow = false;
                }
            }
            *fetched = aheadBlock->rc;
            return kAheadFetch;
        }
        if (aheadBlock)
            readAhead->Give(aheadBlock); // a reader waiting on it goes on
        aheadBlock = readAhead->Take(stopToken);
        aheadNext = 0;
        aheadFetchSeen = false;
        if (aheadBlock)
            continue;
        if (stopToken.stop_requested())
            return kAheadStop;
        // Not reached: the reader ends only when told. Should it, the rows
        // go on being fetched here, between the same rows.
        DebugLog(QStringLiteral("The thread reading ahead ended early; rows are read on the engine's thread."));
        EndReadAhead();
        *fetched = FetchRow();
        return kAheadFetch;
    }
}

void TXFerData::EndReadAhead()
{
    if (!readAhead)
        return;
    readAhead->End();
    readAhead.reset();
    aheadBlock = nullptr;
    aheadNext = 0;
    aheadFetchSeen = false;
}

bool TXFerData::PrepareRowText(bool ahead)
{
    for (const auto &entry : bindBuffers) {
        TBindEntry &e = *entry;
        e.narrow = false;
        if (e.numberText) {
            if (e.sourceIndicator == SQL_NULL_DATA)
                continue;
            // The driver's text of the number goes as it is into the VALUES
            // lists and is parsed exactly for the other statements; anything
            // else is read again as the driver's own double.
            double value = 0;
            const SQLLEN got = e.sourceIndicator;
            if (got > 0 && got < SQLLEN(e.buffer.size()) && ParseNumberText(e.buffer.data(), got, &value)) {
                if (narrowTargets) {
                    e.narrow = true;
                } else {
                    std::memcpy(e.buffer.data(), &value, sizeof value);
                    e.sourceIndicator = SQLLEN(sizeof value);
                }
                continue;
            }
            if (ahead)
                return false;
            const SQLRETURN rc = SQLGetData(sourceStmt, SQLUSMALLINT(e.sourceColumn), e.cType, e.buffer.data(),
                                            SQLLEN(e.buffer.size()), &e.sourceIndicator);
            if (!SQL_SUCCEEDED(rc)) {
                rowError = QStringLiteral("Column %1 could not be read. ").arg(e.sourceColumn) + SourceErrors(rc);
                LogLine(rowError);
                return false;
            }
            continue;
        }
        if (e.cType != SQL_C_WCHAR || e.isLong)
            continue;
        const SQLLEN got = e.sourceIndicator;
        if (got == SQL_NULL_DATA)
            continue;
        const SQLLEN size = SQLLEN(e.buffer.size());
        char *data = e.buffer.data();
        if (!e.narrowFetch) {
            // Wide text of ASCII characters goes as narrow text where the
            // target statement takes it so (the drivers convert less).
            if (!narrowTargets || got < 0 || got > size - SQLLEN(sizeof(SQLWCHAR)) || got % SQLLEN(sizeof(SQLWCHAR)))
                continue;
            const SQLLEN n = got / SQLLEN(sizeof(SQLWCHAR));
            bool ascii = true;
            for (SQLLEN i = 0; i < n && ascii; ++i) {
                SQLWCHAR unit;
                std::memcpy(&unit, data + i * SQLLEN(sizeof unit), sizeof unit);
                ascii = unit < 0x80;
            }
            if (!ascii)
                continue;
            for (SQLLEN i = 0; i < n; ++i) { // forwards: character i sits at or after byte i
                SQLWCHAR unit;
                std::memcpy(&unit, data + i * SQLLEN(sizeof unit), sizeof unit);
                data[i] = char(unit);
            }
            data[n] = 0;
            e.sourceIndicator = n;
            e.narrow = true;
            continue;
        }
        // Fetched as narrow text: plain ASCII stays narrow when it can be
        // widened in place (the single-row insert takes wide text).
        if (got >= 0 && 2 * got + SQLLEN(sizeof(SQLWCHAR)) <= size
            && std::all_of(data, data + got, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            e.narrow = true;
            continue;
        }
        if (got < 0 || got >= size) // cut by the fetch: read whole as wide text like a long value
            continue;
        // Any other value is read again as wide text: its characters take
        // at most as many UTF-16 units as the UTF-8 bytes the fetch gave.
        // The read-ahead thread reads only values sure to fit the buffer
        // then, and logs nothing: anything else goes to the engine's thread.
        if (ahead && 2 * got > size - SQLLEN(sizeof(SQLWCHAR)))
            return false;
        std::vector<char> &wideText = ahead ? aheadScratch : scratch;
        wideText.resize(size_t(2 * size + SQLLEN(sizeof(SQLWCHAR))));
        SQLLEN wide = 0;
        const SQLRETURN rc = SQLGetData(sourceStmt, SQLUSMALLINT(e.sourceColumn), SQL_C_WCHAR, wideText.data(),
                                        SQLLEN(wideText.size()), &wide);
        if (ahead && (!SQL_SUCCEEDED(rc) || wide < 0 || wide > size - SQLLEN(sizeof(SQLWCHAR))))
            return false;
        if (!SQL_SUCCEEDED(rc) || wide < 0 || wide > SQLLEN(wideText.size()) - SQLLEN(sizeof(SQLWCHAR))) {
            rowError = QStringLiteral("Column %1 could not be read whole. ").arg(e.sourceColumn)
                       + (SQL_SUCCEEDED(rc) ? QStringLiteral("The driver returned more than it announced.")
                                            : SourceErrors(rc));
            LogLine(rowError);
            return false;
        }
        if (wide <= size - SQLLEN(sizeof(SQLWCHAR))) {
            std::memcpy(data, wideText.data(), size_t(wide));
            std::memset(data + wide, 0, sizeof(SQLWCHAR));
            e.sourceIndicator = wide;
            continue;
        }
        // Longer than the buffer as wide text: it is sent whole.
        e.whole = QByteArray(wideText.data(), qsizetype(wide));
        e.spill.reset();
        e.wholeLength = wide;
        e.sendWhole = true;
        e.sourceIndicator = size; // past its buffer: the row goes alone
    }
    return true;
}

bool TXFerData::TransferRows()
{
    const bool ok = [this] {
        if (!ConnectSourceAndTarget())
            return false;
        clock.start();
        anyColumn = sourceConnection->CanGetDataInAnyColumn();
        if (!fmt->targetFields || fmt->targetFields->isEmpty()) {
            Fail(QStringLiteral("Could not bind source columns with target columns."));
            return false;
        }
        if (!sourceConnection->Prepare(fmt->GetSourceSQL())) {
            Fail(QStringLiteral("Could not prepare the input select statement. ")
                 + sourceConnection->GetErrorListText(true));
            return false;
        }
        sourceStmt = sourceConnection->StatementHandle();
        if (!sourceConnection->DescribeResultColumns(&sourceColumns, sourceStmt)) {
            Fail(QStringLiteral("Unable to retrieve column lists from input query"));
            return false;
        }
        for (qsizetype c = 0; c < sourceColumns.size(); ++c) {
            SQLLEN octets = 0;
            if (!SQL_SUCCEEDED(SQLColAttributeW(sourceStmt, SQLUSMALLINT(c + 1), SQL_DESC_OCTET_LENGTH, nullptr, 0,
                                                nullptr, &octets)))
                octets = 0;
            sourceOctetLengths.push_back(std::max<SQLLEN>(octets, 0));
        }
        if (fmt->targetFields->size() > sourceColumns.size()) {
            Fail(QStringLiteral("The template maps %1 columns, but the input query returns %2.")
                     .arg(fmt->targetFields->size())
                     .arg(sourceColumns.size()));
            return false;
        }
        if (!anyColumn && !CheckLongDataAtEnd()) {
            DebugLog(QStringLiteral("The input query does not have all the long data at the end"));
            Fail(QStringLiteral("The input query does not have all the long data at the end"));
            return false;
        }
        QString insertText;
        if (!RunTargetPreamble(&insertText))
            return false;
        targetTable = new TDBTableHolder;
        targetTable->Name = fmt->GetOutputTable();
        targetTable->Owner = fmt->GetOutputOwner();
        if (!target->FillColumnInformation(targetTable) || !targetTable->fields || targetTable->fields->isEmpty()) {
            Fail(QStringLiteral("Could not read the columns of the output table ") + Quoted(targetTable->Name)
                 + QStringLiteral("."));
            return false;
        }
        if (!AlignTargetFields())
            return false;
        if (target == sourceConnection.get()) {
            if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, target->ConnectionHandle(), &targetStmt))) {
                targetStmt = SQL_NULL_HSTMT;
                Fail(QStringLiteral("Could not open a statement for the output table."));
                return false;
            }
            ownTargetStmt = true;
        } else {
            target->CloseCursor();
            targetStmt = target->StatementHandle();
        }
        if (!target->Prepare(insertText, targetStmt)) {
            Fail(QStringLiteral("Could not prepare the target statement. ") + target->GetErrorListText(true));
            return false;
        }
        if (BindIOColumn() == 0) {
            DebugLog(QStringLiteral("Could not bind source columns with target columns. BindIOColumns returned 0"));
            if (lastError.isEmpty())
                Fail(QStringLiteral("Could not bind source columns with target columns."));
            return false;
        }
        SetUpBlockFetch();
        // Over the one connection of a SQLite file the rows go one by one
        // (see below); the driver ends an open cursor when its commit mode
        // changes, so the mode is set before the query runs.
        const bool sharedRows = target == sourceConnection.get() && GlobalExportCommitRows > 1
                                && TOdbcLink::IsSqliteDriver(target->driverName)
                                && SQL_SUCCEEDED(SQLSetConnectAttr(target->ConnectionHandle(), SQL_ATTR_AUTOCOMMIT,
                                                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
        const SQLRETURN rc = SQLExecute(sourceStmt);
        if (!SQL_SUCCEEDED(rc)) {
            DebugLog(QStringLiteral("The source query failed to execute. Message is:"));
            Fail(QStringLiteral("The source query failed to execute. ") + SourceErrors(rc));
            return false;
        }

        bool result = true;
        bool normalEnd = true;
        int errorCount = 0;
        const int maxErrors = GlobalMaxErrorsInExport;
        qint64 recordNumber = 0;
        auto countError = [&] {
            result = false;
            ++errorCount;
            if (errorCount >= maxErrors) {
                LogLine(QStringLiteral("The export stopped after %1 errors (MaxErrorsInExport is %2).")
                            .arg(errorCount)
                            .arg(maxErrors));
                normalEnd = false;
                return true;
            }
            return false;
        };
        auto failRecord = [&](qint64 record, const QString &why) {
            const QString line = QStringLiteral("Record number %1 generated an error. Message is: ").arg(record) + why;
            DebugLog(line);
            Fail(line);
            ++counts.failed;
            return countError();
        };

        // Batches: rows of the open transaction are stored (capped in bytes)
        // and sent k at a time as one multi-row INSERT, or as one INSERT with
        // parameter arrays when the statement has another form (or the
        // multi-row one cannot be prepared); a failed batch or commit rolls
        // the transaction back and its rows go again one by one in
        // auto-commit, so every bad row is named and every good one kept.
        const int valuesRows = BatchRowCount(insertText);
        const int arrayRows = ArrayRowCount(insertText);
        int k = 0;
        bool arrays = false;
        std::vector<std::vector<char>> arrayColumns;
        std::vector<SQLLEN> arrayIndicators;
        std::vector<SQLUSMALLINT> arrayStatus;
        SQLULEN arrayProcessed = 0;
        SQLULEN arraySize = 0;
        const SQLHDBC dbc = target->ConnectionHandle();
        SQLHSTMT batchStmt = SQL_NULL_HSTMT;
        size_t rowBytes = 0;
        for (const auto &entry : bindBuffers) {
            entry->rowOffset = rowBytes;
            rowBytes += entry->buffer.size();
        }
        const size_t params = bindBuffers.size();
        std::vector<char> openData, batchData;
        std::vector<SQLLEN> openIndicators, batchIndicators;
        std::vector<char> openNarrow;  // per stored value: narrow text
        std::vector<char> batchNarrow; // per parameter of the k-row statement: bound as narrow text
        std::vector<qint64> openRecords;
        std::vector<char> heldRow(rowBytes);
        std::vector<SQLLEN> heldIndicators(params);
        std::vector<char> heldNarrow(params);
        size_t sentRows = 0; // stored rows already sent in batches
        bool batching = false;
        narrowTargets = false;
        if ((valuesRows > 0 || arrayRows > 0) && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &batchStmt))) {
            if (valuesRows > 0) {
                batchData.assign(size_t(valuesRows) * rowBytes, 0);
                batchIndicators.assign(size_t(valuesRows) * params, 0);
                if (PrepareBatch(insertText, valuesRows, batchStmt, batchData.data(), batchIndicators.data()))
                    k = valuesRows;
                else
                    SQLFreeStmt(batchStmt, SQL_RESET_PARAMS);
            }
            if (k == 0 && arrayRows > 0) {
                arrayStatus.assign(size_t(arrayRows), SQL_PARAM_UNUSED);
                if (PrepareArrays(insertText, arrayRows, batchStmt, arrayColumns, arrayIndicators, &arrayProcessed,
                                  arrayStatus.data())) {
                    k = arrayRows;
                    arrays = true;
                    arraySize = SQLULEN(k);
                    DebugLog(QStringLiteral("Rows go %1 at a time as parameter arrays.").arg(k));
                }
            }
            batching = k > 0 && SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                                                 reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
            // The VALUES lists bind each value as narrow or wide text as it
            // comes; parameter arrays and single rows take wide text.
            narrowTargets = batching && !arrays;
            if (narrowTargets)
                batchNarrow.assign(size_t(k) * params, 0);
            if (!batching)
                DebugLog(QStringLiteral("Multi-row inserts are not available here; rows go one by one."));
        }
        auto setAutoCommit = [&](bool on) {
            SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
        };
        // Rows that go one by one into SQLite are committed ExportCommitRows
        // at a time: each commit there costs a disk sync, and a failed insert
        // takes back only itself. A row counts as arrived once its
        // transaction is committed; a failure commits the rows before it
        // first, so that a transaction the database took back whole is seen.
        std::vector<qint64> uncommitted;
        const bool groupRows =
            sharedRows
            || (!batching && GlobalExportCommitRows > 1 && TOdbcLink::IsSqliteDriver(target->driverName)
                && SQL_SUCCEEDED(
                    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
        // False when the error limit ended the run.
        auto commitGroup = [&] {
            if (uncommitted.empty())
                return true;
            const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
            bool goOn = true;
            if (SQL_SUCCEEDED(rc)) {
                counts.arrived += qint64(uncommitted.size());
            } else {
                QString why = target->ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, false).trimmed();
                SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
                why = QStringLiteral("Its transaction could not be committed. ") + why;
                for (size_t i = 0; i < uncommitted.size() && goOn; ++i)
                    goOn = !failRecord(uncommitted[i], why);
            }
            uncommitted.clear();
            return goOn;
        };
        // Sends stored rows [from, from + n) as one statement.
        auto sendRows = [&](size_t from, size_t n) {
            if (arrays) {
                for (size_t r = 0; r < n; ++r) {
                    const char *row = openData.data() + (from + r) * rowBytes;
                    for (size_t p = 0; p < params; ++p) {
                        const TBindEntry &e = *bindBuffers[p];
                        SQLLEN indicator = openIndicators[(from + r) * params + p];
                        const bool narrow = openNarrow[(from + r) * params + p] != 0;
                        if (e.numberText) {
                            char number[kNumberTextBytes];
                            std::memcpy(number, row + e.rowOffset, sizeof number);
                            if (narrow)
                                indicator = ToBoundType(e, number, indicator);
                            std::memcpy(arrayColumns[p].data() + r * sizeof(SQLDOUBLE), number, sizeof(SQLDOUBLE));
                        } else {
                            char *value = arrayColumns[p].data() + r * e.buffer.size();
                            std::memcpy(value, row + e.rowOffset, e.buffer.size());
                            if (narrow)
                                indicator = ToBoundType(e, value, indicator);
                        }
                        arrayIndicators[p * size_t(k) + r] = indicator;
                    }
                }
                if (arraySize != n) {
                    if (!SQL_SUCCEEDED(SQLSetStmtAttr(batchStmt, SQL_ATTR_PARAMSET_SIZE,
                                                      reinterpret_cast<SQLPOINTER>(SQLULEN(n)), 0)))
                        return false;
                    arraySize = n;
                }
                arrayProcessed = 0;
                std::fill(arrayStatus.begin(), arrayStatus.end(), SQLUSMALLINT(SQL_PARAM_UNUSED));
                const SQLRETURN rc = SQLExecute(batchStmt);
                if (!(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) || arrayProcessed != n)
                    return false;
                // A driver may go on past a failed row and still answer
                // SQL_SUCCESS_WITH_INFO: then every row must say it arrived.
                // Some drivers leave the row states alone; a plain success
                // says that every row arrived.
                for (size_t r = 0; r < n; ++r) {
                    const SQLUSMALLINT state = arrayStatus[r];
                    if (state == SQL_PARAM_ERROR || state == SQL_PARAM_DIAG_UNAVAILABLE
                        || (state == SQL_PARAM_UNUSED && rc != SQL_SUCCESS))
                        return false;
                }
                if (rc == SQL_SUCCESS_WITH_INFO)
                    DebugLog(target->ReportWarnings(rc, SQL_HANDLE_STMT, batchStmt, 0));
                return true;
            }
            std::memcpy(batchData.data(), openData.data() + from * rowBytes, n * rowBytes);
            std::memcpy(batchIndicators.data(), openIndicators.data() + from * params, n * params * sizeof(SQLLEN));
            const char *narrow = openNarrow.data() + from * params;
            SQLHSTMT stmt = batchStmt;
            if (n != size_t(k)) {
                if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
                    return false;
                const bool ok = PrepareBatch(insertText, int(n), stmt, batchData.data(), batchIndicators.data(), narrow)
                                && SQL_SUCCEEDED(SQLExecute(stmt));
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                return ok;
            }
            // A value bound as the other kind of text than it now is gets bound again.
            for (size_t slot = 0; slot < n * params; ++slot) {
                if (narrow[slot] == batchNarrow[slot])
                    continue;
                const size_t p = slot % params;
                if (!SQL_SUCCEEDED(BindValue(stmt, SQLUSMALLINT(slot + 1), *bindBuffers[p], narrow[slot] != 0,
                                             batchData.data() + (slot / params) * rowBytes + bindBuffers[p]->rowOffset,
                                             batchIndicators.data() + slot)))
                    return false;
                batchNarrow[slot] = narrow[slot];
            }
            const SQLRETURN rc = SQLExecute(stmt);
            if (rc == SQL_SUCCESS_WITH_INFO)
                DebugLog(target->ReportWarnings(rc, SQL_HANDLE_STMT, stmt, 0));
            return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
        };
        // Replays the open transaction row by row; false when the error
        // limit ended the run.
        auto replay = [&] {
            // The bound buffers carry the rows again: the reader keeps off them.
            if (readAhead)
                readAhead->Hold();
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
            DebugLog(QStringLiteral("A multi-row insert failed; the open rows go again one by one."));
            setAutoCommit(true);
            bool goOn = true;
            for (size_t r = 0; r < openRecords.size() && goOn; ++r) {
                for (size_t p = 0; p < params; ++p) {
                    TBindEntry &e = *bindBuffers[p];
                    std::memcpy(e.buffer.data(), openData.data() + r * rowBytes + e.rowOffset, e.buffer.size());
                    e.paramIndicator = openIndicators[r * params + p];
                    if (openNarrow[r * params + p]) // the single-row statement takes wide text, doubles
                        e.paramIndicator = ToBoundType(e, e.buffer.data(), e.paramIndicator);
                }
                const SQLRETURN rc = SQLExecute(targetStmt);
                if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) {
                    ++counts.arrived;
                    continue;
                }
                QString why = TargetErrors(rc);
                if (why.isEmpty())
                    why = QStringLiteral("The driver gave no message.");
                if (failRecord(openRecords[r], why)) {
                    counts.read = openRecords[r]; // the rows after it count as not read, as row by row
                    goOn = false;
                }
            }
            setAutoCommit(false);
            if (readAhead)
                readAhead->Release();
            return goOn;
        };
        auto clearOpen = [&] {
            openData.clear();
            openIndicators.clear();
            openNarrow.clear();
            openRecords.clear();
            sentRows = 0;
        };
        // Sends what is stored and not yet sent, then commits.
        auto flush = [&] {
            if (!batching || openRecords.empty())
                return true;
            bool ok = true;
            const size_t total = openRecords.size();
            while (ok && sentRows < total) {
                const size_t n = std::min(total - sentRows, size_t(k));
                ok = sendRows(sentRows, n);
                sentRows += n;
            }
            ok = ok && SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
            bool goOn = true;
            if (ok)
                counts.arrived += qint64(total);
            else
                goOn = replay();
            clearOpen();
            return goOn;
        };

        // Stores a row that goes into a batch; a full batch is sent, a full
        // transaction committed. False when the error limit ended the run.
        auto storeRow = [&](const char *data, const SQLLEN *indicators, const char *narrow) {
            const size_t at = openData.size();
            openData.resize(at + rowBytes);
            std::memcpy(openData.data() + at, data, rowBytes);
            openIndicators.insert(openIndicators.end(), indicators, indicators + params);
            openNarrow.insert(openNarrow.end(), narrow, narrow + params);
            openRecords.push_back(recordNumber);
            bool goOn = true;
            if (openRecords.size() - sentRows == size_t(k)) {
                if (!sendRows(sentRows, size_t(k))) {
                    goOn = replay();
                    clearOpen();
                } else {
                    sentRows += size_t(k);
                }
            }
            if (goOn && (openRecords.size() >= size_t(std::max(GlobalExportCommitRows, 1))
                         || openData.size() >= kMaxOpenBytes))
                goOn = flush();
            return goOn;
        };
        // While batches go out, the next rows are read ahead on a second
        // thread (the source and the target are different connections).
        if (batching) {
            storedRowBytes = rowBytes;
            const size_t blockBytes = std::max<size_t>(size_t(k) * rowBytes, 1);
            const size_t blocks = std::clamp<size_t>(kMaxAheadBytes / blockBytes, 3, 16);
            readAhead = std::make_unique<TXFerReadAhead>(rowBytes, params, size_t(k), blocks);
            readAhead->Start([this] { ReadAhead(); });
            DebugLog(QStringLiteral("Rows are read ahead on a second thread, %1 blocks of %2.").arg(blocks).arg(k));
        }

        for (;;) {
            if (stopToken.stop_requested()) {
                flush();
                commitGroup();
                stopped = true;
                Fail(QStringLiteral("Export stopped by the user after %1 rows").arg(counts.read));
                result = false;
                normalEnd = false;
                break;
            }
            SQLRETURN fetched = SQL_SUCCESS;
            if (readAhead) {
                const char *data = nullptr;
                const SQLLEN *indicators = nullptr;
                const char *narrow = nullptr;
                const int taken = TakeAheadRow(&fetched, &data, &indicators, &narrow);
                if (taken == kAheadStop)
                    continue;
                if (taken == kAheadRow) {
                    ++recordNumber;
                    ++counts.read;
                    if (!storeRow(data, indicators, narrow))
                        break;
                    if ((recordNumber - 1) % 100 == 0)
                        Progress(1, QStringLiteral("Records exported so far: %1").arg(recordNumber - 1));
                    continue;
                }
            } else {
                fetched = FetchRow();
            }
            if (fetched == SQL_ERROR) {
                DebugLog(QStringLiteral("Error occured in SQLFetch on record number %1").arg(recordNumber));
                QString why = SourceErrors(fetched);
                if (why.isEmpty())
                    why = QStringLiteral("The driver gave no message.");
                Fail(QStringLiteral("Reading the row after record number %1 failed. Message is: ").arg(recordNumber)
                     + why);
                ++counts.failed;
                if (countError())
                    break;
                continue;
            }
            if (fetched == SQL_SUCCESS_WITH_INFO) {
                // A value cut by the fetch (01004) is read again whole below:
                // no warning about it, only about anything else.
                QStringList warnings;
                for (const OdbcErrorRecord &r : odbcdiag::ReadRecords(SQL_HANDLE_STMT, sourceStmt))
                    if (r.sqlState != QLatin1String("01004"))
                        warnings << odbcdiag::ErrorLine(r);
                if (!warnings.isEmpty())
                    LogLine(QStringLiteral("Warning: ") + warnings.join(QLatin1Char('\n')));
            }
            if (!SQL_SUCCEEDED(fetched)) {
                if (!flush() || !commitGroup())
                    result = false;
                break;
            }
            ++recordNumber;
            ++counts.read;
            rowError.clear();
            const bool rowReadable = PrepareRowText();
            if (batching) {
                // A value past its buffer is read again whole: that row goes
                // alone, after what is stored has been committed.
                if (rowReadable && BoundRowFits()) {
                    StoreBoundRow(heldRow.data(), heldIndicators.data(), heldNarrow.data());
                    if (!storeRow(heldRow.data(), heldIndicators.data(), heldNarrow.data()))
                        break;
                    if ((recordNumber - 1) % 100 == 0)
                        Progress(1, QStringLiteral("Records exported so far: %1").arg(recordNumber - 1));
                    continue;
                }
                // A failed batch is replayed through the bound buffers:
                // this row's values are kept aside meanwhile.
                for (size_t p = 0; p < params; ++p) {
                    const TBindEntry &e = *bindBuffers[p];
                    std::memcpy(heldRow.data() + e.rowOffset, e.buffer.data(), e.buffer.size());
                    heldIndicators[p] = e.sourceIndicator;
                    heldNarrow[p] = e.narrow;
                }
                if (!flush())
                    break;
                for (size_t p = 0; p < params; ++p) {
                    TBindEntry &e = *bindBuffers[p];
                    std::memcpy(e.buffer.data(), heldRow.data() + e.rowOffset, e.buffer.size());
                    e.sourceIndicator = heldIndicators[p];
                    e.narrow = heldNarrow[p] != 0;
                }
                setAutoCommit(true);
            }
            SQLRETURN inserted = SQL_ERROR;
            QString why;
            if (rowReadable && ProcessLongData()) {
                inserted = SQLExecute(targetStmt);
                if (inserted == SQL_NEED_DATA)
                    inserted = HandleNeedData();
                if (inserted == SQL_ERROR || inserted == SQL_INVALID_HANDLE || inserted == SQL_NEED_DATA) {
                    why = rowError.isEmpty() ? TargetErrors(inserted) : rowError;
                    if (why.isEmpty())
                        why = QStringLiteral("The driver gave no message.");
                }
                else if (inserted == SQL_SUCCESS_WITH_INFO)
                    DebugLog(target->ReportWarnings(inserted, SQL_HANDLE_STMT, targetStmt, 0));
            } else {
                why = rowError;
            }
            ResetRowValues();
            if (batching)
                setAutoCommit(false);
            if (!why.isEmpty() || !(SQL_SUCCEEDED(inserted) || inserted == SQL_NO_DATA)) {
                if (!commitGroup() || failRecord(recordNumber, why))
                    break;
            } else if (groupRows) {
                uncommitted.push_back(recordNumber);
                if (uncommitted.size() >= size_t(GlobalExportCommitRows) && !commitGroup())
                    break;
            } else {
                ++counts.arrived;
            }
            if ((recordNumber - 1) % 100 == 0)
                Progress(1, QStringLiteral("Records exported so far: %1").arg(recordNumber - 1));
        }
        EndReadAhead();
        if (groupRows) {
            // Rows inserted before the run ended (the error limit reached on
            // a failed fetch) are kept, as they would be one by one.
            if (!commitGroup())
                result = false;
            setAutoCommit(true);
        }
        if (batching) {
            // Rows stored before the run ended (a stop, the error limit
            // reached on a failed fetch) arrive as they would one by one.
            if (!flush())
                result = false;
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
            setAutoCommit(true);
        }
        if (batchStmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, batchStmt);
        SQLFreeStmt(sourceStmt, SQL_CLOSE);
        LogLine(QStringLiteral("Rows read: %1, arrived: %2, failed: %3.")
                    .arg(counts.read)
                    .arg(counts.arrived)
                    .arg(counts.failed));
        if (normalEnd && result && counts.failed == 0) {
            const QString done = QStringLiteral("Successfully exported %1 in %2 minutes.")
                                     .arg(counts.arrived)
                                     .arg(ElapsedText(clock.elapsed()));
            LogLine(done);
            Progress(2, done);
        }
        return result;
    }();
    ReleaseConnections();
    return ok;
}
