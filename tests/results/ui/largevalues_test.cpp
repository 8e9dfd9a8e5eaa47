// Large values in the query window, on real SQLite and PostgreSQL databases:
// the fill keeps the first part of a value longer than the option "Buffer
// size for long data" and marks the cell cut; the zoom window shows a preview
// with the value's size and says that it was cut; copies and column saves
// say so too.
#include "query/ui/querywindow_support.h"

#include "app/tabrixconfig.h"
#include "results/gridroles.h"
#include "results/ui/frmgridsaver.h"
#include "results/ui/frmzoom.h"
#include "results/ui/gridcellpainter.h"
#include "results/ui/resultpages.h"
#include "results/ui/resultarea.h"
#include "results/ui/virtualstringgrid.h"
#include "results/zoompreview.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace querytest;

namespace {

// The option is set this low so that values of a few megabytes are cut.
constexpr int Limit = 1000000;
constexpr int TextChars = 3000000;
constexpr int BlobBytes = 1000000;

// Ends the test process when a step has not returned after `seconds`: a
// window that hangs on a large value fails the test instead of stalling it.
class HangGuard
{
public:
    HangGuard(const char *step, int seconds)
        : m_thread([this, step, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                  std::fprintf(stderr, "hang guard: \"%s\" did not return within %d seconds\n", step, seconds);
                  std::abort();
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

struct LargeDb {
    const char *name;
    bool postgres;
};

class LargeValuesTest : public ::testing::TestWithParam<LargeDb>
{
protected:
    void SetUp() override
    {
        TabrixConfiguration *config = TabrixConfiguration::Instance();
        m_savedLimit = config->GetMaxBufferSizeForLongData();
        config->SetMaxBufferSizeForLongData(Limit);
        QString connection;
        if (GetParam().postgres) {
            TABRIX_REQUIRE_POSTGRES();
            pg = std::make_unique<FreshPostgresDb>();
            ASSERT_TRUE(pg->Ok()) << pg->Error().toStdString();
            ASSERT_EQ(pg->Exec("create table big(id int, note text, doc bytea)"), "");
            ASSERT_EQ(pg->Exec(QStringLiteral("insert into big values (1, repeat('x', %1), decode(repeat('00', %2), 'hex')), "
                                              "(2, 'short', '\\x0102'), (3, repeat('y', %3), null)")
                                   .arg(TextChars)
                                   .arg(BlobBytes)
                                   .arg(Limit)),
                      "");
            connection = pg->ConnectionString();
        } else {
            sqlite = std::make_unique<FreshSqliteDb>();
            ASSERT_EQ(sqlite->Exec("create table big(id int, note text, doc blob)"), "");
            ASSERT_EQ(sqlite->Exec(QStringLiteral("insert into big values (1, replace(hex(zeroblob(%1)), '0', 'x'), "
                                                  "zeroblob(%2)), (2, 'short', x'0102'), "
                                                  "(3, replace(hex(zeroblob(%3)), '0', 'y'), null)")
                                       .arg(TextChars / 2)
                                       .arg(BlobBytes)
                                       .arg(Limit / 2)),
                      "");
            connection = sqlite->ConnectionString();
        }
        TCommandLineOptions options;
        options.ConnectionString = connection;
        window = CreateQueryWindow(nullptr, options);
        ASSERT_TRUE(window && window->connected);
    }
    void TearDown() override
    {
        if (window) {
            window->txtQuery->setModified(false);
            boxes.QueueAnswer(0);
            delete window.data();
        }
        TabrixConfiguration::Instance()->SetMaxBufferSizeForLongData(m_savedLimit);
    }
    bool Run(const QString &script)
    {
        window->txtQuery->setText(script);
        window->btnRunQuery->click();
        return WaitUntil([this] { return !window->IsRunning(); }, 120000);
    }
    TVirtualStringGrid *Grid() const { return window->ResultArea()->GetActiveVirtualGrid(); }
    void Select(int left, int top, int right, int bottom)
    {
        QAbstractItemModel *model = Grid()->model();
        Grid()->selectionModel()->select(QItemSelection(model->index(top - 1, left - 1), model->index(bottom - 1, right - 1)),
                                         QItemSelectionModel::ClearAndSelect);
        Grid()->selectionModel()->setCurrentIndex(model->index(top - 1, left - 1), QItemSelectionModel::NoUpdate);
    }
    QString LastBox() const { return boxes.Count() ? boxes.Requests().last().text : QString(); }

    StartupValuesGuard values;
    BoxRecorder boxes;
    std::unique_ptr<FreshSqliteDb> sqlite;
    std::unique_ptr<FreshPostgresDb> pg;
    QPointer<TfrmWork> window;
    int m_savedLimit = 0;
};

TEST_P(LargeValuesTest, ValuesPastTheOptionAreMarkedCutAndEverySaveOrCopySaysSo)
{
    {
        HangGuard guard("the query", 300);
        ASSERT_TRUE(Run("select id, note, doc from big order by id"));
    }
    ASSERT_NE(Grid(), nullptr);
    TVirtualGridModel *model = Grid()->GridModel();
    ASSERT_EQ(Grid()->GridRowCount(), 4);

    // The first part is kept and marked; short values and a value of exactly
    // the option's size are whole.
    EXPECT_EQ(Grid()->GetCell(2, 1), QString(Limit, QLatin1Char('x')));
    EXPECT_TRUE(model->IsCut(2, 1));
    EXPECT_EQ(Grid()->GetCell(3, 1).size(), Limit);
    EXPECT_TRUE(Grid()->GetCell(3, 1).startsWith(QStringLiteral("0000")));
    EXPECT_TRUE(model->IsCut(3, 1));
    EXPECT_EQ(Grid()->GetCell(2, 2), QStringLiteral("short"));
    EXPECT_EQ(Grid()->GetCell(3, 2), QStringLiteral("0102"));
    EXPECT_EQ(Grid()->GetCell(2, 3).size(), Limit);
    for (int column = 1; column <= 3; ++column)
        for (int row = 2; row <= 3; ++row)
            EXPECT_FALSE(model->IsCut(column, row)) << column << "," << row;
    EXPECT_TRUE(model->index(0, 1).data(GridRoles::CutRole).toBool());
    EXPECT_FALSE(model->index(2, 1).data(GridRoles::CutRole).toBool());
    const QString tip = model->index(0, 2).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QStringLiteral("cut at %1 bytes").arg(Limit / 2))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("\"Buffer size for long data\"")));

