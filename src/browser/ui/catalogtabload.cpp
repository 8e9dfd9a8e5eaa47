// Loading the catalog and filling the Catalog tab's tree: the table,
// procedure and extension lists read through the loader, the tree's folders
// and nodes as they expand, a refresh, and the owner and catalog filters.
#include "browser/ui/catalogtab.h"
#include "browser/catalogtabhost.h"
#include "browser/ui/catalogtab_p.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/tabrixconfig.h"
#include "browser/catalogcache.h"
#include "browser/catalogfill.h"
#include "browser/catalogtreemodel.h"
#include "browser/objectdetails.h"
#include "catalog/dbplugin.h"
#include "catalog/extendednode.h"
#include "dbaccess/directdb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QTreeWidget>

using Kind = TCatalogNodeKind;

namespace {

// Entry 0 of the owner list. The same text is stored as the setting when it is chosen, so
// CatalogListingOwner must recognise it and turn it into no owner.
QString AllUsersText()
{
    return QStringLiteral("<All Users>");
}

} // namespace

// ---- loading ----------------------------------------------------------------------------------

TCatalogLoader CatalogTabParts::LoaderOf(TCatalogTab *w)
{
    // The loader is made anew for each call, so it works with the connection and plug-in of the
    // moment, on the tab's own lists.
    return TCatalogLoader(w->Connection(), w->Plugin(), w->TableList, w->ExtendedTableList, w->ProcedureList);
}

// More than a query: when it returns true it has also written the busy text to the status panel.
// Without a connection only the host's running state counts, so callers that need a connection
// test for it themselves.
bool TCatalogTab::CatalogConnectionBusy()
{
    if (!m_host->IsRunning() && !(Connection() && Connection()->IsBusy()))
        return false;
    m_host->SetStatusPanelText(4, TDirectDB::BusyText());
    return true;
}

QString TCatalogTab::CatalogListingOwner() const
{
    if (!Connection() || !cmbUsers->isEnabled())
        return {};
    QString saved = ReadSetting(QStringLiteral("U_") + Connection()->GetDataSourceDisplayName(0), QString());
    if (saved == AllUsersText())
        saved.clear();
    // Entry 0 or no selection falls back on the saved owner, so a listing can be filtered before
    // the list of owners is filled. With "SALES" saved and nothing selected the result is "SALES";
    // with "<All Users>" saved it is empty, and no owner filter applies.
    if (cmbUsers->currentIndex() <= 0)
        return saved;
    return cmbUsers->currentText();
}

void TCatalogTab::ClearTableCollections()
{
    // The selected table is dropped before the lists delete their tables, so the pointer is not
    // left on a deleted one.
    selectedTable = nullptr;
    TableList.DeleteAll();
    ExtendedTableList.DeleteAll();
}

bool TCatalogTab::LoadTableList(TDBTableCollection &collection, int group, const QString &typeName, bool emptyFirst)
{
    // This empties both table lists, whichever collection was passed. To gather several groups in
    // one list, pass true for the first call only, as RefreshCatalog does.
    if (emptyFirst)
        ClearTableCollections();
    return LoaderOf(this).LoadTableList(collection, group, typeName, false, CatalogListingOwner(), txtFilter->text());
}

bool TCatalogTab::LoadTableColumns(TDBTable *table, bool onlyIfNotLoaded)
{
    if (!table)
        return false;
    // Tested before the busy check, so columns already read stay available while a query runs on
    // the connection.
    if (onlyIfNotLoaded && table->GetHolder()->fields)
        return true;
    if (CatalogConnectionBusy())
        return false;
    // New columns make the catalog differ from the saved cache, so the mark is updated with them.
    // The result below is taken from the holder, not from the loader: true means that a column
    // list is really there.
    catalogChanged = true;
    m_host->UpdateCacheMark();
    LoaderOf(this).LoadTableColumns(table, onlyIfNotLoaded);
    return table->GetHolder()->fields != nullptr;
}

// Looks the table up in the lists already loaded and reports a name that is not among them; the
// database is not asked for a missing table.
bool TCatalogTab::LoadTableColumns(const QString &owner, const QString &name, bool onlyIfNotLoaded)
{
    TDBTable *table = LoaderOf(this).FindTable(owner, name);
    if (!table) {
        ShowError(QualifyName(owner, name) + QStringLiteral(" not found in the list of available tables"));
        return false;
    }
    return LoadTableColumns(table, onlyIfNotLoaded);
}

