// Grid printing benchmark: fills a result grid from a query through the
// result display (as the query window does), then prints it in the Tabular
// layout into a PDF file on the offscreen platform.
//
//   printing_bench <connection string> <query> <pdf file>
//
// Prints one "name value" pair per line: rows, pages, print_seconds (from
// the start of the document to the end of the file), peak_rss_kb.
#include "../benchhost.h"
#include "results/ui/gridprintjob.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/resulthost.h"
#include "results/ui/virtualstringgrid.h"

#include "app/startupsettings.h"
#include "dbaccess/directdb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    UseOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <connection string> <query> <pdf file>\n", argv[0]);
        return 2;
    }
    GlobalResultDisplayMode = 0;
    GlobalResultSetCount = -1;
    BenchHost host;
    host.db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                                          QString::fromLocal8Bit(argv[1]), true, false);
    if (!host.db->connected) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    TResultDisplay display(&host);
    int status = -1;
    if (!host.db->ExecuteAndNotify(QString::fromLocal8Bit(argv[2]), nullptr, true, &status, false)) {
        std::fprintf(stderr, "the query failed\n");
        return 1;
    }
    int rows = 0;
    if (!display.FillResultGrid(host.db->GetResultColumnCount(), rows)) {
        std::fprintf(stderr, "the fill did not complete\n");
        return 1;
    }
    host.db->CloseStatement();
    TVirtualStringGrid *grid = display.ResultGrids().last();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromLocal8Bit(argv[3]));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    TVirtualGridCellSource source(grid);
    int progressCalls = 0;
    QElapsedTimer clock;
    clock.start();
    const auto outcome = GridPrinting::PrintOn(printer, nullptr, source, 4000, QStringLiteral("Arial"), 8, true,
                                               QStringLiteral("Benchmark"), QStringLiteral("select * from t"),
                                               TStringGridPrinter::Tabular, [&](int, int) {
                                                   ++progressCalls;
                                                   return true;
                                               });
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (outcome != TStringGridPrinter::Outcome::Printed) {
        std::fprintf(stderr, "printing failed\n");
        return 1;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows %d\n", rows);
    std::printf("row_bands %d\n", progressCalls);
    std::printf("print_seconds %.3f\n", seconds);
    std::printf("peak_rss_kb %ld\n", usage.ru_maxrss);
    return 0;
}
