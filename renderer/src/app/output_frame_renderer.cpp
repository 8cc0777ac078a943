/*
 * Turns one workload into a rendered output frame. For an interpolated frame, match pairs up
 * workloads and finds the picture being shown, buildInterpolation uploads what the match produced,
 * and renderOutputFrame then reads the matchers and draws. Drawing sizes the render targets of the
 * framebuffer pairs, uploads the draw data and records one pass per pair that has targets, with
 * the framebuffer store's operations around it. The GPU objects live in Resources, which is
 * rebuilt when the device or the shader library changes, while the two matchers and the per-slot
 * interpolation data stay in the renderer between calls.
 */
#include "qx64/app/output_frame_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <unordered_set>

#include "qx64/app/output_frame_rules.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace QX64 {

namespace {

using Ring = std::array<Workload*, WorkloadQueue::SlotCount>;

// The workloads of the given slots; the other slots stay empty. Only the slots of this cycle
// and of the previous one may be read: the producer refills the others meanwhile.
Ring ringOf(WorkloadQueue& queue, std::initializer_list<std::span<const std::uint32_t>> slotLists) {
    // Starts as all null, and slot numbers outside the ring are ignored, so users of the ring must
    // expect null entries.
    Ring ring{};
    for (std::span<const std::uint32_t> slots : slotLists)
        for (const std::uint32_t slot : slots)
            if (slot < ring.size()) ring[slot] = queue.workloads[slot].workload;
    return ring;
}

// Rounds quarter units up to whole ones: 956 gives 239 and 957 gives 240. Zero or less gives 0, so
// a negative edge cannot wrap into a huge unsigned value.
std::uint32_t quarterCeil(std::int32_t value) { return value <= 0 ? 0u : std::uint32_t((value + 3) / 4); }

// The matcher's records of one slot as the upload sets read them.
struct MatchViews {
    std::vector<TileBlend> tiles;
    std::vector<LookAtBlend> lookAts;
    std::vector<TransformBlend> world, cameras;

    WorkloadMatchView build(const WorkloadMatchState& s) {
        // Each vector is resized to its record list, so entry i describes record i and nothing
        // from an earlier build is left over.
        tiles.resize(s.tileRecords.size());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const TileInterpolation& r = s.tileRecords[i];
            TileBlend& b = tiles[i];
            b.matched = r.matched != 0;
            std::copy(r.previousRect.begin(), r.previousRect.end(), b.previousRect);
            std::copy(r.currentRect.begin(), r.currentRect.end(), b.currentRect);
            b.startFactors[0] = r.startFactor[0];
            b.startFactors[1] = r.startFactor[1];
        }
        lookAts.resize(s.lookAtRecords.size());
        for (std::size_t i = 0; i < lookAts.size(); ++i) {
            const LookAtInterpolation& r = s.lookAtRecords[i];
            lookAts[i].matched = r.matched != 0;
            std::copy(r.delta0.begin(), r.delta0.end(), lookAts[i].delta0);
            std::copy(r.delta1.begin(), r.delta1.end(), lookAts[i].delta1);
        }
        world.resize(s.worldRecords.size());
        for (std::size_t i = 0; i < world.size(); ++i) {
            const WorldTransformInterpolation& r = s.worldRecords[i];
            // The entry points at the state inside the match record instead of copying it, so the
            // records must neither move nor be freed while the view is in use.
            world[i] = TransformBlend{r.matched != 0, r.previousIndex, &r.state, false};
        }
        cameras.resize(s.cameraRecords.size());
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            const CameraInterpolation& r = s.cameraRecords[i];
            cameras[i] = TransformBlend{r.matched != 0, r.previousIndex, &r.state, false};
        }
        WorkloadMatchView v;
        v.valid = s.valid != 0;
        v.previousSlot = s.previousSlot;
        v.tiles = tiles;
        v.lookAts = lookAts;
        v.world = world;
        v.cameras = cameras;
        return v;
    }
};

// What set D needs to widen cameras for the target's aspect: the camera records of each
// workload and, per projection group (perspective groups, then orthographic ones), one entry
// per draw call.
struct CameraLists {
    std::array<std::vector<CameraRecord>, WorkloadQueue::SlotCount> cameras;
    std::array<std::span<const CameraRecord>, WorkloadQueue::SlotCount> cameraSpans;
    std::vector<std::vector<CameraDrawEntry>> groups[2];
    std::vector<std::span<const CameraDrawEntry>> groupSpans[2];

