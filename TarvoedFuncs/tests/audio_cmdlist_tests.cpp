// The game's sample loaders and buses: the commands they write for the audio microcode.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// Compares, word for word, the audio commands that the sample loaders and the buses write. Each
// command is two words; a routine gets the list position as a stack argument and returns the
// position after its last command, which words() uses as the end. The fixture prepares one loader
// record whose fetch routine is a double that logs its arguments and returns a chosen address. The
// bus tests use doubles as sources that add no commands, so the list shows just what the bus
// itself writes.
constexpr std::uint32_t kF = 0x80100000u, kWave = 0x80100100u, kBuf = 0x80100200u, kList = 0x80180000u;
constexpr std::uint32_t kFetch = 0x80004C40u;  // stand-in fetch routine, replaced by a double

struct CmdTest : AudioTest {
    Doubles d;
    std::vector<std::vector<std::uint32_t>> fetches;
    // Deliberately 3 bytes past an 8-byte boundary, so the aligned load has to be corrected for.
    // Tests that don't study this set an aligned address.
    std::uint32_t fetch_base = 0x80250003u;
    CmdTest() {
        store_u32(ram, kF + 0x28, kWave);
        store_u32(ram, kF + 0x30, kFetch);
        store_u32(ram, kF + 0x34, 0x55);
        store_u32(ram, kF + 0x14, 0x80260000u);
        store_u32(ram, kF + 0x18, 0x80260020u);
        TARVO_REPLACE(d, func_80004C40, [this](std::uint8_t*, cpu_context* c) {
            fetches.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2)});
            set_ret(c, fetch_base);
        });
    }
    // The list position is the fifth argument and so goes on the stack, after record, buffer
    // pointer, sample count and a zero.
    std::uint32_t pull(TranslatedFunc f, std::uint32_t n, std::uint32_t rec = kF) {
        return call_stack(f, {kList}, rec, kBuf, n, 0);
    }
    std::vector<std::uint32_t> words(std::uint32_t to) {
        std::vector<std::uint32_t> w;
        for (std::uint32_t p = kList; p < to; p += 4) w.push_back(load_u32(ram, p));
        return w;
    }
};

TEST_F(CmdTest, NothingForZeroSamples) {
    for (TranslatedFunc f : {func_8000DF20, func_8000E364}) EXPECT_EQ(pull(f, 0), kList);
    EXPECT_TRUE(fetches.empty());
}

TEST_F(CmdTest, ChunkDecoderLoadsFromTheAlignedAddressBelow) {
    store_u32(ram, kF + 0x44, 0x80300000u);
    const std::uint32_t end = call_stack(func_8000E8AC, {0x100, 0, 3}, kList, kF, 32, 18);
    EXPECT_EQ(fetches, (std::vector<std::vector<std::uint32_t>>{{0x80300000u, 18, 0x55}}));
    // The 18 bytes start 3 past the boundary, 21 in all, and are loaded as 24 from 0x80250000. The
    // decode then reads from offset 3 and writes 0x40 bytes, which is 32 samples, to 0x100.
    EXPECT_EQ(words(end), (std::vector<std::uint32_t>{0x08000000u, 24, 0x04000000u, 0x80250000u, 0x0F000000u,
                                                      0x00260020u, 0x08000003u, 0x01000040u, 0x01030000u,
                                                      0x00260000u}));
    EXPECT_EQ(load_u32(ram, kF + 0x40), 0u);
}

