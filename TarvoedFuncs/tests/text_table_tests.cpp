// The text table of kind 7 with its code records, and the small loaders of kinds 35 to 39.
#include "loaders_fixture.hpp"

namespace {

using namespace loaders_test;

// Text codes are run through func_800FB58C from a halfword stream at kCodes, and the 20-byte
// records they leave at kRecords are read back. kCursor is a word in emulated memory holding the
// address of the next free record, so it must point at kRecords before the first call. The table
// and loader tests below instead register resources with res(), call a loader and inspect the
// memory it filled. SmallLoaderTest adds doubles for the allocators and setters those loaders
// call.
constexpr std::uint32_t kRecords = 0x80180000u, kCursor = 0x80170000u, kCodes = 0x80171000u;

class TextTest : public LoadersTest {
protected:
    // Runs the whole code list and returns how many records were written, while used collects how
    // many halfwords each call consumed. A call must consume at least one halfword, because w
    // advances only by the returned count.
    std::uint32_t run_codes(const std::vector<std::uint16_t>& codes, std::vector<std::uint32_t>& used) {
        for (std::size_t i = 0; i < codes.size(); ++i) store_u16(ram, kCodes + 2 * static_cast<std::uint32_t>(i), codes[i]);
        store_u32(ram, kCursor, kRecords);
        std::uint32_t w = 0;
        while (w < codes.size()) {
            // w counts halfwords, so the source address moves by 2 * w bytes. The cursor is passed
            // by address, which lets the callee move it on between calls.
            const std::uint32_t n = call(func_800FB58C, 0x80190000u, kCodes + 2 * w, kCursor);
            used.push_back(n);
            w += n;
        }
        // The record count comes from how far the cursor moved: seven records move it 140 bytes,
        // and 140 / 20 = 7.
        return (load_u32(ram, kCursor) - kRecords) / 20;
    }
    // This reads a halfword at 0x0C. Records that hold an entry address use the same offset as a
    // full word, so those are read with load_u32 instead.
    std::uint16_t code_at(std::uint32_t r) const { return load_u16(ram, kRecords + 20 * r + 0x0C); }
    std::uint8_t b11(std::uint32_t r) const { return load_u8(ram, kRecords + 20 * r + 0x11); }
    std::uint8_t b12(std::uint32_t r) const { return load_u8(ram, kRecords + 20 * r + 0x12); }
};

TEST_F(TextTest, FiveHalfwordCodeBetweenPlainOnes) {
    std::vector<std::uint32_t> used;
    // 0xF010 consumes itself and four parameters in one call, yet each of the five halfwords still
    // gets its own record. That gives 1 + 5 + 1 = 7 records from three calls.
    EXPECT_EQ(run_codes({0x0041, 0xF010, 1, 2, 3, 4, 0x0042}, used), 7u);
    EXPECT_EQ(used, (std::vector<std::uint32_t>{1, 5, 1}));
    const std::uint16_t want[7] = {0x41, 0xF010, 1, 2, 3, 4, 0x42};
    for (std::uint32_t r = 0; r < 7; ++r) {
        EXPECT_EQ(code_at(r), want[r]);
        EXPECT_EQ(b11(r), 0u);
        EXPECT_EQ(b12(r), 0xFFu);
    }
}

TEST_F(TextTest, ParameterBytesOfTheLongCodes) {
    std::vector<std::uint32_t> used;
    // 0xF013 consumes four halfwords but makes three records, since its last parameter becomes two
    // bytes of the record before it. 0xF011 makes one record for each of its three halfwords, so
    // the total is 3 + 3 = 6.
    EXPECT_EQ(run_codes({0xF013, 5, 6, 0x1234, 0xF011, 7, 8}, used), 6u);
    EXPECT_EQ(used, (std::vector<std::uint32_t>{4, 3}));
    EXPECT_EQ(code_at(1), 5u);
    EXPECT_EQ(code_at(2), 6u);
    // 0x1234 is split over record 2: the high byte 0x12 goes to 0x11 and the low byte 0x34 to
    // 0x12.
    EXPECT_EQ(b11(2), 0x12u);
    EXPECT_EQ(b12(2), 0x34u);
    EXPECT_EQ(code_at(5), 8u);
    EXPECT_EQ(b12(5), 0xFFu);
}

TEST_F(TextTest, ReferenceCodesHoldTextEntryAddresses) {
    // Entry 3 must be in the table before the codes run, because the address is looked up while
    // the code is being read.
    table[{7, 3}] = 0x801A0000u;
    std::vector<std::uint32_t> used;
    // 0xF009 makes records 0 and 1, and 0xF00A makes records 2 and 3. The reference sits in the
    // second record of each pair, at byte offsets 20 and 60. The trailing 0x0506 gets no record
    // and is split into the bytes 5 and 6 of record 3.
    EXPECT_EQ(run_codes({0xF009, 3, 0xF00A, 4, 0x0506}, used), 4u);
    EXPECT_EQ(used, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(load_u32(ram, kRecords + 20 + 0x0C), 0x801A0000u);
    EXPECT_EQ(load_u32(ram, kRecords + 60 + 0x0C), 0u) << "entry 4 is not loaded yet";
    EXPECT_EQ(b11(3), 5u);
    EXPECT_EQ(b12(3), 6u);
}

TEST_F(TextTest, CodeF019StopsTheGame) {
    TARVO_REPLACE(doubles, func_800034F0);
    store_u16(ram, kCodes, 0xF019);
    store_u32(ram, kCursor, kRecords);
    // The call ends in an exception, so the arguments are checked afterwards from the call the
    // double recorded.
    EXPECT_THROW(call(func_800FB58C, 0, kCodes, kCursor), Fatal);
    const auto r = calls_of("func_800034F0").at(0);
    EXPECT_EQ(r.a[0], 0x800FDC00u);
    EXPECT_EQ(r.a[1], 0x800FDC20u);
    EXPECT_EQ(r.a[2], 235u);
}

TEST_F(TextTest, TableOfEntries) {
    // The double answers 2 for kind 7, which becomes the entry count stored at 0x800E2E84.
    TARVO_REPLACE(doubles, func_80001838, [](std::uint8_t*, cpu_context* c) { EXPECT_EQ(reg_u32(c, a0), 7u); set_ret(c, 2); });
    TARVO_REPLACE(doubles, func_8007A6D8, [this](std::uint8_t*, cpu_context* c) { set_ret(c, data_block(reg_u32(c, a0))); });
    // Entry 0 names resource 50 of kind 120, which holds its three codes. Entry 1 names resource
    // 51 with counts of zero, and no such resource is registered.
    res(7, 0, Raw().u16(50).u16(3).u16(3));
    res(120, 50, Raw().u16(0x41).u16(0xF008).u16(1));
    res(7, 1, Raw().u16(51).u16(0).u16(0));
    call(func_800FB7D0);
    EXPECT_EQ(load_u32(ram, 0x800E2E84u), 2u);
    const std::uint32_t arr = load_u32(ram, 0x800E2E88u);
    // Both entries share one allocation: 2 * 52 = 104 bytes, with entry 1 starting 52 bytes in.
    EXPECT_EQ(data_sizes.at(0), 104u);
    EXPECT_EQ(entry(7, 0), arr);
    EXPECT_EQ(entry(7, 1), arr + 52);
    EXPECT_EQ(load_s32(ram, arr + 52 + 0x28), -2);
    EXPECT_EQ(load_u8(ram, arr + 0x30), 1u);
    EXPECT_EQ(load_u32(ram, arr + 0x18), 3u);
    const std::uint32_t recs = load_u32(ram, arr + 0x1C);
    // Three records of 20 bytes make the second allocation.
    EXPECT_EQ(data_sizes.at(1), 60u);
    EXPECT_EQ(load_u16(ram, recs + 20 + 0x0C), 0xF008u);
    // The word is read after the whole table is built and is still zero, so a reference to a later
    // entry is not filled in once that entry exists.
    EXPECT_EQ(load_u32(ram, recs + 40 + 0x0C), 0u) << "entry 1 loads after entry 0";
    // An entry without codes gets a null record pointer and loads nothing of kind 120, which is
    // why the load count below stays at 1.
    EXPECT_EQ(load_u32(ram, arr + 52 + 0x1C), 0u);
    EXPECT_EQ(loads_of(120), 1u);
}

TEST_F(TextTest, EntryIndexAndLookUp) {
    // The indices are reached through a chain: the halfword 9 selects resource 9 of kind 118,
    // whose 20 and 2 select resource 20 of kind 119 and its two indices, 1 and 5.
    res(0, 0x8000, Raw().u32(0).u16(9));
    res(118, 9, Raw().u16(20).u16(2));
    res(119, 20, Raw().u16(1).u16(5));
    table[{7, 1}] = 0x801A1000u;
    table[{7, 5}] = 0x801A5000u;
    call(func_800FB930);
    EXPECT_EQ(load_u32(ram, 0x800EBB18u), 0x801A1000u);
    EXPECT_EQ(load_u32(ram, 0x800EBB1Cu), 0x801A5000u);
    // The argument is the entry's own index, not its position in the list: entry 5 sits in the
    // second slot, at 0x800EBB1C.
    EXPECT_EQ(call(func_800FBA20, 5), 0x801A5000u);
}

TEST_F(LoadersTest, PakNoteDeletionState) {
    TARVO_REPLACE(doubles, func_80099CB8);
    // The state byte of index 2 lies at 0x800E2B33 + 2 = 0x800E2B35, the address checked below
    // after the call.
    store_u8(ram, 0x800E2B33u + 2, 1);
    EXPECT_EQ(call(func_800FB530, 2), 2u);
    EXPECT_EQ(load_u8(ram, 0x800E2B35u), 4u);
    EXPECT_EQ(load_u8(ram, 0x800E2B30u), 2u);
    EXPECT_EQ(calls_of("func_80099CB8").at(0).a[0], 2u);
    // The state is now 4, so the second call returns 1 and does not start func_80099CB8 again.
    EXPECT_EQ(call(func_800FB530, 2), 1u);
    EXPECT_EQ(doubles.count("func_80099CB8"), 1u);
    TARVO_REPLACE(doubles, func_8007A368);
    res(116, 0, Raw().u16(0).s16(-3));
    call(func_800FBA44);
    const auto c = calls_of("func_8007A368").at(0);
    // The halfword -3 is sign-extended to 32 bits before it is passed on.
    EXPECT_EQ(c.a[0], 0xFFFFFFFDu);
    EXPECT_EQ(c.a[1], 0u);
    EXPECT_EQ(c.a[2], 0u);
    EXPECT_EQ(call(func_800FC200), 1u);
    EXPECT_EQ(call(func_800FCAA0), 0u);
}

class SmallLoaderTest : public LoadersTest {
protected:
    void SetUp() override {
        LoadersTest::SetUp();
        // The record size depends on the type in a0: 60 bytes for type 1 and 16 otherwise. The
        // double also writes the type into the first word.
        TARVO_REPLACE(doubles, func_80068968, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t t = reg_u32(c, a0);
            const std::uint32_t rec = data_block(t == 1 ? 60 : 16);
            store_u32(r, rec, t);
            set_ret(c, rec);
        });
        TARVO_REPLACE(doubles, func_8007A780, [this](std::uint8_t*, cpu_context* c) { set_ret(c, data_block(16)); });
        TARVO_REPLACE(doubles, func_8007A860, [this](std::uint8_t*, cpu_context* c) { set_ret(c, data_block(8)); });
        // The index is added to a fixed base, so a result such as 0x801B0006 shows which index was
        // asked for.
        TARVO_REPLACE(doubles, func_800FACB8, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x801B0000u + reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, func_80063B14);
        // Each setter double writes its second argument at its own offset in the record, so the
        // word that changes tells which setter the loader chose.
        for (auto [fn, off] : {std::pair{&func_8007A840, 0x0Cu}, std::pair{&func_8007A830, 0x08u}, std::pair{&func_8007A828, 0x04u},
                               std::pair{&func_8007A838, 0x00u}}) {
            // The plain copy is captured by value, so each double keeps its own offset after the
            // loop has moved on.
            const std::uint32_t o = off;
            doubles.replace(reinterpret_cast<const void*>(fn), "setter", [o](std::uint8_t* r, cpu_context* c) {
                store_u32(r, reg_u32(c, a0) + o, reg_u32(c, a1));
            });
        }
    }
};

TEST_F(SmallLoaderTest, KindThirtyFiveFlagsAndVectors) {
    store_u32(ram, 0x80026010u, 0x801C0000u);
    // These six words stand apart from the resource. The first lands at 0x18 of the record and the
    // third at 0x20.
    for (std::uint32_t i = 0; i < 6; ++i) store_u32(ram, 0x801C0000u + 12 + 4 * i, 0x100 + i);
    Raw raw;
    for (std::uint32_t i = 0; i < 7; ++i) raw.u32(0xA0 + i);
    raw.u16(1).u16(0xFFFF).u16(0x6021).u16(1);
    res(35, 1, raw);
    const std::uint32_t r = call(func_800FBB74, 1);
    EXPECT_EQ(load_u32(ram, r), 1u);
    // Source bits 0, 5, 13 and 14 land on 0, 6, 7 and 8; bit 17 from the last halfword.
    EXPECT_EQ(load_u32(ram, r + 4), 0x201C1u);
    EXPECT_EQ(load_u32(ram, r + 0x14), 0xA3u);
    EXPECT_EQ(load_u32(ram, r + 0x2C), 0xA6u);
    EXPECT_EQ(load_u32(ram, r + 0x18), 0x100u);
    EXPECT_EQ(load_u32(ram, r + 0x20), 0x102u);
    EXPECT_EQ(load_u32(ram, r + 0x30), 0u);
    EXPECT_EQ(call(func_800FBB28, 1, 35), r);
    // Kind 37 has nothing registered under index 1 and yields 0, while the kind 35 lookup above
    // returns the existing record without a second load.
    EXPECT_EQ(call(func_800FBB28, 1, 37), 0u);
    EXPECT_EQ(loads_of(35), 1u);
}

TEST_F(SmallLoaderTest, KindThirtySixAngleInRadians) {
    // The angle comes first in the resource but second among the stored floats: 180 degrees
    // becomes pi at offset 8, between 1.5 at 4 and -4 at 12.
    res(36, 2, Raw().f32(180.0f).f32(1.5f).f32(-4.0f));
    const std::uint32_t r = call(func_800FBB28, 2, 36);
    EXPECT_NEAR(f32_at(r + 8), 3.1415927f, 1e-6f);
    EXPECT_EQ(f32_at(r + 4), 1.5f);
    EXPECT_EQ(f32_at(r + 12), -4.0f);
}

TEST_F(SmallLoaderTest, KindThirtyEightSlotByMode) {
    struct Case {
        std::uint16_t mode;
        std::uint32_t off;
    };
    std::uint16_t id = 1;
    // The slot falls as the mode rises, at offset 16 - 4 * mode: mode 1 gives 0x0C and mode 4
    // gives 0.
    for (const Case& cs : {Case{1, 0x0C}, Case{2, 0x08}, Case{3, 0x04}, Case{4, 0x00}}) {
        res(38, id, Raw().u16(6).u16(cs.mode));
        const std::uint32_t r = call(func_800FBFF0, id++);
        // All four words are checked, so a value written to a second slot would also fail.
        for (std::uint32_t off = 0; off < 16; off += 4) EXPECT_EQ(load_u32(ram, r + off), off == cs.off ? 0x801B0006u : 0u);
    }
    const auto m = calls_of("func_80063B14");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].a[1], 10u);
    EXPECT_EQ(m[0].a[2], 5u);
    EXPECT_EQ(m[0].a[3], 3u);
    // With index 0xFFFF even the unhandled mode 7 returns normally and leaves the slot empty. The
    // same mode with a real index ends in Parked below.
    res(38, 9, Raw().u16(0xFFFF).u16(7));
    const std::uint32_t e = call(func_800FBFF0, 9);
    EXPECT_EQ(load_u32(ram, e + 0x0C), 0u);
    res(38, 10, Raw().u16(6).u16(7));
    // The exception leaves the loader part-way through, so the fixture's heap check is turned off
    // before the call.
    check_heap_empty = false;
    EXPECT_THROW(call(func_800FBFF0, 10), Parked);
}

TEST_F(SmallLoaderTest, KindThirtyNineCompositeAndKindThirtyEight) {
    res(39, 1, Raw().u16(4).u16(2));
    res(38, 2, Raw().u16(5).u16(4));
    const std::uint32_t r = call(func_800FC148, 1);
    EXPECT_EQ(load_u32(ram, r), 0x801B0004u);
    // The second halfword names an entry of kind 38, which is loaded on demand and registered
    // under its own kind as well.
    EXPECT_EQ(load_u32(ram, r + 4), entry(38, 2));
    EXPECT_EQ(call(func_800FC148, 1), r);
    // 0xFFFF means no reference, in either halfword, and leaves the matching word zero.
    res(39, 2, Raw().u16(0xFFFF).u16(0xFFFF));
    const std::uint32_t e = call(func_800FC148, 2);
    EXPECT_EQ(load_u32(ram, e), 0u);
    EXPECT_EQ(load_u32(ram, e + 4), 0u);
}

}  // namespace
