/*
 * Translates the renderer's API-neutral descriptions into the D3D12 structures and enum values
 * that express them, without creating any D3D12 object itself. One format table feeds the
 * resource, view and pipeline translations, and small enum converters are combined by the larger
 * functions that fill pipeline and root signature descriptions. Those two results contain pointers
 * into their own arrays, so the arrays must stay in place while the descriptions are in use.
 * DescriptorBlockAllocator is the one stateful part: it hands out contiguous descriptor ranges
 * under a mutex. DescriptorSetLayout maps a flat descriptor index to a position in a set's view or
 * sampler run. The end of the file holds adapter choice, device-removed names and timestamp
 * conversion.
 */
#include "varne/d3d12/d3d12_tables.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "varne/d3d12/d3d12_backend_constants.hpp"
#include "varne/render_format_size.hpp"

namespace varne::d3d12 {

// ---------------------------------------------------------------------------------------------
// Formats and heaps
// ---------------------------------------------------------------------------------------------

namespace {

// Indexed by RenderFormat 0 .. 74; the sizes are the shared RenderFormatBytes.
constexpr std::array<DXGI_FORMAT, 75> kFormats = {
    DXGI_FORMAT_UNKNOWN,
    DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_FLOAT,
    DXGI_FORMAT_R32G32B32A32_UINT, DXGI_FORMAT_R32G32B32A32_SINT,
    DXGI_FORMAT_R32G32B32_TYPELESS, DXGI_FORMAT_R32G32B32_FLOAT,
    DXGI_FORMAT_R32G32B32_UINT, DXGI_FORMAT_R32G32B32_SINT,
    DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_FLOAT,
    DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UINT,
    DXGI_FORMAT_R16G16B16A16_SNORM, DXGI_FORMAT_R16G16B16A16_SINT,
    DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_FLOAT,
    DXGI_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32_SINT,
    DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UINT,
    DXGI_FORMAT_R8G8B8A8_SNORM, DXGI_FORMAT_R8G8B8A8_SINT,
    DXGI_FORMAT_B8G8R8A8_UNORM,
    DXGI_FORMAT_R16G16_TYPELESS, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_UNORM,
    DXGI_FORMAT_R16G16_UINT, DXGI_FORMAT_R16G16_SNORM, DXGI_FORMAT_R16G16_SINT,
    DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT,
    DXGI_FORMAT_R32G8X24_TYPELESS,  // D32_FLOAT_S8_UINT: depth target and shader input
    DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_UINT, DXGI_FORMAT_R32_SINT,
    DXGI_FORMAT_R8G8_TYPELESS, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8_UINT,
    DXGI_FORMAT_R8G8_SNORM, DXGI_FORMAT_R8G8_SINT,
    DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_D16_UNORM,
    DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UINT, DXGI_FORMAT_R16_SNORM, DXGI_FORMAT_R16_SINT,
    DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UINT,
    DXGI_FORMAT_R8_SNORM, DXGI_FORMAT_R8_SINT,
    DXGI_FORMAT_BC1_TYPELESS, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB,
    DXGI_FORMAT_BC2_TYPELESS, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB,
    DXGI_FORMAT_BC3_TYPELESS, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB,
    DXGI_FORMAT_BC4_TYPELESS, DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC4_SNORM,
    DXGI_FORMAT_BC5_TYPELESS, DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_SNORM,
    DXGI_FORMAT_BC6H_TYPELESS, DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_BC6H_SF16,
    DXGI_FORMAT_BC7_TYPELESS, DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_BC7_UNORM_SRGB,
};
// Both arrays are indexed by the same RenderFormat value, so adding a format to one without the
// other has to stop the build. The check covers length only; the order of the entries must be kept
// by hand.
static_assert(kFormats.size() == RenderFormatBytes.size());

// The cast to unsigned turns a negative enum value into a large one, so a single comparison
// rejects values outside the table on either side. toDXGI and formatByteSize call this before they
// index.
bool knownFormat(RenderFormat format) { return static_cast<uint32_t>(format) < kFormats.size(); }

}  // namespace

// Values outside the table become DXGI_FORMAT_UNKNOWN instead of reading past its end. The result
// is the format the resource is created with, which for D32_FLOAT_S8_UINT is typeless; viewFormat
// and depthStencilFormat pick the typed forms.
DXGI_FORMAT toDXGI(RenderFormat format) {
    return knownFormat(format) ? kFormats[static_cast<uint32_t>(format)] : DXGI_FORMAT_UNKNOWN;
}

// A shader resource view cannot use a depth format, so D32_FLOAT is read as R32_FLOAT. The
// typeless depth-stencil resource is viewed through R32_FLOAT_X8X24_TYPELESS, which exposes the
// depth part and leaves the stencil bits unread. Other formats pass through as the table gives
// them.
DXGI_FORMAT viewFormat(RenderFormat format) {
    const DXGI_FORMAT f = toDXGI(format);
    if (f == DXGI_FORMAT_D32_FLOAT) return DXGI_FORMAT_R32_FLOAT;
    if (f == DXGI_FORMAT_R32G8X24_TYPELESS) return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
    return f;
}

// The table entry for D32_FLOAT_S8_UINT is typeless, which a depth-stencil view or pipeline does
// not accept, so that one case is replaced by the typed depth-stencil format.
DXGI_FORMAT depthStencilFormat(RenderFormat format) {
    return format == RenderFormat::D32_FLOAT_S8_UINT ? DXGI_FORMAT_D32_FLOAT_S8X24_UINT : toDXGI(format);
}

// Unknown formats give 0, so sizes computed from this, such as footprintRowPitch, also become 0.
uint32_t formatByteSize(RenderFormat format) {
    return knownFormat(format) ? RenderFormatBytes[static_cast<uint32_t>(format)] : 0;
}

// Heap types without a case of their own, including unknown values, end up in the default heap,
// which the CPU cannot map.
D3D12_HEAP_TYPE toD3D12(RenderHeapType heapType) {
    switch (heapType) {
    case RenderHeapType::UPLOAD: return D3D12_HEAP_TYPE_UPLOAD;
    case RenderHeapType::READBACK: return D3D12_HEAP_TYPE_READBACK;
    case RenderHeapType::GPU_UPLOAD: return kHeapTypeGpuUpload;
    default: return D3D12_HEAP_TYPE_DEFAULT;
    }
}

// ---------------------------------------------------------------------------------------------
// Barrier states
// ---------------------------------------------------------------------------------------------

ResourceStates bufferBarrierState(RenderBarrierStages stages, RenderBufferFlags bufferFlags,
                                         RenderBufferAccessBits access) {
    // An acceleration structure buffer must stay in this state for its whole life in D3D12, so the
    // flag is tested before stages and access and overrides both.
    if (bufferFlags & RenderBufferFlag::ACCELERATION_STRUCTURE) return kStateRaytracingAccelerationStructure;
    // This matches only when COPY is the sole stage. COPY_DEST is a write state that cannot be
    // combined with read states, so when both access bits are set, write wins.
    if (stages == RenderBarrierStage::COPY) {
        if (access & RenderBufferAccess::WRITE) return D3D12_RESOURCE_STATE_COPY_DEST;
        if (access & RenderBufferAccess::READ) return D3D12_RESOURCE_STATE_COPY_SOURCE;
        return D3D12_RESOURCE_STATE_COMMON;
    }
    // A shader write is only possible through an unordered access view, so both the access bit and
    // the buffer's flag are required. It comes before the read branch because the unordered access
    // state covers reading through the same view too.
    if ((access & RenderBufferAccess::WRITE) && (bufferFlags & RenderBufferFlag::UNORDERED_ACCESS))
        return D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
    if (access & RenderBufferAccess::READ) {
        // The stages are compared as a whole, not bit by bit, so this branch needs exactly
        // graphics plus compute. Read states may be combined in D3D12, which lets one barrier
        // serve pixel and non-pixel shaders.
        if (stages == RenderBarrierStage::GRAPHICS_AND_COMPUTE)
            return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                                      D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        if (stages == RenderBarrierStage::GRAPHICS) {
            if (bufferFlags & (RenderBufferFlag::VERTEX | RenderBufferFlag::CONSTANT))
                return D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER;
            if (bufferFlags & RenderBufferFlag::INDEX) return D3D12_RESOURCE_STATE_INDEX_BUFFER;
            return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        }
    }
    return D3D12_RESOURCE_STATE_COMMON;
}

ResourceStates textureBarrierState(RenderTextureLayout layout, RenderBarrierStages stages,
                                          RenderTextureFlags textureFlags) {
    switch (layout) {
    // GENERAL means unordered access only if the texture was created with that flag; D3D12 rejects
    // the state for a resource without it, so other textures use COMMON.
    case RenderTextureLayout::GENERAL:
        return (textureFlags & RenderTextureFlag::UNORDERED_ACCESS) ? D3D12_RESOURCE_STATE_UNORDERED_ACCESS
                                                                     : D3D12_RESOURCE_STATE_COMMON;
    case RenderTextureLayout::SHADER_READ:
        // A single stage gets the narrower state. Any other stage mask, including graphics and
        // compute together, gets both shader-read states.
        if (stages == RenderBarrierStage::GRAPHICS) return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        if (stages == RenderBarrierStage::COMPUTE) return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
        return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                                  D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    case RenderTextureLayout::COLOR_WRITE: return D3D12_RESOURCE_STATE_RENDER_TARGET;
    case RenderTextureLayout::DEPTH_WRITE: return D3D12_RESOURCE_STATE_DEPTH_WRITE;
    // The three read states are combined so that a depth texture can be bound for depth testing
    // and sampled by shaders at the same time, with no transition in between.
    case RenderTextureLayout::DEPTH_READ:
        return D3D12_RESOURCE_STATE_DEPTH_READ |
                                                  D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                                  D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    case RenderTextureLayout::COPY_SOURCE: return D3D12_RESOURCE_STATE_COPY_SOURCE;
    case RenderTextureLayout::COPY_DEST: return D3D12_RESOURCE_STATE_COPY_DEST;
    case RenderTextureLayout::RESOLVE_SOURCE: return D3D12_RESOURCE_STATE_RESOLVE_SOURCE;
    case RenderTextureLayout::RESOLVE_DEST: return D3D12_RESOURCE_STATE_RESOLVE_DEST;
    // PRESENT and COMMON are the same value in D3D12, which is why the swap chain layout needs no
    // case of its own.
    default: return D3D12_RESOURCE_STATE_COMMON;  // also PRESENT
    }
}

BarrierKind barrierKind(ResourceStates stored, ResourceStates next, bool hasResource, bool copyQueue,
                        bool unorderedAccess) {
    // Without a resource there is nothing to put in a barrier, and on a copy queue none is
    // requested even if the states differ. This test comes first, so it also suppresses unordered
    // access barriers.
    if (!hasResource || copyQueue) return BarrierKind::None;
    // D3D12 does not accept a transition whose before and after states are equal. Unordered access
    // still needs ordering between successive writes in an unchanged state, so that case becomes a
    // UAV barrier, while other unchanged states need nothing.
    if (stored == next) return unorderedAccess ? BarrierKind::UnorderedAccess : BarrierKind::None;
    return BarrierKind::Transition;
}

ResourceStates initialBufferState(const RenderBufferDesc &desc) {
    // The state returned here is the one the resource is created in, so it has to suit the heap
    // type. GPU_UPLOAD has no fixed state in this function and takes COMMON with the ordinary
    // heaps.
    if (!(desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE)) {
        // Upload and readback heaps require their one state on creation.
        if (desc.heapType == RenderHeapType::UPLOAD) return D3D12_RESOURCE_STATE_GENERIC_READ;
        if (desc.heapType == RenderHeapType::READBACK) return D3D12_RESOURCE_STATE_COPY_DEST;
        return D3D12_RESOURCE_STATE_COMMON;
    }
    // Acceleration structures must be created in their own state, so the heap's state is added to
    // it with OR instead of replacing it.
    ResourceStates state = kStateRaytracingAccelerationStructure;
    if (desc.heapType == RenderHeapType::UPLOAD)
        state = state | D3D12_RESOURCE_STATE_GENERIC_READ;
    else if (desc.heapType == RenderHeapType::READBACK)
        state = state | D3D12_RESOURCE_STATE_COPY_DEST;
    return state;
}

// ---------------------------------------------------------------------------------------------
// Resource descriptions
// ---------------------------------------------------------------------------------------------

D3D12_RESOURCE_DESC bufferResourceDesc(const RenderBufferDesc &desc) {
    D3D12_RESOURCE_DESC r{};
    r.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    r.Alignment = 0;
    // Constant buffer views are sized in multiples of 256 bytes, so the width is rounded up to let
    // a view cover the whole buffer. A size of 300 gives 555 / 256 = 2 blocks, or 512 bytes; 256
    // gives 511 / 256 = 1 block and stays 256.
    r.Width = (desc.flags & RenderBufferFlag::CONSTANT) ? (desc.size + 255) / 256 * 256 : desc.size;
    // D3D12 fixes these values for buffers: height, array size, mip count and sample count are 1,
    // the format is unknown and the layout is row major. Resource creation fails with others.
    r.Height = 1;
    r.DepthOrArraySize = 1;
    r.MipLevels = 1;
    r.Format = DXGI_FORMAT_UNKNOWN;
    r.SampleDesc.Count = 1;
    r.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // Acceleration structures and their scratch memory are written by the GPU through unordered
    // access during a build, so they need this flag even if the caller did not ask for
    // UNORDERED_ACCESS.
    if (desc.flags & (RenderBufferFlag::UNORDERED_ACCESS | RenderBufferFlag::ACCELERATION_STRUCTURE |
                      RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH))
        r.Flags = D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    return r;
}

D3D12_RESOURCE_DESC textureResourceDesc(const RenderTextureDesc &desc) {
    D3D12_RESOURCE_DESC r{};
    switch (desc.dimension) {
    case RenderTextureDimension::TEXTURE_1D: r.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE1D; break;
    case RenderTextureDimension::TEXTURE_2D: r.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D; break;
    case RenderTextureDimension::TEXTURE_3D: r.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D; break;
    default: r.Dimension = D3D12_RESOURCE_DIMENSION_UNKNOWN; break;
    }
    r.Alignment = 0;
    r.Width = desc.width;
    r.Height = desc.height;
    // D3D12 keeps depth and layer count in one field, so the dimension decides which of the two is
    // meant. For a 3D texture arraySize is ignored, and for the others depth is.
    const uint32_t depthOrLayers =
        desc.dimension == RenderTextureDimension::TEXTURE_3D ? desc.depth : desc.arraySize;
    // The field has 16 bits. Clamping keeps an oversized value oversized, so that creation can
    // reject it, whereas a bare cast would turn 65536 into 0. For the mip count below, 0 would
    // even be valid and mean a full chain.
    r.DepthOrArraySize = static_cast<UINT16>(std::min<uint32_t>(depthOrLayers, 0xFFFF));
    r.MipLevels = static_cast<UINT16>(std::min<uint32_t>(desc.mipLevels, 0xFFFF));
    // The resource takes the table's format, typeless for D32_FLOAT_S8_UINT, so that both a
    // depth-stencil view and a shader view can later be made on it.
    r.Format = toDXGI(desc.format);
    r.SampleDesc.Count = desc.multisampling.sampleCount;
    r.SampleDesc.Quality = 0;
    r.Layout = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR
                                                                               : D3D12_TEXTURE_LAYOUT_UNKNOWN;
    // The flags are collected in an integer and cast once at the end, so the enum type needs no OR
    // operators here.
    uint32_t flags = D3D12_RESOURCE_FLAG_NONE;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    if (desc.flags & RenderTextureFlag::UNORDERED_ACCESS) flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    r.Flags = static_cast<D3D12_RESOURCE_FLAGS>(flags);
    return r;
}

// Limits a view to the mips that exist from mipSlice on, so a caller can pass a huge count to mean
// all the rest. With 10 levels, slice 7 and a request of 0xFFFFFFFF the result is 3. A slice at or
// past the end gives 0; the comparison keeps the unsigned subtraction from wrapping.
uint32_t viewLevels(uint32_t textureLevels, uint32_t mipSlice, uint32_t requested) {
    const uint32_t left = mipSlice < textureLevels ? textureLevels - mipSlice : 0;
    return std::min(left, requested);
}

// Same clamp as viewLevels, for array layers: 6 layers from index 4 with 8 requested gives 2.
uint32_t viewLayers(uint32_t textureLayers, uint32_t arrayIndex, uint32_t requested) {
    const uint32_t left = arrayIndex < textureLayers ? textureLayers - arrayIndex : 0;
    return std::min(left, requested);
}

uint32_t componentMapping(const RenderComponentMapping &mapping) {
    // The second argument is the channel's own position, returned for any swizzle not listed, so
    // an identity mapping leaves each channel where it is. Four identity channels give 0 | 8 | 128
    // | 1536 | 4096 = 5768, which is D3D12's default mapping.
    auto source = [](RenderSwizzle s, uint32_t own) -> uint32_t {
        switch (s) {
        case RenderSwizzle::ZERO: return D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_0;
        case RenderSwizzle::ONE: return D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_1;
        case RenderSwizzle::R: return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_0;
        case RenderSwizzle::G: return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_1;
        case RenderSwizzle::B: return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_2;
        case RenderSwizzle::A: return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_3;
        default: return own;
        }
    };
    // Three bits per component, then the bit that marks the encoding.
    return source(mapping.r, 0) | (source(mapping.g, 1) << 3) | (source(mapping.b, 2) << 6) |
           (source(mapping.a, 3) << 9) | (1u << 12);
}

D3D12_SAMPLER_DESC samplerDesc(const RenderSamplerDesc &desc) {
    D3D12_SAMPLER_DESC s{};
    // Anisotropic filtering replaces the min, mag and mip choices altogether, so those three
    // settings are ignored in this branch.
    if (desc.anisotropyEnabled) {
        s.Filter = desc.comparisonEnabled ? D3D12_FILTER_COMPARISON_ANISOTROPIC : D3D12_FILTER_ANISOTROPIC;
    } else {
        // Basic filters: bit 4 minification, bit 2 magnification, bit 0 mip, bit 7 comparison.
        uint32_t f = 0;
        // Each linear setting adds its own bit and point filtering is the absence of it. Linear
        // min and mag with point mip gives 0x10 | 0x04 = 0x14, and comparison makes that 0x94.
        if (desc.minFilter == RenderFilter::LINEAR) f |= 0x10;
        if (desc.magFilter == RenderFilter::LINEAR) f |= 0x04;
        if (desc.mipmapMode == RenderMipmapMode::LINEAR) f |= 0x01;
        if (desc.comparisonEnabled) f |= 0x80;
        s.Filter = static_cast<D3D12_FILTER>(f);
    }
    auto address = [](RenderTextureAddressMode m) {
        const auto v = static_cast<uint32_t>(m);
        // Values 2 to 5 have the same numbers in D3D12. WRAP is 1 there, so it and unknown values
        // are both served by the fallback.
        return v >= 2 && v <= 5 ? static_cast<D3D12_TEXTURE_ADDRESS_MODE>(v) : D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    };
    s.AddressU = address(desc.addressU);
    s.AddressV = address(desc.addressV);
    s.AddressW = address(desc.addressW);
    s.MipLODBias = desc.mipLODBias;
    s.MaxAnisotropy = desc.anisotropyEnabled ? desc.maxAnisotropy : 1;
    const auto cmp = static_cast<uint32_t>(desc.comparisonFunc);
    // Numbers 2 to 8 are the D3D12 values LESS to ALWAYS. NEVER, an unknown function and a sampler
    // without comparison all end at NEVER, so a stale comparisonFunc has no effect when comparison
    // is off.
    s.ComparisonFunc = desc.comparisonEnabled && cmp >= 2 && cmp <= 8 ? static_cast<D3D12_COMPARISON_FUNC>(cmp)
                                                                      : D3D12_COMPARISON_FUNC_NEVER;
    // Starts as transparent black, which remains for border colors other than the two opaque ones.
    // The color only matters where an address mode is BORDER.
    float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (desc.borderColor == RenderBorderColor::OPAQUE_BLACK) border[3] = 1.0f;
    if (desc.borderColor == RenderBorderColor::OPAQUE_WHITE) border[0] = border[1] = border[2] = border[3] = 1.0f;
    std::copy(border, border + 4, s.BorderColor);
    s.MinLOD = desc.minLOD;
    s.MaxLOD = desc.maxLOD;
    return s;
}

// A static sampler cannot carry a float color, only one of three presets. That is why
// buildRootSignatureLayout takes the border color enum from ImmutableSampler instead of the floats
// samplerDesc wrote.
D3D12_STATIC_BORDER_COLOR staticBorderColor(RenderBorderColor color) {
    switch (color) {
    case RenderBorderColor::OPAQUE_WHITE: return D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE;
    case RenderBorderColor::OPAQUE_BLACK: return D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK;
    default: return D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK;
    }
}

// Stages without a case here become ALL, which makes the sampler visible to more stages than
// needed but hides it from none.
D3D12_SHADER_VISIBILITY shaderVisibility(RenderShaderVisibility visibility) {
    switch (visibility) {
    case RenderShaderVisibility::VERTEX: return D3D12_SHADER_VISIBILITY_VERTEX;
    case RenderShaderVisibility::GEOMETRY: return D3D12_SHADER_VISIBILITY_GEOMETRY;
    case RenderShaderVisibility::PIXEL: return D3D12_SHADER_VISIBILITY_PIXEL;
    default: return D3D12_SHADER_VISIBILITY_ALL;
    }
}

// rowWidth counts units of the format's byte size. Nothing is rounded here, and D3D12 wants the
// pitch of a copy footprint to be a multiple of 256, so the width must already provide for that:
// 64 units of 4 bytes give exactly 256.
uint32_t footprintRowPitch(RenderFormat format, uint32_t rowWidth) { return formatByteSize(format) * rowWidth; }

// D3D12 numbers all mips of one layer before going on to the next layer. With 10 mips, mip 3 of
// layer 2 is 10 * 2 + 3 = 23. The arguments are not range-checked, and a mipLevel of 10 would name
// mip 0 of the next layer.
uint32_t subresourceIndex(uint32_t mipLevels, uint32_t mipLevel, uint32_t arrayIndex) {
    return mipLevels * arrayIndex + mipLevel;
}

// ---------------------------------------------------------------------------------------------
// Pipelines
// ---------------------------------------------------------------------------------------------

D3D12_BLEND toD3D12(RenderBlend blend) {
    // The D3D12 numbering has a gap after SRC_ALPHA_SAT = 11: BLEND_FACTOR is 14. Values from 12
    // on are therefore shifted by 2, so 12 becomes 14 and 17 becomes 19. Anything else falls back
    // to ZERO.
    const auto v = static_cast<uint32_t>(blend);
    if (v >= 1 && v <= 11) return static_cast<D3D12_BLEND>(v);  // ZERO .. SRC_ALPHA_SAT
    if (v == 12 || v == 13) return static_cast<D3D12_BLEND>(v + 2);  // BLEND_FACTOR, INV_BLEND_FACTOR
    if (v >= 14 && v <= 17) return static_cast<D3D12_BLEND>(v + 2);  // the SRC1 factors
    return D3D12_BLEND_ZERO;
}

// The five operations share their numbers with D3D12, ADD = 1 to MAX = 5; other values fall back
// to ADD.
D3D12_BLEND_OP toD3D12(RenderBlendOperation op) {
    const auto v = static_cast<uint32_t>(op);
    return v >= 1 && v <= 5 ? static_cast<D3D12_BLEND_OP>(v) : D3D12_BLEND_OP_ADD;
}

// The renderer's values start at 1 and D3D12's at 0, hence the subtraction: 1 becomes 0 and 16
// becomes 15.
uint32_t logicOpNumber(RenderLogicOperation op) {
    const auto v = static_cast<uint32_t>(op);
    return v >= 1 && v <= 16 ? v - 1 : 0;  // CLEAR for unknown values
}

// Copies the number's bytes straight into the field, so the logic operation is handled as a plain
// integer with no enum conversion. The assertion guarantees that the four bytes fill the field
// exactly; logicOpOf reads them back the same way.
void setLogicOp(D3D12_RENDER_TARGET_BLEND_DESC &target, uint32_t number) {
    static_assert(sizeof(target.LogicOp) == sizeof(uint32_t));
    std::memcpy(&target.LogicOp, &number, sizeof(number));
}

uint32_t logicOpOf(const D3D12_RENDER_TARGET_BLEND_DESC &target) {
    uint32_t number = 0;
    std::memcpy(&number, &target.LogicOp, sizeof(number));
    return number;
}

// Used for both depth and stencil tests. Values 2 to 8 carry over unchanged; NEVER, which is 1 in
// D3D12, and unknown values share the fallback.
D3D12_COMPARISON_FUNC comparison(RenderComparisonFunction function) {
    const auto v = static_cast<uint32_t>(function);
    return v >= 2 && v <= 8 ? static_cast<D3D12_COMPARISON_FUNC>(v) : D3D12_COMPARISON_FUNC_NEVER;
}

// The eight operations share their numbers with D3D12, from KEEP = 1 to DECR = 8. Unknown values
// become KEEP, which leaves the stencil buffer unchanged.
D3D12_STENCIL_OP toD3D12(RenderStencilOp op) {
    const auto v = static_cast<uint32_t>(op);
    return v >= 1 && v <= 8 ? static_cast<D3D12_STENCIL_OP>(v) : D3D12_STENCIL_OP_KEEP;
}

D3D12_PRIMITIVE_TOPOLOGY toD3D12(RenderPrimitiveTopology topology) {
    const auto v = static_cast<uint32_t>(topology);
    return v >= 1 && v <= 5 ? static_cast<D3D12_PRIMITIVE_TOPOLOGY>(v) : D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
}

// A pipeline state records only the broad class of primitive, so lists and strips of the same kind
// share a result. The exact topology comes from toD3D12 and is set on the command list.
D3D12_PRIMITIVE_TOPOLOGY_TYPE topologyType(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::POINT_LIST: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    case RenderPrimitiveTopology::LINE_LIST:
    case RenderPrimitiveTopology::LINE_STRIP: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
    case RenderPrimitiveTopology::TRIANGLE_LIST:
    case RenderPrimitiveTopology::TRIANGLE_STRIP:
    case RenderPrimitiveTopology::TRIANGLE_FAN: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    default: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
    }
}

