// The DataBag windows offscreen, driven through their controls, boxes
// answered by the recorder: the one-table wizard, the many-tables creator,
// the viewer and the load wizard, over real SQLite files and PostgreSQL.
#include "../databagsupport.h"

#include "app/msgmanager.h"
#include "app/startupsettings.h"
#include "boxes.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "databag/databag.h"
#include "databag/ui/databagrun.h"
#include "databag/ui/frmdatabagcreator.h"
#include "databag/ui/frmdatabagexport.h"
#include "databag/ui/frmdatabagsexporter.h"
#include "databag/ui/frmdatabagviewer.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "snapshot.h"
#include "testenv.h"
#include "uiwait.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace bagtest;
using uitest::Child;

namespace {
// The user name and DSN passed here come back word for word in the load wizard's summary, where
// the first ExportWizardTest looks for them, so a change here breaks that check. Callers declare
// the database before the connection, so the connection is destroyed first.
std::unique_ptr<TDirectDB> ConnectLite(const FreshSqliteDb &lite)
{
    return std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
}

// Takes the full connection string, not a DSN, with "-1" for both user and password. The tests
// that build a TDirectDB on the stack pass the same arguments.
std::unique_ptr<TDirectDB> ConnectPg(const FreshPostgresDb &pg)
{
    return std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), pg.ConnectionString(),
                                       true, false);
}

// click() runs the button's slot before it returns, so after Click on a button that starts a write
// or load, the run is over and its results can be checked on the next line. A failed ASSERT leaves
// this helper only; the caller goes on.
void Click(QWidget *window, const char *name)
{
    QPushButton *b = Child<QPushButton>(window, name);
    ASSERT_TRUE(b);
    // Qt ignores click() on a disabled button, so without this check a test would carry on as if
    // the step had happened and fail later, far from the cause.
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
}

// Keeps the order in which the boxes were asked. Comparing the whole list with one expected list
// therefore also catches a box too many or too few.
QStringList Texts(const BoxRecorder &boxes)
{
    QStringList texts;
    for (const BoxRequest &r : boxes.Requests())
        texts << r.text;
    return texts;
}

