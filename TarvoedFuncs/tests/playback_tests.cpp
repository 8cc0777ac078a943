// The playback component of a node body.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// The current time, from which playback positions are measured, and the last serial number handed
// out.
constexpr std::uint32_t kTime = 0x800E1BC4u, kSerial = 0x800BF6C0u;

// Sets up a body whose first word points to its playback component and whose second holds the
// properties, from which func_80035F00 finds the node. Tests either let the code allocate the
// component or place one at a fixed address and store it in the body.
class PlaybackTest : public ModesTest {
protected:
    std::uint32_t next_block = 0x80200000u;
    const std::uint32_t body = 0x80100000u, props = 0x80100040u, node = 0x80100100u;
    void SetUp() override {
        stub_reports();
        // Hands out zeroed blocks 0x100 bytes apart. Zeroing means that a nonzero field found
        // after creation was written by the code under test.
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < reg_u32(c, a0); i += 4) store_u32(r, next_block + i, 0);
            set_ret(c, next_block);
            next_block += 0x100;
        });
        stub_all(doubles, {MODES_S(func_8007A938), MODES_S(func_8007DDE0), MODES_S(func_8007DCE0), MODES_S(func_80037D98),
                           MODES_S(func_800404F4), MODES_S(func_800404A8), MODES_S(func_80040308), MODES_S(func_8002E6C4),
                           MODES_S(func_800385D0), MODES_S(func_8007B4E4)});
        TARVO_REPLACE(doubles, func_80035F00, [this](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == props ? node : 0); });
        store_u32(ram, body + 4, props);
        store_u32(ram, kTime, 5000);
    }
};

TEST_F(PlaybackTest, CreationSetsTheInitialValuesAndSerialsCycle) {
    // Starting from 14, the creation takes serial 15. The three further allocations below take 16,
    // 1 and 2: the number wraps after 16 and skips 0.
    store_u16(ram, kSerial, 14);
    call(func_8002E840, body);
    const std::uint32_t c = load_u32(ram, body);
    ASSERT_EQ(c, 0x80200000u);
    EXPECT_EQ(calls_of("func_8007A938").at(0).a[0], c + 0x18) << "the transform record of the new block";
    EXPECT_EQ(load_u32(ram, c + 0xB4), 5000u);
    EXPECT_EQ(load_u16(ram, c + 0xC0), 0xFFFFu);
    EXPECT_EQ(load_f32(ram, c + 0xC8), 1.0f);
    EXPECT_EQ(load_u32(ram, c + 0xD4), 0xFFFFFFFFu);
    EXPECT_EQ(load_u8(ram, c + 0xEA), 1u);
    EXPECT_EQ(load_u8(ram, c + 0xEB), 255u);
    EXPECT_EQ(load_u8(ram, c + 0xEE), 255u);
    EXPECT_EQ(load_u16(ram, c + 0xEC), 15u);
    EXPECT_EQ(calls_of("func_8007DDE0")[0].a[0], c + 0x18);
    std::vector<std::uint32_t> serials;
    for (int i = 0; i < 3; ++i) {
        call(func_8002E8F4);
        serials.push_back(load_u16(ram, ret_u32(&ctx) + 0xEC));
    }
    EXPECT_EQ(serials, (std::vector<std::uint32_t>{16, 1, 2}));
    // A second creation on the same body is refused.
    call(func_8002E840, body);
    EXPECT_EQ(load_u32(ram, body), c);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{13});
}

TEST_F(PlaybackTest, NullBodyOrMissingComponentIsReportedAndNothingIsTouched) {
    // A null body is reported as 14 and a body without a component as 15; both are caught before
    // any other routine is called.
    call(func_8002EACC, 0, 2);
    call(func_8002E9DC, body);
    call(func_8002EDDC, body, 1);
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{14, 15, 15}));
    EXPECT_TRUE(names().empty());
}

