#include "qx64/app/present_queue.hpp"

#include "qx64/app/workload_queue.hpp"
#include "varne/render_interface.hpp"
#include "tarvo/platform/platform.hpp"

namespace QX64 {

PresentQueue::~PresentQueue() { stop(); }

void PresentQueue::setup(const External& external) {
    ext = external;
    running.store(true);
    thread = std::thread([this] { threadLoop(); });
}

void PresentQueue::requestStop() {
    // Cleared and announced under each waiter's mutex: a waiter that has just seen `running`
    // set and is about to sleep cannot miss the wake-up.
    {
        std::lock_guard lock(cursorMutex);
        running.exchange(false);
        cursorChanged.notify_all();
    }
    {
        std::lock_guard lock(presentIdMutex);
        presentIdChanged.notify_all();
    }
}

void PresentQueue::stop() {
    requestStop();
    if (thread.joinable()) thread.join();
}

void PresentQueue::advanceCursor() {
    const std::int32_t next = (writeCursor + 1) & 3;
    // Polls: the present thread moves the barrier without announcing it.
    for (;;) {
        std::lock_guard lock(cursorMutex);
        if (barrierCursor != static_cast<std::uint32_t>(next)) {
            writeCursor = next;
            break;
        }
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

void PresentQueue::waitForPresentId(std::uint64_t id) {
    std::unique_lock lock(presentIdMutex);
    presentIdChanged.wait(lock, [&] { return presentedId >= id || !running.load(); });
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

void PresentQueue::threadLoop() {
    tarvo::platform::set_current_thread_name("QX64 Present");
    usePresentWait = ext.device != nullptr && ext.device->getCapabilities().presentWait;
    for (;;) {
        std::uint32_t slot = 0;
        {
            std::unique_lock lock(cursorMutex);
            cursorChanged.wait(lock, [&] {
                return !running.load() || threadCursor != static_cast<std::uint32_t>(writeCursor);
            });
            if (!running.load()) return;
            slot = threadCursor;
            threadCursor = (slot + 1) & 3;
        }
        std::lock_guard presenting(presentMutex);
        Present& present = presents[slot];
        presentSlot(present);
        if (!present.repeat) {
            // The slot shown now stays held (it may be shown again); the one before is free.
            std::lock_guard lock(cursorMutex);
            barrierCursor = slot;
        }
    }
}

void PresentQueue::presentSlot(Present& present) {
    if (present.waitWorkloadId != 0 && ext.workloadQueue != nullptr)
        ext.workloadQueue->waitForWorkloadId(present.waitWorkloadId);
    presentProfiler.logAndRestart();
    lastPresentTime = static_cast<std::uint64_t>(steadyNowNs());
    {
        std::lock_guard lock(presentIdMutex);
        if (present.presentId > presentedId) presentedId = present.presentId;
        presentIdChanged.notify_all();
    }
}

}  // namespace QX64
