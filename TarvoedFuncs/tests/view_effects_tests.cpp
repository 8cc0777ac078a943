// Full-view effects: fades and the black hold, letterbox bars, the pulsing icon, the depth
// range, the palette image, effect sprites, view rectangles, backdrops and two small records.
#include <bit>

#include "system_fixture.hpp"

namespace {
using namespace system_test;

// Guest addresses of the view record and of the start of the two command lists. Each is 0x10000
// bytes from the next, so even the 4352 bytes that the palette image test expects stay within
// their own block.
constexpr std::uint32_t kView = 0x80400000u, kSubList = 0x80410000u, kMainList = 0x80420000u;
// Float arguments and expected words are handled as raw bits, since the callee receives words;
// this also keeps -0.0 and NaN distinct, which a float comparison would not.
std::uint32_t fbits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Runs the effect functions against a prepared view while both rectangle writers are replaced by a
// recorder. A test therefore checks what would have been drawn from rects, and checks commands the
// function writes itself in guest memory.
class ViewFxTest : public SystemTest {
protected:
    // One recorded writer call. In words, 0 to 3 are left, top, right and bottom in quarter
    // pixels, 5 and 6 the texture start, and 7 and 8 the texture steps, where 1024 means one texel
    // per pixel.
    struct Rect {
        std::vector<std::uint32_t> words;
        std::uint32_t material, mode, flags;
    };
    std::vector<Rect> rects;
    void SetUp() override {
        SystemTest::SetUp();
        store_u32(ram, kSubCursor, kSubList);
        store_u32(ram, kMainCursor, kMainList);
        // Height comes before width here: +0x08 is 240 and +0x0C is 320. The same size is stored
        // at the two screen words below, so a full-view rectangle ends at 1280 by 960 quarter
        // pixels.
        ram.put_words(kView + 0x08, {240, 320, 0, 240, 0, 320});
        store_u32(ram, kScreenW, 320);
        store_u32(ram, kScreenH, 240);
        // Both writers share one recorder but keep their own names, so a test that cares which of
        // them ran has to look at the call count and not at rects.
        for (TranslatedFunc w : {func_80091C5C, func_800931E8}) {
            doubles.replace(reinterpret_cast<const void*>(w), w == func_80091C5C ? "func_80091C5C" : "func_800931E8",
                            [this](std::uint8_t* r, cpu_context* c) {
                                Rect rc;
                                // The nine words are copied during the call, so a caller that
                                // reuses the same block for its next rectangle cannot alter an
                                // earlier record.
                                for (std::uint32_t i = 0; i < 9; ++i) rc.words.push_back(load_u32(r, reg_u32(c, a1) + 4 * i));
                                rc.material = reg_u32(c, a2);
                                // The first four arguments travel in a0 to a3; the fifth and sixth
                                // are read from the caller's stack at +0x10 and +0x14.
                                rc.mode = load_u32(r, reg_u32(c, sp) + 0x10);
                                rc.flags = load_u32(r, reg_u32(c, sp) + 0x14);
                                EXPECT_EQ(reg_u32(c, a3), kView);
                                rects.push_back(rc);
                                // The answer is the incoming a0 plus 8, the size of one command,
                                // but nothing is written there. Words a test finds in the list
                                // thus come from the function under test.
                                set_ret(c, reg_u32(c, a0) + 8);
                            });
        }
    }
    // Runs one frame and gives the material of its first rectangle, which for fades is the level
    // drawn. Levels lie in 0 to 255, so 0xFFFFFFFF can stand for a frame that drew nothing.
    std::uint32_t fade_frame() {
        rects.clear();
        call(func_8008EEAC, kView);
        return rects.empty() ? 0xFFFFFFFFu : rects[0].material;
    }
};

// The expected levels fit a counter that falls by 64 a frame from 448 and is capped at 255 when
// drawn: 448, 384, 320 and 256 all show as 255, then 192, 128, 64 and 0 follow.
TEST_F(ViewFxTest, FadeAEndsBelowZero) {
    call(func_8008EA90);
    std::vector<std::uint32_t> drawn;
    // The running flag is read before each frame. Eight frames are expected and the bound is 10,
    // so a fade that failed to stop would give a longer vector instead of an endless loop.
    for (int i = 0; i < 10 && load_u8(ram, 0x800C3D5Au) != 0; ++i) drawn.push_back(fade_frame());
    EXPECT_EQ(drawn, (std::vector<std::uint32_t>{255, 255, 255, 255, 192, 128, 64, 0}));
    EXPECT_EQ(fade_frame(), 0xFFFFFFFFu) << "nothing once every fade has ended";
    call(func_8008EA90);
    fade_frame();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].words, (std::vector<std::uint32_t>{0, 0, 1280, 960, 0, 0, 0, 1024, 1024}));
    EXPECT_EQ(rects[0].mode, 12u);
    const std::uint32_t dither[] = {0xBA000402u, 0x30u, 0xBA000602u, 0xC0u};
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load_u32(ram, kSubList + 4 * i), dither[i]);
}

