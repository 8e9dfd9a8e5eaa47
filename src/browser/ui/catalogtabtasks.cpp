// The Catalog tab's tasks: the "Admin Tasks" button and its pop-up,
// the plug-in's "Additional Tasks" (one builder for both menus), the DataBag
// drop targets offered while a table is dragged out of the tree, and the
// smaller commands of the tree and object-list pop-ups.
#include "browser/ui/catalogtab.h"
#include "app/ui/itempopup.h"
#include "browser/catalogtabhost.h"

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

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>

#include <sqlext.h>

using Kind = TCatalogNodeKind;

namespace {

// An item that opens a window of a later part: disabled, saying why, while
// that window is not installed.
void SetAvailable(QAction *action, bool available)
{
    // Both the state and the tool tip are set each time, so an item disabled at one opening comes
    // back at the next. The reason is seen only in menus that have their tool tips switched on.
    action->setEnabled(available);
    action->setToolTip(available ? QString() : FeatureNotAvailableText());
}

QAction *AddItem(QMenu *menu, QWidget *parentMenu, const char *name, const QString &caption)
{
    // The owner can differ from the menu that shows the item, since adding an action to a menu
    // does not hand over ownership. The two INSERT items, for example, appear in a submenu but
    // belong to ppmMain.
    auto *a = new QAction(caption, parentMenu);
    a->setObjectName(QLatin1String(name));
    menu->addAction(a);
    return a;
}

const char *const kNoIndexTable = "Please select a table for which you wish to create the index for";

} // namespace

