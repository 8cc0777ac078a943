#include "qx64/app/application.hpp"

#include "qx64/app/output_frame_renderer.hpp"
#include "qx64/interpreter/workload.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <optional>
#include <span>
#include <thread>
#include <unistd.h>

#include "qx64/app/ui_hooks.hpp"
#include "qx64/inspector/inspector.hpp"
#include "tarvoui/ui_runtime.hpp"
#include "qx64/interpreter/frame_dump.hpp"
#include "qx64/interpreter/workload.hpp"
#include "tarvo/platform/display.hpp"

namespace QX64 {
namespace {

using GraphicsAPI = UserConfiguration::GraphicsAPI;

constexpr std::int64_t RecoveryWindowNs = 60'000'000'000;

// The swap chain's calls into the window system (the driver presents over the window's own
// connection) take the platform's display-calls lock, as every thread that calls into it does,
// and none is made once the display is lost.
class DisplayCallsGuard final : public varne::RenderWindowSystemGuard {
public:
    void lock() override { held() = tarvo::platform::lock_display_calls(); }
    void unlock() override { held().unlock(); }
    bool lost() const override { return tarvo::platform::display_connection_lost(); }

private:
    // The lock belongs to the thread that took it.
    static std::unique_lock<std::mutex>& held() {
        thread_local std::unique_lock<std::mutex> lock;
        return lock;
    }
};
DisplayCallsGuard displayCallsGuard;

std::filesystem::path widePath(const std::wstring& text) { return std::filesystem::path(text); }

// Creates `folder` with its parents unless it already is a directory.
void ensureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw std::filesystem::filesystem_error("status", folder, ec);
    if (std::filesystem::is_directory(status)) return;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw std::filesystem::filesystem_error("create_directories", folder, ec);
}

bool folderReady(const std::filesystem::path& folder) {
    try {
        ensureFolder(folder);
        return true;
    } catch (const std::filesystem::filesystem_error& error) {
        std::fprintf(stderr, "QX64: the data folder is not usable: %s\n", error.what());
        return false;
    }
}

}  // namespace

[[noreturn]] void exitOnLostDevice(const char* message) {
    std::fprintf(stderr, "QX64: %s; the game ends.\n", message);
    tarvoui::show_error_box("Graphics device lost",
                            "The game lost its graphics device and couldn't go on with a new one, so it has to "
                            "close.\n\nUpdating the graphics driver may help, or choosing the other Graphics API "
                            "in the Graphics settings.");
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

bool loadDynamicLibraries() { return true; }

DeviceWorkaround d3d12DeviceWorkaround(const varne::RenderDeviceDescription& description, bool preferHDR,
                                       const UserConfiguration& config, bool hardwareResolve) {
    DeviceWorkaround result;
    result.hardwareResolve = hardwareResolve;
    const std::uint64_t driver = description.driverVersion;
    const bool automatic = config.graphicsAPI == GraphicsAPI::Automatic;
    switch (description.vendor) {
    case 0x1002:
        if (!automatic || driver < 0x1800142B080005ull) {
            result.fallBackToVulkan = driver <= 0x1800142B080004ull;
        } else {
            const bool rx7 = description.name.find("AMD Radeon RX 7") != std::string::npos ||
                             description.name.find("AMD Radeon(TM) RX 7") != std::string::npos;
            result.fallBackToVulkan =
                config.internalColorFormat == UserConfiguration::InternalColorFormat::Automatic && preferHDR && rx7;
        }
        break;
    case 0x8086:
        result.fallBackToVulkan = driver < 0x1F000000650844ull;
        break;
    case 0x10DE:
        result.hardwareResolve = config.hardwareResolve == UserConfiguration::HardwareResolve::Enabled ||
                                 (config.hardwareResolve == UserConfiguration::HardwareResolve::Automatic &&
                                  driver < 0x200000000F19BEull);
        result.fallBackToVulkan = automatic && driver <= 0x1E0000000E1D5Aull;
        break;
    default:
        break;
    }
    return result;
}

ThreadBudget threadBudget(std::uint32_t n) {
    if (n == 0) n = 1;
    return {std::max(1u, n / 2), n >= 4 ? n - 2 : 1u, std::max(1u, n / 4)};
}

std::uint64_t textureMemoryBudget(std::uint64_t dedicatedVideoMemory) {
    constexpr std::uint64_t Floor = 0x20000000;
    const std::uint64_t twoThirds = dedicatedVideoMemory / 3 * 2 + (dedicatedVideoMemory % 3) * 2 / 3;
    return twoThirds > Floor ? twoThirds : Floor;
}

Application::Application(const Core& coreRecord, const ApplicationConfiguration& configuration) {
    FileDialog::initialize();
    core = coreRecord;
    appConfig = configuration;
    threadCount = std::thread::hardware_concurrency();
    if (threadCount == 0) threadCount = 1;
    if (appConfig.detectDataPath) {
        const std::filesystem::path detected =
            ApplicationPaths::defaultAppDataPath(widePath(appConfig.appId).string());
        appConfig.path = detected.wstring();
    }
    paths.setAppDataPath(widePath(appConfig.path));
    if (!paths.isEmpty()) ensureFolder(paths.appDataPath);
}

Application::~Application() {
    end();
    window.reset();
    state.reset();
    interpreter.reset();
}

bool Application::loadConfiguration() {
    if (!appConfig.useConfigurationFile || paths.isEmpty()) return false;
    if (!std::filesystem::exists(paths.userConfigurationPath)) return false;
    const bool read = ConfigurationJSON::load(paths.userConfigurationPath, userConfig);
    userConfig.validate();
    return read;
}

bool Application::saveConfiguration() {
    if (!appConfig.useConfigurationFile || paths.isEmpty() || !folderReady(paths.appDataPath)) return false;
    UserConfiguration stored = userConfig;
    if (idleWorkOverride) {
        // A value other than the run's is the player's new choice, and ends the override.
        if (userConfig.idleWorkActive == idleWorkOverride->run) stored.idleWorkActive = idleWorkOverride->player;
        else idleWorkOverride.reset();
    }
    return ConfigurationJSON::save(paths.userConfigurationPath, stored);
}

void Application::overrideIdleWorkForThisRun(bool active) {
    if (!idleWorkOverride) idleWorkOverride = RunOverride{userConfig.idleWorkActive, active};
    idleWorkOverride->run = active;
    userConfig.idleWorkActive = active;
    updateUserConfiguration(false);
}

void Application::createInterfaceAndDevice(GraphicsAPI api) {
    renderInterface.reset();
    if (api == GraphicsAPI::Vulkan) renderInterface = varne::createVulkanInterface();
    // The Direct3D 12 back-end of this platform runs over vkd3d, which reads no DXIL, and the
    // renderer's shaders are SPIR-V only: its interface is not made for the renderer.
    if (renderInterface) {
        device.reset();
        device = renderInterface->createDevice();
    }
}

void Application::callUICreateHook(bool reattach) {
    if (reattach) {
        if (UIReattachHook hook = getUIReattachHook(); hook != nullptr && uiAttached)
            hook(renderInterface.get(), device.get());
        return;
    }
    UICreateHook hook = getUICreateHook();
    if (hook == nullptr) return;
    try {
        hook(renderInterface.get(), device.get());
        uiAttached = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "QX64: the interface could not start on the graphics device: %s\n", error.what());
        uiAttached = false;
    }
}

