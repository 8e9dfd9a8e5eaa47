#pragma once
// The offline restore run: reads a backup container, puts its tables in
// foreign-key order (parents first), and restores them into a target
// connection: tables (created under their confirmed target names, rows
// loaded from the DataBag member), then view and procedure scripts retried
// until nothing more succeeds, then trigger scripts. Members are extracted
// into a private folder that the run removes; member names are only shown.
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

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

    // Restores the included rows. Each failure is an error of its row, counted
    // in the message log; true when none failed and the run was not stopped.
    // `rowProgress` gets the DataBag loads' progress.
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
    // Extracts row `index`'s member into `work` and returns its path; empty
    // with `error` set on failure.
    QString ExtractRow(int index, std::unique_ptr<QTemporaryDir> *work, QString *error);
    bool RunScript(TDirectDB *target, const QString &script, const QString &terminator, QStringList *failed,
                   QString *error);
    bool RestoreTable(TDirectDB *target, TRestoreOrderRow &row, const TRestoreOptions &options, const QString &folder,
                      const std::function<void(int code, int percent)> &rowProgress);
    void RunAutoIncScript(TDirectDB *target, const TRestoreOptions &options, const QString &parameter,
                          const TTableName &table);
    // Drops the included objects that the target holds; false (with the
    // errors counted) when one of them stays.
    bool DropExisting(TDirectDB *target);
    // The table name and CREATE script of a DataBag member, read in place.
    bool ReadBagHeader(int member, QString *tableName, QString *createScript) const;
    void Fail(TRestoreOrderRow &row, const QString &text);
    // A private folder for extracted members (beside the container, else in
    // the data folder); null with a counted error when none can be made.
    std::unique_ptr<QTemporaryDir> MakeWorkFolder();

    QString m_path;
    QString m_error;
    std::unique_ptr<TFileTar> m_tar;
    QList<TRestoreOrderRow> m_rows;
    std::atomic<bool> m_stop{false};
    QString m_sourceDbms;
    double m_created = 0;
};
