// Script table accessors, state queries and the expression utility commands.
#include <cmath>
#include <limits>

#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// ---- table accessors

TEST_F(ScriptTest, AccessorsReadTheirTablesAndLeaveTheScaledIndex) {
    // Index 3 scales to byte offset 12 in the two word tables and to 24 in the third, whose
    // entries are 8 bytes. There func_8004A544 takes the first word, and func_8004A530 takes only
    // the top byte of the second, so 0xFE000000 reads as 0xFE.
    ram.put_words(0x800BFEB0u + 12, {0x80051234u});
    ram.put_words(0x800BFEF0u + 12, {0x80055678u});
    ram.put_words(0x800BFF60u + 24, {0x8005ABCDu, 0xFE000000u});
    const struct {
        TranslatedFunc f;
        std::uint32_t want, a0_after;
    } cases[] = {{func_8004A4F0, 0x80051234u, 12}, {func_8004A510, 0x80055678u, 12},
                 {func_8004A544, 0x8005ABCDu, 24}, {func_8004A530, 0xFEu, 24}};
    for (const auto& c : cases) {
        set_reg(&ctx, a0, 3);
        EXPECT_TRUE(call_checked(c.f, ram, &ctx));
        // The whole 64-bit register is compared, because a 32-bit load on this CPU sign-extends:
        // 0x80051234 must appear as 0xFFFFFFFF80051234, while the byte value 0xFE stays positive.
        EXPECT_EQ(reg_u64(&ctx, v0), static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(c.want))));
        EXPECT_EQ(reg_u32(&ctx, a0), c.a0_after);
    }
}

TEST_F(ScriptTest, RecordHandlerAccessorsKeepA0AndSetAt) {
    // Entries are 12 bytes, so entry 2 starts at 24. Its three words have one accessor each, and
    // the cases list them by word order, not by function address.
    ram.put_words(0x800C0480u + 24, {0x80060001u, 0x80060002u, 0x80060003u});
    const struct {
        TranslatedFunc f;
        std::uint32_t want;
    } cases[] = {{func_8004A598, 0x80060001u}, {func_8004A560, 0x80060002u}, {func_8004A57C, 0x80060003u}};
    for (const auto& c : cases) {
        set_reg(&ctx, a0, 2);
        EXPECT_TRUE(call_checked(c.f, ram, &ctx));
        EXPECT_EQ(ret_u32(&ctx), c.want);
        EXPECT_EQ(reg_u32(&ctx, a0), 2u);
        // The scaled index is added to the upper half of the table address in at, which is why a0
        // still holds the plain index afterwards, unlike in the accessors above.
        EXPECT_EQ(reg_u32(&ctx, at), 0x800C0000u + 24);
    }
}

TEST_F(ScriptTest, DefaultAccessorsUseTheLowByteOfTheIndex) {
    // Index 0x102 must act as 2. The halfword table then gives offset 4, where the bytes BE EF
    // sit, and the word table gives offset 8. The scaled offset is what remains in a0, so the
    // index is loaded again before the second call.
    ram.put_bytes(0x800C05A0u, {0, 0, 0, 0, 0xBE, 0xEF});
    ram.put_words(0x800C05A8u, {0, 0, 0xC0DE0001u});
    set_reg(&ctx, a0, 0x102);
    EXPECT_TRUE(call_checked(func_8004A5BC, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), 0xBEEFu) << "zero-extended";
    EXPECT_EQ(reg_u32(&ctx, a0), 4u);
    set_reg(&ctx, a0, 0x102);
    EXPECT_TRUE(call_checked(func_8004A5DC, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), 0xC0DE0001u);
    EXPECT_EQ(reg_u32(&ctx, a0), 8u);
    // No index is loaded for these last two calls; the results checked are the plain constants 0
    // and 2.
    EXPECT_TRUE(call_checked(func_8004A5B4, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), 0u);
    EXPECT_TRUE(call_checked(func_8004A5D4, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), 2u);
}

