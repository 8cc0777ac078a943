// Name slot queries and text parts of the scripts; the game's own text routines do the copies.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// Text results are built in one shared buffer, and the script value holds its address. A later
// text command therefore overwrites an earlier result.
constexpr std::uint32_t kSlot1 = 0x800E6180u, kBuffer = 0x800E0CC8u;

// Covers commands 73 to 75 on name slots and texts, and two slot queries. Evaluation is faked by
// the fixture, while the resulting text is read back from the buffer in emulated RAM.
class TextTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        TARVO_REPLACE(doubles, func_80045770, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t v = reg_u32(c, a0);
            set_ret(c, load_u32(r, v + 12) == 9 ? load_u32(r, v) : 0u);
        });
        // Nine characters and the terminator fill the 10-byte slot exactly, so the second slot
        // starts right behind it.
        ram.put_string(kSlot1, "ABCDEFGHI");
        ram.put_string(kSlot1 + 10, "XYZ12end");
        // Slot 2 ends in this text, which triggers the replacement. The four replacement bytes are
        // written without a terminator.
        ram.put_string(0x800C6B18u, "2end");
        ram.put_bytes(0x800C6B20u, {'R', 'E', 'P', 'L'});
    }
    // Reads character k of the text through command 75. The result is signed, so characters from
    // 0x80 upwards come back negative.
    std::int32_t char_at(const std::string& s, std::int32_t k) {
        operands.clear();
        ram.put_string(0x80170000u, s);
        command(75, {Operand{0x80170000u, 0, 0, 9}, int_op(k)});
        EXPECT_EQ(run(func_8004C920), kOps + 16);
        EXPECT_EQ(tag(), 6u);
        return result_i();
    }
};

TEST_F(TextTest, FirstThreeCharactersOfASlot) {
    // The old content is longer than the result, so reading back "ABC" proves that a terminator
    // was written after it.
    ram.put_string(kBuffer, "zzzzz");
    // A float slot number is truncated: 1.9 names slot 1.
    command(73, {float_op(1.9f)});
    EXPECT_EQ(run(func_8004C920), kOps + 8);
    EXPECT_EQ(ram.get_string(kBuffer), "ABC");
    EXPECT_EQ(load_u32(ram, kValue), kBuffer);
    EXPECT_EQ(tag(), 9u);
}

TEST_F(TextTest, TailOfASlotWithItsReplacement) {
    command(74, {int_op(1)});
    EXPECT_EQ(run(func_8004C920), kOps + 8);
    EXPECT_EQ(ram.get_string(kBuffer), "FGHI") << "from character 5";
    EXPECT_EQ(load_u8(ram, kBuffer + 4), 0);
    EXPECT_EQ(load_u8(ram, kBuffer + 5), 0);
    command(74, {int_op(2)});
    run(func_8004C920);
    EXPECT_EQ(ram.get_string(kBuffer, 4), "REPL") << "the known tail is replaced";
    EXPECT_EQ(load_u8(ram, kBuffer + 5), 0);
    EXPECT_EQ(tag(), 9u);
}

// The commands must check the number before computing an address. They still consume the operand
// and return the buffer, which is emptied and does not keep the old text.
TEST_F(TextTest, SlotNumbersOutsideOneToThreeGiveAnEmptyText) {
    for (std::uint32_t id : {73u, 74u}) {
        for (std::int32_t n : {0, 4, -1, 60000000}) {
            // Created anew for each number, so the call list starts empty and a copy made in this
            // round would show.
            Doubles copies;
            TARVO_REPLACE(copies, func_80003458);
            TARVO_REPLACE(copies, func_800034B4);
            ram.put_string(kBuffer, "zzzzz");
            command(id, {int_op(n)});
            EXPECT_EQ(run(func_8004C920), kOps + 8) << id << " " << n;
            EXPECT_EQ(ram.get_string(kBuffer), "") << id << " " << n;
            EXPECT_EQ(load_u32(ram, kValue), kBuffer);
            EXPECT_EQ(tag(), 9u);
            EXPECT_TRUE(copies.calls().empty()) << "no copy from outside the slots";
        }
    }
}

// Each leading "/...:" part is skipped, including the empty "/:". Index 3 of "xyz" is the
// terminator and gives 0, as do a negative index and a header without its colon. Byte 0xE9 gives
// 233 - 256 = -23.
TEST_F(TextTest, CharacterAfterTheHeaders) {
    const struct {
        const char* s;
        std::int32_t k, want;
    } cases[] = {{"/ab:xyz", 0, 'x'}, {"/ab:xyz", 2, 'z'}, {"/ab:xyz", 3, 0}, {"plain", -1, 0}, {"plain", 0, 'p'},
                 {"/a:/bc:q", 0, 'q'}, {"/:k", 0, 'k'}, {"/ab", 0, 0}, {"\xE9t", 0, -23}};
    for (const auto& c : cases) EXPECT_EQ(char_at(c.s, c.k), c.want) << c.s << " " << c.k;
}

TEST_F(TextTest, CharacterOfANonText) {
    command(75, {int_op(5), int_op(0)});
    EXPECT_EQ(run(func_8004C920), kOps + 16);
    EXPECT_EQ(result_i(), 0);
    EXPECT_EQ(tag(), 6u);
}

// Unlike commands that report error 39, 76 passes silently: nothing is evaluated and the value
// keeps its old tag.
TEST_F(TextTest, OtherIdsReadNothing) {
    store_u32(ram, kValue + 12, 0x55);
    command(76, {int_op(1)});
    EXPECT_EQ(run(func_8004C920), kOps);
    EXPECT_EQ(tag(), 0x55u);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(doubles.count("func_80044120"), 0u);
}

TEST_F(TextTest, SlotTestAndRefresh) {
    std::vector<std::uint32_t> seen;
    TARVO_REPLACE(doubles, func_8003F930, [&](std::uint8_t*, cpu_context* c) {
        seen.push_back(reg_u32(c, a0));
        set_ret(c, 0x101);
    });
    command(1, {int_op(0x10002)});
    EXPECT_EQ(run(func_8004DC74), kOps + 8);
    EXPECT_EQ(seen, std::vector<std::uint32_t>{2}) << "the low half of the word";
    EXPECT_EQ(result_i(), 1) << "its low byte";
    EXPECT_EQ(tag(), 6u);
    // The low half is sign-extended, so 0xFFFF reaches the routine as -1.
    command(1, {int_op(0xFFFF)});
    run(func_8004DC74);
    EXPECT_EQ(seen.back(), 0xFFFFFFFFu) << "signed";

    // This second query keeps the full signed word, where the first cuts its answer to a byte.
    TARVO_REPLACE(doubles, func_8003CD40, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0xFFFFFFFEu); });
    command(1, {int_op(9)});
    EXPECT_EQ(run(func_8004DD34), kOps + 8);
    EXPECT_EQ(result_i(), -2);
    EXPECT_EQ(tag(), 6u);
}

}  // namespace
