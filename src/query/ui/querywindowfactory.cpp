#include "query/ui/querywindowfactory.h"
#include "query/ui/frmwork.h"

#include "app/ui/iquerywindow.h"
#include "app/ui/imainframe.h"
#include "app/settingsstore.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TfrmWork *CreateQueryWindow(IMainFrame *mainForm, const TCommandLineOptions &options)
{
    auto *window = new TfrmWork(nullptr, options, mainForm);
    if (!mainForm) {
        window->show();
        window->ShowFirstTime();
        return window;
    }
    QMdiArea *area = mainForm->MdiArea();
    QMdiSubWindow *sub = area->addSubWindow(window);
    sub->setWindowIcon(window->windowIcon()); // the frame shows the program's icon, not the toolkit's
    const bool onlyChild = area->subWindowList().size() == 1;
    if (onlyChild && ReadSetting(QStringLiteral("ChildMax"), QStringLiteral("1")) == QLatin1String("1"))
        sub->showMaximized();
    else
        sub->show();
    window->ShowFirstTime();
    return window;
}

void InstallQueryWindow()
{
    SetQueryWindowFactory([](IMainFrame *mainForm, const TCommandLineOptions &options) -> QWidget * {
        return CreateQueryWindow(mainForm, options);
    });
}
