// DataBag writer and loader timed on a real connection.
//   databag_bench write CONNECTION TABLE FILE   writes the table's bag
//   databag_bench load CONNECTION TABLE FILE    loads the bag into a new table
// Prints "seconds S rows N peak_rss_kb M".
#include "catalog/dbtable.h"
#include "databag/databag.h"
#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {
// Times one direction of a table's trip through a bag file: writing it from an existing table, or
// loading it into a newly created one. Each branch does its preparation first and starts the clock
// just before the transfer, so connecting, opening and creating the table are not measured. The
// row count comes from the bag's own counters, and a failed step ends the program with 1 before
// any figure is printed.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: databag_bench write|load CONNECTION TABLE FILE\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString connection = QString::fromLocal8Bit(argv[2]);
    const QString table = QString::fromLocal8Bit(argv[3]);
    const QString file = QString::fromLocal8Bit(argv[4]);
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), connection, true, false);
    if (!db.connected) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    TDataBag bag;
    QElapsedTimer clock;
    qint64 rows = 0;
    if (mode == QLatin1String("write")) {
        TDBTable t(&db);
        t.OpenByQualifiedName(nullptr, table, true);
        clock.start();
        if (!bag.WriteFromTable(&db, nullptr, &t, file, -1)) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(bag.GetLastError()));
            return 1;
        }
        rows = bag.GetRowsDone();
    } else {
        // The bag has to be open first, since it supplies the statement that creates the target
        // table.
        if (!bag.Open(file)) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(bag.GetLastError()));
            return 1;
        }
        if (!db.ExecDirect(bag.CreateTargetTable(&db, table))) {
            std::fprintf(stderr, "create failed: %s\n", qPrintable(db.GetErrorListText(true)));
            return 1;
        }
        // Ends the create statement before the load uses the same connection, and outside the
        // timed part.
        db.CloseStatement();
        clock.start();
        if (!bag.LoadIntoTable({}, &db, table, false)) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(bag.GetLastError()));
            return 1;
        }
        // Loading reports the rows inserted, while writing reports the rows done.
        rows = bag.GetRowsInserted();
    }
    std::printf("seconds %.3f rows %lld peak_rss_kb %ld\n", clock.nsecsElapsed() / 1e9, static_cast<long long>(rows),
                PeakRssKb());
    return 0;
}
