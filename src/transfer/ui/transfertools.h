#pragma once

// Installs the import windows a query window starts: the text import wizard.
void InstallTextImport();
// Installs the Excel import wizard.
void InstallExcelImport();
