// The viewer window on reports written by the report writer: what it shows,
// the grid commands, damaged reports, and refreshes over ODBC.
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "boxes.h"
#include "odbcfixture.h"
#include "reportkit.h"
#include "snapshot.h"
#include "startupguard.h"
#include "uiwait.h"
#include "results/ui/frmzoom.h"
#include "results/ui/printdialogs.h"
#include "results/ui/virtualstringgrid.h"
#include "viewer/reportgrids.h"
#include "viewer/ui/frmtabrixvue.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QPaintEngine>
#include <QPainter>
#include <QProgressDialog>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A paint device that keeps the texts drawn on it, as they were drawn.
class TextRecorder : public QPaintDevice
{
public:
    QStringList texts;
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return 4000;
        case PdmWidthMM:
        case PdmHeightMM: return 1000;
        case PdmNumColors: return 1 << 24;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(QStringList *texts) : QPaintEngine(AllFeatures), m_texts(texts) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { *m_texts << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList *m_texts;
    };
    mutable Engine m_engine{&texts};
};

// The PDF's document title as Qt writes it (UTF-16, big-endian, with a mark).
QByteArray PdfTitleBytes(const QString &title)
{
    QByteArray bytes("/Title (\xfe\xff");
    for (QChar c : title)
        bytes += char(c.unicode() >> 8), bytes += char(c.unicode() & 0xff);
    return bytes + ')';
}

bool WaitUntil(const std::function<bool()> &done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

QStringList Lines(QPlainTextEdit *edit)
{
    return edit->toPlainText().split(QLatin1Char('\n'));
}

// The result tabs' captions, in order.
QStringList ResultTabs(TfrmTabrixvue &window)
{
    QStringList tabs;
    for (int i = 0; i < window.pgcActiveAnswer->count(); ++i)
        if (window.pgcActiveAnswer->widget(i)->property("Tag").toInt() > 0)
            tabs << window.pgcActiveAnswer->tabText(i);
    return tabs;
}

class ViewerWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalParamChar = QStringLiteral("::");
        ASSERT_FALSE(IsSettingsStoreOpen());
    }
    void TearDown() override
    {
        reportgrids::SetReportFile(QString());
        window.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("frmZoom"))
                delete w;
    }

    QString Write(const std::vector<TVirtualGridModel *> &grids, const QString &connection = QString(),
                  bool includeQuery = true)
    {
        const QString target = testenv::NewFolder(QStringLiteral("report")) + QStringLiteral("/report");
        TExeGen writer;
        int n = 0;
        for (TVirtualGridModel *grid : grids)
            writer.AddGrid(grid, QStringLiteral("Tab %1").arg(++n));
        EXPECT_TRUE(writer.WriteExecutable(connection, QStringLiteral("Sales report"),
                                           {QStringLiteral("first remark"), QStringLiteral("second remark")}, target,
                                           QStringLiteral("Courier New"), 9, includeQuery))
            << writer.GetErrorText().toStdString();
        return target;
    }

    TfrmTabrixvue &Open(const QString &report, const QStringList &extra = {})
    {
        reportgrids::SetReportFile(report);
        window = std::make_unique<TfrmTabrixvue>(QStringList{QStringLiteral("tabrixvue")} + extra);
        window->show();
        QApplication::processEvents();
        return *window;
    }

    TVirtualStringGrid *Grid(int n)
    {
        return n <= window->gridList.size() ? window->gridList.at(n - 1) : nullptr;
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    QString stubFolder = reportkit::MakeStubFolder();
    reportkit::StubFolderGuard stubGuard{stubFolder};
    std::unique_ptr<TfrmTabrixvue> window;
};

} // namespace