GraphicsPipelineState translateGraphicsPipeline(
    const RenderGraphicsPipelineDesc &desc, ID3D12RootSignature *rootSignature,
    const std::function<D3D12_SHADER_BYTECODE(const RenderShader *)> &shaderBytes) {
    GraphicsPipelineState out;
    // The references d, r, ds and b all point into out, so the writes below fill the returned
    // object directly.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC &d = out.desc;
    d.pRootSignature = rootSignature;
    // Absent stages are skipped, so the callback is never asked for the bytecode of a null shader.
    if (desc.vertexShader != nullptr) d.VS = shaderBytes(desc.vertexShader);
    if (desc.geometryShader != nullptr) d.GS = shaderBytes(desc.geometryShader);
    if (desc.pixelShader != nullptr) d.PS = shaderBytes(desc.pixelShader);

    // The exact topology travels beside the description because D3D12 takes it on the command list
    // and not from the pipeline state.
    out.topology = toD3D12(desc.primitiveTopology);
    d.PrimitiveTopologyType = topologyType(desc.primitiveTopology);
    if (desc.primitiveTopology == RenderPrimitiveTopology::LINE_STRIP ||
        desc.primitiveTopology == RenderPrimitiveTopology::TRIANGLE_STRIP)
        d.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF;

    // All bits are set so that every sample can be written; a mask of 0 would discard all output.
    d.SampleMask = 0xFFFFFFFFu;
    d.SampleDesc.Count = desc.multisampling.sampleCount;
    d.SampleDesc.Quality = 0;

    D3D12_RASTERIZER_DESC &r = d.RasterizerState;
    r.FillMode = D3D12_FILL_MODE_SOLID;
    const auto cull = static_cast<uint32_t>(desc.cullMode);
    // Cull modes 1 to 3 have the same numbers in D3D12. There is no fallback for others: valid is
    // cleared and the translation runs on, so the caller has to check valid before using the
    // description.
    if (cull >= 1 && cull <= 3)
        r.CullMode = static_cast<D3D12_CULL_MODE>(cull);
    else
        out.valid = false;
    r.FrontCounterClockwise = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE;
    r.DepthBias = desc.depthBias;
    r.DepthBiasClamp = desc.depthBiasClamp;
    r.SlopeScaledDepthBias = desc.slopeScaledDepthBias;
    r.DepthClipEnable = desc.depthClipEnabled;

    D3D12_DEPTH_STENCIL_DESC &ds = d.DepthStencilState;
    ds.DepthEnable = desc.depthEnabled;
    ds.DepthWriteMask = desc.depthWriteEnabled ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    ds.DepthFunc = comparison(desc.depthFunction);
    ds.StencilEnable = desc.stencilEnabled;
    // D3D12 stencil masks are 8 bits wide; the higher bits of the renderer's masks are dropped.
    ds.StencilReadMask = static_cast<UINT8>(desc.stencilReadMask & 0xFF);
    ds.StencilWriteMask = static_cast<UINT8>(desc.stencilWriteMask & 0xFF);
    auto face = [](const RenderStencilFaceDesc &f) {
        D3D12_DEPTH_STENCILOP_DESC o{};
        o.StencilFailOp = toD3D12(f.failOp);
        o.StencilDepthFailOp = toD3D12(f.depthFailOp);
        o.StencilPassOp = toD3D12(f.passOp);
        o.StencilFunc = comparison(f.compareFunction);
        return o;
    };
    ds.FrontFace = face(desc.stencilFrontFace);
    ds.BackFace = face(desc.stencilBackFace);

    D3D12_BLEND_DESC &b = d.BlendState;
    b.AlphaToCoverageEnable = desc.alphaToCoverageEnabled;
    // Without this flag D3D12 applies the blend settings of target 0 to all targets, and the
    // per-target entries filled below would be ignored.
    b.IndependentBlendEnable = TRUE;
    // D3D12 allows 8 render targets, and RenderTarget and RTVFormats have 8 elements each. The
    // clamp keeps the loop inside both arrays, and NumRenderTargets reports the clamped number.
    const uint32_t targets = std::min<uint32_t>(desc.renderTargetCount, 8);
    for (uint32_t i = 0; i < targets; ++i) {
        const RenderBlendDesc &s = desc.renderTargetBlend[i];
        D3D12_RENDER_TARGET_BLEND_DESC &t = b.RenderTarget[i];
        t.BlendEnable = s.blendEnabled != 0;
        t.LogicOpEnable = desc.logicOpEnabled;
        t.SrcBlend = toD3D12(s.srcBlend);
        t.DestBlend = toD3D12(s.dstBlend);
        t.BlendOp = toD3D12(s.blendOp);
        t.SrcBlendAlpha = toD3D12(s.srcBlendAlpha);
        t.DestBlendAlpha = toD3D12(s.dstBlendAlpha);
        t.BlendOpAlpha = toD3D12(s.blendOpAlpha);
        // The logic operation is a single setting of the pipeline, so each target gets the same
        // one, unlike the blend factors, which come from its own entry.
        setLogicOp(t, logicOpNumber(desc.logicOp));
        // Only the four channel bits, red to alpha, mean anything in D3D12.
        t.RenderTargetWriteMask = static_cast<UINT8>(s.renderTargetWriteMask & 0xF);
        d.RTVFormats[i] = toDXGI(desc.renderTargetFormat[i]);
    }
    d.NumRenderTargets = targets;
    d.DSVFormat = depthStencilFormat(desc.depthTargetFormat);

    for (uint32_t i = 0; i < desc.inputElementsCount; ++i) {
        const RenderInputElement &e = desc.inputElements[i];
        D3D12_INPUT_ELEMENT_DESC n{};
        // Only the pointer is stored, so the semantic name must stay alive until the pipeline has
        // been created from this description.
        n.SemanticName = e.semanticName;
        n.SemanticIndex = e.semanticIndex;
        n.Format = toDXGI(e.format);
        n.InputSlot = e.slotIndex;
        n.AlignedByteOffset = e.alignedByteOffset;
        // Per-vertex data is assumed unless a matching slot says otherwise, and D3D12 requires a
        // step rate of 0 for it.
        n.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        n.InstanceDataStepRate = 0;
        // Elements name their slot by index value, not by position in inputSlots, hence the
        // search. A per-instance slot advances once per instance; an element whose slot is not
        // listed stays per-vertex.
        for (uint32_t s = 0; s < desc.inputSlotsCount; ++s) {
            if (desc.inputSlots[s].index == e.slotIndex &&
                desc.inputSlots[s].classification == RenderInputSlotClassification::PER_INSTANCE_DATA) {
                n.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;
                n.InstanceDataStepRate = 1;
                break;
            }
        }
        out.inputElements.push_back(n);
    }
    // Taken only after the loop, because push_back may move the elements to new storage. The
    // pointer refers to the memory held by out.inputElements, so that container must not grow or
    // be destroyed while the description is in use.
    d.InputLayout.pInputElementDescs = out.inputElements.empty() ? nullptr : out.inputElements.data();
    d.InputLayout.NumElements = static_cast<UINT>(out.inputElements.size());
    // Like the topology, the stencil reference is set on the command list in D3D12, so it is
    // returned beside the description.
    out.stencilReference = desc.stencilReference;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Root signatures
// ---------------------------------------------------------------------------------------------

namespace {

// Ranges that pass this test become static samplers in the root signature and take no place in a
// descriptor table. The counting pass and the filling pass of buildRootSignatureLayout both rely
// on it.
bool hasImmutableSamplers(const RenderDescriptorRange &range) {
    return range.type == RenderDescriptorRangeType::SAMPLER && range.immutableSampler != nullptr;
}

// Read-only textures and buffers, like any type without a case, become SRV ranges. Sampler ranges
// are handled by the caller and do not reach this function.
D3D12_DESCRIPTOR_RANGE_TYPE viewRangeType(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    default: return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    }
}

}  // namespace

