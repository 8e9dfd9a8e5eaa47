// The text import run by a template, timed on a real connection.
//   import_csv_bench CONNECTION TABLE CSV
// Writes a ".qte" for a comma-separated file (no names row) into TABLE of
// CONNECTION, then runs ImportWithTemplate on it, which opens its own
// connection from the template as a task script would.
// Prints "seconds S rows N peak_rss_kb M".
#include "dbaccess/directdb.h"
#include "transfer/textimport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {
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
        std::fprintf(stderr, "usage: import_csv_bench CONNECTION TABLE CSV\n");
        return 2;
    }
    const QString connection = QString::fromLocal8Bit(argv[1]);
    const QString qte = QDir::temp().filePath(QStringLiteral("import_csv_bench.qte"));
    {
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), connection, true, false);
        if (!db.connected) {
            std::fprintf(stderr, "no connection\n");
            return 1;
        }
        TTextImporter request;
        request.connection = &db;
        request.sourceFileName = QString::fromLocal8Bit(argv[3]);
        request.delimiter = QStringLiteral(",");
        request.textQualifier = QStringLiteral("\"");
        request.isDelimited = true;
        request.fieldCount = 6;
        request.firstRowToImport = 1;
        request.targetTableName = QString::fromLocal8Bit(argv[2]);
        if (!WriteTemplate(request, qte)) {
            std::fprintf(stderr, "template not written: %s\n", qPrintable(request.lastError));
            return 1;
        }
    }
    TTextImporter request;
    QElapsedTimer clock;
    clock.start();
    const qint64 rows = ImportWithTemplate(request, nullptr, qte);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (std::getenv("KEEP_QTE") == nullptr) QFile::remove(qte);
    if (!request.lastError.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(request.lastError));
    std::printf("seconds %.3f rows %lld peak_rss_kb %ld\n", seconds, static_cast<long long>(rows), PeakRssKb());
    return rows > 0 ? 0 : 1;
}
