/*
 * Caches GPU render targets, the framebuffers built over them and a pool of scratch textures, so
 * that repeated requests reuse objects already made. Targets and bindings are looked up by a
 * 64-bit hash of their key, while pooled textures are matched by kind and size and then known by
 * an id. A binding keeps raw pointers to its targets, so removeTarget has to run before a bound
 * target is destroyed. Releasing a pool entry just marks it free and keeps its textures and
 * descriptor sets for the next user.
 */
#include "qx64/gpu/render_target_manager.hpp"

#include <xxhash.h>

namespace QX64 {

// The raw bytes of the whole object are hashed, any padding included. Keys must therefore be built
// with every byte defined, or equal-looking keys will miss each other.
uint64_t RenderTargetKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

uint64_t RenderTargetBindingKey::hash() const { return XXH3_64bits(this, sizeof(*this)); }

// An override registered for the key wins over the owned target unless ignoreOverrides is set,
// which reaches the owned target even while an override is active.
RenderTarget &RenderTargetManager::get(const RenderTargetKey &key, bool ignoreOverrides) {
    const uint64_t h = key.hash();
    if (!ignoreOverrides) {
        auto found = overrides.find(h);
        if (found != overrides.end()) return *found->second;
    }
    // The lookup inserts an empty slot for a new hash, which the next line fills. Multisampling
    // and HDR settings are read at that moment, so changing them later does not alter targets
    // already in the map.
    std::unique_ptr<RenderTarget> &slot = targets[h];
    if (!slot) slot = std::make_unique<RenderTarget>(key.address, key.usage, multisampling, usesHDR);
    return *slot;
}

void RenderTargetManager::setOverride(const RenderTargetKey &key, RenderTarget *target) {
    // The pointer is stored without ownership and replaces an earlier override for the same key.
    // The target must stay alive until removeOverride is called.
    overrides[key.hash()] = target;
}

void RenderTargetManager::removeOverride(const RenderTargetKey &key) { overrides.erase(key.hash()); }

// The target pointers matter only when the entry is first filled; on a later hit they are ignored
// and the stored framebuffers are returned.
RenderTargetBinding &RenderTargetBindingCache::get(const RenderTargetBindingKey &key, RenderTarget *colorTarget,
                                                   RenderTarget *depthTarget) {
    RenderTargetBinding &entry = entries[key.hash()];
    // A non-null target marks an entry as filled, so a binding with neither target is built again
    // on each call.
    if (entry.colorTarget != nullptr || entry.depthTarget != nullptr) return entry;

    entry.key = key;
    entry.colorTarget = colorTarget;
    entry.depthTarget = depthTarget;
    // Records which generation of each texture the framebuffers were built from, with 0 for an
    // absent target. No comparison is made here.
    entry.colorGeneration = colorTarget != nullptr ? colorTarget->generation : 0;
    entry.depthGeneration = depthTarget != nullptr ? depthTarget->generation : 0;
    // The description points into this array, so it has to outlive both createFramebuffer calls.
    const varne::RenderTexture *color[1] = {colorTarget != nullptr ? colorTarget->texture.get() : nullptr};
    varne::RenderFramebufferDesc desc;
    if (colorTarget != nullptr) {
        desc.colorAttachments = color;
        desc.colorAttachmentsCount = 1;
    }
    if (depthTarget != nullptr) desc.depthAttachment = depthTarget->texture.get();
    entry.framebuffer = device->createFramebuffer(desc);
    // The second framebuffer has the same attachments and differs in the read-only depth flag. A
    // colour-only binding leaves it unset.
    if (depthTarget != nullptr) {
        desc.depthAttachmentReadOnly = true;
        entry.readOnlyDepthFramebuffer = device->createFramebuffer(desc);
    }
    return entry;
}

// Erasing yields the next iterator, so the loop advances by hand only when nothing was erased. A
// null argument would match all bindings that lack a colour or a depth target.
void RenderTargetBindingCache::removeTarget(const RenderTarget *target) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.colorTarget == target || it->second.depthTarget == target) it = entries.erase(it);
        else ++it;
    }
}

