// Script variable blocks: value sizes, resets to initial values, value-log registration and the
// copy of a variable set into one buffer.
#include "script_core_fixture.hpp"

namespace {
using namespace script_core_test;

// Builds script-variable blocks by hand in emulated memory, runs the translated routines on them
// and compares the bytes left behind. A handle leads to a descriptor, which leads to the layout
// (defaults, entry table, size), and to a block record that names the object's own initial values
// and its current values. Tests that read variables call layout() or reset_layout() first, then
// change single words to reach one branch. Where the order of calls matters, the routines called
// are replaced by recording doubles. The addresses lie 0x1000 apart, which keeps the blocks from
// overlapping.
constexpr std::uint32_t kHandle = 0x80200000u, kDesc = 0x80201000u, kBlock = 0x80202000u, kLayout = 0x80203000u,
                        kDefaults = 0x80204000u, kEntries = 0x80205000u, kInitial = 0x80206000u,
                        kCurrent = 0x80207000u;

// One row of the entry table, 16 bytes in memory, with the tag in the upper half of its word. Tag
// 0 keeps a variable out of the log; level 0 keeps it out of the tagged reset.
struct Entry {
    std::uint32_t offset, type, tag, level;
};

class ScriptVarsTest : public ScriptCoreTest {
protected:
    void SetUp() override { type_entry(20, 41); }
    // Writes the whole pointer chain. Both run record slots stay 0, and so does the block record's
    // second word, so resets read the layout's defaults until a test stores kInitial there.
    void layout(const std::vector<Entry>& entries, std::uint32_t size = 32) {
        ram.put_words(kHandle, {kDesc, 0, 0, kBlock});
        ram.put_words(kDesc + 8, {kLayout});
        ram.put_words(kLayout, {kDefaults, kEntries, size});
        store_u8(ram, kLayout + 12, static_cast<std::uint8_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            ram.put_words(kEntries + 16 * i, {e.offset, e.type, e.tag << 16, e.level});
        }
        // The record points at the descriptor's layout field, not at the layout itself, so
        // clearing kDesc + 8 later takes the layout away from an existing block.
        ram.put_words(kBlock, {kDesc + 8, 0, kCurrent});
        // The fills tell the source of a byte: at offset 5, 0xA5 comes from the defaults, 0x65
        // from the initial block, and 0x11 means untouched.
        for (std::uint32_t i = 0; i < size; ++i) {
            store_u8(ram, kDefaults + i, static_cast<std::uint8_t>(0xA0 + i));
            store_u8(ram, kInitial + i, static_cast<std::uint8_t>(0x60 + i));
            store_u8(ram, kCurrent + i, 0x11);
        }
    }
    // byte, list, word and an array of two words whose count lies in the defaults.
    void reset_layout() {
        // The array at 12 has an 8-byte head with the count at its byte 4, hence offset 16. Count
        // 2 gives 8 + 2 * 4 = 16 bytes, so it covers 12 to 27. The initial block gets count 0, so
        // a size read from the wrong block would show.
        layout({{0, 0, 0, 0}, {4, 10, 0, 2}, {8, 6, 0, 5}, {12, 20, 0, 3}});
        store_u8(ram, kDefaults + 16, 2);
        store_u8(ram, kInitial + 16, 0);
    }
    std::vector<std::uint8_t> current(std::uint32_t n = 32) const {
        std::vector<std::uint8_t> v;
        for (std::uint32_t i = 0; i < n; ++i) v.push_back(load_u8(ram, kCurrent + i));
        return v;
    }
    // Expected bytes: from the block at `src` over the ranges given, 0x11 elsewhere.
    std::vector<std::uint8_t> expect(std::uint32_t src, std::initializer_list<std::pair<int, int>> ranges) const {
        std::vector<std::uint8_t> v(32, 0x11);
        for (auto [from, to] : ranges)
            for (int i = from; i < to; ++i) v[i] = load_u8(ram, src + i);
        return v;
    }
};

// Type 10 takes 4 + 4 * count, types 18, 20 and 23 take 8 + 4 * count, and type 19 takes 8 + 12 *
// count, so 3 gives 44. Count 0x103 on type 20 gives 20, that is 8 + 4 * 3: the low byte alone
// counts. Types 24 and 0xFFFFFFFF give 0.
TEST_F(ScriptVarsTest, ValueSizesByType) {
    struct Case {
        std::uint32_t type, count, size;
    } cases[] = {{0, 9, 1},  {2, 0, 1},   {3, 0, 2},   {4, 0, 2},  {5, 0, 4},  {9, 0, 4},   {10, 0, 4},
                 {10, 3, 16}, {11, 7, 12}, {12, 0, 4}, {17, 0, 4}, {18, 2, 16}, {20, 0x103, 20},
                 {23, 1, 12}, {19, 3, 44}, {24, 5, 0}, {0xFFFFFFFFu, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(call(func_80042E90, c.type, c.count), c.size) << "type " << c.type << " count " << c.count;
    call(func_80042E90, 19, 0x205);
    EXPECT_EQ(reg_u32(&ctx, v1), 5u) << "the vector list leaves its count in v1";
}

TEST_F(ScriptVarsTest, LevelResetCopiesEntriesAtOrAboveTheLevelAndAlwaysMarksLists) {
    reset_layout();
    // Level 3 takes the word (level 5) and the array (level 3), bytes 8 to 27, and passes over the
    // byte with level 0. The list is touched although its level 2 is below the limit.
    call(func_800423D8, kHandle, 3);
    auto v = expect(kDefaults, {{8, 28}});
    // A list is marked, not copied: its first byte becomes 0, the second comes from the source
    // block, and bytes 6 and 7 keep 0x11.
    v[4] = 0;
    v[5] = 0xA5;
    EXPECT_EQ(current(), v);
    call(func_800423D8, kHandle, 0);
    auto all = expect(kDefaults, {{0, 1}, {8, 28}});
    all[4] = 0;
    all[5] = 0xA5;
    EXPECT_EQ(current(), all) << "level 0 copies every entry except the list";
}

TEST_F(ScriptVarsTest, ResetsReadTheObjectsOwnInitialBlockButSizeArraysFromTheDefaults) {
    reset_layout();
    store_u32(ram, kBlock + 4, kInitial);
    call(func_800423D8, kHandle, 0);
    // The array's size still follows count 2 from the defaults. With the initial block's count 0,
    // the copy would stop after the 8-byte head and leave bytes 20 to 27 at 0x11.
    auto v = expect(kInitial, {{0, 1}, {8, 28}});
    v[4] = 0;
    v[5] = 0x65;
    EXPECT_EQ(current(), v);
}

TEST_F(ScriptVarsTest, TaggedResetCopiesEveryEntryWithALevelListsIncluded) {
    reset_layout();
    // No level is passed; an entry takes part when its own level is not 0. The list is copied
    // whole here, bytes 4 to 7, unlike in the level reset.
    call(func_800425AC, kHandle);
    EXPECT_EQ(current(), expect(kDefaults, {{4, 28}}));
}

TEST_F(ScriptVarsTest, WholeBlockCopyAndMissingRecords) {
    reset_layout();
    call(func_80042554, kHandle);
    EXPECT_EQ(current(), expect(kDefaults, {{0, 32}}));
    // First the block record is missing, then the handle itself. Each routine has to return before
    // it follows the zero address, and the values stay as the whole-block copy left them.
    store_u32(ram, kHandle + 12, 0);
    for (TranslatedFunc f : {func_80042554, func_800425AC, func_800427E0}) call(f, kHandle);
    call(func_800423D8, kHandle, 0);
    for (TranslatedFunc f : {func_80042554, func_800425AC, func_800427E0}) call(f, 0);
    call(func_800423D8, 0, 0);
    EXPECT_EQ(current(), expect(kDefaults, {{0, 32}}));
}

// The value log by type: which routine, with (value, tag) or (value, size, tag).
TEST_F(ScriptVarsTest, OneValueGoesToTheLogRoutineOfItsType) {
    TARVO_REPLACE(doubles, func_8007DB70);
    TARVO_REPLACE(doubles, func_8007DBAC);
    TARVO_REPLACE(doubles, func_8007DBE8);
    TARVO_REPLACE(doubles, func_8007DC60);
    TARVO_REPLACE(doubles, func_8007DDE0);
    struct Case {
        std::uint32_t type;
        const char* routine;  // nullptr: not logged
        std::uint32_t size;
    } cases[] = {{0, "func_8007DB70", 0},  {2, "func_8007DB70", 0},  {3, "func_8007DBAC", 0},
                 {5, "func_8007DBE8", 0},  {7, "func_8007DBE8", 0},  {8, "func_8007DC60", 0},
                 {9, "func_8007DC60", 0},  {10, nullptr, 0},         {11, "func_8007DDE0", 12},
                 {12, "func_8007DC60", 0}, {13, "func_8007DC60", 0}, {14, "func_8007DBE8", 0},
                 {15, "func_8007DC60", 0}, {16, "func_8007DBE8", 0}, {17, "func_8007DBE8", 0},
                 {18, nullptr, 0},         {19, nullptr, 0},         {23, nullptr, 0},
                 {24, "func_8007DDE0", 0}, {40, "func_8007DDE0", 0}};
    // The call list grows over all passes, so its length before the call tells a logged type from
    // a skipped one. The address differs by type, which ties the recorded argument to this pass.
    for (const Case& c : cases) {
        const std::size_t before = doubles.calls().size();
        call(func_800426F4, 0x80250000u + c.type, c.type, 0x1234);
        const auto& calls = doubles.calls();
        if (c.routine == nullptr) {
            EXPECT_EQ(calls.size(), before) << "type " << c.type;
            continue;
        }
        ASSERT_EQ(calls.size(), before + 1) << "type " << c.type;
        const Call& k = calls.back();
        EXPECT_EQ(k.name, c.routine) << "type " << c.type;
        EXPECT_EQ(k.a[0], 0x80250000u + c.type);
        // This routine alone takes a size between address and tag: 12 for type 11, and 0 for types
        // 24 and 40.
        if (k.name == "func_8007DDE0") {
            EXPECT_EQ(k.a[1], c.size) << "type " << c.type;
            EXPECT_EQ(k.a[2], 0x1234u);
        } else {
            EXPECT_EQ(k.a[1], 0x1234u) << "type " << c.type;
        }
    }
}

TEST_F(ScriptVarsTest, TaggedVariablesAreLoggedArraysElementByElement) {
    type_entry(21, 41);
    // Tag 0 keeps the word at 4 out of the log. The array at 16 names element type 11 in its first
    // word and has count 2; its elements follow the 8-byte head, 12 bytes apart, at 24 and 36, and
    // carry the array's tag 7. The array at 60 has count 0 and logs nothing.
    layout({{0, 0, 5, 0}, {4, 6, 0, 0}, {8, 8, 9, 0}, {16, 21, 7, 0}, {60, 20, 3, 0}}, 80);
    ram.put_words(kCurrent + 16, {11, 0});
    store_u8(ram, kCurrent + 20, 2);
    ram.put_words(kCurrent + 60, {6, 0});
    store_u8(ram, kCurrent + 64, 0);
    std::vector<std::array<std::uint32_t, 3>> seen;
    TARVO_REPLACE(doubles, func_800426F4, [&](std::uint8_t*, cpu_context* c) {
        seen.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2)});
    });
    call(func_800427E0, kHandle);
    const std::vector<std::array<std::uint32_t, 3>> want = {
        {kCurrent, 0, 5}, {kCurrent + 8, 8, 9}, {kCurrent + 24, 11, 7}, {kCurrent + 36, 11, 7}};
    EXPECT_EQ(seen, want);
    store_u32(ram, kDesc + 8, 0);
    seen.clear();
    call(func_800427E0, kHandle);
    EXPECT_TRUE(seen.empty()) << "no layout, nothing logged";
}

