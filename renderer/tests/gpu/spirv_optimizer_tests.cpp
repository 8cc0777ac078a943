/*
 * Checks the SPIR-V specialiser by turning assembly text into words, parsing them into a
 * spirv::Shader, running spirv::Optimizer with a list of constant values, and then validating the
 * result and counting its instructions. Small handwritten modules pin down one folding rule each,
 * with exact instruction counts. Random modules and values check only that the output validates,
 * and the built-in programs do the same for real shaders. Where a parsed shader is used for many
 * runs, and even by several threads at once, a run must leave it unchanged. Nothing is executed on
 * a GPU, so a module may loop for ever without harm.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <string>
#include <vector>

#include <spirv/unified1/spirv.hpp>

#include "builtin_shaders.hpp"
#include "qx64/gpu/spirv_optimizer.hpp"
#include "spirv_test_support.hpp"

namespace {

using QX64::testing::assemble;
using QX64::testing::instructionsOf;
using QX64::testing::Op;
using QX64::testing::toWords;
using QX64::testing::validate;

// A fragment module: `decorations` go before the types, `globals` after them, `body` is the
// entry function's code after its first label %entry.
std::string module(const std::string &decorations, const std::string &globals, const std::string &body) {
    // The text follows the order SPIR-V demands: annotations before types and constants, functions
    // last. Decorations may name ids that are defined later, so a SpecId can be given to a
    // constant from `globals`. Callers can use the types and the constants %f0, %f1 and %fh, and
    // must not define any of the ids used here again.
    return R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %out
OpExecutionMode %main OriginUpperLeft
OpSource GLSL 450
OpName %main "main"
OpDecorate %out Location 0
)" + decorations + R"(
%void = OpTypeVoid
%fn = OpTypeFunction %void
%bool = OpTypeBool
%uint = OpTypeInt 32 0
%int = OpTypeInt 32 1
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%ptr_out = OpTypePointer Output %v4
%out = OpVariable %ptr_out Output
%f0 = OpConstant %float 0
%f1 = OpConstant %float 1
%fh = OpConstant %float 0.5
)" + globals + R"(
%main = OpFunction %void None %fn
%entry = OpLabel
)" + body + R"(
OpFunctionEnd
)";
}

// The outcome of one run. `messages` holds what the optimiser printed to stderr, without anything
// the parser may have printed before it.
struct Specialised {
    std::vector<uint32_t> words;
    bool ok = false;
    std::string messages;
};

Specialised specialise(const std::vector<uint32_t> &input, const std::vector<spirv::SpecConstant> &specs,
                       bool optimize = true) {
    spirv::Shader shader;
    // The parser takes its size in bytes, hence the factor 4. A failed parse is recorded but does
    // not stop the helper, so callers also check `ok`.
    EXPECT_TRUE(shader.parse(input.data(), input.size() * 4));
    std::vector<uint8_t> output;
    Specialised result;
    ::testing::internal::CaptureStderr();
    // The capture brackets this call alone, which lets the failure tests compare the complete
    // error text.
    result.ok = spirv::Optimizer::run(shader, specs.data(), uint32_t(specs.size()), output, optimize);
    result.messages = ::testing::internal::GetCapturedStderr();
    result.words = toWords(output);
    return result;
}

size_t countOps(const std::vector<Op> &ops, uint32_t opcode) {
    size_t n = 0;
    for (const Op &o : ops) n += o.opcode == opcode;
    return n;
}

// Finds the instruction that defines an id. Word 0 holds the opcode, so the result id is word 2
// when a type comes first and word 1 otherwise; the length check keeps short instructions from
// being read past their end. The pointer leads into `ops` and is good only as long as that vector
// is unchanged; an unknown id gives null.
const Op *findResult(const std::vector<Op> &ops, uint32_t id) {
    for (const Op &o : ops) {
        bool hasResult = false, hasType = false;
        spirv::getResultInfo(o.opcode, hasResult, hasType);
        if (hasResult && o.words.size() > (hasType ? 2u : 1u) && o.words[hasType ? 2 : 1] == id) return &o;
    }
    return nullptr;
}

TEST(SpirvOptimizer, HeaderOnlyModuleStaysItsHeader) {
    // The five header words: magic number, version 1.0, generator, id bound and schema. With no
    // instructions after them there is nothing to patch or remove, so they must come back
    // unchanged.
    const std::vector<uint32_t> header = {0x07230203u, 0x10000, 0, 1, 0};
    const auto out = specialise(header, {});
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.words, header);
}

TEST(SpirvOptimizer, PatchingRecords) {
    // Covers each kind of specialisation constant. Booleans take any nonzero value as true, so %t
    // given 0 turns false and %f given 5 turns true; %u changes from 9 to 77. SpecIds 3 and 200
    // belong to no constant in the module.
    const std::string decorations = "OpDecorate %t SpecId 0\nOpDecorate %f SpecId 1\nOpDecorate %u SpecId 2\n";
    const std::string globals =
        "%t = OpSpecConstantTrue %bool\n%f = OpSpecConstantFalse %bool\n%u = OpSpecConstant %uint 9\n";
    const auto input = assemble(module(decorations, globals, "OpReturn"));
    // Unknown SpecIds are passed over without a word.
    const auto out = specialise(input, {{0, {0}}, {1, {5}}, {2, {77}}, {3, {1}}, {200, {1}}}, false);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.messages, "");
    EXPECT_EQ(validate(out.words.data(), out.words.size()), "");
    const auto ops = instructionsOf(out.words);
    const auto before = instructionsOf(input);
    // Not optimising: the same instructions less the three SpecId decorations.
    ASSERT_EQ(ops.size() + 3, before.size());
    // Without optimisation names and source records stay; FoldedIfBecomesOneBranch expects them to
    // be gone.
    EXPECT_EQ(countOps(ops, spv::OpName), 1u);
    EXPECT_EQ(countOps(ops, spv::OpSource), 1u);
    // The one left is the Location of %out, which is no SpecId and must survive.
    EXPECT_EQ(countOps(ops, spv::OpDecorate), 1u);
    EXPECT_EQ(countOps(ops, spv::OpConstantFalse), 1u);  // the true constant given 0
    EXPECT_EQ(countOps(ops, spv::OpConstantTrue), 1u);   // the false constant given 5
    size_t patched = 0;
    for (const Op &o : ops) {
        // A 32-bit OpConstant has four words: opcode, type, result and value. 77 occurs nowhere in
        // the input, so a match can only be the patched constant.
        if (o.opcode == spv::OpConstant && o.words.size() == 4 && o.words[3] == 77) ++patched;
    }
    EXPECT_EQ(patched, 1u);
    EXPECT_EQ(out.words[3], input[3]);  // the id bound is kept
}

TEST(SpirvOptimizer, PatchingFailures) {
    const std::string decorations = "OpDecorate %u SpecId 4\n";
    const auto input = assemble(module(decorations, "%u = OpSpecConstant %uint 9\n", "OpReturn"));
    // Two values are given for a constant of one word. The run must fail and name the SpecId, not
    // use the first value and drop the second.
    auto out = specialise(input, {{4, {1, 2}}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.messages,
              "Optimization error. Value count for specialization constant 4 differs from the expected size.\n");

    const auto boolInput =
        assemble(module("OpDecorate %b SpecId 0\n", "%b = OpSpecConstantTrue %bool\n", "OpReturn"));
    // An empty value list is refused too; it does not mean that the default should be kept.
    out = specialise(boolInput, {{0, {}}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.messages,
              "Optimization error. Value count for specialization constant 0 differs from the expected size.\n");
}

TEST(SpirvOptimizer, FoldedIfBecomesOneBranch) {
    // The two branches do different arithmetic, an addition and a multiplication, so counting
    // OpFAdd and OpFMul tells which of them was kept.
    const std::string body = R"(
%c = OpIEqual %bool %s %u3
OpSelectionMerge %merge None
OpBranchConditional %c %then %else
%then = OpLabel
%x = OpFAdd %float %f1 %fh
OpBranch %merge
%else = OpLabel
%y = OpFMul %float %fh %fh
OpBranch %merge
%merge = OpLabel
%p = OpPhi %float %x %then %y %else
%v = OpCompositeConstruct %v4 %p %p %p %p
OpStore %out %v
OpReturn)";
    const auto input = assemble(module("OpDecorate %s SpecId 0\n",
                                       "%s = OpSpecConstant %uint 0\n%u3 = OpConstant %uint 3\n", body));
    // The constant becomes 3, the comparison with %u3 is true and the branch goes to %then.
    const auto out = specialise(input, {{0, {3}}});
    ASSERT_TRUE(out.ok) << out.messages;
    EXPECT_EQ(validate(out.words.data(), out.words.size()), "");
    const auto ops = instructionsOf(out.words);
    EXPECT_EQ(countOps(ops, spv::OpSelectionMerge), 0u);
    EXPECT_EQ(countOps(ops, spv::OpBranchConditional), 0u);
    EXPECT_EQ(countOps(ops, spv::OpIEqual), 0u);  // its only user went away
    EXPECT_EQ(countOps(ops, spv::OpFMul), 0u);    // the else block is gone
    EXPECT_EQ(countOps(ops, spv::OpName), 0u);
    EXPECT_EQ(countOps(ops, spv::OpSource), 0u);
    // Entry, then and merge remain. The blocks are not joined, although each now simply leads to
    // the next.
    EXPECT_EQ(countOps(ops, spv::OpLabel), 3u);
    // The entry block now ends in a two-word branch to the then block.
    const Op *add = nullptr;
    for (const Op &o : ops) {
        if (o.opcode == spv::OpFAdd) add = &o;
    }
    ASSERT_NE(add, nullptr);
    bool sawBranch = false;
    for (size_t i = 0; i + 1 < ops.size(); ++i) {
        if (ops[i].opcode == spv::OpLabel && ops[i + 1].opcode == spv::OpLabel) FAIL() << "empty block";
        // Looking two instructions ahead stays inside the list: this part is reached only if the
        // next instruction is a label, and a label is never last, as OpFunctionEnd closes the
        // function.
        if (ops[i].opcode == spv::OpBranch && ops[i + 1].opcode == spv::OpLabel && ops[i + 2].opcode == spv::OpFAdd) {
            EXPECT_EQ(ops[i].words.size(), 2u);
            EXPECT_EQ(ops[i].words[1], ops[i + 1].words[1]);
            sawBranch = true;
        }
    }
    EXPECT_TRUE(sawBranch);
    // One pair is left in the OpPhi: the value of the then block.
    ASSERT_EQ(countOps(ops, spv::OpPhi), 1u);
    for (const Op &o : ops) {
        if (o.opcode == spv::OpPhi) {
            // Five words are opcode, result type, result id and one pair of value and parent
            // block. The two-way input had seven.
            ASSERT_EQ(o.words.size(), 5u);
            // Word 3 is the value of the remaining pair and word 2 of the addition is its result
            // id, so the OpPhi must now take the value computed in the then block.
            EXPECT_EQ(o.words[3], add->words[2]);
        }
    }

    // Folding to false keeps the else block instead.
    const auto other = specialise(input, {{0, {4}}});
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(validate(other.words.data(), other.words.size()), "");
    const auto otherOps = instructionsOf(other.words);
    // With 4 the comparison is false, so the counts are the other way round from the first run.
    EXPECT_EQ(countOps(otherOps, spv::OpFAdd), 0u);
    EXPECT_EQ(countOps(otherOps, spv::OpFMul), 1u);
}

TEST(SpirvOptimizer, PhiWithOneConstantPairTakesItsValue) {
    // if (s == 1) r = 10; else r = 20;  then branch on r == 10.
    const std::string body = R"(
%c = OpIEqual %bool %s %u1
OpSelectionMerge %m1 None
OpBranchConditional %c %a %b
%a = OpLabel
OpBranch %m1
%b = OpLabel
OpBranch %m1
%m1 = OpLabel
%r = OpPhi %uint %u10 %a %u20 %b
%d = OpIEqual %bool %r %u10
OpSelectionMerge %m2 None
OpBranchConditional %d %t %m2
%t = OpLabel
OpStore %out %white
OpBranch %m2
%m2 = OpLabel
OpReturn)";
    const auto input = assemble(module(
        "OpDecorate %s SpecId 0\n",
        "%s = OpSpecConstant %uint 0\n%u1 = OpConstant %uint 1\n%u10 = OpConstant %uint 10\n"
        "%u20 = OpConstant %uint 20\n%white = OpConstantComposite %v4 %f1 %f1 %f1 %f1\n",
        body));
    // With 1 the block %a is kept, %r becomes 10 and the second comparison holds, so the store
    // stays. With 2 %r becomes 20 and the store goes with its block. In both cases the second
    // branch can fold only after the OpPhi has been reduced to a constant.
    for (uint32_t value : {1u, 2u}) {
        const auto out = specialise(input, {{0, {value}}});
        ASSERT_TRUE(out.ok) << out.messages;
        EXPECT_EQ(validate(out.words.data(), out.words.size()), "");
        const auto ops = instructionsOf(out.words);
        EXPECT_EQ(countOps(ops, spv::OpBranchConditional), 0u) << value;
        EXPECT_EQ(countOps(ops, spv::OpStore), value == 1 ? 1u : 0u);
    }
}

TEST(SpirvOptimizer, FoldedSwitchGoesToItsTarget) {
    const std::string body = R"(
OpSelectionMerge %merge None
OpSwitch %s %default 0 %c0 1 %c1
%c0 = OpLabel
%x = OpFAdd %float %f1 %f1
OpBranch %merge
%c1 = OpLabel
%y = OpFMul %float %fh %fh
OpBranch %merge
%default = OpLabel
OpBranch %merge
%merge = OpLabel
%p = OpPhi %float %x %c0 %y %c1 %f0 %default
%v = OpCompositeConstruct %v4 %p %p %p %p
OpStore %out %v
OpReturn)";
    // The input has an ordinary integer constant, %k, besides the selector. A folded switch needs
    // some integer constant as its selector, and the parser records the id of one for this.
    const auto input = assemble(module("OpDecorate %s SpecId 0\n",
                                       "%k = OpConstant %uint 42\n%s = OpSpecConstant %uint 0\n", body));
    spirv::Shader parsed;
    ASSERT_TRUE(parsed.parse(input.data(), input.size() * 4));
    // Read from a separate parse of the same words, so its id can be compared with the selector in
    // the outputs below.
    const uint32_t recorded = parsed.defaultSwitchOpConstantInt;

    struct Case {
        uint32_t value;
        size_t adds, muls;
    };
    // 7 matches no literal and goes to the default block, which has no arithmetic; 0 keeps the
    // addition and 1 the multiplication.
    for (const Case &c : {Case{7, 0, 0}, Case{0, 1, 0}, Case{1, 0, 1}}) {
        const auto out = specialise(input, {{0, {c.value}}});
        ASSERT_TRUE(out.ok) << out.messages;
        EXPECT_EQ(validate(out.words.data(), out.words.size()), "") << c.value;
        const auto ops = instructionsOf(out.words);
        EXPECT_EQ(countOps(ops, spv::OpFAdd), c.adds);
        EXPECT_EQ(countOps(ops, spv::OpFMul), c.muls);
        EXPECT_EQ(countOps(ops, spv::OpLabel), 3u);  // entry, target, merge
        // Unlike a folded if, a folded switch stays a switch with its merge instruction and has
        // just a default target.
        EXPECT_EQ(countOps(ops, spv::OpSelectionMerge), 1u);
        for (const Op &o : ops) {
            if (o.opcode == spv::OpSwitch) {
                // Three words are opcode, selector and default label, so all pairs of literal and
                // label are gone.
                ASSERT_EQ(o.words.size(), 3u);
                EXPECT_EQ(o.words[1], recorded);
            }
            if (o.opcode == spv::OpPhi) {
                EXPECT_EQ(o.words.size(), 5u);
            }
        }
    }
}

// One binary operation on two constants decides a branch: the branch folds to its then or else
// label, or stays conditional when the operation may not be folded.
TEST(SpirvOptimizer, ConstantFolding) {
    // Then and Else mean the branch folded to that side; Kept means it is still conditional in the
    // output.
    enum Outcome { Then, Else, Kept };
    struct Case {
        const char *op;
        const char *type;  // of the operands
        const char *a;
        const char *b;
        const char *result;  // an integer result compared to %expect; empty for a boolean result
        const char *expect;
        Outcome outcome;
    };
    // Results wrap at 32 bits: 4294967295 + 2 is 1, and 65536 * 65536 is 0. Signed division rounds
    // towards zero, so -7 / 2 is -3, and a shift by 33 acts as a shift by 1. Kept are the
    // divisions by zero, -2147483648 / -1, whose quotient does not fit in 32 bits, and the
    // floating-point comparison.
    const std::vector<Case> cases = {
        {"OpIAdd", "uint", "4294967295", "2", "uint", "1", Then},
        {"OpISub", "uint", "1", "2", "uint", "4294967295", Then},
        {"OpIMul", "uint", "65536", "65536", "uint", "0", Then},
        {"OpUDiv", "uint", "7", "2", "uint", "3", Then},
        {"OpUDiv", "uint", "7", "0", "uint", "0", Kept},
        {"OpSDiv", "int", "-7", "2", "int", "-3", Then},
        {"OpSDiv", "int", "7", "0", "int", "0", Kept},
        {"OpSDiv", "int", "-2147483648", "-1", "int", "0", Kept},
        {"OpShiftLeftLogical", "uint", "1", "33", "uint", "2", Then},
        {"OpShiftRightLogical", "uint", "4294967295", "28", "uint", "15", Then},
        {"OpShiftRightArithmetic", "int", "-16", "2", "int", "-4", Then},
        {"OpBitwiseAnd", "uint", "12", "10", "uint", "8", Then},
        {"OpBitwiseOr", "uint", "12", "10", "uint", "14", Then},
        {"OpBitwiseXor", "uint", "12", "10", "uint", "6", Then},
        {"OpSGreaterThan", "int", "-1", "0", "", "", Else},
        {"OpUGreaterThan", "uint", "4294967295", "0", "", "", Then},
        {"OpSLessThanEqual", "int", "-5", "-5", "", "", Then},
        {"OpULessThan", "uint", "3", "2", "", "", Else},
        {"OpINotEqual", "uint", "3", "2", "", "", Then},
        {"OpFOrdLessThan", "float", "1", "2", "", "", Kept},
    };
    for (const Case &c : cases) {
        std::string globals = std::string("%a = OpConstant %") + c.type + " " + c.a + "\n%b = OpConstant %" + c.type +
                              " " + c.b + "\n";
        std::string body;
        // A comparison is used directly as the branch condition. An integer operation goes through
        // OpIEqual with the expected value instead, so the outcome Then also proves that the
        // folded number is right.
        if (std::string(c.result).empty()) {
            body = std::string("%c = ") + c.op + " %bool %a %b\n";
        } else {
            globals += std::string("%e = OpConstant %") + c.result + " " + c.expect + "\n";
            body = std::string("%r = ") + c.op + " %" + c.result + " %a %b\n%c = OpIEqual %bool %r %e\n";
        }
        body += R"(OpSelectionMerge %merge None
OpBranchConditional %c %then %else
%then = OpLabel
OpStore %out %red
OpBranch %merge
%else = OpLabel
OpStore %out %green
OpBranch %merge
%merge = OpLabel
OpReturn)";
        // The two colours have to be told apart by their operands, since the optimised output has
        // no names: red is (1, 0, 0, 1) and green (0, 1, 0, 1).
        globals += "%red = OpConstantComposite %v4 %f1 %f0 %f0 %f1\n%green = OpConstantComposite %v4 %f0 %f1 %f0 %f1\n";
        const auto input = assemble(module("", globals, body));
        const auto out = specialise(input, {});
        ASSERT_TRUE(out.ok) << c.op << out.messages;
        EXPECT_EQ(validate(out.words.data(), out.words.size()), "") << c.op;
        const auto ops = instructionsOf(out.words);
        const size_t conditional = countOps(ops, spv::OpBranchConditional);
        const size_t stores = countOps(ops, spv::OpStore);
        Outcome got = Kept;
        if (conditional == 0) {
            got = Else;
            for (const Op &o : ops) {
                // Word 2 of OpStore is the stored id. In the composite that defines it, words 3 to
                // 6 are the four components, so equal words 3 and 6 mean red, which only the then
                // block stores. Green has 0 and 1 there and leaves the outcome at Else.
                if (o.opcode == spv::OpStore && findResult(ops, o.words[2]) &&
                    findResult(ops, o.words[2])->words[3] == findResult(ops, o.words[2])->words[6]) {
                    got = Then;  // red has its first and last component equal
                }
            }
            // After folding, one of the two blocks must be gone together with its store.
            EXPECT_EQ(stores, 1u) << c.op;
        }
        EXPECT_EQ(got, c.outcome) << c.op << " " << c.a << " " << c.b;
    }
}

// A module with every kind of folding at once, specialised with random values: every output is
// a valid module.
const char *const RandomDecorations = R"(
OpDecorate %s0 SpecId 0
OpDecorate %s1 SpecId 1
OpDecorate %s2 SpecId 2
OpDecorate %s3 SpecId 3
OpDecorate %s4 SpecId 4
OpDecorate %sb SpecId 5
)";
// %s3 is signed for the comparison with zero and %sb boolean; the other specialisation constants
// are unsigned. %s0 is also a divisor in the body, so with its default 0 the division there cannot
// be folded.
const char *const RandomGlobals = R"(
%ptr_fn = OpTypePointer Function %uint
%s0 = OpSpecConstant %uint 0
%s1 = OpSpecConstant %uint 0
%s2 = OpSpecConstant %uint 0
%s3 = OpSpecConstant %int 0
%s4 = OpSpecConstant %uint 0
%sb = OpSpecConstantTrue %bool
%u0 = OpConstant %uint 0
%u1 = OpConstant %uint 1
%u3 = OpConstant %uint 3
%u4 = OpConstant %uint 4
%u15 = OpConstant %uint 15
%i0 = OpConstant %int 0
)";
// The parts in order: a counting loop whose body has a break that depends on %s4, nested
// selections whose inner OpPhi feeds the outer one, a switch with two literals sharing the target
// %c31, an early return, and a division that decides the last branch. Values from earlier parts
// are used at the end, so folding one part must leave the ids valid for the others.
const char *const RandomBody = R"(
%i = OpVariable %ptr_fn Function
OpStore %i %u0
OpBranch %lh
%lh = OpLabel
OpLoopMerge %lm %lc None
OpBranch %lb
%lb = OpLabel
%iv = OpLoad %uint %i
%more = OpULessThan %bool %iv %u4
%stop = OpIEqual %bool %s4 %u1
OpSelectionMerge %bm None
OpBranchConditional %stop %lm %bm
%bm = OpLabel
OpBranchConditional %more %lc %lm
%lc = OpLabel
%iv2 = OpLoad %uint %i
%inc = OpIAdd %uint %iv2 %u1
OpStore %i %inc
OpBranch %lh
%lm = OpLabel
%a = OpBitwiseAnd %uint %s0 %u15
%c1 = OpIEqual %bool %a %u3
OpSelectionMerge %m1 None
OpBranchConditional %c1 %t1 %e1
%t1 = OpLabel
%x1 = OpFAdd %float %f1 %fh
OpBranch %m1
%e1 = OpLabel
%sh = OpShiftRightLogical %uint %s1 %u4
%c2 = OpULessThan %bool %sh %u3
OpSelectionMerge %m2 None
OpBranchConditional %c2 %t2 %m2
%t2 = OpLabel
%x2 = OpFMul %float %fh %fh
OpBranch %m2
%m2 = OpLabel
%p2 = OpPhi %float %x2 %t2 %f0 %e1
OpBranch %m1
%m1 = OpLabel
%p1 = OpPhi %float %x1 %t1 %p2 %m2
%sw = OpBitwiseAnd %uint %s2 %u3
OpSelectionMerge %m3 None
OpSwitch %sw %d3 0 %c30 1 %c31 2 %c31
%c30 = OpLabel
OpBranch %m3
%c31 = OpLabel
OpBranch %m3
%d3 = OpLabel
OpBranch %m3
%m3 = OpLabel
%p3 = OpPhi %float %f1 %c30 %fh %c31 %f0 %d3
%c4 = OpSLessThan %bool %s3 %i0
%sel = OpSelect %float %c4 %p1 %p3
%c5 = OpLogicalAnd %bool %sb %c4
OpSelectionMerge %m5 None
OpBranchConditional %c5 %t5 %m5
%t5 = OpLabel
OpReturn
%m5 = OpLabel
%div = OpUDiv %uint %s4 %s0
%c6 = OpUGreaterThan %bool %div %u1
OpSelectionMerge %m6 None
OpBranchConditional %c6 %t6 %m6
%t6 = OpLabel
OpBranch %m6
%m6 = OpLabel
%p6 = OpPhi %float %f1 %t6 %sel %m5
%v = OpCompositeConstruct %v4 %p6 %p1 %p3 %f1
OpStore %out %v
OpReturn)";

TEST(SpirvOptimizer, RandomSpecialisationsAreValid) {
    const auto input = assemble(module(RandomDecorations, RandomGlobals, RandomBody));
    // The input itself is validated first, so that a later failure can be put down to the
    // specialiser and not to this text.
    ASSERT_EQ(validate(input.data(), input.size()), "");
    spirv::Shader shader;
    ASSERT_TRUE(shader.parse(input.data(), input.size() * 4));
    // The shader and the output buffer serve all seeds, so each run must neither depend on what
    // the previous one left in the buffer nor change the parsed module.
    std::vector<uint8_t> output;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        // A new generator for each seed means that a reported seed can be repeated alone, without
        // the ones before it.
        std::mt19937 random(seed);
        // Small values hit the cases, the zero divisor and the negative comparisons; large ones
        // the wrap-arounds.
        auto pick = [&]() -> uint32_t {
            switch (random() % 3) {
            case 0: return random() % 5;
            case 1: return random() % 64;
            default: return uint32_t(random());
            }
        };
        std::vector<spirv::SpecConstant> specs;
        for (uint32_t id = 0; id < 6; ++id) {
            // About one constant in eight is left out and keeps the default from the module, which
            // mixes patched and unpatched constants in one run.
            if (random() % 8 == 0) continue;  // sometimes left at its default
            specs.push_back({id, {pick()}});
        }
        // Every tenth seed, 30 of the 300, runs the patching alone.
        const bool optimize = seed % 10 != 9;
        ASSERT_TRUE(spirv::Optimizer::run(shader, specs.data(), uint32_t(specs.size()), output, optimize)) << seed;
        const auto words = toWords(output);
        ASSERT_EQ(validate(words.data(), words.size()), "") << "seed " << seed;
    }
}

TEST(SpirvOptimizer, RunsOnSeveralThreadsShareOneModule) {
    const auto input = assemble(module(RandomDecorations, RandomGlobals, RandomBody));
    spirv::Shader shader;
    ASSERT_TRUE(shader.parse(input.data(), input.size() * 4));
    std::vector<spirv::SpecConstant> specs = {{0, {3}}, {2, {1}}, {4, {0}}};
    std::vector<uint8_t> reference;
    // The reference is made before any thread starts, with the same values and the same shader.
    ASSERT_TRUE(spirv::Optimizer::run(shader, specs.data(), uint32_t(specs.size()), reference, true));
    // All four elements exist before the threads start, and the vector does not grow afterwards,
    // so the references held by the threads stay valid. Each thread writes only its own element.
    std::vector<std::vector<uint8_t>> outputs(4);
    std::vector<std::thread> threads;
    for (auto &out : outputs) {
        threads.emplace_back([&] {
            // Each thread repeats the run into the same buffer, so runs overlap in time and the
            // last one has to replace what the earlier ones wrote.
            for (int i = 0; i < 20; ++i) spirv::Optimizer::run(shader, specs.data(), uint32_t(specs.size()), out, true);
        });
    }
    // The outputs may be read only after all threads have finished.
    for (auto &t : threads) t.join();
    for (const auto &out : outputs) EXPECT_EQ(out, reference);
}

// A loop inside a block that goes away goes with it: its back edge does not keep it reachable.
// And a folded switch keeps its stand-in selector even when the blocks it drops held the last
// other uses of that constant.
TEST(SpirvOptimizer, DeadLoopsAndNestedSwitchesGoCleanly) {
    // %then leads into a loop whose result %x is used after it in %after, and the merge block
    // takes either that product or %f0. The second half nests one switch inside a case of another,
    // both selected by the same constant %s.
    const std::string body = R"(
%c = OpIEqual %bool %s %u1
OpSelectionMerge %merge None
OpBranchConditional %c %then %merge
%then = OpLabel
OpBranch %header
%header = OpLabel
OpLoopMerge %after %continue None
OpBranch %loopBody
%loopBody = OpLabel
%x = OpFAdd %float %f1 %fh
%again = OpULessThan %bool %s %u1
OpBranchConditional %again %continue %after
%continue = OpLabel
OpBranch %header
%after = OpLabel
%y = OpFMul %float %x %fh
OpBranch %merge
%merge = OpLabel
%p = OpPhi %float %y %after %f0 %entry
%v = OpCompositeConstruct %v4 %p %p %p %p
OpStore %out %v
OpSelectionMerge %m2 None
OpSwitch %s %d2 0 %c0
%c0 = OpLabel
%inner = OpBitwiseAnd %uint %s %u1
OpSelectionMerge %m3 None
OpSwitch %inner %d3 1 %c3
%c3 = OpLabel
OpBranch %m3
%d3 = OpLabel
OpBranch %m3
%m3 = OpLabel
OpBranch %m2
%d2 = OpLabel
OpBranch %m2
%m2 = OpLabel
OpReturn)";
    const auto input = assemble(module("OpDecorate %s SpecId 0\n",
                                       "%u1 = OpConstant %uint 1\n%s = OpSpecConstant %uint 0\n", body));
    ASSERT_EQ(validate(input.data(), input.size()), "");
    // With 0 the first branch skips the loop, and the outer switch takes %c0, so both switches
    // remain. With 1 the loop is entered and the outer switch goes to its default, dropping the
    // inner one. With 5 loop and inner switch both go.
    for (uint32_t value : {0u, 1u, 5u}) {
        const auto out = specialise(input, {{0, {value}}});
        ASSERT_TRUE(out.ok) << value << out.messages;
        EXPECT_EQ(validate(out.words.data(), out.words.size()), "") << value;
        const auto ops = instructionsOf(out.words);
        EXPECT_EQ(countOps(ops, spv::OpLoopMerge), value == 1 ? 1u : 0u) << value;
        // The multiplication stands in %after, behind the loop but still inside the conditional
        // part, so it must come and go together with the OpLoopMerge.
        EXPECT_EQ(countOps(ops, spv::OpFMul), value == 1 ? 1u : 0u) << value;
        EXPECT_EQ(countOps(ops, spv::OpSwitch), value == 0 ? 2u : 1u) << value;
    }
}

// A do-while on a specialisation constant: folding its condition to the exit would leave the
// loop header without a back edge, so that branch stays conditional; folding it to the header
// is an ordinary jump.
TEST(SpirvOptimizer, LoopBackEdgesStay) {
    const std::string body = R"(
OpBranch %header
%header = OpLabel
OpLoopMerge %after %continue None
OpBranch %loopBody
%loopBody = OpLabel
OpStore %out %white
OpBranch %continue
%continue = OpLabel
%again = OpIEqual %bool %s %u1
OpBranchConditional %again %header %after
%after = OpLabel
OpReturn)";
    const auto input = assemble(module("OpDecorate %s SpecId 0\n",
                                       "%u1 = OpConstant %uint 1\n%s = OpSpecConstant %uint 0\n"
                                       "%white = OpConstantComposite %v4 %f1 %f1 %f1 %f1\n",
                                       body));
    struct Case {
        uint32_t value;
        size_t conditional;
    };
    // With 0 the condition selects the exit, so the conditional branch is kept. With 1 it selects
    // the header and becomes a plain branch; the loop then has no way out, which is still a valid
    // module.
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        const auto out = specialise(input, {{0, {c.value}}});
        ASSERT_TRUE(out.ok) << out.messages;
        EXPECT_EQ(validate(out.words.data(), out.words.size()), "") << c.value;
        const auto ops = instructionsOf(out.words);
        EXPECT_EQ(countOps(ops, spv::OpBranchConditional), c.conditional) << c.value;
        // In both cases the loop keeps its merge instruction, as its header and back edge are
        // still there.
        EXPECT_EQ(countOps(ops, spv::OpLoopMerge), 1u);
    }
}

// Random structured modules: nested selections, switches, early returns and loops on conditions
// over specialisation constants, with OpPhi in every merge block that joins values.
class RandomModule {
public:
    // The seed alone drives the choices made by the generator. Make one object for each module:
    // text() adds to `body` and does not empty it first.
    explicit RandomModule(uint32_t seed) : random(seed) {}

    std::string text() {
        std::string globals = "%s0 = OpSpecConstant %uint 0\n%s1 = OpSpecConstant %uint 0\n"
                              "%s2 = OpSpecConstant %uint 0\n%s3 = OpSpecConstant %int 0\n"
                              "%sb = OpSpecConstantTrue %bool\n%i0 = OpConstant %int 0\n"
                              "%im1 = OpConstant %int -1\n%imin = OpConstant %int -2147483648\n";
        // The constants %k0 to %k15 cover everything that constant() can name, as well as the mask
        // %k3 used by switchOn.
        for (int k = 0; k < 16; ++k) globals += "%k" + std::to_string(k) + " = OpConstant %uint " + std::to_string(k) + "\n";
        // module() has already opened the block %entry when the body begins, so generation starts
        // there, with %f0 as the current value.
        label = "%entry";
        value = "%f0";
        region(0);
        body += "%final = OpCompositeConstruct %v4 " + value + " " + value + " %f0 %f1\nOpStore %out %final\nOpReturn";
        const std::string decorations = "OpDecorate %s0 SpecId 0\nOpDecorate %s1 SpecId 1\nOpDecorate %s2 SpecId 2\n"
                                        "OpDecorate %s3 SpecId 3\nOpDecorate %sb SpecId 4\n";
        return module(decorations, globals, body);
    }

private:
    // The prefix %g keeps generated ids apart from the constants %k and %s and from the names that
    // module() defines.
    std::string fresh() { return "%g" + std::to_string(next++); }
    std::string constant() { return "%k" + std::to_string(random() % 16); }
    // Picks from the three unsigned constants only; %s3 is signed and is used on its own in
    // condition().
    std::string uintSpec() { return "%s" + std::to_string(random() % 3); }

    // Appends an instruction to the current block and returns its new id. Operands must have been
    // emitted before, since the text is written strictly in order.
    std::string emit(const std::string &rhs) {
        const std::string id = fresh();
        body += id + " = " + rhs + "\n";
        return id;
    }

    // Emits a computation that depends on specialisation constants, compares it with a small
    // constant and in half of the cases puts a logical operation on top. It returns the id of a
    // boolean in the current block, so it has to be called before the instruction that ends the
    // block.
    std::string condition() {
        std::string a;
        switch (random() % 5) {
        case 0: a = emit("OpBitwiseAnd %uint " + uintSpec() + " " + constant()); break;
        case 1: a = emit("OpShiftRightLogical %uint " + uintSpec() + " " + constant()); break;
        case 2: a = emit("OpUDiv %uint " + uintSpec() + " " + uintSpec()); break;  // may divide by zero
        case 3: a = emit("OpIAdd %uint " + uintSpec() + " " + constant()); break;
        default: {
            // Divides by -1 or by 0. With %s3 at -2147483648 the first overflows and the second is
            // undefined for any value, so both reach the divisions that must be left unfolded.
            const std::string q = emit(std::string("OpSDiv %int %s3 ") + (random() % 2 ? "%im1" : "%i0"));
            a = emit("OpBitcast %uint " + q);
            break;
        }
        }
        static const char *const compares[] = {"OpIEqual", "OpINotEqual", "OpULessThan", "OpUGreaterThan",
                                               "OpULessThanEqual", "OpUGreaterThanEqual"};
        std::string c = emit(std::string(compares[random() % 6]) + " %bool " + a + " " + constant());
        switch (random() % 6) {
        case 0: c = emit("OpLogicalAnd %bool " + c + " %sb"); break;
        // The inner emit runs while the argument of the outer one is being built, so its
        // comparison is in the text before the OpLogicalOr that uses it.
        case 1: c = emit("OpLogicalOr %bool " + c + " " + emit("OpSLessThan %bool %s3 %i0")); break;
        case 2: c = emit("OpLogicalNot %bool " + c); break;
        default: break;
        }
        return c;
    }

    // Writes one to three statements one after the other. They pass `label` and `value` along, so
    // on return these describe the block in which the region ended, which is often not the one it
    // began in.
    void region(int depth) {
        const int statements = 1 + int(random() % 3);
        for (int i = 0; i < statements; ++i) statement(depth);
    }

    void statement(int depth) {
        // From depth 3 on only the plain addition is chosen, which ends the recursion.
        switch (depth >= 3 ? 0 : random() % 6) {
        case 0:
            value = emit("OpFAdd %float " + value + " %f1");
            break;
        case 1: {
            const std::string c = condition();
            value = emit("OpSelect %float " + c + " " + value + " %fh");
            break;
        }
        case 2: ifElse(depth, random() % 2 == 0); break;
        case 3: switchOn(depth); break;
        case 4: earlyReturn(); break;
        default: loop(depth); break;
        }
    }

    void ifElse(int depth, bool withElse) {
        const std::string c = condition();
        // Without an else part the false target is the merge block itself.
        const std::string merge = fresh(), then = fresh(), otherwise = withElse ? fresh() : merge;
        // The region changes both members, so the block that branches and the value on entry are
        // kept here for the else part and the OpPhi.
        const std::string header = label, in = value;
        body += "OpSelectionMerge " + merge + " None\nOpBranchConditional " + c + " " + then + " " + otherwise + "\n";
        body += then + " = OpLabel\n";
        label = then;
        region(depth + 1);
        // The parent in an OpPhi must be the block that actually jumps to the merge. After nested
        // constructs that is the last block of the region, held in `label`, and no longer `then`.
        const std::string thenValue = value, thenLabel = label;
        body += "OpBranch " + merge + "\n";
        // These stand when there is no else: the second way into the merge block comes straight
        // from the header and brings the unchanged value.
        std::string elseValue = in, elseLabel = header;
        if (withElse) {
            // The else part has to start from the value on entry, since what the then part
            // computed is not available on this path.
            value = in;
            body += otherwise + " = OpLabel\n";
            label = otherwise;
            region(depth + 1);
            elseValue = value;
            elseLabel = label;
            body += "OpBranch " + merge + "\n";
        }
        body += merge + " = OpLabel\n";
        label = merge;
        // The OpPhi follows the label directly, as SPIR-V requires it to be at the start of its
        // block.
        value = emit("OpPhi %float " + thenValue + " " + thenLabel + " " + elseValue + " " + elseLabel);
    }

    void switchOn(int depth) {
        // The mask limits the selector to 0 to 3, while the literals end at 2 at most. So the
        // default can be reached, and the cases are hit often whatever the constant is.
        const std::string selector = emit("OpBitwiseAnd %uint " + uintSpec() + " %k3");
        const std::string merge = fresh(), defaultLabel = fresh();
        const int cases = 1 + int(random() % 3);
        std::vector<std::string> labels;
        std::string targets;
        for (int i = 0; i < cases; ++i) {
            labels.push_back(fresh());
            targets += " " + std::to_string(i) + " " + labels.back();
        }
        // The default goes last in the list, so the loop below writes its block and its OpPhi pair
        // in the same way as those of the cases.
        labels.push_back(defaultLabel);
        body += "OpSelectionMerge " + merge + " None\nOpSwitch " + selector + " " + defaultLabel + targets + "\n";
        const std::string in = value;
        std::string phi = "OpPhi %float";
        for (const std::string &l : labels) {
            value = in;
            body += l + " = OpLabel\n";
            label = l;
            region(depth + 1);
            // As in ifElse, the pair uses the block in which the region ended, not the label `l`
            // with which it began.
            phi += " " + value + " " + label;
            body += "OpBranch " + merge + "\n";
        }
        body += merge + " = OpLabel\n";
        label = merge;
        value = emit(phi);
    }

    void earlyReturn() {
        const std::string c = condition();
        // The then block leaves the shader, so the merge block is reached from the header alone.
        // It needs no OpPhi, and the current value stays usable.
        const std::string merge = fresh(), then = fresh();
        body += "OpSelectionMerge " + merge + " None\nOpBranchConditional " + c + " " + then + " " + merge + "\n";
        body += then + " = OpLabel\n";
        const std::string v = emit("OpCompositeConstruct %v4 " + value + " %f1 %f1 %f1");
        body += "OpStore %out " + v + (random() % 3 == 0 ? "\nOpKill\n" : "\nOpReturn\n") + merge + " = OpLabel\n";
        label = merge;
    }

    // A loop with a conditional break from a selection in its body, a nested region, and a
    // conditional back edge; values made inside stay inside.
    void loop(int depth) {
        // The header holds just the merge instruction and a branch, and the condition is computed
        // in the body block. The loops have no counter, because the modules are validated and not
        // run.
        const std::string headerLabel = fresh(), bodyLabel = fresh(), continueLabel = fresh(), merge = fresh();
        const std::string in = value;
        body += "OpBranch " + headerLabel + "\n" + headerLabel + " = OpLabel\nOpLoopMerge " + merge + " " +
                continueLabel + " None\nOpBranch " + bodyLabel + "\n" + bodyLabel + " = OpLabel\n";
        label = bodyLabel;
        const std::string c = condition();
        if (random() % 2 == 0) {
            const std::string rest = fresh();
            // The true side leaves the loop from inside a selection. The selection's own merge is
            // `rest`, where the nested region goes on.
            body += "OpSelectionMerge " + rest + " None\nOpBranchConditional " + c + " " + merge + " " + rest + "\n";
            body += rest + " = OpLabel\n";
            label = rest;
            region(depth + 1);
            body += "OpBranch " + continueLabel + "\n";
        } else {
            // No OpSelectionMerge is needed here, because both targets, the loop's merge and its
            // continue block, belong to the enclosing loop.
            body += "OpBranchConditional " + c + " " + merge + " " + continueLabel + "\n";
        }
        body += continueLabel + " = OpLabel\n";
        label = continueLabel;
        if (random() % 2 == 0) {
            // A conditional back edge gives the loop a second exit and lets the specialiser meet
            // the case tested in LoopBackEdgesStay.
            const std::string again = condition();
            body += "OpBranchConditional " + again + " " + headerLabel + " " + merge + "\n";
        } else {
            body += "OpBranch " + headerLabel + "\n";
        }
        body += merge + " = OpLabel\n";
        label = merge;
        // The body can break out before the nested region has run, so its values need not exist in
        // the merge block. Going back to the value from before the loop also makes an OpPhi
        // unnecessary there.
        value = in;
    }

    std::mt19937 random;
    // `label` is the block now being written and `value` a float id that is available at its end.
    // Each statement must restore this before it returns, as the next one builds on both.
    std::string body, label, value;
    int next = 0;
};

TEST(SpirvOptimizer, RandomModulesSpecialiseToValidModules) {
    std::vector<uint8_t> output;
    size_t folded = 0;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        const auto input = assemble(RandomModule(seed).text());

        ASSERT_EQ(validate(input.data(), input.size()), "") << "generated module " << seed;
        spirv::Shader shader;
        ASSERT_TRUE(shader.parse(input.data(), input.size() * 4)) << seed;
        // The values come from a generator of their own, so changing how they are drawn does not
        // change the modules made for the same seeds.
        std::mt19937 random(seed * 7919u + 1);
        for (int run = 0; run < 3; ++run) {
            std::vector<spirv::SpecConstant> specs;
            for (uint32_t id = 0; id < 5; ++id) {
                uint32_t v = 0;
                switch (random() % 4) {
                case 0: v = random() % 4; break;
                case 1: v = random() % 32; break;
                // The smallest signed number, which together with the divisor -1 gives the
                // overflowing division in %s3. For the boolean constant it is simply another
                // nonzero value.
                case 2: v = 0x80000000u; break;
                default: v = uint32_t(random()); break;
                }
                specs.push_back({id, {v}});
            }
            // Each module gets two optimising runs and then one that only patches.
            const bool optimize = run != 2;
            ASSERT_TRUE(spirv::Optimizer::run(shader, specs.data(), uint32_t(specs.size()), output, optimize)) << seed;
            const auto words = toWords(output);
            ASSERT_EQ(validate(words.data(), words.size()), "") << "seed " << seed << " run " << run;
            // A SpecId decoration takes four words, so five of them are 20. A run counts only if
            // the output is shorter by more than that.
            if (optimize) folded += words.size() + 20 < input.size();  // more than the five SpecId decorations
        }
    }
    // Most optimising runs remove code.
    RecordProperty("folded", int(folded));
    // Of 300 seeds with two optimising runs each, 600 can count. The limit keeps the test from
    // passing with an optimiser that leaves everything in place.
    EXPECT_GT(folded, 500u);
}

// Real compiler output: every built-in program that uses only the accepted opcodes comes out of
// the specialiser as a valid module, with and without optimisation.
TEST(SpirvOptimizer, BuiltinProgramsStayValid) {
    namespace shaders = QX64::shaders;
    struct Program {
        const char *name;
        const shaders::Blob *blob;
    };
    const Program programs[] = {
        {"fullScreenVS", &shaders::fullScreenVS},
        {"videoInterfacePS", &shaders::videoInterfacePS},
        {"videoInterfacePixelScalingPS", &shaders::videoInterfacePixelScalingPS},
        {"textureCopyPS", &shaders::textureCopyPS},
        {"textureResolve2PS", &shaders::textureResolve2PS},
        {"textureResolve4PS", &shaders::textureResolve4PS},
        {"textureResolve8PS", &shaders::textureResolve8PS},
        {"fbChangesDrawColorPS", &shaders::fbChangesDrawColorPS},
        {"fbChangesDrawDepthPS", &shaders::fbChangesDrawDepthPS},
        {"rtCopyDepthToColorPS", &shaders::rtCopyDepthToColorPS},
        {"rtCopyDepthToColorMS2PS", &shaders::rtCopyDepthToColorMS2PS},
        {"rtCopyDepthToColorMS4PS", &shaders::rtCopyDepthToColorMS4PS},
        {"rtCopyDepthToColorMS8PS", &shaders::rtCopyDepthToColorMS8PS},
        {"rtCopyColorToDepthPS", &shaders::rtCopyColorToDepthPS},
        {"rtCopyColorToDepthMS2PS", &shaders::rtCopyColorToDepthMS2PS},
        {"rtCopyColorToDepthMS4PS", &shaders::rtCopyColorToDepthMS4PS},
        {"rtCopyColorToDepthMS8PS", &shaders::rtCopyColorToDepthMS8PS},
        {"lightingComposePS", &shaders::lightingComposePS},
        {"postProcessPS", &shaders::postProcessPS},
        {"bufferVisualizationPS", &shaders::bufferVisualizationPS},
        {"bufferVisualizationSampled1DPS", &shaders::bufferVisualizationSampled1DPS},
        {"bicubicScalingCS", &shaders::bicubicScalingCS},
        {"boxFilterCS", &shaders::boxFilterCS},
        {"idleCS", &shaders::idleCS},
        {"fbChangesClearCS", &shaders::fbChangesClearCS},
        {"fbChangesCompareCS", &shaders::fbChangesCompareCS},
        {"fbChangesFullCS", &shaders::fbChangesFullCS},
        {"fbReinterpretCS", &shaders::fbReinterpretCS},
        {"fbReadbackColorCS", &shaders::fbReadbackColorCS},
        {"fbReadbackDepthCS", &shaders::fbReadbackDepthCS},
        {"fbReadbackDepthMSCS", &shaders::fbReadbackDepthMSCS},
        {"textureFilterCS", &shaders::textureFilterCS},
        {"histogramAverageCS", &shaders::histogramAverageCS},
        {"histogramClearCS", &shaders::histogramClearCS},
        {"histogramSetCS", &shaders::histogramSetCS},
        {"luminanceHistogramCS", &shaders::luminanceHistogramCS},
        {"rspModifyCS", &shaders::rspModifyCS},
        {"rspProcessCS", &shaders::rspProcessCS},
        {"rspSmoothNormalCS", &shaders::rspSmoothNormalCS},
        {"rspWorldCS", &shaders::rspWorldCS},
        {"rspVertexTestZCS", &shaders::rspVertexTestZCS},
        {"rspVertexTestZMSCS", &shaders::rspVertexTestZMSCS},
        {"textureDecodeCS", &shaders::textureDecodeCS}};
    size_t parsed = 0;
    std::vector<uint8_t> output;
    for (const Program &p : programs) {
        // A program that the parser refuses is skipped, but only if the message gives one of the
        // two accepted reasons. Any other refusal fails the test.
        spirv::Shader shader;
        ::testing::internal::CaptureStderr();
        const bool ok = shader.parse(p.blob->words, p.blob->size);
        const std::string messages = ::testing::internal::GetCapturedStderr();
        if (!ok) {
            // Only a refused opcode or a loop-carried value may stop a compiler's module.
            EXPECT_TRUE(messages.find("is not supported yet") != std::string::npos ||
                        messages.find("cyclic dependency") != std::string::npos)
                << p.name << ": " << messages;
            continue;
        }
        ++parsed;
        for (bool optimize : {false, true}) {
            // No values are passed, so constants keep their defaults, and the run must cope with a
            // null list of length 0.
            ASSERT_TRUE(spirv::Optimizer::run(shader, nullptr, 0, output, optimize)) << p.name;
            const auto words = toWords(output);
            EXPECT_EQ(validate(words.data(), words.size()), "") << p.name << " optimize " << optimize;
        }
    }
    RecordProperty("parsed", int(parsed));
    // Without a lower limit the test would pass even if the parser refused every program.
    EXPECT_GE(parsed, 5u);
}

}  // namespace
