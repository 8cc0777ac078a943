// Translation tables and pure rules of the Vulkan back-end (no driver calls).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <volk.h>

#include "varne/render_types.hpp"
#include "varne/vulkan/vulkan_memory.hpp"

namespace varne::vk {

VkFormat toVk(RenderFormat format);
VkComponentSwizzle toVk(RenderSwizzle swizzle);
VkImageLayout toVk(RenderTextureLayout layout);
VkDescriptorType toVk(RenderDescriptorRangeType type);
VkShaderStageFlags toVkStages(RenderShaderStageFlags flags);
VkFilter toVk(RenderFilter filter);
VkSamplerMipmapMode toVk(RenderMipmapMode mode);
VkSamplerAddressMode toVk(RenderTextureAddressMode mode);
VkBorderColor toVk(RenderBorderColor color);
VkCompareOp toVk(RenderComparisonFunction function);
VkBlendFactor toVk(RenderBlend blend);
VkBlendOp toVk(RenderBlendOperation op);
VkLogicOp toVk(RenderLogicOperation op);
VkStencilOp toVk(RenderStencilOp op);
VkPrimitiveTopology toVk(RenderPrimitiveTopology topology);
VkCullModeFlags toVk(RenderCullMode mode);
VkImageType toVk(RenderTextureDimension dimension);

// Buffer usage of the buffer flags (plus SHADER_DEVICE_ADDRESS where the flags need an address).
VkBufferUsageFlags bufferUsage(RenderBufferFlags flags, bool bufferDeviceAddress);
VkImageUsageFlags textureUsage(RenderTextureFlags flags);

// The allocator's memory usage for a heap type (UNKNOWN for a heap type it has no usage for).
vkmem::MemoryUsage memoryUsage(RenderHeapType heapType);

// Barrier stage sets.
VkPipelineStageFlags graphicsStageSet(bool geometryShader);
VkPipelineStageFlags computeStageSet(bool raytracing);
constexpr VkPipelineStageFlags copySourceStageSet = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
// Source stages of a resource whose last barrier had `recorded` stages (TOP_OF_PIPE always).
VkPipelineStageFlags sourceStages(RenderBarrierStages recorded, bool geometryShader, bool raytracing);
// Destination stages for the stages the following commands use (BOTTOM_OF_PIPE always).
VkPipelineStageFlags destinationStages(RenderBarrierStages stages, bool geometryShader, bool raytracing);

// A rectangle clamped to [0, widthLimit) x [0, heightLimit), as scissors and clear rectangles are.
VkRect2D clampRect(const RenderRect &rect, int32_t widthLimit, int32_t heightLimit);

// The index type of an index-buffer format; none for formats that cannot index (or 8-bit
// indices on a device without VK_EXT_index_type_uint8).
std::optional<VkIndexType> indexType(RenderFormat format, bool uint8Supported);

// Device choice: the index of the device taken, or -1. Scores: discrete 4, integrated 3,
// virtual 2, CPU 1, other 0 (taken only by name); types above CPU are skipped.
int choosePhysicalDevice(const std::vector<std::pair<std::string, VkPhysicalDeviceType>> &devices,
                         const std::string &preferredName);

// Graphics, compute and copy families (fewest flag bits wins; see the device set-up).
std::array<uint32_t, 3> chooseQueueFamilies(const std::vector<VkQueueFamilyProperties> &families);

// The hardware queue with the fewest attached command queues (lowest index on ties).
uint32_t pickHardwareQueue(const std::vector<size_t> &attachedCounts);

// Levels and layers a view sees: clamped to what the texture has from the first one on.
uint32_t viewLevelCount(uint32_t requested, uint32_t textureLevels, uint32_t firstLevel);
uint32_t viewLayerCount(uint32_t requested, uint32_t textureLayers, uint32_t firstLayer);
VkImageViewType viewType(RenderTextureViewDimension dimension, uint32_t layerCount);
VkImageViewType textureOwnViewType(RenderTextureDimension dimension, uint32_t arraySize);

// Descriptor numbering across the ranges of a set: per descriptor, the first index of its range
// and the position of its range.
struct DescriptorIndexing {
    std::vector<uint32_t> indexBases;
    std::vector<uint32_t> bindingIndices;
};
DescriptorIndexing descriptorIndexing(const RenderDescriptorSetDesc &desc);
// Descriptors per Vulkan type, in order of first appearance.
std::vector<std::pair<VkDescriptorType, uint32_t>> descriptorPoolSizes(const RenderDescriptorSetDesc &desc);

// Shader-binding-table layout of the four regions from the group-handle properties.
struct ShaderBindingTableLayout {
    RenderShaderBindingGroupsInfo groups;
    uint32_t stride = 0;
    uint64_t tableSize = 0;  // rounded up to 256
};
ShaderBindingTableLayout shaderBindingTableLayout(uint32_t handleSize, uint32_t handleAlignment,
                                                  uint32_t baseAlignment, uint32_t rayGenCount, uint32_t missCount,
                                                  uint32_t hitGroupCount, uint32_t callableCount);
// Builds the table bytes: handles holds handleSize bytes per pipeline group.
void fillShaderBindingTable(RenderShaderBindingTableInfo &info, const ShaderBindingTableLayout &layout,
                            const RenderShaderBindingGroups &groups, const std::vector<uint8_t> &handles,
                            uint32_t handleSize);

// Primitive count of one bottom-level mesh.
uint32_t meshPrimitiveCount(const RenderBottomLevelASMesh &mesh);

// Timestamps: 48.16 fixed-point factor of the period (ns per tick) and the conversion.
uint64_t timestampFactor(float periodNs);
uint64_t ticksToNanoseconds(uint64_t ticks, uint64_t factor);

// Swap-chain texture count clamped to the surface's image counts (a maximum of 0 sets no limit).
uint32_t swapChainTextureCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount);

// Graphics-pipeline rules: primitive restart (the two strips), whether a fixed depth bias is on,
// and the viewport (and scissor) count.
bool primitiveRestart(RenderPrimitiveTopology topology);
bool fixedDepthBiasEnabled(int32_t depthBias, float depthBiasClamp, float slopeScaledDepthBias);
uint32_t pipelineViewportCount(uint32_t renderTargetCount);

// The present id `wait` waits for so that at most maxFrameLatency - 1 presents stay queued;
// 0 when nothing needs waiting for yet.
uint64_t presentIdToWaitFor(uint64_t currentPresentId, uint32_t maxFrameLatency);

// A sample-location coordinate of sixteenths -8..7 mapped into [minCoord, maxCoord].
float sampleLocationCoordinate(int8_t value, float minCoord, float maxCoord);

constexpr uint64_t roundUp(uint64_t value, uint64_t multiple) {
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

}  // namespace varne::vk
