// The screen-rectangle emitter and the drawing built on it, the vertex waves, the ripple grid
// and the camera projection, on small console-RAM fixtures.
#include <bit>
#include <cmath>
#include <vector>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

// These are fixed addresses in the emulated console RAM. The two slots lie 72 bytes apart
// (0x800EBA08 - 0x800EB9C0 = 0x48), which is also the template's size, so a copy that ran too long
// into slot 0 would spill into slot 1.
constexpr std::uint32_t kList = 0x80200000u, kRect = 0x80210000u, kRegion = 0x80211000u, kImage = 0x80212000u;
constexpr std::uint32_t kHead = 0x800C0A40u, kTemplate = 0x800C0A60u, kSlot0 = 0x800EB9C0u, kSlot1 = 0x800EBA08u;
constexpr std::uint32_t kDrawAlpha = 0x800DFE54u, kFogOn = 0x800E1184u, kNoReset = 0x800C3D53u, kResetSlot = 0x800C3D50u;
constexpr std::uint32_t kSine = 0x800DCE18u;

// Reads the half-open range [at, end) in steps of four bytes. When end equals at, the result is
// empty, which is how a test sees that the emitter wrote no command.
std::vector<std::uint32_t> words(const std::uint8_t* rdram, std::uint32_t at, std::uint32_t end) {
    std::vector<std::uint32_t> out;
    for (; at < end; at += 4) out.push_back(load_u32(rdram, at));
    return out;
}

// Lays out the 36-byte rectangle record: four integer edges, a float depth at +16, then s, t and
// their steps from +20. Edges are in quarter pixels, so 1280 is the right edge of a 320-pixel
// region. A step of 1024 is 1.0 in the 5.10 fixed point of the texture-rectangle command.
void put_rect(std::uint8_t* rdram, std::uint32_t at, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              float z = 0.0f, std::int32_t s = 0, std::int32_t t = 0, std::int32_t ds = 1024, std::int32_t dt = 1024) {
    const std::int32_t v[4] = {x0, y0, x1, y1};
    for (int i = 0; i < 4; ++i) store_u32(rdram, at + 4 * i, static_cast<std::uint32_t>(v[i]));
    store_f32(rdram, at + 16, z);
    const std::int32_t st[4] = {s, t, ds, dt};
    for (int i = 0; i < 4; ++i) store_u32(rdram, at + 20 + 4 * i, static_cast<std::uint32_t>(st[i]));
}

// Fixture for the 2D drawing tests. It replaces the texture loader with a double that leaves a
// recognisable command in the list, so a test can see whether a load happened, where in the stream
// it came and with which arguments.
class ScreenDrawTest : public ModesTest {
protected:
    void SetUp() override {
        // The region is 320 wide (+0x1C) and 240 high (+0x14) in whole pixels. The clipping and
        // frame tests expect these as 1280 and 960 after the conversion to quarter pixels.
        store_u32(ram, kRegion + 0x1C, 320);
        store_u32(ram, kRegion + 0x14, 240);
        // Each template word holds its own byte offset, so a copied word shows which part of the
        // template it came from, and no template word is zero.
        for (std::uint32_t i = 0; i < 72; i += 4) store_u32(ram, kTemplate + i, 0x7E000000u + i);
        // The texture loader writes one marker command and checks what its description reads.
        TARVO_REPLACE(doubles, func_8008AEAC, [this](std::uint8_t* r, cpu_context* c) {
            // Under the o32 convention the first four arguments are in a0 to a3 and the fifth
            // starts at sp + 0x10, above the 16 bytes kept as home space for those registers.
            const std::uint32_t s = reg_u32(c, sp);
            loader_args = {reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, s + 0x10),
                           load_u32(r, s + 0x14), load_u32(r, s + 0x18), load_u32(r, s + 0x1C)};
            // The marker's second word is the image address, and the returned pointer is eight
            // bytes on. Commands that follow must start there, or they would overwrite the marker.
            store_u32(r, reg_u32(c, a0), 0xFD000000u);
            store_u32(r, reg_u32(c, a0) + 4, reg_u32(c, a1));
            set_ret(c, reg_u32(c, a0) + 8);
        });
    }
    // Runs the emitter on kRect at kList and returns what it wrote.
    std::vector<std::uint32_t> emit(std::uint32_t image, std::uint32_t mode, std::uint32_t colour = 0) {
        // Mode and colour are the fifth and sixth arguments, so they go on the stack before the
        // call. The emitter returns the new end of the list, which bounds the words read back.
        const std::uint32_t s = reg_u32(&ctx, sp);
        store_u32(ram, s + 0x10, mode);
        store_u32(ram, s + 0x14, colour);
        const std::uint32_t end = call(func_80091C5C, kList, kRect, image, kRegion);
        return words(ram, kList, end);
    }
    // Holds the arguments of the latest load only. A test that must prove that no load happened
    // clears it first.
    std::vector<std::uint32_t> loader_args;
};