TEST_F(ScriptVarsTest, ClearingTheRunRecordsClearsThePendingTargetFirst) {
    // The second run record slot is 0, so the first call below clears one record, not two.
    ram.put_words(kHandle, {kDesc, 0x80210000u, 0, kBlock});
    TARVO_REPLACE(doubles, func_80050BF4);
    TARVO_REPLACE(doubles, func_80044688);
    TARVO_REPLACE(doubles, func_800425AC);
    call(func_800429B0, kHandle);
    EXPECT_EQ(doubles.call_names(),
              (std::vector<std::string>{"func_80050BF4", "func_80044688", "func_800425AC"}));
    EXPECT_EQ(doubles.calls()[0].a[0], 0u);
    EXPECT_EQ(doubles.calls()[0].a[1], 0u);
    EXPECT_EQ(doubles.calls()[1].a[0], 0x80210000u);
    EXPECT_EQ(doubles.calls()[2].a[0], kHandle);
    // With both slots filled, two more records are cleared, which takes the clear calls from one
    // to three. The call adds three entries in all, hence the total of six.
    store_u32(ram, kHandle + 8, 0x80220000u);
    call(func_80042A18, kHandle);
    ASSERT_EQ(doubles.calls_of("func_80044688").size(), 3u);
    EXPECT_EQ(doubles.calls_of("func_80044688")[2].a[0], 0x80220000u);
    call(func_800429B0, 0);
    EXPECT_EQ(doubles.calls().size(), 6u) << "a zero handle does nothing";
}

