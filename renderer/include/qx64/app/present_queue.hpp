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
#include <memory>
#include <thread>
#include <vector>

#include "qx64/app/vi_renderer.hpp"
#include "qx64/gpu/framebuffer_transfer.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/profiling_timer.hpp"
#include "qx64/vi.hpp"

namespace varne {
class RenderDevice;
class RenderSwapChain;
class RenderCommandSemaphore;
class RenderFramebuffer;
class RenderTexture;
class RenderBuffer;
}  // namespace varne

namespace QX64 {

class RenderWorker;
class ShaderLibrary;
class ApplicationWindow;
class WorkloadQueue;
class FrameDumpCapture;
class Inspector;
class RenderThreadProbe;
struct RendererSharedState;

// The steady-clock instant (ns) before which the next present must not be made: one period of
// `presentRate` after the last present, when frames are made faster than the game makes them
// (presentRate above gameRate); 0 for no wait (no present yet, no rate, or the game's own pace).
std::uint64_t presentPacingDeadline(std::uint64_t lastPresentTime, std::uint32_t presentRate, std::uint32_t gameRate);

// "Skip Buffering": of the colour images the last workload drew (newest first), the first
// that the VI shows (`shown`), or that one of the recent VIs showed with the VI's width, pixel
// size and scan mode (not asked when the present names its own address), or `preferred` (when
// not 0). That image is shown at once instead of waiting for the VI to reach it; `shown` when
// none of them qualifies.
std::uint32_t skipBufferingFramebuffer(const std::vector<std::uint32_t>& drawn, std::uint32_t shown, const VI& vi,
                                       const VIHistory& history, bool hasOverrideAddress, std::uint32_t preferred = 0);

// The displayed marks of the colour images the last workload drew (`drawn`, newest first): the
// walk clears the mark of each record it finds and stops at the picture it shows, which it
// marks: `shown`, or with Skip Buffering the first image `skipBufferingFramebuffer` would take.
// Returns the address to show (`shown` when the walk found none). The workload thread offers
// only a marked image for interpolation, so an off-screen image drawn after the picture never
// takes its place.
std::uint32_t markShownFramebuffer(FramebufferManager& store, const std::vector<std::uint32_t>& drawn,
                                   std::uint32_t shown, bool skipBuffering, const VI& vi, const VIHistory& history,
                                   bool hasOverrideAddress, std::uint32_t preferred = 0);

// What the present thread keeps of a VI it shows: the snapshot goes into `history` unless it
// is the last one there (same registers, same framebuffer width), so that a picture shown
// again and again does not push the other recent ones out.
void recordShownVI(VIHistory& history, const VI& vi, std::uint32_t fbWidth);

struct Present {
    VI vi{};
    std::vector<std::uint8_t> ramPixels;
    // What must reach the render targets before the frame is shown: console-RAM pixels the CPU
    // drew (kind 1, rows 0 to the VI's framebuffer height at the VI's width), their textures in
    // the queue's `operationTexturePool`. Guarded by `operationsMutex`; emptied, and the
    // textures released, once the slot has been handled (a repeat keeps them).
    std::vector<FramebufferOperation> framebufferOperations;
    std::uint32_t overrideAddress = 0;
    bool hasOverrideAddress = false;
    bool repeat = false;
    // The VI shows the blank placeholder screen of no game: only the black frame (and what is
    // drawn over it) is shown, without looking up or filtering the placeholder's image.
    bool placeholder = false;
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

    PresentQueue();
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
    // Returns once the present of `id` has had its first frame shown (or was skipped), or the
    // queue stops. A wait that does not end at once is reported to `probe` (may be null).
    void waitForPresentId(std::uint64_t id, RenderThreadProbe* probe = nullptr);
    // Returns once the present thread is done with the present of `id` and every one before it:
    // none of their frames reads a render target, an interpolation target or a descriptor set
    // any more, on the GPU or through a pointer. True then; false when the queue stopped first
    // (a frame may still be in hand). A wait that does not end at once is reported to `probe`.
    bool waitForFinishedPresentId(std::uint64_t id, RenderThreadProbe* probe = nullptr);

