// Light entries, the fog state derived from a fog entry, and the light stack: record layout and
// console addresses.
#pragma once

#include <cstdint>

namespace tarvoed::lights {

// LightEntry (132 bytes).
constexpr std::uint32_t kEntrySize = 132;
constexpr std::uint32_t kOn = 0x00, kFlag = 0x01, kType = 0x02, kVec = 0x04, kColor = 0x10, kRange = 0x20,
                        kInner = 0x24, kFogNearLevel = 0x28, kSpanRef = 0x2C, kSpanP1 = 0x38, kSpanRefB = 0x44,
                        kSpanP2 = 0x50, kSpanMid = 0x5C, kSpanHalf = 0x68, kFogFarLevel = 0x6C, kFogFarAux = 0x70,
                        kColorB = 0x74;
constexpr std::uint32_t kTypeDirectional = 1, kTypeSpan = 5;

// Fog state.
constexpr std::uint32_t kFogEnabled = 0x800E1184u, kFogColorCurrent = 0x800C3D00u, kFogMultiplier = 0x800F02E6u,
                        kFogOffset = 0x800E0CD4u, kFogKeyCurrent = 0x800F28B0u, kFogColorWork = 0x800E1B38u,
                        kFogColorCopy = 0x800F1860u, kFogColorCopyEnable = 0x800C4545u;
constexpr std::uint32_t kFogOnRequest = 0x800C3D04u, kFogRequestNear = 0x800C3D08u, kFogRequestFar = 0x800C3D0Cu,
                        kFogRequestNearLevel = 0x800C3D10u, kFogRequestFarLevel = 0x800C3D14u,
                        kFogRequestColor = 0x800E6218u;
constexpr std::uint32_t kProjNear = 0x800C3CF0u, kProjFar = 0x800C3CF4u;  // camera_near_base, camera_far_base

}  // namespace tarvoed::lights
