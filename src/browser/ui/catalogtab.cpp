// The Catalog tab: the catalog tree, its loading, the
// detail lists, the owner and name filters and the catalog cache. The logic
// lives in the browser library; these methods wire it to the controls.
#include "browser/ui/catalogtab.h"
#include "browser/catalogtabhost.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/tabrixconfig.h"
#include "app/textutil.h"
#include "browser/catalogcache.h"
#include "browser/catalogfill.h"
#include "browser/catalogloader.h"
#include "browser/catalogtreemodel.h"
#include "browser/objectdetails.h"
#include "browser/ui/cataloggrid.h"
#include "catalog/dbplugin.h"
#include "catalog/extendednode.h"
#include "dbaccess/directdb.h"
#include "dbaccess/typeinfo.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

using Kind = TCatalogNodeKind;

namespace {

QString AllUsersText()
{
    return QStringLiteral("<All Users>");
}

QIcon StyleIconFor(QStyle *style, int index)
{
    switch (index) {
    case CatalogFill::kIconRoot:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case CatalogFill::kIconTables:
    case CatalogFill::kIconViews:
    case CatalogFill::kIconProcedures:
    case CatalogFill::kIconDataTypes:
    case CatalogFill::kIconExtendedType:
    case CatalogFill::kIconFields:
    case CatalogFill::kIconIndices:
    case CatalogFill::kIconTriggers:
        return style->standardIcon(QStyle::SP_DirIcon);
    case CatalogFill::kIconBrowse:
    case CatalogFill::kIconBrowseFiltered:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case CatalogFill::kIconScript:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

// The style reads a new icon from its image files on each call, and the tree
// asks for one per row it paints: each index's icon is made once per style.
QIcon IconFor(int index)
{
    static QPointer<QStyle> madeBy;
    // Kept to the end of the process: no icon is let go after the application.
    static auto *made = new QHash<int, QIcon>;
    QStyle *style = QApplication::style();
    if (madeBy != style) {
        made->clear();
        madeBy = style;
    }
    auto it = made->find(index);
    if (it == made->end())
        it = made->insert(index, StyleIconFor(style, index));
    return *it;
}

bool IsTableFolder(Kind k)
{
    return k == Kind::TablesFolder || k == Kind::SystemTablesFolder || k == Kind::ViewsFolder;
}

bool IsTableKind(Kind k)
{
    return k == Kind::Table || k == Kind::SystemTable || k == Kind::View || k == Kind::ExtendedTable;
}

} // namespace

// ---- building ---------------------------------------------------------------------------------

TCatalogTab::TCatalogTab(std::unique_ptr<ICatalogTabHost> host, QWidget *window, QWidget *toolBar, QWidget *details,
                         QWidget *treeHolder)
    : m_host(std::move(host))
    , m_window(window)
    , m_toolBar(toolBar)
    , m_details(details)
{
    // The detail views, one shown at a time.
    grdCatalog = new TCatalogGrid(m_details);
    pnlListNComment = new QWidget(m_details);
    pnlListNComment->setObjectName(QStringLiteral("pnlListNComment"));
    new QVBoxLayout(pnlListNComment);
    txtCatalog = new QsciScintilla(m_details);
    txtCatalog->setObjectName(QStringLiteral("txtCatalog"));
    pnlRelations = new QWidget(m_details);
    pnlRelations->setObjectName(QStringLiteral("pnlRelations"));
    for (QWidget *view : {static_cast<QWidget *>(grdCatalog), pnlListNComment, static_cast<QWidget *>(txtCatalog), pnlRelations})
        m_details->layout()->addWidget(view);
    BuildCatalogBrowser(treeHolder);
    connect(trvCatalog, &QTreeView::doubleClicked, this, [this] { EditColumnDataLookup(); });
    connect(lstCatalog, &QTreeWidget::itemDoubleClicked, this, [this] { EditColumnDataLookup(); });
    AddCatalogPrintCommands();
    BuildCatalogTasks();
    BuildCatalogTextPopup();
}

TCatalogTab::~TCatalogTab()
{
    // The drill-down window and the pop-ups are the window's children; the
    // drill-down window's rows go with it before the tab's lists.
    delete frmDrillDown.data();
}

TDirectDB *TCatalogTab::Connection() const
{
    return m_host->CatalogConnection();
}

TDBPlugin *TCatalogTab::Plugin() const
{
    return m_host->CatalogPlugin();
}

void TCatalogTab::BuildCatalogBrowser(QWidget *treeHolder)
{
    catalogModel = new TCatalogTreeModel(this);
    catalogModel->SetIconProvider([](int index) { return QVariant::fromValue(IconFor(index)); });
    catalogModel->AddNodes(catalogModel->Root(), CatalogFill::FirstLevelFolders());

    trvCatalog = new QTreeView(treeHolder);
    trvCatalog->setObjectName(QStringLiteral("trvCatalog"));
    trvCatalog->setModel(catalogModel);
    trvCatalog->setHeaderHidden(true);
    trvCatalog->setUniformRowHeights(true);
    trvCatalog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trvCatalog->setSelectionMode(QAbstractItemView::SingleSelection);
    trvCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
    trvCatalog->setDragEnabled(true);
    trvCatalog->expand(catalogModel->IndexOf(catalogModel->Root()));
    connect(trvCatalog, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { OnCatalogNodeExpanding(catalogModel->NodeOf(index)); });
    connect(trvCatalog->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { OnCatalogNodeSelected(catalogModel->NodeOf(current)); });

    // The filters above the tree, on the Catalog tab's tool bar.
    auto *bar = static_cast<QHBoxLayout *>(m_toolBar->layout());
    bar->addWidget(new QLabel(QStringLiteral("Users List:"), m_toolBar));
    cmbUsers = new QComboBox(m_toolBar);
    cmbUsers->setObjectName(QStringLiteral("cmbUsers"));
    cmbUsers->setMinimumWidth(140);
    bar->addWidget(cmbUsers);
    bar->addWidget(new QLabel(QStringLiteral("Filter"), m_toolBar));
    txtFilter = new QLineEdit(m_toolBar);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setToolTip(QStringLiteral("Only display tables and views that start with this string"));
    txtFilter->setMaximumWidth(140);
    bar->addWidget(txtFilter);
    lblDatabaseName = new QLabel(QStringLiteral("Database"), m_toolBar);
    lblDatabaseName->setObjectName(QStringLiteral("lblDatabaseName"));
    bar->addWidget(lblDatabaseName);
    cmbCatalog = new QComboBox(m_toolBar);
    cmbCatalog->setObjectName(QStringLiteral("cmbCatalog"));
    cmbCatalog->setMinimumWidth(140);
    bar->addWidget(cmbCatalog);
    bar->addStretch(1);
    connect(cmbUsers, &QComboBox::activated, this, [this] { cmbUsersClick(); });
    connect(cmbCatalog, &QComboBox::activated, this, [this] { cmbCatalogClick(); });

    lstCatalog = new QTreeWidget(pnlListNComment);
    lstCatalog->setObjectName(QStringLiteral("lstCatalog"));
    lstCatalog->setRootIsDecorated(false);
    lstCatalog->setUniformRowHeights(true);
    lstCatalog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstCatalog->setColumnCount(0);
    pnlListNComment->layout()->addWidget(lstCatalog);

    connect(grdCatalog, &TCatalogGrid::DataRowDoubleClicked, this, &TCatalogTab::grdCatalogDblClick);
    BuildCatalogActions();
}

// ---- lookups ----------------------------------------------------------------------------------

TCatalogNode *TCatalogTab::GetTablesNode() const
{
    TCatalogNode *n = catalogModel->RootChild(Kind::TablesFolder);
    if (!n)
        ShowInfo(QStringLiteral("Tables node not found"));
    return n;
}

TCatalogNode *TCatalogTab::GetSystemTablesNode() const
{
    TCatalogNode *n = catalogModel->RootChild(Kind::SystemTablesFolder);
    if (!n)
        ShowInfo(QStringLiteral("System Tables node not found"));
    return n;
}

TCatalogNode *TCatalogTab::GetViewsNode() const
{
    TCatalogNode *n = catalogModel->RootChild(Kind::ViewsFolder);
    if (!n)
        ShowInfo(QStringLiteral("Views node not found"));
    return n;
}

TCatalogNode *TCatalogTab::GetProceduresNode() const
{
    TCatalogNode *n = catalogModel->RootChild(Kind::ProceduresFolder);
    if (!n)
        ShowInfo(QStringLiteral("Procedure node not found"));
    return n;
}

TCatalogNode *TCatalogTab::GetDataTypesNode() const
{
    TCatalogNode *n = catalogModel->RootChild(Kind::DataTypesFolder);
    if (!n)
        DebugLog(QStringLiteral("Data Type node not found"));
    return n;
}

TCatalogNode *TCatalogTab::FindNodeByText(const QString &text) const
{
    return catalogModel->FindByText(text);
}

TCatalogNode *TCatalogTab::GetTableFieldNode(TCatalogNode *tableNode) const
{
    return tableNode ? tableNode->ChildByKind(Kind::Fields) : nullptr;
}

TCatalogNode *TCatalogTab::GetTableIndexNode(TCatalogNode *tableNode) const
{
    return tableNode ? tableNode->ChildByKind(Kind::Indices) : nullptr;
}

TCatalogNode *TCatalogTab::GetViewFieldNode(TCatalogNode *viewNode) const
{
    return GetTableFieldNode(viewNode);
}

TCatalogNode *TCatalogTab::GetTriggerNode(TCatalogNode *tableNode) const
{
    return tableNode ? tableNode->ChildByKind(Kind::Triggers) : nullptr;
}

TCatalogNode *TCatalogTab::GetBrowseDataNode(TCatalogNode *tableNode) const
{
    return tableNode ? tableNode->ChildByKind(Kind::BrowseData) : nullptr;
}

TCatalogNode *TCatalogTab::GetTableNodeOf(TCatalogNode *node) const
{
    if (!node || node->Level() < 2)
        return nullptr;
    TCatalogNode *tableNode = node->AncestorAt(2);
    if (!tableNode || !tableNode->parent || !IsTableFolder(tableNode->parent->kind))
        return nullptr;
    return tableNode;
}

bool TCatalogTab::IsExtendedTypeNode(TCatalogNode *node) const
{
    return node && node->kind == Kind::ExtendedTypeFolder && node->parent == catalogModel->Root();
}

QString TCatalogTab::GetExtendedTypeCaption(const QString &typeName) const
{
    if (Plugin()) {
        const QString friendly = Plugin()->GetFriendlyTableTypeName(typeName);
        if (!friendly.isEmpty())
            return friendly;
    }
    return CapitalizeWords(typeName);
}

QString TCatalogTab::GetRealTableTypeName(const QString &caption) const
{
    if (Plugin()) {
        const QString real = Plugin()->GetRealTableTypeName(caption);
        if (!real.isEmpty())
            return real;
    }
    return caption.toUpper();
}

int TCatalogTab::GetNodeCategory(TCatalogNode *node) const
{
    return CatalogFill::NodeCategory(node);
}

TCatalogNode *TCatalogTab::SelectedCatalogNode() const
{
    return trvCatalog ? catalogModel->NodeOf(trvCatalog->currentIndex()) : nullptr;
}

QString TCatalogTab::SelectedNodeOwner() const
{
    const TCatalogNode *n = SelectedCatalogNode();
    return n ? n->owner : QString();
}

QString TCatalogTab::SelectedNodeName() const
{
    const TCatalogNode *n = SelectedCatalogNode();
    return n ? n->name : QString();
}

int TCatalogTab::SelectedNodeKind() const
{
    const TCatalogNode *n = SelectedCatalogNode();
    return static_cast<int>(n ? n->kind : Kind::Other);
}

TDBTable *TCatalogTab::TableOfNode(TCatalogNode *node) const
{
    if (!node || node->Level() < 2)
        return nullptr;
    TCatalogNode *tableNode = node->AncestorAt(2);
    if (!tableNode || !IsTableKind(tableNode->kind))
        return nullptr;
    if (TDBTable *t = TableList.Find(tableNode->owner, tableNode->name))
        return t;
    return ExtendedTableList.Find(tableNode->owner, tableNode->name);
}

void TCatalogTab::SetSelectedTableFromNode(TCatalogNode *node)
{
    selectedTable = TableOfNode(node);
}

void TCatalogTab::SelectCatalogNode(TCatalogNode *node)
{
    if (trvCatalog && node)
        trvCatalog->setCurrentIndex(catalogModel->IndexOf(node));
}

// ---- loading ----------------------------------------------------------------------------------

namespace {
TCatalogLoader LoaderOf(TCatalogTab *w)
{
    return TCatalogLoader(w->Connection(), w->Plugin(), w->TableList, w->ExtendedTableList, w->ProcedureList);
}
} // namespace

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
    if (cmbUsers->currentIndex() <= 0)
        return saved;
    return cmbUsers->currentText();
}

void TCatalogTab::ClearTableCollections()
{
    selectedTable = nullptr;
    TableList.DeleteAll();
    ExtendedTableList.DeleteAll();
}

bool TCatalogTab::LoadTableList(TDBTableCollection &collection, int group, const QString &typeName, bool emptyFirst)
{
    if (emptyFirst)
        ClearTableCollections();
    return LoaderOf(this).LoadTableList(collection, group, typeName, false, CatalogListingOwner(), txtFilter->text());
}

bool TCatalogTab::LoadTableColumns(TDBTable *table, bool onlyIfNotLoaded)
{
    if (!table)
        return false;
    if (onlyIfNotLoaded && table->GetHolder()->fields)
        return true;
    if (CatalogConnectionBusy())
        return false;
    catalogChanged = true;
    m_host->UpdateCacheMark();
    LoaderOf(this).LoadTableColumns(table, onlyIfNotLoaded);
    return table->GetHolder()->fields != nullptr;
}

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
    if (CatalogConnectionBusy())
        return false;
    LoaderOf(this).LoadTableKeys(holder, onlyIfNotLoaded, TabrixConfiguration::Instance()->GetDrillDownEnabled());
    return true;
}

