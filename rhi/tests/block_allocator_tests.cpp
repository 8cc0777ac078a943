// The block sub-allocators shared by the back-ends: their rules alone, and random sequences
// against simple models.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "varne/block_allocator.hpp"

namespace varne {
namespace {

// With alignment 1 the four ranges lie back to back: a at 0, b at 100, c at 400, d at 450, and the
// tail starts at 650. c stays allocated so that the two holes cannot merge and the search has two
// candidates of different size.
TEST(FreeListBlock, BestFitTakesTheSmallestRangeThatFits) {
    FreeListBlock block(1024);
    uint64_t a, b, c, d;
    ASSERT_TRUE(block.allocate(100, 1, a));
    ASSERT_TRUE(block.allocate(300, 1, b));
    ASSERT_TRUE(block.allocate(50, 1, c));
    ASSERT_TRUE(block.allocate(200, 1, d));
    block.free(b, 300);  // hole of 300 at 100
    block.free(d, 200);  // hole of 200 at 450, merged with the tail
    uint64_t e;
    // Freeing d joined its 200 bytes to the 374 of the tail, so 250 bytes fit both at 100 (300
    // free) and at 450 (574 free).
    ASSERT_TRUE(block.allocate(250, 1, e));
    EXPECT_EQ(e, b);  // the 300 hole is the best fit (the tail is larger)
    // The rest of the chosen hole goes back to the free space: 50 bytes at 350 and 574 at 450 make
    // the 624 expected here.
    EXPECT_EQ(block.freeBytes(), 1024u - 100 - 50 - 250);
}

TEST(FreeListBlock, AlignmentPaddingStaysFreeAndNeighboursMerge) {
    FreeListBlock block(4096);
    uint64_t a, b;
    ASSERT_TRUE(block.allocate(10, 1, a));
    // The first free byte is 10, and rounding it up to 256 skips bytes 10 to 255. These are not
    // charged to b, so only 10 + 100 bytes count as used.
    ASSERT_TRUE(block.allocate(100, 256, b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 256u);
    EXPECT_EQ(block.freeBytes(), 4096u - 110);
    block.free(a, 10);
    // a has already joined the padding behind it into 0 to 255. b now has free space on both
    // sides, so it must merge in both directions to leave a single range.
    block.free(b, 100);
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(block.freeRangeCount(), 1u);
}

TEST(FreeListBlock, FullAndOversizedRequestsFail) {
    FreeListBlock block(256);
    uint64_t a;
    EXPECT_FALSE(block.allocate(257, 1, a));
    // A request for no bytes is refused even though the block is empty, since an empty range would
    // share its offset with the next allocation.
    EXPECT_FALSE(block.allocate(0, 1, a));
    ASSERT_TRUE(block.allocate(256, 1, a));
    EXPECT_FALSE(block.allocate(1, 1, a));
}

TEST(FreeListBlock, RandomAllocateFreeNeverOverlapsAndReturnsToOneRange) {
    FreeListBlock block(1 << 20);
    std::mt19937 rng(7);
    // Offset and size are kept together because free() takes the size from its caller.
    std::vector<std::pair<uint64_t, uint64_t>> live;
    for (int step = 0; step < 4000; ++step) {
        // Two steps in three allocate, so the live set grows until requests begin to be refused. A
        // refusal is accepted unchecked here; the byte model further down judges those.
        if (live.empty() || rng() % 3 != 0) {
            const uint64_t size = 1 + rng() % 5000;
            const uint64_t align = uint64_t(1) << (rng() % 9);
            uint64_t off;
            if (block.allocate(size, align, off)) {
                ASSERT_EQ(off % align, 0u);
                // Two ranges are disjoint when one ends at or before the start of the other, so 0
                // to 100 and a range starting at 100 may touch.
                for (auto &[o, s] : live) ASSERT_TRUE(off + size <= o || o + s <= off) << "overlap";
                live.emplace_back(off, size);
            }
        } else {
            const size_t i = rng() % live.size();
            block.free(live[i].first, live[i].second);
            live.erase(live.begin() + i);
        }
    }
    for (auto &[o, s] : live) block.free(o, s);
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(block.freeRangeCount(), 1u);
}

TEST(LinearRingBlock, WrapsOnceTheOldestAreFreed) {
    LinearRingBlock ring(1000);
    uint64_t a, b, c, d;
    ASSERT_TRUE(ring.allocate(400, 1, a));
    ASSERT_TRUE(ring.allocate(400, 1, b));
    // b ends at 800, so 300 bytes would need 1100 of the 1000, and a still holds offset 0.
    EXPECT_FALSE(ring.allocate(300, 1, c));  // no room at the end, the start is in use
    ring.free(a);
    ASSERT_TRUE(ring.allocate(300, 1, c));
    EXPECT_EQ(c, 0u);                        // wrapped to the start
    // c ends at 300 and b, now the oldest, starts at 400. 200 bytes would reach 500, while the
    // next request for 100 ends exactly at b and is allowed.
    EXPECT_FALSE(ring.allocate(200, 1, d));  // would run into b
    ASSERT_TRUE(ring.allocate(100, 1, d));
    EXPECT_EQ(d, 300u);
    ring.free(b);
    ring.free(c);
    ring.free(d);
    EXPECT_TRUE(ring.empty());
    // The whole capacity is only available if an empty ring starts again at 0 and does not go on
    // from where d ended.
    ASSERT_TRUE(ring.allocate(1000, 1, a));
    EXPECT_EQ(a, 0u);
}

TEST(LinearRingBlock, FreeingOutOfOrderWaitsForTheOldest) {
    LinearRingBlock ring(300);
    uint64_t a, b, c;
    ASSERT_TRUE(ring.allocate(100, 1, a));
    ASSERT_TRUE(ring.allocate(100, 1, b));
    ASSERT_TRUE(ring.allocate(100, 1, c));
    ring.free(b);
    // b no longer counts as live, but it sits between a and c, so its bytes cannot be reused until
    // a goes too.
    EXPECT_EQ(ring.liveCount(), 2u);
    uint64_t d;
    EXPECT_FALSE(ring.allocate(50, 1, d));   // b's space is behind the oldest live one
    ring.free(a);
    // Freeing a drops b along with it, which makes c at 200 the oldest; 150 bytes fit in front of
    // it.
    ASSERT_TRUE(ring.allocate(150, 1, d));   // a and b are both gone now
    EXPECT_EQ(d, 0u);
}

// Offsets it never gave are ignored, on an empty ring and beside live entries: any 64-bit value
// can come back from a caller.
TEST(LinearRingBlock, FreeOfAnOffsetNeverGivenIsIgnored) {
    // The values cover the capacity itself, an offset inside a's range that is not its start, and
    // very large numbers. The last one holds 100, the offset of b, in its low bits, so a
    // comparison that lost the top bit would take it for b.
    const uint64_t never[] = {UINT64_MAX, 1000, 50, uint64_t(1) << 63, (uint64_t(1) << 63) | 100};
    for (uint64_t bad : never) {
        LinearRingBlock ring(1000);
        ring.free(bad);
        EXPECT_TRUE(ring.empty()) << bad;
        EXPECT_EQ(ring.liveCount(), 0u) << bad;
        uint64_t a, b, c;
        ASSERT_TRUE(ring.allocate(100, 1, a)) << bad;
        ASSERT_TRUE(ring.allocate(100, 1, b)) << bad;
        ASSERT_TRUE(ring.allocate(100, 1, c)) << bad;
        ring.free(b);  // marked, then asked again with the bad value
        ring.free(bad);
        EXPECT_EQ(ring.liveCount(), 2u) << bad;
        ring.free(a);
        ring.free(c);
        EXPECT_TRUE(ring.empty()) << bad;
        // This succeeds only if the bad value left no entry behind and b, marked earlier, was
        // dropped together with a.
        ASSERT_TRUE(ring.allocate(1000, 1, a)) << bad;
        EXPECT_EQ(a, 0u) << bad;
    }
}

// Random allocate/free sequences, in phases that fill the block up and phases that empty it,
// against a byte map of the block: every answer must agree with it, and a refusal must mean
// that no free range fits.
TEST(FreeListBlock, RandomSequencesAgreeWithAByteModel) {
    constexpr uint64_t capacity = 1 << 16;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        FreeListBlock block(capacity);
        std::vector<bool> used(capacity, false);
        std::mt19937 rng(seed);
        std::vector<std::pair<uint64_t, uint64_t>> live;
        int refusals = 0;
        // Tries each aligned offset and stops at the first used byte. This is slow but shares no
        // logic with the allocator, and it runs only after a refusal.
        auto fitsSomewhere = [&](uint64_t size, uint64_t align) {
            for (uint64_t o = 0; o + size <= capacity; o += align) {
                uint64_t i = 0;
                while (i < size && !used[o + i]) ++i;
                if (i == size) return true;
            }
            return false;
        };
        // Counts the free bytes that start a run, meaning byte 0 or one whose predecessor is used.
        // Correctly merged free ranges match these runs one to one.
        auto freeRuns = [&] {
            size_t runs = 0;
            for (uint64_t i = 0; i < capacity; ++i) runs += !used[i] && (i == 0 || used[i - 1]);
            return runs;
        };
        for (int step = 0; step < 3000; ++step) {
            // Phases that fill the block up and phases that empty it.
            const bool filling = (step / 500) % 2 == 0;
            if (live.empty() || rng() % 4 < (filling ? 3u : 1u)) {
                // Three sizes in four stay at 300 bytes or less and the rest reach 6000, so small
                // leftovers break up the space that the large requests need.
                const uint64_t size = 1 + (rng() % 4 == 0 ? rng() % 6000 : rng() % 300);
                const uint64_t align = uint64_t(1) << (rng() % 9);
                uint64_t off = 0;
                const size_t rangesBefore = block.freeRangeCount();
                if (block.allocate(size, align, off)) {
                    ASSERT_EQ(off % align, 0u);
                    ASSERT_LE(off + size, capacity);
                    // Only the bytes asked for are marked, so alignment padding has to show up as
                    // free in the freeBytes() comparison below.
                    for (uint64_t i = off; i < off + size; ++i) {
                        ASSERT_FALSE(used[i]) << "byte " << i << " given twice";
                        used[i] = true;
                    }
                    live.emplace_back(off, size);
                } else {
                    ++refusals;
                    ASSERT_FALSE(fitsSomewhere(size, align))
                        << "refused " << size << " at " << align << " with room (" << rangesBefore << " free ranges)";
                }
            } else {
                const size_t i = rng() % live.size();
                block.free(live[i].first, live[i].second);
                for (uint64_t b = live[i].first; b < live[i].first + live[i].second; ++b) used[b] = false;
                live.erase(live.begin() + i);
            }
            uint64_t freeBytes = 0;
            for (bool u : used) freeBytes += u ? 0 : 1;
            ASSERT_EQ(block.freeBytes(), freeBytes);
            if (step % 50 == 0) {
                ASSERT_EQ(block.freeRangeCount(), freeRuns()) << "free neighbours not merged";
            }
        }
        // Without enough refusals the check that a refusal means no room would hardly have run.
        EXPECT_GT(refusals, 100) << "the sequence never filled the block";
        for (auto &[o, s] : live) block.free(o, s);
        EXPECT_TRUE(block.empty());
        EXPECT_EQ(block.freeRangeCount(), 1u);
    }
}

// The ring against a plain list of its allocations in order (searched on every free): offsets,
// refusals and live counts must agree, with frees in any order.
TEST(LinearRingBlock, RandomSequencesAgreeWithAListModel) {
    struct Model {
        struct E {
            uint64_t offset, size;
            bool freed;
        };
        // Entries stay in allocation order. A freed one in the middle remains in the list and
        // keeps its space until everything before it or after it is gone.
        uint64_t capacity;
        std::vector<E> list;
        bool allocate(uint64_t size, uint64_t align, uint64_t &offset) {
            if (size == 0 || size > capacity) return false;
            if (list.empty()) {
                offset = 0;
            } else {
                // A back offset below the front's means the allocations have wrapped. With a
                // single entry both are the same, which counts as not wrapped.
                const E &front = list.front(), &back = list.back();
                const uint64_t tail = alignUp(back.offset + back.size, align);
                if (back.offset >= front.offset) {
                    // The end of the block is tried first and the start only when that fails;
                    // offset 0 suits every alignment.
                    if (tail + size <= capacity) offset = tail;
                    else if (size <= front.offset) offset = 0;
                    else return false;
                } else {
                    // Once wrapped, the free space is the gap up to the oldest entry, so reaching
                    // its offset exactly is still allowed.
                    if (tail + size > front.offset) return false;
                    offset = tail;
                }
            }
            list.push_back({offset, size, false});
            return true;
        }
        void free(uint64_t offset) {
            for (E &e : list)
                if (e.offset == offset && !e.freed) {
                    e.freed = true;
                    break;
                }
            while (!list.empty() && list.front().freed) list.erase(list.begin());
            while (!list.empty() && list.back().freed) list.pop_back();
        }
        size_t live() const {
            size_t n = 0;
            for (const E &e : list) n += e.freed ? 0 : 1;
            return n;
        }
    };
    for (unsigned seed : {5u, 6u, 7u}) {
        LinearRingBlock ring(10000);
        Model model{10000, {}};
        std::mt19937 rng(seed);
        std::vector<uint64_t> live;
        for (int step = 0; step < 5000; ++step) {
            if (live.empty() || rng() % 2 == 0) {
                const uint64_t size = 1 + rng() % 700;
                const uint64_t align = uint64_t(1) << (rng() % 5);
                uint64_t got = 0, want = 0;
                const bool ok = ring.allocate(size, align, got);
                ASSERT_EQ(ok, model.allocate(size, align, want)) << "step " << step;
                if (ok) {
                    ASSERT_EQ(got, want) << "step " << step;
                    live.push_back(got);
                }
            } else {
                // Mostly the newest or a random one, sometimes the oldest.
                const size_t i = rng() % 3 == 0 ? 0 : rng() % 2 == 0 ? live.size() - 1 : rng() % live.size();
                // erase() keeps the order of live, so index 0 is the oldest allocation still held
                // and the last index is the newest. Frees at either end give space back at once,
                // and those in between must wait.
                ring.free(live[i]);
                model.free(live[i]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            }
            ASSERT_EQ(ring.liveCount(), model.live());
            // The model's list is empty exactly when nothing is live, since freed entries at its
            // ends are removed at once.
            ASSERT_EQ(ring.empty(), model.list.empty());
        }
        ring.free(123456);  // an offset it never gave is ignored
        for (uint64_t o : live) ring.free(o);
        EXPECT_TRUE(ring.empty());
    }
}

TEST(OffsetMap, InsertFindEraseAgreeWithAStdMap) {
    OffsetMap map;
    std::map<uint64_t, uint64_t> model;
    std::mt19937_64 rng(9);
    for (int step = 0; step < 20000; ++step) {
        // There are 512 possible keys, the multiples of 64 from 0 to 32704, so inserts often meet
        // a key already present and erases often miss. Key 0 is an ordinary key.
        const uint64_t key = rng() % 512 * 64;  // clustered keys make long probe runs
        uint64_t value = 0;
        switch (rng() % 3) {
            case 0: {
                // emplace() leaves an existing entry alone, so a refused insert must keep the old
                // value as well. Storing the step as the value lets a later find tell the two
                // apart.
                const bool fresh = model.emplace(key, step).second;
                ASSERT_EQ(map.insert(key, step), fresh);
                break;
            }
            case 1: ASSERT_EQ(map.erase(key, value), model.erase(key) == 1); break;
            default: {
                const auto it = model.find(key);
                ASSERT_EQ(map.find(key, value), it != model.end());
                if (it != model.end()) {
                    ASSERT_EQ(value, it->second);
                }
            }
        }
        ASSERT_EQ(map.size(), model.size());
    }
}

}  // namespace
}  // namespace varne
