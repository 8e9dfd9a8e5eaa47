// Catalog tips benchmark: a catalog of many tables listed from a SQLite
// database; the Tables page prepared after "select * from " (list rebuilt)
// and narrowed per keystroke; the word breaker at the end of a 1 MB script.
// Each figure is the median of 100 runs, in milliseconds.
#include "assist/insightlists.h"
#include "assist/intellitips.h"
#include "assist/wordbreaker.h"

#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
double medianMs(int runs, const std::function<void()> &job)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        job();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tips_bench CONNECTION-STRING\n");
        return 2;
    }
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), QString::fromLocal8Bit(argv[1]), true, false);
    if (!db.connected) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    TDBTableCollection tables;
    db.getListOfTables3(4, QString(), &tables, QString(), QString());
    TTipsSources sources;
    sources.tables = &tables;
    sources.db = &db;
    const QString text = QStringLiteral("select * from ");

    // The table list rebuilt, as at the first tip after a catalog load.
    const double rebuild = medianMs(100, [&] {
        TIntelliTips tips;
        TInsightLists lists;
        tips.PrepareTipContext(text, int(text.size()), true, lists, sources, {});
        lists.RestoreList();
        (void)lists.Shown(TInsightLists::kTables).size();
    });

    // Every later tip: the Tables page shown whole.
    TIntelliTips tips;
    TInsightLists lists;
    tips.PrepareTipContext(text, int(text.size()), true, lists, sources, {});
    const double show = medianMs(100, [&] {
        tips.PrepareTipContext(text, int(text.size()), true, lists, sources, {});
        lists.RestoreList();
        (void)lists.Shown(TInsightLists::kTables).size();
    });

    // Narrowing, one keystroke at a time.
    const QStringList typed = {"t", "tb", "tbl", "tbl_", "tbl_1", "tbl_12", "tbl_123", "tbl_1234"};
    int k = 0;
    const double narrow = medianMs(100, [&] { lists.FilterAndSelect(typed.at(k++ % typed.size()), true); });

    // The word breaker at the end of a 1 MB script.
    QString script;
    while (script.size() < 1024 * 1024)
        script += QStringLiteral("select a.id, b.name from customers a, orders b where a.id = b.customer_id;\n");
    script += QStringLiteral("select * from customers c where c.name = ");
    const double breaker = medianMs(100, [&] {
        const TWordBreaker wb(script, int(script.size()));
        (void)wb.GetCompareColumn();
    });
    std::printf("tables %d\nrebuild_tables_ms %.3f\nshow_tables_ms %.3f\nnarrow_ms %.3f\nword_breaker_1mb_ms %.3f\n",
                tables.Count(), rebuild, show, narrow, breaker);
    return 0;
}
