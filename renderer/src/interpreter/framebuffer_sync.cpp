/*
 * Draws a workload's framebuffer pairs on the GPU and brings their pixels into console RAM, and
 * carries what the CPU wrote there back to the GPU. renderWorkload sizes the targets and then
 * splits the pairs into runs, each one command list that beginRun opens, renderFramebufferPairs
 * fills and endRun executes. The records, kept by address, remember which target holds an image's
 * newest contents, how many RAM rows each use has taken and which readbacks are unread. Readbacks
 * of an address are consumed in the order they were recorded. The last run may be left executing,
 * and syncWithRAM compares RAM only when no readback is pending.
 */
#include "qx64/interpreter/framebuffer_sync.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "qx64/emulator_configuration.hpp"
#include "qx64/gpu/cpu_write_texels.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace QX64 {

namespace {

// The clamp comes before the cast: an edge of -3 becomes 0 instead of a row number near four
// billion.
std::uint32_t edgeDown(std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 0)); }

// Of `rows` rows of rowBytes bytes from address on, how many lie wholly inside console RAM: the
// rows of a framebuffer that runs past RAM's end (drawn taller than RAM holds) are there for
// the GPU only.
std::uint32_t rowsInsideRAM(const State& state, std::uint32_t address, std::uint32_t rowBytes, std::uint32_t rows) {
    // These two checks keep the division and the unsigned subtraction below valid.
    if (rowBytes == 0 || address >= state.rdramSize) return 0;
    // An incomplete last row does not count: with 4096 bytes left and 640 bytes a row, 6 rows lie
    // inside.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, (state.rdramSize - address) / rowBytes));
}

// A pair that fails this test gets no depth record; renderFramebufferPairs binds the dummy depth
// target for it.
bool pairUsesDepth(const FramebufferPair& pair) {
    return pair.depthAddress != 0 && (pair.usesDepthCompare || pair.usesDepthUpdate);
}

}  // namespace

FramebufferSync::FramebufferSync(const Services& s)
    : services(s), bindings(s.device), renderer(s.shaderLibrary) {
    targets.setMultisampling(s.multisampling);
    targets.setUsesHDR(s.shaderLibrary != nullptr && s.shaderLibrary->usesHDR);
}

// The command list may still be open, or the GPU may still be executing a deferred run that uses
// the members about to be destroyed. Both are brought to an end first.
FramebufferSync::~FramebufferSync() {
    if (listOpen) {
        services.worker->commandList->end();
        listOpen = false;
    }
    if (workerPending) services.worker->wait();
}

// Makes the targets anew for another sample count. The wait comes first because a deferred run may
// still use them, and the bindings and copy sets go before the targets whose textures they refer
// to.
void FramebufferSync::setMultisampling(const varne::RenderMultisampling& multisampling) {
    waitForReadbacks();
    bindings.clear();
    colorCopySets.clear();
    targets.destroyAll();
    targets.setMultisampling(multisampling);
    depthDummy.reset();
    renderer.releaseDummyTargets();
    services.multisampling = multisampling;
    for (auto& [address, r] : records) {
        // The new targets hold nothing, so each image is taken from RAM again and neither use is
        // named as holding newer contents.
        r.uploadedRows = r.depthUploadedRows = 0;
        r.targetsAgree();
    }
}

// Called once for a workload, before its targets are sized; the runs that follow share
// firstUnrendered and move it forward.
void FramebufferSync::beginFlush() {
    firstUnrendered = 0;
    passCount = 0;
    largestWidth = largestHeight = 0;
    gathered.clear();
    grown.clear();
}

// Opens the command list of a run. A deferred run has to finish first, since it still uses the
// list and the pool textures that are reused here.
void FramebufferSync::beginRun(float) {
    if (workerPending) waitForReadbacks();
    texturePool.releaseAll();
    operations.resetReinterpretationCount();
    services.worker->commandList->begin();
    listOpen = true;
    renderer.resetFramebuffers(services.device, false, 0.0f, services.multisampling);
}

// Fills current with the pair's framebuffer records and the rows and widths to read back, but
// finds no targets. Returns false for a pair that drew nothing. Since current is shared, it
// describes one pair at a time and has to be filled again before another pair is handled.
bool FramebufferSync::collectFramebufferPairTargets(State& state, const Workload& workload, std::uint32_t i) {
    current = Current{};
    if (i >= workload.framebufferPairCount_ || i >= workload.framebufferPairs.size()) return false;
    const FramebufferPair& pair = workload.framebufferPairs[i];
    const FixedPointRect& drawn = pair.drawRect;
    if (drawn.isNull() || drawn.isEmpty()) return false;
    current.colorTop = edgeDown(drawn.top(0));
    current.colorBottom = edgeDown(drawn.bottom(1));
    current.colorWidth = pair.colorWidth;
    if (current.colorBottom < 2) {
        // An image drawn no lower than its first row is read back only up to the right edge drawn:
        // a fill 100 pixels long in an image 320 wide gives width 100. With two rows or more the
        // full width is taken.
        current.colorWidth = std::min<std::uint32_t>(edgeDown(drawn.right(1)), pair.colorWidth);
    }
    current.color = &state.framebufferManager.get(pair.colorAddress, pair.colorSize, pair.colorWidth,
                                                  current.colorBottom);
    if (pairUsesDepth(pair)) {
        // The height asked for is that of the colour rectangle. depthWidth stays zero while the
        // depth rectangle is null or empty, and recordPass then records no depth readback.
        current.depth = &state.framebufferManager.get(pair.depthAddress, 2, pair.colorWidth, current.colorBottom);
        current.depth->isDepth = true;
        const FixedPointRect& d = pair.depthRect;
        if (!d.isNull() && !d.isEmpty()) {
            current.depthTop = edgeDown(d.top(0));
            current.depthBottom = edgeDown(d.bottom(1));
            current.depthWidth = pair.colorWidth;
            if (current.depthBottom <= 1) {
                current.depthWidth = std::min<std::uint32_t>(edgeDown(d.right(1)), pair.colorWidth);
            }
        }
    }
    return true;
}

