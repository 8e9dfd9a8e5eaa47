/*
 * Shows a frameless banner centred over the main window, whose text can be replaced through a
 * window message. Each show recentres it and installs an application-wide event filter; each hide
 * removes the filter, so modal windows are watched for only while the banner is up.
 */
#include "app/ui/frmstatusmessage.h"
#include "app/windowmessage.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

QPointer<TfrmStatusMessage> frmStatusMessage;

TfrmStatusMessage::TfrmStatusMessage(QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmStatusMessage"));
    setFixedSize(405, 50);
    pnlMain = new QLabel(QStringLiteral("Status Message"), this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlMain->setAlignment(Qt::AlignCenter);
    pnlMain->setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    pnlMain->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlMain);
}

void TfrmStatusMessage::ShowStatusText(qintptr lParam)
{
    // The message carries just an address, so the sender's text must stay valid until this runs;
    // fromUtf8 then copies it. Null keeps the current text.
    const char *text = reinterpret_cast<const char *>(lParam);
    if (!text)
        return;
    pnlMain->setText(QString::fromUtf8(text));
}

bool TfrmStatusMessage::event(QEvent *e)
{
    if (WindowMessageEvent::MessageOf(e) == 3028) {
        ShowStatusText(static_cast<WindowMessageEvent *>(e)->LParam());
        return true;
    }
    return QWidget::event(e);
}

void TfrmStatusMessage::showEvent(QShowEvent *e)
{
    if (m_mainWindow) {
        const QRect frame = m_mainWindow->frameGeometry();
        // Half the banner's size is taken off the frame's centre: at 405 by 50 and a centre of
        // (960, 540), the top left is (758, 515).
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    QWidget::showEvent(e);
}

void TfrmStatusMessage::hideEvent(QHideEvent *e)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(e);
}

bool TfrmStatusMessage::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Show && isVisible()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter also sees Show events of child widgets, so the tests let only another window
        // that is modal hide the banner.
        if (widget && widget != this && widget->isWindow() && widget->isModal())
            hide();
    }
    return QWidget::eventFilter(watched, e);
}
