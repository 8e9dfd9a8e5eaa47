// Parameter markers: the time FindParameters takes per marker on a script of
// `small` markers and on one of `large` markers, every marker of a name of its
// own (the worst case for a look-up by name). Prints both times per marker
// (bench/params/run.sh holds the bar).
#include "query/sqlparams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
QString Script(int markers)
{
    QString text;
    text.reserve(qsizetype(markers) * 40);
    text += QStringLiteral("select * from t where 1 = 0\r\n");
    for (int i = 0; i < markers; ++i)
        text += QStringLiteral("  or (a = ::p") + QString::number(i) + QStringLiteral(" and b = c::text)\r\n");
    return text;
}

// The best of `runs` timings, in nanoseconds per marker.
double NsPerMarker(int markers, int runs)
{
    const QString text = Script(markers);
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        TSQLParamList list;
        QElapsedTimer timer;
        timer.start();
        const int found = list.FindParameters(text, QStringLiteral("::"));
        const qint64 ns = timer.nsecsElapsed();
        if (found != markers || list.Params().size() != markers) {
            std::fprintf(stderr, "found %d markers, expected %d\n", found, markers);
            std::exit(2);
        }
        best = std::min(best, double(ns) / markers);
    }
    return best;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int small = argc > 1 ? std::atoi(argv[1]) : 8000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 80000;
    const double a = NsPerMarker(small, 7);
    const double b = NsPerMarker(large, 5);
    std::printf("markers %d ns_per_marker %.1f\n", small, a);
    std::printf("markers %d ns_per_marker %.1f\n", large, b);
    return 0;
}
