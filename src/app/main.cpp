/*
 * Decides between a windowed run, a run without a screen and an early exit, then builds the
 * application, the query parts and the main form in that order. The display check comes first
 * because Qt picks its platform while the application object is constructed. An exception that
 * gets this far is printed to stderr and gives exit code 1.
 */
#include "app/application.h"
#include "app/cmdline.h"
#include "app/mainform.h"
#include "app/msgbox.h"
#include "app/sharedwindows.h"
#include "query/querywindowfactory.h"
#include "query/runpreparation.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {
bool hasDisplay()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    // A platform chosen by hand counts as a display, so neither of the other two variables is then
    // needed.
    if (platform && *platform)
        return true;
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Whether a "-<letter>" switch (either case) is among the arguments.
bool hasSwitch(int argc, char **argv, char letter)
{
    for (int i = 1; i < argc; ++i) {
        // Looks only at the character after the dash, so "-A" and "-abc" both match 'a'; `letter`
        // must be passed in lower case.
        if (std::strlen(argv[i]) >= 2 && argv[i][0] == '-'
            && std::tolower(static_cast<unsigned char>(argv[i][1])) == letter)
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    const bool batch = hasSwitch(argc, argv, 'a');
    if (!hasDisplay()) {
        // Without a screen the usage text goes to the terminal.
        if (!batch && hasSwitch(argc, argv, '?')) {
            std::fputs(UsageText().toLocal8Bit().constData(), stdout);
            std::fputs("\n", stdout);
            return 0;
        }
        if (!batch) {
            std::fprintf(stderr, "Tabrix needs a graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
                                 "Start it inside a desktop session, or run a script headless with -a "
                                 "(see tabrix -?).\n");
            return 1;
        }
        // A run that closes when done needs no screen.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    try {
        TTabrixApplication app(argc, argv);
        // Set before the main form exists, so a box raised while it is built needs no person.
        if (batch)
            SetUnattended(true);
        InstallQueryWindow();
        InstallRunPreparation();
        TMainForm *mainForm = new TMainForm(QApplication::arguments());
        CreateSharedWindows(mainForm);
        if (!mainForm->CommandLineOptions().CloseWhenDone)
            mainForm->show();
        const int loopCode = app.exec();
        const int code = mainForm->ExitCode() != 0 ? mainForm->ExitCode() : loopCode;
        // The form goes before `app`, which is destroyed on return: widgets must not outlive the
        // application object.
        delete mainForm;
        return code;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Tabrix: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "Tabrix: unknown exception\n");
        return 1;
    }
}
