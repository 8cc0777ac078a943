// Idle work turned off for a run on a software device (lavapipe, with the validation layer):
// the run's threads work without it, while the configuration file keeps what the player chose.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_test_console.hpp"
#include "ostrel/renderer_context.hpp"
#include "qx64/app/application.hpp"
#include "qx64/app/qx64_context.hpp"
#include "qx64/app/workload_queue.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "vulkan_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using QX64::Application;
using QX64::UserConfiguration;

class IdleWorkOverride : public varne::testing::ValidatedTest {
protected:
    // The idle-work flag the workload thread runs with, once it has taken the configuration of
    // one more workload.
    static bool runsIdleWork(Application& app, qx64apptest::Console& console) {
        app.processDisplayLists(console.ram.data(), 0x1000, 0x1000, false);
        app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
        std::lock_guard lock(app.workloadQueue->idleMutex);
        return app.workloadQueue->idleWorkActive;
    }
    // The application's set-up on lavapipe, its start-up lines kept from the test's output.
    static void setUp(Application& app) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Application::SetupResult result = app.setup(0);
        testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, Application::SetupResult::Success) << errors;
    }
    static UserConfiguration stored(const fs::path& file) {
        UserConfiguration config;
        EXPECT_TRUE(QX64::ConfigurationJSON::load(file, config)) << file;
        return config;
    }
    tarvo::testing::TempFolder folder{"qx64-idle-work"};
};

// The player's file asks for idle work; the run on lavapipe goes without it, and every save of
// the run keeps the player's choice, until the player sets it again while the run goes on.
TEST_F(IdleWorkOverride, TheFileKeepsThePlayersChoice) {
    UserConfiguration player;
    player.idleWorkActive = true;
    player.filtering = UserConfiguration::Filtering::Linear;
    const fs::path file = folder / "qx64.json";
    ASSERT_TRUE(QX64::ConfigurationJSON::save(file, player));

    qx64apptest::Console console;
    QX64::ApplicationConfiguration config;
    config.detectDataPath = false;
    config.path = folder.path().wstring();
    config.useConfigurationFile = true;
    Application app(console.core(), config);
    ASSERT_NO_FATAL_FAILURE(setUp(app));
    ASSERT_EQ(app.device->getDescription().type, varne::RenderDeviceType::CPU) << "lavapipe";
    EXPECT_TRUE(runsIdleWork(app, console)) << "the file's choice, before the device's limits";

    tarvoui::renderer::applyDeviceLimits(app);
    EXPECT_FALSE(runsIdleWork(app, console));
    ASSERT_TRUE(app.saveConfiguration());
    EXPECT_TRUE(stored(file).idleWorkActive) << "the run's value was saved as the player's";
    EXPECT_EQ(stored(file).filtering, UserConfiguration::Filtering::Linear);
    EXPECT_FALSE(runsIdleWork(app, console)) << "saving changes nothing of the run";

    // The player ticks "High Performance State" and then unticks it, each saved: the file
    // follows the player from then on.
    struct Step {
        bool chosen;
        bool inFile;
    };
    for (const Step step : {Step{true, true}, Step{false, false}}) {
        SCOPED_TRACE(step.chosen);
        app.userConfig.idleWorkActive = step.chosen;
        app.updateUserConfiguration(false);
        ASSERT_TRUE(app.saveConfiguration());
        EXPECT_EQ(stored(file).idleWorkActive, step.inFile);
        EXPECT_EQ(runsIdleWork(app, console), step.chosen);
    }
    app.end();
}

// A setting the player changes while the workload thread is taking the previous change (here,
// while it discards its targets for it) is taken by the next workload, not lost.
TEST_F(IdleWorkOverride, AChangeMadeWhileTheLastIsTakenReachesTheNextWorkload) {
    qx64apptest::Console console;
    QX64::ApplicationConfiguration config;
    config.detectDataPath = false;
    config.path = folder.path().wstring();
    Application app(console.core(), config);
    ASSERT_NO_FATAL_FAILURE(setUp(app));
    app.userConfig.idleWorkActive = true;
    app.updateUserConfiguration(false);
    ASSERT_TRUE(runsIdleWork(app, console));

    // The player unticks "High Performance State" while the workload thread is in the middle of
    // the change before it.
    struct Untick : QX64::RenderThreadProbe {
        Application* app = nullptr;
        bool done = false;
        void targetsDiscarded() override {
            if (done) return;
            done = true;
            app->userConfig.idleWorkActive = false;
            app->updateUserConfiguration(false);
        }
    } untick;
    untick.app = &app;
    app.sharedState->probe.store(&untick);
    app.updateUserConfiguration(true);
    EXPECT_TRUE(runsIdleWork(app, console)) << "the change it was taking";
    ASSERT_TRUE(untick.done);
    EXPECT_FALSE(runsIdleWork(app, console)) << "the change made meanwhile was lost";
    {
        std::lock_guard lock(app.sharedState->configurationMutex);
        EXPECT_TRUE(app.sharedState->configurationApplied);
    }
    app.sharedState->probe.store(nullptr);
    app.end();
}

// The renderer context puts idle work aside on lavapipe, and what it would save is the player's.
TEST_F(IdleWorkOverride, TheContextTurnsItOffForTheRunOnly) {
    ostrel::set_graphics_config(ostrel::renderer::GraphicsConfig{});
    std::vector<std::uint8_t> ram(0x800000);
    tarvoui::renderer::setContextStartupFlag(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto context = std::make_unique<tarvoui::renderer::QX64Context>(ram.data(), ostrel::WindowHandle::none(), 1, false);
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(context->valid()) << errors;
    Application& app = *context->application();
    {
        std::lock_guard lock(app.sharedState->configurationMutex);
        EXPECT_FALSE(app.sharedState->userConfig.idleWorkActive) << "the run's threads go without it";
    }
    // The context writes no file itself; the application's own save shows what the file would hold.
    app.appConfig.useConfigurationFile = true;
    ASSERT_FALSE(app.paths.isEmpty());
    ASSERT_TRUE(app.saveConfiguration());
    EXPECT_TRUE(stored(app.paths.userConfigurationPath).idleWorkActive);
    fs::remove(app.paths.userConfigurationPath);
    context->shutdown();
}

}  // namespace