TEST_F(PlaybackTest, RateDivisorKeepsTheElapsedPosition) {
    const std::uint32_t c = 0x80300000u;
    store_u8(ram, c + 0xCE, 4);
    store_u32(ram, c + 0xB4, 4900);
    // Elapsed time multiplied by rate is kept constant. At rate 4, 100 units have passed since
    // 4900, which makes 400, so at rate 2 the start moves back to 4800 to give 200. Only the low
    // byte of 0x102 is used.
    call(func_8002EFC8, c, 0x102);  // the rate is a byte
    EXPECT_EQ(load_u32(ram, kTime) - load_u32(ram, c + 0xB4), 200u);
    EXPECT_EQ(load_u8(ram, c + 0xCE), 2u);
    // Going on to rates 0 and 1 changes the rate byte alone; the start time stays at 4800, with no
    // rescaling.
    for (std::uint32_t r : {0u, 1u}) {
        call(func_8002EFC8, c, r);
        EXPECT_EQ(load_u32(ram, c + 0xB4), 4800u);
        EXPECT_EQ(load_u8(ram, c + 0xCE), r);
    }
    // A percentage of the record's base rate: 8 * 50 / 100 = 4.
    store_u32(ram, c + 4, 0x80310000u);
    store_u8(ram, 0x80310000u + 0x1D, 8);
    store_u8(ram, c + 0xCE, 2);
    // The rate goes from 2 to 4, so the elapsed 200 is halved to 100. Ten percent of 8 is 0.8,
    // which truncates to 0, and a zero result is ignored rather than stored.
    call(func_8002F020, c, 50);
    EXPECT_EQ(load_u8(ram, c + 0xCE), 4u);
    EXPECT_EQ(load_u32(ram, kTime) - load_u32(ram, c + 0xB4), 100u);
    call(func_8002F020, c, 10);  // 0: nothing changes
    EXPECT_EQ(load_u8(ram, c + 0xCE), 4u);
}

TEST_F(PlaybackTest, RepeatCounter) {
    const std::uint32_t c = 0x80300000u;
    store_u32(ram, node + 4, body);
    store_u32(ram, body, c);
    store_u8(ram, c + 0xEB, 255);
    // Setting the limit compares the counter as an unsigned byte, so 255 is reset to 0. The
    // counting routine below reads the same byte as signed, where 255 is -1.
    call(func_8002F0CC, c, 3);
    EXPECT_EQ(load_u8(ram, c + 0xEB), 0u);  // 255 is not below 3
    store_u8(ram, c + 0xEB, 255);
    std::vector<std::uint32_t> got;
    // The counter is raised first and then compared with the limit 3: -1 becomes 0, 1 and 2, each
    // giving 1, and the fourth call reaches 3, gives 0 and resets the counter to 0.
    for (int i = 0; i < 4; ++i) got.push_back(call(func_8002F0EC, node));
    EXPECT_EQ(got, (std::vector<std::uint32_t>{1, 1, 1, 0}));
    EXPECT_EQ(load_u8(ram, c + 0xEB), 0u);
    EXPECT_EQ(call(func_8002F130, node), 1u);
    store_u8(ram, c + 0xEB, 130);  // negative as a signed byte: below any limit
    EXPECT_EQ(call(func_8002F0EC, node), 1u);
    EXPECT_EQ(call(func_8002F130, node), 0u);
    // A null node and, below, a body without a component both answer 1, the same answer as a
    // counter of 0.
    EXPECT_EQ(call(func_8002F130, 0), 1u);
    store_u32(ram, body, 0);
    EXPECT_EQ(call(func_8002F130, node), 1u);
}

// State 1 is checked through the fields it copies: the byte at +0xEE becomes a float in the node,
// the word at +0x28 of the record at +0x14 goes to +0x94, and the word at +0xD0 goes to both +0xD4
// and the node. The entry buffer pointer is dropped.
TEST_F(PlaybackTest, StateChanges) {
    const std::uint32_t c = 0x80300000u;
    store_u32(ram, body, c);
    store_u8(ram, c + 0xEE, 7);
    store_u32(ram, c + 0xD0, 0x1234);
    store_u32(ram, c + 0x14, 0x80320000u);
    store_u32(ram, 0x80320028u, 0x99);
    store_u32(ram, c + 0x9C, 0x80330000u);
    store_u16(ram, kSerial, 4);
    call(func_8002EACC, body, 1);
    EXPECT_EQ(load_f32(ram, node + 0x38), 7.0f);
    EXPECT_EQ(load_u32(ram, c + 0x94), 0x99u);
    EXPECT_EQ(load_u32(ram, c + 0x9C), 0u);
    EXPECT_EQ(load_u32(ram, c + 0xD4), 0x1234u);
    EXPECT_EQ(load_u32(ram, node + 0x2C), 0x1234u);
    EXPECT_EQ(load_u16(ram, c + 0xEC), 1u);  // the reset restarts the serials
    EXPECT_EQ(load_u8(ram, c + 0xE8), 1u);
    EXPECT_EQ(doubles.count("func_800404A8"), 1u);
    // States 0 and 7: only the float, the node's clip and its word.
    const std::size_t before = doubles.calls().size();
    for (std::uint32_t s : {0u, 7u}) call(func_8002EACC, body, s);
    // Collects only the calls made since the snapshot above, so the work of state 1 does not
    // count. Each of the two states must make exactly three calls.
    std::vector<std::string> n;
    for (std::size_t i = before; i < doubles.calls().size(); ++i) n.push_back(doubles.calls()[i].name);
    EXPECT_EQ(n, (std::vector<std::string>{"func_80035F00", "func_80035F00", "func_800385D0", "func_80035F00", "func_80035F00",
                                           "func_800385D0"}));
}