Application::SetupResult Application::setup(std::uint32_t windowThreadId) {
    if (!loadDynamicLibraries()) {
        std::fprintf(stderr, "Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's DLL.\n");
        return SetupResult::DynamicLibrariesNotFound;
    }
    threadId = windowThreadId;
    if (!resettingUp && !loadConfiguration()) saveConfiguration();

    interpreter = std::make_unique<Interpreter>();
    state.reset();
    state = std::make_unique<State>(core.rdram, core.rdramSize, core.miInterrupt, core.checkInterrupts);
    interpreter->setup(state.get());

    if (!resettingUp) {
        window.reset();
        window = std::make_unique<ApplicationWindow>();
        if (core.window != nullptr)
            window->setup(core.window, this, threadId);
        else
            window->setup("QX64", this);
    }
    window->detectRefreshRate();

    chosenApi = UserConfiguration::resolveGraphicsApi(userConfig.graphicsAPI);
    if (!device) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (chosenApi == GraphicsAPI::Metal) {
                std::fprintf(stderr, "Metal is not supported on this platform. Please select a different Graphics API.\n");
                return SetupResult::InvalidGraphicsAPI;
            }
            if (chosenApi != GraphicsAPI::D3D12 && chosenApi != GraphicsAPI::Vulkan) {
                std::fprintf(stderr, "Unknown Graphics API specified in configuration.\n");
                return SetupResult::InvalidGraphicsAPI;
            }
            createInterfaceAndDevice(chosenApi);
            // Direct3D 12 cannot run the renderer here, so an explicit choice of it also falls back.
            const bool fallBack = userConfig.graphicsAPI == GraphicsAPI::Automatic || chosenApi == GraphicsAPI::D3D12;
            if (device || !fallBack || attempt == 1) break;
            if (chosenApi == GraphicsAPI::D3D12) {
                std::fprintf(stderr, "Unable to initialize a D3D12 device. Falling back to Vulkan.\n");
                chosenApi = GraphicsAPI::Vulkan;
            } else {
                std::fprintf(stderr, "Unable to initialize a Vulkan device. Falling back to D3D12.\n");
                chosenApi = GraphicsAPI::D3D12;
            }
            renderInterface.reset();
        }
    }
    if (!renderInterface) {
        std::fprintf(stderr, "Unable to initialize graphics API.\n");
        return SetupResult::GraphicsAPINotFound;
    }
    if (!device) {
        std::fprintf(stderr, "Unable to find compatible graphics device.\n");
        return SetupResult::GraphicsDeviceNotFound;
    }

    varne::RenderDeviceDescription description = device->getDescription();
    std::printf("Device Name: %s\n", description.name.c_str());
    std::printf("Device Vendor: 0x%X\n", description.vendor);
    std::printf("Driver Version: 0x%llx\n", static_cast<unsigned long long>(description.driverVersion));

    bool hardwareResolve = userConfig.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;
    if (chosenApi == GraphicsAPI::D3D12) {
        const DeviceWorkaround workaround =
            d3d12DeviceWorkaround(description, device->getCapabilities().preferHDR, userConfig, hardwareResolve);
        hardwareResolve = workaround.hardwareResolve;
        if (workaround.fallBackToVulkan) {
            std::printf("Falling back to Vulkan due to device workaround.\n");
            device.reset();
            renderInterface.reset();
            renderInterface = varne::createVulkanInterface();
            if (!renderInterface) {
                std::fprintf(stderr, "Unable to initialize graphics API.\n");
                return SetupResult::GraphicsAPINotFound;
            }
            chosenApi = GraphicsAPI::Vulkan;
            device = renderInterface->createDevice();
            if (!device) {
                std::fprintf(stderr, "Unable to find compatible graphics device.\n");
                return SetupResult::GraphicsDeviceNotFound;
            }
            description = device->getDescription();
        }
    }

    const varne::RenderDeviceCapabilities& caps = device->getCapabilities();
    bool usesHDR = false;
    switch (userConfig.internalColorFormat) {
    case UserConfiguration::InternalColorFormat::High: usesHDR = true; break;
    case UserConfiguration::InternalColorFormat::Automatic: usesHDR = caps.preferHDR; break;
    case UserConfiguration::InternalColorFormat::Standard: usesHDR = false; break;
    }

    callUICreateHook(resettingUp);

    for (auto& uploader : uploaders) {
        uploader.reset();
        uploader = std::make_unique<BufferUploader>(device.get());
    }
    using varne::RenderCommandListType;
    framebufferGraphicsWorker.reset();
    framebufferGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
    textureDirectWorker.reset();
    textureDirectWorker = std::make_unique<RenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    textureCopyWorker.reset();
    textureCopyWorker = std::make_unique<RenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
    workloadGraphicsWorker.reset();
    workloadGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
    presentGraphicsWorker.reset();
    presentGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Present Graphics", RenderCommandListType::DIRECT);

    varne::RenderSwapChainDesc swapDesc;
    swapDesc.window = window->sdlWindow != nullptr ? window->sdlWindow : static_cast<SDL_Window*>(window->windowHandle);
    swapDesc.windowSystemGuard = &displayCallsGuard;
    swapDesc.format = caps.preferredSwapChainFormat;
    swapDesc.textureCount = userConfig.displayBuffering == UserConfiguration::DisplayBuffering::Triple ? 3 : 2;
    if (caps.presentWait) {
        swapDesc.presentWaitEnabled = true;
        swapDesc.maxFrameLatency = chosenApi == GraphicsAPI::Vulkan ? 2 : 1;
    }
    swapChain.reset();
    swapChain = presentGraphicsWorker->queue->createSwapChain(swapDesc);

    const std::uint32_t sampleCount = userConfig.msaaSampleCount();
    const varne::RenderSampleCounts colorCounts = device->getSampleCountsSupported(RenderTarget::colorBufferFormat(usesHDR));
    const varne::RenderSampleCounts depthCounts = device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
    if ((colorCounts & depthCounts & sampleCount) == 0) userConfig.antialiasing = UserConfiguration::Antialiasing::None;
    const varne::RenderMultisampling multisampling = multisamplingForDevice(userConfig.msaaSampleCount());

    shaderLibrary.reset();
    shaderLibrary = std::make_unique<ShaderLibrary>(usesHDR, hardwareResolve);
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);

    const ThreadBudget budget = threadBudget(threadCount);
    rasterShaderCache.reset();
    rasterShaderCache = std::make_unique<RasterShaderCache>();
    rasterShaderCache->setup(budget.rasterA, budget.rasterB);
    rasterShaderCache->abandonUbershadersOn(core.endRequested);
    rasterShaderCache->setupUbershaders(device.get(), renderInterface->getCapabilities().shaderFormat,
                                        shaderLibrary.get(), multisampling);

    if (replacementPacks) replacementPacks->attachTextureCache(nullptr);
    textureCache.reset();
    textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(),
                                                  budget.textureStreaming, shaderLibrary.get());
    replacementPacks = std::make_unique<ReplacementPacks>();
    replacementPacks->setReplacementMemoryBudget(textureMemoryBudget(description.dedicatedVideoMemory));
    replacementPacks->attachTextureCache(textureCache.get());

    workloadQueue.reset();
    workloadQueue = std::make_unique<WorkloadQueue>();
    presentQueue.reset();
    presentQueue = std::make_unique<PresentQueue>();

    sharedState.reset();
    sharedState = std::make_unique<RendererSharedState>();
    {
        std::lock_guard lock(sharedState->configurationMutex);
        sharedState->userConfig = userConfig;
        sharedState->configurationPending = true;
        sharedState->resetTargetsRequested = false;
        sharedState->configurationApplied = false;
    }
    {
        std::lock_guard lock(sharedState->configurationMutex);
        sharedState->emulatorConfig = emulatorConfig;
    }
    {
        std::lock_guard lock(sharedState->configurationMutex);
        sharedState->enhancementConfig = enhancementConfig;
    }
    {
        std::lock_guard lock(sharedState->configurationMutex);
        const std::uint32_t width = swapChain->getWidth(), height = swapChain->getHeight();
        if (width != sharedState->swapChainWidth || height != sharedState->swapChainHeight) {
            sharedState->swapChainWidth = width;
            sharedState->swapChainHeight = height;
            sharedState->swapChainSizeChanged = true;
        }
    }
    sharedState->setDisplayRefreshRate(window->getRefreshRate());
    if (configuredFrameDumpRate() > 0) swapChain->setVsyncEnabled(false);
    sharedState->renderTargetManager.setMultisampling(multisampling);
    sharedState->renderTargetManager.setUsesHDR(usesHDR);

    WorkloadQueue::External workloadExt;
    workloadExt.device = device.get();
    workloadExt.workloadWorker = workloadGraphicsWorker.get();
    workloadExt.drawDataUploader = uploaders[3].get();
    workloadExt.matchUploader = uploaders[4].get();
    workloadExt.tileCopyUploader = uploaders[5].get();
    workloadExt.presentQueue = presentQueue.get();
    workloadExt.sharedState = sharedState.get();
    workloadExt.rasterShaderCache = rasterShaderCache.get();
    workloadExt.textureCache = textureCache.get();
    workloadExt.shaderLibrary = shaderLibrary.get();
    workloadExt.graphicsApi = static_cast<std::int32_t>(chosenApi);
    workloadQueue->frameRenderer = std::make_unique<FramebufferFrameRenderer>();
    workloadQueue->setup(workloadExt);

    PresentQueue::External presentExt;
    presentExt.appWindow = window.get();
    presentExt.device = device.get();
    presentExt.swapChain = swapChain.get();
    presentExt.presentWorker = presentGraphicsWorker.get();
    presentExt.workloadQueue = workloadQueue.get();
    presentExt.sharedState = sharedState.get();
    presentExt.shaderLibrary = shaderLibrary.get();
    presentExt.graphicsAPI = static_cast<std::int32_t>(chosenApi);
    presentQueue->setup(presentExt);

    // The State reaches the parts that exist so far; the framebuffer worker, its uploaders, the
    // shared resources and the raster shader cache are handed over once their real types land.
    StateServices services;
    services.application = this;
    services.window = window.get();
    services.interpreter = interpreter.get();
    services.device = device.get();
    services.shaderLibrary = shaderLibrary.get();
    services.workloadQueue = workloadQueue.get();
    services.presentQueue = presentQueue.get();
    services.textureCache = textureCache.get();
    services.rasterShaderCache = rasterShaderCache.get();
    services.ubershadersOnly = &workloadQueue->ubershadersOnly;
    services.emulatorConfiguration = &emulatorConfig;
    services.enhancementConfiguration = &enhancementConfig;
    services.userConfiguration = &userConfig;
    services.graphicsAPI = static_cast<std::uint32_t>(chosenApi);
    services.sampleCount = multisampling.sampleCount;
    services.frameDump = FrameDump::instance();
    services.fullSyncCallback = core.fullSyncCallback;
    state->setup(services);
    // The interpreter fills a framebuffer-pair workload, which each submission hands to the
    // workload queue's slot in exchange for the one that slot held.
    {
        auto first = std::make_unique<Workload>();
        first->begin(core.rdram);
        state->setWorkload(std::move(first));
    }
    // Full syncs render framebuffer pairs into console RAM at once when rendering to RAM.
    state->enableRenderToRAM({device.get(), framebufferGraphicsWorker.get(), shaderLibrary.get(),
                              rasterShaderCache.get(), textureCache.get(), multisampling});

    state->developerMode = userConfig.developerMode;
    state->reset();
    lastWorkloadId = 0;
    lastPresentId = 0;
    return SetupResult::Success;
}

