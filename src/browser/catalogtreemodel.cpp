/*
 * Presents a tree of catalog nodes to Qt views as a one-column item model. An invisible top node
 * owns the visible root, and each node owns its children through unique pointers, so a node's
 * address stays the same while its siblings move. That address is stored in the model indexes,
 * which lets IndexOf and NodeOf convert both ways. Callers describe new nodes as specs, and
 * changes must go through the model's methods so that views are notified around them. A node
 * pointer or index is usable only until that node is removed.
 */
#include "browser/catalogtreemodel.h"

#include <algorithm>

// Scans the siblings, so the cost grows with the size of the folder, and IndexOf pays it on each
// call.
int TCatalogNode::Row() const
{
    if (!parent)
        return 0;
    const auto &siblings = parent->children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    return 0;
}

int TCatalogNode::Level() const
{
    // The model's invisible top has no parent; the visible root sits below it.
    int level = -1;
    // Counts the parents from -1: the invisible top gives -1, the visible root 0, a first-level
    // folder 1 and a table in it 2.
    for (const TCatalogNode *n = parent; n; n = n->parent)
        ++level;
    return level;
}

TCatalogNode *TCatalogNode::Child(int row) const
{
    if (row < 0 || row >= ChildCount())
        return nullptr;
    return children[static_cast<size_t>(row)].get();
}

TCatalogNode *TCatalogNode::ChildByText(const QString &wanted) const
{
    // Only the node's text is trimmed, so the wanted text must come without outer spaces. Case
    // matters, and the first match wins.
    for (const auto &c : children)
        if (c->text.trimmed() == wanted)
            return c.get();
    return nullptr;
}

TCatalogNode *TCatalogNode::ChildByKind(TCatalogNodeKind wanted) const
{
    for (const auto &c : children)
        if (c->kind == wanted)
            return c.get();
    return nullptr;
}

// Returns the node itself when asked for its own level, and null for a negative or deeper level.
// From level 4, asking for 2 climbs two parents.
TCatalogNode *TCatalogNode::AncestorAt(int level)
{
    TCatalogNode *n = this;
    int own = Level();
    if (level > own || level < 0)
        return nullptr;
    while (own > level) {
        n = n->parent;
        --own;
    }
    return n;
}

bool TCatalogNode::HasPlaceholder() const
{
    // Looks at the first child only, so a placeholder appended after other children is not
    // reported.
    return !children.empty() && children.front()->kind == TCatalogNodeKind::Placeholder;
}

// The root is added without row notifications because no view can be attached during construction.
TCatalogTreeModel::TCatalogTreeModel(QObject *parent) : QAbstractItemModel(parent), m_top(new TCatalogNode)
{
    auto root = std::make_unique<TCatalogNode>();
    root->text = QStringLiteral("Database Name");
    root->kind = TCatalogNodeKind::Root;
    root->icon = 0;
    root->parent = m_top.get();
    m_top->children.push_back(std::move(root));
}

TCatalogTreeModel::~TCatalogTreeModel() = default;

namespace {
// Builds the whole subtree of a spec recursively and sets the parent links, but does not add the
// node to its parent; the caller does that between the begin and end notifications.
std::unique_ptr<TCatalogNode> MakeNode(TCatalogNode *parent, const TCatalogNodeSpec &spec)
{
    auto node = std::make_unique<TCatalogNode>();
    node->text = spec.text;
    node->kind = spec.kind;
    node->icon = spec.icon;
    node->owner = spec.owner;
    node->name = spec.name;
    node->parent = parent;
    node->children.reserve(static_cast<size_t>(spec.children.size()));
    for (const TCatalogNodeSpec &child : spec.children)
        node->children.push_back(MakeNode(node.get(), child));
    return node;
}
} // namespace

