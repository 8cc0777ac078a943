// Axis rotations of a transform and the small vector routines.
#include <bit>
#include <cmath>

#include "records_fixture.hpp"

namespace {
using namespace records_test;

constexpr std::uint32_t kTransform = 0x80100000u, kOut = 0x80100100u, kA = 0x80100200u, kB = 0x80100300u;

class VectorTest : public RecordsTest {
protected:
    // Stores the floats as consecutive words; the list's length decides how many are written, so
    // three and four component vectors share it.
    void put(std::uint32_t at, std::initializer_list<float> v) {
        std::uint32_t i = 0;
        for (float x : v) store_f32(ram, at + 4 * i++, x);
    }
    std::vector<float> get(std::uint32_t at, std::uint32_t n) {
        std::vector<float> v;
        for (std::uint32_t i = 0; i < n; ++i) v.push_back(load_f32(ram, at + 4 * i));
        return v;
    }
};

// The stand-ins check that the stack transform is initialised, given the rows and combined
// into the argument; cosine and sine answer fixed values for the angle they are handed.
class RotationTest : public VectorTest {
protected:
    float angle = 0, cosine = 0, sine = 0;
    std::uint32_t local = 0;
    std::vector<float> rows;
    void SetUp() override {
        TARVO_REPLACE(doubles, func_8007A938, [this](std::uint8_t*, cpu_context* c) { local = reg_u32(c, a0); });
        TARVO_REPLACE(doubles, func_80003660, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(fpr_f32(c, 12), angle);
            set_ret_f32(c, cosine);
        });
        TARVO_REPLACE(doubles, func_80003B30, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(fpr_f32(c, 12), angle);
            set_ret_f32(c, sine);
        });
        TARVO_REPLACE(doubles, func_8007C6D4, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), local);
            // Cleared so that the nine values belong to the current case alone. a1, a2 and a3 each
            // point to one row of three floats.
            rows.clear();
            for (int reg : {a1, a2, a3})
                for (std::uint32_t i = 0; i < 3; ++i) rows.push_back(load_f32(r, reg_u32(c, reg) + 4 * i));
        });
        // Destination and third argument are the same transform, so the rotation is combined in
        // place with the local one as the second argument.
        TARVO_REPLACE(doubles, func_8007B4E4, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kTransform);
            EXPECT_EQ(reg_u32(c, a1), local);
            EXPECT_EQ(reg_u32(c, a2), kTransform);
        });
    }
};

