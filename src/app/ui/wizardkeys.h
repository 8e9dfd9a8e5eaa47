#pragma once
#include <QByteArray>
#include <QObject>

class QDialog;

// The keys of every wizard window (a dialog with "btnBack" and "btnNext" or
// "btnFinish" buttons and no default button of its own): Enter that no
// control of the page takes presses Next, or Finish where Next is not
// offered; Esc on a wizard whose entries changed since it opened asks before
// it closes. Installed on the application at start-up of a run with windows.
class TWizardKeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static bool IsWizard(const QDialog *dialog);
    // Everything a user can enter in the dialog, as one value to compare.
    static QByteArray Entries(const QDialog *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

void InstallWizardKeys();
