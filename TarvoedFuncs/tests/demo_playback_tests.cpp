// Demo input playback: loading the demos in turn, the fetch that switches to recorded records,
// ending on a live button or at the end of the recording.
#include <map>
#include <vector>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

// Plays recorded pad data from a table in cartridge space, which the tests build byte by byte in
// `cart`. The word at kState steers the fetch: 0 passes the live pad through, 3 asks for playback
// to begin, and 4 returns recorded records. Loading a demo fills the record at kInfo, whose count
// and offset words then tell the fetch where the recording lies and when it ends. Tests may skip
// the loading by storing those words and the state themselves.
constexpr std::uint32_t kTable = 0x011317E0u, kState = 0x800C4480u, kStep = 0x800C4484u, kTag = 0x800C4488u;
constexpr std::uint32_t kInfo = 0x800CB520u, kPad = 0x800CB554u, kLive = 0x80200000u, kNode = 0x80210000u;

class DemoTest : public ModesTest {
protected:
    void SetUp() override {
        // Copies from a0 up to but not including a1 into a2. Addresses that were not set read as
        // 0, and count() keeps such a lookup from adding an entry to the map.
        TARVO_REPLACE(doubles, func_80002748, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a3), 0u) << "the read waits";
            for (std::uint32_t a = reg_u32(c, a0); a < reg_u32(c, a1); ++a)
                store_u8(r, reg_u32(c, a2) + (a - reg_u32(c, a0)), cart.count(a) ? cart[a] : 0);
            reads.push_back(reg_u32(c, a0));
        });
        TARVO_REPLACE(doubles, func_80095E7C, [](std::uint8_t*, cpu_context* c) { set_ret(c, kLive); });
        TARVO_REPLACE(doubles, func_8009C1FC);
        TARVO_REPLACE(doubles, osGetCount_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x1234); });
        store_u32(ram, 0x800DD06Cu, kNode);
        // A kind 2 node whose data has no target at +0xC, the same shape as node B in the node
        // walk test.
        store_u32(ram, kNode, 2);
        store_u32(ram, kNode + 4, kNode + 0x40);
    }
    void put_word(std::uint32_t a, std::uint32_t v) {
        // Most significant byte first, the order in which the console reads a word.
        for (int i = 0; i < 4; ++i) cart[a + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
    // Demo i: name "demo<i>", save byte i, values i + 1 .. i + 3, `count` records at `offset`.
    void put_demo(std::uint32_t i, std::uint32_t count, std::uint32_t offset) {
        // The table opens with a 4-byte count and its entries are 244 bytes long, so demo 1 starts
        // at kTable + 248.
        const std::uint32_t d = kTable + 4 + 244 * i;
        const char name[] = {'d', 'e', 'm', 'o', static_cast<char>('0' + i)};
        for (std::uint32_t k = 0; k < 5; ++k) cart[d + k] = static_cast<std::uint8_t>(name[k]);
        cart[d + 32] = static_cast<std::uint8_t>(0xA0 + i);
        for (std::uint32_t v = 0; v < 3; ++v) put_word(d + 224 + 4 * v, i + 1 + v);
        put_word(d + 236, count);
        put_word(d + 240, offset);
    }
    std::uint32_t fetch() { return call(func_800969C8, 0); }
    std::map<std::uint32_t, std::uint8_t> cart;
    std::vector<std::uint32_t> reads;
};

TEST_F(DemoTest, DemosAreLoadedInTurn) {
    put_word(kTable, 2);
    put_demo(0, 5, 0x100);
    put_demo(1, 7, 0x200);
    // With two demos the third load wraps round to the first.
    const std::uint32_t order[] = {0, 1, 0};
    for (const std::uint32_t i : order) {
        EXPECT_EQ(call(func_80096718), kInfo);
        // The fifth character of the name, the digit that tells the demos apart.
        EXPECT_EQ(load_u8(ram, kInfo + 4), static_cast<std::uint32_t>('0' + i));
        EXPECT_EQ(load_u32(ram, 0x800CB540u), i == 0 ? 5u : 7u);
        EXPECT_EQ(load_u32(ram, 0x800CB544u), i == 0 ? 0x100u : 0x200u);
        EXPECT_EQ(load_u8(ram, 0x800BF801u), 0xA0u + i) << "the save image";
    }
    const std::uint32_t out = 0x80220000u;
    EXPECT_EQ(call(func_80096818, out), 3u);  // demo 0 was loaded last: values 1, 2, 3
    EXPECT_EQ(load_u32(ram, kState), 3u);
    // The values of demo 1 start at 2, so a 1 here shows that demo 0 was used.
    EXPECT_EQ(load_u32(ram, out), 1u);
}

TEST_F(DemoTest, PlaybackStartsEndsAndReadsOddRecords) {
    // Records at an odd offset: record k = bytes (k, 0x10 + k, 0x20 + k, 0x30 + k, 0x40 + k, 0x50 + k).
    store_u32(ram, 0x800CB540u, 2);
    // An odd offset makes the read start one byte early, at 0x300, so record byte b arrives at
    // buffer byte b + 1 and has to be shifted back.
    store_u32(ram, 0x800CB544u, 0x301);
    for (std::uint32_t k = 0; k < 2; ++k)
        for (std::uint32_t b = 0; b < 6; ++b) cart[kTable + 0x301 + 6 * k + b] = static_cast<std::uint8_t>(0x10 * b + k);
    // The first fetch moves the state from 3 to 4 and already loads record 0, the second returns
    // record 1, the third finds both used up, and the fourth is live again.
    store_u32(ram, kState, 3);
    EXPECT_EQ(fetch(), kLive) << "the switching fetch returns the live pad";
    EXPECT_EQ(load_u32(ram, kState), 4u);
    EXPECT_EQ(reads.back(), kTable + 0x300u) << "read from the even address below";
    EXPECT_EQ(load_u8(ram, kPad + 0), 0x00u);
    EXPECT_EQ(load_u8(ram, kPad + 4), 0x40u);
    EXPECT_EQ(load_u32(ram, kTag), 0x40u) << "byte 5 of the buffer: the record's byte 4";
    EXPECT_EQ(fetch(), kPad);
    // Returns the tag of the current record: byte 4 of record 1 is 0x40 + 1.
    EXPECT_EQ(call(func_80096A8C), 0x41u);
    EXPECT_EQ(load_u8(ram, kPad + 1), 0x11u);
    // The recording is used up: this fetch ends the demo and still returns the recorded pad.
    EXPECT_EQ(fetch(), kPad);
    EXPECT_EQ(load_u32(ram, kState), 0u);
    EXPECT_EQ(calls_of("func_8009C1FC").size(), 1u) << "reseeded from the CPU count";
    EXPECT_EQ(fetch(), kLive);
}

TEST_F(DemoTest, ALiveButtonEndsTheDemo) {
    // A long recording, so the end of playback comes from the button and not from running out.
    store_u32(ram, 0x800CB540u, 100);
    store_u32(ram, kState, 4);
    for (std::uint32_t i = 0; i < 6; ++i) store_u8(ram, kLive + i, 0x77);
    EXPECT_EQ(fetch(), kLive);
    EXPECT_EQ(load_u32(ram, kState), 0u);
    // The live pad is wiped before it is returned, so the press that ended the demo does not act
    // on anything else.
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(load_u8(ram, kLive + i), 0u);
    store_u32(ram, kState, 5);
    EXPECT_EQ(fetch(), 0u) << "an unknown state gives no record";
}

// During playback the step must keep its place, since resetting it would change the random
// sequence the recording relies on.
TEST_F(DemoTest, RandomResetOnlyOutsideADemo) {
    store_u32(ram, kStep, 9);
    store_u32(ram, kState, 4);
    call(func_80096954);
    EXPECT_EQ(load_u32(ram, kStep), 9u);
    store_u32(ram, kState, 0);
    call(func_80096954);
    EXPECT_EQ(load_u32(ram, kStep), 0u);
    EXPECT_EQ(calls_of("func_8009C1FC").size(), 1u);
}

TEST_F(DemoTest, NodeWalkTakesTheNextChildFirst) {
    // Root (kind 1) with children A, B; A is kind 2 with a target, B has none.
    constexpr std::uint32_t kRoot = 0x80230000u, kA = 0x80230100u, kB = 0x80230200u;
    store_u32(ram, kRoot, 1);
    store_u32(ram, kRoot + 8, kA);
    store_u32(ram, kA, 2);
    store_u32(ram, kA + 4, kA + 0x40);
    store_u32(ram, kA + 0x40 + 0xC, 0x80555555u);
    store_u32(ram, kB, 2);
    store_u32(ram, kB + 4, kB + 0x40);
    std::vector<std::uint32_t> order;
    TARVO_REPLACE(doubles, func_800A2368, [&](std::uint8_t*, cpu_context* c) {
        order.push_back(reg_u32(c, a0));
        // A leads to B and B to 0, which ends the walk. B is visited too, but its data has no
        // target, so one target call is expected.
        set_ret(c, reg_u32(c, a0) == kA ? kB : 0);
    });
    TARVO_REPLACE(doubles, func_80042A34, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x80555555u);
        EXPECT_EQ(reg_u32(c, a1), 0u);
    });
    call(func_800968D8, kRoot);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{kA, kB}));
    EXPECT_EQ(calls_of("func_80042A34").size(), 1u);
}

}  // namespace