    // Fills the camera records slot by slot, then turns both of the matcher's group lists into
    // draw entries. An entry names its camera by slot and transform index, the same indices that
    // the first half uses for cameras, so the two halves must number them alike.
    void build(const Ring& ring, const WorkloadMatcher& matcher) {
        for (std::uint32_t slot = 0; slot < ring.size(); ++slot) {
            cameras[slot].clear();
            if (const Workload* w = ring[slot]) {
                const WorkloadDrawData& d = w->drawData_;
                cameras[slot].resize(d.viewTransforms.size());
                for (std::size_t t = 0; t < cameras[slot].size(); ++t) {
                    CameraRecord& c = cameras[slot][t];
                    // The side arrays can be shorter than viewTransforms. A transform beyond the
                    // end of one keeps the CameraRecord default for that field instead of reading
                    // out of range.
                    if (t < d.projGroupIndices.size() && d.projGroupIndices[t] < d.transformGroups.size())
                        c.aspectMode = d.transformGroups[d.projGroupIndices[t]].fields.aspectMode;
                    if (t < d.viewportOrigins.size()) c.kind = d.viewportOrigins[t];
                    if (t < d.viewports.size()) c.viewport = d.viewports[t];
                    if (t < d.clipRatios.size()) std::copy(d.clipRatios[t].begin(), d.clipRatios[t].end(), c.limits);
                }
            }
            // A slot without a workload gets an empty span. The spans view the vectors in cameras,
            // so they hold only until the next build.
            cameraSpans[slot] = cameras[slot];
        }
        const std::vector<ProjectionGroup>* lists[2] = {&matcher.typeOneGroups, &matcher.typeTwoGroups};
        for (int s = 0; s < 2; ++s) {
            groups[s].clear();
            for (const ProjectionGroup& group : *lists[s]) {
                // A group gets its list even when none of its projections resolves, so a position
                // in groups equals the position in the matcher's list. The reference stays valid
                // because the outer vector grows only in the next iteration.
                std::vector<CameraDrawEntry>& entries = groups[s].emplace_back();
                FixedPointRect extent;
                const auto projectionOf = [&](const ProjectionRef& ref) -> const Projection* {
                    // A reference may name a slot the ring left empty, or a pair or projection
                    // past the ones in use. The vectors can be longer than their counts, so the
                    // smaller of the two bounds each index, and anything outside yields null.
                    const Workload* w = ref.slot < ring.size() ? ring[ref.slot] : nullptr;
                    if (w == nullptr || ref.pairIndex >= std::min<std::size_t>(w->framebufferPairCount_, w->framebufferPairs.size()))
                        return nullptr;
                    const FramebufferPair& pair = w->framebufferPairs[ref.pairIndex];
                    if (ref.projectionIndex >= std::min<std::size_t>(pair.projectionCount, pair.projections.size()))
                        return nullptr;
                    return &pair.projections[ref.projectionIndex];
                };
                // This needs a loop of its own: the entries below carry the union of the whole
                // group's scissors, which is known only after its last projection. Null scissors
                // are left out of the union.
                for (const ProjectionRef& ref : group)
                    if (const Projection* p = projectionOf(ref); p != nullptr && !p->scissorRect.isNull())
                        extent.merge(p->scissorRect);
                for (const ProjectionRef& ref : group) {
                    const Projection* p = projectionOf(ref);
                    if (p == nullptr) continue;
                    for (std::uint32_t k = 0; k < std::min<std::size_t>(p->drawCallCount, p->drawCalls.size()); ++k) {
                        const DrawCall& dc = p->drawCalls[k];
                        CameraDrawEntry e;
                        e.workloadIndex = ref.slot;
                        e.cameraIndex = p->transformIndex;
                        e.drawType = p->type;
                        e.drawsTriangles = Projection::isTriangles(*p);
                        e.hasScissor = !dc.scissorRect.isNull();
                        e.scissor = dc.scissorRect;
                        e.groupExtent = extent;
                        entries.push_back(e);
                    }
                }
            }
            // The spans are taken once the lists are complete, because a list that grows can move
            // its entries.
            groupSpans[s].assign(groups[s].begin(), groups[s].end());
        }
    }
};

}  // namespace

// Counts rows from the top of the image down to the lower edge of the drawn rectangle, not the
// height of the rectangle itself: a lower edge of 960 gives 240 wherever the upper edge lies. A
// pair with height 0 is turned down by preparePairTargets.
std::uint32_t framebufferPairHeight(const FramebufferPair& pair) {
    if (pair.drawRect.isNull() || pair.drawRect.isEmpty()) return 0;
    return quarterCeil(pair.drawRect.lry);
}

// match uses this to decide which colour addresses can be the shown picture. Having draw calls is
// not enough, since a pair that only fills is ruled out.
bool framebufferPairIsImage(const FramebufferPair& pair) {
    return pair.drawCallCount != 0 && !pair.fillOnly && pair.isNotBlendColorRectangle();
}

// Holds what is tied to one device and shader library, so that ensureResources can replace it as a
// whole. The shared state keeps a plain pointer to store, which has to be cleared before this
// object is destroyed.
struct FramebufferFrameRenderer::Resources {
    varne::RenderDevice* device = nullptr;
    const ShaderLibrary* library = nullptr;
    std::unique_ptr<FramebufferRenderer> renderer;
    std::unique_ptr<DrawDescriptorSets> drawSets;
    std::unique_ptr<RenderTargetBindingCache> bindings;
    std::unique_ptr<RenderTarget> scratchDepth;
    std::unique_ptr<RSPWorld> world;
    WorkloadUploaderA setA;
    WorkloadUploaderB setB;
    WorkloadUploaderC setC;
    WorkloadUploaderD setD;
    // The workload thread's framebuffer records, operations and RAM-row textures.
    FramebufferStore store;
};

// Before the first frame there is no renderer to ask, and the caller gets default counts instead.
FramebufferRenderer::PipelineDraws FramebufferFrameRenderer::pipelineDraws() const {
    return resources_ != nullptr && resources_->renderer != nullptr ? resources_->renderer->pipelineDraws
                                                                    : FramebufferRenderer::PipelineDraws{};
}

