// Script value types: the getters and setters of each variable type and the access to one
// variable or array element through the value-type table.
#include "script_core_fixture.hpp"

namespace {
using namespace script_core_test;

// kVar is the script variable in emulated RAM. kVal is the value passed to or from it: up to three
// words, with the kind at +12.
constexpr std::uint32_t kVar = 0x80200000u, kVal = 0x80210000u;

// Checks the functions that the value-type table points to, first by direct calls and then through
// the table. A getter copies a variable into a value and sets its kind, a setter goes the other
// way, and both answer with a success flag.
class ScriptValuesTest : public ScriptCoreTest {};

// The answer depends on the type. Kinds 24 and 34 answer 0 for a zero word, kind 36 answers 0 for
// 0xFFFFFFFF but 1 for zero, and kind 38 answers 1 when the handle is not usable. The word and
// kind are stored even when the answer is 0.
TEST_F(ScriptValuesTest, GettersStoreTheVariableWithItsKind) {
    TARVO_REPLACE(doubles, func_80094C10, [](std::uint8_t*, cpu_context* c) {
        const std::uint32_t h = reg_u32(c, a0);
        set_ret(c, h != 0 && h != 0xCDCDCDCDu ? 1 : 0);
    });
    struct Case {
        TranslatedFunc f;
        const char* name;
        // Memory is big-endian, so a narrow variable sits in the top bits of this word: 0xFFFE0000
        // read as s16 gives -2, and as u16 gives 0xFFFE.
        std::uint32_t stored;  // word at the variable (bytes from its start for narrow types)
        std::uint32_t word, kind, ok;
    } cases[] = {
        {func_80042F0C, "float", fbits(2.5f), fbits(2.5f), 8, 1},
        {func_80042F80, "43", 0x1234, 0x1234, 43, 1},
        {func_80042F98, "44", 0x1234, 0x1234, 44, 1},
        {func_80042FB0, "10", 0, 0, 10, 1},
        {func_80042FC8, "24 set", 7, 7, 24, 1},
        {func_80042FC8, "24 zero", 0, 0, 24, 0},
        {func_80042FE0, "34 set", 9, 9, 34, 1},
        {func_80042FE0, "34 zero", 0, 0, 34, 0},
        {func_80042FF8, "36 zero", 0, 0, 36, 1},
        {func_80042FF8, "36 none", 0xFFFFFFFFu, 0xFFFFFFFFu, 36, 0},
        {func_80043014, "address", 5, kVar, 12, 1},
        {func_80043028, "s8", 0xFF000000u, 0xFFFFFFFFu, 6, 1},
        {func_80043040, "s8 b", 0x7F000000u, 0x7F, 6, 1},
        {func_80043058, "u8", 0xFF000000u, 0xFF, 6, 1},
        {func_80043070, "s16", 0xFFFE0000u, 0xFFFFFFFEu, 6, 1},
        {func_80043088, "u16", 0xFFFE0000u, 0xFFFE, 6, 1},
        {func_800430A0, "word", 0x80000001u, 0x80000001u, 6, 1},
        {func_800430B8, "word b", 3, 3, 6, 1},
        {func_800430D0, "handle set", 0x80300000u, 0x80300000u, 38, 0},
        {func_800430D0, "handle fill", 0xCDCDCDCDu, 0xCDCDCDCDu, 38, 1},
        {func_800430D0, "handle zero", 0, 0, 38, 1},
    };
    for (const Case& c : cases) {
        store_u32(ram, kVar, c.stored);
        // Both word and kind start with values that no case expects, so a getter that skips either
        // store fails.
        value(kVal, 0xEEEEEEEEu, 0xEE);
        EXPECT_EQ(call(c.f, kVar, 0x55, kVal), c.ok) << c.name;
        EXPECT_EQ(word(kVal), c.word) << c.name;
        EXPECT_EQ(kind(kVal), c.kind) << c.name;
    }
    // Only the three kind 38 cases ask about a handle; the other getters do not call the test.
    const auto handle_tests = doubles.calls_of("func_80094C10");
    ASSERT_EQ(handle_tests.size(), 3u);
    EXPECT_EQ(handle_tests[1].a[0], 0xCDCDCDCDu);
}

// A null pointer answers 0. A record whose first word is 2 gives its second word, while another
// first word gives a null object and still answers 1. The vector getter copies three words as they
// are.
TEST_F(ScriptValuesTest, ObjectReferenceAndVectorGetters) {
    constexpr std::uint32_t kRec = 0x80220000u;
    struct Case {
        std::uint32_t pointer, first;
        std::uint32_t word, ok;
    } cases[] = {{0, 0, 0, 0}, {kRec, 2, 0x80230000u, 1}, {kRec, 3, 0, 1}};
    for (const Case& c : cases) {
        store_u32(ram, kVar, c.pointer);
        ram.put_words(kRec, {c.first, 0x80230000u});
        value(kVal, 0xEEEEEEEEu, 0);
        EXPECT_EQ(call(func_80042F24, kVar, 0, kVal), c.ok);
        EXPECT_EQ(word(kVal), c.word);
        EXPECT_EQ(kind(kVal), 11u);
    }
    ram.put_words(kVar, {1, 2, 3});
    EXPECT_EQ(call(func_80042F58, kVar, 0, kVal), 1u);
    EXPECT_EQ(word(kVal + 4), 2u);
    EXPECT_EQ(word(kVal + 8), 3u);
    EXPECT_EQ(kind(kVal), 21u);
}

// The setter goes by the value's kind: kind 6 is converted to float, so 3 becomes 3.0, and kind 8
// is copied.
TEST_F(ScriptValuesTest, FloatSetterConvertsIntegers) {
    value(kVal, 3, 6);
    EXPECT_EQ(call(func_8004321C, kVar, 0, kVal), 1u);
    EXPECT_EQ(load_f32(ram, kVar), 3.0f);
    value(kVal, static_cast<std::uint32_t>(-7), 6);
    call(func_8004321C, kVar, 0, kVal);
    EXPECT_EQ(load_f32(ram, kVar), -7.0f);
    // This is a NaN, which compares unequal to itself, so the check below compares bits. It would
    // also expose a copy that changed the payload.
    value(kVal, 0x7FC00001u, 8);
    call(func_8004321C, kVar, 0, kVal);
    EXPECT_EQ(word(kVar), 0x7FC00001u) << "a float is stored bit for bit";
}

// The word is stored whatever the answer. Two of these setters answer 0 for a zero word, so the
// answer describes the value and does not say whether the store happened.
TEST_F(ScriptValuesTest, WordSettersAndTheirAnswers) {
    struct Case {
        TranslatedFunc f;
        std::uint32_t word, ok;
    } cases[] = {{func_80043290, 0, 1}, {func_800432D0, 5, 1}, {func_800432E0, 5, 1}, {func_800432F0, 0, 1},
                 {func_80043300, 9, 1}, {func_800432A0, 0, 0}, {func_800432A0, 4, 1}, {func_80043514, 0, 0},
                 {func_80043514, 0xFFFFFFFFu, 1}};
    for (const Case& c : cases) {
        store_u32(ram, kVar, 0xEEEEEEEEu);
        value(kVal, c.word, 6);
        EXPECT_EQ(call(c.f, kVar, 0, kVal), c.ok);
        EXPECT_EQ(word(kVar), c.word);
    }
    // The helper takes the first component, then the kind, then the other two components.
    value(kVal, 1, 21, 2, 3);
    EXPECT_EQ(call(func_800432B0, kVar, 0, kVal), 1u);
    EXPECT_EQ(std::vector<std::uint32_t>({word(kVar), word(kVar + 4), word(kVar + 8)}),
              std::vector<std::uint32_t>({1, 2, 3}));
}

// The setter follows the reference to the word at kRec + 4, asks func_80035F00 for its node and
// stores that node.
TEST_F(ScriptValuesTest, ObjectSetterStoresTheSceneNodeOfTheReferencedProperties) {
    constexpr std::uint32_t kRec = 0x80220000u;
    // Adding 1 makes the result differ from the argument, so storing the argument itself would be
    // noticed.
    TARVO_REPLACE(doubles, func_80035F00, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 1); });
    ram.put_words(kRec, {2, 0x80240000u});
    value(kVal, kRec, 11);
    EXPECT_EQ(call(func_8004324C, kVar, 0, kVal), 1u);
    EXPECT_EQ(word(kVar), 0x80240001u);
    value(kVal, 0, 11);
    EXPECT_EQ(call(func_8004324C, kVar, 0, kVal), 1u);
    EXPECT_EQ(word(kVar), 0u);
    EXPECT_EQ(doubles.count("func_80035F00"), 1u) << "a null reference asks for no node";
}

