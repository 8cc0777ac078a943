// Script command handlers around the game's services: movement bindings, the bit-array command,
// name slot texts, display bits and opacity, scene settings, display settings and service calls.
#include <cmath>

#include "script_service_fixture.hpp"

namespace {
using namespace script_service_test;

// Owner with a script runner whose variables lie at kVarBase, descriptor offsets 0x10 * n + 4.
constexpr std::uint32_t kInfo = 0x80121000u, kCell = 0x80122000u, kRunner = 0x80123000u, kVars = 0x80124000u,
                        kClassPtr = 0x80125000u, kClassCell = 0x80125010u, kClass = 0x80126000u, kDesc = 0x80127000u,
                        kVarBase = 0x80128000u;

class BindingCmd : public ServiceCmd {
protected:
    // Builds the chain from an object to its script variables: info, cell, runner, variable block,
    // and from the block to its class and descriptor table. Variable n then lies at base + 0x10 *
    // n + 4. The object's distance from kOwner shifts the whole chain, so two objects 0x100 apart
    // do not overlap.
    void owner_vars(std::uint32_t object, std::uint32_t base) {
        const std::uint32_t d = object - kOwner;
        store_u32(ram, object + 4, kInfo + d);
        store_u32(ram, kInfo + d + 0x0C, kCell + d);
        store_u32(ram, kCell + d, kRunner + d);
        store_u32(ram, kRunner + d + 0x0C, kVars + d);
        ram.put_words(kVars + d, {kClassPtr + d, 0, base});
        store_u32(ram, kClassPtr + d, kClassCell + d);
        store_u32(ram, kClassCell + d, kClass + d);
        store_u32(ram, kClass + d + 4, kDesc + d);
        // Descriptors are 16 bytes and start with the variable's offset; eight of them take 0x80
        // bytes.
        for (std::uint32_t n = 0; n < 8; ++n) store_u32(ram, kDesc + d + 16 * n, 0x10 * n + 4);
    }
    void SetUp() override {
        ServiceCmd::SetUp();
        owner_vars(kOwner, kVarBase);
        // Seven operand tokens whose first word is the variable number, one for each movement
        // output.
        for (std::uint32_t n = 0; n < 7; ++n) ram.put_words(kOps + 8 * n, {n, 0});
    }
};

TEST_F(BindingCmd, MovementOutputsAndInputs) {
    // No values are supplied: the tokens name variables, and the handler stores their addresses
    // instead of evaluating them. Any call of the evaluator would fail its bound check.
    EXPECT_EQ(run(func_800561B8, 101, {}), kOps + 56);
    for (std::uint32_t n = 0; n < 7; ++n) EXPECT_EQ(load_u32(ram, 0x800C05FCu + 4 * n), kVarBase + 0x10 * n + 4) << n;
    // A designator before the fourth operand names another object's variable 3.
    const std::uint32_t other = kOwner + 0x100;
    owner_vars(other, 0x80129000u);
    // The fourth operand now takes three tokens: the designator mark, the expression that names
    // the object, and variable number 3. The remaining operands move back by two tokens.
    ram.put_words(kOps + 24, {0, 0x02});  // kind 2
    ram.put_words(kOps + 32, {0x99, 0});
    ram.put_words(kOps + 40, {3, 0});
    for (std::uint32_t n = 4; n < 7; ++n) ram.put_words(kOps + 40 + 8 * (n - 3), {n, 0});
    // Resolves the designator to the second object and answers the token after the expression,
    // where the variable number stands.
    TARVO_REPLACE(doubles, func_8004FFD0, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), kOps + 32);
        store_u32(r, reg_u32(c, a2), other);
        set_ret(c, kOps + 40);
    });
    // Seven operands plus the two extra tokens make 9 * 8 = 72 bytes.
    EXPECT_EQ(run(func_800561B8, 101, {}), kOps + 72);
    // Output 3 lies at 0x800C05FC + 12 and holds the other object's base + 0x10 * 3 + 4. Output 4,
    // checked next, must belong to the owner again: the designator counts for one operand.
    EXPECT_EQ(load_u32(ram, 0x800C0608u), 0x80129000u + 0x34u);
    EXPECT_EQ(load_u32(ram, 0x800C060Cu), kVarBase + 0x44u);
    // Id 100 stores its two operands as raw words. The analog movement tests use these two words
    // as the addresses of the input records.
    EXPECT_EQ(run(func_800561B8, 100, {i32(0), i32(0x80200000)}), kOps + 16);
    EXPECT_EQ(load_u32(ram, 0x800C05F0u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800C05F4u), 0x80200000u);
    EXPECT_EQ(run(func_800561B8, 99, {}), kOps);
    call_with_args(func_8005650C, ram, &ctx);
    // The four bytes are -50, 50, -50, 50, the starting limits of the stick calibration; v0 and v1
    // are left holding 50 and -50.
    EXPECT_EQ(load_u32(ram, 0x800C05F8u), 0xCE32CE32u);
    EXPECT_EQ(ret_u32(&ctx), 50u);
    EXPECT_EQ(reg_s32(&ctx, v1), -50);
}

TEST_F(BindingCmd, BitArrayVariable) {
    std::vector<std::uint32_t> elements(256, 0);
    // Element read: variable number, index, runner and the address for the value. The number 5
    // comes from the first operand token itself, not from an evaluated value.
    TARVO_REPLACE(doubles, func_800431D0, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 5u);
        EXPECT_EQ(reg_u32(c, a2), kRunner);
        store_u32(r, reg_u32(c, a3), elements.at(reg_u32(c, a1)));
        set_ret(c, 0x101);
    });
    TARVO_REPLACE(doubles, func_800435A4, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(load_u32(r, reg_u32(c, a3) + 12), kTagInt);
        elements.at(reg_u32(c, a1)) = load_u32(r, reg_u32(c, a3));
    });
    TARVO_REPLACE(doubles, func_80044600);
    ram.put_words(kOps, {5, 0});
    const auto bit = [&](std::int32_t n, std::int32_t on) {
        // The empty first value keeps the positions right, because the evaluator picks values by
        // token index and token 0 is the variable reference.
        vals = {Val{}, i32(n), i32(on)};
        store_u32(ram, kCommand, 102);
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        EXPECT_TRUE(call_checked(func_80056538, ram, &ctx));
        return ret_u32(&ctx);
    };
    // Bits are counted from 1: bit 1 is bit 0 of element 0, and bit 33 is 32 after subtracting
    // one, so bit 0 of element 1.
    EXPECT_EQ(bit(1, 1), kOps + 24);
    EXPECT_EQ(elements[0], 1u);
    bit(33, 1);
    EXPECT_EQ(elements[1], 1u);
    // Number 0 becomes -1 after subtracting one: the bit within the word is 31, and the element
    // index arrives as 0xFF.
    bit(0, 1);
    EXPECT_EQ(elements[0xFF], 0x80000000u);
    bit(1, 0);
    EXPECT_EQ(elements[0], 0u);
    vals = {Val{}, i32(2), i32(1)};
    // Id 103 passes over the three operands like 102, but reports error 40 and leaves the array as
    // it was.
    EXPECT_EQ(run(func_80056538, 103, vals), kOps + 24);
    EXPECT_EQ(calls_of("func_80044600").at(0).a[0], 40u);
    EXPECT_EQ(elements[0], 0u);
}

// Name slots and their backups are both 10 bytes apart, so slot 2 lies at +20 in either array.
constexpr std::uint32_t kText = 0x80150000u, kSlots = 0x800E6176u, kBackup = 0x800C0612u;

