// The Catalog tab's printing, its catalog text's pop-up, the edits of the
// catalog grid's browsed rows and the data lookup of a column node.
#include "browser/ui/catalogtab.h"
#include "app/ui/itempopup.h"
#include "browser/catalogtabhost.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/editorsettings.h"
#include "app/textutil.h"
#include "browser/catalogtreemodel.h"
#include "browser/ui/cataloggrid.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "results/catalogreport.h"
#include "results/ui/frmprintwiz.h"
#include "results/ui/gridprintjob.h"
#include "results/ui/roweditops.h"

#include <QAction>
#include <QMenu>
#include <QPrinter>
#include <QTableView>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

namespace {
// The pop-up of `widget` named `name`: the window's own when it has one,
// else a new one the widget opens on a right click.
QMenu *WidgetPopup(QWidget *window, QAbstractScrollArea *widget, const QString &name)
{
    // The lookup covers the window's direct children only, so a menu of the same name deeper down
    // is not picked up. The right click is not connected again here: whoever made the menu has
    // done that, and a second connection would open it twice. The separator sets the caller's next
    // item apart.
    if (QMenu *menu = window->findChild<QMenu *>(name, Qt::FindDirectChildrenOnly)) {
        menu->addSeparator();
        return menu;
    }
    auto *menu = new QMenu(window);
    menu->setObjectName(name);
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context, so the handler goes away with it. The item under the
    // mouse is selected before the menu opens, so that the chosen command acts on that row. A
    // scroll area reports the position relative to its viewport, hence the mapping from there.
    QObject::connect(widget, &QWidget::customContextMenuRequested, menu, [menu, widget](const QPoint &at) {
        SelectItemUnderMouse(qobject_cast<QAbstractItemView *>(widget), at);
        menu->popup(widget->viewport()->mapToGlobal(at));
    });
    return menu;
}

// True (after telling the user) while a run or a fill holds the connection.
bool ConnectionHeld(ICatalogTabHost *host, TDirectDB *db)
{
    // A null connection counts as free, but a running host still holds. Callers return at once on
    // true, as the user has already been told.
    if (host->IsRunning() || (db && db->IsBusy())) {
        DebugLog(TDirectDB::BusyText());
        ShowError(TDirectDB::BusyText());
        return true;
    }
    return false;
}
} // namespace

// ---- printing ---------------------------------------------------------------------------------

void TCatalogTab::AddCatalogPrintCommands()
{
    // Either widget may be absent, and its command is then not made.
    if (grdCatalog) {
        PrintData1 = WidgetPopup(m_window, grdCatalog, QStringLiteral("ppmAdditionalTasks"))
                         ->addAction(QStringLiteral("Print Data ..."), this, [this] { PrintCatalogData(grdCatalog); });
        PrintData1->setObjectName(QStringLiteral("PrintData1"));
    }
    if (lstCatalog) {
        // BuildCatalogTasks looks for the same "ppm4ListView" menu. Whichever runs first creates
        // it and the other adds to it, so the name must stay the same in both.
        Print1 = WidgetPopup(m_window, lstCatalog, QStringLiteral("ppm4ListView"))
                     ->addAction(QStringLiteral("Print ..."), this, [this] { Print1Click(lstCatalog); });
        Print1->setObjectName(QStringLiteral("Print1"));
    }
}

void TCatalogTab::PrintCatalogData(QTableView *catalogGrid)
{
    if (!catalogGrid)
        return;
    TTableViewCellSource source(catalogGrid);
    // Without a connection the grid still prints, with an empty statement text.
    const QString statement = Connection() ? Connection()->GetCurrentStatement().trimmed() : QString();
    GridPrinting::PrintGrid(m_window, source, statement, true, m_host->CurrentPrinter());
}

void TCatalogTab::PrintListView(QTreeWidget *list, const QString &title)
{
    GridPrinting::PrintListView(m_window, list, title, m_host->CurrentPrinter());
}

// The list's tool tip serves as the printed title.
void TCatalogTab::Print1Click(QTreeWidget *list)
{
    if (list)
        PrintListView(list, list->toolTip());
}

bool TCatalogTab::RunCatalogPrintWizard(TCatPrint &choices)
{
    // Choices left from an earlier use are dropped before the wizard fills them in.
    choices = TCatPrint();
    EnsureProceduresLoaded(); // the wizard offers, and the report prints, every procedure
    TfrmPrintWiz wizard(m_window);
    return wizard.Execute(&choices, &TableList, &ProcedureList);
}

void TCatalogTab::PrintCatalogReport()
{
    TCatPrint choices;
    if (!RunCatalogPrintWizard(choices))
        return;
    // The connection is tested after the wizard closes, so the answer holds for the moment
    // printing starts. A null connection passes, and the report then goes without the database
    // name and data types.
    TDirectDB *db = Connection();
    if (db && db->IsBusy()) {
        ShowError(TDirectDB::BusyText());
        return;
    }
    // The callback refers to local variables of this method, so it has to run before the method
    // returns.
    GridPrinting::PrintDocument(m_window, m_host->CurrentPrinter(), [&](IPageCanvas &canvas, QString *error) {
        TCatalogReport report(canvas, choices, &TableList, &ProcedureList);
        if (db && db->connected) {
            report.databaseName = db->GetDatabaseName();
            report.dataTypes = db->TypeInfoList();
        }
        report.status = [this](const QString &text) { m_host->ShowStatusMessage(text); };
        // Pending messages are handled after each name is shown, so the window can repaint during
        // a long report. Other events can therefore run in the middle of it.
        report.loading = [this](const QString &name) {
            m_host->SetStatusPanelText(4, name);
            ProcessPendingMessages();
        };
        report.loadTable = [this, db](TDBTable *table, QString *why) {
            return TCatalogReport::LoadTableDetails(db, Plugin(), table, why);
        };
        report.loadProcedure = [db](TDBProcs *procedure, QString *why) {
            return TCatalogReport::LoadProcedureDetails(db, procedure, why);
        };
        SetBusyCursor(true);
        const bool printed = report.Print();
        SetBusyCursor(false);
        m_host->ShowStatusMessage(QString());
        // The report's error text is passed on only when printing failed. The cursor and the
        // status line are already restored by then in both cases.
        if (!printed)
            *error = report.Error();
        return printed;
    });
}

