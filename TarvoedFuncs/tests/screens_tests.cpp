// The built-in message screen and the game's start sequence, start-up screens and
// start-up helpers, with their callees in the game replaced by recording stand-ins.
#include <map>

#include "gamedata_fixture.hpp"

namespace {
using namespace gamedata_test;

// These are addresses inside the emulated memory. The word at kFontWord holds the address of the
// loaded font, and 0 once the font is released; kFbWidth is the number of pixels in one
// framebuffer row, so drawing code multiplies rows by it.
constexpr std::uint32_t kFontWord = 0x8001A180u, kFbWidth = 0x8001A1B0u, kFbHeight = 0x8001A1B4u;

using ScreenTest = GameDataTest;

// Digits end at 25 for '9', letters start at 26 whatever their case, and punctuation starts at 52
// plus its place in the string at 0x8001A170, so '?' at place 1 gives 53. A character found
// nowhere, such as '~', becomes 15.
TEST_F(ScreenTest, TextToGlyphNumbers) {
    ram.put_string(0x8001A170u, "!?.,:-'()/&+%#");
    ram.put_string(0x80100000u, "Ab9?~");
    // The last of these eight bytes lies beyond the requested count of 7, so it must still read
    // 0xEE. The two bytes after the five-character text must become 0.
    ram.put_bytes(0x80100100u, std::vector<std::uint8_t>(8, 0xEE));
    call(func_80000BA0, 0x80100100u, 0x80100000u, 7);
    EXPECT_EQ(bytes(0x80100100u, 8), (std::vector<std::uint8_t>{26, 27, 25, 53, 15, 0, 0, 0xEE}));
    // With a count of 2 the conversion stops after 'b' and adds no terminator: the third byte
    // still holds the 25 written by the previous call.
    call(func_80000BA0, 0x80100100u, 0x80100000u, 2);
    EXPECT_EQ(bytes(0x80100100u, 3), (std::vector<std::uint8_t>{26, 27, 25}));
}

TEST_F(ScreenTest, ThirtyTwoByteComparison) {
    ram.put_bytes(0x80100000u, std::vector<std::uint8_t>(32, 7));
    ram.put_bytes(0x80100040u, std::vector<std::uint8_t>(32, 7));
    EXPECT_EQ(call(func_80000C7C, 0x80100000u, 0x80100040u), 1u);
    // Only the last of the 32 bytes is changed, which shows that the comparison runs to the end of
    // the range.
    store_u8(ram, 0x80100040u + 31, 8);
    EXPECT_EQ(call(func_80000C7C, 0x80100000u, 0x80100040u), 0u);
}

// A glyph takes 55 bytes: 18 rows of 3 bytes, four pixels to a byte with the highest two bits
// leftmost, then one byte for the drawn width. 0x1B is binary 00 01 10 11, so it yields the pixel
// values 0, 1, 2 and 3 in that order.
TEST_F(ScreenTest, GlyphPixelValues) {
    const std::uint32_t fb = 0x80200000u, glyph = 0x80100000u;
    store_u32(ram, kFbWidth, 16);
    for (std::uint32_t i = 0; i < 16 * 20; ++i) store_u16(ram, fb + 2 * i, 0x1000);
    std::vector<std::uint8_t> g(55, 0xFF);  // all "unchanged"
    g[0] = 0x1B;                            // row 0: values 0, 1, 2, 3
    g[3 * 17 + 1] = 0x00;                   // row 17, columns 4 to 7: value 0
    // The width of 6 cuts each 12-pixel row short. Row 17 holds value 0 in columns 4 to 7, but
    // drawing at x 2 changes only x 6 and 7; x 8 keeps its background.
    g[54] = 6;
    ram.put_bytes(glyph, g);
    // In the MIPS o32 convention a fifth argument lies on the stack at sp + 0x10, above the 16
    // bytes reserved for a0 to a3. The upper half is filled too, to show that only 0xABCD reaches
    // the pixel.
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x1234ABCDu);  // colour in the low half
    call(func_80000CD0, fb, glyph, 2, 1);
    // Rows are 16 pixels of two bytes here, so px(6, 18) reads at byte offset 2 * (18 * 16 + 6) =
    // 588.
    auto px = [&](std::uint32_t x, std::uint32_t y) { return load_u16(ram, fb + 2 * (y * 16 + x)); };
    EXPECT_EQ(px(2, 1), 0x1001u);
    EXPECT_EQ(px(3, 1), 13u);
    EXPECT_EQ(px(4, 1), 0xABCDu);
    EXPECT_EQ(px(5, 1), 0x1000u);
    EXPECT_EQ(px(6, 18), 0x1001u);
    EXPECT_EQ(px(7, 18), 0x1001u);
    EXPECT_EQ(px(8, 18), 0x1000u);  // beyond the glyph's width
    EXPECT_EQ(px(1, 1), 0x1000u);
}

