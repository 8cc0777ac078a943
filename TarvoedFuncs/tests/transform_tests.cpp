// Transform records: the identity template, points and directions, inverses, composition,
// re-orthonormalisation, accessors, and the rotation and scale builders.
#include "physics_fixture.hpp"

namespace {
using namespace physics_test;

constexpr std::uint32_t kIdentityPtr = 0x800F182Cu, kTolerance = 0x800C7C50u;
// Records are 88 bytes and sit 256 apart, so a write past the end of one does not reach the next.
// V has 64 bytes before W, enough for the nine floats of three axes.
constexpr std::uint32_t T1 = 0x80100000u, T2 = 0x80100100u, T3 = 0x80100200u, V = 0x80100300u, W = 0x80100340u;
constexpr std::uint32_t kTemplate = 0x80180000u;

// A 90-degree turn about z (x -> y) and a kind-4 linear part: that turn with scale (2, 3, 4).
const std::vector<float> kTurnZ = {0, 1, 0, -1, 0, 0, 0, 0, 1};
// Each row of the turn is multiplied by its own factor: (0, 1, 0) x 2, (-1, 0, 0) x 3 and (0, 0,
// 1) x 4.
const std::vector<float> kTurnZScaled = {0, 2, 0, -3, 0, 0, 0, 0, 4};

// A record holds its kind at +0, the position at +4, the rotation at +0x10 and a second linear
// part, rot_aux, at +0x34. The kind decides which parts count: 1 is identity, 2 adds the position,
// 3 adds the rotation, and 4 uses rot_aux for points and directions. Kinds below 4 can therefore
// carry stale values without effect.
class TransformTest : public PhysicsTest {
protected:
    void SetUp() override {
        // Must be in place before func_8007A8A0 runs, since that call allocates the template. The
        // allocation stays in the call log, and tests that read the whole log have to skip it.
        TARVO_REPLACE(doubles, func_80080184, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 88u);
            set_ret(c, kTemplate);
        });
        call(func_8007A8A0);
    }
    // Compares records as raw words, 22 by default for all 88 bytes, so that even 0.0 and -0.0
    // count as different.
    std::vector<std::uint32_t> words(std::uint32_t a, int n = 22) const {
        std::vector<std::uint32_t> w;
        for (int i = 0; i < n; ++i) w.push_back(load_u32(ram, a + 4 * static_cast<std::uint32_t>(i)));
        return w;
    }
    void expect_near(const std::vector<float>& got, const std::vector<float>& want, float tol = 1e-5f) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
    }
};

