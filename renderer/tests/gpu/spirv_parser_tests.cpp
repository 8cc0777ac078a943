/*
 * Feeds SPIR-V modules to spirv::Shader::parse and checks what it reports and which tables it
 * builds. Malformed input is written as raw words, since the assembler would not produce it, while
 * well-formed modules are assembled from text that starts with a shared prelude. Rejections go
 * through parseMessages, which compares everything printed to stderr. Accepted modules are
 * examined through the shader's tables, whose entries are mostly indices: a result id leads to an
 * instruction index, and that leads to a word position in the original word vector, which the
 * tests keep for that purpose.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <spirv/unified1/spirv.hpp>

#include "qx64/gpu/spirv_parser.hpp"
#include "spirv_test_support.hpp"

namespace {

using QX64::testing::assemble;

// First header word of a module in the host's byte order. The same bytes reversed, 0x03022307, are
// used in HeaderChecks as a wrong magic number.
constexpr uint32_t Magic = 0x07230203u;

// Parses into a throwaway shader and returns exactly what was printed to stderr; success comes
// back through ok. The byte count is separate from the vector so that a test can claim a length
// that is not a whole number of words.
std::string parseMessages(const std::vector<uint32_t> &words, size_t bytes, bool &ok) {
    spirv::Shader shader;
    ::testing::internal::CaptureStderr();
    ok = shader.parse(words.data(), bytes);
    return ::testing::internal::GetCapturedStderr();
}

std::string parseMessages(const std::vector<uint32_t> &words, bool &ok) {
    return parseMessages(words, words.size() * 4, ok);
}

// Builds the first word of an instruction: the word count in the high half, the opcode in the low
// half. The count includes this word itself, so OpTypeBool (20) with its result id is op(20, 2) =
// 0x00020014. It is not checked against the words that follow, which lets tests declare wrong
// lengths.
uint32_t op(uint32_t opcode, uint32_t count) { return (count << 16) | opcode; }

// Common start of the assembled modules. It names %main without defining it, so each text appended
// to it must supply that function. It ends among the type declarations, so constants can follow
// directly.
const char *const FragmentPrelude = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main"
OpExecutionMode %main OriginUpperLeft
%void = OpTypeVoid
%fn = OpTypeFunction %void
%bool = OpTypeBool
%uint = OpTypeInt 32 0
)";

// The header is five words, 20 bytes, so 19 bytes are already too few. The version limit is
// inclusive: 0x10600 passes and 0x10601 does not.
TEST(SpirvParser, HeaderChecks) {
    struct Case {
        std::vector<uint32_t> words;
        size_t bytes;
        bool ok;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{Magic, 0x10000, 0, 1, 0}, 19, false, "Not enough words in SPIR-V.\n"},
        {{0x03022307, 0x10000, 0, 1, 0}, 20, false, "Invalid SPIR-V Magic Number on header.\n"},
        {{Magic, 0x10000, 0, 1, 0}, 20, true, ""},
        {{Magic, 0x10600, 0, 1, 0}, 20, true, ""},
        {{Magic, 0x10601, 0, 1, 0}, 20, false,
         "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"},
    };
    for (const Case &c : cases) {
        bool ok = false;
        EXPECT_EQ(parseMessages(c.words, c.bytes, ok), c.message);
        EXPECT_EQ(ok, c.ok) << c.message;
    }
}

// The fourth header word is the id bound, here 4. The results table gets one slot per possible id,
// and a slot without a defining instruction holds None.
TEST(SpirvParser, HeaderAloneGivesEmptyTables) {
    const std::vector<uint32_t> words = {Magic, 0x10000, 0, 4, 0};
    spirv::Shader shader;
    ASSERT_TRUE(shader.parse(words.data(), 20));
    EXPECT_TRUE(shader.instructions.empty());
    EXPECT_TRUE(shader.instructionOrder.empty());
    EXPECT_EQ(shader.results, std::vector<uint32_t>(4, spirv::None));
    EXPECT_EQ(shader.defaultSwitchOpConstantInt, spirv::None);
}

// Each module has one defect, and its message must be the only output. Word positions in the
// messages count from the start of the module, so the first instruction is at word 5 and one after
// a two-word instruction is at word 7.
TEST(SpirvParser, MalformedInstructionsAreRejected) {
    struct Case {
        const char *name;
        std::vector<uint32_t> words;
        std::string message;
    };
    // A word count of 0 must stop the parse because the position could not advance. In the second
    // case the instruction at word 7 claims 4 words and would need 11 in total, but the module has
    // 10. In "undefined type" id 2 is below the bound of 4, yet no instruction defines it, so the
    // bound check alone is not enough.
    const std::vector<Case> cases = {
        {"word count 0", {Magic, 0x10000, 0, 4, 0, op(spv::OpCapability, 2), 1, 0, 5},
         "SPIR-V Parsing error. Instruction at word 7 has a word count of 0.\n"},
        {"past the end", {Magic, 0x10000, 0, 4, 0, op(spv::OpCapability, 2), 1, op(spv::OpTypeInt, 4), 1, 32},
         "SPIR-V Parsing error. Instruction at word 7 with 4 words runs past the end of the module.\n"},
        {"result id above the bound", {Magic, 0x10000, 0, 4, 0, op(spv::OpTypeBool, 2), 9},
         "SPIR-V Parsing error. Invalid Result ID: 9.\n"},
        {"result id missing", {Magic, 0x10000, 0, 4, 0, op(spv::OpTypeBool, 1)},
         "SPIR-V Parsing error. Instruction at word 5 is too short for its result.\n"},
        {"undefined type", {Magic, 0x10000, 0, 4, 0, op(spv::OpConstant, 4), 2, 3, 7},
         "SPIR-V Parsing error. Result 2 is not valid.\n"},
        {"type id above the bound", {Magic, 0x10000, 0, 4, 0, op(spv::OpConstant, 4), 8, 3, 7},
         "SPIR-V Parsing error. Invalid Type ID: 8.\n"},
        {"operand above the bound",
         {Magic, 0x10000, 0, 4, 0, op(spv::OpTypeInt, 4), 1, 32, 0, op(spv::OpTypeVector, 4), 2, 6, 4},
         "SPIR-V Parsing error. Invalid Operand ID: 6.\n"},
        {"short branch", {Magic, 0x10000, 0, 4, 0, op(spv::OpBranch, 1)},
         "SPIR-V Parsing error. OpBranch at word 5 has 1 words, 2 expected.\n"},
        {"short decoration", {Magic, 0x10000, 0, 4, 0, op(spv::OpTypeBool, 2), 1, op(spv::OpDecorate, 2), 1},
         "SPIR-V Parsing error. OpDecorate at word 7 has 2 words, 3 expected.\n"},
        {"id bound beyond the limit", {Magic, 0x10000, 0, 0xFFFFFFFFu, 0},
         "SPIR-V Parsing error. Id bound 4294967295 is above the limit of 4194303.\n"},
    };
    for (const Case &c : cases) {
        bool ok = true;
        EXPECT_EQ(parseMessages(c.words, ok), c.message) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
}

// The instruction is well formed and its id 1 is below the bound, so the opcode alone causes the
// refusal.
TEST(SpirvParser, UnsupportedOpcodeIsNamed) {
    // OpString "a" (3 words) after the header.
    const std::vector<uint32_t> words = {Magic, 0x10000, 0, 4, 0, op(spv::OpString, 3), 1, 0x61};
    bool ok = true;
    EXPECT_EQ(parseMessages(words, ok), "OpString is not supported yet.\n");
    EXPECT_FALSE(ok);
}

// %i takes %next on the back edge and %next is computed from %i, so neither can be placed before
// the other and no dependency order exists.
TEST(SpirvParser, LoopCarriedValueIsACycle) {
    const std::string text = std::string(FragmentPrelude) + R"(
%u0 = OpConstant %uint 0
%u1 = OpConstant %uint 1
%u4 = OpConstant %uint 4
%main = OpFunction %void None %fn
%entry = OpLabel
OpBranch %header
%header = OpLabel
%i = OpPhi %uint %u0 %entry %next %continue
OpLoopMerge %merge %continue None
OpBranch %body
%body = OpLabel
%c = OpULessThan %bool %i %u4
OpBranchConditional %c %continue %merge
%continue = OpLabel
%next = OpIAdd %uint %i %u1
OpBranch %header
%merge = OpLabel
OpReturn
OpFunctionEnd
)";
    const auto words = assemble(text);
    bool ok = true;
    EXPECT_EQ(parseMessages(words, ok),
              "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly from "
              "loop operations).\n");
    EXPECT_FALSE(ok);
}

// Builds a module with one OpSwitch. The selector is an OpUndef and the case value 1 is a literal
// inside the switch, so the only OpConstant instructions are those passed in. They may use %uint
// and %ulong, and each must end with a newline.
std::string switchModule(const char *constants) {
    return std::string(FragmentPrelude) + "%ulong = OpTypeInt 64 0\n" + constants + R"(
%sel = OpUndef %uint
%main = OpFunction %void None %fn
%entry = OpLabel
OpSelectionMerge %merge None
OpSwitch %sel %merge 1 %case
%case = OpLabel
OpBranch %merge
%merge = OpLabel
OpReturn
OpFunctionEnd
)";
}

TEST(SpirvParser, SwitchNeedsAnIntegerConstant) {
    bool ok = true;
    EXPECT_EQ(parseMessages(assemble(switchModule("")), ok),
              "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
              "automatically is not supported yet.\n");
    EXPECT_FALSE(ok);

    // The float constant comes first and has to be passed over; %big then precedes %u.
    const auto words = assemble(switchModule("%float = OpTypeFloat 32\n%f = OpConstant %float 1\n"
                                             "%big = OpConstant %ulong 5\n%u = OpConstant %uint 2\n"));
    spirv::Shader shader;
    // defaultSwitchOpConstantInt is a result id, not an instruction index, so it goes through
    // results first.
    ASSERT_TRUE(shader.parse(words.data(), words.size() * 4));
    // The first integer constant, whatever its width.
    const uint32_t index = shader.results[shader.defaultSwitchOpConstantInt];
    ASSERT_NE(index, spirv::None);
    const uint32_t *inst = words.data() + shader.instructions[index].wordIndex;
    EXPECT_EQ(inst[0] & 0xFFFFu, uint32_t(spv::OpConstant));
    // Opcode, type, result and two value words, low word first. Had %u been chosen, the count
    // would be 4 and inst[3] would be 2.
    EXPECT_EQ(inst[0] >> 16, 5u);  // a 64-bit value
    EXPECT_EQ(inst[3], 5u);
}

// The specializations table is indexed by SpecId and reaches up to the highest one used: SpecId 7
// gives 8 entries, and the unused ids 0 to 6 stay None.
TEST(SpirvParser, SpecIdsIndexTheSpecializations) {
    const std::string text = std::string(FragmentPrelude) + R"(
OpDecorate %s SpecId 7
%s = OpSpecConstant %uint 3
%main = OpFunction %void None %fn
%entry = OpLabel
OpReturn
OpFunctionEnd
)";
    // Decorations belong before the types; move the OpDecorate up.
    std::string fixed = text;
    fixed.erase(fixed.find("OpDecorate %s SpecId 7\n"), std::string("OpDecorate %s SpecId 7\n").size());
    // The first "%void" is its definition in the prelude, so the decoration lands after the
    // execution mode and before the first type.
    fixed.insert(fixed.find("%void"), "OpDecorate %s SpecId 7\n");
    const auto words = assemble(fixed);
    spirv::Shader shader;
    ASSERT_TRUE(shader.parse(words.data(), words.size() * 4));
    ASSERT_EQ(shader.specializations.size(), 8u);
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(shader.specializations[i].constantInstructionIndex, spirv::None);
        EXPECT_EQ(shader.specializations[i].decorationInstructionIndex, spirv::None);
    }
    const auto &entry = shader.specializations[7];
    ASSERT_NE(entry.constantInstructionIndex, spirv::None);
    EXPECT_EQ(words[shader.instructions[entry.constantInstructionIndex].wordIndex] & 0xFFFFu,
              uint32_t(spv::OpSpecConstant));
    EXPECT_EQ(words[shader.instructions[entry.decorationInstructionIndex].wordIndex] & 0xFFFFu,
              uint32_t(spv::OpDecorate));
    EXPECT_EQ(shader.decorations, std::vector<uint32_t>{entry.decorationInstructionIndex});

    // A SpecId too large for a table is refused rather than allocated.
    std::string huge = fixed;
    // The value still fits in 32 bits, so the assembler accepts it and the parser's own limit is
    // what refuses it.
    huge.replace(huge.find("SpecId 7"), 8, "SpecId 4000000000");
    bool ok = true;
    EXPECT_EQ(parseMessages(assemble(huge), ok),
              "SPIR-V Parsing error. SpecId 4000000000 is above the supported maximum 65535.\n");
    EXPECT_FALSE(ok);
}

TEST(SpirvParser, OrderFollowsDependenciesThenModuleOrder) {
    const std::string text = std::string(FragmentPrelude) + R"(
%a = OpConstant %uint 1
%b = OpConstant %uint 2
%main = OpFunction %void None %fn
%entry = OpLabel
%sum = OpIAdd %uint %b %a
%c = OpIEqual %bool %sum %a
OpSelectionMerge %merge None
OpBranchConditional %c %then %merge
%then = OpLabel
OpBranch %merge
%merge = OpLabel
%p = OpPhi %uint %a %entry %b %then
OpReturn
OpFunctionEnd
)";
    const auto words = assemble(text);
    spirv::Shader shader;
    ASSERT_TRUE(shader.parse(words.data(), words.size() * 4));
    ASSERT_EQ(shader.instructionOrder.size(), shader.instructions.size());
    ASSERT_EQ(shader.phis.size(), 1u);
    std::vector<uint32_t> position(shader.instructions.size());
    // Inverts the order: instructionOrder maps a slot to an instruction, position maps an
    // instruction to its slot.
    for (uint32_t i = 0; i < shader.instructionOrder.size(); ++i) position[shader.instructionOrder[i]] = i;
    // Every edge goes forward in the order.
    for (uint32_t i = 0; i < shader.instructions.size(); ++i) {
        // The edges of an instruction form a linked list inside listNodes, chained by index and
        // ended by None.
        for (uint32_t n = shader.instructions[i].adjacentListIndex; n != spirv::None;
             n = shader.listNodes[n].nextListIndex) {
            EXPECT_LT(position[i], position[shader.listNodes[n].instructionIndex]);
        }
    }
    // The two constants sit at the same level and keep their module order.
    auto indexOf = [&](uint32_t opcodeWordValue, uint32_t thirdWord) {
        for (uint32_t i = 0; i < shader.instructions.size(); ++i) {
            const uint32_t *inst = words.data() + shader.instructions[i].wordIndex;
            // The count test keeps inst[3] inside the instruction. For an OpConstant that word is
            // the value, after the opcode, type and result words.
            if ((inst[0] & 0xFFFFu) == opcodeWordValue && (inst[0] >> 16) > 3 && inst[3] == thirdWord) return i;
        }
        return spirv::None;
    };
    const uint32_t a = indexOf(spv::OpConstant, 1), b = indexOf(spv::OpConstant, 2);
    ASSERT_LT(a, b);
    EXPECT_EQ(position[a] + 1, position[b]);
    // The merge label is named by the selection merge and two branches; the phi has two parents.
    const uint32_t phi = shader.phis[0];
    uint32_t mergeLabel = spirv::None;
    // A phi stands at the start of its block, so the nearest label before it is %merge. The
    // decrement inside the condition lets the unsigned index reach 0 without wrapping.
    for (uint32_t i = phi; i-- > 0;) {
        if ((words[shader.instructions[i].wordIndex] & 0xFFFFu) == spv::OpLabel) {
            mergeLabel = i;
            break;
        }
    }
    ASSERT_NE(mergeLabel, spirv::None);
    EXPECT_EQ(shader.instructionInDegrees[mergeLabel], 3u);
    // Type, two values and two parent labels.
    EXPECT_EQ(shader.instructionInDegrees[phi], 5u);
}

}  // namespace
