// The mirror plane, its reflection transform, the mirrored view, and the scene render with
// and without the mirror pass.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

// Tests the mirror from its geometry up to the full scene render. The first tests call the plane,
// reflection and mirrored-view functions directly with simple numbers. The render tests replace
// those functions and the steps around them with stubs, then check which passes run, with what
// arguments, and which state in RAM changes from frame to frame. That state, such as the mirror
// switch and the frame counters, has to be stored before render() is called.
constexpr std::uint32_t kActive = 0x800F182Cu, kIdentity = 0x80110000u;

TEST_F(SceneTest, MirrorPlaneCentreAndNormal) {
    const std::uint32_t c = 0x80108000u, n = 0x80108010u, corners = 0x80108020u;
    const float sq[4][3] = {{0, 0, 2}, {4, 0, 2}, {4, 4, 2}, {0, 4, 2}};
    for (std::uint32_t k = 0; k < 4; ++k) put_vec(corners + 12 * k, sq[k][0], sq[k][1], sq[k][2]);
    call(func_8009D390, c, n, corners);
    // The centre is the mean of the four corners: (0 + 4 + 4 + 0) / 4 = 2 in x and y.
    EXPECT_EQ(vec(c), (std::vector<float>{2, 2, 2}));
    EXPECT_EQ(vec(n), (std::vector<float>{0, 0, -1})) << "the negated cross product, unit length";
    // With all corners in one point the cross product is zero; the normal must come out as zero
    // rather than as a division by a zero length.
    for (std::uint32_t k = 0; k < 4; ++k) put_vec(corners + 12 * k, 1, 2, 3);
    call(func_8009D390, c, n, corners);
    EXPECT_EQ(vec(c), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(vec(n), (std::vector<float>{0, 0, 0}));
}

TEST_F(SceneTest, ReflectionRowsAreIMinusTwoNNt) {
    put_transform(kIdentity, 1);
    store_u32(ram, kActive, kIdentity);
    const std::uint32_t n = 0x80108000u, dst = 0x80109000u;
    put_vec(n, 0.6f, 0.0f, 0.8f);
    std::vector<float> rows;
    // Catches the three rows on their way into the transform, since they are passed by pointer in
    // a1 to a3.
    TARVO_REPLACE(doubles, func_8007C6D4, [&](std::uint8_t* m, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), dst);
        for (int r : {a1, a2, a3})
            for (std::uint32_t k = 0; k < 3; ++k) rows.push_back(load_f32(m, reg_u32(c, r) + 4 * k));
    });
    call(func_8009CFB0, dst, 0, n);
    EXPECT_EQ(load_u32(ram, dst), 1u) << "starts from a copy of the active transform";
    const float a = 0.6f, b = 0.0f, cc = 0.8f;
    // For this normal the rows are about (0.28, 0, -0.96), (0, 1, 0) and (-0.96, 0, -0.28). The
    // comparison is exact, so the expected values must be computed in float as well.
    EXPECT_EQ(rows, (std::vector<float>{1.0f - 2.0f * a * a, -2.0f * a * b, -2.0f * a * cc, -2.0f * a * b, 1.0f - 2.0f * b * b,
                                        -2.0f * b * cc, -2.0f * a * cc, -2.0f * b * cc, 1.0f - 2.0f * cc * cc}));
}

TEST_F(SceneTest, MirroredViewWithoutWobbleIsTheExactReflection) {
    put_transform(kIdentity, 1);
    store_u32(ram, kActive, kIdentity);
    put_transform(0x800E2AD0u, 1);  // the plane's reflection (identity here: only the position moves)
    const std::uint32_t cam = 0x80108000u, dst = 0x80109000u, pos = 0x80108100u, n = 0x80108110u, o = 0x80108120u;
    // A view transform holds the negated camera position, hence -5 for a camera at z = 5.
    put_transform(cam, 2, 0, 0, -5.0f);  // the view transform of a camera at z = 5
    put_vec(n, 0, 0, 1);
    put_vec(o, 0, 0, 1);
    stack_args({o});
    call(func_8009D07C, cam, dst, pos, n);
    // The plane lies at z = 1, so the camera at 5 is mirrored to 2 * 1 - 5 = -3, and the new view
    // transform holds +3.
    EXPECT_EQ(vec(pos), (std::vector<float>{0, 0, -3}));
    EXPECT_EQ(load_u32(ram, dst), 2u);
    EXPECT_EQ(vec(dst + 4), (std::vector<float>{0, 0, 3}));
    EXPECT_EQ(load_s32(ram, 0x800C45ECu), 0) << "no wobble frame counted";
}

