#pragma once

// Installs the export wizard (the query window's export command and a table
// dropped on its catalog tree), the export template editor and the template
// contents window.
void InstallExportWindows();
