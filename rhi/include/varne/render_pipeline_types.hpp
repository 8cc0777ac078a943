// Records of samplers, layouts, descriptor sets, pipelines, framebuffers and ray tracing.
#pragma once

#include <cstdint>
#include <vector>

#include "varne/render_types.hpp"

namespace varne {

// ---------------------------------------------------------------------------------------------
// Samplers
// ---------------------------------------------------------------------------------------------

enum class RenderFilter : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };
enum class RenderMipmapMode : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };
// Each value is one above Vulkan's address mode of the same meaning, since 0 is taken by UNKNOWN:
// WRAP is 1 here and repeat is 0 there.
enum class RenderTextureAddressMode : uint32_t { UNKNOWN = 0, WRAP = 1, MIRROR = 2, CLAMP = 3, BORDER = 4, MIRROR_ONCE = 5 };
enum class RenderBorderColor : uint32_t { UNKNOWN = 0, TRANSPARENT_BLACK = 1, OPAQUE_BLACK = 2, OPAQUE_WHITE = 3 };
// One above Vulkan's compare operations in the same order (LESS is 2 here, 1 there), so a plain
// cast would pick the neighbouring test.
enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0, NEVER = 1, LESS = 2, EQUAL = 3, LESS_EQUAL = 4, GREATER = 5, NOT_EQUAL = 6, GREATER_EQUAL = 7, ALWAYS = 8
};
// These are numbers, not bits, and do not match RenderShaderStageFlag: VERTEX is 2 here but 0x1
// there, and GEOMETRY, 3 here, would read there as VERTEX | GEOMETRY. Translate case by case. 0 is
// a real choice, all stages.
enum class RenderShaderVisibility : uint32_t { ALL = 0, VERTEX = 2, GEOMETRY = 3, PIXEL = 4 };

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::LINEAR;
    RenderFilter magFilter = RenderFilter::LINEAR;
    RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
    float mipLODBias = 0.0f;
    // Already 16 while anisotropyEnabled starts false, so switching the flag on without touching
    // this asks for 16 samples.
    uint32_t maxAnisotropy = 16;
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    float minLOD = 0.0f;
    // Far above any real mip chain (a side of 16384 texels has 15 levels), so the default leaves
    // the smallest levels reachable.
    float maxLOD = 1000.0f;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::ALL;
};

// ---------------------------------------------------------------------------------------------
// Shader stages and pipeline layouts
// ---------------------------------------------------------------------------------------------

using RenderShaderStageFlags = uint32_t;
namespace RenderShaderStageFlag {
// The stages are single bits meant to be joined with |: VERTEX | PIXEL is 0x5.
constexpr RenderShaderStageFlags NONE = 0x0;
constexpr RenderShaderStageFlags VERTEX = 0x1;
constexpr RenderShaderStageFlags GEOMETRY = 0x2;
constexpr RenderShaderStageFlags PIXEL = 0x4;
constexpr RenderShaderStageFlags COMPUTE = 0x8;
constexpr RenderShaderStageFlags RAYGEN = 0x10;
constexpr RenderShaderStageFlags ANY_HIT = 0x20;
constexpr RenderShaderStageFlags CLOSEST_HIT = 0x40;
constexpr RenderShaderStageFlags MISS = 0x80;
// The bits are not contiguous, 0x100 is skipped, so code that walks the stages by shifting has to
// allow for a gap.
constexpr RenderShaderStageFlags CALLABLE = 0x200;
}  // namespace RenderShaderStageFlag

// A default range has no size and names no stage, so both size and stageFlags have to be filled in
// before it describes anything.
struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    RenderShaderStageFlags stageFlags = RenderShaderStageFlag::NONE;
};

enum class RenderRootDescriptorType : uint32_t { UNKNOWN = 0, CONSTANT_BUFFER = 1, SHADER_RESOURCE = 2, UNORDERED_ACCESS = 3 };

struct RenderRootDescriptorDesc {
    uint32_t shaderRegister = 0;
    uint32_t registerSpace = 0;
    RenderRootDescriptorType type = RenderRootDescriptorType::UNKNOWN;
};

// ---------------------------------------------------------------------------------------------
// Descriptor sets
// ---------------------------------------------------------------------------------------------

enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    FORMATTED_BUFFER = 2,
    READ_WRITE_FORMATTED_BUFFER = 3,
    TEXTURE = 4,
    READ_WRITE_TEXTURE = 5,
    SAMPLER = 6,
    STRUCTURED_BUFFER = 7,
    READ_WRITE_STRUCTURED_BUFFER = 8,
    BYTE_ADDRESS_BUFFER = 9,
    READ_WRITE_BYTE_ADDRESS_BUFFER = 10,
    ACCELERATION_STRUCTURE = 11,
};

