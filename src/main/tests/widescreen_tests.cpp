#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pondpanic/widescreen.hpp"
#include "tarvo/kit_testing.hpp"

using namespace tarvo::kit;
using namespace tarvo::kit::testing;
namespace ws = pondpanic::widescreen;

namespace {

constexpr std::uint32_t kList = 0x80200000;
constexpr std::uint32_t kRect = 0x80180000;
constexpr std::uint32_t kRegion = 0x80181000;
constexpr std::uint32_t kCamera = 0x80182000;
constexpr std::uint32_t kImage16 = 0x80190000;
constexpr std::uint32_t kImage4 = 0x80191000;
constexpr std::uint32_t kSub = 0x801A0000;

std::vector<std::uint32_t> words(const std::uint8_t* rdram, std::uint32_t at, std::uint32_t count) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(load_u32(rdram, at + 4 * i));
    return out;
}

void put_rect(std::uint8_t* rdram, std::uint32_t at, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              std::int32_t s = 0, std::int32_t t = 0, std::int32_t ds = 1024, std::int32_t dt = 1024) {
    const std::int32_t v[9] = {x0, y0, x1, y1, 0, s, t, ds, dt};
    for (int i = 0; i < 9; ++i) store_u32(rdram, at + 4 * i, static_cast<std::uint32_t>(v[i]));
}

std::uint32_t u16pair(std::int32_t hi, std::int32_t lo) {
    return (static_cast<std::uint32_t>(hi) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(lo) & 0xFFFF);
}

// The 48-byte side alignment for a 320 x 240 screen with e = half the extra width in 10.2.
std::vector<std::uint32_t> alignment(std::uint32_t side, std::int32_t e) {
    const std::uint32_t shift = side == 1024 ? u16pair(-1280, 0) : 0;
    return {0x00515864, 0x10000064, 0x64000017, 0, 0x64000005, side << 2 | side << 14,
            u16pair(-e, 0), u16pair(e + 1280, 960), 0x64000006, side | side << 12, shift, shift};
}
const std::vector<std::uint32_t> kRestore = {0x64000006, 2048 | 2048 << 12, 0, 0, 0x64000018, 0};

class Widescreen : public ::testing::Test {
protected:
    void SetUp() override {
        ws::reset_state();
        store_u32(ram, ws::screen_width_vram, 320);
        store_u32(ram, ws::screen_height_vram, 240);
        store_u32(ram, ws::display_list_head_vram, kList);
    }
    void TearDown() override { ws::reset_state(); }
    ConsoleRam ram;
};

// The swap wait yields while the shown buffer (physical address) is still the one about to be
// drawn, and gives up once the retrace counter has moved on by three.
TEST_F(Widescreen, SwapWaitEndsWithinThreeRetraces) {
    const struct {
        std::uint32_t shown, framebuffer;
        int yields;
    } cases[] = {
        {0x00300000u, 0x80300000u, 3},  // still shown (KSEG0 vs physical): waits out three retraces
        {0x80380000u, 0x80300000u, 0},  // already swapped
    };
    for (const auto& c : cases) {
        store_u32(ram, ws::retrace_counter_vram, 0xFFFFFFFEu);  // the count may wrap
        int yields = 0;
        ws::wait_for_swap(ram, c.framebuffer, [&] { return c.shown; }, [&] {
            ++yields;
            store_u32(ram, ws::retrace_counter_vram, load_u32(ram, ws::retrace_counter_vram) + 1);
        });
        EXPECT_EQ(yields, c.yields) << std::hex << c.shown;
    }
}

TEST_F(Widescreen, CameraSidePlanesOpenOut) {
    const float plane[4] = {0.6f, 0.25f, 0.8f, 10.0f};
    for (int i = 0; i < 4; ++i) {
        store_f32(ram, kCamera + 152 + 4 * i, plane[i]);
        store_f32(ram, kCamera + 168 + 4 * i, 0.0f);  // x = z = 0: left alone
    }
    store_f32(ram, kCamera + 180, 5.0f);
    ws::scale_camera_planes(ram, kCamera, 1.0);
    EXPECT_EQ(load_f32(ram, kCamera + 160), 0.8f) << "4:3 changes nothing";
    ws::scale_camera_planes(ram, kCamera, 1.5);
    const float z = 0.8f * 1.5f;
    const float len = std::sqrt(0.6f * 0.6f + z * z);
    EXPECT_FLOAT_EQ(load_f32(ram, kCamera + 152), 0.6f / len);
    EXPECT_FLOAT_EQ(load_f32(ram, kCamera + 156), 0.25f) << "y is not part of the widening";
    EXPECT_FLOAT_EQ(load_f32(ram, kCamera + 160), z / len);
    EXPECT_FLOAT_EQ(load_f32(ram, kCamera + 164), 10.0f * 1.5f / len);
    EXPECT_EQ(load_f32(ram, kCamera + 180), 5.0f);
}

