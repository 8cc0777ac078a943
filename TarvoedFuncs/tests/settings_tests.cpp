// The game's settings: the two volumes and their players, the options record written with the
// save data and applied from it, and the two-state switch records with their actions.
#include <bit>

#include "modes_fixture.hpp"

namespace {
using namespace modes_test;

// func_8003CE58 works with kVolumeA and kPlayerA, func_8003CEFC with kVolumeB and kPlayerB. The
// player addresses hold handles, not the players' values.
constexpr std::uint32_t kVolumeA = 0x800E61B4u, kVolumeB = 0x800E61B0u, kPlayerA = 0x800E3210u, kPlayerB = 0x800F279Cu,
                        kDivisorA = 0x800C6138u, kSetting = 0x800E61A8u, kWidth = 0x8001A1B0u, kMemSize = 0x80000318u,
                        kOption0 = 0x800E2830u, kOption10 = 0x800E282Cu, kMark = 0x800E282Du, kChannel = 0x800C46E4u;
// These bytes become record bytes 5 to 9. The addresses have a gap after the first one, so a table
// is used instead of a base plus an index.
constexpr std::uint32_t kOptionBytes[5] = {0x800C3D6Cu, 0x800C3D6Eu, 0x800C3D6Fu, 0x800C3D70u, 0x800C3D71u};
constexpr std::uint32_t kRec = 0x80200000u;

// The tests look at the volume path from both ends: a level is limited, stored and scaled for its
// player, and the record routine scales the player's value back. Some tests replace the callees to
// see exact arguments, while others use players() so that a value set through a handle can be read
// again.
class VolumeTest : public ModesTest {
protected:
    void SetUp() override {
        // The two handles differ so that a mix-up of the players shows, and both are non-zero
        // because the doubles in players() treat a zero handle as having no player.
        store_u32(ram, kPlayerA, 0x80300000u);
        store_u32(ram, kPlayerB, 0x80300100u);
        store_f64(ram, kDivisorA, 1.59);  // the cartridge value; 1.59 reads it back
    }
    // A player double that stores the value at the handle, as the sound code does.
    void players() {
        // A set through handle 0 is dropped, which avoids a store to address 0.
        TARVO_REPLACE(doubles, func_800A6224, [](std::uint8_t* r, cpu_context* c) {
            if (reg_u32(c, a0) != 0) store_u32(r, reg_u32(c, a0), reg_u32(c, a1));
        });
        // Reading back through handle 0 gives 127, the highest level.
        TARVO_REPLACE(doubles, func_800A6210, [](std::uint8_t* r, cpu_context* c) {
            set_ret(c, reg_u32(c, a0) != 0 ? load_u32(r, reg_u32(c, a0)) : 127u);
        });
    }
};

// The stored word is the limited level and the player gets a truncated, scaled one. For level 100,
// player A receives 100 / 1.59 = 62.89, cut to 62, while player B has its own scale and receives
// 70. 0xFFFFFFFF ends at 127 and not at 0, which shows that the comparison is unsigned.
TEST_F(VolumeTest, LevelsAreClampedUnsignedAndScaledForTheirPlayers) {
    const struct {
        std::uint32_t in, stored, a_value, b_value;
    } cases[] = {
        {0, 0, 0, 0}, {100, 100, 62, 70}, {127, 127, 79, 90}, {128, 127, 79, 90}, {0xFFFFFFFFu, 127, 79, 90},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.in);
        // Fresh doubles for every case keep the call list at two entries, first the one from
        // func_8003CE58, then the one from func_8003CEFC.
        Doubles d;
        TARVO_REPLACE(d, func_800A6224);
        call(func_8003CE58, k.in);
        call(func_8003CEFC, k.in);
        EXPECT_EQ(load_u32(ram, kVolumeA), k.stored);
        EXPECT_EQ(load_u32(ram, kVolumeB), k.stored);
        const auto sets = d.calls_of("func_800A6224");
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[0].a[0], 0x80300000u);
        EXPECT_EQ(sets[0].a[1], k.a_value);
        EXPECT_EQ(sets[1].a[0], 0x80300100u);
        EXPECT_EQ(sets[1].a[1], k.b_value);
    }
}

