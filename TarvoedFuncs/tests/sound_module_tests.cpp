// The sound module's error reports, pool front end and start-up.
#include <vector>

#include "audio_fixture.hpp"

namespace {
using namespace audio_test;

// Common base for the tests of this module: recorded doubles and access to arguments that are
// passed on the stack.
struct SoundModule : AudioTest {
    Doubles doubles;
    // Reads the fifth and later arguments, which begin at sp + 0x10. It has to be called inside a
    // double, while the stack pointer still belongs to the call being examined.
    std::vector<std::uint32_t> stack_of(const cpu_context* c, int words) {
        std::vector<std::uint32_t> v;
        for (int i = 0; i < words; ++i) v.push_back(load_u32(ram, reg_u32(c, sp) + 0x10 + 4 * static_cast<std::uint32_t>(i)));
        return v;
    }
};

// A report creates an error record and then looks it up and removes it, so that it does not remain
// pending for the thread. The code 0x10008 is reduced to its low half, 8.
TEST_F(SoundModule, ReportTakesTheLowHalfOfTheCodeAndRemovesItsRecord) {
    store_u8(ram, 0x800C5500u, 3);
    TARVO_REPLACE(doubles, osGetThreadPri_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 12); });
    std::vector<std::uint32_t> stack;
    TARVO_REPLACE(doubles, func_800781BC, [&](std::uint8_t*, cpu_context* c) { stack = stack_of(c, 4); });
    TARVO_REPLACE(doubles, func_80077EEC);
    TARVO_REPLACE(doubles, func_80078054);
    call(func_800B1DF0, 0x10008, 0x800C9190u);
    const Call rec = doubles.calls_of("func_800781BC").at(0);
    // The record names the module by the number at 0x800C5500, here 3, followed by the thread
    // priority 12 and the reduced code.
    EXPECT_EQ((std::vector<std::uint32_t>{rec.a[0], rec.a[1], rec.a[2], rec.a[3]}), (std::vector<std::uint32_t>{7, 3, 12, 8}));
    // Code 8 is 16 or lower: the two print bytes are passed; the message is the last word.
    EXPECT_EQ(stack, (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFF, 0xFF, 0x800C9190u}));
    EXPECT_EQ(doubles.calls_of("func_80077EEC").at(0).a[0], 3u);
    EXPECT_EQ(doubles.calls_of("func_80078054").at(0).a[0], 12u);

    // The second entry point leads to the same report. Code 21 lies above 16, so both print bytes
    // are 0 instead of 0xFF.
    call(func_800B1E6C, 0x20015, 0x800C9360u);  // code 21 through the forward: print bytes 0
    EXPECT_EQ(doubles.calls_of("func_800781BC").at(1).a[3], 21u);
    EXPECT_EQ(stack, (std::vector<std::uint32_t>{0xFFFFFFFFu, 0, 0, 0x800C9360u}));
}

// The value 0xFF means that no number has been taken yet. The first call stores the low byte of
// 0x102, which is 2, and the second call sees a number other than 0xFF and asks for none.
TEST_F(SoundModule, ModuleNumberIsTakenOnce) {
    store_u8(ram, 0x800C5500u, 0xFF);
    TARVO_REPLACE(doubles, func_80077E90, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x102); });
    call(func_800B1E88);
    call(func_800B1E88);
    EXPECT_EQ(load_u8(ram, 0x800C5500u), 2u);
    EXPECT_EQ(doubles.count("func_80077E90"), 1u);
}

// The module number must be known first, because it is passed along with each pool.
TEST_F(SoundModule, PoolsAreCreatedInTheirOrder) {
    store_u8(ram, 0x800C5500u, 2);
    // The third word of this record is the memory address from which the four pools are made.
    store_u32(ram, 0x800E0DF8u + 8, 0x80190000u);
    std::vector<std::vector<std::uint32_t>> made;
    TARVO_REPLACE(doubles, func_8009BFE0);
    TARVO_REPLACE(doubles, func_8009A948, [&](std::uint8_t*, cpu_context* c) {
        // Four arguments come from registers and three from the stack, so a row below lists seven
        // values in call order, beginning with the pool number. The pools are made in the order 0,
        // 2, 3, 1, not by ascending number.
        std::vector<std::uint32_t> v{reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3)};
        for (std::uint32_t w : stack_of(c, 3)) v.push_back(w);
        made.push_back(v);
    });
    // An answer of 0 means that no error is pending, so start-up finishes without a report.
    TARVO_REPLACE(doubles, func_80077EEC, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    TARVO_REPLACE(doubles, func_800781BC);
    call(func_800B1F48);
    using V = std::vector<std::uint32_t>;
    EXPECT_EQ(made, (std::vector<V>{{0, 2, 0x80190000u, 0x2000, 100000, 4, 12},
                                    {2, 2, 0x80190000u, 0x46C00, 100000, 8, 13},
                                    {3, 2, 0x80190000u, 0x7800, 100000, 8, 12},
                                    {1, 2, 0x80190000u, 0x10, 100000, 4, 12}}));
    const Call f = doubles.calls_of("func_8009BFE0").at(0);
    EXPECT_EQ((V{f.a[0], f.a[1], f.a[2]}), (V{2, 4, 100000}));
    EXPECT_EQ(doubles.count("func_800781BC"), 0u);
}

