#include "app/ui/sharedwindows.h"
#include "app/ui/frmabout.h"
#include "app/ui/frmconfig.h"
#include "app/ui/frmfindrep.h"
#include "app/ui/frmholder.h"
#include "app/ui/frmstatusmessage.h"
#include "app/ui/frmtipofday.h"
#include "app/ui/frmuserhints.h"

#include <QWidget>

void CreateSharedWindows(QWidget *mainWindow)
{
    // Order: about, grid search, find/replace, field picker, data-diff wizard,
    // grid print wizard, SQL-to-code wizard, tip of the day, status message,
    // user hints, drop acceptor, XML holder, template variables, code templates.
    frmAbout = new TfrmAbout(mainWindow); // also sets up the shared SQL highlighting
    frmFindRep = new TfrmFindRep(mainWindow);
    frmTipOfDay = new TfrmTipOfDay(mainWindow);
    frmStatusMessage = new TfrmStatusMessage(mainWindow);
    frmUserHints = new TfrmUserHints(mainWindow);
    new TfrmHolder(mainWindow); // never shown; goes with the main window
    InstallOptionsDialog();
}