bool TCatalogTab::LoadTableKeys(TDBTable *table, bool onlyIfNotLoaded)
{
    return table && LoadTableKeys(table->GetHolder(), onlyIfNotLoaded);
}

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
    selectedTable = nullptr;
    for (Kind k : {Kind::TablesFolder, Kind::ViewsFolder, Kind::ProceduresFolder}) {
        TCatalogNode *n = catalogModel->RootChild(k);
        if (!n)
            return;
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
    catalogModel->AddNodes(tables, nodes.tables);
    catalogModel->AddNodes(system, nodes.systemTables);
    catalogModel->AddNodes(views, nodes.views);
}

void TCatalogTab::FillProcedureNodes()
{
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
    const QString owner = cmbUsers->currentIndex() > 0 ? cmbUsers->currentText() : QStringLiteral("%");
    RemoveExtensionNodes();
    // The window keeps its own extensions: the plug-in is shared by every
    // window, each bound to its own schema and refreshed on its own.
    Plugin()->ClearExtendedNodes();
    Plugin()->processExtensions(Connection(), owner, QString());
    for (TExtendedNode *extension : Plugin()->TakeExtendedNodes()) {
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
    LoaderOf(this).LoadTableList(ExtendedTableList, kGroupNamedType, GetRealTableTypeName(folder->text), false,
                                 CatalogListingOwner(), txtFilter->text());
    FillExtendedTableNodes(folder);
}

void TCatalogTab::FillExtendedTableNodes(TCatalogNode *folder)
{
    if (!folder)
        return;
    catalogModel->ClearChildren(folder);
    catalogModel->AddNodes(folder, CatalogFill::ExtendedTableNodes(ExtendedTableList, GetRealTableTypeName(folder->text),
                                                                   Plugin() != nullptr));
}

void TCatalogTab::LoadProcedures()
{
    m_host->SetStatusPanelText(4, QStringLiteral("Retrieving stored procedures. Please wait..."));
    ProcessPendingMessages();
    LoadProcedureList();
    m_host->SetStatusPanelText(4, QStringLiteral("Populating controls. Please wait..."));
    ProcessPendingMessages();
    FillProcedureNodes();
    m_host->SetStatusPanelText(4, QString());
}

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
    const TTreeViewState kept = SaveTreeViewState();
    SetBusyCursor(true);
    ProcessPendingMessages();
    const bool readCache = cacheMayBeRead && catalogCaching && CatalogCacheExists();
    if (readCache)
        cacheMayBeRead = false;
    selectedTable = nullptr;
    ShowCatalogDetailView(2);
    refreshInProgress = true;
    m_host->SetCatalogRefreshRunning(true);
    ResetCatalogTree();
    ExtendedTableTypes.clear();
    if (const QStringList *types = Connection()->GetOtherTableTypes()) {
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
            catalogCacheOld = CatalogCache::IsExpired(catalogSavedOn, QDateTime::currentDateTime(),
                                                      TabrixConfiguration::Instance()->GetCacheExpirationDays());
        } else {
            DebugLog(QStringLiteral("The catalog cache could not be read: ") + error);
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
        LoadTableList(TableList, kGroupTablesAndViews, QString(), true);
        LoadTableList(TableList, kGroupSystemTables, QString(), false);
    }
    TCatalogNode *types = catalogModel->RootChild(Kind::DataTypesFolder);
    for (const QString &type : std::as_const(ExtendedTableTypes)) {
        const QString caption = GetExtendedTypeCaption(type);
        bool exists = false;
        for (int i = 0; i < catalogModel->Root()->ChildCount(); ++i)
            exists = exists || catalogModel->Root()->Child(i)->text == caption;
        if (exists || !types)
            continue;
        TCatalogNode *folder = catalogModel->AddNode(
            catalogModel->Root(), {caption, Kind::ExtendedTypeFolder, CatalogFill::kIconExtendedType, {}, type, {}},
            types->Row());
        catalogModel->AddPlaceholder(folder);
    }
    m_host->SetStatusPanelText(4, QStringLiteral("Populating controls. Please wait..."));
    ProcessPendingMessages();
    FillTableNodes();
    if (fromCache && ProcedureList.Count() > 0)
        FillProcedureNodes();
    else if (TCatalogNode *procs = GetProceduresNode())
        catalogModel->AddPlaceholder(procs);
    if (types) {
        catalogModel->ClearChildren(types);
        FillDataTypeNodes();
    }
    AddExtensionNodes();
    RefreshCommentTableState();
    m_host->SetStatusPanelText(4, QString());
    tipsListStale = true;
    m_host->SetTipsListStale();
    m_host->SetCatalogRefreshRunning(false);
    refreshInProgress = false;
    catalogPending = false;
    RestoreTreeViewState(kept);
    SetBusyCursor(false);
}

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
        catalogModel->ClearChildren(node);
        catalogChanged = true;
        m_host->UpdateCacheMark();
        LoadProcedures();
        trvCatalog->expand(catalogModel->IndexOf(node));
    }
    if (IsExtendedTypeNode(node) && node->HasPlaceholder() && !CatalogConnectionBusy()) {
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
    TCatalogNode *fields = GetTableFieldNode(node);
    if (!fields)
        DebugLog(node->kind == Kind::View ? QStringLiteral("GetViewFieldNode function returned NULL")
                                          : QStringLiteral("GetTableFieldNode function returned NULL"));
    else if (fields->ChildCount() == 0 && (busy ? table->GetHolder()->fields != nullptr : LoadTableColumns(table)))
        PopulateFieldNamesInTreeView(fields, table);
    if (node->kind == Kind::View)
        return;
    TCatalogNode *indices = GetTableIndexNode(node);
    if (!indices) {
        DebugLog(QStringLiteral("GetTableIndexNode function returned NULL"));
    } else if (indices->ChildCount() == 0) {
        if (!busy)
            LoaderOf(this).FillIndexInformation(table->GetHolder(), true);
        if (table->GetHolder()->indexes)
            PopulateIndexNames(indices, table);
    }
    if (!busy && Plugin() && Plugin()->SupportsTriggers() && node->kind == Kind::Table)
        PopulateTriggerNames(node, table);
}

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
    if (triggers->ChildCount() > 0)
        return;
    table->LoadTriggers(Plugin(), false);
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
        schemas.sort();
        cmbUsers->addItem(AllUsersText());
        cmbUsers->addItems(schemas);
        const QString saved = ReadSetting(QStringLiteral("U_") + Connection()->GetDataSourceDisplayName(0), QString());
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
        if (at >= 0)
            cmbCatalog->setCurrentIndex(at);
        DebugLog(QStringLiteral("Total catalog names: ") + QString::number(cmbCatalog->count()));
    }
}

