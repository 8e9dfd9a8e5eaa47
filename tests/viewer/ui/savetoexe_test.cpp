// "Save to executable..." in a query window, driven through its controls:
// the wizard's pages, one grid or all, the connection string without secrets,
// and the report read back.
#include "results/ui/resultpages.h"
#include "../../query/ui/querywindow_support.h"
#include "reportkit.h"
#include "uiwait.h"
#include "results/ui/frmexeconf.h"
#include "results/ui/frmsave2exe.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "viewer/exeheader.h"
#include "viewer/reportgrids.h"
#include "viewer/ui/frmtabrixvue.h"
#include "query/connectionkey.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

using querytest::QueryWindowTest;
using querytest::WaitUntil;

namespace {

// Captions and grids run in step: index n in both belongs to the same block of the report. When
// error is set, the lists hold just the blocks that were read before the failure.
struct SavedReport {
    TExeHeader header;
    QStringList captions;
    std::vector<std::unique_ptr<TVirtualGridModel>> grids;
    QString error;
};

// Reads the header first, because its gridCount decides how many blocks follow, then takes the
// blocks one after another from the same reader, which keeps the file position between calls.
// Failures are returned in error, not asserted, so a test has to check error or the grid count
// itself.
SavedReport ReadBack(const QString &path)
{
    SavedReport out;
    TExeGen reader;
    if (!reader.ReadReportHeader(path, out.header)) {
        out.error = reader.GetErrorText();
        return out;
    }
    for (int n = 0; n < out.header.gridCount; ++n) {
        auto grid = std::make_unique<TVirtualGridModel>();
        QString caption;
        if (!reader.ReadGridBlock(grid.get(), caption)) {
            out.error = reader.GetErrorText();
            break;
        }
        // Caption and grid are added together after a successful read, so a broken block leaves
        // neither behind and the indexes still match.
        out.captions << caption;
        out.grids.push_back(std::move(grid));
    }
    return out;
}

// Adds to the query window fixture a stub folder, a target path, and recorders in place of the two
// static functions that start the saved report and open its folder. A test then reads started and
// opened instead of launching anything.
class SaveToExecutable : public QueryWindowTest
{
protected:
    void SetUp() override
    {
        QueryWindowTest::SetUp();
        TExeConfGuard();
    }
    void TearDown() override
    {
        // The two functions are static and outlive the fixture, while the recording lambdas
        // capture this. Without the restore, a later save in the same process would call into a
        // destroyed fixture.
        TfrmExeConf::startReport = savedStart;
        TfrmExeConf::openFolder = savedOpen;
        QueryWindowTest::TearDown();
    }
    // A plain method, not a guard object: it remembers the current functions and then installs the
    // recorders. It must run once per test, since a second call would remember the recorders as
    // the originals and TearDown would put those back.
    void TExeConfGuard()
    {
        savedStart = TfrmExeConf::startReport;
        savedOpen = TfrmExeConf::openFolder;
        TfrmExeConf::startReport = [this](const QString &program) {
            started << program;
            return true;
        };
        TfrmExeConf::openFolder = [this](const QString &folder) {
            opened << folder;
            return true;
        };
    }

    // Answers the wizard with `fill` and Finish, then the closing dialog.
    void Save(const std::function<void(TfrmSave2Exe *)> &fill)
    {
        // Both handlers are registered before the action is triggered, because the dialogs open
        // while trigger() is still running. When Save returns, both dialogs have been answered and
        // the file can be read.
        uitest::WhenVisible(QStringLiteral("frmSave2Exe"), [fill](QWidget *w) {
            auto *wizard = static_cast<TfrmSave2Exe *>(w);
            fill(wizard);
            // A fill that closes the wizard itself is respected: Finish is clicked just when the
            // wizard is still open.
            if (wizard->isVisible())
                wizard->btnOk->click();
        });
        uitest::WhenVisible(QStringLiteral("frmExeConf"), [](QWidget *w) {
            w->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        });
        window->SavetoExecutible1->trigger();
    }

    QString target = testenv::NewFolder(QStringLiteral("saved")) + QStringLiteral("/SavedQry");
    // Must stay declared above stubGuard. Members are initialised in declaration order, and the
    // guard takes this path in its initialiser.
    QString stubFolder = reportkit::MakeStubFolder();
    reportkit::StubFolderGuard stubGuard{stubFolder};
    QStringList started;
    QStringList opened;
    std::function<bool(const QString &)> savedStart;
    std::function<bool(const QString &)> savedOpen;
};

} // namespace

