// The scripting wizard's window on SQLite with the SQLite plug-in, driven
// through its controls: the list and its ticks, the questions before
// writing, and the controls that wait while the script is written.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "startupguard.h"
#include "uiwait.h"
#include "app/shellutil.h"
#include "app/startupsettings.h"
#include "catalog/dbtablecollection.h"
#include "catalog/plugincollection.h"
#include "design/ui/frmscriptingwizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <ostream>

// GoogleTest finds this by argument lookup, so it has to stand in the global namespace beside
// QString. Without it, a failed comparison would not show readable text. The quotes make empty
// texts and outer spaces visible.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

using uitest::Child;

namespace {
const QString kPlugins = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins");

// A file that cannot be opened gives an empty text, the same as an empty file, so tests that care
// whether it exists ask QFile::exists.
QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// SetUp opens a wizard on a small SQLite database with two tables and a view, and points its
// output at a file in a new folder. Message boxes are answered from the queue in boxes, and
// folders the wizard wants to open land in opened instead of on the desktop. The tests read the
// state back from the list, the file and those two records.
class ScriptingWizardWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *sql : {"create table customers (id integer primary key)",
                                "create table Orders (id integer primary key, customer_id integer)",
                                "create view v_orders as select id from Orders"})
            ASSERT_EQ(lite.Exec(QLatin1String(sql)), QString()) << sql;
        db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
        ASSERT_TRUE(db->getListOfTables3(4, QString(), &tables, QString(), QString()));
        plugin = plugins.FindByDBMSName(db->GetDBMSName());
        // A process-wide value, set here so that the script does not depend on what an earlier
        // test left.
        GlobalQueryTerminator = QStringLiteral("GO");
        // The handler holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture dies. Returning true reports the address as opened.
        SetUrlOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        wizard = std::make_unique<TfrmScriptingWizard>(nullptr);
        wizard->Open(db.get(), plugin, &tables, &procedures);
        wizard->show();
        QApplication::processEvents();
        list = Child<QListWidget>(wizard.get(), "lstObjects");
        // The folder is new, so no output file exists yet; the first Start therefore has nothing
        // to ask about overwriting.
        path = testenv::NewFolder(QStringLiteral("script")) + QStringLiteral("/out.sql");
        Child<QLineEdit>(wizard.get(), "txtOutputFileName")->setText(path);
    }
    void TearDown() override
    {
        // The wizard goes first, while the connection, the tables and the plug-in it was given are
        // still alive.
        wizard.reset();
        SetUrlOpener({});
    }

    // A ticked item gets a star, so one comparison covers order, content and ticks: "Orders*" is
    // Orders with its tick.
    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < list->count(); ++i)
            captions << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "*" : "");
        return captions;
    }
    void Tick(const QString &caption)
    {
        // The caption must be in the list: value(0) yields a null pointer when nothing matches.
        list->findItems(caption, Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
    TDBTableCollection tables;
    TDBProcCollection procedures;
    TDBPluginCollection plugins{kPlugins};
    TDBPlugin *plugin = nullptr;
    std::unique_ptr<TfrmScriptingWizard> wizard;
    QListWidget *list = nullptr;
    QString path;
    QStringList opened;
};

} // namespace

// A tick is kept while its kind stays listed, as when views are added. Once tables are taken out
// and put back, Orders returns without its tick.
TEST_F(ScriptingWizardWindow, TicksSurviveSwitchingKindsAndTheListSortsWithoutCase)
{
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Scripting Wizard"));
    // Plain character order would put the capital O before the small c; this order shows that case
    // is ignored.
    EXPECT_EQ(Captions(), (QStringList{"customers", "Orders"}));
    Tick(QStringLiteral("Orders"));
    Child<QCheckBox>(wizard.get(), "chkViews")->click();
    EXPECT_EQ(Captions(), (QStringList{"customers", "Orders*", "v_orders"}));
    Child<QCheckBox>(wizard.get(), "chkTables")->click();
    EXPECT_EQ(Captions(), (QStringList{"v_orders"}));
    Child<QCheckBox>(wizard.get(), "chkTables")->click();
    EXPECT_EQ(Captions(), (QStringList{"customers", "Orders", "v_orders"}));
    wizard->SelectAll1Click();
    // Inverting a list in which everything is ticked leaves nothing ticked, so one comparison
    // checks both commands.
    wizard->ToggleSelection1Click();
    EXPECT_EQ(Captions(), (QStringList{"customers", "Orders", "v_orders"}));
}

TEST_F(ScriptingWizardWindow, QuestionsBeforeWritingAndTheControlsWhileWriting)
{
    // Nothing ticked.
    Child<QPushButton>(wizard.get(), "btnStart")->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(QStringLiteral("Please select at least one object")));
    EXPECT_FALSE(QFile::exists(path));

    // An existing file: No leaves it untouched.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // Turned off so that the window stays open for the runs that follow.
    Child<QCheckBox>(wizard.get(), "chkCloseAfter")->setChecked(false);
    Tick(QStringLiteral("customers"));
    // Answers are button positions and must be queued before the click, because the click returns
    // only after the question has been dealt with.
    boxes.QueueAnswer(1); // No
    Child<QPushButton>(wizard.get(), "btnStart")->click();
    EXPECT_EQ(ReadText(path), QStringLiteral("keep me"));
    EXPECT_TRUE(boxes.Requests().last().text.contains(QStringLiteral(" already exist. Would you like to overwrite?")));

    // Yes replaces it; during the writing Start, the list and Close wait,
    // and a second Start or a Close does nothing.
    bool disabledWhileWriting = false;
    // With interval 0 the timer fires whenever events are processed, so it gets in during the
    // writing only if the wizard handles events then. The flag starts as false, so it also fails
    // the test when the probe never saw the writing.
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (wizard->Writing()) {
            disabledWhileWriting = !Child<QPushButton>(wizard.get(), "btnStart")->isEnabled()
                                   && !Child<QPushButton>(wizard.get(), "btnClose")->isEnabled() && !list->isEnabled();
            wizard->generateScript();
            wizard->reject();
        }
    });
    probe.start();
    boxes.QueueAnswer(0); // Yes, overwrite
    boxes.QueueAnswer(0); // Yes, open the folder
    // Exactly two boxes may follow, the overwrite question and the closing message. A second run
    // started by the probe would show up as more.
    const int before = boxes.Count();
    Child<QPushButton>(wizard.get(), "btnStart")->click();
    probe.stop();
    EXPECT_TRUE(disabledWhileWriting);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(ReadText(path).contains(QStringLiteral("--Object: Table: customers")));
    ASSERT_EQ(boxes.Count(), before + 2);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("Script generated successfully.\r\n\r\n")));
    // One entry only, and it is the folder, not the script file.
    EXPECT_EQ(opened, QStringList{QFileInfo(path).absolutePath()});
    EXPECT_TRUE(Child<QPushButton>(wizard.get(), "btnStart")->isEnabled());

    // With "Close window after completion" on, the window goes.
    Child<QCheckBox>(wizard.get(), "chkCloseAfter")->setChecked(true);
    // Yes to overwriting, then No to opening the folder; the window closes either way once the
    // script is done.
    boxes.QueueAnswer(0);
    boxes.QueueAnswer(1);
    Child<QPushButton>(wizard.get(), "btnStart")->click();
    EXPECT_FALSE(wizard->isVisible());
}