// Joins command groups into one stream, so an expected list can be written in the order in which
// the emitter should produce its parts.
std::vector<std::uint32_t> cat(std::initializer_list<std::vector<std::uint32_t>> parts) {
    std::vector<std::uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Opcode 0x06 calls another display list. This common set-up list comes before the mode's own
// list, unless mode bit 0x10000000 leaves it out.
const std::vector<std::uint32_t> kBase = {0x06000000u, 0x800C3E30u};
// The usual tail of a drawn rectangle: a pipe sync (0xE7), then a call to the list that restores
// the render state. The sync has to come first, because render state must not change while the
// rectangle is still being drawn.
const std::vector<std::uint32_t> kSyncReset = {0xE7000000u, 0, 0x06000000u, 0x800C42C8u};
// Builds the three commands of a texture rectangle. 0xE4 packs the lower right corner as x << 12 |
// y and its second word packs the upper left. 0xB4 then carries s << 16 | t, and 0xB3 the two
// steps packed the same way: s = 0x20 and t = 0x40 give 0x00200040.
std::vector<std::uint32_t> rect_words(std::uint32_t st, std::uint32_t steps) {
    // (8, 12) .. (1208, 452)
    return {0xE4000000u | 1208u << 12 | 452u, 8u << 12 | 12u, 0xB4000000u, st, 0xB3000000u, steps};
}

// Pins the full order of a textured, tinted rectangle: load, common list, mode list, colour,
// rectangle, sync and reset. The colour word is 0x80 because the colour argument is 0 and the draw
// alpha fills the low byte.
TEST_F(ScreenDrawTest, EmitterWritesLoadModeColourRectangleAndReset) {
    put_rect(ram, kRect, 8, 12, 1208, 452, 0.0f, 0x20, 0x40, 0x400, 0x200);
    store_u16(ram, kDrawAlpha, 0x80);
    store_u8(ram, kResetSlot, 1);
    const auto out = emit(kImage, 4);
    EXPECT_EQ(out, cat({{0xFD000000u, kImage}, kBase, {0x06000000u, 0x800C3FC8u, 0xFB000000u, 0x80u},
                        rect_words(0x00200040u, 0x04000200u), kSyncReset}));
    EXPECT_EQ(loader_args, (std::vector<std::uint32_t>{kImage, kRegion, 0, 0, 1, 1, 1}));
    // Offset 68 is the last of the template's 18 words, so this check fails if the copy stops
    // early. Slot 0 must stay zero because the slot index is 1.
    EXPECT_EQ(load_u32(ram, kSlot1 + 68), 0x7E000000u + 68) << "the reset refreshes slot 1";
    EXPECT_EQ(load_u32(ram, kSlot0), 0u);
}

TEST_F(ScreenDrawTest, EmitterModeCases) {
    put_rect(ram, kRect, 8, 12, 1208, 452, 0.0f, 0x20, 0x40, 0x400, 0x200);
    // Mode 7 with no colour: nothing while depth fog is on (the mode word is then not exactly 7).
    store_u32(ram, kFogOn, 1);
    EXPECT_TRUE(emit(0, 7).empty());
    store_u32(ram, kFogOn, 0);
    // With image 0 the loader's marker is absent, so the stream starts at the common list. The
    // colour word is 0 because this test has not yet set a draw alpha.
    EXPECT_EQ(emit(0, 7), cat({kBase, {0x06000000u, 0x800C4218u, 0xFB000000u, 0}, rect_words(0x00200040u, 0x04000200u),
                               kSyncReset}));
    // The copy mode has fixed steps.
    EXPECT_EQ(emit(kImage, 1), cat({{0xFD000000u, kImage}, kBase, {0x06000000u, 0x800C3E80u},
                                    rect_words(0x00200040u, 0x10000400u), kSyncReset}));
    // Mode 6, 0 and 13 draw no rectangle.
    for (const std::uint32_t m : {6u, 0u, 13u}) EXPECT_EQ(emit(kImage, m), cat({{0xFD000000u, kImage}, kBase})) << m;
    // Without a mode list, mode 3 at full alpha still has its list; mode 4 only the colour.
    store_u16(ram, kDrawAlpha, 255);
    // Mode bit 0x10000000 drops the load and the common list. At alpha 255 mode 3 needs no colour
    // command, but its own list is still called.
    EXPECT_EQ(emit(kImage, 0x10000003u), cat({{0x06000000u, 0x800C40F8u}, rect_words(0x00200040u, 0x04000200u), kSyncReset}));
    EXPECT_EQ(emit(kImage, 0x10000004u), cat({{0xFB000000u, 255u}, rect_words(0x00200040u, 0x04000200u), kSyncReset}));
    // Colour bit 3 makes the alpha 255.
    store_u16(ram, kDrawAlpha, 3);
    // The stored alpha is 3, so a colour word of 255 can only come from colour bit 3. Bits
    // 0x40000000 and 0x10000000 together leave just the colour, the rectangle and the tail.
    EXPECT_EQ(emit(kImage, 0x50000008u, 8), cat({{0xFB000000u, 255u}, rect_words(0x00200040u, 0x04000200u), kSyncReset}));
    // No reset: the pipe sync ends the rectangle and the slots stay.
    store_u8(ram, kNoReset, 1);
    // Earlier calls in this test ran the reset with slot index 0, which puts template words there.
    // Zeroing the first word lets the last check tell a fresh copy from an old one.
    store_u32(ram, kSlot0, 0);
    const auto out = emit(kImage, 0x50000008u);
    EXPECT_EQ(std::vector<std::uint32_t>(out.end() - 2, out.end()), (std::vector<std::uint32_t>{0xE7000000u, 0}));
    EXPECT_EQ(load_u32(ram, kSlot0), 0u);
}

// Depth fog turns the rectangle's z into a fog alpha. A z of 16384 is half of 32768, hence the
// factor 0.5 in the slope sum. Only the first eight words are compared: common list, primitive
// depth, fog colour and mode list.
TEST_F(ScreenDrawTest, EmitterDepthFog) {
    put_rect(ram, kRect, 8, 12, 1208, 452, 16384.0f);
    store_u32(ram, kFogOn, 1);
    store_u16(ram, 0x800E0CD4u, 100);   // fog base
    store_u16(ram, 0x800F02E6u, 300);   // fog slope: 100 + 0.5 * 300 = 250
    // The low byte 0x44 must not survive: the fog command keeps 0x112233 and puts 250 = 0xFA in
    // its place.
    store_u32(ram, 0x800C3D00u, 0x11223344u);
    // Mode bit 0x40000000 skips the texture load but keeps the common list, so the stream starts
    // with that list even though an image is given.
    const auto out = emit(kImage, 0x40000002u);
    EXPECT_EQ(std::vector<std::uint32_t>(out.begin(), out.begin() + 8),
              (std::vector<std::uint32_t>{0x06000000u, 0x800C3E30u, 0xEE000000u, 16384u << 16, 0xF8000000u, 0x112233FAu,
                                          0x06000000u, 0x800C3F08u}));
}

// The clipper edits the rectangle in memory, moves the texture origin to match, and then hands the
// same pointer, mode and colour on to the emitter. Callers must therefore not expect their
// rectangle to be unchanged afterwards.
TEST_F(ScreenDrawTest, ClippedRectangle) {
    std::vector<std::uint32_t> seen;
    TARVO_REPLACE(doubles, func_80091C5C, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t s = reg_u32(c, sp);
        seen = {reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, s + 0x10), load_u32(r, s + 0x14)};
        // The returned offset of 40 shows that the clipper passes the emitter's end pointer back
        // to its caller.
        set_ret(c, reg_u32(c, a0) + 40);
    });
    const std::uint32_t s = reg_u32(&ctx, sp);
    store_u32(ram, s + 0x10, 0x4000000Au);
    store_u32(ram, s + 0x14, 8);
    // Cutting the left and top edges moves s and t, so the picture stays in place instead of
    // sliding. 40 quarter pixels are 10 pixels, or 320 in 1/32 texels, and 8 quarter pixels give
    // 64. Cutting the right and bottom edges needs no such change.
    put_rect(ram, kRect, -40, -8, 2000, 1000, 0.0f, 100, 200, 0x400, 0x400);
    EXPECT_EQ(call(func_80091AF0, kList, kRect, kImage, kRegion), kList + 40);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{kList, kRect, kImage, kRegion, 0x4000000Au, 8}));
    EXPECT_EQ(words(ram, kRect, kRect + 16), (std::vector<std::uint32_t>{0, 0, 1280, 960}));
    EXPECT_EQ(load_u32(ram, kRect + 20), 100u + 320u) << "(40 x 1024) >> 7";
    EXPECT_EQ(load_u32(ram, kRect + 24), 200u + 64u);
    // Right of the region: not drawn; touching its edge: drawn.
    seen.clear();
    put_rect(ram, kRect, 1281, 0, 1400, 40);
    // For a rejected rectangle the list pointer comes back unchanged and the emitter is not
    // called, so a caller can store the result without testing it.
    EXPECT_EQ(call(func_80091AF0, kList, kRect, kImage, kRegion), kList);
    EXPECT_TRUE(seen.empty());
    // The edge test is inclusive: x0 = 1280 passes, and after clipping x1 is 1280 too, which
    // leaves a rectangle of zero width that still reaches the emitter.
    put_rect(ram, kRect, 1280, 0, 1400, 40);
    EXPECT_EQ(call(func_80091AF0, kList, kRect, kImage, kRegion), kList + 40);
    EXPECT_EQ(load_u32(ram, kRect + 8), 1280u);
}

