#pragma once
#include <QApplication>

// The application object: an exception that escapes an event handler is
// shown in an error box and the event loop goes on.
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
