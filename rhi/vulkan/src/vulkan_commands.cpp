// Command lists: one primary command buffer each, with lazily opened render passes.
#include <algorithm>
#include <cstdio>

#include "varne/vulkan/vulkan_backend.hpp"

namespace varne {

namespace {

// Per-thread scratch lists, cleared on every call, so that recording allocates nothing once grown.
struct RecordingScratch {
    // The barrier lists are filled by barriers(), which clears both before use; the other lists
    // likewise belong to the method that fills them, so nothing in them carries over from one call
    // to the next.
    std::vector<VkBufferMemoryBarrier> bufferBarriers;
    std::vector<VkImageMemoryBarrier> imageBarriers;
    std::vector<VkBuffer> vertexBuffers;
    std::vector<VkDeviceSize> vertexOffsets;
    std::vector<VkViewport> viewports;
    std::vector<VkRect2D> scissors;
    // Both lists are filled through fillClearRects(), which clears its output first. An empty list
    // after that call means there is nothing to clear, and the clear methods then skip their
    // Vulkan call.
    std::vector<VkClearRect> colorClearRects;
    std::vector<VkClearRect> depthClearRects;
    std::vector<VkImageCopy> imageCopies;
    std::vector<VkImageResolve> imageResolves;
};
// One instance per thread lets several command lists be recorded on different threads without a
// lock. Sharing it between lists on one thread works because Vulkan reads the arrays during the
// vkCmd call itself, so the contents need not outlive that call.
thread_local RecordingScratch t_scratch;

// An unchecked downcast that keeps null as null. The object must have been made by this back-end;
// follow it with alive() before touching the handle.
const VulkanTexture *asTexture(const RenderTexture *t) { return static_cast<const VulkanTexture *>(t); }
const VulkanBuffer *asBuffer(const RenderBuffer *b) { return static_cast<const VulkanBuffer *>(b); }
// Catches both a null pointer and an object whose Vulkan handle was not made, so that callers can
// drop the command instead of passing a null handle to the driver.
bool alive(const VulkanTexture *t) { return t != nullptr && t->vk != VK_NULL_HANDLE; }
bool alive(const VulkanBuffer *b) { return b != nullptr && b->vk != VK_NULL_HANDLE; }

// Halves the size once per level, rounding down and never going below 1: 1024 at level 3 gives
// 128, 5 at level 1 gives 2, and 256 at level 10 gives 1. The level is capped at 31 because
// shifting a 32-bit value by 32 or more is undefined.
uint32_t mipExtent(uint32_t size, uint32_t level) { return std::max(size >> std::min(level, 31u), 1u); }
// The part of mip level `level` that both textures have.
VkExtent3D commonMipExtent(const VulkanTexture &a, const VulkanTexture &b, uint32_t level) {
    // Taking the smaller base size before the shift gives the same result as comparing the two mip
    // sizes. Widths of 100 and 64 at level 2 give 64 >> 2 = 16.
    return {mipExtent(std::min(a.desc.width, b.desc.width), level), mipExtent(std::min(a.desc.height, b.desc.height), level),
            mipExtent(std::min(a.desc.depth, b.desc.depth), level)};
}

// Turns the caller's rectangles into clear rectangles on array layer 0, clamped to the framebuffer
// size. No rectangles at all means the whole area, whereas a list whose rectangles all clamp to
// nothing leaves the output empty, and the caller then clears nothing.
void fillClearRects(std::vector<VkClearRect> &out, const RenderRect *rects, uint32_t count, uint32_t width,
                    uint32_t height) {
    out.clear();
    if (count == 0 || rects == nullptr) {
        out.push_back({{{0, 0}, {width, height}}, 0, 1});
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VkRect2D r = vk::clampRect(rects[i], static_cast<int32_t>(width), static_cast<int32_t>(height));
        // Vulkan does not accept a clear rectangle of zero width or height, so one that lies
        // wholly outside the framebuffer is dropped here.
        if (r.extent.width == 0 || r.extent.height == 0) continue;
        out.push_back({r, 0, 1});
    }
}

}  // namespace

// Makes a pool for this list alone, then its single command buffer. When the pool cannot be made,
// the constructor stops before the allocation, which needs a valid pool. The queue is kept as a
// plain pointer and must outlive the list, since the destructor still reaches the device through
// it.
VulkanCommandList::VulkanCommandList(VulkanCommandQueue *queue) : commandQueue(queue) {
    VulkanDevice *device = commandQueue->device;
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // This flag is what allows begin() to reset the command buffer on its own; without it, only
    // the whole pool could be reset.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // A command buffer may only be submitted to a queue of the family its pool was made for, so
    // the family follows the type of the owning command queue.
    poolInfo.queueFamilyIndex = device->familyIndexFor(commandQueue->type);
    VkResult res = vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool);
    if (!vulkanMade(res, "vkCreateCommandPool", commandPool)) return;
    VkCommandBufferAllocateInfo allocInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocInfo.commandPool = commandPool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    res = vkAllocateCommandBuffers(device->vk, &allocInfo, &vk);
    vulkanMade(res, "vkAllocateCommandBuffers", vk);
}

