#pragma once
#include <QString>

#include <mutex>

// The process-wide log of jobs that run without a window to show their
// messages (task scripts, command-line exports, DataBag runs, imports). While
// capturing, each message becomes a line "<date time> [<level>] <text>\r\n" of
// the full log, and "ERROR" messages also a line of the error log. Safe to use
// from any thread: an export on a worker logs while the window reads.
class TMessageManager
{
public:
    static TMessageManager *GetInstance();

    void SetCapturing(bool on);
    bool IsCapturing() const;
    void AddMessage(const QString &message, const QString &level);
    int IncrementErrorCount();
    void Clear();
    int GetErrorCount() const;
    QString GetLog() const;
    QString GetErrorLog() const;

    // Slot 0: the running task's name; slot 1: the output files of the last
    // export joined by "|||"; the others are unused. Never cleared. An index
    // outside 0..9 reads "" and writes nothing.
    static constexpr int SlotCount = 10;
    void SetSlot(int index, const QString &value);
    QString Slot(int index) const;

private:
    TMessageManager() = default;
    mutable std::mutex m_mutex;
    bool m_capturing = false;
    QString m_log;
    QString m_errorLog;
    int m_errorCount = 0;
    // The date-time text of the second m_stampSecond (-1: none kept).
    qint64 m_stampSecond = -1;
    QString m_stamp;
    QString m_slots[SlotCount];
};
