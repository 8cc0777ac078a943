// The framebuffer renderer: turns the draw calls of one workload (framebuffer pairs, their
// projections and draw calls) into draw instances grouped in one pass per framebuffer pair, and
// records those passes (target barriers, clears, draws, post-blend dither draws, the vertex
// depth-test compute pass and the depth read/write switches). Before the passes it prepares what
// every raster shader reads: the texture fields of the GPU tiles, the per-frame buffers and the
// texture bindings (one texture array with descriptor indexing, per-draw tile sets and a texture
// memory pool without it).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/raster_records.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/interpreter/draw_call_tile.hpp"
#include "qx64/interpreter/fixed_point_rect.hpp"
#include "qx64/interpreter/frame_flush.hpp"
#include "varne/render_interface.hpp"

namespace QX64 {

class ShaderLibrary;
class RasterShaderCache;
class TextureCache;
class Workload;
struct DrawCall;

// Push constants of the raster pipelines.
struct RasterParams {
    std::uint32_t renderIndex = 0;
    // Without descriptor indexing: per tile slot k, bits 3k..3k+2 XORed with k give the binding of
    // the tile set holding the slot's texture (0 keeps slot k at binding k).
    std::uint32_t tileBindings = 0;
    std::uint32_t padding1 = 0, padding2 = 0;
    float screenScale[2] = {1.0f, 1.0f};
    float screenOffset[2] = {0.0f, 0.0f};
};
static_assert(sizeof(RasterParams) == 32);

// The constant buffer of one pass (the buffer itself is 256 bytes).
struct FramebufferParams {
    float resolution[2] = {0.0f, 0.0f};
    float resolutionScale[2] = {1.0f, 1.0f};
    float horizontalMisalignment = 0.0f;
    // 1 when the pass has a depth target: its decals read the copy of it (set 3, binding 2).
    std::uint32_t depthReadable = 0;
};
static_assert(sizeof(FramebufferParams) == 24);

// A framebuffer tile copy as the GPU tiles sample it.
struct TileCopyTexture {
    varne::RenderTexture *texture = nullptr;
    varne::RenderTextureView *view = nullptr;
    std::uint32_t textureWidth = 0, textureHeight = 0;
    std::uint32_t copyWidth = 0, copyHeight = 0;  // the copy's scaled size
    bool scaledS = false, scaledT = false;
    std::uint32_t texelShift[2] = {0, 0};
    std::uint32_t texelMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    std::uint32_t copyMode = 0;  // 3 bits
};
// The tile-copy table: the copy of a 64-bit copy id, or null when there is none.
using TileCopyLookup = std::function<const TileCopyTexture *(std::uint64_t copyId)>;

// The aspect factor of a pair whose drawn rectangle is width x height on a target of
// `targetAspectRatio`: target / native when the drawn area has the native shape (within 10%),
// else 1.
float framebufferAspectFactor(float drawnWidth, float drawnHeight, float nativeAspectRatio, float targetAspectRatio);

// Slots of the texture-memory pool whose bytes changed, merged into ranges [begin, end): a slot
// joins the last range when it lies at most 16 slots past its end, otherwise starts a new one.
class DirtySlotRanges {
public:
    struct Range {
        std::uint32_t begin = 0, end = 0;
        bool operator==(const Range &) const = default;
    };
    static constexpr std::uint32_t MergeGap = 16;
    // Slots are added in ascending order.
    void add(std::uint32_t slot);
    void clear() { ranges.clear(); }
    bool empty() const { return ranges.empty(); }
    std::uint32_t end() const { return ranges.empty() ? 0 : ranges.back().end; }
    std::vector<Range> ranges;
};

// The key of a per-draw tile set: eight (sampler index | stamp x 16) values, hashed by combining
// their 64-bit hashes with the golden-ratio constant.
using TileSetKey = std::array<std::uint64_t, 8>;
std::uint64_t tileSetKeyHash(const TileSetKey &key);

// The sampler index of tile k of a draw (0 to 9): from the draw's flags (bits 19-22 for tile 0,
// 23-26 for the others) unless bit 7 asks for the tile's own sampler; 10 or more counts as 0.
std::uint32_t tileSamplerIndex(std::uint32_t drawFlags, std::uint32_t tile, std::uint32_t nativeSampler);

// The GPU tiles of a workload's tiles before their texture fields are resolved: flags bit 3 set
// for a tile sampled from raw texture memory, and each tile's slot (0 to 7) among its draw call's
// tiles, which is the binding of its texture in the draw's tile set.
void initialGPUTiles(const Workload &workload, std::vector<GPUTile> &out);

class FramebufferRenderer {
public:
    static constexpr std::uint32_t TMEMPoolSlotBytes = 4096;