    std::uint32_t currentThreadCursor();
    std::int32_t currentWriteCursor();
    std::uint32_t currentBarrierCursor();
    std::uint64_t currentPresentedId();
    std::uint64_t currentFinishedPresentId();
    bool isRunning() const { return running.load(); }

    External ext;
    Present presents[SlotCount];
    std::uint32_t threadCursor = 0;
    std::int32_t writeCursor = 0;
    std::uint32_t barrierCursor = 0;
    std::mutex cursorMutex;
    std::condition_variable cursorChanged;
    std::condition_variable barrierChanged;  // the present thread released a slot
    std::uint64_t presentedId = 0;
    // The id of the last present whose frames are all drawn (or that was skipped): what it showed
    // may be freed or drawn over. Guarded by presentIdMutex, announced by presentIdChanged.
    std::uint64_t finishedPresentId = 0;
    std::mutex presentIdMutex;
    std::condition_variable presentIdChanged;
    std::thread thread;
    std::mutex presentMutex;
    std::atomic<bool> running{false};
    // Set by requestStop: a producer waiting for a free slot gives up (a queue never set up
    // still makes it wait, as the ring protocol asks).
    std::atomic<bool> stopping{false};
    // Guards `inspector`: held while it is drawn into a frame (until that frame's submission has
    // finished) and while the application creates, destroys or feeds it.
    std::recursive_mutex inspectorMutex;
    std::unique_ptr<Inspector> inspector;
    // Guards `operationTexturePool` and every slot's `framebufferOperations`; the producer
    // holds it while it fills them.
    std::mutex operationsMutex;
    RenderTexturePool operationTexturePool;
    // Toggled by the developer key F3: show the framebuffer copied from console RAM.
    std::atomic<bool> showRAMFramebuffer{false};
    ProfilingTimer presentProfiler{120};
    std::uint64_t lastPresentTime = 0;
    VIHistory viHistory{};
    bool usePresentWait = false;
    bool useDisplayTiming = false;
    std::uint32_t lastSwapChainRate = 0xFFFFFFFFu;  // unknown
    // Frames drawn into and presented on the swap chain (the present thread's count).
    std::atomic<std::uint64_t> framesPresented{0};

    // The image a frame of a present showed. The last one is what is on screen: a repeat with
    // nothing new (the same last workload) shows it again, and a later present of the same
    // picture shows it instead of the frames interpolated from that picture once more.
    struct ShownImage {
        enum class Source : std::uint8_t {
            Black,         // no image
            Framebuffer,   // the render target of the framebuffer at `address`
            RAM,           // the framebuffer's bytes from console RAM
            Interpolated,  // interpolation target `index`, drawn from the picture at `address`
            Kept,          // `keptPicture`, of the framebuffer at `address`
        };
        bool valid = false;
        Source source = Source::Black;
        std::uint64_t workloadId = 0;  // the last workload queued before the present
        std::uint32_t address = 0;
        std::uint32_t width = 0;        // the framebuffer's, in pixels
        std::uint8_t pixelSize = 0;     // ...and its pixel size
        std::uint32_t index = 0;
        bool ramView = false;  // shown while `showRAMFramebuffer` was set
        // The `serial` of the target drawn (0: black): which image it was, even once that target
        // is freed and another is made where it was.
        std::uint64_t targetSerial = 0;
    };
    // Written by the present thread before each frame is drawn (a probe on that thread may read it).
    ShownImage shownImage;

