// Simulated device loss (this test runs with VARNE_LOSE_DEVICE_AFTER=0).
#include <gtest/gtest.h>

#include "vulkan_test_support.hpp"

namespace varne::testing {
namespace {

using DeviceLossTest = VulkanTest;

TEST_F(DeviceLossTest, FirstDeviceIsLostAtOnceAndTheLineIsPrintedOnce) {
    ::testing::internal::CaptureStderr();
    const bool first = device->isLost();
    const bool second = device->isLost();
    auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(64));
    void *mapped = buffer->map();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(mapped, nullptr);
    const std::string line = "varne: the device is lost, as VARNE_LOSE_DEVICE_AFTER asks.\n";
    const size_t at = printed.find(line);
    ASSERT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.find(line, at + 1), std::string::npos) << "printed twice";

    // Only one device per process may fail (VARNE_LOSE_DEVICES is unset): a new device works.
    auto replacement = renderInterface->createDevice();
    ASSERT_NE(replacement, nullptr);
    EXPECT_FALSE(replacement->isLost());
    auto other = replacement->createBuffer(RenderBufferDesc::UploadBuffer(64));
    EXPECT_NE(other->map(), nullptr);
}

}  // namespace
}  // namespace varne::testing