// ---- state queries

TEST_F(ScriptTest, ElapsedTimeIsReadUnsigned) {
    // 2^32 is the difference between the signed and unsigned readings of a word with its top bit
    // set: 0x80000000 is -2147483648 signed, and adding 4294967296 gives the 2147483648 expected
    // below.
    store_f64(ram, 0x800C6AF8u, 4294967296.0);
    // A float keeps 24 significant bits, so the large words round: 0x7FFFFFFF becomes 2147483648,
    // the same result as for 0x80000000, and 0xFFFFFFFF becomes 4294967296.
    const struct {
        std::uint32_t word;
        float want;
    } cases[] = {{0, 0.0f}, {33, 33.0f}, {0x7FFFFFFFu, 2147483648.0f}, {0x80000000u, 2147483648.0f}, {0xFFFFFFFFu, 4294967296.0f}};
    for (const auto& c : cases) {
        store_u32(ram, 0x800E1C0Cu, c.word);
        EXPECT_EQ(run(func_8004C3B0), kOps);
        EXPECT_EQ(result_f(), c.want) << c.word;
        EXPECT_EQ(tag(), 8u);
        EXPECT_EQ(reg_u32(&ctx, v1), 8u);
    }
}

TEST_F(ScriptTest, MemorySizeClass) {
    // The limit is inclusive: exactly 0x400000 bytes is still class 1, and one byte more is class
    // 2. Sizes below the limit also give 1, never 0.
    for (auto [size, want] : {std::pair{0x400000u, 1}, {0x400001u, 2}, {0x800000u, 2}, {0x3FFFFFu, 1}}) {
        store_u32(ram, 0x80000318u, size);
        EXPECT_EQ(run(func_8004DCC0), kOps);
        EXPECT_EQ(result_i(), want) << size;
        EXPECT_EQ(tag(), 6u);
    }
}

TEST_F(ScriptTest, DisplaySettingByteOrWidthTest) {
    // A nonzero byte is read as signed and reduced by one: 0x80 is -128 and gives -129, 3 gives 2,
    // 1 gives 0. Only a zero byte lets the width decide, with 320 giving 1 and 300 giving 0.
    const struct {
        std::uint8_t b;
        std::uint32_t width;
        std::int32_t want;
    } cases[] = {{0x80, 300, -129}, {3, 300, 2}, {1, 0, 0}, {0, 300, 0}, {0, 320, 1}};
    for (const auto& c : cases) {
        store_u8(ram, 0x800C3D63u, c.b);
        store_u32(ram, 0x8001A1B0u, c.width);
        run(func_8004DCF0);
        EXPECT_EQ(result_i(), c.want) << int(c.b) << " " << c.width;
        EXPECT_EQ(tag(), 6u);
        EXPECT_EQ(reg_u32(&ctx, v1), 6u);
    }
}

TEST_F(ScriptTest, ByteQueryLeavesTheByteInV1) {
    store_u8(ram, 0x800E2830u, 0xC5);
    EXPECT_EQ(run(func_8004DB94), kOps);
    EXPECT_EQ(result_i(), 0xC5);
    EXPECT_EQ(tag(), 6u);
    // Here v1 ends with the byte itself and not with the type tag that the handlers above leave
    // there. The byte is zero-extended, so 0xC5 is 197 and not negative.
    EXPECT_EQ(reg_u32(&ctx, v1), 0xC5u);
}

