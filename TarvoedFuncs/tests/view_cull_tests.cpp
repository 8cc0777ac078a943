// View culling: the sphere and box tests with their near, far-fade and side-plane limits, the
// world-space data of the box test and the far and fade settings.
#include <bit>

#include "model_fixture.hpp"

namespace {

using namespace model_test;

constexpr std::uint32_t kFar = 0x800C0A00u, kRange = 0x800C0A04u, kRangeInv = 0x800C0A08u, kFade = 0x800DCE10u;
constexpr std::uint32_t kView = 0x80100000u, kCam = 0x80100100u, kNode = 0x80100200u, kT = 0x80100400u,
                        kC = 0x80100500u, kLo = 0x80100600u, kHi = 0x80100610u;
// put_words and call take plain words, so floats are handed over as their bit patterns.
std::uint32_t fb(float v) { return std::bit_cast<std::uint32_t>(v); }

// Camera node looking down +z of camera space (depth = z), near 1; side planes (normal, distance):
// 0 = x <= 10, 1 = -x <= 12, 2 = y <= 5, 3 = -y <= 7, every distance its own.
class CullTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The view leads to the camera and the camera to the node, and the node holds the near
        // distance and the planes.
        store_u32(ram, kView + 0x68, kCam);
        store_u32(ram, kCam, kNode);
        store_f32(ram, kNode + 0x6C, 1.0f);
        // The x planes are stored crosswise: the distance 10 at 0xA4 goes with the normal that
        // follows it at 0xA8, and the normal at 0x98 goes with the 12 at 0xB4. The y planes keep
        // each normal next to its own distance.
        ram.put_words(kNode + 0xA4, {fb(10), fb(1), 0, 0});
        ram.put_words(kNode + 0x98, {fb(-1), 0, 0});
        store_f32(ram, kNode + 0xB4, 12.0f);
        ram.put_words(kNode + 0xB8, {0, fb(1), 0, fb(5)});
        ram.put_words(kNode + 0xC8, {0, fb(-1), 0, fb(7)});
        store_u32(ram, kT, 1);  // identity transform
        store_f32(ram, kFar, 100.0f);
        store_f32(ram, kRange, 10.0f);
        // The reciprocal is kept beside the band width and must agree with it, or the fade values
        // below would not come out.
        store_f32(ram, kRangeInv, 0.1f);
    }
    std::uint32_t sphere(float x, float z, float r, std::uint32_t flags, float y = 0) {
        ram.put_words(kC, {fb(x), fb(y), fb(z)});
        // -7 lies outside the range of a real fade, so finding it afterwards proves that the test
        // did not write one.
        store_f32(ram, kFade, -7.0f);
        StackFrame frame(&ctx, 0x20);
        // The flags are the sixth argument and go in the stack slot at sp + 0x14, since the first
        // four travel in registers.
        frame.set_arg(ram, 5, flags);
        return call(func_8007E89C, kView, kC, fb(r), kT);
    }
    float fade() const { return load_f32(ram, kFade); }
};

TEST_F(CullTest, SphereLimits) {
    // A result of 0 means culled. Otherwise 0x40 is set, 0x10 means clear of the near distance,
    // 0x20 short of the fade band, and bit 1 << k wholly inside side plane k, so 0x0E is a sphere
    // across plane 0. Bits passed in mark tests that are already settled, which lets a parent's
    // result save work.
    const struct {
        float x, z, r;
        std::uint32_t in, want;
        float fade;
        float y = 0;
    } cases[] = {
        {0, 50, 1, 0, 0x40 | 0x10 | 0x20 | 0x0F, 1.0f},  // well inside every limit
        {0, 0.5f, 1, 0, 0x40 | 0x20 | 0x0F, 1.0f},       // across the near distance
        {0, -5, 1, 0, 0, -7.0f},                          // before the near distance: fade untouched
        {0, 200, 1, 0, 0, 0.0f},                          // beyond the far distance
        {0, 96, 1, 0, 0x40 | 0x10 | 0x0F, 0.5f},          // in the fade band: 1 - ((95 - 100) + 10) / 10
        {20, 50, 1, 0, 0, 1.0f},                          // outside side plane 0
        {10, 50, 1, 0, 0x40 | 0x10 | 0x20 | 0x0E, 1.0f},  // across side plane 0
        {-12, 50, 1, 0, 0x40 | 0x10 | 0x20 | 0x0D, 1.0f}, // across side plane 1
        {-20, 50, 1, 0, 0, 1.0f},                         // outside side plane 1
        {0, 50, 6, 0, 0x40 | 0x10 | 0x20 | 0x0B, 1.0f},   // radius 6: across plane 2 (5), inside plane 3 (7)
        {0, 50, 1, 0, 0x40 | 0x10 | 0x20 | 0x0B, 1.0f, 4.5f},  // across plane 2, inside plane 3
        {0, 50, 1, 0, 0, 1.0f, 6.5f},                     // outside side plane 2
        {0, 50, 1, 0, 0x40 | 0x10 | 0x20 | 0x07, 1.0f, -6.5f}, // across plane 3, inside plane 2
        {0, 50, 1, 0, 0, 1.0f, -8.5f},                    // outside side plane 3
        {0, 0.5f, 1, 0x10, 0x40 | 0x10 | 0x20 | 0x0F, 1.0f},
        {0, 200, 1, 0x10, 0, 0.0f},                       // far decided from its own depth
        {50, -500, 1, 0x7F, 0x7F, 1.0f},                  // every test skipped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sphere(c.x, c.z, c.r, c.in, c.y), c.want) << c.x << " " << c.y << " " << c.z << " " << c.in;
        EXPECT_EQ(fade(), c.fade) << c.x << " " << c.y << " " << c.z << " " << c.in;
    }
    store_f32(ram, kFar, 0.0f);
    EXPECT_EQ(sphere(0, 5000, 1, 0), 0x40u | 0x10 | 0x20 | 0x0F) << "no far test without a far distance";
    EXPECT_EQ(fade(), 1.0f);
}

