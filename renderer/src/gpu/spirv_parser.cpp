/*
 * Reads a SPIR-V binary into tables and a dependency graph for the optimizer. Shader::parse runs
 * three stages that each need the one before: parseWords checks the header and records where
 * instructions start and which one defines an id, process checks operands and adds an edge for
 * each dependency it finds, and sort counts the edges and derives an order with dependencies
 * first. The free functions answer questions about a single opcode, such as whether it is accepted
 * and where its id operands lie. A stage that fails prints a message and ends the parse.
 */
#include "qx64/gpu/spirv_parser.hpp"

#include <algorithm>
#include <cstdio>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp>

namespace spirv {

namespace {

constexpr uint32_t MagicNumber = 0x07230203u;
constexpr uint32_t MaxVersion = 0x10600u;
constexpr uint32_t HeaderWords = 5;
// SPIR-V's universal limit on the result id bound.
constexpr uint32_t MaxIdBound = 0x3FFFFF;

// Both ends are included. This relies on the opcodes of a range being numbered in a row, as they
// are in the SPIR-V header.
bool inRange(uint32_t opcode, spv::Op first, spv::Op last) { return opcode >= uint32_t(first) && opcode <= uint32_t(last); }

}  // namespace

// The two flags decide where callers look: with a result type, the type id is word 1 and the
// result id word 2; without one, the result id is word 1.
void getResultInfo(uint32_t opcode, bool &hasResult, bool &hasResultType) {
    hasResult = false;
    hasResultType = false;
    spv::HasResultAndType(spv::Op(opcode), &hasResult, &hasResultType);
}

const char *opcodeName(uint32_t opcode) {
    switch (opcode) {
#include "spirv_opcode_names.inc"
    default:
        return "Unknown";
    }
}

// process fails the whole parse for an opcode that is refused here, so the later stages and the
// optimizer meet no others.
bool isSupportedOpcode(uint32_t opcode) {
    using namespace spv;
    if (inRange(opcode, OpImageSampleImplicitLod, OpImageWrite) || inRange(opcode, OpIAdd, OpSMulExtended) ||
        inRange(opcode, OpLogicalEqual, OpFUnordGreaterThanEqual)) {
        return true;
    }
    switch (opcode) {
    case OpUndef: case OpSource: case OpName: case OpMemberName: case OpExtension: case OpExtInstImport:
    case OpExtInst: case OpMemoryModel: case OpEntryPoint: case OpExecutionMode: case OpCapability:
    case OpTypeVoid: case OpTypeBool: case OpTypeInt: case OpTypeFloat: case OpTypeVector: case OpTypeMatrix:
    case OpTypeImage: case OpTypeSampler: case OpTypeSampledImage: case OpTypeArray: case OpTypeRuntimeArray:
    case OpTypeStruct: case OpTypePointer: case OpTypeFunction: case OpConstantTrue: case OpConstantFalse:
    case OpConstant: case OpConstantComposite: case OpConstantNull: case OpSpecConstant:
    // The boolean specialisation constants, which the specialiser patches like OpSpecConstant.
    case OpSpecConstantTrue: case OpSpecConstantFalse:
    case OpFunction: case OpFunctionParameter: case OpFunctionEnd: case OpFunctionCall: case OpVariable:
    case OpLoad: case OpStore: case OpAccessChain: case OpDecorate: case OpMemberDecorate:
    case OpVectorShuffle: case OpCompositeConstruct: case OpCompositeExtract: case OpCompositeInsert:
    case OpCopyObject: case OpTranspose: case OpSampledImage: case OpImage: case OpImageQuerySizeLod:
    case OpImageQueryLevels: case OpConvertFToU: case OpConvertFToS: case OpConvertSToF: case OpConvertUToF:
    case OpBitcast: case OpSNegate: case OpFNegate: case OpAny: case OpAll: case OpShiftRightLogical:
    case OpShiftRightArithmetic: case OpShiftLeftLogical: case OpBitwiseOr: case OpBitwiseXor:
    case OpBitwiseAnd: case OpNot: case OpBitFieldInsert: case OpBitFieldSExtract: case OpBitFieldUExtract:
    case OpBitReverse: case OpBitCount: case OpDPdx: case OpDPdy: case OpFwidth: case OpPhi: case OpLoopMerge:
    case OpSelectionMerge: case OpLabel: case OpBranch: case OpBranchConditional: case OpSwitch: case OpKill:
    case OpReturn: case OpReturnValue: case OpUnreachable: case OpCopyLogical:
        return true;
    default:
        return false;
    }
}

// Tells which words of an instruction are ids. The result type, the result id and the labels of
// branches, merges and phis are left out, because process handles those itself. For an opcode
// without an entry it returns false and leaves the layout untouched.
bool getOperandLayout(uint32_t opcode, OperandLayout &layout) {
    using namespace spv;
    // The arguments are the word of the first id, the number of ids, the distance between them,
    // the offset from the first at which a literal sits, and whether that literal is a string. A
    // count of None stands for a list that runs to the end of the instruction.
    auto set = [&](uint32_t first, uint32_t count, uint32_t stride = 1, uint32_t literal = None, bool string = false) {
        layout = OperandLayout{first, count, stride, literal, string};
        return true;
    };
    // The second range starts at OpIEqual and not at OpLogicalEqual as in isSupportedOpcode,
    // because OpLogicalNot and OpSelect lie in between and take one and three operands.
    if (inRange(opcode, OpIAdd, OpSMulExtended) || inRange(opcode, OpIEqual, OpFUnordGreaterThanEqual)) return set(3, 2);
    switch (opcode) {
    // Word 3 is the id of the instruction set and word 4 the literal number of the instruction in
    // it, hence a literal at offset 1; the ids after it are the arguments.
    case OpExtInst: return set(3, None, 1, 1);
    // Word 2 is the function, the name string starts at word 3, and the interface ids follow
    // wherever the string ends.
    case OpEntryPoint: return set(2, None, 1, 1, true);
    case OpExecutionMode: case OpDecorate: case OpMemberDecorate: case OpBranchConditional: case OpSwitch:
    case OpReturnValue:
        return set(1, 1);
    case OpStore: return set(1, 2);
    // Image, coordinate and texel fill words 1 to 3, so the optional mask of image operands is at
    // word 4, which is offset 3.
    case OpImageWrite: return set(1, None, 1, 3);
    case OpTypeVector: case OpTypeImage: case OpTypeSampledImage: case OpTypeRuntimeArray: return set(2, 1);
    case OpTypeArray: return set(2, 2);
    case OpTypeStruct: case OpTypeFunction: return set(2, None);
    case OpTypePointer: case OpLoad: case OpCompositeExtract: case OpCopyObject: case OpTranspose: case OpImage:
    case OpImageQueryLevels: case OpConvertFToU: case OpConvertFToS: case OpConvertSToF: case OpConvertUToF:
    case OpBitcast: case OpSNegate: case OpFNegate: case OpAny: case OpAll: case OpLogicalNot: case OpNot:
    case OpBitReverse: case OpBitCount: case OpDPdx: case OpDPdy: case OpFwidth: case OpCopyLogical:
        return set(3, 1);
    case OpVectorShuffle: case OpCompositeInsert: case OpSampledImage: case OpImageQuerySizeLod:
    case OpLogicalEqual: case OpLogicalNotEqual: case OpLogicalOr: case OpLogicalAnd: case OpShiftRightLogical:
    case OpShiftRightArithmetic: case OpShiftLeftLogical: case OpBitwiseOr: case OpBitwiseXor: case OpBitwiseAnd:
        return set(3, 2);
    case OpSelect: case OpBitFieldSExtract: case OpBitFieldUExtract: return set(3, 3);
    case OpBitFieldInsert: return set(3, 4);
    case OpConstantComposite: case OpFunctionCall: case OpAccessChain: case OpCompositeConstruct:
        return set(3, None);
    case OpImageSampleImplicitLod: case OpImageSampleExplicitLod: case OpImageSampleProjImplicitLod:
    case OpImageSampleProjExplicitLod: case OpImageFetch: case OpImageRead:
        // The image and the coordinate are at words 3 and 4, so the optional mask is at offset 2.
        // The next group has one more id, a depth reference or a gather component, which moves the
        // mask to offset 3.
        return set(3, None, 1, 2);
    case OpImageSampleDrefImplicitLod: case OpImageSampleDrefExplicitLod: case OpImageSampleProjDrefImplicitLod:
    case OpImageSampleProjDrefExplicitLod: case OpImageGather: case OpImageDrefGather:
        return set(3, None, 1, 3);
    // Word 3 is a literal in both: the function control or the storage class. Word 4 is the
    // function type or the variable's initializer, and the latter may be absent.
    case OpFunction: case OpVariable: return set(4, 1);
    // The values are at words 3, 5, 7 and so on; the stride of two steps over the parent labels.
    case OpPhi: return set(3, None, 2);
    default:
        return false;
    }
}

void Shader::clear() {
    words = nullptr;
    wordCount = 0;
    instructions.clear();
    instructionInDegrees.clear();
    instructionOutDegrees.clear();
    instructionOrder.clear();
    instructionBackEdges.clear();
    results.clear();
    specializations.clear();
    decorations.clear();
    phis.clear();
    listNodes.clear();
    defaultSwitchOpConstantInt = None;
}

bool Shader::parse(const void *data, size_t size) {
    clear();
    return parseWords(data, size) && process() && sort();
}

bool Shader::parseWords(const void *data, size_t size) {
    // The data is not copied. This pointer leads into the caller's buffer, and Optimizer::run
    // reads it again, so the buffer must outlive the use of this Shader. Bytes after the last full
    // word are ignored.
    words = static_cast<const uint32_t *>(data);
    wordCount = size / 4;
    if (size < HeaderWords * 4) {
        std::fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    if (words[0] != MagicNumber) {
        std::fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (words[1] > MaxVersion) {
        std::fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n",
                     MaxVersion);
        return false;
    }
    const uint32_t idBound = words[3];
    if (idBound > MaxIdBound) {
        // The tables are sized by the bound, so an absurd one is refused before anything is made.
        std::fprintf(stderr, "SPIR-V Parsing error. Id bound %u is above the limit of %u.\n", idBound, MaxIdBound);
        return false;
    }
    instructions.reserve(idBound);
    listNodes.reserve(idBound);
    // None marks an id that no instruction has defined, and process turns a use of such an id into
    // an error. The two reserves above are only estimates, as the id bound says nothing exact
    // about the number of instructions or edges.
    results.assign(idBound, None);

    // Held in 64 bits, so that adding an instruction's word count cannot wrap before it is
    // compared with the end of the module.
    uint64_t position = HeaderWords;
    while (position < wordCount) {
        const uint32_t opcode = words[position] & 0xFFFFu;
        const uint32_t count = words[position] >> 16;
        if (count == 0) {
            std::fprintf(stderr, "SPIR-V Parsing error. Instruction at word %llu has a word count of 0.\n",
                         static_cast<unsigned long long>(position));
            return false;
        }
        if (position + count > wordCount) {
            std::fprintf(stderr,
                         "SPIR-V Parsing error. Instruction at word %llu with %u words runs past the end of the "
                         "module.\n",
                         static_cast<unsigned long long>(position), count);
            return false;
        }
        bool hasResult = false, hasResultType = false;
        getResultInfo(opcode, hasResult, hasResultType);
        const uint32_t index = uint32_t(instructions.size());
        if (hasResult) {
            const uint32_t idWord = hasResultType ? 2 : 1;
            // Without this check the id would be read from the next instruction, or from beyond
            // the end of the module.
            if (count <= idWord) {
                std::fprintf(stderr, "SPIR-V Parsing error. Instruction at word %llu is too short for its result.\n",
                             static_cast<unsigned long long>(position));
                return false;
            }
            const uint32_t id = words[position + idWord];
            if (id >= idBound) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            // Filled for the whole module before process looks at operands, so that references to
            // later instructions resolve, such as forward branches and decorations, which come
            // before the ids they name.
            results[id] = index;
        }
        if (opcode == spv::OpDecorate || opcode == spv::OpMemberDecorate) decorations.push_back(index);
        else if (opcode == spv::OpPhi) phis.push_back(index);
        instructions.push_back(Instruction{uint32_t(position), None});
        position += count;
    }
    return true;
}

// Records that `to` depends on `from`. The node goes to the front of the list of `from`, and nodes
// link by index, so they stay valid when listNodes grows. A list ends with None.
void Shader::addEdge(uint32_t from, uint32_t to) {
    const uint32_t node = uint32_t(listNodes.size());
    listNodes.push_back(ListNode{to, instructions[from].adjacentListIndex});
    instructions[from].adjacentListIndex = node;
}

// Edges run from a type, operand or phi parent to the instruction that needs it, and from a branch
// or merge to the labels it names. The in-degree of a label thus counts the places that name it
// and the out-degree of a value its uses, which are the counts the optimizer starts from.
bool Shader::process() {
    bool hasSwitch = false;
    instructionBackEdges.assign(instructions.size(), 0);
    auto defined = [&](uint32_t id, const char *outOfRangeMessage) -> uint32_t {
        if (id >= results.size()) {
            std::fprintf(stderr, outOfRangeMessage, id);
            return None;
        }
        if (results[id] == None) {
            std::fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
            return None;
        }
        return results[id];
    };
    // Branch and merge targets sit at fixed word positions; an instruction too short to hold
    // them is malformed.
    auto requireWords = [&](uint32_t i, uint32_t needed) {
        if (instructionWordCount(i) >= needed) return true;
        std::fprintf(stderr, "SPIR-V Parsing error. %s at word %u has %u words, %u expected.\n",
                     opcodeName(words[instructions[i].wordIndex] & 0xFFFFu), instructions[i].wordIndex,
                     instructionWordCount(i), needed);
        return false;
    };

    for (uint32_t i = 0; i < instructions.size(); ++i) {
        const uint32_t *inst = words + instructions[i].wordIndex;
        const uint32_t opcode = inst[0] & 0xFFFFu;
        const uint32_t count = inst[0] >> 16;
        if (!isSupportedOpcode(opcode)) {
            std::fprintf(stderr, "%s is not supported yet.\n", opcodeName(opcode));
            return false;
        }
        bool hasResult = false, hasResultType = false;
        getResultInfo(opcode, hasResult, hasResultType);
        if (hasResultType) {
            const uint32_t typeId = inst[1];
            const uint32_t typeIndex = defined(typeId, "SPIR-V Parsing error. Invalid Type ID: %u.\n");
            if (typeIndex == None) return false;
            addEdge(typeIndex, i);
            // The first integer constant of the module is kept, because foldSwitch in the
            // optimizer puts it in place of the selector of a folded switch.
            if (opcode == spv::OpConstant && defaultSwitchOpConstantInt == None &&
                (words[instructions[typeIndex].wordIndex] & 0xFFFFu) == spv::OpTypeInt) {
                defaultSwitchOpConstantInt = inst[2];
            }
        }
        bool operandsValid = true;
        forEachIdOperand(inst, count, [&](uint32_t position) {
            // The visitor cannot stop the walk, so after the first failure it passes over the
            // remaining operands.
            if (!operandsValid) return;
            const uint32_t index = defined(inst[position], "SPIR-V Parsing error. Invalid Operand ID: %u.\n");
            if (index == None) {
                operandsValid = false;
                return;
            }
            addEdge(index, i);
        });
        if (!operandsValid) return false;

        auto labelEdge = [&](uint32_t position) {
            const uint32_t index = defined(inst[position], "SPIR-V Parsing error. Invalid Operand ID: %u.\n");
            if (index == None) return false;
            addEdge(i, index);
            // A label at a lower index lies behind the instruction that names it, so this is a
            // loop's back edge. It still enters the graph; the count lets the optimizer subtract
            // it from the label's degree.
            if (index < i) ++instructionBackEdges[index];
            return true;
        };
        switch (opcode) {
        case spv::OpPhi:
            // Parent labels are at words 4, 6, 8 and so on; the values between them have been
            // linked as operands above.
            for (uint32_t w = 4; w < count; w += 2) {
                const uint32_t index = defined(inst[w], "SPIR-V Parsing error. Invalid Parent ID: %u.\n");
                if (index == None) return false;
                addEdge(index, i);
            }
            break;
        case spv::OpLoopMerge:
            if (!requireWords(i, 4) || !labelEdge(1) || !labelEdge(2)) return false;
            break;
        case spv::OpSelectionMerge:
        case spv::OpBranch:
            if (!requireWords(i, 2) || !labelEdge(1)) return false;
            break;
        case spv::OpBranchConditional:
            if (!requireWords(i, 4) || !labelEdge(2) || !labelEdge(3)) return false;
            break;
        case spv::OpSwitch:
            if (!requireWords(i, 3)) return false;
            for (uint32_t w = 2; w < count; w += 2) {
                if (!labelEdge(w)) return false;
            }
            hasSwitch = true;
            break;
        case spv::OpMemberDecorate:
            if (!requireWords(i, 4)) return false;
            break;
        case spv::OpDecorate:
            if (!requireWords(i, 3)) return false;
            if (inst[2] == spv::DecorationSpecId) {
                if (!requireWords(i, 4)) return false;
                const uint32_t target = defined(inst[1], "SPIR-V Parsing error. Invalid Operand ID: %u.\n");
                if (target == None) return false;
                const uint32_t specId = inst[3];
                // The table below is indexed by SpecId, so without a limit a single large id would
                // make it huge.
                if (specId > MaxSpecId) {
                    std::fprintf(stderr, "SPIR-V Parsing error. SpecId %u is above the supported maximum %u.\n",
                                 specId, MaxSpecId);
                    return false;
                }
                // Grows on demand, so the ids may come in any order. If two decorations share a
                // SpecId, the later one stands.
                if (specializations.size() <= specId) specializations.resize(size_t(specId) + 1);
                specializations[specId] = Specialization{target, i};
            }
            break;
        default:
            break;
        }
    }
    if (hasSwitch && defaultSwitchOpConstantInt == None) {
        std::fprintf(stderr,
                     "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                     "automatically is not supported yet.\n");
        return false;
    }
    return true;
}

// Fails if the graph has a cycle. A loop counter kept in a phi makes one: if p is a phi of 0 and
// q, and q is p + 1, each waits for the other, so neither count reaches 0 and `order` comes out
// shorter than n. A counter kept in an OpVariable and reached by loads and stores does not form
// such a cycle.
bool Shader::sort() {
    const uint32_t n = uint32_t(instructions.size());
    instructionInDegrees.assign(n, 0);
    instructionOutDegrees.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t node = instructions[i].adjacentListIndex; node != None; node = listNodes[node].nextListIndex) {
            ++instructionOutDegrees[i];
            ++instructionInDegrees[listNodes[node].instructionIndex];
        }
    }

    // Kahn's algorithm with a stack.
    std::vector<uint32_t> remaining = instructionInDegrees;
    std::vector<uint32_t> stack;
    std::vector<uint32_t> order;
    order.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (remaining[i] == 0) stack.push_back(i);
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        order.push_back(i);
        for (uint32_t node = instructions[i].adjacentListIndex; node != None; node = listNodes[node].nextListIndex) {
            const uint32_t end = listNodes[node].instructionIndex;
            // An instruction is pushed when its last dependency has been placed. Parallel edges do
            // no harm: a + a has two edges from a, counted twice and taken away twice.
            if (--remaining[end] == 0) stack.push_back(end);
        }
    }
    if (order.size() < n) {
        std::fprintf(stderr,
                     "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly "
                     "from loop operations).\n");
        return false;
    }

    // Levels give an order that does not depend on the stack's visiting order.
    std::vector<uint32_t> levels(n, 0);
    for (uint32_t i : order) {
        for (uint32_t node = instructions[i].adjacentListIndex; node != None; node = listNodes[node].nextListIndex) {
            const uint32_t end = listNodes[node].instructionIndex;
            // `order` has each instruction after its dependencies, so levels[i] is final when it
            // is read here. The level is the longest chain of dependencies: an integer type has
            // level 0, a constant of that type 1, and the sum of two such constants 2.
            levels[end] = std::max(levels[end], levels[i] + 1);
        }
    }
    instructionOrder.resize(n);
    for (uint32_t i = 0; i < n; ++i) instructionOrder[i] = i;
    // Every edge leads to a higher level, so sorting by level puts dependencies first, as foldPass
    // needs. The stable sort keeps module order within a level.
    std::stable_sort(instructionOrder.begin(), instructionOrder.end(),
                     [&](uint32_t a, uint32_t b) { return levels[a] < levels[b]; });
    return true;
}

}  // namespace spirv