TEST_F(PlaybackTest, EntryBufferGrowsAndIsReleased) {
    const std::uint32_t c = 0x80300000u;
    // The returned address contains the requested size, so the checks below can read it back: four
    // entries of 8 bytes give 0x80400020.
    TARVO_REPLACE(doubles, func_8007E6B8, [](std::uint8_t*, cpu_context* c2) { set_ret(c2, 0x80400000u + reg_u32(c2, a0)); });
    TARVO_REPLACE(doubles, func_8007E7A0);
    call(func_8002F1A8, c, 4);
    EXPECT_EQ(load_u32(ram, c + 0x9C), 0x80400020u);
    EXPECT_EQ(load_u16(ram, c + 0x82), 4u);
    EXPECT_EQ(doubles.count("func_8007E7A0"), 0u);
    // Three entries fit into the existing four, so nothing is allocated and the single earlier
    // allocation still stands.
    call(func_8002F1A8, c, 3);
    EXPECT_EQ(doubles.count("func_8007E6B8"), 1u);
    // Only the low 16 bits count, so this asks for 6 entries, or 48 bytes. That exceeds the
    // capacity of 4, so the old buffer is released through the address of its pointer field and a
    // larger one takes its place.
    call(func_8002F1A8, c, 0x10006);
    EXPECT_EQ(calls_of("func_8007E7A0")[0].a[0], c + 0x9C);
    EXPECT_EQ(load_u32(ram, c + 0x9C), 0x80400030u);
    call(func_8002F214, c);
    EXPECT_EQ(load_u32(ram, c + 0x9C), 0u);
    EXPECT_EQ(load_u16(ram, c + 0x82), 0u);
    // The release routine takes the address of a pointer, not the pointer. The component's own
    // field is already 0, so the address passed here must be that of a copy which still holds the
    // old buffer.
    EXPECT_EQ(load_u32(ram, calls_of("func_8007E7A0")[1].a[0]), 0x80400030u);
    // Flags and the vector.
    ram.put_words(0x80500000u, {1, 2, 3});
    // The second argument selects a bit and the third sets or clears it: 3 gives 0x08 and 0 gives
    // 0x01, together 0x09. Clearing 3 leaves 0x01. The later calls pass a null vector, and the
    // stored one remains.
    call(func_8002F158, c, 3, 1, 0x80500000u);
    call(func_8002F158, c, 0, 1, 0);
    EXPECT_EQ(load_u8(ram, c + 0xE9), 0x09u);
    call(func_8002F158, c, 3, 0, 0);
    EXPECT_EQ(load_u8(ram, c + 0xE9), 0x01u);
    EXPECT_EQ(load_u32(ram, c + 0xE4), 3u);
}