// Three different numbers are stored so that each callee's argument can be traced to its own word:
// the setting first, then volume A, then volume B.
TEST_F(VolumeTest, ReapplyPassesTheStoredValues) {
    stub_all(doubles, {MODES_S(func_8003CE4C), MODES_S(func_8003CE58), MODES_S(func_8003CEFC)});
    store_u32(ram, kSetting, 7);
    store_u32(ram, kVolumeA, 90);
    store_u32(ram, kVolumeB, 40);
    call(func_8003CE10);
    ASSERT_EQ(doubles.call_names(), (std::vector<std::string>{"func_8003CE4C", "func_8003CE58", "func_8003CEFC"}));
    EXPECT_EQ(doubles.calls()[0].a[0], 7u);
    EXPECT_EQ(doubles.calls()[1].a[0], 90u);
    EXPECT_EQ(doubles.calls()[2].a[0], 40u);
}

// Volume bytes are rebuilt from the players' values: 62 * 1.59 = 98.58 is written as 98, and 50
// comes back as 70 for player B. From 0x1234 just the low byte 0x34 is kept.
TEST_F(VolumeTest, RecordIsFilledFromSettingsAndPlayers) {
    players();
    TARVO_REPLACE(doubles, func_800A62C0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x1234u); });
    store_u32(ram, 0x80300000u, 62);
    store_u32(ram, 0x80300100u, 50);
    store_u8(ram, kOption0, 3);
    store_u8(ram, kOption10, 9);
    for (std::uint32_t i = 0; i < 5; ++i) store_u8(ram, kOptionBytes[i], static_cast<std::uint8_t>(0x40 + i));
    // Byte 4 tells whether the screen width differs from 300, so the two runs expect 0 and then 1
    // with the other bytes the same.
    for (const std::int32_t width : {300, 400}) {
        store_u32(ram, kWidth, static_cast<std::uint32_t>(width));
        call(func_8003D038, kRec);
        const std::uint8_t want[11] = {3, 0x34, 98, 70, static_cast<std::uint8_t>(width != 300), 0x40, 0x41, 0x42, 0x43, 0x44, 9};
        for (std::uint32_t i = 0; i < 11; ++i) EXPECT_EQ(load_u8(ram, kRec + i), want[i]) << "byte " << i << " width " << width;
    }
}

// Level 100 shows the loss: it is stored as 100, sent to player A as 62, written to the record as
// 98, and 98 is what the record sets again. Both players need memory-backed doubles here, since
// the record is filled from what they hold.
TEST_F(VolumeTest, WrittenRecordAppliedAgainKeepsTheVolumes) {
    players();
    stub_all(doubles, {MODES_S(func_800A62C0), MODES_S(func_80001ED0), MODES_S(func_80001A80), MODES_S(func_8003DC20),
                       MODES_S(func_80002398), MODES_S(func_8003F594), MODES_S(func_8003F5C4), MODES_S(func_800906D4)});
    for (const std::uint32_t level : {0u, 1u, 37u, 64u, 100u, 127u}) {
        SCOPED_TRACE(level);
        call(func_8003CE58, level);
        call(func_8003CEFC, level);
        call(func_8003D038, kRec);
        call(func_8003D1A8, kRec);
        // Each round trip loses at most two steps to the two truncations, never gains.
        EXPECT_LE(level - load_u32(ram, kVolumeA), 2u);
        // The subtraction is unsigned, so a volume that grew by one would wrap to 0xFFFFFFFF and
        // fail the same check as a loss above two.
        EXPECT_LE(level - load_u32(ram, kVolumeB), 2u);
    }
}

