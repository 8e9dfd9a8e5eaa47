// Stand-alone reports: saving a large result as a report, and opening it in
// the viewer's window.
//   report_bench save <connection string> <statement> <report> <stub folder>
//       fills a grid, writes the report and copies the same bytes with cp;
//       prints "save <seconds>" and "cp <seconds>".
//   report_bench open <report>
//       loads the report into the viewer window until its first rows are
//       readable; prints "open <seconds>" and "peak_kb <VmHWM>".
#include "app/startupsettings.h"
#include "dbaccess/directdb.h"
#include "results/exegen.h"
#include "results/ui/virtualstringgrid.h"
#include "viewer/reportgrids.h"
#include "viewer/ui/frmtabrixvue.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>

#include <climits>
#include <cstdio>

namespace {
long PeakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() == 6 && args.at(1) == QStringLiteral("save")) {
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), args.at(2), true, false);
        if (!db.connected) {
            std::fprintf(stderr, "cannot connect\n");
            return 1;
        }
        TVirtualStringGrid grid;
        if (db.RunQueryIntoGrid(args.at(3), &grid, INT_MAX, INT_MAX) < 0) {
            std::fprintf(stderr, "query failed\n");
            return 1;
        }
        TExeGen::SetStubFolder(args.at(5));
        QElapsedTimer clock;
        clock.start();
        TExeGen writer;
        writer.AddGrid(grid.GridModel(), QStringLiteral("Result 1"));
        if (!writer.WriteExecutable(QString(), QStringLiteral("bench"), {}, args.at(4), QStringLiteral("Arial"), 8, true)) {
            std::fprintf(stderr, "%s\n", qPrintable(writer.GetErrorText()));
            return 1;
        }
        std::printf("save %.3f\n", clock.elapsed() / 1000.0);
        // The same bytes copied by cp: the stub and both store files (which
        // go with this process, so they are copied here).
        const QString copies = args.at(4) + QStringLiteral(".cp");
        QDir().mkpath(copies);
        clock.restart();
        const int rc = QProcess::execute(QStringLiteral("cp"), {args.at(5) + QStringLiteral("/Vellomar.dat"),
                                                              grid.GetDataFileName(), grid.GetIndexFileName(), copies});
        std::printf("cp %.3f\n", clock.elapsed() / 1000.0);
        return rc == 0 ? 0 : 1;
    }
    if (args.size() == 3 && args.at(1) == QStringLiteral("open")) {
        reportgrids::SetReportFile(args.at(2));
        QElapsedTimer clock;
        clock.start();
        TfrmTabrixvue window({QStringLiteral("tabrixvue")});
        window.show();
        QApplication::processEvents();
        if (window.gridList.isEmpty() || window.gridList.first()->GetCell(1, 1).isNull()) {
            std::fprintf(stderr, "no rows\n");
            return 1;
        }
        std::printf("open %.3f\n", clock.elapsed() / 1000.0);
        std::printf("peak_kb %ld\n", PeakKb());
        return 0;
    }
    std::fprintf(stderr, "usage: report_bench save <connection> <statement> <report> <stub folder> | open <report>\n");
    return 2;
}
