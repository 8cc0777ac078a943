// The renderer context as the Gfx Thread drives it, on lavapipe with the validation layer, and
// its mapping of the graphics settings, its MSAA level and its texture-pack actions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "display_list_builder.hpp"
#include "held_pipeline_build.hpp"
#include "ostrel/renderer_context.hpp"
#include "qx64/app/application.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/app/graphics_tab_link.hpp"
#include "qx64/app/qx64_context.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "tarvoui/engine/cpu_renderer.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_runtime.hpp"
#include "vulkan_test_support.hpp"

namespace {

using ostrel::renderer::GraphicsConfig;
using QX64::UserConfiguration;
using qx64apptest::FrameThread;
using qx64apptest::HeldPipelineBuild;
using tarvoui::renderer::QX64Context;

class RendererContext : public varne::testing::ValidatedTest {
protected:
    void SetUp() override {
        ValidatedTest::SetUp();
        if (HasFatalFailure()) return;
        ostrel::set_graphics_config(GraphicsConfig{});
    }
    std::unique_ptr<QX64Context> make() {
        tarvoui::renderer::setContextStartupFlag(true);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto context = std::make_unique<QX64Context>(ram.data(), ostrel::WindowHandle::none(), 1, false);
        testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
        return context;
    }
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(0x800000);
    std::string errors;
};

TEST_F(RendererContext, HeadlessStartsOnVulkanWithoutMultisampling) {
    auto context = make();
    ASSERT_TRUE(context->valid()) << errors;
    EXPECT_EQ(context->get_setup_result(), ostrel::renderer::SetupResult::Success);
    EXPECT_EQ(context->get_chosen_api(), ostrel::renderer::GraphicsApi::Vulkan);
    EXPECT_EQ(errors.find("Falling back"), std::string::npos) << errors;
    EXPECT_EQ(tarvoui::renderer::getMaxMsaaLevel(), 0);
    const tarvoui::config::GraphicsTabRendererInfo info = tarvoui::config::graphics_tab_renderer_info();
    EXPECT_TRUE(info.msaaDisabled);
    EXPECT_EQ(info.msaaDescription, "Not available (missing sample positions support)");
    QX64::Application& app = *context->application();
    EXPECT_TRUE(app.emulatorConfig.framebuffer.renderToRAM);
    EXPECT_TRUE(app.enhancementConfig.f3dex.forceBranch);
    EXPECT_TRUE(app.enhancementConfig.textures.scaleLOD);
    EXPECT_FALSE(app.appConfig.useConfigurationFile);

    // Placeholder frames and screen updates reach both threads. The VI alternates between two
    // placeholder framebuffers; each is drawn once, and again after a configuration change.
    auto retraces = [&](int count) {
        for (int i = 0; i < count; ++i) {
            context->run_dummy_workload(i % 2 == 0 ? 0x100000 : 0x125800);
            context->update_screen();
        }
    };
    retraces(6);
    app.presentQueue->waitForPresentId(app.lastPresentId);
    // An unchanged VI presents nothing, so the workloads are waited for themselves.
    app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
    EXPECT_EQ(app.workloadQueue->currentProcessedWorkloadId(), 2u);
    EXPECT_EQ(app.state->rdp->colorImage.width, 320);
    EXPECT_EQ(context->idleScreensDrawn(), 6u) << "without a UI every retrace's screen is drawn";
    GraphicsConfig changed;
    changed.ar_option = 1;
    ASSERT_TRUE(context->update_config(GraphicsConfig{}, changed));
    retraces(4);
    app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
    EXPECT_EQ(app.workloadQueue->currentProcessedWorkloadId(), 4u);
    context->shutdown();
    EXPECT_FALSE(app.device);
    EXPECT_TRUE(context->valid());  // the application stays until the context is deleted
}

// The UI drawn through the engine's CPU rasteriser (the frames are counted, not looked at).
struct CountingUiBackend final : tarvoui::UiRenderBackend {
    tarvoui::engine::CpuRenderer cpu{64, 64};
    tarvoui::engine::RenderInterface& render_interface() override { return cpu; }
    void start(void*, int width, int height) override { cpu.resize(width, height); }
    void end(void*, void*) override {}
    void update_device(void*, void*) override {}
};

// While no game runs, a retrace shows the placeholder and the UI over it only when the UI has
// something new to show: idle on a page no screen is drawn; a key press brings the next
// retrace's frame. The placeholder itself is drawn once, not with every frame of the UI.
TEST_F(RendererContext, TheScreenWithoutAGameIsDrawnAgainOnlyWhenTheUIChanges) {
    tarvoui::register_primary_font("missing-test-font.ttf", "TestFamily");
    tarvoui::set_render_backend_factory([](void*, void*) { return std::make_unique<CountingUiBackend>(); });
    auto context = make();
    ASSERT_TRUE(context->valid()) << errors;
    ASSERT_NE(tarvoui::get_ui_state(), nullptr) << "the UI started with the renderer";
    QX64::Application& app = *context->application();
    const tarvoui::ContextId page = tarvoui::create_context();
    tarvoui::show_context(page);
    // One retrace of the VI thread while no game runs, then the UI frame the present would draw
    // (no swap chain here, so the test draws it).
    auto retrace = [&] {
        context->run_dummy_workload(0x100000);
        context->update_screen();
        tarvoui::ui_frame(nullptr, {nullptr, 64, 64});
    };
    for (int i = 0; i < 6; ++i) retrace();
    const std::uint64_t workloads = app.lastWorkloadId;
    EXPECT_EQ(workloads, 1u) << "the placeholder is drawn once";
    const std::uint64_t screens = context->idleScreensDrawn();
    for (int i = 0; i < 5; ++i) retrace();
    EXPECT_EQ(context->idleScreensDrawn(), screens) << "screens drawn with nothing new";
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_DOWN;
    tarvoui::queue_event(key);
    retrace();
    EXPECT_EQ(context->idleScreensDrawn(), screens + 1);
    EXPECT_EQ(app.lastWorkloadId, workloads) << "the placeholder drawn again for the UI's frame";
    app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
    context->shutdown();
    EXPECT_EQ(tarvoui::get_ui_state(), nullptr);
    tarvoui::set_render_backend_factory(nullptr);
    tarvoui::register_primary_font("", "");
}

TEST_F(RendererContext, UpdateConfigAppliesOnlyRealChanges) {
    auto context = make();
    ASSERT_TRUE(context->valid()) << errors;
    QX64::Application& app = *context->application();
    GraphicsConfig a, b;
    EXPECT_FALSE(context->update_config(a, b));
    b.developer_mode = true;
    EXPECT_TRUE(context->update_config(a, b));
    {
        std::lock_guard lock(app.sharedState->configurationMutex);
        EXPECT_TRUE(app.sharedState->configurationPending);
        EXPECT_FALSE(app.sharedState->resetTargetsRequested);
    }
    EXPECT_FALSE(app.userConfig.developerMode);  // taken only at construction
    GraphicsConfig c = b;
    c.res_option = 1;
    EXPECT_TRUE(context->update_config(b, c));
    {
        std::lock_guard lock(app.sharedState->configurationMutex);
        EXPECT_TRUE(app.sharedState->resetTargetsRequested);
        EXPECT_DOUBLE_EQ(app.sharedState->userConfig.resolutionMultiplier, 2.0);
    }
}

// A change that discards the render targets (downsampling 2x to none) followed at once by one
// that does not (the HUD placement), both before the workload thread takes either: the next
// frame's target has the size of the settings in force, not the one it had at 2x.
TEST_F(RendererContext, ADiscardAskedForIsKeptThroughTheNextChange) {
    auto context = make();
    ASSERT_TRUE(context->valid()) << errors;
    QX64::Application& app = *context->application();
    constexpr std::uint32_t Image = 0x100000, List = 0x1000, Width = 320, Height = 240;
    const auto frameTargetWidth = [&] {
        qx64test::ConsoleMemoryBuilder memory(ram);
        namespace rdp = qx64test::rdp;
        const std::uint32_t end =
            memory.list(List, {rdp::colorImage16(Width, Image), rdp::scissor(Width, Height),
                               {qx64test::op(0xEF) | (3u << 20), 0},  // fill cycle
                               rdp::fillColor(0xF801F801u), rdp::fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4),
                               rdp::fullSync()});
        app.processDisplayLists(ram.data(), List, end, false);
        app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
        std::lock_guard lock(app.sharedState->targetsMutex);
        auto& targets = app.sharedState->renderTargetManager.targets;
        const auto found = targets.find(QX64::RenderTargetKey(Image, Width, 2, QX64::RenderTarget::ColorUsage).hash());
        return found == targets.end() || found->second->isEmpty() ? 0u : found->second->width;
    };
    GraphicsConfig none, twice = none;
    twice.ds_option = 2;
    ASSERT_TRUE(context->update_config(none, twice));
    ASSERT_EQ(frameTargetWidth(), 2 * Width) << "drawn at twice the resolution, to be downsampled";

