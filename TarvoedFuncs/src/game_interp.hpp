// The script interpreter's core records: variable handles and blocks with their layouts, the
// run records and their run states, the 16-byte tagged value, the 8-byte node, and the globals
// of the statement runner. Names used elsewhere for the same things are noted beside them.
#pragma once

#include <cstdint>

#include "tarvo/kit.hpp"

namespace tarvoed::interp {

using namespace tarvo::kit;

// ScriptVarHandle (other files: script_runner, the member-owning record).
inline constexpr std::uint32_t kHandleDesc = 0x00, kHandleRun1 = 0x04, kHandleRun2 = 0x08, kHandleBlock = 0x0C;
inline constexpr std::uint32_t kHandleSize = 0x14;  // the header of a copy; its records follow
// ScriptClassDesc: the two scripts and the variable layout.
inline constexpr std::uint32_t kDescScript1 = 0x00, kDescScript2 = 0x04, kDescLayout = 0x08;
// A script record named by a class descriptor.
inline constexpr std::uint32_t kScriptPresent = 0x04, kScriptStart = 0x08, kScriptStateFlag = 0x0C;
// ScriptVarLayout.
inline constexpr std::uint32_t kLayoutDefaults = 0x00, kLayoutEntries = 0x04, kLayoutSize = 0x08, kLayoutCount = 0x0C;
// ScriptVarEntry, 16 bytes.
inline constexpr std::uint32_t kEntrySize = 16, kEntryOffset = 0x00, kEntryType = 0x04, kEntryTag = 0x08,
                               kEntryLevel = 0x0C;
// ScriptVarBlock, 12 bytes.
inline constexpr std::uint32_t kBlockRecordSize = 12, kBlockLayoutField = 0x00, kBlockInitial = 0x04,
                               kBlockCurrent = 0x08;
// ScriptRunRecord, 24 bytes (other files: script_instance).
inline constexpr std::uint32_t kRunRecordSize = 24, kRunField = 0x00, kRunResume = 0x04, kRunCases = 0x08,
                               kRunPrevCases = 0x0C, kRunState = 0x10, kRunInitial = 0x14;
// ScriptRunState, 80 bytes: bytes 0..71 the locals, then the wait state.
inline constexpr std::uint32_t kRunStateSize = 80, kRunStateLocals = 72, kStateArmed = 78, kStatePending = 79;
// ScriptCaseTable (other files: script_state).
inline constexpr std::uint32_t kCasesFirst = 0x00, kCasesResume = 0x04, kCasesCount = 0x08;

// Value types whose class word is this are arrays: +0 element type, +4 count, +8 the elements.
inline constexpr std::uint32_t kClassArray = 41, kArrayElemType = 0x00, kArrayCount = 0x04, kArrayElems = 0x08;
inline constexpr std::uint32_t kTypeList = 10, kTypeVector = 11;

// ScriptValue (other files: script_value).
inline constexpr std::uint32_t kValWord = 0x00, kValY = 0x04, kValZ = 0x08, kValKind = 0x0C;
inline constexpr std::uint32_t kKindInt = 6, kKindFloat = 8, kKindObject = 11, kKindAddress = 12, kKindStatus = 20,
                               kKindVector = 21, kKindHalf = 26, kKindHandle = 38;

// ScriptNode (other files: script_token).
inline constexpr std::uint32_t kNodeSize = 8, kNodeWord = 0x00, kNodeHalf = 0x02, kNodeVar = 0x03,
                               kNodeLength = 0x04, kNodeDepth = 0x06, kNodeKind = 0x07;
inline constexpr std::uint32_t kKindEnd = 8, kKindNoResume = 39;

// Interpreter context: +0x04 the running object, whose +0x0C word addresses the handle's cell.
inline constexpr std::uint32_t kContextObject = 0x04, kObjectHandleCell = 0x0C;

// Tables in the game's data.
inline constexpr std::uint32_t kNodeHandlers = 0x800BF988u;  // script_node_handlers (script_kind_handlers)
inline constexpr std::uint32_t kWaitTable = 0x800BFA50u;     // 16 bytes: +0 start function, +4 test function

// Globals of the interpreter.
inline constexpr std::uint32_t kStopFlags = 0x800BFA2Cu;     // script_stop_flags (script_action_status), u8
inline constexpr std::uint32_t kRunRecord = 0x800E31ACu;     // word: run record being run
inline constexpr std::uint32_t kCaseIndex = 0x800DD29Cu;     // u8: case being run, 1 for the first
inline constexpr std::uint32_t kResuming = 0x800BF981u;      // u8
inline constexpr std::uint32_t kCallLevel = 0x800BF982u;     // u8: nesting of sub-script calls
inline constexpr std::uint32_t kCallNode = 0x800BF984u;      // word: node of the innermost call
inline constexpr std::uint32_t kErrorArg = 0x800BF980u;      // u8 (script_error_level)
inline constexpr std::uint32_t kPending = 0x800E1B2Cu;       // u8 (script_injected_status)
inline constexpr std::uint32_t kArmed = 0x800E6228u;         // u8 (script_injection_armed)
inline constexpr std::uint32_t kProgress = 0x800F02E4u;      // u8

// Status flags of a statement.
inline constexpr std::uint32_t kStStop = 0x01, kStLeave = 0x02, kStKeep = 0x04, kStRestart = 0x08, kStNext = 0x10,
                               kStTaken = 0x20;

// Script error codes and the report's threshold.
inline constexpr std::uint32_t kErrNoValue = 10, kErrWaitBusy = 24, kErrThreshold = 66;

// The variable layout of a block record: the word that its descriptor field holds.
inline std::uint32_t block_layout(const std::uint8_t* rdram, std::uint32_t block) {
    return load_u32(rdram, load_u32(rdram, block + kBlockLayoutField));
}
// The block a reset or copy fills the current values from: its own initial block or the defaults.
inline std::uint32_t block_source(const std::uint8_t* rdram, std::uint32_t block, std::uint32_t layout) {
    const std::uint32_t own = load_u32(rdram, block + kBlockInitial);
    return own != 0 ? own : load_u32(rdram, layout + kLayoutDefaults);
}
// The variable handle of the object an interpreter context runs.
inline std::uint32_t context_handle(const std::uint8_t* rdram, std::uint32_t context) {
    const std::uint32_t object = load_u32(rdram, context + kContextObject);
    return load_u32(rdram, load_u32(rdram, object + kObjectHandleCell));
}
inline std::uint32_t node_depth(const std::uint8_t* rdram, std::uint32_t node) {
    return load_u8(rdram, node + kNodeDepth);
}
inline std::uint32_t node_kind(const std::uint8_t* rdram, std::uint32_t node) {
    return load_u8(rdram, node + kNodeKind);
}
inline void put_value(std::uint8_t* rdram, std::uint32_t value, std::uint32_t word, std::uint32_t kind) {
    store_u32(rdram, value + kValWord, word);
    store_u32(rdram, value + kValKind, kind);
}

}  // namespace tarvoed::interp
