// The grid printer's layouts, checked on the recording canvas.
#include "results/recordingcanvas.h"
#include "results/stringgridprinter.h"

#include "debuglogcapture.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = TRecordingCanvas::Kind;
using Outcome = TStringGridPrinter::Outcome;

// A grid of `records` rows of "r<row>c<column>" below the header "col<c>";
// column 0 holds the record numbers. Every column is `pixels` wide at 96 ppi.
std::unique_ptr<TStringTableSource> Grid(int columns, int records, int pixels = 100)
{
    auto grid = std::make_unique<TStringTableSource>(columns, records + 1);
    grid->SetCell(0, 0, QStringLiteral("Rec. #"));
    for (int c = 1; c < columns; ++c)
        grid->SetCell(c, 0, QStringLiteral("col%1").arg(c));
    for (int r = 1; r <= records; ++r) {
        grid->SetCell(0, r, QString::number(r));
        for (int c = 1; c < columns; ++c)
            grid->SetCell(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    for (int c = 0; c < columns; ++c)
        grid->SetColumnWidth(c, pixels);
    return grid;
}

// The brush of the box drawn under a cell text (the rectangle just before it).
quint32 FillUnder(const TRecordingCanvas &canvas, const QString &text)
{
    const auto &ops = canvas.Ops();
    for (int i = 1; i < ops.size(); ++i) {
        if (ops[i].text == text && ops[i - 1].kind == Kind::Rectangle)
            return ops[i - 1].brushColor;
    }
    return 0x123456;
}

int PageOf(const TRecordingCanvas &canvas, const QString &text)
{
    const TRecordingCanvas::Op *op = canvas.FindText(text);
    return op ? op->page : 0;
}

struct Job {
    QString title;
    QString sql;
    int format = TStringGridPrinter::Tabular;
    bool alternate = true;
    int maxWidth = 4000;
};

Outcome Print(IGridCellSource &grid, TRecordingCanvas &canvas, const Job &job, QList<QPair<int, int>> *progress = nullptr)
{
    TStringGridPrinter printer(grid, job.maxWidth);
    TStringGridPrinter::Progress report;
    if (progress)
        report = [progress](int total, int done) {
            progress->append({total, done});
            return true;
        };
    return printer.Print(canvas, QStringLiteral("Arial"), 8, job.alternate, job.title, job.sql, job.format, report);
}

} // namespace

// Tabular: a grid wider than the page is printed in column bands within row
// bands, the heading only on page 1-1, and every column band's rows at the
// same height.
TEST(GridPrinter, TabularBandsHeadingAndFooters)
{
    // 4 columns of 300 px = 3125 each: two columns per band; 100 records of
    // 125 each: 71 on the first row band, the rest on the second.
    auto grid = Grid(4, 100, 300);
    TRecordingCanvas canvas;
    QList<QPair<int, int>> progress;
    ASSERT_EQ(Print(*grid, canvas, {QStringLiteral("Orders"), QString()}, &progress), Outcome::Printed);
    EXPECT_EQ(canvas.PageCount(), 4);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("Page 1-1")), 1);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("Page 1-2")), 2);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("Page 2-1")), 3);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("Page 2-2")), 4);
    EXPECT_EQ(canvas.Texts().count(QStringLiteral("Orders")), 1);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("Orders")), 1);
    // Columns 0-1 on x bands 1, 2-3 on x bands 2.
    EXPECT_EQ(PageOf(canvas, QStringLiteral("r1c1")), 1);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("r1c2")), 2);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("col3")), 2);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("r71c1")), 1);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("r71c3")), 2);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("r72c1")), 3);
    EXPECT_EQ(PageOf(canvas, QStringLiteral("r100c3")), 4);
    // The title takes the first 1250: rows of both column bands start at 1500.
    EXPECT_EQ(canvas.FindText(QStringLiteral("r1c1"))->rect.top(), 1500);
    EXPECT_EQ(canvas.FindText(QStringLiteral("r1c2"))->rect.top(), 1500);
    EXPECT_EQ(canvas.FindText(QStringLiteral("r72c1"))->rect.top(), 750);
    // Header cells: white text on black.
    const TRecordingCanvas::Op *header = canvas.FindText(QStringLiteral("col1"));
    EXPECT_EQ(header->fontColor, PrintColors::White);
    EXPECT_EQ(FillUnder(canvas, QStringLiteral("col1")), PrintColors::Black);
    // Progress once per row band.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{100, 71}, {100, 100}}));
}

