// The framebuffer renderer's per-frame data: the texture snapshot, the texture fields of the GPU
// tiles, the uploads of the per-frame buffers and the texture bindings of both schemes.
#include <algorithm>
#include <cstring>

#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace QX64 {

namespace {

namespace B = varne::RenderBufferFlag;
using Layout = varne::RenderTextureLayout;
using S = WorkloadDrawData;

// Marks a slot whose descriptor or pool bytes still have to be written. The stamp vectors are
// resized with this value, so slots that appear later start out unwritten, and clearing such a
// vector forces a rewrite of its slots.
constexpr std::uint32_t NotWritten = 0xFFFFFFFFu;
constexpr std::uint64_t FallbackBytes = 4096;
const std::uint8_t FallbackZeros[FallbackBytes] = {};

}  // namespace

// Gives a pair without a buffer the shared zero-filled one, so the raster set's bindings always
// name a buffer. It relies on the fallback having been uploaded by an earlier submit.
const varne::RenderBuffer *FramebufferRenderer::bufferOf(const BufferPair &pair) const {
    return pair.defaultBuffer != nullptr ? pair.defaultBuffer.get() : fallback.defaultBuffer.get();
}

// Copies what later steps need from the texture map inside the cache's read callback, so they work
// on one consistent state without going back to the map. The records hold plain pointers and own
// nothing: the textures and byte vectors must outlive their use in the upload. With a null cache
// the lists are left empty, with a slot count of 0.
void FramebufferRenderer::copyWorkloadLists(TextureCache *textureCache) {
    tileCopyBindings.clear();
    tileCopyBarriers.clear();
    snapshot.slots.clear();
    snapshot.freeSlots.clear();
    snapshot.slotCount = 0;
    if (textureCache == nullptr) return;
    textureCache->readTextureMap([this](const TextureMap &map) {
        const std::size_t count = map.textures.size();
        snapshot.slots.resize(count);
        for (std::size_t s = 0; s < count; ++s) {
            SlotRecord &r = snapshot.slots[s];
            r.stamp = s < map.versions.size() ? map.versions[s] : 0;
            const Texture *t = map.textures[s].get();
            r.decoded = t != nullptr ? t->texture.get() : nullptr;
            r.rawTMEM = t != nullptr ? t->tmem.get() : nullptr;
            // This is the address of the texture's byte vector, not a copy. The bytes are read
            // later, in addTMEMPoolUploads.
            r.rawBytes = t != nullptr ? &t->bytesTMEM : nullptr;
            const Texture *replacement = s < map.replacements.size() ? map.replacements[s] : nullptr;
            r.replacement = replacement != nullptr ? replacement->texture.get() : nullptr;
        }
        // The free list is copied because resolveTileCopyTextures pops slots from it; the cache's
        // own list must not change.
        snapshot.freeSlots = map.freeSlots;
        snapshot.slotCount = static_cast<std::uint32_t>(count);
        snapshot.version = map.changeCount;
        snapshot.replacementsEnabled = map.replacementMapEnabled;
    });
}

// Resets every tile to default values, then sets what the workload alone decides: the raw TMEM
// flag and the tile's position within its draw call. If several calls share a tile, the last one
// visited sets drawSlot.
void initialGPUTiles(const Workload &w, std::vector<GPUTile> &out) {
    out.assign(w.tiles.size(), GPUTile{});
    for (std::size_t i = 0; i < w.tiles.size(); ++i) {
        // Bit 8 marks a raw TMEM tile. resolveTileCopyTextures reads it back and drops it when a
        // replacement texture is found.
        if (w.tiles[i].rawTMEM) out[i].flags |= 8u;
    }
    // The stored counts may differ from the vector sizes, so each level of the walk takes the
    // smaller of the two.
    const std::size_t pairCount = std::min<std::size_t>(w.framebufferPairCount_, w.framebufferPairs.size());
    for (std::size_t p = 0; p < pairCount; ++p) {
        const FramebufferPair &pair = w.framebufferPairs[p];
        const std::size_t projectionCount = std::min<std::size_t>(pair.projectionCount, pair.projections.size());
        for (std::size_t j = 0; j < projectionCount; ++j) {
            const Projection &projection = pair.projections[j];
            const std::size_t callCount = std::min<std::size_t>(projection.drawCallCount, projection.drawCalls.size());
            for (std::size_t k = 0; k < callCount; ++k) {
                const DrawCall &call = projection.drawCalls[k];
                for (std::uint32_t slot = 0; slot < call.tileCount; ++slot) {
                    // The sum is made in 64 bits so that a large tileIndex cannot wrap round to a
                    // valid tile.
                    const std::uint64_t index = std::uint64_t(call.tileIndex) + slot;
                    if (index >= out.size()) break;
                    out[index].drawSlot = slot;
                }
            }
        }
    }
}

