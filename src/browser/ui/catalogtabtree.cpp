// The Catalog tab's commands on the tree as a whole: "Find...", "Expand View",
// "Collapse View", and the expanded folders and selection a refresh keeps.
#include "browser/ui/catalogtab.h"
#include "browser/catalogtabhost.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "browser/catalogtreemodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <cstdio>
#include <vector>

using Kind = TCatalogNodeKind;

namespace {

// While "Expand View" runs: Escape anywhere in the program, or the window's
// Stop button, asks it to stop. The Stop button's own click (which would
// cancel a statement run) is kept from it meanwhile.
class TExpandStopWatch : public QObject
{
public:
    TExpandStopWatch(bool *stop, QWidget *stopControl) : m_stop(stop), m_control(stopControl)
    {
        qApp->installEventFilter(this);
        if (m_control) {
            m_wasEnabled = m_control->isEnabled();
            m_control->setEnabled(true);
        }
    }
    ~TExpandStopWatch() override
    {
        qApp->removeEventFilter(this);
        if (m_control)
            m_control->setEnabled(m_wasEnabled);
    }
    TExpandStopWatch(const TExpandStopWatch &) = delete;
    TExpandStopWatch &operator=(const TExpandStopWatch &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const QEvent::Type type = e->type();
        if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            *m_stop = true;
            return true;
        }
        if (!m_control || watched != m_control.data())
            return false;
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
            return true;
        case QEvent::MouseButtonRelease:
            if (m_control->rect().contains(static_cast<QMouseEvent *>(e)->position().toPoint()))
                *m_stop = true;
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                *m_stop = true;
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    bool *m_stop;
    QPointer<QWidget> m_control;
    bool m_wasEnabled = false;
};

QList<QPair<int, QString>> ToSteps(const TCatalogTreeModel::TNodePath &path)
{
    QList<QPair<int, QString>> steps;
    for (const auto &step : path)
        steps.append({int(step.first), step.second});
    return steps;
}

TCatalogTreeModel::TNodePath FromSteps(const QList<QPair<int, QString>> &steps)
{
    TCatalogTreeModel::TNodePath path;
    for (const auto &step : steps)
        path.append({Kind(step.first), step.second});
    return path;
}

bool IsTableLevelKind(Kind k)
{
    return k == Kind::Table || k == Kind::SystemTable || k == Kind::View || k == Kind::ExtendedTable
           || k == Kind::Procedure;
}

} // namespace

// ---- Find -------------------------------------------------------------------------------------

void TCatalogTab::FindCatalogNode()
{
    QInputDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("dlgSearchText"));
    dialog.setWindowTitle(QStringLiteral("Search Text"));
    dialog.setLabelText(QStringLiteral("Enter the string to search"));
    dialog.setTextValue(lastFindText);
    if (dialog.exec() != QDialog::Accepted)
        return;
    lastFindText = dialog.textValue().toLower();
    if (lastFindText.isEmpty())
        return;
    TCatalogNode *from = SelectedCatalogNode();
    if (!from) {
        std::fputs("Nothing was selected. Will select the first note\n", stderr);
        from = catalogModel->Root();
    }
    for (;;) {
        // The start node itself is found when it matches; it stays selected.
        if (TCatalogNode *found = catalogModel->FindInSubtree(from, lastFindText)) {
            if (found != from) {
                for (TCatalogNode *p = found->parent; p && p != catalogModel->Root()->parent; p = p->parent)
                    trvCatalog->expand(catalogModel->IndexOf(p));
                SelectCatalogNode(found);
                trvCatalog->scrollTo(catalogModel->IndexOf(found));
            }
            return;
        }
        if (!AskYesNo(QStringLiteral("Could not find a node matching. Would you like to search from start?.")))
            return;
        from = catalogModel->Root();
    }
}

// ---- Expand View and Collapse View --------------------------------------------------------------