// Reuses the first free entry of the same kind and rounded size, or creates one. The result stays
// marked in use until release or releaseAll.
RenderTexturePool::Entry *RenderTexturePool::acquire(RenderWorker *worker, bool isDepth, uint32_t width,
                                                     uint32_t height, bool usesHDR) {
    const uint32_t w = roundUp32(width);
    const uint32_t h = roundUp32(height);
    for (auto &[id, entry] : entries) {
        if (!entry.inUse && (entry.isDepth != 0) == isDepth && entry.width == w && entry.height == h) {
            entry.inUse = true;
            return &entry;
        }
    }
    const uint64_t id = nextId++;
    Entry &entry = entries[id];
    entry.id = id;
    entry.isDepth = isDepth ? 1 : 0;
    entry.width = w;
    entry.height = h;
    entry.inUse = true;

    // Both textures are written through convertSet as storage images, which needs these usage
    // flags.
    constexpr varne::RenderTextureFlags computeWritable =
        varne::RenderTextureFlag::STORAGE | varne::RenderTextureFlag::UNORDERED_ACCESS;
    const varne::RenderFormat valueFormat =
        isDepth ? varne::RenderFormat::R32_FLOAT : RenderTarget::colorBufferFormat(usesHDR);
    varne::RenderTextureDesc desc = varne::RenderTextureDesc::Texture2D(w, h, 1, valueFormat, computeWritable);
    desc.committed = true;
    entry.valueTexture = worker->device->createTexture(desc);
    // Size and flags carry over from the value texture, so mask and values line up texel for
    // texel.
    desc.format = varne::RenderFormat::R8_UINT;
    entry.maskTexture = worker->device->createTexture(desc);

    using varne::RenderTextureLayout;
    // Both descriptor sets are written once and stay valid for the entry's whole life, since its
    // textures are never replaced here.
    entry.drawSet = std::make_unique<FbChangesDrawDescriptorSet>(worker->device);
    auto *draw = entry.drawSet->descriptorSet.get();
    // One value texture fills both the colour and the depth slot, so the same set serves either
    // kind of entry.
    draw->setTexture(entry.drawSet->gColor, entry.valueTexture.get(), RenderTextureLayout::SHADER_READ);
    draw->setTexture(entry.drawSet->gDepth, entry.valueTexture.get(), RenderTextureLayout::SHADER_READ);
    draw->setTexture(entry.drawSet->gBoolean, entry.maskTexture.get(), RenderTextureLayout::SHADER_READ);
    entry.convertSet = std::make_unique<FbChangesOutputDescriptorSet>(worker->device);
    auto *convert = entry.convertSet->descriptorSet.get();
    // The same textures are bound here in GENERAL for writing and above in SHADER_READ, so a
    // layout transition is needed between the two uses.
    convert->setTexture(entry.convertSet->gOutputChangeColor, entry.valueTexture.get(), RenderTextureLayout::GENERAL);
    convert->setTexture(entry.convertSet->gOutputChangeDepth, entry.valueTexture.get(), RenderTextureLayout::GENERAL);
    convert->setTexture(entry.convertSet->gOutputChangeBoolean, entry.maskTexture.get(), RenderTextureLayout::GENERAL);
    return &entry;
}

RenderTexturePool::Entry *RenderTexturePool::find(uint64_t id) {
    auto found = entries.find(id);
    return found != entries.end() ? &found->second : nullptr;
}

void RenderTexturePool::release(uint64_t id) {
    if (Entry *entry = find(id)) entry->inUse = false;
}

void RenderTexturePool::releaseAll() {
    for (auto &[id, entry] : entries) entry.inUse = false;
}

const RasterInputLayout &rasterInputLayout() {
    using varne::RenderFormat;
    using varne::RenderInputSlotClassification;
    // Each attribute has its own tightly packed buffer slot: four floats make the stride of 16
    // bytes, two floats the stride of 8.
    static const RasterInputLayout layout = {
        {{0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
         {1, 8, RenderInputSlotClassification::PER_VERTEX_DATA},
         {2, 16, RenderInputSlotClassification::PER_VERTEX_DATA}},
        {{"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
         {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
         {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0}},
    };
    return layout;
}

}  // namespace QX64
