// Contact response of a stepped body: slide and bounce shares, the governing contact, the
// classification limit, the remainder after the contact and the hand-over to type B.
#include "physics_fixture.hpp"

namespace {
using namespace physics_test;

constexpr std::uint32_t B = 0x80100000u, N = 0x80200000u, L = 0x80300000u, kNoSurface = 0x80320000u;

// Each test sets mu, e and push, writes contact records with contact() and runs the function
// through respond(). The doubles read those members through this at call time, so a test may
// change them between two calls.
class ResponseTest : public PhysicsTest {
protected:
    // The defaults give a pure slide: the part of the motion along the wall counts in full and the
    // mirrored part not at all.
    float mu = 1.0f, e = 0.0f;
    std::vector<float> push{0, 0, 0};
    void SetUp() override {
        store_f32(ram, B + 0x18, 0.5f);
        store_u32(ram, kNoSurface + 0x0C, 0xFFFFFFFFu);
        TARVO_REPLACE(doubles, func_80071C78);
        TARVO_REPLACE(doubles, func_800758C8, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), B);
            set_ret_f32(c, mu);
        });
        TARVO_REPLACE(doubles, func_80075980, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), L);
            set_ret_f32(c, e);
        });
        TARVO_REPLACE(doubles, func_8007276C, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), B);
            EXPECT_EQ(reg_u32(c, a3), L);
            store_f32(r, reg_u32(c, a0), push[0]);
            store_f32(r, reg_u32(c, a0) + 4, push[1]);
            store_f32(r, reg_u32(c, a0) + 8, push[2]);
        });
    }
    // Records lie 0x6C bytes apart, so rec(1) is 0x8030006C.
    std::uint32_t rec(int i) const { return L + 0x6C * static_cast<std::uint32_t>(i); }
    void contact(int i, float hit, std::vector<float> normal, std::vector<float> probe, std::uint32_t kind = 1) {
        const std::uint32_t c = rec(i);
        store_f32(ram, c, hit);
        put_vec(c + 4, normal[0], normal[1], normal[2]);
        put_vec(c + 0x40, probe[0], probe[1], probe[2]);
        store_u32(ram, c + 0x1C, kNoSurface);
        store_u32(ram, c + 0x20, kNoSurface);
        store_u32(ram, c + 0x30, kind);
        store_f32(ram, c + 0x58, 100.0f);
    }
    void respond(std::int32_t count) {
        // The fifth argument goes on the stack at sp + 0x10, behind the 16 bytes that the calling
        // convention keeps for a0 to a3. It must be stored before the call.
        store_f32(ram, reg_u32(&ctx, sp) + 0x10, 0.5f);
        call(func_8006AD20, B, N, static_cast<std::uint32_t>(count), L);
    }
    // The displacement of a step is the vector at +0xD4 minus the one at +0x7C. Zeroing +0x7C
    // makes it exactly d.
    void move(std::vector<float> d) {
        put_vec(B + 0x7C, 0, 0, 0);
        put_vec(B + 0xD4, d[0], d[1], d[2]);
    }
};

// The result is mu times the slide plus e times the mirror image. For (2, 1, 0) against normal (0,
// -1, 0) the slide is (2, 0, 0) and the mirror (2, -1, 0), so shares of 0.5 each give (2, -0.5,
// 0).
TEST_F(ResponseTest, SlideAndMirror) {
    const struct {
        float mu, e;
        std::vector<float> want;
    } cases[] = {{1.0f, 0.0f, {2, 0, 0}}, {0.0f, 1.0f, {2, -1, 0}}, {0.5f, 0.5f, {2, -0.5f, 0}}};
    for (const auto& c : cases) {
        mu = c.mu;
        e = c.e;
        // The response rewrites both position vectors, so every case has to set the motion again.
        move({2, 1, 0});
        contact(0, 1.0f, {0, -1, 0}, {0, 1, 0});  // a wall ahead; no remainder at hit 1.0
        respond(1);
        EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{2, 1, 0})) << c.mu;  // the base position
        EXPECT_EQ(sub(vec(B + 0xD4), vec(B + 0x7C)), c.want) << c.mu;
        // The vector at +0x3C is the new displacement divided by 0.5: (2, -0.5, 0) becomes (4, -1,
        // 0).
        EXPECT_EQ(vec(B + 0x3C), (std::vector<float>{c.want[0] * 2, c.want[1] * 2, 0})) << c.mu;
    }
}

