// The Catalog tab: the plug-in's extension nodes of the catalog tree and
// the displays of their queries. The runner does the SQL; the tab shows.
#include "browser/ui/catalogtab.h"
#include "browser/catalogtabhost.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/startupsettings.h"
#include "browser/catalogfill.h"
#include "browser/catalogtreemodel.h"
#include "browser/extensionrunner.h"
#include "browser/objectdetails.h"
#include "browser/ui/cataloggrid.h"
#include "catalog/dbplugin.h"
#include "dbaccess/directdb.h"
#include "results/ui/resultarea.h"

#include <QApplication>
#include <Qsci/qsciscintilla.h>
#include <QTreeWidget>

using Kind = TCatalogNodeKind;

namespace {
const int kIconExtensionRow = 8;

// Lets callers pass the result of ExtensionRowOf straight on: a node without a row gives an empty
// list, so the runner gets no values instead of a null pointer.
QStringList ValuesOf(const TResultSetRow *row)
{
    return row ? row->Values() : QStringList();
}
} // namespace

// Call this only once no tree node holds a row any more, since a node's data is a plain pointer
// into extensionRows. RemoveExtensionNodes keeps that order. The rows go before the definitions
// because each row points at the extension it came from.
void TCatalogTab::ClearExtensionData()
{
    extensionRows.clear();
    extensionDefinitions.clear();
}

// extensionRows owns the row and the caller gets a plain pointer, valid until ClearExtensionData.
// The row lives on the heap, so later additions do not move it. The link to origin is what
// ExtensionOfNode follows back from a node to its extension.
TResultSetRow *TCatalogTab::AddExtensionRow(const QStringList &values, TExtendedNode *origin)
{
    auto row = std::make_unique<TResultSetRow>(int(values.size()));
    for (int c = 0; c < values.size(); ++c)
        row->SetValue(c, values.at(c));
    row->SetExtendedNode(origin);
    extensionRows.push_back(std::move(row));
    return extensionRows.back().get();
}

TResultSetRow *TCatalogTab::ExtensionRowOf(const TCatalogNode *node) const
{
    // The kind is checked before the cast because only nodes of these two kinds get a row from
    // AddExtensionRow as their data.
    if (!node || (node->kind != Kind::ExtensionNode && node->kind != Kind::ExtensionRow))
        return nullptr;
    return static_cast<TResultSetRow *>(node->data);
}

TExtendedNode *TCatalogTab::ExtensionOfNode(const TCatalogNode *node) const
{
    TResultSetRow *row = ExtensionRowOf(node);
    if (!row)
        return nullptr;
    TExtendedNode *extension = row->GetExtendedNode();
    if (!extension)
        DebugLog(TExtensionRunner::MissingExtensionLog());
    return extension;
}

bool TCatalogTab::ShowExtendedNode(TCatalogNode *node)
{
    TExtendedNode *extension = ExtensionOfNode(node);
    if (!extension)
        return false;
    // An unfetched placeholder goes before anything shows; under a tree
    // extension it would keep the rows from being added.
    if (node->HasPlaceholder())
        catalogModel->ClearChildren(node);
    return ShowExtendedDisplay(extension, node);
}

// Shows the first child extension of the node's own extension, run with the values of the node's
// row. The children are asked from the plug-in when the list is still empty; false means there is
// nothing to show.
bool TCatalogTab::AddExtendedDetail(TCatalogNode *node)
{
    TExtendedNode *extension = ExtensionOfNode(node);
    if (!extension)
        return false;
    if (extension->children.isEmpty() && Plugin())
        Plugin()->ProcessChildExtensions(Connection(), extension);
    if (!extension->hasChildren || extension->children.isEmpty())
        return false;
    return ShowExtendedDisplay(extension->children.first(), node);
}