// Root parameters are appended in a fixed order: push constants, then for each set its view table
// and its sampler table, then root descriptors. Binding code depends on the recorded indices. With
// one push constant range, set 0 with views and samplers, set 1 with views only and one root
// descriptor, the indices are 0, then 1 and 2, then 3, then 4.
void buildRootSignatureLayout(const RenderPipelineLayoutDesc &desc,
                              const std::function<ImmutableSampler(const RenderSampler *)> &samplerOf,
                              RootSignatureLayout &out) {
    // The output may be reused from an earlier call, so each list is emptied or reassigned before
    // it is filled.
    out.parameters.clear();
    out.staticSamplers.clear();
    out.setViewRootIndices.assign(desc.descriptorSetDescsCount, 0);
    out.setSamplerRootIndices.assign(desc.descriptorSetDescsCount, 0);
    out.rootDescriptorRootIndices.clear();

    // Push constants come first, so the root index of a range equals its position in
    // pushConstantRanges and no index table is kept for them.
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; ++i) {
        const RenderPushConstantRange &range = desc.pushConstantRanges[i];
        D3D12_ROOT_PARAMETER p{};
        p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        p.Constants.ShaderRegister = range.binding;
        p.Constants.RegisterSpace = range.set;
        p.Constants.Num32BitValues = pushConstantValueCount(range.size);
        p.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        out.parameters.push_back(p);
    }

    // The range arrays are sized first: the tables point into them.
    size_t viewRangeCount = 0, samplerRangeCount = 0;
    for (uint32_t s = 0; s < desc.descriptorSetDescsCount; ++s) {
        const RenderDescriptorSetDesc &set = desc.descriptorSetDescs[s];
        for (uint32_t r = 0; r < set.descriptorRangesCount; ++r) {
            const RenderDescriptorRange &range = set.descriptorRanges[r];
            if (range.type == RenderDescriptorRangeType::SAMPLER) {
                // This count has to agree with the filling loop below, which writes by index
                // without a bounds check. Any change to how ranges are sorted must be made in both
                // passes.
                if (!hasImmutableSamplers(range)) ++samplerRangeCount;
            } else {
                ++viewRangeCount;
            }
        }
    }
    // From here on these arrays must not be resized: the root parameters keep raw pointers into
    // them, and those pointers are valid only as long as this storage is.
    out.viewRanges.assign(viewRangeCount, D3D12_DESCRIPTOR_RANGE{});
    out.samplerRanges.assign(samplerRangeCount, D3D12_DESCRIPTOR_RANGE{});

    size_t viewAt = 0, samplerAt = 0;
    for (uint32_t s = 0; s < desc.descriptorSetDescsCount; ++s) {
        const RenderDescriptorSetDesc &set = desc.descriptorSetDescs[s];
        const size_t firstView = viewAt, firstSampler = samplerAt;
        uint32_t viewsInSet = 0, samplersInSet = 0;
        for (uint32_t r = 0; r < set.descriptorRangesCount; ++r) {
            const RenderDescriptorRange &range = set.descriptorRanges[r];
            // Only the last range of a set can be boundless, since nothing could be placed after
            // it in a table.
            const bool boundless = set.lastRangeIsBoundless && r + 1 == set.descriptorRangesCount;
            if (hasImmutableSamplers(range)) {
                for (uint32_t k = 0; k < range.count; ++k) {
                    const ImmutableSampler sampler = samplerOf(range.immutableSampler[k]);
                    D3D12_STATIC_SAMPLER_DESC st{};
                    st.Filter = sampler.desc.Filter;
                    st.AddressU = sampler.desc.AddressU;
                    st.AddressV = sampler.desc.AddressV;
                    st.AddressW = sampler.desc.AddressW;
                    st.MipLODBias = sampler.desc.MipLODBias;
                    st.MaxAnisotropy = sampler.desc.MaxAnisotropy;
                    st.ComparisonFunc = sampler.desc.ComparisonFunc;
                    st.BorderColor = staticBorderColor(sampler.borderColor);
                    st.MinLOD = sampler.desc.MinLOD;
                    st.MaxLOD = sampler.desc.MaxLOD;
                    // Each immutable sampler of the range takes the next register: binding 3 with
                    // a count of 2 fills registers 3 and 4.
                    st.ShaderRegister = range.binding + k;
                    st.RegisterSpace = s;
                    st.ShaderVisibility = shaderVisibility(sampler.visibility);
                    out.staticSamplers.push_back(st);
                }
                continue;
            }
            D3D12_DESCRIPTOR_RANGE n{};
            // The maximum value tells D3D12 that the range has no upper bound; range.count is not
            // used as its size.
            n.NumDescriptors = boundless ? 0xFFFFFFFFu : range.count;
            n.BaseShaderRegister = range.binding;
            // Tables and static samplers use the set's position as their register space, while
            // push constants above use the set number given in their range.
            n.RegisterSpace = s;
            if (range.type == RenderDescriptorRangeType::SAMPLER) {
                n.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
                // Samplers and views live in separate descriptor heaps and thus in separate
                // tables, so each kind counts its offsets from 0 within the set. Ranges of 2
                // views, 1 sampler and 3 views get the offsets 0, 0 and 2.
                n.OffsetInDescriptorsFromTableStart = samplersInSet;
                samplersInSet += range.count;
                out.samplerRanges[samplerAt++] = n;
            } else {
                n.RangeType = viewRangeType(range.type);
                n.OffsetInDescriptorsFromTableStart = viewsInSet;
                viewsInSet += range.count;
                out.viewRanges[viewAt++] = n;
            }
        }
        // The index is recorded whether or not a table follows. For a set without view ranges it
        // is the number of whatever parameter is added next, so it may be used only if the set has
        // views.
        out.setViewRootIndices[s] = static_cast<uint32_t>(out.parameters.size());
        if (viewAt > firstView) {
            D3D12_ROOT_PARAMETER p{};
            p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            p.DescriptorTable.NumDescriptorRanges = static_cast<UINT>(viewAt - firstView);
            p.DescriptorTable.pDescriptorRanges = out.viewRanges.data() + firstView;
            p.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
            out.parameters.push_back(p);
        }
        // Read after the view table may have been added, so it is one higher than the view index
        // if the set has one. The same restriction applies: it names a table only if the set has
        // non-immutable samplers.
        out.setSamplerRootIndices[s] = static_cast<uint32_t>(out.parameters.size());
        if (samplerAt > firstSampler) {
            D3D12_ROOT_PARAMETER p{};
            p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            p.DescriptorTable.NumDescriptorRanges = static_cast<UINT>(samplerAt - firstSampler);
            p.DescriptorTable.pDescriptorRanges = out.samplerRanges.data() + firstSampler;
            p.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
            out.parameters.push_back(p);
        }
    }

    for (uint32_t i = 0; i < desc.rootDescriptorDescsCount; ++i) {
        const RenderRootDescriptorDesc &root = desc.rootDescriptorDescs[i];
        D3D12_ROOT_PARAMETER p{};
        switch (root.type) {
        case RenderRootDescriptorType::CONSTANT_BUFFER: p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV; break;
        case RenderRootDescriptorType::SHADER_RESOURCE: p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_SRV; break;
        case RenderRootDescriptorType::UNORDERED_ACCESS: p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_UAV; break;
        // An unknown type is described as a constant buffer, but the original type is what gets
        // recorded beside the root index below.
        default: p.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV; break;
        }
        p.Descriptor.ShaderRegister = root.shaderRegister;
        p.Descriptor.RegisterSpace = root.registerSpace;
        p.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        // The index is taken before the push, so it is the position the parameter is about to
        // occupy.
        out.rootDescriptorRootIndices.emplace_back(static_cast<uint32_t>(out.parameters.size()), root.type);
        out.parameters.push_back(p);
    }

    uint32_t flags = 0;
    if (desc.isLocal) flags |= kRootSignatureFlagLocal;
    if (desc.allowInputLayout) flags |= D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    out.flags = flags;
}

