// Command queues (on shared hardware queues), fences, semaphores and memory pools.
#include <cstdio>

#include "varne/vulkan/vulkan_backend.hpp"

namespace varne {

// Registers this object on one hardware queue of its family. Several VulkanCommandQueue objects
// can share that queue, so virtualQueues records who uses it and the destructor takes this entry
// out again.
VulkanCommandQueue::VulkanCommandQueue(VulkanDevice *dev, RenderCommandListType listType)
    : device(dev), type(listType) {
    familyIndex = device->familyIndexFor(type);
    auto &queues = device->queueFamilies[familyIndex].queues;
    // A family without queues leaves the queue pointer unset; executeCommandLists and the
    // destructor both test it for null and then skip their work.
    if (queues.empty()) return;
    std::vector<size_t> counts;
    counts.reserve(queues.size());
    // One count per hardware queue, in the same order, so the picked index is valid for queues as
    // well. With 2, 0 and 1 registered users the picker sees {2, 0, 1}.
    for (const VulkanQueue &q : queues) counts.push_back(q.virtualQueues.size());
    queueIndex = vk::pickHardwareQueue(counts);
    queue = &queues[queueIndex];
    // The first user creates the mutex and later users find it, so everyone sharing the VkQueue
    // locks the same one.
    if (!queue->mutex) queue->mutex = std::make_unique<std::mutex>();
    queue->virtualQueues.insert(this);
}

VulkanCommandQueue::~VulkanCommandQueue() {
    if (queue != nullptr) queue->virtualQueues.erase(this);
    swapChains.clear();
}

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
    return std::make_unique<VulkanCommandList>(this);
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc &desc) {
    return std::make_unique<VulkanSwapChain>(this, desc);
}

// Gathers the native handles of all arguments into flat arrays and hands them over as a single
// batch. A failed submission is reported here, not returned, so the caller gets no result to
// check.
void VulkanCommandQueue::executeCommandLists(const RenderCommandList *const *commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore *const *waitSemaphores,
                                             uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore *const *signalSemaphores,
                                             uint32_t signalSemaphoreCount, RenderCommandFence *signalFence) {
    // Kept per thread so repeated submissions reuse the storage and threads never share it. They
    // still hold the handles of the previous call, hence the clearing before anything else.
    thread_local std::vector<VkCommandBuffer> commandBuffers;
    thread_local std::vector<VkSemaphore> waits;
    thread_local std::vector<VkPipelineStageFlags> waitStages;
    thread_local std::vector<VkSemaphore> signals;
    commandBuffers.clear();
    waits.clear();
    waitStages.clear();
    signals.clear();
    if (queue == nullptr || queue->vk == VK_NULL_HANDLE) return;

    // Objects whose native creation failed are left out: the driver never sees a null handle.
    for (uint32_t i = 0; i < waitSemaphoreCount; ++i) {
        const auto *s = static_cast<const VulkanCommandSemaphore *>(waitSemaphores[i]);
        if (s == nullptr || s->vk == VK_NULL_HANDLE) continue;
        waits.push_back(s->vk);
        // Pushed together with the semaphore, because Vulkan pairs the two arrays by index. Three
        // waits with a null second one give two handles and two masks.
        waitStages.push_back(waitSemaphoreStages);
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; ++i) {
        const auto *s = static_cast<const VulkanCommandSemaphore *>(signalSemaphores[i]);
        if (s != nullptr && s->vk != VK_NULL_HANDLE) signals.push_back(s->vk);
    }
    for (uint32_t i = 0; i < commandListCount; ++i) {
        const auto *l = static_cast<const VulkanCommandList *>(commandLists[i]);
        if (l != nullptr && l->vk != VK_NULL_HANDLE) commandBuffers.push_back(l->vk);
    }

    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    submit.pWaitSemaphores = waits.empty() ? nullptr : waits.data();
    submit.pWaitDstStageMask = waits.empty() ? nullptr : waitStages.data();
    submit.commandBufferCount = static_cast<uint32_t>(commandBuffers.size());
    submit.pCommandBuffers = commandBuffers.empty() ? nullptr : commandBuffers.data();
    submit.signalSemaphoreCount = static_cast<uint32_t>(signals.size());
    submit.pSignalSemaphores = signals.empty() ? nullptr : signals.data();
    const auto *fence = static_cast<const VulkanCommandFence *>(signalFence);
    // A null handle is valid for vkQueueSubmit and means that no fence is signaled.
    const VkFence fenceHandle = fence != nullptr ? fence->vk : VK_NULL_HANDLE;

    VkResult res;
    {
        // Vulkan requires external synchronization of a VkQueue, and other VulkanCommandQueue
        // objects may submit to this one. The arrays are thread-local, so only the submit itself
        // needs the lock.
        std::lock_guard<std::mutex> lock(*queue->mutex);
        res = vkQueueSubmit(queue->vk, 1, &submit, fenceHandle);
    }
    if (res != VK_SUCCESS) {
        device->noteResult("vkQueueSubmit", res);
        reportVulkanError("vkQueueSubmit", res);
    }
}

