// The query window's catalog tasks: the "Admin Tasks" button and its pop-up,
// the plug-in's "Additional Tasks" (one builder for both menus), the DataBag
// drop targets offered while a table is dragged out of the tree, and the
// smaller commands of the tree, object-list and editor pop-ups.
#include "query/ui/frmwork.h"
#include "query/ui/querypages.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/iquerywindow.h"
#include "browser/catalogloader.h"
#include "browser/catalogtasks.h"
#include "browser/catalogtreemodel.h"
#include "browser/statementgen.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "query/querytools.h"
#include "results/ui/resultarea.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <sqlext.h>

using Kind = TCatalogNodeKind;

namespace {

// An item that opens a window of a later part: disabled, saying why, while
// that window is not installed.
void SetAvailable(QAction *action, bool available)
{
    // Sets the enabled state outright, so a further reason to disable an item has to be applied
    // after this call.
    action->setEnabled(available);
    action->setToolTip(available ? QString() : FeatureNotAvailableText());
}

// The first menu displays the item, the second owns it. They differ for the INSERT submenu, whose
// two items belong to the tree pop-up itself. The object name is what later lookups use, so
// renaming it breaks them.
QAction *AddItem(QMenu *menu, QWidget *parentMenu, const char *name, const QString &caption)
{
    auto *a = new QAction(caption, parentMenu);
    a->setObjectName(QLatin1String(name));
    menu->addAction(a);
    return a;
}

const char *const kNoIndexTable = "Please select a table for which you wish to create the index for";

} // namespace

