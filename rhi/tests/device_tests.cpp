// The Vulkan interface and device on lavapipe.
#include <gtest/gtest.h>

#include <cstdio>

#include "varne/device_report.hpp"
#include "vulkan_test_support.hpp"

namespace varne::testing {
namespace {

using DeviceTest = VulkanTest;

// Checks what the interface and device report, how a device is picked by name and how command
// queues share hardware queues. Most tests use the fixture's renderInterface and device, and cast
// to the Vulkan classes where the public interface hides the state they need. Many expected values
// describe Mesa's CPU driver, so they would fail on a real GPU. The last test stands apart: it
// installs validation first and then builds its own interface and device.
TEST_F(DeviceTest, InterfaceListsLavapipeAndReportsSpirv) {
    ASSERT_FALSE(renderInterface->getDeviceNames().empty());
    // Lavapipe reports its device under the name of llvmpipe, the rasterizer that it runs on.
    EXPECT_NE(renderInterface->getDeviceNames()[0].find("llvmpipe"), std::string::npos);
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
    const auto *vi = static_cast<VulkanInterface *>(renderInterface.get());
    EXPECT_EQ(vi->appInfo.apiVersion, VK_API_VERSION_1_2);
    EXPECT_STREQ(vi->appInfo.pApplicationName, "varne");
}

TEST_F(DeviceTest, NameLineAndCapabilityTable) {
    const std::string report = formatDeviceReport(*device);
    std::fputs(report.c_str(), stdout);
    const RenderDeviceDescription &d = device->getDescription();
    // rfind with position 0 asks whether the report starts with this text. The parenthesis stays
    // open because the line may go on after the device type.
    EXPECT_EQ(report.rfind("Device: " + d.name + " (CPU", 0), 0u) << report;
    EXPECT_EQ(d.type, RenderDeviceType::CPU);
    EXPECT_EQ(d.vendor, 0x10005u);  // Mesa
    const RenderDeviceCapabilities &c = device->getCapabilities();
    EXPECT_TRUE(c.nativeResolve);
    EXPECT_TRUE(c.triangleFan);
    EXPECT_TRUE(c.dynamicDepthBias);
    EXPECT_TRUE(c.dualSourceBlending);
    EXPECT_TRUE(c.specializedShaders);
    EXPECT_TRUE(c.reserved);
    EXPECT_FALSE(c.raytracing);               // lavapipe has no ray tracing
    EXPECT_FALSE(c.raytracingStateUpdate);
    EXPECT_FALSE(c.programmableSamplePositions);
    EXPECT_FALSE(c.descriptorIndexing);       // never on Mesa's vendor id
    EXPECT_FALSE(c.uma);                      // a CPU device is not an integrated one
    EXPECT_EQ(c.gpuUploadHeap, c.uma);
    EXPECT_EQ(c.preferredSwapChainFormat, RenderFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(c.maxTextureSize, vkDevice().physicalDeviceProperties.limits.maxImageDimension2D);
    // The limit is 512 MiB, and exactly that much is not enough.
    EXPECT_EQ(c.preferHDR, d.dedicatedVideoMemory > 0x20000000ull);
    EXPECT_NE(report.find("  nativeResolve: yes\n"), std::string::npos);
    EXPECT_NE(report.find("  raytracing: no\n"), std::string::npos);
}

TEST_F(DeviceTest, PreferredNameTakesThatDeviceAndUnknownNamesFallBackToScore) {
    const std::string name = renderInterface->getDeviceNames()[0];
    auto named = renderInterface->createDevice(name);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getDescription().name, name);
    auto other = renderInterface->createDevice("no such adapter");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getDescription().name, name);
}

TEST_F(DeviceTest, SampleCountsComeFromColourOrDepthLimits) {
    const VkPhysicalDeviceLimits &limits = vkDevice().physicalDeviceProperties.limits;
    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM), limits.framebufferColorSampleCounts);
    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::D16_UNORM), limits.framebufferDepthSampleCounts);
    // The result is a bit mask of sample counts, so one count is tested with &.
    EXPECT_TRUE(device->getSampleCountsSupported(RenderFormat::D32_FLOAT) & RenderSampleCount::COUNT_1);
}

TEST_F(DeviceTest, FixedResultSlots) {
    EXPECT_FALSE(device->beginCapture());
    EXPECT_FALSE(device->endCapture());
    EXPECT_FALSE(device->isLost());
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(64));
    EXPECT_TRUE(buffer->reservedFlag());
}

TEST_F(DeviceTest, QueueFamiliesAndHardwareQueueSharing) {
    VulkanDevice &d = vkDevice();
    const uint32_t family = d.queueFamilyIndices[0];
    // The count comes from the driver, so the steps below are written to hold for any number from
    // 1 to 4.
    const size_t hardwareQueues = d.queueFamilies[family].queues.size();
    ASSERT_GE(hardwareQueues, 1u);
    EXPECT_LE(hardwareQueues, 4u);
    // The fixture's queue holds one place; more queues fill the others, then share (fewest users first).
    std::vector<std::unique_ptr<RenderCommandQueue>> extra;
    // With 4 hardware queues, the first three extras take the empty ones and the fourth has to
    // share. With only one, the single extra shares at once.
    for (size_t i = 0; i < hardwareQueues; ++i) extra.push_back(device->createCommandQueue(RenderCommandListType::DIRECT));
    auto *last = static_cast<VulkanCommandQueue *>(extra.back().get());
    EXPECT_EQ(last->queueIndex, 0u);  // every queue had one user: the lowest index is shared
    // Its two users are the fixture's queue and the last extra one.
    EXPECT_EQ(d.queueFamilies[family].queues[0].virtualQueues.size(), 2u);
    // A destroyed command queue frees its place for the next one.
    const uint32_t freedIndex = static_cast<VulkanCommandQueue *>(extra.front().get())->queueIndex;
    // Destroying the first extra queue leaves its hardware queue with fewer users than the others,
    // so the next one created must land there. Its index has to be read before this line, while
    // the object still exists.
    extra.erase(extra.begin());
    auto again = device->createCommandQueue(RenderCommandListType::DIRECT);
    EXPECT_EQ(static_cast<VulkanCommandQueue *>(again.get())->queueIndex, freedIndex);
}

TEST(ValidationLayer, ReportsAnErrorFromABadCall) {
    // Vulkan layers are enabled when the instance is created, so validation has to be installed
    // before the interface exists.
    ASSERT_TRUE(installValidation());
    // Clears messages left by earlier tests, so that an error found at the end comes from this
    // test.
    validationLog().reset();
    auto iface = createVulkanInterface();
    ASSERT_NE(iface, nullptr);
    auto dev = iface->createDevice();
    ASSERT_NE(dev, nullptr);
    auto *vd = static_cast<VulkanDevice *>(dev.get());
    // A buffer of size 0 is invalid usage: the layer must say so through our messenger.
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = 0;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    // The driver may still create a buffer from invalid input. It is destroyed then, so that the
    // device does not go away with a live object.
    if (vkCreateBuffer(vd->vk, &info, nullptr, &buffer) == VK_SUCCESS && buffer != VK_NULL_HANDLE)
        vkDestroyBuffer(vd->vk, buffer, nullptr);
    EXPECT_FALSE(validationLog().takeErrors().empty());
}

}  // namespace
}  // namespace varne::testing
