// Script records taken from the object heap: the heap check after each allocation, the
// counted arrays, run records and states, variable layouts and blocks, and the node operands.
#include "records_fixture.hpp"

namespace {
using namespace records_test;

// The records are chained by their first words: a handle points to a descriptor, and a descriptor
// to its script. A node is 8 bytes, with its value in the first word and its kind in byte 7.
constexpr std::uint32_t kNode = 0x80100000u, kHandle = 0x80100100u, kDesc = 0x80100200u, kScript = 0x80100300u;

class ScriptAllocTest : public RecordsTest {
protected:
    // When set, the replaced allocator still records the requested size but returns 0, as a heap
    // that cannot serve the request.
    bool locked = false;
    void SetUp() override {
        TARVO_REPLACE(doubles, func_800422C4, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t size = reg_u32(c, a0);
            sizes.push_back(size);
            if (locked) return set_ret(c, 0);
            fill_block(next_block, size, 0);  // the object heap hands out zeroed blocks
            set_ret(c, next_block);
            // Blocks are handed out 0x100 bytes apart, so tests can work out the order of
            // allocations from addresses; a request larger than that would overlap the next block.
            next_block += 0x100;
        });
        TARVO_REPLACE(doubles, func_80044644);
    }
    // Every allocation is followed at once by the heap check.
    void expect_checked() {
        const auto n = doubles.call_names();
        for (std::size_t i = 0; i < n.size(); ++i)
            if (n[i] == "func_800422C4") { EXPECT_TRUE(i + 1 < n.size() && n[i + 1] == "func_80044644") << i; }
        // The loop above finds missing or late checks; equal counts also rule out extra ones.
        EXPECT_EQ(doubles.count("func_800422C4"), doubles.count("func_80044644"));
    }
};

TEST_F(ScriptAllocTest, HeapCheckReportsErrorTwelve) {
    // A separate recorder keeps the call list down to what the heap check itself calls.
    Doubles inner;
    std::uint32_t status = 0;
    store_u8(ram, 0x800C4520u, 7);
    TARVO_REPLACE(inner, func_80077EEC, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 7u);
        EXPECT_EQ(reg_u32(c, a1), 0u);
        set_ret(c, status);
    });
    TARVO_REPLACE(inner, func_80078054, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), 0u); });
    TARVO_REPLACE(inner, func_80044600, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 12u);
        EXPECT_EQ(reg_u32(c, a1), 0u);
    });
    // Only the halfword counts: a status of 0x10000 is no failure.
    for (std::uint32_t s : {0u, 0x10000u}) {
        status = s;
        call(func_80044644);
    }
    EXPECT_EQ(inner.count("func_80044600"), 0u);
    status = 3;
    call(func_80044644);
    // The first two entries come from the passing statuses, 0 and 0x10000, which stop after the
    // query. Only the third query, with status 3, goes on to report error 12.
    EXPECT_EQ(inner.call_names(),
              (std::vector<std::string>{"func_80077EEC", "func_80077EEC", "func_80077EEC", "func_80078054", "func_80044600"}));
}

// The arguments are not all plain zeros: two functions use only the low byte, so 0x100 counts as
// 0, and func_80044924 uses only the low halfword, so 0x10000 does too.
TEST_F(ScriptAllocTest, ZeroCountsAllocateNothing) {
    const struct {
        TranslatedFunc f;
        std::uint32_t arg;
    } cases[] = {{func_8004482C, 0}, {func_800448AC, 0x100}, {func_80044924, 0x10000}, {func_800449A8, 0x100}};
    for (const auto& c : cases) EXPECT_EQ(call(c.f, c.arg), 0u);
    EXPECT_TRUE(sizes.empty());
}