    GraphicsConfig once = twice, hud = twice;
    once.ds_option = 0;
    hud.ds_option = 0;
    hud.hr_option = 1;
    ASSERT_TRUE(context->update_config(twice, once));
    ASSERT_TRUE(context->update_config(once, hud));
    EXPECT_EQ(frameTargetWidth(), Width) << "the discard the downsampling change asked for was lost";
}

TEST_F(RendererContext, ResolutionScaleFollowsTheSwapChainHeight) {
    auto context = make();
    ASSERT_TRUE(context->valid()) << errors;
    QX64::Application& app = *context->application();
    app.userConfig.resolution = UserConfiguration::Resolution::WindowIntegerScale;
    struct Case {
        std::uint32_t height;
        float scale;
    };
    for (const Case c : {Case{0, 1.0f}, Case{240, 1.0f}, Case{480, 2.0f}, Case{481, 3.0f}}) {
        {
            std::lock_guard lock(app.sharedState->configurationMutex);
            app.sharedState->swapChainHeight = c.height;
        }
        EXPECT_FLOAT_EQ(context->get_resolution_scale(), c.scale) << c.height;
    }
    app.userConfig.resolution = UserConfiguration::Resolution::Manual;
    app.userConfig.resolutionMultiplier = 3.0;
    EXPECT_FLOAT_EQ(context->get_resolution_scale(), 3.0f);
}

