// Script expression nodes: the evaluator's dispatch by kind, literals, the variable and vector
// nodes, and the nodes that call a function of one of the game's tables.
#include "script_core_fixture.hpp"

namespace {
using namespace script_core_test;

// Guest addresses shared by the tests. kHandlers is the evaluator's table of function addresses,
// one 4-byte entry per kind. Tests write nodes at kNode, pass kContext as the first argument and
// read the result at kVal. A node function takes context, node and value address in that order and
// answers the address of the next node, normally 8 bytes on for a node without operands.
constexpr std::uint32_t kHandlers = 0x800BF988u, kNode = 0x80200000u, kVal = 0x80210000u, kContext = 0x80220000u;
// A function of the game that the table tests stand a double in for.
constexpr std::uint32_t kTarget = 0x8004F8E4u;

// Writes nodes and table entries straight into guest memory, so a test controls both what is
// evaluated and which function a kind leads to.
class ScriptNodesTest : public ScriptCoreTest {
protected:
    // A node is 8 bytes: the word, then the depth at offset 6 and the kind at offset 7. Offsets 4
    // and 5 keep whatever was there, and depth and kind are cut to a byte.
    void node(std::uint32_t at, std::uint32_t word, std::uint32_t kind, std::uint32_t depth = 0) {
        store_u32(ram, at, word);
        store_u8(ram, at + 6, static_cast<std::uint8_t>(depth));
        store_u8(ram, at + 7, static_cast<std::uint8_t>(kind));
    }
    // Kind 6, for example, lands at 0x800BF988 + 24 = 0x800BF9A0. An entry must be set before a
    // node of that kind is evaluated.
    void handler(std::uint32_t kind, std::uint32_t fn) { store_u32(ram, kHandlers + 4 * kind, fn); }
};

TEST_F(ScriptNodesTest, LiteralsStoreTheWordWithTheirKind) {
    const struct {
        TranslatedFunc f;
        std::uint32_t kind;
    } cases[] = {{func_800438C8, 6},  {func_80043AE4, 9},  {func_80043A84, 10}, {func_80043928, 11},
                 {func_80043A9C, 22}, {func_80043AB4, 23}, {func_80043940, 24}, {func_800438E0, 25},
                 {func_80043AFC, 28}, {func_80043910, 29}, {func_800438F8, 30}, {func_80043B2C, 32},
                 {func_80043B14, 33}, {func_80043B84, 34}, {func_80043B9C, 36}, {func_80043BB4, 37},
                 {func_80043BCC, 38}, {func_8004380C, 39}, {func_80043824, 40}, {func_80043BE4, 42},
                 {func_80043BFC, 43}, {func_80043C14, 44}, {func_80043958, 8}};
    for (const auto& c : cases) {
        // The node's own kind is 99 and the value starts cleared, so the expected kind can only
        // come from the function itself.
        node(kNode, 0xFFFFFFFFu, 99);
        value(kVal, 0, 0);
        EXPECT_EQ(call(c.f, kContext, kNode, kVal), kNode + 8) << c.kind;
        EXPECT_EQ(word(kVal), 0xFFFFFFFFu) << c.kind;
        EXPECT_EQ(kind(kVal), c.kind);
    }
    // Kind 26 keeps just the low half of the word, zero-extended.
    node(kNode, 0x1234ABCDu, 0);
    EXPECT_EQ(call(func_80043ACC, kContext, kNode, kVal), kNode + 8);
    EXPECT_EQ(word(kVal), 0xABCDu);
    EXPECT_EQ(kind(kVal), 26u);
    // For kind 21 the word is an address, and the three words found there are copied into the
    // value.
    ram.put_words(0x80230000u, {7, 8, 9});
    node(kNode, 0x80230000u, 0);
    EXPECT_EQ(call(func_80043A50, kContext, kNode, kVal), kNode + 8);
    EXPECT_EQ(std::vector<std::uint32_t>({word(kVal), word(kVal + 4), word(kVal + 8), kind(kVal)}),
              std::vector<std::uint32_t>({7, 8, 9, 21}));
}

TEST_F(ScriptNodesTest, StatusNodes) {
    // All three store kind 20. The first stores 16 and answers its own node, so evaluation does
    // not move on; the others store 0 and step past. The value is preset to 0xEE so that a stored
    // 0 can be told from an untouched word.
    const struct {
        TranslatedFunc f;
        std::uint32_t word, next;
    } cases[] = {{func_80043B44, 16, kNode}, {func_80043B5C, 0, kNode + 8}, {func_80043B70, 0, kNode + 8}};
    for (const auto& c : cases) {
        value(kVal, 0xEE, 0);
        EXPECT_EQ(call(c.f, kContext, kNode, kVal), c.next);
        EXPECT_EQ(word(kVal), c.word);
        EXPECT_EQ(kind(kVal), 20u);
    }
    // This node steps on and leaves both word and kind of the value as they were.
    value(kVal, 0xEE, 0xEE);
    EXPECT_EQ(call(func_80043C2C, kContext, kNode, kVal), kNode + 8);
    EXPECT_EQ(word(kVal), 0xEEu);
    EXPECT_EQ(kind(kVal), 0xEEu);
}

TEST_F(ScriptNodesTest, EvaluatorDispatchesByKindWithItsArgumentsUnchanged) {
    handler(6, 0x800438C8u);
    node(kNode, static_cast<std::uint32_t>(-1), 6);
    EXPECT_EQ(call(func_80044120, kContext, kNode, kVal), kNode + 8);
    EXPECT_EQ(word(kVal), 0xFFFFFFFFu);
    EXPECT_EQ(kind(kVal), 6u);
    // The kind is expected in v1 as well as in the value, the same place where the command tests
    // look for the tag.
    EXPECT_EQ(reg_u32(&ctx, v1), 6u);
    handler(77, kTarget);
    node(kNode, 0, 77);
    TARVO_REPLACE(doubles, func_8004F8E4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80290000u); });
    EXPECT_EQ(call(func_80044120, kContext, kNode, kVal, 0x1357), 0x80290000u);
    const Call k = doubles.calls_of("func_8004F8E4").at(0);
    EXPECT_EQ(std::vector<std::uint32_t>(k.a, k.a + 4), std::vector<std::uint32_t>({kContext, kNode, kVal, 0x1357}));
}

