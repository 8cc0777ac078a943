// Draw state of a holder: creation and its reports, destruction, the six display modes with
// the saved copy, and the node accessors with their defaults; the node link accessors.
#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// The records are laid out in emulated memory as a chain: the node's word 4 names the holder, the
// holder's word 0 names the owner and its word 4 the draw state d. Tests run a routine with call,
// then read memory back and look up the recorded calls in doubles, so a changed offset in SetUp
// affects every test below.
class DrawStateTest : public ModesTest {
protected:
    // The blocks lie 0x100 bytes apart, so the 48-byte draw state at d cannot run into its
    // neighbours.
    const std::uint32_t holder = 0x80100000u, d = 0x80100100u, owner = 0x80100200u, node = 0x80100300u,
                        attached = 0x80100400u;
    void SetUp() override {
        stub_reports();
        store_u32(ram, holder, owner);
        store_u32(ram, holder + 4, d);
        store_u32(ram, owner + 0x70, 0x80200000u);
        store_u32(ram, node + 4, holder);
        store_u32(ram, d + 8, attached);
        // These three get no body of their own; the tests use only their call counts and
        // arguments.
        TARVO_REPLACE(doubles, func_8003E934);
        TARVO_REPLACE(doubles, func_8007D0EC);
        TARVO_REPLACE(doubles, func_80035124);
    }
    // The mode bits are the low three of this byte; the bits above them belong to something else
    // and must survive a mode change.
    std::uint8_t display() const { return load_u8(ram, d + 0x25); }
};

TEST_F(DrawStateTest, CreationSetsTheStartValuesAndSavesThem) {
    // SetUp has already linked d, and creation on a linked holder ends in report 13, so the link
    // is cleared first.
    store_u32(ram, holder + 4, 0);
    const std::uint32_t fresh = 0x80110000u;
    store_u8(ram, fresh + 0x25, 0xFF);  // the allocation's bits above the mode bits stay
    // Stands in for the allocation: it checks the requested size and hands back the prepared
    // block.
    TARVO_REPLACE(doubles, func_8002E598, [fresh](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 48u);
        set_ret(c, fresh);
    });
    call(func_80035848, holder);
    EXPECT_EQ(load_u32(ram, holder + 4), fresh);
    EXPECT_EQ(load_u32(ram, fresh + 0x20), 0x200000u);
    // Only the low three bits are written: 0xFF with those bits set to 6 gives 0xFE.
    EXPECT_EQ(load_u8(ram, fresh + 0x25), 0xFEu);
    EXPECT_EQ(load_u8(ram, fresh + 0x26), 70);
    EXPECT_EQ(load_u8(ram, fresh + 0x27), 80);
    // The saved copy does not sit at one fixed distance: the flags go from 0x20 to 0x28, the mode
    // bits from 0x25 to 0x2E and the byte at 0x26 to 0x2F. That is why 0x2F holds 70 and not the
    // 80 of 0x27.
    EXPECT_EQ(load_u8(ram, fresh + 0x2F), 70);
    EXPECT_EQ(load_u32(ram, fresh + 0x28), 0x200000u) << "saved";
    EXPECT_EQ(load_u8(ram, fresh + 0x2E), 6);
    EXPECT_TRUE(reports().empty());
    // A second creation reports 13, which stops the game before a record is made.
    call(func_80035848, holder);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{13});
    // A missing holder reports 14 and makes nothing.
    call(func_80035848, 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{13, 14}));
    // One allocation over three creation calls shows that both refused calls ended before asking
    // for memory.
    EXPECT_EQ(doubles.count("func_8002E598"), 1u);
    EXPECT_EQ(call(func_80035840), 48u);
}

