// Displays and views, view set-up in the display lists, video modes and still screens.
#include "system_fixture.hpp"

namespace {
using namespace system_test;

// Exercises displays and views as records in emulated memory. The display at kDisp holds sizes, a
// depth buffer and pointers to two views; the rectangle routine turns a view's percentages and
// offsets into pixels, and view set-up reads those results to write 8-byte commands at the list
// cursors. The set-up tests therefore lay out their views before they begin one, then read the
// commands back by index. The video mode and still screen tests use the base fixture directly, and
// what they share is the TV type word, the screen size and the draw buffer index.
constexpr std::uint32_t kDisp = 0x80600000u, kView0 = 0x80610000u, kView1 = 0x80620000u;

class ViewTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        store_u32(ram, kDisplayTable, kDisp);
        // The size is held twice: height and width at +0x00 and +0x04, width and height at +0x1C
        // and +0x20.
        store_u32(ram, kDisp + 0x00, 240);
        store_u32(ram, kDisp + 0x04, 320);
        store_u32(ram, kDisp + 0x1C, 320);
        store_u32(ram, kDisp + 0x20, 240);
        store_u32(ram, kDisp + 0x24, 16);
        // The depth buffer: the depth clear below points its image command at this address in
        // physical form.
        store_u32(ram, kDisp + 0x18, 0x80400000u);
    }
    // A view record laid out by percentages and offsets, its rectangles computed.
    void view_at(std::uint32_t v, std::uint32_t wpct, std::uint32_t hpct, std::int32_t x, std::int32_t y) {
        store_u32(ram, v + 0x30, wpct);
        store_u32(ram, v + 0x34, hpct);
        store_u32(ram, v + 0x58, static_cast<std::uint32_t>(x));
        store_u32(ram, v + 0x5C, static_cast<std::uint32_t>(y));
        call(func_80082A20, kDisp, v);
    }
    // Signed, so negative coordinates can be compared as they are.
    std::int32_t w(std::uint32_t a) const { return load_s32(ram, a); }
};

TEST_F(ViewTest, Rectangles) {
    // A size is (display size - 1) * percent / 100 + 1: for 50 percent of 320, 319 * 50 / 100 + 1
    // = 160. Offset 200 would put the right edge at 200 + 159 = 359, which is cut to 319. In the
    // last row 319 * 7000000 is 2233000000, beyond a signed 32-bit value but within an unsigned
    // one.
    const struct {
        std::uint32_t wpct, hpct;
        std::int32_t x, y;
        std::int32_t wv, hv, top, bottom, left, right;
    } cases[] = {
        {100, 100, 0, 0, 320, 240, 0, 239, 0, 319},
        {50, 50, 200, 150, 160, 120, 150, 239, 200, 319},   // clipped at the display's edge
        {50, 50, 400, 0, 160, 120, 0, 119, 0, 0},           // right of the display: empty
        {50, 50, -20, -10, 160, 120, 0, 109, 0, 139},       // negative offsets: not limited
        {50, 50, 0, 300, 160, 120, 0, 0, 0, 159},           // below: top and bottom 0
        {7000000, 100, 0, 0, 22330001, 240, 0, 239, 0, 319},  // 319 * 7000000 divides unsigned
    };
    for (const auto& c : cases) {
        view_at(kView0, c.wpct, c.hpct, c.x, c.y);
        SCOPED_TRACE(::testing::Message() << c.wpct << " " << c.x << "," << c.y);
        EXPECT_EQ(w(kView0 + 0x0C), c.wv);
        EXPECT_EQ(w(kView0 + 0x08), c.hv);
        EXPECT_EQ(w(kView0 + 0x20), c.top);
        EXPECT_EQ(w(kView0 + 0x24), c.bottom);
        EXPECT_EQ(w(kView0 + 0x28), c.left);
        EXPECT_EQ(w(kView0 + 0x2C), c.right);
        EXPECT_EQ(w(kView0 + 0x1C), c.wv);
        EXPECT_EQ(w(kView0 + 0x14), c.hv);
    }
    // Inner rectangle in percent of the view, clamped to the display.
    ram.put_words(kView0 + 0x48, {10, 200, 0, 50});
    view_at(kView0, 100, 100, 0, 0);
    EXPECT_EQ(w(kView0 + 0x38), 24);
    EXPECT_EQ(w(kView0 + 0x3C), 240);
    EXPECT_EQ(w(kView0 + 0x40), 0);
    EXPECT_EQ(w(kView0 + 0x44), 160);
}

