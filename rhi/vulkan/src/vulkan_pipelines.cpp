// Descriptor-set layouts, pipeline layouts, shaders, samplers, render passes and pipelines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "varne/vulkan/vulkan_backend.hpp"

namespace varne {

// ---------------------------------------------------------------------------------------------
// Descriptor-set layouts and pipeline layouts
// ---------------------------------------------------------------------------------------------

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice *dev, const RenderDescriptorSetDesc &desc)
    : device(dev) {
    // Sampler handles are gathered in a pass of their own, before any binding takes a pointer into
    // the list. Filling it during the second loop could reallocate the vector and leave earlier
    // bindings with dangling pointers. The lists are per thread, so layouts can be built on
    // several threads at once, and clear keeps their capacity for the next one.
    thread_local std::vector<VkSampler> immutableSamplers;
    thread_local std::vector<VkDescriptorBindingFlags> bindingFlags;
    immutableSamplers.clear();
    bindingFlags.clear();
    for (uint32_t r = 0; r < desc.descriptorRangesCount; ++r) {
        const RenderDescriptorRange &range = desc.descriptorRanges[r];
        if (range.immutableSampler == nullptr) continue;
        for (uint32_t i = 0; i < range.count; ++i) {
            const auto *sampler = static_cast<const VulkanSampler *>(range.immutableSampler[i]);
            // A null entry is kept, not skipped, so that the cursor in the second loop stays in
            // step with the ranges; it is caught there through samplersValid.
            immutableSamplers.push_back(sampler != nullptr ? sampler->vk : VK_NULL_HANDLE);
        }
    }
    const vk::DescriptorIndexing indexing = vk::descriptorIndexing(desc);
    descriptorIndexBases = indexing.indexBases;
    descriptorBindingIndices = indexing.bindingIndices;
    size_t samplerCursor = 0;
    bool samplersValid = true;
    for (uint32_t r = 0; r < desc.descriptorRangesCount; ++r) {
        const RenderDescriptorRange &range = desc.descriptorRanges[r];
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = range.binding;
        binding.descriptorType = vk::toVk(range.type);
        binding.descriptorCount = range.count;
        // The last range of a boundless set is sized by boundlessRangeSize, with 0 raised to 1.
        // For a count of 16 and a size of 4 the binding gets 16 descriptors with descriptor
        // indexing and 4 without it; for a size of 1000 it gets 1000 either way.
        if (desc.lastRangeIsBoundless && r + 1 == desc.descriptorRangesCount) {
            const uint32_t allocated = std::max(desc.boundlessRangeSize, 1u);
            binding.descriptorCount = device->descriptorIndexingEnabled ? std::max(range.count, allocated) : allocated;
        }
        binding.stageFlags = VK_SHADER_STAGE_ALL;
        // The cursor moves only for ranges with immutable samplers, by the same rule as the
        // gathering loop. With ranges of 2 samplers, then none, then 1, the first binding points
        // at entry 0 and the third at entry 2.
        if (range.immutableSampler != nullptr) {
            binding.pImmutableSamplers = immutableSamplers.data() + samplerCursor;
            for (uint32_t i = 0; i < range.count; ++i)
                samplersValid = samplersValid && immutableSamplers[samplerCursor + i] != VK_NULL_HANDLE;
            samplerCursor += range.count;
        }
        setBindings.push_back(binding);
    }
    if (!samplersValid) {
        // A sampler that failed to be made would hand a null handle to the driver.
        reportVulkanError("vkCreateDescriptorSetLayout", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo{
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO};
    // Without descriptor indexing a boundless range is an ordinary one of its allocated size.
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0 && device->descriptorIndexingEnabled) {
        // Vulkan wants one flag entry for each binding, so the other ranges get 0. A variable
        // descriptor count is allowed only on the binding with the highest number in the set, so
        // the boundless range must be both the last range and the one with the highest binding.
        bindingFlags.assign(desc.descriptorRangesCount, 0);
        bindingFlags.back() = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT |
                              VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
        flagsInfo.bindingCount = static_cast<uint32_t>(bindingFlags.size());
        flagsInfo.pBindingFlags = bindingFlags.data();
        info.pNext = &flagsInfo;
        // A layout with this flag can only be used for sets from a descriptor pool created with
        // the matching update-after-bind flag.
        info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    }
    info.bindingCount = static_cast<uint32_t>(setBindings.size());
    info.pBindings = setBindings.data();
    VkResult res = vkCreateDescriptorSetLayout(device->vk, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateDescriptorSetLayout", vk);
    // The immutable sampler pointers point into a per-thread list; they are not kept.
    for (auto &b : setBindings) b.pImmutableSamplers = nullptr;
}

VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
}

// Builds the set layouts it needs and owns them, in the order of descriptorSetDescs, so the
// position of a description is its set index in the shader. A set layout that failed does not stop
// the loop, but vkCreatePipelineLayout is then not called, and the pipeline constructors refuse a
// layout without a handle.
VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice *dev, const RenderPipelineLayoutDesc &desc) : device(dev) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; ++i) {
        const RenderPushConstantRange &r = desc.pushConstantRanges[i];
        pushConstantRanges.push_back({vk::toVkStages(r.stageFlags), r.offset, r.size});
    }
    // This list is separate from the scratch lists that each VulkanDescriptorSetLayout constructor
    // clears, so the nested construction in the loop leaves it intact.
    thread_local std::vector<VkDescriptorSetLayout> setLayouts;
    setLayouts.clear();
    bool valid = true;
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; ++i) {
        descriptorSetLayouts.push_back(std::make_unique<VulkanDescriptorSetLayout>(device, desc.descriptorSetDescs[i]));
        valid = valid && descriptorSetLayouts.back()->vk != VK_NULL_HANDLE;
        setLayouts.push_back(descriptorSetLayouts.back()->vk);
    }
    if (!valid) {
        reportVulkanError("vkCreatePipelineLayout", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = static_cast<uint32_t>(setLayouts.size());
    info.pSetLayouts = setLayouts.data();
    info.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    info.pPushConstantRanges = pushConstantRanges.data();
    VkResult res = vkCreatePipelineLayout(device->vk, &info, nullptr, &vk);
    vulkanMade(res, "vkCreatePipelineLayout", vk);
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) vkDestroyPipelineLayout(device->vk, vk, nullptr);
    descriptorSetLayouts.clear();
}

