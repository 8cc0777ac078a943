#include "qx64/app/workload_queue.hpp"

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
}

void WorkloadQueue::stop() {
    requestStop();
    if (workloadThread.joinable()) workloadThread.join();
    if (idleThread.joinable()) idleThread.join();
}

void WorkloadQueue::advanceCursor() {
    const std::int32_t next = (writeCursor + 1) % SlotCount;
    // Polls: the workload thread moves the barrier without announcing it.
    for (;;) {
        std::lock_guard lock(cursorMutex);
        if (barrierCursor != next) {
            writeCursor = next;
            break;
        }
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

void WorkloadQueue::waitForWorkloadId(std::uint64_t id) {
    std::unique_lock lock(idMutex);
    idCondition.wait(lock, [&] { return id <= processedWorkloadId || !isRunning(); });
}

void WorkloadQueue::releaseTargets() {
    // The binding cache, scratch depth target and dummy targets are the framebuffer
    // renderer's; nothing of them is kept here yet.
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

void WorkloadQueue::updateFrameConfiguration() {
    RendererSharedState* shared = ext.sharedState;
    if (shared == nullptr) return;
    bool idle = false;
    {
        std::lock_guard lock(shared->configurationMutex);
        if (shared->configurationPending) {
            shared->configurationPending = false;
            shared->resetTargetsRequested = false;
            shared->configurationApplied = true;
        }
        idle = shared->userConfig.idleWorkActive;
    }
    {
        std::lock_guard lock(idleMutex);
        idleWorkActive = idle;
    }
    idleCondition.notify_all();
}

void WorkloadQueue::threadLoop() {
    tarvo::platform::set_current_thread_name("QX64 Workload");
    updateFrameConfiguration();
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
        // stops).
        const std::uint64_t mustFollow = workloads[slot].presentId;
        if (mustFollow != 0 && ext.presentQueue != nullptr) ext.presentQueue->waitForPresentId(mustFollow);
        {
            std::lock_guard processing(processingMutex);
            updateFrameConfiguration();
            workloadTimer.logAndRestart();
            // Recording the frame's passes belongs to the framebuffer renderer; the slot is
            // accounted for so that the producer and the present side go on.
            const WorkloadSlot& workload = workloads[slot];
            {
                std::lock_guard lock(idMutex);
                if (workload.workloadId > processedWorkloadId) processedWorkloadId = workload.workloadId;
                if (workload.presentId > lastPresentWorkloadId) lastPresentWorkloadId = workload.presentId;
            }
            idCondition.notify_all();
        }
        {
            std::lock_guard lock(cursorMutex);
            barrierCursor = slot;
        }
        cursorCondition.notify_all();
    }
}

void WorkloadQueue::idleThreadLoop() {
    tarvo::platform::set_current_thread_name("QX64 Idle");
    while (isRunning()) {
        {
            std::unique_lock lock(idleMutex);
            idleCondition.wait(lock, [&] { return !isRunning() || idleWorkActive; });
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
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace QX64
