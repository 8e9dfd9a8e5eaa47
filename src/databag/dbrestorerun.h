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

class TDirectDB;
class TFileTar;

// One object of the restore order.
struct TRestoreOrderRow
{
    int member = -1;     // directory index in the container
    char kind = 'T';
    QString name;        // the object's name as backed up
    QString targetName;  // tables: the name to create and load (unquoted)
    QString description; // tables: the foreign-key text
    QString createScript; // tables: a script the user edited; empty: made from the DataBag
    bool include = true;
    char status = ' ';   // ' ' not run, 'S' restored, 'F' failed
    QString error;
};

struct TRestoreOptions
{
    bool dropExisting = false;
    bool abortOnError = false; // a table's load stops at its first failing row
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

    // Restores the included rows. Each failure is an error of its row, counted
    // in the message log; true when none failed.
    bool Run(TDirectDB *target, const TRestoreOptions &options,
             const std::function<void(const QString &object)> &progress = {});
    void Stop() { m_stop = true; }

private:
    bool RunScript(TDirectDB *target, const QString &script, const QString &terminator, QStringList *failed,
                   QString *error);
    bool RestoreTable(TDirectDB *target, TRestoreOrderRow &row, const TRestoreOptions &options, const QString &folder);
    void Fail(TRestoreOrderRow &row, const QString &text);

    QString m_path;
    QString m_error;
    std::unique_ptr<TFileTar> m_tar;
    QList<TRestoreOrderRow> m_rows;
    std::atomic<bool> m_stop{false};
};
