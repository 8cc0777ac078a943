/*
 * Puts a QX64::Application behind the program's renderer interface: the constructor builds it from
 * console memory, register buffers and the player's graphics settings, and the methods pass
 * display lists, configuration changes and screen updates to it. When setup fails the application
 * is dropped, and methods that need it test for null first, so the setup result can still be read.
 * A frame takes two steps: send_dl or run_dummy_workload, then update_screen, which consumes the
 * flags the dummy path leaves. The startup flag and sample position setting must be stored before
 * construction, which reads them; the multisampling level comes out of it.
 */
#include "qx64/app/qx64_context.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "qx64/app/graphics_tab_link.hpp"
#include "qx64/app/ui_hooks.hpp"
#include "qx64/interpreter/frame_flush.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvoui/ui_runtime.hpp"
#include "varne/render_interface.hpp"

namespace tarvoui::renderer {
namespace {

using ostrel::renderer::GraphicsApi;
using ostrel::renderer::GraphicsConfig;
using ostrel::renderer::SetupResult;
using QX64::UserConfiguration;

// The startup flag is set just before construction on the same thread; the level is written
// by construction before the OS layer reports the renderer ready. Both are read elsewhere.
std::atomic<bool> g_startupFlag{true};
std::atomic<std::int32_t> g_maxMsaaLevel{0};
std::atomic<bool> g_standardSamplePositions{false};

// What only feeds the application's core record: nothing writes them but the State's
// interrupt bits.
struct CoreBuffers {
    std::uint8_t header[64] = {};
    std::uint8_t dmem[0x1000] = {};
    std::uint8_t imem[0x1000] = {};
    std::uint32_t registers[9] = {};  // MI interrupt, then the eight DP command registers
};
// Static because the application's core keeps raw pointers into these buffers, so they must
// outlive every context.
CoreBuffers g_coreBuffers;

// The console RAM image is 512 MiB of committed memory; console addresses reach into it only
// through the masks the interpreter applies.
constexpr std::size_t RdramImageSize = 0x20000000;

// The UI's four hooks arrive through its register call and go into the renderer's slots.
tarvoui::UiHooks g_uiHooks;
// The four wrappers look up g_uiHooks when called and test no pointer: registerUIHooks installs a
// wrapper only when the matching hook is set.
void uiCreate(varne::RenderInterface* i, varne::RenderDevice* d) { g_uiHooks.init(i, d); }
void uiDraw(varne::RenderCommandList* list, varne::RenderFramebuffer* framebuffer) {
    tarvoui::UiFrameTarget target;
    target.framebuffer = framebuffer;
    if (framebuffer != nullptr) {
        target.width = static_cast<int>(framebuffer->getWidth());
        target.height = static_cast<int>(framebuffer->getHeight());
    }
    g_uiHooks.frame(list, target);
}
void uiDestroy() { g_uiHooks.shutdown(); }
void uiReattach(varne::RenderInterface* i, varne::RenderDevice* d) { g_uiHooks.reset(i, d); }

// The receiver has to be in place before register_ui_callbacks, since the hooks arrive through
// that call.
void registerUIHooks() {
    tarvoui::set_ui_hooks_receiver([](const tarvoui::UiHooks& hooks) {
        // Copied before the wrappers are installed, so a wrapper never runs against the previous
        // table.
        g_uiHooks = hooks;
        QX64::setUIRenderHooks(hooks.init ? uiCreate : nullptr, hooks.frame ? uiDraw : nullptr,
                               hooks.shutdown ? uiDestroy : nullptr);
        QX64::setUIReattachHook(hooks.reset ? uiReattach : nullptr);
    });
    tarvoui::register_ui_callbacks();
}

// An unlisted value falls out of the switch and ends the process.
GraphicsApi reportedApi(UserConfiguration::GraphicsAPI api) {
    switch (api) {
    case UserConfiguration::GraphicsAPI::D3D12: return GraphicsApi::D3D12;
    case UserConfiguration::GraphicsAPI::Vulkan: return GraphicsApi::Vulkan;
    case UserConfiguration::GraphicsAPI::Metal: return GraphicsApi::Metal;
    case UserConfiguration::GraphicsAPI::Automatic: return GraphicsApi::Auto;
    }
    std::fprintf(stderr, "Unhandled `QX64::UserConfiguration::GraphicsAPI` ?\n");
    std::exit(1);
}

}  // namespace

// Changes only the settings structure; the caller makes it take effect, through setup at
// construction or updateUserConfiguration later. The graphics API and window mode are not handled
// here, so each caller deals with those itself.
void applyGraphicsConfig(const GraphicsConfig& config, UserConfiguration& user) {
    // Zero, one and negative options all mean no downsampling, which keeps both multipliers at 1
    // or more.
    const std::int32_t d = config.ds_option < 2 ? 1 : config.ds_option;
    switch (config.res_option) {
    case 0:
        user.resolution = UserConfiguration::Resolution::Manual;
        // Rendering is enlarged by the same factor it is later reduced by, so the net scale stays
        // 1: with d = 2 it renders at 2x and divides by 2.
        user.resolutionMultiplier = d;
        user.downsampleMultiplier = d;
        break;
    case 1:
        user.resolution = UserConfiguration::Resolution::Manual;
        // The same scheme with a net scale of 2: d = 2 renders at 4x and divides by 2.
        user.resolutionMultiplier = 2.0 * d;
        user.downsampleMultiplier = d;
        break;
    default:
        // The scale follows the window, so the downsampling option is ignored.
        // resolutionMultiplier keeps its old value, which get_resolution_scale does not read in
        // this mode.
        user.resolution = UserConfiguration::Resolution::WindowIntegerScale;
        user.downsampleMultiplier = 1;
        break;
    }
    switch (config.hr_option) {
    case 1:
        user.extAspectRatio = UserConfiguration::AspectRatio::Manual;
        user.extAspectTarget = 16.0 / 9.0;
        break;
    case 2: user.extAspectRatio = UserConfiguration::AspectRatio::Expand; break;
    default: user.extAspectRatio = UserConfiguration::AspectRatio::Original; break;
    }
    // These three casts carry the option numbers over unchanged, so the options must keep the same
    // numbering as the enumerations.
    user.aspectRatio = static_cast<UserConfiguration::AspectRatio>(config.ar_option);
    user.antialiasing = static_cast<UserConfiguration::Antialiasing>(config.msaa_option);
    user.refreshRate = static_cast<UserConfiguration::RefreshRate>(config.rr_option);
    user.refreshRateTarget = config.rr_manual_value;
    switch (config.hpfb_option) {
    case 0: user.internalColorFormat = UserConfiguration::InternalColorFormat::Automatic; break;
    case 1: user.internalColorFormat = UserConfiguration::InternalColorFormat::High; break;
    case 2: user.internalColorFormat = UserConfiguration::InternalColorFormat::Standard; break;
    // An unknown option leaves the current colour format as it was.
    default: break;
    }
    user.displayBuffering = UserConfiguration::DisplayBuffering::Triple;
}

void applyDeviceLimits(QX64::Application& application) {
    // The idle work keeps a graphics processor's clocks up between frames; a device that runs on
    // the processor itself (a software renderer) has none, and would only spend the processor's
    // time on it, at rest too. The player's choice stands for a run on another device.
    if (application.device && application.device->getDescription().type == varne::RenderDeviceType::CPU &&
        application.userConfig.idleWorkActive) {
        application.overrideIdleWorkForThisRun(false);
    }
}

// Gives a level from 0 to 3 for the highest usable sample count. Colour and depth must both
// support a count, and the test stops at the first gap. For example, colour 0b1111 and depth
// 0b0111 share 0b0111: bits 2 and 4 pass, bit 8 fails, and the result is 2.
std::int32_t maxMsaaLevelFor(bool sampleLocations, std::uint32_t colorCounts, std::uint32_t depthCounts) {
    if (!sampleLocations) return 0;
    const std::uint32_t both = colorCounts & depthCounts;
    if ((both & 2) == 0) return 0;
    if ((both & 4) == 0) return 1;
    if ((both & 8) == 0) return 2;
    return 3;
}

QX64Context::QX64Context(std::uint8_t* rdram, ostrel::WindowHandle window, std::int32_t presentationMode,
                         bool developerMode) {
    registerUIHooks();

    QX64::Application::Core core;
    core.window = window.window;
    core.header = g_coreBuffers.header;
    core.rdram = rdram;
    core.rdramSize = RdramImageSize;
    core.dmem = g_coreBuffers.dmem;
    core.imem = g_coreBuffers.imem;
    core.miInterrupt = &g_coreBuffers.registers[0];
    // Slot 0 is the MI interrupt word, so DP register i lives in slot i + 1, ending at slot 8.
    for (int i = 0; i < 8; ++i) core.dpRegisters[i] = &g_coreBuffers.registers[1 + i];
    std::uint32_t* vi = reinterpret_cast<std::uint32_t*>(ostrel::get_vi_registers());
    // These point into the runtime's own VI block rather than a copy, so the renderer sees
    // register changes as they are made.
    for (int i = 0; i < 14; ++i) core.viRegisters[i] = vi + i;
    core.checkInterrupts = [](QX64::State*) {};
    core.endRequested = tarvo::exit_stop_token();

    QX64::ApplicationConfiguration appConfig;
    appConfig.appId = L"qx64";
    appConfig.useConfigurationFile = false;
    // A portable installation keeps everything in its own folder, the renderer's folder too;
    // otherwise the renderer's folder lies beside the program's in the user's data folder.
    appConfig.detectDataPath = !tarvo::is_portable_installation() || tarvo::get_config_path().empty();
    if (!appConfig.detectDataPath) appConfig.path = (tarvo::get_config_path() / "qx64").wstring();
    appConfig.standardSamplePositions = g_standardSamplePositions.load();

    application_ = std::make_unique<QX64::Application>(core, appConfig);
    // This and the settings below are written between creating the application and calling setup,
    // so that setup already sees them.
    application_->emulatorConfig.framebuffer.renderToRAM = g_startupFlag.load();

    const GraphicsConfig config = ostrel::get_graphics_config();
    UserConfiguration& user = application_->userConfig;
    applyGraphicsConfig(config, user);
    user.developerMode = developerMode;
    application_->enhancementConfig.f3dex.forceBranch = true;
    application_->enhancementConfig.textures.scaleLOD = true;
    application_->enhancementConfig.presentation.mode =
        static_cast<QX64::EnhancementConfiguration::Presentation::Mode>(presentationMode);
    // Options 1 to 3 map to enumeration values 0 to 2, so option 2 becomes value 1; anything else
    // selects automatically. Only construction reads this option, so changing it needs a new
    // context.
    user.graphicsAPI = (config.api_option >= 1 && config.api_option <= 3)
                           ? static_cast<UserConfiguration::GraphicsAPI>(config.api_option - 1)
                           : UserConfiguration::GraphicsAPI::Automatic;

    const QX64::Application::SetupResult result = application_->setup(window.thread_id);
    // The result is cast to the interface's own enumeration below, so both must number their
    // values alike. The unsigned comparison also catches negative values.
    if (static_cast<std::uint32_t>(result) >= 5) {
        std::fprintf(stderr, "Unhandled `QX64::Application::SetupResult` ?\n");
        std::exit(1);
    }
    setupResult_ = static_cast<SetupResult>(result);
    // Read before the failure branch destroys the application, so the API is reported for a failed
    // setup too.
    chosenApi_ = reportedApi(application_->chosenApi);
    if (result != QX64::Application::SetupResult::Success) {
        application_.reset();
        return;
    }

    application_->setFullScreen(config.wm_option == 1);
    applyDeviceLimits(*application_);
    varne::RenderDevice& device = *application_->device;
    const bool sampleLocations = device.getCapabilities().sampleLocations;
    // Reached only after a successful setup; a failure leaves the earlier level in place.
    g_maxMsaaLevel.store(maxMsaaLevelFor(sampleLocations,
                                         device.getSampleCountsSupported(varne::RenderFormat::R8G8B8A8_UNORM),
                                         device.getSampleCountsSupported(varne::RenderFormat::D32_FLOAT)));
    tarvoui::config::set_msaa_availability(sampleLocations);
}

QX64Context::~QX64Context() {
    enabledTexturePacks_.clear();
    secondaryDisabledTexturePacks_.clear();
    application_.reset();
}

// Stays true after shutdown, which ends the application without destroying it.
bool QX64Context::valid() { return application_ != nullptr; }
SetupResult QX64Context::get_setup_result() { return setupResult_; }
GraphicsApi QX64Context::get_chosen_api() { return chosenApi_; }

// Returns false only when nothing changed. Without an application it still returns true, though
// there is nothing to apply the change to.
bool QX64Context::update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) {
    if (old_config == new_config) return false;
    if (!application_) return true;
    // Forgets which framebuffers hold the placeholder, so each is drawn again under the new
    // settings.
    placeholdersDrawn_.fill(0);
    if (old_config.wm_option != new_config.wm_option) application_->setFullScreen(new_config.wm_option == 1);
    applyGraphicsConfig(new_config, application_->userConfig);
    // These four options request a discard; others do not, so changing just the refresh rate
    // passes false.
    const bool discard = old_config.res_option != new_config.res_option ||
                         old_config.ar_option != new_config.ar_option ||
                         old_config.ds_option != new_config.ds_option ||
                         old_config.msaa_option != new_config.msaa_option;
    application_->updateUserConfiguration(discard);
    // Comes after the new antialiasing value has been written and passed on.
    if (old_config.msaa_option != new_config.msaa_option) application_->updateMultisampling();
    return true;
}

