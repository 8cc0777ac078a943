/*
 * Translates the renderer's enums, flags and descriptions into Vulkan values and does the small
 * calculations around them, such as choosing devices and queues, laying out shader binding tables
 * and converting timestamps. The functions keep no state between calls. Values without a
 * counterpart mostly come back as 0x7FFFFFFF, while formats and layouts fall back to undefined and
 * swizzles to identity, so callers have to check for these. Some functions build on others: index
 * types and descriptor pool sizes go through the toVk overloads, and barrier masks through the
 * stage sets. A shader binding table is laid out first and then filled from that layout.
 */
#include "varne/vulkan/vulkan_tables.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace varne::vk {

namespace {
// Turns an enum into an unsigned number for range checks and table lookups; a negative value
// becomes huge and fails the upper bound.
constexpr uint32_t u(auto e) { return static_cast<uint32_t>(e); }
// The value Vulkan's headers reserve as the MAX_ENUM entry of their enums, so it cannot be
// mistaken for a real setting.
template <typename T>
T sentinel() {
    return static_cast<T>(0x7FFFFFFF);
}
}  // namespace

// Looks the format up by its number, so the table must follow the order of RenderFormat exactly.
// Several renderer formats may share one Vulkan format: 1 and 2 both give
// VK_FORMAT_R32G32B32A32_SFLOAT. This also means the mapping cannot be reversed.
VkFormat toVk(RenderFormat format) {
    // The size is repeated in the bounds check below, and both must change when a format is added.
    // Slots without an initializer would be zero, which is VK_FORMAT_UNDEFINED.
    static constexpr VkFormat table[75] = {
        VK_FORMAT_UNDEFINED,
        VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_UINT,
        VK_FORMAT_R32G32B32A32_SINT,
        VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32_SINT,
        VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_UNORM,
        VK_FORMAT_R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SINT,
        VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32_SINT,
        VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_SNORM,
        VK_FORMAT_R8G8B8A8_SINT,
        VK_FORMAT_B8G8R8A8_UNORM,
        VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16_UINT,
        VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16_SINT,
        VK_FORMAT_R32_SFLOAT, VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_R32_SFLOAT,
        VK_FORMAT_R32_UINT, VK_FORMAT_R32_SINT,
        VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8_SNORM, VK_FORMAT_R8G8_SINT,
        VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16_SFLOAT, VK_FORMAT_D16_UNORM, VK_FORMAT_R16_UNORM, VK_FORMAT_R16_UINT,
        VK_FORMAT_R16_SNORM, VK_FORMAT_R16_SINT,
        VK_FORMAT_R8_UNORM, VK_FORMAT_R8_UNORM, VK_FORMAT_R8_UINT, VK_FORMAT_R8_SNORM, VK_FORMAT_R8_SINT,
        VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK,
        VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_SRGB_BLOCK,
        VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK,
        VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_SNORM_BLOCK,
        VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_SNORM_BLOCK,
        VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_BC6H_SFLOAT_BLOCK,
        VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK,
    };
    const uint32_t v = u(format);
    return v < 75 ? table[v] : VK_FORMAT_UNDEFINED;
}

// Casts directly, which relies on both enums numbering their entries alike: Vulkan runs from
// identity at 0, through zero and one, to red at 3 and alpha at 6. Larger numbers leave the
// channel as it is.
VkComponentSwizzle toVk(RenderSwizzle swizzle) {
    const uint32_t v = u(swizzle);
    return v <= 6 ? static_cast<VkComponentSwizzle>(v) : VK_COMPONENT_SWIZZLE_IDENTITY;
}

// There is no default case, so a compiler can warn when a new layout is left out; the return after
// the switch catches values outside the enum.
VkImageLayout toVk(RenderTextureLayout layout) {
    switch (layout) {
    case RenderTextureLayout::UNKNOWN: return VK_IMAGE_LAYOUT_UNDEFINED;
    case RenderTextureLayout::GENERAL: return VK_IMAGE_LAYOUT_GENERAL;
    case RenderTextureLayout::SHADER_READ: return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COLOR_WRITE: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_WRITE: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case RenderTextureLayout::DEPTH_READ: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    case RenderTextureLayout::COPY_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RenderTextureLayout::COPY_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    // Vulkan has no layouts of its own for resolves. They run as transfer commands and so share
    // the layouts of copies.
    case RenderTextureLayout::RESOLVE_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case RenderTextureLayout::RESOLVE_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    case RenderTextureLayout::PRESENT: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    }
    return VK_IMAGE_LAYOUT_UNDEFINED;
}

