// Position, axis and distance commands of the scripts.
#include <cmath>
#include <tuple>

#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// Runs position, axis and distance commands on a small object graph built in simulated memory, and
// checks the value, its tag and the returned operand pointer. The fixture gives the target a world
// and a local transform and puts a second object behind a reference. A test stores extra memory,
// sets up a command, runs a function and compares the result cell. The lookup double installed in
// set-up must be in place before a command names the second object.
class PlaceTest : public ScriptTest {
protected:
    const std::uint32_t info = 0x80141000u, world = 0x80144000u, local = 0x80145000u;
    // A second object behind an object reference.
    const std::uint32_t ref = 0x80150000u, ref_options = 0x80150100u, other = 0x80151000u, other_world = 0x80152000u;
    // World rows are the unit axes and local rows a cyclic shift of them, with opposite positions,
    // so a read from the wrong transform shows. The other object is (3, 4, 0) away from the target
    // and turned a quarter about the third axis.
    void SetUp() override {
        ScriptTest::SetUp();
        store_u32(ram, target + 4, info);
        store_u32(ram, target + 0x24, world);
        store_u32(ram, target + 0x20, local);
        transform(world, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        transform(local, {-1, -2, -3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
        store_u32(ram, ref + 4, ref_options);
        store_u32(ram, other + 0x24, other_world);
        transform(other_world, {4, 6, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
        // The lookup receives the word stored at ref + 4, not the reference itself; for another
        // argument it answers null.
        TARVO_REPLACE(doubles, func_80035F00, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, reg_u32(c, a0) == ref_options ? other : 0u);
        });
    }
    struct V {
        float x, y, z;
    };
    // Position goes to t + 4 and the rows to t + 0x10, t + 0x1C and t + 0x28; the word at t itself
    // is left untouched.
    void transform(std::uint32_t t, V pos, V r0, V r1, V r2) {
        std::uint32_t o = t + 4;
        for (const V& v : {pos, r0, r1, r2}) {
            store_f32(ram, o, v.x);
            store_f32(ram, o + 4, v.y);
            store_f32(ram, o + 8, v.z);
            o += 12;
        }
    }
    // Tag 21 must be both in the stored value and in v1. The float comparison treats 0.0 and -0.0
    // as equal, so tests that care about the sign compare the raw words as well.
    void expect_vec(float x, float y, float z, const char* what = "") const {
        EXPECT_FLOAT_EQ(load_f32(ram, kValue), x) << what;
        EXPECT_FLOAT_EQ(load_f32(ram, kValue + 4), y) << what;
        EXPECT_FLOAT_EQ(load_f32(ram, kValue + 8), z) << what;
        EXPECT_EQ(tag(), 21u) << what;
        EXPECT_EQ(reg_u32(&ctx, v1), 21u) << what;
    }
};

TEST_F(PlaceTest, MinusSecondAxisThroughTheRowPointers) {
    TARVO_REPLACE(doubles, func_8007CA00, [](std::uint8_t* r, cpu_context* c) {
        // Registers a1 to a3 hold the addresses that receive the three row pointers, so the index
        // is added to the register number, not to an address.
        for (int i = 0; i < 3; ++i) store_u32(r, reg_u32(c, a1 + i), reg_u32(c, a0) + 0x10 + 12 * i);
    });
    // The x of the second row becomes -0.0 while its z stays +0.0, so a negation must turn them
    // into 0x00000000 and 0x80000000. Computing 0 - x would give +0.0 for z and fail.
    store_f32(ram, world + 0x1C, -0.0f);
    EXPECT_EQ(run(func_8004C5D0), kOps);
    expect_vec(0.0f, -1.0f, -0.0f);
    EXPECT_EQ(load_u32(ram, kValue), 0u) << "the sign bit is flipped";
    EXPECT_EQ(load_u32(ram, kValue + 8), 0x80000000u);
}

TEST_F(PlaceTest, AxesAndPositionsOfTheTransform) {
    // Each operand moves the returned pointer on by 8, so two operands end at kOps + 16. For id 72
    // the second operand picks the transform: 1 negates the world row (0, 1, 0), 0 the local row
    // (0, 0, 1).
    const struct {
        std::uint32_t id;
        std::initializer_list<Operand> ops;
        V want;
        std::uint32_t next;
    } cases[] = {
        {60, {}, {1, 0, 0}, kOps},
        {61, {}, {0, 0, 1}, kOps},
        {71, {int_op(3)}, {1, 2, 3}, kOps + 8},
        {72, {int_op(3), int_op(1)}, {-0.0f, -1, -0.0f}, kOps + 16},
        {72, {int_op(3), int_op(0)}, {-0.0f, -0.0f, -1}, kOps + 16},  // local transform
    };
    for (const auto& c : cases) {
        // The cases carry zero, one or two operands, so the list is emptied before each is built.
        operands.clear();
        command(c.id, c.ops);
        EXPECT_EQ(run(func_8004C674), c.next) << c.id;
        expect_vec(c.want.x, c.want.y, c.want.z);
    }
}

// The body is reached through info + 8, then a cell. With bit 8 in its flags, id 61 answers (0, 0,
// 1) in place of the transform's third row.
TEST_F(PlaceTest, UprightBodyHasTheVerticalThirdAxis) {
    const std::uint32_t cell = 0x80146000u, body = 0x80147000u;
    store_u32(ram, info + 8, cell);
    store_u32(ram, cell, body);
    // The third row is (0, -1, 0) here; with the fixture's own (0, 0, 1) both flag values would
    // give the same answer.
    transform(world, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    for (auto [flags, want_y, want_z] : {std::tuple{8u, 0.0f, 1.0f}, {0u, -1.0f, 0.0f}}) {
        store_u32(ram, body + 8, flags);
        command(61, {});
        run(func_8004C674);
        expect_vec(0.0f, want_y, want_z);
    }
}

TEST_F(PlaceTest, PartSlots) {
    const std::uint32_t model = 0x80148000u, parts = 0x80149000u, part = 0x8014A000u, part_world = 0x8014B000u;
    store_u32(ram, info, model);
    store_u32(ram, model + 0x90, parts);
    // Part entries are 20 bytes long, so slot 2 lies 40 bytes into the array.
    store_u32(ram, parts + 20 * 2, part);
    store_u32(ram, part + 0x24, part_world);
    transform(part_world, {7, 8, 9}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    command(71, {int_op(2)});
    run(func_8004C674);
    expect_vec(7, 8, 9, "a part with its object");
    // The slot is taken from the low byte: 0x101 selects slot 1, whose entry was never filled.
    command(71, {int_op(0x101)});  // slot 1: empty entry, the target itself
    run(func_8004C674);
    expect_vec(1, 2, 3, "an empty part entry");
    // Slot 255: nothing, and the rest of the operand list is passed over.
    TARVO_REPLACE(doubles, func_80043E30, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 0x100); });
    command(71, {int_op(255)});
    // The skip routine's answer is returned as it is: it starts at kOps + 8, after the slot
    // operand, and the double adds 0x100.
    EXPECT_EQ(run(func_8004C674), kOps + 8 + 0x100);
    expect_vec(0, 0, 0);
    EXPECT_EQ(doubles.count("func_80043E30"), 1u);
    // Id 62 has no axis: the operand pointer stays put and error 39 is raised. The list holds that
    // one error, so slot 255 reported none.
    command(62, {});
    EXPECT_EQ(run(func_8004C674), kOps);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
}

TEST_F(PlaceTest, PositionOfTheTargetAndOfAPointReference) {
    command(1, {});
    EXPECT_EQ(run(func_8004E130), kOps);
    expect_vec(1, 2, 3);
    command(0, {});
    EXPECT_EQ(run(func_8004E250), kOps);
    expect_vec(1, 2, 3, "id 0");

    const std::uint32_t pref = 0x80160000u;
    // The point's coordinates sit at +0, +4 and +8, and the word at +0x10 names the object it is
    // attached to. While that word is zero the coordinates are taken as they stand.
    store_f32(ram, pref, 5);
    store_f32(ram, pref + 4, 6);
    store_f32(ram, pref + 8, 7);
    // Writes numbers ten times the stored ones through a1, so a converted point can't be mistaken
    // for the raw one.
    TARVO_REPLACE(doubles, func_80058FE8, [](std::uint8_t* r, cpu_context* c) {
        store_f32(r, reg_u32(c, a1), 50);
        store_f32(r, reg_u32(c, a1) + 4, 60);
        store_f32(r, reg_u32(c, a1) + 8, 70);
    });
    command(1, {int_op(static_cast<std::int32_t>(pref))});
    EXPECT_EQ(run(func_8004E1B8), kOps + 8);
    expect_vec(5, 6, 7, "world point");
    store_u32(ram, pref + 0x10, target);
    run(func_8004E1B8);
    expect_vec(50, 60, 70, "attached point");
    command(1, {int_op(0)});
    run(func_8004E1B8);
    expect_vec(0, 0, 0, "null reference");
    // One call in all: neither the world point nor the null reference goes through the conversion.
    EXPECT_EQ(doubles.count("func_80058FE8"), 1u);
}

TEST_F(PlaceTest, RelativeCoordinateModes) {
    std::vector<std::uint32_t> modes;
    TARVO_REPLACE(doubles, func_80045A34, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), other);
        modes.push_back(reg_u32(c, a2));
        set_ret_f32(c, 2.5f);
    });
    // Ids 7 to 10 repeat the modes of 2 to 5 with 0x80 added, for example 4 gives mode 4 and 9
    // gives 132. Ids 6 and 12 both pass mode 0. Id 11 is left out because it calls another
    // function.
    for (std::uint32_t id : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 12u}) {
        command(id, {int_op(static_cast<std::int32_t>(ref))});
        EXPECT_EQ(run(func_8004E250), kOps + 8);
        EXPECT_EQ(result_f(), 2.5f);
        EXPECT_EQ(tag(), 8u);
    }
    EXPECT_EQ(modes, (std::vector<std::uint32_t>{1, 2, 4, 3, 0, 129, 130, 132, 131, 0}));
    TARVO_REPLACE(doubles, func_800458B0, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), target);
        EXPECT_EQ(reg_u32(c, a1), 0x80160000u);
        set_ret_f32(c, 9.0f);
    });
    // The operand word reaches a1 unchanged here, without the reference lookup the other ids use.
    command(11, {int_op(0x80160000)});
    EXPECT_EQ(run(func_8004E250), kOps + 8);
    EXPECT_EQ(result_f(), 9.0f);
}

