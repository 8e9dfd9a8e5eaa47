#pragma once
class QWidget;

// Installs the DataBag windows: the query windows' "Create DataBag ...",
// "Create DataBags ...", the drop targets of a table drag (created here,
// over the main window, for the whole run), the load wizard of a dropped
// ".dbag" file, and the main window's "DataBags Viewer".
void InstallDataBags(QWidget *mainWindow);
