// A query window on a fresh SQLite database, its Catalog tab current, with
// the steps the catalog tests take on its tree.
#pragma once
#include "query/ui/querywindow_support.h"
#include "../../dbaccess/dbtestsupport.h"

#include <QAction>

namespace querytest {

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