    // Save entire column: the files hold what was fetched, and the box says
    // which rows were cut, at what size, and which option sets it.
    const QString files = testenv::NewFolder(QStringLiteral("bigcolumn"));
    const int before = boxes.Count();
    EXPECT_EQ(window->ResultArea()->SaveColumnToFiles(Grid(), 2, files, "txt", "N", false), 3);
    EXPECT_EQ(QFileInfo(QDir(files).filePath("N1.txt")).size(), Limit);
    EXPECT_EQ(QFileInfo(QDir(files).filePath("N3.txt")).size(), Limit);
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_TRUE(LastBox().contains(QStringLiteral("The value of row 1 was cut at %1 characters").arg(Limit)))
        << LastBox().toStdString();
    EXPECT_TRUE(LastBox().contains(QStringLiteral("\"Buffer size for long data\"")));
    EXPECT_EQ(window->ResultArea()->SaveColumnToFiles(Grid(), 3, files, "bin", "D", false), 2);
    EXPECT_EQ(QFileInfo(QDir(files).filePath("D1.bin")).size(), Limit / 2);
    ASSERT_EQ(boxes.Count(), before + 2);
    EXPECT_TRUE(LastBox().contains(QStringLiteral("cut at %1 bytes").arg(Limit / 2))) << LastBox().toStdString();
    // A column without cut values saves without a word.
    EXPECT_EQ(window->ResultArea()->SaveColumnToFiles(Grid(), 1, files, "txt", "I", false), 3);
    EXPECT_EQ(boxes.Count(), before + 2);