TEST_F(ServiceCmd, NameSlotFormatting) {
    std::vector<std::string> codes;
    TARVO_REPLACE(doubles, func_8000C160, [&](std::uint8_t* r, cpu_context* c) {
        std::string s;
        for (std::uint32_t p = reg_u32(c, a2); load_u8(r, p) != 0; ++p) s.push_back(static_cast<char>(load_u8(r, p)));
        codes.push_back(s);
    });
    // Nine characters and the terminator fill the 10-byte slot exactly.
    put_text(kSlots + 20, "OLDTEXTXY");
    put_text(kText, "ABC");
    EXPECT_EQ(run(func_80056888, 123, {i32(2), text(kText), i32(3)}), kOps + 24);
    auto f = calls_of("func_8000C160").back();
    EXPECT_EQ(f.a[0], kSlots + 20);
    EXPECT_EQ(f.a[1], 0x800C6FA8u);
    EXPECT_EQ(f.a[3], 3u);
    // The share of 56 is computed in float and widened afterwards; computing in double could
    // differ in the last bits and break the exact comparison. For 3 it is about 5.36 percent.
    const double pct = static_cast<double>(3.0f * 100.0f / 56.0f);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(pct);
    // The double is passed on the stack with its high word first, after the four register
    // arguments.
    EXPECT_EQ(load_u32(ram, f.sp + 0x10), static_cast<std::uint32_t>(bits >> 32));
    EXPECT_EQ(load_u32(ram, f.sp + 0x14), static_cast<std::uint32_t>(bits));
    // The slot's previous text is saved at the same offset in the backup, which command 124 reads
    // further down.
    EXPECT_EQ(get_text(kBackup + 20), "OLDTEXTXY");
    EXPECT_EQ(get_text(kText), "ABC");
    // The prefix up to the colon is dropped and the rest is cut to three characters. The cut is
    // made in the script's own text, so ABCD is shortened there as well.
    put_text(kText, "/x:ABCD");
    run(func_80056888, 123, {i32(2), text(kText), i32(30)});
    EXPECT_EQ(codes.back(), "ABC");
    EXPECT_EQ(get_text(kText), "/x:ABC");
    // 30 of 56 is about 53.6 percent and takes another format string than 3 did; 80 is limited to
    // 56, gives 100 percent and takes a third one.
    EXPECT_EQ(calls_of("func_8000C160").back().a[1], 0x800C6FB4u);
    // Two prefixes in a row are both passed over.
    put_text(kText, "/x:/y:QRS");
    run(func_80056888, 123, {i32(2), text(kText), i32(80)});
    EXPECT_EQ(codes.back(), "QRS");
    EXPECT_EQ(calls_of("func_8000C160").back().a[1], 0x800C6FC0u);
    EXPECT_EQ(calls_of("func_8000C160").back().a[3], 56u);
    // A negative amount is raised to 0.
    run(func_80056888, 123, {i32(2), text(kText), i32(-4)});
    EXPECT_EQ(calls_of("func_8000C160").back().a[3], 0u);
    // No text: only byte 9 of the slot is cleared.
    store_u8(ram, kSlots + 29, 'Z');
    const std::size_t n = codes.size();
    // The integer 5 is not a text, so the formatter is not called and the number of recorded texts
    // stays the same.
    run(func_80056888, 123, {i32(2), i32(5), i32(3)});
    EXPECT_EQ(load_u8(ram, kSlots + 29), 0u);
    EXPECT_EQ(codes.size(), n);
    // The backup comes back with command 124.
    put_text(kSlots + 20, "NEWTEXT");
    run(func_80056AC8, 124, {i32(2)});
    EXPECT_EQ(get_text(kSlots + 20), "OLDTEXTXY");
    put_text(kSlots + 20, "NEWTEXT");
    // Id 125 passes through the same handler without restoring anything.
    run(func_80056AC8, 125, {i32(2)});
    EXPECT_EQ(get_text(kSlots + 20), "NEWTEXT");
}

TEST_F(ServiceCmd, TextJoinWithinTheCapacity) {
    const std::uint32_t t1 = 0x80150000u, t2 = 0x80150100u, dst = 0x80150200u;
    // The fallback text is read from console memory, so the test has to place it there.
    put_text(0x800C6FCCu, "??");
    put_text(t1, "AB");
    put_text(t2, "CD");
    // The destination carries its own capacity in the byte after its terminator; for an empty text
    // that is dst + 1.
    const auto join = [&](std::uint8_t cap) {
        put_text(dst, "");
        store_u8(ram, dst + 1, cap);
        run(func_80056BAC, 122, {text(t1), text(t2), text(dst)});
        return get_text(dst);
    };
    EXPECT_EQ(join(5), "ABCD");
    EXPECT_EQ(load_u8(ram, dst + 5), 5u) << "the capacity follows the new terminator";
    // ABCD needs five bytes with its terminator, so capacity 4 is one short and the fallback is
    // written. The capacity byte then moves to dst + 3, behind the shorter text.
    EXPECT_EQ(join(4), "??");
    EXPECT_EQ(load_u8(ram, dst + 3), 4u);
    // Two texts of 200 characters: the join is cut at 255 and, longer than the capacity, falls back.
    put_text(t1, std::string(200, 'x'));
    // The second text goes 0x1000 further on, clear of the destination at 0x80150200.
    put_text(t2 + 0x1000, std::string(200, 'y'));
    run(func_80056BAC, 122, {text(t1), text(t2 + 0x1000), text(dst)});
    EXPECT_EQ(get_text(dst), "??");
    run(func_80056BAC, 121, {text(t1), text(t2), text(dst)});
    EXPECT_EQ(get_text(dst), "??") << "another id writes nothing";
}

TEST_F(ServiceCmd, DisplayBitsAndOpacity) {
    const std::uint32_t w = 0x80160000u;
    store_u32(ram, w + 0x2C, 0x80000000u);
    // Operands are the object, a bit number and an action. Action 2 on the set bit 31 leaves 0,
    // which also covers the sign bit of the word.
    EXPECT_EQ(run(func_800578FC, 0, {i32(static_cast<std::int32_t>(w)), i32(31), i32(2)}), kOps + 24);
    EXPECT_EQ(load_u32(ram, w + 0x2C), 0u);
    store_u32(ram, w + 0x2C, 0x1234u);
    // Action 7 is unknown to the handler and changes nothing.
    run(func_800578FC, 0, {i32(static_cast<std::int32_t>(w)), i32(3), i32(7)});
    EXPECT_EQ(load_u32(ram, w + 0x2C), 0x1234u);
    // Bit numbers end at 31: 32 leaves the word alone and does not wrap round to bit 0.
    run(func_800578FC, 0, {i32(static_cast<std::int32_t>(w)), i32(32), i32(1)});
    EXPECT_EQ(load_u32(ram, w + 0x2C), 0x1234u);
    // Target opacity: clamped.
    const std::uint32_t t = 0x80170000u, info = 0x80171000u, model = 0x80172000u;
    store_u32(ram, t + 4, info);
    store_u32(ram, info, model);
    TARVO_REPLACE(doubles, func_8004A530);
    TARVO_REPLACE(doubles, func_80050C18, [&](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a2), t); });
    TARVO_REPLACE(doubles, func_800375D4);
    // The float 300 is limited to 255; the integer -4 below is converted to float first and then
    // raised to 0.
    run(func_80057378, 2, {f32(300.0f)});
    EXPECT_EQ(load_f32(ram, t + 0x38), 255.0f);
    run(func_80057378, 2, {i32(-4)});
    EXPECT_EQ(load_f32(ram, t + 0x38), 0.0f);
    EXPECT_EQ(calls_of("func_800375D4").at(0).a[0], t);
    // Hiding sets bit 8 in two places, the target's own display word and the model's word at
    // +0xD4.
    run(func_80057378, 1, {i32(0)});
    EXPECT_EQ(load_u32(ram, t + 0x2C) & 8u, 8u);
    EXPECT_EQ(load_u32(ram, model + 0xD4) & 8u, 8u);
    // Part opacity, then hiding the part clears its own-opacity bit.
    const std::uint32_t table = 0x80173000u, part = 0x80174000u;
    // The model's part table has entries of 20 bytes that begin with the part's address, so part 2
    // is found at table + 40.
    store_u32(ram, model + 0x90, table);
    store_u32(ram, table + 20 * 2, part);
    EXPECT_EQ(run(func_80057378, 5, {i32(2), f32(100.0f)}), kOps + 16);
    EXPECT_EQ(load_f32(ram, part + 0x38), 100.0f);
    // Bit 0x10000 marks the part as having its own opacity. Hiding the part through id 4 must
    // clear it again and set display bit 8.
    EXPECT_EQ(load_u32(ram, part + 0x30), 0x10000u);
    run(func_80057378, 4, {i32(2), i32(0)});
    EXPECT_EQ(load_u32(ram, part + 0x30), 0u);
    EXPECT_EQ(load_u32(ram, part + 0x2C), 8u);
    run(func_80057378, 4, {i32(3), i32(1)});  // entry 3 holds 0
    EXPECT_EQ(load_u32(ram, part + 0x2C), 8u);
}

