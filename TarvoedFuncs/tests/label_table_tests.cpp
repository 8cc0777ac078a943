// Label table: setting, changing and fading labels, and the drawing calls of the label pass.
#include <gtest/gtest.h>

#include <bit>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kLabels = 0x800E1390u, kStep = 0x800C5550u, kText = 0x80200000u;
std::uint32_t label(std::uint32_t n) { return kLabels + 28 * n; }
std::uint32_t fb(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(LabelSet, FillsTheLabelAndReturnsTheSize) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    ram.put_words(0x80100000u, {fb(100.0f), fb(200.0f), fb(15.0f)});
    store_u32(ram, label(4) + 0x14, 9);
    store_u8(ram, label(4) + 0x13, 0xFF);
    call_with_args(func_800BAE34, ram, &ctx, 4, 0x80100000u, kText, fb(128.0f));
    EXPECT_EQ(load_u32(ram, label(4)), kText);
    EXPECT_EQ(load_u8(ram, label(4) + 0x10), 128u);
    EXPECT_EQ(load_f32(ram, label(4) + 4), 100.0f);
    EXPECT_EQ(load_f32(ram, label(4) + 8), 200.0f);
    EXPECT_EQ(load_f32(ram, label(4) + 0xC), 15.0f);
    EXPECT_EQ(load_u8(ram, label(4) + 0x13), 0u);
    EXPECT_EQ(load_u32(ram, label(4) + 0x14), 9u);
    EXPECT_EQ(ret_f32(&ctx), 15.0f);

    // Numbers 50 and above, and negative ones, change nothing and leave f0.
    for (std::uint32_t n : {50u, 0xFFFFFFFFu}) {
        set_fpr_f32(&ctx, 0, 7.0f);
        call_with_args(func_800BAE34, ram, &ctx, n, 0x80100000u, kText, fb(1.0f));
        EXPECT_EQ(ret_f32(&ctx), 7.0f);
    }
    EXPECT_EQ(load_u32(ram, kLabels - 28), 0u);
}

TEST(LabelChange, SelectorsChangeTheirProperty) {
    struct Case { std::uint32_t sel; float v; std::uint8_t flags_before, flags_after, opacity_after, scheme_after; };
    const Case cases[] = {
        {0, 77.0f, 0, 0, 77, 2},
        {2, 0.0f, 0x1E, 0x01, 1, 2},   // fade in from opacity 1
        {3, 0.0f, 0x1D, 0x02, 0, 2},
        {5, 0.0f, 0x04, 0x00, 0, 2},
        {6, 1.0f, 0x00, 0x08, 0, 2},
        {6, 1.0000001f, 0x08, 0x00, 0, 2},
        {7, 3.0f, 0x00, 0x10, 0, 3},
        {7, 0.0f, 0x10, 0x00, 0, 0},
        {7, 4.0f, 0x10, 0x10, 0, 2},  // out of range: nothing
        {8, 1.0f, 0x10, 0x10, 0, 2},  // no such selector
    };
    for (const Case& c : cases) {
        ConsoleRam ram;
        cpu_context ctx = make_context();
        store_u8(ram, label(3) + 0x13, c.flags_before);
        store_u8(ram, label(3) + 0x18, 2);
        call_with_args(func_800BAEC8, ram, &ctx, 3, c.sel, fb(c.v));
        EXPECT_EQ(load_u8(ram, label(3) + 0x13), c.flags_after) << c.sel << " " << c.v;
        EXPECT_EQ(load_u8(ram, label(3) + 0x10), c.opacity_after) << c.sel << " " << c.v;
        EXPECT_EQ(load_u8(ram, label(3) + 0x18), c.scheme_after) << c.sel << " " << c.v;
    }
}

TEST(LabelFallback, ReplacesOnlyMatchingTexts) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    store_u32(ram, label(1), kText);
    call_with_args(func_800BADD4, ram, &ctx, 0);
    EXPECT_EQ(load_u32(ram, label(0)), 0u);
    EXPECT_EQ(load_f32(ram, label(0) + 0xC), 0.0f);
    call_with_args(func_800BADD4, ram, &ctx, kText);
    EXPECT_EQ(load_u32(ram, label(1)), 0x800C9830u);
    EXPECT_EQ(load_f32(ram, label(1) + 0xC), 13.0f);
    EXPECT_EQ(load_u32(ram, label(2)), 0u);
}

class LabelPass : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    void SetUp() override {
        TARVO_REPLACE(d, func_8003DFDC);
        TARVO_REPLACE(d, func_800BB4AC);
        TARVO_REPLACE(d, func_8008E5E4);
        TARVO_REPLACE(d, func_800BB7FC);
        TARVO_REPLACE(d, func_8009289C);
    }
    void pass() { call_with_args(func_800BB0F0, ram, &ctx, 0x80300000u); }
};

TEST_F(LabelPass, FadeInAtSixtyFramesASecondEndsInFrame85) {
    store_u32(ram, label(0), kText);
    call_with_args(func_800BAEC8, ram, &ctx, 0, 2, 0);
    store_f32(ram, kStep, 1.0f / 60.0f);
    int frame = 0;
    while ((load_u8(ram, label(0) + 0x13) & 1) != 0 && frame < 200) {
        pass();
        ++frame;
        if (frame == 1) {
            EXPECT_EQ(load_u8(ram, label(0) + 0x10), 4u);
        }
    }
    EXPECT_EQ(frame, 85);
    EXPECT_EQ(load_u8(ram, label(0) + 0x10), 255u);
}

