// Sound bank directory, lookups by packed id and sound id, bank loading, users, linking and
// unloading.
#include "audio_manager_fixture.hpp"

namespace {
using namespace audio_mgr_test;

constexpr std::uint32_t kDir = 0x1C6B00u;
constexpr std::uint32_t kCount = 0x800C51C0u, kEntries = 0x800C51C4u, kIns = 0x800C51C8u, kSeqs = 0x800C51CCu;

// Bank ids 5, 7 and 5 again. Bank 0's parts lie at these directory offsets.
constexpr std::uint32_t kTableOff = 0x100, kInstOff = 0x400, kSeqOff = 0x500, kWaveOff = 0x900;

// A small cartridge image with three banks, of which only bank 0 has real contents. The
// constructor runs the directory set-up, so a test starts with the entries in place and no bank
// loaded.
struct BankTest : MgrTest {
    BankTest() {
        back_dma_with_rom();
        const std::uint32_t n = 3;
        std::vector<std::uint32_t> dir = {n};
        // The directory is stored by column: nine runs of three words, one word per bank, and not
        // one record per bank. With the count word before it this makes 4 + 108 bytes.
        const std::uint32_t cols[9][3] = {{5, 7, 5},
                                          {kTableOff, 0x200, 0x300},
                                          {kTableOff + 0xB8, 0x210, 0x310},
                                          {kInstOff, 0x220, 0x320},
                                          {kInstOff + 0x40, 0x230, 0x330},
                                          {kSeqOff, 0x240, 0x340},
                                          {0x11, 0x12, 0x13},
                                          {kWaveOff, 0x250, 0x350},
                                          {0x21, 0x22, 0x23}};
        for (const auto& col : cols)
            for (std::uint32_t v : col) dir.push_back(v);
        // The image must be complete before func_800A7A58 runs below, as that call reads the
        // directory through the backed transfers.
        rom_words(kDir, dir);
        // Sound table of bank 0: three records (kinds 2, 1, 10) and one descriptor.
        std::vector<std::uint32_t> table = {0, 20, 3, 20 + 96, 1};
        // Records are eight words: sound id, kind, then a reference. For kinds 1 and 2 the
        // reference packs the bank id in the upper half and an index in the lower half; linking
        // replaces it with an address.
        const std::uint32_t recs[3][8] = {{0x1111, 2, (5u << 16) | 1, 0, 0, 0, 0, 0},
                                          {0x2222, 1, (5u << 16) | 0, 0, 0, 0, 0, 0},
                                          {0x3333, 10, 0xABCD, 0, 0, 0, 0, 0}};
        for (const auto& r : recs)
            for (std::uint32_t v : r) table.push_back(v);
        // The 14 words of the descriptor make 56 bytes and differ from each other, so a copy can
        // be recognised by a single word.
        for (std::uint32_t k = 0; k < 14; ++k) table.push_back(0xD000 + k);
        rom_words(kDir + kTableOff, table);
        rom_words(kDir + kSeqOff, {0x00000005u, 0, 0});  // sequence table header: count 5 at +2
        TARVO_REPLACE(d, func_80004820);
        TARVO_REPLACE(d, func_800047E0);
        TARVO_REPLACE(d, func_800AC75C);
        TARVO_REPLACE(d, func_800AC834);
        call(func_800A7A58);
    }
    // Entries are 16 bytes: id, user mask at +4, state at +8 and the loaded block at +0x0C. A
    // state of 0 means not loaded, 2 loaded but not linked, 1 linked and 3 waiting to be unloaded.
    std::uint32_t entry(std::uint32_t i) { return load_u32(ram, kEntries) + 16 * i; }
};

TEST_F(BankTest, DirectoryColumnsAndTables) {
    EXPECT_EQ(load_u32(ram, kCount), 3u);
    const std::uint32_t dirblk = load_u32(ram, 0x800DBD90u);
    EXPECT_EQ(load_u32(ram, 0x800C4744u), dirblk);           // column 0
    EXPECT_EQ(load_u32(ram, 0x800C4728u), dirblk + 4 * 3 * 8);  // column 8
    // Offsets in the directory are relative to its own start; the set-up adds the cartridge
    // address to them in memory. The id column has to be left out of that, as lookups compare the
    // ids as they are.
    EXPECT_EQ(load_u32(ram, load_u32(ram, 0x800C473Cu)), kDir + kTableOff);
    EXPECT_EQ(load_u32(ram, load_u32(ram, 0x800C4724u) + 8), kDir + 0x350);
    EXPECT_EQ(load_u32(ram, load_u32(ram, 0x800C4744u) + 4), 7u);  // ids are not moved
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load_u32(ram, entry(i)), i == 1 ? 7u : 5u);
        EXPECT_EQ(load_u32(ram, entry(i) + 8), 0u);
    }
    // Nine columns * 3 banks * 4 bytes = 108, then 3 entries * 16 = 48, then one word per bank =
    // 12.
    EXPECT_EQ(allocs[0].size, 108u);
    EXPECT_EQ(allocs[1].size, 48u);
    EXPECT_EQ(allocs[2].size, 12u);
    // Two transfers are needed because the count word gives the size of the second.
    EXPECT_EQ(dmas.at(0).cart, kDir);
    EXPECT_EQ(dmas.at(1).cart, kDir + 4);
    EXPECT_EQ(dmas.at(1).size, 108u);
}

