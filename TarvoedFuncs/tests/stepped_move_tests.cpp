// Stepped movement: the number of pieces, the two wrappers and the collision step of type A.
#include "physics_fixture.hpp"

namespace {
using namespace physics_test;

constexpr std::uint32_t B = 0x80100000u, N = 0x80200000u, kContacts = 0x80300000u;
constexpr std::uint32_t kStep = 0x800E1C14u, kSplitA = 0x800C0784u, kSplitB = 0x800C0788u, kPass = 0x800C0790u;

class SteppedMoveTest : public PhysicsTest {
protected:
    // Answers of the two node queries below; tests change them between calls to steer the
    // routines.
    std::uint32_t node_word = 0, interval = 1;
    void SetUp() override {
        store_f32(ram, kStep, 0.01f);
        store_u32(ram, 0x800C07A0u, kContacts);
        TARVO_REPLACE(doubles, func_80035F34, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), N);
            set_ret(c, node_word);
        });
        TARVO_REPLACE(doubles, func_80031298, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), N);
            set_ret(c, interval);
        });
        // The transform at B + 0x78 is the start of the move and the one at B + 0xD0 its end. Both
        // begin at the origin, so the x value a test writes to the end position is the length of
        // the move.
        put_transform(B + 0x78, 3, {0, 0, 0}, identity());
        put_transform(B + 0xD0, 3, {0, 0, 0}, identity());
    }
};

TEST_F(SteppedMoveTest, PiecesFromLengthOrFrameTime) {
    const struct {
        std::uint32_t word;
        float dx, dt, split;
        std::uint32_t want;
    } cases[] = {
        {0, 0.5f, 0.05f, 1.0f, 1},   // five steps, exactly 0.5: one piece
        {0, 0.51f, 0.05f, 1.0f, 2},
        {0, 3.0f, 0.04f, 1.0f, 1},   // fewer than five steps
        {0x80000000u, 1.8f, 0.01f, 2.0f, 5},
        {0x80000000u, 0.0f, 0.01f, 2.0f, 1},
    };
    // With the top bit of the node word set, the length counts even for a single time step, and
    // 1.8 gives five pieces. Without it, a length of 3.0 over four steps of 0.01 stays in one
    // piece. A move of no length still gives 1, never 0.
    for (const auto& c : cases) {
        node_word = c.word;
        put_vec(B + 0xD4, c.dx, 0, 0);
        EXPECT_EQ(call(func_800689C0, B, N, bits(c.dt), bits(c.split)), c.want) << c.dx << " " << c.dt;
    }
}

TEST_F(SteppedMoveTest, WrappersRunTheStepOncePerPiece) {
    const struct {
        TranslatedFunc wrapper, step;
        const char* step_name;
        std::uint32_t split;
        bool clears;
    } kinds[] = {{func_80068B38, func_8006C810, "func_8006C810", kSplitA, false},
                 {func_80068C40, func_8006EA80, "func_8006EA80", kSplitB, true}};
    for (const auto& k : kinds) {
        // Fresh doubles for each wrapper, so the exact counts below start from 0.
        Doubles local;
        std::vector<std::uint32_t> passes;
        local.replace(reinterpret_cast<const void*>(k.step), k.step_name, [&](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), B);
            EXPECT_EQ(reg_u32(c, a1), N);
            // Every piece gets the full frame time, not a third of it.
            EXPECT_EQ(reg_u32(c, a2), bits(0.05f));
            passes.push_back(load_u32(r, kPass));
            // Leaves a junk value behind each piece. The second wrapper clears the word before
            // pieces two and three but not before the first, which gives 7, 0, 0; the first
            // wrapper never clears it.
            store_u32(r, kPass, 7);
        });
        TARVO_REPLACE(local, func_800689C0, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a3), bits(2.0f));
            set_ret(c, 3);
        });
        store_f32(ram, k.split, 2.0f);
        store_u32(ram, kPass, 7);
        put_vec(B + 0x7C, 0, 0, 0);
        put_vec(B + 0xD4, 3, 0, 0);
        put_vec(B + 0x3C, 30, 0, 0);
        store_u32(ram, B + 0x0C, 0);
        call(k.wrapper, B, N, bits(0.05f));
        EXPECT_EQ(local.count(k.step_name), 3u);
        EXPECT_EQ(passes, k.clears ? (std::vector<std::uint32_t>{7, 0, 0}) : (std::vector<std::uint32_t>{7, 7, 7}));
        // The step double moves nothing, so after three pieces the start, the end and the vector
        // at + 0x3C must read as they did before the call.
        EXPECT_EQ(vec(B + 0x7C), (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{3, 0, 0}));
        EXPECT_EQ(vec(B + 0x3C), (std::vector<float>{30, 0, 0}));
        // Without a split, or with state bit 0x4000000, one step and no piece count.
        for (const std::uint32_t state : {0x4000000u, 0u}) {
            // Negative zero has a bit set but equals zero as a float, so it has to count as no
            // split.
            store_f32(ram, k.split, state ? 2.0f : -0.0f);
            store_u32(ram, B + 0x0C, state);
            call(k.wrapper, B, N, bits(0.05f));
        }
        // Three pieces from the first call plus one step from each of the two unsplit calls.
        EXPECT_EQ(local.count(k.step_name), 5u);
        EXPECT_EQ(local.count("func_800689C0"), 1u);
    }
}

