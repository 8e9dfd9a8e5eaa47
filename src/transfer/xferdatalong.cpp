// The values that do not travel in the bound buffers: long columns, and
// ordinary values longer than their buffer. Each is read whole with
// SQLGetData after the fetch (into memory, or a temporary file past
// MaxBufferSizeForLongData) and sent whole while the insert asks for data.
#include "transfer/xferdata.h"

#include "app/debuglog.h"
#include "app/tabrixconfig.h"
#include "dbaccess/directdb.h"

#include <QDir>
#include <QTemporaryFile>

namespace {

// Sends the values of one row that cannot go from their bound buffers. ProcessLongData runs on the
// fetched row before the insert and chooses for each column between its buffer and a whole value,
// which ReadWhole collects in memory or a file. When the execution asks for data, HandleNeedData
// finds the entry by its token and SendWhole passes the value on in pieces. The entry's sendWhole,
// wholeLength, whole and spill carry the value between these steps, and ResetRowValues must clear
// them before the next row.
constexpr SQLLEN kPieceBytes = 65536;

qint64 MemoryCap()
{
    const int setting = TabrixConfiguration::Instance()->GetMaxBufferSizeForLongData();
    // With a cap of 0, every value that is not empty goes to a temporary file.
    return setting > 0 ? setting : 0;
}

// The drivers end text with a terminator that the indicator does not count, so it has to come off
// the usable room.
SQLLEN TerminatorBytes(SQLSMALLINT cType)
{
    if (cType == SQL_C_CHAR)
        return 1;
    if (cType == SQL_C_WCHAR)
        return SQLLEN(sizeof(SQLWCHAR));
    return 0;
}

} // namespace

bool TXFerData::ProcessLongData()
{
    for (const auto &entry : bindBuffers) {
        if (entry->sendWhole) { // read whole with the row's text
            // The value is already in the entry; only the indicator is missing that makes the
            // driver ask for it.
            entry->paramIndicator = SQL_LEN_DATA_AT_EXEC(entry->wholeLength);
            continue;
        }
        if (entry->isLong) {
            if (!ReadWhole(*entry))
                return false;
            continue;
        }
        if (entry->narrow) { // the single-row statement takes wide text, doubles
            // This comes before the size check because it changes the length: with two-byte units,
            // the 3 bytes of "abc" become 6, and a number's text becomes an 8-byte double.
            entry->sourceIndicator = ToBoundType(*entry, entry->buffer.data(), entry->sourceIndicator);
            entry->narrow = false;
        }
        const SQLLEN got = entry->sourceIndicator;
        // A 64-byte wide buffer holds at most 62 bytes of text; a larger indicator, or a negative
        // one such as SQL_NO_TOTAL, means the value was cut.
        const SQLLEN room = SQLLEN(entry->buffer.size()) - TerminatorBytes(entry->cType);
        if (got == SQL_NULL_DATA || (got >= 0 && got <= room)) {
            entry->paramIndicator = got;
            continue;
        }
        // Cut by the fetch (01004): the whole value is read again.
        if (!ReadWhole(*entry))
            return false;
    }
    return true;
}

