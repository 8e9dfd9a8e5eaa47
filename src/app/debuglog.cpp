/*
 * Appends timestamped lines to a log file while debug mode is on. OpenDebugLog only returns a
 * descriptor; DebugLog writes once that is stored in GlobalDebugLogHandle, until CloseDebugLog
 * resets it to 0.
 */
#include "app/debuglog.h"
#include "app/msgbox.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<bool> GlobalDebugMode{false};
std::atomic<int> GlobalDebugLogHandle{0};

QString LogDateTimeText()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(now.time(), QLocale::LongFormat);
}

QString DebugLog(const QString &message)
{
    if (!GlobalDebugMode.load(std::memory_order_relaxed))
        return message;
    const int fd = GlobalDebugLogHandle.load();
    if (fd <= 0)
        return message;
    const QByteArray line = (LogDateTimeText() + QStringLiteral("; ") + message + QStringLiteral("\r\n")).toUtf8();
    ssize_t written;
    do {
        written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    } while (written < 0 && errno == EINTR);
    // A short write is reported like a failed one.
    if (written != line.size())
        ShowInfo(QStringLiteral("Error writing to debug.log"));
    return message;
}

int OpenDebugLog(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        // O_APPEND puts each write at the current end of the file, and mode 0600 gives access to a
        // newly created log to its owner only.
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

void CloseDebugLog()
{
    // The exchange hands the descriptor to one caller only, so two calls cannot close it twice.
    const int fd = GlobalDebugLogHandle.exchange(0);
    if (fd > 0)
        ::close(fd);
}
