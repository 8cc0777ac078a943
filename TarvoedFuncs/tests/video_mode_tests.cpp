// Video-mode presets, the resolution switch and the picture-position adjustment.
#include <bit>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

constexpr std::uint32_t kW = 0x8001A1B0u, kH = 0x8001A1B4u, kPixels = 0x8001A160u, kCurrent = 0x800E31E0u;
constexpr std::uint32_t kNtsc = 0x8001A4E0u, kPal = 0x8001A940u, kMpal = 0x8001ADA0u, kTv = 0x80000300u;
// Signed picture offsets, one byte each. The Lo pair belongs to the 300 by 224 presets and the Hi
// pair to the 400 by 300 ones.
constexpr std::uint32_t kLoX = 0x800C3D6Eu, kLoY = 0x800C3D6Fu, kHiX = 0x800C3D70u, kHiY = 0x800C3D71u;
constexpr std::uint32_t kDither = 0x800C3D6Cu, kCounter = 0x800C3D67u, kAdjust = 0x800C3D69u, kMarkers = 0x800C3D68u;
constexpr std::uint32_t kRequest = 0x800C3D63u, kBusy = 0x800C3D65u, kStep = 0x800C3D66u;

class VideoTest : public ModesTest {
protected:
    void SetUp() override {
        // func_8008EBF0 is stubbed here so that its calls can be counted; FramebufferClearTest
        // below runs the real one.
        stub_all(doubles, {MODES_S(osViSetMode_tarvo), MODES_S(osViSetSpecialFeatures_tarvo), MODES_S(osViBlack_tarvo),
                           MODES_S(func_80084FFC), MODES_S(func_8008EBF0), MODES_S(func_8008597C)});
    }
    std::uint32_t rec(std::uint32_t r, std::uint32_t off) const { return load_u32(ram, r + off); }
};

TEST_F(VideoTest, PresetsWriteRecordFromOffsets) {
    struct Case {
        TranslatedFunc f;
        std::uint32_t record;
        std::int8_t x, y;
        std::uint32_t w, h, hstart, vstart, xscale, yscale;
        bool unblack;
    };
    // The second case shows how offsets enter. x = -24 moves both horizontal limits by 24, from
    // 123 and 744 to 99 and 720, while y = 12 counts double and moves the vertical ones from 43
    // and 498 to 67 and 522. The scales stay the same because the window is only shifted.
    const Case cases[] = {
        {func_80090704, kNtsc, 0, 0, 300, 224, (123u << 16) | 744, (43u << 16) | 498, 499, 994, true},
        {func_80090704, kNtsc, -24, 12, 300, 224, (99u << 16) | 720, (67u << 16) | 522, 499, 994, true},
        {func_80090874, kMpal, 0, 0, 300, 224, (123u << 16) | 744, (43u << 16) | 498, 499, 994, false},
        {func_800909D4, kPal, 0, 0, 300, 224, (135u << 16) | 756, (45u << 16) | 594, 499, 823, true},
        {func_80090B44, kNtsc, 0, 0, 400, 300, (131u << 16) | 740, (45u << 16) | 499, 678, 1344, true},
        {func_80090DC4, kMpal, 0, 0, 400, 300, (131u << 16) | 740, (45u << 16) | 499, 678, 1344, true},
        {func_80091044, kPal, 0, 0, 400, 300, (142u << 16) | 751, (53u << 16) | 589, 678, 1139, true},
    };
    for (const Case& k : cases) {
        const bool high = k.w == 400;
        store_u8(ram, high ? kHiX : kLoX, static_cast<std::uint8_t>(k.x));
        store_u8(ram, high ? kHiY : kLoY, static_cast<std::uint8_t>(k.y));
        // The log keeps the calls of earlier cases, so the number before the call is needed to
        // tell whether this preset lifted the black screen.
        const auto blacks = calls_of("osViBlack_tarvo").size();
        call(k.f);
        EXPECT_EQ(load_u32(ram, kW), k.w);
        EXPECT_EQ(load_u32(ram, kH), k.h);
        EXPECT_EQ(load_u32(ram, kPixels), k.w * k.h);
        EXPECT_EQ(load_u32(ram, kCurrent), k.record);
        EXPECT_EQ(calls_of("osViSetMode_tarvo").back().a[0], k.record);
        // The offsets match libultra's OSViMode. The pairs 0x28 and 0x3C, 0x2C and 0x40, and 0x30
        // and 0x44 are the same registers for the two fields, so both must be written alike.
        EXPECT_EQ(rec(k.record, 0x08), k.w);
        // The start offset within the picture is one line in bytes: 300 pixels of two bytes make
        // 600.
        EXPECT_EQ(rec(k.record, 0x28), 2 * k.w);
        EXPECT_EQ(rec(k.record, 0x3C), 2 * k.w);
        EXPECT_EQ(rec(k.record, 0x1C), k.hstart);
        EXPECT_EQ(rec(k.record, 0x30), k.vstart);
        EXPECT_EQ(rec(k.record, 0x44), k.vstart);
        EXPECT_EQ(rec(k.record, 0x20), k.xscale);
        EXPECT_EQ(rec(k.record, 0x2C), k.yscale);
        EXPECT_EQ(rec(k.record, 0x40), k.yscale);
        EXPECT_EQ(calls_of("osViBlack_tarvo").size() - blacks, k.unblack ? 1u : 0u);
        if (k.unblack) {
            EXPECT_EQ(calls_of("osViBlack_tarvo").back().a[0], 0u);
        }
        // Outside an adjustment, each preset sets the counter to 10.
        EXPECT_EQ(load_u8(ram, kCounter), 10u);
        store_u8(ram, high ? kHiX : kLoX, 0);
        store_u8(ram, high ? kHiY : kLoY, 0);
    }
}

