#pragma once
// The GPU half of the framebuffer operations queued with framebuffer pairs: console-RAM pixels
// written into a render target (kind 1), a region of a render target copied into a tile-copy
// texture (kind 2) and a tile copy re-read as another pixel size or format (kind 3). Preparation
// sizes the tile copies and their textures; recording puts the operations on a command list
// before the pair's draw calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/gpu/framebuffer_transfer.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/interpreter/framebuffer_manager.hpp"

namespace QX64 {

class RDRAMCopyBuffer;
class ShaderLibrary;

class FramebufferOperations {
public:
    // The textures of one tile copy (the manager's TileCopy holds its bookkeeping).
    struct TileCopyGPU {
        std::unique_ptr<varne::RenderTexture> texture;
        std::unique_ptr<varne::RenderTextureView> view;
        std::unique_ptr<varne::RenderFramebuffer> framebuffer;  // copies (kind 2) only
        varne::RenderFormat format = varne::RenderFormat::UNKNOWN;
        TileCopyTexture binding;  // what the GPU tiles sample
    };

    // Which target of an image holds contents its other target lacks (RenderTarget usage, 0 when
    // none does) and the rectangle drawn there, in target pixels: the one record of that fact,
    // which the operations read and change where it is kept.
    struct NewestContents {
        std::uint32_t &tag;
        FixedPointRect &rect;
    };

    // What recording reaches besides the operations themselves.
    struct Context {
        RenderWorker* worker = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        FramebufferManager* framebufferManager = nullptr;
        RenderTargetManager* targetManager = nullptr;
        RenderTexturePool* texturePool = nullptr;
        // The pool the interpreter uploaded the CPU writes of RAM-to-target operations into; null
        // for another consumer, which writes the texels the operations carry into texturePool.
        RenderTexturePool* ramWriteTextures = nullptr;
        const RDRAMCopyBuffer* ramCopies = nullptr;  // the workload's stored console-RAM copies
        // The TMEM image (one-dimensional, one byte per texel) of the texture the texture cache
        // holds for a palette hash, or null; without one a reinterpretation reads a zero palette.
        std::function<varne::RenderTexture*(std::uint64_t paletteHash)> paletteTexture;
        ResolutionScale scale;
        // Where an image's newest contents are recorded; unset, its record in the manager keeps
        // them (`renderTargetTag`, `modifiedRect`). Rendering to RAM keeps them in pass order, with
        // 0 meaning that its targets agree.
        std::function<NewestContents(Framebuffer &)> newestContents;
    };

    // Kind 3 → prepareReinterpretation, kind 2 → prepareTileCopy; kind 1 needs nothing.
    void prepareOperations(const Context& context, const std::vector<FramebufferOperation>& operations,
                           std::unordered_set<RenderTarget*>& touchedTargets);
    void recordOperations(const Context& context, const std::vector<FramebufferOperation>& operations);
    void prepareAndRecordOperations(const Context& context, const std::vector<FramebufferOperation>& operations,
                                    std::unordered_set<RenderTarget*>& touchedTargets);
    void resetReinterpretationCount() { reinterpretationCount = 0; }
    // The upload buffers of CPU-write texels; released once the commands that read them ran.
    void releaseRAMWriteUploads() { ramWriteUploads.clear(); }
    // Destroys the tile-copy textures, the descriptor sets (which name render targets by address
    // and may outlive them) and the refill transfers, when the render targets are discarded; a
    // later operation makes what it needs again. The caller makes sure no submitted work uses them.
    void releaseGPUObjects();

    void prepareTileCopy(const Context& context, const FramebufferOperation& op,
                         std::unordered_set<RenderTarget*>& touchedTargets);
    void prepareReinterpretation(const Context& context, const FramebufferOperation& op);

    // The texture of a tile copy as the GPU tiles bind it, or null.
    const TileCopyTexture* tileCopyTexture(std::uint64_t id) const;
    TileCopyLookup lookup() const {
        return [this](std::uint64_t id) { return tileCopyTexture(id); };
    }

    std::unordered_map<std::uint64_t, TileCopyGPU> textures;
    std::uint32_t reinterpretationCount = 0;

private:
    // Releases a texture that is too small and makes a missing one; true when one was made.
    bool ensureTexture(const Context& context, TileCopy& copy, TileCopyGPU& gpu, bool storage);
    void recordRAMToTarget(const Context& context, const FramebufferOperation& op);
    void recordTileCopy(const Context& context, const FramebufferOperation& op);
    void recordReinterpretation(const Context& context, const FramebufferOperation& op);
    void refillTarget(const Context& context, Framebuffer& fb, RenderTarget& target, std::uint32_t usage);
    static NewestContents newestContentsOf(const Context& context, Framebuffer& fb);

    std::vector<std::unique_ptr<FbReinterpretDescriptorSet>> reinterpretationSets;
    std::unordered_map<const RenderTarget*, std::pair<std::uint64_t, std::unique_ptr<TextureCopyDescriptorSet>>>
        copySets;  // per source target, with the target generation it was written for
    // The transfers of refills, kept as long as the recorded commands may read their buffers.
    std::unordered_map<std::uint32_t, FramebufferTransfer> refillTransfers;
    std::unique_ptr<varne::RenderTexture> dummyPalette;  // 4096 zero bytes of TLUT
    std::unique_ptr<varne::RenderBuffer> dummyPaletteUpload;
    std::vector<std::unique_ptr<varne::RenderBuffer>> ramWriteUploads;
};

}  // namespace QX64
