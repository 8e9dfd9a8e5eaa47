/*
 * Sends event delivery through one try block: notify wraps QApplication's own delivery in a
 * callable, and GuardedDelivery turns an exception that escapes it into an error box and a log
 * entry.
 */
#include "app/ui/application.h"
#include "app/debuglog.h"
#include "app/msgbox.h"

#include <exception>

TTabrixApplication::TTabrixApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Runs after the QApplication base is built, since the icon's pixmaps need a living
    // application object.
    SetUpApplicationIdentity();
}

void SetUpApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tabrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TABRIX_VERSION));
    // No display name: the platform would append it to every window title,
    // which already starts with the program's name.
    QApplication::setWindowIcon(ProgramIcon());
}

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/icons/tabrix.png"));
}

namespace {
void showApplicationException(const char *what)
{
    // A null or empty message, as from the catch-all handler, still gives the user a text.
    const QString text = what && *what ? QString::fromLocal8Bit(what) : QStringLiteral("Unknown exception");
    ShowError(DebugLog(QStringLiteral("ERROR: ") + text));
}
} // namespace

bool GuardedDelivery(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        showApplicationException(e.what());
    } catch (...) {
        showApplicationException(nullptr);
    }
    // To Qt, false means that the receiver did not handle the event.
    return false;
}

bool TTabrixApplication::notify(QObject *receiver, QEvent *event)
{
    return GuardedDelivery([&] { return QApplication::notify(receiver, event); });
}