void Application::processDisplayLists(std::uint8_t* rdram, std::uint32_t startAddress, std::uint32_t endAddress,
                                      bool hle) {
    (void)rdram;  // the State reads console RAM through the core record's image
    if (!state || !interpreter) return;
    if (renderingPaused) {
        // Not interpreted, but the game still sees its task finish.
        state->raiseDPInterrupt();
        if (hle) state->raiseSPInterrupt();
        return;
    }
    if (hle) {
        displayListTimer.logAndRestart();
        interpreter->processDisplayLists(startAddress, reinterpret_cast<DisplayList*>(state->fromRDRAM(startAddress, 8)));
    } else {
        DisplayList* first = reinterpret_cast<DisplayList*>(state->fromRDRAM(startAddress, 8));
        DisplayList* last = endAddress != 0 ? reinterpret_cast<DisplayList*>(state->fromRDRAM(endAddress, 0)) : first;
        if (first != nullptr && last != nullptr && last >= first) interpreter->processRDPLists(startAddress, first, last);
    }
    submitWorkload();
    displayListSinceScreenUpdate = true;
    drawConfigurationWindow();
    if (hle) state->raiseSPInterrupt();
}

void Application::drawConfigurationWindow() {
    if (!userConfig.developerMode) return;
    configurationWindow.draw(*this);
}

