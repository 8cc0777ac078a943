// The controller service (its thread, bus token and pad arrays) and the input library above it
// (device slots, samples and histories): console addresses and record offsets.
#pragma once

#include <cstdint>

namespace tarvoed::input {

// Controller service.
constexpr std::uint32_t kServiceStarted = 0x800C4470u;   // word
constexpr std::uint32_t kPadUnplugged = 0x800C4474u;     // byte
constexpr std::uint32_t kPadReadsEnabled = 0x800C4475u;  // byte, signed
constexpr std::uint32_t kPadCopy = 0x800CB2A0u;          // 6 bytes
constexpr std::uint32_t kSiEventQueue = 0x800CB2A8u, kSiEventSlot = 0x800CB2C0u;
constexpr std::uint32_t kReadDoneQueue = 0x800CB2C8u, kReadDoneSlot = 0x800CB2E0u;
constexpr std::uint32_t kReadRequestQueue = 0x800CB2E8u, kReadRequestSlot = 0x800CB300u;
constexpr std::uint32_t kContThread = 0x800CB308u;
constexpr std::uint32_t kContThreadEntry = 0x80095D90u, kContThreadStack = 0x800F0408u;
constexpr std::uint32_t kContThreadId = 8, kContThreadPri = 8;
constexpr std::uint32_t kStatusArray = 0x800CB4B8u;  // 4 x 4 bytes: type +0, status +2, error +3
constexpr std::uint32_t kPadArray = 0x800CB4C8u;     // 4 x 6 bytes
constexpr std::uint32_t kProbeMask = 0x800CB4E0u;    // byte
constexpr std::uint32_t kAccessoryPrevKind = 0x800CB4E8u, kAccessoryKind = 0x800CB4F8u, kRumbleReady = 0x800CB508u;
constexpr std::uint32_t kPakFsRecords = 0x800E2EC0u, kPakFsSize = 104;
constexpr std::uint32_t kSiAccessQueue = 0x800F1838u, kSiAccessSlot = 0x800E190Cu;
constexpr std::uint32_t kPakRetraceQueue = 0x800CB280u, kPakRetraceSlot = 0x800CB298u;
constexpr std::uint32_t kSiEvent = 5;
constexpr std::uint8_t kContNoResponse = 8;
constexpr std::uint32_t kAccessoryNone = 0, kAccessoryRumblePak = 1, kAccessoryControllerPak = 2;
constexpr std::uint32_t kPakIdUnusable = 10, kPakIsRumble = 11;

// Input library.
constexpr std::uint32_t kInputTrue = 0x7FFEu, kInputFalse = 0x7FFDu, kInputError = 0x7FFFu;
constexpr std::uint32_t kErrNotReady = 0x1001u, kErrNotEnabled = 0x1002u, kErrButtonRange = 0x1004u,
                        kErrBadDevice = 0x1005u, kErrNotOpen = 0x100Cu, kErrAlreadyOpen = 0x100Fu,
                        kErrNoMemory = 0x1010u;
constexpr std::uint32_t kInputBlock = 0x800C4500u, kInputBlockSize = 24;
constexpr std::uint32_t kInputReady = 0x800C4500u;          // halfword
constexpr std::uint32_t kInputSlotCount = 0x800C4502u;      // halfword, signed
constexpr std::uint32_t kInputOpenCount = 0x800C4504u;      // halfword
constexpr std::uint32_t kInputEnabledMask = 0x800C450Cu;    // halfword
constexpr std::uint32_t kInputFrameCounter = 0x800C4510u;   // word
constexpr std::uint32_t kInputHistoryLength = 0x800C4514u;  // halfword, signed
constexpr std::uint32_t kInputLastError = 0x800CB560u;
constexpr std::uint32_t kInputDescs = 0x800CB568u, kInputSamples = 0x800CB5A8u, kInputHistories = 0x800CB5E8u;
constexpr std::uint32_t kInputModuleByte = 0x800C4430u;  // the library's heap group
constexpr std::uint32_t kMemoryModuleId = 0x800C4520u;
constexpr std::uint32_t kInputModuleId = 2;
constexpr std::uint32_t kViewFlip = 0x800C45E8u;
constexpr std::uint32_t kAxisKx = 0x800C8DD0u, kAxisKy = 0x800C8DD8u;  // doubles
constexpr std::uint32_t kDescSize = 48, kSampleSize = 28, kHistoryEntrySize = 16;
constexpr std::uint32_t kHeapCodeAlloc = 1, kHeapCodeFree = 18;

// InputDeviceDesc
constexpr std::uint32_t kDescButtonWidth = 0x06, kDescProbe = 0x0C;
constexpr std::uint32_t kDescXMin = 0x10, kDescXMax = 0x14, kDescXDeadHigh = 0x18, kDescXDeadLow = 0x1C;
constexpr std::uint32_t kDescYMin = 0x20, kDescYMax = 0x24, kDescYDeadHigh = 0x28, kDescYDeadLow = 0x2C;
constexpr std::uint16_t kPortUnprobed = 1, kPortProbed = 2;
// InputSample
constexpr std::uint32_t kSampleDir = 0x00, kSampleButtons = 0x04, kSampleStamp = 0x08, kSamplePos = 0x0C,
                        kSampleCount = 0x0E, kSampleY = 0x14, kSampleX = 0x18;
// InputHistoryEntry
constexpr std::uint32_t kHistDir = 0x00, kHistButtons = 0x04, kHistY = 0x08, kHistX = 0x0C;
constexpr std::uint32_t kDirLeft = 0x1, kDirRight = 0x2, kDirUp = 0x4, kDirDown = 0x8;

}  // namespace tarvoed::input

