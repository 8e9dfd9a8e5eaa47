#pragma once
#include <QMutex>
#include <QString>

#include <functional>

// Runs `work` on a worker thread and waits for it while the window's events
// go on being handled (so a Stop button can be clicked). `onTick` runs on the
// calling thread every 50 ms and once more after the work has returned: it
// carries what the worker left in a TWorkerMailbox into the window.
void RunOnWorker(const std::function<void()> &work, const std::function<void()> &onTick = {});

// Text handed from a worker to the window: the latest status line and text
// appended in batches.
class TWorkerMailbox
{
public:
    void SetStatus(const QString &text);
    void Append(const QString &text);
    // Takes what arrived since the last call; false when nothing did.
    bool TakeStatus(QString *text);
    QString TakeAppended();

private:
    QMutex m_mutex;
    QString m_status;
    bool m_statusChanged = false;
    QString m_appended;
};
