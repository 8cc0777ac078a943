// Camera records: creation per kind, the setters and copies, binding to a view, and the
// field-of-view wobble.
#include <bit>
#include <cmath>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

constexpr std::uint32_t kCam = 0x80200000u, kOut = 0x80210000u, kSine = 0x800DCE18u, kTime = 0x800C5548u;

class CameraTest : public ModesTest {};

TEST_F(CameraTest, CreateSetsKindDefaults) {
    struct Case {
        std::int32_t kind;
        float fov;
    };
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
        if (k.fov != 0.0f) EXPECT_EQ(load_f32(ram, kCam + 0xD8), 1.0f);
        else EXPECT_TRUE(std::isnan(load_f32(ram, kCam + 0xD8)));
        store_f32(ram, kCam + 0x64, 0.0f);
        store_f32(ram, kCam + 0x68, 0.0f);
    }
}

TEST_F(CameraTest, SettersAndCopies) {
    call(func_8009454C, kCam, 0, std::bit_cast<std::uint32_t>(-0.0f));
    EXPECT_EQ(load_f32(ram, kCam + 0x70), 100000.0f);
    EXPECT_EQ(load_f32(ram, kCam + 0x6C), 0.25f);
    call(func_8009454C, kCam, 0, std::bit_cast<std::uint32_t>(500.0f));
    EXPECT_EQ(load_f32(ram, kCam + 0x70), 500.0f);
    call(func_8009462C, kCam, std::bit_cast<std::uint32_t>(0.5f), std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_EQ(load_f32(ram, kCam + 0x68), 0.75f);
    call(func_8009464C, kCam, kOut, kOut + 4);
    EXPECT_EQ(load_f32(ram, kOut), 0.5f);
    EXPECT_EQ(load_f32(ram, kOut + 4), 1.5f);
    for (std::uint32_t i = 0; i < 88; i += 4) store_u32(ram, kCam + 0x0C + i, i + 1);
    call(func_80094594, kCam, kOut);
    EXPECT_EQ(load_u32(ram, kOut + 84), 85u);
    call(func_800945E0, kCam + 0x100, kOut);
    EXPECT_EQ(load_u32(ram, kCam + 0x100 + 0x0C + 84), 85u);
    call(func_800944F8, kOut + 0x100, kCam);
    EXPECT_EQ(load_u32(ram, kOut + 0x100 + 0xD8), load_u32(ram, kCam + 0xD8));
    EXPECT_EQ(load_u32(ram, kOut + 0x100 + 0x0C), 1u);
}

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
    for (std::uint32_t i = 0; i < 128; ++i) store_f32(ram, kSine + 4 * i, static_cast<float>(i));
    store_f32(ram, kTime, 1.0f);  // k = trunc(2 x 20.371832) = 40
    store_f32(ram, kOut, 45.0f);
    store_f32(ram, kOut + 4, 1.0f);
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