struct PoolRequests : SoundModule {
    // The pending error that the memory manager's double answers with. The double reads it at the
    // time of the call, so a test can switch from success to failure midway.
    std::uint32_t recorded = 0;
    PoolRequests() {
        store_u8(ram, 0x800C5500u, 1);
        store_u8(ram, 0x800C4520u, 4);
        TARVO_REPLACE(doubles, osGetThreadId_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 9); });
        // The low byte of this value, 3, goes into the pool selection, while the complete value
        // 0x103 is passed with the memory request.
        TARVO_REPLACE(doubles, func_8009BDC8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x103); });
        TARVO_REPLACE(doubles, func_8009BE94);
        TARVO_REPLACE(doubles, func_80077EEC, [this](std::uint8_t*, cpu_context* c) { set_ret(c, recorded); });
        TARVO_REPLACE(doubles, func_80078054);
        TARVO_REPLACE(doubles, func_800B1DF0);
        TARVO_REPLACE(doubles, func_8009AD04, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80150000u); });
        TARVO_REPLACE(doubles, func_8009B280, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80160000u); });
    }
};

// A request selects the pool, calls the memory manager and then asks for a pending error of that
// manager's module, number 4 here.
TEST_F(PoolRequests, AllocationZeroFillsOrFailsWithErrorEight) {
    ram.put_words(0x80150000u, {0x11111111, 0x22222222, 0x33333333});
    EXPECT_EQ(call(func_800B20CC, 0, 8), 0x80150000u);
    EXPECT_EQ(load_u32(ram, 0x80150000u), 0u);
    EXPECT_EQ(load_u32(ram, 0x80150004u), 0u);
    // The third word keeps its content: the clearing covers exactly the 8 bytes requested.
    EXPECT_EQ(load_u32(ram, 0x80150008u), 0x33333333u);
    const Call sel = doubles.calls_of("func_8009BE94").at(0);
    EXPECT_EQ((std::vector<std::uint32_t>{sel.a[0], sel.a[1], sel.a[2]}), (std::vector<std::uint32_t>{1, 0, 3}));
    const Call al = doubles.calls_of("func_8009AD04").at(0);
    EXPECT_EQ(al.a[0], 8u);
    EXPECT_EQ(al.a[1], 0x103u);
    EXPECT_EQ(doubles.calls_of("func_80077EEC").at(0).a[0], 4u);
    EXPECT_EQ(doubles.count("func_800B1DF0"), 0u);

    // The allocator's double still returns a valid address, so the result 0 shows that the pending
    // error decides about failure, not the pointer.
    recorded = 35;
    EXPECT_EQ(call(func_800B20CC, 0, 8), 0u);
    const Call rep = doubles.calls_of("func_800B1DF0").at(0);
    EXPECT_EQ(rep.a[0], 8u);
    EXPECT_EQ(rep.a[1], 0x800C9560u);
    EXPECT_EQ(doubles.calls_of("func_80078054").at(0).a[0], 0u);
    // A failed resize still answers the memory manager's result.
    EXPECT_EQ(call(func_800B218C, 2, 0x80150000u, 64), 0x80160000u);
    EXPECT_EQ(doubles.count("func_800B1DF0"), 2u);
}

// Releasing with a pool number selects that pool; the form without a number selects 0xFF in its
// place.
TEST_F(PoolRequests, ReleasesSelectTheirPool) {
    TARVO_REPLACE(doubles, func_8009BC90);
    TARVO_REPLACE(doubles, func_8009B0AC);
    call(func_800B22E4, 3, 0x80150000u);
    call(func_800B2248, 0x80150000u);
    const CallList sel = doubles.calls_of("func_8009BE94");
    EXPECT_EQ(sel.at(0).a[1], 3u);
    EXPECT_EQ(sel.at(1).a[1], 0xFFu);
    const Call rel = doubles.calls_of("func_8009B0AC").at(0);
    EXPECT_EQ(rel.a[0], 0x80150000u);
    EXPECT_EQ(rel.a[1], 0x103u);
}

