// The Catalog tab's actions on catalog objects: the tree's and the grid's
// pop-ups, statement templates, table browsing with its filter, the browse
// grid's row edits, index rebuilds, plug-in tasks and the comments panel.
#include "browser/ui/catalogtab.h"
#include "app/ui/itempopup.h"
#include "browser/catalogtabhost.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/ui/frmuserhints.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/ui/frmsqlscript.h"
#include "app/ui/iquerywindow.h"
#include "browser/catalogtasks.h"
#include "browser/catalogtreemodel.h"
#include "browser/objectcomments.h"
#include "browser/statementgen.h"
#include "browser/tablebrowser.h"
#include "browser/tabledrag.h"
#include "browser/ui/cataloggrid.h"
#include "browser/ui/commentspanel.h"
#include "catalog/admintask.h"
#include "catalog/dbplugin.h"
#include "catalog/ui/frmadmintask.h"
#include "catalog/ui/frmcustomquery.h"
#include "dbaccess/directdb.h"
#include "results/ui/frmbdfilter.h"
#include "results/ui/resultarea.h"
#include "results/ui/roweditops.h"

#include <QAction>
#include <QTextCursor>
#include <QTextEdit>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDrag>
#include <QMimeData>
#include <QHeaderView>
#include <QMouseEvent>
#include <QLayout>
#include <QMenu>
#include <QTreeView>
#include <Qsci/qsciscintilla.h>

using Kind = TCatalogNodeKind;

namespace {

// The table's filter dialog as the browse reads it: asked with the same
// table text the dialog was shown for, so that an owner-qualified table keeps
// its filter.
class TTableFilterSource : public TBrowseFilterSource
{
public:
    // Keeps plain pointers and owns nothing, so the source must not outlive the dialog or the
    // table. BrowseTableData makes one for a single Browse call and drops it on return.
    TTableFilterSource(TfrmBDFilter *filter, TDBTable *table, TDirectDB *db) : m_filter(filter), m_table(table), m_db(db) {}
    // The name passed in is ignored and the text is built from the table itself. With a schema
    // term and owner HR, table EMP gives "HR.EMP"; without a schema term, or with an empty owner,
    // it gives "EMP".
    QString GetWhereClause(const QString &) override
    {
        const QString owner = m_table->GetOwner();
        const QString text = m_db && m_db->hasSchemaTerm && !owner.isEmpty()
                                 ? owner + QLatin1Char('.') + m_table->GetName()
                                 : m_table->GetName();
        return m_filter->GetWhereClause(text);
    }

private:
    TfrmBDFilter *m_filter;
    TDBTable *m_table;
    TDirectDB *m_db;
};

// Mouse releases on the catalog grid: the header's close mark; on data
// cells the zoom mark, the drill-down mark and Quick Math.
class TCatalogGridMouse : public QObject
{
public:
    // Parented to the tab, so the filter goes when the tab does. One object watches both the
    // header's viewport and the data viewport, and eventFilter tells them apart by `watched`.
    TCatalogGridMouse(TCatalogTab *tab, TCatalogGrid *grid) : QObject(tab), m_tab(tab), m_grid(grid) {}

protected:
    // Returns false on every path: the filter only listens, and the grid and its header still get
    // each release for their own selection and resize handling.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::MouseButtonRelease)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(e);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint pos = mouse->position().toPoint();
        QHeaderView *header = m_grid->horizontalHeader();
        if (watched == header->viewport()) {
            // logicalIndexAt gives -1 for a point past the last section, which is no column to act
            // on.
            const int section = header->logicalIndexAt(pos);
            if (section < 0)
                return false;
            // The section's rectangle in viewport coordinates, so a header scrolled sideways is
            // still hit correctly. Both the close mark test and the position inside the cell are
            // measured from it.
            const QRect cell(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
            // The close mark comes first; any other spot of the header goes on as a release on row
            // 0, the header row. Sections count from 0 and grid columns from 1, so section 2 is
            // passed as column 3.
            if (TTableBrowser::InCloseMark(cell, pos))
                m_tab->CloseBrowseColumn(section + 1);
            else
                m_tab->CatalogGridMouseUp(section + 1, 0, pos - cell.topLeft(), mouse->globalPosition().toPoint());
            return false;
        }
        if (watched == m_grid->viewport()) {
            // A release on the empty area beside or below the cells gives an invalid index and
            // does nothing. Model row 0 is grid row 1 here, because grid row 0 is the header.
            const QModelIndex at = m_grid->indexAt(pos);
            if (at.isValid())
                m_tab->CatalogGridMouseUp(at.column() + 1, at.row() + 1, pos - m_grid->visualRect(at).topLeft(),
                                             mouse->globalPosition().toPoint());
        }
        return false;
    }

private:
    TCatalogTab *m_tab;
    TCatalogGrid *m_grid;
};

// Drags out of the catalog tree, drops on the tree and on the window.
class TCatalogDragDrop : public QObject
{
public:
    // Installed on the tree's viewport and on the window, so one object sees presses in the tree
    // as well as drops anywhere on the window. The tab owns it.
    explicit TCatalogDragDrop(TCatalogTab *tab) : QObject(tab), m_tab(tab) {}

protected:
    // A press arms the drag, a move far enough starts it and a release disarms it. Press and
    // release are passed on so that the tree still selects; drag and drop events are consumed here
    // whether they are accepted or not.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(e);
            // Armed only by a left press on an item of the tree; a press that reaches the window
            // fails the `watched` test. The filter runs before the tree handles the press, so
            // lastCatalogSelectionMs still holds the time of the previous selection change, not of
            // one this press is about to cause.
            m_pressed = mouse->button() == Qt::LeftButton && watched == m_tab->trvCatalog->viewport()
                        && m_tab->trvCatalog->indexAt(mouse->position().toPoint()).isValid()
                        && MayStartTableDrag(QDateTime::currentMSecsSinceEpoch() - m_tab->lastCatalogSelectionMs);
            m_pressPoint = mouse->position().toPoint();
            return false;
        }
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            return false;
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(e);
            if (m_pressed && (mouse->buttons() & Qt::LeftButton)
                && TableDragDistanceReached(m_pressPoint, mouse->position().toPoint())) {
                // Disarmed before the drag starts, because StartTableDrag runs the drag to its end
                // and the button's release may never arrive here as a normal mouse event. Left
                // armed, the next move could start a second drag.
                m_pressed = false;
                m_tab->StartTableDrag();
                // The move is consumed even when StartTableDrag refuses, so the tree does not
                // treat it as its own.
                return true;
            }
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both event
            // types.
            auto *drag = static_cast<QDragMoveEvent *>(e);
            TTableDragData data;
            const QMimeData *mime = drag->mimeData();
            const bool table = DecodeTableDrag(mime, &data);
            // A table from this window's own tree is not taken; it offers
            // the DataBag drop targets instead.
            if ((table && data.sourceWindow != m_tab->TableDragSourceId()) || (!table && mime->hasUrls()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            // Enter and move both come through here, so this call repeats while the pointer moves
            // over the tree or the window.
            if (table && data.sourceWindow == m_tab->TableDragSourceId())
                m_tab->ShowDataBagDropTargets();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(e);
            drop->acceptProposedAction();
            // The drop finishes first; the wizards open afterwards.
            auto *copy = new QMimeData;
            // The event's mime data is only good while the drop is being handled, so each format's
            // bytes are copied into an object that can wait for the queued call.
            for (const QString &format : drop->mimeData()->formats())
                copy->setData(format, drop->mimeData()->data(format));
            // Queued, the lambda runs once control is back in the event loop and the drag source
            // has been released. It owns the copy and deletes it after DropOnWindow, which
            // therefore must not keep the pointer.
            QMetaObject::invokeMethod(
                m_tab,
                [tab = QPointer<TCatalogTab>(m_tab), copy] {
                    if (tab)
                        tab->DropOnWindow(copy);
                    delete copy;
                },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
        }
    }

private:
    TCatalogTab *m_tab;
    // True from a press that may become a drag until the release or the start of that drag.
    bool m_pressed = false;
    // Where the last press happened; the drag distance is measured from it. It is set on each
    // press, but read only while m_pressed is true.
    QPoint m_pressPoint;
};

// Empty for a null node and for one without a parent, so callers can compare the result with
// "Tables" or "Fields" without checking first.
QString ParentCaption(const TCatalogNode *node)
{
    return node && node->parent ? node->parent->text : QString();
}

} // namespace

