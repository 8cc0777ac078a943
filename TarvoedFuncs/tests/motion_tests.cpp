// The motion-state component (body slot +0x1C) and the remaining lifecycle pieces of the
// channel-table and frame-holder components.
#include "modes_fixture.hpp"

#include <bit>
#include <cmath>

namespace {
using namespace modes_test;

// Each record has a fixed address in the emulated memory, so a test builds just the links it needs
// and compares pointers as plain numbers. The chain runs from a node reference to its body (+4),
// from the body to the motion state (+0x1C) and from there to the sub-object (+0x2C).
class MotionTest : public ModesTest {
protected:
    std::uint32_t next_block = 0x80200000u;
    const std::uint32_t body = 0x80100000u, ref = 0x80110000u, sub = 0x80300000u;
    const std::uint32_t xform = 0x80310000u;
    void SetUp() override {
        stub_reports();
        // A simple allocator in place of func_8002E598: it clears the a0 bytes asked for, a word
        // at a time, returns the current block and moves on by 0x100. A request above 256 bytes
        // would run into the next block; the motion state asks for 64.
        TARVO_REPLACE(doubles, func_8002E598, [this](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < reg_u32(c, a0); i += 4) store_u32(r, next_block + i, 0);
            set_ret(c, next_block);
            next_block += 0x100;
        });
    }
    // A recorded call keeps only the addresses held in arguments 1 to 3. The floats are read from
    // memory now, after the routine has returned, so use this before another call can write over
    // the rows.
    std::vector<std::array<float, 3>> rows_of(const Call& c) {
        std::vector<std::array<float, 3>> rows;
        for (int i = 1; i <= 3; ++i) rows.push_back({load_f32(ram, c.a[i]), load_f32(ram, c.a[i] + 4), load_f32(ram, c.a[i] + 8)});
        return rows;
    }
    // A node reference of type 2 with a body whose motion state is c, a transform at xform.
    std::uint32_t motion_node() {
        const std::uint32_t c = 0x80120000u;
        ram.put_words(ref, {2, body});
        store_u32(ram, ref + 0x24, xform);
        store_u32(ram, body + 0x1C, c);
        store_u32(ram, c + 0x2C, sub);
        return c;
    }
};

TEST_F(MotionTest, ChannelTableFlagBytesAreTrackedWithTag19) {
    stub_all(doubles, {MODES_S(func_8007DB70), MODES_S(func_8007DCE0)});
    const std::uint32_t c = 0x80120000u;
    call(func_8003147C, c);
    call(func_800314BC, c);
    ASSERT_EQ(names(), (std::vector<std::string>{"func_8007DB70", "func_8007DB70", "func_8007DCE0", "func_8007DCE0"}));
    const std::uint32_t want[4] = {c + 0x42, c + 0x40, c + 0x42, c + 0x40};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(doubles.calls()[i].a[0], want[i]);
        EXPECT_EQ(doubles.calls()[i].a[1], 19u);
    }
}

TEST_F(MotionTest, FrameHolderRowsDependOnTheViewRecord) {
    stub_all(doubles, {MODES_S(func_8007C6D4)});
    TARVO_REPLACE(doubles, func_800A0CF0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80500000u); });
    struct Case {
        std::uint32_t view;
        float s;
    };
    for (const Case& k : {Case{0, 1.0f}, Case{0x80400000u, -1.0f}}) {
        // Both passes start with +0x24 at zero. The call after the loop does not clear it first,
        // and that call is refused with report 13.
        store_u32(ram, body + 0x24, 0);
        store_u32(ram, body + 0x10, k.view);
        call(func_80033DA8, body);
        const Call c = calls_of("func_8007C6D4").back();
        EXPECT_EQ(c.a[0], 0x80500000u);
        const auto rows = rows_of(c);
        EXPECT_EQ(rows[0], (std::array<float, 3>{0.0f, k.s, 0.0f}));
        EXPECT_EQ(rows[1], (std::array<float, 3>{-1.0f, 0.0f, 0.0f}));
        EXPECT_EQ(rows[2], (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    }
    // A refused creation sets nothing up.
    call(func_80033DA8, body);
    EXPECT_EQ(reports(), std::vector<std::uint32_t>{13});
    EXPECT_EQ(doubles.count("func_8007C6D4"), 2u);
}

TEST_F(MotionTest, AllocationMakesTheSubObjectAndKeepsTheExtraWord) {
    stub_all(doubles, {MODES_S(func_80087258), MODES_S(func_800320C8)});
    TARVO_REPLACE(doubles, func_8009E308, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x1234); });
    call(func_80031CF8, body);
    const std::uint32_t c = load_u32(ram, body + 0x1C);
    ASSERT_EQ(c, 0x80200000u);
    // func_800320C8 comes last because it finds some of its fields through the sub-object pointer
    // at +0x2C, the slot whose address goes to func_80087258.
    EXPECT_EQ(names(), (std::vector<std::string>{"func_8002E598", "func_80087258", "func_8009E308", "func_800320C8"}));
    EXPECT_EQ(calls_of("func_8002E598")[0].a[0], 64u);
    EXPECT_EQ(calls_of("func_80087258")[0].a[0], c + 0x2C);
    EXPECT_EQ(calls_of("func_80087258")[0].a[1], 1u);
    EXPECT_EQ(load_u32(ram, c + 0x34), 0x1234u);
    EXPECT_EQ(calls_of("func_800320C8")[0].a[0], c);
}

