/*
 * Connects the DataBag windows to the query windows and the main menu by filling their function
 * hooks, so that those callers open a window through a hook. The two drop targets are kept in a
 * static array which the show and hide hooks share.
 */
#include "databag/ui/databagtools.h"

#include "app/ui/mainmenu.h"
#include "databag/ui/frmdatabagcreator.h"
#include "databag/ui/frmdatabagexport.h"
#include "databag/ui/frmdatabagsexporter.h"
#include "databag/ui/frmdatabagviewer.h"
#include "databag/ui/frmdropacceptor.h"
#include "query/querytools.h"
#include "query/ui/frmwork.h"

#include <QPointer>

void InstallDataBags(QWidget *mainWindow)
{
    // The two drop targets: the first for the DataBags folder, the second
    // for the desktop.
    static QPointer<TfrmDropAcceptor> targets[2];
    // The pointers turn null when a target is destroyed with its main window, so a repeated call
    // creates only the missing ones.
    for (auto &target : targets) {
        if (!target)
            target = new TfrmDropAcceptor(mainWindow);
    }
    targets[0]->setObjectName(QStringLiteral("frmDropAcceptor1"));
    targets[1]->setObjectName(QStringLiteral("frmDropAcceptor2"));

    TQueryToolServices &tools = QueryToolServices();
    tools.dataBagCreator = [](TfrmWork *window, TDBTable *table, const QString &folder) {
        // Execute runs the dialog modally and returns once it is closed, so the wizard can live on
        // the stack.
        TfrmDataBagCreator wizard(window);
        wizard.Execute(window->GetConnection(), window->plugin, table, folder);
    };
    tools.dataBagsExporter = [](TfrmWork *window, const TCatalogContext &context) {
        TfrmDataBagsExporter creator(window);
        creator.Execute(context);
    };
    tools.dataBagExport = [](TfrmWork *window, const QString &file) {
        TfrmDataBagExport wizard(window);
        // A window that is not connected passes no connection.
        wizard.Execute(window->connected ? window->GetConnection() : nullptr, file);
    };
    tools.showDropTarget = [](TfrmWork *window, const QPoint &at, const QColor &colour, const QString &caption,
                              int kind) {
        // Kind 2 selects the second target, any other kind the first.
        TfrmDropAcceptor *target = targets[kind == 2 ? 1 : 0];
        if (target)
            target->ShowTarget(window, at, colour, caption, kind);
    };
    tools.hideDropTargets = [] {
        for (auto &target : targets)
            if (target)
                target->HideTarget();
    };
    MainMenuHooks().dataBagsViewer = [](QWidget *owner) {
        TfrmDataBagViewer viewer(owner);
        viewer.Execute();
    };
}