TEST_F(CullTest, ScaledTransformWidensTheRadius) {
    TARVO_REPLACE(doubles, func_8007D108, [](std::uint8_t*, cpu_context* c) { set_fpr_f32(c, 0, 3.0f); });
    TARVO_REPLACE(doubles, func_8007A988, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t i = 0; i < 12; i += 4) store_u32(r, reg_u32(c, a0) + i, load_u32(r, reg_u32(c, a2) + i));
    });
    store_u32(ram, kT, 4);
    // With radius 3 the sphere spans depths -0.5 to 5.5 and crosses the near distance 1. With the
    // plain radius 1 it would begin at 1.5 and be clear of it.
    EXPECT_EQ(sphere(0, 2.5f, 1, 0), 0x40u | 0x20 | 0x0F) << "radius 3 reaches across the near distance";
    // A transform of type 3 is taken as unscaled: the radius stays 1, and the scale is not asked
    // for again, as the count of one shows.
    store_u32(ram, kT, 3);
    EXPECT_EQ(sphere(0, 2.5f, 1, 0), 0x40u | 0x10 | 0x20 | 0x0F);
    EXPECT_EQ(doubles.count("func_8007D108"), 1u);
}

TEST_F(CullTest, DirectTransformVariantPassesItsFlagsOn) {
    store_u32(ram, 0x800E1B34u, kT);
    TARVO_REPLACE(doubles, func_800A01B0, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, 0x800E1B34u)); });
    TARVO_REPLACE(doubles, func_8007E89C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x55); });
    StackFrame frame(&ctx, 0x20);
    // The variant receives its flags as the fifth argument and has to pass them on as the sixth,
    // because the transform takes the place of its fourth.
    frame.set_arg(ram, 4, 0x12);
    EXPECT_EQ(call(func_8007EF44, kView, kC, fb(2.0f), 0x999), 0x55u);
    const Call& t = doubles.calls_of("func_8007E89C")[0];
    EXPECT_EQ(t.a[0], kView);
    EXPECT_EQ(t.a[1], kC);
    EXPECT_EQ(t.a[2], fb(2.0f));
    EXPECT_EQ(t.a[3], kT);
    EXPECT_EQ(load_u32(ram, t.sp + 0x14), 0x12u);
}