bool TCatalogTab::LoadIndexes(TDBTableHolder *holder, bool onlyIfNotLoaded)
{
    // One return serves two cases: a null holder gives false, and indexes that are already loaded
    // give true without touching the connection.
    if (!holder || (onlyIfNotLoaded && holder->indexes))
        return holder != nullptr;
    if (CatalogConnectionBusy())
        return false;
    LoaderOf(this).LoadIndexes(holder, onlyIfNotLoaded);
    return holder->indexes != nullptr;
}

bool TCatalogTab::LoadTableKeys(TDBTableHolder *holder, bool onlyIfNotLoaded)
{
    if (!holder)
        return false;
    // Unlike columns and indexes, keys have no early exit for a loaded list here. The loader
    // decides that from onlyIfNotLoaded, so a busy connection gives false even when the keys were
    // read before. True means that the loader was called, not that keys were found.
    if (CatalogConnectionBusy())
        return false;
    LoaderOf(this).LoadTableKeys(holder, onlyIfNotLoaded, TabrixConfiguration::Instance()->GetDrillDownEnabled());
    return true;
}

bool TCatalogTab::LoadTableKeys(TDBTable *table, bool onlyIfNotLoaded)
{
    return table && LoadTableKeys(table->GetHolder(), onlyIfNotLoaded);
}

// Takes the owner from the list alone: entry 0, or a disabled list, leaves it empty.
void TCatalogTab::LoadProcedureList()
{
    QString owner;
    if (cmbUsers->isEnabled() && cmbUsers->currentIndex() > 0)
        owner = cmbUsers->currentText();
    LoaderOf(this).LoadProcedureList(owner);
}

// ---- the tree ---------------------------------------------------------------------------------

void TCatalogTab::ResetCatalogTree()
{
    // Empties the tree for a refresh but keeps its fixed folders. If one of the three folders is
    // missing, the method stops there and leaves the rest of the tree alone. The data types folder
    // is not emptied here; RefreshCatalog does that just before filling it.
    selectedTable = nullptr;
    for (Kind k : {Kind::TablesFolder, Kind::ViewsFolder, Kind::ProceduresFolder}) {
        TCatalogNode *n = catalogModel->RootChild(k);
        if (!n)
            return;
        // Collapsed first, so that opening the folder later counts as a new expansion and can load
        // its content again.
        trvCatalog->collapse(catalogModel->IndexOf(n));
        catalogModel->ClearChildren(n);
    }
    TCatalogNode *root = catalogModel->Root();
    for (int i = 0; i < root->ChildCount(); ++i) {
        TCatalogNode *n = root->Child(i);
        if (n->kind != Kind::ExtendedTypeFolder)
            continue;
        trvCatalog->collapse(catalogModel->IndexOf(n));
        catalogModel->ClearChildren(n);
        // The placeholder keeps the empty folder expandable and tells OnCatalogNodeExpanding that
        // its tables are still to be read.
        catalogModel->AddPlaceholder(n);
    }
    if (Plugin()) {
        RemoveExtensionNodes();
        Plugin()->ClearExtendedNodes();
    }
}

void TCatalogTab::RemoveExtensionNodes()
{
    TCatalogNode *root = catalogModel->Root();
    TCatalogNode *types = catalogModel->RootChild(Kind::DataTypesFolder);
    if (!types)
        return;
    // Extension nodes are appended to the root, so they stand behind the data types folder, while
    // extended type folders are inserted before it. With that folder at row 5 and eight children,
    // rows 7 and 6 go and the loop ends at six. Removing from the end keeps the folder's own row
    // unchanged.
    while (root->ChildCount() > types->Row() + 1)
        catalogModel->RemoveNode(root->Child(root->ChildCount() - 1));
    // No node refers to the rows and extensions any more.
    ClearExtensionData();
}