// Runs once the toolbar, the tree pop-up and the object list exist, since it adds to all three. It
// sets captions, names and connections; what is visible or enabled is decided later, by
// ppmAdminTaskPopup and ppmMainTasksPopup at each opening.
void TCatalogTab::BuildCatalogTasks()
{
    // The button sits with the owner combo and the filter, before "Database".
    btnTasks = new QToolButton(m_toolBar);
    btnTasks->setObjectName(QStringLiteral("btnTasks"));
    btnTasks->setText(QStringLiteral("Admin Tasks"));
    btnTasks->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *bar = static_cast<QHBoxLayout *>(m_toolBar->layout());
    // An index of -1 makes insertWidget append, so without the label the button goes to the end of
    // the bar.
    const int at = lblDatabaseName ? bar->indexOf(lblDatabaseName) : -1;
    bar->insertWidget(at, btnTasks);
    connect(btnTasks, &QToolButton::clicked, this, &TCatalogTab::btnTasksClick);

    ppmAdminTask = new QMenu(m_window);
    ppmAdminTask->setObjectName(QStringLiteral("ppmAdminTask"));
    ppmAdminTask->setToolTipsVisible(true);
    // ppmAdminTaskPopup finds these items by object name and uses them directly, so a name changed
    // here must be changed there too.
    connect(AddItem(ppmAdminTask, ppmAdminTask, "CreateNewTable1", QStringLiteral("Create New Table...")),
            &QAction::triggered, this, [this] { m_host->ShowNewTableDesigner(); });
    connect(AddItem(ppmAdminTask, ppmAdminTask, "CreateNewIndex1", QStringLiteral("Create New Index...")),
            &QAction::triggered, this, &TCatalogTab::CreateNewIndex1Click);
    connect(AddItem(ppmAdminTask, ppmAdminTask, "UpdateStatistics1", QStringLiteral("Update Statistics...")),
            &QAction::triggered, this, &TCatalogTab::UpdateStatistics1Click);
    connect(AddItem(ppmAdminTask, ppmAdminTask, "GenerateTestData1", QStringLiteral("Generate Test Data")),
            &QAction::triggered, this, [this] { m_host->ShowTestDataWizard(); });
    connect(AddItem(ppmAdminTask, ppmAdminTask, "GenerateCREATETABLEstatement1",
                    QStringLiteral("Generate CREATE TABLE statement")),
            &QAction::triggered, this, &TCatalogTab::ShowCreateTableScript);
    connect(AddItem(ppmAdminTask, ppmAdminTask, "DrawERDiagram3", QStringLiteral("Draw E/R Diagram...")),
            &QAction::triggered, this, [this] { m_host->ShowERDiagram(); });
    mnuAdminAdditionalTasks = ppmAdminTask->addMenu(QStringLiteral("Additional Tasks"));
    mnuAdminAdditionalTasks->setObjectName(QStringLiteral("AdditionalTask2"));
    mnuAdminAdditionalTasks->menuAction()->setObjectName(QStringLiteral("AdditionalTasks2"));
    // Makes the submenu's action a child of the Admin Tasks menu, like the items that AddItem
    // makes.
    mnuAdminAdditionalTasks->menuAction()->setParent(ppmAdminTask);

    // The tree pop-up's commands that open the window's tools.
    auto before = [this](const char *name) { return CatalogAction(QLatin1String(name)); };
    auto insert = [this](QAction *where, const char *name, const QString &caption) {
        // When the position is null, insertAction puts the new item at the end of the pop-up.
        auto *a = new QAction(caption, ppmMain);
        a->setObjectName(QLatin1String(name));
        ppmMain->insertAction(where, a);
        return a;
    };
    // The items below are all inserted ahead of this same action, so they appear in the order of
    // the calls: New Table, Generate Test Data, the INSERT submenu, Create DataBag, then this one.
    QAction *createTable = before("GenerateCREATETABLE1");
    // Stays null when the pop-up has no separator, and "Import Text ..." then comes last.
    QAction *firstSeparator = nullptr;
    for (QAction *a : ppmMain->actions())
        if (a->isSeparator()) {
            firstSeparator = a;
            break;
        }
    connect(insert(firstSeparator, "ppmImportText", QStringLiteral("Import Text ...")), &QAction::triggered, this,
            [this] { m_host->ShowTextImportWizard(QString()); });
    connect(insert(createTable, "NewTable1", QStringLiteral("New Table...")), &QAction::triggered, this,
            [this] { m_host->ShowNewTableDesigner(); });
    connect(insert(createTable, "GenerateTestData2", QStringLiteral("Generate Test Data...")), &QAction::triggered,
            this, [this] { m_host->ShowTestDataWizard(); });
    auto *inserts = new QMenu(QStringLiteral("Generate INSERT INTO Statements..."), ppmMain);
    inserts->setObjectName(QStringLiteral("ppmGenInsert"));
    // ppmMainTasksPopup shows or hides the whole submenu through this name, which belongs to its
    // action and not to the menu.
    inserts->menuAction()->setObjectName(QStringLiteral("GenerateINSERTINTOStatements1"));
    ppmMain->insertMenu(createTable, inserts);
    // Each menu has its own tool tip switch, and the submenu's items need it to say why they are
    // disabled.
    inserts->setToolTipsVisible(true);
    connect(AddItem(inserts, ppmMain, "SelectedTable1", QStringLiteral("Selected Table ...")), &QAction::triggered,
            this, &TCatalogTab::ShowInsertScriptsOfTable);
    connect(AddItem(inserts, ppmMain, "MultipleTables1", QStringLiteral("Multiple Tables ...")), &QAction::triggered,
            this, [this] {
                m_host->ShowMultipleTableInserts();
            });
    connect(insert(createTable, "CreateDataBag1", QStringLiteral("Create DataBag ...")), &QAction::triggered, this,
            &TCatalogTab::CreateDataBag1Click);

    // The object list's zoom, ahead of its other items.
    QMenu *listMenu = m_window->findChild<QMenu *>(QStringLiteral("ppm4ListView"), Qt::FindDirectChildrenOnly);
    // The print commands may have made this menu already, together with its right click. Only when
    // they have not is it made and connected here, so the list never gets two handlers.
    if (!listMenu) {
        listMenu = new QMenu(m_window);
        listMenu->setObjectName(QStringLiteral("ppm4ListView"));
        lstCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(lstCatalog, &QWidget::customContextMenuRequested, listMenu,
                [this, listMenu](const QPoint &at) {
                    SelectItemUnderMouse(lstCatalog, at);
                    listMenu->popup(lstCatalog->viewport()->mapToGlobal(at));
                });
    }
    Zoom3 = new QAction(QStringLiteral("Zoom ..."), listMenu);
    Zoom3->setObjectName(QStringLiteral("Zoom3"));
    // value(0) gives null for an empty menu and Zoom is then simply appended; otherwise it goes
    // ahead of the first item.
    listMenu->insertAction(listMenu->actions().value(0), Zoom3);
    connect(Zoom3, &QAction::triggered, this, &TCatalogTab::Zoom3Click);

}