VkDescriptorType toVk(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case RenderDescriptorRangeType::FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    case RenderDescriptorRangeType::TEXTURE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case RenderDescriptorRangeType::SAMPLER: return VK_DESCRIPTOR_TYPE_SAMPLER;
    // Vulkan uses one descriptor type for these four; whether a shader may write is declared in
    // the shader, not in the type.
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case RenderDescriptorRangeType::ACCELERATION_STRUCTURE: return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    // Leaves the switch to reach the sentinel, as does a number outside the enum.
    case RenderDescriptorRangeType::UNKNOWN: break;
    }
    return sentinel<VkDescriptorType>();
}

// Tests each bit on its own, so a mask of several stages gives the union of their Vulkan bits, and
// an empty mask gives 0.
VkShaderStageFlags toVkStages(RenderShaderStageFlags flags) {
    VkShaderStageFlags out = 0;
    if (flags & RenderShaderStageFlag::VERTEX) out |= VK_SHADER_STAGE_VERTEX_BIT;
    if (flags & RenderShaderStageFlag::GEOMETRY) out |= VK_SHADER_STAGE_GEOMETRY_BIT;
    if (flags & RenderShaderStageFlag::PIXEL) out |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (flags & RenderShaderStageFlag::COMPUTE) out |= VK_SHADER_STAGE_COMPUTE_BIT;
    if (flags & RenderShaderStageFlag::RAYGEN) out |= VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    if (flags & RenderShaderStageFlag::ANY_HIT) out |= VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    if (flags & RenderShaderStageFlag::CLOSEST_HIT) out |= VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    if (flags & RenderShaderStageFlag::MISS) out |= VK_SHADER_STAGE_MISS_BIT_KHR;
    if (flags & RenderShaderStageFlag::CALLABLE) out |= VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    return out;
}

VkFilter toVk(RenderFilter filter) {
    switch (filter) {
    case RenderFilter::NEAREST: return VK_FILTER_NEAREST;
    case RenderFilter::LINEAR: return VK_FILTER_LINEAR;
    default: return sentinel<VkFilter>();
    }
}

// Vulkan has a separate enum for filtering between mip levels, so this cannot reuse the VkFilter
// overload.
VkSamplerMipmapMode toVk(RenderMipmapMode mode) {
    switch (mode) {
    case RenderMipmapMode::NEAREST: return VK_SAMPLER_MIPMAP_MODE_NEAREST;
    case RenderMipmapMode::LINEAR: return VK_SAMPLER_MIPMAP_MODE_LINEAR;
    default: return sentinel<VkSamplerMipmapMode>();
    }
}

// The renderer's values start at 1 and Vulkan's at 0, hence the subtraction: 1 gives repeat (0)
// and 5 gives mirror clamp to edge (4). Without the lower bound, 0 would wrap around to a huge
// number.
VkSamplerAddressMode toVk(RenderTextureAddressMode mode) {
    const uint32_t v = u(mode);
    return (v >= 1 && v <= 5) ? static_cast<VkSamplerAddressMode>(v - 1) : sentinel<VkSamplerAddressMode>();
}

// Picks the floating-point variants; Vulkan's integer border colours are never returned.
VkBorderColor toVk(RenderBorderColor color) {
    switch (color) {
    case RenderBorderColor::TRANSPARENT_BLACK: return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    case RenderBorderColor::OPAQUE_BLACK: return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    case RenderBorderColor::OPAQUE_WHITE: return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    default: return sentinel<VkBorderColor>();
    }
}

// Shifted by one like the address modes: 1 becomes VK_COMPARE_OP_NEVER (0) and 8 becomes
// VK_COMPARE_OP_ALWAYS (7).
VkCompareOp toVk(RenderComparisonFunction function) {
    const uint32_t v = u(function);
    return (v >= 1 && v <= 8) ? static_cast<VkCompareOp>(v - 1) : sentinel<VkCompareOp>();
}

