#pragma once
#include "transfer/expfmt.h"
#include "transfer/xferreadahead.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <optional>
#include <vector>

#include <sql.h>
#include <sqlext.h>

class TDirectDB;
class QTemporaryFile;
struct TDBFields;
struct TDBTableHolder;

// What a run reports while it goes: kind 1 is a progress text ("Records
// exported so far: " and a count), kind 2 the closing text ("Successfully
// exported ..."). Called on the thread that runs the engine.
using TXFerProgressSink = std::function<void(int kind, const QString &text)>;

// The rows of one run: read from the source, arrived in the target, failed.
struct TXFerCounts {
    qint64 read = 0;
    qint64 arrived = 0;
    qint64 failed = 0;
};

// Runs one export template: a text-file template goes to the text-file
// export, a database template copies every row of the source query into the
// output table through one prepared, parameterised INSERT on a second
// connection (the source's own connection when both are the same SQLite
// file). Ordinary columns are bound once to buffers that the fetch fills and
// the insert reads; a value longer than its buffer and every long value are
// read whole with SQLGetData (in pieces, into a temporary file beyond
// MaxBufferSizeForLongData) and sent whole at execution time. Nothing
// arrives cut: a value that cannot be read whole fails its row. Where the
// drivers allow it, rows are fetched a rowset at a time and inserted in
// batches (a multi-row VALUES list for the plain INSERT form, parameter
// arrays for other INSERTs) inside transactions; a failed batch is replayed
// row by row so that each bad row is named and every good one kept. Text of
// plain ASCII travels as narrow text where it can (the drivers convert less),
// any other text as wide text. While batches go out, a second thread reads
// the next rows ahead (on the source's connection, a block at a time); a row
// that needs more than the fetch, a warning, an error and the end are dealt
// with on the engine's thread as without it.
//
// Every log line goes to the message log and to "ExportLog.err" in the data
// folder (owner-only, appended; each run framed by "New data transfer
// started" and "Transfer complete."). Shows no box and no busy cursor.
class TXFerData
{
public:
    explicit TXFerData(TXFerProgressSink progress = {});
    ~TXFerData();
    TXFerData(const TXFerData &) = delete;
    TXFerData &operator=(const TXFerData &) = delete;

    // Read between rows; a requested stop keeps what arrived and fails the
    // run with "Export stopped by the user after N rows".
    void SetStopToken(std::stop_token token) { stopToken = std::move(token); }

    // Runs the template (not owned); true when every row arrived.
    bool Run(TExpFmt *fmt);
    // One line to the message log and to "ExportLog.err" while it is open.
    void LogLine(const QString &text);
    // The database transfer of the current template.
    bool TransferRows();
    // The text-file export of the current template.
    bool ExportToTextFile();

    // SQL_GETDATA_EXTENSIONS bits the source connection of a run reports
    // missing (tests stand in for a more limited driver).
    SQLUINTEGER withheldGetDataExtensions = 0;

    const TXFerCounts &Counts() const { return counts; }
    // Whether the last run ended because a stop was asked.
    bool Stopped() const { return stopped; }
    // A text-file export: values cut to the fixed width (named in the log),
    // and whether the file took its place (every row was written).
    qint64 ValuesNotFitting() const { return valuesNotFitting; }
    bool FileInPlace() const { return fileInPlace; }
    // The last line logged for a failure; "" when none.
    QString LastError() const { return lastError; }

