// Vector commands of the scripts: normalisation, cross and dot products, the signed angle and
// the launch velocity.
#include <cmath>

#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// Runs the vector commands on hand-made operands and checks the result, its tag and the address
// where reading goes on, 8 further for each operand passed. Two of the routines are also given an
// id they do not serve. The launch tests extend the same fixture with a chain of pointers to a
// gravity value, so the base SetUp has to run first. The angle tests use the standard library's
// arc cosine through a double, which keeps them independent of the game's routine.
class VectorTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Arc cosine in double precision, standing in for the game's routine.
        TARVO_REPLACE(doubles, func_800159F8, [](std::uint8_t*, cpu_context* c) { set_ret_f64(c, std::acos(fpr_f64(c, 12))); });
    }
    // The comparison is relative, within 4 units in the last place, so it can tell 1e-10 from 0.
    void expect_vec(float x, float y, float z) const {
        EXPECT_FLOAT_EQ(load_f32(ram, kValue), x);
        EXPECT_FLOAT_EQ(load_f32(ram, kValue + 4), y);
        EXPECT_FLOAT_EQ(load_f32(ram, kValue + 8), z);
    }
};

TEST_F(VectorTest, NormaliseInPlaceAboveTheThreshold) {
    // The limit lies between 1e-10, which stays as it is, and 1e-9, which becomes length 1. The
    // zero vector is below it, so nothing is divided by 0. (3, 0, -4) has length 5.
    const struct {
        float x, y, z, wx, wy, wz;
    } cases[] = {{1e-10f, 0, 0, 1e-10f, 0, 0}, {1e-9f, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0},
                 {3, 0, -4, 0.6f, 0, -0.8f}, {0, -2e-9f, 0, 0, -1, 0}};
    for (const auto& c : cases) {
        command(58, {vec_op(c.x, c.y, c.z)});
        EXPECT_EQ(run(func_8004C0D4), kOps + 8);
        expect_vec(c.wx, c.wy, c.wz);
        EXPECT_EQ(tag(), 21u) << "the tag stays as evaluated";
        EXPECT_EQ(reg_u32(&ctx, v1), 21u);
    }
}

TEST_F(VectorTest, CrossProductAndUnservedId) {
    command(57, {vec_op(1, 0, 0), vec_op(0, 1, 0)});
    EXPECT_EQ(run(func_8004C0D4), kOps + 16);
    expect_vec(0, 0, 1);
    // (2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4); swapped operands would flip the signs.
    command(57, {vec_op(1, 2, 3), vec_op(4, 5, 6)});
    run(func_8004C0D4);
    expect_vec(-3, 6, -3);
    // The first operand is evaluated before error 39 is raised, so it remains as the result, and
    // reading stops in front of the second.
    command(59, {vec_op(1, 2, 3), vec_op(4, 5, 6)});
    EXPECT_EQ(run(func_8004C0D4), kOps + 8);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
    expect_vec(1, 2, 3);
}

TEST_F(VectorTest, DotProduct) {
    command(60, {vec_op(1, 2, 3), vec_op(4, -5, 6)});
    EXPECT_EQ(run(func_8004C320), kOps + 16);
    EXPECT_EQ(result_f(), 12.0f);
    EXPECT_EQ(tag(), 8u);
    EXPECT_EQ(reg_u32(&ctx, v1), 8u);
}

TEST_F(VectorTest, SignedAngleInDegrees) {
    // The third operand picks the component that gives the sign. In these rows it agrees with the
    // cross product of the directions: z for 0, x for 1, y for 2. (0, 1, 0) x (0, 0, -5) has x =
    // -5, hence -90 with axis 1. Axis 3 gives the angle without a sign, and opposite directions
    // give +180.
    const struct {
        Operand a, b;
        std::int32_t axis;
        float want;
    } cases[] = {
        {vec_op(1, 0, 0), vec_op(2, 0, 0), 0, 0.0f},    {vec_op(1, 0, 0), vec_op(0, 1, 0), 0, 90.0f},
        {vec_op(1, 0, 0), vec_op(0, -1, 0), 0, -90.0f}, {vec_op(1, 0, 0), vec_op(0, -1, 0), 3, 90.0f},
        {vec_op(0, 1, 0), vec_op(0, 0, -5), 1, -90.0f}, {vec_op(0, 0, 1), vec_op(-1, 0, 0), 2, -90.0f},
        {vec_op(1, 0, 0), vec_op(-1, 0, 0), 0, 180.0f},
    };
    for (const auto& c : cases) {
        command(65, {c.a, c.b, int_op(c.axis)});
        EXPECT_EQ(run(func_8004D0E0), kOps + 24);
        EXPECT_NEAR(result_f(), c.want, 1e-3f) << c.axis;
        EXPECT_EQ(tag(), 8u);
        EXPECT_EQ(evaluated(), (std::vector<int>{0, 1, 2}));
    }
}

