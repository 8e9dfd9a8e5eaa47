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
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_capturing)
        return;
    // A long script logs two lines per statement: the time stamp is formatted
    // once per second and the line goes straight onto the log.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now / 1000 != m_stampSecond || now % 1000 == 0) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(now);
        const QLocale locale;
        m_stamp = locale.toString(time.date(), QLocale::ShortFormat);
        // At exactly midnight the time part is left out, as the default form
        // does; such a stamp is not kept for the rest of its second.
        if (time.time() != QTime(0, 0))
            m_stamp += QLatin1Char(' ') + locale.toString(time.time(), QLocale::LongFormat);
        m_stampSecond = now % 1000 == 0 ? -1 : now / 1000;
    }
    const qsizetype start = m_log.size();
    m_log.append(m_stamp).append(QStringLiteral(" [")).append(level).append(QStringLiteral("] ")).append(message).append(QStringLiteral("\r\n"));
    if (level == QLatin1String("ERROR"))
        m_errorLog.append(QStringView(m_log).mid(start));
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