// Looks through the tree's pop-up first, then the grid's, submenus included, and gives null for an
// unknown name. The pop-up code uses the result without a check, so an object name changed in
// BuildCatalogActions must be changed at its callers too.
QAction *TCatalogTab::CatalogAction(const QString &objectName) const
{
    for (QMenu *menu : {ppmMain, ppmAdditionalTasks})
        if (menu)
            if (auto *a = menu->findChild<QAction *>(objectName))
                return a;
    return nullptr;
}

// Needs the tree with its model, the grid and the list and comments panel with its layout to exist
// already. The hooks are assigned here, so a test that replaces one has to do it after this call.
void TCatalogTab::BuildCatalogActions()
{
    // The windows and the drag loop the catalog's commands end in.
    showScriptWindow = [this](const QString &caption, const QString &script) {
        TfrmSQLScript window(m_window);
        window.EditScript(caption, script);
    };
    // Connection() is asked when the runner is used, not when the hook is made, so the script goes
    // to the connection the tab has at that moment.
    showScriptRunner = [this](const QString &caption, const QString &script) {
        TfrmCustomQuery runner(m_window);
        runner.Execute(Connection(), script, caption);
    };
    // exec returns only when the drag has ended, which StartTableDrag relies on to take the drop
    // targets down afterwards. Copy is the one action offered.
    runTableDrag = [](QDrag *drag) { drag->exec(Qt::CopyAction); };

    // Makes one menu item. The object name is the key CatalogAction finds it by, and the tab as
    // the connection's context ends the connection when the tab goes.
    auto add = [this](QMenu *menu, const char *name, const QString &caption, std::function<void()> handler) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setParent(menu);
        connect(a, &QAction::triggered, this, [handler] { handler(); });
        return a;
    };

    ppmMain = new QMenu(m_window);
    ppmMain->setObjectName(QStringLiteral("ppmMain"));
    add(ppmMain, "Refresh1", QStringLiteral("Refresh"), [this] { RefreshCatalog(true); });
    add(ppmMain, "Copytoclipboard1", QStringLiteral("Copy to clipboard"), [this] {
        if (TCatalogNode *node = SelectedCatalogNode())
            QApplication::clipboard()->setText(node->text);
    });
    ppmMain->addSeparator();
    QMenu *gen = ppmMain->addMenu(QStringLiteral("Generate Code"));
    gen->setObjectName(QStringLiteral("ppmGenCode"));
    // A submenu is shown and hidden through its menu action, not through the QMenu, so the action
    // carries the name that ppmMainPopup looks up.
    gen->menuAction()->setObjectName(QStringLiteral("GenerateCode1"));
    gen->menuAction()->setParent(ppmMain);
    const struct {
        const char *name;
        const char *caption;
        TStatementKind kind;
    } generators[] = {{"SELECTstatement1", "SELECT statement", TStatementKind::Select},
                      {"INSERTstatement1", "INSERT statement", TStatementKind::Insert},
                      {"UPDATEstatement1", "UPDATE statement", TStatementKind::Update},
                      {"DELETEstatement1", "DELETE statement", TStatementKind::Delete},
                      {"CREATEVIEWstatement1", "CREATE VIEW statement", TStatementKind::CreateView},
                      {"DROPTABLEstatement1", "DROP TABLE statement", TStatementKind::DropTable},
                      {"DROPVIEWstatement1", "DROP VIEW statement", TStatementKind::DropView}};
    for (const auto &g : generators) {
        // Copied into a local so that the lambda holds the value; `g` refers to an array that is
        // gone when this method returns. GenerateStatement turns the int back into the kind.
        const int kind = int(g.kind);
        QAction *a = add(gen, g.name, QLatin1String(g.caption), [this, kind] { GenerateStatement(kind); });
        a->setParent(ppmMain);
    }
    add(ppmMain, "GenerateCREATETABLE1", QStringLiteral("Generate CREATE TABLE Statement..."),
        [this] { ShowCreateTableScript(); });
    // The selected node's caption is taken as the index name; the table comes from selectedTable
    // inside RebuildIndex.
    add(ppmMain, "RebuildIndex1", QStringLiteral("Rebuild Index..."), [this] {
        if (TCatalogNode *node = SelectedCatalogNode())
            RebuildIndex(node->text);
    });
    QAction *runProc = add(ppmMain, "RunProcedure1", QStringLiteral("Run Procedure..."), [this] { RunProcedureWizard(); });
    // Enabled by the pop-up once the stored-procedure wizard is installed.
    runProc->setEnabled(false);
    runProc->setToolTip(FeatureNotAvailableText());
    mnuAdditionalTasks = ppmMain->addMenu(QStringLiteral("Additional Tasks"));
    mnuAdditionalTasks->setObjectName(QStringLiteral("AdditionalTask1"));
    mnuAdditionalTasks->menuAction()->setObjectName(QStringLiteral("AdditionalTasks1"));
    mnuAdditionalTasks->menuAction()->setParent(ppmMain);
    ppmMain->addSeparator();
    add(ppmMain, "FindCatalogNode1", QStringLiteral("Find..."), [this] { FindCatalogNode(); });
    add(ppmMain, "ExpandView1", QStringLiteral("Expand View"), [this] { ExpandView(SelectedCatalogNode()); });
    add(ppmMain, "CollapseView1", QStringLiteral("Collapse View"), [this] { CollapseView(SelectedCatalogNode()); });
    // A QMenu does not show its items' tool tips by default, and the text set on the disabled "Run
    // Procedure..." would stay unseen without this.
    ppmMain->setToolTipsVisible(true);
    // The order matters: the item under the mouse is selected first because ppmMainPopup reads the
    // selection, and the items are set up before the menu shows. The position is in viewport
    // coordinates, hence the mapping through the viewport.
    connect(trvCatalog, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        SelectItemUnderMouse(trvCatalog, at);
        ppmMainPopup();
        ppmMain->popup(trvCatalog->viewport()->mapToGlobal(at));
    });

    ppmAdditionalTasks = new QMenu(m_window);
    ppmAdditionalTasks->setObjectName(QStringLiteral("ppmAdditionalTasks"));
    add(ppmAdditionalTasks, "Updaterecord1", QStringLiteral("Update record..."), [this] { BrowseRowOperation(0); });
    add(ppmAdditionalTasks, "Insertnewrecord1", QStringLiteral("Insert new record..."), [this] { BrowseRowOperation(1); });
    add(ppmAdditionalTasks, "Deletecurrentrecord1", QStringLiteral("Delete current record"),
        [this] { BrowseRowOperation(2); });
    ppmAdditionalTasks->addSeparator();
    QAction *apply = add(ppmAdditionalTasks, "ppmApplyFilter", QStringLiteral("Apply filter..."), [this] { ApplyBrowseFilter(); });
    QAction *clear = add(ppmAdditionalTasks, "ppmClearFilter", QStringLiteral("Clear filter"), [this] { ClearBrowseFilter(); });
    Q_UNUSED(apply);
    // Starts disabled; ppmAdditionalTasksPopup enables it whenever the table has a filter dialog.
    clear->setEnabled(false);
    ppmAdditionalTasks->addSeparator();
    add(ppmAdditionalTasks, "GenerateCREATETABLEstatement2", QStringLiteral("Generate CREATE TABLE statement..."),
        [this] { ShowCreateTableScript(); });
    add(ppmAdditionalTasks, "DrawERDiagram2", QStringLiteral("Draw E/R Diagram..."), [this] { m_host->ShowERDiagram(); });
    grdCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdCatalog, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        SelectItemUnderMouse(grdCatalog, at);
        ppmAdditionalTasksPopup();
        ppmAdditionalTasks->popup(grdCatalog->viewport()->mapToGlobal(at));
    });

    // Installed on the viewports because a scroll area's mouse events go there and not to the grid
    // or header widget itself.
    auto *mouse = new TCatalogGridMouse(this, grdCatalog);
    grdCatalog->viewport()->installEventFilter(mouse);
    grdCatalog->horizontalHeader()->viewport()->installEventFilter(mouse);

    auto *dragDrop = new TCatalogDragDrop(this);
    trvCatalog->setDragEnabled(false); // drags start here, by the rules of a table drag
    trvCatalog->setAcceptDrops(true);
    trvCatalog->viewport()->setAcceptDrops(true);
    trvCatalog->viewport()->installEventFilter(dragDrop);
    m_window->setAcceptDrops(true);
    m_window->installEventFilter(dragDrop);
    // Notes the time of each change of the current node for the drag filter's press test. The
    // connection belongs to this selection model: giving the view another model replaces the
    // selection model, and the time would then stay as it was.
    connect(trvCatalog->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { lastCatalogSelectionMs = QDateTime::currentMSecsSinceEpoch(); });

    // Hidden until LoadNodeComments meets a node that can have comments.
    pnlComments = new TCommentsPanel(pnlListNComment);
    pnlListNComment->layout()->addWidget(pnlComments);
    pnlComments->setVisible(false);
}