TEST_F(VideoTest, SpecialFeaturesAndAdjustmentCounter) {
    store_u8(ram, kDither, 1);
    call(func_80090704);
    call(func_80090B44);
    store_u8(ram, kDither, 0);
    call(func_80090704);
    call(func_80090B44);
    std::vector<std::uint32_t> features;
    for (const auto& c : calls_of("osViSetSpecialFeatures_tarvo")) features.push_back(c.a[0]);
    // The order is small, large, small, large. Only the small preset follows the flag, swapping
    // bit 0x80 for 0x40 when it is clear; the large one passes 0xAA both times.
    EXPECT_EQ(features, (std::vector<std::uint32_t>{0xAA, 0xAA, 0x6A, 0xAA}));
    // With the adjustment flag set the preset must leave the counter alone, so 3 survives where 10
    // would otherwise appear.
    store_u8(ram, kCounter, 3);
    store_u8(ram, kAdjust, 1);
    call(func_80090704);
    EXPECT_EQ(load_u8(ram, kCounter), 3u);
}

TEST_F(VideoTest, SelectorFollowsRequestAndTvType) {
    struct Case {
        std::int8_t request;
        std::uint32_t tv, record, width;
    };
    // Request 1 selects the small size, while 2 and also 0 give the large one. The TV type picks
    // the record: 0 for kPal, 1 for kNtsc and 3 for kMpal.
    const Case cases[] = {{1, 1, kNtsc, 300}, {1, 0, kPal, 300}, {1, 3, kMpal, 300}, {2, 3, kMpal, 400}, {0, 1, kNtsc, 400}};
    for (const Case& k : cases) {
        store_u8(ram, kRequest, static_cast<std::uint8_t>(k.request));
        store_u32(ram, kTv, k.tv);
        call(func_8009196C);
        EXPECT_EQ(load_u32(ram, kCurrent), k.record);
        EXPECT_EQ(load_u32(ram, kW), k.width);
    }
}

TEST_F(VideoTest, SwitchRunsEightSteps) {
    store_u32(ram, kTv, 1);
    // This call only files the request and marks the switch busy. The work is spread over the
    // later calls of func_80091A2C, one step each.
    EXPECT_EQ(call(func_800918D0, 1), 1u);
    EXPECT_EQ(load_u8(ram, kBusy), 1u);
    for (int i = 1; i <= 8; ++i) {
        call(func_80091A2C);
        // The new size is in place and the screen black one step before the mode itself is set in
        // step 3.
        if (i == 2) {
            EXPECT_EQ(load_u32(ram, kW), 300u);
            EXPECT_EQ(load_u32(ram, kH), 224u);
            const auto resize = calls_of("func_8008597C").back();
            EXPECT_EQ(resize.a[0], 300u);
            EXPECT_EQ(resize.a[1], 224u);
            EXPECT_EQ(calls_of("osViBlack_tarvo").back().a[0], 1u);
        }
        if (i == 3) {
            EXPECT_EQ(load_u32(ram, kCurrent), kNtsc);
        }
        // Busy drops at step 7 although step 8 has still to run, so a clear flag does not yet mean
        // that the step counter is back at 0.
        EXPECT_EQ(load_u8(ram, kBusy), i >= 7 ? 0u : 1u) << i;
    }
    EXPECT_EQ(load_u8(ram, kStep), 0u);
    EXPECT_EQ(load_u8(ram, kRequest), 0u);
    EXPECT_EQ(calls_of("func_8008EBF0").size(), 9u) << "eight steps plus the one inside step 2";
    call(func_80091A2C);
    EXPECT_EQ(calls_of("func_8008EBF0").size(), 9u) << "idle";
    // A request other than 1 leads to the large size, and two steps are enough to see it.
    call(func_800918D0, 5);
    call(func_80091A2C);
    call(func_80091A2C);
    EXPECT_EQ(load_u32(ram, kW), 400u);
    EXPECT_EQ(load_u32(ram, kH), 300u);
}

