/*
 * Fills three slots of the shared query tool services with functions that open dialogs. Installing
 * only stores them; each call builds its dialog on the stack, with the calling window as parent
 * and source of the connection.
 */
#include "transfer/ui/scripttools.h"

#include "transfer/ui/frmexporttoscriptdlg.h"
#include "transfer/ui/frmhtml.h"
#include "transfer/ui/frmmultiinsert.h"

#include "browser/ui/catalogtab.h"
#include "query/querytools.h"
#include "query/ui/frmwork.h"

void InstallHtmlAndScriptTools()
{
    TQueryToolServices &tools = QueryToolServices();
    tools.htmlPublisher = [](TfrmWork *window, const QString &text) {
        TfrmHTML wizard(window);
        wizard.Execute(text, window->GetConnection());
    };
    tools.dataScriptingWizard = [](TfrmWork *window, const QString &sql, const QString &table) {
        TfrmExportToScriptDlg wizard(window);
        wizard.Execute(window->GetConnection(), sql, table);
    };
    tools.multiInsert = [](TfrmWork *window) {
        TfrmMultiInsert dialog(window);
        // A window without a catalog tab passes a null table list.
        dialog.Execute(window->CatalogTab() ? &window->CatalogTab()->TableList : nullptr, window->GetConnection());
    };
}