// The folder comes from joining the macro's string literal with "/screens" at compile time. mkpath
// makes missing parents and also succeeds when the folder is already there, so repeated runs need
// no cleanup.
QString PngPath(const QString &name)
{
    const QString folder = QStringLiteral(TABRIX_TEST_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

// Fills the table with ids 1 to rows, so tests can work out any value from its id: row 100 has the
// name "name 100" and the amount 150. The table name goes between double quotes as it is, so it
// may hold spaces but no double quote of its own.
void MakeRows(const FreshSqliteDb &lite, const QString &table, int rows)
{
    ASSERT_EQ(lite.Exec(QStringLiteral("CREATE TABLE \"%1\" (id INTEGER PRIMARY KEY, name VARCHAR(30), amount NUMERIC(10,2))")
                            .arg(table)),
              QString());
    // The recursion starts at 1 and adds one while i is below the limit: for 3 it gives 1, 2, 3
    // and stops because 3 < 3 is false. The first row comes before any test, so rows must be at
    // least 1; a 0 would still insert one.
    ASSERT_EQ(lite.Exec(QStringLiteral("INSERT INTO \"%1\" WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                       "WHERE i < %2) SELECT i, 'name ' || i, i * 1.5 FROM n")
                            .arg(table)
                            .arg(rows)),
              QString());
}
} // namespace

// Runs the wizard twice on one table. The first pass answers No and then Yes to the overwrite
// question within the same window; the second covers the limits of the name and row boxes.
TEST(DataBagWindows, TheWizardKeepsAnOldFileUntilOverwriteIsConfirmed)
{
    FreshSqliteDb lite;
    // The space in the name makes the wizard's proposed file name and its reading of the table
    // cope with a name that needs quoting.
    MakeRows(lite, QStringLiteral("my table"), 3);
    auto db = ConnectLite(lite);
    TDBTable table(db.get());
    table.OpenByQualifiedName(nullptr, QStringLiteral("my table"), true);
    ASSERT_TRUE(table.IsFound());
    const QString folder = testenv::NewFolder();
    const QString file = folder + QStringLiteral("/my table.dbag");
    // Sits at exactly the path the wizard will propose, the folder plus the table name plus
    // ".dbag", so the first Proceed meets an existing file.
    ASSERT_TRUE(WriteAll(file, "older"));

    BoxRecorder boxes;
    TfrmDataBagCreator wizard;
    // The callback is registered before Execute, which shows the window and gives control back
    // only when the wizard is done. Everything the test does to the open window has to happen in
    // here.
    uitest::WhenVisible(QStringLiteral("frmDataBagCreator"), [&](QWidget *w) {
        EXPECT_EQ(Child<QLabel>(w, "pnlHeader")->text(), QStringLiteral("   Creating DataBag for: my table"));
        EXPECT_EQ(Child<QLineEdit>(w, "txtFileName")->text(), file);
        EXPECT_EQ(Child<QLineEdit>(w, "txtMaxRows")->text(), QStringLiteral("-1"));
        // Answers are taken as boxes appear, and the boxes appear inside the click, so each answer
        // must be queued before the click that needs it. The number picks the button: 0 is Yes and
        // 1 is No.
        boxes.QueueAnswer(1); // No: keep the file
        Click(w, "btnProceed");
        // The refusal must come before the file is opened for writing, or "older" would already be
        // gone. The window stays up, so the same wizard can try again.
        EXPECT_EQ(ReadAll(file), QByteArray("older"));
        EXPECT_TRUE(w->isVisible());
        // A limit that is not a number does not cut the rows: the closing box below must still
        // report all 3.
        Child<QLineEdit>(w, "txtMaxRows")->setText(QStringLiteral("two"));
        boxes.QueueAnswer(0); // Yes: overwrite
        boxes.QueueAnswer(1); // No file manager
        Click(w, "btnProceed");
    });
    wizard.Execute(db.get(), nullptr, &table, folder);
    const QStringList texts = Texts(boxes);
    // Three boxes in order: the overwrite question answered No, the same question answered Yes,
    // and the report of saved records that offers the file manager.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(0), QStringLiteral("Output file already exists. Do you wish to overwrite?"));
    EXPECT_TRUE(texts.at(2).startsWith(QStringLiteral("3 records were saved to a DataBag in "))) << texts.at(2).toStdString();
    // The wizard is a local object, so its labels can still be read after its window has closed.
    EXPECT_EQ(wizard.lblStatus->text(), QStringLiteral("Data transfer completed."));
    TDataBag bag;
    ASSERT_TRUE(bag.Open(file)) << bag.GetLastError().toStdString();
    // Reopening the file proves that the old text was really replaced by a bag and not merely
    // reported as such.
    EXPECT_EQ(bag.GetRowCount(), 3);

    // A row limit of 0 writes a bag without rows; an empty name is refused.
    BoxRecorder again;
    TfrmDataBagCreator second;
    uitest::WhenVisible(QStringLiteral("frmDataBagCreator"), [&](QWidget *w) {
        // Blanks alone count as no name. This box gets no queued answer; the answer for the
        // closing box is queued only after this click, so the refusal cannot use it up.
        Child<QLineEdit>(w, "txtFileName")->setText(QStringLiteral("  "));
        Click(w, "btnProceed");
        Child<QLineEdit>(w, "txtFileName")->setText(folder + QStringLiteral("/none.dbag"));
        // 0 and the default -1 must not be confused: -1 sets no limit, while 0 asks for a bag with
        // no rows.
        Child<QLineEdit>(w, "txtMaxRows")->setText(QStringLiteral("0"));
        again.QueueAnswer(1);
        Click(w, "btnProceed");
    });
    second.Execute(db.get(), nullptr, &table, folder);
    // Only the first box matters here, so the count is a lower bound that guards the access to
    // element 0.
    ASSERT_GE(again.Count(), 1);
    EXPECT_EQ(again.Requests().at(0).text, QStringLiteral("Specify an output file before clicking the Proceed button"));
    TDataBag none;
    // A bag without rows must still be a complete file that opens, not an empty or missing one.
    ASSERT_TRUE(none.Open(folder + QStringLiteral("/none.dbag")));
    EXPECT_EQ(none.GetRowCount(), 0);
}

// Stops a write from within: a timer watches the progress label while btnProceed's slot is still
// running, and clicks the same button, which by then reads "&Stop". This works only because the
// write lets the event loop run between rows.
TEST(DataBagWindows, StopInTheWizardEndsTheWriteWithAWholeShorterBag)
{
    FreshSqliteDb lite;
    // Large enough for the write to be still going when the timer sees the first progress text.
    // With a small table the run could end before the stop, and the row count check below would
    // fail.
    MakeRows(lite, QStringLiteral("big"), 300000);
    auto db = ConnectLite(lite);
    TDBTable table(db.get());
    table.OpenByQualifiedName(nullptr, QStringLiteral("big"), true);
    const QString folder = testenv::NewFolder();
    BoxRecorder boxes;
    TfrmDataBagCreator wizard;
    QString stopCaption;
    uitest::WhenVisible(QStringLiteral("frmDataBagCreator"), [&](QWidget *w) {
        auto *proceed = Child<QPushButton>(w, "btnProceed");
        auto *status = Child<QLabel>(w, "lblStatus");
        // Stop once the progress shows rows written.
        auto *timer = new QTimer(w);
        timer->setInterval(2);
        // The widget pointers are copied, while stopCaption is taken by reference because the test
        // reads it after Execute. It lives in the test body, which outlasts the window's run.
        QObject::connect(timer, &QTimer::timeout, [=, &stopCaption] {
            // The text for 0 records is passed over, so at least one row is in the bag at the time
            // of the stop. That is what lets the test demand a row count above 0.
            if (status->text().startsWith(QStringLiteral("Successfully transferred"))
                && status->text() != QStringLiteral("Successfully transferred 0 record(s)")) {
                timer->stop();
                stopCaption = proceed->text();
                // While the write runs, the window must not be closable through btnClose; the only
                // button offered is the stop.
                EXPECT_FALSE(Child<QPushButton>(w, "btnClose")->isEnabled());
                proceed->click();
            }
        });
        timer->start();
        // Even a stopped write ends with the box that reports the saved records and offers the
        // file manager, so one answer is needed.
        boxes.QueueAnswer(1); // no file manager
        // This call returns only after the timer's nested click has stopped the write.
        Click(w, "btnProceed");
    });
    wizard.Execute(db.get(), nullptr, &table, folder);
    EXPECT_EQ(stopCaption, QStringLiteral("&Stop"));
    TDataBag bag;
    ASSERT_TRUE(bag.Open(folder + QStringLiteral("/big.dbag"))) << bag.GetLastError().toStdString();
    // Between the two bounds lies the proof: some rows were written, but not all 300000. The exact
    // number depends on timing and is not fixed.
    EXPECT_GT(bag.GetRowCount(), 0);
    EXPECT_LT(bag.GetRowCount(), 300000);
    ASSERT_EQ(boxes.Count(), 1);
    // The number told to the user must be the one stored in the bag: a bag of 4200 rows needs a
    // box that begins "4200 records were saved".
    EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(QString::number(bag.GetRowCount())
                                                       + QStringLiteral(" records were saved to a DataBag in ")));
}

