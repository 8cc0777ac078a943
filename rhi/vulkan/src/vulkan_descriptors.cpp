// Descriptor sets, each with a pool of its own sized exactly for it; framebuffers; query pools.
#include <algorithm>
#include <cstdio>

#include "varne/vulkan/vulkan_backend.hpp"

namespace varne {

// Builds descriptor sets, framebuffers and timestamp query pools on Vulkan handles, and destroys
// those handles in the matching destructors. A set allocates from a pool that holds it alone, and
// its setters pass through prepareWrite, which turns a flat descriptor index into a binding and
// array element before the driver is updated. A framebuffer gathers its attachments into parallel
// lists, then makes a render pass and the framebuffer that depends on it. Constructors report
// failure and return early instead of throwing, so later code tests handles against null. Scratch
// vectors are thread_local, reused between calls on one thread.
VkDescriptorPool createVulkanDescriptorPool(VulkanDevice *device,
                                            const std::vector<std::pair<VkDescriptorType, uint32_t>> &poolSizes,
                                            bool lastRangeIsBoundless) {
    thread_local std::vector<VkDescriptorPoolSize> sizes;
    sizes.clear();
    for (const auto &[type, count] : poolSizes) {
        // Vulkan requires each pool size to have a count above zero, so empty entries are dropped
        // here.
        if (count > 0) sizes.push_back({type, count});
    }
    VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // A set whose layout was made for update-after-bind can only be allocated from a pool carrying
    // this flag, so the caller must pass the same decision that shaped the layout.
    info.flags = lastRangeIsBoundless ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : 0;
    info.maxSets = 1;
    info.poolSizeCount = static_cast<uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkResult res = vkCreateDescriptorPool(device->vk, &info, nullptr, &pool);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateDescriptorPool", res);
        return VK_NULL_HANDLE;
    }
    return pool;
}

// Runs in dependency order: layout, then pool, then the set allocated from both. Any failure
// returns at once and leaves the later handles unmade; prepareWrite then refuses writes because vk
// is null.
VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice *dev, const RenderDescriptorSetDesc &desc) : device(dev) {
    const auto poolSizes = vk::descriptorPoolSizes(desc);
    setLayout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);
    if (setLayout->vk == VK_NULL_HANDLE) return;
    // All three conditions must hold: the request, at least one range to be the last one, and
    // device support. Without descriptor indexing the set is allocated as an ordinary fixed-size
    // one.
    const bool boundless = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0 && device->descriptorIndexingEnabled;
    descriptorPool = createVulkanDescriptorPool(device, poolSizes, boundless);
    if (descriptorPool == VK_NULL_HANDLE) return;
    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorPool = descriptorPool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &setLayout->vk;
    // A requested size of 0 becomes 1, so the variable-sized binding has at least one descriptor.
    // The variable must outlive the allocation call, since variableInfo keeps only its address.
    const uint32_t variableCount = std::max(desc.boundlessRangeSize, 1u);
    VkDescriptorSetVariableDescriptorCountAllocateInfo variableInfo{
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO};
    if (boundless) {
        variableInfo.descriptorSetCount = 1;
        variableInfo.pDescriptorCounts = &variableCount;
        // The count is chained only for a boundless set; otherwise pNext stays null and the
        // layout's own counts apply.
        info.pNext = &variableInfo;
    }
    VkResult res = vkAllocateDescriptorSets(device->vk, &info, &vk);
    vulkanMade(res, "vkAllocateDescriptorSets", vk);
}