// One recorded glyph draw. The defaulted comparison lets a test check a whole message as a vector,
// including the order of drawing.
struct Drawn {
    std::uint32_t glyph, x, y, colour;
    bool operator==(const Drawn&) const = default;
};

// Glyph drawing is replaced by a recorder, so these tests check which glyphs a message uses and
// where they go, without looking at pixels.
class MessageScreenTest : public GameDataTest {
protected:
    std::vector<Drawn> drawn;
    void SetUp() override {
        GameDataTest::SetUp();
        // The font address only has to be known, since the recorder never reads glyph data; it
        // turns addresses back into glyph numbers by subtracting this base.
        store_u32(ram, kFontWord, 0x80300000u);
        store_u32(ram, kFbWidth, 320);
        TARVO_REPLACE(doubles, func_80000CD0, [this](std::uint8_t* r, cpu_context* c) {
            // Glyphs lie 55 bytes apart, so an address of 0x803014A0 is 5280 bytes into the font
            // and means glyph 96. The colour is the low half of the stack word at sp + 0x10; in
            // big-endian memory that half sits at sp + 0x12.
            drawn.push_back({(reg_u32(c, a1) - 0x80300000u) / 55, reg_u32(c, a2), reg_u32(c, a3), load_u16(r, reg_u32(c, sp) + 0x12)});
        });
        // Left in place, the release routine would set the font word to 0 after the first message,
        // and the later messages of the same test would no longer yield the right glyph numbers.
        TARVO_REPLACE(doubles, func_800011E0);
    }
};

// The last argument picks the message. Glyphs advance by 12 pixels and lines by 18, so message 1
// puts three glyphs at y 50 and three at y 68. Messages 3 and 4 start further right than the given
// x: 124 and 112 instead of 40.
TEST_F(MessageScreenTest, Layouts) {
    call(func_80000DD0, 0x80200000u, 40, 50, 1);
    EXPECT_EQ(drawn, (std::vector<Drawn>{{96, 40, 50, 12235}, {97, 52, 50, 12235}, {98, 64, 50, 12235},
                                         {99, 40, 68, 12235}, {100, 52, 68, 12235}, {101, 64, 68, 12235}}));
    EXPECT_EQ(doubles.count("func_800011E0"), 1u);
    drawn.clear();
    call(func_80000DD0, 0x80200000u, 40, 50, 9);
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[0], (Drawn{90, 40, 50, 10623}));
    drawn.clear();
    call(func_80000DD0, 0x80200000u, 40, 50, 3);
    ASSERT_EQ(drawn.size(), 6u);
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(drawn[i], (Drawn{102 + i, 124 + 12 * i, 50, 941}));
    drawn.clear();
    call(func_80000DD0, 0x80200000u, 40, 50, 4);
    ASSERT_EQ(drawn.size(), 12u);
    EXPECT_EQ(drawn[0], (Drawn{108, 112, 50, 0xFFFF}));
    // The glyphs at the end of message 4 do not follow numeric order: 114 and 115 come before 113.
    EXPECT_EQ(drawn[9].glyph, 114u);
    EXPECT_EQ(drawn[10].glyph, 115u);
    EXPECT_EQ(drawn[11].glyph, 113u);
    EXPECT_GT(drawn[10].y, 50u);
}