// Creates the button, its menu and the extra items of three other pop-ups. Call it once, after the
// catalog panel, the tree pop-up and the query pages exist, because it uses them unchecked; the
// pop-up handlers below then look the items up by name.
void TfrmWork::BuildCatalogTasks()
{
    // The button sits with the owner combo and the filter, before "Database".
    btnTasks = new QToolButton(pnlCatalog);
    btnTasks->setObjectName(QStringLiteral("btnTasks"));
    btnTasks->setText(QStringLiteral("Admin Tasks"));
    btnTasks->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The cast is not checked at run time, so the panel must keep a horizontal box layout.
    auto *bar = static_cast<QHBoxLayout *>(pnlCatalog->layout());
    // An index of -1, for a missing label or one that is not in the bar, makes insertWidget put
    // the button at the end.
    const int at = lblDatabaseName ? bar->indexOf(lblDatabaseName) : -1;
    bar->insertWidget(at, btnTasks);
    connect(btnTasks, &QToolButton::clicked, this, &TfrmWork::btnTasksClick);

    ppmAdminTask = new QMenu(this);
    ppmAdminTask->setObjectName(QStringLiteral("ppmAdminTask"));
    ppmAdminTask->setToolTipsVisible(true);
    connect(AddItem(ppmAdminTask, ppmAdminTask, "CreateNewTable1", QStringLiteral("Create New Table...")),
            &QAction::triggered, this, [this] { ShowNewTableDesigner(true); });
    connect(AddItem(ppmAdminTask, ppmAdminTask, "CreateNewIndex1", QStringLiteral("Create New Index...")),
            &QAction::triggered, this, &TfrmWork::CreateNewIndex1Click);
    connect(AddItem(ppmAdminTask, ppmAdminTask, "UpdateStatistics1", QStringLiteral("Update Statistics...")),
            &QAction::triggered, this, &TfrmWork::UpdateStatistics1Click);
    connect(AddItem(ppmAdminTask, ppmAdminTask, "GenerateTestData1", QStringLiteral("Generate Test Data")),
            &QAction::triggered, this, &TfrmWork::ShowTestDataWizard);
    connect(AddItem(ppmAdminTask, ppmAdminTask, "GenerateCREATETABLEstatement1",
                    QStringLiteral("Generate CREATE TABLE statement")),
            &QAction::triggered, this, &TfrmWork::ShowCreateTableScript);
    mnuAdminAdditionalTasks = ppmAdminTask->addMenu(QStringLiteral("Additional Tasks"));
    mnuAdminAdditionalTasks->setObjectName(QStringLiteral("AdditionalTask2"));
    mnuAdminAdditionalTasks->menuAction()->setObjectName(QStringLiteral("AdditionalTasks2"));
    // Makes the submenu's action a child of the pop-up, where AdminTaskAction searches for its
    // names.
    mnuAdminAdditionalTasks->menuAction()->setParent(ppmAdminTask);

    // The tree pop-up's commands that open the window's tools.
    auto before = [this](const char *name) { return CatalogAction(QLatin1String(name)); };
    auto insert = [this](QAction *where, const char *name, const QString &caption) {
        auto *a = new QAction(caption, ppmMain);
        a->setObjectName(QLatin1String(name));
        ppmMain->insertAction(where, a);
        return a;
    };
    // The next items are all inserted ahead of this one, so they appear in the order of the calls:
    // new table, test data, the INSERT submenu, DataBag, then this item.
    QAction *createTable = before("GenerateCREATETABLE1");
    QAction *firstSeparator = nullptr;
    // Import Text goes before the first separator. If there is none the pointer stays null, and
    // insertAction adds the item at the end.
    for (QAction *a : ppmMain->actions())
        if (a->isSeparator()) {
            firstSeparator = a;
            break;
        }
    connect(insert(firstSeparator, "ppmImportText", QStringLiteral("Import Text ...")), &QAction::triggered, this,
            [this] { ShowTextImportWizard(QString()); });
    connect(insert(createTable, "NewTable1", QStringLiteral("New Table...")), &QAction::triggered, this,
            [this] { ShowNewTableDesigner(true); });
    connect(insert(createTable, "GenerateTestData2", QStringLiteral("Generate Test Data...")), &QAction::triggered,
            this, &TfrmWork::ShowTestDataWizard);
    auto *inserts = new QMenu(QStringLiteral("Generate INSERT INTO Statements..."), ppmMain);
    inserts->setObjectName(QStringLiteral("ppmGenInsert"));
    inserts->menuAction()->setObjectName(QStringLiteral("GenerateINSERTINTOStatements1"));
    ppmMain->insertMenu(createTable, inserts);
    inserts->setToolTipsVisible(true);
    connect(AddItem(inserts, ppmMain, "SelectedTable1", QStringLiteral("Selected Table ...")), &QAction::triggered,
            this, &TfrmWork::ShowInsertScriptsOfTable);
    connect(AddItem(inserts, ppmMain, "MultipleTables1", QStringLiteral("Multiple Tables ...")), &QAction::triggered,
            this, [this] {
                // Looked up at the time of the click, so a tool installed after this menu was
                // built is found as well.
                const auto &tool = QueryToolServices().multiInsert;
                if (tool)
                    ShowErrorOnException([&] { tool(this); });
                else
                    ShowInfo(FeatureNotAvailableText());
            });
    connect(insert(createTable, "CreateDataBag1", QStringLiteral("Create DataBag ...")), &QAction::triggered, this,
            &TfrmWork::CreateDataBag1Click);

    // The object list's zoom, ahead of its other items.
    QMenu *listMenu = findChild<QMenu *>(QStringLiteral("ppm4ListView"), Qt::FindDirectChildrenOnly);
    if (!listMenu) {
        listMenu = new QMenu(this);
        listMenu->setObjectName(QStringLiteral("ppm4ListView"));
        lstCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scroll area reports this position relative to its viewport, so the viewport does the
        // mapping; mapping from the list itself would shift the menu by the header and frame.
        connect(lstCatalog, &QWidget::customContextMenuRequested, listMenu,
                [this, listMenu](const QPoint &at) { listMenu->popup(lstCatalog->viewport()->mapToGlobal(at)); });
    }
    Zoom3 = new QAction(QStringLiteral("Zoom ..."), listMenu);
    Zoom3->setObjectName(QStringLiteral("Zoom3"));
    // On an empty menu value(0) gives null and the item is simply appended; otherwise it lands in
    // first place.
    listMenu->insertAction(listMenu->actions().value(0), Zoom3);
    connect(Zoom3, &QAction::triggered, this, &TfrmWork::Zoom3Click);

    Debug1 = AddItem(m_queryPages->ppmQuery, m_queryPages->ppmQuery, "Debug1", QStringLiteral("Debug"));
    connect(Debug1, &QAction::triggered, this, &TfrmWork::Debug1Click);
}

QAction *TfrmWork::AdminTaskAction(const QString &objectName) const
{
    // Gives null before the pop-up is built or for an unknown name. ppmAdminTaskPopup uses the
    // result without a test, so its names must match those set in BuildCatalogTasks.
    return ppmAdminTask ? ppmAdminTask->findChild<QAction *>(objectName) : nullptr;
}

// ---- the Admin Tasks pop-up -------------------------------------------------------------------

void TfrmWork::btnTasksClick()
{
    // The items are brought up to date before the menu opens, so it appears with the right ones
    // visible and takes its size from them.
    ppmAdminTaskPopup();
    ppmAdminTask->popup(btnTasks->mapToGlobal(QPoint(0, btnTasks->height() + 1)));
}