// Draws a sprite into a part of the region given in percent: 10 to 20 percent of 1280 is 128 to
// 256, and 0 to 50 percent of 960 is 0 to 480. It loads the texture itself, then calls the emitter
// and advances the shared list head.
TEST_F(ScreenDrawTest, SpriteOverARegion) {
    constexpr std::uint32_t kSprite = 0x80213000u, kHeader = 0x80214000u;
    store_u32(ram, kSprite + 0x1C, kHeader);
    store_u16(ram, kHeader + 0x12, 0x0500);
    store_u16(ram, kHeader + 0x14, 128);
    store_u16(ram, kDrawAlpha, 255);
    store_u32(ram, kHead, kList);
    store_u16(ram, 0x800F17E2u, 0);   // texel columns 0 .. 32, rows 0 .. 16
    store_u16(ram, 0x800F28EEu, 32);
    store_u16(ram, 0x800EB4E8u, 0);
    store_u16(ram, 0x800F077Cu, 16);
    // Stands for the answer of the check that runs before drawing. The double captures it by
    // reference, so the loop at the end can change it between calls.
    bool room = true;
    TARVO_REPLACE(doubles, func_80083F5C, [&](std::uint8_t*, cpu_context* c) { set_ret(c, room ? 1 : 0); });
    std::vector<std::uint32_t> rect, args;
    // The record is copied during the call, while the pointer in a1 is known to refer to the
    // rectangle being drawn.
    TARVO_REPLACE(doubles, func_80091C5C, [&](std::uint8_t* r, cpu_context* c) {
        rect = words(r, reg_u32(c, a1), reg_u32(c, a1) + 36);
        args = {reg_u32(c, a0), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, reg_u32(c, sp) + 0x10),
                load_u32(r, reg_u32(c, sp) + 0x14)};
        set_ret(c, reg_u32(c, a0) + 48);
    });
    const std::uint32_t s = reg_u32(&ctx, sp);
    store_f32(ram, s + 0x10, 50.0f);  // bottom
    store_u32(ram, s + 0x14, kSprite);
    // The first argument is a pointer, so o32 passes the floats after it in integer registers.
    // Hence the bit casts for left, top and right, while bottom and the sprite go on the stack.
    call(func_800912C4, kRegion, std::bit_cast<std::uint32_t>(10.0f), std::bit_cast<std::uint32_t>(0.0f),
         std::bit_cast<std::uint32_t>(20.0f));
    EXPECT_EQ(loader_args, (std::vector<std::uint32_t>{kSprite, kRegion, 0, 0, 1, 1, 1}));
    // 128 .. 256 wide (32 pixels), 0 .. 480 high (120 lines); s = 0, t = 128 (bottom row x 8).
    EXPECT_EQ(rect, (std::vector<std::uint32_t>{128, 0, 256, 480, 0, 0, 128, 256, static_cast<std::uint32_t>(-34)}));
    // The sprite loader has already written eight bytes, so the emitter starts at kList + 8, and
    // bit 0x40000000 keeps it from loading the texture a second time. Its 48 bytes bring the head
    // to kList + 56.
    EXPECT_EQ(args, (std::vector<std::uint32_t>{kList + 8, kSprite, kRegion, 0x4000000Au, 0}));
    EXPECT_EQ(load_u32(ram, kHead), kList + 56);
    EXPECT_EQ(load_u16(ram, kDrawAlpha), 128u) << "format 0x500 scales the alpha";
    // Empty width, or no room: nothing.
    for (const bool r : {true, false}) {
        room = r;
        loader_args.clear();
        call(func_800912C4, kRegion, std::bit_cast<std::uint32_t>(100.0f), 0, std::bit_cast<std::uint32_t>(r ? 100.0f : 20.0f));
        EXPECT_TRUE(loader_args.empty());
    }
}