// A narrow result a little wider than the page: its columns are narrowed to
// fit across one page (each at least two thirds of its width) instead of one
// column going to a page of its own.
TEST(GridPrinter, TabularFitsColumnsToThePageWhenTheyFitNarrowed)
{
    // Record numbers and six columns: five of 60 px (625 each) and one of
    // 400 px (4166): 8916 in all against a printable width of 7500.
    auto grid = Grid(7, 3, 60);
    grid->SetColumnWidth(6, 400);
    TRecordingCanvas canvas;
    ASSERT_EQ(Print(*grid, canvas, {QStringLiteral("customers"), QString()}), Outcome::Printed);
    EXPECT_EQ(canvas.PageCount(), 1);
    for (const char *text : {"col1", "col5", "col6", "r1c6", "r3c6"})
        EXPECT_EQ(PageOf(canvas, QLatin1String(text)), 1) << text;
    EXPECT_FALSE(canvas.FindText(QStringLiteral("Page 1-2")));
    // The columns reach across the printable width, never past it.
    const TRecordingCanvas::Op *last = canvas.FindText(QStringLiteral("r1c6"));
    ASSERT_TRUE(last);
    EXPECT_LE(last->rect.left(), 8500 - 500);
}

TEST(GridPrinter, AlternateColourOnlyOnEvenRecordsOfTabular)
{
    struct Case {
        int format;
        bool alternate;
        quint32 even;
    };
    const QList<Case> cases{
        {TStringGridPrinter::Tabular, true, PrintColors::Silver},
        {TStringGridPrinter::Tabular, false, PrintColors::White},
    };
    for (const Case &c : cases) {
        auto grid = Grid(3, 4);
        TRecordingCanvas canvas;
        Job job;
        job.format = c.format;
        job.alternate = c.alternate;
        ASSERT_EQ(Print(*grid, canvas, job), Outcome::Printed);
        EXPECT_EQ(FillUnder(canvas, QStringLiteral("r1c1")), PrintColors::White);
        EXPECT_EQ(FillUnder(canvas, QStringLiteral("r2c1")), c.even) << c.alternate;
        EXPECT_EQ(FillUnder(canvas, QStringLiteral("r3c2")), PrintColors::White);
        EXPECT_EQ(FillUnder(canvas, QStringLiteral("r4c2")), c.even);
    }
}

TEST(GridPrinter, PagesFillAndAdvance)
{
    // Without title and SQL the rows start at 750; a page holds 77 records.
    struct Case {
        const char *name;
        int records;
        int pages;
        QString lastOnFirstPage;
        QString onLastPage;
    };
    const QList<Case> cases{
        {"exactly one page", 77, 1, QStringLiteral("r77c1"), QStringLiteral("r77c1")},
        {"full after the second-to-last", 78, 2, QStringLiteral("r77c1"), QStringLiteral("r78c1")},
    };
    for (const Case &c : cases) {
        auto grid = Grid(2, c.records);
        TRecordingCanvas canvas;
        ASSERT_EQ(Print(*grid, canvas, {}), Outcome::Printed) << c.name;
        EXPECT_EQ(canvas.PageCount(), c.pages) << c.name;
        EXPECT_EQ(PageOf(canvas, c.lastOnFirstPage), 1) << c.name;
        EXPECT_EQ(PageOf(canvas, c.onLastPage), c.pages) << c.name;
        EXPECT_EQ(canvas.Texts().count(c.onLastPage), 1) << c.name;
    }
}