TEST_F(PlaybackTest, CopyKeepsFiveFieldsOfTheDestination) {
    const std::uint32_t src_body = 0x80110000u, s = 0x80300000u, d = 0x80310000u;
    store_u32(ram, src_body, s);
    store_u32(ram, body, d);
    // Every source word contains its own offset, so a copied field can be told from a kept one by
    // its value alone.
    for (std::uint32_t i = 0; i < 240; i += 4) store_u32(ram, s + i, 0xA0000000u + i);
    // The destination keeps its entry buffer pointer at +0x9C together with the capacity at +0x82.
    // If either came from the source, two components would share one buffer, or the capacity would
    // not match the memory behind it.
    for (std::uint32_t off : {0x90u, 0x98u, 0x9Cu, 0xB0u}) store_u32(ram, d + off, 0xD000 + off);
    store_u16(ram, d + 0x82, 0x77);
    // A real copy instead of a recording stub, because the checks look at the bytes that result
    // from it.
    TARVO_REPLACE(doubles, func_8000C12C, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, load_u8(r, reg_u32(c, a1) + i));
    });
    call(func_8002EF18, body, src_body);
    EXPECT_EQ(load_u32(ram, d + 0x94), 0xA0000094u);
    EXPECT_EQ(load_u32(ram, d + 0x9C), 0xD09Cu);
    EXPECT_EQ(load_u32(ram, d + 0xB0), 0xD0B0u);
    EXPECT_EQ(load_u16(ram, d + 0x82), 0x77u);
    EXPECT_EQ(load_u16(ram, d + 0x80), 0xA000u);  // the high half of the source word at +0x80
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Link component.
namespace {
using namespace modes_test;

// Follows one link component, held at body + 0xC, through creation, refused second creation, state
// changes, joining, destruction and use after destruction. The doubles return fixed addresses for
// the component and the handle in its first word.
TEST_F(ModesTest, LinkComponentLifecycleAndStates) {
    stub_reports();
    const std::uint32_t body = 0x80100000u, props = 0x80100040u;
    store_u32(ram, body + 4, props);
    TARVO_REPLACE(doubles, func_8002E598, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80200000u); });
    TARVO_REPLACE(doubles, func_80042108, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80210000u); });
    stub_all(doubles, {MODES_S(func_800429B0), MODES_S(func_800429E4), MODES_S(func_800427E0), MODES_S(func_80042A34),
                       MODES_S(func_8002E6C4), MODES_S(func_80042C48)});
    call(func_8002F258, body);
    const std::uint32_t c = load_u32(ram, body + 0xC);
    ASSERT_EQ(c, 0x80200000u);
    EXPECT_EQ(load_u32(ram, c), 0x80210000u);
    EXPECT_EQ(load_u32(ram, c + 4), 0xCDCDCDCDu);
    call(func_8002F258, body);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{13});
    // Cleared here so that 0xCDCDCDCD, expected after the state changes, has to be written by them
    // and cannot be left over from creation. The 9 at +8 proves the reset of that byte in the same
    // way.
    store_u32(ram, c + 4, 0);
    store_u8(ram, c + 8, 9);
    call(func_8002F440, body, 0);
    call(func_8002F440, body, 1);
    call(func_8002F440, body, 3);
    call(func_8002F440, body, 5);
    call(func_8002F440, body, 6);
    EXPECT_EQ(load_u32(ram, c + 4), 0xCDCDCDCDu);
    EXPECT_EQ(load_u8(ram, c + 8), 0u);
    const auto n = names();
    // Looks at the last five calls only, since creation has already recorded some of its own.
    EXPECT_EQ(std::vector<std::string>(n.end() - 5, n.end()),
              (std::vector<std::string>{"func_800429E4", "func_800427E0", "func_800429B0", "func_800427E0", "func_80042A34"}));
    EXPECT_EQ(calls_of("func_80042A34")[0].a[1], 3u);
    EXPECT_EQ(load_u8(ram, props + 0x25), 8u);
    // Joining passes the second body's handle first.
    const std::uint32_t other = 0x80110000u;
    store_u32(ram, other + 0xC, 0x80220000u);
    store_u32(ram, 0x80220000u, 0x80230000u);
    call(func_8002F638, body, other);
    EXPECT_EQ(calls_of("func_80042C48")[0].a[0], 0x80230000u);
    EXPECT_EQ(calls_of("func_80042C48")[0].a[1], 0x80210000u);
    call(func_8002F33C, body);
    EXPECT_EQ(load_u32(ram, body + 0xC), 0u);
    EXPECT_EQ(calls_of("func_8002E6C4")[0].a[0], c);
    // With the component gone this reports 15, while the null body on the next line reports 14.
    // The 13 in front comes from the second creation.
    call(func_8002F58C, body);
    call(func_8002F440, 0, 0);
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{13, 15, 14}));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Common lifecycle of the body components.
namespace {
using namespace modes_test;

// Shared set-up for several components that follow the same pattern: each has its own pointer slot
// in the body, is allocated on creation, and is released with the slot cleared on destruction.
class ComponentLifecycleTest : public ModesTest {
protected:
    std::uint32_t next_block = 0x80200000u;
    const std::uint32_t body = 0x80100000u;
    void SetUp() override {
        stub_reports();
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t* r, cpu_context* c) {
            // Fills new blocks with a pattern instead of zeros, so that a field still reading
            // 0xCDCDCDCD is known to have been left alone, while a 0 must have been written.
            for (std::uint32_t i = 0; i < reg_u32(c, a0); i += 4) store_u32(r, next_block + i, 0xCDCDCDCDu);
            set_ret(c, next_block);
            next_block += 0x100;
        });
        stub_all(doubles, {MODES_S(func_8002E590), MODES_S(func_8002E6C4), MODES_S(func_8003147C), MODES_S(func_800314BC),
                           MODES_S(func_8003362C), MODES_S(func_80033668), MODES_S(func_80033A1C), MODES_S(func_80033A38),
                           MODES_S(func_8009E2D8), MODES_S(func_800A0CF0), MODES_S(func_8007C6D4)});
    }
};