// Releases the buffer before the pool it came from, and copes with a constructor that stopped
// halfway by testing each handle. Vulkan requires that the GPU has finished with the command
// buffer by now; nothing here waits for it.
VulkanCommandList::~VulkanCommandList() {
    VulkanDevice *device = commandQueue->device;
    if (vk != VK_NULL_HANDLE) vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    if (commandPool != VK_NULL_HANDLE) vkDestroyCommandPool(device->vk, commandPool, nullptr);
}

// Starts a new recording and discards the previous one. The GPU must have finished with the
// earlier submission, because Vulkan forbids resetting a command buffer that is still pending.
void VulkanCommandList::begin() {
    if (!usable()) return;
    vkResetCommandBuffer(vk, 0);
    VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    // Promises the driver a single submission per recording, so a list has to be recorded again
    // before it is submitted again.
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult res = vkBeginCommandBuffer(vk, &info);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkBeginCommandBuffer", res);
        recording = false;
        return;
    }
    recording = true;
    // A freshly begun command buffer is outside any render pass, so the tracked state has to say
    // so; a stale handle would make the next draw skip opening its pass.
    activeRenderPass = VK_NULL_HANDLE;
}

// Closes the recording. After a successful end the framebuffer and the three pipeline layouts are
// forgotten, so the next recording must set them again before drawing, pushing constants or
// binding descriptor sets.
void VulkanCommandList::end() {
    if (!usable()) return;
    // A primary command buffer cannot be ended inside a render pass, so a pass left open by the
    // last draw or clear is closed first.
    endActiveRenderPass();
    VkResult res = vkEndCommandBuffer(vk);
    recording = false;
    if (res != VK_SUCCESS) {
        reportVulkanError("vkEndCommandBuffer", res);
        return;
    }
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

// Opens the render pass of the target framebuffer if none is open. Draws and attachment clears
// call it just before recording, so setting a framebuffer and then issuing only copies never
// starts a pass. Without a usable framebuffer it does nothing, which is why callers test
// activeRenderPass again afterwards.
void VulkanCommandList::checkActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) return;
    if (targetFramebuffer == nullptr || targetFramebuffer->vk == VK_NULL_HANDLE) return;
    VkRenderPassBeginInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    info.renderPass = targetFramebuffer->renderPass;
    info.framebuffer = targetFramebuffer->vk;
    // The pass covers the whole framebuffer and is given no clear values, so its attachments must
    // not be set to clear on load. Clearing is done by clearColor() and clearDepthStencil() inside
    // the pass.
    info.renderArea = {{0, 0}, {targetFramebuffer->width, targetFramebuffer->height}};
    vkCmdBeginRenderPass(vk, &info, VK_SUBPASS_CONTENTS_INLINE);
    activeRenderPass = targetFramebuffer->renderPass;
}

// Closes the open pass, if there is one, and may be called at any time. Copies, resolves,
// barriers, query resets and acceleration-structure builds call it because Vulkan does not allow
// them inside a render pass such as this one. The next draw or clear opens the pass again.
void VulkanCommandList::endActiveRenderPass() {
    if (activeRenderPass == VK_NULL_HANDLE) return;
    vkCmdEndRenderPass(vk);
    activeRenderPass = VK_NULL_HANDLE;
}

// Gathers all buffer and texture transitions into one vkCmdPipelineBarrier. The source side comes
// from the stages and layout remembered on each resource, and the destination side from the
// arguments. The remembered state changes while recording, not while the GPU runs, so lists that
// touch the same resource must be recorded in the order they are submitted.
void VulkanCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier *bufferBarriers,
                                 uint32_t bufferBarriersCount, const RenderTextureBarrier *textureBarriers,
                                 uint32_t textureBarriersCount) {
    if (!usable()) return;
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) return;
    endActiveRenderPass();
    const RenderDeviceCapabilities &caps = commandQueue->device->capabilities;
    RecordingScratch &s = t_scratch;
    s.bufferBarriers.clear();
    s.imageBarriers.clear();
    // Source stages are joined over all resources of the call, starting from a bit that keeps the
    // mask from being empty. If one buffer was last used by compute and a texture by graphics, the
    // single barrier waits for both sets.
    VkPipelineStageFlags srcStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    for (uint32_t i = 0; i < bufferBarriersCount; ++i) {
        auto *buffer = static_cast<VulkanBuffer *>(bufferBarriers[i].buffer);
        if (!alive(buffer)) continue;
        VkBufferMemoryBarrier b{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
        // The general read and write bits stand for every kind of access the chosen stages can
        // make, so no access mask per usage has to be worked out. The stage masks alone narrow the
        // barrier.
        b.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        // Ignored family indices mean that no queue-family ownership transfer takes place; the
        // barrier orders access and, for images, changes the layout.
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.buffer = buffer->vk;
        b.offset = 0;
        b.size = buffer->desc.size;
        s.bufferBarriers.push_back(b);
        srcStages |= vk::sourceStages(buffer->barrierStages, caps.geometryShader, caps.raytracing);
        // Must come after sourceStages() has read the old value; the next barrier on this buffer
        // will then wait for the stages given now.
        buffer->barrierStages = stages;
    }
    for (uint32_t i = 0; i < textureBarriersCount; ++i) {
        auto *texture = static_cast<VulkanTexture *>(textureBarriers[i].texture);
        if (!alive(texture)) continue;
        VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        b.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        // The old layout has to match the one the image is really in, or its contents are
        // undefined after the transition. It is therefore read from the texture before the new
        // layout is stored below.
        b.oldLayout = vk::toVk(texture->textureLayout);
        b.newLayout = vk::toVk(textureBarriers[i].layout);
        b.image = texture->vk;
        b.subresourceRange.aspectMask = texture->barrierAspect();
        // The barrier spans all mip levels and array layers because the texture tracks one layout
        // for the whole image. A transition of a part would make that single value wrong for the
        // rest.
        b.subresourceRange.baseMipLevel = 0;
        b.subresourceRange.levelCount = texture->desc.mipLevels;
        b.subresourceRange.baseArrayLayer = 0;
        b.subresourceRange.layerCount = texture->desc.arraySize;
        s.imageBarriers.push_back(b);
        srcStages |= vk::sourceStages(texture->barrierStages, caps.geometryShader, caps.raytracing);
        texture->textureLayout = textureBarriers[i].layout;
        texture->barrierStages = stages;
    }
    // Reached with both lists empty when none of the resources was alive. The render pass has been
    // closed by then, but no barrier is recorded.
    if (s.bufferBarriers.empty() && s.imageBarriers.empty()) return;
    const VkPipelineStageFlags dstStages = vk::destinationStages(stages, caps.geometryShader, caps.raytracing);
    vkCmdPipelineBarrier(vk, srcStages, dstStages, 0, 0, nullptr, static_cast<uint32_t>(s.bufferBarriers.size()),
                         s.bufferBarriers.data(), static_cast<uint32_t>(s.imageBarriers.size()), s.imageBarriers.data());
}

void VulkanCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    if (!usable()) return;
    vkCmdDispatch(vk, x, y, z);
}

// Records a ray dispatch whose shader groups lie in one buffer. Each region's address is the
// buffer's device address plus the table offset, the group offset and the start index times the
// stride. Nothing is recorded without ray tracing support or a live table buffer.
void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                  RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo &groups) {
    if (!usable() || !commandQueue->device->capabilities.raytracing) return;
    const auto *table = asBuffer(shaderBindingTable.ref);
    if (!alive(table)) return;
    const uint64_t base = table->getDeviceAddress() + shaderBindingTable.offset;
    auto region = [base](const RenderShaderBindingGroupInfo &g, bool rayGen) {
        VkStridedDeviceAddressRegionKHR r{};
        // An unused group stays a zeroed region, which tells Vulkan that the table has no shaders
        // of that kind.
        if (g.size == 0) return r;
        // With a group offset of 64, a start index of 2 and a stride of 32, the region starts 64 +
        // 2 * 32 = 128 bytes after base. The cast makes the product 64 bits wide before it is
        // added to the address.
        r.deviceAddress = base + g.offset + uint64_t(g.startIndex) * g.stride;
        r.stride = g.stride;
        // Vulkan requires the ray-generation region to hold exactly one record, with its size
        // equal to its stride. The start index above thus picks which ray-generation shader runs.
        r.size = rayGen ? g.stride : g.size;
        return r;
    };
    const VkStridedDeviceAddressRegionKHR rayGen = region(groups.rayGen, true);
    const VkStridedDeviceAddressRegionKHR miss = region(groups.miss, false);
    const VkStridedDeviceAddressRegionKHR hit = region(groups.hitGroup, false);
    const VkStridedDeviceAddressRegionKHR callable = region(groups.callable, false);
    vkCmdTraceRaysKHR(vk, &rayGen, &miss, &hit, &callable, width, height, depth);
}

void VulkanCommandList::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                                      uint32_t startInstance) {
    if (!usable()) return;
    checkActiveRenderPass();
    if (activeRenderPass == VK_NULL_HANDLE) return;  // no usable framebuffer
    vkCmdDraw(vk, vertexCount, instanceCount, startVertex, startInstance);
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                             int32_t baseVertex, uint32_t startInstance) {
    if (!usable()) return;
    checkActiveRenderPass();
    if (activeRenderPass == VK_NULL_HANDLE) return;
    vkCmdDrawIndexed(vk, indexCount, instanceCount, startIndex, baseVertex, startInstance);
}

// Binds the pipeline to the bind point of its own kind, so a compute, a graphics and a ray tracing
// pipeline can be bound side by side. The pipeline layout is not taken from here; it has to be set
// through the matching layout method.
void VulkanCommandList::setPipeline(const RenderPipeline *pipeline) {
    if (!usable() || pipeline == nullptr) return;
    // The checked cast gives null for an object that is not a VulkanPipeline, and the call is then
    // ignored.
    const auto *p = dynamic_cast<const VulkanPipeline *>(pipeline);
    if (p == nullptr || p->nativePipeline() == VK_NULL_HANDLE) return;
    switch (p->type) {
    case VulkanPipeline::Type::Compute: vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_COMPUTE, p->nativePipeline()); break;
    case VulkanPipeline::Type::Graphics: vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, p->nativePipeline()); break;
    case VulkanPipeline::Type::Raytracing:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, p->nativePipeline());
        break;
    default: break;
    }
}

