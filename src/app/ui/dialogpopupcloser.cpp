/*
 * Watches the application's events for a dialog window being hidden, and then hides the open
 * completion lists of the text boxes inside it.
 */
#include "app/ui/dialogpopupcloser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>

bool TDialogPopupCloser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide) {
        // A QDialog embedded in another widget is no window and is left alone.
        if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isWindow()) {
            for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
                QCompleter *completer = edit->completer();
                if (completer && completer->popup() && completer->popup()->isVisible())
                    completer->popup()->hide();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void InstallDialogPopupCloser()
{
    // Later calls return early; a call without an application object leaves this null, so the next
    // one can still install the filter.
    static TDialogPopupCloser *closer = nullptr;
    if (closer || !qApp)
        return;
    closer = new TDialogPopupCloser(qApp);
    qApp->installEventFilter(closer);
}