TEST(GraphicsConfigMapping, ResolutionAndAspect) {
    struct Case {
        int res, ds;
        UserConfiguration::Resolution resolution;
        double multiplier;
        int downsample;
    };
    using R = UserConfiguration::Resolution;
    for (const Case c : {Case{0, 0, R::Manual, 1, 1}, Case{0, 1, R::Manual, 1, 1}, Case{1, 4, R::Manual, 8, 4},
                         Case{0, 3, R::Manual, 3, 3}, Case{2, 4, R::WindowIntegerScale, 5.5, 1}}) {
        UserConfiguration user;
        user.resolutionMultiplier = 5.5;  // Auto keeps what was set before
        GraphicsConfig config;
        config.res_option = c.res;
        config.ds_option = c.ds;
        tarvoui::renderer::applyGraphicsConfig(config, user);
        EXPECT_EQ(user.resolution, c.resolution) << c.res << "/" << c.ds;
        EXPECT_DOUBLE_EQ(user.resolutionMultiplier, c.multiplier) << c.res << "/" << c.ds;
        EXPECT_EQ(user.downsampleMultiplier, c.downsample) << c.res << "/" << c.ds;
        EXPECT_EQ(user.displayBuffering, UserConfiguration::DisplayBuffering::Triple);
    }
    UserConfiguration user;
    GraphicsConfig config;
    config.hr_option = 1;
    config.hpfb_option = 2;
    config.msaa_option = 2;
    config.rr_option = 2;
    config.rr_manual_value = 90;
    tarvoui::renderer::applyGraphicsConfig(config, user);
    EXPECT_EQ(user.extAspectRatio, UserConfiguration::AspectRatio::Manual);
    EXPECT_DOUBLE_EQ(user.extAspectTarget, 1.7777777777777777);
    EXPECT_EQ(user.internalColorFormat, UserConfiguration::InternalColorFormat::Standard);
    EXPECT_EQ(user.antialiasing, UserConfiguration::Antialiasing::MSAA4X);
    EXPECT_EQ(user.refreshRate, UserConfiguration::RefreshRate::Manual);
    EXPECT_EQ(user.refreshRateTarget, 90);
    config.hr_option = 2;
    tarvoui::renderer::applyGraphicsConfig(config, user);
    EXPECT_EQ(user.extAspectRatio, UserConfiguration::AspectRatio::Expand);
}

TEST(MaxMsaaLevel, NeedsSampleLocationsAndBothFormats) {
    using tarvoui::renderer::maxMsaaLevelFor;
    EXPECT_EQ(maxMsaaLevelFor(false, 0xF, 0xF), 0);
    EXPECT_EQ(maxMsaaLevelFor(true, 0x1, 0xF), 0);
    EXPECT_EQ(maxMsaaLevelFor(true, 0x3, 0xF), 1);
    EXPECT_EQ(maxMsaaLevelFor(true, 0xF, 0x7), 2);
    EXPECT_EQ(maxMsaaLevelFor(true, 0xF, 0xF), 3);
}