    // Copies: as lines and as literals, the box names the cut row.
    Select(1, 1, 2, 2);
    ASSERT_TRUE(window->ResultArea()->CopySelectionToClipboard(Grid()));
    ASSERT_EQ(boxes.Count(), before + 3);
    EXPECT_TRUE(LastBox().startsWith(QStringLiteral("Only the part that was fetched was copied.\nThe value of row 1 "
                                                    "was cut at %1 characters")
                                         .arg(Limit)))
        << LastBox().toStdString();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QString(Limit, QLatin1Char('x'))));
    ASSERT_TRUE(window->ResultArea()->CopySelectionAsCsv(Grid()));
    ASSERT_EQ(boxes.Count(), before + 4);
    Select(2, 2, 2, 3); // row 3 holds exactly the option's size: whole
    ASSERT_TRUE(window->ResultArea()->CopySelectionToClipboard(Grid()));
    EXPECT_EQ(boxes.Count(), before + 4);

    // The export dialog too.
    TfrmGridSaver saver;
    saver.SetGrid(Grid());
    saver.txtTargetFileName->setText(QDir(files).filePath("all.csv"));
    ASSERT_TRUE(saver.RunExport());
    ASSERT_EQ(boxes.Count(), before + 5);
    EXPECT_TRUE(LastBox().startsWith(QStringLiteral("Only the part that was fetched was exported.\nThe value of row 1 "
                                                    "was cut at %1 characters")
                                         .arg(Limit)))
        << LastBox().toStdString();
}

TEST_P(LargeValuesTest, ZoomOpensAtOnceWithAPreviewTheSizeAndTheCutNote)
{
    ASSERT_TRUE(Run("select id, note from big order by id"));
    ASSERT_NE(Grid(), nullptr);
    window->show();
    Grid()->setCurrentIndex(Grid()->model()->index(0, 1));
    {
        HangGuard guard("the zoom window", 120);
        window->ResultArea()->Zoom2Click();
        QApplication::processEvents();
    }
    QPointer<TfrmZoom> zoom = window->findChild<TfrmZoom *>();
    ASSERT_NE(zoom, nullptr);
    {
        HangGuard guard("showing the zoom window", 120);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(zoom));
        zoom->repaint();
    }
    EXPECT_FALSE(zoom->ShowsWholeValue());
    EXPECT_TRUE(zoom->txtMain->isReadOnly());
    EXPECT_EQ(zoom->statusBar->text(), QStringLiteral("Length = %1").arg(Limit));
    EXPECT_FALSE(zoom->lblNote->isHidden());
    EXPECT_TRUE(zoom->lblNote->text().contains(QStringLiteral("This value was cut at %1 characters").arg(Limit)))
        << zoom->lblNote->text().toStdString();
    EXPECT_TRUE(zoom->lblNote->text().startsWith(QStringLiteral("Shown with long lines broken every 1000 characters.")))
        << zoom->lblNote->text().toStdString();
    EXPECT_TRUE(zoom->lblNote->text().contains(QStringLiteral("\"Buffer size for long data\"")));
    EXPECT_TRUE(zoom->txtMain->toPlainText().startsWith(QString(TZoomPreview::DisplayLineChars, QLatin1Char('x'))
                                                        + QLatin1Char('\n')));
    {
        HangGuard guard("the rich text page", 120);
        zoom->pgcMain->setCurrentIndex(2);
    }
    EXPECT_FALSE(zoom->txtRich->toPlainText().isEmpty());

    // Save writes the whole value the grid holds and says that it was cut.
    const QString dir = testenv::NewFolder(QStringLiteral("bigzoom"));
    const int before = boxes.Count();
    ASSERT_TRUE(zoom->SaveToFile(dir + "/note.txt"));
    EXPECT_EQ(QFileInfo(dir + "/note.txt").size(), Limit);
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_TRUE(LastBox().contains(QStringLiteral("cut at %1 characters").arg(Limit)));
    zoom->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(zoom.isNull());

    // A short value: whole, editable, no note.
    Grid()->setCurrentIndex(Grid()->model()->index(1, 1));
    window->ResultArea()->Zoom2Click();
    TfrmZoom *small = window->findChild<TfrmZoom *>();
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small->ShowsWholeValue());
    EXPECT_FALSE(small->txtMain->isReadOnly());
    EXPECT_EQ(small->txtMain->toPlainText(), QStringLiteral("short"));
    EXPECT_TRUE(small->lblNote->isHidden());
    small->close();
}

