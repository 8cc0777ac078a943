// Model records: creation and initialisation, adding parts into free slots, the part records
// and the accessors of parts and their elements.
#include "model_fixture.hpp"

namespace {

using namespace model_test;

TEST_F(ModelTest, CreationAllocatesTheRecordThenItsFourArrays) {
    const std::uint32_t k = call(func_80080CE4, 5, 3);
    // 68 bytes for the record, then two slot arrays of 3 * 4 = 12 bytes and two vertex arrays of 5
    // * 12 = 60 bytes.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{68, 12, 12, 60, 60}));
    EXPECT_EQ(load_u32(ram, k + 0x34), 5u);
    EXPECT_EQ(load_u32(ram, k + 0x38), 3u);
    for (std::uint32_t off : {0x00u, 0x04u, 0x0Cu, 0x10u}) EXPECT_NE(load_u32(ram, k + off), 0u) << off;
    EXPECT_NE(load_u32(ram, k + 0x0C), load_u32(ram, k + 0x10));
}

TEST_F(ModelTest, CreationWithNoVerticesLeavesTheirArraysZero) {
    const std::uint32_t k = call(func_80080CE4, 0, 2);
    EXPECT_EQ(load_u32(ram, k + 0x00), 0u);
    EXPECT_EQ(load_u32(ram, k + 0x04), 0u);
    EXPECT_NE(load_u32(ram, k + 0x0C), 0u);
}

TEST_F(ModelTest, InitialisationFreesTheSlotsAndSetsTheDefaults) {
    const std::uint32_t k = call(func_80080CE4, 4, 3);
    const std::uint32_t kinds = load_u32(ram, k + 0x0C);
    ram.put_words(kinds, {7, 8, 9, 0xABCD});  // the fourth word lies past the slots
    ram.put_words(k + 0x14, {1, 2, 3, 4, 5});
    // Both halfwords start as all ones, so a clear that is too wide would show at +0x30.
    store_u32(ram, k + 0x30, 0xFFFFFFFFu);
    store_u32(ram, k + 0x40, 6);
    // A huge vertex count makes a mix-up of the two counts obvious, because the clearing loop
    // would then run far past the guard word.
    call(func_80080D78, k, 0x77777777u, 3);  // a1 is not read
    EXPECT_EQ(load_u32(ram, kinds + 0), 0u);
    EXPECT_EQ(load_u32(ram, kinds + 8), 0u);
    EXPECT_EQ(load_u32(ram, kinds + 12), 0xABCDu);
    EXPECT_EQ(load_u32(ram, k + 0x14), 0u);
    EXPECT_EQ(load_u32(ram, k + 0x18), 2u) << "edges are left alone";
    EXPECT_EQ(load_u32(ram, k + 0x20), 0u);
    EXPECT_EQ(load_u32(ram, k + 0x24), 0u);
    EXPECT_EQ(load_f32(ram, k + 0x28), 1.0f);
    EXPECT_EQ(load_f32(ram, k + 0x2C), 16384.0f);
    EXPECT_EQ(load_u16(ram, k + 0x30), 0xFFFFu) << "only the halfword at +0x32 is cleared";
    EXPECT_EQ(load_u16(ram, k + 0x32), 0u);
    EXPECT_EQ(load_u32(ram, k + 0x40), 0u);
}

TEST_F(ModelTest, PartsFillTheLowestFreeSlotsAndAFullModelTakesNoMore) {
    // The address w receives the index of the slot that was taken, while the part record comes
    // back as the return value.
    const std::uint32_t k = model(4, 3), w = 0x80100000u;
    struct Add { TranslatedFunc f; std::uint32_t kind; };
    const Add adds[] = {{func_8007F6F0, 1}, {func_8007F858, 5}, {func_8007F948, 7}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t r = call(adds[i].f, k, w, 2, 1);
        EXPECT_EQ(load_u32(ram, w), i);
        EXPECT_EQ(kind(k, i), adds[i].kind);
        EXPECT_EQ(record(k, i), r);
    }
    // A marker in w and an empty size list show that a refused add has no side effects.
    store_u32(ram, w, 0xDEADu);
    sizes.clear();
    // A full model answers with its slot count, 3. A caller has to tell this from a record
    // address, because w is not written in this case.
    EXPECT_EQ(call(func_8007FB8C, k, w, 2), 3u);
    EXPECT_EQ(load_u32(ram, w), 0xDEADu);
    EXPECT_TRUE(sizes.empty()) << "nothing is allocated";
    // A freed slot in the middle is taken next.
    store_u32(ram, load_u32(ram, k + 0x0C) + 4, 0);
    const std::uint32_t r = call(func_8007FD00, k, w, 2);
    EXPECT_EQ(load_u32(ram, w), 1u);
    EXPECT_EQ(kind(k, 1), 9u);
    EXPECT_EQ(record(k, 1), r);
    // A 12-byte record and 2 elements of 16 bytes. The list was cleared before the refused add, so
    // these two requests belong to the add into the freed slot alone.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{12, 32}));
}

TEST_F(ModelTest, TrianglePartRecord) {
    struct Case { std::uint32_t second, kept; };
    for (const Case c : {Case{0, 1}, Case{3, 3}}) {
        sizes.clear();
        const std::uint32_t r = call(func_8007F77C, 5, c.second);
        // The record takes 40 bytes, three arrays take 5 * 12 = 60 each, and the last takes 8
        // bytes per kept entry: 8 when a second count of 0 is raised to 1, and 24 when it is 3.
        EXPECT_EQ(sizes, (std::vector<std::uint32_t>{40, 60, 60, 60, 8 * c.kept}));
        EXPECT_EQ(load_u32(ram, r + 0x04), 5u);
        EXPECT_EQ(load_u32(ram, r + 0x08), c.kept);
        for (std::uint32_t off : {0x0Cu, 0x10u, 0x14u, 0x18u}) EXPECT_NE(load_u32(ram, r + off), 0u);
        EXPECT_EQ(load_u32(ram, r + 0x1C), 0u);
        EXPECT_EQ(load_u32(ram, r + 0x20), 0u);
        // The word at +0x24 is the box index of a kind 1 part, and -1 means that no box has been
        // given yet.
        EXPECT_EQ(load_s32(ram, r + 0x24), -1);
    }
}

TEST_F(ModelTest, TriangleAddPassesBothCountsToTheRecordMaker) {
    const std::uint32_t k = model(4, 2);
    // The record maker is replaced after the model is built. Its made-up address must come back
    // from the add unchanged, which shows that the add returns the maker's result.
    TARVO_REPLACE(doubles, func_8007F77C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80300000u); });
    EXPECT_EQ(call(func_8007F6F0, k, 0x80100000u, 6, 2), 0x80300000u);
    const auto m = doubles.calls_of("func_8007F77C");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].a[0], 6u);
    EXPECT_EQ(m[0].a[1], 2u);
}

