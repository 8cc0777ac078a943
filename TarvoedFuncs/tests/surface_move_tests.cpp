// Movements that keep a body on a surface: edge slide and up-axis alignment, ceiling clinging
// with its contact filter, ground following, the floor slide of skipped frames, and climbing.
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

// Fixed console addresses, spaced so that the body, the contact list and the scratch vectors do
// not overlap. kContactArray is a pointer cell: SetUp stores kList in it, and the probe double
// checks that this list address arrives in a1.
constexpr std::uint32_t kBody = 0x80200000u, kNode = 0x80210000u, kAux = 0x80211000u, kVecs = 0x80220000u;
constexpr std::uint32_t kList = 0x80230000u, kContactArray = 0x800C07A0u, kPass = 0x800C0790u;
constexpr std::uint32_t kClimbSurface = 0x80240000u, kClingSurface = 0x80240010u, kPlainSurface = 0x80240020u;
constexpr std::uint32_t kClimbShape = 0x80240100u, kClingShape = 0x80240200u, kPlainShape = 0x80240300u;
// Byte offsets inside the body. A transform is a leading word, a position at +4 and three rows of
// three floats from +0x10, so row 1 of the current rotation starts at kCurRot + 12 and row 2 at
// kCurRot + 24.
constexpr std::uint32_t kMode = 0x08, kState = 0x0C, kVel = 0x3C, kPrev = 0x78, kCur = 0xD0;
constexpr std::uint32_t kPrevPos = kPrev + 4, kCurPos = kCur + 4, kCurRot = kCur + 0x10;
// A half is exact in binary, so a velocity is twice the displacement: moving 2 units gives 4.
constexpr float kDt = 0.5f;

struct V {
    float x, y, z;
};

