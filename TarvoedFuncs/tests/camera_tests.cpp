// Camera records: creation per kind, the setters and copies, binding to a view, and the
// field-of-view wobble.
#include <bit>
#include <cmath>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

// kOut is scratch memory for results. kSine is read as 128 floats covering one turn, and kTime is
// a float that is scaled into an index of that table.
constexpr std::uint32_t kCam = 0x80200000u, kOut = 0x80210000u, kSine = 0x800DCE18u, kTime = 0x800C5548u;

class CameraTest : public ModesTest {};

// The allocation double checks for 220 bytes (0xDC), so the word at 0xD8 is the last one in a
// camera record. It hands out kCam on each call, which means all the cases build their camera in
// the same memory.
TEST_F(CameraTest, CreateSetsKindDefaults) {
    struct Case {
        std::int32_t kind;
        float fov;
    };
    // Kinds 100 and 101 start at 1.0, 102 and 103 at a quarter of pi, and 99 stands for a kind
    // without a default, whose two fields must read 0.
    const Case cases[] = {{100, 1.0f}, {101, 1.0f}, {102, 0.7853982f}, {103, 0.7853982f}, {99, 0.0f}};
    TARVO_REPLACE(doubles, func_80080184, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 220u);
        set_ret(c, kCam);
    });
    TARVO_REPLACE(doubles, func_8007A938, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), kCam + 0x0C); });
    for (const Case& k : cases) {
        call(func_80093900, kOut, static_cast<std::uint32_t>(k.kind));
        EXPECT_EQ(load_u32(ram, kOut), kCam);
        EXPECT_EQ(load_s32(ram, kCam + 0x08), k.kind);
        EXPECT_EQ(load_f32(ram, kCam + 0x64), k.fov);
        EXPECT_EQ(load_f32(ram, kCam + 0x68), k.fov);
        EXPECT_EQ(load_f32(ram, kCam + 0x6C), 1.0f);
        EXPECT_EQ(load_f32(ram, kCam + 0x70), 256.0f);
        // The value at 0xD8 behaves like a quotient of the two fields before it: equal non-zero
        // values give 1.0 and 0/0 gives NaN. NaN compares unequal even to itself, so that case
        // needs isnan.
        if (k.fov != 0.0f) {
            EXPECT_EQ(load_f32(ram, kCam + 0xD8), 1.0f);
        } else {
            EXPECT_TRUE(std::isnan(load_f32(ram, kCam + 0xD8)));
        }
        // Because the record is reused, a kind that leaves these fields alone would otherwise show
        // the 0.7853982 of the case before it.
        store_f32(ram, kCam + 0x64, 0.0f);
        store_f32(ram, kCam + 0x68, 0.0f);
    }
}

TEST_F(CameraTest, SettersAndCopies) {
    // Zero arguments select the defaults 0.25 and 100000. Negative zero has the bits 0x80000000,
    // so the zero test has to be a float comparison, not a check for an all-zero word.
    call(func_8009454C, kCam, 0, std::bit_cast<std::uint32_t>(-0.0f));
    EXPECT_EQ(load_f32(ram, kCam + 0x70), 100000.0f);
    EXPECT_EQ(load_f32(ram, kCam + 0x6C), 0.25f);
    call(func_8009454C, kCam, 0, std::bit_cast<std::uint32_t>(500.0f));
    EXPECT_EQ(load_f32(ram, kCam + 0x70), 500.0f);
    // The second argument is a factor: 0x68 receives 0.5 x 1.5 = 0.75. The getter below must
    // return the factor 1.5 again, not the stored product.
    call(func_8009462C, kCam, std::bit_cast<std::uint32_t>(0.5f), std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_EQ(load_f32(ram, kCam + 0x68), 0.75f);
    call(func_8009464C, kCam, kOut, kOut + 4);
    EXPECT_EQ(load_f32(ram, kOut), 0.5f);
    EXPECT_EQ(load_f32(ram, kOut + 4), 1.5f);
    // The pattern fills 22 words from 0x0C up to, but not including, 0x64. The word at offset i
    // holds i + 1, so the last, at offset 84, holds 85 and shows that a copy ran to its end.
    for (std::uint32_t i = 0; i < 88; i += 4) store_u32(ram, kCam + 0x0C + i, i + 1);
    call(func_80094594, kCam, kOut);
    EXPECT_EQ(load_u32(ram, kOut + 84), 85u);
    // This is the reverse direction, from the plain block into a camera, with the destination
    // first. The target at +0x100 lies beyond the 220-byte record, so source and destination do
    // not overlap.
    call(func_800945E0, kCam + 0x100, kOut);
    EXPECT_EQ(load_u32(ram, kCam + 0x100 + 0x0C + 84), 85u);
    call(func_800944F8, kOut + 0x100, kCam);
    EXPECT_EQ(load_u32(ram, kOut + 0x100 + 0xD8), load_u32(ram, kCam + 0xD8));
    EXPECT_EQ(load_u32(ram, kOut + 0x100 + 0x0C), 1u);
}

// The id 0xFFFF must reach both callees as 0xFFFFFFFF, that is, sign-extended from 16 bits. The
// lookup double writes the block address at +0x68 of the caller's record, and the first word of
// that block is where the camera is bound and later read back.
TEST_F(CameraTest, BindStoresCameraInProjectionBlockAndDerives) {
    constexpr std::uint32_t kBlock = 0x80220000u;
    TARVO_REPLACE(doubles, func_800834A8, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0xFFFFFFFFu);
        EXPECT_EQ(reg_u32(c, a1), 3u);
        store_u32(r, reg_u32(c, a2) + 0x68, kBlock);
        set_ret(c, 1);
    });
    TARVO_REPLACE(doubles, func_80093B8C, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0xFFFFFFFFu);
        EXPECT_EQ(reg_u32(c, a1), 3u);
        EXPECT_EQ(reg_u32(c, a2), kCam);
    });
    call(func_80094660, 0xFFFF, 3, kCam);
    EXPECT_EQ(load_u32(ram, kBlock), kCam);
    EXPECT_EQ(calls_of("func_80093B8C").size(), 1u);
    call(func_800946CC, 0xFFFF, 3, kOut);
    EXPECT_EQ(load_u32(ram, kOut), kCam);
}