TEST_F(MessageScreenTest, WideVariantRestoresTheWidth) {
    std::uint32_t width_seen = 0;
    // The width has to be sampled while the layout routine runs, because func_8000114C puts the
    // old value back before it returns.
    TARVO_REPLACE(doubles, func_80000DD0, [&](std::uint8_t* r, cpu_context*) { width_seen = load_u32(r, kFbWidth); });
    call(func_8000114C, 0x80200000u, 0, 0, 3);
    EXPECT_EQ(width_seen, 640u);
    EXPECT_EQ(load_u32(ram, kFbWidth), 320u);
}

// The byte at 0x8001A1A6 tells whether the directory is already prepared. If it is not, the font
// load prepares it and sets the byte at 0x8001A187, which tells the later release that it has to
// undo this as well. Without that second byte, the release could take away a directory that
// another user still needs.
TEST_F(ScreenTest, FontLoadPreparesTheDirectoryOnlyWhenNobodyHas) {
    TARVO_REPLACE(doubles, func_80001ED0);
    TARVO_REPLACE(doubles, func_80001A80);
    TARVO_REPLACE(doubles, func_80002398);
    TARVO_REPLACE(doubles, func_800025B8);
    TARVO_REPLACE(doubles, func_80001E58, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80300000u); });
    call(func_8000118C);
    EXPECT_EQ(load_u32(ram, kFontWord), 0x80300000u);
    EXPECT_EQ(load_u8(ram, 0x8001A187u), 1u);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80001ED0", "func_80001A80", "func_80001E58"}));
    EXPECT_EQ(doubles.calls()[1].a[0], 0xFFFFFFFFu);
    EXPECT_EQ(doubles.calls()[2].a[0], 164u);
    // The size covers 117 glyphs of 55 bytes: 117 * 55 = 6435.
    EXPECT_EQ(doubles.calls()[2].a[2], 6435u);
    call(func_800011E0);
    EXPECT_EQ(load_u32(ram, kFontWord), 0u);
    EXPECT_EQ(load_u8(ram, 0x8001A187u), 0u);
    EXPECT_EQ(doubles.count("func_80002398"), 1u);
    // With the directory already prepared, only the font is loaded and freed.
    store_u8(ram, 0x8001A1A6u, 1);
    call(func_8000118C);
    call(func_800011E0);
    // The counts run on from the first load and release, so a value still at 1 means that the
    // second pair added no call.
    EXPECT_EQ(doubles.count("func_80001ED0"), 1u);
    EXPECT_EQ(doubles.count("func_80002398"), 1u);
}

// ---------------------------------------------------------------------------------------

