#include "qx64/app/present_queue.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "qx64/app/frame_dump_capture.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/ui_hooks.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/application_window.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/inspector/inspector.hpp"
#include "qx64/interpreter/framebuffer_store.hpp"
#include "varne/render_interface.hpp"
#include "tarvo/platform/platform.hpp"

namespace QX64 {

namespace {

// Rows of the VI's framebuffer that `target` holds at its vertical scale.
std::uint32_t rowsAtScale(const RenderTarget& target) {
    const float scaleY = target.resolutionScale.y > 0.0f ? target.resolutionScale.y : 1.0f;
    return static_cast<std::uint32_t>(std::ceil(float(target.height) / scaleY));
}

// After the present worker drew into `target`: resolved, and readable by the VI pass.
void resolveForShowing(RenderTarget& target, RenderWorker* worker, const ShaderLibrary* library) {
    target.resolveTarget(worker, library);
    const varne::RenderTextureBarrier toRead{target.getResolvedTexture(), varne::RenderTextureLayout::SHADER_READ};
    worker->commandList->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
}

RenderThreadProbe* probeOf(RendererSharedState* shared) { return shared != nullptr ? shared->probe.load() : nullptr; }

}  // namespace

std::uint64_t presentPacingDeadline(std::uint64_t lastPresentTime, std::uint32_t presentRate, std::uint32_t gameRate) {
    if (lastPresentTime == 0 || presentRate == 0 || presentRate <= gameRate) return 0;
    return lastPresentTime + 1'000'000'000ull / presentRate;
}

PresentQueue::PresentQueue() = default;

PresentQueue::~PresentQueue() {
    stop();
    // The present thread's GPU objects go before the device they were made on.
    {
        std::lock_guard lock(inspectorMutex);
        inspector.reset();
    }
    frameDumpCapture.reset();
    keptPicture = {};
    ramTarget.reset();
    swapChainFramebuffers.clear();
    drawSemaphores.clear();
    acquireSemaphore.reset();
}

void PresentQueue::setup(const External& external) {
    ext = external;
    stopping.store(false);
    running.store(true);
    thread = std::thread([this] { threadLoop(); });
}

void PresentQueue::requestStop() {
    // Cleared and announced under each waiter's mutex: a waiter that has just seen `running`
    // set and is about to sleep cannot miss the wake-up.
    {
        std::lock_guard lock(cursorMutex);
        running.exchange(false);
        stopping.store(true);
        cursorChanged.notify_all();
        barrierChanged.notify_all();
    }
    {
        std::lock_guard lock(presentIdMutex);
        presentIdChanged.notify_all();
    }
    // The present thread may wait for interpolated frames that will not come now.
    if (ext.sharedState != nullptr) {
        std::lock_guard lock(ext.sharedState->batchMutex);
        ext.sharedState->batchCondition.notify_all();
    }
}

void PresentQueue::stop() {
    requestStop();
    if (thread.joinable()) thread.join();
}

void PresentQueue::advanceCursor() {
    const std::int32_t next = (writeCursor + 1) & 3;
    {
        // Sleeps until the present thread releases the slot: woken when it does, and looking
        // again every millisecond (instead of spinning on the lock, which kept a core busy).
        // A queue that stops takes nothing more: the producer goes on to its own shutdown.
        std::unique_lock lock(cursorMutex);
        while (barrierCursor == static_cast<std::uint32_t>(next) && !stopping.load())
            barrierChanged.wait_for(lock, std::chrono::milliseconds(1));
        if (barrierCursor == static_cast<std::uint32_t>(next)) return;
        writeCursor = next;
    }
    cursorChanged.notify_all();
}

void PresentQueue::previousCursor() {
    {
        std::lock_guard lock(cursorMutex);
        threadCursor = writeCursor <= 0 ? 3u : static_cast<std::uint32_t>(writeCursor - 1);
    }
    cursorChanged.notify_all();
}

std::uint32_t PresentQueue::previousCursorUnlocked() const {
    return writeCursor <= 0 ? 3u : static_cast<std::uint32_t>(writeCursor - 1);
}

void PresentQueue::sync() { std::lock_guard lock(presentMutex); }

void PresentQueue::waitForPresentId(std::uint64_t id, RenderThreadProbe* probe) {
    std::unique_lock lock(presentIdMutex);
    waitReportingToProbe(presentIdChanged, lock, probe, [&] { return presentedId >= id || !running.load(); });
}

bool PresentQueue::waitForFinishedPresentId(std::uint64_t id, RenderThreadProbe* probe) {
    std::unique_lock lock(presentIdMutex);
    waitReportingToProbe(presentIdChanged, lock, probe, [&] { return finishedPresentId >= id || !running.load(); });
    return finishedPresentId >= id;
}

void PresentQueue::publishFinished(const Present& slot) {
    {
        std::lock_guard lock(presentIdMutex);
        if (slot.presentId > finishedPresentId) finishedPresentId = slot.presentId;
    }
    presentIdChanged.notify_all();
}

std::uint32_t PresentQueue::currentThreadCursor() {
    std::lock_guard lock(cursorMutex);
    return threadCursor;
}
std::int32_t PresentQueue::currentWriteCursor() {
    std::lock_guard lock(cursorMutex);
    return writeCursor;
}
std::uint32_t PresentQueue::currentBarrierCursor() {
    std::lock_guard lock(cursorMutex);
    return barrierCursor;
}
std::uint64_t PresentQueue::currentPresentedId() {
    std::lock_guard lock(presentIdMutex);
    return presentedId;
}
std::uint64_t PresentQueue::currentFinishedPresentId() {
    std::lock_guard lock(presentIdMutex);
    return finishedPresentId;
}

void PresentQueue::threadLoop() {
    tarvo::platform::set_current_thread_name("QX64 Present");
    varne::RenderSwapChain* swapChain = ext.swapChain;
    if (ext.device != nullptr) {
        usePresentWait = ext.device->getCapabilities().presentWait;
        useDisplayTiming = ext.device->getCapabilities().displayTiming;
        if (swapChain != nullptr) {
            acquireSemaphore = ext.device->createCommandSemaphore();
            while (drawSemaphores.size() < swapChain->getTextureCount())
                drawSemaphores.push_back(ext.device->createCommandSemaphore());
        }
        if (FrameDump* dump = FrameDump::instance()) frameDumpCapture = std::make_unique<FrameDumpCapture>(*dump);
    }
    bool swapChainValid = swapChain != nullptr && !swapChain->needsResize();
    for (;;) {
        std::uint32_t slot = 0;
        bool skip = false;
        {
            std::unique_lock lock(cursorMutex);
            cursorChanged.wait(lock, [&] {
                return !running.load() || threadCursor != static_cast<std::uint32_t>(writeCursor);
            });
            if (!running.load()) break;
            slot = threadCursor;
            threadCursor = (slot + 1) & 3;
            // A newer slot is queued already: this one is stale and is not drawn.
            skip = static_cast<std::uint32_t>(writeCursor) != threadCursor;
        }
        std::unique_lock presenting(presentMutex);
        Present& present = presents[slot];
        maintainSwapChain(swapChainValid);
        const bool dontShow = skip || swapChain == nullptr || swapChain->isEmpty() || ext.device == nullptr;
        if (present.waitWorkloadId != 0 && ext.workloadQueue != nullptr)
            ext.workloadQueue->waitForWorkloadId(present.waitWorkloadId);
        if (!running.load()) break;
        if (!dontShow) {
            this->present(present, swapChainValid);
        } else {
            // Not shown, but what the CPU drew still reaches the targets.
            applyFramebufferOperations(present);
            publishPresented(present, true);
        }
        publishFinished(present);
        if (!present.repeat) {
            releaseFramebufferOperations(present);
            // The slot shown now stays held (it may be shown again); the one before is free.
            std::lock_guard lock(cursorMutex);
            barrierCursor = slot;
            barrierChanged.notify_all();
        }
        const std::uint64_t handled = present.presentId;
        const bool repeated = present.repeat;
        presenting.unlock();
        if (RenderThreadProbe* probe = probeOf(ext.sharedState)) probe->presentHandled(handled, repeated);
    }
    finishThread();
}

void PresentQueue::maintainSwapChain(bool& swapChainValid) {
    varne::RenderSwapChain* swapChain = ext.swapChain;
    if (swapChain == nullptr || ext.device == nullptr) return;
    bool detectRate = false;
    if (swapChain->needsResize() || !swapChainValid) {
        // The GPU is idle before the swap chain's textures are replaced.
        if (RenderWorker* worker = ext.presentWorker) {
            worker->commandList->begin();
            worker->commandList->end();
            worker->execute();
            worker->wait();
        }
        swapChainFramebuffers.clear();
        swapChainValid = swapChain->resize();
        if (swapChainValid && ext.sharedState != nullptr) {
            RendererSharedState& shared = *ext.sharedState;
            std::lock_guard lock(shared.configurationMutex);
            const std::uint32_t width = swapChain->getWidth(), height = swapChain->getHeight();
            if (width != shared.swapChainWidth || height != shared.swapChainHeight) {
                shared.swapChainWidth = width;
                shared.swapChainHeight = height;
                shared.swapChainSizeChanged = true;
            }
        }
        if (swapChainValid) {
            while (drawSemaphores.size() < swapChain->getTextureCount())
                drawSemaphores.push_back(ext.device->createCommandSemaphore());
        }
        detectRate = true;
    } else if (ext.appWindow != nullptr && ext.appWindow->detectWindowMoved()) {
        detectRate = true;
    }
    if (detectRate && ext.appWindow != nullptr && ext.sharedState != nullptr) {
        ext.appWindow->detectRefreshRate();
        ext.sharedState->setDisplayRefreshRate(std::min(ext.appWindow->getRefreshRate(), lastSwapChainRate));
    }
    if (useDisplayTiming && ext.sharedState != nullptr) {
        std::uint32_t rate = swapChain->getRefreshRate();
        if (rate == 0) rate = 0xFFFFFFFFu;
        if (rate != lastSwapChainRate) {
            const std::uint32_t windowRate = ext.appWindow != nullptr ? ext.appWindow->getRefreshRate() : rate;
            ext.sharedState->setDisplayRefreshRate(std::min(rate, windowRate));
            lastSwapChainRate = rate;
        }
    }
}

void PresentQueue::publishPresented(const Present& slot, bool wholeBatch) {
    if (wholeBatch && ext.sharedState != nullptr) {
        RendererSharedState& shared = *ext.sharedState;
        {
            std::lock_guard lock(shared.batchMutex);
            if (PresentBatch* batch = shared.batchShownBy(slot.presentId)) {
                batch->presented = batch->frameCount;
                batch->allPresented = true;
            }
        }
        shared.batchCondition.notify_all();
    }
    {
        std::lock_guard lock(presentIdMutex);
        if (slot.presentId > presentedId) presentedId = slot.presentId;
    }
    presentIdChanged.notify_all();
}

namespace {

// Skip Buffering shows `address` at once: the VI shows it, or one of the recent VIs showed it
// with the VI's width, pixel size and scan mode (not asked when the present names its own
// address), or it is the preferred one.
bool skipBufferingTakes(std::uint32_t address, std::uint32_t shown, const VI& vi, const VIHistory& history,
                        bool hasOverrideAddress, std::uint32_t preferred) {
    if (address == shown || (preferred != 0 && address == preferred)) return true;
    if (hasOverrideAddress) return false;
    for (const VIHistory::Snapshot& snapshot : history.snapshots()) {
        const VI& seen = snapshot.vi;
        if (seen.isVisible() && seen.framebufferAddress() == address && seen.width == vi.width &&
            seen.pixelSize() == vi.pixelSize() && seen.serrate() == vi.serrate())
            return true;
    }
    return false;
}

}  // namespace

std::uint32_t skipBufferingFramebuffer(const std::vector<std::uint32_t>& drawn, std::uint32_t shown, const VI& vi,
                                       const VIHistory& history, bool hasOverrideAddress, std::uint32_t preferred) {
    for (const std::uint32_t address : drawn)
        if (skipBufferingTakes(address, shown, vi, history, hasOverrideAddress, preferred)) return address;
    return shown;
}

std::uint32_t markShownFramebuffer(FramebufferManager& store, const std::vector<std::uint32_t>& drawn,
                                   std::uint32_t shown, bool skipBuffering, const VI& vi, const VIHistory& history,
                                   bool hasOverrideAddress, std::uint32_t preferred) {
    const std::uint32_t stopAt =
        skipBuffering ? skipBufferingFramebuffer(drawn, shown, vi, history, hasOverrideAddress, preferred) : shown;
    for (const std::uint32_t address : drawn) {
        Framebuffer* record = store.find(address);
        if (record != nullptr) record->lastShown = 0;
        if (address == stopAt) {
            if (record != nullptr) record->lastShown = 1;
            return address;
        }
    }
    return shown;
}

void recordShownVI(VIHistory& history, const VI& vi, std::uint32_t fbWidth) {
    const VIHistory::Snapshot& last = history.current();
    if (last.fbWidth == fbWidth && !last.vi.registersDiffer(vi)) return;
    history.pushVI(vi, fbWidth);
}

void PresentQueue::present(Present& slot, bool& swapChainValid) {
    RendererSharedState* shared = ext.sharedState;
    float resolutionScale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    UserConfiguration::Filtering filtering = UserConfiguration::Filtering::AntiAliasedPixelScaling;
    bool removeBlackBorders = false;
    std::uint32_t gameRate = 0, presentRate = 0;
    bool skipBuffering = false;
    if (shared != nullptr) {
        std::lock_guard lock(shared->configurationMutex);
        skipBuffering = shared->enhancementConfig.presentation.mode == EnhancementConfiguration::Presentation::Mode::SkipBuffering;
        std::copy(std::begin(shared->resolutionScale), std::end(shared->resolutionScale), resolutionScale);
        filtering = shared->userConfig.filtering;
        removeBlackBorders = shared->enhancementConfig.presentation.removeBlackBorders;
        gameRate = shared->presentGameRate;
        presentRate = shared->targetRate;
    }

    applyFramebufferOperations(slot);

    // The image: the render target of the framebuffer the VI shows, when the workload thread
    // has drawn one; otherwise the framebuffer's bytes from console RAM; otherwise black.
    VIRenderer::DrawParameters params;
    params.device = ext.device;
    params.swapChain = ext.swapChain;
    params.shaderLibrary = ext.shaderLibrary;
    params.filtering = filtering;
    params.removeBlackBorders = removeBlackBorders;
    params.vi = &slot.vi;
    std::copy(std::begin(resolutionScale), std::end(resolutionScale), params.resolutionScale);
    std::uint32_t frameCount = 1;
    RenderTarget* shownTarget = nullptr;  // the image of the first frame; null: black
    bool fromTarget = false;  // the image is a render target the workload thread drew
    std::uint32_t shownAddress = 0;  // ...of the framebuffer at this address
    bool displayed = false;   // ...of the picture the last workload drew, which the CPU did not redraw
    bool ramInSharedTarget = false;  // the RAM image went into the framebuffer's shared target
    bool fromKept = false;    // the image is `keptPicture`, of the framebuffer at `shownAddress`
    std::unique_lock<std::mutex> targets;
    std::optional<std::uint32_t> foundAddress;  // of the framebuffer record found for the VI
    // The placeholder screen of no game is black: the cleared frame shows it as it is, so its
    // image is neither looked up nor filtered (on a software device that filter pass alone costs
    // more than the rest of a launcher frame).
    const bool image = slot.vi.isVisible() && !slot.placeholder;
    const bool ramView = showRAMFramebuffer.load();
    // A repeat with nothing new since the present it repeats shows what that present ended on.
    const bool again = slot.repeat && shownImage.valid && shownImage.workloadId == slot.workloadId &&
                       shownImage.ramView == ramView;
    if (image && shared != nullptr && !ramView && !(again && shownImage.source == ShownImage::Source::RAM)) {
        const VISize size = slot.vi.framebufferSize();
        const std::uint8_t pixelSize = slot.vi.pixelSize();
        // The workload thread's order: its framebuffer records, then the targets.
        std::unique_lock framebuffers(shared->framebufferMutex);
        // The image the VI points at, and the one the present names instead, must both be
        // framebuffers the workload thread keeps: one it forgot (the CPU rewrote much of it)
        // is shown from RAM, whatever its old target holds.
        FramebufferManager* store =
            shared->framebufferStore != nullptr ? &shared->framebufferStore->manager : nullptr;
        const Framebuffer* fb = nullptr;
        if (store != nullptr) {
            fb = store->find(slot.vi.framebufferAddress());
            if (fb == nullptr) fb = store->find(store->findPresentedFramebuffer(slot.vi));
            if (fb != nullptr && (fb->width != size.width || fb->siz != pixelSize)) fb = nullptr;
        }
        const Framebuffer* shownFb = fb;
        if (fb != nullptr && slot.hasOverrideAddress) {
            if (const Framebuffer* named = store->find(slot.overrideAddress)) shownFb = named;
        }
        if (fb != nullptr && shownFb != nullptr) {
            foundAddress = fb->address;
            targets = std::unique_lock(shared->targetsMutex);
            // The images the last workload drew lose their displayed marks up to the one shown.
            const std::uint32_t address =
                markShownFramebuffer(*store, shared->drawnColorImages, shownFb->address, skipBuffering, slot.vi,
                                     viHistory, slot.hasOverrideAddress);
            const Framebuffer* shownRecord = store->find(address);
            const bool marked = shownRecord != nullptr && shownRecord->lastShown == 1;
            RenderTarget& target =
                shared->renderTargetManager.get(RenderTargetKey(address, size.width, pixelSize, RenderTarget::ColorUsage));
            if (!target.isEmpty()) copyNewerContents(target, address, size.width, pixelSize);
            framebuffers.unlock();
            if (!target.isEmpty()) {
                shownTarget = &target;
                fromTarget = true;
                shownAddress = address;
                displayed = marked && !writesFramebuffer(slot, address);
            } else {
                // No texture: the targets were discarded (a configuration or sample-count
                // change) and the game has not drawn this framebuffer since. The picture on
                // screen then was kept: it is shown until the game draws the framebuffer again,
                // unless the CPU has written it since. Otherwise console RAM is what holds the
                // picture (black when nothing is rendered into RAM).
                targets.unlock();
                const RenderTargetKey& kept = keptPicture.key;
                if (keptPicture.target && kept.address == address && kept.width == size.width &&
                    kept.pixelSize == pixelSize && !writesFramebuffer(slot, address)) {
                    shownTarget = keptPicture.target.get();
                    fromKept = true;
                    shownAddress = address;
                }
            }
        }
    }
    if (image && shownTarget == nullptr) {
        // No render target shows it (or the RAM view is asked for): the framebuffer's bytes
        // from console RAM, drawn into a render target.
        if (targets.owns_lock()) targets.unlock();
        shownTarget = drawRAMImage(slot, targets);
        ramInSharedTarget = shownTarget != nullptr && targets.owns_lock();
    }
    // Another image takes the kept picture's place for good. None of its frames is on the GPU
    // (each frame waited for its fence), and this is before the present's id is out, after which
    // a discard may keep another.
    if (keptPicture.target && shownTarget != keptPicture.target.get()) keptPicture = {};
    if (slot.vi.isVisible()) {
        const VISize size = slot.vi.framebufferSize();
        if (!slot.repeat) recordShownVI(viHistory, slot.vi, size.width);
        // The lines of the field below the origin: counted from the framebuffer found when a
        // render target shows it, from the VI's own address when RAM does.
        const std::uint32_t address =
            (fromTarget || fromKept) && foundAddress ? *foundAddress : slot.vi.framebufferAddress();
        params.fieldLines = slot.hasOverrideAddress ? 0 : slot.vi.fieldLinesBelow(address);
    }
    // The batch this present shows, fixed for all its frames: the workload thread may open the
    // next one as soon as the first frame is published. Null when no frame of it is shown or
    // counted.
    PresentBatch* batch = nullptr;
    // The one frame shows this interpolation target (when it still has an image) instead of the
    // chosen one.
    std::optional<std::uint32_t> onlyInterpolated;
    // The image on screen is of this picture: the one a frame of this workload's presents last
    // showed from it.
    const bool onScreen = shownImage.valid && shownImage.workloadId == slot.workloadId && fromTarget &&
                          shownImage.address == shownAddress;
    if (shared != nullptr) {
        std::lock_guard lock(shared->batchMutex);
        batch = shared->batchShownBy(slot.presentId);
        if (again) {
            // One frame, the image of the last one; nothing of the batch is counted again.
            batch = nullptr;
            if (onScreen && shownImage.source == ShownImage::Source::Interpolated) onlyInterpolated = shownImage.index;
        } else if (batch != nullptr && displayed) {
            // The picture the workload drew, with the frames interpolated from it, is shown in
            // full once, by the first present that shows it. Once the batch's frames are shown
            // or given up, the workload thread may draw into their targets after this present's
            // id is out: a later present of the picture shows one frame, drawn before that, of
            // what the screen holds of it (the picture's own target once the CPU drew into it,
            // or the frame last shown), or else the batch's final image when its frames were
            // shown. Another picture (or one the CPU redrew) is shown once, as it is now.
            if (batch->frameCount > 1 && batch->presented >= batch->frameCount) {
                frameCount = 1;
                if (onScreen) {
                    if (shownImage.source == ShownImage::Source::Interpolated) onlyInterpolated = shownImage.index;
                } else if (batch->allPresented && batch->submitted > 0 && !shared->interpolationTargets.empty()) {
                    onlyInterpolated = (batch->submitted - 1) % shared->interpolationTargets.size();
                }
                batch = nullptr;
            } else {
                frameCount = batch->frameCount;
            }
        }
    }
    if (frameCount == 0) {
        if (targets.owns_lock()) targets.unlock();
        publishPresented(slot, false);
        return;
    }
    std::uint32_t sampleCount = 1;
    if (shared != nullptr) {
        if (!targets.owns_lock()) targets = std::unique_lock(shared->targetsMutex);
        sampleCount = shared->renderTargetManager.multisampling.sampleCount;
        // Frames that all come from interpolation targets don't hold the game's targets.
        // The RAM image drawn into the framebuffer's shared target keeps it locked, as a target
        // the workload thread drew does, until the first frame is drawn.
        if (!(fromTarget || ramInSharedTarget) || (frameCount >= 2 && sampleCount >= 2)) targets.unlock();
    }
    for (std::uint32_t i = 0; i < frameCount; ++i) {
        VIRenderer::DrawParameters frame = params;
        RenderTarget* source = shownTarget;
        std::optional<std::uint32_t> interpolated;  // the index of `source` among the interpolation targets
        bool newPresentedCount = false;
        bool framesShown = true;  // the new presented count is of frames shown
        std::uint32_t presentedCount = 0;
        if (onlyInterpolated) {
            // Discarded since (a sample-count change), it leaves the chosen image.
            std::lock_guard lock(shared->batchMutex);
            if (*onlyInterpolated < shared->interpolationTargets.size()) {
                RenderTarget& target = *shared->interpolationTargets[*onlyInterpolated];
                if (!target.isEmpty()) {
                    source = &target;
                    interpolated = *onlyInterpolated;
                }
            }
        } else if (batch != nullptr && frameCount >= 2 && (sampleCount >= 2 || i > 0)) {
            // An interpolated frame: wait until the workload thread has rendered it, or has
            // said it will not come.
            const std::uint32_t k = sampleCount < 2 ? i - 1 : i;
            std::unique_lock lock(shared->batchMutex);
            shared->batchCondition.wait(lock, [&] {
                return batch->submitted > k || batch->skipRest || !running.load();
            });
            if (batch->submitted > k && !shared->interpolationTargets.empty()) {
                // The workload thread does not draw into this target again before the batch's
                // presented count has passed this frame.
                const std::uint32_t index = k % shared->interpolationTargets.size();
                RenderTarget& target = *shared->interpolationTargets[index];
                source = target.isEmpty() ? nullptr : &target;
                interpolated = index;
                // The batch's last frame shows it in full (without multisampling its first frame
                // came from the picture's own target and is not counted).
                presentedCount = i + 1 >= batch->frameCount ? batch->frameCount : batch->presented + 1;
            } else {
                frameCount = i;
                presentedCount = batch->frameCount;
            }
            newPresentedCount = true;
        } else if (frameCount == 1 && batch != nullptr) {
            // The batch's one frame, or none of its frames (another picture is shown, or the CPU
            // drew over this one), which are then never shown: the workload thread need not wait
            // for them, and they do not count as shown.
            std::lock_guard lock(shared->batchMutex);
            presentedCount = batch->frameCount;
            newPresentedCount = true;
            framesShown = displayed;
        }

        if (i < frameCount) {
            ShownImage shown;
            shown.valid = true;
            shown.workloadId = slot.workloadId;
            shown.ramView = ramView;
            shown.targetSerial = source != nullptr ? source->serial : 0;
            shown.address = fromTarget || fromKept ? shownAddress : slot.vi.framebufferAddress();
            shown.width = slot.vi.framebufferSize().width;
            shown.pixelSize = slot.vi.pixelSize();
            if (source == nullptr) {
                shown.source = ShownImage::Source::Black;
            } else if (fromKept && source == shownTarget) {
                shown.source = ShownImage::Source::Kept;
            } else if (interpolated) {
                shown.source = ShownImage::Source::Interpolated;
                shown.index = *interpolated;
            } else {
                shown.source = fromTarget ? ShownImage::Source::Framebuffer : ShownImage::Source::RAM;
            }
            shownImage = shown;
        }
        std::uint32_t textureIndex = 0;
        bool drawn = false;
        if (i < frameCount && swapChainValid) {
            if (RenderThreadProbe* probe = probeOf(shared)) probe->presentImageChosen(slot, i);
            drawn = drawFrame(frame, source, slot, i, frameCount, textureIndex, swapChainValid);
        }
        if (targets.owns_lock()) targets.unlock();  // held for the first frame only
        // Nothing of this present is read after its last frame.
        if (i + 1 >= frameCount) publishFinished(slot);

        if (newPresentedCount) {
            {
                std::lock_guard lock(shared->batchMutex);
                batch->presented = presentedCount;
                if (framesShown && batch->presented >= batch->frameCount) batch->allPresented = true;
            }
            shared->batchCondition.notify_all();
        }
        if (i == 0) publishPresented(slot, false);

        if (drawn && swapChainValid) {
            if (const std::uint64_t deadline = presentPacingDeadline(lastPresentTime, presentRate, gameRate))
                precisionSleepUntil(static_cast<std::int64_t>(deadline));
            if (usePresentWait) ext.swapChain->wait();
            lastPresentTime = static_cast<std::uint64_t>(steadyNowNs());
            varne::RenderCommandSemaphore* waits[] = {drawSemaphores[textureIndex].get()};
            swapChainValid = ext.swapChain->present(textureIndex, waits, 1);
            if (swapChainValid) framesPresented.fetch_add(1);
            presentProfiler.logAndRestart();
        }
    }
}

bool PresentQueue::drawFrame(const VIRenderer::DrawParameters& params, RenderTarget* source,
                             const Present& slot, std::uint32_t frameIndex, std::uint32_t frameCount,
                             std::uint32_t& textureIndex, bool& swapChainValid) {
    varne::RenderSwapChain* swapChain = ext.swapChain;
    RenderWorker* worker = ext.presentWorker;
    if (worker == nullptr || acquireSemaphore == nullptr) return false;
    swapChainValid = swapChain->acquireTexture(acquireSemaphore.get(), &textureIndex);
    if (!swapChainValid) return false;
    if (textureIndex >= drawSemaphores.size()) {
        while (drawSemaphores.size() <= textureIndex) drawSemaphores.push_back(ext.device->createCommandSemaphore());
    }
    if (swapChainFramebuffers.size() != swapChain->getTextureCount()) {
        swapChainFramebuffers.clear();
        for (std::uint32_t t = 0; t < swapChain->getTextureCount(); ++t) {
            const varne::RenderTexture* attachments[] = {swapChain->getTexture(t)};
            varne::RenderFramebufferDesc desc;
            desc.colorAttachments = attachments;
            desc.colorAttachmentsCount = 1;
            swapChainFramebuffers.push_back(ext.device->createFramebuffer(desc));
        }
    }
    varne::RenderTexture* texture = swapChain->getTexture(textureIndex);
    varne::RenderFramebuffer* framebuffer = swapChainFramebuffers[textureIndex].get();
    varne::RenderCommandList* list = worker->commandList.get();
    list->begin();
    VIRenderer::DrawParameters draw = params;
    draw.commandList = list;
    draw.image = nullptr;
    if (source != nullptr && source == keptPicture.target.get()) {
        showKeptPicture(draw);
    } else if (source != nullptr && !source->isEmpty()) {
        showTarget(*source, draw);
    }
    if (draw.image != nullptr) {
        const varne::RenderTextureBarrier read{draw.image, varne::RenderTextureLayout::SHADER_READ};
        list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &read, 1);
    }
    const varne::RenderTextureBarrier toColor{texture, varne::RenderTextureLayout::COLOR_WRITE};
    list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
    list->setFramebuffer(framebuffer);
    list->clearColor(0, varne::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    viRenderer.draw(draw);
    if (UIDrawHook hook = getUIDrawHook()) {
        list->setFramebuffer(framebuffer);
        hook(list, framebuffer);
    }
    if (frameDumpCapture) frameDumpCapture->capture(draw, slot.presentId, frameIndex, frameCount);
    // The inspector stays locked until the GPU has finished the frame that draws it, so that it
    // cannot be destroyed while its buffers are in use.
    std::unique_lock inspectorLock(inspectorMutex);
    if (inspector) {
        list->setFramebuffer(framebuffer);
        inspector->draw(list);
    }
    const varne::RenderTextureBarrier toPresent{texture, varne::RenderTextureLayout::PRESENT};
    list->barriers(varne::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
    list->end();
    const varne::RenderCommandList* lists[] = {list};
    varne::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
    varne::RenderCommandSemaphore* signals[] = {drawSemaphores[textureIndex].get()};
    worker->queue->executeCommandLists(lists, 1, waits, 1, signals, 1, worker->fence.get());
    if (RenderThreadProbe* probe = probeOf(ext.sharedState)) probe->presentFrameSubmitted(slot, frameIndex);
    worker->wait();
    inspectorLock.unlock();
    return true;
}

void PresentQueue::showTarget(RenderTarget& target, VIRenderer::DrawParameters& params) {
    RenderWorker* worker = ext.presentWorker;
    const std::uint32_t d = std::max<std::uint32_t>(target.downsampleMultiplier, 1);
    if (d >= 2) {
        // The VI shows 1/d of the target's pixels in each direction: the box-filtered copy.
        target.downsample(worker, ext.shaderLibrary);
        params.image = target.downsampledTexture.get();
        params.width = std::max<std::uint32_t>(target.width / d, 1);
        params.height = std::max<std::uint32_t>(target.height / d, 1);
    } else {
        target.resolveTarget(worker, ext.shaderLibrary);
        params.image = target.getResolvedTexture();
        params.width = target.width;
        params.height = target.height;
    }
    params.imageFormat = target.format;
    params.downsample = d;
    params.resolutionScale[0] = target.resolutionScale.x;
    params.resolutionScale[1] = target.resolutionScale.y;
}

void PresentQueue::showKeptPicture(VIRenderer::DrawParameters& params) {
    const RenderTarget& target = *keptPicture.target;
    const std::uint32_t d = std::max<std::uint32_t>(target.downsampleMultiplier, 1);
    if (d >= 2 && target.downsampledTexture && target.downsampledMultiplier == d) {
        params.image = target.downsampledTexture.get();
        params.width = std::max<std::uint32_t>(target.width / d, 1);
        params.height = std::max<std::uint32_t>(target.height / d, 1);
        params.downsample = d;
    } else {
        // Resolved when it was shown (a target drawn since keeps that resolved image).
        params.image = target.getResolvedTexture();
        params.width = target.width;
        params.height = target.height;
        params.downsample = 1;
    }
    params.imageFormat = target.format;
    params.resolutionScale[0] = target.resolutionScale.x;
    params.resolutionScale[1] = target.resolutionScale.y;
}

void PresentQueue::keepShownPicture(RendererSharedState& shared) {
    const ShownImage& shown = shownImage;
    // Already kept by an earlier discard, and still on screen (whether or not a present has shown
    // it as the kept picture since): it stays, through any number of discards.
    if (shown.valid && shown.targetSerial != 0 && keptPicture.target &&
        shown.targetSerial == keptPicture.target->serial)
        return;
    std::unique_ptr<RenderTarget> taken;
    if (shown.valid && shown.targetSerial != 0 &&
        (shown.source == ShownImage::Source::Framebuffer || shown.source == ShownImage::Source::Interpolated)) {
        auto& targets = shared.renderTargetManager.targets;
        for (auto it = targets.begin(); it != targets.end() && !taken; ++it) {
            if (!it->second || it->second->serial != shown.targetSerial) continue;
            taken = std::move(it->second);
            targets.erase(it);
            break;
        }
        auto& interpolated = shared.interpolationTargets;
        for (auto it = interpolated.begin(); it != interpolated.end() && !taken; ++it) {
            if (!*it || (*it)->serial != shown.targetSerial) continue;
            taken = std::move(*it);
            interpolated.erase(it);
            break;
        }
    }
    // What was kept before is not on screen any more: it goes (nothing draws with it now).
    keptPicture = {};
    if (!taken || taken->isEmpty()) return;
    keptPicture.target = std::move(taken);
    keptPicture.key = RenderTargetKey(shown.address, shown.width, shown.pixelSize, RenderTarget::ColorUsage);
}

RenderTarget* PresentQueue::drawRAMImage(const Present& slot, std::unique_lock<std::mutex>& targets) {
    RendererSharedState* shared = ext.sharedState;
    RenderWorker* worker = ext.presentWorker;
    const VISize size = slot.vi.framebufferSize();
    const std::uint8_t pixelSize = slot.vi.pixelSize();
    const std::uint32_t address = slot.vi.framebufferAddress();
    if (worker == nullptr || ext.device == nullptr || ext.shaderLibrary == nullptr || size.width == 0 ||
        size.height == 0 || (pixelSize != 2 && pixelSize != 3))
        return nullptr;
    framebuffer.address = address;
    framebuffer.pixelSize = pixelSize;
    framebuffer.width = size.width;
    // The copy starts at the framebuffer's address and must be whole rows of whole words.
    const std::uint64_t rowBytes = framebuffer.rowBytes(size.width);
    if ((address & 3u) != 0 || rowBytes == 0 || slot.ramPixels.size() < rowBytes * size.height) return nullptr;

    RenderTarget* target = nullptr;
    if (showRAMFramebuffer.load() || shared == nullptr) {
        // The RAM view leaves the game's targets as the workload thread drew them.
        const bool usesHDR = ext.shaderLibrary->usesHDR;
        if (!ramTarget || ramTarget->address != address || ramTarget->usesHDR != usesHDR) {
            ramTarget = std::make_unique<RenderTarget>(address, RenderTarget::ColorUsage, varne::RenderMultisampling{},
                                                       usesHDR);
        }
        target = ramTarget.get();
    } else {
        // Nothing the workload thread keeps is in this framebuffer's target: it takes RAM. A
        // target that has textures keeps them (and its scale), as the workload thread's
        // bindings name them; a new one is made at the VI's size.
        targets = std::unique_lock(shared->targetsMutex);
        target = &shared->renderTargetManager.get(RenderTargetKey(address, size.width, pixelSize, RenderTarget::ColorUsage));
        if (target->isEmpty()) {
            target->resolutionScale = ResolutionScale{};
            target->downsampleMultiplier = 1;
        }
    }
    if (target->isEmpty() || (target == ramTarget.get() && (target->width != size.width || target->height != size.height)))
        target->setupColor(worker, size.width, size.height);
    if (target == ramTarget.get()) {
        target->resolutionScale = ResolutionScale{};
        target->downsampleMultiplier = 1;
    }
    const std::uint32_t rows = std::min(size.height, rowsAtScale(*target));
    {
        RenderWorkerExecution execution(worker);
        RenderTexturePool::Entry* entry =
            framebuffer.uploadRAMToTexture(worker, &ramTexturePool, RenderTarget::ColorUsage, 0, slot.ramPixels.data(),
                                           0, rows, ext.shaderLibrary);
        if (entry != nullptr) target->drawFromTexture(worker, entry, size.width, rows, 0, ext.shaderLibrary);
        resolveForShowing(*target, worker, ext.shaderLibrary);
    }
    // The textures served this present only.
    ramTexturePool.releaseAll();
    return target;  // a shared target stays locked through `targets`
}

void PresentQueue::applyFramebufferOperations(const Present& slot) {
    RendererSharedState* shared = ext.sharedState;
    RenderWorker* worker = ext.presentWorker;
    if (shared == nullptr || worker == nullptr || ext.shaderLibrary == nullptr) return;
    const VISize size = slot.vi.framebufferSize();
    const std::uint8_t pixelSize = slot.vi.pixelSize();
    bool writes = false;
    {
        std::lock_guard operations(operationsMutex);
        writes = std::any_of(slot.framebufferOperations.begin(), slot.framebufferOperations.end(),
                             [](const FramebufferOperation& op) { return op.kind == FramebufferOperation::RAMToTarget; });
    }
    if (!writes) return;
    // The workload before this present may still render its later output frames (each draws the
    // shown framebuffer again, into its own target when multisampled); the CPU's pixels go over
    // the last of them. Waited for without the targets, which the workload thread takes per frame.
    if (slot.waitWorkloadId != 0 && ext.workloadQueue != nullptr)
        ext.workloadQueue->waitForRenderedWorkloadId(slot.waitWorkloadId, probeOf(shared));
    std::lock_guard targets(shared->targetsMutex);
    std::lock_guard operations(operationsMutex);
    if (slot.framebufferOperations.empty()) return;
    std::optional<RenderWorkerExecution> execution;
    for (const FramebufferOperation& op : slot.framebufferOperations) {
        if (op.kind != FramebufferOperation::RAMToTarget) continue;
        RenderTexturePool::Entry* entry = operationTexturePool.find(op.textureId);
        const auto found = shared->renderTargetManager.targets.find(
            RenderTargetKey(op.address, size.width, pixelSize, RenderTarget::ColorUsage).hash());
        // A framebuffer without a target is shown from RAM, where the CPU's pixels are.
        if (entry == nullptr || found == shared->renderTargetManager.targets.end() || found->second->isEmpty())
            continue;
        RenderTarget& target = *found->second;
        // Rows the target holds at its scale; the texture holds the VI's.
        const std::uint32_t rows = std::min({size.height, entry->height, rowsAtScale(target)});
        if (rows == 0 || size.width == 0) continue;
        if (!execution) execution.emplace(worker);
        target.drawFromTexture(worker, entry, size.width, rows, 0, ext.shaderLibrary);
        resolveForShowing(target, worker, ext.shaderLibrary);
    }
}

void PresentQueue::copyNewerContents(RenderTarget& target, std::uint32_t address, std::uint32_t width,
                                     std::uint8_t pixelSize) {
    RendererSharedState* shared = ext.sharedState;
    RenderWorker* worker = ext.presentWorker;
    if (shared == nullptr || shared->framebufferStore == nullptr || worker == nullptr || ext.shaderLibrary == nullptr)
        return;
    const Framebuffer* fb = shared->framebufferStore->manager.find(address);
    if (fb == nullptr || !fb->differsFromTag(RenderTarget::ColorUsage) || fb->modifiedRect.isNull() ||
        fb->modifiedRect.isEmpty())
        return;
    const auto found =
        shared->renderTargetManager.targets.find(RenderTargetKey(address, width, pixelSize, fb->renderTargetTag).hash());
    if (found == shared->renderTargetManager.targets.end() || found->second->isEmpty() || found->second.get() == &target)
        return;
    // The modified rectangle is in target pixels.
    const FixedPointRect& r = fb->modifiedRect;
    RenderWorkerExecution execution(worker);
    target.copyFromTarget(worker, found->second.get(), r.left(0), r.top(0), r.right(1) - r.left(0),
                          r.bottom(1) - r.top(0), ext.shaderLibrary);
    resolveForShowing(target, worker, ext.shaderLibrary);
}

bool PresentQueue::writesFramebuffer(const Present& slot, std::uint32_t address) {
    std::lock_guard operations(operationsMutex);
    return std::any_of(slot.framebufferOperations.begin(), slot.framebufferOperations.end(),
                       [&](const FramebufferOperation& op) {
                           return op.kind == FramebufferOperation::RAMToTarget && op.address == address;
                       });
}

void PresentQueue::releaseFramebufferOperations(Present& slot) {
    std::lock_guard operations(operationsMutex);
    for (const FramebufferOperation& op : slot.framebufferOperations)
        if (op.kind == FramebufferOperation::RAMToTarget) operationTexturePool.release(op.textureId);
    slot.framebufferOperations.clear();
}

void PresentQueue::finishThread() {
    // An acquired texture that is never presented leaves no semaphore signal pending when the
    // swap chain is destroyed.
    varne::RenderSwapChain* swapChain = ext.swapChain;
    RenderWorker* worker = ext.presentWorker;
    if (swapChain != nullptr && worker != nullptr && acquireSemaphore != nullptr && !swapChain->isEmpty()) {
        std::uint32_t index = 0;
        if (swapChain->acquireTexture(acquireSemaphore.get(), &index)) {
            varne::RenderCommandList* list = worker->commandList.get();
            list->begin();
            const varne::RenderTextureBarrier toColor{swapChain->getTexture(index), varne::RenderTextureLayout::COLOR_WRITE};
            list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
            list->end();
            const varne::RenderCommandList* lists[] = {list};
            varne::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
            worker->queue->executeCommandLists(lists, 1, waits, 1, nullptr, 0, worker->fence.get());
            worker->wait();
        }
    }
    if (frameDumpCapture) frameDumpCapture->release();
}

}  // namespace QX64