TEST_F(CmdTest, RawTableEndingInsideTheFrameClearsTheRest) {
    fetch_base = 0x80250000u;
    store_u32(ram, kWave, 0x80300000u);
    store_u32(ram, kWave + 4, 100);  // 50 samples
    // Starts 60 bytes into a 100-byte table, so 40 bytes remain of the 64 wanted. Those 40 are
    // fetched and the other 24 are cleared, beginning at 0x40 + 40.
    store_u32(ram, kF + 0x44, 0x80300000u + 60);
    store_u16(ram, kBuf, 0x40);
    const std::uint32_t end = pull(func_8000E364, 32);
    EXPECT_EQ(fetches.at(0)[1], 40u);
    EXPECT_EQ(words(end), (std::vector<std::uint32_t>{0x08000040u, 48, 0x04000000u, 0x80250000u, 0x02000040u + 40, 24}));
    EXPECT_EQ(load_u32(ram, kF + 0x38), 32u);
    // The position moves by the full 64 bytes, to 124, even though the table ended at 100.
    EXPECT_EQ(load_u32(ram, kF + 0x44), 0x80300000u + 124);
}

TEST_F(CmdTest, RawLoopCountsDownThenRunsOn) {
    fetch_base = 0x80250000u;
    store_u32(ram, kWave, 0x80300000u);
    // Long enough that the table end is not reached, which leaves the loop as the one thing that
    // splits the request.
    store_u32(ram, kWave + 4, 0x10000);
    store_u32(ram, kF + 0x44, 0x80300000u);
    store_u32(ram, kF + 0x1C, 0);
    store_u32(ram, kF + 0x20, 10);
    store_u32(ram, kF + 0x24, 3);
    pull(func_8000E364, 32);  // 10 + 10 + 10 + 2: three passes of the loop
    EXPECT_EQ(load_u32(ram, kF + 0x24), 0u);
    EXPECT_EQ(fetches.size(), 4u);
    // A count of -1 loops without end and must not be decremented.
    store_u32(ram, kF + 0x24, 0xFFFFFFFFu);
    pull(func_8000E364, 32);
    EXPECT_EQ(load_s32(ram, kF + 0x24), -1);
}

TEST_F(CmdTest, MainBusMixesTheAuxBuffersAfterEachSource) {
    constexpr std::uint32_t bus = 0x80110000u, srcs = 0x80110040u, s1 = 0x80110080u, s2 = 0x801100C0u;
    store_u32(ram, bus + 0x14, 2);
    store_u32(ram, bus + 0x1C, srcs);
    store_u32(ram, srcs, s1);
    store_u32(ram, srcs + 4, s2);
    store_u32(ram, s1 + 4, 0x8000FD50u);
    store_u32(ram, s2 + 4, 0x8000FD50u);
    std::vector<std::uint32_t> who;
    TARVO_REPLACE(d, func_8000FD50, [&](std::uint8_t*, cpu_context* c) {
        who.push_back(reg_u32(c, a0));
        EXPECT_EQ(reg_u32(c, a1), kBuf);
        EXPECT_EQ(reg_u32(c, a2), 160u);
        // Returns the list position it was given, so a source adds no commands.
        set_ret(c, load_u32(ram, reg_u32(c, sp) + 0x10));
    });
    const std::uint32_t end = pull(func_8000FBE0, 160, bus);
    EXPECT_EQ(who, (std::vector<std::uint32_t>{s1, s2}));
    // Buffers are 320 bytes apart. After each source, 0x6C0 is mixed into 0x440 and 0x800 into
    // 0x580.
    const std::vector<std::uint32_t> mix{0x08000000u, 320, 0x0C007FFFu, 0x06C00440u, 0x0C007FFFu, 0x08000580u};
    std::vector<std::uint32_t> want{0x02000440u, 320, 0x02000580u, 320};
    want.insert(want.end(), mix.begin(), mix.end());
    want.insert(want.end(), mix.begin(), mix.end());
    EXPECT_EQ(words(end), want);
    who.clear();
    const std::uint32_t aux_end = pull(func_8000EA30, 160, bus);
    // The aux bus clears its two buffers once and calls both sources, with no mixing of its own.
    EXPECT_EQ(words(aux_end), (std::vector<std::uint32_t>{0x020006C0u, 320, 0x02000800u, 320}));
    EXPECT_EQ(who.size(), 2u);
}

}  // namespace