void TCatalogTab::ExpandView(TCatalogNode *start)
{
    if (!start || expandingView || refreshInProgress)
        return;
    // Depth first, parents before children: a node's children exist once
    // its own expansion loaded them. Indexes follow removals, so nodes a
    // nested event takes away are skipped.
    std::vector<QPersistentModelIndex> pending{QPersistentModelIndex(catalogModel->IndexOf(start))};
    QPersistentModelIndex last;
    RunTreeExpansion([&]() -> TCatalogNode * {
        if (TCatalogNode *done = last.isValid() ? catalogModel->NodeOf(last) : nullptr)
            for (int row = done->ChildCount() - 1; row >= 0; --row)
                pending.emplace_back(catalogModel->IndexOf(done->Child(row)));
        last = QPersistentModelIndex();
        while (!pending.empty()) {
            last = pending.back();
            pending.pop_back();
            if (last.isValid())
                return catalogModel->NodeOf(last);
        }
        return nullptr;
    });
}

void TCatalogTab::RunTreeExpansion(const std::function<TCatalogNode *()> &next)
{
    QPointer<TCatalogTab> self(this);
    expandingView = true;
    stopExpandView = false;
    const QString panelText = QStringLiteral("Expanding the catalog tree. %1 nodes expanded. Press Escape to stop.");
    {
        TExpandStopWatch watch(&stopExpandView, m_host->StopControl());
        int expanded = 0;
        QElapsedTimer sincePump;
        sincePump.start();
        while (!stopExpandView) {
            TCatalogNode *node = next();
            if (!node)
                break;
            if (node->kind == Kind::Placeholder || node->ChildCount() == 0)
                continue;
            const bool loadsObject = IsTableLevelKind(node->kind);
            const QModelIndex at = catalogModel->IndexOf(node);
            if (!trvCatalog->isExpanded(at))
                trvCatalog->expand(at); // loads as a hand expansion does
            if (!self)
                return;
            ++expanded;
            // Each object loaded from the database lets the window breathe.
            if (loadsObject || sincePump.elapsed() > 50) {
                m_host->SetStatusPanelText(4, panelText.arg(expanded));
                ProcessPendingMessages();
                if (!self)
                    return;
                sincePump.restart();
            }
        }
    }
    if (stopExpandView)
        DebugLog(QStringLiteral("Expanding the catalog tree was stopped"));
    m_host->SetStatusPanelText(4, QString());
    expandingView = false;
    stopExpandView = false;
    if (const int refresh = refreshAfterExpand) {
        refreshAfterExpand = 0;
        RefreshCatalog(refresh == 2);
    }
}

void TCatalogTab::CollapseView(TCatalogNode *start)
{
    if (!start)
        return;
    // Children first, so that no collapsed parent hides a node still open.
    std::vector<TCatalogNode *> order;
    catalogModel->ForEach(
        [&](TCatalogNode *n) {
            if (n->ChildCount() > 0)
                order.push_back(n);
            return true;
        },
        start);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        trvCatalog->collapse(catalogModel->IndexOf(*it));
}

// ---- what a refresh keeps -----------------------------------------------------------------------

TCatalogTab::TTreeViewState TCatalogTab::SaveTreeViewState() const
{
    TTreeViewState state;
    catalogModel->ForEach([&](TCatalogNode *n) {
        if (n != catalogModel->Root() && n->ChildCount() > 0 && trvCatalog->isExpanded(catalogModel->IndexOf(n)))
            state.expanded.append(ToSteps(TCatalogTreeModel::PathOf(n)));
        return true;
    });
    if (TCatalogNode *selected = SelectedCatalogNode()) {
        state.selected = ToSteps(TCatalogTreeModel::PathOf(selected));
        state.hasSelection = true;
    }
    return state;
}

void TCatalogTab::RestoreTreeViewState(const TTreeViewState &state)
{
    QPointer<TCatalogTab> self(this);
    // Parents come before their children, so each path is looked up once the
    // expansion before it has loaded its node. Many open tables load again
    // as "Expand View" loads them, with its progress and Stop.
    qsizetype at = 0;
    if (!state.expanded.isEmpty() && !expandingView) {
        RunTreeExpansion([&]() -> TCatalogNode * {
            while (at < state.expanded.size())
                if (TCatalogNode *node = catalogModel->NodeAt(FromSteps(state.expanded.at(at++))))
                    return node;
            return nullptr;
        });
    }
    if (!self || !state.hasSelection)
        return;
    if (TCatalogNode *node = catalogModel->NodeAt(FromSteps(state.selected))) {
        SelectCatalogNode(node);
        trvCatalog->scrollTo(catalogModel->IndexOf(node));
    }
}