TEST_F(ScriptTest, ScaledLevels) {
    // A null record counts as level 127; otherwise the level is the record's first word, 100 in
    // this test.
    TARVO_REPLACE(doubles, func_800A6210, [](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t p = reg_u32(c, a0);
        set_ret(c, p != 0 ? load_u32(r, p) : 127);
    });
    const std::uint32_t rec = 0x80150000u;
    store_u32(ram, rec, 100);
    // Each id reads its own pointer, and the other pointer is always set the opposite way, so
    // mixing them up changes the number. Id 81 turns 127 into 201 and 100 into 159, which fits a
    // factor of 1.59 with the fraction dropped (201.93 and 159).
    const struct {
        std::uint32_t id, p81, p82;
        std::int32_t want;
    } cases[] = {{81, 0, rec, 201}, {82, rec, 0, 179}, {81, rec, 0, 159}, {82, 0, rec, 141}};
    for (const auto& c : cases) {
        store_u32(ram, 0x800E3210u, c.p81);
        store_u32(ram, 0x800F279Cu, c.p82);
        command(c.id, {});
        EXPECT_EQ(run(func_8004DBB0), kOps);
        EXPECT_EQ(result_i(), c.want) << c.id;
        EXPECT_EQ(tag(), 6u);
        EXPECT_TRUE(errors().empty());
    }
    // 0x55 is a marker: if it is still there after the run, the handler reported the error without
    // touching the value record.
    store_u32(ram, kValue + 12, 0x55);
    command(80, {});
    EXPECT_EQ(run(func_8004DBB0), kOps);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
    EXPECT_EQ(tag(), 0x55u) << "nothing stored";
}

TEST_F(ScriptTest, ModelHalfwordOfTheTarget) {
    std::uint32_t seen = 0;
    // Returning 0xFFFF shows that the halfword is stored zero-extended, as 65535 and not as -1.
    // The captured a0 proves that the resolved object, not the owner, is queried.
    TARVO_REPLACE(doubles, func_800385A8, [&](std::uint8_t*, cpu_context* c) { seen = reg_u32(c, a0); set_ret(c, 0xFFFF); });
    TARVO_REPLACE(doubles, func_800385C0, [&](std::uint8_t*, cpu_context* c) { seen = reg_u32(c, a0); set_ret(c, 0x74); });
    command(54, {});
    EXPECT_EQ(run(func_8004C01C), kOps);
    EXPECT_EQ(seen, target);
    EXPECT_EQ(result_i(), 0xFFFF);
    EXPECT_EQ(tag(), 6u);
    command(55, {});
    run(func_8004C01C);
    EXPECT_EQ(result_i(), 0x74);
    command(56, {});
    store_u32(ram, kValue, 0x1234);
    run(func_8004C01C);
    // The error list covers only the last run, whereas the count two lines below covers the whole
    // test and so reaches 3, one for each id including the unserved 56.
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
    EXPECT_EQ(result_i(), 0x1234);
    EXPECT_EQ(doubles.count("func_80050C18"), 3u) << "the target is resolved for every id";
}

TEST_F(ScriptTest, UnresolvedTargetGivesNoModelHalfword) {
    // A zero target flag with a pending target leaves the target unwritten: no object is read.
    flag = 0;
    // This double does nothing and is installed only so that a call would be counted. The handler
    // has to check the resolved target before querying it, and still stores an integer 0.
    TARVO_REPLACE(doubles, func_800385A8);
    command(54, {});
    run(func_8004C01C);
    EXPECT_EQ(doubles.count("func_800385A8"), 0u);
    EXPECT_EQ(result_i(), 0);
    EXPECT_EQ(tag(), 6u);
}

TEST_F(ScriptTest, LevelBlockValueByte) {
    const std::uint32_t info = 0x80141000u, block = 0x80142000u;
    store_u32(ram, target + 4, info);
    // The byte is reached in steps: target + 4 holds the info block, info + 0x14 the level block,
    // and the value is at + 0x64 in that. A null level block gives 0 with the integer tag instead
    // of an error.
    TARVO_REPLACE(doubles, func_80031058, [](std::uint8_t* r, cpu_context* c) { set_ret(c, load_u8(r, reg_u32(c, a0) + 0x64)); });
    store_u8(ram, block + 0x64, 9);
    for (auto [blk, want] : {std::pair{block, 9}, {0u, 0}}) {
        store_u32(ram, info + 0x14, blk);
        command(70, {});
        EXPECT_EQ(run(func_8004C538), kOps);
        EXPECT_EQ(result_i(), want);
        EXPECT_EQ(tag(), 6u);
    }
    store_u32(ram, kValue + 12, 0x55);
    command(71, {});
    run(func_8004C538);
    EXPECT_TRUE(errors().empty()) << "other ids are ignored silently";
    EXPECT_EQ(tag(), 0x55u);
}