// The three layout setters only remember a pointer and record no command. Push constants and
// descriptor sets look the layout up later, so it must be set before them and must stay alive
// while it is in use here.
void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout *layout) {
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout *>(layout);
}
void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout *layout) {
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout *>(layout);
}
void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout *layout) {
    activeRaytracingPipelineLayout = static_cast<const VulkanPipelineLayout *>(layout);
}

// Shared by the three bind points. The offset counts from the start of the chosen range, and a
// size of 0 means the size of the whole range. For a range at offset 16, an offset of 4 and a size
// of 8 write bytes 20 to 27 of the push-constant block.
void VulkanCommandList::setPushConstants(const VulkanPipelineLayout *layout, VkShaderStageFlags bindPointStages,
                                         uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) {
    if (!usable() || layout == nullptr || layout->vk == VK_NULL_HANDLE || data == nullptr) return;
    if (rangeIndex >= layout->pushConstantRanges.size()) return;
    const VkPushConstantRange &range = layout->pushConstantRanges[rangeIndex];
    const uint32_t bytes = size == 0 ? range.size : size;
    // A range may be declared for stages of several bind points; the update names just those of
    // the calling one. If none are left, the call is dropped, because Vulkan does not accept an
    // empty stage mask.
    const VkShaderStageFlags stages = range.stageFlags & bindPointStages;
    if (stages == 0 || bytes == 0) return;
    vkCmdPushConstants(vk, layout->vk, stages, range.offset + offset, bytes, data);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) {
    setPushConstants(activeComputePipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, rangeIndex, data, offset, size);
}
void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset, uint32_t size) {
    setPushConstants(activeGraphicsPipelineLayout, VK_SHADER_STAGE_ALL_GRAPHICS, rangeIndex, data, offset, size);
}
void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void *data, uint32_t offset,
                                                   uint32_t size) {
    // Vulkan has no single flag for all ray tracing stages as it has for graphics, so the six are
    // listed.
    constexpr VkShaderStageFlags rtStages = VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_ANY_HIT_BIT_KHR |
                                            VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR | VK_SHADER_STAGE_MISS_BIT_KHR |
                                            VK_SHADER_STAGE_INTERSECTION_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    setPushConstants(activeRaytracingPipelineLayout, rtStages, rangeIndex, data, offset, size);
}

// Binds one set at setIndex against the remembered layout, without dynamic offsets. A call made
// before the layout is set, or with a set that has no handle, is ignored and leaves the earlier
// binding in place.
void VulkanCommandList::bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout *layout,
                                          RenderDescriptorSet *descriptorSet, uint32_t setIndex) {
    if (!usable() || layout == nullptr || layout->vk == VK_NULL_HANDLE) return;
    const auto *set = static_cast<const VulkanDescriptorSet *>(descriptorSet);
    if (set == nullptr || set->vk == VK_NULL_HANDLE) return;
    vkCmdBindDescriptorSets(vk, bindPoint, layout->vk, setIndex, 1, &set->vk, 0, nullptr);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet *set, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, set, setIndex);
}
void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet *set, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, set, setIndex);
}
void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet *set, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, activeRaytracingPipelineLayout, set, setIndex);
}

// Checks the view before binding. A view that is refused leaves the previous index buffer bound,
// so later indexed draws still use that one.
void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView *view) {
    if (!usable() || view == nullptr) return;
    const auto *buffer = asBuffer(view->buffer.ref);
    if (!alive(buffer)) return;
    const auto type = vk::indexType(view->format, commandQueue->device->indexTypeUint8);
    if (!type) {
        std::fprintf(stderr, "setIndexBuffer: format %u cannot index on this device.\n",
                     static_cast<unsigned>(view->format));
        return;
    }
    // Vulkan requires the offset to be less than the buffer size, so an offset equal to the size
    // is refused as well.
    if (view->buffer.offset >= buffer->desc.size) {
        std::fprintf(stderr, "setIndexBuffer: offset %llu lies outside the buffer's %llu bytes.\n",
                     static_cast<unsigned long long>(view->buffer.offset),
                     static_cast<unsigned long long>(buffer->desc.size));
        return;
    }
    vkCmdBindIndexBuffer(vk, buffer->vk, view->buffer.offset, *type);
}