class StartTest : public GameDataTest {
protected:
    // The replaced clock moves only when it is read, which makes the length of each wait exact and
    // independent of the host's speed.
    std::uint64_t clock = 0;
    std::vector<std::string> order;
    void SetUp() override {
        GameDataTest::SetUp();
        // The returned lambda keeps only the pointer to the text, so callers must pass strings
        // that outlive the test body, as the literals below do.
        auto note = [this](const char* what) { return [this, what](std::uint8_t*, cpu_context*) { order.push_back(what); }; };
        TARVO_REPLACE(doubles, osViBlack_tarvo);
        TARVO_REPLACE(doubles, osViSetMode_tarvo);
        TARVO_REPLACE(doubles, osViSetSpecialFeatures_tarvo);
        TARVO_REPLACE(doubles, osSetTime_tarvo, [this](std::uint8_t*, cpu_context*) { clock = 0; });
        TARVO_REPLACE(doubles, osGetTime_tarvo, [this](std::uint8_t*, cpu_context* c) {
            // Each read advances the time by 1048576 ticks. A clock that stood still would keep
            // the start sequence in its first wait for good.
            clock += 0x00100000u;
            set_ret64(c, clock);
        });
        TARVO_REPLACE(doubles, func_8008EBF0);
        TARVO_REPLACE(doubles, func_80002F7C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80400000u); });
        TARVO_REPLACE(doubles, func_80027320, note("screen"));
        TARVO_REPLACE(doubles, func_80002E14, note("release"));
        // The result is wider than a byte on purpose: only its low byte, 0x34, may end up at
        // 0x800C07B0.
        TARVO_REPLACE(doubles, func_80077E90, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x1234); });
        TARVO_REPLACE(doubles, func_800781BC);
        TARVO_REPLACE(doubles, func_8009BF4C);
        TARVO_REPLACE(doubles, func_800A5468);
        TARVO_REPLACE(doubles, func_80094CD0, note("80094CD0"));
        TARVO_REPLACE(doubles, func_8002A57C, note("8002A57C"));
        TARVO_REPLACE(doubles, func_80028140, note("80028140"));
        // The block is 0x120 bytes long, and the start sequence test checks the byte at offset
        // 0x11F, so a copy that ends too early is noticed.
        cart.put(0xCC000, std::vector<std::uint8_t>(0x120, 0x42));
    }
    // Gives the calls to one function in the order they were made, as copies, so that arguments
    // can be checked by position whatever else was called in between.
    CallList calls_of(const std::string& name) const {
        CallList v;
        for (const auto& c : doubles.calls())
            if (c.name == name) v.push_back(c);
        return v;
    }
};

// Follows the whole start with TV type 0. The byte at 0x800C07B0 begins at 255 and is replaced,
// while the 7 at 0x800C4520 has to survive. The two words at 0x800E2B2C and 0x80021FD0 must both
// point to the same copy of the cartridge block.
TEST_F(StartTest, StartSequence) {
    store_u32(ram, 0x80000300u, 0);
    store_u32(ram, 0x8001F704u, 0x80380000u);
    store_u8(ram, 0x800C07B0u, 255);
    store_u8(ram, 0x800C4520u, 7);
    ASSERT_TRUE(call_checked(func_80026E60, ram, &ctx));
    EXPECT_EQ(load_u32(ram, kFbWidth), 300u);
    EXPECT_EQ(load_u32(ram, kFbHeight), 224u);
    EXPECT_EQ(load_u32(ram, 0x800E2B2Cu), 0x800FDEE0u);
    EXPECT_EQ(load_u32(ram, 0x80021FD0u), 0x800FDEE0u);
    EXPECT_EQ(load_u8(ram, 0x800FDEE0u + 0x11F), 0x42u);
    EXPECT_EQ(load_u8(ram, 0x800C07B0u), 0x34u);
    EXPECT_EQ(load_u8(ram, 0x800C4520u), 7u);
    // Both screens share one work block, so it may be released only after the second one, and the
    // later set-up routines run after that release.
    EXPECT_EQ(order, (std::vector<std::string>{"screen", "screen", "release", "80094CD0", "8002A57C", "80028140"}));
    const auto screens = calls_of("func_80027320");
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].a[0], 0x80380000u);
    EXPECT_EQ(screens[0].a[1], 0x80400000u);
    EXPECT_EQ(screens[0].a[2], 0x8000u);
    EXPECT_EQ(screens[1].a[2], 0x8004u);
    EXPECT_EQ(calls_of("func_80002E14")[0].a[0], 0x80400000u);
    EXPECT_EQ(calls_of("osViSetMode_tarvo")[0].a[0], 0x8001B220u);
    EXPECT_EQ(calls_of("osViSetSpecialFeatures_tarvo")[0].a[0], 0x56u);
    const auto sound = calls_of("func_800781BC");
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0].a[0], 3u);
    EXPECT_EQ(sound[0].a[1], 0x34u);
    EXPECT_EQ(sound[0].a[3], 4u);
    // The fifth and sixth arguments are read through the stack pointer recorded with the call, at
    // offsets 0x10 and 0x14.
    EXPECT_EQ(load_u32(ram, sound[0].sp + 0x10), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, sound[0].sp + 0x14), 255u);
    // 0x25800 is 153600 bytes, the size of 320 x 240 pixels of two bytes.
    EXPECT_EQ(calls_of("func_80002F7C")[0].a[0], 0x25800u);
    // The clock is set back before each of the three waits, so the limits are not added up. For
    // the second wait, four reads give 4194304 ticks, still below 4647507, and the fifth gives
    // 5242880.
    EXPECT_EQ(calls_of("osSetTime_tarvo").size(), 3u);
    // The waits end once the clock passes each limit (93764649, 4647507, 26432337 ticks).
    EXPECT_EQ(calls_of("osGetTime_tarvo").size(), 90u + 5u + 26u);
}

