#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One record of a text file as the inserting side takes it: split into
// values and converted for their columns, or failed.
struct TImportRecord {
    qint64 line = 0;     // the number of its first line
    qint64 position = 0; // bytes of the file read once it was read
    QStringList values;
    bool ok = true;      // false: `error` says why the record fails
    QString error;
    QStringList notes;   // errors about values taken anyway (cut), logged in turn
};

// Records read, split and converted on a second thread while the first one
// inserts, handed over a block at a time through a fixed ring of blocks
// (memory stays flat). The reader hands over a block marked `last` when the
// file ends (or a line too long ends the run) and then returns.
class TImportReadAhead
{
public:
    struct Block {
        std::vector<TImportRecord> records; // reused from block to block
        size_t count = 0;
        bool last = false;
        qint64 position = 0;     // bytes read when the block was handed over
        qint64 tooLongLine = 0;  // with `last`: this line passed the line limit
    };

    // `blocks` blocks (at least 2) of `blockRecords` records each.
    TImportReadAhead(size_t blockRecords, size_t blocks);
    ~TImportReadAhead();
    TImportReadAhead(const TImportReadAhead &) = delete;
    TImportReadAhead &operator=(const TImportReadAhead &) = delete;

    size_t BlockRecords() const { return blockRecords; }

    // Runs `reader` on the second thread.
    void Start(std::function<void()> reader);

    // Reader side: an empty block to fill (count 0, not last), once one is
    // free; null when the run ends.
    Block *Fill();
    void Hand(Block *block);

    // Inserting side: the next block, in the order filled; null when the
    // reader ended without a last block.
    Block *Take();
    void Give(Block *block);
    // Ends the reader and waits for its thread; idempotent.
    void End();

private:
    const size_t blockRecords;
    std::vector<std::unique_ptr<Block>> storage;
    std::mutex mutex;
    std::condition_variable readerWakes, takerWakes;
    std::deque<Block *> filled, empty;
    bool ending = false;
    bool readerDone = false;
    std::thread thread;
};