namespace {

// The debugger's settings that travel with a workload.
WorkloadDebugSettings debugSettingsOf(const DebuggerPanel& debugger) {
    WorkloadDebugSettings s;
    s.camera = debugger.camera;
    s.viewDepthBuffer = debugger.viewDepthBuffer ? 1 : 0;
    s.viewFramebuffer = debugger.viewFramebuffer;
    s.viewedImageAddress = debugger.viewedImageAddress;
    s.viewDrawCall = debugger.viewDrawCall;
    s.interpolationWeight = debugger.interpolationWeight;
    return s;
}

// A pair chosen in the debugger is shown in place of the console's picture.
void showViewedImage(const DebuggerPanel& debugger, Present& slot) {
    slot.hasOverrideAddress = debugger.viewFramebuffer >= 0;
    slot.overrideAddress = debugger.viewedImageAddress;
}

}  // namespace

void Application::submitWorkload() {
    if (!workloadQueue) return;
    // The workload thread draws with the ubershader pipelines: none goes to it before they all
    // exist. When the program ends first they never will, and nothing more is queued.
    if (UbershaderSet* ubershaders = rasterShaderCache ? rasterShaderCache->getUbershaderSet() : nullptr;
        ubershaders != nullptr && !ubershaders->waitForPipelines())
        return;
    WorkloadSlot& slot = workloadQueue->workloads[workloadQueue->writeCursor];
    slot.reset();
    slot.ramPointer = core.rdram;
    slot.drawCallCount = (state && state->workload) ? state->workload->drawCallCount() : 0;
    std::vector<PairSummary> pairs;
    if (const auto* pairWorkload = state ? dynamic_cast<const Workload*>(state->workload.get()) : nullptr) {
        const std::size_t count = std::min<std::size_t>(pairWorkload->framebufferPairCount(),
                                                        pairWorkload->framebufferPairs.size());
        pairs = summarizePairs(std::span(pairWorkload->framebufferPairs.data(), count));
    }
    slot.fbPairCount = static_cast<std::uint32_t>(pairs.size());
    slot.takeDebugSettings(debugSettingsOf(configurationWindow.debugger));
    screenUpdate.lastWorkloadId = lastWorkloadId;
    screenUpdate.lastPresentId = lastPresentId;
    const WorkloadStamp stamp = screenUpdate.stampWorkload(pairs);
    lastWorkloadId = stamp.id;
    slot.workloadId = stamp.id;
    slot.presentId = stamp.presentId;
    slot.gameRate = screenUpdate.viHistory.stableRefreshRate();
    const VI& shown = screenUpdate.viHistory.current().vi;
    if (shown.isVisible()) {
        const VISize size = shown.framebufferSize();
        slot.outputSize[0] = size.width;
        slot.outputSize[1] = size.height;
        slot.aspectScale = shown.aspectRatioScale();
    }
    // The filled workload goes with the slot; the State takes the slot's old one (the workload
    // thread is done with it: the write cursor never reaches a slot it may still read).
    if (state && dynamic_cast<Workload*>(state->workload.get()) != nullptr) {
        std::unique_ptr<WorkloadHandoff> filled = std::move(state->workload);
        std::unique_ptr<WorkloadHandoff> spare = std::move(slot.ownedWorkload);
        slot.workload = static_cast<Workload*>(filled.get());
        slot.ownedWorkload = std::move(filled);
        Workload* next = dynamic_cast<Workload*>(spare.get());
        if (next == nullptr) {
            spare = std::make_unique<Workload>();
            next = static_cast<Workload*>(spare.get());
        }
        next->begin(core.rdram);
        state->startWorkload(std::move(spare));
    }
    workloadQueue->advanceCursor();
    // The frame may draw over what the CPU drew: its targets are compared with RAM afresh.
    cpuDrawnUploads.clear();
    // The screen updates' CPU time since the previous frame goes into its graph.
    screenUpdate.cpuTimer.log();
    screenUpdate.cpuTimer.reset();

    // Present Early: the frame is shown as soon as its workload is queued, when one of its pairs
    // drew the framebuffer a recent VI showed.
    if (presentEarlyActive() && state && core.rdram != nullptr && !pairs.empty()) {
        if (const std::optional<VI> snapshot = screenUpdate.presentEarlySnapshot(pairs)) handOverPresent(*snapshot, true);
    }
}

