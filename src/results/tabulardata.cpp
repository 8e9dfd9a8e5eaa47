/*
 * Keeps the text of a result grid in two temporary files instead of in memory. The data file holds
 * UTF-16 text, little-endian, added at its end; the index file holds 8 bytes per cell, offset then
 * length, so a cell's place follows from row, column and column count. Writes collect in one
 * cached row record and two block buffers, which have to reach the files before a read there can
 * see them. The storefiles pool may close an idle store's files, so file access starts with
 * UseFiles while m_lock is held. A failed write marks the store full, which stops further writes
 * but not reads.
 */
#include "results/tabulardata.h"

#include <QFileInfo>

#include "app/msgbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {
// Debug lines stay off until this category is enabled, because its threshold is set to warnings.
Q_LOGGING_CATEGORY(lcResults, "tabrix.results", QtWarningMsg)

constexpr size_t DataBlockSize = 256 * 1024;
// The largest qint32. Index entries keep offsets and lengths as qint32, so the data file must not
// grow past what they can address. The constructor copies this value, so a later change affects
// new stores and not existing ones.
qint64 gDefaultDataLimit = 0x7fffffff;
constexpr size_t IndexBlockSize = 64 * 1024;
// Rows below this one reach the index file cell by cell.
constexpr int CellByCellRows = 20;

QString errnoText()
{
    return GetLastErrorText();
}

