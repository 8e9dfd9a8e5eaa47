/*
 * Puts two lambdas into the shared query tool services; each builds its wizard on the stack over
 * the caller's request, blocks in exec() and writes back whether the dialog was accepted.
 */
#include "transfer/ui/transfertools.h"

#include "query/querytools.h"
#include "query/ui/frmwork.h"
#include "transfer/ui/frmexcelimporter.h"
#include "transfer/ui/frmtextimportwizard.h"

void InstallTextImport()
{
    QueryToolServices().textImportWizard = [](TfrmWork *window, TTextImporter &request) {
        TfrmTextImportWizard wizard(window, request);
        request.accepted = wizard.exec() == QDialog::Accepted;
    };
}

void InstallExcelImport()
{
    QueryToolServices().excelImporter = [](TfrmWork *window, TTextImporter &request) {
        TfrmExcelImporter wizard(window, request);
        request.accepted = wizard.exec() == QDialog::Accepted;
    };
}