QAction *TCatalogTab::AdminTaskAction(const QString &objectName) const
{
    // Gives null before BuildCatalogTasks has made the menu, and for an unknown name.
    return ppmAdminTask ? ppmAdminTask->findChild<QAction *>(objectName) : nullptr;
}

// ---- the Admin Tasks pop-up -------------------------------------------------------------------

void TCatalogTab::btnTasksClick()
{
    // The items are brought up to date first, since the selected table or the plug-in may have
    // changed after the last opening.
    ppmAdminTaskPopup();
    // Opens one pixel below the button's lower left corner: for a button 24 pixels high, at y =
    // 25.
    ppmAdminTask->popup(btnTasks->mapToGlobal(QPoint(0, btnTasks->height() + 1)));
}

void TCatalogTab::ppmAdminTaskPopup()
{
    // The selected table decides which items are visible, the installed tools which are enabled.
    // New Table and the E/R diagram need no table and so stay in view without one.
    const bool table = selectedTable != nullptr;
    using Tool = ICatalogTabHost::Tool;
    QAction *newTable = AdminTaskAction(QStringLiteral("CreateNewTable1"));
    newTable->setVisible(true);
    SetAvailable(newTable, m_host->ToolAvailable(Tool::NewTableDesigner));
    AdminTaskAction(QStringLiteral("CreateNewIndex1"))->setVisible(table);
    // This needs a table and also a plug-in that knows the task, because the click runs it by that
    // same name.
    AdminTaskAction(QStringLiteral("UpdateStatistics1"))
        ->setVisible(table && Plugin() && Plugin()->FindAdminTask(QStringLiteral("Update Statistics")));
    QAction *testData = AdminTaskAction(QStringLiteral("GenerateTestData1"));
    testData->setVisible(table);
    SetAvailable(testData, m_host->ToolAvailable(Tool::TestDataWizard));
    AdminTaskAction(QStringLiteral("GenerateCREATETABLEstatement1"))->setVisible(table);
    SetAvailable(AdminTaskAction(QStringLiteral("DrawERDiagram3")), m_host->ToolAvailable(Tool::ERDiagram));
    // The submenu is filled again at each opening, so it follows the present plug-in. It is hidden
    // when that has no tasks of its own.
    FillAdditionalTasksMenu(mnuAdminAdditionalTasks);
    mnuAdminAdditionalTasks->menuAction()->setVisible(Plugin() && Plugin()->CountCustomAdminTasks() > 0);
}

void TCatalogTab::CreateNewIndex1Click()
{
    // The table is tested at the click too, so the command does not depend on the pop-up having
    // hidden it.
    if (!selectedTable) {
        ShowError(QLatin1String(kNoIndexTable));
        return;
    }
    RunAdminTask(QStringLiteral("Create New Index"));
}

void TCatalogTab::UpdateStatistics1Click()
{
    if (!selectedTable) {
        ShowError(QLatin1String(kNoIndexTable));
        return;
    }
    RunAdminTask(QStringLiteral("Update Statistics"));
}