TEST_F(ViewTest, CreateTwoViewsAndRefuseAThird) {
    std::uint32_t next = kView0;
    TARVO_REPLACE(doubles, func_8007E6B8, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 128u);
        set_ret(c, next);
        // Steps by the distance between kView0 and kView1, so the second record created lands at
        // kView1.
        next += 0x10000;
    });
    const std::uint32_t desc = 0x80100000u, out = 0x80100100u;
    ram.put_words(desc + 0x30, {100, 100});
    EXPECT_EQ(call(func_800832D8, 0, desc, out), 1u);
    EXPECT_EQ(load_u16(ram, out), 0u);
    EXPECT_EQ(load_u32(ram, kDisp + 0x74), kView0);
    EXPECT_EQ(load_u32(ram, kView0 + 0x04), 320u);
    EXPECT_EQ(load_u32(ram, kView0 + 0x64), 0xFFFFFFFFu);
    // Viewports are in quarter pixels around the centre: half of 320 is 160, times 4 is 640; half
    // of 240 gives 480.
    EXPECT_EQ(load_u16(ram, kView0 + 0x70), 640u);
    EXPECT_EQ(load_u16(ram, kView0 + 0x7A), 480u);
    EXPECT_EQ(load_u32(ram, desc + 0x2C), 319u) << "written back to the descriptor";
    EXPECT_EQ(load_u32(ram, desc + 0x64), 0xFFFFFFFFu);
    EXPECT_EQ(call(func_800832D8, 0, desc, out), 1u);
    EXPECT_EQ(load_u16(ram, out), 1u);
    EXPECT_EQ(load_u16(ram, kView1 + 0x6E), 1u);
    EXPECT_EQ(load_u32(ram, kDisp + 0x78), kView1);
    // A display has two view slots, at +0x74 and +0x78. The third request fails before any memory
    // is allocated, so the count below stays at 2.
    EXPECT_EQ(call(func_800832D8, 0, desc, out), 0u);
    EXPECT_EQ(calls_of("func_8007E6B8").size(), 2u);
    EXPECT_EQ(call(func_80082C9C, 0, out), 0u);
    EXPECT_EQ(load_u16(ram, out), 0xFFFFu);

    EXPECT_EQ(call(func_80083854, 0, 1, 0x80700000u), 1u);
    // The view's own display list, which the render state set-up calls from the main list.
    EXPECT_EQ(load_u32(ram, kView1 + 0x68), 0x80700000u);
    EXPECT_EQ(call(func_8008389C, 0, 0x00FF00FFu), 1u);
    // The clear colour used when a view is begun with the colour clear.
    EXPECT_EQ(load_u32(ram, kDisp + 0x7C), 0x00FF00FFu);
    EXPECT_EQ(call(func_80083270, 0, 0x80100200u), 1u);
    EXPECT_EQ(load_u32(ram, 0x80100204u), 320u);
    EXPECT_EQ(load_u32(ram, 0x80100200u + 56), load_u32(ram, kDisp + 56));
    call(func_80084FF0, 0x18);
    EXPECT_EQ(load_u32(ram, kModeFlags), 0x18u);
    EXPECT_EQ(call(func_80082C70, out), 0u);
}

// A resize has to reach the display, its view, a further record at 0x800E1C90 and two projections.
// The second projection takes its index and matrix from globals, 3 and 0x80888000 here.
TEST_F(ViewTest, ResizeDisplayZeroAndItsViews) {
    stub_all(doubles, {MODES_S(func_80093B8C)});
    TARVO_REPLACE(doubles, func_800946CC, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0u);
        EXPECT_EQ(reg_u32(c, a1), 0u);
        // Hands the first projection its matrix pointer through the third argument.
        store_u32(r, reg_u32(c, a2), 0x80777000u);
    });
    store_u32(ram, kDisp + 0x74, kView0);
    store_u16(ram, 0x800E1C8Eu, 3);
    store_u32(ram, 0x800E1DD0u, 0x80888000u);
    call(func_8008597C, 400, 300);
    EXPECT_EQ(load_u32(ram, kDisp + 0x1C), 400u);
    EXPECT_EQ(load_u32(ram, kDisp + 0x00), 300u);
    EXPECT_EQ(load_u16(ram, kDisp + 0x4A), 600u);
    // One less than the new width, whereas the rectangle routine stores the full width in this
    // field.
    EXPECT_EQ(load_u32(ram, kView0 + 0x1C), 399u);
    EXPECT_EQ(load_u32(ram, kView0 + 0x3C), 300u);
    EXPECT_EQ(load_u16(ram, kView0 + 0x78), 800u);
    // The depth part keeps its old value; x and y follow the size, 400 * 2 = 800.
    EXPECT_EQ(load_u16(ram, kView0 + 0x74), 0u) << "only x and y of the viewport";
    EXPECT_EQ(load_u32(ram, 0x800E1C90u + 0x44), 399u);
    const auto proj = calls_of("func_80093B8C");
    ASSERT_EQ(proj.size(), 2u);
    EXPECT_EQ(proj[0].a[2], 0x80777000u);
    EXPECT_EQ(proj[1].a[1], 3u);
    EXPECT_EQ(proj[1].a[2], 0x80888000u);
}