// True means the details are dealt with or are to stay as they are, false that this display has
// nothing for them. Hence the negation for type 0: rows placed in the tree give false, a failed
// query gives true. A display type outside 0 to 3 also gives false.
bool TCatalogTab::ShowExtendedDisplay(TExtendedNode *extension, TCatalogNode *node)
{
    if (!extension)
        return false;
    // A refused or failed query leaves the details as they were.
    if (!Connection() || CatalogConnectionBusy())
        return true;
    TResultSetRow *row = ExtensionRowOf(node);
    switch (extension->displayType) {
    case 0:
        // The rows go into the tree: the details show nothing of the node.
        return !AddExtendedTreeNodes(node, extension);
    case 1:
        ShowExtendedListView(extension, row);
        return true;
    case 2:
        ShowExtendedGridView(extension, row);
        return true;
    case 3:
        ShowExtendedTextView(extension, row);
        return true;
    default:
        return false;
    }
}

void TCatalogTab::ShowExtendedListView(TExtendedNode *extension, TResultSetRow *row)
{
    QStringList labels, values;
    TExtensionRunner runner(Connection(), Plugin());
    if (!runner.ListView(extension, ValuesOf(row), &labels, &values))
        return;
    TDetailList list;
    list.columns = {{QStringLiteral("FieldName"), 130}, {QStringLiteral("Value"), 350}};
    // The labels decide the number of lines. With three labels and two values, value(2) yields an
    // empty string and the third line shows a blank value.
    for (int i = 0; i < labels.size(); ++i)
        list.Add(labels.at(i), values.value(i));
    ShowDetailList(list);
    lstCatalog->setHeaderHidden(false);
    lstCatalog->setToolTip(extension->name);
    ShowCatalogDetailView(2);
}

void TCatalogTab::ShowExtendedGridView(TExtendedNode *extension, TResultSetRow *row)
{
    ShowCatalogDetailView(1);
    ProcessPendingMessages();
    // The sort goes back before the query fills the grid, so an order chosen for earlier rows does
    // not carry over to the new ones.
    grdCatalog->ResetSort();
    TExtensionRunner runner(Connection(), Plugin());
    if (!runner.GridView(extension, ValuesOf(row), grdCatalog))
        return;
    grdCatalog->setSelectionBehavior(GlobalSelectRowInGrid ? QAbstractItemView::SelectRows
                                                           : QAbstractItemView::SelectItems);
    m_host->FitCatalogGridColumns(grdCatalog);
}

void TCatalogTab::ShowExtendedTextView(TExtendedNode *extension, TResultSetRow *row)
{
    ShowCatalogDetailView(3);
    QString text;
    TExtensionRunner runner(Connection(), Plugin());
    if (!runner.TextView(extension, ValuesOf(row), &text))
        return;
    txtCatalog->setText(text);
    ShowCatalogDetailView(3);
}

bool TCatalogTab::AddExtendedTreeNodes(TCatalogNode *node, TExtendedNode *extension)
{
    if (!node)
        return false;
    // Children already there count as a finished fill, so showing the node again neither repeats
    // the query nor doubles the rows.
    if (node->ChildCount() > 0)
        return true;
    QList<QStringList> rows;
    TExtensionRunner runner(Connection(), Plugin());
    if (!runner.TreeRows(extension, ValuesOf(ExtensionRowOf(node)), &rows))
        return false;
    if (rows.isEmpty())
        return true;
    QList<TCatalogNodeSpec> specs;
    // The first column becomes the node's caption; a row without columns gets an empty one.
    for (const QStringList &values : rows)
        specs.append({values.value(0), Kind::ExtensionRow, kIconExtensionRow, {}, {}, {}});
    catalogModel->AddNodes(node, specs);
    // The node was empty before AddNodes, so child i belongs to row i: three rows give Child(0) to
    // Child(2). Each node then gets its full row, whose values feed the query of a child
    // extension.
    for (int i = 0; i < rows.size(); ++i)
        node->Child(i)->data = AddExtensionRow(rows.at(i), extension);
    return true;
}