// ---- the pop-ups ------------------------------------------------------------------------------

void TCatalogTab::ppmMainPopup()
{
    TCatalogNode *node = SelectedCatalogNode();
    // With nothing selected the level is 0 and both captions are empty, and the class is worked
    // out from those.
    const int level = node ? node->Level() : 0;
    TCatalogNode *level2 = node ? node->AncestorAt(2) : nullptr;
    // Rows an extension added are nothing the pop-up acts on, whatever their captions.
    const bool extensionRow = node && node->kind == TCatalogNodeKind::ExtensionRow;
    // Apart from extension rows, the class depends on the level and on the captions of the two
    // parents, so renaming a folder such as "Tables" changes what the pop-up offers.
    const int nodeClass = extensionRow ? 6 : CatalogNodeClass(level, ParentCaption(node), ParentCaption(level2));
    // Rebuilding counts as possible only when the plug-in reports both dropping and creating an
    // index.
    const bool indexQueries = Plugin() && Plugin()->SupportsDropIndex() && Plugin()->SupportsCreateIndex();
    const bool level2UnderTables = !extensionRow && level == 2 && ParentCaption(node) == QLatin1String("Tables");
    const TTreePopupState state = TreePopupState(nodeClass, Plugin() != nullptr, indexQueries, level2UnderTables);

    CatalogAction(QStringLiteral("GenerateCREATETABLE1"))->setVisible(state.newTable);
    CatalogAction(QStringLiteral("GenerateCode1"))->setVisible(state.generateCode);
    CatalogAction(QStringLiteral("DROPTABLEstatement1"))->setVisible(state.dropTable);
    CatalogAction(QStringLiteral("DROPVIEWstatement1"))->setVisible(state.dropView);
    CatalogAction(QStringLiteral("RunProcedure1"))->setVisible(state.runProcedure);
    QAction *rebuild = CatalogAction(QStringLiteral("RebuildIndex1"));
    rebuild->setVisible(state.rebuildIndex);
    // Enabled again first, because an earlier opening may have disabled it for another index. Only
    // a visible item with a selected table is then tested by RebuildIndexEnabled.
    rebuild->setEnabled(true);
    if (state.rebuildIndex && selectedTable)
        rebuild->setEnabled(RebuildIndexEnabled(selectedTable, Connection(), Plugin(), node->text));
    // Filled before the next line looks at it: the "Additional Tasks" entry is hidden when the
    // plug-in's tasks leave the menu empty.
    BuildAdditionalTasksMenu();
    mnuAdditionalTasks->menuAction()->setVisible(!mnuAdditionalTasks->actions().isEmpty());
    ppmMainTasksPopup(state.newTable, level2UnderTables);
}