// The byte at 0x800C3D8F holds the length before the start call and the step after it, so it must
// be stored again before each start. Length 0 gives step 255: one frame at 255, one at 0, then the
// flag is clear.
TEST_F(ViewFxTest, FadeBOfNoLengthAndPrecedence) {
    store_u8(ram, 0x800C3D8Fu, 0);
    call(func_8008EAB8);
    EXPECT_EQ(load_u8(ram, 0x800C3D8Fu), 255u);
    EXPECT_EQ(fade_frame(), 255u);
    EXPECT_EQ(fade_frame(), 0u);
    EXPECT_EQ(load_u8(ram, 0x800C3D5Bu), 0u);
    // A timed fade: step = trunc(K / length).
    store_f64(ram, 0x800C8760u, 255.0);
    store_f64(ram, 0x800C8768u, 2147483648.0);
    // With K = 255.0 and length 4 the quotient is 63.75, which is cut to 63.
    store_u8(ram, 0x800C3D8Fu, 4);
    call(func_8008EAB8);
    EXPECT_EQ(load_u8(ram, 0x800C3D8Fu), 63u);
    // The hold takes precedence and stops fade B from advancing; fade C over both.
    call(func_8008EBE4, 0x102);
    EXPECT_EQ(fade_frame(), 255u);
    // Had fade B moved during the held frame, its level would have dropped by the step of 63 to
    // 192.
    EXPECT_EQ(load_u32(ram, 0x800C3D94u), 255u);
    // The count fits a byte argument: the low byte of 0x102 is 2, and one held frame leaves 1. It
    // still reads 1 after fade C's first frame, so the hold does not run down while C is drawn.
    EXPECT_EQ(load_u8(ram, 0x800C3DECu), 1u);
    // Fade C rises where B falls. Length 0 gives a step of 255 again, so it draws 0, then 255, and
    // the next level of 510 is past the end.
    store_u8(ram, 0x800C3D90u, 0);
    call(func_8008EB50);
    EXPECT_EQ(fade_frame(), 0u);
    EXPECT_EQ(load_u8(ram, 0x800C3DECu), 1u);
    EXPECT_EQ(fade_frame(), 255u);
    EXPECT_EQ(load_u8(ram, 0x800C3D5Cu), 0u) << "level 510 ends fade C";
}

TEST_F(ViewFxTest, LetterboxBars) {
    store_u8(ram, 0x800C3D5Du, 1);
    store_u32(ram, 0x800E8A64u, 10);
    store_u32(ram, 0x800F1870u, 90);
    store_u32(ram, 0x800E0CECu, 8);
    store_u8(ram, 0x800C0640u, 1);
    TARVO_REPLACE(doubles, func_8009A3E8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 7); });
    call(func_8008EC5C, kView);
    // 32 bytes are four commands of 8. With 0x800C0640 set no bar follows them; with it clear the
    // list grows to 56 bytes.
    EXPECT_EQ(load_u32(ram, kSubCursor), kSubList + 32) << "only the set-up commands";
    store_u8(ram, 0x800C0640u, 0);
    // Rewinding the cursor makes the next call overwrite the list from its start, so the offsets
    // below count from kSubList again.
    store_u32(ram, kSubCursor, kSubList);
    call(func_8008EC5C, kView);
    ASSERT_EQ(load_u32(ram, kSubCursor), kSubList + 56);
    // Coordinates are in quarter pixels, hence the extra shift by 2. The upper bar is 24 high and
    // moved down by 2, so it ends at row 26, stored as 104. The lower bar begins at 2 + 240 - 24 =
    // 218 and ends at 956 / 4 = 239.
    EXPECT_EQ(load_u32(ram, kSubList + 32), 0xF6000000u | (320u << 14) | ((2u + 24u) << 2));
    EXPECT_EQ(load_u32(ram, kSubList + 40), 0xF6000000u | ((320u << 14) & 0xFFC000u) | (956u & 0xFFFu));
    EXPECT_EQ(load_u32(ram, kSubList + 44), ((2u + 240u - 24u) << 2) & 0xFFCu);
    // With its flag clear the function must leave the list alone, set-up commands included.
    store_u8(ram, 0x800C3D5Du, 0);
    store_u32(ram, kSubCursor, kSubList);
    call(func_8008EC5C, kView);
    EXPECT_EQ(load_u32(ram, kSubCursor), kSubList);
}

