/*
 * Manages a colour or depth texture that the GPU draws to, together with the textures derived from
 * it: a single-sample resolved copy, a downsampled copy and a dummy colour attachment for depth
 * passes. Setup creates the main texture, while framebuffers and descriptor sets are made on first
 * use and kept until releaseAll. Drawing, copying and clearing record commands into the worker's
 * list, with barriers submitted ahead of each pass. contentsVersion and resolveNeeded tell
 * resolveTarget and downsample whether the derived copies are out of date.
 */
#include "qx64/gpu/render_target.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "qx64/gpu/render_target_manager.hpp"

namespace QX64 {

namespace {

namespace RenderBarrierStage = varne::RenderBarrierStage;
using varne::RenderTextureBarrier;
using varne::RenderTextureLayout;

// Per-thread scratch list of the passes' barriers, reused by every call.
std::vector<RenderTextureBarrier> &barrierScratch() {
    // Each call empties the same list, so a caller must submit its barriers before anything else
    // on this thread asks for the list again.
    thread_local std::vector<RenderTextureBarrier> barriers;
    barriers.clear();
    return barriers;
}

void submitBarriers(RenderWorker *worker, varne::RenderBarrierStages stages,
                    const std::vector<RenderTextureBarrier> &barriers) {
    worker->commandList->barriers(stages, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
}

varne::RenderTextureViewDesc viewDesc(varne::RenderFormat format) {
    varne::RenderTextureViewDesc desc;
    desc.format = format;
    desc.dimension = varne::RenderTextureViewDimension::TEXTURE_2D;
    return desc;
}

// Keeps a texture dimension between 1 and MaxTextureSize: 0.4 gives 1, 2.5 gives 3, and zero or a
// negative value gives 1.
uint32_t clampSize(double value) {
    // Halves round away from zero.
    const double rounded = std::round(value);
    if (rounded < 1.0) return 1;
    if (rounded > double(RenderTarget::MaxTextureSize)) return RenderTarget::MaxTextureSize;
    return uint32_t(rounded);
}

// Draws three vertices with no vertex buffer, so the pipeline's vertex shader has to work out the
// positions from the vertex index. The viewport and scissor confine the result to the wanted
// rectangle. The caller must already have submitted the barriers and set the framebuffer.
void drawFullScreen(RenderWorker *worker, const BuiltinPipeline &pipeline, varne::RenderDescriptorSet *set,
                    const void *push, uint32_t pushSize, const varne::RenderViewport &viewport,
                    const varne::RenderRect &scissor) {
    varne::RenderCommandList *list = worker->commandList.get();
    list->setPipeline(pipeline.pipeline.get());
    list->setGraphicsPipelineLayout(pipeline.pipelineLayout.get());
    list->setGraphicsDescriptorSet(set, 0);
    list->setGraphicsPushConstants(0, push, 0, pushSize);
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
    list->drawInstanced(3, 1, 0, 0);
}

}  // namespace

// Creates no GPU resources; the texture appears with the first setupColor, setupDepth or growing
// resize.
RenderTarget::RenderTarget(uint32_t address, uint32_t usage, const varne::RenderMultisampling &multisampling,
                           bool usesHDR)
    : address(address), usage(usage), multisampling(multisampling), usesHDR(usesHDR) {}

RenderTarget::~RenderTarget() { releaseAll(); }

// Hands out 1, 2, 3 and so on across all targets. Relaxed ordering is enough because only the
// uniqueness of the number matters, not its order against other memory.
uint64_t RenderTarget::nextSerial() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Goes from users to used: descriptor sets first, then framebuffers, then views, and the textures
// last, so nothing outlives what it refers to. Width and height stay as they were.
void RenderTarget::releaseAll() {
    readbackSet.reset();
    resolvedTextureSet.reset();
    downsampleSet.reset();
    resolveSet.reset();
    depthColorCopySet.reset();
    resolvedFramebuffer.reset();
    framebuffer.reset();
    resolvedTextureView.reset();
    textureView.reset();
    resolvedTexture.reset();
    texture.reset();
    dummyTexture.reset();
    downsampledTexture.reset();
}

// Only ever grows, and each side on its own: a 320x240 target asked for 200x480 becomes 320x480.
// True means the textures were replaced, so the old contents are gone and texture pointers taken
// earlier no longer hold.
bool RenderTarget::resize(RenderWorker *worker, uint32_t newWidth, uint32_t newHeight) {
    if (newWidth <= width && newHeight <= height) return false;
    const uint32_t w = std::max(width, newWidth);
    const uint32_t h = std::max(height, newHeight);
    if (isDepth()) setupDepth(worker, w, h);
    else setupColor(worker, w, h);
    return true;
}

void RenderTarget::setupColor(RenderWorker *worker, uint32_t w, uint32_t h) { setup(worker, w, h, false); }

void RenderTarget::setupDepth(RenderWorker *worker, uint32_t w, uint32_t h) { setup(worker, w, h, true); }

void RenderTarget::setup(RenderWorker *worker, uint32_t w, uint32_t h, bool depth) {
    releaseAll();
    width = w;
    height = h;
    // No multiplier in use is 0, so the next downsample is bound to see a mismatch and build its
    // texture for the new size.
    downsampledMultiplier = 0;
    format = depth ? depthBufferFormat() : colorBufferFormat(usesHDR);

    // These values equal the ones clearColorTarget and clearDepthTarget use; a clear to the value
    // the texture was created with can take the fast path. The description holds a pointer to this
    // local, so it has to live until the textures are created.
    varne::RenderClearValue clear;
    clear.format = format;
    if (depth) {
        clear.depthStencil.depth = 1.0f;
        clear.depthStencil.stencil = 0;
    } else {
        clear.color = varne::RenderColor{0.0f, 0.0f, 0.0f, 1.0f};
    }
    varne::RenderTextureDesc desc = varne::RenderTextureDesc::Texture2D(
        w, h, 1, format, depth ? varne::RenderTextureFlag::DEPTH_TARGET : varne::RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    desc.optimizedClearValue = &clear;
    desc.committed = true;
    texture = worker->device->createTexture(desc);
    textureView = texture->createTextureView(viewDesc(format));
    texture->setName(std::string(depth ? "Render Target Depth #" : "Render Target Color #") + std::to_string(address));
    // The texture is new and its old contents are lost, so both counters move.
    ++generation;
    ++contentsVersion;

    // Only multisampled colour gets a resolved copy. For depth and single-sample targets
    // resolvedTexture stays null, which resolveTarget and copyFromTexture test for.
    if (!depth && multisampling.sampleCount >= 2) {
        varne::RenderTextureDesc resolvedDesc = desc;
        resolvedDesc.multisampling = varne::RenderMultisampling{};
        resolvedDesc.flags = varne::RenderTextureFlag::RENDER_TARGET;
        resolvedTexture = worker->device->createTexture(resolvedDesc);
        resolvedTextureView = resolvedTexture->createTextureView(viewDesc(format));
        resolvedTexture->setName("Render Target Color Resolved #" + std::to_string(address));
    }
}

// Gives a depth pass its colour attachment. Size and sample count follow the depth texture because
// the attachments of one framebuffer have to agree, so this must run after setup. releaseAll drops
// it along with the rest, and the next depth pass makes it again at the new size.
void RenderTarget::setupDummy(RenderWorker *worker) {
    if (dummyTexture) return;
    varne::RenderTextureDesc desc = varne::RenderTextureDesc::Texture2D(width, height, 1, colorBufferFormat(usesHDR),
                                                                        varne::RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    desc.committed = true;
    dummyTexture = worker->device->createTexture(desc);
    dummyTexture->setName("Render Target Dummy");
}

// Built once and kept until releaseAll. For a depth target setupDummy has to come first, or the
// colour attachment would be null and the cached framebuffer would keep it that way.
void RenderTarget::makeFramebuffer(RenderWorker *worker) {
    if (framebuffer) return;
    varne::RenderFramebufferDesc desc;
    const varne::RenderTexture *color[1] = {isDepth() ? dummyTexture.get() : texture.get()};
    desc.colorAttachments = color;
    desc.colorAttachmentsCount = 1;
    if (isDepth()) desc.depthAttachment = texture.get();
    framebuffer = worker->device->createFramebuffer(desc);
}

void RenderTarget::makeResolvedFramebuffer(RenderWorker *worker) {
    if (resolvedFramebuffer) return;
    varne::RenderFramebufferDesc desc;
    const varne::RenderTexture *color[1] = {resolvedTexture.get()};
    desc.colorAttachments = color;
    desc.colorAttachmentsCount = 1;
    resolvedFramebuffer = worker->device->createFramebuffer(desc);
}

// Copies between colour and depth by drawing: this target's kind picks the shader, so the source
// is expected to be of the other kind. The source is read through its own texture rather than its
// resolved copy, which is why multisampled sources have separate pipelines.
void RenderTarget::copyFromTarget(RenderWorker *worker, RenderTarget *source, int32_t x, int32_t y, int32_t w,
                                  int32_t h, const ShaderLibrary *library) {
    // Clips the rectangle to this target, in 64 bits so that x + w can't overflow. With x = -8 and
    // w = 24 the columns 0 to 16 remain. A negative size, or a rectangle wholly outside, collapses
    // to nothing and returns before any command is recorded.
    const int64_t x0 = std::clamp<int64_t>(x, 0, width);
    const int64_t y0 = std::clamp<int64_t>(y, 0, height);
    const int64_t x1 = std::clamp<int64_t>(int64_t(x) + w, x0, width);
    const int64_t y1 = std::clamp<int64_t>(int64_t(y) + h, y0, height);
    if (x0 == x1 || y0 == y1) return;

    const bool multisampledSource = source->multisampling.sampleCount > 1;
    auto &barriers = barrierScratch();
    const BuiltinPipeline *pipeline = nullptr;
    if (!isDepth()) {
        makeFramebuffer(worker);
        barriers.push_back({texture.get(), RenderTextureLayout::COLOR_WRITE});
        pipeline = multisampledSource ? &library->rtCopyDepthToColorMS : &library->rtCopyDepthToColor;
    } else {
        setupDummy(worker);
        makeFramebuffer(worker);
        barriers.push_back({texture.get(), RenderTextureLayout::DEPTH_WRITE});
        barriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
        pipeline = multisampledSource ? &library->rtCopyColorToDepthMS : &library->rtCopyColorToDepth;
    }
    // The set belongs to the source, since it names the source's texture. Later copies from that
    // source reuse it until its releaseAll.
    if (!source->depthColorCopySet) {
        source->depthColorCopySet = std::make_unique<RenderTargetCopyDescriptorSet>(worker->device);
        source->depthColorCopySet->descriptorSet->setTexture(source->depthColorCopySet->gInput, source->texture.get(),
                                                             RenderTextureLayout::SHADER_READ,
                                                             source->textureView.get());
    }
    barriers.push_back({source->texture.get(), RenderTextureLayout::SHADER_READ});
    submitBarriers(worker, RenderBarrierStage::GRAPHICS, barriers);

    worker->commandList->setFramebuffer(framebuffer.get());
    const RenderTargetCopyCB push{usesHDR ? 1u : 0u};
    const varne::RenderViewport viewport{float(x0), float(y0), float(x1 - x0), float(y1 - y0), 0.0f, 1.0f};
    const varne::RenderRect scissor{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    drawFullScreen(worker, *pipeline, source->depthColorCopySet->descriptorSet.get(), &push, sizeof(push), viewport,
                   scissor);
    markResolveNeeded();
}

// Fills this target with the single-sample image of the source, over the area the two have in
// common. The hardware path writes the main texture; the other path draws through copyFromTexture,
// which writes the resolved texture when this target has one.
void RenderTarget::resolveFromTarget(RenderWorker *worker, RenderTarget *source, const ShaderLibrary *library) {
    const uint32_t w = std::min(source->width, width);
    const uint32_t h = std::min(source->height, height);
    const bool multisampledSource = source->multisampling.sampleCount > 1;
    // A hardware resolve needs a multisampled source and a single-sample destination.
    const bool hardware = library->hardwareResolve && worker->device->getCapabilities().nativeResolve &&
                          multisampledSource && multisampling.sampleCount == 1;
    if (hardware) {
        auto &barriers = barrierScratch();
        barriers.push_back({source->texture.get(), RenderTextureLayout::RESOLVE_SOURCE});
        barriers.push_back({texture.get(), RenderTextureLayout::RESOLVE_DEST});
        submitBarriers(worker, RenderBarrierStage::COPY, barriers);
        const varne::RenderRect rect{0, 0, int32_t(w), int32_t(h)};
        worker->commandList->resolveTextureRegion(texture.get(), 0, 0, source->texture.get(), &rect,
                                                  varne::RenderResolveMode::AVERAGE);
        // The other branch gets this from copyFromTexture. Without it, downsample would take the
        // old copy for current.
        ++contentsVersion;
    } else {
        auto &barriers = barrierScratch();
        barriers.push_back({source->texture.get(), RenderTextureLayout::SHADER_READ});
        barriers.push_back({getResolvedTexture(), RenderTextureLayout::COLOR_WRITE});
        submitBarriers(worker, RenderBarrierStage::GRAPHICS, barriers);
        // The same set that the source's resolveTarget uses, so whichever runs first creates it
        // for both.
        if (!source->resolveSet) {
            source->resolveSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            source->resolveSet->descriptorSet->setTexture(source->resolveSet->gInput, source->texture.get(),
                                                          RenderTextureLayout::SHADER_READ, source->textureView.get());
        }
        copyFromTexture(worker, source->resolveSet.get(), 0, 0, w, h, multisampledSource, library);
    }
    // The pixels now follow the source's scale and alignment, so the values that drawFromTexture
    // and downsample work from have to come along.
    resolutionScale = source->resolutionScale;
    downsampleMultiplier = source->downsampleMultiplier;
    misalignX = source->misalignX;
    invMisalignX = source->invMisalignX;
}

// Submits no barriers itself: the caller has to put the source in SHADER_READ and the destination
// in COLOR_WRITE first. The set must hold a multisampled texture exactly when multisampledSource
// is true.
void RenderTarget::copyFromTexture(RenderWorker *worker, TextureCopyDescriptorSet *set, uint32_t x, uint32_t y,
                                   uint32_t w, uint32_t h, bool multisampledSource, const ShaderLibrary *library) {
    if (resolvedTexture) {
        makeResolvedFramebuffer(worker);
        worker->commandList->setFramebuffer(resolvedFramebuffer.get());
    } else {
        makeFramebuffer(worker);
        worker->commandList->setFramebuffer(framebuffer.get());
    }
    // The averaging program exists for multisampled sources only; a single-sample source is copied.
    const BuiltinPipeline &pipeline = multisampledSource ? library->textureResolve : library->textureCopy;
    const TextureCopyCB push{{float(x), float(y)}, {float(w), float(h)}};
    const varne::RenderViewport viewport{float(x), float(y), float(w), float(h), 0.0f, 1.0f};
    const varne::RenderRect scissor{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
    drawFullScreen(worker, pipeline, set->descriptorSet.get(), &push, sizeof(push), viewport, scissor);
    // Counts the change without asking for a resolve: on a multisampled target the draw went to
    // the resolved texture, and a resolve from the main texture would overwrite it.
    ++contentsVersion;
}

// Draws a pool entry's rows into the target at the target's resolution scale. The push constants
// carry the unscaled size while the viewport carries the scaled one. entry->drawSet must already
// be filled in, whereas the value and mask textures may each be absent.
void RenderTarget::drawFromTexture(RenderWorker *worker, RenderTexturePoolEntry *entry, uint32_t w, uint32_t rowCount,
                                   uint32_t rowStart, const ShaderLibrary *library) {
    auto &barriers = barrierScratch();
    const BuiltinPipeline *pipeline = nullptr;
    if (!isDepth()) {
        makeFramebuffer(worker);
        pipeline = &library->fbChangesDrawColor;
        barriers.push_back({texture.get(), RenderTextureLayout::COLOR_WRITE});
    } else {
        setupDummy(worker);
        makeFramebuffer(worker);
        pipeline = &library->fbChangesDrawDepth;
        barriers.push_back({texture.get(), RenderTextureLayout::DEPTH_WRITE});
        barriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    }
    if (entry->valueTexture) barriers.push_back({entry->valueTexture.get(), RenderTextureLayout::SHADER_READ});
    if (entry->maskTexture) barriers.push_back({entry->maskTexture.get(), RenderTextureLayout::SHADER_READ});
    submitBarriers(worker, RenderBarrierStage::GRAPHICS, barriers);

    const float sx = resolutionScale.x, sy = resolutionScale.y;
    const float targetWidth = sx * float(w);
    float top = 0.0f, bandHeight = 0.0f;
    // With sx = 2, sy = 4, rowStart = 10 and rowCount = 20, the rows span 40 to 120 at the
    // vertical scale. The band is 2 * 20 = 40 high and its top is 40 + 40 - 20 = 60, so it covers
    // 60 to 100 around the same centre, 80. When the scales are equal, both branches give the same
    // band.
    if (sx > sy) {
        top = sy * float(rowStart);
        bandHeight = sy * float(rowCount);
    } else {
        // The band is centred vertically in the rows at the vertical scale.
        bandHeight = sx * float(rowCount);
        top = 0.5f * float(rowCount) * sy + sy * float(rowStart) - 0.5f * float(rowCount) * sx;
    }
    worker->commandList->setFramebuffer(framebuffer.get());
    const FbChangesDrawCommonCB push{{w, rowCount}};
    const varne::RenderViewport viewport{0.0f, top, targetWidth, bandHeight, 0.0f, 1.0f};
    // Rounds outwards, so a fractional edge doesn't lose its last partly covered row or column.
    const varne::RenderRect scissor{0, int32_t(std::floor(top)), int32_t(std::ceil(targetWidth)),
                                    int32_t(std::ceil(top + bandHeight))};
    drawFullScreen(worker, *pipeline, entry->drawSet->descriptorSet.get(), &push, sizeof(push), viewport, scissor);
    markResolveNeeded();
}

void RenderTarget::clearColorTarget(RenderWorker *worker) {
    makeFramebuffer(worker);
    auto &barriers = barrierScratch();
    barriers.push_back({texture.get(), RenderTextureLayout::COLOR_WRITE});
    submitBarriers(worker, RenderBarrierStage::GRAPHICS, barriers);
    worker->commandList->setFramebuffer(framebuffer.get());
    worker->commandList->clearColor(0, varne::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    markResolveNeeded();
}

// The dummy is attached because this target's framebuffer includes it, but its contents are not
// cleared.
void RenderTarget::clearDepthTarget(RenderWorker *worker) {
    setupDummy(worker);
    makeFramebuffer(worker);
    auto &barriers = barrierScratch();
    barriers.push_back({texture.get(), RenderTextureLayout::DEPTH_WRITE});
    barriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    submitBarriers(worker, RenderBarrierStage::GRAPHICS, barriers);
    worker->commandList->setFramebuffer(framebuffer.get());
    worker->commandList->clearDepthStencil(true, false, 1.0f, 0);
    markResolveNeeded();
}

// Brings the resolved copy up to date with the multisampled texture. Does nothing when no resolve
// is pending or when the target has no resolved copy, as with depth and single-sample targets.
void RenderTarget::resolveTarget(RenderWorker *worker, const ShaderLibrary *library) {
    if (!resolveNeeded || !resolvedTexture) return;
    if (library->hardwareResolve) {
        auto &barriers = barrierScratch();
        barriers.push_back({texture.get(), RenderTextureLayout::RESOLVE_SOURCE});
        barriers.push_back({resolvedTexture.get(), RenderTextureLayout::RESOLVE_DEST});
        submitBarriers(worker, RenderBarrierStage::COPY, barriers);
        worker->commandList->resolveTexture(resolvedTexture.get(), texture.get());
    } else {
        auto &barriers = barrierScratch();
        barriers.push_back({texture.get(), RenderTextureLayout::SHADER_READ});
        barriers.push_back({resolvedTexture.get(), RenderTextureLayout::COLOR_WRITE});
        submitBarriers(worker, RenderBarrierStage::GRAPHICS, barriers);
        if (!resolveSet) {
            resolveSet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
            resolveSet->descriptorSet->setTexture(resolveSet->gInput, texture.get(), RenderTextureLayout::SHADER_READ,
                                                  textureView.get());
        }
        // A resolved texture exists only when there are two or more samples, so the source here is
        // always multisampled and the averaging pipeline fits.
        copyFromTexture(worker, resolveSet.get(), 0, 0, width, height, true, library);
    }
    resolveNeeded = false;
}

// Makes a copy reduced by downsampleMultiplier with a compute box filter. The resolve has to come
// first: the filter reads the resolved image, and the resolve may move contentsVersion, which is
// compared further down.
void RenderTarget::downsample(RenderWorker *worker, const ShaderLibrary *library) {
    resolveTarget(worker, library);
    const uint32_t m = std::max(downsampleMultiplier, 1u);
    // A new multiplier means a new texture size. The descriptor set goes too, because it names the
    // old texture as its output.
    if (downsampledMultiplier != m) {
        downsampleSet.reset();
        downsampledTexture.reset();
    }
    if (!downsampledTexture) {
        // The division drops any remainder, so a width of 1283 with m = 4 gives 320. A side
        // smaller than m still gets one pixel, since a texture can't have a size of zero.
        const uint32_t w = width < m ? 1 : width / m;
        const uint32_t h = height < m ? 1 : height / m;
        varne::RenderTextureDesc desc = varne::RenderTextureDesc::Texture2D(
            w, h, 1, colorBufferFormat(usesHDR),
            varne::RenderTextureFlag::STORAGE | varne::RenderTextureFlag::UNORDERED_ACCESS);
        desc.committed = true;
        downsampledTexture = worker->device->createTexture(desc);
        downsampledTexture->setName("Render Target Downsampled");
        downsampledMultiplier = m;
    }
    if (!downsampleSet) {
        // Stepping one behind makes the version test below fail, so a new set always gets its
        // first dispatch.
        downsampledVersion = contentsVersion - 1;  // made from nothing yet
        downsampleSet = std::make_unique<BoxFilterDescriptorSet>(worker->device);
        downsampleSet->descriptorSet->setTexture(downsampleSet->gInput, getResolvedTexture(),
                                                 RenderTextureLayout::SHADER_READ, getResolvedTextureView());
        downsampleSet->descriptorSet->setTexture(downsampleSet->gOutput, downsampledTexture.get(),
                                                 RenderTextureLayout::GENERAL);
    }
    // A target shown again unchanged (the present repeats a frame) keeps its downsampled copy.
    if (downsampledVersion == contentsVersion) return;
    downsampledVersion = contentsVersion;
    auto &barriers = barrierScratch();
    barriers.push_back({getResolvedTexture(), RenderTextureLayout::SHADER_READ});
    barriers.push_back({downsampledTexture.get(), RenderTextureLayout::GENERAL});
    submitBarriers(worker, RenderBarrierStage::COMPUTE, barriers);

    varne::RenderCommandList *list = worker->commandList.get();
    list->setPipeline(library->boxFilter.pipeline.get());
    list->setComputePipelineLayout(library->boxFilter.pipelineLayout.get());
    const BoxFilterCB push{{int32_t(width), int32_t(height)}, {int32_t(m), int32_t(m)}, {int32_t(invMisalignX), 0}};
    list->setComputePushConstants(0, &push, 0, sizeof(push));
    list->setComputeDescriptorSet(downsampleSet->descriptorSet.get(), 0);
    // Rounds up to whole groups of 8 pixels: a reduced width of 320 needs 40 groups and 321 needs
    // 41.
    const uint32_t groupsX = width < m ? 1 : (width / m + 7) / 8;
    const uint32_t groupsY = height < m ? 1 : (height / m + 7) / 8;
    list->dispatch(groupsX, groupsY, 1);
}

// Scales the size and works out misfit, the amount that brings half the gap between the width at
// scale.x and the width at scale.y up to a multiple of m. For w = 101, scale.x = 3 and scale.y =
// 4, the widths are 303 and 404, half the difference is 50 and m is 4, so misfit is 2 and 50 + 2
// divides by 4.
ScaledSize RenderTarget::computeScaledSize(uint32_t w, uint32_t h, ResolutionScale scale) {
    ScaledSize size;
    size.width = clampSize(double(w) * scale.x);
    size.height = clampSize(double(h) * scale.y);
    const uint32_t w2 = clampSize(double(w) * scale.y);
    const uint32_t m = std::max<uint32_t>(1, uint32_t(std::max(0.0, std::round(double(scale.y)))));
    const uint32_t difference = size.width > w2 ? size.width - w2 : w2 - size.width;
    // The outer remainder turns m into 0 when half the difference is already a multiple, so misfit
    // stays in the range 0 to m - 1.
    size.misfit = (m - ((difference / 2) % m)) % m;
    return size;
}

// Nudges the horizontal scale so that w scales to an even width; the vertical scale is left alone.
// For w = 320 and scale.x = 1.003 the width rounds to 321, goes up to 322, and the scale becomes
// 322 / 320 = 1.00625. A zero width returns early because the last step divides by it.
ResolutionScale RenderTarget::evenResolutionScale(ResolutionScale scale, uint32_t w) {
    if (w == 0) return scale;
    const uint32_t c = clampSize(double(scale.x) * w);
    scale.x = float(double(c + (c % 2)) / double(w));
    return scale;
}

}  // namespace QX64
