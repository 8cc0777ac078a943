// The random-number table and the timers.
#include "memory_fixture.hpp"

namespace {
using namespace memory_test;

// Fifty four-byte cursors from kCursors end at 0x800EB8E4 + 200 = 0x800EB9AC, which is
// kCursorCount itself, so a fifty-first cursor would overlap the count.
constexpr std::uint32_t kRandomId = 0x800C4530u, kSeed = 0x800C4534u, kLength = 0x800EB8E0u, kCursors = 0x800EB8E4u;
constexpr std::uint32_t kCursorCount = 0x800EB9ACu, kRange = 0x800EB9B0u, kScale = 0x800EB9B4u, kTable = 0x800EB9B8u;
constexpr std::uint32_t kEntries = 0x80300000u;

class RandomTest : public MemoryTest {
protected:
    // Sets the table's address, length and raw values but leaves range, scale and cursors alone.
    // Before drawing, a test must run func_8009C28C, directly or through func_8009C1FC.
    void table_of(const std::vector<std::uint32_t>& v) {
        store_u32(ram, kTable, kEntries);
        store_u32(ram, kLength, static_cast<std::uint32_t>(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i) store_u32(ram, kEntries + 4 * static_cast<std::uint32_t>(i), v[i]);
    }
};

TEST_F(RandomTest, ModuleStartAndBuildCallTheHeapWithTheirArguments) {
    store_u8(ram, kRandomId, 0xFF);
    // The result 0x105 is wider than the byte at kRandomId; its low byte, 5, is what gets stored
    // and passed on to func_8009BFE0.
    TARVO_REPLACE(doubles, func_80077E90, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x105); });
    TARVO_REPLACE(doubles, func_8009BFE0);
    TARVO_REPLACE(doubles, func_8009A8A0);
    // A stale count shows that the start clears it instead of relying on zeroed memory.
    store_u32(ram, kCursorCount, 9);
    call(func_8009C08C);
    EXPECT_EQ(load_u8(ram, kRandomId), 5u);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80077E90", "func_8009BFE0", "func_8009A8A0"}));
    EXPECT_EQ(doubles.calls_of("func_8009BFE0")[0].a[0], 5u);
    EXPECT_EQ(doubles.calls_of("func_8009BFE0")[0].a[1], 1u);
    EXPECT_EQ(load_u32(ram, kCursorCount), 0u);

    store_u32(ram, kGroups + 20, 0x80250000u);
    // The double copies these out of the stack during the call, because arguments after the fourth
    // do not fit in a0 to a3 and lie from sp + 0x10 upwards.
    std::uint32_t align = 0, flags = 0;
    TARVO_REPLACE(doubles, func_8009A948, [&](std::uint8_t* r, cpu_context* c) {
        align = load_u32(r, reg_u32(c, sp) + 0x14);
        flags = load_u32(r, reg_u32(c, sp) + 0x18);
    });
    TARVO_REPLACE(doubles, osGetCount_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0xBEEF); });
    TARVO_REPLACE(doubles, func_8009BE94);
    TARVO_REPLACE(doubles, func_8009AD04, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80260000u); });
    TARVO_REPLACE(doubles, func_8009C1FC);
    call(func_8009C0E8);
    const auto create = doubles.calls_of("func_8009A948")[0];
    EXPECT_EQ(create.a[0], 0u);
    EXPECT_EQ(create.a[2], 0x80250000u);
    EXPECT_EQ(create.a[3], 1024u);
    EXPECT_EQ(align & 0xFF, 4u);
    EXPECT_EQ(flags, 0xDu);
    EXPECT_EQ(load_u32(ram, kSeed), 0xBEEFu);
    const auto bind = doubles.calls_of("func_8009BE94")[0];
    EXPECT_EQ(bind.a[0], 5u);
    EXPECT_EQ(bind.a[1], 0u);
    EXPECT_EQ(bind.a[2], 0u);
    // 1024 bytes hold 256 four-byte entries, the length expected below.
    EXPECT_EQ(doubles.calls_of("func_8009AD04")[0].a[0], 1024u);
    EXPECT_EQ(doubles.calls_of("func_8009AD04")[0].a[1], 0u);
    EXPECT_EQ(load_u32(ram, kTable), 0x80260000u);
    EXPECT_EQ(load_u32(ram, kLength), 256u);
    // The fill has to come last, since it works from the seed, table address and length stored
    // before it.
    EXPECT_EQ(doubles.call_names().back(), "func_8009C1FC");
}

