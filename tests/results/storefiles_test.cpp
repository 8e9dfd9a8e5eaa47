// The result stores' files: few handles open however many stores there are,
// and the folders of processes that ended removed.
#include "results/storefiles.h"
#include "results/tabulardata.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Points the temporary folder at a private one while it lives.
class PrivateTemp
{
public:
    PrivateTemp()
        : m_old(qgetenv("TMPDIR"))
        , m_path(testenv::NewFolder(QStringLiteral("tmp")))
    {
        qputenv("TMPDIR", QFile::encodeName(m_path));
    }
    ~PrivateTemp()
    {
        if (m_old.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }
    QString Path() const { return m_path; }

private:
    QByteArray m_old;
    QString m_path;
};

// Sets the pool's limit while it lives.
class PoolLimit
{
public:
    explicit PoolLimit(size_t stores)
        : m_old(storefiles::OpenLimit())
    {
        storefiles::SetOpenLimit(stores);
    }
    ~PoolLimit() { storefiles::SetOpenLimit(m_old); }

private:
    size_t m_old;
};

int OpenHandles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

QString Cell(int store, int column, int row)
{
    return QStringLiteral("s%1 r%2 c%3").arg(store).arg(row).arg(column);
}

void FillRow(TTabularData &store, int index, int row)
{
    const QString texts[3] = {Cell(index, 0, row), Cell(index, 1, row), Cell(index, 2, row)};
    const QStringView cells[3] = {texts[0], texts[1], texts[2]};
    ASSERT_TRUE(store.SetRow(row, cells, 3)) << store.FullReason().toStdString();
}

void ExpectRows(TTabularData &store, int index, int rows)
{
    for (int row = 0; row < rows; ++row) {
        const QList<QString> cells = store.GetRow(row);
        ASSERT_EQ(cells.size(), 3);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(cells.at(c), Cell(index, c, row)) << "store " << index << " row " << row;
    }
}

std::vector<std::unique_ptr<TTabularData>> MakeStores(int count)
{
    std::vector<std::unique_ptr<TTabularData>> stores;
    for (int i = 0; i < count; ++i) {
        stores.push_back(std::make_unique<TTabularData>());
        stores.back()->SetColumnCount(3);
    }
    return stores;
}

} // namespace

// Writes spread over many stores in turn (each store's gathered writes must
// reach its file before the pool closes it) read back whole, with no more
// than the pool's handles open.
TEST(StoreFiles, ManyStoresKeepFewHandlesOpenAndLoseNothing)
{
    PrivateTemp temp;
    PoolLimit limit(4);
    const int before = OpenHandles();
    auto stores = MakeStores(120);
    constexpr int Rows = 45; // rows past 20 are gathered before they reach the index file
    for (int row = 0; row < Rows; ++row)
        for (int i = 0; i < int(stores.size()); ++i)
            FillRow(*stores[size_t(i)], i, row);
    EXPECT_LE(storefiles::OpenCount(), 4u);
    EXPECT_LE(OpenHandles(), before + 4 * 2 + 2); // the folder's lock besides
    for (int i = int(stores.size()) - 1; i >= 0; --i)
        ExpectRows(*stores[size_t(i)], i, Rows);
    for (int n = 0; n < 300; ++n) {
        const int i = int(QRandomGenerator::global()->bounded(int(stores.size())));
        const int row = int(QRandomGenerator::global()->bounded(Rows));
        ASSERT_EQ(stores[size_t(i)]->GetCell(1, row), Cell(i, 1, row));
    }
    EXPECT_LE(storefiles::OpenCount(), 4u);
    stores.clear();
    EXPECT_EQ(storefiles::OpenCount(), 0u);
    EXPECT_LE(OpenHandles(), before + 2);
}

// A writer that is done closes its files; a read opens them again.
TEST(StoreFiles, ClosedFilesOpenAgainOnRead)
{
    PrivateTemp temp;
    TTabularData store;
    store.SetColumnCount(3);
    for (int row = 0; row < 30; ++row)
        FillRow(store, 7, row);
    EXPECT_TRUE(store.FilesOpen());
    store.CloseFiles();
    EXPECT_FALSE(store.FilesOpen());
    ExpectRows(store, 7, 30);
    EXPECT_TRUE(store.FilesOpen());
    // Writing after a close goes on where it stopped.
    store.CloseFiles();
    FillRow(store, 7, 30);
    ExpectRows(store, 7, 31);
}

