#include "app/ui/wizardkeys.h"

#include "app/msgbox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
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
// A grid is compared on its first rows and columns only: a wizard's grids
// are small, and a large one is not worth a pause on every Esc.
constexpr int kGridRows = 5000;
constexpr int kGridColumns = 64;

QPushButton *Button(const QDialog *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

bool Offered(const QPushButton *button)
{
    return button && button->isVisible() && button->isEnabled();
}

void AddView(QDataStream &out, const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const int rows = qMin(model->rowCount(), kGridRows);
    const int columns = qMin(model->columnCount(), kGridColumns);
    out << rows << columns;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = model->index(r, c);
            out << model->data(index, Qt::DisplayRole) << model->data(index, Qt::CheckStateRole);
        }
    }
}

} // namespace

bool TWizardKeys::IsWizard(const QDialog *dialog)
{
    if (!dialog || !Button(dialog, "btnBack") || !(Button(dialog, "btnNext") || Button(dialog, "btnFinish")))
        return false;
    // A dialog that names a default button of its own other than Next or
    // Finish keeps Enter for it.
    for (const QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->isDefault() && b->objectName() != QLatin1String("btnNext") && b->objectName() != QLatin1String("btnFinish"))
            return false;
    return true;
}

QByteArray TWizardKeys::Entries(const QDialog *dialog)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const QWidget *w : dialog->findChildren<QWidget *>()) {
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
    }
    return bytes;
}

bool TWizardKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show && event->type() != QEvent::KeyPress)
        return false;
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog || !dialog->isWindow() || !IsWizard(dialog))
        return false;
    if (event->type() == QEvent::Show) {
        dialog->setProperty(kEntriesProperty, Entries(dialog));
        return false;
    }
    // Only a key that no control of the page took reaches the dialog itself.
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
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
        const QVariant opened = dialog->property(kEntriesProperty);
        if (!opened.isValid() || opened.toByteArray() == Entries(dialog))
            return false;
        BoxRequest box;
        box.kind = BoxKind::Confirmation;
        box.text = QStringLiteral("Close the wizard? What you have entered will be lost.");
        box.buttons = {QStringLiteral("&Yes"), QStringLiteral("&No")};
        box.defaultButton = 1;
        box.escapeButton = 1;
        box.unattendedButton = 0;
        if (ShowBox(box) == 0)
            dialog->reject();
        return true;
    }
    return false;
}

void InstallWizardKeys()
{
    static TWizardKeys *keys = nullptr;
    if (keys || !qApp)
        return;
    keys = new TWizardKeys(qApp);
    qApp->installEventFilter(keys);
}
