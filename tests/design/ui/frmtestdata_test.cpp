// The test-data wizard on its own window over SQLite and PostgreSQL: the
// proposed rules in the list, a double click leaving a column out, the
// number of records checked when the options are left, a run in a
// transaction with its progress and final count, Cancel during a long run,
// and closing during a run.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "uiwait.h"
#include "dbaccess/directdb.h"
#include "design/ui/frmtestdata.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <sys/stat.h>

namespace {

class TestDataWindow : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(Exec(QStringLiteral("create table parent (id integer primary key, name varchar(20))")), QString());
        ASSERT_EQ(Exec(QStringLiteral("insert into parent (id, name) values (1, 'one'), (2, 'two'), (3, 'three')")),
                  QString());
        ASSERT_EQ(Exec(QStringLiteral("create table \"my table\" (id %1, note varchar(30), "
                                      "parent_id integer references parent (id))")
                           .arg(IsPostgres() ? QStringLiteral("serial primary key")
                                             : QStringLiteral("integer primary key"))),
                  QString());
        m_db = Open();
        ASSERT_TRUE(m_db);
        m_window = std::make_unique<TfrmTestData>(nullptr, m_db.get(), QString(), QStringLiteral("my table"));
        m_window->show();
    }

    void Click(const char *name) { QTest::mouseClick(uitest::Child<QPushButton>(m_window.get(), name), Qt::LeftButton); }
    QString Panel(int i) { return uitest::Child<QLabel>(m_window.get(), QStringLiteral("stbPanel%1").arg(i).toLatin1())->text(); }
    int Page() { return uitest::Child<QStackedWidget>(m_window.get(), "pgcMain")->currentIndex(); }
    // Options page: the number of records and the transaction box, then the run page.
    void ToRunPage(const QString &records, bool transaction)
    {
        Click("btnNext");
        uitest::Child<QLineEdit>(m_window.get(), "txtRecords")->setText(records);
        uitest::Child<QCheckBox>(m_window.get(), "chkTransaction")->setChecked(transaction);
        Click("btnNext");
    }
    void WaitForTheRun()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->IsRunning(), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(uitest::Child<QPushButton>(m_window.get(), "btnClose")->isEnabled(), 5000);
    }
    qint64 Rows() { return Scalar(QStringLiteral("select count(*) from \"my table\"")).toLongLong(); }

    // Boxes no test step expects (a run's error) are answered, never left open.
    std::unique_ptr<BoxRecorder> m_unexpected = std::make_unique<BoxRecorder>();
    std::unique_ptr<TDirectDB> m_db;
    std::unique_ptr<TfrmTestData> m_window;
};

TEST_P(TestDataWindow, ListsTheProposedRulesAndStrikesOutADoubleClickedColumn)
{
    QListWidget *list = uitest::Child<QListWidget>(m_window.get(), "lstMain");
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("id (")));
    EXPECT_TRUE(list->item(0)->font().bold());
    list->setCurrentRow(2);
    EXPECT_TRUE(uitest::Child<QRadioButton>(m_window.get(), "rbTable")->isChecked());
    EXPECT_EQ(uitest::Child<QLabel>(m_window.get(), "lblAnotherTable")->text(),
              IsPostgres() ? QStringLiteral("public.parent(id)") : QStringLiteral("parent(id)"));
    list->setCurrentRow(1);
    EXPECT_TRUE(uitest::Child<QRadioButton>(m_window.get(), "rbRandom")->isChecked());
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(m_window->Rules().at(1).ignored);
    EXPECT_TRUE(list->item(1)->font().strikeOut());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(m_window->Rules().at(1).ignored);
}

TEST_P(TestDataWindow, TheNumberOfRecordsIsCheckedWhenTheOptionsAreLeft)
{
    EXPECT_FALSE(uitest::Child<QPushButton>(m_window.get(), "btnBack")->isEnabled());
    Click("btnNext");
    ASSERT_EQ(Page(), 1);
    QLineEdit *records = uitest::Child<QLineEdit>(m_window.get(), "txtRecords");
    for (const char *bad : {"x", "-1", "1.5", ""}) {
        SCOPED_TRACE(bad);
        BoxRecorder boxes;
        records->setText(QLatin1String(bad));
        Click("btnNext");
        EXPECT_EQ(Page(), 1);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests().first().text,
                  QStringLiteral("The number of records must be a whole number of 0 or more"));
    }
    records->setText(QStringLiteral("0"));
    Click("btnNext");
    EXPECT_EQ(Page(), 2);
    Click("btnBack");
    EXPECT_EQ(records->text(), QStringLiteral("0"));
}

