// The console library's own controller code that the runtime's controller service replaced:
// reset and status requests, request packing and answer unpacking, the pak page chains with
// their byte sums and header checksums, and the disk wake-up of the PI event queue.
#include <gtest/gtest.h>

#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

extern "C" void __osPiGetAccess_tarvo(std::uint8_t*, tarvo::cpu_context*);
extern "C" void __osPiRelAccess_tarvo(std::uint8_t*, tarvo::cpu_context*);

namespace {
std::vector<std::uint32_t> g_pop_queues, g_enqueued;
}  // namespace

// The game program's stand-ins, recorded here (the library leaves them to the program).
extern "C" void unexpected_os_call_osPopThread(std::uint8_t*, tarvo::cpu_context* ctx) {
    g_pop_queues.push_back(reg_u32(ctx, a0));
    set_ret(ctx, 0x80123400u);
}
extern "C" void unexpected_os_call_osEnqueueThread(std::uint8_t*, tarvo::cpu_context* ctx) {
    g_enqueued.push_back(reg_u32(ctx, a0));
    g_enqueued.push_back(reg_u32(ctx, a1));
}

namespace {

// kStatusWord is kBlock + 0x3C, the last word of the 64-byte request block, so filling the whole
// block also overwrites it.
constexpr std::uint32_t kBlock = 0x800266E0u, kStatusWord = 0x8002671Cu, kCount = 0x80021F74u, kLastCmd = 0x80021FE0u;
constexpr std::uint32_t kPak = 0x80100000u, kTable = 0x80100100u, kWords = 0x80100300u, kData = 0x80101000u;

class ControllerLibTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;

    std::vector<std::uint8_t> bytes(std::uint32_t at, std::uint32_t n) const {
        std::vector<std::uint8_t> v;
        for (std::uint32_t i = 0; i < n; ++i) v.push_back(load_u8(ram, at + i));
        return v;
    }
    // Table entries are halfwords, one for each of 128 pages. 3 marks a free page, 1 ends a chain,
    // and a link names the next page in its low byte and the bank in its high byte. The usual
    // filler 0x0102 thus stands for a page in use.
    void fill_table(std::uint16_t value) {
        for (std::uint32_t p = 0; p < 128; ++p) store_u16(ram, kTable + 2 * p, value);
    }
    // Stack arguments of the page-chain routines at sp + 0x10 ...
    void stack_args(std::initializer_list<std::uint32_t> words) {
        // The o32 calling convention keeps 16 bytes at sp for the four register arguments, so the
        // fifth argument is at sp + 0x10.
        std::uint32_t at = reg_u32(&ctx, sp) + 0x10;
        for (std::uint32_t w : words) store_u32(ram, at, w), at += 4;
    }
};

TEST_F(ControllerLibTest, ResetAndChannelStatusRequests) {
    ASSERT_TRUE(call_checked(func_80008B70, ram, &ctx));
    EXPECT_EQ(load_u32(ram, 0x8002092Cu), 1u);
    // One 0xFD per channel asks for its reset and 0xFE ends the request; the word at 0x8002092C is
    // this block's +0x3C.
    EXPECT_EQ(bytes(0x800208F0u, 5), (std::vector<std::uint8_t>{0xFD, 0xFD, 0xFD, 0xFD, 0xFE}));

    store_u8(ram, kLastCmd, 9);
    for (std::uint32_t i = 0; i < 12; ++i) store_u8(ram, kBlock + i, 0xAA);
    EXPECT_EQ(call_with_args(func_8000A830, ram, &ctx, 2), call_with_args(func_8000A830, ram, &ctx, 2));
    EXPECT_EQ(load_u32(ram, kStatusWord), 1u);
    EXPECT_EQ(load_u8(ram, kLastCmd), 0u);
    // The two leading zeros skip channels 0 and 1. Then come 1 byte to send, 3 to receive, command
    // 0, three bytes of room for the answer and the end mark. The 0xAA after it shows that the
    // rest is not cleared.
    EXPECT_EQ(bytes(kBlock, 10), (std::vector<std::uint8_t>{0, 0, 0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0xAA}));
}