// Exports three ticked tables, one of which no longer exists. The failure of one must not keep the
// others from being written, and it turns the closing box into a question about the log.
TEST(DataBagWindows, TheCreatorWritesOneFilePerTableAndOffersTheLogOfAFailure)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok());
    // Two schemas hold a table of the same name, with 1 and 2 rows. Files named after the table
    // alone would overwrite each other; the differing row counts show which table went into which
    // file.
    ASSERT_EQ(pg.Exec("CREATE SCHEMA a; CREATE SCHEMA b; CREATE TABLE a.orders (id int); CREATE TABLE b.orders (id "
                      "int, note text); INSERT INTO a.orders VALUES (1); INSERT INTO b.orders VALUES (2, 'x'), (3, 'y'); "
                      "CREATE TABLE public.gone (id int)"),
              QString());
    auto db = ConnectPg(pg);
    ASSERT_TRUE(db->connected);
    TDBTableCollection tables;
    // The list is read while the table "gone" still exists, so the creator offers it. The order of
    // this call and the DROP makes the failure happen during the export and not earlier.
    ASSERT_TRUE(db->getListOfTables3(0, QString(), &tables, QString(), QString()));
    ASSERT_EQ(pg.Exec("DROP TABLE public.gone"), QString()); // listed, but its rows cannot be read
    const QString folder = testenv::NewFolder();
    // Replaces the folder dialog, which would otherwise wait for a user. The lambda refers to the
    // local folder, so the picker has to be reset before this test ends.
    SetDataBagFolderPicker([&](QWidget *, const QString &) { return folder; });

    BoxRecorder boxes;
    TfrmDataBagsExporter creator;
    uitest::WhenVisible(QStringLiteral("frmDataBagsExporter"), [&](QWidget *w) {
        Click(w, "btnBrowse");
        EXPECT_EQ(Child<QLineEdit>(w, "txtFolder")->text(), folder);
        auto *list = Child<QListWidget>(w, "lstObjects");
        QStringList lines;
        for (int i = 0; i < list->count(); ++i) {
            lines << list->item(i)->text();
            // Matching the end of the text finds both "a.orders" and "b.orders", and finds "gone"
            // with or without a schema in front.
            if (list->item(i)->text().endsWith(QStringLiteral("orders")) || list->item(i)->text().endsWith(QStringLiteral("gone")))
                list->item(i)->setCheckState(Qt::Checked);
        }
        EXPECT_TRUE(lines.contains(QStringLiteral("a.orders")));
        EXPECT_TRUE(lines.contains(QStringLiteral("b.orders")));
        boxes.QueueAnswer(1); // do not show the log
        Click(w, "btnExport");
        EXPECT_TRUE(Child<QPushButton>(w, "btnClose")->isEnabled());
        // Queued, so the window closes only after this callback has returned to the event loop.
        // The slot is called by name because w is a plain QWidget, which has no reject().
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    creator.Execute(TCatalogContext{db.get(), nullptr, nullptr, &tables});
    // An empty function takes the test's picker out again, before the folder it refers to goes out
    // of scope.
    SetDataBagFolderPicker({});
    // One box for the whole run, not one for each failed table.
    EXPECT_EQ(Texts(boxes), QStringList{QStringLiteral("Data export completed with errors. Would you like to see the export log?")});
    TDataBag a, b;
    ASSERT_TRUE(a.Open(folder + QStringLiteral("/a.orders.dbag"))) << a.GetLastError().toStdString();
    ASSERT_TRUE(b.Open(folder + QStringLiteral("/b.orders.dbag"))) << b.GetLastError().toStdString();
    EXPECT_EQ(a.GetRowCount(), 1);
    EXPECT_EQ(b.GetRowCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/gone.dbag")));
}

// Checks two effects of one stop: the table in progress is closed as a valid, shorter bag, and the
// tables after it are not begun.
TEST(DataBagWindows, StopInTheCreatorEndsTheCurrentTableWholeAndSkipsTheRest)
{
    FreshSqliteDb lite;
    // The long table must be the one in progress when the timer fires, which relies on "first"
    // being listed ahead of "second". The 5 rows of the other would be written too fast to stop.
    MakeRows(lite, QStringLiteral("first"), 300000);
    MakeRows(lite, QStringLiteral("second"), 5);
    auto db = ConnectLite(lite);
    TDBTableCollection tables;
    ASSERT_TRUE(db->getListOfTables3(0, QString(), &tables, QString(), QString()));
    const QString folder = testenv::NewFolder();

    BoxRecorder boxes;
    TfrmDataBagsExporter creator;
    QString runningCaption;
    QString afterStopCaption;
    uitest::WhenVisible(QStringLiteral("frmDataBagsExporter"), [&](QWidget *w) {
        Child<QLineEdit>(w, "txtFolder")->setText(folder);
        auto *list = Child<QListWidget>(w, "lstObjects");
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Checked);
        // Confirms that the list holds just the two tables, so the absence of second.dbag later on
        // can be put down to the stop.
        ASSERT_EQ(list->count(), 2);
        auto *exportButton = Child<QPushButton>(w, "btnExport");
        auto *status = Child<QStatusBar>(w, "stbMain");
        // Stop once the status bar shows rows of the first table written.
        auto *timer = new QTimer(w);
        timer->setInterval(2);
        // Fires inside the slot of btnExport while the first table is being written; the creator
        // reports progress in its status bar, where the wizard uses a label.
        QObject::connect(timer, &QTimer::timeout, [=, &runningCaption, &afterStopCaption] {
            const QString text = status->currentMessage();
            if (text.startsWith(QStringLiteral("Successfully transferred "))
                && text != QStringLiteral("Successfully transferred 0 record(s)")) {
                timer->stop();
                runningCaption = exportButton->text();
                EXPECT_FALSE(Child<QPushButton>(w, "btnClose")->isEnabled());
                // The same button starts and stops the export, so this is a click nested in the
                // one below. It only asks for the stop and returns while the write is still on the
                // stack.
                exportButton->click();
                // Read straight after the nested click, before the export has wound down: the
                // caption has to change back at once.
                afterStopCaption = exportButton->text();
            }
        });
        timer->start();
        Click(w, "btnExport");
        // By now the outer click has returned, so these checks see the window at rest after the
        // stop.
        EXPECT_TRUE(Child<QPushButton>(w, "btnClose")->isEnabled());
        EXPECT_EQ(exportButton->text(), QStringLiteral("&Export"));
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    creator.Execute(TCatalogContext{db.get(), nullptr, nullptr, &tables});
    EXPECT_EQ(runningCaption, QStringLiteral("Stop"));
    EXPECT_EQ(afterStopCaption, QStringLiteral("&Export"));
    // A stop is not counted as an error: the run ends with the plain closing box and no question
    // about a log.
    EXPECT_EQ(Texts(boxes), QStringList{QStringLiteral("Export completed successfully")});
    // The table being written ends whole and shorter; the next one is skipped.
    TDataBag bag;
    ASSERT_TRUE(bag.Open(folder + QStringLiteral("/first.dbag"))) << bag.GetLastError().toStdString();
    EXPECT_GT(bag.GetRowCount(), 0);
    EXPECT_LT(bag.GetRowCount(), 300000);
    qint64 readable = 0;
    // Values are read one after another from the current position, so the reading must be put at
    // the first row before the count starts.
    bag.RewindToData();
    // Walks every value the header promises. If the header claimed more rows than the stop left in
    // the file, some reads would fail and the sum would fall short.
    for (qint64 v = 0; v < bag.GetRowCount() * bag.GetFieldCount(); ++v) {
        bool ok = false;
        bag.ReadNextValue(&ok);
        readable += ok ? 1 : 0;
    }
    // The 3 is the number of columns MakeRows creates, written out so that a wrong field count in
    // the bag shows as well: 1000 rows must give 3000 readable values.
    EXPECT_EQ(readable, bag.GetRowCount() * 3);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/second.dbag")));
    // The shorter bag loads.
    ASSERT_EQ(lite.Exec("CREATE TABLE copy (id INTEGER PRIMARY KEY, name VARCHAR(30), amount NUMERIC(10,2))"), QString());
    ASSERT_TRUE(bag.LoadIntoTable({}, db.get(), QStringLiteral("copy"), false)) << bag.GetLastError().toStdString();
    // Counted over a separate connection, so the rows are seen as stored in the database and not
    // as the loader reports them.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "SELECT count(*) FROM copy"),
              QString::number(bag.GetRowCount()));
}

// Goes through the viewer as a user would: an empty folder, a folder with one damaged and one good
// bag, the three pages of the good one, and the choice of another folder.
TEST(DataBagWindows, TheViewerListsFoldersAndPreviewsTheFirstRows)
{
    FreshSqliteDb lite;
    MakeRows(lite, QStringLiteral("thousand"), 1000);
    auto db = ConnectLite(lite);
    // The default folder starts empty; the desktop gets one bag.
    QDir(DefaultDataBagFolder()).removeRecursively();
    const QString desktop = DesktopDataBagFolder();
    QDir().mkpath(desktop);
    // The name is appended without a slash because the folder text already ends in one.
    ASSERT_EQ(WriteBag(db.get(), QStringLiteral("thousand"), desktop + QStringLiteral("thousand.dbag")), QString());
    ASSERT_TRUE(WriteAll(desktop + QStringLiteral("broken.dbag"), "not a bag"));
    // GlobalBrowseCount is shared by the whole program. It is saved here and put back after
    // Execute so that later tests do not inherit the limit of 100.
    const int savedBrowse = GlobalBrowseCount;
    GlobalBrowseCount = 100;

    BoxRecorder boxes;
    TfrmDataBagViewer viewer;
    uitest::WhenVisible(QStringLiteral("frmDataBagViewer"), [&](QWidget *w) {
        EXPECT_EQ(Child<QLabel>(w, "lblFileName")->text(), QStringLiteral("No DataBags found in this folder."));
        EXPECT_FALSE(Child<QPushButton>(w, "btnExport")->isEnabled());
        auto *folders = Child<QComboBox>(w, "cmbFolder");
        // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so the
        // signal is emitted by hand to make the viewer react.
        folders->setCurrentIndex(1);
        emit folders->activated(1);
        auto *list = Child<QListWidget>(w, "lstMain");
        ASSERT_EQ(list->count(), 2);
        // The damaged file comes first in the list, and the row numbers used below depend on that
        // order. Entries are shown without the ".dbag" ending.
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("broken"));
        EXPECT_EQ(Child<QLabel>(w, "lblFileName")->text(), QStringLiteral("Select a DataBag from the above list"));
        list->setCurrentRow(0); // a damaged bag: a box, no bag
        EXPECT_FALSE(viewer.Bag());
        list->setCurrentRow(1);
        ASSERT_TRUE(viewer.Bag());
        EXPECT_EQ(Child<QLabel>(w, "lblRowCount")->text(), QStringLiteral("1000"));
        EXPECT_EQ(Child<QLabel>(w, "lblColumnCount")->text(), QStringLiteral("3"));
        EXPECT_EQ(Child<QLabel>(w, "lblTableName")->text(), QStringLiteral("thousand"));
        EXPECT_EQ(Child<QLabel>(w, "lblFileName")->text(), QStringLiteral("thousand.dbag"));
        EXPECT_TRUE(Child<QPushButton>(w, "btnExport")->isEnabled());
        auto *pages = Child<QTabWidget>(w, "pgcMain");
        pages->setCurrentIndex(1);
        auto *grid = Child<QTableWidget>(w, "grdMain");
        // 101 rows are the limit of 100 plus a first row with the column names; 4 columns are the
        // bag's 3 fields plus a leading column with the row number.
        EXPECT_EQ(grid->rowCount(), 101);
        EXPECT_EQ(grid->columnCount(), 4);
        // Column 0 holds the row numbers, so field 1 (id) is in column 1 and field 2 (name) in
        // column 2.
        EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("name"));
        EXPECT_EQ(grid->item(100, 0)->text(), QStringLiteral("100"));
        // Grid row 100 is the hundredth record because the names take row 0, so its id and number
        // agree.
        EXPECT_EQ(grid->item(100, 2)->text(), QStringLiteral("name 100"));
        SaveWidgetPng(w, PngPath(QStringLiteral("databag_viewer.png")));
        // A second visit shows the same rows again.
        pages->setCurrentIndex(0);
        pages->setCurrentIndex(1);
        // The preview has to go back to the first record on each visit. Reading on from where the
        // first visit ended would put 101 here instead of 1.
        EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("1"));
        pages->setCurrentIndex(2);
        EXPECT_TRUE(Child<QPlainTextEdit>(w, "txtTableDesign")->toPlainText().contains(QStringLiteral("CREATE TABLE")));
        // A chosen folder is added once, before "<<Select a folder>>"; a
        // cancelled choice keeps the entry before.
        const QString other = testenv::NewFolder();
        SetDataBagFolderPicker([&](QWidget *, const QString &) { return other; });
        for (int i = 0; i < 2; ++i) {
            // The entry that opens the picker is the last one, and its index moves when a folder
            // is inserted before it: 2 on the first pass, 3 on the second. That is why it is
            // computed anew each time.
            folders->setCurrentIndex(folders->count() - 1);
            emit folders->activated(folders->count() - 1);
        }
        // Four entries: the default folder, the desktop, the chosen folder and the entry for
        // choosing. Five would mean that the second choice of the same folder was added again.
        EXPECT_EQ(folders->count(), 4);
        EXPECT_EQ(folders->currentText(), other);
        // An empty string is how the picker reports a cancelled dialog.
        SetDataBagFolderPicker([](QWidget *, const QString &) { return QString(); });
        folders->setCurrentIndex(folders->count() - 1);
        emit folders->activated(folders->count() - 1);
        EXPECT_EQ(folders->currentText(), other);
        // The first picker referred to a local of this callback, so none of the test's pickers may
        // stay installed after it.
        SetDataBagFolderPicker({});
        viewer.reject();
    });
    viewer.Execute();
    GlobalBrowseCount = savedBrowse;
    // Only the damaged bag may raise a box; the empty folder and the cancelled choice pass without
    // one.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(QStringLiteral("Unable to read DataBag file. Unable to open ")));
}

