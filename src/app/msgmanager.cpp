#include "app/msgmanager.h"

#include <QDateTime>
#include <QLocale>

TMessageManager *TMessageManager::GetInstance()
{
    static TMessageManager *instance = new TMessageManager; // lives until the process ends
    return instance;
}

void TMessageManager::SetCapturing(bool on)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_capturing = on;
}

bool TMessageManager::IsCapturing() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_capturing;
}

void TMessageManager::AddMessage(const QString &message, const QString &level)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    QString stamp = locale.toString(now.date(), QLocale::ShortFormat);
    // At exactly midnight the time part is left out, as the default form does.
    if (now.time() != QTime(0, 0))
        stamp += QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
    const QString line = stamp + QStringLiteral(" [") + level + QStringLiteral("] ") + message + QStringLiteral("\r\n");
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_capturing)
        return;
    m_log += line;
    if (level == QLatin1String("ERROR"))
        m_errorLog += line;
}

int TMessageManager::IncrementErrorCount()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return ++m_errorCount;
}

void TMessageManager::Clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_errorCount = 0;
    m_log.clear();
    m_errorLog.clear();
}

int TMessageManager::GetErrorCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorCount;
}

QString TMessageManager::GetLog() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

QString TMessageManager::GetErrorLog() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorLog;
}

void TMessageManager::SetSlot(int index, const QString &value)
{
    if (index < 0 || index >= SlotCount)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_slots[index] = value;
}

QString TMessageManager::Slot(int index) const
{
    if (index < 0 || index >= SlotCount)
        return QString();
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_slots[index];
}