// In the variable, byte 0 is the length, byte 1 the capacity, and the words start at +4. The
// smaller of source length and capacity is copied and becomes the new length: capacity 3 with
// length 5 copies 3.
TEST_F(ScriptValuesTest, BoundedListCopyStopsAtTheCapacity) {
    constexpr std::uint32_t kSrc = 0x80220000u;
    struct Case {
        std::uint8_t capacity, length, copied;
    } cases[] = {{3, 5, 3}, {5, 2, 2}, {4, 0, 0}, {0, 4, 0}};
    for (const Case& c : cases) {
        // The fill also covers the capacity byte, so it has to come before the capacity is stored.
        for (std::uint32_t i = 0; i < 32; i += 4) store_u32(ram, kVar + i, 0xEEEEEEEEu);
        store_u8(ram, kVar + 1, c.capacity);
        store_u8(ram, kSrc, c.length);
        for (std::uint32_t i = 0; i < 6; ++i) store_u32(ram, kSrc + 4 + 4 * i, 100 + i);
        value(kVal, kSrc, 10);
        EXPECT_EQ(call(func_80043310, kVar, 0, kVal), 1u);
        EXPECT_EQ(load_u8(ram, kVar), c.copied);
        // Elements past the copied count must keep the fill, which shows that nothing was written
        // beyond the capacity.
        for (std::uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(word(kVar + 4 + 4 * i), i < c.copied ? 100 + i : 0xEEEEEEEEu) << int(c.capacity) << " " << i;
    }
}

TEST_F(ScriptValuesTest, IntegerSettersConvertTheValueFirstAndStoreTheirWidth) {
    // Converts the value in place and changes its kind from 8 to 6, as the setters expect; other
    // kinds are left alone.
    TARVO_REPLACE(doubles, func_80045B50, [](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t v = reg_u32(c, a0);
        if (load_u32(r, v + 12) == 8) {
            store_u32(r, v, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_f32(r, v))));
            store_u32(r, v + 12, 6);
        }
    });
    struct Case {
        TranslatedFunc f;
        int width;
    } cases[] = {{func_80043354, 1}, {func_80043394, 1}, {func_800433D4, 1}, {func_80043414, 2},
                 {func_80043454, 2}, {func_80043494, 4}, {func_800434D4, 4}};
    for (const Case& c : cases) {
        store_u32(ram, kVar, 0xEEEEEEEEu);
        store_u32(ram, kVar + 4, 0xEEEEEEEEu);
        value(kVal, fbits(-2.75f), 8);
        EXPECT_EQ(call(c.f, kVar, 0, kVal), 1u);
        EXPECT_EQ(doubles.calls().back().a[0], kVal);
        // -2.75 truncates to -2, or 0xFFFFFFFE. A byte setter stores FE at the lowest address,
        // giving 0xFEEEEEEE, and a halfword setter gives 0xFFFEEEEE. The remaining fill shows that
        // no neighbouring byte was touched.
        const std::uint32_t want = c.width == 1 ? 0xFEEEEEEEu : c.width == 2 ? 0xFFFEEEEEu : 0xFFFFFFFEu;
        EXPECT_EQ(word(kVar), want) << c.width;
        EXPECT_EQ(word(kVar + 4), 0xEEEEEEEEu);
        // The conversion is visible to the caller, because the value itself now has kind 6.
        EXPECT_EQ(kind(kVal), 6u);
    }
}