TEST_F(ServiceCmd, SceneSettings) {
    // Four integers become floats 1 to 4, and the same four values are written to four consecutive
    // rows of 16 bytes.
    EXPECT_EQ(run(func_8005810C, 0, {i32(1), i32(2), i32(3), i32(4)}), kOps + 32);
    for (std::uint32_t k = 0; k < 4; ++k)
        for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load_f32(ram, 0x800C45A8u + 16 * k + 4 * i), 1.0f + i);
    // The handler reads its divisor from console memory, so it must be stored first. With it, 180
    // degrees come out as pi.
    store_f64(ram, 0x800C6FD8u, 180.0);
    // 0x107 is stored in a byte, which leaves 7.
    run(func_80058264, 0, {i32(0x107), i32(180)});
    EXPECT_EQ(load_u8(ram, 0x800C4553u), 7u);
    EXPECT_EQ(load_f32(ram, 0x800C4554u), 3.1415927f);
    run(func_80057FFC, 0, {i32(9), vec(1, 2, 3), i32(5), vec(4, 5, 6), vec(7, 8, 9)});
    EXPECT_EQ(load_u8(ram, 0x800C4550u), 9u);
    EXPECT_EQ(load_f32(ram, 0x800C4578u + 8), 3.0f);
    EXPECT_EQ(load_u32(ram, 0x800C4578u + 12), 5u) << "an integer operand gives its word";
    store_u8(ram, 0x800C0640u, 7);
    // Id 151 is refused before its operand is looked at: the cursor stays, the byte keeps 7 and
    // nothing is evaluated.
    EXPECT_EQ(run(func_80057DBC, 151, {i32(1)}), kOps);
    EXPECT_EQ(load_u8(ram, 0x800C0640u), 7u);
    EXPECT_TRUE(evaluated.empty());
    // The setting is stored as a truth value, so 5 becomes 1.
    run(func_80057DBC, 152, {i32(5)});
    EXPECT_EQ(load_u8(ram, 0x800C0640u), 1u);
    // Scale factor read from memory by the next handler: 10 * 0.5 gives the 5.0 expected.
    store_f64(ram, 0x800C6FE0u, 0.5);
    run(func_80058348, 0, {i32(3), i32(10)});
    EXPECT_EQ(load_f32(ram, 0x800C455Cu), 5.0f);
    run(func_800582DC, 0, {i32(1), i32(2), i32(3)});
    EXPECT_EQ(load_u8(ram, 0x800C455Bu), 3u);
    run(func_800583B0, 0, {i32(1), vec(1, 2, 3)});
    EXPECT_EQ(load_f32(ram, 0x800C0CBCu), 3.0f);
    run(func_80058214, 0, {i32(4), i32(5)});
    EXPECT_EQ(load_u8(ram, 0x800C4552u), 5u);
}

TEST_F(ServiceCmd, DisplaySettingsAndPictures) {
    TARVO_REPLACE(doubles, func_8003F594);
    TARVO_REPLACE(doubles, func_8003F5C4);
    TARVO_REPLACE(doubles, func_800906D4);
    TARVO_REPLACE(doubles, func_8003C994);
    // Zero and nonzero take different service calls, and the stored byte is reduced to 0 or 1.
    run(func_80056688, 0, {i32(0)});
    EXPECT_EQ(load_u8(ram, 0x800BF530u), 0u);
    EXPECT_EQ(doubles.count("func_8003F5C4"), 1u);
    run(func_80056688, 0, {i32(5)});
    EXPECT_EQ(load_u8(ram, 0x800BF530u), 1u);
    EXPECT_EQ(doubles.count("func_8003F594"), 1u);
    // The word must reach 300 before the setting takes effect. At 299 the operand is still passed
    // over, but the service is not called.
    store_u32(ram, 0x8001A1B0u, 299);
    EXPECT_EQ(run(func_800567F8, 0, {i32(1)}), kOps + 8);
    EXPECT_EQ(doubles.count("func_800906D4"), 0u);
    store_u32(ram, 0x8001A1B0u, 300);
    run(func_800567F8, 0, {i32(1)});
    EXPECT_EQ(load_u8(ram, 0x800C3D6Cu), 1u);
    EXPECT_EQ(doubles.count("func_800906D4"), 1u);
    // The last three characters are overwritten with bmp in the script's own text, and that same
    // address is passed on to the selection.
    put_text(kText, "NAME.XYZ");
    EXPECT_EQ(run(func_800576C4, 40, {text(kText)}), kOps + 8);
    EXPECT_EQ(get_text(kText), "NAME.bmp");
    EXPECT_EQ(calls_of("func_8003C994").back().a[0], kText);
    put_text(kText, "AB");
    run(func_800576C4, 40, {text(kText)});
    EXPECT_EQ(get_text(kText), "AB") << "a text shorter than three characters is left alone";
    run(func_800576C4, 40, {i32(3)});
    // The count of 1 also covers the two-character text above, which was not selected either.
    EXPECT_EQ(doubles.count("func_8003C994"), 1u) << "no text: nothing is selected";
    EXPECT_EQ(run(func_800576C4, 41, {}), kOps);
    // Id 41 has no operand and calls the selection with 0, the case the next test follows into the
    // real function.
    EXPECT_EQ(calls_of("func_8003C994").back().a[0], 0u);
}

TEST_F(ServiceCmd, PictureSelectionByName) {
    put_text(0x80180000u, "ONE.BMP");
    put_text(0x80180100u, "TWO.BMP");
    // Table of name addresses, with the number of names in the halfword stored next.
    ram.put_words(0x800F02E8u, {0x80180000u, 0x80180100u});
    store_u16(ram, 0x800E19DAu, 2);
    // Marks the lower-case letters in the character table. The comparison needs this to match
    // two.bmp with the stored TWO.BMP; a table of zeros would give it nothing to tell the cases
    // apart by.
    for (std::uint32_t c = 'a'; c <= 'z'; ++c) store_u8(ram, 0x8001B970u + c, 4);  // lower-case letters
    put_text(kText, "two.bmp");
    call_with_args(func_8003C994, ram, &ctx, kText);
    EXPECT_EQ(load_u8(ram, 0x800F1824u), 1u);
    EXPECT_EQ(load_u32(ram, 0x800F1828u), 0x80180100u);
    put_text(kText, "three.bmp");
    call_with_args(func_8003C994, ram, &ctx, kText);
    // A miss sets the byte to 0 but does not touch the address of the last match.
    EXPECT_EQ(load_u8(ram, 0x800F1824u), 0u);
    EXPECT_EQ(load_u32(ram, 0x800F1828u), 0x80180100u) << "the old selection stays";
    // The call with 0 clears this word, so a nonzero value is stored first to make the effect
    // visible.
    store_u32(ram, 0x800EBB10u, 9);
    call_with_args(func_8003C994, ram, &ctx, 0);
    EXPECT_EQ(load_u32(ram, 0x800EBB10u), 0u);
}

