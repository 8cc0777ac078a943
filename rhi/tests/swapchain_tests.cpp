// Swap chains on an SDL window's Vulkan surface (run under xvfb-run on lavapipe).
#include <gtest/gtest.h>

#include <SDL.h>

#include "vulkan_test_support.hpp"

namespace varne::testing {
namespace {

class SwapChainTest : public VulkanTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("varne swap chain", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        VulkanTest::SetUp();
    }
    void TearDown() override {
        swapChain.reset();
        renderSemaphore.reset();
        acquireSemaphore.reset();
        framebuffers.clear();
        VulkanTest::TearDown();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    void makeSwapChain(uint32_t textureCount) {
        RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = device->getCapabilities().preferredSwapChainFormat;
        desc.textureCount = textureCount;
        swapChain = queue->createSwapChain(desc);
        acquireSemaphore = device->createCommandSemaphore();
        renderSemaphore = device->createCommandSemaphore();
    }

    VkSurfaceCapabilitiesKHR surfaceCapabilities() {
        VkSurfaceCapabilitiesKHR caps{};
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vkDevice().physicalDevice,
                                                  static_cast<VulkanSwapChain *>(swapChain.get())->surface, &caps);
        return caps;
    }

    // Acquires, clears and presents one frame.
    bool presentFrame(RenderColor color) {
        uint32_t index = 0;
        if (!swapChain->acquireTexture(acquireSemaphore.get(), &index)) return false;
        RenderTexture *texture = swapChain->getTexture(index);
        framebuffers.clear();
        const RenderTexture *attachments[] = {texture};
        RenderFramebufferDesc fbDesc;
        fbDesc.colorAttachments = attachments;
        fbDesc.colorAttachmentsCount = 1;
        framebuffers.push_back(device->createFramebuffer(fbDesc));
        list->begin();
        RenderTextureBarrier toColor{texture, RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list->setFramebuffer(framebuffers.back().get());
        list->clearColor(0, color);
        RenderTextureBarrier toPresent{texture, RenderTextureLayout::PRESENT};
        list->barriers(RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        list->end();
        const RenderCommandList *lists[] = {list.get()};
        RenderCommandSemaphore *wait = acquireSemaphore.get();
        RenderCommandSemaphore *signal = renderSemaphore.get();
        queue->executeCommandLists(lists, 1, &wait, 1, &signal, 1, fence.get());
        RenderCommandSemaphore *presentWait = renderSemaphore.get();
        const bool presented = swapChain->present(index, &presentWait, 1);
        queue->waitForCommandFence(fence.get());
        return presented;
    }

    bool waitForWindowSize(int w, int h) {
        for (int i = 0; i < 100; ++i) {
            SDL_PumpEvents();
            uint32_t cw = 0, ch = 0;
            VulkanSwapChain::sdlClientSize(window, cw, ch);
            if (int(cw) == w && int(ch) == h) return true;
            SDL_Delay(10);
        }
        return false;
    }

    SDL_Window *window = nullptr;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::unique_ptr<RenderCommandSemaphore> acquireSemaphore, renderSemaphore;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
};

TEST_F(SwapChainTest, ARequestForTwoImagesGetsWhatTheSurfaceAllows) {
    makeSwapChain(2);
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    const VkSurfaceCapabilitiesKHR caps = surfaceCapabilities();
    const uint32_t expected = vk::swapChainTextureCount(2, caps.minImageCount, caps.maxImageCount);
    EXPECT_GE(swapChain->getTextureCount(), expected);
    EXPECT_GE(swapChain->getTextureCount(), caps.minImageCount);
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    EXPECT_EQ(swapChain->getWindow(), window);
    EXPECT_EQ(swapChain->getRefreshRate(), 0u);  // no display timing on lavapipe
    EXPECT_TRUE(swapChain->reservedFlag());
    EXPECT_EQ(swapChain->reservedValueA(), 0u);
    auto *texture = static_cast<VulkanTexture *>(swapChain->getTexture(0));
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->ownership);
    EXPECT_EQ(texture->textureLayout, RenderTextureLayout::UNKNOWN);
}

TEST_F(SwapChainTest, AcquireClearAndPresentSeveralFrames) {
    makeSwapChain(3);
    ASSERT_TRUE(swapChain->resize());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(presentFrame(RenderColor{float(i) / 4, 0, 0, 1})) << "frame " << i;
    swapChain->wait();  // present wait is off here: returns at once
}

TEST_F(SwapChainTest, ResizeFollowsTheWindowAndTexturesStartOverInUnknownLayout) {
    makeSwapChain(2);
    ASSERT_TRUE(swapChain->resize());
    ASSERT_TRUE(presentFrame(RenderColor{0, 1, 0, 1}));
    SDL_SetWindowSize(window, 200, 100);
    ASSERT_TRUE(waitForWindowSize(200, 100));
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getWidth(), 200u);
    EXPECT_EQ(swapChain->getHeight(), 100u);
    EXPECT_EQ(static_cast<VulkanTexture *>(swapChain->getTexture(0))->textureLayout, RenderTextureLayout::UNKNOWN);
    EXPECT_FALSE(swapChain->needsResize());
    ASSERT_TRUE(presentFrame(RenderColor{0, 0, 1, 1}));
}

TEST_F(SwapChainTest, VsyncOffTakesEffectAtTheNextResize) {
    makeSwapChain(2);
    ASSERT_TRUE(swapChain->resize());
    auto *vs = static_cast<VulkanSwapChain *>(swapChain.get());
    swapChain->setVsyncEnabled(false);
    if (vs->immediatePresentModeSupported) {
        EXPECT_TRUE(swapChain->needsResize());
        EXPECT_TRUE(swapChain->isVsyncEnabled());  // still the mode in use
        ASSERT_TRUE(swapChain->resize());
        EXPECT_FALSE(swapChain->isVsyncEnabled());
        ASSERT_TRUE(presentFrame(RenderColor{}));
    } else {
        EXPECT_FALSE(swapChain->needsResize());
        EXPECT_TRUE(swapChain->isVsyncEnabled());
    }
    swapChain->setVsyncEnabled(true);
    if (swapChain->needsResize()) {
        ASSERT_TRUE(swapChain->resize());
    }
    EXPECT_TRUE(swapChain->isVsyncEnabled());
}

TEST_F(SwapChainTest, AZeroSizeWindowMakesResizeFail) {
    makeSwapChain(2);
    auto *vs = static_cast<VulkanSwapChain *>(swapChain.get());
    vs->clientSizeQuery = [](RenderWindow, uint32_t &w, uint32_t &h) { w = 0; h = 0; };  // a minimised window
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
    uint32_t index = 0;
    EXPECT_FALSE(swapChain->acquireTexture(acquireSemaphore.get(), &index));  // no swap chain yet
    vs->clientSizeQuery = &VulkanSwapChain::sdlClientSize;
    EXPECT_TRUE(swapChain->resize());
}

}  // namespace
}  // namespace varne::testing
