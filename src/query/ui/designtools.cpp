#include "query/ui/designtools.h"

#include "browser/ui/catalogtab.h"
#include "app/msgbox.h"
#include "dbaccess/directdb.h"
#include "design/ui/frmerdiagram.h"
#include "design/ui/frmnewtable.h"
#include "design/ui/frmwizard.h"
#include "design/ui/frmspwizard.h"
#include "design/ui/frmscriptingwizard.h"
#include "design/ui/frmdbsearchwiz.h"
#include "app/msgbox.h"
#include "dbaccess/directdb.h"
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
        // Tables the diagram created show in the window's catalog at once.
        if (diagram.tablesCreated)
            window->CatalogTab()->RefreshCatalog(true);
    };

    // The stored-procedure wizard: one window per run, over the window's
    // connection and procedure list; refused while a query run holds the
    // connection.
    QueryToolServices().procedureWizard = [](TfrmWork *window, const QString &owner, const QString &name,
                                             const TCatalogContext &context) {
        if (!context.connection || !context.connection->connected)
            return;
        if (context.connection->IsBusy()) {
            ShowError(TDirectDB::BusyText());
            return;
        }
        TfrmSPWizard wizard(window);
        wizard.doModal(owner, name, context.connection, context.plugin, context.procedures);
    };
    // The DDL scripting wizard over the window's table and procedure lists.
    QueryToolServices().scriptingWizard = [](TfrmWork *window, const TCatalogContext &context) {
        if (context.connection && context.connection->IsBusy()) {
            ShowError(TDirectDB::BusyText());
            return;
        }
        TfrmScriptingWizard wizard(window);
        wizard.Execute(context.connection, context.plugin, context.tables, context.procedures);
    };
    // The database search: a tool window of the query window, freed by it
    // on message 3046 once hidden.
    QueryToolServices().databaseSearch = [](TfrmWork *window, const TCatalogContext *context,
                                            int mode) -> QWidget * {
        if (!context || !context->connection)
            return nullptr;
        if (context->connection->IsBusy()) {
            ShowError(TDirectDB::BusyText());
            return nullptr;
        }
        auto *search = new TfrmDBSearchWiz(window);
        search->Execute(context->connection, context->plugin, mode);
        return search;
    };
}
