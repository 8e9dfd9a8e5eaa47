// Printing from the query window: the printer, the grids and the catalog report.
#include "query/ui/frmwork.h"

#include "app/msgbox.h"
#include "app/ui/mainmenu.h"
#include "browser/ui/cataloggrid.h"
#include "dbaccess/directdb.h"
#include "results/catalogreport.h"
#include "results/ui/frmprintwiz.h"
#include "results/ui/gridprintjob.h"
#include "results/ui/resultdisplay.h"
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

void TfrmWork::AddPrintCommands()
{
    QMenu *menu = m_resultDisplay->ResultGridMenu();
    QAction *print = menu->addAction(QStringLiteral("Print results"), this, [this] { mnuPrintGridClick(); });
    print->setObjectName(QStringLiteral("mnuPrintGrid"));
}

void TfrmWork::PrintGrid(IGridCellSource &grid, const QString &sqlText, bool askPrinter)
{
    GridPrinting::PrintGrid(this, grid, sqlText, askPrinter, CurrentPrinter());
}

void TfrmWork::PrintCatalogReport()
{
    m_catalogTab->PrintCatalogReport();
}
