#pragma once
// The offline restore run: reads a backup container, puts its tables in
// foreign-key order (parents first), and restores them into a target
// connection: every member is read first; existing objects are dropped and
// made again as one unit (one transaction where the database allows it);
// then tables are loaded (created under their confirmed target names, rows
// from the DataBag member), view and procedure scripts retried until nothing
// more succeeds, then trigger scripts. Members are extracted into a private
// folder that the run removes; member names are only shown.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TDataBag;
class TDBPlugin;
class TDirectDB;
class TFileTar;
class QTemporaryDir;
struct TTableName;

// One object of the restore order.
struct TRestoreOrderRow
{
    int member = -1;     // directory index in the container
    char kind = 'T';
    QString name;        // the object's name as backed up
    QString targetName;  // tables: the name to create and load (TableNameText form)
    QString description; // tables: the foreign-key text
    QString createScript; // tables: a script the user edited; empty: made from the DataBag
    bool include = true;
    char status = ' ';   // ' ' not run, 'S' restored, 'F' failed
    QString error;
};

struct TRestoreOptions
{
    bool dropExisting = false;
    // After the first object that fails, no further object is started; the
    // scripts that failed so far are still retried.
    bool abortOnError = false;
    // The target's plug-in: its "PreScriptForAutoInc" and
    // "PostScriptForAutoInc" run around the load of a table with an
    // auto-increment column. May be null.
    TDBPlugin *plugin = nullptr;
    // Backup and target are of the same DBMS: a table kept under its name is
    // made by the CREATE script stored in its DataBag.
    bool sameDbms = false;
    QString terminator = QStringLiteral("GO");
    QString preScript;  // run before the drops
    QString postScript; // run after the retries
};

class TDBRestoreRun
{
public:
    explicit TDBRestoreRun(const QString &containerPath);
    ~TDBRestoreRun();

    // Reads the container's directory and builds the order; false with
    // GetErrorText when the container is damaged.
    bool Open();
    QString GetErrorText() const { return m_error; }
    QList<TRestoreOrderRow> &Rows() { return m_rows; }

    // Splits a script into statements: a line that is the terminator (any
    // letter case) ends one; with ";" a line ending in ";" does.
    static QStringList SplitStatements(const QString &script, const QString &terminator);
    // The parent table names of a foreign-key text ("col (parent.col), ...").
    static QStringList ParentsOf(const QString &description);

    // Reads the smallest table member's DataBag header: the DBMS the backup
    // came from and when it was made. False with GetErrorText when the
    // member cannot be extracted or read, or when the container holds no
    // table (the source then counts as another DBMS).
    bool ReadSource();
    QString GetSourceDBMS() const { return m_sourceDbms; }
    double GetCreationTime() const { return m_created; }

    // The script of order row `index`: a view's, procedure's or triggers'
    // member text, a table's CREATE script stored in its DataBag. Empty with
    // `error` set when there is none or it cannot be read.
    QString ScriptOf(int index, QString *error);
    // The CREATE TABLE statement for table row `index` under `tableName`:
    // with `sameDbms` and the name the DataBag gives, the script stored in
    // the DataBag; otherwise from its columns in `target`'s types. Empty
    // with `error` set when the member cannot be read.
    QString TargetScriptOf(int index, TDirectDB *target, const QString &tableName, bool sameDbms, QString *error);

    // The table name written in the first line of a CREATE TABLE script
    // ("create table " + name + " ("): the name; "error" when the "(" comes
    // too early; "" when the line is no longer than "create table ".
    static QString TargetNameFromScript(const QString &script);

    // Names each table the user did not rename as its DataBag names it, in
    // the text form of TableNameText: with its owner when `keepOwner`, else
    // bare (a target of another kind, or without owners).
    void ProposeTargetNames(bool keepOwner);

