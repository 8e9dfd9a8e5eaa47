#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include <sql.h>

// Rows read ahead on a second thread and handed to the sending thread a
// block at a time, through a fixed ring of blocks (memory stays flat). The
// reader fills blocks with rows in the stored-row layout of the transfer
// (values, indicators, narrow-text flags); at anything it does not store
// (a row that needs more reading, a warning, an error, the end) it hands over
// the block with that fetch's result and the row as fetched, and parks until
// the sender has dealt with it: meanwhile the sender alone uses the source
// statement and the bound buffers. The sender holds the reader (waits until
// it stands between rows) before it uses the bound buffers itself, and ends
// it (joins the thread) before the statements are closed.
//
// Hand-overs wake the other side only when it waits, and a waiting side
// waits for several blocks at once (the sender for a short while only), so
// threads switch rarely even on a busy machine.
class TXFerReadAhead
{
public:
    struct Block {
        std::vector<char> data;         // rows x row bytes
        std::vector<SQLLEN> indicators; // rows x values
        std::vector<char> narrow;       // rows x values: kept as narrow text
        size_t rows = 0;
        // After its rows the reader stopped at a fetch with this result; the
        // row it fetched, untouched, is in `heldData`/`heldIndicators`.
        bool stopped = false;
        SQLRETURN rc = SQL_SUCCESS;
        std::vector<char> heldData;
        std::vector<SQLLEN> heldIndicators;
    };

    // `blockRows` rows of `rowBytes` bytes and `values` values per block,
    // `blocks` blocks in all (at least 2).
    TXFerReadAhead(size_t rowBytes, size_t values, size_t blockRows, size_t blocks);
    ~TXFerReadAhead();
    TXFerReadAhead(const TXFerReadAhead &) = delete;
    TXFerReadAhead &operator=(const TXFerReadAhead &) = delete;

    size_t BlockRows() const { return blockRows; }

    // Runs `reader` on the second thread.
    void Start(std::function<void()> reader);

    // Reader side. An empty block to fill, once the sender lets go; null
    // when the run ends.
    Block *Fill();
    // Hands a filled (or stopped) block over.
    void Hand(Block *block);
    // After a stopped block: waits until the sender has dealt with it;
    // false when the run ends.
    bool Park();
    // Between rows: true when the sender asks for the thread's attention;
    // then Pause() waits while it is held and is false when the run ends.
    bool Attention() const { return attention.load(std::memory_order_relaxed); }
    bool Pause();

    // Sender side. The next block, in the order filled; waits for it. Null
    // when `stop` is asked meanwhile.
    Block *Take(std::stop_token stop);
    // Gives a taken block back as empty; a reader parked on it goes on.
    void Give(Block *block);
    // Waits until the reader stands between rows and keeps it there until Release().
    void Hold();
    void Release();
    // Ends the reader and waits for its thread; idempotent.
    void End();

private:
    void UpdateAttention();

    const size_t blockRows;
    std::vector<std::unique_ptr<Block>> storage;
    std::mutex mutex;
    std::condition_variable readerWakes;
    std::condition_variable_any senderWakes; // also wakes on a stop request
    std::deque<Block *> filled, empty;
    // The reader waits (in Fill, Park or Pause): the sender may use the
    // bound buffers and the source statement.
    bool readerWaits = false;
    bool senderWaits = false;
    bool parked = false;  // the reader waits in Park for its stopped block
    bool resumed = false; // the stopped block came back
    bool held = false;
    bool ending = false;
    bool readerDone = false;
    // Blocks a waiting side wants before it is woken.
    size_t readerWants = 1, senderWants = 1;
    size_t senderNeeds = 1; // what the waiting sender waits for now
    std::atomic<bool> attention{false};
    std::thread thread;
};
