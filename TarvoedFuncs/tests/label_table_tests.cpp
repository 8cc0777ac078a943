// Label table: setting, changing and fading labels, and the drawing calls of the label pass.
#include <gtest/gtest.h>

#include <bit>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// kLabels is the start of the label table, kStep the float holding the time step of one pass in
// seconds, and kText an address for test strings.
constexpr std::uint32_t kLabels = 0x800E1390u, kStep = 0x800C5550u, kText = 0x80200000u;
// A label takes 28 bytes: text at +0, x, y and size as floats from +4, opacity at +0x10, flags at
// +0x13, the highlighted position at +0x14 and the colour scheme at +0x18. Label 4, for example,
// starts 112 bytes into the table.
std::uint32_t label(std::uint32_t n) { return kLabels + 28 * n; }
// Gives a float's bit pattern, for floats that travel in integer registers or are planted as
// words.
std::uint32_t fb(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(LabelSet, FillsTheLabelAndReturnsTheSize) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    ram.put_words(0x80100000u, {fb(100.0f), fb(200.0f), fb(15.0f)});
    // Planted so that the checks can tell fields that are reset from fields that are kept: the
    // flags must be cleared, while the 9 at +0x14 must survive.
    store_u32(ram, label(4) + 0x14, 9);
    store_u8(ram, label(4) + 0x13, 0xFF);
    // The opacity arrives as float bits in the fourth argument and is stored as a byte, 128.0
    // becoming 128.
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
        // A marker in f0: if it is still 7 afterwards, the refused call set no return value.
        set_fpr_f32(&ctx, 0, 7.0f);
        call_with_args(func_800BAE34, ram, &ctx, n, 0x80100000u, kText, fb(1.0f));
        EXPECT_EQ(ret_f32(&ctx), 7.0f);
    }
    // Number 0xFFFFFFFF taken as -1 would address the 28 bytes before the table, so that spot must
    // still be empty.
    EXPECT_EQ(load_u32(ram, kLabels - 28), 0u);
}

TEST(LabelChange, SelectorsChangeTheirProperty) {
    // One row is a selector with its value, the flags before, and the flags, opacity and scheme
    // expected after. Scheme starts at 2 and opacity at 0, so those numbers in the last columns
    // mean unchanged. Selectors 2 and 3 replace the whole flag byte (0x1E becomes 0x01), 5 clears
    // 0x04, and 6 sets 0x08 only for exactly 1.0, as the next float above it already clears the
    // bit.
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
        // Fresh RAM for each row, so that no row depends on the one before it.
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
    // Unused labels hold a null text, which would match a search for 0. Null is therefore not
    // searched for, and label 0 keeps its empty text and size.
    call_with_args(func_800BADD4, ram, &ctx, 0);
    EXPECT_EQ(load_u32(ram, label(0)), 0u);
    EXPECT_EQ(load_f32(ram, label(0) + 0xC), 0.0f);
    call_with_args(func_800BADD4, ram, &ctx, kText);
    // A match gets the replacement text and also a fixed size of 13; the unused label next to it
    // stays empty.
    EXPECT_EQ(load_u32(ram, label(1)), 0x800C9830u);
    EXPECT_EQ(load_f32(ram, label(1) + 0xC), 13.0f);
    EXPECT_EQ(load_u32(ram, label(2)), 0u);
}

class LabelPass : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    // The helpers are replaced by doubles that only record their calls, so the tests see the order
    // and arguments of the pass without any real drawing.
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
    // Selector 2 starts the fade: it sets flag 0x01 and opacity 1.
    call_with_args(func_800BAEC8, ram, &ctx, 0, 2, 0);
    store_f32(ram, kStep, 1.0f / 60.0f);
    int frame = 0;
    // The pass clears flag 0x01 itself when the fade is done. The limit of 200 ends the loop if
    // that never happens.
    while ((load_u8(ram, label(0) + 0x13) & 1) != 0 && frame < 200) {
        pass();
        ++frame;
        if (frame == 1) {
            EXPECT_EQ(load_u8(ram, label(0) + 0x10), 4u);
        }
    }
    // Opacity gains 3 a frame, starting with 1 to 4. After 84 frames it is 253; the 85th would
    // reach 256, so it stops at 255 and the flag goes.
    EXPECT_EQ(frame, 85);
    EXPECT_EQ(load_u8(ram, label(0) + 0x10), 255u);
}

