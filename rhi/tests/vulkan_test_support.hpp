// Test support: a lavapipe device with the validation layer, failing on any validation error.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "submit_support.hpp"
#include "varne/vulkan/vulkan_backend.hpp"

namespace varne::testing {

// Validation messages seen since the last reset (errors and warnings are kept apart).
struct ValidationLog {
    std::mutex mutex;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    void reset();
    std::vector<std::string> takeErrors();
};
ValidationLog &validationLog();

// Installs the validation callback (once per process). True when the validation layer is
// enabled through the environment (VK_INSTANCE_LAYERS), as every Vulkan test requires.
bool installValidation();

// A test over a device of its own making (the renderer's application or context) that fails on any
// validation error reported while it runs. Fixtures that tear down a device report after it is gone.
class ValidatedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(installValidation()) << "run with the validation layer enabled";
        validationLog().reset();
    }
    void TearDown() override {
        for (const std::string &error : validationLog().takeErrors()) ADD_FAILURE() << error;
    }
};

class VulkanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Records, submits and waits for one command list.
    template <typename Record>
    void submitAndWait(Record &&record) {
        varne::testing::submitAndWait(*queue, *list, *fence, std::forward<Record>(record));
    }

    // A framebuffer whose one colour attachment is target.
    std::unique_ptr<RenderFramebuffer> colorFramebuffer(const RenderTexture *target) {
        const RenderTexture *attachments[] = {target};
        RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        return device->createFramebuffer(desc);
    }

    VulkanDevice &vkDevice() { return *static_cast<VulkanDevice *>(device.get()); }

    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
};

}  // namespace varne::testing