// Adds the GPU targets to what collectFramebufferPairTargets found, and raises the common size
// that renderWorkload gives the targets.
bool FramebufferSync::prepareFramebufferPairTargets(State& state, const Workload& workload, std::uint32_t i) {
    if (!collectFramebufferPairTargets(state, workload, i)) return false;
    const FramebufferPair& pair = workload.framebufferPairs[i];
    // Width and pixel size are part of the key, so one address can have several colour targets.
    // recordPass has to find out which of them holds the newest contents.
    current.colorTarget =
        &targets.get({pair.colorAddress, pair.colorWidth, pair.colorSize, RenderTarget::ColorUsage});
    if (current.depth != nullptr) {
        current.depthTarget = &targets.get({pair.depthAddress, pair.colorWidth, 2, RenderTarget::DepthUsage});
    }
    for (const Framebuffer* fb : {current.color, current.depth}) {
        if (fb == nullptr) continue;
        largestWidth = std::max(largestWidth, fb->width);
        largestHeight = std::max(largestHeight, fb->wholeHeight());
    }
    // The present sizes count too, so the common size does not fall below that of a target already
    // in use.
    for (const RenderTarget* t : {current.colorTarget, current.depthTarget}) {
        if (t == nullptr) continue;
        largestWidth = std::max(largestWidth, t->width);
        largestHeight = std::max(largestHeight, t->height);
    }
    return true;
}

// Brings each gathered depth target to its colour target's size, which operations may have raised,
// and drops the bindings of the targets made again.
void FramebufferSync::resizeCollectedTargets(bool any) {
    if (any) {
        for (auto& [color, depth] : gathered) {
            if (depth != nullptr && depth->resize(services.worker, color->width, color->height)) grown.insert(depth);
        }
    }
    // A binding refers to the textures a target had when it was made, so it cannot outlive a
    // resize. This has to happen before bindings.get is asked for the passes.
    for (RenderTarget* t : grown) bindings.removeTarget(t);
    grown.clear();
}

// Draws the image's rows from RAM into the target, beginning at the first row. The count kept in
// the record tells later passes that the target has taken RAM; the early returns that leave it at
// zero let the next pass try again.
void FramebufferSync::uploadRAMRows(State& state, Framebuffer& fb, RenderTarget& target, std::uint32_t usage) {
    Record& r = record(fb.address);
    // A reference into the record, so each assignment below changes the stored count.
    std::uint32_t& uploaded = r.uploaded(usage);
    uploaded = 0;
    // Every row drawn so far, so that a target made anew holds all of the image.
    const std::uint32_t whole = fb.wholeHeight();
    if (whole <= uploaded || (fb.address & 3u) != 0) return;
    const std::uint32_t rowBytes = fb.rowBytes();
    // Only the rows inside RAM can come from it; the target keeps what it holds of the others.
    const std::uint32_t inside = rowsInsideRAM(state, fb.address, rowBytes, whole);
    if (inside <= uploaded) {
        // The whole image lies outside RAM. Counting it as taken keeps later passes from asking
        // for it again.
        uploaded = whole;
        return;
    }
    const std::uint32_t rows = inside - uploaded;
    const std::uint64_t start = std::uint64_t(fb.address) + std::uint64_t(uploaded) * rowBytes;
    const std::uint64_t bytes = std::uint64_t(rows) * rowBytes;
    // While readbacks are deferred, RAM may still lack what the GPU drew: their snapshot holds the
    // newer words.
    const std::uint8_t* image = state.fromRDRAM(fb.address, static_cast<std::size_t>(start + bytes - fb.address));
    std::vector<std::uint8_t> fromSnapshot;
    if (!state.pendingReadbacks.empty()) {
        const auto found = state.readbackSnapshots.find(fb.address);
        if (found != state.readbackSnapshots.end() && image != nullptr) {
            const RAMSnapshot& s = found->second;
            // The newer words are laid over a private copy, so console RAM is not changed here.
            fromSnapshot.assign(image, image + (start + bytes - fb.address));
            // A snapshot may be shorter than the image: 1000 words replace the first 4000 bytes,
            // and the rest stays as RAM has it.
            const std::size_t held = std::min<std::size_t>(fromSnapshot.size(), s.words.size() * 4);
            if (held != 0) std::memcpy(fromSnapshot.data(), s.words.data(), held);
            image = fromSnapshot.data();
        }
    }
    if (image == nullptr) return;
    r.transfer.address = fb.address;
    r.transfer.pixelSize = fb.siz;
    r.transfer.width = fb.width;
    const std::uint32_t format = usage == RenderTarget::DepthUsage ? DepthFramebufferFormat : fb.fmt;
    RenderTexturePool::Entry* entry = r.transfer.uploadRAMToTexture(
        services.worker, &texturePool, usage, format, image, uploaded, rows, services.shaderLibrary);
    if (entry != nullptr) {
        target.drawFromTexture(services.worker, entry, fb.width, rows, uploaded, services.shaderLibrary);
    }
    // The count takes the whole height, including rows past RAM's end, so that it speaks for the
    // image and not for the part RAM could give.
    uploaded = whole;
}

// An empty target counts as missing, so that nothing is copied from it.
RenderTarget* FramebufferSync::findTarget(const RenderTargetKey& key) {
    const auto found = targets.targets.find(key.hash());
    return found == targets.targets.end() || found->second->isEmpty() ? nullptr : found->second.get();
}

