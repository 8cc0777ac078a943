// The game's audio manager and the sound layers right above it: the audio configuration,
// output buffers, frame tasks, sample DMA cache, command ring, cartridge reads, bank
// directory, effect presets, sequence player slots, the audio lock, the deferred synthesizer
// commands and the single-sound voice layer. Console addresses and record offsets, one name
// each; the names other files use for the same address are noted beside it.
#pragma once

#include <cstdint>

#include "game_lists.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::audio_mgr {

using namespace tarvo::kit;

// ---- Configuration (AudioConfig, 60 bytes) and the manager's globals.
inline constexpr std::uint32_t kConfig = 0x800E1A88u, kConfigPending = 0x800C4720u;
namespace acfg {
inline constexpr std::uint32_t kChunk = 0x00, kSlots = 0x04, kHeapSize = 0x08, kUpdates = 0x0C, kVoices = 0x10;
inline constexpr std::uint32_t kSeqA = 0x14, kSeqB = 0x18, kRate = 0x1C, kDmaSize = 0x20, kDmaCount = 0x24;
inline constexpr std::uint32_t kDmaQueueSize = 0x28, kDmaAge = 0x2C, kChannels = 0x30, kUnused = 0x34, kEffect = 0x38;
}  // namespace acfg
inline std::uint32_t config_word(const std::uint8_t* rdram, std::uint32_t off) { return load_u32(rdram, kConfig + off); }

inline constexpr std::uint32_t kSynthDriver = 0x800DB0E0u;  // the driver record (its +0x44 holds the rate)
inline constexpr std::uint32_t kBootAiRate = 0x8001A150u;   // rate the boot code got for 22050 Hz
inline constexpr std::uint32_t kTvType = 0x80000300u;

inline constexpr std::uint32_t kReady = 0x800C46F0u, kFrameSamples = 0x800C46F4u, kMaxSamples = 0x800C46F8u;
inline constexpr std::uint32_t kMinSamples = 0x800C46FCu, kSamplesPerField = 0x800C4700u, kAiQueued = 0x800C4704u;
inline constexpr std::uint32_t kFieldRate = 0x800C4708u, kSizeHysteresis = 0x800C470Cu, kBuildCount = 0x800C4710u;
inline constexpr std::uint32_t kPlayCount = 0x800C4714u, kFieldRequest = 0x800C4718u;
inline constexpr std::uint32_t kSameRateConstant = 0x800C9188u;  // f64 compared with the field rate

// Output buffers: 4 x {data, frame count}.
inline constexpr std::uint32_t kOutBuffers = 0x800DB0C0u, kOutSize = 8, kOutData = 0x00, kOutCount = 0x04;

// Frame tasks (AudioFrameTask, 28 bytes, 11 of them) and their lists.
inline constexpr std::uint32_t kTasks = 0x800CB8A0u, kTaskSize = 28, kTaskCount = 11;
inline constexpr std::uint32_t kTaskNext = 0x00, kTaskPrev = 0x04, kTaskList = 0x08, kTaskCmds = 0x0C;
inline constexpr std::uint32_t kTaskOut = 0x10, kTaskStamp = 0x14, kTaskEnd = 0x18;
inline constexpr std::uint32_t kTaskHead = 0x800DB12Cu, kTaskFree = 0x800DB130u, kTaskTail = 0x800DB134u;
inline constexpr std::uint32_t kFieldCount = 0x800DB138u, kDmaCount = 0x800DB13Cu;
inline constexpr std::uint32_t kChunkFrames = 160, kChunkBytes = 640;

// The console's RSP task record for the audio microcode.
inline constexpr std::uint32_t kAudioTask = 0x800CB860u;
inline constexpr std::uint32_t kUcodeBoot = 0x80017E30u, kUcode = 0x80017F00u, kUcodeData = 0x8001BC40u;

// Sample DMA cache: state {initialised byte, used, free}, 64 buffers of 20 bytes.
inline constexpr std::uint32_t kDmaState = 0x800DB148u, kDmaUsed = 0x800DB14Cu, kDmaFree = 0x800DB150u;
inline constexpr std::uint32_t kDmaBuffers = 0x800DB154u, kDmaBufSize = 20, kDmaBufCount = 64;
inline constexpr std::uint32_t kBufNext = 0x00, kBufPrev = 0x04, kBufStart = 0x08, kBufLast = 0x0C, kBufData = 0x10;
inline constexpr std::uint32_t kDmaIo = 0x800DB654u, kDmaIoSize = 24;
inline constexpr std::uint32_t kDmaQueue = 0x800DBD54u, kDmaMsgs = 0x800DBC54u;
inline constexpr std::uint32_t kDmaCallback = 0x800A6DE4u, kDmaFactory = 0x800A6F88u;

