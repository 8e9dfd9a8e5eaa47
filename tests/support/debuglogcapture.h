#pragma once
#include "app/debuglog.h"
#include "testenv.h"

#include <QFile>
#include <QString>

// Debug mode on, the debug log written to a file of the test's own, for the
// life of the object; the earlier mode and log come back afterwards.
class DebugLogCapture
{
public:
    DebugLogCapture()
    {
        m_path = testenv::NewFolder(QStringLiteral("debuglog")) + QStringLiteral("/debug.log");
        m_oldMode = GlobalDebugMode.exchange(true);
        m_oldHandle = GlobalDebugLogHandle.exchange(OpenDebugLog(m_path));
    }
    ~DebugLogCapture()
    {
        CloseDebugLog();
        GlobalDebugLogHandle = m_oldHandle;
        GlobalDebugMode = m_oldMode;
    }
    DebugLogCapture(const DebugLogCapture &) = delete;
    DebugLogCapture &operator=(const DebugLogCapture &) = delete;
    QString Text() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QString m_path;
    bool m_oldMode = false;
    int m_oldHandle = 0;
};
