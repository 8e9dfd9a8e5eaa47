#include "transfer/importreadahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// Every record arrives once, in the order read, and the ring ends with the
// reader's last block.
TEST(ImportReadAhead, RecordsArriveInOrderThroughTheRing)
{
    constexpr qint64 kRecords = 10'000;
    TImportReadAhead ahead(7, 3);
    ahead.Start([&] {
        qint64 line = 0;
        for (;;) {
            TImportReadAhead::Block *block = ahead.Fill();
            if (!block)
                return;
            while (block->count < ahead.BlockRecords() && line < kRecords) {
                TImportRecord &record = block->records[block->count++];
                record.line = ++line;
                record.values = {QString::number(line)};
            }
            block->last = line == kRecords;
            ahead.Hand(block);
            if (block->last)
                return;
        }
    });
    qint64 expected = 0;
    bool last = false;
    while (!last) {
        TImportReadAhead::Block *block = ahead.Take();
        ASSERT_NE(block, nullptr);
        for (size_t k = 0; k < block->count; ++k) {
            ++expected;
            ASSERT_EQ(block->records[k].line, expected);
            ASSERT_EQ(block->records[k].values, QStringList{QString::number(expected)});
        }
        last = block->last;
        ahead.Give(block);
    }
    EXPECT_EQ(expected, kRecords);
    ahead.End();
}

// The inserting side may end the run at any time: a reader waiting for a
// free block is let go, and a reader that ends without a last block leaves
// Take with nothing rather than waiting for ever.
TEST(ImportReadAhead, EndingEarlyReleasesBothSides)
{
    {
        std::atomic<int> handed{0};
        TImportReadAhead ahead(4, 2);
        ahead.Start([&] {
            while (TImportReadAhead::Block *block = ahead.Fill()) {
                block->count = 1;
                ahead.Hand(block);
                ++handed;
            }
        });
        TImportReadAhead::Block *first = ahead.Take();
        ASSERT_NE(first, nullptr);
        ahead.Give(first);
        // Once both blocks are handed the reader can only wait for a free one;
        // End must let it go from there.
        for (int waited = 0; handed.load() < 2 && waited < 10'000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(handed.load(), 2);
        ahead.End(); // the reader waits for a free block here
    }
    {
        TImportReadAhead ahead(4, 2);
        ahead.Start([] {});
        EXPECT_EQ(ahead.Take(), nullptr);
    }
}