// Doubling the normaliser func_8009C28C keeps the raw entry visible. The new seed matches the
// common step seed * 1103515245 + 12345, which is 0x41C67EA6 for seed 1; its upper half, 0x41C6,
// becomes the entry.
TEST_F(RandomTest, FirstStepFromSeedOne) {
    TARVO_REPLACE(doubles, func_8009C28C);
    table_of({0});
    // The old range must be gone afterwards, and with the normaliser doubled it is the fill itself
    // that clears it.
    store_u32(ram, kRange, 7);
    call(func_8009C080, 1);
    call(func_8009C1FC);
    EXPECT_EQ(load_u32(ram, kSeed), 0x41C67EA6u);
    EXPECT_EQ(load_u32(ram, kEntries), 0x41C6u);
    EXPECT_EQ(load_u32(ram, kRange), 0u);
    EXPECT_EQ(doubles.count("func_8009C28C"), 1u);
}

// The normaliser subtracts the minimum, 3, so 10, 3, 7, 3 become 7, 0, 4, 0. The range is the
// largest entry plus one, 8, and the scale is 1 / 8. Cursor 1 goes back to the start, while the
// count of cursors stays at 5.
TEST_F(RandomTest, NormaliseAndDraw) {
    table_of({10, 3, 7, 3});
    store_u32(ram, kCursors + 4, 2);
    store_u32(ram, kCursorCount, 5);
    call(func_8009C28C);
    EXPECT_EQ(load_u32(ram, kEntries), 7u);
    EXPECT_EQ(load_u32(ram, kEntries + 4), 0u);
    EXPECT_EQ(load_u32(ram, kRange), 8u);
    EXPECT_EQ(load_f32(ram, kScale), 0.125f);
    EXPECT_EQ(load_u32(ram, kCursors + 4), 0u);
    EXPECT_EQ(load_u32(ram, kCursorCount), 5u);
    // Integer draws at entries 7, 0, 4, 0, then back at 7: q = (hi - lo + 1) * t / 9.
    const std::uint32_t expect[] = {1 + 6 * 7 / 9, 1, 1 + 6 * 4 / 9, 1, 1 + 6 * 7 / 9};
    // Dividing by range + 1 = 9 keeps the quotient below the width: the largest entry gives 6 * 7
    // / 9 = 4, so 5 is drawn. The fifth draw wraps round the four entries and leaves the cursor at
    // 1.
    for (std::uint32_t e : expect) EXPECT_EQ(call(func_8009C3AC, 1, 1, 6), e);
    EXPECT_EQ(load_u32(ram, kCursors + 4), 1u);
    // Equal bounds make the width 1, and 1 * 7 / 9 is 0, so the bound itself comes back.
    EXPECT_EQ(call(func_8009C3AC, 2, 5, 5), 5u);
    // A float draw at entry 0 returns the low bound; at entry 7, lo + (hi - lo) * 7 / 8.
    store_u32(ram, kCursors + 8, 1);
    // The float bounds travel as raw bits in a1 and a2, so the context is filled by hand and the
    // result read with ret_f32.
    set_reg(&ctx, a0, 2);
    set_reg(&ctx, a1, std::bit_cast<std::uint32_t>(2.0f));
    set_reg(&ctx, a2, std::bit_cast<std::uint32_t>(4.0f));
    EXPECT_TRUE(call_checked(func_8009C4AC, ram, &ctx));
    EXPECT_EQ(ret_f32(&ctx), 2.0f);
    store_u32(ram, kCursors + 8, 0);
    // The arguments are not set again, so this call relies on a0 to a2 still holding their values.
    // The result is 2 + 14 * 0.125 = 3.75.
    EXPECT_TRUE(call_checked(func_8009C4AC, ram, &ctx));
    EXPECT_EQ(ret_f32(&ctx), 2.0f + (2.0f * 7.0f) * 0.125f);
    EXPECT_EQ(load_u32(ram, kCursors + 8), 1u);
}