// Matches by name, so the two enums may be numbered differently. The SRC1 factors read the pixel
// shader's second output and need the device's dual-source blending feature.
VkBlendFactor toVk(RenderBlend blend) {
    switch (blend) {
    case RenderBlend::ZERO: return VK_BLEND_FACTOR_ZERO;
    case RenderBlend::ONE: return VK_BLEND_FACTOR_ONE;
    case RenderBlend::SRC_COLOR: return VK_BLEND_FACTOR_SRC_COLOR;
    case RenderBlend::INV_SRC_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case RenderBlend::SRC_ALPHA: return VK_BLEND_FACTOR_SRC_ALPHA;
    case RenderBlend::INV_SRC_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case RenderBlend::DEST_ALPHA: return VK_BLEND_FACTOR_DST_ALPHA;
    case RenderBlend::INV_DEST_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case RenderBlend::DEST_COLOR: return VK_BLEND_FACTOR_DST_COLOR;
    case RenderBlend::INV_DEST_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case RenderBlend::SRC_ALPHA_SAT: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    // The constant colour is the blend constant set on the pipeline or the command buffer.
    case RenderBlend::BLEND_FACTOR: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case RenderBlend::INV_BLEND_FACTOR: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case RenderBlend::SRC1_COLOR: return VK_BLEND_FACTOR_SRC1_COLOR;
    case RenderBlend::INV_SRC1_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case RenderBlend::SRC1_ALPHA: return VK_BLEND_FACTOR_SRC1_ALPHA;
    case RenderBlend::INV_SRC1_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
    default: return sentinel<VkBlendFactor>();
    }
}

// Shifted by one: 1 becomes VK_BLEND_OP_ADD (0) and 5 becomes VK_BLEND_OP_MAX (4). The order in
// between must match Vulkan's too.
VkBlendOp toVk(RenderBlendOperation op) {
    const uint32_t v = u(op);
    return (v >= 1 && v <= 5) ? static_cast<VkBlendOp>(v - 1) : sentinel<VkBlendOp>();
}

// Matched case by case, so the order of RenderLogicOperation does not have to follow Vulkan's.
VkLogicOp toVk(RenderLogicOperation op) {
    switch (op) {
    case RenderLogicOperation::CLEAR: return VK_LOGIC_OP_CLEAR;
    case RenderLogicOperation::SET: return VK_LOGIC_OP_SET;
    case RenderLogicOperation::COPY: return VK_LOGIC_OP_COPY;
    case RenderLogicOperation::COPY_INVERTED: return VK_LOGIC_OP_COPY_INVERTED;
    case RenderLogicOperation::NOOP: return VK_LOGIC_OP_NO_OP;
    case RenderLogicOperation::INVERT: return VK_LOGIC_OP_INVERT;
    case RenderLogicOperation::AND: return VK_LOGIC_OP_AND;
    case RenderLogicOperation::NAND: return VK_LOGIC_OP_NAND;
    case RenderLogicOperation::OR: return VK_LOGIC_OP_OR;
    case RenderLogicOperation::NOR: return VK_LOGIC_OP_NOR;
    case RenderLogicOperation::XOR: return VK_LOGIC_OP_XOR;
    case RenderLogicOperation::EQUIV: return VK_LOGIC_OP_EQUIVALENT;
    case RenderLogicOperation::AND_REVERSE: return VK_LOGIC_OP_AND_REVERSE;
    case RenderLogicOperation::AND_INVERTED: return VK_LOGIC_OP_AND_INVERTED;
    case RenderLogicOperation::OR_REVERSE: return VK_LOGIC_OP_OR_REVERSE;
    case RenderLogicOperation::OR_INVERTED: return VK_LOGIC_OP_OR_INVERTED;
    default: return sentinel<VkLogicOp>();
    }
}

// Shifted by one: 1 becomes VK_STENCIL_OP_KEEP (0) and 8 becomes VK_STENCIL_OP_DECREMENT_AND_WRAP
// (7).
VkStencilOp toVk(RenderStencilOp op) {
    const uint32_t v = u(op);
    return (v >= 1 && v <= 8) ? static_cast<VkStencilOp>(v - 1) : sentinel<VkStencilOp>();
}

VkPrimitiveTopology toVk(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case RenderPrimitiveTopology::LINE_LIST: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case RenderPrimitiveTopology::LINE_STRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case RenderPrimitiveTopology::TRIANGLE_LIST: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case RenderPrimitiveTopology::TRIANGLE_FAN: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
    default: return sentinel<VkPrimitiveTopology>();
    }
}

