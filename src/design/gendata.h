#pragma once
#include "dbaccess/queryparam.h"
#include "design/tdfieldinfo.h"

#include <QDate>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <sql.h>
#include <sqlext.h>

class TDataHolder;
class TDirectDB;
struct TDBFields;

// What a test-data run tells its owner, on the generating thread:
//   1 rows inserted so far (count)
//   2 run started
//   3 run finished (ends every run): count is the rows of the run that the
//     table keeps, `inserted` the rows the run inserted, `ending` how the
//     transaction ended, `outcome` whether every row went in, the user
//     stopped the run or it failed, and `runMs` the run's time without the
//     time its questions and reported errors held it
//   4 status text
//   5 error text; the user's stop comes as one too (so a batch run counts
//     it), marked with the outcome kStopped
struct TGenDataEvent {
    enum Ending { kNoTransaction, kCommitted, kRolledBack, kNotEnded };
    enum Outcome { kCompleted, kStopped, kFailed };
    int code = 0;
    qint64 count = 0;
    QString text;
    Ending ending = kNoTransaction;
    Outcome outcome = kCompleted;
    qint64 inserted = 0;
    qint64 runMs = 0;
};
using TGenDataSink = std::function<void(const TGenDataEvent &)>;

// A run's time as the wizard shows it: hours:minutes:seconds.milliseconds,
// each a plain number ("0:1:5.42").
QString TestDataRunTime(qint64 ms);
// The last word on a run (its code 3 event): "Finished inserting N records
// in: ... sec." when every row went in and stayed; else that the user
// stopped it or it failed, after how many records, and how many the table
// kept once the transaction was committed or rolled back.
QString TestDataEndText(const TGenDataEvent &end);

// Fills one existing table with generated rows: opens a connection of its
// own, prepares one INSERT, and for each row fills the bound parameters from
// the column rules and executes it, until the row count is reached, the stop
// flag is set or an error occurs. A run copies the rules and options when it
// starts, so the caller may edit its own while a run goes on.
class TGenData
{
public:
    // The wizard's engine: uses (does not own) `rules` and `options`.
    TGenData(TGenDataSink sink, QList<TTDFieldInfo> *rules, TDGOptions *options, const QString &dataSource,
             const QString &userId, const QString &password, const QString &catalog);
    // An empty engine that ReadTemplate fills (the command line's).
    explicit TGenData(TGenDataSink sink);
    ~TGenData();
    TGenData(const TGenData &) = delete;
    TGenData &operator=(const TGenData &) = delete;

    // One complete run; its outcome is told through the sink.
    void generateData();

    // Loads a template: connection data, options and, with `readRules`, the
    // rules. Returns the bytes read, 0 on failure (the engine unchanged).
    int ReadTemplate(const QString &fileName, bool readRules);
    // Saves connection data, options and rules; the bytes written, 0 when the
    // file could not be written whole (an existing file then stays as it was).
    int WriteTemplate(const QString &fileName);

    // Set from any thread to stop the run at the next row boundary.
    std::atomic<bool> &StopFlag() { return m_stop; }
    // Every later run seeds its draws with `seed` instead of the clock.
    void SetSeed(quint32 seed);
    // Rows sent to the driver per execution inside a transaction (1: one by one).
    // Without it the setting "TestDataBatchRows" (100) holds.
    void SetBatchRows(int rows)
    {
        m_batchRows = qMax(1, rows);
        m_batchRowsSet = true;
    }

    QString DataSource() const { return m_dataSource; }
    QString UserId() const { return m_userId; }
    QString Password() const { return m_password; }
    QString Catalog() const { return m_catalog; }
    void SetConnectionData(const QString &dataSource, const QString &userId, const QString &password,
                           const QString &catalog);
    TDGOptions *Options() const { return m_options; }
    QList<TTDFieldInfo> *Rules() const { return m_rules; }
    // The INSERT text of the last run.
    QString InsertText() const { return m_insertText; }
    // Rows the last run inserted (before any rollback).
    qint64 RowsInserted() const { return m_rowCount; }

