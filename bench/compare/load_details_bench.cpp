// The catalog reads a schema comparison needs, without the comparison: every
// table of one schema listed and its details (keys, columns, indexes) loaded.
// Prints the tables and the seconds.
//
//   load_details_bench <data source> <schema>
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: load_details_bench <data source> <schema>\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    TDirectDB db(nullptr, QString(), QString(), QString::fromLocal8Bit(argv[1]), true, false);
    if (!db.connected) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    TDBTableCollection tables;
    if (!db.getListOfTables3(0, QString(), &tables, QString::fromLocal8Bit(argv[2]), QString()))
        return 1;
    int loaded = 0;
    for (int i = 0; i < tables.Count(); ++i)
        loaded += tables.Get(i)->LoadDetails(nullptr, false) ? 1 : 0;
    std::printf("%d %.3f\n", loaded, timer.nsecsElapsed() / 1e9);
    return loaded == tables.Count() ? 0 : 1;
}
