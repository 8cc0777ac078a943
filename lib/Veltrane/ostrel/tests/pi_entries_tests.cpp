/*
 * Drives the cartridge and controller pak entries through a register context and checks the result
 * register and the words written to console memory. A cartridge read copies its bytes before the
 * entry returns, but its completion message takes the external queue and reaches the console queue
 * only when a game thread receives. The pak entries answer as if no pak were present.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console_fixture.hpp"
#include "ostrel/ostrel.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/registry.hpp"

extern "C" {
void osPiStartDma_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osCartRomInit_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osCreatePiManager_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osPfsNumFiles_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osPfsInitPak_tarvo(std::uint8_t*, tarvo::cpu_context*);
}

using namespace tarvo::kit;
using namespace tarvo::kit::testing;
using namespace ostrel_test;

namespace {

constexpr std::uint32_t q = 0x80310000u, slots = 0x80310100u;

TEST(PiEntries, StartDmaReadsStackArgumentsAndCompletesAsPiEvent) {
    ConsoleRam ram;
    ostrel::testing::reset_messages();
    ostrel::preinit({}, {}, {}, {}, ostrel::WindowHandle::none(), {}, nullptr, nullptr);
    std::vector<std::uint8_t> rom(0x2000);
    // Each byte holds the low byte of its own offset, so offset 0x1000 starts again at 0 and the
    // five bytes read must be 0 to 4.
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i);
    tarvo::set_rom_contents(rom);
    ostrel::osCreateMesgQueue(ram, q, slots, 1);
    cpu_context ctx = make_context(0x80400000u);
    ctx.r[a0] = 0x1234;  // request block: not used
    ctx.r[a2] = 0;       // read
    ctx.r[a3] = static_cast<std::int32_t>(0xB0001000u);  // forced into the cartridge range
    // The stack pointer is 0x80400000, and the arguments after the four in registers start 0x10
    // above it: destination, size and queue. The odd destination and size need a copy that does
    // not depend on word alignment or on whole words.
    ram.put_words(0x80400010u, {0x80100001u, 5, q});
    osPiStartDma_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 0);
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(load_u8(ram, 0x80100001u + i), static_cast<std::uint8_t>(i)) << i;
    EXPECT_EQ(ostrel::testing::external_queue_size(), 1u);
    // The completion waits in the external queue until a console thread drains it.
    on_game_thread([&] {
        EXPECT_EQ(ostrel::osRecvMesg(ram, q, 0x80320000u, ostrel::OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(load_u32(ram, 0x80320000u), 0u);
    });
    // The contents and queued messages are shared by the process, so later tests must not find
    // them.
    tarvo::set_rom_contents({});
    ostrel::testing::reset_messages();
}

TEST(PiEntries, CartRomInitReturnsTheHandleSignExtended) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    osCartRomInit_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], static_cast<std::int32_t>(0x80800000u));
    EXPECT_EQ(load_u32(ram, 0x8080000Cu), 0xB0000000u);
    // A copy of the whole context: the next entry must leave every register as it was, including
    // v0.
    const cpu_context before = ctx;
    osCreatePiManager_tarvo(ram, &ctx);
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
}

TEST(PakEntries, WithoutAPakAnswerOneAndClearTheCounts) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    // Nonzero counts, so that the zeros read below must have been written by the entry.
    ram.put_words(0x80020000u, {0x7, 0x7});
    ctx.r[a0] = static_cast<std::int32_t>(0x80010000u);
    ctx.r[a1] = static_cast<std::int32_t>(0x80020000u);
    ctx.r[a2] = static_cast<std::int32_t>(0x80020004u);
    osPfsNumFiles_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 1);
    EXPECT_EQ(load_u32(ram, 0x80020000u), 0u);
    EXPECT_EQ(load_u32(ram, 0x80020004u), 0u);
    ctx.r[a0] = static_cast<std::int32_t>(0x80030000u);
    ctx.r[a1] = static_cast<std::int32_t>(0x80010000u);
    ctx.r[a2] = 7;
    osPfsInitPak_tarvo(ram, &ctx);
    EXPECT_EQ(ctx.r[v0], 1);
}

}  // namespace