TEST_F(MotionTest, TrackingRegistersSixteenFieldsAndUnregistersThem) {
    stub_all(doubles, {MODES_S(func_80087ACC), MODES_S(func_80087AD4), MODES_S(func_8007DCBC), MODES_S(func_8007DB70),
                       MODES_S(func_8007DBE8), MODES_S(func_8007DCE0)});
    const std::uint32_t c = 0x80120000u;
    store_u32(ram, c + 0x2C, sub);
    call(func_800320C8, c);
    const auto n = names();
    ASSERT_EQ(n.size(), 17u);
    EXPECT_EQ(n[0], "func_80087ACC");
    EXPECT_EQ(n[1], "func_8007DCBC");
    EXPECT_EQ(n[3], "func_8007DB70");
    // Index 0 is the opening call, so index 11 is the eleventh registered field and index 16 the
    // last. Both addresses are offsets from the sub-object, so +0x2C must hold its pointer before
    // tracking starts.
    EXPECT_EQ(doubles.calls()[11].a[0], sub + 44);
    EXPECT_EQ(doubles.calls()[16].a[0], sub + 112);
    call(func_800321E4, c);
    EXPECT_EQ(doubles.count("func_8007DCE0"), 16u);
    EXPECT_EQ(doubles.calls()[17].name, "func_80087AD4");
    // Release goes in the same order as registration: i = 0 compares call 18 with call 1, and i =
    // 15 compares call 33 with call 16. A field added to one routine must be added to the other at
    // the same place.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(doubles.calls()[18 + i].a[0], doubles.calls()[1 + i].a[0]) << i;
    for (const auto& k : doubles.calls()) EXPECT_EQ(k.a[1], 50u);
}

// The wanted angles equal atan(y / x), plus pi when x is negative and plus two pi when x is
// positive and y negative: (-1, -1) gives pi/4 + pi = 5pi/4 and (1, -1) gives -pi/4 + 2pi = 7pi/4.
// With x at zero, of either sign, the sign of y alone decides, so (0, -1) gives -pi/2 and not
// 3pi/2.
TEST_F(MotionTest, HeadingLiesInRange) {
    float vx = 0, vy = 0;
    TARVO_REPLACE(doubles, func_8007C9B4, [&](std::uint8_t* r, cpu_context* c) {
        store_f32(r, reg_u32(c, a1), vx);
        store_f32(r, reg_u32(c, a1) + 4, vy);
    });
    TARVO_REPLACE(doubles, func_80015C58, [](std::uint8_t*, cpu_context* c) { set_ret_f64(c, std::atan(fpr_f64(c, 12))); });
    const float pi = std::bit_cast<float>(0x40490FDBu);
    struct Case {
        float x, y, want;
    };
    for (const Case& k : {Case{0.0f, -1.0f, -pi / 2}, Case{-0.0f, 2.0f, pi / 2}, Case{1.0f, 1.0f, pi / 4},
                          Case{-1.0f, -1.0f, 5 * pi / 4}, Case{1.0f, -1.0f, 7 * pi / 4}, Case{-1.0f, 0.0f, pi}}) {
        vx = k.x;
        vy = k.y;
        call(func_80032854, ref);
        EXPECT_NEAR(ret_f32(&ctx), k.want, 1e-5) << k.x << "," << k.y;
    }
}