void TCatalogTab::FillAdditionalTasksMenu(QMenu *menu)
{
    if (!menu)
        return;
    // Clearing deletes the actions the menu owns along with their connections, so filling it again
    // leaves no duplicates.
    menu->clear();
    for (const TAdditionalTaskItem &item : AdditionalTaskItems(Plugin())) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *a = menu->addAction(item.caption);
        a->setData(item.taskName);
        // The handler keeps its own copy of the task name, as the item list is gone after the
        // loop. The task is run by this name and not by the caption shown.
        const QString task = item.taskName;
        connect(a, &QAction::triggered, this, [this, task] { RunAdminTask(task); });
    }
}

// ---- the tree pop-up's commands of this area --------------------------------------------------

void TCatalogTab::ppmMainTasksPopup(bool tableNode, bool level2UnderTables)
{
    using Tool = ICatalogTabHost::Tool;
    // One row for each item that is visible only on table nodes. The INSERT submenu is always
    // available as such, because its two items carry their own state, set further down.
    const struct {
        const char *name;
        bool available;
    } items[] = {{"NewTable1", m_host->ToolAvailable(Tool::NewTableDesigner)},
                 {"GenerateTestData2", m_host->ToolAvailable(Tool::TestDataWizard)},
                 {"GenerateINSERTINTOStatements1", true},
                 {"CreateDataBag1", m_host->ToolAvailable(Tool::DataBagCreator)}};
    for (const auto &item : items) {
        QAction *a = CatalogAction(QLatin1String(item.name));
        a->setVisible(tableNode);
        // This has to come before the test below the loop, which only switches test data off. In
        // the opposite order SetAvailable would enable it again.
        SetAvailable(a, item.available);
    }
    // Test data is made for a table node itself, not for its parts.
    if (!level2UnderTables)
        CatalogAction(QStringLiteral("GenerateTestData2"))->setEnabled(false);
    // These four are only enabled or disabled here; their visibility is left as it is.
    SetAvailable(CatalogAction(QStringLiteral("SelectedTable1")), m_host->ToolAvailable(Tool::DataScriptingWizard));
    SetAvailable(CatalogAction(QStringLiteral("MultipleTables1")), m_host->ToolAvailable(Tool::MultiInsert));
    SetAvailable(CatalogAction(QStringLiteral("ppmImportText")), m_host->ToolAvailable(Tool::TextImportWizard));
    SetAvailable(CatalogAction(QStringLiteral("RunProcedure1")), m_host->ToolAvailable(Tool::ProcedureWizard));
}

void TCatalogTab::CreateDataBag1Click()
{
    if (!selectedTable) {
        ShowError(QStringLiteral("Please select the desired table before creating a data bag"));
        return;
    }
    m_host->ShowDataBagCreator(selectedTable, QString());
}

void TCatalogTab::ShowInsertScriptsOfTable()
{
    TDBTable *table = SelectedNodeTableToUse(nullptr);
    if (!table)
        return;
    // The columns must be loaded before the insert lists are asked for, since the lists are built
    // from them. An empty list ends the command, as no select could be formed.
    LoadTableColumns(table);
    const QString columns = table->GetInsertLists(nullptr, nullptr, nullptr, true, true);
    if (columns.isEmpty())
        return;
    TDirectDB *db = Connection();
    QString quoted, error;
    // The owner is left out for a database without schemas. Owner and name go separately to the
    // quoting, so a dot inside a name is not taken for a divider.
    const QString owner = db && db->hasSchemaTerm ? table->GetOwner() : QString();
    if (!QuoteTableName(db, owner, table->GetName(), false, &quoted, &error)) {
        ShowError(error);
        return;
    }
    // With the columns "a, b" and the quoted name T this gives "select a, b from T". The wizard
    // also gets the unquoted qualified name.
    const QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from ") + quoted;
    DebugLog(QStringLiteral("Generating INSERT SCRIPTS for - ") + sql);
    m_host->ShowDataScriptingWizard(sql, table->GetQualifiedName());
}