// Variable access: entry a0 of the handle's layout names the offset and the type, whose getter
// or setter is called with (variable address, a1 & 0xFF, value).
TEST_F(ScriptValuesTest, VariableAccessGoesThroughTheTypesGetterAndSetter) {
    constexpr std::uint32_t kHandle = 0x80250000u, kBlock = 0x80251000u, kField = 0x80252000u,
                            kLayout = 0x80253000u, kEntries = 0x80254000u, kCurrent = 0x80255000u;
    // The handle's word at +12 leads to the block. Its first word leads by way of the field to the
    // layout and its entries, and its third word is the base address of the variables.
    ram.put_words(kHandle, {0, 0, 0, kBlock});
    ram.put_words(kBlock, {kField, 0, kCurrent});
    store_u32(ram, kField, kLayout);
    ram.put_words(kLayout, {0, kEntries, 64});
    // Entries are 16 bytes long. Entry 3 places its variable at offset 0x18 from that base and
    // gives it type 5.
    ram.put_words(kEntries + 16 * 3, {0x18, 5});
    type_entry(5, 0, 0x80043058u, 0x800432A0u);
    // The answers 0x101 and 0x302 carry extra high bits, so the two access functions must reduce
    // them to 1 and 2.
    TARVO_REPLACE(doubles, func_80043058, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x101); });
    TARVO_REPLACE(doubles, func_800432A0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x302); });
    // Both selectors are cut to a byte: 0x103 picks entry 3, and 0x207 reaches the getter as 7.
    EXPECT_EQ(call(func_800431D0, 0x103, 0x207, kHandle, kVal), 1u) << "the getter's low byte";
    EXPECT_EQ(call(func_800435A4, 0x203, 0x109, kHandle, kVal), 2u);
    const auto get = doubles.calls_of("func_80043058"), set = doubles.calls_of("func_800432A0");
    ASSERT_EQ(get.size(), 1u);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(get[0].a[0], kCurrent + 0x18);
    EXPECT_EQ(get[0].a[1], 7u);
    EXPECT_EQ(get[0].a[2], kVal);
    EXPECT_EQ(set[0].a[0], kCurrent + 0x18);
    EXPECT_EQ(set[0].a[1], 9u);
    EXPECT_EQ(set[0].a[2], kVal);
    // The same through the type alone.
    EXPECT_EQ(call(func_8004317C, kVar, 0x344, 5, kVal), 1u);
    // Here the caller supplies the address and type 5 directly, so no layout is consulted; 0x344
    // is still cut to 0x44.
    EXPECT_EQ(doubles.calls_of("func_80043058")[1].a[0], kVar);
    EXPECT_EQ(doubles.calls_of("func_80043058")[1].a[1], 0x44u);
}