void Application::submitPresent(const VI& vi) {
    if (!presentQueue) return;
    Present& slot = presentQueue->presents[presentQueue->writeCursor];
    slot.vi = vi;
    slot.ramPixels.clear();
    showViewedImage(configurationWindow.debugger, slot);
    slot.repeat = false;
    slot.placeholder = false;
    slot.presentId = ++lastPresentId;
    slot.workloadId = lastWorkloadId;
    slot.waitWorkloadId = lastWorkloadId;
    presentQueue->advanceCursor();
}

void Application::updateScreen() {
    if (device && device->isLost()) recoverFromDeviceLoss();
    if (window) window->setupSDLEventFilter();
    screenTimer.logAndRestart();
    VI vi = currentVI();
    // A screen update without a display list still refreshes the inspector.
    if (!displayListSinceScreenUpdate) drawConfigurationWindow();
    // A paused game re-renders its last frame with the debugger's current settings, under a new
    // id: the present below waits for that render, not for the one before the settings changed.
    if (renderingPaused && workloadQueue &&
        workloadQueue->repeatLastWorkloadPaused(debugSettingsOf(configurationWindow.debugger), lastWorkloadId + 1,
                                               lastPresentId))
        ++lastWorkloadId;
    displayListSinceScreenUpdate = false;
    if (userConfigurationEdited) {
        userConfigurationEdited = false;
        saveConfiguration();
    }
    if (!state || core.rdram == nullptr) {
        submitPresent(vi);
        return;
    }
    // Paused, the picture holds still: the last present is shown again (with the re-render
    // above), whatever the VI registers or console RAM now hold.
    if (renderingPaused) {
        repeatLastPresent(true);
        return;
    }
    // With Present Early (and the inspector closed) the flush presents; this only keeps the history.
    handOverPresent(vi, false);
}