TEST(GridPrinter, RecordLayoutsFootersProgressAndTotals)
{
    // One record per page: the heading page has no footer, records from page 2.
    {
        auto grid = Grid(3, 25);
        TRecordingCanvas canvas;
        QList<QPair<int, int>> progress;
        Job job;
        job.format = TStringGridPrinter::OneRecordPerPage;
        ASSERT_EQ(Print(*grid, canvas, job, &progress), Outcome::Printed);
        EXPECT_EQ(canvas.PageCount(), 26); // no empty page at the end
        EXPECT_EQ(PageOf(canvas, QStringLiteral("Total records: 25")), 1);
        EXPECT_EQ(PageOf(canvas, QStringLiteral("Page 2")), 2);
        EXPECT_EQ(PageOf(canvas, QStringLiteral("Page 26")), 26);
        EXPECT_FALSE(canvas.Texts(1).contains(QStringLiteral("Page 1")));
        EXPECT_EQ(PageOf(canvas, QStringLiteral("Record number 1 of 25")), 2);
        EXPECT_EQ(PageOf(canvas, QStringLiteral("col1: ")), 2);
        // Column 0 (record numbers) is left out of the record layouts.
        EXPECT_EQ(canvas.FindText(QStringLiteral("Rec. #: ")), nullptr);
        EXPECT_EQ(progress, (QList<QPair<int, int>>{{25, 10}, {25, 20}}));
    }
    // Best fit: totals and date on page 1, records packed from page 2.
    {
        auto grid = Grid(3, 12);
        TRecordingCanvas canvas;
        QList<QPair<int, int>> progress;
        Job job;
        job.format = TStringGridPrinter::BestFit;
        ASSERT_EQ(Print(*grid, canvas, job, &progress), Outcome::Printed);
        EXPECT_EQ(PageOf(canvas, QStringLiteral("Total records: 12")), 1);
        bool dated = false;
        for (const QString &t : canvas.Texts(1))
            dated = dated || t.startsWith(QStringLiteral("Report date: "));
        EXPECT_TRUE(dated);
        EXPECT_EQ(PageOf(canvas, QStringLiteral("Record number 1 of 12")), 2);
        EXPECT_EQ(PageOf(canvas, QStringLiteral("Page 2")), 2);
        EXPECT_FALSE(canvas.Texts(1).contains(QStringLiteral("Page 1")));
        const int last = canvas.PageCount();
        EXPECT_EQ(PageOf(canvas, QStringLiteral("Page %1").arg(last)), last);
        EXPECT_EQ(PageOf(canvas, QStringLiteral("Record number 12 of 12")), last);
        EXPECT_EQ(progress, (QList<QPair<int, int>>{{12, 10}}));
    }
}

TEST(GridPrinter, BestFitMeasuresTheLastRecordOfSmallGrids)
{
    // The widest text sits in the last record: its box is sized for it.
    auto grid = Grid(2, 3);
    grid->SetCell(1, 3, QString(40, QLatin1Char('w')));
    TRecordingCanvas canvas;
    Job job;
    job.format = TStringGridPrinter::BestFit;
    ASSERT_EQ(Print(*grid, canvas, job), Outcome::Printed);
    const TRecordingCanvas::Op *label = canvas.FindText(QStringLiteral("col1"));
    ASSERT_NE(label, nullptr);
    const int textWidth = 40 * TRecordingCanvas::CharWidth(8);
    // Box from 500 to 500 + text width + 500 (the last box of the line is
    // stretched to the right margin, which is wider still).
    EXPECT_GE(label->rect.right() + 1, 500 + textWidth + 500);
    const TRecordingCanvas::Op *value = canvas.FindText(QString(40, QLatin1Char('w')));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->rect.height(), TRecordingCanvas::LineHeight(8) + 0 * 1) << "the value fits on one line";
}

