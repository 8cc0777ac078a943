// The application's set-up, running and end on lavapipe (with the validation layer; any
// validation error fails the test), and the pure rules set-up applies.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "qx64/app/application.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/interpreter/frame_flush.hpp"
#include "app_test_console.hpp"
#include "held_pipeline_build.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "vulkan_test_support.hpp"

namespace {

using QX64::Application;
using QX64::DebuggerPanel;
using QX64::WorkloadSlot;
using QX64::UserConfiguration;

using qx64apptest::Console;
using qx64apptest::FrameThread;
using qx64apptest::HeldPipelineBuild;
using qx64apptest::noFile;

class ApplicationSetup : public varne::testing::ValidatedTest {
protected:
    Console console;
};

TEST_F(ApplicationSetup, HeadlessSetupRunsOnVulkanAndEndsInOrder) {
    Application app(console.core(), noFile());
    testing::internal::CaptureStderr();
    const Application::SetupResult result = app.setup(0);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, Application::SetupResult::Success) << errors;
    EXPECT_EQ(app.chosenApi, UserConfiguration::GraphicsAPI::Vulkan);
    EXPECT_EQ(errors.find("Falling back"), std::string::npos) << errors;
    ASSERT_TRUE(app.device && app.workloadQueue && app.presentQueue && app.sharedState);
    EXPECT_TRUE(app.workloadQueue->isRunning());
    EXPECT_TRUE(app.workloadQueue->queryPool);
    EXPECT_TRUE(app.presentQueue->isRunning());
    // Lavapipe places no sample positions: no multisampling at all.
    EXPECT_FALSE(app.device->getCapabilities().sampleLocations);
    {
        std::lock_guard lock(app.sharedState->targetsMutex);
        EXPECT_EQ(app.sharedState->renderTargetManager.multisampling.sampleCount, 1u);
        EXPECT_FALSE(app.sharedState->renderTargetManager.multisampling.sampleLocationsEnabled);
    }

    // The shader library is the renderer's own, with its built-in pipelines made on this device,
    // and the texture cache decodes a TMEM upload with its workers and that library.
    ASSERT_TRUE(app.shaderLibrary && app.textureCache);
    EXPECT_TRUE(app.shaderLibrary->idle.pipeline && app.shaderLibrary->idle.pipelineLayout);
    EXPECT_TRUE(app.shaderLibrary->textureDecode.pipeline);
    EXPECT_TRUE(app.shaderLibrary->videoInterfaceLinear.pipeline);
    EXPECT_NE(app.shaderLibrary->linearSamplers.entry(0), nullptr);
    {
        std::vector<std::uint8_t> tmem(4096, 0x5A);
        QX64::RDP::Tile tile;
        tile.fmt = 4;  // I
        tile.siz = 1;  // 8-bit
        tile.line = 1;
        app.textureCache->queueTextureUpload(0x77, 0, tmem.data(), tmem.size(), 8, 2, 0, tile, true);
        app.textureCache->waitForUploads();
        QX64::TextureLookup lookup;
        ASSERT_TRUE(app.textureCache->useTexture(0x77, 0, lookup));
        const QX64::Texture* texture = app.textureCache->getTexture(lookup.slot);
        ASSERT_NE(texture, nullptr);
        EXPECT_NE(texture->texture, nullptr);
    }

    // The State was handed the parts set-up made.
    ASSERT_TRUE(app.state);
    EXPECT_EQ(app.state->services.textureCache, app.textureCache.get());
    EXPECT_EQ(app.state->services.shaderLibrary, app.shaderLibrary.get());
    EXPECT_EQ(app.state->services.workloadQueue, app.workloadQueue.get());
    EXPECT_EQ(app.state->services.userConfiguration, &app.userConfig);
    EXPECT_EQ(app.state->services.sampleCount, 1u);

