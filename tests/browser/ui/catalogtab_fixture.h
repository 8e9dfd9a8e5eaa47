// A query window on a fresh SQLite database, its Catalog tab current, with
// the steps the catalog tests take on its tree.
#pragma once
#include "query/ui/querywindow_support.h"
#include "../../dbaccess/dbtestsupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace querytest {

// The window shown in the integrated layout (tree beside the editor), `node`
// selected in the tree and then the editor clicked: the focus left the tree.
inline void SelectThenFocusEditor(TfrmWork *window, const TCatalogNode *node)
{
    window->show();
    window->SetIntegratedView(true, false);
    window->pgcMain->setCurrentWidget(window->tbQuery);
    SelectNode(window, node);
    window->txtQuery->setFocus();
    QApplication::processEvents();
}

// A right-click on an item of `view` as its pop-up request reaches the view
// when the press itself did not select (it closed another pop-up, or the
// platform asks for the menu apart from the press). Returns the pop-up menu
// that opened (still open), or null.
inline QMenu *RightClickItem(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QWidget *port = view->viewport();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, port->mapToGlobal(at));
    QApplication::sendEvent(port, &menuEvent);
    QApplication::processEvents();
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

class CatalogTabWindowTest : public ::testing::Test
{
protected:
    // Runs `statements` on the database, then opens the window.
    void OpenOnCatalogTab(std::initializer_list<const char *> statements)
    {
        for (const char *sql : statements)
            ASSERT_EQ(db.Exec(QLatin1String(sql)), QString()) << sql;
        window = OpenWindow(db.ConnectionString());
        ASSERT_TRUE(window && window->connected);
        window->pgcMain->setCurrentWidget(window->tbCatalog);
    }
    void TearDown() override
    {
        boxes.QueueAnswer(0);
        if (window) {
            window->txtQuery->setModified(false);
            window->close();
            delete window.data();
        }
    }
    TCatalogNode *Table(const QString &text) { return TableNode(window, text); }
    void Select(TCatalogNode *node) { SelectNode(window, node); }
    void Expand(TCatalogNode *node) { ExpandNode(window, node); }
    QAction *Item(const char *name) { return window->CatalogTab()->CatalogAction(QLatin1String(name)); }

    TestSettingsFile settings;
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb db;
    QPointer<TfrmWork> window;
};

} // namespace querytest
