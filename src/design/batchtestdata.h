#pragma once
#include <QString>
#include <QtGlobal>

#include <functional>

// Rows inserted so far by a template run, told on the calling thread.
using TTestDataCountSink = std::function<void(qint64 count)>;

// Runs a test-data template (its connection data, options and rules). False
// with the reason in *error when the template cannot be read or is invalid,
// the connection fails, the run reports an error, is stopped, inserts fewer
// rows than asked or ends in a rollback. With `onWorker` the engine runs on a
// worker thread while the calling thread waits in an event loop, so windows
// keep painting; `onCount` then gets the running count on the calling thread.
bool RunTestDataTemplate(const QString &templateFile, QString *error, bool onWorker = false,
                         const TTestDataCountSink &onCount = {});

// Gives the command line's test-data switch (-t) its engine: the template is
// run on the calling thread (the run that closes when done).
void InstallBatchTestData();