// Fixture for func_80032984, which advances a motion state and passes the result to its
// sub-object. The routines it calls are stubbed, so a test sees which were reached and with what
// arguments. Two of them hand back values that a test sets through sub_on and swing_now.
class MotionUpdateTest : public MotionTest {
protected:
    std::uint32_t c = 0;
    float swing_now = 0;
    std::uint32_t sub_on = 1;
    void SetUp() override {
        MotionTest::SetUp();
        c = motion_node();
        stub_all(doubles, {MODES_S(func_8007C9B4), MODES_S(func_80015C58), MODES_S(func_8007A938), MODES_S(func_8007D0B8),
                           MODES_S(func_8007D0EC), MODES_S(func_800410C4), MODES_S(func_80040E70), MODES_S(func_80040F9C),
                           MODES_S(func_80087474), MODES_S(func_80087344), MODES_S(func_80080E34), MODES_S(func_80088770)});
        TARVO_REPLACE(doubles, func_800872A8, [this](std::uint8_t* r, cpu_context* k) { store_u32(r, reg_u32(k, a1), sub_on); });
        TARVO_REPLACE(doubles, func_80087480, [this](std::uint8_t* r, cpu_context* k) { store_f32(r, reg_u32(k, a2), swing_now); });
    }
};

TEST_F(MotionUpdateTest, RotationPastTwoPiRestartsAtZero) {
    store_u8(ram, c + 0x02, 1);
    struct Case {
        float angle, step, want;
    };
    // 6.0 + 1.0 = 7.0 lies past two pi (about 6.283) and the angle becomes exactly 0, not the
    // remainder 0.717. 1.0 + 0.5 stays below and is kept.
    for (const Case& k : {Case{6.0f, 1.0f, 0.0f}, Case{1.0f, 0.5f, 1.5f}}) {
        store_f32(ram, c + 0x28, k.angle);
        store_f32(ram, c + 0x1C, k.step);
        call(func_80032984, ref);
        EXPECT_FLOAT_EQ(load_f32(ram, c + 0x28), k.want);
    }
    EXPECT_EQ(calls_of("func_80087344").back().a[0], sub);
    EXPECT_EQ(doubles.count("func_80087474"), 0u);
}

TEST_F(MotionUpdateTest, SwingBouncesAtTheLimitAndAtZero) {
    store_u8(ram, c + 0x03, 1);
    struct Case {
        float value, step, want_value, want_step;
    };
    // The limit is 1.0. 0.9 + 0.2 = 1.1 goes past it, so the step changes sign and is applied to
    // the old value: 0.9 - 0.2 = 0.7. 0.1 - 0.2 falls below zero and becomes 0.1 + 0.2 = 0.3 in
    // the same way. The value is not clamped to an end.
    for (const Case& k : {Case{0.9f, 0.2f, 0.7f, -0.2f}, Case{0.1f, -0.2f, 0.3f, 0.2f}, Case{0.4f, 0.2f, 0.6f, 0.2f}}) {
        swing_now = k.value;
        store_f32(ram, c + 0x20, k.step);
        store_f32(ram, c + 0x24, 1.0f);
        call(func_80032984, ref);
        EXPECT_FLOAT_EQ(load_f32(ram, c + 0x20), k.want_step);
        const Call s = calls_of("func_80087474").back();
        EXPECT_EQ(s.a[0], sub);
        EXPECT_EQ(s.a[1], 0u);
        EXPECT_NEAR(std::bit_cast<float>(s.a[2]), k.want_value, 1e-6);
    }
}

TEST_F(MotionUpdateTest, StillSubObjectOrNonNodeMovesNothing) {
    sub_on = 0;
    call(func_80032984, ref);
    EXPECT_EQ(doubles.count("func_80087344"), 0u);
    // Switched back on so that the second call can stop only because of the reference type, 3
    // instead of 2.
    sub_on = 1;
    store_u32(ram, ref, 3);
    call(func_80032984, ref);
    EXPECT_EQ(doubles.count("func_80087344"), 0u);
    EXPECT_EQ(doubles.count("func_800872A8"), 1u);  // only the first call got that far
}