TEST_F(SaveToExecutable, NoGridGivesItsMessage)
{
    ASSERT_TRUE(window->SavetoExecutible1);
    EXPECT_TRUE(window->ResultDisplay()->ResultMenu()->actions().contains(window->SavetoExecutible1));
    // No query has been run, so there is no result grid. The action is triggered directly instead
    // of through Save, since the expected outcome is one message box and no wizard.
    window->SavetoExecutible1->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().first().text, QStringLiteral("Selected grid is NULL. Cannot create an executable"));
}

// One result tab: "save all" disabled, the pages move as the type says,
// and the one grid is written; the report is started and its folder opened.
TEST_F(SaveToExecutable, OneGridAndPageMoves)
{
    ASSERT_EQ(db.Exec(QStringLiteral("create table \"my table\"(id integer, amount decimal(10,2), city varchar(30))")), QString());
    // The omega lies outside Latin-1, so the city value survives only if the text is stored as
    // Unicode all the way. The second row adds NULLs in a decimal and a text column.
    ASSERT_EQ(db.Exec(QStringLiteral("insert into \"my table\" values (1, 2.50, 'Z\u00FCrich \u03A9mega'), (2, NULL, NULL)")), QString());
    ASSERT_TRUE(Run(QStringLiteral("select id, amount, city from \"my table\" order by id")));
    // Checks made inside the wizard collect their names here, and the loop after Save turns them
    // into failures. A wrong page therefore does not stop the walk before Finish.
    std::vector<std::string> problems;
    Save([this, &problems](TfrmSave2Exe *w) {
        const auto expect = [&problems](bool ok, const char *what) {
            if (!ok)
                problems.push_back(what);
        };
        expect(!w->chkSaveAllGrids->isEnabled() && !w->chkSaveAllGrids->isChecked(), "save all disabled");
        expect(w->chkSaveAllGrids->text() == QStringLiteral("Save all grids. Total grids count: 1"), "save all caption");
        expect(w->txtTitle->text() == QStringLiteral("Query results"), "title");
        expect(w->txtOutputFile->text().endsWith(QStringLiteral("/SavedQry")), "output file");
        expect(w->pages->currentWidget() == w->tbExeType && !w->btnBack->isEnabled() && w->btnNext->isEnabled()
                   && !w->btnOk->isEnabled(),
               "first page");
        // No type has been chosen yet, so landing on the parameters page also shows that static is
        // the default type.
        w->btnNext->click();
        expect(w->pages->currentWidget() == w->tbParameters && w->btnBack->isEnabled() && !w->btnNext->isEnabled()
                   && w->btnOk->isEnabled(),
               "static: parameters next");
        // Going back and choosing dynamic puts the connection page between the type and the
        // parameters, so two Next clicks are now needed where one was enough.
        w->btnBack->click();
        w->btnDynamic->click();
        w->btnNext->click();
        expect(w->pages->currentWidget() == w->tbConnString && w->btnNext->isEnabled() && !w->btnOk->isEnabled(),
               "dynamic: connection page");
        w->btnNext->click();
        expect(w->pages->currentWidget() == w->tbParameters, "dynamic: parameters");
        w->btnBack->click();
        expect(w->pages->currentWidget() == w->tbConnString, "dynamic: back to connection");
        // Back to the type page and over to static again, so the report that is finally written is
        // a static one. That is why its connection string is expected to be empty further down.
        w->btnBack->click();
        w->btnStatic->click();
        w->btnNext->click();
        w->txtOutputFile->setText(target);
        w->txtRemarks->setPlainText(QStringLiteral("for the board"));
    });
    for (const std::string &p : problems)
        ADD_FAILURE() << p;
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Requests().first().text.toStdString() : std::string());
    // Comparing whole lists proves that the report was started exactly once, with the path typed
    // in the wizard.
    EXPECT_EQ(started, QStringList{target});
    EXPECT_EQ(opened, QStringList{QFileInfo(target).absolutePath()});
    const SavedReport report = ReadBack(target);
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    EXPECT_EQ(report.header.title, QStringLiteral("Query results"));
    // The remark was typed without a line end and comes back with CR LF after it.
    EXPECT_EQ(report.header.remarks, QStringLiteral("for the board\r\n"));
    EXPECT_TRUE(report.header.connectionString.isEmpty());
    ASSERT_EQ(report.grids.size(), 1u);
    TVirtualGridModel *grid = report.grids[0].get();
    // Row 0 is the header row, so two records give a count of 3.
    EXPECT_EQ(grid->RowCount(), 3);
    // GetCell takes the column first, then the row. Column 0 comes before the data, so id, amount
    // and city are columns 1, 2 and 3.
    EXPECT_EQ(grid->GetCell(3, 1), QStringLiteral("Z\u00FCrich \u03A9mega"));
    // The top left cell carries the text of the query that filled the grid.
    EXPECT_TRUE(grid->GetCell(0, 0).trimmed().startsWith(QStringLiteral("select id, amount, city")));
}

