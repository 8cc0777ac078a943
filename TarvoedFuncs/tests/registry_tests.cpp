// Registered variables: flag completion, registration and refresh, lookup, unregistering,
// dropping a heap's entries, write-back, and packing into / unpacking from the save buffer.
// Also the four-word and two-word records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {
using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Tests a linked list of registered variables, each entry holding a variable's address, its flags
// and a saved copy of its value. Registering takes the copy, write-back puts it into the variable
// again, and packing and unpacking move the values to and from a byte buffer in list order.
// Packing and unpacking therefore need the same list in the same order, since the buffer carries
// no addresses or types. Allocation, heap lookup and error reports are doubles set up by the
// fixture. The last tests cover the copy helpers with a moving cursor and two small zeroed
// records.
constexpr std::uint32_t kModuleId = 0x800C09D0u, kCurrent = 0x800E1B4Du, kList = 0x800EBAE0u, kTail = 0x800EBAE4u;
constexpr std::uint32_t kGroups = 0x800E0DF8u, kTable = 0x80310000u;
constexpr std::uint32_t kVars = 0x80250000u;  // the registered variables
constexpr std::uint32_t kBuffer = 0x80260000u;

// The four arguments of one func_800781BC call, in register order a0 to a3; code tells the errors
// apart.
struct Report {
    std::uint32_t limit, id, key, code;
};

// Runs the registry routines as module 3. Memory, heap bounds and reports belong to the test
// object, so each test starts with an empty list and no reports.
class RegistryTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::uint32_t next_block = 0x80200000u;
    std::vector<Report> reports;
    // The heap the pointer lookup finds: [lo, hi] with its handle and base.
    std::uint32_t heap_lo = 0x80100000u, heap_hi = 0x8010FFFFu, heap_handle = 0x0302u;

    void SetUp() override {
        store_u8(ram, kModuleId, 3);
        // The heap tables are found through an array of words indexed by the module id, so module
        // 3 uses the word at kGroups + 12.
        store_u32(ram, kGroups + 4 * 3, kTable);
        TARVO_REPLACE(doubles, func_8009BE94, [](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 3u);
            EXPECT_EQ(reg_u32(c, a1), load_u8(r, kCurrent));
            EXPECT_EQ(reg_u32(c, a2), 0u);
        });
        TARVO_REPLACE(doubles, func_8009AD04, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), 0u);
            set_ret(c, next_block);
            // Sizes are rounded up to 8, so blocks do not overlap and stay 8-byte aligned: a
            // request for 5 bytes moves the next block on by 8.
            next_block += (reg_u32(c, a0) + 7) & ~7u;
        });
        TARVO_REPLACE(doubles, func_8009BCA0, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t p = reg_u32(c, a0);
            // The handle is a halfword, and 0xFFFF means that no heap holds the pointer. In that
            // case the base behind a2 is not written, so a caller must look at the handle first.
            store_u16(r, reg_u32(c, a1), 0xFFFF);
            if (p >= heap_lo && p <= heap_hi) {
                store_u16(r, reg_u32(c, a1), static_cast<std::uint16_t>(heap_handle));
                store_u32(r, reg_u32(c, a2), heap_lo);
            }
        });
        TARVO_REPLACE(doubles, func_8009BDA0, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), heap_handle);
            set_ret(c, heap_lo);
        });
        TARVO_REPLACE(doubles, func_80078054);
        // The double returns, so the routine under test runs on after an error. That is why tests
        // can check both a code and the result that follows it.
        TARVO_REPLACE(doubles, func_800781BC, [this](std::uint8_t*, cpu_context* c) {
            reports.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3)});
        });
    }
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    // Returns the reported codes in order and checks on the way that the other three arguments
    // have their fixed values. The reports are not cleared, so a test that wants a fresh list
    // clears them itself.
    std::vector<std::uint32_t> codes() const {
        std::vector<std::uint32_t> v;
        for (const Report& r : reports) {
            EXPECT_EQ(r.limit, 8u);
            EXPECT_EQ(r.id, 3u);
            EXPECT_EQ(r.key, 0u);
            v.push_back(r.code);
        }
        return v;
    }
    std::vector<std::uint32_t> list_entries() const {
        std::vector<std::uint32_t> v;
        // The link is the first word of an entry and 0 ends the list. The result runs from head to
        // tail, which is newest to oldest.
        for (std::uint32_t e = load_u32(ram, kList); e != 0; e = load_u32(ram, e)) v.push_back(e);
        return v;
    }
    // The halfword holds the type in its upper six bits (0xFC00) and the completed flags below
    // them.
    std::uint32_t flags_of(std::uint32_t e) const { return load_u16(ram, e + 0x10); }
};

