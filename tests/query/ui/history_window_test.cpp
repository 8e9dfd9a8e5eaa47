// The query window's history: entries of runs, re-runs that add none, the
// filter, the command list, the history file and the result log.
#include "querywindow_support.h"

#include "query/logfilemanager.h"
#include "query/outcometext.h"
#include "query/ui/historymodel.h"

#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "app/tabrixconfig.h"
#include "app/ui/frmcmdhistory.h"
#include "snapshot.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace querytest;

namespace {

QString cell(TfrmWork *w, int row, int column)
{
    return w->HistoryTab()->HistoryModel()->index(row, column).data().toString();
}

QStringList historyTexts(TfrmWork *w)
{
    QStringList out;
    for (int i = 0; i < w->HistoryTab()->historian.Count(); ++i)
        out << w->HistoryTab()->historian.GetItem(i)->text;
    return out;
}

// A query window whose settings live in a file of the test's own.
class HistoryWindowTest : public QueryWindowTest
{
protected:
    void SetUp() override
    {
        const QString folder = testenv::NewFolder(QStringLiteral("settings"));
        OpenSettingsStoreAt(folder + QStringLiteral("/Tabrix.conf"), QString());
        QueryWindowTest::SetUp();
    }
    void TearDown() override
    {
        QueryWindowTest::TearDown();
        CloseSettingsStore();
    }
    QString Name() const { return window->HistoryTab()->HistoryConnectionName(); }
};

} // namespace

// Three statements: three entries whose durations never decrease, newest on
// top of the grid; re-running from the grid, the command list and "run the
// last query again" adds none.
TEST_F(HistoryWindowTest, RunsAddEntriesAndReRunsAddNone)
{
    ASSERT_TRUE(Run(QStringLiteral("create table t(a int)\nGO\ninsert into t values (1)\nGO\nselect a from t")));
    ASSERT_EQ(window->HistoryTab()->historian.Count(), 3);
    const TQueryArtifact *first = window->HistoryTab()->historian.GetItem(0);
    const TQueryArtifact *second = window->HistoryTab()->historian.GetItem(1);
    const TQueryArtifact *third = window->HistoryTab()->historian.GetItem(2);
    EXPECT_EQ(third->text, QStringLiteral("select a from t"));
    EXPECT_LE(first->duration, second->duration);
    EXPECT_LE(second->duration, third->duration);
    EXPECT_EQ(second->kind, HistoryRowCount);
    EXPECT_EQ(second->rows, 1);
    EXPECT_EQ(third->kind, HistoryResultSet);
    EXPECT_EQ(third->rows, 1);

    window->pgcMain->setCurrentWidget(window->tbHistory);
    EXPECT_TRUE(window->pnlHistory->isVisible());
    EXPECT_EQ(window->HistoryTab()->HistoryModel()->rowCount(), 3);
    EXPECT_EQ(cell(window, 0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(window, 0, 1), QStringLiteral("SELECT"));
    EXPECT_EQ(cell(window, 0, 2), QStringLiteral("select a from t"));
    EXPECT_EQ(cell(window, 0, 5), QStringLiteral("1"));
    EXPECT_EQ(cell(window, 1, 1), QStringLiteral("DML"));
    EXPECT_EQ(cell(window, 2, 5), QStringLiteral("N/A"));
    EXPECT_EQ(window->HistoryTab()->HistoryModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("SQL Statement"));

    // The grid's row 2 (the insert) runs again: one more row, no entry.
    window->HistoryTab()->grdHistory->setCurrentIndex(window->HistoryTab()->HistoryModel()->index(1, 0));
    EXPECT_EQ(window->HistoryTab()->txtHistory->text(), QStringLiteral("insert into t values (1)"));
    window->HistoryTab()->btnRunHistory->click();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select count(*) from t"), QStringLiteral("2"));
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 3);

    // The command list's newest text (the whole script) and the last entry.
    SendWindowMessage(window, 3033, 0, 0);
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    window->RerunLastQuery();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 3);
    EXPECT_EQ(window->HistoryTab()->commandList.size(), 1);
    // A row without an entry is ignored.
    SendWindowMessage(window, 3033, 40, 1);
    EXPECT_FALSE(window->IsRunning());

    // A run from the editor adds again.
    ASSERT_TRUE(Run(QStringLiteral("select 2")));
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 4);
}

