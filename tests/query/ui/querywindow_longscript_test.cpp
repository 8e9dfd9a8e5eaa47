// Long scripts in the query window: a result tab per statement costs no open
// file handle once its rows are stored, and a run that fails on an error of
// the program's own ends, so that Stop and Close work.
#include "querywindow_support.h"

#include "results/storefiles.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QDir>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <sys/resource.h>

using namespace querytest;

namespace {

// Lowers the process's open-file limit while it lives.
class HandleLimit
{
public:
    explicit HandleLimit(rlim_t limit)
    {
        m_ok = ::getrlimit(RLIMIT_NOFILE, &m_old) == 0;
        struct rlimit lowered = m_old;
        lowered.rlim_cur = std::min<rlim_t>(limit, m_old.rlim_max);
        m_ok = m_ok && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~HandleLimit()
    {
        if (m_ok)
            ::setrlimit(RLIMIT_NOFILE, &m_old);
    }
    bool Ok() const { return m_ok; }

private:
    struct rlimit m_old {};
    bool m_ok = false;
};

// Handles open in this process now.
int OpenHandles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// Store files ("qzi...tmp", "qzd...tmp") anywhere below the folder.
QStringList StoreFilesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("qz?*.tmp")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Points the temporary folder elsewhere while it lives.
class TempFolderAt
{
public:
    explicit TempFolderAt(const QString &path)
        : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TempFolderAt()
    {
        if (m_old.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }

private:
    QByteArray m_old;
};

QString Statements(int count)
{
    QStringList parts;
    for (int i = 1; i <= count; ++i)
        parts << QStringLiteral("select %1").arg(i);
    return parts.join(QStringLiteral("\nGO\n"));
}

} // namespace

class QueryWindowLongScript : public QueryWindowTest
{
};

// 2,000 result tabs under a limit of 256 handles: the run completes, every
// tab reads its own row, the window closes and the store files go with it.
TEST_F(QueryWindowLongScript, TwoThousandResultTabsUnderALowHandleLimit)
{
    const QString temp = testenv::NewFolder(QStringLiteral("tmp-long"));
    TempFolderAt folder(temp);
    HandleLimit limit(256);
    ASSERT_TRUE(limit.Ok());
    const int before = OpenHandles();
    ASSERT_LT(before, 200) << "the test starts with too many handles open";

    constexpr int Count = 2000;
    ASSERT_TRUE(Run(Statements(Count), 280000)) << "the run did not end";
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Requests().first().text.toStdString() : std::string());
    EXPECT_FALSE(window->activeMessages->toPlainText().contains(QStringLiteral("Unable")));

    const QList<TVirtualStringGrid *> grids = window->ResultDisplay()->ResultGrids();
    ASSERT_EQ(grids.size(), Count);
    // Resting stores hold no handle: only the pool's few stay open.
    EXPECT_LE(storefiles::OpenCount(), storefiles::OpenLimit());
    EXPECT_LE(OpenHandles(), before + int(storefiles::OpenLimit()) * 2 + 16);
    for (int k = 0; k < Count; k += 97) {
        EXPECT_EQ(grids.at(k)->GetCell(1, 1), QString::number(k + 1)) << "tab " << k;
        EXPECT_FALSE(grids.at(k)->GridModel()->IsStoreFull()) << grids.at(k)->GridModel()->StoreFullReason().toStdString();
    }
    // Every tab can still be read after the others were.
    EXPECT_EQ(grids.last()->GetCell(1, 1), QString::number(Count));
    EXPECT_EQ(grids.first()->GetCell(1, 1), QStringLiteral("1"));
    EXPECT_EQ(StoreFilesBelow(temp).size(), Count * 2);

    window->txtQuery->setModified(false);
    EXPECT_TRUE(window->close());
    QApplication::processEvents();
    EXPECT_TRUE(StoreFilesBelow(temp).isEmpty()) << StoreFilesBelow(temp).first().toStdString();
}

// A run whose first result cannot get its store (the temporary folder is
// gone) stops with one box that names the folder and the system's reason;
// the window leaves its running state, runs again and closes. A short script
// runs on the statement worker.
TEST_F(QueryWindowLongScript, RunFailingInItsSetupEndsTheRunningState)
{
    const QString missing = testenv::NewFolder(QStringLiteral("tmp-gone")) + QStringLiteral("/missing");
    {
        TempFolderAt folder(missing);
        ASSERT_TRUE(Run(QStringLiteral("select 1\nGO\nselect 2\nGO\nselect 3"), 60000)) << "the run did not end";
        EXPECT_FALSE(window->IsRunning());
        EXPECT_TRUE(window->btnRunQuery->isEnabled());
        EXPECT_FALSE(window->btnStopQuery->isEnabled());
        ASSERT_EQ(boxes.Count(), 1);
        const QString text = boxes.Requests().first().text;
        EXPECT_TRUE(text.contains(QStringLiteral("Unable to create temp files to hold data"))) << text.toStdString();
        EXPECT_TRUE(text.contains(missing)) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("statement 1 of 3"))) << text.toStdString();
        // The statements after it did not run.
        EXPECT_TRUE(window->ResultDisplay()->ResultGrids().isEmpty());
        // Stop does nothing harmful once nothing runs.
        window->btnStopQueryClick();
        EXPECT_TRUE(WaitUntil([this] { return window->btnRunQuery->isEnabled(); }, 10000));
    }
    // With the folder back the window runs again.
    ASSERT_TRUE(Run(QStringLiteral("select 5"), 60000));
    ASSERT_EQ(window->ResultDisplay()->ResultGrids().size(), 1);
    EXPECT_EQ(window->ResultDisplay()->ResultGrids().first()->GetCell(1, 1), QStringLiteral("5"));
    window->txtQuery->setModified(false);
    EXPECT_TRUE(window->close());
}

// The same for a long script, which runs on the user-interface thread.
TEST_F(QueryWindowLongScript, LongRunFailingEndsTheRunningState)
{
    const QString missing = testenv::NewFolder(QStringLiteral("tmp-gone2")) + QStringLiteral("/missing");
    TempFolderAt folder(missing);
    ASSERT_TRUE(Run(Statements(40), 60000)) << "the run did not end";
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(window->btnRunQuery->isEnabled());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Requests().first().text.contains(missing));
    EXPECT_TRUE(boxes.Requests().first().text.contains(QStringLiteral("statement 1 of 40")));
    EXPECT_TRUE(window->ResultDisplay()->ResultGrids().isEmpty());
    window->txtQuery->setModified(false);
    EXPECT_TRUE(window->close());
}
