#pragma once
#include <QString>

#include <atomic>
#include <functional>

// The stop request and the status line of one script run. The generator
// reads the request before each row; the window sets it from its own thread.
class TStatusHolder
{
public:
    using StatusSink = std::function<void(const QString &text)>;

    void SetStopRequested(bool on) { m_stop = on; }
    bool GetStopRequested() const { return m_stop; }
    // Receives "Processing record number N" on the generator's thread; may be empty.
    void SetStatusLabel(StatusSink sink) { m_status = std::move(sink); }
    void ShowStatus(const QString &text) const
    {
        if (m_status)
            m_status(text);
    }

private:
    std::atomic<bool> m_stop{false};
    StatusSink m_status;
};