TEST_F(ViewFxTest, PulsingIconHoldsAtTheTop) {
    store_u16(ram, 0x800C3E0Cu, 241);
    store_u16(ram, 0x800C3E0Eu, 8);
    // The level stays at 241 for 19 calls while the step is still 8; the twentieth call negates
    // the step and applies it at once, giving 233.
    for (int i = 0; i < 19; ++i) call(func_8008FDF0, kView);
    EXPECT_EQ(load_u16(ram, 0x800C3E0Cu), 241u);
    call(func_8008FDF0, kView);
    EXPECT_EQ(load_u16(ram, 0x800C3E0Cu), 233u) << "after 20 frames it turns";
    EXPECT_EQ(static_cast<std::int16_t>(load_u16(ram, 0x800C3E0Eu)), -8);
    call(func_8008FDF0, kView);
    EXPECT_EQ(load_u16(ram, 0x800C3E0Cu), 225u);
    // rects is not cleared between these calls, so entry 0 is the first frame. The left edge is 64
    // pixels left of the middle, 160, and the bottom is 68 / 4 = 17 pixels above the view's end.
    EXPECT_EQ(rects[0].words[0], (160u - 64u) * 4);
    EXPECT_EQ(rects[0].words[3], 960u - 68u);
    // A step of -512 is minus half a texel per pixel: the image is read upwards and drawn at twice
    // its height.
    EXPECT_EQ(static_cast<std::int32_t>(rects[0].words[8]), -512);
    EXPECT_EQ(rects[0].mode, 4u);
}

TEST_F(ViewFxTest, DepthRangeAndSmallRecords) {
    EXPECT_EQ(call(func_8008FF6C, 1), 1u);
    EXPECT_EQ(load_f32(ram, 0x800C3CF4u), 1024.0f);
    call(func_8008FF6C, 0);
    EXPECT_EQ(load_f32(ram, 0x800C3CF0u), 1.0f);
    EXPECT_EQ(load_u32(ram, 0x800C3E18u), 1u);
    const std::uint32_t r = 0x80430000u;
    // The word at +0x18 becomes 0 when the two floats compare equal and takes the argument 0x77
    // otherwise. Zeros of opposite sign are equal although their bits differ, and NaN is unequal
    // to everything.
    const struct {
        float a, b;
        std::uint32_t w;
    } cases[] = {{0.0f, -0.0f, 0}, {0.0f, 1.0f, 0x77}, {std::bit_cast<float>(0x7FC00000u), 0.0f, 0x77}};
    for (const auto& c : cases) {
        StackFrame frame(&ctx, 0x20);
        frame.set_arg(ram, 4, fbits(c.b));
        call(func_8008C148, r, 0x999, 0x77, fbits(c.a));
        EXPECT_EQ(load_u32(ram, r + 0x18), c.w) << c.b;
        // Both floats must be stored bit for bit, so the sign of -0.0 and the NaN pattern have to
        // survive.
        EXPECT_EQ(load_u32(ram, r + 0x0C), fbits(c.b));
        EXPECT_EQ(load_u32(ram, r + 0x10), fbits(c.a));
    }
    const std::uint32_t made = call(func_8008C0E0, 0x80431000u);
    EXPECT_EQ(load_u32(ram, 0x80431000u), made);
}