void TCatalogTab::cmbUsersClick()
{
    if (!Connection())
        return;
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
        if (catalogCaching)
            cacheMayBeRead = true;
        RefreshCatalog(false);
        catalogSwitchWorks = true;
        return;
    }
    catalogSwitchWorks = false;
    ShowError(error + QStringLiteral("\r\n\r\nUnable to switch database. "));
    const QSignalBlocker block(cmbCatalog);
    const int at = cmbCatalog->findText(Connection()->GetCurrentCatalog());
    if (at >= 0)
        cmbCatalog->setCurrentIndex(at);
}

// ---- details ----------------------------------------------------------------------------------

void TCatalogTab::ShowDetailList(const TDetailList &list)
{
    lstCatalog->clear();
    lstCatalog->setColumnCount(static_cast<int>(list.columns.size()));
    QStringList captions;
    for (const auto &c : list.columns)
        captions.append(c.first);
    lstCatalog->setHeaderLabels(captions);
    for (int i = 0; i < list.columns.size(); ++i)
        lstCatalog->setColumnWidth(i, list.columns.at(i).second);
    QList<QTreeWidgetItem *> items;
    const QIcon icon = IconFor(CatalogFill::kIconDetail);
    for (const QStringList &row : list.rows) {
        auto *item = new QTreeWidgetItem(row);
        item->setIcon(0, icon);
        items.append(item);
    }
    lstCatalog->addTopLevelItems(items);
    // Each column is at least as wide as given, and wide enough for its
    // caption and every value in it.
    for (int i = 0; i < list.columns.size(); ++i) {
        lstCatalog->resizeColumnToContents(i);
        if (lstCatalog->columnWidth(i) < list.columns.at(i).second)
            lstCatalog->setColumnWidth(i, list.columns.at(i).second);
    }
}

