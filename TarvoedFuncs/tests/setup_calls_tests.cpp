// The game's set-up calls: the fixed display sequence with its failure report, the per-bank
// words read at start-up, the object list and the one-line accessors.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// func_8003C870 works on two records: the view steps take the first and the drawing steps the
// second. The byte at kInSequence is raised while part of the sequence runs.
constexpr std::uint32_t kViewRecord = 0x800E1C90u, kDrawRecord = 0x800E1C18u, kInSequence = 0x800BF7E0u;

class SetupCallsTest : public ModesTest {};

// The sequence runs once with every condition good and once with every condition bad. The bad run
// adds the report pair after func_8008352C and leaves out two optional steps, func_80027748 and
// func_8008FDF0. The remaining steps happen in both runs and in the same order, so a failure is
// reported without stopping the set-up.
TEST_F(SetupCallsTest, DisplaySequenceRunsInOrder) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        Doubles d;
        stub_all(d, {MODES_S(func_80087D80), MODES_S(func_8007EC00), MODES_S(func_80027748), MODES_S(func_8008EC5C),
                     MODES_S(func_800B439C), MODES_S(func_8008FDF0), MODES_S(func_8008EEAC), MODES_S(func_80078054)});
        // The flag is sampled inside two doubles because it is cleared again before the function
        // returns. It must read 1 at func_800A0BEC and still at the last call, func_80087D88, and
        // 0 afterwards.
        std::vector<std::uint8_t> flag_during;
        const auto seen_flag = [&](std::uint8_t* r, cpu_context*) { flag_during.push_back(load_u8(r, kInSequence)); };
        TARVO_REPLACE(d, func_800A0BEC, seen_flag);
        TARVO_REPLACE(d, func_80087D88, seen_flag);
        // The two results have opposite senses: func_8008352C reports success with a non-zero
        // value, func_800960EC with 0.
        TARVO_REPLACE(d, func_8008352C, [&](std::uint8_t*, cpu_context* c) { set_ret(c, fail ? 0u : 1u); });
        TARVO_REPLACE(d, func_800960EC, [&](std::uint8_t*, cpu_context* c) { set_ret(c, fail ? 1u : 0u); });
        TARVO_REPLACE(d, func_800781BC, [&](std::uint8_t* r, cpu_context* c) {
            // Four arguments travel in registers and the rest on the stack from sp + 0x10, as in
            // the MIPS O32 convention, so these are the fifth to eighth arguments of the report.
            const std::uint32_t s = reg_u32(c, sp);
            EXPECT_EQ(load_u32(r, s + 0x10), 0xFFFFFFFFu);
            EXPECT_EQ(load_u32(r, s + 0x14), 255u);
            EXPECT_EQ(load_u32(r, s + 0x18), 255u);
            EXPECT_EQ(load_u32(r, s + 0x1C), 0u);
        });
        // The view number is stored as a halfword with its top bit set. Read as signed it becomes
        // -2, or 0xFFFFFFFE, while an unsigned read would give 0xFFFE.
        store_u16(ram, 0x800E1C8Cu, 0xFFFEu);
        // This byte decides whether func_80027748 runs, and the word stored next is the argument
        // it then gets.
        store_u8(ram, 0x800F1824u, fail ? 0 : 1);
        store_u32(ram, 0x800F1828u, 0x80250000u);
        store_u32(ram, 0x800E1BB8u, 0x1357u);
        store_u8(ram, kModuleId, 6);
        call(func_8003C870);
        // The expected list is built in call order, with the branches added where they occur, so a
        // misplaced step fails as clearly as a missing one.
        std::vector<std::string> want = {"func_80087D80", "func_8008352C"};
        if (fail) want.insert(want.end(), {"func_80078054", "func_800781BC"});
        want.push_back("func_8007EC00");
        if (!fail) want.push_back("func_80027748");
        want.insert(want.end(), {"func_8008EC5C", "func_800A0BEC", "func_800B439C", "func_800960EC"});
        if (!fail) want.push_back("func_8008FDF0");
        want.insert(want.end(), {"func_8008EEAC", "func_80087D88"});
        EXPECT_EQ(d.call_names(), want);
        const Call v = d.calls_of("func_8008352C").at(0);
        EXPECT_EQ(v.a[0], 0u);
        EXPECT_EQ(v.a[1], 0xFFFFFFFEu) << "the view number sign-extended";
        EXPECT_EQ(v.a[2], kViewRecord);
        EXPECT_GT(v.a[3], v.sp) << "a local of the caller's frame";
        if (fail) {
            const Call r = d.calls_of("func_800781BC").at(0);
            EXPECT_EQ(r.a[0], 48u);
            // The 6 is the module id stored before the call; the other arguments of the report do
            // not depend on anything set up here.
            EXPECT_EQ(r.a[1], 6u);
            EXPECT_EQ(r.a[2], 0u);
            EXPECT_EQ(r.a[3], 42u);
        } else {
            EXPECT_EQ(d.calls_of("func_80027748").at(0).a[0], 0x80250000u);
            EXPECT_EQ(d.calls_of("func_8008FDF0").at(0).a[0], kDrawRecord);
        }
        EXPECT_EQ(d.calls_of("func_8007EC00").at(0).a[0], kViewRecord);
        EXPECT_EQ(d.calls_of("func_8007EC00").at(0).a[1], 0u);
        EXPECT_EQ(d.calls_of("func_800A0BEC").at(0).a[0], kViewRecord);
        EXPECT_EQ(d.calls_of("func_800A0BEC").at(0).a[1], 0x1357u);
        EXPECT_EQ(d.calls_of("func_80087D88").at(0).a[0], kViewRecord);
        // These three steps share the draw record, so it has to stay the same one throughout the
        // sequence.
        for (const char* f : {"func_8008EC5C", "func_800B439C", "func_8008EEAC"}) EXPECT_EQ(d.calls_of(f).at(0).a[0], kDrawRecord);
        EXPECT_EQ(d.calls_of("func_800960EC").at(0).a[0], 0u);
        EXPECT_EQ(flag_during, (std::vector<std::uint8_t>{1, 1}));
        EXPECT_EQ(load_u8(ram, kInSequence), 0u);
    }
}