TEST_F(PlaceTest, DistancesToAnObjectOperand) {
    // Positions (1,2,3) and (4,6,3): distance 5.
    command(1, {int_op(static_cast<std::int32_t>(ref))});
    EXPECT_EQ(run(func_8004E010), kOps + 8);
    EXPECT_FLOAT_EQ(result_f(), 5.0f);
    EXPECT_EQ(tag(), 8u);
    EXPECT_EQ(run(func_8004DD78), kOps + 8);
    EXPECT_FLOAT_EQ(result_f(), 5.0f);
    // With an offset (1, 0, 0) in the other object's axes, its offset point is (4,7,3).
    const std::uint32_t off = 0x80153000u;
    // The offset is found through a pointer at object + 0x34. Until it is stored, both distance
    // functions agree on 5.
    store_u32(ram, other + 0x34, off);
    store_f32(ram, off, 1.0f);
    run(func_8004DD78);
    // From (1, 2, 3) to (4, 7, 3) the difference is (3, 5, 0), hence 9 + 25 under the root.
    EXPECT_FLOAT_EQ(result_f(), std::sqrt(9.0f + 25.0f));
    run(func_8004E010);
    EXPECT_FLOAT_EQ(result_f(), 5.0f) << "positions only";
}

TEST_F(PlaceTest, ZeroOperandWordTakesTheConstant) {
    store_f32(ram, 0x800C6B48u, 1234.5f);
    // The second word is the bit pattern of -0.0f, which a plain integer comparison with zero
    // would miss. Both must answer the constant without looking up an object.
    for (std::uint32_t w : {0u, 0x80000000u}) {
        command(1, {Operand{w, 0, 0, 11}});
        run(func_8004E010);
        EXPECT_EQ(result_f(), 1234.5f) << w;
        EXPECT_EQ(doubles.count("func_80035F00"), 0u);
    }
}

TEST_F(PlaceTest, NullObjectReferencesGiveZero) {
    for (TranslatedFunc f : {func_8004DD78, func_8004E250}) {
        command(5, {Operand{0, 0, 0, 11}});
        // A nonzero number is left in the result cell first, so the zero has to be written by the
        // function under test.
        store_f32(ram, kValue, 3.0f);
        run(f);
        EXPECT_EQ(result_f(), 0.0f);
        EXPECT_EQ(tag(), 8u);
    }
}

}  // namespace