TEST(TexturePackOption, SpecialOptionForms) {
    std::vector<std::string> shown;
    tarvoui::set_message_box_shower([&](std::string_view text) { shown.emplace_back(text); });
    tarvo::config::ConfigOption option;
    option.id = "something_else";
    option.type = tarvo::config::ConfigOptionType::Bool;
    EXPECT_FALSE(tarvoui::renderer::checkHdTexturePackOption(option, true));
    option.id = tarvoui::renderer::hdTexturePackOptionId();
    EXPECT_TRUE(tarvoui::renderer::checkHdTexturePackOption(option, true));
    option.type = tarvo::config::ConfigOptionType::Enum;
    tarvo::config::ConfigOptionEnumDetails details;
    details.options.resize(2);
    option.variant = details;
    EXPECT_TRUE(tarvoui::renderer::checkHdTexturePackOption(option, true));
    details.options.resize(3);
    option.variant = details;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tarvoui::renderer::checkHdTexturePackOption(option, false));
    EXPECT_FALSE(tarvoui::renderer::checkHdTexturePackOption(option, true));
    option.type = tarvo::config::ConfigOptionType::Number;
    EXPECT_FALSE(tarvoui::renderer::checkHdTexturePackOption(option, true));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0],
              "Mod has the special config option id for enabling an HD texture pack (\"_tarvo_texture_pack_enabled\"), "
              "but the config option doesn't have exactly 2 values.");
    EXPECT_EQ(shown[1],
              "Mod has the special config option id for enabling an HD texture pack (\"_tarvo_texture_pack_enabled\"), "
              "but the config option is not an enum.");
    tarvoui::set_message_box_shower(nullptr);
}

// A mod whose special option is an Enum set to its first value queues Enable, then
// SecondaryDisable: after the next display list its pack is not loaded; switching the option
// on through the secondary switch loads it.
TEST_F(RendererContext, SpecialOptionAtItsFirstValueKeepsThePackOff) {
    auto context = make();
    ASSERT_TRUE(context->valid()) << errors;
    context->applyTexturePackActions();  // whatever an earlier test left queued
    const tarvo::testing::TempFolder dir{"qx64-packs"};
    std::filesystem::create_directories(dir / "mods" / "hd");
    std::filesystem::create_directories(dir / "mod_config");
    {
        std::ofstream manifest(dir / "mods" / "hd" / "mod.json");
        manifest << R"({"game_id":"pond","id":"hd","display_name":"HD","version":"1.0.0","authors":["me"],)"
                    R"("minimum_tarvo_version":"0.0.1","config_schema":{"options":[)"
                    R"({"id":"_tarvo_texture_pack_enabled","name":"HD","type":"Enum","options":["Off","On"]}]}})";
    }
    tarvo::mods::ModContext mods;
    mods.register_game("pond");
    mods.set_mod_config_directory(dir / "mod_config");
    const std::vector<tarvo::mods::ModOpenFailure> failures = mods.scan_mods_folder(dir / "mods");
    ASSERT_TRUE(failures.empty()) << failures.size();
    tarvo::mods::Index index = tarvo::mods::kNone;
    for (tarvo::mods::Index i = 0; i < mods.opened_mod_count(); ++i)
        if (mods.get_mod_id(i) == "hd") index = i;
    ASSERT_NE(index, tarvo::mods::kNone);
    tarvo::mods::ModHandle* handle = mods.get_opened_mod(index);
    ASSERT_NE(handle, nullptr);

    tarvoui::renderer::enableTexturePackMod(mods, *handle);
    context->applyTexturePackActions();
    EXPECT_EQ(context->enabledTexturePacks().count("hd"), 1u);
    EXPECT_EQ(context->secondaryDisabledTexturePacks().count("hd"), 1u);
    EXPECT_TRUE(context->application()->replacementPacks->replacementDirectories().empty());

    tarvoui::renderer::secondaryEnableTexturePack("hd");
    context->applyTexturePackActions();
    ASSERT_EQ(context->application()->replacementPacks->replacementDirectories().size(), 1u);
    EXPECT_EQ(context->application()->replacementPacks->replacementDirectories()[0].name, "hd");
}

