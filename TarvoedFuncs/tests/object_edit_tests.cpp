// The transform action handler of the game's scripts: operand forms, the edits it makes through
// the game's transform routines (replaced here by small stand-ins) and the commit that follows.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// The command id is at kCommand and its operands start 8 bytes later. The owner's word at +0x04
// leads to kInfo, whose first word leads to the model, and the model's word at +0x90 leads to the
// part table.
constexpr std::uint32_t kCommand = 0x80110000u, kOps = kCommand + 8, kOwner = 0x80120000u, kValue = 0x80130000u;
constexpr std::uint32_t kInfo = 0x80121000u, kWorld = 0x80122000u, kModel = 0x80123000u, kParts = 0x80124000u;
// The handle's first word points to the body. The word at kStamp is what a commit copies to +0x28
// of the edited object.
constexpr std::uint32_t kHandle = 0x80125000u, kBody = 0x80126000u, kStamp = 0x800EB84Cu;
// A second object with its own part table, used by the copy tests, and the reference through which
// a command names it.
constexpr std::uint32_t kOther = 0x80150000u, kOtherInfo = 0x80151000u, kOtherModel = 0x80152000u,
                        kOtherParts = 0x80153000u, kPartObj = 0x80154000u, kPartWorld = 0x80155000u,
                        kRef = 0x80156000u, kOptions = 0x80157000u;

// The four words an evaluated operand leaves in the value buffer. The last is the type tag: 6 for
// an integer, 8 for a float, 21 for a vector.
struct Operand {
    std::uint32_t x = 0, y = 0, z = 0, tag = 6;
};
Operand int_op(std::int32_t v) { return {static_cast<std::uint32_t>(v), 0, 0, 6}; }
Operand float_op(float f) { return {std::bit_cast<std::uint32_t>(f), 0, 0, 8}; }
Operand vec_op(float x, float y, float z) {
    return {std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(z), 21};
}
struct V3 {
    float x, y, z;
};
V3 vec_at(const std::uint8_t* r, std::uint32_t a) { return {load_f32(r, a), load_f32(r, a + 4), load_f32(r, a + 8)}; }
void put_vec(std::uint8_t* r, std::uint32_t a, V3 v) {
    store_f32(r, a, v.x);
    store_f32(r, a + 4, v.y);
    store_f32(r, a + 8, v.z);
}
// The tolerance is needed because the cosine of a quarter turn in float is a tiny number and not
// exactly 0.
void expect_vec(V3 got, V3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}
// A transform of kind 3 with the given rows and position.
void put_transform(std::uint8_t* r, std::uint32_t t, V3 r0, V3 r1, V3 r2, V3 pos) {
    store_u32(r, t, 3);
    put_vec(r, t + 0x04, pos);
    put_vec(r, t + 0x10, r0);
    put_vec(r, t + 0x1C, r1);
    put_vec(r, t + 0x28, r2);
}
// Sums the rows weighted by the components of v, so the rows are the object's own axes. With rows
// (0,1,0), (-1,0,0), (0,0,1) the vector (1,0,0) becomes (0,1,0).
V3 rotate(const std::uint8_t* r, std::uint32_t t, V3 v) {
    const V3 a = vec_at(r, t + 0x10), b = vec_at(r, t + 0x1C), c = vec_at(r, t + 0x28);
    return {v.x * a.x + v.y * b.x + v.z * c.x, v.x * a.y + v.y * b.y + v.z * c.y, v.x * a.z + v.y * b.z + v.z * c.z};
}

