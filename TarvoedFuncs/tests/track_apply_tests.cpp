// Applying one track's blended keys to a transform: which rotation, scale and position paths
// the key's flags and the blend factor select, and the arguments of each setter.
#include <array>
#include <vector>

#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// One key, kK, is blended towards the next, kN, and applied to the transform kX by func_8003A030.
// The two globals hold pointers to the vector and quaternion arrays that the keys index. SetUp
// fills these and replaces the transform setters with doubles, so each test picks flags and a
// blend factor through apply() and then checks which setters ran and with what. kN lies 0x24 bytes
// after kK, the size of one key record.
constexpr std::uint32_t kSec1 = 0x800F2534u, kSec2 = 0x800DFD40u;
constexpr std::uint32_t kV1 = 0x80210000u, kV2 = 0x80220000u, kK = 0x80230000u, kN = 0x80230024u,
                        kTrack = 0x80240000u, kX = 0x80250000u;

class TrackApplyTest : public AnimTest {
protected:
    std::vector<std::array<float, 3>> positions;
    void vec(std::uint32_t i, float x, float y, float z) {
        store_f32(ram, kV1 + 12 * i, x); store_f32(ram, kV1 + 12 * i + 4, y); store_f32(ram, kV1 + 12 * i + 8, z);
    }
    void SetUp() override {
        store_u32(ram, kSec1, kV1);
        store_u32(ram, kSec2, kV2);
        for (std::uint32_t a : {0x800C6010u, 0x800C6018u, 0x800C6020u}) store_u64(ram, a, std::bit_cast<std::uint64_t>(1e-3));
        for (std::uint32_t i = 0; i < 4; ++i) store_u16(ram, kV2 + 8 * i + 6, 0x7FFF);  // (0, 0, 0, ~1)
        vec(0, 0, 0, 0);     // track offset
        vec(1, 0, 1, 0);     // K direction
        vec(2, 2, 2, 2);     // K scale
        vec(3, 2, 2, 2);     // N scale
        // The keys refer to vectors by index: 0x1A is the direction and 0x18 the scale. Both keys
        // keep rotation index 0.
        store_u16(ram, kK + 0x1A, 1); store_u16(ram, kK + 0x18, 2); store_u16(ram, kN + 0x18, 3);
        store_f32(ram, kK + 0x0C, 5.0f);
        // The x positions 1 and 3 give 1 + 0.5 * (3 - 1) = 2 at a factor of 0.5.
        store_f32(ram, kK + 0, 1); store_f32(ram, kN + 0, 3);
        // These two angles reach the slerps as their fifth argument.
        store_u16(ram, kK + 0x1C, 0x44); store_u16(ram, kK + 0x1E, 0x55);
        TARVO_REPLACE(doubles, func_8007A938, nullptr);
        TARVO_REPLACE(doubles, func_8007C6D4, nullptr);
        TARVO_REPLACE(doubles, func_8007CF98, nullptr);
        TARVO_REPLACE(doubles, func_8007D018, nullptr);
        TARVO_REPLACE(doubles, func_8007D064, nullptr);
        // The vector is copied out during the call, because the argument is only a pointer and its
        // memory may be reused before the test looks at it.
        TARVO_REPLACE(doubles, func_8007D0B8, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t v = arg_u32(c, 1);
            positions.push_back({load_f32(r, v), load_f32(r, v + 4), load_f32(r, v + 8)});
        });
    }
    // Runs the function with six arguments. The first four go in registers, and the last two go on
    // the stack at 0x10 and 0x14, as the MIPS calling convention requires. The frame object must
    // stay alive until the call returns.
    void apply(std::uint32_t flags, float t) {
        store_u16(ram, kK + 0x12, static_cast<std::uint16_t>(flags));
        StackFrame args(&ctx, 0x18);
        store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0);
        store_f32(ram, reg_u32(&ctx, sp) + 0x14, t);
        call(func_8003A030, kK, kN, kTrack, kX);
    }
};

