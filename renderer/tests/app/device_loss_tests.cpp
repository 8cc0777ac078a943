// Device-loss recovery on lavapipe. The test's environment makes devices report loss
// ("VARNE_LOSE_DEVICE_AFTER" 0: at once; "VARNE_LOSE_DEVICES": how many devices are lost).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qx64/app/application.hpp"
#include "app_test_console.hpp"
#include "vulkan_test_support.hpp"

namespace {

using QX64::Application;

using qx64apptest::Console;
using qx64apptest::noFile;

int lostDevices() {
    const char* value = std::getenv("VARNE_LOSE_DEVICES");
    return value != nullptr ? std::atoi(value) : 1;
}

class DeviceLoss : public varne::testing::ValidatedTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ValidatedTest::SetUp();
    }
    Console console;
};

// One lost device: the screen update notices it, the application ends and starts again on a
// new device, and frames go on.
TEST_F(DeviceLoss, OneLossIsRecovered) {
    if (lostDevices() != 1) GTEST_SKIP() << "for a single simulated loss";
    Application app(console.core(), noFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(app.setup(0), Application::SetupResult::Success);
    testing::internal::CaptureStderr();
    app.updateScreen();
    const std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(errors.find("QX64: the graphics device was lost; starting again on a new one.\n"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("QX64: going on with the new device.\n"), std::string::npos) << errors;
    EXPECT_TRUE(app.anyRecovery);
    ASSERT_TRUE(app.device);
    EXPECT_FALSE(app.device->isLost());
    app.processDisplayLists(console.ram.data(), 0x1000, 0x1000, false);
    app.updateScreen();
    app.presentQueue->waitForPresentId(app.lastPresentId);
    // An unchanged VI presents nothing, so the workloads are waited for themselves.
    app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
    EXPECT_EQ(app.workloadQueue->currentProcessedWorkloadId(), 1u);  // ids start again on the new device
}

// A second loss within 60 s of a recovery ends the process with exit code 1.
TEST_F(DeviceLoss, SecondLossWithinAMinuteEndsTheProcess) {
    if (lostDevices() < 2) GTEST_SKIP() << "for two simulated losses";
    EXPECT_EXIT(
        {
            Application app(console.core(), noFile());
            if (app.setup(0) != Application::SetupResult::Success) std::exit(3);
            app.updateScreen();  // the first loss: recovered
            app.updateScreen();  // the replacement is lost too
            std::exit(4);
        },
        ::testing::ExitedWithCode(1),
        "QX64: going on with the new device.\n(.|\n)*QX64: the graphics device that replaced a lost one was lost "
        "too, 0 s after it was made; the game ends.\n");
}

// The 60 s window, measured from the last recovery: 59 s ends the process, 61 s recovers.
TEST_F(DeviceLoss, RecoveryWindowIsSixtySeconds) {
    Application app(console.core(), noFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(app.setup(0), Application::SetupResult::Success);
    testing::internal::GetCapturedStdout();
    app.anyRecovery = true;
    app.lastRecoveryTime = QX64::steadyNowNs() - 61'000'000'000;
    testing::internal::CaptureStderr();
    app.recoverFromDeviceLoss();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QX64: going on with the new device.\n"), std::string::npos);
    EXPECT_EXIT(
        {
            app.lastRecoveryTime = QX64::steadyNowNs() - 59'000'000'000;
            app.recoverFromDeviceLoss();
            std::exit(4);
        },
        ::testing::ExitedWithCode(1), "was lost too, 59 s after it was made; the game ends.\n");
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
// A second loss ends the process on purpose while the shader threads of the replacement device
// still exist: the game ends there, which is no thread leak.
extern "C" const char *__tsan_default_options() { return "report_thread_leaks=0"; }
#endif
