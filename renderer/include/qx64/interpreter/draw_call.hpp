#pragma once
// The draw call the State builds and hands to the workload, and the changed-attribute bits
// that decide when a new one starts.

#include <atomic>
#include <cstdint>

#include "qx64/interpreter/fixed_point_rect.hpp"
#include "qx64/interpreter/rdp.hpp"

namespace QX64 {

// Bits of the changed-attribute mask; a draw call is closed only when one of them changed.
enum class DrawAttribute : std::uint32_t {
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    FramebufferPair = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ObjRenderMode = 25,
    VertexTestZ = 26,
    ExtendedRDP = 27,
};
inline constexpr std::uint32_t AllDrawAttributes = 0x0FFFFFFF;

struct DrawCall {
    std::uint32_t type = 0;
    std::uint32_t callIndex = 0;
    std::uint16_t minVertexTag = 0xFFFF;
    std::uint16_t maxVertexTag = 0;
    std::uint32_t triangleCount = 0;
    // The draw call's first entry in the face-index stream; all bits set until one is recorded.
    std::uint32_t firstFaceIndex = 0xFFFFFFFFu;
    FixedPointRect rect;
    // The texel steps of the last texture rectangle (signed 5.10); 0 after each submission.
    std::int16_t dsdx = 0, dtdy = 0;
    std::uint16_t rectOrigins[2] = {0x800, 0x800};
    FixedPointRect scissorRect;
    std::uint16_t scissorOrigins[2] = {0x800, 0x800};
    FixedPointRect rdpRect;
    std::uint64_t combine = 0;
    std::uint64_t otherMode = 0;  // low word, then high word
    Color4 primColor;
    Color4 primLOD;
    Color4 primDepth;
    Color4 envColor, fogColor, blendColor;
    Color4 keyCenter, keyScale;
    std::int32_t convertK[6] = {};
    std::uint32_t fillColor = 0;
    std::uint32_t tileIndex = 0;
    std::uint32_t tileCount = 0;
    std::uint32_t loadIndex = 0;
    std::uint32_t loadCount = 0;
    std::uint8_t flags = 0;
    std::uint8_t scissorMode = 0;
    std::uint8_t textureOn = 0, textureTile = 0, textureLevels = 0;
    std::uint8_t noN = 0;
    std::uint32_t geometryMode = 0;
    std::uint32_t objRenderMode = 0;
    std::uint32_t cullBothMask = 0, shadingSmoothMask = 0;
    std::uint8_t shapeBits = 0, shapeValid = 0, shapeMatched = 0;
    std::uint8_t vertexTestZMode = 0;
    std::uint32_t vertexTestZIndex = 0;
    std::uint32_t extendedFlags = 0;
    std::uint32_t changedAttributes = 0;
    // The inspector's colour laid over the draw call (packed RGBA8, red in the low byte); 0 draws
    // it as it is. Written by the debugger on the thread that draws the inspector.
    std::uint32_t highlightColor = 0;
};

// The debugger writes highlight colours into workloads the workload thread may be drawing at the
// same time; both sides go through these relaxed atomic accesses.
inline void setHighlightColor(DrawCall& drawCall, std::uint32_t color) {
    std::atomic_ref<std::uint32_t>(drawCall.highlightColor).store(color, std::memory_order_relaxed);
}
inline std::uint32_t highlightColorOf(const DrawCall& drawCall) {
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(drawCall.highlightColor))
        .load(std::memory_order_relaxed);
}

}  // namespace QX64