VI Application::currentVI() const {
    auto reg = [&](int i, std::uint32_t mask) -> std::uint32_t {
        return core.viRegisters[i] != nullptr ? (*core.viRegisters[i] & mask) : 0;
    };
    VI vi;
    vi.status = reg(0, 0xFFFFFFFF);
    vi.origin = reg(1, 0xFFFFFF);
    vi.width = reg(2, 0xFFF);
    vi.intr = reg(3, 0x3FF);
    vi.vCurrentLine = reg(4, 0x3FF);
    vi.burst = reg(5, 0xFFFFFFFF);
    vi.vSync = reg(6, 0x3FF);
    vi.hSync = reg(7, 0xFFFFFFFF);
    vi.leap = reg(8, 0xFFFFFFFF);
    vi.hRegion = reg(9, 0xFFFFFFFF);
    vi.vRegion = reg(10, 0xFFFFFFFF);
    vi.vBurst = reg(11, 0xFFFFFFFF);
    vi.xTransform = reg(12, 0xFFFFFFFF);
    vi.yTransform = reg(13, 0xFFFFFFFF);
    vi.maxHeight = 0;
    return vi;
}

bool Application::presentEarlyActive() const {
    return !inspectorOpened &&
           enhancementConfig.presentation.mode == EnhancementConfiguration::Presentation::Mode::PresentEarly;
}

void Application::handOverPresent(const VI& vi, bool presentEarly) {
    screenUpdate.lastWorkloadId = lastWorkloadId;
    screenUpdate.lastPresentId = lastPresentId;
    // Readbacks deferred from the last frame that are ready reach RAM before it is shown.
    if (state) state->finishDeferredReadbacks(false);
    // A shown framebuffer the CPU drew into is taken from RAM once its readbacks have landed
    // (with Present Early only the flush's own update gets this far).
    if (state && (presentEarly || !presentEarlyActive())) state->finishReadbacksOfCPUDrawnFramebuffer(vi);
    // What the CPU drew into the shown framebuffer goes into its render target with the
    // present (with Present Early only the flush's own update presents).
    std::vector<FramebufferOperation> cpuDrawn;
    if (state && presentQueue && (presentEarly || !presentEarlyActive())) {
        VI shown = vi;
        shown.maxHeight = state->framebufferManager.presentedSize(vi).second;
        cpuDrawn = uploadCPUDrawnFramebuffer(shown);
    }
    std::optional<PresentHandoff> present =
        screenUpdate.update(vi, presentEarly, presentEarlyActive(), state->framebufferManager,
                            std::span<const std::uint8_t>(core.rdram, core.rdramSize), !cpuDrawn.empty());
    if (!presentQueue) return;
    if (!present) {
        // Nothing new: the last frame is shown once more, so that what is drawn over it (the
        // UI) keeps moving at the display's pace. With Present Early the flushes present.
        if (!presentEarly && !presentEarlyActive()) repeatLastPresent(false);
        return;
    }
    Present& slot = presentQueue->presents[presentQueue->writeCursor];
    {
        std::lock_guard operations(presentQueue->operationsMutex);
        slot.framebufferOperations = std::move(cpuDrawn);
    }
    slot.vi = present->vi;
    slot.ramPixels = std::move(present->ramImage);
    showViewedImage(configurationWindow.debugger, slot);
    slot.repeat = false;
    slot.placeholder = placeholderScreen;
    slot.presentId = present->presentId;
    slot.workloadId = present->workloadId;
    slot.waitWorkloadId = present->workloadId;
    lastPresentId = present->presentId;
    presentQueue->advanceCursor();
}

std::vector<FramebufferOperation> Application::uploadCPUDrawnFramebuffer(const VI& shown) {
    std::vector<FramebufferOperation> operations;
    if (!state || !presentQueue || !framebufferGraphicsWorker || !shaderLibrary || core.rdram == nullptr ||
        !shown.isVisible())
        return operations;
    const Framebuffer* fb = state->framebufferManager.find(state->framebufferManager.findPresentedFramebuffer(shown));
    const VISize size = shown.framebufferSize();
    if (fb == nullptr || fb->width != size.width || fb->siz != shown.pixelSize() || (fb->siz != 2 && fb->siz != 3))
        return operations;
    const std::span<const std::uint8_t> rdram(core.rdram, core.rdramSize);
    const std::uint64_t hash = FramebufferManager::hashRAM(rdram, *fb);
    // Unchanged since it was uploaded here, or else since the GPU drew it. A CPU write that a
    // display list found at its start while it drew only other images leaves the target stale
    // (`cpuWritePending` until the image is drawn again), though the list's end took the hash of
    // RAM as it then stood.
    const auto uploaded = cpuDrawnUploads.find(fb->address);
    if (uploaded != cpuDrawnUploads.end() ? hash == uploaded->second : (!fb->cpuWritePending && hash == fb->ramHash))
        return operations;
    // The rows the VI shows, as far as console RAM holds them.
    const std::uint32_t rowBytes = fb->imageRowBytes(fb->width);
    if ((fb->address & 3u) != 0 || rowBytes == 0 || fb->address >= rdram.size()) return operations;
    const std::uint32_t rows =
        std::min<std::uint64_t>(size.height, (rdram.size() - fb->address) / rowBytes);
    if (rows == 0) return operations;
    if (!cpuDrawnTransfer) cpuDrawnTransfer = std::make_unique<FramebufferTransfer>();
    FramebufferTransfer& transfer = *cpuDrawnTransfer;
    transfer.address = fb->address;
    transfer.pixelSize = fb->siz;
    transfer.width = fb->width;
    std::lock_guard lock(presentQueue->operationsMutex);
    RenderTexturePool::Entry* entry = nullptr;
    {
        RenderWorkerExecution execution(framebufferGraphicsWorker.get());
        entry = transfer.uploadRAMToTexture(framebufferGraphicsWorker.get(), &presentQueue->operationTexturePool,
                                            RenderTarget::ColorUsage, fb->fmt == DepthFramebufferFormat ? 0 : fb->fmt,
                                            core.rdram + fb->address, 0, rows,
                                            shaderLibrary.get());
    }
    if (entry == nullptr) return operations;
    FramebufferOperation op;
    op.kind = FramebufferOperation::RAMToTarget;
    op.address = fb->address;
    op.textureId = entry->id;
    operations.push_back(op);
    cpuDrawnUploads[fb->address] = hash;
    return operations;
}