TEST_F(TransformTest, TemplateIsIdentityAndCopiesIntoRecords) {
    EXPECT_EQ(load_u32(ram, kIdentityPtr), kTemplate);
    EXPECT_EQ(call(func_8007A92C), kTemplate);
    EXPECT_EQ(load_u32(ram, kTemplate), 1u);
    EXPECT_EQ(vec(kTemplate + 4), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(vec(kTemplate + 0x10, 9), identity());
    EXPECT_EQ(vec(kTemplate + 0x34, 9), identity());
    // Start from a record that differs from the template in kind, position and both matrices, so
    // that a partial copy would show.
    put_transform(T1, 4, {5, 6, 7}, kTurnZ, kTurnZScaled);
    call(func_8007A938, T1);
    EXPECT_EQ(words(T1), words(kTemplate));
}

// A vector is multiplied as a row. For kind 3, 1 x (0, 1, 0) + 2 x (-1, 0, 0) + 3 x (0, 0, 1)
// gives (-2, 1, 3), and adding the position gives (8, 21, 33). Kind 4 uses the scaled rows
// instead: (-6, 2, 12), then (4, 22, 42).
TEST_F(TransformTest, PointsDirectionsAndRotationsByKind) {
    const struct {
        std::uint32_t kind;
        std::vector<float> point, direction, rotation;
    } cases[] = {
        {1, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},        // pos ignored
        {2, {11, 22, 33}, {1, 2, 3}, {1, 2, 3}},
        {3, {8, 21, 33}, {-2, 1, 3}, {-2, 1, 3}},
        {4, {4, 22, 42}, {-6, 2, 12}, {-2, 1, 3}},   // rotation only ignores the scale part
    };
    for (const auto& c : cases) {
        const bool ident = c.kind < 3;
        put_transform(T1, c.kind, {10, 20, 30}, ident ? identity() : kTurnZ, c.kind == 4 ? kTurnZScaled : std::vector<float>{});
        put_vec(V, 1, 2, 3);
        call(func_8007A988, W, T1, V);
        EXPECT_EQ(vec(W), c.point) << c.kind;
        call(func_8007AADC, W, T1, V);
        EXPECT_EQ(vec(W), c.direction) << c.kind;
        call(func_8007ABC0, W, T1, V);
        EXPECT_EQ(vec(W), c.rotation) << c.kind;
        call(func_8007A988, V, T1, V);  // in place: the whole input is read first
        EXPECT_EQ(vec(V), c.point) << c.kind;
    }
}

TEST_F(TransformTest, RigidInverseOfTranslationsInPlaceAndIntoAnotherRecord) {
    put_transform(T1, 2, {1, -2, 0}, identity());
    store_f32(ram, T1 + 0x14, 9.0f);  // a stale matrix value: only a copy into another record rewrites it
    call(func_8007AC90, T1, T1);
    // Compared as bits because 0.0 and -0.0 are equal as floats: the position is negated by
    // flipping signs, so a zero coordinate becomes -0.0.
    EXPECT_EQ(load_u32(ram, T1 + 4), bits(-1.0f));
    EXPECT_EQ(load_u32(ram, T1 + 8), bits(2.0f));
    EXPECT_EQ(load_u32(ram, T1 + 12), bits(-0.0f));
    EXPECT_EQ(load_f32(ram, T1 + 0x14), 9.0f);
    // Give the target an unused kind, to show that the inverse writes the kind as well as the
    // position and matrices.
    store_u32(ram, T2, 7);
    call(func_8007AC90, T2, T1);
    EXPECT_EQ(load_u32(ram, T2), 2u);
    EXPECT_EQ(vec(T2 + 4), (std::vector<float>{1, -2, 0}));
    EXPECT_EQ(vec(T2 + 0x10, 9), identity());
    EXPECT_EQ(vec(T2 + 0x34, 9), identity());
    // The position (4, 4, 4) is ignored for kind 1, so the result is the plain template with a
    // zero position.
    put_transform(T1, 1, {4, 4, 4}, identity());
    call(func_8007AC90, T2, T1);
    EXPECT_EQ(words(T2), words(kTemplate));
}

TEST_F(TransformTest, RigidInverseDropsScaleFullInverseKeepsIt) {
    put_transform(T1, 4, {1, 2, 3}, kTurnZ, kTurnZScaled);
    call(func_8007AC90, T2, T1);
    EXPECT_EQ(load_u32(ram, T2), 3u);
    EXPECT_EQ(vec(T2 + 0x10, 9), (std::vector<float>{0, -1, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(vec(T2 + 0x34, 9), vec(T2 + 0x10, 9));
    // The inverse position is the old one turned back and negated: (1, 2, 3) through the
    // transposed rotation is (2, -1, 3), which becomes (-2, 1, -3).
    EXPECT_EQ(vec(T2 + 4), (std::vector<float>{-2, 1, -3}));
    call(func_8007AF24, T2, T1);
    EXPECT_EQ(load_u32(ram, T2), 4u);
    // T(T⁻¹(p)) = p for a point off the axes.
    put_vec(V, 0.5f, -7, 2);
    call(func_8007A988, W, T2, V);
    call(func_8007A988, W, T1, W);
    expect_near(vec(W), {0.5f, -7, 2});
    // The scaled part is truly inverted, so the factors 2, 3 and 4 come back as 1/2, 1/3 and 1/4
    // in transposed places.
    expect_near(vec(T2 + 0x34, 9), {0, -1.0f / 3, 0, 0.5f, 0, 0, 0, 0, 0.25f});
    // A kind-3 record inverts the same way through both routines.
    put_transform(T1, 3, {1, 2, 3}, kTurnZ);
    call(func_8007AC90, T2, T1);
    call(func_8007AF24, T3, T1);
    EXPECT_EQ(words(T2), words(T3));
}

// Holds for the identity on either side. Its position (9, 9, 9) must not leak into the result,
// because kind 1 has no position.
TEST_F(TransformTest, CompositionWithIdentityIsAByteCopy) {
    put_transform(T1, 1, {9, 9, 9}, identity());
    put_transform(T2, 4, {1, 2, 3}, kTurnZ, kTurnZScaled);
    call(func_8007B4E4, T3, T1, T2);
    EXPECT_EQ(words(T3), words(T2));
    call(func_8007B4E4, T3, T2, T1);
    EXPECT_EQ(words(T3), words(T2));
}

TEST_F(TransformTest, CompositionIntoAnOperandMatchesAThirdRecord) {
    put_transform(T1, 3, {1, 2, 3}, kTurnZ);
    put_transform(T2, 4, {4, 5, 6}, kTurnZ, kTurnZScaled);
    call(func_8007B4E4, T3, T1, T2);
    EXPECT_EQ(load_u32(ram, T3), 4u);
    // The second operand is applied first: its position (4, 5, 6) turns to (-5, 4, 6), and adding
    // (1, 2, 3) gives (-4, 6, 9). Two quarter turns make the half turn in the rotation, and the
    // scale of the kind-4 operand survives in rot_aux.
    EXPECT_EQ(vec(T3 + 4), (std::vector<float>{-4, 6, 9}));
    EXPECT_EQ(vec(T3 + 0x10, 9), (std::vector<float>{-1, 0, 0, 0, -1, 0, 0, 0, 1}));
    EXPECT_EQ(vec(T3 + 0x34, 9), (std::vector<float>{-2, 0, 0, 0, -3, 0, 0, 0, 4}));
    const auto want = words(T3);
    call(func_8007B4E4, T1, T1, T2);
    EXPECT_EQ(words(T1), want);
    // The previous call overwrote T1, so it is rebuilt before the case where the target is the
    // second operand.
    put_transform(T1, 3, {1, 2, 3}, kTurnZ);
    call(func_8007B4E4, T2, T1, T2);
    EXPECT_EQ(words(T2), want);
}

TEST_F(TransformTest, ReorthonormalisationRebuildsAxesAndDropsScale) {
    // The axes are neither unit length nor at right angles. The x axis keeps its direction and is
    // only normalised, so it is compared exactly, while the other two are allowed a small
    // tolerance.
    put_transform(T1, 4, {1, 2, 3}, {2, 0, 0, 0.3f, 5, 0, 0.1f, 0, 3}, kTurnZScaled);
    call(func_8007B25C, T1);
    EXPECT_EQ(load_u32(ram, T1), 3u);
    expect_near(vec(T1 + 0x10, 9), identity(), 1e-2f);
    EXPECT_EQ(vec(T1 + 0x10), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(vec(T1 + 0x34, 9), vec(T1 + 0x10, 9));
    // A zero x axis stays zero; y still comes from z x x and z from x x y.
    put_transform(T1, 3, {0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1});
    call(func_8007B25C, T1);
    EXPECT_EQ(vec(T1 + 0x10, 9), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Kinds below 3 are left alone, so the 2s on the diagonal remain.
    put_transform(T1, 2, {0, 0, 0}, {2, 0, 0, 0, 2, 0, 0, 0, 2});
    call(func_8007B25C, T1);
    EXPECT_EQ(load_u32(ram, T1), 2u);
    EXPECT_EQ(load_f32(ram, T1 + 0x10), 2.0f);
}

TEST_F(TransformTest, AccessorsOfPositionAndAxes) {
    put_transform(T1, 4, {1, 2, 3}, kTurnZ, kTurnZScaled);
    call(func_8007CA00, T1, V, V + 4, V + 8);
    // This accessor gives out addresses inside the record, 12 bytes apart, so writing through them
    // changes the record. The calls below copy the values out instead.
    EXPECT_EQ(words(V, 3), (std::vector<std::uint32_t>{T1 + 0x10, T1 + 0x1C, T1 + 0x28}));
    call(func_8007C998, T1, V);
    EXPECT_EQ(vec(V), (std::vector<float>{0, 0, 1}));
    call(func_8007C9B4, T1, V, V + 12, V + 24);
    EXPECT_EQ(vec(V, 9), kTurnZ);
    call(func_8007D018, T1, V, V + 12, V + 24);
    EXPECT_EQ(vec(V, 9), kTurnZScaled);
    call(func_8007D0EC, T1, V);
    EXPECT_EQ(vec(V), (std::vector<float>{1, 2, 3}));
    // Setting a position has to raise kind 1 to 2, since kind 1 ignores its position. A kind that
    // already uses one stays as it is.
    for (const std::uint32_t kind : {1u, 3u}) {
        put_transform(T2, kind, {0, 0, 0}, identity());
        put_vec(V, 7, 8, 9);
        call(func_8007D0B8, T2, V);
        EXPECT_EQ(vec(T2 + 4), (std::vector<float>{7, 8, 9}));
        EXPECT_EQ(load_u32(ram, T2), kind == 1 ? 2u : 3u);
    }
}

TEST_F(TransformTest, QuaternionMatrixTakesItsWFromTheStack) {
    // The first four arguments travel in registers and the fifth is read from sp + 0x10, so w must
    // be stored there before the call. With z and w both sqrt(0.5), 2 x z x w is 1, a quarter
    // turn.
    store_f32(ram, reg_u32(&ctx, sp) + 0x10, std::sqrt(0.5f));
    call(func_8007D1E4, V, bits(0), bits(0), bits(std::sqrt(0.5f)));
    expect_near(vec(V, 9), {0, -1, 0, 1, 0, 0, 0, 0, 1}, 1e-6f);
}

TEST_F(TransformTest, RotationAboutAnAxisByKind) {
    host_trig();
    put_vec(V, 0, 0, 1);
    const float angle = 1.5707964f;
    // The game's quaternion matrix turns x towards -y for a positive angle about z.
    // Kinds 1 and 2 become rigid with rot = R; the position turns only through func_8007BAA4.
    for (const TranslatedFunc f : {func_8007BAA4, func_8007C064}) {
        // Both routines build the same rotation. The position (1, 0, 5) tells them apart: one
        // turns it to (0, -1, 5), the other leaves it.
        put_transform(T1, 2, {1, 0, 5}, identity());
        call(f, T1, V, bits(angle));
        EXPECT_EQ(load_u32(ram, T1), 3u);
        expect_near(vec(T1 + 0x10, 9), {0, -1, 0, 1, 0, 0, 0, 0, 1});
        EXPECT_EQ(vec(T1 + 0x34, 9), vec(T1 + 0x10, 9));
        if (f == func_8007BAA4)
            expect_near(vec(T1 + 4), {0, -1, 5});
        else
            EXPECT_EQ(vec(T1 + 4), (std::vector<float>{1, 0, 5}));
    }
    // Sine then cosine of the half angle.
    std::vector<Call> calls;
    // Drops the template allocation made in SetUp, so the first two calls left are the sine and
    // cosine of the first turn.
    for (const Call& c : doubles.calls())
        if (c.name != "func_80080184") calls.push_back(c);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "func_80003B30");
    EXPECT_EQ(calls[1].name, "func_80003660");
    EXPECT_EQ(calls[0].f12, angle * 0.5f);
    EXPECT_EQ(calls[1].f12, angle * 0.5f);
    // A kind-4 record keeps its kind; both linear parts turn.
    put_transform(T1, 4, {0, 0, 0}, identity(), {2, 0, 0, 0, 3, 0, 0, 0, 4});
    call(func_8007C064, T1, V, bits(angle));
    EXPECT_EQ(load_u32(ram, T1), 4u);
    expect_near(vec(T1 + 0x10, 9), {0, -1, 0, 1, 0, 0, 0, 0, 1});
    // The turn mixes the old rows: the first new row is -1 times the old second row, (0, -3, 0),
    // and the second is the old first row, (2, 0, 0).
    expect_near(vec(T1 + 0x34, 9), {0, -3, 0, 2, 0, 0, 0, 0, 4});
}

TEST_F(TransformTest, TurnsAboutXAndZHandTheirAxesToTheAxisSetter) {
    host_trig();
    std::vector<std::vector<float>> seen;
    // Replaces the setter and copies the three axes during the call, while the caller's vectors
    // are still valid. T1 itself is not changed here.
    TARVO_REPLACE(doubles, func_8007C6D4, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), T1);
        std::vector<float> axes;
        for (int reg : {a1, a2, a3})
            for (std::uint32_t i = 0; i < 3; ++i) axes.push_back(load_f32(r, reg_u32(c, reg) + 4 * i));
        seen.push_back(axes);
    });
    const float a = 0.5f, s = std::sin(a), co = std::cos(a);
    call(func_8007C5A4, T1, bits(a));
    call(func_8007C63C, T1, bits(a));
    ASSERT_EQ(seen.size(), 2u);
    // The turned axis stays fixed, the other two are (cos, sin) and (-sin, cos) in their plane.
    // Unlike the quaternion route, the trig functions receive the full angle.
    EXPECT_EQ(seen[0], (std::vector<float>{1, 0, 0, 0, co, s, 0, -s, co}));
    EXPECT_EQ(seen[1], (std::vector<float>{co, s, 0, -s, co, 0, 0, 0, 1}));
    EXPECT_EQ(calls_of("func_80003B30")[0].f12, a);  // no halving
}

TEST_F(TransformTest, ScalePartReadAndSet) {
    // Below kind 4 the scale part is the identity; above it rotᵀ x rot_aux.
    put_transform(T1, 3, {0, 0, 0}, kTurnZ);
    call(func_8007CD58, T1, V, V + 12, V + 24);
    EXPECT_EQ(vec(V, 9), identity());
    put_transform(T1, 4, {0, 0, 0}, kTurnZ, kTurnZScaled);
    // V now holds the scale part (2, 3, 4) as three rows, and both setter calls below take it from
    // there, so this read has to come first.
    call(func_8007CD58, T1, V, V + 12, V + 24);
    EXPECT_EQ(vec(V, 9), (std::vector<float>{2, 0, 0, 0, 3, 0, 0, 0, 4}));
    // Setting it back on a rigid record rebuilds rot_aux = rot x S.
    put_transform(T2, 3, {0, 0, 0}, kTurnZ);
    call(func_8007CA1C, T2, V, V + 12, V + 24);
    EXPECT_EQ(load_u32(ram, T2), 4u);
    EXPECT_EQ(vec(T2 + 0x34, 9), kTurnZScaled);
    // On a translation record the axes are copied as they are.
    put_transform(T2, 2, {0, 0, 0}, identity());
    call(func_8007CA1C, T2, V, V + 12, V + 24);
    EXPECT_EQ(vec(T2 + 0x34, 9), (std::vector<float>{2, 0, 0, 0, 3, 0, 0, 0, 4}));
}

// The tolerance is 0.001 either side of 1. Diagonals of 1.0005 and 0.9995 are off by 0.0005 and
// give kind 3, even from kind 1 or 4; 1.002 is off by 0.002 and gives kind 4.
TEST_F(TransformTest, NearIdentityDiagonalMakesTheRecordRigid) {
    store_f64(ram, kTolerance, 0.001);
    const struct {
        std::uint32_t kind;
        float diag;
        std::uint32_t want;
    } cases[] = {{1, 1.0005f, 3}, {4, 0.9995f, 3}, {4, 1.002f, 4}, {2, 1.002f, 4}};
    for (const auto& c : cases) {
        put_transform(T1, c.kind, {0, 0, 0}, identity(), {5, 5, 5, 5, 5, 5, 5, 5, 5});
        put_vec(V, c.diag, 7, 7);  // off-diagonal values play no part in the test
        put_vec(V + 12, 7, 1, 7);
        put_vec(V + 24, 7, 7, 1);
        call(func_8007CA1C, T1, V, V + 12, V + 24);
        EXPECT_EQ(load_u32(ram, T1), c.want) << c.kind << " " << c.diag;
        // Dropping to a rigid record also rewrites rot_aux from the rotation, so the 5s put there
        // beforehand must be gone.
        if (c.want == 3) { EXPECT_EQ(vec(T1 + 0x34, 9), identity()); }
    }
}

TEST_F(TransformTest, UniformScaleAndLargestFactor) {
    put_transform(T1, 3, {0, 0, 0}, {3, 0, 0, 0, 3, 0, 0, 0, 3});
    // The matrix holds 3s, but the largest factor is looked up only for kind 4; a lower kind
    // answers 1.0 whatever its matrix contains.
    call(func_8007D108, T1);
    EXPECT_EQ(fpr_f32(&ctx, 0), 1.0f);  // scaled by hand below kind 4: still 1.0
    put_transform(T1, 3, {0, 0, 0}, kTurnZ);
    call(func_8007CF98, T1, bits(2.5f));
    EXPECT_EQ(load_u32(ram, T1), 4u);
    EXPECT_EQ(vec(T1 + 0x34, 9), (std::vector<float>{0, 2.5f, 0, -2.5f, 0, 0, 0, 0, 2.5f}));
    call(func_8007D108, T1);
    EXPECT_EQ(fpr_f32(&ctx, 0), 2.5f);
    put_vec(V, 0, 0, 1);
    put_vec(V + 12, 0, 6, 0);
    put_vec(V + 24, 0, 0, 2);
    // Stores the second linear part directly, with no rotation applied. The factors along its rows
    // are 1, 6 and 2, so the largest is 6.
    call(func_8007D064, T1, V, V + 12, V + 24);
    EXPECT_EQ(vec(T1 + 0x34, 9), (std::vector<float>{0, 0, 1, 0, 6, 0, 0, 0, 2}));
    call(func_8007D108, T1);
    EXPECT_EQ(fpr_f32(&ctx, 0), 6.0f);
}


TEST_F(TransformTest, SettingTheAxesKeepsAScalePart) {
    // A kind-2 record becomes rigid with the new axes.
    put_transform(T1, 2, {1, 2, 3}, identity());
    put_vec(V, 0, 1, 0);
    put_vec(V + 12, -1, 0, 0);
    put_vec(V + 24, 0, 0, 1);
    call(func_8007C6D4, T1, V, V + 12, V + 24);
    EXPECT_EQ(load_u32(ram, T1), 3u);
    EXPECT_EQ(vec(T1 + 0x10, 9), kTurnZ);
    EXPECT_EQ(vec(T1 + 0x34, 9), kTurnZ);
    // A kind-4 record keeps its scale part (2, 3, 4) under the new axes.
    put_transform(T2, 4, {0, 0, 0}, kTurnZ, kTurnZScaled);
    put_vec(V, 1, 0, 0);
    put_vec(V + 12, 0, 1, 0);
    // The third axis at V + 24 is still (0, 0, 1) from the first half. The old scale (2, 3, 4) is
    // taken out of rot_aux and applied again under the new identity axes, so the diagonal reads 2,
    // 3, 4 and the largest factor is 4.
    call(func_8007C6D4, T2, V, V + 12, V + 24);
    EXPECT_EQ(load_u32(ram, T2), 4u);
    EXPECT_EQ(vec(T2 + 0x10, 9), identity());
    EXPECT_EQ(vec(T2 + 0x34, 9), (std::vector<float>{2, 0, 0, 0, 3, 0, 0, 0, 4}));
    call(func_8007D108, T2);
    EXPECT_EQ(fpr_f32(&ctx, 0), 4.0f);
}
}  // namespace
