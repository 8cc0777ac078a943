#pragma once
// The renderer's root object: the graphics interface and device, the GPU workers, the swap
// chain, the shader library and caches, the workload and present queues with their threads, the
// state they share, the display-list interpreter with its State, and the window. Set up once by
// the renderer context, driven from the Gfx Thread, set up again on a new device when the old
// one is lost, and ended in a fixed order.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <string>

#include "qx64/gpu/raster_pipeline.hpp"
#include "qx64/app/replacement_packs.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/framebuffer_transfer.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "qx64/app/configuration_window.hpp"
#include "qx64/app/present_queue.hpp"
#include "qx64/app/shared_state.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/application_window.hpp"
#include "qx64/emulator_configuration.hpp"
#include "qx64/file_dialog.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/screen_update.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/profiling_timer.hpp"
#include "qx64/user_configuration.hpp"
#include "varne/render_interface.hpp"

namespace QX64 {

struct ApplicationConfiguration {
    std::wstring appId = L"qx64";
    std::wstring path;
    bool detectDataPath = true;
    bool useConfigurationFile = true;
    // On a device that cannot place samples, multisample anyway with the standard sample
    // positions (the picture then differs slightly from the console's sample pattern). For
    // tests on such devices; off in the program.
    bool standardSamplePositions = false;
};

// Never returns: prints "QX64: <message>; the game ends.", shows a message box, flushes the
// standard streams and ends the process with exit code 1 without running exit handlers.
[[noreturn]] void exitOnLostDevice(const char* message);

// Loads the shader-compiler libraries the back-ends need from the program's folder. On this
// host the shader compiler is part of the program, so there is nothing to load.
bool loadDynamicLibraries();

// What a D3D12 adapter's vendor and driver call for: whether to move to Vulkan, and whether
// multisample resolves use the hardware resolve.
struct DeviceWorkaround {
    bool fallBackToVulkan = false;
    bool hardwareResolve = false;
};
DeviceWorkaround d3d12DeviceWorkaround(const varne::RenderDeviceDescription& description, bool preferHDR,
                                       const UserConfiguration& config, bool hardwareResolve);

// The two thread counts of the raster shader cache and the texture cache's streaming threads
// for a host with `threadCount` hardware threads.
struct ThreadBudget {
    std::uint32_t rasterA, rasterB, textureStreaming;
};
ThreadBudget threadBudget(std::uint32_t threadCount);

// floor(2/3 of the dedicated video memory), or 512 MiB when that is not more.
std::uint64_t textureMemoryBudget(std::uint64_t dedicatedVideoMemory);

class Application : public ApplicationWindow::Listener {
public:
    enum class SetupResult : std::uint32_t {
        Success = 0,
        DynamicLibrariesNotFound = 1,
        InvalidGraphicsAPI = 2,
        GraphicsAPINotFound = 3,
        GraphicsDeviceNotFound = 4,
    };

    struct Core {
        void* window = nullptr;  // the host's SDL_Window*, or null for a window of our own
        std::uint8_t* header = nullptr;
        std::uint8_t* rdram = nullptr;
        std::size_t rdramSize = 0;  // bytes of the image console addresses may reach
        std::uint8_t* dmem = nullptr;
        std::uint8_t* imem = nullptr;
        std::uint32_t* miInterrupt = nullptr;
        std::uint32_t* dpRegisters[8] = {};  // start, end, current, status, clock, buffer busy, pipe busy, TMEM
        std::uint32_t* viRegisters[14] = {};  // status, origin, width, ... Y transform
        State::InterruptCheck checkInterrupts = nullptr;
        // Called when a full sync ends the display list (none: this renderer context sets none).
        void (*fullSyncCallback)() = nullptr;
        // Requested when the program is asked to end (from any thread): the ubershader pipelines
        // not built by then never are, and no frame is drawn without them.
        std::stop_token endRequested;
    };

    Application(const Core& core, const ApplicationConfiguration& appConfig);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    SetupResult setup(std::uint32_t threadId);
    bool loadConfiguration();
    // Writes userConfig, with the player's own value for a setting this run overrides.
    bool saveConfiguration();
    // Idle work on (or off) for this run only, in place of the player's choice (which the
    // device cannot use); the threads take it at once. saveConfiguration keeps writing the
    // player's value until the player sets the field again in this run.
    void overrideIdleWorkForThisRun(bool active);

    void processDisplayLists(std::uint8_t* rdram, std::uint32_t startAddress, std::uint32_t endAddress, bool hle);
    void updateScreen();
    void updateUserConfiguration(bool discardFramebuffers);
    void updateEnhancementConfiguration();
    void setFullScreen(bool on);
    void updateMultisampling();
    // The workload and present threads held between frames, for a change on the Gfx Thread that
    // frees or remakes render targets, interpolation targets, descriptor sets or framebuffer
    // copies: every workload and present queued so far is done with (the presents' frames drawn
    // and their fences waited for), and neither thread starts another while the locks are held.
    struct RenderThreadsHeld {
        std::unique_lock<std::mutex> processing, presenting;
    };
    RenderThreadsHeld holdRenderThreads();
    // The multisampling record for `sampleCount` on this device: its own sample positions when
    // it can place them, the standard ones when `appConfig` allows them, else none.
    varne::RenderMultisampling multisamplingForDevice(std::uint32_t sampleCount) const;
    void recoverFromDeviceLoss();
    void openInspector(int action);
    void end();