TEST_F(ViewFxTest, PaletteImageCommands) {
    call(func_8008F164, 0x80100000u, 0x80200000u);
    // The total fits 20 opening commands, 40 strips of 13 commands for the 240 rows at six rows
    // each, and 4 closing ones: 20 + 520 + 4 = 544.
    EXPECT_EQ(load_u32(ram, kMainCursor) - kMainList, 544u * 8);
    EXPECT_EQ(load_u32(ram, kMainList + 8 * 11 + 4), 0x80200000u);
    const std::uint32_t strip1 = kMainList + 8 * (20 + 13);
    // The second strip starts six rows of 320 bytes into the image. Its address has lost the
    // 0x80000000 of the argument, while the palette address above is expected unchanged.
    EXPECT_EQ(load_u32(ram, strip1 + 12), 0x00100000u + 320u * 6);
    // This strip covers rows 6 to 12: the lower edge is 12 * 4 = 48 and, in the next word, the
    // upper edge is 6 * 4 = 24.
    EXPECT_EQ(load_u32(ram, strip1 + 8 * 10), 0xE4500000u | 48u);
    EXPECT_EQ(load_u32(ram, strip1 + 8 * 10 + 4), 24u);
}

TEST_F(ViewFxTest, RectangleInPercentOfTheView) {
    const std::uint32_t c1 = 0x80430000u, c2 = 0x80430008u;
    // The two corners are adjacent, so one write of four words fills both: (0, 0) at c1 and (100,
    // 100) percent at c2.
    ram.put_words(c1, {0, 0, fbits(100.0f), fbits(100.0f)});
    StackFrame frame(&ctx, 0x20);
    frame.set_arg(ram, 4, 0x33);
    store_u8(ram, 0x800C3D55u, 1);
    call(func_8008E5E4, c1, c2, fbits(200.7f), kView);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].words, (std::vector<std::uint32_t>{0, 0, 1280, 960, 0, 0, 0, 1, 1}));
    EXPECT_EQ(rects[0].material, 200u);
    EXPECT_EQ(rects[0].mode, 0x33u);
    // Drawing a rectangle must clear the mark that a sprite leaves, or a following sprite would
    // skip its material set-up.
    EXPECT_EQ(load_u8(ram, 0x800C3D55u), 0u);
}

TEST_F(ViewFxTest, SpritesSkipTheMaterialSetUpOnlyAfterASprite) {
    const std::uint32_t cam = 0x80440000u, node = 0x80441000u, mat = 0x80442000u, pos = 0x80443000u;
    store_u32(ram, kView + 0x68, cam);
    store_u32(ram, cam, node);
    store_u32(ram, node + 0x0C, 1);
    store_u32(ram, mat + 0x1C, 0x80444000u);
    ram.put_words(pos, {fbits(1.0f), fbits(2.0f), fbits(3.0f)});
    TARVO_REPLACE(doubles, func_80083F5C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_80091BE0);
    TARVO_REPLACE(doubles, func_8008C268, [](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t m = load_u32(r, reg_u32(c, sp) + 0x10);
        // The matrix handed over carries the position in its last row with x negated: (1, 2)
        // arrives as -1 at +48 and 2 at +52.
        EXPECT_EQ(load_f32(r, m + 48), -1.0f);
        EXPECT_EQ(load_f32(r, m + 52), 2.0f);
        EXPECT_EQ(load_f32(r, m + 20), 1.0f);
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x18), 1u);
        EXPECT_EQ(reg_u32(c, a3), 0xFFFFFFF7u);
        // The double sets this byte itself because nothing else in the test stores it.
        store_u8(r, 0x800F1855u, 1);
        set_ret(c, reg_u32(c, a0));
    });
    const auto draw = [&] {
        StackFrame frame(&ctx, 0x20);
        frame.set_arg(ram, 4, kView);
        frame.set_arg(ram, 5, 99);
        return call(func_8008F5E0, pos, mat, fbits(4.0f), fbits(5.0f));
    };
    EXPECT_EQ(draw(), 1u);
    EXPECT_EQ(doubles.count("func_80091BE0"), 1u);
    EXPECT_EQ(draw(), 1u);
    EXPECT_EQ(doubles.count("func_80091BE0"), 1u) << "the same textured material right after a sprite";
    // The material is unchanged, so the cleared mark alone must bring the set-up back.
    store_u8(ram, 0x800C3D55u, 0);  // a quad came between
    draw();
    EXPECT_EQ(doubles.count("func_80091BE0"), 2u);
    EXPECT_EQ(load_u32(ram, 0x800F261Cu), 99u);
    EXPECT_EQ(load_u8(ram, 0x800C3D40u), 0u);
}