void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView *views, uint32_t viewCount,
                                         const RenderInputSlot *) {
    if (!usable() || views == nullptr || viewCount == 0) return;
    VulkanDevice *device = commandQueue->device;
    RecordingScratch &s = t_scratch;
    s.vertexBuffers.clear();
    s.vertexOffsets.clear();
    for (uint32_t i = 0; i < viewCount; ++i) {
        const auto *buffer = asBuffer(views[i].buffer.ref);
        VkBuffer handle = VK_NULL_HANDLE;
        VkDeviceSize offset = views[i].buffer.offset;
        if (alive(buffer) && offset >= buffer->desc.size) {
            // Bound as a missing buffer: nothing past the end is ever read.
            std::fprintf(stderr, "setVertexBuffers: offset %llu lies outside the buffer's %llu bytes.\n",
                         static_cast<unsigned long long>(offset), static_cast<unsigned long long>(buffer->desc.size));
            buffer = nullptr;
        }
        if (alive(buffer)) {
            handle = buffer->vk;
        } else if (device->nullBuffer) {
            handle = static_cast<const VulkanBuffer *>(device->nullBuffer.get())->vk;
            offset = 0;
        } else if (device->nullDescriptorSupported) {
            // The handle stays null here, which the null-descriptor feature permits only together
            // with an offset of 0.
            offset = 0;
        } else {
            return;  // nothing valid to stand in for the missing buffer
        }
        s.vertexBuffers.push_back(handle);
        s.vertexOffsets.push_back(offset);
    }
    vkCmdBindVertexBuffers(vk, startSlot, viewCount, s.vertexBuffers.data(), s.vertexOffsets.data());
}

void VulkanCommandList::setViewports(const RenderViewport *viewports, uint32_t count) {
    if (!usable() || viewports == nullptr || count == 0) return;
    static_assert(sizeof(RenderViewport) == sizeof(VkViewport));
    if (count < 2) {
        // A single viewport is passed through a cast without copying, so RenderViewport must keep
        // the field order of VkViewport: x, y, width, height, minDepth, maxDepth. The assertion
        // above covers the size alone.
        vkCmdSetViewport(vk, 0, 1, reinterpret_cast<const VkViewport *>(viewports));
        return;
    }
    RecordingScratch &s = t_scratch;
    s.viewports.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const RenderViewport &v = viewports[i];
        s.viewports.push_back({v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth});
    }
    vkCmdSetViewport(vk, 0, count, s.viewports.data());
}

void VulkanCommandList::setScissors(const RenderRect *rects, uint32_t count) {
    if (!usable() || rects == nullptr || count == 0) return;
    // The limits come from the framebuffer set at this moment, so setFramebuffer() should come
    // first; a later change does not clamp the scissors again. With no framebuffer the limit is
    // the largest int32_t. For a framebuffer 1280 wide, a rectangle from -10 to 2000 becomes 0 to
    // 1280.
    const int32_t wLimit = targetFramebuffer ? static_cast<int32_t>(targetFramebuffer->width) : 2147483647;
    const int32_t hLimit = targetFramebuffer ? static_cast<int32_t>(targetFramebuffer->height) : 2147483647;
    if (count < 2) {
        const VkRect2D r = vk::clampRect(rects[0], wLimit, hLimit);
        vkCmdSetScissor(vk, 0, 1, &r);
        return;
    }
    RecordingScratch &s = t_scratch;
    s.scissors.clear();
    for (uint32_t i = 0; i < count; ++i) s.scissors.push_back(vk::clampRect(rects[i], wLimit, hLimit));
    vkCmdSetScissor(vk, 0, count, s.scissors.data());
}

// Ends the pass of the previous framebuffer, even when the same one is set again, and leaves the
// new pass to the next draw or clear. Null is accepted: draws and clears are then skipped until a
// framebuffer is set.
void VulkanCommandList::setFramebuffer(const RenderFramebuffer *framebuffer) {
    if (!usable()) return;
    endActiveRenderPass();
    targetFramebuffer = static_cast<const VulkanFramebuffer *>(framebuffer);
}

void VulkanCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    if (!usable()) return;
    vkCmdSetDepthBias(vk, depthBias, depthBiasClamp, slopeScaledDepthBias);
}

// Clears through vkCmdClearAttachments, which is valid only inside a render pass; hence the pass
// is opened first, as for a draw. The attachment index counts the colour attachments of the
// subpass.
void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor color, const RenderRect *rects,
                                   uint32_t count) {
    if (!usable()) return;
    checkActiveRenderPass();
    if (activeRenderPass == VK_NULL_HANDLE) return;
    RecordingScratch &s = t_scratch;
    // The framebuffer needs no null test here: a pass is opened only from targetFramebuffer, and
    // setFramebuffer() closes it before changing the pointer.
    fillClearRects(s.colorClearRects, rects, count, targetFramebuffer->width, targetFramebuffer->height);
    if (s.colorClearRects.empty()) return;
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color = {{color.r, color.g, color.b, color.a}};
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(s.colorClearRects.size()), s.colorClearRects.data());
}