TEST_F(ScriptVarsTest, RestartsClearTheRunRecordsBeforeTheReset) {
    ram.put_words(kHandle, {kDesc, 0x80210000u, 0, kBlock});
    TARVO_REPLACE(doubles, func_80050BF4);
    TARVO_REPLACE(doubles, func_80044688);
    TARVO_REPLACE(doubles, func_80042554);
    TARVO_REPLACE(doubles, func_800423D8);
    // Both restarts begin with the same two steps and differ in the reset: this one copies the
    // whole block, the next hands its level 3 on to the level reset.
    call(func_800429E4, kHandle);
    call(func_80042A34, kHandle, 3);
    EXPECT_EQ(doubles.call_names(),
              (std::vector<std::string>{"func_80050BF4", "func_80044688", "func_80042554",
                                        "func_80050BF4", "func_80044688", "func_800423D8"}));
    EXPECT_EQ(doubles.calls_of("func_80042554")[0].a[0], kHandle);
    const auto reset = doubles.calls_of("func_800423D8");
    EXPECT_EQ(reset[0].a[0], kHandle);
    EXPECT_EQ(reset[0].a[1], 3u);
    call(func_800429E4, 0);
    call(func_80042A34, 0, 3);
    EXPECT_EQ(doubles.calls().size(), 6u) << "a zero handle does nothing";
}