void TCatalogTab::ppmAdditionalTasksPopup()
{
    // Null when the selection does not belong to a table node. The row and filter items are then
    // hidden, while the CREATE TABLE and diagram items stay.
    TCatalogNode *tableNode = GetTableNodeOf(SelectedCatalogNode());
    CatalogAction(QStringLiteral("DrawERDiagram2"))->setEnabled(m_host->ToolAvailable(ICatalogTabHost::Tool::ERDiagram));
    for (const char *name : {"Updaterecord1", "Insertnewrecord1", "Deletecurrentrecord1", "ppmApplyFilter", "ppmClearFilter"})
        CatalogAction(QLatin1String(name))->setVisible(tableNode != nullptr);
    if (!tableNode)
        return;
    // The test is whether a filter dialog exists, not whether it holds a condition.
    // ClearBrowseFilter destroys the dialog, which disables the item at the next opening.
    if (TDBTable *table = TableOfNode(tableNode))
        CatalogAction(QStringLiteral("ppmClearFilter"))->setEnabled(table->filterDialog != nullptr);
}

// ---- statement templates ----------------------------------------------------------------------

void TCatalogTab::GenerateStatement(int kind)
{
    const auto statement = TStatementKind(kind);
    TCatalogNode *tableNode = GetTableNodeOf(SelectedCatalogNode());
    // A selection outside any table gets a message; a table node that stands for no loaded table
    // ends silently below.
    if (!tableNode) {
        ShowError(TStatementGenerator::NoTableMessage());
        return;
    }
    TDBTable *table = TableOfNode(tableNode);
    if (!table)
        return;
    TStatementGenerator generator(Connection(), Plugin(), GlobalParamChar);
    QString text = generator.Generate(statement, table);
    // Empty text means nothing to insert. It is an error only when the generator also gives an
    // error text; otherwise the command just ends.
    if (text.isEmpty()) {
        if (!generator.Error().isEmpty())
            ShowError(generator.Error());
        return;
    }
    // Only the kinds PassesFormatter names go through the window's formatter, and they do so
    // before the text reaches the editor.
    if (TStatementGenerator::PassesFormatter(statement))
        text = m_host->FormatStatement(text);
    m_host->InsertIntoEditor(text);
}