// Creates a new file "<folder>/<prefix>XXXXXX.tmp" with a unique name,
// readable and writable by its owner only. Returns the handle, -1 on failure
// (errno says why).
int createPrivateTempFile(const QString &folder, const char *prefix, QString &name)
{
    QByteArray pattern = QFile::encodeName(folder);
    if (!pattern.endsWith('/'))
        pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX.tmp";
    int fd;
    do {
        // The 4 is the length of ".tmp", which tells mkostemps where the six X characters end. It
        // replaces them inside pattern, so the name can be read back from there. O_CLOEXEC keeps
        // the handle out of programs started by this process.
        fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    name = QFile::decodeName(pattern);
    return fd;
}

// Opens an existing store file for reading and writing; -1 on failure.
int openStoreFile(const QString &name)
{
    const QByteArray native = QFile::encodeName(name);
    int fd;
    do {
        // There is no O_CREAT, so a store file that has vanished is an error and not a new empty
        // file. O_NOFOLLOW makes the open fail when the name has become a symbolic link.
        fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The first size a block buffer takes; it doubles from there.
constexpr size_t FirstBufferSize = 4096;

// Resets the caller's variable as well, so a second call on the same handle does nothing and
// cannot close a number that has been given out again.
void closeHandle(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Repeats the read until size bytes are there or the file ends. The result can be short, at the
// end of the file or when an error follows some good bytes; -1 means that nothing was read before
// the error. Callers therefore compare the count with what they need.
ssize_t preadAll(int fd, char *buffer, size_t size, qint64 offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + qint64(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? ssize_t(done) : -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}
} // namespace

void StoreDebugOutput(const QString &text)
{
    qCDebug(lcResults).noquote() << text;
}

// ---------------------------------------------------------------------------
// Gathered writes

bool TTabularData::PendingWrites::Put(qint64 offset, const char *data, size_t size, QString *error)
{
    // The buffer holds one unbroken stretch of the file. With start 100 and used 20, a write at
    // 120 extends it and a write at 108 replaces bytes inside it, while one at 130 would leave a
    // gap, so the stretch is written out and a new one begins.
    if (used > 0) {
        const qint64 end = start + qint64(used);
        if (offset >= start && offset <= end && size_t(offset - start) + size <= capacity) {
            const size_t at = size_t(offset - start);
            // Without memory for a larger buffer the store still works, only with more system
            // calls. The gathered bytes go out first, so that older bytes do not later overwrite
            // this newer write.
            if (!Reserve(at + size))
                return WriteOut(error) && WriteDirect(offset, data, size, error);
            std::memcpy(bytes.get() + at, data, size);
            // A write inside the stretch must not shorten it, hence the maximum.
            used = std::max(used, at + size);
            return true;
        }
        if (!WriteOut(error))
            return false;
    }
    if (size > capacity || !Reserve(size)) // larger than a block: straight to the file
        return WriteDirect(offset, data, size, error);
    start = offset;
    std::memcpy(bytes.get(), data, size);
    used = size;
    return true;
}

// Grows by doubling: from 4096 bytes, a request for 9000 gives 16384. The cut to capacity still
// leaves enough room because Put never asks for more than capacity. Returns false when memory runs
// out, with the old buffer and its contents untouched.
bool TTabularData::PendingWrites::Reserve(size_t size)
{
    if (size <= allocated)
        return true;
    size_t grown = std::max(allocated * 2, FirstBufferSize);
    while (grown < size)
        grown *= 2;
    grown = std::min(grown, capacity);
    std::unique_ptr<char[]> larger(new (std::nothrow) char[grown]);
    if (!larger)
        return false;
    if (used > 0)
        std::memcpy(larger.get(), bytes.get(), used);
    bytes = std::move(larger);
    allocated = grown;
    return true;
}

// Drops gathered bytes without writing them. Whoever still needs them has to call WriteOut first,
// as CloseFilesLocked does through FlushLocked.
void TTabularData::PendingWrites::Free()
{
    bytes.reset();
    allocated = 0;
    used = 0;
}

bool TTabularData::PendingWrites::WriteOut(QString *error)
{
    if (used == 0)
        return true;
    const size_t size = used;
    // The buffer counts as empty from here on, whether or not the write succeeds; a failure is
    // reported once, through error, and the bytes are not tried again. The memory stays allocated
    // for the next stretch.
    used = 0;
    return WriteDirect(start, bytes.get(), size, error);
}

// Writes at an explicit offset, past the buffer, so the caller must see to it that no gathered
// bytes overlap this range. pwrite may take only part of the data, so the loop goes on from where
// it stopped.
bool TTabularData::PendingWrites::WriteDirect(qint64 offset, const char *data, size_t size, QString *error)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + qint64(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (done != size) {
        const QString reason = errnoText();
        if (error)
            *error = QStringLiteral("Data written to file does not equal expected size. Expected size = %1, actually written = %2")
                         .arg(size)
                         .arg(done)
                + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')'));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Life

TTabularData::TTabularData()
{
    // The capacities come before anything is written, since Put compares sizes with them.
    // CreateTempFiles may throw, and then no destructor runs for this object.
    m_pendingIndex.capacity = IndexBlockSize;
    m_pendingData.capacity = DataBlockSize;
    m_dataLimit = gDefaultDataLimit;
    CreateTempFiles();
    // Row -1 stands for "no row yet": the first append is row 0, and no cached record matches a
    // real row.
    m_lastRow = -1;
    m_cachedRow = -1;
    SetColumnCount(5);
}

TTabularData::~TTabularData()
{
    // Out of the pool first: from then on no other store closes these files.
    storefiles::Forget(this);
    QMutexLocker lock(&m_lock);
    ReleaseFiles();
}

// Makes both handles usable, opening the files again if the pool has closed them. The caller holds
// m_lock. Returns false once the names are gone after ReleaseFiles, or when an open fails, which
// also marks the store full.
bool TTabularData::UseFiles()
{
    // Stamped on every call, even when the files are open, so that the store's last use stays
    // current for the pool.
    m_lastUse.store(storefiles::NextUse(), std::memory_order_relaxed);
    if (m_indexHandle >= 0)
        return true;
    if (m_indexFileName.isEmpty())
        return false;
    int index = openStoreFile(m_indexFileName);
    int data = index >= 0 ? openStoreFile(m_dataFileName) : -1;
    if ((index < 0 || data < 0) && (errno == EMFILE || errno == ENFILE)) {
        // Out of handles: other stores that rest give theirs back.
        closeHandle(index);
        if (storefiles::CloseIdle(this) > 0) {
            index = openStoreFile(m_indexFileName);
            data = index >= 0 ? openStoreFile(m_dataFileName) : -1;
        }
    }
    if (index < 0 || data < 0) {
        const QString reason = errnoText();
        const QString name = index < 0 ? m_indexFileName : m_dataFileName;
        closeHandle(index);
        closeHandle(data);
        MarkFull(QStringLiteral("Unable to open the result store file %1: %2").arg(name, reason));
        return false;
    }
    // Both handles are set together, after both opens have succeeded, which is why the test of
    // m_indexHandle alone at the top is enough.
    m_indexHandle = index;
    m_dataHandle = data;
    m_pendingIndex.fd = index;
    m_pendingData.fd = data;
    storefiles::Opened(this);
    return true;
}

// Gives back handles and buffers but keeps the file names, so UseFiles can open the same files
// later. The flush has to come first, as it needs the handles and the buffers.
void TTabularData::CloseFilesLocked()
{
    if (m_indexHandle >= 0)
        FlushLocked();
    m_pendingIndex.Free();
    m_pendingData.Free();
    closeHandle(m_indexHandle);
    closeHandle(m_dataHandle);
    m_pendingIndex.fd = -1;
    m_pendingData.fd = -1;
}

// Does not wait for a busy store. UseFiles asks the pool for handles while holding its own store's
// lock, so two stores waiting for each other here could block for good.
bool TTabularData::TryCloseFiles()
{
    if (!m_lock.tryLock())
        return false;
    CloseFilesLocked();
    m_lock.unlock();
    return true;
}

void TTabularData::CloseFiles()
{
    // Under the lock: a use on another thread meanwhile would open the files
    // again and join the pool again.
    QMutexLocker lock(&m_lock);
    CloseFilesLocked();
    storefiles::Forget(this);
}

void TTabularData::ReleaseFiles()
{
    // The files go: what is still gathered is not written.
    m_pendingIndex.Free();
    m_pendingData.Free();
    // With the buffers emptied and this flag off, FlushLocked inside CloseFilesLocked finds
    // nothing to write to files that are about to be deleted.
    m_cachedRecordChanged = false;
    CloseFilesLocked();
    if (!m_dataFileName.isEmpty())
        ::unlink(QFile::encodeName(m_dataFileName).constData());
    if (!m_indexFileName.isEmpty())
        ::unlink(QFile::encodeName(m_indexFileName).constData());
    m_dataFileName.clear();
    m_indexFileName.clear();
}

void TTabularData::CreateTempFiles()
{
    QMutexLocker lock(&m_lock);
    const auto fail = [this](const QString &what) {
        const QString text = QStringLiteral("Unable to create temp files to hold data\n") + what;
        StoreDebugOutput(text);
        // An exception out of the constructor skips the destructor, so the files and handles made
        // so far are released here.
        ReleaseFiles();
        throw std::runtime_error(text.toStdString());
    };
    QString error;
    const QString folder = storefiles::ProcessFolder(&error);
    if (folder.isEmpty())
        fail(error);
    // Out of handles: other stores that rest give theirs back, and it is
    // tried once more.
    const auto create = [&folder](const char *prefix, QString &name) {
        int fd = createPrivateTempFile(folder, prefix, name);
        // Nothing is passed to CloseIdle as the store to spare, since this one joins the pool only
        // at the end of this method.
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && storefiles::CloseIdle(nullptr) > 0)
            fd = createPrivateTempFile(folder, prefix, name);
        return fd;
    };
    QString name;
    const int index = create("qzi", name);
    if (index < 0)
        fail(folder + QStringLiteral(": ") + errnoText());
    m_indexFileName = name;
    m_indexHandle = index; // closed by ReleaseFiles should the data file fail
    m_dataHandle = -1;
    const int data = create("qzd", name);
    if (data < 0) {
        // The reason is taken before closeHandle, because closing may change errno.
        const QString reason = errnoText();
        closeHandle(m_indexHandle);
        fail(folder + QStringLiteral(": ") + reason);
    }
    m_dataFileName = name;
    StoreDebugOutput(m_indexFileName);
    StoreDebugOutput(m_dataFileName);
    m_dataHandle = data;
    m_pendingIndex.fd = index;
    m_pendingData.fd = data;
    m_lastUse.store(storefiles::NextUse(), std::memory_order_relaxed);
    storefiles::Opened(this);
}

void TTabularData::SetColumnCount(int count)
{
    QMutexLocker lock(&m_lock);
    if (count < 0)
        count = 0;
    // A record still held for the old layout goes to the file first.
    if (m_cachedRecordChanged && UseFiles())
        WriteBackChangedRecord();
    ++m_changeCount;
    m_columnCount = count;
    m_cachedRecord.assign(size_t(count), CellPos{0, 0});
    m_cachedRow = -1;
    // Null and cut marks are keyed by row * columns + column. Under another column count the same
    // key would mean a different cell, so the marks cannot be kept.
    m_nullBits.clear();
    m_anyNull = false;
    m_cutCells.clear();
}

// Takes over files whose contents are already in place, by setting the row and column counts to
// match. Earlier cached state and marks are dropped. With rows 0 the last row becomes -1, as in a
// new store.
void TTabularData::SetLoadedExtent(int columns, int rows)
{
    QMutexLocker lock(&m_lock);
    if (m_indexHandle >= 0)
        FlushLocked();
    ++m_changeCount;
    m_columnCount = std::max(columns, 0);
    m_cachedRecord.assign(size_t(m_columnCount), CellPos{0, 0});
    m_cachedRow = -1;
    m_cachedRecordChanged = false;
    m_nullBits.clear();
    m_anyNull = false;
    m_cutCells.clear();
    m_lastRow = std::max(rows, 0) - 1;
    // New text goes after what the file already holds. The flush above matters here: bytes still
    // in the buffer would be missing from the size.
    m_dataSize = QFileInfo(m_dataFileName).size();
}

void TTabularData::SetDataSizeLimit(qint64 bytes)
{
    QMutexLocker lock(&m_lock);
    m_dataLimit = std::clamp<qint64>(bytes, 0, MaxDataFileSize);
}

void TTabularData::SetDefaultDataSizeLimit(qint64 bytes)
{
    gDefaultDataLimit = std::clamp<qint64>(bytes, 0, MaxDataFileSize);
}

// Keeps the first reason, as later failures are often just its consequences; those still go to the
// debug log.
void TTabularData::MarkFull(const QString &reason)
{
    if (!m_full) {
        m_full = true;
        m_fullReason = reason;
    }
    StoreDebugOutput(reason);
}

// ---------------------------------------------------------------------------
// Index records

bool TTabularData::AppendEmptyRowIndex(int count)
{
    if (count <= 0 || m_columnCount <= 0)
        return true;
    // Bytes of 0xff read back as offset -1 and length -1, the mark of a cell never written, which
    // ReadText turns into an empty string. As all bytes are alike, a chunk may end in the middle
    // of a record.
    static const std::vector<char> blank(IndexBlockSize, char(0xff));
    const qint64 recordSize = qint64(m_columnCount) * 8;
    // With 5 columns a record is 40 bytes. If the last row is 2 and row 6 is being stored, count
    // is 3 and bytes 120 to 239 are filled for rows 3 to 5. This relies on m_lastRow not having
    // been moved yet.
    qint64 offset = qint64(m_lastRow + 1) * recordSize;
    qint64 remaining = qint64(count) * recordSize;
    while (remaining > 0) {
        const size_t chunk = size_t(std::min<qint64>(remaining, qint64(blank.size())));
        QString error;
        if (!m_pendingIndex.Put(offset, blank.data(), chunk, &error)) {
            MarkFull(error);
            return false;
        }
        offset += qint64(chunk);
        remaining -= qint64(chunk);
    }
    return true;
}

// Reads straight from the file, so the caller opens the files and writes out the buffers first. A
// row past the end of the index gives a short read and false; record is then left as it was.
bool TTabularData::ReadIndexRecord(int row, std::vector<CellPos> &record, bool quiet)
{
    const size_t recordSize = size_t(m_columnCount) * 8;
    std::vector<char> raw(recordSize);
    const ssize_t n = preadAll(m_indexHandle, raw.data(), recordSize, qint64(row) * qint64(recordSize));
    if (n != ssize_t(recordSize)) {
        if (!quiet)
            StoreDebugOutput(QStringLiteral("Error reading index file: ") + errnoText());
        return false;
    }
    record.resize(size_t(m_columnCount));
    for (int c = 0; c < m_columnCount; ++c) {
        record[size_t(c)].offset = qFromLittleEndian<qint32>(raw.data() + c * 8);
        record[size_t(c)].length = qFromLittleEndian<qint32>(raw.data() + c * 8 + 4);
    }
    return true;
}

// Replaces the cached record, so a changed one must have been written back before; StoreCell does
// that. The buffers go out first because the wanted record may still be in them.
bool TTabularData::LoadRowIndex(int row)
{
    if (!WriteOutPending())
        return false;
    if (!ReadIndexRecord(row, m_cachedRecord, false)) {
        m_cachedRow = -1;
        return false;
    }
    m_cachedRow = row;
    m_cachedRecordChanged = false;
    return true;
}

bool TTabularData::WriteRowIndex(int row)
{
    const size_t recordSize = size_t(m_columnCount) * 8;
    // Room for 64 columns of 8 bytes; wider grids take memory from the heap.
    char stackBuffer[512];
    std::vector<char> heapBuffer;
    char *raw = stackBuffer;
    if (recordSize > sizeof stackBuffer) {
        heapBuffer.resize(recordSize);
        raw = heapBuffer.data();
    }
    for (int c = 0; c < m_columnCount; ++c) {
        qToLittleEndian<qint32>(m_cachedRecord[size_t(c)].offset, raw + c * 8);
        qToLittleEndian<qint32>(m_cachedRecord[size_t(c)].length, raw + c * 8 + 4);
    }
    QString error;
    if (!m_pendingIndex.Put(qint64(row) * qint64(recordSize), raw, recordSize, &error)) {
        MarkFull(error);
        return false;
    }
    m_cachedRecordChanged = false;
    return true;
}

// From row 20 on, a record is written when its last column arrives, so a row filled from left to
// right costs one index write. Until then it lives in m_cachedRecord, and a move to another row or
// a flush writes it back.
bool TTabularData::FlushRowIndex(int column, int row)
{
    if (column == m_columnCount - 1 || row < CellByCellRows)
        return WriteRowIndex(row);
    return true;
}

bool TTabularData::WriteBackChangedRecord()
{
    if (!m_cachedRecordChanged || m_cachedRow < 0)
        return true;
    return WriteRowIndex(m_cachedRow);
}

bool TTabularData::WriteOutPending()
{
    QString error;
    bool ok = m_pendingIndex.WriteOut(&error);
    if (!ok)
        MarkFull(error);
    // The data buffer is tried even when the index buffer has failed, so as much as possible
    // reaches the files.
    if (!m_pendingData.WriteOut(&error)) {
        MarkFull(error);
        ok = false;
    }
    return ok;
}

void TTabularData::Flush()
{
    QMutexLocker lock(&m_lock);
    FlushLocked();
}

void TTabularData::FlushLocked()
{
    // Checked before UseFiles, so that a flush with nothing to write does not reopen files the
    // pool has closed.
    const bool pending = (m_cachedRecordChanged && m_cachedRow >= 0) || m_pendingIndex.used > 0 || m_pendingData.used > 0;
    if (!pending || !UseFiles())
        return;
    // The record goes into the index buffer and the next call empties that buffer, so the order
    // cannot be swapped.
    WriteBackChangedRecord();
    WriteOutPending();
}

// Flushes before handing out the name, so that someone who opens the file by name finds the text
// stored so far.
QString TTabularData::GetDataFileName()
{
    QMutexLocker lock(&m_lock);
    FlushLocked();
    return m_dataFileName;
}

QString TTabularData::GetIndexFileName()
{
    QMutexLocker lock(&m_lock);
    FlushLocked();
    return m_indexFileName;
}

// ---------------------------------------------------------------------------
// Cells

bool TTabularData::SetCell(int column, int row, QStringView text)
{
    QMutexLocker lock(&m_lock);
    return StoreCell(column, row, text);
}

bool TTabularData::SetRow(int row, const QStringView *cells, int count)
{
    QMutexLocker lock(&m_lock);
    // The quick path is for a complete row placed directly after the last one. When AppendRow
    // declines, the loop starts again at the first column; it stops at the first cell that fails,
    // and the cells before it stay stored.
    if (count == m_columnCount && row == m_lastRow + 1 && row >= CellByCellRows && !m_full && AppendRow(row, cells))
        return true;
    for (int c = 0; c < count; ++c)
        if (!StoreCell(c, row, cells[c]))
            return false;
    return true;
}

bool TTabularData::AppendRow(int row, const QStringView *cells)
{
    qint64 bytes = 0;
    for (int c = 0; c < m_columnCount; ++c)
        bytes += qint64(cells[c].size()) * 2;
    // With a limit of 100 and 90 bytes used, cells of 3 and 4 characters need 14 bytes, so the row
    // is declined. Stored singly, the first brings the size to 96 and the second would reach 104,
    // which marks the store full.
    if (m_dataSize + bytes > m_dataLimit)
        return false; // cell by cell: what fits is stored, then the store is full
    // The pool may have closed the files of a store that rested meanwhile.
    if (!UseFiles() || !WriteBackChangedRecord())
        return false;
    if (m_anyNull)
        ClearNullMarks(row, 0, m_columnCount);
    m_lastRow = row;
    m_cachedRow = row;
    for (int c = 0; c < m_columnCount; ++c) {
        const qint64 size = qint64(cells[c].size()) * 2;
        // Texts lie end to end: cells of 3 and 4 characters starting at 100 get {100, 6} and {106,
        // 8}. An empty cell gets length 0, unlike the -1 of a cell never written, though both read
        // as empty.
        m_cachedRecord[size_t(c)] = CellPos{qint32(m_dataSize), qint32(size)};
        if (size > 0) {
            QString error;
            const char *data = reinterpret_cast<const char *>(cells[c].utf16());
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
            QByteArray swapped(size, Qt::Uninitialized);
            qToLittleEndian<char16_t>(cells[c].utf16(), cells[c].size(), swapped.data());
            data = swapped.constData();
#endif
            if (!m_pendingData.Put(m_dataSize, data, size_t(size), &error)) {
                MarkFull(error);
                return false;
            }
        }
        m_dataSize += size;
    }
    m_cachedRecordChanged = true;
    return WriteRowIndex(row);
}

// Stores one cell, new or already written. A changed cell gets its new text at the end of the data
// file; the old bytes stay there unused and still count towards the limit. The caller holds
// m_lock.
bool TTabularData::StoreCell(int column, int row, QStringView text)
{
    if (column < 0 || column >= m_columnCount || row < 0)
        return false;
    ++m_changeCount;
    // New text ends the cell's old null and cut marks, so SetNull and SetCut have to follow the
    // store of a cell, not precede it.
    if (m_anyNull)
        ClearNullMarks(row, column, 1);
    if (!m_cutCells.empty())
        ClearCutMarks(row, column, 1);
    if (m_full || !UseFiles())
        return false;
    const qint64 bytes = qint64(text.size()) * 2;
    if (m_dataSize + bytes > m_dataLimit) {
        MarkFull(QStringLiteral("The result store has reached its size limit of %1 bytes").arg(m_dataLimit));
        return false;
    }

    if (row > m_lastRow) {
        // Rows skipped over get records of never-written cells; the new row's
        // own record is written when it is flushed.
        if (!WriteBackChangedRecord() || !AppendEmptyRowIndex(row - m_lastRow - 1))
            return false;
        // Moved only after AppendEmptyRowIndex, which counts from the old last row.
        m_lastRow = row;
        m_cachedRow = row;
        m_cachedRecord.assign(size_t(m_columnCount), CellPos{-1, -1});
        m_cachedRecordChanged = false;
    } else if (row != m_cachedRow) {
        if (!WriteBackChangedRecord())
            return false;
        if (!LoadRowIndex(row)) {
            MarkFull(QStringLiteral("Unable to read the index of the result store"));
            return false;
        }
    }

    m_cachedRecord[size_t(column)] = CellPos{qint32(m_dataSize), qint32(bytes)};
    m_cachedRecordChanged = true;
    if (bytes > 0) {
        QString error;
        const char *data = reinterpret_cast<const char *>(text.utf16());
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        QByteArray swapped(bytes, Qt::Uninitialized);
        qToLittleEndian<char16_t>(text.utf16(), text.size(), swapped.data());
        data = swapped.constData();
#endif
        if (!m_pendingData.Put(m_dataSize, data, size_t(bytes), &error)) {
            MarkFull(error);
            return false;
        }
    }
    m_dataSize += bytes;
    return FlushRowIndex(column, row);
}

// The caller has opened the files and written out the data buffer. A short read gives the
// characters that were there, not an error.
QString TTabularData::ReadText(const CellPos &pos)
{
    if (pos.offset < 0 || pos.length <= 0)
        return QString();
    QString text(pos.length / 2, Qt::Uninitialized);
    const ssize_t n = preadAll(m_dataHandle, reinterpret_cast<char *>(text.data()), size_t(pos.length / 2) * 2, pos.offset);
    if (n <= 0)
        return QString();
    text.resize(n / 2);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    qFromLittleEndian<char16_t>(text.utf16(), text.size(), text.data());
#endif
    return text;
}

// The buffers are written out first because both the index record and the text are read from the
// files. A row without an index record is logged and reads as empty.
QString TTabularData::GetCell(int column, int row)
{
    QMutexLocker lock(&m_lock);
    if (column < 0 || column >= m_columnCount || row < 0) {
        StoreDebugOutput(QStringLiteral("Reading error: col =%1, row = %2").arg(column).arg(row));
        return QString();
    }
    if (!UseFiles() || !WriteOutPending())
        return QString();
    std::vector<CellPos> record;
    if (!ReadIndexRecord(row, record, true)) {
        StoreDebugOutput(QStringLiteral("Reading error: col =%1, row = %2").arg(column).arg(row));
        return QString();
    }
    return ReadText(record[size_t(column)]);
}

QList<QString> TTabularData::GetRow(int row)
{
    QMutexLocker lock(&m_lock);
    QList<QString> cells;
    cells.resize(m_columnCount);
    if (row < 0 || m_columnCount <= 0 || !UseFiles() || !WriteOutPending())
        return cells;
    std::vector<CellPos> record;
    if (!ReadIndexRecord(row, record, true)) {
        StoreDebugOutput(QStringLiteral("Reading error: col =0, row = %1").arg(row));
        return cells;
    }
    // Cells of one row usually lie side by side in the data file: read the
    // stretch that holds them at once when it is small.
    qint64 first = -1;
    qint64 end = -1;
    for (const CellPos &pos : record) {
        if (pos.offset < 0 || pos.length <= 0)
            continue;
        if (first < 0 || pos.offset < first)
            first = pos.offset;
        end = std::max(end, qint64(pos.offset) + pos.length);
    }
    if (first < 0)
        return cells;
    // A cell rewritten much later lies far from the rest of its row. Beyond this stretch, separate
    // reads avoid loading the unrelated text in between.
    constexpr qint64 OneRead = 256 * 1024;
    if (end - first > OneRead) {
        for (int c = 0; c < m_columnCount; ++c)
            cells[c] = ReadText(record[size_t(c)]);
        return cells;
    }
    QByteArray span(end - first, Qt::Uninitialized);
    const ssize_t n = preadAll(m_dataHandle, span.data(), size_t(span.size()), first);
    for (int c = 0; c < m_columnCount; ++c) {
        const CellPos &pos = record[size_t(c)];
        if (pos.offset < 0 || pos.length <= 0)
            continue;
        const qint64 at = pos.offset - first;
        // Limits each cell to the bytes that were really read. A failed read has n = -1, which
        // makes this negative, and the cell stays empty.
        const qint64 available = std::min<qint64>(pos.length, qint64(n) - at);
        if (available <= 1)
            continue;
        QString text(int(available / 2), Qt::Uninitialized);
        std::memcpy(text.data(), span.constData() + at, size_t(available / 2) * 2);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        qFromLittleEndian<char16_t>(text.utf16(), text.size(), text.data());
#endif
        cells[c] = text;
    }
    return cells;
}

// ---------------------------------------------------------------------------
// Column reads, row reordering and NULL marks

std::vector<QString> TTabularData::ReadColumn(int column, int first, int count)
{
    QMutexLocker lock(&m_lock);
    std::vector<QString> texts(size_t(std::max(count, 0)));
    if (count <= 0 || column < 0 || column >= m_columnCount || first < 0)
        return texts;
    // Unlike WriteOutPending alone, this also writes a half-filled cached record, so the index
    // blocks read below include it.
    FlushLocked();
    if (!UseFiles())
        return texts;
    const size_t recordSize = size_t(m_columnCount) * 8;
    constexpr int BlockRows = 4096;
    std::vector<char> raw;
    for (int done = 0; done < count;) {
        const int rows = std::min(BlockRows, count - done);
        raw.resize(size_t(rows) * recordSize);
        const ssize_t n = preadAll(m_indexHandle, raw.data(), raw.size(), qint64(first + done) * qint64(recordSize));
        // Only complete records count; a partial one at the end of the index is ignored.
        const int whole = n > 0 ? int(size_t(n) / recordSize) : 0;
        for (int r = 0; r < whole; ++r) {
            const char *at = raw.data() + size_t(r) * recordSize + size_t(column) * 8;
            CellPos pos{qFromLittleEndian<qint32>(at), qFromLittleEndian<qint32>(at + 4)};
            texts[size_t(done + r)] = ReadText(pos);
        }
        if (whole < rows)
            break; // rows past the index end read as empty
        done += rows;
    }
    return texts;
}

// order[i] names the old row, counted from first, that moves to first + i. With first 10 and order
// {2, 0, 1}, row 10 gets old row 12, row 11 old row 10, and row 12 old row 11. Index records and
// marks move; the text stays where it is.
bool TTabularData::PermuteRows(int first, const std::vector<int> &order)
{
    RowPermutation permutation;
    permutation.first = first;
    permutation.order = order;
    return PrepareRowPermutation(permutation) && ApplyRowPermutation(permutation);
}

bool TTabularData::PrepareRowPermutation(RowPermutation &permutation)
{
    return BuildPermutation(permutation, false);
}

bool TTabularData::BuildPermutation(RowPermutation &p, bool callerLocks)
{
    QMutex *const lock = callerLocks ? nullptr : &m_lock; // a null lock is not taken
    p.records.clear();
    p.nullBits.clear();
    p.version = 0;
    const size_t count = p.order.size();
    if (count == 0)
        return true;
    // The order must name each of 0 to count - 1 once. A repeated or missing row would duplicate
    // one record and lose another.
    std::vector<unsigned char> seen(count, 0);
    for (int from : p.order) {
        if (from < 0 || size_t(from) >= count || seen[size_t(from)])
            return false;
        seen[size_t(from)] = 1;
    }
    quint64 version = 0;
    {
        QMutexLocker guard(lock);
        if (p.first < 0 || m_columnCount <= 0)
            return false;
        FlushLocked();
        if (m_full)
            return false;
        // Remembered so that later steps, which take the lock anew, can tell whether the store has
        // changed. Version 0 means "not usable as prepared".
        version = m_changeCount;
        p.columns = m_columnCount;
    }
    const size_t recordSize = size_t(p.columns) * 8;
    const qint64 start = qint64(p.first) * qint64(recordSize);
    std::vector<char> before(count * recordSize);
    // A block at a time, so that readers on other threads wait little.
    constexpr size_t ReadStep = size_t(1) << 20;
    for (size_t done = 0; done < before.size();) {
        const size_t size = std::min(ReadStep, before.size() - done);
        QMutexLocker guard(lock);
        if (m_changeCount != version)
            version = 0; // changed meanwhile: Apply starts again
        // The pool may close the files between two steps.
        if (!UseFiles())
            return false;
        if (preadAll(m_indexHandle, before.data() + done, size, start + qint64(done)) != ssize_t(size)) {
            StoreDebugOutput(QStringLiteral("Error reading index file: ") + errnoText());
            return false;
        }
        done += size;
    }
    // Built from a separate copy, because copying within one buffer would overwrite records that
    // are still to be moved. A million rows of 5 columns need 40 MB for each of the two.
    p.records.resize(before.size());
    for (size_t i = 0; i < count; ++i)
        std::memcpy(p.records.data() + i * recordSize, before.data() + size_t(p.order[i]) * recordSize, recordSize);
    // Swapping with an empty vector frees the copy now, before memory is needed for the marks.
    std::vector<char>().swap(before);
    {
        QMutexLocker guard(lock);
        if (m_changeCount != version)
            version = 0;
        p.anyNull = m_anyNull;
        if (m_anyNull)
            p.nullBits = m_nullBits;
    }
    if (p.anyNull) {
        const quint64 columns = quint64(p.columns);
        std::vector<quint64> &bits = p.nullBits;
        const auto bit = [&bits, columns](int c, int r) {
            const quint64 at = quint64(r) * columns + quint64(c);
            return size_t(at / 64) < bits.size() && (bits[size_t(at / 64)] >> (at % 64)) & 1;
        };
        // All old marks are read before any is changed, since source and target rows share the
        // same bits.
        std::vector<unsigned char> marks(count * size_t(p.columns));
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < p.columns; ++c)
                marks[i * size_t(p.columns) + size_t(c)] = bit(c, p.first + p.order[i]);
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < p.columns; ++c) {
                const quint64 at = quint64(p.first + int(i)) * columns + quint64(c);
                const bool set = marks[i * size_t(p.columns) + size_t(c)];
                if (size_t(at / 64) >= bits.size()) {
                    // Bits past the end count as not null, so the vector grows only for a mark
                    // that is set.
                    if (!set)
                        continue;
                    bits.resize(size_t(at / 64) + 1, 0);
                }
                if (set)
                    bits[size_t(at / 64)] |= quint64(1) << (at % 64);
                else
                    bits[size_t(at / 64)] &= ~(quint64(1) << (at % 64));
            }
    }
    p.version = version;
    return true;
}

// Puts a prepared order into effect under one lock. If the store has changed since, or nothing was
// prepared, the work is done again here, and readers then wait for all of it.
bool TTabularData::ApplyRowPermutation(RowPermutation &p)
{
    QMutexLocker lock(&m_lock);
    if (p.order.empty())
        return true;
    if (p.version == 0 || p.version != m_changeCount || p.columns != m_columnCount) {
        // Prepared from another state of the store (or not at all): again,
        // from the store as it is, under this lock.
        if (!BuildPermutation(p, true))
            return false;
    }
    // WriteDirect goes past the index buffer. An older record left there would be written later,
    // over the reordered rows.
    FlushLocked();
    if (m_full || !UseFiles())
        return false;
    const qint64 start = qint64(p.first) * qint64(p.columns) * 8;
    QString error;
    if (!m_pendingIndex.WriteDirect(start, p.records.data(), p.records.size(), &error)) {
        // A partial write would mix rows: the store no longer takes writes and says why.
        MarkFull(error);
        return false;
    }
    // The cached record shows the row as it was before the move; forgetting it makes the next
    // StoreCell on an existing row load the new one.
    m_cachedRow = -1;
    m_cachedRecordChanged = false;
    if (!m_cutCells.empty()) {
        // The row at first + i came from first + order[i].
        const size_t count = p.order.size();
        const quint64 columns = quint64(p.columns);
        const quint64 low = quint64(p.first) * columns;
        const quint64 high = quint64(p.first) * columns + quint64(count) * columns;
        // Cut marks are looked up by their old row, so order is turned round: first 10 and {2, 0,
        // 1} give to = {11, 12, 10}.
        std::vector<int> to(count);
        for (size_t i = 0; i < count; ++i)
            to[size_t(p.order[i])] = p.first + int(i);
        // Collected apart from m_cutCells. Inserted there directly, a moved mark could be met
        // again later in this loop and moved twice.
        std::set<quint64> moved;
        for (auto it = m_cutCells.begin(); it != m_cutCells.end();) {
            if (*it < low || *it >= high) {
                ++it;
                continue;
            }
            const quint64 row = *it / columns;
            moved.insert(quint64(to[size_t(row - quint64(p.first))]) * columns + *it % columns);
            it = m_cutCells.erase(it);
        }
        m_cutCells.merge(moved);
    }
    if (p.anyNull)
        m_nullBits.swap(p.nullBits);
    // Makes other permutations prepared before this one out of date, so they are built again when
    // applied.
    ++m_changeCount;
    p.version = 0; // used
    return true;
}

void TTabularData::ClearNullMarks(int row, int first, int count)
{
    for (int c = first; c < first + count; ++c) {
        const quint64 at = quint64(row) * quint64(m_columnCount) + quint64(c);
        if (size_t(at / 64) < m_nullBits.size())
            m_nullBits[size_t(at / 64)] &= ~(quint64(1) << (at % 64));
    }
}

void TTabularData::SetNull(int column, int row, bool isNull)
{
    QMutexLocker lock(&m_lock);
    if (column < 0 || column >= m_columnCount || row < 0)
        return;
    // A prepared permutation carries a copy of the null marks that replaces the whole set. The
    // count lets it notice that its copy is old.
    ++m_changeCount;
    // One bit per cell: with 5 columns, row 13 and column 2 give 67, which is bit 3 of word 1.
    const quint64 at = quint64(row) * quint64(m_columnCount) + quint64(column);
    if (!isNull) {
        ClearNullMarks(row, column, 1);
        return;
    }
    // A quarter of the old size is added as spare, so that marking row after row does not resize
    // each time: from 100 words, a need for word 120 gives 146.
    if (size_t(at / 64) >= m_nullBits.size())
        m_nullBits.resize(size_t(at / 64) + 1 + m_nullBits.size() / 4, 0);
    m_nullBits[size_t(at / 64)] |= quint64(1) << (at % 64);
    m_anyNull = true;
}

bool TTabularData::IsNull(int column, int row) const
{
    QMutexLocker lock(&m_lock);
    if (!m_anyNull || column < 0 || column >= m_columnCount || row < 0)
        return false;
    const quint64 at = quint64(row) * quint64(m_columnCount) + quint64(column);
    return size_t(at / 64) < m_nullBits.size() && ((m_nullBits[size_t(at / 64)] >> (at % 64)) & 1);
}

// Erasing a key that is not in the set does nothing, so the caller need not check first.
void TTabularData::ClearCutMarks(int row, int first, int count)
{
    for (int c = first; c < first + count; ++c)
        m_cutCells.erase(quint64(row) * quint64(m_columnCount) + quint64(c));
}

// Leaves m_changeCount alone: ApplyRowPermutation moves the cut marks from the live set and not
// from a prepared copy, so a change here cannot make a permutation stale.
void TTabularData::SetCut(int column, int row, bool isCut)
{
    QMutexLocker lock(&m_lock);
    if (column < 0 || column >= m_columnCount || row < 0)
        return;
    const quint64 at = quint64(row) * quint64(m_columnCount) + quint64(column);
    if (isCut)
        m_cutCells.insert(at);
    else
        m_cutCells.erase(at);
}

bool TTabularData::IsCut(int column, int row) const
{
    QMutexLocker lock(&m_lock);
    if (m_cutCells.empty() || column < 0 || column >= m_columnCount || row < 0)
        return false;
    return m_cutCells.count(quint64(row) * quint64(m_columnCount) + quint64(column)) > 0;
}

bool TTabularData::AnyCut() const
{
    QMutexLocker lock(&m_lock);
    return !m_cutCells.empty();
}