// Adds list, matrix and vertex buffers to the two views, with the cursors at the start of each
// buffer. The small limits, 100 and 10, let a test fill a list by moving its cursor.
class ViewSetUpTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        store_u32(ram, kDlBuffers, 0x80500000u);
        store_u32(ram, kSubBuffers, 0x80510000u);
        store_u32(ram, kMtxBuffers, 0x80520000u);
        store_u32(ram, kVtxBuffers, 0x80530000u);
        ram.put_words(0x800DFD48u, {100});
        ram.put_words(0x800DD480u, {100});
        ram.put_words(0x800E3084u, {10});
        ram.put_words(0x800DFE58u, {10});
        store_u32(ram, kSubBack, 0x80518000u);
        store_u32(ram, kMainCursor, 0x80500000u);
        store_u32(ram, kSubCursor, 0x80510000u);
        store_u32(ram, kMtxCursor, 0x80520000u);
        store_u32(ram, kVtxCursor, 0x80530000u);
        store_u32(ram, kDisp + 0x74, kView0);
        store_u32(ram, kDisp + 0x78, kView1);
        view_at(kView0, 100, 100, 0, 0);
        // The upper right quarter: 160 pixels wide from x = 160.
        view_at(kView1, 50, 50, 160, 0);
        store_u32(ram, kScreenW, 320);
        store_u32(ram, kScreenH, 240);
        TARVO_REPLACE(doubles, func_800834A8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    }
    std::uint32_t main_at(int i, int word) const { return cmd(0x80500000u, i, word); }
};

TEST_F(ViewSetUpTest, BeginWithoutClears) {
    // The third argument selects the clears: 1 is colour, 2 is depth, 3 both. With 0 the list is
    // viewport, scissor, sync, cycle type, colour image and sync.
    EXPECT_EQ(call(func_80082D04, 0, 1, 0), 1u);
    EXPECT_EQ(load_u32(ram, kMainCursor), 0x80500000u + 6 * 8);
    EXPECT_EQ(main_at(0, 0), 0x03800010u);
    // Commands carry physical addresses, hence the subtraction of 0x80000000.
    EXPECT_EQ(main_at(0, 1), kView1 + 0x70 - 0x80000000u);
    EXPECT_EQ(main_at(1, 0), 0xED000000u);
    // Quarter pixels again, 320 * 4 and 240 * 4: the scissor covers the whole display even though
    // view 1 takes up a quarter of it.
    EXPECT_EQ(main_at(1, 1), (1280u << 12) | 960u);
    EXPECT_EQ(main_at(2, 0), 0xE7000000u);
    EXPECT_EQ(main_at(3, 0), 0xBA001402u);
    EXPECT_EQ(main_at(3, 1), 0x00300000u);
    // The image width is encoded less one.
    EXPECT_EQ(main_at(4, 0), 0xFF100000u | 319u);
    EXPECT_EQ(main_at(4, 1), fb(0) - 0x80000000u);
    EXPECT_EQ(main_at(5, 0), 0xE7000000u);
    EXPECT_EQ(calls_of("func_800834A8")[0].a[1], 1u);
    // The viewport translation moved by the view's x offset of 160: 320 * 640 / 640.
    EXPECT_EQ(load_u16(ram, kView1 + 0x78), 640u + 320u);
    EXPECT_EQ(load_u32(ram, 0x800F2510u), 0u) << "only view 0 sets the projection globals";
}

