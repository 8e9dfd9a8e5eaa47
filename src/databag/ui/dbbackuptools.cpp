/*
 * Fills the query windows' backup and restore hooks; each call builds its wizard on the stack and
 * hands it the catalog context it was given.
 */
#include "databag/ui/dbbackuptools.h"

#include "databag/ui/frmdbbackup.h"
#include "databag/ui/frmdbrestore.h"
#include "query/querytools.h"
#include "query/ui/frmwork.h"

void InstallDBBackup()
{
    QueryToolServices().backupWizard = [](TfrmWork *window, const TCatalogContext &context) {
        TfrmDBBackup wizard(window);
        wizard.Execute(context);
    };
    QueryToolServices().restoreWizard = [](TfrmWork *window, const TCatalogContext &context) {
        TfrmDBRestore wizard(window);
        wizard.Execute(context);
    };
}