// A header is loaded first because its halfword at +0x12 gives the number of the list to load
// next. The halfword at +0x10 is turned into one word through func_800F9FF4, and the five list
// numbers into five words through func_800F9DDC.
TEST_F(SetupCallsTest, BankWordsFromTheFiveNumberList) {
    constexpr std::uint32_t kHeader = 0x80260000u, kList = 0x80260100u;
    store_u16(ram, kHeader + 0x10, 0x0123u);
    store_u16(ram, kHeader + 0x12, 0x0045u);
    // 0xFFFF marks an entry without a word and yields 0, while 0 is an ordinary number and yields
    // 0x80280000. Both are in the list so that the two cannot be confused.
    const std::uint16_t numbers[5] = {7, 0xFFFF, 9, 0, 0xFFFF};
    for (std::uint32_t i = 0; i < 5; ++i) store_u16(ram, kList + 2 * i, numbers[i]);
    // The output starts non-zero, so the zeros expected for the 0xFFFF entries prove that they are
    // written and not skipped.
    for (std::uint32_t i = 0; i < 5; ++i) store_u32(ram, 0x800E30B0u + 4 * i, 0xDEADu);
    // The header is asked for with first argument 0 and the list with 91, which is how one double
    // can serve both loads.
    TARVO_REPLACE(doubles, func_80001E58, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 0 ? kHeader : kList); });
    TARVO_REPLACE(doubles, func_800F9FF4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80270000u + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_800F9DDC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80280000u + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_800025B8);
    call(func_8003CA78);
    const auto loads = calls_of("func_80001E58");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ((std::array<std::uint32_t, 3>{loads[0].a[0], loads[0].a[1], loads[0].a[2]}), (std::array<std::uint32_t, 3>{0, 0x8000, 36}));
    // The third argument is a size: 10 bytes are five halfwords, and 0x45 is the number taken from
    // the header.
    EXPECT_EQ((std::array<std::uint32_t, 3>{loads[1].a[0], loads[1].a[1], loads[1].a[2]}), (std::array<std::uint32_t, 3>{91, 0x45, 10}));
    EXPECT_EQ(load_u32(ram, 0x800BF7F0u), 0x80270123u);
    const std::uint32_t want[5] = {0x80280007u, 0, 0x80280009u, 0x80280000u, 0};
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(load_u32(ram, 0x800E30B0u + 4 * i), want[i]) << i;
    const auto frees = calls_of("func_800025B8");
    ASSERT_EQ(frees.size(), 2u);
    // Both loaded blocks are released in the reverse order of loading, once the words have been
    // stored.
    EXPECT_EQ(frees[0].a[0], kList);
    EXPECT_EQ(frees[1].a[0], kHeader);
}