// Gives each test a finished bag of the table "items" and a connection to a second, still empty
// database to load it into. The bag is the only link between the two databases.
class ExportWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(source.Exec("CREATE TABLE items (id INTEGER, label VARCHAR(20), price DOUBLE)"), QString());
        // The rows carry the cases a load could spoil: a NULL number and a text with a single
        // quote in it.
        ASSERT_EQ(source.Exec("INSERT INTO items VALUES (1, 'a', 1.5), (2, 'b', NULL), (3, 'c''d', 0.25)"), QString());
        // This connection ends with SetUp, so the tests work from the bag file and not from an
        // open source.
        auto db = ConnectLite(source);
        path = testenv::NewFolder() + QStringLiteral("/items.dbag");
        ASSERT_EQ(WriteBag(db.get(), QStringLiteral("items"), path), QString());
        target = ConnectLite(other);
        ASSERT_TRUE(target->connected);
    }
    FreshSqliteDb source;
    // Starts without tables, which makes the wizard propose a new table. A test that wants an
    // existing one must create it before Execute.
    FreshSqliteDb other;
    // Connected to the database "other" and declared after it: members are destroyed in reverse
    // order, so the connection goes before its database.
    std::unique_ptr<TDirectDB> target;
    QString path;
};

// Walks all the pages in order: connection, create script, scripts before and after, summary,
// finish. The summary is kept and checked line by line after the window has closed.
TEST_F(ExportWizardTest, ANewTableWithScriptsLoadsAndTheSummaryHoldsNoPassword)
{
    BoxRecorder boxes;
    TfrmDataBagExport wizard;
    QString summary, preFile;
    uitest::WhenVisible(QStringLiteral("frmDataBagExport"), [&](QWidget *w) {
        // Proposed because the target has no table named like the one in the bag.
        EXPECT_TRUE(Child<QRadioButton>(w, "rdbNewTable")->isChecked());
        EXPECT_EQ(Child<QLineEdit>(w, "txtNewTableName")->text(), QStringLiteral("items"));
        EXPECT_FALSE(Child<QPushButton>(w, "btnConnect")->isEnabled());
        Click(w, "btnNext");
        // Same DBMS and the bag's own name: the bag's own script.
        auto *script = Child<QPlainTextEdit>(w, "txtCreateTableScript");
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path));
        // QPlainTextEdit gives its text back with "\n" as the line end, so the bag's "\r\n" is
        // brought to the same form before the comparison.
        EXPECT_EQ(script->toPlainText(), QString(bag.GetCreateScript()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        Click(w, "btnNext");
        EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbPrePostQuery);
        // The two scripts prove the order of the load: "marks" must exist before the second one
        // runs, and its count is 3 only if the rows of "items" are already in by then.
        Child<QPlainTextEdit>(w, "txtPreScript")->setPlainText(QStringLiteral("CREATE TABLE marks (x INTEGER)"));
        Child<QPlainTextEdit>(w, "txtPostScript")->setPlainText(QStringLiteral("INSERT INTO marks SELECT count(*) FROM items"));
        Click(w, "btnNext");
        EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSummary);
        summary = Child<QPlainTextEdit>(w, "txtSummary")->toPlainText();
        // The path is noted now, while the plan holds it, because the file is expected to be gone
        // after the run.
        preFile = wizard.Plan().preScriptFile;
        // The script waits in a file on disk until Finish; neither the group nor other users may
        // have the right to read it.
        EXPECT_EQ(QFileInfo(preFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        Click(w, "btnFinish");
        EXPECT_EQ(Child<QPushButton>(w, "btnClose")->text(), QStringLiteral("&Close"));
        EXPECT_FALSE(Child<QPushButton>(w, "btnFinish")->isEnabled());
        // Beside the closing box, the status counts the rows that loaded.
        EXPECT_EQ(Child<QLabel>(w, "lblStatus")->text(), QStringLiteral("Successfully transferred 3 record(s)"));
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    wizard.Execute(target.get(), path);
    EXPECT_EQ(Texts(boxes), QStringList{QStringLiteral("Export completed successfully")});
    const QStringList lines = summary.split(QStringLiteral("\n"));
    // Guards the fixed line numbers used below.
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines.at(0), QStringLiteral("---------- DataBag Export Summary  ----------"));
    EXPECT_EQ(lines.at(3), QStringLiteral("DataBag File Name:  ") + path);
    EXPECT_EQ(lines.at(4), QStringLiteral("Total Record Count: 3"));
    EXPECT_EQ(lines.at(5), QStringLiteral("Target Table Name:  items"));
    EXPECT_EQ(lines.at(6), QStringLiteral("Target Database:    SQLite"));
    // The login call shows a row of asterisks in the place of the password, next to the DSN and
    // user name that ConnectLite passed.
    EXPECT_TRUE(summary.contains(QStringLiteral("qzsFunc_AutoLoginEnc(\"") + other.Dsn()
                                 + QStringLiteral("\", \"tester\", \"********\")")));
    EXPECT_TRUE(summary.contains(QStringLiteral("qzsFunc_RunScript(\"") + preFile + QStringLiteral("\", \"\")")));
    EXPECT_TRUE(summary.contains(QStringLiteral("qzsFunc_ExportDataBag(\"") + path + QStringLiteral("\", \"")
                                 + other.Dsn() + QStringLiteral("\", \"tester\", \"\", \"items\")")));
    // The file with the script text must not outlive the load.
    EXPECT_FALSE(QFileInfo::exists(preFile));
    // Comparing the two databases with each other covers the NULL and the quoted text without
    // writing the values out again.
    EXPECT_EQ(Dump(other.ConnectionString(), "SELECT * FROM items ORDER BY id"),
              Dump(source.ConnectionString(), "SELECT * FROM items ORDER BY id"));
    EXPECT_EQ(odbctest::QueryScalar(other.ConnectionString(), "SELECT x FROM marks"), QStringLiteral("3"));
}

// Four refusals in one window: two columns of the wrong type, one column too many and an unusable
// name. After each click the page shown tells whether the wizard held its ground.
TEST_F(ExportWizardTest, ExistingTablesOfAnotherShapeAndUnsafeNamesAreRefused)
{
    ASSERT_EQ(other.Exec("CREATE TABLE wider (id INTEGER, label VARCHAR(20), price DOUBLE, extra INTEGER)"), QString());
    // Same column names and count as the bag, but label and price have types of another class, so
    // only the type check can refuse this table.
    ASSERT_EQ(other.Exec("CREATE TABLE items (id INTEGER, label INTEGER, price VARCHAR(10))"), QString());
    BoxRecorder boxes;
    TfrmDataBagExport wizard;
    uitest::WhenVisible(QStringLiteral("frmDataBagExport"), [&](QWidget *w) {
        // The bag's table exists: the existing table is proposed and preselected.
        EXPECT_TRUE(Child<QRadioButton>(w, "rdbExistingTable")->isChecked());
        Click(w, "btnNext");
        auto *list = Child<QListWidget>(w, "lstTables");
        ASSERT_TRUE(list->currentItem());
        EXPECT_EQ(list->currentItem()->text(), QStringLiteral("items"));
        // This single click raises two boxes, one for each mismatched column.
        Click(w, "btnNext"); // two columns of another class
        EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSelectTables);
        // value(0) yields a null pointer when nothing matches, where at(0) would stop the program.
        list->setCurrentItem(list->findItems(QStringLiteral("wider"), Qt::MatchExactly).value(0));
        Click(w, "btnNext"); // one column more
        EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSelectTables);
        Click(w, "btnBack");
        // A new table whose name would split the task script's call: refused
        // before any table is made.
        Child<QRadioButton>(w, "rdbNewTable")->setChecked(true);
        // The name holds a quote, a bracket and a line break; the message expected below names the
        // line break as the reason.
        Child<QLineEdit>(w, "txtNewTableName")->setText(QStringLiteral("bad\")\nname"));
        Click(w, "btnNext");
        EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbConnection);
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    wizard.Execute(target.get(), path);
    const QStringList texts = Texts(boxes);
    // Two boxes for the types, one for the number of columns and one for the name.
    ASSERT_EQ(texts.size(), 4) << texts.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(texts.at(0), QStringLiteral("Column [label (VARCHAR) ] in source maps to column [label (INTEGER) ] in "
                                          "target, \r\nbut their data types are not compatible with each other."));
    EXPECT_TRUE(texts.at(1).startsWith(QStringLiteral("Column [price (")));
    EXPECT_EQ(texts.at(2), QStringLiteral("Number of fields in the target table is 4. This number does not match with\r\n"
                                          "the number of fields in the input DataBag. Either select a different table\r\n"
                                          "or create a new one."));
    EXPECT_EQ(texts.at(3), QStringLiteral("The target table name cannot be used in the export script: it holds a "
                                          "line break."));
    // None of the refused steps may have loaded a row or created a table; sqlite_master is
    // SQLite's own list of what exists.
    EXPECT_EQ(odbctest::QueryScalar(other.ConnectionString(), "SELECT count(*) FROM items"), QStringLiteral("0"));
    EXPECT_EQ(odbctest::QueryScalar(other.ConnectionString(), "SELECT count(*) FROM sqlite_master WHERE name LIKE 'bad%'"),
              QStringLiteral("0"));
}