// Input tracking and input conditions of the game (above the input library).
namespace tarvoed::input_track {

constexpr std::uint32_t kInputMode = 0x800E2B30u;     // byte: 2 = devices are polled
constexpr std::uint32_t kDeviceTypes = 0x800E2B33u;   // byte per device 0..15: 0, 1 idle, 3 / 4 polled
constexpr std::uint32_t kDeviceCount = 16;
constexpr std::uint32_t kHoldCounters = 0x800E2C43u;  // byte per (device, selector), 32 per device
constexpr std::uint32_t kSelectorsPerDevice = 32;
constexpr std::uint32_t kKeyTable = 0x800C0818u, kKeyEntries = 21, kKeyEntrySize = 8;  // s16 key at +0
constexpr std::uint32_t kButtonMasks = 0x800C08CCu;   // word per key-table entry
constexpr std::uint32_t kType3Masks = 0x800C08A4u;    // + 4 * selector (10..15)
constexpr std::uint32_t kType4Masks = 0x800C088Cu;    // + 4 * selector (16..31)
constexpr std::uint32_t kHistory = 0x800E2E9Cu;       // word: first InputEvent
constexpr std::uint32_t kHistoryLen = 0x800E2E98u;    // s16
constexpr std::uint32_t kEventSize = 6;
constexpr std::uint32_t kEvState = 0x0, kEvDevice = 0x1, kEvFrames = 0x2, kEvKey = 0x4;
constexpr std::uint8_t kHeld = 2, kReleasedNow = 1, kReleased = 0;
constexpr std::uint32_t kFirstDeviceCode = 2, kDeviceCodeEnd = 18;

// Input conditions.
constexpr std::uint32_t kConditionCount = 0x800E2E84u, kConditionArray = 0x800E2E88u, kConditionSize = 52;
constexpr std::uint32_t kCondExpr = 0x1C, kCondDuration = 0x28, kCondAnalog = 0x2C, kCondActive = 0x30;
constexpr std::uint32_t kHandlerTable = 0x800C094Cu;
constexpr std::uint32_t kCondCursor = 0x800F2798u, kCondCurrent = 0x800EB4FCu, kSeqIndex = 0x800DD0F4u;
constexpr std::uint32_t kAnalogScale = 0x800C79A8u;  // double
constexpr std::uint32_t kTokenSize = 20, kTokValue = 0x0C, kTokOp = 0x0D, kTokMin = 0x11, kTokMax = 0x12;
constexpr std::int32_t kDurationReset = -2;

// Input module set-up.
constexpr std::uint32_t kInputModuleId = 0x800C07C0u;  // byte, 255 = none yet
constexpr std::uint32_t kHeapGroups = 0x800E0DF8u;

constexpr std::uint32_t kTrue = 0x7FFEu, kFalse = 0x7FFDu, kError = 0x7FFFu;

}  // namespace tarvoed::input_track
