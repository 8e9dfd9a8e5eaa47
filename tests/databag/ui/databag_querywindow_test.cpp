// The DataBag windows reached from a real query window: a table dragged out
// of the catalog tree and dropped on each drop target opens the wizard on the
// DataBags folder or the desktop; a dropped ".dbag" file opens the load wizard.
#include "../../query/ui/querywindow_support.h"

#include "../databagsupport.h"
#include "browser/tabledrag.h"
#include "databag/ui/databagrun.h"
#include "databag/ui/databagtools.h"
#include "databag/ui/frmdropacceptor.h"
#include "query/querytools.h"
#include "snapshot.h"
#include "uiwait.h"
#include "app/ui/mainmenu.h"

#include <QMenuBar>
#include <QMdiArea>

#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

using namespace querytest;

namespace {
// The host widget stands in as the parent of the drop targets, while the query window comes from
// the base fixture.
class DataBagQueryWindow : public QueryWindowTest
{
protected:
    void SetUp() override
    {
        QueryWindowTest::SetUp();
        // The services are shared through a reference, so they are copied before InstallDataBags
        // and put back in TearDown; later tests then see what was there before.
        saved = QueryToolServices();
        host.resize(800, 600);
        InstallDataBags(&host);
        host.show();
        ASSERT_EQ(db.Exec("create table \"my table\" (id integer, name varchar(20))"), QString());
        ASSERT_EQ(db.Exec("insert into \"my table\" values (1, 'a')"), QString());
        window->pgcMain->setCurrentWidget(window->tbCatalog);
        window->CatalogTab()->RefreshCatalog(true);
        // The tree may not be filled when RefreshCatalog returns, so the fixture waits up to 30
        // seconds for the table's node.
        ASSERT_TRUE(WaitUntil([&] { return TableNode(window, QStringLiteral("my table")) != nullptr; }, 30000));
    }
    void TearDown() override
    {
        QueryToolServices() = saved;
        QueryWindowTest::TearDown();
    }
    // Kind 1 is the target for the DataBags folder and kind 2 the one for the desktop. The result
    // is null when the host has no such child.
    TfrmDropAcceptor *Target(int kind) const
    {
        return host.findChild<TfrmDropAcceptor *>(QStringLiteral("frmDropAcceptor%1").arg(kind));
    }

    QWidget host;
    TQueryToolServices saved;
};
} // namespace

TEST_F(DataBagQueryWindow, ATableDroppedOnEachTargetOpensTheWizardOnItsFolder)
{
    SelectNode(window, TableNode(window, QStringLiteral("my table")));
    ASSERT_TRUE(window->CatalogTab()->SelectedTable());
    const QString shots = QStringLiteral(TABRIX_TEST_BINARY_DIR "/screens");
    QDir().mkpath(shots);
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        bool visibleDuringDrag = false;
        // This hook receives the drag that StartTableDrag prepared and plays the mouse's part by
        // sending the events itself. A failed ASSERT in it leaves only the lambda;
        // visibleDuringDrag then stays false and fails the test later.
        window->CatalogTab()->runTableDrag = [&](QDrag *drag) {
            TfrmDropAcceptor *target = Target(kind);
            ASSERT_TRUE(target);
            // Both targets must show, whichever is used: 3 - kind turns 1 into 2 and 2 into 1.
            visibleDuringDrag = target->isVisible() && Target(3 - kind)->isVisible();
            if (kind == 1)
                SaveWidgetPng(&host, shots + QStringLiteral("/databag_droptargets.png"));
            const QPoint centre = target->rect().center();
            // The enter event comes first and must be accepted, as Qt delivers a drop only to a
            // widget that accepted the drag.
            QDragEnterEvent enter(centre, Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(centre), Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            // The deletion is deferred because both events use the drag's mime data and
            // StartTableDrag is still running.
            drag->deleteLater();
        };
        QString proposed;
        bool opened = false;
        // The handler is set up before the drag starts, so the wizard can't appear unobserved. The
        // reject is queued to let the handler return before the dialog closes.
        uitest::WhenVisible(QStringLiteral("frmDataBagCreator"), [&](QWidget *w) {
            opened = true;
            proposed = uitest::Child<QLineEdit>(w, "txtFileName")->text();
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        ASSERT_TRUE(window->CatalogTab()->StartTableDrag());
        EXPECT_TRUE(visibleDuringDrag);
        EXPECT_FALSE(Target(1)->isVisible());
        // The wizard may open after StartTableDrag has returned. Waiting here also keeps the
        // variables that the handler captured by reference alive until it has run.
        ASSERT_TRUE(WaitUntil([&] { return opened; }, 20000));
        const QString folder = kind == 1 ? DefaultDataBagFolder() : DesktopDataBagFolder();
        // The file name is appended directly, so both folder functions must return a path that
        // ends with a separator.
        EXPECT_EQ(proposed, folder + QStringLiteral("my table.dbag"));
    }
}

TEST_F(DataBagQueryWindow, ADroppedDataBagFileOpensTheLoadWizard)
{
    const QString path = testenv::NewFolder() + QStringLiteral("/x.dbag");
    // WriteBag reports an error as text, and an empty string means the bag was written.
    ASSERT_EQ(bagtest::WriteBag(window->GetConnection(), QStringLiteral("my table"), path), QString());
    QString table;
    uitest::WhenVisible(QStringLiteral("frmDataBagExport"), [&](QWidget *w) {
        table = uitest::Child<QLineEdit>(w, "txtNewTableName")->text();
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // The table name is checked right after this call without a wait, so the wizard has to open
    // and close before it returns.
    window->CatalogTab()->DropOnWindow(&mime);
    // The window's own connection is the target: the table exists there.
    EXPECT_EQ(table, QStringLiteral("my table"));
}

TEST(DataBagMainMenu, TheMenuEntriesReachTheCreatorAndTheViewer)
{
    BoxRecorder boxes;
    FreshSqliteDb db;
    StartupValuesGuard values;
    const TQueryToolServices saved = QueryToolServices();
    ASSERT_EQ(db.Exec("create table t (id integer)"), QString());
    QPointer<TMainForm> form = NewMainForm(db.ConnectionString());
    InstallDataBags(form);
    form->show();
    TMainMenu *menu = TMainMenu::Of(form);
    ASSERT_TRUE(menu);
    menu->FileNew();
    ApplyUnavailableMenuEntries(form);
    // findChild gives null for an unknown name, so both entries are checked before they are used.
    auto entry = [&](const char *name) { return form->menuBar()->findChild<QAction *>(QLatin1String(name)); };
    ASSERT_TRUE(entry("DataBagsViewer1") && entry("CreateDataBags1"));
    EXPECT_TRUE(entry("DataBagsViewer1")->isEnabled());
    EXPECT_TRUE(entry("CreateDataBags1")->isEnabled());
    for (const char *name : {"frmDataBagViewer", "frmDataBagsExporter"}) {
        bool shown = false;
        uitest::WhenVisible(QLatin1String(name), [&](QWidget *w) {
            shown = true;
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        // The viewer window belongs to DataBagsViewer1 and the exporter to CreateDataBags1. The
        // check follows without a wait, so the window must appear while trigger runs.
        entry(QLatin1String(name) == QLatin1String("frmDataBagViewer") ? "DataBagsViewer1" : "CreateDataBags1")->trigger();
        EXPECT_TRUE(shown) << name;
    }
    for (auto *w : form->findChildren<TfrmWork *>())
        w->txtQuery->setModified(false);
    // The form goes first, while the installed services and the database it was opened on still
    // exist.
    delete form.data();
    QueryToolServices() = saved;
}