// ---------------------------------------------------------------------------------------------
// Descriptor heaps and sets
// ---------------------------------------------------------------------------------------------

DescriptorBlockAllocator::DescriptorBlockAllocator(uint32_t capacity) : capacity_(capacity) {
    // Every free block is held in two maps, by offset for merging and by size for searching, and
    // freeCount_ is the sum of their sizes. No lock is needed here because no other thread can
    // know the object yet. A capacity of 0 leaves both maps empty, so no zero-sized block exists.
    if (capacity > 0) {
        insert(0, capacity);
        freeCount_ = capacity;
    }
}

void DescriptorBlockAllocator::reset(uint32_t capacity) {
    // Everything becomes free again at once. Offsets handed out earlier lose their meaning and
    // must not be passed to free afterwards, or the same slots would be counted twice.
    std::lock_guard lock(mutex_);
    byOffset_.clear();
    bySize_.clear();
    capacity_ = capacity;
    freeCount_ = capacity;
    if (capacity > 0) insert(0, capacity);
}

void DescriptorBlockAllocator::insert(uint32_t offset, uint32_t size) {
    // Equal sizes are kept in insertion order: the earliest freed is found first.
    const auto bySize = bySize_.emplace(size, offset);
    // The block remembers its entry in the size map so that a merge can erase exactly that one
    // among several of equal size. insert takes no lock itself; allocate, free and reset call it
    // with the mutex held.
    byOffset_.emplace(offset, Block{size, bySize});
}

