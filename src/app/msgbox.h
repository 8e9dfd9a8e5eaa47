#pragma once
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

// Every message box of the program goes through this seam. Tests answer boxes
// with a responder; a run that no person watches (batch mode, scheduled task)
// writes each box's text to the logs and takes the box's default answer; a box
// asked for from a worker thread is shown on the user-interface thread while
// the worker waits for the answer.

enum class BoxKind { Error, Information, Confirmation, Plain };

struct BoxRequest {
    BoxKind kind = BoxKind::Plain;
    QString caption;
    QString text;
    QStringList buttons;   // texts in order, e.g. "&Yes", "&No"
    int defaultButton = 0; // index into buttons; also the unattended answer
    int escapeButton = -1; // answer when the box is closed without a button (-1: none)
    int unattendedButton = -1; // answer when no one watches (-1: the default button)
};

// The box's caption: its own, or the name of its kind.
QString BoxCaption(const BoxRequest &request);

// Returns the index of the chosen button, or the escape answer.
using BoxResponder = std::function<int(const BoxRequest &)>;

// Installs a responder in place of the real boxes; an empty one removes it.
void SetBoxResponder(BoxResponder responder);
// The boxes a person sees (the window library installs them at start-up);
// without them a box is written to the logs and takes its default answer.
void SetWidgetBoxes(BoxResponder shower);
// A run without a person: boxes go to the logs and take their default.
void SetUnattended(bool unattended);
bool IsUnattended();

int ShowBox(const BoxRequest &request);

// "Error" box with "OK".
void ShowError(const QString &message);
// Runs `call`; an exception it throws is shown as an error box and goes no
// further (a failing tool does not end the program).
template <typename F>
void ShowErrorOnException(F &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}
// "Information" box with "OK".
void ShowInfo(const QString &message);
// "Confirm" box with "&Yes" and "&No"; true only when Yes is chosen. Unattended,
// nobody chose Yes, so the answer is false.
bool AskYesNo(const QString &message);

// Hourglass cursor on or off, then pending events are handled.
void SetBusyCursor(bool busy);
// Handles every event waiting in the application's queue.
void ProcessPendingMessages();
// The system's text for the calling thread's last error (errno); empty for none.
QString GetLastErrorText();