TEST_F(VectorTest, SignedAngleOfADegenerateDirectionIsZero) {
    // A degenerate direction need not be exactly 0: the last one has a length of about 1.27e-5.
    // The axis is then skipped, yet reading still moves past it.
    for (auto [a, b] : {std::pair{vec_op(0, 0, 0), vec_op(1, 0, 0)}, {vec_op(1, 0, 0), vec_op(9e-6f, -9e-6f, 0)}}) {
        command(65, {a, b, int_op(0)});
        EXPECT_EQ(run(func_8004D0E0), kOps + 24);
        EXPECT_EQ(result_f(), 0.0f);
        EXPECT_EQ(tag(), 8u);
        EXPECT_EQ(skipped(), std::vector<int>{2});
        EXPECT_EQ(evaluated(), (std::vector<int>{0, 1}));
    }
    // Another id reads both directions and stores nothing.
    store_u32(ram, kValue + 12, 0x55);
    command(66, {vec_op(1, 0, 0), vec_op(0, 1, 0), int_op(0)});
    EXPECT_EQ(run(func_8004D0E0), kOps + 16);
    EXPECT_EQ(tag(), 0x55u);
    EXPECT_TRUE(errors().empty());
}

// Gravity is reached through target + 4, info + 8, the cell and body + 0x10, and a test can break
// a link by storing 0. The tag starts at 0x55, so a 21 afterwards was written by the command.
class LaunchTest : public VectorTest {
protected:
    const std::uint32_t info = 0x80141000u, cell = 0x80142000u, body = 0x80143000u;
    void SetUp() override {
        VectorTest::SetUp();
        store_u32(ram, target + 4, info);
        store_u32(ram, info + 8, cell);
        store_u32(ram, cell, body);
        store_f32(ram, body + 0x10, 10.0f);
        store_u32(ram, kValue + 12, 0x55);
    }
};

TEST_F(LaunchTest, VelocityOverTheApex) {
    // The apex is 5 above both points. With gravity 10 the upward speed is sqrt(2 * 10 * 5) = 10,
    // the flight lasts 1 up and 1 down, and x is 10 / 2 = 5.
    command(61, {vec_op(0, 0, 0), vec_op(10, 0, 0), int_op(5)});
    EXPECT_EQ(run(func_8004D64C), kOps + 24);
    expect_vec(5, 0, 10);
    EXPECT_EQ(tag(), 21u);
    EXPECT_EQ(reg_u32(&ctx, v1), 21u);
    // The apex lies above the higher point; here the start.
    command(61, {vec_op(0, 0, 20), vec_op(0, -10, 0), float_op(0.0f)});
    run(func_8004D64C);
    EXPECT_FLOAT_EQ(load_f32(ram, kValue + 8), 0.0f);
    EXPECT_FLOAT_EQ(load_f32(ram, kValue + 4), -10.0f / 2.0f);
}

TEST_F(LaunchTest, ZeroVectorWithoutAUsableGravity) {
    const struct {
        const char* what;
        std::uint32_t cell_word, body_word;
        float g, margin;
    } cases[] = {{"negative margin", cell, body, 10.0f, -0.5f},
                 {"no body cell", 0, body, 10.0f, 5.0f},
                 {"no body", cell, 0, 10.0f, 5.0f},
                 {"zero gravity", cell, body, 0.0f, 5.0f},
                 {"negative discriminant", cell, body, -10.0f, 0.0f}};
    // Each pass rewrites the whole chain, so a broken link does not carry over, and kValue starts
    // at 1 to show that the zero is written. In the last case the drop of 30 under gravity -10
    // would put a negative number under the root.
    for (const auto& c : cases) {
        store_u32(ram, info + 8, c.cell_word);
        store_u32(ram, cell, c.body_word);
        store_f32(ram, body + 0x10, c.g);
        store_f32(ram, kValue, 1.0f);
        command(61, {vec_op(0, 0, 0), vec_op(10, 0, -30), float_op(c.margin)});
        EXPECT_EQ(run(func_8004D64C), kOps + 24) << c.what;
        expect_vec(0, 0, 0);
        EXPECT_EQ(tag(), 21u) << c.what;
    }
}

TEST_F(LaunchTest, NoTargetGivesTheZeroVector) {
    // Points, margin and gravity match the launch that gives (5, 0, 10), so the flag makes the
    // difference.
    flag = 0;
    command(61, {vec_op(0, 0, 0), vec_op(10, 0, 0), int_op(5)});
    run(func_8004D64C);
    expect_vec(0, 0, 0);
}

TEST_F(LaunchTest, ZeroFlightTimeDoesNotTrap) {
    // Equal heights and margin 0 give a flight time of 0, so x becomes 10 / 0. The call has to
    // return with infinity or NaN there and 0 in z.
    command(61, {vec_op(0, 0, 0), vec_op(10, 0, 0), int_op(0)});
    run(func_8004D64C);
    EXPECT_TRUE(std::isinf(load_f32(ram, kValue)) || std::isnan(load_f32(ram, kValue)));
    EXPECT_EQ(load_f32(ram, kValue + 8), 0.0f);
}

}  // namespace
