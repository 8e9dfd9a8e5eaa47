#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TDBPlugin;
class TDBTable;
class TDirectDB;
class TPreparedQuery;
struct TDBFields;
struct TParamArrayColumn;

// Progress of a DataBag write or load, as the windows show it (message 3028):
// code -2 header, -3 columns, n >= 0 rows done so far with the percent, -4
// complete (percent 100). Called on the thread that runs the job.
using TDataBagProgress = std::function<void(int code, int percent)>;

// The text that stands for NULL among a DataBag's values.
inline const QString &DataBagNullMarker()
{
    static const QString marker = QStringLiteral("$$$NULL$$$");
    return marker;
}

// The largest value a DataBag holds, in bytes of its stored text.
inline constexpr qint64 kDataBagMaxValueBytes = 200000000;

// `folder` + "/" + `name` + ".dbag"; the separator only when the folder is
// not empty and does not end in one.
QString MakeDataBagFileName(const QString &folder, const QString &name);

// "insert into <table> (<columns>)" CR LF "values(?, ...)" for the first
// `count` columns of the table (all when below 0, at least one), every name
// quoted by the connection, owner and name apart. "" when the table has no
// column list.
QString BuildParameterizedInsert(TDirectDB *db, TDBTable *table, int count);

// The connection facts that decide a new table's names; read from a
// connection, or given by a test.
struct TTargetNameRules {
    int identifierCase = 0;      // 1 upper, 2 lower, others leave the case
    bool quoted = false;         // names are quoted, so they keep their case
    int maxColumnNameLength = 0; // 0: no limit
    int maxTableNameLength = 0;  // 0: no limit
    static TTargetNameRules Of(const TDirectDB *db);
};

// One table's description and rows in one file: written from a catalog
// table, opened for reading, loaded into a table of any connection.
//
// The file is a sequence of binary fields (app/binfield.h): source data
// source, user, creation time (a date serial number as text), DBMS name,
// qualified table name, CREATE script, column count N, N column records,
// row count R, then R x N value texts ("$$$NULL$$$" for NULL, a text that
// reads as it with one "$" more in a column marked so, dates as ODBC
// escape literals, binary values in upper-case hexadecimal, floating-point
// numbers as their shortest exact text). Texts are UTF-8.
class TDataBag
{
public:
    TDataBag();
    ~TDataBag();
    TDataBag(const TDataBag &) = delete;
    TDataBag &operator=(const TDataBag &) = delete;

    QString GetLastError() const { return m_lastError; }

    // ---- writing ---------------------------------------------------------
    // Writes the table's rows (at most `rowLimit`; below 0 all) into `path`.
    // The file is written under a temporary name and takes its place only
    // when complete, so a failed write leaves an older file as it was. A
    // stopped write is complete: its row count is the rows written.
    bool WriteFromTable(TDirectDB *db, TDBPlugin *plugin, TDBTable *table, const QString &path, qint64 rowLimit,
                        const TDataBagProgress &progress = {});
    // Asks a running write to end before its next row (any thread).
    void Stop() { m_keepGoing = false; }
    // Rows written so far (-1 before a write).
    qint64 GetRowsDone() const { return m_rowsDone; }
    // Warnings of the last write.
    QStringList GetWarnings() const { return m_warnings; }

    // ---- reading ---------------------------------------------------------
    // Reads the header and the column records and checks that the values
    // fill the rest of the file exactly; false, with "Unable to open " +
    // path + ". Error: " + what was wrong, when the file is damaged. Nothing
    // is allocated beyond what the file holds.
    bool Open(const QString &path);
    bool IsOpen() const { return m_file.isOpen(); }
    void Close();
    bool RewindToData();
    // The next value; "" when no file is open. `ok` false when it cannot be
    // read; `isNull` true when it is NULL (the text is then the NULL marker).
    // A text that itself reads as the marker comes back as that text.
    QString ReadNextValue(bool *ok = nullptr, bool *isNull = nullptr);
    const QList<TDBFields *> &GetFields() const { return m_fields; }
    QString GetSourceDSN() const { return m_sourceDsn; }
    QString GetSourceUser() const { return m_sourceUser; }
    QString GetDBMSName() const { return m_dbmsName; }
    QString GetTableName() const { return m_tableName; }
    QString GetCreateScript() const { return m_createScript; }
    double GetCreationTime() const { return m_creationTime; }
    int GetFieldCount() const { return m_fieldCount; }
    qint64 GetRowCount() const { return m_rowCount; }
    QString GetPath() const { return m_path; }

