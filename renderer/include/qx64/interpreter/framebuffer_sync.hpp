#pragma once
// Rendering a workload's framebuffer pairs at once on the thread that runs the display lists,
// with the results copied back into console RAM before the game goes on (render to RAM). It owns
// the GPU side the interpreter uses for that: render targets and their bindings, the texture pool
// for console-RAM uploads, a framebuffer renderer and the readback buffers of every framebuffer.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qx64/gpu/cpu_write_texels.hpp"
#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/gpu/framebuffer_transfer.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/interpreter/deferred_readback.hpp"
#include "qx64/interpreter/framebuffer_operations.hpp"
#include "qx64/interpreter/framebuffer_sync_services.hpp"
#include "qx64/textures/draw_descriptor_sets.hpp"

namespace QX64 {

class TextureUploadQueue;

class State;
class Workload;
class TextureCache;
struct Framebuffer;
struct FramebufferPair;

class FramebufferSync : public ReadbackBuffers {
public:
    using Services = FramebufferSyncServices;

    explicit FramebufferSync(const Services& services);
    ~FramebufferSync() override;
    FramebufferSync(const FramebufferSync&) = delete;
    FramebufferSync& operator=(const FramebufferSync&) = delete;

    // The GPU record of one console framebuffer: its transfers and how many of its rows were
    // uploaded from RAM into its colour and into its depth target (an address drawn as both has
    // two targets, each of which takes RAM once).
    struct Record {
        FramebufferTransfer transfer;
        std::uint32_t uploadedRows = 0;
        std::uint32_t depthUploadedRows = 0;
        // The colour target a pass drew last: (width, pixel size) of its key; the width of the
        // depth target's key.
        bool hasColorTarget = false;
        std::uint32_t colorTargetWidth = 0;
        std::uint8_t colorTargetSiz = 0;
        bool hasDepthTarget = false;
        std::uint32_t depthTargetWidth = 0;
        // Which of its targets the passes drew last (1 colour, 2 depth, 0 both agree) and where,
        // in the order the passes run: what the other target must copy before it is drawn. The
        // only record of it here: the framebuffer operations read and change it through their
        // context, and the manager's Framebuffer does not hold it.
        std::uint32_t newestTag = 0;
        FixedPointRect newestRect;
        std::uint32_t& uploaded(std::uint32_t usage) {
            return usage == RenderTarget::DepthUsage ? depthUploadedRows : uploadedRows;
        }
        void targetsAgree() {
            newestTag = 0;
            newestRect.makeNull();
        }
    };

    // The flush's whole render-to-RAM step over the workload: target preparation, the runs of
    // pairs that later pairs need in RAM, and the last run (deferred when configured).
    // Names each pair's textures (State::loadWorkloadTextures through `cache` at `frame`) right
    // before the pairs up to it are rendered.
    void renderWorkload(State& state, Workload& workload, const std::vector<bool>& pairNeedsRAMSync,
                        TextureUploadQueue* cache = nullptr, std::uint64_t frame = 0);

    // After an MSAA change: every target, binding and the dummy depth target are made again
    // with the new sample count (their contents come from RAM again).
    void setMultisampling(const varne::RenderMultisampling& multisampling);

    // Parts of renderWorkload, in the order it uses them.
    void beginFlush();
    void beginRun(float extendedScale);
    bool collectFramebufferPairTargets(State& state, const Workload& workload, std::uint32_t pairIndex);
    bool prepareFramebufferPairTargets(State& state, const Workload& workload, std::uint32_t pairIndex);
    void resizeCollectedTargets(bool any);
    void renderFramebufferPairs(State& state, Workload& workload, std::uint32_t upTo, bool deferredReadback);

    // At the start of a display list after a synchronous render: framebuffers whose RAM the CPU
    // changed have the changed pixels uploaded (kind-1 operations that the next pairs apply to
    // their targets) and their RAM uploaded again before they are drawn next; one whose CPU-written
    // bytes reach a quarter of its drawn bytes is dropped instead, so that loads from it read RAM.
    // False (nothing done) while deferred readbacks are pending.
    bool syncWithRAM(State& state);