void TCatalogTab::FillTableNodes()
{
    TCatalogNode *tables = GetTablesNode();
    TCatalogNode *views = GetViewsNode();
    TCatalogNode *system = GetSystemTablesNode();
    if (!tables || !views || !system)
        return;
    for (TCatalogNode *n : {tables, views, system})
        catalogModel->ClearChildren(n);
    if (TableList.Count() == 0)
        DebugLog(QStringLiteral("WARNING: There are no objects in the table list"));
    // Starts at -1 so that 0 percent counts as a change. The callback may repeat a value, and only
    // a new one updates the panel and handles messages: 0, 0, 1 gives two updates.
    int shown = -1;
    const bool triggers = Plugin() && Plugin()->SupportsTriggers();
    const CatalogFill::TableNodes nodes =
        CatalogFill::TableFolderNodes(TableList, triggers, Plugin() != nullptr, [&](int percent) {
            if (percent == shown)
                return;
            shown = percent;
            m_host->SetStatusPanelText(4, QStringLiteral("Populating table. ") + QString::number(percent)
                                      + QStringLiteral(" % done."));
            ProcessPendingMessages();
        });
    // The nodes are added only when all of them are built, so messages handled during the progress
    // display never meet half-filled folders.
    catalogModel->AddNodes(tables, nodes.tables);
    catalogModel->AddNodes(system, nodes.systemTables);
    catalogModel->AddNodes(views, nodes.views);
}

void TCatalogTab::FillProcedureNodes()
{
    // Only appends; the caller must have cleared the folder, or a placeholder and older nodes
    // would stay beside the new ones.
    if (TCatalogNode *procs = GetProceduresNode())
        catalogModel->AddNodes(procs, CatalogFill::ProcedureNodes(ProcedureList, Plugin() != nullptr));
}

void TCatalogTab::FillDataTypeNodes()
{
    if (TCatalogNode *types = GetDataTypesNode(); types && Connection())
        catalogModel->AddNodes(types, CatalogFill::DataTypeNodes(Connection()->TypeInfoList()));
}

void TCatalogTab::AddExtensionNodes()
{
    if (!Plugin() || !Connection() || CatalogConnectionBusy())
        return;
    // The plug-in gets "%" when no single owner is chosen, not the empty string that the table
    // listing uses.
    const QString owner = cmbUsers->currentIndex() > 0 ? cmbUsers->currentText() : QStringLiteral("%");
    // Old nodes go before new ones are made, since this also frees the rows and definitions they
    // point to. A busy connection returned earlier, so in that case the existing nodes stay.
    RemoveExtensionNodes();
    // The window keeps its own extensions: the plug-in is shared by every
    // window, each bound to its own schema and refreshed on its own.
    Plugin()->ClearExtendedNodes();
    Plugin()->processExtensions(Connection(), owner, QString());
    for (TExtendedNode *extension : Plugin()->TakeExtendedNodes()) {
        // The tab takes over the extension here and keeps it until ClearExtensionData; the node
        // and its row only point to it. The row holds just the name, as the only value an
        // extension's top node can give to its query.
        extensionDefinitions.emplace_back(extension);
        TCatalogNode *n = catalogModel->AddNode(
            catalogModel->Root(), {extension->name, Kind::ExtensionNode, CatalogFill::kIconExtension, {}, {}, {}});
        n->data = AddExtensionRow({extension->name}, extension);
    }
}

void TCatalogTab::LoadExtendedTables(TCatalogNode *folder)
{
    if (!folder)
        return;
    // The type name is derived from the folder's caption, here and again in
    // FillExtendedTableNodes, so both work on the same type. The list is not emptied first because
    // it is shared by the folders of all extended types.
    LoaderOf(this).LoadTableList(ExtendedTableList, kGroupNamedType, GetRealTableTypeName(folder->text), false,
                                 CatalogListingOwner(), txtFilter->text());
    FillExtendedTableNodes(folder);
}

void TCatalogTab::FillExtendedTableNodes(TCatalogNode *folder)
{
    if (!folder)
        return;
    // Cleared on each fill, which also removes a placeholder and makes repeated calls leave one
    // set of nodes.
    catalogModel->ClearChildren(folder);
    catalogModel->AddNodes(folder, CatalogFill::ExtendedTableNodes(ExtendedTableList, GetRealTableTypeName(folder->text),
                                                                   Plugin() != nullptr));
}

void TCatalogTab::EnsureProceduresLoaded()
{
    TCatalogNode *node = GetProceduresNode();
    // A placeholder or an empty folder both count as not loaded, so a database without procedures
    // is asked again on each call. While the connection is busy the placeholder stays, and a later
    // call can still load.
    if (!node || !(node->HasPlaceholder() || node->ChildCount() == 0) || !Connection() || !Connection()->connected
        || CatalogConnectionBusy())
        return;
    // The placeholder must go first, because FillProcedureNodes only adds nodes.
    catalogModel->ClearChildren(node);
    catalogChanged = true;
    m_host->UpdateCacheMark();
    LoadProcedures();
}

