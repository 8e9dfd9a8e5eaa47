// Diagnostics of a connection (error list, boxes, notifications) and its
// per-connection log file with the statements run into it as text tables.
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"
#include "dbaccess/texttable.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "app/startupsettings.h"
#include "app/textutil.h"
#include "app/windowmessage.h"
#include "app/msgmanager.h"
#include "dbaccess/sqltypeclass.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>

#include <cstring>
#include <utility>
#include <vector>

using odbctext::FromWide;
using odbctext::Wide;

namespace {
// Values of a text table are read up to this many characters.
constexpr int kLogValueChars = 511;
// Column widths of a text table are cut to this.
constexpr int kLogMaxWidth = 512;
// Rows fetched per driver call when a statement runs into the log, at most;
// wide results get fewer so the bound buffers stay within kLogBufferBytes.
constexpr SQLULEN kLogRowsetSize = 64;
constexpr SQLULEN kLogBufferBytes = 4 << 20;
// The text table goes to the file in pieces of about this size.
constexpr size_t kLogFlushBytes = 1 << 20;

// Also false when no application object exists, so Notify then sends its message without
// processing pending ones.
bool OnUiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Character data (and whatever the driver does not class) comes as UTF-16;
// numbers, dates, bits and binary data convert to plain ASCII text, which the
// narrow form gives faster.
bool NeedsWideText(SQLLEN sqlType)
{
    const quint8 typeClass = GetSQLTypeClass(static_cast<qint16>(sqlType));
    return typeClass == kTypeClassCharacter || typeClass == kTypeClassOther;
}

// One result column while it is being written to the log. The flag wide decides which of the two
// buffers is filled; the other stays empty. The bound buffer and the indicators hold one slot per
// row of the rowset, and the driver writes into them on each SQLFetch, so they must not be resized
// or freed before SQL_UNBIND.
struct LogColumn {
    int width = 0;
    bool wide = true;
    std::vector<char16_t> wideBuffer;
    std::vector<char> narrowBuffer;
    std::vector<SQLLEN> indicators;
};
} // namespace

// ---- diagnostics ----------------------------------------------------------------

QString TDirectDB::ReportErrors(SQLRETURN, SQLSMALLINT handleType, SQLHANDLE handle, int mode, bool notify)
{
    // The records are read from the handle first, because a further ODBC call on the same handle
    // would discard them. The return code plays no part.
    return PublishErrors(odbcdiag::ReadRecords(handleType, handle), mode, notify);
}

// Replaces the error list with these records and returns them as text, one line per record. With
// no records the list becomes empty, but the last SQLSTATE and native error keep their values, and
// notify still sends its message.
QString TDirectDB::PublishErrors(const QList<OdbcErrorRecord> &records, int mode, bool notify, bool ofCurrentLink)
{
    // With ofCurrentLink false the records cannot mark the present link as lost, whatever state
    // they carry.
    if (ofCurrentLink && odbcdiag::HasConnectionLossState(records)) {
        if (const TOdbcLinkPtr link = Link())
            link->lost = true;
    }
    const bool shown = ShowsBoxes(mode);
    QStringList lines;
    {
        // The lock ends with this block, before boxes and notifications: both can run other code,
        // which may ask for the error list and needs this mutex.
        QMutexLocker lock(&m_stateMutex);
        m_errorList.clear();
        // Works on a copy of each record, so the cut state and the shown flag reach the stored
        // list but not the caller's. The last record wins: after 23000 and then 01000,
        // m_lastSqlState is 01000.
        for (OdbcErrorRecord record : records) {
            record.sqlState = record.sqlState.left(5);
            record.shown = shown;
            lines.append(odbcdiag::ErrorLine(record));
            m_lastSqlState = record.sqlState;
            m_lastNativeError = record.nativeError;
            m_errorList.append(record);
        }
    }
    const QString result = ReportGatheredLines(lines, !records.isEmpty(), mode, QStringLiteral("ODBC Error"));
    // Sent once the list is complete, so a receiver that calls GetErrorList finds these records.
    if (notify)
        Notify(3024);
    return result;
}

