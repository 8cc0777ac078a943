// Turns a parsed SPIR-V module into a specialised copy: the given values are written into the
// specialisation constants (which become ordinary constants), and when optimisation is asked for,
// integer and boolean constant expressions are folded, branches on known selectors become
// unconditional, unreachable blocks and unused results are removed and OpPhi instructions are
// repaired. The parsed module is only read, so runs on several threads may share it.
#pragma once

#include <cstdint>
#include <vector>

#include "qx64/gpu/spirv_parser.hpp"

namespace spirv {

struct SpecConstant {
    uint32_t specId = 0;
    std::vector<uint32_t> values;  // the value words; one for a 32-bit scalar
};

struct Resolution {
    enum Type : uint32_t { Unsolved = 0, Constant = 1, Variable = 2 };
    Type type = Unsolved;
    uint32_t value = 0;  // booleans are 1 and 0
};

class Optimizer {
public:
    // On success `output` holds the specialised module. On failure a message has been printed to
    // standard error and `output` holds the words as far as they were edited.
    static bool run(const Shader &shader, const SpecConstant *specConstants, uint32_t specConstantCount,
                    std::vector<uint8_t> &output, bool optimize);

    // The steps of a run, working on the calling thread's state of the run in progress.
    static bool fixPhi(uint32_t phiInstructionIndex);
    static void removeBlockEdge(uint32_t labelId);
    static void releaseUsers(std::vector<uint32_t> &idStack);
};

}  // namespace spirv