// An array starts with its element type and holds its elements from +8. The stride follows from
// the type: 12 bytes for type 11, whose getter and setter move vectors, and 4 for type 6.
TEST_F(ScriptValuesTest, ArrayElementsUseTheElementTypeAndItsStride) {
    type_entry(11, 0, 0x80042F58u, 0x800432B0u);
    type_entry(6, 0, 0x800430A0u, 0x80043290u);
    ram.put_words(kVar, {11, 0});
    ram.put_words(kVar + 8 + 12 * 2, {1, 2, 3});
    // The index is cut to a byte, so 0x102 reads element 2 at 8 + 2 * 12 = 32.
    EXPECT_EQ(call(func_800430FC, kVar, 0x102, kVal), 1u);
    EXPECT_EQ(std::vector<std::uint32_t>({word(kVal), word(kVal + 4), word(kVal + 8), kind(kVal)}),
              std::vector<std::uint32_t>({1, 2, 3, 21}));
    value(kVal, 7, 21, 8, 9);
    EXPECT_EQ(call(func_80043524, kVar, 1, kVal), 1u);
    // Element 1 starts at 8 + 12 = 20, and its third component lies 8 bytes further, at 28.
    EXPECT_EQ(word(kVar + 8 + 12), 7u);
    EXPECT_EQ(word(kVar + 8 + 20), 9u);
    // Element 2 of this word array is at 8 + 2 * 4 = 16 and holds 12; the store to element 1 below
    // goes to offset 12.
    ram.put_words(0x80260000u, {6, 0, 10, 11, 12});
    EXPECT_EQ(call(func_800430FC, 0x80260000u, 2, kVal), 1u);
    EXPECT_EQ(word(kVal), 12u);
    value(kVal, 99, 6);
    call(func_80043524, 0x80260000u, 1, kVal);
    EXPECT_EQ(word(0x80260000u + 12), 99u);
}
}  // namespace