// Blocks until the fence signals, then resets it for the next submission. Each successful wait
// therefore uses up one signal: isSignaled returns false afterwards, and a second wait without a
// new submission in between would not return.
void VulkanCommandQueue::waitForCommandFence(RenderCommandFence *fence) {
    auto *f = static_cast<VulkanCommandFence *>(fence);
    if (f == nullptr || f->vk == VK_NULL_HANDLE) return;
    VkResult res = vkWaitForFences(device->vk, 1, &f->vk, VK_TRUE, UINT64_MAX);
    if (res == VK_SUCCESS) {
        // Vulkan demands an unsignaled fence at submission. After a failed wait the fence is left
        // as it is.
        vkResetFences(device->vk, 1, &f->vk);
        return;
    }
    device->noteResult("vkWaitForFences", res);
    reportVulkanError("vkWaitForFences", res);
}

VulkanCommandFence::VulkanCommandFence(VulkanDevice *dev) : device(dev) {
    // No flags are set, so the fence starts unsignaled and only a submission can signal it.
    VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkResult res = vkCreateFence(device->vk, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateFence", vk);
}

bool VulkanCommandFence::isSignaled() const {
    // A fence without a native handle counts as signaled, so polling code does not spin forever;
    // waitForCommandFence likewise returns at once.
    if (vk == VK_NULL_HANDLE) return true;
    const VkResult res = vkGetFenceStatus(device->vk, vk);
    if (res == VK_SUCCESS) return true;
    // VK_NOT_READY is the normal answer for pending work. Anything else is an error, which is
    // reported and then also returned as false.
    if (res != VK_NOT_READY) {
        device->noteResult("vkGetFenceStatus", res);
        reportVulkanError("vkGetFenceStatus", res);
    }
    return false;
}

// Vulkan requires that submissions using the fence have completed before it is destroyed; nothing
// here waits for them.
VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) vkDestroyFence(device->vk, vk, nullptr);
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice *dev) : device(dev) {
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkResult res = vkCreateSemaphore(device->vk, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateSemaphore", vk);
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) vkDestroySemaphore(device->vk, vk, nullptr);
}

VulkanPool::VulkanPool(VulkanDevice *dev, const RenderPoolDesc &desc) : device(dev) {
    uint32_t typeIndex = vkmem::NoMemoryType;
    // The mask UINT32_MAX excludes no memory type, so the choice rests on the usage derived from
    // the heap type.
    VkResult res = device->allocator->findMemoryTypeIndex(vk::memoryUsage(desc.heapType), UINT32_MAX, typeIndex);
    if (res != VK_SUCCESS) {
        reportVulkanError("vmaFindMemoryTypeIndex", res);
        return;
    }
    res = device->allocator->createPool(typeIndex, desc.useLinearAlgorithm, desc.minBlockCount, desc.maxBlockCount, vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vmaCreatePool", res);
        // A null vk marks the pool as failed: the destructor skips it, and buffers and textures
        // created from it refuse to allocate.
        vk = nullptr;
    }
}

VulkanPool::~VulkanPool() {
    if (vk != nullptr) device->allocator->destroyPool(vk);
}

// The buffer keeps a plain pointer to this pool. An object is returned even when native creation
// fails; its vk is then null.
std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc &desc) {
    return std::make_unique<VulkanBuffer>(device, this, desc);
}

std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc &desc) {
    return std::make_unique<VulkanTexture>(device, this, desc);
}

}  // namespace varne