TEST_F(DrawStateTest, DestructionResetsTheCurrentHoldersLevelsFirst) {
    TARVO_REPLACE(doubles, func_8002AB50, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80300000u); });
    std::uint32_t current = holder;
    // Captured by reference, so the loop below can change which holder counts as the current one
    // without replacing the double again.
    TARVO_REPLACE(doubles, func_8002AB48, [&current](std::uint8_t*, cpu_context* c) { set_ret(c, current); });
    TARVO_REPLACE(doubles, func_8007DCE0);
    TARVO_REPLACE(doubles, func_8002E590);
    TARVO_REPLACE(doubles, func_8002E6C4);
    for (const bool is_current : {true, false}) {
        current = is_current ? holder : 0x80999990u;
        // Destruction zeroes this link, so it is restored for the second round.
        store_u32(ram, holder + 4, d);
        // Counts run on over the whole test, so each round compares against the count taken before
        // its call.
        const std::size_t resets = doubles.count("func_8007DCE0");
        call(func_80035954, holder);
        EXPECT_EQ(doubles.count("func_8007DCE0") - resets, is_current ? 3u : 0u);
        EXPECT_EQ(load_u32(ram, holder + 4), 0u);
    }
    // The same d must reach this call and the later func_8002E6C4, although the holder's link is
    // already zero when the test looks.
    const Call& hook = calls_of("func_8002E590").at(0);
    EXPECT_EQ(hook.a[0], d);
    EXPECT_EQ(hook.a[1], 2u);
    EXPECT_EQ(hook.a[2], 0x800C5E68u);
    EXPECT_EQ(hook.a[3], 331u);
    EXPECT_EQ(calls_of("func_8002E6C4").at(0).a[0], d);
    // All three entries come from the first round; they cover the bytes at 0x1D, 0x1E and 0x1F in
    // that order.
    const auto levels = calls_of("func_8007DCE0");
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(levels[i].a[0], d + 0x1D + i);
        EXPECT_EQ(levels[i].a[1], 128u);
    }
    // The loop left the link at zero, so this third call reports 15 and func_8002E6C4 stays at its
    // two earlier calls.
    call(func_80035954, holder);  // no draw state any more
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{15});
    EXPECT_EQ(doubles.count("func_8002E6C4"), 2u);
}

TEST_F(DrawStateTest, DisplayModesSetTheModeBitsAndRefresh) {
    // Zero means the holder is not held; AHeldHolderKeepsItsModeBits returns 1 here and gets no
    // change at all.
    TARVO_REPLACE(doubles, func_8003E948, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_80035E28);
    TARVO_REPLACE(doubles, func_8007DB70);
    // The kind goes to d + 0x10 and matters in mode 3: with kind 5 a start of 0 becomes 2 and
    // refreshes, with kind 4 it stays 0 without a refresh. Mode 4 refreshes only where the bits
    // change: 1 stays 1 quietly, while 3 and 0 both become 2.
    const struct {
        std::uint32_t mode, kind;
        std::uint8_t display, want;
        bool refresh;
    } cases[] = {
        {2, 0, 0x01, 0x02, true},  {2, 0, 0x07, 0x06, true},
        {3, 5, 0x01, 0x01, true},  {3, 5, 0x03, 0x01, true},  {3, 5, 0x00, 0x02, true},  {3, 4, 0x00, 0x00, false},
        {4, 0, 0x01, 0x01, false}, {4, 0, 0x03, 0x02, true},  {4, 0, 0x00, 0x02, true},
        {5, 0, 0x01, 0x03, true},
    };
    for (const auto& c : cases) {
        store_u8(ram, d + 0x25, c.display);
        store_u32(ram, d + 0x10, c.kind);
        // Current and saved flags are equal, so a restore in mode 2 leaves the flags as they were
        // and only the mode bits are under test.
        store_u32(ram, d + 0x20, 0x200000u);
        store_u32(ram, d + 0x28, 0x200000u);
        store_u8(ram, d + 0x2E, c.display & 7);  // modes 1 and 2 restore the saved low bits
        const std::size_t refreshes = doubles.count("func_80035124");
        call(func_80035A54, holder, c.mode);
        // For mode 2 the low three bits are expected to equal the saved ones, which the loop set
        // from the start value: a start of 0x01 must end as 0x01. The table's want supplies just
        // the bits above them.
        const std::uint8_t want = c.mode == 2 ? static_cast<std::uint8_t>((c.want & ~7) | (c.display & 7)) : c.want;
        EXPECT_EQ(display(), want) << c.mode << " " << int(c.display);
        EXPECT_EQ(doubles.count("func_80035124") - refreshes, c.refresh ? 1u : 0u) << c.mode << " " << int(c.display);
    }
    const Call& refresh = calls_of("func_80035124").at(0);
    EXPECT_EQ(refresh.a[0], attached);
    // Comparing the two recorded addresses proves that func_8007D0EC and the refresh share one
    // buffer, without fixing where on the stack it lies.
    EXPECT_EQ(refresh.a[1], calls_of("func_8007D0EC").at(0).a[1]) << "the point: the owner's position on the stack";
    EXPECT_EQ(calls_of("func_8007D0EC").at(0).a[0], 0x80200000u);
}