// A static report of two grids: caption, the Messages lines, the tabs, the
// rows; no settings file and no data folder appear.
TEST_F(ViewerWindow, ShowsStoredGrids)
{
    auto sales = reportkit::MakeGrid({QStringLiteral("city"), QStringLiteral("amount")}, 60,
                                     QStringLiteral("select city, amount from sales"), [](int c, int r) {
                                         return c == 1 ? QStringLiteral("Zürich Ωmega %1").arg(r) : QString::number(r * 3 % 61);
                                     });
    auto small = reportkit::MakeGrid({QStringLiteral("n")}, 1, QStringLiteral("select 1 as n"),
                                     [](int, int) { return QStringLiteral("1"); });
    const QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    const QStringList dataBefore = QDir(dataHome).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    TfrmTabrixvue &w = Open(Write({sales.get(), small.get()}));
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sales report"));
    const QStringList lines = Lines(w.txtMessages);
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines.at(0), QStringLiteral("Report title: Sales report"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Creation date: ")));
    EXPECT_EQ(lines.at(2), QStringLiteral("Total grid count: 2"));
    EXPECT_EQ(lines.at(3), QStringLiteral("Remarks:"));
    EXPECT_EQ(lines.at(4), QStringLiteral("--------"));
    EXPECT_EQ(lines.at(5), QStringLiteral("first remark"));
    EXPECT_EQ(lines.at(6), QStringLiteral("second remark"));
    EXPECT_TRUE(lines.contains(QStringLiteral("SQL Query for grid 1:")));
    EXPECT_TRUE(lines.contains(QStringLiteral("select city, amount from sales")));
    EXPECT_TRUE(lines.contains(QStringLiteral("select 1 as n")));
    EXPECT_EQ(ResultTabs(w), (QStringList{QStringLiteral("Tab 1"), QStringLiteral("Tab 2")}));
    EXPECT_EQ(w.pgcActiveAnswer->currentIndex(), 0);
    TVirtualStringGrid *grid = Grid(1);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->GridRowCount(), 61);
    EXPECT_EQ(ColumnNameOfHeaderCell(grid->GetCell(1, 0)), QStringLiteral("city"));
    EXPECT_EQ(grid->GetCell(1, 60), QStringLiteral("Zürich Ωmega 60"));
    EXPECT_EQ(reportgrids::CornerStatement(grid->GridModel()), QStringLiteral("select city, amount from sales"));
    // A picture of the window for a look.
    const QString png = testenv::NewFolder(QStringLiteral("png")) + QStringLiteral("/viewer.png");
    w.pgcActiveAnswer->setCurrentIndex(0);
    EXPECT_TRUE(SaveWidgetPng(&w, png));
    EXPECT_GT(QFileInfo(png).size(), 0);
    // The viewer keeps no settings.
    EXPECT_FALSE(IsSettingsStoreOpen());
    EXPECT_EQ(QDir(dataHome).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), dataBefore);

    // Without include-query the statements stay off the Messages tab.
    window.reset();
    TfrmTabrixvue &plain = Open(Write({small.get()}, QString(), false));
    EXPECT_FALSE(plain.txtMessages->toPlainText().contains(QStringLiteral("SQL Query for grid")));
}

// Header double clicks sort ascending, descending, ascending; another column
// starts at ascending and resets the first. The close box hides a column and
// "Display all columns" brings it back.
TEST_F(ViewerWindow, SortsAndHidesColumns)
{
    auto grid = reportkit::MakeGrid({QStringLiteral("num"), QStringLiteral("word")}, 12, QStringLiteral("select 1"),
                                    [](int c, int r) {
                                        return c == 1 ? QString::number((r * 7) % 13) : QStringLiteral("w%1").arg(r, 2, 10, QLatin1Char('0'));
                                    });
    TfrmTabrixvue &w = Open(Write({grid.get()}));
    TVirtualStringGrid *g = Grid(1);
    ASSERT_TRUE(g);
    w.pgcActiveAnswer->setCurrentIndex(0);
    ASSERT_EQ(w.ActiveGrid(), g);
    const auto column = [g](int c) {
        QStringList cells;
        for (int r = 1; r < g->GridRowCount(); ++r)
            cells << g->GetCell(c, r);
        return cells;
    };
    w.GridDblClick(g, 1, 0);
    EXPECT_EQ(column(1).first(), QStringLiteral("1"));
    EXPECT_EQ(column(1).last(), QStringLiteral("12")); // numeric, not text order
    w.GridDblClick(g, 1, 0);
    EXPECT_EQ(column(1).first(), QStringLiteral("12"));
    w.GridDblClick(g, 1, 0);
    EXPECT_EQ(column(1).first(), QStringLiteral("1"));
    w.GridDblClick(g, 2, 0);
    EXPECT_EQ(column(2).first(), QStringLiteral("w01"));
    EXPECT_EQ(g->GridModel()->HeaderObject(1)->sortState, 0);
    EXPECT_EQ(g->GridModel()->HeaderObject(2)->sortState, 1);

    // The close box of column 1.
    const int width = g->columnWidth(0);
    w.GridHeaderMouseUp(g, 1, QPoint(width - 8, 8));
    EXPECT_EQ(g->GridColumnCount(), 2);
    w.ppmResultsGridPopup();
    EXPECT_TRUE(w.Displayallcolumns1->isEnabled());
    w.Displayallcolumns1->trigger();
    EXPECT_EQ(g->GridColumnCount(), 3);
    w.ppmResultsGridPopup();
    EXPECT_FALSE(w.Displayallcolumns1->isEnabled());
    // A click beside the box hides nothing.
    w.GridHeaderMouseUp(g, 1, QPoint(width / 2, 8));
    EXPECT_EQ(g->GridColumnCount(), 3);
}