// Puts driver messages into the same list as errors. When the connection is not ready, or either
// of the two warning switches is off, it returns an empty text and leaves the earlier list alone.
QString TDirectDB::ReportWarnings(SQLRETURN, SQLSMALLINT handleType, SQLHANDLE handle, int mode)
{
    if (!ready)
        return QString();
    if (!GlobalShowWarnings || !reportWarnings) {
        qDebug("Warnings messages are not allowed.");
        return QString();
    }
    bool emptyText = false;
    const QStringList messages = odbcdiag::ReadMessages(handleType, handle, &emptyText);
    if (emptyText)
        DebugLog(QStringLiteral("SQLGetDiagField did not return SQL_NO_DATA but the message length is 0. Will assume "
                                "this is a problem with ODBC driver and won't check for any further messages."));
    const bool shown = ShowsBoxes(mode);
    {
        // The earlier list is dropped even if no message was read. Each entry gets state 0000 and
        // native error 0, while m_lastSqlState and m_lastNativeError still describe the last
        // error.
        QMutexLocker lock(&m_stateMutex);
        m_errorList.clear();
        for (const QString &message : messages)
            m_errorList.append({QStringLiteral("0000"), message, 0, shown});
    }
    const QString result = ReportGatheredLines(messages, !messages.isEmpty(), mode, QStringLiteral("ODBC Warning"));
    // Unlike PublishErrors, an empty result sends no notification.
    if (!messages.isEmpty())
        Notify(3034);
    return result;
}

QString TDirectDB::ReportGatheredLines(const QStringList &lines, bool anyRecord, int mode, const QString &caption)
{
    const QStringList pages = odbcdiag::SplitIntoPages(lines);
    // Boxes need both a record and a mode that shows them; otherwise the pages go unused and just
    // the joined text is returned.
    if (anyRecord && ShowsBoxes(mode)) {
        for (const QString &page : pages)
            ShowBox({BoxKind::Error, caption, page, {QStringLiteral("OK")}, 0, 0, 0});
    }
    // The whole text, however many boxes it took: callers log it.
    return lines.join(QLatin1Char('\n'));
}

void TDirectDB::Notify(int message)
{
    QObject *owner = m_owner;
    if (!owner)
        return;
    SendWindowMessage(owner, message, 0, 0);
    // Pending messages are processed on the UI thread only. Their handlers may run before Notify
    // returns, so a caller must not hold a mutex here or rely on members staying unchanged.
    if (OnUiThread())
        ProcessPendingMessages();
}

bool TDirectDB::LinkLost() const
{
    // The local copy makes the null test and the read of lost refer to the same link, even if the
    // connection changes its link in between. Without a link the answer is false.
    const TOdbcLinkPtr link = Link();
    return link && link->lost;
}

// Returns a copy taken under the lock, so the caller can walk it while another thread publishes
// new errors.
QList<OdbcErrorRecord> TDirectDB::GetErrorList() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_errorList;
}

// Joins the bare messages, without SQLSTATE or native error, using CR LF. The prefix is stripped
// once from the joined text, not from each message.
QString TDirectDB::GetErrorListText(bool stripTags) const
{
    QStringList messages;
    {
        QMutexLocker lock(&m_stateMutex);
        for (const OdbcErrorRecord &record : m_errorList)
            messages.append(record.message);
    }
    const QString text = messages.join(QStringLiteral("\r\n"));
    return stripTags ? StripOdbcMessagePrefix(text) : text;
}

QString TDirectDB::LastSqlState() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_lastSqlState;
}

qint32 TDirectDB::LastNativeError() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_lastNativeError;
}

// ---- the connection log -------------------------------------------------------------

void TDirectDB::OpenLogFile(const QString &path)
{
    const QString name = path.trimmed();
    QMutexLocker lock(&m_logMutex);
    // The previous file is closed and its error forgotten before the name is looked at, so a blank
    // path simply switches the log off. If the new file cannot be opened, m_logFile stays null and
    // HasLogFile answers false.
    m_logFile.reset();
    m_logError.clear();
    if (name.isEmpty())
        return;
    auto file = std::make_unique<QFile>(name);
    if (file->open(AppendOpenMode(name)))
        m_logFile = std::move(file);
}

// Hands out the log's error and clears it, so a second call returns an empty text. An empty result
// means that no write and no close failed.
QString TDirectDB::CloseLogFile()
{
    QMutexLocker lock(&m_logMutex);
    if (m_logFile) {
        // Closing writes what is still buffered.
        m_logFile->close();
        // An error kept from an earlier write takes precedence over one that shows up on closing.
        if (m_logFile->error() != QFileDevice::NoError && m_logError.isEmpty())
            m_logError = m_logFile->errorString();
        m_logFile.reset();
    }
    return std::exchange(m_logError, QString());
}