// A double-click on a row puts its statement into the query editor at the
// caret and shows the Query tab, keeping the editor's other text; it runs
// nothing and adds no entry.
TEST_F(HistoryWindowTest, DoubleClickPutsStatementIntoQueryEditor)
{
    ASSERT_TRUE(Run(QStringLiteral("select 1 as one\nGO\nselect 2 as two")));
    window->txtQuery->setText(QStringLiteral("-- mine\n"));
    window->txtQuery->setCursorPosition(1, 0);
    window->pgcMain->setCurrentWidget(window->tbHistory);
    const QModelIndex second = window->HistoryTab()->HistoryModel()->index(1, 2);
    window->HistoryTab()->grdHistory->setCurrentIndex(second);
    emit window->HistoryTab()->grdHistory->doubleClicked(second);
    EXPECT_EQ(window->pgcMain->currentWidget(), window->tbQuery);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("-- mine\nselect 1 as one"));
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 2);

    // The caret at the end or in the middle of a line: the statement goes on
    // a line of its own and never runs into the text around it.
    const struct {
        const char *text;
        int line, index;
        const char *expected;
    } cases[] = {{"select 1.5 as num", 0, 17, "select 1.5 as num\nselect 1 as one"},
                 {"select 1.5 as num", 0, 6, "select\nselect 1 as one\n 1.5 as num"},
                 {"select 1.5 as num", 0, 0, "select 1 as one\nselect 1.5 as num"},
                 {"a\n\nb", 1, 0, "a\nselect 1 as one\nb"}};
    for (const auto &c : cases) {
        window->txtQuery->setText(QString::fromUtf8(c.text));
        window->txtQuery->setCursorPosition(c.line, c.index);
        emit window->HistoryTab()->grdHistory->doubleClicked(second);
        EXPECT_EQ(window->txtQuery->text(), QString::fromUtf8(c.expected)) << c.text << " at " << c.index;
    }
    // A selection is replaced as it is.
    window->txtQuery->setText(QStringLiteral("keep OLD keep"));
    window->txtQuery->setSelection(0, 5, 0, 8);
    emit window->HistoryTab()->grdHistory->doubleClicked(second);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("keep select 1 as one keep"));
}