TEST_F(RendererContext, TexturePackActionsApplyBetweenDisplayLists) {
    auto context = make();
    ASSERT_TRUE(context->valid()) << errors;
    QX64::ReplacementPacks& cache = *context->application()->replacementPacks;
    using namespace tarvoui::renderer;
    context->applyTexturePackActions();  // whatever an earlier test left queued
    const std::uint32_t before = cache.replacementLoads();
    context->applyTexturePackActions();
    EXPECT_EQ(cache.replacementLoads(), before);  // nothing queued: nothing reloaded

    // Mods the mod system does not know: no config schema, the largest order index, an empty
    // path. Enable, disable and enable again in one batch leave the pack on, loaded once.
    tarvo::mods::ModContext mods;
    auto handle = [&](const std::string& id) {
        tarvo::mods::ParsedManifest manifest;
        manifest.mod_id = id;
        return tarvo::mods::ModHandle(mods, std::move(manifest), tarvo::config::Config(id, id), {}, {}, {});
    };
    tarvo::mods::ModHandle a = handle("pack.a");
    tarvo::mods::ModHandle b = handle("pack.b");
    enableTexturePackMod(mods, a);
    disableTexturePackMod(mods, a);
    enableTexturePackMod(mods, a);
    enableTexturePackMod(mods, b);
    context->applyTexturePackActions();
    EXPECT_EQ(cache.replacementLoads(), before + 1);
    std::vector<QX64::ReplacementDirectory> loaded = cache.replacementDirectories();
    ASSERT_EQ(loaded.size(), 2u);

    // The secondary switch takes a pack out without disabling the mod.
    secondaryDisableTexturePack("pack.b");
    context->applyTexturePackActions();
    loaded = cache.replacementDirectories();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, "pack.a");

    // A lone update reloads the same list.
    queueTexturePackUpdate(mods);
    context->applyTexturePackActions();
    EXPECT_EQ(cache.replacementLoads(), before + 3);
    EXPECT_EQ(cache.replacementDirectories(), loaded);

    // Disabling the last active pack clears the replacements.
    disableTexturePackMod(mods, a);
    context->applyTexturePackActions();
    EXPECT_TRUE(cache.replacementDirectories().empty());
    EXPECT_EQ(cache.replacementLoads(), before + 4);
}

// The program's exit flag raised while the first ubershader pipeline is still being built: the
// placeholder frame the Gfx Thread is drawing ends without waiting for the pipelines, nothing is
// queued for the workload thread, and no further build begins, not even the rest of the held
// build's list (the pipelines are built on two threads, four each, on any machine). In a child
// process: the flag is never cleared.
class ExitWhilePipelinesBuild : public RendererContext {
protected:
    // Ends the process: status 0 when every check held, with what failed on standard error.
    [[noreturn]] void endWhileTheFirstPipelineIsBuilt() {
        HeldPipelineBuild gate;
        auto context = make();
        if (!context->valid()) {
            std::fprintf(stderr, "no context: %s\n", errors.c_str());
            std::_Exit(1);
        }
        bool ok = true;
        gate.waitForFirstBuild();
        FrameThread gfx(gate, [&] { context->run_dummy_workload(0x100000); });
        tarvo::raise_exit_flag();
        if (!gfx.endsWithin(std::chrono::seconds(120))) {
            std::fprintf(stderr, "the frame still waits for the pipelines after the exit flag was raised\n");
            ok = false;
        }
        const std::uint64_t queued = context->application()->lastWorkloadId;
        gate.open();
        gfx.join();
        if (gfx.gateOpenAtEnd()) {
            std::fprintf(stderr, "the frame ended only once the held build was let go\n");
            ok = false;
        }
        if (queued != 0) {
            std::fprintf(stderr, "%llu frames queued without their pipelines\n",
                         static_cast<unsigned long long>(queued));
            ok = false;
        }
        context->shutdown();
        context.reset();
        gate.uninstall();
        const std::vector<std::uint32_t> begun = gate.begun();
        if (begun != std::vector<std::uint32_t>{0}) {
            std::string names;
            for (const std::uint32_t index : begun) names += " " + std::to_string(index);
            std::fprintf(stderr, "pipeline builds began:%s, not only the held one (0)\n", names.c_str());
            ok = false;
        }
        for (const std::string& error : varne::testing::validationLog().takeErrors()) {
            std::fprintf(stderr, "validation: %s\n", error.c_str());
            ok = false;
        }
        std::fflush(nullptr);
        std::_Exit(ok ? 0 : 1);
    }
};

TEST_F(ExitWhilePipelinesBuild, TheExitFlagEndsTheWaitForTheUbershaderPipelines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWhileTheFirstPipelineIsBuilt(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