TEST_F(ControllerLibTest, PackingFillsOneRequestPerController) {
    struct Case {
        std::uint8_t count, command;
    };
    for (const Case c : {Case{4, 0}, Case{1, 0xFF}, Case{0, 3}}) {
        for (std::uint32_t i = 0; i < 64; ++i) store_u8(ram, kBlock + i, 0x55);
        store_u8(ram, kCount, c.count);
        call_with_args(func_8001336C, ram, &ctx, c.command);
        EXPECT_EQ(load_u32(ram, kStatusWord), 1u);
        EXPECT_EQ(load_u8(ram, kLastCmd), c.command);
        for (std::uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(bytes(kBlock + 8 * i, 8), (std::vector<std::uint8_t>{0xFF, 1, 3, c.command, 0xFF, 0xFF, 0xFF, 0xFF})) << i;
        // The end mark follows the last 8-byte request: at +32 for four controllers, and at +0
        // when the count is 0.
        EXPECT_EQ(load_u8(ram, kBlock + 8 * c.count), 0xFEu);
        EXPECT_EQ(load_u8(ram, kBlock + 8 * c.count + 1), 0x55u) << "the rest of the block stays";
    }
}

TEST_F(ControllerLibTest, UnpackingSetsRecordsOfAnsweringControllers) {
    store_u8(ram, kCount, 3);
    ram.put_bytes(kBlock, {0xFF, 1, 0x03, 0, 0x05, 0x00, 0x01, 0xFF,    // answered: type 0x0005, status 1
                           0xFF, 1, 0x83, 0, 0x11, 0x22, 0x33, 0xFF,    // error 8: record untouched
                           0xFF, 1, 0x3F, 0, 0x02, 0x01, 0x07, 0xFF});  // answered
    const std::uint32_t recs = 0x80100000u, pattern = 0x80100040u;
    ram.put_bytes(recs, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    call_with_args(func_80013410, ram, &ctx, pattern, recs);
    // The top two bits of a request's third byte are the error: 0x83 & 0xC0 is 0x80, stored
    // shifted right by 4 as 8, while 0x3F has neither bit. The type arrives low byte first, so
    // 0x02, 0x01 becomes 0x0102. A failed controller has just the fourth byte of its record
    // written, and its pattern bit is 0.
    EXPECT_EQ(load_u8(ram, pattern), 0b101u);
    EXPECT_EQ(bytes(recs, 12), (std::vector<std::uint8_t>{0x00, 0x05, 0x01, 0x00, 0xEE, 0xEE, 0xEE, 0x08, 0x01, 0x02, 0x07, 0x00}));
}

TEST_F(ControllerLibTest, ByteSumAndIdentityChecksums) {
    for (std::uint32_t i = 0; i < 300; ++i) store_u8(ram, kData + i, 0xFF);
    struct Case {
        std::uint32_t count, sum;
    };
    // 300 * 255 = 76500 = 0x12AD4, cut to 16 bits as 0x2AD4. 0xFFFFFFFF acts as the signed count
    // -1, which sums nothing.
    for (const Case c : {Case{300, 0x2AD4}, Case{0, 0}, Case{0xFFFFFFFFu, 0}, Case{2, 0x1FE}})
        EXPECT_EQ(call_with_args(func_80012050, ram, &ctx, kData, c.count), c.sum) << c.count;

    const std::uint32_t zeros = 0x80102000u, sum = 0x80102100u, inv = 0x80102104u;
    store_u16(ram, sum, 0x1234);
    store_u16(ram, inv, 0x5678);
    EXPECT_EQ(call_with_args(func_80012088, ram, &ctx, zeros, sum, inv), 0u);
    EXPECT_EQ(load_u16(ram, sum), 0u);
    // Fourteen halfwords are summed, and for zeros the inverted sum is 14 * 0xFFFF, which is -14
    // or 0xFFF2 in 16 bits. Offset 26 below is the last of the fourteen.
    EXPECT_EQ(load_u16(ram, inv), 0xFFF2u);
    store_u16(ram, zeros, 0x8000);
    store_u16(ram, zeros + 26, 0x8001);
    call_with_args(func_80012088, ram, &ctx, zeros, sum, inv);
    EXPECT_EQ(load_u16(ram, sum), 0x0001u);
    EXPECT_EQ(load_u16(ram, inv), static_cast<std::uint16_t>(12 * 0xFFFF + 0x7FFF + 0x7FFE));
}

TEST_F(ControllerLibTest, FullPageTableGivesMinusOneAndZero) {
    fill_table(0x0102);
    store_u32(ram, kPak + 0x60, 5);
    stack_args({0, kWords + 4, kWords + 8});
    store_u32(ram, kWords, 0x77);
    EXPECT_EQ(call_with_args(func_800092B0, ram, &ctx, kPak, kTable, 3, kWords), 0u);
    EXPECT_EQ(load_u32(ram, kWords), 0xFFFFFFFFu);
    EXPECT_EQ(doubles.calls().size(), 0u);
}

TEST_F(ControllerLibTest, AllocationSearchStartsByBankAndStopsAtTheFirstFailedClear) {
    struct Case {
        std::uint32_t bank, first_free, wanted;
    };
    // Word +0x60 of the pak is 5, where the search begins in bank 0, so it passes over free page 3
    // and takes 7. In bank 2 it can take page 1. Both then find page 9, whose failed clear ends
    // the call with 1, after the first page has been linked to it: 0x0009 for bank 0, 0x0209 for
    // bank 2.
    for (const Case c : {Case{0, 7, 3}, Case{2, 1, 2}}) {
        Doubles d;
        TARVO_REPLACE(d, func_8000947C, [c](std::uint8_t* r, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), kPak);
            EXPECT_EQ(reg_u32(x, a3), c.bank);
            const std::uint32_t buf = reg_u32(x, a2);
            for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(load_u8(r, buf + i), 0u);
            set_ret(x, 1);
        });
        fill_table(0x0102);
        if (c.bank == 0) store_u16(ram, kTable + 2 * 3, 3);  // below the file area: skipped for bank 0
        store_u16(ram, kTable + 2 * c.first_free, 3);
        store_u16(ram, kTable + 2 * 9, 3);
        store_u32(ram, kPak + 0x60, 5);
        stack_args({c.bank, kWords + 4, kWords + 8});
        EXPECT_EQ(call_with_args(func_800092B0, ram, &ctx, kPak, kTable, c.wanted, kWords), 1u);
        ASSERT_EQ(d.calls().size(), 1u);
        EXPECT_EQ(d.calls()[0].a[1], 9u) << "the next free page is cleared as it joins";
        EXPECT_EQ(load_u16(ram, kTable + 2 * c.first_free), (c.bank << 8) | 9u);
        EXPECT_EQ(load_u32(ram, kWords + 4), 1u);
    }
}