TEST_F(RandomTest, DiceStayInRangeOverTheWholeTable) {
    std::vector<std::uint32_t> zeros(256, 0);
    // The zeros just give the table its length; the real fill and normaliser below replace them.
    table_of(zeros);
    call(func_8009C080, 1234);
    call(func_8009C1FC);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t v = call(func_8009C3AC, 0, 1, 6);
        ASSERT_GE(v, 1u);
        ASSERT_LE(v, 6u);
        ++seen[v];
    }
    for (int v = 1; v <= 6; ++v) EXPECT_GT(seen[v], 0) << v;
    EXPECT_EQ(load_u32(ram, kCursors), 0u) << "back at entry 0 after 256 draws";
}

TEST_F(RandomTest, BothIntegerDrawsGiveTheSameSequence) {
    // The two copies draw alike; each advances only its own cursor and wraps at the table's end.
    table_of({10, 3, 7, 3});
    call(func_8009C28C);
    // Starting at entry 1, six draws cross the end of the table: (1 + 6) mod 4 = 3. Cursor 2 is
    // not drawn from and keeps the 0 set by the normaliser.
    store_u32(ram, kCursors + 4 * 3, 1);
    store_u32(ram, kCursors + 4 * 4, 1);
    for (int i = 0; i < 6; ++i) {
        // The width is 4 - (-2) + 1 = 7, so entries 0, 4, 0 and 7 give -2, 1, -2 and 3.
        const std::uint32_t a = call(func_8009C3AC, 3, 0xFFFFFFFEu, 4);  // -2 .. 4
        const std::uint32_t b = call(func_8009C42C, 4, 0xFFFFFFFEu, 4);
        EXPECT_EQ(a, b) << i;
        EXPECT_LE(static_cast<std::int32_t>(b), 4);
        EXPECT_GE(static_cast<std::int32_t>(b), -2);
    }
    EXPECT_EQ(load_u32(ram, kCursors + 4 * 4), 3u);
    EXPECT_EQ(load_u32(ram, kCursors + 4 * 2), 0u);
    // Entry 7 of range 8: -2 + (7 * 7) / 9 = 3.
    store_u32(ram, kCursors, 0);
    EXPECT_EQ(call(func_8009C42C, 0, 0xFFFFFFFEu, 4), 3u);
}

// The first call hands out number 49 and raises the count to 50; the refused call leaves it there.
// Its result, 0, is also a valid cursor number, so the report is what marks the failure.
TEST_F(RandomTest, FiftyFirstCursorIsReported) {
    store_u8(ram, kRandomId, 3);
    store_u32(ram, kCursorCount, 49);
    EXPECT_EQ(call(func_8009C184), 49u);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(call(func_8009C184), 0u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].module, 7u);
    EXPECT_EQ(reports[0].id, 3u);
    EXPECT_EQ(reports[0].code, 5u);
    EXPECT_EQ(reports[0].stack, (std::array<std::uint32_t, 4>{0xFFFFFFFFu, 255, 255, 0}));
    EXPECT_EQ(doubles.call_names().front(), "func_80078054");
    EXPECT_EQ(load_u32(ram, kCursorCount), 50u);
}

// Timers, with the console clock in the test's hands.
constexpr std::uint32_t kTimers = 0x800EB608u, kReady = 0x800C4654u, kTimerErr = 0x800C4650u, kPair = 0x80310000u;