// The filter lists the matches newest first, a blank search turns it off,
// a new entry clears it; Delete All Records empties the file at once.
TEST_F(HistoryWindowTest, FilterAndDeleteAllRecords)
{
    ASSERT_TRUE(Run(QStringLiteral("select 1 as Alpha\nGO\nselect 2 as beta\nGO\nselect 3 as ALPHA")));
    window->pgcMain->setCurrentWidget(window->tbHistory);
    window->HistoryTab()->txtHistorySearch->setText(QStringLiteral("  alpha "));
    window->HistoryTab()->btnHistorySearch->click();
    ASSERT_TRUE(window->HistoryTab()->HistoryModel()->Filtered());
    EXPECT_EQ(cell(window, 0, 2), QStringLiteral("select 3 as ALPHA"));
    EXPECT_EQ(cell(window, 1, 2), QStringLiteral("select 1 as Alpha"));
    EXPECT_EQ(cell(window, 2, 2), QString()); // a free slot
    // The grid lists the two matches only; the free slot keeps its place
    // (row 3) but is not shown. The text view follows the current row.
    EXPECT_EQ(window->HistoryTab()->HistoryModel()->rowCount(), 3);
    EXPECT_FALSE(window->HistoryTab()->grdHistory->isRowHidden(0));
    EXPECT_FALSE(window->HistoryTab()->grdHistory->isRowHidden(1));
    EXPECT_TRUE(window->HistoryTab()->grdHistory->isRowHidden(2));
    EXPECT_EQ(window->HistoryTab()->grdHistory->currentIndex().row(), 0);
    EXPECT_EQ(window->HistoryTab()->txtHistory->text(), QStringLiteral("select 3 as ALPHA"));
    QTest::keyClick(window->HistoryTab()->grdHistory, Qt::Key_Down);
    EXPECT_EQ(window->HistoryTab()->grdHistory->currentIndex().row(), 1);
    EXPECT_EQ(window->HistoryTab()->txtHistory->text(), QStringLiteral("select 1 as Alpha"));
    QTest::keyClick(window->HistoryTab()->grdHistory, Qt::Key_Down); // nothing below the matches
    EXPECT_EQ(window->HistoryTab()->grdHistory->currentIndex().row(), 1);
    // No match: no rows shown and an empty text view.
    window->HistoryTab()->txtHistorySearch->setText(QStringLiteral("gamma"));
    QTest::keyClick(window->HistoryTab()->txtHistorySearch, Qt::Key_Return);
    ASSERT_TRUE(window->HistoryTab()->HistoryModel()->Filtered());
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(window->HistoryTab()->grdHistory->isRowHidden(row)) << row;
    EXPECT_TRUE(window->HistoryTab()->txtHistory->text().isEmpty());
    // "Clear Filter" shows every entry again.
    window->HistoryTab()->ClearFilter1->trigger();
    EXPECT_FALSE(window->HistoryTab()->HistoryModel()->Filtered());
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(window->HistoryTab()->grdHistory->isRowHidden(row)) << row;
    EXPECT_EQ(window->HistoryTab()->txtHistory->text(), QStringLiteral("select 3 as ALPHA"));
    window->HistoryTab()->txtHistorySearch->setText(QStringLiteral("  alpha "));
    window->HistoryTab()->btnHistorySearch->click();
    // Row 2 of the filter runs the first statement.
    SendWindowMessage(window, 3033, 2, 1);
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 3);

    window->pgcMain->setCurrentWidget(window->tbHistory);
    window->HistoryTab()->txtHistorySearch->setText(QStringLiteral("select"));
    window->HistoryTab()->btnHistorySearch->click();
    EXPECT_EQ(cell(window, 0, 2), QStringLiteral("select 3 as ALPHA"));
    EXPECT_EQ(cell(window, 2, 2), QStringLiteral("select 1 as Alpha")); // the oldest last
    window->HistoryTab()->txtHistorySearch->setText(QStringLiteral("   "));
    window->HistoryTab()->btnHistorySearch->click();
    EXPECT_FALSE(window->HistoryTab()->HistoryModel()->Filtered());

    window->HistoryTab()->txtHistorySearch->setText(QStringLiteral("beta"));
    window->HistoryTab()->btnHistorySearch->click();
    ASSERT_TRUE(window->HistoryTab()->HistoryModel()->Filtered());
    ASSERT_TRUE(Run(QStringLiteral("select 4")));
    EXPECT_FALSE(window->HistoryTab()->HistoryModel()->Filtered());
    EXPECT_TRUE(window->HistoryTab()->txtHistorySearch->text().isEmpty());

    const QString path = THistorian::HistoryFilePath(Name());
    window->HistoryTab()->historian.WaitForSaves();
    ASSERT_TRUE(QFileInfo(path).size() > 0);
    boxes.QueueAnswer(1); // No: nothing goes
    window->HistoryTab()->ClearHistory1Click();
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 4);
    boxes.QueueAnswer(0);
    window->HistoryTab()->ClearHistory1Click();
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 0);
    EXPECT_EQ(window->HistoryTab()->HistoryModel()->rowCount(), 0);
    window->HistoryTab()->historian.WaitForSaves();
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

