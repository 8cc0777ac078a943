// Reads one SPIR-V module into the tables that the specialiser works on: the instructions, the
// definition of every result id, a dependency graph between instructions and an order in which
// each instruction comes after everything it depends on. Only a fixed subset of opcodes is
// accepted and the graph must be free of cycles (no loop-carried values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spirv {

inline constexpr uint32_t None = 0xFFFFFFFFu;

struct Instruction {
    uint32_t wordIndex = 0;
    uint32_t adjacentListIndex = None;  // first node of the list of edges that start here
};

struct ListNode {
    uint32_t instructionIndex = None;  // where the edge ends
    uint32_t nextListIndex = None;
};

struct Specialization {
    uint32_t constantInstructionIndex = None;
    uint32_t decorationInstructionIndex = None;
};

// Which operand words of an opcode are ids: `count` operands (all when `count` is None) from
// `firstWord` on, stepping by `stride`; the operand at `literalPosition` is a literal (a string
// when `literalIsString`) and is skipped.
struct OperandLayout {
    uint32_t firstWord = 0;
    uint32_t count = None;
    uint32_t stride = 1;
    uint32_t literalPosition = None;
    bool literalIsString = false;
};

// False when the opcode has no id operands in this layout.
bool getOperandLayout(uint32_t opcode, OperandLayout &layout);

// Whether the opcode has a result id and a result type, from the SPIR-V tables.
void getResultInfo(uint32_t opcode, bool &hasResult, bool &hasResultType);

// The opcode's name ("OpString"), or "Unknown" for a value that SPIR-V does not define.
const char *opcodeName(uint32_t opcode);

bool isSupportedOpcode(uint32_t opcode);

// Calls `visit(word position)` for every id operand of the instruction of `wordCount` words at
// `words`, following the opcode's operand layout. Returns false for an opcode without layout.
template <typename Visit>
bool forEachIdOperand(const uint32_t *words, uint32_t wordCount, Visit &&visit) {
    OperandLayout layout;
    if (!getOperandLayout(words[0] & 0xFFFFu, layout)) return false;
    uint32_t position = layout.firstWord;
    for (uint32_t operand = 0; (layout.count == None || operand < layout.count) && position < wordCount; ++operand) {
        if (operand == layout.literalPosition) {
            if (layout.literalIsString) {
                // A NUL-terminated string padded to whole words.
                uint32_t length = 0;
                bool ended = false;
                for (uint32_t w = position; w < wordCount && !ended; ++w) {
                    for (int b = 0; b < 4; ++b) {
                        if (((words[w] >> (8 * b)) & 0xFFu) == 0) {
                            ended = true;
                            break;
                        }
                        ++length;
                    }
                }
                position += (length + 4) / 4;
            } else {
                position += 1;
            }
            continue;
        }
        visit(position);
        position += layout.stride;
    }
    return true;
}

class Shader {
public:
    Shader() = default;

    // Empties every table, then parses the words, builds the graph and sorts it. `data` is not
    // copied and must stay alive and unchanged while the object is used.
    bool parse(const void *data, size_t size);
    bool parseWords(const void *data, size_t size);
    bool process();
    bool sort();

    const uint32_t *words = nullptr;
    uint64_t wordCount = 0;
    std::vector<Instruction> instructions;
    std::vector<uint32_t> instructionInDegrees;
    std::vector<uint32_t> instructionOutDegrees;
    std::vector<uint32_t> instructionOrder;
    // Per instruction, the branches that name it from later in the module: the back edges of
    // loops, which say nothing about whether the block can still be reached.
    std::vector<uint32_t> instructionBackEdges;
    std::vector<uint32_t> results;
    std::vector<Specialization> specializations;
    std::vector<uint32_t> decorations;
    std::vector<uint32_t> phis;
    std::vector<ListNode> listNodes;
    uint32_t defaultSwitchOpConstantInt = None;

    // Largest SpecId accepted; a larger one would make the table unreasonably large.
    static constexpr uint32_t MaxSpecId = 0xFFFF;

private:
    void clear();
    void addEdge(uint32_t from, uint32_t to);
    uint32_t instructionWordCount(uint32_t index) const { return words[instructions[index].wordIndex] >> 16; }
};

}  // namespace spirv