// Reads the column piece by piece until the driver has no more. A NULL also succeeds, but leaves
// sendWhole false, so nothing is asked for at execution. On failure rowError holds the reason.
bool TXFerData::ReadWhole(TBindEntry &entry)
{
    entry.whole.clear();
    entry.spill.reset();
    entry.wholeLength = 0;
    entry.sendWhole = false;
    const qint64 cap = MemoryCap();
    const SQLLEN terminator = TerminatorBytes(entry.cType);
    // Inside a rowset the value is read from the current row.
    if (blockRows > 1) {
        // SQLSetPos counts rows from 1, blockRow from 0.
        const SQLRETURN rc = SQLSetPos(sourceStmt, SQLSETPOSIROW(blockRow + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE);
        if (!SQL_SUCCEEDED(rc)) {
            rowError = QStringLiteral("Column %1 could not be read whole. ").arg(entry.sourceColumn)
                       + sourceConnection->ReportErrors(rc, SQL_HANDLE_STMT, sourceStmt, 0, false);
            LogLine(rowError);
            return false;
        }
    }
    piece.resize(size_t(kPieceBytes)); // kept from value to value
    bool isNull = false;
    for (;;) {
        SQLLEN indicator = 0;
        // Repeated calls for the same column go on where the last one stopped.
        const SQLRETURN rc = SQLGetData(sourceStmt, SQLUSMALLINT(entry.sourceColumn), entry.cType, piece.data(),
                                        kPieceBytes, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            rowError = QStringLiteral("Column %1 could not be read whole. ").arg(entry.sourceColumn)
                       + sourceConnection->ReportErrors(rc, SQL_HANDLE_STMT, sourceStmt, 0, false);
            LogLine(rowError);
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            break;
        }
        const SQLLEN room = kPieceBytes - terminator;
        // The indicator gives what was left before this call. With two-byte units, 100000 bytes of
        // wide text give 100000 first, of which 65534 are taken, then 34466, which fits and ends
        // the loop.
        const bool more = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
        const SQLLEN bytes = more ? room : std::min<SQLLEN>(indicator, room);
        // Once the value has a file, later pieces go there too; the part held in memory is written
        // first to keep the order.
        if (!entry.spill && entry.whole.size() + bytes > cap) {
            entry.spill = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tabrix-xfer-XXXXXX"));
            if (!entry.spill->open() || entry.spill->write(entry.whole) != entry.whole.size()) {
                rowError = QStringLiteral("Column %1: the temporary file for its value could not be written. ")
                               .arg(entry.sourceColumn)
                           + entry.spill->errorString();
                LogLine(rowError);
                entry.spill.reset();
                return false;
            }
            entry.whole.clear();
        }
        if (entry.spill) {
            if (entry.spill->write(piece.data(), bytes) != bytes) {
                rowError = QStringLiteral("Column %1: the temporary file for its value could not be written. ")
                               .arg(entry.sourceColumn)
                           + entry.spill->errorString();
                LogLine(rowError);
                return false;
            }
        } else {
            entry.whole.append(piece.data(), bytes);
        }
        entry.wholeLength += bytes;
        if (!more)
            break;
    }
    if (isNull) {
        entry.paramIndicator = SQL_NULL_DATA;
        return true;
    }
    // Flushing brings out a failed write here, before the insert has started.
    if (entry.spill && !entry.spill->flush()) {
        rowError = QStringLiteral("Column %1: the temporary file for its value could not be written.")
                       .arg(entry.sourceColumn);
        LogLine(rowError);
        return false;
    }
    entry.sendWhole = true;
    entry.paramIndicator = SQL_LEN_DATA_AT_EXEC(entry.wholeLength);
    return true;
}

bool TXFerData::SendWhole(TBindEntry &entry, QString *error)
{
    auto put = [&](const char *data, SQLLEN length) {
        const SQLRETURN rc = SQLPutData(targetStmt, const_cast<char *>(data), length);
        if (SQL_SUCCEEDED(rc))
            return true;
        *error = target->ReportErrors(rc, SQL_HANDLE_STMT, targetStmt, 0, false);
        return false;
    };
    if (!entry.sendWhole) // asked for a value it does not hold: NULL
        return put(nullptr, SQL_NULL_DATA);
    // The loops below would make no call for an empty value, so it is put explicitly with length
    // 0.
    if (entry.wholeLength == 0)
        return put("", 0);
    if (!entry.spill) {
        // 150000 bytes go in three calls: 65536, 65536 and 18928.
        for (qint64 at = 0; at < entry.wholeLength; at += kPieceBytes) {
            if (!put(entry.whole.constData() + at, SQLLEN(std::min<qint64>(kPieceBytes, entry.wholeLength - at))))
                return false;
        }
        return true;
    }
    // Writing left the file position at the end.
    if (!entry.spill->seek(0)) {
        *error = entry.spill->errorString();
        return false;
    }
    piece.resize(size_t(kPieceBytes));
    qint64 left = entry.wholeLength;
    while (left > 0) {
        // A read may return less than asked, so left goes down by what really came.
        const qint64 read = entry.spill->read(piece.data(), std::min<qint64>(kPieceBytes, left));
        if (read <= 0) {
            *error = QStringLiteral("The temporary file of the value could not be read. ")
                     + entry.spill->errorString();
            return false;
        }
        if (!put(piece.data(), SQLLEN(read)))
            return false;
        left -= read;
    }
    return true;
}

// To be called once the execution has returned SQL_NEED_DATA. Each SQLParamData closes the value
// before it and names the next; the last one runs the statement, and its result is returned.
SQLRETURN TXFerData::HandleNeedData()
{
    SQLPOINTER token = nullptr;
    SQLRETURN rc = SQLParamData(targetStmt, &token);
    while (rc == SQL_NEED_DATA) {
        TBindEntry *entry = nullptr;
        for (const auto &candidate : bindBuffers) {
            // The token is the pointer given when binding: the parameter number for a long column,
            // the buffer's address for any other.
            if (candidate->token == token) {
                entry = candidate.get();
                break;
            }
        }
        QString error;
        if (!entry)
            error = QStringLiteral("The driver asked for a value that the export does not send.");
        else
            SendWhole(*entry, &error);
        if (!error.isEmpty()) {
            rowError = QStringLiteral("SQLPutData failed in HandleNeedData with message: ") + error;
            DebugLog(rowError);
            // Cancelling takes the statement out of its wait for data, so that it can be used
            // again.
            SQLCancel(targetStmt);
            return SQL_ERROR;
        }
        rc = SQLParamData(targetStmt, &token);
    }
    if (rc == SQL_ERROR) {
        rowError = QStringLiteral("SQLPutData failed in HandleNeedData with message: ")
                   + target->ReportErrors(rc, SQL_HANDLE_STMT, targetStmt, 0, false);
        DebugLog(rowError);
        SQLCancel(targetStmt);
    }
    return rc;
}

void TXFerData::ResetRowValues()
{
    for (const auto &entry : bindBuffers) {
        // A failed read can leave a file without sendWhole being set, so all three are checked.
        if (!entry->sendWhole && !entry->spill && entry->whole.isEmpty())
            continue;
        if (!entry->isLong && entry->sendWhole) {
            // Some drivers (the SQLite one) keep pointing the parameter at
            // their own copy of the data sent at execution, and the next
            // row's value in the buffer would go as NULL: bind it again.
            SQLBindParameter(targetStmt, SQLUSMALLINT(entry->param), SQL_PARAM_INPUT, entry->cType, entry->targetType,
                             entry->targetSize, entry->targetScale, entry->token, SQLLEN(entry->buffer.size()),
                             &entry->paramIndicator);
        }
        entry->whole.clear();
        entry->spill.reset();
        entry->wholeLength = 0;
        // A flag left set would make ProcessLongData send this row's value again for the next row.
        entry->sendWhole = false;
    }
}