void TCatalogTab::GenerateSelectStatement(const QString &prefix)
{
    // Only whether `prefix` is empty counts; its text is not used. An empty one gives a SELECT
    // statement, any other a CREATE VIEW statement.
    GenerateStatement(int(prefix.isEmpty() ? TStatementKind::Select : TStatementKind::CreateView));
}

void TCatalogTab::ShowCreateTableScript()
{
    TCatalogNode *tableNode = GetTableNodeOf(SelectedCatalogNode());
    if (!tableNode)
        return;
    TStatementGenerator generator(Connection(), Plugin(), GlobalParamChar);
    QString script, caption;
    SetBusyCursor(true);
    const bool ok = generator.CreateTableScript(TableList, tableNode->text, &script, &caption);
    // Reset before the result is looked at, so neither the error box nor the script window opens
    // under a busy cursor.
    SetBusyCursor(false);
    if (!ok) {
        if (!generator.Error().isEmpty())
            ShowError(generator.Error());
        return;
    }
    showScriptWindow(caption, script);
}

// ---- browsing ---------------------------------------------------------------------------------

bool TCatalogTab::BrowseTableData(const QString &name)
{
    Q_UNUSED(name); // the selected table is browsed, quoted part by part
    // Everything below works on selectedTable, so a caller that means a certain table must set it
    // first. The result says whether the rows are filtered, which callers use for the icon of the
    // "Browse Data" node.
    if (!selectedTable) {
        ShowInfo(TTableBrowser::NoTableMessage());
        return false;
    }
    grdCatalog->ResetSort();
    // Stays null when the table has no filter dialog or one of another type, and the browse then
    // gets no filter. It is declared out here so that it lives through the Browse call.
    std::unique_ptr<TTableFilterSource> filter;
    if (auto *dialog = dynamic_cast<TfrmBDFilter *>(selectedTable->filterDialog.get()))
        filter = std::make_unique<TTableFilterSource>(dialog, selectedTable, Connection());
    TTableBrowser browser(Connection(), Plugin());
    const TBrowseOutcome outcome = browser.Browse(selectedTable, filter.get(), TBrowseSettings::Current(), grdCatalog);
    // Columns are fitted and drill-down targets made only for a browse that ran. The targets come
    // from the query actually executed, so they match the columns in the grid.
    if (outcome.ran) {
        m_host->FitCatalogGridColumns(grdCatalog);
        CreateCatalogGridHeaderObjects(outcome.query, selectedTable);
    }
    if (!outcome.leftOut.isEmpty())
        ShowSkippedColumnsHint(outcome.leftOut);
    return outcome.filtered;
}

