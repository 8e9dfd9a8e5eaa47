#include "results/storefiles.h"

#include "app/msgbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace storefiles {
namespace {

const char FolderPrefix[] = "tabrix-store-";
const char LockName[] = ".lock";

// The folders this process made, one per temporary folder it used, with the
// lock that marks each as in use. They go when the process ends.
struct MadeFolder {
    QString temp;
    QString path;
    int lockFd = -1;
};

class Folders
{
public:
    ~Folders()
    {
        for (MadeFolder &made : m_made) {
            QDir(made.path).removeRecursively();
            if (made.lockFd >= 0)
                ::close(made.lockFd);
        }
    }

    QString Get(QString *error)
    {
        std::lock_guard lock(m_mutex);
        const QString temp = QDir::tempPath();
        if (temp.isEmpty()) {
            // The folder named as temporary folder does not exist.
            if (error) {
                const QString named = qEnvironmentVariable("TMPDIR");
                *error = (named.isEmpty() ? QStringLiteral("The temporary folder") : named) + QStringLiteral(": ")
                         + QString::fromLocal8Bit(std::strerror(ENOENT));
            }
            return QString();
        }
        for (const MadeFolder &made : m_made) {
            struct stat info {};
            if (made.temp == temp && ::lstat(QFile::encodeName(made.path).constData(), &info) == 0
                && S_ISDIR(info.st_mode))
                return made.path;
        }
        RemoveDeadProcessFolders(temp);
        QByteArray pattern = QFile::encodeName(temp);
        if (!pattern.endsWith('/'))
            pattern += '/';
        pattern += FolderPrefix + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            if (error)
                *error = temp + QStringLiteral(": ") + GetLastErrorText();
            return QString();
        }
        MadeFolder made;
        made.temp = temp;
        made.path = QFile::decodeName(pattern);
        const QByteArray lockPath = pattern + '/' + LockName;
        made.lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made.lockFd >= 0)
            ::flock(made.lockFd, LOCK_EX | LOCK_NB);
        // Without its lock the folder still serves; a sweep then goes by the
        // process id in its name.
        m_made.push_back(made);
        return made.path;
    }

    bool IsOwn(const QString &path)
    {
        return std::any_of(m_made.begin(), m_made.end(), [&](const MadeFolder &made) {
            return QFileInfo(made.path).fileName() == QFileInfo(path).fileName();
        });
    }

    std::recursive_mutex m_mutex;

private:
    std::vector<MadeFolder> m_made;
};

Folders &folders()
{
    static Folders instance;
    return instance;
}

// Whether the process that made the folder has ended.
bool ownerEnded(const QByteArray &folder, const QString &name)
{
    const QByteArray lockPath = folder + '/' + LockName;
    const int fd = ::open(lockPath.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }
    // No lock file: the process id in the name tells.
    const QString rest = name.mid(int(sizeof FolderPrefix) - 1);
    bool ok = false;
    const qint64 pid = rest.section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Pool state.
std::mutex gPoolMutex;
std::vector<IPooledFiles *> gOpen;
size_t gLimit = DefaultOpenLimit;
std::atomic<quint64> gUse{0};

// Closes the least recently used files beyond `limit`, never `keep`'s.
void trimLocked(IPooledFiles *keep, size_t limit)
{
    while (gOpen.size() > limit) {
        // Other threads mark their stores' use while this sorts, so the
        // marks are taken once: a comparison that changes its answer during
        // the sort may send std::sort past the ends of the list.
        std::vector<std::pair<quint64, IPooledFiles *>> byAge;
        for (IPooledFiles *files : gOpen)
            if (files != keep)
                byAge.emplace_back(files->LastUse(), files);
        std::sort(byAge.begin(), byAge.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        bool closed = false;
        for (const auto &[use, files] : byAge) {
            if (files->TryCloseFiles()) {
                gOpen.erase(std::find(gOpen.begin(), gOpen.end(), files));
                closed = true;
                break;
            }
        }
        if (!closed)
            return; // every other store is at work: over the limit for now
    }
}

} // namespace

QString ProcessFolder(QString *error)
{
    return folders().Get(error);
}

int RemoveDeadProcessFolders(const QString &tempFolder)
{
    if (tempFolder.isEmpty())
        return 0;
    Folders &own = folders();
    std::lock_guard lock(own.m_mutex);
    const QDir dir(tempFolder);
    const QStringList names =
        dir.entryList({QString::fromLatin1(FolderPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    int removed = 0;
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (own.IsOwn(path) || !ownerEnded(native, name))
            continue;
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

quint64 NextUse()
{
    return gUse.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Opened(IPooledFiles *files)
{
    std::lock_guard lock(gPoolMutex);
    if (std::find(gOpen.begin(), gOpen.end(), files) == gOpen.end())
        gOpen.push_back(files);
    trimLocked(files, gLimit);
}

void Forget(IPooledFiles *files)
{
    std::lock_guard lock(gPoolMutex);
    const auto at = std::find(gOpen.begin(), gOpen.end(), files);
    if (at != gOpen.end())
        gOpen.erase(at);
}

int CloseIdle(IPooledFiles *except)
{
    std::lock_guard lock(gPoolMutex);
    const size_t before = gOpen.size();
    trimLocked(except, except && std::find(gOpen.begin(), gOpen.end(), except) != gOpen.end() ? 1 : 0);
    return int(before - gOpen.size());
}

void SetOpenLimit(size_t stores)
{
    std::lock_guard lock(gPoolMutex);
    gLimit = std::max<size_t>(stores, 1);
    trimLocked(nullptr, gLimit);
}

size_t OpenLimit()
{
    std::lock_guard lock(gPoolMutex);
    return gLimit;
}

size_t OpenCount()
{
    std::lock_guard lock(gPoolMutex);
    return gOpen.size();
}

} // namespace storefiles