    // A raw RDP list of no commands still makes a workload; the screen update, whose VI origin
    // moves every frame, a present that waits for it.
    for (int frame = 0; frame < 6; ++frame) {
        console.vi[1] = 0x1000u * static_cast<std::uint32_t>(frame + 1);
        app.processDisplayLists(console.ram.data(), 0x1000, 0x1000, false);
        app.updateScreen();
    }
    app.presentQueue->waitForPresentId(app.lastPresentId);
    EXPECT_EQ(app.workloadQueue->currentProcessedWorkloadId(), 6u);
    EXPECT_EQ(app.presentQueue->currentPresentedId(), 6u);
    {
        std::lock_guard lock(app.sharedState->configurationMutex);
        EXPECT_TRUE(app.sharedState->configurationApplied);
    }
    // The idle thread keeps a small dispatch going while the workload thread is quiet: one more
    // dispatch comes after the frames.
    {
        std::unique_lock lock(app.workloadQueue->submissionMutex);
        const std::uint64_t before = app.workloadQueue->idleDispatchCount;
        app.workloadQueue->idleDispatched.wait(lock, [&] { return app.workloadQueue->idleDispatchCount > before; });
    }
    app.end();
    EXPECT_FALSE(app.device);
    EXPECT_FALSE(app.renderInterface);
    EXPECT_FALSE(app.workloadQueue);
    EXPECT_TRUE(app.window);  // the window outlives the end
}

TEST_F(ApplicationSetup, RefusedApisMakeNoInterface) {
    struct Case {
        UserConfiguration::GraphicsAPI api;
        Application::SetupResult expected;
        const char* message;
    };
    for (const Case& c : {Case{UserConfiguration::GraphicsAPI::Metal, Application::SetupResult::InvalidGraphicsAPI,
                               "Metal is not supported on this platform. Please select a different Graphics API.\n"}}) {
        Application app(console.core(), noFile());
        app.userConfig.graphicsAPI = c.api;
        testing::internal::CaptureStderr();
        EXPECT_EQ(app.setup(0), c.expected);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Falling back"), std::string::npos) << errors;
        EXPECT_FALSE(app.device);
    }
}

TEST_F(ApplicationSetup, AnExplicitDirect3D12ChoiceFallsBackToVulkan) {
    Application app(console.core(), noFile());
    app.userConfig.graphicsAPI = UserConfiguration::GraphicsAPI::D3D12;
    testing::internal::CaptureStderr();
    const Application::SetupResult result = app.setup(0);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, Application::SetupResult::Success) << errors;
    EXPECT_NE(errors.find("Unable to initialize a D3D12 device. Falling back to Vulkan.\n"), std::string::npos)
        << errors;
    EXPECT_EQ(app.chosenApi, UserConfiguration::GraphicsAPI::Vulkan);
    EXPECT_TRUE(app.device);
    app.end();
}

TEST_F(ApplicationSetup, ConfigurationFileOnlyWhenAsked) {
    // The configuration folder does not exist before the set-up.
    const tarvo::testing::TempFolder outer{"qx64-app-config"};
    const std::filesystem::path folder = outer / "config";
    for (const bool useFile : {false, true}) {
        QX64::ApplicationConfiguration config;
        config.detectDataPath = false;
        config.path = folder.wstring();
        config.useConfigurationFile = useFile;
        Application app(console.core(), config);
        app.userConfig.refreshRateTarget = 77;  // what the owner put in
        testing::internal::CaptureStdout();
        ASSERT_EQ(app.setup(0), Application::SetupResult::Success);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::filesystem::exists(folder / "qx64.json"), useFile);
        EXPECT_EQ(app.userConfig.refreshRateTarget, 77);
    }
}