QString TDirectDB::LogFileError() const
{
    QMutexLocker lock(&m_logMutex);
    return m_logError;
}

// Still true after a failed write, since WriteLogBytes keeps the file object and just records the
// error.
bool TDirectDB::HasLogFile() const
{
    QMutexLocker lock(&m_logMutex);
    return m_logFile != nullptr;
}

// Without a log file there is nothing to fail, so the answer is true. False means that this write
// or an earlier one to the same file failed.
bool TDirectDB::WriteLogBytes(const QByteArray &bytes)
{
    QMutexLocker lock(&m_logMutex);
    if (!m_logFile)
        return true;
    // After a failure the file is already incomplete: nothing more is sent
    // (a full disk would refuse every further line the same way).
    if (!m_logError.isEmpty())
        return false;
    // Flushing on every call brings a failure to light at the write that caused it and leaves
    // nothing in the file object's buffer between calls.
    if (m_logFile->write(bytes) != bytes.size() || !m_logFile->flush()) {
        m_logError = m_logFile->errorString();
        if (m_logError.isEmpty())
            m_logError = QStringLiteral("not every byte was written");
        const QString text = QStringLiteral("Error writing to ") + m_logFile->fileName() + QStringLiteral(": ")
                             + m_logError;
        // The mutex is released first, so it is not held while DebugLog runs.
        lock.unlock();
        DebugLog(text);
        return false;
    }
    return true;
}

// Appends the text as UTF-8 with CR LF. The early test only saves the conversion; WriteLogBytes
// tests again under its own lock, as the file may be closed in between.
void TDirectDB::WriteLog(const QString &text)
{
    if (!HasLogFile())
        return;
    WriteLogBytes(text.toUtf8() + "\r\n");
}

namespace {
// The statement without the comment lines before it: they carry nothing the
// server needs, and SQLite's driver takes a statement that starts with one
// for several statements (refusing CREATE TRIGGER ... BEGIN ...; END). A
// text of comments alone is left as it is.
QString WithoutLeadingCommentLines(const QString &sql)
{
    qsizetype at = 0;
    for (;;) {
        while (at < sql.size() && sql.at(at).isSpace())
            ++at;
        if (!QStringView(sql).mid(at).startsWith(QLatin1String("--")))
            break;
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), at);
        // The comment runs to the end of the text, so nothing but comments was found.
        if (end < 0)
            return sql;
        at = end + 1;
    }
    return at >= sql.size() ? sql : sql.mid(at);
}
} // namespace