TEST_F(ServiceCmd, ServiceCalls) {
    TARVO_REPLACE(doubles, func_800A62B4);
    TARVO_REPLACE(doubles, func_800A6244);
    TARVO_REPLACE(doubles, func_800A627C);
    TARVO_REPLACE(doubles, func_80092A30);
    // The components are copied during the call, since the test keeps no address to read them from
    // afterwards.
    std::vector<float> scaled;
    TARVO_REPLACE(doubles, func_80092A4C, [&](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t k = 0; k < 3; ++k) scaled.push_back(load_f32(r, reg_u32(c, a0) + 4 * k));
    });
    TARVO_REPLACE(doubles, func_800929F0);
    TARVO_REPLACE(doubles, func_80092A14, [](std::uint8_t*, cpu_context* c) { set_ret(c, 3); });
    TARVO_REPLACE(doubles, func_80092A08);
    // The low byte of 0x1FF is what reaches the service.
    run(func_800566E0, 0, {i32(0x1FF)});
    EXPECT_EQ(calls_of("func_800A62B4").at(0).a[0], 0xFFu);
    EXPECT_EQ(run(func_80057234, 120, {}), kOps);
    run(func_80057234, 121, {});
    run(func_80057234, 122, {});
    EXPECT_EQ(doubles.count("func_800A6244") + doubles.count("func_800A627C"), 2u);
    run(func_80057788, 0, {i32(7), i32(8)});
    const Call t = calls_of("func_80092A30").at(0);
    EXPECT_EQ(t.a[0], 7u);
    EXPECT_EQ(t.a[1], 8u);
    EXPECT_EQ(t.a[2], 0u);
    run(func_800577DC, 0, {vec(10, 20, 30)});
    // The expected values are products in float, as exact equality needs the same rounding.
    EXPECT_EQ(scaled, (std::vector<float>{10.0f * 0.1f, 20.0f * 0.1f, 30.0f * 0.1f}));
    // The value 66 ends in func_80092A08 with argument 1, while 200 is passed as a byte to
    // func_800929F0.
    run(func_80057844, 0, {i32(66)});
    EXPECT_EQ(calls_of("func_80092A08").at(0).a[0], 1u);
    run(func_80057844, 0, {i32(200)});
    EXPECT_EQ(calls_of("func_800929F0").at(0).a[0] & 0xFFu, 200u);
    // The blend record: a handle without a record passes over the operands.
    TARVO_REPLACE(doubles, func_80094C2C, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u32(r, reg_u32(c, a0))); });
    // Answers an address no token has, so the handler's return value proves that this function
    // chose the cursor after the skipped operands.
    TARVO_REPLACE(doubles, func_80043E7C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80119990u); });
    TARVO_REPLACE(doubles, func_8008C148);
    EXPECT_EQ(run(func_800575A8, 43, {i32(0), f32(1.0f), f32(2.0f)}), 0x80119990u);
    // Just the handle was evaluated; the two numbers were passed over unread.
    EXPECT_EQ(evaluated.size(), 1u);
    store_u32(ram, 0x80190000u, 0x80191000u);
    // The handle's first word is the record, 0x80191000. The integer 2 arrives as the float 2.0 in
    // the first stack argument.
    EXPECT_EQ(run(func_800575A8, 43, {i32(static_cast<std::int32_t>(0x80190000u)), f32(1.5f), i32(2)}), kOps + 24);
    const Call b = calls_of("func_8008C148").at(0);
    EXPECT_EQ(b.a[0], 0x80191000u);
    EXPECT_EQ(b.a[2], 1u);
    EXPECT_EQ(b.a[3], fb(1.5f));
    EXPECT_EQ(load_u32(ram, b.sp + 0x10), fb(2.0f));
    // The effect service and the text items.
    TARVO_REPLACE(doubles, func_800B7C0C, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(load_f32(r, reg_u32(c, a1) + 4), 2.0f);
        EXPECT_EQ(load_f32(r, reg_u32(c, a2) + 8), 6.0f);
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), fb(9.0f));
    });
    EXPECT_EQ(run(func_80057C8C, 151, {i32(12), vec(1, 2, 3), vec(4, 5, 6), i32(static_cast<std::int32_t>(0x80190000u)), i32(9)}), kOps + 40);
    // The fourth operand is a handle, and the service gets the record behind it.
    EXPECT_EQ(calls_of("func_800B7C0C").at(0).a[3], 0x80191000u);
    EXPECT_EQ(run(func_80057C8C, 150, {}), kOps);
    TARVO_REPLACE(doubles, func_800BAE34);
    TARVO_REPLACE(doubles, func_800BAEC8);
    TARVO_REPLACE(doubles, func_800BB0BC);
    EXPECT_EQ(run(func_80057E10, 153, {i32(4), vec(1, 2, 3), text(kText), f32(7.0f)}), kOps + 32);
    const Call e = calls_of("func_800BAE34").at(0);
    EXPECT_EQ(e.a[0], 4u);
    EXPECT_EQ(e.a[2], kText);
    EXPECT_EQ(e.a[3], fb(7.0f));
    run(func_80057E10, 154, {i32(4), i32(5), i32(3)});
    // Id 154 converts its third operand to float, whereas 155 below passes 0x41 on as an integer.
    EXPECT_EQ(calls_of("func_800BAEC8").at(0).a[2], fb(3.0f));
    run(func_80057E10, 155, {i32(4), i32(1), i32(0x41)});
    EXPECT_EQ(calls_of("func_800BB0BC").at(0).a[2], 0x41u);
    // Ids outside 153 to 155 leave the cursor at the first operand.
    EXPECT_EQ(run(func_80057E10, 156, {}), kOps);
}


// Object service actions on a target T with info, a body handle and an animation state.
class ObjectServiceCmd : public ServiceCmd {
protected:
    const std::uint32_t t = 0x80170000u, info = 0x80171000u, state = 0x80172000u, world = 0x80173000u;
    void SetUp() override {
        ServiceCmd::SetUp();
        store_u32(ram, t + 4, info);
        store_u32(ram, info, state);
        store_u32(ram, state + 4, 0x80174000u);
        store_u32(ram, t + 0x24, world);
        TARVO_REPLACE(doubles, func_8004A530);
        TARVO_REPLACE(doubles, func_80050C18, [this](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a2), t); });
        TARVO_REPLACE(doubles, func_80044600);
    }
};

TEST_F(ObjectServiceCmd, ClipStartAndSavedActions) {
    TARVO_REPLACE(doubles, func_80038400);
    // Taken as a signed halfword, 0x18000 is 0x8000 and thus negative, and a negative start is
    // passed on as -1. The 5 of the next run goes through unchanged.
    run(func_80056CD8, 112, {i32(0x18000)});
    run(func_80056CD8, 112, {i32(5)});
    const auto starts = calls_of("func_80038400");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].a[0], t);
    EXPECT_EQ(starts[0].a[1], 0x80174000u) << "the current clip";
    EXPECT_EQ(starts[0].a[2], 0xFFFFFFFFu);
    EXPECT_EQ(starts[1].a[2], 5u);
    // Id 111 is reported as error 39 before its operand is evaluated.
    EXPECT_EQ(run(func_80056CD8, 111, {i32(5)}), kOps);
    EXPECT_TRUE(evaluated.empty());
    EXPECT_EQ(calls_of("func_80044600").at(0).a[0], 39u);
    // Saved action records.
    store_u32(ram, 0x800F1888u, 3);
    // The answer depends on the argument, so 0x80190003 below shows that the word 3 stored above
    // was used to find the record.
    TARVO_REPLACE(doubles, func_800A3F70, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80190000u + reg_u32(c, a0)); });
    TARVO_REPLACE(doubles, func_8002B344);
    // Just slot 1 holds a record; another slot answers 0.
    TARVO_REPLACE(doubles, func_8002B358, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == 1 ? 0x80190003u : 0); });
    TARVO_REPLACE(doubles, func_800A5780);
    TARVO_REPLACE(doubles, func_8002B36C);
    run(func_80056714, 107, {i32(1)});
    EXPECT_EQ(calls_of("func_8002B344").at(0).a[0], 0x80190003u);
    EXPECT_EQ(calls_of("func_8002B344").at(0).a[1], 1u);
    // Saving sets this byte. It stays set when an empty slot is tried and goes back to 0 once a
    // saved action is started.
    EXPECT_EQ(load_u8(ram, 0x800C061Bu), 1u);
    run(func_80056714, 108, {i32(2)});
    EXPECT_EQ(doubles.count("func_800A5780"), 0u) << "an empty slot starts nothing";
    EXPECT_EQ(load_u8(ram, 0x800C061Bu), 1u);
    run(func_80056714, 108, {i32(1)});
    const Call go = calls_of("func_800A5780").at(0);
    EXPECT_EQ(go.a[0], 0xFFFFFFFFu);
    EXPECT_EQ(go.a[1], 3u);
    EXPECT_EQ(go.a[2], 0x80190003u);
    // The fifth argument is the first one on the stack.
    EXPECT_EQ(load_u32(ram, go.sp + 0x10), 0u);
    EXPECT_EQ(load_u8(ram, 0x800C061Bu), 0u);
}