TEST_F(MotionUpdateTest, TurnsByHeadingThenZXYAndPlacesAtTheSummedPosition) {
    // Heading from the axis (0, 1): pi/2. The stand-in position copy reads the block's words
    // +4..+C, so the offset block B and the node transform T give their positions directly.
    TARVO_REPLACE(doubles, func_8007C9B4, [](std::uint8_t* r, cpu_context* k) {
        store_f32(r, reg_u32(k, a1), 0.0f);
        store_f32(r, reg_u32(k, a1) + 4, 1.0f);
    });
    // Copies the position words at +4, +8 and +0xC of a block into a plain vector, the reverse of
    // what the double for func_8007D0B8 does below. The two must agree on the layout, because a
    // position set by one is read back by the other.
    TARVO_REPLACE(doubles, func_8007D0EC, [](std::uint8_t* r, cpu_context* k) {
        for (std::uint32_t i = 4; i <= 12; i += 4) store_u32(r, reg_u32(k, a1) + i - 4, load_u32(r, reg_u32(k, a0) + i));
    });
    std::vector<std::array<float, 3>> placed;
    TARVO_REPLACE(doubles, func_8007D0B8, [&](std::uint8_t* r, cpu_context* k) {
        const std::uint32_t v = reg_u32(k, a1);
        placed.push_back({load_f32(r, v), load_f32(r, v + 4), load_f32(r, v + 8)});
        for (std::uint32_t i = 0; i < 12; i += 4) store_u32(r, reg_u32(k, a0) + 4 + i, load_u32(r, v + i));
    });
    store_f32(ram, xform + 4, 10.0f);
    store_f32(ram, xform + 8, 20.0f);
    store_f32(ram, xform + 12, 30.0f);
    ram.put_words(c + 4, {std::bit_cast<std::uint32_t>(1.0f), std::bit_cast<std::uint32_t>(2.0f), std::bit_cast<std::uint32_t>(3.0f)});
    // The angles at +0x10, +0x14 and +0x18 are for x, y and z. The zero in the middle shows that
    // an angle of 0 makes no call: func_80040F9C must not appear among the turns.
    ram.put_words(c + 0x10, {std::bit_cast<std::uint32_t>(0.1f), 0, std::bit_cast<std::uint32_t>(0.3f)});
    call(func_80032984, ref);
    std::vector<std::string> turns;
    for (const auto& k : doubles.calls())
        if (k.name == "func_800410C4" || k.name == "func_80040E70" || k.name == "func_80040F9C") turns.push_back(k.name);
    // Heading on B, then z and x on T; y is 0 and skipped.
    EXPECT_EQ(turns, (std::vector<std::string>{"func_800410C4", "func_800410C4", "func_80040E70"}));
    EXPECT_NEAR(std::bit_cast<float>(calls_of("func_800410C4")[0].a[1]), std::bit_cast<float>(0x3FC90FDBu), 1e-6);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(calls_of("func_800410C4")[1].a[1]), 0.3f);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(calls_of("func_80040E70")[0].a[1]), 0.1f);
    ASSERT_EQ(placed.size(), 2u);
    // The first placement sets B from the offset at c + 4, the second sets the result. The turning
    // routines do nothing here, so the sum is plain: 10 + 1, 20 + 2, 30 + 3.
    EXPECT_EQ(placed[1], (std::array<float, 3>{11.0f, 22.0f, 33.0f}));
    EXPECT_EQ(calls_of("func_80087344").back().a[1], calls_of("func_8007D0B8")[1].a[0]);
    EXPECT_NE(calls_of("func_80087344").back().a[1], xform);  // the node's own block is left alone
    // The offset block B is reset to the default record before its position is set.
    ASSERT_EQ(calls_of("func_8007A938").size(), 1u);
    EXPECT_EQ(calls_of("func_8007A938")[0].a[0], calls_of("func_8007D0B8")[0].a[0]);
    EXPECT_NE(calls_of("func_8007A938")[0].a[0], xform);
}

TEST_F(MotionUpdateTest, MarkerFollowsWhenEnabled) {
    store_u8(ram, 0x800BF6D0u, 1);
    store_u32(ram, c + 0x30, 0x80600000u);
    store_u32(ram, 0x800E1B28u, 0x55);
    call(func_80032984, ref);
    const Call h = calls_of("func_80088770").at(0);
    EXPECT_EQ(h.a[0], 0x800E1C18u);
    EXPECT_EQ(h.a[1], 0x80600000u);
    EXPECT_EQ(h.a[2], 0x55u);
    EXPECT_EQ(h.a[3], 0xFFFFFFBFu);
    EXPECT_EQ(calls_of("func_80080E34").at(0).a[2], 1u);
    // The marker's own record is reset, then placed.
    const auto resets = calls_of("func_8007A938");
    ASSERT_EQ(resets.size(), 2u);
    // Placements come in the order offset block, node copy, marker, so the marker's is at index 2.
    // The resets leave out the node copy, which puts the marker's at index 1.
    EXPECT_EQ(resets[1].a[0], calls_of("func_8007D0B8").at(2).a[0]);
}