// Runs the movement routines on console RAM with the sine, cosine, probe and classification calls
// replaced. A test sets prev and cur, writes contacts into the list, sets next_contacts and calls
// the routine. Results are read back from the body, while probes and limits show what the routine
// asked of the doubles.
class SurfaceMoveTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::vector<std::vector<std::uint32_t>> probes;  // top and bottom positions of each probe (6 floats as bits)
    std::vector<std::uint32_t> limits;               // index limits of the classifications
    int next_contacts = 0;                           // contacts the probe reports (written in the list before)

    void SetUp() override {
        store_u32(ram, kContactArray, kList);
        store_u32(ram, kBody + 0x150, kAux);
        store_f32(ram, kBody + 0x18, 0.5f);  // slope limit
        store_f32(ram, kBody + 0x48, 1.0f);
        // A routine reaches these flags from a contact in three steps: contact + 0x20 is the
        // shape, shape + 0x0C the surface, surface + 2 the halfword. Bit 0x40 marks a surface as
        // climbable and 0x20 as clingable; the plain one has neither.
        store_u16(ram, kClimbSurface + 2, 0x40);
        store_u16(ram, kClingSurface + 2, 0x20);
        store_u16(ram, kPlainSurface + 2, 0x0);
        store_u32(ram, kClimbShape + 0x0C, kClimbSurface);
        store_u32(ram, kClingShape + 0x0C, kClingSurface);
        store_u32(ram, kPlainShape + 0x0C, kPlainSurface);
        // Identity rotation in cur and prev.
        for (std::uint32_t t : {kBody + kCur, kBody + kPrev}) {
            store_u32(ram, t, 3);
            // The diagonal lies at +0x10, +0x20 and +0x30: a row takes 12 bytes and the next
            // diagonal element is one float further along.
            store_f32(ram, t + 0x10, 1.0f);
            store_f32(ram, t + 0x20, 1.0f);
            store_f32(ram, t + 0x30, 1.0f);
        }
        // The angle must arrive with exactly the bits of 1.0471976f, because the tests build their
        // expected lengths from the same host sine and cosine of that constant. The quotient is
        // about 1.732.
        TARVO_REPLACE(doubles, func_80003B30, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(fpr_u32(c, 12), 0x3F860A92u);
            set_ret_f32(c, std::sin(f12_f32(c)));
        });
        TARVO_REPLACE(doubles, func_80003660, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(fpr_u32(c, 12), 0x3F860A92u);
            set_ret_f32(c, std::cos(f12_f32(c)));
        });
        // Stands in for the probe. It writes only the count through a0 and returns whether there
        // is a hit, so the contacts themselves must be in kList before the routine is called.
        TARVO_REPLACE(doubles, func_800714E0, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), kList);
            EXPECT_EQ(reg_u32(c, a2), kBody);
            EXPECT_EQ(reg_u32(c, a3), kNode);
            const std::uint32_t s = reg_u32(c, sp);
            EXPECT_EQ(load_u32(r, s + 0x18) & 0xFF, 1u);
            std::vector<std::uint32_t> p;
            // The two stack words are addresses of transforms, hence the extra 4 to reach the
            // position. The values are copied here because the caller may reuse that memory after
            // the call.
            for (std::uint32_t t : {load_u32(r, s + 0x10), load_u32(r, s + 0x14)})
                for (std::uint32_t i = 0; i < 3; ++i) p.push_back(load_u32(r, t + 4 + 4 * i));
            probes.push_back(p);
            store_u32(r, reg_u32(c, a0), static_cast<std::uint32_t>(next_contacts));
            set_ret(c, next_contacts > 0 ? 1 : 0);
        });
        // Records the index limit passed on the stack and changes nothing, so a contact keeps the
        // kind that put_contact gave it. The limit is the last index, not the count: two contacts
        // give 1.
        TARVO_REPLACE(doubles, func_80071C78, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kBody);
            EXPECT_EQ(reg_u32(c, a1), kNode);
            limits.push_back(load_u32(r, reg_u32(c, sp) + 0x10));
        });
        // Only records the call. Rotation rows therefore stay as the cross products left them, and
        // the tests can check lengths other than 1.
        TARVO_REPLACE(doubles, func_800769AC);
    }
    // Arguments travel as integer words, so a float such as the time step is passed as its bits
    // with bit_cast.
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    void vec(std::uint32_t a, V v) {
        store_f32(ram, a, v.x);
        store_f32(ram, a + 4, v.y);
        store_f32(ram, a + 8, v.z);
    }
    V get(std::uint32_t a) const { return {load_f32(ram, a), load_f32(ram, a + 4), load_f32(ram, a + 8)}; }
    std::uint32_t contact(int i) const { return kList + 0x6C * static_cast<std::uint32_t>(i); }
    // Fills one list entry of 0x6C bytes. In these tests kind 1 is an ordinary contact, 7 a weak
    // one and 99 one that is ignored. The sign of hit picks between sliding and pushing out, and
    // remaining is added to the probe's end when the body is placed. The word at +0x28 is cleared,
    // so a test that needs a contact flag must set it afterwards.
    void put_contact(int i, std::uint32_t shape, V normal, V point, float hit, std::uint32_t kind, V remaining = {0, 0, 0}) {
        const std::uint32_t c = contact(i);
        store_f32(ram, c + 0x00, hit);
        vec(c + 0x04, normal);
        vec(c + 0x10, point);
        store_u32(ram, c + 0x20, shape);
        store_u32(ram, c + 0x28, 0);
        store_u32(ram, c + 0x30, kind);
        vec(c + 0x34, remaining);
    }
    // Indices 0 to 2 are the top position and 3 to 5 the bottom one. A missing probe throws
    // through at() instead of reading past the end.
    float probe_f(std::size_t probe, std::size_t i) const { return std::bit_cast<float>(probes.at(probe).at(i)); }
};

// Copies the argument first, so an expression with side effects, such as the slide helper below,
// runs once and not three times.
#define EXPECT_VEC(a, x_, y_, z_)           \
    do {                                    \
        const V v_ = (a);                   \
        EXPECT_FLOAT_EQ(v_.x, (x_));        \
        EXPECT_FLOAT_EQ(v_.y, (y_));        \
        EXPECT_FLOAT_EQ(v_.z, (z_));        \
    } while (0)

// ---- edge slide and alignment ----