// A default range has type UNKNOWN and a count of 0; the type and count have to be set for it to
// hold descriptors.
struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;
    // Points to an array of sampler pointers, not to one sampler. Null means the range brings none
    // of its own. Neither the array nor the samplers are owned here.
    const RenderSampler *const *immutableSampler = nullptr;
};

// The ranges are a borrowed array with its length beside it; an empty set is null with 0. Their
// order matters once lastRangeIsBoundless is set, because the flag speaks of the last element.
struct RenderDescriptorSetDesc {
    const RenderDescriptorRange *descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;
};

// The arrays nest: the layout points to sets, each set to its ranges, and a range may point to
// immutable samplers. None of it is copied by copying this record, so every level has to stay
// alive for as long as the record is read.
struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange *pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    const RenderDescriptorSetDesc *descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
    const RenderRootDescriptorDesc *rootDescriptorDescs = nullptr;
    uint32_t rootDescriptorDescsCount = 0;
    bool isLocal = false;
    bool allowInputLayout = false;
};

// ---------------------------------------------------------------------------------------------
// Pipelines
// ---------------------------------------------------------------------------------------------

struct RenderPipelineProgram {
    uint32_t programIndex = 0;
};

struct RenderSpecConstant {
    uint32_t index = 0;
    // Raw 32 bits. Assigning 1.0f would convert it to the integer 1; a shader constant of type
    // float needs the bit pattern, 0x3F800000 for 1.0.
    uint32_t value = 0;
};

struct RenderComputePipelineDesc {
    const RenderPipelineLayout *pipelineLayout = nullptr;
    const RenderShader *computeShader = nullptr;
    const RenderSpecConstant *specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

// One above Vulkan's topologies in the same order: TRIANGLE_LIST is 4 here and 3 there.
enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0, POINT_LIST = 1, LINE_LIST = 2, LINE_STRIP = 3, TRIANGLE_LIST = 4, TRIANGLE_STRIP = 5, TRIANGLE_FAN = 6
};
enum class RenderCullMode : uint32_t { UNKNOWN = 0, NONE = 1, FRONT = 2, BACK = 3 };
// Vulkan numbers counter-clockwise 0 and clockwise 1, the reverse of the order here. Subtracting
// one, which works for RenderCullMode, would swap the winding, so map the two names explicitly.
enum class RenderFrontFace : uint32_t { UNKNOWN = 0, CLOCKWISE = 1, COUNTER_CLOCKWISE = 2 };
// An inverse factor follows its plain one directly: SRC_ALPHA is 5 and INV_SRC_ALPHA 6.
// SRC_ALPHA_SAT has no inverse and shifts the pairs, which start on odd numbers up to 10 and on
// even ones from 12, so parity alone does not tell an inverse. Vulkan orders its factors
// differently and needs a mapping.
enum class RenderBlend : uint32_t {
    UNKNOWN = 0, ZERO = 1, ONE = 2, SRC_COLOR = 3, INV_SRC_COLOR = 4, SRC_ALPHA = 5, INV_SRC_ALPHA = 6,
    DEST_ALPHA = 7, INV_DEST_ALPHA = 8, DEST_COLOR = 9, INV_DEST_COLOR = 10, SRC_ALPHA_SAT = 11,
    BLEND_FACTOR = 12, INV_BLEND_FACTOR = 13, SRC1_COLOR = 14, INV_SRC1_COLOR = 15, SRC1_ALPHA = 16,
    INV_SRC1_ALPHA = 17
};
enum class RenderBlendOperation : uint32_t { UNKNOWN = 0, ADD = 1, SUBTRACT = 2, REV_SUBTRACT = 3, MIN = 4, MAX = 5 };
// The order differs from Vulkan's, where AND comes directly after CLEAR, so these values have to
// be mapped by name and not by an offset.
enum class RenderLogicOperation : uint32_t {
    UNKNOWN = 0, CLEAR = 1, SET = 2, COPY = 3, COPY_INVERTED = 4, NOOP = 5, INVERT = 6, AND = 7, NAND = 8,
    OR = 9, NOR = 10, XOR = 11, EQUIV = 12, AND_REVERSE = 13, AND_INVERTED = 14, OR_REVERSE = 15, OR_INVERTED = 16
};