void TCatalogTab::LoadProcedures()
{
    m_host->SetStatusPanelText(4, QStringLiteral("Retrieving stored procedures. Please wait..."));
    // Pending messages are handled after each new status text so that it can appear before the
    // next step blocks the window.
    ProcessPendingMessages();
    LoadProcedureList();
    m_host->SetStatusPanelText(4, QStringLiteral("Populating controls. Please wait..."));
    ProcessPendingMessages();
    FillProcedureNodes();
    m_host->SetStatusPanelText(4, QString());
}

// Rebuilds the lists and the tree from the cache or the database. Force skips only the test
// whether the catalog is on show; a running query, another refresh or a missing connection still
// stops it. The order matters: save the tree state, empty the tree, fill the lists, build the
// nodes, restore the state.
void TCatalogTab::RefreshCatalog(bool force)
{
    if (m_host->IsRunning()) {
        ShowError(QStringLiteral("Catalog cannot be refreshed when the database connection is busy running a query "
                                 "in the back ground"));
        return;
    }
    if (!force) {
        const bool catalogShown = m_host->IsCatalogTabShown()
                                  || (m_host->IsQueryTabShown() && m_host->IsIntegratedTreeVisible());
        if (!catalogShown)
            return;
    }
    if (refreshInProgress) {
        DebugLog(QStringLiteral("One request for catalog refresh is already in progress. Cannot issue another one."));
        return;
    }
    if (!Connection() || !Connection()->connected)
        return;
    if (expandingView) {
        // The tree is being walked: the refresh follows once the walk has stopped.
        refreshAfterExpand = qMax(refreshAfterExpand, force ? 2 : 1);
        stopExpandView = true;
        return;
    }
    // Must be taken before ResetCatalogTree, which collapses and empties the folders whose state
    // it records.
    const TTreeViewState kept = SaveTreeViewState();
    SetBusyCursor(true);
    ProcessPendingMessages();
    const bool readCache = cacheMayBeRead && catalogCaching && CatalogCacheExists();
    // Permission to read the cache is used up by one refresh, so the next one goes to the
    // database. A successful change of database in cmbCatalogClick grants it again when caching is
    // on.
    if (readCache)
        cacheMayBeRead = false;
    selectedTable = nullptr;
    ShowCatalogDetailView(2);
    // Messages are handled several times below, so another refresh request can arrive meanwhile;
    // this flag turns it away until the tree is complete.
    refreshInProgress = true;
    m_host->SetCatalogRefreshRunning(true);
    ResetCatalogTree();
    ExtendedTableTypes.clear();
    if (const QStringList *types = Connection()->GetOtherTableTypes()) {
        // Without a plug-in each type gets through; with one, only those it calls visible.
        for (const QString &type : *types)
            if (!Plugin() || Plugin()->IsTableTypeVisible(type))
                ExtendedTableTypes.append(type);
    }

    catalogFromCache = false;
    catalogCacheOld = false;
    bool fromCache = false;
    if (readCache) {
        m_host->ShowStatusMessage(QStringLiteral("Loading catalog from local cache. Please wait..."));
        TableList.DeleteAll();
        ExtendedTableList.DeleteAll();
        ProcedureList.DeleteAll();
        QString error;
        fromCache = LoadCatalogCache(&error);
        if (fromCache) {
            catalogFromCache = true;
            catalogChanged = false;
            // An expired cache is still shown and only marked as old. It is not replaced by a read
            // from the database here.
            catalogCacheOld = CatalogCache::IsExpired(catalogSavedOn, QDateTime::currentDateTime(),
                                                      TabrixConfiguration::Instance()->GetCacheExpirationDays());
        } else {
            DebugLog(QStringLiteral("The catalog cache could not be read: ") + error);
            // A failed read may have filled part of the lists. They are emptied again, and as
            // fromCache stays false the database listing below takes over.
            TableList.DeleteAll();
            ExtendedTableList.DeleteAll();
            ProcedureList.DeleteAll();
        }
        m_host->ShowStatusMessage(QString());
    }
    m_host->UpdateCacheMark();
    if (!fromCache) {
        catalogChanged = true;
        catalogSavedOn = QDateTime::currentDateTime();
        ProcessPendingMessages();
        // The first call empties the lists and the second adds the system tables to the same list,
        // so swapping the two flags would lose the first group.
        LoadTableList(TableList, kGroupTablesAndViews, QString(), true);
        LoadTableList(TableList, kGroupSystemTables, QString(), false);
    }
    TCatalogNode *types = catalogModel->RootChild(Kind::DataTypesFolder);
    for (const QString &type : std::as_const(ExtendedTableTypes)) {
        const QString caption = GetExtendedTypeCaption(type);
        bool exists = false;
        // Folders of extended types survive ResetCatalogTree, so a second refresh finds them by
        // caption and does not add them twice.
        for (int i = 0; i < catalogModel->Root()->ChildCount(); ++i)
            exists = exists || catalogModel->Root()->Child(i)->text == caption;
        if (exists || !types)
            continue;
        // Inserted at the row of the data types folder, which moves down by one. This keeps
        // extended types ahead of it, as RemoveExtensionNodes removes whatever stands behind it.
        TCatalogNode *folder = catalogModel->AddNode(
            catalogModel->Root(), {caption, Kind::ExtendedTypeFolder, CatalogFill::kIconExtendedType, {}, type, {}},
            types->Row());
        catalogModel->AddPlaceholder(folder);
    }
    m_host->SetStatusPanelText(4, QStringLiteral("Populating controls. Please wait..."));
    ProcessPendingMessages();
    FillTableNodes();
    // Procedures are shown at once only when the cache supplied some. Otherwise the folder gets a
    // placeholder and they are read when it is first expanded, which spares the refresh that
    // query.
    if (fromCache && ProcedureList.Count() > 0)
        FillProcedureNodes();
    else if (TCatalogNode *procs = GetProceduresNode())
        catalogModel->AddPlaceholder(procs);
    if (types) {
        catalogModel->ClearChildren(types);
        FillDataTypeNodes();
    }
    // Comes after the type folders are in place, so that the extension nodes end up last under the
    // root.
    AddExtensionNodes();
    RefreshCommentTableState();
    m_host->SetStatusPanelText(4, QString());
    tipsListStale = true;
    m_host->SetTipsListStale();
    m_host->SetCatalogRefreshRunning(false);
    // The flags are cleared before the tree state is restored. Expanding the root while
    // catalogPending is set would start another refresh through ExpandTableNode.
    refreshInProgress = false;
    catalogPending = false;
    RestoreTreeViewState(kept);
    SetBusyCursor(false);
}

