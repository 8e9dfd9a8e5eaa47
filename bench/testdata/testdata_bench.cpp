// One test-data run of the engine into t(id, code, name, city, amount,
// created, parent_id): a sequence, a padded key, a mask, a sample file's
// field, a range with decimals, a date range and the ids of p, with a fixed
// seed, inside one transaction. Prints the rows inserted and the seconds the
// run took; exits 1 when the run reported an error.
//
//   testdata_bench DSN ROWS SAMPLE_FILE [BATCH_ROWS]
#include "benchrules.h"
#include "design/gendata.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DSN ROWS SAMPLE_FILE [BATCH_ROWS]\n", argv[0]);
        return 2;
    }
    QList<TTDFieldInfo> rules = BenchRules(QString::fromLocal8Bit(argv[3]));
    TDGOptions options;
    options.tableName = QStringLiteral("t");
    options.numberOfRecords = QString::fromLocal8Bit(argv[2]);
    options.useTransaction = true;
    QStringList errors;
    qint64 kept = 0;
    TGenData engine(
        [&](const TGenDataEvent &e) {
            if (e.code == 5)
                errors << e.text;
            if (e.code == 3)
                kept = e.count;
        },
        &rules, &options, QString::fromLocal8Bit(argv[1]), QString(), QString(), QString());
    engine.SetSeed(12345);
    if (argc > 4)
        engine.SetBatchRows(std::atoi(argv[4]));
    QElapsedTimer timer;
    timer.start();
    engine.generateData();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    for (const QString &e : errors)
        std::fprintf(stderr, "error: %s\n", e.toUtf8().constData());
    std::printf("%lld %.3f\n", static_cast<long long>(kept), seconds);
    return errors.isEmpty() ? 0 : 1;
}
