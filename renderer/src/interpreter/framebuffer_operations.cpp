/*
 * Turns a list of framebuffer operations into GPU work in two passes. The prepare pass sizes the
 * tile copy textures and the render targets, and the record pass writes the barriers, draws and
 * dispatches into the worker's command list. The passes meet in two maps keyed by copy id: the
 * framebuffer manager's tile copies, which hold sizes and flags, and the textures held here.
 * Preparation has to come first, because recording skips a copy that has no texture or is marked
 * invalid. A reinterpretation takes an earlier copy as its source and writes a new copy under its
 * own id, so list order matters in both passes.
 */
#include "qx64/interpreter/framebuffer_operations.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qx64/gpu/cpu_write_texels.hpp"
#include "qx64/gpu/framebuffer_transfer.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/textures/draw_data.hpp"

namespace QX64 {

using varne::RenderTextureLayout;

namespace {

constexpr std::uint32_t MaxSize = RenderTarget::MaxTextureSize;

std::uint32_t scaledExtent(double value, std::uint32_t low) {
    const long rounded = std::lround(value);
    return static_cast<std::uint32_t>(std::clamp<long>(rounded, low, MaxSize));
}

void barrier(RenderWorker* worker, varne::RenderBarrierStages stages, varne::RenderTexture* texture,
             RenderTextureLayout layout) {
    varne::RenderTextureBarrier b{texture, layout};
    worker->commandList->barriers(stages, nullptr, 0, &b, 1);
}

}  // namespace

// The counter indexes reinterpretationSets, so it returns to zero together with the vector.
void FramebufferOperations::releaseGPUObjects() {
    textures.clear();
    copySets.clear();
    reinterpretationSets.clear();
    reinterpretationCount = 0;
    refillTransfers.clear();
    ramWriteUploads.clear();
}

// Operations are walked in list order because a reinterpretation looks up the texture that its
// source copy receives here. RAM writes need no preparation. On return touchedTargets also holds
// the targets that were resized, whose contents have to be drawn again.
void FramebufferOperations::prepareOperations(const Context& context, const std::vector<FramebufferOperation>& ops,
                                              std::unordered_set<RenderTarget*>& touchedTargets) {
    for (const FramebufferOperation& op : ops) {
        if (op.kind == FramebufferOperation::Reinterpret) {
            prepareReinterpretation(context, op);
        } else if (op.kind == FramebufferOperation::TileCopy) {
            prepareTileCopy(context, op, touchedTargets);
        }
    }
}

void FramebufferOperations::prepareAndRecordOperations(const Context& context,
                                                       const std::vector<FramebufferOperation>& ops,
                                                       std::unordered_set<RenderTarget*>& touchedTargets) {
    // Descriptor sets made for an earlier batch are handed out again from the first one.
    reinterpretationCount = 0;
    prepareOperations(context, ops, touchedTargets);
    recordOperations(context, ops);
}

// Makes sure the copy has a texture that is large enough and in the right format, then refreshes
// the binding that samplers use. Returns true only when a texture was created. An existing texture
// is kept when the copy shrinks, and is replaced when either side outgrows the allocation or the
// format differs, for instance after the HDR setting changes.
bool FramebufferOperations::ensureTexture(const Context& context, TileCopy& copy, TileCopyGPU& gpu, bool storage) {
    const varne::RenderFormat format = storage ? varne::RenderFormat::R32G32B32A32_FLOAT
                                               : RenderTarget::colorBufferFormat(context.shaderLibrary->usesHDR);
    if (gpu.texture != nullptr &&
        (copy.allocatedWidth < copy.width || copy.allocatedHeight < copy.height || gpu.format != format)) {
        // The framebuffer and the view refer to the texture, so they go before it. The null
        // framebuffer also makes the code below build a new one for the new texture.
        gpu.framebuffer.reset();
        gpu.view.reset();
        gpu.texture.reset();
    }
    bool made = false;
    if (gpu.texture == nullptr) {
        copy.allocatedWidth = RenderTexturePool::roundUp32(copy.width);
        copy.allocatedHeight = RenderTexturePool::roundUp32(copy.height);
        // A reinterpretation's destination is written by a compute pass in a float format.
        const varne::RenderTextureFlags flags =
            storage ? varne::RenderTextureFlag::STORAGE : varne::RenderTextureFlag::RENDER_TARGET;
        gpu.texture = context.worker->device->createTexture(
            varne::RenderTextureDesc::Texture2D(copy.allocatedWidth, copy.allocatedHeight, 1, format, flags));
        gpu.texture->setName("Tile Copy #" + std::to_string(copy.id));
        varne::RenderTextureViewDesc view;
        view.format = format;
        view.dimension = varne::RenderTextureViewDimension::TEXTURE_2D;
        gpu.view = gpu.texture->createTextureView(view);
        gpu.format = format;
        copy.newTexture = true;
        made = true;
    }
    // Storage textures are written by a compute pass and need no framebuffer. For the others it
    // lives as long as the texture does.
    if (!storage && gpu.framebuffer == nullptr) {
        varne::RenderFramebufferDesc desc;
        const varne::RenderTexture* color[1] = {gpu.texture.get()};
        desc.colorAttachments = color;
        desc.colorAttachmentsCount = 1;
        gpu.framebuffer = context.worker->device->createFramebuffer(desc);
    }
    // Filled in on every call, even if the texture was kept, because the copy's size, shift and
    // mask can change without a new allocation. Both the allocated and the used size are passed
    // on, since the copy may fill just part of the texture.
    TileCopyTexture& b = gpu.binding;
    b.texture = gpu.texture.get();
    b.view = gpu.view.get();
    b.textureWidth = copy.allocatedWidth;
    b.textureHeight = copy.allocatedHeight;
    b.copyWidth = copy.width;
    b.copyHeight = copy.height;
    // The copy's texel shift and mask reach the GPU tiles that sample it.
    b.texelShift[0] = static_cast<std::uint32_t>(copy.words[0]);
    // The 64-bit word is split with its low half first: 0x0000000100000002 gives texelShift {2,
    // 1}. The mask is split the same way.
    b.texelShift[1] = static_cast<std::uint32_t>(copy.words[0] >> 32);
    b.texelMask[0] = static_cast<std::uint32_t>(copy.words[1]);
    b.texelMask[1] = static_cast<std::uint32_t>(copy.words[1] >> 32);
    return made;
}

// Works out the copied rectangle in target pixels, gives the copy a texture, and resizes the
// colour and depth targets it will read. Nothing is drawn yet; targets that need their contents
// restored are flagged for recordTileCopy.
void FramebufferOperations::prepareTileCopy(const Context& context, const FramebufferOperation& op,
                                            std::unordered_set<RenderTarget*>& touchedTargets) {
    TileCopy& t = context.framebufferManager->tileCopies[op.tileCopyId];
    Framebuffer* fb = context.framebufferManager->find(op.address);
    if (fb == nullptr) {
        // Without a framebuffer at the address there is nothing to copy, and the flag makes
        // recordTileCopy skip this id.
        t.invalid = true;
        return;
    }
    const ResolutionScale& scale = context.scale;
    const TileCopyKey& key = op.key;
    t.id = op.tileCopyId;
    t.address = op.address;
    // With key.left 10, key.right 42 and scale.x 2, the width becomes 64 and x becomes 20. The
    // size is scaled from the unrounded difference, not from two rounded edges, so it does not
    // vary with the position. An empty rectangle still gives a width of 1.
    t.width = scaledExtent((double(key.right) - double(key.left)) * scale.x, 1);
    t.height = scaledExtent((double(key.bottom) - double(key.top)) * scale.y, 1);
    t.x = scaledExtent(double(key.left) * scale.x, 0);
    t.y = scaledExtent(double(key.top) * scale.y, 0);
    t.flags = 1;
    t.words[0] = TileCopyUnshifted;
    t.words[1] = TileCopyUnmasked;
    // The origin keeps the copy's position in target pixels, and a reinterpretation of this copy
    // inherits it.
    t.origin[0] = static_cast<std::int32_t>(t.x);
    t.origin[1] = static_cast<std::int32_t>(t.y);
    t.drawKind = key.drawKind;
    // The flags are cleared on every preparation, so a refill requested by an earlier use of the
    // same id is not repeated.
    t.refillColor = t.refillDepth = t.invalid = false;
    ensureTexture(context, t, textures[op.tileCopyId], false);

    // Sized by the whole height instead of the current one, so the target also has room for rows
    // that this frame may not draw.
    const ScaledSize size = RenderTarget::computeScaledSize(fb->width, fb->wholeHeight(), scale);
    RenderTarget& color = context.targetManager->get({fb->address, fb->width, fb->siz, RenderTarget::ColorUsage});
    // A true result is taken to mean that the old contents are gone: the target is reported to the
    // caller, and the copy is told to refill it before reading.
    if (color.resize(context.worker, size.width, size.height)) {
        color.resolutionScale = scale;
        touchedTargets.insert(&color);
        t.refillColor = true;
    }
    if (fb->isDepth) {
        RenderTarget& depth = context.targetManager->get({fb->address, fb->width, fb->siz, RenderTarget::DepthUsage});
        if (depth.resize(context.worker, size.width, size.height)) {
            depth.resolutionScale = scale;
            touchedTargets.insert(&depth);
            t.refillDepth = true;
        }
    }
}

// Derives the destination copy from a source copy that was prepared earlier, adjusting the width
// for the change in texel size, and gives it a storage texture for the compute pass.
void FramebufferOperations::prepareReinterpretation(const Context& context, const FramebufferOperation& op) {
    auto& copies = context.framebufferManager->tileCopies;
    const auto source = copies.find(op.tileCopyId);
    const auto sourceGPU = textures.find(op.tileCopyId);
    // If the source has an entry but no texture, it is marked invalid so that
    // recordReinterpretation leaves the operation out.
    if (source == copies.end() || sourceGPU == textures.end() || sourceGPU->second.texture == nullptr) {
        if (source != copies.end()) source->second.invalid = true;
        return;
    }
    // This reference is still used after copies[op.destinationId] may insert an entry, so the
    // container must keep references to its elements valid across insertion.
    TileCopy& s = source->second;
    std::uint32_t w = s.width;
    const std::uint32_t h = s.height;
    float scale = 1.0f;
    const std::uint8_t d = op.sourceSiz, e = op.destinationSiz;
    // Each step up in size halves the width and each step down doubles it. A width of 320 going
    // from size 1 to 2 becomes 160 with a scale of 2; going from 2 to 0 it becomes 1280 with a
    // scale of 0.25. The scale is thus the number of source texels per destination texel. Shifts
    // are capped at 31 because shifting a 32-bit value by 32 or more is undefined.
    if (d < e) {
        w >>= std::min<std::uint32_t>(e - d, 31);
        scale = std::ldexp(1.0f, e - d);
    } else if (e < d) {
        w <<= std::min<std::uint32_t>(d - e, 31);
        scale = std::ldexp(1.0f, -(d - e));
    }
    TileCopy& t = copies[op.destinationId];
    t.id = op.destinationId;
    t.flags = op.flags[0];
    t.words[0] = op.parameters[0];
    t.words[1] = op.parameters[1];
    // Shifting right can reach 0 and shifting left can pass the largest texture size, so both ends
    // are clamped again.
    t.width = std::clamp<std::uint32_t>(w, 1, MaxSize);
    t.height = std::clamp<std::uint32_t>(h, 1, MaxSize);
    t.scale = scale;
    t.origin[0] = s.origin[0];
    t.origin[1] = s.origin[1];
    t.drawKind = s.drawKind;
    t.invalid = false;
    s.invalid = false;
    ensureTexture(context, t, textures[op.destinationId], true);
}

// Returns null for an unknown id or one without a texture. The pointer leads into the entry in
// textures, so it must not be kept across releaseGPUObjects.
const TileCopyTexture* FramebufferOperations::tileCopyTexture(std::uint64_t id) const {
    const auto found = textures.find(id);
    return found == textures.end() || found->second.texture == nullptr ? nullptr : &found->second.binding;
}

void FramebufferOperations::recordOperations(const Context& context, const std::vector<FramebufferOperation>& ops) {
    // Operations are recorded in their order, so a reinterpretation sees the copy before it.
    for (const FramebufferOperation& op : ops) {
        switch (op.kind) {
            case FramebufferOperation::RAMToTarget: recordRAMToTarget(context, op); break;
            case FramebufferOperation::TileCopy: recordTileCopy(context, op); break;
            case FramebufferOperation::Reinterpret: recordReinterpretation(context, op); break;
            default: break;
        }
    }
}

// The result refers to the tag and rectangle instead of copying them, so when recordTileCopy
// clears them the owner's state changes. If the context supplies its own lookup, that one decides;
// otherwise the framebuffer's fields are used.
FramebufferOperations::NewestContents FramebufferOperations::newestContentsOf(const Context& context,
                                                                            Framebuffer& fb) {
    if (context.newestContents) return context.newestContents(fb);
    return {fb.renderTargetTag, fb.modifiedRect};
}

// Draws pixels that were written in RAM into the existing render target holding the newest
// contents. The target is looked up with find, not get, so a missing or empty target ends the
// operation instead of being created.
void FramebufferOperations::recordRAMToTarget(const Context& context, const FramebufferOperation& op) {
    Framebuffer* fb = context.framebufferManager->find(op.address);
    if (fb == nullptr) return;
    std::uint32_t tag = newestContentsOf(context, *fb).tag;
    // A zero tag names no target. With a context lookup it means that the targets agree, which is
    // settled below once the entry's kind is known.
    if (tag == 0 && !context.newestContents) return;
    // The interpreter names the write's texture in its own pool; any other consumer writes the
    // texels the operation carries into a texture of its pool (an id of the interpreter's pool
    // names nothing there, or another texture).
    RenderTexturePool::Entry* entry = nullptr;
    if (context.ramWriteTextures != nullptr) {
        entry = context.ramWriteTextures->find(op.textureId);
    } else if (op.texels != nullptr && context.texturePool != nullptr) {
        entry = uploadCPUWriteTexels(context.worker, *context.texturePool, *op.texels, context.shaderLibrary->usesHDR,
                                     ramWriteUploads);
    }
    if (entry == nullptr) return;
    // Targets that agree take the write in the one of its kind.
    if (tag == 0) tag = entry->isDepth != 0 ? RenderTarget::DepthUsage : RenderTarget::ColorUsage;
    const RenderTargetKey key(fb->address, fb->width, fb->siz, tag);
    const auto target = context.targetManager->targets.find(key.hash());
    if (target == context.targetManager->targets.end() || target->second->isEmpty()) return;
    // The write covers the rows the interpreter took it over: every row of the image drawn so far,
    // also those that earlier frames drew and this one did not (this frame's height may be fewer).
    const std::uint32_t rows = op.texels != nullptr ? std::min(op.texels->height, fb->wholeHeight()) : fb->height;
    // The row count is capped at the whole height: texels 240 rows high on a framebuffer of 200
    // rows write 200.
    target->second->drawFromTexture(context.worker, entry, fb->width, rows, 0, context.shaderLibrary);
}

// Restores a resized target from a saved copy of RAM by uploading the bytes as a texture and
// drawing it over the target. If no usable copy exists it returns without drawing.
void FramebufferOperations::refillTarget(const Context& context, Framebuffer& fb, RenderTarget& target,
                                         std::uint32_t usage) {
    if (context.ramCopies == nullptr || context.texturePool == nullptr) return;
    // The copy is looked up at the address rounded down to four bytes, and offset below holds the
    // remainder.
    const auto copy = context.ramCopies->findCopy(0xFFFFFFFFu, fb.address & ~3u);
    if (!copy) return;
    const std::span<const std::uint8_t> bytes = context.ramCopies->copyData(*copy);
    const std::uint32_t rowBytes = fb.rowBytes();
    if (rowBytes == 0) return;
    const std::uint32_t offset = fb.address & 3u;
    // Counts the complete rows that the saved bytes can supply. With 640 bytes per row, 150000
    // bytes give 234 rows, even if the framebuffer has 240. The size check keeps the unsigned
    // subtraction from wrapping.
    const std::uint32_t rows = std::min<std::uint32_t>(
        fb.wholeHeight(), bytes.size() > offset ? static_cast<std::uint32_t>((bytes.size() - offset) / rowBytes) : 0);
    if (rows == 0 || offset != 0) return;
    // The address is a multiple of four here, so its lowest bit is free to tell depth from colour.
    // Both kinds at one address therefore keep separate transfers.
    FramebufferTransfer& transfer = refillTransfers[fb.address | (usage == RenderTarget::DepthUsage ? 1u : 0u)];
    transfer.address = fb.address;
    transfer.pixelSize = fb.siz;
    transfer.width = fb.width;
    const std::uint32_t format = usage == RenderTarget::DepthUsage ? DepthFramebufferFormat : fb.fmt;
    RenderTexturePool::Entry* entry = transfer.uploadRAMToTexture(context.worker, context.texturePool, usage, format,
                                                                  bytes.data(), 0, rows, context.shaderLibrary);
    if (entry != nullptr) target.drawFromTexture(context.worker, entry, fb.width, rows, 0, context.shaderLibrary);
}

// Brings the colour target up to date, resolves it, and draws the copied rectangle into the copy's
// own texture. The order is fixed: refill from RAM, then overlay newer depth contents, then
// resolve, then sample.
void FramebufferOperations::recordTileCopy(const Context& context, const FramebufferOperation& op) {
    auto& copies = context.framebufferManager->tileCopies;
    const auto found = copies.find(op.tileCopyId);
    const auto gpuFound = textures.find(op.tileCopyId);
    if (found == copies.end() || found->second.invalid || gpuFound == textures.end()) return;
    TileCopy& t = found->second;
    TileCopyGPU& gpu = gpuFound->second;
    Framebuffer* fb = context.framebufferManager->find(op.address);
    if (fb == nullptr || gpu.texture == nullptr || gpu.framebuffer == nullptr) return;
    RenderTarget& color = context.targetManager->get({fb->address, fb->width, fb->siz, RenderTarget::ColorUsage});
    if (color.isEmpty()) return;
    if (t.refillColor) refillTarget(context, *fb, color, RenderTarget::ColorUsage);
    const NewestContents newest = newestContentsOf(context, *fb);
    // The copy below samples the colour target, so anything newer in the depth target is first
    // carried over. The depth target is refilled before that if its resize asked for it, or the
    // transfer would read lost contents.
    if (newest.tag == RenderTarget::DepthUsage) {
        RenderTarget& depth =
            context.targetManager->get({fb->address, fb->width, fb->siz, RenderTarget::DepthUsage});
        if (!depth.isEmpty()) {
            if (t.refillDepth) refillTarget(context, *fb, depth, RenderTarget::DepthUsage);
            if (!newest.rect.isNull() && !newest.rect.isEmpty()) {
                // The rectangle is kept in target pixels (the passes that drew it merged it at
                // their scale).
                const FixedPointRect& r = newest.rect;
                const std::int32_t x = r.left(0), y = r.top(0), w = r.right(1) - x, h = r.bottom(1) - y;
                color.copyFromTarget(context.worker, &depth, x, y, w, h, context.shaderLibrary);
            }
        }
        // The colour target holds what the depth target drew now.
        newest.tag = 0;
        // Cleared along with the tag, so another copy of this framebuffer does not repeat the
        // transfer unless the depth target is marked as newest again.
        newest.rect.makeNull();
    }
    color.resolveTarget(context.worker, context.shaderLibrary);

    // The set is cached per colour target and names its resolved texture. It is rebuilt on first
    // use and whenever the target's generation differs from the one it was built for.
    auto& [generation, set] = copySets[&color];
    if (set == nullptr || generation != color.generation) {
        set = std::make_unique<TextureCopyDescriptorSet>(context.worker->device);
        set->descriptorSet->setTexture(set->gInput, color.getResolvedTexture(), RenderTextureLayout::SHADER_READ,
                                       color.getResolvedTextureView());
        generation = color.generation;
    }
    varne::RenderTextureBarrier before[2] = {{color.getResolvedTexture(), RenderTextureLayout::SHADER_READ},
                                             {gpu.texture.get(), RenderTextureLayout::COLOR_WRITE}};
    varne::RenderCommandList* list = context.worker->commandList.get();
    list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, before, 2);
    list->setFramebuffer(gpu.framebuffer.get());
    list->setPipeline(context.shaderLibrary->textureCopy.pipeline.get());
    list->setGraphicsPipelineLayout(context.shaderLibrary->textureCopy.pipelineLayout.get());
    list->setGraphicsDescriptorSet(set->descriptorSet.get(), 0);
    const TextureCopyCB push{{float(t.x), float(t.y)}, {float(t.width), float(t.height)}};
    list->setGraphicsPushConstants(0, &push, 0, sizeof(push));
    // No vertex data is bound; the three vertices of the draw have to come from the vertex index
    // in the shader.
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    // Viewport and scissor follow the copy's size, not the allocated one, so texels beyond the
    // copy are left alone.
    const varne::RenderViewport viewport{0.0f, 0.0f, float(t.width), float(t.height), 0.0f, 1.0f};
    const varne::RenderRect scissor{0, 0, std::int32_t(t.width), std::int32_t(t.height)};
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
    list->drawInstanced(3, 1, 0, 0);
    // Both stages are named because later draws may sample the copy and a following
    // reinterpretation reads it in compute.
    barrier(context.worker, varne::RenderBarrierStage::GRAPHICS | varne::RenderBarrierStage::COMPUTE,
            gpu.texture.get(), RenderTextureLayout::SHADER_READ);
    t.newTexture = false;
}