uint32_t DescriptorBlockAllocator::allocate(uint32_t count) {
    std::lock_guard lock(mutex_);
    // A quick refusal. Passing it does not guarantee success, since the free slots may be
    // scattered: two separate blocks of 3 hold 6 slots but cannot serve a request for 5, and the
    // search below then finds nothing.
    if (count > freeCount_) return kNoSpace;
    // Finds the smallest block that is large enough, which leaves larger blocks whole for larger
    // requests.
    const auto fit = bySize_.lower_bound(count);
    if (fit == bySize_.end()) return kNoSpace;
    // Offset and size are copied out before the erase, which invalidates the iterator they are
    // read from.
    const uint32_t offset = fit->second;
    const uint32_t size = fit->first;
    bySize_.erase(fit);
    byOffset_.erase(offset);
    // The front of the block is handed out and the rest goes back as a smaller block. Taking 4
    // from a block of 10 at offset 0 returns 0 and leaves 6 at offset 4. An exact fit leaves
    // nothing to insert.
    if (size > count) insert(offset + count, size - count);
    freeCount_ -= count;
    return offset;
}

// Returns a range and joins it with free neighbours on both sides, so that large requests can
// succeed again. The allocator does not record what it handed out, so the caller must pass the
// same offset and count as in allocate. With free blocks of 4 at 0 and 8 at 8, freeing 4 at 4
// first gives 8 at 0 and then 16 at 0.
void DescriptorBlockAllocator::free(uint32_t offset, uint32_t count) {
    if (count == 0) return;
    std::lock_guard lock(mutex_);
    freeCount_ += count;
    uint32_t start = offset;
    uint32_t size = count;
    auto after = byOffset_.lower_bound(offset);
    // The first block at or after the offset has a predecessor only if it is not the first in the
    // map; without this test std::prev would step before the beginning.
    if (after != byOffset_.begin()) {
        auto before = std::prev(after);
        if (before->first + before->second.size == offset) {
            start = before->first;
            size += before->second.size;
            bySize_.erase(before->second.bySize);
            byOffset_.erase(before);
        }
    }
    // Extending backwards moves the start but not the end, so start + size is still offset +
    // count. Only a block that begins exactly there touches the freed range.
    after = byOffset_.lower_bound(start + size);
    if (after != byOffset_.end() && after->first == start + size) {
        size += after->second.size;
        bySize_.erase(after->second.bySize);
        byOffset_.erase(after);
    }
    insert(start, size);
}