TEST_F(ApplicationSetup, MultisamplingChangeWithoutSampleLocationsChangesNothing) {
    Application app(console.core(), noFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(app.setup(0), Application::SetupResult::Success);
    testing::internal::GetCapturedStdout();
    const QX64::UbershaderSet* ubershaders = app.rasterShaderCache->getUbershaderSet();
    ASSERT_NE(ubershaders, nullptr);
    app.userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
    app.updateMultisampling();
    EXPECT_EQ(app.rasterShaderCache->getUbershaderSet(), ubershaders) << "the ubershaders are not rebuilt";
}

// Paused from the debugger: nothing is interpreted or queued, but the task still raises the DP
// interrupt and, for a high-level task, the SP interrupt.
TEST_F(ApplicationSetup, PausedDisplayListsOnlyRaiseInterrupts) {
    Application app(console.core(), noFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(app.setup(0), Application::SetupResult::Success);
    testing::internal::GetCapturedStdout();
    app.renderingPaused = true;
    struct Case {
        bool hle;
        std::uint32_t bits;
    };
    for (const Case c : {Case{false, 0x20}, Case{true, 0x21}}) {
        console.mi = 0;
        app.processDisplayLists(console.ram.data(), 0x1000, 0x1000, c.hle);
        EXPECT_EQ(console.mi, c.bits) << c.hle;
    }
    EXPECT_EQ(app.lastWorkloadId, 0u);
}

// The debugger's settings travel with every workload; paused, the last workload is rendered
// again with the settings of the moment, and no new slot is taken.
TEST_F(ApplicationSetup, WorkloadsCarryTheDebuggerSettingsAndAPausedFrameIsRenderedAgain) {
    Application app(console.core(), noFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(app.setup(0), Application::SetupResult::Success);
    testing::internal::GetCapturedStdout();
    DebuggerPanel& debugger = app.configurationWindow.debugger;
    debugger.camera.enabled = 1;
    debugger.camera.view.m[3][0] = 2.0f;
    debugger.viewDrawCall = 3;
    debugger.interpolationWeight = 0.5f;
    app.processDisplayLists(console.ram.data(), 0x1000, 0x1000, true);
    ASSERT_EQ(app.lastWorkloadId, 1u);
    app.workloadQueue->waitForWorkloadId(1);
    app.workloadQueue->sync();
    const std::int32_t last = app.workloadQueue->previousCursorUnlocked();
    const WorkloadSlot& slot = app.workloadQueue->workloads[last];
    EXPECT_EQ(slot.debug.camera.enabled, 1);
    EXPECT_FLOAT_EQ(slot.debug.camera.view.m[3][0], 2.0f);
    EXPECT_EQ(slot.debug.viewDrawCall, 3);
    EXPECT_EQ(slot.paused, 0);

    app.renderingPaused = true;
    debugger.interpolationWeight = 0.25f;
    debugger.camera.view.m[3][0] = 5.0f;
    app.updateScreen();
    app.workloadQueue->sync();
    EXPECT_EQ(app.workloadQueue->previousCursorUnlocked(), last);
    EXPECT_EQ(slot.paused, 1);
    EXPECT_FLOAT_EQ(slot.pausedWeight, 0.25f);
    EXPECT_FLOAT_EQ(slot.debug.camera.view.m[3][0], 5.0f);
    // The re-render has an id of its own, which the presents of the screen update wait for.
    EXPECT_EQ(app.lastWorkloadId, 2u);
    EXPECT_EQ(slot.workloadId, 2u);
    app.workloadQueue->waitForWorkloadId(2);
    EXPECT_EQ(app.workloadQueue->currentProcessedWorkloadId(), 2u);
}

TEST(ApplicationRules, DeviceWorkarounds) {
    struct Case {
        std::uint32_t vendor;
        std::uint64_t driver;
        UserConfiguration::GraphicsAPI api;
        UserConfiguration::HardwareResolve resolve;
        bool fallBack;
        bool hardwareResolve;
    };
    using API = UserConfiguration::GraphicsAPI;
    using HR = UserConfiguration::HardwareResolve;
    const Case cases[] = {
        {0x8086, 0x1F000000650843ull, API::D3D12, HR::Automatic, true, true},
        {0x8086, 0x1F000000650844ull, API::D3D12, HR::Automatic, false, true},
        {0x10DE, 0x200000000F19BEull, API::D3D12, HR::Automatic, false, false},
        {0x10DE, 0x200000000F19BDull, API::D3D12, HR::Automatic, false, true},
        {0x10DE, 0x200000000F19BDull, API::D3D12, HR::Disabled, false, false},
        {0x10DE, 0x1E0000000E1D5Aull, API::Automatic, HR::Enabled, true, true},
        {0x10DE, 0x1E0000000E1D5Aull, API::D3D12, HR::Enabled, false, true},
        {0x1002, 0x1800142B080004ull, API::D3D12, HR::Automatic, true, true},
        {0x1002, 0x1800142B080005ull, API::D3D12, HR::Automatic, false, true},
    };
    for (const Case& c : cases) {
        varne::RenderDeviceDescription description;
        description.vendor = c.vendor;
        description.driverVersion = c.driver;
        UserConfiguration config;
        config.graphicsAPI = c.api;
        config.hardwareResolve = c.resolve;
        const QX64::DeviceWorkaround w =
            QX64::d3d12DeviceWorkaround(description, false, config, c.resolve != HR::Disabled);
        EXPECT_EQ(w.fallBackToVulkan, c.fallBack) << std::hex << c.vendor << " " << c.driver;
        EXPECT_EQ(w.hardwareResolve, c.hardwareResolve) << std::hex << c.vendor << " " << c.driver;
    }
    // A recent AMD RX 7 driver falls back only for an automatic colour format on an HDR device.
    varne::RenderDeviceDescription amd;
    amd.vendor = 0x1002;
    amd.driverVersion = 0x1800142B080005ull;
    amd.name = "AMD Radeon RX 7900 XTX";
    UserConfiguration automatic;
    EXPECT_TRUE(QX64::d3d12DeviceWorkaround(amd, true, automatic, true).fallBackToVulkan);
    EXPECT_FALSE(QX64::d3d12DeviceWorkaround(amd, false, automatic, true).fallBackToVulkan);
}

TEST(ApplicationRules, BudgetsFollowTheHost) {
    EXPECT_EQ(QX64::textureMemoryBudget(3ull << 30), 2ull << 30);
    EXPECT_EQ(QX64::textureMemoryBudget(600ull << 20), 512ull << 20);
    const QX64::ThreadBudget none = QX64::threadBudget(0);
    EXPECT_EQ(none.rasterA, 1u);
    EXPECT_EQ(none.rasterB, 1u);
    EXPECT_EQ(none.textureStreaming, 1u);
    const QX64::ThreadBudget eight = QX64::threadBudget(8);
    EXPECT_EQ(eight.rasterA, 4u);
    EXPECT_EQ(eight.rasterB, 6u);
    EXPECT_EQ(eight.textureStreaming, 2u);
}

TEST(ApplicationRules, MultisamplingRecordOfASampleCount) {
    // Without programmable positions every count comes out single-sampled.
    for (const std::uint32_t count : {1u, 2u, 4u, 8u}) {
        const varne::RenderMultisampling record = QX64::multisamplingFromSampleCount(count, false);
        EXPECT_EQ(record.sampleCount, 1u) << count;
        EXPECT_FALSE(record.sampleLocationsEnabled) << count;
    }
    EXPECT_FALSE(QX64::multisamplingFromSampleCount(1, true).sampleLocationsEnabled);
    struct Case {
        std::uint32_t count;
        std::vector<std::pair<int, int>> positions;
    };
    for (const Case& c : {Case{2, {{-4, -4}, {4, 4}}}, Case{4, {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}}},
                          Case{8, {{0, -4}, {-2, 2}, {4, 0}, {-4, -6}, {-6, 4}, {-8, -2}, {2, 6}, {6, -8}}},
                          Case{16, {}}}) {
        const varne::RenderMultisampling record = QX64::multisamplingFromSampleCount(c.count, true);
        EXPECT_EQ(record.sampleCount, c.count);
        EXPECT_TRUE(record.sampleLocationsEnabled) << c.count;
        for (std::size_t i = 0; i < 16; ++i) {
            const std::pair<int, int> expected = i < c.positions.size() ? c.positions[i] : std::pair<int, int>{0, 0};
            EXPECT_EQ(record.sampleLocations[i].x, expected.first) << c.count << " sample " << i;
            EXPECT_EQ(record.sampleLocations[i].y, expected.second) << c.count << " sample " << i;
        }
    }
}

TEST(ApplicationRules, FunctionKeysWithoutDeveloperMode) {
    Console console;
    Application app(console.core(), noFile());
    app.workloadQueue = std::make_unique<QX64::WorkloadQueue>();
    app.presentQueue = std::make_unique<QX64::PresentQueue>();
    auto key = [&](SDL_Scancode code) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = code;
        return app.sdlEventFilter(&event);
    };
    testing::internal::CaptureStdout();
    EXPECT_TRUE(key(SDL_SCANCODE_F1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_FALSE(key(SDL_SCANCODE_A));
    EXPECT_TRUE(key(SDL_SCANCODE_F2));
    EXPECT_TRUE(key(SDL_SCANCODE_F3));
    EXPECT_TRUE(app.workloadQueue->debuggingFlag.load());
    EXPECT_TRUE(app.presentQueue->showRAMFramebuffer.load());
    EXPECT_TRUE(key(SDL_SCANCODE_F3));
    EXPECT_FALSE(app.presentQueue->showRAMFramebuffer.load());
}

// The program asked to end while the first ubershader pipeline is still being built: the Gfx
// Thread's frame neither waits for the pipelines nor is drawn without them (nothing reaches the
// workload thread), no further pipeline build begins, not even the rest of the held build's list
// (the pipelines are built on two threads, four each, on any machine), and the end waits only for
// the build in hand. Both ways a frame reaches the workload thread: a flush (the placeholder
// frame) and a display list without a full sync.
TEST_F(ApplicationSetup, AnEndAskedForWhileThePipelinesAreBuiltWaitsForNoneOfThem) {
    struct Case {
        const char* what;
        bool flushes;
    };
    for (const Case c : {Case{"the placeholder frame's flush", true}, Case{"a display list without a full sync", false}}) {
        SCOPED_TRACE(c.what);
        HeldPipelineBuild gate;
        std::stop_source end;
        QX64::Application::Core core = console.core();
        core.endRequested = end.get_token();
        auto app = std::make_unique<Application>(core, noFile());
        testing::internal::CaptureStdout();
        ASSERT_EQ(app->setup(0), Application::SetupResult::Success);
        testing::internal::GetCapturedStdout();
        gate.waitForFirstBuild();

        FrameThread gfx(gate, [&] {
            if (c.flushes) {
                QX64::drawPlaceholderFrame(*app->state, 0x00700000);
                app->submitWorkload();
            } else {
                app->processDisplayLists(console.ram.data(), 0x1000, 0x1000, false);
            }
        });
        end.request_stop();
        EXPECT_TRUE(gfx.endsWithin(std::chrono::seconds(120)))
            << "the frame still waits for the ubershader pipelines after the end was asked for";
        EXPECT_EQ(app->lastWorkloadId, 0u) << "a frame was queued for the workload thread without its pipelines";
        EXPECT_EQ(app->workloadQueue->currentWriteCursor(), 0);
        gate.open();
        gfx.join();
        EXPECT_FALSE(gfx.gateOpenAtEnd()) << "the frame ended only once the held build was let go";
        app->end();
        app.reset();
        gate.uninstall();
        EXPECT_EQ(gate.begun(), std::vector<std::uint32_t>{0}) << "pipeline builds began after the end was asked for";
    }
}

}  // namespace
