/*
 * Passes blocks of records between a reading thread and an inserting one. Blocks circulate from
 * `empty` through Fill and Hand to `filled`, then through Take and Give back again; one mutex
 * guards both queues and the two flags. A block is in neither queue while one side works on it, so
 * its records need no lock.
 */
#include "transfer/importreadahead.h"

#include <algorithm>

TImportReadAhead::TImportReadAhead(size_t blockRecords, size_t blocks) : blockRecords(std::max<size_t>(blockRecords, 1))
{
    // With two blocks one side can fill while the other empties.
    blocks = std::max<size_t>(blocks, 2);
    for (size_t i = 0; i < blocks; ++i) {
        auto block = std::make_unique<Block>();
        block->records.resize(this->blockRecords);
        empty.push_back(block.get());
        storage.push_back(std::move(block));
    }
}

TImportReadAhead::~TImportReadAhead()
{
    End();
}

void TImportReadAhead::Start(std::function<void()> reader)
{
    thread = std::thread([this, reader = std::move(reader)] {
        reader();
        std::lock_guard lock(mutex);
        readerDone = true;
        takerWakes.notify_all();
    });
}

TImportReadAhead::Block *TImportReadAhead::Fill()
{
    std::unique_lock lock(mutex);
    readerWakes.wait(lock, [this] { return ending || !empty.empty(); });
    // Ending wins over a free block, so the reader stops at its next Fill.
    if (ending)
        return nullptr;
    Block *block = empty.front();
    empty.pop_front();
    block->count = 0;
    block->last = false;
    block->position = 0;
    block->tooLongLine = 0;
    return block;
}

void TImportReadAhead::Hand(Block *block)
{
    std::lock_guard lock(mutex);
    filled.push_back(block);
    takerWakes.notify_all();
}

TImportReadAhead::Block *TImportReadAhead::Take()
{
    std::unique_lock lock(mutex);
    takerWakes.wait(lock, [this] { return !filled.empty() || readerDone; });
    // Blocks already handed over are still delivered after the reader is done.
    if (filled.empty())
        return nullptr;
    Block *block = filled.front();
    filled.pop_front();
    return block;
}

void TImportReadAhead::Give(Block *block)
{
    std::lock_guard lock(mutex);
    empty.push_back(block);
    readerWakes.notify_all();
}

void TImportReadAhead::End()
{
    {
        std::lock_guard lock(mutex);
        ending = true;
        readerWakes.notify_all();
    }
    if (thread.joinable())
        thread.join();
}
