#pragma once
#include <QString>

// Runs an export template (".qet") with the transfer engine: false with the
// reason in *error when it cannot be read or the export fails.
bool RunExportTemplate(const QString &templateFile, QString *error);
// Runs an HTML export template (".het") with the page generator; the names
// of the pages written go to the output-files slot of the message log.
bool RunHtmlExportTemplate(const QString &templateFile, QString *error);

// Gives the command line's export switch (-x) its engine: the template is
// read and run by the transfer engine; a failure names its reason. The HTML
// switch (-h) gets the page generator the same way.
void InstallBatchExport();
