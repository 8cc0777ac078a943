// The game's audio effects unit: the pull, delay-line transfers and section parameters.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// Checks the commands of the effects unit, whose delay line is a ring of 1024 samples, or 2048
// bytes, at kLine. The fixture sets the ring's base, write position, length and section array, and
// gives the unit a source that adds no commands. Tests then compare the command words, the new
// write position or the changed section fields.
constexpr std::uint32_t kEff = 0x80100000u, kSecs = 0x80100100u, kLine = 0x80200000u, kList = 0x80180000u;

struct EffectTest : AudioTest {
    Doubles d;
    EffectTest() {
        store_u32(ram, kEff + 0x14, kLine);
        store_u32(ram, kEff + 0x18, kLine);
        store_u32(ram, kEff + 0x1C, 1024);
        store_u32(ram, kEff + 0x20, kSecs);
        store_u32(ram, kEff, 0x80100080u);
        store_u32(ram, 0x80100080u + 4, 0x8000FD50u);
        TARVO_REPLACE(d, func_8000FD50, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, sp) + 0x10)); });
    }
    std::vector<std::uint32_t> words(std::uint32_t to) {
        std::vector<std::uint32_t> w;
        for (std::uint32_t p = kList; p < to; p += 4) w.push_back(load_u32(ram, p));
        return w;
    }
};

TEST_F(EffectTest, NoSectionsStillMixesSavesClearsAndMoves) {
    const std::uint32_t end = call_stack(func_80010000, {kList}, kEff, 0x80100400u, 160, 0);
    EXPECT_EQ(words(end), (std::vector<std::uint32_t>{0x08000000u, 320, 0x0C00DA83u, 0x06C006C0u, 0x0C005A82u,
                                                      0x080006C0u, 0x08000000u, 0x06C00140u, 0x06000000u, 0x00200000u,
                                                      0x02000800u, 320, 0x0A000800u, 0x06C00140u}));
    // The write position advances by the 160 samples just saved, at 2 bytes each.
    EXPECT_EQ(load_u32(ram, kEff + 0x18), kLine + 320);
}

TEST_F(EffectTest, TransfersSplitAtTheEndOfTheLine) {
    // Leaves 8 bytes before the end, so a 32-byte transfer splits into 8 there and 24 at the base.
    // The buffer offset moves on by 8 too, from 0x6C0 to 0x6C8, and the count is set back to 32
    // afterwards.
    const std::uint32_t at = kLine + 2048 - 8;
    const std::uint32_t save_end = call_stack(func_8001093C, {kList}, kEff, at, 0x6C0, 16);
    EXPECT_EQ(words(save_end), (std::vector<std::uint32_t>{0x08000000u, 0x06C00008u, 0x06000000u, 0x002007F8u,
                                                           0x08000000u, 0x06C80018u, 0x06000000u, 0x00200000u,
                                                           0x08000000u, 32}));
    const std::uint32_t load_end = call_stack(func_800107CC, {kList}, kEff, at, 0x140, 16);
    EXPECT_EQ(words(load_end), (std::vector<std::uint32_t>{0x08000140u, 8, 0x04000000u, 0x002007F8u, 0x08000148u,
                                                           24, 0x04000000u, 0x00200000u, 0x08000000u, 32}));
    // A position below the base wraps up first; an unsplit save has no count command.
    const std::uint32_t e2 = call_stack(func_8001093C, {kList}, kEff, kLine - 64, 0x6C0, 16);
    // kLine - 64 becomes 2048 - 64 = 0x7C0 within the line.
    EXPECT_EQ(words(e2), (std::vector<std::uint32_t>{0x08000000u, 0x06C00020u, 0x06000000u, 0x002007C0u}));
}

TEST_F(EffectTest, SectionCodesPickSectionAndField) {
    constexpr std::uint32_t lp = 0x80100300u, v = 0x80100400u;
    store_u32(ram, kSecs + 0x20, lp);
    store_u32(ram, v, 0x1234);
    TARVO_REPLACE(d, func_8000D6F0);
    // Codes start at 2 with eight to a section: 9 - 2 = 7 is the last field of section 0, and 10 -
    // 2 = 8 is the first of section 1.
    call(func_800103C4, kEff, 9, v);   // section 0, cut-off
    EXPECT_EQ(load_u16(ram, lp), 0x1234u);
    EXPECT_EQ(d.calls_of("func_8000D6F0").at(0).a[0], lp);
    call(func_800103C4, kEff, 10, v);  // section 1, input delay
    // Sections are 40 bytes apart. The delay drops its low bits, so 0x1234 is stored as 0x1230.
    EXPECT_EQ(load_u32(ram, kSecs + 40), 0x1230u);
    call(func_800103C4, kEff, 1, v);   // below 2: nothing
    EXPECT_EQ(load_u32(ram, kSecs), 0u);
}

}  // namespace