    bool usesWindowMessageFilter() override;
    bool sdlEventFilter(SDL_Event* event) override;
    bool windowMessageFilter(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;

    // Hands a finished display list to the workload thread (fills the next slot and advances).
    void submitWorkload();

    Core core;
    UserConfiguration userConfig;
    // A setting userConfig holds at this run's value in place of the player's.
    struct RunOverride {
        bool player = false;  // what the player chose, and the file keeps
        bool run = false;     // what this run uses
    };
    std::optional<RunOverride> idleWorkOverride;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    ApplicationConfiguration appConfig;
    UserConfiguration::GraphicsAPI chosenApi = UserConfiguration::GraphicsAPI::Automatic;
    // Set on the thread that pumps the window's events (F1), read by the Gfx Thread.
    std::atomic<bool> inspectorOpened{false};
    // 1 when the inspector's free-camera control must end (the inspector was closed); the
    // configuration window then switches the camera off and clears it. Guarded by the present
    // queue's inspector mutex.
    std::uint8_t cameraRelease = 0;
    ApplicationPaths paths;
    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<State> state;
    std::unique_ptr<ApplicationWindow> window;
    std::unique_ptr<varne::RenderDevice> device;
    std::unique_ptr<varne::RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorker> framebufferGraphicsWorker;
    std::array<std::unique_ptr<BufferUploader>, 6> uploaders;
    std::unique_ptr<RenderWorker> textureDirectWorker, textureCopyWorker, workloadGraphicsWorker, presentGraphicsWorker;
    std::unique_ptr<RasterShaderCache> rasterShaderCache;
    std::unique_ptr<TextureCache> textureCache;
    // The texture cache's replacement packs, made and released with it.
    std::unique_ptr<ReplacementPacks> replacementPacks;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<WorkloadQueue> workloadQueue;
    std::unique_ptr<PresentQueue> presentQueue;
    std::unique_ptr<RendererSharedState> sharedState;
    std::unique_ptr<varne::RenderInterface> renderInterface;
    std::uint32_t threadId = 0;
    std::uint32_t threadCount = 1;
    bool resettingUp = false;
    std::int64_t lastRecoveryTime = 0;
    bool anyRecovery = false;
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenTimer{120};
    // The last ids handed to the queues.
    std::uint64_t lastWorkloadId = 0;
    std::uint64_t lastPresentId = 0;
    // The VI history, recent shown framebuffers and presented-image hash of the screen updates.
    ScreenUpdate screenUpdate;
    // Present Early is chosen and the inspector is closed.
    bool presentEarlyActive() const;
    // One screen update through screenUpdate; a present it asks for goes to the present queue.
    void handOverPresent(const VI& vi, bool presentEarly);
    // The framebuffer a visible VI shows, when the CPU drew into it since the GPU last did (or
    // since its last upload here): its rows are uploaded into a texture of the present queue's
    // operation pool, and the operation that draws them into its render target is returned.
    std::vector<FramebufferOperation> uploadCPUDrawnFramebuffer(const VI& shown);
    // The transfer of those uploads, and the RAM hash each framebuffer's target was given by
    // them since the last workload (which may have drawn over it).
    std::unique_ptr<FramebufferTransfer> cpuDrawnTransfer;
    std::unordered_map<std::uint32_t, std::uint64_t> cpuDrawnUploads;
    // Shows the last queued present again (a repeat slot). Paused (`waitForQueues`), once both
    // queues have caught up; otherwise only when they already have, without waiting.
    void repeatLastPresent(bool waitForQueues);
    // Set once the UI's create hook succeeded on the current device.
    bool uiAttached = false;
    // The State's pause flag (the inspector's "Pause (F4)").
    bool renderingPaused = false;
    // The inspector's "Game editor" window, built on this thread while the inspector is open.
    ConfigurationWindow configurationWindow;
    // Set by the window when it changed the persistent configuration; the next screen update
    // saves it.
    bool userConfigurationEdited = false;
    // A display list was processed since the last screen update (that update then builds no
    // inspector frame of its own).
    bool displayListSinceScreenUpdate = false;
    // Set by the render context for each screen update while no game runs: the VI shows the
    // blank placeholder screen, whose picture is the black frame itself.
    bool placeholderScreen = false;
    // Builds one inspector frame of the window while developer mode is on.
    void drawConfigurationWindow();
    // The video-interface registers as they are now.
    VI currentVI() const;

private:
    // Creates the interface of `api` and a device on it (either may stay null).
    void createInterfaceAndDevice(UserConfiguration::GraphicsAPI api);
    void callUICreateHook(bool reattach);
    void submitPresent(const VI& vi);
};

}  // namespace QX64