void TCatalogTab::ShowDriverInformation()
{
    ShowDetailList(ObjectDetails::DriverInformation(Connection(), Plugin()));
}

bool TCatalogTab::IsDriverInfoShown() const
{
    const QTreeWidgetItem *first = lstCatalog->topLevelItem(0);
    return first && first->text(0) == ObjectDetails::DriverInfoFirstCaption();
}

void TCatalogTab::ShowDataTypeDetails(const QString &typeName)
{
    if (!Connection())
        return;
    for (const TSQLTypeInfo &t : Connection()->TypeInfoList()) {
        if (t.typeName == typeName) {
            ShowDetailList(ObjectDetails::DataTypeDetails(t));
            return;
        }
    }
    ShowInfo(QStringLiteral("Data type not found"));
}

void TCatalogTab::ShowTableInformation(TDBTable *table)
{
    if (!table) {
        ShowInfo(QStringLiteral("Table not found. Please refresh the catalog."));
        return;
    }
    ShowDetailList(ObjectDetails::TableInformation(*table->GetHolder()));
}

void TCatalogTab::PopulateColumnDetails(TDBTable *table, const QString &column)
{
    if (!table) {
        DebugLog(QStringLiteral("Could not find the table in the list of tables. Inside PopulateColumnDetails"));
        return;
    }
    const TDBFields *field = TDirectDB::GetFieldFromList(table->GetHolder(), column);
    ShowDetailList(ObjectDetails::ColumnDetails(table->GetQualifiedName(), column, field));
}