TEST_F(RegistryTest, FlagsAreCompletedOrStopTheGame) {
    // Bits 0x40 and 0x80 bring in 0x04, and 0x100 and 0x200 bring in 0x08. So 0x281, which is
    // 0x200 + 0x80 + 0x01, becomes 0x28D. Code 5 answers both bits of one pair (0xC0, 0x300), and
    // code 9 answers 0x80 with 0x02 or 0x200 with 0x10.
    const struct {
        std::uint32_t in, out;
        std::vector<std::uint32_t> codes;
    } cases[] = {
        {0x40, 0x44, {}},   {0x100, 0x108, {}}, {0x281, 0x28D, {}}, {0x1, 0x1, {}},
        {0xFC01, 0x1, {}},  // the type bits are not flags
        {0xC0, 0xC4, {5}},  {0x300, 0x308, {5}}, {0x82, 0x86, {9}}, {0x210, 0x218, {9}},
    };
    for (const auto& k : cases) {
        reports.clear();
        EXPECT_EQ(call(func_8007D56C, k.in), k.out) << std::hex << k.in;
        EXPECT_EQ(codes(), k.codes) << std::hex << k.in;
    }
}

TEST_F(RegistryTest, RegisteringTwiceRefreshesOneEntryUnlessTheFlagsDiffer) {
    store_u8(ram, kCurrent, 1);
    store_u32(ram, kVars, 0x11223344u);
    EXPECT_EQ(call(func_8007DBE8, kVars, 0x40), 1u);
    const std::uint32_t first = load_u32(ram, kList);
    EXPECT_EQ(load_u32(ram, kTail), first);
    EXPECT_EQ(load_u32(ram, first + 0x04), kVars);
    EXPECT_EQ(load_u32(ram, first + 0x08), 0x11223344u);
    // Type 0x3000 for a word, plus 0x40 completed to 0x44.
    EXPECT_EQ(flags_of(first), 0x3044u);
    // Byte +0x12 keeps the value of kCurrent at registration; dropping a heap's entries later goes
    // by it.
    EXPECT_EQ(load_u8(ram, first + 0x12), 1u);

    store_u32(ram, kVars, 0x55667788u);
    EXPECT_EQ(call(func_8007DBE8, kVars, 0x40), 1u);
    // The address and flags match the first entry, so its saved copy is taken anew and the list
    // does not grow.
    EXPECT_EQ(list_entries(), std::vector<std::uint32_t>{first});
    EXPECT_EQ(load_u32(ram, first + 0x08), 0x55667788u);

    // 0x41 differs from the stored flags, so the same variable gets a second entry with a copy of
    // its own.
    EXPECT_EQ(call(func_8007DBE8, kVars, 0x41), 1u);
    const auto entries = list_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], first);  // new entries go to the front; the tail stays
    EXPECT_EQ(load_u32(ram, kTail), first);
    EXPECT_TRUE(codes().empty());
}

