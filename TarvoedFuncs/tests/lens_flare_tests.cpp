// Lens flare: projection of the sun, the z-buffer visibility test, the sprites and the flare.
#include <bit>

#include "system_fixture.hpp"

namespace {
using namespace system_test;

// Screen position of the sun, then its visibility now and at the previous test. A coordinate of
// 0xFFFFFFFF means that the sun was not projected.
constexpr std::uint32_t kSunX = 0x800C0CC8u, kSunY = 0x800C0CCCu, kVis = 0x800C0CE0u, kVisPrev = 0x800C0CE4u;
// kCursor holds the address of the next free command word; the buffers for depth and commands are
// placed in free RAM.
constexpr std::uint32_t kZ = 0x80400000u, kList = 0x80410000u, kCursor = 0x800E31E4u;
std::uint32_t fbits(float v) { return std::bit_cast<std::uint32_t>(v); }

class FlareTest : public SystemTest {
protected:
    // A small 64 x 48 screen keeps the depth buffer easy to fill. The screen size and the constant
    // have to be in place before func_80086748 runs, and the cursor is set to the start of the
    // list after it.
    void SetUp() override {
        SystemTest::SetUp();
        store_u32(ram, kScreenW, 64);
        store_u32(ram, kScreenH, 48);
        store_u32(ram, 0x80021FC8u, kZ);
        store_f64(ram, 0x800C8430u, 2.0);
        call(func_80086748);
        store_u32(ram, kCursor, kList);
    }
    // Returns the words between the start of the list and the cursor, so an empty result means
    // that no command was written. Tests set the cursor back before a second run.
    std::vector<std::uint32_t> list() const {
        std::vector<std::uint32_t> v;
        for (std::uint32_t a = kList; a < load_u32(ram, kCursor); a += 4) v.push_back(load_u32(ram, a));
        return v;
    }
};

TEST_F(FlareTest, VisibilityFromSeventeenSamples) {
    // The buffer has one 16-bit depth per pixel, row by row. 0xFFFC everywhere leaves the sun
    // uncovered.
    for (std::uint32_t i = 0; i < 64 * 48; ++i) store_u16(ram, kZ + 2 * i, 0xFFFC);
    store_u32(ram, kSunX, 20);
    store_u32(ram, kSunY, 20);
    store_f32(ram, kVis, 1.0f);
    call(func_800864F4);
    EXPECT_EQ(load_f32(ram, kVis), 1.0f);
    // The value from before the call moves to the previous slot, here the 1.0 planted above.
    EXPECT_EQ(load_f32(ram, kVisPrev), 1.0f);
    // Cover everything but three samples: (x, y), (x+3, y+4) and (x+4, y-3).
    for (std::uint32_t i = 0; i < 64 * 48; ++i) store_u16(ram, kZ + 2 * i, 0x1000);
    for (auto [dx, dy] : {std::pair{0, 0}, {3, 4}, {4, -3}}) store_u16(ram, kZ + 2 * ((20 + dy) * 64 + 20 + dx), 0xFFFC);
    call(func_800864F4);
    // Three open samples out of seventeen are too few: the result is 0, not a fraction.
    EXPECT_EQ(load_f32(ram, kVis), 0.0f);
    // A sample outside the bounds never counts; an unprojected sun is not tested.
    EXPECT_EQ(call(func_80086470, kZ, 65, 0), 0u);
    EXPECT_EQ(call(func_80086470, kZ, 20, 20), 1u);
    store_u32(ram, kSunX, 0xFFFFFFFFu);
    // Half is a value that neither run above produced, so finding it again shows that the test was
    // skipped.
    store_f32(ram, kVis, 0.5f);
    call(func_800864F4);
    EXPECT_EQ(load_f32(ram, kVis), 0.5f);
}

TEST_F(FlareTest, ProjectionThroughTheCamera) {
    const std::uint32_t cam = 0x80420000u, p = 0x80421000u, xo = 0x80422000u, yo = 0x80422004u;
    store_u32(ram, cam + 12, 1);  // identity transform
    ram.put_words(p, {0, 0, fbits(10.0f)});
    // A point straight ahead lands on the centre of the screen, 64 / 2 and 48 / 2.
    EXPECT_EQ(call(func_80087058, cam, p, xo, yo), 1u);
    EXPECT_EQ(load_u32(ram, xo), 32u);
    EXPECT_EQ(load_u32(ram, yo), 24u);
    ram.put_words(p, {fbits(1.0f), 0, fbits(1.0f)});
    EXPECT_EQ(call(func_80087058, cam, p, xo, yo), 0u) << "off the left edge";
    // Off the screen the result is 0 but the position is still written. Behind the camera both
    // coordinates become 0xFFFFFFFF, the marker that the visibility test skips.
    EXPECT_EQ(load_u32(ram, xo), 0u);
    ram.put_words(p, {0, 0, fbits(-1.0f)});
    EXPECT_EQ(call(func_80087058, cam, p, xo, yo), 0u);
    EXPECT_EQ(load_u32(ram, xo), 0xFFFFFFFFu) << "behind the camera";
    EXPECT_EQ(load_u32(ram, yo), 0xFFFFFFFFu);
    EXPECT_EQ(load_f32(ram, 0x800C0CACu), 32.0f);
    EXPECT_EQ(load_u32(ram, 0x800C0CD4u), 64u);
}

TEST_F(FlareTest, SpriteCommands) {
    // Alpha and the three colour parts go on the stack as arguments 4 to 7. Red and green are
    // above 0xFF on purpose.
    const auto sprite = [&](std::int32_t x, std::int32_t y, std::int32_t r, std::uint32_t a) {
        store_u32(ram, kCursor, kList);
        StackFrame frame(&ctx, 0x20);
        frame.set_arg(ram, 4, a);
        frame.set_arg(ram, 5, 0x1FF);
        frame.set_arg(ram, 6, 0x180);
        frame.set_arg(ram, 7, 0x40);
        call(func_80086868, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(r));
        return list();
    };
    // A radius of 3 is too small to draw: not even the colour is written.
    EXPECT_TRUE(sprite(10, 10, 3, 10).empty());
    // Colour parts keep their low byte (0x180 becomes 0x80), while alpha 300 is limited to 0xFF.
    // Corners are in quarter pixels: the left edge 10 - 8 = 2 is stored as 8, and 76 is pixel 19.
    EXPECT_EQ(sprite(10, 10, 8, 300), (std::vector<std::uint32_t>{0xFA000000u, 0xFF8040FFu, 0xE4000000u | (76u << 12) | 76u,
                                                                   (8u << 12) | 8u, 0xB4000000u, 0, 0xB3000000u, 0x20002000u}));
    // The sprite would start at (-12, -6). Its corner moves to 0 and the texture start moves with
    // it, so that the visible part keeps its place in the image.
    const auto clipped = sprite(-4, 2, 8, 7);
    ASSERT_EQ(clipped.size(), 8u);
    EXPECT_EQ(clipped[3], 0u) << "left and top clipped to 0";
    EXPECT_EQ(clipped[5], (96u << 21) | ((48u << 5) & 0xFFFF)) << "s = 12 x 64 / 8, t = 6 x 64 / 8";
    EXPECT_EQ(sprite(-8, 10, 8, 7).size(), 2u) << "entirely left of the screen: colour only";
}

TEST_F(FlareTest, ElementsOfASunAtTheCentreAndTextureReloads) {
    // With the sun at the centre of the screen, every element falls on the same point whatever its
    // factor along the axis, which makes the positions easy to check.
    store_u32(ram, kSunX, 32);
    store_u32(ram, kSunY, 24);
    store_f32(ram, kVis, 1.0f);
    store_u32(ram, 0x800C3CE8u, 1);
    store_u32(ram, 0x800C3CECu, 1);
    store_f64(ram, 0x800C8448u, 1.0);
    store_f64(ram, 0x800C8438u, 0.0);
    store_f64(ram, 0x800C8440u, 0.0);
    // The repeated 2 is the case of interest: its texture is already loaded, so four elements need
    // only three loads.
    const std::uint32_t kinds[] = {3, 2, 2, 0};
    for (std::uint32_t i = 0; i < 4; ++i)
        ram.put_words(0x800C0B90u + 28 * i, {kinds[i], fbits(10.0f), fbits(-1.0f + i), fbits(300.0f), fbits(1.0f), fbits(2.0f), fbits(3.0f)});
    store_u32(ram, 0x800C0CA8u, 4);
    std::vector<std::uint32_t> xs, ys, textures;
    // Stands in for the sprite routine and checks size, alpha and last colour part as integers,
    // although the table holds them as floats.
    TARVO_REPLACE(doubles, func_80086868, [&](std::uint8_t* r, cpu_context* c) {
        xs.push_back(reg_u32(c, a0));
        ys.push_back(reg_u32(c, a1));
        EXPECT_EQ(reg_u32(c, a2), 10u);
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 300u);
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x1C), 3u);
    });
    TARVO_REPLACE(doubles, func_80091BE0);
    call(func_80086B54);
    EXPECT_EQ(xs, (std::vector<std::uint32_t>{32, 32, 32, 32}));
    EXPECT_EQ(ys, (std::vector<std::uint32_t>{24, 24, 24, 24}));
    const auto l = list();
    // Commands are two words long, so the search steps by two and can't mistake an operand for a
    // command.
    for (std::size_t i = 0; i < l.size(); i += 2)
        if (l[i] == 0xFD900000u) textures.push_back(l[i + 1]);
    EXPECT_EQ(textures, (std::vector<std::uint32_t>{0x800C2CE8u, 0x800C2CE8u, 0x800C0CE8u})) << "a kind change reloads";
    // A pipe sync opens the list and another closes it.
    EXPECT_EQ(l.front(), 0xE7000000u);
    EXPECT_EQ(l[l.size() - 2], 0xE7000000u);
    EXPECT_EQ(load_u32(ram, 0x800C3CE8u), 2u);
    // No visibility: nothing is written.
    store_f32(ram, kVis, 0.0f);
    store_u32(ram, kCursor, kList);
    call(func_80086B54);
    EXPECT_TRUE(list().empty());
}

}  // namespace