// The element sizes follow from the requests: 3 elements of 12 bytes make 36, 5 of 4 make 20 and 2
// of 8 make 16. The counts are cut first, 0x105 to 5 and 0x10002 to 2.
TEST_F(ScriptAllocTest, CountedArrays) {
    fill_block(0x80200000u, 0x400, 0xCD);
    store_u32(ram, 0x80110000u, 0xCDCDCDCDu);
    store_u32(ram, 0x80110004u, 0xCDCDCDCDu);
    store_u32(ram, 0x80110008u, 0xCDCDCDCDu);
    // The initialiser clears exactly nine bytes, so the byte at offset 9 must keep its filler.
    call(func_800447B4, 0x80110000u);
    EXPECT_EQ(load_u64(ram, 0x80110000u), 0u);
    EXPECT_EQ(load_u8(ram, 0x80110008u), 0u);
    EXPECT_EQ(load_u8(ram, 0x80110009u), 0xCDu);
    call(func_800447C4, 0x80110004u);
    EXPECT_EQ(load_u32(ram, 0x80110004u), 0u);

    std::vector<std::array<std::uint32_t, 4>> nodes;
    // The 8-byte elements are set up one by one through func_800447CC, so the call list shows that
    // each element is visited once, in order.
    TARVO_REPLACE(doubles, func_800447CC, [&](std::uint8_t*, cpu_context* c) {
        nodes.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3)});
    });
    const std::uint32_t a = call(func_8004482C, 3);
    const std::uint32_t b = call(func_800448AC, 0x105);
    const std::uint32_t c = call(func_80044924, 0x10002);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{36, 20, 16}));
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_EQ(nodes, (std::vector<std::array<std::uint32_t, 4>>{{c, 0, 0, 0}, {c + 8, 0, 0, 0}}));
    expect_checked();
}

// A run record takes 24 bytes and keeps the descriptor, the script's code address at 0x14 and, if
// asked for, an 80-byte state at 0x10. The state's last two bytes are taken from the two global
// bytes set here. Only the low byte of the flag counts, so 0x101 asks for a state and 0x100 does
// not.
TEST_F(ScriptAllocTest, RunStateAndRunRecord) {
    store_u8(ram, 0x800E6228u, 0x11);
    store_u8(ram, 0x800E1B2Cu, 0x22);
    store_u32(ram, kDesc, kScript);
    store_u32(ram, kScript + 4, 1);
    store_u32(ram, kScript + 8, 0x80330000u);
    const std::uint32_t r = call(func_80044A8C, kDesc, 0x101);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{24, 80}));
    EXPECT_EQ(load_u32(ram, r), kDesc);
    EXPECT_EQ(load_u32(ram, r + 0x14), 0x80330000u);
    const std::uint32_t state = load_u32(ram, r + 0x10);
    ASSERT_NE(state, 0u);
    EXPECT_EQ(load_u8(ram, state + 78), 0x11u);
    EXPECT_EQ(load_u8(ram, state + 79), 0x22u);
    // No flag: no state. A script without code: no record.
    EXPECT_EQ(load_u32(ram, call(func_80044A8C, kDesc, 0x100) + 0x10), 0u);
    store_u32(ram, kScript + 4, 0);
    EXPECT_EQ(call(func_80044A8C, kDesc, 1), 0u);
    // Two allocations come from the first call and one from the call without a state; the script
    // with a zero word at offset 4 adds none.
    EXPECT_EQ(sizes.size(), 3u);
    expect_checked();
}

TEST_F(ScriptAllocTest, LayoutsAndEntries) {
    fill_block(0x80200000u, 0x1000, 0xCD);
    store_u16(ram, 0x800C05A0u, 0x4321);
    store_u32(ram, 0x800C05B0u, 0x55667788u);
    // Unlike the usual replacement, this one does not clear the block. The zeros expected below
    // must therefore be stored by the code itself and cannot be the heap's doing.
    TARVO_REPLACE(doubles, func_800422C4, [this](std::uint8_t*, cpu_context* c) {
        sizes.push_back(reg_u32(c, a0));
        set_ret(c, next_block);
        next_block += 0x100;
    });
    const std::uint32_t empty = call(func_80044A00);
    for (std::uint32_t w = 0; w < 12; w += 4) EXPECT_EQ(load_u32(ram, empty + w), 0u);
    EXPECT_EQ(load_u8(ram, empty + 12), 0u);
    const std::uint32_t counted = call(func_80044A40, 0x307);
    EXPECT_EQ(load_u8(ram, counted + 12), 7u);
    EXPECT_EQ(load_u32(ram, counted + 8), 0u);

    const std::uint32_t layout = call(func_80044BAC, 40, 0x102);
    EXPECT_EQ(load_u32(ram, layout + 8), 40u);
    EXPECT_EQ(load_u8(ram, layout + 12), 2u);
    const std::uint32_t defaults = load_u32(ram, layout), entries = load_u32(ram, layout + 4);
    // The first two requests belong to the empty layouts. The full one takes a 16-byte header, 40
    // bytes of defaults and 2 * 16 = 32 bytes of entries, in that order, which also explains the
    // 0x100 and 0x200 offsets.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 16, 16, 40, 32}));
    EXPECT_EQ(defaults, layout + 0x100);
    EXPECT_EQ(entries, layout + 0x200);
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t e = entries + 16 * i;
        EXPECT_EQ(load_u32(ram, e), 0u);
        EXPECT_EQ(load_u32(ram, e + 4), 24u);
        EXPECT_EQ(load_u16(ram, e + 8), 0x4321u);
        EXPECT_EQ(load_u32(ram, e + 12), 0x55667788u);
    }
    expect_checked();
}

