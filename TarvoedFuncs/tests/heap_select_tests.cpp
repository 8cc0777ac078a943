// The game's own heap ids: zeroed blocks from the work and object heaps, their creation and
// configuration, the arena-1 reset and release, the bank bytes and the bank sweep.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// The first two are bytes holding a heap id, where 255 means that no id has been assigned yet. A
// nonzero kLocked refuses object heap blocks, and kBank is the byte passed on when the object heap
// is selected.
constexpr std::uint32_t kWorkId = 0x800BF960u, kObjectId = 0x800BF980u, kLocked = 0x800BF970u, kBank = 0x800EBA98u;
// One word per heap id: the reset, release and configuration calls look up the heap's address
// here.
constexpr std::uint32_t kTable = 0x800E0DF8u;

// Gives the two heaps different ids, 4 for objects and 6 for work, with different table entries. A
// routine that picks the wrong heap is then caught by its id and by its address, for example 4 * 4
// = 16 for the object heap.
class HeapSelectTest : public ModesTest {
protected:
    void SetUp() override {
        store_u8(ram, kObjectId, 4);
        store_u8(ram, kWorkId, 6);
        store_u32(ram, kTable + 16, 0x80310000u);
        store_u32(ram, kTable + 24, 0x80320000u);
    }
};

TEST_F(HeapSelectTest, ArenaOneResetAndReleaseNameTheObjectHeap) {
    stub_all(doubles, {MODES_S(func_8009ABDC), MODES_S(func_8009ACCC)});
    call(func_80042240);
    // The reset makes this one call and nothing else. The release has its own test at the end.
    ASSERT_EQ(doubles.call_names(), std::vector<std::string>{"func_8009ABDC"});
    const Call c = doubles.calls()[0];
    EXPECT_EQ(c.a[0], 1u);
    EXPECT_EQ(c.a[1], 4u);
    EXPECT_EQ(c.a[2], 0x80310000u);
}

TEST_F(HeapSelectTest, HeapsAreCreatedOnFirstUseAndConfigured) {
    stub_all(doubles, {MODES_S(func_8009BFE0)});
    std::vector<std::array<std::uint32_t, 3>> stack;
    // The fifth to seventh arguments are copied while the call is running, because later calls use
    // the same stack slots and would overwrite them.
    TARVO_REPLACE(doubles, func_8009A948, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t s = reg_u32(c, sp);
        stack.push_back({load_u32(r, s + 0x10), load_u32(r, s + 0x14), load_u32(r, s + 0x18)});
    });
    // Both heaps receive id 6 from this double, which is why every configuration call below names
    // heap 6 and the table entry at 6 * 4 = 24.
    TARVO_REPLACE(doubles, func_80077E90, [](std::uint8_t*, cpu_context* c) { set_ret(c, 6); });
    // 255 in both bytes makes the routines ask for ids before they create anything.
    store_u8(ram, kWorkId, 255);
    store_u8(ram, kObjectId, 255);
    call(func_80042060, 5000);
    call(func_80042060, 6000);
    call(func_8004214C);
    call(func_80042198, 7000);
    call(func_800421EC, 8000);
    EXPECT_EQ(doubles.count("func_80077E90"), 2u);  // once for each heap, never again
    EXPECT_EQ(load_u8(ram, kWorkId), 6u);
    EXPECT_EQ(load_u8(ram, kObjectId), 6u);
    // Holds the value of the second func_80042060 call. The later 7000 and 8000 go through other
    // routines and leave it unchanged.
    EXPECT_EQ(load_u32(ram, 0x800CA120u), 6000u);
    const auto made = calls_of("func_8009BFE0");
    // Three creations against two requested ids: the id is obtained once, but creating a heap can
    // be repeated with the id already stored.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].a[0], 6u);
    EXPECT_EQ(made[0].a[1], 1u);
    EXPECT_EQ(made[0].a[2], 100000u);
    EXPECT_EQ(made[2].a[1], 2u);
    const auto conf = calls_of("func_8009A948");
    ASSERT_EQ(conf.size(), 4u);
    const struct {
        std::uint32_t arena, value;
        // Expected arena, value and stack arguments in call order. The two func_80042060 calls
        // pass 10000 and 12, the other two routines 100000 and 13.
        std::array<std::uint32_t, 3> stack;
    } want[] = {{0, 5000, {10000, 4, 12}}, {0, 6000, {10000, 4, 12}}, {0, 7000, {100000, 4, 13}}, {1, 8000, {100000, 4, 13}}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(conf[i].a[0], want[i].arena) << i;
        EXPECT_EQ(conf[i].a[1], 6u);
        EXPECT_EQ(conf[i].a[2], 0x80320000u);
        EXPECT_EQ(conf[i].a[3], want[i].value);
        EXPECT_EQ(stack[i], want[i].stack) << i;
    }
}