// Each case starts with a current level of 9 and a saved level of 4, so the level left at 0x1D
// shows the direction of the copy: 9 after a save, 4 after a restore.
TEST_F(DrawStateTest, ModesZeroAndOneSaveAndStepFourRestores) {
    TARVO_REPLACE(doubles, func_8003E948, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_80035E28);
    TARVO_REPLACE(doubles, func_8007DB70);
    TARVO_REPLACE(doubles, func_80034E48);
    const struct {
        std::uint32_t mode, flags;
        std::uint8_t level_after;
        std::size_t levels128;
    } cases[] = {
        {0, 0x200000u, 9, 0},     // saves 9, then copies the saved level back
        {0, 0x80000000u, 9, 0},
        {1, 0x80000000u, 9, 3},   // special: the 128 levels are applied
        {1, 0x200000u, 9, 0},
        {2, 0x200000u, 4, 0},     // restores the saved flags and level
        {2, 0x80000000u, 9, 0},   // the restored flags are special: no level copy
        {6, 0x200000u, 9, 0},
    };
    for (const auto& c : cases) {
        store_u32(ram, d + 0x20, c.flags);
        // Mode 2 takes its flags from the saved word, so the case's flags must be there too for
        // the special bit 0x80000000 to decide about the level copy.
        store_u32(ram, d + 0x28, c.mode == 2 ? c.flags : 0x11u);
        store_u8(ram, d + 0x1D, 9);
        store_u8(ram, d + 0x2C, 4);
        store_u32(ram, d + 0x14, 0x55);
        const std::size_t before = doubles.count("func_8007DB70");
        call(func_80035A54, holder, c.mode);
        EXPECT_EQ(load_u8(ram, d + 0x1D), c.level_after) << c.mode << " " << std::hex << c.flags;
        EXPECT_EQ(doubles.count("func_8007DB70") - before, c.levels128);
        // The word at 0x14 is cleared in every listed mode, including 6, which neither saves nor
        // restores the level.
        EXPECT_EQ(load_u32(ram, d + 0x14), 0u);
        if (c.mode <= 1) {
            EXPECT_EQ(load_u8(ram, d + 0x2C), 9) << "saved";
        }
    }
    EXPECT_EQ(doubles.count("func_80034E48"), 2u);
    EXPECT_EQ(doubles.count("func_8003E934"), 7u);
    EXPECT_TRUE(reports().empty());
}

