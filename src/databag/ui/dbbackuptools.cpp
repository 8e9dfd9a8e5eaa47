#include "databag/ui/dbbackuptools.h"

#include "databag/ui/frmdbbackup.h"
#include "query/querytools.h"
#include "query/ui/frmwork.h"

void InstallDBBackup()
{
    QueryToolServices().backupWizard = [](TfrmWork *window, const TCatalogContext &context) {
        TfrmDBBackup wizard(window);
        wizard.Execute(context);
    };
}