TEST_F(ControllerLibTest, AllocationOfOnePageEndsTheChain) {
    Doubles d;
    TARVO_REPLACE(d, func_8000947C, [](std::uint8_t*, cpu_context* x) { set_ret(x, 0); });
    fill_table(0x0102);
    store_u16(ram, kTable + 2 * 20, 3);
    store_u32(ram, kPak + 0x60, 5);
    stack_args({0, kWords + 4, kWords + 8});
    store_u32(ram, kWords + 8, 0x99);
    EXPECT_EQ(call_with_args(func_800092B0, ram, &ctx, kPak, kTable, 1, kWords), 0u);
    EXPECT_EQ(load_u32(ram, kWords), 20u);
    // Page 20 is both start and end of the chain: its entry, at byte 40, becomes the end mark 1.
    EXPECT_EQ(load_u16(ram, kTable + 40), 1u);
    EXPECT_EQ(load_u32(ram, kWords + 8), 0u);
    ASSERT_EQ(d.calls().size(), 1u);
    EXPECT_EQ(d.calls()[0].a[1], 20u);
}

TEST_F(ControllerLibTest, PageClearAndSumFailAtTheBankSelection) {
    // The same arguments fit both functions: a1 is the page, a2 the buffer or the sum, a3 the
    // bank. On this failure the halfword at a2 is left alone.
    for (TranslatedFunc f : {func_8000947C, func_800098DC}) {
        store_u8(ram, kPak + 0x65, 0);
        store_u16(ram, kWords, 0x4321);
        EXPECT_EQ(call_with_args(f, ram, &ctx, kPak, 4, kWords, 2), 1u);
        EXPECT_EQ(load_u8(ram, kPak + 0x65), 2u) << "the bank is noted before it is selected";
        EXPECT_EQ(load_u16(ram, kWords), 0x4321u);
    }
}

TEST_F(ControllerLibTest, ReleaseChecksTheStartEntryThenSums) {
    struct Case {
        std::uint16_t entry;
        std::uint32_t flag, result, summed;
    };
    // The start entry must be the end mark 1 or a page in the file area: 0x0200 names page 0 and
    // 0x0002 a page below 5, so both give 3 and no page is summed. Flag 1 also frees the entry,
    // even when the sum fails with 1.
    for (const Case c : {Case{0x0200, 1, 3, 0}, Case{0x0002, 1, 3, 0}, Case{0x0009, 1, 1, 1}, Case{0x0001, 0, 1, 1}}) {
        Doubles d;
        TARVO_REPLACE(d, func_800098DC, [](std::uint8_t*, cpu_context* x) {
            EXPECT_EQ(reg_u32(x, a0), kPak);
            EXPECT_EQ(reg_u32(x, a1), 6u);
            EXPECT_EQ(reg_u32(x, a2), kWords);
            EXPECT_EQ(reg_u32(x, a3), 0u);
            set_ret(x, 1);
        });
        fill_table(0x0102);
        store_u16(ram, kTable + 12, c.entry);
        store_u32(ram, kPak + 0x60, 5);
        stack_args({0, kWords + 8, c.flag});
        EXPECT_EQ(call_with_args(func_8000973C, ram, &ctx, kPak, kTable, 6, kWords), c.result) << c.entry;
        EXPECT_EQ(d.calls().size(), c.summed);
        if (c.summed) {
            EXPECT_EQ(load_u16(ram, kWords + 8), c.entry);
            EXPECT_EQ(load_u16(ram, kTable + 12), c.flag == 1 ? 3u : c.entry);
        }
    }
}

