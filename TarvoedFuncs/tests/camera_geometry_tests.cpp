// Camera geometry and the frame update: tracking lookups, projection and angles, the node's
// transform points, the target's axes, the frame of a node's camera records, the behaviour and
// view passes and the view record written from the current set.
#include <cmath>

#include "collision_fixture.hpp"

namespace {
using namespace collision_test;

// Runs the translated camera functions on hand-built records in guest memory and checks their
// results, the memory they write and the calls they make. Two linked groups of records exist
// before a test body starts: a is the node being updated and b serves as its target. Pointers run
// from node to body, from body to link and P, from link to V and from V to T, so clearing one cuts
// off whatever lies behind it. Callees replaced through TARVO_REPLACE log their name and
// arguments, which lets a test check order and addresses while the function under test itself
// runs. Small helpers come first, then the frame, the view record and the complete passes.
constexpr std::uint32_t kLastTarget = 0x800BFA30u, kElapsed = 0x800E1C0Cu;

// A scene node with its body, view link, view record V, tracking record T, view parameters P
// and four parameter sets, and its two transform blocks.
struct Rig {
    // These are guest addresses, so they are read and written through ram and never dereferenced
    // on the host. A transform block keeps its point at +0x04 and nine rotation floats from +0x10.
    std::uint32_t node, body, link, v, t, p, s2, xf20, xf24;
    // Set 0 supplies defaults and set 3 is the current set. While bit 0 of P+0x74 is clear, set 3
    // is refilled from set 1 before it is used; once the bit is set, set 3 keeps its own values.
    std::uint32_t set[4];
};

class CameraGeometryTest : public CollisionTest {
protected:
    Rig rig(std::uint32_t base) {
        // Aggregate initialisation follows the declaration order of Rig, so reordering its fields
        // would silently swap addresses. The sets lie 0x100 apart, which leaves room for the
        // highest set offset used here, 0x78.
        Rig r{base, base + 0x100, base + 0x200, base + 0x1000, base + 0x2000, base + 0x3000, base + 0x300,
              base + 0x400, base + 0x500, {base + 0x4000, base + 0x4100, base + 0x4200, base + 0x4300}};
        store_u32(ram, r.node + 0x04, r.body);
        store_u32(ram, r.node + 0x20, r.xf20);
        store_u32(ram, r.node + 0x24, r.xf24);
        store_u32(ram, r.body + 0x08, r.link);
        store_u32(ram, r.body + 0x10, r.p);
        store_u32(ram, r.link + 0x00, r.v);
        store_u32(ram, r.link + 0x04, r.s2);
        store_u32(ram, r.v + 0x150, r.t);
        for (std::uint32_t i = 0; i < 4; ++i) store_u32(ram, r.p + 4 * i, r.set[i]);
        return r;
    }
    // These initialisers run while the fixture is constructed, after the base class and before
    // SetUp, so a derived SetUp can already use both rigs. Their bases are 0x10000 apart and the
    // last set starts at +0x4300, so the two never overlap.
    Rig a = rig(0x80500000u);
    Rig b = rig(0x80510000u);
};

// The expected result is v - (v.n)n for a normal of length one. For v = (1,2,3) and n = (0,0,1)
// the dot product is 3, so (0,0,3) is removed and (1,2,0) remains. A vector already in the plane
// comes back unchanged.
TEST_F(CameraGeometryTest, ProjectionRemovesThePartAlongTheNormal) {
    const std::uint32_t out = 0x80330000u;
    struct Case {
        float v[3], n[3], want[3];
    } cases[] = {
        {{1, 2, 3}, {0, 0, 1}, {1, 2, 0}},
        {{1, 2, 0}, {0, 0, 1}, {1, 2, 0}},
        {{3, 4, 0}, {1, 0, 0}, {0, 4, 0}},
    };
    for (const Case& c : cases) {
        call(func_80047060, out, vec(c.v[0], c.v[1], c.v[2]), vec(c.n[0], c.n[1], c.n[2]));
        EXPECT_EQ(get(out), (std::vector<float>{c.want[0], c.want[1], c.want[2]}));
    }
}

TEST_F(CameraGeometryTest, AngleBetweenVectorsAndTheirAxis) {
    // The arc cosine is computed on the host here. Its argument must already lie within [-1, 1],
    // because rounding of a normalised dot product can pass 1 slightly and acos would then return
    // NaN.
    TARVO_REPLACE(doubles, func_800159F8, [](std::uint8_t*, cpu_context* c) {
        EXPECT_LE(std::fabs(f12_f64(c)), 1.0);
        set_ret_f64(c, std::acos(f12_f64(c)));
    });
    const std::uint32_t axis = 0x80330000u;
    // The axis points along v x u, not u x v: for u = (1,0,0) and v = (0,1,0) it is (0,0,-1).
    // Parallel and opposite vectors have a zero cross product and so write a zero axis, whereas a
    // zero-length input returns angle 0 and leaves the axis memory alone. A component of -0.0
    // still counts as zero.
    struct Case {
        float u[3], v[3];
        float want;
        std::vector<float> want_axis;
        std::size_t acos_calls;
    } cases[] = {
        {{1, 0, 0}, {2, 0, 0}, 0.0f, {0, 0, 0}, 1},  // parallel: no axis
        {{1, 0, 0}, {0, 1, 0}, static_cast<float>(std::acos(0.0)), {0, 0, -1}, 1},
        {{1, 0, 0}, {-3, 0, 0}, static_cast<float>(M_PI), {0, 0, 0}, 1},
        {{1, 2, 3}, {0, 0, -0.0f}, 0.0f, {9, 9, 9}, 0},  // a zero vector: nothing else happens
        {{0, 0, 0}, {1, 0, 0}, 0.0f, {9, 9, 9}, 0},
    };
    // The call count of a double keeps growing over the loop, so the expectation is a running
    // total: 1, 2, 3, and then still 3 for the two zero-vector cases.
    std::size_t calls = 0;
    for (const Case& c : cases) {
        // The nines mark untouched memory, which separates "wrote a zero axis" from "wrote
        // nothing".
        put(axis, 9, 9, 9);
        call(func_8004711C, vec(c.u[0], c.u[1], c.u[2]), vec(c.v[0], c.v[1], c.v[2]), axis);
        EXPECT_FLOAT_EQ(fpr_f32(&ctx, 0), c.want);
        EXPECT_EQ(get(axis), c.want_axis);
        calls += c.acos_calls;
        EXPECT_EQ(doubles.count("func_800159F8"), calls);
    }
    call(func_8004711C, vec(1, 0, 0), vec(0, 1, 0), 0);  // no axis asked
    EXPECT_FLOAT_EQ(fpr_f32(&ctx, 0), static_cast<float>(std::acos(0.0)));
}

// The test first fills every record so that the lookups succeed, then takes conditions away one at
// a time. The order matters, since each later step builds on what the earlier ones have already
// cleared.
TEST_F(CameraGeometryTest, TrackingLookupsAnswerZeroWithoutTheirRecords) {
    store_u32(ram, a.t + 0x04, 1);
    put(a.t + 0x34, 0, 0, 1);
    store_f32(ram, a.t + 0x120, 0.75f);
    // This is the threshold for the value at T+0x120. The comparison is strict: 0.75 passes
    // against 0.5, but 0.5 against 0.5 fails.
    store_f32(ram, 0x800EB880u, 0.5f);
    // With 4 in V+0x0C the word at V+0x284 is returned; with 0 there the lookup answers 0,
    // although V+0x284 still holds its value.
    store_u32(ram, a.v + 0x0C, 4);
    store_u32(ram, a.v + 0x284, 0x80777777u);
    EXPECT_EQ(call(func_80045B0C, a.node), a.t);
    EXPECT_EQ(call(func_80047008, a.node), 0x80777777u);
    EXPECT_EQ(call(func_80047008, 0), 0u);
    const std::uint32_t out = 0x80330000u;
    EXPECT_EQ(call(func_80046F0C, a.node, out), 1u);
    EXPECT_EQ(load_f32(ram, out), 0.75f);
    EXPECT_EQ(call(func_80046F8C, a.node, out), 1u);
    EXPECT_EQ(get(out), (std::vector<float>{0, 0, 1}));
    // Below the threshold, an invalid normal, no view record, no view link.
    store_f32(ram, a.t + 0x120, 0.5f);
    EXPECT_EQ(call(func_80046F0C, a.node, out), 0u);
    // On failure this lookup overwrites its output with 0.0, while func_80046F8C below leaves the
    // output as it was. A caller can therefore rely on the stored value after a failure only in
    // the first case.
    EXPECT_EQ(load_f32(ram, out), 0.0f);
    store_u32(ram, a.t + 0x04, 0);
    put(out, 5, 5, 5);
    EXPECT_EQ(call(func_80046F8C, a.node, out), 0u);
    EXPECT_EQ(get(out), (std::vector<float>{5, 5, 5}));
    store_u32(ram, a.v + 0x0C, 0);
    EXPECT_EQ(call(func_80047008, a.node), 0u);
    store_u32(ram, a.link, 0);
    EXPECT_EQ(call(func_80045B0C, a.node), 0u);
    EXPECT_EQ(call(func_80047008, a.node), 0u);
    EXPECT_EQ(call(func_80046F0C, a.node, 0), 0u);
    store_u32(ram, a.body + 0x08, 0);
    EXPECT_EQ(call(func_80045B0C, a.node), 0u);
}

TEST_F(CameraGeometryTest, MovementTestAgainstTuningParameterTen) {
    const std::uint32_t f = 0x80330000u, out = 0x80330100u;
    store_u32(ram, f + 0x08, a.p);
    store_u32(ram, 0x800EB874u, bits(0.25f));
    // Tuning parameter 10 is the length threshold. The tuning native stores index 5 at 0x800EB868,
    // and five words further on is 0x800EB87C.
    store_f32(ram, 0x800EB87Cu, 1.0f);
    // The double captures vx by reference, so each new assignment below changes the movement it
    // reports on the next call.
    float vx = 0;
    TARVO_REPLACE(doubles, func_8003099C, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), a.p);
        // The float arrives in an integer register because the argument before it is an integer,
        // as the o32 calling convention requires; hence the comparison of raw bits.
        EXPECT_EQ(reg_u32(c, a1), bits(0.25f));
        store_f32(r, reg_u32(c, a2), vx);
        store_f32(r, reg_u32(c, a2) + 4, 0);
        store_f32(r, reg_u32(c, a2) + 8, 0);
    });
    vx = 2;
    EXPECT_EQ(call(func_80046E3C, f, out), 1u);
    EXPECT_EQ(get(out), (std::vector<float>{2, 0, 0}));
    vx = 1;  // not longer than the threshold
    EXPECT_EQ(call(func_80046E3C, f, out), 0u);
    // A movement that fails the test is written out as zero, not as the short vector that was
    // measured. Length 1 against threshold 1 already fails.
    EXPECT_EQ(get(out), (std::vector<float>{0, 0, 0}));
    vx = 3;
    // The output address may be 0; the answer is then still worked out from the vector, here
    // length 3 against 1.
    EXPECT_EQ(call(func_80046E3C, f, 0), 1u);
}