// Command ring (CommandRing, 24 bytes) and its memory.
inline constexpr std::uint32_t kCmdRing = 0x800DBD70u, kCmdRingMemory = 0x800CB9E0u, kCmdRingBytes = 63200;
inline constexpr std::uint32_t kCmdRingUnit = 1300, kCmdRingShift = 3;
namespace ring {
inline constexpr std::uint32_t kShift = 0x00, kWrite = 0x04, kRead = 0x08, kBase = 0x0C, kEnd = 0x10, kReserve = 0x14;
}  // namespace ring

// Sound data reads from the cartridge.
inline constexpr std::uint32_t kSoundIo = 0x800DBDB0u, kSoundQueue = 0x800DBDD0u, kSoundMsg = 0x800DBDC8u;
inline constexpr std::uint32_t kSoundScratch = 0x800C51D0u;

// ---- Sound bank directory (cartridge 0x1C6B00) and bank tables.
inline constexpr std::uint32_t kDirectoryRom = 0x1C6B00u, kDirectoryBlock = 0x800DBD90u;
// Column pointer globals, columns 0..8.
inline constexpr std::uint32_t kColumnPtr[9] = {0x800C4744u, 0x800C473Cu, 0x800C4740u, 0x800C472Cu, 0x800C4730u,
                                               0x800C4734u, 0x800C4738u, 0x800C4724u, 0x800C4728u};
inline std::uint32_t column(const std::uint8_t* rdram, int c, std::uint32_t i) {
    return load_u32(rdram, load_u32(rdram, kColumnPtr[c]) + 4u * i);
}
inline constexpr std::uint32_t kBankCount = 0x800C51C0u, kBankEntries = 0x800C51C4u;
inline constexpr std::uint32_t kBankInstruments = 0x800C51C8u, kBankSequences = 0x800C51CCu;
namespace bank {
inline constexpr std::uint32_t kSize = 16, kId = 0x00, kUsers = 0x04, kState = 0x08, kBlock = 0x0C;
inline constexpr std::uint32_t kNotLoaded = 0, kReady = 1, kLoaded = 2, kUnloadPending = 3;
}  // namespace bank
inline constexpr std::uint32_t kSoundRecordSize = 32, kSoundDescSize = 56;
inline constexpr std::uint32_t kSoundErrorNoMemory = 8, kSoundErrorBadKind = 19;

// Zoned allocation of the sound code and its release.
inline std::uint32_t zone_alloc(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t zone, std::uint32_t size) {
    return callv(rdram, ctx, func_800B20CC, {zone, size});
}
inline void zone_free(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t zone, std::uint32_t block) {
    callv(rdram, ctx, func_800B22E4, {zone, block});
}
inline void sound_error(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code, std::uint32_t text) {
    callv(rdram, ctx, func_800B1DF0, {code, text});
}
// A blocking cartridge read of [start, end) to dst.
inline void rom_read(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t start, std::uint32_t end, std::uint32_t dst) {
    callv(rdram, ctx, func_800A857C, {start, end, dst});
}

// ---- Effect presets.
inline constexpr std::uint32_t kEffectParams = 0x800C54D0u, kEffectPresets = 0x800C4750u, kEffectPresetSize = 264;
inline constexpr std::uint32_t kEffectPresetCount = 10;
inline constexpr std::uint32_t kEffectFadeCallback = 0x800C51A0u, kEffectRequest = 0x800C51A4u;
inline constexpr std::uint32_t kEffectSource = 0x800C51A8u, kEffectDelay = 0x800C51ACu, kEffectPending = 0x800C51B0u;
inline constexpr std::uint32_t kEffectSection = 0x800C51B4u, kEffectDriver = 0x800DBDA0u, kEffectHandle = 0x800DBDA4u;
inline constexpr std::uint32_t kEffectDelayC1 = 0x800C91B0u, kEffectDelayC2 = 0x800C91B8u, kEffectDelayC3 = 0x800C91C0u;

