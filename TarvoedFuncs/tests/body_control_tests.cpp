// Body definitions and the control requests of a body: move and rotation requests, the turn by
// a matrix, putting a body somewhere, following the node, hover height, motion block to angle.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kBody = 0x80200000u, kNode = 0x80210000u, kInfo = 0x80210100u, kRef = 0x80210200u;
constexpr std::uint32_t kWorld = 0x80210300u, kAux = 0x80210400u, kArgs = 0x80220000u;
// Offsets into the body. kPrev, kCur, kHistA and kHistB are transforms with one layout: a kind
// word at 0, the position at 4 and nine rotation floats from 0x10. In these tests kind 1 is an
// identity and kind 2 a translation.
constexpr std::uint32_t kMode = 0x08, kState = 0x0C, kVel = 0x3C, kPending = 0x6C, kPrev = 0x78, kCur = 0xD0;
constexpr std::uint32_t kTargetRot = 0x128, kHistA = 0x288, kHistB = 0x2E0, kBaseVel = 0x1B4, kHover = 0x1EC;

void vec(std::uint8_t* r, std::uint32_t a, float x, float y, float z) {
    store_f32(r, a, x);
    store_f32(r, a + 4, y);
    store_f32(r, a + 8, z);
}

// Fixture with one body hung on a node. The routine doubles check the pointers they are given, so
// a call with a wrong body, transform or node fails in whichever test makes it.
class BodyControlTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    void SetUp() override {
        // The body is reached from the node in three steps: node + 4, info + 8, then the word at
        // kRef. Clearing that last word takes the body away while the node stays valid.
        store_u32(ram, kNode + 0x04, kInfo);
        store_u32(ram, kInfo + 0x08, kRef);
        store_u32(ram, kRef, kBody);
        store_u32(ram, kNode + 0x24, kWorld);
        store_u32(ram, kBody + 0x150, kAux);
        // The start position has three different components, so a pending move computed against
        // the wrong axis gives a wrong number.
        vec(ram, kBody + kCur + 4, 1.0f, 2.0f, 3.0f);
        vec(ram, kBody + kVel, 5.0f, 5.0f, 5.0f);
        TARVO_REPLACE(doubles, func_80073D84, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), kBody); });
        TARVO_REPLACE(doubles, func_800769AC, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kBody);
            EXPECT_EQ(reg_u32(c, a1), kBody + kCur);
        });
        TARVO_REPLACE(doubles, func_800A25C4, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), kNode); });
    }
    // The context is kept between calls, so registers left by one call are still there for the
    // next.
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    float f(std::uint32_t a) const { return load_f32(ram, a); }
};

// Kind 1 asks for 60 bytes and kind 0 for 16, while kind 2 returns null without allocating. Both
// kinds get the same block, so the second creation must overwrite the stored kind for it to read
// back as 0.
TEST_F(BodyControlTest, DefinitionsOfKindZeroAndOneOnly) {
    std::vector<std::uint32_t> sizes;
    TARVO_REPLACE(doubles, func_80080184, [&](std::uint8_t*, cpu_context* c) {
        sizes.push_back(reg_u32(c, a0));
        set_ret(c, 0x80230000u);
    });
    EXPECT_EQ(call(func_80068968, 1), 0x80230000u);
    EXPECT_EQ(call(func_80068960, 0x80230000u), 1u);
    EXPECT_EQ(call(func_80068968, 0), 0x80230000u);
    EXPECT_EQ(call(func_80068960, 0x80230000u), 0u);
    EXPECT_EQ(call(func_80068968, 2), 0u);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{60, 16}));
}

TEST_F(BodyControlTest, RequestsRecordModeBitsAndPendingMove) {
    store_u32(ram, kBody + kState, 0x4);
    // The request argument has the layout of a transform: position at 4, rotation from 0x10. The
    // rotation floats are 1 to 9, so the last one must arrive as 9.
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(ram, kArgs + 0x10 + 4 * i, static_cast<float>(i + 1));
    vec(ram, kArgs + 0x04, 11.0f, 12.0f, 13.0f);
    call(func_8006A3E8, kBody, kArgs);
    EXPECT_EQ(load_u32(ram, kBody + kMode), 0x20000000u);
    EXPECT_EQ(f(kBody + kTargetRot + 32), 9.0f);
    // The pending move is the target minus the current position: 13 - 3 = 10.
    EXPECT_EQ(f(kBody + kPending + 8), 10.0f);
    EXPECT_EQ(doubles.count("func_80073D84"), 1u);

    vec(ram, kArgs + 0x100, 0.5f, 0.0f, 0.0f);
    vec(ram, kArgs + 0x110, 0.0f, 0.5f, 0.0f);
    vec(ram, kArgs + 0x120, 0.0f, 0.0f, 0.5f);
    // The three vectors become the rows of the target rotation, so the middle element at offset 16
    // is the second vector's 0.5.
    call(func_8006A4C0, kBody, kArgs + 0x100, kArgs + 0x110, kArgs + 0x120);
    EXPECT_EQ(f(kBody + kTargetRot + 16), 0.5f);
    EXPECT_EQ(f(kBody + kPending + 8), 10.0f);  // the rotation request keeps the pending move
    vec(ram, kArgs + 0x200, 2.0f, 2.0f, 2.0f);
    call(func_8006A7FC, kBody, kArgs + 0x200);
    // The position request adds 0x80000000 and keeps the earlier 0x20000000.
    EXPECT_EQ(load_u32(ram, kBody + kMode), 0xA0000000u);
    // The new move replaces the old one: 2 - 1 = 1 for x and 2 - 3 = -1 for z.
    EXPECT_EQ(f(kBody + kPending + 0), 1.0f);
    EXPECT_EQ(f(kBody + kPending + 8), -1.0f);
    EXPECT_EQ(f(kBody + kVel + 4), 0.0f);
}

