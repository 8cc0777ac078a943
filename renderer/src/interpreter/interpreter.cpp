/*
 * Walks lists of console commands and runs each one through a handler table indexed by opcode.
 * loadUCodeGBI selects the table for display lists from the microcode's addresses, and
 * processDisplayLists draws nothing until one has been recognised; processRDPLists uses the RDP's
 * own table instead. Display-list handlers steer the walk through the cursor they are given, while
 * RDP lists advance by command length and may carry a split command over to the next list. setup
 * has to supply a State first, since loading and walking both dereference it.
 */
#include "qx64/interpreter/interpreter.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qx64/interpreter/state.hpp"

namespace QX64 {

Interpreter::Interpreter() : Interpreter(GBIDatabase::builtIn()) {}

// extendedFunction is taken from gbiManager, so the class must declare gbiManager first: members
// are initialised in declaration order, whatever the order written here.
Interpreter::Interpreter(GBIDatabase& database)
    : gbiManager(database, interpreterRoutines()), extendedFunction(gbiManager.getExtendedCommandHandler()) {}

void Interpreter::setup(State* s) {
    state = s;
    if (s != nullptr) s->interpreter = this;
}

void Interpreter::loadUCodeGBI(std::uint32_t textAddress, std::uint32_t dataAddress, bool reset) {
    // Pending triangles belong to the old microcode's state, so they are submitted before a switch
    // in mid-list. A reset skips this.
    if (!reset) state->submitDrawCall();
    // Keeps 24 address bits, aligned to 8 bytes, so that different spellings of one address match
    // the cached pair: 0x80123456 becomes 0x123450.
    textAddress &= 0xFFFFF8;
    dataAddress &= 0xFFFFF8;
    if (textAddress != ucodeTextAddress || dataAddress != ucodeDataAddress) {
        currentGBI = gbiManager.detectGBI(state->rdram, textAddress, dataAddress, state->rdramSize);
        if (currentGBI != nullptr) state->rsp->setGBI(*currentGBI);
        // Cached whether or not it was found, so an unknown microcode is reported once.
        ucodeTextAddress = textAddress;
        ucodeDataAddress = dataAddress;
    }
    if (currentGBI == nullptr) return;
    // The hook runs even when the addresses were unchanged and detection was skipped. A reset
    // selects the task-start hook, a load within a list the other one.
    GBI::LoadHook hook = reset ? currentGBI->taskStartHook : currentGBI->microcodeLoadHook;
    if (hook != nullptr) hook(state);
}

// Starts the profiler, so each way out of the two walks has to call dlCpuProfiler.end().
void Interpreter::beginWalk(std::uint32_t dlAddress) {
    state->dlCpuProfiler.start();
    state->displayListAddress = dlAddress;
    ++state->displayListCounter;
    state->listStart();
}

void Interpreter::processDisplayLists(std::uint32_t dlAddress, DisplayList* first) {
    beginWalk(dlAddress);
    // Rejected lists set first to null instead of returning, so they still pass through the
    // profiler's end call below.
    if (first != nullptr && currentGBI == nullptr) {
        state->warn("a display list was sent before its microcode was recognised; it is not drawn.");
        first = nullptr;
    }
    if (first != nullptr && !state->commandsInside(first, 1)) {
        std::fprintf(stderr, "QX64: display list at 0x%08X lies outside console memory.\n", dlAddress);
        first = nullptr;
    }
    DisplayList* cursor = first;
    std::uint64_t executed = 0;
    state->walkExpansion = 0;
    while (cursor != nullptr) {
        const std::uint8_t op = cursor->opcode();
        // The extended opcode takes precedence over the table's entry, and zero means that none is
        // set. Opcodes without a handler are skipped.
        if (extendedOpcode != 0 && extendedOpcode == op) {
            if (extendedFunction != nullptr) extendedFunction(state, &cursor);
        } else if (const GBIFunction f = currentGBI->map[op]; f != nullptr) {
            f(state, &cursor);
        }
        // A handler ends the list by setting the cursor to null.
        if (cursor == nullptr) break;
        // A load-microcode command may have switched to a microcode the database does not know
        // (detection has said so); nothing after it can be decoded.
        if (currentGBI == nullptr) {
            std::fprintf(stderr, "QX64: display list at 0x%08X loads an unrecognised microcode; the rest of it is not walked.\n",
                         dlAddress);
            break;
        }
        // Handlers that jump leave the cursor one command before their target, as takeBranch does,
        // and this step completes the jump.
        ++cursor;
        if (!state->commandsInside(cursor, 1)) {
            std::fprintf(stderr, "QX64: display list at 0x%08X runs past the end of console memory.\n", dlAddress);
            break;
        }
        // A list that branches back on itself passes every bounds test, so this limit is what
        // stops it. walkExpansion counts towards the limit, though the message reports executed
        // alone.
        if (++executed + state->walkExpansion >= MaxCommandsPerWalk) {
            std::fprintf(stderr, "QX64: display list at 0x%08X has no end; stopped after %llu commands.\n", dlAddress,
                         static_cast<unsigned long long>(executed));
            break;
        }
    }
    state->dlCpuProfiler.end();
}

void Interpreter::processRDPLists(std::uint32_t dlAddress, DisplayList* first, DisplayList* last) {
    beginWalk(dlAddress);
    RDP& rdp = *state->rdp;
    if (rdp.rdpGBI == nullptr) rdp.setDefaultGBI(&gbiManager.getDefaultGBI());
    const GBI& table = *rdp.rdpGBI;

    if (first == nullptr || last == nullptr || first >= last) {
        state->dlCpuProfiler.end();
        return;
    }
    const auto available = static_cast<std::size_t>(last - first);
    if (!state->commandsInside(first, available)) {
        std::fprintf(stderr, "QX64: RDP list at 0x%08X lies outside console memory.\n", dlAddress);
        state->dlCpuProfiler.end();
        return;
    }

    const auto* firstByte = reinterpret_cast<const std::uint8_t*>(first);
    const auto* lastByte = reinterpret_cast<const std::uint8_t*>(last);
    // Completes a command that the previous list cut off. If this list is also too short, its
    // bytes are appended and the wait goes on.
    if (rdp.missingBytes != 0) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(lastByte - firstByte), rdp.missingBytes);
        std::memcpy(rdp.pendingCommand.data() + rdp.pendingBytes, firstByte, n);
        firstByte += n;
        if (n < rdp.missingBytes) {
            rdp.pendingBytes += static_cast<std::uint32_t>(n);
            rdp.missingBytes -= static_cast<std::uint32_t>(n);
            state->dlCpuProfiler.end();
            return;
        }
        rdp.pendingBytes = 0;
        rdp.missingBytes = 0;
        // The carried command runs from an aligned copy.
        DisplayList carried[sizeof(rdp.pendingCommand) / sizeof(DisplayList)];
        std::memcpy(carried, rdp.pendingCommand.data(), sizeof(carried));
        DisplayList* cursor = carried;
        // The low six bits select the command, so 0xE4 and 0x24 share entry 0x24.
        if (const GBIFunction f = table.map[carried[0].opcode() & 0x3F]; f != nullptr) f(state, &cursor);
    }

    // Every carried command ends on a word boundary, so the rest is whole commands.
    auto* cursor = reinterpret_cast<DisplayList*>(const_cast<std::uint8_t*>(firstByte));
    while (cursor != nullptr && cursor < last) {
        const std::uint8_t id = cursor->opcode() & 0x3F;
        std::size_t length = 1;
        if (extendedOpcode != 0 && extendedOpcode == id) {
            if (extendedFunction != nullptr) extendedFunction(state, &cursor);
            // The extended handler may have moved the cursor; never let it leave this buffer.
            if (cursor != nullptr && (cursor < first || cursor >= last)) break;
        } else {
            length = rdp.commandWords[id];
            // The command runs past the end of the list, so its start is saved for the next call.
            // With a length of 4 and one entry left, one entry is stored and missingBytes covers
            // three.
            if (length > static_cast<std::size_t>(last - cursor)) {
                const std::size_t have = static_cast<std::size_t>(last - cursor) * sizeof(DisplayList);
                std::memcpy(rdp.pendingCommand.data(), cursor, have);
                rdp.pendingBytes = static_cast<std::uint32_t>(have);
                rdp.missingBytes = static_cast<std::uint32_t>(length * sizeof(DisplayList) - have);
                break;
            }
            DisplayList* copy = cursor;  // an RDP list's handler cannot redirect the walk
            if (const GBIFunction f = table.map[id]; f != nullptr) f(state, &copy);
        }
        if (cursor == nullptr) break;
        cursor += length;
    }
    state->dlCpuProfiler.end();
}

}  // namespace QX64