// Sets the items from the present state at each opening: visibility follows the selected table and
// the plug-in, while the enabled state follows the installed tools. A new table needs no
// selection, so its item is shown in any case.
void TfrmWork::ppmAdminTaskPopup()
{
    const bool table = selectedTable != nullptr;
    const TQueryToolServices &tools = QueryToolServices();
    QAction *newTable = AdminTaskAction(QStringLiteral("CreateNewTable1"));
    newTable->setVisible(true);
    SetAvailable(newTable, bool(tools.newTableDesigner));
    AdminTaskAction(QStringLiteral("CreateNewIndex1"))->setVisible(table);
    // The task name is the one that UpdateStatistics1Click hands to RunAdminTask; change both
    // together, or the item may be offered for a task that is not found.
    AdminTaskAction(QStringLiteral("UpdateStatistics1"))
        ->setVisible(table && plugin && plugin->FindAdminTask(QStringLiteral("Update Statistics")));
    QAction *testData = AdminTaskAction(QStringLiteral("GenerateTestData1"));
    testData->setVisible(table);
    SetAvailable(testData, bool(tools.testDataWizard));
    AdminTaskAction(QStringLiteral("GenerateCREATETABLEstatement1"))->setVisible(table);
    FillAdditionalTasksMenu(mnuAdminAdditionalTasks);
    // The submenu is hidden when the plug-in is missing or counts no custom tasks, so an empty
    // submenu is not offered for lack of a plug-in.
    mnuAdminAdditionalTasks->menuAction()->setVisible(plugin && plugin->CountCustomAdminTasks() > 0);
}

void TfrmWork::CreateNewIndex1Click()
{
    // The menu hides this item without a table, but the action can also be triggered in other
    // ways, so the selection is tested again.
    if (!selectedTable) {
        ShowError(QLatin1String(kNoIndexTable));
        return;
    }
    RunAdminTask(QStringLiteral("Create New Index"));
}

void TfrmWork::UpdateStatistics1Click()
{
    if (!selectedTable) {
        ShowError(QLatin1String(kNoIndexTable));
        return;
    }
    RunAdminTask(QStringLiteral("Update Statistics"));
}

void TfrmWork::FillAdditionalTasksMenu(QMenu *menu)
{
    if (!menu)
        return;
    // Clearing first keeps repeated openings from adding the tasks again. It also deletes the old
    // actions that the menu owns, together with their connections.
    menu->clear();
    for (const TAdditionalTaskItem &item : AdditionalTaskItems(plugin)) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *a = menu->addAction(item.caption);
        a->setData(item.taskName);
        // The lambda needs its own copy of the name: the loop variable refers to an entry of a
        // list that is gone when the user clicks.
        const QString task = item.taskName;
        connect(a, &QAction::triggered, this, [this, task] { RunAdminTask(task); });
    }
}

// ---- the tree pop-up's commands of this area --------------------------------------------------

void TfrmWork::ppmMainTasksPopup(bool tableNode, bool level2UnderTables)
{
    const TQueryToolServices &tools = QueryToolServices();
    // Pairs each table command with the tool behind it. The INSERT submenu is marked available
    // because its two items get their own state further down.
    const struct {
        const char *name;
        bool available;
    } items[] = {{"NewTable1", bool(tools.newTableDesigner)},
                 {"GenerateTestData2", bool(tools.testDataWizard)},
                 {"GenerateINSERTINTOStatements1", true},
                 {"CreateDataBag1", bool(tools.dataBagCreator)}};
    for (const auto &item : items) {
        QAction *a = CatalogAction(QLatin1String(item.name));
        a->setVisible(tableNode);
        SetAvailable(a, item.available);
    }
    // Test data is made for a table node itself, not for its parts.
    if (!level2UnderTables)
        CatalogAction(QStringLiteral("GenerateTestData2"))->setEnabled(false);
    SetAvailable(CatalogAction(QStringLiteral("SelectedTable1")), bool(tools.dataScriptingWizard));
    SetAvailable(CatalogAction(QStringLiteral("MultipleTables1")), bool(tools.multiInsert));
    SetAvailable(CatalogAction(QStringLiteral("ppmImportText")), bool(tools.textImportWizard));
    SetAvailable(CatalogAction(QStringLiteral("RunProcedure1")), bool(tools.procedureWizard));
}

void TfrmWork::CreateDataBag1Click()
{
    if (!selectedTable) {
        ShowError(QStringLiteral("Please select the desired table before creating a data bag"));
        return;
    }
    ShowDataBagCreator(selectedTable->GetQualifiedName(), QString());
}

void TfrmWork::ShowInsertScriptsOfTable()
{
    TDBTable *table = SelectedNodeTableToUse(nullptr);
    if (!table)
        return;
    // The columns are loaded first because the list built next comes from the table object; an
    // empty list ends the command without a message.
    LoadTableColumns(table);
    const QString columns = table->GetInsertLists(nullptr, nullptr, nullptr, true, true);
    if (columns.isEmpty())
        return;
    TDirectDB *db = connection.get();
    QString quoted, error;
    // The owner is left out when there is no connection or when it has no schema term, so the name
    // is then quoted without one.
    const QString owner = db && db->hasSchemaTerm ? table->GetOwner() : QString();
    if (!QuoteTableName(db, owner, table->GetName(), false, &quoted, &error)) {
        ShowError(error);
        return;
    }
    const QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from ") + quoted;
    DebugLog(QStringLiteral("Generating INSERT SCRIPTS for - ") + sql);
    // The wizard gets the select with the quoted name to read from, and the plain qualified name
    // beside it.
    ShowDataScriptingWizard(sql, table->GetQualifiedName());
}