TEST_F(BodyControlTest, SnapPendingIgnoresRequestsAndMovesOnlyTheWorldTransform) {
    // Bit 0x80 blocks the four requests below. Bit 0x2 makes the later placement clear the base
    // velocity as well; the next test leaves it out and the base velocity stays.
    store_u32(ram, kBody + kState, 0x80 | 0x4 | 0x2);
    vec(ram, kArgs, 7.0f, 8.0f, 9.0f);
    call(func_8006A3E8, kBody, kArgs);
    call(func_8006A7FC, kBody, kArgs);
    call(func_8006A4C0, kBody, kArgs, kArgs, kArgs);
    call(func_8006A52C, kBody, kArgs);
    EXPECT_EQ(load_u32(ram, kBody + kMode), 0u);
    EXPECT_EQ(f(kBody + kTargetRot), 0.0f);
    EXPECT_EQ(f(kBody + kVel), 5.0f);
    store_u32(ram, kWorld, 1);
    vec(ram, kBody + kPending, 1.0f, 1.0f, 1.0f);
    vec(ram, kBody + kBaseVel, 1.0f, 1.0f, 1.0f);
    // While the bit is set, placing the body writes the node's world transform and leaves the
    // current one alone. Velocity and pending move are cleared.
    call(func_8006A880, kBody, kNode, kArgs);
    EXPECT_EQ(f(kWorld + 4 + 8), 9.0f);
    EXPECT_EQ(load_u32(ram, kWorld), 2u);  // an identity became a translation
    EXPECT_EQ(f(kBody + kCur + 4), 1.0f);
    EXPECT_EQ(f(kBody + kVel), 0.0f);
    EXPECT_EQ(f(kBody + kPending), 0.0f);
    EXPECT_EQ(f(kBody + kBaseVel), 0.0f);
    // The list covers the whole test, so it also shows that the ignored requests called none of
    // the replaced routines.
    EXPECT_EQ(doubles.call_names(), std::vector<std::string>{"func_800A25C4"});
}

TEST_F(BodyControlTest, PutAtAPositionMovesEveryTransform) {
    store_u32(ram, kBody + kState, 0x4);
    store_u32(ram, kBody + kCur, 1);
    store_u32(ram, kBody + kPrev, 3);
    // Offset 0x30 is the last rotation element. Finding it in the world transform later shows that
    // the whole current transform was copied, not just the position.
    store_f32(ram, kBody + kCur + 0x30, 4.5f);
    vec(ram, kBody + kBaseVel, 1.0f, 1.0f, 1.0f);
    vec(ram, kArgs, 7.0f, 8.0f, 9.0f);
    call(func_8006A880, kBody, kNode, kArgs);
    for (std::uint32_t t : {kBody + kCur, kBody + kPrev, kBody + kHistA, kBody + kHistB, kWorld}) EXPECT_EQ(f(t + 8), 8.0f) << std::hex << t;
    EXPECT_EQ(load_u32(ram, kBody + kCur), 2u);
    // A kind that is already more than an identity is kept: 3 stays 3, while 1 becomes 2.
    EXPECT_EQ(load_u32(ram, kBody + kPrev), 3u);
    EXPECT_EQ(load_u32(ram, kWorld), 2u);  // a copy of cur
    EXPECT_EQ(f(kWorld + 0x30), 4.5f);
    EXPECT_EQ(f(kBody + kBaseVel), 1.0f);  // no base velocity bit
}