// Runs one statement on the link's own statement handle and writes its result set or row count to
// the log. The handle is used again for the next statement, so cursor, bindings and attributes
// must be put back before returning. False means no connection, a failed execution or a failed
// fetch.
bool TDirectDB::ExecuteToLog(const QString &sql)
{
    const TOdbcLinkPtr link = Link();
    if (!connected || !link) {
        WriteLog(QStringLiteral("Database connection not established"));
        return false;
    }
    TMessageManager *messages = TMessageManager::GetInstance();
    // Only the message list gets this shortened form: up to 80 characters stay whole, while 81
    // become 80 plus " ...". Line breaks turn into blanks so that the entry stays on one line.
    QString display = sql.size() < 81 ? sql : sql.left(80) + QStringLiteral(" ...");
    display = ReplaceChar(ReplaceChar(display, QLatin1Char('\n'), QLatin1Char(' ')), QLatin1Char('\r'), QLatin1Char(' '));
    messages->AddMessage(QStringLiteral("Executing Query: ") + TrimW(display), QStringLiteral("INFO"));

    const SQLHSTMT stmt = link->stmt;
    {
        QMutexLocker lock(&m_stateMutex);
        m_currentStatement = sql;
    }
    // While the driver runs the statement a Cancel from another thread sends
    // SQLCancel (the batch script runner's Abort).
    statementState = 0;
    const QString text = WithoutLeadingCommentLines(sql);
    SQLRETURN rc = ODBC_CALL(SQLExecDirectW, stmt, Wide(text), odbctext::WideLength(text));
    // Goes back to -1 only if the state is still 0. A value that another thread stored during the
    // execution is kept.
    int running = 0;
    statementState.compare_exchange_strong(running, -1);
    // An UPDATE or DELETE that touched no row answers SQL_NO_DATA under ODBC 3: not a failure.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        const QString text = ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true);
        DebugLog(text);
        WriteLog(text + QStringLiteral("\r\n"));
        ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
        return false;
    }

    // After SQL_NO_DATA the count stays 0, which leads to the branch without a result set.
    SQLSMALLINT columnCount = 0;
    if (rc != SQL_NO_DATA)
        ODBC_CALL(SQLNumResultCols, stmt, &columnCount);

    bool succeeded = true;
    if (columnCount >= 1) {
        std::vector<LogColumn> columns(static_cast<size_t>(columnCount));
        std::string out;
        out.reserve(kLogFlushBytes + 64 * 1024);
        for (SQLSMALLINT c = 0; c < columnCount; ++c) {
            LogColumn &column = columns[static_cast<size_t>(c)];
            const auto number = static_cast<SQLUSMALLINT>(c + 1);
            SQLWCHAR nameBuffer[50] = {};
            SQLSMALLINT nameLength = 0;
            // The length counts bytes and leaves out the last element, which therefore stays zero
            // and ends the name.
            ODBC_CALL(SQLColAttributeW, stmt, number, SQL_DESC_NAME, nameBuffer, sizeof nameBuffer - sizeof(SQLWCHAR),
                      &nameLength, nullptr);
            const QString name = FromWide(nameBuffer, 49);
            SQLLEN displaySize = 0;
            ODBC_CALL(SQLColAttributeW, stmt, number, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
            SQLLEN type = SQL_VARCHAR;
            ODBC_CALL(SQLColAttributeW, stmt, number, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type);
            // The display size is cut to 512, then the name may widen the column: size 10 with a
            // name of 12 characters gives 12, size 8000 gives 512. A negative size from the driver
            // falls back to the length of the name.
            SQLLEN width = qMin<SQLLEN>(displaySize, kLogMaxWidth);
            if (name.size() > width)
                width = name.size();
            column.width = static_cast<int>(qMax<SQLLEN>(width, 0));
            column.wide = NeedsWideText(type);
            // Heading, dashes and values each end in one blank, which keeps the columns aligned.
            texttable::AppendFitted(out, FitToWidth(name, column.width, QLatin1Char(' ')), column.width);
            out.push_back(' ');
        }
        out.append("\r\n");
        for (const LogColumn &column : columns) {
            out.append(static_cast<size_t>(column.width), '-');
            out.push_back(' ');
        }
        out.append("\r\n");
        // Written before the first fetch, so the heading is in the log even if no row can be read.
        WriteLogBytes(QByteArray(out.data(), static_cast<qsizetype>(out.size())));
        out.clear();

        // Rows come through bound buffers, a block of rows per driver call when the driver takes it.
        SQLULEN previousArraySize = 1;
        // Remembered because the handle outlives this call; the old size is set again after the
        // last row. It stays 1 if the driver gives no answer.
        ODBC_CALL(SQLGetStmtAttr, stmt, SQL_ATTR_ROW_ARRAY_SIZE, &previousArraySize, SQL_IS_UINTEGER, nullptr);
        // Every column is counted as 512 UTF-16 units, or 1024 bytes per row. 3 columns give
        // 4194304 / 3072 = 1365, cut to 64 rows; 100 columns give 40; 5000 columns give 0, raised
        // to 1.
        const SQLULEN wanted = qBound<SQLULEN>(
            1, kLogBufferBytes / (static_cast<SQLULEN>(columnCount) * (kLogValueChars + 1) * 2), kLogRowsetSize);
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(wanted),
                  SQL_IS_UINTEGER);
        SQLULEN rowsetSize = 1;
        // The driver may refuse the wanted size or choose another, so the buffers follow the size
        // it reports back.
        ODBC_CALL(SQLGetStmtAttr, stmt, SQL_ATTR_ROW_ARRAY_SIZE, &rowsetSize, SQL_IS_UINTEGER, nullptr);
        rowsetSize = qMax<SQLULEN>(rowsetSize, 1);
        SQLULEN rowsFetched = 0;
        std::vector<SQLUSMALLINT> rowStatus(rowsetSize, SQL_ROW_SUCCESS);
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched, 0);
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_ROW_STATUS_PTR, rowStatus.data(), 0);
        // Each buffer gets its final size before its address goes to the driver. The length passed
        // is in bytes and is also the step from row to row, so row r starts at element r * 512,
        // just where the read loop looks.
        for (SQLSMALLINT c = 0; c < columnCount; ++c) {
            LogColumn &column = columns[static_cast<size_t>(c)];
            column.indicators.assign(rowsetSize, 0);
            const auto number = static_cast<SQLUSMALLINT>(c + 1);
            if (column.wide) {
                column.wideBuffer.assign(rowsetSize * (kLogValueChars + 1), 0);
                ODBC_CALL(SQLBindCol, stmt, number, SQL_C_WCHAR, column.wideBuffer.data(),
                          (kLogValueChars + 1) * sizeof(char16_t), column.indicators.data());
            } else {
                column.narrowBuffer.assign(rowsetSize * (kLogValueChars + 1), 0);
                ODBC_CALL(SQLBindCol, stmt, number, SQL_C_CHAR, column.narrowBuffer.data(), kLogValueChars + 1,
                          column.indicators.data());
            }
        }

        qint64 rowCount = 0;
        QString failure;
        for (;;) {
            // Reset so that the count of the previous block cannot be taken for this one.
            rowsFetched = 0;
            rc = ODBC_CALL(SQLFetch, stmt);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc)) {
                DebugLog(QStringLiteral("SQLFetch returned an error. Message is: "));
                failure = ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true);
                DebugLog(failure);
                break;
            }
            QString information;
            // The text is kept because a row that failed within a block can arrive with this code;
            // it then serves as the failure text below. A value too long for its buffer also comes
            // this way and is logged shortened.
            if (rc == SQL_SUCCESS_WITH_INFO) {
                information = ReportErrors(rc, SQL_HANDLE_STMT, stmt, 1, true);
                DebugLog(information);
            }
            // With one row per fetch, neither the row count nor the status array is consulted.
            const SQLULEN rows = rowsetSize > 1 ? rowsFetched : 1;
            for (SQLULEN r = 0; r < rows; ++r) {
                const SQLUSMALLINT state = rowsetSize > 1 ? rowStatus[r] : SQL_ROW_SUCCESS;
                if (state == SQL_ROW_NOROW)
                    continue;
                if (state == SQL_ROW_ERROR) {
                    // A value of this row could not be read: the statement failed.
                    failure = information.isEmpty() ? QStringLiteral("SQLFetch could not read row %1").arg(rowCount + 1)
                                                    : information;
                    // Leaves the row loop only; the test of failure after it ends the fetching.
                    // The rows before this one are already in out.
                    break;
                }
                for (const LogColumn &column : columns) {
                    const SQLLEN indicator = column.indicators[r];
                    if (column.wide) {
                        const char16_t *value = column.wideBuffer.data() + r * (kLogValueChars + 1);
                        qsizetype length = 0;
                        // The indicator counts bytes: 6 means 3 characters, and 1022 is the most
                        // that fits beside the terminator. A larger value, or a negative one other
                        // than SQL_NULL_DATA, does not tell how much was stored, so the terminator
                        // is searched for, up to 511 characters.
                        if (indicator >= 0 && indicator <= kLogValueChars * 2) {
                            length = indicator / 2;
                        } else if (indicator != SQL_NULL_DATA) {
                            while (length < kLogValueChars && value[length] != 0)
                                ++length;
                        }
                        if (indicator == SQL_NULL_DATA)
                            texttable::AppendFittedUtf8(out, "NULL", 4, column.width);
                        else
                            texttable::AppendFitted(out, value, length, column.width);
                    } else {
                        const char *value = column.narrowBuffer.data() + r * (kLogValueChars + 1);
                        qsizetype length = 0;
                        // Here one byte is one character, so the indicator is used as it stands up
                        // to 511.
                        if (indicator >= 0 && indicator <= kLogValueChars) {
                            length = indicator;
                        } else if (indicator != SQL_NULL_DATA) {
                            length = static_cast<qsizetype>(strnlen(value, kLogValueChars));
                        }
                        if (indicator == SQL_NULL_DATA)
                            texttable::AppendFittedUtf8(out, "NULL", 4, column.width);
                        else
                            texttable::AppendFittedUtf8(out, value, length, column.width);
                    }
                    out.push_back(' ');
                }
                out.append("\r\n");
                ++rowCount;
            }
            if (!failure.isEmpty())
                break;
            if (out.size() >= kLogFlushBytes) {
                // The byte array only refers to the memory of out. That holds because
                // WriteLogBytes is done with the bytes when it returns, and out is cleared
                // afterwards.
                WriteLogBytes(QByteArray::fromRawData(out.data(), static_cast<qsizetype>(out.size())));
                out.clear();
            }
        }
        if (!out.empty())
            WriteLogBytes(QByteArray::fromRawData(out.data(), static_cast<qsizetype>(out.size())));

        // The bindings and both pointers must go before columns, rowStatus and rowsFetched leave
        // scope. Otherwise the next fetch on this handle would write into freed memory.
        ODBC_CALL(SQLFreeStmt, stmt, SQL_UNBIND);
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        ODBC_CALL(SQLSetStmtAttr, stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                  reinterpret_cast<SQLPOINTER>(qMax<SQLULEN>(previousArraySize, 1)), SQL_IS_UINTEGER);

        if (!failure.isEmpty()) {
            // The rows before the failure stay in the log; the statement failed.
            WriteLog(failure + QStringLiteral("\r\n"));
            succeeded = false;
        } else {
            const QString outcome = QString::number(rowCount) + QStringLiteral(" Row(s) affected ");
            WriteLog(QStringLiteral(" "));
            WriteLog(outcome);
            messages->AddMessage(outcome, QStringLiteral("INFO"));
            WriteLog(QStringLiteral(" "));
        }
    } else {
        SQLLEN rowCount = 0;
        // SQL_NO_DATA already means zero rows, so the driver is not asked again.
        const SQLRETURN countRc = rc == SQL_NO_DATA ? SQL_SUCCESS : ODBC_CALL(SQLRowCount, stmt, &rowCount);
        if (!SQL_SUCCEEDED(countRc)) {
            DebugLog(QStringLiteral("SQLRowCount returned an error"));
            WriteLog(QStringLiteral("SQLRowCount returned an error"));
            const QString text = ReportErrors(countRc, SQL_HANDLE_STMT, stmt, 0, true);
            DebugLog(text);
            if (!text.isEmpty()) {
                WriteLog(text);
                messages->IncrementErrorCount();
                messages->AddMessage(text, QStringLiteral("ERROR"));
            }
        } else {
            // Covers 0 as well as the -1 a driver gives when it has no count, as after CREATE
            // TABLE; 3 gives "3 Row(s) affected ".
            const QString outcome = rowCount < 1
                ? QStringLiteral("This command did not return data, and it did not return any rows")
                : QString::number(rowCount) + QStringLiteral(" Row(s) affected ");
            WriteLog(outcome);
            messages->AddMessage(outcome, QStringLiteral("INFO"));
        }
    }
    // Closes the cursor so that the next statement can run on the same handle.
    ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    return succeeded;
}

