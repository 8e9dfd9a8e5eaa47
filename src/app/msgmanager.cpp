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
    m_capturing = on;
}

void TMessageManager::AddMessage(const QString &message, const QString &level)
{
    if (!m_capturing)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    QString stamp = locale.toString(now.date(), QLocale::ShortFormat);
    // At exactly midnight the time part is left out, as the default form does.
    if (now.time() != QTime(0, 0))
        stamp += QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
    const QString line = stamp + QStringLiteral(" [") + level + QStringLiteral("] ") + message + QStringLiteral("\r\n");
    m_log += line;
    if (level == QLatin1String("ERROR"))
        m_errorLog += line;
}

int TMessageManager::IncrementErrorCount()
{
    return ++m_errorCount;
}

void TMessageManager::Clear()
{
    m_errorCount = 0;
    m_log.clear();
    m_errorLog.clear();
}
