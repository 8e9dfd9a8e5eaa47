#pragma once
#include <QObject>

// Closes the completion list of a dialog's text box when the dialog closes.
// A file dialog accepted with Enter while its name's completion list shows
// leaves that list open as the application's active pop-up: the next key
// typed in the window below went to the closed dialog's name instead of where
// the keyboard focus is. Installed on the application at start-up of a run
// with windows.
class TDialogPopupCloser : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

void InstallDialogPopupCloser();
