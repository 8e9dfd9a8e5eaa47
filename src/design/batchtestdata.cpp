#include "design/batchtestdata.h"
#include "design/gendata.h"

#include "app/batchtasks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

namespace {
// What the engine reported, gathered from whichever thread it runs on.
struct TRunReport {
    QMutex mutex;
    QStringList errors;
    bool finished = false;
    qint64 kept = 0;
    TGenDataEvent::Ending ending = TGenDataEvent::kNoTransaction;
};

void RunEngine(TGenData *engine)
{
    engine->generateData();
}
} // namespace

bool RunTestDataTemplate(const QString &templateFile, QString *error, bool onWorker, const TTestDataRunWatch &watch)
{
    TRunReport report;
    QObject countTarget; // lives on the calling thread: counts are delivered there
    std::atomic<qint64> pendingCount{-1};
    TGenDataEvent end;
    TGenData engine([&](const TGenDataEvent &event) {
        if (event.code == 1 && watch.counted) {
            if (!onWorker) {
                watch.counted(event.count);
            } else if (pendingCount.exchange(event.count) < 0) {
                // One delivery at a time carries the newest count.
                QMetaObject::invokeMethod(
                    &countTarget,
                    [&] {
                        const qint64 count = pendingCount.exchange(-1);
                        if (count >= 0)
                            watch.counted(count);
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        QMutexLocker lock(&report.mutex);
        if (event.code == 5) {
            report.errors << event.text;
        } else if (event.code == 3) {
            report.finished = true;
            report.kept = event.count;
            report.ending = event.ending;
            end = event;
        }
    });
    if (engine.ReadTemplate(templateFile, true) == 0) {
        *error = report.errors.isEmpty() ? QStringLiteral("the template could not be read") : report.errors.first();
        return false;
    }
    report.errors.clear();
    if (watch.started)
        watch.started(*engine.Options(), engine.StopFlag());

    if (onWorker && QCoreApplication::instance()) {
        QEventLoop loop;
        std::unique_ptr<QThread> worker(QThread::create(RunEngine, &engine));
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        worker->start();
        // User input waits, unless a modal window watches the run: the run
        // is not to be disturbed by clicks on the other windows.
        loop.exec(watch.acceptInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        worker->wait();
        // Counts still queued for a target that is about to go.
        QCoreApplication::removePostedEvents(&countTarget);
    } else {
        engine.generateData();
    }

    qint64 wanted = -1;
    if (TDGOptions *options = engine.Options()) {
        bool ok = false;
        wanted = options->numberOfRecords.trimmed().toLongLong(&ok);
        if (!ok)
            wanted = -1;
    }
    // The run is over (its thread joined): the report is read as it stands.
    if (watch.ended && report.finished)
        watch.ended(end, report.errors);
    QMutexLocker lock(&report.mutex);
    if (!report.errors.isEmpty()) {
        *error = report.errors.first();
        return false;
    }
    if (!report.finished) {
        *error = QStringLiteral("the run did not finish");
        return false;
    }
    if (report.ending == TGenDataEvent::kRolledBack) {
        *error = QStringLiteral("the transaction was rolled back; the table kept no rows of the run");
        return false;
    }
    if (wanted >= 0 && report.kept < wanted) {
        *error = QStringLiteral("only %1 of %2 records were inserted").arg(report.kept).arg(wanted);
        return false;
    }
    return true;
}

void InstallBatchTestData()
{
    SetBatchHook(&TBatchHooks::TestData,
                 [](const QString &templateFile, QString *error) { return RunTestDataTemplate(templateFile, error); });
}