// A copy: the header, two run records each with its run state, the block record, the current
// values and the object's own initial values, in that order after the header.
TEST_F(ScriptVarsTest, CopyLaysOutTheVariableSetInOneBuffer) {
    reset_layout();
    constexpr std::uint32_t kScript1 = 0x80230000u, kScript2 = 0x80231000u, kBuf = 0x80240000u;
    constexpr std::uint32_t kSrcRun1 = 0x80232000u;
    // Fills the descriptor's first two words and leaves the layout address at kDesc + 8 in place.
    // A script needs a nonzero word at +4 to get a run record, and its byte at +12 decides whether
    // a run state follows.
    ram.put_words(kDesc, {kScript1, kScript2});
    ram.put_words(kScript1, {0, 1, 0x80233000u});
    store_u8(ram, kScript1 + 12, 1);
    ram.put_words(kScript2, {0, 1, 0x80234000u});
    store_u8(ram, kScript2 + 12, 0);
    // Only the first source record exists. Its +0x14 word gives the first copy its position, while
    // the second starts at its script's own address.
    store_u32(ram, kHandle + 4, kSrcRun1);
    store_u32(ram, kSrcRun1 + 0x14, 0x80235000u);
    store_u32(ram, kBlock + 4, kInitial);
    store_u8(ram, 0x800E6228u, 0x3C);
    store_u8(ram, 0x800E1B2Cu, 0x5D);
    // The 0xEE fill proves that zero fields were written by the copy, and it exposes a write past
    // the end.
    for (std::uint32_t i = 0; i < 0x200; ++i) store_u8(ram, kBuf + i, 0xEE);

    // The header takes 20 and the one run record 184, which makes 204; then come 32 current bytes,
    // 12 for the block record and 32 initial bytes, 280 in all. The copy below ends earlier, at 20
    // + 104 + 24 + 12 + 64 = 224.
    EXPECT_EQ(call(func_80042E24, kHandle), 204u + 32 + 12 + 32) << "the source has one run record";
    call(func_80042C48, kHandle, kBuf);

    const std::uint32_t run1 = kBuf + 0x14, state1 = run1 + 24, run2 = state1 + 80, block = run2 + 24,
                        values = block + 12, initial = values + 32;
    EXPECT_EQ(word(kBuf), kDesc);
    EXPECT_EQ(word(kBuf + 4), run1);
    EXPECT_EQ(word(kBuf + 8), run2);
    EXPECT_EQ(word(kBuf + 12), block);
    // First record: position from the source record, a run state with the saved bytes.
    EXPECT_EQ(word(run1), kDesc);
    EXPECT_EQ(word(run1 + 4), 0u);
    EXPECT_EQ(word(run1 + 0x08), 0x80235000u);
    EXPECT_EQ(word(run1 + 0x0C), 0x80235000u);
    EXPECT_EQ(word(run1 + 0x10), state1);
    EXPECT_EQ(word(run1 + 0x14), 0x80235000u);
    for (std::uint32_t i = 0; i < 78; ++i) ASSERT_EQ(load_u8(ram, state1 + i), 0u) << i;
    EXPECT_EQ(load_u8(ram, state1 + 78), 0x3Cu);
    EXPECT_EQ(load_u8(ram, state1 + 79), 0x5Du);
    // Second record: no run state (its flag is 0), the script's own start.
    EXPECT_EQ(word(run2), kDesc + 4);
    EXPECT_EQ(word(run2 + 0x10), 0u);
    EXPECT_EQ(word(run2 + 0x08), 0x80234000u);
    EXPECT_EQ(word(run2 + 0x14), 0x80234000u);
    // The block record and its two value blocks.
    EXPECT_EQ(word(block), kDesc + 8);
    EXPECT_EQ(word(block + 4), initial);
    EXPECT_EQ(word(block + 8), values);
    // Both value blocks hold the initial values. The source's current bytes are 0x11, so copying
    // those would fail here.
    for (std::uint32_t i = 0; i < 32; ++i) {
        ASSERT_EQ(load_u8(ram, initial + i), load_u8(ram, kInitial + i)) << i;
        ASSERT_EQ(load_u8(ram, values + i), load_u8(ram, kInitial + i)) << i;
    }
    EXPECT_EQ(load_u8(ram, initial + 32), 0xEEu) << "nothing past the copy is written";
}