TEST_F(RegistryTest, EachTypeIsSavedAndWrittenBack) {
    store_u8(ram, kVars + 0x00, 0xAB);
    store_u16(ram, kVars + 0x10, 0xBEEF);
    store_u32(ram, kVars + 0x20, 0xCAFEF00Du);
    store_u32(ram, kVars + 0x30, 0x01020304u);
    store_u32(ram, kVars + 0x34, 0x05060708u);
    for (std::uint32_t i = 0; i < 5; ++i) store_u8(ram, kVars + 0x40 + i, static_cast<std::uint8_t>(0x60 + i));
    // 0x80100040 lies 0x40 bytes into the fixture's heap, 0x80123456 lies outside it, and the
    // third pointer is null. Each of the three is saved in a different form.
    store_u32(ram, kVars + 0x50, 0x80100040u);  // into the heap
    store_u32(ram, kVars + 0x58, 0x80123456u);  // into no heap
    store_u32(ram, kVars + 0x60, 0);
    EXPECT_EQ(call(func_8007DB70, kVars + 0x00, 0x40), 1u);
    EXPECT_EQ(call(func_8007DBAC, kVars + 0x10, 0x40), 1u);
    EXPECT_EQ(call(func_8007DC9C, kVars + 0x20, 0x40), 1u);
    set_reg(&ctx, a0, kList);
    // func_8007D744 takes five arguments. The frame makes room for the fifth, the flags, which is
    // read from sp + 0x10.
    StackFrame out(&ctx, 0x20);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x40);
    EXPECT_EQ(call(func_8007D744, kList, kVars + 0x30, 8, 0x4000), 1u);
    EXPECT_EQ(call(func_8007DDE0, kVars + 0x40, 5, 0x40), 1u);
    EXPECT_EQ(call(func_8007DC60, kVars + 0x50, 0x40), 1u);
    EXPECT_EQ(call(func_8007DC60, kVars + 0x58, 0x40), 1u);
    EXPECT_EQ(call(func_8007DC60, kVars + 0x60, 0x40), 1u);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x40);
    EXPECT_EQ(call(func_8007D744, kList, kVars + 0x70, 4, 0x6000), 0u);  // unknown type: kept, no copy

    // func_8007DD10 returns the address of the saved copy, which lies at +8 in the entry, so
    // subtracting 8 gives the entry itself.
    const std::uint32_t ptr_entry = call(func_8007DD10, kVars + 0x50, 0x40) - 8;
    EXPECT_EQ(load_u16(ram, ptr_entry + 0x0C), 0x0302u);
    // The pointer is kept as handle and offset: 0x80100040 - 0x80100000 = 0x40. This form lets it
    // follow a heap that moves.
    EXPECT_EQ(load_u32(ram, ptr_entry + 0x08), 0x40u);
    const std::uint32_t null_entry = call(func_8007DD10, kVars + 0x60, 0x40) - 8;
    EXPECT_EQ(load_u16(ram, null_entry + 0x0C), 0xFFFFu);
    const std::uint32_t raw_entry = call(func_8007DD10, kVars + 0x58, 0x40) - 8;
    // With no heap to be relative to, the full address is kept.
    EXPECT_EQ(load_u32(ram, raw_entry + 0x08), 0x80123456u);
    // For a block the lookup returns the separate data block and not the entry's field, so byte 4
    // is read straight from it.
    const std::uint32_t block = call(func_8007DD10, kVars + 0x40, 0x40);
    EXPECT_EQ(load_u8(ram, block + 4), 0x64u);
    EXPECT_EQ(call(func_8007DD10, kVars + 0x70, 0x40), 0u);
    // The byte was registered with 0x40. A lookup needs matching flags as well as the address, so
    // 0x80 finds nothing.
    EXPECT_EQ(call(func_8007DD10, kVars + 0x00, 0x80), 0u);

    for (std::uint32_t i = 0; i < 0x80; ++i) store_u8(ram, kVars + i, 0);
    heap_lo = 0x80180000u;  // the heap was made again elsewhere
    heap_hi = 0x8018FFFFu;
    EXPECT_EQ(call(func_8007DE20, 0x10044), 1u);  // only the low halfword is the mask
    EXPECT_EQ(load_u8(ram, kVars + 0x00), 0xABu);
    EXPECT_EQ(load_u16(ram, kVars + 0x10), 0xBEEFu);
    EXPECT_EQ(load_u32(ram, kVars + 0x20), 0xCAFEF00Du);
    EXPECT_EQ(load_u32(ram, kVars + 0x34), 0x05060708u);
    EXPECT_EQ(load_u8(ram, kVars + 0x44), 0x64u);
    // The offset 0x40 is added to the base that func_8009BDA0 now gives for the handle,
    // 0x80180000. The old address 0x80100040 would be stale.
    EXPECT_EQ(load_u32(ram, kVars + 0x50), 0x80180040u);
    EXPECT_EQ(load_u32(ram, kVars + 0x58), 0x80123456u);
    EXPECT_EQ(load_u32(ram, kVars + 0x60), 0u);
    EXPECT_TRUE(codes().empty());
}