// A table whose owner and name hold dots and a double quote: the wizard
// proposes the name as the bag has it (owner apart), the load's script
// carries it, and the rows arrive in the table of that owner and name, on
// PostgreSQL under a typed owner and on SQLite (no owners) under the name.
TEST(DataBagWindows, ATableNamedWithDotsAndQuotesLoadsUnderItsOwnName)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok());
    ASSERT_EQ(source.Exec("CREATE SCHEMA \"s.x\"; CREATE TABLE \"s.x\".\"we\"\"ird.na me\" (id int, v text); "
                          "INSERT INTO \"s.x\".\"we\"\"ird.na me\" VALUES (1, 'a'), (2, NULL)"),
              QString());
    // The quote in the folder and file name is there for the summary, where the path stands inside
    // a quoted argument.
    const QString folder = testenv::NewFolder() + QStringLiteral("/we\"ird");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/we\"ird.dbag");
    {
        // The block ends the source connection, the table and the bag before any wizard opens the
        // file.
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), source.ConnectionString(), true, false);
        TDBTable table(&db);
        table.Open(nullptr, QStringLiteral("s.x"), QStringLiteral("we\"ird.na me"), true);
        ASSERT_TRUE(table.IsFound());
        TDataBag bag;
        ASSERT_TRUE(bag.WriteFromTable(&db, nullptr, &table, path, -1)) << bag.GetLastError().toStdString();
    }
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok());
    // The owner typed into the wizard must exist already, since the create script makes the table
    // only and not its schema.
    ASSERT_EQ(pg.Exec("CREATE SCHEMA s2"), QString());
    FreshSqliteDb lite;
    TDirectDB toPg(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), pg.ConnectionString(), true, false);
    auto toLite = ConnectLite(lite);
    for (TDirectDB *target : {&toPg, toLite.get()}) {
        const bool onPg = target == &toPg;
        SCOPED_TRACE(onPg ? "PostgreSQL" : "SQLite");
        BoxRecorder boxes;
        TfrmDataBagExport wizard;
        QString script, summary;
        uitest::WhenVisible(QStringLiteral("frmDataBagExport"), [&](QWidget *w) {
            // The dot in "we\"ird.na me" belongs to the name. Splitting at dots would leave a part
            // of it in the owner's box.
            EXPECT_EQ(Child<QLineEdit>(w, "txtNewTableName")->text(), QStringLiteral("we\"ird.na me"));
            auto *owner = Child<QLineEdit>(w, "txtNewTableOwner");
            // SQLite has no owners, so the box can be filled on PostgreSQL only.
            EXPECT_EQ(owner->isEnabled(), onPg);
            if (onPg)
                owner->setText(QStringLiteral("s2"));
            Click(w, "btnNext");
            // Read after the owner was typed and Next was clicked, so the text already carries
            // "s2" in place of the bag's own "s.x".
            script = Child<QPlainTextEdit>(w, "txtCreateTableScript")->toPlainText();
            Click(w, "btnNext");
            Click(w, "btnNext");
            EXPECT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSummary);
            summary = Child<QPlainTextEdit>(w, "txtSummary")->toPlainText();
            Click(w, "btnFinish");
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        wizard.Execute(target, path);
        EXPECT_EQ(Texts(boxes), QStringList{QStringLiteral("Export completed successfully")});
        // Owner and name are quoted separately, and the quote within the name is doubled:
        // we"ird.na me becomes "we""ird.na me".
        EXPECT_TRUE(script.startsWith(onPg ? QStringLiteral("create table \"s2\".\"we\"\"ird.na me\" (")
                                           : QStringLiteral("create table \"we\"\"ird.na me\" (")))
            << script.toStdString();
        // The script's arguments follow the same doubling, so /we"ird in the path must appear as
        // /we""ird.
        EXPECT_TRUE(summary.contains(QStringLiteral("qzsFunc_ExportDataBag(\"") + QString(path).replace(QStringLiteral("\""), QStringLiteral("\"\""))))
            << summary.toStdString();
        const QString table = onPg ? QStringLiteral("s2.\"we\"\"ird.na me\"") : QStringLiteral("\"we\"\"ird.na me\"");
        // Finding the rows under the quoted name shows that the table was made with that very
        // name, and that the NULL arrived as a NULL and not as an empty text.
        EXPECT_EQ(Dump(onPg ? pg.ConnectionString() : lite.ConnectionString(),
                       QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(table)),
                  (QStringList{"1 | a", "2 | <NULL>"}));
    }
}