namespace {
// Blank means just spaces, tabs, CR and LF; an empty text counts as blank too. Comments do not, so
// a piece made of comments is executed.
bool IsBlankStatement(QStringView text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    }
    return true;
}
} // namespace

// Returns the number of successes; statementCount receives all statements run. If the second of
// three fails, resultText gains "101", the count is 3 and the result 2. With stopOnFirstFailure it
// gains just "1", the count is 2 and the result 1. Both pointers may be null, and resultText is
// appended to, not cleared.
int TDirectDB::RunScriptToLog(const QString &script, int *statementCount, QString *resultText,
                              bool stopOnFirstFailure)
{
    int count = 0;
    int successes = 0;
    // One walk over the script: the cutter keeps a position, the rest is never rebuilt.
    TStatementCutter cutter(script, GlobalTermOnNewLine, false, GlobalTermIsCaseSensitive);
    for (;;) {
        const qsizetype before = cutter.Position();
        const QString statement = cutter.Next();
        // An empty piece ends the walk only at the end of the script; one in the middle is passed
        // over as blank, provided the cutter moved on.
        if (statement.isEmpty() && cutter.AtEnd())
            break;
        if (!IsBlankStatement(statement)) {
            ++count;
            if (ExecuteToLog(statement)) {
                if (resultText)
                    resultText->append(QLatin1Char('1'));
                ++successes;
            } else {
                if (stopOnFirstFailure)
                    break;
                if (resultText)
                    resultText->append(QLatin1Char('0'));
            }
        } else if (cutter.Position() == before) {
            break; // nothing was cut: no further statement can come
        }
    }
    if (statementCount)
        *statementCount = count;
    return successes;
}