TEST_F(RegistryTest, MaskedWriteBackNeedsEveryBitOfTheMask) {
    store_u8(ram, kVars + 0, 1);
    store_u8(ram, kVars + 1, 2);
    store_u8(ram, kVars + 2, 3);
    call(func_8007DB70, kVars + 0, 0x40);   // 0x44
    call(func_8007DB70, kVars + 1, 0x100);  // 0x108
    call(func_8007DB70, kVars + 2, 0x01);
    // Overwriting the variables shows which ones the write-back touches: a 9 that survives marks
    // an entry that was passed over.
    for (std::uint32_t i = 0; i < 3; ++i) store_u8(ram, kVars + i, 9);
    EXPECT_EQ(call(func_8007DB0C, kList, 0x44), 1u);
    EXPECT_EQ(load_u8(ram, kVars + 0), 1u);
    EXPECT_EQ(load_u8(ram, kVars + 1), 9u);
    EXPECT_EQ(load_u8(ram, kVars + 2), 9u);
    // Mask 0 asks for no bit at all, so every entry qualifies and the values 2 and 3 come back
    // too.
    call(func_8007DB0C, kList, 0);
    EXPECT_EQ(load_u8(ram, kVars + 1), 2u);
    EXPECT_EQ(load_u8(ram, kVars + 2), 3u);
}

TEST_F(RegistryTest, BlockKeepsTheSizeOfItsFirstRegistration) {
    // This call takes no size and registers a block of 12 bytes, as the next call shows by
    // refreshing it with 12 without a report.
    call(func_8007DCBC, kVars, 0x40);
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(call(func_8007DDE0, kVars, 12, 0x40), 1u);  // same size: refreshed
    EXPECT_TRUE(codes().empty());
    // A new size would not fit the data block taken at the first registration, so 8 against 12 is
    // reported as code 6.
    call(func_8007DDE0, kVars, 8, 0x40);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{6});
}

TEST_F(RegistryTest, UnregisterAndDropKeepHeadAndTailRight) {
    store_u8(ram, kCurrent, 0);
    call(func_8007DB70, kVars + 0, 0x1);  // heap 0, will be the tail
    store_u8(ram, kCurrent, 1);
    call(func_8007DB70, kVars + 1, 0x1);  // heap 1
    store_u8(ram, kCurrent, 0);
    call(func_8007DB70, kVars + 2, 0x1);  // heap 0
    store_u8(ram, kCurrent, 1);
    call(func_8007DB70, kVars + 3, 0x1);  // heap 1, the head
    // New entries go to the front, so e[0] to e[3] stand for kVars + 3, + 2, + 1 and + 0, with
    // heaps 1, 0, 1 and 0. Removal is thus tried at the head, in the middle and at the tail.
    auto e = list_entries();
    ASSERT_EQ(e.size(), 4u);

    EXPECT_EQ(call(func_8007DCE0, kVars + 0, 0x2), 0u);  // other flags: nothing matches
    EXPECT_EQ(call(func_8007DCE0, kVars + 0, 0x10001), 1u);  // the tail, flags as their low halfword
    // Removing the last entry must move the tail back to the one before it, or the tail word would
    // name an entry no longer in the list.
    EXPECT_EQ(load_u32(ram, kTail), e[2]);

    TARVO_REPLACE(doubles, func_8009ABDC);
    TARVO_REPLACE(doubles, func_8009ACCC);
    // Drops the entries of heap 1, which are the head e[0] and the tail e[2]. The entry of heap 0
    // between them must become both head and tail.
    call(func_8007D3DC);
    EXPECT_EQ(list_entries(), std::vector<std::uint32_t>{e[1]});
    EXPECT_EQ(load_u32(ram, kTail), e[1]);
    const auto reset = doubles.calls_of("func_8009ABDC");
    const auto released = doubles.calls_of("func_8009ACCC");
    ASSERT_EQ(reset.size(), 1u);
    ASSERT_EQ(released.size(), 1u);
    for (const Call& c : {reset[0], released[0]}) {
        EXPECT_EQ(c.a[0], 1u);
        EXPECT_EQ(c.a[1], 3u);
        EXPECT_EQ(c.a[2], kTable);
    }
    // func_8009ABDC has to come before func_8009ACCC; both get the heap, the module id and the
    // table.
    EXPECT_EQ(doubles.call_names().back(), "func_8009ACCC");

    // Taking out the sole remaining entry must clear the head and the tail together.
    EXPECT_EQ(call(func_8007DCE0, kVars + 2, 0x1), 1u);
    EXPECT_EQ(load_u32(ram, kList), 0u);
    EXPECT_EQ(load_u32(ram, kTail), 0u);
}