// Both a size of 0 and a count of 0 mean that the object has no variables. The two pointers are
// then cleared, so no old address can be followed later.
TEST_F(ScriptAllocTest, ObjectVariablesOrNone) {
    store_u32(ram, kHandle, kDesc);
    store_u32(ram, kDesc + 8, 0xCDCDCDCDu);
    store_u32(ram, kHandle + 12, 0xCDCDCDCDu);
    call(func_80044C9C, kHandle, 0, 3);
    EXPECT_EQ(load_u32(ram, kDesc + 8), 0u);
    EXPECT_EQ(load_u32(ram, kHandle + 12), 0u);
    call(func_80044C9C, kHandle, 16, 0x100);  // the count's low byte is 0
    EXPECT_TRUE(sizes.empty());

    Doubles spy;
    TARVO_REPLACE(spy, func_80044BAC, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 16u);
        EXPECT_EQ(reg_u32(c, a1) & 0xFFu, 3u);
        set_ret(c, 0x80340000u);
    });
    call(func_80044C9C, kHandle, 16, 0x103);
    EXPECT_EQ(load_u32(ram, kDesc + 8), 0x80340000u);
    const std::uint32_t block = load_u32(ram, kHandle + 12);
    // The block refers to the descriptor's slot and not to the layout itself, so whoever follows
    // it needs one more load to reach the layout.
    EXPECT_EQ(load_u32(ram, block), kDesc + 8);
    EXPECT_EQ(load_u32(ram, block + 4), 0u);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{12, 16}));
    // The 12-byte block is allocated before the 16 bytes of variable storage, whose address goes
    // into its last word.
    EXPECT_EQ(load_u32(ram, block + 8), block + 0x100);
    expect_checked();
}

TEST_F(ScriptAllocTest, NodeOperands) {
    ram.put_string(0x80120000u, "lamp");
    store_u8(ram, kNode + 7, 0xCD);
    call(func_80044D10, kNode, 0x80120000u);
    // Four letters and the terminating zero make 5 bytes. The node gets its own copy, so the
    // source text may change afterwards.
    EXPECT_EQ(sizes, std::vector<std::uint32_t>{5});
    const std::uint32_t copy = load_u32(ram, kNode);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(load_u8(ram, copy + i), load_u8(ram, 0x80120000u + i)) << i;
    EXPECT_EQ(load_u8(ram, kNode + 7), 20u);
    call(func_80044D68, kNode + 8);
    EXPECT_EQ(sizes.back(), 12u);
    EXPECT_EQ(load_u8(ram, kNode + 15), 15u);
    expect_checked();
}

// A refused allocation must not lead to writes through address 0, and the heap check still runs
// after it. The node ends up with a zero value word, yet its kind is set to 15 as usual, so a
// reader cannot rely on the kind alone.
TEST_F(ScriptAllocTest, LockedHeapLeavesNothingWritten) {
    locked = true;
    EXPECT_EQ(call(func_8004482C, 2), 0u);
    EXPECT_EQ(call(func_80044A40, 2), 0u);
    call(func_80044D68, kNode);
    EXPECT_EQ(load_u32(ram, kNode), 0u);
    EXPECT_EQ(load_u8(ram, kNode + 7), 15u);
    expect_checked();
}

}  // namespace