// Destroying the pool also frees the set allocated from it, so the set is not freed separately.
VulkanDescriptorSet::~VulkanDescriptorSet() {
    if (descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
    setLayout.reset();
}

// Fills in the target of a write and leaves the payload pointer to the caller. Returns false, with
// the write untouched, when nothing may be written, so each setter must check the result before
// using it.
bool VulkanDescriptorSet::prepareWrite(uint32_t descriptorIndex, VkWriteDescriptorSet &write) const {
    // A set whose allocation failed is never written; neither is an index outside the set.
    if (vk == VK_NULL_HANDLE) return false;
    if (descriptorIndex >= setLayout->descriptorBindingIndices.size()) {
        std::fprintf(stderr, "Descriptor index %u is outside the set's %zu descriptors.\n", descriptorIndex,
                     setLayout->descriptorBindingIndices.size());
        return false;
    }
    const uint32_t bindingIndex = setLayout->descriptorBindingIndices[descriptorIndex];
    const VkDescriptorSetLayoutBinding &binding = setLayout->setBindings[bindingIndex];
    // Callers pass an uninitialised struct. This assignment zeroes every other member, so pNext
    // and the payload pointers are null until the setter fills in the one its type needs.
    write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = vk;
    write.dstBinding = binding.binding;
    // The base is the flat index at which this descriptor's binding starts. If index 5 belongs to
    // a binding whose base is 3, the write goes to array element 2.
    write.dstArrayElement = descriptorIndex - setLayout->descriptorIndexBases[descriptorIndex];
    write.descriptorCount = 1;
    write.descriptorType = binding.descriptorType;
    return true;
}

// Binds the whole buffer, a structured slice of it or a texel view, depending on the type the
// layout gives this index. A null buffer returns silently, and every rejected call leaves the
// descriptor as it was.
void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer *buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView *structuredView,
                                    const RenderBufferFormattedView *formattedView) {
    const auto *b = static_cast<const VulkanBuffer *>(buffer);
    if (b == nullptr || b->vk == VK_NULL_HANDLE) return;
    VkWriteDescriptorSet write;
    if (!prepareWrite(descriptorIndex, write)) return;
    const auto *fv = static_cast<const VulkanBufferFormattedView *>(formattedView);
    VkDescriptorBufferInfo info{};
    info.buffer = b->vk;
    // Only a structured view without a formatted view shifts the start: stride 16 and first
    // element 10 give offset 160. The cast makes the multiplication 64-bit, so large views do not
    // wrap at 32 bits.
    info.offset = (structuredView != nullptr && fv == nullptr)
                      ? uint64_t(structuredView->structureByteStride) * structuredView->firstElement
                      : 0;
    // A range past the buffer's end would let shaders reach memory that is not the buffer's.
    if (info.offset >= b->desc.size) {
        std::fprintf(stderr, "setBuffer: offset %llu lies outside the buffer's %llu bytes.\n",
                     static_cast<unsigned long long>(info.offset), static_cast<unsigned long long>(b->desc.size));
        return;
    }
    // A size of 0 means everything from the offset to the end: a 256-byte buffer at offset 160
    // gives a range of 96.
    info.range = bufferSize != 0 ? bufferSize : b->desc.size - info.offset;
    // Comparing with the remaining bytes, not offset plus range, avoids overflow for huge sizes.
    // With 96 bytes left, a request for 128 is refused.
    if (info.range > b->desc.size - info.offset) {
        std::fprintf(stderr, "setBuffer: %llu bytes from offset %llu lie outside the buffer's %llu bytes.\n",
                     static_cast<unsigned long long>(info.range), static_cast<unsigned long long>(info.offset),
                     static_cast<unsigned long long>(b->desc.size));
        return;
    }
    // The layout's type decides which payload is used, not the arguments passed. Texel buffers are
    // read through a view handle, the other types through the buffer, offset and range.
    const bool texel = write.descriptorType == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER ||
                       write.descriptorType == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    if (texel) {
        if (fv == nullptr || fv->vk == VK_NULL_HANDLE) return;
        write.pTexelBufferView = &fv->vk;
    } else {
        write.pBufferInfo = &info;
    }
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture *texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView *textureView) {
    const auto *t = static_cast<const VulkanTexture *>(texture);
    if (t == nullptr) return;
    VkWriteDescriptorSet write;
    if (!prepareWrite(descriptorIndex, write)) return;
    const auto *view = static_cast<const VulkanTextureView *>(textureView);
    VkDescriptorImageInfo info{};
    // A supplied view takes precedence even if its handle is null; in that case the call returns
    // below and does not fall back to the texture's own view.
    info.imageView = view != nullptr ? view->vk : t->imageView;
    // This is the layout the image must be in when shaders access it. Writing the descriptor does
    // not transition the image.
    info.imageLayout = vk::toVk(textureLayout);
    if (info.imageView == VK_NULL_HANDLE) return;
    write.pImageInfo = &info;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler *sampler) {
    const auto *s = static_cast<const VulkanSampler *>(sampler);
    if (s == nullptr || s->vk == VK_NULL_HANDLE) return;
    VkWriteDescriptorSet write;
    if (!prepareWrite(descriptorIndex, write)) return;
    VkDescriptorImageInfo info{};
    // View and layout stay zero, as a plain sampler descriptor uses only this member.
    info.sampler = s->vk;
    write.pImageInfo = &info;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                   const RenderAccelerationStructure *accelerationStructure) {
    const auto *as = static_cast<const VulkanAccelerationStructure *>(accelerationStructure);
    if (as == nullptr || as->vk == VK_NULL_HANDLE) return;
    VkWriteDescriptorSet write;
    if (!prepareWrite(descriptorIndex, write)) return;
    VkWriteDescriptorSetAccelerationStructureKHR asInfo{
        VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR};
    asInfo.accelerationStructureCount = 1;
    asInfo.pAccelerationStructures = &as->vk;
    // Acceleration structures have no payload pointer in the write itself; Vulkan reads them from
    // this chained struct, whose count must match descriptorCount, here 1.
    write.pNext = &asInfo;
    vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Framebuffers
// ---------------------------------------------------------------------------------------------

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice *dev, const RenderFramebufferDesc &desc)
    : device(dev), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorRefs;
    thread_local std::vector<VkImageView> views;
    // The scratch lists keep their contents from the previous framebuffer built on this thread, so
    // they must be emptied before use.
    attachments.clear();
    colorRefs.clear();
    views.clear();
    // A bad attachment clears this flag but the scan goes on; the check after the depth section
    // then stops before any Vulkan object is made from the incomplete lists.
    bool valid = true;
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; ++i) {
        const VulkanTexture *texture = nullptr;
        VkImageView view = VK_NULL_HANDLE;
        VkFormat format = VK_FORMAT_UNDEFINED;
        // Views are preferred slot by slot. A null entry in the view array falls back to the
        // texture in the same slot, if a texture array was given.
        const auto *tv = desc.colorAttachmentViews ? static_cast<const VulkanTextureView *>(desc.colorAttachmentViews[i])
                                                   : nullptr;
        if (tv != nullptr) {
            texture = tv->texture;
            view = tv->vk;
            format = vk::toVk(tv->desc.format);
        } else if (desc.colorAttachments != nullptr) {
            texture = static_cast<const VulkanTexture *>(desc.colorAttachments[i]);
            if (texture != nullptr) {
                view = texture->imageView;
                format = texture->imageFormat;
            }
        }
        if (texture == nullptr || view == VK_NULL_HANDLE) {
            valid = false;
            continue;
        }
        // The first valid color attachment sets the framebuffer's size; later ones do not change
        // it.
        if (colorAttachments.empty()) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
        colorAttachments.push_back(texture);
        VkAttachmentDescription a{};
        a.format = format;
        // A sample count of 0 is treated as 1. The cast works because Vulkan's sample flags equal
        // their counts, such as 4 for four samples.
        a.samples = static_cast<VkSampleCountFlagBits>(std::max(texture->desc.multisampling.sampleCount, 1u));
        // Existing contents are loaded and kept, so the pass itself clears nothing. Initial and
        // final layouts are equal, so it makes no layout change either: the image must already be
        // in this layout when the pass begins.
        a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // The index is taken before the push, so it names the entry about to be added. With two
        // color attachments they get 0 and 1, and depth gets 2. Views must be pushed in the same
        // order, because the framebuffer matches them to attachments by position.
        colorRefs.push_back({static_cast<uint32_t>(attachments.size()), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        attachments.push_back(a);
        views.push_back(view);
    }

    // Declared outside the block below because the subpass keeps a pointer to it until the render
    // pass is created.
    VkAttachmentReference depthRef{};
    bool hasDepth = false;
    if (desc.depthAttachment != nullptr || desc.depthAttachmentView != nullptr) {
        const auto *dv = static_cast<const VulkanTextureView *>(desc.depthAttachmentView);
        const VulkanTexture *texture = dv ? dv->texture : static_cast<const VulkanTexture *>(desc.depthAttachment);
        RenderTextureViewDesc viewDesc;
        VkImageView view = VK_NULL_HANDLE;
        if (dv != nullptr) {
            viewDesc = dv->desc;
            view = dv->vk;
        } else if (texture != nullptr) {
            viewDesc.format = texture->desc.format;
            viewDesc.dimension = texture->desc.dimension == RenderTextureDimension::TEXTURE_1D
                                     ? RenderTextureViewDimension::TEXTURE_1D
                                 : texture->desc.dimension == RenderTextureDimension::TEXTURE_3D
                                     ? RenderTextureViewDimension::TEXTURE_3D
                                     : RenderTextureViewDimension::TEXTURE_2D;
            view = texture->imageView;
        }
        if (texture == nullptr || texture->vk == VK_NULL_HANDLE) {
            valid = false;
        } else {
            // A depth-stencil attachment needs a view of both aspects: made here and owned.
            if (viewDesc.format == RenderFormat::D32_FLOAT_S8_UINT) {
                depthAttachmentView = std::make_unique<VulkanTextureView>(
                    const_cast<VulkanTexture *>(texture), viewDesc,
                    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
                // Replaces the view chosen above. If making the two-aspect view failed, this
                // handle is null and the next check marks the framebuffer invalid.
                view = depthAttachmentView->vk;
            }
            if (view == VK_NULL_HANDLE) valid = false;
            depthAttachment = texture;
            // Depth sets the size only when there is no color attachment to take it from.
            if (colorAttachments.empty()) {
                width = texture->desc.width;
                height = texture->desc.height;
            }
            const VkImageLayout layout = depthAttachmentReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                                 : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            VkAttachmentDescription a{};
            a.format = vk::toVk(viewDesc.format);
            a.samples = static_cast<VkSampleCountFlagBits>(std::max(texture->desc.multisampling.sampleCount, 1u));
            // Storing counts as a write to the attachment even if no draw changes it. Where the
            // device supports the none operations, a read-only pass uses them and avoids that
            // access; otherwise it loads and stores as usual.
            const bool none = depthAttachmentReadOnly && device->loadStoreOpNone;
            a.loadOp = none ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
            a.storeOp = none ? VK_ATTACHMENT_STORE_OP_NONE_EXT : VK_ATTACHMENT_STORE_OP_STORE;
            a.stencilLoadOp = a.loadOp;
            a.stencilStoreOp = a.storeOp;
            a.initialLayout = layout;
            a.finalLayout = layout;
            depthRef = {static_cast<uint32_t>(attachments.size()), layout};
            attachments.push_back(a);
            views.push_back(view);
            hasDepth = true;
        }
    }
    if (!valid) {
        // An attachment that failed to be made would hand a null view to the driver.
        reportVulkanError("vkCreateFramebuffer", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorRefs.size());
    subpass.pColorAttachments = colorRefs.empty() ? nullptr : colorRefs.data();
    subpass.pDepthStencilAttachment = hasDepth ? &depthRef : nullptr;
    VkRenderPassCreateInfo rpInfo{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    rpInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
    rpInfo.pAttachments = attachments.data();
    rpInfo.subpassCount = 1;
    rpInfo.pSubpasses = &subpass;
    // The render pass comes first because the framebuffer is created against it. If it fails, the
    // constructor stops and vk is never assigned.
    VkResult res = vkCreateRenderPass(device->vk, &rpInfo, nullptr, &renderPass);
    if (!vulkanMade(res, "vkCreateRenderPass", renderPass)) return;
    VkFramebufferCreateInfo fbInfo{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    fbInfo.renderPass = renderPass;
    fbInfo.attachmentCount = static_cast<uint32_t>(views.size());
    fbInfo.pAttachments = views.data();
    fbInfo.width = width;
    fbInfo.height = height;
    fbInfo.layers = 1;
    res = vkCreateFramebuffer(device->vk, &fbInfo, nullptr, &vk);
    vulkanMade(res, "vkCreateFramebuffer", vk);
}

// The framebuffer goes before the depth view it refers to. The color and depth textures are held
// as plain pointers and are not released here.
VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) vkDestroyFramebuffer(device->vk, vk, nullptr);
    if (renderPass != VK_NULL_HANDLE) vkDestroyRenderPass(device->vk, renderPass, nullptr);
    depthAttachmentView.reset();
}

// ---------------------------------------------------------------------------------------------
// Query pools
// ---------------------------------------------------------------------------------------------

VulkanQueryPool::VulkanQueryPool(VulkanDevice *dev, uint32_t queryCount) : device(dev) {
    VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = queryCount;
    VkResult res = vkCreateQueryPool(device->vk, &info, nullptr, &vk);
    // On failure results stays empty, which makes queryResults return without touching the driver.
    if (!vulkanMade(res, "vkCreateQueryPool", vk)) return;
    results.assign(queryCount, 0);
}

VulkanQueryPool::~VulkanQueryPool() {
    if (vk != VK_NULL_HANDLE) vkDestroyQueryPool(device->vk, vk, nullptr);
}

// Reads all timestamps and converts them to nanoseconds. Values go through a scratch list first,
// so results changes only when the whole read succeeds.
void VulkanQueryPool::queryResults() {
    if (vk == VK_NULL_HANDLE || results.empty()) return;
    thread_local std::vector<uint64_t> ticks;
    ticks.assign(results.size(), 0);
    // No wait flag is passed, so the call returns at once even if the GPU has not finished. Values
    // are packed 64-bit integers: three queries fill 24 bytes with a stride of 8.
    VkResult res = vkGetQueryPoolResults(device->vk, vk, 0, static_cast<uint32_t>(ticks.size()),
                                         ticks.size() * sizeof(uint64_t), ticks.data(), sizeof(uint64_t),
                                         VK_QUERY_RESULT_64_BIT);
    // Vulkan errors are negative, while VK_NOT_READY is positive and so passes this test to be
    // handled separately below.
    if (res < 0) {
        device->noteResult("vkGetQueryPoolResults", res);
        reportVulkanError("vkGetQueryPoolResults", res);
        return;
    }
    if (res == VK_NOT_READY) return;  // not all written yet: keep the previous results
    // The period is the device's number of nanoseconds per tick. The factor is computed once,
    // since it is the same for every query.
    const uint64_t factor = vk::timestampFactor(device->physicalDeviceProperties.limits.timestampPeriod);
    for (size_t i = 0; i < results.size(); ++i) results[i] = vk::ticksToNanoseconds(ticks[i], factor);
}

}  // namespace varne