// The step is left at 0 in fresh RAM, so a label that is fading out (flag 0x02) must keep its 40.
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
    // Flag 0x08 asks for a box behind the text, which adds the two box calls to the pass.
    store_u8(ram, label(0) + 0x13, 0x08);
    store_u32(ram, label(20), kText + 0x40);
    store_u8(ram, label(20) + 0x10, 100);
    store_u8(ram, 0x800E2832u, 1);  // labels from 15 on are only marked as used
    pass();
    // For label 0 the corners are worked out first, then the box is drawn, then the text over it.
    // Label 20 gets only the marking call, and func_8009289C closes the pass.
    EXPECT_EQ(d.call_names(), (std::vector<std::string>{"func_8003DFDC", "func_800BB4AC", "func_8008E5E4",
                                                        "func_800BB7FC", "func_8003DFDC", "func_8009289C"}));
    EXPECT_EQ(d.calls_of("func_8003DFDC").at(1).a[0], kText + 0x40);
    const Call box = d.calls_of("func_800BB4AC").at(0);
    EXPECT_EQ(box.a[0], label(0));
    const Call rect = d.calls_of("func_8008E5E4").at(0);
    // The box routine writes its corners to two addresses, and the rectangle call must receive the
    // same two.
    EXPECT_EQ(rect.a[0], box.a[1]);
    EXPECT_EQ(rect.a[1], box.a[2]);
    // The box is fainter than its text: opacity 100 gives 70.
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
        // The fifth argument, the address of the last result, goes on the stack at +0x10. The size
        // is passed in f12.
        store_u32(ram, ctx.r[sp] + 0x10, 0x8010000Cu);
        set_fpr_f32(&ctx, 12, c.size);
        call_with_args(func_800BB42C, ram, &ctx, 0, 0x80100000u, 0x80100004u, 0x80100008u);
        EXPECT_EQ(load_u32(ram, 0x80100000u), c.w) << c.size;
        EXPECT_EQ(load_u32(ram, 0x80100004u), c.h) << c.size;
        // The third result repeats the width. The fourth, d, is the height of a drawn glyph,
        // smaller than the line height h.
        EXPECT_EQ(load_u32(ram, 0x80100008u), c.w) << c.size;
        EXPECT_EQ(load_u32(ram, 0x8010000Cu), c.d) << c.size;
    }
}

TEST(LabelText, LineWidthStopsAtTheLineBreak) {
    // Width is counted in cells of 32, with 19 for a space: "A B" is 32 + 19 + 32 = 83. Escapes
    // have no width, whether finished or cut short, and a line break stops the count in lower case
    // too.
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
    // The last two inputs are the neighbours of the letter range, '{' just after 'z' and '`' just
    // before 'a', and must pass unchanged.
    for (const auto& [in, out] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{'b', 'B'}, {'z', 'Z'}, {'B', 'B'}, {'{', '{'}, {'`', '`'}}) {
        EXPECT_EQ(call_with_args(func_800BB2EC, ram, &ctx, in), out);
        // The result has to be left in a0 as well as in the return register.
        EXPECT_EQ(reg_u32(&ctx, a0), out);
    }
}

}  // namespace

namespace {

TEST(LabelText, BoxOfATwoLineText) {
    // Corners are in tenths of label units with a margin of 10. For "A/L:B" at (100, 200), x runs
    // from (100 - 10) / 10 = 9 to (100 + 32 + 10) / 10 = 14.2, and y ends at (200 + 2 x 46 + 10) /
    // 10 = 30.2. An empty text still has one line of height.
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
        // Compared with a tolerance, since tenths such as 14.2 have no exact float.
        EXPECT_NEAR(load_f32(ram, 0x80100000u), c.x0, 1e-4f) << c.text;
        EXPECT_NEAR(load_f32(ram, 0x80100004u), c.y0, 1e-4f) << c.text;
        EXPECT_NEAR(load_f32(ram, 0x80100008u), c.x1, 1e-4f) << c.text;
        EXPECT_NEAR(load_f32(ram, 0x8010000Cu), c.y1, 1e-4f) << c.text;
    }
}

}  // namespace