FramebufferFrameRenderer::FramebufferFrameRenderer() = default;
FramebufferFrameRenderer::~FramebufferFrameRenderer() = default;

void FramebufferFrameRenderer::ensureResources(WorkloadQueue& queue) {
    varne::RenderDevice* device = queue.ext.device;
    const ShaderLibrary* library = queue.ext.shaderLibrary;
    // With the same device and library everything is kept, cached targets and records included. A
    // change of either one discards it all, since the objects were made from the old pair.
    if (resources_ != nullptr && resources_->device == device && resources_->library == library) return;
    // The present thread reads the records under the framebuffer mutex, which the caller holds.
    if (queue.ext.sharedState != nullptr) queue.ext.sharedState->framebufferStore = nullptr;
    resources_.reset();
    // Built aside and moved in last, so resources_ stays null if a constructor throws. The store
    // has a new address afterwards, which renderOutputFrame publishes in the shared state again.
    auto r = std::make_unique<Resources>();
    r->device = device;
    r->library = library;
    r->renderer = std::make_unique<FramebufferRenderer>(library);
    r->drawSets = std::make_unique<DrawDescriptorSets>(device);
    r->bindings = std::make_unique<RenderTargetBindingCache>(device);
    r->world = std::make_unique<RSPWorld>(device);
    r->setA.reset(device);
    r->setB.reset(device);
    r->setC.reset(device);
    r->setD.reset(device);
    resources_ = std::move(r);
}

void FramebufferFrameRenderer::discardTargets(WorkloadQueue&) {
    if (resources_ == nullptr) return;
    resources_->bindings->clear();
    resources_->scratchDepth.reset();
    resources_->renderer->releaseDummyTargets();
    // The tile copies, the descriptor sets that read the old targets and the per-framebuffer
    // transfers go with them (a new target may take a freed one's address).
    resources_->store.releaseCachedObjects();
}

WorkloadFrameRenderer::Match FramebufferFrameRenderer::match(WorkloadQueue& queue, std::uint32_t currentMatcher,
                                                             const std::int32_t* slots, std::uint32_t count) {
    Match result;
    std::vector<std::uint32_t> list;
    // Negative and out-of-range slots are dropped, so presentListIndex below counts within the
    // filtered list: slots {2, -1, 3} become {2, 3}, and a hit in slot 3 gives index 1.
    for (std::uint32_t i = 0; i < count; ++i)
        if (slots[i] >= 0 && slots[i] < WorkloadQueue::SlotCount) list.push_back(std::uint32_t(slots[i]));
    const Ring ring = ringOf(queue, {list});
    // The lowest bit picks one of two matchers, so a caller that counts up by one keeps the
    // previous result readable while this one is filled.
    matchers_[currentMatcher & 1].matchWorkloads(ring, list.data(), std::uint32_t(list.size()));

    // The frame scan: the colour images drawn, newest first, and the picture that will be shown:
    // the newest that the present thread marked as the one it showed, so that an image drawn
    // after the picture (off screen) is not what interpolated frames show.
    RendererSharedState* shared = queue.ext.sharedState;
    std::unique_lock<std::mutex> targets;
    if (shared != nullptr) targets = std::unique_lock(shared->targetsMutex);
    // No records exist until a frame has been rendered. Until then the scan still lists the drawn
    // colour images but finds no present key.
    FramebufferManager* records = resources_ != nullptr ? &resources_->store.manager : nullptr;
    std::unordered_set<std::uint32_t> scanned;
    // The test comes before the decrement, so the unsigned index ends after 0 and an empty list
    // skips the loop.
    for (std::uint32_t n = std::uint32_t(list.size()); n-- > 0;) {
        const Workload* w = ring[list[n]];
        if (w == nullptr) continue;
        const std::uint32_t pairs = std::min<std::uint32_t>(w->framebufferPairCount_, std::uint32_t(w->framebufferPairs.size()));
        for (std::uint32_t p = pairs; p-- > 0;) {
            const FramebufferPair& pair = w->framebufferPairs[p];
            // The first pair met for an address is its newest and decides alone: if that one is
            // not an image, older pairs at the same address are not considered. Pairs that drew
            // nothing do not use up the address.
            if (pair.drawRect.isEmpty() || scanned.count(pair.colorAddress) != 0) continue;
            const bool image = framebufferPairIsImage(pair);
            if (image) result.drawnColorImages.push_back(pair.colorAddress);
            scanned.insert(pair.colorAddress);
            const Framebuffer* record = image && !result.hasPresentKey && records != nullptr
                                            ? records->find(pair.colorAddress)
                                            : nullptr;
            if (record != nullptr && record->lastShown == 1) {
                result.hasPresentKey = true;
                // Setting hasPresentKey ends the record lookups, so the newest hit stands. The
                // scan itself goes on, because drawnColorImages still has to be completed.
                result.presentKey = RenderTargetKey(pair.colorAddress, pair.colorWidth, pair.colorSize, RenderTarget::ColorUsage);
                result.presentListIndex = n;
                result.presentPairIndex = p;
            }
        }
    }
    return result;
}