void TCatalogTab::ShowIndexDetails(TDBTable *table, const QString &indexName)
{
    if (!table)
        return;
    const TDBIndex *index = TDirectDB::GetIndexFromList(table->GetHolder(), indexName);
    if (!index) {
        DebugLog(QStringLiteral("GetIndexFromList returned a NULL. "));
        return;
    }
    ShowDetailList(ObjectDetails::IndexDetails(*index));
}

void TCatalogTab::ShowProcedureParameters(TDBProcs *proc)
{
    if (proc && proc->fields)
        ShowDetailList(ObjectDetails::ProcedureParameters(*proc));
}

void TCatalogTab::ShowViewDDL(const QString &owner, const QString &viewName)
{
    if (!Plugin()) {
        txtCatalog->setText(QStringLiteral("-- Plug-in not available. Cannot retrieve the DDL script"));
        return;
    }
    if (!CatalogConnectionBusy())
        txtCatalog->setText(Connection()->hasSchemaTerm
                                ? Plugin()->GetViewText(owner, viewName, Connection())
                                : Plugin()->GetViewText(QString(), QualifyName(owner, viewName), Connection()));
}

void TCatalogTab::ShowProcedureScript(const QString &owner, const QString &procedureName)
{
    if (Plugin() && !CatalogConnectionBusy())
        txtCatalog->setText(
            Connection()->hasSchemaTerm
                ? Plugin()->GetProcedureText(owner, procedureName, Connection())
                : Plugin()->GetProcedureText(QString(), QualifyName(owner, procedureName), Connection()));
}

