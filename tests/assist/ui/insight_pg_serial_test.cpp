// The catalog tips while the connection is busy, on PostgreSQL: a tip during
// a run shows from the loaded catalog at once, keys typed during a slow
// lookup reach the editor first, and a run started during a lookup cancels it.
#include "query/ui/querywindow_support.h"

#include "assist/ui/codeassist.h"
#include "assist/ui/frminsight.h"
#include "assist/ui/insightcontroller.h"

#include "app/tabrixconfig.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"
#include "results/datalookup.h"
#include "results/ui/gridcells.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>

using namespace querytest;

class InsightOnPostgres : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(pg->Ok()) << pg->Error().toStdString();
        ASSERT_EQ(pg->Exec("create table customers (id integer primary key, name varchar(80))"), "");
        ASSERT_EQ(pg->Exec("insert into customers values (1, 'zeta'), (2, 'alpha')"), "");
        owner = new QWidget;
        InstallCodeAssist(owner);
        TCommandLineOptions options;
        options.ConnectionString = pg->ConnectionString();
        window = CreateQueryWindow(nullptr, options);
        ASSERT_TRUE(window && window->connected);
        window->resize(900, 700);
        controller = window->findChild<TInsightController *>();
        ASSERT_TRUE(controller);
        popup = controller->Popup();
        window->CatalogTab()->RefreshCatalog(true); // the window loads its catalog as on F5
        ASSERT_GT(window->CatalogTab()->TableList.Count(), 0);
        window->SetTipsListStale();
        TabrixConfiguration *config = TabrixConfiguration::Instance();
        config->SetAutoTips(true);
        config->SetAutoTipDelay(150);
        config->SetDataLookupEnabled(1);
        config->SetMaxRecordCountForDataLookup(-1);
        window->txtQuery->setFocus();
    }
    void TearDown() override
    {
        if (window) {
            window->txtQuery->setModified(false);
            boxes.QueueAnswer(0);
            delete window.data();
        }
        delete owner.data();
    }
    void SetTextAtEnd(const QString &text)
    {
        window->txtQuery->setText(text);
        window->txtQuery->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, window->txtQuery->length());
    }
    // A stored lookup for customers.name that sleeps first.
    void StoreSlowLookup(int seconds)
    {
        TDataLookupHolder h;
        h.SetDataSource(ConnectionKey(window->GetConnection()));
        h.SetTableName("public.customers");
        h.SetColumnName("name");
        h.SetLookupQuery(QStringLiteral("select name from customers, (select pg_sleep(%1)) s order by name").arg(seconds));
        ASSERT_TRUE(h.Save());
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    std::unique_ptr<FreshPostgresDb> pg;
    QPointer<QWidget> owner;
    QPointer<TfrmWork> window;
    TInsightController *controller = nullptr;
    TfrmInsight *popup = nullptr;
};

TEST_F(InsightOnPostgres, TipDuringARunShowsAtOnceAndTheRunStaysWhole)
{
    // The run sleeps long enough that "still running" below proves the tip
    // did not wait for it.
    window->txtQuery->setText("select pg_sleep(6) as slept, 42 as answer");
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return window->IsRunning(); }, 5000));
    SetTextAtEnd("select * from ");
    QTest::keyClick(window->txtQuery, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(window->IsRunning()); // shown before the run ended
    EXPECT_EQ(popup->GetActivePageKind(), TInsightLists::kTables);
    EXPECT_GE(popup->lstTables->count(), 1);
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 30000));
    ASSERT_EQ(window->ResultDisplay()->ResultGrids().size(), 1);
    EXPECT_EQ(GetGridCellText(window->ResultDisplay()->ResultGrids().first(), 2, 1), "42");
}

TEST_F(InsightOnPostgres, KeysTypedDuringASlowLookupReachTheEditorFirst)
{
    StoreSlowLookup(6);
    SetTextAtEnd("select * from customers where name = ");
    QTest::keyClick(window->txtQuery, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(controller->LookupRunning());
    QTest::keyClicks(window->txtQuery, "'a");
    EXPECT_TRUE(window->txtQuery->text().endsWith("= 'a"));
    // Typed while the lookup still runs: typing did not wait for it.
    EXPECT_TRUE(controller->LookupRunning());
    // The caret moved meanwhile: the late answer does not pop up.
    ASSERT_TRUE(WaitUntil([this] { return !controller->LookupRunning(); }, 15000));
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(InsightOnPostgres, ExecuteDuringALookupCancelsItAndRuns)
{
    // A lookup that would sleep for a minute: the run can only end within
    // half of that when the lookup was cancelled (a lost cancel waits it out).
    StoreSlowLookup(60);
    SetTextAtEnd("select * from customers where name = ");
    QTest::keyClick(window->txtQuery, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(controller->LookupRunning());
    window->txtQuery->setText("select 7 as seven");
    QElapsedTimer clock;
    clock.start();
    window->btnRunQuery->click();
    EXPECT_FALSE(controller->LookupRunning());
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 30000));
    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_EQ(window->ResultDisplay()->ResultGrids().size(), 1);
    EXPECT_EQ(GetGridCellText(window->ResultDisplay()->ResultGrids().first(), 1, 1), "7");
    // The cancelled lookup left nothing behind.
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
}
