#pragma once

// Gives the command line's export switch (-x) its engine: the template is
// read and run by the transfer engine; a failure names its reason. The HTML
// switch (-h) gets the page generator the same way.
void InstallBatchExport();