// Fills the texture fields of each valid tile from a tile copy or from the cache; invalid tiles
// keep their initial values. It must run after copyWorkloadLists, which clears the binding lists
// appended to here and supplies the free slots.
void FramebufferRenderer::resolveTileCopyTextures(std::span<const DrawCallTile> tiles, std::span<GPUTile> gpuTiles,
                                                  const TileCopyLookup &tileCopies, TextureCache *textureCache,
                                                  std::uint64_t frame) {
    const std::size_t count = std::min(tiles.size(), gpuTiles.size());
    for (std::size_t i = 0; i < count; ++i) {
        const DrawCallTile &tile = tiles[i];
        if (!tile.valid) continue;
        GPUTile &g = gpuTiles[i];
        if (tile.usesTileCopy) {
            const TileCopyTexture *copy = tileCopies ? tileCopies(tile.textureHash) : nullptr;
            // A tile whose copy cannot be found keeps the fields it came with and takes no slot.
            if (copy == nullptr || copy->texture == nullptr) continue;
            // A zero copy size falls back to the sampled size, and if that is zero too the scale
            // is 1. For example, a copy 640 wide for a tile 320 wide gives a tcScale of 2.
            const std::uint32_t tileWidth = tile.tileCopyWidth != 0 ? tile.tileCopyWidth : tile.sampleWidth;
            const std::uint32_t tileHeight = tile.tileCopyHeight != 0 ? tile.tileCopyHeight : tile.sampleHeight;
            g.tcScale[0] = tileWidth != 0 ? static_cast<float>(copy->copyWidth) / static_cast<float>(tileWidth) : 1.0f;
            g.tcScale[1] = tileHeight != 0 ? static_cast<float>(copy->copyHeight) / static_cast<float>(tileHeight) : 1.0f;
            g.ulScale[0] = copy->scaledS ? g.tcScale[0] : 1.0f;
            g.ulScale[1] = copy->scaledT ? g.tcScale[1] : 1.0f;
            std::copy_n(copy->texelShift, 2, g.texelShift);
            std::copy_n(copy->texelMask, 2, g.texelMask);
            std::uint32_t slot;
            // Each tile copy tile takes a slot of its own, even when two tiles share one copy.
            // Once the free list is empty, slots are added past the end: with slotCount at 10 the
            // tile gets slot 10 and the count becomes 11. slotCount can therefore exceed
            // snapshot.slots.size(), which is why later loops check both.
            if (!snapshot.freeSlots.empty()) {
                slot = snapshot.freeSlots.back();
                snapshot.freeSlots.pop_back();
            } else {
                slot = snapshot.slotCount++;
            }
            g.textureIndex = slot;
            // The copy is kept by pointer and must stay alive until upload has bound its texture.
            tileCopyBindings.push_back({copy, slot});
            tileCopyBarriers.push_back({copy->texture, Layout::SHADER_READ});
            g.textureDimensions[0] = static_cast<float>(copy->textureWidth);
            g.textureDimensions[1] = static_cast<float>(copy->textureHeight);
            g.textureDimensions[2] = 1.0f;
            // Clears the low five bits, keeps the rest, and stores the low three bits of copyMode
            // inverted: a copyMode of 1 is stored as 6, and 0 as 7.
            g.flags = (g.flags & ~0x1Fu) | ((copy->copyMode & 7u) ^ 7u);
            continue;
        }
        TextureLookup lookup;
        // Without a cache, the default values of the lookup go into the tile.
        if (textureCache != nullptr) textureCache->useTexture(tile.textureHash, frame, lookup);
        std::copy_n(lookup.scale, 2, g.tcScale);
        std::copy_n(lookup.scale, 2, g.ulScale);
        std::copy_n(lookup.dimensions, 3, g.textureDimensions);
        g.texelShift[0] = g.texelShift[1] = 0;
        g.texelMask[0] = g.texelMask[1] = 0xFFFFFFFFu;
        g.textureIndex = lookup.slot;
        // The raw TMEM bit survives only if the texture is not replaced, since a replacement is
        // sampled as an ordinary texture. A raw tile with mipmaps ends with 8 + 16 = 24 in its low
        // six bits; a replaced one with mipmaps ends with 2 + 16 = 18.
        const std::uint32_t ownFlag = lookup.replaced ? 0u : (g.flags & 8u);
        g.flags = (g.flags & ~0x3Fu) | (lookup.replaced ? 2u : 0u) | ownFlag | (lookup.hasMipmaps ? 16u : 0u) |
                  (lookup.halfShift ? 32u : 0u);
    }
}