TEST(GridPrinter, CountsRecordsAndSkipsBlankTitles)
{
    // Trailing empty rows are not printed.
    auto grid = Grid(3, 5);
    for (int r = 4; r <= 5; ++r)
        for (int c = 0; c < 3; ++c)
            grid->SetCell(c, r, QString());
    {
        TRecordingCanvas canvas;
        Job job;
        job.format = TStringGridPrinter::BestFit;
        ASSERT_EQ(Print(*grid, canvas, job), Outcome::Printed);
        EXPECT_NE(canvas.FindText(QStringLiteral("Total records: 3")), nullptr);
        EXPECT_NE(canvas.FindText(QStringLiteral("Record number 3 of 3")), nullptr);
    }
    // No row holds text: one empty record.
    auto empty = Grid(3, 4);
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c < 3; ++c)
            empty->SetCell(c, r, QString());
    {
        TRecordingCanvas canvas;
        Job job;
        job.format = TStringGridPrinter::OneRecordPerPage;
        ASSERT_EQ(Print(*empty, canvas, job), Outcome::Printed);
        EXPECT_NE(canvas.FindText(QStringLiteral("Total records: 1")), nullptr);
        EXPECT_NE(canvas.FindText(QStringLiteral("Record number 1 of 1")), nullptr);
        EXPECT_EQ(canvas.PageCount(), 2);
    }
    // Blank title and SQL text print nothing; leading blanks are kept.
    struct Case {
        QString title;
        QString sql;
        int firstRowTop;
    };
    const QList<Case> cases{
        {QStringLiteral("   "), QStringLiteral("  \n "), 750},
        {QStringLiteral("  Lead"), QString(), 1500},
    };
    for (const Case &c : cases) {
        auto g = Grid(2, 2);
        TRecordingCanvas canvas;
        ASSERT_EQ(Print(*g, canvas, {c.title, c.sql}), Outcome::Printed);
        EXPECT_EQ(canvas.FindText(QStringLiteral("Printing results for:")), nullptr);
        EXPECT_EQ(canvas.FindText(QStringLiteral("r1c1"))->rect.top(), c.firstRowTop) << c.title.toStdString();
        EXPECT_EQ(canvas.FindText(c.title) != nullptr, !c.title.trimmed().isEmpty());
    }
}

TEST(GridPrinter, HeadingWithSqlText)
{
    auto grid = Grid(2, 2);
    TRecordingCanvas canvas;
    ASSERT_EQ(Print(*grid, canvas, {QStringLiteral("T"), QStringLiteral("select * from t")}), Outcome::Printed);
    const TRecordingCanvas::Op *label = canvas.FindText(QStringLiteral("Printing results for:"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font.points, 10);
    const TRecordingCanvas::Op *sql = canvas.FindText(QStringLiteral("select * from t"));
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sql->font.family, QStringLiteral("Courier New"));
    EXPECT_EQ(sql->rect.top(), 1250 + 375);
    // Content below the statement box + 125, the rows 250 below that.
    EXPECT_EQ(canvas.FindText(QStringLiteral("r1c1"))->rect.top(), 1625 + 111 + 125 + 250);
}

// Records, columns and statements bigger than a page are cut so that every
// page moves the job on.
TEST(GridPrinter, OversizeRecordColumnAndHeadingAdvance)
{
    const QString tall = QStringList(QList<QString>(300, QStringLiteral("line"))).join(QLatin1Char('\n'));
    struct Case {
        const char *name;
        int format;
        int row;
        int column;
        QString text;
        QString sql;
        int pixels;
        int maxWidth;
    };
    const QList<Case> cases{
        {"tall record, tabular", TStringGridPrinter::Tabular, 2, 1, tall, QString(), 100, 4000},
        {"tall record, best fit", TStringGridPrinter::BestFit, 2, 1, tall, QString(), 100, 4000},
        {"tall record, one per page", TStringGridPrinter::OneRecordPerPage, 2, 1, tall, QString(), 100, 4000},
        {"tall statement", TStringGridPrinter::Tabular, 1, 1, QStringLiteral("r1c1"), tall, 100, 4000},
        {"wide column", TStringGridPrinter::Tabular, 2, 1, QStringLiteral("wide"), QString(), 1500, 20000},
    };
    for (const Case &c : cases) {
        auto grid = Grid(3, 4, c.pixels);
        grid->SetCell(c.column, c.row, c.text);
        TRecordingCanvas canvas;
        Job job;
        job.format = c.format;
        job.sql = c.sql;
        job.maxWidth = c.maxWidth;
        TStringGridPrinter printer(*grid, c.maxWidth);
        ASSERT_EQ(printer.Print(canvas, QStringLiteral("Arial"), 8, true, QString(), c.sql, c.format), Outcome::Printed)
            << c.name;
        EXPECT_LT(canvas.PageCount(), 12) << c.name;
        for (int r = 1; r <= 4; ++r) {
            const QString text = r == c.row ? c.text : QStringLiteral("r%1c%2").arg(r).arg(c.column);
            if (c.format == TStringGridPrinter::Tabular || r != c.row) {
                EXPECT_NE(canvas.FindText(text), nullptr) << c.name << " row " << r;
            }
        }
        for (const auto &op : canvas.Ops()) {
            if (op.kind == Kind::Wrapped || op.kind == Kind::Rectangle) {
                EXPECT_LE(op.rect.bottom() + 1, 11000 - 500) << c.name << " " << op.text.left(10).toStdString();
                EXPECT_LE(op.rect.right() + 1, 8500 - 500) << c.name;
            }
        }
        EXPECT_LE(printer.ColumnPrintWidth(1), 7500) << c.name;
    }
}