VkCullModeFlags toVk(RenderCullMode mode) {
    switch (mode) {
    case RenderCullMode::NONE: return VK_CULL_MODE_NONE;
    case RenderCullMode::FRONT: return VK_CULL_MODE_FRONT_BIT;
    case RenderCullMode::BACK: return VK_CULL_MODE_BACK_BIT;
    // The return type is a plain flag mask, not an enum, so the sentinel's number is written out.
    default: return 0x7FFFFFFF;
    }
}

VkImageType toVk(RenderTextureDimension dimension) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return VK_IMAGE_TYPE_1D;
    case RenderTextureDimension::TEXTURE_2D: return VK_IMAGE_TYPE_2D;
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_TYPE_3D;
    default: return sentinel<VkImageType>();
    }
}

vkmem::MemoryUsage memoryUsage(RenderHeapType heapType) {
    switch (heapType) {
    case RenderHeapType::DEFAULT: return vkmem::MemoryUsage::DeviceLocal;
    case RenderHeapType::UPLOAD: return vkmem::MemoryUsage::Upload;
    case RenderHeapType::READBACK: return vkmem::MemoryUsage::Readback;
    case RenderHeapType::GPU_UPLOAD: return vkmem::MemoryUsage::GpuUpload;
    default: return vkmem::MemoryUsage::Unknown;
    }
}

// Collects the usage bits for a buffer. No transfer bits are added here, so a buffer with none of
// these flags gets 0.
VkBufferUsageFlags bufferUsage(RenderBufferFlags flags, bool bufferDeviceAddress) {
    VkBufferUsageFlags usage = 0;
    if (flags & RenderBufferFlag::VERTEX) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (flags & RenderBufferFlag::INDEX) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (flags & RenderBufferFlag::STORAGE) {
        usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        // A formatted buffer gets the writable texel usage only if it is also a storage buffer;
        // the read-only one is added below in either case.
        if (flags & RenderBufferFlag::FORMATTED) usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    if (flags & RenderBufferFlag::CONSTANT) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (flags & RenderBufferFlag::FORMATTED) usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE) usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT)
        usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    // Vulkan requires storage buffer usage for the scratch memory of acceleration structure
    // builds; there is no separate scratch bit.
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (flags & RenderBufferFlag::SHADER_BINDING_TABLE) usage |= VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR;
    constexpr RenderBufferFlags needsAddress =
        RenderBufferFlag::CONSTANT | RenderBufferFlag::ACCELERATION_STRUCTURE |
        RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT | RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
        RenderBufferFlag::SHADER_BINDING_TABLE;
    // The address bit is only valid when the device feature is enabled, so it needs both the
    // caller's word and a buffer kind listed above.
    if (bufferDeviceAddress && (flags & needsAddress)) usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    return usage;
}

// Copies in both directions and sampling are allowed for each texture whatever its flags; the
// flags only add attachment and storage use.
VkImageUsageFlags textureUsage(RenderTextureFlags flags) {
    VkImageUsageFlags usage =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (flags & RenderTextureFlag::RENDER_TARGET) usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (flags & RenderTextureFlag::DEPTH_TARGET) usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (flags & RenderTextureFlag::STORAGE) usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    return usage;
}

// Lists the graphics stages one by one. The geometry stage is added only on request, because
// Vulkan forbids naming it in a barrier when the feature is off.
VkPipelineStageFlags graphicsStageSet(bool geometryShader) {
    VkPipelineStageFlags s = VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                             VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                             VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    if (geometryShader) s |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    return s;
}

// Ray tracing and acceleration structure builds count as compute work here, so a compute barrier
// also covers them. Their bits need the ray tracing extensions, hence the flag.
VkPipelineStageFlags computeStageSet(bool raytracing) {
    VkPipelineStageFlags s = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    if (raytracing)
        s |= VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
    return s;
}

// Starts from top of pipe because a classic barrier may not have an empty stage mask. As a source
// it waits for nothing, so it adds no cost to the stages joined to it.
VkPipelineStageFlags sourceStages(RenderBarrierStages recorded, bool geometryShader, bool raytracing) {
    VkPipelineStageFlags s = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    if (recorded & RenderBarrierStage::GRAPHICS) s |= graphicsStageSet(geometryShader);
    if (recorded & RenderBarrierStage::COMPUTE) s |= computeStageSet(raytracing);
    if (recorded & RenderBarrierStage::COPY) s |= copySourceStageSet;
    return s;
}

