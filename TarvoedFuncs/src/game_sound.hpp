// The game's sound interface above the audio manager: sound handles and the kinds' methods,
// sound groups, the playlist player, the channel table, listeners, volume groups and the
// sound-event layer. Console addresses and record offsets, one name each.
#pragma once

#include <cstdint>

#include "game_audio_mgr.hpp"
#include "game_lists.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::sound {

using namespace tarvo::kit;

// ---- Sound descriptors (any kind): +0x04 is the kind.
inline constexpr std::uint32_t kDescKind = 0x04;
inline std::int32_t desc_kind(const std::uint8_t* rdram, std::uint32_t desc) { return load_s32(rdram, desc + kDescKind); }

// ---- Sound handles (SoundHandle, 32 bytes, 64 of them) and the kinds' method table.
inline constexpr std::uint32_t kHandles = 0x800DBE40u, kHandleSize = 32, kHandleCount = 64;
namespace handle {
inline constexpr std::uint32_t kObject = 0x00, kDesc = 0x04, kIsFree = 0x08, kInSetup = 0x0C, kAltMode = 0x10;
inline constexpr std::uint32_t kKeep = 0x14, kOwnerFlag = 0x18, kPauseLevel = 0x1C;
}  // namespace handle
inline constexpr std::uint32_t kKindMethods = 0x800C5260u, kKindMethodsSize = 24;
namespace method {
inline constexpr std::uint32_t kPause = 0x00, kResume = 0x04, kUpdate = 0x08, kStop = 0x0C, kFifth = 0x10;
inline constexpr std::uint32_t kUpdate2 = 0x14;
}  // namespace method
inline constexpr std::uint32_t kPauseLevel = 0x800C5384u;  // sound_pause_level
inline constexpr std::uint32_t kHandleErrorText = 0x800C9360u;
inline constexpr std::uint32_t kErrNoHandle = 20, kErrBadKind = 21, kErrNoGroupSlot = 25;

inline std::uint32_t kind_method(const std::uint8_t* rdram, std::uint32_t desc, std::uint32_t which) {
    return load_u32(rdram, kKindMethods + kKindMethodsSize * static_cast<std::uint32_t>(desc_kind(rdram, desc)) + which);
}

// Start-up results kept by the dispatch.
inline constexpr std::uint32_t kStartupResult = 0x800DC9C0u, kSeqStartupResult = 0x800DC9C4u;

// ---- Play parameters (PlayParams, 56 + 8n bytes).
namespace params {
inline constexpr std::uint32_t kHead = 56, kEntry = 8;
inline constexpr std::uint32_t kValue = 0x00, kVolume = 0x04, kPan = 0x05, kZero = 0x06, kByte = 0x07;
inline constexpr std::uint32_t kEmitterValues = 0x08, kFlags = 0x20, kCount = 0x24, kEntries = 0x28;
inline constexpr std::uint32_t kFlagPan = 0x01, kFlagNoOption = 0x02, kFlagVolume = 0x04, kFlagMember = 0x08;
inline constexpr std::uint32_t kFlagTailFilled = 0x10, kFlagTail = 0x20;
}  // namespace params
inline std::uint32_t params_size(const std::uint8_t* rdram, std::uint32_t p) {
    return params::kHead + params::kEntry * load_u32(rdram, p + params::kCount);
}

// ---- Sound groups: GroupDesc, GroupMember (36 bytes), GroupSlot (28 bytes, 32), GroupInstance.
namespace group {
inline constexpr std::uint32_t kDescWord8 = 0x08, kDescVolume = 0x0C, kDescOne = 0x10, kDescCount = 0x14;
inline constexpr std::uint32_t kDescKeepSilent = 0x18, kDescMembers = 0x1C, kDescMemberCount = 0x20;
inline constexpr std::uint32_t kMemberSize = 36, kMemberDesc = 0x00, kWinStart = 0x04, kFadeInEnd = 0x08;
inline constexpr std::uint32_t kFadeOutStart = 0x0C, kWinEnd = 0x10, kValueScale = 0x14, kMemberVolume = 0x18;
inline constexpr std::uint32_t kFadeInSlope = 0x1C, kFadeOutSlope = 0x20;
inline constexpr std::uint32_t kSlots = 0x800DC640u, kSlotSize = 28, kSlotCount = 32;
inline constexpr std::uint32_t kSlotDesc = 0x00, kSlotArg = 0x04, kSlotOwner = 0x08, kSlotFree = 0x0C;
inline constexpr std::uint32_t kSlotList = 0x10;  // head, tail, count
inline constexpr std::uint32_t kInstSize = 24, kInstHandle = 0x00, kInstMember = 0x04, kInstPlaying = 0x08;
inline constexpr std::uint32_t kInstNext = 0x0C;
inline constexpr std::uint32_t kMaxSelected = 10, kParamsBuffer = 88;
}  // namespace group
inline constexpr lists::Layout kGroupInstLinks{0x0C, 0x10, 0x14, 0x00, 0x04, 0x08};

