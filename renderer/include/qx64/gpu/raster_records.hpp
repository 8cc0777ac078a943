#pragma once
// The records the raster programs read, in the byte layout of their shader-side declarations
// (std430 structured buffers of set 0): the draw's colours and constants, its RDP tile
// descriptors, the texture fields of its tiles and the per-instance indices.

#include <cstddef>
#include <cstdint>

namespace QX64 {

// One draw call's RDP values (binding `instanceRDPParams`, 144 bytes). Colours are 0..1; the key
// width is in colour units (the 4.8 register value divided by 256), the key scale and the
// convert constants K4/K5 are the register values divided by 255. The blend colour's alpha
// (byte 76) is the alpha-compare threshold.
struct RDPParams {
    float primColor[4] = {};
    float envColor[4] = {};
    float fogColor[4] = {};
    float keyCenter[4] = {};
    float blendColor[4] = {};
    float keyScale[4] = {};
    float keyWidth[4] = {};
    float primLODFraction = 0;
    float primLODMin = 0;  // minimum level of detail (register value divided by 32)
    float convertK4 = 0;
    float convertK5 = 0;
    float primDepth = 0;  // 0..1
    float primDepthDelta = 0;
    std::uint32_t pad[2] = {};
};
static_assert(sizeof(RDPParams) == 144);
static_assert(offsetof(RDPParams, blendColor) + 12 == 76);

// One RDP tile descriptor as the programs sample it (binding `RDPTiles`, 64 bytes).
struct RDPTile {
    std::uint32_t fmt = 0, siz = 0;
    std::uint32_t stride = 0;   // bytes per TMEM line (line x 8)
    std::uint32_t address = 0;  // TMEM byte address (x 8)
    std::uint32_t palette = 0;
    std::uint32_t masks = 0, maskt = 0;  // 1 << mask, 0 without a mask
    float shifts = 1, shiftt = 1;        // the shift as a factor (2^-shift, or 32..2 for 11..15)
    float uls = 0, ult = 0, lrs = 0, lrt = 0;  // 10.2 fixed point values
    std::uint32_t cms = 0, cmt = 0;  // bit 0 mirror, bit 1 clamp (clamp also set without a mask)
    std::uint32_t nativeSampler = 0;
};
static_assert(sizeof(RDPTile) == 64);

// The texture fields of one tile (binding `GPUTiles`, 64 bytes). The interpreter fills the
// tile's own flag (bit 3: sampled from raw texture memory) and its slot in its draw; the
// framebuffer renderer writes the texture fields.
struct GPUTile {
    float ulScale[2] = {1, 1};
    float tcScale[2] = {1, 1};
    std::uint32_t texelShift[2] = {};
    std::uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    float textureDimensions[3] = {0, 0, 0};
    std::uint32_t textureIndex = 0;
    std::uint32_t flags = 0;
    std::uint32_t drawSlot = 0;
    std::uint32_t pad[2] = {};
};
static_assert(sizeof(GPUTile) == 64);

// One drawing instance's indices (binding `instanceRenderIndices`, 20 bytes, one per draw
// instance in instance order): the draw call whose records it reads, its first face index, its
// range of tiles and the debugger's highlight colour.
struct RenderIndices {
    std::uint32_t instanceIndex = 0;
    std::uint32_t faceIndicesStart = 0;
    std::uint32_t rdpTileIndex = 0;
    std::uint32_t rdpTileCount = 0;
    std::uint32_t highlightColor = 0;
};
static_assert(sizeof(RenderIndices) == 20);

// `FrameParams` (binding `FrParams`, 12 bytes).
struct FrameParams {
    std::uint32_t frameCount = 0;
    std::uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 0;
};
static_assert(sizeof(FrameParams) == 12);

}  // namespace QX64