// Three result tabs: three grids in tab order, each under its caption.
TEST_F(SaveToExecutable, AllGridsInTabOrder)
{
    ASSERT_TRUE(Run(QStringLiteral("select 1 as a\r\nGO\r\nselect 2 as b\r\nGO\r\nselect 3 as c\r\nGO\r\n")));
    ASSERT_EQ(window->GetResultTabCount(), 3);
    bool allOffered = false;
    Save([&](TfrmSave2Exe *w) {
        // Read while the wizard is open and checked after Save. The box is left ticked, which is
        // what makes the save cover three grids.
        allOffered = w->chkSaveAllGrids->isEnabled() && w->chkSaveAllGrids->isChecked();
        w->btnNext->click();
        w->txtOutputFile->setText(target);
    });
    EXPECT_TRUE(allOffered);
    const SavedReport report = ReadBack(target);
    ASSERT_EQ(report.grids.size(), 3u) << report.error.toStdString();
    QStringList tabs;
    // FindResultTab counts from 1. The titles are gathered in that order, so the list comparison
    // below checks the order of the captions as well as their text.
    for (int n = 1; n <= 3; ++n)
        tabs << window->activeResultPages->tabText(window->activeResultPages->indexOf(window->FindResultTab(n)));
    EXPECT_EQ(report.captions, tabs);
    EXPECT_EQ(report.grids[0]->GetCell(1, 1), QStringLiteral("1"));
    EXPECT_EQ(report.grids[2]->GetCell(1, 1), QStringLiteral("3"));
}

// No secret in a report: a typed string loses PWD and PASSWORD, and the
// window's own connection string is stored by its key.
TEST_F(SaveToExecutable, NoPasswordInTheReport)
{
    ASSERT_TRUE(Run(QStringLiteral("select 1 as a")));
    Save([&](TfrmSave2Exe *w) {
        w->btnDynamic->click();
        w->btnNext->click();
        // The braces make the semicolon part of the password. Cutting at the first semicolon would
        // leave "b}" behind; the right result drops PWD and Password whole and keeps
        // "DSN=x;UID=u;".
        w->txtConnString->setPlainText(QStringLiteral("DSN=x;UID=u;PWD={a;b};Password=c"));
        w->btnNext->click();
        w->txtOutputFile->setText(target);
    });
    QByteArray bytes = reportkit::ReadAll(target);
    // The saved file begins with the contents of Vellomar.dat. Cutting off that length limits the
    // searches below to what the writer added, so text inside the stub cannot affect them.
    bytes.remove(0, QFileInfo(stubFolder + QStringLiteral("/Vellomar.dat")).size());
    EXPECT_FALSE(bytes.contains("a;b"));
    EXPECT_FALSE(bytes.toUpper().contains("PWD"));
    EXPECT_FALSE(bytes.toUpper().contains("PASSWORD"));
    EXPECT_EQ(ReadBack(target).header.connectionString, QStringLiteral("DSN=x;UID=u;"));

    // Saves to the same path again, this time with the window's own connection, so the reads below
    // see the second report.
    Save([&](TfrmSave2Exe *w) {
        w->btnDynamic->click();
        w->btnNext->click();
        w->chkUseExistingConnection->setChecked(true);
        w->btnNext->click();
        w->txtOutputFile->setText(target);
    });
    EXPECT_EQ(ReadBack(target).header.connectionString, ConnectionKey(window->GetConnection()));
    // The key must be stored as it stands, without a second "DSN=" put in front of it.
    EXPECT_FALSE(ReadBack(target).header.connectionString.startsWith(QStringLiteral("DSN=DSN=")));
}

// A writer failure is reported and leaves no file.
TEST_F(SaveToExecutable, FailureIsReported)
{
    ASSERT_TRUE(Run(QStringLiteral("select 1 as a")));
    // The new folder is empty, so the writer cannot find Vellomar.dat.
    TExeGen::SetStubFolder(testenv::NewFolder(QStringLiteral("nostub")));
    // Save is not used here because it also waits for the closing dialog, which must not appear
    // after a failed write.
    uitest::WhenVisible(QStringLiteral("frmSave2Exe"), [this](QWidget *w) {
        auto *wizard = static_cast<TfrmSave2Exe *>(w);
        wizard->btnNext->click();
        wizard->txtOutputFile->setText(target);
        wizard->btnOk->click();
    });
    window->SavetoExecutible1->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().first().text,
              QStringLiteral("Unable to generate an executable file. Error: File Vellomar.dat not found. This file is "
                             "necessary to create an executible report"));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(started.isEmpty());
}