WorkloadFrameRenderer::Uploads FramebufferFrameRenderer::buildInterpolation(WorkloadQueue& queue,
                                                                            std::uint32_t currentMatcher,
                                                                            std::uint32_t previousMatcher) {
    Uploads result;
    if (queue.ext.workloadWorker == nullptr) return result;
    const Ring ring =
        ringOf(queue, {matchers_[currentMatcher & 1].workloadSlots, matchers_[previousMatcher & 1].workloadSlots});
    const MatchUploadResult r = matchers_[currentMatcher & 1].uploadMatches(
        queue.ext.workloadWorker, ring, matchers_[previousMatcher & 1], queue.ext.matchUploader);
    // renderOutputFrame reads flags of the same names from its frame: matchUploaded makes it wait
    // for the match uploader and include its buffers, while setA and setB switch on the two
    // optional upload sets.
    result.matchUploaded = r.velocitiesUploaded != 0;
    result.setA = r.tilesChanged != 0;
    result.setB = r.lookAtsChanged != 0;
    return result;
}

// Works with two sizes: the scaled size covers the rows this pair draws, the whole size all rows
// its records know of. A false result means the pair gets no pass. The caller must have built
// resources_ and must hold the targets mutex, since targets are looked up and resized here.
bool FramebufferFrameRenderer::preparePairTargets(WorkloadQueue& queue, const Workload& workload,
                                                  std::uint32_t k, const FrameConfiguration& configuration,
                                                  const OutputFrame& frame, PairTargets& out) {
    RendererSharedState& shared = *queue.ext.sharedState;
    const FramebufferPair& pair = workload.framebufferPairs[k];
    if (pair.drawRect.isEmpty() || pair.colorWidth == 0) return false;
    out = PairTargets{};
    out.width = pair.colorWidth;
    out.height = framebufferPairHeight(pair);
    if (out.height == 0) return false;
    const WorkloadSlot& slot = queue.workloads[frame.slot];
    const PairScale scale = pairResolutionScale(out.height, slot.outputSize[1], configuration.resolutionScale[0],
                                                configuration.resolutionScale[1], configuration.downsampleMultiplier);
    ResolutionScale resolution;
    resolution.x = scale.x;
    resolution.y = scale.y;
    // Adjusted before any size is derived from it, so that the targets, the pass and the records
    // all work with the same scale.
    resolution = RenderTarget::evenResolutionScale(resolution, out.width);
    const ScaledSize scaled = RenderTarget::computeScaledSize(out.width, out.height, resolution);
    out.scaledWidth = scaled.width;
    out.scaledHeight = scaled.height;
    out.scale[0] = resolution.x;
    out.scale[1] = resolution.y;
    out.downsampleMultiplier = scale.downsampleMultiplier;

    RenderWorker* worker = queue.ext.workloadWorker;
    // When the two addresses are equal there is no colour target: out.color stays null and the
    // pair draws into the depth target at that address, even if it neither compares nor updates
    // depth.
    const bool colorIsDepth = pair.depthAddress == pair.colorAddress;
    const bool usesDepth = pair.usesDepthCompare || pair.usesDepthUpdate || colorIsDepth;
    out.records = resources_->store.getPairRecords(pair, out.height);
    // The targets hold every row drawn so far, not only this pair's: one made anew takes them all
    // from RAM.
    std::uint32_t wholeHeight = out.height;
    // The records can only raise the height. A pair that draws 60 rows into an image with 240
    // known rows gets a target for 240 rows, while its pass keeps the scaled size of 60.
    for (const Framebuffer* fb : {out.records.color, out.records.depth})
        if (fb != nullptr) wholeHeight = std::max(wholeHeight, fb->wholeHeight());
    const ScaledSize whole = RenderTarget::computeScaledSize(out.width, wholeHeight, resolution);
    if (!colorIsDepth) {
        out.colorKey = RenderTargetKey(pair.colorAddress, pair.colorWidth, pair.colorSize, RenderTarget::ColorUsage);
        out.color = &shared.renderTargetManager.get(out.colorKey);
        // A resize that reports growth leaves cached bindings with the old texture, so they are
        // dropped at once. The flag also goes to the store through preparePair, which has to bring
        // the contents back.
        out.colorGrew = out.color->resize(worker, whole.width, whole.height);
        if (out.colorGrew) resources_->bindings->removeTarget(out.color);
        out.color->resolutionScale = resolution;
        out.color->downsampleMultiplier = out.downsampleMultiplier;
    }
    if (usesDepth) {
        const std::uint32_t address = colorIsDepth ? pair.colorAddress : pair.depthAddress;
        out.depthKey = RenderTargetKey(address, pair.colorWidth, 2, RenderTarget::DepthUsage);
        out.depth = &shared.renderTargetManager.get(out.depthKey);
        out.depth->resolutionScale = resolution;
    } else {
        // Passes without a depth image draw with a scratch depth target of the largest pass.
        if (resources_->scratchDepth == nullptr)
            resources_->scratchDepth = std::make_unique<RenderTarget>(
                0, RenderTarget::DepthUsage, shared.renderTargetManager.multisampling, shared.renderTargetManager.usesHDR);
        out.depth = resources_->scratchDepth.get();
        // The zero key stands for a pass without a depth image. For the same reason
        // records.depthTarget is left null below, so that the store does not take the scratch
        // target for the pair's own depth image.
        out.depthKey = RenderTargetKey(0, 0, 0, 0);
    }
    // Depth has to cover the colour target, which may already be larger than this pair needs: a
    // whole size of 640 x 240 with a 640 x 480 colour target asks for 640 x 480. This is why
    // colour is resized first.
    const std::uint32_t w = std::max(whole.width, out.color != nullptr ? out.color->width : 0u);
    const std::uint32_t h = std::max(whole.height, out.color != nullptr ? out.color->height : 0u);
    out.depthGrew = out.depth->resize(worker, w, h);
    if (out.depthGrew) resources_->bindings->removeTarget(out.depth);
    out.records.colorTarget = out.color;
    out.records.depthTarget = usesDepth ? out.depth : nullptr;
    out.records.scale = resolution;
    return true;
}

