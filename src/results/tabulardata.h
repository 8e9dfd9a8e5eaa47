#pragma once
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include "results/storefiles.h"

#include <atomic>
#include <memory>
#include <set>
#include <vector>

// Low-level diagnostics of the result store and the result grid. They go to
// the logging category "tabrix.results" (debug level, off unless enabled with
// QT_LOGGING_RULES="tabrix.results.debug=true"); whatever a user could act on
// goes to the debug log or a message box instead.
void StoreDebugOutput(const QString &text);

// The cell texts of one result, kept on disk in two temporary files so that
// memory does not grow with the number of rows.
//
// Index file ("qzi...tmp"): no header; row r's record starts at byte
// r * C * 8 and holds, for columns 0 .. C-1, two 32-bit signed little-endian
// integers: the byte offset of the cell's text in the data file and its length
// in bytes. (-1, -1) marks a cell never written; an empty text is written as
// (end of data file, 0). C is not stored: whoever keeps the files keeps C.
//
// Data file ("qzd...tmp"): the texts as UTF-16 little-endian code units, no
// byte-order mark, separator or terminator, in writing order. A rewrite appends
// and re-points the index; the old bytes stay until the store is destroyed.
//
// Both files lie in the process's store folder (see storefiles.h). A store
// holds open handles only while it is in use: its files are opened when it
// reads or writes, and closed again when too many stores have theirs open
// (the least recently used first), when its writer is done (CloseFiles) or
// when it is destroyed.
//
// Rows 0 to 19 reach the index file cell by cell; a later row's record is
// written when its last column is written, when another row is loaded or
// begun, and before the files are handed over (GetDataFileName /
// GetIndexFileName).
//
// Writes are gathered in memory and written in blocks; every read and every
// hand-over of the file names writes them first, so what was stored is always
// what is read. The block buffers grow with the writes and are freed when the
// files close.
//
// One thread may write while another reads: every operation takes the
// store's lock, so a reader sees whole rows as they were stored. A writer on
// another thread hands rows over by publishing their count after SetRow has
// returned; the reader asks for rows below that count only.
//
// The data file never grows past the largest offset its 32-bit index can
// hold: a write that would pass it is refused (SetCell returns false) and the
// store reports itself full from then on. A failed disk write, or files that
// cannot be opened again, do the same.
class TTabularData : private IPooledFiles
{
public:
    // Creates both files (readable by their owner only) in the process's
    // store folder. Throws std::runtime_error whose text starts with "Unable
    // to create temp files to hold data" and names the file or folder and the
    // system's reason when they cannot be created.
    TTabularData();
    // Closes the handles and deletes the data file, then the index file.
    ~TTabularData() override;
    TTabularData(const TTabularData &) = delete;
    TTabularData &operator=(const TTabularData &) = delete;

    // Sets C. Set it before the first write: records already written keep
    // their old layout.
    void SetColumnCount(int count);
    int GetColumnCount() const { return m_columnCount; }

    // Stores one cell. False, with nothing stored, when the store refuses the
    // text (full, or a disk write failed: see IsFull / FullReason) or the
    // column or row lies outside the store.
    bool SetCell(int column, int row, QStringView text);
    // Stores cells 0 .. count-1 of one row under one lock; false as SetCell,
    // at the first cell refused.
    bool SetRow(int row, const QStringView *cells, int count);
    // Reads one cell from the files; the empty text for a cell never written
    // or unreadable.
    QString GetCell(int column, int row);
    // Reads all C cells of a row with one index read.
    QList<QString> GetRow(int row);

    // The texts of one column for rows first .. first + count - 1, in row
    // order (the empty text for cells never written or unreadable).
    std::vector<QString> ReadColumn(int column, int first, int count);
    // Reorders rows first .. first + order.size() - 1: the row at position
    // first + i receives the whole record of row first + order[i] (every
    // column, NULL marks included). Only index records move; the data file
    // does not grow. False, with nothing changed, when order is no
    // permutation of 0 .. size - 1 or the index cannot be read or written.
    bool PermuteRows(int first, const std::vector<int> &order);

    // The same reordering in two steps, so that the owner of a grid can let
    // it come in at once: PrepareRowPermutation reads the index records and
    // NULL marks and lays them out in the new order (any thread; the store
    // is locked for one block of records at a time), ApplyRowPermutation
    // puts them in place with one write. When the store changed in between,
    // Apply reorders the store as it is then. Both false as PermuteRows.
    struct RowPermutation {
        int first = 0;
        std::vector<int> order;
        // Filled by PrepareRowPermutation:
        std::vector<char> records;     // the index records in the new order
        bool anyNull = false;
        std::vector<quint64> nullBits; // every NULL mark, the rows reordered
        int columns = 0;
        quint64 version = 0;           // the store's change count they were read at; 0 none
    };
    bool PrepareRowPermutation(RowPermutation &permutation);
    bool ApplyRowPermutation(RowPermutation &permutation);

    // NULL marks: whether a cell held NULL rather than a text. Kept in memory
    // as one bit per cell beside the two files; cleared when a cell is
    // written with SetCell or SetRow.
    void SetNull(int column, int row, bool isNull);
    bool IsNull(int column, int row) const;

