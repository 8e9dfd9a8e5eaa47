// The data-diff wizard offscreen on two SQLite files: the common tables,
// key and column toggles, the no-key question, Run && Save and the template
// opened again, an unreachable source, and a Stop during the run.
#include "compare/ui/frmdatadiff.h"

#include "app/batchtasks.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "boxes.h"
#include "compare/datadiff.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "snapshot.h"
#include "testenv.h"
#include "wizardtemplatecases.h"
#include "uiwait.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Looks up a child widget of w by type and object name at any depth. Both must match, so a wrong T
// counts as missing. The failure is recorded without ending the test and null is returned, so a
// caller that uses the result at once crashes right after the message that names the child.
template <typename T> T *Get(QWidget *w, const char *name)
{
    T *child = w->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// The tests tell pages apart by object name rather than by index, so a failed step prints the name
// of the page the wizard stayed on.
QString PageName(TfrmDataDiff &w)
{
    return Get<QStackedWidget>(&w, "pgMain")->currentWidget()->objectName();
}

// Box texts in the order the recorder holds them. Tests compare the whole list, its last entry, or
// the part after a count taken earlier.
QStringList Texts(const BoxRecorder &boxes)
{
    QStringList texts;
    for (const BoxRequest &r : boxes.Requests())
        texts << r.text;
    return texts;
}

// Two databases that cover the ways tables can pair up: t1 has the same design and a key on both
// sides, t3 has the same design and no key, t2 exists on both sides with different columns, and
// onlya is in the first database alone.
class DataDiffWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TGenericDifferentiator::SetAssetFolder(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/resources/report"));
        // t1 and t3 are created by the same statements on both sides, so their designs cannot
        // drift apart when one is edited.
        for (const FreshSqliteDb *db : {&a, &b}) {
            ASSERT_EQ(db->Exec("create table t1 (id integer primary key, v varchar(10), w integer)"), QString());
            ASSERT_EQ(db->Exec("create table t3 (x integer, y varchar(10))"), QString());
        }
        // Same table name, but the second column is called name here and other there, which is
        // enough to keep t2 out of the wizard's list.
        ASSERT_EQ(a.Exec("create table t2 (id integer, name varchar(10))"), QString());
        ASSERT_EQ(b.Exec("create table t2 (id integer, other varchar(10))"), QString());
        ASSERT_EQ(a.Exec("create table onlya (id integer)"), QString());
        // Row 1 is equal on both sides, row 2 differs in v ('b' against 'B') and row 3 is missing
        // in the second database. The report counts checked later, one partial match and one
        // record not found, follow from these rows.
        ASSERT_EQ(a.Exec("insert into t1 values (1, 'a', 1), (2, 'b', 2), (3, 'c', 3)"), QString());
        ASSERT_EQ(b.Exec("insert into t1 values (1, 'a', 1), (2, 'B', 2)"), QString());
        ASSERT_EQ(a.Exec("insert into t3 values (1, 'x')"), QString());
        ASSERT_EQ(b.Exec("insert into t3 values (1, 'x')"), QString());
        // Stands in for the login dialog. Each login takes the next name from prompts, so names
        // must be queued in the order the connect buttons are clicked; with an empty queue the
        // login fails as if it had been cancelled.
        TDirectDB::SetLoginPrompt([this](QObject *, QString *dsn, QString *, QString *, TConnOptions *) {
            if (prompts.isEmpty())
                return false;
            *dsn = prompts.takeFirst();
            return true;
        });
        folder = testenv::NewFolder(QStringLiteral("wiz"));
    }
    // The prompt is static and its lambda holds this fixture, so it has to go before the fixture
    // is destroyed; a later login would otherwise reach a dead object.
    void TearDown() override { TDirectDB::SetLoginPrompt({}); }

    FreshSqliteDb a, b;
    QStringList prompts;
    QString folder;
};
} // namespace

