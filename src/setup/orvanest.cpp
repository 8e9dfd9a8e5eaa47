// The driver setup program: registers the ODBC drivers delivered in its
// Drivers folder without starting the main program. Its one window is the
// driver installer; the program ends when the window closes.
#include "app/msgbox.h"
#include "app/ui/application.h"
#include "app/ui/widgetboxes.h"
#include "dbaccess/ui/frmdriverinstaller.h"

#include <QGuiApplication>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    try {
        TTabrixApplication app(argc, argv);
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Tabrix ODBC Driver Setup"));
        InstallWidgetBoxes();
        try {
            TfrmDriverInstaller window;
            window.show();
            QObject::connect(&window, &QDialog::finished, &app, &QCoreApplication::quit);
            app.exec();
            return 0;
        } catch (const std::exception &e) {
            ShowError(QStringLiteral("Tabrix ODBC Driver Setup stopped: ") + QString::fromLocal8Bit(e.what()));
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "orvanest: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "orvanest: unknown exception\n");
        return 1;
    }
}