    Record& record(std::uint32_t address) { return records[address]; }
    RenderTarget* depthDummyTarget() { return depthDummy.get(); }

    // Readback buffers, for the deferred readback.
    bool hasUnreadReadback(std::uint32_t address) const override;
    bool readbackReady(std::uint32_t address) const override;
    void waitForReadbacks() override;
    void skipReadback(std::uint32_t address) override;
    bool writeReadbackRows(std::uint32_t address, std::uint32_t width, std::uint32_t firstRow, std::uint32_t endRow,
                           std::uint8_t* image) override;

    Services services;
    RenderTargetManager targets;
    RenderTargetBindingCache bindings;
    RenderTexturePool texturePool;
    // The textures of CPU writes, kept until the run that applies them has executed.
    RenderTexturePool cpuWriteTextures;
    // Their texels on the way to the operations of the writes, by framebuffer address (one
    // syncWithRAM).
    std::unordered_map<std::uint32_t, CPUWriteTexelReadback> texelReadbacks;
    FramebufferRenderer renderer;
    FramebufferOperations operations;
    std::unordered_map<std::uint32_t, Record> records;
    std::uint32_t firstUnrendered = 0;
    std::uint32_t passCount = 0;
    bool listOpen = false;
    bool workerPending = false;  // executed without waiting (deferred readbacks)
    std::uint64_t runsExecuted = 0;  // command lists executed, over the renderer's life

private:
    // The pair in hand, as collectFramebufferPairTargets and prepareFramebufferPairTargets leave it.
    struct Current {
        Framebuffer* color = nullptr;
        Framebuffer* depth = nullptr;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        std::uint32_t colorWidth = 0, colorTop = 0, colorBottom = 0;
        std::uint32_t depthWidth = 0, depthTop = 0, depthBottom = 0;
    } current;
    std::uint32_t largestWidth = 0, largestHeight = 0;
    std::vector<std::pair<RenderTarget*, RenderTarget*>> gathered;  // (colour, depth or dummy)
    std::unordered_set<RenderTarget*> grown;
    std::unique_ptr<RenderTarget> depthDummy;
    std::uint32_t readbackSequence = 0;

    // The workload's vertex streams and matrices, uploaded once per workload; the vertex passes
    // run in the first run that records its uploads.
    std::unique_ptr<BufferUploader> streamUploader, matrixUploader;
    // The GPU tiles once each run has named their textures (after the streams went up).
    std::unique_ptr<BufferUploader> tileUploader;
    std::unique_ptr<DrawDescriptorSets> drawSets;
    BufferPair viewProjPair, worldPair;
    bool vertexPassesPending = false;
    // The streams went up without vertex passes (a frame of RDP rectangles only).
    bool streamsPending = false;
    void prepareVertexPasses(Workload& workload);

    void uploadRAMRows(State& state, Framebuffer& fb, RenderTarget& target, std::uint32_t usage);
    // Copies a rectangle (target pixels) between two colour targets at the same place.
    void copyColorRect(RenderTarget& destination, RenderTarget& source, std::int32_t x, std::int32_t y,
                       std::int32_t w, std::int32_t h);
    std::unordered_map<const RenderTarget*, std::pair<std::uint64_t, std::unique_ptr<TextureCopyDescriptorSet>>>
        colorCopySets;  // per source target, with the generation it was written for
    // The target under key when it exists and holds a texture.
    RenderTarget* findTarget(const RenderTargetKey& key);
    // Step 6 of a run for the pair in hand: the RAM and target copies its targets need, its pass,
    // its modified rectangles and the copies of its rows into the readback buffers. Returns the
    // readbacks it recorded (ColorReadback, DepthReadback), which the run copies into RAM.
    static constexpr std::uint8_t ColorReadback = 1, DepthReadback = 2;
    std::uint8_t recordPass(State& state, const FramebufferPair& pair, std::int32_t pass);
    void endRun(bool deferLast);
};

}  // namespace QX64