    static QString LogFilePath();
    // "minutes:seconds.milliseconds" without leading zeros.
    static QString ElapsedText(qint64 milliseconds);
    // The C type a source column of `sqlType` travels in.
    static SQLSMALLINT TransferCType(SQLSMALLINT sqlType);
    // Whether `sqlType` is a date, a time or a timestamp.
    static bool IsDateTimeType(SQLSMALLINT sqlType);
    // Whether a column of `sqlType` is read and sent as long data.
    static bool IsLongType(SQLSMALLINT sqlType);
    // The bytes of the bound buffer for a column of that C type (capped; a
    // longer value is read again whole).
    static SQLLEN BufferBytes(SQLSMALLINT cType, const TDBFields &column, SQLLEN octetLength);

private:
    // One transferred column: result column `sourceColumn`, parameter `param`.
    struct TBindEntry {
        int sourceColumn = 0;
        int param = 0;
        SQLSMALLINT cType = SQL_C_DEFAULT;
        bool isLong = false;
        std::vector<char> buffer;      // bound to the fetch and the insert
        SQLLEN sourceIndicator = 0;    // written by the fetch
        SQLLEN paramIndicator = 0;     // read by the insert
        // This row's value read whole, when it does not travel in `buffer`.
        QByteArray whole;
        std::unique_ptr<QTemporaryFile> spill; // the value, when past the memory cap
        qint64 wholeLength = 0;
        bool sendWhole = false;
        SQLPOINTER token = nullptr;    // the value pointer bound to the parameter
        SQLSMALLINT targetType = 0;    // the target column's SQL type, size and scale
        SQLULEN targetSize = 0;
        SQLSMALLINT targetScale = 0;
        size_t rowOffset = 0;          // where the value sits in a stored row
        // Block fetches: the column's values and indicators for every row of
        // the rowset; the current row is copied into `buffer`.
        std::vector<char> blockData;
        std::vector<SQLLEN> blockIndicators;
        // Text: the fetch puts the driver's narrow text (its stored UTF-8)
        // in `buffer`; this row's value is kept as narrow text (ASCII only,
        // short enough to be widened in place) when `narrow` is set, and
        // travels as wide text otherwise.
        bool narrowFetch = false;
        bool narrow = false;
        // A floating-point value fetched as the driver's own text of it
        // (`narrow`: the text is kept and sent as such).
        bool numberText = false;
    };

    bool ConnectSourceAndTarget();
    void ReleaseConnections();
    bool CheckLongDataAtEnd();
    bool RunTargetPreamble(QString *insertText);
    // The statement left after the calls, comments blanked and trimmed; a
    // call still in it refuses the template.
    bool AcceptTargetStatement(const QString &statement, QString *insertText);
    bool AlignTargetFields();
    int BindIOColumn();
    // Reads what the fetch could not put in the bound buffers; false fails the row.
    bool ProcessLongData();
    // Settles how this row's text values travel: ASCII as narrow text, the
    // rest as wide text (read again where the fetch gave narrow text); a
    // number fetched as text stays text or becomes a double. False fails
    // the row.
    // On the read-ahead thread (`ahead`) it logs nothing and reads again
    // only what surely fits the buffer; false then hands the row over.
    bool PrepareRowText(bool ahead = false);
    bool ReadWhole(TBindEntry &entry);
    SQLRETURN HandleNeedData();
    bool SendWhole(TBindEntry &entry, QString *error);
    void ResetRowValues();
    // Binds the binary parameters of the single-row statement again (see
    // `rebindBinary`).
    void RebindBinaryParams();
    // The number of rows per multi-row INSERT for `insertText`; 0 when rows go one by one.
    int BatchRowCount(const QString &insertText) const;
    // The bytes of one row's bound values; none when a value is sent in
    // parts (a long one), so that the rows cannot go in a batch.
    std::optional<size_t> BoundRowBytes() const;
    // Prepares and binds a `rows`-row VALUES list of `insertText` on `stmt`, reading `data`/`indicators`.
    // `narrow` (one flag per parameter, or none) says which values are bound as narrow text,
    // the others as their entry's C type.
    bool PrepareBatch(const QString &insertText, int rows, SQLHSTMT stmt, char *data, SQLLEN *indicators,
                      const char *narrow = nullptr);
    // Binds parameter `number` of `stmt` to a value of `entry` at `data`, as narrow text or the entry's C type.
    SQLRETURN BindValue(SQLHSTMT stmt, SQLUSMALLINT number, const TBindEntry &entry, bool narrow, char *data,
                        SQLLEN *indicator);
    // Rows per multi-row INSERT or parameter array when `insertText` is an
    // INSERT of another form; 0 when rows go one by one.
    int ArrayRowCount(const QString &insertText) const;
    // Prepares `insertText` on `stmt` with parameter arrays of `rows` rows
    // bound column by column to `columns` and `indicators`.
    bool PrepareArrays(const QString &insertText, int rows, SQLHSTMT stmt, std::vector<std::vector<char>> &columns,
                       std::vector<SQLLEN> &indicators, SQLULEN *processed, SQLUSMALLINT *status);
    // Binds the fetch to rowsets of several rows where the driver allows it.
    void SetUpBlockFetch();
    // The next source row in the bound buffers: from the rowset, or fetched.
    SQLRETURN FetchRow();
    // Whether every value of the prepared row is in its buffer (the row may
    // go into a batch).
    bool BoundRowFits() const;
    // Whether the read-ahead thread prepares the fetched row itself: it
    // needs no more than a wide read that surely fits (any other read, and
    // every value past its buffer, is left to the engine's thread, which
    // then reads each value once).
    bool RowStaysAhead() const;
    // Copies the bound buffers of the current row into a stored row.
    void StoreBoundRow(char *data, SQLLEN *indicators, char *narrow) const;
    // The read-ahead thread: fetches rows that go into batches into blocks
    // and stops at any other (see TXFerReadAhead).
    void ReadAhead();
    // The next row read ahead: kAheadRow with its stored values, kAheadFetch
    // when the reader stopped at a fetch the engine deals with itself (its
    // result in `*fetched`, a fetched row in the bound buffers), kAheadStop
    // when a stop was asked while waiting.
    enum { kAheadRow, kAheadFetch, kAheadStop };
    int TakeAheadRow(SQLRETURN *fetched, const char **data, const SQLLEN **indicators, const char **narrow);
    void EndReadAhead();
    // Turns `bytes` ASCII characters at `data` into wide text in place
    // (room for twice the bytes and a terminator); returns the wide bytes.
    static SQLLEN WidenInPlace(char *data, SQLLEN bytes);
    // Turns a value of `entry` kept as narrow text at `data` into the C type
    // the entry is bound as elsewhere; returns its new length.
    static SQLLEN ToBoundType(const TBindEntry &entry, char *data, SQLLEN bytes);
    QString SourceErrors(SQLRETURN rc);
    QString TargetErrors(SQLRETURN rc);
    void Progress(int kind, const QString &text);
    void Fail(const QString &text);

