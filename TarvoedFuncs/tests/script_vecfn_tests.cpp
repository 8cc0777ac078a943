// Vector operators and vector functions of the scripts.
#include <bit>
#include <cmath>

#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// Runs the script routines for vector arithmetic, axis change, projection, rotation and screen
// queries, and checks the value, its type tag and the address where reading goes on. run_op() sets
// up a command, calls the routine and returns that address, which moves 8 for each operand passed.
// The result lies at kValue as up to three words with the tag behind them: 21 for a vector, 8 for
// a float, 6 for an integer. Some game routines are replaced by doubles, which rely on the
// register and stack places of their arguments.
class VecFnTest : public ScriptTest {
protected:
    const std::uint32_t world = 0x80144000u;
    void SetUp() override {
        ScriptTest::SetUp();
        // The target's +0x24 word leads to the matrix, whose nine floats start at +0x10: row0 (0,
        // 1, 0), row1 (-1, 0, 0), row2 (0, 0, 1).
        store_u32(ram, target + 0x24, world);
        // Rows: a rotation of 90 degrees about z.
        ram.put_words(world + 0x10, {fb(0), fb(1), fb(0), fb(-1), fb(0), fb(0), fb(0), fb(0), fb(1)});
    }
    static std::uint32_t fb(float f) { return std::bit_cast<std::uint32_t>(f); }
    void expect_vec(float x, float y, float z, const std::string& what = "") const {
        EXPECT_NEAR(load_f32(ram, kValue), x, 1e-6f) << what;
        EXPECT_NEAR(load_f32(ram, kValue + 4), y, 1e-6f) << what;
        EXPECT_NEAR(load_f32(ram, kValue + 8), z, 1e-6f) << what;
    }
    std::uint32_t run_op(TranslatedFunc f, std::uint32_t id, std::initializer_list<Operand> ops) {
        operands.clear();
        command(id, ops);
        return run(f);
    }
};

TEST_F(VecFnTest, VectorOperators) {
    // Operators 16 to 19 add, subtract, scale and divide. A divisor of 0 gives the zero vector,
    // and so does 0x00800005, a float just above the smallest normal one, so the test for zero has
    // some width. Operator 21 passes both operands and gives the zero vector too.
    const struct {
        std::uint32_t op;
        std::initializer_list<Operand> ops;
        float x, y, z;
    } cases[] = {
        {16, {vec_op(1, 2, 3), vec_op(1, 1, 1)}, 2, 3, 4},  {17, {vec_op(1, 2, 3), vec_op(1, 1, 1)}, 0, 1, 2},
        {18, {vec_op(1, 2, 3), int_op(2)}, 2, 4, 6},         {19, {vec_op(1, 2, 3), float_op(2.0f)}, 0.5f, 1, 1.5f},
        {19, {vec_op(1, 2, 3), float_op(0.0f)}, 0, 0, 0},    {19, {vec_op(1, 2, 3), Operand{0x00800005u, 0, 0, 8}}, 0, 0, 0},
        {21, {vec_op(1, 2, 3), vec_op(1, 1, 1)}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_op(func_8004FD80, c.op, c.ops), kOps + 16) << c.op;
        expect_vec(c.x, c.y, c.z, std::to_string(c.op));
        EXPECT_EQ(tag(), 21u);
        EXPECT_EQ(reg_u32(&ctx, v1), 21u);
    }
    EXPECT_EQ(run_op(func_8004FD80, 20, {vec_op(0, 1, -2)}), kOps + 8);
    // Compared as bits, because -0.0 equals 0.0 as a float and expect_vec would accept either.
    EXPECT_EQ(load_u32(ram, kValue), 0x80000000u) << "-0.0";
    expect_vec(0, -1, 2);
}

TEST_F(VecFnTest, Components) {
    for (auto [id, want] : {std::pair{13u, 1.0f}, {14u, 2.0f}, {15u, 3.0f}}) {
        run_op(func_8005021C, id, {vec_op(1, 2, 3)});
        EXPECT_EQ(result_f(), want);
        EXPECT_EQ(tag(), 8u);
        EXPECT_EQ(reg_u32(&ctx, v1), 8u);
    }
    EXPECT_EQ(run_op(func_8005021C, 14, {int_op(5)}), kOps + 8);
    EXPECT_EQ(result_i(), 5) << "not a vector: unchanged";
    EXPECT_EQ(tag(), 6u);
    run_op(func_8005021C, 16, {vec_op(1, 2, 3)});
    EXPECT_EQ(tag(), 21u);
}

TEST_F(VecFnTest, LocalToWorldAndBack) {
    EXPECT_EQ(run_op(func_8004EA44, 1, {vec_op(1, 0, 0)}), kOps + 8);
    expect_vec(0, 1, 0, "x*row0");
    EXPECT_EQ(tag(), 21u);
    run_op(func_8004EB28, 1, {vec_op(0, 1, 0)});
    expect_vec(1, 0, 0, "dot products with the rows");
    // Gives 0.5 * row0 - 2 * row1 + 3 * row2 = (2, 0.5, 3). Dot products with the rows undo it
    // because the rows are unit vectors at right angles.
    run_op(func_8004EA44, 1, {vec_op(0.5f, -2, 3)});
    // Read out now, since the next command puts its own result at kValue.
    const Operand w{load_u32(ram, kValue), load_u32(ram, kValue + 4), load_u32(ram, kValue + 8), 21};
    run_op(func_8004EB28, 1, {w});
    expect_vec(0.5f, -2, 3, "round trip");
}