// Runs the compute pass that rewrites a source copy's texels into the destination copy under
// another size and format. The source must already have been recorded, since its texture is read
// here.
void FramebufferOperations::recordReinterpretation(const Context& context, const FramebufferOperation& op) {
    auto& copies = context.framebufferManager->tileCopies;
    const auto source = copies.find(op.tileCopyId);
    const auto destination = copies.find(op.destinationId);
    if (source == copies.end() || source->second.invalid || destination == copies.end()) return;
    const auto sourceGPU = textures.find(op.tileCopyId);
    const auto destinationGPU = textures.find(op.destinationId);
    if (sourceGPU == textures.end() || destinationGPU == textures.end() || sourceGPU->second.texture == nullptr ||
        destinationGPU->second.texture == nullptr) {
        return;
    }
    TileCopy& d = destination->second;
    varne::RenderCommandList* list = context.worker->commandList.get();
    // The result is null when the operation has no palette, the context has no lookup, or the
    // lookup finds nothing. All three cases fall back to the zero-filled palette.
    varne::RenderTexture* palette =
        op.paletteHash != 0 && context.paletteTexture ? context.paletteTexture(op.paletteHash) : nullptr;
    if (palette == nullptr && dummyPalette == nullptr) {
        // The reinterpretation reads a palette as TMEM bytes; without one it reads zeros.
        varne::RenderTextureDesc desc =
            varne::RenderTextureDesc::Texture2D(4096, 1, 1, varne::RenderFormat::R8_UINT);
        desc.dimension = varne::RenderTextureDimension::TEXTURE_1D;
        dummyPalette = context.worker->device->createTexture(desc);
        // The buffer is kept as a member because the copy recorded below reads it when the command
        // list runs, after this function has returned.
        dummyPaletteUpload = context.worker->device->createBuffer(varne::RenderBufferDesc::UploadBuffer(4096));
        void* mapped = dummyPaletteUpload->map();
        if (mapped != nullptr) {
            std::memset(mapped, 0, 4096);
            dummyPaletteUpload->unmap();
        }
        barrier(context.worker, varne::RenderBarrierStage::COPY, dummyPalette.get(), RenderTextureLayout::COPY_DEST);
        list->copyTextureRegion(varne::RenderTextureCopyLocation::Subresource(dummyPalette.get()),
                                varne::RenderTextureCopyLocation::PlacedFootprint(
                                    dummyPaletteUpload.get(), varne::RenderFormat::R8_UINT, 4096, 1, 1, 4096));
        barrier(context.worker, varne::RenderBarrierStage::COMPUTE, dummyPalette.get(), RenderTextureLayout::SHADER_READ);
    }
    if (palette == nullptr) palette = dummyPalette.get();
    // Every reinterpretation in a batch takes a set of its own. Rewriting one that an earlier
    // dispatch in the same list uses would change what that dispatch reads. The vector grows when
    // a batch needs more sets than before.
    if (reinterpretationSets.size() <= reinterpretationCount) {
        reinterpretationSets.push_back(std::make_unique<FbReinterpretDescriptorSet>(context.worker->device));
    }
    FbReinterpretDescriptorSet& set = *reinterpretationSets[reinterpretationCount++];
    set.descriptorSet->setTexture(set.gInputColor, sourceGPU->second.texture.get(), RenderTextureLayout::SHADER_READ,
                                  sourceGPU->second.view.get());
    set.descriptorSet->setTexture(set.gInputTLUT, palette, RenderTextureLayout::SHADER_READ);
    // The output is bound in the general layout because the compute shader writes to it, and the
    // barrier below moves the texture into that layout.
    set.descriptorSet->setTexture(set.gOutput, destinationGPU->second.texture.get(), RenderTextureLayout::GENERAL);
    varne::RenderTextureBarrier before[3] = {{sourceGPU->second.texture.get(), RenderTextureLayout::SHADER_READ},
                                             {destinationGPU->second.texture.get(), RenderTextureLayout::GENERAL},
                                             {palette, RenderTextureLayout::SHADER_READ}};
    list->barriers(varne::RenderBarrierStage::COMPUTE, nullptr, 0, before, 3);

    FbReinterpretCB push{};
    push.resolution[0] = d.width;
    push.resolution[1] = d.height;
    push.sampleScale = d.scale;
    push.srcSiz = op.sourceSiz;
    push.srcFmt = op.sourceFmt;
    push.dstSiz = op.destinationSiz;
    push.dstFmt = op.destinationFmt;
    // Zero means no palette, so real values are moved up by one: a paletteValue of 0 is sent as 1.
    push.tlutFormat = op.paletteHash != 0 ? op.paletteValue + 1 : 0;
    push.ditherPattern = 3;  // no dither
    push.usesHDR = context.shaderLibrary->usesHDR ? 1 : 0;
    const BuiltinPipeline& pipeline = context.shaderLibrary->fbReinterpret;
    list->setPipeline(pipeline.pipeline.get());
    list->setComputePipelineLayout(pipeline.pipelineLayout.get());
    list->setComputeDescriptorSet(set.descriptorSet.get(), 0);
    list->setComputePushConstants(0, &push, 0, sizeof(push));
    // Rounds up to groups of 8 by 8 so that the edges are covered: a width of 100 needs 13 groups,
    // which span 104 texels.
    list->dispatch((d.width + 7) / 8, (d.height + 7) / 8, 1);
    // Makes the written result readable by draws and by a later reinterpretation that uses this
    // copy as its source.
    barrier(context.worker, varne::RenderBarrierStage::GRAPHICS | varne::RenderBarrierStage::COMPUTE,
            destinationGPU->second.texture.get(), RenderTextureLayout::SHADER_READ);
    d.newTexture = false;
}

}  // namespace QX64