// ---- Sequence player slots (SequenceSlot, 180 bytes).
inline constexpr std::uint32_t kSeqSlots = 0x800DBDF8u, kSeqCurrent = 0x800C51F0u, kSeqPlayerConfig = 0x800C51E8u;
inline constexpr std::uint32_t kSeqInstruments = 0x800C51ECu, kSeqWalker = 0x800C51F8u, kSeqReady = 0x800C51F4u;
inline constexpr std::uint32_t kSeqSlotSize = 180, kSeqPlayerSize = 136, kSeqReaderSize = 68;
inline constexpr std::uint32_t kSeqBankRom = 0xCC120u, kSeqWaveRom = 0xCFD60u, kSeqBankBytes = 15424;
inline constexpr std::uint32_t kAudioHeapRecord = 0x800C53B4u;
inline constexpr std::uint32_t kSeqFinishFunc = 0x800DBDF0u, kSeqFinishArg = 0x800DBDF4u;
inline constexpr std::uint32_t kSeqAltSlot = 0x800C5200u, kSeqStarted = 0x800C5218u;
namespace slot {
inline constexpr std::uint32_t kInUse = 0x00, kActive = 0x04, kStopping = 0x08, kClear0C = 0x0C, kFlags = 0x10;
inline constexpr std::uint32_t kState = 0x14, kClear18 = 0x18, kSaved = 0x1C, kDesc = 0x20, kType = 0x24;
inline constexpr std::uint32_t kPlayer = 0x28, kNotify = 0x2C, kStartArg = 0x30, kFinishArg = 0x34;
inline constexpr std::uint32_t kFadeStep = 0x38, kBaseVol = 0x3C, kCurVol = 0x40, kVolByte = 0x44, kVolFactor = 0x45;
inline constexpr std::uint32_t kVolValue = 0x46, kSeq = 0x48, kStartMarker = 0x64, kLoopStart = 0x74;
inline constexpr std::uint32_t kLoopCount = 0x84, kLoopEnd = 0x88, kData = 0x98, kDataLen = 0x9C;
inline constexpr std::uint32_t kNext = 0xA0, kMain = 0xA4, kStopAtEnd = 0xA8, kPlayAfter = 0xAC, kReader = 0xB0;
inline constexpr std::uint32_t kFlagProduct = 0x02, kFlagOwned = 0x10, kFlagLoad = 0x20;
}  // namespace slot
// States of a slot (console addresses of its state routines).
inline constexpr std::uint32_t kStStart = 0x800A89E4u, kStWaitPlay = 0x800A8AB8u, kStSetVolume = 0x800A8B64u;
inline constexpr std::uint32_t kStIdleFinish = 0x800A8B08u, kStFinish = 0x800A8B38u, kStFadeOut = 0x800A8CA0u;
inline constexpr std::uint32_t kStFadeDown = 0x800A8E10u, kStEvents = 0x800A8F34u, kStFlush = 0x800A8904u;
inline constexpr std::uint32_t kStResume = 0x800A89CCu, kWalker = 0x800A933Cu;
inline constexpr std::uint32_t kVolumeK1 = 0x800C9260u, kVolumeK2 = 0x800C9248u;

// Event timing globals of the event loop.
inline constexpr std::uint32_t kEvStatusCopy = 0x800C5207u, kEvStatus = 0x800C5208u, kEvData1 = 0x800C5209u;
inline constexpr std::uint32_t kEvData2 = 0x800C520Au, kEvPending = 0x800C51E0u, kEvTicks = 0x800C520Cu;
inline constexpr std::uint32_t kFieldTicks = 0x800C5214u, kFieldTime = 0x800C51FCu, kFieldLength = 0x800C5210u;
inline constexpr std::uint32_t kTickBase = 0x800C51E4u, kIntroStatus = 0x800C5204u;
inline constexpr std::uint32_t kFieldTimeConstant = 0x800C9280u;
inline constexpr std::uint32_t kFadeK = 0x800C92B8u, kFadeK2 = 0x800C92C0u;

// ---- Audio lock (AudioLock, 100 bytes).
inline constexpr std::uint32_t kAudioLock = 0x800C5220u;
namespace lock {
inline constexpr std::uint32_t kSize = 100, kOwner = 0x00, kDepth = 0x04, kSpare = 0x08, kSpareSlot = 0x20;
inline constexpr std::uint32_t kToken = 0x24, kTokenSlot = 0x3C, kHeld = 0x44, kHeldSlot = 0x5C;
}  // namespace lock
inline constexpr std::uint32_t kLockErrorText = 0x800C92D0u;

