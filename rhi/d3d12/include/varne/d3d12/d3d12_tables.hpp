// Translation tables and pure rules of the Direct3D 12 back-end (no device calls), so every rule
// can be tested on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varne/d3d12/d3d12_backend_constants.hpp"
#include "varne/d3d12/d3d12_native.hpp"
#include "varne/render_types.hpp"

namespace varne::d3d12 {

// ---------------------------------------------------------------------------------------------
// Formats and heaps
// ---------------------------------------------------------------------------------------------

// The DXGI format of the same name; D32_FLOAT_S8_UINT is made typeless so the texture can be
// both a depth target and a shader input. UNKNOWN for values past the last format.
DXGI_FORMAT toDXGI(RenderFormat format);
// A shader view's format: depth formats read as their colour forms.
DXGI_FORMAT viewFormat(RenderFormat format);
// A depth-stencil view's or pipeline's depth format.
DXGI_FORMAT depthStencilFormat(RenderFormat format);
// Bytes per texel, or per 4x4 block of a block-compressed format, from the shared table of
// render_format_size.hpp (its true sizes, without the texture packs' exceptions); 0 for UNKNOWN
// and for values past the last format.
uint32_t formatByteSize(RenderFormat format);

D3D12_HEAP_TYPE toD3D12(RenderHeapType heapType);

// ---------------------------------------------------------------------------------------------
// Resource states of barriers
// ---------------------------------------------------------------------------------------------

ResourceStates bufferBarrierState(RenderBarrierStages stages, RenderBufferFlags bufferFlags,
                                         RenderBufferAccessBits access);
ResourceStates textureBarrierState(RenderTextureLayout layout, RenderBarrierStages stages,
                                          RenderTextureFlags textureFlags);
// What a barrier from `stored` to `next` records: nothing on a copy queue's list or for an object
// without a resource; a UAV barrier when the state stays and the object is unordered-access (or an
// acceleration structure); a transition when the state changes.
enum class BarrierKind { None, Transition, UnorderedAccess };
BarrierKind barrierKind(ResourceStates stored, ResourceStates next, bool hasResource, bool copyQueue,
                        bool unorderedAccess);
// The initial state of a new buffer.
ResourceStates initialBufferState(const RenderBufferDesc &desc);

// ---------------------------------------------------------------------------------------------
// Resource descriptions
// ---------------------------------------------------------------------------------------------

D3D12_RESOURCE_DESC bufferResourceDesc(const RenderBufferDesc &desc);
D3D12_RESOURCE_DESC textureResourceDesc(const RenderTextureDesc &desc);

// Levels and layers a texture view sees: min(what the texture has from the first on, asked).
uint32_t viewLevels(uint32_t textureLevels, uint32_t mipSlice, uint32_t requested);
uint32_t viewLayers(uint32_t textureLayers, uint32_t arrayIndex, uint32_t requested);

// Direct3D 12's four-component mapping (bit 12 set) of a component mapping.
uint32_t componentMapping(const RenderComponentMapping &mapping);

D3D12_SAMPLER_DESC samplerDesc(const RenderSamplerDesc &desc);
D3D12_STATIC_BORDER_COLOR staticBorderColor(RenderBorderColor color);
D3D12_SHADER_VISIBILITY shaderVisibility(RenderShaderVisibility visibility);

// Row pitch in bytes of a placed footprint of `rowWidth` texels (blocks when block-compressed).
uint32_t footprintRowPitch(RenderFormat format, uint32_t rowWidth);
// Subresource index of a mip level of an array layer.
uint32_t subresourceIndex(uint32_t mipLevels, uint32_t mipLevel, uint32_t arrayIndex);

// ---------------------------------------------------------------------------------------------
// Pipelines
// ---------------------------------------------------------------------------------------------

D3D12_BLEND toD3D12(RenderBlend blend);
D3D12_BLEND_OP toD3D12(RenderBlendOperation op);
// The logic operation's number. vkd3d's header names only the first five operations, so the value
// is kept as a number and stored into records with setLogicOp.
uint32_t logicOpNumber(RenderLogicOperation op);
void setLogicOp(D3D12_RENDER_TARGET_BLEND_DESC &target, uint32_t number);
uint32_t logicOpOf(const D3D12_RENDER_TARGET_BLEND_DESC &target);
D3D12_COMPARISON_FUNC comparison(RenderComparisonFunction function);
D3D12_STENCIL_OP toD3D12(RenderStencilOp op);
D3D12_PRIMITIVE_TOPOLOGY toD3D12(RenderPrimitiveTopology topology);
D3D12_PRIMITIVE_TOPOLOGY_TYPE topologyType(RenderPrimitiveTopology topology);

// A graphics pipeline description in native form. The input elements' semantic names point into
// the description given; `valid` is false where the state cannot be made (a cull mode out of range).
struct GraphicsPipelineState {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    std::vector<D3D12_INPUT_ELEMENT_DESC> inputElements;
    D3D12_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    uint32_t stencilReference = 0;
    bool valid = true;
};
// `shaderBytes` gives the code of a shader (empty when none).
GraphicsPipelineState translateGraphicsPipeline(
    const RenderGraphicsPipelineDesc &desc, ID3D12RootSignature *rootSignature,
    const std::function<D3D12_SHADER_BYTECODE(const RenderShader *)> &shaderBytes);

// ---------------------------------------------------------------------------------------------
// Root signatures
// ---------------------------------------------------------------------------------------------

// The root parameters of a layout in the order the command lists bind against. The parameters'
// range pointers point into `viewRanges` and `samplerRanges`, so the record is not copied.
struct RootSignatureLayout {
    std::vector<D3D12_ROOT_PARAMETER> parameters;
    std::vector<D3D12_DESCRIPTOR_RANGE> viewRanges;
    std::vector<D3D12_DESCRIPTOR_RANGE> samplerRanges;
    std::vector<D3D12_STATIC_SAMPLER_DESC> staticSamplers;
    std::vector<uint32_t> setViewRootIndices;
    std::vector<uint32_t> setSamplerRootIndices;
    std::vector<std::pair<uint32_t, RenderRootDescriptorType>> rootDescriptorRootIndices;
    uint32_t flags = 0;  // a number: the local flag is newer than vkd3d's enumeration
    RootSignatureLayout() = default;
    RootSignatureLayout(const RootSignatureLayout &) = delete;
    RootSignatureLayout &operator=(const RootSignatureLayout &) = delete;
};
// `samplerOf` gives an immutable sampler's description, border colour and visibility.
struct ImmutableSampler {
    D3D12_SAMPLER_DESC desc{};
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    RenderShaderVisibility visibility = RenderShaderVisibility::ALL;
};
void buildRootSignatureLayout(const RenderPipelineLayoutDesc &desc,
                              const std::function<ImmutableSampler(const RenderSampler *)> &samplerOf,
                              RootSignatureLayout &out);

// 32-bit values a push-constant range of `size` bytes declares.
constexpr uint32_t pushConstantValueCount(uint32_t size) { return (size + 3) / 4; }
// Record stride of a shader table whose local layout has `rootCount` parameters.
constexpr uint32_t shaderTableStride(uint32_t rootCount) { return (32 + 8 * rootCount + 63) / 64 * 64; }

// ---------------------------------------------------------------------------------------------
// Descriptor heaps and sets
// ---------------------------------------------------------------------------------------------

// Best-fit allocator of contiguous heap slots with merging on release; thread-safe.
class DescriptorBlockAllocator {
public:
    static constexpr uint32_t kNoSpace = 0xFFFFFFFFu;
    explicit DescriptorBlockAllocator(uint32_t capacity = 0);
    // Forgets every block and makes the whole capacity one free block.
    void reset(uint32_t capacity);
    // The first slot of `count` contiguous slots, or kNoSpace.
    uint32_t allocate(uint32_t count);
    void free(uint32_t offset, uint32_t count);
    uint32_t freeCount() const;
    uint32_t blockCount() const;
    uint32_t capacity() const { return capacity_; }

private:
    struct Block;
    using BySize = std::multimap<uint32_t, uint32_t>;
    struct Block {
        uint32_t size;
        BySize::iterator bySize;
    };
    void insert(uint32_t offset, uint32_t size);

