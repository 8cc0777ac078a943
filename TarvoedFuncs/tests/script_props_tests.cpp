// Property access by number: the table accessors, the get and set dispatchers reaching getters,
// setters and converters through the function lookup, the converters and the property callbacks.
#include <limits>

#include "script_core_fixture.hpp"

namespace {
using namespace script_core_test;

// Drives property access from two tables of 12-byte entries in simulated memory. A kind entry
// names a value type, a getter and a setter; the type selects an entry with a converter for each
// direction. A get clears the value, calls the getter and converts its result only on success,
// while a set converts first and then calls the setter. Tests write function addresses into the
// tables before calling a dispatcher, and put doubles behind some of them.
constexpr std::uint32_t kKinds = 0x800C0660u, kTypes = 0x800C0684u;
// The object leads to its info at +4 and its transform at +0x24; info + 8 leads to a cell that
// holds the body. A value at kVal is four words, with its tag in the last.
constexpr std::uint32_t kObject = 0x80150000u, kInfo = 0x80150100u, kCell = 0x80150200u, kBody = 0x80150300u,
                        kTransform = 0x80150600u, kVal = 0x80151000u;

class PropsTest : public ScriptCoreTest {
protected:
    // The index must stay below 3: the type table begins 36 bytes after this one, so a fourth
    // entry would overwrite its first.
    void kind_entry(std::uint32_t i, std::uint32_t type, std::uint32_t getter, std::uint32_t setter) {
        ram.put_words(kKinds + 12 * i, {type, getter, setter});
    }
    // The first word is a filler that no test expects back, so an accessor reading the wrong word
    // is noticed.
    void type_converters(std::uint32_t j, std::uint32_t after_get, std::uint32_t before_set) {
        ram.put_words(kTypes + 12 * j, {0xEEEEEEEEu, after_get, before_set});
    }
    // There are two ways to have no body: a null cell pointer in the info, or a cell that holds
    // null. Callbacks must cope with both.
    void object_with_body(bool cell, bool body) {
        store_u32(ram, kObject + 4, kInfo);
        store_u32(ram, kObject + 0x24, kTransform);
        store_u32(ram, kInfo + 8, cell ? kCell : 0u);
        store_u32(ram, kCell, body ? kBody : 0u);
    }
};

TEST_F(PropsTest, AccessorsReadTheirTableWords) {
    kind_entry(2, 0x11, 0x22, 0x33);
    type_converters(2, 0x44, 0x55);
    // Five different words at the same index show which table and which column each accessor
    // reads; for index 2 the entry starts at byte 24.
    EXPECT_EQ(call(func_8005D1B8, 2), 0x11u);
    EXPECT_EQ(call(func_8005D1D4, 2), 0x22u);
    EXPECT_EQ(call(func_8005D1F0, 2), 0x33u);
    EXPECT_EQ(call(func_8005D180, 2), 0x44u);
    EXPECT_EQ(call(func_8005D19C, 2), 0x55u);
    EXPECT_EQ(reg_u32(&ctx, a0), 2u) << "the index is kept";
}

TEST_F(PropsTest, GetClearsCallsTheGetterAndConvertsOnSuccess) {
    kind_entry(1, 1, 0x8005D218u, 0);  // the kind table holds three entries before the type table
    type_converters(1, 0x800589B0u, 0);  // to float
    std::uint32_t answer = 0x101;        // only the low byte counts
    // The getter sees an already cleared value, and writes one only when the low byte of its
    // answer is 1, as a failing getter would leave nothing behind.
    TARVO_REPLACE(doubles, func_8005D218, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kObject);
        EXPECT_EQ(reg_u32(c, a1), kVal);
        for (std::uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(load_u32(r, kVal + i), 0u) << "cleared before the getter";
        if ((answer & 0xFF) == 1) value(kVal, 7, 6);
        set_ret(c, answer);
    });
    TARVO_REPLACE(doubles, func_800589A0);
    // All four words start as junk, so the clearing check covers the entire value.
    value(kVal, 0xAAAA, 99, 0xBBBB, 0xCCCC);
    // The answer 0x101 is reduced to 1, and the integer 7 with tag 6 leaves the converter as 7.0f
    // with tag 8.
    EXPECT_EQ(call(func_80058B04, 1, kObject, kVal), 1u);
    EXPECT_EQ(load_f32(ram, kVal), 7.0f);
    EXPECT_EQ(kind(kVal), 8u);