TEST_F(BodyControlTest, TurnMultipliesTheMatrixFromTheLeft) {
    store_u32(ram, kBody + kState, 0x4);
    // cur.rot rows M and the matrix A; P = A * M.
    const float M[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    // A moves rows when it stands on the left: its first row picks row 1 of M, so P starts with 4,
    // 5, 6. On the right it would move columns and P would start with 3, 1, 2.
    const float A[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    for (std::uint32_t i = 0; i < 9; ++i) {
        store_f32(ram, kBody + kCur + 0x10 + 4 * i, M[i]);
        store_f32(ram, kArgs + 4 * i, A[i]);
    }
    call(func_8006A52C, kBody, kArgs);
    const float want[9] = {4, 5, 6, 7, 8, 10, 1, 2, 3};
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(f(kBody + kCur + 0x10 + 4 * i), want[i]) << i;
    // The order counts: first the call that gets the current transform, then the one that gets the
    // body alone.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_800769AC", "func_80073D84"}));
}

// The opposite direction to placing a body: the node's world transform is copied into the four
// body transforms, the velocity is cleared and state bit 0x1000000 is added to the bits already
// there.
TEST_F(BodyControlTest, FollowTheNodeCopiesItsWorldTransform) {
    store_u32(ram, kBody + kState, 0x4);
    store_u32(ram, kWorld, 3);
    store_f32(ram, kWorld + 0x20, 6.5f);
    call(func_8006A9A8, kNode);
    for (std::uint32_t t : {kBody + kCur, kBody + kPrev, kBody + kHistA, kBody + kHistB}) {
        EXPECT_EQ(load_u32(ram, t), 3u);
        EXPECT_EQ(f(t + 0x20), 6.5f);
    }
    EXPECT_EQ(load_u32(ram, kBody + kState), 0x1000004u);
    EXPECT_EQ(f(kBody + kVel), 0.0f);
    store_u32(ram, kRef, 0);  // no body: nothing happens
    // The world kind changes to 1 so that a copy made in spite of the missing body would show.
    store_u32(ram, kWorld, 1);
    call(func_8006A9A8, kNode);
    EXPECT_EQ(load_u32(ram, kBody + kCur), 3u);
}

TEST_F(BodyControlTest, HoverHeightIsRelativeToTheAttachNode) {
    // The height is a float passed in an integer register, so its bits are handed over unchanged.
    // With no attach node it is stored as given.
    call(func_8006AB28, kBody, std::bit_cast<std::uint32_t>(2.5f));
    EXPECT_EQ(f(kBody + kHover), 2.5f);
    store_u32(ram, kBody + 0x284, kNode);
    // Offset 0x0C is the third position component of the attach node. It is subtracted from the
    // requested height: 2.5 - 1.0 = 1.5.
    store_f32(ram, kWorld + 0x0C, 1.0f);
    call(func_8006AB28, kBody, std::bit_cast<std::uint32_t>(2.5f));
    EXPECT_EQ(f(kBody + kHover), 1.5f);
}

TEST_F(BodyControlTest, MotionBlockBecomesASignedAngleAboutUp) {
    store_u32(ram, kBody + kState, 0x4004);
    // The arc cosine routine reads its constants from the cartridge data: a double stands in.
    TARVO_REPLACE(doubles, func_800159F8, [](std::uint8_t*, cpu_context* c) { set_ret_f64(c, std::acos(f12_f64(c))); });
    // Row 1 of prev.rot = (0, 1, 0).
    vec(ram, kBody + kPrev + 0x10 + 12, 0.0f, 1.0f, 0.0f);
    // g is the product of the direction with row 1 of the previous rotation, here simply dy, and
    // is clamped to -1..1 before the arc cosine. The sign comes from z, here dx, and is positive
    // for z > 0 alone. So (1, 0) gives g = 0 and plus a quarter turn, while (0, -2) gives g = -1
    // and minus a half turn.
    const struct {
        float dx, dy;
        float want;
    } cases[] = {
        {0.0f, 1.0f, -0.0f},                                                            // g = 1: acos 0, z = 0 flips the sign
        {1.0f, 0.0f, static_cast<float>(std::acos(0.0))},                               // z = 1 > 0: positive
        {-1.0f, 0.0f, -static_cast<float>(std::acos(0.0))},                             // z = -1: negative
        {0.0f, -2.0f, -static_cast<float>(std::acos(-1.0))},                            // g clamped to -1
    };
    for (const auto& k : cases) {
        // The direction is overwritten by the result: the angle goes to 0x120 and the axis (0, 0,
        // 1) to 0x124, so the input has to be stored again for each case.
        vec(ram, kAux + 0x124, k.dx, k.dy, 0.0f);
        vec(ram, kAux + 0x114, 9.0f, 9.0f, 9.0f);
        call(func_8006AB54, kNode);
        EXPECT_FLOAT_EQ(f(kAux + 0x120), k.want) << k.dx << " " << k.dy;
        // -0.0 compares equal to 0.0, so the sign of the first case needs its own check.
        EXPECT_EQ(std::signbit(f(kAux + 0x120)), std::signbit(k.want));
        EXPECT_EQ(f(kAux + 0x12C), 1.0f);
        EXPECT_EQ(f(kAux + 0x124), 0.0f);
        EXPECT_EQ(f(kAux + 0x114), 9.0f);
    }
    // Without state bit 0x4 the block is left as it is, even though 0x4000 is set.
    store_u32(ram, kBody + kState, 0x4000);
    store_f32(ram, kAux + 0x120, 5.0f);
    call(func_8006AB54, kNode);
    EXPECT_EQ(f(kAux + 0x120), 5.0f);
}

}  // namespace