// ---- expression utilities

TEST_F(ScriptTest, ConditionalChoiceSelectsOneOperand) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Id 25 picks the third operand when first < second, 26 when first > second, 27 when they are
    // equal, with integers and floats compared by value. NaN equals nothing, so it takes the
    // fourth. Id 29 takes the fourth even for equal operands.
    const struct {
        std::uint32_t id;
        Operand first, second;
        bool picks_third;  // of the two choices after the tested operands
    } cases[] = {
        {25, int_op(1), int_op(2), true},       {25, int_op(2), int_op(2), false},
        {26, float_op(3.5f), int_op(3), true},  {26, int_op(3), float_op(3.5f), false},
        {27, int_op(4), float_op(4.0f), true},  {27, float_op(nan), float_op(nan), false},
        {29, int_op(1), int_op(1), false},
    };
    for (const auto& c : cases) {
        operands.clear();
        command(c.id, {c.first, c.second, int_op(30), float_op(40.5f)});
        // All four tokens are consumed whichever choice wins. The loser is passed over without
        // being evaluated, so its side effects do not happen, and an integer winner is converted:
        // 30 is stored as 30.0 with the float tag.
        EXPECT_EQ(run(func_8004E3BC), kOps + 32) << c.id;
        EXPECT_EQ(tag(), 8u);
        if (c.picks_third) {
            EXPECT_EQ(result_f(), 30.0f) << c.id;
            EXPECT_EQ(evaluated(), (std::vector<int>{0, 1, 2}));
            EXPECT_EQ(skipped(), std::vector<int>{3});
        } else {
            EXPECT_EQ(result_f(), 40.5f) << c.id;
            EXPECT_EQ(evaluated(), (std::vector<int>{0, 1, 3}));
            EXPECT_EQ(skipped(), std::vector<int>{2});
        }
    }
}

TEST_F(ScriptTest, ConditionalChoiceOnTheLowByte) {
    // Only the low byte of the first operand's raw word is tested, with no conversion. 256 is
    // 0x100 and 1.0f is 0x3F800000, both ending in 00 and so false; 0x1FF ends in FF and is true.
    const struct {
        Operand first;
        bool picks_second;
    } cases[] = {{int_op(256), false}, {float_op(1.0f), false}, {int_op(1), true}, {int_op(0x1FF), true}};
    for (const auto& c : cases) {
        operands.clear();
        command(28, {c.first, int_op(-7), float_op(0.25f)});
        EXPECT_EQ(run(func_8004E3BC), kOps + 24);
        EXPECT_EQ(result_f(), c.picks_second ? -7.0f : 0.25f) << c.first.x;
        EXPECT_EQ(evaluated(), (std::vector<int>{0, c.picks_second ? 1 : 2}));
        EXPECT_EQ(skipped(), std::vector<int>{c.picks_second ? 2 : 1});
    }
}

TEST_F(ScriptTest, IntegerConversion) {
    // Floats are cut toward zero, so -2.7 gives -2, and integers pass unchanged. A float too large
    // for 32 bits, such as 1e10, must give the smallest integer.
    const struct {
        Operand op;
        std::int32_t want;
    } cases[] = {{float_op(-2.7f), -2}, {float_op(2.7f), 2}, {int_op(-5), -5}, {float_op(1e10f), std::numeric_limits<std::int32_t>::min()}};
    for (const auto& c : cases) {
        command(13, {c.op});
        EXPECT_EQ(run(func_8004E568), kOps + 8);
        EXPECT_EQ(result_i(), c.want);
        EXPECT_EQ(tag(), 6u);
        EXPECT_EQ(reg_u32(&ctx, v1), 6u);
    }
    EXPECT_EQ(doubles.count("func_8009C42C"), 0u);
}