void TCatalogTab::RunProcedureWizard()
{
    TCatalogNode *node = SelectedCatalogNode();
    // Only a node directly under the procedures folder is a procedure here; its parameters and
    // other nodes are ignored.
    if (!node || !node->parent || node->parent->kind != Kind::ProceduresFolder)
        return;
    if (!m_host->ToolAvailable(ICatalogTabHost::Tool::ProcedureWizard)) {
        ShowInfo(FeatureNotAvailableText());
        return;
    }
    // Owner and name as the catalog holds them: a name may hold a dot.
    TDirectDB *db = Connection();
    const QString owner = db && db->hasSchemaTerm ? node->owner : QString();
    // A node without a stored name falls back to its caption.
    const QString name = node->name.isEmpty() ? node->text : node->name;
    // The search uses the node's own owner, even where the wizard gets an empty one. When the
    // procedure is not found or the connection is busy, the columns are not loaded and the wizard
    // opens all the same.
    if (TDBProcs *proc = ProcedureList.Find(node->owner, name); proc && !CatalogConnectionBusy())
        TCatalogLoader(db, Plugin(), TableList, ExtendedTableList, ProcedureList).LoadProcedureColumns(proc, true);
    m_host->ShowProcedureWizard(owner, name);
}

// ---- object list and editor -------------------------------------------------------------------

void TCatalogTab::Zoom3Click()
{
    QTreeWidgetItem *item = lstCatalog->currentItem();
    // A tree can keep a current item that is no longer selected, so both are tested.
    if (!item || !item->isSelected()) {
        ShowError(QStringLiteral("Please selected a row in the view and then click zoom"));
        return;
    }
    // The first column becomes a heading and each other column ends its own line: the cells A, B
    // and C give "A: B", then "C" on the next line.
    QString text = item->text(0) + QStringLiteral(": ");
    for (int c = 1; c < lstCatalog->columnCount(); ++c)
        text += item->text(c) + QStringLiteral("\r\n");
    m_host->ShowZoomWindow(text, SQL_VARCHAR);
}

// ---- DataBag drop targets ---------------------------------------------------------------------

void TCatalogTab::ShowDataBagDropTargets()
{
    // The flag keeps repeated calls during one drag from showing the targets again.
    // trvCatalogEndDrag clears it.
    if (dropTargetsShown || !m_host->IsCatalogTabShown())
        return;
    if (!m_host->ToolAvailable(ICatalogTabHost::Tool::DropTargets))
        return;
    // At the details panel's top-right corner, the second under the first.
    const QSize size = m_host->DropTargetSize();
    // Two target widths are taken off the panel's right edge: a panel 600 wide with targets 100
    // wide gives x = 400, and y = 10. The point is then turned into screen coordinates.
    const QPoint first = m_details->mapToGlobal(QPoint(m_details->width() - 2 * size.width(), 10));
    const QColor cream(255, 251, 240);
    // Set before the targets are shown, so a call that arrives meanwhile returns at once.
    dropTargetsShown = true;
    m_host->ShowDropTarget(first, cream, QStringLiteral("Drop here to create a DataBag to the default folder"), 1);
    // Leaves a gap of 20 pixels: with targets 80 high, the second starts 100 below the top of the
    // first.
    m_host->ShowDropTarget(QPoint(first.x(), first.y() + size.height() + 20), cream,
         QStringLiteral("Drop here to create a DataBag on your Desktop"), 2);
}

void TCatalogTab::trvCatalogEndDrag()
{
    // The host is asked to hide the targets only if they were shown, but the dragging flag is
    // cleared in either case, as a drag may end without any targets.
    if (dropTargetsShown) {
        dropTargetsShown = false;
        m_host->HideDropTargets();
    }
    tableDragging = false;
}