// Gives the timer functions a clock that tests move through now, and simple versions of the
// division and byte fill they call. Registers carry the high word of a 64-bit value first, while
// pairs in memory hold the low word first.
class TimerTest : public MemoryTest {
protected:
    std::uint64_t now = 0;
    void SetUp() override {
        MemoryTest::SetUp();
        TARVO_REPLACE(doubles, osGetTime_tarvo, [this](std::uint8_t*, cpu_context* c) {
            set_reg(c, v0, static_cast<std::uint32_t>(now >> 32));
            set_reg(c, v1, static_cast<std::uint32_t>(now));
        });
        // The dividend comes in a0 and a1, the divisor in a2 and a3, and the quotient goes back in
        // v0 and v1.
        TARVO_REPLACE(doubles, func_80017370, [](std::uint8_t*, cpu_context* c) {
            const std::uint64_t n = (std::uint64_t{reg_u32(c, a0)} << 32) | reg_u32(c, a1);
            const std::uint64_t d = (std::uint64_t{reg_u32(c, a2)} << 32) | reg_u32(c, a3);
            set_reg(c, v0, static_cast<std::uint32_t>((n / d) >> 32));
            set_reg(c, v1, static_cast<std::uint32_t>(n / d));
        });
        TARVO_REPLACE(doubles, func_800162C0, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < reg_u32(c, a2); ++i) store_u8(r, reg_u32(c, a0) + i, static_cast<std::uint8_t>(reg_u32(c, a1)));
        });
        // This word selects the rates; SetUpOnceWithTheRates checks both 1 and 0.
        store_u32(ram, 0x80000300u, 1);
        store_u8(ram, kTimerErr, 0x42);
    }
    // Reduces the reports to their codes after checking that the other fields agree. Reports pile
    // up during a test, so later checks look at the last code.
    std::vector<std::uint32_t> codes() const {
        std::vector<std::uint32_t> v;
        for (const Report& r : reports) {
            EXPECT_EQ(r.module, 1u);
            EXPECT_EQ(r.id, 0x42u);
            EXPECT_EQ(r.stack, (std::array<std::uint32_t, 4>{0xFFFFFFFFu, 255, 255, 0}));
            v.push_back(r.code);
        }
        return v;
    }
    std::uint64_t read(std::uint32_t t) {
        EXPECT_EQ(call(func_800A32A0, t, kPair), 0u);
        return (std::uint64_t{load_u32(ram, kPair + 4)} << 32) | load_u32(ram, kPair);
    }
    // Passes the value in a second pair at kPair + 8, clear of the one that read() has filled.
    void preset(std::uint32_t t, std::uint64_t v) {
        store_u32(ram, kPair + 8, static_cast<std::uint32_t>(v));
        store_u32(ram, kPair + 12, static_cast<std::uint32_t>(v >> 32));
        EXPECT_EQ(call(func_800A31B4, t, kPair + 8), 0u);
    }
};

TEST_F(TimerTest, EverythingFailsBeforeSetUp) {
    const TranslatedFunc fs[] = {func_800A2D50, func_800A2EBC, func_800A300C, func_800A31B4, func_800A32A0, func_800A348C};
    for (TranslatedFunc f : fs) EXPECT_EQ(call(f, 0, kPair), 0x7FFFu);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>(6, 2));
}

TEST_F(TimerTest, SetUpOnceWithTheRates) {
    store_u16(ram, kTimers + 2, 3u);  // a stale value the set-up clears
    EXPECT_EQ(call(func_800A2C7C), 0u);
    EXPECT_EQ(load_u16(ram, kTimers + 2), 0u);
    EXPECT_EQ(load_u32(ram, 0x800E1914u), 1000u);
    // This rate is the next one divided by 45 with the remainder dropped: 45637500 / 45 = 1014166.
    EXPECT_EQ(load_u32(ram, 0x800E1918u), 1014166u);
    EXPECT_EQ(load_u32(ram, 0x800E191Cu), 45637500u);
    EXPECT_EQ(load_u16(ram, kReady), 1u);
    EXPECT_EQ(load_u16(ram, 0x800C4656u), 1u);
    call(func_800A2C7C);
    EXPECT_EQ(load_u16(ram, kReady), 1u);
    // func_800A3680 goes by this word at the time of the call, not by the rates stored above. Unit
    // 3 has no rate and gives 0.
    store_u32(ram, 0x80000300u, 0);
    EXPECT_EQ(call(func_800A3680, 1), 1034500u);
    EXPECT_EQ(call(func_800A3680, 2), 46552500u);
    EXPECT_EQ(call(func_800A3680, 3), 0u);
}

