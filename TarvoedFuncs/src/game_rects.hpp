// The screen-rectangle emitter and the rectangle and sprite drawing built on it: console
// addresses, the rectangle record and the mode word.
#pragma once

#include <cstdint>

namespace tarvoed::rects {

constexpr std::uint32_t kDisplayListHead = 0x800C0A40u;  // display_list_head
constexpr std::uint32_t kNodeDrawOption = 0x800C3D52u, kTexrectNoReset = 0x800C3D53u, kRenderResetSlot = 0x800C3D50u;
constexpr std::uint32_t kFogOn = 0x800E1184u, kDrawAlpha = 0x800DFE54u;
constexpr std::uint32_t kFogRed = 0x800F1860u, kFogGreen = 0x800F1864u, kFogBlue = 0x800F1868u, kFogAlpha = 0x800C3D6Au;
constexpr std::uint32_t kFogColorWord = 0x800C3D00u, kFogBase = 0x800E0CD4u, kFogSlope = 0x800F02E6u;
constexpr std::uint32_t kEnvColorRgb = 0x800E3088u, kEnvColorOn = 0x800C4350u, kEnvColorCacheOn = 0x800C3E28u,
                        kEnvColorForce = 0x800C3E29u, kEnvColorStale = 0x800C4351u, kEnvColorCache = 0x800CB200u;
constexpr std::uint32_t kMode12Color = 0x800C3D8Cu;
constexpr std::uint32_t kRenderStateTemplate = 0x800C0A60u, kRenderStateSlot0 = 0x800EB9C0u,
                        kRenderStateSlot1 = 0x800EBA08u, kRenderStateSize = 72;
constexpr std::uint32_t kBaseList = 0x800C3E30u, kResetList = 0x800C42C8u;

// Mode word flags (bits 0-15: the mode number 1..12).
constexpr std::uint32_t kAlt = 0x80000000u, kNoLoad = 0x40000000u, kDepthFog = 0x20000000u, kNoModeDl = 0x10000000u,
                        kNoReset = 0x08000000u, kFogColor = 0x04000000u;

// TexRect (36 bytes).
constexpr std::uint32_t kUlx = 0x00, kUly = 0x04, kLrx = 0x08, kLry = 0x0C, kZ = 0x10, kS = 0x14, kT = 0x18,
                        kDsdx = 0x1C, kDtdy = 0x20, kTexRectSize = 0x24;
// ScreenRegion (also GameView): width and height in pixels.
constexpr std::uint32_t kRegionHeight = 0x14, kRegionWidth = 0x1C;

// Picture-position frame and the sprite bank.
constexpr std::uint32_t kMarkerAlpha = 0x800C3E20u, kMarkerAlphaStep = 0x800C3E24u, kSpriteBank = 0x800C3E14u;
// What the texture loader leaves behind for the texture it loaded last.
constexpr std::uint32_t kTexelLeft = 0x800F17E2u, kTexelTop = 0x800EB4E8u, kTexelRight = 0x800F28EEu,
                        kTexelBottom = 0x800F077Cu, kHalfWidth = 0x800E30A8u, kHalfHeight = 0x800E6210u;
// Room check of the four graphics buffers.
constexpr std::uint32_t kMainListCursor = 0x800C0A3Cu, kMtxCursor = 0x800C0A48u, kVtxCursor = 0x800C0A4Cu;

}  // namespace tarvoed::rects