    QList<TDBFields *> sourceColumns;
    std::vector<SQLLEN> sourceOctetLengths;
    TDBTableHolder *targetTable = nullptr;
    std::vector<TDBFields *> alignedTargets; // per template entry: its target column, or none
    TXFerProgressSink progress;
    std::vector<std::unique_ptr<TBindEntry>> bindBuffers;
    TExpFmt *fmt = nullptr;
    QFile logFile;
    std::unique_ptr<TDirectDB> sourceConnection;
    std::unique_ptr<TDirectDB> targetConnection; // none when the source's connection serves both
    TDirectDB *target = nullptr;                 // the connection the rows go to
    SQLHSTMT sourceStmt = SQL_NULL_HSTMT;
    SQLHSTMT targetStmt = SQL_NULL_HSTMT;
    bool ownTargetStmt = false;
    bool anyColumn = false;
    // Block fetches: rows per rowset (1: row by row), rows in the current
    // rowset, the current row in it, and each row's status.
    SQLULEN blockRows = 1;
    SQLULEN blockFetched = 0;
    SQLULEN blockRow = 0;
    std::vector<SQLUSMALLINT> blockStatus;
    // Rows go as VALUES lists, whose parameters take values kept as narrow
    // text: ASCII text read wide is narrowed, numbers read as text stay so.
    bool narrowTargets = false;
    // The SQLite driver takes a bound binary parameter's length once, at the
    // first execution after it was bound (and one length for a whole
    // parameter array): a later row's shorter or empty value would arrive
    // with the first row's length, filled with the bytes left in its buffer.
    // Its binary parameters are bound again before every execution, and
    // their rows go without parameter arrays.
    bool rebindBinary = false;
    // Rows read ahead while batches go out; the sender's block and its next row.
    std::unique_ptr<TXFerReadAhead> readAhead;
    size_t storedRowBytes = 0;
    TXFerReadAhead::Block *aheadBlock = nullptr;
    size_t aheadNext = 0;
    bool aheadFetchSeen = false;
    std::vector<char> piece;   // one piece of a value read or sent whole
    std::vector<char> scratch; // a short value read again as wide text
    std::vector<char> aheadScratch; // the same on the read-ahead thread
    std::stop_token stopToken;
    TXFerCounts counts;
    bool stopped = false;
    qint64 valuesNotFitting = 0;
    bool fileInPlace = false;
    QString lastError;
    QString rowError; // why the current row cannot arrive
    QElapsedTimer clock;
};