void TfrmWork::RunProcedureWizard()
{
    TCatalogNode *node = SelectedCatalogNode();
    // Acts on direct children of the procedures folder; a node deeper down, whose parent is the
    // procedure, is ignored without a message.
    if (!node || !node->parent || node->parent->kind != Kind::ProceduresFolder)
        return;
    const auto &wizard = QueryToolServices().procedureWizard;
    if (!wizard) {
        ShowInfo(FeatureNotAvailableText());
        return;
    }
    // Owner and name as the catalog holds them: a name may hold a dot.
    TDirectDB *db = connection.get();
    const QString owner = db && db->hasSchemaTerm ? node->owner : QString();
    // The stored name is preferred, and the visible text stands in when the node has none.
    const QString name = node->name.isEmpty() ? node->text : node->name;
    // The lookup uses the node's own owner, even where the owner given to the wizard is empty. If
    // the procedure is not listed or the connection is busy, loading its columns is skipped and
    // the wizard still opens.
    if (TDBProcs *proc = ProcedureList.Find(node->owner, name); proc && !CatalogConnectionBusy())
        TCatalogLoader(db, plugin, TableList, ExtendedTableList, ProcedureList).LoadProcedureColumns(proc, true);
    // The context holds pointers to this window's lists and not copies of them, so the window has
    // to outlive the wizard's use of it.
    const TCatalogContext context{db, plugin, &ProcedureList, &TableList};
    ShowErrorOnException([&] { wizard(this, owner, name, context); });
}

// ---- object list and editor -------------------------------------------------------------------

void TfrmWork::Zoom3Click()
{
    QTreeWidgetItem *item = lstCatalog->currentItem();
    // A tree can have a current item that is not selected, so both are tested.
    if (!item || !item->isSelected()) {
        ShowError(QStringLiteral("Please selected a row in the view and then click zoom"));
        return;
    }
    // The first column becomes the heading and the rest one line each: cells A, B and C give "A:
    // B", then "C", each line ending in a line break.
    QString text = item->text(0) + QStringLiteral(": ");
    for (int c = 1; c < lstCatalog->columnCount(); ++c)
        text += item->text(c) + QStringLiteral("\r\n");
    ResultArea()->ShowZoomWindow(text, SQL_VARCHAR);
}

void TfrmWork::Debug1Click()
{
    const int total = tbQuery->height();
    const int half = total / 2;
    // The first pane takes the odd pixel, so the sizes add up to the full height: 401 gives 201
    // and 200.
    splInline->setSizes({total - half, half});
}

// ---- DataBag drop targets ---------------------------------------------------------------------

void TfrmWork::ShowDataBagDropTargets()
{
    // The flag keeps repeated drag events from showing the targets twice; trvCatalogEndDrag clears
    // it again.
    if (dropTargetsShown || pgcMain->currentWidget() != tbCatalog)
        return;
    const auto &show = QueryToolServices().showDropTarget;
    if (!show)
        return;
    // At the details panel's top-right corner, the second under the first.
    const QSize size = DropTargetSize;
    // The left edge lies two target widths in from the panel's right side: with a panel 600 wide
    // and targets 100 wide it is at 400. The position is mapped to the screen because the panel's
    // own coordinates mean nothing outside it.
    const QPoint first = pnlCatalogDetails->mapToGlobal(QPoint(pnlCatalogDetails->width() - 2 * size.width(), 10));
    const QColor cream(255, 251, 240);
    dropTargetsShown = true;
    show(this, first, cream, QStringLiteral("Drop here to create a DataBag to the default folder"), 1);
    // Same left edge, placed one target height plus a gap of 20 further down, so the two do not
    // overlap.
    show(this, QPoint(first.x(), first.y() + size.height() + 20), cream,
         QStringLiteral("Drop here to create a DataBag on your Desktop"), 2);
}

void TfrmWork::trvCatalogEndDrag()
{
    if (dropTargetsShown) {
        // Cleared even if no hide service is installed, since otherwise ShowDataBagDropTargets
        // would refuse to show the targets at the next drag.
        dropTargetsShown = false;
        if (const auto &hide = QueryToolServices().hideDropTargets)
            hide();
    }
    // Outside the condition because a drag can end without the targets having been shown, for
    // example when no service offers them.
    tableDragging = false;
}