TEST_F(CameraTest, WobbleAndShakeReadSineTable) {
    // Each entry equals its own index, so the results reveal directly which entry was read.
    for (std::uint32_t i = 0; i < 128; ++i) store_f32(ram, kSine + 4 * i, static_cast<float>(i));
    store_f32(ram, kTime, 1.0f);  // k = trunc(2 x 20.371832) = 40
    store_f32(ram, kOut, 45.0f);
    store_f32(ram, kOut + 4, 1.0f);
    // Both arguments are updated in place, with the offset added to what they held: 45 - 76 = -31
    // and 1 + 4 = 5.
    call(func_800939DC, kOut, kOut + 4);
    EXPECT_FLOAT_EQ(load_f32(ram, kOut), 45.0f + 40.0f * -1.9f);
    EXPECT_FLOAT_EQ(load_f32(ram, kOut + 4), 1.0f + 40.0f * 0.1f);
    store_f64(ram, 0x800C8A20u, 1.0);
    store_f32(ram, kTime, 0.0f);
    TARVO_REPLACE(doubles, func_80016670, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    store_f32(ram, kOut, 0.0f);
    store_f32(ram, kOut + 4, 0.0f);
    call(func_80093A98, kOut, kOut + 4);
    EXPECT_FLOAT_EQ(load_f32(ram, kOut), 32.0f * -0.1f) << "the cosine entry, 32 ahead";
    EXPECT_FLOAT_EQ(load_f32(ram, kOut + 4), 0.0f);
}

}  // namespace

namespace {

using namespace tarvo::kit;
// Builds the chain from view to block to camera that func_800942F4 follows, and replaces the
// matrix routines so that the tests see the point before it is transformed.
class ScreenPointTest : public modes_test::ModesTest {
protected:
    static constexpr std::uint32_t kView = 0x80230000u, kBlock = 0x80231000u, kCamera = 0x80232000u, kDst = 0x80233000u;
    std::vector<float> seen;  // the camera-space point handed to the transform
    void SetUp() override {
        store_u32(ram, kView + 0x0C, 320);
        store_u32(ram, kView + 0x08, 240);
        store_u32(ram, kView + 0x68, kBlock);
        store_u32(ram, kBlock, kCamera);
        store_u32(ram, kCamera + 0x08, 103);
        store_f32(ram, kCamera + 0x74, 2.0f);
        store_f32(ram, kCamera + 0x78, -1.0f);
        store_f32(ram, kCamera + 0x7C, -1.0f);
        store_f32(ram, kCamera + 0x84, 160.0f);
        store_f32(ram, kCamera + 0x88, 120.0f);
        doubles.replace(reinterpret_cast<const void*>(&func_80094594), "func_80094594");
        // The inversion takes its destination in a0 and its source in a1, and the two must be
        // separate buffers.
        TARVO_REPLACE(doubles, func_8007AF24, [](std::uint8_t*, cpu_context* c) { EXPECT_NE(reg_u32(c, a0), reg_u32(c, a1)); });
        TARVO_REPLACE(doubles, func_8007A988, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kDst);
            EXPECT_EQ(reg_u32(c, a1), calls_of("func_8007AF24").back().a[0]) << "the inverse is applied";
            const std::uint32_t p = reg_u32(c, a2);
            seen = {load_f32(r, p), load_f32(r, p + 4), load_f32(r, p + 8)};
        });
    }
    // The fifth argument travels on the stack at sp + 0x10, above the four slots reserved for a0
    // to a3, so it must be written before the call.
    void run(float u, float v, float c) {
        const std::uint32_t sp_now = reg_u32(&ctx, sp);
        store_f32(ram, sp_now + 0x10, c);
        call(func_800942F4, kView, kDst, std::bit_cast<std::uint32_t>(u), std::bit_cast<std::uint32_t>(v));
    }
};