    // Restores the included rows. Nothing in the target changes before every
    // included member was extracted and read and the pre-transfer script ran;
    // with `dropExisting` a member that cannot be read or a refused name
    // stops the run there. An object the run dropped is always made and
    // loaded again, whatever stops or aborts the rest. Each failure is an
    // error of its row, counted in the message log; true when none failed
    // and the run was not stopped. `rowProgress` gets the DataBag loads'
    // progress.
    bool Run(TDirectDB *target, const TRestoreOptions &options,
             const std::function<void(const QString &object)> &progress = {},
             const std::function<void(int code, int percent)> &rowProgress = {});
    // From any thread: a table being loaded is finished, then no further
    // object is started and nothing is retried.
    void Stop() { m_stop = true; }
    // Before another run of the same object; a Stop that comes while the run
    // starts is kept.
    void ClearStop() { m_stop = false; }
    bool WasStopped() const { return m_stop.load(); }

private:
    // What the run knows of one order row: its member extracted and read
    // before anything changes in the target, and whether the run dropped it.
    struct RowWork
    {
        QString file;           // tables: the extracted DataBag
        QString script;         // tables: the CREATE script; others: the member's text
        QStringList statements; // views, procedures, triggers: the statements still to run
        QStringList errors;
        bool readable = false;
        bool dropped = false; // the object stood in the target and the run dropped it
        bool made = false;    // its script ran whole (tables: created by the drop unit)
        bool tried = false;   // its script was run at least once
    };
    // Extracts row `index`'s member into `work` and returns its path; empty
    // with `error` set on failure.
    QString ExtractRow(int index, std::unique_ptr<QTemporaryDir> *work, QString *error);
    // Runs one statement; inside the drop unit a failing one is checked for
    // having taken the unit's transaction with it.
    bool Step(TDirectDB *target, const QString &sql, QString *error);
    bool RunScript(TDirectDB *target, const QString &script, const QString &terminator, QStringList *failed,
                   QString *error);
    // Extracts and opens every included member (tables: the DataBag read
    // whole and its CREATE script made); false when one cannot be read.
    bool CheckMembers(TDirectDB *target, const TRestoreOptions &options, const QString &folder,
                      std::vector<RowWork> &work);
    QString TableScript(TDirectDB *target, const TRestoreOrderRow &row, const TRestoreOptions &options, TDataBag &bag);
    // Creates the table of `row` when the target does not hold it; false
    // (with the row failed) when it is not there afterwards.
    bool MakeTable(TDirectDB *target, TRestoreOrderRow &row, const TRestoreOptions &options, RowWork &work);
    bool RestoreTable(TDirectDB *target, TRestoreOrderRow &row, const TRestoreOptions &options, RowWork &work,
                      const std::function<void(int code, int percent)> &rowProgress);
    void RunAutoIncScript(TDirectDB *target, const TRestoreOptions &options, const QString &parameter,
                          const TTableName &table);
    // Runs the pending scripts of `kinds` in passes while a pass gets more
    // of them to run; `started` tells whether a row may start now.
    void RunScripts(TDirectDB *target, const QString &kinds, std::vector<RowWork> &work,
                    const std::function<void(const QString &object)> &tell,
                    const std::function<bool(int row)> &mayStart);
    // Drops the included objects that the target holds and makes the dropped
    // ones again (tables empty, views and procedures by their scripts), in
    // one transaction where the database takes DDL in transactions. False
    // when the run must stop: everything was rolled back (a dropped object
    // could not be made again, or one stays and `abortOnError` is set).
    bool DropAndRemake(TDirectDB *target, const TRestoreOptions &options, std::vector<RowWork> &work,
                       const std::function<void(const QString &object)> &tell, int *failures);
    // Drops the included objects that stand in the target, views first,
    // then tables (children first), then procedures, in passes while a pass
    // drops more; the dropped rows are marked. False (with the errors
    // counted) when one of them stays.
    bool DropExisting(TDirectDB *target, std::vector<RowWork> &work);
    // The table name and CREATE script of a DataBag member, read in place.
    bool ReadBagHeader(int member, QString *tableName, QString *createScript) const;
    void Fail(TRestoreOrderRow &row, const QString &text);
    // A private folder for extracted members (beside the container, else in
    // the data folder); null with a counted error when none can be made.
    std::unique_ptr<QTemporaryDir> MakeWorkFolder();

    // The drop unit: its transaction, whether the driver rolled it back, at
    // which row and with what error; the rows that stopped an attempt.
    bool m_unit = false;
    bool m_unitLost = false;
    int m_current = -1;
    int m_lostAt = -1;
    QString m_lostError;
    QHash<int, int> m_demoted;
    QString m_path;
    QString m_error;
    std::unique_ptr<TFileTar> m_tar;
    QList<TRestoreOrderRow> m_rows;
    std::atomic<bool> m_stop{false};
    QString m_sourceDbms;
    double m_created = 0;
};