// Gathers the per-frame buffers, submits them, and only then builds the views and descriptor sets,
// because submit may create or replace the buffers they name. The texture snapshot and the tiles'
// texture indices must be settled before this call.
void FramebufferRenderer::upload(RenderWorker *worker, const Workload &w) {
    varne::RenderDevice *dev = worker->device;
    if (uploader == nullptr) uploader = std::make_unique<BufferUploader>(dev);
    const WorkloadDrawData &d = w.drawData_;

    // The render words of each draw, read by the ubershader at its draw call's index (the
    // instance's `instanceIndex`): a run of pairs starts past the earlier pairs' draw calls, and
    // a fill can take two instances.
    std::uint32_t drawCalls = 0;
    // The array needs one more entry than the highest index used. Indices 0, 1, 1 and 4 give five
    // entries, and entries 2 and 3 keep their default values.
    for (std::size_t i = 0; i < instances.size() && i < renderIndices.size(); ++i)
        drawCalls = std::max(drawCalls, renderIndices[i].instanceIndex + 1);
    instanceRenderParams.assign(drawCalls, ShaderDescription{});
    for (std::size_t i = 0; i < instances.size() && i < renderIndices.size(); ++i) {
        const std::uint32_t type = instances[i].type;
        // Only these three instance types carry render words in their payload; other types leave
        // their entry at its default.
        if (type != IndexedTriangles && type != Triangles && type != Rectangle) continue;
        std::memcpy(&instanceRenderParams[renderIndices[i].instanceIndex], instances[i].payload, 20);
    }

    // The list is a member, so it outlives this call and its storage is reused on the next one.
    std::vector<BufferUploader::Upload> &uploads = lastUploads;
    uploads.clear();
    const auto add = [&](const void *bytes, std::uint64_t count, std::uint64_t stride, varne::RenderBufferFlags flags,
                         BufferPair &pair) {
        BufferUploader::Upload u;
        // An empty vector's data() has no dependable value, so an empty upload passes null and the
        // range 0 to 0.
        u.bytes = count > 0 ? bytes : nullptr;
        u.begin = 0;
        u.end = count;
        u.stride = stride;
        u.bufferFlags = flags;
        u.bufferPair = &pair;
        uploads.push_back(std::move(u));
    };
    add(renderIndices.data(), renderIndices.size(), sizeof(RenderIndices), B::STORAGE, renderIndicesPair);
    add(&frameParams, 1, sizeof(FrameParams), B::CONSTANT, frameParamsPair);
    add(instanceRenderParams.data(), instanceRenderParams.size(), sizeof(ShaderDescription), B::STORAGE,
        instanceRenderParamsPair);
    // The counts are whole vertices, not array elements: 12 position values make 3 vertices of 16
    // bytes each.
    add(d.rdpPositions.data(), d.rdpPositions.size() / 4, 16, B::VERTEX, rectanglePositions);
    add(d.rdpTexcoords.data(), d.rdpTexcoords.size() / 2, 8, B::VERTEX, rectangleTexcoords);
    add(d.rdpColors.data(), d.rdpColors.size() / 4, 16, B::VERTEX, rectangleColors);
    // Uploaded only while the fallback buffer doesn't exist, as 16 rows of 256 bytes. It carries
    // all three usage flags because it can stand in for a storage, vertex or index buffer.
    if (fallback.defaultBuffer == nullptr)
        add(FallbackZeros, FallbackBytes / 256, 256, B::STORAGE | B::VERTEX | B::INDEX, fallback);
    // This has to come before submit, since it appends requests to the same list. It also chooses
    // the pool textures that buildTileSets looks up later.
    if (!descriptorIndexing) addTMEMPoolUploads(dev, uploads);
    uploader->submit(worker, uploads);

    // The buffers exist now (submit grows them on this thread): views and sets can name them.
    const auto vertexView = [&](const OutputBuffer &out) {
        if (out.buffer == nullptr) return varne::RenderVertexBufferView{fallback.defaultBuffer.get(), FallbackBytes};
        return varne::RenderVertexBufferView{out.buffer.get(), static_cast<std::uint32_t>(out.capacity)};
    };
    transformedViews[0] = vertexView(d.outputs[S::OutPositions]);
    transformedViews[1] = vertexView(d.outputs[S::OutTexcoords]);
    transformedViews[2] = vertexView(d.outputs[S::OutColors]);
    const auto pairView = [&](const BufferPair &pair) {
        return varne::RenderVertexBufferView{pair.defaultBuffer.get(), static_cast<std::uint32_t>(pair.allocatedSize)};
    };
    rectangleViews[0] = pairView(rectanglePositions);
    rectangleViews[1] = pairView(rectangleTexcoords);
    rectangleViews[2] = pairView(rectangleColors);
    const BufferPair &faces = d.gpuSlots[S::TriIndices];
    if (faces.defaultBuffer != nullptr) {
        // The view covers only the indices in use, cut to whole 4-byte indices and never below
        // one. Ten indices in a 64-byte buffer give 40 bytes; an empty list gives 4.
        const std::uint64_t bytes = std::min<std::uint64_t>(faces.allocatedSize, d.triIndices.size() * 4) & ~3ull;
        faceIndexView = {faces.defaultBuffer.get(), static_cast<std::uint32_t>(std::max<std::uint64_t>(bytes, 4)),
                         varne::RenderFormat::R32_UINT};
    } else {
        faceIndexView = {fallback.defaultBuffer.get(), static_cast<std::uint32_t>(FallbackBytes), varne::RenderFormat::R32_UINT};
    }
    const OutputBuffer &testOut = d.outputs[S::OutIndices];
    // Unlike the face indices, this view has no fallback: without an output buffer it stays
    // default-constructed.
    testIndexView = testOut.buffer != nullptr
                        ? varne::RenderIndexBufferView{testOut.buffer.get(), static_cast<std::uint32_t>(testOut.capacity),
                                                       varne::RenderFormat::R32_UINT}
                        : varne::RenderIndexBufferView{};

    if (rasterSet == nullptr)
        rasterSet = std::make_unique<RasterDescriptorSet>(shaderLibrary, dev->getCapabilities().raytracing, dev);
    // The set is created once, but its buffers are bound again on every call, because a pair may
    // hold a new buffer after it has grown.
    varne::RenderDescriptorSet &rs = *rasterSet->descriptorSet;
    rs.setBuffer(rasterSet->FrParams, frameParamsPair.defaultBuffer.get(), sizeof(FrameParams));
    rs.setBuffer(rasterSet->instanceRDPParams, bufferOf(d.gpuSlots[S::RenderParams]));
    rs.setBuffer(rasterSet->RDPTiles, bufferOf(d.gpuSlots[S::TileUploadRecords]));
    rs.setBuffer(rasterSet->GPUTiles, bufferOf(d.gpuSlots[S::TileGPURecords]));
    rs.setBuffer(rasterSet->instanceRenderIndices, renderIndicesPair.defaultBuffer.get());
    rs.setBuffer(rasterSet->DynamicRenderParams, instanceRenderParamsPair.defaultBuffer.get());
    if (descriptorIndexing) updateTextureArray(dev);

    const varne::RenderBuffer *screen = d.outputs[S::OutPositions].buffer.get();
    // The test pass reads positions and faces and writes indices, so its set is written only when
    // all three buffers exist.
    if (screen != nullptr && testOut.buffer != nullptr && faces.defaultBuffer != nullptr) {
        if (vertexTestZSet == nullptr) vertexTestZSet = std::make_unique<RSPVertexTestZDescriptorSet>(dev);
        vertexTestZSet->descriptorSet->setBuffer(vertexTestZSet->screenPos, screen);
        vertexTestZSet->descriptorSet->setBuffer(vertexTestZSet->srcFaceIndices, faces.defaultBuffer.get());
        vertexTestZSet->descriptorSet->setBuffer(vertexTestZSet->dstFaceIndices, testOut.buffer.get());
    }
    if (!descriptorIndexing) buildTileSets(dev, w);
    // Stored last because updateTextureArray and addTMEMPoolUploads compare the snapshot with the
    // previous values. Moving this up would hide changes from them.
    lastVersion = snapshot.version;
    lastReplacementsEnabled = snapshot.replacementsEnabled;
    versionSeen = true;
}

