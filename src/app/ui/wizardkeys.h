#pragma once
#include <QByteArray>
#include <QObject>

class QDialog;

// The keys of the dialogs where a user builds something, installed on the
// application at start-up of a run with windows.
//
// A wizard (a dialog with "btnBack" and "btnNext" or "btnFinish" buttons and
// no default button of its own): Enter that no control of the page takes
// presses Next, or Finish where Next is not offered.
//
// A wizard, and every dialog marked with AskBeforeDiscarding: once something
// was entered, Esc that no control takes (an open list closes first) and the
// window's close button ask before the dialog closes. The dialog's own Cancel
// or Close button, and a close by the program, close it as they always do.
class TWizardKeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static bool IsWizard(const QDialog *dialog);
    // Everything a user can enter in the dialog, as one value to compare.
    static QByteArray Entries(const QDialog *dialog);
    // Whether something was entered since the dialog showed.
    static bool Changed(const QDialog *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool Guarded(const QDialog *dialog);
    static bool MayClose(QDialog *dialog);
};

// Marks a dialog whose work a stray Esc or close button must not throw away.
void AskBeforeDiscarding(QDialog *dialog);

void InstallWizardKeys();