TEST_F(CameraGeometryTest, PlacingTheNodeSetsBothPointsThenItsDrawList) {
    const std::uint32_t point = vec(1, 2, 3);
    // Starts nonzero so that the final check proves T+0xF8 is cleared when the node is placed.
    put(a.t + 0xF8, 4, 5, 6);
    TARVO_REPLACE(doubles, func_8007D0B8);
    TARVO_REPLACE(doubles, func_80035124);
    call(func_80046CAC, a.node, point);
    // The draw list step must come last, after both transform blocks have received the new point.
    // The block at node+0x24 is written before the one at node+0x20.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_8007D0B8", "func_8007D0B8", "func_80035124"}));
    const CallList c = doubles.calls_of("func_8007D0B8");
    EXPECT_EQ(c[0].a[0], a.xf24);
    EXPECT_EQ(c[0].a[1], point);
    EXPECT_EQ(c[1].a[0], a.xf20);
    EXPECT_EQ(c[1].a[1], point);
    EXPECT_EQ(doubles.calls_of("func_80035124")[0].a[0], a.node);
    EXPECT_EQ(doubles.calls_of("func_80035124")[0].a[1], point);
    EXPECT_EQ(get(a.t + 0xF8), (std::vector<float>{0, 0, 0}));
}

TEST_F(CameraGeometryTest, TurningTheNodeBuildsItsBasisFromThePoint) {
    const std::uint32_t point = vec(1, 2, 3), hint = vec(0, 0, 1);
    put(a.xf24 + 4, 7, 8, 9);
    put(a.t + 0x130, 1, 1, 1);
    // The double notes the addresses of the three output vectors. The later checks compare
    // addresses only, because those buffers belong to the call and are not valid data once it has
    // returned.
    std::uint32_t right = 0, back = 0, up = 0;
    TARVO_REPLACE(doubles, func_80067508, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), a.v);
        EXPECT_EQ(reg_u32(c, a1), a.node);
        EXPECT_EQ(load_f32(r, reg_u32(c, a2)), 7.0f);  // the node's point
        EXPECT_EQ(reg_u32(c, a3), point);
        // Arguments 4 to 6 are passed on the stack, since the first four occupy a0 to a3.
        right = arg_u32(r, c, 4);
        back = arg_u32(r, c, 5);
        up = arg_u32(r, c, 6);
        EXPECT_EQ(load_f32(r, up + 8), 1.0f);  // a copy of the hint
        // The function passes its own buffer for up, so a callee that writes a corrected up vector
        // there cannot alter the caller's hint.
        EXPECT_NE(up, hint);
    });
    TARVO_REPLACE(doubles, func_8007C6D4);
    call(func_80046D1C, a.node, point, hint);
    const CallList c = doubles.calls_of("func_8007C6D4");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].a[0], a.xf20);
    EXPECT_EQ(c[1].a[0], a.xf24);
    // Both transform blocks receive the same three vectors, in the order back, right, up, which
    // differs from the order in which they were computed.
    for (const Call& k : c) {
        EXPECT_EQ(k.a[1], back);
        EXPECT_EQ(k.a[2], right);
        EXPECT_EQ(k.a[3], up);
    }
    EXPECT_EQ(get(a.s2 + 0x10), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(get(a.t + 0x130), (std::vector<float>{0, 0, 0}));
}

