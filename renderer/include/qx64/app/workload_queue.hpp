#pragma once
// The ring of four workload slots between the display-list interpreter (producer, on the Gfx
// Thread) and the renderer's workload thread, with the workload thread, the idle thread and the
// locks through which the application and the present thread wait for it.
//
// Cursors: the producer fills workloads[writeCursor] and then advances, never onto
// barrierCursor (the slot the workload thread released last, which it may render again while
// the game is paused); the workload thread takes threadCursor while it differs from writeCursor.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "qx64/app/frame_interpolation.hpp"
#include "qx64/inspector/debugger_camera.hpp"
#include "qx64/interpreter/handoff.hpp"
#include "qx64/profiling_timer.hpp"
#include "qx64/user_configuration.hpp"

namespace varne {
class RenderDevice;
class RenderQueryPool;
class RenderPipeline;
class RenderPipelineLayout;
}  // namespace varne

namespace QX64 {

class RenderWorker;
class BufferUploader;
class ShaderLibrary;
class PresentQueue;
class RasterShaderCache;
class RenderThreadProbe;
class TextureCache;
class Workload;
struct RendererSharedState;

// What the debugger hands the rendering side with every workload: the free camera and the
// view settings (the pair shown in place of the console's picture, the draw-call limit and the
// weight at which a paused frame is interpolated).
struct WorkloadDebugSettings {
    DebuggerCamera camera;
    std::uint8_t viewDepthBuffer = 0;
    std::int32_t viewFramebuffer = -1;
    std::uint32_t viewedImageAddress = 0;
    std::int32_t viewDrawCall = -1;
    float interpolationWeight = 1.0f;
};

// One finished display-list frame in its queue slot. The interpreter fills it; the draw data, buffers and
// framebuffer pairs that go with it belong to the interpreter's workload records.
struct WorkloadSlot {
    std::uint8_t* ramPointer = nullptr;
    std::uint32_t fbPairCount = 0;
    std::uint32_t drawCallCount = 0;
    std::uint32_t gameRate = 0;
    std::uint32_t outputSize[2] = {0, 0};
    float aspectScale = 1.0f;
    std::int32_t drawLimits[4] = {-1, -1, -1, -1};
    float pausedWeight = 0.0f;
    std::uint64_t workloadId = 0;
    std::uint64_t presentId = 0;
    // Set when the game is paused and this slot re-renders the last workload; the frame is then
    // interpolated at pausedWeight (the debugger's interpolation weight).
    std::uint8_t paused = 0;
    float passScale = 1.0f;
    std::uint8_t ubershadersOnly = 0;
    // The interpreted frame of this slot: owned here from the producer's hand-over until the
    // producer takes the object back to fill it again (four frames later). Null for none.
    std::unique_ptr<WorkloadHandoff> ownedWorkload;
    Workload* workload = nullptr;
    // The debugger's settings as they were when the slot was submitted: the rendering side
    // reads this copy, never the debugger's own fields.
    WorkloadDebugSettings debug;

    // Clears the frame's values (a reused slot is no longer paused); the workload object stays.
    void reset();
    // Takes the debugger's settings; a paused frame is interpolated at their weight, and the
    // draw-call limit becomes the frame's draw limit.
    void takeDebugSettings(const WorkloadDebugSettings& settings);
};

class WorkloadQueue {
public:
    struct External {
        varne::RenderDevice* device = nullptr;
        RenderWorker* workloadWorker = nullptr;
        BufferUploader* drawDataUploader = nullptr;
        BufferUploader* matchUploader = nullptr;
        BufferUploader* tileCopyUploader = nullptr;
        PresentQueue* presentQueue = nullptr;
        RendererSharedState* sharedState = nullptr;
        RasterShaderCache* rasterShaderCache = nullptr;
        TextureCache* textureCache = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        std::int32_t graphicsApi = 4;  // none until setup
    };

    static constexpr std::int32_t SlotCount = 4;

    WorkloadQueue();
    // stop(), then releases everything.
    ~WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    // Copies the record, sets running and starts the workload thread, then the idle thread.
    void setup(const External& external);
    // Clears running and wakes every waiter, each under the mutex its waiter holds, so that no
    // waiter can miss it. Does not join.
    void requestStop();
    // requestStop(), then joins the workload thread and the idle thread. Safe to call more
    // than once.
    void stop();

