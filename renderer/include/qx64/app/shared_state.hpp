#pragma once
// What the Gfx Thread (application and interpreter), the workload thread and the present thread
// exchange: configuration copies, sizes and rates, render targets and the hand-over of frames.
// Each group of members is written only under the mutex that follows it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "qx64/app/render_thread_probe.hpp"
#include "qx64/emulator_configuration.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/user_configuration.hpp"

namespace QX64 {

class FramebufferStore;

// One hand-over of output frames from the workload thread to the present thread: the frames
// planned for one game frame, how many of them the workload thread has rendered into
// interpolation targets and how many the present thread has shown. `skipRest` says the frames
// not yet rendered will not come (a newer workload, a missed budget, a multisampling change).
struct PresentBatch {
    // The present id the batch's workload had to follow: the presents queued after it (ids above
    // this one, up to the next batch's) show this batch.
    std::uint64_t presentId = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t presented = 0;
    std::uint32_t submitted = 0;
    bool skipRest = false;
    // The batch's frames were all shown (or given up by a present not drawn); not set by a
    // present that showed its picture without them. Stays set once set, until the batch is reset.
    bool allPresented = false;
};

struct RendererSharedState {
    RendererSharedState() = default;
    RendererSharedState(const RendererSharedState&) = delete;
    RendererSharedState& operator=(const RendererSharedState&) = delete;

    // Guarded by configurationMutex.
    std::uint32_t swapChainWidth = 0;
    std::uint32_t swapChainHeight = 0;
    std::uint32_t displayRate = 0;  // Hz: the display's, or the frame-dump rate
    float resolutionScale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    std::uint32_t targetRate = 0;
    std::uint32_t presentGameRate = 0;
    UserConfiguration userConfig;
    EnhancementConfiguration enhancementConfig;
    EmulatorConfiguration emulatorConfig;
    bool swapChainSizeChanged = false;
    bool configurationPending = true;   // a new user configuration waits for the workload thread
    bool resetTargetsRequested = true;  // ...and it must discard its render targets with it
    bool configurationApplied = false;  // the workload thread took the pending configuration
    std::mutex configurationMutex;

    // Guarded by targetsMutex.
    RenderTargetManager renderTargetManager;
    std::mutex targetsMutex;
    std::vector<std::uint32_t> drawnColorImages;
    std::unordered_set<std::uint32_t> scanSet;
    std::vector<std::unique_ptr<RenderTarget>> interpolationTargets;

    // Guarded by batchMutex.
    PresentBatch presentBatches[2];
    std::uint32_t presentBatchIndex = 0;
    std::mutex batchMutex;
    std::condition_variable batchCondition;

    // The batch a present of id `presentId` shows (batchMutex held): the newest batch opened
    // before that present was queued. Null when both batches belong to later presents already
    // (the workload thread has gone on past it: the present shows its picture once). Fixed once
    // per present, so that a batch the workload thread opens meanwhile is never mistaken for it.
    PresentBatch* batchShownBy(std::uint64_t presentId);

    // Guarded by framebufferMutex (taken before targetsMutex): the workload thread's
    // framebuffer records, null until it has rendered a frame.
    FramebufferStore* framebufferStore = nullptr;
    std::mutex framebufferMutex;

    // Told where the workload and present threads meet (tests); null in the program.
    std::atomic<RenderThreadProbe*> probe{nullptr};

    // displayRate = the frame-dump rate when a frame dump with a rate is configured, else `rate`.
    void setDisplayRefreshRate(std::uint32_t rate);
};

// The frame-dump rate from "QX64_FRAME_DUMP_RATE" when a frame dump is asked for
// whose files could be opened, with a rate above 0; 0 otherwise.
std::uint32_t configuredFrameDumpRate();

}  // namespace QX64