void VulkanCommandList::clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                          const RenderRect *rects, uint32_t count) {
    if (!usable() || (!clearDepth && !clearStencil)) return;
    checkActiveRenderPass();
    if (activeRenderPass == VK_NULL_HANDLE) return;
    RecordingScratch &s = t_scratch;
    fillClearRects(s.depthClearRects, rects, count, targetFramebuffer->width, targetFramebuffer->height);
    if (s.depthClearRects.empty()) return;
    // The aspect mask starts empty and gains just the parts asked for. Both values are always
    // filled in, but Vulkan ignores the one whose aspect is not in the mask, so clearing depth
    // alone keeps the stencil.
    VkClearAttachment attachment{};
    if (clearDepth) attachment.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (clearStencil) attachment.aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
    attachment.clearValue.depthStencil = {depthValue, stencilValue};
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(s.depthClearRects.size()), s.depthClearRects.data());
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dst, RenderBufferReference src, uint64_t size) {
    if (!usable()) return;
    const auto *d = asBuffer(dst.ref);
    const auto *sb = asBuffer(src.ref);
    if (!alive(d) || !alive(sb) || size == 0) return;
    // Each offset is compared first, so that the subtraction after it cannot wrap below zero;
    // adding offset and size instead could overflow. For a 256-byte source with offset 200 and
    // size 100, 100 is more than the 56 bytes left and the copy is refused.
    if (src.offset > sb->desc.size || size > sb->desc.size - src.offset || dst.offset > d->desc.size ||
        size > d->desc.size - dst.offset) {
        std::fprintf(stderr, "copyBufferRegion: %llu bytes from offset %llu to offset %llu lie outside the buffers.\n",
                     static_cast<unsigned long long>(size), static_cast<unsigned long long>(src.offset),
                     static_cast<unsigned long long>(dst.offset));
        return;
    }
    // Closed only after the checks, so that a refused copy does not interrupt the current render
    // pass.
    endActiveRenderPass();
    VkBufferCopy region{src.offset, dst.offset, size};
    vkCmdCopyBuffer(vk, sb->vk, d->vk, 1, &region);
}

// Chooses the Vulkan command by the kinds of the two locations: image to buffer, buffer to image,
// or otherwise image to image. Images are used in their tracked layout, so barriers() must already
// have moved them to one that allows the transfer. Each copy touches one mip level and one array
// layer.
void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation &dst, const RenderTextureCopyLocation &src,
                                          uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox *srcBox) {
    if (!usable()) return;
    auto rowLength = [](const RenderTextureCopyLocation &l) {
        const auto &f = l.placedFootprint;
        // Vulkan counts the row length in texels, and for 4x4 block formats it must be a multiple
        // of 4: a width of 10 becomes 12. Zero stays zero, which Vulkan reads as tightly packed
        // rows.
        return isBlockCompressed(f.format) ? static_cast<uint32_t>(vk::roundUp(f.rowWidth, 4)) : f.rowWidth;
    };
    auto imageHeight = [](const RenderTextureCopyLocation &l) {
        const auto &f = l.placedFootprint;
        return isBlockCompressed(f.format) ? static_cast<uint32_t>(vk::roundUp(f.height, 4)) : f.height;
    };
    if (dst.type == RenderTextureCopyType::PLACED_FOOTPRINT && src.type == RenderTextureCopyType::SUBRESOURCE) {
        const auto *buffer = asBuffer(dst.buffer);
        const auto *texture = asTexture(src.texture);
        if (!alive(buffer) || !alive(texture)) return;
        endActiveRenderPass();
        VkBufferImageCopy region{};
        region.bufferOffset = dst.placedFootprint.offset;
        region.bufferRowLength = rowLength(dst);
        region.bufferImageHeight = imageHeight(dst);
        region.imageSubresource = {texture->barrierAspect(), src.subresource.mipLevel, src.subresource.arrayIndex, 1};
        // The box supplies just the starting corner in the image; the extent comes from the
        // footprint of the destination buffer.
        region.imageOffset = srcBox ? VkOffset3D{srcBox->left, srcBox->top, srcBox->front} : VkOffset3D{0, 0, 0};
        region.imageExtent = {dst.placedFootprint.width, dst.placedFootprint.height, dst.placedFootprint.depth};
        vkCmdCopyImageToBuffer(vk, texture->vk, vk::toVk(texture->textureLayout), buffer->vk, 1, &region);
    } else if (dst.type == RenderTextureCopyType::SUBRESOURCE && src.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto *texture = asTexture(dst.texture);
        const auto *buffer = asBuffer(src.buffer);
        if (!alive(buffer) || !alive(texture)) return;
        endActiveRenderPass();
        VkBufferImageCopy region{};
        region.bufferOffset = src.placedFootprint.offset;
        region.bufferRowLength = rowLength(src);
        region.bufferImageHeight = imageHeight(src);
        region.imageSubresource = {texture->barrierAspect(), dst.subresource.mipLevel, dst.subresource.arrayIndex, 1};
        region.imageOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        region.imageExtent = {src.placedFootprint.width, src.placedFootprint.height, src.placedFootprint.depth};
        vkCmdCopyBufferToImage(vk, buffer->vk, texture->vk, vk::toVk(texture->textureLayout), 1, &region);
    } else {
        const auto *dt = asTexture(dst.texture);
        const auto *st = asTexture(src.texture);
        if (!alive(dt) || !alive(st)) return;
        endActiveRenderPass();
        VkImageCopy region{};
        region.srcSubresource = {st->barrierAspect(), src.subresource.mipLevel, src.subresource.arrayIndex, 1};
        region.srcOffset = srcBox ? VkOffset3D{srcBox->left, srcBox->top, srcBox->front} : VkOffset3D{0, 0, 0};
        region.dstSubresource = {dt->barrierAspect(), dst.subresource.mipLevel, dst.subresource.arrayIndex, 1};
        region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        if (srcBox) {
            // An inverted box gives 0 rather than a huge unsigned number: left 20 and right 10
            // would otherwise turn -10 into 4294967286.
            region.extent = {static_cast<uint32_t>(std::max(srcBox->right - srcBox->left, 0)),
                             static_cast<uint32_t>(std::max(srcBox->bottom - srcBox->top, 0)),
                             static_cast<uint32_t>(std::max(srcBox->back - srcBox->front, 0))};
        } else {
            // Without a box the whole source mip level is copied, so the extent is derived from
            // the source's level and not from its base size: a width of 256 at level 3 copies 32
            // texels.
            region.extent = {mipExtent(st->desc.width, src.subresource.mipLevel),
                             mipExtent(st->desc.height, src.subresource.mipLevel),
                             mipExtent(st->desc.depth, src.subresource.mipLevel)};
        }
        vkCmdCopyImage(vk, st->vk, vk::toVk(st->textureLayout), dt->vk, vk::toVk(dt->textureLayout), 1, &region);
    }
}