    struct PassParameters {
        varne::RenderDevice *device = nullptr;
        RenderTargetBinding *binding = nullptr;  // colour target or none, depth target, framebuffers
        const Workload *workload = nullptr;
        std::uint32_t framebufferPairIndex = 0;
        std::uint32_t nativeWidth = 0;
        std::uint32_t scaledSize[2] = {0, 0};  // the target's size in pixels
        RasterShaderCache *rasterShaderCache = nullptr;
        float resolutionScale[2] = {1.0f, 1.0f};
        float nativeAspectRatio = 4.0f / 3.0f;
        float targetAspectRatio = 4.0f / 3.0f;
        float originWeight = 1.0f;
        float horizontalMisalignment = 0.0f;
        bool ubershadersOnly = false;
        bool skipDrawing = false;
        bool ditherNoisePostBlend = false;
        bool ditherNoiseNegative = false;
        std::uint32_t maxDrawCalls = 0xFFFFFFFFu;
        // The draw-call tiles the draw calls index (their first tile and count); may be empty.
        std::span<const DrawCallTile> drawCallTiles;
    };

    enum InstanceType : std::uint32_t {
        Marker = 0, IndexedTriangles = 2, Triangles = 3, Rectangle = 4, Clear = 5, VertexTestZ = 6
    };
    enum InstanceFlags : std::uint8_t { FromTestIndices = 1, DitherPostBlend = 2, DitherNegative = 4 };

    struct Instance {
        std::uint32_t type = Marker;
        // Drawing types: ccL, ccH, omL, omH, flags. Clear: left, top, right, bottom (i32) and the
        // value (four floats, depth first without colour). Depth test: the push constants.
        std::uint32_t payload[8] = {};
        const varne::RenderPipeline *pipeline = nullptr;
        float screenScale[2] = {1.0f, 1.0f};
        float screenOffset[2] = {0.0f, 0.0f};
        varne::RenderRect scissor;
        std::uint32_t start = 0;
        std::uint32_t triangleCount = 0;
        std::uint8_t flags = 0;
        // Clear: when the count is not 0, the clear covers these entries of the renderer's
        // clearRectList instead of its rectangle.
        std::uint32_t clearListStart = 0, clearListCount = 0;
        // Drawing types: the target pixels the draw can touch (a rectangle's own pixels within its
        // scissor; the scissor of triangles).
        varne::RenderRect bounds;

        varne::RenderRect clearRect() const;
        varne::RenderColor clearValue() const;
        // The rectangle list of a clear on a target of the size: none (null) when the clear
        // covers the whole target.
        const varne::RenderRect *clearRectangles(std::int32_t targetWidth, std::int32_t targetHeight,
                                                 varne::RenderRect &storage) const;
    };

    struct Pass {
        std::unique_ptr<varne::RenderBuffer> constants;  // 256 bytes, CPU-writable
        std::unique_ptr<FramebufferDescriptorSet> readDepthSet;
        std::unique_ptr<FramebufferDescriptorSet> dummyDepthSet;
        // What decals read: a copy of the depth target as the draws before them left it (a target
        // is not read where it is drawn). Only the pixels the decals read are copied, once for
        // decals that the draws between them leave alone.
        std::unique_ptr<FramebufferDescriptorSet> decalDepthSet;
        std::unique_ptr<varne::RenderTexture> decalDepth;
        std::array<std::uint32_t, 3> decalDepthSize = {0, 0, 0};  // width, height, samples
        std::vector<RenderTarget *> sampledTargets;  // filled by the caller
        RenderTargetBinding *binding = nullptr;
        std::vector<std::uint32_t> instances;
        varne::RenderViewport viewport;
        FramebufferParams params;
        float aspectFactor = 1.0f;
        std::uint32_t sampleCount = 1;
    };

    explicit FramebufferRenderer(const ShaderLibrary *shaderLibrary);
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer &) = delete;
    FramebufferRenderer &operator=(const FramebufferRenderer &) = delete;

