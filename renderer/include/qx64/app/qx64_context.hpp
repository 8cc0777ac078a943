#pragma once
// The renderer context the OS layer's Gfx Thread drives: it owns the renderer application,
// turns the graphics settings into the renderer's user configuration, and applies the queued
// texture-pack actions before each display list. All operations run on the Gfx Thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "ostrel/renderer_context.hpp"
#include "ostrel/window.hpp"
#include "qx64/app/application.hpp"
#include "tarvo/config.hpp"

namespace tarvo::mods {
class ModContext;
struct ModHandle;
struct ModContentType;
}  // namespace tarvo::mods

namespace tarvoui::renderer {

class QX64Context final : public ostrel::renderer::RendererContext {
public:
    QX64Context(std::uint8_t* rdram, ostrel::WindowHandle window, std::int32_t presentationMode, bool developerMode);
    ~QX64Context() override;

    bool valid() override;
    ostrel::renderer::SetupResult get_setup_result() override;
    ostrel::renderer::GraphicsApi get_chosen_api() override;
    bool update_config(const ostrel::renderer::GraphicsConfig& old_config,
                       const ostrel::renderer::GraphicsConfig& new_config) override;
    void enable_instant_present() override;
    void send_dl(const std::uint32_t* task) override;
    void run_dummy_workload(std::uint32_t framebufferAddress) override;
    void update_screen() override;
    void shutdown() override;
    std::int32_t get_display_framerate() override;
    float get_resolution_scale() override;
    void prepare_for_game() override;

    // Applies every queued texture-pack action; when any was dequeued, hands the texture cache
    // the new ordered list of active packs.
    void applyTexturePackActions();

    QX64::Application* application() const { return application_.get(); }
    // Retraces without a game whose screen was drawn again (the UI had something new).
    std::uint64_t idleScreensDrawn() const { return idleScreensDrawn_; }
    const std::unordered_set<std::string>& enabledTexturePacks() const { return enabledTexturePacks_; }
    const std::unordered_set<std::string>& secondaryDisabledTexturePacks() const {
        return secondaryDisabledTexturePacks_;
    }

private:
    ostrel::renderer::SetupResult setupResult_ = ostrel::renderer::SetupResult::Success;
    ostrel::renderer::GraphicsApi chosenApi_ = ostrel::renderer::GraphicsApi::Auto;
    std::unique_ptr<QX64::Application> application_;
    std::unordered_set<std::string> enabledTexturePacks_;
    std::unordered_set<std::string> secondaryDisabledTexturePacks_;
    std::uint32_t displayFramerate_ = 0;
    // The last retrace's placeholder frame was not drawn (nothing new to show); its screen
    // update is skipped with it.
    bool idleScreenSkipped_ = false;
    // The screen update that follows shows the placeholder (it follows a placeholder frame).
    bool placeholderPending_ = false;
    std::uint64_t idleScreensDrawn_ = 0;
    // The placeholder framebuffers drawn since the last configuration change (0: none); the
    // VI alternates between two.
    std::array<std::uint32_t, 2> placeholdersDrawn_{};
    std::size_t nextPlaceholderSlot_ = 0;
};

std::unique_ptr<ostrel::renderer::RendererContext> createQX64Context(std::uint8_t* rdram, ostrel::WindowHandle window,
                                                                     std::int32_t presentationMode,
                                                                     bool developerMode);
void setContextStartupFlag(bool flag);
// Contexts made from now on multisample with the standard sample positions on a device that
// cannot place samples (see `QX64::ApplicationConfiguration::standardSamplePositions`). Tests.
void setStandardSamplePositions(bool allowed);
// 0 none, 1 for 2x, 2 for 4x, 3 for 8x: what the last successful set-up's device can do.
std::int32_t getMaxMsaaLevel();
// The level from the device's sample counts for the colour and depth formats (0 without
// sample locations).
std::int32_t maxMsaaLevelFor(bool sampleLocations, std::uint32_t colorCounts, std::uint32_t depthCounts);

// The graphics settings' effect on the renderer's user configuration (all but the graphics
// API and developer mode, which only construction takes).
void applyGraphicsConfig(const ostrel::renderer::GraphicsConfig& config, QX64::UserConfiguration& user);

// What the set-up device cannot use of the player's configuration, put aside for this run only
// (the saved configuration keeps the player's choice): idle work on a device that runs on the
// processor itself. Called by construction after a successful set-up.
void applyDeviceLimits(QX64::Application& application);

// Texture-pack actions, queued from any thread and applied on the Gfx Thread.
void enableTexturePackMod(tarvo::mods::ModContext& context, tarvo::mods::ModHandle& mod);
void disableTexturePackMod(tarvo::mods::ModContext& context, tarvo::mods::ModHandle& mod);
void queueTexturePackUpdate(tarvo::mods::ModContext& context);
void secondaryEnableTexturePack(const std::string& modId);
void secondaryDisableTexturePack(const std::string& modId);
// The mod content type of texture packs: a mod holding "qx64.json" carries one, which may be
// switched on and off while the game runs; its three callbacks are the three above.
tarvo::mods::ModContentType texturePackContentType();
// The extension of texture-pack containers ("qxz", without the dot).
const std::string& texturePackContainerExtension();
// Whether a mod option is the special option that switches a mod's texture pack in a usable
// form (a Bool, or an Enum of exactly two values); with showErrors an unusable one is reported.
bool checkHdTexturePackOption(const tarvo::config::ConfigOption& option, bool showErrors);
// The special option's id.
const std::string& hdTexturePackOptionId();

}  // namespace tarvoui::renderer