// Copies: an entire row with its header line, 51 and 52 rows without a
// trailing line break, the Messages text on the Messages tab.
TEST_F(ViewerWindow, Copies)
{
    auto grid = reportkit::MakeGrid({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 60, QStringLiteral("select 1"),
                                    [](int c, int r) { return QStringLiteral("%1-%2").arg(c).arg(r); });
    TfrmTabrixvue &w = Open(Write({grid.get()}));
    TVirtualStringGrid *g = Grid(1);
    ASSERT_TRUE(g);
    w.pgcActiveAnswer->setCurrentIndex(0);
    g->setCurrentIndex(g->model()->index(4, 1)); // grid row 5
    w.Copyentirerow2->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\tb\tc\r\n1-5\t2-5\t3-5"));

    struct Rows {
        int first, last;
    };
    for (const Rows &rows : {Rows{1, 51}, Rows{3, 54}}) {
        SCOPED_TRACE(rows.last - rows.first + 1);
        g->clearSelection();
        g->selectionModel()->select(QItemSelection(g->model()->index(rows.first - 1, 1), g->model()->index(rows.last - 1, 1)),
                                    QItemSelectionModel::Select);
        w.Copy1->trigger();
        const QString text = QApplication::clipboard()->text();
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.size(), rows.last - rows.first + 1);
        EXPECT_EQ(lines.first(), QStringLiteral("2-%1").arg(rows.first));
        EXPECT_EQ(lines.last(), QStringLiteral("2-%1").arg(rows.last));
        EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    }
    g->setCurrentIndex(g->model()->index(0, 2));
    w.Copyentirecolumn2->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().split(QStringLiteral("\r\n")).size(), 60);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("3-1\r\n")));

    w.pgcActiveAnswer->setCurrentWidget(w.tbMessages);
    w.Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), w.txtMessages->toPlainText());
}

// Long values, Display SQL, "Refresh Data" twice and the Debug entry.
TEST_F(ViewerWindow, LongValuesDisplaySqlRefreshAndDebug)
{
    const QString exact(1024, QLatin1Char('x'));
    const QString longer = QString(1024, QLatin1Char('y')) + QLatin1Char('!');
    auto grid = reportkit::MakeGrid({QStringLiteral("text")}, 2, QStringLiteral("select text from notes"),
                                    [&](int, int r) { return r == 1 ? exact : longer; });
    auto blank = reportkit::MakeGrid({QStringLiteral("n")}, 1, QString(), [](int, int) { return QStringLiteral("1"); });
    const QString report = Write({grid.get(), blank.get()}, QStringLiteral("DSN=nowhere;UID=u;PWD=secret"));
    // A dynamic report (of another writer: it carries a password) that
    // cannot connect: no login is asked, the stored rows stay.
    TfrmTabrixvue &w = Open(report, {QStringLiteral("-g")});
    ASSERT_EQ(w.gridList.size(), 2);
    TVirtualStringGrid *g = Grid(1);
    EXPECT_EQ(g->GetCell(1, 2), longer);
    QList<BoxRequest> asked = boxes.Requests();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first().text, QStringLiteral("Cannot connect to the database. Will display records from local cache."));

    // A click inside the zoom icon of the 1,025-character cell opens the zoom.
    w.GridMouseUp(g, 1, 1, QPoint(8, 8));
    EXPECT_FALSE(uitest::FindVisibleWindow(QStringLiteral("frmZoom")));
    w.GridMouseUp(g, 1, 2, QPoint(8, 8));
    EXPECT_TRUE(WaitUntil([] { return uitest::FindVisibleWindow(QStringLiteral("frmZoom")) != nullptr; }));

    // Display SQL: the statement, or the notice when none was stored.
    w.pgcActiveAnswer->setCurrentIndex(0);
    const int before = boxes.Count();
    w.DisplaySQL1->trigger();
    w.pgcActiveAnswer->setCurrentIndex(1);
    w.DisplaySQL1->trigger();
    asked = boxes.Requests();
    ASSERT_EQ(asked.size(), before + 2);
    EXPECT_EQ(asked.at(before).text, QStringLiteral("select text from notes"));
    EXPECT_EQ(asked.at(before + 1).text, QStringLiteral("SQL Query was not stored with this executible file"));

    // Debug: the stored connection string with its password masked.
    EXPECT_TRUE(w.mnuDebug->isVisible());
    w.mnuDebug->trigger();
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("Connection string:\r\n\r\nDSN=nowhere;UID=u;PWD=******"));

    // Refresh twice: one set of tabs.
    w.Refresh1->trigger();
    w.Refresh1->trigger();
    EXPECT_EQ(ResultTabs(w), (QStringList{QStringLiteral("Tab 1"), QStringLiteral("Tab 2")}));
    EXPECT_EQ(w.gridList.size(), 2);
    EXPECT_EQ(w.pgcActiveAnswer->count(), 3);

    // "-G" and "/g" do not show the Debug entry.
    for (const char *other : {"-G", "/g"}) {
        TfrmTabrixvue &o = Open(report, {QString::fromLatin1(other)});
        EXPECT_FALSE(o.mnuDebug->isVisible()) << other;
    }
}