TEST_F(CameraGeometryTest, TargetAxesComeFromTheTargetOrItsSelectedPart) {
    const std::uint32_t f = 0x80330000u, dir = 0x80330100u, out = 0x80330200u;
    // The frame is given P alone; the target is then found in set 3, which P points to.
    store_u32(ram, f + 0x08, a.p);
    TARVO_REPLACE(doubles, func_80030718, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), a.p);
        EXPECT_EQ(reg_u32(c, a1), dir);
    });
    // Target b with world rotation rows (1,0,0), (0,1,0), (0,0,1); a part of b with other rows.
    const std::uint32_t part = 0x80520000u, pxf = 0x80520100u, table = 0x80520200u, model = 0x80520300u;
    // Indices 0, 4 and 8 form the diagonal of a 3x3 matrix, so this writes the identity.
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(ram, b.xf24 + 0x10 + 4 * i, i % 4 == 0 ? 1.0f : 0.0f);
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(ram, pxf + 0x10 + 4 * i, static_cast<float>(i + 1));
    store_u32(ram, part + 0x24, pxf);
    store_u32(ram, b.body + 0x00, model);
    store_u32(ram, model + 0x90, table);
    // Table entries are 20 bytes apart, so part 2 is found at table+40.
    store_u32(ram, table + 20 * 2, part);
    store_u32(ram, a.set[3] + 0x68, b.node);
    // 0xFF in set 3 +0x78 means that no part is selected and the target's own transform is used.
    store_u8(ram, a.set[3] + 0x78, 0xFF);
    call(func_800476C8, f, dir, out);
    EXPECT_EQ(get(dir), (std::vector<float>{-0.0f, -1, -0.0f}));
    EXPECT_EQ(get(out), (std::vector<float>{0, 0, 1}));
    store_u8(ram, a.set[3] + 0x78, 2);
    call(func_800476C8, f, dir, 0);
    // The direction is the middle row negated. The part's rows are (1,2,3), (4,5,6), (7,8,9),
    // which gives (-4,-5,-6). For the identity it was (0,-1,0), where the negative zeros compare
    // equal to zero. The second output may be 0.
    EXPECT_EQ(get(dir), (std::vector<float>{-4, -5, -6}));
}

