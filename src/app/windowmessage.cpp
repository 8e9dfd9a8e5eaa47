/*
 * Carries numbered window messages as Qt events, queued by PostWindowMessage or handled before
 * return by SendWindowMessage, whose receiver answers through the event's Result.
 */
#include "app/windowmessage.h"

#include <QCoreApplication>
#include <QThread>

WindowMessageEvent::WindowMessageEvent(int message, qintptr wParam, qintptr lParam)
    : QEvent(TypeFor(message))
    , m_message(message)
    , m_wParam(wParam)
    , m_lParam(lParam)
{
}

QEvent::Type WindowMessageEvent::TypeFor(int message)
{
    return static_cast<QEvent::Type>(QEvent::User + message);
}

int WindowMessageEvent::MessageOf(const QEvent *event)
{
    // Undoes TypeFor: type 4024 less QEvent::User (1000) gives 3024, the first number in range.
    const int t = static_cast<int>(event->type()) - QEvent::User;
    return (t >= WM_TABRIX_FIRST && t <= WM_TABRIX_LAST) ? t : 0;
}

void PostWindowMessage(QObject *target, int message, qintptr wParam, qintptr lParam)
{
    if (target)
        QCoreApplication::postEvent(target, new WindowMessageEvent(message, wParam, lParam));
}

qintptr SendWindowMessage(QObject *target, int message, qintptr wParam, qintptr lParam)
{
    if (!target)
        return 0;
    WindowMessageEvent event(message, wParam, lParam);
    if (QThread::currentThread() == target->thread()) {
        QCoreApplication::sendEvent(target, &event);
    } else {
        // The lambda may hold `event` by reference because the blocking connection keeps this
        // stack frame alive until the receiver's thread has run it.
        QMetaObject::invokeMethod(target, [&] { QCoreApplication::sendEvent(target, &event); },
                                  Qt::BlockingQueuedConnection);
    }
    return event.Result;
}