// The frame is four filled bars drawn with mode 7, where the image argument carries a brightness
// instead of an address. The brightness moves back and forth between calls. The bars use the
// stored value 178, and it is advanced after that.
TEST_F(ScreenDrawTest, PicturePositionFrame) {
    store_u32(ram, kHead, kList);
    store_u32(ram, 0x800C3E20u, 178);
    store_u32(ram, 0x800C3E24u, 4);
    std::vector<std::vector<std::uint32_t>> bars;
    TARVO_REPLACE(doubles, func_80091C5C, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a2), 178u);
        EXPECT_EQ(reg_u32(c, a3), kRegion);
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), 7u);
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x14), 0u);
        bars.push_back(words(r, reg_u32(c, a1), reg_u32(c, a1) + 16));
        set_ret(c, reg_u32(c, a0) + 8);
    });
    call(func_80090420, kRegion);
    // W = 1280, H = 960: x0 128, y0 144, x1 1172, y1 884.
    EXPECT_EQ(bars, (std::vector<std::vector<std::uint32_t>>{
                        {128, 144, 1172, 164}, {1152, 165, 1172, 883}, {128, 864, 1151, 884}, {128, 165, 148, 863}}));
    EXPECT_EQ(load_u32(ram, kHead), kList + 32);
    // 178 + 4 = 182 passes the limit, so the step becomes -4 and 182 - 8 = 174 is stored, which is
    // back inside the range.
    EXPECT_EQ(load_s32(ram, 0x800C3E20u), 174) << "182 is past 180: back by twice the new step";
    EXPECT_EQ(load_s32(ram, 0x800C3E24u), -4);
}

