// Effect module: random range, removal, perpendicular pair, slot fill and reset.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Records are 72 bytes each and packed from kTable on. kCount says how many are live, and kLimited
// counts those with flag 0x80000, so removal has to keep both in step.
constexpr std::uint32_t kTable = 0x800E8A70u, kCount = 0x800C5530u, kLimited = 0x800C555Cu;

// The integer is divided by 32767, not 32768, so both ends of the range are reachable. For 16383
// the result is 16383 / 32767 * 7 - 3.5, about -0.00010681, just short of the middle.
TEST(EffectRandom, MapsTheRandomIntegerOntoTheRange) {
    struct Case { std::int32_t r; float want; };
    for (const Case c : {Case{0, -3.5f}, Case{32767, 3.5f}, Case{16383, -0.00010681f}}) {
        ConsoleRam ram;
        cpu_context ctx = make_context();
        Doubles d;
        TARVO_REPLACE(d, func_80016670, [r = c.r](std::uint8_t*, cpu_context* x) { set_ret(x, r); });
        // The low bound travels in f12 and the high bound in f14.
        set_fpr_f32(&ctx, 12, -3.5f);
        set_fpr_f32(&ctx, 14, 3.5f);
        ASSERT_TRUE(call_checked(func_800B39B0, ram, &ctx));
        EXPECT_NEAR(ret_f32(&ctx), c.want, 1e-6f) << c.r;
        EXPECT_EQ(d.count("func_80016670"), 1u);
    }
}

TEST(EffectRemoval, ClosesTheGapAndCountsLimitedRecords) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    // Each word encodes its record and offset, for example 0x2008 for record 1 at offset 8, so a
    // word moved to the wrong place shows up.
    for (std::uint32_t i = 0; i < 3; ++i)
        for (std::uint32_t o = 0; o < 72; o += 4) store_u32(ram, kTable + 72 * i + o, 0x1000 * (i + 1) + o);
    store_u32(ram, kTable, 0x80000u);  // record 0 is of the limited class
    store_u32(ram, kCount, 3);
    store_u32(ram, kLimited, 5);
    EXPECT_EQ(call_with_args(func_800B4078, ram, &ctx, 0), 2u);
    EXPECT_EQ(load_u32(ram, kCount), 2u);
    // The counter is lowered by one and not recounted: it goes from 5 to 4 although the table
    // holds just three records.
    EXPECT_EQ(load_u32(ram, kLimited), 4u);
    for (std::uint32_t o = 0; o < 72; o += 4) {
        EXPECT_EQ(load_u32(ram, kTable + o), 0x2000 + o);
        EXPECT_EQ(load_u32(ram, kTable + 72 + o), 0x3000 + o);
        EXPECT_EQ(load_u32(ram, kTable + 144 + o), 0x3000 + o);  // left as it was
    }
}