TEST_F(ScriptNodesTest, VectorNodeTakesThreeOperandsAsFloats) {
    // The operands are nodes themselves and are evaluated through the table, so the handlers for
    // integers and floats must be in place.
    handler(6, 0x800438C8u);
    handler(8, 0x80043958u);
    struct Case {
        std::uint32_t w[3], k[3];
        float want[3];
    } cases[] = {{{1, 2, 3}, {6, 6, 6}, {1.0f, 2.0f, 3.0f}},
                 {{fbits(0.5f), static_cast<std::uint32_t>(-4), fbits(-2.0f)}, {8, 6, 8}, {0.5f, -4.0f, -2.0f}}};
    for (const Case& c : cases) {
        node(kNode, 0, 21);
        // The operands follow the vector node at offsets 8, 16 and 24, hence the advance of 32.
        // Integer words are converted, so -4 becomes -4.0f, while float words keep their bits.
        for (int i = 0; i < 3; ++i) node(kNode + 8 + 8 * i, c.w[i], c.k[i]);
        EXPECT_EQ(call(func_80043970, kContext, kNode, kVal), kNode + 32);
        EXPECT_EQ(load_f32(ram, kVal), c.want[0]);
        EXPECT_EQ(load_f32(ram, kVal + 4), c.want[1]);
        EXPECT_EQ(load_f32(ram, kVal + 8), c.want[2]);
        EXPECT_EQ(kind(kVal), 21u);
    }
}

TEST_F(ScriptNodesTest, VariableNodeReadsTheRunningObjectsVariable) {
    constexpr std::uint32_t kObject = 0x80230000u, kCell = 0x80231000u, kHandle = 0x80232000u;
    // The handle is reached from the context: context + 4 gives the object, object + 12 the cell,
    // and the cell holds the handle.
    store_u32(ram, kContext + 4, kObject);
    store_u32(ram, kObject + 12, kCell);
    store_u32(ram, kCell, kHandle);
    TARVO_REPLACE(doubles, func_800431D0);
    node(kNode, 0x00000A00u | 0x7Fu, 3);
    // Only the byte at offset 3 selects the variable. The other bits of the word, 0x0A00, must not
    // show up in the number passed on, and the index is 0.
    store_u8(ram, kNode + 3, 0xC5);
    EXPECT_EQ(call(func_80043888, kContext, kNode, kVal), kNode + 8);
    const Call k = doubles.calls_of("func_800431D0").at(0);
    EXPECT_EQ(std::vector<std::uint32_t>(k.a, k.a + 4), std::vector<std::uint32_t>({0xC5, 0, kHandle, kVal}));
}