// Keeps one descriptor per texture slot and rewrites only slots whose stamp has changed. Tile
// copies are written last, over whatever the slot held.
void FramebufferRenderer::updateTextureArray(varne::RenderDevice *dev) {
    const std::uint32_t slots = snapshot.slotCount;
    // Grows by about half to avoid a new set for every added texture: 10 slots give (30 + 3) / 2 =
    // 16 entries, and 0 slots give 1. A new set has no descriptors yet, so the stamps are cleared
    // with it.
    if (textureArraySet == nullptr || textureArraySize < slots + 1) {
        textureArraySize = (3 * slots + 3) / 2;
        textureArraySet = std::make_unique<TextureArrayDescriptorSet>(textureArraySize, dev);
        writtenStamps.clear();
    }
    // Switching replacements changes which texture a slot shows without changing its stamp, so
    // every slot must be written again.
    if (versionSeen && snapshot.replacementsEnabled != lastReplacementsEnabled) writtenStamps.clear();
    writtenStamps.resize(slots, NotWritten);
    varne::RenderDescriptorSet &set = *textureArraySet->descriptorSet;
    // The scan is skipped only when the map is unchanged and no slot is waiting to be written.
    if (!versionSeen || snapshot.version != lastVersion || writtenStamps.empty() ||
        std::find(writtenStamps.begin(), writtenStamps.end(), NotWritten) != writtenStamps.end()) {
        for (std::size_t s = 0; s < snapshot.slots.size() && s < writtenStamps.size(); ++s) {
            const SlotRecord &r = snapshot.slots[s];
            if (writtenStamps[s] == r.stamp) continue;
            // Order of preference: the replacement if enabled, then the decoded texture, then the
            // raw TMEM one.
            const varne::RenderTexture *t = snapshot.replacementsEnabled && r.replacement != nullptr ? r.replacement
                                            : r.decoded != nullptr                                 ? r.decoded
                                                                                                   : r.rawTMEM;
            // The stamp is not recorded here, so a slot without a texture is tried again on a
            // later scan.
            if (t == nullptr) continue;
            set.setTexture(textureArraySet->gTextures + static_cast<std::uint32_t>(s), t, Layout::SHADER_READ);
            writtenStamps[s] = r.stamp;
        }
    }
    for (const TileCopyBinding &b : tileCopyBindings) {
        set.setTexture(textureArraySet->gTextures + b.slot, b.copy->texture, Layout::SHADER_READ);
        // The slot now shows a tile copy, so it is marked unwritten. The next frame then restores
        // the slot's own texture even if its stamp is unchanged.
        if (b.slot < writtenStamps.size()) writtenStamps[b.slot] = NotWritten;
    }
}