TEST_F(CameraGeometryTest, FrameHoldsTheRecordsAndTheMovement) {
    const std::uint32_t f = 0x80330000u;
    // The fill pattern covers all 208 bytes of the frame, so the zero expected at +0xCC, its last
    // word, has to be written by the function.
    for (std::uint32_t i = 0; i < 208; i += 4) store_u32(ram, f + i, 0xCDCDCDCDu);
    put(a.xf24 + 4, 1, 2, 3);
    TARVO_REPLACE(doubles, func_80046E3C, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), f);
        EXPECT_EQ(reg_u32(c, a1), f + 0x84);
        set_ret(c, 1);
    });
    call(func_800477CC, a.node, f);
    // The order in the frame is not the order in P: set 3 comes first at +0x0C, followed by sets
    // 1, 0 and 2, and the node at +0x1C. Code that reads the frame depends on these positions.
    const std::uint32_t want[8] = {a.t, a.v, a.p, a.set[3], a.set[1], a.set[0], a.set[2], a.node};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(load_u32(ram, f + 4 * i), want[i]) << i;
    EXPECT_EQ(get(f + 0x20), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(load_u32(ram, f + 0xCC), 0u);
    EXPECT_EQ(doubles.count("func_80046E3C"), 0u);  // no target
    // With target b, whose view record has an attached node: the offset between its two points.
    store_u32(ram, a.set[3] + 0x68, b.node);
    store_u32(ram, b.v + 0x0C, 4);
    store_u32(ram, b.v + 0x284, 1);
    put(b.v + 0x2E0 + 4, 5, 5, 5);
    // The offset is the first point minus the second: (5,5,5) - (2,1,5) = (3,4,0), of length 5. It
    // is measured against the same threshold as the node's own movement.
    put(b.v + 0x78 + 4, 2, 1, 5);
    store_f32(ram, 0x800EB87Cu, 3.0f);
    call(func_800477CC, a.node, f);
    EXPECT_EQ(load_u8(ram, f + 0x80), 1u);
    EXPECT_EQ(get(f + 0x94), (std::vector<float>{3, 4, 0}));
    EXPECT_EQ(load_u8(ram, f + 0x90), 1u);  // 5 > 3
    store_u32(ram, b.v + 0x0C, 0);  // no attached node: the own movement stands in
    call(func_800477CC, a.node, f);
    EXPECT_EQ(load_u8(ram, f + 0x90), 1u);
    // The double writes nothing to f+0x84, so this compares whatever vector is there with its copy
    // at f+0x94; the flag at +0x90 likewise follows the one at +0x80.
    EXPECT_EQ(get(f + 0x94), get(f + 0x84));
}