void VulkanCommandList::copyBuffer(const RenderBuffer *dstBuffer, const RenderBuffer *srcBuffer) {
    if (!usable()) return;
    const auto *d = asBuffer(dstBuffer);
    const auto *s = asBuffer(srcBuffer);
    if (!alive(d) || !alive(s)) return;
    endActiveRenderPass();
    // The destination's size, but never past the end of a smaller source.
    VkBufferCopy region{0, 0, std::min(d->desc.size, s->desc.size)};
    // Vulkan does not accept a copy region of zero bytes, so an empty buffer on either side ends
    // the call here.
    if (region.size == 0) return;
    vkCmdCopyBuffer(vk, s->vk, d->vk, 1, &region);
}

void VulkanCommandList::copyTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) {
    if (!usable()) return;
    const auto *d = asTexture(dstTexture);
    const auto *s = asTexture(srcTexture);
    if (!alive(d) || !alive(s)) return;
    endActiveRenderPass();
    RecordingScratch &scratch = t_scratch;
    scratch.imageCopies.clear();
    // Every level of the destination, but never a level or a texel the source does not have.
    const uint32_t levels = std::min(d->desc.mipLevels, s->desc.mipLevels);
    // Builds one region per shared level and copies them all with one command. A 512x512
    // destination with 10 levels and a 256x256 source with 9 give 9 regions, the first of them
    // 256x256.
    for (uint32_t i = 0; i < levels; ++i) {
        VkImageCopy region{};
        region.srcSubresource = {s->barrierAspect(), i, 0, 1};
        region.dstSubresource = {d->barrierAspect(), i, 0, 1};
        region.extent = commonMipExtent(*d, *s, i);
        scratch.imageCopies.push_back(region);
    }
    if (scratch.imageCopies.empty()) return;
    vkCmdCopyImage(vk, s->vk, vk::toVk(s->textureLayout), d->vk, vk::toVk(d->textureLayout),
                   static_cast<uint32_t>(scratch.imageCopies.size()), scratch.imageCopies.data());
}

void VulkanCommandList::resolveTexture(const RenderTexture *dstTexture, const RenderTexture *srcTexture) {
    // Null stands for no source rectangle, so each level is resolved over the full size both
    // textures share.
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr, RenderResolveMode::AVERAGE);
}

// Resolves a multisampled source into the destination at dstX, dstY. vkCmdResolveImage has no
// parameter for a mode, so the mode argument is left unnamed. Both images are used in their
// tracked layouts, which barriers() must have set beforehand.
void VulkanCommandList::resolveTextureRegion(const RenderTexture *dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture *srcTexture, const RenderRect *srcRect,
                                             RenderResolveMode) {
    if (!usable()) return;
    const auto *d = asTexture(dstTexture);
    const auto *s = asTexture(srcTexture);
    if (!alive(d) || !alive(s)) return;
    // A resolve is never recorded inside a render pass.
    endActiveRenderPass();
    RecordingScratch &scratch = t_scratch;
    scratch.imageResolves.clear();
    // Levels both textures have (a multisampled source has one), never a texel past either.
    const uint32_t levels = std::min(d->desc.mipLevels, s->desc.mipLevels);
    for (uint32_t i = 0; i < levels; ++i) {
        VkImageResolve region{};
        region.srcSubresource = {s->barrierAspect(), i, 0, 1};
        region.dstSubresource = {d->barrierAspect(), i, 0, 1};
        region.srcOffset = srcRect ? VkOffset3D{srcRect->left, srcRect->top, 0} : VkOffset3D{0, 0, 0};
        region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), 0};
        if (srcRect) {
            // As in copyTextureRegion(), an inverted rectangle gives an extent of 0 instead of
            // wrapping around.
            region.extent = {static_cast<uint32_t>(std::max(srcRect->right - srcRect->left, 0)),
                             static_cast<uint32_t>(std::max(srcRect->bottom - srcRect->top, 0)), d->desc.depth};
        } else {
            region.extent = commonMipExtent(*d, *s, i);
        }
        scratch.imageResolves.push_back(region);
    }
    if (scratch.imageResolves.empty()) return;
    vkCmdResolveImage(vk, s->vk, vk::toVk(s->textureLayout), d->vk, vk::toVk(d->textureLayout),
                      static_cast<uint32_t>(scratch.imageResolves.size()), scratch.imageResolves.data());
}

