// The GPU image of one console framebuffer (colour image or depth buffer) at the output
// resolution: its texture, the resolved copy of a multisampled colour target, the views and
// framebuffers that bind them, the dummy colour attachment of depth-only passes, the downsampled
// copy for presentation and the descriptor sets through which passes read it.
#pragma once

#include <cstdint>
#include <memory>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "varne/render_interface.hpp"

namespace QX64 {

struct RenderTexturePoolEntry;

struct ResolutionScale {
    float x = 1.0f;
    float y = 1.0f;
    float reserved[2] = {};  // the record is 16 bytes wide where shaders read it
};

struct ScaledSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t misfit = 0;
};

class RenderTarget {
public:
    static constexpr uint32_t MaxTextureSize = 16384;
    static constexpr uint32_t ColorUsage = 1;
    static constexpr uint32_t DepthUsage = 2;

    RenderTarget(uint32_t address, uint32_t usage, const varne::RenderMultisampling &multisampling, bool usesHDR);
    ~RenderTarget();
    RenderTarget(const RenderTarget &) = delete;
    RenderTarget &operator=(const RenderTarget &) = delete;

    static varne::RenderFormat colorBufferFormat(bool usesHDR) {
        return usesHDR ? varne::RenderFormat::R16G16B16A16_UNORM : varne::RenderFormat::R8G8B8A8_UNORM;
    }
    static varne::RenderFormat depthBufferFormat() { return varne::RenderFormat::D32_FLOAT; }

    void releaseAll();
    // Grows the target to at least width x height; true when it was set up again.
    bool resize(RenderWorker *worker, uint32_t width, uint32_t height);
    void setupColor(RenderWorker *worker, uint32_t width, uint32_t height);
    void setupDepth(RenderWorker *worker, uint32_t width, uint32_t height);
    void setupDummy(RenderWorker *worker);

    // Colour-depth conversion of a rectangle of `source` (a target of the other usage).
    void copyFromTarget(RenderWorker *worker, RenderTarget *source, int32_t x, int32_t y, int32_t width, int32_t height,
                        const ShaderLibrary *library);
    void resolveFromTarget(RenderWorker *worker, RenderTarget *source, const ShaderLibrary *library);
    // Draws the texture of `set` into a rectangle of this target; `multisampledSource` picks the
    // averaging program.
    void copyFromTexture(RenderWorker *worker, TextureCopyDescriptorSet *set, uint32_t x, uint32_t y, uint32_t width,
                         uint32_t height, bool multisampledSource, const ShaderLibrary *library);
    // Draws rows converted from console RAM (a pool entry) into rows of this target.
    void drawFromTexture(RenderWorker *worker, RenderTexturePoolEntry *entry, uint32_t width, uint32_t rowCount,
                         uint32_t rowStart, const ShaderLibrary *library);
    void clearColorTarget(RenderWorker *worker);
    void clearDepthTarget(RenderWorker *worker);
    void downsample(RenderWorker *worker, const ShaderLibrary *library);
    void resolveTarget(RenderWorker *worker, const ShaderLibrary *library);
    // After anything drew into the target: the resolved and downsampled copies are made again.
    void markResolveNeeded() {
        resolveNeeded = true;
        ++contentsVersion;
    }

    varne::RenderTexture *getResolvedTexture() const {
        return resolvedTexture ? resolvedTexture.get() : texture.get();
    }
    varne::RenderTextureView *getResolvedTextureView() const {
        return resolvedTextureView ? resolvedTextureView.get() : textureView.get();
    }
    bool isEmpty() const { return texture == nullptr; }
    bool isDepth() const { return usage == DepthUsage; }

    static ScaledSize computeScaledSize(uint32_t width, uint32_t height, ResolutionScale scale);
    static ResolutionScale evenResolutionScale(ResolutionScale scale, uint32_t width);

    uint32_t address = 0;
    uint32_t usage = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    varne::RenderFormat format = varne::RenderFormat::UNKNOWN;
    varne::RenderMultisampling multisampling;
    bool usesHDR = false;
    // Views are declared after the textures they view, so that they are destroyed first.
    std::unique_ptr<varne::RenderTexture> texture;
    std::unique_ptr<varne::RenderTextureView> textureView;
    std::unique_ptr<varne::RenderTexture> resolvedTexture;
    std::unique_ptr<varne::RenderTextureView> resolvedTextureView;
    std::unique_ptr<varne::RenderTexture> dummyTexture;
    std::unique_ptr<varne::RenderTexture> downsampledTexture;
    uint32_t downsampledMultiplier = 0;
    uint64_t downsampledVersion = 0;  // contentsVersion the downsampled texture was made from
    std::unique_ptr<varne::RenderFramebuffer> framebuffer;
    std::unique_ptr<varne::RenderFramebuffer> resolvedFramebuffer;
    std::unique_ptr<RenderTargetCopyDescriptorSet> depthColorCopySet;
    std::unique_ptr<TextureCopyDescriptorSet> resolveSet;
    std::unique_ptr<BoxFilterDescriptorSet> downsampleSet;
    std::unique_ptr<TextureCopyDescriptorSet> resolvedTextureSet;
    std::unique_ptr<FbReadbackInputDescriptorSet> readbackSet;
    ResolutionScale resolutionScale;
    uint32_t downsampleMultiplier = 1;
    uint32_t misalignX = 0;
    uint32_t invMisalignX = 0;
    bool resolveNeeded = false;
    uint64_t generation = 0;
    uint64_t contentsVersion = 0;  // counts the writes into the target's images
    // No other target of the process has it, however many were freed before: tells this one
    // from a later target made at the address it leaves.
    const uint64_t serial = nextSerial();

private:
    static uint64_t nextSerial();
    void setup(RenderWorker *worker, uint32_t width, uint32_t height, bool depth);
    void makeFramebuffer(RenderWorker *worker);
    void makeResolvedFramebuffer(RenderWorker *worker);
};

}  // namespace QX64