class ViewRecordTest : public CameraGeometryTest {
protected:
    std::uint32_t f = 0x80330000u;
    // Fills by hand the frame fields that func_80047994 needs, so these tests do not depend on the
    // frame builder. The defaults are a moving node, target b and the two factors 0.25 and 0.5; a
    // test changes only what it is about.
    void SetUp() override {
        store_u32(ram, f + 0x04, a.v);
        store_u32(ram, f + 0x08, a.p);
        store_u32(ram, f + 0x0C, a.set[3]);
        store_u32(ram, f + 0x1C, a.node);
        store_u8(ram, f + 0x80, 1);
        store_f32(ram, 0x800EB8CCu, 0.25f);
        store_f32(ram, 0x800EB8D0u, 0.5f);
        store_u32(ram, a.set[3] + 0x68, b.node);
    }
};

// A rate of 0.0 or -0.0 is replaced by 0x3A83126F, the float nearest 0.001, both in set 3 itself
// and in the view record, while 2.0 passes through. The exact bits are compared because the
// constant must match precisely.
TEST_F(ViewRecordTest, ZeroRatesBecomeSmallAndTheRecordTakesThem) {
    store_f32(ram, a.set[3] + 0x3C, 2.0f);
    store_f32(ram, a.set[3] + 0x48, 0.0f);
    store_f32(ram, a.set[3] + 0x54, -0.0f);
    store_f32(ram, a.set[3] + 0x30, 1.5f);
    store_f32(ram, f + 0xC8, 7.0f);
    put(f + 0x50, 1, 2, 3);
    put(f + 0xB8, 4, 5, 6);
    call(func_80047994, f);
    EXPECT_EQ(load_f32(ram, a.set[3] + 0x3C), 2.0f);
    EXPECT_EQ(load_u32(ram, a.set[3] + 0x48), 0x3A83126Fu);
    EXPECT_EQ(load_u32(ram, a.set[3] + 0x54), 0x3A83126Fu);
    EXPECT_EQ(load_u32(ram, a.v + 0x254), 0x3A83126Fu);
    EXPECT_EQ(load_f32(ram, a.v + 0x244), 2.0f);
    EXPECT_EQ(load_f32(ram, a.v + 0x208), 1.5f);
    EXPECT_EQ(load_f32(ram, a.v + 0x250), 7.0f);
    EXPECT_EQ(get(a.v + 0x260), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(get(a.v + 0x270), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(load_f32(ram, a.v + 0x26C), 0.25f);
    EXPECT_EQ(load_f32(ram, a.v + 0x27C), 0.5f);
}

// Low bits of set 3 +0x70 pull in others: 0x01 adds 0x02, 0x04 adds 0x08, 0x10 adds 0x20 and 0x80
// adds 0x30. With P+0x74 = 2 the masks 0x01, 0x04 and 0x10 are put in first, giving 0x3F. In these
// cases V+0x26C becomes 1.0 when a bit of 0x0F is set, V+0x27C when a bit of 0x30 is set, and both
// when the node is not moving; otherwise they take the tuning factors.
TEST_F(ViewRecordTest, FlagBitsFollowFromEachOther) {
    struct Case {
        std::uint16_t flags, flags_b;
        std::uint8_t p74, moving;
        std::uint16_t want;
        float want26c, want27c;
    } cases[] = {
        {0x0001, 0, 0, 1, 0x0003, 1.0f, 0.5f},
        {0x0080, 0, 0, 1, 0x00B0, 0.25f, 1.0f},
        {0x0004, 0, 0, 1, 0x000C, 1.0f, 0.5f},
        {0x0000, 0, 2, 1, 0x003F, 1.0f, 1.0f},      // the node's own set: bits 1, 4 and 10 first
        {0x0000, 0x2000, 0, 1, 0x000C, 1.0f, 0.5f},
        {0x0000, 0, 0, 0, 0x0000, 1.0f, 1.0f},      // not moving
    };
    for (const Case& c : cases) {
        // The function writes the widened flags back into the set, so the inputs must be stored
        // anew for each case or the bits of the previous one would leak in.
        store_u16(ram, a.set[3] + 0x70, c.flags);
        store_u16(ram, a.set[3] + 0x72, c.flags_b);
        store_u8(ram, a.p + 0x74, c.p74);
        store_u8(ram, f + 0x80, c.moving);
        call(func_80047994, f);
        EXPECT_EQ(load_u16(ram, a.set[3] + 0x70), c.want) << c.flags;
        EXPECT_EQ(load_u16(ram, a.v + 0x25E), c.want);
        EXPECT_EQ(load_f32(ram, a.v + 0x26C), c.want26c) << c.flags;
        EXPECT_EQ(load_f32(ram, a.v + 0x27C), c.want27c) << c.flags;
    }
}

TEST_F(ViewRecordTest, WithoutTargetTheFocusIsClearedAndBit40SharesTheCell) {
    put(f + 0x50, 1, 2, 3);
    store_u32(ram, a.set[3] + 0x68, 0);
    call(func_80047994, f);
    EXPECT_EQ(get(a.v + 0x260), (std::vector<float>{0, 0, 0}));
    // Body+0x20 points to a one-word cell. With flag 0x0040 the word is read from the target's
    // cell and stored in the node's own.
    const std::uint32_t own = 0x80600000u, their = 0x80600010u;
    store_u32(ram, a.body + 0x20, own);
    store_u32(ram, b.body + 0x20, their);
    store_u32(ram, their, 0x1234u);
    store_u32(ram, a.set[3] + 0x68, b.node);
    store_u16(ram, a.set[3] + 0x70, 0x0040);
    call(func_80047994, f);
    EXPECT_EQ(load_u32(ram, own), 0x1234u);
    store_u32(ram, f + 0x04, 0);  // no view record: nothing is written
    store_u16(ram, a.set[3] + 0x70, 0x0001);
    call(func_80047994, f);
    // Flag 0x0001 would have become 0x0003, so its unchanged value shows that the function returns
    // before the flag step when V is missing.
    EXPECT_EQ(load_u16(ram, a.set[3] + 0x70), 0x0001u);
}

TEST_F(CameraGeometryTest, ViewPassStopsAtATargetWithoutViewRecord) {
    store_u32(ram, a.set[1] + 0x68, b.node);
    store_u32(ram, b.link, 0);
    // A last target different from b makes the pass call func_8002FECC. The next test stores b
    // here and that call disappears.
    store_u32(ram, kLastTarget, 0x80999999u);
    TARVO_REPLACE(doubles, func_800477CC);
    TARVO_REPLACE(doubles, func_8002FECC);
    TARVO_REPLACE(doubles, func_8006AB54);
    TARVO_REPLACE(doubles, func_8005B950);
    TARVO_REPLACE(doubles, func_80047994);
    // The second argument is handed back as the return value.
    EXPECT_EQ(call(func_80045C60, a.node, 0x55u), 0x55u);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_800477CC", "func_8002FECC", "func_8006AB54"}));
    EXPECT_EQ(doubles.calls_of("func_8006AB54")[0].a[0], b.node);
    // The pass ends early, so bit 0 of P+0x74 is still set and the last target is not updated. A
    // full pass, as in the next test, leaves P+0x74 at 0.
    EXPECT_EQ(load_u8(ram, a.p + 0x74), 1u);  // set 3 stays current
    EXPECT_EQ(load_u32(ram, kLastTarget), 0x80999999u);
    EXPECT_EQ(load_u32(ram, a.set[3] + 0x68), b.node);  // the copy of set 1
}

TEST_F(CameraGeometryTest, ViewPassFeedsTheTargetsTrackingIntoTheHistories) {
    store_u32(ram, a.set[1] + 0x68, b.node);
    store_u32(ram, kLastTarget, b.node);
    store_u32(ram, b.v + 0x0C, 0x01000000u);
    store_f32(ram, b.t + 0x150, 1.0f);
    store_u32(ram, kElapsed, 1500);
    TARVO_REPLACE(doubles, func_800477CC);
    TARVO_REPLACE(doubles, func_8002FECC);
    TARVO_REPLACE(doubles, func_8006AB54);
    TARVO_REPLACE(doubles, func_80030894);
    TARVO_REPLACE(doubles, func_800308F8);
    TARVO_REPLACE(doubles, func_8003095C);
    TARVO_REPLACE(doubles, func_8005B950);
    TARVO_REPLACE(doubles, func_80047994);
    call(func_80045C60, a.node, 0);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_800477CC", "func_8006AB54", "func_80030894",
                                                              "func_800308F8", "func_8003095C", "func_8005B950",
                                                              "func_80047994"}));
    const std::uint32_t frame = doubles.calls_of("func_800477CC")[0].a[1];
    EXPECT_EQ(doubles.calls_of("func_800477CC")[0].a[0], a.node);
    EXPECT_EQ(doubles.calls_of("func_8005B950")[0].a[0], frame);
    EXPECT_EQ(doubles.calls_of("func_80047994")[0].a[0], frame);
    EXPECT_EQ(doubles.calls_of("func_80030894")[0].a[0], a.p);
    EXPECT_EQ(doubles.calls_of("func_80030894")[0].a[1], b.t + 0x114);
    EXPECT_EQ(doubles.calls_of("func_800308F8")[0].a[1], b.t + 0x14C);
    EXPECT_EQ(doubles.calls_of("func_8003095C")[0].a[0], a.p);
    // The elapsed count is divided by 1000 before it is passed on: 1500 becomes 1.5f, again as raw
    // bits in an integer register.
    EXPECT_EQ(doubles.calls_of("func_8003095C")[0].a[1], bits(1.5f));
    EXPECT_EQ(load_u8(ram, a.p + 0x17C), 1u);
    EXPECT_EQ(load_u8(ram, a.p + 0x74), 0u);
    EXPECT_EQ(load_u32(ram, kLastTarget), b.node);
}