// Records a full build of a bottom-level structure from geometry prepared earlier in buildInfo. No
// barrier is added, so the caller must place one before anything reads the result or reuses the
// scratch memory.
void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure *dstAS, RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo &buildInfo) {
    if (!usable() || !commandQueue->device->capabilities.raytracing) return;
    const auto *as = static_cast<const VulkanAccelerationStructure *>(dstAS);
    if (as == nullptr || as->vk == VK_NULL_HANDLE || scratchBuffer.ref == nullptr) return;
    // buildData holds raw bytes that are read below as an array of geometry structures, so its
    // size must match meshCount exactly, as must the list of counts. Three meshes need three
    // counts and three structures; otherwise the driver would read past the end.
    if (buildInfo.meshPrimitiveCounts.size() != buildInfo.meshCount ||
        buildInfo.buildData.size() != sizeof(VkAccelerationStructureGeometryKHR) * buildInfo.meshCount)
        return;
    endActiveRenderPass();
    VkAccelerationStructureBuildGeometryInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    // Vulkan does not allow both preferences in one build, so the caller should set at most one of
    // them.
    info.flags = (buildInfo.preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0) |
                 (buildInfo.preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0);
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.dstAccelerationStructure = as->vk;
    info.geometryCount = buildInfo.meshCount;
    info.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR *>(buildInfo.buildData.data());
    // The sum is passed on as it is; the caller has to choose an offset that meets the device's
    // scratch alignment.
    info.scratchData.deviceAddress = scratchBuffer.ref->getDeviceAddress() + scratchBuffer.offset;
    // One build range per geometry, each with that mesh's own primitive count.
    thread_local std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
    // The vector keeps its memory between calls, and assign() resets all entries, so the offsets
    // are zero again and only the primitive counts need filling in.
    ranges.assign(buildInfo.meshCount, VkAccelerationStructureBuildRangeInfoKHR{});
    for (uint32_t i = 0; i < buildInfo.meshCount; ++i) ranges[i].primitiveCount = buildInfo.meshPrimitiveCounts[i];
    // The command expects an array of pointers, one per structure built. With a single build, the
    // address of this one pointer serves as that array.
    const VkAccelerationStructureBuildRangeInfoKHR *rangePtr = ranges.data();
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &info, &rangePtr);
}

// Builds the top-level structure from one geometry of instances stored in a buffer. The
// bottom-level structures they refer to must be finished first, which takes a barrier from the
// caller between the two builds.
void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure *dstAS, RenderBufferReference scratchBuffer,
                                        RenderBufferReference instancesBuffer,
                                        const RenderTopLevelASBuildInfo &buildInfo) {
    if (!usable() || !commandQueue->device->capabilities.raytracing) return;
    const auto *as = static_cast<const VulkanAccelerationStructure *>(dstAS);
    if (as == nullptr || as->vk == VK_NULL_HANDLE || scratchBuffer.ref == nullptr || instancesBuffer.ref == nullptr)
        return;
    endActiveRenderPass();
    VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    // The buffer holds the instance records themselves, packed one after another, and not a list
    // of pointers to them.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = instancesBuffer.ref->getDeviceAddress() + instancesBuffer.offset;
    VkAccelerationStructureBuildGeometryInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.dstAccelerationStructure = as->vk;
    info.geometryCount = 1;
    info.pGeometries = &geometry;
    info.scratchData.deviceAddress = scratchBuffer.ref->getDeviceAddress() + scratchBuffer.offset;
    VkAccelerationStructureBuildRangeInfoKHR range{};
    // For instance geometry a primitive is an instance, so this is the number of records read from
    // the buffer.
    range.primitiveCount = buildInfo.instanceCount;
    const VkAccelerationStructureBuildRangeInfoKHR *rangePtr = &range;
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &info, &rangePtr);
}

// Queries must be reset before they are written again. Vulkan forbids this inside a render pass,
// so an open one is closed; resetting before the first draw avoids splitting the pass.
void VulkanCommandList::resetQueryPool(const RenderQueryPool *queryPool, uint32_t first, uint32_t count) {
    if (!usable()) return;
    const auto *pool = static_cast<const VulkanQueryPool *>(queryPool);
    if (pool == nullptr || pool->vk == VK_NULL_HANDLE || count == 0) return;
    endActiveRenderPass();
    vkCmdResetQueryPool(vk, pool->vk, first, count);
}

void VulkanCommandList::writeTimestamp(const RenderQueryPool *queryPool, uint32_t queryIndex) {
    if (!usable()) return;
    const auto *pool = static_cast<const VulkanQueryPool *>(queryPool);
    if (pool == nullptr || pool->vk == VK_NULL_HANDLE) return;
    // The bottom-of-pipe stage makes the GPU write the time once all earlier commands have
    // finished, so the difference of two timestamps covers the work between them. This is allowed
    // inside a render pass, so an open one is left alone.
    vkCmdWriteTimestamp(vk, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, pool->vk, queryIndex);
}

}  // namespace varne
