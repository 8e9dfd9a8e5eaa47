// The catalog browser on a large catalog: the first refresh, the refresh
// from the cache after close and reconnect (with the listing calls counted),
// expanding "Tables" and scrolling to its end, and the longest gap between
// event-loop turns over all of it.
//   browser_bench <connection string>
#include "query/ui/frmwork.h"
#include "browser/ui/catalogtab.h"
#include "query/ui/querywindowfactory.h"

#include "app/msgbox.h"
#include "browser/catalogtreemodel.h"
#include "dbaccess/odbcerrors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <Qsci/qsciscintilla.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
// Catalog calls of a connect: SQLTables also lists the schemas, catalogs and
// table types (for the owner combo and the type folders); the table listing
// itself would be one more SQLTables call per type group.
std::atomic<int> gListingCalls{0};
std::atomic<int> gTablesCalls{0};
void CountListing(const char *function, SQLRETURN)
{
    if (std::strcmp(function, "SQLTablesW") == 0)
        ++gTablesCalls;
    for (const char *f : {"SQLColumnsW", "SQLStatisticsW", "SQLPrimaryKeysW", "SQLForeignKeysW", "SQLProceduresW"})
        if (std::strcmp(function, f) == 0)
            ++gListingCalls;
}

// The longest time between two turns of the event loop while it runs.
class GapWatch : public QObject
{
public:
    GapWatch()
    {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_phase = std::max(m_phase, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    void Restart() { m_last = m_clock.elapsed(); }
    qint64 Longest() const { return m_longest; }
    // The longest gap since the last call, closing the phase.
    qint64 Phase()
    {
        const qint64 now = m_clock.elapsed();
        const qint64 phase = std::max(m_phase, now - m_last);
        m_longest = std::max(m_longest, phase);
        m_phase = 0;
        m_last = now;
        return phase;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_phase = 0;
};
} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_bench <connection string>\n");
        return 2;
    }
    SetBoxResponder([](const BoxRequest &r) { return r.defaultButton; });
    TfrmWork::SetStartupPrompts({});
    TCommandLineOptions options;
    options.ConnectionString = QString::fromLocal8Bit(argv[1]);
    GapWatch gaps;

    QElapsedTimer clock;
    clock.start();
    TfrmWork *window = CreateQueryWindow(nullptr, options); // connects and refreshes
    const qint64 firstMs = clock.elapsed();
    const qint64 firstGap = gaps.Phase();
    const int tables = window->CatalogTab()->catalogModel->RootChild(TCatalogNodeKind::TablesFolder)->ChildCount();
    window->txtQuery->setModified(false);
    window->close();
    delete window;
    const qint64 closeGap = gaps.Phase();

    options.ConnectionString = QString::fromLocal8Bit(argv[1]);
    odbcdiag::SetTraceObserver(&CountListing);
    clock.restart();
    window = CreateQueryWindow(nullptr, options);
    const qint64 cachedMs = clock.elapsed();
    const qint64 cachedGap = gaps.Phase();
    odbcdiag::SetTraceObserver(nullptr);
    const bool cached = window->CatalogTab()->catalogFromCache;

    window->resize(900, 700);
    window->pgcMain->setCurrentWidget(window->tbCatalog);
    QApplication::processEvents();
    TCatalogNode *folder = window->CatalogTab()->catalogModel->RootChild(TCatalogNodeKind::TablesFolder);
    clock.restart();
    window->CatalogTab()->trvCatalog->expand(window->CatalogTab()->catalogModel->IndexOf(folder));
    QApplication::processEvents();
    window->CatalogTab()->trvCatalog->scrollTo(window->CatalogTab()->catalogModel->IndexOf(folder->Child(folder->ChildCount() - 1)));
    window->CatalogTab()->trvCatalog->viewport()->repaint();
    QApplication::processEvents();
    const qint64 expandMs = clock.elapsed();
    const qint64 expandGap = gaps.Phase();

    std::printf("tables_listed %d\n", tables);
    std::printf("first_refresh_ms %lld (connect included)\n", firstMs);
    std::printf("cached_refresh_ms %lld (connect included)\n", cachedMs);
    std::printf("from_cache %s\n", cached ? "yes" : "no");
    std::printf("listing_calls %d (columns, indexes, keys, procedures)\n", gListingCalls.load());
    std::printf("tables_calls %d (schema, catalog and table-type lists)\n", gTablesCalls.load());
    std::printf("expand_ms %lld (expand Tables and scroll to its end)\n", expandMs);
    std::printf("longest_gap_ms %lld (first refresh %lld, close %lld, cached %lld, expand %lld)\n", gaps.Longest(),
                firstGap, closeGap, cachedGap, expandGap);
    window->txtQuery->setModified(false);
    delete window;
    return 0;
}