    // The picture on screen when the render targets were discarded: its target, taken out of the
    // targets that were destroyed (a framebuffer's or an interpolation target), with what the
    // screen shows of it. Console RAM may hold nothing of the picture (it is not rendered into
    // RAM), so a present of its framebuffer shows this one until the game draws the framebuffer
    // again, the CPU writes it or another image is shown; the present thread then frees it.
    struct KeptPicture {
        std::unique_ptr<RenderTarget> target;
        RenderTargetKey key;  // the colour key of the framebuffer it shows
    };
    KeptPicture keptPicture;
    // Called where the render targets are about to be destroyed, with the shared targets' lock and
    // the batches' lock held and the present thread between two presents that read targets (its
    // lock held, or every present queued so far finished and the next one waiting for the
    // workload that discards): the target on screen leaves the shared targets (or the
    // interpolation targets) for `keptPicture`; one kept already and still on screen stays, through
    // any number of discards. Nothing is drawn or resolved (the shaders may be for another sample
    // count by then): a present shows the texture the screen shows of it.
    void keepShownPicture(RendererSharedState& shared);

    // Present-thread objects, made when the thread starts and released with the queue.
    std::unique_ptr<varne::RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<varne::RenderCommandSemaphore>> drawSemaphores;
    std::vector<std::unique_ptr<varne::RenderFramebuffer>> swapChainFramebuffers;
    VIRenderer viRenderer;
    std::unique_ptr<FrameDumpCapture> frameDumpCapture;
    // The framebuffer shown from console RAM: the record that turns the slot's RAM copy into
    // textures of `ramTexturePool` (all released after each present), and the target the RAM
    // view (`showRAMFramebuffer`) draws them into, so that the game's targets keep what the
    // workload thread drew.
    FramebufferTransfer framebuffer;
    RenderTexturePool ramTexturePool;
    std::unique_ptr<RenderTarget> ramTarget;

private:
    void threadLoop();
    // Resizes the swap chain when it asks for it or the last frame failed, and follows the
    // display's refresh rate.
    void maintainSwapChain(bool& swapChainValid);
    // Shows one slot: chooses its image, then draws, paces and presents each of its frames.
    void present(Present& slot, bool& swapChainValid);
    // A slot that is not drawn still counts as presented, so that nothing waits for it.
    void publishPresented(const Present& slot, bool wholeBatch);
    // The present thread reads nothing of `slot` any more.
    void publishFinished(const Present& slot);
    // Records and submits one frame into the swap chain; false when the frame was not drawn.
    // `source` (null: a black frame) is made the image first, in the same command list.
    bool drawFrame(const VIRenderer::DrawParameters& params, RenderTarget* source, const Present& slot,
                   std::uint32_t frameIndex, std::uint32_t frameCount, std::uint32_t& textureIndex,
                   bool& swapChainValid);
    void finishThread();
    // Draws the slot's framebuffer operations into the shared render targets (one execution
    // of the present worker).
    void applyFramebufferOperations(const Present& slot);
    // When the framebuffer at `address` was last drawn through another use (as a depth image),
    // its rectangle drawn so is copied from that use's target into `target`, its colour target.
    void copyNewerContents(RenderTarget& target, std::uint32_t address, std::uint32_t width, std::uint8_t pixelSize);
    // One of the slot's operations writes the framebuffer at `address`.
    bool writesFramebuffer(const Present& slot, std::uint32_t address);
    // After a slot was handled: its operations' textures go back to the pool.
    void releaseFramebufferOperations(Present& slot);
    // Draws the slot's RAM copy into a render target and returns it; null (the frame stays
    // black) when the slot carries no usable copy. Without the RAM view the target is the
    // shared one of the VI's framebuffer (which nothing else holds then), and `targets` holds
    // the shared targets' lock on return.
    RenderTarget* drawRAMImage(const Present& slot, std::unique_lock<std::mutex>& targets);
    // Makes `target` the image of `params`, recorded into the present worker's open list: with a
    // downsample factor of 2 or more its downsampled texture at its size divided by the factor,
    // otherwise its resolved texture (resolved first when multisampled) at its size.
    void showTarget(RenderTarget& target, VIRenderer::DrawParameters& params);
    // The same for `keptPicture`, recording nothing: the texture the last frame of it drew.
    void showKeptPicture(VIRenderer::DrawParameters& params);
};

}  // namespace QX64
