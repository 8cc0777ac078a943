// Swap chains on an SDL window's Vulkan surface.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "varne/vulkan/vulkan_backend.hpp"

namespace varne {

namespace {
// The description's window-system guard, held for a scope (nothing without a guard).
class WindowSystemCalls {
public:
    // Locking in the constructor and unlocking in the destructor ties the guard to a scope, so the
    // many early returns below cannot leave it locked. Callers make one of these first and then
    // ask lost(), so the answer holds for the driver calls that follow in the same scope.
    explicit WindowSystemCalls(RenderWindowSystemGuard *windowSystemGuard) : guard(windowSystemGuard) {
        if (guard != nullptr) guard->lock();
    }
    ~WindowSystemCalls() {
        if (guard != nullptr) guard->unlock();
    }
    // A copy would unlock the same guard a second time.
    WindowSystemCalls(const WindowSystemCalls &) = delete;
    WindowSystemCalls &operator=(const WindowSystemCalls &) = delete;
    // Once lost, nothing may call into the window system.
    bool lost() const { return guard != nullptr && guard->lost(); }

private:
    RenderWindowSystemGuard *guard;
};
}  // namespace

// Makes the surface and picks the alpha mode, image count and surface format, but no swap chain:
// resize() builds that. Each early return leaves the object unregistered with its queue, and
// resize() refuses to work while the surface is null or the format undefined.
VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue *queue, const RenderSwapChainDesc &swapDesc)
    : desc(swapDesc), commandQueue(queue) {
    // The driver's window-system calls (the surface, the swap chain's presents) use the window's
    // own connection: made under the description's guard, and none once the connection is lost.
    const WindowSystemCalls windowSystem(desc.windowSystemGuard);
    if (windowSystem.lost()) return;
    VulkanDevice *device = commandQueue->device;
    VkInstance instance = device->renderInterface->instance;
    if (desc.window == nullptr || SDL_Vulkan_CreateSurface(desc.window, instance, &surface) != SDL_TRUE) {
        std::fprintf(stderr, "SDL_Vulkan_CreateSurface failed: %s\n", desc.window ? SDL_GetError() : "no window");
        // A null surface tells the destructor that there is nothing to destroy and makes resize()
        // return false.
        surface = VK_NULL_HANDLE;
        return;
    }
    VkBool32 supported = VK_FALSE;
    // Present support depends on the pair of queue family and surface, so it can only be asked
    // once the surface exists.
    VkResult res = vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, commandQueue->familyIndex, surface,
                                                        &supported);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkGetPhysicalDeviceSurfaceSupportKHR", res);
        return;
    }
    if (!supported) {
        std::fprintf(stderr, "Command queue does not support present.\n");
        return;
    }
    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &caps);
    // Opaque is preferred because the window then ignores the alpha in the images; inherit leaves
    // blending to the window system.
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    } else if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    } else {
        std::fprintf(stderr, "No known supported alpha compositing mode\n");
        return;
    }
    // Fits the requested count to the surface's limits: 2 requested with a minimum of 3 and no
    // maximum becomes 3.
    desc.textureCount = vk::swapChainTextureCount(desc.textureCount, caps.minImageCount, caps.maxImageCount);

    // Vulkan lists are read in two calls: the first, with a null array, gives the count, and the
    // second fills a vector of that size.
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &count, formats.data());
    count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &count, modes.data());
    for (VkPresentModeKHR m : modes) {
        immediatePresentModeSupported |= m == VK_PRESENT_MODE_IMMEDIATE_KHR;
        mailboxPresentModeSupported |= m == VK_PRESENT_MODE_MAILBOX_KHR;
    }
    const VkFormat wanted = vk::toVk(desc.format);
    // Only the format is compared. The first match wins and brings its colour space along, which
    // resize() passes to the driver.
    auto it = std::find_if(formats.begin(), formats.end(), [&](const VkSurfaceFormatKHR &f) { return f.format == wanted; });
    if (it == formats.end()) {
        std::fprintf(stderr, "No compatible surface formats were found.\n");
        return;
    }
    pickedSurfaceFormat = *it;
    // Starts with FIFO, the one present mode Vulkan requires of surfaces that can present.
    setVsyncEnabled(true);
    commandQueue->swapChains.insert(this);
}