TEST_F(ObjectServiceCmd, PlacementGroupAndHold) {
    TARVO_REPLACE(doubles, func_800A1E4C);
    TARVO_REPLACE(doubles, func_80035310);
    TARVO_REPLACE(doubles, func_800A25C4);
    // Stores a position into the transform at +4 word by word, so it keeps whatever bit pattern
    // the handler passed.
    TARVO_REPLACE(doubles, func_8007D0B8, [](std::uint8_t* r, cpu_context* c) {
        for (std::uint32_t k = 0; k < 12; k += 4) store_u32(r, reg_u32(c, a0) + 4 + k, load_u32(r, reg_u32(c, a1) + k));
    });
    store_u32(ram, 0x800E1C9Cu, 1280);
    run(func_80056D78, 115, {i32(1), i32(2), i32(3)});
    // Integer operands are not converted by id 115: the position word holds the integer 1, whose
    // bits are not those of the float 1.0.
    EXPECT_EQ(load_u32(ram, world + 4), 1u) << "raw words, not 1.0";
    EXPECT_EQ(load_u32(ram, world), 4u);
    EXPECT_EQ(load_f32(ram, world + 0x34), 2.0f);
    EXPECT_EQ(load_f32(ram, world + 0x54), 2.0f);
    EXPECT_EQ(doubles.count("func_800A25C4"), 1u);
    TARVO_REPLACE(doubles, func_800942F4, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x800E1C90u);
        EXPECT_EQ(reg_u32(c, a2), fb(1.5f));
        EXPECT_EQ(load_u32(r, reg_u32(c, sp) + 0x10), fb(-0.25f));
        store_f32(r, reg_u32(c, a1), 9.0f);
    });
    run(func_80056D78, 114, {i32(1500), i32(0), i32(-250)});
    EXPECT_EQ(load_f32(ram, world + 4), 9.0f);
    // Joining the main object's group.
    const std::uint32_t m = 0x80180000u, minfo = 0x80181000u, tcell = 0x80182000u, mcell = 0x80183000u;
    // Both objects refer to their group through a cell at info +0x20. The target's cell starts
    // without a group, the main object's cell holds 0x80184000.
    store_u32(ram, info + 0x20, tcell);
    store_u32(ram, m + 4, minfo);
    store_u32(ram, minfo + 0x20, mcell);
    store_u32(ram, mcell, 0x80184000u);
    ram.put_words(0x800E1DF0u, {0x80185000u});
    // The main object is reached through the word at 0x800E1DF0 and then +4.
    store_u32(ram, 0x80185004u, m);
    TARVO_REPLACE(doubles, func_800A1E94);
    TARVO_REPLACE(doubles, func_800351D0);
    run(func_80056D78, 116, {});
    // The target's cell takes over the main object's group, and the target is then entered in that
    // group.
    EXPECT_EQ(load_u32(ram, tcell), 0x80184000u);
    EXPECT_EQ(calls_of("func_800351D0").at(0).a[0], 0x80184000u);
    EXPECT_EQ(calls_of("func_800351D0").at(0).a[1], t);
    TARVO_REPLACE(doubles, func_800A1F28);
    EXPECT_EQ(run(func_80056D78, 117, {i32(1)}), kOps + 8);
    EXPECT_EQ(calls_of("func_800A1F28").at(0).a[0], 1u);
    EXPECT_EQ(run(func_80056D78, 118, {}), kOps);
    EXPECT_EQ(calls_of("func_80044600").at(0).a[0], 39u);
}

TEST_F(ObjectServiceCmd, StateBankRecordValueAndClipRequest) {
    TARVO_REPLACE(doubles, func_8007A5BC);
    TARVO_REPLACE(doubles, func_8007A648);
    EXPECT_EQ(run(func_800570FC, 118, {}), kOps);
    EXPECT_EQ(doubles.count("func_8007A5BC"), 1u);
    // The order matters here: func_8007A648 has to be the last call, after func_8007A5BC.
    EXPECT_EQ(doubles.calls().back().name, "func_8007A648");
    run(func_800570FC, 117, {});
    // The count is still 1 from the run with 118, so id 117 called nothing and reported error 39.
    EXPECT_EQ(doubles.count("func_8007A5BC"), 1u);
    EXPECT_EQ(calls_of("func_80044600").at(0).a[0], 39u);
    // Record value: kind 7 takes w.
    const std::uint32_t rec = 0x80190000u;
    // The record's kind is read through the pointer at +0x0C.
    store_u32(ram, rec + 0x0C, rec + 0x40);
    store_u32(ram, rec + 0x40, 7);
    // Record numbers are counted from 1 in the script and from 0 here: operand 3 asks for index 2,
    // the one index that has a record.
    TARVO_REPLACE(doubles, func_8002D1CC, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 1u);
        EXPECT_EQ(reg_u32(c, a2), t);
        set_ret(c, reg_u32(c, a1) == 2 ? rec : 0);
    });
    TARVO_REPLACE(doubles, func_8007FA80);
    EXPECT_EQ(run(func_80057150, 119, {i32(3), i32(0x55)}), kOps + 16);
    EXPECT_EQ(calls_of("func_8007FA80").at(0).a[3], 0x55u);
    EXPECT_EQ(run(func_80057150, 119, {i32(4), i32(0x55)}), kOps + 8) << "no record: w is not evaluated";
    // Clip request: refused sets status 2; accepted rebinds the body's definition.
    TARVO_REPLACE(doubles, func_80043D9C);
    // A refusal is answered as 0x100, whose low byte is 0. A handler that tested the full word
    // would take it for success.
    TARVO_REPLACE(doubles, func_800380E0, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a1) == 0x801A0000u ? 1 : 0x100); });
    run(func_80057290, 19, {i32(0x801B0000)});
    EXPECT_EQ(calls_of("func_80043D9C").at(0).a[0], 2u);
    // The third argument separates the two ids: 1 for id 19 and 0 for id 20.
    EXPECT_EQ(calls_of("func_800380E0").at(0).a[2], 1u);
    store_u32(ram, info + 8, 0x801C0000u);
    TARVO_REPLACE(doubles, func_80031C94, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x801D0000u); });
    // The clip's definition is at +0x18. It is compared with the definition at the body's +4 and
    // bound if the two differ.
    store_u32(ram, 0x801A0018u, 0x801E0000u);
    TARVO_REPLACE(doubles, func_80068114);
    run(func_80057290, 20, {i32(0x801A0000)});
    EXPECT_EQ(calls_of("func_800380E0").at(1).a[2], 0u);
    EXPECT_EQ(calls_of("func_80068114").at(0).a[1], 0x801E0000u);
    // With the body already holding this definition the bind count has to stay at 1.
    store_u32(ram, 0x801D0004u, 0x801E0000u);
    run(func_80057290, 20, {i32(0x801A0000)});
    EXPECT_EQ(doubles.count("func_80068114"), 1u) << "the same definition is not bound again";
}

