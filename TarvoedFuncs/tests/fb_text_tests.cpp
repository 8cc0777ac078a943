// Framebuffer text: glyph codes, line measuring and drawing with colour codes, multi-line text
// and black bars.
#include <cstring>
#include <string>

#include "system_fixture.hpp"

namespace {
using namespace system_test;

// Where the font double places the glyph table, and where text() writes the string under test.
constexpr std::uint32_t kFont = 0x80400000u, kText = 0x80410000u;

// Runs the text routines with the glyph blitter replaced by a recorder, so the tests check
// positions and colours and not pixels. The font exists only between the load and release doubles,
// which set and clear the pointer at 0x8001A180.
class FbTextTest : public SystemTest {
protected:
    struct Blit {
        std::uint32_t glyph, x, y, colour;
    };
    std::vector<Blit> blits;
    void SetUp() override {
        SystemTest::SetUp();
        store_u32(ram, kScreenW, 320);
        // Selects framebuffer 1 for drawing; the blitter double checks that each glyph goes there.
        store_u16(ram, kDrawFb, 1);
        // Glyph widths: 'A' (10) 10, 'B' (11) 9, 'H' (17) 8, 'I' (18) 5, '!' (40) 4, '$' (68) 7.
        for (auto [g, w] : std::initializer_list<std::pair<std::uint32_t, std::uint8_t>>{{10, 10}, {11, 9}, {17, 8}, {18, 5}, {40, 4}, {68, 7}})
            store_u8(ram, kFont + 55 * g + 54, w);
        TARVO_REPLACE(doubles, func_8000118C, [](std::uint8_t* r, cpu_context*) { store_u32(r, 0x8001A180u, kFont); });
        TARVO_REPLACE(doubles, func_800011E0, [](std::uint8_t* r, cpu_context*) { store_u32(r, 0x8001A180u, 0); });
        TARVO_REPLACE(doubles, func_80000CD0, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), fb(1));
            // The glyph index is recovered from its address in the font, and the colour is the
            // fifth argument, read from the stack.
            blits.push_back({(reg_u32(c, a1) - kFont) / 55, reg_u32(c, a2), reg_u32(c, a3), load_u32(r, reg_u32(c, sp) + 0x10)});
        });
    }
    void text(const std::string& s) {
        // The loop runs one step past the last character to write the terminating zero.
        for (std::size_t i = 0; i <= s.size(); ++i) store_u8(ram, kText + static_cast<std::uint32_t>(i), i < s.size() ? s[i] : 0);
    }
};

// Characters without a glyph give -1. Only the low byte of the argument counts: 0x141 is treated
// as 0x41, 'A', and gives 10.
TEST_F(FbTextTest, GlyphCodes) {
    const struct {
        std::uint32_t c;
        std::int32_t g;
    } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'Z', 35}, {'a', 42}, {'z', 67}, {'.', 36}, {'?', 41}, {'$', 68},
                 {'+', 69}, {0xE9, 70}, {0x82, 70}, {0xF3, 78}, {0xDF, 86}, {'\'', 87}, {')', 89}, {'-', 116},
                 {' ', -1}, {'@', -1}, {0x141, 10}};
    for (const auto& c : cases) EXPECT_EQ(static_cast<std::int32_t>(call(func_80085AC0, c.c)), c.g) << c.c;
}

TEST_F(FbTextTest, CentredLineWithColourCodes) {
    text("AB");
    EXPECT_EQ(call(func_80085E98, 30, kText), kText + 2);
    ASSERT_EQ(blits.size(), 2u);
    // A glyph advances by its width less one, so "AB" measures 9 + 8 = 17 and starts at x = 151.
    EXPECT_EQ(blits[0].x, (320u - 17u) >> 1);
    EXPECT_EQ(blits[1].x, blits[0].x + 9);
    EXPECT_EQ(blits[0].y, 30u);
    EXPECT_EQ(load_u32(ram, 0x8001A180u), 0u) << "the font is released after each line";
    blits.clear();
    text("#31/0/0#HI#! $=B");
    // The result points at the terminator itself, not past it, so the caller has to step over '='.
    EXPECT_EQ(call(func_80085E98, 5, kText), kText + 14) << "'=' ends the line";
    ASSERT_EQ(blits.size(), 4u);
    // Red 31 in the top five bits gives 0xF800, and the lowest bit is set as well. The lone '#'
    // after "HI" ends this colour, and '$' has a colour of its own without any code.
    EXPECT_EQ(blits[0].colour, 0xF801u);
    EXPECT_EQ(blits[1].colour, 0xF801u);
    EXPECT_EQ(blits[2].colour, 0xFF91u);
    EXPECT_EQ(blits[3].glyph, 68u);
    EXPECT_EQ(blits[3].colour, 0x297Fu);
    // Width: H 7 + I 4 + ! 3 + space 4 + $ 6 = 24.
    EXPECT_EQ(blits[0].x, (320u - 24u) >> 1);
    // The space draws nothing but still advances by 4, so '$' lands at 148 + 18 = 166.
    EXPECT_EQ(blits[3].x, blits[0].x + 7 + 4 + 3 + 4);
}

// Both the newline and '=' start a new line, 16 rows further down.
TEST_F(FbTextTest, MultiLineTextAndBars) {
    text("A\nB=A");
    call(func_80086078, 10, kText);
    ASSERT_EQ(blits.size(), 3u);
    EXPECT_EQ(blits[0].y, 10u);
    EXPECT_EQ(blits[1].y, 26u);
    EXPECT_EQ(blits[2].y, 42u);
    EXPECT_EQ(doubles.calls().back().name, "os_noop_entry");
    // A bar of two glyphs: 24 black pixels centred, 18 rows.
    const std::uint32_t row0 = fb(1) + 2 * (100 * 320);
    // Marks the pixel just left of the bar, to show that the fill starts at 148 and no earlier.
    store_u16(ram, row0 + 2 * 147, 0x7777);
    // Twelve pixels per glyph make 24, centred from (320 - 24) / 2 = 148 through 171. Black is
    // stored as 1, not 0, so it can be told from untouched memory. The rows filled are 100 through
    // 117.
    call(func_800860E0, 100, 2);
    EXPECT_EQ(load_u16(ram, row0 + 2 * 148), 1u);
    EXPECT_EQ(load_u16(ram, row0 + 2 * 171), 1u);
    EXPECT_EQ(load_u16(ram, row0 + 2 * 172), 0u);
    EXPECT_EQ(load_u16(ram, row0 + 2 * 147), 0x7777u);
    EXPECT_EQ(load_u16(ram, fb(1) + 2 * (117 * 320 + 148)), 1u);
    EXPECT_EQ(load_u16(ram, fb(1) + 2 * (118 * 320 + 148)), 0u);
    // The middle of the row, which a centred bar of any width would cover.
    store_u16(ram, fb(1) + 2 * (200 * 320 + 160), 0x5555);
    call(func_800860E0, 200, 0);
    EXPECT_EQ(load_u16(ram, fb(1) + 2 * (200 * 320 + 160)), 0x5555u) << "a bar of no glyphs draws nothing";
}

}  // namespace