// A start of 0x01 would turn into 0x03 in mode 5 if the holder were free. Modes 2 and 3 would
// leave the bits alone but refresh, so the zero refresh count at the end is what covers them.
TEST_F(DrawStateTest, AHeldHolderKeepsItsModeBits) {
    TARVO_REPLACE(doubles, func_8003E948, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    for (std::uint32_t mode : {2u, 3u, 4u, 5u}) {
        store_u8(ram, d + 0x25, 0x01);
        store_u8(ram, d + 0x2E, 0x01);
        store_u32(ram, d + 0x10, 5);
        call(func_80035A54, holder, mode);
        EXPECT_EQ(display(), 0x01) << mode;
    }
    EXPECT_EQ(doubles.count("func_80035124"), 0u);
}

// A null holder gives 14 and a holder without a draw state gives 15. Nothing past the check may
// run, which the zero count of func_8003E934 confirms.
TEST_F(DrawStateTest, MissingRecordsAreReported) {
    call(func_80035A54, 0, 2);
    store_u32(ram, holder + 4, 0);
    call(func_80035A54, holder, 2);
    call(func_80035D30, holder, 2);
    EXPECT_EQ(reports(), (std::vector<std::uint32_t>{14, 15, 15}));
    EXPECT_EQ(doubles.count("func_8003E934"), 0u);
}

TEST_F(DrawStateTest, ModeBitClearAndCopy) {
    // Both edges of the range are tried: modes 1 and 5 clear the bit of value 2, turning 7 into 5,
    // while 0 and 6 leave the byte alone.
    for (std::uint32_t mode : {0u, 1u, 5u, 6u}) {
        store_u8(ram, d + 0x25, 0x07);
        call(func_80035D30, holder, mode);
        EXPECT_EQ(display(), mode >= 1 && mode <= 5 ? 0x05 : 0x07) << mode;
    }
    const std::uint32_t other = 0x80100500u;
    store_u32(ram, other + 4, 0x80100600u);
    TARVO_REPLACE(doubles, func_8000C12C);
    call(func_80035EC0, holder, other);
    const Call& copy = calls_of("func_8000C12C").at(0);
    // The first holder's state is the first argument and the other holder's the second, with the
    // full record size of 48; the double moves no data.
    EXPECT_EQ(copy.a[0], d);
    EXPECT_EQ(copy.a[1], 0x80100600u);
    EXPECT_EQ(copy.a[2], 48u);
}

TEST_F(DrawStateTest, NodeAccessorsAndTheirDefaults) {
    store_u32(ram, d + 0x20, 0x80000012u);
    store_u8(ram, d + 0x24, 1);
    store_u8(ram, d + 0x26, 33);
    store_u8(ram, d + 0x27, 44);
    EXPECT_EQ(call(func_80035F34, node), 0x80000012u);
    call(func_80035F44, node, 0x22);
    EXPECT_EQ(load_u32(ram, d + 0x20), 0x22u);
    EXPECT_EQ(call(func_80035F54, node), 1u);
    // A value of 2 must read as 0, so the getter may not simply test the byte for nonzero.
    store_u8(ram, d + 0x24, 2);
    EXPECT_EQ(call(func_80035F54, node), 0u);
    EXPECT_EQ(call(func_80035F6C, node), 33u);
    EXPECT_EQ(call(func_80035F88, node), 44u);
    EXPECT_EQ(call(func_80035FA4, node), 1u);
    // With the draw state unlinked, the two getters fall back to 70 and 80, the same values that
    // creation writes to 0x26 and 0x27.
    store_u32(ram, holder + 4, 0);
    EXPECT_EQ(call(func_80035F6C, node), 70u);
    EXPECT_EQ(call(func_80035F88, node), 80u);
    EXPECT_EQ(call(func_80035FA4, node), 0u);
}

TEST_F(DrawStateTest, NodeLinkAccessors) {
    EXPECT_EQ(call(func_80035F00, 0), 0u);
    EXPECT_EQ(call(func_80035F00, d), attached);
    // Attaching names the node's value in its holder's owner.
    const std::uint32_t n = 0x80100700u, h = 0x80100800u, o = 0x80100900u;
    store_u32(ram, n + 4, h);
    store_u32(ram, h, o);
    store_u32(ram, n + 0x24, 0x80444440u);
    // Two writes are expected: n goes into d + 8, and the word at n + 0x24 goes to the owner,
    // found through n + 4 and then the holder's word 0.
    call(func_80035F14, d, n);
    EXPECT_EQ(load_u32(ram, d + 8), n);
    EXPECT_EQ(load_u32(ram, o + 0x70), 0x80444440u);
    // A null node is allowed and just empties the link; there is no holder to follow.
    call(func_80035F14, d, 0);
    EXPECT_EQ(load_u32(ram, d + 8), 0u);
    store_u32(ram, 0x80100A00u, 0x1234);
    EXPECT_EQ(call(func_80035360, 0x80100A00u), 0x1234u);
    call(func_80035368, 0x80100A00u, 0x5678);
    EXPECT_EQ(load_u32(ram, 0x80100A00u), 0x5678u);
    EXPECT_EQ(call(func_80034E48), 0u);
    // The list slot's word, for object nodes only.
    const std::uint32_t slot = 0x80100B00u;
    store_u32(ram, slot, 0x80100C00u);
    // A first word of 2 marks an object node; the result then needs a nonzero slot address at the
    // holder's 0x20.
    store_u32(ram, n, 2);
    store_u32(ram, h + 0x20, slot);
    EXPECT_EQ(call(func_80035370, n), 0x80100C00u);
    store_u32(ram, h + 0x20, 0);
    EXPECT_EQ(call(func_80035370, n), 0u);
    // The slot is put back so that the node's first word alone accounts for the last zero.
    store_u32(ram, h + 0x20, slot);
    store_u32(ram, n, 1);
    EXPECT_EQ(call(func_80035370, n), 0u);
}

}  // namespace