    // A failing getter: the value stays cleared and the converter is not reached.
    type_converters(1, 0x800589A0u, 0);
    answer = 0x100;
    value(kVal, 0xAAAA, 99, 0xBBBB, 0xCCCC);
    EXPECT_EQ(call(func_80058B04, 1, kObject, kVal), 0u);
    for (std::uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(load_u32(ram, kVal + i), 0u);
    EXPECT_EQ(doubles.count("func_800589A0"), 0u);

    // The failure callback as a getter.
    kind_entry(2, 1, 0x8005D210u, 0);
    value(kVal, 0xAAAA, 99);
    EXPECT_EQ(call(func_80058B04, 2, kObject, kVal), 0u);
    EXPECT_EQ(kind(kVal), 0u);
}

TEST_F(PropsTest, SetConvertsFirstWhateverTheSetterAnswers) {
    kind_entry(0, 2, 0, 0x8005D210u);
    type_converters(2, 0, 0x80058AB4u);  // truncate
    for (std::uint32_t answer : {0x201u, 0x200u}) {
        // The double is installed again in each round because it captures the loop's own answer
        // variable by reference.
        TARVO_REPLACE(doubles, func_8005D210, [&](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kObject);
            EXPECT_EQ(reg_u32(c, a1), kVal);
            EXPECT_EQ(load_s32(r, kVal), -2) << "converted before the setter";
            EXPECT_EQ(load_u32(r, kVal + 12), 6u);
            set_ret(c, answer);
        });
        // The value is rebuilt each round, since the converter works in place and leaves -2 with
        // tag 6. The answers 0x201 and 0x200 come back as 1 and 0.
        value(kVal, fbits(-2.5f), 8);
        EXPECT_EQ(call(func_80058A10, 0, kObject, kVal), answer & 0xFF);
    }
}

TEST_F(PropsTest, Converters) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Tags 6 and 26 become floats with tag 8, and floats become integers cut toward zero with tag
    // 6; a value whose tag doesn't fit is left alone. NaN and 3.0e9, which is above the largest
    // signed 32-bit integer, must give 0x80000000, where a plain C++ cast would be undefined.
    const struct {
        TranslatedFunc f;
        std::uint32_t word, tag, word_after, tag_after;
    } cases[] = {
        {func_800589B0, 3, 6, fbits(3.0f), 8},
        {func_80058A8C, static_cast<std::uint32_t>(-7), 26, fbits(-7.0f), 8},
        {func_800589B0, fbits(1.5f), 8, fbits(1.5f), 8},
        {func_80058AB4, fbits(-2.5f), 8, static_cast<std::uint32_t>(-2), 6},
        {func_80058ADC, fbits(3.0e9f), 8, 0x80000000u, 6},
        {func_80058AB4, fbits(nan), 8, 0x80000000u, 6},
        {func_80058ADC, 9, 21, 9, 21},
    };
    for (const auto& c : cases) {
        value(kVal, c.word, c.tag);
        call(c.f, kVal);
        EXPECT_EQ(word(kVal), c.word_after) << std::hex << c.word;
        EXPECT_EQ(kind(kVal), c.tag_after) << std::hex << c.word;
    }
    for (TranslatedFunc f : {func_800589D8, func_800589F4}) {
        TARVO_REPLACE(doubles, func_80045B50, [](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kVal);
            set_ret(c, 1);
        });
        EXPECT_EQ(call(f, kVal), 1u) << "the saturating conversion's answer is passed on";
    }
    value(kVal, 5, 6);
    // These four have nothing to convert and must leave the word as it was.
    for (TranslatedFunc f : {func_800589A0, func_800589A8, func_80058A7C, func_80058A84}) call(f, kVal);
    EXPECT_EQ(word(kVal), 5u);
}

TEST_F(PropsTest, PositionAndBodyVectorCallbacks) {
    object_with_body(true, true);
    ram.put_words(kTransform + 4, {fbits(1), fbits(2), fbits(3)});
    // The vector (3, 4, 12) has length 13, as 9 + 16 + 144 = 169, which makes the length
    // callback's result exact.
    ram.put_words(kBody + 0x3C, {fbits(3), fbits(4), fbits(12)});
    EXPECT_EQ(call(func_8005D218, kObject, kVal), 1u);
    EXPECT_EQ(load_f32(ram, kVal + 8), 3.0f);
    EXPECT_EQ(kind(kVal), 21u);
    EXPECT_EQ(call(func_8005D24C, kObject, kVal), 1u);
    EXPECT_EQ(load_f32(ram, kVal + 4), 4.0f);
    EXPECT_EQ(kind(kVal), 21u);
    EXPECT_EQ(call(func_8005D2C8, kObject, kVal), 1u);
    EXPECT_EQ(load_f32(ram, kVal), 13.0f);
    EXPECT_EQ(kind(kVal), 8u);
    // Without a body both callbacks still answer 1, with a zero vector or a zero length. The value
    // is filled with 9s beforehand so that the zeros must be written.
    for (const auto& [cell, body] : {std::pair{false, false}, std::pair{true, false}}) {
        object_with_body(cell, body);
        value(kVal, 9, 6, 9, 9);
        EXPECT_EQ(call(func_8005D24C, kObject, kVal), 1u);
        EXPECT_EQ(word(kVal), 0u);
        EXPECT_EQ(word(kVal + 8), 0u);
        EXPECT_EQ(kind(kVal), 21u);
        value(kVal, 9, 6);
        EXPECT_EQ(call(func_8005D2C8, kObject, kVal), 1u);
        EXPECT_EQ(load_f32(ram, kVal), 0.0f);
        EXPECT_EQ(kind(kVal), 8u);
    }
    EXPECT_EQ(call(func_8005D210, kObject, kVal), 0u);
}

}  // namespace
