/*
 * Copies a parsed SPIR-V module into an output buffer, writes given specialization values into its
 * constants and, when optimizing, folds what then becomes constant and drops blocks and values
 * left without a use. Optimizer::run drives this and sets up the thread-local state that the other
 * functions read, so those work only during a run. Edits happen in place: removed words are
 * overwritten with a marker while instruction indices stay valid, and a last pass closes the gaps.
 * The Shader itself is only read.
 */
#include "qx64/gpu/spirv_optimizer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <spirv/unified1/spirv.hpp>

namespace spirv {

namespace {

// Marks every word of a removed instruction. As a header word it would mean opcode 0xFFFF, which
// isSupportedOpcode refuses at parse time, so isErased can tell a removed instruction from a live
// one by its first word.
constexpr uint32_t Erased = 0xFFFFFFFFu;
constexpr uint32_t HeaderWords = 5;

// The working state of one run. It lives per thread and keeps its capacity between runs.
struct RunState {
    const Shader *shader = nullptr;
    uint32_t *words = nullptr;  // the output being edited
    // Indexed by instruction. For a label it holds how many forward branches and merges still name
    // it; removeBlockEdge counts it down and removes the block at zero.
    std::vector<uint32_t> degrees;
    // Indexed by instruction: how many edges leave it in the shader's graph, which for a value
    // means its uses as operand, type or decoration target. Only operand uses are ever taken away
    // again, so a value that serves as a result type or is decorated does not reach zero.
    std::vector<uint32_t> users;
    // Indexed by result id, unlike the two tables above. foldPass fills it as it goes.
    std::vector<Resolution> resolutions;
    std::vector<uint32_t> labelStack;
    std::vector<uint32_t> blockReleases;
    std::vector<uint32_t> phiReleases;
    std::vector<uint32_t> foldReleases;
    std::vector<uint32_t> switchLabels;
};

thread_local RunState state;
// The hottest fields again, as plain thread-locals that need no initialisation check.
thread_local uint32_t *runWords = nullptr;
thread_local const Instruction *runInstructions = nullptr;

// The pointer leads into the output buffer at the instruction's original position, which holds
// because nothing moves before the compaction at the end of run.
uint32_t *instructionWords(uint32_t index) { return runWords + runInstructions[index].wordIndex; }
bool isErased(uint32_t index) { return instructionWords(index)[0] == Erased; }
uint32_t opcodeOf(uint32_t index) { return instructionWords(index)[0] & 0xFFFFu; }
uint32_t wordCountOf(uint32_t index) { return instructionWords(index)[0] >> 16; }

void erase(uint32_t index) {
    uint32_t *inst = instructionWords(index);
    // The count has to be read before the loop, because the first write destroys the header that
    // holds it. An instruction shortened earlier clears only its current length; the words it gave
    // up were marked at that time.
    const uint32_t count = inst[0] >> 16;
    for (uint32_t w = 0; w < count; ++w) inst[w] = Erased;
}

// removeBlockEdge and blockBranchesTo find the end of a block with this. A terminator missing from
// the list would make them run on into the next block.
bool isTerminator(uint32_t opcode) {
    switch (opcode) {
    case spv::OpBranch: case spv::OpBranchConditional: case spv::OpSwitch: case spv::OpKill: case spv::OpReturn:
    case spv::OpReturnValue: case spv::OpUnreachable:
        return true;
    default:
        return false;
    }
}

// Calls `visit(label id)` for every block that a branch or merge instruction names.
template <typename Visit>
void forEachNamedLabel(const uint32_t *inst, Visit &&visit) {
    const uint32_t opcode = inst[0] & 0xFFFFu;
    const uint32_t count = inst[0] >> 16;
    switch (opcode) {
    case spv::OpLoopMerge:
        visit(inst[1]);
        visit(inst[2]);
        break;
    case spv::OpSelectionMerge:
    case spv::OpBranch:
        visit(inst[1]);
        break;
    case spv::OpBranchConditional:
        visit(inst[2]);
        visit(inst[3]);
        break;
    case spv::OpSwitch:
        // Word 2 is the default label and pairs of literal and label follow, so the labels sit at
        // words 2, 4, 6 and so on.
        for (uint32_t w = 2; w < count; w += 2) visit(inst[w]);
        break;
    default:
        break;
    }
}

// Whether the terminator of the block that starts at `labelIndex` branches to `target`.
bool blockBranchesTo(uint32_t labelIndex, uint32_t target) {
    const uint32_t n = uint32_t(state.shader->instructions.size());
    // Stops at the first live terminator after the label. It reads the edited output, so a branch
    // that has been folded counts only for the label it still names.
    for (uint32_t i = labelIndex; i < n; ++i) {
        if (isErased(i)) continue;
        const uint32_t opcode = opcodeOf(i);
        if (!isTerminator(opcode)) continue;
        const uint32_t *inst = instructionWords(i);
        const uint32_t count = inst[0] >> 16;
        switch (opcode) {
        case spv::OpBranch:
            return inst[1] == target;
        case spv::OpBranchConditional:
            return inst[2] == target || inst[3] == target;
        case spv::OpSwitch:
            for (uint32_t w = 2; w < count; w += 2) {
                if (inst[w] == target) return true;
            }
            return false;
        default:
            return false;
        }
    }
    return false;
}

// Whether the label is named from instruction `from` by a forward edge (back edges are not
// counted in the blocks' degrees).
bool isForwardEdge(uint32_t from, uint32_t labelId) {
    // An undefined label counts as no edge. The index comparison has to agree with
    // Shader::process, which counts a label at a lower index as a back edge; otherwise degrees
    // would be taken down for edges they do not hold.
    const auto &results = state.shader->results;
    return labelId < results.size() && results[labelId] != None && results[labelId] > from;
}

void removeForwardEdge(uint32_t from, uint32_t labelId) {
    if (isForwardEdge(from, labelId)) Optimizer::removeBlockEdge(labelId);
}

const Resolution &resolutionOf(uint32_t id) {
    // evaluate also passes words that are literals, such as the value of an OpConstant, so a
    // number beyond the table gets this default instead of an out-of-range read.
    static const Resolution unsolved{};
    return id < state.resolutions.size() ? state.resolutions[id] : unsolved;
}

Resolution constant(uint32_t value) { return Resolution{Resolution::Constant, value}; }
Resolution variable() { return Resolution{Resolution::Variable, 0}; }

// The value of an instruction whose id operands are all constants.
Resolution evaluate(uint32_t index) {
    // Booleans are held as 0 or 1. The result is only recorded: the instruction keeps its words
    // and goes away only when its last use does.
    const uint32_t *inst = instructionWords(index);
    const uint32_t opcode = inst[0] & 0xFFFFu;
    const uint32_t count = inst[0] >> 16;
    const uint32_t a = count > 3 ? resolutionOf(inst[3]).value : 0;
    const uint32_t b = count > 4 ? resolutionOf(inst[4]).value : 0;
    const int32_t sa = int32_t(a), sb = int32_t(b);
    switch (opcode) {
    case spv::OpConstantTrue: return constant(1);
    case spv::OpConstantFalse: return constant(0);
    case spv::OpConstant: {
        const uint32_t typeIndex = state.shader->results[inst[1]];
        if (typeIndex == None || count < 4) return variable();
        // Only 32-bit integer literals are tracked; floats and other widths become Variable. A
        // specialization constant that was given no value still has its OpSpecConstant opcode,
        // reaches the default case below and stays Variable too.
        const uint32_t *type = instructionWords(typeIndex);
        const bool int32 = (type[0] & 0xFFFFu) == spv::OpTypeInt && (type[0] >> 16) >= 3 && type[2] == 32;
        return int32 ? constant(inst[3]) : variable();
    }
    case spv::OpBitcast: return constant(a);
    case spv::OpIAdd: return constant(a + b);
    case spv::OpISub: return constant(a - b);
    case spv::OpIMul: return constant(a * b);
    case spv::OpUDiv:
        // A division by zero has no value; it stays to the driver.
        return b == 0 ? variable() : constant(a / b);
    case spv::OpSDiv:
        // The lowest int32 divided by -1 would be 2147483648, which int32 cannot hold, and C++
        // leaves that division undefined.
        if (b == 0 || (a == 0x80000000u && b == 0xFFFFFFFFu)) return variable();
        return constant(uint32_t(sa / sb));
    case spv::OpLogicalEqual: return constant((a != 0) == (b != 0));
    case spv::OpLogicalNotEqual: return constant((a != 0) != (b != 0));
    case spv::OpLogicalOr: return constant((a | b) != 0);
    case spv::OpLogicalAnd: return constant(a != 0 && b != 0);
    case spv::OpLogicalNot: return constant(a == 0);
    case spv::OpSelect: return count > 5 ? resolutionOf(a != 0 ? inst[4] : inst[5]) : variable();
    case spv::OpIEqual: return constant(a == b);
    case spv::OpINotEqual: return constant(a != b);
    case spv::OpUGreaterThan: return constant(a > b);
    case spv::OpUGreaterThanEqual: return constant(a >= b);
    case spv::OpULessThan: return constant(a < b);
    case spv::OpULessThanEqual: return constant(a <= b);
    case spv::OpSGreaterThan: return constant(sa > sb);
    case spv::OpSGreaterThanEqual: return constant(sa >= sb);
    case spv::OpSLessThan: return constant(sa < sb);
    case spv::OpSLessThanEqual: return constant(sa <= sb);
    // C++ does not define a shift of a 32-bit value by 32 or more, so the mask keeps the count
    // within 0 to 31; a count of 33 shifts by 1.
    case spv::OpShiftRightLogical: return constant(a >> (b & 31));
    case spv::OpShiftRightArithmetic: return constant(uint32_t(sa >> (b & 31)));
    case spv::OpShiftLeftLogical: return constant(a << (b & 31));
    case spv::OpBitwiseOr: return constant(a | b);
    case spv::OpBitwiseXor: return constant(a ^ b);
    case spv::OpBitwiseAnd: return constant(a & b);
    case spv::OpNot: return constant(~a);
    // Five words are the header, type, result and one pair of value and parent, so the phi equals
    // that value. With two or more pairs it stays Variable even if the values agree.
    case spv::OpPhi: return count == 5 ? resolutionOf(inst[3]) : variable();
    default: return variable();
    }
}

// Turns each specialization constant that has a record into a plain constant, which is the form
// evaluate understands, so run calls this before foldPass. A record whose specId the shader lacks
// is skipped without an error; one that does not fit its constant fails the run.
bool patchSpecConstants(const SpecConstant *specConstants, uint32_t specConstantCount) {
    const Shader &shader = *state.shader;
    for (uint32_t r = 0; r < specConstantCount; ++r) {
        const SpecConstant &record = specConstants[r];
        if (record.specId >= shader.specializations.size()) continue;
        const Specialization &entry = shader.specializations[record.specId];
        if (entry.constantInstructionIndex == None) continue;
        uint32_t *inst = instructionWords(entry.constantInstructionIndex);
        const uint32_t opcode = inst[0] & 0xFFFFu;
        const uint32_t count = inst[0] >> 16;
        if (opcode == spv::OpSpecConstantTrue || opcode == spv::OpSpecConstantFalse) {
            if (record.values.empty()) {
                std::fprintf(stderr,
                             "Optimization error. Value count for specialization constant %u differs from the "
                             "expected size.\n",
                             record.specId);
                return false;
            }
            // Boolean constants have no literal word, so the value moves into the opcode itself.
            const uint32_t patched = record.values[0] != 0 ? spv::OpConstantTrue : spv::OpConstantFalse;
            inst[0] = (count << 16) | patched;
        } else if (opcode == spv::OpSpecConstant) {
            if (count < 4) {
                std::fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
                return false;
            }
            // The literal follows the header, type and result, so a 32-bit constant of 4 words
            // needs 1 value and a 64-bit one of 5 words needs 2. The match also keeps the copy
            // below inside the instruction.
            if (record.values.size() != count - 3) {
                std::fprintf(stderr,
                             "Optimization error. Value count for specialization constant %u differs from the "
                             "expected size.\n",
                             record.specId);
                return false;
            }
            inst[0] = (count << 16) | spv::OpConstant;
            std::memcpy(inst + 3, record.values.data(), record.values.size() * 4);
        } else {
            // A second record for the same specId ends here as well, because the first one has
            // already changed the opcode to a plain constant.
            std::fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", opcode);
            return false;
        }
        // SPIR-V allows SpecId only on specialization constants, so the decoration has to go once
        // the constant is a plain one.
        if (!isErased(entry.decorationInstructionIndex)) erase(entry.decorationInstructionIndex);
    }
    return true;
}

// Replaces the branch, and an OpSelectionMerge right before it, by one OpBranch to the taken
// label. Take a true condition, blocks A and B and merge block M, which is named three times: by
// the merge and by the ends of A and B. Dropping B takes that to 2 and dropping the merge to 1, so
// the branch at the end of A keeps M alive.
void foldBranchConditional(uint32_t index, uint32_t selectorValue) {
    uint32_t *inst = instructionWords(index);
    const uint32_t selector = inst[1];
    const uint32_t taken = selectorValue != 0 ? inst[2] : inst[3];
    const uint32_t other = selectorValue != 0 ? inst[3] : inst[2];
    // Taken before any write, because the header that holds the word count may be overwritten
    // below.
    const uint32_t end = state.shader->instructions[index].wordIndex + wordCountOf(index);
    // Dropping a loop's only back edge would leave a loop header that no back edge reaches,
    // which SPIR-V does not allow: such a branch stays conditional.
    if (!isForwardEdge(index, other)) return;
    removeForwardEdge(index, other);
    uint32_t start = index;
    if (index > 0 && !isErased(index - 1) && opcodeOf(index - 1) == spv::OpSelectionMerge) {
        removeForwardEdge(index - 1, instructionWords(index - 1)[1]);
        start = index - 1;
    }
    // A merge of 3 words and a branch of 4 become 2 words of OpBranch and 5 erased ones. The new
    // branch then belongs to the merge's instruction index, and the old branch reads as erased.
    const uint32_t startWord = state.shader->instructions[start].wordIndex;
    state.words[startWord] = (2u << 16) | spv::OpBranch;
    state.words[startWord + 1] = taken;
    for (uint32_t w = startWord + 2; w < end; ++w) state.words[w] = Erased;
    state.foldReleases.clear();
    // The branch was one user of its condition; giving that use up may erase the computation
    // behind it.
    state.foldReleases.push_back(selector);
    Optimizer::releaseUsers(state.foldReleases);
}

// Cuts the switch down to a default label alone, so the selector's value no longer matters and any
// integer constant can stand in for it. It remains an OpSwitch, so a merge before it is left in
// place. With selector 2, default D and cases 1:A, 2:B, 3:A, matched is word 5, the target is B,
// and A, A and D are dropped; A loses two edges, one for each case that named it.
void foldSwitch(uint32_t index, uint32_t selectorValue) {
    // Needs no check for None, since Shader::process fails a module that has a switch but no
    // integer constant.
    const uint32_t replacement = state.shader->defaultSwitchOpConstantInt;
    const uint32_t replacementIndex = state.shader->results[replacement];
    // The stand-in selector must still be defined; otherwise the switch stays as it is.
    if (isErased(replacementIndex)) return;
    uint32_t *inst = instructionWords(index);
    const uint32_t count = inst[0] >> 16;
    const uint32_t selector = inst[1];
    uint32_t matched = None;
    for (uint32_t w = 3; w + 1 < count; w += 2) {
        if (inst[w] == selectorValue) matched = w;
    }
    auto &dropped = state.switchLabels;
    dropped.clear();
    for (uint32_t w = 3; w + 1 < count; w += 2) {
        if (w != matched) dropped.push_back(inst[w + 1]);
    }
    uint32_t target = inst[2];
    if (matched != None) {
        dropped.push_back(inst[2]);
        target = inst[matched + 1];
    }
    // All labels are checked before the first write, so the switch is either folded whole or left
    // untouched.
    for (uint32_t label : dropped) {
        if (!isForwardEdge(index, label)) return;  // a back edge stays, as for conditional branches
    }
    // The switch takes its stand-in selector before any block goes, so that removing blocks
    // which use the same constant cannot release it.
    inst[0] = (3u << 16) | spv::OpSwitch;
    inst[1] = replacement;
    inst[2] = target;
    for (uint32_t w = 3; w < count; ++w) inst[w] = Erased;
    ++state.users[replacementIndex];
    for (uint32_t label : dropped) removeForwardEdge(index, label);
    state.foldReleases.clear();
    state.foldReleases.push_back(selector);
    Optimizer::releaseUsers(state.foldReleases);
}

// Walks the instructions in dependency order, so a value's operands are resolved before the value
// and a selector before its branch. Folding a branch may erase instructions further on in the
// order, which are then skipped.
bool foldPass() {
    const Shader &shader = *state.shader;
    for (uint32_t index : shader.instructionOrder) {
        if (isErased(index)) continue;
        const uint32_t opcode = opcodeOf(index);
        bool hasResult = false, hasResultType = false;
        getResultInfo(opcode, hasResult, hasResultType);
        if (hasResult) {
            if (opcode == spv::OpPhi) {
                // Pairs whose parent no longer branches here are cut first, because evaluate
                // resolves a phi only when a single pair is left.
                if (!Optimizer::fixPhi(index)) return false;
            }
            const uint32_t *inst = instructionWords(index);
            const uint32_t count = inst[0] >> 16;
            const uint32_t resultId = inst[hasResultType ? 2 : 1];
            Resolution &result = state.resolutions[resultId];
            bool isVariable = false;
            if (opcode == spv::OpPhi) {
                // One Variable input makes the phi Variable. An Unsolved input is not an error
                // here, unlike for other instructions.
                for (uint32_t w = 3; w < count; w += 2) {
                    if (resolutionOf(inst[w]).type == Resolution::Variable) isVariable = true;
                }
            } else {
                bool unsolved = false;
                forEachIdOperand(inst, count, [&](uint32_t position) {
                    if (isVariable || unsolved) return;
                    const Resolution &operand = resolutionOf(inst[position]);
                    if (operand.type == Resolution::Unsolved) {
                        std::fprintf(stderr,
                                     "Error in resolution of the operations. Operand %u was not solved.\n",
                                     inst[position]);
                        unsolved = true;
                    } else if (operand.type == Resolution::Variable) {
                        isVariable = true;
                    }
                });
                if (unsolved) return false;
            }
            result = isVariable ? variable() : evaluate(index);
            continue;
        }
        if (opcode != spv::OpBranchConditional && opcode != spv::OpSwitch) continue;
        const Resolution &selector = resolutionOf(instructionWords(index)[1]);
        if (selector.type != Resolution::Constant) continue;
        if (opcode == spv::OpBranchConditional) foldBranchConditional(index, selector.value);
        else foldSwitch(index, selector.value);
    }
    return true;
}

}  // namespace

// Takes one use away for each id on the stack, erases a value whose count reaches zero and pushes
// that value's operands in turn. An id pushed twice loses two uses: dropping x = a + a takes both
// from a. Undefined ids, erased values and counts already at zero are skipped, which also keeps a
// count from wrapping. The stack is empty on return.
void Optimizer::releaseUsers(std::vector<uint32_t> &idStack) {
    const Shader &shader = *state.shader;
    while (!idStack.empty()) {
        const uint32_t id = idStack.back();
        idStack.pop_back();
        if (id >= shader.results.size()) continue;
        const uint32_t index = shader.results[id];
        if (index == None || isErased(index) || state.users[index] == 0) continue;
        if (--state.users[index] > 0) continue;
        const uint32_t *inst = instructionWords(index);
        forEachIdOperand(inst, inst[0] >> 16, [&](uint32_t position) { idStack.push_back(inst[position]); });
        erase(index);
    }
}

// Takes one forward edge away from a label. At zero the block is erased and the forward edges of
// its merge and terminator are queued, so removal spreads to blocks that nothing else names.
// Callers must pass forward edges only, as back edges are not part of the degree.
void Optimizer::removeBlockEdge(uint32_t labelId) {
    const Shader &shader = *state.shader;
    const uint32_t n = uint32_t(shader.instructions.size());
    state.labelStack.clear();
    state.labelStack.push_back(labelId);
    state.blockReleases.clear();
    while (!state.labelStack.empty()) {
        const uint32_t id = state.labelStack.back();
        state.labelStack.pop_back();
        if (id >= shader.results.size()) continue;
        const uint32_t labelIndex = shader.results[id];
        if (labelIndex == None || state.degrees[labelIndex] == 0) continue;
        if (--state.degrees[labelIndex] > 0) continue;
        // Nothing reaches the block any more: remove it up to its terminator.
        for (uint32_t i = labelIndex; i < n; ++i) {
            if (isErased(i)) continue;
            const uint32_t *inst = instructionWords(i);
            const uint32_t opcode = inst[0] & 0xFFFFu;
            forEachNamedLabel(inst, [&](uint32_t label) {
                if (isForwardEdge(i, label)) state.labelStack.push_back(label);
            });
            forEachIdOperand(inst, inst[0] >> 16,
                             [&](uint32_t position) { state.blockReleases.push_back(inst[position]); });
            erase(i);
            if (isTerminator(opcode)) break;
        }
    }
    // Comes after the blocks are gone: operands defined inside them are already erased and get
    // skipped, so only values from elsewhere lose uses.
    releaseUsers(state.blockReleases);
}

bool Optimizer::fixPhi(uint32_t phiInstructionIndex) {
    const Shader &shader = *state.shader;
    // The OpPhi's block: the nearest OpLabel before it in the module.
    uint32_t labelIndex = None;
    for (uint32_t i = phiInstructionIndex; i-- > 1;) {
        // Reads the input words and not the output. An erased label would no longer look like an
        // OpLabel there, and the search would run on to the block before it.
        if ((shader.words[shader.instructions[i].wordIndex] & 0xFFFFu) == spv::OpLabel) {
            labelIndex = i;
            break;
        }
    }
    if (labelIndex == None || instructionWords(labelIndex)[1] == Erased) {
        std::fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }
    const uint32_t blockId = instructionWords(labelIndex)[1];

    uint32_t *inst = instructionWords(phiInstructionIndex);
    const uint32_t count = inst[0] >> 16;
    state.phiReleases.clear();
    uint32_t kept = 0;
    for (uint32_t w = 3; w + 1 < count; w += 2) {
        const uint32_t value = inst[w];
        const uint32_t parent = inst[w + 1];
        const uint32_t parentIndex = parent < shader.results.size() ? shader.results[parent] : None;
        const bool survives = parentIndex != None && !isErased(parentIndex) && blockBranchesTo(parentIndex, blockId);
        if (survives) {
            // Survivors move down in place, and the write position never passes the read position.
            // With pairs (a, P1) and (b, P2) and P1 gone, b and P2 land in words 3 and 4, the
            // count drops from 7 to 5, words 5 and 6 are marked, and a loses one use.
            inst[3 + 2 * kept] = value;
            inst[4 + 2 * kept] = parent;
            ++kept;
        } else {
            state.phiReleases.push_back(value);
        }
    }
    const uint32_t newCount = 3 + 2 * kept;
    for (uint32_t w = newCount; w < count; ++w) inst[w] = Erased;
    inst[0] = (newCount << 16) | spv::OpPhi;
    releaseUsers(state.phiReleases);
    return true;
}

bool Optimizer::run(const Shader &shader, const SpecConstant *specConstants, uint32_t specConstantCount,
                    std::vector<uint8_t> &output, bool optimize) {
    // The output is a finished module only when run returns true; a step that fails leaves a
    // partly edited copy in it.
    state.shader = &shader;
    state.resolutions.assign(shader.results.size(), Resolution{});
    // A block counts as reachable by the forward branches and merges that name it; a loop's back
    // edge cannot keep a loop alive whose entry went away.
    state.degrees.resize(shader.instructionInDegrees.size());
    for (size_t i = 0; i < state.degrees.size(); ++i) {
        const uint32_t back = i < shader.instructionBackEdges.size() ? shader.instructionBackEdges[i] : 0;
        state.degrees[i] = shader.instructionInDegrees[i] - back;
    }
    state.users.assign(shader.instructionOutDegrees.begin(), shader.instructionOutDegrees.end());
    output.resize(size_t(shader.wordCount) * 4);
    if (shader.wordCount > 0) std::memcpy(output.data(), shader.words, output.size());
    state.words = reinterpret_cast<uint32_t *>(output.data());
    runWords = state.words;
    runInstructions = shader.instructions.data();

    if (!patchSpecConstants(specConstants, specConstantCount)) return false;

    if (optimize) {
        if (!foldPass()) return false;
        // removeBlockEdge erases decorated results but not their decorations, and a decoration of
        // an id that nothing defines would make the module invalid.
        for (uint32_t index : shader.decorations) {
            if (isErased(index)) continue;
            const uint32_t target = instructionWords(index)[1];
            const uint32_t targetIndex = target < shader.results.size() ? shader.results[target] : None;
            if (targetIndex != None && isErased(targetIndex)) erase(index);
        }
    }

    // A fold can cut the edge from a parent after foldPass has visited the phi, so the phis still
    // alive are checked again. Pairs that still hold are kept as they are.
    for (uint32_t index : shader.phis) {
        if (!isErased(index) && !fixPhi(index)) return false;
    }

    // Close the gaps, keeping the header (and its id bound) as it is.
    size_t written = std::min<size_t>(HeaderWords, shader.wordCount);
    for (uint32_t i = 0; i < shader.instructions.size(); ++i) {
        if (isErased(i)) continue;
        const uint32_t opcode = opcodeOf(i);
        // Leaving out all names also gets rid of those that refer to erased ids.
        if (optimize && (opcode == spv::OpSource || opcode == spv::OpName || opcode == spv::OpMemberName)) continue;
        const uint32_t count = wordCountOf(i);
        // The write position is never ahead of the instruction being read, so no unread
        // instruction is overwritten, but the two ranges can overlap, which memcpy does not allow.
        std::memmove(state.words + written, instructionWords(i), size_t(count) * 4);
        written += count;
    }
    output.resize(written * 4);
    state.words = nullptr;
    runWords = nullptr;
    return true;
}

}  // namespace spirv