// Keeps a CPU image of the pool with a fixed-size block per slot, refreshes the blocks whose stamp
// changed and requests their upload. It also records the texture each slot should bind, null
// meaning that the slot's data is in the pool.
void FramebufferRenderer::addTMEMPoolUploads(varne::RenderDevice *, std::vector<BufferUploader::Upload> &uploads) {
    if (versionSeen && snapshot.replacementsEnabled != lastReplacementsEnabled) poolSlotStamps.clear();
    // At least one slot is kept, so that the pool buffer exists even when there are no textures.
    const std::uint32_t slots = std::max<std::uint32_t>(1, snapshot.slotCount);
    if (tmemPoolImage.size() < std::size_t(slots) * TMEMPoolSlotBytes) tmemPoolImage.resize(std::size_t(slots) * TMEMPoolSlotBytes, 0);
    poolSlotStamps.resize(slots, NotWritten);
    poolTextureStamps.resize(slots, 0);
    poolSlotTextures.resize(slots, nullptr);
    tmemDirtyRanges.clear();
    if (!versionSeen || snapshot.version != lastVersion ||
        std::find(poolSlotStamps.begin(), poolSlotStamps.end(), NotWritten) != poolSlotStamps.end()) {
        for (std::size_t s = 0; s < snapshot.slots.size() && s < slots; ++s) {
            const SlotRecord &r = snapshot.slots[s];
            if (poolSlotStamps[s] == r.stamp) continue;
            poolSlotStamps[s] = r.stamp;
            // A fresh stamp changes the keys built in buildTileSets, so sets that held the slot's
            // earlier texture are rewritten.
            poolTextureStamps[s] = ++runningStamp;
            const varne::RenderTexture *t =
                snapshot.replacementsEnabled && r.replacement != nullptr ? r.replacement : r.decoded;
            poolSlotTextures[s] = t;
            // A slot with a decoded or replacement texture is sampled from that texture, so its
            // pool bytes are neither refreshed nor uploaded.
            if (t != nullptr) continue;
            std::uint8_t *dst = tmemPoolImage.data() + s * TMEMPoolSlotBytes;
            // Clearing the whole block first keeps the tail of a longer earlier texture from
            // showing behind a shorter one.
            std::memset(dst, 0, TMEMPoolSlotBytes);
            // An empty vector's data() may be null, which memcpy must never see, even for no bytes.
            if (r.rawBytes != nullptr && !r.rawBytes->empty())
                std::memcpy(dst, r.rawBytes->data(), std::min<std::size_t>(r.rawBytes->size(), TMEMPoolSlotBytes));
            tmemDirtyRanges.add(static_cast<std::uint32_t>(s));
        }
    }
    const std::uint32_t end = tmemDirtyRanges.end();
    const auto request = [&](std::uint64_t begin, std::uint64_t stop) {
        BufferUploader::Upload u;
        u.bytes = tmemPoolImage.data();
        u.begin = begin;
        u.end = stop;
        u.stride = TMEMPoolSlotBytes;
        u.bufferFlags = B::STORAGE;
        u.bufferPair = &tmemPoolPair;
        uploads.push_back(std::move(u));
    };
    // If the buffer can hold the last dirty slot, only the dirty ranges are sent. Otherwise it has
    // to be replaced, and everything from slot 0 is sent: with room for 8 slots and slot 9 dirty,
    // the request is 0 to 10, which also covers all that the old buffer held.
    if (tmemPoolPair.defaultBuffer != nullptr && tmemPoolPair.allocatedSize >= std::uint64_t(end) * TMEMPoolSlotBytes) {
        for (const DirtySlotRanges::Range &r : tmemDirtyRanges.ranges) request(r.begin, r.end);
    } else {
        request(0, std::max<std::uint32_t>(1, end));
    }
}