TEST_F(ViewSetUpTest, BeginWithBothClears) {
    store_u32(ram, kDisp + 0x7C, 0x00FF00FFu);
    store_u16(ram, kDrawFb, 1);
    // Scale 640 by 480 with a depth of 0x01FF. The globals checked below are these values divided
    // by 4: 160, 120, and 511 / 4 = 127.75.
    ram.put_words(kView0 + 0x70, {(640u << 16) | 480u, 0x01FF0000u});
    call(func_80082D04, 0, 0, 3);
    // Six more commands than without clears: the depth image, then image, colour and rectangle for
    // the depth fill, then colour and rectangle for the colour fill.
    EXPECT_EQ(load_u32(ram, kMainCursor), 0x80500000u + 12 * 8);
    EXPECT_EQ(main_at(4, 0), 0xFE000000u);
    EXPECT_EQ(main_at(4, 1), 0x00400000u);
    // The fill unit writes to the colour image, so the depth buffer is set as one for its clear,
    // and the frame buffer must be set again afterwards.
    EXPECT_EQ(main_at(5, 0), 0xFF100000u | 319u);
    // The farthest depth value, written twice because a fill colour covers two 16-bit pixels.
    EXPECT_EQ(main_at(6, 1), 0xFFFCFFFCu);
    // The lower right corner is inclusive and in quarter pixels: 319 * 4 shifted by 12 is 319 <<
    // 14.
    EXPECT_EQ(main_at(7, 0), 0xF6000000u | (319u << 14) | (239u << 2));
    EXPECT_EQ(main_at(8, 1), fb(1) - 0x80000000u);
    EXPECT_EQ(main_at(9, 0), 0xF7000000u);
    // 0x00FF00FF has full red and blue and no green; packed as 5-5-5-1 with the alpha bit set that
    // is 0xF83F, repeated for two pixels.
    EXPECT_EQ(main_at(9, 1), 0xF83FF83Fu);
    EXPECT_EQ(main_at(10, 0), 0xF6000000u | (319u << 14) | (239u << 2));
    EXPECT_EQ(main_at(10, 1), 0u);
    EXPECT_EQ(main_at(11, 0), 0xE7000000u);
    // View 0 sets the projection globals.
    EXPECT_EQ(load_f32(ram, 0x800E1B30u), 160.0f);
    EXPECT_EQ(load_f32(ram, 0x800F1858u), 120.0f);
    EXPECT_EQ(load_f32(ram, 0x800EBA90u), 160.0f);
    EXPECT_EQ(load_f32(ram, 0x800F1800u), 120.0f);
    EXPECT_EQ(load_f32(ram, 0x800E0CD8u), 127.75f);
    // Blanked frames clear to black.
    store_u8(ram, 0x800C3D65u, 1);
    store_u32(ram, kMainCursor, 0x80500000u);
    call(func_80082D04, 0, 0, 1);
    // With the colour clear alone the depth commands drop out, so the fill colour moves up from
    // index 9 to index 5.
    EXPECT_EQ(main_at(5, 1), 0u);
}

TEST_F(ViewSetUpTest, FullListsWriteNothing) {
    // 808 bytes are 101 commands, one past the limit of 100. The call still answers 1, but the
    // cursor does not move and func_800834A8 is not reached.
    store_u32(ram, kMainCursor, 0x80500000u + 808);
    EXPECT_EQ(call(func_80082D04, 0, 0, 3), 1u);
    EXPECT_EQ(load_u32(ram, kMainCursor), 0x80500000u + 808);
    EXPECT_TRUE(calls_of("func_800834A8").empty());
}