TEST_F(RegistryTest, SetUpAndHeapsUseTheModuleIdAndTable) {
    // The id and the list head start with wrong values, so the checks below show that set-up
    // writes them.
    store_u8(ram, kModuleId, 255);
    store_u32(ram, kList, 0x1234);
    TARVO_REPLACE(doubles, func_80077E90, [](std::uint8_t*, cpu_context* c) { set_ret(c, 3); });
    TARVO_REPLACE(doubles, func_8009BFE0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
    TARVO_REPLACE(doubles, func_8009A948, [&](std::uint8_t* r, cpu_context* c) {
        // The stack arguments are read during the call, since the caller's frame may be reused
        // once it returns.
        stack.push_back({load_u32(r, reg_u32(c, sp) + 0x14), load_u32(r, reg_u32(c, sp) + 0x18)});
    });
    // Set-up has to run first: creating the heaps uses the module id stored here, both as an
    // argument and to find the table.
    call(func_8007D2D0);
    call(func_8007D334, 4000);
    call(func_8007D388, 5000);
    EXPECT_EQ(load_u8(ram, kModuleId), 3u);
    EXPECT_EQ(load_u32(ram, kList), 0u);
    const auto group = doubles.calls_of("func_8009BFE0");
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].a[0], 3u);
    EXPECT_EQ(group[0].a[1], 2u);
    const auto made = doubles.calls_of("func_8009A948");
    ASSERT_EQ(made.size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(made[i].a[0], i);
        EXPECT_EQ(made[i].a[1], 3u);
        EXPECT_EQ(made[i].a[2], kTable);
        // Heap 0 gets 4000 and heap 1 gets 5000, each passed on as given to its own routine.
        EXPECT_EQ(made[i].a[3], 4000u + 1000u * i);
        EXPECT_EQ(stack[i], (std::pair<std::uint32_t, std::uint32_t>{4, 13}));
    }
    EXPECT_EQ(call(func_8007D42C), 1u);
    EXPECT_EQ(load_u8(ram, kCurrent), 1u);
    call(func_8007D420);
    EXPECT_EQ(load_u8(ram, kCurrent), 0u);
}

// ---- save buffer ----

std::vector<std::uint8_t> bytes(const std::uint8_t* rdram, std::uint32_t at, std::uint32_t n) {
    std::vector<std::uint8_t> v;
    for (std::uint32_t i = 0; i < n; ++i) v.push_back(load_u8(rdram, at + i));
    return v;
}

TEST_F(RegistryTest, EmptyListPacksNothingAndUnpacksAsOne) {
    // The marker byte shows that packing an empty list writes nothing to the buffer, not even an
    // end mark.
    store_u8(ram, kBuffer, 0x5A);
    EXPECT_EQ(call(func_8007DE48, kBuffer), 1u);
    EXPECT_EQ(load_u8(ram, kBuffer), 0x5Au);
    EXPECT_EQ(call(func_8007DE74, kBuffer), 1u);
}