// Packs the textures and samplers of the draws into sets of eight bindings, shared by consecutive
// draws while they fit. For each instance it records the set's index and how the draw's tile slots
// map to bindings. It needs the pool buffer to exist and the slot textures chosen by
// addTMEMPoolUploads.
void FramebufferRenderer::buildTileSets(varne::RenderDevice *dev, const Workload &w) {
    if (tmemPoolSet == nullptr) tmemPoolSet = std::make_unique<TMEMPoolDescriptorSet>(dev);
    if (tmemPoolPair.defaultBuffer.get() != tmemPoolBound) {
        tmemPoolBound = tmemPoolPair.defaultBuffer.get();
        tmemPoolSet->descriptorSet->setBuffer(tmemPoolSet->gTMEMPool, tmemPoolBound);
    }
    if (tileDummy == nullptr) {
        tileDummy = dev->createTexture(varne::RenderTextureDesc::Texture2D(1, 1, 1, varne::RenderFormat::R8G8B8A8_UNORM));
        tileDummy->setName("Framebuffer Renderer Tile Dummy");
        // The new texture has no usable layout yet; recordUploadCommands sees this flag and
        // records the transition.
        tileDummyPending = true;
    }
    tileCopySlots.clear();
    // Tile copies get a new stamp on every call, so their keys never match those of an earlier
    // frame and their bindings are written again.
    for (const TileCopyBinding &b : tileCopyBindings) tileCopySlots[b.slot] = {b.copy->texture, ++runningStamp};

    const SamplerSet &linear = shaderLibrary->linearSamplers;
    const auto sampler = [&](std::uint32_t v) -> const varne::RenderSampler * {
        // Values 0 and 9 both mean clamp on both axes; the others are one above their index in the
        // sampler set.
        if (v == 0 || v == 9) return linear.clampClamp.get();
        return linear.entry(v - 1);
    };
    const WorkloadDrawData &d = w.drawData_;
    tileSetsUsed = 0;
    const std::size_t count = std::min(renderIndices.size(), instances.size());
    instanceTileSets.assign(instances.size(), 0);
    instanceTileBindings.assign(instances.size(), 0);
    // The set being filled: the key (sampler and texture stamp) and texture of each binding.
    TileSetKey open{};
    const varne::RenderTexture *openTextures[8] = {};
    std::uint32_t openUsed = 0;
    // Writes the open bindings into the next set, reusing sets from earlier frames and skipping
    // bindings whose key is already there. The textures in openTextures must still be those that
    // belong to the keys.
    const auto closeSet = [&]() {
        if (openUsed == 0) return;
        const std::uint32_t setIndex = tileSetsUsed++;
        if (tileSets.size() <= setIndex) {
            tileSets.push_back(std::make_unique<TileTextureDescriptorSet>(dev));
            TileSetKey none;
            // A real key uses at most 36 bits, so all ones matches none and every binding of a new
            // set gets written.
            none.fill(~0ull);
            tileSetWrittenKeys.push_back(none);
        }
        TileTextureDescriptorSet &set = *tileSets[setIndex];
        TileSetKey &written = tileSetWrittenKeys[setIndex];
        // Bindings no draw took hold the dummy, so that every binding the programs name is valid.
        for (std::uint32_t b = 0; b < 8; ++b) {
            // Key 0 stands for stamp 0 with sampler 0, the same key a draw gets for the dummy with
            // that sampler.
            const std::uint64_t key = b < openUsed ? open[b] : 0;
            if (written[b] == key) continue;
            set.descriptorSet->setTexture(set.gTileTexture[b], b < openUsed ? openTextures[b] : tileDummy.get(),
                                          Layout::SHADER_READ);
            set.descriptorSet->setSampler(set.gTileSampler[b], sampler(static_cast<std::uint32_t>(key & 15u)));
            written[b] = key;
        }
        openUsed = 0;
    };
    std::vector<std::size_t> waiting;  // the draws of the open set
    for (std::size_t i = 0; i < count; ++i) {
        const Instance &inst = instances[i];
        if (inst.type != IndexedTriangles && inst.type != Triangles && inst.type != Rectangle) continue;
        const RenderIndices &ri = renderIndices[i];
        const std::uint32_t drawFlags = inst.payload[4];
        const bool ownSamplers = (drawFlags & 0x80u) != 0;
        TileSetKey key{};
        const varne::RenderTexture *textures[8];
        for (std::uint32_t k = 0; k < 8; ++k) {
            const varne::RenderTexture *texture = tileDummy.get();
            std::uint32_t stamp = 0;
            std::uint32_t samplerIndex = ownSamplers ? 0 : tileSamplerIndex(drawFlags, k, 0);
            if (k < ri.rdpTileCount) {
                const std::size_t tile = std::size_t(ri.rdpTileIndex) + k;
                // A tile index past the records falls back to slot 0 instead of reading out of
                // bounds.
                std::uint32_t slot = 0;
                if (tile < d.tileGPURecords.size()) {
                    GPUTile g;
                    std::memcpy(&g, d.tileGPURecords[tile].bytes.data(), sizeof(g));
                    slot = g.textureIndex;
                }
                std::uint32_t nativeSampler = 0;
                if (tile < d.tileUploadRecords.size())
                    std::memcpy(&nativeSampler, d.tileUploadRecords[tile].bytes.data() + 60, 4);
                samplerIndex = tileSamplerIndex(drawFlags, k, nativeSampler);
                // Tile copies are looked up first because they may occupy a freed cache slot that
                // still has an entry in poolSlotTextures. A slot found in neither keeps the dummy
                // with stamp 0.
                const auto copy = tileCopySlots.find(slot);
                if (copy != tileCopySlots.end()) {
                    texture = copy->second.first;
                    stamp = copy->second.second;
                } else if (slot < poolSlotTextures.size() && poolSlotTextures[slot] != nullptr) {
                    texture = poolSlotTextures[slot];
                    stamp = poolTextureStamps[slot];
                }
            }
            textures[k] = texture;
            // The sampler takes the low four bits and the stamp the bits above: sampler 3 with
            // stamp 5 gives 83, and 83 & 15 gives 3 back. The sampler index must stay below 16 or
            // it would run into the stamp.
            key[k] = samplerIndex | (std::uint64_t(stamp) * 16);
        }
        // Each slot takes the open set's binding of the same key, or a free one; a draw that
        // finds too few free bindings closes the set and opens the next.
        std::uint32_t bindings = 0;
        // Two attempts are enough: the second starts with an empty set, and a draw needs at most
        // eight bindings.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The draw is placed in copies, so a failed attempt leaves the open set as it was for
            // the draws already in it.
            TileSetKey trial = open;
            std::uint32_t used = openUsed;
            const varne::RenderTexture *trialTextures[8];
            std::copy_n(openTextures, 8, trialTextures);
            bool fits = true;
            bindings = 0;
            for (std::uint32_t k = 0; k < 8 && fits; ++k) {
                std::uint32_t b = 0;
                while (b < used && trial[b] != key[k]) ++b;
                if (b == used) {
                    if (used == 8) {
                        fits = false;
                        break;
                    }
                    trial[used] = key[k];
                    trialTextures[used] = textures[k];
                    ++used;
                }
                // Three bits per slot hold the binding XORed with the slot number, so a draw whose
                // slots match their bindings gets 0. Slot 2 in binding 5 stores 7 << 6 = 448; XOR
                // with 2 again gives 5.
                bindings |= (b ^ k) << (3 * k);
            }
            if (fits) {
                open = trial;
                std::copy_n(trialTextures, 8, openTextures);
                openUsed = used;
                break;
            }
            // This must precede closeSet, which uses tileSetsUsed as the index of the set it
            // writes and then increments it.
            for (std::size_t j : waiting) instanceTileSets[j] = tileSetsUsed;
            waiting.clear();
            closeSet();
        }
        waiting.push_back(i);
        instanceTileBindings[i] = bindings;
    }
    // The last set is still open after the loop, so its draws get their index here. closeSet does
    // nothing if no draw opened a set.
    for (std::size_t j : waiting) instanceTileSets[j] = tileSetsUsed;
    closeSet();
}