// The mirror of sourceStages(): bottom of pipe keeps the mask from being empty and, as a
// destination, holds no work back.
VkPipelineStageFlags destinationStages(RenderBarrierStages stages, bool geometryShader, bool raytracing) {
    VkPipelineStageFlags s = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    if (stages & RenderBarrierStage::GRAPHICS) s |= graphicsStageSet(geometryShader);
    if (stages & RenderBarrierStage::COMPUTE) s |= computeStageSet(raytracing);
    // The host stage is included so that processor access to mapped memory is ordered together
    // with copies.
    if (stages & RenderBarrierStage::COPY) s |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    return s;
}

// Cuts a rectangle to the range from 0 to the limits and turns its edges into an offset and size.
// Left -10 and right 50 with a limit of 40 give offset 0 and width 40. A rectangle that is
// reversed or wholly outside gets a size of 0.
VkRect2D clampRect(const RenderRect &rect, int32_t widthLimit, int32_t heightLimit) {
    VkRect2D r;
    r.offset.x = std::max(rect.left, 0);
    r.offset.y = std::max(rect.top, 0);
    // Done in 64 bits because the difference of two extreme 32-bit edges would overflow. The
    // offset is the clamped one, so cutting the left edge also shortens the width.
    const int64_t w = int64_t(std::min(rect.right, widthLimit)) - r.offset.x;
    const int64_t h = int64_t(std::min(rect.bottom, heightLimit)) - r.offset.y;
    r.extent.width = static_cast<uint32_t>(std::max<int64_t>(w, 0));
    r.extent.height = static_cast<uint32_t>(std::max<int64_t>(h, 0));
    return r;
}

// Works on the translated format, so any renderer format that maps to one of these three is
// accepted. Eight-bit indices need an extension, and without it they give no value, like any other
// format.
std::optional<VkIndexType> indexType(RenderFormat format, bool uint8Supported) {
    switch (toVk(format)) {
    case VK_FORMAT_R32_UINT: return VK_INDEX_TYPE_UINT32;
    case VK_FORMAT_R16_UINT: return VK_INDEX_TYPE_UINT16;
    case VK_FORMAT_R8_UINT:
        if (uint8Supported) return VK_INDEX_TYPE_UINT8_EXT;
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Returns the index of the best device, or -1 if none qualifies. A device whose name equals the
// preferred one wins at once over better scores; otherwise the highest score wins and the first
// device keeps a tie.
int choosePhysicalDevice(const std::vector<std::pair<std::string, VkPhysicalDeviceType>> &devices,
                         const std::string &preferredName) {
    int taken = -1;
    uint32_t bestScore = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        const auto type = static_cast<uint32_t>(devices[i].second);
        // Keeps the score lookup in bounds. It comes before the name check, so a device of an
        // unknown type is skipped even if its name matches.
        if (type > 4) continue;
        // Indexed by VkPhysicalDeviceType: other 0, integrated 3, discrete 4, virtual 2, CPU 1.
        // Since a score has to beat the starting 0, a device of type other can be taken only by
        // name.
        static constexpr uint32_t scores[5] = {0, 3, 4, 2, 1};
        const uint32_t score = scores[type];
        const bool byName = devices[i].first == preferredName;
        if (score > bestScore || byName) {
            taken = static_cast<int>(i);
            bestScore = score;
            if (byName) break;
        }
    }
    return taken;
}

// Picks a family for graphics, compute and copy work, in that order, preferring the one with the
// fewest capabilities that still suffices. With families of graphics, compute and transfer, then
// compute and transfer, then transfer only, the result is 0, 1, 2. One family may serve several
// roles.
std::array<uint32_t, 3> chooseQueueFamilies(const std::vector<VkQueueFamilyProperties> &families) {
    const VkQueueFlags required[3] = {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
                                      VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, VK_QUEUE_TRANSFER_BIT};
    std::vector<bool> used(families.size(), false);
    std::array<uint32_t, 3> result{0, 0, 0};
    for (int search = 0; search < 3; ++search) {
        int pick = -1;
        int pickBits = 0;
        for (size_t f = 0; f < families.size(); ++f) {
            const VkQueueFlags flags = families[f].queueFlags;
            if ((flags & required[search]) != required[search]) continue;
            // Fewer capability bits mean a more specialised family, which often runs beside the
            // graphics queue on its own hardware.
            const int bits = std::popcount(static_cast<uint32_t>(flags));
            if (pick < 0 || bits < pickBits) {
                pick = static_cast<int>(f);
                pickBits = bits;
            } else if (bits == pickBits) {
                // Between equally specialised families, a later one wins if it has more queues, or
                // if it is still free while the current pick already serves an earlier role.
                const bool moreQueues = families[f].queueCount > families[pick].queueCount;
                const bool lessUsed = used[pick] && !used[f];
                if (moreQueues || lessUsed) pick = static_cast<int>(f);
            }
        }
        // Falls back to family 0 when none has the required bits, so the result alone does not
        // prove support.
        const uint32_t chosen = pick < 0 ? 0u : static_cast<uint32_t>(pick);
        result[search] = chosen;
        // The check matters for an empty family list, where the fallback 0 is not a valid index.
        if (chosen < used.size()) used[chosen] = true;
    }
    return result;
}

// Returns the index with the fewest attachments, so new users spread over the hardware queues.
// Ties go to the lowest index: counts 2, 1, 1 give 1. An empty list gives 0.
uint32_t pickHardwareQueue(const std::vector<size_t> &attachedCounts) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < attachedCounts.size(); ++i) {
        if (attachedCounts[i] < attachedCounts[best]) best = i;
    }
    return best;
}