// Tears down in the order Vulkan demands: image views, then the swap chain, then the surface it
// was made for. The guard stays held throughout.
VulkanSwapChain::~VulkanSwapChain() {
    // Once the connection is lost the driver's calls on it return at once.
    const WindowSystemCalls windowSystem(desc.windowSystemGuard);
    releaseSwapChain();
    VulkanDevice *device = commandQueue->device;
    if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(device->renderInterface->instance, surface, nullptr);
    commandQueue->swapChains.erase(this);
    textures.clear();
}

namespace {
// Presents still queued use the swap chain's images and wait semaphores: let them finish first.
void waitForPresents(VulkanCommandQueue *queue) {
    if (queue->queue == nullptr || queue->queue->vk == VK_NULL_HANDLE) return;
    // Vulkan wants one thread at a time on a queue. present() takes the same mutex, so a wait and
    // a present cannot overlap.
    std::lock_guard<std::mutex> lock(*queue->queue->mutex);
    VkResult res = vkQueueWaitIdle(queue->queue->vk);
    // A failed wait is recorded and printed, and the caller still goes on to destroy the swap
    // chain.
    if (res != VK_SUCCESS) {
        queue->device->noteResult("vkQueueWaitIdle", res);
        reportVulkanError("vkQueueWaitIdle", res);
    }
}
}  // namespace

// Views go first because they refer to images that vanish with the swap chain. Setting vk to null
// makes isEmpty() and needsResize() return true and makes a second call skip the destroy. The
// texture objects stay in the vector until resize() or the destructor clears it.
void VulkanSwapChain::releaseSwapChain() {
    for (auto &t : textures) t->releaseImageView();
    if (vk != VK_NULL_HANDLE) {
        waitForPresents(commandQueue);
        vkDestroySwapchainKHR(commandQueue->device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
}

// Gives the size in pixels, which can differ from the window's logical size on high-density
// displays. A null or minimized window gives 0 by 0, which resize() takes as nothing to build.
void VulkanSwapChain::sdlClientSize(RenderWindow window, uint32_t &w, uint32_t &h) {
    int iw = 0, ih = 0;
    if (window != nullptr) {
        const Uint32 flags = SDL_GetWindowFlags(window);
        if ((flags & SDL_WINDOW_MINIMIZED) == 0) SDL_Vulkan_GetDrawableSize(window, &iw, &ih);
    }
    w = static_cast<uint32_t>(std::max(iw, 0));
    h = static_cast<uint32_t>(std::max(ih, 0));
}

// Builds a swap chain for the window's current size and wraps its images as textures. It returns
// false without touching the present swap chain when the window has no area or the connection is
// lost.
bool VulkanSwapChain::resize() {
    if (surface == VK_NULL_HANDLE || pickedSurfaceFormat.format == VK_FORMAT_UNDEFINED) return false;
    VulkanDevice *device = commandQueue->device;
    uint32_t w = 0, h = 0;
    clientSizeQuery(desc.window, w, h);
    if (w == 0 || h == 0) return false;
    const WindowSystemCalls windowSystem(desc.windowSystemGuard);
    if (windowSystem.lost()) return false;
    width = w;
    height = h;
    // These views belong to the old images, which are about to be destroyed.
    for (auto &t : textures) t->releaseImageView();

    VkSurfaceCapabilitiesKHR caps;
    VkResult res = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &caps);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", res);
        return false;
    }
    // Keeps the extent within the surface's limits: a width of 800 with limits 1 and 640 becomes
    // 640. The upper bound is raised to at least the minimum, since std::clamp is undefined for a
    // reversed range.
    width = std::clamp(width, caps.minImageExtent.width, std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
    height = std::clamp(height, caps.minImageExtent.height, std::max(caps.minImageExtent.height, caps.maxImageExtent.height));

    createInfo = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    createInfo.surface = surface;
    // This is a minimum: the driver may create more images, which is why the count is read back
    // below.
    createInfo.minImageCount = desc.textureCount;
    createInfo.imageFormat = pickedSurfaceFormat.format;
    createInfo.imageColorSpace = pickedSurfaceFormat.colorSpace;
    createInfo.imageExtent = {width, height};
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    createInfo.compositeAlpha = pickedAlphaFlag;
    createInfo.presentMode = requestedPresentMode;
    createInfo.clipped = VK_TRUE;
    // Naming the old swap chain lets the driver reuse its resources. It is null on the first call,
    // and the old one must still be destroyed afterwards.
    createInfo.oldSwapchain = vk;
    VkSwapchainKHR made = VK_NULL_HANDLE;
    res = vkCreateSwapchainKHR(device->vk, &createInfo, nullptr, &made);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateSwapchainKHR", res);
        device->noteResult("vkCreateSwapchainKHR", res);
        return false;
    }
    // Updated only after success, so a failed attempt leaves a pending mode change visible to
    // needsResize().
    presentMode = requestedPresentMode;
    if (vk != VK_NULL_HANDLE) {
        // The old swap chain may still have presents queued, so it goes only once the queue is
        // idle.
        waitForPresents(commandQueue);
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
    }
    vk = made;

    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, nullptr);
    if (imageCount < desc.textureCount) {
        releaseSwapChain();
        std::fprintf(stderr, "Image count differs from the texture count.\n");
        return false;
    }
    // Takes over the driver's number: if 2 were asked for and 3 made, there are 3 textures, and
    // the next resize() asks for 3.
    desc.textureCount = imageCount;
    std::vector<VkImage> images(imageCount);
    res = vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, images.data());
    if (res != VK_SUCCESS) {
        releaseSwapChain();
        reportVulkanError("vkGetSwapchainImagesKHR", res);
        return false;
    }
    // Destroys the old wrappers, so pointers handed out by getTexture() before this call become
    // invalid.
    textures.clear();
    for (uint32_t i = 0; i < imageCount; ++i) {
        auto t = std::make_unique<VulkanTexture>();
        t->vk = images[i];
        t->device = device;
        // The images belong to the swap chain and are freed with it, not by the texture.
        t->ownership = false;
        // New images have no defined contents or layout yet; UNKNOWN maps to
        // VK_IMAGE_LAYOUT_UNDEFINED.
        t->textureLayout = RenderTextureLayout::UNKNOWN;
        t->desc = RenderTextureDesc::ColorTarget(width, height, desc.format);
        t->imageFormat = pickedSurfaceFormat.format;
        t->imageSubresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        t->createImageView(pickedSurfaceFormat.format);
        textures.push_back(std::move(t));
    }
    return true;
}