// World data for a camera transform with position (0, 0, 5) and the identity rotation: the eye
// lies at (0, 0, -5) and looks along +z (the stored view direction is (0, 0, -1)).
TEST_F(CullTest, BoxTestAgainstTheWorldData) {
    ram.put_words(kNode + 0x0C, {3, 0, 0, fb(5), fb(1), 0, 0, 0, fb(1), 0, 0, 0, fb(1)});
    store_f32(ram, kNode + 0xA8, 1.0f);
    // This call derives the eye, the view direction and the plane normals in world space. The box
    // tests below read them, so it has to come first.
    call(func_8007EC00, kView, fb(100.0f));
    EXPECT_EQ(load_f32(ram, 0x800CA16Cu + 8), -5.0f) << "the inverse's position";
    EXPECT_EQ(load_f32(ram, 0x800CA160u + 8), -1.0f);
    const std::vector<std::vector<float>> normals = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t at = 0x800CA130u + 12 * k;
        EXPECT_EQ((std::vector<float>{load_f32(ram, at), load_f32(ram, at + 4), load_f32(ram, at + 8)}), normals[k])
            << "world normal of plane " << k;
    }
    EXPECT_EQ(load_f32(ram, kFar), 100.0f);
    // Corners are given in world space and the eye is at z = -5, so depth is z + 5: a box from 50
    // to 60 lies at depths 55 to 65. The default y range is flat, which keeps the y planes out of
    // the x cases.
    const auto box = [&](float z0, float z1, float x0, float x1, std::uint32_t in, float y0 = 0, float y1 = 0) {
        ram.put_words(kLo, {fb(x0), fb(y0), fb(z0)});
        ram.put_words(kHi, {fb(x1), fb(y1), fb(z1)});
        store_f32(ram, kFade, -7.0f);
        return call(func_8007EFB4, kView, kLo, kHi, in);
    };
    EXPECT_EQ(box(50, 60, 0, 1, 0), 0x40u | 0x10 | 0x20 | 0x0F);
    EXPECT_EQ(fade(), 1.0f);
    // The nearest depth is 205, past 100. Unlike the sphere test, which writes a fade of 0 here,
    // the box test returns without touching it.
    EXPECT_EQ(box(200, 300, 0, 1, 0), 0u) << "beyond the far distance";
    EXPECT_EQ(fade(), -7.0f) << "a box culled by the far distance leaves the fade";
    EXPECT_EQ(box(90, 100, 0, 1, 0), 0x40u | 0x10 | 0x0F);
    EXPECT_EQ(fade(), 0.5f) << "nearest depth 95: half faded";
    EXPECT_EQ(box(50, 60, 20, 30, 0), 0u) << "outside side plane 0";
    EXPECT_EQ(box(-20, -10, 0, 1, 0), 0u) << "behind the near distance";
    // Depths run from -15 to 15 and so include the near distance 1; the box is kept, but without
    // bit 0x10.
    EXPECT_EQ(box(-20, 10, 0, 1, 0), 0x40u | 0x20 | 0x0F) << "across the near distance";
    EXPECT_EQ(box(50, 60, -13, -11.5f, 0), 0x40u | 0x10 | 0x20 | 0x0D) << "across side plane 1 (12)";
    EXPECT_EQ(box(50, 60, -14, -12.5f, 0), 0u) << "outside side plane 1";
    EXPECT_EQ(box(50, 60, 0, 1, 0, 5.5f, 6), 0u) << "outside side plane 2 (5)";
    EXPECT_EQ(box(50, 60, 0, 1, 0, 4.5f, 6), 0x40u | 0x10 | 0x20 | 0x0B) << "across side plane 2";
    EXPECT_EQ(box(50, 60, 0, 1, 0, -7.5f, -6.5f), 0x40u | 0x10 | 0x20 | 0x07) << "across side plane 3 (7)";
    EXPECT_EQ(box(50, 60, 0, 1, 0, -8, -7.5f), 0u) << "outside side plane 3";
    // The box lies outside side plane 0, yet with all seven bits passed in no test is made and the
    // flags come back unchanged.
    EXPECT_EQ(box(0, 10, 20, 30, 0x7F), 0x7Fu);
    EXPECT_EQ(fade(), 1.0f);
}

TEST_F(CullTest, FarAndFadeSettings) {
    // The setters take their value in f12, which call does not fill, so it is set by hand first.
    set_fpr_f32(&ctx, 12, 40.0f);
    call(func_8007E83C);
    call(func_8007E830);
    EXPECT_EQ(ret_f32(&ctx), 40.0f);
    set_fpr_f32(&ctx, 12, 4.0f);
    call(func_8007E854);
    // Setting a band of 4 returns its reciprocal 1 / 4 and stores it, so the cull tests can
    // multiply and need not divide.
    EXPECT_EQ(ret_f32(&ctx), 0.25f);
    EXPECT_EQ(load_f32(ram, kRangeInv), 0.25f);
    // Zero has no reciprocal, so this case returns 0 and leaves the stored 0.25 as it was.
    set_fpr_f32(&ctx, 12, 0.0f);
    call(func_8007E854);
    EXPECT_EQ(ret_f32(&ctx), 0.0f);
    EXPECT_EQ(load_f32(ram, kRangeInv), 0.25f) << "a zero band keeps the reciprocal";
    call(func_8007E848);
    EXPECT_EQ(ret_f32(&ctx), 0.0f);
    store_f32(ram, kFade, 0.75f);
    call(func_8007E890);
    EXPECT_EQ(ret_f32(&ctx), 0.75f);
}

}  // namespace