TEST_F(Widescreen, HudPositionsSpreadAndReadBackTheirBase) {
    auto at = [](int i) { return ws::hud_positions_vram + 16u * i; };
    for (int i = 0; i < 30; ++i) store_u16(ram, at(i), static_cast<std::uint16_t>(10 * i));  // 0 .. 290, centre 145
    ws::widen_positions(ram, 2.0);
    EXPECT_EQ(load_s16(ram, at(0)), -145);
    EXPECT_EQ(load_s16(ram, at(29)), 435);
    EXPECT_EQ(ws::base_position(ram, at(29), 435), 290);
    EXPECT_EQ(ws::base_position(ram, at(29) - 15, 435), 290) << "the table's range reaches 15 bytes before an entry";
    EXPECT_EQ(ws::base_position(ram, 0x800E1380u, 77), 77) << "past the last entry: no entry";
    EXPECT_EQ(ws::base_position(ram, 0x80100000u, 77), 77);
    // The game moves one position: it becomes the new base and is not mapped back.
    store_u16(ram, at(3), 50);
    EXPECT_EQ(ws::base_position(ram, at(3), 50), 50);
    ws::widen_positions(ram, 2.0);
    EXPECT_EQ(load_s16(ram, at(3)), -45);
    // Back at 4:3 the bases return.
    ws::widen_positions(ram, 1.0);
    EXPECT_EQ(load_s16(ram, at(0)), 0);
    EXPECT_EQ(load_s16(ram, at(3)), 50);
    EXPECT_EQ(load_s16(ram, at(29)), 290);
    // Far positions are held to the 16-bit range.
    store_u16(ram, at(0), static_cast<std::uint16_t>(-30000));
    store_u16(ram, at(1), 30000);
    ws::widen_positions(ram, 3.0);
    EXPECT_EQ(load_s16(ram, at(0)), -32768);
    EXPECT_EQ(load_s16(ram, at(1)), 32767);
}

// At 4:3 every patch leaves the display list and the records as they were.
TEST_F(Widescreen, FourByThreeChangesNothing) {
    store_u32(ram, kRegion + 0x1C, 320);
    store_u32(ram, kRegion + 0x14, 240);
    put_rect(ram, kRect, -40, -8, 2000, 1000, 0, 0, 809, 1024);
    for (std::uint32_t i = 0; i < 64; ++i) store_u32(ram, kList + 4 * i, 0xA5A50000u + i);
    store_f32(ram, kCamera + 160, 0.5f);
    const std::vector<std::uint32_t> list = words(ram, kList, 64), rect = words(ram, kRect, 9);
    ws::begin_pass(1.0);
    EXPECT_EQ(ws::align_rectangle(ram, kList, kRect, 1.0), kList);
    EXPECT_EQ(ws::restore_align(ram, kList), kList);
    ws::begin_measure(ram);
    ws::end_measure(ram, 1.0);
    ws::end_pass();
    EXPECT_EQ(ws::align_fullscreen(ram, kList, kRect, 1.0), kList);
    ws::fix_seams(ram, kRect, kList + 64, 1.0);
    EXPECT_EQ(ws::end_fullscreen(ram, kList + 64, 1.0), kList + 64);
    cpu_context ctx = make_context();
    set_reg(&ctx, a0, kList);
    set_reg(&ctx, a1, kRect);
    set_reg(&ctx, a3, kRegion);
    bool built = false;
    EXPECT_FALSE(ws::widen_background(ram, &ctx, 1.0, [&](std::uint8_t*, tarvo::cpu_context*) { built = true; }));
    EXPECT_FALSE(built);
    ws::scale_camera_planes(ram, kCamera, 1.0);
    EXPECT_EQ(words(ram, kList, 64), list);
    EXPECT_EQ(words(ram, kRect, 9), rect);
    EXPECT_EQ(load_u32(ram, ws::display_list_head_vram), kList);
    EXPECT_EQ(load_f32(ram, kCamera + 160), 0.5f);
}