// The low word of this time is 0, so a wait that compared only the low 32 bits would never end.
// One read for each of the three waits shows that the high word counts too.
TEST_F(StartTest, WaitEndsAtOnceOnANonZeroHighWord) {
    TARVO_REPLACE(doubles, osGetTime_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret64(c, 0x100000000ull); });
    store_u32(ram, 0x80000300u, 2);
    store_u8(ram, 0x800C07B0u, 1);
    store_u8(ram, 0x800C4520u, 2);
    ASSERT_TRUE(call_checked(func_80026E60, ram, &ctx));
    EXPECT_EQ(calls_of("osGetTime_tarvo").size(), 3u);
    EXPECT_EQ(calls_of("func_800781BC").size(), 2u);
    EXPECT_EQ(calls_of("osViSetMode_tarvo")[0].a[0], 0x8001B2C0u);
}

// The TV type at 0x80000300 picks one of three mode entries 0xA0 bytes apart: type 1 the one at
// 0x8001B180, type 0 the next and type 2 the last.
TEST_F(StartTest, TvTypeOneSelectsItsMode) {
    store_u32(ram, 0x80000300u, 1);
    ASSERT_TRUE(call_checked(func_80026E60, ram, &ctx));
    EXPECT_EQ(calls_of("osViSetMode_tarvo")[0].a[0], 0x8001B180u);
}