// Follows one quad from its pool entry to the list, then repeats it with the same material, after
// a sprite, with a full pool and with no pool.
TEST_F(ViewFxTest, QuadsFromThePool) {
    const std::uint32_t mat = 0x80442000u, pos = 0x80443000u, axes = 0x80443100u, pool = 0x80460000u;
    store_u32(ram, mat + 0x1C, 0x80444000u);
    ram.put_words(pos, {fbits(1.0f), fbits(2.0f), fbits(3.0f)});
    ram.put_words(axes, {fbits(1.0f), 0, 0, 0, fbits(1.0f), 0});
    store_f32(ram, 0x800C3D30u, 2.0f);
    store_u32(ram, 0x800F02FCu, pool);
    store_u32(ram, 0x800C3DE4u, 2);
    store_u16(ram, 0x800F17E0u, 0x1FF);
    store_u16(ram, 0x800F2650u, 0xFF);
    store_u16(ram, 0x800E31B4u, 5);
    TARVO_REPLACE(doubles, func_80083F5C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_80091BE0);
    TARVO_REPLACE(doubles, func_8008F818);
    TARVO_REPLACE(doubles, func_8008C050, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_8008AEAC, [](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t s = reg_u32(c, sp);
        EXPECT_EQ(load_u32(r, s + 0x10), 0u);
        EXPECT_EQ(load_u32(r, s + 0x14), 1u);
        EXPECT_EQ(load_u32(r, s + 0x18), 1u);
        EXPECT_EQ(load_u32(r, s + 0x1C), 1u);
        EXPECT_EQ(load_u8(r, 0x800C3D40u), 1u);  // frame timing set for the material's animation
        store_u8(r, 0x800F1855u, 1);
        set_ret(c, reg_u32(c, a0));
    });
    const auto draw = [&] {
        StackFrame frame(&ctx, 0x28);
        frame.set_arg(ram, 4, kView);
        frame.set_arg(ram, 5, 77);
        frame.set_arg(ram, 6, axes);
        frame.set_arg(ram, 7, axes + 12);
        return call(func_8008FA0C, pos, mat, fbits(3.0f), fbits(4.0f));
    };
    EXPECT_EQ(draw(), 1u);
    // An entry is four vertices of 16 bytes, so with two quads in use the next one starts at 2 *
    // 64 = 128.
    const std::uint32_t q = pool + 128;
    // The sizes 3 and 4 are multiplied by the scale 2.0 and laid along the two unit axes, giving 6
    // and 8. The corners are centred on the origin; the position goes to func_8008F818 instead.
    const std::int16_t xy[4][2] = {{-6, 8}, {6, 8}, {6, -8}, {-6, -8}};
    const std::uint16_t st[4][2] = {{0, 0xFF}, {0x1FF, 0xFF}, {0x1FF, 0}, {0, 0}};
    for (std::uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(load_s16(ram, q + 16 * v), xy[v][0]);
        EXPECT_EQ(load_s16(ram, q + 16 * v + 2), xy[v][1]);
        EXPECT_EQ(load_s16(ram, q + 16 * v + 4), 0);
        EXPECT_EQ(load_u16(ram, q + 16 * v + 8), st[v][0]);
        EXPECT_EQ(load_u16(ram, q + 16 * v + 10), st[v][1]);
        EXPECT_EQ(load_u32(ram, q + 16 * v + 12), 0xFFFFFFFFu);
    }
    const CallList place = doubles.calls_of("func_8008F818");
    ASSERT_EQ(place.size(), 1u);
    EXPECT_EQ(place[0].a[0], pos);
    EXPECT_EQ(place[0].a[2], kView);
    const CallList setup = doubles.calls_of("func_8008AEAC");
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0].a[1], mat);
    EXPECT_EQ(setup[0].a[2], kView);
    EXPECT_EQ(setup[0].a[3], 0u);
    EXPECT_EQ(load_u32(ram, 0x800F261Cu), 77u);
    // Three commands of 8 bytes. The first carries the entry's address without its 0x80000000.
    EXPECT_EQ(load_u32(ram, kSubCursor), kSubList + 24);
    EXPECT_EQ(load_u32(ram, kSubList), 0xBC001406u);
    EXPECT_EQ(load_u32(ram, kSubList + 4), q - 0x80000000u);
    EXPECT_EQ(load_u32(ram, kSubList + 8), 0x0400103Fu);
    EXPECT_EQ(load_u32(ram, kSubList + 16), 0xB1000204u);
    EXPECT_EQ(load_u32(ram, kSubList + 20), 0x00000604u);
    EXPECT_EQ(load_u32(ram, 0x800C3DE4u), 3u);
    EXPECT_EQ(load_u8(ram, 0x800C3D40u), 0u);

    draw();  // the same textured material again: only the colour
    EXPECT_EQ(doubles.count("func_8008AEAC"), 1u);
    EXPECT_EQ(doubles.count("func_8008C050"), 1u);
    store_u8(ram, 0x800C3D55u, 1);  // after a point sprite the material is set up again
    draw();
    EXPECT_EQ(doubles.count("func_80091BE0"), 1u);
    EXPECT_EQ(doubles.count("func_8008AEAC"), 2u);
    EXPECT_EQ(load_u8(ram, 0x800C3D55u), 0u);

    const std::uint32_t cursor = load_u32(ram, kSubCursor);
    store_u32(ram, 0x800C3DE4u, 50);  // the 51st quad
    EXPECT_EQ(draw(), 0u);
    // The count goes back to 0 so that the second refusal can come from the null pool alone. Both
    // refusals must leave the cursor as it was and stop before the placement call, whose count
    // stays at 3.
    store_u32(ram, 0x800C3DE4u, 0);
    store_u32(ram, 0x800F02FCu, 0);  // no pool
    store_u8(ram, 0x800F1855u, 0);
    EXPECT_EQ(draw(), 0u);
    EXPECT_EQ(load_u32(ram, kSubCursor), cursor);
    EXPECT_EQ(doubles.count("func_8008F818"), 3u);
}

