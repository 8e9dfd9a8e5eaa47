#include "transfer/xferreadahead.h"

#include "app/threadpriority.h"

#include <algorithm>
#include <chrono>

TXFerReadAhead::TXFerReadAhead(size_t rowBytes, size_t values, size_t blockRows, size_t blocks)
    : blockRows(std::max<size_t>(blockRows, 1))
{
    blocks = std::max<size_t>(blocks, 2);
    for (size_t i = 0; i < blocks; ++i) {
        auto block = std::make_unique<Block>();
        block->data.resize(this->blockRows * rowBytes);
        block->indicators.resize(this->blockRows * values);
        block->narrow.resize(this->blockRows * values);
        block->heldData.resize(rowBytes);
        block->heldIndicators.resize(values);
        empty.push_back(block.get());
        storage.push_back(std::move(block));
    }
    // A waiting reader goes on once half the ring is free again, a waiting
    // sender once a quarter of it is filled (or the reader stopped): either
    // way one wake-up serves several blocks. Together they never exceed the
    // ring, so both sides cannot wait at once.
    readerWants = std::max<size_t>(blocks / 2, 1);
    senderWants = std::max<size_t>(std::min(blocks - readerWants, blocks / 4), 1);
}

TXFerReadAhead::~TXFerReadAhead()
{
    End();
}

void TXFerReadAhead::Start(std::function<void()> reader)
{
    thread = std::thread([this, reader = std::move(reader)] {
        LowerCurrentThreadPriority(kReadAheadPriorityStep);
        reader();
        std::lock_guard lock(mutex);
        readerDone = true;
        readerWaits = true;
        senderWakes.notify_all();
    });
}

void TXFerReadAhead::UpdateAttention()
{
    attention.store(held || ending, std::memory_order_relaxed);
}

TXFerReadAhead::Block *TXFerReadAhead::Fill()
{
    std::unique_lock lock(mutex);
    if (empty.empty() || held) {
        readerWaits = true;
        senderWakes.notify_all(); // a sender may wait for the reader to stand still
        readerWakes.wait(lock, [this] {
            return ending || (!held && (empty.size() >= readerWants || (senderWaits && !empty.empty())));
        });
        readerWaits = false;
    }
    if (ending)
        return nullptr;
    Block *block = empty.front();
    empty.pop_front();
    block->rows = 0;
    block->stopped = false;
    block->rc = SQL_SUCCESS;
    return block;
}

void TXFerReadAhead::Hand(Block *block)
{
    std::lock_guard lock(mutex);
    filled.push_back(block);
    if (senderWaits && (block->stopped || filled.size() >= senderNeeds))
        senderWakes.notify_all();
}

bool TXFerReadAhead::Park()
{
    std::unique_lock lock(mutex);
    parked = true;
    readerWaits = true;
    senderWakes.notify_all();
    readerWakes.wait(lock, [this] { return ending || (resumed && !held); });
    readerWaits = false;
    parked = false;
    resumed = false;
    return !ending;
}

bool TXFerReadAhead::Pause()
{
    std::unique_lock lock(mutex);
    readerWaits = true;
    senderWakes.notify_all();
    readerWakes.wait(lock, [this] { return ending || !held; });
    readerWaits = false;
    return !ending;
}

TXFerReadAhead::Block *TXFerReadAhead::Take(std::stop_token stop)
{
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex);
    auto some = [this] { return !filled.empty() || readerDone; };
    auto enough = [this] {
        return filled.size() >= senderWants || (!filled.empty() && filled.back()->stopped) || readerDone;
    };
    if (!enough()) {
        senderWaits = true;
        // Both sides waiting for blocks cannot happen (the wants never exceed
        // the ring); should it, the reader goes on with what is free.
        if (readerWaits && !parked && !held && !empty.empty())
            readerWakes.notify_all();
        // Several blocks at once, but rows that come slowly are not kept
        // back for long: then any block will do.
        senderNeeds = senderWants;
        if (!senderWakes.wait_for(lock, stop, 20ms, enough) && !stop.stop_requested()) {
            senderNeeds = 1;
            senderWakes.wait(lock, stop, some);
        }
        senderWaits = false;
    }
    if (filled.empty() || stop.stop_requested())
        return nullptr;
    Block *block = filled.front();
    filled.pop_front();
    return block;
}

void TXFerReadAhead::Give(Block *block)
{
    std::lock_guard lock(mutex);
    if (block->stopped)
        resumed = true;
    empty.push_back(block);
    if (readerWaits && (block->stopped || empty.size() >= readerWants))
        readerWakes.notify_all();
}

void TXFerReadAhead::Hold()
{
    std::unique_lock lock(mutex);
    held = true;
    UpdateAttention();
    senderWakes.wait(lock, [this] { return readerWaits || readerDone; });
}

void TXFerReadAhead::Release()
{
    std::lock_guard lock(mutex);
    held = false;
    UpdateAttention();
    readerWakes.notify_all();
}

void TXFerReadAhead::End()
{
    {
        std::lock_guard lock(mutex);
        ending = true;
        UpdateAttention();
        readerWakes.notify_all();
    }
    if (thread.joinable())
        thread.join();
}
