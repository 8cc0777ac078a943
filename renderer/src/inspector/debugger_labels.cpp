/*
 * Turns the inspector's indices and codes into display text and highlight colors, and maps the
 * mouse to framebuffer pixels. The color functions choose by count or group id and pack their
 * result with packRGBA8. Group shades come from nextRandom seeded with an id or index, so the same
 * input gives the same color in every frame.
 */
#include "qx64/inspector/debugger_labels.hpp"

#include <algorithm>
#include <cmath>

namespace QX64 {

std::string framebufferPairLabel(std::uint32_t index) { return "Framebuffers #" + std::to_string(index); }

std::string projectionLabel(std::uint32_t kind, std::uint32_t index) {
    return std::string(projectionKindName(kind)) + " #" + std::to_string(index);
}

std::string drawCallLabel(std::uint32_t index) { return "Call #" + std::to_string(index); }

const char* projectionKindName(std::uint32_t kind) {
    switch (kind) {
    case 1: return "Perspective";
    case 2: return "Orthographic";
    case 3: return "Rectangle";
    case 4: return "Triangle";
    default: return "Unknown";
    }
}

// Returns a string, not a literal pointer, because the fallback has to build text around the
// number.
std::string imageFormatName(std::uint32_t format) {
    switch (format) {
    case 0: return "G_IM_FMT_RGBA";
    case 2: return "G_IM_FMT_CI";
    case 3: return "G_IM_FMT_IA";
    case 4: return "G_IM_FMT_I";
    default: return "Unknown (" + std::to_string(format) + ")";
    }
}

std::string pixelSizeName(std::uint32_t size) {
    switch (size) {
    case 0: return "G_IM_SIZ_4b";
    case 1: return "G_IM_SIZ_8b";
    case 2: return "G_IM_SIZ_16b";
    case 3: return "G_IM_SIZ_32b";
    default: return "Unknown (" + std::to_string(size) + ")";
    }
}

const char* flushReasonText(std::uint32_t reason) {
    switch (reason) {
    case 1: return "The next framebuffer pair samples from this color image.";
    case 2: return "The next framebuffer pair samples from this depth image.";
    case 3: return "The color image was changed.";
    case 4: return "The depth image was changed.";
    case 5: return "All display lists were processed.";
    default: return "No valid reason provided.";
    }
}

// Advances the caller's state, with unsigned wraparound, and scales its low 24 bits to a value
// from 0 up to but not including 1. A float holds 24 bits exactly, so nothing rounds up to 1.
// State 0 gives about 0.433.
float nextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return float(state & 0xFFFFFFu) / 16777216.0f;
}

// Red lands in the lowest byte and alpha in the highest; inputs outside 0 to 1 are clamped. The
// hovered color (1, 0, 1, 0.5) becomes 0x80FF00FF, as 127.5 rounds up to 128.
std::uint32_t packRGBA8(float r, float g, float b, float a) {
    auto byte = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}

namespace HighlightColors {
// These are computed at program start, so static initializers in other source files can't count on
// them being ready.
const std::uint32_t hovered = packRGBA8(1.0f, 0.0f, 1.0f, 0.5f);
const std::uint32_t allNativeSamplers = packRGBA8(0.25f, 0.75f, 0.25f, 0.5f);
const std::uint32_t someNativeSamplers = packRGBA8(0.25f, 0.25f, 0.75f, 0.5f);
const std::uint32_t noNativeSampler = packRGBA8(0.75f, 0.25f, 0.25f, 0.5f);
const std::uint32_t noTiles = packRGBA8(0.25f, 0.25f, 0.25f, 0.5f);
const std::uint32_t groupZero = packRGBA8(0.25f, 0.25f, 0.25f, 0.5f);
}  // namespace HighlightColors

std::uint32_t transformGroupColor(std::uint32_t groupId, std::uint32_t firstWorldTransformIndex) {
    if (groupId == 0) return HighlightColors::groupZero;
    const bool unnamed = groupId == 0xFFFFFFFFu;
    // Groups with the id 0xFFFFFFFF would all share one color, so the transform index seeds
    // theirs. They come out blue and the others red to orange; index 0 gives a blue of about 0.58.
    std::uint32_t state = unnamed ? firstWorldTransformIndex : groupId;
    const float r1 = nextRandom(state);
    const float r2 = nextRandom(state);
    if (unnamed) return packRGBA8(0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f);
    return packRGBA8(0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f);
}

std::uint32_t nativeSamplerColor(std::uint32_t tiles, std::uint32_t native) {
    // Has to come first: with no tiles, the next test would hold for 0 >= 0.
    if (tiles == 0) return HighlightColors::noTiles;
    if (native >= tiles) return HighlightColors::allNativeSamplers;
    if (native > 0) return HighlightColors::someNativeSamplers;
    return HighlightColors::noNativeSampler;
}

std::array<float, 2> pickPosition(float mouseX, float mouseY, float x, float y, float width, float height,
                                  float aspectScale, std::uint32_t framebufferWidth, std::uint32_t framebufferHeight) {
    const float halfWidth = float(framebufferWidth) / 2.0f;
    const float halfHeight = float(framebufferHeight) / 2.0f;
    if (width <= 0.0f || height <= 0.0f) return {halfWidth, halfHeight};
    // Measured from the image's center, so aspectScale stretches evenly to both sides. With x =
    // 100, width 400, scale 1 and a framebuffer width of 320, mouse 400 gives 0.5 and then pixel
    // 240. Positions outside the image are not clamped.
    const float nx = (mouseX - (x + width / 2.0f)) / (width / 2.0f) * aspectScale;
    const float ny = (mouseY - (y + height / 2.0f)) / (height / 2.0f);
    return {nx * halfWidth + halfWidth, ny * halfHeight + halfHeight};
}

}  // namespace QX64