// The notice about the columns a browse left out: the hints window near the
// grid's bottom right, for 5.5 seconds or until a click.
void TCatalogTab::ShowSkippedColumnsHint(const QString &leftOut)
{
    if (!frmUserHints)
        return;
    const QString text = TTableBrowser::HintText(leftOut);
    // The text goes in before any highlighting, since the highlights mark words in the text
    // already shown.
    frmUserHints->SetHintText(text);
    frmUserHints->HighlightWord(QStringLiteral("IMPORTANT:"), true, false, Qt::red, 0);
    frmUserHints->HighlightWord(QStringLiteral("Edit->Option"), true, true, Qt::blue, 0);
    // The list of names alone, bold: a short name may occur in the words around it.
    const QString shown = frmUserHints->txtMain->toPlainText();
    // The marker is 9 characters long with its line break, so found at 40 the list starts at 49.
    // Not found gives -1 + 9 = 8, which the test below rejects, and the names stay plain.
    const int listAt = int(shown.indexOf(QStringLiteral("skipped:\n"))) + 9;
    if (listAt >= 9) {
        QTextCursor cursor(frmUserHints->txtMain->document());
        cursor.setPosition(listAt);
        // Keeping the anchor selects exactly the list's length from its start. This relies on
        // HintText placing `leftOut` unchanged right after the marker.
        cursor.setPosition(listAt + int(leftOut.size()), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        format.setForeground(Qt::black);
        cursor.mergeCharFormat(format);
    }
    // 300 pixels left of and 150 above the grid's bottom right corner: on a grid of 800 by 600
    // that is (500, 450), then turned into screen coordinates.
    frmUserHints->PlaceAt(grdCatalog->mapToGlobal(QPoint(grdCatalog->width() - 300, grdCatalog->height() - 150)));
    frmUserHints->ShowFor(5500);
}

void TCatalogTab::CloseBrowseColumn(int gridColumn)
{
    // Does nothing while column hiding is switched off in the configuration, or for a grid column
    // below 1.
    if (!TabrixConfiguration::Instance()->GetColumnHidingEnabled() || gridColumn < 1)
        return;
    if (!selectedTable) {
        ShowInfo(TTableBrowser::NoTableMessage());
        return;
    }
    // Collected from column 0 on, so that a caption's place in the list equals its grid column:
    // for column 3 the caption is captions[3]. Row 0 is the header.
    QStringList captions;
    for (int c = 0; c < grdCatalog->GridColumnCount(); ++c)
        captions << grdCatalog->GetGridCellText(c, 0);
    QString error;
    TTableBrowser browser(Connection(), Plugin());
    if (!browser.CloseColumn(selectedTable, captions, gridColumn, &error)) {
        ShowError(error);
        return;
    }
    // Browsed again so that the grid follows the shortened list. The name passed here has no
    // effect, as BrowseTableData uses selectedTable.
    BrowseTableData(selectedTable->GetQualifiedName());
}

void TCatalogTab::BrowseDataNodeSelected(TCatalogNode *node)
{
    if (!node || !node->parent)
        return;
    // The parent's caption does not choose the table; selectedTable must already be the table this
    // node belongs to.
    const bool filtered = BrowseTableData(node->parent->text);
    // This outcome is built only to let NodeImage choose the icon for filtered or unfiltered rows;
    // nothing else of it is used.
    catalogModel->SetIcon(node, TBrowseOutcome{false, filtered, {}, {}, -1}.NodeImage());
}

void TCatalogTab::ApplyBrowseFilter()
{
    TCatalogNode *tableNode = GetTableNodeOf(SelectedCatalogNode());
    TDBTable *table = tableNode ? TableOfNode(tableNode) : nullptr;
    if (!table)
        return;
    TfrmBDFilter *filter = TfrmBDFilter::ForTable(table, Connection());
    if (!filter)
        return;
    // The dialog's result is not looked at: the table is browsed again however the dialog was
    // closed, with whatever condition it then holds.
    filter->Execute(table->GetHolder());
    // Set before browsing, because BrowseTableData reads the table and its filter dialog from here
    // and not from the name.
    selectedTable = table;
    const bool filtered = BrowseTableData(tableNode->text);
    if (TCatalogNode *browse = GetBrowseDataNode(tableNode))
        catalogModel->SetIcon(browse, filtered ? 13 : 49);
}

void TCatalogTab::ClearBrowseFilter()
{
    TCatalogNode *tableNode = GetTableNodeOf(SelectedCatalogNode());
    if (!tableNode || !selectedTable)
        return;
    // Destroys the dialog together with its conditions. The browse that follows finds no dialog,
    // runs unfiltered and puts the unfiltered icon back.
    selectedTable->filterDialog.reset();
    BrowseTableAgain(tableNode);
}

void TCatalogTab::BrowseTableAgain(TCatalogNode *tableNode)
{
    if (!tableNode)
        return;
    const bool filtered = BrowseTableData(tableNode->text);
    // Looked up after the browse; a table node without a "Browse Data" child is browsed all the
    // same and no icon changes.
    if (TCatalogNode *browse = GetBrowseDataNode(tableNode))
        catalogModel->SetIcon(browse, filtered ? 13 : 49);
}

TDBTable *TCatalogTab::SelectedNodeTableToUse(TCatalogNode **tableNode)
{
    TCatalogNode *node = GetTableNodeOf(SelectedCatalogNode());
    TDBTable *table = node ? TableOfNode(node) : nullptr;
    if (!table)
        return nullptr;
    // Asked only once a table is found, so a selection without one never brings up the busy box.
    // `*tableNode` is written on success alone; callers set it to null beforehand.
    if (CatalogConnectionBusy()) {
        ShowError(TDirectDB::BusyText());
        return nullptr;
    }
    if (tableNode)
        *tableNode = node;
    return table;
}

void TCatalogTab::BrowseRowOperation(int operation)
{
    TCatalogNode *tableNode = nullptr;
    TDBTable *table = SelectedNodeTableToUse(&tableNode);
    if (!table)
        return;
    // Grid rows count the header as row 0, as the editing reads them.
    const int row = grdCatalog->currentRow() + 1;
    bool changed = false;
    // The leading :: in the cases picks the free editing functions; without it the compiler would
    // find the tab's own methods of the same names.
    switch (operation) {
    case 0:
        // A current row of 4 becomes grid row 5, while -1, no current row, becomes 0 and is
        // skipped. Deleting makes the same test; inserting needs no row.
        if (row >= 1)
            ::UpdateBrowseRow(grdCatalog, row, table->GetHolder(), Connection(), Plugin(), m_window, 1);
        return; // the grid shows the new values
    case 1:
        changed = ::InsertBrowseRow(table->GetHolder(), Connection(), Plugin(), m_window);
        break;
    default:
        if (row >= 1)
            changed = ::DeleteBrowseRow(grdCatalog, row, table->GetHolder(), Connection(), m_window, 1);
        break;
    }
    // Only an insert or delete that reports a change reads the table again, so a cancelled one
    // leaves the grid and its position alone.
    if (changed) {
        selectedTable = table;
        BrowseTableAgain(tableNode);
    }
}

// ---- indexes, procedures, plug-in tasks -------------------------------------------------------

void TCatalogTab::RebuildIndex(const QString &indexName)
{
    if (!Plugin() || !selectedTable)
        return;
    // Asked before the script is built, because building it is given the connection that a run may
    // be holding.
    if (CatalogConnectionBusy()) {
        ShowError(TDirectDB::BusyText());
        return;
    }
    const QString script = RebuildIndexScript(Plugin(), Connection(), selectedTable, indexName);
    const QString caption = QStringLiteral("Rebuilding Index: ") + indexName;
    showScriptRunner(caption, script);
}

void TCatalogTab::BuildAdditionalTasksMenu()
{
    // Both menus get the same tasks each time the tree's pop-up opens, although only the first
    // belongs to that pop-up.
    FillAdditionalTasksMenu(mnuAdditionalTasks);
    FillAdditionalTasksMenu(mnuAdminAdditionalTasks);
}

void TCatalogTab::RunAdminTask(const QString &taskName)
{
    TPluginHolder holder;
    // Without a selected table the holder stays empty and the task window opens with no object.
    if (selectedTable) {
        // While a run holds the connection the details are not loaded, and the task works with
        // what the table already has.
        if (!CatalogConnectionBusy())
            selectedTable->LoadDetails(Plugin(), false);
        holder.schema = selectedTable->GetOwner();
        holder.objectName = selectedTable->GetName();
        holder.fullObjectName = selectedTable->GetQualifiedName();
        holder.table = selectedTable;
    }
    TfrmAdminTask window(m_window);
    window.Execute(Connection(), Plugin(), holder, taskName);
}

// ---- comments ---------------------------------------------------------------------------------

void TCatalogTab::RefreshCommentTableState()
{
    // Without a live connection the comments are dropped unsaved, and the panel is left with
    // nothing to show.
    if (!Connection() || !Connection()->connected) {
        objectComments.reset();
        if (pnlComments)
            pnlComments->SetComments(nullptr);
        return;
    }
    // A refresh may follow a new connect: the comments are made afresh for it.
    if (pnlComments && objectComments) {
        // Edits still in the panel belong to the old comments object, so they are saved before the
        // new one replaces it.
        pnlComments->SaveLocal();
        pnlComments->SaveRemote();
    }
    objectComments = std::make_shared<TObjectComments>(Connection(), Plugin(), m_host->ConnectionKey());
    // The comment table is looked for when comments are first shown, so a
    // refresh from the cache lists nothing.
    commentTableLooked = false;
    pnlComments->SetComments(objectComments.get());
}

void TCatalogTab::LoadNodeComments(TCatalogNode *node)
{
    if (!pnlComments)
        return;
    const int kind = catalogNodeKind;
    // 5 is a table, 7 a view, 8 a procedure, 10 a column and 11 an index, as the labels below
    // show. The kind is the tab's catalogNodeKind, so that must be set for `node` before this is
    // called.
    const bool applies = node && (kind == 5 || kind == 7 || kind == 8 || kind == 10 || kind == 11);
    pnlComments->setVisible(applies && objectComments);
    if (!objectComments)
        return;
    // Runs once after each refresh, at the first node that can have comments; the flag then keeps
    // later selections from asking again.
    if (applies && !commentTableLooked) {
        objectComments->RefreshTableState();
        commentTableLooked = true;
    }
    QString label, object, part, code;
    const QString table = selectedTable ? selectedTable->GetQualifiedName() : QString();
    // Tables, columns and indexes are stored under the table's qualified name, views and
    // procedures under the node's caption. Column SALARY of HR.EMP gives the label "Column -
    // HR.EMP (SALARY)", object "HR.EMP", part "SALARY" and code "TF". Only kind 11 reaches the
    // default case.
    if (applies) {
        switch (kind) {
        case 5:
            label = QStringLiteral("Table - ") + table, object = table, code = QStringLiteral("TB");
            break;
        case 10:
            label = QStringLiteral("Column - ") + table + QStringLiteral(" (") + node->text + QLatin1Char(')');
            object = table, part = node->text, code = QStringLiteral("TF");
            break;
        case 7:
            label = QStringLiteral("View - ") + node->text, object = node->text, code = QStringLiteral("VW");
            break;
        case 8:
            label = QStringLiteral("Procedure - ") + node->text, object = node->text, code = QStringLiteral("PR");
            break;
        default:
            label = QStringLiteral("Index - ") + table + QStringLiteral(" (") + node->text + QLatin1Char(')');
            object = table, part = node->text, code = QStringLiteral("IN");
            break;
        }
    }
    // Called for other nodes too, with all four texts empty, so the panel does not stay on the
    // previous object.
    pnlComments->ShowObject(label, object, part, code);
}

void TCatalogTab::SaveNodeComments()
{
    if (!pnlComments)
        return;
    // Saving comes first because it needs both the panel's text and the comments object.
    if (objectComments) {
        pnlComments->SaveLocal();
        pnlComments->SaveRemote();
    }
    // The panel is given a plain pointer, so it lets go before the object is destroyed. Until
    // RefreshCommentTableState makes a new one, LoadNodeComments keeps the panel hidden.
    pnlComments->SetComments(nullptr);
    pnlComments->setVisible(false);
    objectComments.reset();
}

// ---- drag and drop ----------------------------------------------------------------------------

QString TCatalogTab::TableDragSourceId() const
{
    // The tab's address in hexadecimal, so a tab at 0x1f40 gives "tabrix-query-window-1f40". Tabs
    // open at the same time never share one, but an address can be reused after a tab has closed.
    return QStringLiteral("tabrix-query-window-") + QString::number(quintptr(this), 16);
}

bool TCatalogTab::StartTableDrag()
{
    TCatalogNode *node = SelectedCatalogNode();
    if (!node || node->Level() < 2 || !selectedTable)
        return false;
    const QString parent = ParentCaption(node);
    // In the integrated layout with the query tab shown, a column may be dragged as well. What
    // travels is still the owner and name of its table, not the column.
    const bool columnInIntegrated = m_host->IsIntegratedLayout() && m_host->IsQueryTabShown()
                                    && parent == QLatin1String("Fields");
    if (parent != QLatin1String("Tables") && parent != QLatin1String("Views") && !columnInIntegrated)
        return false;
    // Not deleted here: Qt disposes of a QDrag itself once its exec has finished.
    auto *drag = new QDrag(trvCatalog);
    drag->setMimeData(
        EncodeTableDrag({TableDragSourceId(), selectedTable->GetOwner(), selectedTable->GetName()}, Connection()));
    // The flag and the drop targets have to be up before the drag runs, since control comes back
    // only when it is over. trvCatalogEndDrag follows whatever the drag's outcome was.
    tableDragging = true;
    ShowDataBagDropTargets();
    runTableDrag(drag);
    trvCatalogEndDrag();
    // True means the drag was carried out, not that something accepted it.
    return true;
}

void TCatalogTab::DropOnWindow(const QMimeData *mime)
{
    if (!mime)
        return;
    TTableDragData data;
    // A table is tried first and ends the method on every path, so a drop that carries both a
    // table and files is handled as a table only.
    if (DecodeTableDrag(mime, &data)) {
        if (data.sourceWindow == TableDragSourceId())
            return;
        TDirectDB *source = nullptr;
        // The call comes through the event queue after the drop, so the source window is looked up
        // again by its id and may be gone by now.
        if (!m_host->FindDragSource(data.sourceWindow, &source)) {
            ShowError(QStringLiteral("The window the table came from is closed"));
            return;
        }
        TTableExportRequest request;
        // A refused or failed preparation ends here without a message from this method.
        if (!PrepareTableExport(data, source, Connection(), &request))
            return;
        if (tableExport)
            tableExport(request);
        else
            ShowInfo(FeatureNotAvailableText());
        return;
    }
    if (mime->hasUrls()) {
        // Each hook hands one file to a window of the host; ImportDroppedFiles gets the whole list
        // of URLs together with these three ways to open a file.
        TFileDropHooks hooks;
        hooks.dataBag = [this](const QString &file) { m_host->ShowDataBagExport(file); };
        hooks.textImport = [this](const QString &file) { m_host->ShowTextImportWizard(file); };
        hooks.excelImport = [this](const QString &file) { m_host->ShowExcelImporter(file); };
        ImportDroppedFiles(mime->urls(), hooks);
    }
}