TEST_F(ComponentLifecycleTest, DestroyCleansUpThenHooksThenReleases) {
    call(func_80030C78, body);
    const std::uint32_t c = load_u32(ram, body + 0x14);
    // Old words in the stack below the caller: the hook's fifth word must be written.
    for (std::uint32_t a = 0x80400000u - 0x100; a < 0x80400000u; a += 4) store_u32(ram, a, 0xCDCDCDCDu);
    std::uint32_t fifth = 0xFFFFFFFFu;
    // The fifth argument lies on the stack at sp + 0x10 and is read here, while the call is in
    // progress. Starting from 0xFFFFFFFF also proves that the hook ran at all.
    TARVO_REPLACE(doubles, func_8002E590, [&](std::uint8_t* r, cpu_context* k) { fifth = load_u32(r, reg_u32(k, sp) + 0x10); });
    const std::size_t before = doubles.calls().size();
    call(func_80030D88, body);
    std::vector<std::string> order;
    for (std::size_t i = before; i < doubles.calls().size(); ++i) order.push_back(doubles.calls()[i].name);
    // The order matters: the clean-up and the hook both receive the component's address, so the
    // block may only be released after them.
    EXPECT_EQ(order, (std::vector<std::string>{"func_800314BC", "func_8002E590", "func_8002E6C4"}));
    EXPECT_EQ(calls_of("func_800314BC").at(0).a[0], c);
    const Call hook = calls_of("func_8002E590").at(0);
    EXPECT_EQ(hook.a[0], c);
    EXPECT_EQ(hook.a[1], 2u);
    EXPECT_EQ(hook.a[2], 0x800C5BC8u);
    EXPECT_EQ(hook.a[3], 392u);
    EXPECT_EQ(fifth, 0u);
    EXPECT_EQ(calls_of("func_8002E6C4").at(0).a[0], c);
    EXPECT_EQ(load_u32(ram, body + 0x14), 0u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(ComponentLifecycleTest, CreateTwiceDestroyTwice) {
    call(func_80030C78, body);
    const std::uint32_t c = load_u32(ram, body + 0x14);
    ASSERT_EQ(c, 0x80200000u);
    EXPECT_EQ(load_u8(ram, c + 0x40), 1u);
    EXPECT_EQ(load_u32(ram, c + 0x30), 0u);
    EXPECT_EQ(load_u32(ram, c + 0x44), 0xCDCDCDCDu);  // left as the allocation gave it
    EXPECT_EQ(calls_of("func_8003147C")[0].a[0], c);
    // The second creation reports 13 and allocates nothing. The second destruction, further down,
    // finds the slot empty and reports 15 without releasing the block again.
    call(func_80030C78, body);
    EXPECT_EQ(doubles.count("func_8002E598"), 1u);
    call(func_80030D88, body);
    EXPECT_EQ(load_u32(ram, body + 0x14), 0u);
    const auto hook = calls_of("func_8002E590")[0];
    EXPECT_EQ(hook.a[2], 0x800C5BC8u);
    EXPECT_EQ(hook.a[3], 392u);
    EXPECT_EQ(calls_of("func_800314BC")[0].a[0], c);
    EXPECT_EQ(calls_of("func_8002E6C4")[0].a[0], c);
    call(func_80030D88, body);
    call(func_80030F64, 0);
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{13, 15, 14}));
}

