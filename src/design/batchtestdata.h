#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>

struct TDGOptions;
struct TGenDataEvent;

// What a watcher of a template run is told, on the calling thread.
struct TTestDataRunWatch {
    // The template was read: its options, and the stop flag of the run.
    std::function<void(const TDGOptions &options, std::atomic<bool> &stop)> started;
    // Rows inserted so far (the newest count when several were waiting).
    std::function<void(qint64 count)> counted;
    // The run's last word (code 3), with every error text it reported.
    std::function<void(const TGenDataEvent &end, const QStringList &errors)> ended;
    // The waiting event loop takes user input: a modal window watches.
    bool acceptInput = false;
};

// Runs a test-data template (its connection data, options and rules). False
// with the reason in *error when the template cannot be read or is invalid,
// the connection fails, the run reports an error, is stopped, inserts fewer
// rows than asked or ends in a rollback. With `onWorker` the engine runs on a
// worker thread while the calling thread waits in an event loop, so windows
// keep painting.
bool RunTestDataTemplate(const QString &templateFile, QString *error, bool onWorker = false,
                         const TTestDataRunWatch &watch = {});

// Gives the command line's test-data switch (-t) its engine: the template is
// run on the calling thread (the run that closes when done).
void InstallBatchTestData();