TEST_F(ScriptTest, RandomIntegerBetweenTwoOperands) {
    // Returning the sum of both bounds makes the stored result depend on each of them: -3.9 is
    // first cut to -3, and -3 + 10 = 7.
    TARVO_REPLACE(doubles, func_8009C42C, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a1) + reg_u32(c, a2)); });
    command(14, {float_op(-3.9f), int_op(10)});
    EXPECT_EQ(run(func_8004E568), kOps + 16);
    const auto& calls = doubles.calls();
    ASSERT_EQ(doubles.count("func_8009C42C"), 1u);
    for (const auto& c : calls)
        if (c.name == "func_8009C42C") {
            EXPECT_EQ(c.a[0], 0u);
            EXPECT_EQ(static_cast<std::int32_t>(c.a[1]), -3);
            EXPECT_EQ(c.a[2], 10u);
        }
    EXPECT_EQ(result_i(), 7);
}

TEST_F(ScriptTest, KeyedListLookup) {
    const std::uint32_t head = 0x80160000u, n1 = 0x80160100u, n2 = 0x80160200u, n3 = 0x80160300u;
    // A node holds the next pointer at +0, the key at +12 and the value at +16. Key 7 is in both
    // n2 and n3, so finding 0x700 and not 0x701 shows that the walk stops at the first match.
    ram.put_words(n1, {n2, 0, 0, 5, 0x500});
    ram.put_words(n2, {n3, 0, 0, 7, 0x700});
    ram.put_words(n3, {0, 0, 0, 7, 0x701});
    const struct {
        std::uint32_t first, key, want;
    } cases[] = {{n1, 7, 0x700}, {n1, 5, 0x500}, {n1, 9, 0}, {0, 7, 0}};
    for (const auto& c : cases) {
        store_u32(ram, head, c.first);
        // The first operand is the address of the word that points to the first node, not the node
        // itself. A missing key and an empty list both give 0, still with tag 43.
        command(1, {int_op(static_cast<std::int32_t>(head)), int_op(static_cast<std::int32_t>(c.key))});
        EXPECT_EQ(run(func_8004BF88), kOps + 16);
        EXPECT_EQ(load_u32(ram, kValue), c.want) << c.key;
        EXPECT_EQ(tag(), 43u);
        EXPECT_EQ(reg_u32(&ctx, v1), 43u);
    }
    // A null head address reads as an empty list.
    command(1, {int_op(0), int_op(7)});
    run(func_8004BF88);
    EXPECT_EQ(load_u32(ram, kValue), 0u);
    EXPECT_EQ(tag(), 43u);
}

TEST_F(ScriptTest, UnsupportedCommandConsumesTheTargetAndReports) {
    store_u32(ram, kValue, 0xAAAA);
    store_u32(ram, kValue + 12, 0x55);
    command(3, {int_op(1), int_op(2)});
    // Only the first of the two operands is consumed. It is evaluated into some place other than
    // the caller's record, since the 0xAAAA and 0x55 markers survive.
    EXPECT_EQ(run(func_8004AA0C), kOps + 8);
    EXPECT_EQ(errors(), std::vector<std::uint32_t>{39});
    EXPECT_EQ(load_u32(ram, kValue), 0xAAAAu) << "the caller's value is not written";
    EXPECT_EQ(tag(), 0x55u);
    // The order matters too: target flag, target resolution, one evaluation, and only then the
    // error report.
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_8004A4C0", "func_80050C18", "func_80044120", "func_80044600"}));
}

}  // namespace
