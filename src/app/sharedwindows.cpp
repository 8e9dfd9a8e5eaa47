#include "sharedwindows.h"
#include "frmholder.h"

#include <QWidget>

void CreateSharedWindows(QWidget *mainWindow)
{
    // Order: about, grid search, find/replace, field picker, data-diff wizard,
    // grid print wizard, SQL-to-code wizard, tip of the day, status message,
    // user hints, drop acceptor, XML holder, template variables, code templates.
    new TfrmHolder(mainWindow); // never shown; goes with the main window
}