void TCatalogTab::fetchTriggerDDL(TDBTable *table, const QString &trigger)
{
    if (!table || !table->GetHolder()->triggers) {
        DebugLog(QStringLiteral("ERROR: Inside TfrmWork::fetchTriggerDDL. The dbTable object is NULL. Could not find "
                                "table in the TableList"));
        return;
    }
    for (const TTrigger *t : *table->GetHolder()->triggers) {
        if (t->Name == trigger) {
            txtCatalog->setText(t->text);
            return;
        }
    }
}

void TCatalogTab::OnCatalogNodeSelected(TCatalogNode *node)
{
    if (!node)
        return;
    SetBusyCursor(true);
    SetSelectedTableFromNode(node);
    const Kind kind = node->kind;
    int view = 2;
    if (kind == Kind::BrowseData)
        view = 1;
    else if (kind == Kind::ViewDDL || kind == Kind::ProcedureScript || kind == Kind::Trigger)
        view = 3;
    else if (kind == Kind::ManageRelationship)
        view = 4;
    ShowCatalogDetailView(view);
    if (view == 2)
        lstCatalog->setToolTip(QStringLiteral("Details for ") + node->text);

    const bool busy = CatalogConnectionBusy();
    bool shown = true;
    switch (kind) {
    case Kind::Root:
        catalogNodeKind = 0;
        ShowDriverInformation();
        break;
    case Kind::Table:
    case Kind::SystemTable:
    case Kind::View:
    case Kind::ExtendedTable:
        if (kind == Kind::Table)
            catalogNodeKind = 5;
        else if (kind == Kind::SystemTable)
            catalogNodeKind = 6;
        else if (kind == Kind::View)
            catalogNodeKind = 7;
        if (selectedTable && !busy) {
            LoadIndexes(selectedTable->GetHolder(), true);
            const bool parents = LoaderOf(this).PluginFlag(QStringLiteral("FetchParentRelationship"), true);
            const bool children = LoaderOf(this).PluginFlag(QStringLiteral("FetchDependentRelationship"), true);
            Connection()->FillKeyInformation(selectedTable->GetHolder(), parents, children);
        }
        ShowTableInformation(selectedTable);
        break;
    case Kind::Procedure: {
        catalogNodeKind = 8;
        TDBProcs *proc = ProcedureList.Find(node->owner, node->name);
        if (!busy)
            LoaderOf(this).LoadProcedureColumns(proc, true);
        ShowProcedureParameters(proc);
        break;
    }
    case Kind::DataType:
        catalogNodeKind = 16;
        ShowDataTypeDetails(node->name);
        break;
    case Kind::ExtensionNode:
        catalogNodeKind = 12;
        shown = ShowExtendedNode(node);
        break;
    case Kind::ExtensionRow:
        catalogNodeKind = 12;
        shown = AddExtendedDetail(node);
        break;
    case Kind::ExtendedTypeFolder:
        catalogNodeKind = 12;
        shown = false;
        break;
    case Kind::ViewDDL:
        catalogNodeKind = 18;
        ShowViewDDL(node->parent->owner, node->parent->name);
        break;
    case Kind::ProcedureScript:
        catalogNodeKind = 18;
        ShowProcedureScript(node->parent->owner, node->parent->name);
        break;
    case Kind::Fields:
    case Kind::Indices:
    case Kind::Triggers:
    case Kind::BrowseData:
    case Kind::ManageRelationship:
        catalogNodeKind = 18;
        shown = view != 2;
        break;
    case Kind::Column:
        catalogNodeKind = 10;
        PopulateColumnDetails(selectedTable, node->text);
        break;
    case Kind::Index:
        if (node->AncestorAt(2) && node->AncestorAt(2)->kind == Kind::ExtendedTable) {
            shown = false;
            break;
        }
        catalogNodeKind = 11;
        ShowIndexDetails(selectedTable, node->text);
        break;
    case Kind::Trigger:
        catalogNodeKind = 17;
        fetchTriggerDDL(selectedTable, node->text);
        break;
    default:
        shown = false;
        break;
    }
    if (!shown && view == 2 && !IsDriverInfoShown()) {
        ShowDriverInformation();
        catalogNodeKind = 0;
    }
    if (kind == Kind::BrowseData && !busy)
        BrowseDataNodeSelected(node);
    if (kind == Kind::ManageRelationship && !busy)
        ShowRelationDiagram(selectedTable);
    LoadNodeComments(node);
    SetBusyCursor(false);
    if (showCatalogDetailsTab) {
        m_host->ShowCatalogTab();
        showCatalogDetailsTab = false;
    }
}

