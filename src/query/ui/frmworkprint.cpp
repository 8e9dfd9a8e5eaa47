// Printing from the query window: grids, the catalog details list and the
// catalog report.
#include "query/ui/frmwork.h"

#include "app/msgbox.h"
#include "app/ui/mainmenu.h"
#include "browser/ui/cataloggrid.h"
#include "dbaccess/directdb.h"
#include "results/catalogreport.h"
#include "results/ui/frmprintwiz.h"
#include "results/ui/gridprintjob.h"
#include "results/ui/resultarea.h"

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

namespace {
// The pop-up of `widget` named `name`: the window's own when it has one,
// else a new one the widget opens on a right click.
QMenu *WidgetPopup(QWidget *window, QAbstractScrollArea *widget, const QString &name)
{
    if (QMenu *menu = window->findChild<QMenu *>(name, Qt::FindDirectChildrenOnly)) {
        menu->addSeparator();
        return menu;
    }
    auto *menu = new QMenu(window);
    menu->setObjectName(name);
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, menu, [menu, widget](const QPoint &at) {
        menu->popup(widget->viewport()->mapToGlobal(at));
    });
    return menu;
}
} // namespace

void TfrmWork::AddCatalogPrintCommands()
{
    if (grdCatalog) {
        PrintData1 = WidgetPopup(this, grdCatalog, QStringLiteral("ppmAdditionalTasks"))
                         ->addAction(QStringLiteral("Print Data ..."), this, [this] { PrintCatalogData(grdCatalog); });
        PrintData1->setObjectName(QStringLiteral("PrintData1"));
    }
    if (lstCatalog) {
        Print1 = WidgetPopup(this, lstCatalog, QStringLiteral("ppm4ListView"))
                     ->addAction(QStringLiteral("Print ..."), this, [this] { Print1Click(lstCatalog); });
        Print1->setObjectName(QStringLiteral("Print1"));
    }
}

void TfrmWork::PrintCatalogData(QTableView *catalogGrid)
{
    if (!catalogGrid)
        return;
    TTableViewCellSource source(catalogGrid);
    const QString statement = connection ? connection->GetCurrentStatement().trimmed() : QString();
    ResultArea()->PrintGrid(source, statement, true);
}

void TfrmWork::PrintListView(QTreeWidget *list, const QString &title)
{
    GridPrinting::PrintListView(this, list, title, CurrentPrinter());
}

void TfrmWork::Print1Click(QTreeWidget *list)
{
    if (list)
        PrintListView(list, list->toolTip());
}

bool TfrmWork::RunCatalogPrintWizard(TCatPrint &choices)
{
    choices = TCatPrint();
    TfrmPrintWiz wizard(this);
    return wizard.Execute(&choices, &TableList, &ProcedureList);
}

void TfrmWork::PrintCatalogReport()
{
    TCatPrint choices;
    if (!RunCatalogPrintWizard(choices))
        return;
    TDirectDB *db = connection.get();
    if (db && db->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        return;
    }
    GridPrinting::PrintDocument(this, CurrentPrinter(), [&](IPageCanvas &canvas, QString *error) {
        TCatalogReport report(canvas, choices, &TableList, &ProcedureList);
        if (db && db->connected) {
            report.databaseName = db->GetDatabaseName();
            report.dataTypes = db->TypeInfoList();
        }
        report.status = [this](const QString &text) { ShowStatusMessage(text); };
        report.loading = [this](const QString &name) {
            SetStatusPanelText(4, name);
            ProcessPendingMessages();
        };
        report.loadTable = [this, db](TDBTable *table, QString *why) {
            return TCatalogReport::LoadTableDetails(db, plugin, table, why);
        };
        report.loadProcedure = [db](TDBProcs *procedure, QString *why) {
            return TCatalogReport::LoadProcedureDetails(db, procedure, why);
        };
        SetBusyCursor(true);
        const bool printed = report.Print();
        SetBusyCursor(false);
        ShowStatusMessage(QString());
        if (!printed)
            *error = report.Error();
        return printed;
    });
}