    // ---- value generators (each run's draws, pool and sequences) ----------
    quint16 Draw();
    bool chance(int percent);
    void SeedDraws(quint32 seed) { m_randState = seed; }
    // Seeds the draws (clock seconds or the fixed seed) and refills the pool.
    void fillRandomPool();
    QByteArray Pool() const { return QByteArray(m_pool, kPoolSize); }
    QString randomString(int length, bool fullLength);
    QString expandMask(const QString &mask, int maxLength);
    // Starts the sequence state: one entry per parameter.
    void ResetSequences(const QStringList &starts);
    QString generateFormattedString(const QString &mask, int index, int columnSize, bool sequence, bool padded,
                                    bool fullLength, bool numericKey, const QString &padding);
    static QString incrementFormatted(const QString &value, const QString &mask);
    // A number as text; with `sequence` the next of entry `index`.
    QString randomNumber(qint64 low, qint64 high, int index, bool decimals, bool sequence, qint64 increment);
    // The number fitted to a column: integer types by their range, decimal
    // types by precision and scale; `ok` false for a text that is no number.
    static QString fitNumber(const QString &text, int precision, int scale, bool decimals, int sqlType,
                             bool *ok = nullptr);
    // Start or end invalid: the default range (today - 18,250 days, today + 730).
    void randomDate(SQL_TIMESTAMP_STRUCT *ts, int scale, QDate start, QDate end, bool includeTime);
    void sequentialDate(SQL_TIMESTAMP_STRUCT *ts, int index, int perDay, bool includeTime);

    static constexpr int kPoolSize = 1024;

private:
    // The generators writing straight into a parameter's buffer: no text is
    // made per row. Each returns the characters written.
    int RandomStringInto(char16_t *out, int length, bool fullLength);
    int ExpandMaskInto(char16_t *out, int cap, const QString &mask);
    int FormattedInto(char16_t *out, const QString &mask, int index, int columnSize, bool sequence, bool padded,
                      bool fullLength, bool numericKey, const QString &padding);
    static void IncrementFormattedInPlace(QString &value, const QString &mask);
    struct Param;
    struct Sequence;
    void Send(int code, qint64 count = 0, const QString &text = QString(),
              TGenDataEvent::Ending ending = TGenDataEvent::kNoTransaction);
    bool Fail(const QString &text);
    // The run ends on the user's request: said once, as a stop.
    void Stopped();
    bool PrepareRun(const QList<TTDFieldInfo> &rules, const TDGOptions &options, qint64 *rowCount,
                    qint64 *interval);
    bool BindParams(SQLHSTMT stmt, int batch);
    void AssignData(int slot);
    void AssignParam(Param &p, int slot);
    // Opens the savepoint of the next batch (releasing the last one's).
    bool MarkBatch(int *state);
    // Copies every parameter's values of `slot` into the first slot.
    void MoveSlotToFirst(int slot);
    void runInterimQuery(const QString &query);
    bool EndRun(bool error, bool stopped, bool transaction, const TDGOptions &options);
    void FreeRun();
    int NumberInto(char *out, int cap, Param &p, int index);

    TGenDataSink m_sink;
    QList<TTDFieldInfo> *m_rules = nullptr;
    TDGOptions *m_options = nullptr;
    std::unique_ptr<QList<TTDFieldInfo>> m_ownRules;
    std::unique_ptr<TDGOptions> m_ownOptions;
    QString m_dataSource;
    QString m_userId;
    QString m_password;
    QString m_catalog;
    std::atomic<bool> m_stop{false};
    bool m_fixedSeed = false;
    quint32 m_seed = 0;
    quint32 m_randState = 1;
    char m_pool[kPoolSize] = {};
    QDate m_today; // the default date range's today, taken once per run
    int m_batchRows = 100;
    bool m_batchRowsSet = false;

    // ---- one run ----------------------------------------------------------
    std::unique_ptr<TDirectDB> m_db;
    QList<TTDFieldInfo> m_runRules;
    std::vector<Param> m_params;
    std::vector<Sequence> m_sequences;
    std::vector<std::unique_ptr<TDataHolder>> m_holders;
    std::vector<const TTDFieldInfo *> m_paramRules;
    QString m_insertText;
    QString m_owner;
    QString m_table;
    qint64 m_rowCount = 0;
    bool m_failed = false; // one failure, one message
    qint64 m_waitedMs = 0; // time the run's questions and error texts held it
};