uint32_t DescriptorBlockAllocator::freeCount() const {
    std::lock_guard lock(mutex_);
    return freeCount_;
}

uint32_t DescriptorBlockAllocator::blockCount() const {
    std::lock_guard lock(mutex_);
    // Counts free blocks, not allocations, so it shows how fragmented the space is: one block
    // means all free slots are contiguous, and 0 means the space is full.
    return static_cast<uint32_t>(byOffset_.size());
}

// Flattens the ranges into one entry per descriptor, in declaration order, each holding a position
// within the view run or the sampler run. Two textures, one sampler and one more texture give the
// heap indices 0, 1, 0, 2, with 3 views and 1 sampler. The flat index is a position in this
// sequence, not a binding number.
DescriptorSetLayout buildDescriptorSetLayout(const RenderDescriptorSetDesc &desc) {
    DescriptorSetLayout layout;
    auto samplerRun = [](const RenderDescriptorRange &range) {
        return range.type == RenderDescriptorRangeType::SAMPLER && range.immutableSampler == nullptr;
    };
    // A boundless last range is left out of the loop because its size comes from
    // boundlessRangeSize and not from its count. Testing the range count as well keeps the
    // subtraction from wrapping for an empty set.
    const uint32_t walked = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0
                                ? desc.descriptorRangesCount - 1
                                : desc.descriptorRangesCount;
    for (uint32_t r = 0; r < walked; ++r) {
        const RenderDescriptorRange &range = desc.descriptorRanges[r];
        for (uint32_t k = 0; k < range.count; ++k) {
            layout.types.push_back(range.type);
            layout.inSamplerRun.push_back(samplerRun(range) ? 1 : 0);
            layout.heapIndices.push_back(samplerRun(range) ? layout.samplerCount++ : layout.viewCount++);
        }
    }
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0) {
        // The whole boundless range gets a single entry, the start of its reservation; slotOf
        // works out the later elements from it. Large reservations therefore cost no memory here.
        const RenderDescriptorRange &range = desc.descriptorRanges[desc.descriptorRangesCount - 1];
        layout.types.push_back(range.type);
        layout.inSamplerRun.push_back(samplerRun(range) ? 1 : 0);
        // A boundless range of size 0 still reserves its one slot, so its entry is valid.
        const uint32_t slots = std::max<uint32_t>(desc.boundlessRangeSize, 1);
        // A reference, so the addition below advances the layout's own counter. The entry has to
        // be stored first, as it needs the value from before the reservation.
        uint32_t &count = samplerRun(range) ? layout.samplerCount : layout.viewCount;
        layout.heapIndices.push_back(count);
        count += slots;
    }
    // For an empty set maxIndex is 0 although entry 0 does not exist, which is why slotOf tests
    // for emptiness before using it.
    layout.maxIndex = layout.types.empty() ? 0 : static_cast<uint32_t>(layout.types.size() - 1);
    return layout;
}

