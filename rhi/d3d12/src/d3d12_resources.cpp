/*
 * Implements the resources and the bindings that refer to them: buffers, textures, views, shaders,
 * descriptor sets, framebuffers and timestamp query pools. Buffers and textures choose a heap pool
 * and call createResource, keeping the allocation so that the destructor can return it. Descriptor
 * sets take runs of slots from the device's shared heaps and write views into them, while
 * framebuffers do the same with single target slots. A failed creation leaves a null resource or
 * no slots, which later methods check for. The device and its pools must outlive these objects.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "varne/d3d12/d3d12_backend.hpp"

namespace varne {
namespace {

// Decodes by the lead byte, which tells how many bytes follow. The two bytes C3 A9 give (3 << 6) |
// 0x29 = 0xE9, and E2 82 AC gives 0x20AC. Each length test also checks that the following bytes
// exist, so a sequence cut off at the end is never read past; its lead byte is then taken as a
// character by itself.
std::wstring toWide(const std::string &text) {
    // Debug names: UTF-8 to UTF-16 code units (WCHAR is 16-bit in vkd3d's headers).
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0 && i + 3 < text.size() + 0) {
            cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
            n = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            n = 2;
        }
        out.push_back(static_cast<wchar_t>(cp));
        // Advances by the number of bytes used, which is at least 1, so malformed text can't stall
        // the loop.
        i += n;
    }
    return out;
}

// Ignores a null object, so a buffer or texture whose creation failed can still be given a name
// without effect. The zero at the end is needed because SetName gets no length.
void nameObject(ID3D12Object *object, const std::string &name) {
    if (object == nullptr) return;
    // vkd3d takes the name as 16-bit code units.
    std::vector<WCHAR> wide;
    for (wchar_t c : toWide(name)) wide.push_back(static_cast<WCHAR>(c));
    wide.push_back(0);
    object->SetName(wide.data());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------------------------

D3D12Buffer::D3D12Buffer(D3D12Device *device, const RenderBufferDesc &desc) : D3D12Buffer(device, nullptr, desc) {}

// Serves both buffers from a D3D12Pool and, with a null pool, those from the device's general
// pools. A failure shows only as a null resource.
D3D12Buffer::D3D12Buffer(D3D12Device *device, D3D12Pool *pool, const RenderBufferDesc &desc)
    : device(device), desc(desc) {
    resourceStates = d3d12::initialBufferState(desc);
    // The pool's heap type wins over the one in the description, because a placed resource has to
    // match the heap it lies in.
    D3D12_HEAP_TYPE heapType = pool != nullptr ? pool->heapType : d3d12::toD3D12(desc.heapType);
    // vkd3d knows no GPU-upload heap: such buffers live in an upload heap.
    if (heapType == d3d12::kHeapTypeGpuUpload) heapType = D3D12_HEAP_TYPE_UPLOAD;
    // D3D12 requires these fixed initial states: GENERIC_READ in an upload heap and COPY_DEST in a
    // readback heap. They replace the state derived from the description. The GPU-upload type has
    // to be rewritten before this test so that such buffers get the upload state too.
    if (heapType == D3D12_HEAP_TYPE_UPLOAD) resourceStates = D3D12_RESOURCE_STATE_GENERIC_READ;
    if (heapType == D3D12_HEAP_TYPE_READBACK) resourceStates = D3D12_RESOURCE_STATE_COPY_DEST;
    const D3D12_RESOURCE_DESC native = d3d12::bufferResourceDesc(desc);
    D3D12HeapPool *heaps = pool != nullptr ? pool->heapsFor(D3D12HeapPool::Category::Buffers)
                                           : device->generalPool(heapType, D3D12HeapPool::Category::Buffers);
    resource = createResource(device, heaps, heapType, native, resourceStates, nullptr, desc.committed, allocation);
}

D3D12Buffer::~D3D12Buffer() {
    // The resource must go before its range is returned, otherwise another thread could be given
    // memory that a live resource still occupies. Committed buffers have no pool, and their memory
    // goes with the resource.
    d3d12::release(resource);
    if (allocation.pool != nullptr) allocation.pool->free(allocation);
}

// Returns null if the buffer has no resource, the simulated loss has been reached or the driver
// refuses, so callers must test the result. A null readRange tells D3D12 that the CPU may read the
// whole subresource; a range whose begin equals its end says it will read nothing.
void *D3D12Buffer::map(uint32_t subresource, const RenderRange *readRange) {
    if (resource == nullptr || device->simulatedLossReached()) return nullptr;
    D3D12_RANGE range{};
    if (readRange != nullptr) range = {static_cast<SIZE_T>(readRange->begin), static_cast<SIZE_T>(readRange->end)};
    void *data = nullptr;
    const HRESULT hr = resource->Map(subresource, readRange != nullptr ? &range : nullptr, &data);
    if (FAILED(hr)) {
        std::fprintf(stderr, "Map failed with error code 0x%lX.\n", d3d12::code(hr));
        return nullptr;
    }
    return data;
}

// A null writtenRange means that the whole subresource may have been written. There is no check
// for a simulated loss, so a buffer mapped before the loss can still be unmapped.
void D3D12Buffer::unmap(uint32_t subresource, const RenderRange *writtenRange) {
    if (resource == nullptr) return;
    D3D12_RANGE range{};
    if (writtenRange != nullptr) range = {static_cast<SIZE_T>(writtenRange->begin), static_cast<SIZE_T>(writtenRange->end)};
    resource->Unmap(subresource, writtenRange != nullptr ? &range : nullptr);
}

std::unique_ptr<RenderBufferFormattedView> D3D12Buffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<D3D12BufferFormattedView>(this, format);
}

void D3D12Buffer::setName(const std::string &name) { nameObject(resource, name); }

// Returns 0 when there is no resource, so 0 must be taken as "no address".
uint64_t D3D12Buffer::getDeviceAddress() const { return resource != nullptr ? resource->GetGPUVirtualAddress() : 0; }

// ---------------------------------------------------------------------------------------------
// Textures and views
// ---------------------------------------------------------------------------------------------

D3D12Texture::D3D12Texture(D3D12Device *device, const RenderTextureDesc &desc) : D3D12Texture(device, nullptr, desc) {}

// Textures live in default heaps only. A pool with another heap type is passed over in favour of
// the device's general pool, and a buffers-only pool gives no heaps, which leads to a committed
// texture.
D3D12Texture::D3D12Texture(D3D12Device *device, D3D12Pool *pool, const RenderTextureDesc &desc)
    : device(device), desc(desc) {
    this->desc.optimizedClearValue = nullptr;  // the caller's record is borrowed for the call only
    D3D12_CLEAR_VALUE clear{};
    const D3D12_CLEAR_VALUE *clearPointer = nullptr;
    if (desc.optimizedClearValue != nullptr) {
        const RenderClearValue &v = *desc.optimizedClearValue;
        // The clear value must name a concrete format, so depth formats go through their
        // depth-stencil form and others through the plain conversion.
        clear.Format = isDepthFormat(v.format) ? d3d12::depthStencilFormat(v.format) : d3d12::toDXGI(v.format);
        // Depth-stencil and colour values share storage in D3D12_CLEAR_VALUE, so only the one that
        // fits the format may be written.
        if (isDepthFormat(v.format)) {
            clear.DepthStencil.Depth = v.depthStencil.depth;
            clear.DepthStencil.Stencil = v.depthStencil.stencil;
        } else {
            clear.Color[0] = v.color.r;
            clear.Color[1] = v.color.g;
            clear.Color[2] = v.color.b;
            clear.Color[3] = v.color.a;
        }
        // Stays null when the caller gave no clear value. The pointer refers to a local, which is
        // enough because it is used only during createResource below.
        clearPointer = &clear;
    }
    // The state recorded here is the one passed to creation, so tracking starts in agreement with
    // the driver.
    resourceStates = D3D12_RESOURCE_STATE_COMMON;
    layout = RenderTextureLayout::UNKNOWN;
    const D3D12_RESOURCE_DESC native = d3d12::textureResourceDesc(desc);
    // Read from the finished native description, because the target and depth flags there decide
    // which kind of heap is allowed.
    const D3D12HeapPool::Category category = D3D12HeapPool::categoryOf(native);
    D3D12HeapPool *heaps = pool != nullptr && pool->heapType == D3D12_HEAP_TYPE_DEFAULT
                               ? pool->heapsFor(category)
                               : device->generalPool(D3D12_HEAP_TYPE_DEFAULT, category);
    resource = createResource(device, heaps, D3D12_HEAP_TYPE_DEFAULT, native, resourceStates, clearPointer,
                              desc.committed, allocation);
}

D3D12Texture::~D3D12Texture() {
    // Same order as for buffers: first the resource, then its range.
    d3d12::release(resource);
    if (allocation.pool != nullptr) allocation.pool->free(allocation);
}

std::unique_ptr<RenderTextureView> D3D12Texture::createTextureView(const RenderTextureViewDesc &viewDesc) {
    return std::make_unique<D3D12TextureView>(this, viewDesc);
}

void D3D12Texture::setName(const std::string &name) { nameObject(resource, name); }

// Creates no descriptor; it only works out the values from which descriptor sets and framebuffers
// build theirs. It keeps a plain pointer to the texture, so the texture must outlive the view.
D3D12TextureView::D3D12TextureView(D3D12Texture *texture, const RenderTextureViewDesc &desc)
    : texture(texture), desc(desc) {
    format = d3d12::viewFormat(desc.format);
    dimension = desc.dimension;
    mipSlice = desc.mipSlice;
    arrayIndex = desc.arrayIndex;
    mipLevels = d3d12::viewLevels(texture->desc.mipLevels, desc.mipSlice, desc.mipLevels);
    // The depth of a 3D texture isn't an array, so it counts as one layer here.
    const uint32_t layers =
        texture->desc.dimension == RenderTextureDimension::TEXTURE_3D ? 1 : texture->desc.arraySize;
    arraySize = d3d12::viewLayers(layers, desc.arrayIndex, desc.arraySize);
    shader4ComponentMapping = d3d12::componentMapping(desc.componentMapping);
}

// ---------------------------------------------------------------------------------------------
// Pools and shaders
// ---------------------------------------------------------------------------------------------

std::unique_ptr<RenderBuffer> D3D12Pool::createBuffer(const RenderBufferDesc &bufferDesc) {
    // Works on a copy so that the pool's heap type can be put into the description. The initial
    // state is derived from that description and the buffer stores it, so both then agree with the
    // memory actually used.
    RenderBufferDesc d = bufferDesc;
    if (desc.heapType != RenderHeapType::UNKNOWN) d.heapType = desc.heapType;
    return std::make_unique<D3D12Buffer>(device, this, d);
}

std::unique_ptr<RenderTexture> D3D12Pool::createTexture(const RenderTextureDesc &textureDesc) {
    return std::make_unique<D3D12Texture>(device, this, textureDesc);
}

D3D12Shader::D3D12Shader(D3D12Device *device, const void *data, uint64_t size, const char *entryPointName,
                         RenderShaderFormat format)
    : device(device), format(format) {
    // The bytecode is copied, so the caller may free its data afterwards. Missing data leaves code
    // empty, which pipeline creation treats as no shader.
    if (data != nullptr && size > 0) code.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
    if (entryPointName != nullptr) this->entryPointName = entryPointName;
}

// ---------------------------------------------------------------------------------------------
// Descriptor sets
// ---------------------------------------------------------------------------------------------

D3D12DescriptorSet::D3D12DescriptorSet(D3D12Device *device, const RenderDescriptorSetDesc &desc)
    : device(device), layout(d3d12::buildDescriptorSetLayout(desc)) {
    if (layout.viewCount > 0) {
        const uint32_t first = device->viewHeapAllocator->allocate(layout.viewCount);
        if (first == D3D12DescriptorHeapAllocator::kNoSpace) {
            std::fprintf(stderr, "Allocator was unable to find free space for the set.");
            return;
        }
        // The first slot and the count are stored only after the allocation succeeded. A count of
        // 0 therefore means "no run held", and both the destructor and handleOf rely on it.
        viewFirst = first;
        viewCount = layout.viewCount;
    }
    if (layout.samplerCount > 0) {
        const uint32_t first = device->samplerHeapAllocator->allocate(layout.samplerCount);
        if (first == D3D12DescriptorHeapAllocator::kNoSpace) {
            std::fprintf(stderr, "Allocator was unable to find free space for the set.");
            // A view run obtained above is kept and is still returned by the destructor.
            return;
        }
        samplerFirst = first;
        samplerCount = layout.samplerCount;
    }
}

D3D12DescriptorSet::~D3D12DescriptorSet() {
    if (viewCount > 0) device->viewHeapAllocator->free(viewFirst, viewCount);
    if (samplerCount > 0) device->samplerHeapAllocator->free(samplerFirst, samplerCount);
}

// Maps a descriptor index of the set to its place in the shared heap: with viewFirst 100 and an
// offset of 3 the slot is 103. The result is empty if the layout doesn't know the index or the run
// it needs was never obtained. The range type is written before that second check, so it may be
// set even when no handle comes back.
std::optional<D3D12_CPU_DESCRIPTOR_HANDLE> D3D12DescriptorSet::handleOf(uint32_t descriptorIndex,
                                                                       RenderDescriptorRangeType *type) {
    const auto slot = layout.slotOf(descriptorIndex);
    if (!slot) return std::nullopt;
    if (type != nullptr) *type = slot->type;
    if (slot->sampler) {
        if (samplerCount == 0) return std::nullopt;
        return device->samplerHeapAllocator->getCPUHandleAt(samplerFirst + slot->offset);
    }
    if (viewCount == 0) return std::nullopt;
    return device->viewHeapAllocator->getCPUHandleAt(viewFirst + slot->offset);
}

// Writes a buffer view of the kind that the layout declares at this index, so the caller doesn't
// choose the kind. A null buffer, a buffer without a resource or an unknown index leaves the old
// descriptor in place.
void D3D12DescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer *buffer, uint64_t bufferSize,
                                   const RenderBufferStructuredView *structuredView,
                                   const RenderBufferFormattedView *formattedView) {
    if (buffer == nullptr) return;
    const auto *b = static_cast<const D3D12Buffer *>(buffer);
    if (b->resource == nullptr) return;
    RenderDescriptorRangeType type{};
    const auto handle = handleOf(descriptorIndex, &type);
    if (!handle) return;
    // A bufferSize of 0 stands for the whole buffer.
    const uint64_t size = bufferSize != 0 ? bufferSize : b->desc.size;
    const auto *formatted = static_cast<const D3D12BufferFormattedView *>(formattedView);
    const RenderFormat format = formatted != nullptr ? formatted->format : RenderFormat::UNKNOWN;
    // At least 1, so that the division below can't be by zero when no formatted view was given.
    const uint32_t formatBytes = std::max<uint32_t>(d3d12::formatByteSize(format), 1);
    ID3D12Device *d3d = device->d3d;
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: {
        D3D12_CONSTANT_BUFFER_VIEW_DESC v{};
        v.BufferLocation = b->resource->GetGPUVirtualAddress();
        // D3D12 demands constant-buffer sizes in multiples of 256, so the size is rounded up: 300
        // becomes (300 + 255) / 256 = 2, times 256 = 512.
        v.SizeInBytes = static_cast<UINT>((size + 255) / 256 * 256);
        d3d->CreateConstantBufferView(&v, *handle);
        break;
    }
    case RenderDescriptorRangeType::FORMATTED_BUFFER:
    case RenderDescriptorRangeType::STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: {
        // The element layout is the same for shader-resource and unordered-access views.
        DXGI_FORMAT viewFormat = DXGI_FORMAT_R32_TYPELESS;
        UINT64 firstElement = 0;
        UINT stride = 0, elements = 0;
        bool raw = false;
        if (type == RenderDescriptorRangeType::FORMATTED_BUFFER ||
            type == RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER) {
            viewFormat = d3d12::toDXGI(format);
            // Whole elements only: 1024 bytes in a format of 4 bytes per element give 256.
            elements = static_cast<UINT>(size / formatBytes);
        } else if (type == RenderDescriptorRangeType::STRUCTURED_BUFFER ||
                   type == RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER) {
            stride = structuredView != nullptr ? structuredView->structureByteStride : 0;
            // A structured view without a stride can't be described, so the descriptor is left as
            // it was.
            if (stride == 0) return;
            // D3D12 wants the UNKNOWN format together with a stride, since the structure defines
            // the element.
            viewFormat = DXGI_FORMAT_UNKNOWN;
            // Counted in structures and not in bytes: with a stride of 48, element 2 starts at
            // byte 96.
            firstElement = structuredView->firstElement;
            elements = static_cast<UINT>(size / stride);
        } else {
            raw = true;
            // A raw view is addressed in 32-bit words, so 1024 bytes are 256 elements.
            elements = static_cast<UINT>(size / 4);
        }
        const bool readWrite = type == RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER ||
                               type == RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER ||
                               type == RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER;
        if (readWrite) {
            D3D12_UNORDERED_ACCESS_VIEW_DESC v{};
            v.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
            v.Format = viewFormat;
            v.Buffer.FirstElement = firstElement;
            v.Buffer.StructureByteStride = stride;
            v.Buffer.NumElements = elements;
            v.Buffer.Flags = raw ? D3D12_BUFFER_UAV_FLAG_RAW : D3D12_BUFFER_UAV_FLAG_NONE;
            // The null argument is the counter resource; these views have no append or consume
            // counter.
            d3d->CreateUnorderedAccessView(b->resource, nullptr, &v, *handle);
        } else {
            D3D12_SHADER_RESOURCE_VIEW_DESC v{};
            v.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
            v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            v.Format = viewFormat;
            v.Buffer.FirstElement = firstElement;
            v.Buffer.StructureByteStride = stride;
            v.Buffer.NumElements = elements;
            v.Buffer.Flags = raw ? D3D12_BUFFER_SRV_FLAG_RAW : D3D12_BUFFER_SRV_FLAG_NONE;
            d3d->CreateShaderResourceView(b->resource, &v, *handle);
        }
        break;
    }
    default: break;
    }
}

// Writes a read-write or a sampled texture view, depending on the range type in the layout. The
// layout argument goes unused because a D3D12 descriptor doesn't record a resource state. Other
// range types are left alone.
void D3D12DescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture *texture, RenderTextureLayout,
                                    const RenderTextureView *textureView) {
    RenderDescriptorRangeType type{};
    const auto handle = handleOf(descriptorIndex, &type);
    if (!handle) return;
    const auto *t = static_cast<const D3D12Texture *>(texture);
    const auto *view = static_cast<const D3D12TextureView *>(textureView);
    ID3D12Device *d3d = device->d3d;
    if (type == RenderDescriptorRangeType::READ_WRITE_TEXTURE) {
        // An absent texture leaves the old descriptor here, unlike the sampled case below, which
        // writes a null descriptor.
        if (t == nullptr || t->resource == nullptr) return;
        if (view == nullptr) {
            // With no description D3D12 derives the view from the resource itself, using its own
            // format and first mip level.
            d3d->CreateUnorderedAccessView(t->resource, nullptr, nullptr, *handle);
            return;
        }
        D3D12_UNORDERED_ACCESS_VIEW_DESC v{};
        v.Format = view->format;
        // Chosen by the texture's dimension, whereas sampled views below go by the view's. A cube
        // has no unordered-access dimension, so its faces are reached as 2D layers.
        switch (t->desc.dimension) {
        case RenderTextureDimension::TEXTURE_3D:
            v.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
            v.Texture3D.MipSlice = view->mipSlice;
            // This value means all depth slices from the first one on, and the first is 0 because
            // v is zero-initialised.
            v.Texture3D.WSize = 0xFFFFFFFFu;
            break;
        case RenderTextureDimension::TEXTURE_1D:
            if (view->arraySize > 1) {
                v.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1DARRAY;
                v.Texture1DArray.MipSlice = view->mipSlice;
                v.Texture1DArray.FirstArraySlice = view->arrayIndex;
                v.Texture1DArray.ArraySize = view->arraySize;
            } else {
                v.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1D;
                v.Texture1D.MipSlice = view->mipSlice;
            }
            break;
        default:
            if (view->arraySize > 1) {
                v.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
                v.Texture2DArray.MipSlice = view->mipSlice;
                v.Texture2DArray.FirstArraySlice = view->arrayIndex;
                v.Texture2DArray.ArraySize = view->arraySize;
            } else {
                v.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
                v.Texture2D.MipSlice = view->mipSlice;
            }
            break;
        }
        d3d->CreateUnorderedAccessView(t->resource, nullptr, &v, *handle);
        return;
    }
    if (type != RenderDescriptorRangeType::TEXTURE) return;
    if (t == nullptr || t->resource == nullptr) {
        // A null descriptor makes shader reads return zero instead of hitting a stale view.
        // Without a resource D3D12 can't derive anything, so format and dimension have to be
        // spelled out.
        D3D12_SHADER_RESOURCE_VIEW_DESC v{};
        v.Format = DXGI_FORMAT_R32_FLOAT;
        v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        v.Texture2D.MipLevels = 1;
        d3d->CreateShaderResourceView(nullptr, &v, *handle);
        return;
    }
    if (view == nullptr) {
        if (t->desc.format == RenderFormat::D32_FLOAT || t->desc.format == RenderFormat::D32_FLOAT_S8_UINT) {
            // A depth texture has no default shader view: read its depth as a colour format.
            D3D12_SHADER_RESOURCE_VIEW_DESC v{};
            v.Format = d3d12::viewFormat(t->desc.format);
            v.ViewDimension = t->desc.multisampling.sampleCount > 1 ? D3D12_SRV_DIMENSION_TEXTURE2DMS
                                                                    : D3D12_SRV_DIMENSION_TEXTURE2D;
            v.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            // Has an effect only for the ordinary 2D dimension; the multisampled one has no mip
            // fields.
            v.Texture2D.MipLevels = t->desc.mipLevels;
            d3d->CreateShaderResourceView(t->resource, &v, *handle);
        } else {
            // The default view covers the whole texture in its own format.
            d3d->CreateShaderResourceView(t->resource, nullptr, *handle);
        }
        return;
    }
    D3D12_SHADER_RESOURCE_VIEW_DESC v{};
    v.Format = view->format;
    v.Shader4ComponentMapping = view->shader4ComponentMapping;
    const bool multisampled = t->desc.multisampling.sampleCount > 1;
    // The view's dimension decides here, so one texture with six layers can be read as a cube or
    // as a 2D array.
    switch (view->dimension) {
    case RenderTextureViewDimension::TEXTURE_1D:
        if (view->arraySize > 1) {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1DARRAY;
            v.Texture1DArray.MostDetailedMip = view->mipSlice;
            v.Texture1DArray.MipLevels = view->mipLevels;
            v.Texture1DArray.FirstArraySlice = view->arrayIndex;
            v.Texture1DArray.ArraySize = view->arraySize;
        } else {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
            v.Texture1D.MostDetailedMip = view->mipSlice;
            v.Texture1D.MipLevels = view->mipLevels;
        }
        break;
    case RenderTextureViewDimension::TEXTURE_3D:
        v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
        v.Texture3D.MostDetailedMip = view->mipSlice;
        v.Texture3D.MipLevels = view->mipLevels;
        break;
    case RenderTextureViewDimension::TEXTURE_CUBE:
        // Up to six layers form a single cube; from seven on the array form is used.
        if (view->arraySize < 7) {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
            v.TextureCube.MostDetailedMip = view->mipSlice;
            v.TextureCube.MipLevels = view->mipLevels;
        } else {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
            v.TextureCubeArray.MostDetailedMip = view->mipSlice;
            v.TextureCubeArray.MipLevels = view->mipLevels;
            v.TextureCubeArray.First2DArrayFace = view->arrayIndex;
            // Counted in cubes, while the first face above is counted in layers: 12 layers make 12
            // / 6 = 2 cubes.
            v.TextureCubeArray.NumCubes = view->arraySize / 6;
        }
        break;
    default:
        // Multisampled textures have a single mip level in D3D12, so their view structures have no
        // mip fields to fill.
        if (multisampled) {
            if (view->arraySize > 1) {
                v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
                v.Texture2DMSArray.FirstArraySlice = view->arrayIndex;
                v.Texture2DMSArray.ArraySize = view->arraySize;
            } else {
                v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
            }
        } else if (view->arraySize > 1) {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
            v.Texture2DArray.MostDetailedMip = view->mipSlice;
            v.Texture2DArray.MipLevels = view->mipLevels;
            v.Texture2DArray.FirstArraySlice = view->arrayIndex;
            v.Texture2DArray.ArraySize = view->arraySize;
        } else {
            v.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            v.Texture2D.MostDetailedMip = view->mipSlice;
            v.Texture2D.MipLevels = view->mipLevels;
        }
        break;
    }
    d3d->CreateShaderResourceView(t->resource, &v, *handle);
}

// Writes straight into the shared sampler heap, and the descriptor keeps no link to the sampler
// object. A null sampler leaves the slot unchanged.
void D3D12DescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler *sampler) {
    if (sampler == nullptr) return;
    const auto slot = layout.slotOf(descriptorIndex);
    // Samplers live in the sampler run; an immutable-sampler range has nothing to write.
    if (!slot || !slot->sampler || samplerCount == 0) return;
    const auto *s = static_cast<const D3D12Sampler *>(sampler);
    device->d3d->CreateSampler(&s->samplerDesc, device->samplerHeapAllocator->getCPUHandleAt(samplerFirst + slot->offset));
}

// Acceleration structures need ray tracing, which this platform's Direct3D 12 lacks.
void D3D12DescriptorSet::setAccelerationStructure(uint32_t, const RenderAccelerationStructure *) {}

// ---------------------------------------------------------------------------------------------
// Framebuffers
// ---------------------------------------------------------------------------------------------

D3D12Framebuffer::D3D12Framebuffer(D3D12Device *device, const RenderFramebufferDesc &desc) : device(device) {
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; ++i) {
        // A view takes precedence over a plain texture at the same position, because it also tells
        // the format, mip and layers.
        const D3D12TextureView *view =
            desc.colorAttachmentViews != nullptr ? static_cast<const D3D12TextureView *>(desc.colorAttachmentViews[i])
                                                 : nullptr;
        const D3D12Texture *texture =
            view != nullptr ? view->texture
                            : (desc.colorAttachments != nullptr ? static_cast<const D3D12Texture *>(desc.colorAttachments[i])
                                                                : nullptr);
        if (texture == nullptr) continue;
        const uint32_t slot = device->colorTargetHeapAllocator->allocate(1);
        if (slot == D3D12DescriptorHeapAllocator::kNoSpace) {
            std::fprintf(stderr, "Allocator was unable to find free space for the set.");
            continue;
        }
        const D3D12_CPU_DESCRIPTOR_HANDLE handle = device->colorTargetHeapAllocator->getCPUHandleAt(slot);
        D3D12_RENDER_TARGET_VIEW_DESC v{};
        v.Format = view != nullptr ? view->format : d3d12::toDXGI(texture->desc.format);
        // Without a view, all layers of mip 0 are targeted.
        const uint32_t layers = view != nullptr ? view->arraySize : texture->desc.arraySize;
        const uint32_t firstLayer = view != nullptr ? view->arrayIndex : 0;
        const uint32_t mip = view != nullptr ? view->mipSlice : 0;
        switch (texture->desc.dimension) {
        case RenderTextureDimension::TEXTURE_3D:
            v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
            v.Texture3D.MipSlice = mip;
            // Rendering into a 3D texture goes to the first depth slice only.
            v.Texture3D.FirstWSlice = 0;
            v.Texture3D.WSize = 1;
            break;
        case RenderTextureDimension::TEXTURE_1D:
            if (texture->desc.arraySize > 1) {
                v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE1DARRAY;
                v.Texture1DArray.MipSlice = mip;
                v.Texture1DArray.FirstArraySlice = firstLayer;
                v.Texture1DArray.ArraySize = layers;
            } else {
                v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE1D;
                v.Texture1D.MipSlice = mip;
            }
            break;
        default:
            // Tests the texture's layer count and not the view's, so that the first layer is
            // honoured even for one layer: layer 2 of a six-layer texture becomes an array view
            // with first slice 2 and size 1.
            if (texture->desc.arraySize > 1) {
                if (texture->desc.multisampling.sampleCount > 1) {
                    v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY;
                    v.Texture2DMSArray.FirstArraySlice = firstLayer;
                    v.Texture2DMSArray.ArraySize = layers;
                } else {
                    v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
                    v.Texture2DArray.MipSlice = mip;
                    v.Texture2DArray.FirstArraySlice = firstLayer;
                    v.Texture2DArray.ArraySize = layers;
                }
            } else if (texture->desc.multisampling.sampleCount > 1) {
                v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMS;
            } else {
                v.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
                v.Texture2D.MipSlice = mip;
            }
            break;
        }
        // A texture without a resource gets no view, but its slot and handle are still recorded.
        if (texture->resource != nullptr) device->d3d->CreateRenderTargetView(texture->resource, &v, handle);
        // The three lists grow together, so the same index in each refers to the same attachment.
        colorTargets.push_back(texture);
        colorHandles.push_back(handle);
        colorSlots.push_back(slot);
    }

    const D3D12TextureView *depthView = static_cast<const D3D12TextureView *>(desc.depthAttachmentView);
    const D3D12Texture *depth =
        depthView != nullptr ? depthView->texture : static_cast<const D3D12Texture *>(desc.depthAttachment);
    if (depth != nullptr) {
        const uint32_t slot = device->depthTargetHeapAllocator->allocate(1);
        if (slot == D3D12DescriptorHeapAllocator::kNoSpace) {
            std::fprintf(stderr, "Allocator was unable to find free space for the set.");
        } else {
            // Stored only after a successful allocation; the destructor compares it with
            // 0xFFFFFFFF to learn whether there is a slot to return.
            depthSlot = slot;
            depthHandle = device->depthTargetHeapAllocator->getCPUHandleAt(slot);
            D3D12_DEPTH_STENCIL_VIEW_DESC v{};
            // Starts from the format the view was requested with. The view's own format field went
            // through viewFormat, which gives the form for shader reads and not the one for a
            // depth target.
            v.Format = d3d12::depthStencilFormat(depthView != nullptr ? depthView->desc.format : depth->desc.format);
            // A depth view needs a typed format, so the typeless form is replaced by its
            // depth-stencil counterpart.
            if (v.Format == DXGI_FORMAT_R32G8X24_TYPELESS) v.Format = DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
            v.Flags = desc.depthAttachmentReadOnly ? D3D12_DSV_FLAG_READ_ONLY_DEPTH : D3D12_DSV_FLAG_NONE;
            const uint32_t layers = depthView != nullptr ? depthView->arraySize : depth->desc.arraySize;
            const uint32_t firstLayer = depthView != nullptr ? depthView->arrayIndex : 0;
            const uint32_t mip = depthView != nullptr ? depthView->mipSlice : 0;
            const bool ms = depth->desc.multisampling.sampleCount > 1;
            if (depth->desc.dimension == RenderTextureDimension::TEXTURE_1D) {
                v.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE1D;
                v.Texture1D.MipSlice = mip;
            } else if (depth->desc.arraySize > 1) {
                v.ViewDimension = ms ? D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY : D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
                if (ms) {
                    v.Texture2DMSArray.FirstArraySlice = firstLayer;
                    v.Texture2DMSArray.ArraySize = layers;
                } else {
                    v.Texture2DArray.MipSlice = mip;
                    v.Texture2DArray.FirstArraySlice = firstLayer;
                    v.Texture2DArray.ArraySize = layers;
                }
            } else if (ms) {
                v.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMS;
            } else {
                v.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
                v.Texture2D.MipSlice = mip;
            }
            if (depth->resource != nullptr) device->d3d->CreateDepthStencilView(depth->resource, &v, depthHandle);
            depthTarget = depth;
        }
    }
    // The first recorded colour target sets the size, and depth does so only if there is none.
    // With neither, width and height keep their initial values.
    const D3D12Texture *sizeFrom = !colorTargets.empty() ? colorTargets.front() : depth;
    if (sizeFrom != nullptr) {
        width = sizeFrom->desc.width;
        height = sizeFrom->desc.height;
    }
}

// Returns the slots one at a time, as they were taken. The device's allocators must still exist at
// this point.
D3D12Framebuffer::~D3D12Framebuffer() {
    for (uint32_t slot : colorSlots) device->colorTargetHeapAllocator->free(slot, 1);
    if (depthSlot != 0xFFFFFFFFu) device->depthTargetHeapAllocator->free(depthSlot, 1);
}

// ---------------------------------------------------------------------------------------------
// Query pools
// ---------------------------------------------------------------------------------------------

D3D12QueryPool::D3D12QueryPool(D3D12Device *device, uint32_t queryCount) : device(device) {
    // Sized before anything can fail, so results has one entry per query even when the pool is
    // unusable.
    results.assign(queryCount, 0);
    if (device->simulatedLossReached()) {
        std::fprintf(stderr, "CreateQueryHeap failed with error code 0x%lX.\n",
                     d3d12::code(d3d12::kDeviceRemoved));
        return;  // no heap and no readback buffer: results stay 0
    }
    D3D12_QUERY_HEAP_DESC desc{};
    desc.Type = D3D12_QUERY_HEAP_TYPE_TIMESTAMP;
    desc.Count = queryCount;
    const HRESULT hr = device->d3d->CreateQueryHeap(&desc, IID_ID3D12QueryHeap, reinterpret_cast<void **>(&queryHeap));
    if (FAILED(hr)) {
        std::fprintf(stderr, "CreateQueryHeap failed with error code 0x%lX.\n", d3d12::code(hr));
        queryHeap = nullptr;
    }
    // The CPU can't read a query heap directly, so timestamps have to be resolved into this buffer
    // first. Each takes 8 bytes: 128 queries need 1024.
    readbackBuffer = device->createBuffer(RenderBufferDesc::ReadbackBuffer(static_cast<uint64_t>(queryCount) * 8));
}

D3D12QueryPool::~D3D12QueryPool() {
    d3d12::release(queryHeap);
    readbackBuffer.reset();
}

// Copies the resolved timestamps out of the readback buffer and converts them to nanoseconds in
// place. The GPU must have finished the resolve before this call, as nothing here waits for it. If
// there is no buffer, the device is lost or mapping fails, the results become 0, so old values
// aren't mistaken for new ones.
void D3D12QueryPool::queryResults() {
    auto *buffer = static_cast<D3D12Buffer *>(readbackBuffer.get());
    if (buffer != nullptr && buffer->resource != nullptr && !device->isLost()) {
        const RenderRange range{0, results.size() * 8};
        if (void *data = buffer->map(0, &range)) {
            if (!results.empty()) std::memcpy(results.data(), data, results.size() * 8);
            // The empty range tells D3D12 that the CPU wrote nothing to the buffer.
            const RenderRange none{0, 0};
            buffer->unmap(0, &none);
            // The frequency is in ticks per second, as measured when the device was made: at
            // 10,000,000 one tick lasts 100 ns.
            for (uint64_t &t : results) t = d3d12::ticksToNanoseconds(t, device->timestampFrequency);
            return;
        }
    }
    std::fill(results.begin(), results.end(), 0);
}

}  // namespace varne
