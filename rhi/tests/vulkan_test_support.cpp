/*
 * Gathers Vulkan validation messages in one process-wide log and builds the interface, device,
 * queue, list and fence that a test runs on. The callback files messages under the log's mutex,
 * SetUp clears the log before it creates the interface, and TearDown fails the test if errors have
 * arrived since. The callback has to be set before the interface is created, or no messenger
 * exists to feed the log.
 */
#include "vulkan_test_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varne::testing {

void ValidationLog::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    errors.clear();
    warnings.clear();
}

std::vector<std::string> ValidationLog::takeErrors() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    // Swapping empties the log under the lock, so the same errors are not handed out twice;
    // warnings stay.
    out.swap(errors);
    return out;
}

ValidationLog &validationLog() {
    static ValidationLog log;
    return log;
}

namespace {
void onMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity, const char *message, void *) {
    ValidationLog &log = validationLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        log.errors.emplace_back(message);
        std::fprintf(stderr, "[validation error] %s\n", message);
    } else {
        log.warnings.emplace_back(message);
    }
}
}  // namespace

bool installValidation() {
    static const bool enabled = [] {
        setVulkanDebugCallback(onMessage, nullptr);
        const char *layers = std::getenv("VK_INSTANCE_LAYERS");
        // An unset variable gives false; a list that names further layers still matches, as this
        // is a substring test.
        return layers != nullptr && std::strstr(layers, "VK_LAYER_KHRONOS_validation") != nullptr;
    }();
    return enabled;
}

void VulkanTest::SetUp() {
    ASSERT_TRUE(installValidation()) << "the Vulkan tests need VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation";
    validationLog().reset();
    renderInterface = createVulkanInterface();
    ASSERT_NE(renderInterface, nullptr);
    ASSERT_NE(static_cast<VulkanInterface *>(renderInterface.get())->debugMessenger, VK_NULL_HANDLE)
        << "no validation messenger: VK_EXT_debug_utils is missing";
    device = renderInterface->createDevice();
    ASSERT_NE(device, nullptr);
    queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    list = queue->createCommandList();
    fence = device->createCommandFence();
}

void VulkanTest::TearDown() {
    fence.reset();
    list.reset();
    queue.reset();
    device.reset();
    renderInterface.reset();
    // Read after the interface is gone, so that errors raised by the destruction itself, such as
    // leaked objects, count too.
    const auto errors = validationLog().takeErrors();
    EXPECT_TRUE(errors.empty()) << errors.size() << " validation error(s), first: " << (errors.empty() ? "" : errors[0]);
}

}  // namespace varne::testing