// The start-up screen with its resources served by a stand-in loader.
class StartScreenTest : public GameDataTest {
protected:
    // Maps a resource's type and number to the block it was loaded into, so that the tests can
    // name a freed block by the resource it held.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> blocks;
    std::vector<std::uint32_t> freed;
    std::uint32_t next_block = 0x80500000u;
    void SetUp() override {
        GameDataTest::SetUp();
        auto alloc = [this](std::uint32_t size) {
            const std::uint32_t b = next_block;
            // Sizes are rounded up to 16 bytes, so 0x201 takes 0x210. Blocks are never reused,
            // even after a free, which keeps each address tied to one resource.
            next_block += (size + 15) & ~15u;
            return b;
        };
        TARVO_REPLACE(doubles, func_80001E58, [this, alloc](std::uint8_t*, cpu_context* c) {
            const std::uint32_t b = alloc(reg_u32(c, a2));
            blocks[{reg_u32(c, a0), reg_u32(c, a1)}] = b;
            fill_resource(reg_u32(c, a0), reg_u32(c, a1), b);
            set_ret(c, b);
        });
        TARVO_REPLACE(doubles, func_80002424, [alloc](std::uint8_t*, cpu_context* c) { set_ret(c, alloc(reg_u32(c, a0))); });
        TARVO_REPLACE(doubles, func_800025B8, [this](std::uint8_t*, cpu_context* c) { freed.push_back(reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, func_80001D9C, [](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 159u);
            EXPECT_EQ(reg_u32(c, a1), 0x8003u);
            // The pattern repeats every 251 bytes, which does not divide the 320-pixel row, so a
            // row taken from the wrong place shows up. It restarts with each call, so the test's
            // expected values count on one read for the whole image.
            for (std::uint32_t i = 0; i < reg_u32(c, a3); ++i) store_u8(r, reg_u32(c, a2) + i, static_cast<std::uint8_t>(i % 251));
        });
        TARVO_REPLACE(doubles, osViSwapBuffer_tarvo);
        store_u32(ram, kFbWidth, 320);
        store_u32(ram, kFbHeight, 240);
    }
    // Builds the chain the screen code follows: the header (161) names the image, the number of
    // palette choices and a selection table; the table (160) lists palette numbers; the palette
    // (21) has 256 colours. Other types keep whatever the memory held.
    void fill_resource(std::uint32_t type, std::uint32_t id, std::uint32_t b) {
        if (type == 161) {
            store_u16(ram, b + 4, 0x8003);
            store_u16(ram, b + 6, 2);  // two palette choices
            store_u16(ram, b + 8, 0x8004);
            (void)id;
        } else if (type == 160) {
            store_u16(ram, b, 0x8007);
            store_u16(ram, b + 2, 0x8008);
        } else if (type == 21) {
            // The palette number goes into the top bits, so 0x8007 starts at 0x7000 and 0x8008 at
            // 0x8000, and a wrong choice is visible. The entries are even, which makes the low bit
            // set by the screen code visible as well.
            for (std::uint32_t i = 0; i < 256; ++i) store_u16(ram, b + 2 * i, static_cast<std::uint16_t>(i * 2 + id * 0x1000));
        }
    }
};

TEST_F(StartScreenTest, ExpandsTheIndexedImageThroughThePalette) {
    const std::uint32_t fb = 0x80200000u, work = 0x80400000u;
    // Choices count from 0, so choice 1 takes the second table entry, palette 0x8008.
    call(func_80027320, fb, work, 0x8000, 1);
    EXPECT_EQ(load_u32(ram, 0x800E0CE0u), 320u);
    EXPECT_EQ(load_u32(ram, 0x800E6100u), 240u);
    const std::uint32_t palette_id = 0x8008;
    // These are both sides of the first row break and the last of the 76800 pixels. Pixel 319 has
    // index 319 % 251 = 68, so its colour is 0x8000 + 136 with the low bit set, 0x8089.
    for (std::uint32_t i : {0u, 1u, 319u, 320u, 76799u}) {
        const std::uint32_t index = i % 251;
        EXPECT_EQ(load_u16(ram, fb + 2 * i), static_cast<std::uint16_t>((index * 2 + palette_id * 0x1000) | 1)) << i;
    }
    // Palette first, then the header; the selection table was freed right after use.
    ASSERT_EQ(freed.size(), 3u);
    EXPECT_EQ(freed[0], (blocks[{160, 0x8004}]));
    EXPECT_EQ(freed[1], (blocks[{21, palette_id}]));
    EXPECT_EQ(freed[2], (blocks[{161, 0x8000}]));
    EXPECT_EQ(doubles.count("osViSwapBuffer_tarvo"), 1u);
}

// The header offers two choices, so 3 is out of range. The selection table must then not be loaded
// at all, and pixels with different indices come out as the same 255.
TEST_F(StartScreenTest, MissingPaletteChoiceUsesAFlatPalette) {
    const std::uint32_t fb = 0x80200000u, work = 0x80400000u;
    store_u32(ram, kFbWidth, 300);
    store_u32(ram, kFbHeight, 224);
    call(func_80027320, fb, work, 0x8001, 3);  // 300 x 224 image, choice 3 of 2
    EXPECT_EQ(load_u32(ram, 0x800E0CE0u), 300u);
    EXPECT_EQ(load_u32(ram, 0x800E6100u), 224u);
    EXPECT_EQ(load_u16(ram, fb), 255u);
    EXPECT_EQ(load_u16(ram, fb + 2 * 1000), 255u);
    EXPECT_EQ(blocks.count({160, 0x8004}), 0u);
    EXPECT_EQ(load_u16(ram, fb + 2 * (300 * 224 - 1)), 255u);
    // The first pixel after the 300 x 224 image stays 0, so the expansion does not run past the
    // end.
    EXPECT_EQ(load_u16(ram, fb + 2 * 300 * 224), 0u);
}

TEST_F(GameDataTest, AccessoryProbeReturnsTheNativeTransferResult) {
    // The word starts with all bits set, so the 0 expected later must have been stored by the
    // probe.
    store_u32(ram, 0x80100000u, 0xFFFFFFFFu);
    EXPECT_EQ(call(func_80027130, 0x80110000u, 0x80100000u, 0), 1u);
    EXPECT_EQ(load_u32(ram, 0x80100000u), 0u);
    EXPECT_EQ(call(func_80026E44), 1u);
    call(func_80026E4C);
}

// The list resource (163) announces eight images. Numbers 0, 1, 3 and 4 are passed over before
// their headers are loaded; number 6 is loaded but dropped for its empty name, which leaves three
// entries.
TEST_F(GameDataTest, ImageListSkipsFixedAndUnnamedImages) {
    std::vector<std::uint32_t> headers_loaded;
    std::uint32_t next = 0x80500000u;
    TARVO_REPLACE(doubles, func_80001E58, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t type = reg_u32(c, a0), id = reg_u32(c, a1), b = next;
        next += 0x100;
        for (std::uint32_t i = 0; i < 0x100; i += 4) store_u32(r, b + i, 0);
        if (type == 163) store_u16(r, b, 8);
        if (type == 161) {
            headers_loaded.push_back(id);
            store_u16(r, b + 4, static_cast<std::uint16_t>(0x40 + id));
            store_u16(r, b + 6, 1);
            store_u16(r, b + 8, static_cast<std::uint16_t>(0x60 + id));
            if (id != 6) {
                // The loop runs one step past the name to store its terminating zero. Image 6
                // skips this, and the cleared block leaves it with an empty name.
                const std::string name = "img" + std::to_string(id);
                for (std::size_t k = 0; k <= name.size(); ++k) store_u8(r, b + 10 + static_cast<std::uint32_t>(k), k < name.size() ? name[k] : 0);
            }
        }
        if (type == 160) store_u16(r, b, static_cast<std::uint16_t>(0x700 + id));
        set_ret(c, b);
    });
    TARVO_REPLACE(doubles, func_800025B8);
    std::uint32_t objects = 0x80600000u;
    TARVO_REPLACE(doubles, func_8002E598, [&](std::uint8_t*, cpu_context* c) {
        set_ret(c, objects);
        objects += 32;
    });
    // The result packs type and number into the address, so a stored 0x819F0042 shows a request
    // for type 159, number 0x42.
    TARVO_REPLACE(doubles, func_80001C88, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x81000000u | (reg_u32(c, a0) << 16) | reg_u32(c, a1)); });
    call(func_800275E0);
    EXPECT_EQ(headers_loaded, (std::vector<std::uint32_t>{2, 5, 6, 7}));
    EXPECT_EQ(load_u16(ram, 0x800E19DAu), 3u);
    const std::uint32_t first = load_u32(ram, 0x800F02E8u);
    EXPECT_EQ(first, 0x80600000u);
    EXPECT_EQ(ram.get_string(first), "img2");
    EXPECT_EQ(load_u32(ram, first + 0x10), 0x81000000u | (159u << 16) | 0x42u);
    EXPECT_EQ(load_u32(ram, first + 0x14), 76800u);
    // The palette number comes through the selection table: image 2 names table 0x62, whose first
    // entry is 0x762.
    EXPECT_EQ(load_u32(ram, first + 0x18), 0x81000000u | (21u << 16) | (0x700u + 0x62u));
    EXPECT_EQ(load_u32(ram, first + 0x1C), 512u);
    // Entries are packed without a gap: the third pointer leads to image 7 because the dropped
    // image 6 took no place.
    EXPECT_EQ(ram.get_string(load_u32(ram, 0x800F02E8u + 8)), "img7");
    // Every block taken from the loader was given back.
    EXPECT_EQ(doubles.count("func_800025B8"), doubles.count("func_80001E58"));
}