    // Producer side (Gfx Thread).
    void advanceCursor();
    void previousCursor();
    std::int32_t previousCursorUnlocked() const;
    void sync();
    // While the game is paused: marks the last submitted slot paused with the debugger's current
    // settings and has the workload thread render it again (once it has caught up with the
    // ring), so that the free camera and the view settings act on the frozen frame. The write
    // cursor stays, so the ring never runs onto the barrier. The slot takes `workloadId`, a
    // fresh id, so that waiting for it (a present of the frame) waits for this re-render rather
    // than for the earlier render of the same slot, and `presentId`, the last present queued,
    // which the re-render follows (its batch is the one that present's successor shows). False
    // when nothing was submitted.
    bool repeatLastWorkloadPaused(const WorkloadDebugSettings& settings, std::uint64_t workloadId,
                                  std::uint64_t presentId);
    void waitForWorkloadId(std::uint64_t id);
    // Until every output frame of workload `id` is rendered or given up (or the queue stops),
    // reporting to `probe` (may be null) when that does not come at once.
    void waitForRenderedWorkloadId(std::uint64_t id, RenderThreadProbe* probe);
    // Empties what the workload thread keeps per target (after a multisampling change).
    void releaseTargets();

    // Locked reads for observers (tests, the inspector).
    std::int32_t currentThreadCursor();
    std::int32_t currentWriteCursor();
    std::int32_t currentBarrierCursor();
    std::uint64_t currentProcessedWorkloadId();
    bool isRunning() const { return (running.load() & 1) != 0; }

    External ext;
    WorkloadSlot workloads[SlotCount];
    std::int32_t threadCursor = 0;
    std::int32_t writeCursor = 0;
    std::int32_t barrierCursor = 3;
    std::mutex cursorMutex;
    std::condition_variable cursorCondition;
    std::uint64_t processedWorkloadId = 0;
    // The newest workload whose output frames are all rendered or given up (idMutex): after it,
    // the workload thread draws into no target before it takes the next workload.
    std::uint64_t renderedWorkloadId = 0;
    std::uint64_t lastPresentWorkloadId = 0;
    std::mutex idMutex;
    std::condition_variable idCondition;
    std::thread workloadThread;
    std::thread idleThread;
    bool idleWorkActive = false;
    std::mutex idleMutex;
    std::condition_variable idleCondition;
    std::mutex submissionMutex;
    std::mutex processingMutex;
    std::atomic<std::uint8_t> running{0};
    // Set by requestStop: a producer waiting for a free slot gives up (a queue never set up
    // still makes it wait, as the ring protocol asks).
    std::atomic<bool> stopping{false};
    std::atomic<std::uint8_t> ubershadersOnly{0};
    std::atomic<std::uint8_t> ubershadersVisible{0};
    // Toggled by the developer key F2.
    std::atomic<bool> debuggingFlag{false};
    std::uint64_t idleDispatchCount = 0;  // written by the idle thread under submissionMutex
    std::condition_variable idleDispatched;  // notified after each idle dispatch
    std::uint64_t idleWaits = 0;  // times the idle thread found idle work off and waited (idleMutex)
    std::condition_variable idleWaiting;  // notified with each of them
    // Two timestamps around each frame's GPU work; made by setup when there is a device.
    std::unique_ptr<varne::RenderQueryPool> queryPool;
    ProfilingTimer rendererCpuTimer{120}, rendererGpuTimer{120}, matchingTimer{120}, workloadTimer{120};
    std::uint32_t previousMatcher = 1;
    std::uint32_t currentMatcher = 0;

    // Matching, interpolation uploads and rendering of each output frame; replaced before
    // setup to connect the framebuffer renderer.
    std::unique_ptr<WorkloadFrameRenderer> frameRenderer = std::make_unique<WorkloadFrameRenderer>();
    // The workload thread's own state (read by tests once the thread is between frames).
    FrameConfiguration frameConfiguration;
    InterpolationSchedule schedule;
    // An output frame that would end after its game frame's time is dropped; a test that must
    // see every output frame of a workload turns this off.
    std::atomic<bool> dropsLateFrames{true};
    // Output frames rendered and skipped so far.
    std::atomic<std::uint64_t> outputFramesRendered{0}, outputFramesSkipped{0};
    // Game frames planned as more than one output frame (interpolated), so far; a game frame is
    // counted before its id is published.
    std::atomic<std::uint64_t> gameFramesInterpolated{0};
    // Game frames that would have been interpolated but were made into one output frame: the
    // present thread had not yet shown the frames of the batch before, and such a game frame is
    // made one frame shorter. Counted like gameFramesInterpolated.
    std::atomic<std::uint64_t> gameFramesShortenedToOne{0};

private:
    void threadLoop();
    void idleThreadLoop();
    // Renders one workload slot into its output frames (the processing lock is held).
    void processSlot(std::int32_t slot);
    // Applies a pending user configuration and the window's size to the frame configuration
    // (under the shared state's lock), discards the targets when asked, and passes the
    // idle-work switch to the idle thread.
    void updateFrameConfiguration(const WorkloadSlot& slot);
    // Destroys the render targets, the interpolation targets and what the frame renderer keeps
    // for them, once the present thread is done with every present up to `presentId` (the last
    // one queued before the workload that discards them).
    void discardTargetsAfterPresents(std::uint64_t presentId);

    std::int32_t lastMatchedSlot_ = -1;  // the slot the current matcher holds; -1 for none
};

}  // namespace QX64
