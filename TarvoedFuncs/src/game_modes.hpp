// Console addresses of the game's top-level state: the game mode and its frame callbacks,
// the start-up screen flags, the focus list and the two area roots, and the game's failure
// report. One name per address; other files' names for the same word are noted beside it.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::modes {

using namespace tarvo::kit;

// Main loop and mode dispatch.
inline constexpr std::uint32_t kGameMode = 0x800E1B50u;        // current mode, 1 to 9
inline constexpr std::uint32_t kFrameCallback4 = 0x800BF520u;
inline constexpr std::uint32_t kFrameCallback1 = 0x800BF524u;
inline constexpr std::uint32_t kFrameCallback2 = 0x800BF528u;
inline constexpr std::uint32_t kFrameCallback3 = 0x800BF52Cu;
inline constexpr std::uint32_t kExpansionAllowed = 0x800BF530u;  // byte
inline constexpr std::uint32_t kModeLock = 0x800BF531u;          // byte
inline constexpr std::uint32_t kSkipIntroOnce = 0x800BF532u;     // byte
inline constexpr std::uint32_t kCurrentModuleId = 0x800BF670u;   // byte
inline constexpr std::uint32_t kFramebufferIndex = 0x800C0A38u;  // halfword
inline constexpr std::uint32_t kFramebufferPixels = 0x8001A160u;
inline constexpr std::uint32_t kFramebufferBase = 0x8001F704u;
inline constexpr std::uint32_t kPictureWidth = 0x8001A1B0u;   // the display width word of section 0
inline constexpr std::uint32_t kPictureHeight = 0x8001A1B4u;  // the display height word of section 0
inline constexpr std::uint32_t kStartPromptEnabled = 0x800C4475u;  // byte
inline constexpr std::uint32_t kStartupCleared = 0x800E282Fu;      // byte, read by the world set-up
inline constexpr std::uint32_t kTvType = 0x80000300u;
inline constexpr std::uint32_t kMemorySize = 0x80000318u;
inline constexpr std::uint32_t kFirstExitDone = 0x800BF8C0u;  // byte
inline constexpr std::uint32_t kSaveRecord = 0x800DD100u;

// The per-frame functions stored in the second and third callbacks.
inline constexpr std::uint32_t kFrameUpdateVram = 0x80028D58u;
inline constexpr std::uint32_t kFrameSubmitVram = 0x80029230u;

// Game set-up and tear-down.
inline constexpr std::uint32_t kDataSignature = 0x800BF658u;  // six words 1..6
inline constexpr std::uint32_t kFocusWait = 0x800E1BB0u;
inline constexpr std::uint32_t kFrameCount = 0x800E1BBCu;  // also `frame_count` of the frame clock
inline constexpr std::uint32_t kWorldFrozen = 0x800E2832u;    // byte
inline constexpr std::uint32_t kSnapshotPending = 0x800E2833u;  // byte
inline constexpr std::uint32_t kModelMode = 0x800E2834u;      // byte
inline constexpr std::uint32_t kFocusUpdateOff = 0x800E1B18u;  // byte
inline constexpr std::uint32_t kRecordEnabled = 0x800BF6A4u;  // byte
inline constexpr std::uint32_t kMarkedTree = 0x800E1A80u;     // a scene node
inline constexpr std::uint32_t kSnapshotFirst = 0x800E1E14u;  // two 88-byte records
inline constexpr std::uint32_t kSnapshotSecond = 0x800E1E6Cu;
inline constexpr std::uint32_t kSecondNode = 0x800E1E08u;
inline constexpr std::uint32_t kAnimationTable = 0x800DFE4Cu;
inline constexpr std::uint32_t kNodeKind1 = 0x800EBA54u;
inline constexpr std::uint32_t kNodeKind2 = 0x800F1888u;
inline constexpr std::uint32_t kLists = 0x800E19B0u;  // three lists of (first, last, count)
inline constexpr std::uint32_t kInstanceSlotCount = 0x800BF674u;  // instance_slot_count

