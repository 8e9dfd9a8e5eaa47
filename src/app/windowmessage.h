#pragma once
#include <QEvent>
#include <QObject>
#include <QtGlobal>

// Application-defined window messages between workers and windows keep their
// numbers (3024 to 3048). Each travels as an event of type
// QEvent::User + number with its two parameters; "post" queues it, "send"
// delivers it on the receiver's thread and waits for it to be handled.
enum WindowMessageNumber : int {
    WM_TABRIX_FIRST = 3024,
    WM_TABRIX_LAST = 3048,
};

class WindowMessageEvent : public QEvent
{
public:
    WindowMessageEvent(int message, qintptr wParam, qintptr lParam);
    int Message() const { return m_message; }
    qintptr WParam() const { return m_wParam; }
    qintptr LParam() const { return m_lParam; }
    qintptr Result = 0;

    static QEvent::Type TypeFor(int message);
    // The message number of an event, or 0 when it is not a window message.
    static int MessageOf(const QEvent *event);

private:
    int m_message;
    qintptr m_wParam;
    qintptr m_lParam;
};

void PostWindowMessage(QObject *target, int message, qintptr wParam = 0, qintptr lParam = 0);
// Delivered on the target's thread; the caller waits and gets the event's Result.
qintptr SendWindowMessage(QObject *target, int message, qintptr wParam = 0, qintptr lParam = 0);