TEST_F(RegistryTest, SingleByteUnpacksOneByteAndReportsZero) {
    store_u8(ram, kVars, 0x77);
    call(func_8007DB70, kVars, 0x80);  // live value
    call(func_8007DB70, kVars + 1, 0x01);  // not persistent
    // The variable changes after it was registered. Flag 0x80 packs the live value, so 0x78 goes
    // into the buffer and not the saved 0x77.
    store_u8(ram, kVars, 0x78);
    call(func_8007DE48, kBuffer);
    // The entry with flag 0x01 is the head but adds no byte, so the persistent one lands at offset
    // 0.
    EXPECT_EQ(bytes(ram, kBuffer, 2), (std::vector<std::uint8_t>{0x78, 0x00}));
    store_u8(ram, kBuffer, 0x79);
    // The byte is unpacked although the result is 0, so the result here does not tell whether
    // anything was read.
    EXPECT_EQ(call(func_8007DE74, kBuffer), 0u);
    const std::uint32_t e = load_u32(ram, load_u32(ram, kList));  // the byte entry is second
    // Unpacking fills the saved copy in the entry; the variable itself changes at the next
    // write-back.
    EXPECT_EQ(load_u8(ram, e + 0x08), 0x79u);
}

TEST_F(RegistryTest, PointersPackAsHandleByteAndLow24BitsInBothSources) {
    // Saved copy (0x40) and live value (0x80) of a pointer into heap 2 of module 3, and a
    // pointer into no heap. The saved-copy form is the 4-byte one that unpacking reads.
    store_u32(ram, kVars + 0x0, 0x80100123u);
    store_u32(ram, kVars + 0x4, 0x80ABCDEFu);
    store_u32(ram, kVars + 0x8, 0x80100200u);
    call(func_8007DC60, kVars + 0x8, 0x80);
    call(func_8007DC60, kVars + 0x4, 0x80);
    call(func_8007DC60, kVars + 0x0, 0x40);  // the head: packed first
    EXPECT_EQ(call(func_8007DE48, kBuffer), 1u);
    // The handle 0x0302 packs into one byte as 3 * 8 + 2 = 0x1A, and 0xFFFF packs as 0xFF. For a
    // pointer into a heap the three bytes are the offset, 0x123, and for any other its low 24
    // bits, 0xABCDEF. The thirteenth byte is still 0, so three pointers take 12 bytes.
    EXPECT_EQ(bytes(ram, kBuffer, 13), (std::vector<std::uint8_t>{0x1A, 0x00, 0x01, 0x23, 0xFF, 0xAB, 0xCD, 0xEF, 0x1A,
                                                                   0x00, 0x02, 0x00, 0x00}));

    const auto entries = list_entries();
    for (std::uint32_t e : entries) {
        // The fields are overwritten so that the values checked below can come from nowhere but
        // the buffer.
        store_u32(ram, e + 0x08, 0xDEADBEEFu);
        store_u16(ram, e + 0x0C, 0x1111);
    }
    EXPECT_EQ(call(func_8007DE74, kBuffer), 1u);
    EXPECT_EQ(load_u16(ram, entries[0] + 0x0C), 0x0302u);
    EXPECT_EQ(load_u32(ram, entries[0] + 0x08), 0x123u);
    EXPECT_EQ(load_u16(ram, entries[1] + 0x0C), 0xFFFFu);
    // The top byte of 0x80ABCDEF has no room in the packed form and does not come back.
    EXPECT_EQ(load_u32(ram, entries[1] + 0x08), 0xABCDEFu);
    EXPECT_EQ(load_u16(ram, entries[2] + 0x0C), 0x0302u);
    EXPECT_EQ(load_u32(ram, entries[2] + 0x08), 0x200u);
}