namespace {

// The drawing of a label's text: each drawn character's image call and the state around it.
class LabelDraw : public ::testing::Test {
protected:
    // A snapshot taken at each image call: the four edges, the image, the colour bytes and image
    // byte in RAM at that moment, and the level set last.
    struct Glyph {
        float l, t, r, b;
        std::uint32_t image;
        std::uint8_t rgb[3], image_byte;
        float level;
    };
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    std::vector<Glyph> glyphs;
    // Holds the last level set until the next one, so a glyph reports the level in force when it
    // was drawn. draw() doesn't reset it.
    float level = -1.0f;
    std::uint32_t missing = 0xFFFFFFFFu;  // a glyph index without an image
    static constexpr std::uint32_t kLabel = 0x800E1390u, kView = 0x80300000u;
    void SetUp() override {
        TARVO_REPLACE(d, func_80087B2C, [this](std::uint8_t*, cpu_context* c) { level = fpr_f32(c, 12); });
        // The image address contains the glyph index, which lets the tests read the chosen index
        // back from the image.
        TARVO_REPLACE(d, func_800917B0, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, reg_u32(c, a0) == missing ? 0 : 0x80500000u + reg_u32(c, a0));
        });
        TARVO_REPLACE(d, func_800912C4, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kView);
            // The first three edges come in registers as float bits; the bottom edge and the image
            // are the fifth and sixth arguments, on the stack.
            const std::uint32_t s = reg_u32(c, sp);
            glyphs.push_back({std::bit_cast<float>(reg_u32(c, a1)), std::bit_cast<float>(reg_u32(c, a2)),
                              std::bit_cast<float>(reg_u32(c, a3)), load_f32(r, s + 0x10), load_u32(r, s + 0x14),
                              {load_u8(r, 0x800E3088u), load_u8(r, 0x800E3089u), load_u8(r, 0x800E308Au)},
                              load_u8(r, 0x800C4350u), level});
        });
        store_f32(ram, 0x800DCE18u + 4 * 32, 1.0f);  // the bob at clock 0: T[32] * 7
        store_u8(ram, 0x800E3088u, 9);
    }
    // Rewrites the text, position, size, opacity and flags only. The highlight position, the
    // scheme and the colour bytes persist from one draw to the next, and some tests rely on that.
    void draw(const char* text, std::uint8_t flags = 0, std::uint8_t opacity = 200) {
        glyphs.clear();
        ram.put_string(kText, text);
        ram.put_words(kLabel, {kText, fb(100.0f), fb(200.0f), fb(15.0f)});
        store_u8(ram, kLabel + 0x10, opacity);
        store_u8(ram, kLabel + 0x13, flags);
        call_with_args(func_800BB7FC, ram, &ctx, kView, kLabel);
    }
};