TEST_F(ViewFxTest, QuarterBackdropAndSky) {
    store_u32(ram, kView + 0x0C, 321);  // odd width: the halves are truncated
    TARVO_REPLACE(doubles, func_80083F5C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    store_u8(ram, 0x800C0640u, 1);
    ram.put_words(0x80450000u, {0x11, 0x22, 0x33, 0x44});
    call(func_8008E334, kView, 0x80450000u);
    ASSERT_EQ(rects.size(), 4u);
    // Half of 321 is cut to 160, so the right-hand quarter runs from 640 to 1280 and not to 1284.
    // The texture step is 64 texels over 160 pixels: 0.4 * 1024 = 409.6, cut to 409.
    EXPECT_EQ(rects[3].words[0], 640u);
    EXPECT_EQ(rects[3].words[2], 1280u);
    EXPECT_EQ(rects[3].words[1], 480u);
    EXPECT_EQ(rects[3].material, 0x44u);
    EXPECT_EQ(rects[0].mode, 0x04000002u);
    EXPECT_EQ(rects[0].flags, 8u);
    EXPECT_EQ(rects[0].words[7], static_cast<std::uint32_t>(trunc_w((64.0f / 160.0f) * 1024.0f)));
    // The sky without an environment: the second writer, material 0, no scroll.
    rects.clear();
    const std::uint32_t cam = 0x80440000u, node = 0x80441000u;
    store_u32(ram, kView + 0x68, cam);
    store_u32(ram, cam, node);
    // An identity rotation, which together with the zero angle returned below gives heading 0.
    ram.put_words(node + 0x0C + 0x34, {fbits(1), 0, 0, 0, fbits(1), 0, 0, 0, fbits(1)});
    store_u32(ram, 0x800C3D7Cu, 40);
    TARVO_REPLACE(doubles, func_80015D70, [](std::uint8_t*, cpu_context* c) { set_fpr_f64(c, 0, 0.0); });
    store_f64(ram, 0x800C8740u, 6.0);
    store_f64(ram, 0x800C8748u, 2.0);
    store_f64(ram, 0x800C8750u, 1.0);
    store_f64(ram, 0x800C8758u, 1.0);
    call(func_8008E718, kView, 0);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(doubles.count("func_800931E8"), 1u);
    EXPECT_EQ(rects[0].material, 0u);
    // A scroll of 40 gives s = 20 and t = 5, and it must still be 40 afterwards because no
    // environment moves it.
    EXPECT_EQ(rects[0].words[5], 20u) << "heading 0: s from the scroll alone";
    EXPECT_EQ(rects[0].words[6], 5u);
    EXPECT_EQ(load_u32(ram, 0x800C3D7Cu), 40u);
    EXPECT_EQ(load_u16(ram, 0x800DFE54u), 255u);
}

}  // namespace
