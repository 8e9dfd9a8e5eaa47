#pragma once
#include <QString>

// The process-wide log of jobs that run without a window to show their
// messages (task scripts, command-line exports, DataBag runs, imports). While
// capturing, each message becomes a line "<date time> [<level>] <text>\r\n" of
// the full log, and "ERROR" messages also a line of the error log. Used on the
// user-interface thread only.
class TMessageManager
{
public:
    static TMessageManager *GetInstance();

    void SetCapturing(bool on);
    bool IsCapturing() const { return m_capturing; }
    void AddMessage(const QString &message, const QString &level);
    int IncrementErrorCount();
    void Clear();
    int GetErrorCount() const { return m_errorCount; }
    QString GetLog() const { return m_log; }
    QString GetErrorLog() const { return m_errorLog; }

    // Slot 0: the running task's name; slot 1: the output files of the last
    // export joined by "|||"; the others are unused. Never cleared.
    QString Slots[10];

private:
    TMessageManager() = default;
    bool m_capturing = false;
    QString m_log;
    QString m_errorLog;
    int m_errorCount = 0;
};