// Copies a rectangle between two colour targets of the same address. recordPass uses it when the
// image was last drawn with another width or pixel size.
void FramebufferSync::copyColorRect(RenderTarget& destination, RenderTarget& source, std::int32_t x, std::int32_t y,
                                    std::int32_t w, std::int32_t h) {
    // The copy program writes single-sample images; a multisampled one keeps what RAM gave it.
    if (destination.multisampling.sampleCount > 1 || source.multisampling.sampleCount > 1) return;
    // The rectangle is cut to the part both images have, in 64 bits so that x + w cannot overflow.
    // With x -8, w 40 and widths of 320 and 640, the copy covers 0 to 32. A rectangle wholly
    // outside ends with equal edges and is dropped below.
    const std::int64_t x0 = std::clamp<std::int64_t>(x, 0, std::min(destination.width, source.width));
    const std::int64_t y0 = std::clamp<std::int64_t>(y, 0, std::min(destination.height, source.height));
    const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t(x) + w, x0, std::min(destination.width, source.width));
    const std::int64_t y1 =
        std::clamp<std::int64_t>(std::int64_t(y) + h, y0, std::min(destination.height, source.height));
    if (x0 == x1 || y0 == y1) return;
    auto& [generation, set] = colorCopySets[&source];
    // The set is kept for each source. A changed generation means that the source's texture is no
    // longer the one the set was made with, so the set is built again.
    if (set == nullptr || generation != source.generation) {
        set = std::make_unique<TextureCopyDescriptorSet>(services.device);
        set->descriptorSet->setTexture(set->gInput, source.texture.get(), varne::RenderTextureLayout::SHADER_READ,
                                       source.textureView.get());
        generation = source.generation;
    }
    // The source has to be readable by the shader and the destination ready for drawing before the
    // copy is recorded.
    varne::RenderTextureBarrier barriers[2] = {{source.texture.get(), varne::RenderTextureLayout::SHADER_READ},
                                               {destination.texture.get(), varne::RenderTextureLayout::COLOR_WRITE}};
    services.worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
    destination.copyFromTexture(services.worker, set.get(), std::uint32_t(x0), std::uint32_t(y0),
                                std::uint32_t(x1 - x0), std::uint32_t(y1 - y0), false, services.shaderLibrary);
}

// Records one pair: it brings the colour and depth targets up to date, draws the pass, notes what
// is newest now and records the readbacks. The order matters, because the pass draws over what the
// targets hold and the readbacks take the result. Returns a bit for each readback recorded, which
// tells renderFramebufferPairs what to copy into RAM once the run has finished.
std::uint8_t FramebufferSync::recordPass(State& state, const FramebufferPair& pair, std::int32_t pass) {
    Framebuffer& color = *current.color;
    Record& colorRecord = record(color.address);
    // A rectangle that is null or empty means the targets agree, whatever the tag says.
    const auto holdsNewer = [](const Record& r, std::uint32_t tag) {
        return r.newestTag == tag && !r.newestRect.isNull() && !r.newestRect.isEmpty();
    };
    const auto copyRect = [&](RenderTarget& destination, RenderTarget& source, const FixedPointRect& m) {
        const std::int32_t x = m.left(0), y = m.top(0), w = m.right(1) - x, h = m.bottom(1) - y;
        // Between colour and depth the values have to be converted, which copyFromTarget does with
        // the shader library; two colour targets go through copyColorRect.
        if (source.isDepth() != destination.isDepth()) {
            destination.copyFromTarget(services.worker, &source, x, y, w, h, services.shaderLibrary);
        } else {
            copyColorRect(destination, source, x, y, w, h);
        }
    };

    // The newest contents of the image may lie in another target of its address: its depth view
    // (drawn as a depth image), or a colour target of another width or pixel size.
    const bool keyChanged = colorRecord.hasColorTarget && (colorRecord.colorTargetWidth != pair.colorWidth ||
                                                           colorRecord.colorTargetSiz != pair.colorSize);
    RenderTarget* source = nullptr;
    if (pair.clearsColorImage) {
        // The CPU wrote the image, so RAM is the newest and what earlier passes drew must not be
        // copied over it.
        colorRecord.targetsAgree();
    } else if (holdsNewer(colorRecord, RenderTarget::DepthUsage) && colorRecord.hasDepthTarget) {
        source = findTarget({color.address, colorRecord.depthTargetWidth, 2, RenderTarget::DepthUsage});
    } else if (holdsNewer(colorRecord, RenderTarget::ColorUsage) && keyChanged) {
        source = findTarget(
            {color.address, colorRecord.colorTargetWidth, colorRecord.colorTargetSiz, RenderTarget::ColorUsage});
    }
    if (source == current.colorTarget) source = nullptr;
    // A target that has not seen RAM since it was made (or since the CPU wrote the image) takes
    // it first, the rectangle another target drew over it.
    if (pair.clearsColorImage || colorRecord.uploadedRows == 0 || keyChanged) {
        // Runs on a change of width or pixel size as well: the target of the new key may have been
        // filled long before and be out of date.
        uploadRAMRows(state, color, *current.colorTarget, RenderTarget::ColorUsage);
    }
    if (source != nullptr) {
        copyRect(*current.colorTarget, *source, colorRecord.newestRect);
        colorRecord.targetsAgree();
    }

    // The same for the depth image: a fill through the colour image at its address (the way
    // games clear it) leaves the newest depth in that colour target.
    Record* depthRecord = nullptr;
    if (current.depth != nullptr && current.depthTarget != nullptr) {
        Framebuffer& depth = *current.depth;
        depthRecord = &record(depth.address);
        RenderTarget* depthSource = nullptr;
        if (pair.clearsDepthImage) {
            // As for colour, RAM is newer here than either target.
            depthRecord->targetsAgree();
        } else if (holdsNewer(*depthRecord, RenderTarget::ColorUsage) && depthRecord->hasColorTarget &&
                   depthRecord->colorTargetSiz == 2) {
            depthSource = findTarget({depth.address, depthRecord->colorTargetWidth, 2, RenderTarget::ColorUsage});
        }
        // The pass cannot read the target it draws into.
        if (depthSource == current.colorTarget) depthSource = nullptr;
        if (pair.clearsDepthImage || depthRecord->depthUploadedRows == 0) {
            uploadRAMRows(state, depth, *current.depthTarget, RenderTarget::DepthUsage);
        }
        if (depthSource != nullptr) {
            // The copy follows the upload, as older RAM would otherwise cover the newer depth.
            copyRect(*current.depthTarget, *depthSource, depthRecord->newestRect);
            depthRecord->targetsAgree();
        }
    }

    ++passCount;
    renderer.recordFramebuffer(services.worker->commandList.get(), static_cast<std::uint32_t>(pass));
    // Notes a drawn rectangle as newest. When the other use held the newest contents, the
    // rectangle starts afresh; otherwise it grows: rows 0 to 100 and then 50 to 200 give 0 to 200.
    const auto drew = [](Record& r, std::uint32_t tag, const FixedPointRect& rect) {
        if (r.newestTag != tag) r.newestRect.makeNull();
        r.newestTag = tag;
        r.newestRect.merge(rect);
    };
    drew(colorRecord, RenderTarget::ColorUsage, pair.drawRect);
    colorRecord.hasColorTarget = true;
    // The next pair of this address compares its width and pixel size with these to see whether it
    // draws into a different target.
    colorRecord.colorTargetWidth = pair.colorWidth;
    colorRecord.colorTargetSiz = pair.colorSize;
    if (depthRecord != nullptr) {
        // The depth target is written when the pair updates depth, or goes on holding the newest
        // depth when it did before.
        const bool depthWritten = pair.usesDepthUpdate || depthRecord->newestTag == RenderTarget::DepthUsage;
        if (depthWritten && !pair.depthRect.isNull()) drew(*depthRecord, RenderTarget::DepthUsage, pair.depthRect);
        depthRecord->hasDepthTarget = true;
        depthRecord->depthTargetWidth = pair.colorWidth;
    }

    // The colour readback is recorded first, the depth one second, and the sequence number rises
    // with each. Reading them keeps the same order.
    std::uint8_t recorded = ColorReadback;
    colorRecord.transfer.address = color.address;
    colorRecord.transfer.pixelSize = color.siz;
    colorRecord.transfer.width = color.width;
    colorRecord.transfer.drawCounters = color.drawCounts;
    // The narrower width of a single-row image is used here, and the later copy into RAM has to
    // ask for the same width.
    colorRecord.transfer.recordReadback(services.worker, current.colorTarget, current.colorWidth, current.colorTop,
                                        current.colorBottom, pair.colorFormat, ++readbackSequence,
                                        services.shaderLibrary);
    if (current.depthWidth != 0 && depthRecord != nullptr) {
        depthRecord->transfer.address = current.depth->address;
        depthRecord->transfer.pixelSize = 2;
        depthRecord->transfer.width = current.depth->width;
        depthRecord->transfer.recordReadback(services.worker, current.depthTarget, current.depthWidth,
                                             current.depthTop, current.depthBottom, DepthFramebufferFormat,
                                             ++readbackSequence, services.shaderLibrary);
        recorded |= DepthReadback;
    }
    return recorded;
}

