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