// The lookup follows a chain of pointers: bank header, bank, table, 16-byte entry, holder, object,
// part list and part. The result is the part's first word. A broken link gives 0, and these cases
// separate the silent failures from the one that prints a message.
TEST_F(ScreenDrawTest, SpriteLookup) {
    constexpr std::uint32_t kBankHdr = 0x80220000u, kBank = 0x80220100u, kTable = 0x80220200u, kEntries = 0x80220300u;
    constexpr std::uint32_t kHolder = 0x80220400u, kObject = 0x80220500u, kTypes = 0x80220600u, kParts = 0x80220700u,
                            kPart = 0x80220800u;
    store_u32(ram, 0x800C3E14u, kBankHdr);
    store_u32(ram, kBankHdr, kBank);
    store_u32(ram, kBank + 0x10, kTable);
    store_u32(ram, kTable, kEntries);
    store_u16(ram, kTable + 4, 3);
    // Entry 2 starts at 32 and its holder pointer is at +4. Entry 1 is left as zeros, which gives
    // the later case of an entry without a pointer.
    store_u32(ram, kEntries + 16 * 2 + 4, kHolder);
    store_u32(ram, kHolder, kObject);
    store_u32(ram, kObject + 0x38, 1);
    store_u32(ram, kObject + 0x0C, kTypes);
    store_u32(ram, kObject + 0x10, kParts);
    store_u32(ram, kTypes, 128);
    store_u32(ram, kParts, kPart);
    store_u32(ram, kPart, 0x80123456u);
    std::vector<std::uint32_t> messages;
    TARVO_REPLACE(doubles, func_800034F0, [&](std::uint8_t*, cpu_context* c) { messages.push_back(reg_u32(c, a0)); });
    EXPECT_EQ(call(func_800917B0, 2), 0x80123456u);
    EXPECT_EQ(call(func_800917B0, 4), 0u) << "above the count";
    EXPECT_EQ(call(func_800917B0, 1), 0u) << "no entry pointer: no report";
    store_u32(ram, kObject + 0x38, 2);
    // The object must have exactly one part. With two the result is 0, although the first part is
    // still valid.
    EXPECT_EQ(call(func_800917B0, 2), 0u) << "two parts";
    EXPECT_TRUE(messages.empty());
    // This pointer lacks the 0x80000000 base of the cached RAM segment. It is refused before use,
    // and this is the one case here that reports.
    store_u32(ram, kBank + 0x10, 0x00220200u);
    EXPECT_EQ(call(func_800917B0, 2), 0u);
    EXPECT_EQ(messages, (std::vector<std::uint32_t>{0x800C8870u}));
}

class WaveTest : public ModesTest {
protected:
    // Fills the sine table with one full turn in 128 entries. An angle in radians becomes an index
    // by multiplying with 128 / 2 pi = 20.371832 and masking with 127, so angles beyond a turn
    // wrap round.
    void SetUp() override {
        for (std::uint32_t i = 0; i < 128; ++i)
            store_f32(ram, kSine + 4 * i, static_cast<float>(std::sin(i * 2.0 * 3.14159265358979 / 128.0)));
    }
};