// Renders the pairs from firstUnrendered up to, but not including, upTo as one run, and copies
// their readbacks into RAM unless they are deferred. The caller must have opened the run with
// beginRun. An empty range still ends and executes the list, with the uploads that were pending.
void FramebufferSync::renderFramebufferPairs(State& state, Workload& workload, std::uint32_t upTo,
                                             bool deferredReadback) {
    const std::uint32_t pairCount = workload.framebufferPairCount_;
    upTo = std::min(upTo, pairCount);
    // Only the run that reaches the last pair is deferred; textures of later pairs may need what
    // the other runs write to RAM. With 6 pairs, a run up to 3 waits and the run up to 6 does not.
    const bool deferLast = deferredReadback && upTo == pairCount;
    const EmulatorConfiguration* config = state.services.emulatorConfiguration;

    FramebufferOperations::Context context;
    context.worker = services.worker;
    context.shaderLibrary = services.shaderLibrary;
    context.framebufferManager = &state.framebufferManager;
    context.targetManager = &targets;
    context.texturePool = &texturePool;
    context.ramWriteTextures = &cpuWriteTextures;
    context.ramCopies = &workload.rdramCopies;
    // The operations read and change the newest contents where the passes keep them.
    context.newestContents = [this](Framebuffer& fb) -> FramebufferOperations::NewestContents {
        Record& r = record(fb.address);
        return {r.newestTag, r.newestRect};
    };
    // A reinterpretation's palette is the texture cache's TMEM image of the palette's hash; the
    // cache is locked for the whole render.
    TextureCache* cache = services.textureCache;
    const std::uint64_t frame = workload.frame;
    context.paletteTexture = [cache, frame](std::uint64_t hash) -> varne::RenderTexture* {
        return cache != nullptr ? cache->useTMEMImage(hash, frame) : nullptr;
    };

    // The operations of all pairs of the run are prepared before a pass is added, because they can
    // make targets grow, and a pass is bound to the textures and size its target has at that time.
    for (std::uint32_t i = firstUnrendered; i < upTo; ++i) {
        operations.prepareOperations(context, workload.framebufferPairs[i].framebufferOperations, grown);
        operations.prepareOperations(context, workload.framebufferPairs[i].endFramebufferOperations, grown);
    }
    resizeCollectedTargets(!grown.empty());

    // The passes' tile textures are chosen from the GPU tiles as they are added.
    if (services.textureCache != nullptr) services.textureCache->waitForUploads();
    renderer.copyWorkloadLists(services.textureCache);
    auto& gpuRecords = workload.drawData_.tileGPURecords;
    // Every tile takes its cached texture's slot, or its tile copy's texture; the tiles go up again
    // for this run, as their textures are named only now.
    if (gpuRecords.size() < state.drawCallTiles.size()) {
        // The records are raw bytes, so equal sizes are what allows tiles to be copied in and out
        // with memcpy.
        static_assert(sizeof(GPUTile) == sizeof(RawRecord<64>));
        const GPUTile fresh;
        RawRecord<64> record;
        std::memcpy(record.bytes.data(), &fresh, sizeof(GPUTile));
        // Missing records are filled with default tiles, so that each draw call tile has one to
        // resolve below.
        gpuRecords.resize(state.drawCallTiles.size(), record);
    }
    const std::size_t tileCount = gpuRecords.size();
    bool tilesResolved = false;
    if (tileCount != 0 && (services.textureCache != nullptr || !operations.textures.empty())) {
        tilesResolved = true;
        // The tiles are resolved in a typed copy and then written back into the raw records, which
        // are the bytes uploaded further down.
        std::vector<GPUTile> gpuTiles(tileCount);
        for (std::size_t i = 0; i < tileCount; ++i) std::memcpy(&gpuTiles[i], gpuRecords[i].bytes.data(), sizeof(GPUTile));
        renderer.resolveTileCopyTextures(std::span<const DrawCallTile>(state.drawCallTiles.data(), tileCount), gpuTiles,
                                         operations.lookup(), services.textureCache, workload.frame);
        for (std::size_t i = 0; i < tileCount; ++i) std::memcpy(gpuRecords[i].bytes.data(), &gpuTiles[i], sizeof(GPUTile));
    }
    // Holds the pass index of each pair, counted from firstUnrendered: with 4 as the first pair,
    // pair 6 has slot 2. Pairs without a pass stay at -1, though their operations are still
    // recorded. The comparison keeps the unsigned difference from wrapping.
    std::vector<std::int32_t> passOf(upTo > firstUnrendered ? upTo - firstUnrendered : 0, -1);
    for (std::uint32_t i = firstUnrendered; i < upTo; ++i) {
        if (!prepareFramebufferPairTargets(state, workload, i)) continue;
        const FramebufferPair& pair = workload.framebufferPairs[i];
        // A pass is bound with a depth target even if the pair uses none. The dummy is not named
        // in the binding key, whose depth part then keeps its default.
        RenderTarget* depth = current.depthTarget != nullptr ? current.depthTarget : depthDummy.get();
        RenderTargetBindingKey key;
        key.color = RenderTargetKey(pair.colorAddress, pair.colorWidth, pair.colorSize, RenderTarget::ColorUsage);
        if (current.depthTarget != nullptr) {
            key.depth = RenderTargetKey(pair.depthAddress, pair.colorWidth, 2, RenderTarget::DepthUsage);
        }
        // Without usable targets the pair stays at -1, so nothing is drawn or read back for it.
        if (current.colorTarget->isEmpty() || depth == nullptr || depth->isEmpty()) continue;
        FramebufferRenderer::PassParameters p;
        p.device = services.device;
        p.binding = &bindings.get(key, current.colorTarget, depth);
        p.workload = &workload;
        p.framebufferPairIndex = i;
        p.nativeWidth = pair.colorWidth;
        // The size comes from the target itself, which may be larger than the image.
        p.scaledSize[0] = current.colorTarget->width;
        p.scaledSize[1] = current.colorTarget->height;
        p.rasterShaderCache = services.rasterShaderCache;
        // The renderer's "ubershaders only" switch holds for the frames drawn here too.
        p.ubershadersOnly = services.rasterShaderCache == nullptr ||
                            (state.services.ubershadersOnly != nullptr && state.services.ubershadersOnly->load() != 0);
        p.ditherNoisePostBlend = config == nullptr || config->dither.postBlendNoise;
        p.ditherNoiseNegative = config != nullptr && config->dither.postBlendNoiseNegative;
        p.drawCallTiles = state.drawCallTiles;
        renderer.addFramebuffer(p);
        passOf[i - firstUnrendered] = static_cast<std::int32_t>(renderer.passCount()) - 1;
    }

    std::vector<BufferUploader*> uploaders;
    // prepareVertexPasses sets these flags once for the workload, so only its first run takes the
    // stream uploads along.
    if (vertexPassesPending) uploaders = {streamUploader.get(), matrixUploader.get()};
    else if (streamsPending) uploaders = {streamUploader.get()};
    if (tilesResolved) {
        // The stream upload of the same tiles shares their upload buffer: it finishes its CPU copy
        // first, and the copies of one recording are ordered, so these bytes are the ones drawn.
        if (streamUploader != nullptr) streamUploader->wait();
        if (tileUploader == nullptr) tileUploader = std::make_unique<BufferUploader>(services.device);
        BufferUploader::Upload tiles;
        tiles.bytes = gpuRecords.data();
        tiles.end = gpuRecords.size();
        tiles.stride = sizeof(RawRecord<64>);
        tiles.bufferFlags = varne::RenderBufferFlag::STORAGE;
        // The upload goes into the same buffer that the workload's draws read their tiles from.
        tiles.bufferPair = &workload.drawData_.gpuSlots[WorkloadDrawData::TileGPURecords];
        tileUploader->submit(services.worker, {tiles});
        uploaders.push_back(tileUploader.get());
    }
    renderer.upload(services.worker, workload);
    // The value is kept for the callback, which records the vertex passes, while the member is
    // cleared for the runs to come.
    const bool vertexPasses = vertexPassesPending;
    renderer.recordUploadCommands(
        services.worker, uploaders,
        [&](varne::RenderCommandList* list) {
            if (vertexPasses) drawSets->recordDispatches(list, *services.shaderLibrary, workload.drawData_);
        },
        nullptr);
    vertexPassesPending = false;
    streamsPending = false;

    // The readbacks each pair recorded, copied into RAM in the same order below.
    std::vector<std::uint8_t> readbacksOf(passOf.size(), 0);
    // Records in drawing order: the operations queued before the pair, its pass, then those that
    // follow it. They share the targets and the notes on the newest contents, so moving one
    // changes what the next one sees.
    for (std::uint32_t i = firstUnrendered; i < upTo; ++i) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        operations.recordOperations(context, pair.framebufferOperations);
        const std::int32_t pass = passOf[i - firstUnrendered];
        // The loop that added the passes left current at its last pair, so it is filled again for
        // this one.
        if (pass >= 0 && prepareFramebufferPairTargets(state, workload, i)) {
            readbacksOf[i - firstUnrendered] = recordPass(state, pair, pass);
        }
        operations.recordOperations(context, pair.endFramebufferOperations);
    }

    // Without deferral this returns after the GPU has finished, and the readback buffers can be
    // read below.
    endRun(deferLast);

    for (std::uint32_t i = firstUnrendered; i < upTo; ++i) {
        const std::uint8_t recorded = readbacksOf[i - firstUnrendered];
        // Fills current again with the rows and widths that were used when the readbacks were
        // recorded.
        if (recorded == 0 || !collectFramebufferPairTargets(state, workload, i)) continue;
        const auto readBack = [&](Framebuffer& fb, std::uint32_t width, std::uint32_t top, std::uint32_t bottom) {
            // Rows past RAM's end have nowhere to go.
            const std::uint32_t end = rowsInsideRAM(state, fb.address, Framebuffer::imageRowBytes(width, fb.siz),
                                                    std::min(fb.height, bottom));
            if (top >= end) return;
            if (deferLast) {
                // The rows are left to the state, which takes them over when the run has finished.
                state.deferReadback(fb, width, top, end);
                return;
            }
            Record& r = record(fb.address);
            const std::uint64_t bytes = std::uint64_t(Framebuffer::imageRowBytes(width, fb.siz)) * end;
            // An address that is not a multiple of four, or rows that RAM cannot supply, give no
            // image to write into.
            std::uint8_t* image = (fb.address & 3u) == 0 ? state.fromRDRAM(fb.address, bytes) : nullptr;
            if (image == nullptr || !r.transfer.copyReadbackToRDRAM(image, width, top, end)) {
                // Nothing reaches RAM for this one; the next readback must not take its rows.
                skipReadback(fb.address);
            }
        };
        // Colour before depth, as recorded: with equal addresses both readbacks lie in one
        // record's queue.
        if ((recorded & ColorReadback) != 0) {
            readBack(*current.color, current.colorWidth, current.colorTop, current.colorBottom);
        }
        if ((recorded & DepthReadback) != 0 && current.depth != nullptr) {
            readBack(*current.depth, current.depthWidth, current.depthTop, current.depthBottom);
        }
    }
    // The next run of the workload starts with the first pair not rendered here.
    firstUnrendered = upTo;
}

