/*
 * Pins down the memory and register layout that the rest of the runtime relies on. Console bytes
 * sit in host words with their lanes swapped, so loads of different widths must agree on one
 * big-endian value. The later tests follow the floating-point registers, where a status write that
 * changes the FR bit moves the pointer used to reach odd singles.
 */
#include <gtest/gtest.h>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"

using namespace tarvo;
using namespace tarvo::kit;
using tarvo::kit::testing::ConsoleRam;

TEST(ConsoleRamLanes, EachWidthUsesItsHostOffset) {
    ConsoleRam ram;
    std::uint8_t* host = ram.rdram();
    // Bytes live at offset ^ 3 and halfwords at offset ^ 2, so address 0 is host byte 3 and the
    // halfword at 2 starts at host byte 0. Words need no adjustment.
    host[3] = 0xAB;
    EXPECT_EQ(load_u8(ram, 0x80000000u), 0xAB);
    host[0] = 0x34;
    host[1] = 0x12;
    EXPECT_EQ(load_u16(ram, 0x80000002u), 0x1234);
    host[4] = 0x78;
    host[5] = 0x56;
    host[6] = 0x34;
    host[7] = 0x12;
    EXPECT_EQ(load_u32(ram, 0x80000004u), 0x12345678u);
}

TEST(ConsoleRamLanes, ConsoleOrderBytesReadBackAsBigEndianValues) {
    ConsoleRam ram;
    ram.put_bytes(0x80001000u, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    EXPECT_EQ(load_u32(ram, 0x80001000u), 0x11223344u);
    EXPECT_EQ(load_u16(ram, 0x80001000u), 0x1122);
    EXPECT_EQ(load_u16(ram, 0x80001002u), 0x3344);
    EXPECT_EQ(load_u8(ram, 0x80001001u), 0x22);
    EXPECT_EQ(load_u64(ram, 0x80001000u), 0x1122334455667788ull);
    // 0x88 must come back sign-extended, as -120.
    EXPECT_EQ(load_s8(ram, 0x80001007u), static_cast<std::int8_t>(0x88));
}

TEST(ConsoleRamLanes, DoubleSpansTwoWordsHighFirst) {
    ConsoleRam ram;
    store_f64(ram, 0x80000010u, 1.0);
    EXPECT_EQ(load_u32(ram, 0x80000010u), 0x3FF00000u);
    EXPECT_EQ(load_u32(ram, 0x80000014u), 0u);
    EXPECT_EQ(load_f64(ram, 0x80000010u), 1.0);
}

TEST(ConsoleRamMapping, AddressesBelowAndAboveKseg0StayInsideTheReservation) {
    EXPECT_EQ(rdram_offset(0x80000000u), 0u);
    EXPECT_EQ(rdram_offset(0x80000400u), 0x400u);
    EXPECT_EQ(rdram_offset(0x9FFFFFFFu), 0x1FFFFFFFu);
    // The offset is the address minus 0x80000000 modulo 2^32, so addresses below the base wrap
    // into the upper half: 0 becomes 0x80000000 and 0x7FFFFFFF becomes 0xFFFFFFFF.
    EXPECT_EQ(rdram_offset(0x00000000u), 0x80000000u);
    EXPECT_EQ(rdram_offset(0xA4000000u), 0x24000000u);
    EXPECT_EQ(rdram_offset(0x7FFFFFFFu), 0xFFFFFFFFu);
    // Same as sign-extending and adding 0x80000000 with 64-bit wrap.
    for (std::uint32_t a : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x12345678u})
        EXPECT_EQ(rdram_offset(a), rdram_offset64(static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(a)))));
}

TEST(CpuContextFpr, OddSinglesAreHighHalvesWithFrClear) {
    cpu_context ctx = tarvo::kit::testing::make_context();
    set_fpr_u32(&ctx, 0, 0);
    set_fpr_u32(&ctx, 1, 0);
    EXPECT_EQ(fpr_f64(&ctx, 0), 0.0);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit needs its own check.
    EXPECT_FALSE(std::signbit(fpr_f64(&ctx, 0)));
    set_fpr_f32(&ctx, 1, 1.0f);
    EXPECT_EQ(ctx.f[0].words[0], 0u);
    EXPECT_EQ(ctx.f[0].words[1], 0x3F800000u);
    EXPECT_EQ(ctx.f[1].u64, 0u);
    // A double in the pair f2/f3 is exactly f2's slot.
    set_fpr_f64(&ctx, 2, -2.5);
    // -2.5 is 0xC004000000000000 as a double, so register 3 reads the high word and register 2 the
    // low one.
    EXPECT_EQ(fpr_u32(&ctx, 3), 0xC0040000u);
    EXPECT_EQ(fpr_u32(&ctx, 2), 0u);
}

TEST(CpuContextFpr, FrSetGivesOddRegistersTheirOwnSlots) {
    cpu_context ctx = tarvo::kit::testing::make_context();
    cop0_status_write(&ctx, cop0_status_fr);
    EXPECT_EQ(ctx.fpu_fr_flag, 1);
    // Eight bytes past f[0] is f[1]'s own slot; with FR clear the pointer sits at +4, the high
    // half of f[0].
    EXPECT_EQ(ctx.odd_single_ptr, reinterpret_cast<std::uint8_t*>(&ctx.f[0]) + 8);
    set_fpr_f32(&ctx, 3, 2.0f);
    EXPECT_EQ(ctx.f[3].u32, 0x40000000u);
    EXPECT_EQ(ctx.f[2].words[1], 0u);
    cop0_status_write(&ctx, 0);
    EXPECT_EQ(ctx.fpu_fr_flag, 0);
    EXPECT_EQ(ctx.odd_single_ptr, reinterpret_cast<std::uint8_t*>(&ctx.f[0]) + 4);
}

TEST(CpuContextStatus, WriteKeepingFrDoesNotMoveOddPointer) {
    cpu_context ctx = tarvo::kit::testing::make_context();
    std::uint8_t* sentinel = reinterpret_cast<std::uint8_t*>(&ctx.f[5]);
    ctx.odd_single_ptr = sentinel;  // any value: only an FR change may move it
    cop0_status_write(&ctx, 0x0000FF01u);
    EXPECT_EQ(ctx.odd_single_ptr, sentinel);
    EXPECT_EQ(cop0_status_read(&ctx), 0x0000FF01u);
    EXPECT_EQ(ctx.fpu_fr_flag, 0);
}

TEST(CpuContextReset, MatchesAFreshConsoleThread) {
    cpu_context ctx;
    // Filling with 0xCC first makes a field that the reset skips show up as garbage instead of a
    // lucky zero.
    std::memset(static_cast<void*>(&ctx), 0xCC, sizeof ctx);
    reset_context(&ctx);
    EXPECT_EQ(ctx.r[29], 0);
    EXPECT_EQ(ctx.cop0_status, 0u);
    EXPECT_EQ(ctx.fpu_fr_flag, 0);
    EXPECT_EQ(ctx.odd_single_ptr, reinterpret_cast<std::uint8_t*>(&ctx.f[0]) + 4);
    EXPECT_EQ(ctx.f[31].u64, 0u);
}