    uint32_t capacity_ = 0;
    uint32_t freeCount_ = 0;
    std::map<uint32_t, Block> byOffset_;
    BySize bySize_;
    mutable std::mutex mutex_;
};

// How a descriptor set's indices map to slots of its view and sampler runs.
struct DescriptorSetLayout {
    std::vector<RenderDescriptorRangeType> types;
    std::vector<uint32_t> heapIndices;  // slot relative to the start of its run
    std::vector<uint8_t> inSamplerRun;  // 1: the sampler run, 0: the view run
    uint32_t maxIndex = 0;
    uint32_t viewCount = 0;
    uint32_t samplerCount = 0;

    struct Slot {
        RenderDescriptorRangeType type;
        bool sampler;      // in the sampler run, else the view run
        uint32_t offset;   // relative to the run's first slot
    };
    // The slot of descriptor index i; none when the set has no entries or the slot lies past its run.
    std::optional<Slot> slotOf(uint32_t index) const;
};
DescriptorSetLayout buildDescriptorSetLayout(const RenderDescriptorSetDesc &desc);

// ---------------------------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------------------------

struct AdapterCandidate {
    std::string name;
    uint64_t dedicatedVideoMemory = 0;
    bool softwareOrRemote = false;
    bool usable = true;  // the device could be made with the features needed
};
// The candidate taken: more dedicated memory wins (the first stays on ties); an exact name match
// is taken at once. -1 when none is usable.
int chooseAdapter(const std::vector<AdapterCandidate> &candidates, const std::string &preferredName);

// The printed name of a device-removed reason.
const char *removedReasonName(HRESULT reason);

// Timestamp ticks to nanoseconds.
uint64_t ticksToNanoseconds(uint64_t ticks, uint64_t frequency);

}  // namespace varne::d3d12