TEST_F(ComponentLifecycleTest, ChannelTableEventsAndCopy) {
    call(func_80030C78, body);
    const std::uint32_t c = load_u32(ram, body + 0x14);
    // Creation has already called this routine once, so the count is taken here and subtracted
    // after the loop.
    const std::size_t regs = doubles.count("func_8003147C");
    for (std::uint32_t ev : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 100u}) {
        // Both fields are set again before every event, as otherwise a clearing done by one event
        // would hide that a later one does nothing. Events 0 to 4 clear them; 5, 6 and 100 leave
        // them at 7.
        store_u8(ram, c + 0x65, 7);
        store_u32(ram, c + 0x3C, 7);
        call(func_80030E60, body, ev);
        const bool cleared = ev <= 4;
        EXPECT_EQ(load_u8(ram, c + 0x65), cleared ? 0u : 7u) << ev;
        EXPECT_EQ(load_u32(ram, c + 0x3C), cleared ? 0u : 7u) << ev;
    }
    EXPECT_EQ(doubles.count("func_8003147C") - regs, 3u);  // events 0, 1 and 3
    // Copy: 0x44 bytes; the vectors and the bytes from +0x5C on stay.
    const std::uint32_t other = 0x80110000u, src = 0x80300000u;
    store_u32(ram, other + 0x14, src);
    TARVO_REPLACE(doubles, func_8000C12C);
    call(func_80031010, body, other);
    const auto cp = calls_of("func_8000C12C")[0];
    EXPECT_EQ(cp.a[0], c);
    EXPECT_EQ(cp.a[1], src);
    EXPECT_EQ(cp.a[2], 0x44u);
}

TEST_F(ComponentLifecycleTest, OtherMembers) {
    call(func_80033278, body);  // word pair
    const std::uint32_t w = load_u32(ram, body + 0x28);
    EXPECT_EQ(calls_of("func_8003362C")[0].a[0], w);
    call(func_80033428, body, 1);
    call(func_80033428, body, 2);
    // One of the two calls belongs to the creation, so exactly one of the events 1 and 2 runs the
    // routine again.
    EXPECT_EQ(doubles.count("func_8003362C"), 2u);
    call(func_800336A8, body);  // list cursor, reset at allocation
    const std::uint32_t lc = load_u32(ram, body + 0x18);
    EXPECT_EQ(calls_of("func_80033A1C")[0].a[0], lc);
    // Copying a cursor never hands the source's list on.
    const std::uint32_t other = 0x80110000u, src = 0x80300000u;
    store_u32(ram, other + 0x18, src);
    ram.put_words(src, {0x80400000u, 3, 1});
    // Both reset routines are counted together, because the copy may use either; what matters is
    // one more reset, and that it is not applied to the source.
    const std::size_t resets_before = doubles.count("func_80033A38") + doubles.count("func_80033A1C");
    call(func_800339B8, body, other);
    // Only the destination is reset; nothing that would destroy a list reaches the source's.
    std::size_t resets = 0;
    for (const char* name : {"func_80033A38", "func_80033A1C"})
        for (const auto& c : calls_of(name)) {
            EXPECT_NE(c.a[0], src) << name;
            ++resets;
        }
    EXPECT_EQ(resets, resets_before + 1);
    EXPECT_EQ(calls_of("func_80033A38").back().a[0], lc);
    for (const auto& c : calls_of("func_80044DF0")) EXPECT_NE(c.a[0], 0x80400000u);
    // The reset routines are stubbed, so these empty values, list 0, index 0xFFFFFFFF and byte 0,
    // were written by the copy itself over the allocator's pattern. The source keeps its list
    // pointer.
    EXPECT_EQ(load_u32(ram, lc), 0u);
    EXPECT_EQ(load_u8(ram, lc + 8), 0u);
    EXPECT_EQ(load_u32(ram, lc + 4), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, src), 0x80400000u);
    call(func_8003378C, body);
    EXPECT_EQ(calls_of("func_80033A38").back().a[0], lc);
    EXPECT_EQ(calls_of("func_8002E590").back().a[3], 176u);
    TARVO_REPLACE(doubles, func_800A0CF0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x77); });
    call(func_80033DA8, body);  // frame holder
    EXPECT_EQ(load_u32(ram, load_u32(ram, body + 0x24)), 0x77u);
    TARVO_REPLACE(doubles, func_8009E2D8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x88); });
    call(func_80034C98, body);  // auxiliary link
    EXPECT_EQ(load_u32(ram, load_u32(ram, body + 0x20) + 4), 0x88u);
    call(func_80034D7C, body);
    EXPECT_EQ(load_u32(ram, body + 0x20), 0u);
    EXPECT_TRUE(reports().empty());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Body-object reference component.
