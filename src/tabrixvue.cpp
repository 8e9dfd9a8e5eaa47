// The report viewer program: shows the report appended to its own file.
// It keeps no settings and makes no data folder: every setting it reads
// takes its default (the settings store is never opened).
#include "app/ui/frmstatusmessage.h"
#include "app/ui/widgetboxes.h"
#include "viewer/ui/frmtabrixvue.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char **argv)
{
    try {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tabrix Query Printing Utility"));
        QApplication::setApplicationVersion(QStringLiteral(TABRIX_VERSION));
        InstallWidgetBoxes();
        TfrmTabrixvue window(QApplication::arguments());
        auto status = std::make_unique<TfrmStatusMessage>(&window);
        frmStatusMessage = status.get();
        window.show();
        const int code = app.exec();
        status.reset();
        return code;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Tabrixvue: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "Tabrixvue: unknown exception\n");
        return 1;
    }
}