// ---- Deferred synthesizer commands.
inline constexpr std::uint32_t kCmdCount = 0x800DBE1Cu, kCmdCapacity = 0x800DBE20u, kCmdArray = 0x800DBE24u;
inline constexpr std::uint32_t kVoiceClient = 0x800DBE28u, kVoiceSynth = 0x800C5244u;
inline constexpr std::uint32_t kCmdRun = 0x800AA5F4u, kCmdVolume = 0x800AA664u, kCmdPan = 0x800AA6A8u;
inline constexpr std::uint32_t kCmdPitch = 0x800AA6E8u, kCmdFxMix = 0x800AA728u, kCmdStart = 0x800AA900u;
inline constexpr std::uint32_t kCmdStop = 0x800AAAF0u;
inline void queue_cmd(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t func, std::uint32_t arg) {
    callv(rdram, ctx, func_800AA59C, {func, arg});
}

// ---- Voice layer: Voice (84 bytes), VoiceSynth (56 bytes), four lists.
namespace voice {
inline constexpr std::uint32_t kSize = 84, kState = 0x00, kFramesLeft = 0x04, kMuted = 0x08, kLooping = 0x0C;
inline constexpr std::uint32_t kPlayFlags = 0x10, kEndFunc = 0x14, kEndArg = 0x18, kRequest = 0x1C, kSynth = 0x20;
inline constexpr std::uint32_t kSpare = 0x24, kRampTime = 0x30, kBasePitch = 0x34, kPitch = 0x38, kFixed127 = 0x3C;
inline constexpr std::uint32_t kVolume = 0x3E, kPan = 0x40, kFxMix = 0x41, kBaseVolume = 0x42, kSavedVolume = 0x43;
inline constexpr std::uint32_t kParamVolume = 0x44, kNext = 0x48, kPrev = 0x4C, kList = 0x50;
inline constexpr std::uint32_t kSounding = 0x01, kPending = 0x02, kWaiting = 0x04, kReleasing = 0x08, kFree = 0x10;
inline constexpr std::uint32_t kPlayPitch = 0x01, kPlayVolume = 0x02, kPlayPan = 0x04, kPlayFx = 0x10, kPlayLoop = 0x40;
inline constexpr std::int32_t kEndless = 32000;
}  // namespace voice
namespace vsynth {
inline constexpr std::uint32_t kSize = 56, kVoice = 0x00, kConfig = 0x04, kWave = 0x08, kLoopStart = 0x0C;
inline constexpr std::uint32_t kLoopEnd = 0x10, kLoopCount = 0x14, kLoopState = 0x18;
}  // namespace vsynth
inline constexpr std::uint32_t kVoicesFree = 0x800EB4F0u, kVoicesSounding = 0x800F17B4u;
inline constexpr std::uint32_t kVoicesPending = 0x800EC2C8u, kVoicesWaiting = 0x800DD1C0u;
inline constexpr std::uint32_t kVoicesActive = 0x800C5238u, kVoiceLimit = 0x800DBE14u, kVoiceArray = 0x800C5240u;
inline constexpr std::uint32_t kVoiceSynthArray = 0x800C523Cu, kVoiceCount = 0x800DBE10u;
inline constexpr std::uint32_t kVoiceFrameCallback = 0x800C5250u, kStereoEnabled = 0x800C46E4u;
inline constexpr std::uint32_t kVoicePitchDivisor = 0x800C9310u;
inline constexpr std::uint32_t kVoiceLayerStarted = 0x800C5248u, kMasterVolume = 0x800C524Cu;
inline constexpr std::uint32_t kVoiceFrameFactor = 0x800DBE18u;
inline constexpr std::uint32_t kLengthType0 = 0x800C9320u, kLengthOther = 0x800C9330u;
inline constexpr std::uint32_t kNotePitchDivisor = 0x800C9338u, kLengthToFrames = 0x800C9340u;
inline constexpr std::uint32_t kVoiceFrameStep = 0x800AB278u;

// Voice lists: the links live in the Voice at +0x48 (next), +0x4C (prev), +0x50 (list) and the
// headers are first/last/count.
inline constexpr lists::Layout kVoiceLinks{voice::kNext, voice::kPrev, voice::kList, 0x00, 0x04, 0x08};
inline void voice_unlink(std::uint8_t* rdram, std::uint32_t v) { lists::unlink(rdram, v, kVoiceLinks); }
inline void voice_append(std::uint8_t* rdram, std::uint32_t list, std::uint32_t v) {
    lists::append(rdram, list, v, kVoiceLinks);
}
inline void voice_move(std::uint8_t* rdram, std::uint32_t list, std::uint32_t v) {
    voice_unlink(rdram, v);
    voice_append(rdram, list, v);
}

}  // namespace tarvoed::audio_mgr