// The counterpart of the stop tests for writing: here btnClose turns into the stop button while
// rows are being loaded.
TEST(DataBagWindows, StopInTheLoadWizardEndsTheLoadAndSaysSo)
{
    FreshSqliteDb source;
    FreshSqliteDb target;
    MakeRows(source, QStringLiteral("big"), 200000);
    auto from = ConnectLite(source);
    auto to = ConnectLite(target);
    const QString path = testenv::NewFolder() + QStringLiteral("/big.dbag");
    ASSERT_EQ(WriteBag(from.get(), QStringLiteral("big"), path), QString());
    BoxRecorder boxes;
    TfrmDataBagExport wizard;
    QString stopCaption;
    uitest::WhenVisible(QStringLiteral("frmDataBagExport"), [&](QWidget *w) {
        // Three steps lead from the connection page over the create script and the two optional
        // scripts to the summary.
        Click(w, "btnNext");
        Click(w, "btnNext");
        Click(w, "btnNext");
        ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSummary);
        auto *close = Child<QPushButton>(w, "btnClose");
        auto *status = Child<QLabel>(w, "lblStatus");
        auto *timer = new QTimer(w);
        timer->setInterval(2);
        QObject::connect(timer, &QTimer::timeout, [=, &stopCaption] {
            // As the first report of 0 records is ignored, some rows are in the table when the
            // stop comes.
            if (status->text().startsWith(QStringLiteral("Successfully transferred"))
                && status->text() != QStringLiteral("Successfully transferred 0 record(s)")) {
                timer->stop();
                stopCaption = close->text();
                close->click();
            }
        });
        timer->start();
        Click(w, "btnFinish");
        // The outer click has returned after the stop, and the button closes the window again.
        EXPECT_EQ(close->text(), QStringLiteral("&Close"));
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
    });
    wizard.Execute(to.get(), path);
    EXPECT_EQ(stopCaption, QStringLiteral("Stop!"));
    // A stopped load has its own message and must not also claim to have completed.
    EXPECT_EQ(Texts(boxes), QStringList{QStringLiteral("Processing stopped upon user's request")});
    const int loaded = odbctest::QueryScalar(target.ConnectionString(), "SELECT count(*) FROM big").toInt();
    EXPECT_GT(loaded, 0);
    // Rows loaded before the stop stay in the target table; the load is neither undone nor
    // finished.
    EXPECT_LT(loaded, 200000);
}