TEST_F(SurfaceMoveTest, EdgeSlideFollowsTheCreaseAndFadesHeadOn) {
    // The slide direction is the cross product of the two normals: (0, 0, 1) x (1, 0, 0) = (0, 1,
    // 0).
    const std::uint32_t out = kVecs, d = kVecs + 0x10, a = kVecs + 0x20, bn = kVecs + 0x30;
    vec(a, {0, 0, 1});
    vec(bn, {1, 0, 0});
    StackFrame args(&ctx, 0x20);
    // Puts cur back to (10, 10, 10) before the call, so the cases do not add up. The normals in a
    // and bn stay as last written.
    const auto slide = [&](V dv, bool flag, std::uint32_t pass) {
        vec(kBody + kCurPos, {10, 10, 10});
        vec(d, dv);
        store_u32(ram, kPass, pass);
        store_u32(ram, reg_u32(&ctx, sp) + 0x10, bn);
        store_u32(ram, reg_u32(&ctx, sp) + 0x18, flag ? 0x101u : 0x100u);  // only the low byte is the flag
        call(func_8006C070, out, kBody, d, a);
        return get(out);
    };
    // Along the edge (0, 1, 0): full slide plus 1 % of it along B.
    EXPECT_VEC(slide({0, 2, 0}, false, 1), 0.02f, 2.0f, 0.0f);
    // The routine moves the body as well as returning the slide: (10, 10, 10) + (0.02, 2, 0).
    EXPECT_VEC(get(kBody + kCurPos), 10.02f, 12.0f, 10.0f);
    // Without the flag the plain projection.
    EXPECT_VEC(slide({-3, 1, 0}, false, 1), 0.01f, 1.0f, 0.0f);
    // With the flag on the first pass: |D| with the sign of the projection, faded head-on.
    const float len = std::sqrt(10.0f);
    // h measures how directly the move runs into B: 3 / sqrt(10) = 0.949 here. The fade factor is
    // then about 0.70, which leaves about 2.23 of the length 3.16.
    const float h = -((-3.0f / len) * 1.0f + (1.0f / len) * 0.0f + 0.0f);
    const float amount = len * ((1.0f - h) / std::bit_cast<float>(0x3D9522A8u));
    const V faded = slide({-3, 1, 0}, true, 1);
    EXPECT_FLOAT_EQ(faded.y, amount);
    EXPECT_FLOAT_EQ(faded.x, amount * 0.01f);
    EXPECT_VEC(slide({-3, 1, 0}, true, 2), 0.01f, 1.0f, 0.0f);  // not the first pass
    // The projection on the edge is -1, so the slide is the full length with a minus sign. The 1 %
    // along B keeps its plus sign, so it still points along B when the slide is reversed.
    EXPECT_VEC(slide({-1, -1, 0}, true, 1), std::sqrt(2.0f) * 0.01f, -std::sqrt(2.0f), 0.0f);  // h = 0.707: no fade
    // Parallel normals or a near-zero displacement: nothing moves.
    EXPECT_VEC(slide({0.0005f, 0.0005f, 0}, false, 1), 0, 0, 0);
    // Opposite normals have a zero cross product, so there is no edge to follow, however long the
    // displacement is.
    vec(bn, {0, 0, -1});
    EXPECT_VEC(slide({0, 2, 0}, false, 1), 0, 0, 0);
    EXPECT_VEC(get(kBody + kCurPos), 10, 10, 10);
}

// Row 1 takes the given normal, row 0 is row 1 x (0, 0, 1) and row 2 is row 0 x row 1. A normal
// along the up axis makes the first product zero, and with it rows 0 and 2. For (0, 2, 1) the rows
// are (2, 0, 0), (0, 2, 1) and (0, -2, 4).
TEST_F(SurfaceMoveTest, AlignmentSetsRowOneAndRebuildsTheOthers) {
    vec(kVecs, {0, 0, 1});
    call(func_8006C6BC, kBody, kVecs);
    EXPECT_VEC(get(kBody + kCurRot), 0, 0, 0);
    EXPECT_VEC(get(kBody + kCurRot + 12), 0, 0, 1);
    EXPECT_VEC(get(kBody + kCurRot + 24), 0, 0, 0);
    vec(kVecs, {0, 2, 1});
    call(func_8006C6BC, kBody, kVecs);
    EXPECT_VEC(get(kBody + kCurRot), 2, 0, 0);  // row 1 x up, not normalised
    EXPECT_VEC(get(kBody + kCurRot + 24), 0, -2, 4);
    // Index 1 is the second recorded call, the one made for the tilted normal. It receives the
    // address of the current transform, not of the rotation inside it.
    const Call scaled = doubles.calls_of("func_800769AC").at(1);
    EXPECT_EQ(scaled.a[0], kBody);
    EXPECT_EQ(scaled.a[1], kBody + kCur);
}

// ---- ground following and floor slide ----