TEST(GridPrinter, EmptyGridsFailuresAndCancel)
{
    {
        DebugLogCapture log;
        TStringTableSource none(3, 0);
        TRecordingCanvas canvas;
        EXPECT_EQ(Print(none, canvas, {}), Outcome::NothingToPrint);
        EXPECT_TRUE(canvas.Ops().isEmpty());
        EXPECT_TRUE(log.Text().contains(QStringLiteral(
            "Received a message to print a grid however, either the row count or column count is 0")));
    }
    {
        auto grid = Grid(2, 500);
        TRecordingCanvas canvas;
        canvas.FailOnPage(2);
        EXPECT_EQ(Print(*grid, canvas, {}), Outcome::Failed);
        EXPECT_EQ(canvas.PageCount(), 2);
    }
    {
        auto grid = Grid(2, 100);
        TRecordingCanvas canvas;
        TStringGridPrinter printer(*grid, 4000);
        int calls = 0;
        const auto outcome = printer.Print(canvas, QStringLiteral("Arial"), 8, true, QString(), QString(),
                                           TStringGridPrinter::OneRecordPerPage, [&](int, int) {
                                               ++calls;
                                               return false;
                                           });
        EXPECT_EQ(outcome, Outcome::Cancelled);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(canvas.FindText(QStringLiteral("Record number 10 of 100")), nullptr);
    }
}

TEST(GridPrinter, MaximumColumnWidthParsing)
{
    struct Case {
        QString text;
        QLocale locale;
        bool ok;
        double inches;
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    const QList<Case> cases{
        {QStringLiteral("4"), QLocale::c(), true, 4.0},
        {QStringLiteral("2.5"), QLocale::c(), true, 2.5},
        {QStringLiteral("2,5"), german, true, 2.5},
        {QStringLiteral("2.5"), german, true, 2.5},
        {QStringLiteral("abc"), QLocale::c(), false, 0},
        {QStringLiteral(""), QLocale::c(), false, 0},
        {QStringLiteral("0"), QLocale::c(), false, 0},
        {QStringLiteral("-1"), QLocale::c(), false, 0},
        {QStringLiteral("inf"), QLocale::c(), false, 0},
    };
    for (const Case &c : cases) {
        double inches = 0;
        EXPECT_EQ(ParseMaxColumnWidth(c.text, &inches, c.locale), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(inches, c.inches);
        }
    }
    EXPECT_EQ(InchesToThousandths(2.5), 2500);
    EXPECT_EQ(InchesToThousandths(4.0999999), 4099);
    EXPECT_EQ(InchesToThousandths(1e30), 100000000);
    EXPECT_EQ(TStringGridPrinter::PixelsToThousandths(96, 96), 1000);
    EXPECT_EQ(TStringGridPrinter::PixelsToThousandths(50, 96), 520);
}
