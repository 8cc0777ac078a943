#pragma once
// The ring of four presents between the display-list interpreter (producer, on the Gfx Thread)
// and the renderer's present thread, which is the only thread that shows frames.
//
// Cursors: the producer fills presents[writeCursor] and then advances, never onto
// barrierCursor (the oldest slot the present thread has not released: the one it shows now and
// may show again); the present thread takes threadCursor while it differs from writeCursor. A
// repeated slot is shown without moving the barrier.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "qx64/profiling_timer.hpp"
#include "qx64/vi.hpp"

namespace varne {
class RenderDevice;
class RenderSwapChain;
}  // namespace varne

namespace QX64 {

class RenderWorker;
class ShaderLibrary;
class ApplicationWindow;
class WorkloadQueue;
struct RendererSharedState;

struct Present {
    VI vi{};
    std::vector<std::uint8_t> ramPixels;
    std::uint32_t overrideAddress = 0;
    bool hasOverrideAddress = false;
    bool repeat = false;
    std::uint64_t presentId = 0;
    std::uint64_t workloadId = 0;
    std::uint64_t waitWorkloadId = 0;
};

class PresentQueue {
public:
    struct External {
        ApplicationWindow* appWindow = nullptr;
        varne::RenderDevice* device = nullptr;
        varne::RenderSwapChain* swapChain = nullptr;
        RenderWorker* presentWorker = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        RendererSharedState* sharedState = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        std::int32_t graphicsAPI = 4;  // none until setup
    };

    static constexpr std::uint32_t SlotCount = 4;

    PresentQueue() = default;
    // stop(), then releases everything.
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    // Copies the record, sets running and starts the present thread.
    void setup(const External& external);
    // Clears running and wakes the present thread and every id waiter, each under the mutex
    // its waiter holds, so that no waiter can miss it. Does not join.
    void requestStop();
    // requestStop(), then joins the thread. Safe to call more than once.
    void stop();

    // Producer side (Gfx Thread).
    void advanceCursor();
    void previousCursor();
    std::uint32_t previousCursorUnlocked() const;
    void sync();
    void waitForPresentId(std::uint64_t id);

    std::uint32_t currentThreadCursor();
    std::int32_t currentWriteCursor();
    std::uint32_t currentBarrierCursor();
    std::uint64_t currentPresentedId();
    bool isRunning() const { return running.load(); }

    External ext;
    Present presents[SlotCount];
    std::uint32_t threadCursor = 0;
    std::int32_t writeCursor = 0;
    std::uint32_t barrierCursor = 0;
    std::mutex cursorMutex;
    std::condition_variable cursorChanged;
    std::uint64_t presentedId = 0;
    std::mutex presentIdMutex;
    std::condition_variable presentIdChanged;
    std::thread thread;
    std::mutex presentMutex;
    std::atomic<bool> running{false};
    std::recursive_mutex inspectorMutex;
    std::mutex operationsMutex;
    // Toggled by the developer key F3: show the framebuffer copied from console RAM.
    std::atomic<bool> showRAMFramebuffer{false};
    ProfilingTimer presentProfiler{120};
    std::uint64_t lastPresentTime = 0;
    VIHistory viHistory{};
    bool usePresentWait = false;

private:
    void threadLoop();
    // Handles one slot: waits for the workload it shows, then accounts it as presented.
    // Drawing into the swap chain belongs to the presentation proper.
    void presentSlot(Present& present);
};

}  // namespace QX64