// Focus list (header: first, last, count) and the area roots.
inline constexpr std::uint32_t kFocusListFirst = 0x800E1DF0u;
inline constexpr std::uint32_t kFocusListLast = 0x800E1DF4u;
inline constexpr std::uint32_t kFocusListCount = 0x800E1DF8u;
inline constexpr std::uint32_t kActiveAreaRoot = 0x800F1878u;
inline constexpr std::uint32_t kAreaPoolRoot = 0x800DFE70u;
inline constexpr std::uint32_t kCurrentArea = 0x800F27A0u;
inline constexpr std::uint32_t kPreviousArea = 0x800E0D70u;

// Frame update.
inline constexpr std::uint32_t kFrameStep = 0x800E1C0Cu;    // unsigned word
inline constexpr std::uint32_t kFramePeriod = 0x800E1C14u;  // single
inline constexpr std::uint32_t kFrameGraphics = 0x800E1C18u;
inline constexpr std::uint32_t kOptionFlags = 0x800E1BB8u;
inline constexpr std::uint32_t kSceneViewIndex = 0x800E1C8Cu;  // signed halfword
inline constexpr std::uint32_t kViewFlag = 0x800BF540u;        // byte
inline constexpr std::uint32_t kAltViewActive = 0x800F0790u;
inline constexpr std::uint32_t kTwoTo32 = 0x800C56F0u;  // double 2^32 of the game's data

// Scene node fields.
inline constexpr std::uint32_t kNodeType = 0x00, kNodeObject = 0x04, kNodeFirstChild = 0x08, kNodeLastChild = 0x0C,
                               kNodeChildCount = 0x10, kNodeNext = 0x14, kNodePrev = 0x18, kNodeParent = 0x1C,
                               kNodeTransform = 0x24;

// The game's failure report with a code: recorded by the report routine, which stops the
// game for codes below 48 and returns for the others.
inline void report_failure(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code) {
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80078054, {0});
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 255);
    frame.set_arg(rdram, 6, 255);
    frame.set_arg(rdram, 7, 0);
    callv(rdram, ctx, func_800781BC, {48, load_u8(rdram, kCurrentModuleId), 0, code});
}

// Requests a game mode (refused while the mode lock is held).
inline void request_mode(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t mode) {
    callv(rdram, ctx, func_8003F648, {mode});
}

inline std::uint32_t game_mode(const std::uint8_t* rdram) { return load_u32(rdram, kGameMode); }

// The scene node that the first focus entry names.
inline std::uint32_t focus_node(const std::uint8_t* rdram) {
    return load_u32(rdram, load_u32(rdram, kFocusListFirst) + 4);
}

// The object and descriptor of a scene node.
inline std::uint32_t node_object(const std::uint8_t* rdram, std::uint32_t node) { return load_u32(rdram, node + kNodeObject); }
inline std::uint32_t node_descriptor(const std::uint8_t* rdram, std::uint32_t node) {
    return load_u32(rdram, node_object(rdram, node) + 4);
}

// Links a node into a parent's children, at the front or at the back.
inline void link_child(std::uint8_t* rdram, std::uint32_t parent, std::uint32_t node, bool front) {
    if (front) {
        const std::uint32_t first = load_u32(rdram, parent + kNodeFirstChild);
        store_u32(rdram, node + kNodeNext, first);
        store_u32(rdram, node + kNodePrev, 0);
        if (first != 0)
            store_u32(rdram, first + kNodePrev, node);
        else
            store_u32(rdram, parent + kNodeLastChild, node);
        store_u32(rdram, parent + kNodeFirstChild, node);
    } else {
        const std::uint32_t last = load_u32(rdram, parent + kNodeLastChild);
        store_u32(rdram, node + kNodePrev, last);
        store_u32(rdram, node + kNodeNext, 0);
        if (last != 0)
            store_u32(rdram, last + kNodeNext, node);
        else
            store_u32(rdram, parent + kNodeFirstChild, node);
        store_u32(rdram, parent + kNodeLastChild, node);
    }
    store_u32(rdram, node + kNodeParent, parent);
    store_u32(rdram, parent + kNodeChildCount, load_u32(rdram, parent + kNodeChildCount) + 1);
}

// 2 when the console has more than 4 MiB, else 1.
inline std::uint32_t memory_variant(const std::uint8_t* rdram) { return load_u32(rdram, kMemorySize) > 0x400000u ? 2u : 1u; }

}  // namespace tarvoed::modes