// The history file: saved after each run, read at connect, replacing the
// entries after a Disconnect instead of adding them again; "MaxHistory"
// keeps the command list short; the count setting refuses what is no number.
TEST_F(HistoryWindowTest, FileReconnectCountsAndCommandList)
{
    WriteSetting(QStringLiteral("MaxHistory"), QStringLiteral("10"));
    for (int i = 1; i <= 11; ++i)
        ASSERT_TRUE(Run(QStringLiteral("select %1").arg(i)));
    ASSERT_EQ(window->HistoryTab()->commandList.size(), 10);
    EXPECT_EQ(window->HistoryTab()->commandList.first(), QStringLiteral("select 11"));
    EXPECT_EQ(window->HistoryTab()->commandList.last(), QStringLiteral("select 2"));
    window->ShowCommandHistory();
    ASSERT_TRUE(window->HistoryTab()->commandHistoryWindow);
    EXPECT_EQ(window->HistoryTab()->commandHistoryWindow->cmbCmdNumber->count(), 10);
    EXPECT_EQ(window->HistoryTab()->commandHistoryWindow->NotifyWindow(), window.data());
    window->HistoryTab()->commandHistoryWindow->btnRunAgain->click();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 11);

    window->HistoryTab()->historian.WaitForSaves();
    window->Disconnect(true);
    window->startOptions.ConnectionString = db.ConnectionString();
    ASSERT_TRUE(window->Connect(true));
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 11); // not 22
    EXPECT_EQ(historyTexts(window).first(), QStringLiteral("select 1"));

    // A second window on the same data source starts from the file.
    {
        TCommandLineOptions options;
        options.ConnectionString = db.ConnectionString();
        QPointer<TfrmWork> other = CreateQueryWindow(nullptr, options);
        ASSERT_TRUE(other && other->connected);
        EXPECT_EQ(historyTexts(other), historyTexts(window));
        delete other.data();
    }

    for (const QString &bad : {QStringLiteral("abc"), QStringLiteral("-10000"), QStringLiteral("0")}) {
        SCOPED_TRACE(bad.toStdString());
        const int before = boxes.Count();
        EXPECT_FALSE(window->HistoryTab()->ApplyHistoricCount(bad));
        ASSERT_EQ(boxes.Count(), before + 1);
        EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("Invalid number specified"));
        EXPECT_EQ(window->HistoryTab()->historian.Count(), 11);
    }
    EXPECT_TRUE(window->HistoryTab()->ApplyHistoricCount(QStringLiteral("5")));
    EXPECT_EQ(ReadSetting(QStringLiteral("HistoricCount"), QString()), QStringLiteral("5"));
    EXPECT_EQ(historyTexts(window).first(), QStringLiteral("select 7"));
    EXPECT_EQ(historyTexts(window).last(), QStringLiteral("select 11"));

    // "Persist historic data" off: the next run leaves the file alone.
    window->HistoryTab()->historian.WaitForSaves();
    const qint64 size = QFileInfo(THistorian::HistoryFilePath(Name())).size();
    window->HistoryTab()->Persisthistoricdata1->setChecked(false);
    window->HistoryTab()->Persisthistoricdata1Click();
    EXPECT_EQ(ReadSetting(QStringLiteral("PersistHistoricQueries"), QString()), QStringLiteral("No"));
    ASSERT_TRUE(Run(QStringLiteral("select 'not saved'")));
    window->HistoryTab()->historian.WaitForSaves();
    EXPECT_EQ(QFileInfo(THistorian::HistoryFilePath(Name())).size(), size);
}

TEST_F(HistoryWindowTest, HistoryTabPicture)
{
    ASSERT_TRUE(Run(QStringLiteral("create table t(a int)\nGO\ninsert into t values (1)\nGO\nselect a from t\nGO\n"
                                   "select nothing from nowhere")));
    window->resize(900, 500);
    window->show();
    window->pgcMain->setCurrentWidget(window->tbHistory);
    window->HistoryTab()->grdHistory->setCurrentIndex(window->HistoryTab()->HistoryModel()->index(0, 0));
    QApplication::processEvents();
    EXPECT_EQ(cell(window, 0, 1), QStringLiteral("ERROR"));
    const QString png = testenv::NewFolder(QStringLiteral("png")) + QStringLiteral("/history.png");
    EXPECT_TRUE(SaveWidgetPng(window, png));
    if (qEnvironmentVariableIsSet("TABRIX_KEEP_HISTORY_PNG"))
        QFile::copy(png, qEnvironmentVariable("TABRIX_KEEP_HISTORY_PNG"));
}