// ---------------------------------------------------------------------------------------

class SceneRenderTest : public SceneTest {
protected:
    const std::uint32_t view = 0x80180000u, zone = 0x80100000u, list = 0x80170000u;
    std::vector<std::uint32_t> codes;
    void SetUp() override {
        make_node(zone, 4, 0x80100100u);
        stub_all({SCENE_S(func_8007EC00), SCENE_S(func_8009CD48), SCENE_S(func_800B46A4), SCENE_S(func_80083270),
                  SCENE_S(func_800944F8), SCENE_S(func_80094594), SCENE_S(func_8009D07C), SCENE_S(func_800945E0),
                  SCENE_S(func_80094660), SCENE_S(func_80087D88), SCENE_S(func_80087D80), SCENE_S(func_8003C870),
                  SCENE_S(func_800A0F58), SCENE_S(func_8009D624), SCENE_S(func_8009D390), SCENE_S(func_8009CFB0),
                  SCENE_S(func_80078054)});
        TARVO_REPLACE(doubles, func_800946CC, [](std::uint8_t* m, cpu_context* c) { store_u32(m, reg_u32(c, a2), 0x80190000u); });
        // Stands in for the projection of the plane's corners. The corner number comes from the
        // address passed in, with 12 bytes for each corner, and the results span x from -5 to 120
        // and y from 20 to 200.
        TARVO_REPLACE(doubles, func_80087058, [](std::uint8_t* m, cpu_context* c) {
            const std::uint32_t k = (reg_u32(c, a1) - 0x800C4578u) / 12;
            const std::int32_t xs[4] = {-5, 100, 120, 10}, ys[4] = {20, 30, 200, 40};
            store_u32(m, reg_u32(c, a2), static_cast<std::uint32_t>(xs[k]));
            store_u32(m, reg_u32(c, a3), static_cast<std::uint32_t>(ys[k]));
        });
        // Each of these steps returns 1 for success. The name is compared at call time, so a test
        // can choose the failing step after SetUp has run.
        auto step = [this](const char* name) {
            return [this, name](std::uint8_t*, cpu_context* c) { set_ret(c, std::string(name) == failing_name ? 0u : 1u); };
        };
        TARVO_REPLACE(doubles, func_80083678, step("func_80083678"));
        TARVO_REPLACE(doubles, func_80083698, step("func_80083698"));
        TARVO_REPLACE(doubles, func_80082D04, step("func_80082D04"));
        TARVO_REPLACE(doubles, func_8008352C, step("func_8008352C"));
        TARVO_REPLACE(doubles, func_800781BC, [this](std::uint8_t* m, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 48u);
            EXPECT_EQ(load_u32(m, reg_u32(c, sp) + 0x10), 0xFFFFFFFFu);
            codes.push_back(reg_u32(c, a3));
        });
        store_u32(ram, 0x800C0A3Cu, list);
    }
    std::string failing_name;
    void render(std::uint32_t mask = 0x80001) {
        // The second register argument of the call below has bit 0x10000 set above the value 2, to
        // show that the bit doesn't reach the step that receives the value.
        stack_args({zone, mask});
        call(func_8009D9D8, 0x1111, 0x10000 | 2, 3, view);
    }
};

TEST_F(SceneRenderTest, WithoutTheMirrorOnlyTheNormalPassRuns) {
    // A leftover count of mirror frames; a frame without the mirror must reset it to 0.
    store_u32(ram, 0x800C45F4u, 7);
    render();
    EXPECT_EQ(load_u32(ram, 0x800C45F4u), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"func_8007EC00", "func_8009CD48", "func_800B46A4"}));
    const Call pass = doubles.calls_of("func_8009CD48")[0];
    EXPECT_EQ(pass.a[0], 0x1111u);
    EXPECT_EQ(pass.a[3], 0x80001u);
}