TCatalogNode *TCatalogTreeModel::AddNode(TCatalogNode *parent, const TCatalogNodeSpec &spec, int before)
{
    if (!parent)
        return nullptr;
    // A negative or too large position appends: with 3 children, both -1 and 5 give row 3.
    const int row = (before < 0 || before > parent->ChildCount()) ? parent->ChildCount() : before;
    beginInsertRows(IndexOf(parent), row, row);
    auto node = MakeNode(parent, spec);
    // Taken before the move below empties the unique pointer. The tree keeps ownership of the
    // returned node.
    TCatalogNode *raw = node.get();
    parent->children.insert(parent->children.begin() + row, std::move(node));
    endInsertRows();
    return raw;
}

void TCatalogTreeModel::AddNodes(TCatalogNode *parent, const QList<TCatalogNodeSpec> &specs)
{
    // An empty list has to stop here, because the row range below would end before it starts.
    if (!parent || specs.isEmpty())
        return;
    const int first = parent->ChildCount();
    // One notification covers the whole batch. The last row is inclusive: 3 specs added to 4
    // children give rows 4 to 6.
    beginInsertRows(IndexOf(parent), first, first + static_cast<int>(specs.size()) - 1);
    parent->children.reserve(parent->children.size() + static_cast<size_t>(specs.size()));
    for (const TCatalogNodeSpec &spec : specs)
        parent->children.push_back(MakeNode(parent, spec));
    endInsertRows();
}

TCatalogNode *TCatalogTreeModel::AddPlaceholder(TCatalogNode *parent)
{
    // Icon -1 makes data() return no decoration for this row.
    return AddNode(parent, {CatalogPlaceholderText(), TCatalogNodeKind::Placeholder, -1, {}, {}, {}});
}

void TCatalogTreeModel::ClearChildren(TCatalogNode *node)
{
    if (!node || node->children.empty())
        return;
    // Views must hear of the removal while the nodes still exist. Clearing destroys all
    // descendants, so pointers to them must not be used afterwards.
    beginRemoveRows(IndexOf(node), 0, node->ChildCount() - 1);
    node->children.clear();
    endRemoveRows();
}

