// Printing from the query window: its printer and the catalog report (the Catalog tab prints it).
#include "query/ui/frmwork.h"

#include "app/msgbox.h"
#include "app/ui/mainmenu.h"
#include "browser/ui/cataloggrid.h"
#include "dbaccess/directdb.h"
#include "results/catalogreport.h"
#include "results/ui/frmprintwiz.h"
#include "results/ui/gridprintjob.h"
#include "results/ui/resultarea.h"
#include "browser/ui/catalogtab.h"

#include <QAction>
#include <QMenu>
#include <QPrinter>
#include <QTableView>
#include <QTreeWidget>

#include <memory>

QPrinter &TfrmWork::CurrentPrinter()
{
    if (TMainMenu *menu = TMainMenu::Of(window()))
        return menu->Printer();
    if (!ownPrinter)
        ownPrinter = std::make_shared<QPrinter>();
    return *ownPrinter;
}

void TfrmWork::PrintCatalogReport()
{
    m_catalogTab->PrintCatalogReport();
}