// No database and no password: the login dialog is asked once; Cancel gives
// the message and the stored rows.
TEST_F(ViewerWindow, LoginCancelKeepsStoredRows)
{
    auto grid = reportkit::MakeGrid({QStringLiteral("a")}, 2, QStringLiteral("select a from t"),
                                    [](int, int r) { return QString::number(r); });
    const QString report = Write({grid.get()}, QStringLiteral("DSN=nowhere;UID=u"));
    int logins = 0;
    uitest::WhenVisible(QStringLiteral("frmLogin"), [&logins](QWidget *login) {
        ++logins;
        static_cast<QDialog *>(login)->reject();
    });
    TfrmTabrixvue &w = Open(report);
    EXPECT_EQ(logins, 1);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().first().text,
              QStringLiteral("Cannot connect to the database. Will display records from local cache."));
    ASSERT_EQ(w.gridList.size(), 1);
    EXPECT_EQ(Grid(1)->GetCell(1, 2), QStringLiteral("2"));
    EXPECT_TRUE(w.stbMain->currentMessage().isEmpty());
}

// A damaged second grid: the message once, the first grid kept.
TEST_F(ViewerWindow, DamagedReportKeepsEarlierGrids)
{
    auto one = reportkit::MakeGrid({QStringLiteral("a")}, 3, QStringLiteral("select a"), [](int, int r) { return QString::number(r); });
    auto two = reportkit::MakeGrid({QStringLiteral("b")}, 3, QStringLiteral("select b"), [](int, int r) { return QString::number(r); });
    const QString report = Write({one.get(), two.get()});
    QByteArray bytes = reportkit::ReadAll(report);
    bytes.chop(10); // into the second grid's index file
    reportkit::WriteAll(report, bytes);
    TfrmTabrixvue &w = Open(report);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().first().text.startsWith(
        QStringLiteral("Unable to read data from input file. Report data is damaged: grid 2, index file")))
        << boxes.Requests().first().text.toStdString();
    EXPECT_EQ(ResultTabs(w), QStringList{QStringLiteral("Tab 1")});
    EXPECT_EQ(Grid(1)->GetCell(1, 3), QStringLiteral("3"));

    // The viewer program itself, and an empty file: no report in them.
    for (const QString &file : {QStringLiteral(TABRIX_TEST_BINARY_DIR) + QStringLiteral("/bin/tabrixvue"), QString()}) {
        QString path = file;
        if (path.isEmpty()) {
            path = testenv::NewFolder(QStringLiteral("empty")) + QStringLiteral("/empty");
            reportkit::WriteAll(path, QByteArray());
        }
        const int before = boxes.Count();
        TfrmTabrixvue &other = Open(path);
        ASSERT_EQ(boxes.Count(), before + 1);
        EXPECT_EQ(boxes.Requests().last().text,
                  QStringLiteral("Unable to read data from input file. Could not find data boundary in the input file."));
        EXPECT_EQ(other.pgcActiveAnswer->count(), 1);
    }
}