// Runs a handler on one owner with a small memory layout. The doubles do the vector work for real
// where a test checks the result, and only record their arguments elsewhere. Their call list grows
// through the whole test, so loops must compare against an earlier count.
class ObjectEdit : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::map<std::uint32_t, Operand> operands;
    // The object each operand was evaluated for, in call order; it changes when a command names
    // another object.
    std::vector<std::uint32_t> eval_owners;
    // The option word that func_80035F34 returns.
    std::uint32_t options = 0;
    std::vector<std::uint8_t> copy_seen;  // the transform the frame mapping was given

    void SetUp() override {
        store_u32(ram, kOwner + 0x04, kInfo);
        store_u32(ram, kOwner + 0x24, kWorld);
        store_u32(ram, kInfo + 0x00, kModel);
        store_u32(ram, kModel + 0x90, kParts);
        put_transform(ram, kWorld, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30});
        store_u32(ram, kStamp, 0x1234);

        // Stands in for the operand evaluator: it writes four words to the value buffer and
        // returns the next token, 8 bytes on. A handler that reads more operands than the command
        // has hits the assertion, so reading too far cannot pass unnoticed.
        TARVO_REPLACE(doubles, func_80044120, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t tok = reg_u32(c, a1), val = reg_u32(c, a2);
            eval_owners.push_back(reg_u32(c, a0));
            const auto it = operands.find(tok);
            ASSERT_NE(it, operands.end()) << std::hex << "no operand at " << tok;
            store_u32(r, val, it->second.x);
            store_u32(r, val + 4, it->second.y);
            store_u32(r, val + 8, it->second.z);
            store_u32(r, val + 12, it->second.tag);
            set_ret(c, tok + 8);
        });
        TARVO_REPLACE(doubles, func_8004A530, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
        // Without a pending target the owner is the target.
        TARVO_REPLACE(doubles, func_80050C18, [](std::uint8_t* r, cpu_context* c) {
            // A nonzero word at 0x800C05E0 leaves the target slot as the handler set it up, which
            // is how a test gets a command without a target.
            if (load_u32(r, 0x800C05E0u) == 0) store_u32(r, reg_u32(c, a2), reg_u32(c, a1));
        });
        // Adds 0x100 to the token, far more than the operands of a command here take up, so a
        // result with that offset shows that the rest was passed over and not read.
        TARVO_REPLACE(doubles, func_80043E30, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 0x100); });
        // Resolves a reference by reading its word at +8, and gives 0 for a null reference.
        TARVO_REPLACE(doubles, func_80035F00, [](std::uint8_t* r, cpu_context* c) {
            set_ret(c, reg_u32(c, a0) ? load_u32(r, reg_u32(c, a0) + 8) : 0u);
        });
        TARVO_REPLACE(doubles, func_80035F34, [this](std::uint8_t*, cpu_context* c) { set_ret(c, options); });
        TARVO_REPLACE(doubles, func_80003660, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::cos(fpr_f32(c, 12))); });
        TARVO_REPLACE(doubles, func_80003B30, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::sin(fpr_f32(c, 12))); });
        TARVO_REPLACE(doubles, func_8007C9B4, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t t = reg_u32(c, a0);
            put_vec(r, reg_u32(c, a1), vec_at(r, t + 0x10));
            put_vec(r, reg_u32(c, a2), vec_at(r, t + 0x1C));
            put_vec(r, reg_u32(c, a3), vec_at(r, t + 0x28));
        });
        TARVO_REPLACE(doubles, func_8007C6D4, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t t = reg_u32(c, a0);
            put_vec(r, t + 0x10, vec_at(r, reg_u32(c, a1)));
            put_vec(r, t + 0x1C, vec_at(r, reg_u32(c, a2)));
            put_vec(r, t + 0x28, vec_at(r, reg_u32(c, a3)));
        });
        // The transform is saved byte by byte at the moment of the call, since the handler's
        // buffer may hold something else once the run is over.
        TARVO_REPLACE(doubles, func_8007AADC, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t t = reg_u32(c, a1);
            copy_seen.clear();
            for (std::uint32_t k = 0; k < 0x58; ++k) copy_seen.push_back(load_u8(r, t + k));
            put_vec(r, reg_u32(c, a0), rotate(r, t, vec_at(r, reg_u32(c, a2))));
        });
        TARVO_REPLACE(doubles, func_8007ABC0, [](std::uint8_t* r, cpu_context* c) {
            put_vec(r, reg_u32(c, a0), rotate(r, reg_u32(c, a1), vec_at(r, reg_u32(c, a2))));
        });
        TARVO_REPLACE(doubles, func_8007D0B8, [](std::uint8_t* r, cpu_context* c) {
            put_vec(r, reg_u32(c, a0) + 4, vec_at(r, reg_u32(c, a1)));
        });
        TARVO_REPLACE(doubles, func_8007D0EC, [](std::uint8_t* r, cpu_context* c) {
            put_vec(r, reg_u32(c, a1), vec_at(r, reg_u32(c, a0) + 4));
        });
        TARVO_REPLACE(doubles, func_8007C064);
        TARVO_REPLACE(doubles, func_8007CA1C);
        TARVO_REPLACE(doubles, func_8006A7FC);
        TARVO_REPLACE(doubles, func_8006A3E8);
        TARVO_REPLACE(doubles, func_8006A4C0);
        // Hands out pointers to the three rows inside the transform, unlike func_8007C9B4, which
        // copies them; writes through these pointers change the transform at once.
        TARVO_REPLACE(doubles, func_8007CA00, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t t = reg_u32(c, a0);
            store_u32(r, reg_u32(c, a1), t + 0x10);
            store_u32(r, reg_u32(c, a2), t + 0x1C);
            store_u32(r, reg_u32(c, a3), t + 0x28);
        });
        TARVO_REPLACE(doubles, func_800A25C4);
        TARVO_REPLACE(doubles, func_800A2828);
    }
    // Places the operands 8 bytes apart from kOps. Older entries are not removed, so a test that
    // issues several commands clears the map first, or a leftover operand could hide a read past
    // the end.
    void command(std::uint32_t id, std::initializer_list<Operand> ops) {
        store_u32(ram, kCommand, id);
        std::uint32_t t = kOps;
        for (const Operand& o : ops) {
            operands[t] = o;
            t += 8;
        }
    }
    // Returns the token address at which the handler says the script goes on; kOps + 16, for
    // example, means two operands were consumed. Without an argument the edit handler
    // func_80052BA0 is run.
    std::uint32_t run(TranslatedFunc f = func_80052BA0) {
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        set_reg(&ctx, a2, kValue);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
    void give_body() {
        store_u32(ram, kInfo + 0x08, kHandle);
        store_u32(ram, kHandle, kBody);
    }
    // The names of the calls after target resolution and the operands.
    std::vector<std::string> edits() const {
        std::vector<std::string> v;
        for (const auto& c : doubles.calls())
            if (c.name != "func_80044120" && c.name != "func_8004A530" && c.name != "func_80050C18") v.push_back(c.name);
        return v;
    }
    V3 row(int k) const { return vec_at(ram, kWorld + 0x10 + 12 * k); }
};

