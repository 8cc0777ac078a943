// Addresses, record offsets and call helpers of the game's sound layer (section 1): sound
// instances and their kinds, positioned sources, the module's error reports and pools, and the
// reader of the module's music files.
#pragma once

#include <cstdint>

#include "game_memory.hpp"
#include "game_sound.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::sound_layer {

using namespace tarvo::kit;

// Sound definitions, sound instances (the sound handles), the kinds' method table and the kind
// checks' error code and message are those of game_sound.hpp (tarvoed::sound).

// Source positioning.
inline constexpr std::uint32_t kListenerCount = 0x800DCC90u, kListenerFirst = 0x800DCC94u;
inline constexpr std::uint32_t kNoListenerBytes = 0x800C5234u;
inline constexpr std::uint32_t kPropagationSpeed = 0x800C5390u;
inline constexpr std::uint32_t kCurveNear = 0x800C5394u, kCurveFar = 0x800C5398u, kCurveCut = 0x800C539Cu,
                               kCurveMidLevel = 0x800C53A0u;
// Source record.
inline constexpr std::uint32_t kSrcRate = 0x00, kSrcLevel = 0x04, kSrcBalance = 0x05, kSrcRear = 0x06,
                               kSrcPass = 0x07, kSrcPos = 0x08, kSrcVel = 0x14, kSrcFlags = 0x20,
                               kSrcCount = 0x24, kSrcEntries = 0x28;
inline constexpr std::uint32_t kFlagFixed = 0x01, kFlagOwnLevel = 0x04, kFlagOwnCurve = 0x10, kFlagKeyFunc = 0x20;
// Listener record (68 bytes).
inline constexpr std::uint32_t kLisPos = 0x00, kLisVel = 0x0C, kLisRearAxis = 0x18, kLisBalanceAxis = 0x24,
                               kLisIgnore = 0x30, kLisNext = 0x38;

// Module number and the fatal-free error report.
inline constexpr std::uint32_t kModuleNumber = 0x800C5500u;
// The memory manager's module id and the modules' descriptor tables are those of game_memory.hpp.
inline constexpr std::uint32_t kMemMessage = 0x800C9560u;
inline constexpr std::uint32_t kErrThreshold = 7;

// Sequence reader state.
inline constexpr std::uint32_t kSeqPos = 0x00, kSeqTempo = 0x08, kSeqScaledTempo = 0x0C, kSeqTick = 0x10,
                               kSeqTickInv = 0x14, kSeqStatus = 0x18, kSeqDivision = 0x1A, kSeqPlayer = 0x1C,
                               kSeqVelScale = 0x40;
inline constexpr std::uint32_t kChVolIn = 0x800DCCB8u, kChRevIn = 0x800DCCC8u, kChPanIn = 0x800DCCD8u,
                               kChByteE8 = 0x800DCCE8u, kChVolScale = 0x800DCCF8u, kChRevOff = 0x800DCD08u,
                               kChPanOff = 0x800DCD18u, kChMixByte = 0x800DCD28u, kChVol = 0x800DCD38u,
                               kChRev = 0x800DCD48u, kChPan = 0x800DCD58u, kChMixSent = 0x800DCD68u,
                               kChProgram = 0x800DCD78u, kDrumScales = 0x800DCD88u, kDrumScaleBase = 0x800DCD65u,
                               kMuteWords = 0x800DCDC0u, kBendMask = 0x800DCCB0u, kSilenceRequest = 0x800DCCB4u;
inline constexpr std::uint32_t kSoloChannel = 0x800C54E0u, kMixChanged = 0x800C54E4u, kSeqCleared = 0x800C54E8u,
                               kTempoScale = 0x800C54ECu, kTempoScaleWord = 0x800C54F0u, kPanSeen = 0x800C54F4u,
                               kSettingNumber = 0x800DCE00u;
inline constexpr std::uint32_t kNoteRecords = 0x800F2658u, kNoteRecordSize = 20;

inline std::uint32_t abs32(std::uint32_t v) { return static_cast<std::int32_t>(v) < 0 ? 0u - v : v; }

// The kind of an instance: its definition's kind word.
inline std::uint32_t instance_kind(const std::uint8_t* rdram, std::uint32_t inst) {
    return load_u32(rdram, load_u32(rdram, inst + sound::handle::kDesc) + sound::kDescKind);
}
// Error report of the module's own facility (returns for every code from 7 up).
inline void report_error(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code, std::uint32_t message) {
    callv(rdram, ctx, func_800B1DF0, {code, message});
}
inline void report_wrong_kind(std::uint8_t* rdram, cpu_context* ctx) {
    report_error(rdram, ctx, sound::kErrBadKind, sound::kHandleErrorText);
}
// Allocation with zero fill from one of the module's pools; 0 on failure.
inline std::uint32_t pool_alloc(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t pool, std::uint32_t bytes) {
    return callv(rdram, ctx, func_800B20CC, {pool, bytes});
}

// Float to unsigned word, as the game converts (values of 2^31 and above through the offset).
inline std::uint32_t f32_to_u32(float v) {
    if (v < 2147483648.0f) return static_cast<std::uint32_t>(trunc_w(v));
    return static_cast<std::uint32_t>(trunc_w(v - 2147483648.0f)) ^ 0x80000000u;
}
inline std::uint32_t f64_to_u32(double v) {
    if (v < 2147483648.0) return static_cast<std::uint32_t>(trunc_w(v));
    return static_cast<std::uint32_t>(trunc_w(v - 2147483648.0)) ^ 0x80000000u;
}

}  // namespace tarvoed::sound_layer