TEST_F(ScreenPointTest, CentreLiesOnTheViewAxis) {
    run(0.5f, 0.5f, 2.0f);  // D = 1
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], 0.0f);
    EXPECT_EQ(seen[1], 0.0f);
    EXPECT_FLOAT_EQ(seen[2], 2.0f * 2.0f);
    // The camera's matrix has to be copied into the very buffer that is then inverted.
    const auto copy = calls_of("func_80094594").back();
    EXPECT_EQ(copy.a[0], kCamera);
    EXPECT_EQ(copy.a[1], calls_of("func_8007AF24").back().a[1]);
}

TEST_F(ScreenPointTest, ZeroDepthAndUnknownKind) {
    // Horizontally 0.75 x 320 - 160 = 80 and vertically 0.25 x 240 - 120 = -60; both reach the
    // transform with the sign reversed, as -80 and 60.
    run(0.75f, 0.25f, 0.0f);
    EXPECT_EQ(seen, (std::vector<float>{-80.0f, 60.0f, 0.0f}));
    // Kind 0 has no projection here. The 9.0 placed in the output must become 0, and the cleared
    // vector shows that the transform was not called.
    store_u32(ram, kCamera + 0x08, 0);
    store_f32(ram, kDst, 9.0f);
    seen.clear();
    run(0.5f, 0.5f, 1.0f);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(load_f32(ram, kDst), 0.0f);
}

}  // namespace

namespace {

using namespace tarvo::kit;
class EffectSettingsTest : public modes_test::ModesTest {};

TEST_F(EffectSettingsTest, SineTableAndInitialValues) {
    // The table routine's callee stands in as a sine of f12; it must see the angle accumulated
    // in single precision.
    std::vector<double> angles;
    TARVO_REPLACE(doubles, func_800169B0, [&](std::uint8_t*, cpu_context* c) {
        angles.push_back(fpr_f64(c, 12));
        set_fpr_f64(c, 0, std::sin(fpr_f64(c, 12)));
    });
    call(func_80092930);
    ASSERT_EQ(angles.size(), 128u);
    // The step is 2 pi / 128 as a float. Adding it 32 times rounds at each addition, which can
    // differ from one multiplication, and the comparison is exact.
    float a = 0.0f;
    for (int i = 0; i < 32; ++i) a += std::bit_cast<float>(0x3D490FDBu);
    EXPECT_EQ(angles[32], static_cast<double>(a));
    EXPECT_EQ(load_f32(ram, 0x800DCE18u), 0.0f);
    EXPECT_NEAR(load_f32(ram, 0x800DCE18u + 4 * 32), 1.0f, 1e-6);
    EXPECT_NEAR(load_f32(ram, 0x800DCE18u + 4 * 96), -1.0f, 1e-5);
    EXPECT_EQ(load_f32(ram, 0x800E30C4u), 1.0f);
    EXPECT_EQ(load_f32(ram, 0x800E6150u), 3.0f);
    EXPECT_EQ(load_f32(ram, 0x800EBAF0u), 0.1f);
    EXPECT_EQ(load_u32(ram, 0x800DFD30u), 1u);
    store_u32(ram, 0x800C4364u, 5);
    store_u32(ram, 0x800C4368u, 6);
    call(func_80093608);
    EXPECT_EQ(load_u32(ram, 0x800C4364u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800C4368u), 0u);
}

TEST_F(EffectSettingsTest, SettersAndFlags) {
    const std::uint32_t p = 0x80200000u;
    store_f32(ram, p, 1.0f);
    store_f32(ram, p + 4, 2.0f);
    store_f32(ram, p + 8, 3.0f);
    call(func_80092A4C, p);
    EXPECT_EQ(load_f32(ram, 0x800E30C4u), 1.0f);  // x
    EXPECT_EQ(load_f32(ram, 0x800E30C8u), 2.0f);  // z
    EXPECT_EQ(load_f32(ram, 0x800E30CCu), 3.0f);  // y
    call(func_80092A30, 7, 8, 9);
    EXPECT_EQ(load_u32(ram, 0x800DFD38u), 9u);
    // The value is kept as a signed byte: 0x1FE becomes 0xFE and reads back as 0xFFFFFFFE.
    // func_80092A20 returns only the lowest bit, 1 for 3 and 0 for 0xFE.
    call(func_80092A08, 3);
    EXPECT_EQ(call(func_80092A20), 1u);
    call(func_80092A08, 0x1FE);
    EXPECT_EQ(call(func_80092A20), 0u);
    EXPECT_EQ(call(func_80092A14), 0xFFFFFFFEu);
    call(func_800929F0, 0x80);
    EXPECT_EQ(call(func_800929FC), 0xFFFFFF80u);
}

}  // namespace
