/*
 * Creates query windows and connects them to the main window. InstallQueryWindow registers two
 * hooks: a factory that leads to CreateQueryWindow, and ToolEntryInstalled, which answers for a
 * menu entry by its name. The tool services are looked up at each call, so an answer reflects what
 * is installed at that moment.
 */
#include "query/ui/querywindowfactory.h"
#include "query/ui/frmwork.h"

#include "app/ui/iquerywindow.h"
#include "app/ui/imainframe.h"
#include "app/settingsstore.h"
#include "app/ui/mainmenu.h"
#include "query/querytools.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TfrmWork *CreateQueryWindow(IMainFrame *mainForm, const TCommandLineOptions &options)
{
    // Created without a parent; in the MDI case addSubWindow puts it into a subwindow that takes
    // it over.
    auto *window = new TfrmWork(nullptr, options, mainForm);
    if (!mainForm) {
        window->show();
        window->ShowFirstTime();
        return window;
    }
    QMdiArea *area = mainForm->MdiArea();
    QMdiSubWindow *sub = area->addSubWindow(window);
    sub->setWindowIcon(window->windowIcon()); // the frame shows the program's icon, not the toolkit's
    // Counted after the window was added, so 1 means that no other query or child window is open.
    const bool onlyChild = area->subWindowList().size() == 1;
    if (onlyChild && ReadSetting(QStringLiteral("ChildMax"), QStringLiteral("1")) == QLatin1String("1"))
        sub->showMaximized();
    else
        sub->show();
    // Called after the window is shown, as in the branch without a main window.
    window->ShowFirstTime();
    return window;
}

bool ToolEntryInstalled(const QString &entryName)
{
    const TQueryToolServices &t = QueryToolServices();
    // Pairs each entry name with the state of its service; both query wizard entries depend on the
    // same one.
    const struct {
        const char *name;
        bool installed;
    } entries[] = {
        {"Exporttodatabase1", bool(t.exportWizard)},
        {"ExportINSERTscripts1", bool(t.dataScriptingWizard)},
        {"ImportFromTextFile1", bool(t.textImportWizard)},
        {"ImportFromMSExcel1", bool(t.excelImporter)},
        {"QueryPublishasHTMLItem", bool(t.htmlPublisher)},
        {"mnuNewQueryWizard", bool(t.queryWizard)},
        {"mnuExistingQueryWizard", bool(t.queryWizard)},
        {"DrawERDiagram1", bool(t.erDiagram)},
        {"mnuScriptingWizard", bool(t.scripter)},
        {"GenerateDDLForAllTables1", bool(t.scriptingWizard)},
        {"DatabaseSearch1", bool(t.databaseSearch)},
        {"Scheduler1", bool(t.scheduler)},
        {"CreateDataBags1", bool(t.dataBagsExporter)},
        {"Backup1", bool(t.backupWizard)},
        {"Restore1", bool(t.restoreWizard)},
        {"NewTableWizard1", bool(t.newTableDesigner)},
    };
    for (const auto &e : entries) {
        if (entryName == QLatin1String(e.name))
            return e.installed;
    }
    // A name that is not in the table counts as not installed, so a new tool entry needs a row
    // above.
    return false;
}

void InstallQueryWindow()
{
    MainMenuHooks().toolEntryCheck = ToolEntryInstalled;
    SetQueryWindowFactory([](IMainFrame *mainForm, const TCommandLineOptions &options) -> QWidget * {
        return CreateQueryWindow(mainForm, options);
    });
}
