#include "app/ui/wizardkeys.h"

#include "app/msgbox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <Qsci/qsciscintilla.h>

namespace {

const char kEntriesProperty[] = "tabrixWizardEntries";
const char kWizardProperty[] = "tabrixWizard";
const char kGuardProperty[] = "tabrixAsksBeforeDiscarding";

QPushButton *Button(const QDialog *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

bool Offered(const QPushButton *button)
{
    return button && button->isVisible() && button->isEnabled();
}

// Every row and column: an entry far down a long grid counts as much as one
// at its top.
void AddView(QDataStream &out, const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    out << rows << columns;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = model->index(r, c);
            out << model->data(index, Qt::DisplayRole) << model->data(index, Qt::CheckStateRole);
        }
    }
}

QDialog *GuardedWindowOf(QObject *watched)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return nullptr;
    auto *dialog = qobject_cast<QDialog *>(widget->window());
    return dialog && dialog->property(kGuardProperty).toBool() ? dialog : nullptr;
}

} // namespace

bool TWizardKeys::IsWizard(const QDialog *dialog)
{
    if (!dialog)
        return false;
    // Judged when the dialog first shows: a focused button of a dialog
    // becomes its default for a while, which says nothing of the dialog.
    const QVariant judged = dialog->property(kWizardProperty);
    if (judged.isValid())
        return judged.toBool();
    if (!Button(dialog, "btnBack") || !(Button(dialog, "btnNext") || Button(dialog, "btnFinish")))
        return false;
    // A dialog that names a default button of its own other than Next or
    // Finish keeps Enter for it.
    for (const QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->isDefault() && b->objectName() != QLatin1String("btnNext") && b->objectName() != QLatin1String("btnFinish"))
            return false;
    return true;
}

bool TWizardKeys::Guarded(const QDialog *dialog)
{
    return dialog && dialog->property(kGuardProperty).toBool();
}

QByteArray TWizardKeys::Entries(const QDialog *dialog)
{
    // A digest: a dialog with a long grid keeps a few bytes, not a copy.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray bytes;
    for (const QWidget *w : dialog->findChildren<QWidget *>()) {
        bytes.clear();
        QDataStream out(&bytes, QIODevice::WriteOnly);
        if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
            if (!edit->isReadOnly())
                out << edit->text();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            if (button->isCheckable())
                out << button->isChecked();
        } else if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
            out << combo->currentIndex() << combo->currentText();
        } else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w)) {
            out << spin->text();
        } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w)) {
            if (!plain->isReadOnly())
                out << plain->toPlainText();
        } else if (const auto *rich = qobject_cast<const QTextEdit *>(w)) {
            if (!rich->isReadOnly())
                out << rich->toPlainText();
        } else if (const auto *sci = qobject_cast<const QsciScintilla *>(w)) {
            if (!sci->isReadOnly())
                out << sci->text();
        } else if (const auto *view = qobject_cast<const QAbstractItemView *>(w)) {
            AddView(out, view);
        }
        digest.addData(bytes);
    }
    return digest.result();
}

bool TWizardKeys::Changed(const QDialog *dialog)
{
    const QVariant opened = dialog->property(kEntriesProperty);
    return opened.isValid() && opened.toByteArray() != Entries(dialog);
}

bool TWizardKeys::MayClose(QDialog *dialog)
{
    if (!Changed(dialog))
        return true;
    BoxRequest box;
    box.kind = BoxKind::Confirmation;
    box.text = IsWizard(dialog) ? QStringLiteral("Close the wizard? What you have entered will be lost.")
                                : QStringLiteral("Close this window? What you have entered will be lost.");
    box.buttons = {QStringLiteral("&Yes"), QStringLiteral("&No")};
    box.defaultButton = 1;
    box.escapeButton = 1;
    box.unattendedButton = 0;
    return ShowBox(box) == 0;
}

bool TWizardKeys::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show: {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        // Before the dialog picks a button of its own as the default.
        if (!dialog->property(kWizardProperty).isValid())
            dialog->setProperty(kWizardProperty, IsWizard(dialog));
        if (dialog->property(kWizardProperty).toBool())
            dialog->setProperty(kGuardProperty, true);
        dialog->setProperty(kEntriesProperty, QVariant());
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress: {
        // What the program put into the dialog before the user's first key or
        // click is not an entry: the entries are compared from there on.
        QDialog *dialog = GuardedWindowOf(watched);
        if (dialog && dialog->isVisible() && !dialog->property(kEntriesProperty).isValid())
            dialog->setProperty(kEntriesProperty, Entries(dialog));
        // A focused choice button (one that stays down) of a wizard would
        // take Enter as a click of its own: Enter goes on to the next page.
        auto *choice = qobject_cast<QPushButton *>(watched);
        if (event->type() == QEvent::KeyPress && dialog && choice && choice->isCheckable() && IsWizard(dialog)) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                QPushButton *next = Button(dialog, "btnNext");
                QPushButton *finish = Button(dialog, "btnFinish");
                if (QPushButton *target = Offered(next) ? next : Offered(finish) ? finish : nullptr) {
                    target->click();
                    return true;
                }
            }
        }
        break;
    }
    case QEvent::Close: {
        // The window's close button; the program's own close() is not asked about.
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!event->spontaneous() || !dialog || !dialog->isWindow() || !Guarded(dialog) || MayClose(dialog))
            return false;
        event->ignore();
        return true;
    }
    default:
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog || !dialog->isWindow() || !Guarded(dialog))
        return false;
    // Only a key that no control of the page took reaches the dialog itself.
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && IsWizard(dialog)) {
        // Enter on a focused push button presses that button, as in any
        // dialog; a button that stays down is a choice, like an option box.
        const auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        if (focused && !focused->isCheckable())
            return false;
        QPushButton *next = Button(dialog, "btnNext");
        QPushButton *finish = Button(dialog, "btnFinish");
        QPushButton *target = Offered(next) ? next : Offered(finish) ? finish : nullptr;
        if (!target)
            return false;
        target->click();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        if (!MayClose(dialog))
            return true;
        dialog->reject();
        return true;
    }
    return false;
}

void AskBeforeDiscarding(QDialog *dialog)
{
    if (dialog)
        dialog->setProperty(kGuardProperty, true);
}

void InstallWizardKeys()
{
    static TWizardKeys *keys = nullptr;
    if (keys || !qApp)
        return;
    keys = new TWizardKeys(qApp);
    qApp->installEventFilter(keys);
}