// Loads what a node needs at the moment it opens, connecting first if necessary. If no connection
// comes about the node is closed again, so that it does not stand open without content.
void TCatalogTab::OnCatalogNodeExpanding(TCatalogNode *node)
{
    if (!node)
        return;
    if (!Connection() || !Connection()->connected) {
        if (CatalogConnectionBusy())
            return;
        m_host->ConnectWindow();
        if (!m_host->IsConnected()) {
            trvCatalog->collapse(catalogModel->IndexOf(node));
            return;
        }
        CatalogConnected();
    }
    SetBusyCursor(true);
    ExpandTableNode(node);
    if (node->kind == Kind::ProceduresFolder && node->HasPlaceholder() && !CatalogConnectionBusy()) {
        EnsureProceduresLoaded();
        // Replacing the placeholder can leave the folder closed, so it is expanded again. Should
        // that bring control back here, the placeholder is gone and nothing is loaded twice.
        trvCatalog->expand(catalogModel->IndexOf(node));
    }
    if (IsExtendedTypeNode(node) && node->HasPlaceholder() && !CatalogConnectionBusy()) {
        // The placeholder goes before the listing, so a type without tables ends as an empty
        // folder and is not read again at each expansion.
        catalogModel->ClearChildren(node);
        LoadExtendedTables(node);
        trvCatalog->expand(catalogModel->IndexOf(node));
    }
    SetBusyCursor(false);
}

