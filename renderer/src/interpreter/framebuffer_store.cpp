/*
 * Fills the GPU targets of each framebuffer pair with the image's contents before the pair is
 * drawn, and notes afterwards which target holds the newest ones. The row counts in fills, kept
 * per address and per use (colour or depth), tell how much of the stored RAM a target has already
 * taken. prepareTargetContents draws the missing rows and then copies over them what the image's
 * other target drew. It relies on the tag and rectangle that finishPass left for earlier pairs, so
 * the pairs have to pass through in their drawing order.
 */
#include "qx64/interpreter/framebuffer_store.hpp"

#include <algorithm>
#include <cmath>

#include "qx64/gpu/framebuffer_transfer.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/draw_data.hpp"

namespace QX64 {

namespace {

// Such a pair has one image only, and it is treated as a depth image: getPairRecords leaves its
// colour record null.
bool colorIsDepth(const FramebufferPair& pair) { return pair.depthAddress == pair.colorAddress; }

bool usesDepth(const FramebufferPair& pair) {
    return pair.usesDepthCompare || pair.usesDepthUpdate || colorIsDepth(pair);
}

// A rectangle in target pixels, edges rounded outward.
struct PixelRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// With the edges rounded outward, a rectangle from x 10.25 to 20.5 gives x 10 and width 11, so
// partly covered pixels are copied too.
PixelRect pixelsOf(const FixedPointRect& r) { return {r.left(0), r.top(0), r.right(1) - r.left(0), r.bottom(1) - r.top(0)}; }

}  // namespace

// A null colour record is the sign, for prepareTargetContents and finishPass, that the pair's draw
// rectangle and reload mark belong to the depth image. Depth images are requested with pixel size
// 2 whatever the pair's colour size is.
FramebufferStore::PairTargets FramebufferStore::getPairRecords(const FramebufferPair& pair, std::uint32_t height) {
    PairTargets t;
    if (usesDepth(pair)) {
        const std::uint32_t address = colorIsDepth(pair) ? pair.colorAddress : pair.depthAddress;
        t.depth = &manager.get(address, 2, pair.colorWidth, height);
        t.depth->isDepth = true;
    }
    if (!colorIsDepth(pair)) t.color = &manager.get(pair.colorAddress, pair.colorSize, pair.colorWidth, height);
    return t;
}

// Runs ahead of the pair's pass, because preparing the operations can make targets grow, and those
// are reported through grown.
void FramebufferStore::preparePair(const FramebufferOperations::Context& context, const FramebufferPair& pair,
                                   const PairTargets& targets, bool colorGrew, bool depthGrew,
                                   std::unordered_set<RenderTarget*>& grown) {
    for (Framebuffer* fb : {targets.color, targets.depth}) {
        if (fb == nullptr) continue;
        // The queue is emptied only when each recorded entry has been read: 3 read of 3 clears it,
        // 2 of 3 leaves it for the reader still to come.
        FramebufferReadback& readback = fills[fb->address].transfer.readback;
        if (readback.entriesRead >= readback.entriesRecorded) readback.clear();
    }
    // A target that grew has lost its contents: its RAM rows are drawn again.
    if (targets.color != nullptr && colorGrew) fills[targets.color->address].rowsInTarget = 0;
    if (targets.depth != nullptr && depthGrew) fills[targets.depth->address].rowsInDepthTarget = 0;
    // The scale belongs to this pair's targets, so it is set in a copy and the caller's context
    // keeps its own.
    FramebufferOperations::Context scaled = context;
    scaled.scale = targets.scale;
    operations.prepareOperations(scaled, pair.framebufferOperations, grown);
    operations.prepareOperations(scaled, pair.endFramebufferOperations, grown);
}

void FramebufferStore::beginPasses(const Workload& workload, std::uint32_t pairLimit) {
    // The smallest of the three bounds wins: 5 recorded pairs in a vector of 8 with a limit of 3
    // gives 3.
    const std::uint32_t pairs = std::min<std::uint32_t>(
        std::min<std::uint32_t>(workload.framebufferPairCount_, std::uint32_t(workload.framebufferPairs.size())),
        pairLimit);
    for (std::uint32_t k = 0; k < pairs; ++k) {
        const std::vector<std::uint32_t>& forget = workload.framebufferPairs[k].framebuffersToRemove;
        if (forget.empty()) continue;
        manager.removeFramebuffers(forget);
        // The row counts go with the framebuffer. Otherwise a new one at the same address would
        // seem to have its RAM rows already and would not be filled.
        for (std::uint32_t address : forget) fills.erase(address);
    }
    ramRowTextures.releaseAll();
    operations.releaseRAMWriteUploads();
    operations.resetReinterpretationCount();
    manager.resetFrameCounters();
}

void FramebufferStore::recordStartOperations(const FramebufferOperations::Context& context,
                                             const FramebufferPair& pair) {
    operations.recordOperations(context, pair.framebufferOperations);
}

void FramebufferStore::recordEndOperations(const FramebufferOperations::Context& context,
                                           const FramebufferPair& pair) {
    operations.recordOperations(context, pair.endFramebufferOperations);
}

// Returns whether rows from RAM were drawn; a copy from the other target does not count.
// finishPass uses the answer for the depth image.
bool FramebufferStore::fillTarget(const FramebufferOperations::Context& context, Framebuffer& fb,
                                  RenderTarget& target, bool reload, std::uint32_t usage, std::uint32_t format) {
    TargetFill& r = fills[fb.address];
    std::uint32_t& rows = r.rows(usage);
    if (reload) {
        // The CPU drew into the image: its target starts again from RAM.
        fb.clearModifiedState();
        if (usage == RenderTarget::DepthUsage) target.clearDepthTarget(context.worker);
        else target.clearColorTarget(context.worker);
        // rows refers into fills, so the zero makes drawRAMRows below start again at the first
        // row.
        rows = 0;
    }
    // RAM first, then what the target of the image's other use drew over it.
    const bool drewRAM = drawRAMRows(context, fb, target, r, rows, usage, format);
    if (!reload && fb.differsFromTag(usage) && context.targetManager != nullptr) {
        // The newest contents lie in the target of the image's other use.
        const RenderTargetKey key(fb.address, fb.width, fb.siz, fb.renderTargetTag);
        const auto found = context.targetManager->targets.find(key.hash());
        // The copy needs a filled source other than the target itself and a non-empty rectangle.
        // If one of these is lacking, the modified state stays as it was.
        if (found != context.targetManager->targets.end() && !found->second->isEmpty() &&
            found->second.get() != &target && !fb.modifiedRect.isNull() && !fb.modifiedRect.isEmpty()) {
            const PixelRect m = pixelsOf(fb.modifiedRect);
            target.copyFromTarget(context.worker, found->second.get(), m.x, m.y, m.width, m.height,
                                  context.shaderLibrary);
            // Both targets agree now; without this the same rectangle would be copied again at the
            // next fill.
            fb.clearModifiedState();
        }
    }
    return drewRAM;
}

// Draws the rows from the count in rows up to the image's whole height, as far as the stored RAM
// reaches.
bool FramebufferStore::drawRAMRows(const FramebufferOperations::Context& context, Framebuffer& fb,
                                   RenderTarget& target, TargetFill& r, std::uint32_t& rows, std::uint32_t usage,
                                   std::uint32_t format) {
    const std::uint32_t whole = fb.wholeHeight();
    if (rows >= whole) return false;
    const std::uint32_t first = rows;
    // The count rises before the checks, so rows that the stored RAM lacks are not tried again.
    // With 100 rows taken, a height of 240 and 200 rows held, rows 100 to 199 are drawn and the
    // count becomes 240.
    rows = whole;
    // The workload's stored console RAM of the image; rows it does not hold are not drawn.
    if (context.ramCopies == nullptr || (fb.address & 3u) != 0) return false;
    const auto copy = context.ramCopies->findCopy(0xFFFFFFFFu, fb.address);
    const std::uint32_t rowBytes = fb.rowBytes();
    if (!copy || rowBytes == 0) return false;
    const std::span<const std::uint8_t> bytes = context.ramCopies->copyData(*copy);
    // The division drops an incomplete last row.
    const std::uint32_t held = static_cast<std::uint32_t>(bytes.size() / rowBytes);
    const std::uint32_t end = std::min(whole, held);
    if (end <= first) return false;
    r.transfer.address = fb.address;
    r.transfer.pixelSize = fb.siz;
    r.transfer.width = fb.width;
    RenderTexturePool::Entry* entry = r.transfer.uploadRAMToTexture(context.worker, &ramRowTextures, usage, format,
                                                                    bytes.data(), first, end - first,
                                                                    context.shaderLibrary);
    if (entry == nullptr) return false;
    // The texture holds just the new rows, so they are placed at row first of the target.
    target.drawFromTexture(context.worker, entry, fb.width, end - first, first, context.shaderLibrary);
    return true;
}

bool FramebufferStore::prepareTargetContents(const FramebufferOperations::Context& context,
                                             const FramebufferPair& pair, const PairTargets& targets) {
    if (targets.color != nullptr && targets.colorTarget != nullptr) {
        fillTarget(context, *targets.color, *targets.colorTarget, pair.clearsColorImage, RenderTarget::ColorUsage,
                   pair.colorFormat);
    }
    if (targets.depth == nullptr || targets.depthTarget == nullptr) return false;
    // Without a colour image the colour image's reload mark stands for the depth image.
    const bool reload = targets.color != nullptr ? pair.clearsDepthImage : pair.clearsColorImage;
    return fillTarget(context, *targets.depth, *targets.depthTarget, reload, RenderTarget::DepthUsage,
                      DepthFramebufferFormat);
}

// Records the pass as the newest write of its images. The tag and rectangle set here decide in
// fillTarget whether a later pair has to copy from this pair's target.
void FramebufferStore::finishPass(const FramebufferPair& pair, const PairTargets& targets, bool depthUploaded) {
    // Both images of the pair get the same stamp, higher than that of the passes finished before.
    const std::uint64_t id = ++writeId;
    const float sx = targets.scale.x, sy = targets.scale.y;
    if (targets.color != nullptr) {
        Framebuffer& c = *targets.color;
        if (!pair.drawRect.isNull()) c.modifiedRect.merge(pair.drawRect.scaled(sx, sy));
        c.renderTargetTag = RenderTarget::ColorUsage;
        c.fmt = pair.colorFormat;
        c.writeStamp = id;
    }
    if (targets.depth != nullptr) {
        Framebuffer& d = *targets.depth;
        if (targets.color != nullptr) {
            // The depth rectangle counts only if the depth target received something: rows from
            // RAM, a takeover from the colour target, or depth written by the pair. A pair that
            // merely compares depth adds nothing.
            if ((depthUploaded || d.renderTargetTag == RenderTarget::ColorUsage || pair.usesDepthUpdate) &&
                !pair.depthRect.isNull()) {
                d.modifiedRect.merge(pair.depthRect.scaled(sx, sy));
            }
        } else if (!pair.drawRect.isNull()) {
            d.modifiedRect.merge(pair.drawRect.scaled(sx, sy));
        }
        d.renderTargetTag = RenderTarget::DepthUsage;
        d.fmt = DepthFramebufferFormat;
        d.writeStamp = id;
    }
}

// Without the row counts, every image takes its RAM rows from the first one again.
void FramebufferStore::releaseCachedObjects() {
    fills.clear();
    operations.releaseGPUObjects();
}

std::uint32_t FramebufferStore::rowsInTarget(std::uint32_t address, std::uint32_t usage) const {
    const auto found = fills.find(address);
    if (found == fills.end()) return 0;
    return usage == RenderTarget::DepthUsage ? found->second.rowsInDepthTarget : found->second.rowsInTarget;
}

}  // namespace QX64