// Submits the workload's vertex streams and matrices and sets the flags that tell the next run
// what to record. It runs before the first run, as the uploads have to be submitted before
// renderFramebufferPairs can list their uploaders.
void FramebufferSync::prepareVertexPasses(Workload& workload) {
    vertexPassesPending = false;
    streamsPending = false;
    WorkloadDrawData& d = workload.drawData_;
    if (streamUploader == nullptr) streamUploader = std::make_unique<BufferUploader>(services.device);
    if (d.vertexCount() == 0) {
        // Without vertices there is no vertex pass, but the draw calls' tiles and parameters
        // still go up.
        if (workload.drawCallCount_ == 0) return;
        d.recordCounts();
        d.uploadStreams(services.worker, streamUploader.get());
        streamsPending = true;
        return;
    }
    if (matrixUploader == nullptr) matrixUploader = std::make_unique<BufferUploader>(services.device);
    if (drawSets == nullptr) drawSets = std::make_unique<DrawDescriptorSets>(services.device);
    d.recordCounts();
    d.uploadStreams(services.worker, streamUploader.get());
    // The vertex passes write into these buffers, so they have to be large enough for this
    // workload before they are bound.
    d.growOutputBuffers(services.device);
    BufferUploader::Upload viewProj;
    viewProj.bytes = d.viewProjTransforms.data();
    viewProj.end = d.viewProjTransforms.size();
    viewProj.stride = sizeof(Matrix);
    viewProj.bufferFlags = varne::RenderBufferFlag::STORAGE;
    viewProj.bufferPair = &viewProjPair;
    // Takes over the stride and flags of the first upload; only the bytes, the end and the buffer
    // differ.
    BufferUploader::Upload world = viewProj;
    world.bytes = d.worldTransforms.data();
    world.end = d.worldTransforms.size();
    world.bufferPair = &worldPair;
    matrixUploader->submit(services.worker, {viewProj, world});
    // The buffers are tested first because the bind call dereferences both. The passes stay
    // pending only if all three parts succeed.
    vertexPassesPending = viewProjPair.defaultBuffer != nullptr && worldPair.defaultBuffer != nullptr &&
                          drawSets->bindDrawBuffers(d, viewProjPair.defaultBuffer.get(),
                                                    worldPair.defaultBuffer.get(), 0.0f, 1.0f);
    if (!vertexPassesPending) {
        // Nothing of the streams is recorded: the submissions must not stay pending.
        streamUploader->wait();
        matrixUploader->wait();
        std::fprintf(stderr, "QX64: the vertex streams of a frame rendered to RAM have no GPU buffers; its "
                             "triangles are not drawn\n");
    }
}

