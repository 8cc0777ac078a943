// Key records of the track-data blocks: positions and lengths, angles to the next key, the
// per-frame key table, and the normalised run of direction vectors.
#include <array>
#include <map>

#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

constexpr std::uint32_t kBuildHeader = 0x800C9FB0u, kSrcCursor = 0x800C9F80u, kFirstTrack = 0x800C9FCCu,
                        kSec1 = 0x800F2534u, kSec2 = 0x800DFD40u, kSec8 = 0x800F02E0u, kSec9 = 0x800F0788u,
                        kQuatA = 0x800CA080u, kQuatB = 0x800CA090u, kPrevQuatA = 0x800CA060u,
                        kPrevQuatB = 0x800CA070u;
constexpr std::uint32_t kH = 0x80200000u, kV1 = 0x80210000u, kV2 = 0x80220000u, kTrack = 0x80230000u,
                        kS8 = 0x80240000u, kS9 = 0x80250000u, kPackedKeys = 0x80300000u;

class TrackKeysTest : public AnimTest {
protected:
    void h16(std::uint32_t a, std::uint32_t v) { store_u16(ram, a, static_cast<std::uint16_t>(v)); }
    std::uint32_t u16(std::uint32_t a) { return load_u16(ram, a); }
    void vec(std::uint32_t i, float x, float y, float z) {
        store_f32(ram, kV1 + 12 * i, x); store_f32(ram, kV1 + 12 * i + 4, y); store_f32(ram, kV1 + 12 * i + 8, z);
    }
    float f(std::uint32_t a) { return load_f32(ram, a); }
    void SetUp() override {
        store_u32(ram, kBuildHeader, kH);
        store_u32(ram, kSrcCursor, kPackedKeys);
        store_u32(ram, kFirstTrack, kTrack);
        store_u32(ram, kSec1, kV1); store_u32(ram, kSec2, kV2);
        store_u32(ram, kSec8, kS8); store_u32(ram, kSec9, kS9);
        h16(kH + 0x02, 3); h16(kH + 0x0C, 1); h16(kH + 0x14, 2); h16(kH + 0x16, 10); h16(kH + 0x18, 14);
        // Angles: the quaternion double answers 0x100 + call number, the vector one 0x200 + call number.
        TARVO_REPLACE(doubles, func_80041460, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, 0x100 + static_cast<std::uint32_t>(doubles.count("func_80041460")));
        });
        TARVO_REPLACE(doubles, func_800413B8, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, 0x200 + static_cast<std::uint32_t>(doubles.count("func_800413B8")));
        });
    }
    void key(std::uint32_t k, std::uint32_t frame, std::uint32_t flags, std::uint32_t a, std::uint32_t b,
             std::uint32_t s, std::uint32_t p, std::uint32_t value) {
        const std::uint32_t q = kPackedKeys + 14 * k;
        h16(q, frame); h16(q + 2, flags); h16(q + 4, a); h16(q + 6, b); h16(q + 8, s); h16(q + 10, p); h16(q + 12, value);
    }
};