// 100,000 rows of decimals, non-Latin text, NULLs and 2,000-character texts,
// saved from the window and shown by the viewer as in the database.
TEST_F(SaveToExecutable, LargeResultSavedAndShown)
{
    ASSERT_EQ(db.Exec(QStringLiteral("create table \"my table\"(id integer, amount decimal(12,2), city varchar(30), notes text)")),
              QString());
    // The recursive query counts x from 1 to 100000. Amount is x * 1.25, or NULL on every tenth
    // row; notes is 2,000 times the letter n on every 5000th row, which makes 20 long texts, and
    // NULL elsewhere.
    ASSERT_EQ(db.Exec(QStringLiteral("insert into \"my table\" WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                     "WHERE x < 100000) SELECT x, CASE WHEN x % 10 = 0 THEN NULL ELSE x * 1.25 END, "
                                     "'Z\u00FCrich \u03A9mega ' || x, CASE WHEN x % 5000 = 0 THEN printf('%.2000c', 'n') "
                                     "ELSE NULL END FROM c")),
              QString());
    ASSERT_TRUE(Run(QStringLiteral("select id, amount, city, notes from \"my table\" order by id"), 300000));
    auto *shown = qobject_cast<TVirtualStringGrid *>(window->ResultDisplay()->GetActiveResultGrid());
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->GridRowCount(), 100001);
    Save([&](TfrmSave2Exe *w) {
        w->btnNext->click();
        w->txtOutputFile->setText(target);
    });
    ASSERT_TRUE(QFileInfo::exists(target)) << (boxes.Count() ? boxes.Requests().first().text.toStdString() : std::string());

    // The path is set before the viewer is built and cleared once it has been shown and its events
    // have run, so a viewer made later does not pick up this report.
    reportgrids::SetReportFile(target);
    TfrmTabrixvue viewer({QStringLiteral("tabrixvue")});
    viewer.show();
    QApplication::processEvents();
    reportgrids::SetReportFile(QString());
    ASSERT_EQ(viewer.gridList.size(), 1);
    TVirtualStringGrid *grid = viewer.gridList.first();
    ASSERT_EQ(grid->GridRowCount(), 100001);
    // First, middle and last row. Rows 50000 and 100000 divide by both 10 and 5000, so they have a
    // NULL amount and a long note, while row 1 has the amount 1.25 and no note.
    for (int row : {1, 50000, 100000}) {
        SCOPED_TRACE(row);
        // Compares the viewer with the grid still open in the query window, so NULLs must be
        // displayed alike in both.
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(grid->GetCell(c, row), shown->GetCell(c, row));
        const QString amount = odbctest::QueryScalar(db.ConnectionString(),
                                                     QStringLiteral("select amount from \"my table\" where id = %1").arg(row));
        EXPECT_EQ(grid->GetCell(1, row), QString::number(row));
        if (row % 10 != 0) {
            // Compared as numbers, so a different count of trailing zeros in the two texts does
            // not matter.
            EXPECT_DOUBLE_EQ(grid->GetCell(2, row).toDouble(), amount.toDouble());
        }
        EXPECT_EQ(grid->GetCell(3, row), QStringLiteral("Z\u00FCrich \u03A9mega %1").arg(row));
    }
    EXPECT_EQ(grid->GetCell(4, 50000).size(), 2000);
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Query results"));
}

