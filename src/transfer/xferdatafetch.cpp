// Reading the source rows: fetching in blocks, reading blocks ahead on a
// thread of their own, and turning a row into the text of one statement.
#include "transfer/xferdata.h"
#include "transfer/numbertext.h"
#include "transfer/xferdata_p.h"

#include "app/debuglog.h"
#include "app/startupsettings.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"

#include <QTemporaryFile>

#include <algorithm>
#include <cstring>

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