TEST_F(HeapSelectTest, ObjectHeapBlocksAreZeroedOrRefusedWhileLocked) {
    std::uint32_t block = 0x80200000u;
    TARVO_REPLACE(doubles, func_8009BE94);
    TARVO_REPLACE(doubles, func_8009AD04, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0u);
        set_ret(c, block);
    });
    TARVO_REPLACE(doubles, func_800162C0, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, static_cast<std::uint8_t>(reg_u32(c, a1)));
    });
    TARVO_REPLACE(doubles, func_80044644);
    // Six words are marked and 20 bytes are requested, so the last word must keep its pattern.
    for (std::uint32_t i = 0; i < 24; i += 4) store_u32(ram, block + i, 0xCDCDCDCDu);
    // Sets the bank to 1, which is the value the selection below must carry.
    EXPECT_EQ(call(func_800422B4), 1u);
    EXPECT_EQ(call(func_80042108), block);
    for (std::uint32_t i = 0; i < 20; i += 4) EXPECT_EQ(load_u32(ram, block + i), 0u);
    EXPECT_EQ(load_u32(ram, block + 20), 0xCDCDCDCDu);
    const auto sel = calls_of("func_8009BE94")[0];
    EXPECT_EQ(sel.a[0], 4u);
    EXPECT_EQ(sel.a[1], 1u);
    EXPECT_EQ(sel.a[2], 0u);
    EXPECT_EQ(calls_of("func_8009AD04")[0].a[0], 20u);
    EXPECT_EQ(doubles.count("func_80044644"), 1u);
    // The heap's own failure is passed on without a report.
    block = 0;
    // A null block is returned as it is. The fill count stays at 1, so nothing is written through
    // the null address.
    EXPECT_EQ(call(func_800422C4, 8), 0u);
    EXPECT_EQ(doubles.count("func_800162C0"), 1u);
    // Locked: no block is asked for, and the record maker writes nothing.
    block = 0x80200000u;
    store_u8(ram, kLocked, 1);
    // Puts the bank back to 0 while the heap is locked. The last selection checked below carries
    // this new value.
    call(func_800422A8);
    EXPECT_EQ(load_u8(ram, kBank), 0u);
    EXPECT_EQ(call(func_800422C4, 8), 0u);
    EXPECT_EQ(call(func_80042108), 0u);
    // The two requests counted are the successful one and the failed one from before the lock, so
    // the locked calls added none.
    EXPECT_EQ(doubles.count("func_8009AD04"), 2u);
    EXPECT_EQ(calls_of("func_8009BE94").back().a[1], 0u);
}

