// The test-data wizard as a user reaches it from a query window on
// PostgreSQL: "Generate Test Data..." of the tree pop-up and "Generate Test
// Data" of the Admin Tasks open the real wizard over the selected table; a
// connection busy with a query run refuses with the busy text.
#include "query/ui/querywindow_support.h"

#include "browser/ui/catalogtab.h"
#include "dbaccess/directdb.h"
#include "query/querytools.h"
#include "query/ui/testdatawizardcalls.h"
#include "uiwait.h"

#include <QAction>
#include <QLabel>

using namespace querytest;

namespace {

class TestDataWizardReach : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        ASSERT_EQ(pg.Exec(QStringLiteral("create table \"my table\" (id serial primary key, note varchar(20))")),
                  QString());
        saved = QueryToolServices();
        QueryToolServices() = TQueryToolServices();
        InstallTestDataWizard();
        window = OpenWindow(pg.ConnectionString());
        ASSERT_TRUE(window && window->connected);
        window->pgcMain->setCurrentWidget(window->tbCatalog);
        window->CatalogTab()->RefreshCatalog(true);
        const QString caption = QStringLiteral("public.my table");
        ASSERT_TRUE(WaitUntil([&] { return TableNode(window, caption) != nullptr; }, 30000));
        SelectNode(window, TableNode(window, caption));
        ASSERT_TRUE(window->CatalogTab()->SelectedTable());
    }
    void TearDown() override
    {
        boxes.QueueAnswer(0);
        DiscardWindow(window);
        QueryToolServices() = saved;
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    TQueryToolServices saved;
    QPointer<TfrmWork> window;
};

TEST_F(TestDataWizardReach, BothEntriesOpenTheWizardOverTheSelectedTable)
{
    window->CatalogTab()->ppmMainPopup();
    QAction *popup = window->CatalogTab()->CatalogAction(QStringLiteral("GenerateTestData2"));
    window->CatalogTab()->ppmAdminTaskPopup();
    QAction *admin = window->CatalogTab()->AdminTaskAction(QStringLiteral("GenerateTestData1"));
    for (QAction *entry : {popup, admin}) {
        ASSERT_TRUE(entry);
        SCOPED_TRACE(entry->objectName().toStdString());
        ASSERT_TRUE(entry->isEnabled());
        QString title;
        uitest::WhenVisible(QStringLiteral("frmTestData"), [&](QWidget *w) {
            title = uitest::Child<QLabel>(w, "lblTitle")->text();
            w->close();
        });
        entry->trigger();
        EXPECT_EQ(title, QStringLiteral("Test data generation for table: my table"));
    }

    // A query run holds the connection: the busy text, no wizard.
    const TConnectionBusyHold hold(window->GetConnection());
    const int before = boxes.Count();
    popup->trigger();
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Requests().last().text, TDirectDB::BusyText());
}

} // namespace