// Closes and executes the run's list, or does nothing if none is open.
void FramebufferSync::endRun(bool deferLast) {
    if (!listOpen) return;
    services.worker->commandList->end();
    listOpen = false;
    // The uploaders still copy on the CPU, and the GPU must not start before their bytes are
    // complete.
    renderer.waitForUploaders();
    services.worker->execute();
    ++runsExecuted;
    if (deferLast) {
        // The run is left executing. waitForReadbacks clears the flag, and beginRun, syncWithRAM
        // and the destructor look after it before they go on.
        workerPending = true;
    } else {
        services.worker->wait();
    }
}

// Renders all pairs of a workload in as few runs as its textures allow. A run is ended before a
// pair whose textures have to be loaded from RAM, so that what the earlier pairs drew is there.
// Textures are loaded pair by pair for the same reason.
void FramebufferSync::renderWorkload(State& state, Workload& workload, const std::vector<bool>& pairNeedsRAMSync,
                                     TextureUploadQueue* cache, std::uint64_t frame) {
    const EmulatorConfiguration* config = state.services.emulatorConfiguration;
    const bool copyWithGPU = state.copyWithGPU();
    const bool deferred = config != nullptr && config->framebuffer.deferredReadback;
    const std::uint32_t pairCount = workload.framebufferPairCount_;
    beginFlush();

    // Every target of the flush grows to the largest framebuffer it draws.
    for (std::uint32_t i = 0; i < pairCount; ++i) {
        // This first pass over the pairs only finds the largest size, which must be known before
        // any target is resized in the second one.
        if (!prepareFramebufferPairTargets(state, workload, i)) continue;
        for (const Framebuffer* fb : {current.color, current.depth}) {
            if (fb == nullptr) continue;
            // Entries still unread must stay, so the queue is emptied only when reading has caught
            // up with recording.
            FramebufferReadback& readback = record(fb->address).transfer.readback;
            if (readback.entriesRead >= readback.entriesRecorded) readback.clear();
        }
    }
    for (std::uint32_t i = 0; i < pairCount; ++i) {
        if (!prepareFramebufferPairTargets(state, workload, i)) continue;
        // A target made again has lost what it held: it takes RAM again, and when it held the
        // newest contents of its image, RAM (read back from it) holds them now.
        const auto lost = [](Record& r, std::uint32_t usage) {
            r.uploaded(usage) = 0;
            // If the other use held the newest contents, the note stays, so that they can still be
            // copied from there.
            if (r.newestTag == usage) r.targetsAgree();
        };
        if (current.colorTarget->resize(services.worker, largestWidth, largestHeight)) {
            lost(record(current.color->address), RenderTarget::ColorUsage);
            grown.insert(current.colorTarget);
        }
        RenderTarget* depth = current.depthTarget;
        // One dummy serves all pairs without depth. It is resized with the others, since it is
        // bound beside colour targets of the common size.
        if (depth == nullptr) {
            if (depthDummy == nullptr) {
                depthDummy = std::make_unique<RenderTarget>(0, RenderTarget::DepthUsage, services.multisampling,
                                                            services.shaderLibrary->usesHDR);
            }
            depth = depthDummy.get();
        }
        if (depth->resize(services.worker, largestWidth, largestHeight)) {
            if (current.depth != nullptr) lost(record(current.depth->address), RenderTarget::DepthUsage);
            grown.insert(depth);
        }
        gathered.emplace_back(current.colorTarget, depth);
    }
    resizeCollectedTargets(true);
    prepareVertexPasses(workload);

    // The lock is held over all runs, so that cached textures named by recorded passes stay in
    // place until the last run has been recorded.
    if (services.textureCache != nullptr) services.textureCache->incrementLock();
    beginRun(state.extendedScale);
    const auto needsSync = [&](std::uint32_t i) { return i < pairNeedsRAMSync.size() && pairNeedsRAMSync[i]; };
    // Renders no pair: it executes the list with the pending uploads before the first pair's
    // textures are loaded, and then opens a new one.
    if (copyWithGPU && needsSync(0)) {
        renderFramebufferPairs(state, workload, 0, deferred);
        beginRun(state.extendedScale);
    }
    if (pairCount != 0) state.loadWorkloadTextures(workload, 0, cache, frame);
    for (std::uint32_t i = 1; i < pairCount; ++i) {
        // With five pairs of which only pair 3 needs RAM, the runs are 0 to 2 and 3 to 4. Without
        // GPU copies each pair is a run of its own.
        if (!copyWithGPU || needsSync(i)) {
            renderFramebufferPairs(state, workload, i, deferred);
            beginRun(state.extendedScale);
        }
        state.loadWorkloadTextures(workload, i, cache, frame);
    }
    // A sync that ends the list lets the host go on before the last pairs are read back: RAM as
    // it stands now is what their deferred readbacks compare with, so what the game writes from
    // here on is kept.
    bool hashesStored = false;
    if (deferred && state.fullSyncEndsList && state.services.fullSyncCallback != nullptr) {
        for (std::uint32_t i = firstUnrendered; i < pairCount; ++i) {
            if (!collectFramebufferPairTargets(state, workload, i)) continue;
            // Taken for pairs of the last run only; earlier runs have already been read back into
            // RAM.
            state.snapshotFramebufferRAM(*current.color, current.colorWidth, current.colorBottom);
            if (current.depth != nullptr && current.depthWidth != 0) {
                state.snapshotFramebufferRAM(*current.depth, current.depthWidth, current.depthBottom);
            }
        }
        state.framebufferManager.storeRAMHashes(std::span<const std::uint8_t>(state.rdram, state.rdramSize));
        hashesStored = true;
        // From here the game may write to RAM, so the snapshots and hashes above have to be
        // complete before the call.
        state.callFullSyncCallback();
    }
    renderFramebufferPairs(state, workload, pairCount, deferred);

    if (services.textureCache != nullptr) services.textureCache->decrementLock();
    // Hashes stored before the callback are kept. Taken again now, they would include what the
    // game has written since, and syncWithRAM would not notice it.
    if (!hashesStored) {
        state.framebufferManager.storeRAMHashes(std::span<const std::uint8_t>(state.rdram, state.rdramSize));
    }
    renderer.advanceFramebufferCounter();
    state.framebufferSyncPending = true;
}