TEST_F(VecFnTest, ProjectionAndLength) {
    // The dot product 8 over the squared length 4 scales (0, 2, 0) by 2.
    run_op(func_8004EC74, 62, {vec_op(3, 4, 5), vec_op(0, 2, 0)});
    expect_vec(0, 4, 0);
    EXPECT_EQ(tag(), 21u);
    // Dividing by the squared length would fail here, so the first operand is kept; components of
    // -0.0 must count as zero too.
    run_op(func_8004EC74, 62, {vec_op(3, 4, 5), vec_op(-0.0f, 0, -0.0f)});
    expect_vec(3, 4, 5, "onto the zero vector");
    EXPECT_EQ(run_op(func_8004EC74, 63, {vec_op(2, 3, 6)}), kOps + 8);
    EXPECT_EQ(result_f(), 7.0f);
    EXPECT_EQ(tag(), 8u);
    run_op(func_8004EC74, 70, {vec_op(2, 3, 6)});
    expect_vec(2, 3, 6, "other numbers");
}

TEST_F(VecFnTest, RotationAboutAnAxis) {
    TARVO_REPLACE(doubles, func_80003B30, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::sin(fpr_f32(c, 12))); });
    TARVO_REPLACE(doubles, func_80003660, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::cos(fpr_f32(c, 12))); });
    // Turns a unit quaternion into a matrix. The floats x, y, z arrive in a1 to a3, and w is the
    // fifth argument, on the stack at sp + 0x10. For 90 degrees about z, z and w are both about
    // 0.7071, so m[0] is 0 and m[3] is 1: the first column takes (1, 0, 0) to (0, 1, 0).
    TARVO_REPLACE(doubles, func_8007D1E4, [](std::uint8_t* r, cpu_context* c) {
        const float x = std::bit_cast<float>(reg_u32(c, a1)), y = std::bit_cast<float>(reg_u32(c, a2)),
                    z = std::bit_cast<float>(reg_u32(c, a3)), w = load_f32(r, reg_u32(c, sp) + 0x10);
        const float m[9] = {1 - 2 * (y * y + z * z), 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y,
                            2 * x * y + 2 * w * z, 1 - 2 * (x * x + z * z), 2 * y * z - 2 * w * x,
                            2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * (x * x + y * y)};
        for (int i = 0; i < 9; ++i) store_f32(r, reg_u32(c, a0) + 4 * static_cast<std::uint32_t>(i), m[i]);
    });
    EXPECT_EQ(run_op(func_8004EC74, 64, {vec_op(1, 0, 0), int_op(90), vec_op(0, 0, 1)}), kOps + 24);
    expect_vec(0, 1, 0);
    EXPECT_EQ(tag(), 21u);
    // With angle 0 the axis is skipped instead of evaluated, but reading must still go on behind
    // it, at kOps + 24.
    EXPECT_EQ(run_op(func_8004EC74, 64, {vec_op(1, 2, 3), float_op(0.0f), vec_op(0, 0, 1)}), kOps + 24);
    expect_vec(1, 2, 3, "no rotation");
    EXPECT_EQ(evaluated(), (std::vector<int>{0, 1}));
    EXPECT_EQ(skipped(), std::vector<int>{2});
    EXPECT_EQ(tag(), 21u);
}

TEST_F(VecFnTest, ScreenPositionAndVisibility) {
    store_f64(ram, 0x800C6C10u, 100.0);
    store_u32(ram, 0x8001A1B0u, 320);
    store_u32(ram, 0x8001A1B4u, 240);
    // Writes an address through a2, which the next double expects as its a0.
    TARVO_REPLACE(doubles, func_800946CC, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a2), 0x80190000u); });
    TARVO_REPLACE(doubles, func_80087058, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x80190000u);
        EXPECT_EQ(load_f32(r, reg_u32(c, a1)), 4.0f);
        store_u32(r, reg_u32(c, a2), 160);
        store_u32(r, reg_u32(c, a3), 60);
    });
    // Pixels become shares of the screen size times the stored 100.0: 160 / 320 * 100 = 50 and 60
    // / 240 * 100 = 25. The third component stays 6.
    run_op(func_8004EC74, 87, {vec_op(4, 5, 6)});
    expect_vec(50, 25, 6);
    EXPECT_EQ(tag(), 21u);

    store_u32(ram, 0x800E1A80u, 0x801A0000u);
    std::uint32_t zone_result = 0x801B0000u;
    TARVO_REPLACE(doubles, func_8009E408, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x801A0000u);
        EXPECT_EQ(reg_u32(c, a1), kValue);
        set_ret(c, zone_result);
    });
    // The low byte decides: 0x101 gives 1 and 0x100 gives 0. The double captures this by
    // reference, so a new value acts on the next run.
    std::uint32_t visible = 0x101;
    TARVO_REPLACE(doubles, func_8009F2C8, [&](std::uint8_t*, cpu_context* c) { set_ret(c, visible); });
    run_op(func_8004EC74, 88, {vec_op(1, 2, 3)});
    EXPECT_EQ(result_i(), 1);
    EXPECT_EQ(tag(), 6u);
    visible = 0x100;
    run_op(func_8004EC74, 88, {vec_op(1, 2, 3)});
    EXPECT_EQ(result_i(), 0);
}

}  // namespace
