// Buffers, textures and their views.
#include <algorithm>
#include <cstdio>

#include "varne/vulkan/vulkan_backend.hpp"

namespace varne {

// Creates the native buffer and its memory in one allocator call. On any failure the object still
// exists, with a null vk and allocation, and the other methods check for that.
VulkanBuffer::VulkanBuffer(VulkanDevice *dev, VulkanPool *fromPool, const RenderBufferDesc &bufferDesc)
    : device(dev), pool(fromPool), desc(bufferDesc) {
    // A null pool is fine and means an allocation outside any pool; a pool object whose own
    // creation failed is an error.
    if (pool != nullptr && pool->vk == nullptr) {
        // The pool itself failed: nothing is allocated behind its back.
        reportVulkanError("vmaCreateBuffer", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = desc.size;
    info.usage = vk::bufferUsage(desc.flags, device->capabilities.bufferDeviceAddress);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    vkmem::AllocationRequest request;
    request.usage = vk::memoryUsage(desc.heapType);
    // Adds the copy directions each heap needs on top of the usage from the flags: both for
    // DEFAULT and GPU_UPLOAD, source only for UPLOAD, destination only for READBACK.
    switch (desc.heapType) {
    case RenderHeapType::DEFAULT:
    case RenderHeapType::GPU_UPLOAD: info.usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT; break;
    case RenderHeapType::UPLOAD: info.usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT; break;
    case RenderHeapType::READBACK: info.usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT; break;
    default: break;
    }
    request.dedicated = desc.committed;
    request.pool = pool != nullptr ? pool->vk : nullptr;
    // The device address of a shader binding table must be a multiple of this value; with 64, the
    // request asks for at least 64-byte alignment. Zero leaves the default of the request
    // untouched.
    if ((desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) && device->rtPipelineProperties.shaderGroupBaseAlignment != 0)
        request.minAlignment = device->rtPipelineProperties.shaderGroupBaseAlignment;
    VkResult res = device->allocator->createBuffer(info, request, vk, allocation);
    if (res != VK_SUCCESS) {
        reportVulkanError("vmaCreateBuffer", res);
        // Both are reset so the destructor, which acts if either one is set, does not release
        // something that was never created.
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
    }
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE || allocation != nullptr) device->allocator->destroyBuffer(vk, allocation);
}

// Hands out the existing host pointer instead of mapping anew. Subresource and range are ignored,
// so the result always points to the start of the buffer, and callers must add their own offset.
// Null means a lost device, a failed buffer or memory that is not mapped.
void *VulkanBuffer::map(uint32_t, const RenderRange *) {
    if (device->deviceLost.load()) return nullptr;
    if (device->simulatedLossReached()) {
        // Latches the loss in the shared device flag, so later calls already return at the check
        // above.
        device->deviceLost.store(true);
        return nullptr;
    }
    if (allocation == nullptr) return nullptr;
    if (allocation->mappedData == nullptr) {
        reportVulkanError("vmaMapMemory", VK_ERROR_MEMORY_MAP_FAILED);
        return nullptr;
    }
    return allocation->mappedData;
}

void VulkanBuffer::unmap(uint32_t, const RenderRange *) {
    // Host-visible memory stays mapped for the block's life and is coherent: nothing to do.
}

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<VulkanBufferFormattedView>(this, format);
}

uint64_t VulkanBuffer::getDeviceAddress() const {
    // Zero stands for "no address". The constructor passes the same capability to vk::bufferUsage,
    // since Vulkan allows this query only on buffers created with device address usage.
    if (vk == VK_NULL_HANDLE || !device->capabilities.bufferDeviceAddress) return 0;
    VkBufferDeviceAddressInfo info{VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
    info.buffer = vk;
    return vkGetBufferDeviceAddress(device->vk, &info);
}

// The view covers the whole buffer from offset 0. It keeps a plain pointer to the buffer and
// reaches the device through it on destruction, so the buffer must outlive the view.
VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer *buf, RenderFormat format) : buffer(buf) {
    if (buffer->vk == VK_NULL_HANDLE) return;
    VkBufferViewCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
    info.buffer = buffer->vk;
    info.format = vk::toVk(format);
    info.offset = 0;
    info.range = buffer->desc.size;
    VkResult res = vkCreateBufferView(buffer->device->vk, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateBufferView", vk);
}

VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    if (vk != VK_NULL_HANDLE) vkDestroyBufferView(buffer->device->vk, vk, nullptr);
}

// ---------------------------------------------------------------------------------------------

VulkanTexture::VulkanTexture(VulkanDevice *dev, VulkanPool *fromPool, const RenderTextureDesc &textureDesc)
    : device(dev), pool(fromPool), ownership(true), desc(textureDesc) {
    desc.optimizedClearValue = nullptr;  // borrowed for the call only
    imageFormat = vk::toVk(desc.format);
    // The range is filled in before the first early return, so it is set even if image creation
    // fails. Depth targets get the depth aspect alone, also for formats with stencil;
    // barrierAspect adds stencil where a barrier needs it.
    imageSubresourceRange.aspectMask =
        (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    imageSubresourceRange.baseMipLevel = 0;
    imageSubresourceRange.levelCount = desc.mipLevels;
    imageSubresourceRange.baseArrayLayer = 0;
    imageSubresourceRange.layerCount = desc.arraySize;
    if (pool != nullptr && pool->vk == nullptr) {
        reportVulkanError("vmaCreateImage", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }

    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = vk::toVk(desc.dimension);
    info.format = imageFormat;
    info.extent = {desc.width, desc.height, desc.depth};
    info.mipLevels = desc.mipLevels;
    info.arrayLayers = desc.arraySize;
    // The cast works because the Vulkan flag values equal the sample counts: 4 samples become
    // VK_SAMPLE_COUNT_4_BIT, which is 4. The count must therefore be a power of two from 1 to 64.
    info.samples = static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount);
    info.tiling = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR ? VK_IMAGE_TILING_LINEAR
                                                                                 : VK_IMAGE_TILING_OPTIMAL;
    info.usage = vk::textureUsage(desc.flags);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The image has no defined contents or usable layout yet, so a barrier must move it out of
    // UNDEFINED before use.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The flag exists only with VK_EXT_sample_locations; without it the locations are not used at all.
    if ((desc.flags & RenderTextureFlag::DEPTH_TARGET) && desc.multisampling.sampleLocationsEnabled &&
        device->capabilities.sampleLocations)
        info.flags |= VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    // Without this flag no cube view can be made of the image. Vulkan then also requires width
    // equal to height and at least 6 layers.
    if (desc.flags & RenderTextureFlag::CUBE) info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;

    vkmem::AllocationRequest request;
    // Textures always ask for device-local memory, whether or not they come from a pool.
    request.usage = vkmem::MemoryUsage::DeviceLocal;
    request.pool = pool != nullptr ? pool->vk : nullptr;
    request.dedicated = desc.committed;
    VkResult res = device->allocator->createImage(info, request, vk, allocation);
    if (res != VK_SUCCESS) {
        reportVulkanError("vmaCreateImage", res);
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
        // Leaves before the view is created, since a view needs a valid image.
        return;
    }
    createImageView(imageFormat);
}

// Creates the texture's own view over all its levels and layers. The format is a parameter, so it
// can differ from imageFormat. An existing imageView is overwritten, not destroyed; call
// releaseImageView first when replacing it.
VkResult VulkanTexture::createImageView(VkFormat format) {
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = vk;
    info.viewType = vk::textureOwnViewType(desc.dimension, desc.arraySize);
    info.format = format;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    info.subresourceRange = imageSubresourceRange;
    VkResult res = vkCreateImageView(device->vk, &info, nullptr, &imageView);
    vulkanMade(res, "vkCreateImageView", imageView);
    return res;
}

void VulkanTexture::releaseImageView() {
    if (imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, imageView, nullptr);
        // Nulling the handle makes a repeated call harmless, including the one from the
        // destructor.
        imageView = VK_NULL_HANDLE;
    }
}

VulkanTexture::~VulkanTexture() {
    // A texture without a device has nothing that could be released through it.
    if (device == nullptr) return;
    releaseImageView();
    // The view is already gone here, as it must not outlive its image in use. With ownership false
    // only the view is destroyed and the image is left to its owner.
    if (ownership && (vk != VK_NULL_HANDLE || allocation != nullptr)) device->allocator->destroyImage(vk, allocation);
}

// A barrier on a combined depth/stencil image has to name both aspects unless separate layouts are
// enabled. A depth target in VK_FORMAT_D32_SFLOAT_S8_UINT thus yields depth and stencil, one in
// VK_FORMAT_D32_SFLOAT depth alone.
VkImageAspectFlags VulkanTexture::barrierAspect() const {
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) {
        if (imageFormat == VK_FORMAT_D32_SFLOAT_S8_UINT) return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
        return VK_IMAGE_ASPECT_DEPTH_BIT;
    }
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc &viewDesc) {
    return std::make_unique<VulkanTextureView>(this, viewDesc);
}