std::optional<DescriptorSetLayout::Slot> DescriptorSetLayout::slotOf(uint32_t index) const {
    if (types.empty()) return std::nullopt;
    // Indices up to maxIndex have their own entry, and larger ones count on from the last. With
    // two views and a boundless range of 4, the entries are 0, 1, 2 and viewCount is 6: index 4
    // gives 2 + (4 - 2) = 4, while index 6 gives 6 and is rejected. Without a boundless range, the
    // first index past the end already fails.
    const uint32_t m = std::min(index, maxIndex);
    const bool sampler = inSamplerRun[m] != 0;
    // Computed in 64 bits so that an index near the 32-bit limit cannot wrap around to a small,
    // seemingly valid offset.
    const uint64_t offset = static_cast<uint64_t>(heapIndices[m]) + (index - m);
    // Indices past the run (beyond a boundless range's reservation) are ignored.
    if (offset >= (sampler ? samplerCount : viewCount)) return std::nullopt;
    return Slot{types[m], sampler, static_cast<uint32_t>(offset)};
}

// ---------------------------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------------------------

int chooseAdapter(const std::vector<AdapterCandidate> &candidates, const std::string &preferredName) {
    // Stays -1 if no candidate qualifies, including for an empty list, so the caller has to check
    // before indexing with the result.
    int taken = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const AdapterCandidate &c = candidates[i];
        // This comes before the name test, so a preferred adapter that is software, remote or
        // unusable is passed over as well.
        if (c.softwareOrRemote || !c.usable) continue;
        const bool byName = c.name == preferredName;
        // The largest dedicated memory wins, and the strict comparison keeps the earlier adapter
        // on a tie. A name match beats any amount of memory and ends the search. If the preferred
        // name is not found, the choice by memory stands.
        if (taken < 0 || c.dedicatedVideoMemory > candidates[taken].dedicatedVideoMemory || byName) {
            taken = static_cast<int>(i);
            if (byName) break;
        }
    }
    return taken;
}