// Finds the framebuffers whose RAM the CPU changed and turns the changes into operations for the
// next pair. Returns false if it could not compare yet, so the caller has to try again; true means
// the comparison was made, even when nothing was written.
bool FramebufferSync::syncWithRAM(State& state) {
    // RAM lacks what deferred readbacks still hold: it is compared once they have landed.
    if (!state.pendingReadbacks.empty()) return false;
    std::vector<std::uint32_t> written;
    const std::span<const std::uint8_t> rdram(state.rdram, state.rdramSize);
    state.framebufferManager.detectCPUWrites(rdram, written, true);
    if (written.empty()) return true;
    // The worker is reused: a run still reading back finishes first (the readbacks stay pending).
    waitForReadbacks();
    // The wait above has ended the GPU's use of these textures, so they can be given out again.
    cpuWriteTextures.releaseAll();
    services.worker->commandList->begin();
    listOpen = true;
    // Uploads one framebuffer's RAM and returns the texture's id with the number of changed
    // pixels. An image that cannot be read from RAM gives zero for both.
    const auto upload = [&](Framebuffer& fb) -> std::pair<std::uint64_t, std::uint32_t> {
        Record& r = record(fb.address);
        // Drawn next, the image takes its RAM again; until then the changed pixels go into its
        // target through the operation.
        r.uploadedRows = r.depthUploadedRows = 0;
        // RAM holds the newest image now: neither target copies the other before it takes RAM.
        r.targetsAgree();
        // recordClosingPair reads this mark when the image is next drawn and turns it into the
        // pair's reload flag.
        fb.cpuWritePending = true;
        // The rows inside RAM: those past its end cannot be written by the CPU.
        const std::uint32_t rows = rowsInsideRAM(state, fb.address, fb.rowBytes(), fb.height);
        const std::uint64_t bytes = std::uint64_t(fb.rowBytes()) * rows;
        const std::uint8_t* image = (fb.address & 3u) == 0 && bytes != 0 ? state.fromRDRAM(fb.address, bytes) : nullptr;
        if (image == nullptr) return {0, 0};
        FramebufferReadback& readback = r.transfer.readback;
        if (readback.entriesRead >= readback.entriesRecorded) readback.clear();
        r.transfer.address = fb.address;
        r.transfer.pixelSize = fb.siz;
        r.transfer.width = fb.width;
        const bool depth = fb.fmt == DepthFramebufferFormat;
        RenderTexturePool::Entry* entry =
            cpuWriteTextures.acquire(services.worker, depth, fb.width, rows, services.shaderLibrary->usesHDR);
        // Compared with the last readback of the image: only the pixels the CPU changed count.
        const std::uint32_t changed = r.transfer.uploadRAMAndCountChanges(
            services.worker, entry, image, 0, rows, depth ? DepthFramebufferFormat : fb.fmt, false,
            services.shaderLibrary);
        // The workload thread draws from a pool of its own: the pair's texels go with the operation.
        if (!texelReadbacks[fb.address].record(services.worker, *entry, fb.width, rows, depth,
                                               services.shaderLibrary->usesHDR)) {
            std::fprintf(stderr, "QX64: the pixels the CPU wrote into the framebuffer at 0x%08X could not be copied "
                                 "for the shown picture\n", fb.address);
        }
        return {entry->id, changed};
    };
    std::vector<FramebufferOperation> writes;
    std::vector<std::uint32_t> removed;
    // Calls upload for the written framebuffers and returns the operations to queue as well as the
    // addresses to drop.
    state.framebufferManager.uploadCPUWrites(written, upload, true, writes, removed);
    services.worker->commandList->end();
    listOpen = false;
    services.worker->execute();
    // The texels can be taken only when the GPU has copied them, so the wait has to stand before
    // the loop.
    services.worker->wait();
    for (FramebufferOperation& op : writes) {
        const auto found = texelReadbacks.find(op.address);
        // Operation and texels are matched by address; an operation without a recorded copy goes
        // on without texels.
        if (found != texelReadbacks.end()) op.texels = found->second.take();
    }
    texelReadbacks.clear();
    // recordClosingPair moves these operations into the pair that closes next.
    state.pendingFramebufferOperations.insert(state.pendingFramebufferOperations.end(), writes.begin(), writes.end());
    if (!removed.empty()) {
        state.framebufferManager.removeFramebuffers(removed);
        // The record goes with the framebuffer, so a later one at this address starts without rows
        // taken or a target named as newest.
        for (std::uint32_t address : removed) records.erase(address);
        // The addresses are passed on with the pair as well, so that FramebufferStore::beginPasses
        // drops its own state for them.
        state.pendingFramebufferRemovals.insert(state.pendingFramebufferRemovals.end(), removed.begin(),
                                                removed.end());
    }
    return true;
}