// ---------------------------------------------------------------------------------------------
// Shaders and samplers
// ---------------------------------------------------------------------------------------------

VulkanShader::VulkanShader(VulkanDevice *dev, const void *data, uint64_t size, const char *entryPoint,
                           RenderShaderFormat shaderFormat)
    : entryPointName(entryPoint != nullptr ? entryPoint : ""), device(dev), format(shaderFormat) {
    // SPIR-V is a stream of 32-bit words and Vulkan takes codeSize in bytes, so a size such as
    // 1022 is refused before the driver sees it. The data is read in place as uint32_t, so it must
    // also be 4-byte aligned; it is needed only until this constructor returns.
    if (data == nullptr || size == 0 || size % 4 != 0) {
        reportVulkanError("vkCreateShaderModule", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = size;
    info.pCode = static_cast<const uint32_t *>(data);
    VkResult res = vkCreateShaderModule(device->vk, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateShaderModule", vk);
}

VulkanShader::~VulkanShader() {
    if (vk != VK_NULL_HANDLE) vkDestroyShaderModule(device->vk, vk, nullptr);
}

// The description is translated field by field. Vulkan ignores maxAnisotropy and compareOp while
// their enable flags are off, so both are filled in without a check.
VulkanSampler::VulkanSampler(VulkanDevice *dev, const RenderSamplerDesc &desc) : device(dev) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = vk::toVk(desc.magFilter);
    info.minFilter = vk::toVk(desc.minFilter);
    info.mipmapMode = vk::toVk(desc.mipmapMode);
    info.addressModeU = vk::toVk(desc.addressU);
    info.addressModeV = vk::toVk(desc.addressV);
    info.addressModeW = vk::toVk(desc.addressW);
    info.mipLodBias = desc.mipLODBias;
    info.anisotropyEnable = desc.anisotropyEnabled;
    info.maxAnisotropy = static_cast<float>(desc.maxAnisotropy);
    info.compareEnable = desc.comparisonEnabled;
    info.compareOp = vk::toVk(desc.comparisonFunc);
    info.minLod = desc.minLOD;
    info.maxLod = desc.maxLOD;
    info.borderColor = vk::toVk(desc.borderColor);
    info.unnormalizedCoordinates = VK_FALSE;
    VkResult res = vkCreateSampler(device->vk, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateSampler", vk);
}

VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) vkDestroySampler(device->vk, vk, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Render passes and pipelines
// ---------------------------------------------------------------------------------------------

VkRenderPass createVulkanRenderPass(VulkanDevice *device, const VkFormat *colorFormats, uint32_t colorFormatCount,
                                    VkFormat depthFormat, VkSampleCountFlagBits sampleCount) {
    // Builds a render pass with a single subpass. Attachments are numbered with the colours first
    // and depth directly after them: with two colour formats the colours are 0 and 1 and depth is
    // 2. A framebuffer must list its views in this order.
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorRefs;
    attachments.clear();
    colorRefs.clear();
    for (uint32_t i = 0; i < colorFormatCount; ++i) {
        VkAttachmentDescription a{};
        a.format = colorFormats[i];
        a.samples = sampleCount;
        // Load and store keep the earlier contents, so a clear has to be done separately, and the
        // first use sees whatever the image holds.
        a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Initial and final layout are the same, so the pass makes no transition for the caller;
        // the image must already be in this layout when the pass begins.
        a.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(a);
        colorRefs.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    // Index colorFormatCount is valid only once the depth attachment has been appended, which is
    // why the subpass refers to depthRef only when a depth format is given.
    VkAttachmentReference depthRef{colorFormatCount, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    if (depthFormat != VK_FORMAT_UNDEFINED) {
        VkAttachmentDescription a{};
        a.format = depthFormat;
        a.samples = sampleCount;
        a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachments.push_back(a);
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = colorFormatCount;
    subpass.pColorAttachments = colorRefs.empty() ? nullptr : colorRefs.data();
    subpass.pDepthStencilAttachment = depthFormat != VK_FORMAT_UNDEFINED ? &depthRef : nullptr;
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkResult res = vkCreateRenderPass(device->vk, &info, nullptr, &renderPass);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateRenderPass", res);
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

namespace {

// Owns the arrays that a VkSpecializationInfo points at. The result of fill is valid only while
// this object stays alive, in place, and is not filled again, which must cover the pipeline
// creation call.
struct Specialization {
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    VkSpecializationInfo info{};
    const VkSpecializationInfo *fill(const RenderSpecConstant *constants, uint32_t count) {
        entries.clear();
        data.clear();
        if (constants == nullptr || count == 0) return nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            // Each value takes four bytes, packed in order: the third constant has i = 2 and
            // offset 8, and three constants make a dataSize of 12. The pointers are taken after
            // the loop, since push_back may move the arrays.
            entries.push_back({constants[i].index, 4 * i, 4});
            data.push_back(constants[i].value);
        }
        info.mapEntryCount = count;
        info.pMapEntries = entries.data();
        info.dataSize = data.size() * 4;
        info.pData = data.data();
        return &info;
    }
};

// Answers null both for a missing shader and for one whose module could not be made. A caller for
// which a missing shader is fine has to test for null first, as addStage does.
const VulkanShader *liveShader(const RenderShader *shader) {
    const auto *s = static_cast<const VulkanShader *>(shader);
    return (s != nullptr && s->vk != VK_NULL_HANDLE) ? s : nullptr;
}

}  // namespace

VulkanComputePipeline::VulkanComputePipeline(VulkanDevice *dev, const RenderComputePipelineDesc &desc)
    : VulkanPipeline(dev, Type::Compute) {
    const VulkanShader *shader = liveShader(desc.computeShader);
    const auto *layout = static_cast<const VulkanPipelineLayout *>(desc.pipelineLayout);
    if (shader == nullptr || layout == nullptr || layout->vk == VK_NULL_HANDLE) {
        reportVulkanError("vkCreateComputePipelines", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
    // One object per thread is enough because Vulkan reads the constants only during the creation
    // call, and the next pipeline on this thread may overwrite them.
    thread_local Specialization specialization;
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = shader->vk;
    info.stage.pName = shader->entryPointName.c_str();
    info.stage.pSpecializationInfo = specialization.fill(desc.specConstants, desc.specConstantsCount);
    info.layout = layout->vk;
    VkResult res = vkCreateComputePipelines(device->vk, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateComputePipelines", vk);
}

VulkanComputePipeline::~VulkanComputePipeline() {
    if (vk != VK_NULL_HANDLE) vkDestroyPipeline(device->vk, vk, nullptr);
}

// Translates the description into Vulkan state structures, which the create info at the end refers
// to by pointer. They are locals or per-thread lists of this function and must stay alive and
// unmoved until vkCreateGraphicsPipelines returns, so none may be declared in an inner scope. Each
// early return leaves the object without a pipeline, after an error has been reported.
VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice *dev, const RenderGraphicsPipelineDesc &desc)
    : VulkanPipeline(dev, Type::Graphics) {
    const auto *layout = static_cast<const VulkanPipelineLayout *>(desc.pipelineLayout);
    if (layout == nullptr || layout->vk == VK_NULL_HANDLE) {
        reportVulkanError("vkCreateGraphicsPipelines", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
    thread_local Specialization specialization;
    // All stages share one set of constants. Vulkan ignores an entry whose ID a shader does not
    // declare, so each stage picks up only its own.
    const VkSpecializationInfo *specInfo = specialization.fill(desc.specConstants, desc.specConstantsCount);

    std::vector<VkPipelineShaderStageCreateInfo> stages;
    // A stage that was not given is skipped and counts as success, so a depth-only pipeline may
    // lack a pixel shader. A shader that was given but has no module fails the whole pipeline.
    auto addStage = [&](const RenderShader *s, VkShaderStageFlagBits stage) {
        if (s == nullptr) return true;
        const VulkanShader *shader = liveShader(s);
        if (shader == nullptr) return false;
        VkPipelineShaderStageCreateInfo st{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        st.stage = stage;
        st.module = shader->vk;
        st.pName = shader->entryPointName.c_str();
        st.pSpecializationInfo = specInfo;
        stages.push_back(st);
        return true;
    };
    if (!addStage(desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT) ||
        !addStage(desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT) ||
        !addStage(desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT)) {
        reportVulkanError("vkCreateGraphicsPipelines", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }

    thread_local std::vector<VkVertexInputBindingDescription> bindings;
    thread_local std::vector<VkVertexInputAttributeDescription> attributes;
    bindings.clear();
    attributes.clear();
    for (uint32_t i = 0; i < desc.inputSlotsCount; ++i) {
        const RenderInputSlot &slot = desc.inputSlots[i];
        bindings.push_back({slot.index, slot.stride,
                            slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA
                                ? VK_VERTEX_INPUT_RATE_INSTANCE
                                : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    for (uint32_t i = 0; i < desc.inputElementsCount; ++i) {
        const RenderInputElement &e = desc.inputElements[i];
        attributes.push_back({e.location, e.slotIndex, vk::toVk(e.format), e.alignedByteOffset});
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    inputAssembly.topology = vk::toVk(desc.primitiveTopology);
    inputAssembly.primitiveRestartEnable = vk::primitiveRestart(desc.primitiveTopology);

    // Limits the count to the eight entries of colorFormats below. The blend states and the render
    // pass both use this value, because Vulkan requires as many blend attachments as the subpass
    // has colour attachments.
    const uint32_t targetCount = std::min(desc.renderTargetCount, 8u);
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Only the counts are fixed here; the rectangles are dynamic state and come from the command
    // buffer. The scissor count follows the viewport count because Vulkan requires them to match.
    viewport.viewportCount = vk::pipelineViewportCount(targetCount);
    viewport.scissorCount = viewport.viewportCount;

    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // In Vulkan, enabling depth clamping turns off clipping against the near and far planes, so a
    // pipeline without depth clip is one with clamp.
    raster.depthClampEnable = !desc.depthClipEnabled;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = vk::toVk(desc.cullMode);
    raster.frontFace = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                            : VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1.0f;
    // With dynamic bias the three factors stay 0 here, as the command buffer supplies them. The
    // matching entry in dynamicStates is added under the same condition, and the two must agree.
    if (desc.dynamicDepthBiasEnabled) {
        raster.depthBiasEnable = VK_TRUE;
    } else if (vk::fixedDepthBiasEnabled(desc.depthBias, desc.depthBiasClamp, desc.slopeScaledDepthBias)) {
        raster.depthBiasEnable = VK_TRUE;
        raster.depthBiasConstantFactor = static_cast<float>(desc.depthBias);
        raster.depthBiasClamp = desc.depthBiasClamp;
        raster.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    }

    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // The bits of VkSampleCountFlagBits equal the counts they stand for, for instance 4 samples is
    // 0x4, so a cast is enough as long as the count is a power of two. A count of 0 is taken as 1.
    const auto sampleCount = static_cast<VkSampleCountFlagBits>(std::max(desc.multisampling.sampleCount, 1u));
    multisample.rasterizationSamples = sampleCount;
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocations{
        VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT};
    thread_local std::vector<VkSampleLocationEXT> locations;
    locations.clear();
    // Custom positions are left out without an error when the device lacks the capability, and the
    // device's own pattern then applies.
    if (desc.multisampling.sampleLocationsEnabled && device->capabilities.sampleLocations) {
        const float lo = device->sampleLocationProperties.sampleLocationCoordinateRange[0];
        const float hi = device->sampleLocationProperties.sampleLocationCoordinateRange[1];
        const uint32_t n = std::min<uint32_t>(sampleCount, 16);
        for (uint32_t i = 0; i < n; ++i) {
            locations.push_back({vk::sampleLocationCoordinate(desc.multisampling.sampleLocations[i].x, lo, hi),
                                 vk::sampleLocationCoordinate(desc.multisampling.sampleLocations[i].y, lo, hi)});
        }
        sampleLocations.sampleLocationsEnable = VK_TRUE;
        sampleLocations.sampleLocationsInfo.sType = VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT;
        sampleLocations.sampleLocationsInfo.sampleLocationsPerPixel = sampleCount;
        // With a 1 by 1 grid one pattern holds for every pixel, so 4 samples need 4 locations.
        sampleLocations.sampleLocationsInfo.sampleLocationGridSize = {1, 1};
        sampleLocations.sampleLocationsInfo.sampleLocationsCount = n;
        sampleLocations.sampleLocationsInfo.pSampleLocations = locations.data();
        multisample.pNext = &sampleLocations;
    }

    VkPipelineDepthStencilStateCreateInfo depthStencil{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depthStencil.depthTestEnable = desc.depthEnabled;
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = vk::toVk(desc.depthFunction);
    depthStencil.depthBoundsTestEnable = VK_FALSE;
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    // Both faces share the masks and the reference and differ only in compare function and
    // operations. The reference is baked into the pipeline, as it is not among the dynamic states.
    auto face = [&](const RenderStencilFaceDesc &f) {
        VkStencilOpState s{};
        s.failOp = vk::toVk(f.failOp);
        s.passOp = vk::toVk(f.passOp);
        s.depthFailOp = vk::toVk(f.depthFailOp);
        s.compareOp = vk::toVk(f.compareFunction);
        s.compareMask = desc.stencilReadMask;
        s.writeMask = desc.stencilWriteMask;
        s.reference = desc.stencilReference;
        return s;
    };
    depthStencil.front = face(desc.stencilFrontFace);
    depthStencil.back = face(desc.stencilBackFace);

    thread_local std::vector<VkPipelineColorBlendAttachmentState> blendStates;
    blendStates.clear();
    for (uint32_t i = 0; i < targetCount; ++i) {
        const RenderBlendDesc &b = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState s{};
        s.blendEnable = b.blendEnabled ? VK_TRUE : VK_FALSE;
        s.srcColorBlendFactor = vk::toVk(b.srcBlend);
        s.dstColorBlendFactor = vk::toVk(b.dstBlend);
        s.colorBlendOp = vk::toVk(b.blendOp);
        s.srcAlphaBlendFactor = vk::toVk(b.srcBlendAlpha);
        s.dstAlphaBlendFactor = vk::toVk(b.dstBlendAlpha);
        s.alphaBlendOp = vk::toVk(b.blendOpAlpha);
        // The mask is copied without translation, so its bits must already have the order of
        // VkColorComponentFlagBits.
        s.colorWriteMask = b.renderTargetWriteMask;
        blendStates.push_back(s);
    }
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.logicOpEnable = desc.logicOpEnabled;
    blend.logicOp = desc.logicOpEnabled ? vk::toVk(desc.logicOp) : VK_LOGIC_OP_COPY;
    blend.attachmentCount = static_cast<uint32_t>(blendStates.size());
    blend.pAttachments = blendStates.data();

    thread_local std::vector<VkDynamicState> dynamicStates;
    // Viewport and scissor must be set in the command buffer before drawing. The assign call
    // replaces what the previous pipeline on this thread left behind.
    dynamicStates.assign({VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR});
    if (desc.dynamicDepthBiasEnabled) dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    VkFormat colorFormats[8];
    for (uint32_t i = 0; i < targetCount; ++i) colorFormats[i] = vk::toVk(desc.renderTargetFormat[i]);
    renderPass = createVulkanRenderPass(device, colorFormats, targetCount, vk::toVk(desc.depthTargetFormat), sampleCount);
    // The failure has already been reported by createVulkanRenderPass.
    if (renderPass == VK_NULL_HANDLE) return;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout->vk;
    info.renderPass = renderPass;
    info.subpass = 0;
    VkResult res = vkCreateGraphicsPipelines(device->vk, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateGraphicsPipelines", vk);
}

// Each handle is tested on its own, since the render pass exists even when creating the pipeline
// after it failed.
VulkanGraphicsPipeline::~VulkanGraphicsPipeline() {
    if (vk != VK_NULL_HANDLE) vkDestroyPipeline(device->vk, vk, nullptr);
    if (renderPass != VK_NULL_HANDLE) vkDestroyRenderPass(device->vk, renderPass, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Ray-tracing pipelines
// ---------------------------------------------------------------------------------------------

VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice *dev, const RenderRaytracingPipelineDesc &desc)
    : VulkanPipeline(dev, Type::Raytracing) {
    // Each library symbol becomes a shader stage, and the groups refer to stages by index. Raygen
    // and miss symbols form groups as they are met, and hit groups follow after all libraries,
    // when every stage they may name is known. With one raygen, one miss and two hit groups, the
    // groups are 0, 1, 2 and 3; nameProgramMap hands these indices out by name.
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    // Every symbol can have its own constants, and all of them must last until the creation call.
    // Holding them by unique_ptr keeps the address of each info fixed while the vector grows,
    // which pSpecializationInfo relies on.
    std::vector<std::unique_ptr<Specialization>> specs;
    std::unordered_map<std::string, uint32_t> stageIndices;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    bool shadersValid = true;
    for (uint32_t l = 0; l < desc.librariesCount; ++l) {
        const RenderRaytracingPipelineLibrary &library = desc.libraries[l];
        const VulkanShader *shader = liveShader(library.shader);
        // A library without a usable shader does not stop the loop, so its names still reach the
        // program map; the test before pipeline creation refuses the rest.
        shadersValid = shadersValid && shader != nullptr;
        for (uint32_t s = 0; s < library.symbolsCount; ++s) {
            const RenderRaytracingPipelineLibrarySymbol &symbol = library.symbols[s];
            VkPipelineShaderStageCreateInfo st{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
            switch (symbol.type) {
            case RenderRaytracingPipelineLibrarySymbolType::RAYGEN: st.stage = VK_SHADER_STAGE_RAYGEN_BIT_KHR; break;
            case RenderRaytracingPipelineLibrarySymbolType::MISS: st.stage = VK_SHADER_STAGE_MISS_BIT_KHR; break;
            case RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT: st.stage = VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR; break;
            case RenderRaytracingPipelineLibrarySymbolType::ANY_HIT: st.stage = VK_SHADER_STAGE_ANY_HIT_BIT_KHR; break;
            case RenderRaytracingPipelineLibrarySymbolType::INTERSECTION: st.stage = VK_SHADER_STAGE_INTERSECTION_BIT_KHR; break;
            case RenderRaytracingPipelineLibrarySymbolType::CALLABLE: st.stage = VK_SHADER_STAGE_CALLABLE_BIT_KHR; break;
            default: st.stage = static_cast<VkShaderStageFlagBits>(0x7FFFFFFF); break;
            }
            st.module = shader != nullptr ? shader->vk : VK_NULL_HANDLE;
            st.pName = symbol.importName != nullptr ? symbol.importName : "";
            if (symbol.specConstantsCount > 0) {
                specs.push_back(std::make_unique<Specialization>());
                st.pSpecializationInfo = specs.back()->fill(symbol.specConstants, symbol.specConstantsCount);
            }
            const uint32_t stageIndex = static_cast<uint32_t>(stages.size());
            stages.push_back(st);
            // Without an export name the entry point name serves. Names share one map across all
            // libraries, so if two symbols both end up as "main", the hit groups find only the
            // second.
            const char *exportName = symbol.exportName != nullptr ? symbol.exportName : st.pName;
            stageIndices[exportName] = stageIndex;
            if (symbol.type == RenderRaytracingPipelineLibrarySymbolType::RAYGEN ||
                symbol.type == RenderRaytracingPipelineLibrarySymbolType::MISS) {
                VkRayTracingShaderGroupCreateInfoKHR g{VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR};
                g.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
                g.generalShader = stageIndex;
                g.closestHitShader = VK_SHADER_UNUSED_KHR;
                g.anyHitShader = VK_SHADER_UNUSED_KHR;
                g.intersectionShader = VK_SHADER_UNUSED_KHR;
                nameProgramMap[exportName] = RenderPipelineProgram{static_cast<uint32_t>(groups.size())};
                groups.push_back(g);
            }
        }
    }
    auto stageOf = [&](const char *name) {
        // A name that no symbol exported is treated like one that was left out: the group gets
        // VK_SHADER_UNUSED_KHR and no error is reported.
        if (name == nullptr) return VK_SHADER_UNUSED_KHR;
        auto it = stageIndices.find(name);
        return it == stageIndices.end() ? VK_SHADER_UNUSED_KHR : it->second;
    };
    for (uint32_t h = 0; h < desc.hitGroupsCount; ++h) {
        const RenderRaytracingPipelineHitGroup &hg = desc.hitGroups[h];
        VkRayTracingShaderGroupCreateInfoKHR g{VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR};
        g.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR;
        g.generalShader = VK_SHADER_UNUSED_KHR;
        g.closestHitShader = stageOf(hg.closestHitName);
        g.anyHitShader = stageOf(hg.anyHitName);
        g.intersectionShader = stageOf(hg.intersectionName);
        // A group without a name still takes up an index but cannot be looked up. Hit groups share
        // the map with raygen and miss shaders, so an equal name would replace the earlier entry.
        if (hg.hitGroupName != nullptr)
            nameProgramMap[hg.hitGroupName] = RenderPipelineProgram{static_cast<uint32_t>(groups.size())};
        groups.push_back(g);
    }
    // Stored before the checks below, so shaderGroups and descriptorSetCount are filled in even
    // when no pipeline is made.
    shaderGroups = groups;
    const auto *layout = static_cast<const VulkanPipelineLayout *>(desc.pipelineLayout);
    descriptorSetCount = layout != nullptr ? static_cast<uint32_t>(layout->descriptorSetLayouts.size()) : 0;
    // Without ray tracing on the device the entry point is absent: the program map is all there is.
    if (!device->capabilities.raytracing || !shadersValid || layout == nullptr || layout->vk == VK_NULL_HANDLE) {
        reportVulkanError("vkCreateRayTracingPipelinesKHR", VK_ERROR_FEATURE_NOT_PRESENT);
        return;
    }
    VkRayTracingPipelineCreateInfoKHR info{VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR};
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.groupCount = static_cast<uint32_t>(groups.size());
    info.pGroups = groups.data();
    info.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    info.layout = layout->vk;
    // With no deferred operation given, compilation is finished when the call returns, which lets
    // the local stages, specs and groups go out of scope afterwards.
    VkResult res = vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    if (!vulkanMade(res, "vkCreateRayTracingPipelinesKHR", vk)) return;
    // Set only once the pipeline exists, whereas shaderGroups may hold entries without one.
    groupCount = static_cast<uint32_t>(groups.size());
}

VulkanRaytracingPipeline::~VulkanRaytracingPipeline() {
    if (vk != VK_NULL_HANDLE) vkDestroyPipeline(device->vk, vk, nullptr);
    nameProgramMap.clear();
}

// Answers from the names alone, so a valid index does not prove that the pipeline was created; vk
// has to be tested for that.
RenderPipelineProgram VulkanRaytracingPipeline::getProgram(const std::string &name) const {
    auto it = nameProgramMap.find(name);
    // An unknown name answers with an index past every group, which no table entry can match.
    return it != nameProgramMap.end() ? it->second : RenderPipelineProgram{UINT32_MAX};
}

}  // namespace varne