TEST_F(Widescreen, EdgeImagesAlignToTheirSide) {
    const std::int32_t e = 640;  // floor(320 * 4 * (2 - 1) * 0.5)
    const struct {
        std::int32_t x0, y0, x1, y1;
        int side;
    } cases[] = {
        {40, 40, 400, 400, 0},       // 3%..31%, top half: left
        {40, 40, 400, 700, -1},      // reaches below the middle: none
        {1000, 600, 1200, 900, 1024},  // right
        {400, 40, 900, 100, -1},     // centre: none
    };
    for (const auto& c : cases) {
        ws::reset_state();
        ws::begin_pass(2.0);
        put_rect(ram, kRect, c.x0, c.y0, c.x1, c.y1);
        const std::uint32_t end = ws::align_rectangle(ram, kList, kRect, 2.0);
        if (c.side < 0) {
            EXPECT_EQ(end, kList) << c.x0;
            EXPECT_EQ(ws::restore_align(ram, kList), kList);
            continue;
        }
        ASSERT_EQ(end, kList + 48) << c.x0;
        EXPECT_EQ(words(ram, kList, 12), alignment(static_cast<std::uint32_t>(c.side), e)) << c.x0;
        EXPECT_EQ(ws::restore_align(ram, kList + 100), kList + 124);
        EXPECT_EQ(words(ram, kList + 100, 6), kRestore);
        EXPECT_EQ(ws::restore_align(ram, kList + 200), kList + 200) << "one restore per alignment";
    }
    // After the image part of the pass, and outside a pass, nothing is aligned.
    ws::reset_state();
    ws::begin_pass(2.0);
    ws::end_align();
    put_rect(ram, kRect, 40, 40, 400, 400);
    EXPECT_EQ(ws::align_rectangle(ram, kList, kRect, 2.0), kList);
    ws::end_pass();
    EXPECT_EQ(ws::align_rectangle(ram, kList, kRect, 2.0), kList);
}

// A label is measured and moves with the edge image it overlaps: the alignment goes into the 48
// bytes reserved before its commands, the restore after them.
TEST_F(Widescreen, MeasuredLabelFollowsTheOverlappedImage) {
    ws::begin_pass(2.0);
    put_rect(ram, kRect, 1000, 600, 1200, 900);  // right image
    ASSERT_EQ(ws::align_rectangle(ram, 0x80300000u, kRect, 2.0), 0x80300000u + 48);
    ws::end_align();
    for (std::uint32_t i = 0; i < 12; ++i) store_u32(ram, kList + 4 * i, 0xFFFFFFFFu);
    ws::begin_measure(ram);
    EXPECT_EQ(words(ram, kList, 12), std::vector<std::uint32_t>(12, 0u));
    EXPECT_EQ(load_u32(ram, ws::display_list_head_vram), kList + 48);
    put_rect(ram, kRect, 1220, 620, 1260, 660);  // a character just right of the image
    EXPECT_EQ(ws::align_rectangle(ram, kList + 48, kRect, 2.0), kList + 48) << "measured, not aligned";
    store_u32(ram, ws::display_list_head_vram, kList + 48 + 40);  // the label's own commands
    ws::end_measure(ram, 2.0);
    EXPECT_EQ(words(ram, kList, 12), alignment(1024, 640));
    EXPECT_EQ(words(ram, kList + 88, 6), kRestore);
    EXPECT_EQ(load_u32(ram, ws::display_list_head_vram), kList + 88 + 24);
    // A label far from every image stays where it is.
    ws::begin_measure(ram);
    const std::uint32_t head = load_u32(ram, ws::display_list_head_vram);
    put_rect(ram, kRect, 40, 40, 80, 80);
    ws::align_rectangle(ram, head, kRect, 2.0);
    ws::end_measure(ram, 2.0);
    EXPECT_EQ(load_u32(ram, ws::display_list_head_vram), head);
    EXPECT_EQ(words(ram, head - 48, 12), std::vector<std::uint32_t>(12, 0u));
}

void put_texture_rect(std::uint8_t* rdram, std::uint32_t at, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1, std::uint32_t st, std::uint32_t steps) {
    store_u32(rdram, at, 0xE4000000u | (x1 & 0xFFF) << 12 | (y1 & 0xFFF));
    store_u32(rdram, at + 4, (x0 & 0xFFF) << 12 | (y0 & 0xFFF));
    store_u32(rdram, at + 8, 0xB4000000u);
    store_u32(rdram, at + 12, st);
    store_u32(rdram, at + 16, 0xB3000000u);
    store_u32(rdram, at + 20, steps);
}