void Application::repeatLastPresent(bool waitForQueues) {
    if (!presentQueue || lastPresentId == 0) return;
    std::unique_lock<std::mutex> presenting;
    if (waitForQueues) {
        if (workloadQueue) workloadQueue->waitForWorkloadId(lastWorkloadId);
        presentQueue->waitForPresentId(lastPresentId);
        presentQueue->sync();
    } else {
        // A repeat only keeps what is drawn over the picture moving; it never holds the Gfx
        // Thread. Waiting here for a present thread slower than the VI (a loaded machine) paced
        // the Gfx Thread by the presents: the screen updates it could not serve piled up in its
        // queue ahead of the game's graphics tasks, and the game's frames stopped coming. While
        // the last present is still in hand, the next present shows what a repeat would.
        if (workloadQueue && workloadQueue->currentProcessedWorkloadId() < lastWorkloadId) return;
        if (presentQueue->currentPresentedId() < lastPresentId) return;
        // The last slot was taken (its id is published) and no other is queued: with the
        // present thread's lock held it is between slots and the last one can be stamped again.
        presenting = std::unique_lock(presentQueue->presentMutex, std::try_to_lock);
        if (!presenting.owns_lock()) return;
    }
    if (!presentQueue->isRunning()) return;
    Present& slot = presentQueue->presents[presentQueue->previousCursorUnlocked()];
    slot.presentId = ++lastPresentId;
    slot.workloadId = lastWorkloadId;
    slot.waitWorkloadId = lastWorkloadId;
    slot.repeat = true;
    slot.placeholder = placeholderScreen;
    showViewedImage(configurationWindow.debugger, slot);
    presentQueue->previousCursor();
}

void Application::updateUserConfiguration(bool discardFramebuffers) {
    if (!sharedState) return;
    std::lock_guard lock(sharedState->configurationMutex);
    sharedState->userConfig = userConfig;
    sharedState->configurationPending = true;
    // A discard asked for stays asked for until a workload takes it, whatever comes after it.
    if (discardFramebuffers) sharedState->resetTargetsRequested = true;
    sharedState->configurationApplied = false;
}

void Application::updateEnhancementConfiguration() {
    if (!sharedState) return;
    std::lock_guard lock(sharedState->configurationMutex);
    sharedState->enhancementConfig = enhancementConfig;
}

void Application::setFullScreen(bool on) {
    if (window) window->setFullScreen(on);
}

varne::RenderMultisampling Application::multisamplingForDevice(std::uint32_t sampleCount) const {
    const bool placesSamples = device->getCapabilities().sampleLocations;
    varne::RenderMultisampling multisampling =
        multisamplingFromSampleCount(sampleCount, placesSamples || appConfig.standardSamplePositions);
    if (!placesSamples) multisampling.sampleLocationsEnabled = false;
    return multisampling;
}

Application::RenderThreadsHeld Application::holdRenderThreads() {
    RenderThreadsHeld held;
    if (!workloadQueue || !presentQueue) return held;
    // The last present may wait for the last workload's interpolated frames: that one first.
    workloadQueue->waitForWorkloadId(lastWorkloadId);
    presentQueue->waitForFinishedPresentId(lastPresentId, sharedState ? sharedState->probe.load() : nullptr);
    // A thread past its last id may still be closing its slot: its lock ends that.
    held.processing = std::unique_lock(workloadQueue->processingMutex);
    held.presenting = std::unique_lock(presentQueue->presentMutex);
    return held;
}

void Application::updateMultisampling() {
    if (!device || !(device->getCapabilities().sampleLocations || appConfig.standardSamplePositions)) return;
    const RenderThreadsHeld held = holdRenderThreads();
    rasterShaderCache->resetOptimizedShaders();
    rasterShaderCache->clearShaders();
    // A sample count the device cannot draw colour and depth with is none.
    const varne::RenderSampleCounts supported =
        device->getSampleCountsSupported(RenderTarget::colorBufferFormat(shaderLibrary->usesHDR)) &
        device->getSampleCountsSupported(RenderTarget::depthBufferFormat());
    if ((supported & userConfig.msaaSampleCount()) == 0) userConfig.antialiasing = UserConfiguration::Antialiasing::None;
    const varne::RenderMultisampling multisampling = multisamplingForDevice(userConfig.msaaSampleCount());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    rasterShaderCache->setupUbershaders(device.get(), renderInterface->getCapabilities().shaderFormat,
                                        shaderLibrary.get(), multisampling);
    {
        std::lock_guard lock(sharedState->batchMutex);
        sharedState->presentBatches[0].skipRest = true;
        sharedState->presentBatches[1].skipRest = true;
    }
    {
        std::lock_guard lock(sharedState->targetsMutex);
        {
            // The picture on screen stays there until the game draws again: console RAM may
            // hold nothing of it.
            std::lock_guard batches(sharedState->batchMutex);
            if (presentQueue) presentQueue->keepShownPicture(*sharedState);
        }
        sharedState->renderTargetManager.destroyAll();
        sharedState->renderTargetManager.setMultisampling(multisampling);
    }
    {
        // Interpolation targets are made with the sample count they are drawn or resolved with.
        std::lock_guard lock(sharedState->batchMutex);
        sharedState->interpolationTargets.clear();
    }
    workloadQueue->releaseTargets();
    if (state) state->setRenderToRAMMultisampling(multisampling);
    // Abandoned when the program ends first: then no frame is drawn any more.
    if (UbershaderSet* ubershaders = rasterShaderCache->getUbershaderSet()) (void)ubershaders->waitForPipelines();
}