TEST_F(ModelTest, ListAndElementRecords) {
    // The three offsets differ per record type: where the element count, the array pointer and the
    // box index are kept. The expected sizes are for 7 elements of 4, 12 or 16 bytes, giving 28,
    // 84 or 112.
    struct Case { TranslatedFunc f; std::vector<std::uint32_t> sizes; std::uint32_t count_at, array_at, box_at; };
    const Case cases[] = {
        {func_8007F8E0, {20, 28}, 0x0C, 0x04, 0x10},
        {func_8007F9D0, {12, 84}, 0x04, 0x00, 0x08},
        {func_8007FC14, {12, 84}, 0x04, 0x00, 0x08},
        {func_8007FD88, {12, 112}, 0x04, 0x00, 0x08},
    };
    for (const Case& c : cases) {
        sizes.clear();
        const std::uint32_t r = call(c.f, 7);
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(load_u32(ram, r + c.count_at), 7u);
        EXPECT_NE(load_u32(ram, r + c.array_at), 0u);
        EXPECT_EQ(load_s32(ram, r + c.box_at), -1);
    }
}

// A model whose slot 1 holds an element part of 12- or 16-byte elements at `array`.
class ModelAccessTest : public ModelTest {
protected:
    std::uint32_t k = 0, part = 0x80110000u, array = 0x80120000u;
    void SetUp() override {
        ModelTest::SetUp();
        k = model(4, 2);
        store_u32(ram, load_u32(ram, k + 0x0C) + 4, 7);
        store_u32(ram, load_u32(ram, k + 0x10) + 4, part);
        ram.put_words(part, {array, 3, 0xFFFFFFFFu});
    }
};

