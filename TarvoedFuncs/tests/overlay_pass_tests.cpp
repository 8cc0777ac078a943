// Screen overlay pass: bars, sprites and the grid panel.
#include <gtest/gtest.h>

#include <bit>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Drives func_800B439C on simulated console memory and checks which images it draws and where.
// Each test writes bar, sprite or panel records into that memory, runs the pass and reads back
// what the double for func_800912C4 collected in images, in drawing order. Memory and images both
// last for the whole test, so a test with several passes empties images before it counts again.
constexpr std::uint32_t kView = 0x80300000u, kBars = 0x800EB500u, kSprites = 0x800E0E38u, kSelect = 0x800E2832u;
constexpr std::uint32_t kStrength = 0x800C5564u;
std::uint32_t fb(float v) { return std::bit_cast<std::uint32_t>(v); }

struct Image { float l, t, r, b; std::uint32_t image; };

class Overlay : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    std::vector<Image> images;
    void SetUp() override {
        TARVO_REPLACE(d, func_80091BE0);
        TARVO_REPLACE(d, func_80087B2C);
        TARVO_REPLACE(d, func_800BB0F0);
        // Under the MIPS o32 convention the first four words arrive in a0 to a3, floats as raw
        // bits because the first argument is an integer, and the rest on the stack from sp + 0x10.
        TARVO_REPLACE(d, func_800912C4, [this](std::uint8_t* m, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kView);
            const std::uint32_t s = reg_u32(c, sp);
            images.push_back({std::bit_cast<float>(reg_u32(c, a1)), std::bit_cast<float>(reg_u32(c, a2)),
                              std::bit_cast<float>(reg_u32(c, a3)), load_f32(m, s + 0x10), load_u32(m, s + 0x14)});
        });
    }
    void bar(std::uint32_t i, float x0, float y0, float x1, float y1, float fill, std::int32_t n) {
        ram.put_words(kBars + 32 * i, {fb(x0), fb(y0), fb(x1), fb(y1), 0xE0, 0xF0, fb(fill), static_cast<std::uint32_t>(n)});
    }
    void pass() { call_with_args(func_800B439C, ram, &ctx, kView); }
};

TEST_F(Overlay, HorizontalBarFills) {
    struct Case { float fill; std::size_t count; float split; };
    // The split lies at 10 + 40 * fill / 100, so 50 gives 30. At 0 the filled image is still
    // drawn, with no width; at 100 the empty one is left out.
    for (const Case c : {Case{100.0f, 1, 50.0f}, Case{0.0f, 2, 10.0f}, Case{50.0f, 2, 30.0f}}) {
        images.clear();
        bar(0, 10.0f, 5.0f, 50.0f, 10.0f, c.fill, 200);
        pass();
        ASSERT_EQ(images.size(), c.count) << c.fill;
        EXPECT_EQ(images[0].image, 0xF0u);
        EXPECT_EQ(images[0].l, 10.0f);
        EXPECT_EQ(images[0].r, c.split);
        if (c.count == 2) {
            EXPECT_EQ(images[1].image, 0xE0u);
            EXPECT_EQ(images[1].l, c.split);
            EXPECT_EQ(images[1].r, 50.0f);
        }
    }
    EXPECT_EQ(d.calls_of("func_80087B2C").at(0).f12, 200.0f);
    EXPECT_EQ(d.calls_of("func_800BB0F0").at(0).a[0], kView);
}

TEST_F(Overlay, SquareBarFillsFromTheBottom) {
    // A quarter of the height 20 is 5, so the filled part covers 15 to 20 and the rest lies above
    // it.
    bar(1, 0.0f, 0.0f, 20.0f, 20.0f, 25.0f, 10);
    pass();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].t, 15.0f);
    EXPECT_EQ(images[0].b, 20.0f);
    EXPECT_EQ(images[1].t, 0.0f);
    EXPECT_EQ(images[1].b, 15.0f);
}

TEST_F(Overlay, SelectionLimitsBarsSpritesAndPanel) {
    bar(5, 0.0f, 0.0f, 20.0f, 1.0f, 100.0f, 10);
    bar(6, 0.0f, 0.0f, 20.0f, 1.0f, 100.0f, 0);  // opacity 0: skipped
    ram.put_words(kSprites + 24 * 14, {0, 0, fb(1.0f), fb(1.0f), 0x14, 5});
    ram.put_words(kSprites + 24 * 15, {0, 0, fb(1.0f), fb(1.0f), 0x15, 5});
    store_f32(ram, kStrength, 1.0f);
    // With selection 1, bar 5, sprite 14 and the panel stay undrawn although their opacity or
    // strength is not zero.
    store_u8(ram, kSelect, 1);
    pass();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image, 0x15u);
    EXPECT_EQ(d.calls_of("func_80087B2C").at(0).f12, 5.0f);
}

TEST_F(Overlay, GridPanelThresholdAndOverlap) {
    ram.put_words(0x800EBB00u, {fb(0.0f), fb(0.0f), fb(60.0f), fb(30.0f)});
    for (std::uint32_t e = 0; e < 18; ++e) store_u32(ram, 0x800E1AD0u + 4 * e, 0x100 + e);
    store_f32(ram, kStrength, 0.01f);
    pass();
    EXPECT_TRUE(images.empty());
    struct Case { std::uint32_t mode; float overlap; };
    for (const Case c : {Case{300, 0.74f}, Case{0, 0.62f}}) {
        images.clear();
        store_u32(ram, 0x8001A1B0u, c.mode);
        store_f32(ram, kStrength, 0.5f);
        pass();
        ASSERT_EQ(images.size(), 18u);
        EXPECT_EQ(images[1].image, 0x101u);
        EXPECT_EQ(images[3].image, 0x103u);
        EXPECT_EQ(images[1].l, images[0].l);  // one column, top to bottom
        // Image 3 opens the second column, so a column holds three tiles. Tile width less column
        // step is the overlap.
        EXPECT_NEAR((images[0].r - images[0].l) - (images[3].l - images[0].l), c.overlap, 1e-5f);
    }
}

}  // namespace