namespace {
using namespace modes_test;

// Covers the reference at body + 8, whose first word points to an object that may carry an
// extension block. Objects come either from the general allocator or from the pool, and the
// release must return them to the one they came from.
class BodyRefTest : public ModesTest {
protected:
    std::uint32_t next_block = 0x80200000u;
    std::vector<std::uint32_t> sizes;
    void SetUp() override {
        // One double serves both allocators, so sizes lists the requests in order whichever was
        // used; the call counts tell them apart. The spacing of 0x400 leaves room for the largest
        // object, 0x338 bytes.
        auto alloc = [this](std::uint8_t* r, cpu_context* c) {
            sizes.push_back(reg_u32(c, a0));
            for (std::uint32_t i = 0; i < reg_u32(c, a0); i += 4) store_u32(r, next_block + i, 0);
            set_ret(c, next_block);
            next_block += 0x400;
        };
        TARVO_REPLACE(doubles, func_8002E598, alloc);
        TARVO_REPLACE(doubles, func_8007E6B8, alloc);
        stub_all(doubles, {MODES_S(func_8002E590), MODES_S(func_8002E6C4), MODES_S(func_8007E7A0), MODES_S(func_80068158),
                           MODES_S(func_80067D48), MODES_S(func_800162C0)});
    }
    std::uint32_t make(std::uint32_t target, std::uint32_t kind, bool ext, bool pool) {
        // The last argument is nonzero in both cases, but only its low byte counts: 0x100 means
        // the general allocator and 0x101 the pool.
        call(func_80031614, target, kind, ext ? 1 : 0, pool ? 0x101 : 0x100);
        return load_u32(ram, target);
    }
};

TEST_F(BodyRefTest, MakingSetsTheKindBitsAndAllocator) {
    const std::uint32_t t = 0x80100000u;
    // Kinds 0, 1 and 2 set the low flag bits to 1, 3 and 7. An extension adds 0x4000 and the pool
    // adds 0x40000, so kind 2 with both gives 0x44007.
    const struct {
        std::uint32_t kind;
        bool ext, pool;
        std::uint32_t size, flags;
    } cases[] = {{0, false, false, 0x154, 0x1}, {1, true, false, 0x1DC, 0x4003}, {2, false, true, 0x338, 0x40007},
                 {2, true, true, 0x338, 0x44007}};
    for (const auto& c : cases) {
        sizes.clear();
        const std::size_t pooled_before = doubles.count("func_8007E6B8");
        const std::uint32_t x = make(t, c.kind, c.ext, c.pool);
        EXPECT_EQ(sizes[0], c.size);
        EXPECT_EQ(load_u32(ram, x + 0xC), c.flags) << c.kind;
        EXPECT_EQ(load_u32(ram, x + 0x150) != 0, c.ext);
        if (c.ext) { EXPECT_EQ(sizes[1], 0x16Cu); }
        EXPECT_EQ(doubles.count("func_8007E6B8") - pooled_before, c.pool ? sizes.size() : 0u);
    }
    // Kind 3 does not exist. The target still holds the object of the last case, so the 0 expected
    // here shows that an unknown kind clears it.
    call(func_80031614, t, 3, 0, 0);
    EXPECT_EQ(load_u32(ram, t), 0u);
}

TEST_F(BodyRefTest, ReleaseByAllocator) {
    const std::uint32_t t = 0x80100000u;
    const std::uint32_t x = make(t, 1, true, false);
    const std::uint32_t ext = load_u32(ram, x + 0x150);
    call(func_800317EC, t);
    const auto freed = calls_of("func_8002E6C4");
    ASSERT_EQ(freed.size(), 2u);
    // The extension goes first, since its address is stored inside the object and could not be
    // read reliably after the object's release.
    EXPECT_EQ(freed[0].a[0], ext);
    EXPECT_EQ(freed[1].a[0], x);
    EXPECT_EQ(calls_of("func_8002E590")[1].a[3], 305u);
    EXPECT_EQ(load_u32(ram, t), 0u);
    const std::uint32_t y = make(t, 0, true, true);
    call(func_800317EC, t);
    const auto back = calls_of("func_8007E7A0");
    ASSERT_EQ(back.size(), 2u);
    // The pool's release routine takes the address of a pointer, whereas the general one above
    // takes the block itself. The extension is therefore passed as y + 0x150, and the object as
    // the address of a word that holds it.
    EXPECT_EQ(back[0].a[0], y + 0x150);
    EXPECT_EQ(load_u32(ram, back[1].a[0]), y);
    EXPECT_EQ(doubles.count("func_8002E6C4"), 2u);
}

TEST_F(BodyRefTest, CopyReusesARoomyObjectWithTheSameExtension) {
    const std::uint32_t src = 0x80110000u, dst = 0x80120000u, sr = 0x80130000u, dr = 0x80140000u;
    store_u32(ram, src + 8, sr);
    store_u32(ram, dst + 8, dr);
    store_u32(ram, sr + 4, 0x80150000u);
    store_u32(ram, dr + 4, 0x80160000u);
    store_u32(ram, 0x80150000u + 24, 0x99);
    store_u32(ram, sr + 8, 0x55);
    std::uint32_t pool = 0;
    TARVO_REPLACE(doubles, func_8003E934, [&](std::uint8_t*, cpu_context* c) { set_ret(c, pool); });
    const struct {
        // An object is reused when its kind is at least that of the source and both agree on
        // having an extension. Kind 0 fits into 2, but 2 does not fit into 0, and 1 with an
        // extension cannot use a kind 2 object without one.
        std::uint32_t src_kind, dst_kind;
        bool src_ext, dst_ext, reused;
    } cases[] = {{0, 2, false, false, true}, {2, 0, false, false, false}, {1, 2, true, false, false}, {1, 1, true, true, true}};
    for (const auto& c : cases) {
        make(sr, c.src_kind, c.src_ext, false);
        const std::uint32_t old = make(dr, c.dst_kind, c.dst_ext, false);
        call(func_80031AC8, dst, src);
        EXPECT_EQ(load_u32(ram, dr) == old, c.reused) << c.src_kind << "->" << c.dst_kind;
        if (!c.reused) {
            // A replacement takes the kind of the source, whose low flag bits are 1, 3 or 7.
            EXPECT_EQ(load_u32(ram, load_u32(ram, dr) + 0xC) & 7u, c.src_kind == 0 ? 1u : c.src_kind == 1 ? 3u : 7u);
        }
        EXPECT_EQ(calls_of("func_80068158").back().a[1], load_u32(ram, sr));
    }
    // Offset 24 is the last word of the 28-byte record, so this shows that the copy reaches its
    // end.
    EXPECT_EQ(load_u32(ram, 0x80160000u + 24), 0x99u);
    EXPECT_EQ(load_u32(ram, dr + 8), 0x55u);
    // The previous case left a matching object that could be reused, but it came from the general
    // allocator. With the pool selected, the destination must end up with the pool bit set.
    pool = 0x101;
    call(func_80031AC8, dst, src);
    EXPECT_NE(load_u32(ram, load_u32(ram, dr) + 0xC) & 0x40000u, 0u);
    // No source object: nothing.
    const std::size_t n = doubles.calls().size();
    store_u32(ram, sr, 0);
    call(func_80031AC8, dst, src);
    EXPECT_EQ(doubles.calls().size(), n);
}

TEST_F(BodyRefTest, EventsResetAndAccessors) {
    stub_reports();
    const std::uint32_t body = 0x80110000u, ref = 0x80130000u;
    store_u32(ram, body + 8, ref);
    store_u32(ram, ref + 4, 0x80150000u);
    make(ref, 0, false, false);
    // Event 1 releases the object only if it came from the pool. This one did not and stays; the
    // pooled one made further down survives event 2 and is released by event 1.
    call(func_800319E0, body, 1);  // not pooled: stays
    EXPECT_NE(load_u32(ram, ref), 0u);
    call(func_80031998, body, 5);
    EXPECT_EQ(doubles.count("func_80067D48"), 0u);
    call(func_80031998, body, 4);
    EXPECT_EQ(calls_of("func_800162C0")[0].a[0], 0x80150000u);
    EXPECT_EQ(calls_of("func_800162C0")[0].a[2], 28u);
    make(ref, 0, false, true);
    call(func_800319E0, body, 2);
    EXPECT_NE(load_u32(ram, ref), 0u);
    call(func_800319E0, body, 1);
    EXPECT_EQ(load_u32(ram, ref), 0u);
    const std::uint32_t node = 0x80170000u;
    store_u32(ram, node + 4, body);
    // The object has just been released, so the answer is 0. It is also 0 without a reference, and
    // neither case is reported: the single 15 comes from the event sent afterwards.
    EXPECT_EQ(call(func_80031CBC, node), 0u);
    store_u32(ram, body + 8, 0);
    EXPECT_EQ(call(func_80031CBC, node), 0u);
    call(func_800319E0, body, 1);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{15});
    call(func_80031CB4, ref, 7);
    EXPECT_EQ(load_u32(ram, ref + 8), 7u);
    EXPECT_EQ(call(func_80031CA4, ref), 0x80150000u);
}

}  // namespace