// The descriptor holds two address and size pairs. The second pair is allocated and copied first,
// so its 0x40 bytes start at 0x80500000 and the first pair follows at 0x80500040. Calling again
// with the same descriptor must not allocate anything more.
TEST_F(GameDataTest, PairLoaderLoadsOnce) {
    const std::uint32_t d = 0x80100000u;
    store_u32(ram, d + 0x10, 0x111);
    store_u32(ram, d + 0x14, 0x20);
    store_u32(ram, d + 0x18, 0x222);
    store_u32(ram, d + 0x1C, 0x40);
    std::uint32_t next = 0x80500000u;
    TARVO_REPLACE(doubles, func_8007E6B8, [&](std::uint8_t*, cpu_context* c) {
        set_ret(c, next);
        next += reg_u32(c, a0);
    });
    TARVO_REPLACE(doubles, func_80001768);
    TARVO_REPLACE(doubles, func_8008F164);
    call(func_80027748, d);
    call(func_80027748, d);
    EXPECT_EQ(doubles.count("func_8007E6B8"), 2u);
    EXPECT_EQ(load_u32(ram, 0x800EBB10u), 0x80500000u);
    EXPECT_EQ(load_u32(ram, 0x800F28B4u), 0x80500040u);
    const auto& c = doubles.calls();
    EXPECT_EQ(c[1].name, "func_80001768");
    EXPECT_EQ(c[1].a[1], 0x222u);
    EXPECT_EQ(c[1].a[2], 0x40u);
    EXPECT_EQ(c.back().name, "func_8008F164");
    EXPECT_EQ(c.back().a[0], 0x80500040u);
    EXPECT_EQ(c.back().a[1], 0x80500000u);
}