TEST_F(CameraGeometryTest, BehaviourPassRunsTheStepsThenTheTargetSearch) {
    store_u16(ram, a.set[1] + 0x72, 0x4020);
    const char* steps[] = {"func_80059798", "func_800598C8", "func_80059F04", "func_8005A7A8", "func_8004971C", "func_800497C8"};
    std::vector<std::uint32_t> frames;
    // One recorder serves all six doubles and notes the frame address each receives, so the test
    // can show that the steps share a single frame.
    auto rec = [&](std::uint8_t*, cpu_context* c) { frames.push_back(reg_u32(c, a0)); };
    TARVO_REPLACE(doubles, func_80059798, rec);
    TARVO_REPLACE(doubles, func_800598C8, rec);
    TARVO_REPLACE(doubles, func_80059F04, rec);
    TARVO_REPLACE(doubles, func_8005A7A8, rec);
    TARVO_REPLACE(doubles, func_8004971C, rec);
    TARVO_REPLACE(doubles, func_800497C8, rec);
    call(func_80047CE0, a.node);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>(steps, steps + 4)));  // no target in set 1
    EXPECT_EQ(load_u8(ram, 0x800BFA42u), 1u);
    EXPECT_EQ(load_u8(ram, 0x800F28ECu), 1u);
    EXPECT_EQ(load_u8(ram, 0x800EB9BCu), 1u);
    store_u32(ram, a.set[1] + 0x68, b.node);
    store_u16(ram, a.set[3] + 0x72, 0);
    // Only the frame list is cleared; the call counters run on. The two target steps still count 1
    // because the first pass skipped them.
    frames.clear();
    call(func_80047CE0, a.node);
    EXPECT_EQ(doubles.count("func_8004971C"), 1u);
    EXPECT_EQ(doubles.count("func_800497C8"), 1u);
    ASSERT_EQ(frames.size(), 6u);
    for (std::uint32_t x : frames) EXPECT_EQ(x, frames[0]);
    // The frame lies in guest stack memory, which can still be read after the call. The frame
    // builder is not replaced here, so this value comes from the real one.
    EXPECT_EQ(load_u32(ram, frames[0] + 0x1C), a.node);  // the frame was filled for the node
}

