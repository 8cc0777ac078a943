// Simulated loss of two devices (VARNE_LOSE_DEVICES=2, VARNE_LOSE_DEVICE_AFTER=0).
#include <gtest/gtest.h>

#include "vulkan_test_support.hpp"

namespace varne::testing {
namespace {

using DeviceLossTwoTest = VulkanTest;

// Creates devices one after another from a single interface while stderr is captured, then counts
// the loss line to check that each failing device reports itself once.
TEST_F(DeviceLossTwoTest, TwoDevicesFailAndTheThirdDoesNot) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(device->isLost());
    auto second = renderInterface->createDevice();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isLost());
    auto third = renderInterface->createDevice();
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->isLost());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const std::string line = "varne: the device is lost, as VARNE_LOSE_DEVICE_AFTER asks.\n";
    size_t count = 0;
    // Searching on from at + 1 counts every occurrence once; a device that reported its loss twice
    // would raise the total to 3.
    for (size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace varne::testing
