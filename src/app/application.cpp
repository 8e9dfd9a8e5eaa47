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

void ShowApplicationException(const char *what)
{
    const QString text = what && *what ? QString::fromLocal8Bit(what) : QStringLiteral("Unknown exception");
    ShowError(DebugLog(QStringLiteral("ERROR: ") + text));
}

bool TTabrixApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowApplicationException(e.what());
    } catch (...) {
        ShowApplicationException(nullptr);
    }
    return false;
}
