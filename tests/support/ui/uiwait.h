#pragma once
// Drives modal windows in offscreen tests: the action runs from the event
// loop of the modal window once a visible top-level widget of that object
// name exists.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace uitest {

inline QWidget *FindVisibleWindow(const QString &objectName)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == objectName && w->isVisible())
            return w;
    }
    return nullptr;
}

// Runs `action` on the window named `objectName` as soon as it is visible and
// its pending events are handled (and `ready`, when given, says so). Gives up after 20 s, closing every modal
// window so that the test ends instead of hanging.
inline void WhenVisible(const QString &objectName, std::function<void(QWidget *)> action,
                        std::function<bool(QWidget *)> ready = {})
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    auto seen = std::make_shared<int>(0);
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, seen, objectName, action, ready] {
        QWidget *w = FindVisibleWindow(objectName);
        // Visible on two ticks in a row: its own start-up events have run.
        if (w && (!ready || ready(w)) && ++*seen >= 2) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            QApplication::processEvents();
            action(w);
            return;
        }
        if (clock->elapsed() > 20000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            ADD_FAILURE() << "window " << objectName.toStdString() << " never showed";
            for (int i = 0; i < 10; ++i) {
                QWidget *modal = QApplication::activeModalWidget();
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->done(QDialog::Rejected);
                else if (modal)
                    modal->close();
            }
        }
    });
    timer->start();
}

template <typename T>
T *Child(QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

} // namespace uitest
