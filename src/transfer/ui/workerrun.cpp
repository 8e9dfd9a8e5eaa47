/*
 * Runs a function on a second thread while a local event loop keeps the calling thread responsive.
 * The worker leaves text in a mutex-guarded mailbox, and the tick callback collects it on the
 * calling thread.
 */
#include "transfer/ui/workerrun.h"

#include "dbaccess/mthreads.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace {
class TFunctionTask : public ManualThreadTask
{
public:
    explicit TFunctionTask(const std::function<void()> &work) : m_work(work) {}
    void Execute() override
    {
        // Done is told in every case, or the window would wait for ever; the
        // task is not touched after it.
        try {
            m_work();
        } catch (...) {
            m_done = true;
            throw;
        }
        m_done = true;
    }
    bool Done() const { return m_done; }

private:
    const std::function<void()> &m_work;
    std::atomic<bool> m_done{false};
};
} // namespace

void RunOnWorker(const std::function<void()> &work, const std::function<void()> &onTick)
{
    TFunctionTask task(work);
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (onTick)
            onTick();
        // Polled after the tick, so text left between the two waits for the final onTick below.
        // Quitting from the timer also means a quick task cannot quit the loop before exec()
        // starts.
        if (task.Done())
            loop.quit();
    });
    timer.start();
    new ManualThread(&task); // frees itself when the task returns
    loop.exec();
    timer.stop();
    if (onTick)
        onTick();
}

void TWorkerMailbox::SetStatus(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_status = text;
    // A flag, not a test for empty text, so an empty status also arrives; of "A" then "B" between
    // two takes, only "B" does.
    m_statusChanged = true;
}

void TWorkerMailbox::Append(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_appended += text;
}

bool TWorkerMailbox::TakeStatus(QString *text)
{
    QMutexLocker lock(&m_mutex);
    if (!m_statusChanged)
        return false;
    *text = m_status;
    m_statusChanged = false;
    return true;
}

QString TWorkerMailbox::TakeAppended()
{
    QMutexLocker lock(&m_mutex);
    QString out;
    out.swap(m_appended);
    return out;
}