// Views a chosen part of the texture, with its own format, swizzle and aspect. The texture must
// outlive the view, because the destructor gets the device through it. If the texture has no
// image, vk stays null.
VulkanTextureView::VulkanTextureView(VulkanTexture *tex, const RenderTextureViewDesc &viewDesc,
                                     VkImageAspectFlags aspect)
    : texture(tex), desc(viewDesc) {
    if (texture->vk == VK_NULL_HANDLE) return;
    // Both counts are worked out from the requested count, the texture's total and the first
    // index, because Vulkan rejects a range that reaches past the image. With 10 levels and
    // mipSlice 3, at most 7 remain.
    const uint32_t levels = vk::viewLevelCount(desc.mipLevels, texture->desc.mipLevels, desc.mipSlice);
    const uint32_t layers = vk::viewLayerCount(desc.arraySize, texture->desc.arraySize, desc.arrayIndex);
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = texture->vk;
    // Takes the computed layer count, not the requested one, so that type and subresource range
    // agree.
    info.viewType = vk::viewType(desc.dimension, layers);
    info.format = vk::toVk(desc.format);
    info.components = {vk::toVk(desc.componentMapping.r), vk::toVk(desc.componentMapping.g),
                       vk::toVk(desc.componentMapping.b), vk::toVk(desc.componentMapping.a)};
    const VkImageAspectFlags ownAspect = (texture->desc.flags & RenderTextureFlag::DEPTH_TARGET)
                                             ? VK_IMAGE_ASPECT_DEPTH_BIT
                                             : VK_IMAGE_ASPECT_COLOR_BIT;
    // An aspect of 0 means the caller has no preference and gets depth or color according to the
    // texture's flags. A nonzero one is used as given, for instance to view stencil alone.
    info.subresourceRange.aspectMask = aspect != 0 ? aspect : ownAspect;
    info.subresourceRange.baseMipLevel = desc.mipSlice;
    info.subresourceRange.levelCount = levels;
    info.subresourceRange.baseArrayLayer = desc.arrayIndex;
    info.subresourceRange.layerCount = layers;
    VkResult res = vkCreateImageView(texture->device->vk, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateImageView", vk);
}

VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) vkDestroyImageView(texture->device->vk, vk, nullptr);
}

}  // namespace varne
