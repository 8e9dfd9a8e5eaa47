#pragma once
#include <QApplication>
#include <QIcon>

// The application object: an exception that escapes an event handler is
// shown in an error box and the event loop goes on. It names the program and
// gives every window the program's icon; it sets no application display
// name, which the platform would append to every window title a second time.
class TTabrixApplication : public QApplication
{
public:
    TTabrixApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

#include <functional>

// Runs one delivery; an exception that escapes it is shown in an error box
// (and the debug log) instead of ending the program. Returns the delivery's
// result, or false after an exception.
bool GuardedDelivery(const std::function<bool()> &deliver);

// The program's name, version and icon, given to the application object.
void SetUpApplicationIdentity();
// The program's icon (every window of the program shows it).
QIcon ProgramIcon();