TEST_F(TrackKeysTest, BuildsKeysAnglesAndTheFrameTableOfATrackWithoutOffset) {
    vec(0, 0, 0, 0);
    vec(1, 1, 2, 2);
    vec(2, 3, 0, 4);
    h16(kTrack + 0, 2);
    key(0, 10, 1, 0, 0, 0, 1, 0x42);
    key(1, 12, 0, 1, 1, 0, 2, 0x43);
    call(func_8003BA10);
    EXPECT_EQ(u16(kTrack + 0x0C), 0u);
    const std::uint32_t k0 = kS9, k1 = kS9 + 36;
    EXPECT_EQ(f(k0 + 0), 1.0f); EXPECT_EQ(f(k0 + 8), 2.0f); EXPECT_EQ(f(k0 + 0x0C), 3.0f);
    EXPECT_EQ(f(k1 + 0), 3.0f); EXPECT_EQ(f(k1 + 0x0C), 5.0f);
    EXPECT_EQ(u16(k0 + 0x10), 10u); EXPECT_EQ(u16(k1 + 0x1A), 2u); EXPECT_EQ(u16(k1 + 0x22), 0x43u);
    // Key 0 has no angle A; its angle B, then the last key's angles back to the first.
    EXPECT_EQ(u16(k0 + 0x1C), 0u);
    EXPECT_EQ(u16(k0 + 0x1E), 0x101u);
    EXPECT_EQ(u16(k1 + 0x1C), 0x102u);
    EXPECT_EQ(u16(k1 + 0x1E), 0x103u);
    const auto quat_calls = calls_of("func_80041460");
    ASSERT_EQ(quat_calls.size(), 3u);
    EXPECT_EQ(quat_calls[0].a[0], kPrevQuatB); EXPECT_EQ(quat_calls[0].a[1], kQuatB);
    EXPECT_EQ(quat_calls[1].a[0], kPrevQuatA); EXPECT_EQ(quat_calls[1].a[1], kQuatA);
    // Frames 10, 11 use key 0; 12, 13 key 1.
    const std::uint32_t want[4] = {0, 0, 1, 1};
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(u16(kS8 + 2 * i), want[i]) << i;
    // The direction run (index 2 only) is normalised after the positions were taken.
    EXPECT_FLOAT_EQ(f(kV1 + 24), 0.6f);
    EXPECT_FLOAT_EQ(f(kV1 + 12), 1.0f);
    // Angles between the keys' P vectors, the last one back to the first.
    EXPECT_EQ(u16(k0 + 0x20), 0x201u);
    EXPECT_EQ(u16(k1 + 0x20), 0x202u);
    const auto vec_calls = calls_of("func_800413B8");
    ASSERT_EQ(vec_calls.size(), 2u);
    EXPECT_EQ(vec_calls[0].a[0], kV1 + 12); EXPECT_EQ(vec_calls[0].a[1], kV1 + 24);
    EXPECT_EQ(vec_calls[1].a[0], kV1 + 24); EXPECT_EQ(vec_calls[1].a[1], kV1 + 12);
    EXPECT_EQ(load_u32(ram, kSrcCursor), kPackedKeys + 28);
}

TEST_F(TrackKeysTest, OneKeyClampedFramesAndTheOffsetPaths) {
    // Quaternions as the conversion double gives them: index 0 identity, index 1 not quite.
    const std::map<std::uint32_t, std::array<float, 4>> quats = {
        {kV2, {0, 0, 0, 1}}, {kV2 + 8, {0, 0, 0.001f, 1}}};
    TARVO_REPLACE(doubles, func_80041324, [quats](std::uint8_t* r, cpu_context* c) {
        const auto& q = quats.at(arg_u32(c, 1));
        for (std::uint32_t i = 0; i < 4; ++i) store_f32(r, arg_u32(c, 0) + 4 * i, q[i]);
    });
    vec(0, 2, 3, 4);   // track offset
    vec(1, 1, 1, 1);   // P
    vec(2, 10, 100, 1000);  // S
    h16(kH + 0x14, 3);  // nothing to normalise
    h16(kH + 0x18, 12);  // two frames
    h16(kTrack + 0, 2);
    key(0, 10, 0, 0, 0, 2, 1, 0);   // B identity: short path
    key(1, 30, 0, 0, 1, 2, 1, 0);   // B not identity: matrix path; frame clamped to the end
    call(func_8003BA10);
    EXPECT_EQ(f(kS9 + 0), 21.0f);
    EXPECT_EQ(f(kS9 + 4), 301.0f);
    EXPECT_EQ(f(kS9 + 8), 4001.0f);
    EXPECT_EQ(doubles.count("func_80041460"), 4u);
    EXPECT_EQ(u16(kS8 + 0), 0u);
    EXPECT_EQ(u16(kS8 + 2), 0u);
    EXPECT_EQ(u16(kS8 + 4), 0u);  // beyond the track's two frames: untouched
}

TEST_F(TrackKeysTest, ASingleKeyComparesWithItselfAndHoldsEveryFrame) {
    vec(0, 0, 0, 0);
    vec(1, 0, 0, 1);
    h16(kH + 0x14, 3);
    h16(kTrack + 0, 1);
    for (std::uint32_t i = 0; i < 4; ++i) h16(kS8 + 2 * i, 0x7777);
    store_u32(ram, 0x800BF720u + 16 * 9 + 4, 5);  // the key pool hands out index 5
    key(0, 11, 0, 0, 0, 0, 1, 0);
    call(func_8003BA10);
    EXPECT_EQ(u16(kTrack + 0x0C), 5u);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(u16(kS8 + 2 * i), 5u) << i;
    const auto quat_calls = calls_of("func_80041460");
    ASSERT_EQ(quat_calls.size(), 2u);
    const auto vec_calls = calls_of("func_800413B8");
    ASSERT_EQ(vec_calls.size(), 1u);
    EXPECT_EQ(vec_calls[0].a[0], vec_calls[0].a[1]);
}

}  // namespace