TEST_F(ControllerLibTest, ReleaseFollowsTheChainOfItsBank) {
    Doubles d;
    TARVO_REPLACE(d, func_800098DC, [](std::uint8_t*, cpu_context* x) { set_ret(x, 0); });
    fill_table(0x0102);
    store_u16(ram, kTable + 2 * 6, 8);
    store_u16(ram, kTable + 2 * 8, 10);
    store_u16(ram, kTable + 2 * 10, 1);
    store_u32(ram, kPak + 0x60, 5);
    stack_args({0, kWords + 8, 1});
    EXPECT_EQ(call_with_args(func_8000973C, ram, &ctx, kPak, kTable, 6, kWords), 0u);
    std::vector<std::uint32_t> pages;
    for (const Call& c : d.calls()) pages.push_back(c.a[1]);
    EXPECT_EQ(pages, (std::vector<std::uint32_t>{6, 8, 10}));
    // Freeing overwrites an entry with 3, so the link in it has to be read first or the walk could
    // not get from 6 to 8 and 10. The last link read, the end mark 1, is what remains at kWords +
    // 8.
    for (std::uint32_t p : {6u, 8u, 10u}) EXPECT_EQ(load_u16(ram, kTable + 2 * p), 3u) << p;
    EXPECT_EQ(load_u16(ram, kWords + 8), 1u);
}

TEST_F(ControllerLibTest, LockedBusWriteBracketsTheWord) {
    TARVO_REPLACE(doubles, func_80013F30, [](std::uint8_t*, cpu_context* x) { EXPECT_EQ(reg_u32(x, a0), 0x12345678u); });
    doubles.replace(reinterpret_cast<const void*>(&__osPiGetAccess_tarvo), "get");
    doubles.replace(reinterpret_cast<const void*>(&__osPiRelAccess_tarvo), "rel");
    call_with_args(func_8000BCD0, ram, &ctx, 0x12345678u);
    // The word is written while PI access is held: taken before, given back after.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"get", "func_80013F30", "rel"}));
}

TEST_F(ControllerLibTest, WakeUpPostsTheEventMessage) {
    constexpr std::uint32_t q = 0x80103000u, msgs = 0x80103100u;
    store_u32(ram, 0x800264F0u, q);
    store_u32(ram, 0x800264F4u, 0xCAFEu);
    store_u32(ram, q + 0x10, 4);
    store_u32(ram, q + 0x14, msgs);
    struct Case {
        std::uint32_t valid, first, waiting, slot;
        bool posted;
    };
    // A message goes to slot (first + valid) % 4: (3 + 1) % 4 = 0 and (1 + 2) % 4 = 3. With valid
    // 4 the queue is full and nothing is stored. A non-zero first word in the queue means a thread
    // is waiting, and the popped thread is put on the list at 0x8001A3D8.
    for (const Case c : {Case{1, 3, 0, 0, true}, Case{4, 0, 0, 0, false}, Case{2, 1, 0x80200000u, 3, true}}) {
        g_pop_queues.clear();
        g_enqueued.clear();
        for (std::uint32_t i = 0; i < 4; ++i) store_u32(ram, msgs + 4 * i, 0);
        store_u32(ram, q, c.waiting);
        store_u32(ram, q + 0x08, c.valid);
        store_u32(ram, q + 0x0C, c.first);
        ASSERT_TRUE(call_checked(func_80013E7C, ram, &ctx));
        EXPECT_EQ(load_u32(ram, msgs + 4 * c.slot), c.posted ? 0xCAFEu : 0u);
        EXPECT_EQ(load_u32(ram, q + 0x08), c.valid + (c.posted ? 1 : 0));
        if (c.waiting != 0) {
            EXPECT_EQ(g_pop_queues, std::vector<std::uint32_t>{q});
            EXPECT_EQ(g_enqueued, (std::vector<std::uint32_t>{0x8001A3D8u, 0x80123400u}));
        } else {
            EXPECT_TRUE(g_pop_queues.empty());
        }
    }
}

}  // namespace
