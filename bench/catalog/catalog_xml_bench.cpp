// The catalog cache's XML form: N tables (20 columns, 3 indexes, a
// two-column key each) written into a document and saved, then the file
// loaded and every table read back. Prints the seconds of each way and the
// peak memory.
//
//   catalog_xml_bench <tables> <file>
#include "app/xmladapter.h"
#include "catalog/dbtable.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
// Builds table descriptions in memory from running numbers, with no database connection, and times
// them on a round trip through an XML file. One adapter writes each table under a "tables" element
// and saves; a second one parses the file, and each element found there is read into a new table.
// The two halves share nothing but the file and the expected count, and the exit code is 0 only
// when as many tables were read as were built.
TDBTableHolder *makeHolder(int n)
{
    auto *h = new TDBTableHolder;
    h->Name = QStringLiteral("table_%1").arg(n);
    h->Owner = QStringLiteral("public");
    h->Incomplete = false;
    h->fields = new QList<TDBFields *>;
    // Odd columns are integers and even ones varchar, with type code and size following the name:
    // column_3 gets 4 and 10, column_4 gets 12 and 40.
    for (int c = 1; c <= 20; ++c) {
        auto *f = new TDBFields;
        f->Name = QStringLiteral("column_%1").arg(c);
        f->TypeName = c % 2 ? QStringLiteral("integer") : QStringLiteral("varchar");
        f->SQLType = c % 2 ? 4 : 12;
        f->fSize = c % 2 ? 10 : 40;
        // The first two columns are not nullable because they form the primary key below.
        f->nullable = c > 2;
        f->oridinalPos = qint16(c);
        h->fields->append(f);
    }
    h->indexes = new QList<TDBIndex *>;
    for (int i = 1; i <= 3; ++i) {
        auto *x = new TDBIndex;
        x->Name = QStringLiteral("ix_%1_%2").arg(n).arg(i);
        // Neighbouring columns are paired: for table 7 the second index is ix_7_2 on "column_2,
        // column_3". Only the first index is unique, and it covers the key's columns.
        x->ColNames = QStringLiteral("column_%1, column_%2").arg(i).arg(i + 1);
        x->Unique = i == 1;
        h->indexes->append(x);
    }
    h->pkFields = new QList<TPKField *>;
    for (int k = 1; k <= 2; ++k) {
        auto *p = new TPKField;
        p->fieldName = QStringLiteral("column_%1").arg(k);
        p->pkName = QStringLiteral("pk_%1").arg(n);
        p->sequence = k;
        h->pkFields->append(p);
    }
    // Repeats as text the columns put in pkFields; change both together.
    h->PrimaryKeys = QStringLiteral("column_1, column_2");
    h->fkFields = new QList<TFKField *>;
    return h;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: catalog_xml_bench <tables> <file>\n");
        return 2;
    }
    const int count = QString::fromLocal8Bit(argv[1]).toInt();
    const QString file = QString::fromLocal8Bit(argv[2]);
    std::vector<std::unique_ptr<TDBTable>> tables;
    for (int n = 0; n < count; ++n)
        tables.push_back(std::make_unique<TDBTable>(nullptr, makeHolder(n), true));

    // Started after the tables are built, so their construction is not timed.
    QElapsedTimer timer;
    timer.start();
    {
        TXMLAdapter xml(nullptr);
        const QDomElement root = xml.CreateRoot(QStringLiteral("catalog"), QStringLiteral("utf-8"));
        QDomElement list = xml.Document().createElement(QStringLiteral("tables"));
        // A QDomElement is a handle to a shared node, so appending through this non-const copy
        // extends the document's root.
        QDomElement holder = root;
        holder.appendChild(list);
        for (const auto &t : tables) {
            if (!t->WriteXml(xml, list))
                return 1;
        }
        if (!xml.SaveToFile(file)) {
            std::fprintf(stderr, "%s\n", qPrintable(xml.GetErrorText()));
            return 1;
        }
    }
    const double writeSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    int read = 0;
    {
        TXMLAdapter xml(nullptr, file);
        if (!xml.IsActive()) {
            std::fprintf(stderr, "%s\n", qPrintable(xml.GetErrorText()));
            return 1;
        }
        const QDomElement list = TXMLAdapter::FindChildElement(xml.Document().documentElement(), QStringLiteral("tables"), 1);
        for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (!node.isElement())
                continue;
            TDBTable table(nullptr);
            // A table that fails to read does not stop the loop; it leaves the count short, and
            // the exit code becomes 1.
            if (table.ReadXml(xml, node.toElement()))
                ++read;
        }
    }
    const double readSeconds = timer.nsecsElapsed() / 1e9;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("tables %d\nwrite_seconds %.3f\nread_seconds %.3f\nread_tables %d\npeak_rss_mb %.1f\n", count,
                writeSeconds, readSeconds, read, usage.ru_maxrss / 1024.0);
    return read == count ? 0 : 1;
}