// A dynamic report on PostgreSQL: saved with a role that cannot log in, the
// viewer asks once and the user's role fetches the rows added since.
TEST(SaveToExecutablePg, WrongRoleLogsInThroughTheDialog)
{
    TABRIX_REQUIRE_POSTGRES();
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(pg.Exec(QStringLiteral("create table items(id integer, name varchar(20))")), QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("insert into items values (1, 'one')")), QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("create table other(x integer)")), QString());
    const QString stub = reportkit::MakeStubFolder();
    reportkit::StubFolderGuard guard(stub);
    // Each grid carries its own query text along with one row of saved cells. The viewer needs the
    // query to fetch fresh data.
    auto first = reportkit::MakeGrid({QStringLiteral("id"), QStringLiteral("name")}, 1, QStringLiteral("select id, name from items order by id"),
                                     [](int c, int) { return c == 1 ? QStringLiteral("1") : QStringLiteral("one"); });
    auto second = reportkit::MakeGrid({QStringLiteral("x")}, 1, QStringLiteral("select count(*) as x from other"),
                                      [](int, int) { return QStringLiteral("0"); });
    const QString target = testenv::NewFolder(QStringLiteral("pg")) + QStringLiteral("/report");
    TExeGen writer;
    writer.AddGrid(first.get(), QStringLiteral("Items"));
    writer.AddGrid(second.get(), QStringLiteral("Other"));
    ASSERT_TRUE(writer.WriteExecutable(QStringLiteral("DSN=%1;UID=no_such_role_here").arg(pg.Dsn()), QStringLiteral("PG"), {},
                                       target, QStringLiteral("Arial"), 8, false));
    // Added after the report was written, so "two" can reach the viewer only through a new query,
    // not from the saved cells.
    ASSERT_EQ(pg.Exec(QStringLiteral("insert into items values (2, 'two')")), QString());

    int logins = 0;
    // Registered before the viewer is created, because the login dialog opens while the viewer is
    // starting. The count shows that one login serves both grids.
    uitest::WhenVisible(QStringLiteral("frmLogin"), [&logins](QWidget *login) {
        ++logins;
        login->findChild<QLineEdit *>(QStringLiteral("txtUID"))->setText(QString::fromLocal8Bit(qgetenv("TABRIX_PG_USER")));
        static_cast<QDialog *>(login)->accept();
    });
    reportgrids::SetReportFile(target);
    TfrmTabrixvue viewer({QStringLiteral("tabrixvue"), QStringLiteral("-g")});
    viewer.show();
    QApplication::processEvents();
    reportgrids::SetReportFile(QString());
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Requests().first().text.toStdString() : std::string());
    EXPECT_EQ(viewer.stbMain->currentMessage(), QStringLiteral("Successfully fetched data for 2 grid(s)"));
    ASSERT_EQ(viewer.gridList.size(), 2);
    // The header row plus the saved item and the one inserted later.
    EXPECT_EQ(viewer.gridList.first()->GridRowCount(), 3);
    EXPECT_EQ(viewer.gridList.first()->GetCell(2, 2), QStringLiteral("two"));
    // Debug shows the stored string, which never held a password.
    viewer.mnuDebug->trigger();
    // The stored string still names the role that failed, so the user entered in the login dialog
    // has not replaced it.
    EXPECT_EQ(boxes.Requests().last().text,
              QStringLiteral("Connection string:\r\n\r\nDSN=%1;UID=no_such_role_here").arg(pg.Dsn()));
}

// The wizard never shows a password: not in the proposed string, not in the
// string the driver completes.
TEST_F(SaveToExecutable, WizardDropsPasswords)
{
    QString proposed;
    QString completed;
    // Registered before Execute, which does not return until the wizard is closed. Both strings
    // are copied out here and compared afterwards.
    uitest::WhenVisible(QStringLiteral("frmSave2Exe"), [&](QWidget *w) {
        auto *wizard = static_cast<TfrmSave2Exe *>(w);
        proposed = wizard->txtConnString->toPlainText();
        // Another password with a semicolon inside braces, this time handed to the driver through
        // the connect button, so what is read back is the completed string.
        wizard->txtConnString->setPlainText(db.ConnectionString() + QStringLiteral("PWD={hush;hush};"));
        wizard->btnHelpConnect->click();
        completed = wizard->txtConnString->toPlainText();
        wizard->reject();
    });
    TfrmSave2Exe wizard(window);
    // Must be set before Execute, which fills the connection page from it. Password sits between
    // two other entries, so the expected text shows that its neighbours keep their order and that
    // a closing semicolon is added.
    wizard.defaultConnectionString = QStringLiteral("DRIVER={SQLite3};Database=x.db;Password=secret;UID=u");
    // The handler rejects the wizard, and Execute reports that as false.
    EXPECT_FALSE(wizard.Execute(window->GetConnection(), QStringLiteral("SQLite3")));
    EXPECT_EQ(proposed, QStringLiteral("DRIVER={SQLite3};Database=x.db;UID=u;"));
    EXPECT_FALSE(completed.contains(QStringLiteral("hush"))) << completed.toStdString();
    EXPECT_TRUE(wizard.txtPrerequites->toPlainText().startsWith(QStringLiteral("1 - The driver \"SQLite3\" must be")));
}