using RenderColorWriteEnables = uint32_t;
namespace RenderColorWriteEnable {
// One bit per channel, with the same values as Vulkan's colour component bits; RED | ALPHA is 0x9
// and ALL is the four together.
constexpr RenderColorWriteEnables RED = 0x1, GREEN = 0x2, BLUE = 0x4, ALPHA = 0x8, ALL = 0xF;
}

enum class RenderStencilOp : uint32_t {
    UNKNOWN = 0, KEEP = 1, ZERO = 2, REPLACE = 3, INCREMENT_AND_CLAMP = 4, DECREMENT_AND_CLAMP = 5, INVERT = 6,
    INCREMENT_AND_WRAP = 7, DECREMENT_AND_WRAP = 8
};

// The defaults let every pixel pass and keep the stored stencil value, so a face left untouched
// has no effect even when stencilEnabled is set.
struct RenderStencilFaceDesc {
    RenderStencilOp passOp = RenderStencilOp::KEEP;
    RenderStencilOp failOp = RenderStencilOp::KEEP;
    RenderStencilOp depthFailOp = RenderStencilOp::KEEP;
    RenderComparisonFunction compareFunction = RenderComparisonFunction::ALWAYS;
};

struct RenderBlendDesc {
    uint32_t blendEnabled = 0;  // bool, 32 bits wide as in the native record
    RenderBlend srcBlend = RenderBlend::ONE;
    RenderBlend dstBlend = RenderBlend::ZERO;
    RenderBlendOperation blendOp = RenderBlendOperation::ADD;
    RenderBlend srcBlendAlpha = RenderBlend::ONE;
    RenderBlend dstBlendAlpha = RenderBlend::ZERO;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
    // Starts with all four channels written. A mask of 0 writes no colour at all.
    uint32_t renderTargetWriteMask = RenderColorWriteEnable::ALL;
};

enum class RenderInputSlotClassification : uint32_t { UNKNOWN = 0, PER_VERTEX_DATA = 1, PER_INSTANCE_DATA = 2 };