TEST_F(BankTest, DirectoryBlockFailureIsReported) {
    // With no allocation allowed, the directory block itself fails: the call returns 0 and reports
    // once.
    allocs_left = 0;
    EXPECT_EQ(call(func_800A7360), 0u);
    const auto errs = d.calls_of("func_800B1DF0");
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].a[0], 8u);
    EXPECT_EQ(errs[0].a[1], 0x800C9190u);
}

TEST_F(BankTest, TablesFailureFreesAndReports) {
    // The third allocation fails. The entries pointer and the count are cleared along with the
    // free, which is what lets the later func_800A7B6C call find nothing to free a second time.
    allocs_left = 2;  // directory and entries only
    call(func_800A7A58);
    EXPECT_EQ(load_u32(ram, kEntries), 0u);
    EXPECT_EQ(load_u32(ram, kCount), 0u);
    EXPECT_EQ(freed.size(), 1u);
    EXPECT_EQ(d.calls_of("func_800B1DF0").back().a[1], 0x800C91D0u);
    call(func_800A7B6C);  // nothing left to free
    EXPECT_EQ(freed.size(), 1u);
}

TEST_F(BankTest, LookupsByIdAndPackedId) {
    EXPECT_EQ(call(func_800A7A00, 5), entry(0));  // first of the two
    // Only the lower halfword is compared, so 0x70007 still finds bank 7.
    EXPECT_EQ(call(func_800A7A00, 0x70007), entry(1));
    EXPECT_EQ(call(func_800A7A00, 9), 0u);
    const std::uint32_t block = 0x80190000u;
    store_u32(ram, block + 4, 0x80191000u);
    store_u32(ram, block + 0x0C, 0x80192000u);
    // A hand-made block gives bank 1 tables without a load: records from +4, descriptors from
    // +0x0C.
    store_u32(ram, entry(1) + 0x0C, block);
    struct Case {
        std::uint32_t state, packed, rec, desc;
    };
    // Records are 32 bytes and descriptors 56, so index 2 lies 0x40 and 0x70 bytes in. States 2
    // and 3 still resolve because the block exists in both; state 0 gives null, and so do an
    // unknown bank and the packed id 0xFFFFFFFF.
    for (const Case& c : {Case{0, (7u << 16) | 2, 0, 0}, Case{2, (7u << 16) | 2, 0x80191040u, 0x80192070u},
                          Case{3, (7u << 16) | 3, 0x80191060u, 0x801920A8u}, Case{1, 0xFFFFFFFFu, 0, 0},
                          Case{1, (8u << 16) | 1, 0, 0}}) {
        store_u32(ram, entry(1) + 8, c.state);
        EXPECT_EQ(call(func_800A7BE4, c.packed), c.rec) << c.state;
        EXPECT_EQ(call(func_800A7CCC, c.packed), c.desc) << c.state;
    }
}