struct StartUp : SoundModule {
    std::uint32_t next = 0x80200000u;
    StartUp() {
        // Settings read at start-up. The tests follow several of them into the configuration:
        // 54000 is the heap size, 48 and 160 are copied, 22050 at +0x1C is the output rate, and
        // the last word, 6, ends up in a byte.
        ram.put_words(0x800E1A88u, {160, 2, 54000, 48, 25, 40, 160, 22050, 1024, 64, 64, 1, 16, 0, 6});
        store_u32(ram, 0x800C54D0u, 0x800C5000u);
        TARVO_REPLACE(doubles, func_800A72A0);
        TARVO_REPLACE(doubles, func_800B20CC, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, next);
            // A step of 0x10000 keeps the heap of 54000 bytes clear of the next block. The value 0
            // is left unchanged, so setting it to 0 makes further allocations fail as well.
            if (next != 0) next += 0x10000;
        });
        TARVO_REPLACE(doubles, func_800A84B0);
        TARVO_REPLACE(doubles, func_800A634C);
        TARVO_REPLACE(doubles, func_800A7988);
        TARVO_REPLACE(doubles, func_800B1DF0);
    }
};

// The heap is allocated first, then the records that refer to it. A second call raises the counter
// at 0x800C53C4 to 2 and keeps the existing configuration, without initialising the player again.
TEST_F(StartUp, FirstCallBuildsTheRecordsAndLaterCallsOnlyCount) {
    EXPECT_EQ(call(func_800B0580), 1u);
    // The rate 22050 is reduced to the step 16; the next test shows 8000 giving 8 and 7999 giving
    // 0.
    EXPECT_EQ(load_u32(ram, 0x800E0DC8u), 16u);
    const std::uint32_t cfg = load_u32(ram, 0x800C53B8u), heap = load_u32(ram, 0x800C53B4u);
    EXPECT_EQ(doubles.calls_of("func_800B20CC").at(0).a[1], 54000u);
    EXPECT_EQ(load_u32(ram, cfg + 0x04), 48u);
    EXPECT_EQ(load_u32(ram, cfg + 0x08), 160u);
    EXPECT_EQ(load_u32(ram, cfg + 0x14), heap);
    EXPECT_EQ(load_u32(ram, cfg + 0x18), 22050u);
    EXPECT_EQ(load_u8(ram, cfg + 0x1C), 6u);
    EXPECT_EQ(load_u32(ram, cfg + 0x20), 0x800C5000u);
    EXPECT_EQ(load_u32(ram, heap), 0x80200000u);  // heap record made by the game's heap routine
    EXPECT_EQ(load_u32(ram, heap + 8), 54000u);
    EXPECT_EQ(doubles.calls_of("func_800A634C").at(0).a[0], cfg);
    EXPECT_EQ(doubles.calls_of("func_800A7988").at(0).a[0], 2u);
    EXPECT_EQ(call(func_800B0580), 1u);
    EXPECT_EQ(load_u32(ram, 0x800C53C4u), 2u);
    EXPECT_EQ(load_u32(ram, 0x800C53B8u), cfg);
    EXPECT_EQ(doubles.count("func_800A634C"), 1u);
}

// The rate step is stored even though the allocation fails, which is what makes it testable here
// without a complete start-up.
TEST_F(StartUp, FailureIsKeptAndRatesRoundDown) {
    store_u32(ram, 0x800E1AA4u, 8000);
    next = 0;  // every allocation fails
    EXPECT_EQ(call(func_800B0580), 0u);
    EXPECT_EQ(load_u32(ram, 0x800E0DC8u), 8u);
    const Call rep = doubles.calls_of("func_800B1DF0").at(0);
    EXPECT_EQ(rep.a[0], 8u);
    EXPECT_EQ(rep.a[1], 0x800C9460u);
    // Memory is available again, but the earlier failure is remembered: the call answers 0 and
    // does not try once more.
    next = 0x80200000u;
    EXPECT_EQ(call(func_800B0580), 0u);
    EXPECT_EQ(load_u32(ram, 0x800C53B0u), 0u);
    EXPECT_EQ(doubles.count("func_800A634C"), 0u);

    // Clearing this word lets the next call run the start-up again, so the new rate is read.
    store_u32(ram, 0x800C53C0u, 0);
    store_u32(ram, 0x800E1AA4u, 7999);
    next = 0;
    call(func_800B0580);
    EXPECT_EQ(load_u32(ram, 0x800E0DC8u), 0u);
}

}  // namespace