// Far more stores than the process may open handles.
TEST(StoreFiles, MoreStoresThanTheHandleLimit)
{
    PrivateTemp temp;
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit lowered = old;
    lowered.rlim_cur = std::min<rlim_t>(OpenHandles() + 40, old.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    {
        PoolLimit limit(storefiles::DefaultOpenLimit);
        auto stores = MakeStores(400);
        for (int i = 0; i < int(stores.size()); ++i)
            for (int row = 0; row < 3; ++row)
                FillRow(*stores[size_t(i)], i, row);
        for (int i = 0; i < int(stores.size()); ++i)
            ExpectRows(*stores[size_t(i)], i, 3);
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
}

// One thread fills stores while another reads other stores: the pool closes
// the files of whichever rests, never those at work, and waits for neither.
TEST(StoreFiles, WriterAndReaderThreadsShareThePool)
{
    PrivateTemp temp;
    PoolLimit limit(3);
    auto written = MakeStores(10);
    auto read = MakeStores(10);
    for (int i = 0; i < 10; ++i)
        for (int row = 0; row < 25; ++row)
            FillRow(*read[size_t(i)], 100 + i, row);
    std::thread writer([&] {
        for (int row = 0; row < 200; ++row)
            for (int i = 0; i < 10; ++i)
                FillRow(*written[size_t(i)], i, row);
    });
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < 10; ++i)
            ExpectRows(*read[size_t(i)], 100 + i, 25);
    writer.join();
    for (int i = 0; i < 10; ++i)
        ExpectRows(*written[size_t(i)], i, 200);
}

// Other threads mark their stores' use while the pool sorts them by age (a
// reader marks each read). Each mark is read once per trim, so a mark that
// moves meanwhile cannot make the sort run past the ends of its list (it
// once crashed the test above under load); the oldest mark taken is closed.
TEST(StoreFiles, UseMarksThatMoveDuringATrimAreTakenOnce)
{
    struct MovingMark : IPooledFiles {
        explicit MovingMark(quint64 first) : first(first) {}
        bool TryCloseFiles() override
        {
            closed = true;
            return true;
        }
        // Each read sees a later use on another store's thread: the marks
        // overtake each other.
        quint64 LastUse() const override { return first + 1000 * quint64(++reads); }
        quint64 first;
        mutable int reads = 0;
        bool closed = false;
    };
    PoolLimit limit(64);
    std::vector<std::unique_ptr<MovingMark>> stores;
    for (int i = 0; i < 40; ++i) {
        stores.push_back(std::make_unique<MovingMark>(quint64(40 - i)));
        storefiles::Opened(stores.back().get());
    }
    for (auto &store : stores)
        store->reads = 0;
    storefiles::SetOpenLimit(39);
    int closed = 0;
    for (int i = 0; i < 40; ++i) {
        closed += stores[size_t(i)]->closed ? 1 : 0;
        EXPECT_LE(stores[size_t(i)]->reads, 1) << "store " << i;
    }
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(stores.back()->closed) << "the oldest mark (1) goes";
    for (auto &store : stores)
        storefiles::Forget(store.get());
}

// The folders that ended processes left are removed; those of running
// processes, and other entries, stay.
TEST(StoreFiles, FoldersOfEndedProcessesAreRemoved)
{
    PrivateTemp temp;
    const QString base = temp.Path() + QLatin1Char('/');
    const auto makeFolder = [&](const QString &name, bool withLock) {
        EXPECT_TRUE(QDir().mkpath(base + name));
        QFile data(base + name + QStringLiteral("/qzd123456.tmp"));
        EXPECT_TRUE(data.open(QIODevice::WriteOnly));
        if (withLock) {
            QFile lock(base + name + QStringLiteral("/.lock"));
            EXPECT_TRUE(lock.open(QIODevice::WriteOnly));
        }
    };
    // A process that has ended: its id is free now.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);

    makeFolder(QStringLiteral("tabrix-store-%1-aaaaaa").arg(child), true);  // killed: its lock is free
    makeFolder(QStringLiteral("tabrix-store-%1-bbbbbb").arg(child), false); // no lock, process gone
    makeFolder(QStringLiteral("tabrix-store-%1-cccccc").arg(::getppid()), false); // no lock, process runs
    makeFolder(QStringLiteral("tabrix-store-%1-dddddd").arg(child), true);  // locked by a running process
    makeFolder(QStringLiteral("something-else"), true);
    const QByteArray held = QFile::encodeName(base + QStringLiteral("tabrix-store-%1-dddddd/.lock").arg(child));
    const int holder = ::open(held.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    // The first store in this temporary folder sweeps it.
    {
        TTabularData store;
        store.SetCell(0, 0, QStringLiteral("x"));
    }
    QStringList left = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    left.removeIf([](const QString &name) { return name.startsWith(QStringLiteral("tabrix-store-%1-").arg(::getpid())); });
    QStringList expected{QStringLiteral("something-else"), QStringLiteral("tabrix-store-%1-cccccc").arg(::getppid()),
                         QStringLiteral("tabrix-store-%1-dddddd").arg(child)};
    expected.sort();
    EXPECT_EQ(left, expected) << left.join(',').toStdString();
    ::close(holder);
    // Once the lock is free the folder goes at the next sweep.
    EXPECT_EQ(storefiles::RemoveDeadProcessFolders(temp.Path()), 1);
}