// In each case w is the cross product of d and u: (0, 0, 1) x (0, -1, 0) gives (1, 0, 0). The
// lengths are not fixed at one, since two of the directions give axes of length 0.7071.
TEST(EffectPerpendicular, PicksTheCandidateByItsMeasure) {
    struct Case { float d[3]; float u[3]; float w[3]; };
    const float r = 0.70710677f;
    const Case cases[] = {
        {{1, 0, 0}, {-0.0f, 0, r}, {0, -r, 0}},
        {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{0, 1, 0}, {0, 0, r}, {r, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        ConsoleRam ram;
        cpu_context ctx = make_context();
        for (int i = 0; i < 3; ++i) store_f32(ram, 0x80100000u + 4 * i, c.d[i]);
        // The second argument receives w and the third receives u, the reverse of their order in
        // Case.
        call_with_args(func_800BA944, ram, &ctx, 0x80100000u, 0x80100010u, 0x80100020u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(load_f32(ram, 0x80100020u + 4 * i), c.u[i], 1e-6f) << c.d[0] << c.d[1] << c.d[2];
            EXPECT_NEAR(load_f32(ram, 0x80100010u + 4 * i), c.w[i], 1e-6f) << c.d[0] << c.d[1] << c.d[2];
        }
    }
}

TEST(EffectSlots, FillTruncatesTheSlotNumberAndTheLastValue) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    ram.put_words(0x80100000u, {1, 2, std::bit_cast<std::uint32_t>(3.0f)});
    ram.put_words(0x80100010u, {4, 5, std::bit_cast<std::uint32_t>(-6.7f)});
    // The first four arguments travel in registers; the fifth is read from the stack at sp + 0x10.
    store_u32(ram, ctx.r[sp] + 0x10, 0x77);
    call_with_args(func_800B41A4, ram, &ctx, 0x80100000u, 0x80100010u, std::bit_cast<std::uint32_t>(2.9f), 0x66);
    // Slot number 2.9 is cut to 2, and slots are 32 bytes, hence the offset of 64.
    const std::uint32_t s = 0x800EB500u + 64;
    // The third float of the first vector keeps its bits, but that of the second becomes an
    // integer cut toward zero: -6.7 gives -6, or 0xFFFFFFFA.
    const std::uint32_t want[8] = {1, 2, 4, 5, 0x66, 0x77, std::bit_cast<std::uint32_t>(3.0f), 0xFFFFFFFAu};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(load_u32(ram, s + 4 * i), want[i]) << i;
    // The slot before must remain untouched.
    EXPECT_EQ(load_u32(ram, s - 32), 0u);

    // The 24-byte slots have no room for the first vector's third float or a stack argument. Here
    // 34.5 selects slot 34.
    call_with_args(func_800B423C, ram, &ctx, 0x80100000u, 0x80100010u, std::bit_cast<std::uint32_t>(34.5f), 0x66);
    const std::uint32_t t = 0x800E0E38u + 24 * 34;
    const std::uint32_t want24[6] = {1, 2, 4, 5, 0x66, 0xFFFFFFFAu};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(load_u32(ram, t + 4 * i), want24[i]) << i;
}

TEST(EffectReset, ClearsTheStateSlotsAndLabels) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    store_u32(ram, kCount, 9);
    store_u32(ram, kTable, 0x1234);
    store_f32(ram, 0x800C554Cu, 4.0f);
    store_u32(ram, 0x800EB500u + 32 * 7 + 0x18, 1);
    store_u32(ram, 0x800EB500u + 32 * 7 + 0x1C, 1);
    store_u32(ram, 0x800E0E38u + 0x14, 1);
    store_u32(ram, 0x800E1390u + 28 * 49, 0x80200000u);
    store_u8(ram, 0x800C3D5Fu, 1);
    ASSERT_TRUE(call_checked(func_800B3A28, ram, &ctx));
    EXPECT_EQ(load_u32(ram, kCount), 0u);
    // Setting the count to zero is enough to drop the records, so old contents may remain in the
    // table.
    EXPECT_EQ(load_u32(ram, kTable), 0x1234u);  // the table itself stays
    EXPECT_EQ(load_u32(ram, 0x800C5534u), 1u);
    // A previous time of zero makes the driver's next pass only take the time, so no step spans
    // the reset.
    EXPECT_EQ(load_f32(ram, 0x800C554Cu), 0.0f);
    EXPECT_EQ(load_u32(ram, 0x800EB500u + 32 * 7 + 0x18), 0u);
    EXPECT_EQ(load_u32(ram, 0x800EB500u + 32 * 7 + 0x1C), 0u);
    EXPECT_EQ(load_u32(ram, 0x800E0E38u + 0x14), 0u);
    EXPECT_EQ(load_u32(ram, 0x800E1390u + 28 * 49), 0u);
    EXPECT_EQ(load_u8(ram, 0x800C3D5Fu), 0u);
}

TEST(EffectClock, ConvertsTicksToSeconds) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles d;
    // 46,875,000 ticks: one second.
    TARVO_REPLACE(d, osGetTime_tarvo, [](std::uint8_t*, cpu_context* x) {
        // The 64-bit tick count is returned in two registers, the high half in v0 and the low half
        // in v1.
        set_reg(x, v0, 0);
        set_reg(x, v1, 46875000u);
    });
    ASSERT_TRUE(call_checked(func_800B3AA4, ram, &ctx));
    EXPECT_FLOAT_EQ(ret_f32(&ctx), 1.0f);
}

TEST(EffectReuse, NoRecordIsReused) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    EXPECT_EQ(call_with_args(func_800B3B64, ram, &ctx), 0xFFFFFFFFu);
    // The two registers are checked besides the result of -1; 150 is also the count at which the
    // spawner refuses a record.
    EXPECT_EQ(reg_u32(&ctx, v1), 150u);
    EXPECT_EQ(reg_u32(&ctx, a1), 150u);
}

}  // namespace
