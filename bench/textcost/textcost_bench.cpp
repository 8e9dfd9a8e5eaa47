// Text processors on the inputs that cost them most, each at 1 MB and at
// 10 MB: the SQL formatter on dollar-quote openers that are never closed
// ("$t0$ x $t1$ x ..."), and the script run of the custom query runner and
// the administrative tasks on short statements between "GO" lines. Prints
// the seconds of each and the ratio of the 10 MB time to the 1 MB time (10
// when the cost grows with the length of the input), the best of three runs
// of each.
//
//   textcost_bench <connection string>
#include "app/startupsettings.h"
#include "assist/sqlformatter.h"
#include "catalog/scriptrun.h"
#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
constexpr qsizetype kMB = 1024 * 1024;

QString DollarOpeners(qsizetype size)
{
    QString text;
    text.reserve(size + 32);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("$t%1$ x ").arg(i);
    return text;
}

QString ShortStatements(qsizetype size)
{
    QString text;
    text.reserve(size + 32);
    while (text.size() < size)
        text += QStringLiteral("select 1\nGO\n");
    return text;
}

// The best of three runs: a busy machine slows one run, not the figure.
double BestOfThree(const std::function<double()> &run)
{
    double best = run();
    for (int i = 0; i < 2; ++i)
        best = std::min(best, run());
    return best;
}

double FormatSeconds(const QString &text)
{
    return BestOfThree([&] {
        QElapsedTimer timer;
        timer.start();
        const QString formatted = TSqlFormatter().Format(text, QStringLiteral("\n"));
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (formatted.size() < text.size() / 2)
            std::fprintf(stderr, "the formatter lost text\n");
        return seconds;
    });
}

double RunSeconds(TDirectDB *db, const QString &script, int *failures)
{
    *failures = 0;
    return BestOfThree([&] {
        QElapsedTimer timer;
        timer.start();
        *failures += RunScriptStatements(db, script, false, true, nullptr);
        return timer.nsecsElapsed() / 1e9;
    });
}

void Report(const char *name, double one, double ten)
{
    std::printf("%s: 1 MB %.3f s, 10 MB %.3f s, ratio %.1f\n", name, one, ten, one > 0 ? ten / one : 0.0);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: textcost_bench <connection string>\n");
        return 2;
    }
    GlobalQueryTerminator = QStringLiteral("GO");

    const double format1 = FormatSeconds(DollarOpeners(kMB));
    const double format10 = FormatSeconds(DollarOpeners(10 * kMB));
    Report("formatter, unclosed dollar-quote openers", format1, format10);

    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), QString::fromLocal8Bit(argv[1]), true, false);
    if (!db.connected) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    int failures1 = 0, failures10 = 0;
    const QString script1 = ShortStatements(kMB);
    const QString script10 = ShortStatements(10 * kMB);
    const double run1 = RunSeconds(&db, script1, &failures1);
    const double run10 = RunSeconds(&db, script10, &failures10);
    std::printf("statements: %lld and %lld, failed: %d and %d\n", static_cast<long long>(script1.count(QStringLiteral("GO"))),
                static_cast<long long>(script10.count(QStringLiteral("GO"))), failures1, failures10);
    Report("script run, short statements between GO lines", run1, run10);
    return failures1 == 0 && failures10 == 0 ? 0 : 1;
}