TEST_F(RegistryTest, RoundTripOfEveryTypeRestoresTheSavedCopies) {
    store_u8(ram, kVars + 0x00, 0xA1);
    store_u16(ram, kVars + 0x10, 0xB2C3);
    store_u32(ram, kVars + 0x20, 0xD4E5F607u);
    store_u32(ram, kVars + 0x30, 0x11111111u);
    store_u32(ram, kVars + 0x34, 0x22222222u);
    for (std::uint32_t i = 0; i < 255; ++i) store_u8(ram, kVars + 0x100 + i, static_cast<std::uint8_t>(i ^ 0x5A));
    store_u32(ram, kVars + 0x40, 0x80100010u);
    call(func_8007DB70, kVars + 0x00, 0x40);
    call(func_8007DBAC, kVars + 0x10, 0x40);
    call(func_8007DBE8, kVars + 0x20, 0x40);
    StackFrame out(&ctx, 0x20);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x40);
    call(func_8007D744, kList, kVars + 0x30, 8, 0x4000);
    // 255 is the largest size that the one size byte in front of a packed block can hold.
    call(func_8007DDE0, kVars + 0x100, 255, 0x40);
    call(func_8007DC60, kVars + 0x40, 0x40);
    call(func_8007DE48, kBuffer);
    // 1 + 2 + 4 + 8 + (1 + 255) + 4 bytes, written back to front of the list.
    EXPECT_EQ(load_u8(ram, kBuffer + 0), 0x1Au);  // the pointer entry is the head
    EXPECT_EQ(load_u8(ram, kBuffer + 4), 255u);   // the block's size byte
    // The pointer takes offsets 0 to 3 and the size byte offset 4, so the block fills 5 to 259.
    // The other values follow from offset 260 in reverse order of registration.
    EXPECT_EQ(load_u8(ram, kBuffer + 5 + 254), 254u ^ 0x5Au);

    // Scramble every saved copy, unpack, write back into cleared variables.
    for (std::uint32_t e : list_entries()) {
        const std::uint32_t type = flags_of(e) & 0xFC00;
        if (type == 0x5000) {
            // Field +8 of a block entry points to its data. Zeroing the field would lose that
            // block, so its contents are cleared.
            for (std::uint32_t i = 0; i < 255; ++i) store_u8(ram, load_u32(ram, e + 0x08) + i, 0);
        } else {
            store_u32(ram, e + 0x08, 0);
            if (type != 0x7000) store_u32(ram, e + 0x0C, 0);
        }
    }
    // 0x200 bytes reach past the block's last byte at kVars + 0x1FE, so every registered variable
    // is cleared.
    for (std::uint32_t i = 0; i < 0x200; ++i) store_u8(ram, kVars + i, 0);
    EXPECT_EQ(call(func_8007DE74, kBuffer), 1u);
    call(func_8007DE20, 0x44);
    EXPECT_EQ(load_u8(ram, kVars + 0x00), 0xA1u);
    EXPECT_EQ(load_u16(ram, kVars + 0x10), 0xB2C3u);
    EXPECT_EQ(load_u32(ram, kVars + 0x20), 0xD4E5F607u);
    EXPECT_EQ(load_u32(ram, kVars + 0x30), 0x11111111u);
    EXPECT_EQ(load_u32(ram, kVars + 0x34), 0x22222222u);
    EXPECT_EQ(load_u8(ram, kVars + 0x100 + 200), 200u ^ 0x5Au);
    EXPECT_EQ(load_u32(ram, kVars + 0x40), 0x80100010u);
    EXPECT_TRUE(codes().empty());
}

TEST_F(RegistryTest, UnpackingABlockOfAnotherSizeIsFatal) {
    call(func_8007DDE0, kVars, 4, 0x40);
    // The size byte in the buffer says 5 while the entry was registered with 4, which gives code 6
    // as a size mismatch does at registration.
    store_u8(ram, kBuffer, 5);
    call(func_8007DE74, kBuffer);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{6});
}

TEST_F(RegistryTest, BlockOf256BytesCannotBePacked) {
    // Both routines on the failure path are replaced so that control returns to the test.
    TARVO_REPLACE(doubles, func_800034F0);
    TARVO_REPLACE(doubles, func_8008498C);
    call(func_8007DDE0, kVars, 256, 0x40);
    call(func_8007DE48, kBuffer);
    EXPECT_EQ(doubles.count("func_8008498C"), 1u);
    EXPECT_EQ(doubles.calls_of("func_800034F0").at(0).a[2], 277u);
}

