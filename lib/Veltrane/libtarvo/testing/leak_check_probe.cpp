// The leak check of the AddressSanitizer build reaches the Vulkan tests: a test on a lavapipe
// device with the validation layer, in the Vulkan tests' environment, leaks one allocation of its
// own. Its CTest test passes only when the leak checker reports that allocation with the function
// that made it, and nothing from a module it could not name (which is what the driver and the layer
// would be, were they unmapped before the check).

#include <gtest/gtest.h>

#include <cstring>

#include "vulkan_test_support.hpp"

namespace {

// The leaked bytes: a size no other allocation of the run has, so the report is unmistakable.
constexpr std::size_t kLeakedBytes = 4242;

[[gnu::noinline]] char* leak_from_a_vulkan_test() {
    char* bytes = new char[kLeakedBytes];
    std::memset(bytes, 0x5a, kLeakedBytes);
    return bytes;
}

// The pointer is dropped through a volatile, so the compiler keeps the allocation.
char* volatile g_dropped = nullptr;

using LeakCheckProbe = varne::testing::VulkanTest;

TEST_F(LeakCheckProbe, LeaksOneAllocationBesideADeviceWithTheValidationLayer) {
    g_dropped = leak_from_a_vulkan_test();
    g_dropped = nullptr;
    // The device is used, so that the driver and the layer hold what they hold after real work.
    submitAndWait([](varne::RenderCommandList&) {});
}

}  // namespace
