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

// Shows an exception that reached the application, as the application object does.
void ShowApplicationException(const char *what);
