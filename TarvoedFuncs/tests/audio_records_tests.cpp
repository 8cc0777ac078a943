// The game's synthesis filter records: creation, parameters, the reverb and the pitch ratio.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

using RecordsTest = AudioTest;

TEST_F(RecordsTest, CentsToRatio) {
    struct Case { std::uint32_t cents; float lo, hi; };
    // 1200 cents are an octave, so the ratio doubles, and -1200 halves it. Only 0 cents must give
    // exactly 1; the others have a small tolerance for float rounding.
    for (const Case& k : {Case{0, 1.0f, 1.0f}, Case{1200, 1.999f, 2.001f}, Case{static_cast<std::uint32_t>(-1200), 0.4999f, 0.5001f}}) {
        call(func_80007880, k.cents);
        EXPECT_GE(ret_f32(&ctx), k.lo);
        EXPECT_LE(ret_f32(&ctx), k.hi);
    }
}

TEST_F(RecordsTest, ReverbReferenceOnlyWhenTheMainBusFeedsFromAReverb) {
    constexpr std::uint32_t drv = 0x80100000u, mb = 0x80100100u, arr = 0x80100200u, src = 0x80100300u;
    store_u32(ram, drv + 0x30, mb);
    store_u32(ram, drv + 0x34, 0x80110000u);
    store_u32(ram, mb + 0x1C, arr);
    store_u32(ram, arr, src);
    // The value at +0x10 of the main bus's first source decides: with 6 the result is null, with 5
    // it is an address inside the records at drv + 0x34.
    store_u32(ram, src + 0x10, 6);
    EXPECT_EQ(call(func_800077E0, drv, 0, 1), 0u);
    store_u32(ram, src + 0x10, 5);
    // For arguments 1 and 2 the address lies 76 + 88 + 32 = 196 bytes past the base.
    EXPECT_EQ(call(func_800077E0, drv, 1, 2), 0x80110000u + 76 + 88 + 32);
}

TEST_F(RecordsTest, CompressedWaveTableLengthRoundsToFrames) {
    constexpr std::uint32_t f = 0x80100000u, w = 0x80100100u, book = 0x80100200u;
    store_u32(ram, w, 0x80300000u);
    store_u32(ram, w + 4, 100);
    store_u8(ram, w + 8, 0);
    store_u32(ram, w + 0x10, book);
    store_u32(ram, book, 2);
    store_u32(ram, book + 4, 4);
    call(func_8000E700, f, 5, w);
    // Compressed frames take 9 bytes, so 100 is cut to 11 * 9 = 99 in the wave table itself. The
    // book size below is order 2 * 4 predictors * 16 bytes = 128.
    EXPECT_EQ(load_u32(ram, w + 4), 99u);
    EXPECT_EQ(load_u32(ram, f + 0x2C), 128u);
    EXPECT_EQ(load_u32(ram, f + 4), 0x8000DF20u);
    EXPECT_EQ(load_u32(ram, f + 0x44), 0x80300000u);
}

TEST_F(RecordsTest, EnvelopeUpdatesAppendInOrder) {
    constexpr std::uint32_t e = 0x80100000u;
    call(func_8000F08C, e, 3, 0x80100100u);
    call(func_8000F08C, e, 3, 0x80100120u);
    // The list's head stays at the first update while the tail moves to the second, which is
    // linked from the first.
    EXPECT_EQ(load_u32(ram, e + 0x3C), 0x80100100u);
    EXPECT_EQ(load_u32(ram, e + 0x40), 0x80100120u);
    EXPECT_EQ(load_u32(ram, 0x80100100u), 0x80100120u);
}

TEST_F(RecordsTest, ReverbUsesTheListItsKindChooses) {
    constexpr std::uint32_t eff = 0x80100000u, conf = 0x80100100u, heap = 0x80100200u, own = 0x80100300u;
    // Default list: one section without chorus or filter; the configuration's list: two sections.
    ram.put_words(0x8001B528u, {1, 8, 2, 6, 100, 200, 300, 0, 99, 0});
    // Two header words, the section count 2 and the length 4, are followed by eight words for each
    // section.
    ram.put_words(own, {2, 4, 0, 2, 1, 2, 3, 0, 0, 0, 0, 1, 4, 5, 6, 0, 0, 0});
    // Kind 6 takes the configuration's own list; 0 and the unlisted 7 both fall back to the
    // default.
    for (std::uint32_t kind : {0u, 7u, 6u}) {
        // The heap is reset for each kind, so an earlier round's allocations don't use up its
        // space.
        ram.put_words(heap, {0x80200000u, 0x80200000u, 0x10000, 0});
        store_u8(ram, conf + 0x1C, static_cast<std::uint8_t>(kind));
        store_u32(ram, conf + 0x20, own);
        store_u32(ram, conf + 0x18, 32000);
        call(func_8000D794, eff, conf, heap);
        const std::uint32_t sections = load_u32(ram, eff + 0x20);
        EXPECT_EQ(load_u8(ram, eff + 0x24), kind == 6 ? 2u : 1u);
        EXPECT_EQ(load_u32(ram, eff + 0x1C), kind == 6 ? 4u : 8u);
        EXPECT_EQ(load_u32(ram, eff + 0x28), 0x800103C4u);
        EXPECT_EQ(load_u32(ram, eff + 4), 0x80010000u);
        // The 99 in the default list's section creates neither a chorus nor a filter on its own;
        // both pointers stay null.
        EXPECT_EQ(load_u32(ram, sections + 0x24), 0u);  // no chorus
        EXPECT_EQ(load_u32(ram, sections + 0x20), 0u);  // no filter
        if (kind != 6) {
            EXPECT_EQ(load_u16(ram, sections + 0x0A), 100u);
            EXPECT_EQ(load_u16(ram, sections + 0x08), 200u);
            EXPECT_EQ(load_u16(ram, sections + 0x0C), 300u);
        } else {
            // Sections are 40 bytes apart, so this reads the second one, whose words 1 and 6 come
            // from the second group of the list.
            EXPECT_EQ(load_u32(ram, sections + 40 + 4), 1u);
            EXPECT_EQ(load_u16(ram, sections + 40 + 0x0C), 6u);
        }
    }
}

}  // namespace