TEST_F(TrackApplyTest, AtTheKeyItselfTakesTheKeysRotationAndLengthTimesDirection) {
    apply(0x40, 0.0f);  // scale skipped at t = 0
    EXPECT_EQ(calls_of("func_8007A938").at(0).a[0], kX);
    const Call rot = calls_of("func_8007C6D4").at(0);
    EXPECT_EQ(rot.a[0], kX);
    // The rotation is passed as three consecutive rows of three floats, 12 bytes apart.
    EXPECT_EQ(rot.a[2], rot.a[1] + 12);
    EXPECT_EQ(rot.a[3], rot.a[1] + 24);
    EXPECT_EQ(doubles.count("func_8007CF98") + doubles.count("func_8007D064"), 0u);
    ASSERT_EQ(positions.size(), 1u);
    // The position is the key's length times its direction: 5 * (0, 1, 0).
    EXPECT_EQ(positions[0], (std::array<float, 3>{0, 5, 0}));
}

TEST_F(TrackApplyTest, BlendsWithSlerpAndTakesTheUniformScalePath) {
    std::vector<std::uint32_t> angles;
    TARVO_REPLACE(doubles, func_80041C98, [&angles](std::uint8_t* r, cpu_context* c) {
        // The fifth argument lies on the stack, so it is read while the call is running. Writing
        // an identity quaternion keeps the later matrix work predictable.
        angles.push_back(arg_u32(r, c, 4));
        for (std::uint32_t i = 0; i < 3; ++i) store_f32(r, arg_u32(c, 0) + 4 * i, 0.0f);
        store_f32(r, arg_u32(c, 0) + 12, 1.0f);
    });
    apply(0, 0.5f);
    const auto slerps = calls_of("func_80041C98");
    ASSERT_EQ(slerps.size(), 2u);
    EXPECT_EQ(angles, (std::vector<std::uint32_t>{0x44, 0x55}));
    EXPECT_EQ(slerps[0].a[0], 0x800C9EF0u);
    // The factor travels in an integer register, so its bits are compared and not its value.
    EXPECT_EQ(slerps[0].a[3], std::bit_cast<std::uint32_t>(0.5f));
    const Call uniform = calls_of("func_8007CF98").at(0);
    EXPECT_EQ(uniform.a[0], kX);
    // Both keys scale by (2, 2, 2), so the blended scale has three equal parts and is passed as
    // one number.
    EXPECT_EQ(uniform.a[1], std::bit_cast<std::uint32_t>(2.0f));
    EXPECT_EQ(doubles.count("func_8007D018"), 1u);
    EXPECT_EQ(doubles.count("func_8007D064"), 0u);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0][0], 2.0f);  // lerp of the key positions, the zero offset taken off
}

TEST_F(TrackApplyTest, UnevenScaleWithoutQuaternionScalesTheRows) {
    // Blending (2, 2, 2) with (2, 4, 6) at 0.5 gives (2, 3, 4), which is no longer uniform.
    vec(3, 2, 4, 6);
    apply(0x33, 0.5f);  // no blends, rotation kept, no scale quaternion
    EXPECT_EQ(doubles.count("func_8007C6D4"), 0u);
    EXPECT_EQ(doubles.count("func_8007CF98"), 0u);
    const Call rows = calls_of("func_8007D064").at(0);
    EXPECT_EQ(rows.a[0], kX);
    // The rows of an identity rotation scaled by the blended scale (2, 3, 4).
    EXPECT_EQ(load_f32(ram, rows.a[1]), 2.0f);
    // Offsets 0, 4 and 8 in the three rows pick out the diagonal of the scaled matrix.
    EXPECT_EQ(load_f32(ram, rows.a[2] + 4), 3.0f);
    EXPECT_EQ(load_f32(ram, rows.a[3] + 8), 4.0f);
}

}  // namespace