// A short column read through a bound buffer after a cut value is whole: the
// cut belongs to the value that was cut, not to the row's later cells.
TEST_P(LargeValuesTest, AShortColumnAfterACutValueIsNotMarkedCut)
{
    {
        HangGuard guard("the query", 300);
        ASSERT_TRUE(Run("select note, cast('tag' as varchar(10)) as tag from big order by id"));
    }
    ASSERT_NE(Grid(), nullptr);
    TVirtualGridModel *model = Grid()->GridModel();
    EXPECT_TRUE(model->IsCut(1, 1));
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(Grid()->GetCell(2, row), QStringLiteral("tag")) << row;
        EXPECT_FALSE(model->IsCut(2, row)) << row;
    }
}

// The text result and the form view mark a cut value as the grid does: the
// text result names the cut cells under its rows, the form's field is
// read-only, red and says why when pointed at; an uncut field is plain.
TEST_P(LargeValuesTest, TextAndFormResultsMarkCutValuesAsTheGridDoes)
{
    GlobalResultDisplayMode = 1;
    {
        HangGuard guard("the query", 300);
        ASSERT_TRUE(Run("select id, note from big order by id"));
    }
    QPlainTextEdit *text = window->activeTextResult;
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(
        "Long data, cut when fetched at 4,096 characters: row 1, column note; row 3, column note"))
        << text->toPlainText().right(300).toStdString();

    GlobalResultDisplayMode = 2;
    {
        HangGuard guard("the query", 300);
        ASSERT_TRUE(Run("select id, note from big order by id"));
    }
    QScrollArea *scroll = window->activeResultPages->currentWidget()->findChild<QScrollArea *>("sbxForm");
    ASSERT_NE(scroll, nullptr);
    auto *note = scroll->widget()->findChild<QPlainTextEdit *>("txtField2");
    auto *id = scroll->widget()->findChild<QWidget *>("txtField1");
    ASSERT_NE(note, nullptr);
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(note->isReadOnly());
    EXPECT_TRUE(note->toolTip().startsWith("Long data, cut when fetched.")) << note->toolTip().toStdString();
    EXPECT_EQ(note->palette().color(QPalette::Text), QColor(192, 0, 0));
    EXPECT_TRUE(id->toolTip().isEmpty());
    // The short value of the next record is plain again.
    QWidget *nav = window->activeResultPages->currentWidget()->findChild<QWidget *>("pnlNavigator");
    ASSERT_NE(nav, nullptr);
    nav->findChild<QToolButton *>("btnNext")->click();
    EXPECT_EQ(note->toPlainText(), "short");
    EXPECT_TRUE(note->toolTip().isEmpty());
    EXPECT_NE(note->palette().color(QPalette::Text), QColor(192, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Databases, LargeValuesTest,
                         ::testing::Values(LargeDb{"SQLite", false}, LargeDb{"PostgreSQL", true}),
                         [](const ::testing::TestParamInfo<LargeDb> &info) { return std::string(info.param.name); });

} // namespace
