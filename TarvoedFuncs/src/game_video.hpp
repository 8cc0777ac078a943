// Video-mode presets, the resolution switch and the picture-position adjustment: console
// addresses.
#pragma once

#include <cstdint>

namespace tarvoed::video {

// Names the console RAM addresses, record offsets and constants used by the mode switch, the
// picture adjustment and the camera code; nothing here touches memory by itself. Full addresses
// such as 0x8001A1B0 are used as they stand, while small values such as 0x08 must be added to the
// address of a record. Both have the same integer type, so the compiler will not notice when one
// is used in place of the other.
constexpr std::uint32_t kScreenWidth = 0x8001A1B0u, kScreenHeight = 0x8001A1B4u, kScreenPixels = 0x8001A160u;
constexpr std::uint32_t kCurrentViMode = 0x800E31E0u;
constexpr std::uint32_t kViModeNtsc = 0x8001A4E0u, kViModePal = 0x8001A940u, kViModeMpal = 0x8001ADA0u;
constexpr std::uint32_t kOffsetLoX = 0x800C3D6Eu, kOffsetLoY = 0x800C3D6Fu, kOffsetHiX = 0x800C3D70u, kOffsetHiY = 0x800C3D71u;
constexpr std::uint32_t kSavedOffsets = 0x800C3E1Cu;
constexpr std::uint32_t kDitherFilterOff = 0x800C3D6Cu, kPresetCounter = 0x800C3D67u;
constexpr std::uint32_t kTvType = 0x80000300u;  // 0 PAL, 1 NTSC, other MPAL
constexpr std::uint32_t kMemorySize = 0x80000318u;
constexpr std::uint32_t kStateByte5D = 0x800C3D5Du, kStateByte51 = 0x800C3D51u;
constexpr std::uint32_t kModeRequest = 0x800C3D63u, kSwitchBusy = 0x800C3D65u, kSwitchStep = 0x800C3D66u;
constexpr std::uint32_t kAdjustActive = 0x800C3D69u, kMarkersPending = 0x800C3D68u;
constexpr std::uint32_t kFramebufferBase = 0x8001F704u;
// Stick calibration doubles of the picture adjustment.
constexpr std::uint32_t kCalXMin = 0x800C8780u, kCalXMax = 0x800C8788u, kCalYMin = 0x800C8790u, kCalYMax = 0x800C8798u,
                        kCalXDiv = 0x800C87A0u, kCalYDiv = 0x800C87A8u, kCalBias = 0x800C87B0u;
// ViModeRecord
constexpr std::uint32_t kViWidth = 0x08, kViHStart = 0x1C, kViXScale = 0x20, kViOrigin1 = 0x28, kViYScale1 = 0x2C,
                        kViVStart1 = 0x30, kViOrigin2 = 0x3C, kViYScale2 = 0x40, kViVStart2 = 0x44;
constexpr std::uint32_t kFeaturesFilterOff = 0xAA, kFeaturesFilterOn = 0x6A;

// Cameras.
constexpr std::uint32_t kCameraSize = 220, kTransformSize = 88;
// These offsets and the sizes above depend on each other: the transform at 0x0C takes 88 bytes, so
// the next field starts at 12 + 88 = 100 = 0x64, and the last word at 0xD8 ends at 216 + 4 = 220,
// the camera size.
constexpr std::uint32_t kCamKind = 0x08, kCamTransform = 0x0C, kCamFovX = 0x64, kCamFovY = 0x68, kCamNear = 0x6C,
                        kCamFar = 0x70, kCamFocal = 0x74, kCamScaleX = 0x78, kCamScaleY = 0x7C, kCamCentreX = 0x84,
                        kCamCentreY = 0x88, kCamPlanes = 0x98, kCamAspect = 0xD8;
constexpr std::uint32_t kViewProjection = 0x68;  // view record: address of the projection block
constexpr std::uint32_t kCameraTime = 0x800C5548u, kSineTable = 0x800DCE18u, kShakeDivisor = 0x800C8A20u;

}  // namespace tarvoed::video