TEST_F(SurfaceMoveTest, GroundProbeLengthFollowsTheDisplacement) {
    // A body at rest gets a half length of 0.5. A move of 2 along y gets 2 * 1.732 = 3.46, so the
    // probe reaches further down the faster the body goes.
    const struct {
        V cur;
        float half;
    } cases[] = {{{1, 1, 1}, 0.5f}, {{1, 3, 1}, 2.0f * std::sin(1.0471976f) / std::cos(1.0471976f)}};
    for (const auto& k : cases) {
        probes.clear();
        vec(kBody + kPrevPos, {1, 1, 1});
        vec(kBody + kCurPos, k.cur);
        next_contacts = 0;
        call(func_80071014, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_FLOAT_EQ(probe_f(0, 2), 1.0f + k.half);
        EXPECT_FLOAT_EQ(probe_f(0, 5), 1.0f - k.half);
        EXPECT_FLOAT_EQ(probe_f(0, 1), k.cur.y);
    }
    // Checked after the loop, so it belongs to the last case: (3 - 1) / 0.5 = 4.
    EXPECT_FLOAT_EQ(load_f32(ram, kBody + kVel + 4), 4.0f);  // (cur - prev) / dt without ground
    EXPECT_TRUE(limits.empty());
}

// The body is placed at the probe's bottom plus the correction from func_8007276C, and its row 2
// turns to the ground normal. Contact 0 has kind 99, so its upright normal must not win over the
// tilted one of contact 1.
TEST_F(SurfaceMoveTest, GroundContactPlacesAndTurnsTheBody) {
    vec(kBody + kPrevPos, {0, 0, 0});
    vec(kBody + kCurPos, {0, 0, 0});
    next_contacts = 2;
    put_contact(0, kPlainShape, {0, 0, 1}, {0, 0, 0}, 0.5f, 99);
    put_contact(1, kPlainShape, {0, 0.6f, 0.8f}, {0, 0, 0}, 0.5f, 1);
    TARVO_REPLACE(doubles, func_8007276C, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 2u);
        EXPECT_EQ(reg_u32(c, a2), 2u);
        EXPECT_EQ(reg_u32(c, a3), kList);
        store_f32(r, reg_u32(c, a0), 0.0f);
        store_f32(r, reg_u32(c, a0) + 4, 0.0f);
        store_f32(r, reg_u32(c, a0) + 8, 0.25f);
    });
    call(func_80071014, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_VEC(get(kBody + kCurPos), 0, 0, -0.25f);  // bottom (-0.5) + r
    EXPECT_VEC(get(kBody + kCurRot + 24), 0, 0.6f, 0.8f);
    // t = (0,1,0) x (0,0,1) = (1,0,0); r1 = r2 x t; r0 = r1 x r2.
    EXPECT_VEC(get(kBody + kCurRot + 12), 0, 0.8f, -0.6f);
    EXPECT_VEC(get(kBody + kCurRot), 0.8f * 0.8f + 0.6f * 0.6f, 0, 0);
    // One classification, over indices 0 to 1.
    EXPECT_EQ(limits, std::vector<std::uint32_t>{1});
}