// Runs in a fixed order: targets, tiles, uploads, descriptor bindings, passes, then command
// recording. Later steps take pointers to textures and buffers that earlier steps can replace, so
// moving a step forward risks binding an old object. It returns without drawing when a device
// part, the workload or the configuration is absent, and those tests come before the timer starts
// and the locks are taken.
void FramebufferFrameRenderer::renderOutputFrame(WorkloadQueue& queue, const OutputFrame& frame) {
    RendererSharedState* shared = queue.ext.sharedState;
    RenderWorker* worker = queue.ext.workloadWorker;
    if (shared == nullptr || worker == nullptr || queue.ext.device == nullptr || queue.ext.shaderLibrary == nullptr ||
        queue.ext.rasterShaderCache == nullptr || frame.slot < 0 || frame.slot >= WorkloadQueue::SlotCount)
        return;
    WorkloadSlot& slot = queue.workloads[frame.slot];
    Workload* workload = slot.workload;
    if (workload == nullptr || frame.configuration == nullptr) return;
    const FrameConfiguration& configuration = *frame.configuration;
    queue.rendererCpuTimer.start();

    // The framebuffer mutex is taken before the targets mutex. Code that needs both has to keep
    // this order, or two threads can block each other.
    std::lock_guard framebuffers(shared->framebufferMutex);
    // The present thread samples these targets; they are sized, drawn and moved back to shader
    // read while it cannot.
    std::lock_guard targets(shared->targetsMutex);
    ensureResources(queue);
    Resources& r = *resources_;
    shared->framebufferStore = &r.store;
    varne::RenderDevice* device = queue.ext.device;
    WorkloadDrawData& d = workload->drawData_;

    // Per-frame data of the workload.
    const WorkloadMatcher& current = matchers_[frame.currentMatcher & 1];
    const WorkloadMatchState* state = current.state(std::uint32_t(frame.slot));
    // Without a filled matcher and a valid state for this slot, the frame is drawn from the
    // workload's own data: the world pass is not recorded and sets A and B are left out.
    const bool interpolated = current.filled != 0 && state != nullptr && state->valid != 0;
    const std::uint32_t thisSlot[1] = {std::uint32_t(frame.slot)};
    // The drawn slot is listed by itself because it need not be in the list of either matcher.
    const Ring ring =
        ringOf(queue, {thisSlot, current.workloadSlots, matchers_[frame.previousMatcher & 1].workloadSlots});
    std::array<const WorkloadDrawData*, WorkloadQueue::SlotCount> drawData{};
    std::array<WorkloadInterpolationData*, WorkloadQueue::SlotCount> interpolation{};
    for (std::int32_t i = 0; i < WorkloadQueue::SlotCount; ++i) {
        drawData[i] = ring[i] != nullptr ? &ring[i]->drawData_ : nullptr;
        interpolation[i] = &interpolation_[i];
    }
    // These arrays, and cameraLists below, back the views placed in context. They have to stay in
    // scope until the last set has been gathered and uploaded.
    std::array<MatchViews, WorkloadQueue::SlotCount> views;
    std::array<WorkloadMatchView, WorkloadQueue::SlotCount> matchViews{};
    if (interpolated) {
        for (std::uint32_t i = 0; i < WorkloadQueue::SlotCount; ++i)
            if (const WorkloadMatchState* s = current.state(i)) matchViews[i] = views[i].build(*s);
    }
    const std::uint32_t selected[1] = {std::uint32_t(frame.slot)};
    WorkloadUploadContext context;
    context.worker = worker;
    context.workloads = drawData;
    context.data = interpolation;
    context.selected = selected;
    if (interpolated) context.matches = matchViews;
    context.interpolated = interpolated;
    context.curFrameWeight = frame.currentWeight;
    context.prevFrameWeight = frame.previousWeight;
    context.aspectK = configuration.aspectScale;
    CameraLists cameraLists;
    cameraLists.build(ring, current);
    context.cameras = cameraLists.cameraSpans;
    context.entryLists[0] = cameraLists.groupSpans[0];
    context.entryLists[1] = cameraLists.groupSpans[1];
    // The free camera that travelled with the drawn workload (only its lists are uploaded; the
    // producer may be filling other slots meanwhile).
    std::array<CameraOverride, WorkloadQueue::SlotCount> overrides{};
    overrides[frame.slot] = freeCameraOverride(slot.debug.camera);
    context.overrides = overrides;

    FramebufferRenderer& renderer = *r.renderer;
    // An interpolated frame draws the shown framebuffer into its interpolation target: directly
    // without multisampling, by a resolve after its pass with it.
    const bool multisampled = shared->renderTargetManager.multisampling.sampleCount >= 2;
    const bool overrideTarget = frame.target != nullptr && frame.hasPresentKey && !multisampled;
    const bool resolveIntoTarget = frame.target != nullptr && frame.hasPresentKey && multisampled;
    // Has to come before preparePairTargets, which gets its colour targets from the manager: until
    // removeOverride, a request for presentKey is answered with frame.target.
    if (overrideTarget) shared->renderTargetManager.setOverride(frame.presentKey, frame.target);

    // The passes, one per framebuffer pair with something drawn.
    const std::uint32_t pairCount =
        std::min<std::uint32_t>(workload->framebufferPairCount_, std::uint32_t(workload->framebufferPairs.size()));
    // Draw limits can end the frame early. The outer minimum keeps k inside framebufferPairs
    // whatever the limits say.
    const std::uint32_t pairLimit = std::min(framebufferPairLimit(slot.drawLimits, pairCount), pairCount);
    std::vector<std::uint32_t> pairDrawCalls;
    std::vector<bool> drawn;
    std::vector<PairTargets> pairTargets(pairLimit);
    // The records the interpreter dropped go first: the pairs get their records afresh.
    r.store.beginPasses(*workload, pairLimit);
    for (std::uint32_t k = 0; k < pairLimit; ++k) {
        // A pair that is turned down still adds an entry, so drawn, pairDrawCalls and pairTargets
        // share the index k.
        drawn.push_back(preparePairTargets(queue, *workload, k, configuration, frame, pairTargets[k]));
        pairDrawCalls.push_back(workload->framebufferPairs[k].drawCallCount);
    }
    const std::vector<std::uint32_t> drawCalls =
        pairDrawCallCounts(slot.drawLimits, pairDrawCalls, drawn, workload->drawCallCount_);
    // The framebuffer store: the targets its operations use, what the interpreter dropped.
    FramebufferOperations::Context storeContext;
    storeContext.worker = worker;
    storeContext.shaderLibrary = queue.ext.shaderLibrary;
    storeContext.framebufferManager = &r.store.manager;
    storeContext.targetManager = &shared->renderTargetManager;
    storeContext.texturePool = &r.store.ramRowTextures;
    storeContext.ramCopies = &workload->rdramCopies;
    // A reinterpretation's palette: the texture cache's TMEM image of its hash (the cache is
    // locked while the passes are recorded). Textures are used in the frame the workload was
    // flushed in, the count the flush evicts by (not the workload id, which counts submissions).
    storeContext.paletteTexture = [cache = queue.ext.textureCache,
                                   useFrame = workload->frame](std::uint64_t hash) -> varne::RenderTexture* {
        return cache != nullptr ? cache->useTMEMImage(hash, useFrame) : nullptr;
    };
    {
        // Preparing one pair can enlarge targets that belong to others. They are collected once
        // each, and their bindings are dropped before the passes below ask for bindings.
        std::unordered_set<RenderTarget*> grown;
        for (std::uint32_t k = 0; k < pairLimit; ++k) {
            if (!drawn[k]) continue;
            const PairTargets& t = pairTargets[k];
            r.store.preparePair(storeContext, workload->framebufferPairs[k], t.records, t.colorGrew, t.depthGrew,
                                grown);
        }
        for (RenderTarget* t : grown) r.bindings->removeTarget(t);
    }

    // The texture fields of the GPU tiles: the texture cache's slot of each tile's texture.
    TextureCache* textureCache = queue.ext.textureCache;
    // The cache stays locked until decrementLock near the end, and nothing returns in between. A
    // return added there would leave the cache locked, the override in place and the CPU timer
    // running.
    if (textureCache != nullptr) textureCache->incrementLock();
    renderer.copyWorkloadLists(textureCache);
    // Before the tiles are resolved: the reset empties the tile-copy bindings they add.
    renderer.resetFramebuffers(device, queue.ubershadersVisible.load() != 0, 0.0f,
                               shared->renderTargetManager.multisampling);
    if (!workload->tiles.empty()) {
        std::vector<GPUTile> gpuTiles;
        initialGPUTiles(*workload, gpuTiles);
        // Tiles that sample a tile copy take the store's copy texture, prepared with the pairs.
        renderer.resolveTileCopyTextures(workload->tiles, gpuTiles, r.store.operations.lookup(), textureCache,
                                         workload->frame);
        // The tiles are copied as raw bytes, so the byte array of a record must be at least as
        // large as GPUTile and the shader must read the same layout.
        d.tileGPURecords.resize(gpuTiles.size());
        for (std::size_t i = 0; i < gpuTiles.size(); ++i)
            std::memcpy(d.tileGPURecords[i].bytes.data(), &gpuTiles[i], sizeof(GPUTile));
    }
    d.recordCounts();
    // The match uploader's thread may still be copying into buffer pairs the draw data shares
    // (the deltas); the draw data's submission, which can also rebuild them, starts after it.
    if (frame.matchUploaded && queue.ext.matchUploader != nullptr) queue.ext.matchUploader->wait();
    d.uploadStreams(worker, queue.ext.drawDataUploader);
    // Growing comes before bindDrawBuffers, because a buffer replaced after binding would leave
    // the descriptors pointing at the old one.
    d.growOutputBuffers(device);
    d.resetOutputOffsets();
    // The camera and world lists always go up: the vertex pass reads them.
    r.setD.gather(context);
    r.setD.upload(context);
    r.setC.gather(context);
    r.setC.upload(context);
    // Collects the uploaders whose copies the command list must contain before the draws. Sets A
    // and B join only when their upload returns true, and null entries are removed before the list
    // is used.
    std::vector<BufferUploader*> uploaders;
    if (frame.matchUploaded && queue.ext.matchUploader != nullptr) uploaders.push_back(queue.ext.matchUploader);
    uploaders.push_back(queue.ext.drawDataUploader);
    uploaders.push_back(r.setD.bufferUploader());
    uploaders.push_back(r.setC.bufferUploader());
    if (interpolated && frame.setA) {
        r.setA.gather(context);
        if (r.setA.upload(context)) uploaders.push_back(r.setA.bufferUploader());
    }
    if (interpolated && frame.setB) {
        r.setB.gather(context);
        if (r.setB.upload(context)) uploaders.push_back(r.setB.bufferUploader());
    }
    uploaders.erase(std::remove(uploaders.begin(), uploaders.end(), nullptr), uploaders.end());
    WorkloadInterpolationData& data = interpolation_[frame.slot];
    // The default buffers are read here, after sets D and C have uploaded, because an upload may
    // create or replace them. The result decides whether the vertex dispatches are recorded at
    // all.
    const bool vertexPasses = r.drawSets->bindDrawBuffers(d, data.viewProjectionPair.defaultBuffer.get(),
                                                          data.worldCurrentPair.defaultBuffer.get(),
                                                          frame.previousWeight, frame.currentWeight);
    std::array<varne::RenderBuffer*, 3> worldDestinations{};
    if (interpolated && r.world->descriptorSet != nullptr)
        r.world->constants = setupWorldPass(d, data, *r.world->descriptorSet, frame.previousWeight,
                                            frame.currentWeight, worldDestinations);

    // Either switch is enough: the one for the whole queue or the one that came with this
    // workload.
    const bool ubershadersOnly = queue.ubershadersOnly.load() != 0 || slot.ubershadersOnly != 0;
    std::vector<std::uint32_t> passPairs;
    for (std::uint32_t k = 0; k < pairLimit; ++k) {
        // Skipped pairs make pass numbers and pair numbers drift apart: drawn {true, false, true}
        // gives passPairs {0, 2}, so pass 1 belongs to pair 2.
        if (!drawn[k]) continue;
        PairTargets& t = pairTargets[k];
        // The target index is part of the key because, under an override, the same colour key can
        // stand for different interpolation targets, which must not share a binding.
        RenderTargetBinding& binding =
            r.bindings->get({t.colorKey, t.depthKey, frame.targetIndex}, t.color, t.depth);
        FramebufferRenderer::PassParameters p;
        p.device = device;
        p.binding = &binding;
        p.workload = workload;
        p.framebufferPairIndex = k;
        p.nativeWidth = t.width;
        p.scaledSize[0] = t.scaledWidth;
        p.scaledSize[1] = t.scaledHeight;
        p.rasterShaderCache = queue.ext.rasterShaderCache;
        p.resolutionScale[0] = t.scale[0];
        p.resolutionScale[1] = t.scale[1];
        p.nativeAspectRatio = configuration.gameAspect;
        p.targetAspectRatio = configuration.targetAspect;
        p.originWeight = configuration.extAspectPercentage;
        p.ubershadersOnly = ubershadersOnly;
        p.ditherNoisePostBlend = configuration.postBlendNoise != 0;
        p.ditherNoiseNegative = configuration.postBlendNoiseNegative != 0;
        p.maxDrawCalls = k < drawCalls.size() ? drawCalls[k] : 0;
        p.drawCallTiles = workload->tiles;
        renderer.addFramebuffer(p);
        passPairs.push_back(k);
    }

    bool uploadsComplete = true;
    {
        // Declared before the execution object, so it is released after that object is destroyed
        // at the end of the block. Other threads that take this mutex cannot submit in the middle
        // of the frame.
        std::lock_guard submission(queue.submissionMutex);
        RenderWorkerExecution execution(worker);
        varne::RenderCommandList* list = worker->commandList.get();
        varne::RenderQueryPool* queries = queue.queryPool.get();
        if (queries != nullptr) {
            list->resetQueryPool(queries, 0, 2);
            // Stamp 0 is written before the uploads and stamp 1 after the last pair operation, so
            // the measured time covers compute work and operations as well as the passes.
            list->writeTimestamp(queries, 0);
        }
        renderer.upload(worker, *workload);
        const ShaderLibrary& library = *queue.ext.shaderLibrary;
        renderer.recordUploadCommands(
            worker, uploaders,
            [&](varne::RenderCommandList* commands) {
                if (vertexPasses) r.drawSets->recordDispatches(commands, library, d);
            },
            [&](RenderWorker* w) {
                if (interpolated) r.world->recordCommandList(w, library, worldDestinations);
            });
        // Every pair's start and end operations, around its pass when it has one.
        std::uint32_t nextPair = 0;
        // Catches up on pairs that have no pass, keeping the operations in pair order. With four
        // pairs and passes for 1 and 3, pair 0 is handled before the first pass and pair 2 before
        // the second; nextPair then stands at 4 and the final call does nothing.
        const auto recordPairOperationsUpTo = [&](std::uint32_t end) {
            for (; nextPair < end; ++nextPair) {
                const FramebufferPair& pair = workload->framebufferPairs[nextPair];
                storeContext.scale = pairTargets[nextPair].records.scale;
                r.store.recordStartOperations(storeContext, pair);
                r.store.recordEndOperations(storeContext, pair);
            }
        };
        // Pass n is looked up as passPairs[n], which holds because each addFramebuffer call above
        // is followed by one push. The renderer must therefore start the frame with no passes of
        // its own.
        for (std::uint32_t n = 0; n < renderer.passCount(); ++n) {
            const std::uint32_t k = passPairs[n];
            recordPairOperationsUpTo(k);
            const FramebufferPair& passPair = workload->framebufferPairs[k];
            storeContext.scale = pairTargets[k].records.scale;
            r.store.recordStartOperations(storeContext, passPair);
            // The contents go in after the start operations and before the draws, so that the pass
            // draws over what the image already held. Whether depth was uploaded is remembered for
            // finishPass, which needs it after the draws.
            const bool depthUploaded = r.store.prepareTargetContents(storeContext, passPair, pairTargets[k].records);
            renderer.recordFramebuffer(list, n);
            r.store.finishPass(passPair, pairTargets[k].records, depthUploaded);
            r.store.recordEndOperations(storeContext, passPair);
            nextPair = k + 1;
            const PairTargets& t = pairTargets[passPairs[n]];
            // Both targets return to shader read after each pass, so that a later pass that
            // samples them finds them in a known layout. A scratch depth target is treated the
            // same way.
            std::vector<varne::RenderTextureBarrier> barriers;
            if (t.color != nullptr && !t.color->isEmpty())
                barriers.push_back({t.color->texture.get(), varne::RenderTextureLayout::SHADER_READ});
            if (t.depth != nullptr && !t.depth->isEmpty())
                barriers.push_back({t.depth->texture.get(), varne::RenderTextureLayout::SHADER_READ});
            if (!barriers.empty())
                list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(),
                               std::uint32_t(barriers.size()));
            // An interpolated frame of the shown framebuffer goes into its interpolation target.
            // With multisampling it is resolved there; without, it was drawn there (override).
            if (resolveIntoTarget && t.color != nullptr && t.color != frame.target &&
                passPairs[n] == frame.presentPairIndex) {
                // The target takes over the size and scales of its source before the resolve, so
                // that it can stand in for it. When presentPairIndex comes from match, it is the
                // last pair of its workload that drew to this address, so the colour image is
                // complete at this point.
                frame.target->resize(worker, t.color->width, t.color->height);
                frame.target->resolutionScale = t.color->resolutionScale;
                frame.target->downsampleMultiplier = t.color->downsampleMultiplier;
                frame.target->resolveFromTarget(worker, t.color, &library);
                const varne::RenderTextureBarrier toRead{frame.target->texture.get(),
                                                         varne::RenderTextureLayout::SHADER_READ};
                list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
            }
        }
        // Pairs after the last pass still need their operations. If no pair got a pass, this call
        // handles every one up to the limit.
        recordPairOperationsUpTo(pairLimit);
        if (queries != nullptr) list->writeTimestamp(queries, 1);
        // Asked while the execution object is still alive. A failed upload is only reported below;
        // the frame is counted as rendered all the same.
        uploadsComplete = renderer.waitForUploaders();
    }
    // The GPU time of the frame, in milliseconds.
    if (varne::RenderQueryPool* queries = queue.queryPool.get(); queries != nullptr && queries->getCount() >= 2) {
        queries->queryResults();
        const std::uint64_t* stamps = queries->getResults();
        // The stamps are taken as nanoseconds, so a difference of 16600000 is logged as 16.6. The
        // order test keeps the unsigned subtraction from wrapping.
        if (stamps != nullptr && stamps[1] >= stamps[0])
            queue.rendererGpuTimer.logValue(double(stamps[1] - stamps[0]) / 1000000.0);
    }
    if (!uploadsComplete)
        std::fprintf(stderr, "QX64: an upload of workload %llu did not reach the GPU; the frame may be incomplete.\n",
                     static_cast<unsigned long long>(slot.workloadId));
    if (textureCache != nullptr) textureCache->decrementLock();
    // The override must not outlive the frame, or the next request for presentKey would still be
    // answered with the interpolation target.
    if (overrideTarget) shared->renderTargetManager.removeOverride(frame.presentKey);
    renderer.advanceFramebufferCounter();
    passesRecorded += renderer.passCount();
    ++framesRendered;
    queue.rendererCpuTimer.end();
    queue.rendererCpuTimer.log();
    queue.rendererCpuTimer.reset();
}

}  // namespace QX64