TEST_F(LabelPass, ZeroStepLeavesTheOpacity) {
    store_u32(ram, label(0), kText);
    store_u8(ram, label(0) + 0x10, 40);
    store_u8(ram, label(0) + 0x13, 2);
    pass();
    EXPECT_EQ(load_u8(ram, label(0) + 0x10), 40u);
}

TEST_F(LabelPass, DrawsBoxAndTextWithTheirArguments) {
    store_u32(ram, label(0), kText);
    store_u8(ram, label(0) + 0x10, 100);
    store_u8(ram, label(0) + 0x13, 0x08);
    store_u32(ram, label(20), kText + 0x40);
    store_u8(ram, label(20) + 0x10, 100);
    store_u8(ram, 0x800E2832u, 1);  // labels from 15 on are only marked as used
    pass();
    EXPECT_EQ(d.call_names(), (std::vector<std::string>{"func_8003DFDC", "func_800BB4AC", "func_8008E5E4",
                                                        "func_800BB7FC", "func_8003DFDC", "func_8009289C"}));
    EXPECT_EQ(d.calls_of("func_8003DFDC").at(1).a[0], kText + 0x40);
    const Call box = d.calls_of("func_800BB4AC").at(0);
    EXPECT_EQ(box.a[0], label(0));
    const Call rect = d.calls_of("func_8008E5E4").at(0);
    EXPECT_EQ(rect.a[0], box.a[1]);
    EXPECT_EQ(rect.a[1], box.a[2]);
    EXPECT_EQ(std::bit_cast<float>(rect.a[2]), 70.0f);
    EXPECT_EQ(rect.a[3], 0x80300000u);
    EXPECT_EQ(load_u32(ram, rect.sp + 0x10), 7u);
    const Call text = d.calls_of("func_800BB7FC").at(0);
    EXPECT_EQ(text.a[0], 0x80300000u);
    EXPECT_EQ(text.a[1], label(0));
    EXPECT_EQ(load_u8(ram, 0x800C3E28u), 0u);
    EXPECT_EQ(load_u8(ram, 0x800C3E29u), 1u);
}

}  // namespace

namespace {

TEST(LabelText, CellMetricsBySize) {
    struct Case { float size; std::uint32_t w, h, d; };
    for (const Case c : {Case{15.0f, 32, 46, 38}, Case{16.0f, 34, 50, 40}}) {
        ConsoleRam ram;
        cpu_context ctx = make_context();
        store_u32(ram, ctx.r[sp] + 0x10, 0x8010000Cu);
        set_fpr_f32(&ctx, 12, c.size);
        call_with_args(func_800BB42C, ram, &ctx, 0, 0x80100000u, 0x80100004u, 0x80100008u);
        EXPECT_EQ(load_u32(ram, 0x80100000u), c.w) << c.size;
        EXPECT_EQ(load_u32(ram, 0x80100004u), c.h) << c.size;
        EXPECT_EQ(load_u32(ram, 0x80100008u), c.w) << c.size;
        EXPECT_EQ(load_u32(ram, 0x8010000Cu), c.d) << c.size;
    }
}

TEST(LabelText, LineWidthStopsAtTheLineBreak) {
    struct Case { const char* text; std::uint32_t width; };
    const Case cases[] = {
        {"ABC", 96}, {"A B", 83}, {"AB/l:CD", 64}, {"A/O200:B", 64}, {"A/O20", 32}, {"", 0}, {"A/", 32},
    };
    for (const Case& c : cases) {
        ConsoleRam ram;
        cpu_context ctx = make_context();
        ram.put_string(0x80200000u, c.text);
        EXPECT_EQ(call_with_args(func_800BB304, ram, &ctx, 0x80200000u, 32), c.width) << c.text;
    }
}

TEST(LabelText, UpperCaseOnlyForLetters) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    for (const auto& [in, out] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{'b', 'B'}, {'z', 'Z'}, {'B', 'B'}, {'{', '{'}, {'`', '`'}}) {
        EXPECT_EQ(call_with_args(func_800BB2EC, ram, &ctx, in), out);
        EXPECT_EQ(reg_u32(&ctx, a0), out);
    }
}

}  // namespace

namespace {

TEST(LabelText, BoxOfATwoLineText) {
    struct Case { const char* text; float x0, y0, x1, y1; };
    const Case cases[] = {
        {"A/L:B", 9.0f, 19.0f, 14.2f, 30.2f},
        {"A/L", 100.0f, 200.0f, 132.0f, 200.0f},  // ends inside the escape: unconverted
        {"", 9.0f, 19.0f, 11.0f, 25.6f},
    };
    for (const Case& c : cases) {
        ConsoleRam ram;
        cpu_context ctx = make_context();
        ram.put_string(0x80200000u, c.text);
        ram.put_words(0x800E1390u, {0x80200000u, fb(100.0f), fb(200.0f), fb(15.0f)});
        call_with_args(func_800BB4AC, ram, &ctx, 0x800E1390u, 0x80100000u, 0x80100008u);
        EXPECT_NEAR(load_f32(ram, 0x80100000u), c.x0, 1e-4f) << c.text;
        EXPECT_NEAR(load_f32(ram, 0x80100004u), c.y0, 1e-4f) << c.text;
        EXPECT_NEAR(load_f32(ram, 0x80100008u), c.x1, 1e-4f) << c.text;
        EXPECT_NEAR(load_f32(ram, 0x8010000Cu), c.y1, 1e-4f) << c.text;
    }
}

}  // namespace