TEST_F(Widescreen, FullScreenQuadrantsStretchAcrossTheWidth) {
    put_rect(ram, kRect, 0, 0, 640, 480);
    const std::uint32_t p = ws::align_fullscreen(ram, kList, kRect, 2.0);
    ASSERT_EQ(p, kList + 32);
    EXPECT_EQ(words(ram, kList, 8), (std::vector<std::uint32_t>{0x00515864, 0x10000064, 0x64000017, 0, 0x64000005,
                                                                2048 << 2 | 2048 << 14, u16pair(-640, 0),
                                                                u16pair(1920, 960)}));
    store_u32(ram, p, 0xE7000000u);  // the emitter's own commands before the rectangle
    put_texture_rect(ram, p + 8, 0, 0, 640, 480, 0x00200040u, 0x04000400u);
    const std::uint32_t end = ws::end_fullscreen(ram, p + 32, 2.0);
    ASSERT_EQ(end, p + 40);
    // x about the screen centre (640 in 10.2): 0 -> -640, 640 -> 640.
    EXPECT_EQ(words(ram, p + 8, 8), (std::vector<std::uint32_t>{0x64000002, 2048 << 3 | 2048 << 15, u16pair(-640, 0),
                                                                u16pair(640, 480), 0x00200040u, 0x04000400u,
                                                                0x64000018, 0}));
    // Not a quadrant: nothing.
    put_rect(ram, kRect, 0, 0, 600, 480);
    EXPECT_EQ(ws::align_fullscreen(ram, kList, kRect, 2.0), kList);
    EXPECT_EQ(ws::end_fullscreen(ram, kList + 8, 2.0), kList + 8);
    // With the side flag the rectangle gets its side's alignment and the 24-byte restore.
    store_u8(ram, ws::side_fullscreen_vram, 1);
    put_rect(ram, kRect, 1000, 600, 1200, 900);
    EXPECT_EQ(ws::align_fullscreen(ram, kList, kRect, 2.0), kList + 48);
    EXPECT_EQ(words(ram, kList, 12), alignment(1024, 640));
    EXPECT_EQ(ws::end_fullscreen(ram, kList + 200, 2.0), kList + 224);
    EXPECT_EQ(words(ram, kList + 200, 6), kRestore);
}

TEST_F(Widescreen, BackgroundIsClippedToTheWidePictureAndDrawnExtended) {
    store_u32(ram, kRegion + 0x1C, 320);
    store_u32(ram, kRegion + 0x14, 240);
    cpu_context ctx = make_context();
    const std::uint32_t sp_now = reg_u32(&ctx, sp);
    store_u32(ram, sp_now + 0x10, 0x0000000Au);  // mode word
    store_u32(ram, sp_now + 0x14, 8u);           // colour word
    auto run = [&](std::int32_t x0, std::int32_t x1, std::uint32_t& calls) {
        put_rect(ram, kRect, x0, -8, x1, 1000, 100, 50, 1024, 1024);
        set_reg(&ctx, a0, kList);
        set_reg(&ctx, a1, kRect);
        set_reg(&ctx, a2, 0x80170000u);
        set_reg(&ctx, a3, kRegion);
        return ws::widen_background(ram, &ctx, 2.0, [&](std::uint8_t* r, tarvo::cpu_context* c) {
            ++calls;
            EXPECT_EQ(reg_u32(c, a0), kList + 32);
            EXPECT_EQ(reg_u32(c, a1), kRect);
            EXPECT_EQ(reg_u32(c, a2), 0x80170000u);
            EXPECT_EQ(reg_u32(c, a3), kRegion);
            EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 0x0000000Au);
            EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x14), 8u);
            store_u32(r, kList + 32, 0xE7000000u);
            put_texture_rect(r, kList + 40, 0, 0, 0, 0, (load_u32(r, kRect + 0x14) & 0xFFFF) << 16 | (load_u32(r, kRect + 0x18) & 0xFFFF),
                             0x04000400u);
            set_ret(c, kList + 64);
        });
    };
    std::uint32_t calls = 0;
    ASSERT_TRUE(run(-1000, 2000, calls));
    EXPECT_EQ(calls, 1u);
    // f = 640: x -1000 -> -640 moves s by (360 * 1024) >> 7 = 2880; y -8 -> 0 moves t by 64.
    EXPECT_EQ(words(ram, kRect, 4), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(-640), 0, 1920, 960}));
    EXPECT_EQ(load_u32(ram, kRect + 0x14), 2980u);
    EXPECT_EQ(load_u32(ram, kRect + 0x18), 114u);
    EXPECT_EQ(words(ram, kList, 8), (std::vector<std::uint32_t>{0x00515864, 0x10000064, 0x64000017, 0, 0x64000005,
                                                                2048 << 2 | 2048 << 14, u16pair(-640, 0),
                                                                u16pair(1920, 960)}));
    EXPECT_EQ(words(ram, kList + 40, 6), (std::vector<std::uint32_t>{0x64000002, 2048 << 3 | 2048 << 15,
                                                                     u16pair(-640, 0), u16pair(1920, 960),
                                                                     u16pair(2980, 114), 0x04000400u}));
    EXPECT_EQ(words(ram, kList + 64, 2), (std::vector<std::uint32_t>{0x64000018, 0}));
    EXPECT_EQ(ret_u32(&ctx), kList + 72);
    // Inside the 4:3 picture the game draws it itself; beyond the wide picture nothing is drawn.
    calls = 0;
    EXPECT_FALSE(run(0, 1280, calls));
    EXPECT_TRUE(run(-3000, -700, calls));
    EXPECT_EQ(ret_u32(&ctx), kList);
    EXPECT_EQ(calls, 0u);
    store_u8(ram, ws::no_background_widening_vram, 1);
    EXPECT_FALSE(run(-1000, 2000, calls));
}

