#pragma once
#include "dbaccess/mthreads.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class QIODevice;

// One statement that ran in a query window, as its history keeps it and as
// the history file stores it: a 32-bit text length and the UTF-8 text, the
// date-time double, then duration, rows and kind as 32-bit integers.
class TQueryArtifact
{
public:
    QString text;
    double ranAt = 0; // days since 30 December 1899, kept as stored
    qint32 duration = 0; // ms from the start of the run to the end of this statement
    qint32 rows = -1; // -1 when none applies
    qint8 kind = 0; // THistoryKind

    QDateTime RanAt() const;
    void SetRanAt(const QDateTime &value);

    // One entry at the device's position. The bytes moved; Read gives 0 when
    // the entry is not there whole (end of file, a length that is negative
    // or runs past the end), leaving the entry's fields unspecified.
    int Read(QIODevice &device);
    int Write(QIODevice &device) const;
};

// The ring's refusals.
class TCircularArrayError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A fixed number of places that the newest item overwrites, oldest first.
// Holds the items without owning them.
template <typename T>
class TCircularArray
{
public:
    // A new ring has 5 places unless told otherwise.
    explicit TCircularArray(int places = 5) : m_slots(std::max(places, 1)), m_items(std::size_t(m_slots), T{}) {}

    // Puts the item in the next place; what was there (an empty T or the
    // oldest item) is returned.
    T Add(T item)
    {
        T old = m_items[size_t(m_next)];
        m_items[size_t(m_next)] = item;
        if (++m_next >= m_slots) {
            m_next = 0;
            m_full = true;
        }
        return old;
    }
    // Logical position i (0 the oldest).
    T Get(int i) const
    {
        if (i >= m_slots)
            throw TCircularArrayError("Index is greater than the array size");
        if (i < 0)
            return T{};
        return m_full ? m_items[size_t((i + m_next) % m_slots)] : m_items[size_t(i)];
    }
    int Count() const { return m_full ? m_slots : m_next; }
    int Slots() const { return m_slots; }
    bool Full() const { return m_full; }
    // Grows to n places, keeping the items oldest first.
    void Resize(int n)
    {
        if (n < 1 || n < m_slots)
            throw TCircularArrayError("Size of the new array must be greater than old size");
        std::vector<T> items(size_t(n), T{});
        const int count = Count();
        for (int i = 0; i < count; ++i)
            items[size_t(i)] = Get(i);
        m_items.swap(items);
        m_slots = n;
        m_full = count == n;
        m_next = m_full ? 0 : count;
    }

private:
    bool m_full = false;
    int m_slots = 5;
    std::vector<T> m_items;
    int m_next = 0;
};

// The query history of one window: a ring of entries that drops the oldest,
// the file of the data source, and the background save of that file. The
// save works on a copy taken when it is asked for; saves run one at a time
// in the order asked, and the destructor waits for those still pending.
class THistorian : public ManualThreadTask
{
public:
    THistorian();
    ~THistorian() override;
    THistorian(const THistorian &) = delete;
    THistorian &operator=(const THistorian &) = delete;

    // Takes ownership; an entry pushed out of a full ring is destroyed.
    void Add(TQueryArtifact *entry);
    // Logical position i (0 the oldest); null outside 0 .. count setting - 1
    // or for a position not filled.
    TQueryArtifact *GetItem(int i) const;
    int Count() const;
    int Capacity() const { return m_capacity; }
    // Destroys every entry; the ring gets the count setting's places.
    void Clear();
    // The number of entries kept. Fewer places than now keep the newest
    // entries. False (nothing changed) below 1.
    bool SetCapacity(int n);

    // The history file of a connection name: cache/<name>.history in the
    // data folder, the name made one safe file name.
    static QString HistoryFilePath(const QString &connectionName);
    // Whether the history file is read and written ("PersistHistoricQueries"
    // exactly "Yes").
    static bool Persisting();

    // Appends the file's entries in file order. An entry that is not there
    // whole ends the load; the entries before it stay. False when the file
    // exists but cannot be read (the caller tells the user).
    bool LoadFromFile(const QString &connectionName);
    // Writes the file now, through a temporary file that replaces it, so a
    // failed save keeps the old file. True when written.
    bool SaveToFile(const QString &connectionName);
    // Queues a save of a copy of the entries as they are now.
    void SaveInBackground(const QString &connectionName);
    // Waits until every queued save is written.
    void WaitForSaves();

    // The worker's side of SaveInBackground.
    void Execute() override;

private:
    struct Save {
        QString path;
        std::vector<TQueryArtifact> entries;
    };
    static bool WriteEntries(const QString &path, const std::vector<TQueryArtifact> &entries);
    std::vector<TQueryArtifact> Snapshot() const;
    void DestroyEntries();

    std::unique_ptr<TCircularArray<TQueryArtifact *>> m_ring;
    int m_capacity = 50;
    QString m_name;

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<Save> m_saves;
    bool m_working = false;
};
