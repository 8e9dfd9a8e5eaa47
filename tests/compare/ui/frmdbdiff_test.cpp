// The schema-diff wizard offscreen on two SQLite files: options offered by
// plug-in A, check marks kept by position, the default images, the summary,
// Run && Save with the progress bar, a template that cannot connect, and
// the main menu's entry and the window run's template switch.
#include "compare/ui/frmdbdiff.h"

#include "app/batchtasks.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "boxes.h"
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"
#include "compare/schemadiff.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "snapshot.h"
#include "testenv.h"
#include "uiwait.h"
#include "wizardtemplatecases.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Typed lookup of a child by object name. A missing child fails the test but does not end it, and
// the caller then holds null.
template <typename T> T *Get(QWidget *w, const char *name)
{
    T *child = w->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Reads the page from the stack itself, so it shows where the wizard really is after a click, even
// when Next was refused.
QString PageName(TfrmDBDiff &w)
{
    return Get<QStackedWidget>(&w, "pgMain")->currentWidget()->objectName();
}

// Copies only the texts, which lets a test compare the boxes with a plain list of strings.
QStringList Texts(const BoxRecorder &boxes)
{
    QStringList texts;
    for (const BoxRequest &r : boxes.Requests())
        texts << r.text;
    return texts;
}

// Puts each item and its check mark into one string, so that one comparison covers texts, order
// and marks: a checked "Tables" gives "Tables+". Any state other than fully checked gives "-".
QStringList Items(QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "-");
    return items;
}

class SchemaDiffWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TGenericDifferentiator::SetAssetFolder(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/resources/report"));
        // The plug-in collection is shared by the whole test process, so the plug-ins are loaded
        // only if an earlier test has not done so.
        if (!GetPluginCollection()->FindByAlias(QStringLiteral("SQLite")))
            GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
        ASSERT_EQ(a.Exec("create table t1 (id integer primary key, v varchar(10))"), QString());
        ASSERT_EQ(b.Exec("create table t1 (id integer primary key, v varchar(20))"), QString());
        // Each login takes the next name from prompts and fails when none is left. The plug-in
        // name is read at the moment of the login, so a test may change it between two
        // connections.
        TDirectDB::SetLoginPrompt([this](QObject *, QString *dsn, QString *, QString *, TConnOptions *options) {
            if (prompts.isEmpty())
                return false;
            *dsn = prompts.takeFirst();
            options->pluginAlias = plugin;
            return true;
        });
        folder = testenv::NewFolder(QStringLiteral("wiz"));
    }
    // Removes the static prompt, whose lambda would otherwise outlive the fixture it points to.
    void TearDown() override { TDirectDB::SetLoginPrompt({}); }

    FreshSqliteDb a, b;
    QStringList prompts;
    QString plugin;
    QString folder;
};
} // namespace

