/*
 * Routes each message box to whoever can answer it and returns the index of the chosen button.
 * ShowBox tries the routes in a fixed order: an unattended run logs the box, then a test responder
 * answers, then the installed widget boxes, and with none of these the box is logged too. The two
 * callbacks are shared between threads under one mutex, and calls from a worker are carried over
 * to the application's thread.
 */
#include "app/msgbox.h"
#include "app/debuglog.h"
#include "app/msgmanager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
QMutex gResponderMutex;
BoxResponder gResponder;
BoxResponder gWidgetBoxes; // the boxes a person sees, installed by the windows
// Atomic because it is read on any thread without taking gResponderMutex.
std::atomic<bool> gUnattended{false};


// Picks the answer and leaves a trace of it in the debug log, the message log and stderr. For
// AskYesNo, unattendedButton is 1, so the text "&No" loses its ampersand and the line reads
// "Confirm box (no one to answer, answered No): ...". An index outside the button list is still
// returned, but the line then names no button.
int unattendedAnswer(const BoxRequest &request)
{
    const QString caption = BoxCaption(request);
    const int chosen = request.unattendedButton >= 0 ? request.unattendedButton : request.defaultButton;
    QString answer;
    if (chosen >= 0 && chosen < request.buttons.size())
        answer = request.buttons.at(chosen);
    answer.remove(QLatin1Char('&'));
    const QString line = QStringLiteral("%1 box (no one to answer%2): %3")
                             .arg(caption,
                                  answer.isEmpty() ? QString() : QStringLiteral(", answered ") + answer,
                                  request.text);
    DebugLog(line);
    TMessageManager::GetInstance()->AddMessage(line, request.kind == BoxKind::Error ? QStringLiteral("ERROR")
                                                                                     : QStringLiteral("INFO"));
    std::fprintf(stderr, "Tabrix: %s\n", line.toLocal8Bit().constData());
    return chosen;
}

} // namespace

QString BoxCaption(const BoxRequest &request)
{
    if (!request.caption.isEmpty())
        return request.caption;
    switch (request.kind) {
    case BoxKind::Error: return QStringLiteral("Error");
    case BoxKind::Information: return QStringLiteral("Information");
    case BoxKind::Confirmation: return QStringLiteral("Confirm");
    case BoxKind::Plain: break;
    }
    return QStringLiteral("Message");
}

void SetBoxResponder(BoxResponder responder)
{
    QMutexLocker lock(&gResponderMutex);
    gResponder = std::move(responder);
}

void SetWidgetBoxes(BoxResponder shower)
{
    QMutexLocker lock(&gResponderMutex);
    gWidgetBoxes = std::move(shower);
}

void SetUnattended(bool unattended)
{
    gUnattended = unattended;
}

bool IsUnattended()
{
    return gUnattended;
}

int ShowBox(const BoxRequest &request)
{
    // Both callbacks are copied under the lock and called after it is released, so a responder may
    // itself show a box or install another responder without a deadlock.
    BoxResponder responder;
    BoxResponder widgetBoxes;
    {
        QMutexLocker lock(&gResponderMutex);
        responder = gResponder;
        widgetBoxes = gWidgetBoxes;
    }
    QCoreApplication *app = QCoreApplication::instance();
    const bool onUiThread = !app || QThread::currentThread() == app->thread();

    // Comes before the responder check, so in an unattended run even an installed responder is not
    // asked.
    if (gUnattended)
        return unattendedAnswer(request);

    if (responder) {
        if (onUiThread || !app)
            return responder(request);
        // The escape answer stands if the call cannot be delivered. The worker blocks until the
        // lambda has run, which keeps the captured references valid; a blocking call from the
        // application's own thread would deadlock, hence the direct call above.
        int answer = request.escapeButton;
        QMetaObject::invokeMethod(app, [&] { answer = responder(request); }, Qt::BlockingQueuedConnection);
        return answer;
    }

    // No windows (a console process): the box cannot be shown, so it is logged.
    if (!widgetBoxes || !app)
        return unattendedAnswer(request);

    if (onUiThread)
        return widgetBoxes(request);
    int answer = request.escapeButton;
    QMetaObject::invokeMethod(app, [&] { answer = widgetBoxes(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

void ShowError(const QString &message)
{
    ShowBox({BoxKind::Error, QStringLiteral("Error"), message, {QStringLiteral("OK")}, 0, 0, 0});
}

void ShowInfo(const QString &message)
{
    ShowBox({BoxKind::Information, QStringLiteral("Information"), message, {QStringLiteral("OK")}, 0, 0, 0});
}

bool AskYesNo(const QString &message)
{
    // Unattended, nobody picks Yes: the default answer is No.
    return ShowBox({BoxKind::Confirmation, QStringLiteral("Confirm"), message,
                    {QStringLiteral("&Yes"), QStringLiteral("&No")}, 0, 1, 1})
        == 0;
}

void SetBusyCursor(bool busy)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (busy) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        } else {
            // Override cursors form a stack, so turning the hourglass off pops them all: two calls
            // with true need just one with false.
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
        }
    }
    ProcessPendingMessages();
}

void ProcessPendingMessages()
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
}

QString GetLastErrorText()
{
    // Read first, since a later library call may change errno; callers should likewise ask right
    // after the failing call.
    const int code = errno;
    if (code == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(code));
}
