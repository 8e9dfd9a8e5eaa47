#pragma once
#include <QAbstractItemModel>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What a node of the catalog tree stands for. First-level folders are known
// by their kind, never by their text, so a table that happens to be named
// "Tables" is never taken for the folder.
enum class TCatalogNodeKind {
    Root,
    TablesFolder,
    SystemTablesFolder,
    ViewsFolder,
    ProceduresFolder,
    ExtendedTypeFolder,
    DataTypesFolder,
    ExtensionNode,
    ExtensionRow, // a row a plug-in extension added under an extension node
    Table,
    SystemTable,
    View,
    ExtendedTable,
    Procedure,
    DataType,
    Fields,
    Indices,
    Triggers,
    BrowseData,
    ManageRelationship,
    ViewDDL,
    ProcedureScript,
    Column,
    Index,
    Trigger,
    Placeholder,
    Other,
};

// The text of the child that makes an unfetched folder expandable.
inline QString CatalogPlaceholderText()
{
    return QStringLiteral("TEMPORARY_NODE_DELETE_THIS");
}

// One node: its caption beside the owner and name of the object it shows.
struct TCatalogNode {
    QString text;
    QString owner;
    QString name;
    TCatalogNodeKind kind = TCatalogNodeKind::Other;
    int icon = -1;
    void *data = nullptr; // not owned (extension nodes)
    TCatalogNode *parent = nullptr;
    std::vector<std::unique_ptr<TCatalogNode>> children;

    int Row() const;
    // 0 for the root.
    int Level() const;
    int ChildCount() const { return static_cast<int>(children.size()); }
    TCatalogNode *Child(int row) const;
    // The first direct child whose trimmed text equals `text`.
    TCatalogNode *ChildByText(const QString &text) const;
    TCatalogNode *ChildByKind(TCatalogNodeKind kind) const;
    // The ancestor at `level` (the node itself at its own level); null above it.
    TCatalogNode *AncestorAt(int level);
    bool HasPlaceholder() const;
};

// What a new node gets.
struct TCatalogNodeSpec {
    QString text;
    TCatalogNodeKind kind = TCatalogNodeKind::Other;
    int icon = -1;
    QString owner;
    QString name;
    QList<TCatalogNodeSpec> children;
};

// The tree of the catalog browser as an item model: read-only, one column.
// Besides the caption each item answers its owner, name, kind and icon index.
class TCatalogTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role : int {
        OwnerRole = Qt::UserRole + 1,
        NameRole,
        KindRole,
        IconIndexRole,
    };

    explicit TCatalogTreeModel(QObject *parent = nullptr);
    ~TCatalogTreeModel() override;

    // The decoration of an icon index (the window supplies its pictures).
    void SetIconProvider(std::function<QVariant(int)> provider) { m_iconProvider = std::move(provider); }

    // The visible root (level 0); the model's invisible top holds only it.
    TCatalogNode *Root() const { return m_top->Child(0); }
    // Appends (or inserts before row `before`) one child; returns it.
    TCatalogNode *AddNode(TCatalogNode *parent, const TCatalogNodeSpec &spec, int before = -1);
    // Appends many children in one insertion.
    void AddNodes(TCatalogNode *parent, const QList<TCatalogNodeSpec> &specs);
    // Adds the placeholder child.
    TCatalogNode *AddPlaceholder(TCatalogNode *parent);
    void ClearChildren(TCatalogNode *node);
    void RemoveNode(TCatalogNode *node);
    void SetText(TCatalogNode *node, const QString &text);
    void SetIcon(TCatalogNode *node, int icon);

    QModelIndex IndexOf(const TCatalogNode *node) const;
    TCatalogNode *NodeOf(const QModelIndex &index) const;
    // The first child of the root of that kind.
    TCatalogNode *RootChild(TCatalogNodeKind kind) const;
    // The first node of the whole tree, in tree order, whose trimmed text
    // equals `text` (case-sensitive).
    TCatalogNode *FindByText(const QString &text) const;
    // Every node in tree order (the root first), or every node of `from`'s
    // subtree (`from` first); `visit` returning false ends the walk.
    void ForEach(const std::function<bool(TCatalogNode *)> &visit, TCatalogNode *from = nullptr) const;
    // The search of the tree's Find: the first node of `start`'s subtree, in
    // tree order and `start` itself first, whose caption holds `text`, both
    // compared in lower case. `start` null: the whole tree. Nodes outside the
    // subtree and the placeholders of unfetched folders are never looked at.
    // Null when none matches or `text` is empty.
    TCatalogNode *FindInSubtree(TCatalogNode *start, const QString &text) const;
    // The way to a node from the root: the kind and caption of every node
    // below the root down to it. Empty for the root.
    using TNodePath = QList<QPair<TCatalogNodeKind, QString>>;
    static TNodePath PathOf(const TCatalogNode *node);
    // The node at the end of `path`; null when some step no longer exists.
    TCatalogNode *NodeAt(const TNodePath &path) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;

private:
    std::unique_ptr<TCatalogNode> m_top;
    std::function<QVariant(int)> m_iconProvider;
};
