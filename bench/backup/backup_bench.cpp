// Offline backup and restore timed on a real connection.
//   backup_bench backup CONNECTION CONTAINER    backs up every table
//   backup_bench restore CONNECTION CONTAINER   restores every table into it
// Prints "seconds S peak_rss_kb M".
#include "app/msgmanager.h"
#include "databag/dbbackuprun.h"
#include "databag/dbrestorerun.h"
#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {
// Connects, runs one whole backup or restore, and prints the elapsed time with the peak memory of
// the process. Both directions use the same connection, and the message manager's log supplies the
// text when a run fails. The exit code is 2 for a wrong argument count, 1 for a failed connection
// or run, and 0 on success.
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
    if (argc != 4) {
        std::fprintf(stderr, "usage: backup_bench backup|restore CONNECTION CONTAINER\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString connection = QString::fromLocal8Bit(argv[2]);
    const QString container = QString::fromLocal8Bit(argv[3]);
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), connection, true, false);
    if (!db.connected) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    TMessageManager::GetInstance()->SetCapturing(true);
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    if (mode == QLatin1String("backup")) {
        TDBBackupRun run(&db, nullptr);
        ok = run.Run(container, TDBBackupRun::kTables, TDBObjectListParser());
    } else {
        TDBRestoreRun run(container);
        // Run is called only if Open succeeds; the time to open the container counts in the
        // figure.
        ok = run.Open() && run.Run(&db, TRestoreOptions());
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", argv[1], qPrintable(TMessageManager::GetInstance()->GetLog()));
        return 1;
    }
    // The peak covers the whole life of the process, connecting included, not just the timed run.
    std::printf("seconds %.3f peak_rss_kb %ld\n", seconds, PeakRssKb());
    return 0;
}
