#pragma once
// Walks the display lists and raw RDP command lists of graphics tasks, handing each command to
// the handler that the task's microcode family gives its opcode.

#include <array>
#include <cstdint>

#include "qx64/gbi.hpp"
#include "qx64/interpreter/display_list.hpp"

namespace QX64 {

class State;

// The handlers and family set-ups of this interpreter, for the GBI manager.
const GBIFamilyRoutines& interpreterRoutines();

// Magic in w0 bits 0..23 of a family's no-op command that makes it an extended-command control.
inline constexpr std::uint32_t ExtendedGBIMagic = 0x515864;
inline constexpr std::uint32_t ExtendedCommandCount = 52;
// The extended commands by index (filled when the first GBI manager is built).
const std::array<GBIFunction, ExtendedCommandCount>& extendedCommandTable();

class Interpreter {
public:
    // A walk that runs this many commands without ending is stopped (a list with no end or a
    // loop of branches). The RSP runs at 62.5 MHz, 1.04 million cycles a 60 Hz frame, and no
    // microcode fetches and dispatches a command in fewer than four cycles, so no frame the
    // console can draw holds more than 2^18 commands; a runaway list then costs a few
    // milliseconds, not most of a second.
    static constexpr std::uint64_t MaxCommandsPerWalk = 1ull << 18;

    Interpreter();
    explicit Interpreter(GBIDatabase& database);

    // Binds the interpreter to its State (both ways).
    void setup(State* state);

    void loadUCodeGBI(std::uint32_t textAddress, std::uint32_t dataAddress, bool reset);
    // Walks the list at dlAddress; first must point at that address in the image (null:
    // nothing is walked).
    void processDisplayLists(std::uint32_t dlAddress, DisplayList* first);
    // Walks the raw RDP commands in [first, last), carrying a command cut off at last over to
    // the next call.
    void processRDPLists(std::uint32_t dlAddress, DisplayList* first, DisplayList* last);

    State* state = nullptr;
    GBIManager gbiManager;
    GBI* currentGBI = nullptr;
    std::uint8_t extendedOpcode = 0;
    GBIFunction extendedFunction = nullptr;
    std::uint32_t ucodeTextAddress = 0;
    std::uint32_t ucodeDataAddress = 0;

private:
    void beginWalk(std::uint32_t dlAddress);
};

}  // namespace QX64