// Records the frame's uploads in a fixed order: barriers before the copies, all copies, the
// workload uploaders' closing barriers, the optional passes that use their data, then this
// renderer's own closing barriers. The tile copies are made readable at the very end, after both
// passes.
void FramebufferRenderer::recordUploadCommands(RenderWorker *worker,
                                               std::span<BufferUploader *const> workloadUploaders,
                                               const std::function<void(varne::RenderCommandList *)> &vertexPasses,
                                               const std::function<void(RenderWorker *)> &worldPass) {
    varne::RenderCommandList *list = worker->commandList.get();
    std::vector<varne::RenderTextureBarrier> dummies;
    if (colorDummyPending && colorDummy != nullptr) dummies.push_back({colorDummy.get(), Layout::SHADER_READ});
    if (depthDummyPending && depthDummy != nullptr) dummies.push_back({depthDummy.get(), Layout::DEPTH_READ});
    if (tileDummyPending && tileDummy != nullptr) dummies.push_back({tileDummy.get(), Layout::SHADER_READ});
    // Each dummy needs its transition only once after creation, so the flags are cleared as soon
    // as the barriers are gathered.
    colorDummyPending = depthDummyPending = tileDummyPending = false;
    if (!dummies.empty())
        list->barriers(varne::RenderBarrierStage::GRAPHICS | varne::RenderBarrierStage::COMPUTE, nullptr, 0,
                       dummies.data(), static_cast<std::uint32_t>(dummies.size()));

    for (BufferUploader *u : workloadUploaders) u->commandListBeforeBarriers(worker);
    if (uploader != nullptr) uploader->commandListBeforeBarriers(worker);
    // Uploaders may share a destination (the match uploader's deltas are draw-data streams too):
    // one list of written buffers orders every repeat write behind the earlier one.
    std::vector<varne::RenderBuffer *> copied;
    for (BufferUploader *u : workloadUploaders) u->commandListCopyResources(worker, &copied);
    if (uploader != nullptr) uploader->commandListCopyResources(worker, &copied);
    for (BufferUploader *u : workloadUploaders) u->commandListAfterBarriers(worker);
    if (vertexPasses) vertexPasses(list);
    if (worldPass) worldPass(worker);
    if (uploader != nullptr) uploader->commandListAfterBarriers(worker);
    // The pointers are kept for waitForUploaders, so the uploaders must stay alive until it has
    // run.
    savedUploaders.assign(workloadUploaders.begin(), workloadUploaders.end());
    if (!tileCopyBarriers.empty())
        list->barriers(varne::RenderBarrierStage::GRAPHICS | varne::RenderBarrierStage::COMPUTE, nullptr, 0,
                       tileCopyBarriers.data(), static_cast<std::uint32_t>(tileCopyBarriers.size()));
}

// Waits for this renderer's uploader and the ones saved by the last recordUploadCommands, and
// returns true only if every wait succeeded. The saved list is then emptied, so a second call
// waits for the own uploader alone.
bool FramebufferRenderer::waitForUploaders() {
    bool complete = uploader == nullptr || uploader->wait();
    // wait() stands on the left of && so that it runs for every uploader, even after an earlier
    // one has failed.
    for (BufferUploader *u : savedUploaders) complete = u->wait() && complete;
    savedUploaders.clear();
    return complete;
}

}  // namespace QX64