void TCatalogTreeModel::RemoveNode(TCatalogNode *node)
{
    // The visible root and the invisible top stay for the model's whole life; Root() is used
    // elsewhere without a null test.
    if (!node || !node->parent || node == Root())
        return;
    // Parent and row are read first, since erasing destroys the node.
    TCatalogNode *parent = node->parent;
    const int row = node->Row();
    beginRemoveRows(IndexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    endRemoveRows();
}

void TCatalogTreeModel::SetText(TCatalogNode *node, const QString &text)
{
    if (!node)
        return;
    node->text = text;
    const QModelIndex at = IndexOf(node);
    emit dataChanged(at, at);
}

void TCatalogTreeModel::SetIcon(TCatalogNode *node, int icon)
{
    // An unchanged icon sends no notification, whereas SetText notifies each time.
    if (!node || node->icon == icon)
        return;
    node->icon = icon;
    const QModelIndex at = IndexOf(node);
    emit dataChanged(at, at);
}

QModelIndex TCatalogTreeModel::IndexOf(const TCatalogNode *node) const
{
    // The invisible top maps to the invalid index, which is how Qt names the parent of top-level
    // rows.
    if (!node || node == m_top.get())
        return {};
    return createIndex(node->Row(), 0, const_cast<TCatalogNode *>(node));
}

TCatalogNode *TCatalogTreeModel::NodeOf(const QModelIndex &index) const
{
    // Indexes of another model, such as a proxy, are turned away because their internal pointer
    // would not be a node of this tree.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TCatalogNode *>(index.internalPointer());
}

TCatalogNode *TCatalogTreeModel::RootChild(TCatalogNodeKind kind) const
{
    return Root()->ChildByKind(kind);
}

// Calls visit on the start node first, or on the root when from is null. A false from visit ends
// the whole walk, not just that branch.
void TCatalogTreeModel::ForEach(const std::function<bool(TCatalogNode *)> &visit, TCatalogNode *from) const
{
    // Depth first in tree order without recursion (deep trees stay safe).
    std::vector<TCatalogNode *> stack{from ? from : Root()};
    while (!stack.empty()) {
        TCatalogNode *n = stack.back();
        stack.pop_back();
        if (!visit(n))
            return;
        // Pushed in reverse so that the first child is popped first: for children B and C, all of
        // B's subtree is visited before C. The children are read after the visit, so visit may
        // change those of its own node, but must not remove that node or others still waiting on
        // the stack.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

// Compares the full trimmed text with case, and includes the root. The first match in tree order
// is returned.
TCatalogNode *TCatalogTreeModel::FindByText(const QString &text) const
{
    TCatalogNode *found = nullptr;
    ForEach([&](TCatalogNode *n) {
        if (n->text.trimmed() == text) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

// Matches any part of the text regardless of case, and the start node itself can be the result. A
// null start searches from the root.
TCatalogNode *TCatalogTreeModel::FindInSubtree(TCatalogNode *start, const QString &text) const
{
    const QString wanted = text.toLower();
    // Each text contains the empty string, so a blank search would otherwise hit the first node
    // visited.
    if (wanted.isEmpty())
        return nullptr;
    TCatalogNode *found = nullptr;
    ForEach(
        [&](TCatalogNode *n) {
            if (n->kind == TCatalogNodeKind::Placeholder)
                return true;
            if (n->text.toLower().contains(wanted)) {
                found = n;
                return false;
            }
            return true;
        },
        start);
    return found;
}

TCatalogTreeModel::TNodePath TCatalogTreeModel::PathOf(const TCatalogNode *node)
{
    TNodePath path;
    // Stops below the visible root, so a table in a folder gives two steps, folder then table. The
    // root itself gives an empty path, which NodeAt resolves back to the root.
    for (; node && node->parent && node->parent->parent; node = node->parent)
        path.prepend({node->kind, node->text});
    return path;
}

TCatalogNode *TCatalogTreeModel::NodeAt(const TNodePath &path) const
{
    TCatalogNode *node = Root();
    for (const auto &step : path) {
        TCatalogNode *next = nullptr;
        for (const auto &child : node->children) {
            // Kind and exact text must both match. Among duplicates the first child is taken, so a
            // path may lead to a different twin than the one it came from.
            if (child->kind == step.first && child->text == step.second) {
                next = child.get();
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

QModelIndex TCatalogTreeModel::index(int row, int column, const QModelIndex &parentIndex) const
{
    if (column != 0)
        return {};
    // An invalid parent stands for the invisible top, so row 0 there is the visible root. A parent
    // from another model yields no index.
    const TCatalogNode *parentNode = parentIndex.isValid() ? NodeOf(parentIndex) : m_top.get();
    if (!parentNode)
        return {};
    TCatalogNode *child = parentNode->Child(row);
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex TCatalogTreeModel::parent(const QModelIndex &child) const
{
    const TCatalogNode *node = NodeOf(child);
    // The visible root reports no parent, which keeps the top node hidden from views.
    if (!node || !node->parent || node->parent == m_top.get())
        return {};
    return IndexOf(node->parent);
}

int TCatalogTreeModel::rowCount(const QModelIndex &parentIndex) const
{
    // By Qt convention only column 0 has children.
    if (parentIndex.column() > 0)
        return 0;
    const TCatalogNode *node = parentIndex.isValid() ? NodeOf(parentIndex) : m_top.get();
    return node ? node->ChildCount() : 0;
}

int TCatalogTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TCatalogTreeModel::hasChildren(const QModelIndex &parentIndex) const
{
    // A placeholder counts as a child, so a node holding just that can still be expanded.
    return rowCount(parentIndex) > 0;
}

QVariant TCatalogTreeModel::data(const QModelIndex &index, int role) const
{
    const TCatalogNode *node = NodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->text;
    case Qt::DecorationRole:
        // The icon number is resolved on each request, and without a provider or with a negative
        // number the row has no icon.
        return (m_iconProvider && node->icon >= 0) ? m_iconProvider(node->icon) : QVariant();
    case OwnerRole:
        return node->owner;
    case NameRole:
        return node->name;
    case KindRole:
        return static_cast<int>(node->kind);
    case IconIndexRole:
        return node->icon;
    default:
        return {};
    }
}

Qt::ItemFlags TCatalogTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Applies to each valid index, the root and placeholders included, so code that starts a drag
    // has to check the node's kind itself.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}