// ---- the catalog grid -------------------------------------------------------------------------

void TCatalogTab::grdCatalogDblClick(int gridRow)
{
    if (gridRow < 1 || gridRow >= grdCatalog->GridRowCount())
        return;
    if (grdCatalog->currentRow() != gridRow - 1)
        grdCatalog->setCurrentCell(gridRow - 1, qMax(0, grdCatalog->currentColumn()));
    // An empty row (a table without rows shows one) inserts; any other edits.
    bool empty = true;
    for (int c = 1; c < grdCatalog->GridColumnCount() && empty; ++c)
        empty = grdCatalog->GetGridCellText(c, gridRow).isEmpty() && !grdCatalog->IsGridCellNull(c, gridRow);
    if (empty)
        InsertBrowseRow();
    else if (EnsureEditKey())
        UpdateBrowseRow();
}

// ---- the catalog cache ------------------------------------------------------------------------

QString TCatalogTab::GetCatalogCacheFileName() const
{
    return CatalogCache::PathFor(Connection());
}

bool TCatalogTab::CatalogCacheExists() const
{
    const QString path = GetCatalogCacheFileName();
    return !path.isEmpty() && QFile::exists(path);
}

bool TCatalogTab::SaveCatalogCache()
{
    QString error;
    // The program's cache folder is made at start-up; a window opened
    // without the main window makes it here.
    const QString path = GetCatalogCacheFileName();
    if (!path.isEmpty())
        QDir().mkpath(QFileInfo(path).absolutePath());
    if (!CatalogCache::Save(path, catalogSavedOn, TableList, ExtendedTableList, ProcedureList, &error,
                            [] { ProcessPendingMessages(); })) {
        ShowError(QStringLiteral("Error: ") + error);
        return false;
    }
    catalogChanged = false;
    m_host->UpdateCacheMark();
    return true;
}