TEST_F(ResponseTest, RemainderAfterTheContactAndTheClassificationLimit) {
    move({2, 1, 0});
    contact(0, 0.5f, {0, -1, 0}, {0, 1, 0});
    contact(1, 0.5f, {-1, 0, 0}, {0, 1, 0});  // dot 0: not below the first's -1
    push = {0, -0.5f, 0};
    respond(2);
    // base = cur + push; rem = new * 0.5 = (1, 0, 0).
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{3, 0.5f, 0}));
    // This is the final position minus the full new displacement, (3, 0.5, 0) - (2, 0, 0). The
    // remainder shifts both vectors and leaves their difference alone.
    EXPECT_EQ(vec(B + 0x7C), (std::vector<float>{1, 0.5f, 0}));
    const Call cls = calls_of("func_80071C78")[0];
    EXPECT_EQ(cls.a[2], 2u);
    EXPECT_EQ(load_u32(ram, cls.sp + 0x10), 0u);  // L = index of the chosen contact
    // A negative hit parameter leaves no remainder either.
    move({2, 1, 0});
    // An unclamped 1 - hit would be 1.5 here and would move the body on by (3, 0, 0) to (5, 1, 0).
    contact(0, -0.5f, {0, -1, 0}, {0, 1, 0});
    push = {0, 0, 0};
    respond(1);
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{2, 1, 0}));
}

TEST_F(ResponseTest, SlopeDiscardsFloorsAndEmptyListsChangeNothing) {
    move({1, 0, -1});
    respond(0);
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{1, 0, -1}));
    EXPECT_EQ(doubles.count("func_80071C78"), 0u);
    store_u32(ram, B + 0x0C, 0x40);
    // With 0x40 set at B + 0x0C this upward normal is dropped: the record's kind is overwritten
    // with 99 and the motion stays as move() left it.
    contact(0, 0.5f, {0, 0, 1}, {0, 0, -1});
    respond(1);
    EXPECT_EQ(load_u32(ram, rec(0) + 0x30), 99u);
    EXPECT_EQ(vec(B + 0xD4), (std::vector<float>{1, 0, -1}));
}

TEST_F(ResponseTest, FloorWithTheHandOverBitGoesToTypeB) {
    store_u32(ram, B + 0x0C, 0x100000);
    store_u32(ram, 0x800E2840u, 0x1);
    contact(0, 0.5f, {0, 0, 1}, {0, 0, -1});
    TARVO_REPLACE(doubles, func_8006EA80, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), N);
        EXPECT_EQ(reg_u32(c, a2), bits(0.5f));
        // The double leaves 0x40 set in the global word, so the check for 0x1 after the call shows
        // that this bit does not outlive the hand-over.
        store_u32(r, 0x800E2840u, 0x41);
    });
    respond(1);
    EXPECT_EQ(doubles.count("func_8006EA80"), 1u);
    EXPECT_EQ(load_u32(ram, 0x800E2840u), 0x1u);
    EXPECT_EQ(doubles.count("func_80071C78"), 0u);
}

TEST_F(ResponseTest, WallKeepsTheVerticalMotion) {
    store_u32(ram, B + 0x08, 0x100);
    // The slide part of (0, 1, 1) is (0, 0, 1), doubled to (0, 0, 2) by mu. Scaling by 1 / 2
    // brings z back to the 1 it had before the contact.
    mu = 2.0f;  // new.z = 2 d.z: V = 0.5 halves the response
    move({0, 1, 1});
    contact(0, 1.0f, {0, -1, 0}, {0, 1, 0});
    respond(1);
    EXPECT_EQ(sub(vec(B + 0xD4), vec(B + 0x7C)), (std::vector<float>{0, 0, 1}));
}

}  // namespace
