#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class TDirectDB;

// Where a batch run stands after a statement: the file (index from 0 of
// `count`), the bytes read of it and its size, the counts so far.
struct TScriptBatchProgress {
    int fileIndex = 0;
    int fileCount = 0;
    qint64 position = 0;
    qint64 size = 0;
    int successes = 0;
    int failures = 0;
    QString fileName;
};

// Runs a list of SQL script files one after another, statement by statement,
// on one connection, and writes a run log "SW-<stamp>.txt" (UTF-16LE without
// byte-order mark) of the statements that failed, the files that could not
// be read, and a summary. A failure never stops the run.
class TScriptBatchRun
{
public:
    explicit TScriptBatchRun(TDirectDB *connection) : m_connection(connection) {}

    // Called after every statement; false asks the run to stop before the
    // next statement.
    std::function<bool(const TScriptBatchProgress &)> progress;

    // False, with the reason, when the log folder or file cannot be made
    // (nothing runs then).
    bool Run(const QStringList &files, const QString &logFolder, QString *error);

    int Successes() const { return m_progress.successes; }
    int Failures() const { return m_progress.failures; }
    QString LogPath() const { return m_logPath; }
    QString ElapsedText() const { return m_elapsed; }

    static QString SummaryLines(const QString &elapsed, int successes, int failures);

private:
    bool RunFile(const QString &file, class TQuickFileWriter *log);
    void RunStatement(int number, const QString &statement, TQuickFileWriter *log);

    TDirectDB *m_connection = nullptr;
    TScriptBatchProgress m_progress;
    QString m_logPath;
    QString m_elapsed;
    bool m_stopped = false;
};