bool TCatalogTab::LoadCatalogCache(QString *error)
{
    CatalogCache::ReadResult read;
    if (!CatalogCache::Load(GetCatalogCacheFileName(), Connection(), TableList, ExtendedTableList, ProcedureList,
                            &read, error, [] { ProcessPendingMessages(); }))
        return false;
    catalogSavedOn = read.savedOn;
    return true;
}

// ---- connect, disconnect, close ---------------------------------------------------------------

void TCatalogTab::CatalogConnected()
{
    if (!Connection() || !Connection()->connected)
        return;
    catalogModel->SetText(catalogModel->Root(), Connection()->GetDataSourceDisplayName(0));
    FillUsersAndCatalogs();
    cacheMayBeRead = true;
}

void TCatalogTab::CatalogDisconnecting(bool manualCommit)
{
    stopExpandView = true;
    if (manualCommit && Connection() && Connection()->connected && catalogCaching && catalogChanged)
        SaveCatalogCache();
    SaveNodeComments();
    ResetCatalogTree();
    ClearTableCollections();
    ProcedureList.DeleteAll();
    catalogFromCache = false;
    trvCatalog->collapseAll();
    catalogPending = true;
}

void TCatalogTab::SaveCatalogCacheAtClose()
{
    if (!Connection() || !Connection()->connected || !catalogCaching || !catalogChanged || catalogPending)
        return;
    SetBusyCursor(true);
    m_host->ShowStatusMessage(QStringLiteral("Saving catalog to cache. Please wait..."));
    SaveCatalogCache();
    m_host->ShowStatusMessage(QString());
    SetBusyCursor(false);
}

// ---- the detail views -------------------------------------------------------------------------

void TCatalogTab::ShowCatalogDetailView(int kind)
{
    showCatalogDetailsTab = kind != 2 && TabrixConfiguration::Instance()->GetIntegratedView()
                            && !m_host->IsCatalogTabShown();
    grdCatalog->setVisible(kind == 1);
    pnlListNComment->setVisible(kind == 2);
    txtCatalog->setVisible(kind == 3);
    pnlRelations->setVisible(kind == 4);
}

void TCatalogTab::FitCatalogGridColumns(TCatalogGrid *grid)
{
    m_host->FitCatalogGridColumns(grid ? grid : grdCatalog);
}