// An address without a record has nothing to read.
bool FramebufferSync::hasUnreadReadback(std::uint32_t address) const {
    const auto found = records.find(address);
    return found != records.end() &&
           found->second.transfer.readback.entriesRead < found->second.transfer.readback.entriesRecorded;
}

// Tells, without blocking, whether the next readback of the address can be copied. An address
// without a record counts as ready, as there is nothing to wait for.
bool FramebufferSync::readbackReady(std::uint32_t address) const {
    // A run executed without waiting fills the readback buffers until its fence is signalled.
    if (workerPending && !services.worker->finished()) return false;
    const auto found = records.find(address);
    return found == records.end() || found->second.transfer.readback.isReady();
}

// The flag makes repeated calls cheap: only the first one after a deferred run waits.
void FramebufferSync::waitForReadbacks() {
    if (!workerPending) return;
    services.worker->wait();
    workerPending = false;
}

// Passes over the oldest unread entry without copying it, so that the next copy gets its own rows.
// The count does not go past the recorded entries: 2 read of 3 becomes 3, and 3 of 3 stays.
void FramebufferSync::skipReadback(std::uint32_t address) {
    const auto found = records.find(address);
    if (found == records.end()) return;
    FramebufferReadback& readback = found->second.transfer.readback;
    if (readback.entriesRead < readback.entriesRecorded) ++readback.entriesRead;
}

// Copies the oldest unread readback of the address into image. The caller has to see that the run
// has finished, for example through readbackReady or waitForReadbacks.
bool FramebufferSync::writeReadbackRows(std::uint32_t address, std::uint32_t width, std::uint32_t firstRow,
                                        std::uint32_t endRow, std::uint8_t* image) {
    const auto found = records.find(address);
    if (found == records.end()) return false;
    if (!found->second.transfer.copyReadbackToRDRAM(image, width, firstRow, endRow)) {
        // A failed copy still uses up its entry; otherwise the following readbacks of this address
        // would each be written one place late.
        skipReadback(address);
        return false;
    }
    return true;
}

}  // namespace QX64