TEST_F(SchemaDiffWizard, NewComparisonOptionsRunAndSave)
{
    BoxRecorder boxes;
    TfrmDBDiff w(nullptr);
    auto *next = Get<QPushButton>(&w, "btnNext");
    next->click();
    ASSERT_EQ(PageName(w), QStringLiteral("tbConnectParam"));
    // Nothing is queued yet, so this login fails and the side stays unconnected.
    Get<QPushButton>(&w, "btnConnA")->click();
    EXPECT_EQ(Get<QLabel>(&w, "lblStatusA")->text(), QStringLiteral("Not connected"));
    next->click();
    // The list holds everything recorded so far, so the failed login itself showed no box; only
    // the refused Next did.
    EXPECT_EQ(Texts(boxes),
              (QStringList{"You must establish database connection to both databases before proceeding"}));
    // Data sources used for the first time come as "Generic ODBC" from the
    // login: each side takes the plug-in of its database type, and the page
    // names it.
    plugin = QStringLiteral("Generic ODBC");
    prompts << a.Dsn() << b.Dsn();
    // The dash is what the page shows while the side has no connection.
    EXPECT_EQ(Get<QLabel>(&w, "lblPluginA")->text(), QStringLiteral("-"));
    Get<QPushButton>(&w, "btnConnA")->click();
    Get<QPushButton>(&w, "btnConnB")->click();
    EXPECT_EQ(Get<QLabel>(&w, "lblStatusB")->text(), QStringLiteral("Connected to ") + b.Dsn());
    ASSERT_NE(w.Engine()->PluginA(), nullptr);
    ASSERT_NE(w.Engine()->PluginB(), nullptr);
    // Compares the objects and not just the names: the engine must use the collection's own SQLite
    // plug-in in place of the one named by the login.
    EXPECT_EQ(w.Engine()->PluginA(), GetPluginCollection()->FindByAlias(QStringLiteral("SQLite")));
    EXPECT_EQ(Get<QLabel>(&w, "lblPluginA")->text(), w.Engine()->PluginA()->GetAlias());
    EXPECT_EQ(Get<QLabel>(&w, "lblPluginB")->text(), w.Engine()->PluginB()->GetAlias());
    next->click();
    ASSERT_EQ(PageName(w), QStringLiteral("tbSelectOptions"));

    // The options come from plug-in A; check marks are kept by position.
    auto *primary = Get<QListWidget>(&w, "chkPrimaryObj");
    auto *details = Get<QListWidget>(&w, "chkDetailOptions");
    // All primary objects start checked. Their order fixes the row numbers used below.
    EXPECT_EQ(Items(primary), (QStringList{"Tables+", "Views+", "Stored Procedures+", "Database Specific Extensions+"}));
    // Whether triggers are offered depends on the plug-in, so the expectation is taken from it
    // instead of being fixed.
    const bool triggers = w.Engine()->PluginA()->SupportsTriggers();
    EXPECT_EQ(Items(details).contains(QStringLiteral("Triggers+")), triggers);
    // No row of the primary list has been chosen yet, so this changes the details of the first
    // entry, Tables.
    details->item(1)->setCheckState(Qt::Unchecked); // Field data types
    primary->item(2)->setCheckState(Qt::Unchecked); // Stored Procedures
    // Moving to Views and back makes the wizard fill the detail list twice. The unchecked mark
    // survives only if it was stored for Tables before the list was replaced.
    primary->setCurrentRow(1);
    EXPECT_EQ(Items(details).first(), QStringLiteral("Field names+"));
    primary->setCurrentRow(0);
    // Back on Tables, position 1 is still unchecked.
    EXPECT_EQ(Items(details).at(1), QStringLiteral("Field data types-"));
    w.show();
    SaveWidgetPng(&w, folder + QStringLiteral("/options.png"));
    EXPECT_GT(QFileInfo(folder + QStringLiteral("/options.png")).size(), 0);
    Get<QLineEdit>(&w, "txtReportFileName")->setText(folder + QStringLiteral("/db.htm"));
    next->click();
    ASSERT_EQ(PageName(w), QStringLiteral("tbHTMLOptions"));
    auto *grid = Get<QTableWidget>(&w, "grdExtAttr");
    // Column 1 of the grid holds the image names. Nothing was typed here, so these are the
    // defaults that the report and the saved template must also show.
    EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("check.gif"));
    EXPECT_EQ(grid->item(3, 1)->text(), QStringLiteral("cross.gif"));
    next->click();
    ASSERT_EQ(PageName(w), QStringLiteral("tbSummary"));
    const QString summary = Get<QPlainTextEdit>(&w, "txtSummary")->toPlainText();
    EXPECT_TRUE(summary.contains(QStringLiteral("First database: (") + a.Dsn() + QStringLiteral(") - Database A\n")));
    EXPECT_TRUE(summary.contains(QStringLiteral("First database user: All Users\n")));
    // Field data types was unchecked on its own, so it reads "No" below a "Yes" for Tables.
    EXPECT_TRUE(summary.contains(QStringLiteral("Items to compare:\nTables - Yes\n\tField names - Yes\n"
                                                "\tField data types - No\n")))
        << summary.toStdString();
    // Stored Procedures was unchecked as a whole; the blank line right after it shows that no
    // details are listed under it.
    EXPECT_TRUE(summary.contains(QStringLiteral("\nStored Procedures - No\n\n")));
    next->click();
    ASSERT_EQ(PageName(w), QStringLiteral("tbRunSave"));
    Get<QCheckBox>(&w, "chkAutoClose")->setChecked(false);
    Get<QToolButton>(&w, "btnRunAndSave")->click();
    // The field for the template's name is there only because this mode also saves.
    EXPECT_TRUE(Get<QLineEdit>(&w, "txtSaveTemplate")->isVisibleTo(&w));
    Get<QLineEdit>(&w, "txtSaveTemplate")->setText(folder + QStringLiteral("/saved"));
    const int before = boxes.Count();
    // The second button declines, so no launcher is started and the run leaves a single box.
    boxes.QueueAnswer(1); // no browser
    Get<QPushButton>(&w, "btnFinish")->click();
    EXPECT_EQ(Texts(boxes).mid(before),
              (QStringList{"Done generating report. Would you like open a browser to view the result file?"}));
    EXPECT_EQ(Get<QProgressBar>(&w, "pbProgress")->value(), 100);
    EXPECT_TRUE(Get<QLabel>(&w, "lblProgress")->text().startsWith(QStringLiteral("Finished comparing")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/db.htm")).isFile());
    // The page is named by putting "A" before the report's file name: db.htm gives Adb.htm.
    QFile page(folder + QStringLiteral("/Adb.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The default image from the grid has to arrive in the written page.
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("<img src=\"check.gif\">")));

    // A fresh engine reads the template back, so the checks below see what was stored in the file
    // and not what the wizard still remembers.
    TDifferentiator saved;
    QString error;
    ASSERT_TRUE(saved.LoadTemplate(folder + QStringLiteral("/saved.qdt"), &error)) << error.toStdString();
    EXPECT_FALSE(saved.IsOptionSelected(QStringLiteral("Tables"), QStringLiteral("Field data types")));
    // With an empty second name the question is about the primary object itself.
    EXPECT_FALSE(saved.IsOptionSelected(QStringLiteral("Stored Procedures"), QString()));
    EXPECT_EQ(saved.imageUnMatch, QStringLiteral("cross.gif"));
}

TEST_F(SchemaDiffWizard, ProgressLinesAndATemplateThatCannotConnect)
{
    TfrmDBDiff w(nullptr);
    auto *bar = Get<QProgressBar>(&w, "pbProgress");
    auto *label = Get<QLabel>(&w, "lblProgress");
    // A line is split at its colon into a number for the bar and a text for the label.
    // "67:Fetching info for t1" gives 67 and the rest. "x:y" is split too, but x is no number, so
    // the bar shows 50. A colon in first place does not split the line, which is then shown whole.
    struct Case {
        const char *line;
        int bar;
        const char *label;
    } cases[] = {
        {"67:Fetching info for t1", 67, "Fetching info for t1"},
        {"x:y", 50, "y"},
        {":starts with a colon", 50, ":starts with a colon"},
        {"no colon", 50, "no colon"},
    };
    for (const Case &c : cases) {
        // Called directly, without a run. The bar stands at 67 after the first case, so the 50 of
        // the second is really set and not left over.
        w.OnProgressMessage(2, QString::fromLatin1(c.line));
        EXPECT_EQ(bar->value(), c.bar) << c.line;
        EXPECT_EQ(label->text(), QString::fromLatin1(c.label)) << c.line;
    }

    // A template that cannot connect, or one of the data comparison's.
    wizardtest::ExpectTemplatesStopOnTheTemplatePage<TfrmDBDiff>(
        folder, a.Dsn(), b.Dsn(), {QStringLiteral("TabrixSchemaDiff"), QStringLiteral("schema-diff")},
        {QStringLiteral("TabrixDataDiff"), QStringLiteral("data-diff")});
}

// Stop during a run: the button reads "&Close" again, no browser question
// follows, the wizard stays open and says that the run stopped, and the
// last report (both pivots and the frameset) keeps its bytes.
TEST_F(SchemaDiffWizard, StopKeepsTheWizardOpen)
{
    // 150 equal tables, m0 to m149, on each side give the run enough progress steps for a stop at
    // a chosen value.
    for (int i = 0; i < 150; ++i)
        for (const FreshSqliteDb *db : {&a, &b})
            ASSERT_EQ(db->Exec(QStringLiteral("create table m%1 (id integer primary key, v varchar(10))").arg(i)),
                      QString());
    TDifferentiator seed;
    ASSERT_TRUE(seed.Connect(a.Dsn(), b.Dsn(), {}, {}, {}, {}, {}, {}, nullptr));
    // No plug-in is given, so these are the general default objects.
    seed.PrimaryObjects() = TDifferentiator::DefaultPrimaryObjects(nullptr);
    seed.outputFileName = folder + QStringLiteral("/stop.htm");
    // One file per pivot with both databases as pivots yields the three pages listed below, which
    // a run would replace.
    seed.generateReportInMultipleFiles = false;
    seed.bothDb = true;
    const QString file = folder + QStringLiteral("/stop.qdt");
    const QStringList pages = {folder + QStringLiteral("/stop.htm"), folder + QStringLiteral("/Astop.htm"),
                               folder + QStringLiteral("/Bstop.htm")};
    for (const QString &page : pages) {
        QFile old(page);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Each old page holds its own path, so a page that was swapped with another would be
        // noticed as well as one that was overwritten.
        old.write("the last good report of " + page.toUtf8());
    }
    ASSERT_TRUE(seed.SaveTemplate(file, nullptr));

    // A stop early in the run, and one when the comparing is done but the
    // report is not yet in place: the bar never reads 100 % beside "Stopped".
    for (const int stopAt : {21, 100}) {
        SCOPED_TRACE(stopAt);
        BoxRecorder boxes;
        // Each pass gets its own wizard and recorder, so no button state or box count carries
        // over.
        TfrmDBDiff w(nullptr);
        w.ShowWithTemplate(file, true);
        Get<QToolButton>(&w, "btnExistingTemplate")->click();
        // Five steps lead from the start page to the run page, as many as in a new comparison.
        for (int i = 0; i < 5; ++i)
            Get<QPushButton>(&w, "btnNext")->click();
        ASSERT_EQ(PageName(w), QStringLiteral("tbRunSave"));
        auto *cancel = Get<QPushButton>(&w, "btnCancel");
        auto *bar = Get<QProgressBar>(&w, "pbProgress");
        // The bar's signal arrives while Finish is still running, so the stop lands inside the run
        // at a known point. The value may jump past 21, hence the test for at least stopAt. The
        // caption check keeps a later signal from clicking the button once it closes the wizard
        // again.
        QObject::connect(bar, &QProgressBar::valueChanged, cancel, [&](int value) {
            if (value >= stopAt && cancel->text() == QLatin1String("Stop!"))
                cancel->click();
        });
        boxes.QueueAnswer(0); // overwrite the last report
        // One box is expected from the run, the question about overwriting.
        const int before = boxes.Count() + 1;
        Get<QPushButton>(&w, "btnFinish")->click();
        EXPECT_EQ(cancel->text(), QStringLiteral("&Close"));
        EXPECT_EQ(boxes.Count(), before) << "no browser question after a stop";
        // A run that finished and closed the wizard would leave Accepted here.
        EXPECT_NE(w.result(), int(QDialog::Accepted));
        // In the second pass the bar had already reached 100 when the stop came, so it has to be
        // taken back.
        EXPECT_LT(bar->value(), 100);
        EXPECT_TRUE(Get<QLabel>(&w, "lblProgress")->text().startsWith(QStringLiteral("Stopped by the user.")));
        for (const QString &name : pages) {
            QFile page(name);
            ASSERT_TRUE(page.open(QIODevice::ReadOnly));
            EXPECT_EQ(page.readAll(), "the last good report of " + name.toUtf8());
        }
        // No partly written page may stay behind, hidden or not.
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST(SchemaDiffWizardEntry, MenuEntryAndTemplateSwitchOpenTheWizard)
{
    auto form = std::make_unique<TMainForm>(QStringList{"tabrix"});
    // The timer's work is of no use here and could run while the wizard's event loop is active.
    if (auto *timer = form->findChild<QTimer *>(QStringLiteral("tmrMain")))
        timer->stop();
    QAction *entry = MainMenuEntry(form.get(), QStringLiteral("SchemaDiff1"));
    ASSERT_NE(entry, nullptr);
    InstallSchemaDiffWizard(form.get());
    EXPECT_TRUE(entry->isEnabled());

    // Starts with a text the wizard would not show, so the empty value expected below can only
    // come from the callback having run.
    QString shownTemplate = QStringLiteral("unset");
    // Set up first, because the trigger does not return until the wizard is closed by this
    // callback.
    uitest::WhenVisible(QStringLiteral("frmDBDiff"), [&](QWidget *w) {
        shownTemplate = w->findChild<QLineEdit *>(QStringLiteral("txtTemplateFileName"))->text();
        static_cast<QDialog *>(w)->reject();
    });
    entry->trigger();
    EXPECT_EQ(shownTemplate, QString());

    const QString file = testenv::NewFolder() + QStringLiteral("/t.qdt");
    // An empty file will do: the wizard shows its name and is closed before the template is
    // needed.
    QFile(file).open(QIODevice::WriteOnly);
    uitest::WhenVisible(QStringLiteral("frmDBDiff"), [&](QWidget *w) {
        shownTemplate = w->findChild<QLineEdit *>(QStringLiteral("txtTemplateFileName"))->text();
        // A template given from outside must also select the choice to use it, or Next would start
        // a new comparison.
        EXPECT_TRUE(w->findChild<QToolButton *>(QStringLiteral("btnExistingTemplate"))->isChecked());
        static_cast<QDialog *>(w)->reject();
    });
    QString error;
    // True is expected even though the wizard was rejected, as in the data comparison's test.
    EXPECT_TRUE(DefaultBatchHooks().SchemaDiff(file, &error));
    EXPECT_EQ(shownTemplate, file);
}