// These ids lie next to those the handler serves. The target is still resolved and one operand
// read, so the result moves by 8 although the command has two, but the stamp at +0x28 stays 0.
TEST_F(ObjectEdit, IdsOutsideTheServedSetOnlyEvaluateTheirFirstOperand) {
    for (std::uint32_t id : {45u, 54u, 56u, 63u, 69u, 72u}) {
        operands.clear();
        command(id, {int_op(1), int_op(2)});
        const std::size_t before = doubles.calls().size();
        EXPECT_EQ(run(), kOps + 8) << id;
        std::vector<std::string> after;
        for (std::size_t i = before; i < doubles.calls().size(); ++i) after.push_back(doubles.calls()[i].name);
        EXPECT_EQ(after, (std::vector<std::string>{"func_8004A530", "func_80050C18", "func_80044120"})) << id;
        EXPECT_EQ(load_u32(ram, kOwner + 0x28), 0u) << id;
    }
}

// The order of the calls is part of the check: the transform and the body get the position first,
// then the commit updates the object and its descendants, and the body is matched to the finished
// transform last.
TEST_F(ObjectEdit, PositionGoesToTransformAndBodyThenCommits) {
    give_body();
    command(46, {vec_op(1, 2, 3)});
    EXPECT_EQ(run(), kOps + 8);
    expect_vec(vec_at(ram, kWorld + 4), {1, 2, 3}, "position");
    EXPECT_EQ(load_u32(ram, kOwner + 0x28), 0x1234u);
    EXPECT_EQ(edits(), (std::vector<std::string>{"func_8007D0B8", "func_8006A7FC", "func_800A25C4", "func_800A2828",
                                                 "func_8006A3E8"}));
    EXPECT_EQ(doubles.calls_of("func_8006A7FC")[0].a[0], kBody);
    EXPECT_EQ(doubles.calls_of("func_8006A3E8")[0].a[0], kBody);
    EXPECT_EQ(doubles.calls_of("func_8006A3E8")[0].a[1], kWorld);
}

// The handle itself is set but its first word is 0, so testing only the handle would send a null
// body to both routines.
TEST_F(ObjectEdit, HandleWithoutBodyIsNotFollowed) {
    store_u32(ram, kInfo + 0x08, kHandle);  // the handle's word is 0
    command(46, {vec_op(1, 2, 3)});
    run();
    EXPECT_EQ(doubles.count("func_8006A7FC"), 0u);
    EXPECT_EQ(doubles.count("func_8006A3E8"), 0u);
}