TEST_F(SceneRenderTest, MirrorPassScissorsToThePlaneAndReportsAFailedStep) {
    // This byte switches the mirror pass on.
    store_u8(ram, 0x800C4550u, 1);
    store_u32(ram, view + 0x38, 0xAAAA);
    failing_name = "func_80082D04";
    render();
    // Scissor coordinates are stored times 4: the top y of 20 gives 80, and the lower right corner
    // (120, 200) gives 480 and 800.
    EXPECT_EQ(load_u32(ram, list), 0xED000000u | (0u << 12) | 80u) << "negative x raised to 0";
    EXPECT_EQ(load_u32(ram, list + 4), (480u << 12) | 800u);
    EXPECT_EQ(load_u32(ram, 0x800C0A3Cu), list + 8);
    // The failed step is reported as 41 but doesn't end the frame: both passes still run and the
    // counter goes up.
    EXPECT_EQ(codes, std::vector<std::uint32_t>{41});
    EXPECT_EQ(load_u32(ram, 0x800C45F4u), 1u);
    EXPECT_EQ(load_u16(ram, 0x800C4564u), 1u);
    // The word in the view must hold its old value again once the mirror pass is over, because the
    // normal pass uses the same view.
    EXPECT_EQ(load_u32(ram, view + 0x38), 0xAAAAu);
    const auto passes = doubles.calls_of("func_8009CD48");
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].a[3], 0x1u) << "the mirrored pass clears bit 0x80000";
    EXPECT_EQ(passes[1].a[0], 0x1111u);
    EXPECT_EQ(doubles.count("func_8009D390"), 1u) << "the plane is set up on the first mirror frame";
    EXPECT_EQ(doubles.calls_of("func_80083698").at(0).a[1], 254u);
    EXPECT_EQ(doubles.calls_of("func_80082D04").at(0).a[2], 2u);
    // The next mirror frame keeps the plane.
    render();
    EXPECT_EQ(doubles.count("func_8009D390"), 1u);
    EXPECT_EQ(load_u32(ram, 0x800C45F4u), 2u);
}


TEST_F(SceneRenderTest, TheMirroredViewBreathesWithTheClampedDepth) {
    store_u8(ram, 0x800C4550u, 1);
    store_u8(ram, 0x800C4558u, 1);   // zoom on
    store_u8(ram, 0x800C455Bu, 12);  // depth above 9
    store_u8(ram, 0x800C455Au, 3);   // period
    // The phase wraps at period + 1, so a period of 3 gives the values 0 to 3.
    store_u32(ram, 0x800C45F8u, 5);  // frame: g = 5 mod 4 = 1
    store_u32(ram, 0x800C45FCu, 1);
    store_f64(ram, 0x800C8E80u, 0.5);
    store_f64(ram, 0x800C8E88u, 2.0);
    store_f64(ram, 0x800C8E90u, 3.0);
    // Replaces the stub from SetUp, so that the mirrored camera has a known 12.0 at 0x68 for the
    // ratio to be worked out from.
    TARVO_REPLACE(doubles, func_800944F8, [](std::uint8_t* m, cpu_context* c) { store_f32(m, reg_u32(c, a0) + 0x68, 12.0f); });
    std::vector<float> scales, ratios;
    TARVO_REPLACE(doubles, func_80094660, [&](std::uint8_t* m, cpu_context* c) {
        // Without this the second call would add another entry, and the check for exactly one
        // scale would fail.
        if (reg_u32(c, a2) == 0x80190000u) return;  // the view's own camera again
        scales.push_back(load_f32(m, reg_u32(c, a2) + 0x64));
        ratios.push_back(load_f32(m, reg_u32(c, a2) + 0xD8));
    });
    render();
    // The clamped depth is written back to RAM, not just used for this frame.
    EXPECT_EQ(load_u8(ram, 0x800C455Bu), 9u);
    EXPECT_EQ(load_s32(ram, 0x800C45F8u), 6);
    // 0.5 * 9 * 1 = 4.5, divided by 5 is 0.9, and 3 * (2 - 0.9) = 3.3. The sum is done in double
    // and narrowed once at the end, which the exact comparison depends on.
    const float s = static_cast<float>(3.0 * (2.0 - (0.5 * 9.0 * 1.0) / (3.0 + 2.0)));
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_EQ(scales[0], s);
    EXPECT_EQ(ratios[0], 12.0f / s);
}

}  // namespace
