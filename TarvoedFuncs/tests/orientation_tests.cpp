// The sine table, 3x3 products, the quaternion's matrix and the interpolations.
#include <bit>
#include <cmath>

#include "records_fixture.hpp"

namespace {
using namespace records_test;

// 8192 signed halfwords make one full turn, so a quarter turn is 2048 entries.
constexpr std::uint32_t kTable = 0x800EC2E0u;
constexpr std::uint32_t kOut = 0x80100000u, kA = 0x80100100u, kB = 0x80100200u, kV = 0x80100300u;

class OrientationTest : public RecordsTest {
protected:
    void put(std::uint32_t at, std::initializer_list<float> v) {
        std::uint32_t i = 0;
        for (float x : v) store_f32(ram, at + 4 * i++, x);
    }
    std::vector<float> get(std::uint32_t at, std::uint32_t n) {
        std::vector<float> v;
        for (std::uint32_t i = 0; i < n; ++i) v.push_back(load_f32(ram, at + 4 * i));
        return v;
    }
    // A sine table as the game builds it, scaled to 32767.
    void fill_table() {
        // The cast through a signed integer drops the fraction and keeps negative values in two's
        // complement: entry 2048 becomes 32767, entry 6144 becomes -32767.
        for (std::uint32_t i = 0; i < 8192; ++i)
            store_u16(ram, kTable + 2 * i, static_cast<std::uint16_t>(static_cast<std::int32_t>(std::sin(i * 6.283185307179586 / 8192) * 32767.0)));
    }
    void expect_near(const std::vector<float>& got, std::initializer_list<float> want, float tol = 1e-4f) {
        std::size_t i = 0;
        for (float w : want) {
            EXPECT_NEAR(got[i], w, tol) << i;
            ++i;
        }
    }
};

// Different scales and offsets in the two halves show which pair an entry used. Entry 2048 is
// 30000 + 0.75, cut to 30000 where rounding would give 30001; entry 6144 is -20000 - 0.25, cut to
// -20000.
TEST_F(OrientationTest, SineTableUsesBothHalvesScalesFromRam) {
    store_f64(ram, 0x800C6480u, 30000.0);
    store_f64(ram, 0x800C6488u, 0.75);
    store_f64(ram, 0x800C6490u, 20000.0);
    store_f64(ram, 0x800C6498u, 0.25);
    std::vector<double> args;
    TARVO_REPLACE(doubles, func_800168D0, [&](std::uint8_t*, cpu_context* c) {
        args.push_back(fpr_f64(c, 12));
        set_fpr_f64(c, 0, std::sin(fpr_f64(c, 12)));
    });
    call(func_800411F0);
    ASSERT_EQ(args.size(), 8192u);
    const float two_pi = std::bit_cast<float>(0x40C90FDBu);
    for (std::uint32_t i : {0u, 1u, 1000u, 2048u, 4095u, 4096u, 5000u, 6144u, 8191u}) {
        const float x = static_cast<float>(i) * two_pi / 8192.0f;
        EXPECT_EQ(args[i], static_cast<double>(x)) << i;
        const double v = i < 4096 ? std::sin(static_cast<double>(x)) * 30000.0 + 0.75 : std::sin(static_cast<double>(x)) * 20000.0 - 0.25;
        EXPECT_EQ(load_s16(ram, kTable + 2 * i), static_cast<std::int32_t>(v)) << i;  // truncated
    }
    EXPECT_EQ(load_s16(ram, kTable + 2 * 2048), 30000);
    EXPECT_EQ(load_s16(ram, kTable + 2 * 6144), -20000);
}

TEST_F(OrientationTest, ScaledAndPlainProducts) {
    put(kA, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    put(kV, {2, 3, 5});
    // With the vector ahead of the matrix the columns are scaled, so the second entry is 2 * 3 =
    // 6. The next call takes them the other way round and scales the rows, which makes the same
    // entry 2 * 2 = 4.
    call(func_80041690, kOut, kV, kA);
    EXPECT_EQ(get(kOut, 9), (std::vector<float>{2, 6, 15, 8, 15, 30, 14, 24, 45}));
    call(func_8004170C, kOut, kA, kV);
    EXPECT_EQ(get(kOut, 9), (std::vector<float>{2, 4, 6, 12, 15, 18, 35, 40, 45}));
    put(kB, {1, 0, 2, 0, 1, 0, -1, 3, 1});
    call(func_80041788, kOut, kA, kB);  // B·A
    // The first entry pairs row (1, 0, 2) of B with column (1, 4, 7) of A and gives 15; the
    // opposite order would give -2.
    std::vector<float> want(9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) want[3 * r + c] += load_f32(ram, kB + 4 * (3 * r + k)) * load_f32(ram, kA + 4 * (3 * k + c));
    EXPECT_EQ(get(kOut, 9), want);
}

TEST_F(OrientationTest, SimilarityProductTakesTheLastEntryFromTheTrace) {
    put(kA, {0, -1, 0, 1, 0, 0, 0, 0, 1});  // a quarter turn about z
    put(kV, {2, 3, 5});
    call(func_8004193C, kOut, kA, kV);
    EXPECT_EQ(get(kOut, 9), (std::vector<float>{3, 0, 0, 0, 2, 0, 0, 0, 5}));
    EXPECT_EQ(get(0x800CA0C0u, 9), (std::vector<float>{0, -3, 0, 2, 0, 0, 0, 0, 5}));  // columns scaled
    // Not orthonormal: the trace identity, not the true product, gives the last entry.
    put(kA, {2, 0, 0, 0, 1, 0, 1, 0, 1});
    put(kV, {1, 1, 1});
    call(func_8004193C, kOut, kA, kV);
    // The last entry is the sum of the scales less the other two diagonal entries, 3 - 4 - 1 = -2,
    // where the true product has 2.
    EXPECT_EQ(get(kOut, 9), (std::vector<float>{4, 0, 2, 0, 1, 0, 2, 0, -2}));
}

TEST_F(OrientationTest, QuaternionMatrixAndItsProducts) {
    put(kA, {1, 2, 3, 4});
    call(func_80041AF4, kOut, kA);
    EXPECT_EQ(get(kOut, 9), (std::vector<float>{-25, -20, 22, 28, -19, 4, -10, 20, -9}));
    // The doubled products behind the matrix: the three squares, then xy, xz, yz, then w with x, y
    // and z. The first matrix entry is 1 - (8 + 18) = -25, so the input isn't normalized on the
    // way.
    EXPECT_EQ(get(0x800CA0E4u, 9), (std::vector<float>{2, 8, 18, 4, 6, 12, 8, 16, 24}));
    const float h = std::sqrt(0.5f);
    put(kA, {0, 0, h, h});  // a quarter turn about z
    call(func_80041AF4, kOut, kA);
    expect_near(get(kOut, 9), {0, -1, 0, 1, 0, 0, 0, 0, 1}, 1e-6f);
}

TEST_F(OrientationTest, LinearInterpolation) {
    put(kA, {1, 2, 3});
    put(kB, {3, -2, 3});
    call(func_80041C44, kOut, kA, kB, std::bit_cast<std::uint32_t>(0.25f));
    EXPECT_EQ(get(kOut, 3), (std::vector<float>{1.5f, 1, 3}));
}

TEST_F(OrientationTest, SphericalInterpolation) {
    fill_table();
    const float h = std::sqrt(0.5f);
    // The fifth argument, the angle between q1 and q2 in table steps, goes on the stack, so its
    // frame has to stay alive until the call returns.
    auto slerp = [&](std::uint32_t steps, float t) {
        StackFrame outgoing(&ctx, 0x18);
        outgoing.set_arg(ram, 4, steps);
        call(func_80041C98, kOut, kA, kB, std::bit_cast<std::uint32_t>(t));
    };
    put(kA, {0, 0, 0, 1});
    put(kB, {0, 0, 1, 0});  // a quarter turn apart (2048 steps)
    slerp(2048, 0.5f);
    expect_near(get(kOut, 4), {0, 0, h, h});
    EXPECT_EQ(get(0x800CA108u, 4), (std::vector<float>{0, 0, 1, 0}));
    // 135 degrees apart: the cosine is negative, so q2 is flipped and the short way taken.
    put(kB, {0, 0, h, -h});
    // 3072 steps are 135 degrees. After the flip 45 remain, and half of that is 22.5, with sine
    // 0.38268 and cosine 0.92388.
    slerp(3072, 0.5f);
    expect_near(get(kOut, 4), {0, 0, -0.38268343f, 0.92387953f});
    EXPECT_EQ(get(0x800CA108u, 4), (std::vector<float>{0, 0, -h, h}));
    // A zero sine: the linear blend.
    put(kA, {1, 0, 0, 0});
    put(kB, {0, 1, 0, 0});
    // The angle passed is 0 although the two are orthogonal, so the argument decides and not the
    // quaternions. The blend isn't brought back to unit length.
    slerp(0, 0.25f);
    EXPECT_EQ(get(kOut, 4), (std::vector<float>{0.75f, 0.25f, 0, 0}));
    // Exactly opposite: flipped onto q1 and blended linearly.
    put(kB, {-1, 0, 0, 0});
    slerp(4096, 0.3f);
    EXPECT_EQ(get(kOut, 4), (std::vector<float>{1, 0, 0, 0}));
}

}  // namespace