// The four callees form a chain: each of the first and third hands back a number through a
// pointer, which the next one needs. Both arguments are cut to 16 bits on the way into the record,
// so 0x12345 arrives as 0x2345.
TEST_F(GameDataTest, ObjectSetUpFillsItsRecordsAndStopsOnFailure) {
    std::uint32_t first_ok = 1;
    TARVO_REPLACE(doubles, func_80083070, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t rec = reg_u32(c, a0);
        EXPECT_EQ(load_u32(r, rec + 0x1C), 0x2345u);
        EXPECT_EQ(load_u32(r, rec + 0x20), 0x6789u);
        EXPECT_EQ(load_u32(r, rec + 0x24), 16u);
        store_u16(r, reg_u32(c, a1), 0xFFFE);
        set_ret(c, first_ok);
    });
    TARVO_REPLACE(doubles, func_8008389C);
    TARVO_REPLACE(doubles, func_800832D8, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(load_u32(r, reg_u32(c, a1) + 0x54), 100u);
        store_u16(r, reg_u32(c, a2), 3);
        set_ret(c, 1);
    });
    // This result differs from the 1 expected of the whole set-up, which shows that the last
    // callee's value is not passed on.
    TARVO_REPLACE(doubles, func_80083854, [](std::uint8_t*, cpu_context* c) { set_ret(c, 9); });
    EXPECT_EQ(call(func_80026D80, 0x12345, 0xA6789), 1u);
    const auto& calls = doubles.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].a[0], 0xFFFFFFFEu);  // the handle, sign-extended
    EXPECT_EQ(calls[3].a[1], 3u);
    EXPECT_EQ(calls[3].a[2], 0x800E30D0u);
    // When the first callee returns 0 the set-up returns 0 at once. The count below stays at 1
    // from the successful run, so the next step was not reached.
    first_ok = 0;
    EXPECT_EQ(call(func_80026D80, 0x12345, 0xA6789), 0u);
    EXPECT_EQ(doubles.count("func_8008389C"), 1u);
}

}  // namespace