// Carries the stride and the stepping rate for vertex data; RenderVertexBufferView holds no
// stride, so it has to be right here when the pipeline is made.
struct RenderInputSlot {
    uint32_t index = 0;
    uint32_t stride = 0;
    RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

// Holds both ways of matching a shader input: Direct3D goes by semantic name and index, Vulkan by
// location. Filling both keeps one element list usable for either. The name is a borrowed pointer
// and has to outlive the record's use.
struct RenderInputElement {
    const char *semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    uint32_t alignedByteOffset = 0;
};

// The defaults describe a pipeline with no depth test, no depth writes, no culling and no colour
// targets. The shaders, layout, slots, elements and constants are borrowed pointers, so a copy of
// the record shares them with the original.
struct RenderGraphicsPipelineDesc {
    const RenderPipelineLayout *pipelineLayout = nullptr;
    const RenderShader *vertexShader = nullptr;
    const RenderShader *geometryShader = nullptr;
    const RenderShader *pixelShader = nullptr;
    RenderComparisonFunction depthFunction = RenderComparisonFunction::LESS;
    bool depthClipEnabled = true;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool dynamicDepthBiasEnabled = false;
    // Testing and writing have separate switches, both off; setting depthFunction alone enables
    // neither.
    bool depthEnabled = false;
    bool depthWriteEnabled = false;
    bool stencilEnabled = false;
    uint32_t stencilReadMask = 0xFF;
    uint32_t stencilWriteMask = 0xFF;
    uint32_t stencilReference = 0;
    RenderStencilFaceDesc stencilFrontFace;
    RenderStencilFaceDesc stencilBackFace;
    RenderMultisampling multisampling;
    bool alphaToCoverageEnabled = false;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    RenderFrontFace frontFace = RenderFrontFace::CLOCKWISE;
    // The empty braces make all eight entries UNKNOWN. Only the first renderTargetCount entries
    // are meant, so that count must not exceed 8.
    RenderFormat renderTargetFormat[8] = {};
    // Empty braces do not zero these: each entry takes RenderBlendDesc's own defaults, so all
    // channels are written and the factors are ONE and ZERO.
    RenderBlendDesc renderTargetBlend[8] = {};
    uint32_t renderTargetCount = 0;
    bool logicOpEnabled = false;
    RenderLogicOperation logicOp = RenderLogicOperation::NOOP;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
    const RenderInputSlot *inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement *inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant *specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

// ---------------------------------------------------------------------------------------------
// Ray tracing
// ---------------------------------------------------------------------------------------------

enum class RenderRaytracingPipelineLibrarySymbolType : uint32_t {
    UNKNOWN = 0, RAYGEN = 1, MISS = 2, CLOSEST_HIT = 3, ANY_HIT = 4, INTERSECTION = 5, CALLABLE = 6
};

// Names are borrowed C strings, and the specialization constants belong to the single symbol, not
// to the library around it.
struct RenderRaytracingPipelineLibrarySymbol {
    const char *importName = nullptr;
    RenderRaytracingPipelineLibrarySymbolType type = RenderRaytracingPipelineLibrarySymbolType::UNKNOWN;
    const char *exportName = nullptr;
    const RenderSpecConstant *specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrary {
    const RenderShader *shader = nullptr;
    const RenderRaytracingPipelineLibrarySymbol *symbols = nullptr;
    uint32_t symbolsCount = 0;
};

// Refers to its shaders by name, not by pointer, so the strings have to agree exactly with the
// names the pipeline's libraries provide. A null name leaves that shader out of the group.
struct RenderRaytracingPipelineHitGroup {
    const char *hitGroupName = nullptr;
    const char *closestHitName = nullptr;
    const char *anyHitName = nullptr;
    const char *intersectionName = nullptr;
};

struct RenderRaytracingPipelineDesc {
    const RenderRaytracingPipelineLibrary *libraries = nullptr;
    uint32_t librariesCount = 0;
    const RenderRaytracingPipelineHitGroup *hitGroups = nullptr;
    uint32_t hitGroupsCount = 0;
    const RenderPipelineLayout *pipelineLayout = nullptr;
    uint32_t maxPayloadSize = 0;
    uint32_t maxAttributeSize = 0;
    // At 1 only the ray generation shader may trace; a hit or miss shader that traces a ray of its
    // own needs at least 2.
    uint32_t maxRecursionDepth = 1;
    bool stateUpdateEnabled = false;
};

struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t startIndex = 0;
};

struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

// A borrowed list of program indices, one list per kind of shader in RenderShaderBindingGroups. An
// unused kind stays null with 0.
struct RenderShaderBindingGroup {
    const RenderPipelineProgram *pipelinePrograms = nullptr;
    uint32_t pipelineProgramsCount = 0;
};

struct RenderShaderBindingGroups {
    RenderShaderBindingGroup rayGen;
    RenderShaderBindingGroup miss;
    RenderShaderBindingGroup hitGroup;
    RenderShaderBindingGroup callable;
};

// Owns the table bytes, unlike the pointer and count records above, so copying it copies the whole
// table.
struct RenderShaderBindingTableInfo {
    std::vector<uint8_t> tableBufferData;
    RenderShaderBindingGroupsInfo groups;
};

struct RenderBottomLevelASMesh {
    // Buffer and offset together, so several meshes can share one large buffer at different
    // offsets.
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    bool isOpaque = false;
};

// Holds the sizes and geometry data between preparing a build and running it. Both vectors have
// one entry's worth of data per mesh and have to stay in the same mesh order.
struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    // Native geometry records, one per mesh, consumed by buildBottomLevelAS.
    std::vector<uint8_t> buildData;
    // Primitive count of each mesh: the build passes one range per geometry.
    std::vector<uint32_t> meshPrimitiveCounts;
};

struct RenderTopLevelASInstance {
    RenderBufferReference bottomLevelAS;
    uint32_t instanceID = 0;
    // Tracing skips an instance when its mask ANDed with the ray's mask is 0. The default
    // therefore hides the instance from all rays; 0xFF makes it visible to any ray whose mask has
    // one of the low eight bits set.
    uint32_t instanceMask = 0;
    uint32_t instanceContributionToHitGroupIndex = 0;
    uint32_t instanceFlags = 0;
    // Three rows of four, with the translation in the last column. The default is all zeros, not
    // the identity, and would collapse the instance to a point: an unmoved instance needs 1 in
    // [0][0], [1][1] and [2][2].
    float transform[3][4] = {};
};

struct RenderTopLevelASBuildInfo {
    // Owned bytes, so the record can be kept or copied without the instance list it was made from.
    std::vector<uint8_t> instancesBufferData;
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
};

// ---------------------------------------------------------------------------------------------
// Framebuffers
// ---------------------------------------------------------------------------------------------

struct RenderFramebufferDesc {
    // This array and colorAttachmentViews share the single count below, so an array that is given
    // needs an entry for each of those attachments.
    const RenderTexture *const *colorAttachments = nullptr;
    const RenderTextureView *const *colorAttachmentViews = nullptr;
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture *depthAttachment = nullptr;
    const RenderTextureView *depthAttachmentView = nullptr;
    bool depthAttachmentReadOnly = false;
};

}  // namespace varne
