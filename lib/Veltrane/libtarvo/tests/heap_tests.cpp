/*
 * Checks a heap that keeps its bookkeeping inside the memory it manages: a 160-byte header, then
 * fragments that each give up 16 bytes before the block handed out. The first tests build such
 * heaps in host memory and check sizes, splitting, merging and ownership by hand-worked offsets. A
 * random run then drives the heap and a simple model side by side and compares them after the
 * steps that succeed. The last group places the heap in console RAM, where it is shared state
 * reset around each test, and reaches it through host pointers and through the functions exported
 * to mods.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "tarvo/heap.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/overlays.hpp"

namespace {

using tarvo::HeapInstance;

// The memory comes from aligned_alloc, so it must go back through free; the default deleter cannot
// delete a void pointer at all.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// An arena of `capacity` usable bytes (plus the 160-byte header) in host memory.
class Arena {
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so the buffer is rounded up
    // to 16, while the heap is told the size as asked.
    explicit Arena(std::uint32_t size) : mem_(std::aligned_alloc(16, (size + 15) & ~15u)), size_(size) {
        heap_ = tarvo::heap_init(mem_.get(), size_);
    }
    // The instance lies at the start of the arena's own memory, so this pointer and every block
    // die with the Arena.
    HeapInstance* heap() const { return heap_; }
    std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(mem_.get()); }

private:
    std::unique_ptr<void, FreeDeleter> mem_;
    std::uint32_t size_;
    HeapInstance* heap_;
};

// The smallest arena is 192 bytes: the 160-byte header and one 32-byte fragment. One byte less, a
// null start or a start off the 16-byte grid is refused.
TEST(Heap, InitRejectsBadArenas) {
    alignas(16) static std::uint8_t buf[512];
    EXPECT_EQ(tarvo::heap_init(nullptr, 512), nullptr);
    EXPECT_EQ(tarvo::heap_init(buf + 8, 256), nullptr);
    EXPECT_EQ(tarvo::heap_init(buf, 191), nullptr);
    HeapInstance* h = tarvo::heap_init(buf, 192);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->capacity, 32u);
    h = tarvo::heap_init(buf, 500);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->capacity, 320u);  // (500 - 160) rounded down to 32
}

// A fragment is the request plus 16, rounded up to a power of two and at least 32. So 48 gives 64
// exactly, while 49 gives 65 and takes 128.
TEST(Heap, SizeClasses) {
    struct Case {
        std::uint32_t amount, fragment;
    };
    const Case cases[] = {{1, 32}, {16, 32}, {17, 64}, {48, 64}, {49, 128}, {112, 128}, {113, 256}, {1000, 1024}};
    for (const Case& c : cases) {
        // A new arena for each case, so that the allocated total is this one fragment alone.
        Arena a(160 + 4096);
        void* p = tarvo::heap_alloc(a.heap(), c.amount);
        ASSERT_NE(p, nullptr) << c.amount;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(tarvo::heap_block_size(a.heap(), p), c.fragment) << c.amount;
        EXPECT_EQ(a.heap()->allocated, c.fragment);
    }
}

TEST(Heap, LargestRequest) {
    {
        Arena pow2(160 + 1024);
        // 1009 + 16 = 1025 rounds up to 2048, more than the arena has; one byte less makes exactly
        // 1024.
        EXPECT_EQ(tarvo::heap_alloc(pow2.heap(), 1024 - 15), nullptr);
        void* p = tarvo::heap_alloc(pow2.heap(), 1024 - 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(static_cast<std::uint8_t*>(p), pow2.bytes() + 160 + 16);
        EXPECT_EQ(tarvo::heap_alloc(pow2.heap(), 1), nullptr);  // nothing left
    }
    {
        // 1040 + 16 = 1056 would fit byte for byte, but rounding asks for a 2048-byte fragment.
        // Both refusals count as out of memory.
        Arena odd(160 + 1056);
        EXPECT_EQ(odd.heap()->capacity, 1056u);
        EXPECT_EQ(tarvo::heap_alloc(odd.heap(), 1056 - 16), nullptr);
        EXPECT_EQ(tarvo::heap_alloc(odd.heap(), 1056 - 15), nullptr);
        EXPECT_EQ(odd.heap()->out_of_memory_count, 2u);
    }
    {
        Arena pow2(160 + 1024);
        // The small block takes 32 bytes and leaves 992, so the request for the full 1024 must
        // fail although most of the arena is free.
        ASSERT_NE(tarvo::heap_alloc(pow2.heap(), 1), nullptr);
        EXPECT_EQ(tarvo::heap_alloc(pow2.heap(), 1024 - 16), nullptr);
    }
}

TEST(Heap, ZeroAndFailedRequests) {
    Arena a(160 + 1024);
    EXPECT_EQ(tarvo::heap_alloc(a.heap(), 0), nullptr);
    EXPECT_EQ(a.heap()->out_of_memory_count, 0u);
    // In 32 bits this amount plus 16 would wrap to 15 and look like a tiny request. It must be
    // refused, and the peak request records it all the same.
    EXPECT_EQ(tarvo::heap_alloc(a.heap(), 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(a.heap()->out_of_memory_count, 1u);
    EXPECT_EQ(a.heap()->peak_request, 0xFFFFFFFFu);
}

TEST(Heap, AdjacentFreesMerge) {
    Arena a(160 + 1024);
    HeapInstance* h = a.heap();
    void* x = tarvo::heap_alloc(h, 40);  // 64
    void* y = tarvo::heap_alloc(h, 40);  // 64
    void* z = tarvo::heap_alloc(h, 40);  // 64
    ASSERT_TRUE(x && y && z);
    EXPECT_EQ(static_cast<std::uint8_t*>(y) - static_cast<std::uint8_t*>(x), 64);
    EXPECT_EQ(h->allocated, 192u);
    EXPECT_EQ(h->peak_allocated, 192u);

    // x has no free neighbour yet and is filed alone; freeing y then has to find x on its left. z
    // stays in use and keeps the pair apart from the rest of the arena.
    tarvo::heap_free(h, x);
    tarvo::heap_free(h, y);
    EXPECT_EQ(h->allocated, 64u);
    // x and y are one free fragment of 128 bytes, filed in bin 2 (128..255).
    EXPECT_EQ(h->bins[2], 160u);
    EXPECT_NE(h->nonempty_mask & (1u << 2), 0u);
    void* xy = tarvo::heap_alloc(h, 112);  // needs exactly 128
    EXPECT_EQ(xy, x);

    tarvo::heap_free(h, xy);
    tarvo::heap_free(h, z);
    // Everything merged back into the whole arena.
    EXPECT_EQ(h->allocated, 0u);
    // 1024 / 32 = 32 is two to the fifth, so the whole arena is filed in bin 5, and no other bin
    // may still hold a piece of it.
    EXPECT_EQ(h->nonempty_mask, 1u << 5);
    EXPECT_EQ(h->bins[5], 160u);
    EXPECT_EQ(tarvo::heap_alloc(h, 1024 - 16), x);
    EXPECT_EQ(h->peak_allocated, 1024u);
}

TEST(Heap, FreeMergesWithBothNeighbours) {
    Arena a(160 + 1024);
    HeapInstance* h = a.heap();
    void* p[4];
    // The blocks start at offsets 160, 192, 224 and 256; the last stays in use, so the merged
    // fragment ends at 256.
    for (void*& q : p) q = tarvo::heap_alloc(h, 10);  // 32 each
    tarvo::heap_free(h, p[0]);
    tarvo::heap_free(h, p[2]);
    tarvo::heap_free(h, p[1]);  // joins p[0] on the left and p[2] on the right
    EXPECT_EQ(h->bins[1], 160u);  // a 96-byte fragment: bin 1 (64..127)
    void* big = tarvo::heap_alloc(h, 48);  // 64 bytes, taken from the 96-byte fragment
    EXPECT_EQ(big, p[0]);
    EXPECT_EQ(tarvo::heap_block_size(h, big), 64u);
    void* small = tarvo::heap_alloc(h, 1);  // the 32 left over
    EXPECT_EQ(small, p[2]);
    EXPECT_TRUE(tarvo::heap_owns(h, p[3]));
    tarvo::heap_free(h, nullptr);
}

// The allocator as its rules read, on plain vectors: fragments in address order and each bin a
// list whose front is its first fragment.
class ModelHeap {
public:
    // Starts as one free fragment over the whole capacity, just behind the header.
    explicit ModelHeap(std::uint32_t capacity) : capacity_(capacity) {
        frags_.push_back({tarvo::heap_header_size, capacity, false});
        file(tarvo::heap_header_size, capacity);
    }
    // Offset of the fragment taken, 0 on failure.
    std::uint32_t alloc(std::uint32_t amount) {
        if (amount == 0 || amount > capacity_ - 16) return 0;
        // Worked in 64 bits so that adding 16 cannot wrap. For 100 bytes: 116 rounds up to 128,
        // and 128 / 32 = 4 gives bin 2 below.
        const std::uint64_t f = std::max<std::uint64_t>(std::bit_ceil(std::uint64_t{amount} + 16), 32);
        const unsigned o = static_cast<unsigned>(std::bit_width(f / 32)) - 1;
        // Since f is a power of two, each fragment in bin o or above is at least f bytes and each
        // one below is smaller. The front of the first bin in use therefore fits without walking
        // its list.
        unsigned b = o;
        while (b < 32 && bins_[b].empty()) ++b;
        if (b >= 32) return 0;
        const std::uint32_t off = bins_[b].front();
        bins_[b].erase(bins_[b].begin());
        const std::size_t i = index_of(off);
        // Sizes are multiples of 32, so the remainder is either zero or large enough to be a
        // fragment of its own.
        if (frags_[i].size - f >= 32) {
            // Built before the size is cut, because it is worked out from the old size: 96 bytes
            // at 160 with 64 taken leaves 32 at 224.
            const Frag rest{static_cast<std::uint32_t>(off + f), static_cast<std::uint32_t>(frags_[i].size - f), false};
            frags_[i].size = static_cast<std::uint32_t>(f);
            frags_.insert(frags_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
            file(rest.off, rest.size);
        }
        frags_[i].used = true;
        allocated_ += frags_[i].size;
        return off;
    }
    // Takes the fragment's offset, not the block's. Two free fragments never lie side by side
    // between calls, so one merge on each side is enough.
    void free(std::uint32_t off) {
        std::size_t i = index_of(off);
        frags_[i].used = false;
        allocated_ -= frags_[i].size;
        if (i > 0 && !frags_[i - 1].used) {
            // The bin follows from the size, so a neighbour must leave its bin before its size
            // changes.
            unfile(frags_[i - 1].off, frags_[i - 1].size);
            frags_[i - 1].size += frags_[i].size;
            frags_.erase(frags_.begin() + static_cast<std::ptrdiff_t>(i));
            // The erased entry was the right half; i now names the merged fragment, which the next
            // check may extend further.
            --i;
        }
        if (i + 1 < frags_.size() && !frags_[i + 1].used) {
            unfile(frags_[i + 1].off, frags_[i + 1].size);
            frags_[i].size += frags_[i + 1].size;
            frags_.erase(frags_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
        file(frags_[i].off, frags_[i].size);
    }
    std::uint32_t allocated() const { return allocated_; }
    // Zero can stand for an empty bin because the header occupies offset 0.
    std::uint32_t bin_head(unsigned b) const { return bins_[b].empty() ? 0 : bins_[b].front(); }

private:
    struct Frag {
        std::uint32_t off, size;
        bool used;
    };
    // Bin b holds sizes from 32 << b up to just under twice that: 96 / 32 = 3 has two bits, so bin
    // 1.
    static unsigned bin(std::uint32_t size) { return static_cast<unsigned>(std::bit_width(size / 32)) - 1; }
    // Goes to the front, so the fragment filed last is handed out first; the bin heads agree with
    // the heap only if this order is kept.
    void file(std::uint32_t off, std::uint32_t size) { bins_[bin(size)].insert(bins_[bin(size)].begin(), off); }
    void unfile(std::uint32_t off, std::uint32_t size) { std::erase(bins_[bin(size)], off); }
    std::size_t index_of(std::uint32_t off) const {
        for (std::size_t i = 0; i < frags_.size(); ++i)
            if (frags_[i].off == off) return i;
        // Records the failure and lets the run go on with the first fragment.
        ADD_FAILURE() << "no fragment at " << off;
        return 0;
    }
    std::uint32_t capacity_;
    std::uint32_t allocated_ = 0;
    // Together the fragments cover the capacity without gaps, so the entries beside one are its
    // neighbours in memory.
    std::vector<Frag> frags_;
    std::vector<std::uint32_t> bins_[32];
};

// Random allocation and release sequences, filling the heap up and emptying it again: every
// block handed out, every refusal, the allocated total and the first fragment of every bin
// agree with the model.
TEST(Heap, RandomSequencesAgreeWithAModelOfItsRules) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Arena a(160 + (1u << 16));
        HeapInstance* h = a.heap();
        ModelHeap model(h->capacity);
        std::mt19937 rng(seed);
        std::vector<std::uint32_t> live;
        int refusals = 0;
        for (int step = 0; step < 4000; ++step) {
            // Phases of 400 steps alternate: about three allocations in four while filling, about
            // one in four while emptying.
            const bool filling = (step / 400) % 2 == 0;
            // With nothing live an allocation is forced, which also keeps the release branch from
            // taking a remainder by zero.
            if (live.empty() || rng() % 4 < (filling ? 3u : 1u)) {
                const std::uint32_t amount = rng() % 8 == 0 ? rng() % 9000 : rng() % 300;
                void* p = tarvo::heap_alloc(h, amount);
                const std::uint32_t want = model.alloc(amount);
                if (want == 0) {
                    ASSERT_EQ(p, nullptr) << "step " << step << " amount " << amount;
                    // A request of zero bytes is turned down too, but says nothing about a full
                    // heap.
                    refusals += amount != 0;
                    continue;
                }
                ASSERT_NE(p, nullptr) << "step " << step << " amount " << amount;
                // A block starts 16 bytes into its fragment; the model speaks of fragment offsets.
                const auto got = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(p) - a.bytes()) - 16;
                ASSERT_EQ(got, want) << "step " << step;
                live.push_back(want);
            } else {
                // Releasing in random order leaves gaps among the live blocks, so merges happen on
                // either side.
                const std::size_t i = rng() % live.size();
                tarvo::heap_free(h, a.bytes() + live[i] + 16);
                model.free(live[i]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            }
            ASSERT_EQ(h->allocated, model.allocated()) << "step " << step;
            for (unsigned b = 0; b < 32; ++b) {
                ASSERT_EQ(h->bins[b], model.bin_head(b)) << "bin " << b << " at step " << step;
                ASSERT_EQ((h->nonempty_mask >> b) & 1u, model.bin_head(b) != 0 ? 1u : 0u);
            }
        }
        // Without enough refusals the agreement would say little about a full heap.
        EXPECT_GT(refusals, 50) << "the sequence never filled the heap";
    }
}

TEST(Heap, OwnsOnlyBlocksInUse) {
    Arena a(160 + 1024);
    HeapInstance* h = a.heap();
    void* x = tarvo::heap_alloc(h, 40);
    void* y = tarvo::heap_alloc(h, 40);
    EXPECT_TRUE(tarvo::heap_owns(h, x));
    // Only the exact start of a block counts, not an address inside it, the header or one past the
    // arena.
    EXPECT_FALSE(tarvo::heap_owns(h, static_cast<std::uint8_t*>(x) + 16));
    EXPECT_FALSE(tarvo::heap_owns(h, a.bytes()));
    EXPECT_FALSE(tarvo::heap_owns(h, a.bytes() + 160 + 1024 + 16));
    tarvo::heap_free(h, y);
    EXPECT_FALSE(tarvo::heap_owns(h, y));
}

class RuntimeHeap : public ::testing::Test {
protected:
    void SetUp() override {
        tarvo::reset_tarvo_heap_for_tests();
        tarvo::overlays::reset_for_tests();
    }
    // Runs while `ram` still exists, and leaves no heap or export behind for the next test.
    void TearDown() override {
        tarvo::reset_tarvo_heap_for_tests();
        tarvo::overlays::reset_for_tests();
    }
    tarvo::kit::testing::ConsoleRam ram;
};

TEST_F(RuntimeHeap, StartMessageGivesOffsetAndSize) {
    struct Case {
        std::uint32_t vram;
        const char* text;
    };
    const Case cases[] = {
        {0x81000000u, "Initializing tarvo heap at offset 0x01000000 with size 0x1F000000\n"},
        {0x81000001u, "Initializing tarvo heap at offset 0x01000010 with size 0x1EFFFFF0\n"},
        {0x81234568u, "Initializing tarvo heap at offset 0x01234570 with size 0x1EDCBA90\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        tarvo::init_tarvo_heap(ram, c.vram);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text);
        HeapInstance* h = tarvo::tarvo_heap(ram);
        ASSERT_NE(h, nullptr);
        // The start is rounded up to 16: 0x81000001 becomes 0x81000010, offset 0x01000010. The
        // size in the message runs from there to offset 0x20000000 and includes the header.
        EXPECT_EQ(reinterpret_cast<std::uint8_t*>(h) - ram.rdram(), ((c.vram + 15) & ~15u) - 0x80000000u);
    }
}

TEST_F(RuntimeHeap, AStartLeavingNoArenaIsRefused) {
    // Past the committed memory, too close to its end, below console RAM, or wrapping when aligned.
    for (std::uint32_t vram : {0xA0000000u, 0x9FFFFFF0u, 0x9FFFFF50u, 0x7FFFFFF0u, 0xFFFFFFF8u}) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // 0x9FFFFF50 leaves 176 bytes, under the 192 needed; 0xFFFFFFF8 rounded up to 16 wraps to
        // zero.
        EXPECT_FALSE(tarvo::init_tarvo_heap(ram, vram)) << std::hex << vram;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("No room for the tarvo heap"), std::string::npos);
        EXPECT_EQ(tarvo::tarvo_heap(ram), nullptr);
    }
    // The last start that still holds the smallest arena.
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(tarvo::init_tarvo_heap(ram, 0x9FFFFF40u));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Initializing tarvo heap at offset 0x1FFFFF40 with size 0x000000C0\n");
    EXPECT_NE(tarvo::tarvo_heap(ram), nullptr);
}

TEST_F(RuntimeHeap, NativeFormsUseTheImage) {
    EXPECT_EQ(tarvo::heap_alloc_ptr(ram, 16), nullptr);  // not started yet
    ::testing::internal::CaptureStdout();
    tarvo::init_tarvo_heap(ram, 0x81000000u);
    ::testing::internal::GetCapturedStdout();
    void* p = tarvo::heap_alloc_ptr(ram, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<std::uint8_t*>(p) - ram.rdram(), 0x01000000 + 160 + 16);
    tarvo::heap_free_ptr(ram, p);
    EXPECT_EQ(tarvo::tarvo_heap(ram)->allocated, 0u);
}

TEST_F(RuntimeHeap, ModExports) {
    tarvo::register_heap_exports();
    tarvo::TranslatedFunc alloc = tarvo::overlays::get_base_export("tarvo_alloc");
    tarvo::TranslatedFunc release = tarvo::overlays::get_base_export("tarvo_free");
    ASSERT_NE(alloc, nullptr);
    ASSERT_NE(release, nullptr);
    ::testing::internal::CaptureStdout();
    tarvo::init_tarvo_heap(ram, 0x81000000u);
    ::testing::internal::GetCapturedStdout();

    // The exports are called as translated code calls them: the argument in a0, the result in v0.
    tarvo::cpu_context ctx = tarvo::kit::testing::make_context();
    ctx.r[tarvo::kit::a0] = 100;
    alloc(ram, &ctx);
    const std::int64_t first = ctx.r[tarvo::kit::v0];
    // Console addresses stand sign-extended in the 64-bit registers, so 0x810000B0 comes back as a
    // negative number.
    EXPECT_EQ(first, static_cast<std::int64_t>(static_cast<std::int32_t>(0x81000000u + 160 + 16)));

    ctx.r[tarvo::kit::a0] = 0x20000000;  // more than the heap holds
    alloc(ram, &ctx);
    EXPECT_EQ(ctx.r[tarvo::kit::v0], 0);

    ctx.r[tarvo::kit::a0] = first;
    release(ram, &ctx);
    EXPECT_EQ(tarvo::tarvo_heap(ram)->allocated, 0u);

    // Zero is ignored; an address that is no block is refused without touching the heap.
    ctx.r[tarvo::kit::a0] = 0;
    release(ram, &ctx);
    ctx.r[tarvo::kit::a0] = 100;
    alloc(ram, &ctx);
    // One block is live here, so a wrong release would change this total. The second address below
    // lies 16 bytes inside that block.
    const std::uint32_t allocated = tarvo::tarvo_heap(ram)->allocated;
    ::testing::internal::CaptureStderr();
    for (std::uint32_t bogus : {0x80001000u, 0x81000000u + 160 + 32, 0xA0000000u}) {
        ctx.r[tarvo::kit::a0] = static_cast<std::int32_t>(bogus);
        release(ram, &ctx);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tarvo_free: 0x80001000 is not a block"), std::string::npos);
    EXPECT_EQ(tarvo::tarvo_heap(ram)->allocated, allocated);
}

}  // namespace