// The data set loads before the volumes and display steps. Memory of 0x800000 together with flag
// byte 1 selects func_8003F594, and the width of 400 adds the closing func_800906D4 call.
TEST_F(VolumeTest, ApplyRunsItsStepsInOrderWithTheRecordBytes) {
    stub_all(doubles, {MODES_S(func_80001ED0), MODES_S(func_80001A80), MODES_S(func_8003DC20), MODES_S(func_80002398),
                       MODES_S(func_800A62B4), MODES_S(func_8003CE58), MODES_S(func_8003CEFC), MODES_S(func_8003F594),
                       MODES_S(func_8003F5C4), MODES_S(func_800906D4)});
    // The values differ from one another so that a byte taken from the wrong place is noticed.
    // Byte 5 is 2, not 1, to show how it is reduced to a switch.
    const std::uint8_t rec[11] = {5, 0x22, 80, 60, 1, 2, 0x11, 0x12, 0x13, 0x14, 0x55};
    for (std::uint32_t i = 0; i < 11; ++i) store_u8(ram, kRec + i, rec[i]);
    store_u32(ram, kMemSize, 0x800000u);
    store_u32(ram, kWidth, static_cast<std::uint32_t>(400));
    call(func_8003D1A8, kRec);
    ASSERT_EQ(doubles.call_names(),
              (std::vector<std::string>{"func_80001ED0", "func_80001A80", "func_8003DC20", "func_80002398", "func_800A62B4",
                                        "func_8003CE58", "func_8003CEFC", "func_8003F594", "func_800906D4"}));
    const auto& c = doubles.calls();
    EXPECT_EQ(c[1].a[0], 0xFFFFFFFFu);
    EXPECT_EQ(c[2].a[0], 5u);
    EXPECT_EQ(c[4].a[0], 0x22u);
    EXPECT_EQ(c[5].a[0], 80u);
    EXPECT_EQ(c[6].a[0], 60u);
    EXPECT_EQ(load_u8(ram, kOption0), 5u);
    EXPECT_EQ(load_u8(ram, kOptionBytes[0]), 1u);  // any non-zero byte turns the filter switch on
    for (std::uint32_t i = 1; i < 5; ++i) EXPECT_EQ(load_u8(ram, kOptionBytes[i]), 0x10u + i);
    // 99 occurs in none of the record bytes, so the mark comes from the routine itself.
    EXPECT_EQ(load_u8(ram, kMark), 99u);
    // The record's last byte goes back to the address that func_8003D038 filled it from.
    EXPECT_EQ(load_u8(ram, kOption10), 0x55u);
}

// High mode takes both the 0x800000 memory size and a flag byte of exactly 1. A flag of 2 falls
// back to func_8003F5C4, just as 0 does or as 0x400000 of memory does.
TEST_F(VolumeTest, HighDisplayModeNeedsMemoryAndExactlyOne) {
    stub_all(doubles, {MODES_S(func_80001ED0), MODES_S(func_80001A80), MODES_S(func_8003DC20), MODES_S(func_80002398),
                       MODES_S(func_800A62B4), MODES_S(func_8003CE58), MODES_S(func_8003CEFC), MODES_S(func_8003F594),
                       MODES_S(func_8003F5C4), MODES_S(func_800906D4)});
    const struct {
        std::uint32_t mem;
        std::uint8_t flag;
        bool high;
    } cases[] = {{0x800000u, 1, true}, {0x400000u, 1, false}, {0x800000u, 2, false}, {0x800000u, 0, false}};
    store_u32(ram, kWidth, static_cast<std::uint32_t>(300));
    // The record carries 0 for this byte, so a 7 that survives all four cases proves the byte was
    // not applied at width 300.
    store_u8(ram, kOptionBytes[0], 7);
    for (const auto& k : cases) {
        store_u32(ram, kMemSize, k.mem);
        store_u8(ram, kRec + 4, k.flag);
        store_u8(ram, kRec + 5, 0);
        // The doubles count across all cases, so each case compares the growth since it began.
        const std::size_t before_hi = doubles.count("func_8003F594"), before_lo = doubles.count("func_8003F5C4");
        call(func_8003D1A8, kRec);
        EXPECT_EQ(doubles.count("func_8003F594") - before_hi, k.high ? 1u : 0u) << k.mem << " " << int(k.flag);
        EXPECT_EQ(doubles.count("func_8003F5C4") - before_lo, k.high ? 0u : 1u);
    }
    EXPECT_EQ(doubles.count("func_800906D4"), 0u);   // only the 400-wide screen applies the filter byte
    EXPECT_EQ(load_u8(ram, kOptionBytes[0]), 7u);
}