void TCatalogTab::ExpandTableNode(TCatalogNode *node)
{
    if (node->kind == Kind::Root) {
        if (catalogPending) {
            // The first expansion of the root triggers the load that was put off. The flag is
            // cleared here as well because RefreshCatalog can return early without reaching its
            // own reset.
            RefreshCatalog(false);
            catalogPending = false;
        }
        return;
    }
    if (node->Level() != 2 || !IsTableKind(node->kind))
        return;
    TDBTable *table = TableOfNode(node);
    if (!table)
        return;
    // While a run holds the connection only what is loaded shows.
    const bool busy = CatalogConnectionBusy();
    // Empty subfolders are the sign that details are still to be filled. When the connection is
    // free, LoadTableColumns reads the columns if needed; when it is busy, columns already in the
    // holder are shown and others wait for a later expansion.
    TCatalogNode *fields = GetTableFieldNode(node);
    if (!fields)
        DebugLog(node->kind == Kind::View ? QStringLiteral("GetViewFieldNode function returned NULL")
                                          : QStringLiteral("GetTableFieldNode function returned NULL"));
    else if (fields->ChildCount() == 0 && (busy ? table->GetHolder()->fields != nullptr : LoadTableColumns(table)))
        PopulateFieldNamesInTreeView(fields, table);
    // Views get columns only; indexes and triggers below are for tables.
    if (node->kind == Kind::View)
        return;
    TCatalogNode *indices = GetTableIndexNode(node);
    if (!indices) {
        DebugLog(QStringLiteral("GetTableIndexNode function returned NULL"));
    } else if (indices->ChildCount() == 0) {
        // The indexes are tested again after this, so those read earlier show even while the
        // connection is busy, and a read that brings none leaves the folder empty.
        if (!busy)
            LoaderOf(this).FillIndexInformation(table->GetHolder(), true);
        if (table->GetHolder()->indexes)
            PopulateIndexNames(indices, table);
    }
    // Narrower than the kinds let in above: system tables get no triggers, nor does a plug-in
    // without support for them. Reading them needs a free connection.
    if (!busy && Plugin() && Plugin()->SupportsTriggers() && node->kind == Kind::Table)
        PopulateTriggerNames(node, table);
}

// The columns must be loaded beforehand; a missing list is reported to the user, not read here.
// Each column node carries the owner and name of its table, taken from the folder, and its own
// name as text. It only appends, so the caller checks that the folder is empty.
void TCatalogTab::PopulateFieldNamesInTreeView(TCatalogNode *fieldsNode, TDBTable *table)
{
    if (!fieldsNode)
        return;
    if (!table || !table->GetHolder()->fields) {
        ShowInfo(QStringLiteral("Invalid table name"));
        DebugLog(table ? QStringLiteral("Inside PopulateFieldNamesInTreeView. Memory for tbTable->FieldList is invalid")
                       : QStringLiteral("Inside PopulateFieldNamesInTreeView. Memory for dbTable is pointing to NULL"));
        return;
    }
    QList<TCatalogNodeSpec> specs;
    for (const TDBFields *f : *table->GetHolder()->fields)
        specs.append({f->Name, Kind::Column, CatalogFill::kIconItem, fieldsNode->owner, fieldsNode->name, {}});
    catalogModel->AddNodes(fieldsNode, specs);
}

void TCatalogTab::PopulateIndexNames(TCatalogNode *indicesNode, TDBTable *table)
{
    if (!indicesNode || !table)
        return;
    // A missing index list is only logged, with no message to the user, and the folder stays as it
    // is.
    if (!table->GetHolder()->indexes) {
        DebugLog(QStringLiteral("Inside PopulateFieldNamesInTreeView. Memory for tbTable->IndexList is invalid"));
        return;
    }
    QList<TCatalogNodeSpec> specs;
    for (const TDBIndex *i : *table->GetHolder()->indexes)
        specs.append({i->Name, Kind::Index, CatalogFill::kIconItem, indicesNode->owner, indicesNode->name, {}});
    catalogModel->AddNodes(indicesNode, specs);
}

void TCatalogTab::PopulateTriggerNames(TCatalogNode *tableNode, TDBTable *table)
{
    if (!Plugin() || !tableNode || !table)
        return;
    TCatalogNode *triggers = GetTriggerNode(tableNode);
    if (!triggers) {
        ShowInfo(QStringLiteral("Inside TfrmWork::PopulateTriggerNames. triggerNode is NULL"));
        return;
    }
    // A filled folder is left alone, so opening the table again adds no duplicates.
    if (triggers->ChildCount() > 0)
        return;
    table->LoadTriggers(Plugin(), false);
    // No list after loading means nothing to show; an empty list passes and simply adds no nodes.
    if (!table->GetHolder()->triggers)
        return;
    QList<TCatalogNodeSpec> specs;
    for (const TTrigger *t : *table->GetHolder()->triggers)
        specs.append({t->Name, Kind::Trigger, CatalogFill::TriggerIcon(t->typeLetter), tableNode->owner,
                      tableNode->name, {}});
    catalogModel->AddNodes(triggers, specs);
}

