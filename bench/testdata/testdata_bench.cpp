// One test-data run of the engine into t(id, code, name, city, amount,
// created, parent_id): a sequence, a padded key, a mask, a sample file's
// field, a range with decimals, a date range and the ids of p, with a fixed
// seed, inside one transaction. Prints the rows inserted and the seconds the
// run took; exits 1 when the run reported an error.
//
//   testdata_bench DSN ROWS SAMPLE_FILE [BATCH_ROWS]
#include "design/gendata.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace {
TTDFieldInfo Rule(const char *name, int kind)
{
    TTDFieldInfo r;
    r.fieldName = QLatin1String(name);
    r.dataKind = qint8(kind);
    r.nullPercent = 0;
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DSN ROWS SAMPLE_FILE [BATCH_ROWS]\n", argv[0]);
        return 2;
    }
    TTDFieldInfo id = Rule("id", 2);
    id.unique = true;
    TTDFieldInfo code = Rule("code", 2);
    code.unique = true;
    code.numericKey = true;
    code.padding = QStringLiteral("0");
    TTDFieldInfo name = Rule("name", 2);
    name.format = QStringLiteral("$^^^^^ $^^^^^^^");
    TTDFieldInfo city = Rule("city", 3);
    city.inputFile = QString::fromLocal8Bit(argv[3]);
    city.tokenNumber = QStringLiteral("2");
    TTDFieldInfo amount = Rule("amount", 2);
    amount.start = QStringLiteral("1");
    amount.end = QStringLiteral("20000");
    amount.allowDecimals = true;
    TTDFieldInfo created = Rule("created", 2);
    created.start = QStringLiteral("2000,1,1,0,0,0,0,");
    created.end = QStringLiteral("2025,1,1,0,0,0,0,");
    TTDFieldInfo parent = Rule("parent_id", 4);
    parent.inputTable = QStringLiteral("p");
    parent.inputField = QStringLiteral("id");
    QList<TTDFieldInfo> rules{id, code, name, city, amount, created, parent};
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