// Limits a view to the levels that remain after its first one: 10 requested from a texture of 5
// levels, starting at 2, gives 3. The comparison keeps the unsigned subtraction from wrapping, so
// a start past the end gives 0.
uint32_t viewLevelCount(uint32_t requested, uint32_t textureLevels, uint32_t firstLevel) {
    const uint32_t available = textureLevels > firstLevel ? textureLevels - firstLevel : 0;
    return std::min(requested, available);
}

// The same rule as viewLevelCount(), applied to array layers.
uint32_t viewLayerCount(uint32_t requested, uint32_t textureLayers, uint32_t firstLayer) {
    const uint32_t available = textureLayers > firstLayer ? textureLayers - firstLayer : 0;
    return std::min(requested, available);
}

// Chooses between the plain and array forms by layer count, so a view of a single layer is never
// an array view.
VkImageViewType viewType(RenderTextureViewDimension dimension, uint32_t layerCount) {
    switch (dimension) {
    case RenderTextureViewDimension::TEXTURE_1D:
        return layerCount < 2 ? VK_IMAGE_VIEW_TYPE_1D : VK_IMAGE_VIEW_TYPE_1D_ARRAY;
    case RenderTextureViewDimension::TEXTURE_2D:
        return layerCount < 2 ? VK_IMAGE_VIEW_TYPE_2D : VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case RenderTextureViewDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    case RenderTextureViewDimension::TEXTURE_CUBE:
        // A cube has six faces, so up to 6 layers make one cube, and 12 make an array of two.
        return layerCount < 7 ? VK_IMAGE_VIEW_TYPE_CUBE : VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
    default: return static_cast<VkImageViewType>(0x7FFFFFFF);
    }
}

// For a view of the whole texture, chosen from the texture's own dimension. That has no cube case,
// so six layers of a 2D texture give a 2D array.
VkImageViewType textureOwnViewType(RenderTextureDimension dimension, uint32_t arraySize) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return arraySize < 2 ? VK_IMAGE_VIEW_TYPE_1D : VK_IMAGE_VIEW_TYPE_1D_ARRAY;
    case RenderTextureDimension::TEXTURE_2D: return arraySize < 2 ? VK_IMAGE_VIEW_TYPE_2D : VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case RenderTextureDimension::TEXTURE_3D: return VK_IMAGE_VIEW_TYPE_3D;
    default: return static_cast<VkImageViewType>(0x7FFFFFFF);
    }
}