TEST(DataBagWindows, ADamagedBagIsRefusedBeforeTheWizardShows)
{
    const QString path = testenv::NewFolder() + QStringLiteral("/bad.dbag");
    ASSERT_TRUE(WriteAll(path, QByteArray(3, 'x')));
    BoxRecorder boxes;
    TfrmDataBagExport wizard;
    // No callback is registered and the connection is null, because the wizard is expected to
    // reject the file before it needs either a window or a database.
    wizard.Execute(nullptr, path);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().at(0).text.startsWith(QStringLiteral("Unable to read DataBag file. Unable to open ")));
}

// The first page recognises an existing table whose name holds a double
// quote and a dot (and, on PostgreSQL, whose owner holds a dot) in the
// database it is connected to: "existing table" is proposed, under that
// owner and name, as the list page selects it.
TEST(DataBagWindows, AnExistingTableNamedWithADotAndAQuoteIsRecognised)
{
    for (const bool onPg : {false, true}) {
        SCOPED_TRACE(onPg ? "PostgreSQL" : "SQLite");
        if (onPg && !FreshPostgresDb::Available()) {
            // Where the servers are required, a missing one is a failure; elsewhere only this pass
            // of the loop is left out, so the SQLite pass still counts.
            if (testenv::DatabasesRequired())
                FAIL() << "the test PostgreSQL server is not running";
            continue;
        }
        const QString make = onPg ? QStringLiteral("CREATE SCHEMA \"s.x\"; CREATE TABLE \"s.x\".\"we\"\"ird.na me\" "
                                                   "(id int, v text)")
                                  : QStringLiteral("CREATE TABLE \"we\"\"ird.na me\" (id int, v text)");
        const QString owner = onPg ? QStringLiteral("s.x") : QString();
        // Just one of the two databases is created in each pass; the other pointer stays null and
        // must not be used.
        std::unique_ptr<FreshPostgresDb> pg = onPg ? std::make_unique<FreshPostgresDb>() : nullptr;
        std::unique_ptr<FreshSqliteDb> lite = onPg ? nullptr : std::make_unique<FreshSqliteDb>();
        const QString cs = onPg ? pg->ConnectionString() : lite->ConnectionString();
        ASSERT_EQ(odbctest::Exec(cs, make), QString());
        ASSERT_EQ(odbctest::Exec(cs, owner.isEmpty() ? QStringLiteral("INSERT INTO \"we\"\"ird.na me\" VALUES (1, 'a')")
                                                     : QStringLiteral("INSERT INTO \"s.x\".\"we\"\"ird.na me\" VALUES "
                                                                      "(1, 'a')")),
                  QString());
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), cs, true, false);
        ASSERT_TRUE(db.connected);
        const QString path = testenv::NewFolder() + QStringLiteral("/weird.dbag");
        {
            TDBTable table(&db);
            // On SQLite the owner is empty and the table is found by its name alone.
            table.Open(nullptr, owner, QStringLiteral("we\"ird.na me"), true);
            ASSERT_TRUE(table.IsFound());
            TDataBag bag;
            ASSERT_TRUE(bag.WriteFromTable(&db, nullptr, &table, path, -1)) << bag.GetLastError().toStdString();
        }
        BoxRecorder boxes;
        TfrmDataBagExport wizard;
        QString listed;
        uitest::WhenVisible(QStringLiteral("frmDataBagExport"), [&](QWidget *w) {
            EXPECT_TRUE(Child<QRadioButton>(w, "rdbExistingTable")->isChecked());
            EXPECT_EQ(Child<QLineEdit>(w, "txtNewTableName")->text(), QStringLiteral("we\"ird.na me"));
            EXPECT_EQ(Child<QLineEdit>(w, "txtNewTableOwner")->text(), owner);
            Click(w, "btnNext");
            auto *list = Child<QListWidget>(w, "lstTables");
            // If nothing is selected, the text stays empty and the comparison after Execute fails,
            // with no null pointer followed.
            if (list->currentItem())
                listed = list->currentItem()->text();
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        wizard.Execute(&db, path);
        // The list shows owner and name joined by a dot, without quoting. "s.x.we\"ird.na me"
        // therefore cannot be taken apart at its dots, and the wizard has to match the owner and
        // name it knows.
        EXPECT_EQ(listed, owner.isEmpty() ? QStringLiteral("we\"ird.na me") : QStringLiteral("s.x.we\"ird.na me"));
    }
}

