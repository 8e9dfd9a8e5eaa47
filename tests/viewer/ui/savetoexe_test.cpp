// "Save to executable..." in a query window, driven through its controls:
// the wizard's pages, one grid or all, the connection string without secrets,
// and the report read back.
#include "../../query/ui/querywindow_support.h"
#include "reportkit.h"
#include "uiwait.h"
#include "results/ui/frmexeconf.h"
#include "results/ui/frmsave2exe.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "viewer/exeheader.h"
#include "query/connectionkey.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

using querytest::QueryWindowTest;
using querytest::WaitUntil;

namespace {

struct SavedReport {
    TExeHeader header;
    QStringList captions;
    std::vector<std::unique_ptr<TVirtualGridModel>> grids;
    QString error;
};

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
        out.captions << caption;
        out.grids.push_back(std::move(grid));
    }
    return out;
}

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
        TfrmExeConf::startReport = savedStart;
        TfrmExeConf::openFolder = savedOpen;
        QueryWindowTest::TearDown();
    }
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
        uitest::WhenVisible(QStringLiteral("frmSave2Exe"), [fill](QWidget *w) {
            auto *wizard = static_cast<TfrmSave2Exe *>(w);
            fill(wizard);
            if (wizard->isVisible())
                wizard->btnOk->click();
        });
        uitest::WhenVisible(QStringLiteral("frmExeConf"), [](QWidget *w) {
            w->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        });
        window->SavetoExecutible1->trigger();
    }

    QString target = testenv::NewFolder(QStringLiteral("saved")) + QStringLiteral("/SavedQry");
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
    window->SavetoExecutible1->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().first().text, QStringLiteral("Selected grid is NULL. Cannot create an executable"));
}

// One result tab: "save all" disabled, the pages move as the type says,
// and the one grid is written; the report is started and its folder opened.
TEST_F(SaveToExecutable, OneGridAndPageMoves)
{
    ASSERT_EQ(db.Exec(QStringLiteral("create table \"my table\"(id integer, amount decimal(10,2), city varchar(30))")), QString());
    ASSERT_EQ(db.Exec(QStringLiteral("insert into \"my table\" values (1, 2.50, 'Z\u00FCrich \u03A9mega'), (2, NULL, NULL)")), QString());
    ASSERT_TRUE(Run(QStringLiteral("select id, amount, city from \"my table\" order by id")));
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
        w->btnNext->click();
        expect(w->pages->currentWidget() == w->tbParameters && w->btnBack->isEnabled() && !w->btnNext->isEnabled()
                   && w->btnOk->isEnabled(),
               "static: parameters next");
        w->btnBack->click();
        w->btnDynamic->click();
        w->btnNext->click();
        expect(w->pages->currentWidget() == w->tbConnString && w->btnNext->isEnabled() && !w->btnOk->isEnabled(),
               "dynamic: connection page");
        w->btnNext->click();
        expect(w->pages->currentWidget() == w->tbParameters, "dynamic: parameters");
        w->btnBack->click();
        expect(w->pages->currentWidget() == w->tbConnString, "dynamic: back to connection");
        w->btnBack->click();
        w->btnStatic->click();
        w->btnNext->click();
        w->txtOutputFile->setText(target);
        w->txtRemarks->setPlainText(QStringLiteral("for the board"));
    });
    for (const std::string &p : problems)
        ADD_FAILURE() << p;
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Requests().first().text.toStdString() : std::string());
    EXPECT_EQ(started, QStringList{target});
    EXPECT_EQ(opened, QStringList{QFileInfo(target).absolutePath()});
    const SavedReport report = ReadBack(target);
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    EXPECT_EQ(report.header.title, QStringLiteral("Query results"));
    EXPECT_EQ(report.header.remarks, QStringLiteral("for the board\r\n"));
    EXPECT_TRUE(report.header.connectionString.isEmpty());
    ASSERT_EQ(report.grids.size(), 1u);
    TVirtualGridModel *grid = report.grids[0].get();
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->GetCell(3, 1), QStringLiteral("Z\u00FCrich \u03A9mega"));
    EXPECT_TRUE(grid->GetCell(0, 0).trimmed().startsWith(QStringLiteral("select id, amount, city")));
}

// Three result tabs: three grids in tab order, each under its caption.
TEST_F(SaveToExecutable, AllGridsInTabOrder)
{
    ASSERT_TRUE(Run(QStringLiteral("select 1 as a\r\nGO\r\nselect 2 as b\r\nGO\r\nselect 3 as c\r\nGO\r\n")));
    ASSERT_EQ(window->GetResultTabCount(), 3);
    bool allOffered = false;
    Save([&](TfrmSave2Exe *w) {
        allOffered = w->chkSaveAllGrids->isEnabled() && w->chkSaveAllGrids->isChecked();
        w->btnNext->click();
        w->txtOutputFile->setText(target);
    });
    EXPECT_TRUE(allOffered);
    const SavedReport report = ReadBack(target);
    ASSERT_EQ(report.grids.size(), 3u) << report.error.toStdString();
    QStringList tabs;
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
        w->txtConnString->setPlainText(QStringLiteral("DSN=x;UID=u;PWD={a;b};Password=c"));
        w->btnNext->click();
        w->txtOutputFile->setText(target);
    });
    QByteArray bytes = reportkit::ReadAll(target);
    bytes.remove(0, QFileInfo(stubFolder + QStringLiteral("/Vellomar.dat")).size());
    EXPECT_FALSE(bytes.contains("a;b"));
    EXPECT_FALSE(bytes.toUpper().contains("PWD"));
    EXPECT_FALSE(bytes.toUpper().contains("PASSWORD"));
    EXPECT_EQ(ReadBack(target).header.connectionString, QStringLiteral("DSN=x;UID=u;"));

    Save([&](TfrmSave2Exe *w) {
        w->btnDynamic->click();
        w->btnNext->click();
        w->chkUseExistingConnection->setChecked(true);
        w->btnNext->click();
        w->txtOutputFile->setText(target);
    });
    EXPECT_EQ(ReadBack(target).header.connectionString, ConnectionKey(window->GetConnection()));
    EXPECT_FALSE(ReadBack(target).header.connectionString.startsWith(QStringLiteral("DSN=DSN=")));
}

// A writer failure is reported and leaves no file.
TEST_F(SaveToExecutable, FailureIsReported)
{
    ASSERT_TRUE(Run(QStringLiteral("select 1 as a")));
    TExeGen::SetStubFolder(testenv::NewFolder(QStringLiteral("nostub")));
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
