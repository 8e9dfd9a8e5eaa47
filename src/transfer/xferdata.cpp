// The data transfer: its run from a template (or to a text file), the
// progress and log it writes, connecting the source and the target, the
// statements run on the target first, and matching the output columns.
#include "transfer/xferdata.h"
#include "databag/sessiontimezone.h"
#include "transfer/targetcalls.h"
#include "transfer/textfileexport.h"
#include "transfer/xferdata_p.h"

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

namespace {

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
    valuesNotFitting = 0;
    fileInPlace = false;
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
    valuesNotFitting = result.valuesNotFitting;
    fileInPlace = result.fileInPlace;
    ReleaseConnections();
    if (!result.ok && result.fileInPlace && result.valuesNotFitting > 0)
        // Every row is in the file: the summary says so and where the cut values are named.
        lastError = QStringLiteral("%1 rows were written to %2, but %3 value(s) did not fit the fixed-width layout; "
                                   "each is named with its row and column in %4")
                        .arg(result.rowsWritten)
                        .arg(result.fileName)
                        .arg(result.valuesNotFitting)
                        .arg(LogFilePath());
    else if (!result.ok)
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
    // Between two PostgreSQL databases a timestamp with time zone travels
    // as a UTC time: the driver hands it over without its offset, and a
    // local time in the hour a daylight-saving change repeats names two
    // instants. Both connections are the run's own.
    if (!textFile && IsPostgresConnection(sourceConnection.get()) && IsPostgresConnection(target)) {
        for (TDirectDB *db : {sourceConnection.get(), target}) {
            const QString error = SetSessionTimeZoneToUtc(db);
            if (!error.isEmpty()) {
                Fail(QStringLiteral("Could not set the session's time zone to UTC: ") + error);
                return false;
            }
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
