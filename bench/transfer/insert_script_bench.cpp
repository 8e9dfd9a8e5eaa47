// INSERT scripts and HTML pages written headless: the script of a query's
// rows into a file, or its rows published on one page. Prints the rows, the
// seconds from execution to the last line and the process's peak memory.
//
//   insert_script_bench <connection string> <query> <output> script|html
#include "transfer/exporttoscript.h"
#include "transfer/htmlfmt.h"
#include "transfer/xferhtmldata.h"

#include "dbaccess/directdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <sys/resource.h>

// Exit codes: 2 for too few arguments, 1 when connecting, publishing or writing the script fails,
// 0 otherwise.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <connection string> <query> <output> script|html\n", argv[0]);
        return 2;
    }
    const QString connection = QString::fromUtf8(argv[1]);
    const QString sql = QString::fromUtf8(argv[2]);
    const QString output = QString::fromUtf8(argv[3]);
    // Only the exact word "html" selects the page; any other fourth argument runs the script
    // branch.
    const bool html = qstrcmp(argv[4], "html") == 0;
    TDirectDB db(QStringLiteral("-1"), QStringLiteral("-1"), connection, QString());
    if (!db.connected) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    // Started after the connection is up, so connecting is not part of the measured time.
    QElapsedTimer timer;
    timer.start();
    // Holds a row count in script mode but a byte size in HTML mode; the label printed at the end
    // switches with it.
    qint64 rows = 0;
    bool ok = false;
    if (html) {
        THTMLFmt format;
        format.evenRowTemplate = format.oddRowTemplate = QStringLiteral("<tr>::DATA</tr>");
        format.evenColumnTemplate = format.oddColumnTemplate = QStringLiteral("<td>::DATA</td>");
        format.targetFolder = output;
        format.rowsPerPage = -1;
        format.sqlText = sql;
        TXFerHTMLData publisher;
        ok = publisher.Publish(format, &db);
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(publisher.LastError()));
        // The size of the page file stands in for a row count here; a failed publish gives 0.
        rows = ok ? QFileInfo(output + QStringLiteral("/pLast.htm")).size() : 0;
    } else {
        TExportToScript generator;
        generator.SetSourceSql(sql);
        generator.SetTargetTable(QStringLiteral("t_copy"));
        generator.SetTerminator(QStringLiteral("GO"));
        TScriptFileSink file(output);
        if (file.Open()) {
            const TScriptResult result =
                generator.Generate(&db, [&file](const QString &line) { return file.Write(line); }, nullptr);
            // Commit runs only when generation succeeded, because && stops at a false result.ok,
            // and its cost falls inside the measured time.
            ok = result.ok && file.Commit();
            rows = result.rows;
            if (!ok)
                std::fprintf(stderr, "%s %s\n", qPrintable(result.error), qPrintable(file.ErrorText()));
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // On Linux ru_maxrss is in kilobytes and is the peak since the process started, so it includes
    // the connection as well as the output.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %lld seconds %.3f peak_kb %ld\n", html ? "bytes" : "rows", static_cast<long long>(rows),
                seconds, usage.ru_maxrss);
    return ok ? 0 : 1;
}