// Builds a grid of 30 vertices, 16 bytes each and six to a row, centred on the origin, plus a list
// that draws it. The caller's list receives eight commands: state changes, a call to the mesh
// list, and the same sync and reset tail as a rectangle.
TEST_F(WaveTest, RippleGridMeshColoursAndCommands) {
    store_f32(ram, 0x800C3D30u, 100.0f);
    store_u32(ram, 0x80021FD0u, 0x80345678u);
    store_u16(ram, 0x800E31B4u, 6);
    constexpr std::uint32_t v0addr = 0x800E11A8u;
    EXPECT_EQ(call(func_800931E8, kList), kList + 64);
    EXPECT_EQ(load_s16(ram, v0addr), -75);
    EXPECT_EQ(load_s16(ram, v0addr + 16 * 29), 75);
    EXPECT_EQ(load_s16(ram, v0addr + 2), -55);
    EXPECT_EQ(load_s16(ram, v0addr + 16 * 29 + 2), 55);
    EXPECT_EQ(load_s16(ram, v0addr + 4), -100);
    // Vertices 14 and 15 are the two middle ones of the third row (12 to 17), the centre of the
    // grid. Their colour is 0 here while the alpha byte at +15 remains 255.
    EXPECT_EQ(load_u8(ram, v0addr + 16 * 14 + 12), 0u);
    EXPECT_EQ(load_u8(ram, v0addr + 16 * 15 + 12), 0u);
    EXPECT_EQ(load_u8(ram, v0addr + 16 * 15 + 15), 255u) << "alpha stays";
    EXPECT_EQ(words(ram, kList, kList + 64),
              (std::vector<std::uint32_t>{0xB7000000u, 0x204u, 0xB6000000u, 1u, 0xB900031Du, 0x0F0A4000u, 0xFC627FFFu,
                                          0xFFFFFC38u, 0xBA001402u, 0x00100000u, 0x06000000u, 0x800DD2A0u, 0xE7000000u, 0,
                                          0x06000000u, 0x800C42C8u}));
    constexpr std::uint32_t dl = 0x800DD2A0u;
    // The list needs a physical address, so the 0x80000000 segment bit is removed.
    EXPECT_EQ(load_u32(ram, dl + 0x14), 0x00345678u);
    // This command sets a segment base. The segment number, 6 as stored above, goes in shifted by
    // 10 because its table offset is number x 4 and sits eight bits up.
    EXPECT_EQ(load_u32(ram, dl + 0x30), 0xBC000006u | (6u << 10));
    // Triangle pair r = 0, c = 0: vertices (0, 7, 6) and (0, 1, 7), times 2.
    EXPECT_EQ(load_u32(ram, dl + 0x48), 0xB1000000u | 14u << 8 | 12u);
    EXPECT_EQ(load_u32(ram, dl + 0x4C), 2u << 8 | 14u);
    EXPECT_EQ(load_u32(ram, dl + 0xF0), 0xB8000000u);
    EXPECT_EQ(load_s32(ram, 0x800C43F0u), 1);
}

// The first call for a vertex array only saves its rest position and takes three allocations.
// Later calls find the entry and write rest plus wave into the vertices.
TEST_F(WaveTest, PositionWaveRegistersThenSways) {
    constexpr std::uint32_t kVerts = 0x80230000u;
    std::uint32_t next = 0x80240000u;
    // A simple bump allocator: each result starts where the previous request ended, so the three
    // arrays cannot overlap.
    TARVO_REPLACE(doubles, func_80080184, [&](std::uint8_t*, cpu_context* c) {
        set_ret(c, next);
        next += reg_u32(c, a0);
    });
    store_u16(ram, kVerts + 0, 10);
    store_u16(ram, kVerts + 2, 20);
    store_u16(ram, kVerts + 4, 30);
    call(func_80092AE8, kVerts, 1);
    EXPECT_EQ(load_s32(ram, 0x800C4364u), 1);
    EXPECT_EQ(load_s16(ram, kVerts), 10) << "left in place when first met";
    EXPECT_EQ(calls_of("func_80080184").size(), 3u);
    store_f32(ram, 0x800C3D30u, 1.0f);
    store_f32(ram, 0x800E30C4u, 10.0f);
    store_f32(ram, 0x800C4360u, 0.0f);
    call(func_80092AE8, kVerts, 1);
    // x = trunc(12 x sin(50) + 10): index trunc(50 x 20.371832) & 127 = 1018 & 127 = 122.
    EXPECT_EQ(load_s16(ram, kVerts), static_cast<std::int16_t>(std::trunc(12.0f * load_f32(ram, kSine + 4 * 122) + 10.0f)));
    // Coming back to 10 rather than staying at 6 shows that the offset is added to the saved rest
    // position. Adding it to the current vertex would make the mesh drift a little with each call.
    store_f32(ram, 0x800E30C4u, 0.0f);
    call(func_80092AE8, kVerts, 1);
    EXPECT_EQ(load_s16(ram, kVerts), 10) << "no amplitude: back at rest";
    // A full table takes no new array.
    store_u32(ram, 0x800C4364u, 100);
    call(func_80092AE8, kVerts + 0x100, 1);
    EXPECT_EQ(load_s32(ram, 0x800C4364u), 100);
    EXPECT_EQ(calls_of("func_80080184").size(), 3u);
}

