#pragma once
// The end of a frame's display-list work: the texture-tile checks, the per-draw-call pass that
// settles vertex-index starts and shader descriptions, the eviction hand-back to the texture
// manager, and the record the workload queue receives. The placeholder frame drawn while no
// game runs goes through the same path.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qx64/interpreter/draw_call_tile.hpp"
#include "qx64/interpreter/draw_shader_flags.hpp"
#include "qx64/interpreter/light_list.hpp"
#include "qx64/textures/presets.hpp"
#include "qx64/vi.hpp"

namespace QX64 {

class State;
class Workload;
struct DrawCall;
class TextureCache;
class TextureManager;
class RasterShaderCache;
struct FramebufferPair;

// The five words that pick a raster shader: combiner pair, other-mode pair, draw shader flags.
struct ShaderDescription {
    std::uint32_t combineLow = 0, combineHigh = 0;
    std::uint32_t otherModeLow = 0, otherModeHigh = 0;
    std::uint32_t flags = 0;
    bool operator==(const ShaderDescription&) const = default;
};
static_assert(sizeof(ShaderDescription) == 20);

// A developer warning of the workload: kind 0 TMEM load, 1 tile, 2 draw call.
struct WorkloadMessage {
    std::uint32_t kind = 0;
    std::string text;
    std::uint32_t indices[3] = {};
};

// The size a tile samples, for a tile copy or raw-TMEM sampling.
struct SampledTileSize {
    std::int32_t width = 0, height = 0;
};
SampledTileSize sampledTileSize(const DrawCallTile& tile);

// The flush's checks of every valid tile: clamp warnings (developer mode only), tile copies
// that do not cover what is sampled, and raw-TMEM tiles that turn out to fit in TMEM.
void checkTextureTiles(std::span<DrawCallTile> tiles, bool developerMode, std::vector<WorkloadMessage>& messages);

// What the per-draw-call pass adds to a workload, in pair, projection and draw-call order.
struct DrawCallRecords {
    std::vector<ShaderDescription> shaderDescriptions;
    std::vector<std::uint32_t> firstVertexIndices;
    // The descriptions handed to the raster-shader cache (every draw call but fill ones).
    std::vector<ShaderDescription> rasterShaderSubmissions;
    // The RDP values the raster programs read, one block per draw call (fill ones too).
    std::vector<RDPParams> renderParams;
    // Per pair: some draw call samples a framebuffer through TMEM without a tile copy.
    std::vector<bool> pairNeedsRAMSync;
    std::uint32_t triangleIndexEnd = 0, rectIndexEnd = 0;
};

struct DrawCallPassSettings {
    ShaderFlagSettings shaderFlags;
    bool developerMode = false;
    std::uint32_t triangleIndexStart = 0;
    std::uint32_t rectIndexStart = 0;
};

// The RDP values of a draw call as the raster programs read them. With a threshold alpha
// compare on coverage (alpha from coverage, coverage not multiplied by alpha) the threshold is 0:
// the compare then never discards.
RDPParams drawCallRDPParams(const DrawCall& drawCall);

// The shader-flag and blender pass over the workload's draw calls; tiles come from the State's
// tile lists that the draw calls index.
void assignDrawShaderFlags(const Workload& workload, const State& state, const DrawCallPassSettings& settings,
                           DrawCallRecords& records, std::vector<WorkloadMessage>& messages);

// The record of one frame the workload queue receives.
struct FlushedFrame {
    std::uint64_t frame = 0;
    std::uint32_t framebufferPairCount = 0;
    std::uint32_t drawCallCount = 0;
    std::uint32_t refreshRate = 0;
    std::uint32_t viSize[2] = {0, 0};
    float viAspectScale = 1.0f;
    float extendedScale = 1.0f;
    bool renderNow = false;       // the frame was to be rendered to RAM at the flush
    bool renderedToRAM = false;   // it was: its pairs are drawn and read back already
    DrawCallRecords records;
    std::vector<WorkloadMessage> messages;
    std::vector<std::uint64_t> evictedHashes;
    std::vector<SceneLight> sceneLights;
    // Per draw call, from the material presets.
    std::vector<MaterialDescription> materials;
    std::vector<bool> interpolationEnabled;
};

struct FrameFlushInputs {
    Workload* workload = nullptr;  // the framebuffer-pair workload being closed
    TextureCache* textureCache = nullptr;
    const VIHistory* viHistory = nullptr;
    std::uint64_t frame = 0;  // the State's frame counter before this flush
    bool renderToRAM = false;
    bool automaticSceneLight = false;
    DrawCallPassSettings pass;
    // Where the draw calls' shader descriptions are submitted; none while drawing with the
    // ubershaders only.
    RasterShaderCache* rasterShaders = nullptr;
};

// Closes the current draw call and pair, runs the checks and the per-draw-call pass, submits the
// shader descriptions, hands the texture cache's evictions back to the texture manager and resets
// the per-list settings.
FlushedFrame flushFrame(State& state, const FrameFlushInputs& inputs);

// Keeps with the workload a copy of the console RAM of every framebuffer the interpreter knows,
// as far as it was ever drawn: what a render target made anew is drawn from.
void storeWorkloadRAMCopies(const State& state, Workload& workload);

// The refresh rate a frame hands to presentation: the list's override unless it is 0xFFFF.
std::uint32_t flushRefreshRate(std::uint16_t refreshRateOverride, const VIHistory& history);

// Draws the placeholder frame into a 320-wide 16-bit colour image at `address`: a fill-cycle
// rectangle over 320 x 240 pixels, then the full sync. The caller times it.
void drawPlaceholderFrame(State& state, std::uint32_t address);

}  // namespace QX64
