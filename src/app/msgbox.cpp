#include "msgbox.h"
#include "debuglog.h"
#include "automation/msgmanager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
QMutex gResponderMutex;
BoxResponder gResponder;
std::atomic<bool> gUnattended{false};

QString kindName(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Error: return QStringLiteral("Error");
    case BoxKind::Information: return QStringLiteral("Information");
    case BoxKind::Confirmation: return QStringLiteral("Confirm");
    case BoxKind::Plain: break;
    }
    return QStringLiteral("Message");
}

int unattendedAnswer(const BoxRequest &request)
{
    const QString caption = request.caption.isEmpty() ? kindName(request.kind) : request.caption;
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

int showWidgetBox(const BoxRequest &request)
{
    QMessageBox box;
    switch (request.kind) {
    case BoxKind::Error: box.setIcon(QMessageBox::Critical); break;
    case BoxKind::Information: box.setIcon(QMessageBox::Information); break;
    case BoxKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case BoxKind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setWindowTitle(request.caption.isEmpty() ? kindName(request.kind) : request.caption);
    box.setText(request.text);
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        QPushButton *b = box.addButton(request.buttons.at(i), QMessageBox::AcceptRole);
        buttons << b;
        if (i == request.defaultButton)
            box.setDefaultButton(b);
        if (i == request.escapeButton)
            box.setEscapeButton(b);
    }
    if (request.escapeButton < 0 && buttons.size() == 1)
        box.setEscapeButton(buttons.first());
    box.exec();
    const int index = static_cast<int>(buttons.indexOf(box.clickedButton()));
    return index >= 0 ? index : request.escapeButton;
}
} // namespace

void SetBoxResponder(BoxResponder responder)
{
    QMutexLocker lock(&gResponderMutex);
    gResponder = std::move(responder);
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
    BoxResponder responder;
    {
        QMutexLocker lock(&gResponderMutex);
        responder = gResponder;
    }
    QCoreApplication *app = QCoreApplication::instance();
    const bool onUiThread = !app || QThread::currentThread() == app->thread();

    if (gUnattended)
        return unattendedAnswer(request);

    if (responder) {
        if (onUiThread || !app)
            return responder(request);
        int answer = request.escapeButton;
        QMetaObject::invokeMethod(app, [&] { answer = responder(request); }, Qt::BlockingQueuedConnection);
        return answer;
    }

    // No widgets (a console process): the box cannot be shown, so it is logged.
    if (!qobject_cast<QApplication *>(app))
        return unattendedAnswer(request);

    if (onUiThread)
        return showWidgetBox(request);
    int answer = request.escapeButton;
    QMetaObject::invokeMethod(app, [&] { answer = showWidgetBox(request); }, Qt::BlockingQueuedConnection);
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
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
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
    const int code = errno;
    if (code == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(code));
}
