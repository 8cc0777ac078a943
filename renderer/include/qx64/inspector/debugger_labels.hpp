#pragma once
// The texts and colours of the inspector's debugger that depend on nothing but their inputs:
// node labels, the names of image formats, pixel sizes and flush reasons, the highlight colours
// of the view modes, and where a click on the game picture lands in the framebuffer.
#include <array>
#include <cstdint>
#include <string>

namespace QX64 {

std::string framebufferPairLabel(std::uint32_t index);
// "<kind name> #<index within the pair>".
std::string projectionLabel(std::uint32_t kind, std::uint32_t index);
std::string drawCallLabel(std::uint32_t index);
const char* projectionKindName(std::uint32_t kind);
// "G_IM_FMT_..." / "G_IM_SIZ_..."; other values give "Unknown (<value>)".
std::string imageFormatName(std::uint32_t format);
std::string pixelSizeName(std::uint32_t size);
const char* flushReasonText(std::uint32_t reason);

// The renderer's small generator: state = state * 1664525 + 1013904223; (state & 0xFFFFFF) / 2^24.
float nextRandom(std::uint32_t& state);

// Packed RGBA8 of four floats in 0..1 (red in the low byte).
std::uint32_t packRGBA8(float r, float g, float b, float a);

namespace HighlightColors {
extern const std::uint32_t hovered;
extern const std::uint32_t allNativeSamplers;
extern const std::uint32_t someNativeSamplers;
extern const std::uint32_t noNativeSampler;
extern const std::uint32_t noTiles;
extern const std::uint32_t groupZero;
}  // namespace HighlightColors

// The colour of a transform group: id 0 grey; a group without identifier (0xFFFFFFFF) blue from
// the draw call's first world-transform index; any other id red from the id, so every group
// keeps its colour from frame to frame.
std::uint32_t transformGroupColor(std::uint32_t groupId, std::uint32_t firstWorldTransformIndex);
// The colour of the native-sampler view for a draw call with `tiles` tiles of which `native` use
// a native sampler.
std::uint32_t nativeSamplerColor(std::uint32_t tiles, std::uint32_t native);

// Where a click at (mouseX, mouseY) on the window lands in a framebuffer of the given size, the
// game picture covering (x, y, width, height) of the window with the resolution scale's
// horizontal-to-vertical ratio `aspectScale`.
std::array<float, 2> pickPosition(float mouseX, float mouseY, float x, float y, float width, float height,
                                  float aspectScale, std::uint32_t framebufferWidth, std::uint32_t framebufferHeight);

}  // namespace QX64