TEST_F(ViewSetUpTest, RenderStateAndTheViewsOwnList) {
    stub_all(doubles, {MODES_S(func_80091A2C)});
    for (std::uint32_t i = 0; i < 72; i += 4) store_u32(ram, 0x800C0A60u + i, 0xA0000000u + i);
    // Row 2 and column 3 of the view's top left pixel.
    store_u32(ram, kView1 + 0x10, 2);
    store_u32(ram, kView1 + 0x18, 3);
    store_u32(ram, kView1 + 0x68, 0x80700000u);
    store_u16(ram, kDrawFb, 1);
    const std::uint32_t dest = 0x80100000u, flag = 0x80100100u;
    EXPECT_EQ(call(func_8008352C, 0, 1, dest, flag), 1u);
    // The address of that pixel: 2 rows of 320 plus 3 is 643 pixels, times 2 bytes is 1286 bytes
    // into frame buffer 1.
    EXPECT_EQ(load_u32(ram, kView1 + 0x60), fb(1) + (320 * 2 + 3) * 2);
    EXPECT_EQ(load_u32(ram, kView1 + 0x64), 640u);
    EXPECT_EQ(load_u32(ram, dest + 0x60), load_u32(ram, kView1 + 0x60));
    EXPECT_EQ(load_u32(ram, flag), 1u);
    EXPECT_EQ(load_u32(ram, kSubStart), 0x80510000u);
    // 160 bytes are 20 commands, so indexes 8 and 19 below lie in the block just written.
    EXPECT_EQ(load_u32(ram, kSubCursor), 0x80510000u + 160);
    EXPECT_EQ(cmd(0x80510000u, 8, 0), 0xFCFFFFFFu);
    EXPECT_EQ(cmd(0x80510000u, 19, 1), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, 0x800EB9C0u + 68), 0xA0000044u);
    // The 72-byte block is copied twice, back to back: 0x800EB9C0 + 72 is 0x800EBA08.
    EXPECT_EQ(load_u32(ram, 0x800EBA08u), 0xA0000000u);
    EXPECT_EQ(main_at(0, 0), 0x06000000u);
    // The call enters the view's list 8 bytes in, past its first command.
    EXPECT_EQ(main_at(0, 1), 0x00700008u);
    EXPECT_EQ(load_u32(ram, kMainCursor), 0x80500008u);
    // A blanked frame ends the main list after the render state.
    store_u8(ram, 0x800C3D65u, 1);
    call(func_80083BC0);
    // A full sync followed by the end of the list; both are needed for a list that is to be
    // complete at this point.
    EXPECT_EQ(main_at(1, 0), 0xE9000000u);
    EXPECT_EQ(main_at(2, 0), 0xB8000000u);
    EXPECT_EQ(load_u32(ram, kMainCursor), 0x80500018u);
}

// Video modes.
constexpr std::uint32_t kNtsc = 0x8001A4E0u, kPal = 0x8001A940u, kMpal = 0x8001ADA0u;

TEST_F(SystemTest, ModeRecordForTheScreen) {
    stub_all(doubles, {MODES_S(func_800909D4), MODES_S(func_80090704), MODES_S(func_80090874)});
    store_u32(ram, kScreenW, 320);
    store_u32(ram, kScreenH, 240);
    store_u32(ram, 0x80000300u, 1);
    const std::uint32_t desc = 0x80100000u;
    store_u32(ram, desc + 0x20, 300);
    EXPECT_EQ(call(func_800854BC, desc, 0), 1u);
    EXPECT_EQ(load_u32(ram, 0x800E31E0u), kNtsc);
    EXPECT_EQ(load_u32(ram, kNtsc + 0x08), 320u);
    // The VI scale has ten fraction bits: 512 is 0.5, stretching 320 pixels over 640, and 1024
    // below is 1.0.
    EXPECT_EQ(load_u32(ram, kNtsc + 0x20), 512u);
    EXPECT_EQ(load_u32(ram, kNtsc + 0x28), 640u);
    EXPECT_EQ(load_u32(ram, kNtsc + 0x2C), 1024u);
    EXPECT_EQ(calls_of("osViSetMode_tarvo")[0].a[0], kNtsc);
    EXPECT_EQ(calls_of("osViSetSpecialFeatures_tarvo")[0].a[0], 0x56u);
    // PAL with a height of 300: the vertical start only.
    store_u32(ram, 0x80000300u, 0);
    // A marker that must survive: at height 300 the vertical scale is left untouched, while at 360
    // it becomes 0x500, or 1.25.
    store_u32(ram, kPal + 0x2C, 0x1234);
    call(func_800851A8, desc);
    EXPECT_EQ(load_u32(ram, kPal + 0x30), 0x002D0261u);
    EXPECT_EQ(load_u32(ram, kPal + 0x2C), 0x1234u);
    store_u32(ram, desc + 0x20, 360);
    call(func_800851A8, desc);
    EXPECT_EQ(load_u32(ram, kPal + 0x2C), 0x500u);
    // TV types other than 0 and 1 end up at the MPAL record.
    store_u32(ram, 0x80000300u, 7);
    call(func_800851A8, desc);
    EXPECT_EQ(load_u32(ram, 0x800E31E0u), kMpal);
}