TEST_F(ModelAccessTest, TwelveByteElementFields) {
    struct Case { TranslatedFunc set; TranslatedFunc get; std::uint32_t offset; };
    // The field at offset 0 has no getter in this table, so the null entry makes the loop check
    // its setter through memory alone.
    const Case cases[] = {{func_8007FA28, func_8007FA54, 8}, {func_8007FA80, nullptr, 0}, {func_8007FB1C, func_8007FB60, 4}};
    for (const Case& c : cases) {
        call(c.set, k, 1, 2, 0x1234u + c.offset);
        // Element 2 starts at 2 * 12 = 24. Adding the field offset to the stored value keeps a
        // write to the wrong field from passing.
        EXPECT_EQ(load_u32(ram, array + 24 + c.offset), 0x1234u + c.offset);
        if (c.get) { EXPECT_EQ(call(c.get, k, 1, 2), 0x1234u + c.offset); }
    }
    store_f32(ram, array + 12, 2.5f);
    // The result comes back in floating-point register 0, which is zeroed first so that a stale
    // value cannot pass for the element's 2.5.
    set_fpr_f32(&ctx, 0, 0.0f);
    call(func_8007FAAC, k, 1, 1);
    EXPECT_EQ(fpr_f32(&ctx, 0), 2.5f);
    EXPECT_EQ(call(func_8007FB48, k, 1), 3u);
}

TEST_F(ModelAccessTest, CountsOfEveryElementKindAndTheThirdWordOfAPair) {
    // Slot 1 stays kind 7 for all three calls, so these functions return the word at +0x04 of the
    // part without refusing a kind.
    for (TranslatedFunc count : {func_8007FB48, func_8007FC6C, func_8007FDD8}) EXPECT_EQ(call(count, k, 1), 3u);
    ram.put_words(array + 24, {0x11, 0x22, 0x33});
    EXPECT_EQ(call(func_8007FCD4, k, 1, 2), 0x33u);
}

TEST_F(ModelAccessTest, SixteenByteElementFields) {
    const std::uint32_t e = array + 32;
    // The fifth argument travels on the stack at sp + 0x10, after the four argument registers. The
    // first setter takes it as the element's second word.
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x55u);
    call(func_8007FDF0, k, 1, 2, 0x44u);
    call(func_8007FE30, k, 1, 2, 0x66u);
    call(func_8007FE90, k, 1, 2, 0x77u);
    EXPECT_EQ(load_u32(ram, e + 0x0), 0x44u);
    EXPECT_EQ(load_u32(ram, e + 0x4), 0x55u);
    EXPECT_EQ(load_u32(ram, e + 0x8), 0x66u);
    EXPECT_EQ(load_u32(ram, e + 0xC), 0x77u);
    EXPECT_EQ(call(func_8007FEB4, k, 1, 2), 0x77u);
}

TEST_F(ModelAccessTest, PairReadGoesToTheThirdAndFifthArguments) {
    ram.put_words(array + 12, {10, 20, 30});
    // The second destination is the fifth argument, so it too is passed at sp + 0x10. Element 1
    // starts 12 bytes into the array, which makes 10 and 20 the pair to read.
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, 0x80130004u);
    call(func_8007FC84, k, 1, 1, 0x80130000u);
    EXPECT_EQ(load_u32(ram, 0x80130000u), 10u);
    EXPECT_EQ(load_u32(ram, 0x80130004u), 20u);
}

TEST_F(ModelAccessTest, StoresThroughElementAddressesUseTheWordStore) {
    // The double records the word store without doing it, so the test sees the address and value
    // handed over. The address is the one held in the element, not that of the element itself.
    TARVO_REPLACE(doubles, func_80094C34);
    store_u32(ram, array + 12 + 4, 0x80140000u);  // 12-byte element 1, +0x04
    store_u32(ram, array + 32 + 12, 0x80150000u);  // 16-byte element 2, +0x0C
    call(func_8007FAD8, k, 1, 1, 0x99u);
    call(func_8007FE54, k, 1, 2, 0x88u);
    const auto s = doubles.calls_of("func_80094C34");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].a[0], 0x80140000u);
    EXPECT_EQ(s[0].a[1], 0x99u);
    EXPECT_EQ(s[1].a[0], 0x80150000u);
    EXPECT_EQ(s[1].a[1], 0x88u);
}

TEST_F(ModelAccessTest, PartWordsAndSlotQueries) {
    EXPECT_EQ(call(func_8007F824, k, 1, 0xABu), part);
    // This replaces the part's array pointer with 0xAB, so no element accessor may be used in the
    // rest of this test.
    EXPECT_EQ(load_u32(ram, part), 0xABu);
    EXPECT_EQ(call(func_8007F83C, k, 1, 0x80130000u), 0xABu);
    EXPECT_EQ(load_u32(ram, 0x80130000u), 0xABu);
    // Of the words set up in the part, only the one at +0x08 is all ones, so this is the box index
    // that marks no box.
    EXPECT_EQ(call(func_8007F930, k, 1), 0xFFFFFFFFu);
    EXPECT_EQ(call(func_80081470, k, 1), 7u);
    EXPECT_EQ(call(func_80081484, k), 2u);
    EXPECT_EQ(call(func_80080E2C, k), 4u);
}

