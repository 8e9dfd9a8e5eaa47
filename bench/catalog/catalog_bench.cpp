// Table listing into the catalog model: lists every table of a SQLite
// database into a table collection, then finds each by its qualified name
// and by an editor word. Prints the seconds of each step.
//
//   catalog_bench <connection string>
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: catalog_bench <connection string>\n");
        return 2;
    }
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), QString::fromLocal8Bit(argv[1]), true, false);
    if (!db.connected) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    TDBTableCollection tables;
    if (!db.getListOfTables3(0, QString(), &tables, QString(), QString()))
        return 1;
    const double listSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    int found = 0;
    for (int i = 0; i < tables.Count(); ++i)
        found += tables.FindByQualifiedName(tables.Get(i)->GetQualifiedName()) == tables.Get(i) ? 1 : 0;
    const double qualifiedSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    int byWord = 0;
    const QString quote = QStringLiteral("\"");
    for (int i = 0; i < tables.Count(); ++i) {
        const QString word = quote + tables.Get(i)->GetName().toUpper() + quote;
        byWord += tables.FindForEditorWord(word, db.hasSchemaTerm, quote) == tables.Get(i) ? 1 : 0;
    }
    const double wordSeconds = timer.nsecsElapsed() / 1e9;

    std::printf("tables %d\nfound %d\nfound_by_word %d\nlist_seconds %.3f\nqualified_seconds %.3f\n"
                "word_seconds %.3f\ntotal_seconds %.3f\n",
                tables.Count(), found, byWord, listSeconds, qualifiedSeconds, wordSeconds,
                listSeconds + qualifiedSeconds + wordSeconds);
    return found == tables.Count() && byWord == tables.Count() ? 0 : 1;
}