// True when there is no swap chain, the window's size differs from the built one, or
// setVsyncEnabled() asked for another mode. A minimized window reports 0 by 0 and can also give
// true, though resize() then returns false.
bool VulkanSwapChain::needsResize() const {
    if (vk == VK_NULL_HANDLE) return true;
    uint32_t w = 0, h = 0;
    clientSizeQuery(desc.window, w, h);
    if (w != width || h != height) return true;
    return requestedPresentMode != presentMode;
}

// Records a request only; the mode changes when resize() next succeeds. Without immediate mode,
// turning vsync off still gives FIFO.
void VulkanSwapChain::setVsyncEnabled(bool enabled) {
    requestedPresentMode = (enabled || !immediatePresentModeSupported) ? VK_PRESENT_MODE_FIFO_KHR
                                                                       : VK_PRESENT_MODE_IMMEDIATE_KHR;
}

// Answers for the mode in use, so it can stay true after setVsyncEnabled(false) until the resize.
bool VulkanSwapChain::isVsyncEnabled() const {
    return presentMode == VK_PRESENT_MODE_FIFO_KHR || presentMode == VK_PRESENT_MODE_MAILBOX_KHR;
}

// The swap chain keeps ownership of the returned texture; an index past the end gives null.
RenderTexture *VulkanSwapChain::getTexture(uint32_t textureIndex) {
    return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
}

bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore *signalSemaphore, uint32_t *textureIndex) {
    if (vk == VK_NULL_HANDLE || textureIndex == nullptr) return false;
    const auto *s = static_cast<const VulkanCommandSemaphore *>(signalSemaphore);
    const VkSemaphore semaphore = s != nullptr ? s->vk : VK_NULL_HANDLE;
    if (semaphore == VK_NULL_HANDLE) return false;  // the acquire needs something to signal
    VkResult res;
    {
        const WindowSystemCalls windowSystem(desc.windowSystemGuard);
        if (windowSystem.lost()) return false;
        // Waits without a timeout for an image, with the guard held. The semaphore is signalled
        // once the image is ready for use.
        res = vkAcquireNextImageKHR(commandQueue->device->vk, vk, UINT64_MAX, semaphore, VK_NULL_HANDLE, textureIndex);
    }
    commandQueue->device->noteResult("vkAcquireNextImageKHR", res);
    // Suboptimal still delivers an image and signals the semaphore, so it counts as success; an
    // out-of-date swap chain gives false.
    return res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR;
}

bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore **waitSemaphores, uint32_t waitSemaphoreCount) {
    if (vk == VK_NULL_HANDLE || commandQueue->queue == nullptr) return false;
    // Reused between calls on the same thread, so its memory is not allocated anew for each frame.
    thread_local std::vector<VkSemaphore> waits;
    waits.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; ++i) {
        const auto *s = static_cast<const VulkanCommandSemaphore *>(waitSemaphores[i]);
        if (s != nullptr && s->vk != VK_NULL_HANDLE) waits.push_back(s->vk);
    }
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    info.pWaitSemaphores = waits.empty() ? nullptr : waits.data();
    info.swapchainCount = 1;
    info.pSwapchains = &vk;
    info.pImageIndices = &textureIndex;
    VkPresentIdKHR presentId{VK_STRUCTURE_TYPE_PRESENT_ID_KHR};
    // Present ids exist only when both the description and the device allow them; wait() tests the
    // same two conditions. Ids must grow from one present to the next, and 0 means no id.
    if (desc.presentWaitEnabled && commandQueue->device->capabilities.presentWait) {
        currentPresentId++;
        presentId.swapchainCount = 1;
        presentId.pPresentIds = &currentPresentId;
        info.pNext = &presentId;
    }
    VkResult res;
    {
        const WindowSystemCalls windowSystem(desc.windowSystemGuard);
        if (windowSystem.lost()) return false;
        // The window-system guard is taken before the queue mutex, the same order as in resize()
        // and the destructor. Reversing it in one place could deadlock.
        std::lock_guard<std::mutex> lock(*commandQueue->queue->mutex);
        res = vkQueuePresentKHR(commandQueue->queue->vk, &info);
    }
    commandQueue->device->noteResult("vkQueuePresentKHR", res);
    return res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR;
}

// Holds the caller back until an earlier present has reached the display, which limits how many
// frames are in flight.
void VulkanSwapChain::wait() {
    if (vk == VK_NULL_HANDLE || !desc.presentWaitEnabled || !commandQueue->device->capabilities.presentWait) return;
    const uint64_t presentId = vk::presentIdToWaitFor(currentPresentId, desc.maxFrameLatency);
    if (presentId == 0) return;
    // The timeout is in nanoseconds, here 100 ms. On a timeout the method simply returns, with the
    // result passed to noteResult().
    VkResult res = vkWaitForPresentKHR(commandQueue->device->vk, vk, presentId, 100000000ull);
    commandQueue->device->noteResult("vkWaitForPresentKHR", res);
}

bool VulkanSwapChain::isEmpty() const { return vk == VK_NULL_HANDLE || width == 0 || height == 0; }

uint32_t VulkanSwapChain::getRefreshRate() const {
    if (vk == VK_NULL_HANDLE || !commandQueue->device->capabilities.displayTiming) return 0;
    VkRefreshCycleDurationGOOGLE duration{};
    VkResult res = vkGetRefreshCycleDurationGOOGLE(commandQueue->device->vk, vk, &duration);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkGetRefreshCycleDurationGOOGLE", res);
        return 0;
    }
    // Guards the division below.
    if (duration.refreshDuration == 0) return 0;
    // Turns nanoseconds per refresh into whole hertz: 16666667 ns gives about 59.9999988, rounded
    // to 60.
    return static_cast<uint32_t>(std::lround(1e9 / double(duration.refreshDuration)));
}

}  // namespace varne