const char *removedReasonName(HRESULT reason) {
    // HRESULT is signed and failure codes have the top bit set, so the value is converted to
    // unsigned to match the hexadecimal constants. The returned strings are literals and need no
    // freeing.
    switch (static_cast<uint32_t>(reason)) {
    case 0x8007000Eu: return "E_OUTOFMEMORY";
    case 0x887A0001u: return "DXGI_ERROR_INVALID_CALL";
    case 0x887A0005u: return "DXGI_ERROR_DEVICE_REMOVED";
    case 0x887A0006u: return "DXGI_ERROR_DEVICE_HUNG";
    case 0x887A0007u: return "DXGI_ERROR_DEVICE_RESET";
    case 0x887A0020u: return "DXGI_ERROR_DRIVER_INTERNAL_ERROR";
    default: return "unknown";
    }
}

uint64_t ticksToNanoseconds(uint64_t ticks, uint64_t frequency) {
    // Avoids a division by zero; with a frequency of 0 each tick counts as a full second.
    if (frequency == 0) frequency = 1;
    // The division is done in floating point because ticks * 1e9 would overflow 64 bits beyond
    // about 18 billion ticks. 500 ticks at 1000 per second give 0.5 * 1e9 = 500000000. Fractions
    // of a nanosecond are cut off, and tick counts above 2^53 lose their lowest digits, so
    // subtract raw ticks first when a short interval matters.
    return static_cast<uint64_t>(static_cast<double>(ticks) / static_cast<double>(frequency) * 1e9);
}

}  // namespace varne::d3d12