TEST_F(SteppedMoveTest, CollisionStepSweepsFromRestPosForSlowNodes) {
    // An interval above 1 makes the sweep start from the position at + 0x1A8 instead of the start
    // transform.
    interval = 2;
    put_vec(B + 0x1A8, 4, 5, 6);
    store_u32(ram, B + 0x0C, 0x400000 | 0x10000);
    std::vector<float> start_pos;
    bool kept = false;
    TARVO_REPLACE(doubles, func_800714E0, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t s = reg_u32(c, sp);
        EXPECT_EQ(reg_u32(c, a1), kContacts);
        EXPECT_EQ(reg_u32(c, a2), B);
        EXPECT_EQ(reg_u32(c, a3), N);
        // The fifth argument is the address of a transform, whose position begins 4 bytes in.
        const std::uint32_t start = load_u32(r, s + 0x10);
        start_pos = {load_f32(r, start + 4), load_f32(r, start + 8), load_f32(r, start + 12)};
        EXPECT_EQ(load_u32(r, s + 0x14), B + 0xD0);
        EXPECT_EQ(load_u32(r, s + 0x18), 1u);
        // The contact count goes back through the first argument; bit 0 of the return value
        // decides whether the response runs.
        store_u32(r, reg_u32(c, a0), 4);
        set_ret(c, kept ? 0x100 | 1 : 0x100);
    });
    TARVO_REPLACE(doubles, func_80072DD0);
    TARVO_REPLACE(doubles, func_8006AD20);
    call(func_8006C810, B, N, bits(0.5f));
    EXPECT_EQ(start_pos, (std::vector<float>{4, 5, 6}));
    // The step clears bit 0x10000 and leaves 0x400000 alone.
    EXPECT_EQ(load_u32(ram, B + 0x0C), 0x400000u);
    EXPECT_EQ(doubles.count("func_8006AD20"), 0u);
    kept = true;
    // Back at interval 1 the sweep begins at the start transform, which still lies at the origin.
    interval = 1;
    call(func_8006C810, B, N, bits(0.5f));
    EXPECT_EQ(start_pos, (std::vector<float>{0, 0, 0}));
    const Call slope = calls_of("func_80072DD0")[0];
    EXPECT_EQ(slope.a[0], B);
    EXPECT_EQ(slope.a[1], 4u);
    EXPECT_EQ(slope.a[2], kContacts);
    EXPECT_EQ(slope.a[3], 0u);
    const Call response = calls_of("func_8006AD20")[0];
    EXPECT_EQ(response.a[1], N);
    EXPECT_EQ(response.a[2], 4u);
    EXPECT_EQ(response.a[3], kContacts);
    // The frame time is the fifth argument, read from the stack slot after the call has returned.
    EXPECT_EQ(load_u32(ram, response.sp + 0x10), bits(0.5f));
}

}  // namespace