    // Starts a workload: empties the per-workload lists and makes the dummy targets when missing.
    void resetFramebuffers(varne::RenderDevice *device, bool viewUbershaders, float ditherNoiseStrength,
                           const varne::RenderMultisampling &multisampling);
    // Builds the pass of the next framebuffer pair.
    void addFramebuffer(const PassParameters &parameters);
    void recordFramebuffer(varne::RenderCommandList *commandList, std::uint32_t passIndex);
    void releaseDummyTargets();
    void advanceFramebufferCounter() { ++frameParams.frameCount; }

    // The texture cache's slot lists, taken under its lock; empties the tile-copy lists.
    void copyWorkloadLists(TextureCache *textureCache);
    // Writes the texture fields of the GPU tiles of the draw-call tiles in use; the cached
    // textures are used in `frame`, the workload's frame number (the count the flush evicts by).
    void resolveTileCopyTextures(std::span<const DrawCallTile> tiles, std::span<GPUTile> gpuTiles,
                                 const TileCopyLookup &tileCopies, TextureCache *textureCache,
                                 std::uint64_t frame);
    // Builds and submits the frame's uploads and brings the descriptor sets up to date.
    void upload(RenderWorker *worker, const Workload &workload);
    // Records the uploads at the head of the list: dummy transitions, every uploader's
    // before-barriers and copies, the workload uploaders' after-barriers, the vertex passes, the
    // world pass and the renderer's own after-barriers.
    void recordUploadCommands(RenderWorker *worker, std::span<BufferUploader *const> workloadUploaders,
                              const std::function<void(varne::RenderCommandList *)> &vertexPasses,
                              const std::function<void(RenderWorker *)> &worldPass);
    // True when every upload reached its buffers.
    bool waitForUploaders();

    std::uint32_t passCount() const { return passesAdded; }
    const Pass &pass(std::uint32_t index) const { return *passes[index]; }

    // The texture snapshot of one cache slot.
    struct SlotRecord {
        std::uint32_t stamp = 0;
        const varne::RenderTexture *decoded = nullptr;
        const varne::RenderTexture *rawTMEM = nullptr;
        const std::vector<std::uint8_t> *rawBytes = nullptr;
        const varne::RenderTexture *replacement = nullptr;
    };
    struct TextureSnapshot {
        std::vector<SlotRecord> slots;
        std::vector<std::uint32_t> freeSlots;
        std::uint32_t slotCount = 0;
        std::uint64_t version = 0;
        bool replacementsEnabled = true;
    };

    // Drawing instances built so far, by the kind of pipeline each was given (never reset:
    // readers take the change over the frames they look at).
    struct PipelineDraws {
        std::uint64_t specialised = 0, ubershader = 0;
    };
    PipelineDraws pipelineDraws;

    // Exposed for the tests and the inspector.
    std::vector<Instance> instances;
    std::vector<RenderIndices> renderIndices;
    // The rectangles of the clears that cover only some pixels of their rectangle.
    std::vector<varne::RenderRect> clearRectList;
    TextureSnapshot snapshot;
    FrameParams frameParams;
    struct TileCopyBinding {
        const TileCopyTexture *copy = nullptr;
        std::uint32_t slot = 0;
    };
    std::vector<TileCopyBinding> tileCopyBindings;
    std::vector<varne::RenderTextureBarrier> tileCopyBarriers;
    // Without descriptor indexing.
    std::vector<std::uint8_t> tmemPoolImage;
    DirtySlotRanges tmemDirtyRanges;
    std::vector<BufferUploader::Upload> lastUploads;
    // The tile set of each instance and its slots' bindings in it (`RasterParams::tileBindings`).
    // Draws fill a set in their order until one needs a texture the set has no binding left for:
    // a set bound again in a pass costs more than the draws' own work on some drivers.
    std::vector<std::uint32_t> instanceTileSets;
    std::vector<std::uint32_t> instanceTileBindings;
    std::uint32_t tileSetsUsed = 0;
    // The copies of depth the decals of the last recorded pass read.
    std::uint32_t decalDepthCopies = 0;

private:
    struct PassGeometry;
    void buildInstances(const PassParameters &p, Pass &pass);
    void appendDrawInstance(const PassParameters &p, const PassGeometry &g, const DrawCall &dc,
                            std::uint32_t projectionType, std::uint32_t drawCallIndex, std::uint32_t firstIndex,
                            const varne::RenderRect *projectionBounds, float horizontalFactor,
                            const float projectionScale[2], const float projectionOffset[2]);
    void bindRasterState(varne::RenderCommandList *list, const Pass &pass);
    // Decals waiting for their copy of depth while the draws after them touch none of their pixels.
    static constexpr std::size_t MaxWaitingDecals = 256;
    std::vector<std::uint32_t> waitingDecals;
    std::vector<varne::RenderRect> decalRegions;
    // The regions (target pixels) of `depth` into the pass's decal depth copy (made or remade at
    // its size), in one break of the render pass.
    void copyDecalDepth(varne::RenderCommandList *list, Pass &pass, RenderTarget &depth,
                        std::span<const varne::RenderRect> regions);
    void updateTextureArray(varne::RenderDevice *device);
    void addTMEMPoolUploads(varne::RenderDevice *device, std::vector<BufferUploader::Upload> &uploads);
    void buildTileSets(varne::RenderDevice *device, const Workload &workload);
    const varne::RenderBuffer *bufferOf(const BufferPair &pair) const;