TEST_F(LabelDraw, LinesCentringAndCells) {
    draw("A/L:B");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(glyphs[0].l, 10.0f);
    EXPECT_FLOAT_EQ(glyphs[0].t, 20.0f);
    // Edges are in tenths: right is (100 + 32) / 10 and bottom (200 + 38) / 10, with the cell
    // sizes for 15.
    EXPECT_FLOAT_EQ(glyphs[0].r, 13.2f);
    EXPECT_FLOAT_EQ(glyphs[0].b, 23.8f);
    // Glyph indices start at the space, so 'A' (0x41) has index 33.
    EXPECT_EQ(glyphs[0].image, 0x80500000u + 0x41 - 32);
    EXPECT_FLOAT_EQ(glyphs[1].l, 10.0f);
    // The second line starts at the same x and one line height lower: (200 + 46) / 10 = 24.6.
    EXPECT_FLOAT_EQ(glyphs[1].t, 24.6f);
    EXPECT_EQ(glyphs[0].level, 200.0f);
    EXPECT_EQ(glyphs[0].image_byte, 1u);
    EXPECT_EQ((std::vector<std::uint8_t>{glyphs[0].rgb[0], glyphs[0].rgb[1], glyphs[0].rgb[2]}),
              (std::vector<std::uint8_t>{110, 190, 255}));
    draw("/C:ABC");
    ASSERT_EQ(glyphs.size(), 3u);
    // The centred line ignores the label's x: three cells are 96 wide, and (1000 - 96) / 2 = 452
    // gives 45.2.
    EXPECT_FLOAT_EQ(glyphs[0].l, 45.2f);
    EXPECT_FLOAT_EQ(glyphs[1].l, 48.4f);
    draw("b .,'");
    // Five characters but four glyphs: the space moves the position by 19 and draws nothing.
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].image, 0x80500000u + 0x42 - 32);  // lower case drawn as upper case
    EXPECT_FLOAT_EQ(glyphs[1].l, 0.1f * (100.0f + 32.0f + 19.0f));
    // A quarter of the 38 high cell is cut to 9, so the top is (200 + 9) / 10.
    EXPECT_FLOAT_EQ(glyphs[1].t, 20.9f);  // a full stop a quarter cell lower
    EXPECT_FLOAT_EQ(glyphs[2].t, 21.9f);  // a comma half a cell lower
    EXPECT_FLOAT_EQ(glyphs[3].t, 19.1f);  // an apostrophe a quarter higher
    draw("A/L");  // a line break without its colon ends the drawing
    EXPECT_EQ(glyphs.size(), 1u);
}

TEST_F(LabelDraw, ColourAndGlyphPage) {
    // The number in an /O escape does two jobs: it is added to the glyph index and it picks the
    // colour. An escape without a number goes back to page 0 and blue.
    draw("/O200:A/O:B/O400:C/O123:D");
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].image, 0x80500000u + 0x41 - 32 + 200);
    EXPECT_EQ(glyphs[0].rgb[0], 250u);
    EXPECT_EQ(glyphs[0].rgb[1], 70u);
    EXPECT_EQ(glyphs[1].image, 0x80500000u + 0x42 - 32);
    EXPECT_EQ(glyphs[1].rgb[2], 255u);  // blue
    EXPECT_EQ(glyphs[2].rgb[2], 120u);  // yellow
    EXPECT_EQ(glyphs[3].rgb[2], 120u);  // an unknown number keeps the colour
    EXPECT_EQ(glyphs[3].image, 0x80500000u + 0x44 - 32 + 123);
    draw("/O800:A");
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0].image_byte, 0u);
    // With flag 0x10 the label's scheme sets the starting colour, and scheme 2 gives the same red
    // value as /O200.
    store_u8(ram, kLabel + 0x18, 2);
    draw("A", 0x10);
    EXPECT_EQ(glyphs[0].rgb[0], 250u);
    // A marker value: scheme 0 must leave the colour bytes alone, so the 9 has to survive the
    // drawing.
    store_u8(ram, 0x800E3088u, 9);
    store_u8(ram, kLabel + 0x18, 0);
    draw("A", 0x10);
    EXPECT_EQ(glyphs[0].rgb[0], 9u);
}

TEST_F(LabelDraw, HighlightAndMissingGlyphs) {
    // The highlighted position counts from 1 and includes spaces, so 3 is the B in "A B", which is
    // only the second glyph drawn.
    store_u32(ram, kLabel + 0x14, 3);
    draw("A B", 0x04);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].level, 200.0f);
    EXPECT_FLOAT_EQ(glyphs[0].t, 20.0f);
    // The highlighted glyph is drawn at half the label's opacity, 100 instead of 200.
    EXPECT_EQ(glyphs[1].level, 100.0f);
    EXPECT_FLOAT_EQ(glyphs[1].t, 19.3f);  // stretched by the bob of 7 above
    EXPECT_FLOAT_EQ(glyphs[1].b, 24.5f);  // and below
    store_u32(ram, kLabel + 0x14, 2);    // the space: no glyph highlighted
    draw("A B", 0x04);
    EXPECT_EQ(glyphs[1].level, 200.0f);
    EXPECT_FLOAT_EQ(glyphs[1].t, 20.0f);
    missing = 0x41 - 32;  // no image for A: nothing drawn, but the cell is used
    draw("AB");
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_FLOAT_EQ(glyphs[0].l, 13.2f);
}

}  // namespace
