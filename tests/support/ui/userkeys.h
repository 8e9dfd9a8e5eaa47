#pragma once
// Drives windows as a user does: a click where the pointer is, keys to
// whatever holds the keyboard focus then, and the window's close button as
// the window system sends it.
#include "boxes.h"

#include "app/ui/wizardkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

namespace uitest {

// Shows a top-level window and makes it the active one, as a click on it would.
inline void ShowActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window);
    QApplication::processEvents();
}

// The widget that takes a key now: the focused one, else the active window.
inline QWidget *KeyTarget()
{
    if (QWidget *focused = QApplication::focusWidget())
        return focused;
    return QApplication::activeWindow();
}

inline void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = KeyTarget();
    ASSERT_NE(target, nullptr) << "no widget takes the key";
    QTest::keyClick(target, key, modifiers);
    QApplication::processEvents();
}

inline void Type(const QString &text)
{
    for (const QChar c : text) {
        QWidget *target = KeyTarget();
        ASSERT_NE(target, nullptr) << "no widget takes the key";
        QTest::keyClicks(target, QString(c));
    }
    QApplication::processEvents();
}

// A left click at the middle of `widget` (its viewport for a scroll area).
inline void Click(QWidget *widget, QPoint at = QPoint(-1, -1))
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.x() < 0 ? widget->rect().center() : at);
    QApplication::processEvents();
}

// The window's close button: the close request of the window system.
inline void PressCloseButton(QWidget *window)
{
    ASSERT_NE(window->windowHandle(), nullptr);
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
    QApplication::processEvents();
}

// Clicks the first text box of the dialog that a user can type into and types
// a few letters there.
inline void TypeIntoFirstTextBox(QDialog *dialog)
{
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        QWidget *target = nullptr;
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly())
            target = line;
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly())
            target = plain->viewport();
        else if (auto *sci = qobject_cast<QsciScintilla *>(w); sci && !sci->isReadOnly())
            target = sci->viewport();
        if (!target)
            continue;
        Click(target);
        Type(QStringLiteral("xyz"));
        return;
    }
    ADD_FAILURE() << "no text box in " << dialog->objectName().toStdString();
}

// A dialog where the user builds something, driven as a user drives it: with
// nothing entered Esc closes it unasked; once `enter` typed or clicked
// something, Esc and the window's close button ask, "No" keeps the dialog,
// "Yes" closes it.
inline void ExpectAsksBeforeDiscarding(const std::function<QDialog *()> &make,
                                       const std::function<void(QDialog *)> &enter, BoxRecorder &boxes)
{
    InstallWizardKeys();
    {
        std::unique_ptr<QDialog> untouched(make());
        ShowActive(untouched.get());
        const int asked = boxes.Count();
        Key(Qt::Key_Escape);
        EXPECT_FALSE(untouched->isVisible()) << untouched->objectName().toStdString() << ": Esc did not close it";
        EXPECT_EQ(boxes.Count(), asked) << untouched->objectName().toStdString() << ": asked with nothing entered";
    }
    std::unique_ptr<QDialog> dialog(make());
    const std::string name = dialog->objectName().toStdString();
    ShowActive(dialog.get());
    enter(dialog.get());
    ASSERT_TRUE(dialog->isVisible()) << name;
    const int asked = boxes.Count();
    boxes.QueueAnswer(1); // No
    Key(Qt::Key_Escape);
    EXPECT_EQ(boxes.Count(), asked + 1) << name << ": Esc did not ask";
    EXPECT_TRUE(dialog->isVisible()) << name << ": Esc closed it";
    if (boxes.Count() > asked) {
        EXPECT_TRUE(boxes.Requests().last().text.endsWith(QStringLiteral("What you have entered will be lost.")))
            << boxes.Requests().last().text.toStdString();
    }
    if (!dialog->isVisible())
        return;
    ShowActive(dialog.get());
    boxes.QueueAnswer(1);
    PressCloseButton(dialog.get());
    EXPECT_EQ(boxes.Count(), asked + 2) << name << ": the close button did not ask";
    EXPECT_TRUE(dialog->isVisible()) << name << ": the close button closed it";
    if (!dialog->isVisible())
        return;
    boxes.QueueAnswer(0); // Yes
    PressCloseButton(dialog.get());
    EXPECT_EQ(boxes.Count(), asked + 3) << name;
    EXPECT_FALSE(dialog->isVisible()) << name;
}

} // namespace uitest
