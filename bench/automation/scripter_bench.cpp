// The Script Execution Wizard driven offscreen: one script file run through
// the window on a user data source, as a person would with Add, Execute and
// No to the log question. Writes the successes and failures it counted to
// standard error.
//
//   scripter_bench <data source name> <script file>
#include "app/msgbox.h"
#include "automation/ui/frmscripter.h"
#include "dbaccess/directdb.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: scripter_bench <data source name> <script file>\n");
        return 2;
    }
    // The closing question ("Would you like to see the log?") is answered No.
    SetBoxResponder([](const BoxRequest &r) {
        return r.kind == BoxKind::Confirmation ? 1 : r.defaultButton;
    });
    TDirectDB connection(nullptr, QString(), QString(), QString::fromLocal8Bit(argv[1]), true, false);
    if (!connection.connected) {
        std::fprintf(stderr, "no connection to %s\n", argv[1]);
        return 1;
    }
    TfrmScripter w;
    w.SetConnection(&connection);
    w.show();
    w.AddDroppedFiles({QString::fromLocal8Bit(argv[2])});
    w.btnExecute->click();
    std::fprintf(stderr, "%s %s\n", qPrintable(w.lblSuccessCount->text()), qPrintable(w.lblErrorCount->text()));
    return w.LastLogPath().isEmpty() ? 1 : 0;
}