TEST_F(RotationTest, RowsOfEachAxisWithSmallValuesSnapped) {
    // With cosine c and sine s the turning rows are (c, s) and (-s, c) about the first and third
    // axis, and (c, -s) and (s, c) about the second. Values of -4.37e-8 and -0.00009 become 0
    // while 0.00011 is kept, so the snapping limit lies between 0.00009 and 0.00011.
    const struct {
        TranslatedFunc f;
        float c, s;
        std::vector<float> rows;
    } cases[] = {
        {func_80040E70, -4.371139e-08f, 1.0f, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {func_80040E70, 0.5f, 0.25f, {1, 0, 0, 0, 0.5f, 0.25f, 0, -0.25f, 0.5f}},
        {func_80040F9C, 0.5f, 0.25f, {0.5f, 0, -0.25f, 0, 1, 0, 0.25f, 0, 0.5f}},
        {func_800410C4, 0.5f, 0.25f, {0.5f, 0.25f, 0, -0.25f, 0.5f, 0, 0, 0, 1}},
        {func_800410C4, 1.0f, -0.00009f, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {func_800410C4, 0.00011f, 1.0f, {0.00011f, 1, 0, -1, 0.00011f, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        // The call log grows over all cases, so only the entries after this point are compared
        // with the expected order.
        const std::size_t before = doubles.calls().size();
        angle = 1.25f;
        cosine = c.c;
        sine = c.s;
        // The angle follows an integer argument and so goes in an integer register as raw bits;
        // the code must move it to f12 for cosine and sine.
        call(c.f, kTransform, std::bit_cast<std::uint32_t>(angle));
        EXPECT_EQ(rows, c.rows) << c.c << " " << c.s;
        const auto names = doubles.call_names();
        EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(before), names.end()), (std::vector<std::string>{"func_8007A938", "func_80003660", "func_80003B30",
                                                                  "func_8007C6D4", "func_8007B4E4"}));
        // The two bounds place the local transform within the 0xA8 bytes just below 0x80400000.
        EXPECT_LT(local, 0x80400000u);
        EXPECT_GE(local, 0x80400000u - 0xA8u);
    }
}

TEST_F(VectorTest, HalfwordsToUnitFloatsAndFourWordCopy) {
    store_u16(ram, kA, 32767);
    store_u16(ram, kA + 2, static_cast<std::uint16_t>(-32767));
    store_u16(ram, kA + 4, 0);
    store_u16(ram, kA + 6, 16384);
    call(func_80041324, kOut, kA);
    // This is the float nearest 1/32767, so 32767 maps to about 1 and 16384 to slightly more than
    // 0.5. The expected values use the same float products and can be compared exactly.
    const float k = std::bit_cast<float>(0x38000100u);
    EXPECT_EQ(get(kOut, 4), (std::vector<float>{32767.0f * k, -32767.0f * k, 0.0f, 16384.0f * k}));
    EXPECT_NEAR(load_f32(ram, kOut), 1.0f, 1e-6f);
    // The fifth word is there to show that the copy ends after four: the word at kA + 16 must
    // still be zero.
    ram.put_words(kB, {1, 2, 3, 4, 5});
    call(func_80041394, kA, kB);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load_u32(ram, kA + 4 * i), i + 1);
    EXPECT_EQ(load_u32(ram, kA + 16), 0u);
}

TEST_F(VectorTest, DotProductAnglesInTableSteps) {
    std::vector<double> args;
    TARVO_REPLACE(doubles, func_800159F8, [&](std::uint8_t*, cpu_context* c) {
        args.push_back(fpr_f64(c, 12));
        set_fpr_f64(c, 0, std::acos(fpr_f64(c, 12)));
    });
    // Half a turn is 4096 steps. The last case has the dot product 0.25 + 0.25 + 0.25 - 0.25 =
    // 0.5, an angle of a third of pi, and 4096 / 3 = 1365.33 comes out as 1365. The four component
    // form uses the same scale, without doubling the angle.
    const struct {
        std::initializer_list<float> a, b;
        bool four;
        double dot;
        std::uint32_t steps;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 1}, false, 1, 0},
        {{1, 0, 0}, {-1, 0, 0}, false, -1, 4096},
        {{0, 1, 0}, {1, 0, 0}, false, 0, 2048},
        {{0, 0, 0, 1}, {0, 0, 0, -1}, true, -1, 4096},
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, -0.5f}, true, 0.5, 1365},
    };
    for (const auto& c : cases) {
        args.clear();
        put(kA, c.a);
        put(kB, c.b);
        EXPECT_EQ(call(c.four ? func_80041460 : func_800413B8, kA, kB), c.steps) << c.dot;
        // Comparing the whole list also proves that the arc cosine is asked exactly once per case.
        EXPECT_EQ(args, std::vector<double>{c.dot});
    }
}

TEST_F(VectorTest, LengthAndNormalisation) {
    store_f32(ram, 0x800BF950u, 0.001f);
    put(kA, {3, 4, 12});
    call(func_80041518, kA);
    EXPECT_EQ(ret_f32(&ctx), 13.0f);
    put(kA, {3, 0, 4});
    call(func_80041568, kA);
    // The length is 5. The expectation multiplies by the reciprocal, as 3 * (1 / 5) can differ
    // from 3 / 5 in the last bit.
    EXPECT_EQ(get(kA, 3), (std::vector<float>{3 * (1 / 5.0f), 0, 4 * (1 / 5.0f)}));
    // A length of 0.0005 is under the threshold of 0.001, so the vector is cleared and not scaled
    // up.
    put(kA, {0.0005f, 0, 0});
    call(func_80041568, kA);
    EXPECT_EQ(get(kA, 3), (std::vector<float>{0, 0, 0}));
    // The threshold is the game's own word.
    store_f32(ram, 0x800BF950u, 10.0f);
    // The same vector that was normalised above is now cleared, since its length 5 is under 10.
    put(kA, {3, 0, 4});
    call(func_80041568, kA);
    EXPECT_EQ(get(kA, 3), (std::vector<float>{0, 0, 0}));
}

TEST_F(VectorTest, MatrixTimesVectorUsesTheColumns) {
    // The first result is 1*1 + 4*10 + 7*100 = 741, which takes every third word. Using the rows
    // would give 1 + 20 + 300 = 321.
    put(kA, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    put(kB, {1, 10, 100});
    call(func_800415FC, kOut, kA, kB);
    EXPECT_EQ(get(kOut, 3), (std::vector<float>{741, 852, 963}));
}

}  // namespace
