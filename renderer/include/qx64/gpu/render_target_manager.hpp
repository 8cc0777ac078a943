// The render targets of console framebuffers by key, with temporary overrides; the framebuffers
// that bind pairs of colour and depth targets; the pool of compute-writable texture pairs into
// which console-RAM pixels are converted; and the vertex input layout of the raster pipelines.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "varne/render_interface.hpp"

namespace QX64 {

// Compared and hashed as its 16 raw bytes.
struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t pixelSize = 0;
    uint32_t usage = 0;  // 1 colour, 2 depth

    RenderTargetKey() = default;
    RenderTargetKey(uint32_t address, uint32_t width, uint32_t pixelSize, uint32_t usage)
        : address(address), width(width), pixelSize(pixelSize), usage(usage) {}
    bool isNull() const { return width == 0 || usage == 0; }
    uint64_t hash() const;
};
static_assert(sizeof(RenderTargetKey) == 16);

class RenderTargetManager {
public:
    RenderTargetManager() = default;
    RenderTargetManager(const RenderTargetManager &) = delete;
    RenderTargetManager &operator=(const RenderTargetManager &) = delete;

    // The target of the key (an override unless `ignoreOverrides`); a new one is empty until the
    // caller resizes it.
    RenderTarget &get(const RenderTargetKey &key, bool ignoreOverrides = false);
    void setOverride(const RenderTargetKey &key, RenderTarget *target);
    void removeOverride(const RenderTargetKey &key);
    void setMultisampling(const varne::RenderMultisampling &record) { multisampling = record; }
    void setUsesHDR(bool flag) { usesHDR = flag; }
    void destroyAll() { targets.clear(); }

    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets;
    std::unordered_map<uint64_t, RenderTarget *> overrides;
    varne::RenderMultisampling multisampling;
    bool usesHDR = false;
};

// The caller's key of a binding: the colour target's key, the depth target's key (or zeros) and
// one further word.
struct RenderTargetBindingKey {
    RenderTargetKey color;
    RenderTargetKey depth;
    uint32_t extra = 0;
    uint64_t hash() const;
};
static_assert(sizeof(RenderTargetBindingKey) == 36);

struct RenderTargetBinding {
    RenderTargetBindingKey key;
    RenderTarget *colorTarget = nullptr;
    RenderTarget *depthTarget = nullptr;
    std::unique_ptr<varne::RenderFramebuffer> framebuffer;
    std::unique_ptr<varne::RenderFramebuffer> readOnlyDepthFramebuffer;
    uint64_t colorGeneration = 0;
    uint64_t depthGeneration = 0;
};

class RenderTargetBindingCache {
public:
    explicit RenderTargetBindingCache(varne::RenderDevice *device) : device(device) {}
    RenderTargetBindingCache(const RenderTargetBindingCache &) = delete;
    RenderTargetBindingCache &operator=(const RenderTargetBindingCache &) = delete;

    // The entry of the key; built from the given targets when new, else returned unchanged.
    RenderTargetBinding &get(const RenderTargetBindingKey &key, RenderTarget *colorTarget, RenderTarget *depthTarget);
    // Erases every entry that binds the target.
    void removeTarget(const RenderTarget *target);
    void clear() { entries.clear(); }

    varne::RenderDevice *device = nullptr;
    std::unordered_map<uint64_t, RenderTargetBinding> entries;
};

struct RenderTexturePoolEntry {
    uint64_t id = 0;
    uint32_t isDepth = 0;
    uint32_t width = 0;   // multiples of 32
    uint32_t height = 0;
    std::unique_ptr<varne::RenderTexture> valueTexture;
    std::unique_ptr<varne::RenderTexture> maskTexture;
    std::unique_ptr<FbChangesDrawDescriptorSet> drawSet;
    std::unique_ptr<FbChangesOutputDescriptorSet> convertSet;
    bool inUse = false;
};

class RenderTexturePool {
public:
    using Entry = RenderTexturePoolEntry;

    RenderTexturePool() = default;
    RenderTexturePool(const RenderTexturePool &) = delete;
    RenderTexturePool &operator=(const RenderTexturePool &) = delete;

    // A free pair of the kind and size (rounded up to 32), or a new one.
    Entry *acquire(RenderWorker *worker, bool isDepth, uint32_t width, uint32_t height, bool usesHDR);
    Entry *find(uint64_t id);
    void release(uint64_t id);
    void releaseAll();

    static uint32_t roundUp32(uint32_t value) { return ((value - 1) & ~31u) + 32; }

    uint64_t nextId = 1;
    std::map<uint64_t, Entry> entries;
};

// The vertex input layout of the raster pipelines: positions, texture coordinates and colours in
// three slots.
struct RasterInputLayout {
    varne::RenderInputSlot slots[3];
    varne::RenderInputElement elements[3];
};
const RasterInputLayout &rasterInputLayout();

}  // namespace QX64
