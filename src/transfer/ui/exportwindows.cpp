/*
 * Fills hooks of the query tools and the main menu with functions that open the export dialogs,
 * each dialog being a local object that lasts only for its call.
 */
#include "transfer/ui/exportwindows.h"

#include "app/ui/mainmenu.h"
#include "query/querytools.h"
#include "query/ui/frmwork.h"
#include "transfer/ui/frmexport.h"
#include "transfer/ui/frmqeteditor.h"

void InstallExportWindows()
{
    TQueryToolServices &tools = QueryToolServices();
    tools.exportWizard = [](TfrmWork *window, const QString &text) {
        TfrmExport wizard(window);
        wizard.Execute(text, window->GetConnection());
    };
    tools.tableExport = [](TfrmWork *window, const TTableExportRequest &request) {
        TfrmExport wizard(window);
        // The final argument is true only when the request names a target table.
        wizard.Execute(request.sourceQuery, request.source, request.target, {request.owner, request.name},
                       !request.targetTable.isEmpty());
    };
    MainMenuHooks().exportTemplateEditor = [](QWidget *mainWindow) {
        TfrmQetEditor editor(mainWindow);
        editor.exec();
    };
    MainMenuHooks().templateContentsWindow = [](QWidget *mainWindow) {
        TfrmDebug contents(mainWindow);
        contents.exec();
    };
}