// A connection string whose display name is a path keeps its history file
// inside cache/.
TEST(HistoryWindowPaths, PathLikeDisplayNameStaysInCache)
{
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb db;
    // A driver connection: the database file's path names the data source.
    const QString dbq = testenv::NewFolder(QStringLiteral("dbq")) + QStringLiteral("/my.db");
    TCommandLineOptions options;
    options.ConnectionString = QStringLiteral("Database=") + dbq + QStringLiteral(";Driver=SQLite3;");
    QPointer<TfrmWork> window = CreateQueryWindow(nullptr, options);
    ASSERT_TRUE(window && window->connected);
    EXPECT_EQ(window->HistoryTab()->HistoryConnectionName(), dbq);
    window->txtQuery->setText(QStringLiteral("select 1"));
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([&] { return !window->IsRunning(); }));
    window->HistoryTab()->historian.WaitForSaves();
    const QString path = THistorian::HistoryFilePath(dbq);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(GetDataFolder() + QStringLiteral("cache")).absolutePath());
    window->txtQuery->setModified(false);
    delete window.data();
}

namespace {
class LogWindowOnPostgres : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        config = TabrixConfiguration::Instance();
        wasLogging = config->GetLogQueriesAndResults();
        config->SetLogQueriesAndResults(true);
    }
    void TearDown() override
    {
        for (QPointer<TfrmWork> &w : windows) {
            if (w) {
                w->txtQuery->setModified(false);
                delete w.data();
            }
        }
        if (config)
            config->SetLogQueriesAndResults(wasLogging);
    }
    TfrmWork *Open()
    {
        TCommandLineOptions options;
        options.ConnectionString = pg.ConnectionString();
        windows << CreateQueryWindow(nullptr, options);
        return windows.last();
    }
    static bool Run(TfrmWork *w, const QString &script)
    {
        w->txtQuery->setText(script);
        w->btnRunQuery->click();
        return WaitUntil([w] { return !w->IsRunning(); });
    }
    static QString LogText(const QString &name)
    {
        QFile f(TLogFileManager::PathOf(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    TabrixConfiguration *config = nullptr;
    bool wasLogging = false;
    QList<QPointer<TfrmWork>> windows;
};
} // namespace

// The log of a data source: header block, column and row lines with TABs,
// the footer; appended after a restart of the window; two windows both log.
TEST_F(LogWindowOnPostgres, RunsAndResultsAreLogged)
{
    TfrmWork *w = Open();
    ASSERT_TRUE(w && w->connected);
    const QString name = w->HistoryTab()->HistoryConnectionName();
    EXPECT_EQ(TLogFileManager::PathOf(name), GetDataFolder() + QStringLiteral("logs/") + name + QStringLiteral(".log"));
    ASSERT_TRUE(Run(w, QStringLiteral("select 1 as a, 'x' as b\nGO\nselect 2 as c")));
    QString text = LogText(name);
    EXPECT_TRUE(text.contains(QStringLiteral(" - Executing following script:\r\nselect 1 as a, 'x' as b\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("a\tb\t\r\n1\tx\t\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("c\t\r\n2\t\r\n")));
    const QString dashes(54, QLatin1Char('-'));
    EXPECT_TRUE(text.contains(dashes + QStringLiteral("\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" - Execution time: ")));
    EXPECT_TRUE(text.endsWith(dashes + QStringLiteral("\r\n")));
    EXPECT_EQ(text.count(QStringLiteral("Executing following script:")), 2);
    EXPECT_FALSE(TLogFileManager::GetInstance()->IsOpen(name));

    // The window goes and another comes: the file grows.
    w->txtQuery->setModified(false);
    delete w;
    TfrmWork *again = Open();
    TfrmWork *second = Open();
    ASSERT_TRUE(again && again->connected && second && second->connected);
    ASSERT_TRUE(Run(again, QStringLiteral("select 3 as d")));
    ASSERT_TRUE(Run(second, QStringLiteral("select 4 as e")));
    text = LogText(name);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\n\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("a\tb\t\r\n1\tx\t\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("d\t\r\n3\t\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("e\t\r\n4\t\r\n")));
    EXPECT_EQ(text.count(QStringLiteral(" - Execution time: ")), 3);

    DebugLogCapture log;
    EXPECT_FALSE(TLogFileManager::GetInstance()->Close(QStringLiteral("never opened here")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Logging file was never opened. Cannot close an already closed file.")));
}
