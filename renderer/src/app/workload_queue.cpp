#include "qx64/app/workload_queue.hpp"

#include <algorithm>
#include <chrono>

#include "qx64/gpu/render_worker.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/app/present_queue.hpp"
#include "qx64/app/shared_state.hpp"
#include "tarvo/platform/platform.hpp"

namespace QX64 {

void WorkloadSlot::reset() {
    ramPointer = nullptr;
    fbPairCount = 0;
    drawCallCount = 0;
    gameRate = 0;
    workloadId = 0;
    ubershadersOnly = 0;
    passScale = 1.0f;
    paused = 0;
}

void WorkloadSlot::takeDebugSettings(const WorkloadDebugSettings& settings) {
    debug = settings;
    pausedWeight = settings.interpolationWeight;
    // The debugger's "View Draw Call" limit: draw calls 0 to viewDrawCall are drawn (-1: all).
    drawLimits[3] = settings.viewDrawCall;
}

WorkloadQueue::WorkloadQueue() {
    for (WorkloadSlot& w : workloads) w.reset();
}

WorkloadQueue::~WorkloadQueue() {
    stop();
    queryPool.reset();
}

void WorkloadQueue::setup(const External& external) {
    ext = external;
    queryPool.reset();
    if (ext.device != nullptr) queryPool = ext.device->createQueryPool(2);
    stopping.store(false);
    running.fetch_or(1);
    workloadThread = std::thread([this] { threadLoop(); });
    idleThread = std::thread([this] { idleThreadLoop(); });
}

void WorkloadQueue::requestStop() {
    // Cleared and announced while holding each waiter's mutex: a thread that has just seen
    // `running` set and is about to wait cannot miss the wake-up.
    {
        std::lock_guard lock(cursorMutex);
        running.fetch_and(static_cast<std::uint8_t>(~1u));
        stopping.store(true);
        cursorCondition.notify_all();
    }
    {
        std::lock_guard lock(idleMutex);
        idleCondition.notify_all();
    }
    {
        std::lock_guard lock(idMutex);
        idCondition.notify_all();
    }
    // The workload thread may wait for the present thread to show a batch.
    if (ext.sharedState != nullptr) {
        std::lock_guard lock(ext.sharedState->batchMutex);
        ext.sharedState->batchCondition.notify_all();
    }
}

void WorkloadQueue::stop() {
    requestStop();
    if (workloadThread.joinable()) workloadThread.join();
    if (idleThread.joinable()) idleThread.join();
}

void WorkloadQueue::advanceCursor() {
    const std::int32_t next = (writeCursor + 1) % SlotCount;
    {
        // Sleeps until the workload thread releases the slot (it wakes cursorCondition when it
        // moves the barrier), looking again every millisecond; spinning on the lock kept a core
        // from the threads it waits for. A queue that stops takes nothing more.
        std::unique_lock lock(cursorMutex);
        while (barrierCursor == next && !stopping.load()) cursorCondition.wait_for(lock, std::chrono::milliseconds(1));
        if (barrierCursor == next) return;
        writeCursor = next;
    }
    cursorCondition.notify_all();
}

void WorkloadQueue::previousCursor() {
    {
        std::lock_guard lock(cursorMutex);
        threadCursor = writeCursor > 0 ? writeCursor - 1 : SlotCount - 1;
    }
    cursorCondition.notify_all();
}

std::int32_t WorkloadQueue::previousCursorUnlocked() const { return writeCursor > 0 ? writeCursor - 1 : SlotCount - 1; }

void WorkloadQueue::sync() { std::lock_guard lock(processingMutex); }

bool WorkloadQueue::repeatLastWorkloadPaused(const WorkloadDebugSettings& settings, std::uint64_t workloadId,
                                             std::uint64_t presentId) {
    {
        // The workload thread reads the slot only while processing it.
        std::lock_guard processing(processingMutex);
        WorkloadSlot& last = workloads[previousCursorUnlocked()];
        if (last.workload == nullptr) return false;
        last.takeDebugSettings(settings);
        last.paused = 1;
        last.workloadId = workloadId;
        last.presentId = presentId;
    }
    {
        std::lock_guard lock(cursorMutex);
        if (threadCursor == writeCursor) threadCursor = previousCursorUnlocked();
    }
    cursorCondition.notify_all();
    return true;
}

void WorkloadQueue::waitForWorkloadId(std::uint64_t id) {
    std::unique_lock lock(idMutex);
    idCondition.wait(lock, [&] { return id <= processedWorkloadId || !isRunning(); });
}

void WorkloadQueue::waitForRenderedWorkloadId(std::uint64_t id, RenderThreadProbe* probe) {
    std::unique_lock lock(idMutex);
    if (id <= renderedWorkloadId || !isRunning()) return;
    if (probe != nullptr) probe->presentWaitsForWorkload(true);
    idCondition.wait(lock, [&] { return id <= renderedWorkloadId || !isRunning(); });
    if (probe != nullptr) probe->presentWaitsForWorkload(false);
}

void WorkloadQueue::releaseTargets() {
    // Bindings, the scratch depth target, the dummy targets and the framebuffer store's GPU
    // objects were made for the old targets.
    if (!frameRenderer) return;
    if (ext.sharedState != nullptr) {
        std::lock_guard framebuffers(ext.sharedState->framebufferMutex);
        std::lock_guard targets(ext.sharedState->targetsMutex);
        frameRenderer->discardTargets(*this);
    } else {
        frameRenderer->discardTargets(*this);
    }
}

std::int32_t WorkloadQueue::currentThreadCursor() {
    std::lock_guard lock(cursorMutex);
    return threadCursor;
}
std::int32_t WorkloadQueue::currentWriteCursor() {
    std::lock_guard lock(cursorMutex);
    return writeCursor;
}
std::int32_t WorkloadQueue::currentBarrierCursor() {
    std::lock_guard lock(cursorMutex);
    return barrierCursor;
}
std::uint64_t WorkloadQueue::currentProcessedWorkloadId() {
    std::lock_guard lock(idMutex);
    return processedWorkloadId;
}

void WorkloadQueue::updateFrameConfiguration(const WorkloadSlot& slot) {
    RendererSharedState* shared = ext.sharedState;
    if (shared == nullptr) return;
    bool idle = false, pending = false, discard = false;
    {
        std::lock_guard lock(shared->configurationMutex);
        const bool changed = shared->swapChainSizeChanged;
        shared->swapChainSizeChanged = false;
        FrameConfigurationInputs in;
        in.outputWidth = slot.outputSize[0];
        in.outputHeight = slot.outputSize[1];
        in.aspectScale = slot.aspectScale;
        in.swapChainWidth = shared->swapChainWidth;
        in.swapChainHeight = shared->swapChainHeight;
        in.displayRate = shared->displayRate;
        computeFrameConfiguration(shared->userConfig, in, frameConfiguration);
        // The inspector's dither settings of the emulator configuration reach every pass.
        frameConfiguration.postBlendNoise = shared->emulatorConfig.dither.postBlendNoise ? 1 : 0;
        frameConfiguration.postBlendNoiseNegative = shared->emulatorConfig.dither.postBlendNoiseNegative ? 1 : 0;
        std::copy(std::begin(frameConfiguration.resolutionScale), std::end(frameConfiguration.resolutionScale),
                  shared->resolutionScale);
        shared->targetRate = frameConfiguration.targetRate;
        discard = changed || shared->resetTargetsRequested;
        shared->resetTargetsRequested = false;
        // Taken now: a configuration set while this workload is processed stays pending for the
        // next one.
        pending = shared->configurationPending;
        shared->configurationPending = false;
        idle = shared->userConfig.idleWorkActive;
    }
    // Outside the configuration lock, which the present thread takes for every present.
    if (discard) discardTargetsAfterPresents(slot.presentId);
    if (pending) {
        {
            std::lock_guard lock(idleMutex);
            idleWorkActive = idle;
        }
        idleCondition.notify_all();
        // Applied before this workload's id is published, unless a newer one came meanwhile.
        std::lock_guard lock(shared->configurationMutex);
        if (!shared->configurationPending) shared->configurationApplied = true;
    }
}

void WorkloadQueue::discardTargetsAfterPresents(std::uint64_t presentId) {
    RendererSharedState* shared = ext.sharedState;
    // Every present queued before this workload may show what the targets hold, a repeat of the
    // last picture too: each is done with them first. The presents queued after it wait for this
    // workload before they read any target. A queue that stops first keeps its targets: a frame
    // of it may still be in hand, and the end of the queues frees them.
    RenderThreadProbe* probe = shared->probe.load();
    if (ext.presentQueue != nullptr && !ext.presentQueue->waitForFinishedPresentId(presentId, probe)) return;
    // The present thread's order: the framebuffer records, the targets, the batches.
    std::lock_guard framebuffers(shared->framebufferMutex);
    std::lock_guard targets(shared->targetsMutex);
    if (frameRenderer) frameRenderer->discardTargets(*this);
    {
        std::lock_guard batch(shared->batchMutex);
        // The picture on screen stays there until a present shows another (console RAM may hold
        // nothing of it).
        if (ext.presentQueue != nullptr) ext.presentQueue->keepShownPicture(*shared);
        shared->renderTargetManager.destroyAll();
        shared->interpolationTargets.clear();
    }
    if (probe != nullptr) probe->targetsDiscarded();
}

void WorkloadQueue::threadLoop() {
    tarvo::platform::set_current_thread_name("QX64 Workload");
    for (;;) {
        std::int32_t slot = 0;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [&] { return !isRunning() || threadCursor != writeCursor; });
            if (!isRunning()) return;
            slot = threadCursor;
            threadCursor = (slot + 1) % SlotCount;
        }
        // A workload that must follow a present waits for it (returns early once either queue
        // stops). Waited for outside the processing lock, which the Gfx Thread's sync takes.
        const std::uint64_t mustFollow = workloads[slot].presentId;
        if (mustFollow != 0 && ext.presentQueue != nullptr)
            ext.presentQueue->waitForPresentId(mustFollow, ext.sharedState != nullptr ? ext.sharedState->probe.load() : nullptr);
        if (!isRunning()) return;
        bool paused = false;
        {
            std::lock_guard processing(processingMutex);
            processSlot(slot);
            paused = workloads[slot].paused != 0;
        }
        if (!paused) {
            std::lock_guard lock(cursorMutex);
            barrierCursor = slot;
        }
        cursorCondition.notify_all();
    }
}

