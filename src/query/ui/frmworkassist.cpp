// The query window's Apply Code Template, reached through the query window
// services (Format SQL and Convert to Code belong to the query pages).
#include "query/ui/frmwork.h"
#include "query/querywindowservices.h"

#include "app/ui/iquerywindow.h"


void TfrmWork::ApplyCodeTemplate()
{
    if (const auto &apply = QueryWindowServices().applyCodeTemplate)
        apply(this);
    else
        IQueryWindow::ApplyCodeTemplate();
}