// ---- owner and catalog filters ----------------------------------------------------------------

void TCatalogTab::FillUsersAndCatalogs()
{
    // Filling the lists changes their current entry. The blockers keep that from passing as a
    // choice by the user, which would store a setting, ask about a refresh or switch the database.
    // They last until the method returns.
    const QSignalBlocker blockUsers(cmbUsers);
    const QSignalBlocker blockCatalogs(cmbCatalog);
    cmbUsers->clear();
    cmbCatalog->clear();
    if (!Connection() || !Connection()->connected)
        return;
    cmbUsers->setEnabled(Connection()->hasSchemaTerm);
    if (Connection()->hasSchemaTerm) {
        DebugLog(QStringLiteral("Fetching available user names"));
        QStringList schemas;
        Connection()->GetSchemaList(&schemas);
        // Sorted before the entry for all users is added, so that one stays at index 0. Other
        // methods rely on this when they read an index above 0 as a real owner.
        schemas.sort();
        cmbUsers->addItem(AllUsersText());
        cmbUsers->addItems(schemas);
        const QString saved = ReadSetting(QStringLiteral("U_") + Connection()->GetDataSourceDisplayName(0), QString());
        // Without a saved owner the first entry is chosen, and so it is when the saved one is not
        // in the list, where findText gives -1.
        const int at = saved.isEmpty() ? 0 : cmbUsers->findText(saved);
        cmbUsers->setCurrentIndex(at < 0 ? 0 : at);
        DebugLog(QStringLiteral("Total user names: ") + QString::number(cmbUsers->count()));
    }
    cmbCatalog->setEnabled(Connection()->hasCatalogTerm);
    lblDatabaseName->setEnabled(Connection()->hasCatalogTerm);
    if (Connection()->hasCatalogTerm) {
        DebugLog(QStringLiteral("Fetching available catalog names"));
        QStringList catalogs;
        Connection()->GetCatalogList(&catalogs);
        cmbCatalog->addItems(catalogs);
        const int at = cmbCatalog->findText(Connection()->GetCurrentCatalog());
        // When the current catalog is not in the list, the selection stays as addItems left it.
        if (at >= 0)
            cmbCatalog->setCurrentIndex(at);
        DebugLog(QStringLiteral("Total catalog names: ") + QString::number(cmbCatalog->count()));
    }
}

void TCatalogTab::cmbUsersClick()
{
    if (!Connection())
        return;
    // Stored before the question, so the choice is kept for later listings even if the user
    // declines the refresh. While catalogPending is set no question is needed, as expanding the
    // root will load the catalog anyway.
    WriteSetting(QStringLiteral("U_") + Connection()->GetDataSourceDisplayName(0), cmbUsers->currentText());
    if (m_window->isVisible() && !catalogPending && AskYesNo(QStringLiteral("Would you like to refresh the catalog information?")))
        RefreshCatalog(false);
}

void TCatalogTab::cmbCatalogClick()
{
    if (!Connection() || CatalogConnectionBusy())
        return;
    SetBusyCursor(true);
    const QString error = Connection()->SetCurrentCatalog(cmbCatalog->currentText());
    SetBusyCursor(false);
    if (error.isEmpty()) {
        // The cache is allowed again because the lists now belong to another database, which may
        // have a cache of its own.
        if (catalogCaching)
            cacheMayBeRead = true;
        RefreshCatalog(false);
        catalogSwitchWorks = true;
        return;
    }
    catalogSwitchWorks = false;
    ShowError(error + QStringLiteral("\r\n\r\nUnable to switch database. "));
    // The list still shows the name that was refused. It goes back to the catalog the connection
    // really uses, with signals blocked so that this does not start another switch.
    const QSignalBlocker block(cmbCatalog);
    const int at = cmbCatalog->findText(Connection()->GetCurrentCatalog());
    if (at >= 0)
        cmbCatalog->setCurrentIndex(at);
}