// Conditions: the result word at kResult, a target T with info, options and a body cell.
class ConditionCmd : public ServiceCmd {
protected:
    const std::uint32_t t = 0x80170000u, info = 0x80171000u, opts = 0x80172000u;
    // Flag numbers asked for, in order, so a test can check which condition a handler looks up.
    std::vector<std::uint32_t> flag_ids;
    void SetUp() override {
        ServiceCmd::SetUp();
        store_u32(ram, t + 4, info);
        store_u32(ram, info + 4, opts);
        // The answer has bits above the low byte; the target lookup below expects 5, so the
        // handler has to reduce it to a byte.
        TARVO_REPLACE(doubles, func_8004A490, [this](std::uint8_t*, cpu_context* c) {
            flag_ids.push_back(reg_u32(c, a0));
            set_ret(c, 0x105);
        });
        TARVO_REPLACE(doubles, func_80050C18, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), 5u) << "the flag's low byte";
            store_u32(r, reg_u32(c, a2), t);
        });
        // Gets the value's info address and answers the object held at its +8, or 0 when there is
        // no info.
        TARVO_REPLACE(doubles, func_80035F00, [](std::uint8_t* r, cpu_context* c) {
            set_ret(c, reg_u32(c, a0) == 0 ? 0 : load_u32(r, reg_u32(c, a0) + 8));
        });
    }
    std::uint32_t truth(TranslatedFunc f, std::uint32_t id, std::vector<Val> ops) {
        // The result is preset to 0xAA, so a handler that writes nothing cannot pass for one that
        // answered 0 or 1.
        store_u32(ram, kResult, 0xAA);
        next = run(f, id, std::move(ops));
        return load_u32(ram, kResult);
    }
    std::uint32_t next = 0;
    // An object value W whose info word names a cell holding the game_object g.
    std::uint32_t value_for(std::uint32_t w, std::uint32_t g) {
        // The value's +4 leads to w + 0x40, and that block's +8 is w + 0x48, where the object
        // stands.
        store_u32(ram, w + 4, w + 0x40);
        store_u32(ram, w + 0x48, g);
        return w;
    }
};

TEST_F(ConditionCmd, StateTests) {
    // Event byte consumed once.
    const std::uint32_t oinfo = 0x80121000u, rec = 0x80180000u;
    store_u32(ram, kOwner + 4, oinfo);
    store_u32(ram, oinfo + 0x14, rec);
    // The event byte 3 is answered as 1 and cleared by the same test, so the second run gives 0.
    store_u8(ram, rec + 0x65, 3);
    EXPECT_EQ(truth(func_8005C810, 24, {}), 1u);
    EXPECT_EQ(next, kOps);
    EXPECT_EQ(truth(func_8005C810, 24, {}), 0u);
    // Bit 16 is common to both operands but does not count, so the answer is 0. In the next line
    // bit 1 is common to 0x10003 and 2, which gives 1.
    EXPECT_EQ(truth(func_8005C810, 23, {i32(0x10000), i32(0x10000)}), 0u);
    EXPECT_EQ(truth(func_8005C810, 23, {i32(0x10003), i32(2)}), 1u);
    EXPECT_EQ(next, kOps + 16);
    store_u32(ram, 0x800E1B50u, 9);
    EXPECT_EQ(truth(func_8005C810, 28, {}), 0u);
    EXPECT_EQ(truth(func_8005C810, 29, {}), 0u);
    // Instance state of another object: id 25 looks at the runner's +0x04 instance.
    const std::uint32_t g = 0x80190000u, ginfo = 0x80191000u, cell = 0x80192000u, runner = 0x80193000u, inst = 0x80194000u;
    // Chain from the object to its instance: info, cell at +0x0C, runner, instance at +4. The
    // instance's +8 is the state number compared with the second operand.
    store_u32(ram, g + 4, ginfo);
    store_u32(ram, ginfo + 0x0C, cell);
    store_u32(ram, cell, runner);
    store_u32(ram, runner + 4, inst);
    store_u32(ram, inst + 8, 77);
    const std::uint32_t w = value_for(0x801A0000u, g);
    EXPECT_EQ(truth(func_8005C810, 25, {i32(static_cast<std::int32_t>(w)), i32(77)}), 1u);
    // Id 26 looks at the runner's +8, where nothing was stored. The absent instance gives 0
    // instead of being read.
    EXPECT_EQ(truth(func_8005C810, 26, {i32(static_cast<std::int32_t>(w)), i32(77)}), 0u) << "no +0x08 instance";
    EXPECT_EQ(truth(func_8005C810, 25, {i32(0), i32(77)}), 0u) << "no object";
    // Bits of the target's property word, n counted from 1.
    store_u32(ram, opts + 0x20, 0x80000001u);
    EXPECT_EQ(truth(func_8005CA64, 30, {i32(1)}), 1u);
    // Numbers wrap within the word: 0 is bit -1, taken as 31, and 33 is bit 32, taken as 0. Both
    // are set in 0x80000001, while number 2 is the clear bit 1.
    EXPECT_EQ(truth(func_8005CA64, 30, {i32(0)}), 1u);
    EXPECT_EQ(truth(func_8005CA64, 30, {i32(33)}), 1u);
    EXPECT_EQ(truth(func_8005CA64, 30, {i32(2)}), 0u);
    // Contact state: none gives 0 for every id.
    TARVO_REPLACE(doubles, func_80045B0C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    for (std::uint32_t id = 11; id <= 14; ++id) EXPECT_EQ(truth(func_8005C5F0, id, {}), 0u) << id;
    TARVO_REPLACE(doubles, func_80045B0C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x801B0000u); });
    // The value 0x14 has two bits set; ids 12 and 14 hold for it, 11 and 13 do not.
    store_u32(ram, 0x801B0004u, 0x14);
    EXPECT_EQ(truth(func_8005C5F0, 12, {}), 1u);
    EXPECT_EQ(truth(func_8005C5F0, 11, {}), 0u);
    EXPECT_EQ(truth(func_8005C5F0, 14, {}), 1u);
    EXPECT_EQ(truth(func_8005C5F0, 13, {}), 0u);
    // Signed record state through the three state tests.
    store_u32(ram, 0x801C0028u, 1);
    for (auto [f, n] : {std::pair{&func_80078350, "func_80078350"}, {&func_80078340, "func_80078340"}, {&func_8007836C, "func_8007836C"}}) {
        const std::string name = n;
        doubles.replace(reinterpret_cast<const void*>(f), n, [name](std::uint8_t* r, cpu_context* c) {
            const std::int32_t v = load_s32(r, reg_u32(c, a0) + 0x28);
            // Positive, exactly 1 and negative. The stored 1 meets the first two tests and fails
            // the third, which matches ids 15, 16 and 17 below.
            set_ret(c, name == "func_80078350" ? v > 0 : name == "func_80078340" ? v == 1 : v < 0);
        });
    }
    EXPECT_EQ(truth(func_8005C414, 16, {i32(static_cast<std::int32_t>(0x801C0000u))}), 1u);
    EXPECT_EQ(truth(func_8005C414, 17, {i32(static_cast<std::int32_t>(0x801C0000u))}), 0u);
    EXPECT_EQ(truth(func_8005C414, 15, {i32(static_cast<std::int32_t>(0x801C0000u))}), 1u);
}

TEST_F(ConditionCmd, BodyVectorIntoAMember) {
    EXPECT_EQ(truth(func_8005CD80, 34, {i32(0)}), 0u);
    EXPECT_EQ(next, kOps) << "no body cell: the operand is not passed over";
    const std::uint32_t body = 0x801D0000u;
    store_u32(ram, info + 8, 0x801E0000u);
    TARVO_REPLACE(doubles, func_80031C94, [&](std::uint8_t*, cpu_context* c) { set_ret(c, body); });
    // Skips one expression by answering the next token, which is how the cursor moves on although
    // the operand is not evaluated.
    TARVO_REPLACE(doubles, func_80043EC4, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 8); });
    EXPECT_EQ(truth(func_8005CD80, 34, {i32(0)}), 0u);
    EXPECT_EQ(next, kOps + 8) << "flag clear: one expression passed over";
    // Bit 0x40 tells that the body's vector at +0x1FC may be taken. From here on the operand is a
    // member number, so it gets a token of its own.
    store_u32(ram, body + 0x0C, 0x40);
    ram.put_words(body + 0x1FC, {fb(1), fb(2), fb(3)});
    ram.put_words(kOps, {4, 0});
    const std::uint32_t oinfo = 0x80121000u;
    store_u32(ram, kOwner + 4, oinfo);
    store_u32(ram, oinfo + 0x0C, 0x80122000u);
    store_u32(ram, 0x80122000u, 0x80123000u);
    // The vector goes to member 4, element 0, of the owner's runner as a value with tag 21. No
    // operand values are supplied below, because the member token is read directly.
    TARVO_REPLACE(doubles, func_800435A4, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 4u);
        EXPECT_EQ(reg_u32(c, a1), 0u);
        EXPECT_EQ(reg_u32(c, a2), 0x80123000u);
        EXPECT_EQ(load_f32(r, reg_u32(c, a3) + 8), 3.0f);
        EXPECT_EQ(load_u32(r, reg_u32(c, a3) + 12), 21u);
    });
    EXPECT_EQ(truth(func_8005CD80, 34, {}), 1u);
    EXPECT_EQ(next, kOps + 8);
    EXPECT_EQ(doubles.count("func_800435A4"), 1u);
    EXPECT_EQ(truth(func_8005CD80, 35, {}), 0u);
}