// The wave writes base plus amplitude x sine into a colour byte, so the amplitude is limited first
// to keep the sum from wrapping. With two parts, the one whose vertex count is 0 must be passed
// over without ending the loop.
TEST_F(WaveTest, ColourWaveKeepsInsideTheByteRange) {
    constexpr std::uint32_t kObj = 0x80230000u, kTypes = 0x80230100u, kParts = 0x80230200u, kPart = 0x80230300u,
                            kEmpty = 0x80230400u, kVerts = 0x80231000u;
    store_u32(ram, kObj + 0x38, 2);
    store_u32(ram, kObj + 0x0C, kTypes);
    store_u32(ram, kObj + 0x10, kParts);
    store_u32(ram, kTypes, 128);
    store_u32(ram, kTypes + 4, 128);
    store_u32(ram, kParts, kEmpty);  // no vertices: skipped
    store_u32(ram, kParts + 4, kPart);
    store_u32(ram, kPart + 4, kVerts);
    store_u32(ram, kPart + 0x0C, 1);
    store_u32(ram, kEmpty + 4, 0x80239000u);
    store_f32(ram, 0x800E6148u, 250.0f);
    store_f32(ram, 0x800EBAE8u, 10.0f);
    TARVO_REPLACE(doubles, func_800B3AA4, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, 8.0f / 3.0f); });
    store_u16(ram, kVerts, 0);
    call(func_80093634, kObj);
    // 250 + 10 would exceed 255, so the amplitude is cut to 255 - 250 = 5 and the reduced value is
    // stored back.
    EXPECT_EQ(load_f32(ram, 0x800EBAE8u), 5.0f);
    // a = 0 x 0.03 + 8 -> index trunc(8 x 20.371832) & 127 = 34.
    EXPECT_EQ(load_u8(ram, kVerts + 12), static_cast<std::uint8_t>(std::trunc(5.0f * load_f32(ram, kSine + 4 * 34) + 250.0f)));
    EXPECT_EQ(load_u8(ram, kVerts + 15), 0u) << "alpha is not written";
}

// Fixture for the camera set-up. The doubles supply a view of known size and position, host
// trigonometry, and a matrix builder that records its arguments, so the tests check the derived
// numbers instead of a finished matrix.
class ProjectionTest : public ModesTest {
protected:
    static constexpr std::uint32_t kCam = 0x80250000u, kBlock = 0x80260000u, kQ = 0x80270000u;
    void SetUp() override {
        TARVO_REPLACE(doubles, func_80083270, [](std::uint8_t* r, cpu_context* c) {
            store_f32(r, reg_u32(c, a1) + 0x08, 1.0f);
            store_f32(r, reg_u32(c, a1) + 0x0C, 1.0f);
            set_ret(c, 1);
        });
        TARVO_REPLACE(doubles, func_800834A8, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t v = reg_u32(c, a2);
            // The view is 200 high (+0x08) and 300 wide (+0x0C), with its top at 10 (+0x20) and
            // its left at 20 (+0x28). Its centre is therefore 20 + 150 = 170 across and 10 + 100 =
            // 110 down.
            store_u32(r, v + 0x08, 200);
            store_u32(r, v + 0x0C, 300);
            store_u32(r, v + 0x20, 10);
            store_u32(r, v + 0x28, 20);
            store_u32(r, v + 0x68, kBlock);
            store_u16(r, v + 0x6E, 2);
            set_ret(c, 1);
        });
        TARVO_REPLACE(doubles, func_80003B30, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::sin(fpr_f32(c, 12))); });
        TARVO_REPLACE(doubles, func_80003660, [](std::uint8_t*, cpu_context* c) { set_ret_f32(c, std::cos(fpr_f32(c, 12))); });
        TARVO_REPLACE(doubles, func_80015C58, [](std::uint8_t*, cpu_context* c) { set_fpr_f64(c, 0, std::atan(fpr_f64(c, 12))); });
        TARVO_REPLACE(doubles, func_80003960, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, sp);
            matrix_args = {reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, s + 0x10),
                           load_u32(r, s + 0x14), load_u32(r, s + 0x18)};
            // The 3 written here is the perspective scale, which must turn up again in the display
            // list at kQ.
            store_u16(r, reg_u32(c, a1), 3);
        });
        // Stands for the step that fills the matrix at kBlock + 0x88. The 16.0 lands at +0x28, the
        // third diagonal element, which is later divided by 2^3 to give 2.0.
        TARVO_REPLACE(doubles, func_8000C288, [](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kBlock + 0x88);
            EXPECT_EQ(reg_u32(c, a1), kBlock + 0x48);
            store_f32(r, kBlock + 0xB0, 16.0f);
        });
        TARVO_REPLACE(doubles, func_80085564, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kBlock + 0x10);
            EXPECT_EQ(reg_u32(c, a1), 2u);
            set_ret(c, kQ);
        });
        // The 2.0 is a world scale that multiplies the two plane distances after it: 10 and 1000
        // reach the matrix builder as 20 and 2000.
        store_f32(ram, 0x800C3D30u, 2.0f);
        store_f32(ram, 0x800C3CF0u, 10.0f);
        store_f32(ram, 0x800C3CF4u, 1000.0f);
    }
    std::vector<std::uint32_t> matrix_args;
};