TEST_F(TimerTest, CreateLimits) {
    call(func_800A2C7C);
    EXPECT_EQ(call(func_800A2D50, 3), 0x7FFFu);
    // Kinds 0 to 2 are accepted and timers are numbered 0 to 15 in order. The refused kind 3
    // before this used up no number; the seventeenth timer fails with code 7.
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(call(func_800A2D50, i % 3), i);
    EXPECT_EQ(call(func_800A2D50, 0), 0x7FFFu);
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{3, 7}));
    EXPECT_EQ(call(func_800A2EBC, 16), 0x7FFFu);
    EXPECT_EQ(codes().back(), 5u);
    // A negative timer number is refused too (compared unsigned).
    EXPECT_EQ(call(func_800A32A0, 0xFFFF, kPair), 0x7FFFu);
    EXPECT_EQ(codes().back(), 5u);
}

TEST_F(TimerTest, RunStopPresetAndReset) {
    call(func_800A2C7C);
    const std::uint32_t t = call(func_800A2D50, 0);
    EXPECT_EQ(read(t), 0u);
    // For a kind 0 timer 46875 clock counts make one unit, so times are written as multiples of
    // it. Started at 100 and read at 350, the timer shows 250.
    now = 46875ull * 100;
    call(func_800A2EBC, t);
    now = 46875ull * 350;
    EXPECT_EQ(read(t), 250u);
    now = 46875ull * 400;
    EXPECT_EQ(read(t), 300u);
    call(func_800A300C, t);
    // The clock moves on by 500 units, but the stopped timer keeps its span of 400 - 100 = 300.
    now = 46875ull * 900;
    EXPECT_EQ(read(t), 300u);
    // Starting a stopped timer measures from 0 again.
    call(func_800A2EBC, t);
    now += 46875ull * 5;
    EXPECT_EQ(read(t), 5u);
    // A preset carried into a run; a preset stopped becomes the span.
    preset(t, 5000);
    call(func_800A2EBC, t);
    now += 46875ull * 2000;
    EXPECT_EQ(read(t), 7000u);
    preset(t, 5000);
    call(func_800A300C, t);
    now += 46875ull * 9;
    EXPECT_EQ(read(t), 5000u);
    call(func_800A348C, t);
    EXPECT_EQ(read(t), 0u);
    // Records are 36 bytes apart. The halfword at +2, which the set-up clears, is still 1 after a
    // reset.
    EXPECT_EQ(load_u16(ram, kTimers + 36 * t + 2), 1u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(TimerTest, UnitsAndPairArithmetic) {
    // A count above 32 bits checks both words of the pair. Unit 2 stores it undivided, so the
    // first recorded division belongs to unit 1.
    now = 0x0000000500000000ull + 90;
    call(func_800A35D0, 2, kPair);
    EXPECT_EQ(load_u32(ram, kPair), 90u);
    EXPECT_EQ(load_u32(ram, kPair + 4), 5u);
    call(func_800A35D0, 1, kPair);
    EXPECT_EQ(doubles.calls_of("func_80017370")[0].a[3], 45u);
    EXPECT_EQ(doubles.calls_of("func_80017370")[0].a[2], 0u);
    EXPECT_EQ((std::uint64_t{load_u32(ram, kPair + 4)} << 32) | load_u32(ram, kPair), now / 45);
    // The first case carries into the high word when added, the second borrows from it when
    // subtracted, and the third does neither.
    const struct {
        std::uint64_t x, y, sum, diff;
    } cases[] = {{0x1FFFFFFFFull, 1, 0x200000000ull, 0x1FFFFFFFEull},
                 {0x200000000ull, 1, 0x200000001ull, 0x1FFFFFFFFull},
                 {0x500000003ull, 0x500000001ull, 0xA00000004ull, 2}};
    for (const auto& c : cases) {
        const auto put = [&](std::uint32_t a, std::uint64_t v) {
            store_u32(ram, a, static_cast<std::uint32_t>(v));
            store_u32(ram, a + 4, static_cast<std::uint32_t>(v >> 32));
        };
        const auto get = [&](std::uint32_t a) { return (std::uint64_t{load_u32(ram, a + 4)} << 32) | load_u32(ram, a); };
        put(kPair, c.x);
        put(kPair + 8, c.y);
        call(func_800A2BD0, kPair, kPair + 8);
        EXPECT_EQ(get(kPair), c.sum);
        // The sum was written over the first pair, so x is stored again before subtracting.
        put(kPair, c.x);
        call(func_800A2C0C, kPair, kPair + 8);
        EXPECT_EQ(get(kPair), c.diff);
    }
}

}  // namespace