// The second operand picks the axes. With 0 the offset (1,0,0) is turned by the rows into (0,1,0),
// so the position goes from (10,0,0) to (10,1,0). With 1 it is added unchanged, giving (11,1,0),
// and func_8007AADC is not called again.
TEST_F(ObjectEdit, MoveInOwnAxesOrInWorldAxes) {
    // Turned 90 degrees about z: the own first axis is the world y axis.
    put_transform(ram, kWorld, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 0, 0});
    std::vector<std::uint8_t> before;
    for (std::uint32_t k = 0; k < 0x58; ++k) before.push_back(load_u8(ram, kWorld + k));
    command(48, {vec_op(1, 0, 0), int_op(0)});
    EXPECT_EQ(run(), kOps + 16);
    expect_vec(vec_at(ram, kWorld + 4), {10, 1, 0}, "own axes");
    EXPECT_EQ(copy_seen, before) << "the axes are taken from a copy made before the edit";

    operands.clear();
    command(48, {vec_op(1, 0, 0), int_op(1)});
    run();
    expect_vec(vec_at(ram, kWorld + 4), {11, 1, 0}, "world axes");
    EXPECT_EQ(doubles.count("func_8007AADC"), 1u);
}

// One case of command 49: operand v, the three rows before the call and the rows wanted after it.
struct AxisCase {
    const char* name;
    V3 v, r0, r1, r2;
    V3 want0, want1, want2;
};

TEST_F(ObjectEdit, PointSecondAxis) {
    // In each case the wanted first row is the cross product of the second and third. For the
    // third case v = (0,0,-1) turns the second row into (0,0,1), the old second axis (0,1,0)
    // becomes the third row, and (0,0,1) x (0,1,0) = (-1,0,0).
    const AxisCase cases[] = {
        {"zero vector keeps the second axis", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"third axis keeps a non-positive z", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0},
         {0, 0, -1}},
        {"along z takes the old second axis", {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 1},
         {0, 1, 0}},
        {"along z with the second axis near z takes the third", {0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0},
         {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"direction is negated and normalised", {0, -3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0},
         {0, 0, 1}},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        operands.clear();
        put_transform(ram, kWorld, c.r0, c.r1, c.r2, {0, 0, 0});
        command(49, {vec_op(c.v.x, c.v.y, c.v.z)});
        EXPECT_EQ(run(), kOps + 8);
        expect_vec(row(0), c.want0, "row 0");
        expect_vec(row(1), c.want1, "row 1");
        expect_vec(row(2), c.want2, "row 2");
    }
}