TEST_F(VideoTest, PictureAdjustment) {
    // Calibration: range -1..1, divisor 2, bias 1, so X' = X.
    const double cal[] = {-1.0, 1.0, -1.0, 1.0, 2.0, 2.0, 1.0};
    for (int i = 0; i < 7; ++i) store_u64(ram, 0x800C8780u + 8 * i, std::bit_cast<std::uint64_t>(cal[i]));
    std::uint32_t held = 0;
    double sx = 0.0, sy = 0.0;
    TARVO_REPLACE(doubles, func_8009A334, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0u);
        set_ret(c, (reg_u32(c, a1) & held) != 0 ? 0x7FFEu : 0x7FFDu);
    });
    // Axis 1 delivers sx and any other axis sy, written as a double through the pointer in a2.
    TARVO_REPLACE(doubles, func_800992C4, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0u);
        store_f64(r, reg_u32(c, a2), reg_u32(c, a1) == 1 ? sx : sy);
        set_ret(c, 0);
    });
    store_u32(ram, kTv, 1);
    store_u32(ram, kW, 400);
    store_u8(ram, kHiX, 24);
    store_u8(ram, kHiY, static_cast<std::uint8_t>(-12));
    store_u8(ram, kLoX, 5);
    call(func_8008FFBC);
    // The stick value is doubled and cut toward zero. Here x would go from 24 to 26 and y, with
    // -1.6 cut to -1, from -12 to -13, but both are held at 24 and -12.
    sx = 3.0;  // clamped to 1: delta 2
    sy = -0.8;
    call(func_80090044);
    EXPECT_EQ(load_s8(ram, kHiX), 24);
    EXPECT_EQ(load_s8(ram, kHiY), -12);
    EXPECT_EQ(load_u8(ram, kMarkers), 1u);
    EXPECT_EQ(load_u8(ram, kAdjust), 0u);
    EXPECT_EQ(load_u32(ram, kCurrent), kNtsc);
    // -0.4 gives -0.8, which is cut to 0 and leaves x alone; 0.6 gives 1.2, cut to 1, and moves y
    // from -12 to -11.
    sx = -0.4;
    sy = 0.6;
    call(func_80090044);
    EXPECT_EQ(load_s8(ram, kHiX), 24);
    EXPECT_EQ(load_s8(ram, kHiY), -11);
    // The stick still points away from the centre, yet both offsets end at 0, so the button
    // replaces the movement of that call.
    held = 0x2000;
    call(func_80090044);
    EXPECT_EQ(load_s8(ram, kHiX), 0);
    EXPECT_EQ(load_s8(ram, kHiY), 0);
    EXPECT_EQ(load_s8(ram, kLoX), 5) << "Z centres only the pair of the current size";
    // Both buttons are held. The values that return are those from before func_8008FFBC, not the
    // -11 reached in between.
    held = 0x6000;
    call(func_80090044);
    EXPECT_EQ(load_s8(ram, kHiX), 24) << "B wins over Z";
    EXPECT_EQ(load_s8(ram, kHiY), -12);
}

}  // namespace

namespace {

using namespace tarvo::kit;
// Built on ModesTest directly, because VideoTest would replace the very function tested here.
class FramebufferClearTest : public modes_test::ModesTest {};

TEST_F(FramebufferClearTest, ClearsTwoBuffersOfTheSizeMemoryAllows) {
    const std::uint32_t base = 0x80200000u;
    store_u32(ram, 0x8001F704u, base);
    for (std::uint32_t memory : {0x400000u, 0x800000u}) {
        // Two buffers of two-byte pixels need as many words as one picture has pixels: 300 * 224 =
        // 67200, or 400 * 300 = 120000 with more than 0x400000 bytes of memory.
        const std::uint32_t words = memory > 0x400000u ? 120000u : 67200u;
        store_u32(ram, 0x80000318u, memory);
        // A guard word directly behind the area. In the second round the area reaches over the
        // first guard, so a new one is set further up.
        store_u32(ram, base + 4 * words, 0xDEADBEEFu);
        call(func_8008EBF0);
        EXPECT_EQ(load_u32(ram, base), 0x00010001u);
        EXPECT_EQ(load_u32(ram, base + 4 * (words - 1)), 0x00010001u);
        EXPECT_EQ(load_u32(ram, base + 4 * words), 0xDEADBEEFu) << "nothing past the area";
    }
}

}  // namespace
