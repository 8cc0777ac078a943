// Layouts of the script records that are taken from the object heap one by one: variable
// layouts and their entries, variable blocks, run records and run states, and the 8-byte
// script nodes whose operand a record is.
#pragma once

#include <cstdint>

namespace tarvoed::script_alloc {

// ScriptVarLayout (16 bytes): default block, entry array, block size, entry count (byte).
inline constexpr std::uint32_t kLayoutSize = 16, kLayoutDefaults = 0x00, kLayoutEntries = 0x04, kLayoutBytes = 0x08,
                               kLayoutCount = 0x0C;
// ScriptVarEntry (16 bytes): offset, value type, log tag (halfword), level.
inline constexpr std::uint32_t kEntrySize = 16, kEntryOffset = 0x00, kEntryType = 0x04, kEntryTag = 0x08,
                               kEntryLevel = 0x0C;
inline constexpr std::uint32_t kUnsetType = 24;  // above every value type
// ScriptVarBlock (12 bytes): descriptor field, own initial block, current block.
inline constexpr std::uint32_t kBlockSize = 12, kBlockField = 0x00, kBlockInitial = 0x04, kBlockCurrent = 0x08;
// ScriptRunRecord (24 bytes) and its ScriptRunState (80 bytes).
inline constexpr std::uint32_t kRunRecordSize = 24, kRunField = 0x00, kRunState = 0x10, kRunPosition = 0x14;
inline constexpr std::uint32_t kRunStateSize = 80, kRunStateByteA = 78, kRunStateByteB = 79;
inline constexpr std::uint32_t kRunGlobalA = 0x800E6228u, kRunGlobalB = 0x800E1B2Cu;  // bytes of the interpreter
// ScriptClassDesc: the two script fields, then the layout word. A script record's +0x04 word
// says it has code, its +0x08 word is the start position.
inline constexpr std::uint32_t kDescLayout = 0x08, kScriptCode = 0x04, kScriptStart = 0x08;
// ScriptVarHandle: descriptor at +0x00, block record at +0x0C.
inline constexpr std::uint32_t kHandleDesc = 0x00, kHandleBlock = 0x0C;
// ScriptNode (8 bytes): operand word, halfword +4, depth byte +6, kind byte +7.
inline constexpr std::uint32_t kNodeSize = 8, kNodeOperand = 0x00, kNodeKind = 0x07;
inline constexpr std::uint32_t kKindText = 20, kKindTriple = 15;

}  // namespace tarvoed::script_alloc