// Replaces the presentation mode chosen at construction; update_config does not touch it, so it
// lasts through later setting changes.
void QX64Context::enable_instant_present() {
    if (!application_) return;
    application_->enhancementConfig.presentation.mode = QX64::EnhancementConfiguration::Presentation::Mode::PresentEarly;
    application_->updateEnhancementConfiguration();
}

void QX64Context::send_dl(const std::uint32_t* task) {
    // Placed ahead of the checks, so it runs even when there is no application or task.
    applyTexturePackActions();
    if (!application_ || !application_->state || task == nullptr) return;
    QX64::Application& app = *application_;
    app.state->rsp->reset();
    // The task must hold at least 13 words, as word 12 is read below. The mask keeps the low 26
    // bits, turning an address such as 0x80123400 into the offset 0x00123400. The microcode is
    // loaded first because the display list is interpreted with it.
    app.interpreter->loadUCodeGBI(task[4] & 0x3FFFFFF, task[6] & 0x3FFFFFF, true);
    app.processDisplayLists(app.core.rdram, task[12] & 0x3FFFFFF, 0, true);
}

void QX64Context::run_dummy_workload(std::uint32_t framebufferAddress) {
    if (!application_ || !application_->state) return;
    QX64::Application& app = *application_;
    // No game runs: the placeholder and the UI over it are drawn and shown again only when the
    // UI has something new to show (the inspector, when open, is drawn every frame).
    idleScreenSkipped_ = g_uiHooks.frame_wanted != nullptr && !app.inspectorOpened && !g_uiHooks.frame_wanted();
    placeholderPending_ = !idleScreenSkipped_;
    if (idleScreenSkipped_) return;
    ++idleScreensDrawn_;
    // The placeholder never changes: each of its framebuffers is drawn once (again after a
    // configuration change), and the UI's frames over it draw only the UI. The inspector,
    // when open, gets every workload.
    const bool drawn = std::find(placeholdersDrawn_.begin(), placeholdersDrawn_.end(), framebufferAddress) !=
                       placeholdersDrawn_.end();
    // placeholderPending_ is already set, so the next update_screen still presents and the UI gets
    // its frame.
    if (drawn && !app.inspectorOpened) return;
    if (!drawn) {
        // The slots form a ring: once full, the oldest address is overwritten, and that
        // framebuffer is drawn afresh when it next comes up.
        placeholdersDrawn_[nextPlaceholderSlot_] = framebufferAddress;
        nextPlaceholderSlot_ = (nextPlaceholderSlot_ + 1) % placeholdersDrawn_.size();
    }
    app.state->startDisplayListTimer();
    app.state->rdp->setScissor(0, 0, 0, 1280, 960);
    QX64::drawPlaceholderFrame(*app.state, framebufferAddress);
    app.submitWorkload();
    app.state->endDisplayListTimer();
}