TEST_F(ScriptVarsTest, CopySizeByRecords) {
    // An empty layout adds nothing to the size, not even its block record. Each filled slot adds
    // 184 (20, 204, 388), and size 40 adds 40 + 12 = 52, counted once because no initial block is
    // set.
    layout({}, 0);
    EXPECT_EQ(call(func_80042E24, 0), 0u);
    EXPECT_EQ(call(func_80042E24, kHandle), 20u);
    store_u32(ram, kHandle + 8, 1);
    EXPECT_EQ(call(func_80042E24, kHandle), 204u);
    store_u32(ram, kHandle + 4, 1);
    EXPECT_EQ(call(func_80042E24, kHandle), 388u);
    store_u32(ram, kHandle + 8, 0);
    store_u32(ram, kLayout + 8, 40);
    EXPECT_EQ(call(func_80042E24, kHandle), 204u + 52);
}

TEST_F(ScriptVarsTest, RunRecordNeedsAScriptAndARunStateNeedsItsFlag) {
    constexpr std::uint32_t kCursor = 0x80260000u, kField = 0x80261000u, kScript = 0x80262000u;
    // The cursor is a word in memory holding the next free address. A refusal returns 0 and leaves
    // it alone; a success returns the old address and moves it by 24, with nothing added for a run
    // state when the flag is 0.
    store_u32(ram, kCursor, 0x80270000u);
    store_u32(ram, kField, kScript);
    EXPECT_EQ(call(func_80042BB4, kCursor, kField, 1), 0u);
    EXPECT_EQ(word(kCursor), 0x80270000u);
    EXPECT_EQ(call(func_80042B30, kCursor, 0x100), 0u) << "only the low byte of the flag counts";
    EXPECT_EQ(word(kCursor), 0x80270000u);
    ram.put_words(kScript, {0, 1, 0x80263000u});
    EXPECT_EQ(call(func_80042BB4, kCursor, kField, 0), 0x80270000u);
    EXPECT_EQ(word(kCursor), 0x80270000u + 24);
    EXPECT_EQ(word(0x80270000u + 0x14), 0x80263000u);
    EXPECT_EQ(word(0x80270000u + 0x08), 0u) << "positions are set by the copy, not here";
}
}  // namespace

namespace {
using namespace script_core_test;

// A source whose run record outlived its script (the script's +0x04 word is 0 now): the copy
// makes no record and writes nothing through the missing one.
TEST_F(ScriptCoreTest, CopyWithoutARunRecordForTheSourcesRecord) {
    constexpr std::uint32_t kSrc = 0x80200000u, kDesc = 0x80201000u, kScript = 0x80202000u, kBuf = 0x80240000u;
    ram.put_words(kSrc, {kDesc, 0x80203000u, 0, 0});
    // The layout word is 0 and the source has no block record either, so all three addresses in
    // the copied header must come out as 0.
    ram.put_words(kDesc, {kScript, 0, 0});
    ram.put_words(kScript, {0, 0, 0x80204000u});
    store_u32(ram, 0x80203000u + 0x14, 0x80205000u);
    call(func_80042C48, kSrc, kBuf);
    EXPECT_EQ(word(kBuf), kDesc);
    EXPECT_EQ(word(kBuf + 4), 0u);
    EXPECT_EQ(word(kBuf + 8), 0u);
    EXPECT_EQ(word(kBuf + 12), 0u);
    call(func_80042C48, 0, kBuf);
    call(func_80042C48, kSrc, 0);
}
}  // namespace