    // ---- loading ---------------------------------------------------------
    // The name of bag column `position` in a new table under `rules`: the
    // name as it is; in the target's letter case only where names cannot be
    // quoted; cut to the longest name, numbered where the cut name is taken.
    // Not quoted.
    static QString MakeTargetColumnName(const TTargetNameRules &rules, const QString &name, int position,
                                        const QList<TDBFields *> &fields);
    // CREATE TABLE text for a new table `tableName` of the bag's columns in
    // the target's type names, names quoted by the target. A table or column
    // name cut to the driver's limit is told in `notice` (empty otherwise).
    QString CreateTargetTable(TDirectDB *target, const QString &tableName, QString *notice = nullptr);
    QString CreateTargetTable(TDirectDB *target, const TTargetNameRules &rules, const QString &tableName,
                              QString *notice = nullptr);
    // Inserts every row into `table` through `query`; the rows inserted, or
    // -1 when the statement cannot be prepared or the columns do not match.
    qint64 InsertRows(const TDataBagProgress &progress, TDirectDB *target, TDBTable *table, TPreparedQuery *query);
    // Loads into `tableName` over `target`; frees the connection when
    // `ownsConnection`. False with the last error when the load did not run
    // or when the failed rows passed the error limit.
    bool LoadIntoTable(const TDataBagProgress &progress, TDirectDB *target, const QString &tableName,
                       bool ownsConnection);
    bool LoadIntoDataSource(const TDataBagProgress &progress, const QString &dataSource, const QString &user,
                            const QString &password, const QString &tableName);
    qint64 GetRowsInserted() const { return m_rowsInserted; }
    qint64 GetRowsFailed() const { return m_rowsFailed; }

    // Rows between commits while loading (setting "DataBagCommitRows",
    // default 10000; 0 leaves the connection's commit mode alone).
    static int CommitEvery();
    // Rows in one INSERT of several value lists while loading in batches
    // (setting "DataBagRowsPerInsert", default `byDefault`; 1 sends each row
    // in a statement of its own). Where the driver takes arrays of
    // parameters, about 1,000 rows go as one array of such statements.
    static int RowsPerStatement(int byDefault = 50);

private:
    bool Fail(const QString &text);
    bool OpenFail(const QString &path, const QString &what);
    bool WriteRows(QIODevice &out, TDirectDB *db, TDBTable *table, qint64 rowLimit, const TDataBagProgress &progress,
                   qint64 rowCountPos);
    bool ScanValues(qint64 start, qint64 rows, int columns, QString *what);
    bool BindRow(TPreparedQuery *query, TDBTable *table, qint64 row, int base, QStringList *tempFiles,
                 bool *bindFailed);
    // The next value's bytes, valid until the next read; false when it
    // cannot be read.
    bool NextValueBytes(const char **data, qint32 *length, bool *isNull = nullptr);
    // Goes back to the first value of a row read before.
    void SeekRow(qint64 pos);
    const char *BytesAt(qint64 pos, qint64 count);
    // Reads row `row` into the arrays; false when the bag cannot be read.
    // `tooLong` when one of its values is too long for an array.
    bool StageRow(std::vector<TParamArrayColumn> &columns, qint64 row, bool *tooLong);

    QString m_lastError;
    std::atomic<bool> m_keepGoing{false};
    QString m_sourceDsn;
    QString m_sourceUser;
    QString m_dbmsName;
    QString m_tableName;
    QString m_createScript;
    int m_fieldCount = 0;
    qint64 m_rowCount = 0;
    qint64 m_dataPos = 0;
    qint64 m_fileSize = 0;
    QByteArray m_readBuffer; // a value longer than the read chunk
    QByteArray m_chunk;      // file bytes from m_chunkStart on
    qint64 m_chunkStart = 0;
    qint64 m_readPos = 0;    // the next value's offset
    double m_creationTime = 0;
    QList<TDBFields *> m_fields;
    QFile m_file;
    QString m_path;
    std::atomic<qint64> m_rowsDone{-1};
    QStringList m_warnings;
    QList<qint64> m_recordStarts; // while writing: where each column record begins
    QList<bool> m_escaped;        // per column: its record carries the marker-text mark
    QList<bool> m_utc;            // per column: timestamps with time zone written in UTC
    qint64 m_valueIndex = 0;      // values read since the first
    qint64 m_rowsInserted = 0;
    qint64 m_rowsFailed = 0;
    qint64 m_loggedThrough = 0; // the last row whose bind messages were logged
    // The target keeps infinities only as the number 9e999 and no NaN at all
    // (SQLite): NaN goes in as NULL, counted in m_nanAsNull, said at the end.
    bool m_realsBySqlite = false;
    QList<bool> m_floatTarget;  // per column: the target column is of a floating-point type
    qint64 m_nanAsNull = 0;
    qint64 m_nanLoggedThrough = 0;
};