// The displacement loses its part along the normal at +0x1C0: (1, 2, 3) with an upright normal
// becomes (1, 2, 0), and the velocity is worked out anew as (2, 4, 0). A zero normal leaves
// position and velocity untouched.
TEST_F(SurfaceMoveTest, FloorSlideRemovesTheFloorNormalPart) {
    vec(kBody + kPrevPos, {0, 0, 0});
    vec(kBody + kCurPos, {1, 2, 3});
    vec(kBody + kVel, {9, 9, 9});
    // Negative zero has other bits than zero but must count as no normal too, so the test has to
    // be a float comparison.
    for (V zero : {V{0, 0, 0}, V{-0.0f, 0, 0}}) {
        vec(kBody + 0x1C0, zero);
        call(func_80070E3C, kBody, std::bit_cast<std::uint32_t>(kDt));
        EXPECT_VEC(get(kBody + kCurPos), 1, 2, 3);
        EXPECT_VEC(get(kBody + kVel), 9, 9, 9);
    }
    vec(kBody + 0x1C0, {0, 0, 1});
    call(func_80070E3C, kBody, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_VEC(get(kBody + kCurPos), 1, 2, 0);
    EXPECT_VEC(get(kBody + kVel), 2, 4, 0);
}

// ---- ceiling clinging ----

class CeilingTest : public SurfaceMoveTest {
protected:
    // A body at rest under a ceiling at z = 5, on its first pass. A test that wants movement
    // changes cur only, since the displacement is cur - prev.
    void SetUp() override {
        SurfaceMoveTest::SetUp();
        store_u32(ram, kBody + kMode, 0x10);
        store_f32(ram, kBody + 0x14, 1.0f);  // probe scale
        vec(kAux + 0xD4, {0, 0, -1});        // ceiling normal
        vec(kAux + 0xE0, {0, 0, 5});
        vec(kBody + kPrevPos, {0, 0, 4});
        vec(kBody + kCurPos, {0, 0, 4});
        store_u32(ram, kPass, 0);
    }
};

// Without movement the probe falls back to a half length of 0.45. The ceiling normal points down,
// so the top position lies below the bottom one, and the body ends at the bottom position plus the
// contact's remaining part: 4.45 + 0.1.
TEST_F(CeilingTest, StillBodyProbesMinimumLengthAndSnapsToTheCeiling) {
    next_contacts = 1;
    put_contact(0, kClingShape, {0, 0, -1}, {0, 0, 5}, 0.5f, 1, {0, 0, 0.1f});
    call(func_8006C95C, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_FLOAT_EQ(probe_f(0, 2), 4.0f - 0.45f);  // prev + t + L n with n pointing down
    EXPECT_FLOAT_EQ(probe_f(0, 5), 4.0f + 0.45f);
    EXPECT_VEC(get(kBody + kCurPos), 0, 0, 4.45f + 0.1f);
    EXPECT_EQ(limits, std::vector<std::uint32_t>{0});
    EXPECT_EQ(load_u32(ram, kBody + kState) & 0x10000, 0u);
    // The displacement is a small difference of numbers above 4, where rounding is coarser than
    // near 1.1, so this check needs a wider tolerance.
    EXPECT_NEAR(load_f32(ram, kBody + kVel + 8), 0.55f / kDt, 1e-5f);
}

// Letting go restores the previous transform and sets state bit 0x10000. The bit is added to the
// others, so 0x4000 becomes 0x14000.
TEST_F(CeilingTest, NoContactOrAWeakLoneContactLetsGo) {
    store_u32(ram, kBody + kState, 0x4000);
    store_u32(ram, kAux, 0x1234);
    vec(kBody + kCurPos, {1, 0, 4});
    store_f32(ram, kBody + kCurRot, 0.5f);
    next_contacts = 0;
    call(func_8006C95C, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_VEC(get(kBody + kCurPos), 0, 0, 4);
    EXPECT_FLOAT_EQ(load_f32(ram, kBody + kCurRot), 1.0f);  // the whole prev Transform
    EXPECT_EQ(load_u32(ram, kBody + kState), 0x14000u);
    // The word at the start of the auxiliary block is copied to the one after it when the body
    // lets go.
    EXPECT_EQ(load_u32(ram, kAux + 4), 0x1234u);

    // A weak clingable contact alone at its point, without contact flag 0x4.
    store_u32(ram, kBody + kState, 0);
    // The pass counter lives in RAM and outlasts a call, so it is set back to make this a first
    // pass again.
    store_u32(ram, kPass, 0);
    vec(kBody + kCurPos, {1, 0, 4});
    next_contacts = 1;
    put_contact(0, kClingShape, {0, 0, -1}, {1, 0, 5}, 0.5f, 7, {0, 0, 0.1f});
    call(func_8006C95C, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_VEC(get(kBody + kCurPos), 0, 0, 4);
    EXPECT_EQ(load_u32(ram, kBody + kState), 0x10000u);
    // With contact flag 0x4 it holds on.
    store_u32(ram, kBody + kState, 0);
    store_u32(ram, kPass, 0);
    store_u32(ram, contact(0) + 0x28, 0x4);
    // cur already equals prev after the last release, so this is the still case: 4.45 + 0.1.
    call(func_8006C95C, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_EQ(load_u32(ram, kBody + kState), 0u);
    EXPECT_FLOAT_EQ(get(kBody + kCurPos).z, 4.55f);
}

// The counter is raised on entry, so 5 becomes 6 and the routine gives up: it restores prev,
// clears the velocity and sends no probe. This bounds the chain of repeated passes.
TEST_F(CeilingTest, SixthPassStopsWithoutProbing) {
    store_u32(ram, kPass, 5);
    vec(kBody + kCurPos, {3, 3, 3});
    vec(kBody + kVel, {1, 1, 1});
    call(func_8006C95C, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_VEC(get(kBody + kCurPos), 0, 0, 4);
    EXPECT_VEC(get(kBody + kVel), 0, 0, 0);
    EXPECT_TRUE(probes.empty());
    EXPECT_EQ(load_u32(ram, kPass), 6u);
}

// The filter works in place: a dropped contact gets kind 99 and a kept one retains its 1. The list
// is neither shortened nor reordered, so indices stay valid. For walls the sign of normal . V
// decides: +1 for contact 3 drops it, -1 for contact 4 keeps it.
TEST_F(CeilingTest, FilterDropsUpFacingClingContactsCeilingsAndWallsAlongTheMove) {
    put_contact(0, kClingShape, {0, 0, 1}, {0, 0, 0}, 0.5f, 1);       // clingable, facing up: dropped
    put_contact(1, kClingShape, {0, 0, -1}, {0, 0, 0}, 0.5f, 1);      // clingable ceiling: kept
    put_contact(2, kPlainShape, {0, 0, -1}, {0, 0, 0}, 0.5f, 1);      // other ceiling: dropped
    put_contact(3, kPlainShape, {1, 0, 0}, {0, 0, 0}, 0.5f, 1);       // wall along V: dropped
    put_contact(4, kPlainShape, {-1, 0, 0}, {0, 0, 0}, 0.5f, 1);      // wall against V: kept
    put_contact(5, kPlainShape, {0, 0, 1}, {0, 0, 0}, 0.5f, 1);       // floor: kept
    vec(kVecs, {1, 0, 0});
    call(func_80076F70, 6, kList, kBody, kVecs);
    const std::uint32_t want[6] = {99, 1, 99, 99, 1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(load_u32(ram, contact(i) + 0x30), want[i]) << i;
}

// ---- climbing ----

class ClimbTest : public SurfaceMoveTest {
protected:
    // The move of (0, 1, 0) has length 1 and runs along the wall, so the probe's half length is
    // 1.732 itself.
    void SetUp() override {
        SurfaceMoveTest::SetUp();
        store_u32(ram, kBody + kMode, 0x40);
        vec(kBody + 0x1CC, {-1, 0, 0});  // clinging to a wall that faces -x
        vec(kBody + kPrevPos, {0, 0, 0});
        vec(kBody + kCurPos, {0, 1, 0});
        store_u32(ram, kPass, 0);
    }
};

TEST_F(ClimbTest, NoContactRefusesTheMove) {
    // A spoiled rotation element, to show that a refused move restores the rotation along with the
    // position.
    store_f32(ram, kBody + kCurRot + 4, 0.3f);
    next_contacts = 0;
    call(func_8006D668, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    ASSERT_EQ(probes.size(), 1u);
    const float h = 1.0f * (std::sin(1.0471976f) / std::cos(1.0471976f));
    // The probe runs along the wall normal (-1, 0, 0), from 1.732 in front of the wall side to
    // 1.732 behind it, at the y of the new position.
    EXPECT_FLOAT_EQ(probe_f(0, 0), -h);
    EXPECT_FLOAT_EQ(probe_f(0, 3), h);
    EXPECT_FLOAT_EQ(probe_f(0, 1), 1.0f);
    EXPECT_VEC(get(kBody + kCurPos), 0, 0, 0);
    EXPECT_FLOAT_EQ(load_f32(ram, kBody + kCurRot + 4), 0.0f);
    EXPECT_EQ(load_u32(ram, kBody + kState), 0x10000u);
    // The displacement cur - prev is left at this address even when the move is refused.
    EXPECT_VEC(get(0x800DFD6Cu), 0, 1, 0);
}

// Neither contact will do: the first is a wall without the climb flag, the second has the flag but
// faces up. The stored wall normal must survive the refusal.
TEST_F(ClimbTest, ContactsWithoutAClimbableWallAreClassifiedThenRefused) {
    next_contacts = 2;
    put_contact(0, kPlainShape, {-1, 0, 0}, {0.5f, 1, 0}, 0.5f, 1);
    put_contact(1, kClimbShape, {0, 0, 1}, {0, 1, -0.5f}, 0.5f, 1);  // climbable but a floor
    call(func_8006D668, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_EQ(limits, (std::vector<std::uint32_t>{0, 1}));  // the first floor alone, then the list
    EXPECT_EQ(load_u32(ram, kBody + kState), 0x10000u);
    EXPECT_VEC(get(kBody + 0x1CC), -1, 0, 0);
}

// A weak climbable contact still keeps the body attached, but a non-weak wall beside it decides
// the position. The bottom at -1.732 plus that wall's 0.3 gives -1.432, not the -1.632 that the
// climbable wall's 0.1 would give.
TEST_F(ClimbTest, AttachPlacesAtTheNonWeakWallWhenTheClimbableOneIsWeak) {
    // Clinging to a wall facing +y (row 1 of cur.rot), moving along it in x.
    vec(kBody + 0x1CC, {0, 1, 0});
    vec(kBody + kCurPos, {1, 0, 0});
    next_contacts = 2;
    put_contact(0, kClimbShape, {0, 1, 0}, {1, -0.5f, 0}, 0.5f, 7, {0, 0.1f, 0});
    put_contact(1, kPlainShape, {0, 1, 0}, {1, -0.5f, 0}, 0.5f, 1, {0, 0.3f, 0});
    call(func_8006D668, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    const float h = 1.0f * (std::sin(1.0471976f) / std::cos(1.0471976f));
    EXPECT_FLOAT_EQ(probe_f(0, 1), h);
    EXPECT_FLOAT_EQ(probe_f(0, 4), -h);
    EXPECT_VEC(get(kBody + kCurPos), 1, -h + 0.3f, 0);  // the non-weak wall's probe position
    EXPECT_VEC(get(kBody + 0x1CC), 0, 1, 0);
    EXPECT_EQ(load_u32(ram, kBody + kState), 0u);
    EXPECT_EQ(doubles.count("func_800769AC"), 0u);  // a weak attach does not turn the body
    EXPECT_NEAR(load_f32(ram, kBody + kVel + 4), (-h + 0.3f) / kDt, 1e-5f);
    EXPECT_EQ(limits, (std::vector<std::uint32_t>{1}));

    // A strong climbable wall at an angle: the body is placed at its probe position, takes its
    // normal as wall_normal and turns row 1 of cur.rot to it.
    store_u32(ram, kPass, 0);
    vec(kBody + kCurPos, {1, 0, 0});
    // Contact 1 is still in the list from the first half, yet the position now uses 0.1 from
    // contact 0. The probe itself still followed the old wall normal, which is why x stays 1.
    put_contact(0, kClimbShape, {0.6f, 0.8f, 0}, {1, -0.5f, 0}, 0.5f, 1, {0, 0.1f, 0});
    call(func_8006D668, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_VEC(get(kBody + kCurPos), 1, -h + 0.1f, 0);
    EXPECT_VEC(get(kBody + 0x1CC), 0.6f, 0.8f, 0);
    EXPECT_VEC(get(kBody + kCurRot + 12), 0.6f, 0.8f, 0);
    EXPECT_EQ(doubles.count("func_800769AC"), 1u);
}

// State bit 0x10 replaces the length taken from the displacement with a fixed 0.75, and the body
// turns even though no contact is found. The second call starts at pass 5, so the probe count
// stays at 1.
TEST_F(ClimbTest, CeilingModeUsesTheFixedProbeAndTurnsFirst) {
    store_u32(ram, kBody + kState, 0x10);
    next_contacts = 0;
    call(func_8006D668, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_FLOAT_EQ(probe_f(0, 0), -0.75f);
    EXPECT_FLOAT_EQ(probe_f(0, 3), 0.75f);
    EXPECT_EQ(doubles.count("func_800769AC"), 1u);  // turned to wall_normal before the move
    store_u32(ram, kPass, 5);
    vec(kBody + kCurPos, {2, 2, 2});
    call(func_8006D668, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_VEC(get(kBody + kCurPos), 0, 0, 0);
    EXPECT_EQ(probes.size(), 1u);
}

}  // namespace

namespace {

TEST_F(CeilingTest, BlockingWallSlidesAlongItsEdgeAndPassesOn) {
    // No cling contact; a wall ahead (normal +x) while the body moves by (-1, 1, 0).
    vec(kBody + kCurPos, {-1, 1, 4});
    next_contacts = 1;
    put_contact(0, kPlainShape, {1, 0, 0}, {0, 0, 4.5f}, 0.5f, 1);
    std::vector<std::uint32_t> again;
    // Replaces the routine under test as well. The direct call below still runs the real code, and
    // only its call to itself lands here, so the state after a single pass can be checked.
    TARVO_REPLACE(doubles, func_8006C95C, [&](std::uint8_t*, cpu_context* c) {
        again = {reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2)};
    });
    call(func_8006C95C, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    // hit_param >= 0: back to prev, then the edge slide of the whole displacement.
    EXPECT_VEC(get(kBody + kCurPos), 0.01f, 1, 4);
    // The follow-up pass gets the same three arguments. The y of 1, rather than sqrt(2), shows
    // that this slide is the plain projection.
    EXPECT_EQ(again, (std::vector<std::uint32_t>{kBody, kNode, std::bit_cast<std::uint32_t>(kDt)}));
    EXPECT_EQ(limits, std::vector<std::uint32_t>{0});
    EXPECT_EQ(load_u32(ram, contact(0) + 0x30), 1u);
}

// The negative hit value asks for a push-out instead of a slide. While a cling contact holds the
// body, the first pass only goes back to prev, and the push comes when the counter enters at 2.
TEST_F(CeilingTest, PushOutWaitsForTheThirdPassWhenHoldingOn) {
    vec(kBody + kCurPos, {-1, 0, 4});
    next_contacts = 2;
    put_contact(0, kClingShape, {0, 0, -1}, {0, 0, 5}, 0.5f, 1, {0, 0, 0.1f});
    put_contact(1, kPlainShape, {1, 0, 0}, {0, 0, 4.5f}, -0.2f, 1);
    std::uint32_t push_limit = 0;
    TARVO_REPLACE(doubles, func_8007276C, [&](std::uint8_t* r, cpu_context* c) {
        push_limit = load_u32(r, reg_u32(c, sp) + 0x10);
        store_f32(r, reg_u32(c, a0), 0.5f);
        store_f32(r, reg_u32(c, a0) + 4, 0.0f);
        store_f32(r, reg_u32(c, a0) + 8, 0.0f);
    });
    call(func_8006C95C, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    EXPECT_VEC(get(kBody + kCurPos), 0, 0, 4);  // first pass: back to prev, nothing slides
    EXPECT_EQ(doubles.count("func_8007276C"), 0u);
    store_u32(ram, kPass, 2);
    vec(kBody + kCurPos, {-1, 0, 4});
    call(func_8006C95C, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    const Call push = doubles.calls_of("func_8007276C").at(0);
    EXPECT_EQ(push.a[2], 2u);
    EXPECT_EQ(push_limit, 2u);
    // cur = probe end (prev + d - L n, L = |d| = 1) + push; prev follows it; the slide of
    // the rest along the edge is nothing here.
    EXPECT_VEC(get(kBody + kPrevPos), -0.5f, 0, 5);
    EXPECT_VEC(get(kBody + kCurPos), -0.5f, 0, 5);
}

// The two walls meet in a crease: (0, 1, 0) x (-1, 0, 0) = (0, 0, 1). The body returns to prev and
// slides along it, and the routine then calls itself for another pass.
TEST_F(ClimbTest, CreaseSlidesTheRestOfTheMoveAndCallsAgain) {
    vec(kBody + 0x1CC, {0, 1, 0});
    vec(kBody + kCurPos, {1, 0, 0.5f});
    next_contacts = 2;
    put_contact(0, kClimbShape, {0, 1, 0}, {1, -0.5f, 0}, 0.5f, 1, {0, 0.1f, 0});
    put_contact(1, kPlainShape, {-1, 0, 0}, {1.5f, 0, 0}, 0.5f, 1);
    int again = 0;
    TARVO_REPLACE(doubles, func_8006D668, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kBody);
        EXPECT_EQ(reg_u32(c, a1), kNode);
        ++again;
    });
    call(func_8006D668, kBody, kNode, std::bit_cast<std::uint32_t>(kDt));
    // The slide here keeps the full length, 1.118, and not the projection 0.5. The heading value
    // against the second wall is 1 / 1.118 = 0.894, and no fade is applied.
    const float len = std::sqrt(1.25f);
    EXPECT_EQ(again, 1);
    EXPECT_VEC(get(kBody + kCurPos), -len * 0.01f, 0, len);  // from prev along the crease (0, 0, 1)
    EXPECT_EQ(limits, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(doubles.count("func_800769AC"), 0u);  // no turn after a further pass
    EXPECT_VEC(get(0x800DFD6Cu), 1, 0, 0.5f);
}

}  // namespace