TEST_F(MotionTest, EventsMakeTheMarkerAndHandTheOwnerTransform) {
    const std::uint32_t c = motion_node();
    std::uint32_t kind = 0, owner = 0;
    TARVO_REPLACE(doubles, func_800874E4, [&](std::uint8_t*, cpu_context* k) { set_ret(k, kind); });
    TARVO_REPLACE(doubles, func_80035F00, [&](std::uint8_t*, cpu_context* k) { set_ret(k, owner); });
    TARVO_REPLACE(doubles, func_80032F40, [](std::uint8_t*, cpu_context* k) { set_ret(k, 0x1111); });
    TARVO_REPLACE(doubles, func_80033058, [](std::uint8_t*, cpu_context* k) { set_ret(k, 0x2222); });
    stub_all(doubles, {MODES_S(func_8007AC90), MODES_S(func_8007B25C), MODES_S(func_80087344), MODES_S(func_800320C8)});
    store_f32(ram, c + 4, 2.5f);
    call(func_80031EFC, body, 0);  // no owner: marker only
    EXPECT_EQ(load_u32(ram, c + 0x30), 0x1111u);
    EXPECT_EQ(std::bit_cast<float>(calls_of("func_80032F40")[0].a[3]), 0.2f);
    EXPECT_EQ(calls_of("func_80032F40")[0].f12, 2.5);
    EXPECT_EQ(doubles.count("func_80087344"), 0u);
    kind = 3;
    owner = 0x80700000u;
    store_u32(ram, owner + 0x20, 0x80710000u);
    call(func_80031EFC, body, 1);
    EXPECT_EQ(load_u32(ram, c + 0x30), 0x2222u);
    EXPECT_EQ(doubles.count("func_800320C8"), 1u);
    EXPECT_EQ(calls_of("func_8007AC90")[0].a[1], 0x80710000u);
    EXPECT_EQ(calls_of("func_80087344")[0].a[0], sub);
    call(func_80031EFC, body, 4);  // transform only
    call(func_80031EFC, body, 6);  // nothing
    // Events 1 and 4 hand over the transform once each. Event 0 had no owner, and event 6 does
    // neither job even though an owner is now set.
    EXPECT_EQ(doubles.count("func_80087344"), 2u);
    EXPECT_EQ(doubles.count("func_80033058"), 1u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(MotionTest, CopyKeepsTheDestinationSubObject) {
    const std::uint32_t other = 0x80130000u, dst = 0x80120000u, src = 0x80140000u;
    store_u32(ram, body + 0x1C, dst);
    store_u32(ram, other + 0x1C, src);
    for (std::uint32_t i = 0; i < 64; i += 4) store_u32(ram, src + i, 0xA0000000u + i);
    store_u32(ram, dst + 0x2C, sub);
    store_u32(ram, dst + 0x34, 0x77);
    TARVO_REPLACE(doubles, func_8000C12C, [](std::uint8_t* r, cpu_context* k) {
        for (std::uint32_t i = 0; i < reg_u32(k, a2); ++i) store_u8(r, reg_u32(k, a0) + i, load_u8(r, reg_u32(k, a1) + i));
    });
    stub_all(doubles, {MODES_S(func_80087AE8)});
    call(func_80032394, body, other);
    EXPECT_EQ(load_u32(ram, dst + 0x28), 0xA0000028u);
    // The block copy must not leave the source's +0x2C in the destination, or both states would
    // point at one sub-object. The two sub-objects go to func_80087AE8 instead, destination first.
    EXPECT_EQ(load_u32(ram, dst + 0x2C), sub);
    EXPECT_EQ(load_u32(ram, dst + 0x34), 0x77u);
    EXPECT_EQ(calls_of("func_80087AE8")[0].a[0], sub);
    EXPECT_EQ(calls_of("func_80087AE8")[0].a[1], 0xA000002Cu);
}

TEST_F(MotionTest, ExtraBytesAndTheSubObjectOfAReference) {
    const std::uint32_t c = motion_node(), out = 0x80150000u;
    ram.put_bytes(c + 0x38, {9, 4, 5});
    store_f32(ram, c + 0x3C, 50.0f);
    // Byte +0x38 is the return value, the next two bytes go out through the first two pointers,
    // and the float at +0x3C is divided by 100 on the way: 50 becomes 0.5.
    EXPECT_EQ(call(func_800331D8, ref, out, out + 1, out + 4), 9u);
    EXPECT_EQ(load_u8(ram, out), 4u);
    EXPECT_EQ(load_u8(ram, out + 1), 5u);
    EXPECT_FLOAT_EQ(load_f32(ram, out + 4), 0.5f);
    EXPECT_EQ(call(func_800331A0, 0, out, out, out), 0u);
    EXPECT_EQ(call(func_80033210, ref), 0u);  // flag byte 0 clear
    store_u8(ram, c, 1);
    EXPECT_EQ(call(func_80033210, ref), sub);
    store_u32(ram, ref, 1);
    EXPECT_EQ(call(func_80033210, ref), 0u);
    EXPECT_EQ(call(func_800331D8, ref, out, out, out), 0u);
}

}  // namespace