void WorkloadQueue::processSlot(std::int32_t e) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point frameStart = Clock::now();
    const auto elapsedUs = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - frameStart).count();
    };
    workloadTimer.logAndRestart();
    const WorkloadSlot& workload = workloads[e];
    RendererSharedState* shared = ext.sharedState;
    updateFrameConfiguration(workload);

    // A paused re-render of the frame the current matcher holds keeps both matchers.
    if (!workload.paused || (lastMatchedSlot_ >= 0 && lastMatchedSlot_ != e)) {
        previousMatcher = currentMatcher;
        currentMatcher = 1 - currentMatcher;
    }
    lastMatchedSlot_ = e;
    const std::int32_t list[1] = {e};
    const WorkloadFrameRenderer::Match match = frameRenderer->match(*this, currentMatcher, list, 1);
    const std::uint32_t targetRate = frameConfiguration.targetRate;
    WorkloadFrameRenderer::Uploads uploads;
    if (targetRate != 0) {
        matchingTimer.reset();
        matchingTimer.start();
        uploads = frameRenderer->buildInterpolation(*this, currentMatcher, previousMatcher);
        matchingTimer.end();
        matchingTimer.log();
    }

    const std::uint32_t g = workload.gameRate;
    const bool presenterWasBehind = schedule.presenterBehind;
    const InterpolationSchedule::Plan plan = schedule.plan(g, targetRate, workload.paused != 0, match.hasPresentKey);
    if (plan.interpolating && plan.frames >= 2)
        gameFramesInterpolated.fetch_add(1);
    else if (plan.interpolating && presenterWasBehind && !schedule.presenterBehind)
        gameFramesShortenedToOne.fetch_add(1);
    std::uint32_t sampleCount = 1;
    bool usesHDR = false;
    if (shared != nullptr) {
        {
            std::lock_guard lock(shared->configurationMutex);
            shared->presentGameRate = g;
        }
        std::lock_guard lock(shared->targetsMutex);
        sampleCount = shared->renderTargetManager.multisampling.sampleCount;
        usesHDR = shared->renderTargetManager.usesHDR;
    }

    // The present batch of this game frame.
    PresentBatch old{};
    bool newBatch = false;
    if (shared != nullptr) {
        std::unique_lock lock(shared->batchMutex);
        old = shared->presentBatches[shared->presentBatchIndex & 1];
        if (lastPresentWorkloadId != workload.presentId) {
            shared->presentBatchIndex ^= 1;
            lastPresentWorkloadId = workload.presentId;
            newBatch = true;
        } else if (plan.interpolating) {
            waitReportingToProbe(shared->batchCondition, lock, shared->probe.load(), [&] {
                const PresentBatch& b = shared->presentBatches[shared->presentBatchIndex & 1];
                return b.presented == 0 || b.presented >= b.submitted || !isRunning();
            });
        }
        PresentBatch& batch = shared->presentBatches[shared->presentBatchIndex & 1];
        batch = PresentBatch{};
        batch.presentId = workload.presentId;
        batch.frameCount = plan.frames;
    }

    // Interpolation targets: one per interpolated frame the present thread may still show.
    const std::uint32_t needed = plan.frames - ((sampleCount < 2 || !plan.interpolating) && plan.frames > 0 ? 1 : 0);
    if (shared != nullptr && needed > 0 && plan.interpolating) {
        std::lock_guard lock(shared->batchMutex);
        while (shared->interpolationTargets.size() < needed)
            shared->interpolationTargets.push_back(std::make_unique<RenderTarget>(
                match.presentKey.address, RenderTarget::ColorUsage, shared->renderTargetManager.multisampling, usesHDR));
    }

    const std::int64_t budget = g != 0 && dropsLateFrames.load() ? 1'000'000 / g : 0;
    const std::int64_t startElapsed = elapsedUs();
    const std::int64_t remaining = budget - startElapsed;
    const std::int64_t perFrame = plan.frames != 0 ? remaining / plan.frames : 0;
    std::int64_t processTime = 0, processed = 0;
    bool skipped = false, stop = false;
    std::uint32_t targetCounter = 0;
    for (std::uint32_t i = 0; i < plan.frames && !stop; ++i) {
        if (i > 0 && budget != 0) {
            const std::int64_t d = elapsedUs() - startElapsed;
            if (d > std::int64_t(i) * perFrame || (processed != 0 && processTime / processed + d > remaining)) {
                // Too late for this output frame: its ticks pass unrendered.
                schedule.advance(plan);
                skipped = true;
                outputFramesSkipped.fetch_add(1);
                continue;
            }
        }
        if (RenderThreadProbe* probe = shared != nullptr ? shared->probe.load() : nullptr)
            probe->outputFrameStarts(workload.workloadId, i);
        const InterpolationSchedule::Weights w = schedule.weights(plan, workload.paused != 0, workload.pausedWeight);
        OutputFrame frame;
        frame.configuration = &frameConfiguration;
        frame.slot = e;
        frame.currentMatcher = currentMatcher;
        frame.previousMatcher = previousMatcher;
        frame.currentWeight = w.current;
        frame.previousWeight = w.previous;
        frame.frameDuration = plan.frameDuration;
        frame.hasPresentKey = match.hasPresentKey;
        frame.presentKey = match.presentKey;
        frame.presentListIndex = match.presentListIndex;
        frame.presentPairIndex = match.presentPairIndex;
        frame.matchUploaded = uploads.matchUploaded;
        frame.setA = uploads.setA;
        frame.setB = uploads.setB;
        const bool toTarget = plan.interpolating && !(i == 0 && sampleCount < 2);
        if (toTarget && shared != nullptr) {
            std::unique_lock lock(shared->batchMutex);
            const std::uint32_t count = std::uint32_t(shared->interpolationTargets.size());
            if (count != 0) {
                const std::uint32_t k = targetCounter % count;
                if (newBatch && old.submitted > k) {
                    // Not before the present thread has shown the old batch's last use of it.
                    const std::uint32_t b = old.submitted;
                    const std::uint32_t last = (b - 1 - k) - ((b - 1 - k) % count) + k;
                    const PresentBatch& previous = shared->presentBatches[(shared->presentBatchIndex ^ 1) & 1];
                    if (previous.presented <= last) schedule.presenterBehind = true;
                    // Only the presented count ends the wait: frames the old batch submitted
                    // are still shown after it was told the rest will not come.
                    waitReportingToProbe(shared->batchCondition, lock, shared->probe.load(), [&] {
                        const PresentBatch& p = shared->presentBatches[(shared->presentBatchIndex ^ 1) & 1];
                        return p.presented > last || !isRunning();
                    });
                }
                frame.target = shared->interpolationTargets[k].get();
                frame.targetIndex = k + 1;
                ++targetCounter;
            }
        }

        const std::int64_t t0 = elapsedUs();
        frameRenderer->renderOutputFrame(*this, frame);
        const std::int64_t t1 = elapsedUs();
        outputFramesRendered.fetch_add(1);

        if (i == 0) {
            if (shared != nullptr) {
                std::lock_guard lock(shared->targetsMutex);
                shared->drawnColorImages = match.drawnColorImages;
            }
            {
                std::lock_guard lock(idMutex);
                if (workload.workloadId > processedWorkloadId) processedWorkloadId = workload.workloadId;
            }
            idCondition.notify_all();
        }
        if (toTarget && shared != nullptr) {
            const std::uint32_t rest = plan.frames - (i + 1);
            bool newer = false;
            if (rest > 0) {
                std::lock_guard lock(cursorMutex);
                newer = writeCursor != threadCursor;
            }
            {
                std::lock_guard lock(shared->batchMutex);
                PresentBatch& batch = shared->presentBatches[shared->presentBatchIndex & 1];
                batch.skipRest = newer;
                batch.submitted += 1;
            }
            shared->batchCondition.notify_all();
            if (newer) schedule.dropRest(plan, rest);
            stop = newer;
        }
        processTime += t1 - t0;
        ++processed;
        schedule.advance(plan);
    }
    if (skipped && !stop && shared != nullptr) {
        {
            std::lock_guard lock(shared->batchMutex);
            shared->presentBatches[shared->presentBatchIndex & 1].skipRest = true;
        }
        shared->batchCondition.notify_all();
    }
    {
        // Nothing to render for this game frame at this rate: its id is still published. Either
        // way no output frame of it draws into a target any more.
        std::lock_guard lock(idMutex);
        if (plan.frames == 0 && workload.workloadId > processedWorkloadId) processedWorkloadId = workload.workloadId;
        if (workload.workloadId > renderedWorkloadId) renderedWorkloadId = workload.workloadId;
    }
    idCondition.notify_all();
}

void WorkloadQueue::idleThreadLoop() {
    tarvo::platform::set_current_thread_name("QX64 Idle");
    while (isRunning()) {
        {
            std::unique_lock lock(idleMutex);
            idleCondition.wait(lock, [&] {
                if (!isRunning() || idleWorkActive) return true;
                ++idleWaits;
                idleWaiting.notify_all();
                return false;
            });
        }
        if (!isRunning()) break;
        std::unique_lock submission(submissionMutex, std::try_to_lock);
        if (submission.owns_lock()) {
            RenderWorker* worker = ext.workloadWorker;
            const ShaderLibrary* library = ext.shaderLibrary;
            if (worker != nullptr && library != nullptr && library->idle.pipeline != nullptr) {
                worker->commandList->begin();
                worker->commandList->setPipeline(library->idle.pipeline.get());
                worker->commandList->setComputePipelineLayout(library->idle.pipelineLayout.get());
                worker->commandList->dispatch(1, 1, 1);
                worker->commandList->end();
                worker->execute();
                worker->wait();
            }
            ++idleDispatchCount;
            submission.unlock();
            idleDispatched.notify_all();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace QX64
