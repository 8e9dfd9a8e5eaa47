/*
 * Replaces a file in one step, so that a reader finds either the old content or the complete new
 * one. A TSafeFile goes through Create or Open, then writing, then Commit; Discard ends it early,
 * and the destructor calls it unless Commit succeeded. A non-empty m_temp means that a temporary
 * file exists and is this object's to remove. The free functions cover whole-buffer writes and the
 * questions and wording around replacing a file.
 */
#include "app/safefile.h"

#include "app/msgbox.h"
#include "app/textutil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The process's file-creation mask, read without changing it (other threads
// may be creating files).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "Umask: 0022" gives 022, so a new file gets 0666 & ~022 =
                // 0644.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    // The customary mask, used when the status file cannot be read or has no such line.
    return 022;
}

// The file a link names, followed to its end; the path itself otherwise.
QString finalTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // Empty for a link whose target does not exist; the path the link names is then used, so
        // that the missing file is created and the link stays.
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            return resolved;
        return info.symLinkTarget();
    }
    return info.absoluteFilePath();
}
} // namespace

TSafeFile::TSafeFile(const QString &target)
    : m_target(target)
{
}

TSafeFile::~TSafeFile()
{
    if (!m_committed)
        Discard();
}

bool TSafeFile::Create(QString *error)
{
    // Drops the temporary file of an earlier round, so the same object can be used again.
    Discard();
    m_committed = false;
    if (m_target.isEmpty()) {
        if (error)
            *error = QStringLiteral("No output file was given");
        return false;
    }
    const QFileInfo target(finalTarget(m_target));
    if (target.isDir()) {
        if (error)
            *error = QStringLiteral("A folder has that name: ") + m_target;
        return false;
    }
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // For "out.csv" the name is like ".out.csv.aB3xYz.part", with the X's replaced by random
    // characters.
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".") + target.fileName()
                                                      + QStringLiteral(".XXXXXX.part")));
    // `temp` is destroyed when this method returns, but its file has to stay for the writer.
    temp.setAutoRemove(false);
    if (!temp.open()) {
        if (error)
            *error = QStringLiteral("Unable to create a file in ") + target.absolutePath() + QStringLiteral(": ")
                     + temp.errorString();
        return false;
    }
    m_temp = temp.fileName();
    temp.close();
    return true;
}

bool TSafeFile::Open(QString *error)
{
    if (!Create(error))
        return false;
    // File() dereferences this pointer, so it may be used only between a successful Open() and the
    // next Commit() or Discard().
    m_file = std::make_unique<QFile>(m_temp);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("Unable to write ") + m_temp + QStringLiteral(": ") + m_file->errorString();
        Discard();
        return false;
    }
    return true;
}

bool TSafeFile::Commit(QString *error)
{
    // Every failure discards the temporary file as well, so a failed Commit cannot be repeated
    // without writing again.
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        Discard();
        return false;
    };
    if (m_temp.isEmpty())
        return fail(QStringLiteral("Nothing was written for ") + m_target);
    // Skipped for writers that used TempPath(), which must have closed their file by now. Buffered
    // bytes may reach the disk only at the flush, so a full disk can first show here.
    if (m_file && m_file->isOpen()) {
        const bool flushed = m_file->flush();
        m_file->close();
        if (!flushed || m_file->error() != QFileDevice::NoError)
            return fail(QStringLiteral("Unable to write ") + m_target + QStringLiteral(": ") + m_file->errorString());
    }
    m_file.reset();
    const QByteArray temp = QFile::encodeName(m_temp);
    const QByteArray target = QFile::encodeName(finalTarget(m_target));
    // The new file gets the old one's permissions, or those of any new file.
    struct stat old = {};
    // QTemporaryFile creates its file for the owner only; without this mode, a replaced file would
    // lose the access that others had.
    const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    ::chmod(temp.constData(), mode);
    // On the disk before it takes the old file's place.
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        // Saved before the strings are built and the file is removed, since those calls can change
        // errno.
        const int code = errno;
        return fail(QStringLiteral("Unable to put ") + m_target + QStringLiteral(" in place: ")
                    + QString::fromLocal8Bit(std::strerror(code)));
    }
    // The temporary name no longer exists after the rename, so a later Discard has nothing to
    // delete.
    m_temp.clear();
    m_committed = true;
    return true;
}

void TSafeFile::Discard()
{
    // Closed before the removal; with nothing open and no name kept, a repeated call does nothing.
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    if (!m_temp.isEmpty()) {
        QFile::remove(m_temp);
        m_temp.clear();
    }
}

bool WriteFileSafely(const QString &path, const QByteArray &bytes, QString *error)
{
    // The save file of the text helpers already writes beside the target and
    // renames it in place; this names the file in its reason.
    QString reason;
    if (WriteBufferToFile(bytes, path, &reason))
        return true;
    if (error)
        *error = QStringLiteral("Unable to write ") + path + QStringLiteral(": ") + reason;
    return false;
}

bool ConfirmReplaceFile(const QString &path)
{
    // An empty path also gives true without a question, so the caller has to reject it itself.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    return AskYesNo(path + QStringLiteral(" already exists.\nDo you want to replace it?"));
}

QString FileKeptText(const QString &path)
{
    return QFileInfo::exists(path) ? path + QStringLiteral(" was left as it was")
                                   : QStringLiteral("nothing was written to ") + path;
}