// The list record holds the first node, the last node and a count. A 16-byte node holds the
// object, the next node, the previous node and its list, so appending has to update both the old
// last node and the list record.
TEST_F(SetupCallsTest, ObjectListAppendsAtTheEnd) {
    constexpr std::uint32_t kList = 0x800E1DFCu;
    std::uint32_t next_node = 0x80290000u;
    TARVO_REPLACE(doubles, func_8002E598, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 16u);
        // New nodes are filled with a pattern, so a link that the function forgets to clear does
        // not pass as 0.
        for (std::uint32_t i = 0; i < 16; i += 4) store_u32(r, next_node + i, 0xCDCDCDCDu);
        set_ret(c, next_node);
        next_node += 0x20;
    });
    // Two objects, each with its info record (+0x04) and that record's +0x04 flag record.
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint32_t obj = 0x802A0000u + 0x100 * k;
        store_u32(ram, obj + 4, obj + 0x20);
        store_u32(ram, obj + 0x24, obj + 0x40);
        store_u8(ram, obj + 0x40 + 37, 0x05);
    }
    call(func_8003E310, 0x802A0000u);
    EXPECT_EQ(load_u32(ram, kList + 0), 0x80290000u) << "first and last of an empty list";
    EXPECT_EQ(load_u32(ram, kList + 4), 0x80290000u);
    // The second append moves the last pointer and must leave the first one alone.
    call(func_8003E310, 0x802A0100u);
    EXPECT_EQ(load_u32(ram, kList + 0), 0x80290000u);
    EXPECT_EQ(load_u32(ram, kList + 4), 0x80290020u);
    EXPECT_EQ(load_u32(ram, kList + 8), 2u);
    // The old last node now points forward to the new one, which points back to it. The outer
    // links stay 0 and mark the ends of the list.
    const std::uint32_t n0[4] = {0x802A0000u, 0x80290020u, 0, kList}, n1[4] = {0x802A0100u, 0, 0x80290000u, kList};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(load_u32(ram, 0x80290000u + 4 * i), n0[i]) << i;
        EXPECT_EQ(load_u32(ram, 0x80290020u + 4 * i), n1[i]) << i;
    }
    // Appending adds bit 0x40 to the byte the object had: 0x05 becomes 0x45, so the bits already
    // set survive.
    EXPECT_EQ(load_u8(ram, 0x802A0040u + 37), 0x45u);
    EXPECT_EQ(load_u8(ram, 0x802A0140u + 37), 0x45u);
}

// The read uses the address just written, so the pair is checked against each other as well as
// against memory.
TEST_F(SetupCallsTest, Accessors) {
    call(func_8003E300, 0x802B0000u, 0x11223344u);
    EXPECT_EQ(load_u32(ram, 0x802B0000u), 0x11223344u);
    EXPECT_EQ(call(func_8003E308, 0x802B0000u), 0x11223344u);
    EXPECT_EQ(call(func_8003CA70), 1u);
}

}  // namespace