TEST_F(ConditionCmd, RelationTests) {
    // Sphere: a point exactly on the surface counts.
    const std::uint32_t g = 0x80190000u, xf = 0x80191000u, s = 0x80192000u;
    store_u32(ram, g + 0x24, xf);
    // The point (3, 4, 0) is exactly 5 from the centre at the origin. With radius 5 it counts as
    // inside; with 4.9 the squares are 24.01 against 25 and it does not.
    ram.put_words(xf + 4, {fb(3), fb(4), 0});
    ram.put_words(s, {0, 0, 0, fb(5), 0});
    const std::uint32_t w = value_for(0x801A0000u, g);
    EXPECT_EQ(truth(func_8005CB58, 0, {i32(static_cast<std::int32_t>(w)), i32(static_cast<std::int32_t>(s))}), 1u);
    store_f32(ram, s + 0x0C, 4.9f);
    EXPECT_EQ(truth(func_8005CB58, 0, {i32(static_cast<std::int32_t>(w)), i32(static_cast<std::int32_t>(s))}), 0u);
    // Without an object there is no point to test, and the answer is 0.
    EXPECT_EQ(truth(func_8005CB58, 0, {i32(0), i32(static_cast<std::int32_t>(s))}), 0u);
    // List membership: the target as the third node.
    ram.put_words(g + 0x08, {0x801B0000u});
    // The list starts at the object's +8 and continues through +0x14 of each node. The target is
    // reached after two other nodes, and its own link of 0 ends the list.
    store_u32(ram, 0x801B0014u, 0x801B0100u);
    store_u32(ram, 0x801B0114u, t);
    store_u32(ram, t + 0x14, 0);
    EXPECT_EQ(truth(func_8005CF58, 0, {i32(static_cast<std::int32_t>(w))}), 1u);
    // An empty list answers 0 even though the target's record is unchanged.
    store_u32(ram, g + 0x08, 0);
    EXPECT_EQ(truth(func_8005CF58, 0, {i32(static_cast<std::int32_t>(w))}), 0u);
    // The target flag of condition 22 whatever the id.
    flag_ids.clear();
    // The answer 0x101 has to come out as exactly 1 in the result word.
    TARVO_REPLACE(doubles, func_8003F340, [&](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a1) == t ? 0x101 : 0); });
    EXPECT_EQ(truth(func_8005C9C4, 40, {i32(static_cast<std::int32_t>(w))}), 1u);
    // The command id was 40, yet flag 22 was asked for.
    EXPECT_EQ(flag_ids, std::vector<std::uint32_t>{22});
    // Volumes: no game_object gives 0 without the volume test.
    TARVO_REPLACE(doubles, func_8002DC24, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x101); });
    TARVO_REPLACE(doubles, func_8002DBC8, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0u);
        EXPECT_EQ(reg_u32(c, a2), 7u);
        set_ret(c, 1);
    });
    const std::uint32_t empty = value_for(0x801C0000u, 0);
    EXPECT_EQ(truth(func_8005C4D0, 10, {i32(static_cast<std::int32_t>(w)), i32(static_cast<std::int32_t>(empty))}), 0u);
    // The value without an object was turned down before the volume test was called.
    EXPECT_EQ(doubles.count("func_8002DC24"), 0u);
    EXPECT_EQ(truth(func_8005C4D0, 10, {i32(static_cast<std::int32_t>(w)), i32(static_cast<std::int32_t>(w))}), 1u);
    EXPECT_EQ(truth(func_8005C4D0, 9, {i32(static_cast<std::int32_t>(w)), i32(0x107), i32(static_cast<std::int32_t>(w))}), 1u);
    EXPECT_EQ(next, kOps + 24);
    // Clip flags of the target, and an unserved id reported as 43.
    TARVO_REPLACE(doubles, func_80038B34, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_80044600);
    EXPECT_EQ(truth(func_8005CEB0, 32, {}), 1u);
    EXPECT_EQ(truth(func_8005CEB0, 33, {}), 0u);
    // The unserved id 33 still writes 0 as its result besides reporting 43.
    EXPECT_EQ(calls_of("func_80044600").at(0).a[0], 43u);
    // Leading to the active root.
    TARVO_REPLACE(doubles, func_800292AC, [&](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) == g ? 0x201 : 0); });
    EXPECT_EQ(truth(func_8005D03C, 0, {i32(static_cast<std::int32_t>(w))}), 1u);
    EXPECT_EQ(truth(func_8005D03C, 0, {i32(static_cast<std::int32_t>(empty) + 0x100)}), 0u);
}

// The point of a shape for the object search: point and pair parts, taken through the object.
TEST_F(ServiceCmd, SearchPointFromAShape) {
    // Shape: slot 0 of kind 7 (one point at vertex 1), vertices (1, 2, 3) and (5, 6, 7).
    const std::uint32_t shape = 0x80200000u, kinds = 0x80200100u, parts = 0x80200200u, verts = 0x80200300u;
    const std::uint32_t part = 0x80200400u, elems = 0x80200500u, out = 0x80200600u;
    ram.put_words(shape, {verts});
    store_u32(ram, shape + 0x0C, kinds);
    store_u32(ram, shape + 0x10, parts);
    ram.put_words(verts, {fb(1), fb(2), fb(3), fb(5), fb(6), fb(7)});
    store_u32(ram, parts, part);
    ram.put_words(part, {elems, 1});
    ram.put_words(elems, {0, 1, 1});
    store_u32(ram, kinds, 7);
    EXPECT_EQ(call_with_args(func_8004AA74, ram, &ctx, shape, out), 1u);
    EXPECT_EQ(load_f32(ram, out), 5.0f);
    store_u32(ram, kinds, 8);  // a pair (0, 1): its middle
    EXPECT_EQ(call_with_args(func_8004AA74, ram, &ctx, shape, out), 1u);
    // The middle of (1, 2, 3) and (5, 6, 7) is (3, 4, 5), so y is 4.
    EXPECT_EQ(load_f32(ram, out + 4), 4.0f);
    // Kind 9 gives no point, and the function answers 0.
    store_u32(ram, kinds, 9);
    EXPECT_EQ(call_with_args(func_8004AA74, ram, &ctx, shape, out), 0u);
    // The object's first kind-0 shape that gives a point, through its world transform (+10 in x).
    const std::uint32_t object = 0x80210000u, body = 0x80211000u, xf = 0x80212000u, point = 0x80213000u;
    store_u32(ram, object + 4, body);
    store_u32(ram, body + 0x14, 0x80214000u);
    store_u32(ram, object + 0x24, xf);
    ram.put_words(xf, {2, fb(10), 0, 0});
    store_u32(ram, kinds, 7);
    TARVO_REPLACE(doubles, func_8002E50C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 2); });
    // Two shapes are announced but index 0 answers none, so the search has to carry on to index 1
    // to find the point.
    TARVO_REPLACE(doubles, func_8002CC90, [&](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a1), 0u);
        set_ret(c, reg_u32(c, a2) == 1 ? shape : 0);
    });
    // The -1 values show below whether the point was written or left alone.
    ram.put_words(point, {fb(-1), fb(-1), fb(-1)});
    EXPECT_EQ(call_with_args(func_8004AB84, ram, &ctx, object, point), 1u);
    // Vertex 1 has x = 5, and the transform adds 10; z stays 7.
    EXPECT_EQ(load_f32(ram, point), 15.0f);
    EXPECT_EQ(load_f32(ram, point + 8), 7.0f);
    store_u32(ram, body + 0x14, 0);
    ram.put_words(point, {fb(-1), fb(-1), fb(-1)});
    EXPECT_EQ(call_with_args(func_8004AB84, ram, &ctx, object, point), 0u) << "no channel table: the point stays";
    EXPECT_EQ(load_f32(ram, point), -1.0f);
}