    // Cut marks: the cell holds only the first part of a value that was
    // longer than the fill's limit. Kept in memory beside the NULL marks (few
    // cells are ever cut), cleared as those are, and moved with their rows.
    void SetCut(int column, int row, bool isCut);
    bool IsCut(int column, int row) const;
    bool AnyCut() const;

    // The two paths; pending writes reach the files first.
    QString GetDataFileName();
    QString GetIndexFileName();
    // Writes the changed row record and every gathered write to the files.
    void Flush();
    // Writes what is gathered, frees the block buffers and closes both files
    // (the writer is done for now); the next read opens them again.
    void CloseFiles();
    // Whether the files are open now.
    bool FilesOpen() const
    {
        QMutexLocker lock(&m_lock);
        return m_indexHandle >= 0;
    }

    // The files were filled from outside (a report's embedded copies) with
    // `rows` rows of `columns` columns: the store takes them as its own, so
    // reads find every row and later writes append behind the copied data.
    void SetLoadedExtent(int columns, int rows);

    int GetLastRow() const { return m_lastRow; }
    qint64 DataFileSize() const { return m_dataSize; }
    bool IsFull() const { return m_full; }
    QString FullReason() const
    {
        QMutexLocker lock(&m_lock);
        return m_fullReason;
    }

    // The largest size the data file may reach (default and upper bound:
    // 2147483647 bytes, the largest 32-bit offset). Tests lower it.
    void SetDataSizeLimit(qint64 bytes);
    // The limit of stores created from now on (tests of a full store).
    static void SetDefaultDataSizeLimit(qint64 bytes);
    static constexpr qint64 MaxDataFileSize = 0x7fffffff;

private:
    struct CellPos {
        qint32 offset;
        qint32 length;
    };

    // A block of gathered writes to one contiguous stretch of a file. The
    // buffer grows with the writes up to `capacity`.
    struct PendingWrites {
        int fd = -1;
        size_t capacity = 0;
        qint64 start = 0;
        size_t used = 0;
        size_t allocated = 0;
        std::unique_ptr<char[]> bytes;
        bool Put(qint64 offset, const char *data, size_t size, QString *error);
        bool WriteOut(QString *error);
        bool WriteDirect(qint64 offset, const char *data, size_t size, QString *error);
        bool Reserve(size_t size);
        void Free();
    };

    // IPooledFiles
    bool TryCloseFiles() override;
    quint64 LastUse() const override { return m_lastUse.load(std::memory_order_relaxed); }

    bool StoreCell(int column, int row, QStringView text);
    // SetRow of the row after the last one, every column at once: one index
    // record, no per-cell checks. False when the row would pass the size
    // limit (nothing stored: the cell-by-cell path then stores what fits) or
    // a write failed (the store is full then).
    bool AppendRow(int row, const QStringView *cells);
    void FlushLocked();
    void CreateTempFiles();
    // Opens the files when they are closed and marks them used; false, with
    // the store full and saying why, when they cannot be opened.
    bool UseFiles();
    // Writes what is gathered and closes both files (the lock held).
    void CloseFilesLocked();
    // Closes both files and removes them from the disk.
    void ReleaseFiles();
    bool AppendEmptyRowIndex(int count);
    bool LoadRowIndex(int row);
    bool WriteRowIndex(int row);
    bool FlushRowIndex(int column, int row);
    bool WriteBackChangedRecord();
    bool WriteOutPending();
    void MarkFull(const QString &reason);
    bool ReadIndexRecord(int row, std::vector<CellPos> &record, bool quiet);
    QString ReadText(const CellPos &pos);

    void ClearNullMarks(int row, int first, int count);
    void ClearCutMarks(int row, int first, int count);
    // Cell numbers (row * C + column) of the cut cells.
    std::set<quint64> m_cutCells;
    // PrepareRowPermutation's work; `callerLocks`: the caller holds m_lock
    // throughout, else it is taken for each step.
    bool BuildPermutation(RowPermutation &permutation, bool callerLocks);
    // Counts every change of the cells, NULL marks and layout (never 0).
    quint64 m_changeCount = 1;
    // Bit (row * C + column) set: the cell is NULL. Grows with the rows marked.
    std::vector<quint64> m_nullBits;
    bool m_anyNull = false;

    // Both open, or both closed (-1).
    int m_indexHandle = -1;
    int m_dataHandle = -1;
    std::atomic<quint64> m_lastUse{0};
    QString m_indexFileName;
    QString m_dataFileName;
    int m_columnCount = 0;
    int m_lastRow = -1;
    int m_cachedRow = -1;
    std::vector<CellPos> m_cachedRecord;
    bool m_cachedRecordChanged = false;

    qint64 m_dataSize = 0;
    qint64 m_dataLimit = MaxDataFileSize;
    PendingWrites m_pendingIndex;
    PendingWrites m_pendingData;
    std::atomic<bool> m_full{false};
    mutable QMutex m_lock;
    QString m_fullReason;
};