TEST_F(Widescreen, TextureRectangleSeams) {
    // Full-screen snap: a rectangle a pixel short of the screen reaches its edges.
    put_rect(ram, kRect, 0, 0, 1276, 956, 0, 0, 0, 0);
    ws::fix_seams(ram, kRect, kList, 2.0);
    EXPECT_EQ(load_s32(ram, kRect + 8), 1280);
    EXPECT_EQ(load_s32(ram, kRect + 12), 960);
    // A span that ends just past 31 texels is pinned to texel 31: 40 pixels at 809/1024.
    put_rect(ram, kRect, 0, 0, 160, 40, 0, 0, 809, 0);
    ws::fix_seams(ram, kRect, kList, 2.0);
    EXPECT_EQ(load_s16(ram, kRect + 30), 794) << "round(31 / 40 * 1024)";
    // A backwards span is pinned from its start.
    put_rect(ram, kRect, 0, 0, 160, 40, 32 * 31 + 20, 0, -809, 0);
    ws::fix_seams(ram, kRect, kList, 2.0);
    EXPECT_EQ(load_s16(ram, kRect + 22), 992);
    EXPECT_EQ(load_s16(ram, kRect + 30), -793);
    // A step of exactly one texel per pixel is left alone.
    put_rect(ram, kRect, 0, 0, 160, 40, 0, 0, 1024, 0);
    ws::fix_seams(ram, kRect, kList, 2.0);
    EXPECT_EQ(load_s16(ram, kRect + 30), 1024);
}

// A background tile (both images and the four tile commands before it, here inside a called
// list) is trimmed to its texel window 0.5 .. 31.5.
TEST_F(Widescreen, BackgroundTileIsTrimmedToItsTexelWindow) {
    const std::uint32_t sub[][2] = {{0xF2002002u, 0x01080080u}, {0xF5800500u, 0x01014050u}, {0xB8000000u, 0}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_u32(ram, kSub + 8 * i, sub[i][0]);
        store_u32(ram, kSub + 8 * i + 4, sub[i][1]);
    }
    const std::uint32_t cmds[][2] = {{0xFD100000u, kImage16}, {0xFD900000u, kImage4}, {0x06000000u, kSub},
                                     {0xF2002002u, 0x00080080u}, {0xF5101000u, 0x00014050u}};
    for (std::uint32_t i = 0; i < 5; ++i) {
        store_u32(ram, kList + 8 * i, cmds[i][0]);
        store_u32(ram, kList + 8 * i + 4, cmds[i][1]);
    }
    put_rect(ram, kRect, 0, 0, 128, 128, 0, 0, 1024, 1024);
    ws::fix_seams(ram, kRect, kList + 40, 2.0);
    EXPECT_EQ(words(ram, kRect, 4), (std::vector<std::uint32_t>{4, 4, 124, 124}));
    EXPECT_EQ(load_s16(ram, kRect + 22), 32);
    EXPECT_EQ(load_s16(ram, kRect + 26), 32);
    // Without one of the tile commands it is no background tile: only the span pinning applies.
    store_u32(ram, kList + 32, 0);
    put_rect(ram, kRect, 0, 0, 128, 128, 0, 0, 1024, 1024);
    ws::fix_seams(ram, kRect, kList + 40, 2.0);
    EXPECT_EQ(words(ram, kRect, 4), (std::vector<std::uint32_t>{0, 0, 128, 128}));
}

}  // namespace