TEST_F(BankTest, LoadRequestLinkReleaseUnload) {
    EXPECT_EQ(call(func_800A822C, 5, 3), 1u);
    const std::uint32_t e = entry(0);
    // Users are bits: user 3 sets 1 << 3 = 8.
    EXPECT_EQ(load_u32(ram, e + 4), 8u);
    EXPECT_EQ(load_u32(ram, e + 8), 2u);
    const std::uint32_t b = load_u32(ram, e + 0x0C);
    ASSERT_NE(b, 0u);
    // The table arrives with offsets from its own start, which the load turns into addresses: 20
    // for the records, and 20 + 3 * 32 = 116 for the descriptors.
    EXPECT_EQ(load_u32(ram, b + 4), b + 20);
    EXPECT_EQ(load_u32(ram, b + 0x0C), b + 116);
    // Sequence table: the 12-byte header from pool 3, freed, then 12 + 8 x 5 bytes.
    bool header = false, full = false;
    // The size of the sequence table depends on the count in its header, so the header is fetched
    // into a block of its own first. Five sequences give 12 + 8 * 5 = 52 bytes.
    for (const Alloc& a : allocs) {
        header |= a.zone == 3 && a.size == 12;
        full |= a.zone == 2 && a.size == 52;
    }
    EXPECT_TRUE(header);
    EXPECT_TRUE(full);
    const auto ins = d.calls_of("func_80004820");
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].a[0], load_u32(ram, load_u32(ram, kIns)));
    EXPECT_EQ(ins[0].a[1], kDir + kWaveOff);
    const auto seq = d.calls_of("func_800047E0");
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(seq[0].a[0], load_u32(ram, load_u32(ram, kSeqs)));
    EXPECT_EQ(seq[0].a[1], kDir + kSeqOff);

    // Linking is a separate pass over the banks, which moves state 2 to 1. A reference may name
    // another bank, so it can only be resolved once the banks it needs are in memory.
    EXPECT_EQ(call(func_800A82D8), 1u);
    EXPECT_EQ(load_u32(ram, e + 8), 1u);
    const std::uint32_t recs = b + 20;
    EXPECT_EQ(load_u32(ram, recs + 0x08), recs + 32);           // kind 2 -> record 1 of bank 5
    EXPECT_EQ(load_u32(ram, recs + 32 + 0x08), b + 116);       // kind 1 -> descriptor 0
    EXPECT_EQ(load_u32(ram, recs + 64 + 0x08), 0u);            // kind 10: cleared and reported
    EXPECT_EQ(d.calls_of("func_800B1DF0").back().a[0], 19u);
    EXPECT_EQ(d.calls_of("func_800B1DF0").back().a[1], 0x800C91F0u);
    const auto prep = d.calls_of("func_800AC75C");
    ASSERT_EQ(prep.size(), 1u);
    EXPECT_EQ(prep[0].a[1], b + 116);
    // The third argument is the first byte after the single descriptor: 20 + 96 + 56 = 172 bytes
    // into the block.
    EXPECT_EQ(prep[0].a[2], b + 20 + 96 + 56);
    EXPECT_EQ(load_u32(ram, prep[0].a[0] + 4), 0xD001u);  // a copy of the descriptor
    EXPECT_EQ(call(func_800A7C4C, 0x2222), recs + 32);
    EXPECT_EQ(call(func_800A7C4C, 0x4444), 0u);

    // Dropping the last user only marks the bank with state 3; the block stays until the next
    // func_800A82D8 pass.
    call(func_800A7FD4, 3);
    EXPECT_EQ(load_u32(ram, e + 8), 3u);
    // A new user before that pass puts the bank back to state 1 with the same block, so nothing is
    // loaded or linked again.
    EXPECT_EQ(call(func_800A822C, 5, 1), 1u);  // taken back before the pass
    EXPECT_EQ(load_u32(ram, e + 8), 1u);
    EXPECT_EQ(load_u32(ram, e + 0x0C), b);
    call(func_800A7FB8);
    EXPECT_EQ(load_u32(ram, e + 4), 0u);
    EXPECT_EQ(load_u32(ram, e + 8), 3u);
    EXPECT_EQ(load_u32(ram, entry(1) + 8), 0u);  // banks not loaded stay as they are
    // The same pass that links also unloads. func_800AC834 gets the descriptor while the block
    // still exists, and the entry is then cleared to state 0.
    EXPECT_EQ(call(func_800A82D8), 1u);
    EXPECT_EQ(load_u32(ram, e + 8), 0u);
    EXPECT_EQ(load_u32(ram, e + 0x0C), 0u);
    ASSERT_EQ(d.count("func_800AC834"), 1u);
    EXPECT_EQ(d.calls_of("func_800AC834")[0].a[0], b + 116);
    EXPECT_EQ(freed.size(), 4u);  // sequence header, then block, instruments, sequences
    EXPECT_EQ(freed[1], b);
}

TEST_F(BankTest, FailedLoadGivesBackWhatItTook) {
    allocs_left = 2;  // sound table and instrument bank, then the header fails
    EXPECT_EQ(call(func_800A822C, 7, 0xFFFFFFFFu), 0u);
    const std::uint32_t e = entry(1);
    // The user 0xFFFFFFFF sets the whole mask instead of a single bit, and the mask stays set
    // after the failure. The state and the block pointer are what tell that the bank isn't loaded,
    // and both blocks taken before the failure are freed.
    EXPECT_EQ(load_u32(ram, e + 4), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, e + 8), 0u);
    EXPECT_EQ(load_u32(ram, e + 0x0C), 0u);
    EXPECT_EQ(freed.size(), 2u);
    EXPECT_EQ(call(func_800A822C, 9, 0), 0u);  // no such bank
    EXPECT_EQ(call(func_800A8058, 7), 0u);     // no block
    EXPECT_EQ(call(func_800A83A4, 9), 0u);
}

}  // namespace