TEST_F(HeapSelectTest, WorkHeapBlocksAndTheirRelease) {
    stub_reports();
    std::uint32_t block = 0x80200000u;
    TARVO_REPLACE(doubles, func_8009BE94);
    TARVO_REPLACE(doubles, func_8009AD04, [&](std::uint8_t*, cpu_context* c) { set_ret(c, block); });
    TARVO_REPLACE(doubles, func_800162C0);
    TARVO_REPLACE(doubles, func_8009B0AC);
    // Only the low byte of the first argument selects the arena: 0x101 gives 1 here, and 0x100
    // gives 0 in the release below.
    EXPECT_EQ(call(func_80041F80, 0x101, 32), block);
    EXPECT_EQ(calls_of("func_8009BE94")[0].a[0], 6u);
    EXPECT_EQ(calls_of("func_8009BE94")[0].a[1], 1u);
    EXPECT_EQ(calls_of("func_800162C0")[0].a[0], block);
    EXPECT_EQ(calls_of("func_800162C0")[0].a[2], 32u);
    call(func_80042020, 0x100, 0x80200040u);
    EXPECT_EQ(calls_of("func_8009BE94")[1].a[1], 0u);
    EXPECT_EQ(calls_of("func_8009B0AC")[0].a[0], 0x80200040u);
    EXPECT_EQ(calls_of("func_8009B0AC")[0].a[1], 0u);
    // No block: the fatal report names the heap id with code 5 after clearing the pending entry.
    block = 0;
    EXPECT_EQ(call(func_80041F80, 0, 32), 0u);
    const auto n = doubles.call_names();
    // The order matters: the pending entry is cleared first and the report is the last call, after
    // which the fill is not reached.
    EXPECT_EQ(n[n.size() - 2], "func_80078054");
    const auto rep = calls_of("func_800781BC")[0];
    EXPECT_EQ(rep.a[0], 9u);
    EXPECT_EQ(rep.a[1], 6u);
    EXPECT_EQ(rep.a[2], 0u);
    EXPECT_EQ(rep.a[3], 5u);
    // The words the report receives on the stack, after its four register arguments.
    EXPECT_EQ(report_stack[0], (std::array<std::uint32_t, 4>{0xFFFFFFFFu, 255, 255, 0}));
    EXPECT_EQ(doubles.count("func_800162C0"), 1u);
}

TEST_F(HeapSelectTest, BankSweepUnlinksTheNodesOfTheCurrentArena) {
    call(func_80040CC0, 1);  // no list: nothing happens
    const std::uint32_t header = 0x80100000u, n1 = 0x80100100u, n2 = 0x80100200u, n3 = 0x80100300u;
    store_u32(ram, 0x800E1DE4u, header);
    // The header is first, last and count, and each node starts with next, previous and a pointer
    // to its header.
    ram.put_words(header, {n1, n3, 3});
    ram.put_words(n1, {n2, 0, header});
    ram.put_words(n2, {n3, n1, header});
    ram.put_words(n3, {0, n2, header});
    // The byte at +0x2C is a node's arena. The first and last nodes match the current arena 1 and
    // the middle one does not, so the sweep has to repair both ends of the list.
    store_u8(ram, n1 + 0x2C, 1);
    store_u8(ram, n2 + 0x2C, 0);
    store_u8(ram, n3 + 0x2C, 1);
    store_u8(ram, 0x800DD018u, 1);
    call(func_80040CC0, 0);
    // With the one survivor, first and last must both name it and its own links must be null.
    EXPECT_EQ(load_u32(ram, header), n2);
    EXPECT_EQ(load_u32(ram, header + 4), n2);
    EXPECT_EQ(load_u32(ram, header + 8), 1u);
    EXPECT_EQ(load_u32(ram, n2), 0u);
    EXPECT_EQ(load_u32(ram, n2 + 4), 0u);
    // The removed nodes are detached too: the first loses its header pointer and the last its
    // previous link.
    EXPECT_EQ(load_u32(ram, n1 + 8), 0u);
    EXPECT_EQ(load_u32(ram, n3 + 4), 0u);
}

TEST_F(HeapSelectTest, ObjectHeapArenaRelease) {
    stub_all(doubles, {MODES_S(func_8009ACCC)});
    call(func_80042274);
    const Call c = calls_of("func_8009ACCC")[0];
    EXPECT_EQ(c.a[0], 1u);
    EXPECT_EQ(c.a[1], 4u);
    EXPECT_EQ(c.a[2], 0x80310000u);
}

}  // namespace