void Application::recoverFromDeviceLoss() {
    const std::int64_t now = steadyNowNs();
    if (anyRecovery && now - lastRecoveryTime < RecoveryWindowNs) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "the graphics device that replaced a lost one was lost too, %d s after it was made",
                      static_cast<int>((now - lastRecoveryTime) / 1'000'000'000));
        exitOnLostDevice(message);
    }
    std::fprintf(stderr, "QX64: the graphics device was lost; starting again on a new one.\n");
    resettingUp = true;
    end();
    const SetupResult result = setup(threadId);
    resettingUp = false;
    if (result != SetupResult::Success) {
        std::fprintf(stderr, "QX64 could not start again on a new graphics device (%d).\n", static_cast<int>(result));
        exitOnLostDevice("no new graphics device could be set up");
    }
    anyRecovery = true;
    lastRecoveryTime = steadyNowNs();
    std::fprintf(stderr, "QX64: going on with the new device.\n");
}

void Application::end() {
    state.reset();
    // Both rings' threads wait on each other (a present for its workload, a workload for its
    // present): both are told to stop before either is joined, and both are joined before
    // either queue goes away.
    if (workloadQueue) workloadQueue->requestStop();
    if (presentQueue) presentQueue->requestStop();
    if (workloadQueue) workloadQueue->stop();
    if (presentQueue) presentQueue->stop();
    workloadQueue.reset();
    presentQueue.reset();
    cpuDrawnTransfer.reset();
    cpuDrawnUploads.clear();
    if (device) {
        if (resettingUp) {
            if (UIReattachHook hook = getUIReattachHook(); hook != nullptr && uiAttached) hook(nullptr, nullptr);
        } else if (uiAttached) {
            if (UIDestroyHook hook = getUIDestroyHook(); hook != nullptr) hook();
            uiAttached = false;
        }
    }
    for (auto& uploader : uploaders) uploader.reset();
    sharedState.reset();
    rasterShaderCache.reset();
    if (replacementPacks) replacementPacks->attachTextureCache(nullptr);
    textureCache.reset();
    replacementPacks.reset();
    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    device.reset();
    renderInterface.reset();
    if (!resettingUp) FileDialog::finish();
}

bool Application::usesWindowMessageFilter() { return userConfig.developerMode; }

void Application::openInspector(int action) {
    switch (action) {
    case 1:
        if (workloadQueue) workloadQueue->debuggingFlag.exchange(!workloadQueue->debuggingFlag.load());
        return;
    case 2:
        if (presentQueue) presentQueue->showRAMFramebuffer.exchange(!presentQueue->showRAMFramebuffer.load());
        return;
    case 3:
        if (replacementPacks) replacementPacks->debuggingFlag.store(!replacementPacks->debuggingFlag.load());
        return;
    default:
        break;
    }
    if (!userConfig.developerMode) {
        std::printf("Inspector is not available: developer mode is not enabled in the configuration.\n");
        return;
    }
    if (!presentQueue) return;
    std::lock_guard lock(presentQueue->inspectorMutex);
    if (presentQueue->inspector) {
        presentQueue->inspector.reset();
        // The closed inspector no longer steers the camera; the window switches it off when it
        // is drawn again.
        cameraRelease = 1;
        return;
    }
    SDL_Window* sdlWindow = nullptr;
    if (window) sdlWindow = window->sdlWindow != nullptr ? window->sdlWindow : static_cast<SDL_Window*>(window->windowHandle);
    presentQueue->inspector = std::make_unique<Inspector>(device.get(), swapChain.get(),
                                                          static_cast<std::int32_t>(chosenApi), sdlWindow);
    if (!paths.isEmpty()) presentQueue->inspector->setIniPath(paths.imguiPath.wstring());
    inspectorOpened = true;
}

bool Application::sdlEventFilter(SDL_Event* event) {
    if (event == nullptr) return false;
    if (userConfig.developerMode && presentQueue && state && !FileDialog::dialogOpen.load()) {
        std::lock_guard lock(presentQueue->inspectorMutex);
        if (presentQueue->inspector && presentQueue->inspector->handleEvent(*event)) return true;
    }
    if (event->type != SDL_KEYDOWN) return false;
    switch (event->key.keysym.scancode) {
    case SDL_SCANCODE_F1: openInspector(0); return true;
    case SDL_SCANCODE_F2: openInspector(1); return true;
    case SDL_SCANCODE_F3: openInspector(2); return true;
    case SDL_SCANCODE_F4: openInspector(3); return true;
    default: return false;
    }
}

bool Application::windowMessageFilter(std::uint32_t message, std::uint64_t wParam, std::int64_t) {
    constexpr std::uint32_t KeyDown = 0x100;
    if (message != KeyDown || wParam < 0x70 || wParam > 0x73) return false;
    openInspector(static_cast<int>(wParam - 0x70));
    return true;
}

}  // namespace QX64