    const ShaderLibrary *shaderLibrary;
    varne::RenderDevice *device = nullptr;
    bool descriptorIndexing = false;
    std::vector<std::unique_ptr<Pass>> passes;
    std::uint32_t passesAdded = 0;
    const Workload *workload = nullptr;
    // The open depth-test group (its instance) and the running index of the test output.
    std::int32_t openTestGroup = -1;
    std::uint32_t testIndexRunning = 0;

    // Dummy targets.
    std::unique_ptr<varne::RenderTexture> colorDummy, depthDummy;
    bool colorDummyPending = false, depthDummyPending = false;
    std::uint32_t dummySampleCount = 1;

    // Pipeline state copied from the ubershader set at each pass.
    const varne::RenderPipelineLayout *rasterLayout = nullptr;
    const varne::RenderPipeline *postBlendAdd = nullptr;
    const varne::RenderPipeline *postBlendSubtract = nullptr;
    const varne::RenderPipeline *postBlendSubtractNegative = nullptr;

    // Vertex streams: transformed vertices (from the vertex passes) and the rectangle/raw
    // triangle streams (uploaded here), and the two index buffers.
    varne::RenderVertexBufferView transformedViews[3] = {};
    varne::RenderVertexBufferView rectangleViews[3] = {};
    varne::RenderIndexBufferView faceIndexView = {};
    varne::RenderIndexBufferView testIndexView = {};
    BufferPair rectanglePositions, rectangleTexcoords, rectangleColors;
    // Zero records bound where the workload has no buffer for a binding.
    BufferPair fallback;

    // Per-frame buffers and sets. The render words of each instance go with it, at its index.
    std::vector<ShaderDescription> instanceRenderParams;
    BufferPair renderIndicesPair, frameParamsPair, instanceRenderParamsPair;
    std::unique_ptr<BufferUploader> uploader;
    std::unique_ptr<RasterDescriptorSet> rasterSet;
    std::unique_ptr<TextureArrayDescriptorSet> textureArraySet;
    std::uint32_t textureArraySize = 0;
    std::unique_ptr<RSPVertexTestZDescriptorSet> vertexTestZSet;
    std::vector<std::uint32_t> writtenStamps;
    std::uint64_t lastVersion = ~0ull;
    bool lastReplacementsEnabled = true;
    bool versionSeen = false;

    // Without descriptor indexing.
    BufferPair tmemPoolPair;
    std::unique_ptr<TMEMPoolDescriptorSet> tmemPoolSet;
    const varne::RenderBuffer *tmemPoolBound = nullptr;
    std::vector<std::uint32_t> poolSlotStamps;    // the cache stamp last seen per slot
    std::vector<std::uint32_t> poolTextureStamps;  // the running stamp given per slot
    std::vector<const varne::RenderTexture *> poolSlotTextures;
    std::unique_ptr<varne::RenderTexture> tileDummy;
    bool tileDummyPending = false;
    std::vector<std::unique_ptr<TileTextureDescriptorSet>> tileSets;
    std::vector<TileSetKey> tileSetWrittenKeys;
    std::unordered_map<std::uint32_t, std::pair<const varne::RenderTexture *, std::uint32_t>> tileCopySlots;
    std::uint32_t runningStamp = 0;

    std::vector<BufferUploader *> savedUploaders;
};

}  // namespace QX64