TEST_F(SystemTest, ModeSelectionAndRestore) {
    stub_all(doubles, {MODES_S(func_800909D4), MODES_S(func_80090704), MODES_S(func_80090874)});
    const struct {
        std::uint32_t tv, record;
        const char* routine;
    } cases[] = {{1, kNtsc, "func_80090704"}, {0, kPal, "func_800909D4"}, {2, kMpal, "func_80090874"}, {5, kMpal, "func_80090874"}};
    for (const auto& c : cases) {
        store_u32(ram, 0x80000300u, c.tv);
        call(func_800850EC);
        EXPECT_EQ(load_u32(ram, 0x800E31E0u), c.record) << c.tv;
        EXPECT_EQ(doubles.call_names().back(), c.routine) << c.tv;
        // Fills the saved copy with values that differ per case, so the last word restored for
        // type 5, 576, cannot be left over from type 2, which gave 276.
        for (std::uint32_t i = 0; i < 80; i += 4) store_u32(ram, 0x80026018u + i, c.tv * 100 + i);
        EXPECT_EQ(call(func_80084FFC), 1u);
        EXPECT_EQ(load_u32(ram, c.record + 76), c.tv * 100 + 76) << c.tv;
    }
}

TEST_F(SystemTest, StillScreen) {
    stub_all(doubles, {MODES_S(func_8008EBF0), MODES_S(func_80026D80), MODES_S(func_8003FE10), MODES_S(func_80084C18),
                       MODES_S(func_80090704), MODES_S(func_80027320), MODES_S(func_80001ED0), MODES_S(func_80001A80),
                       MODES_S(func_80002398), MODES_S(func_800918D0)});
    store_u32(ram, kScreenW, 400);
    store_u32(ram, kScreenH, 300);
    store_u32(ram, 0x80000300u, 1);
    store_u16(ram, kDrawFb, 1);
    // The argument is taken as a byte, so 0x100 counts as 0 although the full word is nonzero.
    call(func_800861C0, 0x100);  // low byte 0: clear and change the mode
    EXPECT_EQ(doubles.count("func_8008EBF0"), 11u);
    EXPECT_EQ(calls_of("func_80026D80")[0].a[0], 400u);
    EXPECT_EQ(calls_of("func_80026D80")[0].a[1], 300u);
    EXPECT_EQ(doubles.count("func_80090704"), 1u);
    EXPECT_EQ(load_u8(ram, 0x800C0B70u), 1u);
    EXPECT_EQ(load_u8(ram, 0x800C44F2u), 1u);
    // The picture is shown from the current draw buffer and then copied into the other one, so
    // both hold the same image.
    EXPECT_EQ(calls_of("osViSwapBuffer_tarvo")[0].a[0], fb(1));
    const auto copy = calls_of("func_80027320")[0];
    EXPECT_EQ(copy.a[0], fb(1));
    EXPECT_EQ(copy.a[1], fb(0));
    EXPECT_EQ(copy.a[2], 0x8003u);
    EXPECT_EQ(copy.a[3], 0u);
    EXPECT_EQ(calls_of("osViBlack_tarvo").back().a[0], 0u);
    EXPECT_EQ(doubles.count("func_80001ED0"), 0u);
    // Kept: no clearing, no mode change; the pipeline wait can be switched off.
    store_u8(ram, 0x8001A17Fu, 1);
    store_u8(ram, 0x800C44F3u, 1);
    call(func_800861C0, 1);
    // Counts run on from the first call, so an unchanged 11 means that nothing was cleared this
    // time.
    EXPECT_EQ(doubles.count("func_8008EBF0"), 11u);
    EXPECT_EQ(doubles.count("func_80084C18"), 1u);
    EXPECT_EQ(calls_of("func_80001ED0")[0].a[0], fb(1));
    EXPECT_EQ(calls_of("func_80001A80")[0].a[0], 0xFFFFFFFFu);
    EXPECT_EQ(doubles.count("func_80002398"), 1u);
    call(func_80086048);
    EXPECT_EQ(calls_of("func_800918D0")[0].a[0], 2u);
    EXPECT_EQ(load_u8(ram, 0x800C0B70u), 0u);
    // The first call dropped the flag at 0x800C0B70, so the second has nothing to undo and makes
    // no further call.
    call(func_80086048);
    EXPECT_EQ(doubles.count("func_800918D0"), 1u);
}

}  // namespace