TEST_P(TestDataWindow, RunsInATransactionAndCountsWhatTheTableKept)
{
    const QStringList before = QDir(QDir::currentPath()).entryList(QDir::Files);
    ToRunPage(QStringLiteral("1000"), true);
    ASSERT_EQ(Page(), 2);
    Click("btnGenerate");
    EXPECT_FALSE(uitest::Child<QPushButton>(m_window.get(), "btnBack")->isEnabled());
    WaitForTheRun();
    EXPECT_EQ(Rows(), 1000);
    EXPECT_EQ(Panel(0), QStringLiteral("Finished inserting 1000 records"));
    EXPECT_EQ(QDir(QDir::currentPath()).entryList(QDir::Files), before);

    // No records: finished at once, nothing new.
    Click("btnBack");
    Click("btnBack");
    ASSERT_EQ(Page(), 0);
    ToRunPage(QStringLiteral("0"), false);
    Click("btnGenerate");
    WaitForTheRun();
    EXPECT_EQ(Rows(), 1000);
    EXPECT_EQ(Panel(0), QStringLiteral("Finished inserting 0 records"));
}

TEST_P(TestDataWindow, CancelStopsALongRunAndTheCountIsWhatTheTableHolds)
{
    ToRunPage(QStringLiteral("300000"), false);
    Click("btnGenerate");
    QTRY_VERIFY_WITH_TIMEOUT(Rows() > 0, 60000);
    QElapsedTimer stopping;
    stopping.start();
    Click("btnCancel");
    WaitForTheRun();
    EXPECT_LT(stopping.elapsed(), 10000); // hang guard
    const qint64 rows = Rows();
    EXPECT_LT(rows, 300000);
    EXPECT_EQ(Panel(0), QStringLiteral("Finished inserting %1 records").arg(rows));
    EXPECT_TRUE(uitest::Child<QPushButton>(m_window.get(), "btnGenerate")->isEnabled());
}

TEST_P(TestDataWindow, ClosingDuringARunAsksThenStopsAndCloses)
{
    ToRunPage(QStringLiteral("300000"), false);
    Click("btnGenerate");
    QTRY_VERIFY_WITH_TIMEOUT(Rows() > 0, 60000);
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(1); // No: the run goes on
        m_window->close();
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_TRUE(m_window->IsRunning());
    }
    {
        BoxRecorder boxes;
        boxes.QueueAnswer(0); // Yes: stop and close
        m_window->close();
        EXPECT_EQ(boxes.Count(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 60000);
    EXPECT_FALSE(m_window->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Drivers, TestDataWindow, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres),
                         DriverName);

} // namespace

namespace {

TEST_P(TestDataWindow, SaveOnlyWritesAPrivateTemplateThatRuns)
{
    const QString file = testenv::NewFolder(QStringLiteral("templates")) + QStringLiteral("/my.tdt");
    ToRunPage(QStringLiteral("25"), false);
    {
        BoxRecorder boxes;
        ASSERT_TRUE(m_window->SaveTemplate(file));
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests().first().text,
                  QStringLiteral("Template file successfully saved. You may run the data transfer at a later time."));
    }
    // Only its owner may read it: the password is inside.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Rows(), 0);

    // The template runs on its own, with this connection's data inside.
    TGenData engine([](const TGenDataEvent &) {});
    ASSERT_GT(engine.ReadTemplate(file, true), 0);
    EXPECT_EQ(engine.DataSource(), Dsn());
    engine.generateData();
    EXPECT_EQ(Rows(), 25);

    // A folder that is not there: the box, no file.
    BoxRecorder boxes;
    EXPECT_FALSE(m_window->SaveTemplate(file + QStringLiteral(".d/none/x.tdt")));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().first().text.startsWith(QStringLiteral("Could not create file: ")));
}

} // namespace
