// What one result tab costs: memory (resident set) and open file handles per
// result store, per result grid and per whole result tab of a one-row result
// ("select 1"), each measured over N of them.
//
//   tab_memory_bench <connection string> <count>
//
// Prints "name value" lines: store_bytes, store_handles, grid_bytes,
// grid_handles, tab_bytes, tab_handles (per item), tabs (tabs filled whole),
// tab_seconds (time for all the tabs), first_ms and last_ms (time per tab of
// the first and of the last tenth of the tabs) and clear_seconds (time to
// take all the tabs away again, as closing the window does).
#include "../benchhost.h"
#include "results/tabulardata.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include "app/startupsettings.h"
#include "dbaccess/directdb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

qint64 residentBytes()
{
    ::malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

int openHandles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

struct Cost {
    double bytes = 0;
    double handles = 0;
};

template <typename Make>
Cost measure(int count, Make make)
{
    QApplication::processEvents();
    const qint64 before = residentBytes();
    const int handlesBefore = openHandles();
    make();
    QApplication::processEvents();
    return Cost{double(residentBytes() - before) / count, double(openHandles() - handlesBefore) / count};
}

} // namespace

int main(int argc, char **argv)
{
    UseOffscreenPlatformByDefault();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <connection string> <count>\n", argv[0]);
        return 2;
    }
    const QString connection = QString::fromLocal8Bit(argv[1]);
    const int count = std::max(1, atoi(argv[2]));
    GlobalResultDisplayMode = 0;
    GlobalResultSetCount = -1;

    BenchHost host;
    if (!host.ShowAndConnect(connection))
        return 1;

    // Warm-up: the first tab loads fonts, styles and the driver's statement.
    {
        TResultDisplay display(&host);
        int rows = 0;
        int status = -1;
        host.db->ExecuteAndNotify(QStringLiteral("select 1"), nullptr, true, &status, false);
        display.FillResultGrid(host.db->GetResultColumnCount(), rows);
        host.db->CloseStatement();
        display.ClearResultTabs();
    }

    // Whole result tabs first, on a heap that no earlier phase has grown
    // and left in pieces: the time per tab then compares across counts.
    // They come as a script of "select N" statements fills them.
    TResultDisplay display(&host);
    int filled = 0;
    QElapsedTimer clock;
    clock.start();
    const int tenth = std::max(1, count / 10);
    qint64 firstNs = 0;
    qint64 lastStartNs = 0;
    const Cost tab = measure(count, [&] {
        for (int i = 0; i < count; ++i) {
            if (i == tenth)
                firstNs = clock.nsecsElapsed();
            if (i == count - tenth)
                lastStartNs = clock.nsecsElapsed();
            int rows = 0;
            int status = -1;
            if (!host.db->ExecuteAndNotify(QStringLiteral("select %1").arg(i + 1), nullptr, true, &status, false))
                break;
            if (display.FillResultGrid(host.db->GetResultColumnCount(), rows) && rows == 1)
                ++filled;
            host.db->CloseStatement();
        }
    });
    const qint64 allNs = clock.nsecsElapsed();
    const double seconds = double(allNs) / 1e9;
    QElapsedTimer clearClock;
    clearClock.start();
    display.ClearResultTabs();
    QApplication::processEvents();
    const double clearSeconds = double(clearClock.nsecsElapsed()) / 1e9;

    // Stores alone, one row of two cells each.
    std::vector<std::unique_ptr<TTabularData>> stores;
    const Cost store = measure(count, [&] {
        for (int i = 0; i < count; ++i) {
            stores.push_back(std::make_unique<TTabularData>());
            stores.back()->SetColumnCount(2);
            const QString number = QString::number(i + 1);
            const QStringView cells[2] = {u"1", number};
            stores.back()->SetRow(1, cells, 2);
        }
    });
    stores.clear();

    // Grids alone, without a parent and never shown.
    std::vector<std::unique_ptr<TVirtualStringGrid>> grids;
    const Cost grid = measure(count, [&] {
        for (int i = 0; i < count; ++i) {
            grids.push_back(std::make_unique<TVirtualStringGrid>());
            grids.back()->SetColumnCount(2);
            grids.back()->SetCell(1, 1, QString::number(i + 1));
        }
    });
    grids.clear();

    std::printf("store_bytes %.0f\n", store.bytes);
    std::printf("store_handles %.2f\n", store.handles);
    std::printf("grid_bytes %.0f\n", grid.bytes);
    std::printf("grid_handles %.2f\n", grid.handles);
    std::printf("tab_bytes %.0f\n", tab.bytes);
    std::printf("tab_handles %.2f\n", tab.handles);
    std::printf("tabs %d\n", filled);
    std::printf("tab_seconds %.2f\n", seconds);
    std::printf("first_ms %.3f\n", double(firstNs) / 1e6 / tenth);
    std::printf("last_ms %.3f\n", double(allNs - lastStartNs) / 1e6 / tenth);
    std::printf("clear_seconds %.2f\n", clearSeconds);
    return filled == count ? 0 : 1;
}