// ---- Playlist player (one record) and the playlist descriptor.
inline constexpr std::uint32_t kPlayer = 0x800CB7E0u, kPlaylistBusy = 0x800C4660u;
namespace plist {
inline constexpr std::uint32_t kDescVolume = 0x0C, kDescOne = 0x10, kDescLoop = 0x14, kDescSteps = 0x1C;
inline constexpr std::uint32_t kDescArray = 0x2C, kDescSteps2 = 0x30;
inline constexpr std::uint32_t kStepSize = 24, kStepSeq = 0x00, kStepMark = 0x04, kStepEnd = 0x08;
inline constexpr std::uint32_t kStepRepeats = 0x0C, kStepSwitch = 0x10;
inline constexpr std::uint32_t kPlaying = 0x00, kCleared = 0x04, kSwitch = 0x08, kDesc = 0x0C, kMark = 0x10;
inline constexpr std::uint32_t kMarkIndex = 0x14, kRepeats = 0x18, kSounding = 0x1C, kSoundingIndex = 0x20;
inline constexpr std::uint32_t kHandle = 0x24, kNext = 0x28, kNextIndex = 0x2C, kPending = 0x34;
inline constexpr std::uint32_t kEndFunc = 0x3C, kEndArg = 0x40, kKeepWord = 0x44, kSaved = 0x48, kSavedSize = 0x4C;
inline constexpr std::uint32_t kFadeTime = 2000;
}  // namespace plist
inline constexpr std::uint32_t kNextSequenceRoutine = 0x800A395Cu;

// ---- Channel table, listeners and volume groups.
inline constexpr std::uint32_t kChannels = 0x800CB854u, kChannelCount = 0x800C4678u, kChannelSize = 72;
namespace chan {
inline constexpr std::uint32_t kDescWords = 10, kDescBytes = 40;
inline constexpr std::uint32_t kEmitterValue0 = 0x00, kByteHandler = 0x18, kControl = 0x1C, kHandler8 = 0x20;
inline constexpr std::uint32_t kListener = 0x24, kVolumeGroup = 0x28, kWord30 = 0x30, kLastEvent = 0x34;
inline constexpr std::uint32_t kVolume = 0x38, kEmitters = 0x3C;  // first, last, count
inline constexpr std::uint32_t kTail = 0x30;  // tail handler word (the same word +0x30)
}  // namespace chan
inline constexpr std::uint32_t kDefaultChannelDesc = 0x800C46B0u;
inline std::uint32_t channel_addr(const std::uint8_t* rdram, std::uint32_t c) {
    return load_u32(rdram, kChannels) + kChannelSize * c;
}
inline bool channel_valid(const std::uint8_t* rdram, std::int32_t c) {
    return c >= 0 && c < load_s32(rdram, kChannelCount);
}
inline constexpr std::uint32_t kListenerList = 0x800CB83Cu, kListenerCount = 0x800C4670u, kMaxListeners = 2;
inline constexpr std::uint32_t kVolumeGroupList = 0x800CB848u, kVolumeGroupCount = 0x800C4674u;
inline constexpr std::uint32_t kListenerHandlers = 0x800C467Cu, kListenerHandlerCount = 13;
// 16-byte nodes: value, next, prev, list.
inline constexpr lists::Layout kNodeLinks{0x04, 0x08, 0x0C, 0x00, 0x04, 0x08};
inline constexpr std::uint32_t kSoundReady = 0x800C46DCu, kSoundOptionFlag = 0x800C46E0u;
inline constexpr std::uint32_t kInterfaceErrorText = 0x800C9110u;
inline constexpr std::uint32_t kErrListeners = 29, kErrEventList = 18, kErrEventType = 19;
inline constexpr std::uint32_t kFullVolume = 127;

// EmitterVolume (20 bytes): value, emitter, next, prev, list.
namespace emv {
inline constexpr std::uint32_t kSize = 20, kValue = 0x00, kEmitter = 0x04;
}
inline constexpr lists::Layout kEmitterLinks{0x08, 0x0C, 0x10, 0x00, 0x04, 0x08};

// ---- Sound event instances (56 bytes) and their list.
inline constexpr std::uint32_t kEventList = 0x800CB830u, kEventListMax = 65;
namespace evi {
inline constexpr std::uint32_t kSize = 56, kEmitter = 0x00, kChannel = 0x04, kEvent = 0x08, kArg = 0x0C;
inline constexpr std::uint32_t kHandle = 0x10, kSound = 0x14, kLive = 0x18, kVariation = 0x1C, kSerial = 0x20;
inline constexpr std::uint32_t kNext = 0x2C, kPrev = 0x30, kList = 0x34;
}  // namespace evi
inline constexpr lists::Layout kEventLinks{evi::kNext, evi::kPrev, evi::kList, 0x00, 0x04, 0x08};

// SoundEvent fields.
namespace event {
inline constexpr std::uint32_t kType = 0x04, kTarget = 0x08, kA = 0x0C, kB = 0x10, kC = 0x14;
inline constexpr std::uint32_t kStopOnEnd = 0x18, kPositional = 0x1C;
}  // namespace event
inline constexpr std::uint32_t kEventSerial = 0x800C46D8u;

// ---- Calls shared by the sound interface.
inline void lock(std::uint8_t* rdram, cpu_context* ctx) { call_func(func_800AA4E8, rdram, ctx); }
inline void unlock(std::uint8_t* rdram, cpu_context* ctx) { call_func(func_800AA510, rdram, ctx); }
inline void report(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code, std::uint32_t text) {
    callv(rdram, ctx, func_800B1E6C, {code, text, 3});
}
inline std::uint32_t fx_mul(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t x, std::uint32_t y) {
    return callv(rdram, ctx, func_800AD7C0, {x, y});
}
inline void byte_copy(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t dst, std::uint32_t src, std::uint32_t n) {
    callv(rdram, ctx, func_8000C12C, {dst, src, n});
}
// A call through a console function address with a0..a3 set.
inline std::uint32_t callv_at(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t vram,
                              std::initializer_list<std::uint32_t> args) {
    int r = a0;
    for (std::uint32_t v : args) set_reg(ctx, r++, v);
    call_vram(rdram, ctx, vram);
    return reg_u32(ctx, v0);
}

}  // namespace tarvoed::sound