// Kind 103 takes a horizontal angle at +0x64 and derives the rest. The focal length is half the
// width over tan(pi / 8), and the vertical angle follows from that length and the height, about
// 0.539 radians.
TEST_F(ProjectionTest, PerspectiveCameraFromItsView) {
    store_u32(ram, kCam + 0x08, 103);
    store_f32(ram, kCam + 0x64, 0.7853982f);
    call(func_80093B8C, 0, 1, kCam);
    EXPECT_NEAR(load_f32(ram, kCam + 0x74), 362.13f, 0.01f) << "cot(pi / 8) x 150";
    EXPECT_EQ(load_f32(ram, kCam + 0x84), 170.0f);
    EXPECT_EQ(load_f32(ram, kCam + 0x88), 110.0f);
    EXPECT_EQ(load_f32(ram, kCam + 0x78), -1.0f);
    EXPECT_EQ(load_f32(ram, kCam + 0x7C), -1.0f);
    const float fov_y = load_f32(ram, kCam + 0x68);
    EXPECT_NEAR(fov_y, 2.0f * std::atan(200.0f / (2.0f * 362.13f)), 1e-4f);
    EXPECT_NEAR(load_f32(ram, kCam + 0x98), -std::cos(0.7853982f / 2), 1e-6f);
    ASSERT_EQ(matrix_args.size(), 7u);
    EXPECT_EQ(matrix_args[0], kBlock + 0x48);
    EXPECT_EQ(matrix_args[1], kBlock + 0xC8);
    // The matrix builder takes degrees, hence the factor 57.29578. Exact equality holds only while
    // the code does the same single-precision multiplication.
    EXPECT_EQ(std::bit_cast<float>(matrix_args[2]), fov_y * 57.29578f);
    EXPECT_EQ(std::bit_cast<float>(matrix_args[3]), 1.5f) << "the view's W / H";
    EXPECT_EQ(std::bit_cast<float>(matrix_args[4]), 20.0f);
    EXPECT_EQ(std::bit_cast<float>(matrix_args[5]), 2000.0f);
    EXPECT_EQ(std::bit_cast<float>(matrix_args[6]), 1.0f);
    EXPECT_EQ(load_f32(ram, 0x800EBA9Cu), 2.0f) << "16 / 2^3";
    // The short list sets the perspective scale, loads the 64-byte projection matrix and ends. The
    // scale has to match the matrix, since both come from the same builder call.
    EXPECT_EQ(words(ram, kQ, kQ + 24),
              (std::vector<std::uint32_t>{0xBC00000Eu, 3, 0x01030040u, kBlock + 0x48, 0xB8000000u, 0}));
    // The camera is remembered here, and a later call with camera 0 falls back to it.
    EXPECT_EQ(load_u32(ram, 0x800CB210u), kCam);
}

// With kind 99 the focal length and vertical angle stay as the caller left them, but the centre is
// still taken from the view and a matrix is still built from the kept angle.
TEST_F(ProjectionTest, NoCameraUsesTheLastAndUnknownKindsKeepTheirFields) {
    store_u32(ram, 0x800CB210u, kCam);
    store_u32(ram, kCam + 0x08, 99);
    store_f32(ram, kCam + 0x68, 0.5f);
    store_f32(ram, kCam + 0x74, 7.0f);
    call(func_80093B8C, 0, 1, 0);
    EXPECT_EQ(load_f32(ram, kCam + 0x74), 7.0f);
    EXPECT_EQ(load_f32(ram, kCam + 0x84), 170.0f);
    ASSERT_EQ(matrix_args.size(), 7u);
    EXPECT_EQ(std::bit_cast<float>(matrix_args[2]), 0.5f * 57.29578f);
}

// For kind 101 the value at +0x64 acts as a zoom divisor: -1 / 0.5 = -2. Clipping planes are 16
// bytes each from +0x98, with the distance in the fourth float, so +0xB8 is the third plane.
TEST_F(ProjectionTest, OrthographicPlanes) {
    store_u32(ram, kCam + 0x08, 101);
    store_f32(ram, kCam + 0x64, 0.5f);
    call(func_80093B8C, 0, 1, kCam);
    EXPECT_EQ(load_f32(ram, kCam + 0x78), -2.0f);
    // X = 300 / -2: planes at -X / 2 = 75.
    EXPECT_EQ(load_f32(ram, kCam + 0x98 + 12), 75.0f);
    EXPECT_EQ(load_f32(ram, kCam + 0xB8 + 4), -1.0f);
}

}  // namespace