void QX64Context::update_screen() {
    if (!application_) return;
    QX64::Application& app = *application_;
    std::uint32_t rate = 0;
    if (app.sharedState) {
        // The lock covers only the read and is released before the UI is told of the rate.
        std::lock_guard lock(app.sharedState->configurationMutex);
        rate = app.sharedState->displayRate;
    }
    // Checked before the skip below, so a changed rate is noticed on an idle screen too. Zero is
    // remembered but not reported, so a sequence of 60, 0, 60 reports 60 twice.
    if (rate != displayFramerate_) {
        if (rate != 0) tarvoui::config::set_display_refresh_rate(rate);
        displayFramerate_ = rate;
    }
    // The retrace's placeholder was skipped: the screen stays as it was last shown.
    if (std::exchange(idleScreenSkipped_, false)) return;
    app.placeholderScreen = std::exchange(placeholderPending_, false);
    app.updateScreen();
}

void QX64Context::shutdown() {
    if (application_) application_->end();
}

std::int32_t QX64Context::get_display_framerate() {
    if (!application_ || !application_->sharedState) return 0;
    std::lock_guard lock(application_->sharedState->configurationMutex);
    return static_cast<std::int32_t>(application_->sharedState->displayRate);
}

// The manual scale includes the downsampling factor: a net 2x with downsampling 2 returns 4.
float QX64Context::get_resolution_scale() {
    if (!application_) return 1.0f;
    const UserConfiguration& user = application_->userConfig;
    switch (user.resolution) {
    case UserConfiguration::Resolution::Manual: return static_cast<float>(user.resolutionMultiplier);
    case UserConfiguration::Resolution::WindowIntegerScale: {
        std::uint32_t height = 0;
        if (application_->sharedState) {
            std::lock_guard lock(application_->sharedState->configurationMutex);
            height = application_->sharedState->swapChainHeight;
        }
        // Until the swap chain has a height, the scale is taken as 1.
        if (height == 0) return 1.0f;
        // Rounds up to whole multiples of 240 lines: 1080 gives 1319 / 240 = 5, and 480 gives 719
        // / 240 = 2.
        return static_cast<float>(std::max(1u, (height + 239) / 240));
    }
    case UserConfiguration::Resolution::Original: return 1.0f;
    }
    return 1.0f;
}

void QX64Context::prepare_for_game() {}

// Returns a context even when setup failed, so the caller must check valid() before relying on it.
std::unique_ptr<ostrel::renderer::RendererContext> createQX64Context(std::uint8_t* rdram, ostrel::WindowHandle window,
                                                                     std::int32_t presentationMode,
                                                                     bool developerMode) {
    return std::make_unique<QX64Context>(rdram, window, presentationMode, developerMode);
}

// Affects only contexts created afterwards, as does the setter below.
void setContextStartupFlag(bool flag) { g_startupFlag.store(flag); }
void setStandardSamplePositions(bool allowed) { g_standardSamplePositions.store(allowed); }
// Zero until a context has been set up successfully.
std::int32_t getMaxMsaaLevel() { return g_maxMsaaLevel.load(); }

}  // namespace tarvoui::renderer