// Builds two lists with one entry per descriptor, to turn a flat index into a Vulkan binding and
// array element. Ranges of 2 and 3 descriptors give bases 0, 0, 2, 2, 2 and bindings 0, 0, 1, 1,
// 1. Flat index 3 is then binding 1, element 3 - 2 = 1.
DescriptorIndexing descriptorIndexing(const RenderDescriptorSetDesc &desc) {
    DescriptorIndexing out;
    uint32_t before = 0;
    for (uint32_t r = 0; r < desc.descriptorRangesCount; ++r) {
        uint32_t count = desc.descriptorRanges[r].count;
        // The last, boundless range holds as many descriptors as the set allocates for it.
        if (desc.lastRangeIsBoundless && r + 1 == desc.descriptorRangesCount)
            count = std::max(desc.boundlessRangeSize, 1u);
        for (uint32_t i = 0; i < count; ++i) {
            // The base is the same for the whole range, so it is advanced only after the inner
            // loop.
            out.indexBases.push_back(before);
            out.bindingIndices.push_back(r);
        }
        before += count;
    }
    return out;
}

// Adds up the descriptors a pool must hold, one entry per Vulkan type. The boundless range is
// counted by the same rule as in descriptorIndexing(); if the two differed, the pool and the index
// lists would disagree on the set's size.
std::vector<std::pair<VkDescriptorType, uint32_t>> descriptorPoolSizes(const RenderDescriptorSetDesc &desc) {
    std::vector<std::pair<VkDescriptorType, uint32_t>> sizes;
    for (uint32_t r = 0; r < desc.descriptorRangesCount; ++r) {
        const VkDescriptorType type = toVk(desc.descriptorRanges[r].type);
        uint32_t count = desc.descriptorRanges[r].count;
        if (desc.lastRangeIsBoundless && r + 1 == desc.descriptorRangesCount)
            count = std::max(desc.boundlessRangeSize, 1u);
        // Compares the translated type, so a structured buffer range and a byte address range are
        // summed in one entry.
        auto it = std::find_if(sizes.begin(), sizes.end(), [&](auto &p) { return p.first == type; });
        if (it == sizes.end()) sizes.emplace_back(type, count);
        else it->second += count;
    }
    return sizes;
}

// Places the four regions one after another in a single table. With a handle size and alignment of
// 32, a base alignment of 64 and counts 1, 2, 1, 0, the stride is 64, the offsets are 0, 64 and
// 192, and the table takes 256 bytes.
ShaderBindingTableLayout shaderBindingTableLayout(uint32_t handleSize, uint32_t handleAlignment,
                                                  uint32_t baseAlignment, uint32_t rayGenCount, uint32_t missCount,
                                                  uint32_t hitGroupCount, uint32_t callableCount) {
    ShaderBindingTableLayout layout;
    // Vulkan wants each region's start on the base alignment. As the stride is already a multiple
    // of it, any number of records ends on a valid start for the next region.
    layout.stride = static_cast<uint32_t>(roundUp(roundUp(handleSize, handleAlignment), baseAlignment));
    uint64_t cursor = 0;
    auto region = [&](RenderShaderBindingGroupInfo &info, uint32_t count) {
        // An empty region is all zero and takes no space, so the next region starts where it would
        // have.
        if (count == 0) {
            info = {};
            return;
        }
        info.offset = cursor;
        info.stride = layout.stride;
        // Widened before multiplying, so a large count cannot overflow 32 bits.
        info.size = uint64_t(layout.stride) * count;
        info.startIndex = 0;
        cursor += info.size;
    };
    region(layout.groups.rayGen, rayGenCount);
    region(layout.groups.miss, missCount);
    region(layout.groups.hitGroup, hitGroupCount);
    region(layout.groups.callable, callableCount);
    layout.tableSize = roundUp(cursor, 256);
    return layout;
}

// Writes each program's handle into its record. The layout must come from
// shaderBindingTableLayout() with the same group counts, since the record positions are taken from
// it as they are.
void fillShaderBindingTable(RenderShaderBindingTableInfo &info, const ShaderBindingTableLayout &layout,
                            const RenderShaderBindingGroups &groups, const std::vector<uint8_t> &handles,
                            uint32_t handleSize) {
    info.groups = layout.groups;
    // Clearing the whole table first leaves zeros in the padding after each handle and in the
    // records skipped below.
    info.tableBufferData.assign(layout.tableSize, 0);
    auto copyRegion = [&](const RenderShaderBindingGroupInfo &region, const RenderShaderBindingGroup &group) {
        for (uint32_t i = 0; i < group.pipelineProgramsCount; ++i) {
            // Handles lie back to back in the pipeline's list: index 2 with a size of 32 reads
            // bytes 64 to 95.
            const uint64_t handleOffset = uint64_t(group.pipelinePrograms[i].programIndex) * handleSize;
            // A program index outside the pipeline's groups leaves its record zero.
            if (handleSize == 0 || handleOffset + handleSize > handles.size()) continue;
            std::memcpy(info.tableBufferData.data() + region.offset + uint64_t(region.stride) * i,
                        handles.data() + handleOffset, handleSize);
        }
    };
    copyRegion(layout.groups.rayGen, groups.rayGen);
    copyRegion(layout.groups.miss, groups.miss);
    copyRegion(layout.groups.hitGroup, groups.hitGroup);
    copyRegion(layout.groups.callable, groups.callable);
}

