// SQL formatter benchmark: a script of real SQL joined from the given files
// (repeated until it is large enough), formatted at 1 MB and at 4 MB.
#include "assist/sqlformatter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {
// Reads the files named on the command line, repeats them in order up to an exact number of
// characters, and times the formatter on the result. The script is built as an argument of
// formatMs, before its clock starts, so joining is not in the figures. The character counts
// printed are lengths of the formatted output, not of the input.
QString joined(const QStringList &texts, qsizetype size)
{
    QString out;
    out.reserve(size + 65536);
    // Ends even if each text is empty, because a newline is added per text. The list itself must
    // not be empty, which main checks first.
    while (out.size() < size) {
        for (const QString &t : texts) {
            out += t;
            out += QStringLiteral("\n");
            if (out.size() >= size)
                break;
        }
    }
    return out.left(size);
}

// The best of three runs, in milliseconds.
double formatMs(const QString &script, qsizetype *outSize)
{
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        const QString formatted = TSqlFormatter().Format(script);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        *outSize = formatted.size();
    }
    return best;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList texts;
    for (const QString &path : app.arguments().mid(1)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(f.readAll());
    }
    // A file that cannot be opened is skipped, so this is reached only when none could be read.
    if (texts.isEmpty()) {
        std::fprintf(stderr, "usage: format_bench file.sql ...\n");
        return 2;
    }
    const qsizetype mb = 1024 * 1024;
    qsizetype size1 = 0, size4 = 0;
    const double one = formatMs(joined(texts, mb), &size1);
    const double four = formatMs(joined(texts, 4 * mb), &size4);
    std::printf("files %lld\n", static_cast<long long>(texts.size()));
    std::printf("ms_1mb %.1f characters %lld\n", one, static_cast<long long>(size1));
    std::printf("ms_4mb %.1f characters %lld\n", four, static_cast<long long>(size4));
    return 0;
}