TEST_F(CameraGeometryTest, FoundPointPlacesTheNode) {
    const std::uint32_t f = 0x80330000u;
    store_u32(ram, f + 0x08, a.p);
    store_u32(ram, f + 0x1C, a.node);
    put(a.p + 0x1C, 4, 5, 6);
    TARVO_REPLACE(doubles, func_80046CAC);
    TARVO_REPLACE(doubles, func_80046D1C);
    TARVO_REPLACE(doubles, func_8004A02C);
    // A value of 1 in P+0x60 causes no call at all; 2 means a point is ready at P+0x1C.
    store_u32(ram, a.p + 0x60, 1);
    call(func_800497C8, f);
    EXPECT_TRUE(doubles.calls().empty());
    store_u32(ram, a.p + 0x60, 2);
    call(func_800497C8, f);
    // The node is placed before it is turned because turning reads the node's point from its
    // transform block, as the turning test shows. The point is also copied to f+0x20, so the frame
    // agrees with the node's new place.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80046CAC", "func_80046D1C", "func_8004A02C"}));
    const Call place = doubles.calls_of("func_80046CAC")[0], turn = doubles.calls_of("func_80046D1C")[0],
               apply = doubles.calls_of("func_8004A02C")[0];
    EXPECT_EQ(place.a[0], a.node);
    EXPECT_EQ(place.a[1], a.p + 0x1C);
    EXPECT_EQ(turn.a[0], a.node);
    EXPECT_EQ(turn.a[1], f + 0xA0);
    EXPECT_EQ(turn.a[2], f + 0xB8);
    EXPECT_EQ(apply.a[0], f);
    EXPECT_EQ(apply.a[1], a.p + 0x1C);
    EXPECT_EQ(get(f + 0x20), (std::vector<float>{4, 5, 6}));
}
}  // namespace