// Printing to a PDF file: the progress on the status bar, the corner cell
// back afterwards.
// Printing: the typed title is the PDF's title; a long print shows the
// progress window, whose Cancel stops it (no partial PDF stays, and the
// status bar says that nothing was printed).
TEST_F(ViewerWindow, PrintsToPdf)
{
    auto grid = reportkit::MakeGrid({QStringLiteral("a"), QStringLiteral("b")}, 30, QStringLiteral("select a, b from t"),
                                    [](int c, int r) { return QStringLiteral("%1/%2").arg(c).arg(r); });
    TfrmTabrixvue &w = Open(Write({grid.get()}));
    w.pgcActiveAnswer->setCurrentIndex(0);
    const QString pdf = testenv::NewFolder(QStringLiteral("pdf")) + QStringLiteral("/grid.pdf");
    PrintDialogs::SetPrinterHandler([pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    uitest::WhenVisible(QStringLiteral("frmGridPrintWizard"), [](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("txtTitle"))->setText(QStringLiteral("Sales 2026"));
        dialog->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    w.Print1->trigger();
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    written.close();
    EXPECT_TRUE(bytes.contains(PdfTitleBytes(QStringLiteral("Sales 2026"))));
    EXPECT_EQ(reportgrids::CornerStatement(Grid(1)->GridModel()), QStringLiteral("select a, b from t"));

    auto many = reportkit::MakeGrid({QStringLiteral("a"), QStringLiteral("b")}, 60000, QStringLiteral("select a, b from t"),
                                    [](int c, int r) { return QStringLiteral("%1/%2").arg(c).arg(r); });
    TfrmTabrixvue &big = Open(Write({many.get()}));
    big.pgcActiveAnswer->setCurrentIndex(0);
    QFile::remove(pdf);
    bool progressShown = false;
    uitest::WhenVisible(QStringLiteral("frmGridPrintWizard"), [](QWidget *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (QWidget *progress = uitest::FindVisibleWindow(QStringLiteral("dlgPrintProgress"))) {
            progressShown = true;
            if (auto *cancel = progress->findChild<QPushButton *>())
                cancel->click();
            canceller.stop();
        }
    });
    canceller.start(20);
    big.Print1->trigger();
    canceller.stop();
    PrintDialogs::SetPrinterHandler({});
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(big.stbMain->currentMessage(), QStringLiteral("Printing was cancelled: nothing was printed"));
}

// The window opens on the screen, centred and never larger than the
// screen's available area; so does its Search window.
TEST_F(ViewerWindow, OpensWithinTheScreen)
{
    auto grid = reportkit::MakeGrid({QStringLiteral("a")}, 3, QStringLiteral("select a from t"),
                                    [](int, int r) { return QString::number(r); });
    TfrmTabrixvue &w = Open(Write({grid.get()}));
    const QRect area = w.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(w.frameGeometry())) << area.width() << "x" << area.height();
    // Centred: the frame the window manager adds is guessed before showing.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - area.center().x()), 24);
    EXPECT_LE(std::abs(w.frameGeometry().center().y() - area.center().y()), 24);
    w.pgcActiveAnswer->setCurrentIndex(0);
    w.Search2->trigger();
    QWidget *search = uitest::FindVisibleWindow(QStringLiteral("frmGridSearch"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(area.contains(search->frameGeometry()));
    // Moved partly off the screen, it comes back inside when shown again.
    search->hide();
    search->move(area.right() - 20, area.bottom() - 20);
    w.Search2->trigger();
    EXPECT_TRUE(area.contains(search->frameGeometry()));
    search->hide();
}

// A text wider than its column ends in an ellipsis on the screen (and the
// printout wraps it whole): a cut value never passes for a shorter one.
TEST_F(ViewerWindow, CutCellsEndInAnEllipsis)
{
    // The column is as wide as the first rows need; the last row is longer.
    auto grid = reportkit::MakeGrid({QStringLiteral("label")}, 150, QStringLiteral("select label from t"),
                                    [](int, int r) { return r < 150 ? QStringLiteral("row %1").arg(r) : QStringLiteral("row 100000"); });
    TfrmTabrixvue &w = Open(Write({grid.get()}));
    TVirtualStringGrid *g = Grid(1);
    ASSERT_TRUE(g);
    const QModelIndex last = g->model()->index(g->model()->rowCount() - 1, 0);
    ASSERT_EQ(last.data().toString(), QStringLiteral("row 100000"));
    const QModelIndex first = g->model()->index(0, 0);
    auto shown = [&](const QModelIndex &index) {
        TextRecorder recorder;
        QStyleOptionViewItem option;
        option.initFrom(g);
        option.rect = QRect(0, 0, g->columnWidth(0), g->rowHeight(0));
        option.font = g->font();
        option.widget = g;
        QPainter painter(&recorder);
        g->itemDelegateForIndex(index)->paint(&painter, option, index);
        return recorder.texts.join(QString());
    };
    EXPECT_EQ(shown(first), first.data().toString());
    const QString cut = shown(last);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(QStringLiteral("row 100000").startsWith(cut.chopped(1))) << cut.toStdString();
    (void)w;
}

// A dynamic report on SQLite: fresh rows for both grids, a failing statement
// keeps its stored rows.
TEST_F(ViewerWindow, RefreshesFromSqlite)
{
    FreshSqliteDb db;
    ASSERT_EQ(db.Exec(QStringLiteral("create table \"my table\"(id integer, name varchar(20))")), QString());
    ASSERT_EQ(db.Exec(QStringLiteral("insert into \"my table\" values (1, 'one'), (2, 'two')")), QString());
    ASSERT_EQ(db.Exec(QStringLiteral("create table other(x integer)")), QString());
    ASSERT_EQ(db.Exec(QStringLiteral("insert into other values (7)")), QString());
    auto first = reportkit::MakeGrid({QStringLiteral("id"), QStringLiteral("name")}, 2,
                                     QStringLiteral("select id, name from \"my table\" order by id"),
                                     [](int c, int r) { return c == 1 ? QString::number(r) : (r == 1 ? QStringLiteral("one") : QStringLiteral("two")); });
    auto second = reportkit::MakeGrid({QStringLiteral("x")}, 1, QStringLiteral("select x from other"),
                                      [](int, int) { return QStringLiteral("7"); });
    const QString report = Write({first.get(), second.get()}, db.ConnectionString());
    ASSERT_EQ(db.Exec(QStringLiteral("insert into \"my table\" values (3, 'three')")), QString());

    TfrmTabrixvue &w = Open(report);
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Requests().first().text.toStdString() : std::string());
    EXPECT_EQ(w.stbMain->currentMessage(), QStringLiteral("Successfully fetched data for 2 grid(s)"));
    ASSERT_EQ(w.gridList.size(), 2);
    EXPECT_EQ(Grid(1)->GridRowCount(), 4);
    EXPECT_EQ(Grid(1)->GetCell(2, 3), QStringLiteral("three"));
    EXPECT_EQ(ColumnNameOfHeaderCell(Grid(1)->GetCell(1, 0)), QStringLiteral("id"));
    EXPECT_EQ(reportgrids::CornerStatement(Grid(1)->GridModel()),
              QStringLiteral("select id, name from \"my table\" order by id"));
    EXPECT_TRUE(w.txtMessages->toPlainText().contains(QStringLiteral("3 row(s) affected")));

    // The table goes: the stored rows stay, the Messages tab says why.
    ASSERT_EQ(db.Exec(QStringLiteral("drop table \"my table\"")), QString());
    w.Refresh1->trigger();
    ASSERT_EQ(w.gridList.size(), 2);
    EXPECT_EQ(Grid(1)->GridRowCount(), 3);
    EXPECT_EQ(Grid(1)->GetCell(2, 2), QStringLiteral("two"));
    EXPECT_TRUE(w.txtMessages->toPlainText().contains(QStringLiteral("Error. Could not fetch fresh data")));
    EXPECT_EQ(w.stbMain->currentMessage(), QStringLiteral("Successfully fetched data for 1 grid(s)"));
}

// A grid whose statement has parameter markers asks for their values;
// Cancel closes the viewer.
TEST_F(ViewerWindow, ParameterCancelCloses)
{
    FreshSqliteDb db;
    ASSERT_EQ(db.Exec(QStringLiteral("create table p(x integer)")), QString());
    auto grid = reportkit::MakeGrid({QStringLiteral("x")}, 1, QStringLiteral("select x from p where x = 1"),
                                    [](int, int) { return QStringLiteral("1"); });
    grid->SetQueryText(QStringLiteral("select x from p where x = ::value"));
    const QString report = Write({grid.get()}, db.ConnectionString());
    uitest::WhenVisible(QStringLiteral("frmParam"), [](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    TfrmTabrixvue &w = Open(report);
    EXPECT_TRUE(WaitUntil([&w] { return !w.isVisible(); }));
}