// Counts triangles, three indices each when there is an index buffer and three vertices each
// otherwise. The division drops an incomplete last triangle, so 8 vertices give 2.
uint32_t meshPrimitiveCount(const RenderBottomLevelASMesh &mesh) {
    return mesh.indexBuffer.ref != nullptr ? mesh.indexCount / 3 : mesh.vertexCount / 3;
}

// Stores the nanoseconds per tick as fixed point with 16 fraction bits, so later conversions need
// no floating point: a period of 0.5 becomes 32768.
uint64_t timestampFactor(float periodNs) { return static_cast<uint64_t>(double(periodNs) * 65536.0); }

// Multiplies by the factor from timestampFactor() and drops its 16 fraction bits: 1000 ticks at
// 32768 give 500 ns. The product needs 128 bits; at a period of 1 ns, a 64-bit one would wrap from
// 2^48 ticks on.
uint64_t ticksToNanoseconds(uint64_t ticks, uint64_t factor) {
    const unsigned __int128 product = static_cast<unsigned __int128>(ticks) * factor;
    return static_cast<uint64_t>(product >> 16);
}

uint32_t swapChainTextureCount(uint32_t requested, uint32_t minImageCount, uint32_t maxImageCount) {
    // A maximum of 0 means the surface sets no upper limit.
    if (maxImageCount == 0) return std::max(requested, minImageCount);
    // Keeps the range valid for std::clamp if the maximum is below the minimum. A request of 5
    // with limits 2 and 3 gives 3.
    const uint32_t upper = std::max(minImageCount, maxImageCount);
    return std::clamp(requested, minImageCount, upper);
}

// Restart is on only for strips, where a special index value ends one strip and begins the next.
// Triangle fans and the list topologies get false.
bool primitiveRestart(RenderPrimitiveTopology topology) {
    return topology == RenderPrimitiveTopology::LINE_STRIP || topology == RenderPrimitiveTopology::TRIANGLE_STRIP;
}

// Any one of the three values turns the bias on. NaN counts as set, and negative zero as unset.
bool fixedDepthBiasEnabled(int32_t depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    auto nonZero = [](float v) { return v != 0.0f || std::isnan(v); };
    return depthBias != 0 || nonZero(depthBiasClamp) || nonZero(slopeScaledDepthBias);
}

// One viewport per render target, held between 1 and 8: 0 targets give 1, 3 give 3 and 10 give 8.
uint32_t pipelineViewportCount(uint32_t renderTargetCount) {
    // Vulkan needs at least one viewport, also for a pipeline with no colour target.
    return std::max(std::min(renderTargetCount, 8u), 1u);
}

// Names the present that must be done before another frame may start. At id 10, a latency of 2
// gives 9, and a latency of 1 gives 10, the newest. Returns 0, meaning no wait, when latency is 0
// or too few frames have been presented; the check also stops the subtraction from wrapping.
uint64_t presentIdToWaitFor(uint64_t currentPresentId, uint32_t maxFrameLatency) {
    if (maxFrameLatency == 0 || currentPresentId < maxFrameLatency) return 0;
    return currentPresentId - (maxFrameLatency - 1);
}

// Spreads the sixteen grid steps from -8 to 7 evenly over the given range: -8 gives minCoord and 7
// gives maxCoord. With a range of 0 to 0.9375, the value 0 gives 8 * 0.9375 / 15 = 0.5, the
// pixel's centre.
float sampleLocationCoordinate(int8_t value, float minCoord, float maxCoord) {
    return minCoord + float(int(value) + 8) * (maxCoord - minCoord) / 15.0f;
}

}  // namespace varne::vk
