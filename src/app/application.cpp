/*
 * Routes each event delivery of the application object through one guard, which turns an escaping
 * exception into a debug log line and an error box and gives false as the delivery's result.
 */
#include "application.h"
#include "debuglog.h"
#include "msgbox.h"

#include <exception>

TTabrixApplication::TTabrixApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tabrix"));
    setApplicationDisplayName(QStringLiteral("Tabrix"));
    setApplicationVersion(QStringLiteral(TABRIX_VERSION));
}

namespace {
void showApplicationException(const char *what)
{
    // A null pointer, passed by the catch-all branch, and an empty what() both become the fixed
    // text.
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
    return false;
}

bool TTabrixApplication::notify(QObject *receiver, QEvent *event)
{
    return GuardedDelivery([&] { return QApplication::notify(receiver, event); });
}