TEST_F(ModelAccessTest, BoxIndexWordByKind) {
    struct Case { std::uint32_t kind; int offset; };  // -1: no box word
    const Case cases[] = {{0, -1}, {1, 0x24}, {2, -1}, {3, 0x0C}, {4, -1}, {5, 0x10},
                          {6, 0x14}, {7, 0x08}, {8, 0x08}, {9, 0x08}, {10, -1}, {0x80, -1}};
    for (const Case c : cases) {
        // Filling each word with 0x100 plus its offset makes the value read name its source: kind
        // 5 returns 0x110, so it reads +0x10. The fill is repeated per case because the setter
        // overwrites a word.
        for (std::uint32_t off = 0; off < 0x28; off += 4) store_u32(ram, part + off, 0x100 + off);
        store_u32(ram, load_u32(ram, k + 0x0C) + 4, c.kind);
        const std::uint32_t got = call(func_80081D68, k, 1);
        call(func_80081E20, k, 1, 0x5A5Au);
        if (c.offset < 0) {
            EXPECT_EQ(got, 0xFFFFFFFFu) << c.kind;
            // For a kind without a box word the setter must leave the whole 40-byte record
            // untouched.
            for (std::uint32_t off = 0; off < 0x28; off += 4) EXPECT_EQ(load_u32(ram, part + off), 0x100 + off) << c.kind;
        } else {
            EXPECT_EQ(got, 0x100u + c.offset) << c.kind;
            EXPECT_EQ(load_u32(ram, part + c.offset), 0x5A5Au) << c.kind;
        }
    }
}

TEST_F(ModelAccessTest, BoxAddressOnlyBelowTheBoxCount) {
    store_u32(ram, k + 0x20, 0x80160000u);
    store_u32(ram, k + 0x40, 3);
    // Box entries are 24 bytes, so index 2 gives 2 * 24 = 48. Index 3 equals the count and gives
    // 0.
    EXPECT_EQ(call(func_80081D38, k, 2), 0x80160000u + 48);
    EXPECT_EQ(call(func_80081D38, k, 3), 0u);
    // As a signed number 0xFFFFFFFF is -1, which is below the count of 3, so the result is one
    // entry before the array. A caller must therefore not pass the no-box index -1 here.
    EXPECT_EQ(call(func_80081D38, k, 0xFFFFFFFFu), 0x80160000u - 24) << "the compare is signed";
}

TEST_F(ModelAccessTest, FaceNormalOnlyFromTrianglePart) {
    const std::uint32_t out = 0x80170000u, normals = 0x80180000u;
    store_u32(ram, part + 0x14, normals);
    ram.put_words(normals + 12, {0x3F800000u, 0x40000000u, 0x40400000u});
    // Non-zero words in the output show that the wrong kind writes zeros rather than leaving the
    // output alone.
    ram.put_words(out, {1, 2, 3});
    call(func_800817C8, k, 1, 1, out);  // slot 1 is kind 7
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load_u32(ram, out + 4 * i), 0u);
    // Changing just the kind word is enough to turn the zeros into the stored normal, so the kind
    // decides before the record is read as a triangle part.
    store_u32(ram, load_u32(ram, k + 0x0C) + 4, 1);
    call(func_800817C8, k, 1, 1, out);
    EXPECT_EQ(load_f32(ram, out + 0), 1.0f);
    EXPECT_EQ(load_f32(ram, out + 4), 2.0f);
    EXPECT_EQ(load_f32(ram, out + 8), 3.0f);
}

TEST_F(ModelAccessTest, VertexCopiesAndAttributeArray) {
    ram.put_words(0x80130000u, {1, 2, 3});
    call(func_80080E34, k, 0x80130000u, 3);
    // Vertex 3 lies at 3 * 12 = 36 in the array at +0x00 of the model.
    const std::uint32_t v = load_u32(ram, k) + 36;
    EXPECT_EQ(load_u32(ram, v + 8), 3u);
    call(func_80080E64, k, 0x80130010u, 3);
    EXPECT_EQ(load_u32(ram, 0x80130010u + 4), 2u);
    call(func_8008148C, k);
    // One word for each of the 4 vertices. The model helper cleared the size list, so this is the
    // first request since the model was built.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16}));
    const std::uint32_t attr = load_u32(ram, k + 0x08);
    EXPECT_NE(attr, 0u);
    call(func_8008148C, k);
    EXPECT_EQ(sizes.size(), 1u) << "an existing array is kept";
    EXPECT_EQ(load_u32(ram, k + 0x08), attr);
}

}  // namespace