// Both setters keep the word as given; 0xABCD is not cut to a byte.
TEST_F(VolumeTest, SmallSetters) {
    call(func_8003CE4C, 0xABCDu);
    EXPECT_EQ(load_u32(ram, kSetting), 0xABCDu);
    call(func_800A62B4, 0x42u);
    EXPECT_EQ(load_u32(ram, kChannel), 0x42u);
}

// Switch records: owner +0x04 -> +0x0C -> +0x00 is the record.
class SwitchTest : public ModesTest {
protected:
    // The records lie 0x100 apart, so none of the offsets used here reaches into a neighbour.
    static constexpr std::uint32_t kOwner = 0x80210000u, kBody = 0x80210100u, kSlot = 0x80210200u, kSwitch = 0x80210300u;
    void SetUp() override {
        store_u32(ram, kOwner + 0x04, kBody);
        store_u32(ram, kBody + 0x0C, kSlot);
        store_u32(ram, kSlot, kSwitch);
    }
};

// The two functions mirror each other: func_80042354 sets state 1 and runs the action at +0x04,
// func_80042398 sets state 0 and runs the one at +0x08. The action may read the state byte, so it
// has to be written first.
TEST_F(SwitchTest, StateIsWrittenBeforeTheActionRuns) {
    const struct {
        TranslatedFunc f;
        std::uint8_t start, state;
        std::uint32_t field;
    } cases[] = {{func_80042354, 0, 1, 0x04}, {func_80042398, 1, 0, 0x08}};
    for (const auto& k : cases) {
        Doubles d;
        store_u8(ram, kSwitch + 0x10, k.start);
        store_u32(ram, kSwitch + 0x04, 0);
        store_u32(ram, kSwitch + 0x08, 0);
        // Just the field under test holds an action. A function that read the other field would
        // find 0 and run nothing, which fails the call count.
        store_u32(ram, kSwitch + k.field, 0x80220000u);
        // 0xEE is neither state, so a double that was not reached cannot look like a correct one.
        std::uint8_t seen = 0xEE;
        TARVO_REPLACE(d, func_8004453C, [&](std::uint8_t* r, cpu_context* c) {
            seen = load_u8(r, kSwitch + 0x10);
            // The result has bits above the low byte, so returning 1 shows that 0x301 was cut
            // down.
            set_ret(c, 0x301u);
        });
        EXPECT_EQ(call(k.f, kOwner), 1u) << "the low byte of the tick's result";
        EXPECT_EQ(seen, k.state);
        ASSERT_EQ(d.calls_of("func_8004453C").size(), 1u);
        EXPECT_EQ(d.calls_of("func_8004453C")[0].a[0], kOwner);
        EXPECT_EQ(d.calls_of("func_8004453C")[0].a[1], 0x80220000u);
        // With no action stored the state still changes and nothing runs.
        store_u8(ram, kSwitch + 0x10, k.start);
        store_u32(ram, kSwitch + k.field, 0);
        EXPECT_EQ(call(k.f, kOwner), 0u);
        EXPECT_EQ(load_u8(ram, kSwitch + 0x10), k.state);
        // The count is still the one from the first half, since both halves share the same
        // doubles.
        EXPECT_EQ(d.calls_of("func_8004453C").size(), 1u);
    }
}

// One call without arguments writes two bytes that lie in different places, 32 and 1.
TEST_F(SwitchTest, DisplayModeBytes) {
    call(func_80042338);
    EXPECT_EQ(load_u8(ram, 0x800E1B2Cu), 32u);
    EXPECT_EQ(load_u8(ram, 0x800E6228u), 1u);
}

}  // namespace