// ---- the catalog text's pop-up ------------------------------------------------------------------

void TCatalogTab::BuildCatalogTextPopup()
{
    // The editor must exist before this runs, because its slots and signals are connected here
    // without a test.
    ppmCatalogText = new QMenu(m_window);
    ppmCatalogText->setObjectName(QStringLiteral("ppmCatalogText"));
    auto item = [this](const char *name, const QString &caption) {
        QAction *a = ppmCatalogText->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    RunSelectedQuery1 = item("RunSelectedQuery1", QStringLiteral("Run Selected Query"));
    ppmCatalogText->addSeparator();
    Copy2 = item("Copy2", QStringLiteral("Copy"));
    SelectAll2 = item("SelectAll2", QStringLiteral("Select All"));
    ppmCatalogText->addSeparator();
    SaveToFile1 = item("SaveToFile1", QStringLiteral("Save To File"));
    connect(RunSelectedQuery1, &QAction::triggered, this, &TCatalogTab::RunSelectedQuery1Click);
    connect(Copy2, &QAction::triggered, txtCatalog, &QsciScintilla::copy);
    connect(SelectAll2, &QAction::triggered, txtCatalog, [this] { txtCatalog->selectAll(); });
    connect(SaveToFile1, &QAction::triggered, this, [this] { m_host->SaveCatalogText(txtCatalog->text()); });
    txtCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(txtCatalog, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The selection can change between two openings, so Copy is set each time. The other items
        // stay enabled.
        Copy2->setEnabled(EditorHasSelection(txtCatalog));
        ppmCatalogText->popup(txtCatalog->mapToGlobal(at));
    });
}

void TCatalogTab::RunSelectedQuery1Click()
{
    const QString selected = txtCatalog->selectedText();
    // A selection of nothing but blanks or line breaks counts as none, and the whole text runs. A
    // real selection is passed on untrimmed.
    m_host->RunCatalogText(selected.trimmed().isEmpty() ? txtCatalog->text() : selected);
}

// ---- the catalog grid's browsed rows --------------------------------------------------------

TDBTable *TCatalogTab::BrowsedTable() const
{
    return TableOfNode(SelectedCatalogNode());
}

bool TCatalogTab::EnsureEditKey()
{
    // isHidden() tells whether the grid itself was hidden, so a grid on a page that is merely not
    // in front still counts as browsed.
    if (!grdCatalog || grdCatalog->isHidden()) {
        ShowInfo(QStringLiteral("You must browse the data before editing its rows"));
        return false;
    }
    TDBTable *table = BrowsedTable();
    if (!table) {
        ShowInfo(QStringLiteral("No table is selected"));
        return false;
    }
    if (ConnectionHeld(m_host.get(), Connection()))
        return false;
    // The leading :: picks the free function. Without it the name would mean this member, which
    // takes no arguments.
    return ::EnsureEditKey(table->holder, Connection(), Plugin(), m_window);
}

void TCatalogTab::InsertBrowseRow()
{
    TDBTable *table = BrowsedTable();
    if (!table || ConnectionHeld(m_host.get(), Connection()))
        return;
    // The rows are read again only after a successful insert. The selected node may lie below the
    // table, so its table node is looked up first.
    if (::InsertBrowseRow(table->holder, Connection(), Plugin(), m_window))
        BrowseTableAgain(GetTableNodeOf(SelectedCatalogNode()));
}

void TCatalogTab::UpdateBrowseRow()
{
    TDBTable *table = BrowsedTable();
    // Rows are passed on counted from 1: current row 0 becomes 1. No grid, or a current row of -1,
    // gives 0 and ends at the next test.
    const int row = grdCatalog ? grdCatalog->currentRow() + 1 : 0;
    // The connection is tested last, so no busy message appears when there is no row to edit.
    if (!table || row < 1 || ConnectionHeld(m_host.get(), Connection()))
        return;
    ::UpdateBrowseRow(grdCatalog, row, table->holder, Connection(), Plugin(), m_window, 1);
}

// ---- the data lookup of a column node ------------------------------------------------------------

void TCatalogTab::EditColumnDataLookup()
{
    // A column node sits under its table's "Fields" node; the table is taken
    // from the node's owner and name, never from a re-split caption.
    TCatalogNode *node = SelectedCatalogNode();
    // Column nodes under a parent other than "Fields" are turned away as well.
    if (!node || node->kind != TCatalogNodeKind::Column || !node->parent
        || node->parent->kind != TCatalogNodeKind::Fields)
        return;
    const TDBTable *table = TableOfNode(node);
    if (!table)
        return;
    m_host->EditColumnDataLookup(table->GetQualifiedName(), node->text);
}
