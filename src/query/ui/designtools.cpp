#include "query/ui/designtools.h"

#include "browser/ui/catalogtab.h"
#include "app/msgbox.h"
#include "dbaccess/directdb.h"
#include "design/ui/frmerdiagram.h"
#include "design/ui/frmnewtable.h"
#include "design/ui/frmwizard.h"
#include "query/querytools.h"
#include "query/ui/frmwork.h"

void InstallDesignTools()
{
    // One builder per query window, kept for "Existing ..." and freed by
    // "New ..." or with the window; each run uses the window's connection
    // and catalog as they are now.
    QueryToolServices().queryWizard = [](TfrmWork *window, bool fresh) -> QString {
        TDirectDB *connection = window->GetConnection();
        if (!connection)
            return QString();
        auto *wizard = window->findChild<TfrmWizard *>(QString(), Qt::FindDirectChildrenOnly);
        if (fresh && wizard) {
            delete wizard;
            wizard = nullptr;
        }
        if (!wizard)
            wizard = new TfrmWizard(window, connection);
        return wizard->Execute(connection, &window->CatalogTab()->TableList);
    };

    // The "New Table" designer on the window's connection; no diagram hears
    // of the tables it creates.
    QueryToolServices().newTableDesigner = [](TfrmWork *window) -> bool {
        TDirectDB *connection = window->GetConnection();
        if (!connection)
            return false;
        TfrmNewTable dialog(window);
        return dialog.Execute(connection, window->plugin, nullptr);
    };

    // The E/R diagram, modal over the window, on its connection.
    QueryToolServices().erDiagram = [](TfrmWork *window) {
        TDirectDB *connection = window->GetConnection();
        if (connection && connection->IsBusy()) {
            ShowError(TDirectDB::BusyText());
            return;
        }
        TfrmERDiagram diagram(window, window->plugin, connection);
        diagram.exec();
    };
}
