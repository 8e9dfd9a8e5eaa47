// The catalog tree's own commands on a PostgreSQL catalog of 500 tables:
// "Find..." with its dialog and question, "Expand View" with its progress and
// Stop, "Collapse View", and what a refresh keeps of the tree.
#include "query/ui/querywindow_support.h"
#include "ui/uiwait.h"
#include "../../dbaccess/dbtestsupport.h"

#include "browser/catalogtreemodel.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace querytest;
using Kind = TCatalogNodeKind;

namespace {

// Runs the tree's commands in a real window on a fresh PostgreSQL database and reads the outcome
// back from the view, the model, the status panel and the Stop button. The fixture creates its
// tables before it opens the window, so the first load of the tree already sees them. Commands are
// triggered as actions and checked as soon as the trigger returns, so whatever must happen while
// one runs (typing into the dialog, answering the question, stopping) is arranged beforehand.
// Nodes are mostly looked up again by name, so that checks after a refresh do not lean on nodes
// found before it.
constexpr int kTables = 500;

class PostgresCatalogTree : public ::testing::Test
{
protected:
    // A failed ASSERT in here keeps the test body from running, so the tests use window and tab
    // without checking them again.
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        // t1 .. t500, each with a key and a column named after it; t7 also has an index.
        ASSERT_EQ(pg.Exec(QStringLiteral("do $$ begin for i in 1..%1 loop execute format("
                                         "'create table public.t%s (id integer primary key, name_%s text)', i, i);"
                                         " end loop; end $$")
                              .arg(kTables)),
                  QString());
        ASSERT_EQ(pg.Exec(QStringLiteral("create index t7_name on public.t7 (name_7)")), QString());
        window = OpenWindow(pg.ConnectionString());
        ASSERT_TRUE(window && window->connected);
        window->pgcMain->setCurrentWidget(window->tbCatalog);
        tab = window->CatalogTab();
    }
    void TearDown() override
    {
        // GoogleTest calls this even after a failed SetUp. The answer is queued before the window
        // is discarded, so a question raised while it closes would find one waiting.
        boxes.QueueAnswer(0);
        DiscardWindow(window);
    }
    TCatalogNode *Tables() { return tab->catalogModel->RootChild(Kind::TablesFolder); }
    TCatalogNode *Table(int i) { return TableNode(window, QStringLiteral("public.t%1").arg(i)); }
    TCatalogNode *Selected() { return tab->catalogModel->NodeOf(tab->trvCatalog->currentIndex()); }
    bool IsExpanded(const TCatalogNode *node) { return tab->trvCatalog->isExpanded(tab->catalogModel->IndexOf(node)); }
    // Captions carry the schema, so the prefix keeps t1 to t500 and drops tables of other schemas
    // that the folder may list as well.
    QStringList OwnTables()
    {
        QStringList texts = ChildTexts(Tables());
        texts.removeIf([](const QString &t) { return !t.startsWith(QLatin1String("public.t")); });
        return texts;
    }
    // Tables whose columns the tree shows.
    int LoadedTables()
    {
        int loaded = 0;
        for (int i = 0; i < Tables()->ChildCount(); ++i)
            if (TCatalogNode *fields = Tables()->Child(i)->ChildByKind(Kind::Fields); fields && fields->ChildCount() > 0)
                ++loaded;
        return loaded;
    }
    // "Find..." with `answer` typed into its dialog (null: cancelled); the text
    // the dialog came with is returned.
    QString Find(const char *answer)
    {
        QString offered;
        bool shown = false;
        // Registered before the trigger because the dialog runs inside it: by the time trigger()
        // returns, the dialog has been filled in and closed. The captured locals are still alive
        // then.
        uitest::WhenVisible(QStringLiteral("dlgSearchText"), [&](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            // A failed ASSERT leaves just this lambda, not Find().
            ASSERT_TRUE(dialog);
            shown = true;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Search Text"));
            EXPECT_EQ(dialog->labelText(), QStringLiteral("Enter the string to search"));
            // Read before the new text is set, otherwise the typed answer would be returned
            // instead of the offered text.
            offered = dialog->textValue();
            if (answer) {
                dialog->setTextValue(QLatin1String(answer));
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        tab->CatalogAction(QStringLiteral("FindCatalogNode1"))->trigger();
        // Without this check, a command that opened no dialog would look like one that offered an
        // empty text.
        EXPECT_TRUE(shown);
        return offered;
    }
    // Counts since the fixture was created, so a caller interested in one search subtracts the
    // count taken before it. The comparison is exact, down to the punctuation at the end of the
    // question.
    int Questions()
    {
        int asked = 0;
        for (const BoxRequest &r : boxes.Requests())
            asked += r.text == QLatin1String("Could not find a node matching. Would you like to search from start?.");
        return asked;
    }

    TestSettingsFile settings;
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    QPointer<TfrmWork> window;
    TCatalogTab *tab = nullptr;
};

} // namespace

TEST_F(PostgresCatalogTree, FindMatchesPartsOfCaptionsBelowTheSelectedNode)
{
    ASSERT_EQ(OwnTables().size(), kTables);
    TCatalogNode *t7 = Table(7);
    // Expanding t7 makes its column and index nodes available; the steps below use them as start
    // and target.
    ExpandNode(window, t7);
    TCatalogNode *column = Child(t7->ChildByKind(Kind::Fields), QStringLiteral("name_7"));
    ASSERT_TRUE(column);

    // Each step: the node selected before, the text typed, the answers to the
    // question (1 = No, 0 = Yes), then the text the dialog offered, the node
    // selected afterwards and how many times the question was asked.
    const struct {
        const char *what;
        TCatalogNode *before;
        const char *typed;
        QList<int> answers;
        const char *offered;
        TCatalogNode *after;
        // The steps depend on their order, because the dialog offers the text of the step before
        // in lower case: step one types "T250", so step two is offered "t250". In the column step,
        // "name_" fits neither "id" nor the index "t7_name", which leaves name_7 as the match
        // below t7. In the last step the first answer, Yes, searches from the start, finds nothing
        // and raises the question a second time; the second answer, No, ends it, hence two
        // questions and an unchanged selection.
        int questions;
    } steps[] = {
        {"nothing selected: the whole tree, a part of a caption in upper case", nullptr, "T250", {}, "", Table(250), 0},
        {"again on the match: it stays, the text comes back in lower case", Table(250), "t250", {}, "t250",
         Table(250), 0},
        {"below an unexpanded table nothing matches; No keeps the selection", Table(3), "t250", {1}, "t250", Table(3),
         1},
        {"Yes searches from the start", Table(3), "t250", {0}, "t250", Table(250), 1},
        {"a column below the selected table", t7, "NAME_", {}, "t250", column, 0},
        {"the index of the same table from its Indices folder", t7->ChildByKind(Kind::Indices), "t7_n", {}, "name_",
         Child(t7->ChildByKind(Kind::Indices), QStringLiteral("t7_name")), 0},
        {"no match anywhere: Yes asks again, No ends it", Table(9), "zzz", {0, 1}, "t7_n", Table(9), 2},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.before)
            SelectNode(window, s.before);
        else
            tab->trvCatalog->setCurrentIndex(QModelIndex());
        const int asked = Questions();
        // Queued before Find(), since the question comes up while the command is still running.
        for (int a : s.answers)
            boxes.QueueAnswer(a);
        EXPECT_EQ(Find(s.typed), QLatin1String(s.offered));
        EXPECT_EQ(Selected(), s.after) << (Selected() ? Selected()->text.toStdString() : "none");
        EXPECT_EQ(Questions() - asked, s.questions);
        EXPECT_EQ(tab->LastFindText(), QString::fromLatin1(s.typed).toLower());
    }
    // A match inside closed folders: they open so that it shows.
    tab->CollapseView(t7);
    SelectNode(window, Table(9));
    boxes.QueueAnswer(0);
    Find("name_7");
    EXPECT_EQ(Selected(), column);
    EXPECT_TRUE(IsExpanded(t7));
    EXPECT_TRUE(IsExpanded(t7->ChildByKind(Kind::Fields)));

    // Cancelled: nothing searched, the last text kept.
    SelectNode(window, Table(4));
    // The offered text comes from the search just before, and cancelling must leave it in place
    // for the next time.
    EXPECT_EQ(Find(nullptr), QStringLiteral("name_7"));
    EXPECT_EQ(Selected(), Table(4));
    EXPECT_EQ(tab->LastFindText(), QStringLiteral("name_7"));
}

TEST_F(PostgresCatalogTree, ExpandViewLoadsEveryTableBelowAndCollapseViewClosesOnlyTheSubtree)
{
    SelectNode(window, Tables());
    tab->CatalogAction(QStringLiteral("ExpandView1"))->trigger();
    // The trigger returns after the expansion has ended, so the results can be checked without
    // waiting.
    EXPECT_FALSE(tab->IsExpandingView());
    // Compared with the folder's own child count rather than 500, because tables that the fixture
    // did not create have to be loaded too.
    EXPECT_EQ(LoadedTables(), Tables()->ChildCount());
    // Samples the first, a middle and the last table, so an expansion that ended early would show.
    for (int i : {1, 250, kTables}) {
        TCatalogNode *t = Table(i);
        EXPECT_TRUE(IsExpanded(t)) << i;
        EXPECT_TRUE(IsExpanded(t->ChildByKind(Kind::Fields))) << i;
        EXPECT_EQ(ChildTexts(t->ChildByKind(Kind::Fields)), (QStringList{"id", QStringLiteral("name_%1").arg(i)}));
        EXPECT_EQ(t->ChildByKind(Kind::Indices)->ChildCount(), i == 7 ? 2 : 1) << i;
    }
    EXPECT_FALSE(IsExpanded(tab->catalogModel->RootChild(Kind::ViewsFolder))) << "outside the selected node";
    // The progress text must be gone once the expansion is over.
    EXPECT_EQ(window->StatusPanelText(4), QString());

    // Collapse View on a table: that table and what is below it only.
    SelectNode(window, Table(2));
    tab->CatalogAction(QStringLiteral("CollapseView1"))->trigger();
    EXPECT_FALSE(IsExpanded(Table(2)));
    // QTreeView remembers the open state of children below a closed parent. This therefore checks
    // that the command closed the Fields folder itself and did not merely hide it.
    EXPECT_FALSE(IsExpanded(Table(2)->ChildByKind(Kind::Fields)));
    EXPECT_TRUE(IsExpanded(Tables()));
    EXPECT_TRUE(IsExpanded(Table(3)));
    EXPECT_TRUE(IsExpanded(Table(3)->ChildByKind(Kind::Fields)));
    // On the folder: the folder and every table in it; the root stays open.
    SelectNode(window, Tables());
    tab->CatalogAction(QStringLiteral("CollapseView1"))->trigger();
    EXPECT_FALSE(IsExpanded(Tables()));
    // Table 3 was still open a moment ago, so this shows that closing the folder reached the
    // tables inside it.
    EXPECT_FALSE(IsExpanded(Table(3)));
    EXPECT_FALSE(IsExpanded(Table(3)->ChildByKind(Kind::Fields)));
    EXPECT_TRUE(IsExpanded(tab->catalogModel->Root()));
}

TEST_F(PostgresCatalogTree, ExpandViewStopsOnEscapeTheStopButtonOrARefresh)
{
    enum class How { Escape, StopButton, Refresh };
    const struct {
        const char *what;
        How how;
    } cases[] = {{"Escape", How::Escape}, {"the window's Stop", How::StopButton}, {"a refresh", How::Refresh}};
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SelectNode(window, Tables());
        tab->CatalogAction(QStringLiteral("CollapseView1"))->trigger();
        // A new name in each round: late1, late2, late3. The table is created behind the tree's
        // back, so its node appears only if a refresh runs during the round.
        const QString late = QStringLiteral("late%1").arg(++round);
        ASSERT_EQ(pg.Exec(QStringLiteral("create table public.%1 (z integer)").arg(late)), QString());
        bool stopEnabled = false;
        QToolButton *stop = window->btnStopQuery;
        // Remembered so that the button can be compared with its state before the expansion,
        // whatever that was.
        const bool stopWasEnabled = stop->isEnabled();
        // Sent from the event loop the expansion keeps running.
        QTimer::singleShot(0, window, [&] {
            // Read before the stop is sent, because stopping may change the button. If the timer
            // never fired during the expansion, the flag would stay false and the check below
            // would fail.
            stopEnabled = stop->isEnabled();
            switch (c.how) {
            case How::Escape: {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // Delivered straight to the tree, so the test does not depend on which widget has
                // the keyboard focus.
                QApplication::sendEvent(tab->trvCatalog, &press);
                break;
            }
            case How::StopButton: {
                // The centre of the button in its own coordinates. A Qt button clicks on the
                // release, and only if that falls inside it, so both events are sent to the same
                // point.
                const QPointF at(stop->width() / 2.0, stop->height() / 2.0);
                QMouseEvent press(QEvent::MouseButtonPress, at, stop->mapToGlobal(at), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, at, stop->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(stop, &press);
                QApplication::sendEvent(stop, &release);
                break;
            }
            case How::Refresh:
                tab->CatalogAction(QStringLiteral("Refresh1"))->trigger();
                break;
            }
        });
        tab->CatalogAction(QStringLiteral("ExpandView1"))->trigger();
        EXPECT_FALSE(tab->IsExpandingView());
        EXPECT_TRUE(stopEnabled) << "Stop is offered while the tree expands";
        EXPECT_EQ(stop->isEnabled(), stopWasEnabled);
        EXPECT_FALSE(window->IsRunning());
        EXPECT_EQ(window->StatusPanelText(4), QString());
        // Had the stop been ignored, the 500 tables of the fixture alone would bring the count up
        // to the limit.
        EXPECT_LT(LoadedTables(), kTables) << "stopped before the end";
        // The refresh asked for meanwhile ran once the walk stopped.
        EXPECT_EQ(Tables()->ChildByText(QStringLiteral("public.") + late) != nullptr, c.how == How::Refresh);
        if (c.how == How::Refresh) {
            EXPECT_TRUE(IsExpanded(Tables())) << "the refresh kept the expanded folder";
        }
        // The tree still works.
        ExpandNode(window, Table(kTables));
        EXPECT_EQ(Table(kTables)->ChildByKind(Kind::Fields)->ChildCount(), 2);
        // Refreshes between rounds. The next late table is created after this, so finding it
        // depends on a refresh within its own round.
        tab->RefreshCatalog(true);
    }
}

TEST_F(PostgresCatalogTree, RefreshKeepsTheExpandedFoldersAndTheSelectionWhereTheyStillExist)
{
    enum class Via { PopUp, Menu };
    const struct {
        const char *what;
        Via via;
        bool dropSelected;
    } cases[] = {{"pop-up Refresh, the selected column still there", Via::PopUp, false},
                 {"the menu's refresh (F5), the selected column still there", Via::Menu, false},
                 {"pop-up Refresh, the selected table dropped meanwhile", Via::PopUp, true}};
    int dropped = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Tables, t7 with its Fields and t8 open; a column of t8 (or t7) selected.
        const int kept = 7, other = c.dropSelected ? 10 + dropped : 8;
        ExpandNode(window, Tables());
        ExpandNode(window, Table(kept));
        ExpandNode(window, Table(kept)->ChildByKind(Kind::Fields));
        ExpandNode(window, Table(other));
        ExpandNode(window, Table(other)->ChildByKind(Kind::Fields));
        SelectNode(window, Child(Table(other)->ChildByKind(Kind::Fields), QStringLiteral("name_%1").arg(other)));
        if (c.dropSelected) {
            // Dropped in the database while the tree still shows the table and has its column
            // selected.
            ASSERT_EQ(pg.Exec(QStringLiteral("drop table public.t%1").arg(other)), QString());
            ++dropped;
        }
        if (c.via == Via::PopUp)
            tab->CatalogAction(QStringLiteral("Refresh1"))->trigger();
        else
            static_cast<IQueryWindow *>(window.data())->RefreshCatalog();

        EXPECT_TRUE(IsExpanded(Tables()));
        // Looked up by name again, as the refresh may have replaced the nodes.
        ASSERT_TRUE(Table(kept));
        EXPECT_TRUE(IsExpanded(Table(kept)));
        EXPECT_TRUE(IsExpanded(Table(kept)->ChildByKind(Kind::Fields)));
        EXPECT_EQ(ChildTexts(Table(kept)->ChildByKind(Kind::Fields)), (QStringList{"id", "name_7"}));
        EXPECT_FALSE(IsExpanded(Table(9))) << "what was closed stays closed";
        if (c.dropSelected) {
            EXPECT_FALSE(Table(other));
            TCatalogNode *now = Selected();
            // Where the selection goes is left open: none at all is accepted, and so is any node
            // except the dropped table's column.
            EXPECT_TRUE(!now || !now->text.startsWith(QStringLiteral("name_%1").arg(other)));
        } else {
            ASSERT_TRUE(Table(other));
            EXPECT_TRUE(IsExpanded(Table(other)->ChildByKind(Kind::Fields)));
            TCatalogNode *column = Child(Table(other)->ChildByKind(Kind::Fields), QStringLiteral("name_8"));
            EXPECT_EQ(Selected(), column);
            EXPECT_TRUE(tab->lstCatalog->topLevelItemCount() > 0);
        }
        // Closes everything, including folders deep in the tree, and reopens the root, so that the
        // next case does not inherit open folders from this one.
        tab->CollapseView(tab->catalogModel->Root());
        ExpandNode(window, tab->catalogModel->Root());
    }
}