TEST_F(ScriptNodesTest, PropertyNodeReportsAMissingValue) {
    std::uint32_t answer = 0;
    TARVO_REPLACE(doubles, func_80058B04, [&](std::uint8_t*, cpu_context* c) { set_ret(c, answer); });
    TARVO_REPLACE(doubles, func_80044600);
    node(kNode, 17, 4);
    // The answers 1, 0 and 0x100 cover success, failure and a word whose low byte is 0. The node
    // steps on in all three cases, so a missing value is reported as error 10 without stopping
    // evaluation.
    for (std::uint32_t a : {1u, 0u, 0x100u}) {
        answer = a;
        EXPECT_EQ(call(func_8004383C, kContext, kNode, kVal), kNode + 8);
    }
    const auto reads = doubles.calls_of("func_80058B04");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(reads[0].a, reads[0].a + 3), std::vector<std::uint32_t>({17, kContext, kVal}));
    const auto errors = doubles.calls_of("func_80044600");
    ASSERT_EQ(errors.size(), 2u) << "only the low byte of the answer counts";
    EXPECT_EQ(errors[0].a[0], 10u);
    EXPECT_EQ(errors[0].a[1], 0u);
}

// Function-call nodes: the function gets (context, the node's operands, value) and its v0 is
// the node's.
TEST_F(ScriptNodesTest, TableFunctionsGetTheOperandsAndAnswerTheNextNode) {
    TARVO_REPLACE(doubles, func_8004F8E4, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0x80290000u); });
    TARVO_REPLACE(doubles, func_8004A4D4, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 5u);
        set_ret(c, kTarget);
    });
    // Number 5 leads to kTarget by every route set up here: entry 5, at offset 20, in two tables,
    // and the lookup function above.
    store_u32(ram, 0x800BFEB0u + 4 * 5, kTarget);
    store_u32(ram, 0x800BFEF0u + 4 * 5, kTarget);
    node(kNode, 5, 1);
    for (TranslatedFunc f : {func_80043C34, func_80043D48, func_80043CF4}) {
        EXPECT_EQ(call(f, kContext, kNode, kVal), 0x80290000u);
        const Call k = doubles.calls_of("func_8004F8E4").back();
        EXPECT_EQ(std::vector<std::uint32_t>(k.a, k.a + 3), std::vector<std::uint32_t>({kContext, kNode + 8, kVal}));
    }
    EXPECT_EQ(doubles.count("func_8004F8E4"), 3u);
}

TEST_F(ScriptNodesTest, ConditionNodeTurnsTheTruthWordIntoOneOrZero) {
    std::uint32_t truth = 0;
    TARVO_REPLACE(doubles, func_8004A4A4, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 9u);
        set_ret(c, kTarget);
    });
    TARVO_REPLACE(doubles, func_8004F8E4, [&](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kContext);
        EXPECT_EQ(reg_u32(c, a1), kNode + 8);
        EXPECT_EQ(load_u32(r, reg_u32(c, a2)), 0u) << "the truth word starts at 0";
        EXPECT_NE(reg_u32(c, a2), kVal);
        if (truth != 0) store_u32(r, reg_u32(c, a2), truth);
        set_ret(c, kNode + 24);
    });
    node(kNode, 9, 1);
    for (std::uint32_t t : {0u, 0x80000000u, 1u}) {
        truth = t;
        value(kVal, 0xEE, 0xEE);
        EXPECT_EQ(call(func_80043C88, kContext, kNode, kVal), kNode + 24);
        EXPECT_EQ(word(kVal), t != 0 ? 1u : 0u);
        EXPECT_EQ(kind(kVal), 6u);
    }
}

TEST_F(ScriptNodesTest, ActionNodeStatusIsTheRaisedFlagsWithoutBitTwo) {
    // Entries of this table are 8 bytes apart with the function in the first word, so action 3 is
    // read at offset 24.
    store_u32(ram, 0x800BFF60u + 8 * 3, kTarget);
    // A flag left over from before; it must be gone when the action runs, or it would leak into
    // this action's status.
    store_u8(ram, 0x800BFA2Cu, 0x40);
    TARVO_REPLACE(doubles, func_8004F8E4, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(load_u8(r, 0x800BFA2Cu), 0u) << "the flags are cleared before the action";
        EXPECT_EQ(reg_u32(c, a0), kContext);
        EXPECT_EQ(reg_u32(c, a1), kNode + 8);
        store_u8(r, 0x800BFA2Cu, 0x1F);
        set_ret(c, kNode + 16);
    });
    node(kNode, 3, 1);
    EXPECT_EQ(call(func_80043DB4, kContext, kNode, kVal), kNode + 16);
    // The action raised 0x1F; without bit 2, value 4, that leaves 0x1B.
    EXPECT_EQ(word(kVal), 0x1Bu);
    EXPECT_EQ(kind(kVal), 20u);
    // The setter's argument is cut to a byte, so 0x1FF reads back as 0xFF, both from memory and
    // through func_80043DA8.
    EXPECT_EQ(call(func_80043D9C, 0x1FF), 0xFFu);
    EXPECT_EQ(load_u8(ram, 0x800BFA2Cu), 0xFFu);
    EXPECT_EQ(call(func_80043DA8), 0xFFu);
}
}  // namespace