TEST_F(DataDiffWizard, NewComparisonRunSavedAndOpenedAgain)
{
    BoxRecorder boxes;
    // Kept outside the inner block because the second wizard's summary is compared with it after
    // the first wizard is gone.
    QString summary;
    // Given without an extension on purpose: the wizard has to add .ddt itself.
    const QString templateFile = folder + QStringLiteral("/saved");
    {
        // The block destroys this wizard before the template is opened again, so the second one
        // cannot lean on its state.
        TfrmDataDiff w(nullptr);
        auto *next = Get<QPushButton>(&w, "btnNext");
        next->click();
        ASSERT_EQ(PageName(w), QStringLiteral("tbConnectParam"));

        // A failed login leaves the side not connected.
        Get<QPushButton>(&w, "btnConnA")->click();
        EXPECT_EQ(Get<QLabel>(&w, "lblStatusA")->text(), QStringLiteral("Not connected"));
        // With neither side connected, Next must not leave the page.
        next->click();
        EXPECT_EQ(PageName(w), QStringLiteral("tbConnectParam"));
        // The first name is taken by the click on A, the second by the click on B.
        prompts << a.Dsn() << b.Dsn();
        Get<QPushButton>(&w, "btnConnA")->click();
        Get<QPushButton>(&w, "btnConnB")->click();
        EXPECT_EQ(Get<QLabel>(&w, "lblStatusA")->text(), QStringLiteral("Connected to ") + a.Dsn());
        EXPECT_EQ(Get<QPushButton>(&w, "btnConnB")->text(), QStringLiteral("Disconnect"));
        // Disconnecting a side offers its connection again.
        Get<QPushButton>(&w, "btnConnB")->click();
        // One button does both jobs, and its caption tells which one the next click will do.
        EXPECT_EQ(Get<QPushButton>(&w, "btnConnB")->text(), QStringLiteral("Establish connection"));
        EXPECT_EQ(Get<QLabel>(&w, "lblStatusB")->text(), QStringLiteral("Not connected"));
        // Both earlier names have been used up, so connecting again needs a new entry; without it
        // the login would fail.
        prompts << b.Dsn();
        Get<QPushButton>(&w, "btnConnB")->click();
        EXPECT_EQ(Get<QPushButton>(&w, "btnConnB")->text(), QStringLiteral("Disconnect"));
        next->click();
        ASSERT_EQ(PageName(w), QStringLiteral("tbObjectFilter"));
        EXPECT_TRUE(Get<QCheckBox>(&w, "chkIgnoreOwner")->isChecked()) << "two database files, two names";
        // The names of the other report pages are built from this one, as the check of the pair
        // page below shows.
        Get<QLineEdit>(&w, "txtOutputFileName")->setText(folder + QStringLiteral("/report.htm"));
        next->click();
        ASSERT_EQ(PageName(w), QStringLiteral("tbSelectOptions"));
        auto *tables = Get<QListWidget>(&w, "lstTables");
        QStringList listed;
        for (int i = 0; i < tables->count(); ++i)
            listed << tables->item(i)->text();
        // The order matters as well: the steps below address t1 as row 0 and t3 as row 1.
        EXPECT_EQ(listed, (QStringList{"t1", "t3"})) << "tables of the same design on both sides only";

        // t1: opened, one column left out; t3: checked, never opened.
        tables->setCurrentRow(0);
        auto *fields = Get<QListWidget>(&w, "lstFields");
        ASSERT_EQ(fields->count(), 3);
        // The item's user data carries the key flag, here read from the table's primary key
        // without any click.
        EXPECT_TRUE(fields->item(0)->data(Qt::UserRole).toBool()) << "id is the key";
        // The toggle buttons act on the current column, so the row is chosen before each toggle.
        // Row 2 is w.
        fields->setCurrentRow(2);
        Get<QPushButton>(&w, "btnToggleField")->click();
        EXPECT_EQ(Get<QLabel>(&w, "lblFieldStatus")->text(), QStringLiteral("Field: w (Ignored)"));
        fields->setCurrentRow(1);
        // Two clicks cancel each other: v becomes a key column and then a plain one again, so the
        // status ends with no suffix.
        Get<QPushButton>(&w, "btnTogglePk")->click();
        Get<QPushButton>(&w, "btnTogglePk")->click();
        EXPECT_EQ(Get<QLabel>(&w, "lblFieldStatus")->text(), QStringLiteral("Field: v"));
        // Checking a table does not make it current. t3 therefore reaches Next without its columns
        // having been shown, which is the case the summary check below covers.
        tables->item(0)->setCheckState(Qt::Checked);
        tables->item(1)->setCheckState(Qt::Checked);
        w.show();
        SaveWidgetPng(&w, folder + QStringLiteral("/fields.png"));
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/fields.png")).size() > 0);

        // t3 has no key: the question comes; Yes stays to add one.
        boxes.QueueAnswer(0);
        next->click();
        EXPECT_EQ(PageName(w), QStringLiteral("tbSelectOptions"));
        ASSERT_GE(boxes.Count(), 1);
        // The last text is taken since earlier steps may have left boxes in the recorder.
        EXPECT_TRUE(Texts(boxes).last().startsWith(QStringLiteral("No primary key is defined on table [t3]")));
        // The second button declines to add a key, so the same click on Next now goes on with t3
        // as it is.
        boxes.QueueAnswer(1);
        next->click();
        ASSERT_EQ(PageName(w), QStringLiteral("tbHTMLOptions"));
        next->click();
        ASSERT_EQ(PageName(w), QStringLiteral("tbSummary"));
        summary = Get<QPlainTextEdit>(&w, "txtSummary")->toPlainText();
        EXPECT_TRUE(summary.contains(QStringLiteral("\tw (Ingored)"))) << summary.toStdString();
        // Expects t3 followed by its columns x and y, each on its own line after a tab, although
        // the table was only checked and never chosen.
        EXPECT_TRUE(summary.contains(QStringLiteral("t3\n\tx\n\ty\n"))) << "t3 got its columns on Next";
        next->click();
        ASSERT_EQ(PageName(w), QStringLiteral("tbRunSave"));
        // Keeps the wizard open after the run, so that its fields can still be read.
        Get<QCheckBox>(&w, "chkAutoClose")->setChecked(false);
        // In this mode Finish both runs the comparison and writes the template.
        Get<QToolButton>(&w, "btnRunAndSave")->click();
        Get<QLineEdit>(&w, "txtSaveTemplate")->setText(templateFile);
        // Boxes from the earlier pages are already recorded; counting from here leaves only those
        // of the run.
        const int before = boxes.Count();
        // Yes to the browser on a desktop that has none: a box says so and
        // names the report.
        boxes.QueueAnswer(0);
        {
            testenv::DesktopWithoutHandlers desktop;
            Get<QPushButton>(&w, "btnFinish")->click();
        }
        // The launcher's failure is told once it has ended.
        QElapsedTimer waited;
        waited.start();
        // The second box arrives through the event loop, so events are processed until it is
        // there. The limit of 20 seconds turns a missing box into a failed size check instead of
        // an endless wait.
        while (boxes.Count() < before + 2 && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QStringList asked = Texts(boxes).mid(before);
        ASSERT_EQ(asked.size(), 2) << asked.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(asked.first(), QStringLiteral("Done generating report. Would you like open a browser to view the "
                                                "result file?"));
        EXPECT_TRUE(asked.last().startsWith(QStringLiteral("No application on this desktop could open the file\r\n")
                                            + folder + QStringLiteral("/report.htm\r\n")))
            << asked.last().toStdString();
        // The field itself shows the name with the added extension, so the user sees which file
        // was written.
        EXPECT_EQ(Get<QLineEdit>(&w, "txtSaveTemplate")->text(), templateFile + QStringLiteral(".ddt"));
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/report.htm")).isFile());
        // The page's name joins "ln_", the report's file name with its dot turned into an
        // underscore, and the table: report.htm and t1 give ln_report_htmt1_b.htm.
        const QString pairPage = folder + QStringLiteral("/ln_report_htmt1_b.htm");
        QFile page(pairPage);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << pairPage.toStdString();
        const QString text = QString::fromUtf8(page.readAll());
        // Rows are matched by id and w is ignored. Id 2 is found with a different v, so it counts
        // as a partial match, which also shows that 'b' and 'B' are not taken as equal.
        EXPECT_TRUE(text.contains(QStringLiteral("Number of records that partially matched: </td><td>1")));
        // Id 3 has no partner in the second database.
        EXPECT_TRUE(text.contains(QStringLiteral("Number of records not found at all: </td><td>1")));
    }
    // Opened again from the saved template: straight to the same summary.
    TfrmDataDiff again(nullptr);
    // The queue of logins is empty by now, so a login prompt would fail; both connections have to
    // come from the template.
    again.ShowWithTemplate(templateFile + QStringLiteral(".ddt"), true);
    Get<QToolButton>(&again, "btnExistingTemplate")->click();
    Get<QPushButton>(&again, "btnNext")->click();
    ASSERT_EQ(PageName(again), QStringLiteral("tbSummary"));
    // Comparing the whole text covers the ignored column, the checked tables and t3's columns in
    // one step.
    EXPECT_EQ(Get<QPlainTextEdit>(&again, "txtSummary")->toPlainText(), summary);
}

// The table list's pop-up: "Select All" checks every table and gives each its
// columns, "Toggle Selection" inverts the checks; the column list keeps
// showing the table chosen before.
TEST_F(DataDiffWizard, SelectAllAndToggleKeepTheChosenTable)
{
    BoxRecorder boxes;
    TfrmDataDiff w(nullptr);
    prompts << a.Dsn() << b.Dsn();
    // The three clicks on Next in this part lead from the start page over the connections and the
    // object filter to the table list. Both sides must be connected before the second.
    Get<QPushButton>(&w, "btnNext")->click();
    Get<QPushButton>(&w, "btnConnA")->click();
    Get<QPushButton>(&w, "btnConnB")->click();
    Get<QPushButton>(&w, "btnNext")->click();
    Get<QPushButton>(&w, "btnNext")->click();
    ASSERT_EQ(PageName(w), QStringLiteral("tbSelectOptions"));
    auto *tables = Get<QListWidget>(&w, "lstTables");
    ASSERT_EQ(tables->count(), 2);
    tables->setCurrentRow(0);
    // The action is triggered directly, without opening the pop-up.
    Get<QAction>(&w, "SelectAll1")->trigger();
    for (int i = 0; i < tables->count(); ++i)
        EXPECT_EQ(tables->item(i)->checkState(), Qt::Checked);
    EXPECT_EQ(Get<QListWidget>(&w, "lstFields")->count(), 3) << "still t1's columns";
    // Ends the test if the second pair is missing, since the next line reads it by index.
    ASSERT_EQ(w.Engine()->GetTablePairs().size(), 2);
    EXPECT_EQ(w.Engine()->GetTablePairs().at(1).fields.size(), 2) << "t3 has its columns";
    // Both tables were checked, so inverting leaves none checked and sets up the refusal below.
    Get<QAction>(&w, "oggleSelection1")->trigger();
    for (int i = 0; i < tables->count(); ++i)
        EXPECT_EQ(tables->item(i)->checkState(), Qt::Unchecked);
    Get<QPushButton>(&w, "btnNext")->click();
    // The whole recording is compared, so the single refusal is also proof that "Select All" asked
    // nothing, not even about t3, which has no key.
    EXPECT_EQ(Texts(boxes), (QStringList{"No tables are selected for data comparison. You must select at least one "
                                         "table"}));
}

// A template that cannot connect, or one of another kind, stops on the
// template page with the reason; the other kind is not read at all.
TEST_F(DataDiffWizard, UnreachableSourceOrWrongKindStopsOnTheTemplatePage)
{
    // The shared check gets this wizard's own template kind first and the schema comparison's
    // second. The schema wizard's test passes the same two the other way round.
    wizardtest::ExpectTemplatesStopOnTheTemplatePage<TfrmDataDiff>(
        folder, a.Dsn(), b.Dsn(), {QStringLiteral("TabrixDataDiff"), QStringLiteral("data-diff")},
        {QStringLiteral("TabrixSchemaDiff"), QStringLiteral("schema-diff")});
}

// Stop during the run: the button reads "&Close" again, no browser question,
// the wizard stays open and says that it stopped, the rows so far were
// counted, and the last report keeps its bytes.
TEST_F(DataDiffWizard, StopKeepsTheWizardOpen)
{
    // Equal tables of 300000 rows on both sides make the run long enough to be stopped midway. The
    // recursive query starts at 1 and adds 1 while i is below 300000, so the last row is 300000.
    for (const FreshSqliteDb *db : {&a, &b}) {
        ASSERT_EQ(db->Exec("create table big (id integer primary key, v integer)"), QString());
        ASSERT_EQ(db->Exec("insert into big with recursive n(i) as (select 1 union all select i + 1 from n "
                           "where i < 300000) select i, i from n"),
                  QString());
        // Makes sure the table is full, because the upper limit for the stopped run's count below
        // relies on this number.
        ASSERT_EQ(odbctest::QueryScalar(db->ConnectionString(), "select count(*) from big"), QStringLiteral("300000"));
    }
    // The template is prepared with the engine alone, which spares the test the clicks through
    // every page.
    TDataDifferentiator seed;
    ASSERT_TRUE(seed.Connect(a.Dsn(), b.Dsn(), {}, {}, {}, {}, {}, {}, nullptr));
    TDFTableHolder pair;
    pair.selected = true;
    pair.fullTableName = QStringLiteral("big");
    // The columns are filled in before the pair is added, because the list receives a copy of it.
    ASSERT_TRUE(seed.FillTableFields(pair));
    seed.GetTablePairs() << pair;
    seed.outputFileName = folder + QStringLiteral("/big.htm");
    {
        QFile old(seed.outputFileName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the last good report");
    }
    const QString file = folder + QStringLiteral("/big.ddt");
    ASSERT_TRUE(seed.SaveTemplate(file, nullptr));

    BoxRecorder boxes;
    TfrmDataDiff w(nullptr);
    w.ShowWithTemplate(file, true);
    Get<QToolButton>(&w, "btnExistingTemplate")->click();
    Get<QPushButton>(&w, "btnNext")->click();
    // With a data comparison template the first Next goes to the summary and this one to the run
    // page.
    Get<QPushButton>(&w, "btnNext")->click();
    ASSERT_EQ(PageName(w), QStringLiteral("tbRunSave"));
    auto *cancel = Get<QPushButton>(&w, "btnCancel");
    auto *details = Get<QLabel>(&w, "lblProgressDetails");
    QTimer stopper;
    // The click on Finish returns only when the run has ended, so the stop has to come from within
    // it: the timer fires whenever the run lets events through.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Waits until the run is on and has reported a count other than 0. Stopping earlier could
        // leave the total at 0 and break the check that some rows were counted.
        if (cancel->text() == QLatin1String("Stop!") && details->text().startsWith(QStringLiteral("Records processed"))
            && details->text() != QLatin1String("Records processed so far: 0")) {
            cancel->click();
            // No further click may follow, since the same button closes the wizard once it reads
            // "&Close" again.
            stopper.stop();
        }
    });
    stopper.start(1);
    boxes.QueueAnswer(0); // overwrite the last report
    Get<QPushButton>(&w, "btnFinish")->click();
    EXPECT_EQ(cancel->text(), QStringLiteral("&Close"));
    // The question about overwriting is the only box; an offer to open the browser would make the
    // list longer.
    EXPECT_EQ(Texts(boxes), QStringList{seed.outputFileName + QStringLiteral(" already exist. Do you wish to overwrite it?")});
    // 0 is QDialog::Rejected and also the value of a dialog that was never closed, so the stopped
    // run was not accepted as finished.
    EXPECT_EQ(w.result(), 0);
    // The count of a stopped run lies strictly between none and all of the rows.
    const qint64 total = w.Engine()->GetTablePairs().first().totalRecords;
    EXPECT_GT(total, 0);
    EXPECT_LT(total, 300000);
    EXPECT_TRUE(Get<QLabel>(&w, "lblProgress")->text().startsWith(QStringLiteral("Stopped by the user.")));
    QFile page(folder + QStringLiteral("/big.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), QByteArray("the last good report"));
    // Hidden files are listed too, so no partly written page of the stopped run can be left in the
    // folder under any such name.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
}

// "Data Diff ..." of the main window opens the wizard; the command line's
// data-diff switch of a run with windows does the same on its template.
TEST(DataDiffWizardEntry, MenuEntryAndTemplateSwitchOpenTheWizard)
{
    auto form = std::make_unique<TMainForm>(QStringList{"tabrix"});
    // Keeps the main window's timer from firing while the wizard's own event loop runs.
    if (auto *timer = form->findChild<QTimer *>(QStringLiteral("tmrMain")))
        timer->stop();
    QAction *entry = MainMenuEntry(form.get(), QStringLiteral("DataDiff1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isEnabled()) << "not available before the wizard is installed";
    InstallDataDiffWizard(form.get());
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(MainMenuEntry(form.get(), QStringLiteral("mnuDBDiff"))->isEnabled());

    QString shownTemplate;
    // Has to be set up before the entry is triggered, because the trigger returns only after the
    // wizard is closed, and rejecting it here is what closes it.
    uitest::WhenVisible(QStringLiteral("frmDataDiff"), [&](QWidget *w) {
        shownTemplate = w->findChild<QLineEdit *>(QStringLiteral("txtTemplateFileName"))->text();
        static_cast<QDialog *>(w)->reject();
    });
    entry->trigger();
    EXPECT_EQ(shownTemplate, QString());

    const QString file = testenv::NewFolder() + QStringLiteral("/t.ddt");
    // The temporary creates an empty file and closes it at the end of the statement. That is
    // enough, as the wizard is closed before it goes past its first page.
    QFile(file).open(QIODevice::WriteOnly);
    uitest::WhenVisible(QStringLiteral("frmDataDiff"), [&](QWidget *w) {
        shownTemplate = w->findChild<QLineEdit *>(QStringLiteral("txtTemplateFileName"))->text();
        EXPECT_TRUE(w->findChild<QToolButton *>(QStringLiteral("btnExistingTemplate"))->isChecked());
        static_cast<QDialog *>(w)->reject();
    });
    QString error;
    // The hook reports success although the wizard was cancelled: opening it is what counts.
    EXPECT_TRUE(DefaultBatchHooks().DataDiff(file, &error));
    EXPECT_EQ(shownTemplate, file);
}