TEST(CopyCursor, CountsAreASignedProductAndTheCursorAdvances) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    const std::uint32_t cursor = 0x80270000u, src = 0x80271000u, dst = 0x80272000u;
    for (std::uint32_t i = 0; i < 8; ++i) store_u8(ram, src + i, static_cast<std::uint8_t>(i + 1));
    store_u32(ram, cursor, dst);
    // Count 3 times size 2 copies six bytes from src to the address held in the cursor word, then
    // moves the cursor on by six.
    call_with_args(func_8007E220, ram, &ctx, src, 3, 2, cursor);
    EXPECT_EQ(load_u32(ram, cursor), dst + 6);
    EXPECT_EQ(load_u8(ram, dst + 5), 6u);
    // 0xFFFFFFFF counts as -1, so the product is -2 and the cursor stays. Read as unsigned, it
    // would be a huge copy.
    call_with_args(func_8007E220, ram, &ctx, src, 0xFFFFFFFFu, 2, cursor);  // negative: nothing
    EXPECT_EQ(load_u32(ram, cursor), dst + 6);
    store_u32(ram, cursor, dst + 2);
    // The opposite direction: the cursor now names the source. From dst + 2 it reads the bytes 3
    // and 4, so the second one lands at src + 0x101.
    call_with_args(func_8007E508, ram, &ctx, src + 0x100, 2, 1, cursor);
    EXPECT_EQ(load_u8(ram, src + 0x101), 4u);
    EXPECT_EQ(load_u32(ram, cursor), dst + 4);
}

// ---- small records ----

TEST(SmallRecords, CreatorsZeroAndSelectorMapsIndexes) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::vector<std::uint32_t> sizes;
    TARVO_REPLACE(doubles, func_80080184, [&](std::uint8_t*, cpu_context* c) {
        sizes.push_back(reg_u32(c, a0));
        set_ret(c, 0x80280000u + 0x100 * static_cast<std::uint32_t>(sizes.size()));
    });
    // The fill covers both records and the space around them, so cleared fields stand out and a
    // write past the end would show.
    for (std::uint32_t i = 0; i < 0x300; ++i) store_u8(ram, 0x80280000u + i, 0xEE);
    const std::uint32_t quad = call_with_args(func_8007A780, ram, &ctx);
    const std::uint32_t pair = call_with_args(func_8007A860, ram, &ctx);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 8}));
    for (std::uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(load_u32(ram, quad + i), 0u);
    EXPECT_EQ(load_u32(ram, pair + 4), 0u);
    // The pair is 8 bytes long; the byte after it must keep its fill.
    EXPECT_EQ(load_u8(ram, pair + 8), 0xEEu);

    call_with_args(func_8007A838, ram, &ctx, quad, 10);
    call_with_args(func_8007A828, ram, &ctx, quad, 11);
    call_with_args(func_8007A830, ram, &ctx, quad, 12);
    call_with_args(func_8007A840, ram, &ctx, quad, 0xFFFFFFF3u);
    EXPECT_EQ(call_with_args(func_8007A884, ram, &ctx, quad), 10u);
    EXPECT_EQ(call_with_args(func_8007A7AC, ram, &ctx, quad), 11u);
    EXPECT_EQ(call_with_args(func_8007A7B4, ram, &ctx, quad), 12u);
    EXPECT_EQ(call_with_args(func_8007A7BC, ram, &ctx, quad), 0xFFFFFFF3u);
    // This looks at the register left by the call just above, so no other call may come between
    // them.
    EXPECT_EQ(reg_u64(&ctx, v0), 0xFFFFFFFFFFFFFFF3ull);  // sign-extended
    const struct {
        std::uint32_t index, want;
    } picks[] = {{0, 11}, {1, 10}, {2, 12}, {3, 0xFFFFFFF3u}, {4, 0}, {0x104, 0}, {0x101, 10}, {0xFF, 0}};
    for (const auto& p : picks) EXPECT_EQ(call_with_args(func_8007A7C4, ram, &ctx, p.index, quad), p.want) << p.index;
}

}  // namespace