// A table made by hand while the load wizard is open is seen: the list of
// target tables is read again each time the user reaches it, and the check of
// the chosen table reads the catalog then, on every driver.
TEST(DataBagWindows, ATableMadeByHandWhileTheWizardIsOpenIsSeen)
{
    enum Driver { Lite, Pg, My };
    for (const Driver driver : {Lite, Pg, My}) {
        SCOPED_TRACE(driver == Lite ? "SQLite" : driver == Pg ? "PostgreSQL" : "MariaDB");
        const bool available = driver == Lite || (driver == Pg ? FreshPostgresDb::Available() : FreshMariaDb::Available());
        if (!available) {
            // MariaDB has a switch of its own, so one server can be required while the other is
            // optional.
            if (driver == Pg ? testenv::DatabasesRequired() : testenv::MariaDbRequired())
                FAIL() << "the test database server is not running";
            continue;
        }
        FreshSqliteDb source;
        ASSERT_EQ(source.Exec("CREATE TABLE items (id INTEGER, label VARCHAR(20))"), QString());
        ASSERT_EQ(source.Exec("INSERT INTO items VALUES (1, 'a'), (2, 'b')"), QString());
        const QString path = testenv::NewFolder() + QStringLiteral("/items.dbag");
        {
            auto db = ConnectLite(source);
            ASSERT_EQ(WriteBag(db.get(), QStringLiteral("items"), path), QString());
        }
        std::unique_ptr<FreshSqliteDb> lite = driver == Lite ? std::make_unique<FreshSqliteDb>() : nullptr;
        std::unique_ptr<FreshPostgresDb> pg = driver == Pg ? std::make_unique<FreshPostgresDb>() : nullptr;
        std::unique_ptr<FreshMariaDb> my = driver == My ? std::make_unique<FreshMariaDb>() : nullptr;
        // Exactly one of the three pointers is set in each pass, and the chain picks that one.
        const QString cs = lite ? lite->ConnectionString() : pg ? pg->ConnectionString() : my->ConnectionString();
        // Gives the list something to show on the first visit. An empty list would also lack
        // "items" and prove nothing.
        ASSERT_EQ(odbctest::Exec(cs, QStringLiteral("CREATE TABLE other (x INTEGER)")), QString());
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), cs, true, false);
        ASSERT_TRUE(db.connected);
        BoxRecorder boxes;
        TfrmDataBagExport wizard;
        QStringList before, after;
        QString chosen;
        // Noted inside the callback, as the page could differ once the window is closed; it is
        // compared with the wizard's page later, while the wizard still exists.
        QWidget *reached = nullptr;
        uitest::WhenVisible(QStringLiteral("frmDataBagExport"), [&](QWidget *w) {
            EXPECT_TRUE(Child<QRadioButton>(w, "rdbNewTable")->isChecked());
            // A radio button reacts only on its circle and text. The default click lands in the
            // middle of the widget, which may be blank when the button is stretched, so the point
            // is given near the left edge.
            QTest::mouseClick(Child<QRadioButton>(w, "rdbExistingTable"), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseClick(Child<QPushButton>(w, "btnNext"), Qt::LeftButton);
            auto *list = Child<QListWidget>(w, "lstTables");
            for (int i = 0; i < list->count(); ++i)
                before << list->item(i)->text();
            QTest::mouseClick(Child<QPushButton>(w, "btnBack"), Qt::LeftButton);
            // The user makes the table in another window, then goes on.
            EXPECT_EQ(odbctest::Exec(cs, QStringLiteral("CREATE TABLE items (id INTEGER, label VARCHAR(20))")), QString());
            QTest::mouseClick(Child<QPushButton>(w, "btnNext"), Qt::LeftButton);
            // The same list widget as before, filled a second time by the Next click above.
            for (int i = 0; i < list->count(); ++i)
                after << list->item(i)->text();
            if (list->currentItem())
                chosen = list->currentItem()->text();
            // Now the chosen table is checked against the bag. Its columns match, so the wizard
            // should go on to the page of optional scripts; a check against an old catalog would
            // not find the table.
            QTest::mouseClick(Child<QPushButton>(w, "btnNext"), Qt::LeftButton);
            reached = wizard.pgcMain->currentWidget();
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        wizard.Execute(&db, path);
        // On PostgreSQL the list puts the schema in front, and a table made without one lands in
        // "public" here.
        const QString items = driver == Pg ? QStringLiteral("public.items") : QStringLiteral("items");
        EXPECT_FALSE(before.isEmpty());
        EXPECT_FALSE(before.contains(items)) << before.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(after.contains(items)) << after.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(chosen, items);
        EXPECT_EQ(reached, wizard.tbPrePostQuery) << Texts(boxes).join(QLatin1Char('\n')).toStdString();
    }
}