TEST_F(ObjectEdit, TurnsAboutOwnAxes) {
    struct Case {
        std::uint32_t id;
        V3 want0, want1, want2;
    };
    // Ids 50, 51 and 52 keep the first, second and third row and turn the other two. The sense is
    // not the same for all: 50 and 52 follow the right-hand rule, whereas 51 takes the first axis
    // to +z, the opposite way.
    const Case cases[] = {{50, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                          {51, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
                          {52, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        operands.clear();
        put_transform(ram, kWorld, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
        command(c.id, {int_op(90)});
        run();
        expect_vec(row(0), c.want0, "row 0");
        expect_vec(row(1), c.want1, "row 1");
        expect_vec(row(2), c.want2, "row 2");
    }
    // A turn is composed with the current rotation.
    operands.clear();
    // The rows are left from the last case on purpose, so this second quarter turn makes a half
    // turn and the first row becomes (-1,0,0). It also covers an angle given as a float, where the
    // cases use integers.
    command(52, {float_op(90.0f)});
    run();
    expect_vec(row(0), {-1, 0, 0}, "twice about z");
}

// The axis (0,0,2) must arrive with length 1. The angle is compared by its exact bits, so the
// handler has to multiply the degrees by this very constant in single precision and pass the
// negated product.
TEST_F(ObjectEdit, TurnAboutWorldAxisNegatesAngleAndNormalisesAxis) {
    command(53, {vec_op(0, 0, 2), int_op(90)});
    EXPECT_EQ(run(), kOps + 16);
    const auto calls = doubles.calls_of("func_8007C064");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a[0], kWorld);
    expect_vec(vec_at(ram, calls[0].a[1]), {0, 0, 1}, "axis");
    EXPECT_EQ(calls[0].a[2], std::bit_cast<std::uint32_t>(-(90.0f * std::bit_cast<float>(0x3C8EFA35u))));
}

// Bit 0x8 at owner +0x30 makes the scale uniform: the x value 2 is used on the whole diagonal and
// 5 and 7 are ignored.
TEST_F(ObjectEdit, ScaleWithoutBodyUsesExtraRowsUniformWhenFlagged) {
    store_u32(ram, kOwner + 0x30, 0x8);
    command(55, {vec_op(2, 5, 7)});
    run();
    const auto calls = doubles.calls_of("func_8007CA1C");
    ASSERT_EQ(calls.size(), 1u);
    expect_vec(vec_at(ram, calls[0].a[1]), {2, 0, 0}, "row 0");
    expect_vec(vec_at(ram, calls[0].a[2]), {0, 2, 0}, "row 1");
    expect_vec(vec_at(ram, calls[0].a[3]), {0, 0, 2}, "row 2");
}

// With a body the three factors stay separate and are written to body +0x48. Bit 0x1000 is added
// to the body's flags, and the bit 0x1 that was there must survive: 0x1 | 0x1000 = 0x1001.
TEST_F(ObjectEdit, ScaleWithBodyGoesToBody) {
    give_body();
    store_u32(ram, kBody + 0x0C, 0x1);
    command(55, {vec_op(2, 5, 7)});
    run();
    EXPECT_EQ(doubles.count("func_8007CA1C"), 0u);
    expect_vec(vec_at(ram, kBody + 0x48), {2, 5, 7}, "body scale");
    EXPECT_EQ(load_u32(ram, kBody + 0x0C), 0x1001u);
    EXPECT_EQ(doubles.count("func_8006A3E8"), 1u);
}

// Bit 0x4 at owner +0x30 refuses the scale, yet the operand must still be consumed or the script
// would go on in the wrong place.
TEST_F(ObjectEdit, ScaleRefusedByFlagMakesNoCommit) {
    store_u32(ram, kOwner + 0x30, 0x4);
    command(55, {vec_op(2, 5, 7)});
    EXPECT_EQ(run(), kOps + 8);
    EXPECT_TRUE(edits().empty());
    EXPECT_EQ(load_u32(ram, kOwner + 0x28), 0u);
}

// Adds a second object reachable through kRef: its word at +0x04 leads to a record whose word at
// +0x08 is the object. Part 3 sits at 3 * 20 = 60 bytes in the part table and keeps its transform
// pointer at +0x24.
class ObjectEditCopy : public ObjectEdit {
protected:
    void SetUp() override {
        ObjectEdit::SetUp();
        store_u32(ram, kRef + 0x04, kOptions);
        store_u32(ram, kOptions + 0x08, kOther);
        store_u32(ram, kOther + 0x04, kOtherInfo);
        store_u32(ram, kOtherInfo + 0x00, kOtherModel);
        store_u32(ram, kOtherModel + 0x90, kOtherParts);
        store_u32(ram, kOtherParts + 20 * 3, kPartObj);
        store_u32(ram, kPartObj + 0x24, kPartWorld);
        // Each word holds its own offset, so a word that is missed or copied to the wrong place
        // shows up.
        for (std::uint32_t k = 0; k < 0x58; k += 4) store_u32(ram, kPartWorld + k, 0xA0000000u + k);
    }
};

TEST_F(ObjectEditCopy, CopiesPartTransformOfNamedObject) {
    command(47, {int_op(static_cast<std::int32_t>(kRef)), int_op(3)});
    EXPECT_EQ(run(), kOps + 16);
    for (std::uint32_t k = 0; k < 0x58; k += 4) EXPECT_EQ(load_u32(ram, kWorld + k), 0xA0000000u + k) << k;
    EXPECT_EQ(eval_owners, (std::vector<std::uint32_t>{kOwner, kOther})) << "the part index is read for the named object";
    EXPECT_EQ(load_u32(ram, kOwner + 0x28), 0x1234u);
}

// The offset tells how far the handler got. Part 4 is found missing after both operands, so the
// skip starts at kOps + 16; a reference to the target itself or to nothing is known after the
// first one, so it starts at kOps + 8.
TEST_F(ObjectEditCopy, MissingPartOrSelfPassesOverTheRest) {
    command(47, {int_op(static_cast<std::int32_t>(kRef)), int_op(4)});
    EXPECT_EQ(run(), kOps + 16 + 0x100);
    EXPECT_EQ(doubles.calls_of("func_80043E30")[0].a[0], kOps + 16);
    EXPECT_EQ(load_u32(ram, kWorld + 0x10), std::bit_cast<std::uint32_t>(1.0f));

    store_u32(ram, kOptions + 0x08, kOwner);  // names the target itself
    EXPECT_EQ(run(), kOps + 8 + 0x100);
    store_u32(ram, kRef + 0x04, 0);  // names nothing
    EXPECT_EQ(run(), kOps + 8 + 0x100);
    EXPECT_EQ(load_u32(ram, kOwner + 0x28), 0u);
}

// The index 2 selects the entry at 2 * 20 = 40 bytes. The stamp goes to the part and not to the
// owner, and the byte at model +0xE8 is set to 1.
TEST_F(ObjectEdit, PartTurnEditsThePartAndMarksTheModel) {
    constexpr std::uint32_t kPart = 0x80160000u, kPartT = 0x80161000u;
    store_u32(ram, kParts + 20 * 2, kPart);
    store_u32(ram, kPart + 0x24, kPartT);
    put_transform(ram, kPartT, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
    give_body();
    command(71, {int_op(2), int_op(90)});
    EXPECT_EQ(run(), kOps + 16);
    expect_vec(vec_at(ram, kPartT + 0x10), {0, 1, 0}, "part row 0");
    expect_vec(row(0), {1, 0, 0}, "owner untouched");
    EXPECT_EQ(load_u32(ram, kPart + 0x28), 0x1234u);
    EXPECT_EQ(load_u8(ram, kModel + 0xE8), 1u);
    EXPECT_EQ(doubles.count("func_8006A3E8"), 0u) << "a part has no body to follow it";
    EXPECT_EQ(doubles.calls_of("func_800A25C4")[0].a[0], kPart);
}

// Index 255 means no part, and the rest is skipped as soon as it is read: after one operand for id
// 71, after two for id 70, where the vector comes first. An empty table entry such as 5 differs,
// as all three operands are read and no skip is made, but nothing is edited or marked.
TEST_F(ObjectEdit, PartIndexNoneOrMissingPart) {
    command(71, {int_op(255), int_op(90)});
    EXPECT_EQ(run(), kOps + 8 + 0x100);
    operands.clear();
    command(70, {vec_op(0, 0, 1), int_op(255), int_op(0)});
    EXPECT_EQ(run(), kOps + 16 + 0x100);
    operands.clear();
    command(70, {vec_op(0, 0, 1), int_op(5), int_op(0)});
    EXPECT_EQ(run(), kOps + 24);
    EXPECT_EQ(load_u8(ram, kModel + 0xE8), 0u);
    EXPECT_EQ(doubles.count("func_800A25C4"), 0u);
}

TEST_F(ObjectEdit, DescendantsRefreshByKindAndOptions) {
    struct Case {
        std::uint32_t kind, options;
        bool body, refresh;
    };
    // Kind 1 refreshes whatever the options say. Kind 2 needs bit 0x2, and if there is a body bit
    // 0x8000 as well, so 0x2 is enough without a body while with one only 0x8002 works.
    const Case cases[] = {{1, 0, false, true},       {2, 0, false, false},     {2, 0x2, false, true},
                          {2, 0x2, true, false},     {2, 0x8002, true, true},  {2, 0x8000, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.options << " " << c.body);
        Doubles* d = &doubles;
        const std::size_t before = d->count("func_800A2828");
        store_u32(ram, kOwner, c.kind);
        options = c.options;
        store_u32(ram, kInfo + 0x08, c.body ? kHandle : 0u);
        store_u32(ram, kHandle, kBody);
        operands.clear();
        command(46, {vec_op(1, 2, 3)});
        run();
        EXPECT_EQ(d->count("func_800A2828") - before, c.refresh ? 1u : 0u);
    }
}

// ---- orientation from two directions and an axis code

struct OrientCase {
    // One case of command 54: the axis code, directions a and b, and the rows before and after.
    const char* name;
    std::uint32_t code;
    V3 a, b;
    V3 r0, r1, r2;  // rows before
    V3 want0, want1, want2;
};

TEST_F(ObjectEdit, OrientFromTwoDirections) {
    const V3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    // The code tells which axes the two directions stand for. In the first case A = (0,0,5) is
    // normalised to row 0, the hint crossed with it gives row 1, (0,1,0) x (0,0,1) = (1,0,0), and
    // row 0 x row 1 gives row 2, (0,1,0). In the parallel case that first product is zero, so row
    // 1 stays (0,1,0), and row 2 becomes the product of two equal rows, which is zero.
    const OrientCase cases[] = {
        {"code 4: A is X, hint Z", 4, {0, 0, 5}, {0, 1, 0}, x, y, z, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"code 0: A is Y, negated", 0, {0, 1, 0}, {0, 0, 1}, x, y, z, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {"code 2: zero A takes Z as it is", 2, {0, 0, 0}, {0, 1, 0}, x, y, z, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {"code 3: zero hint takes X", 3, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, z, {0, 1, 0}, {-1, 0, 0},
         {0, 0, 1}},
        {"code 7: A goes to the first row alone", 7, {0, 3, 0}, {1, 0, 0}, x, y, z, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}},
        {"parallel: the first derived row keeps its value", 4, {0, 1, 0}, {0, 2, 0}, x, y, z, {0, 1, 0}, {0, 1, 0},
         {0, 0, 0}},
    };
    for (const OrientCase& c : cases) {
        SCOPED_TRACE(c.name);
        operands.clear();
        put_transform(ram, kWorld, c.r0, c.r1, c.r2, {0, 0, 0});
        command(54, {vec_op(c.a.x, c.a.y, c.a.z), vec_op(c.b.x, c.b.y, c.b.z), int_op(static_cast<std::int32_t>(c.code))});
        EXPECT_EQ(run(func_80051AA8), kOps + 24);
        expect_vec(row(0), c.want0, "row 0");
        expect_vec(row(1), c.want1, "row 1");
        expect_vec(row(2), c.want2, "row 2");
    }
}

// Unlike func_80052BA0, this handler makes no func_800A2828 call and leaves +0x28 alone; the body
// is still matched to the transform at the end.
TEST_F(ObjectEdit, OrientLetsBodyFollowWithoutStampOrRefresh) {
    give_body();
    command(54, {vec_op(0, 0, 5), vec_op(0, 1, 0), int_op(4)});
    run(func_80051AA8);
    EXPECT_EQ(edits(), (std::vector<std::string>{"func_8007C9B4", "func_8007C6D4", "func_800A25C4", "func_8006A3E8"}));
    EXPECT_EQ(load_u32(ram, kOwner + 0x28), 0u);
}

// For an id it does not serve this handler returns the token it was given and evaluates nothing,
// where func_80052BA0 would read one operand. For id 72 a part index of 255 ends the reading after
// one operand.
TEST_F(ObjectEdit, OrientOtherIdsAndPartIndexNone) {
    command(55, {vec_op(0, 0, 5)});
    EXPECT_EQ(run(func_80051AA8), kOps);
    EXPECT_TRUE(eval_owners.empty());
    operands.clear();
    command(72, {int_op(255), int_op(0), vec_op(0, 0, 1), vec_op(0, 1, 0), int_op(4)});
    EXPECT_EQ(run(func_80051AA8), kOps + 8 + 0x100);
    EXPECT_EQ(eval_owners.size(), 1u);
}

// With the second operand 0 both directions are given in the owner's axes. The owner's rows turn
// (1,0,0) into (0,1,0) and leave (0,0,1) as it is; code 4 then makes the first the part's X, and Z
// x X = (-1,0,0) its Y. Five operands take 40 bytes.
TEST_F(ObjectEdit, OrientPartInOwnerAxes) {
    constexpr std::uint32_t kPart = 0x80160000u, kPartT = 0x80161000u;
    store_u32(ram, kParts + 20 * 1, kPart);
    store_u32(ram, kPart + 0x24, kPartT);
    put_transform(ram, kPartT, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0});
    // The owner is turned 90 degrees about z: its first axis is world y.
    put_transform(ram, kWorld, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0});
    give_body();
    command(72, {int_op(1), int_op(0), vec_op(1, 0, 0), vec_op(0, 0, 1), int_op(4)});
    EXPECT_EQ(run(func_80051AA8), kOps + 40);
    expect_vec(vec_at(ram, kPartT + 0x10), {0, 1, 0}, "part X along the owner's first axis");
    expect_vec(vec_at(ram, kPartT + 0x1C), {-1, 0, 0}, "part Y");
    expect_vec(vec_at(ram, kPartT + 0x28), {0, 0, 1}, "part Z");
    EXPECT_EQ(load_u8(ram, kModel + 0xE8), 1u);
    EXPECT_EQ(doubles.count("func_8006A3E8"), 0u);
    EXPECT_EQ(doubles.calls_of("func_800A25C4")[0].a[0], kPart);
}

// ---- facing a horizontal direction

struct FaceCase {
    // One case of command 40. The first row before the call is (1,0,0) in each, and the third row
    // wanted is (0,0,1) in each, so neither is listed.
    const char* name;
    V3 v, r1, r2;
    V3 want0, want1;
};

TEST_F(ObjectEdit, FaceHorizontalDirection) {
    constexpr std::uint32_t kLocal = 0x80127000u;
    store_u32(ram, kOwner + 0x20, kLocal);
    // For (3,4,9) the z is dropped and (3,4) divided by its length 5; the second row is the
    // negated result (-0.6,-0.8,0), and its cross product with z gives the first, (-0.8,0.6,0).
    // The flattened old second axis is used without a sign change, whereas the third axis (1,0,0)
    // is negated to (-1,0,0).
    const FaceCase cases[] = {
        {"direction is flattened and normalised", {3, 4, 9}, {0, 1, 0}, {0, 0, 1}, {-0.8f, 0.6f, 0}, {-0.6f, -0.8f, 0}},
        {"vertical direction uses the flattened second axis", {0, 0, 3}, {0.6f, 0.8f, 0.5f}, {0, 0, 1},
         {0.8f, -0.6f, 0}, {0.6f, 0.8f, 0}},
        {"second axis along z uses the third axis", {0, 0, 3}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        operands.clear();
        put_transform(ram, kWorld, {1, 0, 0}, c.r1, c.r2, {0, 0, 0});
        command(40, {vec_op(c.v.x, c.v.y, c.v.z)});
        EXPECT_EQ(run(func_8005289C), kOps + 8);
        expect_vec(row(0), c.want0, "row 0");
        expect_vec(row(1), c.want1, "row 1");
        expect_vec(row(2), {0, 0, 1}, "row 2");
        expect_vec(vec_at(ram, kLocal + 0x10), c.want0, "local row 0 without a parent");
    }
    EXPECT_EQ(load_u32(ram, kOwner + 0x28), 0x1234u);
}

// A parent of kind 2 makes the handler ask for the options, and with a body both bits of 0x8002
// are needed for the refresh. The body receives the new rows through func_8006A4C0: facing (1,0,0)
// makes the second row (-1,0,0) and so the first (0,1,0).
TEST_F(ObjectEdit, FaceCommitsByParentKindOptionsAndBody) {
    constexpr std::uint32_t kParent = 0x80128000u, kLocal = 0x80127000u;
    store_u32(ram, kOwner + 0x20, kLocal);
    store_u32(ram, kOwner + 0x1C, kParent);
    store_u32(ram, kParent, 0x2);
    options = 0x8002;
    give_body();
    command(40, {vec_op(1, 0, 0)});
    run(func_8005289C);
    EXPECT_EQ(edits(), (std::vector<std::string>{"func_8007C6D4", "func_800A25C4", "func_80035F34", "func_800A2828",
                                                 "func_8006A4C0"}));
    const auto body = doubles.calls_of("func_8006A4C0");
    EXPECT_EQ(body[0].a[0], kBody);
    expect_vec(vec_at(ram, body[0].a[1]), {0, 1, 0}, "body row 0");
}

// The operand is read even though there is no target, so the script stays in step, but no rows are
// written.
TEST_F(ObjectEdit, FaceWithTargetLeftPendingDoesNothing) {
    store_u32(ram, 0x800C05E0u, 0x80170000u);  // pending, and the command's flag is 0
    command(40, {vec_op(1, 0, 0)});
    EXPECT_EQ(run(func_8005289C), kOps + 8);
    EXPECT_EQ(doubles.count("func_8007C6D4"), 0u);
}

}  // namespace