// The analog movement action: outputs bound to variables at kOut, inputs in two records.
class AnalogCmd : public ServiceCmd {
protected:
    // Outputs lie 0x20 bytes apart from kOut on, in the order of the seven variables that id 101
    // binds.
    static constexpr std::uint32_t kOut = 0x80300000u, kInX = 0x80301000u, kInY = 0x80302000u;
    const std::uint32_t owner_t = 0x80303000u, target = 0x80304000u, target_t = 0x80305000u;
    void SetUp() override {
        ServiceCmd::SetUp();
        // Fills the binding table and the two input addresses directly, doing the work of ids 101
        // and 100, then resets the calibration to plus and minus 50.
        for (std::uint32_t i = 0; i < 7; ++i) store_u32(ram, 0x800C05FCu + 4 * i, kOut + 0x20 * i);
        store_u32(ram, 0x800C05F0u, kInX);
        store_u32(ram, 0x800C05F4u, kInY);
        call_with_args(func_8005650C, ram, &ctx);
        // The frame time in milliseconds, followed by the same time in seconds. 33 makes one
        // smoothing step and 66 makes two.
        store_u32(ram, 0x800E1C0Cu, 33);
        store_f32(ram, 0x800E1C14u, 0.033f);
        store_u32(ram, kOwner + 0x24, owner_t);
        store_u32(ram, target + 0x24, target_t);
        TARVO_REPLACE(doubles, func_8004A530);
        TARVO_REPLACE(doubles, func_80050C18, [this](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a2), target); });
        // The input value is a float at +0x2C of its record and is cut to an integer when read.
        TARVO_REPLACE(doubles, func_80078378, [](std::uint8_t* r, cpu_context* c) {
            set_ret(c, static_cast<std::uint32_t>(trunc_w(load_f32(r, reg_u32(c, a0) + 0x2C))));
        });
    }
    void stick(float x, float y) {
        store_f32(ram, kInX + 0x2C, x);
        store_f32(ram, kInY + 0x2C, y);
    }
    // Operands: dead, min turn, turn rate, smooth, mode, turn, classify.
    std::uint32_t next = 0;
    void move(float dead, float smooth, std::int32_t mode, std::int32_t classify = 1) {
        // Minimum turn, turn rate and turn stay 0 in these tests, so the outcome depends on dead
        // zone, smoothing, mode and classification.
        next = run(func_80054C18, 60, {f32(dead), f32(0), f32(0), f32(smooth), i32(mode), i32(0), i32(classify)});
    }
    // Halfword outputs sit at the start of their slot and are signed.
    std::int16_t out_h(std::uint32_t i) const { return static_cast<std::int16_t>(load_u16(ram, kOut + 0x20 * i)); }
    float out_f(std::uint32_t i, std::uint32_t k = 0) const { return load_f32(ram, kOut + 0x20 * i + 4 * k); }
};

TEST_F(AnalogCmd, CalibrationScalingAndTheOuterRing) {
    ram.put_words(owner_t + 0x10, {fb(1), 0, 0, 0, fb(1), 0, 0, 0, fb(1)});
    ram.put_words(target_t + 0x10, {fb(1), 0, 0, 0, fb(1), 0, 0, 0, fb(1)});
    store_f64(ram, 0x800C6F98u, 1.0);
    store_f64(ram, 0x800C6FA0u, 1.0);
    // 60 exceeds the starting limit 50, so the limit grows to 60 and the output is 60 * 100 / 60 =
    // 100.
    stick(60, 0);
    move(5, 0, 2);
    EXPECT_EQ(load_s8(ram, 0x800C05F9u), 60);
    EXPECT_EQ(out_h(1), 100);
    EXPECT_EQ(next, kOps + 56);
    stick(-25, 0);
    move(5, 0, 2);
    // The negative limit is still -50, since the sides are calibrated separately: -25 * 100 / 50 =
    // -50.
    EXPECT_EQ(out_h(1), -50);
    EXPECT_EQ(out_f(3), 50.0f) << "no smoothing: the speed is the magnitude";
    EXPECT_EQ(out_f(0, 0), 50.0f) << "planar: -x along the owner's first axis";
    // Even addresses get -100 and odd ones 100, matching the alternating lower and upper limits.
    // Stick values then pass through without scaling.
    for (std::uint32_t k : {0x800C05F8u, 0x800C05F9u, 0x800C05FAu, 0x800C05FBu}) store_u8(ram, k, k % 2 ? 100 : static_cast<std::uint8_t>(-100));
    stick(70, 70);
    move(5, 0, 2);
    EXPECT_EQ(out_h(1), 70);
    EXPECT_EQ(out_h(2), 70);
    stick(60, 60);
    move(5, 0, 2);
    EXPECT_EQ(out_h(1), 60);
}

TEST_F(AnalogCmd, SmoothingModeZeroAndDirectionStates) {
    // The old speed must be cleared as well: mode 0 zeroes the seven outputs instead of letting
    // the speed fade.
    store_f32(ram, kOut + 0x20 * 3, 123.0f);
    move(10, 0.5f, 0);
    for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(load_u32(ram, kOut + 0x20 * i), 0u) << i;
    // Two steps of 0.5 from a previous speed of 100 with no input: 25, and the vector is zeroed.
    store_u32(ram, 0x800E1C0Cu, 66);
    // Smoothing starts from the speed output of the previous run, here 100: 100 * 0.5 * 0.5 = 25.
    store_f32(ram, kOut + 0x20 * 3, 100.0f);
    stick(0, 0);
    move(10, 0.5f, 2);
    EXPECT_EQ(out_f(3), 25.0f);
    EXPECT_EQ(out_f(0, 0), 0.0f);
    EXPECT_EQ(out_f(0, 2), 0.0f);
    // Relative to the target: the owner faces +y (its second axis is (0, -1, 0)), the target
    // ahead of it; stick right (x > 0) gives 90 degrees to one side.
    store_u32(ram, 0x800E1C0Cu, 33);
    // The arc cosine's constants are cartridge data: stand in for it.
    TARVO_REPLACE(doubles, func_800159F8, [](std::uint8_t*, cpu_context* c) { set_fpr_f64(c, 0, std::acos(fpr_f64(c, 12))); });
    ram.put_words(0x800C6F8Cu, {0, 0, fb(1)});
    // Layout of both transforms: a leading word, the position, then three axis rows. The owner
    // stands at the origin and the target at (0, 10, 0).
    ram.put_words(owner_t, {3, 0, 0, 0, fb(1), 0, 0, 0, fb(-1), 0, 0, 0, fb(1)});
    ram.put_words(target_t, {3, 0, fb(10), 0, fb(1), 0, 0, 0, fb(1), 0, 0, 0, fb(1)});
    // The step before left a speed of 25 in this output, which smoothing would otherwise start
    // from.
    store_f32(ram, kOut + 0x20 * 3, 0.0f);
    stick(50, 0);
    move(5, 0, 1);
    EXPECT_NEAR(std::abs(out_f(5)), 90.0f, 1e-3f);
    const std::int16_t side = out_h(6);
    // The test leaves the sign of the angle open but ties the state to it: 4 for a positive angle,
    // 2 for a negative one.
    EXPECT_EQ(side, out_f(5) > 0 ? 4 : 2);
    stick(-50, 0);
    move(5, 0, 1);
    // Reversing the stick must swap states 2 and 4.
    EXPECT_EQ(out_h(6), side == 4 ? 2 : 4) << "the other side";
    stick(0, 50);
    move(5, 0, 1);
    EXPECT_EQ(out_h(6), 1) << "towards the target";
    EXPECT_EQ(out_f(5), 0.0f);
    stick(0, -50);
    move(5, 0, 1);
    EXPECT_EQ(out_h(6), 3) << "away, along the target's second axis";
    // Straight back may come out as plus or minus 180, and the arc cosine is not exact, hence the
    // absolute value and the tolerance.
    EXPECT_NEAR(std::abs(out_f(5)), 180.0f, 1e-3f);
    move(5, 0, 1, 0);
    EXPECT_EQ(out_h(6), 0) << "no state without classification";
}
}  // namespace
