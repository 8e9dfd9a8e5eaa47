// The row transfer: the output table read and mapped, each source row fetched
// (or read ahead on a thread of its own), sent in batches or row by row and
// committed in steps, with the counts and the log written as it goes.
#include "transfer/xferdata.h"
#include "transfer/xferdata_p.h"

#include "app/debuglog.h"
#include "app/startupsettings.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbcerrors.h"

#include <algorithm>
#include <cstring>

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
            // A value bound as the other kind of text than it now is gets
            // bound again, and so does every binary value where the driver
            // keeps the length it took first (see `rebindBinary`).
            for (size_t slot = 0; slot < n * params; ++slot) {
                const bool binary = rebindBinary && bindBuffers[slot % params]->cType == SQL_C_BINARY;
                if (narrow[slot] == batchNarrow[slot] && !binary)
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
                RebindBinaryParams();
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
                RebindBinaryParams();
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
